// Death-test children end through the library's exit paths on purpose, with
// the records and tables of the test still allocated; a leak check there
// reports only that and turns the child's exit status into the checker's.
// The check stays on for the test program itself.
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
const pid_t test_program = getpid();
}  // namespace

extern "C" int __lsan_is_turned_off() {
  // A "fast" child is a fork of the test program; a "threadsafe" child is the
  // program run again for one death test.
  return getpid() != test_program || !GTEST_FLAG_GET(internal_run_death_test).empty();
}
