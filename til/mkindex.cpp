// Build-time tool: writes the catalogue index beside the catalogue.
//   kxcerr_index <kxcerr.msg> <kxcerr.off>
#include <cstdio>

#include "til/til.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kxcerr_index <kxcerr.msg> <kxcerr.off>\n");
    return 2;
  }
  int status = til_writeindex(argv[1], argv[2]);
  if (status != 0) std::fprintf(stderr, "kxcerr_index: %s: error %d\n", argv[1], status);
  return status == 0 ? 0 : 1;
}
