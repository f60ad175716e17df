// MIL expressions converted into region expressions: the operator table,
// shifts, negation and constants, the replacement of a scalar by the value
// of its one plain definition and the cases where that must not happen.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <vector>
#include <initializer_list>
#include <utility>
#include <string>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_convert.h"
#include "Option/kx_option.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "IL_Tree/il_walk.h"
#include "IP_FRAME/fw_common.h"
#include "IP_AFLOW/tests/ar_test_support.h"
#include "MOPT/tests/tree_builders.h"

namespace ipa {
// The tests point this hook at record_name, so that printed expressions and regions show the
// letters the expected strings use. TearDown sets it back to null.
extern const char* (*ar_object_name)(void* id);
}

using namespace ipa;

namespace {

// The first three records have the same indices as n, m and p in ConvertTest::objects. The last
// two belong to arrays and have no Object unless a test links one. Being global, they outlive each
// fixture and must be reset between tests.
std::array<IP_Object, 5> records; /* n m p a b */
const char* record_name(void* id)
{
    for (size_t i = 0; i < records.size(); ++i)
        if (id == &records[i]) return std::string("n\0m\0p\0a\0b", 9).c_str() + 2 * i;
    // A record outside the table prints as "?". ArraysSeenOutsideTheFunction relies on this,
    // because its records are local and its expected text is "?(2:3)".
    return "?";
}

// Three kinds of variable are kept apart here: n and m have a record with information, p has a
// record without it, and k, x and f have no record at all. The last kind can enter an expression
// only through the value of a definition, which is what most tests probe.
struct ConvertTest : IrFixture, MoptTreeBuilders {
    MemSection* section = nullptr;
    std::array<Object, 6> objects{}; /* n m p k x f */
    // Nodes, chains and blocks keep raw pointers to these elements, so the containers must not
    // move them as they grow. A deque leaves elements in place on emplace_back, where a vector
    // would not.
    std::deque<RefPoint> points;
    std::deque<RefBlock> blocks;

    void SetUp() override
    {
        IrFixture::SetUp();
        ar_test_start(&section, "convert_test_section");
        ar_sw_factorize = 0;
        ar_use_ipd_names = 1;
        ar_object_name = record_name;
        // Starts from blank records, so information set by an earlier test cannot make a variable
        // take part here.
        for (IP_Object& r : records) r = IP_Object{};
        /* n and m take part; p has a record but no information */
        for (size_t i = 0; i < 3; ++i) objects[i].IP_Object = &records[i];
        // The null list means no declared dimensions, as fits a scalar. Array tests pass a list
        // made by declared() instead.
        IPA_New_Object_Info(&records[0], nullptr);
        IPA_New_Object_Info(&records[1], nullptr);
    }
    void TearDown() override
    {
        // The hook, the name switch and the records are global state, put back before the region
        // library and its section go away. The base fixture is taken down last because it was set
        // up first.
        ar_object_name = nullptr;
        ar_use_ipd_names = 0;
        for (IP_Object& r : records) r = IP_Object{};
        ar_term();
        DeleteMemSection(section);
        IrFixture::TearDown();
    }
    // The letter must be one of nmpkxf: 'n' gives index 0, 'k' index 3. The arrays a and b have no
    // entry, and another letter would index far outside the array.
    Object* obj(char c) { return &objects[std::string("nmpkxf").find(c)]; }

