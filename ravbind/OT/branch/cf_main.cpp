#include "OT/branch/cf_main.h"
#include "OT/branch/cf_main_pq.h"
#include "OT/branch/cf_main_vn.h"
#include "OT/branch/cf_main_wz.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_map.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OT/setup/oc_check.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/in_devtb.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_relcursor.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_uddbgphase.h"
#include "OT/update/ot_udphase_vn.h"
#include "OT/update/ot_udphase_wz.h"
#include "OT/update/ot_udtree_util.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "cf_main.cpp";
constexpr uint32_t kNoRomLink = 0xFFFFFFFFu;
constexpr uint16_t kAbsoluteSection = 0xFFF1, kCommonSection = 0xFFF2;
// The branches that reach their target by a displacement in the word.
constexpr uint32_t kDisplacementBranchKinds = JSR_BT | JSR_BF | JSR_BTS | JSR_BFS | JSR_BSR | JSR_BRA;
// The branches with a delay slot: an instruction behind one must stay where it is.
constexpr uint32_t kDelayedKinds = JSR_BTS | JSR_BFS | JSR_BSR | JSR_BRA | JSR_BSRF | JSR_BRAF | JSR_JSR | JSR_JMP |
                                   JSR_RTS | JSR_RTE;

OTURUdTreeSymNode* symAt(const OTTablePos& p) { return p.as<OTURUdTreeSymNode>(); }

bool live(const OFFINF_KX* r) { return r && !(r->off_inf & (DEL_ON | OFF_DEL_ON)); }
JSRINF* jumpOf(const OFFINF_KX* r) {
    return r && (r->off_inst_kind & INST_JSR) ? static_cast<JSRINF*>(r->off_infptr) : nullptr;
}

bool optimizedFile(CMPosition file) {
    const OBObjectFile* f = file ? OBObjectFileList::at(file) : nullptr;
    const MDL_OPT* m = f ? oc_getMdlOpt(f) : nullptr;
    return m && (m->mdl_inf & MDL_IOPINC);
}

// The definition a symbol stands for; null when it is an unresolved reference.
OBSymbol* definitionOf(CMPosition& pos) {
    OBSymbol* s = pos ? OBSymbolList::at(pos) : nullptr;
    if (s && s->m_sectionIndex == 0) {
        CMPosition d = s->m_link.get();
        OBSymbol* def = d ? OBSymbolList::at(d) : nullptr;
        if (!def || def->m_sectionIndex == 0) return nullptr;
        pos = d;
        return def;
    }
    return s;
}

// The symbol of the function that holds a record, null when none does.
CMPosition functionOf(const OTPassContext& cx, const OFFINF_KX* r) {
    const OBSectionSub* piece = SUB_AT(r->secsub_posp);
    if (!piece) return nullptr;
    CMPosition s = oc_Search_Target_Symbol(cx, piece, oc_obtoseoff(r));
    const OBSymbol* sym = s ? OBSymbolList::at(s) : nullptr;
    uint32_t at = oc_obtoseoff(r);
    if (!sym || at < sym->m_value || at >= sym->m_value + sym->m_size) return nullptr;
    return s;
}

// The branch forbid of the function around a record.
bool branchForbidden(const OTPassContext& cx, const OFFINF_KX* r) {
    CMPosition f = functionOf(cx, r);
    const SYM_OPT* o = f ? oc_findSymOpt(OBSymbolList::at(f)) : nullptr;
    return !o || (o->sym_opt_forbid & SYM_BRA_FORBID);
}

// Whether the distance to a symbol is fixed by the placement: it lies in the
// call's own piece, section or start group.
bool isFarSymbol(const OTPassContext& cx, CMPosition piecePos, CMPosition symbolPos) {
    const OBSymbol* s = OBSymbolList::at(symbolPos);
    if (!s || s->m_sectionIndex == kAbsoluteSection || s->m_sectionIndex == kCommonSection || !s->m_piece.get())
        return true;
    OTUtility* u = OTUtility::instance(cx);
    return !u || !u->checkSameStartMng(piecePos, s->m_piece.get());
}

// Code whose loads or branches are at the edge of their reach keeps its
// layout: a pool realigned behind a deleted word may move its literal two
// bytes farther from a load, or a branch target two bytes farther.  Asked of
// every record of a piece in the walks of the description, which visit the
// chain anyway: a walk of its own would miss on every record again.
inline bool atReachLimit(const OFFINF_KX* r) {
    if (!live(r) || !r->off_infptr) return false;
    if (r->off_inst_kind & INST_MOV) return static_cast<const MOVINF*>(r->off_infptr)->mov_disp >= 254;
    if (const JSRINF* j = jumpOf(r)) {
        int32_t d = j->jsr_disp;
        if ((j->jsr_kind & (JSR_BT | JSR_BF | JSR_BTS | JSR_BFS)) && (d >= 126 || d <= -127)) return true;
        if ((j->jsr_kind & (JSR_BSR | JSR_BRA)) && (d >= 2046 || d <= -2047)) return true;
    }
    return false;
}

// What the passes that edit a piece take of its chain in the walks of the
// description: whether a record is at its reach limit and, when asked, the
// literal records with an entry in the chain's order, the deleted ones too.
struct ChainTaken {
    bool nearLimit = false;
    std::vector<OFFINF_KX*>* literals = nullptr;
    // Taken of every record in the walks below: in their loops, not a call each.
    // Both ask only of a record with its load, branch or literal record: the
    // chain's labels and alignments, many of its records, have none.
    [[gnu::always_inline]] void take(OFFINF_KX* q) {
        if (!q->off_infptr) return;
        nearLimit = nearLimit || atReachLimit(q);
        if (literals && (q->off_inst_kind & INST_LITR)) literals->push_back(q);
    }
    void restart() {
        nearLimit = false;
        if (literals) literals->clear();
    }
};

// Every run of the string and branch passes asks the description below of
// every piece again, mostly of code and records that no edit has changed
// since.  When an answer was true and gave no record, the walk
// depended on nothing but the placed records (offset, marks, kind, skip,
// whether a literal or jump record, a literal's size), the piece's bytes and
// the model: with all of them as they were, the answer is true again and no
// record is missing.  Those are kept per piece and compared whole (no hash).
struct DescribedPlace {
    uint32_t offset;
    uint32_t marks;    // off_inf, off_skip, off_inst_kind
    uint32_t literal;  // bit 0: an info record; bit 1: a 4-byte literal
    bool operator==(const DescribedPlace& o) const = default;
};
// A kept place compares as a word of eight bytes, not the twelve the walk
// reads: the two bits of the literal go above the offset, which offsets
// below 1 GB leave free.  A place at 1 GB or beyond (a damaged unit's) has
// no kept form: a state with one is not kept, and a record there never
// matches a kept place.
constexpr uint32_t kKeptOffsetBits = 30;
inline bool hasKeptForm(const DescribedPlace& p) { return p.offset >> kKeptOffsetBits == 0; }
inline uint64_t keptPlace(const DescribedPlace& p) {
    return uint64_t(p.offset) | uint64_t(p.literal) << kKeptOffsetBits | uint64_t(p.marks) << 32;
}
inline bool isKeptPlace(uint64_t kept, const DescribedPlace& p) { return hasKeptForm(p) && kept == keptPlace(p); }
// The kept places are held as a stream, two bytes a place mostly: the step
// from the offset before (the first from 0), and the number of the place's
// marks and literal bits among the few distinct ones of the piece.  A step
// of kFarStep or more is kFarStep and the offset whole in four bytes behind
// it.  A piece of more distinct marks than a byte numbers is not kept.  Kept
// for every piece for the rest of the link, beside all that the later passes
// make, the places are most of what the state holds: in words of eight bytes
// they were the largest block the string pass's second run added.
constexpr uint8_t kFarStep = 0xFF;
constexpr size_t kKeptForms = 256;
constexpr uint64_t kKeptOffsetMask = (uint64_t(1) << kKeptOffsetBits) - 1;
struct DescribedPiece {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> places;  // the stream of the kept places, ascending
    std::vector<uint64_t> forms;  // keptPlace of a place at offset 0, by number
    size_t count = 0;             // the places in the stream
    uint32_t model[4] = {};
};
// Reads the kept places in turn.
class KeptPlaces {
public:
    explicit KeptPlaces(const DescribedPiece& kept)
        : m_at(kept.places.data()), m_end(kept.places.data() + kept.places.size()), m_forms(kept.forms.data()) {}
    // The next place's keptPlace; false past the last.
    bool next(uint64_t& place) {
        uint32_t offset = 0;
        uint64_t form = 0;
        if (!next(offset, form)) return false;
        place = offset | form;
        return true;
    }
    // The same, with the next place's offset and its form (the keptPlace bits
    // above the offset) each in a word of its own.
    bool next(uint32_t& offset, uint64_t& form) {
        if (m_at == m_end) return false;
        const uint8_t step = *m_at++;
        if (step == kFarStep) {
            m_offset = uint32_t(m_at[0]) | uint32_t(m_at[1]) << 8 | uint32_t(m_at[2]) << 16 | uint32_t(m_at[3]) << 24;
            m_at += 4;
        } else {
            m_offset += step;
        }
        offset = m_offset;
        form = m_forms[*m_at++];
        return true;
    }
    bool done() const { return m_at == m_end; }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
    const uint64_t* m_forms;
    uint32_t m_offset = 0;
};
}  // namespace

struct CFDescribedPieces {
    std::unordered_map<const SCT_SUB_OPT*, DescribedPiece> pieces;
    CFUneditedPieces unedited;
};
CFDescriptions::CFDescriptions() = default;
CFDescriptions::~CFDescriptions() = default;

