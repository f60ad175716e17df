// Checks over the whole message catalogue as shipped: every entry must be
// printable by kxctil as it stands (number range, level letter that fits the
// number's class, one insertion mark at most, a text short enough that the
// printer's line read keeps its newline), and the index built from it must
// point at each entry's text line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "til/til.h"

namespace {

struct Entry {
  long number;
  std::string text;
};

// Not from __FILE__: a compiler cache may have made that relative to a
// folder other than the one the test runs in.
std::string catalogue_path() { return std::string(KX_SOURCE_DIR) + "/til/kxcerr.msg"; }

std::vector<Entry> read_catalogue(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<Entry> entries;
  std::string number, text;
  while (std::getline(in, number)) {
    long n = std::stol(number);
    if (n == 0) break;
    std::getline(in, text);
    entries.push_back({n, text});
  }
  return entries;
}

// The level letter each number class is printed with.
char class_letter(long number) {
  static const char letters[] = {'I', 'W', 'E', 'F', 'F'};
  return number < 5000 ? letters[number / 1000] : 'W';
}

uint32_t get32(const unsigned char *b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

TEST(Catalogue, EveryEntryIsPrintable) {
  std::vector<Entry> entries = read_catalogue(catalogue_path());
  ASSERT_GT(entries.size(), 400u);
  std::set<long> seen;
  long last = 0;
  for (const Entry &e : entries) {
    SCOPED_TRACE("message " + std::to_string(e.number));
    EXPECT_GT(e.number, last) << "numbers out of order";
    last = e.number;
    EXPECT_TRUE(seen.insert(e.number).second) << "number given twice";
    EXPECT_LT(e.number, 5000) << "kxctil looks up numbers below 5000 only";
    ASSERT_GE(e.text.size(), 6u);
    EXPECT_EQ(e.text.substr(0, 2), " (");
    EXPECT_EQ(e.text.substr(3, 2), ") ");
    EXPECT_EQ(e.text[2], class_letter(e.number));
    // kxctil reads at most 119 characters of a text line, newline included.
    EXPECT_LE(e.text.size(), 118u);
    size_t mark = e.text.find('@');
    EXPECT_TRUE(mark == std::string::npos || e.text.find('@', mark + 1) == std::string::npos);
    EXPECT_EQ(e.text.find('\r'), std::string::npos);
  }
}

TEST(Catalogue, IndexPointsAtEveryText) {
  std::string msg = catalogue_path();
  char dir[] = "/tmp/kxcatXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string off = std::string(dir) + "/kxcerr.off";
  ASSERT_EQ(til_writeindex(msg, off), 0);

  std::ifstream in(off, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(off.c_str());
  rmdir(dir);
  std::vector<Entry> entries = read_catalogue(msg);
  ASSERT_EQ(bytes.size(), 4 + 8 * entries.size());
  const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes.data());
  ASSERT_EQ(get32(b), entries.size());

  std::ifstream cat(msg, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(cat)), std::istreambuf_iterator<char>());
  for (size_t i = 0; i < entries.size(); i++) {
    uint32_t number = get32(b + 4 + 8 * i), offset = get32(b + 8 + 8 * i);
    EXPECT_EQ(number, static_cast<uint32_t>(entries[i].number));
    ASSERT_LT(offset, all.size());
    EXPECT_EQ(all.substr(offset, entries[i].text.size() + 1), entries[i].text + "\n") << "message " << number;
  }
}

}  // namespace
