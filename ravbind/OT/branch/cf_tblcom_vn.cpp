// The direct form of the branch pass on the VN family: each branch the length
// check changes is rewritten at once through the object-update services, in
// one fixed order (gaps, offset records, symbols, code, piece sizes,
// debugging information), so that the next branch is measured on the moved
// code.  A branch that no longer reaches either takes a longer form in place
// or, for a conditional branch, becomes the opposite short branch over an
// inserted jump: the short branch then aims at a label constant behind the
// jump, which the update services move with the code, and the jump takes
// the branch's target with a relocation of its own.
#include <algorithm>
#include <cstring>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/branch/cf_main_vn.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "OT/cf_main";

// The records the walk passes over: deleted, absolute, register-indirect
// and data records.
constexpr uint8_t kNotBranch = OFFVN_DEL_ON | OFFVN_OFF_DEL_ON | OFFVN_ABS | OFFVN_INDREG | OFFVN_DATAINCODE;

uint32_t sectionOffset(const OFFINF_VN* r) {
    return oc_obtoseoff_byPos(r->objfil_posp, r->obsecsub_posp, r->secoffset);
}

bool optimizedFile(CMPosition file) {
    const OBObjectFile* f = file ? OBObjectFileList::at(file) : nullptr;
    const MDL_OPT* m = f ? oc_getMdlOpt(f) : nullptr;
    return m && (m->mdl_inf & MDL_IOPINC);
}

// The object-update steps of one filled change record, first to last (1 the
// ORG/ALIGN gaps, 2 the offset records, 3 the symbols, 4 the code, 5 the
// piece sizes, 6 the debugging information at debugOffset).  A record made
// for inserted code joins the offset chain behind after once the records
// behind the insertion have moved.
bool updateSteps(const OTPassContext& cx, const OFFINF_VN* r, CODCH& c, int first, int last, uint32_t debugOffset,
                 OFFINF_VN* inserted = nullptr, OFFINF_VN* after = nullptr) {
    const CMPosition f = c.obf_pos, q = r->secsub_posp;
    OBSectionSub* piece = SUB_AT(q);
    if (!piece || !piece->m_object) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return false;
    }
    OCUpdateContext& context = oc_updateContext(cx.tables);
    context.displacementRecheckPending = 0;
    context.insertAtSymbolStart = 0;
    const uint32_t o = c.chg_ob_off;
    for (int step = first; step <= last; ++step) {
        switch (step) {
        case 1: oc_Update_OR_AL_INF(cx.tables, f, q, o, &c); break;
        case 2:
            oc_update_offset(cx, f, q, o, &c);
            if (inserted)
                oc_offchain(cx.tables, f, q, sectionOffset(inserted), reinterpret_cast<OFFINF_KX*>(inserted),
                            reinterpret_cast<OFFINF_KX*>(after));
            break;
        case 3:
            oc_update_symoff(cx, f, q, o, &c);
            break;
        case 4:
            oc_codechg_obj(cx, q, piece->m_object, &c);
            break;
        case 5:
            oc_update_secsub(cx, f, q, &c);
            break;
        case 6:
            oc_update_debug(cx, f, q, debugOffset, &c, 0);
            break;
        default: break;
        }
    }
    return true;
}

// A relocation a change record carries starts at the record's offset.
void placeRelocation(const OTPassContext& cx, OCRelPos relocation, uint32_t instructionTop) {
    OBRelocationList* list = cx.tables.m_relocations;
    if (list && relocation != OC_NOREL) list->setInstructionTop(oc_relIndex(cx, relocation), instructionTop);
}

bool relocationIndex(const OTPassContext& cx, const OFFINF_VN* r, uint32_t& index) {
    OBRelocationList* list = cx.tables.m_relocations;
    if (!r->reltblp_posp || !list) return false;
    index = oc_relIndex(cx, r->reltblp_posp);
    return index < list->getCount();
}