namespace {

// Taken of every record of a piece at each description and each comparison
// with the kept state: inline in those loops, not a call per record.
inline DescribedPlace placeOf(const OFFINF_KX* q) {
    uint32_t literal = q->off_infptr ? 1 : 0;
    if ((q->off_inst_kind & INST_LITR) && q->off_infptr && static_cast<const LITRINF*>(q->off_infptr)->litr_size4)
        literal |= 2;
    return {q->secoffset, uint32_t(q->off_inf) | uint32_t(q->off_skip) << 8 | uint32_t(q->off_inst_kind) << 16,
            literal};
}

// The keptPlace of a record's place less its offset, read from its fields.
inline uint64_t keptForm(const OFFINF_KX* q) {
    uint64_t literal = q->off_infptr ? 1 : 0;
    if ((q->off_inst_kind & INST_LITR) && q->off_infptr && static_cast<const LITRINF*>(q->off_infptr)->litr_size4)
        literal |= 2;
    const uint64_t marks = uint32_t(q->off_inf) | uint32_t(q->off_skip) << 8 | uint32_t(q->off_inst_kind) << 16;
    return marks << 32 | literal << kKeptOffsetBits;
}

// The places of a piece's live records in offset order, as the walk below
// and the kept state read them: of a flat copy sorted by offset, or of the
// chain itself when its live records stand in offset order.
// Either says which live record it stepped past last, where it knows one: a
// record the description makes behind it goes into the chain from there.
// The walk reads a place's marks one by one (marks, info, literal4): of a
// record in the chain straight from its fields, not packed as placeOf packs
// them and unpacked again.
struct FlatPlaces {
    const DescribedPlace* at;
    const DescribedPlace* end;
    bool more() const { return at != end; }
    uint32_t offset() const { return at->offset; }
    uint64_t form() const { return keptPlace(*at) & ~kKeptOffsetMask; }
    uint32_t offInf() const { return at->marks & 0xFF; }
    uint32_t offSkip() const { return (at->marks >> 8) & 0xFF; }
    uint32_t kind() const { return at->marks >> 16; }
    bool info() const { return at->literal & 1; }
    // Asked only of a literal record with its info record.
    bool literal4() const { return at->literal & 2; }
    void step() { ++at; }
    OFFINF_KX* passed() const { return nullptr; }
};
struct ChainPlaces {
    OFFINF_KX* at;              // a live record, or null past the last
    OFFINF_KX* last = nullptr;  // the live record stepped past last
    explicit ChainPlaces(OFFINF_KX* head) : at(head) {
        while (at && (at->off_inf & DEL_ON)) at = at->next;
    }
    bool more() const { return at != nullptr; }
    uint32_t offset() const { return at->secoffset; }
    uint64_t form() const { return keptForm(at); }
    uint32_t offInf() const { return at->off_inf; }
    uint32_t offSkip() const { return at->off_skip; }
    uint32_t kind() const { return at->off_inst_kind; }
    bool info() const { return at->off_infptr != nullptr; }
    bool literal4() const { return static_cast<const LITRINF*>(at->off_infptr)->litr_size4; }
    void step() {
        last = at;
        do at = at->next;
        while (at && (at->off_inf & DEL_ON));
    }
    OFFINF_KX* passed() const { return last; }
};
// The bytes a place of kept form takes in the stream, after the one at before.
inline size_t streamLength(uint32_t offset, uint32_t before) { return offset - before >= kFarStep ? 6 : 2; }

// Keeps the places (count of them, each with its kept form, ascending, their
// stream `length` bytes long), the bytes and the model of a piece found
// complete; false, with out left empty, for places of more distinct marks
// than the stream numbers.
template <class Places>
bool describedState(const OTPassContext& cx, Places places, size_t count, size_t length, const uint8_t* bytes,
                    uint32_t size, DescribedPiece& out) {
    uint32_t before = 0;
    out.places.clear();
    out.places.shrink_to_fit();
    out.forms.clear();
    out.count = 0;
    out.places.resize(length);
    // The number of each form, by an open-addressed table of its numbers.
    constexpr size_t kSlots = 2 * kKeptForms;
    uint16_t slots[kSlots] = {};  // the form's number + 1; 0 empty
    uint8_t* at = out.places.data();
    uint8_t* const end = at + length;
    for (; places.more(); places.step()) {
        const uint32_t offset = places.offset();
        // The stream is written within the length it was made at, or not kept.
        // (Asked in full only near the end: no place takes more than six.)
        if (size_t(end - at) < 6 && size_t(end - at) < streamLength(offset, before)) {
            out = DescribedPiece();
            return false;
        }
        const uint64_t form = places.form();
        size_t slot = size_t((form * 0x9E3779B97F4A7C15ull) >> 55) & (kSlots - 1);
        while (slots[slot] && out.forms[slots[slot] - 1] != form) slot = (slot + 1) & (kSlots - 1);
        if (!slots[slot]) {
            if (out.forms.size() == kKeptForms) {
                out = DescribedPiece();
                return false;
            }
            out.forms.push_back(form);
            slots[slot] = uint16_t(out.forms.size());
        }
        if (offset - before >= kFarStep) {
            *at++ = kFarStep;
            for (int k = 0; k < 4; ++k) *at++ = uint8_t(offset >> (8 * k));
        } else {
            *at++ = uint8_t(offset - before);
        }
        *at++ = uint8_t(slots[slot] - 1);
        before = offset;
    }
    if (at != end) {
        out = DescribedPiece();
        return false;
    }
    out.forms.shrink_to_fit();
    out.count = count;
    out.bytes.assign(bytes, bytes + size);
    const INOptGlobals& g = cx.globals;
    out.model[0] = oc_cpumod(cx);
    out.model[1] = oc_cpulittle(cx);
    out.model[2] = g.m_elfFlags;
    out.model[3] = g.m_machine;
    return true;
}

// Whether a kept state has the piece's model and bytes as they stand.
bool sameCode(const OTPassContext& cx, const uint8_t* bytes, uint32_t size, const DescribedPiece& kept) {
    const INOptGlobals& g = cx.globals;
    const uint32_t model[4] = {oc_cpumod(cx), oc_cpulittle(cx), g.m_elfFlags, g.m_machine};
    if (!std::equal(std::begin(model), std::end(model), std::begin(kept.model))) return false;
    return kept.bytes.size() == size && std::equal(kept.bytes.begin(), kept.bytes.end(), bytes);
}

// Whether the live records of the chain, in the chain's order, are the kept
// places.  The kept places ascend, so a chain that matches them is in order
// and is what the sorted copy of it would be; any other chain is left to the
// copy.  This spares the copy of every record when nothing has changed.
// It takes what the passes ask of the chain along the way.
// Out of line, as livePlaces below: inlined in the description, its loop
// shared the registers of the walk's and kept its stream's place and what it
// takes in memory.  What it takes goes to a copy of its own while it walks,
// given back as it leaves.
[[gnu::noinline]] bool chainIsKept(const SCT_SUB_OPT* record, const DescribedPiece& kept, ChainTaken& taken) {
    KeptPlaces places(kept);
    ChainTaken t = taken;
    uint32_t offset = 0;
    uint64_t form = 0;
    bool same = true;
    for (OFFINF_KX* q = record->sub_opt_offinftopp; q; q = q->next) {
        t.take(q);
        if (q->off_inf & DEL_ON) continue;
        // A kept offset is below 1 GB: a record at 1 GB or beyond, which has
        // no kept form, matches none.  The form is compared without the
        // offset packed into it.
        if (!places.next(offset, form) || q->secoffset != offset || form != keptForm(q)) {
            same = false;
            break;
        }
    }
    taken = t;
    return same && places.done();
}

bool keptIs(const DescribedPiece& kept, const std::vector<DescribedPlace>& placed) {
    if (kept.count != placed.size()) return false;
    KeptPlaces places(kept);
    uint64_t place = 0;
    for (const DescribedPlace& p : placed)
        if (!places.next(place) || !isKeptPlace(place, p)) return false;
    return places.done();
}

// What a description takes of a piece's live records before its walk: whether
// they stand in offset order in the chain, their count, the length of their
// stream, the bits of all their offsets and, when out of order, their places
// sorted by offset.  Each record of the chain goes to taken on the way.
struct LivePlaces {
    bool inOrder = true;
    size_t live = 0, length = 0;
    uint32_t offsetBits = 0;
    std::vector<DescribedPlace> placed;
};
// Out of line, and counting in locals: inlined in the description, its loop
// shared the registers of the walk's, and the counts of the record it
// returns and what it takes were read and written in memory at every record.
// A caller that wants nothing taken passes a ChainTaken of its own: asking at
// every record whether there was one cost more than the taking.
[[gnu::noinline]] LivePlaces livePlaces(const SCT_SUB_OPT* record, ChainTaken& taken) {
    LivePlaces out;
    ChainTaken t = taken;
    bool inOrder = true;
    size_t live = 0, length = 0;
    uint32_t offsetBits = 0, last = 0;
    for (OFFINF_KX* q = record->sub_opt_offinftopp; q; q = q->next) {
        t.take(q);
        if (q->off_inf & DEL_ON) continue;
        const uint32_t offset = q->secoffset;
        if (offset < last) inOrder = false;
        offsetBits |= offset;
        length += streamLength(offset, last);
        last = offset;
        ++live;
    }
    taken = t;
    out.inOrder = inOrder;
    out.live = live;
    out.length = length;
    out.offsetBits = offsetBits;
    if (out.inOrder) return out;
    out.placed.reserve(out.live);
    for (const OFFINF_KX* q = record->sub_opt_offinftopp; q; q = q->next)
        if (!(q->off_inf & DEL_ON)) out.placed.push_back(placeOf(q));
    std::stable_sort(out.placed.begin(), out.placed.end(),
                     [](const DescribedPlace& a, const DescribedPlace& b) { return a.offset < b.offset; });
    out.length = 0;
    last = 0;
    for (const DescribedPlace& p : out.placed) {
        out.length += streamLength(p.offset, last);
        last = p.offset;
    }
    return out;
}

// Keeps the state of a piece found complete with nothing made, from the
// places taken before the walk; a place of no kept form keeps none.
void keepState(const OTPassContext& cx, const SCT_SUB_OPT* record, const LivePlaces& places, const uint8_t* bytes,
               uint32_t size) {
    if (places.offsetBits >> kKeptOffsetBits != 0) return;
    if (!cx.descriptions.kept) cx.descriptions.kept = std::make_unique<CFDescribedPieces>();
    auto& pieces = cx.descriptions.kept->pieces;
    const bool made =
        places.inOrder
            ? describedState(cx, ChainPlaces(record->sub_opt_offinftopp), places.live, places.length, bytes, size,
                             pieces[record])
            : describedState(cx, FlatPlaces{places.placed.data(), places.placed.data() + places.placed.size()},
                             places.live, places.length, bytes, size, pieces[record]);
    if (!made) pieces.erase(record);
}

// The records of an object piece describe every load and branch in it once
// this has run, or it answers false.  The update frame moves a literal and
// rewrites the displacements of the loads and branches it has records of;
// one without a record would keep a stale displacement once a word in front
// of its target is gone, and a literal it loads would count one load too
// few.  A load reaches into the pools of the functions behind it, so the
// whole piece is looked at.  The words that the literal and alignment
// records cover are data, every other word of a function without a jump
// table is an instruction: a load or branch without a record gets one, as
// the reader makes them; a load must name a literal of the piece, and a
// branch with a relocation needs none (the link fills it in).
// With `wouldMake` the walk alone runs: it answers and counts the records it
// would make, makes none and neither asks nor keeps a piece's state.  With
// `taken`, a true answer gives there what the passes take of the chain, the
// records made here among them.  With `later` a state it would keep is not
// made (a stale one goes): later says whether it would have been.
bool describePiece(const OTPassContext& cx, SCT_SUB_OPT* record, uint32_t* wouldMake = nullptr,
                   ChainTaken* taken = nullptr, CFKeptLater* later = nullptr) {
    if (later) *later = CFKeptLater();
    ChainTaken local;
    ChainTaken& seen = taken ? *taken : local;
    seen.restart();
    const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "describePiece");
    const OBSectionSub* piece = SUB_AT(record->sub_opt_obsecsub_posp);
    const OBObject* code = piece ? piece->m_object : nullptr;
    if (!objectPiece || !code || objectPiece->m_offset + objectPiece->m_size > code->getSize()) return false;
    const uint32_t base = objectPiece->m_offset;
    struct Missing {
        uint32_t at;
        uint32_t kind;
        OFFINF_KX* literal;
        OFFINF_KX* after;  // the live record in front of the place in an ordered chain, or null
    };
    std::vector<Missing> missing;
    const uint8_t* pieceBytes = code->data() + base;
    // The analysis trace prints every word the walk decodes; the other
    // families' codecs are not the KX map the state speaks of.
    const bool trace = cd_checkItem("OPT_COMMON", 10000) != 0;
    // The link's mode, read once: the walk below asks it of every word.
    const bool kx = (oc_cpumod(cx) & CPUMOD_KX) != 0;
    const uint32_t little = oc_cpulittle(cx);
    const bool keep = !wouldMake && kx && !trace;
    const DescribedPiece* kept = nullptr;  // a kept state of the piece's code as it stands
    if (keep && cx.descriptions.kept) {
        auto k = cx.descriptions.kept->pieces.find(record);
        if (k != cx.descriptions.kept->pieces.end() && sameCode(cx, pieceBytes, objectPiece->m_size, k->second))
            kept = &k->second;
    }
    if (kept && chainIsKept(record, *kept, seen)) return true;
    seen.restart();
    // The records by offset.  A record an earlier edit deleted keeps the
    // offset it had while the code behind it moved up, so the chain is in
    // offset order only among the live ones: walked as it stands, a deleted
    // record would hide the literal that now sits in front of it, and the
    // literal's words would be taken for an instruction.  Mostly the live
    // ones are in order, and the walk below and the kept state read them in
    // the chain; a chain out of order is read from a copy sorted by offset,
    // of what placeOf takes of each.  The copy was made for every piece: of
    // a large piece it was the largest block a description made, made anew
    // by the string pass's second run where no freed block could hold it.
    const LivePlaces places = livePlaces(record, seen);
    const std::vector<DescribedPlace>& placed = places.placed;
    const bool inOrder = places.inOrder;
    if (!inOrder && kept && keptIs(*kept, placed)) return true;
    // In order, the live records are what chainIsKept compared: a kept state
    // it did not find the same is not the copy's either.
    // The literal at an offset is found from a table taken once.
    std::unordered_map<uint32_t, OFFINF_KX*> literals;
    bool literalsTaken = false;
    // On a model without the 32-bit and DSP forms every word the codec knows
    // is a half-word, and its shape is kept per half-word: the walk asks the
    // kept answer in place of the decode.  The decode leaves the record of
    // the last word it read as the codec's current one (the dumps print it);
    // the walk does so as it leaves the loop.
    const bool narrow = !trace && kx && record->sub_opt_objfil_posp &&
                        record->sub_opt_obsecsub_posp && !oc_is32bit_kx(cx, record->sub_opt_objfil_posp) &&
                        !oc_kxdsp_model(cx);
    struct CurrentRecord {
        const OCLinkTables& tables;
        const EAPAT_KX* last = nullptr;
        void leave() {
            if (last) oc_setLastKxRecord(tables, *last);
            last = nullptr;
        }
        ~CurrentRecord() { leave(); }
    } current{cx.tables};
    // Read through locals: the walk's stores (the codec's current record, the
    // missing records) could alias the vector's and the piece's fields.
    const uint32_t size = objectPiece->m_size;
    // The shape of a word as the codec keeps it, read in place: a call each
    // only for a word not found yet.
    const OCNarrowSlot* const shapes = narrow ? oc_narrowShapes_kx() : nullptr;
    auto shapeAt = [&](const uint8_t* bytes) -> const OCNarrowShape& {
        const uint32_t word = little == 1 ? uint32_t(bytes[1]) << 8 | bytes[0] : uint32_t(bytes[0]) << 8 | bytes[1];
        const OCNarrowSlot& slot = shapes[word];
        return slot.known ? slot.shape : oc_narrowShape_kx(word);
    };
    // A branch without a record is asked for its relocation as the walk
    // reaches it, in rising offset: a cursor walks on from the one before.
    // The walk edits nothing (the records it finds missing are made behind
    // it), so the questions after the first are asked without the checks
    // that the cursor's object code and place still hold.
    OCRelocationCursor relocationAt;
    // A word the kept shapes do not answer, decoded in full.  Out of line,
    // with its answers returned: the decode's addresses for them kept the
    // walk's answers for every word in memory.
    struct Decoded {
        uint16_t length;
        uint16_t operation;
        uint8_t firstType;
    };
    auto decode = [&](const uint8_t* bytes, uint32_t at) __attribute__((noinline)) {
        const uint32_t have = size - at < 8 ? size - at : 8;
        Decoded d{0, 0, 0};
        current.leave();
        d.length = oc_obtoshape(cx, have, bytes, record->sub_opt_objfil_posp, record->sub_opt_obsecsub_posp, base + at,
                                &d.operation, &d.firstType, trace);
        return d;
    };
    // One walk for either reading of the places; false: the piece is not
    // described.
    auto walk = [&](auto next) {
        for (uint32_t at = 0; at + 2 <= size;) {
            oc_poll();
            while (next.more() && next.offset() < at) next.step();
            // The shape of the word at `at` when the run below asked it: the
            // word it stopped at goes to the full checks with that answer, not
            // a second one.  Only ever the answer for the word at `at`.
            const OCNarrowShape* asked = nullptr;
            // Up to the next record's offset every word is an instruction.  One
            // that the codec knows in one half-word, that neither loads from the
            // pool nor branches by a displacement, needs nothing of the walk but
            // to be the codec's current record: such a run is passed in a loop of
            // its own.  Any other word goes to the full checks below, at once:
            // the run ends at a record's offset (next names it) or at a word
            // before it.
            if (narrow && (!next.more() || next.offset() > at)) {
                const uint32_t stop = !next.more() ? size : next.offset();
                while (at < stop && at + 2 <= size) {
                    const OCNarrowShape& shape = shapeAt(pieceBytes + at);
                    if (!shape.record || shape.whole || shape.firstType == KXEA_DISPPC ||
                        (shape.jumpKind & kDisplacementBranchKinds)) {
                        asked = &shape;
                        break;
                    }
                    current.last = shape.record;
                    at += 2;
                }
                if (at + 2 > size) break;
            }
            bool load = false, branch = false, data = false;
            uint32_t skip = 2;
            // The records at the word; next goes past them, as the step at the
            // top would.
            for (; next.more() && next.offset() == at; next.step()) {
                const uint32_t offInf = next.offInf(), kind = next.kind();
                const bool info = next.info();
                if (offInf & OFF_DATAINCODE) return false;
                if ((kind & INST_LITR) && info) {
                    data = true;
                    skip = next.literal4() ? 4 : 2;
                } else if (kind & INST_ALIGN) {
                    data = true;
                    const uint32_t offSkip = next.offSkip();
                    skip = offSkip ? 2u * offSkip : 2;
                }
                if (kind & (INST_MOV | INST_MVALBL)) load = true;
                if ((kind & INST_JSR) && info) branch = true;
            }
            if (!data) {
                // The walk reads the piece's bytes in place: it writes none.
                const uint8_t* bytes = pieceBytes + at;
                uint16_t operation = 0;
                uint8_t firstType = 0;
                uint16_t length;
                uint32_t kind;
                const OCNarrowShape* shape = asked ? asked : narrow ? &shapeAt(bytes) : nullptr;
                if (shape && !shape->record) return false;
                if (shape && !shape->whole) {
                    length = 2;
                    operation = shape->op;
                    firstType = shape->firstType;
                    kind = shape->jumpKind;
                    current.last = shape->record;
                } else {
                    const Decoded d = decode(bytes, at);
                    length = d.length;
                    operation = d.operation;
                    firstType = d.firstType;
                    kind = oc_kx_jsrkind(operation);
                }
                // A word the codec does not know: data the records do not name.
                if (length == 0xFFFF || length < 2 || (length & 1)) return false;
                skip = length;
                // The word itself is asked only of a load's form: no other
                // word's question reads it.
                const uint16_t op = firstType != KXEA_DISPPC ? 0
                                    : little                ? uint16_t(bytes[0] | bytes[1] << 8)
                                                            : uint16_t(bytes[0] << 8 | bytes[1]);
                bool isLoad = length == 2 && firstType == KXEA_DISPPC && (op & 0xB000) == 0x9000;
                bool isMova = firstType == KXEA_DISPPC && !isLoad;
                bool isBranch = (kind & kDisplacementBranchKinds) != 0;
                // A load record of an instruction that loads nothing from the
                // pool names no literal the frame could follow.
                if (load && firstType != KXEA_DISPPC) return false;
                if ((isLoad && !load) || (isMova && !load) || (isBranch && !branch)) {
                    const OBSymbol* f = nullptr;
                    if (CMPosition fp = oc_Search_Target_Symbol(cx, piece, base + at)) f = OBSymbolList::at(fp);
                    const SYM_OPT* o = f ? oc_findSymOpt(f) : nullptr;
                    const auto* function =
                        o && (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<const PFUNC_OPT*>(o->persymp) : nullptr;
                    if (!f || base + at < f->m_value || base + at >= f->m_value + f->m_size || !function ||
                        function->jmptbl_topp || isMova || length != 2)
                        return false;
                    OFFINF_KX* literal = nullptr;
                    if (isLoad) {
                        uint32_t pc = oc_offset_to_abs(cx, record->sub_opt_obsecsub_posp, base + at) + 4;
                        uint32_t target = (op & 0x4000) ? (pc & ~3u) + 4u * (op & 0xFF) : pc + 2u * (op & 0xFF);
                        uint32_t t = target - oc_offset_to_abs(cx, record->sub_opt_obsecsub_posp, base);
                        if (!literalsTaken) {
                            // the last of the chain at an offset, as a walk of it finds
                            for (OFFINF_KX* q = record->sub_opt_offinftopp; q; q = q->next)
                                if (!(q->off_inf & DEL_ON) && (q->off_inst_kind & INST_LITR) && q->off_infptr)
                                    literals[q->secoffset] = q;
                            literalsTaken = true;
                        }
                        auto found = literals.find(t);
                        literal = found == literals.end() ? nullptr : found->second;
                        const LITRINF* e = literal ? static_cast<const LITRINF*>(literal->off_infptr) : nullptr;
                        if (!e || e->litr_size4 != ((op & 0x4000) ? 1 : 0)) return false;
                        missing.push_back({at, kind, literal, next.passed()});
                    } else if (relocationAt.inPieceUnedited(cx, record->sub_opt_obsecsub_posp, base + at) ==
                               OC_NOREL) {
                        missing.push_back({at, kind, nullptr, next.passed()});
                    }
                }
            }
            at += skip;
        }
        return true;
    };
    if (!(inOrder ? walk(ChainPlaces(record->sub_opt_offinftopp))
                  : walk(FlatPlaces{placed.data(), placed.data() + placed.size()})))
        return false;
    current.leave();
    if (wouldMake) {
        *wouldMake = uint32_t(missing.size());
        return true;
    }
    // The walk changed nothing: the state it started from is the one kept.
    // A state with a place of no kept form is not kept.
    if (keep && missing.empty()) {
        if (!later) {
            keepState(cx, record, places, pieceBytes, objectPiece->m_size);
        } else {
            *later = {places.offsetBits >> kKeptOffsetBits == 0, inOrder, places.live, places.length};
            if (cx.descriptions.kept) cx.descriptions.kept->pieces.erase(record);
        }
    }
    // The records come in ascending offset: each insertion goes on from the
    // place of the one before it, in the chain and in the two offset lists.
    OCLinkAt<MOVINF> movAfter = OCLinkAt<MOVINF>::head(record->sub_opt_movtopp);
    JSRINF** jsrAfter = reinterpret_cast<JSRINF**>(&record->sub_opt_jsrtopp);
    OFFINF_KX* chained = nullptr;
    // The record of the word the codec read last, when a branch record's
    // word was not decoded again (the decode would have left it current).
    const EAPAT_KX* lastRead = nullptr;
    // Made as the reader makes its own, from the pools of their kinds: they
    // join the reader's records and go the same way.
    for (const Missing& m : missing) {
        oc_poll();
        auto* n = oc_makeInPool<OFFINF_KX>();
        n->objfil_posp = record->sub_opt_objfil_posp;
        n->obsecsub_posp = record->sub_opt_obobsub_posp;
        n->secsub_posp = record->sub_opt_obsecsub_posp;
        n->secoffset = m.at;
        if (m.literal) {
            auto* mov = oc_makeInPool<MOVINF>();
            mov->mov_secoffset = m.at;
            mov->mov_litroffp = m.literal;
            n->off_inst_kind = INST_MOV;
            n->off_skip = 2;
            n->off_infptr = mov;
            oc_movanal(cx.tables, n);
            auto* e = static_cast<LITRINF*>(m.literal->off_infptr);
            auto* cell = oc_makeInPool<OFFINF_CELL>();
            cell->offinfp = n;
            cell->next = e->litr_movoffp;
            e->litr_movoffp = cell;
            ++e->litr_refcnt;
            OCLinkAt<MOVINF> link = movAfter;
            for (MOVINF* later; (later = link.get()) && later->mov_secoffset < m.at;)
                link = OCLinkAt<MOVINF>{later->mov_nexttblp};
            link.put(mov, mov->mov_nexttblp);
            movAfter = OCLinkAt<MOVINF>{mov->mov_nexttblp};
            if (!mov->mov_nexttblp) record->sub_opt_movendp = mov;
        } else {
            auto* j = oc_make<JSRINF>();
            j->jsr_secoffset = m.at;
            n->off_inst_kind = INST_JSR;
            n->off_infptr = j;
            uint32_t kind = m.kind;
            n->off_skip = (kind & kDelayedKinds) ? 4 : 2;
            // A word the walk read by its kept shape is of this kind: its
            // field is taken as the word holds it, not decoded again.  Asked
            // here of the word, not kept per place: the places the first
            // description of a piece finds are many.
            const uint8_t* word = pieceBytes + m.at;
            const uint32_t field = little == 1 ? uint32_t(word[1]) << 8 | word[0] : uint32_t(word[0]) << 8 | word[1];
            const OCNarrowShape* shape = narrow ? &oc_narrowShape_kx(field) : nullptr;
            if (shape && shape->record && !shape->whole) {
                oc_jsranalOfField(cx, n, kind, field);
                lastRead = shape->record;
            } else {
                oc_jsranal(cx, n, kind);
                lastRead = nullptr;
            }
            j->jsr_kindc = j->jsr_kind;
            j->jsr_dispc = j->jsr_chdisp = j->jsr_disp;
            JSRINF** link = jsrAfter;
            while (*link && (*link)->jsr_secoffset < m.at) link = &(*link)->jsr_nexttblp;
            j->jsr_nexttblp = *link;
            *link = j;
            jsrAfter = &j->jsr_nexttblp;
            if (!j->jsr_nexttblp) record->sub_opt_jsrendp = j;
        }
        // The chain is searched for the place from the record in front of it
        // that the walk passed, or from the one made before when that stands
        // behind it: in a chain in offset order both are in front of the place.
        OFFINF_KX* from = m.after && (!chained || m.after->secoffset > chained->secoffset) ? m.after : chained;
        oc_offchain(cx.tables, record->sub_opt_objfil_posp, record->sub_opt_obsecsub_posp, base + m.at, n, from);
        chained = n;
        seen.take(n);
    }
    if (lastRead) oc_setLastKxRecord(cx.tables, *lastRead);
    return true;
}

// The record before r in its chain.
const OFFINF_KX* previousLive(const SCT_SUB_OPT* record, const OFFINF_KX* r) {
    const OFFINF_KX* before = nullptr;
    for (const OFFINF_KX* q = record->sub_opt_offinftopp; q && q != r; q = q->next)
        if (live(q)) before = q;
    return before;
}

// An instruction in the delay slot of a branch may not go: what follows it
// would take its place in the slot.
bool inDelaySlot(const SCT_SUB_OPT* record, const OFFINF_KX* r) {
    const OFFINF_KX* before = previousLive(record, r);
    const JSRINF* j = before ? jumpOf(before) : nullptr;
    return j && before->secoffset + 2 == r->secoffset && (j->jsr_kind & kDelayedKinds);
}

// A literal's cells and a load's hang on a four-byte link.
void unlinkCell(OCRecordRef<OFFINF_CELL>& head, const OFFINF_KX* record) {
    for (OCLinkAt<OFFINF_CELL> c{head}; OFFINF_CELL* cell = c.get(); c = OCLinkAt<OFFINF_CELL>{cell->next})
        if (cell->offinfp == record) {
            c.set(cell->next);
            return;
        }
}

// The literal of a jump through a loaded literal whose load and literal let
// the pass measure it: a live load of the kind it rewrites, still counted by
// jumps, of a counted four-byte literal with a relocation; null for any other.
// In the goto unit it turns down every call the branch pass asks of, so the
// pass asks it in its walk before it enters the shortening (callDistance asks
// it again, for its other askers).
inline const LITRINF* calledLiteral(const JSRINF* j) {
    if (j->jsr_kind & (JSR_JSRN | JSR_BSRF | JSR_BRAF)) return nullptr;
    const OFFINF_KX* mov = j->jsr_movoffp;
    if (!live(mov) || !(mov->off_inst_kind & INST_MOV)) return nullptr;
    const MOVINF* m = static_cast<const MOVINF*>(mov->off_infptr);
    const OFFINF_KX* word = m ? static_cast<const OFFINF_KX*>(m->mov_litroffp) : nullptr;
    const LITRINF* literal =
        word && (word->off_inst_kind & INST_LITR) ? static_cast<const LITRINF*>(word->off_infptr) : nullptr;
    if (!m || !m->mov_jmprefcnt || m->mov_kind != 1 || !literal || !literal->litr_refcnt ||
        literal->litr_reltbl_posp == OC_NOREL || !literal->litr_size4)
        return nullptr;
    return literal;
}

// The distance from a jump through a literal to what its literal names
// (from the jump's address + 4), with the destination symbol; false when the
// jump is not one the pass may change.
bool callDistance(const OTPassContext& cx, OBRelocationList* list, const OFFINF_KX* r, const JSRINF* j, int32_t& d,
                  CMPosition& target) {
    const LITRINF* literal = calledLiteral(j);
    if (!literal) return false;
    if (branchForbidden(cx, r)) return false;
    uint32_t index = oc_relIndex(cx, literal->litr_reltbl_posp);
    if (!list || index >= list->getCount()) {
        oc_internal("8700", kSource, __LINE__, "Illgal Parameter(pLtr->litr_reltbl_posp", "cf_brlen()");
        return false;
    }
    OBRelocation rel = list->get(index);
    if (rel.dropped() || rel.termCount() != 1) return false;
    OBRelocationTerm term = rel.term(0);
    target = term.m_symbol;
    if (!target) return false;
    OBSymbol* callee = definitionOf(target);
    if (!callee || isFarSymbol(cx, r->secsub_posp, target)) return false;
    const SYM_OPT* co = oc_findSymOpt(callee);
    if (co && (co->sym_opt_forbid & SYM_BRA_FORBID)) return false;
    uint32_t call = oc_offset_to_abs(cx, r->secsub_posp, oc_obtoseoff(r));
    uint32_t to = oc_offset_to_abs(cx, callee->m_piece.get(), callee->m_value) + static_cast<uint32_t>(term.m_addend);
    if (to & 1) return false;
    d = static_cast<int32_t>(to - call - 4);
    return true;
}
}  // namespace

