/* Loop directives read from a header's statements when the loop tree is built. */
#include <cstring>
#include <initializer_list>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "MD/md_lil_fields.h"

namespace {

// The terminating zero is stored with the text, so readers can use ConstValue as a C string:
// "spli" has n = 4 and takes 5 bytes.
Csym* text_const(const char* text)
{
    const int32_t n = (int32_t)std::strlen(text);
    Csym* c = Dict_NewCsym(ATTR_STRING, n + 1);
    std::memcpy(c->ConstValue, text, (size_t)n + 1);
    return c;
}

// The four value bytes are copied unchanged whichever type code is given. It is the code that
// steers the reader: in a header, a signed constant ends up as the loop's StatementNum and an
// unsigned one as its IdNumber.
Csym* int_const(int32_t code, uint32_t value)
{
    Csym* c = Dict_NewCsym(code, 4);
    std::memcpy(c->ConstValue, &value, 4);
    return c;
}

ILNode* pragma(const char* keyword, bool parallel)
{
    ILNode* p = IL_NewNode(IL_PRAGMA);
    IL_SetWordPtr(p, 2, text_const(keyword));
    if (parallel)
        IL_SetHeader(p, IL_Header(p) | (1u << 10));
    return p;
}

// The constant in word 2 may be a number or an option text. Header bit 15 marks a statement number
// that comes with a DO label and shows up later as LOOP_HAS_DO_LABEL.
ILNode* info(Csym* c, bool do_label)
{
    ILNode* n = IL_NewNode(IL_INFO_LIST);
    IL_SetWordPtr(n, 2, c);
    if (do_label)
        IL_SetHeader(n, IL_Header(n) | (1u << 15));
    return n;
}

// A block without statements may have a null Stmt, which counts as 0. The tests use the count to
// see which directives the analysis took out of the header.
int32_t statements(const BBlock* b)
{
    int32_t n = 0;
    if (b->Stmt)
        for (ILNode* h = IL_ListFirst(b->Stmt); h; h = IL_NextElement(h))
            ++n;
    return n;
}

} // namespace

TEST_F(CflowFixture, HeaderDirectivesBecomeLoopRecords)
{
    graph("A>B B>C B>D C>B D>X");
    BBlock* h = block('B');
    BBlock_InsertStmt(nullptr, info(int_const(ATTR_SIGNED_INT_4, 1234), true), h, 0);
    BBlock_InsertStmt(nullptr, info(int_const(ATTR_UNSIGNED_INT_4, 77), false), h, 0);
    BBlock_InsertStmt(nullptr, pragma("speculative", false), h, 0);
    BBlock_InsertStmt(nullptr, pragma("nospeculative", false), h, 0);
    BBlock_InsertStmt(nullptr, pragma("pvmerge", false), h, 0);
    BBlock_InsertStmt(nullptr, pragma("PARALLEL", true), h, 0);
    BBlock_InsertStmt(nullptr, pragma("barrier_exit", true), h, 0);
    /* an information statement after the first pragma is not read as an option */
    BBlock_InsertStmt(nullptr, info(int_const(ATTR_SIGNED_INT_4, 99), false), h, 0);
    statement('B');
    EXPECT_TRUE(CflowHasParallelDirective(h) == 0); /* "PARALLEL" is not the exact word */
    analyse();
    const Loop* l = current_scope->RootLoop->FirstChildLoop;
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->StatementNum, 1234);
    EXPECT_EQ(l->IdNumber, 77u);
    EXPECT_TRUE(l->LoopFlags & LOOP_HAS_DO_LABEL);
    ASSERT_NE(l->PseudoVecDirective_, nullptr);
    EXPECT_EQ(l->PseudoVecDirective_->Speculative, 0);
    EXPECT_EQ(l->PseudoVecDirective_->NoSpeculativeOverride, 1);
    EXPECT_EQ(l->PseudoVecDirective_->PvMerge, 1);
    // No statement here gives a latency, and 9999 is what the record then holds.
    EXPECT_EQ(l->PseudoVecDirective_->MsLatency, 9999);
    ASSERT_NE(l->ParallelDirective_, nullptr);
    EXPECT_EQ(l->ParallelDirective_->ParallelDirectiveType, 2); /* the keyword is compared in lower case */
    EXPECT_EQ(l->ParallelDirective_->BarrierPosition, 3);
    // Both options read were numbers, so there is no option text to keep.
    EXPECT_EQ(l->BackOptionStrings, nullptr);
    /* the information statement behind the pragmas and the plain statement stay */
    EXPECT_EQ(statements(h), 2);
}

/* The expression clauses of a parallel directive keep plain copies of their
 * arguments: optimizer leaves become plain leaves again and the reference
 * operand of an access is left out; a second "condition" replaces the first. */
