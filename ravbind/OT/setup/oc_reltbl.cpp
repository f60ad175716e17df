// Insertion of a relocation into the link's relocation list.  The walk finds the
// piece's run and the place in it by offset; relocations of other pieces that
// lie between the piece's own keep their places, so a new relocation goes right
// after the last smaller one of its piece when there is one, and only otherwise
// right before the first greater (or equal) one.
#include "OT/setup/oc_reltbl.h"

#include <cstdlib>
#include <vector>

#include "CM/cm_message.h"
#include "OB/ob_reloc.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/oc_reltbl";
}  // namespace

OCRelPos oc_make_reltbl_in(const OCLinkTables& tables, OBRelocationList& list, CMPosition module, CMPosition piece,
                           uint32_t offset, const OBRelocationTerm* terms, uint32_t count, uint8_t afterEqual) {
    // Every caller passes one term or more; none is a bad call like the others.
    if (!module || !piece || !terms || count == 0) {
        oc_internal("8899", kSource, __LINE__, "invalid parameter", "oc_make_reltbl");
        return OC_NOREL;
    }
    const uint32_t total = list.getCount();
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t lastBelow = kNone;  // P: the piece's last relocation that stays before
    uint32_t at = total;
    for (uint32_t i = 0; i < total; ++i) {
        oc_poll();
        OBRelocation r = list.get(i);
        if (r.piece() != piece) continue;
        uint32_t o = r.offset();
        if (o > offset || (o == offset && afterEqual == 0)) {
            at = i;
            break;
        }
        lastBelow = i;
    }
    uint32_t position;
    if (at < total && list.get(at).offset() == offset && afterEqual == 0)
        position = at;
    else if (lastBelow != kNone)
        position = lastBelow + 1;
    else
        position = at < total ? at : 0;

    std::vector<OBRelocationTerm> made(terms, terms + count);
    for (OBRelocationTerm& t : made) {
        t.m_more = 1;
        t.m_symbol2 = nullptr;
    }
    made.back().m_more = 0;
    made.front().m_offset = offset;
    if (list.insert(position, piece, made.data(), count) != 0) return OC_NOREL;
    // Positions from the insertion on have moved: what the relocation searches
    // remember is stale.
    oc_clearRelocationCaches(tables);
    if (position >= list.getCount()) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return OC_NOREL;
    }
    REL_OPT* record = oc_make<REL_OPT>(1);
    if (!record) return OC_NOREL;
    list.setOptimizeInfo(position, record);
    return list.slotAt(position) + 1;
}

OCRelPos oc_make_reltbl(const OTPassContext& cx, CMPosition module, CMPosition piece, uint32_t offset,
                        const OBRelocationTerm* terms, uint32_t count, uint8_t afterEqual) {
    OBRelocationList* list = cx.tables.m_relocations;
    if (!list) {
        oc_internal("8899", kSource, __LINE__, "invalid parameter", "oc_make_reltbl");
        return OC_NOREL;
    }
    return oc_make_reltbl_in(cx.tables, *list, module, piece, offset, terms, count, afterEqual);
}

OCRelPos oc_make_reltbl_before(const OTPassContext& cx, CMPosition module, CMPosition piece, uint32_t offset,
                               const OBRelocationTerm* terms, uint32_t count) {
    return oc_make_reltbl(cx, module, piece, offset, terms, count, 0);
}

REL_OPT* oc_getRelOpt(const OBRelocationList& list, OCRelPos relocation) {
    if (relocation == OC_NOREL) return nullptr;
    return static_cast<REL_OPT*>(list.getOptimizeInfo(list.indexOfSlot(relocation - 1)));
}

void oc_freeRecordData(OBRelocationList& list) {
    // The records are single blocks of the C library's, one to a relocation at
    // most: the list gives them back over its store, not asked index by index.
    oc_poll();
    list.freeOptimizeInfo();
}