// The piece and the branch's relocation that an expansion over an inserted
// jump edits; false (after the internal error) when either is missing or the
// branch is relocated against a label difference, which the expansions do
// not carry over.
bool expansionRecords(const OTPassContext& cx, const OFFINF_VN* r, const OBSectionSub*& piece, uint32_t& index) {
    const CMPosition q = r->secsub_posp;
    piece = q ? SUB_AT(q) : nullptr;
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return false;
    }
    index = 0;
    if (!relocationIndex(cx, r, index)) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return false;
    }
    if (r->off_inf & OFFVN_DBL_LABEL) {
        oc_internal("8703", kSource, __LINE__, "Not support Label-Label rerocation.", "cf_expand_bccjmp()");
        return false;
    }
    return true;
}


// The jump an expansion inserts names the branch's target (terms, the
// branch's relocation as it was); the branch names the place behind the
// jump, as its piece's section symbol plus value and a label constant that
// the update services keep on that place.  False after the internal error.
bool aimBehindJump(const OTPassContext& cx, const OFFINF_VN* r, uint32_t index, uint32_t off, uint32_t value,
                   std::vector<OBRelocationTerm>& terms) {
    OBRelocationList* list = cx.tables.m_relocations;
    const CMPosition q = r->secsub_posp;
    const OBSectionSub* piece = SUB_AT(q);
    const OCRelPos branchRel = r->reltblp_posp;
    const OBRelocation rel = list->get(index);
    terms.clear();
    for (uint32_t t = 0; t < rel.termCount(); ++t) terms.push_back(rel.term(t));
    if (terms.empty() || !terms.front().m_symbol) {
        oc_internal("8715", kSource, __LINE__, "Destination symbol Nothing !!", "cf_expand_bccjmp()");
        return false;
    }
    const CMPosition section = in_Search_OBSecSub_to_OBSymbol(cx, q, 0x10);
    SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(cx.tables, r->objfil_posp, piece, off, 1, "cf_expand_bccjmp()");
    REL_OPT* branchOpt = oc_getRelOpt(*list, branchRel);
    auto* label = section && owner && branchOpt ? oc_make<SCONST>() : nullptr;
    if (!label) {
        if (!section) oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return false;
    }
    OBRelocationTerm aimed = terms.front();
    aimed.m_symbol = section;
    aimed.m_addend = static_cast<int32_t>(value);
    list->setTerm(index, 0, aimed);
    label->sc_flg = SC_MADE;
    label->sc_termno = 0;
    label->sc_addend = static_cast<int32_t>(value);
    label->sc_secsub_posp = q;
    label->sc_obsecsub_posp = r->obsecsub_posp;
    label->sc_relpos = branchRel;
    SCONST** tail = reinterpret_cast<SCONST**>(&owner->sub_opt_sconstptr);
    while (*tail) {
        oc_poll();
        tail = &(*tail)->sc_next;
    }
    *tail = label;
    branchOpt->rel_opt_sconstptr = label;
    branchOpt->rel_opt_accinf = 0;
    return true;
}

// The record of the jump an expansion inserts behind its branch: the
// branch's record as it was, at the given distance behind it, with the
// jump's kind and no displacement or relocation yet.  Null when no memory is
// left (the allocation has said so).
OFFINF_VN* newJumpRecord(const OFFINF_VN* r, uint32_t distance, uint32_t kind) {
    auto* jump = oc_make<OFFINF_VN>();
    if (!jump) return nullptr;
    *jump = *r;
    jump->nexttblp = nullptr;
    jump->secoffset = r->secoffset + distance;
    jump->off_bra_kind = jump->off_bra_kindc = kind;
    jump->off_disp = jump->off_dispc = 0;
    jump->reltblp_posp = OC_NOREL;
    return jump;
}

// The inserted jump's own relocation, placed at the jump and searched for
// itself, counted as a short absolute reference.
void attachJumpRelocation(const OTPassContext& cx, OFFINF_VN* jump, OCRelPos rel, uint32_t jumpAt) {
    placeRelocation(cx, rel, jumpAt);
    if (REL_OPT* o = oc_getRelOpt(*cx.tables.m_relocations, rel)) {
        o->rel_srchtbl_posp = rel;
        o->rel_opt_accinf = SABS_CNT;
    }
    jump->reltblp_posp = rel;
}

