// Interprocedural value records: normalisation, meet, transfer over a node
// and the folding of constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_cfs_mgr.h"
#include "IP_DFLOW/ipd_il_mgr.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "IP_DFLOW/tests/ipd_test_objects.h"

namespace {

// Each test starts with a new string pool, object table and section, and with three integer
// variables x, y and z registered in that table.
struct IpdValueTest : IrFixture {
    MemSection* section = nullptr;
    IP_Object *x = nullptr, *y = nullptr, *z = nullptr;
    void SetUp() override
    {
        IrFixture::SetUp();
        // The string pool and the object table must be ready before var() below, which interns the
        // name and then looks the object up by the interned pointer.
        IPD_Init_String_Pool();
        IPD_Init_Record_Pools();
        IPD_Init_Object_Table();
        CreateMemSection(&section, "ipd_value_test");
        x = var("x");
        y = var("y");
        z = var("z");
    }
    void TearDown() override
    {
        // Taken down in the reverse order: values point to objects, and the objects' keys hold
        // pointers into the string pool, so the pool goes last.
        DeleteMemSection(section);
        IPD_Term_Object_Table();
        IPD_Term_String_Pool();
        IrFixture::TearDown();
    }
    static IP_Object* var(const char* name) { return ipd_test_int_var(name); }
    // Puts a record "o is v" in front of next, so nested calls read in list order: konst(x, 1,
    // konst(y, 2)) is x, then y. A negative v gets a high word of all ones, as the dictionary
    // takes a constant in two words; -7 is passed as 0xFFFFFFF9 and 0xFFFFFFFF.
    IPD_Value* konst(IP_Object* o, int32_t v, IPD_Value* next = nullptr, int code = ATTR_SIGNED_INT_4)
    {
        IPD_Value* r = IPD_New_Values(section, 1);
        r->Object = o;
        r->Exp.ExpKind = IPD_EXP_CONST;
        IPD_Set_Const(&r->Exp.Const, Dict_LookupIntConst(code, static_cast<uint32_t>(v), v < 0 ? ~0u : 0u));
        r->Next = next;
        return r;
    }
    // Without an operator the record says o equals rhs; with one it says o equals rhs op c.
    IPD_Value* rel(IP_Object* o, IP_Object* rhs, int op = 0, int32_t c = 0, IPD_Value* next = nullptr)
    {
        // With an operator, konst has already filled the constant and linked next; the other
        // branch starts from an empty record, which is why Next is set below for op 0 alone.
        IPD_Value* r = op ? konst(o, c, next) : IPD_New_Values(section, 1);
        r->Object = o;
        r->Exp.ExpKind = op ? IPD_EXP_OBJECT_BINOP_CONST : IPD_EXP_OBJECT;
        r->Exp.BinOpCode = op;
        r->Exp.RhsObject = rhs;
        if (!op) r->Next = next;
        return r;
    }
    // A record that says o was given a value that is not known. It differs from having no record:
    // it cancels other records of o in the same list.
    IPD_Value* other(IP_Object* o, IPD_Value* next = nullptr)
    {
        IPD_Value* r = IPD_New_Values(section, 1);
        r->Object = o;
        r->Exp.ExpKind = IPD_EXP_OTHER_RVALUE;
        r->Next = next;
        return r;
    }
    /* "x=7 y=y" style text of a list */
    std::string text(const IPD_Value* list)
    {
        std::string out;
        for (const IPD_Value* v = list; v; v = v->Next) {
            if (!out.empty()) out += ' ';
            // Key.Name holds the interned name's pointer as an integer, so the cast gives back the
            // text.
            out += reinterpret_cast<const char*>(v->Object->Key.Name);
            out += '=';
            int64_t k = 0;
            switch (v->Exp.ExpKind) {
            case IPD_EXP_CONST:
                IPD_Const_To_Int(&v->Exp.Const.head, &k);
                out += std::to_string(k);
                break;
            case IPD_EXP_OBJECT:
                out += reinterpret_cast<const char*>(v->Exp.RhsObject->Key.Name);
                break;
            case IPD_EXP_OBJECT_BINOP_CONST:
                IPD_Const_To_Int(&v->Exp.Const.head, &k);
                out += reinterpret_cast<const char*>(v->Exp.RhsObject->Key.Name);
                // Addition is the one operator spelled out; another one shows as a question mark
                // and makes the comparison fail visibly.
                out += v->Exp.BinOpCode == IPD_BINOP_ADD ? "+" : "?";
                out += std::to_string(k);
                break;
            default:
                out += "?";
            }
        }
        return out;
    }
    /* the text of a list with its records in name order */
    std::string sorted(const IPD_Value* list)
    {
        std::vector<std::string> parts;
        for (const IPD_Value* v = list; v; v = v->Next) {
            // A copy with its link cut lets text() write one record while the real list stays
            // linked.
            IPD_Value one = *v;
            one.Next = nullptr;
            parts.push_back(text(&one));
        }
        std::sort(parts.begin(), parts.end());
        std::string out;
        for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
        return out;
    }
    // Objects are entered by address, the form in which the value functions take their sets; the
    // list is ordered by address and not by name.
    IPD_List* set(std::initializer_list<IP_Object*> objects)
    {
        IPD_List* l = IPD_New_List(section);
        for (IP_Object* o : objects) IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(o));
        return l;
    }
};

