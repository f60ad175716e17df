// The searches that the passes and the update repeat many times per edit: the
// relocation at an offset of an object code (relocations of one object code
// stand together in ascending offset, so a walk from the object code's first
// relocation stops at the first one past the offset), the symbols that cover
// an offset, and the analysis of a literal load or a branch at an offset
// record.  The two relocation walks start from a one-entry cache of the
// object code's (or the section piece's) first relocation; a relocation leaves
// the list only after oc_forgetRelPos has moved the caches off it.  The walk
// by object code goes over an index of each object code's relocations, built
// once from the list and again only when the list has changed since, so that
// a search costs a binary search and not a walk over every relocation before
// it (which made the optimizer's set-up quadratic in the relocations).
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "CD/cd_executor.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_relcursor.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/oc_serch";

constexpr uint8_t STT_NOTYPE_ = 0, STT_OBJECT_ = 1, STT_FUNC_ = 2, STT_ENTRY_POINT_ = 14;
// The four marks of the symbol's status byte: delete, rename, define, deleted
// by optimization.
constexpr uint8_t kStatusMarks = 0x0F;
constexpr uint8_t kDeletedByOptimization = 0x08;

OBRelocationList* relocations(const OTPassContext& cx) { return cx.tables.m_relocations; }

bool isKx(const OCLinkTables& tables) { return (oc_cpumod(tables) & CPUMOD_KX) != 0; }

// A symbol with a definition of its own (the ED/ER references have none).
bool defined(const OBSymbol* s) { return s->m_sectionIndex != 0; }

OBModule* moduleOf(CMPosition objFilePos) {
    OBObjectFile* file = OBF_AT(objFilePos);
    if (!file) return nullptr;
    if (!file->m_module) oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
    return OBModuleList::at(file->m_module);
}

// Calls visit(position, symbol) for the module's symbols in list order while
// they belong to it (at most its number of symbols); visit answers false to
// stop.
template <class Visit> void forModuleSymbols(const OBModule* module, CMPosition modulePos, Visit visit) {
    if (!module) return;
    uint32_t left = module->m_symbolCount;
    for (CMPosition p = module->m_firstSymbol; p && left; p = p->m_next, --left) {
        oc_poll();
        const OBSymbol* s = OBSymbolList::at(p);
        if (!s || s->m_module.get() != modulePos) break;
        if (!visit(p, s)) return;
    }
}

bool covers(const OBSymbol* s, uint32_t offset) { return s->m_value <= offset && offset - s->m_value < s->m_size; }

SYM_OPT* functionRecord(const OBSymbol* s, const char* caller) {
    SYM_OPT* o = oc_getSymOpt_bySymbol(s, 0, caller);
    return o && (o->sym_opt_attr & SYM_FUNCTION) ? o : nullptr;
}
}  // namespace

namespace {
void forgetPieceIndex(OCPieceIndex& index);
}  // namespace

void oc_clearRelocationAnswers(const OCLinkTables& tables) {
    tables.m_lookups.byObject = {};
    tables.m_lookups.byPiece = {};
    oc_forgetRelocationIndex(tables);
    forgetPieceIndex(tables.m_lookups.pieceIndex);
}

void oc_clearRelocationCaches(const OCLinkTables& tables) {
    oc_clearRelocationAnswers(tables);
    // The list may be another one at the same place: nothing of the index
    // is kept.
    OCRelocationIndex& index = tables.m_lookups.relocationIndex;
    index.built = false;
    index.byCode.clear();
    index.codeless.clear();
}

OBObject* oc_search_obtbl(CMPosition objFilePos, CMPosition piecePos) {
    if (!objFilePos || !piecePos) {
        oc_internal("8899", kSource, __LINE__, "oc_search_obtbl", "invalid parameter");
        return nullptr;
    }
    return SUB_AT(piecePos)->m_object;
}

OCRelPos oc_search_reltbl(const OTPassContext& cx, CMPosition, CMPosition piecePos, uint32_t offset) {
    if (!piecePos || offset == 0xFFFFFFFFu) {
        oc_internal("8947", kSource, __LINE__, "oc_search_reltbl", "invalid parameter");
        return OC_NOREL;
    }
    return oc_search_reltbl_byObj(cx, SUB_AT(piecePos)->m_object, offset);
}

uint32_t oc_relIndex(const OBRelocationList* list, OCRelPos relocation) {
    if (!list) return 0;
    return relocation == OC_NOREL ? list->getCount() : list->indexOfSlot(relocation - 1);
}

uint32_t oc_relIndex(const OTPassContext& cx, OCRelPos relocation) { return oc_relIndex(relocations(cx), relocation); }

OCRelPos oc_relPosAt(const OBRelocationList* list, uint32_t index) {
    return list && index < list->getCount() ? list->slotAt(index) + 1 : OC_NOREL;
}

OCRelPos oc_relPosAt(const OTPassContext& cx, uint32_t index) { return oc_relPosAt(relocations(cx), index); }

namespace {
// Where a walk from a cached place starts: its index, or the head when the
// list no longer holds it.
uint32_t startOf(const OBRelocationList* list, OCRelPos cached, uint32_t count) {
    if (cached == OC_NOREL) return 0;
    uint32_t i = oc_relIndex(list, cached);
    return i < count ? i : 0;
}
}  // namespace