    /* a leaf of the variable, appended to its chains as a reference of
     * the kind and type, in a new RefBlock when asked */
    ILNode* ref(char c, int kind = REF_USE, int type = TRUE_REF, bool new_block = false)
    {
        Object* o = obj(c);
        ILNode* n = IL_NewNode(IL_OPT_ID);
        RefPoint& p = points.emplace_back();
        // Kind and type share one word: the kind sits in the low bits, the type is shifted above
        // it.
        p.RefFlagWord = static_cast<uint32_t>(kind) | (static_cast<uint32_t>(type) << RF_TypeShift);
        p.Object = o;
        IL_SetWordPtr(n, IL_WORD_REFPOINT, &p);
        // Walks to the last block, because references are added at the end. The order of calls to
        // ref is therefore the order of references on the variable's chain, which tests use to
        // place one before or after a definition.
        RefBlock* b = o->RefBlocks;
        while (b && b->NextRefBlockOfObject) b = b->NextRefBlockOfObject;
        // A block is needed for the first reference of a variable. It is linked behind the last
        // block, or becomes the head when there is none.
        if (!b || new_block) {
            RefBlock* nb = &blocks.emplace_back();
            nb->Object = o;
            if (b) b->NextRefBlockOfObject = nb; else o->RefBlocks = nb;
            b = nb;
        }
        // The chain runs through nodes, but the link to the next node is held in the reference
        // point of the current one, so the old tail's point must be updated before LastRefPoint
        // moves on.
        if (b->LastRefPoint) RP(b->LastRefPoint)->NextRef = n; else b->FirstRefPoint = n;
        b->LastRefPoint = n;
        return n;
    }
    /* a leaf of a tree the data flow kept: it holds the variable's
     * interprocedural record (none for k) */
    ILNode* kept(char c)
    {
        // This leaf has no reference point and is on no chain, so no definition can be found from
        // it. It suits the raw conversion, which does not substitute.
        ILNode* n = IL_NewNode(IL_OPT_ID);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, obj(c)->IP_Object);
        return n;
    }
    /* c = value, as a DEFINE of c */
    ILNode* assign(char c, ILNode* value, int kind = REF_DEFINE, int type = TRUE_REF)
    {
        // The caller builds the value before this runs, so uses in the value come before the
        // definition on the chain. For x = x + 1 the chain of x holds the use first, then the
        // DEFINE.
        return op(IL_ASSIGN, ref(c, kind, type), value);
    }
    /* the element node base[subscripts] of array record a, its access
     * reference as third operand; returns that reference */
    ILNode* element(IP_Object* array, ILNode* subscripts, ILNode** base = nullptr)
    {
        // The parent links matter as much as the operands: a conversion is handed just a leaf and
        // has to climb to the element to find the subscripts.
        ILNode* n = IL_NewNode(IL_SUBSCRIPT_INDEX);
        ILNode* b = IL_NewNode(IL_OPT_ID);
        ILNode* r = IL_NewNode(IL_OPT_ID);
        IL_SetOp(n, 1, b);
        IL_SetParent(b, n);
        IL_SetOp(n, 2, subscripts);
        IL_SetParent(subscripts, n);
        IL_SetOp(n, 3, r);
        IL_SetParent(r, n);
        (void)array;
        if (base) *base = b;
        return r;
    }
    static ILNode* list(std::initializer_list<ILNode*> elements)
    {
        // One entry per subscript, in dimension order. A single subscript is given to element()
        // directly, without a list.
        ILNode* l = IL_NewNode(IL_SUBSCRIPT_LIST);
        for (ILNode* e : elements) IL_ListAppend(l, e);
        return l;
    }
    /* declared bounds lo:hi of each dimension */
    static ar_cell* declared(std::initializer_list<std::pair<int, int>> dims)
    {
        // Each pair becomes one bound entry, so {{0, 9}, {0, 4}} describes 10 by 5 elements. The
        // flag word is the one DeclaredBoundsAndParticipants expects for a dimension printed as
        // 0:9.
        ar_listdesc d;
        for (auto [lo, hi] : dims) ar_list_append(d, ar_rlu_new(0x1B8, ar_exp_newcnst(lo), ar_exp_newcnst(hi)));
        return d.lhead;
    }
    static std::string print(rgnwid* w) { return ar_captured([w] { ar_rgnwid_print(w); }); }
    static std::string print(exp* e)
    {
        // A failed conversion is null. Giving it a text lets the tables keep values and failures
        // in the same column.
        if (!e) return "<none>";
        return ar_captured([e] { ar_exp_print_infix(e); });
    }
};