TEST_F(IpdValueTest, MeetKeepsOnlyAgreedVariables)
{
    // A null list means nothing is known on that path, so nothing can be agreed on.
    EXPECT_EQ(text(IPD_Meet_Values(konst(x, 1), nullptr)), "");
    EXPECT_EQ(text(IPD_Meet_Values(konst(x, 1, konst(y, 2)), konst(x, 1, konst(y, 3)))), "x=1");
    // The two lists hold the same facts in opposite order. Reading Next twice needs two records,
    // and the null behind them rules out a third.
    EXPECT_EQ(IPD_Meet_Values(konst(x, 1, konst(y, 2)), konst(y, 2, konst(x, 1)))->Next->Next, nullptr);
    /* one overwrite among the records drops the variable */
    EXPECT_EQ(text(IPD_Normalize_Values(other(x, konst(x, 4, konst(y, 5))))), "y=5");
}

TEST_F(IpdValueTest, TransferOverANode)
{
    // Passed to several calls below as different sets, so the expectations rest on the transfer
    // leaving its input sets unchanged.
    IPD_List* none = set({});
    IPD_List* mod_x = set({x});
    /* x = y + 3 with y == 4 known before: x == 7 */
    IPD_Value* out = IPD_Transfer_Values(konst(y, 4), none, rel(x, y, IPD_BINOP_ADD, 3), none, mod_x, section);
    // The order matters here: the values that pass through come first and the node's own follow. y
    // passes because the node's sets name x alone, and 4 + 3 gives 7.
    EXPECT_EQ(text(out), "y=4 x=7") << text(out);
    /* y unknown and not modified since the region start: the relation stays */
    out = IPD_Transfer_Values(nullptr, none, rel(x, y, IPD_BINOP_ADD, 3), none, mod_x, section);
    // The relation speaks of the value y had at the start of the region, so it holds as long as y
    // still has that value.
    EXPECT_EQ(text(out), "x=y+3");
    /* y modified since the region start: the relation goes */
    out = IPD_Transfer_Values(nullptr, set({y}), rel(x, y, IPD_BINOP_ADD, 3), none, mod_x, section);
    EXPECT_EQ(text(out), "");
    /* a killed variable does not pass through */
    out = IPD_Transfer_Values(konst(z, 1, konst(y, 2)), none, nullptr, set({z}), none, section);
    // z is in the kill set and not in the modified set; the kill alone is enough to drop z=1.
    EXPECT_EQ(text(out), "y=2");
}

