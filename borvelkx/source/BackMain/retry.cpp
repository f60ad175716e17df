/*
 * The retry supervisor.  The process that the driver starts runs the program's
 * own file again as a child, with the same argument vector and three variables
 * in its environment that tell the child it is one, and reads its exit code: a
 * code from 1 to 126 names the function whose optimized compilation failed.
 * The supervisor then starts another child, which compiles the failed functions
 * without optimization, and after a repeated failure or when back,retry_limit
 * children have run it compiles the unit itself with optimization off for
 * every function.
 *
 * The failed functions travel to each later child in Orvel_FailedFunctions
 * (decimal numbers separated by commas), so that a child recompiles exactly
 * the functions that failed before; the list grows with back,retry_limit.
 *
 * Only a stop that compiling with less optimization can change is retried: the
 * child says so by writing one byte to the descriptor named in
 * Orvel_RetryStatusFd (a failed optimized function, an internal error, fault
 * or memory shortage while optimizing).  Any other stop, a missing stage, bad
 * input, an interrupt, a failure while nothing was optimized, is the result of
 * the run and is returned at once.  Each child's standard output and error
 * are held in unnamed files and shown only when its attempt is the one that
 * stands; the records an abandoned attempt appended to the message file and
 * to the optimization-message file are cut off again, so every message of the
 * run is shown once.
 *
 * A function that a later attempt compiles without optimization because of a
 * retry is never passed over in silence: the attempt that compiles it says so
 * in warning 1801 of the compilation's messages (on standard error when the
 * run has no record), naming the function and why (a child that stopped on a
 * size limit writes 'L' to its status channel instead of 'R'), and records it
 * in the optimization-message file.
 */
#include "BackMain/retry.h"

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/back_main.h"
#include "BackMain/commandline.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "BackMain/test_unit.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"
#include "platform/cleanup.h"
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

int32_t is_retry = 0;
int32_t is_all_no_opt = 0;
int32_t is_child_process = 0;

static std::vector<int32_t> failed_function_list;
/* The failed functions whose attempt stopped on a size limit. */
static std::vector<int32_t> limit_function_list;
static volatile int attempt_pid = 0; /* the running child, 0 when none */
static volatile sig_atomic_t interrupt_passed_on = 0; /* a request to end reached the attempt */
static int retry_status_fd = -1; /* in a child: where it says that a retry may help */

/* The descriptor the child finds its status channel on. */
static const int kStatusFd = 3;

static void PutFlag(const char* name, int value) {
    char text[64];
    std::snprintf(text, sizeof text, "%s=%d", name, value);
    Plat_PutEnv(text);
}

static std::string NumberList(const std::vector<int32_t>& numbers) {
    std::string list;
    for (int32_t f : numbers) {
        if (!list.empty()) list += ',';
        list += std::to_string(f);
    }
    return list;
}

static void ReadNumberList(const char* text, std::vector<int32_t>& numbers) {
    for (const char* p = text; *p;) {
        char* end;
        long f = std::strtol(p, &end, 10);
        if (end == p) break;
        numbers.push_back(static_cast<int32_t>(f));
        p = *end == ',' ? end + 1 : end;
    }
}

static bool Contains(const std::vector<int32_t>& numbers, int32_t number) {
    for (int32_t f : numbers)
        if (f == number) return true;
    return false;
}

static void PutFailedFunctions() {
    Plat_SetEnv("Orvel_FailedFunctions", NumberList(failed_function_list).c_str());
    Plat_SetEnv("Orvel_LimitFunctions", NumberList(limit_function_list).c_str());
}

namespace {

/* A file that an attempt appends to, and its length before the attempt. */
struct AppendMark {
    std::string name;
    off_t length = -1; /* -1: the file did not exist */

    void Take(const char* file) {
        name = file ? file : "";
        struct stat st;
        length = !name.empty() && stat(name.c_str(), &st) == 0 ? st.st_size : -1;
    }
    /* Cuts off what the abandoned attempt appended. */
    void Restore() const {
        if (name.empty()) return;
        struct stat st;
        if (stat(name.c_str(), &st) != 0) return;
        if (length < 0)
            std::remove(name.c_str());
        else if (st.st_size > length && truncate(name.c_str(), length) != 0)
            return;
    }
};

/* One child's run: its held output and its status channel. */
struct Attempt {
    FILE* out = nullptr;
    FILE* err = nullptr; /* null when standard error is the same file as standard output */
    FILE* status = nullptr;
    AppendMark messages, optimization_messages;

    static bool SameFile(int a, int b) {
        struct stat sa, sb;
        return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }

