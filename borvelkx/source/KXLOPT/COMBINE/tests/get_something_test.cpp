/* Operand classes and the location matrix, on leaves built by hand: the
 * matrix's cells against the table written out independently, a table of
 * leaf pairs with their answers, and the statement questions (the operation
 * of a statement, carries and borrows still wanted, a value needed after a
 * reference, arrays, statement order). */
#include <string>
#include <vector>

#include "KXLOPT/COMBINE/get_something.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "MD/md_regs.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R3 = 4, R4 = 5;

struct LeafQueries : AllocatedLilFixture {
    ILNode* lil_id(char c, bool array = false)
    {
        DictSymbol* s = symbol(c);
        if (array)
            s->TypeInfo |= TI_IS_ARRAY;
        ILNode* n = IL_NewNode(IL_LIL_ID);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
        return typed(n);
    }
    ILNode* base_address(char c)
    {
        ILNode* n = IL_NewNode(IL_BASE_ADDRESS);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, symbol(c));
        return typed(n);
    }
    static ILNode* reg(int32_t r, int32_t part = LILREG_PART_PAIR)
    {
        ILNode* n = IL_NewNode(IL_REG);
        Lil_SetField(n, LF_RegNo, r);
        Lil_SetField(n, LF_RegPart, part);
        return n;
    }
    static ILNode* lil_const(int32_t v)
    {
        ILNode* n = IL_NewNode(IL_LIL_CONST);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)v, v < 0 ? ~0u : 0u));
        return typed(n);
    }
    Object* temp_object(int32_t no)
    {
        auto it = temps.find(no);
        if (it != temps.end())
            return it->second;
        TypePair t{};
        Attr_FromAttrCode(&t.Attribute, ATTR_SIGNED_INT_4);
        t.TypeCode = 1;
        return temps[no] = Create_Temp_Object(t);
    }
    ILNode* opt_temp(int32_t no) { return Make_Ref_Node_Of_Object(temp_object(no), REF_USE); }
    ILNode* opt_id(char c, bool array = false)
    {
        DictSymbol* s = symbol(c);
        if (array)
            s->TypeInfo |= TI_IS_ARRAY;
        Object* o = Get_Object_Of_Symbol(s);
        return Make_Ref_Node_Of_Object(o, REF_USE);
    }
    std::map<int32_t, Object*> temps;
};

/* The matrix as it is specified: a routine ('R') or the constant answer. */
TEST_F(LeafQueries, TheMatrixCellsAreTheTableOfLeafKindPairs)
{
    const char* rows[LEAF_CLASS_COUNT] = {
        "R0111111" "1", /* BASE_ADDRESS */
        "00000000" "0", /* IMMEDIATE */
        "10R10101" "1", /* LIL_CONST */
        "101R1111" "1", /* LIL_ID */
        "1001R1R1" "1", /* LIL_OPT_ID */
        "10111R11" "1", /* LIL_TEMP */
        "1001R1R1" "1", /* LIL_OPT_TEMP */
        "1011111R" "R", /* REG */
        "1011111R" "R", /* OPT_REG */
    };
    for (int i = 0; i < LEAF_CLASS_COUNT; ++i)
        for (int j = 0; j < LEAF_CLASS_COUNT; ++j) {
            const LocationCell& c = locationMatrix[i][j];
            const char want = rows[i][j];
            SCOPED_TRACE("row " + std::to_string(i) + " column " + std::to_string(j));
            if (want == 'R') {
                EXPECT_NE(c.compare, nullptr);
            } else {
                EXPECT_EQ(c.compare, nullptr);
                EXPECT_EQ(c.constant, want - '0');
            }
        }
    /* the two cells below the diagonal that take their leaves the other way */
    EXPECT_TRUE(locationMatrix[LEAF_LIL_OPT_TEMP][LEAF_LIL_OPT_ID].swapped);
    EXPECT_TRUE(locationMatrix[LEAF_OPT_REG][LEAF_REG].swapped);
    EXPECT_FALSE(locationMatrix[LEAF_REG][LEAF_OPT_REG].swapped);
}

