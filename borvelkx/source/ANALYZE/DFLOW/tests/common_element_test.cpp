/* Elements of common arrays named by a constant index: which subscripts the
 * interprocedural procedure step makes variables of their own, the piece of
 * the area each becomes, and the subscript that comes back when the
 * references become plain nodes again. */
#include <cstring>
#include <functional>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BackMain/function_record.h"
#include "Dict/dict_builders.h"
#include "IP_DFLOW/ipd_summary.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"

namespace {

// Builds one common area g of 56 bytes whose members follow one another without gaps: a at 0 to
// 15, s at 16 to 27, m at 28 to 51 and n at 52 to 55. Tests make subscripts with element() and
// read the answer for them through decision(); the offsets they expect follow from this layout, so
// moving or resizing a member changes the expected numbers.
struct CommonElementFixture : DflowFixture {
    TypePair int4{}, short2{};
    DictSymbol *area = nullptr, *a = nullptr, *s = nullptr, *m = nullptr, *n = nullptr;

    // Attr_FromAttrCode returns the type code and hands the attribute back through its first
    // argument; the pair keeps both halves together because symbols and tree nodes are given both.
    static TypePair type_of(int32_t code)
    {
        uint32_t attribute = 0;
        TypePair t{};
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&attribute, code);
        t.Attribute = attribute;
        return t;
    }
    // Without a parent the symbol stands for the area itself; with one it is marked as a struct
    // member. location counts bytes from the start of the area, and size is that of the whole
    // member, so s has 12 and not 2.
    DictSymbol* common(const char* name, DictSymbol* parent, int32_t location, int32_t size, TypePair t)
    {
        DictSymbol templ{};
        DictSymbol* x = Dict_NewSymbol(&templ);
        x->Ident = Dict_NewIdent(name);
        Sym_SetKind(x, KIND_OBJECT);
        Sym_SetClass(x, CLASS_FORMAL_EXTERN);
        x->Parent = parent;
        x->Location = location;
        x->ByteOrBitSize = size;
        x->Attribute = t.Attribute;
        // The mask keeps just the kind bits of the type code; qualifiers such as volatile are set
        // separately in TypeInfo.
        Sym_SetType(x, (int32_t)(t.TypeCode & TYPECODE_KIND_MASK));
        if (parent)
            x->TypeInfo |= TI_IS_STRUCT_MEMBER;
        return x;
    }
    /* an array of the given extents, lower bounds 0 */
    void shape(DictSymbol* x, std::initializer_list<int32_t> extents, int32_t element)
    {
        // ArrayDict already has room for one dimension, so only the further ones are added: {4}
        // adds none and {2, 3} adds one. At least one extent has to be given, as size() - 1 is
        // unsigned and would wrap on an empty list.
        const size_t bytes = sizeof(ArrayDict) + (extents.size() - 1) * sizeof(ArrayDimension);
        auto* d = static_cast<ArrayDict*>(AllocSectionMem(DictMemSection, (int32_t)bytes));
        // Zeroing sets each LowerBound and Flags to 0, the state that the lower bound and
        // adjustable bound cases alter and put back.
        std::memset(d, 0, bytes);
        d->NumOfDims = (int32_t)extents.size();
        int32_t k = 0;
        for (int32_t e : extents) {
            d->Dims[k].Multiplier = element;
            // The bound is inclusive: an extent of 4 gives 3, the index of the last element.
            d->Dims[k].UpperBound = e - 1;
            d->Dims[k].ExtentSize = e;
            ++k;
        }
        x->Array = d;
        x->TypeInfo |= TI_IS_ARRAY;
    }
    void SetUp() override
    {
        // The base set-up has to come first, since the symbols and arrays below are made in the
        // dictionary that it starts afresh.
        DflowFixture::SetUp();
        int4 = type_of(ATTR_SIGNED_INT_4);
        short2 = type_of(ATTR_SIGNED_INT_2);
        /* struct { int a[4]; short s[6]; int m[2][3]; int n; } g; */
        area = common("g", nullptr, 0, 56, int4);
        area->TypeInfo |= TI_IS_STRUCT;
        a = common("a", area, 0, 16, int4);
        shape(a, {4}, 4);
        s = common("s", area, 16, 12, short2);
        shape(s, {6}, 2);
        m = common("m", area, 28, 24, int4);
        shape(m, {2, 3}, 4);
        n = common("n", area, 52, 4, int4);
        area->MemberList = a;
        // The area must be on a storage list of the procedure for its elements to count as pieces;
        // one case below takes it off and expects no piece.
        func.StaticSymbolList = area;
    }
    ILNode* constant(int32_t value)
    {
        return PE_MakeIntConst(ATTR_SIGNED_INT_4, value);
    }
    // Operand 1 of the result is the array base and operand 2 the list of indices. The type is put
    // on the subscript node alone, so a test can make an element volatile while its array symbol
    // is not.
    ILNode* element(DictSymbol* array, std::initializer_list<ILNode*> indices, TypePair t)
    {
        ILNode* base = IL_NewNode(IL_ARRAY_BASE);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, array);
        ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
        for (ILNode* i : indices)
            IL_ListAppend(list, i);
        ILNode* e = binary(IL_SUBSCRIPT_INDEX, base, list);
        IL_SetNodeType(e, t.Attribute, t.TypeCode);
        return e;
    }
    /* "offset/size" of the piece a subscript names, or "-" */
    static std::string decision(const ILNode* e)
    {
        Dflow_CommonElement x{};
        // x is read only after a true answer; a refusal becomes "-", so one string comparison
        // covers both outcomes.
        if (!Dflow_Common_Element_Of_Subscript(e, &x))
            return "-";
        return std::to_string(x.Offset) + "/" + std::to_string(x.Size);
    }
};

} // namespace

