// kxcfrt: the C front end.  One argument, the compilation's .cmn file.
#include <cstring>
#include <string>

#include "frt/frt.h"
#include "frt/preprocess.h"

int main(int argc, char** argv) {
  // Preprocess-only form for the C++ driver's stand-in: kxcfrt -E [-o out] file.cmn
  if (argc >= 2 && std::strcmp(argv[1], "-E") == 0) return frt_preprocess_main(argc, argv);
  return kxcfrt_main(argc, argv);
}