TEST_F(LeafQueries, PairsOfLeavesCompareAsTheSameOverlappingOrUnrelatedLocations)
{
    statements({});
    struct Case {
        const char* name;
        ILNode* a;
        ILNode* b;
        int32_t want;
    };
    const std::vector<Case> cases = {
        {"R3 and R3, whole registers", ref(false, R3), ref(false, R3), -1},
        {"R3 whole and R3 _L", ref(false, R3), ref(false, R3, 0), 1},
        {"R3 _L and R3 _R", ref(false, R3, 0), ref(false, R3, 1), 0},
        {"R3 and R4", ref(false, R3), ref(false, R4), 0},
        {"one temporary twice, unbound", opt_temp(1), opt_temp(1), -1},
        {"two temporaries", opt_temp(1), opt_temp(2), 0},
        {"an immediate and itself", imm(5), imm(5), 0},
        {"an immediate and a register", imm(5), ref(false, R3), 0},
        {"a constant and a variable reference", lil_const(7), opt_id('V'), 0},
        {"a constant and a plain variable", lil_const(7), lil_id('V'), 1},
        {"one constant twice", lil_const(7), lil_const(7), -1},
        {"two constants", lil_const(7), lil_const(8), 0},
        {"one plain variable twice", lil_id('V'), lil_id('V'), -1},
        {"two plain variables", lil_id('V'), lil_id('W'), 0},
        {"one base address twice", base_address('V'), base_address('V'), -1},
        {"plain R3 twice", reg(R3), reg(R3), -1},
        {"plain R3 and R3 _L", reg(R3), reg(R3, 0), 1},
        {"plain R3 and R3's reference", reg(R3), ref(false, R3), -1},
        {"R3's reference and plain R3 _L", ref(false, R3), reg(R3, 0), 1},
        {"a temporary and a variable", opt_temp(1), opt_id('V'), 0},
        {"one variable twice", opt_id('V'), opt_id('V'), -1},
        {"one array twice, unbound: may overlap", opt_id('Y', true), opt_id('Y', true), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareLocation(c.a, c.b), c.want) << c.name;
}

TEST_F(LeafQueries, AnUnoptimizableObjectMayOverlapAnything)
{
    statements({});
    ILNode* a = opt_temp(1);
    ILNode* b = opt_temp(1);
    EXPECT_EQ(compareLocation(a, b), -1);
    RP(a)->Object->AnalysisLevel = UNOPTIMIZABLE;
    EXPECT_EQ(compareLocation(a, b), 1);
    EXPECT_FALSE(isSameLocation(a, b));
    RP(a)->Object->AnalysisLevel = FULL_DEPENDENCE;
}

TEST_F(LeafQueries, RegisterNumbersAndArraysOfEachLeafKind)
{
    statements({});
    ILNode* bound = lil_id('V');
    Lil_SetField(bound, LF_LilIdRequiredRegNo, R4);
    EXPECT_EQ(getLeafRegNo(bound), R4);
    EXPECT_EQ(getLeafRegNo(ref(false, R3, 0)), R3);
    EXPECT_EQ(getLeafRegPart(ref(false, R3, 0)), 0);
    EXPECT_EQ(getLeafRegNo(reg(R1)), R1);
    EXPECT_EQ(getLeafRegNo(opt_temp(1)), 0);
    EXPECT_EQ(isArrayLeaf(lil_id('Y', true)), -1);
    EXPECT_EQ(isArrayLeaf(lil_id('V')), 0);
    EXPECT_EQ(isArrayLeaf(opt_id('Y', true)), -1);
    EXPECT_EQ(isArrayLeaf(opt_temp(1)), 1);
    EXPECT_EQ(isArrayLeaf(reg(R1)), 1);
    ILNode* no_symbol = IL_NewNode(IL_LIL_ID);
    EXPECT_EQ(isArrayLeaf(no_symbol), 0);
}

TEST_F(LeafQueries, TheOperationAndRegisterOperandOfEachStatementForm)
{
    ILNode* ld = typed(binary(IL_LOAD, ref(false, R4), imm(0)));
    IL_SetOp(ld, 3, lil_id('M'));
    IL_SetParent(IL_Op(ld, 3), ld);
    ILNode* load = binary(IL_LIL_ASSIGN, ref(true, R1), ld);
    ILNode* st = typed(binary(IL_STORE, ref(false, R4), imm(4)));
    IL_SetOp(st, 3, lil_id('M'));
    IL_SetParent(IL_Op(st, 3), st);
    ILNode* store = binary(IL_LIL_ASSIGN, st, ref(false, R1));
    ILNode* ret = IL_NewNode(IL_LIL_RETURN);
    statements({load, store});
    BBlock_InsertStmt(nullptr, ret, block('A'), 0);
    EXPECT_EQ(getOperationOfStmtHead(IL_GetStmtHead(load)), ld);
    EXPECT_EQ(getOperationOfStmtHead(IL_GetStmtHead(store)), st);
    EXPECT_EQ(getOperationOfStmtHead(IL_GetStmtHead(ret)), ret);
    EXPECT_EQ(getRegisterOperandOfAssign(load), IL_Op(load, 1));
    EXPECT_EQ(getRegisterOperandOfAssign(store), IL_Op(store, 2));
    ILNode* head = IL_GetStmtHead(ret);
    IL_DetachNode(ret);
    EXPECT_EQ(getOperationOfStmtHead(head), head);
    EXPECT_EXIT(getOperationOfStmtHead(ld), ::testing::ExitedWithCode(11), "");
}

TEST_F(LeafQueries, AValueIsNeededUntilItsNextFullDefinition)
{
    /* r3 := r1; r4 := r3; r3 := r4; r0 := r4 (R0 is read by the return) */
    ILNode* s1 = binary(IL_LIL_ASSIGN, ref(true, R3), typed(unary(IL_INT_COPY, ref(false, R1))));
    ILNode* s2 = binary(IL_LIL_ASSIGN, ref(true, R4), typed(unary(IL_INT_COPY, ref(false, R3))));
    ILNode* s3 = binary(IL_LIL_ASSIGN, ref(true, R3), typed(unary(IL_INT_COPY, ref(false, R4))));
    ILNode* s4 = binary(IL_LIL_ASSIGN, ref(true, R0), typed(unary(IL_INT_COPY, ref(false, R4))));
    statements({s1, s2, s3, s4});
    EXPECT_EQ(isValueNeededAfter(IL_Op(IL_Op(s2, 2), 1)), 0);  /* r3's use, then r3 := */
    EXPECT_EQ(isValueNeededAfter(IL_Op(s2, 1)), -1);           /* r4 read later */
    EXPECT_EQ(isValueNeededAfter(IL_Op(s3, 1)), 0);            /* r3 dead at the exit */
    EXPECT_EQ(isValueNeededAfter(IL_Op(s4, 1)), -1);           /* R0 read by the return */
    RP(IL_Op(s3, 1))->RefFlagWord |= RF_HasDependenceToOutside;
    EXPECT_EQ(isValueNeededAfter(IL_Op(s3, 1)), -1);
}

TEST_F(LeafQueries, ACarryIsWantedByALaterUserOrTheBlockEndAtLevelTwo)
{
    auto add = [](uint32_t flags) {
        ILNode* op = typed(binary(IL_INT_ADD, ref(false, R1), ref(false, R3)));
        IL_SetWord(op, 3, flags);
        return binary(IL_LIL_ASSIGN, ref(true, R1), op);
    };
    ILNode* last = add(LIL_FLAG_SETS_CARRY);
    ILNode* used = add(LIL_FLAG_SETS_CARRY);
    ILNode* user = add(LIL_FLAG_USES_CARRY);
    ILNode* reset = add(LIL_FLAG_SETS_CARRY);
    ILNode* plain = add(0);
    statements({plain, used, user, reset, last});
    struct Case {
        const char* name;
        ILNode* stmt;
        int32_t level;
        int32_t want;
    };
    const Case cases[] = {
        {"read by the next add", used, 2, -1},
        {"set again before any read", user, 2, 0},
        {"no carry set", plain, 2, 0},
        {"last set, level 2", last, 2, -1},
        {"last set, level 1", last, 1, 0},
        {"read later, level 0", used, 0, 0},
    };
    /* the return follows 'last': it neither reads nor sets the carry */
    for (const Case& c : cases) {
        opt_lopt_level_of_carry_borrows_dependence = c.level;
        EXPECT_EQ(hasCarryBorrowDependence(IL_GetStmtHead(c.stmt)), c.want) << c.name;
    }
    opt_lopt_level_of_carry_borrows_dependence = 2;
    (void)reset;
}

TEST_F(LeafQueries, StatementOrderAndTheNewCompare)
{
    ILNode* s1 = binary(IL_LIL_ASSIGN, ref(true, R3), typed(unary(IL_INT_COPY, ref(false, R1))));
    ILNode* s2 = binary(IL_LIL_ASSIGN, ref(true, R4), typed(unary(IL_INT_COPY, ref(false, R3))));
    statements({s1, s2});
    EXPECT_EQ(compareStmtOrder(s1, s2), 0);
    EXPECT_EQ(compareStmtOrder(s2, s1), -1);
    EXPECT_EQ(compareStmtOrder(s1, s1), 0);
    EXPECT_EQ(compareStmtOrder(nullptr, s1), 1);
    ILNode* operand = ref(false, R1);
    ILNode* c = makeCompareNode(nullptr, operand);
    EXPECT_EQ(IL_Kind(c), IL_INT_COMP);
    ILNode* filler = IL_Op(c, 1);
    EXPECT_EQ(IL_Kind(filler), IL_REG);
    EXPECT_EQ(Lil_GetField(filler, LF_RegNo), 0);
    EXPECT_EQ(Lil_GetField(filler, LF_RegPart), LILREG_PART_PAIR);
    EXPECT_EQ(IL_Parent(filler), c);
    EXPECT_EQ(IL_Op(c, 2), operand);
    EXPECT_EQ(IL_Parent(operand), c);
}

} // namespace
