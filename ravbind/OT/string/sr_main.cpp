#include "OT/string/sr_main.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/branch/cf_main.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/in_devtb.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relcursor.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/ot_uddbgphase.h"
#include "OT/update/ot_util.h"
#include "OT/string/srs_opt.h"
#include "OT/string/srs_opt_vn.h"

namespace {
const char kSource[] = "sr_main.cpp";
constexpr uint32_t kNoRomLink = 0xFFFFFFFFu;

bool live(const OFFINF_KX* r) { return r && !(r->off_inf & (DEL_ON | OFF_DEL_ON)); }
LITRINF* entryOf(const OFFINF_KX* r) {
    return live(r) && (r->off_inst_kind & INST_LITR) ? static_cast<LITRINF*>(r->off_infptr) : nullptr;
}
bool optimizedFile(CMPosition file) {
    const OBObjectFile* f = file ? OBObjectFileList::at(file) : nullptr;
    const MDL_OPT* m = f ? oc_getMdlOpt(f) : nullptr;
    return m && (m->mdl_inf & MDL_IOPINC);
}

using Key = OTSRLOpt::Key;

// What the links ask of a piece's object code as they take the keys of its
// entries: nothing edits the code, the relocation list or its index while
// they do, so the code's bytes are taken once, and after the first question
// of the relocation at an entry's word the cursor steps on from its place
// (the entries come in chain order, their offsets mostly rising).
struct KeyedCode {
    const uint8_t* bytes;
    uint32_t size;
    OCRelocationCursor relocationAt;
};

bool keyOf(const OTPassContext& cx, OBRelocationList* list, KeyedCode& piece, const SCT_SUB_OPT* record, uint32_t at,
           const LITRINF* e, Key& key) {
    if (!e->litr_reltbl_posp) {
        // A word the link still relocates holds no value yet.
        if (piece.relocationAt.inPieceUnedited(cx, record->sub_opt_obsecsub_posp, at) != OC_NOREL) return false;
        uint32_t size = e->litr_size4 ? 4 : 2;
        if (at > piece.size || size > piece.size - at) return false;
        for (uint32_t i = 0; i < size; ++i) key.value = key.value << 8 | piece.bytes[at + i];
        return true;
    }
    // The key asks the relocation's terms, not its position in the list.
    const uint32_t slot = e->litr_reltbl_posp - 1;
    if (!list || !list->holdsSlot(slot)) return false;
    OBRelocation rel = list->getAtSlot(slot);
    if (rel.dropped() || rel.termCount() != 1) return false;
    OBRelocationTerm t = rel.term(0);
    const OBSymbol* s = t.m_symbol ? OBSymbolList::at(t.m_symbol) : nullptr;
    if (!s) return false;
    key.relocated = true;
    key.symbol = t.m_symbol;
    if (s->m_sectionIndex == 0 && s->m_link.get()) key.symbol = s->m_link.get();
    key.addend = t.m_addend;
    key.type = t.m_type;
    return true;
}

// Every load of the entry is a load record that names it.
bool loadsNamed(const OFFINF_KX* r, const LITRINF* e) {
    if (!e->litr_movoffp) return false;
    uint32_t n = 0;
    for (const OFFINF_CELL* c = e->litr_movoffp; c; c = c->next, ++n) {
        const OFFINF_KX* m = c->offinfp;
        if (!live(m) || !(m->off_inst_kind & INST_MOV) || !m->off_infptr ||
            static_cast<const MOVINF*>(m->off_infptr)->mov_litroffp != r)
            return false;
    }
    return n == e->litr_refcnt;
}

bool mergeForbidden(const OTPassContext& cx, const OFFINF_KX* r) {
    CMPosition f = cf_findFunctionSymbol(cx, r);
    const SYM_OPT* o = f ? oc_findSymOpt(OBSymbolList::at(f)) : nullptr;
    const OBSymbol* s = f ? OBSymbolList::at(f) : nullptr;
    return !o || (s->m_status & 0x0F) || (o->sym_opt_forbid & SYM_STL_FORBID);
}
}  // namespace

const OTSRLOpt::Candidate& OTSRLOpt::candidate(SCT_SUB_OPT* record, uint32_t at, size_t k, LITRINF* e) {
    Candidate& c = m_candidates[k];
    if (m_takenIn[k] != m_taking) {
        OFFINF_KX* r = m_literals[k];
        c = Candidate();
        c.named = loadsNamed(r, e);
        c.forbidden = mergeForbidden(m_cx, r);
        c.checked = oc_check_entry(m_cx, record, at) != 0;
        m_takenIn[k] = m_taking;
    }
    return c;
}

