/*
 * borvelkx: the optimizing back end of the KX compiler.
 *
 * The phases walk expression trees recursively, so the run takes a thread
 * with a large stack (reserved, not committed): a statement of tens of
 * thousands of operators nests as deep.  The reader refuses deeper trees
 * with a message that names the limit.
 */
#include "BackMain/back_main.h"

#include <pthread.h>

#include <cstddef>
#include <cstdio>

namespace {

constexpr size_t kStackBytes = size_t(1) << 30;

struct Run {
    int argc;
    char** argv;
    char** envp;
    int code;
};

void* run(void* p)
{
    auto* r = static_cast<Run*>(p);
    r->code = BackEndMain(r->argc, r->argv, r->envp);
    std::fflush(stdout);
    return nullptr;
}

} // namespace

int main(int argc, char** argv, char** envp) {
    Run r{argc, argv, envp, 0};
    pthread_attr_t attr;
    pthread_t thread;
    bool started = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, kStackBytes) == 0 &&
                   pthread_create(&thread, &attr, run, &r) == 0;
    if (!started) {
        /* no room for the large stack: the run goes on with the first one */
        run(&r);
        return r.code;
    }
    pthread_join(thread, nullptr);
    return r.code;
}
