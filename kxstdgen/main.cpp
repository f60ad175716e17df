// kxstdgen: builds a standard library for the compiler options given.
#include <new>

#include "kxstdgen.h"

int main(int argc, char **argv) {
  try {
    return kxstdgen_main(argc, argv);
  } catch (const std::bad_alloc &) {
    // Every allocation failure takes the one abort path.
    lg_msg(3021, 0, nullptr);
    Lg.abort_flag = 1;
    lg_abortcheck();
  }
  return 1;
}
