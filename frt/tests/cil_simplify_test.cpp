// The IL expression simplifier on trees built in memory: folding, chains,
// algebraic rewrites, dead values, narrowing and the float conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "frt/cil_msg.h"
#include "frt/cil_simplify.h"
#include "frt/cil_tree.h"
#include "frt/frt.h"
#include "frt/ila.h"
#include "frt/tests/harness.h"

namespace {

// The low byte holds the type. In the integer codes here bit 0 marks the unsigned one, and eval
// reads that bit to choose between signed and unsigned compares, shifts and divisions.
constexpr uint16_t CH = 0x00, UCH = 0x01, SH = 0x02, INT = 0x04, UINT = 0x05, LONG = 0x06, FLT = 0x22,
                   DBL = 0x24, PTR = 0x80;

FeIlaNode* var(int sym, uint16_t type) {
  FeIlaNode* n = cil_newNode(0x70, type);
  cil_setNodeSymbol(n, sym);
  // Type bit 0x4000 alone is not relied on: the node's option flags get CILF_VOLATILE too, so
  // var(3, 0x4004) is a read that must survive even when its value is unused.
  if (type & 0x4000) cil_setOptFlags(n, CILF_VOLATILE);
  return n;
}
// The value is split into low and high words, so -1 passes 0xFFFFFFFF twice. For FLT and DBL the
// integer is turned into the floating pattern: cst(FLT, 1) shows as #f3f800000.
FeIlaNode* cst(uint16_t type, int64_t v) { return cil_newConstant(type, (uint32_t)v, (uint32_t)((uint64_t)v >> 32)); }
FeIlaNode* op(int kind, uint16_t type, FeIlaNode* a, FeIlaNode* b = nullptr) {
  return cil_newOperator(kind, type, a, b, nullptr);
}
// The node's own type is the target of the conversion; the source type is read from the operand.
FeIlaNode* cnv(uint16_t type, FeIlaNode* a) { return op(0x20, type, a); }

// The tree as text: v<symbol>, #<value> (floats as #f<pattern>), t<n> for a
// temporary, and <kind>(operands) for operators.
bool g_show_types = false;
// Expected results are compared as this text. By default types are left out, so tests that care
// about narrowing look at ndtype separately; with g_show_types set, operators print as kind:type,
// while variables and constants never show a type.
std::string show(const FeIlaNode* n) {
  char buf[64];
  if (g_show_types && n->ndname != 0x71 && n->ndname != 0x70) {
    snprintf(buf, sizeof buf, "%x:%x", n->ndname, n->ndtype);
    std::string s = buf;
    if (!n->ndchild) return s;
    s += "(";
    for (const FeIlaNode* c = n->ndchild; c; c = c->ndbrother) {
      if (c != n->ndchild) s += " ";
      s += show(c);
    }
    return s + ")";
  }
  if (n->ndname == 0x70) {
    const int s = cil_nodeSymbol(n);
    // Temporaries have negative symbol numbers: -1 prints as t1, while symbol 1 prints as v1.
    snprintf(buf, sizeof buf, s < 0 ? "t%d" : "v%d", s < 0 ? -s : s);
    return buf;
  }
  if (n->ndname == 0x71) {
    // Only the low byte decides the format, so qualifier bits such as 0x4000 do not change how a
    // constant prints.
    const int low = n->ndtype & 0xFF;
    uint32_t w[2];
    // Floating constants are shown as raw words, which keeps the comparison exact. For a double
    // the first word is the high one: 4.0 gives #d4010000000000000.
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
  // An operator without operands prints as its bare kind, as in "6f" for an expression that has
  // vanished.
  if (!n->ndchild) return s;
  s += "(";
  for (const FeIlaNode* c = n->ndchild; c; c = c->ndbrother) {
    if (c != n->ndchild) s += " ";
    s += show(c);
  }
  return s + ")";
}

// Fixture that gives each test a fresh common block, message list, node pool and settings. Trees
// are built from the pool, hung under a statement node by run() and compared as text.
class Simplify : public ::testing::Test {
 protected:
  void SetUp() override {
    fe_cominf = new FeCominf();
    fe_cominf->filename = "t.c";
    fe_msg_hook = fe_test_hook;
    // Fatal exits surface as an FeExit exception through this hook, which the Helpers test catches
    // to read the exit level.
    frt_exit_hook = fe_test_exit;
    fe_msgs().clear();
    // Any pool still in place is let go of before a new one is made. Node pointers obtained
    // earlier are dead from here on.
    Ila_ReleasePool();
    ASSERT_EQ(Ila_InitPool(sizeof(FeIlaNode), 256), 0);
    cil_msgReset(0);
    // The settings are global, so a test that sets aggressive, optimize or cpu_type would
    // otherwise change the results of the tests after it.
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
    // The simplifier may put another node in the place of e, so the tree needs a father: the
    // outcome is read back from the statement's child, never through e. The father's kind also
    // tells whether the value is used.
    stmt_ = cil_newOperator(value_used ? 0x10 : 0x08, 0, e, nullptr, nullptr);
    cil_simplify(e);
    // A replacement must point back to the statement, not only be reachable from it.
    EXPECT_EQ(stmt_->ndchild->ndfather, stmt_);
    return show(stmt_->ndchild);
  }
  // Valid only after run(), and refers to the tree of the latest call.
  FeIlaNode* result() const { return stmt_->ndchild; }
  // Belongs to the node pool and is not freed here.
  FeIlaNode* stmt_ = nullptr;
};

// Each row builds a tree, simplifies it as a used value and compares the text. For example (x-1)-2
// becomes x + -3, and u%16 becomes u & 15, whereas s%16 stays because a negative dividend has a
// negative remainder. 3<x turns round to x>3 (0x66), and !(x<y) becomes x>=y (0x67).
TEST_F(Simplify, FoldsAndReassociates) {
  struct Case {
    const char* name;
    // A lambda without captures converts to this plain function pointer, so the tree is not built
    // until the loop reaches its row.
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
  // The payload is written directly so that 200 sits in a node of signed char type, whatever
  // cil_newConstant would do with a value outside that range.
  const int64_t v = 200;
  memcpy(c200->payload, &v, 8);
  EXPECT_EQ(run(op(0x64, INT, var(1, CH), c200)), "6c(v1 #1)");
  // The constant that replaces the relation has the relation's int type, not the char type of the
  // operands. The variable stays as first operand of the sequence.
  EXPECT_EQ(result()->ndchild->ndbrother->ndtype, INT);
  EXPECT_EQ(run(op(0x65, INT, var(1, CH), cst(CH, 127))), "6c(v1 #1)");
  // Nothing is below the smallest int, so the result is 0, the counterpart of the always-true
  // cases above.
  EXPECT_EQ(run(op(0x64, INT, var(1, INT), cst(INT, INT32_MIN))), "6c(v1 #0)");
  EXPECT_EQ(run(op(0x60, INT, var(1, UCH), cst(INT, 300))), "60(v1 #300)");  // int code: in range
}

TEST_F(Simplify, FoldingStatusAndFloats) {
  EXPECT_EQ(run(op(0x46, INT, cst(INT, 7), cst(INT, 0))), "#0");
  // Division by zero still folds, to 0, and the fold status is the trace it leaves.
  EXPECT_NE(cil_msgstate.fold_status & CIL_FOLD_DIVZERO, 0);
  // 1.5f + 2: the conversion is folded, then the addition in float.
  FeIlaNode* half = cil_newNode(0x71, FLT);
  // Bit pattern of 1.5f. Adding 2.0f gives 3.5f, whose pattern is the expected 40600000.
  const uint32_t onehalf = 0x3FC00000;
  memcpy(half->payload, &onehalf, 4);
  EXPECT_EQ(run(op(0x40, FLT, half, cnv(FLT, cst(INT, 2)))), "#f40600000");
  // Floating chains keep their order: (f + 1) + 2 is not f + 3.
  EXPECT_EQ(run(op(0x40, FLT, op(0x40, FLT, var(1, FLT), cst(FLT, 1)), cst(FLT, 2))),
            "40(40(v1 #f3f800000) #f40000000)");
  // The reciprocal only with the aggressive bit.
  EXPECT_EQ(run(op(0x46, DBL, var(1, DBL), cst(DBL, 4))), "46(v1 #d4010000000000000)");
  // With bit value 2 set, x / 4.0 becomes x * 0.25; 3fd0000000000000 is 0.25 as a double.
  cil_simplifySettings.aggressive = 2;
  EXPECT_EQ(run(op(0x46, DBL, var(1, DBL), cst(DBL, 4))), "44(v1 #d3fd0000000000000)");
}

TEST_F(Simplify, FixedPointIsLeftUnfolded) {
  constexpr uint16_t FIX = 0x34;
  // The raw word 1 of a __fixed is not the value 1: x * 1 and x / x stay.
  EXPECT_EQ(run(op(0x44, FIX, var(1, FIX), cst(FIX, 1))), "44(v1 #1)");
  EXPECT_EQ(run(op(0x46, FIX, var(1, FIX), var(1, FIX))), "46(v1 v1)");
  EXPECT_EQ(run(op(0x40, FIX, var(1, FIX), cst(FIX, 0))), "v1");  // zero is zero in every form
  EXPECT_EQ(run(cnv(FIX, cst(INT, 1))), "20(#1)");                 // no conversion entry
}

TEST_F(Simplify, DeadValuesAndMessage10) {
  // Set so that removing a dead expression is reported as message 10.
  cil_simplifySettings.information = 1;
  // Sets the line on the root node only; the message is expected to carry that line.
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
  // An unused built-in call stays, and so does the operand that holds one.
  EXPECT_EQ(run(op(0x78, INT, cst(INT, 3)), false), "78(#3)");
  EXPECT_EQ(run(op(0x40, INT, var(1, INT), op(0x78, INT, cst(INT, 3))), false), "78(#3)");
  // A volatile read stays.
  EXPECT_EQ(run(var(3, 0x4004), false), "v3");
  // v++ whose value is unused becomes ++v; used, it stays.
  EXPECT_EQ(run(op(0x3C, INT, var(1, INT)), false), "38(v1)");
  // 0x3C yields the old value and 0x38 the new one, so they can replace each other only where
  // nobody reads the result.
  EXPECT_EQ(run(op(0x3C, INT, var(1, INT)), true), "3c(v1)");
}

TEST_F(Simplify, ConversionsAndNarrowing) {
  // The inner conversion can go because char takes the low 8 bits, which short leaves untouched.
  EXPECT_EQ(run(cnv(CH, cnv(SH, var(1, INT)))), "20(v1)");                    // (char)(short)i
  // Both conversions are needed: with c = -1 the inner one makes 255, and widening c directly
  // would give -1.
  EXPECT_EQ(run(cnv(INT, cnv(UCH, var(1, CH)))), "20(20(v1))");              // (int)(unsigned char)c
  EXPECT_EQ(run(cnv(LONG, var(1, INT))), "v1");                              // int and long are one size
  EXPECT_EQ(run(cnv(INT, var(1, INT))), "v1");
  // (char)((int)c1 + (int)c2) is done in char.
  EXPECT_EQ(run(cnv(CH, op(0x40, INT, cnv(INT, var(1, CH)), cnv(INT, var(2, CH))))), "40(v1 v2)");
  // The text would be the same for an int addition, so the type is checked too. Narrowing is sound
  // as only the low 8 bits count: 100 + 100 cut to signed char is -56 either way.
  EXPECT_EQ(result()->ndtype & 0xFF, CH);
  // With a short operand it stays as it is.
  EXPECT_EQ(run(cnv(CH, op(0x40, INT, cnv(INT, var(1, CH)), cnv(INT, var(2, SH))))), "20(40(20(v1) 20(v2)))");
}

// a + i * s for an array a: the addition carries the array's size.
FeIlaNode* index(int64_t bytes, FeIlaNode* i, int64_t s) {
  // 0xA4 is the array's type and 0x07 the unsigned long in which index and element size are
  // multiplied.
  FeIlaNode* add = op(0x40, 0xA4, var(1, 0xA4), op(0x44, 0x07, cnv(0x07, i), cst(0x07, s)));
  const int32_t b = (int32_t)bytes;
  // The array's size in bytes goes into the first four payload bytes of the addition. It bounds
  // the offset: 120 bytes of 12-byte elements allow indexes 0 to 10, counting one past the end.
  memcpy(add->payload, &b, 4);
  return add;
}

TEST_F(Simplify, IndexArithmetic) {
  // Ten 12-byte elements: offsets 0 to 120 fit char; the product goes back to unsigned long.
  EXPECT_EQ(run(index(120, var(2, INT), 12)), "40(v1 20(44(20(v2) #12)))");
  // From the addition to its second operand, the conversion back to unsigned long, and on to the
  // multiplication under it.
  FeIlaNode* mul = result()->ndchild->ndbrother->ndchild;
  EXPECT_EQ(mul->ndtype & 0xFF, CH);
  EXPECT_EQ(mul->ndchild->ndtype & 0xFF, CH);
  EXPECT_EQ(mul->ndchild->ndbrother->ndtype & 0xFF, CH);
  EXPECT_EQ(result()->ndchild->ndbrother->ndtype, 0x07);
  // A power-of-two element size keeps the multiplication's type.
  EXPECT_EQ(run(index(80, var(2, INT), 8)), "40(v1 44(20(v2) #8))");
  EXPECT_EQ(result()->ndchild->ndbrother->ndtype, 0x07);
  // Too large for every narrow type: unchanged.
  EXPECT_EQ(run(index(120000, var(2, INT), 12)), "40(v1 44(20(v2) #12))");
  // a + (i + 2) * 12: the offsets -24 to 96 are checked; the constant part is split off.
  EXPECT_EQ(run(index(120, op(0x40, INT, var(2, INT), cst(INT, 2)), 12)), "40(v1 40(20(44(20(v2) #12)) #24))");
  // Here the path is one level deeper, past the new addition of 24. With i + 2 between 0 and 10, i
  // runs from -2 to 8, so i * 12 stays within -24 to 96 and fits char.
  EXPECT_EQ(result()->ndchild->ndbrother->ndchild->ndchild->ndtype & 0xFF, CH);
  // Another processor: the split is made, the multiplication stays wide.
  cil_simplifySettings.cpu_type = 1;
  EXPECT_EQ(run(index(120, var(2, INT), 12)), "40(v1 44(20(v2) #12))");
}

TEST_F(Simplify, CompoundAssignmentsInTheTargetType) {
  // c += (int)d for two chars: the conversion goes.
  EXPECT_EQ(run(op(0x50, CH, var(1, CH), cnv(INT, var(2, CH)))), "50(v1 v2)");
  // c += a + b with int a, b: the addition is done in char.
  EXPECT_EQ(run(op(0x50, CH, var(1, CH), op(0x40, INT, var(2, INT), var(3, INT)))), "50(v1 40(20(v2) 20(v3)))");
  // The sum is stored into a char, so only its low 8 bits matter and both int operands can be cut
  // first.
  EXPECT_EQ(result()->ndchild->ndbrother->ndtype & 0xFF, CH);
  // c /= i stays: division does not narrow.
  EXPECT_EQ(run(op(0x56, CH, var(1, CH), var(2, INT))), "56(v1 v2)");
  // x -= -y, x *= 2, u /= 8, u %= 8.
  EXPECT_EQ(run(op(0x51, INT, var(1, INT), op(0x25, INT, var(2, INT)))), "50(v1 v2)");
  // Doubling becomes adding the variable to itself; both references name the same symbol.
  EXPECT_EQ(run(op(0x54, INT, var(1, INT), cst(INT, 2))), "50(v1 v1)");
  EXPECT_EQ(run(op(0x56, UINT, var(1, UINT), cst(UINT, 8))), "59(v1 #3)");
  // 8 is 2 to the power 3, so the remainder is the mask 8 - 1 = 7. The division above it becomes a
  // shift by 3 for the same reason.
  EXPECT_EQ(run(op(0x57, UINT, var(1, UINT), cst(UINT, 8))), "5c(v1 #7)");
  EXPECT_EQ(run(op(0x5D, INT, var(1, INT), var(1, INT))), "5f(v1 #0)");
}

TEST_F(Simplify, UnsignedConversionsWithFloat) {
  // f = (float)u stays without optimization or without the FPU.
  EXPECT_EQ(run(op(0x5F, FLT, var(1, FLT), cnv(FLT, var(2, UINT)))), "5f(v1 20(v2))");
  cil_simplifySettings.optimize = 1;
  EXPECT_EQ(run(op(0x5F, FLT, var(1, FLT), cnv(FLT, var(2, UINT)))), "5f(v1 20(v2))");
  cil_simplifySettings.fpu_type = 4;
  // With both settings on, the value is converted as signed into temporary t1, and 4294967296.0
  // (4f800000) is added if that came out negative. For u = 0x80000000 the signed reading is
  // -2147483648, and the sum is 2147483648.
  EXPECT_EQ(run(op(0x5F, FLT, var(1, FLT), cnv(FLT, var(2, UINT)))),
            "5f(v1 20(7f(64(5f(t1 20(20(v2))) 20(#0)) 40(t1 #f4f800000) t1)))");
  // The other direction: a value above 2147483648.0 (4f000000) has 4294967296.0 subtracted before
  // it is converted. 3000000000 becomes -1294967296, whose 32 bits read as unsigned are 3000000000
  // again. The temporary is t2 because numbering goes on from the run before.
  EXPECT_EQ(run(op(0x5F, UINT, var(1, UINT), cnv(UINT, var(2, FLT)))),
            "5f(v1 20(20(7f(66(5f(t2 v2) #f4f000000) 41(t2 #f4f800000) t2))))");
}

TEST_F(Simplify, Helpers) {
  // The result is the exponent plus one, so 0 is free to mean "not a power of two": 1 gives 1, 16
  // gives 5 and 12 gives 0. The arguments are the low and high words; bit 63 counts only when the
  // last argument is false.
  EXPECT_EQ(cil_powerOfTwo(1, 0, false), 1);
  EXPECT_EQ(cil_powerOfTwo(16, 0, false), 5);
  EXPECT_EQ(cil_powerOfTwo(12, 0, false), 0);
  EXPECT_EQ(cil_powerOfTwo(0, 0x80000000u, false), 64);
  EXPECT_EQ(cil_powerOfTwo(0, 0x80000000u, true), 0);
  EXPECT_EQ(cil_typeMax(false, CH), 127);
  // True as first argument asks for the smallest value of the type instead of the largest.
  EXPECT_EQ(cil_typeMax(true, SH), -32768);
  EXPECT_EQ(cil_typeMax(false, UINT), 0xFFFFFFFFll);
  EXPECT_EQ(cil_typeMax(false, PTR), 0xFFFFFFFFll);
  EXPECT_EQ(cil_typeMax(true, 0x08), INT64_MIN);
  // The largest unsigned 64-bit value does not fit int64_t and comes back as its bit pattern, -1.
  EXPECT_EQ(cil_typeMax(false, 0x09), -1);
  // With true the relation is negated, so < becomes >=. With false the operands change sides, so <
  // becomes > and == stays as it is.
  EXPECT_EQ(cil_swapRelation(0x64, true), 0x67);
  EXPECT_EQ(cil_swapRelation(0x64, false), 0x66);
  EXPECT_EQ(cil_swapRelation(0x60, false), 0x60);
  EXPECT_EQ(cil_typeClass(0x34), 5);
  // 0x34 and 0x234 have the same low byte but different classes, so the class depends on more than
  // that byte.
  EXPECT_EQ(cil_typeClass(0x234), 9);
  EXPECT_EQ(cil_typeClass(0x46), 8);
  EXPECT_TRUE(cil_isConstant(cst(UINT, -1), 0xFFFFFFFF, 0xFFFFFFFF, UINT));
  // A double is compared by value, not by pattern: 1.0 matches the integer 1 although its words
  // are 3ff00000 and 0.
  EXPECT_TRUE(cil_isConstant(cst(DBL, 1), 1, 0, DBL));
  EXPECT_FALSE(cil_isConstant(cst(DBL, 2), 1, 0, DBL));
  // Starts at a level no exit here gives, so the check below also fails if no exception arrives.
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

// ---- random integer trees: the simplified tree computes the same values ----

// The value of an integer tree under the variables' values, cut to each
// node's type as the target computes it.
int64_t eval(const FeIlaNode* n, int64_t* env) {
  const FeIlaNode* a = n->ndchild;
  const FeIlaNode* b = a ? a->ndbrother : nullptr;
  const uint16_t t = n->ndtype;
  auto ev = [&](const FeIlaNode* e) { return eval(e, env); };
  // Sums, products and negations are done in uint64_t, where overflow wraps, and are then cut to
  // the node's type. INT_MAX + 1 in an int node thus gives INT_MIN without undefined behaviour.
  auto cut = [&](uint64_t v) { return cil_cutInt((int64_t)v, t); };
  switch (n->ndname) {
    case 0x70: return cil_cutInt(env[cil_nodeSymbol(n)], t);
    case 0x71: return cil_nodeValue(n);
    case 0x20: return cut((uint64_t)ev(a));
    case 0x25: return cut(0 - (uint64_t)ev(a));
    case 0x2D: return cut(~(uint64_t)ev(a));
    case 0x2C: return cut(ev(a) == 0);
    case 0x40: return cut((uint64_t)ev(a) + (uint64_t)ev(b));
    case 0x41: return cut((uint64_t)ev(a) - (uint64_t)ev(b));
    case 0x44: return cut((uint64_t)ev(a) * (uint64_t)ev(b));
    case 0x48: return cut((uint64_t)ev(a) << (ev(b) & 63));
    case 0x49: {
      const int64_t x = ev(a), k = ev(b) & 63;
      // The operand's type, not the node's, picks the kind of shift. The bits of -8 shifted by 1
      // give -4 for a signed operand and 0x7FFFFFFC for an unsigned one.
      return cut((a->ndtype & 1) ? (uint64_t)((uint64_t)x & 0xFFFFFFFFull) >> k : (uint64_t)(x >> k));
    }
    case 0x4C: return cut((uint64_t)ev(a) & (uint64_t)ev(b));
    case 0x4D: return cut((uint64_t)ev(a) ^ (uint64_t)ev(b));
    case 0x4E: return cut((uint64_t)ev(a) | (uint64_t)ev(b));
    case 0x60: return ev(a) == ev(b);
    case 0x61: return ev(a) != ev(b);
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x67: {
      const int64_t x = ev(a), y = ev(b);
      // Signedness is taken from the left operand alone; Gen builds both sides of a relation in
      // one type.
      const bool u = (a->ndtype & 1) != 0;
      const uint64_t ux = (uint64_t)x & 0xFFFFFFFFull, uy = (uint64_t)y & 0xFFFFFFFFull;
      switch (n->ndname) {
        case 0x64: return u ? ux < uy : x < y;
        case 0x65: return u ? ux <= uy : x <= y;
        case 0x66: return u ? ux > uy : x > y;
        default: return u ? ux >= uy : x >= y;
      }
    }
    // The short circuit of the host operator is needed: the right side may hold an assignment,
    // which must not reach env when the left side decides.
    case 0x68: return ev(a) != 0 && ev(b) != 0;
    case 0x69: return ev(a) != 0 || ev(b) != 0;
    case 0x6C: ev(a); return cut((uint64_t)ev(b));
    // The third operand is the brother of the second. Only the chosen branch is evaluated, so only
    // its assignments take effect.
    case 0x7F: return ev(a) ? ev(b) : ev(b->ndbrother);
    case 0x6F: return 0;
    case 0x38:
    case 0x39:
    case 0x3C:
    case 0x3D: {
      const int sym = cil_nodeSymbol(a);
      const int64_t old = cil_cutInt(env[sym], a->ndtype);
      // Odd kinds (0x39, 0x3D) count down, even ones up. Kinds from 0x3C on yield the old value,
      // the lower two the new one.
      const int64_t now = cil_cutInt((int64_t)((uint64_t)old + (n->ndname & 1 ? (uint64_t)-1 : 1u)), a->ndtype);
      env[sym] = now;
      return cut((uint64_t)(n->ndname >= 0x3C ? old : now));
    }
    case 0x5F:
    case 0x50:
    case 0x51:
    case 0x54:
    case 0x56:
    case 0x57:
    case 0x58:
    case 0x59:
    case 0x5C:
    case 0x5D:
    case 0x5E: {
      // The target has to be a plain variable, since its symbol number indexes env.
      const int sym = cil_nodeSymbol(a);
      const uint16_t at = a->ndtype;
      const int64_t y = ev(b);
      const int64_t x = cil_cutInt(env[sym], at);
      const uint64_t ux = (uint64_t)x, uy = (uint64_t)y;
      uint64_t r = 0;
      switch (n->ndname) {
        case 0x5F: r = uy; break;
        case 0x50: r = ux + uy; break;
        case 0x51: r = ux - uy; break;
        case 0x54: r = ux * uy; break;
        // Unsigned operands are masked to 32 bits first. The signed case runs in 64 bits, so
        // INT_MIN / -1 does not overflow here and is cut afterwards. The divisor must not be zero,
        // which Gen sees to.
        case 0x56: r = (at & 1) ? (ux & 0xFFFFFFFFu) / (uy & 0xFFFFFFFFu) : (uint64_t)(x / y); break;
        case 0x57: r = (at & 1) ? (ux & 0xFFFFFFFFu) % (uy & 0xFFFFFFFFu) : (uint64_t)(x % y); break;
        case 0x58: r = ux << (y & 63); break;
        case 0x59: r = (at & 1) ? (ux & 0xFFFFFFFFu) >> (y & 63) : (uint64_t)(x >> (y & 63)); break;
        case 0x5C: r = ux & uy; break;
        case 0x5D: r = ux ^ uy; break;
        default: r = ux | uy; break;
      }
      env[sym] = cil_cutInt((int64_t)r, at);
      // The stored value was cut to the target's type; the node's own type may differ and is
      // applied on top.
      return cut((uint64_t)env[sym]);
    }
    // A kind the simplifier produces but eval does not know fails the test instead of passing with
    // a made-up value.
    default: ADD_FAILURE() << "kind " << std::hex << (int)n->ndname; return 0;
  }
}

// Walks down from n and checks that each node names its real parent, which rewrites that move or
// replace subtrees can easily break.
void check_links(const FeIlaNode* n) {
  for (const FeIlaNode* c = n->ndchild; c; c = c->ndbrother) {
    EXPECT_EQ(c->ndfather, n);
    check_links(c);
  }
}

// Builds random integer trees from a fixed seed, so the same build meets the same trees on every
// run.
struct Gen {
  std::mt19937 rng{12345};
  // Variables 1 to 3 are only read, and 4 to 7 are each assigned at most once per tree. No operand
  // can therefore see another's assignment, and the simplifier may reorder operands without
  // changing the expected values.
  int next_target = 4;  // every assignment has its own target variable
  int pick(int n) { return (int)(rng() % (unsigned)n); }
  // An operand of type t: converted when made in another type.
  FeIlaNode* of(uint16_t t, int depth) {
    const uint16_t made = pick(2) ? INT : UINT;
    FeIlaNode* e = make(made, depth);
    return made == t ? e : cnv(t, e);
  }
  FeIlaNode* make(uint16_t t, int depth) {
    // Depth 0 forces a leaf and thereby ends the recursion; above it one node in five is a leaf
    // anyway.
    if (depth <= 0 || pick(5) == 0) {
      // Half of the constants lie in -4 to 4. The others are 255 or 65534 to 65536, around the
      // limits where narrow types begin to matter.
      if (pick(3) == 0) return cst(t, pick(2) ? pick(9) - 4 : pick(3) == 0 ? 0xFF : 0x10000 - pick(3));
      return var(1 + pick(3), t);
    }
    static const int binary[] = {0x40, 0x41, 0x44, 0x4C, 0x4D, 0x4E, 0x40, 0x41};
    switch (pick(10)) {
      case 9:
        if (next_target < 8) {
          FeIlaNode* target = var(next_target++, t);
          // The sum yields 0x3C, 0x3D, 0x38 or 0x39, the four increment and decrement kinds.
          if (pick(4) == 0) return op(0x3C + pick(2) - 4 * pick(2), t, target);
          static const int asg[] = {0x5F, 0x50, 0x51, 0x54, 0x5C, 0x5D, 0x5E, 0x56, 0x57, 0x58, 0x59};
          const int k = asg[pick(11)];
          if (k == 0x56 || k == 0x57) {
            // No zero here, since eval really divides. The list mixes powers of two, -1 and 3 to
            // reach the different rewrites.
            static const int64_t divisors[] = {1, 2, 8, 16, -1, 3};
            return op(k, t, target, cst(t, divisors[pick(6)]));
          }
          if (k == 0x58 || k == 0x59) return op(k, t, target, cst(t, pick(4)));
          if (k == 0x54 && pick(2)) return op(k, t, target, cst(t, pick(4) - 1));
          return op(k, t, target, of(t, depth - 1));
        }
        // Once the four targets are used up, this choice builds a unary operator instead.
        [[fallthrough]];
      case 0: return op(pick(2) ? 0x25 : 0x2D, t, of(t, depth - 1));
      case 1: return op(pick(2) ? 0x48 : 0x49, t, of(t, depth - 1), cst(INT, pick(6)));
      case 2: {
        static const int rel[] = {0x60, 0x61, 0x64, 0x65, 0x66, 0x67};
        const uint16_t ot = pick(2) ? INT : UINT;
        // Both operands get the same type, so one signedness holds for the comparison. The
        // relation itself is int and is converted if another type was asked for.
        FeIlaNode* r = op(rel[pick(6)], INT, of(ot, depth - 1), of(ot, depth - 1));
        return t == INT ? r : cnv(t, r);
      }
      case 3: {
        static const uint16_t narrow[] = {CH, UCH, SH, 0x03};
        // Cuts an int to a narrow type and widens it again, the pattern in which a wrongly dropped
        // conversion changes the value.
        return cnv(t, cnv(narrow[pick(4)], of(INT, depth - 1)));
      }
      case 4:
        if (pick(2)) {
          FeIlaNode* l = op(pick(2) ? 0x68 : 0x69, INT, of(INT, depth - 1), of(INT, depth - 1));
          return t == INT ? l : cnv(t, l);
        }
        return cil_newOperator(0x7F, t, of(INT, depth - 1), of(t, depth - 1), of(t, depth - 1));
      default: return op(binary[pick(8)], t, of(t, depth - 1), of(t, depth - 1));
    }
  }
};

TEST_F(Simplify, RandomTreesKeepTheirValues) {
  Gen g;
  // A generator of its own for the variables' values, so changing how many are drawn leaves the
  // trees as they were.
  std::mt19937 vals(99);
  for (int round = 0; round < 3000; ++round) {
    // Each round starts with an empty pool; the trees of the round before, and result() with them,
    // are gone.
    Ila_ReleasePool();
    ASSERT_EQ(Ila_InitPool(sizeof(FeIlaNode), 256), 0);
    g.next_target = 4;
    FeIlaNode* e = g.make(g.pick(2) ? INT : UINT, 5);
    const bool used = g.pick(3) != 0;
    g_show_types = true;
    // Taken as text before the run, because the simplifier rewrites the tree in place and a
    // failure report needs the original.
    const std::string before = show(e);
    g_show_types = false;
    int64_t envs[6][8], after[6][8];
    int64_t want[6];
    for (int i = 0; i < 6; ++i) {
      // The arithmetic shift by 0 to 23 bits mixes large and small values of both signs. Both
      // copies start equal: after receives the effects of the original tree, envs those of the
      // simplified one.
      for (int k = 0; k < 8; ++k) envs[i][k] = after[i][k] = (int64_t)(int32_t)vals() >> (vals() % 24);
      want[i] = eval(e, after[i]);
    }
    // Saved now, as e may no longer be part of the tree after the run.
    const uint16_t type = e->ndtype;
    run(e, used);
    FeIlaNode* r = result();
    check_links(stmt_);
    for (int i = 0; i < 6; ++i) {
      // This call also performs the assignments on envs, so it has to come before the comparison
      // below. The result is cut to the original root's type, since the new root may have another.
      const int64_t got = cil_cutInt(eval(r, envs[i]), type);
      // Effects must agree even when the value is unused. Only slots 4 to 7 can be assigned, and
      // their low 32 bits are compared.
      for (int k = 4; k < 8; ++k) ASSERT_EQ((uint32_t)envs[i][k], (uint32_t)after[i][k]) << before << "\n -> " << show(r);
      // An unused value may change or vanish, as when v++ becomes ++v, so only the effects count
      // then.
      if (!used) continue;
      ASSERT_EQ(got, want[i]) << before << "\n -> " << (g_show_types = true, show(r)) << "\n round " << round;
    }
  }
}

}  // namespace
