// Stand-in of the outside pre-pass zemgen: "zemgen <input> -o <output>
// [-mem0 x] [-mem1 x] [-target x] ...".  It passes the preprocessed source
// through unchanged; exit status 0 is success, 1 to 4 are its errors.  The
// output is written under a temporary name and renamed when complete.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char **argv) {
  const char *in = nullptr, *out = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
    else if (!std::strcmp(argv[i], "-mem0") || !std::strcmp(argv[i], "-mem1") || !std::strcmp(argv[i], "-target")) ++i;
    else if (!in && argv[i][0] != '-') in = argv[i];
  }
  if (!in || !out) return 3;
  FILE *fi = std::fopen(in, "rb");
  if (!fi) return 2;
  std::string tmp = std::string(out) + ".tmp" + std::to_string(static_cast<long>(getpid()));
  FILE *fo = std::fopen(tmp.c_str(), "wb");
  if (!fo) {
    std::fclose(fi);
    return 2;
  }
  char buf[8192];
  size_t n;
  bool ok = true;
  while (ok && (n = std::fread(buf, 1, sizeof buf, fi)) > 0) ok = std::fwrite(buf, 1, n, fo) == n;
  ok = !std::ferror(fi) && ok;
  std::fclose(fi);
  ok = std::fclose(fo) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), out) != 0) {
    std::remove(tmp.c_str());
    return 4;
  }
  return 0;
}
