// The return-point records.  The reader makes one per return instruction of
// block 0x54, tied (at information level 1) to the instruction's offset
// record; the passes' clean-up drops those whose instruction went, and the
// end of the optimizer recomputes the offsets of the others from their
// records.
#include "OT/iop/in_cainf_rts.h"

#include <algorithm>
#include <cstdlib>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_table.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"

namespace {


// A position that is null or has no data counts as offset 0.
uint32_t pieceOffset(CMPosition piecePos) {
    const auto* piece = piecePos ? static_cast<const OBObjectSectionSub*>(piecePos->m_data) : nullptr;
    return piece ? piece->m_offset : 0;
}
}  // namespace

RTSINF* in_Rts_Head(const INReaderState& reader) { return reader.m_rtsHead; }
const std::vector<CMPosition>& in_Rts_Units(const INReaderState& reader) { return reader.m_rtsUnits; }

RTSINF* in_Make_RTSINF(const OTPassContext& cx, OBObjectFile* unit, CMPosition piecePos, const char*,
                       CMPosition symbolPos, uint8_t kind, uint32_t offset, uint32_t functionOffset) {
    RTSINF* r = oc_make<RTSINF>();
    if (!r) return nullptr;
    r->symbol = symbolPos;
    r->offset = offset;
    r->kind = kind;
    r->base = piecePos;
    r->unit = cx.reader.m_current;
    // The same return point is held twice: offset counts from the function's start, rts_offset
    // from the start of the base piece.
    r->rts_offset = functionOffset + offset;
    if (const MDL_OPT* m = oc_getMdlOpt(unit))
        if (m->mdl_inf & MDL_RESERVED) r->flags |= 1;
    // Only these units get the tie to an offset record. A record without one keeps its offsets as
    // read and is not dropped by in_Rts_Del_Free.
    if (unit->m_optimizeKind == 1) r->offinfp = in_Search_Offtbl_KX(unit, piecePos, r->rts_offset);
    INReaderState& st = cx.reader;
    if (st.m_rtsTail) st.m_rtsTail->next = r;
    else st.m_rtsHead = r;
    st.m_rtsTail = r;
    return r;
}

int in_Cmplinfv3_FunctionRtsDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                const uint8_t*) {
    const char* formatText = "IOP: Illegal function rts Addition Information :Format!";
    INBlockLocation b = in_blockLocation(cx.reader, IOP_FUNCTION_RTS);
    in_dumpBlock("in_Cmplinfv3_FunctionRtsDev", start, b);
    if (!b.m_size) return 0;
    CMPosition current = cx.reader.m_current;
    std::vector<CMPosition>& units = cx.reader.m_rtsUnits;
    // A unit is listed once however often it is read, and before its records are checked, so it
    // stays listed even if the block proves bad.
    if (std::find(units.begin(), units.end(), current) == units.end()) units.push_back(current);
    const uint8_t* c = start + b.m_offset;
    const uint8_t* end = c + b.m_size;
    while (c < end) {
        oc_poll();
        // The head of an entry is four words: function index, section index, a word whose first
        // byte is the static mark, and the number of items.
        if (!in_IOP_Fits(c, end, 16)) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        uint32_t functionIndex = in_IOP_Get4(&c);
        uint32_t sectionIndex = in_IOP_Get4(&c);
        bool isStatic = c[0] != 0;
        c += 4;
        uint32_t items = in_IOP_Get4(&c);
        // Each item takes 8 bytes. The 64-bit product matters, as 0x20000000 items would wrap to 0
        // bytes in 32 bits.
        if (!in_IOP_Fits(c, end, 8ull * items)) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        const char* function = in_stringAt(cx.reader, functionIndex, formatText);
        const char* section = function ? in_stringAt(cx.reader, sectionIndex, formatText) : nullptr;
        if (!section) return -1;
        CMPosition piecePos = in_Search_OBJECTSecSub_Pos(cx, unit, section);
        const auto* piece = piecePos ? static_cast<const OBObjectSectionSub*>(piecePos->m_data) : nullptr;
        if (!piece) {
            in_internal(cx.reader, "8011", __LINE__,
                        CMString("IOP: function rts Addition Information:") + section + "):Section Not Found!", name);
            return -1;
        }
        if (!OBSectionSubList::at(piece->m_piece)) {
            in_internal(cx.reader, "8010", __LINE__, CMString("IOP: Section Not Found:") + section, name);
            return -1;
        }
        CMPosition symbolPos = in_Target_Search_Symbol(cx, unit->m_module, function, isStatic ? 1 : 2);
        if (!symbolPos) {
            in_Duplicate_Sym_to_SUB_FORBID(cx.reader.m_current);
            return -1;
        }
        uint32_t functionOffset = in_Get_Sym_SecOffset(SYM_AT(symbolPos)) - piece->m_offset;
        for (uint32_t i = 0; i < items; ++i) {
            oc_poll();
            // The kind is the first byte of the item's first word; the other three are skipped.
            uint8_t kind = c[0];
            c += 4;
            uint32_t offset = in_IOP_Get4(&c);
            // Records made before a failure stay on the list until in_Rts_Forget_Unit or
            // in_Rts_Free releases them.
            if (!in_Make_RTSINF(cx, unit, piecePos, name, symbolPos, kind, offset, functionOffset)) return -1;
        }
    }
    return 0;
}