void OTSRLOpt::forgetCandidates() {
    // A count that wraps would take the old marks for new ones.
    if (++m_taking == 0) {
        std::fill(m_takenIn.begin(), m_takenIn.end(), 0u);
        m_taking = 1;
    }
}

// --- The search.

std::vector<OFFINF_KX*> sr_literalRecords(const SCT_SUB_OPT* record) {
    std::vector<OFFINF_KX*> records;
    for (OFFINF_KX* q = record->sub_opt_offinftopp; q; q = q->next)
        if ((q->off_inst_kind & INST_LITR) && q->off_infptr) records.push_back(q);
    return records;
}

namespace {
// Each key in three words that compare as its fields do; the symbol's address
// only tells symbols apart.
struct KeyWords {
    uint64_t first, symbol, last;
    bool operator==(const KeyWords& o) const = default;
};
KeyWords wordsOf(const OTSRLOpt::Key& x) {
    return KeyWords{uint64_t(x.relocated) << 32 | x.value, uint64_t(reinterpret_cast<uintptr_t>(x.symbol)),
                    uint64_t(uint32_t(x.addend)) << 8 | x.type};
}
uint64_t hashOf(const KeyWords& w) {
    uint64_t h = (w.first * 0x9E3779B97F4A7C15ull) ^ (w.symbol * 0xC2B2AE3D27D4EB4Full) ^
                 (w.last * 0x165667B19E3779F9ull);
    return h ^ (h >> 29);
}

// Of each of count entries (keyed 0: one without a key) the index of the
// next entry equal to it, sr_kNoNext when there is none.  Walked from the
// end, an open-addressed table holds the latest (so far the nearest later)
// entry of each kind.  A slot holds only the entry's place; what it is
// compared by is asked again of the place (same).  Its load stays below 3/4:
// the table and the links are the scan's largest blocks at once.  linked, when
// given, receives the entries with a link in ascending order.
template <class Hash, class Same>
std::vector<uint32_t> linkEqual(size_t count, const std::vector<uint8_t>& keyed, Hash hash, Same same,
                                std::vector<uint32_t>* linked = nullptr) {
    using Slot = uint32_t;
    constexpr Slot kEmpty = UINT32_MAX;
    std::vector<uint32_t> next(count, sr_kNoNext);
    if (linked) linked->clear();
    if (count >= kEmpty || keyed.size() != count) return next;
    size_t capacity = 16;
    while (capacity < count + count / 2) capacity *= 2;
    std::vector<Slot> table(capacity, kEmpty);
    // Gathered only for an asker of them, in a list of the walk's own.
    const bool gather = linked != nullptr;
    std::vector<uint32_t> found;
    for (size_t k = count; k-- > 0;) {
        if (!keyed[k]) continue;
        size_t i = size_t(hash(k)) & (capacity - 1);
        while (table[i] != kEmpty && !same(table[i], k)) i = (i + 1) & (capacity - 1);
        if (table[i] != kEmpty) {
            next[k] = table[i];
            if (gather) found.push_back(uint32_t(k));
        }
        table[i] = Slot(k);
    }
    if (gather) {
        std::reverse(found.begin(), found.end());
        linked->swap(found);
    }
    return next;
}
}  // namespace

std::vector<uint32_t> sr_nextSameKey(const std::vector<OTSRLOpt::Key>& keys, const std::vector<uint8_t>& keyed) {
    return linkEqual(
        keys.size(), keyed, [&](size_t k) { return hashOf(wordsOf(keys[k])); },
        [&](size_t a, size_t b) { return wordsOf(keys[a]) == wordsOf(keys[b]); });
}

uint32_t sr_keyHash(const OTSRLOpt::Key& key) { return uint32_t(hashOf(wordsOf(key)) >> 32); }

std::vector<uint32_t> sr_nextSameHash(const std::vector<uint32_t>& hashes, const std::vector<uint8_t>& keyed,
                                      std::vector<uint32_t>* linked) {
    return linkEqual(
        hashes.size(), keyed, [&](size_t k) { return hashes[k]; },
        [&](size_t a, size_t b) { return hashes[a] == hashes[b]; }, linked);
}