// The update steps of an inserted jump: its record joins the chain behind
// the branch, then the symbols, code and sizes follow, and the debugging
// information moves from the branch on.
void updateInsertedJump(const OTPassContext& cx, OFFINF_VN* jump, OFFINF_VN* branch, CODCH& insert, uint32_t off) {
    cx.branch.advanceFlag = 1;
    updateSteps(cx, jump, insert, 1, 2, insert.chg_ob_off, jump, branch);
    updateSteps(cx, jump, insert, 3, 5, insert.chg_ob_off);
    updateSteps(cx, jump, insert, 6, 6, off);
}
}  // namespace

uint16_t cf_chgcode(const OTPassContext& cx, OFFINF_VN* r, int32_t d, uint16_t mode, uint32_t id, uint32_t newKind,
                    CODCH& c) {
    const uint32_t oldKind = r->off_bra_kind;
    // A displacement the code holds counts from the end of the instruction:
    // a form of another length moves its origin.
    int32_t adj = 0;
    if (!(oldKind & VNBRA_REL)) {
        if ((newKind & VNBRA_D8) && !(oldKind & VNBRA_D8)) adj = 2;
        else if (!(newKind & VNBRA_D8) && (oldKind & VNBRA_D8)) adj = -2;
    }
    r->off_bra_kindc = oldKind;
    r->off_disp = static_cast<uint32_t>(d);
    r->off_bra_kind = newKind;
    if (!cf_codtblmk1(mode, id, r, d, c)) return 0;
    if (newKind & VNBRA_REL) {
        if (!r->reltblp_posp) {
            oc_internal("8704", kSource, __LINE__, "Illegal Parameter(off_reltbl_posp NULL)", "cf_chgcode()");
            return 0;
        }
        if (!cf_relrawchg(cx, r)) return 0;
        c.chg_rel_posp = r->reltblp_posp;
        placeRelocation(cx, r->reltblp_posp, c.chg_ob_off);
    }
    r->off_disp = static_cast<uint32_t>(d + adj);
    return updateSteps(cx, r, c, 1, 2, c.chg_ob_off) ? 1 : 0;
}

void cf_expand_bccjmp(const OTPassContext& cx, OFFINF_VN* r, int32_t d, uint32_t target, uint16_t mode, uint32_t id,
                      uint32_t newKind) {
    if (!r->objfil_posp) {
        oc_internal("8703", kSource, __LINE__, "Illgal Parameter(obf_pos NULL)", "cf_expand_bccjmp()");
        return;
    }
    const OBSectionSub* piece = nullptr;
    uint32_t index = 0;
    if (!expansionRecords(cx, r, piece, index)) return;
    const CMPosition q = r->secsub_posp;
    OBRelocationList* list = cx.tables.m_relocations;
    const OCRelPos branchRel = r->reltblp_posp;
    const uint32_t off = sectionOffset(r);
    const uint32_t oldKind = r->off_bra_kind;
    const uint32_t oldEnd = off + ((id == 10 || id == 17) ? 4 : 2);
    const bool far = (id == 16 || id == 17) && target >= 0x1000000;
    const uint32_t jumpKind = VNBRA_REL | VNBRA_JMP | (far ? VNBRA_ADDR32 : 0u);

    OFFINF_VN* jump = newJumpRecord(r, 2, jumpKind);
    if (!jump) return;

    std::vector<OBRelocationTerm> terms;
    if (!aimBehindJump(cx, r, index, off, oldEnd, terms)) {
        std::free(jump);
        return;
    }

    // The branch: the opposite condition, short, over the jump.
    r->off_inf &= 0x7D;
    r->off_bra_kindc = oldKind;
    r->off_bra_kind = newKind;
    r->off_disp = 0;
    CODCH c{};
    if (!cf_codtblmk1(mode, id, r, 4, c) || !cf_relrawchg(cx, r)) {
        std::free(jump);
        return;
    }
    c.chg_rel_posp = branchRel;
    placeRelocation(cx, branchRel, off);
    updateSteps(cx, r, c, 1, 6, off);
    r->off_bra_kindc = newKind;
    r->off_dispc = static_cast<uint32_t>(d);

    // The jump, behind the short branch, with its own relocation.
    const uint32_t jumpAt = off + 2;
    terms.front().m_offset = jumpAt + (far ? 2 : 1);
    const OCRelPos jumpRel = cf_makeRelocation(cx, branchRel, list->get(index).module(), q, jumpAt + (far ? 2 : 1),
                                               terms.data(), static_cast<uint32_t>(terms.size()));
    if (jumpRel == OC_NOREL) {
        std::free(jump);
        return;
    }
    attachJumpRelocation(cx, jump, jumpRel, jumpAt);
    CODCH insert{};
    if (!cf_codtblmk2(2, jump, insert) || !cf_relrawchg(cx, jump)) {
        std::free(jump);
        return;
    }
    insert.chg_rel_posp = jumpRel;
    updateInsertedJump(cx, jump, r, insert, off);
}

