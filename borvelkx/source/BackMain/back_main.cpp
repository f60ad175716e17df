/*
 * The process-wide services that belong to start-up: the saved arguments, the
 * sections of the whole run, signals, the optimization-message file snapshot
 * and the end-of-run clean-up.  The entry that runs them in the order of
 * start-up is the drivers' (Drivers/back_end_main.cpp).
 */
#include "BackMain/back_main.h"

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/commandline.h"
#include "BackMain/driver_state.h"
#include "BackMain/logical_message.h"
#include "BackMain/retry.h"
#include "BackMain/test_unit.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "cmn/bytes.h"
#include "cmn/cominf.h"
#include "cmn/message.h"
#include "cmn/path.h"
#include "platform/cleanup.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

Plat_Context signal_guard;
MemSection* BackMain_CommandLineMemSectionHandle = nullptr;
MemSection* retryMemSection = nullptr;
MemSection* KX_OptionMemSection = nullptr;

namespace {

enum { SIGNAL_MARKS = 23, SNAPSHOT_CHUNK = 500 };

std::vector<const char*> saved_argv;
int64_t start_time = 0;
int caught_marks[SIGNAL_MARKS];
const int initial_marks[SIGNAL_MARKS] = {};

struct SnapshotChunk {
    SnapshotChunk* next;
    int32_t used;
    char* data;
    char room[SNAPSHOT_CHUNK];
};
SnapshotChunk* snapshot_head = nullptr;

int32_t latched_interrupt_message = 0;

bool SignalsIgnored() { return std::getenv("ORVEL_IGNORE_SIGNAL") != nullptr; }

}  // namespace

const char* const* BackMain_SavedArgv(void) { return saved_argv.data(); }

void BackMain_SaveArgv(int argc, char** argv) {
    saved_argv.assign(argv, argv + argc);
    saved_argv.push_back(nullptr);
}

void BackMain_CreateRunSections(void) {
    /* the command-line section lives for the whole run */
    CreateMemSection(&CommandLineMemSection, "&CommandLineMemSection");
    CommandLineMemSection->section_name = "commandLineMemSectionForCommand";
    BackMain_CommandLineMemSectionHandle = CommandLineMemSection;
    CreateMemSection(&retryMemSection, "&retryMemSection");
    snapshot_head = nullptr;
    CreateMemSection(&KX_OptionMemSection, "&KX_OptionMemSection");
    KX_Cominf = nullptr;
}

int IsCifFileName(const char* name) {
    size_t n = std::strlen(name);
    return n >= 4 && std::strcmp(name + n - 4, ".cif") == 0;
}

void SetupCommandConfigFile(void) {
    const char* lib = Env_GetDirectory("KXC_LIB");
    if (!lib) Back_FatalMessage(3321, "KXC_LIB");
    if (const char* named = std::getenv("ORVEL_CMD_CONFIGFILE_C")) {
        if (Plat_FileExists(named)) return;
        Back_FatalMessage(3321, named);
    }
    /* the text stays in the environment for the life of the process; 35
     * characters of name, "=" and file name, and the terminator */
    size_t size = std::strlen(lib) + 36;
    char* text = static_cast<char*>(std::malloc(size));
    if (!text) Back_FatalMessage(3021, nullptr);
    std::snprintf(text, size, "ORVEL_CMD_CONFIGFILE_C=%sborvelkx.acf", lib);
    if (putenv(text) != 0) Back_FatalMessage(3321, "ORVEL_CMD_CONFIGFILE_C");
}

void Sig_InstallAll(void) {
    std::memcpy(caught_marks, initial_marks, sizeof caught_marks);
    /* a break (the quit signal here), a hang-up or a request to end the job
     * reaches every process of it, the back end too: each ends the run as an
     * interrupt does */
    for (int s : {SIGFPE, SIGILL, SIGABRT, SIGINT, SIGSEGV, SIGTERM, SIGHUP, PLAT_SIGBREAK})
        Plat_SignalInstall(s, SignalHandler);
    /* a write past the file-size limit fails and is reported (3303) */
    Plat_ReportWriteLimit();
}

