// kxcfrt: the C front end.  One argument, the compilation's .cmn file.
//
// The parser and the phases after it walk declarations and expression trees
// recursively: the compilation runs on a thread with a large stack.
#include <cstring>

#include "frt/frt.h"
#include "frt/preprocess.h"
#include "platform/stack.h"

namespace {

struct Run {
  int argc;
  char** argv;
};

int run(void* p) {
  Run* r = static_cast<Run*>(p);
  // Preprocess-only form for the C++ driver's stand-in: kxcfrt -E [-o out] file.cmn
  if (r->argc >= 2 && std::strcmp(r->argv[1], "-E") == 0)
    return frt_preprocess_main(r->argc, r->argv);
  return kxcfrt_main(r->argc, r->argv);
}

}  // namespace

int main(int argc, char** argv) {
  Run r{argc, argv};
  return Plat_RunOnLargeStack(run, &r);
}
