// The byte packers against byte strings written out by hand: each width in
// each order, read and written, with the high bit set so that a sign
// extension or a lost cast shows.
#include <gtest/gtest.h>

#include <vector>

#include "cmn/bytes.h"

namespace {

// Checks the fixed-width byte packers against a table of values and their expected bytes, in both
// directions. get and put pick the packer named for a row's width and order, and the main test
// then repeats the row with the forms that take the order as an argument. Appending to a vector
// and little-endian writing of a chosen width have tests of their own.
struct Case {
  int width;
  Bytes_Order order;
  uint32_t value;
  std::vector<uint8_t> bytes;
};

const Case kCases[] = {
    {2, Bytes_Order::Little, 0x5A48u, {0x48, 0x5A}},
    {2, Bytes_Order::Big, 0x5A48u, {0x5A, 0x48}},
    {2, Bytes_Order::Big, 0xFFFEu, {0xFF, 0xFE}},
    {3, Bytes_Order::Little, 0x80A0C0u, {0xC0, 0xA0, 0x80}},
    {3, Bytes_Order::Big, 0x80A0C0u, {0x80, 0xA0, 0xC0}},
    {4, Bytes_Order::Little, 0x01020304u, {0x04, 0x03, 0x02, 0x01}},
    {4, Bytes_Order::Big, 0x01020304u, {0x01, 0x02, 0x03, 0x04}},
    {4, Bytes_Order::Big, 0xFFFEFDFCu, {0xFF, 0xFE, 0xFD, 0xFC}},
    {4, Bytes_Order::Little, 0xFFFEFDFCu, {0xFC, 0xFD, 0xFE, 0xFF}},
};

uint32_t get(const Case &c, const uint8_t *p) {
  bool big = c.order == Bytes_Order::Big;
  // Only widths 2, 3 and 4 occur in the table; a row of another width would fall into the 4-byte
  // case and read four bytes whatever its length.
  switch (c.width) {
  case 2: return big ? Bytes_Get16BE(p) : Bytes_Get16(p);
  case 3: return big ? Bytes_Get24BE(p) : Bytes_Get24(p);
  default: return big ? Bytes_Get32BE(p) : Bytes_Get32(p);
  }
}

void put(const Case &c, uint8_t *p) {
  bool big = c.order == Bytes_Order::Big;
  switch (c.width) {
  case 2: big ? Bytes_Put16BE(p, c.value) : Bytes_Put16(p, c.value); break;
  case 3: big ? Bytes_Put24BE(p, c.value) : Bytes_Put24(p, c.value); break;
  default: big ? Bytes_Put32BE(p, c.value) : Bytes_Put32(p, c.value); break;
  }
}

TEST(Bytes, EachWidthAndOrder) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << " bytes, value " << std::hex << c.value);
    EXPECT_EQ(get(c, c.bytes.data()), c.value);
    // the forms that take the order as a parameter agree with the named ones
    switch (c.width) {
    case 2: EXPECT_EQ(Bytes_Get16(c.bytes.data(), c.order), c.value); break;
    case 3: EXPECT_EQ(Bytes_Get24(c.bytes.data(), c.order), c.value); break;
    default: EXPECT_EQ(Bytes_Get32(c.bytes.data(), c.order), c.value); break;
    }
    // Two buffers, each filled with 0xEE, keep the second write from passing on bytes left by the
    // first; no row contains 0xEE, so an unwritten byte shows.
    std::vector<uint8_t> out(c.bytes.size(), 0xEE), ordered(c.bytes.size(), 0xEE);
    put(c, out.data());
    EXPECT_EQ(out, c.bytes);
    switch (c.width) {
    case 2: Bytes_Put16(ordered.data(), c.value, c.order); break;
    case 3: Bytes_Put24(ordered.data(), c.value, c.order); break;
    default: Bytes_Put32(ordered.data(), c.value, c.order); break;
    }
    EXPECT_EQ(ordered, c.bytes);
  }
}

TEST(Bytes, AppendAddsAtTheEnd) {
  // The starting 0x11 must stay in front: each append grows the vector behind what is there.
  std::vector<uint8_t> out{0x11};
  Bytes_Append16(out, 0xA1B2u);
  Bytes_Append32BE(out, 0xC1D2E3F4u);
  Bytes_Append16BE(out, 0x0102u);
  Bytes_Append32(out, 0x05060708u, Bytes_Order::Little);
  const std::vector<uint8_t> want{0x11, 0xB2, 0xA1, 0xC1, 0xD2, 0xE3, 0xF4, 0x01, 0x02, 0x08, 0x07, 0x06, 0x05};
  EXPECT_EQ(out, want);
}

TEST(Bytes, LittleEndianOfAnyWidth) {
  uint8_t b[8];
  std::fill(b, b + 8, 0xEE);
  Bytes_PutLE(b, 0x8877665544332211ull, 8);
  const uint8_t want8[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  EXPECT_TRUE(std::equal(b, b + 8, want8));
  std::fill(b, b + 8, 0xEE);
  // With width 1 the value 0xABCDEF is cut to its lowest byte, 0xEF; the refill above makes a
  // second written byte visible.
  Bytes_PutLE(b, 0xABCDEFu, 1);
  EXPECT_EQ(b[0], 0xEF);
  EXPECT_EQ(b[1], 0xEE);  // nothing past the width is touched
}

}  // namespace