uint16_t cf_chgcode_exp18_20(const OTPassContext& cx, OFFINF_VN* r, int32_t d, uint16_t mode, uint32_t id,
                             uint32_t newKind) {
    if (!r->objfil_posp) {
        oc_internal("8703", kSource, __LINE__, "Illgal Parameter(obf_pos NULL)", "cf_chgcode_exp18_20()");
        return 0;
    }
    const CMPosition q = r->secsub_posp;
    OBSectionSub* piece = q ? SUB_AT(q) : nullptr;
    if (!piece || !piece->m_object) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return 0;
    }
    const uint32_t off = sectionOffset(r);
    PSDTBL t{};
    EA_TBL_VN ea[2]{};
    t.psd_eatbl[0] = &ea[0];
    t.psd_eatbl[1] = &ea[1];
    if (!cf_movableDelaySlot(cx, r, t)) return 0;
    const uint8_t* slot = piece->m_object->data() + off + 2;
    const uint8_t moved[2] = {slot[0], slot[1]};

    // A relocation of the delay-slot instruction goes with it, 2 bytes nearer
    // the start, in front of the branch's own, with the optimizer's record.
    OBRelocationList* list = cx.tables.m_relocations;
    OCRelPos copy = OC_NOREL;
    if (t.psd_rel_posp && list) {
        const uint32_t from = oc_relIndex(cx, t.psd_rel_posp);
        const OBRelocation rel = list->get(from);
        std::vector<OBRelocationTerm> terms;
        for (uint32_t k = 0; k < rel.termCount(); ++k) terms.push_back(rel.term(k));
        for (OBRelocationTerm& term : terms) term.m_more = 1;
        terms.back().m_more = 0;
        terms.front().m_offset = rel.offset() - 2;
        const uint32_t at = r->reltblp_posp ? oc_relIndex(cx, r->reltblp_posp) : 0;
        if (terms.empty() || at > list->getCount() || list->insert(at, rel.piece(), terms.data(),
                                                                    static_cast<uint32_t>(terms.size())) != 0) {
            oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
            return 0;
        }
        oc_clearRelocationCaches(cx.tables);
        const uint32_t original = oc_relIndex(cx, t.psd_rel_posp);
        list->setInstructionTop(at, off);
        list->setOptimizeInfo(at, list->getOptimizeInfo(original));
        list->setOptimizeInfo(original, nullptr);
        copy = list->slotAt(at) + 1;
    }

    // The delay-slot instruction in front of the branch.
    CODCH c{};
    std::memcpy(c.chg_code, moved, 2);
    c.chg_flg = COD_ADD | COD_LABEL;
    c.chg_new_sz = 2;
    c.chg_old_sz = 0;
    c.chg_ob_off = off;
    c.obf_pos = r->objfil_posp;
    c.chg_rel_posp = copy;
    if (!updateSteps(cx, r, c, 1, 6, off)) return 0;
    // The old delay slot goes.
    c = CODCH{};
    c.chg_flg = COD_DEL;
    c.chg_new_sz = 0;
    c.chg_old_sz = 2;
    c.chg_ob_off = off + 4;
    c.obf_pos = r->objfil_posp;
    c.chg_rel_posp = OC_NOREL;
    if (!updateSteps(cx, r, c, 1, 5, off + 4) || !updateSteps(cx, r, c, 6, 6, off)) return 0;
    // The branch, now behind the moved instruction, widened.
    const uint32_t oldKind = r->off_bra_kind;
    r->off_bra_kindc = oldKind;
    r->off_bra_kind = newKind;
    c = CODCH{};
    if (!cf_codtblmk1(mode, id, r, d, c)) return 0;
    if (newKind & VNBRA_REL) {
        if (!cf_relrawchg(cx, r)) return 0;
        c.chg_rel_posp = r->reltblp_posp;
        placeRelocation(cx, r->reltblp_posp, c.chg_ob_off);
    }
    if (!updateSteps(cx, r, c, 1, 6, c.chg_ob_off)) return 0;
    r->off_bra_kindc = newKind;
    r->off_dispc = static_cast<uint32_t>(d);
    return 1;
}