void in_Rts_Offset_Set(RTSINF* r) {
    if (!r->offinfp) return;
    // The instruction may now lie in another piece, so its place is taken back to the base piece:
    // a piece at 0x1100, a base at 0x1000 and a record offset of 0x20 give 0x120.
    r->rts_offset = pieceOffset(r->offinfp->obsecsub_posp) - pieceOffset(r->base) + r->offinfp->secoffset;
    // The function may have moved in its piece as well.
    const OBSymbol* s = SYM_AT(r->symbol);
    // Continuing that example, a function now 0x110 into the base piece leaves an offset of 0x10.
    // Without a symbol the function counts as starting at 0.
    uint32_t function = s ? in_Get_Sym_SecOffset(s) - pieceOffset(r->base) : 0;
    r->offset = r->rts_offset - function;
}

void in_Rts_Offset_Update(const INReaderState& reader) {
    CDOptimizeCommand* optimize = cd_optimizeCommand();
    // Offsets are recomputed only when the optimize command was stored once, is not negated and
    // has items; otherwise they stay as the reader set them.
    if (!optimize || optimize->m_stored != 1 || optimize->m_negated || !optimize->m_items) return;
    for (RTSINF* r = reader.m_rtsHead; r; r = r->next) {
        oc_poll();
        in_Rts_Offset_Set(r);
    }
}

// Must run while the offset records still exist, since it reads the deletion mark through offinfp.
// Without the option the list is left untouched.
void in_Rts_Del_Free(INReaderState& reader) {
    if (!in_optionGiven(CD_CMD_RTS_FILE)) return;
    RTSINF* previous = nullptr;
    for (RTSINF* r = reader.m_rtsHead; r;) {
        oc_poll();
        RTSINF* next = r->next;
        if (r->offinfp && (r->offinfp->off_inf & DEL_ON)) {
            if (previous) previous->next = next;
            else reader.m_rtsHead = next;
            // The last record can go too: the list's end follows.
            if (reader.m_rtsTail == r) reader.m_rtsTail = previous;
            std::free(r);
        } else {
            // Moves on only past a kept record, so after a run of deletions the last kept one is
            // linked to what follows.
            previous = r;
        }
        r = next;
    }
}

void in_Rts_Free(INReaderState& reader) {
    while (RTSINF* r = reader.m_rtsHead) {
        // The head moves on before the record is freed, so the list never starts at released
        // memory.
        reader.m_rtsHead = r->next;
        std::free(r);
    }
    reader.m_rtsTail = nullptr;
    reader.m_rtsUnits.clear();
}

// Removes one unit's entry and its records, matched by the position that was current when they
// were made; the records of other units keep their order.
void in_Rts_Forget_Unit(INReaderState& reader, CMPosition unit) {
    std::vector<CMPosition>& units = reader.m_rtsUnits;
    units.erase(std::remove(units.begin(), units.end(), unit), units.end());
    RTSINF* previous = nullptr;
    for (RTSINF* r = reader.m_rtsHead; r;) {
        RTSINF* next = r->next;
        if (r->unit == unit) {
            if (previous) previous->next = next;
            else reader.m_rtsHead = next;
            // If the last record goes, the tail falls back to the last one kept, or to null, so
            // that in_Make_RTSINF can append again.
            if (reader.m_rtsTail == r) reader.m_rtsTail = previous;
            std::free(r);
        } else {
            previous = r;
        }
        r = next;
    }
}
