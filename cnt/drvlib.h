// Driver-side shared module: the helpers that kxc/kxcpp, kxcprm and kxctil
// link beside the shared compiler library.  Every helper reports a failure
// through the program's own fatal routine (Drv_Fatal), which each program
// points at its message routine before it does anything else.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "cmn/fileio.h"
#include "cmn/path.h"
#include "cnt/argvfile.h"

// The program's fatal-message routine; it must not return for fatal numbers.
extern void (*Drv_Fatal)(int number);

// Product texts shared by the three programs and compared by kxcprm.
extern const char *const Drv_BannerText;     // "KX SERIES C/C++ Compiler V.9.04.03.000"
extern const char *const Drv_CopyrightText;

char *Str_Duplicate(const char *text, long n);
void *Mem_AllocZero(size_t size);
bool Int_ToString(const int32_t *value, char *buffer);
bool Int_FromString(const char *text, int32_t *value);
int Hex_FromString(const char *text, uint32_t *value);
bool Char_IsAlnum(int c);
const char *Path_FileName(const char *path);
const char *Path_InWorkDir(const char *extension);
int Lst_SetSuffix(int cxx);
const char *Lst_Suffix();
const char *Time_Stamp();
void Banner_PrintLines();
int File_Copy(const char *source, const char *target);
// The absolute form of a name (links are not resolved); the name as given
// when the absolute form would be longer than kPathFullMax characters.
inline constexpr size_t kPathFullMax = 252;
std::string Path_Full(const std::string &name);

// Directory of an environment variable with a trailing separator; false when unset
// or too long.  Wraps the shared library's Env_GetDirectory.
bool Drv_EnvDirectory(const char *name, std::string &value);

bool File_IsWritable(const std::string &name);

// Runs a program from an argument vector (never through a shell) and waits.
// Returns the exit status (2 x level + 1 for our programs); a child ended by a
// signal gives the status of level 6 (interrupt) or 7 (other signals).
// Returns -1 with errno set when the program cannot be started.
int Drv_Run(const std::string &path, const ArgVector &argv);
// Process id of the running child (0 when none), for forwarding interrupts.
extern volatile int Drv_ChildPid;
// The last program that Drv_Run ran ended by a signal other than the
// interrupt: the signal's name and the program's file name, for the
// internal-error line of the driver ("" when it did not).
std::string Drv_ChildSignalText();

struct COMINF;
// <drive><directory><work directory><base name><extension> of a C++ work file
// (kinds 1 .dtb, 2 .dwi, 3 .iop, 4 .ti, 5 .ii, 6 .pi, 7 .td); fatal 4045 for others.
std::string Path_CxxWorkFile(const COMINF *record, int kind);
// Closes and removes the registered temporary files (fatal 3301/3304, status 9).
void Tmp_RemoveAll();
