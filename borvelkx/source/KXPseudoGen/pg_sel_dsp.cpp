/*
 * The DSP unit's operations and its zero-overhead repeat loop.  Each LIL_DSP
 * node is one DSP instruction; the unit's register groups decide which form
 * applies (the X-side or Y-side source of a one-source operation) and which
 * registers an operation accepts at all, so a register outside the groups of
 * the operation is refused here rather than encoded wrongly.  The parallel
 * combinations are the combined-operation generator's.
 */
#include <initializer_list>

#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/lil_gen.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pg_selectors.h"
#include "MD/md_lil_fields.h"

// Turns a DSP node into an emitted instruction and a repeat node into the two instructions that
// load its loop bounds. PGDspNode settles the source registers first, then the destination, and
// only then looks at the operation code, whose case tests the registers against the group
// predicates and fills an Operands list in emission order. A failed test ends in DspError, which
// does not return, so the single PS_emit after the switch is reached only with an opcode chosen.
// The loop count comes from a SETRC or LDRC node through PGDspNode, while the start and end labels
// come through PGDspRepeatNode.
#define PG_DSP_SOURCE "KXPseudoGen/dsp_node"

[[noreturn]] static void DspError(int line, const char* text) { LogicalError(PG_DSP_SOURCE, line, 1, text, nullptr); }

static bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

namespace {

// The values are matched directly against the node's LF_LilDspCode field, so the order here must
// agree with whatever fills that field. Counting starts at 1, which leaves a field of 0 to the
// default case and its error.
enum DspCode {
    PABS = 1, PADD, PAND, PCLR, PCMP, PCOPY, PDEC, PDMSB, PINC, PMULS, PNEG, POR, PRND, PSHA, PSHL, PSUB, PXOR,
    SETRC, LDRC
};

bool In(int32_t r, std::initializer_list<int32_t> group)
{
    for (int32_t g : group)
        if (r == g)
            return true;
    return false;
}
// Sx and Sy name disjoint registers, so at most one of them accepts a given source. That is what
// lets a one-source operation pick its X or Y form from the register alone.
bool Sx(int32_t r) { return In(r, {PSR_X0, PSR_X1, PSR_A0, PSR_A1}); }
bool Sy(int32_t r) { return In(r, {PSR_Y0, PSR_Y1, PSR_M0, PSR_M1}); }
// A range test, unlike its neighbours: it relies on the DSP registers being numbered without a gap
// or a stranger between PSR_X0 and PSR_M1.
bool Dz(int32_t r) { return r >= PSR_X0 && r <= PSR_M1; }
// The multiplier has its own groups, which cut across the X and Y sides: Y0 is allowed as first
// factor and X0 as second, while A0 is allowed as neither.
bool Se(int32_t r) { return In(r, {PSR_X0, PSR_X1, PSR_Y0, PSR_A1}); }
bool Sf(int32_t r) { return In(r, {PSR_Y0, PSR_Y1, PSR_X0, PSR_A1}); }
bool Dg(int32_t r) { return In(r, {PSR_M0, PSR_M1, PSR_A0, PSR_A1}); }

/* The register a present, non-immediate child is required in; -1 otherwise. */
int32_t ChildRegister(ILNode* child, int32_t type)
{
    if (!child || IsKind(child, IL_IMMEDIATE))
        return -1;
    // The type passed in is that of the operation, whereas the lookup below uses the child's own
    // register type.
    PGRequireRegister(child, PGRequiredRegNo(child), type);
    const int32_t r = PGSearchRegister(child, PGGetRegisterType(child));
    // Released before the caller defines the destination, so that the result may take over a
    // source's register. The number stays valid as an operand because the instruction reads its
    // sources before anything later can reuse them.
    PGFreeRegister(r);
    return r;
}

// Collects up to three operands in the order they will be printed or encoded. There is no bound
// check, so a fourth call would write past the arrays. Slots never filled stay null in p and are
// replaced by PS_EmptyOperand at the final emission.
struct Operands {
    PsOperand o[3];
    const PsOperand* p[3] = {nullptr, nullptr, nullptr};
    int n = 0;
    void reg(int32_t r) { p[n] = PS_opnd_reg(&o[n], (uint32_t)r); ++n; }
    void imm(int32_t v) { p[n] = PS_opnd_imm(&o[n], v); ++n; }
};

} // namespace

