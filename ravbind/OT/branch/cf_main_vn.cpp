/*
 * Walks the branch records of one section sub, measures how far they reach, and files code edits
 * that delete a branch, give it a shorter or longer form, or lead it around an inserted jump.
 * optimizeDepOnCpu_inOBS drives the loop: findNextCandidate gets the displacement from cf_brlen
 * and the change from cf_lenchk and leaves both in the m_ fields, and makeCodeEditInfo picks the
 * maker by change id. cf_lenchk already alters reference and call counts when it decides, so a
 * candidate that ends without an edit goes through undoDecision. Ids are numbered separately for
 * shortening and expanding, so an id has a meaning only together with m_changeKind.
 */
#include "OT/branch/cf_main_vn.h"
#include "OT/codec/oc_chgob_vn.h"

#include <cstdlib>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/branch/cf_main_wz.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_udphase_vn.h"

namespace {

const char kSource[] = "OT/cf_main";

// A record the pass no longer measures: a branch that holds a constant
// displacement, and the jump such a branch jumps over.
constexpr uint8_t kKeepsItsForm = OFFVN_ABS;

constexpr uint32_t kShort = VNBRA_D8, kCondition = VNBRA_CONDITION, kJsr = VNBRA_JSR, kJmp = VNBRA_JMP,
                   kBsr = VNBRA_BSR;

// On these CPUs the BSR and BRA tables below go from the 8-bit form straight to an absolute call
// or jump when the displacement needs 16 bits.
bool cpuShortOnly(const OTPassContext& cx) { return cx.branch.savedCpuKind & 0x3; }
// Selects the change ids and kinds of the 32-bit absolute forms once 16 bits of displacement no
// longer reach.
bool cpuMaximum(const OTPassContext& cx) { return cx.branch.savedCpuKind & 0x400; }

// The offset of a record in its linker section sub.
uint32_t sectionOffset(const OFFINF_VN* r) {
    return oc_obtoseoff_byPos(r->objfil_posp, r->obsecsub_posp, r->secoffset);
}

// The absolute address of the branch; false (8874 reported) without a
// section sub.
bool branchAddress(const OTPassContext& cx, const OFFINF_VN* r, uint32_t& address) {
    // Records without a section sub have no address, so callers give the branch up instead of
    // measuring from 0.
    if (!r->secsub_posp) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return false;
    }
    address = oc_offset_to_abs(cx, r->secsub_posp, sectionOffset(r));
    return true;
}

// The relocation that names a branch's target; false when the record names
// none or its place is not in the list.
bool relocationOf(const OTPassContext& cx, const OFFINF_VN* r, uint32_t& index) {
    // The index is good only while the relocation list stays as it is: inserting or removing an
    // entry can shift it, so it is looked up again from the position after such a step.
    OBRelocationList* list = cx.tables.m_relocations;
    if (!r->reltblp_posp || !list) return false;
    index = oc_relIndex(cx, r->reltblp_posp);
    return index < list->getCount();
}
// No range check here: the index has to come from relocationOf, or from a neighbour that the
// caller has compared with the list's bounds.
OBRelocation relocationAt(const OTPassContext& cx, uint32_t index) { return cx.tables.m_relocations->get(index); }

// The destination symbol: the first term's symbol, its definition for a
// resolved reference.
CMPosition destinationOf(const OTPassContext& cx, const OFFINF_VN* r) {
    uint32_t index = 0;
    if (!relocationOf(cx, r, index)) return nullptr;
    OBRelocation rel = relocationAt(cx, index);
    if (!rel.termCount()) return nullptr;
    CMPosition p = rel.term(0).m_symbol;
    const OBSymbol* s = p ? OBSymbolList::at(p) : nullptr;
    // Section index 0 marks a reference. With a link the definition takes its place, so that the
    // counts go to the defining symbol; without one the reference itself is returned.
    if (s && s->m_sectionIndex == 0 && s->m_link.get()) p = s->m_link.get();
    return p;
}

PFUNC_OPT* functionRecordOf(SYM_OPT* o) {
    // persymp is read as a PFUNC_OPT only under SYM_FUNCTION; for other symbols the result is null
    // and call counts stay untouched.
    return o && (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<PFUNC_OPT*>(o->persymp) : nullptr;
}

SYM_OPT* symOptAt(CMPosition p) {
    const OBSymbol* s = p ? OBSymbolList::at(p) : nullptr;
    return s ? oc_findSymOpt(s) : nullptr;
}

void adjustCallCount(CMPosition destination, int delta) {
    PFUNC_OPT* f = functionRecordOf(symOptAt(destination));
    if (!f) return;
    // The count stops at 0 on the way down, as an unsigned wrap would make an uncalled function
    // look heavily called.
    if (delta > 0) ++f->call_cnt;
    else if (f->call_cnt) --f->call_cnt;
}

// Opposite conditions differ in the lowest bit of their code, so the exclusive or turns code 6
// into 7 and 7 into 6. The result is a short branch that skips an inserted jump whenever the old
// branch would not have been taken.
uint32_t invertedShort(uint32_t kind) {
    return (kind & ~kCondition) | kShort | ((kind & kCondition) ^ 1);
}

// The bit-test operand's form index: 0 for the register form, else 1 to 3
// for @aa:8, @aa:16 and @aa:32.
uint32_t bitTestForm(uint32_t kind) {
    if (kind & VNBRA_BIT_REGISTER) return 0;
    // The size field counts instruction length, not operand size: a long displacement adds one
    // step. An @aa:16 operand is size 1 in the short form and size 2 in the long one, and both
    // give index 2.
    uint32_t size = (kind & VNBRA_BIT_SIZE) >> 16;
    return kind & kShort ? size + 1 : size;
}

uint32_t withBitSize(uint32_t kind, int delta) {
    // A delta of -1 wraps as unsigned and still subtracts one; the mask below then keeps the
    // result inside the field, so the neighbouring bits of the kind never change. Callers pass -1
    // only for long forms, whose size is at least 1.
    uint32_t size = ((kind & VNBRA_BIT_SIZE) >> 16) + static_cast<uint32_t>(delta);
    return (kind & ~VNBRA_BIT_SIZE) | ((size << 16) & VNBRA_BIT_SIZE);
}

// BC and BS exchanged, as a BRA form.
uint32_t otherBraTest(uint32_t kind) {
    uint32_t field = kind & VNBRA_FIELD;
    // The BSR tests map to BRA tests as well, because the inverted test only has to skip the
    // inserted call.
    bool bc = field == VNBRA_BRA_BC || field == VNBRA_BSR_BC;
    return (kind & ~VNBRA_FIELD) | (bc ? VNBRA_BRA_BS : VNBRA_BRA_BC);
}

}  // namespace