void Sig_ResetAll(void) {
    for (int s = 1; s <= 22 && s <= Plat_SignalMax(); ++s) Plat_SignalDefault(s);
}

void Sig_MarkCaught(int signal_number) {
    if (signal_number >= 0 && signal_number < SIGNAL_MARKS) caught_marks[signal_number] = 1;
}

void Sig_RestoreHandler(int signal_number) {
    if (signal_number >= 0 && signal_number < SIGNAL_MARKS) caught_marks[signal_number] = initial_marks[signal_number];
    Plat_SignalInstall(signal_number, SignalHandler);
}

/* What the handler writes, made ready while nothing can interrupt it: the
 * handler itself calls only unlink, open, write, close, kill, waitpid and
 * _exit, so a signal that comes inside the allocator or a stream can never
 * leave the process waiting on a lock it holds itself. */
namespace {

enum { READY_NAME_MAX = 4096 };

/* One message record (3306 or 4098) as the reporter would append it to the
 * compilation's message file. */
struct ReadyRecord {
    uint8_t bytes[MSG_RECORD_HEAD];
    volatile sig_atomic_t ready;
};
char ready_message_file[READY_NAME_MAX];
ReadyRecord ready_interrupt, ready_fault;
std::atomic<int> ending_taken{0};

void PrepareRecord(ReadyRecord& record, uint16_t file_number, int number) {
    Bytes_Put16(record.bytes + 0, static_cast<uint16_t>(number));
    Bytes_Put32(record.bytes + 2, 0);
    Bytes_Put32(record.bytes + 6, 0);
    Bytes_Put16(record.bytes + 10, file_number);
    Bytes_Put32(record.bytes + 12, 0);
    record.ready = 1;
}

/* Made again only when the record or its file changed, so that a signal
 * meets a half-made record at most once, at the first preparation. */
void PrepareHandlerRecords() {
    const COMINF* c = Cominf_GetCurrent();
    const char* name = c ? c->message_file_name : nullptr;
    if (!name || std::strlen(name) >= READY_NAME_MAX) {
        ready_interrupt.ready = 0;
        ready_fault.ready = 0;
        return;
    }
    const uint16_t file_number = c->file_name_no_list ? static_cast<uint16_t>(c->file_name_no_list->number) : 0;
    if (ready_interrupt.ready && ready_fault.ready && std::strcmp(ready_message_file, name) == 0 &&
        (ready_interrupt.bytes[10] | (ready_interrupt.bytes[11] << 8)) == file_number)
        return;
    ready_interrupt.ready = 0;
    ready_fault.ready = 0;
    std::memcpy(ready_message_file, name, std::strlen(name) + 1);
    PrepareRecord(ready_interrupt, file_number, 3306);
    PrepareRecord(ready_fault, file_number, 4098);
}

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

/* Appends a prepared record; false when none was prepared (the reporter is
 * then the only way to tell). */
bool AppendReadyRecord(const ReadyRecord& record) {
    if (!record.ready) return false;
    int fd = open(ready_message_file, O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (fd < 0) return true;
    WriteAll(fd, reinterpret_cast<const char*>(record.bytes), sizeof record.bytes);
    close(fd);
    return true;
}

/* The optimization-message file as it was before the attempt, written back
 * with plain descriptor calls. */
void RestoreMessageFileInHandler() {
    const char* name = LogicalMsg_FileName;
    const SnapshotChunk* chunk = snapshot_head;
    if (!name || !chunk) return;
    int fd = open(name, O_WRONLY | O_TRUNC | O_CREAT, 0666);
    if (fd < 0) return;
    for (; chunk; chunk = chunk->next) WriteAll(fd, chunk->data, static_cast<size_t>(chunk->used));
    close(fd);
}

}  // namespace

void BackMain_PrepareHandlerRecords(void) { PrepareHandlerRecords(); }

void BackMain_LatchSignalOptions(void) {
    latched_interrupt_message = opt_back_interrupt_message;
    PrepareHandlerRecords();
}

void SignalHandler(int signal_number) {
    int mark = signal_number < 1 || signal_number > 21 ? SIGABRT : signal_number;
    if (caught_marks[mark]) Plat_ResumeContext(signal_guard, 1);
    const bool interrupt = Plat_IsEndingSignal(signal_number);
    /* the supervisor passes the request on and ends as its attempt ends */
    if (interrupt && Retry_PassOnInterrupt()) return;
    if (interrupt) {
        /* one request ends the run; one that comes while it does (the
         * handler is not held for its own signal) is dropped */
        sigset_t ends;
        sigemptyset(&ends);
        for (int s : PLAT_ENDING_SIGNALS) sigaddset(&ends, s);
        sigprocmask(SIG_BLOCK, &ends, nullptr);
        if (ending_taken.exchange(1)) return;
    }
    Plat_SignalIgnore(signal_number);
    /* the outputs under way go first: whatever follows, the files of an
     * earlier run stay as they were and no half-written one is left */
    Plat_CleanupRemoveAll();
    if (interrupt) {
        Plat_IgnoreEndingSignals();
        Retry_StopAttempt();
    }
    /* without a prepared record there is no message file to append to (no
     * .cmn record, or a name too long for the handler's copy): the exit code
     * alone tells the end, the reporter is never called from here */
    if (interrupt && latched_interrupt_message && is_child_process == 0) {
        AppendReadyRecord(ready_interrupt);
        _exit(BACK_EXIT_FATAL);
    }
    RestoreMessageFileInHandler();
    if (interrupt) _exit(BACK_EXIT_INTERRUPT);
    AppendReadyRecord(ready_fault);
    Retry_MarkRetryableIfOptimizing();
    _exit(BACK_EXIT_INTERNAL);
}

void InstallSignalHandlers(int64_t start) {
    start_time = start;
    if (!SignalsIgnored()) Sig_InstallAll();
}

void SaveMessageFile(void) {
    if (!LogicalMsg_FileName) return;
    FILE* file = std::fopen(LogicalMsg_FileName, "r");
    if (!file) return;
    snapshot_head = nullptr;
    FlushMemSection(retryMemSection);
    SnapshotChunk* last = nullptr;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (!last || last->used == SNAPSHOT_CHUNK) {
            SnapshotChunk* chunk = static_cast<SnapshotChunk*>(
                AllocSectionMemZero(retryMemSection, static_cast<int32_t>(sizeof(SnapshotChunk))));
            chunk->data = chunk->room;
            if (last)
                last->next = chunk;
            else
                snapshot_head = chunk;
            last = chunk;
        }
        last->data[last->used++] = static_cast<char>(c);
    }
    std::fclose(file);
}

void RestoreMessageFile(void) {
    if (!LogicalMsg_FileName || !snapshot_head) return;
    FILE* file = std::fopen(LogicalMsg_FileName, "w");
    if (!file) return;
    for (SnapshotChunk* chunk = snapshot_head; chunk; chunk = chunk->next)
        if (std::fwrite(chunk->data, 1, static_cast<size_t>(chunk->used), file) != static_cast<size_t>(chunk->used))
            break;
    std::fclose(file);
    snapshot_head = nullptr;
    FlushMemSection(retryMemSection);
}

void BackMain_EndRun(void) {
    if ((opt_back_mem || opt_back_phase_mem) && BackMain_IpaPass() == 0x80) {
        Back_PrintSjis(stdout, "\nバック終了時のメモリセクション状態\n");
        DumpMemSections();
    }
    if (opt_back_time)
        Back_PrintSjis(stdout, "総コンパイル時間\t= %f\n", static_cast<double>(Plat_CpuClockMs() - start_time) * 0.001);
    if (!opt_back_coredump && !SignalsIgnored()) Sig_ResetAll();
}
