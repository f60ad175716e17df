// UTF-8 to CP932 conversion through iconv.  Texts that cannot be converted are
// degraded character by character rather than dropped, so an output line is
// never lost because of one character.
#include "platform/mbcs.h"

#include <cerrno>
#include <cstdarg>
#include <iconv.h>
#include <vector>

static std::string Convert(const char *to, const char *from, const std::string &in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1))
    return in;
  std::string out;
  out.reserve(in.size());
  char *src = const_cast<char *>(in.data());
  size_t left = in.size();
  char buf[256];
  while (left > 0) {
    char *dst = buf;
    size_t room = sizeof buf;
    size_t rc = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, dst - buf);
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG)
        continue;
      if (errno == EILSEQ) {
        // A character the target cannot hold: one '?' for the whole UTF-8
        // sequence when it is a valid one, else the byte itself.
        unsigned char c = static_cast<unsigned char>(*src);
        size_t len = 1;
        if (c >= 0xc0 && c < 0xe0) len = 2;
        else if (c >= 0xe0 && c < 0xf0) len = 3;
        else if (c >= 0xf0 && c < 0xf8) len = 4;
        bool valid = len > 1 && len <= left;
        for (size_t i = 1; valid && i < len; ++i)
          valid = (static_cast<unsigned char>(src[i]) & 0xc0) == 0x80;
        if (valid) {
          out.push_back('?');
          src += len;
          left -= len;
        } else {
          out.push_back(*src);
          ++src;
          --left;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        continue;
      }
      // EINVAL: an incomplete sequence at the end; keep the bytes.
      out.append(src, left);
      break;
    }
  }
  char *dst = buf;
  size_t room = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buf, dst - buf);
  iconv_close(cd);
  return out;
}

std::string Plat_ToShiftJis(const std::string &utf8) {
  bool ascii = true;
  for (unsigned char c : utf8)
    if (c >= 0x80) { ascii = false; break; }
  return ascii ? utf8 : Convert("CP932", "UTF-8", utf8);
}

std::string Plat_FromShiftJis(const std::string &sjis) {
  bool ascii = true;
  for (unsigned char c : sjis)
    if (c >= 0x80) { ascii = false; break; }
  return ascii ? sjis : Convert("UTF-8", "CP932", sjis);
}

int Plat_WriteShiftJis(FILE *stream, const std::string &utf8) {
  if (stream == nullptr)
    return -1;
  std::string out = Plat_ToShiftJis(utf8);
  if (!out.empty() && std::fwrite(out.data(), 1, out.size(), stream) != out.size())
    return -1;
  return static_cast<int>(out.size());
}

int Plat_PrintShiftJis(FILE *stream, const char *format, ...) {
  if (format == nullptr)
    return -1;
  va_list ap;
  va_start(ap, format);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return -1;
  }
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, ap2);
  va_end(ap2);
  return Plat_WriteShiftJis(stream, std::string(buf.data(), static_cast<size_t>(n)));
}
