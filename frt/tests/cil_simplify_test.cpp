// The IL expression simplifier on trees built in memory: folding, chains,
// algebraic rewrites, dead values, narrowing and the float conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frt/cil_msg.h"
#include "frt/cil_simplify.h"
#include "frt/cil_tree.h"
#include "frt/frt.h"
#include "frt/ila.h"
#include "frt/tests/harness.h"

namespace {

constexpr uint16_t CH = 0x00, UCH = 0x01, SH = 0x02, INT = 0x04, UINT = 0x05, LONG = 0x06, FLT = 0x22,
                   DBL = 0x24, PTR = 0x80;

FeIlaNode* var(int sym, uint16_t type) {
  FeIlaNode* n = cil_newNode(0x70, type);
  cil_setNodeSymbol(n, sym);
  if (type & 0x4000) cil_setOptFlags(n, CILF_VOLATILE);
  return n;
}
FeIlaNode* cst(uint16_t type, int64_t v) { return cil_newConstant(type, (uint32_t)v, (uint32_t)((uint64_t)v >> 32)); }
FeIlaNode* op(int kind, uint16_t type, FeIlaNode* a, FeIlaNode* b = nullptr) {
  return cil_newOperator(kind, type, a, b, nullptr);
}
FeIlaNode* cnv(uint16_t type, FeIlaNode* a) { return op(0x20, type, a); }

// The tree as text: v<symbol>, #<value> (floats as #f<pattern>), t<n> for a
// temporary, and <kind>(operands) for operators.
std::string show(const FeIlaNode* n) {
  char buf[64];
  if (n->ndname == 0x70) {
    const int s = cil_nodeSymbol(n);
    snprintf(buf, sizeof buf, s < 0 ? "t%d" : "v%d", s < 0 ? -s : s);
    return buf;
  }
  if (n->ndname == 0x71) {
    const int low = n->ndtype & 0xFF;
    uint32_t w[2];
    memcpy(w, n->payload, 8);
    if (low == 0x22)
      snprintf(buf, sizeof buf, "#f%08x", w[0]);
    else if (low == 0x24 || low == 0x26)
      snprintf(buf, sizeof buf, "#d%08x%08x", w[0], w[1]);
    else
      snprintf(buf, sizeof buf, "#%lld", (long long)cil_nodeValue(n));
    return buf;
  }
  snprintf(buf, sizeof buf, "%x", n->ndname);
  std::string s = buf;
  if (!n->ndchild) return s;
  s += "(";
  for (const FeIlaNode* c = n->ndchild; c; c = c->ndbrother) {
    if (c != n->ndchild) s += " ";
    s += show(c);
  }
  return s + ")";
}

class Simplify : public ::testing::Test {
 protected:
  void SetUp() override {
    fe_cominf = new FeCominf();
    fe_cominf->filename = "t.c";
    fe_msg_hook = fe_test_hook;
    frt_exit_hook = fe_test_exit;
    fe_msgs().clear();
    Ila_ReleasePool();
    ASSERT_EQ(Ila_InitPool(sizeof(FeIlaNode), 256), 0);
    cil_msgReset(0);
    cil_simplifySettings = CilSimplifySettings{};
  }
  void TearDown() override {
    Ila_ReleasePool();
    delete fe_cominf;
    fe_cominf = nullptr;
    fe_msg_hook = nullptr;
    frt_exit_hook = nullptr;
  }
  // Simplifies e as the value of a statement whose value is used (kind 0x10,
  // first position) or as an expression statement whose value is not (0x08).
  std::string run(FeIlaNode* e, bool value_used = true) {
    stmt_ = cil_newOperator(value_used ? 0x10 : 0x08, 0, e, nullptr, nullptr);
    cil_simplify(e);
    EXPECT_EQ(stmt_->ndchild->ndfather, stmt_);
    return show(stmt_->ndchild);
  }
  FeIlaNode* result() const { return stmt_->ndchild; }
  FeIlaNode* stmt_ = nullptr;
};

TEST_F(Simplify, FoldsAndReassociates) {
  struct Case {
    const char* name;
    FeIlaNode* (*build)();
    const char* want;
  } cases[] = {
      {"x*8+0", [] { return op(0x40, INT, op(0x44, INT, var(1, INT), cst(INT, 8)), cst(INT, 0)); }, "44(v1 #8)"},
      {"(x+1)+2", [] { return op(0x40, INT, op(0x40, INT, var(1, INT), cst(INT, 1)), cst(INT, 2)); }, "40(v1 #3)"},
      {"(x-1)-2", [] { return op(0x41, INT, op(0x41, INT, var(1, INT), cst(INT, 1)), cst(INT, 2)); }, "40(v1 #-3)"},
      {"(x<<1)<<2", [] { return op(0x48, INT, op(0x48, INT, var(1, INT), cst(INT, 1)), cst(INT, 2)); }, "48(v1 #3)"},
      {"(3+4)*2", [] { return op(0x44, INT, op(0x40, INT, cst(INT, 3), cst(INT, 4)), cst(INT, 2)); }, "#14"},
      {"(y+x)-x", [] { return op(0x41, INT, op(0x40, INT, var(2, INT), var(1, INT)), var(1, INT)); }, "v2"},
      {"b+a sorted", [] { return op(0x40, INT, var(2, INT), var(1, INT)); }, "40(v1 v2)"},
      {"u%16", [] { return op(0x47, UINT, var(1, UINT), cst(UINT, 16)); }, "4c(v1 #15)"},
      {"s%16", [] { return op(0x47, INT, var(1, INT), cst(INT, 16)); }, "47(v1 #16)"},
      {"u/8", [] { return op(0x46, UINT, var(1, UINT), cst(UINT, 8)); }, "49(v1 #3)"},
      {"s/-1", [] { return op(0x46, INT, var(1, INT), cst(INT, -1)); }, "25(v1)"},
      {"x*-3", [] { return op(0x44, INT, var(1, INT), cst(INT, -3)); }, "25(44(v1 #3))"},
      {"x-x", [] { return op(0x41, INT, var(1, INT), var(1, INT)); }, "#0"},
      {"x^x", [] { return op(0x4D, INT, var(1, INT), var(1, INT)); }, "#0"},
      {"x^-1", [] { return op(0x4D, INT, var(1, INT), cst(INT, -1)); }, "2d(v1)"},
      {"x|~x", [] { return op(0x4E, INT, var(1, INT), op(0x2D, INT, var(1, INT))); }, "#-1"},
      {"x&0xFF", [] { return op(0x4C, INT, var(1, INT), cst(INT, 0xFF)); }, "20(20(v1))"},
      {"--x", [] { return op(0x25, INT, op(0x25, INT, var(1, INT))); }, "v1"},
      {"-(x-y)", [] { return op(0x25, INT, op(0x41, INT, var(1, INT), var(2, INT))); }, "41(v2 v1)"},
      {"!(x<y)", [] { return op(0x2C, INT, op(0x64, INT, var(1, INT), var(2, INT))); }, "67(v1 v2)"},
      {"3<x", [] { return op(0x64, INT, cst(INT, 3), var(1, INT)); }, "66(v1 #3)"},
      {"x<200 (char code)", [] { return op(0x64, INT, var(1, CH), cst(CH, 0)); }, "64(v1 #0)"},
      {"x==0", [] { return op(0x60, INT, var(1, INT), cst(INT, 0)); }, "2c(v1)"},
      {"x!=0", [] { return op(0x61, INT, var(1, INT), cst(INT, 0)); }, "2c(2c(v1))"},
      {"0&&x", [] { return op(0x68, INT, cst(INT, 0), var(1, INT)); }, "#0"},
      {"1&&x", [] { return op(0x68, INT, cst(INT, 1), var(1, INT)); }, "2c(2c(v1))"},
      {"(x&1)||(x&4)",
       [] { return op(0x69, INT, op(0x4C, INT, var(1, INT), cst(INT, 1)), op(0x4C, INT, var(1, INT), cst(INT, 4))); },
       "2c(2c(4c(v1 #5)))"},
      {"1?x:y", [] { return cil_newOperator(0x7F, INT, cst(INT, 1), var(1, INT), var(2, INT)); }, "v1"},
      // *&x: a variable whose payload differs from the indirection's stays.
      {"*&v", [] { return op(0x28, INT, op(0x29, PTR, var(1, INT))); }, "28(29(v1))"},
      {"*&s.m", [] { return op(0x28, INT, op(0x29, PTR, op(0x34, SH, var(1, 0x90)))); }, "34(v1)"},
      {"&*p", [] { return op(0x29, PTR, op(0x28, INT, var(1, PTR))); }, "v1"},
      {"x*0 keeps a call", [] { return op(0x44, INT, op(0x30, INT, var(9, PTR)), cst(INT, 0)); }, "6c(30(v9) #0)"},
  };
  for (const Case& c : cases) {
    fe_msgs().clear();
    EXPECT_EQ(run(c.build()), c.want) << c.name;
  }
}

TEST_F(Simplify, RelationsWithConstantsOutsideTheirType) {
  // 200 carried with the signed char code is outside its range: x < 200 is
  // always true; x <= 127 is decided by the type's largest value.
  FeIlaNode* c200 = cil_newNode(0x71, CH);
  const int64_t v = 200;
  memcpy(c200->payload, &v, 8);
  EXPECT_EQ(run(op(0x64, INT, var(1, CH), c200)), "6c(v1 #1)");
  EXPECT_EQ(result()->ndchild->ndbrother->ndtype, INT);
  EXPECT_EQ(run(op(0x65, INT, var(1, CH), cst(CH, 127))), "6c(v1 #1)");
  EXPECT_EQ(run(op(0x64, INT, var(1, INT), cst(INT, INT32_MIN))), "6c(v1 #0)");
  EXPECT_EQ(run(op(0x60, INT, var(1, UCH), cst(INT, 300))), "60(v1 #300)");  // int code: in range
}

TEST_F(Simplify, FoldingStatusAndFloats) {
  EXPECT_EQ(run(op(0x46, INT, cst(INT, 7), cst(INT, 0))), "#0");
  EXPECT_NE(cil_msgstate.fold_status & CIL_FOLD_DIVZERO, 0);
  // 1.5f + 2: the conversion is folded, then the addition in float.
  FeIlaNode* half = cil_newNode(0x71, FLT);
  const uint32_t onehalf = 0x3FC00000;
  memcpy(half->payload, &onehalf, 4);
  EXPECT_EQ(run(op(0x40, FLT, half, cnv(FLT, cst(INT, 2)))), "#f40600000");
  // Floating chains keep their order: (f + 1) + 2 is not f + 3.
  EXPECT_EQ(run(op(0x40, FLT, op(0x40, FLT, var(1, FLT), cst(FLT, 1)), cst(FLT, 2))),
            "40(40(v1 #f3f800000) #f40000000)");
  // The reciprocal only with the aggressive bit.
  EXPECT_EQ(run(op(0x46, DBL, var(1, DBL), cst(DBL, 4))), "46(v1 #d4010000000000000)");
  cil_simplifySettings.aggressive = 2;
  EXPECT_EQ(run(op(0x46, DBL, var(1, DBL), cst(DBL, 4))), "44(v1 #d3fd0000000000000)");
}

TEST_F(Simplify, DeadValuesAndMessage10) {
  cil_simplifySettings.information = 1;
  auto at_line = [](FeIlaNode* n, uint32_t line) {
    n->ndline = line;
    return n;
  };
  // i = i; leaves the reference, which then goes as an unused value.
  EXPECT_EQ(run(at_line(op(0x5F, INT, var(1, INT), var(1, INT)), 5), false), "6f");
  ASSERT_EQ(fe_msgs().size(), 1u);
  EXPECT_EQ(fe_msgs()[0].no, 10);
  EXPECT_EQ(fe_msgs()[0].line, 5);
  // A second removable expression on the same line: no second message.
  EXPECT_EQ(run(at_line(op(0x40, INT, var(1, INT), var(2, INT)), 5), false), "6f");
  EXPECT_EQ(fe_msgs().size(), 1u);
  // Effects are kept: only the operand with the call stays.
  EXPECT_EQ(run(at_line(op(0x40, INT, var(1, INT), op(0x30, INT, var(9, PTR))), 6), false), "30(v9)");
  EXPECT_EQ(fe_msgs().size(), 1u);
  // Both operands matter: a sequence.
  EXPECT_EQ(run(op(0x40, INT, op(0x30, INT, var(8, PTR)), op(0x30, INT, var(9, PTR))), false), "6c(30(v8) 30(v9))");
  // A volatile read stays.
  EXPECT_EQ(run(var(3, 0x4004), false), "v3");
  // v++ whose value is unused becomes ++v; used, it stays.
  EXPECT_EQ(run(op(0x3C, INT, var(1, INT)), false), "38(v1)");
  EXPECT_EQ(run(op(0x3C, INT, var(1, INT)), true), "3c(v1)");
}

TEST_F(Simplify, ConversionsAndNarrowing) {
  EXPECT_EQ(run(cnv(CH, cnv(SH, var(1, INT)))), "20(v1)");                    // (char)(short)i
  EXPECT_EQ(run(cnv(INT, cnv(UCH, var(1, CH)))), "20(20(v1))");              // (int)(unsigned char)c
  EXPECT_EQ(run(cnv(LONG, var(1, INT))), "v1");                              // int and long are one size
  EXPECT_EQ(run(cnv(INT, var(1, INT))), "v1");
  // (char)((int)c1 + (int)c2) is done in char.
  EXPECT_EQ(run(cnv(CH, op(0x40, INT, cnv(INT, var(1, CH)), cnv(INT, var(2, CH))))), "40(v1 v2)");
  EXPECT_EQ(result()->ndtype & 0xFF, CH);
  // With a short operand it stays as it is.
  EXPECT_EQ(run(cnv(CH, op(0x40, INT, cnv(INT, var(1, CH)), cnv(INT, var(2, SH))))), "20(40(20(v1) 20(v2)))");
}

TEST_F(Simplify, UnsignedConversionsWithFloat) {
  // f = (float)u stays without optimization or without the FPU.
  EXPECT_EQ(run(op(0x5F, FLT, var(1, FLT), cnv(FLT, var(2, UINT)))), "5f(v1 20(v2))");
  cil_simplifySettings.optimize = 1;
  EXPECT_EQ(run(op(0x5F, FLT, var(1, FLT), cnv(FLT, var(2, UINT)))), "5f(v1 20(v2))");
  cil_simplifySettings.fpu_type = 4;
  EXPECT_EQ(run(op(0x5F, FLT, var(1, FLT), cnv(FLT, var(2, UINT)))),
            "5f(v1 20(7f(64(5f(t1 20(20(v2))) 20(#0)) 40(t1 #f4f800000) t1)))");
  EXPECT_EQ(run(op(0x5F, UINT, var(1, UINT), cnv(UINT, var(2, FLT)))),
            "5f(v1 20(20(7f(66(5f(t2 v2) #f4f000000) 41(t2 #f4f800000) t2))))");
}

TEST_F(Simplify, Helpers) {
  EXPECT_EQ(cil_powerOfTwo(1, 0, false), 1);
  EXPECT_EQ(cil_powerOfTwo(16, 0, false), 5);
  EXPECT_EQ(cil_powerOfTwo(12, 0, false), 0);
  EXPECT_EQ(cil_powerOfTwo(0, 0x80000000u, false), 64);
  EXPECT_EQ(cil_powerOfTwo(0, 0x80000000u, true), 0);
  EXPECT_EQ(cil_typeMax(false, CH), 127);
  EXPECT_EQ(cil_typeMax(true, SH), -32768);
  EXPECT_EQ(cil_typeMax(false, UINT), 0xFFFFFFFFll);
  EXPECT_EQ(cil_typeMax(false, PTR), 0xFFFFFFFFll);
  EXPECT_EQ(cil_typeMax(true, 0x08), INT64_MIN);
  EXPECT_EQ(cil_typeMax(false, 0x09), -1);
  EXPECT_EQ(cil_swapRelation(0x64, true), 0x67);
  EXPECT_EQ(cil_swapRelation(0x64, false), 0x66);
  EXPECT_EQ(cil_swapRelation(0x60, false), 0x60);
  EXPECT_EQ(cil_typeClass(0x34), 5);
  EXPECT_EQ(cil_typeClass(0x234), 9);
  EXPECT_EQ(cil_typeClass(0x46), 8);
  EXPECT_TRUE(cil_isConstant(cst(UINT, -1), 0xFFFFFFFF, 0xFFFFFFFF, UINT));
  EXPECT_TRUE(cil_isConstant(cst(DBL, 1), 1, 0, DBL));
  EXPECT_FALSE(cil_isConstant(cst(DBL, 2), 1, 0, DBL));
  int level = -1;
  try {
    cil_typeClass(0x90);
  } catch (const FeExit& e) {
    level = e.level;
  }
  EXPECT_EQ(level, 4);
  ASSERT_FALSE(fe_msgs().empty());
  EXPECT_EQ(fe_msgs().back().no, 4127);
}

}  // namespace