TEST_F(CflowFixture, ParallelExpressionClauses)
{
    graph("A>B B>C B>D C>B D>X");
    BBlock* h = block('B');
    auto with_arguments = [](const char* keyword, std::initializer_list<ILNode*> args) {
        ILNode* p = pragma(keyword, true);
        for (ILNode* a : args)
            IL_ListAppend(p, a);
        return p;
    };
    // An indirect access with its address in operand 1, linked in both directions. It checks that
    // copying a clause keeps the address below the access.
    ILNode* pointer = leaf(IL_TEMP);
    ILNode* through = IL_NewNode(IL_INDIRECT);
    IL_SetOp(through, 1, pointer);
    IL_SetParent(pointer, through);
    BBlock_InsertStmt(nullptr, with_arguments("condition", {binary(IL_ADD, leaf(IL_TEMP), leaf(IL_TEMP))}), h, 0);
    BBlock_InsertStmt(nullptr, with_arguments("condition", {leaf(IL_TEMP)}), h, 0);
    BBlock_InsertStmt(nullptr, with_arguments("prind", {leaf(IL_TEMP), leaf(IL_TEMP)}), h, 0);
    BBlock_InsertStmt(nullptr, with_arguments("loopdiv", {leaf(IL_TEMP)}), h, 0);
    BBlock_InsertStmt(nullptr, with_arguments("cyclic", {through}), h, 0);
    BBlock_InsertStmt(nullptr, with_arguments("coalescing", {leaf(IL_TEMP)}), h, 0);
    BBlock_InsertStmt(nullptr, with_arguments("loop", {leaf(IL_TEMP)}), h, 0);
    statement('B');
    analyse();
    const Loop* l = current_scope->RootLoop->FirstChildLoop;
    ASSERT_NE(l, nullptr);
    const ParallelDirective* d = l->ParallelDirective_;
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->Condition, nullptr);
    // The first condition was an IL_ADD, so a plain IL_TEMP shows that the second one took its
    // place.
    EXPECT_EQ(IL_Kind(d->Condition), IL_TEMP);
    ASSERT_NE(d->PrindList, nullptr);
    EXPECT_EQ(IL_ListLength(d->PrindList), 2);
    EXPECT_EQ(IL_Kind(IL_ListFirst(d->PrindList)), IL_TEMP);
    ASSERT_NE(d->LoopdivList, nullptr);
    EXPECT_EQ(IL_ListLength(d->LoopdivList), 1);
    EXPECT_EQ(d->IterationScheduleType, 1);
    ASSERT_NE(d->CyclicExpression, nullptr);
    EXPECT_EQ(IL_Kind(d->CyclicExpression), IL_INDIRECT);
    ASSERT_NE(IL_Op(d->CyclicExpression, 1), nullptr);
    EXPECT_EQ(IL_Kind(IL_Op(d->CyclicExpression, 1)), IL_TEMP);
    // Operand 3, the reference operand, exists only in a ternary node, so it is looked at only
    // when the shape has one.
    if (IL_Shape(d->CyclicExpression) == IL_SHAPE_TERNARY) {
        EXPECT_EQ(IL_Op(d->CyclicExpression, 3), nullptr);
    }
    ASSERT_NE(d->Coalescing, nullptr);
    ASSERT_NE(d->LoopExpression, nullptr);
    EXPECT_EQ(IL_Kind(d->LoopExpression), IL_TEMP);
}

TEST_F(CflowFixture, OptionTextsOfAHeader)
{
    graph("A>B B>C B>D C>B D>X");
    BBlock* h = block('B');
    BBlock_InsertStmt(nullptr, info(text_const("-Ounroll=4"), false), h, 0);
    BBlock_InsertStmt(nullptr, info(text_const("-Ofuse=TRUE"), false), h, 0);
    statement('B');
    analyse();
    const Loop* l = current_scope->RootLoop->FirstChildLoop;
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->LoopOptimizeOptions_, nullptr);
    EXPECT_EQ(l->LoopOptimizeOptions_->unroll.value, 4);
    // The given mark tells an option that was written from one left at its default, such as
    // loop_min below with -1.
    EXPECT_EQ(l->LoopOptimizeOptions_->unroll.given, 1);
    EXPECT_EQ(l->LoopOptimizeOptions_->fuse.given, 1);
    EXPECT_EQ(l->LoopOptimizeOptions_->loop_min.value, -1);
    /* both texts are parsed; the loop keeps the last one */
    ASSERT_NE(l->BackOptionStrings, nullptr);
    EXPECT_STREQ(l->BackOptionStrings, "-Ofuse=TRUE");
    EXPECT_EQ(statements(h), 1);
}

/* --- two-way branch heuristics on a MIL comparison ---------------------------- */

