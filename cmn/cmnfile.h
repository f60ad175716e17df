// The common parameter file (.cmn): one COMINF record carried from program to
// program within a compilation.  Layout: a 16-bit record size N, the N-byte
// fixed image, a 16-bit string count (30), the 30 strings of the first group,
// 23 variable sections, the dependency file's name and the prefix-map list
// (the toolchain's own additions), and an opaque trailer.  Everything little-endian.
//
// Every failure is reported as a numbered message and ends the program
// (status 9, or 11 for an inconsistent file); neither entry returns an error.
#pragma once
#include <cstdint>
#include <cstdio>

#include "cmn/cominf.h"

// Phase numbers the programs pass to the reader.
inline constexpr int16_t CMN_PHASE_FRONT_END = 0;
inline constexpr int16_t CMN_PHASE_DRIVER = 5;   // kxc, kxcpp, kxcprm, kxctil
inline constexpr int16_t CMN_PHASE_BACK_END = 9;

// Reads the named file into a new record, makes it the current record and
// sets its `phase`; checks the version and copyright texts.  Returns only on
// success.
COMINF *Cominf_Read(int16_t phase, const char *file_name);
// Reads the record of another compilation (a program that looks up what that
// compilation named) without making it current and without touching what
// Cominf_Read keeps for the write-back of the program's own record; its
// trailer is not read.  Null when the file cannot be opened or is no whole
// record of this version; the caller frees the record with Cominf_Free.
COMINF *Cominf_Peek(const char *file_name);
// Writes the current record to the named file (replacing it); returns 0.
int Cominf_Write(int16_t phase, const char *file_name);
// The write-back a fault handler may make: the fixed image of the current
// record (every number and flag; the texts and lists after it stay as the
// file has them) is written over the one of the record file read last, in
// place, with open, pwrite and close alone: no allocation, no stream.  False
// when there is nothing to write to or the write fails.
bool Cominf_WriteFixedInPlace();

// A program that prints its own messages (the option processor, which runs
// before any message file is read) points this at its message routine: a
// failure of the reader or the writer is then reported through it instead of
// being recorded in the message file.  The routine is expected not to return.
extern void (*Cominf_FailHandler)(int number);

// Name of the .cmn file read last, kept until the next write; null when none.
const char *Cominf_ReadName();
// Record size N and C++ record size S as last read (608 and 64 to start).
int Cominf_RecordSize();
int Cominf_CppRecordSize();

// Element readers and writers, one per encoding.  They work on the stream of
// the file being read or written and report failures like the entries above.
void Cominf_ReadFixed(FILE *f, COMINF *record);
void Cominf_WriteFixed(FILE *f, const COMINF *record);
void Cominf_ReadSections(FILE *f, COMINF *record);
void Cominf_WriteSections(FILE *f, const COMINF *record);
void Cominf_ReadString(FILE *f, char **slot);
void Cominf_WriteString(FILE *f, const char *s);
void Cominf_ReadSectionList(FILE *f, CominfSection **list);
void Cominf_WriteSectionList(FILE *f, const CominfSection *list);
void Cominf_ReadStringList(FILE *f, CominfString **list);
void Cominf_WriteStringList(FILE *f, const CominfString *list);
void Cominf_ReadIncludeList(FILE *f, CominfIncludeDir **list);
void Cominf_WriteIncludeList(FILE *f, const CominfIncludeDir *list);
void Cominf_ReadPreIncludeList(FILE *f, CominfPreInclude **list);
void Cominf_WritePreIncludeList(FILE *f, const CominfPreInclude *list);
void Cominf_ReadFileNameList(FILE *f, CominfFileNo **list);
void Cominf_WriteFileNameList(FILE *f, const CominfFileNo *list);
void Cominf_ReadInlineOffsetList(FILE *f, CominfInlineOffset **list);
void Cominf_WriteInlineOffsetList(FILE *f, const CominfInlineOffset *list);
void Cominf_ReadSwitchTableList(FILE *f, CominfSwitchTable **list);
void Cominf_WriteSwitchTableList(FILE *f, const CominfSwitchTable *list);
void Cominf_ReadCppRecord(FILE *f, CominfCpp **slot);
void Cominf_WriteCppRecord(FILE *f, const CominfCpp *record);
void Cominf_ReadRangeList(FILE *f, CominfRange **list);
void Cominf_WriteRangeList(FILE *f, const CominfRange *list);
void Cominf_ReadChangeMessageList(FILE *f, CominfChangeMessage **list);
void Cominf_WriteChangeMessageList(FILE *f, const CominfChangeMessage *list);
void Cominf_ReadFileInlineList(FILE *f, CominfFileInline **list);
void Cominf_WriteFileInlineList(FILE *f, const CominfFileInline *list);
void Cominf_ReadTbrList(FILE *f, CominfTbr **list);
void Cominf_WriteTbrList(FILE *f, const CominfTbr *list);
void Cominf_ReadPatchList(FILE *f, CominfPatch **list);
void Cominf_WritePatchList(FILE *f, const CominfPatch *list);
void Cominf_ReadTrailer(FILE *f, int16_t phase);
void Cominf_WriteTrailer(FILE *f);
