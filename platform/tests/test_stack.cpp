// The work thread of Plat_RunOnLargeStack: the signals sent to the process
// are taken there, never on the waiting caller beside the work.
#include "platform/stack.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

pthread_t g_handled_on;
volatile sig_atomic_t g_handled = 0;

extern "C" void noteThread(int) {
  g_handled_on = pthread_self();
  g_handled = 1;
}

int sendToProcess(void *p) {
  *static_cast<pthread_t *>(p) = pthread_self();
  ::kill(::getpid(), SIGUSR1);  // a process-directed signal, as a terminal sends
  for (int i = 0; i < 1000000 && !g_handled; ++i) {
  }
  return g_handled ? 7 : 3;
}

TEST(LargeStack, ASignalToTheProcessIsTakenOnTheWorkThread) {
  struct sigaction sa{}, before{};
  sa.sa_handler = noteThread;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &before), 0);
  pthread_t worker{};
  g_handled = 0;
  EXPECT_EQ(Plat_RunOnLargeStack(sendToProcess, &worker), 7);
  ASSERT_TRUE(g_handled);
  EXPECT_TRUE(pthread_equal(g_handled_on, worker));
  EXPECT_FALSE(pthread_equal(worker, pthread_self()));
  // the caller's mask is its own again afterwards
  sigset_t now;
  pthread_sigmask(SIG_SETMASK, nullptr, &now);
  EXPECT_FALSE(sigismember(&now, SIGUSR1));
  sigaction(SIGUSR1, &before, nullptr);
}

}  // namespace
