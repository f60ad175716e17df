/*
 * borvelkx: the optimizing back end of the KX compiler.
 */
#include "BackMain/back_main.h"

#include <cstdio>

int main(int argc, char** argv, char** envp) {
    int code = BackEndMain(argc, argv, envp);
    std::fflush(stdout);
    return code;
}