    int Run() {
        const COMINF* c = Cominf_GetCurrent();
        messages.Take(c ? c->message_file_name : nullptr);
        optimization_messages.Take(LogicalMsg_FileName);
        out = std::tmpfile();
        err = SameFile(1, 2) ? nullptr : std::tmpfile();
        status = std::tmpfile();
        Plat_SpawnOptions options;
        options.search_path = false;
        options.child_pid = &attempt_pid;
        if (out) options.child_fds[1] = fileno(out);
        if (err) options.child_fds[2] = fileno(err);
        else if (out) options.child_fds[2] = fileno(out);
        if (status) {
            options.child_fds[kStatusFd] = fileno(status);
            PutFlag("Orvel_RetryStatusFd", kStatusFd);
        } else {
            Plat_UnsetEnv("Orvel_RetryStatusFd");
        }
        std::string self = Plat_SelfPath();
        int r = Plat_Spawn(self.c_str(), BackMain_SavedArgv(), options);
        return r == PLAT_RUN_LOST ? PLAT_RUN_NOT_STARTED : r;
    }

    /* Whether the child said that compiling with less optimization may help. */
    bool AsksForRetry() const {
        if (!status) return true; /* no channel: the child could not tell */
        std::fflush(status);
        struct stat st;
        return fstat(fileno(status), &st) == 0 && st.st_size > 0;
    }
    /* Whether the child stopped on a size limit rather than a failure. */
    bool StoppedOnLimit() const {
        if (!status) return false;
        std::fflush(status);
        std::rewind(status);
        int c;
        while ((c = std::fgetc(status)) != EOF)
            if (c == 'L') return true;
        return false;
    }

    static void Copy(FILE* from, int to) {
        if (!from) return;
        std::fflush(from);
        std::rewind(from);
        char buffer[8192];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0) {
            for (size_t done = 0; done < n;) {
                ssize_t w = write(to, buffer + done, n - done);
                if (w <= 0) return;
                done += static_cast<size_t>(w);
            }
        }
    }

    /* The attempt stands: its output is the run's. */
    void Show() {
        std::fflush(stdout);
        std::fflush(stderr);
        Copy(out, 1);
        Copy(err, 2);
        Close();
    }
    /* The attempt is abandoned: nothing of it is seen. */
    void Drop() {
        messages.Restore();
        optimization_messages.Restore();
        Close();
    }
    void Close() {
        for (FILE** f : {&out, &err, &status})
            if (*f) {
                std::fclose(*f);
                *f = nullptr;
            }
    }
};

/* A stop that another attempt with less optimization may change: the child
 * said so, or it was ended by a fault signal it could not report (the user's
 * own requests to stop are final). */
bool RetryMayHelp(int code, const Attempt& attempt) {
    if (code > 128) {
        int signal_number = code - 128;
        return !Plat_IsEndingSignal(signal_number);
    }
    return attempt.AsksForRetry();
}

}  // namespace

int RetrySupervisor(int retry_count) {
    PutFlag("Orvel_IsRetry", is_retry);
    PutFlag("Orvel_IsAllNoOpt", is_all_no_opt);
    Plat_PutEnv("Orvel_IsChildProcess=1");
    PutFlag("Orvel_SupervisorPid", static_cast<int>(Plat_ProcessId()));
    PutFailedFunctions();
    std::fflush(stdout);
    std::fflush(stderr);
    Attempt attempt;
    int r = attempt.Run();
    /* an attempt that succeeded has put its outputs in place: the run
     * completes */
    if (r == 0) Plat_HoldEndingSignals();
    if (interrupt_passed_on) {
        /* the user's request ends the run: the attempt's own end stands (an
         * attempt that completed has its output in place), and none follows */
        attempt.Show();
        if (r == 0) return 0;
        if (opt_back_interrupt_message) {
            Back_IssueMessage(3306, nullptr);
            return BACK_EXIT_FATAL;
        }
        return BACK_EXIT_INTERRUPT;
    }
    is_retry = 1;
    CmdLine_FreezeOptions();
    if (r == PLAT_RUN_NOT_STARTED) {
        attempt.Drop();
        LogicalError(__FILE__, __LINE__, 2, "メモリが確保できない", nullptr);
    }
    if (r == 127) {
        attempt.Show();
        return 8;
    }
    if (r == 128) {
        attempt.Drop();
        is_all_no_opt = 1;
        return -1;
    }
    if (r <= 0 || !RetryMayHelp(r, attempt)) {
        attempt.Show();
        return r;
    }
    if (is_all_no_opt == 1) {
        attempt.Show();
        return 8;
    }
    const bool limit = attempt.StoppedOnLimit();
    attempt.Drop();
    if (limit && !Contains(limit_function_list, r)) limit_function_list.push_back(r);
    if (Contains(failed_function_list, r)) {
        is_all_no_opt = 1;
        return -1;
    }
    failed_function_list.push_back(r);
    is_child_process = 0;
    if (retry_count >= opt_back_retry_limit - 1) {
        is_all_no_opt = 1;
        return -1;
    }
    return RetrySupervisor(retry_count + 1);
}