TEST_F(ConvertTest, OperatorsShiftsAndConstants)
{
    // The trees are built while the table is initialised, so the uses of n and m from all rows are
    // on the chains before the first conversion. That does no harm, since none of them writes. For
    // the shifts, n << 2 becomes 4*n, while n << 31 would need the factor 2147483648, too large
    // for a signed 32-bit number.
    struct Case {
        const char* name;
        ILNode* tree;
        const char* expected;
    } cases[] = {
        {"n << 2 is a product", op(IL_LSHIFT, ref('n'), k(2)), "4*n"},
        {"shift by a variable", op(IL_LSHIFT, ref('n'), ref('m')), "<none>"},
        {"shift by 31", op(IL_LSHIFT, ref('n'), k(31)), "<none>"},
        {"a right shift", op(IL_RSHIFT, ref('n'), k(1)), "<none>"},
        {"sum and difference", op(IL_SUB, op(IL_ADD, ref('n'), k(3)), ref('m')), "3+n-m"},
        {"negation", op(IL_MINUS, ref('n')), "-n"},
        {"max keeps its operator", op(IL_MAX, ref('n'), k(0)), "MAX(n,0)"},
        {"an undetermined operand spoils the whole", op(IL_ADD, ref('n'), op(IL_RSHIFT, ref('m'), k(1))), "<none>"},
        {"a floating constant", op(IL_ADD, ref('n'), f(1.5, ATTR_FLOAT_8)), "<none>"},
        {"a constant beyond 32 bits", k(int64_t{1} << 40, ATTR_SIGNED_INT_8), "<none>"},
        {"a variable without information", ref('p'), "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(print(IPA_Convert_MIL_Exp(c.tree)), c.expected) << c.name;
    /* negation before normalisation is the product with -1 */
    exp* raw = IPA_Convert_MIL_Exp_Raw(op(IL_MINUS, kept('n')));
    // Stops the test on null, since the checks below look inside the expression.
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->tcode, T_MUL);
    EXPECT_EQ(raw->lexp1->tcode, T_CNST);
    EXPECT_EQ(raw->lexp1->wcoef, -1);
    // The two code maps are not inverses: unary minus goes to T_MUL because it is written as a
    // product with -1, and the n-ary T_ADDN goes to the plain IL_ADD.
    EXPECT_EQ(IPA_MIL_Code_To_Tcode(IL_MINUS), T_MUL);
    EXPECT_EQ(IPA_Tcode_To_MIL_Code(T_ADDN), IL_ADD);
    // A code without a counterpart ends the process with a message. Google Test runs the statement
    // in a child process, so this one carries on.
    EXPECT_DEATH(IPA_MIL_Code_To_Tcode(IL_ASSIGN), "invalid mil_node_code");
    EXPECT_DEATH(IPA_Tcode_To_MIL_Code(T_RCNST), "invalid ipa_node_code");
}

/* k = n + 1 once; the reads of k see n + 1 only when nothing else in the
 * function writes k. */
TEST_F(ConvertTest, SingleDefinitions)
{
    // Each row varies what else happens to k around the definition k = n + 1. A second write, even
    // partial or by an update, must block the substitution; a mere use must not.
    struct Case {
        const char* name;
        int before; /* a reference before the definition: 0 none */
        int before_type;
        bool later_def;
        bool omitted;
        const char* expected;
    } cases[] = {
        {"one plain definition", 0, TRUE_REF, false, false, "1+n"},
        {"a use before it", REF_USE, TRUE_REF, false, false, "1+n"},
        {"an update before it", REF_DEFINE_AND_USE, TRUE_REF, false, false, "<none>"},
        {"a partial store before it", REF_DEFINE, PARTIAL_REF, false, false, "<none>"},
        {"a second definition after it", 0, TRUE_REF, true, false, "<none>"},
        {"omitted references", 0, TRUE_REF, false, true, "<none>"},
    };
    for (const Case& c : cases) {
        // Cuts the variables loose from the references of the previous row. The old points and
        // blocks stay in the deques, but no chain leads to them.
        for (Object& o : objects) o.RefBlocks = nullptr;
        if (c.before) ref('k', c.before, c.before_type);
        assign('k', op(IL_ADD, ref('n'), k(1)));
        if (c.later_def) assign('k', k(7), REF_DEFINE, TRUE_REF);
        // Marking the first block is enough: an incomplete list of references cannot prove that
        // the definition is the one write.
        if (c.omitted) obj('k')->RefBlocks->RefBlockFlags |= RBF_RefPointIsOmitted;
        // The table gives the value of k, but the tree converted is 2*k, so 1+n has to come out as
        // 2*(1+n) = 2+2*n. This also checks that a substituted value is multiplied through.
        EXPECT_EQ(print(IPA_Convert_MIL_Exp(op(IL_MUL, k(2), ref('k')))), c.expected == std::string("<none>")
                                                                             ? "<none>"
                                                                             : "2+2*n")
            << c.name;
        // The search for the definition has to agree with the conversion in each row: a definition
        // is found exactly when k has a value.
        EXPECT_EQ(IPA_Find_Single_Def(obj('k')) != nullptr, c.expected != std::string("<none>")) << c.name;
    }
    /* a definition by a call or a compound statement is no value */
    for (Object& o : objects) o.RefBlocks = nullptr;
    // The reference is a DEFINE, but its parent is a call instead of an assignment, so there is no
    // right side to take as the value.
    op(IL_CALL, ref('k', REF_DEFINE), nullptr);
    EXPECT_EQ(IPA_Find_Single_Def(obj('k')), nullptr);
}

/* k = n + 1 read at a[k]: k stands for n + 1 only when n, and every
 * variable n + 1 reaches through single definitions, holds the same value
 * at the read as at the definition. */
TEST_F(ConvertTest, DefinitionsWhoseOperandsChange)
{
    struct Case {
        const char* name;
        // A captureless lambda converts to a plain function pointer but cannot reach the fixture,
        // so the fixture is passed in.
        void (*build)(ConvertTest&);
        const char* expected;
    } cases[] = {
        {"n only read", [](ConvertTest& t) { t.assign('k', t.op(IL_ADD, t.ref('n'), t.k(1))); }, "1+n"},
        {"n = 5 after k = n + 1",
         [](ConvertTest& t) {
             t.assign('k', t.op(IL_ADD, t.ref('n'), t.k(1)));
             // The write of n comes after k's definition and before the read, so n + 1 at the read
             // would be 6 whatever k holds. Substituting would give a wrong region.
             t.assign('n', t.k(5));
         },
         "<none>"},
        {"n updated before k = n + 1",
         [](ConvertTest& t) {
             // Expected to block the value although it precedes the definition: a write of n rules
             // out the substitution without regard to its place.
             t.ref('n', REF_DEFINE_AND_USE);
             t.assign('k', t.op(IL_ADD, t.ref('n'), t.k(1)));
         },
         "<none>"},
        {"n written through an alias",
         [](ConvertTest& t) {
             t.assign('k', t.op(IL_ADD, t.ref('n'), t.k(1)));
             // A partial DEFINE may change n without being an assignment to it, and it counts as a
             // write all the same.
             t.ref('n', REF_DEFINE, PARTIAL_REF);
         },
         "<none>"},
        {"n with omitted references",
         [](ConvertTest& t) {
             t.assign('k', t.op(IL_ADD, t.ref('n'), t.k(1)));
             t.obj('n')->RefBlocks->RefBlockFlags |= RBF_RefPointIsOmitted;
         },
         "<none>"},
        {"through x = 4 * n, n only read",
         [](ConvertTest& t) {
             // Neither x nor k has a record, so the value has to be found in two steps: k is x +
             // 1, x is 4*n, giving 1+4*n.
             t.assign('x', t.op(IL_MUL, t.k(4), t.ref('n')));
             t.assign('k', t.op(IL_ADD, t.ref('x'), t.k(1)));
         },
         "1+4*n"},
        {"through x = 4 * n, n written",
         [](ConvertTest& t) {
             t.assign('x', t.op(IL_MUL, t.k(4), t.ref('n')));
             t.assign('k', t.op(IL_ADD, t.ref('x'), t.k(1)));
             // n is not named in k's own definition. The check has to follow x to its definition
             // and find the write there.
             t.assign('n', t.k(5));
         },
         "<none>"},
        {"through x = 4 * n, x a parameter",
         [](ConvertTest& t) {
             // A parameter has a value on entry, so its one assignment is not its sole source of
             // values. The chain of x alone would not show this.
             t.obj('x')->ObjectFlags |= OF_IsParameter;
             t.assign('x', t.op(IL_MUL, t.k(4), t.ref('n')));
             t.assign('k', t.op(IL_ADD, t.ref('x'), t.k(1)));
         },
         "<none>"},
        {"through x written twice",
         [](ConvertTest& t) {
             // k is defined between the two writes of x, so x + 1 read later could mean n + 1 or
             // 4.
             t.assign('x', t.ref('n'));
             t.assign('k', t.op(IL_ADD, t.ref('x'), t.k(1)));
             t.assign('x', t.k(3));
         },
         "<none>"},
    };
    for (const Case& c : cases) {
        for (Object& o : objects) o.RefBlocks = nullptr;
        // The parameter row sets this flag on the Object itself, where resetting the chains does
        // not remove it. The rows after it would otherwise fail for the wrong reason.
        obj('x')->ObjectFlags = 0;
        c.build(*this);
        EXPECT_EQ(print(IPA_Convert_MIL_Exp(ref('k'))), c.expected) << c.name;
    }
    obj('x')->ObjectFlags = 0;
    /* a bound whose definition reads a changing variable has no value */
    for (Object& o : objects) o.RefBlocks = nullptr;
    assign('f', op(IL_ADD, ref('n'), k(1)));
    EXPECT_EQ(print(IPA_Convert_Defined_Value(obj('f'))), "1+n");
    // The same Object is asked twice: the answer 1+n from before this write must not be remembered
    // once n changes.
    assign('n', k(5));
    EXPECT_EQ(print(IPA_Convert_Defined_Value(obj('f'))), "<none>");
}

TEST_F(ConvertTest, VariablesWithRecordsAndBounds)
{
    /* m = n + 1 once: m takes part itself and stays m unless forced */
    assign('m', op(IL_ADD, ref('n'), k(1)));
    // m has a definition that could be substituted, but it has information of its own, which takes
    // precedence in a plain conversion.
    EXPECT_EQ(print(IPA_Convert_MIL_Exp(ref('m'))), "m");
    EXPECT_EQ(print(IPA_Convert_MIL_Exp_Forced(ref('m'))), "1+n");
    /* the switch goes back: the next plain conversion keeps m */
    EXPECT_EQ(print(IPA_Convert_MIL_Exp(ref('m'))), "m");
    /* a bound defined as MAX(n, 0) is not n: n may be negative */
    assign('f', op(IL_MAX, ref('n'), k(0)));
    EXPECT_EQ(print(IPA_Convert_Defined_Value(obj('f'))), "MAX(n,0)");
    /* x = x + 1 as the one definition reaches itself: no value, no loop */
    assign('x', op(IL_ADD, ref('x'), k(1)));
    EXPECT_EQ(print(IPA_Convert_MIL_Exp(ref('x'))), "<none>");
    /* without substitution only variables that take part convert */
    assign('k', op(IL_ADD, ref('n'), k(1)));
    // k has a usable definition on its chain by now, yet the raw conversion gives nothing. The
    // ordinary conversion of k further down does find 1+n.
    EXPECT_EQ(print(IPA_Convert_MIL_Exp_Raw(kept('k'))), "<none>");
    EXPECT_EQ(print(IPA_Convert_MIL_Exp_Raw(kept('m'))), "m");
    EXPECT_EQ(print(IPA_Convert_MIL_Exp_Raw(kept('p'))), "<none>");
    EXPECT_EQ(print(IPA_Convert_MIL_Exp(ref('k'))), "1+n");
}

TEST_F(ConvertTest, ArrayReferences)
{
    IP_Object* a = &records[3];
    IP_Object* b = &records[4];
    // Array a has elements 0 to 9, and b has 10 by 5. These extents are what an undetermined
    // reference falls back to.
    IPA_New_Object_Info(a, declared({{0, 9}}));
    IPA_New_Object_Info(b, declared({{0, 9}, {0, 4}}));
    struct Case {
        const char* name;
        ILNode* leaf;
        IP_Object* array;
        const char* expected;
    };
    ILNode* base = nullptr;
    // Keeps the base leaf as well, so that the table can ask for the same element from either of
    // its leaves.
    ILNode* by_base = element(a, op(IL_ADD, ref('n'), k(1)), &base);
    ILNode* sub = nullptr;
    sub = ref('m');
    element(a, sub);
    const Case cases[] = {
        {"a[n+1] by its access reference", element(a, op(IL_ADD, ref('n'), k(1))), a, "     a(1+n)\n"},
        {"a[n+1] by its base", base, a, "     a(1+n)\n"},
        {"b[n][3]", element(b, list({ref('n'), k(3)})), b, "     b(n, 3)\n"},
        /* nothing surely, anything of the declared extent possibly */
        {"an undetermined subscript", element(a, op(IL_RSHIFT, ref('n'), k(1))), a, "     a(<EMPTY>)..a(0:9)\n"},
        {"a constant beyond the bounds is cut to them", element(a, k(12)), a, "     a(<EMPTY>)\n"},
        {"one subscript of a two-dimensional array", element(b, k(2)), b, "     b(<EMPTY>, <EMPTY>)..b(0:9, 0:4)\n"},
        {"a leaf outside an element is the whole object", ref('n'), a, "     a(<EMPTY>)..a(0:9)\n"},
    };
    (void)by_base;
    // A region prints as what is surely touched, then "..", then what is possibly touched, or once
    // when both are the same. Thus a[n+1] is exact, an unknown subscript gives empty up to 0:9,
    // and a[12] cut to 0:9 leaves nothing on either side.
    for (const Case& c : cases) EXPECT_EQ(print(IPA_Ref_To_Rgnwid(c.leaf, c.array)), c.expected) << c.name;
    /* the variable in a subscript is not the element: its own whole region */
    EXPECT_EQ(print(IPA_Ref_To_Rgnwid(sub, a)), "     a(<EMPTY>)..a(0:9)\n");
    rgnset* set = IPA_Ref_To_Rgnset(element(a, k(4)), a);
    // The list is read just below, so the count has to be right before its first element is used.
    ASSERT_EQ(set->wcount, 1);
    EXPECT_EQ(print(static_cast<rgnwid*>(set->lrgnwidlist->elem)), "     a(4)\n");
    // Once the conversions are over, the current dimension list must be the unknown one, or bounds
    // of a or b would be applied to an unrelated expression.
    EXPECT_EQ(gdimrlulist, gunkrlulist);
    // This function takes the element node, hence the step to the parent. Record p has no
    // information and so no dimensions, which yields null; a node that is no element, as in the
    // next check, ends the process.
    EXPECT_EQ(IPA_Make_Hindx_Of_Subscript(IL_Parent(element(a, k(1))), &records[2]), nullptr);
    EXPECT_DEATH(IPA_Make_Hindx_Of_Subscript(ref('n'), a), "");
}

/* Declared bounds of each dimension, and which Objects take part. */
TEST_F(ConvertTest, DeclaredBoundsAndParticipants)
{
    // The two extra entries behind the ArrayDict give its dimension table room for three, and
    // alignas makes the raw bytes fit for the cast.
    alignas(ArrayDict) unsigned char storage[sizeof(ArrayDict) + 2 * sizeof(ArrayDimension)] = {};
    auto* a = reinterpret_cast<ArrayDict*>(storage);
    a->NumOfDims = 3;
    a->Dims[0] = {0, 0, 9, 0, 0};
    a->Dims[1] = {0, 0, 3, 3, 0};
    a->Dims[2] = {4, 0, 5, 0, 0}; /* lower bound a symbol: none given */
    const char* expected[] = {"(0:9)", "(3)", "(<UNDEF>:5)"};
    // The middle value differs by the bit 0x40, for the dimension whose lower and upper bound are
    // both 3 and which prints as the single value (3).
    const uint16_t flags[] = {0x1B8, 0x1F8, 0x1B8};
    // Dimensions are counted from 1 in this call, so the tables are read at k - 1.
    for (int k = 1; k <= 3; ++k) {
        rlu* r = IPA_Get_Dimension_Rlu(k, a);
        EXPECT_EQ(ar_captured([r] { ar_rlulist_print("", ar_list_desc(ar_cell_new(r)).lhead); }), expected[k - 1]) << k;
        EXPECT_EQ(r->wflags, flags[k - 1]) << k;
    }
    /* one element in the first dimension: no upper bound */
    a->Dims[0] = {0, 0, 0, 0, 0};
    // The bounds are now 0 to 0. Unlike the 3 to 3 of the second dimension, this one is expected
    // to keep just the lower bound.
    rlu* first = IPA_Get_Dimension_Rlu(1, a);
    EXPECT_EQ(first->lupper, nullptr);
    ASSERT_NE(first->llower, nullptr);

    /* an int array, an int scalar, a double scalar and a double array, then
     * an int array and an int scalar that the compiler made */
    std::array<Object, 6> os{};
    std::array<IP_Object, 6> rs{};
    DictSymbol sym{};
    sym.Array = a;
    // Kinds and codes are read in parallel by the index of the Object; a change to one table needs
    // the same change in the other.
    const int32_t kinds[] = {OBJ_ARRAY, OBJ_SCALAR, OBJ_SCALAR, OBJ_ARRAY, OBJ_ARRAY, OBJ_SCALAR};
    const int32_t codes[] = {ATTR_SIGNED_INT_4, ATTR_SIGNED_INT_4, ATTR_FLOAT_8,
                             ATTR_FLOAT_8,      ATTR_SIGNED_INT_4, ATTR_SIGNED_INT_4};
    // Rebuilds Objects and records from blank on each call, so information given in the run with
    // the option on cannot be left over from the run with it off.
    auto setup = [&] {
        for (size_t i = 0; i < os.size(); ++i) {
            os[i] = Object{};
            rs[i] = IP_Object{};
            os[i].Kind = kinds[i];
            os[i].Type.TypeCode = static_cast<uint32_t>(Attr_FromAttrCode(&os[i].Type.Attribute, codes[i]));
            os[i].IP_Object = &rs[i];
            // The first four Objects get -1, the mark of a variable from the source; indices 4 and
            // 5 get the numbers 1 and 2.
            os[i].CompilerGenNo = i >= 4 ? static_cast<int32_t>(i) - 3 : -1;
            os[i].Next = i + 1 < os.size() ? &os[i + 1] : nullptr;
            if (kinds[i] == OBJ_ARRAY) os[i].Symbol = &sym;
        }
        // The setup finds its Objects through this global start of the chain, so the local chain
        // is put there just for the call.
        Object* saved = Dflow_Sentinels[SENT_START];
        Dflow_Sentinels[SENT_START] = &os[0];
        IPA_Setup_IPA_Object_Info_Of_All_Objects();
        Dflow_Sentinels[SENT_START] = saved;
    };
    setup();
    ASSERT_NE(IPA_Object_Info_Of(&rs[0]), nullptr);
    EXPECT_EQ(IPA_Object_Info_Of(&rs[0])->wndims, 3);
    EXPECT_NE(IPA_Object_Info_Of(&rs[1]), nullptr);
    EXPECT_EQ(IPA_Object_Info_Of(&rs[1])->wndims, 0);
    EXPECT_EQ(IPA_Object_Info_Of(&rs[2]), nullptr) << "a floating scalar never takes part";
    // This array has the same floating type as the scalar that was refused: the element type keeps
    // a scalar out, but not an array.
    ASSERT_NE(IPA_Object_Info_Of(&rs[3]), nullptr);
    EXPECT_EQ(IPA_Object_Info_Of(&rs[3])->ip_object, &rs[3]);
    EXPECT_EQ(IPA_Object_Info_Of(&rs[4]), nullptr) << "a compiler-made array takes part only when asked for";
    EXPECT_EQ(IPA_Object_Info_Of(&rs[5]), nullptr) << "a compiler-made scalar takes part only when asked for";
    // Created only if nothing has made them yet, ahead of the first call of the option parser.
    if (!CommandLineMemSection) CreateMemSection(&CommandLineMemSection, "&CommandLineMemSection");
    if (!commandLineDummyMemSection) CreateMemSection(&commandLineDummyMemSection, "&commandLineDummyMemSection");
    CmdLine_ParsePhaseOption("ip_aflow,analyze_compgen=TRUE");
    setup();
    // Switched off before the checks, because a failed ASSERT leaves the test at once and the
    // option would stay on for later tests.
    CmdLine_ParsePhaseOption("ip_aflow,analyze_compgen=FALSE");
    ASSERT_NE(IPA_Object_Info_Of(&rs[4]), nullptr) << "ip_aflow,analyze_compgen";
    EXPECT_EQ(IPA_Object_Info_Of(&rs[4])->wndims, 3);
    ASSERT_NE(IPA_Object_Info_Of(&rs[5]), nullptr) << "ip_aflow,analyze_compgen";
    EXPECT_EQ(IPA_Object_Info_Of(&rs[5])->wndims, 0);
    EXPECT_EQ(IPA_Object_Info_Of(&rs[2]), nullptr);
}

} // namespace