namespace {

struct CompareCase {
    const char* title;
    int32_t condition;   /* MIL 0 ">", 1 "<", 2 "!=", 3 "=="; LIL 1 INT_EQ, 2 INT_LT, 10 INT_GE */
    // Has no effect when pointers is set, since then neither operand is the constant.
    bool zero_first;     /* the constant 0 is the first operand */
    bool pointers;       /* both operands are pointers (no constant) */
    float taken;         /* expected probability of the TAKEN edge */
    bool lil = false;    /* a LIL INT_COMP of a register and an IMMEDIATE */
    uint32_t immediate_attributes = 0; /* header bits of the IMMEDIATE above its kind */
};

// A comparison with zero first must be mirrored before it is judged: "0 < x" means x > 0 and gets
// 0.8, and "0 >= r" means r <= 0 and gets 0.2. Equality with zero gives no hint (0.5), while equal
// pointers are held unlikely (0.2). In the last row an extra header bit keeps the IMMEDIATE from
// counting as a plain zero, so r < 0 falls back to 0.5.
const CompareCase kCompares[] = {
    {"x < 0", 1, false, false, 0.2f},  {"0 < x", 1, true, false, 0.8f}, {"x > 0", 0, false, false, 0.8f},
    {"x == 0", 3, false, false, 0.5f}, {"p == q", 3, false, true, 0.2f}, {"p != q", 2, false, true, 0.8f},
    {"LIL r < 0", 2, false, false, 0.2f, true},  {"LIL 0 < r", 2, true, false, 0.8f, true},
    {"LIL r >= 0", 10, false, false, 0.8f, true}, {"LIL 0 >= r", 10, true, false, 0.2f, true},
    {"LIL r == 0", 1, false, false, 0.5f, true},
    {"LIL r < 0 with an attributed IMMEDIATE", 2, false, false, 0.5f, true, 1u << 10},
};

// The attributes are or-ed into the header of the IMMEDIATE only; a register operand ignores them.
ILNode* lil_operand(bool zero, uint32_t attributes)
{
    if (!zero)
        return IL_NewNode(IL_REG);
    ILNode* n = IL_NewNode(IL_IMMEDIATE);
    Lil_SetImmediateValue(n, 0);
    IL_SetHeader(n, IL_Header(n) | attributes);
    return n;
}

// A zero operand is a constant node whatever pointer says. Otherwise the pointer bit in the type
// code is all that separates a pointer operand from an integer one.
ILNode* operand_node(bool zero, bool pointer)
{
    if (zero) {
        ILNode* c = IL_NewNode(IL_CONST);
        IL_SetWordPtr(c, IL_WORD_SYMBOL, Dict_LookupIntConst(ATTR_SIGNED_INT_4, 0, 0));
        IL_SetNodeType(c, 0, 1);
        return c;
    }
    ILNode* t = IL_NewNode(IL_TEMP);
    IL_SetNodeType(t, 0, pointer ? (1u | TYPECODE_IS_POINTER) : 1u);
    return t;
}

} // namespace

TEST_F(CflowFixture, CompareHeuristics)
{
    for (const CompareCase& c : kCompares) {
        SCOPED_TRACE(c.title);
        // Each row needs a fresh function. The framework has already run SetUp once, so the old
        // state is torn down first, and named is emptied because SetUp does not do it: block('A')
        // would otherwise return a block of the previous function.
        TearDown();
        named.clear();
        SetUp();
        // A diamond without a loop, so that the comparison alone decides the probability.
        graph("A>B A>C B>D C>D D>X");
        if (c.lil) {
            // The second operand gets the negated flag, so exactly one side is the zero.
            ILNode* cmp = binary(IL_INT_COMP, lil_operand(c.zero_first, c.immediate_attributes),
                                 lil_operand(!c.zero_first, c.immediate_attributes));
            IL_SetWord32(cmp, 3, c.condition);
            BBlock_InsertStmt(nullptr, cmp, block('A'), 0);
        } else {
            ILNode* cmp = binary(IL_COMP, operand_node(c.zero_first && !c.pointers, c.pointers),
                                 operand_node(!c.zero_first && !c.pointers, c.pointers));
            IL_SetWord32(cmp, 3, c.condition);
            // The MIL comparison sits below another node, whereas the LIL one above is the
            // statement itself.
            BBlock_InsertStmt(nullptr, unary(IL_ABS, cmp), block('A'), 0);
        }
        analyse();
        // The fixture makes A's first edge, A>B, the TAKEN one; the second must hold the
        // remainder.
        EXPECT_FLOAT_EQ(block('A')->HeadSuccList->BranchProb, c.taken);
        EXPECT_FLOAT_EQ(block('A')->HeadSuccList->Next->BranchProb, 1.0f - c.taken);
    }
    named.clear();
}

