/* Dead-code removal on reference points, on allocated LIL built by hand: the
 * register leaves are references of the registers' Objects, whose flow
 * dependences the data flow computes before the pass runs. */
#include <string>
#include <vector>

#include "IL_Tree/il_walk.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/REDUCE/classic.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R5 = 6, R6 = 7, SR = 18;

struct DeadCodeOnRefs : AllocatedLilFixture {
    static ILNode* op(int32_t kind, ILNode* a, ILNode* b, uint32_t word3 = 0)
    {
        ILNode* n = binary(kind, a, b);
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        IL_SetWord(n, 3, word3);
        return n;
    }
    /* reg := a + b, with the add's T-bit marks */
    static ILNode* add(int32_t reg, int32_t a, int32_t b, uint32_t t_marks = 0)
    {
        return binary(IL_LIL_ASSIGN, ref(true, reg), op(IL_INT_ADD, ref(false, a), ref(false, b), t_marks));
    }
    /* T := a == b */
    static ILNode* compare(int32_t a, int32_t b)
    {
        return binary(IL_LIL_ASSIGN, ref(true, SR, 0), op(IL_INT_COMP, ref(false, a), ref(false, b)));
    }
    /* the statements, then the return that reads R0 */
    void code(std::initializer_list<ILNode*> stmts)
    {
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, ref(false, R0));
        std::vector<ILNode*> all(stmts);
        all.push_back(ret);
        for (ILNode* s : all) {
            BBlock_InsertStmt(nullptr, s, block('A'), 0);
            Register_RefPoints_Of_Tree(s);
        }
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
    }
    /* the destination registers of block A's statements, in order */
    std::vector<int32_t> destinations()
    {
        std::vector<int32_t> v;
        BBlock* a = block('A');
        if (a->Stmt)
            for (ILNode* h : IL_Stmts(a))
                if (IL_Kind(IL_Op(h, 1)) == IL_LIL_ASSIGN)
                    v.push_back(Lil_OptRegNo(IL_Op(IL_Op(h, 1), 1)));
        return v;
    }
};

constexpr uint32_t READS_T = 0x80, WRITES_T = 0x40;

TEST_F(DeadCodeOnRefs, UnreadDefinitionGoesAndTheReturnedValueStays)
{
    code({add(R5, R1, R2), add(R6, R1, R2), add(R0, R6, R1)});
    DeadCodeRemovalOnRefs();
    EXPECT_EQ(destinations(), (std::vector<int32_t>{R6, R0}));
}

/* The T bit is live at the block's end, and while a later statement that
 * stays may read it; a compare that writes it without reading it ends it. */
struct TBitCase {
    const char* name;
    bool compare_between;
    bool read_after;
    bool last;
    std::vector<int32_t> expected;
    bool read_as_value = false;
};

struct DeadCodeTBit : DeadCodeOnRefs, testing::WithParamInterface<TBitCase> {};

