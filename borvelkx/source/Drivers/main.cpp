/*
 * borvelkx: the optimizing back end of the KX compiler.
 *
 * The phases walk expression trees recursively, so the run takes a thread
 * with a large stack: a statement of tens of thousands of operators nests as
 * deep.  The reader refuses deeper trees with a message that names the limit.
 */
#include "Drivers/back_end_main.h"
#include "platform/stack.h"

#include <cstdio>

namespace {

struct Run {
    int argc;
    char** argv;
    char** envp;
};

int run(void* p)
{
    auto* r = static_cast<Run*>(p);
    int code = BackEndMain(r->argc, r->argv, r->envp);
    std::fflush(stdout);
    return code;
}

} // namespace

int main(int argc, char** argv, char** envp) {
    Run r{argc, argv, envp};
    return Plat_RunOnLargeStack(run, &r);
}