void sr_linkChainByKeys(std::vector<uint32_t>& next, const std::vector<uint32_t>& members,
                        const std::vector<OTSRLOpt::Key>& keys) {
    // Mostly the keys of one hash are one key: the chain is theirs.
    const KeyWords first = wordsOf(keys.front());
    if (std::all_of(keys.begin() + 1, keys.end(), [&](const OTSRLOpt::Key& x) { return wordsOf(x) == first; }))
        return;
    const std::vector<uint32_t> same = sr_nextSameKey(keys, std::vector<uint8_t>(keys.size(), 1));
    for (size_t j = 0; j < members.size(); ++j)
        next[members[j]] = same[j] == sr_kNoNext ? sr_kNoNext : members[same[j]];
}

bool OTSRLOpt::searchSameLtr(OTUdTree& tree, SCT_SUB_OPT* record, const ScannedPiece& scanned, size_t at,
                             uint32_t a) {
    const std::vector<OFFINF_KX*>& literals = m_literals;
    OFFINF_KX* entry = literals[at];
    LITRINF* e = entryOf(entry);
    if (!e || !e->litr_refcnt) return false;
    OBObject* code = scanned.code;
    const uint32_t base = scanned.base;
    // (searchPiece enters no search from an entry without a later equal key.)
    // The entry's own marks (its loads named, its function's forbid) are
    // asked once an equal entry in its window could join it: mostly none
    // lies there, and the answer is the same whichever is asked first.
    auto ownRefused = [&] {
        const Candidate& own = candidate(record, base + entry->secoffset, at, e);
        return !own.named || own.forbidden;
    };
    auto abs = [&](const OFFINF_KX* r) { return scanned.address + r->secoffset; };
    uint32_t window = e->litr_size4 ? 1020 : 510;
    if (a < 4) {
        if (ownRefused()) return false;
        oc_internal("8780", kSource, __LINE__, "Illegal Section Align", "searchSameLtr");
        return false;
    }
    // An alignment that leaves no room in the window: nothing is asked.
    if (window <= a - 2) return false;
    window -= a - 2;
    // The place a load counts from: its address + 4, for a 4-byte entry
    // rounded down to a multiple of 4.
    auto origin = [&](const OFFINF_KX* m) {
        uint32_t pc = abs(m) + 4;
        return e->litr_size4 ? pc & ~3u : pc;
    };
    uint32_t start = 0xFFFFFFFFu;
    for (const OFFINF_CELL* c = e->litr_movoffp; c; c = c->next) start = std::min(start, origin(c->offinfp));
    std::vector<OFFINF_KX*>& found = m_found;
    found.clear();
    // Only an entry of an equal key joins, and the links lead to those
    // alone; the addresses ascend with the list, so the first one past the
    // window ends the search as it would among all entries.
    for (uint32_t k = m_nextSame[at]; k != sr_kNoNext; k = m_nextSame[k]) {
        oc_poll();
        OFFINF_KX* q = literals[k];
        LITRINF* qe = entryOf(q);
        if (!qe) continue;
        if (abs(q) - start > window) break;
        if (!qe->litr_refcnt || qe->litr_size4 != e->litr_size4) continue;
        if (found.empty()) {
            if (ownRefused()) return false;
            found.push_back(entry);
        }
        const Candidate& other = candidate(record, base + q->secoffset, k, qe);
        if (!other.named || other.forbidden || other.checked) continue;
        found.push_back(q);
    }
    if (found.size() < 2) return false;
    // The merge rewrites loads and entries the candidates were read from.
    forgetCandidates();
    OFFINF_KX* survivor = found.back();
    LITRINF* se = entryOf(survivor);
    const uint32_t to = abs(survivor);
    bool merged = false;
    for (size_t k = 0; k + 1 < found.size(); ++k) {
        OFFINF_KX* d = found[k];
        LITRINF* de = entryOf(d);
        CMPosition holder = cf_findFunctionSymbol(m_cx, d);
        // Every load of the entry must reach the survivor with the room the
        // alignment fill may take.
        bool reaches = holder != nullptr;
        for (const OFFINF_CELL* c = de->litr_movoffp; c && reaches; c = c->next) {
            uint32_t from = origin(c->offinfp);
            reaches = to >= from && to - from <= window;
        }
        if (!reaches) continue;
        auto& t = static_cast<OTURUdTree&>(tree);
        if (!t.addDeletedInst(holder, d)) continue;
        for (OFFINF_CELL* c = de->litr_movoffp; c;) {
            oc_poll();
            OFFINF_CELL* next = c->next;
            OFFINF_KX* m = c->offinfp;
            auto* mov = static_cast<MOVINF*>(m->off_infptr);
            uint32_t disp = (to - origin(m)) >> (e->litr_size4 ? 2 : 1);
            mov->mov_disp = static_cast<uint8_t>(disp);
            mov->mov_litroffp = survivor;
            uint8_t byte = static_cast<uint8_t>(disp);
            uint32_t at = base + m->secoffset;
            code->setAt(oc_cpulittle(tree.context()) ? at : at + 1, &byte, 1);
            c->next = se->litr_movoffp;
            se->litr_movoffp = c;
            c = next;
        }
        se->litr_refcnt = static_cast<uint16_t>(se->litr_refcnt + de->litr_refcnt);
        de->litr_refcnt = 0;
        de->litr_movoffp = nullptr;
        d->off_inf |= DEL_ON;
        ++m_merged;
        merged = true;
    }
    return merged;
}

