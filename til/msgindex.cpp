// The message catalogue index kxcerr.off: a 32-bit entry count, then for
// every message of kxcerr.msg its number and the byte offset of its text line,
// all little-endian.  Built by kxctil's maintenance mode and at build time.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/fs.h"
#include "cmn/bytes.h"
#include "cmn/fileio.h"
#include "til/til.h"

namespace {

void put32(FILE *f, uint32_t v, bool &ok) {
  uint8_t b[4];
  Bytes_Put32(b, v);
  ok = ok && std::fwrite(b, 1, 4, f) == 4;
}

}  // namespace

int til_writeindex(const std::string &msgfile, const std::string &offfile) {
  FILE *in = File_Open(msgfile.c_str(), "rb");
  if (!in) return 3300;
  std::vector<std::pair<uint32_t, uint32_t>> entries;
  std::string number, text;
  while (File_GetLine(in, number, 9)) {
    char *end = nullptr;
    long n = std::strtol(number.c_str(), &end, 10);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (number.empty() || *end != '\0' || n < 0 || n > 8999) {
      std::fclose(in);
      return 4063;
    }
    if (n == 0) break;
    long offset = std::ftell(in);
    if (!File_GetLine(in, text, 179) || text.size() < 3) {
      std::fclose(in);
      return 4064;
    }
    entries.emplace_back(static_cast<uint32_t>(n), static_cast<uint32_t>(offset));
  }
  std::fclose(in);
  std::string tmp = offfile + ".new";
  FILE *out = File_Open(tmp.c_str(), "wb");
  if (!out) return 3300;
  bool ok = true;
  put32(out, static_cast<uint32_t>(entries.size()), ok);
  for (auto &e : entries) {
    put32(out, e.first, ok);
    put32(out, e.second, ok);
  }
  if (File_CloseWritten(out) != 0 || !ok) {
    Plat_RemoveFile(tmp.c_str());
    return 3301;
  }
  if (Plat_RenameFile(tmp.c_str(), offfile.c_str()) != 0) return 3300;
  return 0;
}