// Limits are the largest even values of the signed field, so 126 is the furthest forward reach and
// 127 is refused.
bool cf_fits8(int32_t d) { return d >= -128 && d <= 126; }
bool cf_fits16(int32_t d) { return d >= -32768 && d <= 32766; }

// The instruction's length in bytes, since a displacement counts from the end of the branch. JSR
// and JMP have lengths too, 4 bytes or 6 with a 32-bit address, so that their distance can be
// compared with the branch forms.
uint32_t cf_pcAdjust(uint32_t kind) {
    uint32_t field = kind & VNBRA_FIELD;
    if (!field) return kind & kShort ? 2 : (kind & VNBRA_ADDR32) ? 6 : 4;
    if (field == VNBRA_BRAS) return 2;
    // Indexed by the size field: a short register test has size 0 and is 4 bytes long, the long
    // form of an @aa:32 test has size 3 and is 10.
    static const uint32_t kBitTest[] = {4, 6, 8, 10};
    return kBitTest[(kind & VNBRA_BIT_SIZE) >> 16];
}

// Looks for a shorter kind that still reaches d. It returns the change id with the new kind in nk,
// or 0 with nk equal to the old kind; it changes neither the record nor any count.
uint16_t cf_kindchk_prs(const OTPassContext& cx, const OFFINF_VN* r, int32_t d, uint32_t& nk, int32_t& nd) {
    if (!r) {
        oc_internal("8700", kSource, __LINE__, "Illegal Parameter(pOff NULL)", "cf_kindchk_prs()");
        return 0;
    }
    const uint32_t k = r->off_bra_kind;
    nk = k;
    nd = d;
    // Bit-test branches and the delay-slot branch are left alone here; they can only be expanded.
    if (k & VNBRA_FIELD) return 0;
    const bool far = k & VNBRA_ADDR32;
    if (k & VNBRA_JSR) {
        if (!far) {
            // A near JSR gains only from the 8-bit form: the 16-bit BSR is 4 bytes long, just like
            // the JSR itself.
            if (!cf_fits8(d)) return 0;
            nk = (k & ~VNBRA_JSR) | 0x110;
            return cpuShortOnly(cx) ? 8 : 1;
        }
        if (cf_fits8(d)) {
            nk = (k & ~(VNBRA_ADDR32 | kJsr)) | 0x110;
            return 12;
        }
        // Only the 6-byte far form gets shorter with a 16-bit displacement, from 6 to 4 bytes, and
        // this step is left out when speed is selected.
        if (cx.branch.speedSelected || !cf_fits16(d)) return 0;
        nk = (k & ~(VNBRA_ADDR32 | kShort | kJsr)) | kBsr;
        return 13;
    }
    if (k & VNBRA_JMP) {
        if (!far) {
            if (!cf_fits8(d)) return 0;
            nk = (k & ~VNBRA_JMP) | kShort;
            return cpuShortOnly(cx) ? 9 : 3;
        }
        if (cf_fits8(d)) {
            nk = (k & ~(VNBRA_ADDR32 | kJmp)) | kShort;
            return 15;
        }
        if (cx.branch.speedSelected || !cf_fits16(d)) return 0;
        nk = k & ~(VNBRA_ADDR32 | kShort | kJmp);
        return 16;
    }
    if ((k & kShort) || !cf_fits8(d)) return 0;
    if (k & VNBRA_BSR) {
        nk = k | 0x110;
        return 5;
    }
    nk = k | kShort;
    // Ids 6 and 7 both give the 8-bit form, but cf_lenchk sets an extra limit on 7, so the two
    // must stay apart.
    return (k & 0x7F) == 0 ? 6 : 7;
}

uint16_t cf_kindchk_exp_abs(const OTPassContext& cx, const OFFINF_VN* r, uint32_t k, int32_t, uint32_t& nk, int32_t&) {
    if (k & VNBRA_ADDR32) return 0;
    uint32_t address = 0;
    // 0x1000000 is the first address that 24 bits cannot hold. The displacement plays no part, and
    // a kind that already has the 32-bit address is finished.
    if (!branchAddress(cx, r, address) || address < 0x1000000) return 0;
    nk = k | VNBRA_ADDR32;
    return k & VNBRA_JSR ? 53 : 54;
}

uint16_t cf_kindchk_exp_bras(const OTPassContext& cx, const OFFINF_VN*, uint32_t k, int32_t d, uint32_t& nk, int32_t&) {
    // This form has only an 8-bit displacement, so a longer reach means another instruction: a
    // 16-bit branch for id 18, an absolute jump for 19 and 20. makeCodeEdit_OptExpBraS also has to
    // take care of the delay-slot instruction.
    if (cf_fits8(d)) return 0;
    nk = k & ~(kShort | VNBRA_BRAS);
    if (cf_fits16(d)) return 18;
    if (!cpuMaximum(cx)) {
        nk |= 0x240;
        return 19;
    }
    nk |= 0x4240;
    return 20;
}

uint16_t cf_kindchk_exp_bsr(const OTPassContext& cx, const OFFINF_VN*, uint32_t k, int32_t d, uint32_t& nk, int32_t&) {
    // A 16-bit BSR can only become an absolute JSR. The short form below first tries 16 bits, for
    // example d = 200 gives id 1, or id 8 where only the absolute call is used.
    if (!(k & kShort)) {
        if (cf_fits16(d)) return 0;
        nk = (k & ~VNBRA_BSR) | (cpuMaximum(cx) ? 0x4220 : 0x220);
        return cpuMaximum(cx) ? 13 : 3;
    }
    if (cf_fits8(d)) return 0;
    if (cf_fits16(d)) {
        if (cpuShortOnly(cx)) {
            nk = (k & ~0x110) | 0x220;
            return 8;
        }
        nk = k & ~kShort;
        return 1;
    }
    if (cpuMaximum(cx)) {
        nk = (k & ~0x110) | 0x4220;
        return 12;
    }
    if (cpuShortOnly(cx)) return 0;
    nk = (k & ~0x110) | 0x220;
    return 2;
}

