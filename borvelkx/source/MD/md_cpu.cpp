/*
 * The CPU kinds as a table: one row per kind, one bit per question; and the
 * processor bits of the common information, read in one place.
 */
#include "MD/md_cpu.h"

#include "BackMain/back_cominf.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace {

// Answers processor questions from two independent sources. One group turns the kind number in
// opt_back_kx_cpu into a row of flag bits and tests the wanted ones; the MD_CpuRecord functions
// bypass the table and read KX_Cominf directly. Nothing is cached, so each call sees the option or
// record as it stands then.
constexpr uint32_t FPU = MD_CPU_FPU, DBL = MD_CPU_DOUBLE_FPU, KXM = MD_CPU_KXM_FAMILY, DSP = MD_CPU_DSP,
                   SF = MD_CPU_DSP_S_FIELD, CHG = MD_CPU_FPCHG, PRC = MD_CPU_PROCESSOR, NDS = MD_CPU_NO_DYNAMIC_SHIFT;

// Rows are found by position, so their order has to follow MD_CpuKind; a row added in the middle
// without a matching enum value would shift the answers of the later kinds.
constexpr uint32_t kind_rows[MD_CPU_KIND_COUNT] = {
    /* KXA     */ NDS,
    /* KXB     */ NDS,
    /* KXD     */ PRC,
    /* KXDF    */ FPU | PRC,
    /* KXE     */ FPU | DBL | PRC,
    /* KXBF    */ FPU | NDS,
    /* 6       */ FPU | DBL | PRC,
    /* 7       */ FPU | DBL | PRC,
    /* KX-DSP  */ DSP,
    /* KXBDSP  */ DSP | NDS,
    /* KXDDSP  */ DSP | SF | PRC,
    /* KXGL    */ CHG | PRC,
    /* KXGLDSP */ DSP | SF | CHG | PRC,
    /* KXG     */ FPU | DBL | CHG | PRC,
    /* KXM     */ KXM,
    /* KXMFPU  */ KXM | FPU | DBL,
};

bool unit_has(uint32_t flags) { return MD_CpuKindHas(MD_CpuKindOfUnit(), flags); }

} // namespace

uint32_t MD_CpuKindFlags(int32_t kind)
{
    // Both bounds are needed because kind is signed: -1 or 16 would index outside the 16 rows.
    return kind >= 0 && kind < MD_CPU_KIND_COUNT ? kind_rows[kind] : 0;
}

int32_t MD_CpuKindOfUnit(void) { return (int32_t)opt_back_kx_cpu; }
bool MD_CpuIs(int32_t kind) { return MD_CpuKindOfUnit() == kind; }
bool MD_CpuHasFpu(void) { return unit_has(MD_CPU_FPU); }
bool MD_CpuHasDoubleFpu(void) { return unit_has(MD_CPU_DOUBLE_FPU); }
bool MD_CpuHasSingleOnlyFpu(void) { return MD_CpuHasFpu() && !MD_CpuHasDoubleFpu(); }
bool MD_CpuIsKxm(void) { return unit_has(MD_CPU_KXM_FAMILY); }
bool MD_CpuHasBitInstructions(void) { return unit_has(MD_CPU_KXM_FAMILY); }
bool MD_CpuHasDsp(void) { return unit_has(MD_CPU_DSP); }
bool MD_CpuHasDspSField(void) { return unit_has(MD_CPU_DSP_S_FIELD); }
bool MD_CpuHasFpchg(void) { return unit_has(MD_CPU_FPCHG); }
bool MD_CpuHasUnalignedLoad(void) { return unit_has(MD_CPU_FPCHG); }
bool MD_CpuIsProcessor(void) { return unit_has(MD_CPU_PROCESSOR); }
bool MD_CpuHasDynamicShift(void) { return !unit_has(MD_CPU_NO_DYNAMIC_SHIFT); }

// None is -1 because 0 is already a real line, the KXA.
int32_t MD_CpuLineOfRecord(void) { return KX_Cominf ? (int32_t)KX_Cominf->cpu_type : (int32_t)MD_CPU_LINE_NONE; }
bool MD_CpuRecordLineIs(int32_t line) { return KX_Cominf && KX_Cominf->cpu_type == line; }
bool MD_CpuRecordHasFpu(void) { return KX_Cominf && (KX_Cominf->fpu_type & 4); }
bool MD_CpuRecordIsKxgLine(void) { return KX_Cominf && (KX_Cominf->advance_mode & 1); }
// The line test comes first because it fails on a null record, which keeps the advance_mode read
// from dereferencing null.
bool MD_CpuRecordIsKxm(void) { return MD_CpuRecordLineIs(MD_CPU_LINE_KXB) && (KX_Cominf->advance_mode & 2); }
// For example, cpu_type 1 with fpu_type 4 gives true when advance_mode is 0, but false when it is
// 2.
bool MD_CpuRecordIsKxbf(void) { return MD_CpuRecordLineIs(MD_CPU_LINE_KXB) && MD_CpuRecordHasFpu() && !MD_CpuRecordIsKxm(); }

int32_t MD_GeneralRegisterBits(void) { return opt_lilgen_64bit ? 64 : 32; }
