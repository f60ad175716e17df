// The expression evaluator and the data directives, each checked by the bytes
// it puts into a data section.  The expected values are worked out by hand
// from the language's rules (operator precedence, radix prefixes, 32-bit
// wrap-around, big- and little-endian data), not taken from the evaluator.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "asmkx.h"

using namespace asmkx;

namespace {

BufferResult assembleData(const std::string& body, bool little = false) {
  std::string source = " .SECTION D,DATA,ALIGN=4\n" + body + " .END\n";
  return As_runBuffer(source, {"-cpu=kxa", little ? "-endian=little" : "-endian=big"});
}

std::vector<uint8_t> be32(uint32_t v) {
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

struct ExprCase {
  const char* expr;
  uint32_t value;
};

// One .DATA.L per expression: the section holds the 32-bit values in order.
const ExprCase kExpressions[] = {
    {"1+2*3", 7u},               // * before +
    {"(1+2)*3", 9u},             // parentheses first
    {"10-4-3", 3u},              // left to right
    {"100/7", 14u},              // integer division
    {"-7/2", uint32_t(-3)},      // towards zero
    {"-1", 0xFFFFFFFFu},         // unary minus
    {"~0", 0xFFFFFFFFu},         // complement
    {"~H'F0F0F0F0", 0x0F0F0F0Fu},
    {"1<<4+1", 32u},             // + before <<
    {"H'100>>4", 16u},
    {"6&3|8", 10u},              // & before |
    {"H'FF^H'0F", 0xF0u},
    {"H'7FFFFFFF+1", 0x80000000u},   // 32-bit arithmetic wraps
    {"H'FFFFFFFF+2", 1u},
    {"B'1010", 10u},             // the radix prefixes
    {"Q'17", 15u},
    {"D'99", 99u},
    {"H'ABCD", 0xABCDu},
    {"h'ab", 0xABu},             // in either case
};

TEST(AsmExpressions, EachValueInADataWord) {
  std::string body;
  std::vector<uint8_t> want;
  for (const ExprCase& c : kExpressions) {
    body += " .DATA.L " + std::string(c.expr) + "\n";
    std::vector<uint8_t> w = be32(c.value);
    want.insert(want.end(), w.begin(), w.end());
  }
  BufferResult r = assembleData(body);
  ASSERT_EQ(r.errors, 0u) << r.output;
  ASSERT_EQ(r.code.size(), want.size()) << r.output;
  for (size_t i = 0; i < std::size(kExpressions); ++i) {
    std::vector<uint8_t> got(r.code.begin() + 4 * i, r.code.begin() + 4 * i + 4);
    EXPECT_EQ(got, be32(kExpressions[i].value)) << kExpressions[i].expr;
  }
}

TEST(AsmExpressions, SymbolsAndEquates) {
  BufferResult r = assembleData(
      "N: .EQU 5\n"
      "M: .EQU N*N-1\n"
      "A: .DATA.L M,N<<2\n"
      "B: .DATA.L B-A\n");  // the distance of two labels of one section
  ASSERT_EQ(r.errors, 0u) << r.output;
  std::vector<uint8_t> want = be32(24);
  for (uint32_t v : {20u, 8u}) {
    std::vector<uint8_t> w = be32(v);
    want.insert(want.end(), w.begin(), w.end());
  }
  EXPECT_EQ(r.code, want);
}

TEST(AsmExpressions, MalformedExpressionsAreErrors) {
  for (const char* bad : {" .DATA.L 1/0\n", " .DATA.L (1+2\n"}) {
    BufferResult r = assembleData(bad);
    EXPECT_GT(r.errors, 0u) << bad;
    EXPECT_NE(r.status, 0) << bad;
  }
}

struct DirectiveCase {
  const char* body;
  std::vector<uint8_t> big, little;  // the section's bytes in each byte order
};

const DirectiveCase kDirectives[] = {
    {" .DATA.B 1,2,H'FF\n", {1, 2, 0xFF}, {1, 2, 0xFF}},
    {" .DATA.W H'1234,-2\n", {0x12, 0x34, 0xFF, 0xFE}, {0x34, 0x12, 0xFE, 0xFF}},
    {" .DATA.L H'01020304\n", {1, 2, 3, 4}, {4, 3, 2, 1}},
    {" .DATAB.B 3,H'AA\n", {0xAA, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA}},
    {" .DATAB.W 2,H'0102\n", {1, 2, 1, 2}, {2, 1, 2, 1}},
    {" .SDATA \"AB\"\n", {'A', 'B'}, {'A', 'B'}},
    {" .SDATAZ \"AB\"\n", {'A', 'B', 0}, {'A', 'B', 0}},
};

TEST(AsmDirectives, DataInEachByteOrder) {
  for (const DirectiveCase& c : kDirectives) {
    SCOPED_TRACE(c.body);
    BufferResult big = assembleData(c.body, false);
    ASSERT_EQ(big.errors, 0u) << big.output;
    EXPECT_EQ(big.code, c.big);
    BufferResult little = assembleData(c.body, true);
    ASSERT_EQ(little.errors, 0u) << little.output;
    EXPECT_EQ(little.code, c.little);
  }
}

TEST(AsmDirectives, AlignMovesToTheBoundary) {
  // what fills the gap is the section's business; where the next datum lands is not
  struct {
    const char* body;
    size_t size;
    uint8_t last;
  } cases[] = {{" .DATA.B 1\n .ALIGN 4\n .DATA.B 2\n", 5, 2}, {" .DATA.B 7\n .ALIGN 2\n .DATA.W 1\n", 4, 1},
               {" .DATA.L 1\n .ALIGN 4\n .DATA.B 2\n", 5, 2}, {" .DATA.B 1,2,3\n .ALIGN 4\n .DATA.B 2\n", 5, 2}};
  for (const auto& c : cases) {
    BufferResult r = assembleData(c.body);
    ASSERT_EQ(r.errors, 0u) << c.body << r.output;
    ASSERT_EQ(r.code.size(), c.size) << c.body;
    EXPECT_EQ(r.code.back(), c.last) << c.body;
  }
  // no boundary beyond the section's own alignment (4 here)
  BufferResult beyond = assembleData(" .DATA.B 1\n .ALIGN 8\n");
  EXPECT_GT(beyond.errors, 0u) << beyond.output;
}

TEST(AsmDirectives, ValuesOutOfTheirFieldAreReported) {
  // a byte holds -128 to 255, a word -32768 to 65535
  for (const char* body : {" .DATA.B 256\n", " .DATA.W 65536\n", " .DATA.B -129\n"}) {
    BufferResult r = assembleData(body);
    EXPECT_GT(r.errors + r.warnings, 0u) << body << r.output;
  }
  for (const char* body : {" .DATA.B 255\n", " .DATA.B -128\n", " .DATA.W 65535\n", " .DATA.W -32768\n"}) {
    BufferResult r = assembleData(body);
    EXPECT_EQ(r.errors + r.warnings, 0u) << body << r.output;
  }
}

}  // namespace