std::vector<uint32_t> OTSRLOpt::sameKeyLinks(const SCT_SUB_OPT* record, const OBObject* code, uint32_t base,
                                             std::vector<uint32_t>& linked) const {
    // The merges rewrite loads and the counts of entries, never an entry's
    // word, its relocation or its size: the keys of the scan's start hold
    // through it.  A record that is no entry now never becomes one.  An entry
    // without a key has no link, and a link joins equal keys only, so the
    // search asks the links alone and holds no key.
    KeyedCode piece{code->data(), code->getSize(), OCRelocationCursor()};
    OBRelocationList* list = m_cx.tables.m_relocations;
    return sr_nextSameKeyTaken(
        m_literals.size(),
        [&](size_t k, Key& key) {
            const LITRINF* e = entryOf(m_literals[k]);
            return e && keyOf(m_cx, list, piece, record, base + m_literals[k]->secoffset, e, key);
        },
        UINT32_MAX, &linked);
}

void OTSRLOpt::scanPiece(OTUdTree& tree, SCT_SUB_OPT* record, uint32_t a) {
    OBSectionSub* piece = SUB_AT(record->sub_opt_obsecsub_posp);
    if (!piece || (record->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID)) ||
        !(record->sub_opt_inf & SUBINF_COMPILER) || !(record->sub_opt_sctinf & SCTINF_PROGRAM) ||
        !record->sub_opt_obobsub_posp || !optimizedFile(record->sub_opt_objfil_posp))
        return;
    // The loads are rewritten in place before the update frame copies the
    // code: a piece that another piece stands for is left as it is, and so
    // is one whose loads the records do not all name.
    // The description's walk of the chain takes the literal records too.
    // The state it keeps of a piece it found complete (the piece's bytes and
    // places, which a later run asks) is noted once the scan has given back
    // its arrays (made beside them, it was the pass's height), and made only
    // once a run edits: only a description after an edit can ask it.  A
    // merge rewrites loads and entries, and a state of them as they were
    // would not be found again: a piece the scan merged in keeps none.
    CFKeptLater later;
    if (piece->m_romLink != kNoRomLink || !piece->m_object ||
        !cf_describeEditablePiece(m_cx, record, &m_literals, &later))
        return;
    const uint32_t merged = m_merged;
    searchPiece(tree, record, a);
    std::vector<OFFINF_KX*>().swap(m_literals);
    std::vector<uint32_t>().swap(m_nextSame);
    std::vector<OFFINF_KX*>().swap(m_found);
    std::vector<Candidate>().swap(m_candidates);
    std::vector<uint32_t>().swap(m_takenIn);
    // The run's first merge is its first edit: the states the notes of the
    // pieces before hold are made now, their pieces as described (a merge
    // rewrites the loads and entries of its own piece alone).  From then on
    // a piece's state is made at once and no note is taken: a run that
    // merged records an edit, and its notes are forgotten behind it.
    if (m_merged == merged) {
        if (m_keepAtOnce) cf_keepDescription(m_cx, record, later);
        else cf_noteUnedited(m_cx, record, later);
    } else if (!m_keepAtOnce) {
        cf_keepNoted(m_cx);
        m_keepAtOnce = true;
    }
}

