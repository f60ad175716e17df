/* Zero-extension removal in front of compares, on allocated LIL built by
 * hand. */
#include <cctype>
#include <string>

#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/PEEPHOLE/loptzero_compare.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5;

struct ZeroCompare : AllocatedLilFixture {
    static ILNode* typed(ILNode* n, int32_t attr = ATTR_SIGNED_INT_4)
    {
        lilSetNodeAttr(n, attr);
        return n;
    }
    static ILNode* imm(int32_t v) { return lilMakeImmediate((uint32_t)v, 0); }
    static ILNode* assign(ILNode* d, ILNode* v) { return binary(IL_LIL_ASSIGN, d, v); }
    static ILNode* copy(int32_t to, int32_t from)
    {
        return assign(ref(true, to), typed(unary(IL_INT_COPY, ref(false, from))));
    }
    /* The copy's operand leaf. */
    static ILNode* operand(ILNode* stmt) { return IL_Op(IL_Op(stmt, 2), 1); }
    ILNode* place()
    {
        ILNode* p = IL_NewNode(IL_LIL_ID);
        IL_SetWordPtr(p, IL_WORD_SYMBOL, symbol('M'));
        return typed(p);
    }
    ILNode* store(int32_t base, int32_t value)
    {
        ILNode* m = typed(binary(IL_STORE, ref(false, base), imm(0)));
        IL_SetOp(m, 3, place());
        IL_SetParent(IL_Op(m, 3), m);
        Lil_SetField(m, LF_StoreByteSize, 4);
        return assign(m, ref(false, value));
    }
};

/* Each case gives its statements (the last one's copy operand is the use
 * asked about) and the leaf that the chain starts at. */
struct ChainCase {
    const char* name;
    std::pair<std::vector<ILNode*>, ILNode*> (*build)(ZeroCompare&);
};

const ChainCase chain_cases[] = {
    {"two copies lead back to the first copy's operand",
     [](ZeroCompare&) {
         ILNode* first = ZeroCompare::copy(R2, R1);
         return std::make_pair(std::vector<ILNode*>{first, ZeroCompare::copy(R3, R2), ZeroCompare::copy(R0, R3)},
                               ZeroCompare::operand(first));
     }},
    {"a copy whose value has a second use ends the chain",
     [](ZeroCompare& f) {
         ILNode* second = ZeroCompare::copy(R3, R2);
         return std::make_pair(
             std::vector<ILNode*>{ZeroCompare::copy(R2, R1), second, f.store(R4, R2), ZeroCompare::copy(R0, R3)},
             ZeroCompare::operand(second));
     }},
    {"a definition that is no copy leaves the use",
     [](ZeroCompare&) {
         ILNode* use = ZeroCompare::copy(R0, R3);
         ILNode* add = ZeroCompare::assign(ZeroCompare::ref(true, R3),
                                           ZeroCompare::typed(ZeroCompare::binary(IL_INT_ADD, ZeroCompare::ref(false, R2),
                                                                     ZeroCompare::imm(1))));
         return std::make_pair(std::vector<ILNode*>{add, use}, ZeroCompare::operand(use));
     }},
    {"a value from outside the block leaves the use",
     [](ZeroCompare&) {
         ILNode* use = ZeroCompare::copy(R0, R3);
         return std::make_pair(std::vector<ILNode*>{use}, ZeroCompare::operand(use));
     }},
    {"a copy chain back to a value from outside the block",
     [](ZeroCompare&) {
         ILNode* first = ZeroCompare::copy(R3, R1);
         return std::make_pair(std::vector<ILNode*>{first, ZeroCompare::copy(R0, R3)}, ZeroCompare::operand(first));
     }},
};

struct CopyChain : ZeroCompare, ::testing::WithParamInterface<ChainCase> {};

TEST_P(CopyChain, IsFollowedBackWhileEachCopyHasOneUse)
{
    auto [stmts, expected] = GetParam().build(*this);
    ILNode* use = operand(stmts.back());
    for (ILNode* st : stmts) {
        BBlock_InsertStmt(nullptr, st, block('A'), 0);
        Register_RefPoints_Of_Tree(st);
    }
    ILNode* ret = IL_NewNode(IL_LIL_RETURN);
    IL_ListAppend(ret, ref(false, R0));
    BBlock_InsertStmt(nullptr, ret, block('A'), 0);
    Register_RefPoints_Of_Tree(ret);
    Init_Dflow_For_Scope_On_Low();
    Register_All_Objects_To_Reanalyze();
    Reanalyze_Registered_Objects();
    EXPECT_EQ(zx_skipCopyChain(use), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyChain, ::testing::ValuesIn(chain_cases),
                         [](const ::testing::TestParamInfo<ChainCase>& i) {
                             std::string n;
                             for (const char* c = i.param.name; *c; ++c)
                                 n += isalnum((unsigned char)*c) ? *c : '_';
                             return n;
                         });

TEST_F(ZeroCompare, ALeafThatIsNoUseIsItsOwnChain)
{
    ILNode* k = imm(3);
    EXPECT_EQ(zx_skipCopyChain(k), k);
}

} // namespace