/* One constant index into a one-dimensional array member of a common area is
 * a piece of the area at the element's offset; any other subscript stays. */
TEST_F(CommonElementFixture, WhichSubscriptsAreElements)
{
    // This array has no parent, so there is no area that its element could be a piece of.
    DictSymbol* local = symbol('L');
    shape(local, {4}, 4);
    // This member shares offset 0 with a; the area carries the union flag just while the union
    // case runs.
    DictSymbol* in_union = common("u", area, 0, 8, int4);
    shape(in_union, {2}, 4);
    // The expected offset is the member's location plus (index - lower bound) times the element
    // size: s[5] gives 16 + 5 * 2 = 26, and a[4] with lower bound 1 gives 0 + 3 * 4 = 12. change
    // and undo must mirror each other, because all cases share the same symbols.
    const struct {
        const char* what;
        std::function<ILNode*()> node;
        std::function<void()> change, undo;
        const char* expected;
    } cases[] = {
        {"first element", [&] { return element(a, {constant(0)}, int4); }, {}, {}, "0/4"},
        {"last element", [&] { return element(a, {constant(3)}, int4); }, {}, {}, "12/4"},
        {"short element after an int array", [&] { return element(s, {constant(5)}, short2); }, {}, {}, "26/2"},
        {"one past the end", [&] { return element(a, {constant(4)}, int4); }, {}, {}, "-"},
        {"before the start", [&] { return element(a, {constant(-1)}, int4); }, {}, {}, "-"},
        {"lower bound 1", [&] { return element(a, {constant(4)}, int4); },
         [&] { a->Array->Dims[0].LowerBound = 1; }, [&] { a->Array->Dims[0].LowerBound = 0; }, "12/4"},
        {"variable index", [&] { return element(a, {var('i')}, int4); }, {}, {}, "-"},
        {"two dimensions", [&] { return element(m, {constant(1), constant(2)}, int4); }, {}, {}, "-"},
        {"one index into two dimensions", [&] { return element(m, {constant(1)}, int4); }, {}, {}, "-"},
        {"array that is no member", [&] { return element(local, {constant(1)}, int4); }, {}, {}, "-"},
        {"member of an external area", [&] { return element(a, {constant(1)}, int4); },
         [&] { Sym_SetClass(area, CLASS_EXTERN_DEF); }, [&] { Sym_SetClass(area, CLASS_FORMAL_EXTERN); }, "-"},
        {"member of another class", [&] { return element(a, {constant(1)}, int4); },
         [&] { Sym_SetClass(a, CLASS_STATIC); }, [&] { Sym_SetClass(a, CLASS_FORMAL_EXTERN); }, "-"},
        {"union area", [&] { return element(in_union, {constant(1)}, int4); },
         [&] { area->TypeInfo |= TI_IS_UNION; }, [&] { area->TypeInfo &= ~TI_IS_UNION; }, "-"},
        {"area on no storage list", [&] { return element(a, {constant(1)}, int4); },
         [&] { func.StaticSymbolList = nullptr; }, [&] { func.StaticSymbolList = area; }, "-"},
        {"volatile member", [&] { return element(a, {constant(1)}, int4); },
         [&] { a->TypeInfo |= TI_IS_VOLATILE_QUALIFIED; }, [&] { a->TypeInfo &= ~TI_IS_VOLATILE_QUALIFIED; }, "-"},
        {"volatile element", [&] { return element(a, {constant(1)}, TypePair{int4.Attribute, int4.TypeCode | TYPECODE_IS_VOLATILE}); },
         {}, {}, "-"},
        {"adjustable bound", [&] { return element(a, {constant(1)}, int4); },
         [&] { a->Array->Dims[0].Flags = 2; }, [&] { a->Array->Dims[0].Flags = 0; }, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Most cases leave change and undo empty, and calling an empty std::function throws.
        if (c.change)
            c.change();
        ILNode* e = c.node();
        EXPECT_EQ(decision(e), c.expected);
        if (c.undo)
            c.undo();
    }
}

/* A member's area without the chain of its members is no common area: the
 * compile stops. */
TEST_F(CommonElementFixture, AreaWithoutMemberChainStops)
{
    ILNode* e = element(a, {constant(1)}, int4);
    area->MemberList = nullptr;
    // The death test runs the statement in a child process, so this process goes on with the chain
    // still missing and has to put it back itself. The element a[1] then answers 0 + 1 * 4 = 4
    // again.
    EXPECT_DEATH(decision(e), "COMMON\x95\xcf\x90\x94\x82\xc5\x82\xcd\x82\xc8\x82\xa2\x81H");
    area->MemberList = a;
    EXPECT_EQ(decision(e), "4/4");
}

/* Only the procedure step of the interprocedural run with the data flow and
 * the array values on replaces elements. */
TEST_F(CommonElementFixture, OnlyTheProcedureStepWithArraysReplaces)
{
    // These switches are globals that outlive the test; the restore below relies on the order of
    // this array.
    const int32_t saved[] = {opt_back_ipo_available, opt_ip_dflow_exec, opt_ip_dflow_propagate_array, ipa_pass};
    // The first row is the one that allows replacement; every other row differs from it in a
    // single value, so each condition is shown to be necessary by itself.
    const struct {
        int32_t ipo, exec, arrays, pass;
        bool on;
    } cases[] = {
        {1, 1, 1, IPD_PASS_PPA, true},  {0, 1, 1, IPD_PASS_PPA, false}, {1, 0, 1, IPD_PASS_PPA, false},
        {1, 1, 0, IPD_PASS_PPA, false}, {1, 1, 1, IPD_PASS_PPT, false}, {1, 1, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ipo) + std::to_string(c.exec) + std::to_string(c.arrays) + " pass " +
                     std::to_string(c.pass));
        opt_back_ipo_available = c.ipo;
        opt_ip_dflow_exec = c.exec;
        opt_ip_dflow_propagate_array = c.arrays;
        ipa_pass = c.pass;
        // EXPECT lets the loop go on after a mismatch, so the switches are still restored.
        EXPECT_EQ(Dflow_Common_Element_Replacement_On(), c.on);
    }
    opt_back_ipo_available = saved[0];
    opt_ip_dflow_exec = saved[1];
    opt_ip_dflow_propagate_array = saved[2];
    ipa_pass = saved[3];
}

