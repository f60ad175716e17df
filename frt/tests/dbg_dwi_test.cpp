// The type information file: header digits, type code strings of declarator
// chains, and the blocks that appear only when they have content.
#include <gtest/gtest.h>

#include <vector>

#include "frt/dbg_dwi.h"
#include "frt/frt.h"
#include "frt/symtab.h"
#include "frt/tests/harness.h"
#include "frt/tyblk.h"

namespace {

using Bytes = std::vector<uint8_t>;

TyBlk derived(uint16_t code, TyBlk* next) {
  TyBlk b{};
  b.tbflag = TB_DERIVED;
  b.tbtype = code;
  b.tbnext = next;
  return b;
}

Bytes code_of(TyBlk* t) {
  Bytes out;
  const long n = dwi_type_code(out, t);
  EXPECT_EQ(n, (long)out.size());
  return out;
}

TEST(DwiTypeCode, DeclaratorChains) {
  TyBlk* i = tb_basic(0x04);
  TyBlk p1 = derived(0x80, i), p2 = derived(0x80, &p1);
  EXPECT_EQ(code_of(&p2), (Bytes{2, 2, 1, 1, 7}));  // int **p
  TyBlk* cc = tb_basic(0x00 | TY_CONST);
  TyBlk pc = derived(0x80, cc);
  EXPECT_EQ(code_of(&pc), (Bytes{2, 2, 1, 3, 1}));  // const char *s
  TyBlk arr = derived(0xA4, i);
  arr.tbeleno = 3;
  EXPECT_EQ(code_of(&arr), (Bytes{5, 2, 1, 7}));
  EXPECT_EQ(code_of(i), (Bytes{1, 7}));
  TyBlk fn = derived(0x82, tb_basic(0x84));
  EXPECT_EQ(code_of(&fn), (Bytes{5, 1, 1, 20}));
  TyBlk vp = derived(0x80 | TY_VOLATILE, &fn);  // volatile pointer to a function
  EXPECT_EQ(code_of(&vp), (Bytes{6, 2, 4, 1, 1, 1, 20}));
  EXPECT_EQ(code_of(tb_basic(0x04, TB_SIGNED)), (Bytes{1, 8}));
  EXPECT_EQ(code_of(tb_basic(0x07)), (Bytes{1, 12}));
  EXPECT_EQ(code_of(tb_basic(0x24)), (Bytes{1, 15}));

  // A typedef name: its symbol number, big-endian.
  SymEntry td{};
  td.vrsymtno = 0x0102;
  TyBlk named = *i;
  named.tbtdsym = &td;
  TyBlk pn = derived(0x80, &named);
  EXPECT_EQ(code_of(&pn), (Bytes{4, 1, 1, 1, 2}));
}

TEST(DwiHeader, StartTimeDigitsAndMonths) {
  Bytes h;
  dwi_write_header(h, " 5-Jan-2026 12:34:56");
  EXPECT_EQ(std::string(h.begin(), h.end()), std::string("\0DISC260105123456", 17));
  h.clear();
  dwi_write_header(h, "31-Dec-1999 23:59:01");
  EXPECT_EQ(std::string(h.begin() + 5, h.end()), "991231235901");
  char m[2];
  const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int k = 0; k < 12; ++k) {
    dwi_month(names[k], m);
    EXPECT_EQ((m[0] - '0') * 10 + (m[1] - '0'), k + 1) << names[k];
  }
}

class DwiFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fe_cominf = new FeCominf();
    fe_cominf->compile_start_time = "05-Mar-2026 01:02:03";
    dwi_begin();
  }
  void TearDown() override {
    dwi_begin();
    delete fe_cominf;
    fe_cominf = nullptr;
  }
  Bytes header() { return Bytes{0, 'D', 'I', 'S', 'C', '2', '6', '0', '3', '0', '5', '0', '1', '0', '2', '0', '3'}; }
};

TEST_F(DwiFile, BlocksOnlyWithContent) {
  Bytes want = header();
  want.insert(want.end(), {0x02, 0x00, 0x7F});
  EXPECT_EQ(dwi_image(), want);

  dwi_add_include(2, 2);
  dwi_add_include(3, 5);
  want = header();
  want.insert(want.end(), {0x02, 0x00, 0x01, 0, 2, 0, 0, 1, 1, 0, 4, 0x7F});
  EXPECT_EQ(dwi_image(), want);
}

TEST_F(DwiFile, SymbolsAndIncompleteTag) {
  TyBlk* i = tb_basic(0x04);
  dwi_symbol(7, i);
  SymEntry tag{};
  tag.vrsymtno = 9;
  TyBlk st{};
  st.tbtype = 0x90;
  st.tbflag = TB_STRUCT;
  st.tbsymptr = &tag;  // no member list: still incomplete
  TyBlk ps = derived(0x80, &st);
  dwi_symbol(0x1234, &ps);
  Bytes want = header();
  want.insert(want.end(), {0x02, 0x80, 0x11, 0, 2, 0, 7, 0, 2, 1, 7, 0x12, 0x34, 0, 5, 4, 1, 1, 0, 9, 0x7F});
  EXPECT_EQ(dwi_image(), want);
}

}  // namespace
