/*
 * Members of packed structures, which may lie at any byte address.  A member
 * of one byte, and a double where the double-precision unit loads it, is
 * accessed as usual; on the processors with the unaligned 4-byte load a
 * 4-byte member is one such load from its exact address.  The byte-wise forms
 * and the _pack1_ runtime routines need shift and stack-call builders that
 * this generator does not have yet: such an access ends as an internal error
 * that says so.
 */
#include "BackMain/logical_error.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "KXLilGen/lil_gen.h"

namespace {

bool has_unaligned_load(void) { return opt_back_kx_cpu == 11 || opt_back_kx_cpu == 12 || opt_back_kx_cpu == 13; }

bool is_four_byte(int32_t t)
{
    return t == 5 || t == 6 || t == 7 || t == 9 || t == 20 || t == 21;
}

[[noreturn]] void form_not_built(void)
{
    LOGICAL_ERROR(1, "LIL generation of this access to a packed member is not available yet");
}

} // namespace

bool lilPackedOffsetFits(const ILNode* base, int32_t value, int32_t t)
{
    int32_t size;
    switch (t) {
    case 3: case 4: case 19: size = 2; break;
    case 5: case 6: case 7: case 9: case 20: case 21: size = 4; break;
    case 8: case 10: case 18: case 22: size = 8; break;
    default: LOGICAL_ERROR(1, "オフセットチェックする型がおかしい (Packed 型不正)");
    }
    const bool gbr = IL_Kind(base) == IL_LIL_TEMP && lilGetNodeRegister(base) == KXREG_XD10;
    const int32_t max = gbr ? 255 : 15;
    return value >= 0 && value + size - 1 <= max;
}

ILNode* lilPackedConvert(ILNode* value, bool load, int32_t attr, EvalContext context)
{
    if (!opt_lilgen_kxc_pack_runtime && (lilIsPlainImmediate(value) || (lilIsConstNode(value) && !IL_Word(value, 3))))
        return value;
    const int32_t type = load ? attr : lilGetNodeAttr(value);
    ILNode* ignored = nullptr;
    switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7:
        return lilMakeNode(IL_INT_COPY, value, nullptr, attr, &ignored, CONTEXT_DEFAULT);
    case 9:
        if (lilCpuHasFpu()) {
            ILNode* bits = lilMakeNode(IL_SPECIAL_COPY, value, nullptr, ATTR_SIGNED_INT_4, &ignored,
                                       CONTEXT_NOT_REQUIRES_LEAF);
            lilGenAssignStmt(lilGetConventionTemp(CONV_FPUL_INT), bits, ATTR_SIGNED_INT_4);
            return lilMakeNode(IL_SPECIAL_COPY, lilGetConventionTemp(CONV_FPUL_INT), nullptr, attr, &ignored, context);
        }
        return lilMakeNode(IL_SPECIAL_COPY, value, nullptr, attr, &ignored, context);
    case 20: return lilMakeNode(IL_SPECIAL_COPY, value, nullptr, attr, &ignored, context);
    default: LOGICAL_ERROR(1, "Packed 対象の型不正(未対応の型が出現した)");
    }
}

Result lilPackedLoad(const MemOperand& m, int32_t t, EvalContext context)
{
    MemOperand plain = m;
    plain.flags &= ~MEMOP_PACKED;
    if (t == 1 || t == 2 || (t == ATTR_FLOAT_8 && lilCpuHasDoubleFpu()))
        return lilGenLoad(plain, t, context);
    if (opt_lilgen_kxc_pack_runtime && !(has_unaligned_load() && t != 3 && t != 4 && t != 19))
        form_not_built();
    ILNode* ignored = nullptr;
    if (IL_Kind(plain.base) == IL_LIL_CONST)
        plain.base = lilMakeNode(IL_LOAD_CONSTANT, plain.base, nullptr, ATTR_POINTER, &ignored, CONTEXT_DEFAULT);
    if (!(has_unaligned_load() && is_four_byte(t)))
        form_not_built();
    /* one unaligned 4-byte load from the member's exact address */
    ILNode* address = lilMakeAddress(plain, CONTEXT_FRESH_TEMP);
    ILNode* load = nullptr;
    ILNode* word = lilMakeNode(IL_LOAD, address, lilMakeImmediate(0, 0), ATTR_SIGNED_INT_4, &load, CONTEXT_DEFAULT);
    Lil_SetField(load, LF_LoadByteSize, 4);
    Lil_SetField(load, LF_IsSignExtended, 1);
    Lil_SetField(load, LF_LoadIsUnaligned, 1);
    lilSetThirdOperand(load, plain.ref);
    Result r = {};
    if (t == ATTR_SIGNED_ACCUM_4) {
        r.part[0] = word;
        r.flags = RESULT_ACCUM_4;
        return r;
    }
    r.part[0] = lilPackedConvert(word, true, t, context);
    return r;
}

void lilPackedStore(const MemOperand& m, const Result& value, int32_t t, EvalContext)
{
    MemOperand plain = m;
    plain.flags &= ~MEMOP_PACKED;
    if (t == 1 || t == 2 || (t == ATTR_FLOAT_8 && lilCpuHasDoubleFpu())) {
        lilGenStore(plain, value, t);
        return;
    }
    form_not_built();
}