namespace {

uint32_t comparedOffset(const OCLinkTables& tables, const OBRelocationList& list, uint32_t i) {
    return isKx(tables) ? list.get(i).offset() : list.getInstructionTop(i);
}

void readOffsets(const OCLinkTables& tables, const OBRelocationList& list, OCCodeRelocations& code) {
    code.m_compared.clear();
    code.m_at.clear();
    code.m_ascending = true;
    for (uint32_t slot : code.m_all) {
        uint32_t at = comparedOffset(tables, list, list.indexOfSlot(slot));
        if (!isKx(tables) && at == OBRelocationList::NO_INSTRUCTION_TOP) continue;
        if (!code.m_at.empty() && at < code.m_at.back()) code.m_ascending = false;
        code.m_compared.push_back(slot);
        code.m_at.push_back(at);
    }
    code.m_offsetChanges = list.getOffsetChanges();
}

const OBObject* codeOfPiece(CMPosition piecePos) {
    const OBSectionSub* piece = OBSectionSubList::at(piecePos);
    return piece ? piece->m_object : nullptr;
}

void buildRelocationIndex(const OCLinkTables& tables, OCRelocationIndex& index, OBRelocationList& list) {
    index.byCode.clear();
    index.list = &list;
    index.placeChanges = list.getPlaceChanges();
    index.count = list.getCount();
    index.built = true;
    index.doubted = false;
    index.followed = false;
    index.codeless.clear();
    ++index.builds;
    CMPosition lastPiece = nullptr;
    OCCodeRelocations* last = nullptr;
    for (uint32_t i = 0; i < index.count; ++i) {
        CMPosition piecePos = list.get(i).piece();
        if (!last || piecePos != lastPiece) {
            const OBObject* code = codeOfPiece(piecePos);
            if (!code) {
                if (std::find(index.codeless.begin(), index.codeless.end(), piecePos) == index.codeless.end())
                    index.codeless.push_back(piecePos);
                last = nullptr;
                continue;
            }
            last = &index.byCode[code];
            lastPiece = piecePos;
            if (std::find(last->m_pieces.begin(), last->m_pieces.end(), piecePos) == last->m_pieces.end())
                last->m_pieces.push_back(piecePos);
        }
        last->m_all.push_back(list.slotAt(i));
    }
    for (auto& entry : index.byCode) readOffsets(tables, list, entry.second);
}

bool indexHolds(const OCRelocationIndex& index, const OBRelocationList& list) {
    return index.built && index.list == &list && index.placeChanges == list.getPlaceChanges() &&
           index.count == list.getCount();
}

// Whether the pieces of an object code's entry still hold that object code.
bool stillHeld(const OBObject* code, const OCCodeRelocations& entry) {
    for (CMPosition piecePos : entry.m_pieces)
        if (codeOfPiece(piecePos) != code) return false;
    return true;
}

// A doubted index that the list's edits left alone asks its pieces for their
// codes.  It is a build's own when each piece still holds its entry's code,
// the codeless none, and each piece that took other code is its entry's only
// piece and took code that no entry names: that entry then takes the new code
// for its key, its relocations and their offsets being the list's.  False
// when it must be built anew.
bool settleDoubt(OCRelocationIndex& index) {
    if (index.followed) return false;
    for (CMPosition piecePos : index.codeless)
        if (codeOfPiece(piecePos)) return false;
    std::vector<std::pair<const OBObject*, const OBObject*>> moved;
    for (const auto& [code, entry] : index.byCode) {
        if (stillHeld(code, entry)) continue;
        if (entry.m_pieces.size() != 1) return false;
        const OBObject* now = codeOfPiece(entry.m_pieces.front());
        if (!now) return false;
        moved.emplace_back(code, now);
    }
    for (size_t k = 0; k < moved.size(); ++k) {
        if (index.byCode.count(moved[k].second)) return false;
        for (size_t j = 0; j < k; ++j)
            if (moved[j].second == moved[k].second) return false;
    }
    for (const auto& [from, to] : moved) {
        auto node = index.byCode.extract(from);
        node.key() = to;
        index.byCode.insert(std::move(node));
    }
    index.doubted = false;
    return true;
}

const OCCodeRelocations* relocationsOf(const OCLinkTables& tables, OCRelocationIndex& index, OBRelocationList& list,
                                       const OBObject* code) {
    if (!indexHolds(index, list) || (index.doubted && !settleDoubt(index))) buildRelocationIndex(tables, index, list);
    // Questions come in runs of one object code: the entry answered last is
    // taken without the search while no build or forgetting came between.
    OCCodeRelocations* own = nullptr;
    if (index.last.entry && index.last.code == code && index.last.builds == index.builds) {
        own = index.last.entry;
    } else {
        auto it = index.byCode.find(code);
        if (it != index.byCode.end()) own = &it->second;
    }
    if (own && !stillHeld(code, *own)) {
        buildRelocationIndex(tables, index, list);
        auto it = index.byCode.find(code);
        own = it == index.byCode.end() ? nullptr : &it->second;
    }
    if (!own) return nullptr;
    index.last = {code, own, index.builds};
    if (own->m_offsetChanges != list.getOffsetChanges()) readOffsets(tables, list, *own);
    return own;
}

constexpr uint32_t kNoKey = 0xFFFFFFFFu;

void forgetPieceIndex(OCPieceIndex& index) { index.built = false; }

void buildPieceIndex(OCPieceIndex& index, const OBRelocationList& list) {
    index.list = &list;
    index.placeChanges = list.getPlaceChanges();
    index.count = list.getCount();
    index.built = true;
    // A list that keeps its order in its store has a slot for each index; one
    // that took insertions has slots past its count, which grow the table as
    // they come.  Slots without a relocation answer no key either way.
    index.keyOfSlot.assign(index.count, kNoKey);
    index.slotOfKey.resize(index.count);
    index.removed.assign(index.count + 1, 0);
    index.keysOfPiece.clear();
    // A piece's relocations come in runs: the run's keys go on its piece's
    // entry without asking the table again (its entries stay where they are).
    CMPosition runPiece = nullptr;
    OCSlots* runKeys = nullptr;
    for (uint32_t i = 0; i < index.count; ++i) {
        uint32_t slot = list.slotAt(i);
        if (slot >= index.keyOfSlot.size()) index.keyOfSlot.resize(slot + 1, kNoKey);
        index.keyOfSlot[slot] = i;
        index.slotOfKey[i] = slot;
        CMPosition piece = list.get(i).piece();
        if (!runKeys || piece != runPiece) {
            runPiece = piece;
            runKeys = &index.keysOfPiece[piece];
        }
        runKeys->push_back(i);
    }
}

bool pieceIndexHolds(const OCPieceIndex& index, const OBRelocationList& list) {
    return index.built && index.list == &list && index.placeChanges == list.getPlaceChanges() &&
           index.count == list.getCount();
}

uint32_t positionOfKey(const OCPieceIndex& index, uint32_t key) {
    uint32_t before = 0;
    for (uint32_t k = key; k > 0; k &= k - 1) before += index.removed[k];
    return key - before;
}

void followPieceRemoval(OCPieceIndex& index, const OBRelocationList& list, uint32_t i) {
    if (!pieceIndexHolds(index, list) || list.isKeptOnFile()) {
        index.built = false;
        return;
    }
    uint32_t slot = list.slotAt(i);
    uint32_t key = slot < index.keyOfSlot.size() ? index.keyOfSlot[slot] : kNoKey;
    if (key == kNoKey) {
        index.built = false;
        return;
    }
    index.keyOfSlot[slot] = kNoKey;
    for (uint32_t k = key + 1; k < index.removed.size(); k += k & -k) ++index.removed[k];
    auto it = index.keysOfPiece.find(list.get(i).piece());
    if (it != index.keysOfPiece.end()) {
        auto at = std::lower_bound(it->second.begin(), it->second.end(), key);
        if (at != it->second.end() && *at == key) it->second.erase(at);
    }
    ++index.placeChanges;
    --index.count;
}

// The relocation at an index is about to leave the list: the index lets it go
// and expects the one removal (a list kept on file renumbers its slots, and
// its index is built anew).
void followRemoval(OCRelocationIndex& index, const OBRelocationList& list, uint32_t i) {
    if (!indexHolds(index, list) || list.isKeptOnFile()) {
        index.built = false;
        return;
    }
    index.followed = true;
    uint32_t slot = list.slotAt(i);
    auto it = index.byCode.find(codeOfPiece(list.get(i).piece()));
    if (it != index.byCode.end()) {
        OCCodeRelocations& own = it->second;
        auto at = std::find(own.m_all.begin(), own.m_all.end(), slot);
        if (at != own.m_all.end()) own.m_all.erase(at);
        auto compared = std::find(own.m_compared.begin(), own.m_compared.end(), slot);
        if (compared != own.m_compared.end()) {
            own.m_at.erase(own.m_at.begin() + (compared - own.m_compared.begin()));
            own.m_compared.erase(compared);
        }
    }
    ++index.placeChanges;
    --index.count;
}

// The index of the first slot whose relocation stands at or after an index
// of the list (slots in list order have ascending indices).  The search
// mostly starts at the object code's own first relocation: that answer is
// taken with one look-up of a position, not a binary search's.
size_t firstAtOrAfter(const OBRelocationList& list, const OCSlots& slots, uint32_t index) {
    auto before = [&](uint32_t slot) { return list.indexOfSlot(slot) < index; };
    if (slots.empty() || !before(slots.front())) return 0;
    return std::partition_point(slots.begin() + 1, slots.end(), before) - slots.begin();
}
}  // namespace