TEST_P(DeadCodeTBit, AnAssignmentThatWritesTheTBitStaysWhileTheBitMayBeRead)
{
    const TBitCase& c = GetParam();
    if (c.read_as_value) {
        /* R0 := T (a MOVT) reads the bit as a value leaf */
        ILNode* movt = IL_NewNode(IL_INT_COPY);
        ILNode* t = ref(false, SR, 0);
        IL_SetOp(movt, 1, t);
        IL_SetParent(t, movt);
        lilSetNodeAttr(movt, ATTR_SIGNED_INT_4);
        code({add(R5, R1, R2, WRITES_T), binary(IL_LIL_ASSIGN, ref(true, R0), movt), compare(R1, R2)});
    } else if (c.last)
        code({add(R0, R1, R2), add(R5, R1, R2, WRITES_T)});
    else if (c.compare_between)
        code({add(R5, R1, R2, WRITES_T), compare(R1, R2), add(R0, R1, R2, c.read_after ? READS_T : 0)});
    else
        code({add(R5, R1, R2, WRITES_T), add(R0, R1, R2, c.read_after ? READS_T : 0)});
    DeadCodeRemovalOnRefs();
    EXPECT_EQ(destinations(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeadCodeTBit,
    testing::Values(TBitCase{"LastInTheBlock", false, false, true, {R0, R5}},
                    TBitCase{"ReadByALaterCarry", false, true, false, {R5, R0}},
                    TBitCase{"NotReadAgain", false, false, false, {R5, R0}},
                    TBitCase{"ACompareWritesItFirst", true, true, false, {SR, R0}},
                    TBitCase{"ReadAsAValueBeforeACompare", false, false, false, {R5, R0, SR}, true}),
    [](const testing::TestParamInfo<TBitCase>& i) { return std::string(i.param.name); });

/* A register that a plain register leaf also names has references the data
 * flow does not see: its definition stays. */
TEST_F(DeadCodeOnRefs, ARegisterAPlainLeafNamesKeepsItsDefinition)
{
    ILNode* plain = IL_NewNode(IL_REG);
    Lil_SetField(plain, LF_RegNo, R5);
    ILNode* reader = IL_NewNode(IL_LIL_RETURN);
    IL_ListAppend(reader, plain);
    code({add(R5, R1, R2), add(R6, R1, R2), add(R0, R1, R2)});
    BBlock_InsertStmt(nullptr, reader, block('A'), 0);
    DeadCodeRemovalOnRefs();
    EXPECT_EQ(destinations(), (std::vector<int32_t>{R5, R0}));
}

/* The destinations besides registers: a named variable (not tied to a
 * register, no member of an aggregate, its address not taken, not volatile)
 * and a temporary not yet given a register lose their unread definitions;
 * a temporary already tied to a register keeps its own. */
struct DestinationCase {
    const char* name;
    uint32_t symbol_marks; /* added to the variable's symbol */
    bool temporary;
    int32_t tied_register;
    bool read_later;
    bool deleted;
};

struct DeadCodeDestinations : DeadCodeOnRefs, testing::WithParamInterface<DestinationCase> {};

TEST_P(DeadCodeDestinations, WhichUnreadDefinitionsGo)
{
    const DestinationCase& c = GetParam();
    Object* o;
    if (c.temporary) {
        o = Create_Temp_Object(IL_GetNodeType(ref(false, R1)));
    } else {
        DictSymbol* s = symbol('V');
        s->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
        s->TypeInfo |= c.symbol_marks;
        o = Get_Object_Of_Symbol(s);
    }
    auto leaf = [&](bool define) {
        ILNode* n = Make_Ref_Node_Of_Object(o, define ? REF_DEFINE : REF_USE);
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        if (c.tied_register)
            setRequiredRegNo(n, c.tied_register, 1);
        return n;
    };
    ILNode* dst = leaf(true);
    ASSERT_EQ(IL_Kind(dst), c.temporary ? IL_LIL_OPT_TEMP : IL_LIL_OPT_ID);
    ILNode* def = binary(IL_LIL_ASSIGN, dst, op(IL_INT_ADD, ref(false, R1), ref(false, R2)));
    if (c.read_later)
        code({def, binary(IL_LIL_ASSIGN, ref(true, R0), op(IL_INT_ADD, leaf(false), ref(false, R2)))});
    else
        code({def, add(R0, R1, R2)});
    DeadCodeRemovalOnRefs();
    bool found = false;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
        found = found || IL_Op(h, 1) == def;
    EXPECT_EQ(found, !c.deleted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeadCodeDestinations,
    testing::Values(DestinationCase{"AVariable", 0, false, 0, false, true},
                    DestinationCase{"AVariableReadLater", 0, false, 0, true, false},
                    DestinationCase{"AStructureMember", TI_IS_STRUCT_MEMBER, false, 0, false, false},
                    DestinationCase{"AUnionMember", TI_IS_UNION_MEMBER, false, 0, false, false},
                    DestinationCase{"AVariableWhoseAddressIsTaken", TI_ADDRESS_IS_TAKEN, false, 0, false, false},
                    DestinationCase{"AVolatileVariable", TI_IS_VOLATILE_QUALIFIED, false, 0, false, false},
                    DestinationCase{"AVariableTiedToARegister", 0, false, R5, false, false},
                    DestinationCase{"ATemporary", 0, true, 0, false, true},
                    DestinationCase{"ATemporaryTiedToARegister", 0, true, R5, false, false}),
    [](const testing::TestParamInfo<DestinationCase>& i) { return std::string(i.param.name); });

} // namespace
