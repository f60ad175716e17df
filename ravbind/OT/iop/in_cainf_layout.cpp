// The layout blocks.  A gap record becomes an INST_ALIGN offset record whose
// skip is the gap in 2-byte units, so that the object update can widen or
// close it when the code before it changes.  A second-literal item whose
// load is not known makes its piece one no pass may touch: the optimizer
// cannot move a literal it cannot tie to its users.
#include "OT/iop/in_cainf_layout.h"

#include <cstring>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_literal.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/in_offset_index.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kBlockStart[] = "C$BSEC";


// The unit's piece of a record's section and its SCT_SUB_OPT; null after the
// internal error.
SCT_SUB_OPT* pieceOf(const OTPassContext& cx, const OBObjectFile* unit, const char* name, uint32_t sectionIndex,
                     const char* missingText, const char* formatText, const char** section) {
    if (!(*section = in_stringAt(cx.reader, sectionIndex, formatText))) return nullptr;
    CMPosition piecePos = in_Search_OBJECTSecSub_Pos(cx, unit, *section);
    const auto* piece = piecePos ? static_cast<const OBObjectSectionSub*>(piecePos->m_data) : nullptr;
    if (!piece || !OBSectionSubList::at(piece->m_piece)) {
        in_internal(cx.reader, "8011", __LINE__, CMString(missingText) + *section, name);
        return nullptr;
    }
    return in_Get_SCT_SUB_OPT_p(piecePos);
}

bool hasPiece(const OTPassContext& cx, const OBObjectFile* unit, const char* section) {
    return in_Search_OBJECTSecSub_Pos(cx, unit, section);
}
}  // namespace


int in_Cmplinfv3_Align16_32Dev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t*) {
    const char* formatText = "IOP: Illegal Align16_32_Gap Addition Information :Format!";
    INBlockLocation b = in_blockLocation(cx.reader, IOP_ALIGN_GAP);
    in_dumpBlock("in_Cmplinfv3_Align16_32Dev", start, b);
    const uint8_t* c = start + b.m_offset;
    const uint8_t* end = c + b.m_size;
    while (c < end) {
        oc_poll();
        if (!in_IOP_Fits(c, end, 8)) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        uint32_t sectionIndex = in_IOP_Get4(&c);
        uint32_t items = in_IOP_Get4(&c);
        if (!in_IOP_Fits(c, end, 8ull * items)) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        const char* section = nullptr;
        SCT_SUB_OPT* sub = pieceOf(cx, unit, name, sectionIndex,
                                   "IOP: Align16_32_Gap Addition Section Not Found:", formatText, &section);
        if (!sub) return -1;
        if (!in_Offset_Index_Make(sub)) return -1;
        CMPosition piecePos = sub->sub_opt_obobsub_posp;
        in_clearCurrentFunction(cx.reader);
        for (uint32_t i = 0; i < items; ++i) {
            oc_poll();
            uint32_t offset = in_IOP_Get4(&c);
            uint32_t gap = in_IOP_Get4(&c);
            INOffsetEntry* e = in_Offset_Find_Insert(sub, offset);
            if (!e) return -1;
            // An instruction already recorded there keeps its record and its
            // place in the index; it is the gap's as well.
            auto* r = static_cast<OFFINF_KX*>(e->value);
            if (r) {
                r->off_inst_kind |= INST_ALIGN;
            } else {
                if (!(r = in_Make_Offtbl_KX(cx, unit, sub, piecePos, offset, INST_ALIGN))) return -1;
                e->value = r;
            }
            r->off_skip = static_cast<uint8_t>((gap & 0xFF) / 2);
        }
    }
    return 0;
}

int in_Cmplinfv3_PtrSizeDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                            const uint8_t*) {
    const char* formatText = "IOP: Illegal PtrSize Addition Information :Format!";
    INBlockLocation b = in_blockLocation(cx.reader, IOP_POINTER_SIZE);
    in_dumpBlock("in_Cmplinfv3_PtrSizeDev", start, b);
    if (!b.m_size) {
        if (hasPiece(cx, unit, kBlockStart)) cx.reader.m_pointerSizes |= 0x01;
        return 0;
    }
    const uint8_t* c = start + b.m_offset;
    const uint8_t* end = c + b.m_size;
    while (c < end) {
        oc_poll();
        if (!in_IOP_Fits(c, end, 5)) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        uint32_t sectionIndex = in_IOP_Get4(&c);
        uint8_t flags = *c++;
        const char* section = nullptr;
        if (!pieceOf(cx, unit, name, sectionIndex, "IOP: PtrSize Addition Section Not Found:", formatText, &section))
            return -1;
        if (std::strcmp(section, kBlockStart) != 0) continue;
        cx.reader.m_pointerSizes |= (flags & 0x80) ? 0x06 : (flags & 0x40) ? 0x04 : 0x02;
    }
    return 0;
}

