// IL tree editing of the CIL generation, its message levels, the fail-stop
// reads and the floating-type mapping of type records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "frt/cil_io.h"
#include "frt/cil_msg.h"
#include "frt/builtin.h"
#include "frt/cil_tab.h"
#include "frt/cil_types.h"
#include "frt/cil_tree.h"
#include "frt/frt.h"
#include "frt/tests/harness.h"
#include "frt/ila.h"
#include "frt/decl.h"
#include "frt/symtab.h"

namespace {

// Message numbers in the order they were reported. SetUp empties the list, so back() is the last
// message of the running test.
std::vector<int> g_msgs;
void hook(const char*, int32_t, int no, const char*) { g_msgs.push_back(no); }

// The code under test works on process-wide state, so each test gets a new fe_cominf, an empty
// node pool and reset message levels. With fe_test_exit installed, a fail-stop surfaces as a
// FeExit exception that a test can catch, instead of ending the process.
class CilTree : public ::testing::Test {
 protected:
  void SetUp() override {
    fe_cominf = new FeCominf();
    fe_cominf->filename = "t.c";
    fe_msg_hook = hook;
    frt_exit_hook = fe_test_exit;
    g_msgs.clear();
    Ila_ReleasePool();
    ASSERT_EQ(Ila_InitPool(sizeof(FeIlaNode), 256), 0);
    cil_msgReset(0);
  }
  void TearDown() override {
    Ila_ReleasePool();
    delete fe_cominf;
    fe_cominf = nullptr;
    fe_msg_hook = nullptr;
    frt_exit_hook = nullptr;
  }
};

TEST_F(CilTree, OperatorsGatherFlagsAndSizes) {
  FeIlaNode* a = cil_newNode(0x70, 0x4004);  // volatile int
  cil_setOptFlags(a, CILF_VOLATILE);
  FeIlaNode* call = cil_newOperator(0x30, 0x04, nullptr, nullptr, nullptr);
  // Passing the old flags along with CILF_CALL keeps what cil_newOperator had already set on the
  // node.
  cil_setOptFlags(call, cil_optFlags(call) | CILF_CALL);
  FeIlaNode* c = cil_newConstant(0x04, 7, 0);
  FeIlaNode* add = cil_newOperator(0x40, 0x04, a, call, c);
  // The operator itself plus three leaves: 1 + 3 = 4.
  EXPECT_EQ(cil_subtreeSize(add), 4);
  EXPECT_EQ(cil_optFlags(add) & (CILF_VOLATILE | CILF_SIDE_EFFECT | CILF_CALL),
            CILF_VOLATILE | CILF_SIDE_EFFECT | CILF_CALL);
  // Child positions count from 1.
  EXPECT_EQ(cil_childIndex(c), 3);
  EXPECT_EQ(a->ndfather, add);
  EXPECT_EQ(cil_swapOperands(add), -1);  // three operands
}

TEST_F(CilTree, ConstantsAndTemporaries) {
  FeIlaNode* f = cil_newConstant(0x22, 1, 0);
  uint32_t w;
  memcpy(&w, f->payload, 4);
  EXPECT_EQ(w, 0x3F800000u);  // 1.0 in single format
  // The value is first cut to the width of the type: 0x1FF keeps 0xFF, which reads as -1 when
  // signed and 255 when unsigned.
  EXPECT_EQ(cil_nodeValue(cil_newConstant(0x00, 0x1FF, 0)), -1);  // cut to a signed char
  EXPECT_EQ(cil_nodeValue(cil_newConstant(0x01, 0x1FF, 0)), 0xFF);  // unsigned char
  EXPECT_EQ(cil_newConstant(0xA4, 3, 0)->ndtype, 7);
  // Each temporary takes the next lower number, so these checks depend on the order of the calls.
  EXPECT_EQ(cil_nodeSymbol(cil_newTemporary(0x04)), -1);
  EXPECT_EQ(cil_nodeSymbol(cil_newTemporary(0x04)), -2);
  EXPECT_EQ(cil_nodeSymbol(cil_newTemporary(0x04)), -3);
}

TEST_F(CilTree, ReplaceWrapSwapCopy) {
  FeIlaNode* x = cil_newNode(0x70, 0x04);
  FeIlaNode* y = cil_newNode(0x70, 0x04);
  FeIlaNode* sub = cil_newOperator(0x41, 0x04, x, y, nullptr);
  FeIlaNode* root = cil_newOperator(0x5F, 0x04, cil_newNode(0x70, 0x04), sub, nullptr);
  // Replacing a node by itself must leave its links alone.
  cil_replace(x, x);
  EXPECT_EQ(sub->ndchild, x);

  FeIlaNode* z = cil_newOperator(0x30, 0x04, nullptr, nullptr, nullptr);
  // z takes over x's father and brother, and x is left detached. The flags of the father are
  // refreshed too: sub was built from two plain leaves and gains CILF_SIDE_EFFECT only through z.
  cil_replace(x, z);
  EXPECT_EQ(sub->ndchild, z);
  EXPECT_EQ(z->ndbrother, y);
  EXPECT_EQ(z->ndfather, sub);
  EXPECT_EQ(x->ndfather, nullptr);
  EXPECT_TRUE(cil_optFlags(sub) & CILF_SIDE_EFFECT);

  FeIlaNode* conv = cil_newNode(0x20, 0x02);
  // conv moves into y's place as second operand and y becomes its only child, so the subtree size
  // of conv grows to 2.
  cil_wrap(y, conv);
  EXPECT_EQ(z->ndbrother, conv);
  EXPECT_EQ(conv->ndchild, y);
  EXPECT_EQ(y->ndfather, conv);
  EXPECT_EQ(cil_subtreeSize(conv), 2);

  // The former first operand must end with a null brother; if it kept its link to conv, the child
  // list would run in a circle.
  EXPECT_EQ(cil_swapOperands(sub), 0);
  EXPECT_EQ(sub->ndchild, conv);
  EXPECT_EQ(conv->ndbrother, z);
  EXPECT_EQ(z->ndbrother, nullptr);

  FeIlaNode* copy = cil_copyTree(0, sub);
  EXPECT_NE(copy, sub);
  EXPECT_EQ(copy->ndfather, root);  // the parent link is taken over
  ASSERT_NE(copy->ndchild, nullptr);
  EXPECT_NE(copy->ndchild, conv);
  EXPECT_EQ(copy->ndchild->ndfather, copy);
  EXPECT_EQ(copy->ndchild->ndchild->ndname, 0x70);
  // Mode 0 above copied the operands as well; mode 1 copies the node alone, and mode 2 also takes
  // the brothers that follow it.
  EXPECT_EQ(cil_copyTree(1, sub)->ndchild, nullptr);
  FeIlaNode* siblings = cil_copyTree(2, conv);
  ASSERT_NE(siblings->ndbrother, nullptr);
  EXPECT_EQ(siblings->ndbrother->ndname, 0x30);
}

TEST_F(CilTree, ValueUsedRule) {
  FeIlaNode* seq = cil_newNode(0x6C, 0x04);
  cil_setOptFlags(seq, CILF_USED);
  // A 0x6C node passes its own CILF_USED on to operand 2 only; the value of operand 1 is dropped.
  EXPECT_FALSE(cil_valueUsed(seq, 1));
  EXPECT_TRUE(cil_valueUsed(seq, 2));
  FeIlaNode* add = cil_newNode(0x40, 0x04);
  EXPECT_FALSE(cil_valueUsed(add, 1));  // inherited from an unused parent
  // Operand 2 of 0x5F counts as used although the node itself carries no CILF_USED.
  EXPECT_TRUE(cil_valueUsed(cil_newNode(0x5F, 0x04), 2));
  EXPECT_FALSE(cil_valueUsed(cil_newNode(0x08, 0), 1));
  EXPECT_TRUE(cil_valueUsed(cil_newNode(0x14, 0), 4));
  EXPECT_FALSE(cil_valueUsed(cil_newNode(0x14, 0), 3));
}

TEST_F(CilTree, MessageLevelsAndInternalErrors) {
  cil_msgNoNode(1100);
  cil_msgNoNode(10);
  EXPECT_EQ(cil_msgstate.highest, 2);
  try {
    // The message goes through the hook before the exit is raised, so 4201 is already recorded
    // when the exception arrives.
    cil_childIndex(cil_newNode(0x70, 4));  // no parent
    FAIL();
  } catch (const FeExit& e) {
    EXPECT_EQ(e.level, 5);
  }
  EXPECT_EQ(g_msgs.back(), 4201);
}

TEST_F(CilTree, FailStopReads) {
  FILE* f = tmpfile();
  fwrite("ab", 1, 2, f);
  rewind(f);
  char buf[4];
  try {
    // Only two of the four requested bytes exist, and a short read is fatal here.
    cil_readExact(buf, 4, f);
    FAIL();
  } catch (const FeExit& e) {
    EXPECT_EQ(e.level, 4);
  }
  EXPECT_EQ(g_msgs.back(), 4111);
  // rewind also clears the end-of-file state left by the short read.
  rewind(f);
  EXPECT_EQ(cil_readOrEnd(buf, 2, f), 2u);
  EXPECT_EQ(cil_readOrEnd(buf, 2, f), 0u);  // the exact end
  fclose(f);
}

TEST_F(CilTree, FloatTypesOfRecords) {
  struct Case {
    uint16_t in;
    int fpu, dbl;
    uint16_t out;
  };
  // With fpu 2, 0x22 widens to 0x24; with fpu 1, 0x24 and 0x26 narrow to 0x22; with neither
  // option, 0x26 becomes 0x24. Only the low byte is mapped: 0xA022 keeps its 0x2000 bit, loses
  // 0x8000 and gives 0x2024. Types that are not floating, such as 0x04, pass through.
  for (Case c : {Case{0x22, 2, 0, 0x24}, Case{0x22, 0, 0, 0x22}, Case{0x24, 0, 1, 0x22}, Case{0x24, 1, 0, 0x22},
                 Case{0x26, 1, 0, 0x22}, Case{0x26, 0, 0, 0x24}, Case{0xA022, 2, 0, 0x2024}, Case{0x04, 1, 1, 0x04}})
    EXPECT_EQ(cil_mapFloatType(c.in, c.fpu, c.dbl), c.out) << std::hex << c.in;
  TypeRecord outer, member, proto;
  outer.type = 0x24;
  member.type = 0x22;
  proto.type = 0x26;
  outer.members = &member;
  outer.sub = &proto;
  // The mapping follows both the members and the sub chain, so nested records change along with
  // the outer one.
  cil_adjustFloatTypes(&outer, 2, 0);
  EXPECT_EQ(outer.type, 0x24);
  EXPECT_EQ(member.type, 0x24);
  EXPECT_EQ(proto.type, 0x24);
}

// A function only declared in the unit keeps the types of its prototype
// parameters in its type record; a defined one, a built-in declaration,
// an old-style declaration and `(void)` have none.
TEST_F(CilTree, PrototypeRecordsOfDeclaredFunctions) {
  // The record list outlives a single test; it must be empty for the first record to belong to the
  // first case.
  cil_releaseAllTypeRecords();
  // The inner mk_prtls call adds the first parameter, so the order is 0x04, then 0x24.
  TyBlk* fn = mk_prtty(tb_basic(0x04), mk_prtls(mk_prtls(nullptr, tb_basic(0x04), 0), tb_basic(0x24), 0), 0, 1, 1);
  TyBlk* none = mk_prtty(tb_basic(0x04), mk_prtls(nullptr, tb_basic(0x84), 0), 0, 1, 2);
  TyBlk* old = mk_prtty(tb_basic(0x04), nullptr, 0, 1, 3);
  // The additional reference is the test's own hold on each type, given up by fre_ty at the end;
  // fn is shared by three cases.
  ++fn->tbrefcnt;
  ++none->tbrefcnt;
  ++old->tbrefcnt;
  // Mode 2 is a mere declaration and mode 1 a definition. A number up to and including
  // bi_last_symno marks a built-in, so only the first case keeps its two parameters.
  struct Case {
    TyBlk* type;
    int mode;
    int32_t number;
    uint32_t nproto;
  } cases[] = {{fn, 2, bi_last_symno + 5, 2}, {fn, 1, bi_last_symno + 6, 0}, {fn, 2, bi_last_symno, 0},
               {none, 2, bi_last_symno + 7, 0}, {old, 2, bi_last_symno + 8, 0}};
  for (const Case& c : cases) {
    SymEntry e{};
    e.vttype = c.type;
    e.vrmode = (int8_t)c.mode;
    e.vtnamec = 2;
    e.vrsymtno = c.number;
    cil_registerType(&e);
  }
  // Records are chained in the order of registration, which lets the loop step through cases and
  // records together.
  const TypeRecord* r = cil_typeRecords();
  for (const Case& c : cases) {
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind & TRK_FUNCTION, TRK_FUNCTION);
    EXPECT_EQ(r->nproto, c.nproto) << r->symno;
    if (c.nproto == 2) {
      ASSERT_NE(r->sub, nullptr);
      EXPECT_EQ(r->sub->kind, TRK_PROTO | TRK_BASIC);
      EXPECT_EQ(r->sub->type, 0x04);
      EXPECT_EQ(r->sub->size, 4u);
      ASSERT_NE(r->sub->next, nullptr);
      EXPECT_EQ(r->sub->next->type, 0x24);
      EXPECT_EQ(r->sub->next->next, nullptr);
    } else {
      EXPECT_EQ(r->sub, nullptr);
    }
    r = r->next;
  }
  cil_releaseAllTypeRecords();
  fre_ty(fn);
  fre_ty(none);
  fre_ty(old);
}

}  // namespace