void oc_forgetRelocationIndex(const OCLinkTables& tables) {
    tables.m_lookups.relocationIndex.doubted = true;
    ++tables.m_lookups.relocationIndex.builds;
}

OCRelPos oc_firstRelocationOfPiece(const OCLinkTables& tables, CMPosition piecePos, OCRelPos from) {
    const OBRelocationList* list = tables.m_relocations;
    if (!list) return OC_NOREL;
    uint32_t count = list->getCount();
    if (list->isKeptOnFile()) {
        // Its slots are its positions, renumbered by every removal: the walk.
        uint32_t start = startOf(list, from, count);
        for (int pass = 0; pass < 2; ++pass) {
            for (uint32_t i = start; i < count; ++i) {
                oc_poll();
                OBRelocation r = list->get(i);
                if (r.piece() == piecePos && !r.dropped()) return oc_relPosAt(list, i);
            }
            if (start == 0) break;
            start = 0;
        }
        return OC_NOREL;
    }
    oc_poll();
    OCPieceIndex& index = tables.m_lookups.pieceIndex;
    if (!pieceIndexHolds(index, *list)) buildPieceIndex(index, *list);
    auto it = index.keysOfPiece.find(piecePos);
    if (it == index.keysOfPiece.end()) return OC_NOREL;
    const OCSlots& keys = it->second;
    // From the cached relocation while the list holds it, else from the head;
    // past the end the search goes on from the head.
    uint32_t fromKey = 0;
    if (from != OC_NOREL && from - 1 < index.keyOfSlot.size() && index.keyOfSlot[from - 1] != kNoKey)
        fromKey = index.keyOfSlot[from - 1];
    size_t first = std::lower_bound(keys.begin(), keys.end(), fromKey) - keys.begin();
    for (size_t n = 0; n < keys.size(); ++n) {
        uint32_t key = keys[(first + n) % keys.size()];
        if (!list->get(positionOfKey(index, key)).dropped()) return index.slotOfKey[key] + 1;
    }
    return OC_NOREL;
}

