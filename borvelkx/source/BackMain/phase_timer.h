/*
 * Phase brackets: every phase the drivers run sits between PhaseBegin and
 * PhaseEnd of its phase id (the index of its option group).  They give the
 * developer instruments: working-memory dumps before and after a chosen phase
 * (-Z), a memory report after every phase (back,phase_mem) and a time per
 * phase (back,time).  Also the unit-file hook, the shared unit-file handle, the
 * defect-number trace and filters, and the option parser's warning printer.
 */
#ifndef BORVELKX_BACKMAIN_PHASE_TIMER_H
#define BORVELKX_BACKMAIN_PHASE_TIMER_H

#include <cstddef>
#include <cstdint>

struct FunctionRecord;

void PhaseBegin(int32_t phase_id, const char* name, int32_t unit_level);
void PhaseEnd(int32_t phase_id, const char* name, int32_t unit_level);
void DumpPhaseFile(const char* name, int32_t after);
void DumpPhaseUnit(const char* name, int32_t after);
void DumpPhaseAllFunctions(FunctionRecord* f, const char* name, int32_t after);
void DumpDictFile(const char* name, int32_t after);
void WriteDumpFile(const char* file_name);
/* The dump file name of the current function (or "_dict" for the dictionary). */
void Phase_DumpFileName(char* out, size_t size, const char* name, int32_t after, int32_t dict);
void WriteCifFile(int32_t phase_id);

void CifFile_Open(const char* file_name, const char* mode);
void CifFile_Close(void);
size_t CifFile_Read(void* buffer, size_t size);
size_t CifFile_Write(const void* buffer, size_t size);
void CifFile_Seek(long offset);
long CifFile_Tell(void);
int CifFile_IsOpen(void);

void MsgTraceFound(int16_t number);
int MsgNumberFilter(int16_t number);
int MsgNumberFilterAlt(int16_t number);
int MsgTrace(int16_t number);
void Print_Warning(const char* text);

#endif
