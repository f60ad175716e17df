// Constant folding of IL trees: integer results cut to their type, shifts
// past the width, comparisons of operands of different types, floating
// folding in the precision the target gives the type, and the bound of the
// value stack.
#include <cstring>
#include <vector>

#include "frt/fold.h"
#include "frt/ila_write.h"
#include "frt/tests/harness.h"

namespace {

FeIlaNode* leaf(uint16_t type, int64_t v) {
  FeIlaNode* n = Ila_NewNode(0x71);
  n->ndtype = type;
  nd_setival(n, v);
  return n;
}

FeIlaNode* op(int kind, uint16_t type, FeIlaNode* a, FeIlaNode* b = nullptr) {
  FeIlaNode* n = Ila_NewNode(kind);
  n->ndtype = type;
  set_kids(b ? 2 : 1, n, a, b, nullptr);
  return n;
}

FeIlaNode* dbl(double d) {
  FeIlaNode* n = Ila_NewNode(0x71);
  n->ndtype = 0x24;
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  nd_setival(n, static_cast<int64_t>(bits));
  return n;
}

class Fold : public ::testing::Test {
 protected:
  void SetUp() override { frt_exit_hook = fe_test_exit; }
  // A run of the front end with a node pool of its own (a run releases the
  // pool of the one before).
  static void pool() { Ila_InitPool(sizeof(FeIlaNode), 64); }
  void TearDown() override { frt_exit_hook = nullptr; }
  // Folds the tree and gives its integer value, checking that it became a
  // constant without children.
  static int64_t value(FeIlaNode* n) {
    cal_cns(n);
    EXPECT_EQ(n->ndname, 0x71);
    EXPECT_EQ(n->ndchild, nullptr);
    int64_t v = nd_ival(n);
    fre_tree(0, n);
    return v;
  }
};

TEST_F(Fold, CutIntToTheWidthOfItsType) {
  struct {
    int64_t in;
    int code;
    int64_t out;
  } cases[] = {
      {300, 0x00, 44},          {-1, 0x01, 255},           {0x18000, 0x02, -32768},
      {0x1FFFFFFFFLL, 0x05, 0xFFFFFFFFLL}, {0x80000000LL, 0x04, -2147483648LL}, {-5, 0x09, -5},
      {0x123456789LL, 0x22, 0x123456789LL},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_int(c.in, c.code), c.out) << c.in << " " << c.code;
}

TEST_F(Fold, IntegerOperators) {
  FeRun run("");
  pool();
  // conversion of 300 to char, and of -1 to unsigned char
  EXPECT_EQ(value(op(0x20, 0x00, leaf(0x04, 300))), 44);
  EXPECT_EQ(value(op(0x20, 0x01, op(0x25, 0x04, leaf(0x04, 1)))), 255);
  // shifts by the width or more, and a signed right shift
  EXPECT_EQ(value(op(0x48, 0x04, leaf(0x04, 1), leaf(0x04, 64))), 0);
  EXPECT_EQ(value(op(0x48, 0x05, leaf(0x05, 1), leaf(0x04, 70))), 0);
  EXPECT_EQ(value(op(0x49, 0x04, leaf(0x04, -8), leaf(0x04, 1))), -4);
  // an int sum wraps to 32 bits; unsigned division
  EXPECT_EQ(value(op(0x40, 0x04, leaf(0x04, 0x7FFFFFFF), leaf(0x04, 1))), -2147483648LL);
  EXPECT_EQ(value(op(0x46, 0x05, leaf(0x05, 0xFFFFFFFE), leaf(0x05, 2))), 0x7FFFFFFF);
  // equality of operands of different type codes is false without looking
  EXPECT_EQ(value(op(0x60, 0x04, leaf(0x04, 1), leaf(0x06, 1))), 0);
  EXPECT_EQ(value(op(0x61, 0x04, leaf(0x04, 1), leaf(0x06, 1))), 1);
  // the conditional and the logical operators
  EXPECT_EQ(value(op(0x69, 0x04, leaf(0x04, 0), leaf(0x04, 5))), 1);
  FeIlaNode* c = Ila_NewNode(0x7F);
  c->ndtype = 0x04;
  set_kids(3, c, leaf(0x04, 0), leaf(0x04, 7), leaf(0x04, 8));
  EXPECT_EQ(value(c), 8);
  EXPECT_TRUE(run.msg_numbers().empty());
}

TEST_F(Fold, DivisionByZeroIsReportedAndGivesZero) {
  FeRun run("");
  pool();
  EXPECT_EQ(value(op(0x46, 0x04, leaf(0x04, 1), leaf(0x04, 0))), 0);
  EXPECT_EQ(run.msg_numbers(), std::vector<int>{1501});
}

TEST_F(Fold, FloatingFoldsInTheTargetPrecision) {
  // 0.1 + 0.2 in double, and with "fpu info" 1 in single precision (the
  // double constant then holds the single result widened)
  {
    FeRun run("");
    pool();
    FeIlaNode* n = op(0x40, 0x24, dbl(0.1), dbl(0.2));
    cal_cns(n);
    double d;
    uint64_t bits = static_cast<uint64_t>(nd_ival(n));
    std::memcpy(&d, &bits, 8);
    EXPECT_EQ(d, 0.1 + 0.2);
    fre_tree(0, n);
  }
  {
    FeRun run("", [](FeCominf& c) { c.fpu = 1; });
    pool();
    FeIlaNode* n = op(0x40, 0x24, dbl(0.1), dbl(0.2));
    cal_cns(n);
    double d;
    uint64_t bits = static_cast<uint64_t>(nd_ival(n));
    std::memcpy(&d, &bits, 8);
    EXPECT_EQ(d, static_cast<double>(0.1f + 0.2f));
    fre_tree(0, n);
  }
  // a double converted to int
  FeRun run("");
  pool();
  EXPECT_EQ(value(op(0x20, 0x04, dbl(-2.75))), -2);
}

TEST_F(Fold, ValueStackHoldsTwoHundredFiftySixValues) {
  FeRun run("");
  pool();
  // right-nested sums keep every left operand on the stack
  auto chain = [](int n) {
    FeIlaNode* t = leaf(0x04, 1);
    for (int i = 1; i < n; ++i) t = op(0x40, 0x04, leaf(0x04, 1), t);
    return t;
  };
  EXPECT_EQ(value(chain(256)), 256);
  FeIlaNode* deep = chain(257);
  EXPECT_THROW(cal_cns(deep), FeExit);
  EXPECT_EQ(run.msg_numbers(), std::vector<int>{4424});
}

TEST_F(Fold, ConstantChecks) {
  FeRun run("");
  pool();
  FeIlaNode* sum = op(0x40, 0x04, leaf(0x04, 1), leaf(0x04, 2));
  EXPECT_TRUE(chk_icns(sum));
  FeIlaNode* asg = op(0x5F, 0x04, leaf(0x04, 1), leaf(0x04, 2));
  EXPECT_FALSE(chk_cns(asg));
  FeIlaNode* flt = op(0x20, 0x24, leaf(0x04, 1));
  EXPECT_TRUE(chk_cns(flt));
  EXPECT_FALSE(chk_ari(flt));
  // an indirection directly over an address-of goes away
  FeIlaNode* pair = op(0x28, 0x04, op(0x29, 0x80, leaf(0x04, 5)));
  cut_ref(&pair);
  EXPECT_EQ(pair->ndname, 0x71);
  for (FeIlaNode* n : {sum, asg, flt, pair}) fre_tree(0, n);
}

}  // namespace
