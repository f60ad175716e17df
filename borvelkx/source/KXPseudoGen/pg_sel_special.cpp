/*
 * Copies between a general register and a special register, between FPUL
 * and a single floating register, between MACH/MACL and a DSP register, and
 * the set and clear of the T and S bits.  The choice is a table over the
 * register pair: one row per special register, with its store form (special
 * to general) and its load form (general to special).
 */
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/lil_gen.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pg_selectors.h"
#include "MD/md_lil_fields.h"

// Selects the instruction for a copy in which at least one side is a special register or a status
// bit. An immediate source is settled first, as a set or clear of S or T. Otherwise both sides are
// reduced to register numbers, corrected where a leaf means the whole of SR, and the pair of
// register classes picks the branch. Copies to or from a general register take their code from the
// kSpecial table, which PGSpecialMoveCode also serves to other selectors. Pairs that match no
// branch end in CopyError.
#define PG_INT_SOURCE "KXPseudoGen/int_node"

[[noreturn]] static void CopyError(int line, const char* text) { LogicalError(PG_INT_SOURCE, line, 1, text, nullptr); }

static bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

/* SR's part 0 is its T bit; SR as a whole has the whole part. */
static bool IsTBitLeaf(const ILNode* n)
{
    // Each of the three leaf kinds keeps its register number and part in fields of its own, so
    // each needs its own test. Any other kind, or a null node, counts as not being T.
    if (IsKind(n, IL_REG))
        return Lil_GetField(n, LF_RegNo) == KXREG_SR && Lil_GetField(n, LF_RegPart) == 0;
    if (IsKind(n, IL_LIL_TEMP))
        return Lil_GetField(n, LF_LilTempRequiredRegNo) == KXREG_SR && Lil_GetField(n, LF_LilTempRequiredRegPart) == 0;
    if (IsKind(n, IL_OPT_REG))
        return Lil_OptRegNo(n) == KXREG_SR && Lil_OptRegPart(n) == 0;
    return false;
}

namespace {
// One special register with its code for each direction. The T bit has no row, because its copies
// are not STC or STS forms and must be handled before the table is searched.
struct SpecialRow {
    int32_t reg;
    uint32_t store; /* special register to general register */
    uint32_t load;  /* general register to special register */
};
const SpecialRow kSpecial[] = {
    {PSR_SR, KXSTCSR, KXLDCSR},       {PSR_MACH, KXSTSMACH, KXLDSMACH}, {PSR_MACL, KXSTSMACL, KXLDSMACL},
    {PSR_PR, KXSTSPR, KXLDSPR},       {PSR_FPSCR, KXSTSFPS, KXLDSFPS},  {PSR_FPUL, KXSTSFPU, KXLDSFPU},
    {PSR_GBR, KXSTCGBR, KXLDCGBR},    {PSR_VBR, KXSTCVBR, KXLDCVBR},    {PSR_X0, KXSTSX0, KXLDSX0},
    {PSR_X1, KXSTSX1, KXLDSX1},       {PSR_Y0, KXSTSY0, KXLDSY0},       {PSR_Y1, KXSTSY1, KXLDSY1},
    {PSR_A0, KXSTSA0, KXLDSA0},       {PSR_DSR, KXSTSDSR, KXLDSDSR},    {PSR_MOD, KXSTCMOD, KXLDCMOD},
    {PSR_RS, KXSTCRS, KXLDCRS},       {PSR_RE, KXSTCRE, KXLDCRE},       {PSR_TBR, KXSTCTBR, KXLDCTBR},
};
// Returns a pointer into the static table, or null when the register has no row; callers use null
// as the sign of an impossible copy.
const SpecialRow* RowOf(int32_t reg)
{
    for (const SpecialRow& r : kSpecial)
        if (r.reg == reg)
            return &r;
    return nullptr;
}
} // namespace

// One side must be a general register and the other must have a row. From GBR to R3 gives
// KXSTCGBR, from R3 to GBR gives KXLDCGBR, and GBR to VBR gives NULL_PSCODE. This function reports
// failure by that value, not by an error, so the caller has to test it.
uint32_t PGSpecialMoveCode(int32_t from, int32_t to)
{
    const SpecialRow* r = nullptr;
    if (PG_RegisterClass(to) == RCLASS_GENERAL && (r = RowOf(from)))
        return r->store;
    if (PG_RegisterClass(from) == RCLASS_GENERAL && (r = RowOf(to)))
        return r->load;
    return NULL_PSCODE;
}

