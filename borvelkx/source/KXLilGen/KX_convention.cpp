/*
 * The calling convention of the KX target: the convention registers that the
 * generator keeps temporaries for, the argument and result registers, and the
 * walk that gives each incoming parameter its register.  Everything here is a
 * lookup in a small table; the parameter walk is the one piece of logic, with
 * the back-fill of a float slot that a double left free.
 */
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"

namespace {

// One row per convention index; lilConventionRegister and lilConventionRegisterType read its two
// halves.
struct ConventionRegister {
    int32_t reg;
    int32_t attr; /* -1: the machine-word integer */
};

// Row order is the numbering of the CONV_ indices, so a row must not move by itself. FPUL appears
// twice, as integer and as single, which lets one register be written as one type and read as the
// other. The last row has register 0.
const ConventionRegister kConventionRegisters[CONV_COUNT] = {
    {KXREG_R15, ATTR_POINTER}, {KXREG_R0, -1},       {KXREG_FR0, ATTR_FLOAT_4}, {KXREG_DR0, ATTR_FLOAT_8},
    {KXREG_SR_T, -1},          {KXREG_KXSR_S, -1},   {KXREG_KXSR_CS, -1},       {KXREG_SR, -1},
    {KXREG_MACH, -1},          {KXREG_MACL, -1},     {KXREG_PR, -1},            {KXREG_FPSCR, -1},
    {KXREG_FPUL, -1},          {KXREG_FPUL, ATTR_FLOAT_4}, {KXREG_XD10, -1},    {KXREG_XD12, -1},
    {KXREG_DSR, -1},           {KXREG_MOD, -1},      {KXREG_TBR, -1},           {0, -1},
};

const int32_t kIntArgRegs[4] = {5, 6, 7, 8};                        /* R4-R7 */
const int32_t kFloatArgRegs[8] = {72, 73, 74, 75, 76, 77, 78, 79};  /* FR4-FR11 */
// Indexed by single-precision slot, like the table above: a double covers two slots, so slot 2
// gives DR6, which overlaps FR6 and FR7. Odd slots hold 0 because no double starts there.
const int32_t kDoubleArgRegs[8] = {62, 0, 63, 0, 64, 0, 65, 0};     /* DR4, DR6, DR8, DR10 */
const int32_t kRuntimeArgRegs[3] = {KXREG_R0, KXREG_R1, KXREG_R2};

int32_t word_int_attr(void) { return (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

} // namespace

bool lilTargetIsBigEndian(void)
{
    // Big endian is the default; either the command option or the generator's own option is enough
    // to select little.
    const bool little = (KX_Cominf && KX_Option_Is_EndianLittle() == 1) || opt_lilgen_kx_endian_little;
    return !little;
}

int32_t lilConventionRegister(int32_t index)
{
    if (index < 0 || index > 19)
        LOGICAL_ERROR(1, "そのようなコンベンションレジスタはない");
    return kConventionRegisters[index].reg;
}

int32_t lilConventionRegisterType(int32_t index)
{
    // The bound is one lower than in lilConventionRegister: index 19 has a table row but no type.
    if (index < 0 || index > 18) {
        LOGICAL_ERROR(1, "コンベンションレジスタでない");
    }
    const int32_t a = kConventionRegisters[index].attr;
    return a < 0 ? word_int_attr() : a;
}

// These four lookups return 0 for a slot outside their table, which the parameter walk uses as "no
// register, on the stack".
int32_t lilIntArgRegister(int32_t slot) { return slot >= 0 && slot < 4 ? kIntArgRegs[slot] : 0; }
int32_t lilFloatArgRegister(int32_t slot) { return slot >= 0 && slot < 8 ? kFloatArgRegs[slot] : 0; }
int32_t lilDoubleArgRegister(int32_t slot) { return slot >= 0 && slot < 8 ? kDoubleArgRegs[slot] : 0; }
int32_t lilRuntimeArgRegister(int32_t slot) { return slot >= 0 && slot < 3 ? kRuntimeArgRegs[slot] : 0; }

int32_t lilIntResultIndex(int32_t slot)
{
    if (slot != 0)
        LOGICAL_ERROR(1, "そのような返却値レジスタはない");
    return CONV_INT_RESULT;
}

int32_t lilIntResultRegister(int32_t slot) { return lilConventionRegister(lilIntResultIndex(slot)); }

// The slot picks the format, not a position: 0 is the single result register, 1 the double one.
int32_t lilFloatResultIndex(int32_t slot)
{
    if (slot != 0 && slot != 1)
        LOGICAL_ERROR(1, "そのような返却値レジスタはない");
    return slot == 0 ? CONV_FLOAT_RESULT : CONV_DOUBLE_RESULT;
}

int32_t lilFloatResultRegister(int32_t slot) { return lilConventionRegister(lilFloatResultIndex(slot)); }

int32_t lilSymbolValueAttr(const DictSymbol* symbol)
{
    const TypePair t = Dict_GetSymbolType(&symbol->Attribute);
    // Pointers are tested first, so a type code with both the pointer and the structure or array
    // flag counts as a pointer.
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if ((t.TypeCode & TYPECODE_IS_STRUCTURE) || (t.TypeCode & TYPECODE_IS_ARRAY))
        return ATTR_STRUCTURE;
    return Attr_ToAttrCode(Attr_KindOfType(t), t.Attribute);
}

// Fills regs[i] with the register of params[i], or 0 for none. first_stack_position is a 1-based
// parameter number from which everything stays on the stack; 0 means no such limit.
void lilAssignParamRegisters(DictSymbol* const* params, int32_t count, int32_t first_stack_position, int32_t* regs)
{
    int32_t int_slot = 0, float_slot = 0, backfill = 0;
    int32_t limit = first_stack_position;
    // Cleared up front because the walk may stop early and several cases below assign nothing.
    for (int32_t i = 0; i < count; i++)
        regs[i] = 0;
    for (int32_t i = 0; i < count; i++) {
        const DictSymbol* p = params[i];
        const int32_t number = i + 1;
        // A skipped entry takes no position, so the limit moves along with it: with a limit of 3
        // and the first entry skipped it becomes 4, and parameter number 3 can still get a
        // register.
        if (!p || !(p->SymbolFlags & SF_IS_PASSED_BY_VALUE)) {
            if (limit != 0)
                limit++;
            continue;
        }
        if (limit != 0 && number >= limit)
            break;
        const int32_t attr = lilSymbolValueAttr(p);
        const int32_t type_kind = Sym_Type(p);
        int32_t category = lilGetTypeCategory(attr);
        if (category == CAT_DOUBLE_PAIR) {
            if (!(opt_lilgen_kxc_double_2_regs && !MD_CpuHasDoubleFpu()))
                LOGICAL_ERROR(1, "複数レジスタに載る引数が出現");
            // A double in a register pair joins the integer case, where the lack of a double FPU
            // leaves it without a register.
            category = CAT_INT;
        }
        switch (category) {
        case CAT_INT:
        case CAT_FLOAT:
        case CAT_FIXED:
            if (type_kind == ATTR_KIND_FLOAT && attr == ATTR_FLOAT_8) {
                if (MD_CpuHasDoubleFpu()) {
                    // A double needs an even slot, so an odd one is skipped and remembered. For
                    // float, double, float the first takes FR4, the double skips slot 1 and takes
                    // DR6, and the last float goes back to FR5.
                    if (float_slot & 1) {
                        backfill = float_slot;
                        float_slot++;
                    }
                    regs[i] = lilDoubleArgRegister(float_slot);
                    float_slot += 2;
                }
            } else if (type_kind == ATTR_KIND_FLOAT) {
                if (MD_CpuHasFpu()) {
                    // 0 can mean "no free slot" because the slots remembered are odd. One variable
                    // is enough: float_slot stays even until the free slot has been used, so a
                    // second cannot arise before that.
                    if (backfill == 0) {
                        regs[i] = lilFloatArgRegister(float_slot);
                        // Stops at 8, past the last register, so further singles look up 0.
                        if (float_slot < 8)
                            float_slot++;
                    } else {
                        regs[i] = lilFloatArgRegister(backfill);
                        backfill = 0;
                    }
                } else {
                    // Without an FPU singles compete with integers for R4 to R7. The counter may
                    // run past 4, where the lookup gives 0.
                    regs[i] = lilIntArgRegister(int_slot++);
                }
            } else if (type_kind == ATTR_KIND_FIXED || type_kind == ATTR_KIND_ACCUM) {
                /* passed on the stack */
            } else {
                regs[i] = lilIntArgRegister(int_slot++);
            }
            break;
        // 8-byte integers get no register and use up no slot, so a later 4-byte integer can still
        // take the next one.
        case CAT_INT64:
            if (attr != ATTR_SIGNED_INT_8 && attr != ATTR_UNSIGNED_INT_8 && attr != ATTR_SIGNED_ACCUM_8)
                LOGICAL_ERROR(1, "複数レジスタに載る引数が出現");
            break;
        case CAT_INT128:
        case CAT_QUAD:
            // No break follows, since LOGICAL_ERROR does not return.
            LOGICAL_ERROR(1, "複数レジスタに載る引数が出現");
        case CAT_AGGREGATE:
            break;
        default:
            LOGICAL_ERROR(1, "仮引数の型がおかしい");
        }
    }
}
