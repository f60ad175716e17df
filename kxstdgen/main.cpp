// kxstdgen: builds a standard library for the compiler options given.
#include "kxstdgen.h"

int main(int argc, char **argv) { return kxstdgen_main(argc, argv); }