uint16_t cf_kindchk_exp_bra(const OTPassContext& cx, const OFFINF_VN*, uint32_t k, int32_t d, uint32_t& nk, int32_t&) {
    if (!(k & kShort)) {
        // Past 16 bits the branch becomes an absolute jump, so for d = 40000 the id is 6, or 15
        // with the 32-bit address.
        if (cf_fits16(d)) return 0;
        nk = k | (cpuMaximum(cx) ? 0x4240 : 0x240);
        return cpuMaximum(cx) ? 15 : 6;
    }
    if (cf_fits8(d)) return 0;
    // For d = 200 the branch is widened in place with id 4; on a short-only CPU it turns into a
    // jump with id 9 instead.
    if (cf_fits16(d)) {
        if (cpuShortOnly(cx)) {
            nk = (k & ~kShort) | 0x240;
            return 9;
        }
        nk = k & ~kShort;
        return 4;
    }
    if (cpuMaximum(cx)) {
        nk = (k & ~0x110) | 0x4240;
        return 14;
    }
    if (cpuShortOnly(cx)) return 0;
    nk = (k & ~kShort) | 0x240;
    return 5;
}

uint16_t cf_kindchk_exp_bcc(const OTPassContext& cx, const OFFINF_VN*, uint32_t k, int32_t d, uint32_t& nk, int32_t&) {
    if (!(k & kShort)) {
        if (cpuShortOnly(cx) || cf_fits16(d)) return 0;
        // There is no conditional absolute jump, so past 16 bits the condition is inverted and the
        // short branch skips an inserted JMP. The same way serves id 11 below, also where the CPU
        // kind rules out the 16-bit form.
        nk = invertedShort(k);
        return cpuMaximum(cx) ? 17 : 10;
    }
    if (cf_fits8(d)) return 0;
    if (cf_fits16(d)) {
        if (!cpuShortOnly(cx)) {
            nk = k & ~kShort;
            return 7;
        }
        nk = invertedShort(k);
        return 11;
    }
    if (cpuShortOnly(cx)) return 0;
    nk = invertedShort(k);
    return cpuMaximum(cx) ? 16 : 11;
}

uint16_t cf_kindchk_exp_bcbs(const OFFINF_VN*, uint32_t k, int32_t d, uint32_t& nk, int32_t&) {
    const uint32_t f = bitTestForm(k);
    const bool bc = (k & VNBRA_FIELD) == VNBRA_BRA_BC;
    if (k & kShort) {
        if (cf_fits8(d)) return 0;
        if (cf_fits16(d)) {
            // Widening the displacement adds 2 bytes, hence one step more in the size field. A
            // short BC test of an @aa:16 operand has index 2 and gets id 21 + 2 = 23.
            nk = withBitSize(k & ~kShort, 1);
            return static_cast<uint16_t>((bc ? 21 : 25) + f);
        }
        nk = otherBraTest(k);
        return static_cast<uint16_t>((bc ? 29 : 33) + f);
    }
    if (cf_fits16(d)) return 0;
    // The way back to a short displacement takes one step off the size. A long BS test of an @aa:8
    // operand goes from size 1 to 0, becomes a short BC test and gets id 41 + 1 = 42.
    nk = otherBraTest(withBitSize(k, -1)) | kShort;
    return static_cast<uint16_t>((bc ? 37 : 41) + f);
}

uint16_t cf_exp_bsr_bcbs(const OFFINF_VN*, uint32_t k, int32_t d, uint32_t& nk, int32_t&) {
    // The conditional subroutine calls are expected with a 16-bit displacement only, so a short
    // one is reported and left as it is.
    if (k & kShort) {
        oc_internal("8770", kSource, __LINE__, "Illgal Instruction size.", "cf_exp_bsr_bcbs()");
        return 0;
    }
    if (cf_fits16(d)) return 0;
    const uint32_t f = bitTestForm(k);
    const bool bc = (k & VNBRA_FIELD) == VNBRA_BSR_BC;
    // VNBRA_BSR is cleared as the new test is a plain branch; the call itself moves to the JSR
    // that makeCodeEdit_OptExpBxxBCBS inserts for ids 45 and up.
    nk = otherBraTest(withBitSize(k, -1) & ~VNBRA_BSR) | kShort;
    return static_cast<uint16_t>((bc ? 45 : 49) + f);
}

uint16_t cf_kindchk_exp(const OTPassContext& cx, const OFFINF_VN* r, int32_t d, uint32_t& nk, int32_t& nd) {
    if (!r) {
        oc_internal("8700", kSource, __LINE__, "Illgal Parameter(pOff NULL)", "cf_kindchk_exp()");
        return 0;
    }
    const uint32_t k = r->off_bra_kind;
    nk = k;
    nd = d;
    // The field forms are tested before VNBRA_BSR, since a conditional call can carry that flag
    // too and would otherwise be treated as a plain BSR. What remains without a condition is the
    // unconditional branch.
    const uint32_t field = k & VNBRA_FIELD;
    if (k & (kJsr | kJmp)) return cf_kindchk_exp_abs(cx, r, k, d, nk, nd);
    if (field == VNBRA_BRAS) return cf_kindchk_exp_bras(cx, r, k, d, nk, nd);
    if (field == VNBRA_BRA_BC || field == VNBRA_BRA_BS) return cf_kindchk_exp_bcbs(r, k, d, nk, nd);
    if (field == VNBRA_BSR_BC || field == VNBRA_BSR_BS) return cf_exp_bsr_bcbs(r, k, d, nk, nd);
    if (k & VNBRA_BSR) return cf_kindchk_exp_bsr(cx, r, k, d, nk, nd);
    if (k & kCondition) return cf_kindchk_exp_bcc(cx, r, k, d, nk, nd);
    return cf_kindchk_exp_bra(cx, r, k, d, nk, nd);
}

