// kxpak: writes the library-source archives of the build (srclib.pak and the
// like) as kxstdgen reads them: a plain sequence of members, each a 12-byte
// big-endian header (magic "ZH", stored size, expanded size, name length),
// the name and the data.  Every member is stored unchanged.
//
//   kxpak OUT ITEM...
//     NAME=PATH              the file PATH as member NAME
//     OUTER:INNER=PATH       member OUTER: an archive that holds PATH as INNER
//     OUTER:                 member OUTER: an empty archive
// Items with the same OUTER make one archive that holds all their files.
//
// The archive is written under a temporary name and renamed when complete.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cmn/bytes.h"

namespace {

using Bytes = std::vector<unsigned char>;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "kxpak: %s\n", what.c_str());
  std::exit(1);
}

Bytes readFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) fail("cannot read " + path + ": " + std::strerror(errno));
  Bytes b;
  unsigned char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
  bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) fail("cannot read " + path);
  return b;
}

void member(Bytes& archive, const std::string& name, const Bytes& data) {
  if (name.empty() || name.size() > 256) fail("member name must have 1 to 256 characters: " + name);
  if (data.size() > 0xFFFFFFFFu) fail("member too large: " + name);
  unsigned char h[12];
  Bytes_Put16BE(h, 0x5A48);
  Bytes_Put32BE(h + 2, uint32_t(data.size()));
  Bytes_Put32BE(h + 6, uint32_t(data.size()));
  Bytes_Put16BE(h + 10, uint32_t(name.size()));
  archive.insert(archive.end(), h, h + 12);
  archive.insert(archive.end(), name.begin(), name.end());
  archive.insert(archive.end(), data.begin(), data.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) fail("usage: kxpak OUT NAME=PATH|OUTER:INNER=PATH|OUTER:...");
  std::string out = argv[1];
  // The members in order of first appearance; the items OUTER:INNER=PATH
  // with the same OUTER gather into one inner archive.
  std::vector<std::pair<std::string, Bytes>> members;
  std::vector<bool> nested;
  auto slot = [&](const std::string& name, bool inner) -> Bytes& {
    for (size_t k = 0; k < members.size(); k++)
      if (members[k].first == name) {
        if (!inner || !nested[k]) fail("member given twice: " + name);
        return members[k].second;
      }
    members.emplace_back(name, Bytes());
    nested.push_back(inner);
    return members.back().second;
  };
  for (int i = 2; i < argc; i++) {
    std::string item = argv[i];
    if (item.size() > 1 && item.back() == ':' && item.find('=') == std::string::npos) {
      slot(item.substr(0, item.size() - 1), true);
      continue;
    }
    size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == item.size()) fail("bad item " + item);
    std::string name = item.substr(0, eq), path = item.substr(eq + 1);
    Bytes data = readFile(path);
    size_t colon = name.find(':');
    if (colon != std::string::npos)
      member(slot(name.substr(0, colon), true), name.substr(colon + 1), data);
    else
      slot(name, false) = data;
  }
  Bytes archive;
  for (const auto& m : members) member(archive, m.first, m.second);
  std::string tmp = out + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) fail("cannot create " + tmp + ": " + std::strerror(errno));
  bool ok = std::fwrite(archive.data(), 1, archive.size(), f) == archive.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::remove(tmp.c_str());
    fail("cannot write " + out);
  }
  return 0;
}
