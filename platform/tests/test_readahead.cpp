// Read-ahead of input files: bytes arrive whole and in list order through a
// ring smaller than the list, files that cannot be read whole are left to the
// reader, and a reader that stops early or asks out of order is safe.
#include "platform/readahead.h"

#include <gtest/gtest.h>

#include <unistd.h>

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

}  // namespace
