// Stand-in of the outside pre-pass zemgen: "zemgen <input> -o <output>
// [-mem0 x] [-mem1 x] [-target x] ...".  It passes the preprocessed source
// through unchanged; exit status 0 is success, 1 to 4 are its errors.
#include <cstdio>
#include <cstring>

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
  FILE *fo = std::fopen(out, "wb");
  if (!fo) {
    std::fclose(fi);
    return 2;
  }
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fi)) > 0) std::fwrite(buf, 1, n, fo);
  std::fclose(fi);
  return std::fclose(fo) == 0 ? 0 : 4;
}
