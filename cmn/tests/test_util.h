// Small fixtures shared by the library's tests: a scratch directory, whole-file
// reads and writes, and a current COMINF record with a message file.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cmn/cmnfile.h"
#include "cmn/cominf.h"
#include "cmn/message.h"

inline std::vector<uint8_t> ReadAll(const std::string &path) {
  std::vector<uint8_t> out;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    return out;
  int c;
  while ((c = std::fgetc(f)) != EOF)
    out.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return out;
}

inline void WriteAll(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty())
    std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline void WriteText(const std::string &path, const std::string &text) {
  WriteAll(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline bool Exists(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f)
    std::fclose(f);
  return f != nullptr;
}

// The records of a message file.
inline std::vector<MessageRecord> ReadMessages(const std::string &path) {
  std::vector<MessageRecord> out;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    return out;
  MessageRecord r;
  while (Msg_ReadRecord(f, &r) == 1)
    out.push_back(r);
  std::fclose(f);
  return out;
}

// A scratch directory per test, with a fresh current record whose message
// file lives in it.  KXC_TMP points at the directory too.
class CmnTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kxcmn_test_XXXXXX";
    char *d = mkdtemp(tmpl);
    ASSERT_NE(d, nullptr);
    dir = d;
    setenv("KXC_TMP", dir.c_str(), 1);
    Cominf_Free(Cominf_GetCurrent());
    record = Cominf_New();
    msg_file = dir + "/test.msg";
    record->message_file_name = Cominf_StrDup(msg_file.c_str());
    record->filename = Cominf_StrDup("src.c");
  }
  void TearDown() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    // The fixture's record, every record read through Read() and whatever is
    // current at the end: each freed once.
    std::vector<COMINF *> owned = read_records;
    owned.push_back(record);
    owned.push_back(Cominf_GetCurrent());
    std::sort(owned.begin(), owned.end());
    owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
    for (COMINF *r : owned)
      Cominf_Free(r);
    read_records.clear();
    record = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Cominf_Read whose record the fixture frees at the end of the test.
  COMINF *Read(int16_t phase, const std::string &file_name) {
    COMINF *r = Cominf_Read(phase, file_name.c_str());
    read_records.push_back(r);
    return r;
  }
  std::string Path(const std::string &leaf) const { return dir + "/" + leaf; }
  std::vector<int> MessageNumbers() const {
    std::vector<int> out;
    for (const MessageRecord &r : ReadMessages(msg_file))
      out.push_back(r.number);
    return out;
  }

  std::string dir;
  std::string msg_file;
  COMINF *record = nullptr;
  std::vector<COMINF *> read_records;
};