CMPosition cf_findFunctionSymbol_vn(const OTPassContext& cx, const OFFINF_VN* r) {
    const OBSectionSub* piece = r && r->secsub_posp ? SUB_AT(r->secsub_posp) : nullptr;
    if (!piece) return nullptr;
    uint32_t at = sectionOffset(r);
    CMPosition s = oc_Search_Target_Symbol(cx, piece, at);
    const OBSymbol* sym = s ? OBSymbolList::at(s) : nullptr;
    // The symbol found must really cover the branch, with its end excluded: value 0x100 and size
    // 0x20 cover 0x100 to 0x11F.
    if (!sym || at < sym->m_value || at >= sym->m_value + sym->m_size) return nullptr;
    return s;
}

uint16_t cf_forbid_check(const OTPassContext& cx, const OFFINF_VN* r) {
    const OBSectionSub* piece = r ? SUB_AT(r->secsub_posp) : nullptr;
    if (!piece) return 0;
    CMPosition base = oc_Search_Target_Symbol(cx, piece, sectionOffset(r));
    // A branch that no symbol covers is not forbidden. Only modules marked OBJ_C report it, as
    // assembler code may well have such branches.
    if (!base) {
        const OBObjectFile* file = OBF_AT(r->objfil_posp);
        if (!file) return 0;
        const MDL_OPT* m = oc_getMdlOpt(file);
        if (!m || !(m->mdl_inf & OBJ_C)) return 0;
        oc_internal("8710", kSource, __LINE__, "Not Found Base Symbol", "cf_forbid_check()");
        return 0;
    }
    const SYM_OPT* o = symOptAt(base);
    if (!o) {
        oc_internal("8710", kSource, __LINE__, "Not Found Base Symbol:sym_opt", "cf_forbid_check()");
        return 0;
    }
    return o->sym_opt_forbid & SYM_BRA_FORBID ? 1 : 0;
}

uint16_t cf_checkRelocTarget(const OTPassContext& cx, const OFFINF_VN* r) {
    uint32_t index = 0;
    if (!relocationOf(cx, r, index)) return 1;
    OBRelocation rel = relocationAt(cx, index);
    if (!rel.termCount() || !rel.term(0).m_symbol) return 1;
    // 1 tells cf_lenchk to give up the shorter form; a missing relocation or symbol counts the
    // same as a far target.
    return cf_isFarSymbol(cx, r->secsub_posp, rel.term(0).m_symbol) ? 1 : 0;
}

// Returns 0 with the displacement in d and the address in target, and 1 when the branch must keep
// its form or cannot be measured. On 1 neither output may be used.
uint16_t cf_brlen(const OTPassContext& cx, OFFINF_VN* r, int32_t& d, uint32_t& target) {
    if (!r) {
        oc_internal("8700", kSource, __LINE__, "Illegal Parameter(pOff NULL)", "cf_brlen()");
        return 1;
    }
    if (cf_forbid_check(cx, r)) return 1;
    if (!(r->off_bra_kind & VNBRA_REL)) {
        oc_internal("8702", kSource, __LINE__, "off_reltbl_posp Non Relocation", "cf_brlen()");
        return 1;
    }
    if (r->off_inf & OFFVN_DBL_LABEL) {
        oc_internal("8702", kSource, __LINE__, "Not support Label-Label rerocation.", "cf_brlen()");
        return 1;
    }
    uint32_t from = 0;
    if (!branchAddress(cx, r, from)) return 1;
    uint32_t index = 0;
    if (!relocationOf(cx, r, index)) {
        oc_internal("8704", kSource, __LINE__, "Illegal Parameter(rel_pos NULL)", "cf_brlen()");
        return 1;
    }
    OBRelocation rel = relocationAt(cx, index);
    const uint32_t terms = rel.termCount();
    if (!terms) {
        oc_internal("8701", kSource, __LINE__, "Illegal Parameter(relmng_pos NULL)", "cf_brlen()");
        return 1;
    }
    CMPosition first = nullptr;
    // The whole chain of terms is checked, although only the first one gives the destination: an
    // undefined or forbidden symbol in a later term also stops the change.
    for (uint32_t k = 0; k < terms; ++k) {
        oc_poll();
        CMPosition p = rel.term(k).m_symbol;
        if (p) {
            const OBSymbol* s = OBSymbolList::at(p);
            if (s && s->m_sectionIndex == 0) {
                CMPosition def = s->m_link.get();
                if (!def) {
                    oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
                    return 1;
                }
                // The linked definition is itself undefined, so there is no address to measure to;
                // this ends quietly, without a report.
                if (OBSymbolList::at(def)->m_sectionIndex == 0) return 1;
                p = def;
            }
            const SYM_OPT* o = symOptAt(p);
            if (o && (o->sym_opt_forbid & SYM_BRA_FORBID)) return 1;
        }
        if (k == 0) first = p;
        if (!rel.term(k).m_more) break;
    }
    if (!first) {
        oc_internal("8715", kSource, __LINE__, "Destination symbol Nothing !!", "cf_brlen()");
        return 1;
    }
    const OBSymbol* s = OBSymbolList::at(first);
    // An absolute symbol's value is its address; a section symbol stands for
    // the start of its piece, whatever its value holds.
    const CMPosition at = s->m_piece.get();
    const uint32_t value = s->type() == 3 ? 0 : s->m_value;
    target = (at ? oc_offset_to_abs(cx, at, value) : value) + static_cast<uint32_t>(rel.term(0).m_addend);
    // For a 4-byte branch at 0x1000 with its target at 0x1080 this gives 0x80 - 4 = 124, which an
    // 8-bit form reaches. The unsigned difference turns negative in the cast for a target behind
    // the branch.
    d = static_cast<int32_t>(target - from - cf_pcAdjust(r->off_bra_kind));
    return 0;
}