void OTSRLOpt::searchPiece(OTUdTree& tree, SCT_SUB_OPT* record, uint32_t a) {
    OBSectionSub* piece = SUB_AT(record->sub_opt_obsecsub_posp);
    // The list grew by doubling as the walk took the literals: at its length
    // it leaves the block it outgrew to the links' arrays below.
    m_literals.shrink_to_fit();
    const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "OTSRLOpt::scanPiece");
    if (!objectPiece || !piece->m_object || oc_check_entry(m_cx, record, objectPiece->m_offset + objectPiece->m_size))
        return;
    const ScannedPiece scanned{piece->m_object, objectPiece->m_offset,
                               oc_offset_to_abs(m_cx, record->sub_opt_obsecsub_posp, objectPiece->m_offset)};
    // The links come first, so that the entries' other records are made
    // once the keys and the links' table are given back.
    std::vector<uint32_t> linked;
    m_nextSame = sameKeyLinks(record, piece->m_object, objectPiece->m_offset, linked);
    m_candidates.assign(m_literals.size(), Candidate());
    m_takenIn.assign(m_literals.size(), 0u);
    m_taking = 1;
    // An entry without a later one of an equal key merges with none: its
    // search is not entered, nor its entry check asked.  Those with one are
    // among the entries the hashes linked, which come in the list's order.
    for (uint32_t k : linked) {
        oc_poll();
        if (m_nextSame[k] == sr_kNoNext || !entryOf(m_literals[k]) ||
            oc_check_entry(m_cx, record, objectPiece->m_offset + m_literals[k]->secoffset))
            continue;
        searchSameLtr(tree, record, scanned, k, a);
    }
}

void OTSRLOpt::optimize(OTUdTree& tree) {
    // the largest alignment of a group's sections, at least 4
    const OBStartManage* alignedGroup = nullptr;
    uint32_t a = 4;
    // The merge rewrites loads and literal records and changes no symbol nor
    // object piece: the unit and the function of each literal are found from
    // tables taken once.
    OCTargetSymbolScope functions(m_cx.tables, true);
    cf_forEachPlacedRecord(kSource, [&](OBStartManage* group, SCT_SUB_OPT* r) {
        if (group != alignedGroup) {
            alignedGroup = group;
            a = 4;
            for (CMPosition rp = group->m_records.getHeadPosition(); rp; rp = rp->m_next)
                if (const OBSection* s = OBStartManage::at(rp)->m_section)
                    if (s->m_align > a) a = s->m_align;
        }
        scanPiece(tree, r, a);
        return true;
    });
}

// --- The pass.

void sr_main(const OTPassContext& cx) {
    OBLinkModel* m = cx.tables.m_model;
    if (!m) return;
    CDOptimizeCommand* optimize = cd_optimizeCommand();
    bool named = optimize && (optimize->m_named & 0x02);
    uint32_t cpu = cx.globals.m_cpuMode;
    if (!(cpu & 0x60)) {
        if (cpu & 0x81F) return sr_mainVN(cx);
        // The option check drops the item on a PQ or WZ link, and the
        // default item set never holds it there; a link that still asks
        // for the pass is told that it serves the VN and KX families only.
        if (cpu && named)
            ob_formNotOffered(0, "the string_unify pass of the link-time optimizer for this processor family is");
        return;
    }
    // A link with debugging information keeps its code unless it names the
    // pass (as the branch pass does).
    if (m->hasDebugInformation() && !named) return;
    if (cd_checkItem("OPT_STRING", 9999)) ex_dump_OptTables(cx);
    OTURKXUpdate kx;
    OTUtility::getInstanceKX(cx);
    // Equal constants first: the literals of the members a survivor stands
    // for name the survivor, and the pool merge finds them equal.
    srs_run(cx, kx);
    if (cd_checkItem("OPT_STRING", 9997)) ex_dump_OptTables(cx);
    // Twice: the second run sees the merged pools and the loads they gained.
    // A first run that recorded no edit ran no update phase: the code and
    // records are as it found them, with the records its description made,
    // which a second description finds in place; the second run would decide
    // the same nothing.
    // A piece a run notes unedited stays so only while no run records an
    // edit behind it.
    bool edited = true;
    for (int run = 0; run < 2 && edited; ++run) {
        cf_forgetUnedited(cx);
        OTOptRunner runner;
        kx.prepare(runner, new OTURUdTree(cx, &kx.treeUtility), new OTSRLOpt(cx));
        runner.run();
        edited = runner.tree() && runner.tree()->hasSymbolNodes();
    }
    if (edited) cf_forgetUnedited(cx);
    OTUtility::release(cx);
    if (cd_checkItem("OPT_STRING", 9998)) ex_dump_OptTables(cx);
}