bool Retry_PassOnInterrupt(void) {
    const int pid = attempt_pid;
    if (pid <= 0) return false;
    interrupt_passed_on = 1;
    Plat_SendSignal(pid, SIGINT);
    return true;
}

void Retry_StopAttempt(void) {
    const int pid = attempt_pid;
    if (pid <= 0) return;
    Plat_SendSignal(pid, SIGINT);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    attempt_pid = 0;
}

static void WriteStatus(char mark) {
    if (is_child_process != 1 || retry_status_fd < 0) return;
    if (write(retry_status_fd, &mark, 1) != 1) return;
}

void Retry_MarkRetryable(void) { WriteStatus('R'); }

void Retry_MarkLimitReached(void) { WriteStatus('L'); }

void Retry_MarkRetryableIfOptimizing(void) {
    if (opt_back_is_optimize) Retry_MarkRetryable();
}

static int32_t DecimalPrefix(const char* text) {
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

void Retry_ReadEnvironment(void) {
    is_child_process = is_retry = is_all_no_opt = 0;
    failed_function_list.clear();
    if (const char* v = std::getenv("Orvel_IsRetry")) is_retry = DecimalPrefix(v);
    if (const char* v = std::getenv("Orvel_IsAllNoOpt")) is_all_no_opt = DecimalPrefix(v);
    if (const char* v = std::getenv("Orvel_IsChildProcess")) is_child_process = DecimalPrefix(v);
    /* an attempt works for its supervisor alone, which holds its output: once
     * the supervisor is gone it ends as interrupted */
    if (const char* v = std::getenv("Orvel_SupervisorPid"))
        if (is_child_process == 1) Plat_EndWithParent(DecimalPrefix(v), SIGTERM);
    retry_status_fd = -1;
    if (const char* v = std::getenv("Orvel_RetryStatusFd")) {
        int fd = DecimalPrefix(v);
        if (fd > 2 && fcntl(fd, F_GETFD) != -1) retry_status_fd = fd;
    }
    limit_function_list.clear();
    if (const char* v = std::getenv("Orvel_FailedFunctions")) ReadNumberList(v, failed_function_list);
    if (const char* v = std::getenv("Orvel_LimitFunctions")) ReadNumberList(v, limit_function_list);
}

int Retry_IsFailedFunction(int32_t function_number) { return Contains(failed_function_list, function_number) ? 1 : 0; }

void Retry_ReportUnoptimized(const char* function_name, int32_t function_number) {
    if (!is_retry || opt_back_is_optimize) return;
    const bool failed = Contains(failed_function_list, function_number);
    if (!failed && !is_all_no_opt) return;
    const bool limit = failed && Contains(limit_function_list, function_number);
    const char* name = function_name && *function_name ? function_name : "-";
    const char* why = limit ? "too large to optimize"
                      : failed ? "its optimized compilation failed"
                               : "the optimized compilations of the unit failed";
    /* a compilation's numbered message (1801), printed with the others;
     * a run without a record has no message file and says it itself */
    const COMINF* record = Cominf_GetCurrent();
    if (record && record->message_file_name) {
        const std::string text = std::string(name) + " (" + why + ")";
        KX_IssueMessage(1801, text.c_str());
    } else {
        std::fflush(stdout);
        std::fprintf(stderr, "borvelkx: function %s compiled without optimization: %s\n", name, why);
        std::fflush(stderr);
    }
    LogicalMsg_WriteError(limit ? 2 : 1, name, 0, 0, nullptr);
}

int32_t Retry_FailedFunctionCount(void) { return static_cast<int32_t>(failed_function_list.size()); }

void Retry_TestFaultPoint(void) {
    const char* fail = std::getenv("ORVEL_TEST_FAIL_FUNCTION");
    if (!fail) return;
    int32_t number = Back_CurrentFunctionNumber();
    if (number <= 0 || !opt_back_is_optimize) return;
    for (const char* p = fail; *p;) {
        char* end;
        long f = std::strtol(p, &end, 10);
        if (end == p) break;
        if (f == number) LogicalError(__FILE__, __LINE__, 1, "テスト用の内部エラー", nullptr);
        p = *end == ',' ? end + 1 : end;
    }
}