void cf_illegalMode(const char* method) { oc_internal("8771", "OT/cf_main", __LINE__, "Illegal parameter", method); }

void cf_chgBranchRel(const OTPassContext& cx, uint32_t relocation, uint8_t type, uint32_t field,
                     uint32_t instructionTop) {
    OBRelocationList* list = cx.tables.m_relocations;
    uint32_t index = oc_relIndex(cx, relocation);
    if (!list || index >= list->getCount()) return;
    OBRelocationTerm term = list->get(index).term(0);
    term.m_type = type;
    list->setTerm(index, 0, term);
    list->setOffset(index, field);
    list->setInstructionTop(index, instructionTop);
}

bool cf_describePiece(const OTPassContext& cx, SCT_SUB_OPT* record) { return describePiece(cx, record); }
bool cf_describePieceWalk(const OTPassContext& cx, SCT_SUB_OPT* record, uint32_t& wouldMake) {
    wouldMake = 0;
    return describePiece(cx, record, &wouldMake);
}
void cf_forgetDescriptions(const OTPassContext& cx) { cx.descriptions.kept.reset(); }
bool cf_isFarSymbol(const OTPassContext& cx, CMPosition piecePos, CMPosition symbolPos) {
    return isFarSymbol(cx, piecePos, symbolPos);
}
bool cf_describeEditablePiece(const OTPassContext& cx, SCT_SUB_OPT* record, std::vector<OFFINF_KX*>* literals,
                              CFKeptLater* later) {
    ChainTaken taken;
    taken.literals = literals;
    if (!describePiece(cx, record, nullptr, &taken, later)) return false;
    if (!taken.nearLimit) return true;
    // No pass edits the piece: its state is kept now.
    if (later && later->keeps) {
        cf_keepDescription(cx, record, *later);
        *later = CFKeptLater();
    }
    return false;
}
void cf_keepDescription(const OTPassContext& cx, SCT_SUB_OPT* record, const CFKeptLater& later) {
    if (!later.keeps) return;
    const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "cf_keepDescription");
    const OBSectionSub* piece = SUB_AT(record->sub_opt_obsecsub_posp);
    const OBObject* code = piece ? piece->m_object : nullptr;
    if (!objectPiece || !code || objectPiece->m_offset + objectPiece->m_size > code->getSize()) return;
    // In order, the chain is read as it stands, with the count and length the
    // description took; out of order, the sorted copy is made again.
    LivePlaces places;
    if (later.inOrder) {
        places.live = later.live;
        places.length = later.length;
    } else {
        ChainTaken unused;
        places = livePlaces(record, unused);
    }
    keepState(cx, record, places, code->data() + objectPiece->m_offset, objectPiece->m_size);
}
void cf_noteUnedited(const OTPassContext& cx, SCT_SUB_OPT* record, const CFKeptLater& later) {
    if (!later.keeps) return;
    if (!cx.descriptions.kept) cx.descriptions.kept = std::make_unique<CFDescribedPieces>();
    cx.descriptions.kept->unedited[record] = later;
}
void cf_keepNoted(const OTPassContext& cx, CFUneditedPieces& notes) {
    for (auto& [record, later] : notes) {
        oc_poll();
        if (!later.keeps) continue;
        cf_keepDescription(cx, record, later);
        later.keeps = false;
    }
}
void cf_keepNoted(const OTPassContext& cx) {
    if (cx.descriptions.kept) cf_keepNoted(cx, cx.descriptions.kept->unedited);
}
void cf_forgetUnedited(const OTPassContext& cx) {
    if (cx.descriptions.kept) CFUneditedPieces().swap(cx.descriptions.kept->unedited);
}
CMPosition cf_findFunctionSymbol(const OTPassContext& cx, const OFFINF_KX* record) { return functionOf(cx, record); }

