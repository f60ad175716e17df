// EUC and Shift-JIS conversion of string-literal text, both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frt/fe_cmn.h"
#include "frt/frt.h"
#include "frt/kanji.h"

namespace {

struct Msg {
  int no;
  std::string ins;
};
std::vector<Msg> g_msgs;
void hook(const char*, int32_t, int no, const char* ins) { g_msgs.push_back({no, ins ? ins : ""}); }

class Kanji : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fe_cominf;
    saved_hook_ = fe_msg_hook;
    fe_cominf = &rec_;
    fe_msg_hook = hook;
    g_msgs.clear();
  }
  void TearDown() override {
    fe_cominf = saved_;
    fe_msg_hook = saved_hook_;
  }
  // Converts bytes with the source code set as the language code.
  std::vector<int> conv(bool from_euc, std::vector<int> in) {
    rec_.language = from_euc ? 0 : 1;
    std::vector<unsigned char> src(in.begin(), in.end()), dst(2 * in.size() + 1, 0xEE);
    long n = from_euc ? euc_to_sjis(dst.data(), src.data(), (long)src.size(), 0, 1)
                      : sjis_to_euc(dst.data(), src.data(), (long)src.size(), 0, 1);
    EXPECT_LE(n, (long)(2 * in.size()));
    EXPECT_EQ(dst[(size_t)n], 0xEE);  // nothing written beyond the count
    return std::vector<int>(dst.begin(), dst.begin() + n);
  }

  FeCominf rec_;
  FeCominf* saved_ = nullptr;
  void (*saved_hook_)(const char*, int32_t, int, const char*) = nullptr;
};

using V = std::vector<int>;

TEST_F(Kanji, ClassesOfBothCodes) {
  const unsigned char a[] = {'a', 0}, kana[] = {0x8E, 0xB1}, two[] = {0xB0, 0xA1}, three[] = {0x8F, 0xA1, 0xA1},
                      bad[] = {0xA1, 0x41};
  EXPECT_EQ(euc_class(a), 1);
  EXPECT_EQ(euc_class(kana), 2);
  EXPECT_EQ(euc_class(two), 3);
  EXPECT_EQ(euc_class(three), 4);
  EXPECT_EQ(euc_class(bad), 0);
  const unsigned char hk[] = {0xB1}, sj[] = {0x88, 0x9F}, sj7f[] = {0x88, 0x7F}, lead[] = {0xF0, 0x40};
  EXPECT_EQ(sjis_class(a), 1);
  EXPECT_EQ(sjis_class(hk), 2);
  EXPECT_EQ(sjis_class(sj), 3);
  EXPECT_EQ(sjis_class(sj7f), 0);
  EXPECT_EQ(sjis_class(lead), 0);
}

TEST_F(Kanji, KnownCharactersBothWays) {
  struct Pair {
    V euc, sjis;
  } pairs[] = {
      {{0xB0, 0xA1}, {0x88, 0x9F}},  // the first level-1 kanji
      {{0xA4, 0xA2}, {0x82, 0xA0}},  // hiragana a
      {{0xA1, 0xA1}, {0x81, 0x40}},  // ideographic space
      {{0xDF, 0xA1}, {0xE0, 0x40}},  // the row that moves to the upper lead range
      {{0xE0, 0xA1}, {0xE0, 0x9F}},
      {{0xF4, 0xA6}, {0xEA, 0xA4}},  // last JIS X 0208 character
      {{0xB1, 0xDF}, {0x89, 0x7E}},
      {{0xB1, 0xE0}, {0x89, 0x80}},  // odd row, cell above 0x5F skips 0x7F
      {{0x8E, 0xB1}, {0xB1}},        // half-width katakana
      {{'x', 0xB0, 0xA1, 'y'}, {'x', 0x88, 0x9F, 'y'}},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(conv(true, p.euc), p.sjis);
    EXPECT_EQ(conv(false, p.sjis), p.euc);
  }
  EXPECT_TRUE(g_msgs.empty());
}

TEST_F(Kanji, EveryTwoByteEucCharacterRoundTrips) {
  for (int r = 0xA1; r <= 0xFE; ++r)
    for (int c = 0xA1; c <= 0xFE; ++c) {
      V s = conv(true, {r, c});
      ASSERT_EQ(s.size(), 2u);
      const unsigned char b[] = {(unsigned char)s[0], (unsigned char)s[1]};
      if (r <= 0xF4) {
        ASSERT_EQ(sjis_class(b), 3) << r << " " << c;
      }
      if (sjis_class(b) == 3) {
        ASSERT_EQ(conv(false, s), (V{r, c}));
      }
    }
}

TEST_F(Kanji, UnmappedCharactersBecomeBlanksWithWarning) {
  EXPECT_EQ(conv(true, {'a', 0x8F, 0xA1, 0xA2, 'b'}), (V{'a', ' ', 'b'}));
  ASSERT_EQ(g_msgs.size(), 1u);
  EXPECT_EQ(g_msgs[0].no, 1023);
  EXPECT_EQ(g_msgs[0].ins, "8FA1A2");
  g_msgs.clear();
  EXPECT_EQ(conv(false, {0xF0, 0x40, 'c'}), (V{' ', 'c'}));
  ASSERT_EQ(g_msgs.size(), 1u);
  EXPECT_EQ(g_msgs[0].ins, "F040");
  g_msgs.clear();
  // A character cut off by the end of the run is not read beyond it.
  EXPECT_EQ(conv(true, {'a', 0xB0}), (V{'a', ' '}));
  EXPECT_EQ(conv(false, {0x88}), (V{' '}));
  ASSERT_EQ(g_msgs.size(), 2u);
  EXPECT_EQ(g_msgs[0].ins, "B0");
}

}  // namespace