/* a variable of the analysis has one ID of coefficient 1 for the run */
TEST_F(ConvertTest, CachedIdentifiers)
{
    // The first request creates the node and stores it in the record's information as lidexp;
    // later requests return that same node.
    exp* n1 = ar_exp_newid(1, &records[0]);
    EXPECT_EQ(ar_exp_newid(1, &records[0]), n1);
    EXPECT_EQ(IPA_Object_Info_Of(&records[0])->lidexp, n1);
    ar_exp_del0ref(n1);
    EXPECT_EQ(ar_exp_newid(1, &records[0]), n1) << "the record's hold keeps it";
    EXPECT_NE(ar_exp_newid(1, &records[1]), n1);
    // Neither a coefficient other than 1 nor a variable without information is cached, so two
    // requests give two nodes.
    EXPECT_NE(ar_exp_newid(2, &records[0]), ar_exp_newid(2, &records[0]));
    EXPECT_NE(ar_exp_newid(1, &records[2]), ar_exp_newid(1, &records[2])) << "p has no information";
}

/* region expressions back into MIL: constants, uses of the variables,
 * coefficients as products; n-ary forms only through IPA_MIL_Of */
TEST_F(ConvertTest, ExpressionsBackToMil)
{
    /* the uses are new references of the data flow */
    MemSection* saved_points = DflowMemSectionForRefPoint;
    // The reference section and the level are global to the data flow. They are saved here and put
    // back at the end, since the conversion creates real references.
    const int32_t saved_level = Dflow_IsMilLevel;
    CreateMemSection(&DflowMemSectionForRefPoint, "convert_test_refpoints");
    Dflow_IsMilLevel = 1;
    // The way back goes from the record to its DflowObject and from there to a typed leaf, so n
    // needs a kind, a type and this link.
    objects[0].Kind = OBJ_SCALAR;
    objects[0].Type.TypeCode = static_cast<uint32_t>(Attr_FromAttrCode(&objects[0].Type.Attribute, ATTR_SIGNED_INT_4));
    records[0].DflowObject = obj('n');
    objects[4].Kind = OBJ_ARRAY;
    // m's record is deliberately tied to x, which was just made an array. Converting m back is
    // expected to end the process further down.
    records[1].DflowObject = obj('x');
    auto shape = [](ILNode* t) -> std::string {
        if (!t) return "<none>";
        std::string s;
        std::function<void(ILNode*)> walk = [&](ILNode* n) {
            switch (IL_Kind(n)) {
            case IL_CONST: {
                int64_t v = 0;
                // Constants print their value, so a wrong folding shows in the text, and a leaf
                // prints "v" only if its Object can be found.
                s += Hopt_GetIntConstValue(n, &v) ? std::to_string(v) : "c?";
                return;
            }
            case IL_OPT_ID: s += Get_Object_Of_Node(n) ? "v" : "?"; return;
            case IL_MUL: s += "(*"; break;
            case IL_ADD: s += "(+"; break;
            case IL_SUB: s += "(-"; break;
            case IL_MAX: s += "(max"; break;
            default: s += "(op"; break;
            }
            IL_ForEachChild(n, [&](ILNode* c) {
                s += ' ';
                walk(c);
            });
            s += ')';
        };
        walk(t);
        return s;
    };
    exp* n = ar_exp_newid(1, &records[0]);
    EXPECT_EQ(shape(IPA_Exp_To_MIL(ar_exp_newid(3, &records[0]))), "(* 3 v)");
    // The second argument is a coefficient on the whole expression, so this is 2*(n - 1), and it
    // becomes an outer product around the difference.
    EXPECT_EQ(shape(IPA_Exp_To_MIL(ar_exp_newbin(T_SUB, 2, n, ar_exp_newcnst(1)))), "(* 2 (- v 1))");
    /* the use made for the left side goes again, out of n's chains too:
     * the next trees must not be linked through its freed node */
    EXPECT_EQ(shape(IPA_Exp_To_MIL(ar_exp_newbin(T_MAX, 1, n, ar_exp_newhindx(1, &records[3], ar_listdesc{})))),
              "<none>");
    // Normalising turns the nested binary sum into the n-ary T_ADDN. IPA_MIL_Of accepts that form
    // and builds nested operators, while IPA_Exp_To_MIL refuses it by ending the process.
    exp* sum = ar_exp_normal(ar_exp_newbin(T_ADD, 1, ar_exp_newcnst(4), ar_exp_newbin(T_MUL, 1, ar_exp_newcnst(2), n)));
    ASSERT_EQ(sum->tcode, T_ADDN);
    EXPECT_EQ(print(sum), "4+2*n");
    EXPECT_EQ(shape(IPA_MIL_Of(sum)), "(+ 4 (* 2 v))");
    EXPECT_DEATH(IPA_Exp_To_MIL(sum), "");
    EXPECT_DEATH(IPA_Exp_To_MIL(ar_exp_newid(1, &records[1])), "");
    EXPECT_EQ(shape(IPA_Exp_To_MIL(nullptr)), "<none>");
    /* a variable narrower than int: the constants beside it are of its
     * type, a value outside the type or a second variable of another type
     * leaves no tree */
    objects[2].Kind = OBJ_SCALAR;
    objects[2].Type.TypeCode = static_cast<uint32_t>(Attr_FromAttrCode(&objects[2].Type.Attribute, ATTR_SIGNED_INT_2));
    records[2].DflowObject = obj('p');
    exp* p = ar_exp_newid(1, &records[2]);
    // Lists the type codes in pre-order, operator before operands. "(* 2 (- v 1))" has five nodes
    // and so five codes; p's type shows as 3 and n's as 5.
    auto types = [](ILNode* t) {
        std::string s;
        if (t)
            IL_VisitPreOrder(t, [&](ILNode* x) { s += std::to_string(Hopt_NodeAttrCode(x)) + " "; });
        return s;
    };
    // A signed 2-byte type ends at 32767, so 40000 fits neither as an added constant nor as a
    // coefficient, and both rows give no tree.
    struct Case {
        const char* name;
        exp* e;
        const char* shape;
        const char* types;
    } cases[] = {
        {"p + 1", ar_exp_newbin(T_ADD, 1, p, ar_exp_newcnst(1)), "(+ v 1)", "3 3 3 "},
        {"1 - p", ar_exp_newbin(T_SUB, 1, ar_exp_newcnst(1), p), "(- 1 v)", "3 3 3 "},
        {"3p", ar_exp_newid(3, &records[2]), "(* 3 v)", "3 3 3 "},
        {"2(p - 1)", ar_exp_newbin(T_SUB, 2, p, ar_exp_newcnst(1)), "(* 2 (- v 1))", "3 3 3 3 3 "},
        {"p + 40000", ar_exp_newbin(T_ADD, 1, p, ar_exp_newcnst(40000)), "<none>", ""},
        {"40000p", ar_exp_newid(40000, &records[2]), "<none>", ""},
        {"p + n", ar_exp_newbin(T_ADD, 1, p, n), "<none>", ""},
        {"n + 1 stays int", ar_exp_newbin(T_ADD, 1, n, ar_exp_newcnst(1)), "(+ v 1)", "5 5 5 "},
    };
    for (const Case& c : cases) {
        ILNode* t = IPA_Exp_To_MIL(c.e);
        EXPECT_EQ(shape(t), c.shape) << c.name;
        EXPECT_EQ(types(t), c.types) << c.name;
    }
    // Must come before the global is put back, or the saved section would be the one deleted.
    DeleteMemSection(DflowMemSectionForRefPoint);
    DflowMemSectionForRefPoint = saved_points;
    Dflow_IsMilLevel = saved_level;
}