void cf_clear_state(const OTPassContext& cx) { cx.branch = CFState(); }

uint16_t cf_kindchk_prs_2(uint32_t kind, int32_t d, uint32_t a, uint32_t& newKind) {
    newKind = kind;
    if (a < 2 || a > 4095 || d < -4096 || d > 4094) return 0;
    if (d < int32_t(a) - 4098 || d > 4096 - int32_t(a)) return 0;
    if (kind & JSR_JSR) {
        newKind = (kind & ~JSR_JSR) | JSR_BSR;
        return 1;
    }
    if (kind & JSR_JMP) {
        newKind = (kind & ~JSR_JMP) | JSR_BRA;
        return 2;
    }
    return 0;
}

// --- The tree.

int OTCFUdTreeKX::refineShiftInSymbol(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                                      OTTablePos node) {
    int answer = OTURUdTree::refineShiftInSymbol(sub, direction, magnitude, offset, node);
    if (answer != -3) return answer;
    OTURUdTreeSymNode* n = symAt(node);
    if (!n->deletedItems) return answer;
    for (CMPosition p = n->deletedItems->getHeadPosition(); p; p = p->m_next) {
        const OTUdEditItem* item = static_cast<const OTUdEditItem*>(p->m_data);
        if (item->oldPosition != offset || !item->oldSize) continue;
        return item->record && !(item->record->off_inst_kind & (INST_LITR | INST_ALIGN)) ? 1 : answer;
    }
    return answer;
}

