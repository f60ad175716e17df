/*
 * The back end's command line: every option source (the command configuration
 * file of the unit's language, ORVEL_CONFIGFILE, ORVEL_OPTS, the command line,
 * the COMINF record, the unit's and the functions' option strings and the retry
 * supervisor) joined into one text, split into arguments, tidied so that a
 * repeated option counts once, and read with a getopt-style parser.  The options
 * are rebuilt from their defaults for the unit and for every function.
 */
#ifndef BORVELKX_BACKMAIN_COMMANDLINE_H
#define BORVELKX_BACKMAIN_COMMANDLINE_H

#include <cstdint>

struct MemSection;

/* Inner settings of the option letters. */
extern char* CmdLine_UnitFileName;      /* -f, or found by -F */
extern char* CmdLine_UnitDirectory;     /* -F */
extern char* CmdLine_ObjectFileName;    /* -o, else derived */
extern char* CmdLine_AsmFileName;       /* derived */
extern char* CmdLine_MName;             /* -m */
extern char* CmdLine_DName;             /* -d */
extern int32_t CmdLine_AsmSource;       /* -S */
extern int32_t CmdLine_DebugInfo;       /* -g */
extern int32_t CmdLine_Profiling;       /* -G */
extern int32_t CmdLine_KRCompatible;    /* -T */
extern int32_t CmdLine_PicModel;        /* -z: 0 none, 1 small, 2 large */
extern int32_t CmdLine_LoopLatency;     /* -s, 9999 when not given */
extern int32_t CmdLine_LoopValue;       /* -l */
extern int32_t CmdLine_LoopValueGiven;
extern int32_t CmdLine_LanguageCode;    /* from the unit file's header: 1 C, 4 C++, 5 */

/* Option state: 0 at start, 1 unit-wide options applied, 2 frozen. */
extern int32_t CmdLine_OptionState;

/* The joined buffers (read by the tests and the dump). */
const char* CmdLine_CommandLineBuffer(void);
const char* CmdLine_PhaseOptionString(void);
const char* CmdLine_AllOptionsBuffer(void);

void ParseCommandLine(int argc, char** argv);
void PreScanCommandLine(int argc, char** argv);
void ReadCommandConfigFile(void);
void CmdLine_ResetInnerOptions(void);
void CmdLine_SetRetryOptions(const char* text, int32_t dump);
void CmdLine_AppendUnitOptions(const char* text);
/* Appends a blank and text to the command-line buffer (the COMINF options). */
void CmdLine_AppendCommandLine(const char* text);
/* The unit-wide shortcut: the caller (the MIL generation) tells whether the unit
 * has functions and whether all of them carry the same option string text (or
 * none); the options are then applied once and kept. */
void CmdLine_ApplyFunctionOptions(int32_t has_functions, int32_t all_same, const char* text);
void CmdLine_FreezeOptions(void);
void CmdLine_SetDifFileName(void);
void ParseOptions(int argc, char** argv);
int GetOpt(int argc, char** argv, const char* letters);
extern int CmdLine_optind;
extern char* CmdLine_optarg;
extern int CmdLine_optopt;
extern int CmdLine_opterr;
void CmdLine_JoinArguments(int first, int last, char** vector, char** out);
void CmdLine_SplitArguments(const char* text, int* count, char*** array);
void CmdLine_ExtractPhaseOptions(char* buffer, char** out);
void CmdLine_MergeRepeatedOptions(int count, char** array);
int CmdLine_IsMergeable(const char* argument);
void CmdLine_AppendWord(char** text, const char* word, MemSection* section);
int32_t CmdLine_TextLength(const char* text);
void DumpOptions(const char* function_name);

/* The name of the command configuration file for the unit's language. */
const char* CmdLine_CommandConfigFileName(void);

#endif