int32_t PGSpecialCopyNode(ILNode* expression, ILNode* destination)
{
    if (!IsKind(expression, IL_SPECIAL_COPY))
        CopyError(__LINE__, "a node of the wrong kind");
    ILNode* source = IL_Op(expression, 1);
    if (!source || IsKind(source, IL_PAIR))
        CopyError(__LINE__, "a special copy from a PAIR");
    // A bit is set or cleared without any source register, so this path returns before the
    // register classes are looked at. For T, the value 1 emits SETT and 0 emits KXCLRT.
    if (IsKind(source, IL_IMMEDIATE)) {
        const int32_t d = PGDefineRegister(destination, PGGetAttrCode(destination));
        const int32_t v = PGImmediateValue(source).value;
        uint32_t code = NULL_PSCODE;
        if (d == PSR_KXSR_S) {
            if (v != 0 && v != 1)
                CopyError(__LINE__, "an invalid value for the S bit");
            code = v ? KXSETS : KXCLRS;
        } else if (d == PSR_SR_T) {
            if (v != 0 && v != 1)
                CopyError(__LINE__, "an invalid value for the T bit");
            code = v ? SETT : KXCLRT;
        } else {
            CopyError(__LINE__, "an immediate source is allowed only for the S and T bits");
        }
        PS_emit(code, 0, nullptr);
        return 0;
    }
    // This also ends the use of the source, which is why only d is released at the end.
    int32_t s = pgOperandRegister(source, PGGetAttrCode(source), PGGetRegisterType(source));
    /* LIL names the T bit as the part 0 of SR: its copy is MOVT, not STC SR */
    if (pgIsStatusRegisterLeaf(source) && !IsTBitLeaf(source))
        s = PSR_SR;
    const bool pair = IsKind(destination, IL_PAIR);
    if (pair && s != PSR_SR_T)
        CopyError(__LINE__, "an invalid PAIR destination of a special copy");
    // For a PAIR the type comes from its second element; if the list has no such element, the
    // destination itself supplies it.
    ILNode* typed = pair && IL_ListFirst(destination) ? IL_NextElement(IL_ListFirst(destination)) : destination;
    int32_t d = PGDefineRegister(destination, PGGetAttrCode(typed ? typed : destination));
    // Same correction as for the source: a leaf for the whole of SR has a register code that
    // cannot be told from T, and the table row is found only under PSR_SR.
    if (pgIsStatusRegisterLeaf(destination) && !IsTBitLeaf(destination))
        d = PSR_SR;
    const bool inverts = Lil_GetField(expression, LF_SpecialCopyInvertsResult) != 0;
    // The classes are taken after the corrections to SR, so they describe the registers that will
    // really be emitted.
    const int32_t cd = PG_RegisterClass(d), cs = PG_RegisterClass(s);
    PsOperand o1, o2;
    auto two = [&](uint32_t code, int32_t a, int32_t b) {
        PS_emit(code, 0, PS_opnd_reg(&o1, (uint32_t)a), PS_opnd_reg(&o2, (uint32_t)b));
    };
    if (cd == RCLASS_GENERAL) {
        // T has to be tested ahead of RowOf, which has no row for it and would turn a valid copy
        // into an error.
        if (s == PSR_SR_T) {
            if (pair) {
                if (!inverts)
                    CopyError(__LINE__, "a copy of T into a PAIR without the inversion");
                // Subtracting a register from itself with borrow leaves 0 - T, whatever it held
                // before: T = 0 gives 0 and T = 1 gives 0xFFFFFFFF.
                two(KXSUBC, d, d);
            } else if (inverts) {
                if (!PG_IsKxmModel())
                    CopyError(__LINE__, "an inverted copy of T on a model without MOVRT");
                PS_emit(KXMOVRT, 0, PS_opnd_reg(&o1, (uint32_t)d));
            } else {
                PS_emit(KXMOVT, 0, PS_opnd_reg(&o1, (uint32_t)d));
            }
        } else if (const SpecialRow* r = RowOf(s)) {
            two(r->store, s, d);
        } else {
            CopyError(__LINE__, "an invalid special copy");
        }
    } else if (cs == RCLASS_GENERAL) {
        // T as a destination has no row, so a general register cannot be copied into it here.
        const SpecialRow* r = RowOf(d);
        if (!r)
            CopyError(__LINE__, "an invalid special copy");
        two(r->load, s, d);
    } else if (cd == RCLASS_SINGLE) {
        // Floating registers exchange values only with FPUL in this selector. A move from a
        // general register therefore needs two copy nodes, the first one loading FPUL.
        if (s != PSR_FPUL)
            CopyError(__LINE__, "a copy into a floating register from another register than FPUL");
        two(KXFSTS, PSR_FPUL, d);
    } else if (cs == RCLASS_SINGLE) {
        if (d != PSR_FPUL)
            CopyError(__LINE__, "a copy from a floating register into another register than FPUL");
        two(KXFLDS, s, PSR_FPUL);
    } else if (cd == RCLASS_DSP) {
        // Only the two halves of the product register have a direct path to and from a DSP
        // register; the branch below is the mirror of this one.
        if (s == PSR_MACH) two(KXPSTSMACH, PSR_MACH, d);
        else if (s == PSR_MACL) two(KXPSTSMACL, PSR_MACL, d);
        else CopyError(__LINE__, "an invalid special copy into a DSP register");
    } else if (cs == RCLASS_DSP) {
        if (d == PSR_MACH) two(KXPLDSMACH, s, PSR_MACH);
        else if (d == PSR_MACL) two(KXPLDSMACL, s, PSR_MACL);
        else CopyError(__LINE__, "an invalid special copy from a DSP register");
    } else {
        CopyError(__LINE__, "an invalid special copy");
    }
    PGFreeRegister(d);
    return 0;
}
