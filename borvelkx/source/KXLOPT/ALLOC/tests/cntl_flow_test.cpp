/* Program points, calls and references as the control-flow walk records them,
 * on blocks and statements of the IR fixture: the numbering within a layer,
 * the call records, the order of references in their lists and block ranges,
 * and the node types of statements. */
#include <gtest/gtest.h>

#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_pseudo_vector.h"
#include "MD/register_table.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

// Gives each test one open allocator layer on the blocks of the IR fixture, so a test opens blocks
// with RA_NewBBlock, adds points with RA_NewPPoint and then records references by point number.
// The results are read from the global tables (points, calls, blocks, variables, layers), which
// the tests index afresh for each check. Leaves are built by hand with their type, register or
// symbol words filled in, as the functions under test read these from the node and its parents.
struct ProgramPoints : IrFixture {
    RA_Layer layer{};
    // The function section and the register table exist before the allocator is initialized, and
    // the layer is entered before its points are started; a test can then begin directly with
    // RA_NewBBlock.
    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&RA_MemFunction, "&RA_MemFunction");
        regTableBuild();
        initializeAllocate();
        RA_NewLayer(&layer);
        RA_StartLayerPPoints();
    }
    // Takes down what SetUp and the test body left in global state, with the base fixture last, as
    // it was set up first.
    void TearDown() override
    {
        // These three sections may still be null at the end of a test, so each is tested first;
        // clearing the pointer keeps the next test from seeing a deleted section.
        for (MemSection** s : {&RA_MemAddr, &RA_MemStore, &RA_MemPair})
            if (*s) {
                DeleteMemSection(*s);
                *s = nullptr;
            }
        freeMemSection();
        DeleteMemSection(RA_MemFunction);
        RA_MemFunction = nullptr;
        regTableForget();
        IrFixture::TearDown();
    }
    // Packs the byte size and the sign flag into one attribute word, so a signed word is (4 <<
    // ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED. The node has no parent yet; tests that depend on
    // its context must link it themselves.
    static ILNode* typed_leaf(int kind, uint32_t size, bool is_signed, uint32_t type_kind = ATTR_KIND_INTEGER)
    {
        ILNode* n = IL_NewNode(kind);
        IL_SetNodeType(n, (size << ATTRIB_BYTE_SIZE_SHIFT) | (is_signed ? (uint32_t)ATTRIB_IS_SIGNED : 0u),
                       type_kind);
        return n;
    }
    // Walks the variable's reference list and turns each node field back into its small integer
    // tag. It is meaningful just for references whose node field was filled with a tag; a real
    // node would give a truncated address.
    static std::vector<int> order_of_var(const RA_VarLayer* lv)
    {
        std::vector<int> out;
        for (const RA_Reference* r = lv->first_ref; r; r = r->next_of_var)
            out.push_back((int)(uintptr_t)r->node);
        return out;
    }
};

TEST_F(ProgramPoints, BlocksGetEntryAndExitPointsAndCallsTheirRecords)
{
    // Opening a block adds no point by itself: the two explicit points become 0 and 1, and last is
    // the highest index in use, not a count.
    RA_NewBBlock(pro);
    RA_NewPPoint(nullptr, RA_PP_ORDINARY, nullptr);
    RA_NewPPoint(nullptr, RA_PP_ORDINARY, nullptr);
    EXPECT_EQ(RA_PPointTable.last, 1) << "an empty block has its entry and exit";
    EXPECT_EQ(RA_PPointTable[0].block_no, 0);
    EXPECT_EQ(RA_PPointTable[1].call_no, -1);
    EXPECT_EQ(RA_PPointTable[0].first_ref, nullptr);
    EXPECT_FALSE(RA_BBlockTable[0].flags & RA_BB_FUNC_CALL_EXIT);

    // Point numbers run on across blocks, so this block's points are 2 and 3, and the call at
    // point 3 opens call record 0. The point and the record refer to each other by index.
    RA_NewBBlock(epi);
    RA_NewPPoint(nullptr, RA_PP_ORDINARY, nullptr);
    ILNode* call = IL_NewNode(IL_MACHINE_CALL);
    RA_NewPPoint(call, RA_PP_CALL, nullptr);
    EXPECT_EQ(RA_PPointTable[3].block_no, 1);
    ASSERT_EQ(RA_PPointTable[3].call_no, 0);
    EXPECT_EQ(RA_CallTable[0].call, call);
    EXPECT_EQ(RA_CallTable[0].ppoint_no, 3);
    EXPECT_EQ(RA_CallTable[0].words[0], -1);
    // The call point marks its own block; block 0, which holds ordinary points, was checked above
    // to be without the flag.
    EXPECT_TRUE(RA_BBlockTable[1].flags & RA_BB_FUNC_CALL_EXIT);
    // A millicode point needs its node. The death check runs the statement in a child process, so
    // it adds no point to the tables counted below.
    EXPECT_DEATH(RA_NewPPoint(nullptr, RA_PP_MILLICODE, nullptr), "");

    /* growth keeps the points: the first layer grows by 2048 */
    for (int i = 0; i < 3000; ++i)
        RA_NewPPoint(nullptr, RA_PP_ORDINARY, nullptr);
    // The call index of point 3 is read through the table again, because growing may move the
    // array. 3004 points do not fit one step of 2048, so at least one growth has happened.
    EXPECT_EQ(RA_PPointTable[3].call_no, 0);
    EXPECT_EQ(RA_PPointTable.capacity % 2048, 0);
    // Finishing the layer records its highest point: 4 points from the two blocks plus 3000 from
    // the loop are numbered 0 to 3003.
    RA_FinishLayer();
    EXPECT_EQ(RA_LayerTable[0].last_ppoint, 3003);
}

