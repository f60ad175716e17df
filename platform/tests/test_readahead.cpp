// Read-ahead of input files: bytes arrive whole and in list order through a
// ring smaller than the list, files that cannot be read whole are left to the
// reader, and a reader that stops early or asks out of order is safe.  Files
// kept open reach the reader as descriptors, as many as were asked for, and
// none is left open when the reader stops early.
#include "platform/readahead.h"

#include "platform/fs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct ReadAheadFiles : ::testing::Test {
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("kx_readahead_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string write(const std::string &name, const std::string &text) {
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string text(const std::vector<std::uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }
  std::filesystem::path dir;
};

TEST_F(ReadAheadFiles, ManyFilesThroughASmallRingInOrder) {
  std::vector<std::string> paths;
  for (int i = 0; i < 200; ++i) paths.push_back(write("f" + std::to_string(i), std::string(i * 37 % 5000, char('a' + i % 26))));
  Plat_ReadAhead ahead(paths, 4);
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(ahead.take(paths[i], bytes)) << i;
    EXPECT_EQ(text(bytes), std::string(i * 37 % 5000, char('a' + i % 26))) << i;
  }
  EXPECT_FALSE(ahead.take(paths[0], bytes));  // past the end of the list
}

TEST_F(ReadAheadFiles, WhatCannotBeReadWholeIsLeftToTheReader) {
  std::string one = write("one", "1"), empty = write("empty", ""), two = write("two", "22");
  std::string missing = (dir / "missing").string(), folder = dir.string();
  Plat_ReadAhead ahead({one, missing, folder, empty, two});
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(ahead.take(missing, bytes));  // not the next one: the list stays
  ASSERT_TRUE(ahead.take(one, bytes));
  EXPECT_EQ(text(bytes), "1");
  EXPECT_FALSE(ahead.take(missing, bytes));
  EXPECT_FALSE(ahead.take(folder, bytes));
  EXPECT_EQ(text(bytes), "1");  // untouched by the files not read
  ASSERT_TRUE(ahead.take(empty, bytes));
  EXPECT_TRUE(bytes.empty());
  ASSERT_TRUE(ahead.take(two, bytes));
  EXPECT_EQ(text(bytes), "22");
}

TEST_F(ReadAheadFiles, StoppingEarlyAndAnEmptyList) {
  std::vector<std::string> paths;
  for (int i = 0; i < 50; ++i) paths.push_back(write("g" + std::to_string(i), "x"));
  {
    Plat_ReadAhead ahead(paths, 2);
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ahead.take(paths[0], bytes));
  }  // the thread waits on a full ring and must end when the list goes
  Plat_ReadAhead none({});
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(none.take(paths[0], bytes));
}

// The descriptors this process holds.
std::size_t openFiles() {
  std::size_t n = 0;
  for (auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) (void)entry, ++n;
  return n;
}

TEST_F(ReadAheadFiles, KeptFilesReachTheReaderOpen) {
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) paths.push_back(write("k" + std::to_string(i), "kept file " + std::to_string(i)));
  paths.insert(paths.begin() + 2, (dir / "missing").string());
  const std::size_t before = openFiles();
  {
    Plat_ReadAhead ahead(paths, 2, 4);
    std::vector<std::uint8_t> bytes;
    std::vector<int> kept;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      int fd = 7;
      bool whole = ahead.take(paths[i], bytes, &fd);
      EXPECT_EQ(whole, i != 2) << i;
      if (i == 2 || i > 4) {
        EXPECT_EQ(fd, -1) << i;  // missing, or beyond the four kept
        continue;
      }
      ASSERT_GE(fd, 0) << i;
      char got[6] = {};
      ASSERT_TRUE(Plat_ReadAt(fd, got, 6, 1)) << i;  // the file's own bytes, at an offset
      EXPECT_EQ(std::string(got, 6), text(bytes).substr(1, 6)) << i;
      EXPECT_FALSE(Plat_ReadAt(fd, got, 6, bytes.size() - 3));  // past the end
      kept.push_back(fd);
    }
    EXPECT_EQ(kept.size(), 4u);
    for (int fd : kept) Plat_CloseFile(fd);
    EXPECT_EQ(openFiles(), before);  // every descriptor went to the reader
  }
  {
    Plat_ReadAhead ahead(paths, 16, 100);
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ahead.take(paths[0], bytes));  // no descriptor asked for: closed by take
    for (int spin = 0; spin < 1000 && openFiles() < before + paths.size() - 2; ++spin) usleep(1000);
  }  // files read and never taken are closed with the read-ahead
  EXPECT_EQ(openFiles(), before);
}

TEST(OpenFileLimit, CoversWhatIsAsked) {
  EXPECT_GE(Plat_OpenFileLimit(64), 64u);
  EXPECT_GE(Plat_OpenFileLimit(1), Plat_OpenFileLimit(64));  // never lowered
  EXPECT_FALSE(Plat_ReadAt(-1, nullptr, 0, 0));
}

}  // namespace