int in_Literal2_Entry(const OTPassContext& cx, OBObjectFile* unit, const char* name, const char* section,
                      SCT_SUB_OPT* sub, uint32_t literalOffset, uint32_t movOffset) {
    INOffsetEntry* e = in_Offset_Find_Insert(sub, literalOffset);
    if (!e) return -1;
    auto* r = static_cast<OFFINF_KX*>(e->value);
    if (!r || !(r->off_inst_kind & INST_LITR)) {
        in_internal(cx.reader, "8009", __LINE__, CMString("IOP: Literal2 Addition Literal Not Found:") + section, name);
        return -1;
    }
    auto* literal = static_cast<LITRINF*>(r->off_infptr);
    if (!literal || literal->litr_refcnt != 0) {
        in_internal(cx.reader, "8009", __LINE__, CMString("IOP: Literal2 Addition Literal Reference Exist:") + section,
                    name);
        return -1;
    }
    in_Make_Dummy_MOVINF(cx, unit, name, sub, literal, movOffset, true);
    return 0;
}

int in_Cmplinfv5_Literal2Dev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                             const uint8_t*) {
    const char* formatText = "IOP: Illegal Literal2 Addition Information :";
    INBlockLocation b = in_blockLocation(cx.reader, IOP_LITERAL2);
    in_dumpBlock("in_Cmplinfv5_Literal2Dev", start, b);
    const uint8_t* c = start + b.m_offset;
    const uint8_t* end = c + b.m_size;
    while (c < end) {
        oc_poll();
        if (!in_IOP_Fits(c, end, 8)) {
            in_internal(cx.reader, "8009", __LINE__, CMString(formatText) + "Format!", name);
            return -1;
        }
        uint32_t sectionIndex = in_IOP_Get4(&c);
        uint32_t items = in_IOP_Get4(&c);
        const char* section = nullptr;
        SCT_SUB_OPT* sub =
            pieceOf(cx, unit, name, sectionIndex, "IOP: Literal2 Addition Section Not Found:", formatText, &section);
        if (!sub) return -1;
        if (!in_IOP_Fits(c, end, 9ull * items)) {
            in_internal(cx.reader, "8009", __LINE__, CMString(formatText) + section, name);
            return -1;
        }
        if (!in_Offset_Index_Make(sub)) return -1;
        for (uint32_t i = 0; i < items; ++i) {
            oc_poll();
            uint8_t flags = *c++;
            uint32_t literalOffset = in_IOP_Get4(&c);
            uint32_t movOffset = in_IOP_Get4(&c);
            if ((flags & 0xC0) != 0xC0) {
                sub->sub_opt_inf |= SUBINF_FORBID;
            } else if (!(sub->sub_opt_inf & SUBINF_FORBID) &&
                       in_Literal2_Entry(cx, unit, name, section, sub, literalOffset, movOffset) != 0) {
                return -1;
            }
        }
    }
    return 0;
}

int in_Check_Literal_Mov_Chain(const OTPassContext& cx, OBObjectFile* unit, const char* name) {
    for (CMPosition p = unit->m_records.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        for (SCT_SUB_OPT* sub = in_Find_SCT_SUB_OPT(p); sub; sub = sub->sub_opt_nexttblp) {
            if (sub->sub_opt_inf & SUBINF_FORBID) continue;
            for (const auto* l = static_cast<const LITRINF*>(sub->sub_opt_litrtopp); l; l = l->litr_nexttblp) {
                oc_poll();
                if (l->litr_addrflag == 1 && !l->litr_movoffp) {
                    in_internal(cx.reader, "8009", __LINE__,
                                "MOVINF not Exist for Literal,Literal2 Addition : in_Check_Literal_Mov_Chain(cx).",
                                name);
                    return -1;
                }
            }
        }
    }
    return 0;
}
