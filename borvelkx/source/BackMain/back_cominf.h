/*
 * The back end's access to the COMINF record of its .cmn file: reading and
 * writing it, the option predicates that code generation tests, the CPU
 * predicates over back,kx_cpu, and the mapping of the record's settings to
 * back-end options (-O options of the Opt table and -P phase options).
 */
#ifndef BORVELKX_BACKMAIN_BACK_COMINF_H
#define BORVELKX_BACKMAIN_BACK_COMINF_H

#include <cstdint>

struct COMINF;

/* The back end's current record, null until KX_ReadCominf. */
extern COMINF* KX_Cominf;
int KX_CurrentCominfLoaded(void);

void KX_ReadCominf(const char* file_name);
void KX_WriteCominf(const char* file_name);
/* The name of a source file by its number (0: the current function's file). */
const char* KX_FindFunctionEntry(int16_t number);
void KX_DumpCominf(void);

/* Issues a numbered message through the shared reporter (nothing when no COMINF
 * record is loaded). */
void KX_IssueMessage(int number, const char* text);

/* Appends the record's settings as option texts to the command-line buffer. */
void MapCominfToOptions(void);
/* The same texts, in order, handed to append one by one. */
void KX_MapCominfTexts(const COMINF* record, void (*append)(const char* text, void* context), void* context);
/* The processor id that -OKX_cpu receives. */
int32_t KX_ProcessorId(const COMINF* record);
/* A function's code-alignment mode from its fourth flag word, else align4. */
int32_t KX_GetFunctionMode(uint32_t fourth_flag_word);

/* Option predicates over the current record. */
int KX_Option_Is_Speed(void);
int KX_Option_Is_Pic(void);
int KX_Option_Is_EndianLittle(void);
int KX_Option_Is_MacSave(void);
int KX_Option_Is_CaseIfThen(void);
int KX_Option_Is_CaseTable(void);
int KX_Option_Is_FpuSingle(void);
int KX_Option_Is_FpuDouble(void);
int KX_Option_Is_Dsp(void);
int KX_Option_Is_Dspc(void);
uint32_t KX_Option_GlobalRegister(void);
int KX_Option_Is_Tbr(void);
int KX_Option_Is_Map(void);
const char* KX_Option_MapPointer(void);
int KX_Option_Is_SimpleFloatConv(void);
int KX_Option_Is_Debug(void);
int KX_Option_Is_UnalignInline(void);
int KX_Option_Is_UnalignRuntime(void);
int KX_Option_Is_GbrUser(void);
int KX_Option_Is_GbrAuto(void);
int KX_Option_Is_ReturnExt(void);
int KX_Option_Is_FixedMax(void);
int KX_Option_Is_FixedNoround(void);
int KX_Option_Is_FixedConst(void);
int KX_Option_Is_EnableRegister(void);
int KX_Option_Is_LangCpp(void);
int KX_Option_Is_SaveContReg(void);
int KX_Option_Is_Repeat(void);
int KX_Option_Is_Inline(void);
int32_t KX_Option_InlineNo(void);
const char* KX_Option_SourcePointer(void);

/* A function name as the user wrote it: for a C++ unit the demangled text in
 * malloc'd storage (the caller frees it), else null (not C++, no name, or the
 * demangler refused it), in which case the stored name is shown. */
char* KX_DemangleFunctionName(const char* name);

/* CPU predicates over back,kx_cpu. */
int IS_CPU_ADV(void);
int IS_CPU_DSP(void);
int IS_CPU_FPU(void);
int IS_CPU_FR_REG(void);
int IS_CPU_DR_REG(void);
int IS_CPU_PROCESSOR(void);

#endif