// Tries deletion first, then a shorter form, then a longer one. It has side effects: deletion sets
// OFFVN_OFF_DEL_ON and lowers counts, and some of the other ids change the call count, so a result
// other than CF_CHG_NONE must end in an edit or in undoDecision.
uint16_t cf_lenchk(const OTPassContext& cx, OFFINF_VN* r, int32_t d, uint32_t, uint32_t& id, uint32_t& nk,
                   int32_t& nd) {
    id = 0;
    if (!r) {
        oc_internal("8700", kSource, __LINE__, "Illgal Parameter(pOff NULL)", "cf_lenchk()");
        return CF_CHG_NONE;
    }
    if (!r->reltblp_posp) {
        oc_internal("8704", kSource, __LINE__, "Illegal Parameter(off_reltbl_posp NULL)", "cf_lenchk()");
        return CF_CHG_NONE;
    }
    const uint32_t k = r->off_bra_kind;
    nk = k;
    nd = d;
    CMPosition destination = destinationOf(cx, r);
    // A displacement of 0 leads to the next instruction, so the branch does nothing. Calls are
    // kept, because they still push a return address and run the code behind them as a subroutine.
    if (d == 0 && !(k & (kBsr | kJsr))) {
        nd = 0;
        r->off_inf |= OFFVN_OFF_DEL_ON;
        if (!destination) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return CF_CHG_DELETE;
        }
        if (SYM_OPT* o = symOptAt(destination); o && o->ref_cnt) --o->ref_cnt;
        if (k & VNBRA_JMP) adjustCallCount(destination, -1);
        return CF_CHG_DELETE;
    }
    uint32_t shortKind = k;
    int32_t shortDisp = d;
    uint16_t shorter = cf_kindchk_prs(cx, r, d, shortKind, shortDisp);
    if (shorter >= 1 && shorter <= 17) {
        if (cf_checkRelocTarget(cx, r)) return CF_CHG_NONE;
        const OBSymbol* to = destination ? OBSymbolList::at(destination) : nullptr;
        const bool otherPiece = !to || to->m_piece.get() != r->secsub_posp;
        // Removing 2 bytes need not move a target in another piece, and d then grows by 2. With d
        // = 126 it would become 128, beyond the 8-bit form, so the branch stays long; d = 124
        // passes.
        if (!(k & kShort) && (shortKind & kShort) && shorter == 7 && otherPiece && !(d + 2 < 128))
            return CF_CHG_NONE;
        // undoDecision repeats this set of ids and the one for expansion below; a change to either
        // place has to be made in both, or the call counts drift.
        if ((shorter >= 1 && shorter <= 4) || shorter == 8 || shorter == 9) adjustCallCount(destination, -1);
        id = shorter;
        nk = shortKind;
        nd = shortDisp;
        return CF_CHG_SHORTEN;
    }
    uint32_t longKind = k;
    int32_t longDisp = d;
    uint16_t longer = cf_kindchk_exp(cx, r, d, longKind, longDisp);
    if (longer < 1 || longer > 54) return CF_CHG_NONE;
    // Ids 1, 4 and 7 only widen a displacement, so the kind of transfer and the call count stay
    // the same.
    if (longer != 1 && longer != 4 && longer != 7) adjustCallCount(destination, +1);
    id = longer;
    nk = longKind;
    nd = longDisp;
    return CF_CHG_EXPAND;
}

OFFINF_VN* OTCFOptVN::findNextCandidate() {
    // Deleted records and those with a constant displacement are passed over here; the latter have
    // lost VNBRA_REL and their relocation, and cf_brlen would report them as errors.
    constexpr uint8_t kSkip = OFFVN_DEL_ON | OFFVN_OFF_DEL_ON | OFFVN_ABS | OFFVN_INDREG | OFFVN_DATAINCODE;
    for (OFFINF_VN* r = m_cursor; r; r = r->nexttblp) {
        oc_poll();
        if (r->off_inf & kSkip) continue;
        int32_t d = 0;
        uint32_t target = 0;
        if (cf_brlen(m_cx, r, d, target)) continue;
        uint32_t id = 0, nk = 0;
        int32_t nd = 0;
        uint16_t change = cf_lenchk(m_cx, r, d, target, id, nk, nd);
        if (change == CF_CHG_NONE) continue;
        m_candidate = r;
        m_target = target;
        m_changeKind = change;
        m_changeId = id;
        m_newKind = nk;
        m_newDisp = nd;
        // The cursor moves on before an edit is made. A record that handOverRelocation links in
        // right behind this one is therefore not visited in the same walk.
        m_cursor = r->nexttblp;
        return r;
    }
    m_cursor = nullptr;
    m_candidate = nullptr;
    m_target = 0;
    m_changeKind = 0;
    m_changeId = 0;
    m_newKind = 0;
    m_newDisp = 0;
    return nullptr;
}

namespace {
// Null for a tree of another family; the makers then file nothing.
OTUdTreeVN* vnTree(OTUdTree* tree) { return dynamic_cast<OTUdTreeVN*>(tree); }
}  // namespace

OTCFOptVN::OTCFOptVN(const OTPassContext& cx) : m_cx(cx) {}
OTCFOptVN::~OTCFOptVN() = default;

// Takes back what cf_lenchk did to flags and counts for the current candidate. It relies on
// m_changeKind and m_changeId, so it has to run before the next findNextCandidate.
void OTCFOptVN::undoDecision() {
    OFFINF_VN* r = m_candidate;
    if (!r) return;
    CMPosition destination = destinationOf(m_cx, r);
    const uint32_t k = r->off_bra_kind, id = m_changeId;
    if (m_changeKind == CF_CHG_DELETE) {
        r->off_inf &= static_cast<uint8_t>(~OFFVN_OFF_DEL_ON);
        if (SYM_OPT* o = symOptAt(destination)) ++o->ref_cnt;
        if (k & VNBRA_JMP) adjustCallCount(destination, +1);
    } else if (m_changeKind == CF_CHG_SHORTEN) {
        if ((id >= 1 && id <= 4) || id == 8 || id == 9) adjustCallCount(destination, +1);
    } else if (m_changeKind == CF_CHG_EXPAND) {
        if (id != 1 && id != 4 && id != 7) adjustCallCount(destination, -1);
    }
}

CMPosition OTCFOptVN::makeSymbolInAsmObj(const OFFINF_VN* r, const CODCH& c) {
    const OBObjectFile* file = OBF_AT(r->objfil_posp);
    if (!file) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return nullptr;
    }
    const MDL_OPT* m = oc_getMdlOpt(file);
    // Modules marked OBJ_C get no generated label; there, an edit that no symbol covers is
    // dropped.
    if (!m || (m->mdl_inf & OBJ_C)) return nullptr;
    CMPosition made = cf_makeLabelSymbol(m_cx, m_labelCount, r->objfil_posp, r->secsub_posp);
    if (OBSymbol* s = made ? SYM_AT(made) : nullptr) {
        // The label covers just the bytes that the edit replaces, which lets the second addEdit in
        // fileChange find a symbol for the change.
        s->m_value = c.chg_ob_off;
        s->m_size = c.chg_old_sz;
    }
    return made;
}

