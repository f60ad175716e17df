// EUC and Shift-JIS: the classification of one character and the usual
// arithmetic mapping of JIS X 0208 row and cell bytes between the two codes.
#include "cmn/kanji.h"

#include <string>

#include "platform/mbcs.h"

namespace {

// The bytes of a character as upper-case hexadecimal, for messages.
std::string byte_hex(const unsigned char* p, long n) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (long i = 0; i < n; ++i) {
    s += kHex[p[i] >> 4];
    s += kHex[p[i] & 15];
  }
  return s;
}

// Length of the character at p in its code, never beyond the end of the
// run: EUC 3 for a 0x8F lead and 2 for any other byte from 0x80; Shift-JIS
// 2 for a byte from 0x80 that is no half-width katakana.
long euc_len(const unsigned char* p, long left) {
  long n = *p == 0x8F ? 3 : *p >= 0x80 ? 2 : 1;
  return n > left ? left : n;
}
long sjis_len(const unsigned char* p, long left) {
  long n = *p >= 0x80 && !(*p >= 0xA0 && *p <= 0xDF) ? 2 : 1;
  return n > left ? left : n;
}

void blank(unsigned char* dst, long* out, const unsigned char* p, long n, Kanji_Unmapped report, void* context) {
  dst[(*out)++] = ' ';
  if (report) report(context, byte_hex(p, n).c_str());
}

}  // namespace

int euc_class(const unsigned char* t) {
  if (t[0] < 0x80) return 1;
  if (t[0] == 0x8E) return t[1] >= 0xA1 && t[1] <= 0xDF ? 2 : 0;
  if (t[0] == 0x8F) return 4;
  if (t[0] >= 0xA1 && t[0] <= 0xFE) return t[1] >= 0xA1 && t[1] <= 0xFE ? 3 : 0;
  return 0;
}

int sjis_class(const unsigned char* t) {
  if (t[0] < 0x80) return 1;
  if (t[0] >= 0xA1 && t[0] <= 0xDF) return 2;
  if (Plat_IsSourceLeadByte(t[0]))
    return t[1] >= 0x40 && t[1] <= 0xFC && t[1] != 0x7F ? 3 : 0;
  return 0;
}

long euc_to_sjis(unsigned char* dst, const unsigned char* src, long length, Kanji_Unmapped report, void* context) {
  long out = 0;
  for (long left = length; left > 0;) {
    long n = euc_len(src, left);
    int cls = n >= 2 || *src < 0x80 ? euc_class(src) : 0;
    if (cls == 2 && n == 2) {
      dst[out++] = src[1];
    } else if (cls == 3 && n == 2) {
      int j1 = src[0] - 0x80, j2 = src[1] - 0x80;
      dst[out++] = (unsigned char)(((j1 + 1) >> 1) + (j1 < 0x5F ? 0x70 : 0xB0));
      int s2 = (j1 & 1) ? j2 + 0x1F + (j2 > 0x5F ? 1 : 0) : j2 + 0x7E;
      dst[out++] = (unsigned char)s2;
    } else if (cls == 1) {
      dst[out++] = src[0];
    } else {
      blank(dst, &out, src, n, report, context);
    }
    src += n;
    left -= n;
  }
  return out;
}

long sjis_to_euc(unsigned char* dst, const unsigned char* src, long length, Kanji_Unmapped report, void* context) {
  long out = 0;
  for (long left = length; left > 0;) {
    long n = sjis_len(src, left);
    int cls = n >= 2 || *src < 0x80 || (*src >= 0xA1 && *src <= 0xDF) ? sjis_class(src) : 0;
    if (cls == 1) {
      dst[out++] = src[0];
    } else if (cls == 2) {
      dst[out++] = 0x8E;
      dst[out++] = src[0];
    } else if (cls == 3 && n == 2) {
      int s1 = src[0], s2 = src[1];
      int j1 = s1 < 0xA0 ? (s2 < 0x9F ? 2 * s1 + 0x1F : 2 * (s1 + 0x10)) : (s2 < 0x9F ? 2 * s1 - 0x61 : 2 * (s1 + 0x50));
      int j2 = s2 < 0x7F ? s2 - 0x1F : (s2 < 0x9F ? s2 - 0x20 : s2 + 0x82);
      dst[out++] = (unsigned char)((j1 & 0xFF) + 0x80);
      dst[out++] = (unsigned char)((j2 & 0xFF) + 0x80);
    } else {
      blank(dst, &out, src, n, report, context);
    }
    src += n;
    left -= n;
  }
  return out;
}
