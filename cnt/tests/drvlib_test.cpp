// Unit tests of the driver-side shared module: argument-vector files and the
// small conversion and naming helpers, table-driven where the cases are many.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>

#include "cmn/cominf.h"
#include "cnt/argvfile.h"
#include "cnt/drvlib.h"

namespace {

std::string temp_path(const char *leaf) { return std::string("/tmp/drvlib_test_") + leaf; }

TEST(ArgvFile, WritesCountAndOneArgumentPerLine) {
  std::string path = temp_path("a.prm");
  ASSERT_EQ(Argv_WriteFile(path, {"a", "b c", "", "d"}), 0);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "4\na\nb c\n\nd\n");
  ArgVector v{"prog", path};
  ASSERT_EQ(prm_readargs(v), 0);
  EXPECT_EQ(v, (ArgVector{"a", "b c", "", "d"}));
  std::remove(path.c_str());
}

TEST(ArgvFile, ReaderStatuses) {
  ArgVector missing{"prog", temp_path("none.prm")};
  EXPECT_EQ(prm_readargs(missing), 3300);
  std::string empty = temp_path("empty.prm");
  std::ofstream(empty).close();
  ArgVector v{"prog", empty};
  EXPECT_EQ(prm_readargs(v), 3302);
  std::remove(empty.c_str());
}

TEST(DrvLib, HexFromString) {
  struct { const char *text; int result; uint32_t value; } cases[] = {
      {"1f", 1, 31}, {"1F", 1, 31}, {"10000", 1, 65536}, {"", 1, 0}, {"1g", 0, 7}};
  for (auto &c : cases) {
    uint32_t v = 7;
    EXPECT_EQ(Hex_FromString(c.text, &v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(DrvLib, StrDuplicate) {
  char *a = Str_Duplicate("abc", 5);
  EXPECT_EQ(std::memcmp(a, "abc\0\0\0", 6), 0);
  char *b = Str_Duplicate("abcdef", 3);
  EXPECT_STREQ(b, "abc");
  char *c = Str_Duplicate("whole", 0);
  EXPECT_STREQ(c, "whole");
  std::free(a);
  std::free(b);
  std::free(c);
}

TEST(DrvLib, PathFileName) {
  EXPECT_STREQ(Path_FileName("dir/sub\\a.c"), "a.c");
  EXPECT_STREQ(Path_FileName("c:a.c"), "a.c");
  EXPECT_STREQ(Path_FileName("a.c"), "a.c");
  EXPECT_EQ(Path_FileName(nullptr), nullptr);
}

// The full path of a name: absolute, "." and ".." folded; a full path
// longer than the 252 characters kept is never cut, the name stays as given.
TEST(DrvLib, PathFull) {
  EXPECT_EQ(Path_Full("/usr/./lib/../include/x.h"), "/usr/include/x.h");
  std::string rel = Path_Full("inc/b.h");
  EXPECT_EQ(rel.front(), '/');
  EXPECT_EQ(rel.substr(rel.size() - 8), "/inc/b.h");
  std::string fits = "/" + std::string(251, 'a');
  EXPECT_EQ(Path_Full(fits), fits);
  std::string deep = "/" + std::string(300, 'a') + "/b.h";
  EXPECT_EQ(Path_Full(deep), deep);
  std::string long_relative(300, 'r');
  EXPECT_EQ(Path_Full(long_relative), long_relative);
}

TEST(DrvLib, TimeStampLayout) {
  std::string t = Time_Stamp();
  EXPECT_TRUE(std::regex_match(t, std::regex("[ 0-9][0-9]-[A-Z][a-z][a-z]-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}"))) << t;
}

TEST(DrvLib, CxxWorkFileNames) {
  COMINF r{};
  char src[] = "src/a.cpp", obj[] = "obj/a.obj";
  r.filename = src;
  r.object_file_name = obj;
  struct { int kind; const char *name; } cases[] = {
      {1, "obj/cppdtb/a.dtb"}, {2, "obj/dwfinf/a.dwi"}, {3, "obj/kxciop/a.iop"}, {4, "obj/tpldir/a.ti"},
      {5, "obj/tpldir/a.ii"},  {6, "obj/tpldir/a.pi"},  {7, "obj/tpldir/a.td"}};
  for (auto &c : cases) EXPECT_EQ(Path_CxxWorkFile(&r, c.kind), c.name) << c.kind;
}

TEST(DrvLib, RunStartsFromAnArgumentVector) {
  // The argument reaches the child as one word; nothing is interpreted.
  std::string marker = temp_path("marker");
  std::remove(marker.c_str());
  int status = Drv_Run("/bin/echo", {"echo", "; touch " + marker});
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(File_Exists(marker));
  EXPECT_EQ(Drv_Run("/nonexistent/program", {"x"}), -1);
  EXPECT_EQ(Drv_Run("/bin/sh", {"sh", "-c", "exit 7"}), 7);
  EXPECT_EQ(Drv_Run("/bin/sh", {"sh", "-c", "kill -INT $$"}), 13);
}

}  // namespace
