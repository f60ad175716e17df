// Type construction, the declaration helpers and the structure layout:
// the basic-type table, the combination rules of the specifiers, array and
// function blocks, the constant range checks, bit-field placement by target,
// and that every block built is given back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frt/decl.h"
#include "frt/frt.h"

namespace {

struct FrtExit {
  int level;
};

std::vector<int>& msgs() {
  static std::vector<int> v;
  return v;
}

void hook_msg(const char*, int32_t, int no, const char*) { msgs().push_back(no); }
void hook_exit(int level) { throw FrtExit{level}; }

class Decl : public ::testing::Test {
 protected:
  FeCominf* rec_ = nullptr;
  long base_inuse_ = 0;
  void SetUp() override {
    static FeCominf rec;
    rec = FeCominf();
    rec.filename = "t.c";
    fe_cominf = rec_ = &rec;
    fe_msg_hook = hook_msg;
    frt_exit_hook = hook_exit;
    msgs().clear();
    tb_curpack = tb_curbitord = -1;
    base_inuse_ = tb_inuse();
  }
  void TearDown() override {
    st_reset();
    EXPECT_EQ(tb_inuse(), base_inuse_) << "blocks not released";
    fe_cominf = nullptr;  // the record is this test's own
    fe_msg_hook = nullptr;
    frt_exit_hook = nullptr;
  }
  // Holds a chain so that the test can release it with fre_ty.
  static TyBlk* held(TyBlk* t) {
    ++t->tbrefcnt;
    return t;
  }
};

TEST_F(Decl, BasicTypeTable) {
  struct Case {
    uint32_t bits;
    int code;      // -1: no entry
    int flag;
    bool dsp;
  } cases[] = {
      {BT_CHAR, 0x00, 0, false},
      {BT_SIGNED | BT_CHAR, 0x00, TB_SIGNED, false},
      {BT_UNSIGNED | BT_CHAR, 0x01, 0, false},
      {BT_UNSIGNED | BT_SHORT | BT_INT, 0x03, 0, false},
      {BT_SIGNED, 0x04, TB_SIGNED, false},
      {BT_LONG | BT_INT, 0x06, 0, false},
      {BT_UNSIGNED | BT_LLONG, 0x09, 0, false},
      {BT_LONG | BT_DOUBLE, 0x26, 0, false},
      {BT_CONST, 0x04 | TY_CONST, TB_CONST, false},
      {BT_CONST | BT_VOLATILE | BT_VOID, 0x84 | TY_CONST | TY_VOLATILE, TB_CONST | TB_VOLATILE, false},
      {BT_SHORT | BT_LONG, -1, 0, false},
      {BT_FIXED, -1, 0, false},                 // only with the DSP option
      {BT_FIXED, 0x34, 0, true},
      {BT_LONG | BT_ACCUM, 0x46, 0, true},
      {BT_XMEM | BT_INT, 0x04 | TY_XMEM, 0, true},
      {BT_XMEM | BT_YMEM | BT_INT, -1, 0, true},
      {BT_SAT | BT_ACCUM, -1, 0, true},
      {BT_CIRC | BT_LONG, -1, 0, true},
      {BT_SAT | BT_CIRC | BT_FIXED, 0x34 | TY_SAT | TY_CIRC, 0, true},
  };
  for (const Case& c : cases) {
    rec_->dsp_option = c.dsp ? 2 : 0;
    TyBlk* b = btylook(c.bits);
    if (c.code < 0) {
      EXPECT_EQ(b, nullptr) << std::hex << c.bits;
      continue;
    }
    ASSERT_NE(b, nullptr) << std::hex << c.bits;
    EXPECT_EQ(b->tbtype, c.code) << std::hex << c.bits;
    EXPECT_EQ(b->tbflag, c.flag) << std::hex << c.bits;
  }
}

TEST_F(Decl, SpecifierCombinations) {
  // `long int long` is long long; `long double long` drops the second long.
  uint32_t bits = 0;
  TyBlk* t = nullptr;
  for (uint32_t w : {BT_LONG, BT_INT, BT_LONG}) t = mk_btyp(&bits, w, t, nullptr, 1, 1);
  EXPECT_EQ(t->tbtype, 0x08);
  bits = 0;
  t = nullptr;
  for (uint32_t w : {BT_LONG, BT_DOUBLE, BT_LONG}) t = mk_btyp(&bits, w, t, nullptr, 1, 2);
  EXPECT_EQ(t->tbtype, 0x26);
  EXPECT_EQ(msgs(), std::vector<int>{2102});
  // A qualifier next to a structure makes a qualified alias of it; the
  // structure itself is not changed.
  TyBlk* st = held(st_new(false));
  bits = 0;
  t = mk_btyp(&bits, BT_CONST, nullptr, nullptr, 1, 3);
  t = mk_btyp(&bits, BT_STRUCT, t, st, 1, 3);
  ASSERT_NE(t, st);
  EXPECT_TRUE(t->tbflag & TB_ALIAS);
  EXPECT_TRUE(t->tbflag & TB_CONST);
  EXPECT_EQ(def_ty(t), st);
  EXPECT_EQ(ty_code(t) & TY_CONST, TY_CONST);
  EXPECT_EQ(st->tbtype & TY_CONST, 0);
  // `int struct s` is no type
  EXPECT_EQ(sm_btyp(BT_INT, BT_STRUCT, nullptr, st), -1);
  fre_ty(t);
  fre_ty(st);
}

TEST_F(Decl, ArraysAndFunctions) {
  // int a[2][3]: the inner array is built first, the outer one over it
  TyBlk* inner = mk_aryty(tb_basic(0x04), 3, 1, 1);
  TyBlk* outer = held(mk_aryty(inner, 2, 1, 1));
  EXPECT_EQ(outer->tbeleno, 2);
  EXPECT_EQ(outer->tbdmno, 2);
  EXPECT_EQ(outer->tbelesz, 12);
  EXPECT_EQ(inner->tbelesz, 4);
  EXPECT_EQ(ty_size(outer), 24);
  EXPECT_EQ(get_mods(outer), 2);
  // a missing inner bound becomes 1 (2127)
  TyBlk* open = mk_aryty(tb_basic(0x00), 0, 1, 2);
  TyBlk* over = held(mk_aryty(open, 4, 1, 2));
  EXPECT_EQ(open->tbeleno, 1);
  // a function returning an array or a function keeps the chain (2108, 2125)
  EXPECT_EQ(mk_prtty(outer, nullptr, 0, 1, 3), outer);
  TyBlk* fn = held(mk_prtty(tb_basic(0x04), mk_prtls(mk_prtls(nullptr, tb_basic(0x04), 0), tb_basic(0x00), 1), 0, 1, 4));
  EXPECT_EQ(fn->tbargno, 2);
  EXPECT_EQ(fn->tbfunflg, TB_PROTO);
  EXPECT_EQ(fn->tbargls->ptnext->ptstrgc, 8);
  EXPECT_EQ(mk_prtty(fn, nullptr, 1, 1, 5), fn);
  EXPECT_EQ(msgs(), (std::vector<int>{2127, 2108, 2125}));
  // removing a parameter counts both numbers down
  ProtoArg* second = fn->tbargls->ptnext;
  EXPECT_EQ(chg_prot(fn, fn->tbargls), second);
  EXPECT_EQ(fn->tbargls, second);
  EXPECT_EQ(fn->tbargno, 1);
  EXPECT_EQ(fn->tbpargno, 1);
  // seven dimensions end the run
  TyBlk* deep = tb_basic(0x00);
  std::vector<TyBlk*> made;
  try {
    for (int i = 0; i < 7; ++i) made.push_back(deep = mk_aryty(deep, 1, 1, 6));
    FAIL() << "no fatal message";
  } catch (const FrtExit& e) {
    EXPECT_EQ(e.level, 4);
    EXPECT_EQ(msgs().back(), 3024);
  }
  fre_ty(held(made.back()));
  // a copy of a derived chain is a new chain over the same base
  TyBlk* p = held(mk_point(tb_basic(0x04), BT_CONST, 1, 7));
  TyBlk* c = held(cpy_ty(p));
  EXPECT_NE(c, p);
  EXPECT_EQ(c->tbtype, 0x80 | TY_CONST);
  EXPECT_TRUE(same_ty(c, p));
  for (TyBlk* b : {outer, over, fn, p, c}) fre_ty(b);
}

TEST_F(Decl, ConstantRanges) {
  struct Case {
    int target, source;
    int64_t value;
    int width, range;  // cns_notInWidth, cns_notInRange
  } cases[] = {
      {0x00, 0x04, 200, 0, 1},          {0x01, 0x04, 200, 0, 0},
      {0x01, 0x04, 256, 1, 1},          {0x00, 0x04, -128, 0, 0},
      {0x02, 0x04, 65535, 0, 1},        {0x03, 0x04, 65536, 1, 1},
      {0x05, 0x04, -1, 0, 1},           {0x04, 0x05, 0x80000000LL, 0, 1},
      {0x04, 0x09, 0x100000000LL, 1, 1}, {0x09, 0x08, -1, 0, 1},
      {0x08, 0x09, (int64_t)0x8000000000000000ULL, 0, 1},
      {0x09, 0x09, (int64_t)0x8000000000000000ULL, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t lo = (uint32_t)c.value, hi = (uint32_t)((uint64_t)c.value >> 32);
    EXPECT_EQ(cns_notInWidth(c.target, c.source, lo, hi), c.width) << c.target << " " << c.value;
    EXPECT_EQ(cns_notInRange(c.target, c.source, lo, hi), c.range) << c.target << " " << c.value;
  }
  EXPECT_EQ(intTYPE(0x09), 64);
  EXPECT_EQ(intTYPE(0x22), 0);
}

TEST_F(Decl, MemberListAndDuplicateNames) {
  // The members stay in declaration order, and a name used before is found
  // however far back (2114 once per repeat); a longer name that shares a
  // prefix is not a repeat.  The same holds for a union.
  for (bool is_union : {false, true}) {
    TyBlk* st = held(st_new(is_union));
    StLayout lay;
    st_begin(st);
    const char* names[] = {"a", "ab", "b", "c", "a", "ab", "d"};
    for (const char* n : names) mk_member(st, tb_basic(0x04), n, (int32_t)std::strlen(n), &lay, -1, is_union, 1, 1);
    st_finish(st, &lay, is_union, 1, 1);
    std::string order;
    for (MemBlk* m = reinterpret_cast<MemBlk*>(def_ty(st)->tbnext); m; m = m->stnext)
      order += std::string(m->stnamep, (size_t)m->stnamel) + " ";
    EXPECT_EQ(order, "a ab b c a ab d ") << is_union;
    EXPECT_EQ(msgs(), (std::vector<int>{2114, 2114})) << is_union;
    msgs().clear();
    fre_ty(st);
  }
}

TEST_F(Decl, BitFieldPlacement) {
  // struct { int a:3; int b:5; char c; } on a big-endian target and on a
  // little-endian CPU type 6, where bits are numbered from the top.
  for (int cpu : {0, 6}) {
    rec_->cpu_type = (int16_t)cpu;
    rec_->endian = cpu == 6 ? 1 : 0;
    TyBlk* st = held(st_new(false));
    StLayout lay;
    st_begin(st);
    mk_member(st, tb_basic(0x04), "a", 1, &lay, 3, false, 1, 1);
    mk_member(st, tb_basic(0x04), "b", 1, &lay, 5, false, 1, 1);
    mk_member(st, tb_basic(0x00), "c", 1, &lay, -1, false, 1, 1);
    st_finish(st, &lay, false, 1, 1);
    EXPECT_EQ(st->tbstsize, 8);
    MemBlk* a = st_member(st, "a", 1);
    MemBlk* b = st_member(st, "b", 1);
    MemBlk* c = st_member(st, "c", 1);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->stbitoff, cpu == 6 ? 29 : 0);
    EXPECT_EQ(b->stbitoff, cpu == 6 ? 24 : 3);
    EXPECT_EQ(b->ststroff, 0);
    EXPECT_EQ(c->ststroff, 4);
    fre_ty(st);
  }
  // width checks: too wide for the type, zero with a name, not an integer
  int w = 9;
  sm_dits(tb_basic(0x00), true, &w, 1, 1);
  EXPECT_EQ(w, -1);
  w = 0;
  sm_dits(tb_basic(0x04), true, &w, 1, 1);
  EXPECT_EQ(w, -1);
  w = 3;
  sm_dits(tb_basic(0x24), true, &w, 1, 1);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(msgs(), (std::vector<int>{2113, 2122, 2112}));
}

TEST_F(Decl, EnumerationTypes) {
  rec_->auto_enum = 1;
  EXPECT_EQ(enum_code(-1, 100), 0x00);
  EXPECT_EQ(enum_code(0, 200), 0x01);
  EXPECT_EQ(enum_code(0, 40000), 0x03);
  EXPECT_EQ(enum_code(-200, 200), 0x02);
  EXPECT_EQ(enum_code(0, 70000), 0x04);
  rec_->auto_enum = 0;
  EXPECT_EQ(enum_code(0, 1), 0x04);
  // enumerators are appended in order to the defining block
  TyBlk* e = held(mk_tyblk(0x04, nullptr));
  SymEntry* syms[2] = {reinterpret_cast<SymEntry*>(0x10), reinterpret_cast<SymEntry*>(0x20)};
  mk_emmem(e, syms[0]);
  mk_emmem(e, syms[1]);
  EnumNode* n = enum_lst(e);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->SYB_POINT, syms[0]);
  ASSERT_NE(n->NEXT_POINT, nullptr);
  EXPECT_EQ(n->NEXT_POINT->SYB_POINT, syms[1]);
  fre_ty(e);
}

}  // namespace