OCRelPos oc_search_reltbl_byObj(const OTPassContext& cx, const OBObject* code, uint32_t offset) {
    OBRelocationList* list = relocations(cx);
    if (!code || !list) return OC_NOREL;
    oc_poll();
    OCLookupCaches& caches = cx.tables.m_lookups;
    const OCCodeRelocations* own = relocationsOf(cx.tables, caches.relocationIndex, *list, code);
    if (!own) return OC_NOREL;
    // The walk from the start meets the object code's relocations at or after
    // it; the first of them is cached.  Mostly the cache holds the object
    // code's first relocation, and the walk then meets all of them: the ones
    // it compares are among them in list order.
    size_t first = 0, k = 0;
    auto& byObject = caches.byObject;
    if (byObject.code != code || own->m_all.empty() || byObject.first != own->m_all.front() + 1) {
        uint32_t count = list->getCount();
        uint32_t start = byObject.code == code ? startOf(list, byObject.first, count) : 0;
        first = firstAtOrAfter(*list, own->m_all, start);
        // The KX family finds a relocation by its field, the others by the
        // instruction that holds it; one whose instruction is not recorded
        // ends no search.
        k = firstAtOrAfter(*list, own->m_compared, start);
    }
    if (first == own->m_all.size()) return OC_NOREL;
    byObject = {code, own->m_all[first] + 1};
    if (own->m_ascending) {
        // The offsets asked mostly climb: the answer before, when every offset
        // in front of it is below this one (the array ascends), is a start as
        // sound as k, and the answer is mostly a few steps on from it.
        const OCSlots& at = own->m_at;
        size_t& last = caches.lastRelocationAnswer;
        size_t h = last;
        if (h > k && h <= at.size() && at[h - 1] < offset) k = h;
        const size_t walk = std::min(at.size(), k + 8);
        while (k < walk && at[k] < offset) ++k;
        if (k == walk && k < at.size()) k = std::lower_bound(at.begin() + k, at.end(), offset) - at.begin();
        last = k;
    } else {
        while (k < own->m_at.size() && own->m_at[k] < offset) ++k;
    }
    if (k == own->m_at.size()) return OC_NOREL;
    return own->m_at[k] == offset ? own->m_compared[k] + 1 : OC_NOREL;
}

OCRelPos OCRelocationCursor::badParameter() {
    oc_internal("8947", kSource, __LINE__, "oc_search_reltbl", "invalid parameter");
    return OC_NOREL;
}

OCRelPos OCRelocationCursor::take(const OTPassContext& cx, const OBObject* code, uint32_t offset) {
    m_own = nullptr;
    OBRelocationList* list = relocations(cx);
    if (!code || !list) return OC_NOREL;
    oc_poll();
    OCRelocationIndex& index = cx.tables.m_lookups.relocationIndex;
    const OCCodeRelocations* own = relocationsOf(cx.tables, index, *list, code);
    if (!own) return OC_NOREL;
    m_own = own;
    m_code = code;
    m_list = list;
    m_placeChanges = list->getPlaceChanges();
    m_offsetChanges = list->getOffsetChanges();
    m_index = &index;
    m_builds = index.builds;
    m_indexPlaceChanges = index.placeChanges;
    const OCSlots& at = own->m_at;
    if (own->m_ascending) {
        m_place = std::lower_bound(at.begin(), at.end(), offset) - at.begin();
    } else {
        m_place = 0;
        while (m_place < at.size() && at[m_place] < offset) ++m_place;
    }
    return answer(offset);
}

OCRelPos oc_search_toprel_pos(const OTPassContext& cx, CMPosition piecePos) {
    if (!piecePos) {
        oc_internal("8899", kSource, __LINE__, "oc_search_toprel_pos", "Illgal NULL Pointer (sctsub_pos)");
        return OC_NOREL;
    }
    OBRelocationList* list = relocations(cx);
    if (!list) return OC_NOREL;
    uint32_t count = list->getCount();
    auto& byPiece = cx.tables.m_lookups.byPiece;
    uint32_t i = byPiece.piece == piecePos ? startOf(list, byPiece.first, count) : 0;
    for (; i < count; ++i) {
        oc_poll();
        if (list->get(i).piece() == piecePos) {
            byPiece = {piecePos, oc_relPosAt(cx, i)};
            return byPiece.first;
        }
    }
    byPiece.first = OC_NOREL;
    return OC_NOREL;
}

void oc_forgetRelPos(const OTPassContext& cx, OCRelPos relocation) {
    if (relocation == OC_NOREL) return;
    OBRelocationList* list = relocations(cx);
    if (!list) return;
    uint32_t index = oc_relIndex(cx, relocation);
    if (index >= list->getCount()) return;
    // A cache that holds the relocation passes to the one before it.
    OCLookupCaches& caches = cx.tables.m_lookups;
    for (OCRelPos* cached : {&caches.byObject.first, &caches.byPiece.first})
        if (*cached == relocation) *cached = index ? oc_relPosAt(cx, index - 1) : OC_NOREL;
    followRemoval(caches.relocationIndex, *list, index);
    followPieceRemoval(caches.pieceIndex, *list, index);
    OBRelocation r = list->get(index);
    for (uint32_t k = 0, n = r.termCount(); k < n; ++k) {
        OBRelocationTerm t = r.term(k);
        if (t.m_symbol) oc_markLconstRel(relocation, t.m_symbol);
        if (!t.m_more) break;
    }
}

