// Dumps of the symbol and type tables: names cut to 31 characters, the level
// headers of derived types, tag symbols dumped without their type again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frt/lst_symdump.h"
#include "frt/symtab.h"
#include "frt/tyblk.h"

namespace {

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(SymDump, NameIsCutTo31Characters) {
  std::string forty(40, 'q');
  EXPECT_EQ(std::string(shw_name(forty.data(), 40)), std::string(31, 'q'));
  EXPECT_STREQ(shw_name("ab", 2), "ab");
  EXPECT_STREQ(shw_name(nullptr, 5), "");
}

TEST(SymDump, PointerToPointerToInt) {
  TyBlk* t = mk_tyblk(0x80, mk_tyblk(0x80, tb_basic(0x04)));
  testing::internal::CaptureStdout();
  shw_typ(t, 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("# Type Block Dump ( level 1 )\n"), std::string::npos);
  EXPECT_NE(out.find("# Type Block Dump ( level 2 )\n"), std::string::npos);
  EXPECT_NE(out.find("# Type Block Dump ( level 3 )\n"), std::string::npos);
  EXPECT_EQ(count(out, "*** POINTER ***"), 2u);
  EXPECT_EQ(count(out, "#  *** Basic Type ***         #\n"), 1u);
  EXPECT_EQ(count(out, "EMPTY"), 0u);
}

TEST(SymDump, SymbolEntryAndEmpty) {
  SymEntry e{};
  NameRec name{};
  char text[] = "counter";
  name.nmtext = text;
  name.nmlen = 7;
  e.vtnamsp = &name;
  e.h.vtidcode = 3;
  e.vrmode = -1;
  e.vrsymtno = 42;
  e.vttype = tb_basic(0x04);
  testing::internal::CaptureStdout();
  shw_sym(&e, "extdef()");
  shw_sym(&e, "0_shw_typ");
  shw_sym(nullptr, "x");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("$ Symbol Table Dump ( extdef() )\n      vtnamsp    = <counter>\n"), std::string::npos);
  EXPECT_NE(out.find("$$$   vrmode     =  <ffffffff>   $$$\n"), std::string::npos);
  EXPECT_NE(out.find("$$$   vrsymtno   =  <   42>  $$$\n"), std::string::npos);
  EXPECT_EQ(count(out, "# Type Block Dump"), 1u);  // a title starting with 0 dumps no type
  EXPECT_NE(out.find("!! Symbol pointer is EMPTY.!!\n"), std::string::npos);
}

TEST(SymDump, LabelAndMemberBlocks) {
  LabelEntry l{};
  l.ltsymtno = 5;
  MemBlk m2{};
  m2.stnamep = "second";
  m2.stnamel = 6;
  MemBlk m1{};
  m1.stnamep = "first";
  m1.stnamel = 5;
  m1.stnext = &m2;
  m1.sttype = tb_basic(0x02);
  testing::internal::CaptureStdout();
  shw_lbl(&l, "lbl");
  shw_mem(&m1, 1);
  shw_mem(nullptr, 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("$ Labele Symbol Table Dump ( lbl )\n"), std::string::npos);
  EXPECT_NE(out.find("LLL   ltsymtno   = <   5>   LLL\n"), std::string::npos);
  EXPECT_NE(out.find("%  Member Block Dump ( 1 )\n"), std::string::npos);
  EXPECT_NE(out.find("%  Member Block Dump ( 2 )\n"), std::string::npos);
  EXPECT_NE(out.find("MMM   NAME = <first>.\n"), std::string::npos);
  EXPECT_NE(out.find("MMM   NAME = <second>.\n"), std::string::npos);
  EXPECT_NE(out.find("!! Member Block Pointer is EMPTY.!!\n"), std::string::npos);
}

}  // namespace