TEST_F(ConvertTest, ScalarAssignmentsAndVariableLeaves)
{
    IP_Object* a = &records[3];
    IPA_New_Object_Info(a, declared({{0, 9}}));
    a->Flags |= IPO_IsArray;
    // x has no record by default. Linking it to the flagged array record makes the assignment to x
    // the row that is refused because its target is an array.
    objects[4].IP_Object = a;
    struct Case {
        const char* name;
        ILNode* statement;
        const char* expected;
    } cases[] = {
        {"a scalar of the analysis", assign('n', op(IL_ADD, ref('m'), k(1))), "  n = 1+m \n"},
        {"a value that does not convert", assign('m', op(IL_RSHIFT, ref('n'), k(1))), "<none>"},
        {"a variable without information", assign('p', k(1)), "<none>"},
        {"an array record", assign('x', k(1)), "<none>"},
        {"not an assignment", op(IL_ADD, ref('n'), k(1)), "<none>"},
    };
    // One row writes m, but the first row still shows 1+m: m has information of its own and is not
    // replaced by a definition.
    for (const Case& c : cases) {
        asgn* x = IPA_Get_Scalar_Asgn(c.statement);
        const std::string text = x ? ar_captured([x] { ar_asgn_print(x); }) : "<none>";
        EXPECT_EQ(text, c.expected) << c.name;
    }
    /* the leaves in slot order, a leaf ending its branch */
    ILNode* n1 = ref('n');
    ILNode* m1 = ref('m');
    ILNode* k1 = ref('k');
    // The constant 2 stands between the variables, so the walk must pass over it and still report
    // k1 last.
    ILNode* tree = op(IL_ADD, op(IL_MUL, n1, m1), op(IL_SUB, k(2), k1));
    std::vector<ILNode*> seen;
    IPA_Walk_Opt_Vars(tree, [&](ILNode* l) { seen.push_back(l); });
    EXPECT_EQ(seen, (std::vector<ILNode*>{n1, m1, k1}));
}

