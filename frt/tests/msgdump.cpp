// Test helper: prints the records of a message file, one per line:
//   <file number>:<line>: <message number>[ "<insertion>"]
// With a .cmn file as second argument it also prints the record's counts.
#include <cstdio>
#include <cstdint>
#include <string>

#include "frt/fe_cmn.h"

static bool get(FILE* fp, int n, uint64_t* v) {
  *v = 0;
  for (int i = 0; i < n; ++i) {
    int c = fgetc(fp);
    if (c == EOF) return false;
    *v |= (uint64_t)c << (8 * i);
  }
  return true;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  FILE* fp = fopen(argv[1], "rb");
  if (fp) {
    for (;;) {
      uint64_t no, line, key, file, len;
      if (!get(fp, 2, &no)) break;
      if (!get(fp, 4, &line) || !get(fp, 4, &key) || !get(fp, 2, &file) || !get(fp, 4, &len)) {
        printf("truncated record\n");
        return 1;
      }
      std::string text;
      for (uint64_t i = 0; i < len; ++i) {
        int c = fgetc(fp);
        if (c == EOF) { printf("truncated text\n"); return 1; }
        if (c) text += (char)c;
      }
      printf("%d:%d: %u", (int)(int16_t)file, (int)(int32_t)line, (unsigned)no);
      if (len) printf(" \"%s\"", text.c_str());
      printf("\n");
    }
    fclose(fp);
  } else {
    printf("no messages\n");
  }
  if (argc > 2) {
    FeCominf* c = fe_cominf_read(argv[2]);
    printf("counts: error=%d warning=%d info=%d source_line=%d\n", c->error, c->warning, c->info_message_number, c->source_line);
  }
  return 0;
}