TEST_F(ProgramPoints, ReferencesKeepProgramPointOrder)
{
    // Block 0 owns points 0 to 3 and block 1 points 4 to 7; the block and point numbers given to
    // add below have to agree with this.
    RA_NewBBlock(pro);
    for (int i = 0; i < 4; ++i)
        RA_NewPPoint(nullptr, RA_PP_ORDINARY, nullptr);
    RA_NewBBlock(epi);
    for (int i = 0; i < 4; ++i)
        RA_NewPPoint(nullptr, RA_PP_ORDINARY, nullptr);
    const int32_t v = RA_NewVariableRecord();
    /* the node field carries a tag here, which the order check reads back; no
     * leaf is read since none is set (REG-like tags are not dereferenced) */
    auto add = [&](int block, int point, int tag) {
        // Zeroed memory gives the reference null links before it is entered in two lists: that of
        // its point first, then that of its variable.
        auto* r = (RA_Reference*)AllocSectionMemZero(RA_MemReference, sizeof(RA_Reference));
        r->block_no = block;
        r->ppoint_no = point;
        r->var_no = v;
        r->dsp_mask = RA_DSP_ANY;
        r->node = reinterpret_cast<ILNode*>((uintptr_t)tag);
        RA_AppendPPointRef(RA_PPointTable.array, point, r);
        RA_InsertVarRef(0, RA_PPointTable.array, v, r);
        return r;
    };
    /* PreferBoundRegister reads the leaf: give the fake references no leaf by
     * making the variable a pseudo-vector value, which asks for none */
    RA_VariableTable[v].type_and_kind = 64u << 5;
    // The references arrive out of point order on purpose, and three of them share point 2, to
    // test both sorting and ties.
    RA_Reference* a = add(0, 2, 1);
    RA_Reference* b = add(0, 1, 2);
    RA_Reference* c = add(0, 2, 3);
    add(1, 6, 4);
    add(0, 3, 5);
    add(0, 2, 6);
    // Sorted by point: tag 2 at point 1, tags 1, 3 and 6 at point 2, tag 5 at point 3, tag 4 at
    // point 6. References at the same point keep the order in which they were inserted.
    EXPECT_EQ(order_of_var(RA_VariableTable[v].current_layer()), (std::vector<int>{2, 1, 3, 6, 5, 4}));
    // The range of a block must follow the sorted list, not arrival: in block 0 the head is tag 2,
    // though tag 1 came first, and the tail is tag 5, though tag 6 came last. Block 1 has tag 4
    // alone.
    RA_RangeList* r0 = RA_RangeOf(&RA_VariableTable[v], 0, false);
    ASSERT_NE(r0, nullptr);
    EXPECT_EQ(r0->head_in_block, b);
    EXPECT_EQ((int)(uintptr_t)r0->tail_in_block->node, 5);
    EXPECT_EQ((int)(uintptr_t)RA_RangeOf(&RA_VariableTable[v], 1, false)->head_in_block->node, 4);
    // The list of a point holds its references in arrival order, so a is followed by c.
    EXPECT_EQ(RA_PPointTable[2].first_ref, a);
    EXPECT_EQ(a->next_at_point, c);
    // The reference c carries ppoint_no 2, so entering it at point 3 must abort.
    EXPECT_DEATH(RA_AppendPPointRef(RA_PPointTable.array, 3, c), "");
    // Each reference allowed any DSP register, so the variable is left unrestricted as well.
    EXPECT_EQ(RA_VariableTable[v].dsp_mask, (uint32_t)RA_DSP_ANY);
}