void OTCFOptVN::finish() { cf_markGeneratedLabels(m_cx, m_labelCount); }

// Files a change in the tree; a change in assembler code that no symbol
// covers gets a symbol of its own first.
OTTablePos OTCFOptVN::fileChange(const OFFINF_VN* r, const OBSectionSub* piece, CODCH* c) {
    OTUdTreeVN* tree = vnTree(m_tree);
    if (!tree) return OTTablePos();
    if (OTTablePos at = tree->addEdit(piece, c)) return at;
    return makeSymbolInAsmObj(r, *c) ? tree->addEdit(piece, c) : OTTablePos();
}

uint16_t OTCFOptVN::makeCodeEditInfo() {
    OFFINF_VN* r = m_candidate;
    if (!r) return 0;
    uint16_t made = 0;
    switch (m_changeKind) {
    case CF_CHG_DELETE: {
        // A deletion is filed only when a symbol covers the branch.
        auto c = std::make_unique<CODCH>();
        const OBSectionSub* piece = SUB_AT(r->secsub_posp);
        if (!piece || !cf_codtblmk2(3, r, *c)) break;
        if (!fileChange(r, piece, c.get())) break;
        r->off_disp = static_cast<uint32_t>(m_newDisp);
        r->off_bra_kind = m_newKind;
        r->off_inf |= OFFVN_DEL_ON;
        m_edit = c.get();
        m_records.push_back(std::move(c));
        made = 1;
        break;
    }
    case CF_CHG_SHORTEN:
        if (m_changeId != 10 && m_changeId != 11) made = makeCodeEdit_OptPre();
        break;
    case CF_CHG_EXPAND: {
        const uint32_t id = m_changeId;
        if (id == 10 || id == 11 || id == 16 || id == 17) made = makeCodeEdit_OptExpBcc();
        else if (id >= 18 && id <= 20) made = makeCodeEdit_OptExpBraS();
        else if (id >= 29 && id <= 52) made = makeCodeEdit_OptExpBxxBCBS();
        else made = makeCodeEdit_OptPre();
        break;
    }
    default:
        break;
    }
    // No edit was filed, so the counts and the deletion mark go back to what they were before the
    // decision.
    if (!made) undoDecision();
    return made;
}

uint16_t OTCFOptVN::makeCodeEdit_OptPre() {
    OFFINF_VN* r = m_candidate;
    const OBSectionSub* piece = SUB_AT(r->secsub_posp);
    if (!piece || !vnTree(m_tree)) return 0;
    const uint32_t oldKind = r->off_bra_kind, oldDisp = r->off_disp;
    if ((m_newKind & VNBRA_REL) && !r->reltblp_posp) {
        oc_internal("8704", kSource, __LINE__, "Illegal Parameter(off_reltbl_posp NULL)", "OTCFOptVN::makeCodeEdit_OptPre");
        return 1;
    }
    // While the edit is built, off_bra_kindc holds the kind now in the code and off_bra_kind the
    // wanted one. On failure both return to the old kind, together with the displacement.
    r->off_bra_kindc = oldKind;
    r->off_disp = static_cast<uint32_t>(m_newDisp);
    r->off_bra_kind = m_newKind;
    auto c = std::make_unique<CODCH>();
    if (!cf_codtblmk1(m_changeKind, m_changeId, r, m_newDisp, *c) ||
        !fileChange(r, piece, c.get())) {
        r->off_bra_kind = r->off_bra_kindc = oldKind;
        r->off_disp = oldDisp;
        return 0;
    }
    if (m_newKind & VNBRA_REL) {
        cf_relrawchg(m_cx, r);
        c->chg_rel_posp = r->reltblp_posp;
        OBRelocationList* list = m_cx.tables.m_relocations;
        list->setInstructionTop(oc_relIndex(list, r->reltblp_posp), c->chg_ob_off);
    }
    // The code now holds the new kind.
    r->off_bra_kindc = m_newKind;
    r->off_dispc = static_cast<uint32_t>(m_newDisp);
    m_edit = c.get();
    // The tree holds the bare pointer from here on; moving the unique_ptr into m_records keeps the
    // object at its address and alive.
    m_records.push_back(std::move(c));
    return 1;
}

// Fetches the piece and the relocation index before anything is changed, because the makers drop
// the branch's own relocation later on.
bool OTCFOptVN::expansionPlace(const OFFINF_VN* r, const OBSectionSub*& piece, uint32_t& index) {
    piece = SUB_AT(r->secsub_posp);
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return false;
    }
    if (!relocationOf(m_cx, r, index)) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return false;
    }
    return true;
}

void OTCFOptVN::keepConstantDisplacement(OFFINF_VN* r, uint32_t displacement) {
    r->off_disp = r->off_dispc = displacement;
    r->off_bra_kindc = r->off_bra_kind;
    // OFFVN_ABS makes findNextCandidate pass over the record from now on.
    r->off_inf |= kKeepsItsForm;
    r->off_inf &= static_cast<uint8_t>(~OFFVN_MAKE_ON);
    r->reltblp_posp = OC_NOREL;
}

uint16_t OTCFOptVN::handOverRelocation(OFFINF_VN* r, OFFINF_VN* carrier, uint32_t index, std::unique_ptr<CODCH> edit,
                                       std::unique_ptr<CODCH> insert, uint32_t after) {
    // The inserted instruction gets a relocation of its own with the
    // branch's terms; the branch keeps a constant displacement, so its own
    // relocation goes.
    OBRelocationList* list = m_cx.tables.m_relocations;
    // The terms are copied out before cf_makeRelocation adds an entry to the list.
    const OBRelocation rel = list->get(index);
    std::vector<OBRelocationTerm> terms;
    for (uint32_t t = 0; t < rel.termCount(); ++t) terms.push_back(rel.term(t));
    const OCRelPos original = oc_relPosAt(m_cx, index);
    const OCRelPos made = cf_makeRelocation(m_cx, oc_relPosAt(m_cx, after), rel.module(), r->secsub_posp, 0xFFFFFFFFu,
                                            terms.data(), static_cast<uint32_t>(terms.size()));
    // Failure leaves the function before the record chain is relinked and before the original
    // relocation is removed.
    if (made == OC_NOREL) return 0;
    carrier->reltblp_posp = made;
    cf_relrawchg(m_cx, carrier);
    const uint32_t at = oc_relIndex(list, made);
    list->setOffset(at, 0xFFFFFFFFu);
    list->setInstructionTop(at, OBRelocationList::NO_INSTRUCTION_TOP);
    // The original goes only after the new relocation has its terms, so the target is never
    // without a relocation.
    oc_remove_reltbl(m_cx, original);
    insert->chg_rel_posp = made;
    // The carrier takes its place in the chain right behind the branch, which is also the order of
    // the code.
    carrier->nexttblp = r->nexttblp;
    r->nexttblp = carrier;
    m_edit = edit.get();
    m_edit2 = insert.get();
    m_records.push_back(std::move(edit));
    m_records.push_back(std::move(insert));
    return 1;
}

