// Child runs of the front-end benchmarks: a program run from an argument
// vector, timed (elapsed, and the child's processor time) with its peak
// memory, the best of some repeats, and the printing of one run's figures.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

struct Run {
  double seconds = 0;
  double cpu = 0;  // user and system time of the child
  long maxrss_kb = 0;
  int status = -1;
};

inline Run run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Run r;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return r;
  int st = 0;
  struct rusage ru;
  if (wait4(pid, &st, 0, &ru) < 0) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.maxrss_kb = ru.ru_maxrss;
  r.cpu = (double)ru.ru_utime.tv_sec + (double)ru.ru_utime.tv_usec / 1e6 + (double)ru.ru_stime.tv_sec +
          (double)ru.ru_stime.tv_usec / 1e6;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The best elapsed and the best processor time of the repeats are kept
// apart: on a busy machine they seldom come from the same run.  The peak is
// the highest of the runs, and a run that ends otherwise than the first
// shows its status.
inline void keep_best(Run& best, const Run& r, bool first) {
  if (first) {
    best = r;
    return;
  }
  if (r.seconds < best.seconds) best.seconds = r.seconds;
  if (r.cpu < best.cpu) best.cpu = r.cpu;
  if (r.maxrss_kb > best.maxrss_kb) best.maxrss_kb = r.maxrss_kb;
  if (r.status != best.status) best.status = r.status;
}

inline Run best_of(const std::vector<std::string>& args, int reps) {
  Run best;
  for (int i = 0; i < reps; ++i) keep_best(best, run(args), i == 0);
  return best;
}


// kxcfrt compiled the unit: it ends with status 1, 3 or 5 (levels 0 to 2);
// 7 (errors), 9 (a fatal error) and a signal mean it did not.
inline bool kxcfrt_compiled(const Run& r) { return r.status == 1 || r.status == 3 || r.status == 5; }

// One program's figures, or only its failure: a run that failed gives none.
inline void print_run(const char* name, const Run& r, bool ok, long lines) {
  if (!ok) {
    printf("%-21s failed (exit %d): no figures\n", name, r.status);
    return;
  }
  printf("%-21s %.3f s  %9.0f lines/s  cpu %.3f s  %9.0f lines/s  peak %6ld KB\n", name, r.seconds,
         r.seconds > 0 ? lines / r.seconds : 0.0, r.cpu, r.cpu > 0 ? lines / r.cpu : 0.0, r.maxrss_kb);
}

