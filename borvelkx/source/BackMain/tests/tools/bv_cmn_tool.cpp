// Test helper for the back end's end-to-end tests: writes a .cmn file with
// chosen fields, prints fields of one, and lists the numbers of a message file.
//   bv_cmn_tool make FILE [field=value ...]   (value "-" leaves a string unset)
//   bv_cmn_tool show FILE field ...
//   bv_cmn_tool messages MESSAGE-FILE
//   bv_cmn_tool cif FILE LANGUAGE            (a unit file header of that language)
//   bv_cmn_tool status CODE PROGRAM ARGS...  (fails unless PROGRAM ends with CODE)
//   bv_cmn_tool memlimit MEGABYTES PROGRAM ARGS...
//       runs PROGRAM with that address-space limit; a sanitizer build, which
//       cannot start under such a limit, runs without it (the test then gives
//       the sanitizer's allocator its own limit through ASAN_OPTIONS)
//   bv_cmn_tool signal NAME CODE PROGRAM ARGS...
//       starts PROGRAM, waits for its first line of output, sends it the signal
//       INT or SEGV and fails unless it then ends with CODE
#include "cmn/cmnfile.h"
#include "cmn/cominf.h"
#include "cmn/message.h"
#include "cmn/product.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static void SetField(COMINF* r, const char* assignment) {
    std::string a = assignment;
    size_t eq = a.find('=');
    if (eq == std::string::npos) {
        std::fprintf(stderr, "bv_cmn_tool: %s: expected field=value\n", assignment);
        std::exit(2);
    }
    std::string name = a.substr(0, eq), value = a.substr(eq + 1);
    if (!Cominf_SetField(r, name.c_str(), value.c_str())) {
        std::fprintf(stderr, "bv_cmn_tool: field %s cannot be set\n", name.c_str());
        std::exit(2);
    }
}

/* True when the program found in PATH carries the address sanitizer. */
static bool IsSanitizerBuild(const char* program) {
    std::string path;
    if (std::strchr(program, '/')) {
        path = program;
    } else {
        const char* env = std::getenv("PATH");
        std::string dirs = env ? env : "";
        size_t start = 0;
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            std::string candidate = dirs.substr(start, end - start) + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0) {
                path = candidate;
                break;
            }
            start = end + 1;
        }
    }
    FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string content;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
    std::fclose(f);
    return content.find("__asan_init") != std::string::npos;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bv_cmn_tool make|show|messages FILE ...\n");
        return 2;
    }
    std::string command = argv[1];
    if (command == "make") {
        COMINF* r = Cominf_New();
        r->version = Cominf_StrDup(CMN_VERSION_TEXT);
        r->copyright = Cominf_StrDup(CMN_COPYRIGHT_TEXT);
        r->filename = Cominf_StrDup("a.c");
        for (int i = 3; i < argc; ++i) SetField(r, argv[i]);
        return Cominf_Write(CMN_PHASE_DRIVER, argv[2]);
    }
    if (command == "show") {
        COMINF* r = Cominf_Read(CMN_PHASE_DRIVER, argv[2]);
        for (int i = 3; i < argc; ++i) {
            const CominfField* f = Cominf_FindField(argv[i]);
            if (!f) return 2;
            if (f->kind == CF_STRING) {
                const char* s = *static_cast<char* const*>(Cominf_FieldAddress(r, *f));
                std::printf("%s=%s\n", argv[i], s ? s : "(none)");
            } else {
                std::printf("%s=%lld\n", argv[i], static_cast<long long>(Cominf_FieldValue(r, *f)));
            }
        }
        return 0;
    }
    if (command == "messages") {
        FILE* f = std::fopen(argv[2], "rb");
        if (!f) return 0;
        MessageRecord m;
        while (Msg_ReadRecord(f, &m) == 1) std::printf("message %u\n", m.number);
        std::fclose(f);
        return 0;
    }
    if (command == "cif") {
        FILE* f = std::fopen(argv[2], "wb");
        if (!f || argc < 4) return 2;
        unsigned language = static_cast<unsigned>(std::atoi(argv[3]));
        unsigned char header[24] = {0, 0, static_cast<unsigned char>(language), static_cast<unsigned char>(language >> 8)};
        std::fwrite(header, 1, sizeof header, f);
        return std::fclose(f) == 0 ? 0 : 2;
    }
    if (command == "status" && argc >= 4) {
        int expected = std::atoi(argv[2]);
        std::fflush(stdout);
        pid_t pid = fork();
        if (pid == 0) {
            execvp(argv[3], argv + 3);
            _exit(126);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (code != expected) {
            std::fprintf(stderr, "bv_cmn_tool: %s ended with %d, expected %d\n", argv[3], code, expected);
            return 1;
        }
        return 0;
    }
    if (command == "memlimit" && argc >= 4) {
        if (IsSanitizerBuild(argv[3])) {
            execvp(argv[3], argv + 3);
            return 126;
        }
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(std::atol(argv[2])) << 20;
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
        execvp(argv[3], argv + 3);
        return 126;
    }
    if (command == "signal" && argc >= 5) {
        int sig = std::string(argv[2]) == "INT" ? SIGINT : SIGSEGV;
        int expected = std::atoi(argv[3]);
        int fds[2];
        if (pipe(fds) != 0) return 2;
        std::fflush(stdout);
        pid_t pid = fork();
        if (pid == 0) {
            /* the test's own shell may have left the signal ignored */
            std::signal(sig, SIG_DFL);
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execvp(argv[4], argv + 4);
            _exit(126);
        }
        close(fds[1]);
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
        }
        kill(pid, sig);
        /* drain the output until the program ends; give up after 20 seconds */
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        int status = 0;
        for (int waited = 0;; ++waited) {
            char buffer[4096];
            while (read(fds[0], buffer, sizeof buffer) > 0) {
            }
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            if (waited == 20000) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            usleep(1000);
        }
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (code != expected) {
            std::fprintf(stderr, "bv_cmn_tool: %s ended with %d, expected %d\n", argv[4], code, expected);
            return 1;
        }
        return 0;
    }
    return 2;
}
