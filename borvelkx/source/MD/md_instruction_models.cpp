/*
 * Which KX models have which target instruction: the instruction sets of the
 * models as data, one row per instruction (or group of instructions) that not
 * every model has.  An instruction without a row is on every KX model.  The
 * pseudo-code generator's tests read the table to check that a selector picks
 * only what the model can execute; the processor families of other makers that
 * the description still carries have none of these instructions.
 */
#include "BackMain/logical_error.h"
#include "MD/md_insn.h"
#include "MD/md.h"
#include "MD/md_tables.h"

namespace {

constexpr uint32_t M(int index) { return 1u << index; }

constexpr uint32_t KX_ALL = M(6) | M(7) | M(8) | M(9) | M(10) | M(11) | M(12) | M(13) | M(14) | M(15) | M(16) | M(17);
constexpr uint32_t KX_NOT_FIRST = KX_ALL & ~M(MD_MODEL_KXA);
constexpr uint32_t KX_EXTENDED = M(MD_MODEL_KXM) | M(MD_MODEL_KXMFPU);
constexpr uint32_t KX_FPU_SINGLE = M(MD_MODEL_KXBF) | M(MD_MODEL_KXE) | M(MD_MODEL_KXG) | M(MD_MODEL_KXMFPU);
constexpr uint32_t KX_FPU_DOUBLE = M(MD_MODEL_KXE) | M(MD_MODEL_KXG) | M(MD_MODEL_KXMFPU);
constexpr uint32_t KX_FPU_VECTOR = M(MD_MODEL_KXE) | M(MD_MODEL_KXG);
constexpr uint32_t KX_FPU_LATEST = M(MD_MODEL_KXG);
/* the dynamic shifts and the prefetch: every model from KXD on */
constexpr uint32_t KX_FROM_KXD = M(10) | M(11) | M(12) | M(13) | M(14) | M(15) | M(16) | M(17);
/* the TLB load and the S bit: the models from KXD on without the extended set */
constexpr uint32_t KX_MMU = M(10) | M(11) | M(12) | M(13) | M(14) | M(15);
constexpr uint32_t KX_OPERAND_CACHE = M(MD_MODEL_KXE) | M(MD_MODEL_KXGL) | M(MD_MODEL_KXGLDSP) | M(MD_MODEL_KXG);
constexpr uint32_t KX_INSTRUCTION_CACHE = M(MD_MODEL_KXGL) | M(MD_MODEL_KXGLDSP) | M(MD_MODEL_KXG);
constexpr uint32_t KX_DSP = M(MD_MODEL_KXBDSP) | M(MD_MODEL_KXDDSP) | M(MD_MODEL_KXGLDSP);
constexpr uint32_t KX_DSP_LATEST = M(MD_MODEL_KXGLDSP);

struct Row {
    int16_t first, last; /* a range of instruction codes */
    uint32_t models;
};

const Row kRows[] = {
    {KXBRAF, KXBRAF, KX_NOT_FIRST},
    {KXDT, KXDT, KX_NOT_FIRST},
    {KXDMULS, KXDMULU, KX_NOT_FIRST},
    {KXMUL, KXMUL, KX_NOT_FIRST},
    {KXMACL, KXMACL, KX_NOT_FIRST},
    {KXTRACE, KXTRACE, KX_NOT_FIRST},

    {KXFABSS, KXFABSS, KX_FPU_SINGLE},      {KXFABS, KXFABS, KX_FPU_DOUBLE},
    {KXFADDS, KXFADDS, KX_FPU_SINGLE},      {KXFADD, KXFADD, KX_FPU_DOUBLE},
    {KXFCMPSEQ, KXFCMPSEQ, KX_FPU_SINGLE},  {KXFCMPEQ, KXFCMPEQ, KX_FPU_DOUBLE},
    {KXFCMPSGT, KXFCMPSGT, KX_FPU_SINGLE},  {KXFCMPGT, KXFCMPGT, KX_FPU_DOUBLE},
    {KXFCNVDS, KXFCNVSD, KX_FPU_DOUBLE},
    {KXFDIVS, KXFDIVS, KX_FPU_SINGLE},      {KXFDIV, KXFDIV, KX_FPU_DOUBLE},
    {KXFLDI0, KXFLOATS, KX_FPU_SINGLE},     {KXFLOAT, KXFLOAT, KX_FPU_DOUBLE},
    {KXFMAC, KXFMOVS, KX_FPU_SINGLE},       {KXFMOV, KXFMOV, KX_FPU_DOUBLE},
    {KXFSTORES, KXFSTORES, KX_FPU_SINGLE},  {KXFSTORE, KXFSTORE, KX_FPU_DOUBLE},
    {KXFLOADS, KXFLOADS, KX_FPU_SINGLE},    {KXFLOAD, KXFLOAD, KX_FPU_DOUBLE},
    {KXFLOADSP, KXFLOADSP, KX_FPU_SINGLE},  {KXFLOADP, KXFLOADP, KX_FPU_DOUBLE},
    {KXFSTORESM, KXFSTORESM, KX_FPU_SINGLE}, {KXFSTOREM, KXFSTOREM, KX_FPU_DOUBLE},
    {KXFLOADSX, KXFLOADSX, KX_FPU_SINGLE},  {KXFLOADX, KXFLOADX, KX_FPU_DOUBLE},
    {KXFSTORESX, KXFSTORESX, KX_FPU_SINGLE}, {KXFSTOREX, KXFSTOREX, KX_FPU_DOUBLE},
    {KXFMULS, KXFMULS, KX_FPU_SINGLE},      {KXFMUL, KXFMUL, KX_FPU_DOUBLE},
    {KXFNEGS, KXFNEGS, KX_FPU_SINGLE},      {KXFNEG, KXFNEG, KX_FPU_DOUBLE},
    {KXFSQRTS, KXFSQRT, KX_FPU_DOUBLE}, /* the single-precision unit has no square root */
    {KXFSTS, KXFSUBS, KX_FPU_SINGLE},       {KXFSUB, KXFSUB, KX_FPU_DOUBLE},
    {KXFTRCS, KXFTRCS, KX_FPU_SINGLE},      {KXFTRC, KXFTRC, KX_FPU_DOUBLE},
    {KXLDSFPU, KXLDSFPS, KX_FPU_SINGLE},    {KXLDSFPUP, KXLDSFPSP, KX_FPU_SINGLE},
    {KXSTSFPU, KXSTSFPS, KX_FPU_SINGLE},    {KXSTSFPUM, KXSTSFPSM, KX_FPU_SINGLE},
    {KXFRCHG, KXFRCHG, KX_FPU_VECTOR},      {KXFSCHG, KXFSCHG, KX_FPU_DOUBLE},
    {KXFIPR, KXFTRV, KX_FPU_VECTOR},        {KXFSCA, KXFSRRA, KX_FPU_LATEST},
    {KXFPCHG, KXFPCHG, KX_FPU_LATEST},

    {KXSHAD, KXSHAD, KX_FROM_KXD},          {KXSHLD, KXSHLD, KX_FROM_KXD},
    {KXPREF, KXPREF, KX_FROM_KXD},
    {KXLDTLB, KXLDTLB, KX_MMU},             {KXSETS, KXCLRS, KX_MMU},
    {KXOCBI, KXOCBWB, KX_OPERAND_CACHE},
    {KXICBI, KXSYNCO, KX_INSTRUCTION_CACHE}, {KXLOADUA, KXLOADUAP, KX_INSTRUCTION_CACHE},

    {KXLDCMOD, KXLDRCI, KX_DSP},            {KXLDRC, KXLDRCI, KX_DSP_LATEST},
    {KXSETRC, KXSETRCI, KX_DSP},            {KXSTCMOD, KXPXORF, KX_DSP},

    {KXBANDB, KXCLIPUW, KX_EXTENDED}, /* bit operations and saturation */
    {KXDIVS, KXDIVU, KX_EXTENDED},
    {KXMULR, KXMULR, KX_EXTENDED},
    {KXFLOADD12FR, KXFSTORED12DR, M(MD_MODEL_KXMFPU)},
    {KXLDBANK, KXNOTT, KX_EXTENDED}, /* banks, TBR, the 12-bit and 20-bit forms, MOVRT, NOTT */
    {KXJUMSRN, KXLDCRNBANKP, KX_EXTENDED}, /* JSR/N, RTS/N, RTV/N */
};

} // namespace

int32_t MD_ModelHasInstruction(int32_t model, int32_t code)
{
    if (model < MD_MODEL_FIRST || model > MD_MODEL_LAST)
        LogicalError(MD_MODEL_SOURCE, __LINE__, 1, "invalid machine model", nullptr);
    if (code <= NULL_PSCODE || code > PS_INSTRUCTION_LAST)
        return 0;
    uint32_t models = KX_ALL;
    /* a narrower row after a wider one that covers the same code wins */
    for (const Row& r : kRows)
        if (code >= r.first && code <= r.last)
            models = r.models;
    return (models >> model) & 1u;
}