// --- The walk.

void cf_forEachPlacedRecord(const char* source, const std::function<bool(OBStartManage*, SCT_SUB_OPT*)>& visit) {
    const OBStartList& starts = ob_startList();
    for (CMPosition g = starts.m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        OBStartManage* group = OBStartList::groupAt(g);
        for (CMPosition rp = group ? group->m_records.getHeadPosition() : nullptr; rp; rp = rp->m_next) {
            oc_poll();
            const OBSection* section = OBStartManage::at(rp)->m_section;
            if (!section) continue;
            for (CMPosition p = section->m_pieces.getHeadPosition(); p; p = p->m_next) {
                oc_poll();
                const OBSectionSub* piece = static_cast<const OBSectionSub*>(p->m_data);
                for (SCT_SUB_OPT* r = piece ? oc_subOptHead(piece) : nullptr; r; r = r->sub_opt_nexttblp) {
                    oc_poll();
                    if (!r->sub_opt_objfil_posp) {
                        oc_internal("8870", source, __LINE__, "Position is NULL", "OBF_AT");
                        return;
                    }
                    if (!visit(group, r)) return;
                }
            }
        }
    }
}

bool OTCFAbsoluteReach::behind(const OBSectionSub* piece) {
    const OBSection* section = piece ? piece->m_owner : nullptr;
    if (!section) return true;
    auto [at, added] = m_lastMarked.try_emplace(section, Last{false, 0});
    if (added) {
        for (CMPosition p = section->m_pieces.getHeadPosition(); p; p = p->m_next) {
            oc_poll();
            const OBSectionSub* other = static_cast<const OBSectionSub*>(p->m_data);
            const SCT_SUB_OPT* first = other ? oc_subOptHead(other) : nullptr;
            if (!first || !(first->sub_opt_inf & SUBINF_ABSOLUTE_ACCESS)) continue;
            if (!at->second.marked || other->m_address > at->second.address) at->second = Last{true, other->m_address};
        }
    }
    return at->second.marked && at->second.address >= piece->m_address;
}

void OTCFOpt::optimize(OTUdTree& tree) {
    m_absoluteReach.clear();
    cf_forEachPlacedRecord(kSource, [&](OBStartManage*, SCT_SUB_OPT* r) {
        if (!r->sub_opt_obsecsub_posp) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return false;
        }
        if (optimizedFile(r->sub_opt_objfil_posp)) optimizeDepOnCpu_inOBS(tree, r);
        return true;
    });
}

// --- KX decisions.

void OTCFOptKX::optimizeDepOnCpu_inOBS(OTUdTree& tree, SCT_SUB_OPT* record) {
    OBSectionSub* piece = SUB_AT(record->sub_opt_obsecsub_posp);
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    if ((record->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID)) ||
        !(record->sub_opt_inf & SUBINF_COMPILER) || !record->sub_opt_obobsub_posp)
        return;
    // The code is rewritten in place before the update frame copies it: a
    // piece that another piece stands for is left as it is.  A piece noted
    // unedited is described as the note says; the note goes as it is read,
    // before this run edits the piece, its state made then once the run has
    // edited, or else taken along until an edit asks for it.
    bool unedited = false;
    if (m_unedited) {
        auto note = m_unedited->find(record);
        if (note != m_unedited->end()) {
            unedited = true;
            if (note->second.keeps) {
                if (m_keepAtOnce) cf_keepDescription(m_cx, record, note->second);
                else m_taken.insert(*note);
            }
            m_unedited->erase(note);
        }
    }
    if (piece->m_romLink != kNoRomLink || !piece->m_object || m_absoluteReach.behind(piece) ||
        (!unedited && !cf_describeEditablePiece(m_cx, record)))
        return;
    const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "OTCFOptKX::optimizeDepOnCpu_inOBS");
    if (!objectPiece) return;
    OFFINF_KX* r = record->sub_opt_offinftopp;
    while (r && oc_check_entry(m_cx, record, objectPiece->m_offset + r->secoffset)) r = r->next;
    for (; r; r = r->next) {
        oc_poll();
        JSRINF* j = live(r) ? jumpOf(r) : nullptr;
        if (!j) continue;
        if (j->jsr_kind & (JSR_JSR | JSR_JMP)) {
            if (calledLiteral(j)) shortenCall(tree, record, r, j);
        } else if (j->jsr_kind & JSR_BRA) deleteBranchToNext(tree, record, r, j);
    }
}

void OTCFOptKX::keepNoted() {
    if (m_keepAtOnce) return;
    m_keepAtOnce = true;
    if (m_unedited) cf_keepNoted(m_cx, *m_unedited);
    cf_keepNoted(m_cx, m_taken);
    CFUneditedPieces().swap(m_taken);
}

bool OTCFOptKX::shortenCall(OTUdTree& tree, SCT_SUB_OPT* record, OFFINF_KX* r, JSRINF* j) {
    int32_t d = 0;
    CMPosition target = nullptr;
    if (!callDistance(m_cx, m_cx.tables.m_relocations, r, j, d, target)) return false;
    OFFINF_KX* mov = j->jsr_movoffp;
    MOVINF* m = static_cast<MOVINF*>(mov->off_infptr);
    uint32_t kind = 0;
    uint16_t form = cf_kindchk_prs_2(j->jsr_kind, d, m_cx.globals.m_largestAlign, kind);
    if (!form) return false;
    OBSectionSub* piece = SUB_AT(r->secsub_posp);
    OBObject* code = piece ? piece->m_object : nullptr;
    uint32_t at = oc_obtoseoff(r);
    if (!code || at + 2 > code->getSize()) return false;
    uint16_t op = oc_readCodeHalf(tree.context().tables, code, at);
    uint16_t expected = form == 1 ? 0x400B : 0x402B;
    if ((op & 0xF0FF) != expected) return false;
    keepNoted();
    oc_writeCodeHalf(tree.context().tables, code, at,
                     static_cast<uint16_t>((form == 1 ? 0xB000 : 0xA000) | ((d / 2) & 0x0FFF)));
    j->jsr_kind = j->jsr_kindc = kind;
    j->jsr_disp = j->jsr_dispc = j->jsr_chdisp = static_cast<int16_t>(d / 2);
    j->jsr_symtbl_posp = target;
    j->jsr_movoffp = nullptr;
    ++m_shortened;
    --m->mov_jmprefcnt;
    unlinkCell(m->mov_jmpoffp, r);
    if (!m->mov_jmprefcnt) releaseMove(tree, record, mov);
    return true;
}

void OTCFOptKX::releaseMove(OTUdTree& tree, SCT_SUB_OPT* record, OFFINF_KX* mov) {
    auto& t = static_cast<OTURUdTree&>(tree);
    const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "OTCFOptKX::releaseMove");
    CMPosition function = functionOf(m_cx, mov);
    // A load that is also a named label, or that sits in a delay slot, stays.
    if (!function || !objectPiece || ((mov->off_inst_kind & INST_LABEL) && mov->symtbl_posp) ||
        inDelaySlot(record, mov))
        return;
    if (!t.addDeletedInst(function, mov)) return;
    mov->off_inf |= DEL_ON;
    m_deletedBytes += 2;
    MOVINF* m = static_cast<MOVINF*>(mov->off_infptr);
    OFFINF_KX* word = m->mov_litroffp;
    LITRINF* literal = static_cast<LITRINF*>(word->off_infptr);
    if (literal->litr_refcnt) --literal->litr_refcnt;
    unlinkCell(literal->litr_movoffp, mov);
    if (literal->litr_refcnt) return;
    CMPosition holder = functionOf(m_cx, word);
    if (!holder || !live(word) || !t.addDeletedInst(holder, word)) return;
    word->off_inf |= DEL_ON;
    m_deletedBytes += 4;
}

