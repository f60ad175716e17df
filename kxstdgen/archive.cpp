// Library-source archives (".pak"): a plain sequence of members, each a
// 12-byte big-endian header (magic "ZH", stored size, expanded size, name
// length), the name and the data, either stored unchanged or compressed with
// LZSS (4096-byte ring, 12-bit positions, 4-bit lengths).  An archive is only
// ever read.  Every member is written beside the others in the destination
// directory; a name that would leave that directory counts as a damaged
// archive.
#include <cstring>

#include "cmn/bytes.h"
#include "kxstdgen.h"
#include "platform/dir.h"
#include "platform/fs.h"

namespace {

constexpr size_t kBufferSize = 8192;
constexpr uint16_t kMagic = 0x5A48;

// The ring of the expander and the copy buffer are never used at the same time.
unsigned char g_work[kBufferSize];

int read_failure(FILE *in) { return std::ferror(in) ? ARC_READ : ARC_FORMAT; }

// True when the member name stays inside the destination directory: not
// empty, no zero byte, not absolute (a leading separator or a drive), and no
// ".." component, with `/` and `\` both counting as separators.
bool plain_member_name(const MemberHeader &h) {
  size_t n = h.name_length;
  if (n == 0 || std::memchr(h.name, '\0', n) != nullptr)
    return false;
  if (Plat_IsSeparator(h.name[0]) || (n >= 2 && h.name[1] == ':'))
    return false;
  size_t start = 0;
  for (size_t i = 0; i <= n; ++i) {
    if (i == n || Plat_IsSeparator(h.name[i])) {
      if (i - start == 2 && h.name[start] == '.' && h.name[start + 1] == '.')
        return false;
      start = i + 1;
    }
  }
  return true;
}

}  // namespace

int lg_memberhdr(FILE *in, MemberHeader &h) {
  unsigned char raw[12];
  size_t got = std::fread(raw, 1, sizeof raw, in);
  if (got == 0)
    return std::ferror(in) ? ARC_READ : ARC_END;
  if (got < sizeof raw)
    return read_failure(in);
  h.magic = Bytes_Get16BE(raw);
  h.stored_size = Bytes_Get32BE(raw + 2);
  h.expanded_size = Bytes_Get32BE(raw + 6);
  h.name_length = Bytes_Get16BE(raw + 10);
  if (h.magic != kMagic || h.name_length > 256 || h.name_length == 0)
    return read_failure(in);
  if (std::fread(h.name, 1, h.name_length, in) != h.name_length)
    return read_failure(in);
  h.name[h.name_length] = '\0';
  return ARC_OK;
}

int lg_copymember(FILE *in, FILE *out, uint32_t size) {
  while (size > 0) {
    size_t piece = size < kBufferSize ? size : kBufferSize;
    if (std::fread(g_work, 1, piece, in) != piece)
      return read_failure(in);
    if (std::fwrite(g_work, 1, piece, out) != piece)
      return ARC_WRITE;
    size -= static_cast<uint32_t>(piece);
  }
  return ARC_OK;
}

int lg_unlzss(FILE *in, FILE *out, uint32_t stored_size, uint32_t expanded_size) {
  unsigned char *ring = g_work;
  std::memset(ring, 0, 4096);
  unsigned pos = 4078;
  unsigned flags = 0;
  int64_t remaining = stored_size;
  uint64_t written = 0;
  auto next = [&](int &byte) {
    int c = std::fgetc(in);
    if (c == EOF)
      return false;
    byte = c;
    --remaining;
    return true;
  };
  while (remaining > 0) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      int b;
      if (!next(b))
        return read_failure(in);
      flags = static_cast<unsigned>(b) | 0xFF00;
      if (remaining <= 0)
        break;  // a flag byte with no items after it ends the stream
    }
    if (flags & 1) {
      int c;
      if (!next(c))
        return read_failure(in);
      if (std::fputc(c, out) == EOF)
        return ARC_WRITE;
      ++written;
      ring[pos] = static_cast<unsigned char>(c);
      pos = (pos + 1) & 0xFFF;
    } else {
      int b1, b2;
      if (remaining < 2)
        return ARC_FORMAT;  // a copy item never reaches into the next member
      if (!next(b1) || !next(b2))
        return read_failure(in);
      unsigned from = static_cast<unsigned>(b1) | ((static_cast<unsigned>(b2) & 0xF0) << 4);
      unsigned length = (static_cast<unsigned>(b2) & 0x0F) + 3;
      for (unsigned k = 0; k < length; ++k) {
        unsigned char c = ring[(from + k) & 0xFFF];
        ring[pos] = c;
        pos = (pos + 1) & 0xFFF;
        std::fputc(c, out);
        ++written;
      }
      if (std::ferror(out))
        return ARC_WRITE;
    }
  }
  return written == expanded_size ? ARC_OK : ARC_FORMAT;
}

