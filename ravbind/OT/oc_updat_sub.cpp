// The object pieces and the section piece after an edit: the edited object
// piece and its section piece change size, the object pieces behind it move,
// a RAM twin changes with its ROM half, and an emptied object piece is marked
// deleted by optimization.  On the KX family the edit's gaps follow as edits
// of their own.
#include <cstdio>

#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OT/oc_psdtbl.h"
#include "OT/oc_serch.h"
#include "OT/oc_relayout.h"
#include "OT/oc_updat.h"

namespace {
const char kSource[] = "OT/oc_updat_sub";

// The RAM twin of a ROM piece of a rom-option pair (its RAM link is the
// twin's 1-based place in the piece list), or null.
OBSectionSub* twinOf(const OBSectionSub* piece) {
    OBLinkModel* model = oc_linkTables().m_model;
    if (!model || piece->m_romLink != 0xFFFFFFFEu || !piece->m_ramLink) return nullptr;
    return static_cast<OBSectionSub*>(model->m_pieces.m_pieces.getAtIndex(piece->m_ramLink - 1));
}
}  // namespace

OBSectionSub* oc_update_secsub(CMPosition obf, CMPosition piecePos, const CODCH* record) {
    if (!obf || !piecePos || !record) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_update_secsub()");
        return nullptr;
    }
    oc_unitsubposchk(obf, piecePos);
    OBSectionSub* piece = SUB_AT(piecePos);
    const bool kx = (cpumod & CPUMOD_KX) != 0;
    const GAPINF* gap = kx ? record->chg_gaptblp : nullptr;
    CODCH current = *record;
    uint16_t kind = oc_codetbl_check(&current);
    if (kind == CODE_CHG_EQ) return piece;
    for (bool first = true;; first = false) {
        if (kx && first && kind == CODE_DEL) {
            uint32_t opened = 0;
            while (gap && gap->Gap_update == GAP_ADD) {
                opened += uint32_t(int32_t(gap->Gap_Size));
                gap = gap->gap_next;
            }
            if (opened >= current.chg_old_sz) return piece;
            current.chg_old_sz -= opened;
        }
        SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(obf, piece, current.chg_ob_off, 1, "oc_update_secsub");
        if (!owner) return piece;
        if (!owner->sub_opt_objfil_posp) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return piece;
        }
        if (owner->sub_opt_inf & SUBINF_ABSOLUTE_ACCESS) {
            oc_internal("8996", kSource, __LINE__, "This Symbol is Absolute Area", "oc_update_secsub()");
            return piece;
        }
        uint32_t p = current.chg_ob_off, d = 0;
        uint16_t direction = oc_codetbl_range(kind, &p, &d, &current) == 1 ? 1 : 0;
        oc_add_or_al_gapsize(owner, &direction, &d);
        const bool shrink = direction == 1;
        auto by = [&](uint32_t v) { return shrink ? v - d : v + d; };
        OBObjectSectionSub* objectPiece = oc_getObObSub(owner, "oc_update_secsub");
        piece->m_size = by(piece->m_size);
        if (objectPiece) objectPiece->m_size = by(objectPiece->m_size);
        for (SCT_SUB_OPT* later = owner->sub_opt_nexttblp; later; later = later->sub_opt_nexttblp) {
            oc_poll();
            if (!later->sub_opt_objfil_posp) {
                oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
                return piece;
            }
            if (OBObjectSectionSub* o = oc_getObObSub(later, "oc_update_secsub")) o->m_offset = by(o->m_offset);
        }
        if (objectPiece && objectPiece->m_size == 0) owner->sub_opt_inf |= SUBINF_DELETED;
        if (OBSectionSub* twin = twinOf(piece)) twin->m_size = by(twin->m_size);
        // The pieces behind move on their alignment, the section takes its
        // new size, and literal constants follow the insertion.
        oc_add_subaln(owner);
        if (cd_checkItem("OC_DUMP", 30007)) {
            printf("pSub->Size=%#x\n", static_cast<unsigned>(piece->m_size));
            if (piece->m_object && piece->m_object->getSize() != piece->m_size) {
                printf("Sub Size=%#x <->Obj Size=%#x\n", static_cast<unsigned>(piece->m_size),
                       static_cast<unsigned>(piece->m_object->getSize()));
                printf("Diff\n");
            }
        }
        uint32_t at = 0;
        if (!gap || !oc_GetGapCode(obf, piecePos, &at, &current, gap)) break;
        gap = gap->gap_next;
        kind = oc_codetbl_check(&current);
        if (kind == CODE_CHG_EQ) break;
    }
    return piece;
}
