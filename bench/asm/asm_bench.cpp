// Generates a source of typical statements (instructions, branches, data,
// label references, imports), assembles it with the real command-line path
// in a child process and reports lines per second and the peak memory of the
// run.  Two sizes show how memory grows with the source.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "asmkx.h"

namespace {

std::string generate(int lines) {
  std::string s;
  s.reserve(size_t(lines) * 24);
  s += "        .IMPORT ext\n        .SECTION P,CODE,ALIGN=4\n";
  int n = 2, block = 0;
  char buf[128];
  while (n < lines - 1) {
    std::snprintf(buf, sizeof buf, "L%d:    MOV.L   @(4,R1),R2\n", block);
    s += buf;
    s += "        ADD     #1,R2\n";
    s += "        CMP/EQ  R2,R3\n";
    std::snprintf(buf, sizeof buf, "        BF      L%d\n", block);
    s += buf;
    s += "        MOV     R2,R4   ; copy\n";
    s += "        SHLL2   R4\n";
    s += "        TST     #1,R0\n";
    std::snprintf(buf, sizeof buf, "        BRA     L%d\n", block);
    s += buf;
    s += "        NOP\n";
    s += "        .ALIGN  4\n";
    s += "        .DATA.L ext+4,H'12345678\n";
    n += 11;
    block++;
  }
  s += "        .END\n";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int sizes[2] = {100000, 200000};
  if (argc > 1) sizes[1] = std::atoi(argv[1]);
  char dir[] = "/tmp/asmbenchXXXXXX";
  if (!mkdtemp(dir)) return 1;
  for (int lines : sizes) {
    std::string src = generate(lines);
    std::string path = std::string(dir) + "/bench.src";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    std::fwrite(src.data(), 1, src.size(), f);
    std::fclose(f);
    auto t0 = std::chrono::steady_clock::now();
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stdout)) _exit(1);
      std::string obj = "-object=" + std::string(dir) + "/bench.obj";
      char* av[] = {(char*)"asmkx", (char*)path.c_str(), (char*)"-cpu=kxb", (char*)"-nologo", (char*)obj.c_str(), nullptr};
      _exit(asmkx::asmkx_run(5, av));
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("lines %d  source %zu bytes  status %d  time %.3f s  %.0f lines/s  peak memory %ld KiB\n", lines,
                src.size(), WEXITSTATUS(status), secs, lines / secs, ru.ru_maxrss);
  }
  std::string cmd = std::string("rm -rf ") + dir;
  if (std::system(cmd.c_str()) != 0) return 1;
  return 0;
}
