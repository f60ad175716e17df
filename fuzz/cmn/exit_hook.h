// The library's readers end the process themselves on bad input (status 9 or
// 11).  For fuzzing, exit() is taken over in the fuzz program: while a reader
// runs, an exit jumps back to the fuzz target, which counts it as an ordinary
// rejection; every other exit goes on to the C library's own.  A crash or a
// sanitizer report stays a finding.  Run with -detect_leaks=0: a rejected
// record is abandoned where the reader stopped.
#pragma once
#include <dlfcn.h>

#include <csetjmp>
#include <cstdlib>

inline sigjmp_buf *exit_target = nullptr;

extern "C" void exit(int status) noexcept {
  if (sigjmp_buf *j = exit_target) {
    exit_target = nullptr;
    siglongjmp(*j, 1);
  }
  using ExitFn = void (*)(int);
  static ExitFn real_exit = reinterpret_cast<ExitFn>(dlsym(RTLD_NEXT, "exit"));
  if (real_exit != nullptr)
    real_exit(status);
  std::_Exit(status);
}

// Runs `fn`; returns false when it ended through exit().
template <typename Fn> bool RunGuarded(Fn fn) {
  sigjmp_buf here;
  if (sigsetjmp(here, 1) != 0)
    return false;
  exit_target = &here;
  fn();
  exit_target = nullptr;
  return true;
}
