/*
 * The CPU kind: what the value of back,kx_cpu says about the processor.
 *
 * The driver passes the model as a kind number; the phases ask of it only a
 * handful of questions (a floating-point unit, double precision, the KXM
 * instructions, the DSP unit ...), each answered here from one table row per
 * kind.  A kind outside the table has an empty row: it answers no to every
 * question but the dynamic shifts, which only the first models lack.
 */
#ifndef BORVELKX_MD_MD_CPU_H
#define BORVELKX_MD_MD_CPU_H

#include <cstdint>

/* Kinds 6 and 7 are named by the CPU predicates but no model option makes them. */
enum MD_CpuKind : int32_t {
    MD_CPU_KXA = 0,
    MD_CPU_KXB = 1,
    MD_CPU_KXD = 2,
    MD_CPU_KXDF = 3,
    MD_CPU_KXE = 4,
    MD_CPU_KXBF = 5,
    MD_CPU_KIND_6 = 6,
    MD_CPU_KIND_7 = 7,
    MD_CPU_KX_DSP = 8,
    MD_CPU_KXBDSP = 9,
    MD_CPU_KXDDSP = 10,
    MD_CPU_KXGL = 11,
    MD_CPU_KXGLDSP = 12,
    MD_CPU_KXG = 13,
    MD_CPU_KXM = 14,
    MD_CPU_KXMFPU = 15,
    MD_CPU_KIND_COUNT = 16
};

/* The questions, as the bits of a kind's row. */
enum : uint32_t {
    MD_CPU_FPU = 1u << 0, /* single-precision floating registers FR */
    MD_CPU_DOUBLE_FPU = 1u << 1, /* double-precision register pairs DR */
    MD_CPU_KXM_FAMILY = 1u << 2, /* the KXM instructions: TBR table, bit instructions, 12-bit displacements */
    MD_CPU_DSP = 1u << 3, /* the DSP unit and its saturation mode */
    MD_CPU_DSP_S_FIELD = 1u << 4, /* DSP instructions with an S field */
    MD_CPU_FPCHG = 1u << 5, /* FPCHG, the unaligned 4-byte load (the KXG line) */
    MD_CPU_PROCESSOR = 1u << 6, /* the processor predicate of the options record */
    MD_CPU_NO_DYNAMIC_SHIFT = 1u << 7 /* no SHAD/SHLD (the first models) */
};

/* The row of a kind (0 for a kind outside the table). */
uint32_t MD_CpuKindFlags(int32_t kind);
inline bool MD_CpuKindHas(int32_t kind, uint32_t flags) { return (MD_CpuKindFlags(kind) & flags) == flags; }

/* The questions about the kind of this compilation (back,kx_cpu). */
int32_t MD_CpuKindOfUnit(void);
bool MD_CpuIs(int32_t kind);
bool MD_CpuHasFpu(void);
bool MD_CpuHasDoubleFpu(void);
/* A single-precision unit without double-precision pairs (KXDF, KXBF). */
bool MD_CpuHasSingleOnlyFpu(void);
bool MD_CpuIsKxm(void);
/* The bit instructions (BAND, BCLR, BLD ...) of the KXM family. */
bool MD_CpuHasBitInstructions(void);
bool MD_CpuHasDsp(void);
bool MD_CpuHasDspSField(void);
bool MD_CpuHasFpchg(void);
/* The unaligned 4-byte load of the KXG line. */
bool MD_CpuHasUnalignedLoad(void);
bool MD_CpuIsProcessor(void);
/* The dynamic shifts SHAD and SHLD. */
bool MD_CpuHasDynamicShift(void);
/* The width of a general register in the LIL: a word on every KX model, 64
 * bits only where the LIL generator made its code for 64-bit registers
 * (lilgen,64bit).  The low-level optimizer's own 64-bit switches
 * (lopt,use_64bit_inst, lopt,mode64bit) describe a target of 64-bit
 * registers and widen none here. */
int32_t MD_GeneralRegisterBits(void);

/* The processor as the common information gives it: a line (the record's
 * cpu_type) refined by the FPU bit of fpu_type and the two bits of
 * advance_mode.  back,kx_cpu is made from these once a run; the phases that
 * describe the object for the driver's request (its flags, the $iop processor
 * code, the frame information, the refinement's workarounds) ask the record
 * itself.  Without a record loaded each answers no and the line is none. */
enum MD_CpuLine : int32_t {
    MD_CPU_LINE_NONE = -1,
    MD_CPU_LINE_KXA = 0,
    MD_CPU_LINE_KXB = 1, /* with advance_mode bit 1: the KXM models */
    MD_CPU_LINE_KXD = 2, /* with advance_mode bit 0: the KXGL */
    MD_CPU_LINE_KXE = 4  /* with advance_mode bit 0: the KXG */
};
int32_t MD_CpuLineOfRecord(void);
bool MD_CpuRecordLineIs(int32_t line);
/* The floating-point unit bit of fpu_type. */
bool MD_CpuRecordHasFpu(void);
/* advance_mode bit 0: the KXG line (the KXGL over the KXD, the KXG over the KXE). */
bool MD_CpuRecordIsKxgLine(void);
/* The KXB line with advance_mode bit 1. */
bool MD_CpuRecordIsKxm(void);
/* The KXB line with its FPU and without the KXM bit (the KXBF). */
bool MD_CpuRecordIsKxbf(void);

#endif