TEST_F(IpdValueTest, FoldingOfConstants)
{
    // The operation is k op c in 32 bits. 65536 * 65536 is 2^32 and wraps to 0, -7 / 2 is cut
    // towards zero to -3, and the smallest integer divided by -1 wraps back to itself. Division by
    // zero leaves the value unknown.
    struct Case {
        int op;
        int32_t k, c;
        const char* result;
    } cases[] = {
        {IPD_BINOP_ADD, 4, 3, "x=7"},
        {IPD_BINOP_SUB, 4, 3, "x=1"},
        {IPD_BINOP_MUL, 65536, 65536, "x=0"},
        {IPD_BINOP_DIV, -7, 2, "x=-3"},
        {IPD_BINOP_DIV, 7, 0, "x=?"},
        {IPD_BINOP_DIV, INT32_MIN, -1, "x=-2147483648"},
    };
    for (const Case& c : cases) {
        IPD_Value* r = konst(x, c.k);
        IPD_Value* saved = konst(x, c.c);
        // The right-hand expression brings both the operator and the constant; the result is
        // written over the left-hand one.
        saved->Exp.BinOpCode = c.op;
        IPD_Fold_Binop_Value(&r->Exp, &saved->Exp);
        EXPECT_EQ(text(r), c.result) << c.k << " op " << c.c;
    }
    /* a signed byte keeps its sign */
    int64_t v = 0;
    IPD_Value* b = konst(x, -1, nullptr, ATTR_SIGNED_INT_1);
    ASSERT_TRUE(IPD_Const_To_Int(&b->Exp.Const.head, &v));
    EXPECT_EQ(v, -1);
    /* 64-bit constants are unreadable unless asked for, then keep both words */
    IPD_Value* w = IPD_New_Values(section, 1);
    IPD_Set_Const(&w->Exp.Const, Dict_LookupIntConst(ATTR_SIGNED_INT_8, 1, 2));
    EXPECT_FALSE(IPD_Const_To_Int(&w->Exp.Const.head, &v));
    opt_ip_dflow_propagate_64bit_int = 1;
    ASSERT_TRUE(IPD_Const_To_Int(&w->Exp.Const.head, &v));
    // High word 2 and low word 1 give 2 * 4294967296 + 1 = 8589934593.
    EXPECT_EQ(v, (int64_t{2} << 32) | 1);
    // The option is global and the refusal checked above depends on its being off.
    opt_ip_dflow_propagate_64bit_int = 0;
}

TEST_F(IpdValueTest, ResolutionAndCandidates)
{
    IPD_Value* r = rel(x, y, IPD_BINOP_ADD, 1);
    // Rewrites the record in place: with y = 9, x = y + 1 becomes the constant 10.
    IPD_Resolve_Value(r, konst(y, 9));
    EXPECT_EQ(text(r), "x=10");
    IPD_Value* s = rel(x, y);
    // Two records disagree about y, so neither may be put in and the relation stays as it was.
    IPD_Resolve_Value(s, konst(y, 1, konst(y, 2)));
    EXPECT_EQ(text(s), "x=y");
    EXPECT_EQ(IPD_Is_Value_Candidate(x), 1);
    x->Flags |= IPO_IsArray;
    EXPECT_EQ(IPD_Is_Value_Candidate(x), 0);
}

/* After a loop only the constants of variables every iteration assigns
 * survive, and no relation between variables; the procedure's main part is
 * no loop. */
TEST_F(IpdValueTest, ValuesALoopGenerates)
{
    IPD_CFS_Loop main_part{};
    // A zeroed loop has serial number 0, which marks the main part; it is left without generated
    // values.
    IPD_Make_Loop_Value_Gen(&main_part, section);
    EXPECT_EQ(main_part.ValueGen, nullptr);

    IPD_CFS_Loop loop{};
    // A serial number other than 0 makes this a real loop.
    loop.SerialNo = 1;
    loop.VModHeader = set({});
    loop.VKillHeader = set({});
    loop.VModBody = set({x, y, z});
    loop.VKillBody = set({x, z});
    /* x is assigned on every trip, y only on some, z follows x */
    loop.ValueGenBody = konst(x, 5, konst(y, 7, rel(z, x)));
    IPD_Make_Loop_Value_Gen(&loop, section);
    // x is in the body's kill set and keeps 5. y is merely modified, so some trip may leave
    // another value. z is killed, but its record refers to x and not to a constant.
    EXPECT_EQ(sorted(loop.ValueGen), "x=5 y=? z=?");
    // text() shows an unknown value without looking at RhsObject, so the cleared reference has to
    // be checked separately.
    for (const IPD_Value* v = loop.ValueGen; v; v = v->Next) {
        if (v->Object == z) {
            EXPECT_EQ(v->Exp.RhsObject, nullptr);
        }
    }
    /* killed in the header counts as assigned on every trip */
    loop.VKillHeader = set({y});
    // The second run starts from ValueGenBody again: y=7 can come back because the first run did
    // not alter that list, and the new result replaces the old ValueGen.
    IPD_Make_Loop_Value_Gen(&loop, section);
    EXPECT_EQ(sorted(loop.ValueGen), "x=5 y=7 z=?");
}

