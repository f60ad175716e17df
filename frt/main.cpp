// kxcfrt: the C front end.  One argument, the compilation's .cmn file.
//
// The parser and the phases after it walk declarations and expression trees
// recursively, one frame or a few per level: a sum of a million terms or
// thousands of nested structures are legal sources that go far deeper than
// the process's first stack allows.  The compilation runs on a thread of its
// own whose stack is large; its pages are taken only as deep sources use
// them.
#include <pthread.h>

#include <cstring>
#include <string>

#include "frt/frt.h"
#include "frt/preprocess.h"

namespace {

constexpr size_t kStackBytes = size_t(1) << 30;

struct Run {
  int argc;
  char** argv;
  int status;
};

void* run(void* p) {
  Run* r = static_cast<Run*>(p);
  // Preprocess-only form for the C++ driver's stand-in: kxcfrt -E [-o out] file.cmn
  if (r->argc >= 2 && std::strcmp(r->argv[1], "-E") == 0)
    r->status = frt_preprocess_main(r->argc, r->argv);
  else
    r->status = kxcfrt_main(r->argc, r->argv);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Run r{argc, argv, 0};
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, kStackBytes) == 0 &&
                 pthread_create(&thread, &attr, run, &r) == 0;
  if (!started) {
    // No room for the large stack: the run goes on with the first one.
    run(&r);
    return r.status;
  }
  pthread_join(thread, nullptr);
  return r.status;
}
