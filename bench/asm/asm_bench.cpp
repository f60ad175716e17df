// Generates sources of typical statements and of macro calls, assembles
// them with the asmkx program (build/bin/asmkx beside this bench's folder)
// in a child process and reports lines per second (of CPU time, which a
// shared machine disturbs least) and the peak memory of the run beside the
// source size.  Two sizes of each show how time and memory grow with the
// source; a huge .RES shows that a reserve costs nothing in proportion to
// its size.  For scale, the host's `as` assembles a source of the same
// number of lines and the same mix of statements for its own processor.
// Usage: asm_bench [lines [runs]]; pin it to one core (taskset -c N) on a
// shared machine.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string g_asmkx;  // the program measured

// Typical statements: moves, ALU, loads and stores with displacements,
// branches, literal loads (and their pools), data, labels and comments.
std::string generate(int lines) {
  std::string s;
  s.reserve(size_t(lines) * 24);
  s += "        .IMPORT ext\n        .SECTION P,CODE,ALIGN=4\n";
  int n = 2, block = 0;
  char buf[128];
  while (n < lines - 1) {
    std::snprintf(buf, sizeof buf, "L%d:    MOV.L   @(4,R1),R2  ; load\n", block);
    s += buf;
    s += "        ADD     #1,R2\n";
    s += "        CMP/EQ  R2,R3\n";
    std::snprintf(buf, sizeof buf, "        BF      L%d\n", block);
    s += buf;
    s += "        MOV     R2,R4\n";
    s += "        MOV.L   R4,@(8,R5)\n";
    std::snprintf(buf, sizeof buf, "        MOV.L   #H'%06X00,R6\n", block & 0xFFFFFF);
    s += buf;
    s += "        SHLL2   R4\n";
    std::snprintf(buf, sizeof buf, "        BRA     L%d\n", block);
    s += buf;
    s += "        NOP\n";
    s += "        .DATA.L ext+4,H'12345678\n";
    n += 11;
    block++;
  }
  s += "        .END\n";
  return s;
}

// The same mix for the host's assembler (x86-64, GNU syntax): moves, ALU,
// loads and stores with displacements, branches, immediate loads, data,
// labels and comments.
std::string generateHost(int lines) {
  std::string s;
  s.reserve(size_t(lines) * 24);
  s += "        .text\n";
  int n = 1, block = 0;
  char buf[128];
  while (n < lines) {
    std::snprintf(buf, sizeof buf, "L%d:    movl    4(%%rcx),%%edx  # load\n", block);
    s += buf;
    s += "        addl    $1,%edx\n";
    s += "        cmpl    %edx,%ebx\n";
    std::snprintf(buf, sizeof buf, "        jne     L%d\n", block);
    s += buf;
    s += "        movl    %edx,%esi\n";
    s += "        movl    %esi,8(%rdi)\n";
    std::snprintf(buf, sizeof buf, "        movl    $0x%06X00,%%r8d\n", block & 0xFFFFFF);
    s += buf;
    s += "        shll    $2,%esi\n";
    std::snprintf(buf, sizeof buf, "        jmp     L%d\n", block);
    s += buf;
    s += "        nop\n";
    s += "        .long   ext+4,0x12345678\n";
    n += 11;
    block++;
  }
  return s;
}

// Macro calls: each call expands to three statements.
std::string generateMacro(int lines) {
  std::string s = "        .SECTION P,CODE,ALIGN=4\n        .MACRO ADDM A,B,C=R3\n        MOV \\A,\\C\n"
                  "        ADD \\B,\\C\n        SHLL2 \\C\n        .ENDM\n";
  for (int n = 7; n < lines; n += 2) s += "        ADDM R1,R2\n        ADDM R4,R5,C=R6\n";
  s += "        .END\n";
  return s;
}

// A huge reserve: its cost must not grow with its size.
std::string generateReserve(int) {
  return "        .SECTION B,DATA,ALIGN=4\n        .RES.B 100000000\n        .SECTION P,CODE,ALIGN=4\n"
         "        NOP\n        .END\n";
}

// Assembles `src` in a child process (asmkx, or the host's `as` for
// `host`) and prints its time and peak memory; the best of `repeat` runs
// counts.  The child runs a program of its own, so that its peak memory
// holds nothing of the parent's.
int measure(const char* name, std::string src, int lines, const char* dir, int repeat, bool host = false) {
  std::string path = std::string(dir) + "/bench.src";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 1;
  std::fwrite(src.data(), 1, src.size(), f);
  std::fclose(f);
  size_t bytes = src.size();
  std::string().swap(src);
  // a forked child counts the parent's pages until it runs the program:
  // give the freed source back first
  malloc_trim(0);
  double best = 1e30, bestCpu = 1e30;
  long peak = 0;
  int code = 0;
  for (int r = 0; r < repeat; r++) {
    auto t0 = std::chrono::steady_clock::now();
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stdout)) _exit(1);
      if (host) {
        std::string obj = std::string(dir) + "/bench.o";
        char* av[] = {(char*)"as", (char*)"-o", (char*)obj.c_str(), (char*)path.c_str(), nullptr};
        execvp("as", av);
        _exit(127);
      }
      std::string obj = "-object=" + std::string(dir) + "/bench.obj";
      char* av[] = {(char*)"asmkx", (char*)path.c_str(), (char*)"-cpu=kxb", (char*)"-nologo", (char*)obj.c_str(), nullptr};
      execv(g_asmkx.c_str(), av);
      _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    if (secs < best) best = secs;
    if (cpu < bestCpu) bestCpu = cpu;
    peak = ru.ru_maxrss;
    code = WEXITSTATUS(status);
  }
  std::printf("%-8s lines %8d  source %9zu bytes  status %d  best %.3f s (cpu %.3f s)  %.2f M lines/s (cpu)  "
              "peak %ld KiB = %.1f x source\n",
              name, lines, bytes, code, best, bestCpu, lines / bestCpu / 1e6, peak, double(peak) * 1024.0 / double(bytes));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int lines = argc > 1 ? std::atoi(argv[1]) : 1000000;
  int repeat = argc > 2 ? std::atoi(argv[2]) : 3;
  std::string self = argv[0];
  size_t slash = self.rfind('/');
  g_asmkx = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/../bin/asmkx";
  if (access(g_asmkx.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "asm_bench: %s not found\n", g_asmkx.c_str());
    return 1;
  }
  char dir[] = "/tmp/asmbenchXXXXXX";
  if (!mkdtemp(dir)) return 1;
  int rc = 0;
  rc |= measure("plain", generate(lines / 2), lines / 2, dir, repeat);
  rc |= measure("plain", generate(lines), lines, dir, repeat);
  rc |= measure("macro", generateMacro(lines / 4), lines / 4, dir, repeat);
  rc |= measure("macro", generateMacro(lines / 2), lines / 2, dir, repeat);
  // the floor of the figures: a one-statement source
  rc |= measure("empty", "        NOP\n        .END\n", 2, dir, repeat);
  rc |= measure("reserve", generateReserve(0), 5, dir, repeat);
  rc |= measure("host-as", generateHost(lines), lines, dir, repeat, true);
  std::string cmd = std::string("rm -rf ") + dir;
  if (std::system(cmd.c_str()) != 0) return 1;
  return rc;
}
