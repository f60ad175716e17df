// Generates a program of many small modules (code, exported routines, data words
// that point into the next module), assembles every module with asmkx, then links
// them all with ravbind in a child process and reports the wall time of the link,
// its peak memory and the total size of its inputs.  A second link of the same
// objects with the linker's timing lines (-investigate=CM=2) gives the time of the
// loading step alone: from "Load : " to "String table merge : ".
//
//   link_bench [bin-dir] [modules] [work-dir]     (defaults: $KX_BIN or build/bin, 1000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {
int run(const std::vector<std::string>& args, bool quiet, struct rusage* usage = nullptr, const char* out = nullptr) {
    // Lines printed so far must not be printed again by the child when it reopens
    // its standard output.
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (quiet || out) {
            if (!freopen(out ? out : "/dev/null", "w", stdout)) _exit(127);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage own {};
    wait4(pid, &status, 0, &own);
    if (usage) *usage = own;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The milliseconds of the day of a timing line "label HH:MM:SS.ms", or -1.
long timeOfLine(const std::string& line, const std::string& label) {
    if (line.compare(0, label.size(), label) != 0) return -1;
    int h, m, sec, ms;
    if (std::sscanf(line.c_str() + label.size(), "%d:%d:%d.%d", &h, &m, &sec, &ms) != 4) return -1;
    return ((h * 60L + m) * 60L + sec) * 1000L + ms;
}

// One module: 20 routines of 50 instructions (2 KB of code) and a data section
// whose words refer to the routines of the next module.
std::string module(int m, int modules) {
    std::string s;
    char buf[160];
    int next = (m + 1) % modules;
    for (int r = 0; r < 20; ++r) {
        std::snprintf(buf, sizeof buf, "        .EXPORT f%d_%d\n        .IMPORT f%d_%d\n", m, r, next, r);
        s += buf;
    }
    s += "        .SECTION P,CODE,ALIGN=4\n";
    for (int r = 0; r < 20; ++r) {
        std::snprintf(buf, sizeof buf, "f%d_%d:\n", m, r);
        s += buf;
        for (int i = 0; i < 24; ++i) s += "        MOV     R2,R4\n        ADD     #1,R2\n";
        s += "        RTS\n        NOP\n";
    }
    s += "        .SECTION D,DATA,ALIGN=4\n";
    for (int r = 0; r < 20; ++r) {
        std::snprintf(buf, sizeof buf, "        .DATA.L f%d_%d\n", next, r);
        s += buf;
    }
    s += "        .END\n";
    return s;
}
}  // namespace

int main(int argc, char** argv) {
    const char* env = getenv("KX_BIN");
    std::string bin = argc > 1 ? argv[1] : env ? env : "build/bin";
    int modules = argc > 2 ? atoi(argv[2]) : 1000;
    std::string dir = argc > 3 ? argv[3] : "/tmp/kx_link_bench";
    run({"/bin/mkdir", "-p", dir}, false);
    std::vector<std::string> link = {bin + "/ravbind", "-nologo", "-start=P,D/1000", "-output=" + dir + "/out.abs"};
    long long inputBytes = 0;
    for (int m = 0; m < modules; ++m) {
        std::string src = dir + "/m" + std::to_string(m) + ".src";
        std::string obj = dir + "/m" + std::to_string(m) + ".obj";
        std::ofstream(src) << module(m, modules);
        if (run({bin + "/asmkx", src, "-nologo", "-object=" + obj}, true) != 0) {
            std::fprintf(stderr, "asmkx failed on %s\n", src.c_str());
            return 1;
        }
        std::ifstream in(obj, std::ios::binary | std::ios::ate);
        inputBytes += static_cast<long long>(in.tellg());
        link.push_back(obj);
    }
    auto start = std::chrono::steady_clock::now();
    struct rusage usage {};
    int rc = run(link, true, &usage);
    auto end = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(end - start).count();
    std::printf("modules %d, input %lld bytes, symbols %d, code %d bytes\n", modules, inputBytes, modules * 20,
                modules * 20 * 100);
    std::printf("link: exit %d, %.1f ms, peak memory %ld KB (input %lld KB)\n", rc, ms,
                usage.ru_maxrss, inputBytes / 1024);
    if (rc != 0) return rc;
    std::string timing = dir + "/timing.txt";
    link.push_back("-investigate=CM=2");
    if (run(link, false, nullptr, timing.c_str()) != 0) return 1;
    std::ifstream lines(timing);
    long load = -1, merged = -1;
    for (std::string line; std::getline(lines, line);) {
        if (load < 0) load = timeOfLine(line, "Load : ");
        else if (merged < 0) merged = timeOfLine(line, "String table merge : ");
    }
    if (load < 0 || merged < 0) {
        std::fprintf(stderr, "no timing lines in %s\n", timing.c_str());
        return 1;
    }
    std::printf("load: %ld ms for %d objects (%lld bytes each on average)\n", (merged - load + 86400000L) % 86400000L,
                modules, inputBytes / modules);
    return 0;
}
