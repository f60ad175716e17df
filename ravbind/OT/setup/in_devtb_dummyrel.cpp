// Dummy relocations around the KX string pass.  In the developer mode of the
// string pass every literal-pool word whose value no relocation carries gets
// a relocation of its own (no symbol, the value as addend) before the pass, so
// that the pass can treat every pool word alike; after the pass the made
// relocations go again and the list holds what it held before.  A literal's
// record remembers in off_relflg why it got none (not a literal, not a word a
// relocation may carry, one already there) or that one was made.
#include <cstdlib>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_devtb";

constexpr uint8_t R_KX_DIR32 = 1;
constexpr uint8_t R_KX_DIR16 = 33;

LITRINF* literalOf(const OFFINF_KX* record) { return static_cast<LITRINF*>(record->off_infptr); }
}  // namespace

int in_Check_Code_SectionSub(CMPosition piecePos, const OBObjectSectionSub* piece, SCT_SUB_OPT** record) {
    if (!piecePos || !piece || !record) {
        oc_internal("8011", kSource, __LINE__, "OBS Class POSITION or pointer is NULL!", "in_Check_Code_SectionSub");
        return 0;
    }
    *record = in_Find_SCT_SUB_OPT(piecePos);
    if (!*record) return 0;
    return ((*record)->sub_opt_sctinf & SCTINF_PROGRAM) ? 1 : 0;
}

OCRelPos in_make_dummy_relocation(const OTPassContext& cx, OFFINF_KX* entry, const OBObjectSectionSub* piece,
                                  OBSectionSub* sectionSub) {
    LITRINF* literal = literalOf(entry);
    uint32_t position = piece->m_offset + entry->secoffset;
    if (oc_search_reltbl_byObj(cx, sectionSub->m_object, position) != OC_NOREL) {
        oc_internal("8051", kSource, __LINE__, "Bad Offset: Same Offset Exist! For OBRelocation",
                    "in_make_dummy_relocation");
        return OC_NOREL;
    }
    uint32_t size = literal->litr_size4 ? 4 : 2;
    uint32_t value = 0;
    if (!sectionSub->m_object || !sectionSub->m_object->get(position, size, value)) {
        oc_internal("8051", kSource, __LINE__, "Bad Offset: Literal lies past the object code",
                    "in_make_dummy_relocation");
        return OC_NOREL;
    }
    if (size == 2) {
        entry->off_relflg = OFF_REL_OFF | OFF_REL_WORD;
    } else {
        entry->off_relflg |= OFF_REL_OFF;
        entry->off_relflg &= static_cast<uint8_t>(~OFF_REL_NON);
    }
    OBRelocationTerm term;
    term.m_type = size == 2 ? R_KX_DIR16 : R_KX_DIR32;
    // A 2-byte pool word is sign-extended by its MOV.W, so its value is too.
    term.m_addend = size == 2 ? static_cast<int16_t>(value) : static_cast<int32_t>(value);
    term.m_offset = position;
    OCRelPos made = oc_make_reltbl(cx, sectionSub->m_module, entry->secsub_posp, position, &term, 1, 0);
    if (made == OC_NOREL) return OC_NOREL;
    OBRelocationList& list = *cx.tables.m_relocations;
    REL_OPT* opt = oc_getRelOpt(list, made);
    if (!opt) {
        opt = oc_make<REL_OPT>(1);
        if (!opt) return OC_NOREL;
        list.setOptimizeInfo(oc_relIndex(cx, made), opt);
    }
    opt->rel_opt_accinf = (opt->rel_opt_accinf & 0xFF0000FFu) | (1u << 8) | (size << 16);
    opt->rel_srchtbl_posp = made;
    return made;
}

void in_Make_Dummy_Relocations(const OTPassContext& cx, CMPosition piecePos, const OBObjectSectionSub* piece,
                               OBSectionSub* sectionSub) {
    SCT_SUB_OPT* record = nullptr;
    if (in_Check_Code_SectionSub(piecePos, piece, &record) != 1 || (record->sub_opt_inf & SUBINF_FORBID)) return;
    for (OFFINF_KX* o = record->sub_opt_offinftopp; o; o = o->next) {
        oc_poll();
        if (o->off_inf & DEL_ON) continue;
        LITRINF* literal = literalOf(o);
        if (!(o->off_inst_kind & INST_LITR) || !literal)
            o->off_relflg = OFF_REL_NON;
        else if (literal->litr_addrflag != 1)
            o->off_relflg = OFF_REL_GAP;
        else if (literal->litr_reltbl_posp != OC_NOREL)
            o->off_relflg = OFF_REL_MAKE;
        else
            literal->litr_reltbl_posp = in_make_dummy_relocation(cx, o, piece, sectionSub);
    }
}

void in_Remove_Dummy_Relocations(const OTPassContext& cx, CMPosition piecePos, const OBObjectSectionSub* piece,
                                 OBSectionSub*) {
    SCT_SUB_OPT* record = nullptr;
    if (in_Check_Code_SectionSub(piecePos, piece, &record) != 1) return;
    for (OFFINF_KX* o = record->sub_opt_offinftopp; o; o = o->next) {
        oc_poll();
        if (o->off_relflg & (OFF_REL_NON | OFF_REL_GAP | OFF_REL_MAKE)) {
            o->off_relflg = OFF_REL_NON;
            continue;
        }
        // Only the relocations that key 1 made go: a record it never saw (one
        // deleted then, or in a forbidden piece) may hold the literal's own.
        LITRINF* literal = literalOf(o);
        if ((o->off_inst_kind & INST_LITR) && literal && literal->litr_reltbl_posp != OC_NOREL) {
            OBRelocationList& list = *cx.tables.m_relocations;
            REL_OPT* opt = oc_getRelOpt(list, literal->litr_reltbl_posp);
            if (opt && ((opt->rel_opt_accinf >> 8) & 0xFF) == 1) {
                // The list keeps only the pointer: the record goes with its
                // relocation, not with the list's release of those it holds.
                list.setOptimizeInfo(oc_relIndex(cx, literal->litr_reltbl_posp), nullptr);
                std::free(opt);
                oc_remove_reltbl(cx, literal->litr_reltbl_posp);
                literal->litr_reltbl_posp = OC_NOREL;
            }
        }
        o->off_relflg = static_cast<uint8_t>((o->off_relflg & OFFKX_DBL_LOW) | OFF_REL_NON);
    }
}
