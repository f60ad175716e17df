// asmkx: the KX assembler program.
#include "asmkx.h"

int main(int argc, char** argv) { return asmkx::asmkx_run(argc, argv); }