void oc_remove_reltbl(const OTPassContext& cx, OCRelPos relocation) {
    OBRelocationList* list = relocations(cx);
    if (!list || relocation == OC_NOREL || oc_relIndex(cx, relocation) >= list->getCount()) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return;
    }
    oc_forgetRelPos(cx, relocation);
    list->remove(oc_relIndex(cx, relocation));
}

uint16_t oc_markLconstRel(OCRelPos relocation, CMPosition symbolPos) {
    if (!symbolPos) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return 0;
    }
    const OBSymbol* s = SYM_AT(symbolPos);
    uint8_t type = s->type();
    bool codeOrData = type == STT_NOTYPE_ || type == STT_OBJECT_ || type == STT_FUNC_;
    if (codeOrData && s->m_sectionIndex == 0 && s->m_linkStatus == 0) return 0;
    if (CMPosition definition = s->m_link.get()) s = SYM_AT(definition);
    type = s->type();
    if (type != STT_NOTYPE_ && type != STT_OBJECT_ && type != STT_FUNC_ && type != STT_ENTRY_POINT_) return 0;
    SYM_OPT* o = oc_findSymOpt(s);
    if (!o) return 0;
    for (LCONST* c = o->lconstptr; c; c = c->lc_next) {
        oc_poll();
        if (c->lc_relpos == relocation) {
            c->lc_flg |= LC_RESET;
            return 1;
        }
    }
    return 0;
}

CMPosition oc_search_startgrp(const OBSection* section) {
    for (CMPosition g = ob_startList().m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        const OBStartManage* group = OBStartList::groupAt(g);
        for (CMPosition r = group->m_records.getHeadPosition(); r; r = r->m_next) {
            oc_poll();
            if (OBStartManage::at(r)->m_section == section) return g;
        }
    }
    return nullptr;
}

void oc_offchain(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos, uint32_t sectionOffset,
                 OFFINF_KX* record, OFFINF_KX* after) {
    if (!record || record->next || oc_obtoseoff(record) != sectionOffset || !piecePos) {
        oc_internal("8934", kSource, __LINE__, "oc_offchain", "invalid parameter");
        return;
    }
    oc_unitsubposchk(objFilePos, piecePos);
    SCT_SUB_OPT* sub = oc_getSymOpt_bySubPos(tables, objFilePos, piecePos, sectionOffset, 0, "oc_offchain");
    if (!sub) {
        oc_internal("8934", kSource, __LINE__, "oc_offchain", "pOptSub is NULL");
        return;
    }
    OFFINF_KX* before = nullptr;
    OFFINF_KX* at = sub->sub_opt_offinftopp;
    // Every record in front of an earlier insertion at an offset not above
    // this one is passed over by the walk too.
    if (after && oc_obtoseoff(after) <= sectionOffset) {
        before = after;
        at = after->next;
    }
    for (; at; before = at, at = at->next) {
        oc_poll();
        if (at->off_inf & DEL_ON) continue;
        if (oc_obtoseoff(at) > sectionOffset) break;
    }
    record->next = at;
    if (before) before->next = record;
    else sub->sub_opt_offinftopp = record;
    if (!at) sub->sub_opt_offinfendp = record;
}

namespace {
// The high and low byte of the instruction word at a record, false when the
// piece has no such word.
void wordOf(const OCLinkTables& tables, const uint8_t* bytes, uint8_t& high, uint8_t& low) {
    high = oc_cpulittle(tables) == 1 ? bytes[1] : bytes[0];
    low = oc_cpulittle(tables) == 1 ? bytes[0] : bytes[1];
}

bool wordAt(const OCLinkTables& tables, const OFFINF_KX* record, uint8_t& high, uint8_t& low) {
    const OBSectionSub* piece = SUB_AT(record->secsub_posp);
    uint8_t bytes[2] = {0, 0};
    if (!piece || !piece->m_object || !piece->m_object->getAt(oc_obtoseoff(record), bytes, 2)) return false;
    wordOf(tables, bytes, high, low);
    return true;
}

// MOVA and MOV.L @(disp,PC) count in words, MOV.W @(disp,PC) in halfwords.
bool literalLoadKind(uint8_t high, uint8_t& kind) {
    if (high == 0xC7 || (high >> 4) == 0xD) kind = 1;
    else if ((high >> 4) == 0x9) kind = 0;
    else return false;
    return true;
}

}  // namespace

bool oc_isLiteralLoadAt(const OCLinkTables& tables, const OFFINF_KX* record) {
    uint8_t high = 0, low = 0, kind = 0;
    return record && wordAt(tables, record, high, low) && literalLoadKind(high, kind);
}

namespace {
// The load record's MOVINF, null (an internal error reported) when the
// record is no load or has none.
MOVINF* loadOf(OFFINF_KX* record) {
    if (!record || !(record->off_inst_kind & INST_MOV)) {
        oc_internal("1700", kSource, __LINE__, "oc_movanal", "pOff->off_inst_kind is invalid");
        return nullptr;
    }
    auto* mov = static_cast<MOVINF*>(record->off_infptr);
    if (!mov) oc_internal("1700", kSource, __LINE__, "oc_movanal", "pMov is NULL");
    return mov;
}
}  // namespace