int32_t PGDspNode(ILNode* expression, ILNode* destination)
{
    if (!IsKind(expression, IL_LIL_DSP))
        DspError(__LINE__, "a node of the wrong kind");
    const int32_t type = PGGetAttrCode(expression);
    ILNode* a = IL_Op(expression, 1);
    ILNode* b = IL_Op(expression, 2);
    // The third child is used purely as a flag: its presence selects the carry forms of PADD and
    // PSUB, and its register is never looked up.
    const bool with_carry = IL_Op(expression, 3) != nullptr;
    const int32_t s1 = ChildRegister(a, type);
    const int32_t s2 = ChildRegister(b, type);
    // Stays -1 for a node without a destination, which then fails the group tests of the
    // operations that need one. PCMP does not look at it.
    int32_t d = -1;
    if (destination) {
        /* the value's register is paired with DSR, which the operation
         * defines too */
        ILNode* target = destination;
        // Picks the first element of the pair that is not DSR, whichever position it has. Only
        // that register is defined here; a pair holding nothing but DSR is an error.
        if (IsKind(destination, IL_PAIR)) {
            target = nullptr;
            for (ILNode* e = IL_ListFirst(destination); e && !target; e = IL_NextElement(e))
                if (lilGetNodeRegister(e) != KXREG_DSR)
                    target = e;
        }
        if (!target)
            DspError(__LINE__, "a DSP operation whose PAIR destination has no second register");
        d = PGDefineRegister(target, type);
        PGFreeRegister(d);
    }
    const int32_t code = Lil_GetField(expression, LF_LilDspCode);
    Operands ops;
    uint32_t op = NULL_PSCODE;
    /* a one-source operation takes its source from either side */
    auto one_source = [&](uint32_t x_form, uint32_t y_form, const char* name) {
        if (!Dz(d) || (!Sx(s1) && !Sy(s1)))
            DspError(__LINE__, name);
        op = Sx(s1) ? x_form : y_form;
        ops.reg(s1);
        ops.reg(d);
    };
    auto two_sources = [&](uint32_t form, const char* name) {
        if (!Sx(s1) || !Sy(s2) || !Dz(d))
            DspError(__LINE__, name);
        op = form;
        ops.reg(s1);
        ops.reg(s2);
        ops.reg(d);
    };
    // Uses the immediate form when the amount is a constant in range, otherwise the three-register
    // form. An out-of-range constant is refused there, since ChildRegister gave -1 for it and -1
    // is in no Y-side group.
    auto shift = [&](uint32_t imm_form, uint32_t form, bool in_range, const char* name) {
        if (IsKind(b, IL_IMMEDIATE) && in_range && Dz(d) && (Sx(s1) || Sy(s1))) {
            /* the immediate form shifts in place: the source is copied first */
            if (d != s1) {
                // Shifting X0 by a constant into A0 gives PCOPYX X0,A0 followed by the shift of
                // A0. With source and destination both A0 the copy is dropped.
                PsOperand c1, c2;
                PS_emit(Sx(s1) ? KXPCOPYX : KXPCOPYY, 0, PS_opnd_reg(&c1, (uint32_t)s1), PS_opnd_reg(&c2, (uint32_t)d));
            }
            op = imm_form;
            ops.imm(PGImmediateValue(b).value);
            ops.reg(d);
        } else {
            two_sources(form, name);
        }
    };
    /* the repeat count: a short immediate (not 0) into RC, or a register */
    auto repeat_count = [&](uint32_t imm_form, uint32_t form, const char* name) {
        if (IsKind(a, IL_IMMEDIATE)) {
            const PGImmediate v = PGImmediateValue(a);
            // The destination is checked only in this branch, as the immediate form carries the
            // count alone and RC is implied.
            if (!PGIsImmU8(v) || v.value == 0 || d != PSR_KXSR_RC)
                DspError(__LINE__, name);
            op = imm_form;
            ops.imm(v.value);
        } else {
            if (s1 == -1)
                DspError(__LINE__, name);
            op = form;
            ops.reg(s1);
        }
    };
    switch (code) {
    case PABS: one_source(KXPABSX, KXPABSY, "a register outside the rule of PABS"); break;
    case PADD: two_sources(with_carry ? KXPADDC : KXPADD, "a register outside the rule of PADD"); break;
    case PAND: two_sources(KXPAND, "a register outside the rule of PAND"); break;
    case PCLR:
        if (!Dz(d))
            DspError(__LINE__, "a register outside the rule of PCLR");
        op = KXPCLR;
        ops.reg(d);
        break;
    // A comparison has no destination register among its operands, so just the two sources are
    // tested and emitted.
    case PCMP:
        if (!Sx(s1) || !Sy(s2))
            DspError(__LINE__, "a register outside the rule of PCMP");
        op = KXPCMP;
        ops.reg(s1);
        ops.reg(s2);
        break;
    case PCOPY: one_source(KXPCOPYX, KXPCOPYY, "a register outside the rule of PCOPY"); break;
    case PDEC: one_source(KXPDECX, KXPDECY, "a register outside the rule of PDEC"); break;
    case PDMSB: one_source(KXPDMSBX, KXPDMSBY, "a register outside the rule of PDMSB"); break;
    case PINC: one_source(KXPINCX, KXPINCY, "a register outside the rule of PINC"); break;
    case PMULS:
        if (!Se(s1) || !Sf(s2) || !Dg(d))
            DspError(__LINE__, "a register outside the rule of PMULS");
        op = KXPMULS;
        ops.reg(s1);
        ops.reg(s2);
        ops.reg(d);
        break;
    case PNEG: one_source(KXPNEGX, KXPNEGY, "a register outside the rule of PNEG"); break;
    case POR: two_sources(KXPOR, "a register outside the rule of POR"); break;
    case PRND: one_source(KXPRNDX, KXPRNDY, "a register outside the rule of PRND"); break;
    case PSHA:
        // The kind of b is tested first because this argument is evaluated before shift runs, and
        // PGImmediateValue must not be applied to a register child or a missing one.
        shift(KXPSHAI, KXPSHA, IsKind(b, IL_IMMEDIATE) && PGIsImmPM32(PGImmediateValue(b)),
              "a register outside the rule of PSHA");
        break;
    case PSHL:
        shift(KXPSHLI, KXPSHL, IsKind(b, IL_IMMEDIATE) && PGIsImmPM16(PGImmediateValue(b)),
              "a register outside the rule of PSHL");
        break;
    case PSUB: two_sources(with_carry ? KXPSUBC : KXPSUB, "a register outside the rule of PSUB"); break;
    case PXOR: two_sources(KXPXOR, "a register outside the rule of PXOR"); break;
    case SETRC: repeat_count(KXSETRCI, KXSETRC, "SETRC"); break;
    case LDRC: repeat_count(KXLDRCI, KXLDRC, "LDRC"); break;
    default: DspError(__LINE__, "an invalid DSP kind");
    }
    PS_emit(op, 0, ops.p[0] ? ops.p[0] : &PS_EmptyOperand, ops.p[1] ? ops.p[1] : &PS_EmptyOperand,
            ops.p[2] ? ops.p[2] : &PS_EmptyOperand);
    return 0;
}

int32_t PGDspRepeatNode(ILNode* expression)
{
    if (!IsKind(expression, IL_DSP_REPEAT))
        DspError(__LINE__, "a node of the wrong kind");
    PsOperand o;
    // Start label first, then end label; both are looked up from label numbers stored in the node,
    // which has no register operands to settle.
    PS_emit(KXLDRS, 0, PS_opnd_label(&o, PGLabelOf(Lil_GetField(expression, LF_DspRepeatStartLabelNo)), 0));
    PS_emit(KXLDRE, 0, PS_opnd_label(&o, PGLabelOf(Lil_GetField(expression, LF_DspRepeatEndLabelNo)), 0));
    return 0;
}
