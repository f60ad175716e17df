// Archive reading: member headers, the LZSS expander and extraction, on
// archives built in memory by the test writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kxstdgen.h"
#include "pakwriter.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }

class Archive : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kxstdgen_arcXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    dest = root + "/out";
    mkdir(dest.c_str(), 0777);
  }
  void TearDown() override { std::system(("rm -rf " + root).c_str()); }

  std::string write(const Bytes &archive) {
    std::string path = root + "/a.pak";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(archive.data()),
                                                 static_cast<std::streamsize>(archive.size()));
    return path;
  }
  // Extracts and returns the code; the error stream text in `err`.
  int extract(const Bytes &archive, std::string &err) {
    std::string path = write(archive);
    testing::internal::CaptureStderr();
    int code = lg_extract(path, dest);
    err = testing::internal::GetCapturedStderr();
    return code;
  }
  std::string read(const std::string &name) {
    std::ifstream f(dest + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool exists(const std::string &name) { return access((dest + "/" + name).c_str(), F_OK) == 0; }

  std::string root, dest;
};

TEST_F(Archive, StoredCompressedAndEmptyMembers) {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "int f" + std::to_string(i % 7) + "(void) { return 0; }\n";
  Bytes a;
  pakwriter::member(a, "plain.c", bytes("hello\n"), 6);
  Bytes packed = pakwriter::compress(bytes(text));
  ASSERT_LT(packed.size(), text.size());
  pakwriter::member(a, "packed.c", packed, static_cast<uint32_t>(text.size()));
  pakwriter::member(a, "empty.h", {}, 1234);  // stored size 0: an empty file whatever the expanded size
  std::string err;
  EXPECT_EQ(extract(a, err), ARC_OK);
  EXPECT_EQ(err, "");
  EXPECT_EQ(read("plain.c"), "hello\n");
  EXPECT_EQ(read("packed.c"), text);
  EXPECT_TRUE(exists("empty.h"));
  EXPECT_EQ(read("empty.h"), "");
}

TEST_F(Archive, EmptyArchiveExtractsNothing) {
  std::string err;
  EXPECT_EQ(extract({}, err), ARC_OK);
  EXPECT_EQ(err, "");
}

// Hand-made LZSS streams: the flag byte's bits are used from the lowest up,
// a copy may read what it has just stored, and the zero area gives zero bytes.
TEST_F(Archive, LzssStreams) {
  struct Case {
    const char *name;
    Bytes stream;
    std::string expected;
  };
  const Case cases[] = {
      // literal 'A' at 4078, then a copy from 4078 of length 18: 19 A's.
      {"run.c", {0x01, 'A', 0xEE, 0xFF}, std::string(19, 'A')},
      // a copy from position 0 (zero area) of length 4.
      {"zero.c", {0x00, 0x00, 0x01}, std::string(4, '\0')},
      // two literals, a copy of length 4 from 4078 that reads what it stored.
      {"mix.c", {0x03, 'a', 'b', 0xEE, 0xF1}, "ababab"},
  };
  for (const Case &c : cases) {
    Bytes a;
    pakwriter::member(a, c.name, c.stream, static_cast<uint32_t>(c.expected.size()));
    std::string err;
    EXPECT_EQ(extract(a, err), ARC_OK) << c.name;
    EXPECT_EQ(read(c.name), c.expected) << c.name;
  }
}

// Damaged archives: the message names the archive, the file being written is
// deleted and the members before the damage stay.
TEST_F(Archive, DamagedArchives) {
  Bytes good;
  pakwriter::member(good, "first.c", bytes("one\n"), 4);
  struct Case {
    const char *what;
    Bytes tail;
    int code;
    const char *partial;  // a file that must not be left behind
  };
  Bytes short_header = {0x5A, 0x48, 0, 0};
  Bytes bad_magic, long_name, cut_name, cut_data, wrong_count, copy_past_end;
  pakwriter::member(bad_magic, "x.c", bytes("x"), 1, 0x4845);
  pakwriter::member(long_name, std::string(257, 'n'), bytes("x"), 1);
  pakwriter::member(cut_name, "name.c", {}, 0);
  cut_name.resize(cut_name.size() - 2);
  pakwriter::member(cut_data, "data.c", bytes("0123456789"), 10);
  cut_data.resize(cut_data.size() - 3);
  pakwriter::member(wrong_count, "count.c", {0x01, 'A', 0xEE, 0xFF}, 20);
  pakwriter::member(copy_past_end, "past.c", {0x00, 0xEE}, 3);
  const Case cases[] = {
      {"header of fewer than 12 bytes", short_header, ARC_FORMAT, nullptr},
      {"wrong magic", bad_magic, ARC_FORMAT, "x.c"},
      {"name of 257 characters", long_name, ARC_FORMAT, nullptr},
      {"name cut short", cut_name, ARC_FORMAT, nullptr},
      {"stored data cut short", cut_data, ARC_FORMAT, "data.c"},
      {"stream expands to the wrong size", wrong_count, ARC_FORMAT, "count.c"},
      {"copy item cut by the member end", copy_past_end, ARC_FORMAT, "past.c"},
  };
  for (const Case &c : cases) {
    std::system(("rm -f " + dest + "/*").c_str());
    Bytes a = good;
    a.insert(a.end(), c.tail.begin(), c.tail.end());
    std::string err;
    EXPECT_EQ(extract(a, err), c.code) << c.what;
    EXPECT_EQ(err, "Illegal format in archive '" + root + "/a.pak'.\n") << c.what;
    EXPECT_EQ(read("first.c"), "one\n") << c.what;
    if (c.partial) {
      EXPECT_FALSE(exists(c.partial)) << c.what;
    }
  }
}

TEST_F(Archive, NameOf256CharactersIsAccepted) {
  Bytes a;
  std::string name(252, 'n');
  name += ".c";
  name = name.substr(0, 256);
  pakwriter::member(a, name, bytes("x"), 1);
  std::string err;
  // The host limits a file name to 255 bytes: the archive is sound, the file
  // cannot be created.
  int code = extract(a, err);
  EXPECT_TRUE(code == ARC_OK || code == ARC_CREATE) << code;
  EXPECT_EQ(err.find("Illegal format"), std::string::npos);
}

// A member name that would put a file outside the destination counts as a
// damaged archive; nothing is written for it.
TEST_F(Archive, NamesThatLeaveTheDirectory) {
  const std::string names[] = {"../escape.c", "..\\escape.c", "sub/../../escape.c",
                               "sub\\..\\..\\escape.c", "/tmp/escape.c", "\\escape.c",
                               "C:escape.c", "..", std::string("a\0b", 3)};
  for (const std::string &name : names) {
    Bytes a;
    pakwriter::member(a, name, bytes("x"), 1);
    std::string err;
    EXPECT_EQ(extract(a, err), ARC_FORMAT) << name;
    EXPECT_NE(err.find("Illegal format"), std::string::npos) << name;
  }
  EXPECT_NE(access((root + "/escape.c").c_str(), F_OK), 0);
  EXPECT_NE(access("/tmp/escape.c", F_OK), 0);
  // A name with a harmless directory part is formed by concatenation.
  mkdir((dest + "/sub").c_str(), 0777);
  Bytes ok;
  pakwriter::member(ok, "sub/./in.c", bytes("x"), 1);
  std::string err;
  EXPECT_EQ(extract(ok, err), ARC_OK);
  EXPECT_EQ(read("sub/in.c"), "x");
}

// Present files are never overwritten: the archive stops at the first one;
// directories of the member's name are skipped.
TEST_F(Archive, PresentFilesAndDirectories) {
  std::ofstream(dest + "/two.c") << "kept\n";
  mkdir((dest + "/dir.c").c_str(), 0777);
  Bytes a;
  pakwriter::member(a, "dir.c", bytes("skipped"), 7);
  pakwriter::member(a, "one.c", bytes("1"), 1);
  pakwriter::member(a, "two.c", bytes("2"), 1);
  pakwriter::member(a, "three.c", bytes("3"), 1);
  std::string err;
  EXPECT_EQ(extract(a, err), ARC_EXISTS);
  EXPECT_EQ(err, "");
  EXPECT_EQ(read("one.c"), "1");
  EXPECT_EQ(read("two.c"), "kept\n");
  EXPECT_FALSE(exists("three.c"));
}

TEST_F(Archive, MissingArchiveAndUnwritableDestination) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(lg_extract(root + "/none.pak", dest), ARC_OPEN);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open archive '" + root + "/none.pak'.\n");
  Bytes a;
  pakwriter::member(a, "f.c", bytes("x"), 1);
  std::string err;
  std::string path = write(a);
  testing::internal::CaptureStderr();
  EXPECT_EQ(lg_extract(path, root + "/nodir"), ARC_CREATE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't create '" + root + "/nodir/f.c'.\n");
}

}  // namespace
