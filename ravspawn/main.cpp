// ravspawn: runs the linkage editor on the development environment's
// subcommand files.
#include "ravspawn.h"

int main(int argc, char **argv) { return rs_main(argc, argv); }