void oc_movanal(const OCLinkTables& tables, OFFINF_KX* record) {
    MOVINF* mov = loadOf(record);
    if (!mov) return;
    uint8_t high = 0, low = 0, kind = 0;
    if (!wordAt(tables, record, high, low) || !literalLoadKind(high, kind)) {
        oc_internal("1700", kSource, __LINE__, "oc_movanal", "uHiHi is invalid");
        return;
    }
    mov->mov_kind = kind;
    mov->mov_disp = low;
}

namespace {
bool movanalIfLoadWord(OFFINF_KX* record, uint8_t high, uint8_t low) {
    uint8_t kind = 0;
    if (!literalLoadKind(high, kind)) return false;
    if (MOVINF* mov = loadOf(record)) {
        mov->mov_kind = kind;
        mov->mov_disp = low;
    }
    return true;
}
}  // namespace

bool oc_movanalIfLoad(const OCLinkTables& tables, OFFINF_KX* record) {
    uint8_t high = 0, low = 0;
    return record && wordAt(tables, record, high, low) && movanalIfLoadWord(record, high, low);
}

bool oc_movanalIfLoadWord(const OCLinkTables& tables, OFFINF_KX* record, const uint8_t* word) {
    uint8_t high = 0, low = 0;
    if (!record) return false;
    wordOf(tables, word, high, low);
    return movanalIfLoadWord(record, high, low);
}

OBObject* oc_make_obtbl(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos) {
    if (!objFilePos || !piecePos) {
        oc_internal("8931", kSource, __LINE__, "oc_make_obtbl", "invalid parameter");
        return nullptr;
    }
    oc_unitsubposchk(objFilePos, piecePos);
    OBSectionSub* piece = SUB_AT(piecePos);
    // The section piece owns its object code; the one it had goes with it.
    delete piece->m_object;
    piece->m_object = new OBObject(nullptr, 0);
    oc_forgetRelocationIndex(tables);
    return piece->m_object;
}

CMPosition oc_definitionOf(CMPosition p) {
    const OBSymbol* s = p ? OBSymbolList::at(p) : nullptr;
    return s && s->m_sectionIndex == SHN_UNDEF && s->m_link.get() ? s->m_link.get() : p;
}

CMPosition oc_make_symbol(const OCLinkTables& tables, CMPosition piecePos, const char* name, uint8_t info) {
    const OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    OBLinkModel* model = tables.m_model;
    OBModule* module = piece && model && name ? OBModuleList::at(piece->m_module) : nullptr;
    if (!module) return nullptr;
    CMPosition last = nullptr;
    uint16_t index = 0;
    uint32_t left = module->m_symbolCount;
    for (CMPosition p = module->m_firstSymbol; p && left; p = p->m_next, --left) {
        const OBSymbol* s = OBSymbolList::at(p);
        if (!s || s->m_module.get() != piece->m_module) break;
        last = p;
        if (s->m_piece.get() == piecePos && s->m_sectionIndex != 0 && !index) index = s->m_sectionIndex;
    }
    if (!last) return nullptr;
    CMPosition made = model->m_symbols.insertBeforeSymbol(last, name, info, piece->m_module, piecePos, true);
    if (!made) return nullptr;
    ++module->m_symbolCount;
    SYM_AT(made)->m_sectionIndex = index ? index : 0x7FFF;
    return made;
}

CMPosition oc_make_sym(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos, const char* name,
                       uint8_t info, uint8_t mode) {
    if (!objFilePos || (!piecePos && (mode == 1 || mode == 2)) || !name || mode > 2) {
        oc_internal("8942", kSource, __LINE__, "oc_make_sym", "invalid parameter");
        return nullptr;
    }
    OBObjectFile* file = OBF_AT(objFilePos);
    OBModule* module = moduleOf(objFilePos);
    if (!module) return nullptr;
    CMPosition modulePos = file->m_module;
    if (mode == 0 && ((info & 0xF) == STT_OBJECT_ || (info & 0xF) == STT_FUNC_)) info &= 0xF0;
    CMPosition last = nullptr;
    uint16_t pieceIndex = 0;
    forModuleSymbols(module, modulePos, [&](CMPosition p, const OBSymbol* s) {
        last = p;
        if (piecePos && s->m_piece.get() == piecePos && s->m_sectionIndex != 0 && !pieceIndex)
            pieceIndex = s->m_sectionIndex;
        return true;
    });
    if (!last) {
        oc_internal("8999", kSource, __LINE__, "oc_make_sym", "No Symbol in Module");
        return nullptr;
    }
    OBSymbolList& symbols = tables.m_model->m_symbols;
    CMPosition made = symbols.insertBeforeSymbol(last, name, info, modulePos, mode == 0 ? nullptr : piecePos, true);
    if (!made) return nullptr;
    ++module->m_symbolCount;
    OBSymbol* s = SYM_AT(made);
    if (mode == 1 || mode == 2) {
        // The section piece's index is that of the symbols its module defines
        // in it; a piece no symbol names gets the index of a section no
        // input numbers.
        s->m_sectionIndex = pieceIndex ? pieceIndex : 0x7FFF;
    } else {
        CMPosition definition = nullptr;
        for (OBSymbolHashSub e = symbols.findSymbol(1, name); e && !definition; e = e.next()) {
            oc_poll();
            const OBSymbol* d = OBSymbolList::at(e.position());
            if (d && e.position() != made && defined(d)) definition = e.position();
        }
        if (!definition) {
            oc_internal("8941", kSource, __LINE__, "oc_make_sym", "sym_pos_find is NULL");
            return nullptr;
        }
        s->m_sectionIndex = 0;
        s->m_link = definition;
        s->m_linkStatus = 1;
    }
    if (mode == 0 || mode == 1) {
        SYM_OPT* o = oc_make<SYM_OPT>(1);
        o->objfil_posp = objFilePos;
        oc_symOptOf(s) = o;
    }
    return made;
}