/* The set-up walk puts a reference of the area's piece in the element's place:
 * a stored element and a read one of the same index name one piece, typed as
 * the element and named across procedures as the area is; another index
 * names another piece, the address of an element keeps its subscript.  When
 * the references become plain nodes, each piece's reference gets its
 * subscript back. */
TEST_F(CommonElementFixture, WalkReplacesAndRestores)
{
    graph("A>X");
    code('A', "x=a");
    analyse();
    // s[2] lies at 16 + 2 * 2 = 20, the offset expected of the piece below.
    ILNode* store = binary(IL_ASSIGN, element(s, {constant(2)}, short2), var('a'));
    ILNode* load = binary(IL_ASSIGN, var('b'), element(s, {constant(2)}, short2));
    ILNode* other = binary(IL_ASSIGN, var('c'), element(s, {constant(3)}, short2));
    ILNode* address = binary(IL_ASSIGN, var('d'), unary(IL_ADDRESS, element(s, {constant(2)}, short2)));
    const int32_t saved[] = {opt_back_ipo_available, opt_ip_dflow_exec, opt_ip_dflow_propagate_array, ipa_pass};
    // All three switches and the pass must be set before the walk, or the subscripts would stay as
    // they are.
    opt_back_ipo_available = opt_ip_dflow_exec = opt_ip_dflow_propagate_array = 1;
    ipa_pass = IPD_PASS_PPA;
    Dflow_InSetUpWalk = 1;
    for (ILNode* t : {store, load, other, address})
        Register_RefPoints_Of_Tree(t);
    Dflow_InSetUpWalk = 0;
    for (ILNode* t : {store, load, other, address})
        statement_tree('A', t);
    // The switches go back before the checks, since a failing ASSERT leaves the test at once and
    // would skip a later restore.
    opt_back_ipo_available = saved[0];
    opt_ip_dflow_exec = saved[1];
    opt_ip_dflow_propagate_array = saved[2];
    ipa_pass = saved[3];

    // The operands are fetched again from the statements because the walk has put other nodes in
    // the place of the subscripts built above.
    ILNode* stored = IL_Op(store, 1);
    ILNode* loaded = IL_Op(load, 2);
    ASSERT_EQ(IL_Kind(stored), IL_OPT_ID);
    ASSERT_EQ(IL_Kind(loaded), IL_OPT_ID);
    Object* piece = RP(stored)->Object;
    EXPECT_EQ(RP(loaded)->Object, piece);
    EXPECT_TRUE(Obj_Is(piece, OF_IsPseudoMember));
    EXPECT_EQ(piece->Parent, Get_Object_Of_Symbol(area));
    EXPECT_EQ(piece->Offset, 20);
    EXPECT_EQ(piece->ObjectSize, 2);
    EXPECT_EQ(piece->Kind, OBJ_SCALAR);
    EXPECT_EQ(piece->Type.TypeCode, short2.TypeCode);
    EXPECT_TRUE(piece->LocationFlags & OLF_IsExternal);
    EXPECT_EQ(RP_Kind(RP(stored)), REF_DEFINE);
    // The store covers the whole two-byte piece, so it counts as a killing definition.
    EXPECT_TRUE(RP_Is(RP(stored), RF_IsKillingDef));
    EXPECT_EQ(RP_Kind(RP(loaded)), REF_USE);
    ASSERT_EQ(IL_Kind(IL_Op(other, 2)), IL_OPT_ID);
    EXPECT_EQ(RP(IL_Op(other, 2))->Object->Offset, 22);
    // Operand 2 of the assignment is the address node, and its operand 1 must still be the
    // subscript.
    EXPECT_EQ(IL_Kind(IL_Op(IL_Op(address, 2), 1)), IL_SUBSCRIPT_INDEX);

    TerminateAnalyzeForMiddle();
    current_scope = nullptr;
    restore_Reference_Nodes(&func);
    // The address statement is left out here, as its subscript was never replaced.
    for (ILNode* e : {IL_Op(store, 1), IL_Op(load, 2), IL_Op(other, 2)}) {
        ASSERT_EQ(IL_Kind(e), IL_SUBSCRIPT_INDEX);
        // The base must name the member s again, not the area that the piece belonged to.
        EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(e, 1), IL_WORD_SYMBOL), s);
        EXPECT_EQ(IL_GetNodeType(e).TypeCode, short2.TypeCode);
    }
    int64_t index = 0;
    // The index has to be worked back from the piece: (22 - 16) / 2 = 3.
    ASSERT_TRUE(Hopt_GetIntConstValue(*IL_Elements(IL_Op(IL_Op(other, 2), 2)).begin(), &index));
    EXPECT_EQ(index, 3);
}
