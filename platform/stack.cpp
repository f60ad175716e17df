#include "platform/stack.h"

#include <pthread.h>
#include <signal.h>

namespace {

struct Work {
  int (*body)(void *);
  void *arg;
  int result;
  sigset_t mask;  // the caller's signal mask, which the work thread takes
};

void *runWork(void *p) {
  Work *w = static_cast<Work *>(p);
  pthread_sigmask(SIG_SETMASK, &w->mask, nullptr);
  w->result = w->body(w->arg);
  return nullptr;
}

}  // namespace

// The calling thread only waits, with every signal blocked, so a signal sent
// to the process reaches the work thread alone: its handler then never runs
// beside the work, and what the work blocks around an update (the registry of
// files to remove, an output taking its name) stays blocked for the whole
// process.
int Plat_RunOnLargeStack(int (*body)(void *), void *arg) {
  Work w{body, arg, 0, {}};
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &w.mask);
  pthread_attr_t attr;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attr) == 0) {
    started = pthread_attr_setstacksize(&attr, PLAT_LARGE_STACK_BYTES) == 0 &&
              pthread_create(&thread, &attr, runWork, &w) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!started) {
    pthread_sigmask(SIG_SETMASK, &w.mask, nullptr);
    return body(arg);  // no room for the large stack: the first one serves
  }
  pthread_join(thread, nullptr);
  pthread_sigmask(SIG_SETMASK, &w.mask, nullptr);
  return w.result;
}