/* what of a function's arrays a caller can see after a call */
TEST_F(ConvertTest, ArraysSeenOutsideTheFunction)
{
    struct Array {
        const char* name;
        int scope, location;
        bool visible;
    } arrays[] = {
        {"global", IPD_SCOPE_PROGRAM, IPD_LOC_STATIC, true},
        {"file static", IPD_SCOPE_FILE, IPD_LOC_STATIC, true},
        {"function static", IPD_SCOPE_PROC, IPD_LOC_STATIC, true},
        {"automatic", IPD_SCOPE_PROC, IPD_LOC_STACK, false},
        {"in a register", IPD_SCOPE_PROC, IPD_LOC_REGISTER, false},
        {"a formal", IPD_SCOPE_PROC, IPD_LOC_REF_PARAM, true},
    };
    constexpr size_t n = sizeof arrays / sizeof arrays[0];
    std::deque<Object> objs(n);
    std::deque<IP_Object> recs(n);
    std::deque<DictSymbol> syms(n);
    ArrayDict dict{};
    dict.NumOfDims = 1;
    Object* saved = Dflow_Sentinels[SENT_START];
    Object* chain = nullptr;
    // Runs from the last entry to the first and puts each Object in front, so the finished chain
    // is in table order. Testing i before the decrement ends the loop without a wrapped index.
    for (size_t i = n; i-- > 0;) {
        recs[i].Key.Scope = arrays[i].scope;
        recs[i].Key.Location = arrays[i].location;
        recs[i].Flags = IPO_IsArray;
        IPA_New_Object_Info(&recs[i], declared({{0, 9}}));
        syms[i].Array = &dict;
        objs[i].Kind = OBJ_ARRAY;
        objs[i].Symbol = &syms[i];
        objs[i].IP_Object = &recs[i];
        objs[i].Next = chain;
        chain = &objs[i];
    }
    Dflow_Sentinels[SENT_START] = chain;
    // Zeroed, so is_main is 0 and the first runs treat it as an ordinary procedure.
    CG_Node proc{};
    CG_Node* saved_proc = IPD_Current_Proc;
    IPD_Current_Proc = &proc;
    // Taken before an entry reuse is set, so a function static array counts as visible whole. It
    // is the reference for the comparisons below.
    rgnset* seen = IPA_Get_Array_Objects_Rgnset();
    for (size_t i = 0; i < n; ++i) {
        bool found = false;
        for (ar_cell* c = seen->lrgnwidlist; c; c = c->next) found |= static_cast<rgnwid*>(c->elem)->lvarray == &recs[i];
        EXPECT_EQ(found, arrays[i].visible) << arrays[i].name;
    }
    /* with the procedure's reads before writes at hand, of its own static
     * array only those outlive the call, the others still whole */
    auto text_of = [&](rgnset* s, size_t i) {
        for (ar_cell* c = s->lrgnwidlist; c; c = c->next)
            if (static_cast<rgnwid*>(c->elem)->lvarray == &recs[i])
                return ar_captured([&] { ar_rgnwid_print(static_cast<rgnwid*>(c->elem)); });
        return std::string("none");
    };
    for (bool read_first : {true, false}) {
        // An empty set differs from null: empty says that nothing is read before it is written, so
        // the static array drops out, while null says nothing is known and keeps it.
        rgnset* reuse = gemptyrgnset;
        if (read_first) {
            ar_listdesc r;
            // Builds the set from the inside out: bounds 2:3, a region of one dimension, the list
            // of regions, the region of recs[2], then the set. The flags of each level are
            // computed from the level below.
            ar_list_append(r, ar_rlu_new(0, ar_exp_newcnst(2), ar_exp_newcnst(3)));
            rgn* two = ar_rgn_new(ar_rgn_flags(r, r), r, r.lhead);
            ar_listdesc one;
            ar_list_append(one, two);
            const uint16_t f = ar_list_flags(one.lhead);
            reuse = ar_rgnset_new1(ar_rgnwid_new(f, &recs[2], ar_rgnexp_new(f, one)));
        }
        ar_hold(reuse);
        IPA_Set_Entry_Reuse(reuse);
        rgnset* live = IPA_Get_Array_Objects_Rgnset();
        // The result is held because it is still printed after the entry reuse has been taken away
        // again.
        ar_hold(live);
        IPA_Set_Entry_Reuse(nullptr);
        EXPECT_EQ(text_of(live, 2), read_first ? "     ?(2:3)..?(2:3)\n" : "none") << read_first;
        // The reuse speaks of the function's own static array alone. The global, the file static
        // and the formal must come out as without it; the automatic and register arrays were
        // absent already.
        EXPECT_EQ(text_of(live, 0), text_of(seen, 0)) << read_first;
        EXPECT_EQ(text_of(live, 1), text_of(seen, 1)) << read_first;
        EXPECT_EQ(text_of(live, 5), text_of(seen, 5)) << read_first;
    }
    // The same arrays are still on the chain, so the empty list can come only from this flag.
    proc.is_main = 1;
    EXPECT_EQ(IPA_Get_Array_Objects_Rgnset()->lrgnwidlist, nullptr) << "nothing outlives the main function";
    IPD_Current_Proc = saved_proc;
    Dflow_Sentinels[SENT_START] = saved;
}