OBSymbol* oc_search_sym(CMPosition objFilePos, CMPosition piecePos, uint32_t offset) {
    if (!objFilePos || !piecePos) {
        oc_internal("8940", kSource, __LINE__, "oc_search_sym", "invalid parameter");
        return nullptr;
    }
    OBSymbol* found = nullptr;
    forModuleSymbols(moduleOf(objFilePos), OBF_AT(objFilePos)->m_module, [&](CMPosition, const OBSymbol* s) {
        if (!defined(s) || s->type() == STT_NOTYPE_ || (s->m_status & kStatusMarks)) return true;
        SYM_OPT* o = oc_getSymOpt_bySymbol(s, 0, "oc_search_sym()");
        if (!o || o->objfil_posp != objFilePos || s->m_piece.get() != piecePos || !covers(s, offset)) return true;
        found = const_cast<OBSymbol*>(s);
        return false;
    });
    return found;
}

OBSymbol* oc_search_next_sym(CMPosition objFilePos, const OBSymbol* symbol, uint32_t offset) {
    if (!objFilePos || !symbol) return nullptr;
    OBSymbol* best = nullptr;
    CMPosition piecePos = symbol->m_piece.get();
    forModuleSymbols(moduleOf(objFilePos), OBF_AT(objFilePos)->m_module, [&](CMPosition, const OBSymbol* s) {
        if (s->m_piece.get() != piecePos || !defined(s) || s->type() == STT_NOTYPE_ || (s->m_status & kStatusMarks))
            return true;
        SYM_OPT* o = oc_getSymOpt_bySymbol(s, 0, "oc_search_next_sym()");
        if (!o || o->objfil_posp != objFilePos || s->m_value < offset) return true;
        if (!best || s->m_value < best->m_value) best = const_cast<OBSymbol*>(s);
        return true;
    });
    return best;
}

OBSymbol* oc_serch_symtbl(CMPosition piecePos, uint32_t offset) {
    if (!piecePos) return nullptr;
    const OBSectionSub* piece = SUB_AT(piecePos);
    if (!piece->m_module) oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
    OBSymbol* found = nullptr;
    forModuleSymbols(OBModuleList::at(piece->m_module), piece->m_module, [&](CMPosition, const OBSymbol* s) {
        if (s->m_piece.get() != piecePos || (s->m_status & kDeletedByOptimization)) return true;
        if (!functionRecord(s, "oc_serch_symtbl") || !covers(s, offset)) return true;
        found = const_cast<OBSymbol*>(s);
        return false;
    });
    return found;
}

OBSymbol* oc_search_before_sym(CMPosition piecePos, uint32_t offset) {
    // KX code is made of 2-byte units and the callers pass function values:
    // an odd offset is tried from the even one below it.
    for (uint32_t at = offset & ~1u; at >= 2;) {
        at -= 2;
        oc_poll();
        OBSymbol* s = oc_serch_symtbl(piecePos, at);
        if (s && functionRecord(s, "oc_search_before_sym")) return s;
    }
    return nullptr;
}