bool OTCFOptKX::deleteBranchToNext(OTUdTree& tree, SCT_SUB_OPT* record, OFFINF_KX* r, JSRINF* j) {
    if (j->jsr_disp != 0 || (r->off_inst_kind & ~INST_JSR) || branchForbidden(m_cx, r)) return false;
    const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "OTCFOptKX::deleteBranchToNext");
    OBSectionSub* piece = SUB_AT(r->secsub_posp);
    if (!objectPiece || !piece || !piece->m_object) return false;
    uint32_t at = oc_obtoseoff(r);
    // A branch to another piece carries a relocation and a displacement the
    // link has still to fill in.
    if (oc_search_reltbl(m_cx, r->objfil_posp, r->secsub_posp, at) != OC_NOREL) return false;
    if (j->jsr_symtbl_posp) {
        const OBSymbol* s = OBSymbolList::at(j->jsr_symtbl_posp);
        if (!s || s->m_piece.get() != r->secsub_posp) return false;
    }
    if ((oc_readCodeHalf(tree.context().tables, piece->m_object, at) & 0xF000) != 0xA000 || inDelaySlot(record, r))
        return false;
    CMPosition function = functionOf(m_cx, r);
    if (!function) return false;
    keepNoted();
    if (!static_cast<OTURUdTree&>(tree).addDeletedInst(function, r)) return false;
    r->off_inf |= DEL_ON | OFF_DEL_ON;
    m_deletedBytes += 2;
    return true;
}

// --- The direct form: every change goes through the update services at
// once, so that the next candidate is decided on the moved code.

namespace {
// The KX branch words, by kind, high byte first.
struct KXTemplate {
    uint32_t kind;
    uint8_t code[2];
};
constexpr KXTemplate kKXTemplates[] = {
    {JSR_BT, {0x89, 0x00}},   {JSR_BF, {0x8B, 0x00}},  {JSR_BTS, {0x8D, 0x00}},  {JSR_BFS, {0x8F, 0x00}},
    {JSR_BSR, {0xB0, 0x00}},  {JSR_BRA, {0xA0, 0x00}}, {JSR_BSRF, {0x00, 0x03}}, {JSR_BRAF, {0x00, 0x23}},
};
// The jumps through a register (JSR_WITHOUT_DISPLACEMENT holds the JSR/N
// form too).
constexpr uint32_t kRegisterFormKinds = JSR_BSRF | JSR_BRAF | JSR_JSR | JSR_JMP;  // 0x3C0

bool directSkipped(const SCT_SUB_OPT* s) {
    return (s->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID)) != 0;
}

// A piece whose records the direct form may change: the same as for the
// class-based runs.  The direct form moves pieces as it goes, so each
// question looks at the section again.
bool directPiece(const OTPassContext& cx, SCT_SUB_OPT* record) {
    const OBSectionSub* piece = SUB_AT(record->sub_opt_obsecsub_posp);
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return false;
    }
    return !directSkipped(record) && optimizedFile(record->sub_opt_objfil_posp) &&
           (record->sub_opt_inf & SUBINF_COMPILER) && record->sub_opt_obobsub_posp &&
           piece->m_romLink == kNoRomLink && piece->m_object && !OTCFAbsoluteReach().behind(piece) &&
           cf_describeEditablePiece(cx, record);
}

// A BRA to the instruction behind its delay slot that may go.
bool deletableBranch(const OTPassContext& cx, const OFFINF_KX* r, const JSRINF* j, int32_t d) {
    if (d != 0 || !(j->jsr_kind & JSR_BRA) || (r->off_inst_kind & ~INST_JSR) || branchForbidden(cx, r)) return false;
    const OBSectionSub* piece = SUB_AT(r->secsub_posp);
    if (!piece || !piece->m_object) return false;
    uint32_t at = oc_obtoseoff(r);
    if (oc_search_reltbl(cx, r->objfil_posp, r->secsub_posp, at) != OC_NOREL) return false;
    if (j->jsr_symtbl_posp) {
        const OBSymbol* s = OBSymbolList::at(j->jsr_symtbl_posp);
        if (!s || s->m_piece.get() != r->secsub_posp) return false;
    }
    SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(cx.tables, r->objfil_posp, piece, at, 1, "cf_lenchk_2()");
    return owner && (oc_readCodeHalf(cx.tables, piece->m_object, at) & 0xF000) == 0xA000 && !inDelaySlot(owner, r) &&
           functionOf(cx, r);
}

// Applies a filled change record: gaps, symbols, code, piece sizes,
// debugging information, then the instruction records and every
// displacement of the program.
void applyChange(const OTPassContext& cx, CMPosition f, CMPosition q, CODCH& c) {
    OBSectionSub* piece = SUB_AT(q);
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    OCUpdateContext& context = oc_updateContext(cx.tables);
    context.displacementRecheckPending = 0;
    context.insertAtSymbolStart = 0;
    const uint32_t o = c.chg_ob_off;
    oc_AdjustCode(cx.tables, f, q, o, &c);
    oc_update_symoff(cx, f, q, o, &c);
    oc_codechg_obj(cx, q, piece->m_object, &c);
    oc_basicblupdate(cx.tables, f, q, o, &c);
    oc_update_secsub(cx, f, q, &c);
    oc_update_debug(cx, f, q, o, &c, 0);
    oc_update_offset(cx, f, q, o, &c);
    c.chg_flg |= COD_SUMI;
    oc_freeGapChain(&c);
}

// The destination a shortened jump names: the literal's symbol, or for a
// section symbol the symbol that starts at the place it and its addend
// name; null when none does, as the displacement of a jump to another piece
// is worked out from its symbol alone.
CMPosition literalDestination(const OTPassContext& cx, const OBRelocation& rel) {
    const OBRelocationTerm term = rel.term(0);
    CMPosition target = term.m_symbol;
    CMPosition definition = target;
    const OBSymbol* s = definitionOf(definition);
    if (!s) return nullptr;
    if (s->type() != 3) return term.m_addend ? nullptr : target;
    const OBSectionSub* piece = SUB_AT(s->m_piece.get());
    if (!piece) return nullptr;
    const uint32_t place = s->m_value + static_cast<uint32_t>(term.m_addend);
    CMPosition found = oc_Search_Target_Symbol(cx, piece, place);
    const OBSymbol* at = found ? OBSymbolList::at(found) : nullptr;
    return at && at->type() != 3 && at->m_value == place && at->m_piece.get() == s->m_piece.get() ? found : nullptr;
}

// Whether the literal of a jump's load names a destination the jump can keep.
bool literalDestinationKnown(const OTPassContext& cx, OBRelocationList* list, const OFFINF_KX* r) {
    const JSRINF* j = jumpOf(r);
    const OFFINF_KX* mov = j ? j->jsr_movoffp : nullptr;
    const auto* m = mov ? static_cast<const MOVINF*>(mov->off_infptr) : nullptr;
    const OFFINF_KX* word = m ? m->mov_litroffp : nullptr;
    const auto* literal = word ? static_cast<const LITRINF*>(word->off_infptr) : nullptr;
    if (!literal || !list) return false;
    const uint32_t index = oc_relIndex(cx, literal->litr_reltbl_posp);
    return index < list->getCount() && literalDestination(cx, list->get(index));
}
}  // namespace

uint16_t cf_codtblmk1_2(const OTPassContext& cx, uint16_t, uint16_t, const OFFINF_KX* r, int32_t displacement,
                        CODCH& c) {
    if (!r) {
        oc_internal("8753", kSource, __LINE__, "Illegal Parameter(OFFINF NULL)", "cf_codtblmk1_2()");
        return 0;
    }
    if (!r->off_infptr) {
        oc_internal("8761", kSource, __LINE__, "Illegal Parameter(OFF->INFPTR NULL)", "cf_codtblmk1_2()");
        return 0;
    }
    if (!(r->off_inst_kind & INST_JSR)) {
        oc_internal("8755", kSource, __LINE__, "Illegal Parameter(OFF->INST_KIND NULL)", "cf_codtblmk1_2()");
        return 0;
    }
    const auto* j = static_cast<const JSRINF*>(r->off_infptr);
    const KXTemplate* t = nullptr;
    for (const KXTemplate& row : kKXTemplates)
        if (row.kind == (j->jsr_kind & 0xFFF)) t = &row;
    if (!t) {
        oc_internal("8713", kSource, __LINE__, "Not Find Branch Code", "cf_codtblmk1_2()");
        return 0;
    }
    uint8_t b0 = t->code[0], b1 = t->code[1];
    if (j->jsr_kind & 0xF) {
        b1 = static_cast<uint8_t>(displacement / 2);
    } else if (j->jsr_kind & (JSR_BSR | JSR_BRA)) {
        b1 = static_cast<uint8_t>(displacement / 2);
        b0 = static_cast<uint8_t>(b0 + ((displacement >> 9) & 15));
    }
    c.chg_code[0] = oc_cpulittle(cx) ? b1 : b0;
    c.chg_code[1] = oc_cpulittle(cx) ? b0 : b1;
    c.chg_flg = COD_CHG;
    c.chg_new_sz = c.chg_old_sz = 2;
    c.chg_ob_off = oc_obtoseoff(r);
    c.obf_pos = r->objfil_posp;
    c.chg_rel_posp = 0;
    return 1;
}

uint16_t cf_codtblmk2_2(uint16_t mode, const OFFINF_KX* r, CODCH& c) {
    if (!r) {
        oc_internal("8756", kSource, __LINE__, "Illegal Parameter(OFFINF NULL)", "cf_codtblmk2_2()");
        return 0;
    }
    const uint16_t kind = r->off_inst_kind & ~INST_LABEL;
    if (kind == INST_LITR) {
        oc_internal("8757", kSource, __LINE__, "Wrong OFFINF Infomation(The outside of the object)",
                    "cf_codtblmk2_2()");
        return 0;
    }
    if (kind == INST_JSR) {
        const auto* j = static_cast<const JSRINF*>(r->off_infptr);
        const OFFINF_KX* mov = j ? j->jsr_movoffp : nullptr;
        if (mov) {
            const auto* m = static_cast<const MOVINF*>(mov->off_infptr);
            const char* reason = !m                   ? "Parameter Error(MOVINF NULL)"
                                 : !m->mov_litroffp   ? "Parameter Error(MOV->LITROFF NULL)"
                                 : !m->mov_litroffp->off_infptr ? "Parameter Error(OFF->INFPTR NULL)"
                                                                : nullptr;
            if (reason) {
                oc_internal("8768", kSource, __LINE__, reason, "cf_codtblmk2_2()");
                return 0;
            }
        }
    }
    if (mode == 1 || mode == 3) {
        c.chg_new_sz = 0;
        c.chg_old_sz = 2;
        c.chg_flg = COD_DEL;
        c.chg_ob_off = oc_obtoseoff(r);
        c.chg_rel_posp = 0;
    }
    c.obf_pos = r->objfil_posp;
    return 1;
}

