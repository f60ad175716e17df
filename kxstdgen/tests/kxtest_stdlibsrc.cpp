// kxtest_stdlibsrc: writes a set of library-source archives for the
// generator's end-to-end tests into a directory:
//
//   kxtest_stdlibsrc [-c-only] DIR VARIANT...
//
// libinc.pak (two headers), libsrc.pak (one archive per member source of the
// generator's own tables, every second one compressed, plus copyrigh.pak,
// f_file.pak and s_file.pak), srclib.pak and srclibR.pak (one archive per
// variant named, each holding VARIANT.lib).  With -c-only libsrc.pak holds
// no C++ source, as the toolchain's own does (they come with the C++ front
// end).  Each source holds one comment
// naming it, so an object made from it shows where it came from.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "members.h"
#include "pakwriter.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

void add(Bytes &archive, const std::string &name, const Bytes &data, bool compress) {
  if (compress && data.size() > 4) {
    Bytes packed = pakwriter::compress(data);
    if (packed.size() != data.size()) {
      pakwriter::member(archive, name, packed, static_cast<uint32_t>(data.size()));
      return;
    }
  }
  pakwriter::member(archive, name, data, static_cast<uint32_t>(data.size()));
}

bool write(const std::string &path, const Bytes &data) {
  FILE *f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return f && std::fclose(f) == 0 && ok;
}

Bytes archive_of(const std::string &name, const std::string &content, bool compress) {
  Bytes a;
  add(a, name, text(content), compress);
  return a;
}

}  // namespace

int main(int argc, char **argv) {
  const bool c_only = argc > 1 && std::string(argv[1]) == "-c-only";
  if (c_only) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: kxtest_stdlibsrc [-c-only] DIR VARIANT...\n");
    return 2;
  }
  std::string dir = std::string(argv[1]) + "/";
  Bytes inc;
  add(inc, "stdio.h", text("/* stdio.h */\n"), false);
  add(inc, "math.h", text("/* math.h */\n"), true);

  Bytes src;
  std::set<std::string> done;
  int n = 0;
  for (const MemberTable &t : lg_tables)
    for (size_t i = 0; i < t.count; ++i) {
      const LibMember &m = t.rows[i];
      const std::string source = m.source;
      if ((c_only && source.size() > 4 && source.compare(source.size() - 4, 4, ".cpp") == 0) ||
          !done.insert(source).second)
        continue;
      std::string body = std::string("/* ") + m.source + " */\n";
      add(src, m.archive, archive_of(m.source, body, ++n % 2 == 0), false);
    }
  add(src, "copyrigh.pak", archive_of("copyrigh.c", "/* copyrigh.c */\n", true), false);
  Bytes ffile, sfile;
  add(ffile, "frexp.c", text("/* f_file frexp.c */\n"), false);
  add(ffile, "_lsft.c", text("/* f_file _lsft.c */\n"), true);
  add(sfile, "_a_coss.c", text("/* s_file _a_coss.c */\n"), false);
  add(src, "f_file.pak", ffile, false);
  add(src, "s_file.pak", sfile, false);

  Bytes lib, libr;
  for (int i = 2; i < argc; ++i) {
    std::string v = argv[i];
    add(lib, v + ".pak", archive_of(v + ".lib", "prebuilt " + v + "\n", true), false);
    add(libr, v + ".pak", archive_of(v + ".lib", "prebuilt reentrant " + v + "\n", true), false);
  }
  if (!write(dir + "libinc.pak", inc) || !write(dir + "libsrc.pak", src) ||
      !write(dir + "srclib.pak", lib) || !write(dir + "srclibR.pak", libr)) {
    std::fprintf(stderr, "kxtest_stdlibsrc: cannot write into %s\n", argv[1]);
    return 2;
  }
  return 0;
}