TEST_F(IpdValueTest, ValuesOnEveryEntryOfALoop)
{
    IPD_CFS_Loop main_part{};
    IPD_Value* in = konst(x, 1);
    // For the main part the very same list is returned, not a copy.
    EXPECT_EQ(IPD_Loop_Entry_Values(in, &main_part, section), in);

    struct Case {
        const char* what;
        int32_t x_in_loop;
        bool y_in_header;
        const char* result;
    } cases[] = {
        {"the loop gives x its entry value again", 1, false, "x=1 z=3"},
        {"the loop gives x another value", 5, false, "z=3"},
        {"y is changed in the header", 1, true, "x=1 z=3"},
    };
    for (const Case& c : cases) {
        IPD_CFS_Loop loop{};
        loop.SerialNo = 2;
        loop.VModHeader = c.y_in_header ? set({y}) : set({});
        loop.VKillHeader = set({});
        loop.VModBody = set({x, y});
        loop.VKillBody = set({x});
        // In the last case the loop gives y its entry value 2 again, yet y is dropped because the
        // header modifies it. In the first two the loop has no record of y although its body
        // modifies it, which drops y as well.
        loop.ValueGen = konst(x, c.x_in_loop, c.y_in_header ? konst(y, 2) : nullptr);
        // z is in none of the loop's sets, so z=3 survives in each case.
        IPD_Value* entry = konst(x, 1, konst(y, 2, konst(z, 3)));
        EXPECT_EQ(sorted(IPD_Loop_Entry_Values(entry, &loop, section)), c.result) << c.what;
    }
}

} // namespace

/* An actual argument kept as a tree folds to an integer with the constants
 * the caller knows: arithmetic wraps, a zero divisor and an unknown leaf do
 * not fold, and a signed constant keeps its sign. */
TEST_F(IpdValueTest, FoldingOfActualTrees)
{
    auto c = [](int code, int32_t v) {
        return IPD_Make_Const_Node(Dict_LookupIntConst(code, static_cast<uint32_t>(v), v < 0 ? ~0u : 0u));
    };
    // Operands are numbered from 1.
    auto op = [](int32_t kind, ILNode* a, ILNode* b) {
        ILNode* n = IL_NewNode(kind);
        IL_SetOp(n, 1, a);
        IL_SetOp(n, 2, b);
        return n;
    };
    // Ties an identifier leaf to its object, through which the folding finds the leaf's value
    // among the known ones.
    auto leaf = [](IP_Object* o) { return IPD_New_IP_Ref_Node(IL_NewNode(IL_OPT_ID), o); };
    // Nothing is known of z, which is why z + 3 does not fold while y + 3 gives 4 + 3 = 7.
    IPD_Value* known = konst(y, 4);
    // folds is the expected return value; value is compared only when it is 1. Narrow constants
    // widen by their own type, so a signed char gives -1 and an unsigned one 255.
    struct Case {
        const char* name;
        ILNode* tree;
        int folds;
        int32_t value;
    } cases[] = {
        {"y + 3", op(IL_ADD, leaf(y), c(ATTR_SIGNED_INT_4, 3)), 1, 7},
        {"z + 3", op(IL_ADD, leaf(z), c(ATTR_SIGNED_INT_4, 3)), 0, 0},
        {"7 / 0", op(IL_DIV, c(ATTR_SIGNED_INT_4, 7), c(ATTR_SIGNED_INT_4, 0)), 0, 0},
        {"-7 / 2", op(IL_DIV, c(ATTR_SIGNED_INT_4, -7), c(ATTR_SIGNED_INT_4, 2)), 1, -3},
        {"MIN / -1", op(IL_DIV, c(ATTR_SIGNED_INT_4, INT32_MIN), c(ATTR_SIGNED_INT_4, -1)), 1, INT32_MIN},
        {"65536 * 65536", op(IL_MUL, c(ATTR_SIGNED_INT_4, 65536), c(ATTR_SIGNED_INT_4, 65536)), 1, 0},
        {"signed char -1", c(ATTR_SIGNED_INT_1, -1), 1, -1},
        {"unsigned char 255", c(ATTR_UNSIGNED_INT_1, 255), 1, 255},
        {"short -2", c(ATTR_SIGNED_INT_2, -2), 1, -2},
        {"unsigned short 65535", c(ATTR_UNSIGNED_INT_2, 65535), 1, 65535},
        {"long long 5", c(ATTR_SIGNED_INT_8, 5), 0, 0},
    };
    for (const Case& k : cases) {
        int32_t v = 0;
        EXPECT_EQ(IPD_Fold_Actual_Tree(&v, known, k.tree), k.folds) << k.name;
        if (k.folds) {
            EXPECT_EQ(v, k.value) << k.name;
        }
    }
}