uint16_t cf_brlen_2(const OTPassContext& cx, OFFINF_KX* r, int32_t& displacement) {
    const JSRINF* j = live(r) ? jumpOf(r) : nullptr;
    if (!j) return 1;
    if (j->jsr_kind & (JSR_JSR | JSR_JMP)) {
        CMPosition target = nullptr;
        return callDistance(cx, cx.tables.m_relocations, r, j, displacement, target) &&
                       literalDestinationKnown(cx, cx.tables.m_relocations, r)
                   ? 0
                   : 1;
    }
    if (j->jsr_kind & JSR_WITHOUT_DISPLACEMENT) return 1;
    displacement = 2 * j->jsr_disp;
    return 0;
}

uint16_t cf_lenchk_2(const OTPassContext& cx, OFFINF_KX* r, int32_t displacement, uint16_t& mode, uint16_t& form, uint32_t& newKind) {
    const JSRINF* j = jumpOf(r);
    mode = form = 0;
    newKind = j ? j->jsr_kind : 0;
    if (!j) return 0;
    if (j->jsr_kind & (JSR_JSR | JSR_JMP)) {
        form = cf_kindchk_prs_2(j->jsr_kind, displacement, cx.globals.m_largestAlign, newKind);
        // The word must be the JSR @Rn or JMP @Rn the record says it is.
        const OBSectionSub* piece = form ? SUB_AT(r->secsub_posp) : nullptr;
        const uint32_t at = oc_obtoseoff(r);
        if (!piece || !piece->m_object || at + 2 > piece->m_object->getSize() ||
            (oc_readCodeHalf(cx.tables, piece->m_object, at) & 0xF0FF) != (form == 1 ? 0x400B : 0x402B)) {
            form = 0;
            newKind = j->jsr_kind;
            return 0;
        }
        mode = 1;
        return 1;
    }
    if (deletableBranch(cx, r, j, displacement)) {
        mode = 3;
        return 1;
    }
    return 0;
}

void cf_tblcom_2(const OTPassContext& cx, OFFINF_KX* r, int32_t displacement, uint16_t mode, uint16_t form, uint32_t newKind) {
    if (!r || form > 2 || !(r->off_inst_kind & INST_JSR)) {
        oc_internal("8752", kSource, __LINE__, "Illegal Parameter(NULL)", "cf_tblcom");
        return;
    }
    auto* j = static_cast<JSRINF*>(r->off_infptr);
    if (!j) {
        oc_internal("8760", kSource, __LINE__, "Illegal Parameter(OFF->INFPTR NULL)", "cf_tblcom");
        return;
    }
    if (!r->objfil_posp) {
        oc_internal("8703", kSource, __LINE__, "Illgal Parameter(obf_pos NULL)", "cf_tblcom");
        return;
    }
    const CMPosition f = r->objfil_posp, q = r->secsub_posp;
    if (!q || !SUB_AT(q)) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    const int16_t field = static_cast<int16_t>(displacement / 2);
    CODCH c{};
    OFFINF_KX* mov = nullptr;
    if (mode == 0) {
        if ((j->jsr_kind == j->jsr_kindc && j->jsr_disp == j->jsr_dispc && newKind == j->jsr_kind &&
             field == j->jsr_disp) ||
            (j->jsr_kind & JSR_WITHOUT_DISPLACEMENT))
            return;
        j->jsr_kind = newKind;
        j->jsr_disp = field;
        if (!cf_codtblmk1_2(cx, 0, 0, r, displacement, c)) return;
    } else if (mode == 3) {
        j->jsr_disp = field;
        j->jsr_kind = newKind;
        if (!cf_codtblmk2_2(3, r, c)) return;
    } else if (mode == 1) {
        mov = j->jsr_movoffp;
        const auto* m = mov ? static_cast<const MOVINF*>(mov->off_infptr) : nullptr;
        const OFFINF_KX* word = m ? m->mov_litroffp : nullptr;
        const auto* literal = word ? static_cast<const LITRINF*>(word->off_infptr) : nullptr;
        const char* reason = !mov                             ? "Parameter Error(MOVoff NULL)"
                             : !m || !m->mov_jmprefcnt        ? "Parameter Error(MOVINF NULL)"
                             : !word                          ? "Parameter Error(MOV->LITR NULL"
                             : !literal                       ? "Parameter Error(LITRINF or MOV->INFPTR NULL)"
                             : !literal->litr_reltbl_posp     ? "Parameter Error(RELINF NULL)"
                                                              : nullptr;
        if (reason) {
            oc_internal("8767", kSource, __LINE__, reason, "cf_tblcom()");
            return;
        }
        OBRelocationList* list = cx.tables.m_relocations;
        const uint32_t index = oc_relIndex(cx, literal->litr_reltbl_posp);
        if (!list || index >= list->getCount()) {
            oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
            return;
        }
        const OBRelocation rel = list->get(index);
        if (rel.termCount() == 0 || !rel.term(0).m_symbol) {
            oc_internal("8715", kSource, __LINE__, "Destination symbol Nothing !!", "cf_tblcom()");
            return;
        }
        CMPosition destination = literalDestination(cx, rel);
        if (!destination) return;
        j->jsr_symtbl_posp = destination;
        j->jsr_disp = field;
        j->jsr_kind = newKind;
        if (!cf_codtblmk1_2(cx, 0, 0, r, displacement, c)) return;
    } else {
        return;
    }
    applyChange(cx, f, q, c);
    j->jsr_kindc = j->jsr_kind;
    j->jsr_dispc = j->jsr_chdisp = j->jsr_disp;
    if (mode == 3) r->off_inf |= DEL_ON | OFF_DEL_ON;
    cf_recheck_prev_2(cx, r);
    if (mode == 1) {
        auto* m = static_cast<MOVINF*>(mov->off_infptr);
        if (m->mov_jmprefcnt) --m->mov_jmprefcnt;
        unlinkCell(m->mov_jmpoffp, r);
        j->jsr_movoffp = nullptr;
        SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(cx.tables, mov->objfil_posp, SUB_AT(mov->secsub_posp),
                                                      oc_obtoseoff(mov), 1, "cf_tblcom()");
        // A load that is also a named label, or that sits in a delay slot,
        // stays; so does the literal it loads.
        if (!m->mov_jmprefcnt && owner && live(mov) && !((mov->off_inst_kind & INST_LABEL) && mov->symtbl_posp) &&
            !inDelaySlot(owner, mov) && functionOf(cx, mov)) {
            if (!mov->objfil_posp) {
                oc_internal("8703", kSource, __LINE__, "Illgal Parameter(MovObf_pos NULL)", "cf_tblcom()");
                return;
            }
            OFFINF_KX* word = m->mov_litroffp;
            auto* literal = static_cast<LITRINF*>(word->off_infptr);
            CODCH d{};
            if (!cf_codtblmk2_2(3, mov, d)) return;
            applyChange(cx, mov->objfil_posp, mov->secsub_posp, d);
            mov->off_inf |= DEL_ON;
            // The literal counts its loads: it goes with its last one.
            if (literal->litr_refcnt) --literal->litr_refcnt;
            unlinkCell(literal->litr_movoffp, mov);
            if (!literal->litr_refcnt && live(word)) {
                oc_DelLiteral(cx, word, 0);
                word->off_inf |= DEL_ON;
                m->mov_litroffp = nullptr;
            }
        }
    }
    if (!(j->jsr_kind & (0x4300 | 0xC0))) j->jsr_movoffp = nullptr;
}

void cf_recheck_prev_2(const OTPassContext& cx, OFFINF_KX* changed) {
    const OBSectionSub* piece = changed ? SUB_AT(changed->secsub_posp) : nullptr;
    if (!piece) return;
    for (SCT_SUB_OPT* s = oc_subOptHead(piece); s; s = s->sub_opt_nexttblp) {
        oc_poll();
        if (directSkipped(s)) continue;
        bool own = false;
        for (OFFINF_KX* r = s->sub_opt_offinftopp; r; r = r->next) {
            oc_poll();
            if (r == changed) {
                own = true;
                break;
            }
            JSRINF* j = live(r) ? jumpOf(r) : nullptr;
            if (!j || (j->jsr_kind & JSR_WITHOUT_DISPLACEMENT)) continue;
            uint16_t mode = 0, form = 0;
            uint32_t kind = 0;
            if (cf_lenchk_2(cx, r, 2 * j->jsr_dispc, mode, form, kind))
                cf_tblcom_2(cx, r, 2 * j->jsr_dispc, mode, form, kind);
            else if ((j->jsr_kind != j->jsr_kindc || j->jsr_disp != j->jsr_dispc) && !(j->jsr_kind & kRegisterFormKinds))
                cf_tblcom_2(cx, r, 2 * j->jsr_disp, 0, 0, j->jsr_kind);
        }
        if (own) return;
    }
}

namespace {
// The direct form on the WZ and PQ families: the family's own decisions over
// the placed pieces, each change applied to the code before the next
// candidate is measured (a tree of no update run), in two walks.  A piece is
// searched for the longer forms its code needs before the shorter forms and
// deletions, so that a branch a change brought out of reach is mended by the
// next search.
template <class Opt> void cf_branchDirectWZ(const OTPassContext& cx, Opt& optimizer) {
    OTUdTree atOnce(cx, nullptr);
    for (int walk = 0; walk < 2; ++walk)
        cf_forEachPlacedRecord(kSource, [&](OBStartManage*, SCT_SUB_OPT* s) {
            if (!s->sub_opt_obsecsub_posp) {
                oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
                return false;
            }
            if (!optimizedFile(s->sub_opt_objfil_posp)) return true;
            for (uint8_t mode : {uint8_t(1), uint8_t(2)}) {
                optimizer.m_mode = mode;
                optimizer.optimizeDepOnCpu_inOBS(atOnce, s);
            }
            return true;
        });
    optimizer.finish();
}
}  // namespace

