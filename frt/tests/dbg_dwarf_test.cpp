// The DWARF debugging-information file: LEB128, the ELF frame, abbreviation
// numbering around the base types, forward references and byte order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frt/dbg_dwarf.h"
#include "frt/dbg_producer.h"
#include "frt/frt.h"
#include "frt/tests/harness.h"

namespace {

std::vector<uint8_t> enc(uint32_t v) {
  uint8_t b[8];
  int n = dw_uleb(v, b);
  return std::vector<uint8_t>(b, b + n);
}
std::vector<uint8_t> senc(int32_t v) {
  uint8_t b[8];
  int n = dw_sleb(v, b);
  return std::vector<uint8_t>(b, b + n);
}

TEST(DwLeb, EncodeAndDecode) {
  EXPECT_EQ(enc(0), (std::vector<uint8_t>{0}));
  EXPECT_EQ(enc(127), (std::vector<uint8_t>{0x7f}));
  EXPECT_EQ(enc(128), (std::vector<uint8_t>{0x80, 0x01}));
  EXPECT_EQ(enc(0x2000), (std::vector<uint8_t>{0x80, 0x40}));
  EXPECT_EQ(enc(0xffffffffu), (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff, 0x0f}));
  EXPECT_EQ(senc(0), (std::vector<uint8_t>{0}));
  EXPECT_EQ(senc(63), (std::vector<uint8_t>{0x3f}));
  EXPECT_EQ(senc(64), (std::vector<uint8_t>{0xc0, 0x00}));
  EXPECT_EQ(senc(-1), (std::vector<uint8_t>{0x7f}));
  EXPECT_EQ(senc(-64), (std::vector<uint8_t>{0x40}));
  EXPECT_EQ(senc(-65), (std::vector<uint8_t>{0xbf, 0x7f}));
  uint8_t b[8];
  int n = dw_uleb(300, b);
  EXPECT_EQ(b[n], 0);  // the stored terminator
  uint32_t v = 0;
  EXPECT_EQ(dw_read_uleb(b, &v), 2u);
  EXPECT_EQ(v, 300u);
  const uint8_t big[] = {0xff, 0xff, 0xff, 0xff, 0x0f};
  EXPECT_EQ(dw_read_uleb(big, &v), 5u);
  EXPECT_EQ(v, 0xffffffffu);

  uint8_t r[5] = {1, 2, 3, 4, 5};
  dw_copy_reversed(r, r, 5);
  EXPECT_EQ(std::vector<uint8_t>(r, r + 5), (std::vector<uint8_t>{5, 4, 3, 2, 1}));
}

// Reads the file back, in the byte order its header names.
struct Elf {
  std::vector<uint8_t> b;
  bool big() const { return b[5] == 2; }
  uint32_t u16(size_t at) const { return big() ? (b[at] << 8 | b[at + 1]) : (b[at + 1] << 8 | b[at]); }
  uint32_t u32(size_t at) const {
    return big() ? ((uint32_t)b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3])
                 : ((uint32_t)b[at + 3] << 24 | b[at + 2] << 16 | b[at + 1] << 8 | b[at]);
  }
  size_t sh(int i, int field) const { return u32(u32(32) + 40 * i + 4 * field); }
  std::vector<uint8_t> section(int i) const {
    return std::vector<uint8_t>(b.begin() + sh(i, 4), b.begin() + sh(i, 4) + sh(i, 5));
  }
};

class DwFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fe_cominf = new FeCominf();
    fe_cominf->filename = "t.c";
    fe_cominf->debug = 1;
    fe_msg_hook = fe_test_hook;
    frt_exit_hook = fe_test_exit;
    fe_msgs().clear();
    dw_reset();
    dbg_initProducer();
  }
  void TearDown() override {
    dw_reset();
    delete fe_cominf;
    fe_cominf = nullptr;
    fe_msg_hook = nullptr;
    frt_exit_hook = nullptr;
  }
  // An abbreviation {tag 0x34, name/string, type/ref_addr}.
  DwAbbrev* var_abbrev() {
    DwAbbrev* a = dw_new_abbrev();
    a->tag = 0x34;
    a->attrs[0] = {DW_AT_name, 2, DW_FORM_string};
    a->attrs[1] = {DW_AT_type, 2, DW_FORM_ref_addr};
    a->code = ++dw_state.abbrev_counter;
    return a;
  }
  DwEntry* entry(DwAbbrev* a) {
    DwEntry* e = dw_new_entry();
    e->abbrev = a;
    e->abbrev_code = a->code;
    e->number = ++dw_state.entry_counter;
    return e;
  }
};

TEST_F(DwFile, EmptyUnitFrame) {
  fe_cominf->endian = 0;
  dw_begin_unit();
  dw_end_children();
  Elf f{dw_image()};
  const uint8_t ident[16] = {0x7f, 'E', 'L', 'F', 1, 2, 1};
  ASSERT_GE(f.b.size(), 52u);
  EXPECT_EQ(memcmp(f.b.data(), ident, 16), 0);
  EXPECT_EQ(f.u16(16), 1u);
  EXPECT_EQ(f.u16(18), 42u);
  EXPECT_EQ(f.u16(40), 52u);
  EXPECT_EQ(f.u16(46), 40u);
  EXPECT_EQ(f.u16(48), 4u);
  EXPECT_EQ(f.u16(50), 3u);
  EXPECT_EQ(f.u32(32) + 160, f.b.size());  // the headers end the file
  EXPECT_EQ(f.sh(1, 4), 52u);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(f.sh(0, k), 0u);
  EXPECT_EQ(f.sh(3, 0), 27u);
  EXPECT_EQ(f.sh(3, 1), 3u);
  EXPECT_EQ(f.sh(3, 5), 37u);
  const std::vector<uint8_t> abbrev = {1, 0x11, 1, 0x1b, 8, 0x13, 5, 3, 8, 0x25, 8, 0, 0, 0};
  EXPECT_EQ(f.section(1), abbrev);
  std::vector<uint8_t> info = f.section(2);
  const std::string dir = dbg_producer.comp_dir, prod = dbg_producer.producer;
  std::vector<uint8_t> want = {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4, 1};
  want.insert(want.end(), dir.begin(), dir.end());
  want.insert(want.end(), {0, 0, 1, 't', '.', 'c', 0});
  want.insert(want.end(), prod.begin(), prod.end());
  want.insert(want.end(), {0, 0});
  want[3] = (uint8_t)(want.size() - 4);
  EXPECT_EQ(info, want);
  const std::string names(f.b.begin() + f.sh(3, 4), f.b.begin() + f.sh(3, 4) + 37);
  EXPECT_EQ(names, std::string("\0.debug_abbrev\0.debug_info\0.shstrtab\0", 37));
}

// The base-type and fixed-point abbreviations move the others up; entries
// name the code their abbreviation was written with.
TEST_F(DwFile, AbbrevCodesAroundBaseTypes) {
  struct Case {
    std::vector<int> used;
    uint8_t var_code;
  } cases[] = {{{}, 2}, {{6}, 3}, {{20}, 3}, {{6, 19}, 4}};
  for (const Case& c : cases) {
    dw_reset();
    fe_cominf->endian = 1;
    dw_begin_unit();
    for (int i : c.used) dw_use_base(i);
    DwEntry* v = entry(var_abbrev());
    v->values[0].str = "x";
    v->base_type = 1;
    v->values[1].num = c.used.empty() ? 6 : c.used[0];
    dw_end_children();
    Elf f{dw_image()};
    EXPECT_EQ(f.b[5], 1);
    std::vector<uint8_t> ab = f.section(1);
    std::vector<uint8_t> info = f.section(2);
    // The variable's abbreviation is the last one written.
    std::vector<uint8_t> tail = {c.var_code, 0x34, 0, 3, 8, 0x49, 0x10, 0, 0, 0};
    ASSERT_GE(ab.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), ab.end() - tail.size())) << c.var_code;
    // Its entry: code, "x", then the base type's offset.
    size_t at = v->offset;
    EXPECT_EQ(info[at], c.var_code);
    EXPECT_EQ(info[at + 1], 'x');
    const uint32_t ref = f.u32(f.sh(2, 4) + at + 3);
    if (c.used.empty()) {
      EXPECT_EQ(ref, 0u);
    } else {
      EXPECT_EQ(ref, dw_state.base[c.used[0]].offset);
      EXPECT_EQ(info[ref], 2);
      EXPECT_EQ(info[ref + 1], c.used[0] == 6 ? 'i' : 'l');
    }
  }
}