void cf_chgcode_exp_bra_bc_bs(const OTPassContext& cx, OFFINF_VN* r, int32_t d, uint32_t target, uint16_t mode,
                              uint32_t id, uint32_t newKind) {
    if (!r->objfil_posp) {
        oc_internal("8703", kSource, __LINE__, "Illgal Parameter(obf_pos NULL)", "cf_expand_bccjmp()");
        return;
    }
    // The inserted jump's form: @aa:32 only where the CPU has it, and no
    // jump at all where the CPU has no absolute jump for the target.
    const uint32_t family = cx.branch.savedCpuKind;
    bool far = false;
    if (family & 0x400) far = target >= 0x1000000;
    else if (!(family & 0xB00) || target >= 0x1000000) return;
    const OBSectionSub* piece = nullptr;
    uint32_t index = 0;
    if (!expansionRecords(cx, r, piece, index)) return;
    const CMPosition q = r->secsub_posp;
    OBRelocationList* list = cx.tables.m_relocations;
    const OCRelPos branchRel = r->reltblp_posp;
    const uint32_t off = sectionOffset(r);
    const uint32_t oldKind = r->off_bra_kind;
    const uint32_t shortLength = cf_bitbra_len(oldKind) - ((oldKind & VNBRA_D8) ? 0 : 2);
    const uint32_t jumpAt = off + shortLength;
    const uint32_t jumpSize = far ? 6 : 4;
    const uint32_t jumpKind = VNBRA_REL | (id >= 45 ? VNBRA_JSR : VNBRA_JMP) | (far ? VNBRA_ADDR32 : 0u);
    // A memory operand's address relocation lies in front of the branch's
    // in the list; the replaced code carries that one.
    OCRelPos carried = branchRel;
    if (!(oldKind & VNBRA_BIT_REGISTER) && index > 0) {
        const OBRelocation before = list->get(index - 1);
        if (before.piece() == q && before.offset() >= off) carried = oc_relPosAt(cx, index - 1);
    }

    OFFINF_VN* jump = newJumpRecord(r, shortLength, jumpKind);
    if (!jump) return;
    std::vector<OBRelocationTerm> terms;
    if (!aimBehindJump(cx, r, index, off, jumpAt, terms)) {
        std::free(jump);
        return;
    }

    // The bit test: the opposite one, short, over the jump.
    r->off_inf &= 0x7D;
    r->off_bra_kindc = oldKind;
    r->off_bra_kind = newKind;
    r->off_disp = 0;
    CODCH c{};
    if (!cf_codtblmk1(mode, id, r, static_cast<int32_t>(jumpSize), c) || !cf_relrawchg(cx, r)) {
        std::free(jump);
        return;
    }
    c.chg_rel_posp = carried;
    placeRelocation(cx, carried, off);
    updateSteps(cx, r, c, 1, 6, off);
    r->off_bra_kindc = newKind;
    r->off_dispc = static_cast<uint32_t>(d);

    // The jump behind it; its relocation is made once the jump is in.
    CODCH insert{};
    if (!cf_codtblmk2(2, jump, insert)) {
        std::free(jump);
        return;
    }
    insert.chg_rel_posp = OC_NOREL;
    updateInsertedJump(cx, jump, r, insert, off);
    const uint32_t field = jumpAt + (far ? 2 : 1);
    terms.front().m_offset = field;
    terms.front().m_addend = 0;
    for (size_t k = 1; k < terms.size(); ++k) terms[k] = OBRelocationTerm{};
    const OCRelPos jumpRel = cf_makeRelocation(cx, branchRel, list->get(index).module(), q, field, terms.data(),
                                               static_cast<uint32_t>(terms.size()));
    if (jumpRel == OC_NOREL) return;
    attachJumpRelocation(cx, jump, jumpRel, jumpAt);
    cf_relrawchg(cx, jump);
}