TEST_F(ProgramPoints, BoundRegistersBecomePreferred)
{
    RA_NewBBlock(pro);
    RA_NewPPoint(nullptr, RA_PP_ORDINARY, nullptr);
    const int32_t v = RA_NewVariableRecord();
    ILNode* temp = IL_NewNode(IL_LIL_TEMP);
    // The register code in a node is one above the register number: code 5 is read back below as
    // register 4.
    lilSetNodeRegister(temp, 5); /* R4 */
    RA_AddReference(0, 0, v, RA_REF_DEF, temp);
    const RA_PreferredReg* p = RA_VariableTable[v].current_layer()->preferred;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->reg_no, 4);
    // Two values share the word: 2 in the low half and a weight of 1 from bit 16 up, which makes
    // 0x10002.
    EXPECT_EQ(p->type_and_weight, 2u | (1u << 16));
    EXPECT_EQ(p->ppoint, 0);
    // The same preference is also reachable from the layer, not just from the variable's own
    // record.
    ASSERT_NE(RA_LayerTable[0].preferred, nullptr);
    EXPECT_EQ(RA_LayerTable[0].preferred->reg_no, 4);
}

TEST_F(ProgramPoints, NodeTypes)
{
    // Each type is a single bit: an unsigned integer of size s gives s itself and a signed one s
    // << 4, so a signed word is 4 << 4 = 64. Floating point has the next bit, 256.
    struct Case {
        uint32_t size;
        bool is_signed;
        uint32_t kind, expected;
    } cases[] = {
        {1, false, ATTR_KIND_INTEGER, 1},   {2, false, ATTR_KIND_INTEGER, 2}, {4, false, ATTR_KIND_INTEGER, 4},
        {8, false, ATTR_KIND_INTEGER, 8},   {1, true, ATTR_KIND_INTEGER, 16}, {2, true, ATTR_KIND_INTEGER, 32},
        {4, true, ATTR_KIND_INTEGER, 64},   {8, true, ATTR_KIND_INTEGER, 128}, {4, true, ATTR_KIND_FLOAT, 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RA_NodeTypeOf(typed_leaf(IL_LIL_TEMP, c.size, c.is_signed, c.kind)), c.expected) << c.size;
    // With no node, and for a bare register, the answer is the same 256 as for floating point.
    EXPECT_EQ(RA_NodeTypeOf(nullptr), 256u);
    EXPECT_EQ(RA_NodeTypeOf(IL_NewNode(IL_REG)), 256u);
    EXPECT_DEATH(RA_NodeTypeOf(typed_leaf(IL_LIL_TEMP, 3, false)), "");
    // A return node carries no type of its own here and takes the one in this global, which is put
    // back to none so that later tests do not inherit it.
    RA_ReturnNodeType = 64;
    EXPECT_EQ(RA_NodeTypeOf(IL_NewNode(IL_LIL_RETURN)), 64u);
    RA_ReturnNodeType = RA_NODE_TYPE_NONE;

    /* a copy between equal integer types takes its destination's type */
    ILNode* copy = typed_leaf(IL_INT_COPY, 4, true);
    // RA_NodeTypeOf is given the copy alone, so it can reach the destination just through the
    // parent link to the assignment; that is why links are set in both directions.
    ILNode* source = typed_leaf(IL_LIL_TEMP, 4, true);
    IL_SetOp(copy, 1, source);
    IL_SetParent(source, copy);
    ILNode* assign = IL_NewNode(IL_LIL_ASSIGN);
    ILNode* destination = typed_leaf(IL_LIL_TEMP, 4, true);
    IL_SetOp(assign, 1, destination);
    IL_SetParent(destination, assign);
    IL_SetOp(assign, 2, copy);
    IL_SetParent(copy, assign);
    EXPECT_EQ(RA_NodeTypeOf(copy), 64u);
}

/* Leaves that denote one value share one variable; a new variable's size,
 * type and memory marks follow its class. */
TEST_F(ProgramPoints, VariablesOfLeaves)
{
    // The references made further down are recorded at point 0, so that point has to exist.
    RA_NewBBlock(pro);
    RA_NewPPoint(nullptr, RA_PP_ORDINARY, nullptr);
    // Returns a new node on each call. Equal variable numbers for two calls with one number
    // therefore show that the temporary's number is the key, not the node's address.
    auto temp = [](int32_t number) {
        ILNode* n = IL_NewNode(IL_LIL_TEMP);
        IL_SetNodeType(n, (4u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
        IL_SetWord32(n, IL_WORD_LIL_TEMP, number);
        return n;
    };
    auto immediate = [](int64_t value, bool sp_offset) {
        ILNode* n = IL_NewNode(IL_IMMEDIATE);
        IL_SetWord(n, 2, (uintptr_t)value);
        IL_SetWord(n, LIL_WORD_IMM_MARKS, sp_offset ? IMM_SP_OFFSET : 0u);
        return n;
    };
    auto reg = [](int32_t code) {
        ILNode* n = IL_NewNode(IL_REG);
        lilSetNodeRegister(n, code);
        return n;
    };
    // A lookup creates the variable at first sight and finds it again afterwards. A temporary
    // keeps its number in value_detail and leaves value at -1, whereas the immediate below keeps
    // its constant in value.
    const int32_t t7 = RA_VariableNoOf(temp(7), 0);
    EXPECT_EQ(RA_VariableNoOf(temp(7), 0), t7);
    EXPECT_NE(RA_VariableNoOf(temp(8), 0), t7);
    EXPECT_EQ(RA_VariableTable[t7].VarAttr, 0x30u);
    EXPECT_EQ(RA_VariableTable[t7].ByteSize, 4);
    EXPECT_EQ(RA_VariableTable[t7].value, -1);
    EXPECT_EQ(RA_VariableTable[t7].value_detail, 7);
    EXPECT_EQ(RA_VariableTable[t7].type_and_kind, RA_CLASS_TEMP << 5);

    const int32_t i5 = RA_VariableNoOf(immediate(5, false), 0);
    EXPECT_EQ(RA_VariableNoOf(immediate(5, false), 0), i5);
    EXPECT_EQ(RA_VariableTable[i5].VarAttr, 0x11u);
    EXPECT_EQ(RA_VariableTable[i5].value, 5);
    const int32_t sp1 = RA_VariableNoOf(immediate(8, true), 0);
    EXPECT_NE(RA_VariableNoOf(immediate(8, true), 0), sp1) << "a stack offset is never shared";
    /* a wide frame offset, a constant of the literal pool: its occurrences
     * share one constant symbol, yet each is revised by its own stack depth */
    ILNode* wide = lilMakeLilConst(208, 0, ATTR_SIGNED_INT_4);
    const int32_t plain = RA_VariableNoOf(wide, 0);
    EXPECT_EQ(RA_VariableNoOf(IL_CopyNode(wide), 0), plain);
    ILNode* frame = IL_CopyNode(wide);
    // The mark goes on the copy, so wide itself stays a plain number; the last lookup of this
    // group relies on that to find plain again.
    Lil_SetField(frame, LF_LilConstIsOffsetFromSP, 1);
    const int32_t sp2 = RA_VariableNoOf(frame, 0);
    EXPECT_NE(sp2, plain) << "a frame offset is not the plain number";
    EXPECT_NE(RA_VariableNoOf(IL_CopyNode(frame), 0), sp2) << "a wide stack offset is never shared";
    EXPECT_EQ(RA_VariableNoOf(IL_CopyNode(wide), 0), plain) << "the plain number is still shared";

    const int32_t r4 = RA_VariableNoOf(reg(5), 0);
    EXPECT_EQ(RA_VariableNoOf(reg(5), 0), r4);
    EXPECT_NE(RA_VariableNoOf(reg(6), 0), r4);
    EXPECT_EQ(RA_VariableTable[r4].value, 4) << "register number of R4";
    EXPECT_EQ(RA_VariableTable[r4].VarAttr, 0u);
    // Number 7 is looked up again after registers and constants have entered the table, to show
    // that keys of different classes do not collide.
    EXPECT_EQ(RA_VariableNoOf(temp(7), 0), t7) << "a register key is not a temporary number";

    /* floating temporaries: single precision is 4 bytes and marked, double 8 */
    ILNode* single = IL_NewNode(IL_LIL_TEMP);
    // For a floating type the attribute word is no byte size: 0 stands for single precision and 1
    // for double, and the variable's ByteSize is derived from that as 4 or 8.
    IL_SetNodeType(single, 0, ATTR_KIND_FLOAT);
    IL_SetWord32(single, IL_WORD_LIL_TEMP, 20);
    const int32_t f = RA_VariableNoOf(single, 0);
    // The low five bits of type_and_kind hold the type, 1 for single and 2 for double here; the
    // class sits above them, which is why other checks shift by 5.
    EXPECT_EQ(RA_VariableTable[f].type_and_kind & 0x1Fu, 1u);
    EXPECT_EQ(RA_VariableTable[f].ByteSize, 4);
    EXPECT_EQ(RA_VariableTable[f].VarAttr, 0x4030u);
    ILNode* dbl = IL_NewNode(IL_LIL_TEMP);
    IL_SetNodeType(dbl, 1, ATTR_KIND_FLOAT);
    IL_SetWord32(dbl, IL_WORD_LIL_TEMP, 21);
    const int32_t d = RA_VariableNoOf(dbl, 0);
    EXPECT_EQ(RA_VariableTable[d].type_and_kind & 0x1Fu, 2u);
    EXPECT_EQ(RA_VariableTable[d].ByteSize, 8);
    EXPECT_EQ(RA_VariableTable[d].VarAttr, 0x30u) << "no 0x4000 in the first pass";

    /* a comparison result is a condition */
    ILNode* assign = IL_NewNode(IL_LIL_ASSIGN);
    ILNode* flag = temp(30);
    ILNode* comp = IL_NewNode(IL_INT_COMP);
    IL_SetOp(assign, 1, flag);
    IL_SetParent(flag, assign);
    IL_SetOp(assign, 2, comp);
    IL_SetParent(comp, assign);
    // The leaf itself is typed as a signed word. Type 3 comes from its context: the parent
    // assignment whose second operand is the comparison.
    EXPECT_EQ(RA_VarTypeOf(flag), 3);

    /* a reference: a temporary bound to no register must come from and go to
     * memory; one bound to R0 need not */
    ILNode* unbound = temp(40);
    // Recording a reference also creates the variable if the leaf has none yet, so the lookup that
    // follows must find it.
    RA_NewReference(unbound, RA_REF_DEF, 0);
    const int32_t u = RA_LookupVariableOfLeaf(unbound);
    EXPECT_EQ(RA_VariableTable[u].VarAttr & 0x3u, 0x3u);
    ASSERT_NE(RA_PPointTable[0].first_ref, nullptr);
    EXPECT_EQ(RA_PPointTable[0].first_ref->var_no, u);
    ILNode* bound = temp(41);
    // Code 1 is R0, since codes are one above register numbers.
    lilSetNodeRegister(bound, 1);
    RA_NewReference(bound, RA_REF_USE, 0);
    EXPECT_EQ(RA_VariableTable[RA_LookupVariableOfLeaf(bound)].VarAttr & 0x3u, 0u);
    // The plain lookup creates nothing: a temporary not met before gives -1.
    EXPECT_EQ(RA_LookupVariableOfLeaf(temp(99)), -1);

    /* identifiers are keyed by their symbol; an extern one is loaded and
     * stored at both ends of its range, and without a data-flow object it
     * stays in memory */
    DictSymbol ext{};
    Sym_SetClass(&ext, CLASS_EXTERN_DEF);
    ILNode* id1 = IL_NewNode(IL_LIL_ID);
    IL_SetNodeType(id1, (4u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
    IL_SetWordPtr(id1, LIL_WORD_ID_SYMBOL, &ext);
    const int32_t vi = RA_VariableNoOf(id1, 0);
    // The copied node holds the same symbol pointer, and so it reaches the same variable.
    EXPECT_EQ(RA_VariableNoOf(IL_CopyNode(id1), 0), vi);
    EXPECT_EQ(RA_VariableTable[vi].type_and_kind >> 5, (uint32_t)RA_CLASS_ID);
    EXPECT_EQ(RA_VariableTable[vi].VarAttr & 0x3Fu, 0x3Fu);
    EXPECT_TRUE(RA_VariableTable[vi].VarAttr & 0x40000u);
    EXPECT_EQ(RA_VariableTable[vi].value_detail, 1) << "extern";
    // An identifier without a symbol has no key, and an addition is not a leaf that denotes a
    // value; both must abort rather than get a variable.
    EXPECT_DEATH(RA_VariableNoOf(IL_NewNode(IL_LIL_ID), 0), "");
    EXPECT_DEATH(RA_VariableNoOf(IL_NewNode(IL_INT_ADD), 0), "");
}

/* On a DSP model each operand of a DSP operation or transfer may take only
 * the registers its instruction field names; an accumulator only A0 or A1,
 * and none where no field takes one.  Other models constrain nothing. */
TEST_F(ProgramPoints, DspOperandsAskForTheRegistersOfTheirFields)
{
    // The processor model is a global and is restored on the last line. The checks in this test
    // are of the EXPECT kind, which carry on after a failure; an ASSERT added here would return
    // early and leave the DSP model set for later tests.
    const uint32_t saved_cpu = opt_back_kx_cpu;
    opt_back_kx_cpu = 8;
    auto fixed = [] { return typed_leaf(IL_LIL_OPT_TEMP, 4, true, ATTR_KIND_FIXED); };
    auto accum = [] { return typed_leaf(IL_LIL_OPT_TEMP, 8, true, ATTR_KIND_ACCUM); };
    // Sets both links. RA_RefDSPMask receives just the leaf and must climb to the operation to
    // learn which operand it is, so a missing parent would hide the context.
    auto bind = [](ILNode* parent, int i, ILNode* child) {
        IL_SetOp(parent, i, child);
        IL_SetParent(child, parent);
    };
    // Builds a DSP operation with the given code; its result is 8 bytes wide for an accumulator
    // and 4 otherwise. The second source may be left out by passing null.
    auto op = [&](int code, ILNode* a, ILNode* b, uint32_t type_kind) {
        ILNode* n = typed_leaf(IL_LIL_DSP, type_kind == ATTR_KIND_ACCUM ? 8 : 4, true, type_kind);
        Lil_SetField(n, LF_LilDspCode, code);
        bind(n, 1, a);
        if (b)
            bind(n, 2, b);
        return n;
    };
    auto assign = [&](ILNode* d, ILNode* v) {
        ILNode* s = IL_NewNode(IL_LIL_ASSIGN);
        bind(s, 1, d);
        bind(s, 2, v);
        return s;
    };
    // Wraps a destination in a pair with DSR, for an operation that writes DSR along with its
    // result. The mask must still be found for a destination inside such a pair.
    auto paired = [](ILNode* d) {
        ILNode* pair = IL_NewNode(IL_PAIR);
        IL_ListAppend(pair, d);
        ILNode* dsr = IL_NewNode(IL_REG);
        lilSetNodeRegister(dsr, KXREG_DSR);
        IL_ListAppend(pair, dsr);
        return pair;
    };
    // Bit n of a mask stands for register n, so the DSP data registers take bits 16 to 23 and the
    // general registers the low bits.
    const uint32_t X0 = 1u << 16, X1 = 1u << 17, Y0 = 1u << 18, Y1 = 1u << 19, A0 = 1u << 20, A1 = 1u << 21,
                   M0 = 1u << 22, M1 = 1u << 23;
    struct Case {
        const char* what;
        ILNode* leaf;
        uint32_t mask;
    };
    std::vector<Case> cases;
    {
        ILNode *a = fixed(), *b = fixed(), *d = fixed();
        assign(paired(d), op(2, a, b, ATTR_KIND_FIXED));
        cases.push_back({"PADD first source", a, X0 | X1 | A0 | A1});
        cases.push_back({"PADD second source", b, Y0 | Y1 | M0 | M1});
        cases.push_back({"PADD fixed-point destination", d, RA_DSP_ANY});
    }
    {
        // An accumulator narrows what its field allows to A0 and A1, for the source as well as for
        // the destination.
        ILNode *a = accum(), *b = fixed(), *d = accum();
        assign(paired(d), op(16, a, b, ATTR_KIND_ACCUM));
        cases.push_back({"PSUB accumulator source", a, A0 | A1});
        cases.push_back({"PSUB accumulator destination", d, A0 | A1});
    }
    {
        // The multiply's two source fields overlap in X0, Y0 and A1, unlike those of PADD, and its
        // destination is assigned directly, without a DSR pair.
        ILNode *a = fixed(), *b = fixed(), *d = fixed();
        assign(d, op(10, a, b, ATTR_KIND_FIXED));
        cases.push_back({"PMULS first source", a, X0 | X1 | Y0 | A1});
        cases.push_back({"PMULS second source", b, X0 | Y0 | Y1 | A1});
        cases.push_back({"PMULS destination", d, A0 | A1 | M0 | M1});
    }
    {
        // Here the shift code alone changes the answer: with the same kind of operands, one shift
        // excludes A0 and A1 and the other accepts any register.
        ILNode *a = fixed(), *c = fixed();
        assign(paired(fixed()), op(15, a, lilMakeImmediate(4, 0), ATTR_KIND_FIXED));
        assign(paired(fixed()), op(14, c, lilMakeImmediate(4, 0), ATTR_KIND_FIXED));
        cases.push_back({"PSHL by a constant", a, X0 | X1 | Y0 | Y1 | M0 | M1});
        cases.push_back({"PSHA by a constant", c, RA_DSP_ANY});
    }
    {
        // Two separate nodes stand for the same register because a node has a single parent link;
        // sharing one would detach it from the first copy.
        ILNode *f = fixed(), *acc = accum(), *from = fixed();
        ILNode* r = IL_NewNode(IL_REG);
        lilSetNodeRegister(r, 3);
        ILNode* r2 = IL_NewNode(IL_REG);
        lilSetNodeRegister(r2, 3);
        ILNode* c1 = typed_leaf(IL_SPECIAL_COPY, 4, true, ATTR_KIND_FIXED);
        bind(c1, 1, r);
        assign(f, c1);
        ILNode* c2 = typed_leaf(IL_SPECIAL_COPY, 8, true, ATTR_KIND_ACCUM);
        // The transfer field offers X0, X1, Y0, Y1 and A0, and an accumulator fits A0 or A1, which
        // leaves A0 alone.
        bind(c2, 1, r2);
        assign(acc, c2);
        // This copy is not placed in an assignment: its own integer type and its operand are
        // enough to tell a transfer out of a DSP register.
        ILNode* c3 = typed_leaf(IL_SPECIAL_COPY, 4, true, ATTR_KIND_INTEGER);
        bind(c3, 1, from);
        cases.push_back({"fixed-point value from a general register", f, X0 | X1 | Y0 | Y1 | A0});
        cases.push_back({"accumulator from a general register", acc, A0});
        cases.push_back({"fixed-point value into a general register", from, X0 | X1 | Y0 | Y1 | A0});
    }
    {
        ILNode* base = typed_leaf(IL_LIL_OPT_TEMP, 4, true);
        ILNode* load = typed_leaf(IL_LOAD, 4, true, ATTR_KIND_FIXED);
        bind(load, 1, base);
        bind(load, 2, lilMakeImmediate(0, 0));
        assign(fixed(), load);
        // 0x3C has bits 2 to 5 set, so the address may be in R2 to R5.
        cases.push_back({"address of a DSP transfer", base, 0x3Cu});
    }
    for (const Case& c : cases)
        EXPECT_EQ(RA_RefDSPMask(c.leaf), c.mask) << c.what;
    {
        // PADD's second source takes Y0, Y1, M0 or M1 and an accumulator needs A0 or A1, so
        // nothing remains and the lookup aborts. The same tree is then asked again under another
        // model, where neither operand is restricted.
        ILNode *a = fixed(), *b = accum();
        assign(paired(fixed()), op(2, a, b, ATTR_KIND_FIXED));
        EXPECT_DEATH(RA_RefDSPMask(b), "illegal position") << "no Y-side register is an accumulator";
        opt_back_kx_cpu = 1;
        EXPECT_EQ(RA_RefDSPMask(b), (uint32_t)RA_DSP_ANY);
        EXPECT_EQ(RA_RefDSPMask(a), (uint32_t)RA_DSP_ANY);
    }
    opt_back_kx_cpu = saved_cpu;
}

/* Pseudo-vector values: a value whose references are all elements stays
 * whole and loses its attributes; one with plain references too gives its
 * elements to a new variable, which stays the pseudo-vector value, while it
 * becomes an ordinary divided variable.  Without dependences on plain nodes
 * no boundary copy is made. */
TEST_F(ProgramPoints, PseudoVectorValuesSplitIntoElementsAndPlainReferences)
{
    // The points are 0 to 4. The values below use 0 to 3 at most, so point 4 stays free to show
    // whether a boundary copy was added.
    RA_NewBBlock(pro);
    for (int i = 0; i < 5; ++i)
        RA_NewPPoint(nullptr, RA_PP_ORDINARY, nullptr);
    RA_FinishLayer();
    MemSection* work = nullptr;
    CreateMemSection(&work, "&raMemDivideWork");
    // The leaves keep pointers into this vector, so it must not be resized. All eight records are
    // used: two for the first value, four for the second and two for the leaves at the end;
    // another leaf needs a larger size here.
    std::vector<RefPoint> records(8);
    size_t next_record = 0;
    auto leaf = [&](int16_t position) {
        ILNode* n = typed_leaf(IL_LIL_OPT_TEMP, 4, true);
        records[next_record] = RefPoint{};
        records[next_record].PseudoVecPosition = position;
        IL_SetWordPtr(n, IL_WORD_REFPOINT, &records[next_record++]);
        return n;
    };
    // Makes a pseudo-vector value with one reference per position, at points 0, 1, 2 and so on,
    // the first a definition and the rest uses. The class is set before the references are added,
    // and VarAttr starts at 3 so that its clearing can be seen.
    auto value = [&](std::initializer_list<int16_t> positions) {
        const int32_t v = RA_NewVariableRecord();
        RA_VariableTable[v].type_and_kind = 64u << 5;
        RA_VariableTable[v].VarAttr = 0x3;
        int32_t point = 0;
        for (int16_t position : positions) {
            ILNode* n = leaf(position);
            RA_VariableTable[v].leaf = n;
            RA_AddReference(0, point, v, point == 0 ? RA_REF_DEF : RA_REF_USE, n);
            ++point;
        }
        return v;
    };

    // Both positions are non-zero, so both references are elements. The variable keeps its class
    // and no record is added.
    const int32_t all = value({2, 3});
    const int32_t last = RA_VariableTable.last;
    RA_SplitPseudoVector(all, work);
    EXPECT_EQ(RA_VariableTable.last, last) << "nothing to split off";
    EXPECT_EQ(RA_VariableTable[all].VarAttr, 0u);
    EXPECT_EQ(RA_VariableTable[all].type_and_kind >> 5, 64u);

    // Position 0 marks a plain reference; 5 and -1 are both elements, so a negative position
    // counts as one too. The references at points 0 and 2 stay with the old variable and those at
    // 1 and 3 move to the new one.
    const int32_t mixed = value({0, 5, 0, -1});
    RA_SplitPseudoVector(mixed, work);
    ASSERT_EQ(RA_VariableTable.last, mixed + 1);
    const int32_t elements = mixed + 1;
    EXPECT_EQ(RA_VariableTable[mixed].VarAttr & 0x200u, 0x200u);
    // The shift binds tighter than the mask, so this tests the pseudo-vector bit within the class:
    // cleared in the old variable, set in the new one.
    EXPECT_EQ(RA_VariableTable[mixed].type_and_kind >> 5 & 64u, 0u);
    EXPECT_EQ(RA_VariableTable[elements].VarAttr, 0u);
    EXPECT_EQ(RA_VariableTable[elements].type_and_kind >> 5 & 64u, 64u);
    std::vector<int> plain_points, element_points;
    for (const RA_Reference* r = RA_VariableTable[mixed].current_layer()->first_ref; r; r = r->next_of_var)
        plain_points.push_back(r->ppoint_no);
    for (const RA_Reference* r = RA_VariableTable[elements].current_layer()->first_ref; r; r = r->next_of_var) {
        element_points.push_back(r->ppoint_no);
        // A moved reference must also name its new owner, not just hang in that variable's list.
        EXPECT_EQ(r->var_no, elements);
    }
    EXPECT_EQ(plain_points, (std::vector<int>{0, 2}));
    EXPECT_EQ(element_points, (std::vector<int>{1, 3}));
    EXPECT_EQ(RA_PPointTable[4].first_ref, nullptr) << "no boundary copy";
    EXPECT_TRUE(hasNoPseudoVectorElement(leaf(0)));
    EXPECT_FALSE(hasNoPseudoVectorElement(leaf(7)));
    // The work section belongs to this test and not to the fixture, so it is deleted here.
    DeleteMemSection(work);
}

} // namespace