void lg_archmsg(int code, const std::string &path) {
  const char *format = nullptr;
  switch (code) {
    case ARC_FORMAT: format = "Illegal format in archive '%s'.\n"; break;
    case ARC_OPEN: format = "Can't open archive '%s'.\n"; break;
    case ARC_READ: format = "Read error on archive '%s'.\n"; break;
    case ARC_CREATE: format = "Can't create '%s'.\n"; break;
    case ARC_WRITE: format = "Write error on '%s'.\n"; break;
    default: return;
  }
  std::fprintf(stderr, format, path.c_str());
  std::fflush(stderr);
}

namespace {

// Extracts every member; the final code, and in `output` the path of the last
// member that was being written.
int extract_members(FILE *in, const std::string &directory, std::string &output) {
  MemberHeader h;
  for (;;) {
    int code = lg_memberhdr(in, h);
    if (code == ARC_END)
      return ARC_OK;
    if (code != ARC_OK)
      return code;
    if (!plain_member_name(h))
      return ARC_FORMAT;
    output = directory + h.name;
    Plat_OpenState state = Plat_OpenCheck(output.c_str());
    if (state == PLAT_OPEN_READABLE)
      return ARC_EXISTS;  // present files are never overwritten
    if (state == PLAT_OPEN_DENIED) {
      if (std::fseek(in, static_cast<long>(h.stored_size), SEEK_CUR) != 0)
        return read_failure(in);
      continue;
    }
    FILE *out = std::fopen(Plat_HostPath(output).c_str(), "wb");
    if (out == nullptr)
      return ARC_CREATE;
    static char out_buffer[kBufferSize];
    std::setvbuf(out, out_buffer, _IOFBF, sizeof out_buffer);
    if (h.stored_size == 0)
      code = ARC_OK;
    else if (h.stored_size == h.expanded_size)
      code = lg_copymember(in, out, h.expanded_size);
    else
      code = lg_unlzss(in, out, h.stored_size, h.expanded_size);
    if (code == ARC_OK && std::fflush(out) != 0)
      code = ARC_WRITE;
    if (std::fclose(out) != 0 && code == ARC_OK)
      code = ARC_WRITE;
    if (code != ARC_OK) {
      Plat_RemoveFile(output.c_str());
      return code;
    }
  }
}

}  // namespace

int lg_extract(const std::string &archive, const std::string &destination) {
  FILE *in = std::fopen(Plat_HostPath(archive).c_str(), "rb");
  if (in == nullptr || Plat_IsDirectory(archive.c_str())) {
    if (in != nullptr)
      std::fclose(in);
    lg_archmsg(ARC_OPEN, archive);
    return ARC_OPEN;
  }
  static char in_buffer[kBufferSize];
  std::setvbuf(in, in_buffer, _IOFBF, sizeof in_buffer);
  std::string directory = destination;
  if (!directory.empty() && !Plat_IsSeparator(directory.back()))
    directory += '/';
  std::string output;
  int code = extract_members(in, directory, output);
  std::fclose(in);
  lg_archmsg(code, code < ARC_CREATE ? archive : output);
  return code;
}

void lg_extract_checked(const std::string &archive, const std::string &destination) {
  int code = lg_extract(archive, destination);
  if (code != ARC_OK && code != ARC_EXISTS) {
    lg_msg(3327, 0, archive.c_str());
    Lg.abort_flag = 1;
  }
}