uint16_t OTCFOptVN::makeCodeEdit_OptExpBcc() {
    OFFINF_VN* r = m_candidate;
    if (r->off_inf & OFFVN_DBL_LABEL) return 0;
    if (!r->objfil_posp) {
        oc_internal("8703", kSource, __LINE__, "Illgal Parameter(obf_pos NULL)", "OTCFOptVN::makeCodeEdit_OptExpBcc");
        return 0;
    }
    const OBSectionSub* piece = nullptr;
    uint32_t index = 0;
    if (!expansionPlace(r, piece, index)) return 0;
    const uint32_t id = m_changeId;
    // Beyond 24 bits the jump needs its 6-byte form. A short branch with a nearer target grows
    // from 2 bytes to 2 + 4 = 6, and with a far one to 2 + 6 = 8.
    const bool far = (id == 16 || id == 17) && m_target >= 0x1000000;
    const uint32_t jumpSize = far ? 6 : 4;
    const uint32_t oldLength = (r->off_bra_kind & kShort) ? 2 : 4;
    // The jump, at the branch's old end, takes over the branch's target.
    auto* jump = oc_make<OFFINF_VN>();
    if (!jump) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    *jump = *r;
    jump->nexttblp = nullptr;
    // The branch in front jumps over the jump by the jump's length, a
    // constant: a later run must not give the jump another form.
    jump->off_inf = static_cast<uint8_t>((r->off_inf & ~OFFVN_OFF_DEL_ON) | OFFVN_MAKE_ON | kKeepsItsForm);
    jump->secoffset = r->secoffset + oldLength;
    jump->off_bra_kind = jump->off_bra_kindc = VNBRA_REL | kJmp | (far ? VNBRA_ADDR32 : 0u);
    jump->off_disp = jump->off_dispc = 0;
    auto branch = std::make_unique<CODCH>();
    auto insert = std::make_unique<CODCH>();
    const uint32_t oldKind = r->off_bra_kind;
    r->off_bra_kindc = oldKind;
    // Without VNBRA_REL the inverted branch no longer names a symbol; its displacement is the
    // length of the jump it skips.
    r->off_bra_kind = m_newKind & ~VNBRA_REL;
    // The jump goes into the branch's node, even at the end of its function.
    OTTablePos node;
    // Both edits are built before the first is filed, so a failure here leaves the tree unchanged
    // and the jump record can be freed.
    if (!cf_codtblmk1(m_changeKind, id, r, static_cast<int32_t>(jumpSize), *branch) ||
        !cf_codtblmk2(2, jump, *insert) || !(node = fileChange(r, piece, branch.get()))) {
        r->off_bra_kind = r->off_bra_kindc = oldKind;
        std::free(jump);
        return 0;
    }
    vnTree(m_tree)->fileEdit(node, insert.get());
    // The branch now has a constant displacement: no later run measures it.
    keepConstantDisplacement(r, jumpSize);
    // The relocation names the jump's operand; its place comes from the
    // insertion when the update runs.
    return handOverRelocation(r, jump, index, std::move(branch), std::move(insert), index);
}

uint16_t OTCFOptVN::makeCodeEdit_OptExpBraS() {
    OFFINF_VN* r = m_candidate;
    if ((r->off_inf & OFFVN_DBL_LABEL) || !(m_cx.branch.savedCpuKind & 0x800)) return 0;
    if (!r->objfil_posp) {
        oc_internal("8703", kSource, __LINE__, "Illgal Parameter(obf_pos NULL)", "OTCFOptVN::makeCodeEdit_OptExpBraS");
        return 0;
    }
    const OBSectionSub* piece = nullptr;
    uint32_t index = 0;
    if (!expansionPlace(r, piece, index)) return 0;
    // The widened branch goes 2 bytes on: a delay-slot instruction of
    // another length, or none, would be cut.
    PSDTBL slot{};
    EA_TBL_VN ea[2]{};
    slot.psd_eatbl[0] = &ea[0];
    slot.psd_eatbl[1] = &ea[1];
    // The check comes before any record is made or changed, so refusing the slot costs nothing
    // more than undoing the decision.
    if (!cf_movableDelaySlot(m_cx, r, slot)) return 0;
    // The widened branch, behind the delay-slot instruction, takes over the
    // branch's target.
    auto* moved = oc_make<OFFINF_VN>();
    if (!moved) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    *moved = *r;
    moved->nexttblp = nullptr;
    moved->off_inf = static_cast<uint8_t>((r->off_inf & ~OFFVN_OFF_DEL_ON) | OFFVN_MAKE_ON);
    // 2 bytes of branch and 2 of delay slot come before the new place. With the branch at 0x200
    // and the slot at 0x202 the insertion is at 0x204; once the old branch is gone, the slot
    // instruction runs first and the widened branch after it, as before.
    moved->secoffset = r->secoffset + 4;
    moved->off_bra_kind = moved->off_bra_kindc = m_newKind;
    moved->off_disp = moved->off_dispc = static_cast<uint32_t>(m_newDisp);
    auto gone = std::make_unique<CODCH>();
    auto insert = std::make_unique<CODCH>();
    if (!cf_codtblmk2(3, r, *gone) || !cf_codtblmk1(m_changeKind, m_changeId, moved, m_newDisp, *insert)) {
        std::free(moved);
        return 0;
    }
    insert->chg_ob_off = gone->chg_ob_off + 4;
    insert->chg_old_sz = insert->chg_old_sz > 2 ? insert->chg_old_sz - 2 : 0;
    insert->chg_flg = COD_ADD;
    OTTablePos node = fileChange(r, piece, gone.get());
    if (!node) {
        std::free(moved);
        return 0;
    }
    vnTree(m_tree)->fileEdit(node, insert.get());
    // The old record stays in the chain as deleted, while the moved one is not marked OFFVN_ABS
    // and can be measured again by a later run.
    r->off_inf |= OFFVN_DEL_ON;
    // Behind the relocation of the delay-slot instruction, when it has one.
    uint32_t after = index;
    OBRelocationList* list = m_cx.tables.m_relocations;
    if (index + 1 < list->getCount()) {
        const OBRelocation next = list->get(index + 1);
        // The bound of 4 bytes covers the branch and its slot: for a branch at 0x200 a relocation
        // at 0x202 belongs to the slot, one at 0x204 does not. The new entry then follows it, in
        // the order of the code.
        if (next.piece() == r->secsub_posp &&
            next.offset() < oc_obtoseoff_byPos(r->objfil_posp, r->obsecsub_posp, r->secoffset) + 4)
            after = index + 1;
    }
    const uint16_t made = handOverRelocation(r, moved, index, std::move(gone), std::move(insert), after);
    r->reltblp_posp = OC_NOREL;
    return made;
}

