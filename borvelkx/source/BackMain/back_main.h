/*
 * The services of the back end's start-up: the process is prepared (memory
 * sections, signal handlers, clock), the command configuration file is made
 * sure of; also the process-wide signal handling, the snapshot of the
 * optimization-message file and the end-of-run clean-up.  The entry that runs
 * start-up in its order is BackEndMain (Drivers/back_end_main.h).
 */
#ifndef BORVELKX_BACKMAIN_BACK_MAIN_H
#define BORVELKX_BACKMAIN_BACK_MAIN_H

#include <cstdint>

#include "platform/signals.h"

struct MemSection;

int IsCifFileName(const char* name);
void SetupCommandConfigFile(void);
void InstallSignalHandlers(int64_t start_time);
void Sig_InstallAll(void);
void Sig_ResetAll(void);
void Sig_MarkCaught(int signal_number);
void Sig_RestoreHandler(int signal_number);
void SignalHandler(int signal_number);
void SaveMessageFile(void);
void RestoreMessageFile(void);
/* The process's part of the end of a compilation: the memory and time
 * reports the options ask for, and the signal handlers put back. */
void BackMain_EndRun(void);
/* Keeps the signal-related options of the latest complete parse for the
 * handler, which can run while a rebuild has reset them. */
void BackMain_LatchSignalOptions(void);

/* The argument vector the process was started with (null-terminated), reused
 * unchanged to start retry children. */
const char* const* BackMain_SavedArgv(void);
/* Keeps the argument vector of the process for BackMain_SavedArgv. */
void BackMain_SaveArgv(int argc, char** argv);
/* Creates the sections of the whole run (the command line's, the retry's, the
 * options') and forgets the message-file snapshot and the COMINF record. */
void BackMain_CreateRunSections(void);
/* Makes the signal handler's message records ready for the message file. */
void BackMain_PrepareHandlerRecords(void);

/* The jump point of guarded evaluations (one active at a time). */
extern Plat_Context signal_guard;

extern MemSection* BackMain_CommandLineMemSectionHandle; /* second handle of &CommandLineMemSection */
extern MemSection* retryMemSection;
extern MemSection* KX_OptionMemSection;

#endif
