#include "platform/stack.h"

#include <pthread.h>

namespace {

struct Work {
  int (*body)(void *);
  void *arg;
  int result;
};

void *runWork(void *p) {
  Work *w = static_cast<Work *>(p);
  w->result = w->body(w->arg);
  return nullptr;
}

}  // namespace

int Plat_RunOnLargeStack(int (*body)(void *), void *arg) {
  Work w{body, arg, 0};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0)
    return body(arg);
  bool started = pthread_attr_setstacksize(&attr, PLAT_LARGE_STACK_BYTES) == 0 &&
                 pthread_create(&thread, &attr, runWork, &w) == 0;
  pthread_attr_destroy(&attr);
  if (!started)
    return body(arg);  // no room for the large stack: the first one serves
  pthread_join(thread, nullptr);
  return w.result;
}