// A round trip: the records of one loop are changed, written as statements into an empty block and
// read into new records. The loop has its records even with no directive in its header, so they
// are filled in place.
TEST_F(CflowFixture, DirectivesWrittenBackReadTheSame)
{
    graph("A>B B>C B>D C>B D>X");
    statement('B');
    analyse();
    Loop* l = current_scope->RootLoop->FirstChildLoop;
    ASSERT_NE(l, nullptr);
    PseudoVecDirective* p = l->PseudoVecDirective_;
    p->PvMerge = 1;
    p->MsLatency = 12;
    /* The prefetch members are variables: the pragma written back names them
     * in ID nodes, whose references are registered like any other statement's,
     * so they must be real symbols. */
    DictSymbol* symbols[2];
    for (DictSymbol*& s : symbols) {
        DictSymbol templ{};
        s = Dict_NewSymbol(&templ);
        Sym_SetKind(s, KIND_OBJECT);
        Sym_SetClass(s, CLASS_AUTO);
        s->ByteOrBitSize = 4;
    }
    p->PrefetchSpecified = HashCreate(10, CflowLoopMemSection);
    // Each symbol is its own key and value, which is what the lookups at the end expect to find
    // again.
    for (DictSymbol* s : symbols)
        HashInsert(p->PrefetchSpecified, (HashWord)s, (HashWord)s);
    l->StatementNum = 4321;
    l->LoopOptimizeOptions_->unroll = {4, 1};
    /* a fresh header block receives the records as statements */
    BBlock* h = BBlock_New();
    CflowWriteLoopDirectives(l, h);
    CflowWriteLoopOptions(l, h);
    Loop* copy = CflowNewLoop();
    CflowReadLoopOptions(copy, h, nullptr);
    EXPECT_EQ(copy->StatementNum, 4321);
    EXPECT_EQ(copy->LoopOptimizeOptions_->unroll.value, 4);
    EXPECT_EQ(copy->LoopOptimizeOptions_->unroll.given, 1);
    PseudoVecDirective* q = CflowNewPseudoVecDirective();
    int32_t prefetch_arguments = 0;
    for (ILNode* s : IL_Stmts(h)) {
        ILNode* stmt = IL_Op(s, 1);
        ASSERT_EQ(IL_Kind(stmt), IL_PRAGMA);
        const std::string keyword = Cflow_PragmaKeyword(stmt);
        if (keyword == "prefetch")
            prefetch_arguments = IL_ListLength(stmt);
        CflowReadPseudoVecDirective(q, stmt, keyword.c_str());
    }
    EXPECT_EQ(q->PvMerge, 1);
    EXPECT_EQ(q->MsLatency, 12);
    // One argument for each of the two symbols in the table.
    EXPECT_EQ(prefetch_arguments, 2);
    ASSERT_NE(q->PrefetchSpecified, nullptr);
    for (DictSymbol* s : symbols)
        EXPECT_EQ(HashLookup(q->PrefetchSpecified, (HashWord)s), (HashWord)s);
}

// The split word is matched in any letter case and the text is kept as written. Other option texts
// before or after it do not displace it, unlike BackOptionStrings, where the last text wins.
// "spli" is too short to match.
TEST_F(CflowFixture, SplitLinesTextKeptWithTheLoop)
{
    struct Case {
        std::initializer_list<const char*> texts;
        const char* kept;
    } const cases[] = {
        {{"split@:12,15"}, "split@:12,15"},
        {{"-Ounroll=4", "SPLIT:7"}, "SPLIT:7"},
        {{"Split:3", "-Ofuse=TRUE"}, "Split:3"},
        {{"-Ounroll=4"}, nullptr},
        {{"spli"}, nullptr},
    };
    /* five loops one after the other, headers B D F H J */
    graph("A>B B>C C>B B>D D>E E>D D>F F>G G>F F>H H>I I>H H>J J>K K>J J>X");
    const char headers[] = "BDFHJ";
    // Row k goes to the k-th header. The loops are siblings in the same order, so following
    // NextLoop later pairs each loop with its row again.
    for (size_t k = 0; k < 5; ++k) {
        for (const char* t : cases[k].texts)
            BBlock_InsertStmt(nullptr, info(text_const(t), false), block(headers[k]), 0);
        statement(headers[k]);
    }
    analyse();
    const Loop* l = current_scope->RootLoop->FirstChildLoop;
    for (const Case& c : cases) {
        // Stops the test if fewer than five loops were found, before the missing one is read.
        ASSERT_NE(l, nullptr) << *c.texts.begin();
        if (c.kept)
            EXPECT_STREQ(l->SplitDirectiveText, c.kept) << *c.texts.begin();
        else
            EXPECT_EQ(l->SplitDirectiveText, nullptr) << *c.texts.begin();
        l = l->NextLoop;
    }
}
