// Stand-in of the outside MISRA rule checker vorlint: "vorlint <source>
// <rule options...> -vorlintdir <dir> [-r <report>] ...".  It checks no
// rules; it writes an empty report when asked and ends with status 1, or 4
// (the checker's error) when the source cannot be read.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  if (argc < 2) return 4;
  FILE *src = std::fopen(argv[1], "r");
  if (!src) return 4;
  std::fclose(src);
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-r") == 0) {
      FILE *r = std::fopen(argv[i + 1], "w");
      if (!r) return 4;
      std::fputs("File,Line,Rule,Message\n", r);
      std::fclose(r);
    }
  return 1;
}