uint16_t OTCFOptVN::makeCodeEdit_OptExpBxxBCBS() {
    OFFINF_VN* r = m_candidate;
    if (!r->objfil_posp) {
        oc_internal("8703", kSource, __LINE__, "Illgal Parameter(obf_pos NULL)",
                    "OTCFOptVN::makeCodeEdit_OptExpBxxBCBS");
        return 0;
    }
    const uint32_t family = m_cx.branch.savedCpuKind;
    if (!(family & 0x800) || (r->off_inf & OFFVN_DBL_LABEL)) return 0;
    const bool far = m_target > 0xFFFFFF;
    // A target past 24 bits needs a 32-bit jump, so without that CPU bit the test keeps its form.
    if (far && !(family & 0x400)) return 0;
    const OBSectionSub* piece = nullptr;
    uint32_t index = 0;
    if (!expansionPlace(r, piece, index)) return 0;
    const uint32_t id = m_changeId;
    const uint32_t oldKind = r->off_bra_kind;
    const uint32_t length = cf_bitbra_len(oldKind);
    const uint32_t jumpSize = far ? 6 : 4;
    OBRelocationList* list = m_cx.tables.m_relocations;
    // A memory operand's own address relocation stays with the bit test.
    OCRelPos operand = OC_NOREL;
    if (!(oldKind & VNBRA_BIT_REGISTER) && index > 0) {
        OBRelocation before = list->get(index - 1);
        const uint32_t at = oc_obtoseoff_byPos(r->objfil_posp, r->obsecsub_posp, r->secoffset);
        // The entry just before the displacement's belongs to this instruction only if it is in
        // the same piece and not ahead of the branch's start; otherwise it is some earlier
        // instruction's.
        if (before.piece() == r->secsub_posp && before.offset() >= at) operand = oc_relPosAt(m_cx, index - 1);
    }
    auto* jump = oc_make<OFFINF_VN>();
    if (!jump) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    *jump = *r;
    jump->nexttblp = nullptr;
    jump->off_inf = static_cast<uint8_t>((r->off_inf & ~OFFVN_OFF_DEL_ON) | OFFVN_MAKE_ON | kKeepsItsForm);
    jump->secoffset = r->secoffset + length;
    jump->off_bra_kind = jump->off_bra_kindc =
        VNBRA_REL | (id >= 45 ? kJsr : kJmp) | (far ? VNBRA_ADDR32 : 0u);
    jump->off_disp = jump->off_dispc = 0;
    auto branch = std::make_unique<CODCH>();
    auto insert = std::make_unique<CODCH>();
    r->off_bra_kindc = oldKind;
    r->off_bra_kind = m_newKind;
    // The size check guarantees that the last-byte write below stays inside the new code.
    if (!cf_codtblmk1(m_changeKind, id, r, 0, *branch) || !cf_codtblmk2(2, jump, *insert) || branch->chg_new_sz < 2) {
        r->off_bra_kind = r->off_bra_kindc = oldKind;
        std::free(jump);
        return 0;
    }
    // The short bit test jumps over the inserted jump: its displacement, the
    // instruction's last byte, is the jump's length.
    branch->chg_code[branch->chg_new_sz - 1] = static_cast<uint8_t>(jumpSize);
    // The edit was built with the relocatable kind; only afterwards does the record become one
    // with a constant displacement.
    r->off_bra_kind = m_newKind & ~VNBRA_REL;
    OTTablePos node = fileChange(r, piece, branch.get());
    if (!node) {
        r->off_bra_kind = r->off_bra_kindc = oldKind;
        std::free(jump);
        return 0;
    }
    vnTree(m_tree)->fileEdit(node, insert.get());
    // The displacement's relocation moves to the inserted jump, so the edit of the bit test names
    // the operand's relocation, or none for a register operand.
    branch->chg_rel_posp = operand;
    keepConstantDisplacement(r, jumpSize);
    return handOverRelocation(r, jump, index, std::move(branch), std::move(insert), index);
}

void OTCFOptVN::optimizeDepOnCpu_inOBS(OTUdTree& tree, SCT_SUB_OPT* record) {
    m_tree = &tree;
    if (!record || !SUB_AT(record->sub_opt_obsecsub_posp)) return;
    // Subs that are deleted, accessed by absolute address or forbidden keep their code unchanged.
    if (record->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID)) return;
    m_cursor = reinterpret_cast<OFFINF_VN*>(record->sub_opt_offinftopp);
    while (m_cursor && oc_check_entry(m_cx, record, sectionOffset(m_cursor))) m_cursor = m_cursor->nexttblp;
    // The result of makeCodeEditInfo is not needed: a failed candidate has been undone, and the
    // cursor already stands behind it, so the loop always moves on.
    while (findNextCandidate()) {
        m_edit = nullptr;
        m_edit2 = nullptr;
        makeCodeEditInfo();
    }
}