TEST_F(DwFile, BaseTypeBytesAndSizes) {
  fe_cominf->double_float = 1;
  fe_cominf->fpu = 2;
  dw_begin_unit();
  dw_use_base(12);
  dw_use_base(14);
  dw_use_base(21);
  dw_end_children();
  Elf f{dw_image()};
  std::vector<uint8_t> ab = f.section(1);
  std::vector<uint8_t> tail = {2, 0x24, 0, 3, 8, 0x3e, 0x0b, 0x0b, 0x0b, 0, 0,
                               3, 0x24, 0, 3, 8, 0x3e, 0x0b, 0x0b, 0x0b, 0x80, 0x40, 0x0b, 0, 0, 0};
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), ab.end() - tail.size()));
  std::vector<uint8_t> info = f.section(2);
  const std::vector<uint8_t> bases = {2, 'd', 'o', 'u', 'b', 'l', 'e', 0, 4, 4,   // double=float
                                      2, 'f', 'l', 'o', 'a', 't', 0, 4, 8,        // fpu mode 2
                                      3, '_', '_', 'a', 'c', 'c', 'u', 'm', 0, 0x80, 4, 15, 0};
  EXPECT_TRUE(std::equal(bases.begin(), bases.end(), info.end() - bases.size()));
}

TEST_F(DwFile, ForwardReferenceIsPatched) {
  fe_cominf->endian = 0;
  dw_begin_unit();
  DwAbbrev* a = var_abbrev();
  DwEntry* p = entry(a);
  p->values[0].str = "p";
  DwEntry* later = dw_new_entry();  // the target comes after the reference
  later->abbrev = a;
  later->abbrev_code = a->code;
  later->number = ++dw_state.entry_counter;
  later->values[0].str = "s";
  later->values[1].ref = p;  // a backward reference
  p->values[1].ref = later;
  dw_end_children();
  Elf f{dw_image()};
  const size_t info = f.sh(2, 4);
  EXPECT_EQ(f.u32(info + p->offset + 3), later->offset);
  EXPECT_EQ(f.u32(info + later->offset + 3), p->offset);
  EXPECT_NE(later->offset, 0u);
  EXPECT_EQ(f.u32(info), f.sh(2, 5) - 4);
}

// The unit marks of the front end: the file is written once, and not at all
// once an error was counted.
TEST_F(DwFile, UnitMarksWriteOnce) {
  char path[] = "/tmp/frt_dwXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  db1_buf->buffp = fopen(path, "wb");
  dbg_dps(0);
  dbg_dps(0x80);
  dbg_dps(0x80);
  fclose(db1_buf->buffp);
  db1_buf->buffp = nullptr;
  FILE* in = fopen(path, "rb");
  std::vector<uint8_t> got(4096);
  got.resize(fread(got.data(), 1, got.size(), in));
  fclose(in);
  EXPECT_EQ(got, dw_image());

  dw_reset();
  fe_cominf->error = 1;
  db1_buf->buffp = fopen(path, "wb");
  dbg_dps(0);
  dbg_dps(0x80);
  fclose(db1_buf->buffp);
  db1_buf->buffp = nullptr;
  in = fopen(path, "rb");
  EXPECT_EQ(fgetc(in), EOF);
  fclose(in);
  remove(path);
}

}  // namespace
