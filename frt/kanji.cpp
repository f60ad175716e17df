// The front end's kanji conversion: the shared converters, reporting an
// unmapped character as warning 1023 at the literal.
#include "frt/kanji.h"

#include "frt/frt.h"

namespace {

struct Where {
  int fileno;
  int32_t line;
};

void warn(void* context, const char* hex) {
  const Where* w = static_cast<const Where*>(context);
  frt_msg(w->fileno, w->line, 1023, hex);
}

}  // namespace

long euc_to_sjis(unsigned char* dst, const unsigned char* src, long length, int fileno, int32_t line) {
  Where w{fileno, line};
  return euc_to_sjis(dst, src, length, warn, &w);
}

long sjis_to_euc(unsigned char* dst, const unsigned char* src, long length, int fileno, int32_t line) {
  Where w{fileno, line};
  return sjis_to_euc(dst, src, length, warn, &w);
}