void cf_branch_direct(const OTPassContext& cx) {
    cf_clear_state(cx);
    CDOptimizeCommand* optimize = cd_optimizeCommand();
    cx.branch.speedSelected = optimize && optimize->m_speedNamed ? 1 : 0;
    cx.branch.savedCpuKind = cx.globals.m_cpuMode;
    const uint32_t cpu = cx.branch.savedCpuKind;
    if (!(cpu & 0x60) && !(cpu & 0x18000) && !(cpu & 0x1000) && (cpu & 0x81F)) {
        OTUtility::getInstanceVN(cx);
        cf_branch_direct_vn(cx);
        OTUtility::release(cx);
        return;
    }
    if (!(cpu & 0x60)) {
        if (cpu & 0x18000) {
            OTUtility::getInstanceWZ(cx);
            OTCFOptWZ optimizer(cx);
            cf_branchDirectWZ(cx, optimizer);
        } else if (cpu & 0x1000) {
            OTUtility::getInstancePQ(cx);
            OTCFOptQC optimizer(cx);
            optimizer.m_speedSelected = cx.branch.speedSelected;
            cf_branchDirectWZ(cx, optimizer);
        } else {
            oc_internal("8700", kSource, __LINE__, "Invalid Cpu kind ", "cf_branch_direct");
            return;
        }
        OTUtility::release(cx);
        return;
    }
    OBLinkModel* m = cx.tables.m_model;
    if (!m) return;
    for (CMPosition p = m->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        for (SCT_SUB_OPT* s = oc_subOptHead(OBSectionSubList::at(p)); s; s = s->sub_opt_nexttblp)
            for (const OFFINF_KX* r = s->sub_opt_offinftopp; r; r = r->next)
                if (JSRINF* j = jumpOf(r)) j->jsr_dispc = j->jsr_disp;
    }
    OTUtility::getInstanceKX(cx);
    cf_forEachPlacedRecord(kSource, [&](OBStartManage*, SCT_SUB_OPT* s) {
        if (!s->sub_opt_obsecsub_posp) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return false;
        }
        if (!directPiece(cx, s)) return true;
        for (OFFINF_KX* r = s->sub_opt_offinftopp; r; r = r->next) {
            oc_poll();
            if (!live(r) || !(r->off_inst_kind & INST_JSR) || !r->off_infptr) continue;
            const OBObjectSectionSub* objectPiece = oc_getObObSub(s, "cf_branch_direct");
            if (!objectPiece || oc_check_entry(cx, s, objectPiece->m_offset + r->secoffset)) continue;
            int32_t d = 0;
            if (cf_brlen_2(cx, r, d)) continue;
            uint16_t mode = 0, form = 0;
            uint32_t kind = 0;
            if (cf_lenchk_2(cx, r, d, mode, form, kind)) cf_tblcom_2(cx, r, d, mode, form, kind);
        }
        return true;
    });
    OTUtility::release(cx);
}

// --- Reporting.

void cf_report_changed_calls(const OTPassContext& cx) {
    if (!(cx.branch.savedCpuKind & 0x60) || !OBMapManage::wantsReferences()) return;
    OBLinkModel* m = cx.tables.m_model;
    if (!m) return;
    for (CMPosition p = m->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        for (const SCT_SUB_OPT* rec = oc_subOptHead(OBSectionSubList::at(p)); rec; rec = rec->sub_opt_nexttblp) {
            oc_poll();
            if (!rec->sub_opt_objfil_posp) {
                oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
                return;
            }
            const OBObjectSectionSub* objectPiece = rec->sub_opt_obobsub_posp ? oc_getObObSub(rec, "cf_report") : nullptr;
            if (!objectPiece) continue;
            for (const OFFINF_KX* r = rec->sub_opt_offinftopp; r; r = r->next) {
                const JSRINF* j = live(r) ? jumpOf(r) : nullptr;
                if (!j || !(j->jsr_kind & (JSR_BSR | JSR_BRA)) || !j->jsr_symtbl_posp) continue;
                if (!OBMapManage::addCallReference(p, objectPiece->m_offset + j->jsr_secoffset, j->jsr_symtbl_posp))
                    CMMessage::instance().putMessage(3320);
            }
        }
    }
}

// --- The pass.

namespace {
void dumpTables(const OTPassContext& cx, uint16_t item) {
    if (cd_checkItem("OPT_BRANCH", item)) ex_dump_OptTables(cx);
}

// A WZ or PQ run: the optimizer files its changes in the tree, and the
// phases apply them together.
void cf_runFamily(const OTPassContext& cx, OTCFOpt* optimizer, bool pq, uint8_t mode) {
    OTWZUpdate update(pq);
    OTOptRunner runner;
    optimizer->m_mode = mode;
    update.prepare(runner, new OTUdTreeWZ(cx, update.treeUtility()), optimizer);
    runner.run();
    optimizer->finish();
}

// One run of the pass over the family of the link.  Whether the run may
// have changed the code or records: a KX run answers false only when it
// shortened no call, deleted nothing (the update had no edit to apply, and
// ran no phase) and reported no message; the other families' runs always
// answer true.
bool cf_main_unit(const OTPassContext& cx, uint8_t mode, CFUneditedPieces* unedited = nullptr) {
    uint32_t cpu = cx.branch.savedCpuKind;
    // No unit told its family: there is nothing the pass could read.
    if (!cpu) return false;
    if (!(cpu & 0x60) && !(cpu & 0x18000) && !(cpu & 0x1000) && (cpu & 0x81F)) {
        OTVNUpdate vn;
        OTUtility::getInstanceVN(cx);
        {
            OTOptRunner runner;
            auto* optimizer = new OTCFOptVN(cx);
            optimizer->m_mode = mode;
            vn.prepare(runner, new OTUdTreeVN(cx, &vn.treeUtility), optimizer);
            runner.run();
            optimizer->finish();
        }
        OTUtility::release(cx);
        return true;
    }
    if (!(cpu & 0x60)) {
        if (cpu & 0x18000) {
            OTUtility::getInstanceWZ(cx);
            cf_runFamily(cx, new OTCFOptWZ(cx), false, mode);
            OTUtility::release(cx);
            return true;
        }
        if (cpu & 0x1000) {
            OTUtility::getInstancePQ(cx);
            auto* optimizer = new OTCFOptQC(cx);
            optimizer->m_speedSelected = cx.branch.speedSelected;
            cf_runFamily(cx, optimizer, true, mode);
            OTUtility::release(cx);
            return true;
        }
        oc_internal("8700", kSource, __LINE__, "Invalid Cpu kind ", "cf_main_unit");
        return true;
    }
    OTURKXUpdate kx;
    OTUtility::getInstanceKX(cx);
    bool edited = true;
    {
        const uint32_t messages = CMMessage::instance().getStoredCount();
        OTOptRunner runner;
        auto* optimizer = new OTCFOptKX(cx, unedited);
        optimizer->m_mode = mode;
        kx.prepare(runner, new OTCFUdTreeKX(cx, &kx.treeUtility), optimizer);
        runner.run();
        optimizer->finish();
        edited = optimizer->shortenedCount() || optimizer->deletedBytes() || !runner.tree() ||
                 runner.tree()->hasSymbolNodes() || CMMessage::instance().getStoredCount() != messages;
        // A run followed by another makes the states the notes hold: one
        // that edited made them before its first edit, and one that reported
        // or edited nothing (or had no tree to run) leaves every piece as
        // described still.
        if (edited) optimizer->keepNoted();
    }
    OTUtility::release(cx);
    return edited;
}
}  // namespace

void cf_main(const OTPassContext& cx, uint32_t first, uint32_t second) {
    // The pieces the string pass left unedited are the first run's to take:
    // no later description may read the note.
    CFUneditedPieces unedited;
    if (cx.descriptions.kept) unedited.swap(cx.descriptions.kept->unedited);
    if (cd_checkItem("OPT_BRANCH", 1000)) return;
    OBLinkModel* m = cx.tables.m_model;
    if (!m) return;
    cf_clear_state(cx);
    OBMapManage::callReferences().clear();
    CDOptimizeCommand* optimize = cd_optimizeCommand();
    cx.branch.speedSelected = optimize && optimize->m_speedNamed ? 1 : 0;
    cx.branch.savedCpuKind = cx.globals.m_cpuMode;
    // A link with debugging information keeps its code unless it names the
    // pass; then the debugging-information phase makes the tables follow.
    if (m->hasDebugInformation() && !(optimize && (optimize->m_named & 0x01))) return;
    dumpTables(cx, 9999);
    if (cd_checkItem("OPT_BRANCH", 7)) {
        cf_branch_direct(cx);
        cf_report_changed_calls(cx);
        dumpTables(cx, 9998);
        return;
    }
    // The runs move and resize object pieces but give no file a piece.
    OCFixedOwnersScope owners(cx.tables);
    // A second run finds the calls that the first run's deletions brought
    // within reach.  A KX first run that edited nothing leaves the code and
    // records as it found them, with the records its descriptions made,
    // which a second description finds in place: the second run would decide
    // the same nothing (a KX run reads no mode), and it is not made.
    bool edited = true;
    if (first == 1) {
        edited = cf_main_unit(cx, 1, &unedited);
        dumpTables(cx, 9997);
        if (cd_checkItem("OPT_BRANCH", 31)) {
            cf_report_changed_calls(cx);
            return;
        }
    }
    if (second == 1 && edited) cf_main_unit(cx, 2);
    cf_report_changed_calls(cx);
    dumpTables(cx, 9998);
}

bool OTCFOpt::targetOfRelocation(const OTPassContext& cx, uint32_t place, CMPosition* sub, uint32_t* offset,
                                 CMPosition* symbol)
{
    OBRelocationList* list = cx.tables.m_relocations;
    if (!place || !list || oc_relIndex(cx, place) >= list->getCount()) return false;
    uint32_t index = oc_relIndex(cx, place);
    const auto* opt = static_cast<const REL_OPT*>(list->getOptimizeInfo(index));
    if (!opt || (opt->rel_opt_accinf & 0x80)) return false;
    OBRelocation rel = list->get(index);
    for (uint32_t t = 0; t < rel.termCount(); ++t) {
        OBRelocationTerm term = rel.term(t);
        if (!term.m_symbol) continue;
        CMPosition target = term.m_symbol;
        const OBSymbol* s = SYM_AT(target);
        if (!s) return false;
        if (oc_CheckSymbol(s, 256)) {
            if (oc_CheckSymbol(s, 32)) return false;
            CMPosition definition = s->m_link.get();
            if (!definition) {
                oc_internal("8878", "OT/cf_main", __LINE__, "Position is NULL", "SYM_AT");
                return false;
            }
            target = definition;
            s = SYM_AT(target);
        }
        if (!s || !s->m_piece.get()) return false;
        *sub = s->m_piece.get();
        *symbol = target;
        *offset = static_cast<uint32_t>(term.m_addend) + (s->type() == 3 ? 0 : s->m_value);
        return true;
    }
    return false;
}