void cf_chgcode_exp10_11(const OTPassContext& cx, OFFINF_VN* r, int32_t d, uint32_t target, uint16_t mode,
                         uint32_t id, uint32_t newKind) {
    if (!r->reltblp_posp) {
        oc_internal("8767", kSource, __LINE__, "pOff->off_reltbl_posp is NULL", "cf_chgcode_exp10_11()");
        return;
    }
    cf_expand_bccjmp(cx, r, d, target, mode, id, newKind);
}

void cf_tblcom(const OTPassContext& cx, OFFINF_VN* r, int32_t d, uint32_t target, uint16_t mode, uint32_t id,
               uint32_t newKind) {
    if (!r) {
        oc_internal("8700", kSource, __LINE__, "Illgal Parameter(pOff NULL or chg_kid limit over)", "cf_tblcom()");
        return;
    }
    if (!r->objfil_posp) {
        oc_internal("8703", kSource, __LINE__, "Illgal Parameter(obf_pos NULL)", "cf_tblcom()");
        return;
    }
    if (!r->secsub_posp || !SUB_AT(r->secsub_posp)) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    CODCH c{};
    bool applied = false;
    switch (mode) {
    case CF_CHG_DELETE:
        r->off_disp = static_cast<uint32_t>(d);
        r->off_bra_kind = newKind;
        applied = cf_codtblmk2(3, r, c) && updateSteps(cx, r, c, 1, 2, c.chg_ob_off);
        break;
    case CF_CHG_SHORTEN:
        if (id == 10 || id == 11) {
            oc_internal("8707", kSource, __LINE__, "", "");
            return;
        }
        applied = cf_chgcode(cx, r, d, mode, id, newKind, c);
        break;
    case CF_CHG_EXPAND:
        if (id == 10 || id == 11 || id == 16 || id == 17) return cf_chgcode_exp10_11(cx, r, d, target, mode, id, newKind);
        if (id >= 18 && id <= 20) {
            cf_chgcode_exp18_20(cx, r, d, mode, id, newKind);
            return;
        }
        if (id >= 29 && id <= 52) return cf_chgcode_exp_bra_bc_bs(cx, r, d, target, mode, id, newKind);
        applied = cf_chgcode(cx, r, d, mode, id, newKind, c);
        break;
    default:
        return;
    }
    if (!applied) return;
    updateSteps(cx, r, c, 3, 6, c.chg_ob_off);
    r->off_bra_kindc = r->off_bra_kind;
    r->off_dispc = r->off_disp;
}

void cf_branch_direct_vn(const OTPassContext& cx) {
    // Twice: the first walk's deletions and shortenings bring further
    // branches within reach of a shorter form.
    for (int walk = 0; walk < 2; ++walk) {
        cf_forEachPlacedRecord(kSource, [&](OBStartManage*, SCT_SUB_OPT* s) {
            if (!s->sub_opt_obsecsub_posp) {
                oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
                return false;
            }
            if ((s->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID)) ||
                !optimizedFile(s->sub_opt_objfil_posp))
                return true;
            for (auto* r = reinterpret_cast<OFFINF_VN*>(s->sub_opt_offinftopp); r; r = r->nexttblp) {
                oc_poll();
                if ((r->off_inf & kNotBranch) || oc_check_entry(cx, s, sectionOffset(r))) continue;
                int32_t d = 0;
                uint32_t target = 0;
                if (cf_brlen(cx, r, d, target)) continue;
                uint32_t id = 0, newKind = 0;
                int32_t newDisp = 0;
                const uint16_t mode = cf_lenchk(cx, r, d, target, id, newKind, newDisp);
                if (mode == CF_CHG_NONE) continue;
                cf_tblcom(cx, r, newDisp, target, mode, id, newKind);
                if (cx.branch.advanceFlag) {
                    cx.branch.advanceFlag = 0;
                    if (r->nexttblp) r = r->nexttblp;
                }
            }
            return true;
        });
    }
}
