// kxtest_pak: writes a library-source archive for the end-to-end tests.
//
//   kxtest_pak OUT ITEM...
//     path              the file, stored unchanged, under its base name
//     name=path         the file under `name`
//     z:name=path       the file compressed with LZSS
//     hex:name=HEX:N    raw data bytes (hex digits) with expanded size N
//     len:N:name=path   the file under a name padded with 'a' to N characters
//   An OUT that ends in ".pak" is written whole; nothing else is needed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pakwriter.h"

static std::vector<unsigned char> read_file(const std::string &path) {
  std::vector<unsigned char> data;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "kxtest_pak: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  int c;
  while ((c = std::fgetc(f)) != EOF)
    data.push_back(static_cast<unsigned char>(c));
  std::fclose(f);
  return data;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kxtest_pak OUT ITEM...\n");
    return 2;
  }
  std::vector<unsigned char> archive;
  for (int i = 2; i < argc; ++i) {
    std::string item = argv[i];
    if (item.rfind("hex:", 0) == 0) {
      std::string rest = item.substr(4);
      size_t eq = rest.find('='), colon = rest.rfind(':');
      std::string name = rest.substr(0, eq), hex = rest.substr(eq + 1, colon - eq - 1);
      std::vector<unsigned char> data;
      for (size_t k = 0; k + 1 < hex.size(); k += 2)
        data.push_back(static_cast<unsigned char>(std::strtoul(hex.substr(k, 2).c_str(), nullptr, 16)));
      pakwriter::member(archive, name, data, static_cast<uint32_t>(std::strtoul(rest.c_str() + colon + 1, nullptr, 10)));
      continue;
    }
    bool z = item.rfind("z:", 0) == 0;
    if (z)
      item = item.substr(2);
    size_t pad = 0;
    if (item.rfind("len:", 0) == 0) {
      size_t colon = item.find(':', 4);
      pad = std::strtoul(item.substr(4, colon - 4).c_str(), nullptr, 10);
      item = item.substr(colon + 1);
    }
    size_t eq = item.find('=');
    std::string path = eq == std::string::npos ? item : item.substr(eq + 1);
    std::string name = eq == std::string::npos ? path.substr(path.find_last_of('/') + 1) : item.substr(0, eq);
    while (name.size() < pad)
      name = "a" + name;
    std::vector<unsigned char> data = read_file(path);
    uint32_t size = static_cast<uint32_t>(data.size());
    pakwriter::member(archive, name, z ? pakwriter::compress(data) : data, size);
  }
  FILE *out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(archive.data(), 1, archive.size(), out) != archive.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "kxtest_pak: cannot write %s\n", argv[1]);
    return 2;
  }
  return 0;
}
