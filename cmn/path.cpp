// Path routines: both separators are accepted, and a backslash that is the
// second byte of a double-byte (CP932) character is not taken for one.
#include "cmn/path.h"

#include <cstdlib>
#include <cstring>

#include "platform/fs.h"
#include "platform/mbcs.h"

int Path_Equal(int length1, int length2, const char *path1, const char *path2) {
  if (length1 != length2)
    return 0;
  if (length1 <= 0)
    return 1;
  if (path1 == nullptr || path2 == nullptr)
    return 0;
  for (int i = 0; i < length1; ++i) {
    char a = path1[i], b = path2[i];
    if (a == b || (Plat_IsSeparator(a) && Plat_IsSeparator(b)))
      continue;
    return 0;
  }
  return 1;
}

int Path_FileNameOffset(const char *path) {
  if (path == nullptr)
    return 0;
  int i = static_cast<int>(std::strlen(path)) - 1;
  while (i >= 0) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c == '/' || c == ':')
      return i + 1;
    if (c == '\\') {
      if (i >= 1 && Plat_IsLeadByte(static_cast<unsigned char>(path[i - 1])) &&
          !(i >= 2 && Plat_IsLeadByte(static_cast<unsigned char>(path[i - 2])))) {
        i -= 2;  // the second byte of a double-byte character
        continue;
      }
      return i + 1;
    }
    --i;
  }
  return 0;
}

const char *Path_BaseName(const char *path) {
  if (path == nullptr)
    return nullptr;
  const char *base = path;
  for (const char *p = path; *p; ++p)
    if (*p == '/' || *p == '\\')
      base = p + 1;
  return base;
}

int16_t Path_StripDirectory(char *dest, const char *path) {
  if (dest == nullptr || path == nullptr)
    return -1;
  int off = Path_FileNameOffset(path);
  std::memmove(dest, path + off, std::strlen(path + off) + 1);
  return off == 0 ? 1 : 0;
}

int16_t Str_Copy(char *dest, size_t size, const char *src) {
  if (dest == nullptr || size == 0)
    return -1;
  size_t n = src ? std::strlen(src) : 0;
  bool fits = n < size;
  if (!fits)
    n = size - 1;
  std::memcpy(dest, src ? src : "", n);
  dest[n] = '\0';
  return fits ? 0 : -1;
}

char *Env_GetDirectory(const char *name) {
  static char buffer[1001];
  const char *value = name ? std::getenv(name) : nullptr;
  if (value == nullptr)
    return nullptr;
  size_t n = std::strlen(value);
  if (n == 0) {
    buffer[0] = '\0';
    return buffer;
  }
  if (n > 1000)
    return nullptr;
  std::memcpy(buffer, value, n + 1);
  if (Plat_IsSeparator(buffer[n - 1]))
    return buffer;
  if (n >= 1000)
    return nullptr;
  buffer[n] = '/';
  buffer[n + 1] = '\0';
  return buffer;
}