namespace {

CMPosition ownerOf(const OTPassContext& cx, const OBSectionSub* piece, uint32_t offset) {
    auto& scope = cx.tables.m_lookups.targetScope;
    if (!scope.ownersTaken) {
        scope.ownersTaken = true;
        const OBObjectFileList& files = cx.tables.m_model->m_objectFiles;
        for (CMPosition f = files.m_files.getHeadPosition(); f; f = f->m_next) {
            const OBObjectFile* file = OBObjectFileList::at(f);
            for (CMPosition r = file->m_records.getHeadPosition(); r; r = r->m_next) {
                const auto* p = static_cast<const OBObjectSectionSub*>(r->m_data);
                if (p->m_size == 0) continue;
                scope.owners[OBSectionSubList::at(p->m_piece)].m_byOffset.push_back(
                    {p->m_offset, uint64_t{p->m_offset} + p->m_size, f});
            }
        }
        for (auto& [_, o] : scope.owners) {
            std::stable_sort(o.m_byOffset.begin(), o.m_byOffset.end(),
                             [](const OCOffsetOwner& a, const OCOffsetOwner& b) { return a.m_offset < b.m_offset; });
            for (size_t k = 1; k < o.m_byOffset.size(); ++k)
                if (o.m_byOffset[k - 1].m_end > o.m_byOffset[k].m_offset) o.m_disjoint = false;
        }
    }
    auto found = scope.owners.find(piece);
    if (found == scope.owners.end()) return nullptr;
    const OCOffsetOwners& o = found->second;
    if (!o.m_disjoint) return oc_getObfPos_bySubOffset(cx.tables, piece, offset, 0, "oc_Search_Target_Symbol");
    auto next = std::upper_bound(o.m_byOffset.begin(), o.m_byOffset.end(), offset,
                                 [](uint32_t at, const OCOffsetOwner& p) { return at < p.m_offset; });
    if (next == o.m_byOffset.begin()) return nullptr;
    --next;
    return offset < next->m_end ? next->m_file : nullptr;
}

bool before(const OCTargetSymbol& a, const OCTargetSymbol& b) {
    return a.m_value < b.m_value || (a.m_value == b.m_value && a.m_order < b.m_order);
}

const OCTargetPiece& targetPiece(const OCLinkTables& tables, const OBSectionSub* piece) {
    auto& pieces = tables.m_lookups.targetScope.pieces;
    auto found = pieces.find(piece);
    if (found != pieces.end()) return found->second;
    OCTargetPiece& made = pieces[piece];
    uint32_t order = 0;
    forModuleSymbols(OBModuleList::at(piece->m_module), piece->m_module, [&](CMPosition p, const OBSymbol* s) {
        if (OBSectionSubList::at(s->m_piece.get()) != piece || (s->m_status & kDeletedByOptimization)) return true;
        SYM_OPT* o = oc_getSymOpt_bySymbol(s, 0, "oc_Search_Target_Symbol");
        if (!o) return true;
        OCTargetSymbol t{p, s->m_value, uint64_t{s->m_value} + s->m_size, s->m_value + s->m_size, order++};
        if (o->sym_opt_attr & SYM_FUNCTION) {
            if (s->m_size > 0) made.m_covering.push_back(t);
            made.m_ended.push_back(t);
        } else if (!made.m_hasOther || s->m_value < made.m_other.m_value) {
            made.m_other = t;
            made.m_hasOther = true;
        }
        return true;
    });
    std::sort(made.m_covering.begin(), made.m_covering.end(), before);
    for (size_t k = 1; k < made.m_covering.size(); ++k)
        if (made.m_covering[k - 1].m_end > made.m_covering[k].m_value) made.m_disjoint = false;
    std::sort(made.m_ended.begin(), made.m_ended.end(), [](const OCTargetSymbol& a, const OCTargetSymbol& b) {
        return a.m_endWord < b.m_endWord || (a.m_endWord == b.m_endWord && a.m_order < b.m_order);
    });
    for (size_t k = 0; k < made.m_ended.size(); ++k) {
        size_t best = k == 0 ? 0 : made.m_smallestEnded.back();
        made.m_smallestEnded.push_back(before(made.m_ended[k], made.m_ended[best]) ? k : best);
    }
    return made;
}

// The same answer as the walk below, from the piece's table.
CMPosition indexedTarget(const OCLinkTables& tables, const OBSectionSub* piece, uint32_t offset, bool compiled) {
    const OCTargetPiece& t = targetPiece(tables, piece);
    auto covers = [offset](const OCTargetSymbol& f) { return f.m_value <= offset && offset < f.m_end; };
    if (t.m_disjoint) {
        auto next = std::upper_bound(t.m_covering.begin(), t.m_covering.end(), offset,
                                     [](uint32_t o, const OCTargetSymbol& f) { return o < f.m_value; });
        if (next != t.m_covering.begin() && covers(*(next - 1))) return (next - 1)->m_position;
    } else {
        const OCTargetSymbol* first = nullptr;
        for (const OCTargetSymbol& f : t.m_covering)
            if (covers(f) && (!first || f.m_order < first->m_order)) first = &f;
        if (first) return first->m_position;
    }
    const OCTargetSymbol* best = t.m_hasOther && t.m_other.m_value <= offset ? &t.m_other : nullptr;
    if (!compiled) {
        auto past = std::upper_bound(t.m_ended.begin(), t.m_ended.end(), offset,
                                     [](uint32_t o, const OCTargetSymbol& f) { return o < f.m_endWord; });
        if (past != t.m_ended.begin()) {
            const OCTargetSymbol& f = t.m_ended[t.m_smallestEnded[past - t.m_ended.begin() - 1]];
            if (!best || before(f, *best)) best = &f;
        }
    }
    return best ? best->m_position : nullptr;
}
}  // namespace

OCTargetSymbolScope::OCTargetSymbolScope(const OCLinkTables& tables, bool units) : m_caches(tables.m_lookups) {
    auto& scope = m_caches.targetScope;
    if (++scope.depth == 1 || units) scope.units = units;
}

OCTargetSymbolScope::~OCTargetSymbolScope() {
    auto& scope = m_caches.targetScope;
    if (--scope.depth == 0) {
        scope.pieces.clear();
        scope.owners.clear();
        scope.ownersTaken = false;
        scope.units = false;
    }
}

CMPosition oc_Search_Target_Symbol(const OTPassContext& cx, const OBSectionSub* piece, uint32_t offset) {
    if (!piece) return nullptr;
    const auto& scope = cx.tables.m_lookups.targetScope;
    CMPosition objFilePos = scope.units ? ownerOf(cx, piece, offset)
                                                : oc_getObfPos_bySubOffset(cx.tables, piece, offset, 0, "oc_Search_Target_Symbol");
    if (!objFilePos) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return nullptr;
    }
    const MDL_OPT* unit = oc_getMdlOpt(OBF_AT(objFilePos));
    bool compiled = unit && (unit->mdl_inf & OBJ_C);
    if (!piece->m_module) oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
    if (scope.depth > 0) return indexedTarget(cx.tables, piece, offset, compiled);
    CMPosition result = nullptr;
    uint32_t resultValue = 0;
    forModuleSymbols(OBModuleList::at(piece->m_module), piece->m_module, [&](CMPosition p, const OBSymbol* s) {
        if (OBSectionSubList::at(s->m_piece.get()) != piece || (s->m_status & kDeletedByOptimization)) return true;
        SYM_OPT* o = oc_getSymOpt_bySymbol(s, 0, "oc_Search_Target_Symbol");
        if (!o) return true;
        bool function = o->sym_opt_attr & SYM_FUNCTION;
        if (function && covers(s, offset)) {
            result = p;
            return false;
        }
        bool candidate = function ? !compiled && s->m_value + s->m_size <= offset : s->m_value <= offset;
        if (candidate && (!result || s->m_value < resultValue)) {
            result = p;
            resultValue = s->m_value;
        }
        return true;
    });
    return result;
}
