/* The complex expansion of an optimized function: optimizer references of
 * complex variables and temporaries become references of the parts, with the
 * reference kinds of the references they replace. */
#include <map>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ComplexExpand/complex_expand.h"
#include "Dict/dict_mgr.h"

namespace {

struct ComplexRefsTest : DflowFixture {
    std::map<int32_t, int32_t> temp_names; /* temporary number -> order of first appearance */

    void SetUp() override
    {
        named.clear();
        symbols.clear();
        temp_names.clear();
        DflowFixture::SetUp();
        graph("A>X");
        analyse();
        CreateMemSection(&ComplexExpandMemSection, "&ComplexExpandMemSection");
        Cx = CxState();
        Cx.temp_struct = HashCreate(100, DflowMemSectionForFunction);
        Cx.part_temp = HashCreate(100, DflowMemSectionForFunction);
    }
    void TearDown() override
    {
        Cx = CxState();
        DeleteMemSection(ComplexExpandMemSection);
        ComplexExpandMemSection = nullptr;
        DflowFixture::TearDown();
    }
    /* a split complex variable of the precision */
    DictSymbol* cvar(char c, int32_t precision)
    {
        DictSymbol* s = symbol(c);
        if (!s->MemberList) {
            Sym_SetType(s, ATTR_KIND_COMPLEX);
            s->Attribute = (uint32_t)precision;
            s->ByteOrBitSize = 8 << precision;
            ComplexExpand_FixSymbol(s);
        }
        return s;
    }
    static ILNode* complex_typed(ILNode* n, int32_t precision)
    {
        IL_SetNodeType(n, (uint32_t)precision, ATTR_KIND_COMPLEX);
        return n;
    }
    ILNode* ref(char c, int32_t precision, bool define)
    {
        return complex_typed(Make_Def_Or_Use_Node(cvar(c, precision), define ? 1 : 0), precision);
    }
    static ILNode* temp_ref(Object* o, int32_t kind, int32_t precision)
    {
        return complex_typed(Make_Ref_Node_Of_Object(o, kind), precision);
    }
    static Object* complex_temp(int32_t precision)
    {
        return Create_Temp_Object(TypePair{(uint32_t)precision, ATTR_KIND_COMPLEX});
    }
    static ILNode* add(ILNode* a, ILNode* b, int32_t precision)
    {
        return complex_typed(binary(IL_ADD, a, b), precision);
    }
    void put(ILNode* tree) { statement_tree('A', tree); }

    /* A reference prints as its symbol or temporary, its kind and, for a
     * floating part, its precision: "real_C:D1", "t1:U1". */
    std::string text(const ILNode* n)
    {
        if (!n)
            return "-";
        const int32_t k = IL_Kind(n);
        const TypePair t = IL_GetNodeType(n);
        const bool floating = Attr_KindOfTypeCode(t.TypeCode) == ATTR_KIND_FLOAT;
        const std::string type = floating ? std::to_string(t.Attribute & 7) : "?";
        static const char* kinds[] = {"?", "D", "U", "DU", "A", "?", "?", "?"};
        if ((k == IL_OPT_ID || k == IL_OPT_TEMP) && !RP(n))
            return std::string(IL_KindName(k)) + ":noref";
        if (k == IL_OPT_ID) {
            /* the expansion's own structure variables print as S */
            const DictSymbol* s = RP(n)->Object->Symbol;
            const DictSymbol* whole = s->Parent ? s->Parent : s;
            std::string name = whole->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length)
                                            : std::string(s->Parent ? (s == s->Parent->MemberList ? "real_S" : "imag_S")
                                                                    : "S");
            return name + ":" + kinds[RP_Kind(RP(n)) & 7] + type;
        }
        if (k == IL_OPT_TEMP) {
            const int32_t no = RP(n)->Object->TempNo;
            EXPECT_EQ((int32_t)RP(n)->SymbolWord, no);
            auto it = temp_names.emplace(no, (int32_t)temp_names.size() + 1).first;
            return "t" + std::to_string(it->second) + ":" + kinds[RP_Kind(RP(n)) & 7] + type;
        }
        std::string s = IL_KindName(k);
        if (IL_Shape(n) == IL_SHAPE_UNARY)
            s += "(" + text(IL_Op(n, 1)) + ")";
        if (IL_Shape(n) == IL_SHAPE_BINARY)
            s += "(" + text(IL_Op(n, 1)) + "," + text(IL_Op(n, 2)) + ")";
        return s;
    }
    std::vector<ILNode*> trees()
    {
        std::vector<ILNode*> v;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
            v.push_back(IL_Op(h, 1));
        return v;
    }
    std::vector<std::string> expand()
    {
        ComplexExpand_ExpandBlock(block('A'));
        std::vector<std::string> v;
        for (ILNode* tree : trees())
            v.push_back(text(tree));
        return v;
    }
};

} // namespace

/* Variables: each part is a reference of its member, of the kind of the
 * whole reference it stands for, in every precision. */
TEST_F(ComplexRefsTest, VariablesBecomeReferencesOfTheirMembers)
{
    for (int32_t p : {0, 1, 2}) {
        SCOPED_TRACE(p);
        TearDown();
        SetUp();
        put(binary(IL_ASSIGN, ref('C', p, true), add(ref('D', p, false), ref('E', p, false), p)));
        const std::string q = std::to_string(p);
        const std::vector<std::string> want = {
            "ASSIGN(real_C:D" + q + ",ADD(real_D:U" + q + ",real_E:U" + q + "))",
            "ASSIGN(imag_C:D" + q + ",ADD(imag_D:U" + q + ",imag_E:U" + q + "))"};
        EXPECT_EQ(expand(), want);
        /* the members are the Objects referred to, the whole's Object is not */
        for (ILNode* tree : trees()) {
            const Object* target = RP(IL_Op(tree, 1))->Object;
            EXPECT_EQ(target->Symbol->Parent, symbol('C'));
            EXPECT_NE(target, Get_Object_Of_Symbol(symbol('C')));
        }
    }
}

/* Temporaries: every reference of one complex temporary maps to the same two
 * part temporaries, each an Object of its own with the reference's kind. */
TEST_F(ComplexRefsTest, TemporariesShareTheirPartTemporaries)
{
    Object* t = complex_temp(1);
    put(binary(IL_ASSIGN, temp_ref(t, REF_DEFINE, 1), ref('C', 1, false)));
    put(binary(IL_ASSIGN, ref('D', 1, true), add(temp_ref(t, REF_USE, 1), ref('C', 1, false), 1)));
    const std::vector<std::string> want = {"ASSIGN(t1:D1,real_C:U1)", "ASSIGN(t2:D1,imag_C:U1)",
                                           "ASSIGN(real_D:D1,ADD(t1:U1,real_C:U1))",
                                           "ASSIGN(imag_D:D1,ADD(t2:U1,imag_C:U1))"};
    EXPECT_EQ(expand(), want);
    const std::vector<ILNode*> v = trees();
    ASSERT_EQ(v.size(), 4u);
    const Object* re = RP(IL_Op(v[0], 1))->Object;
    const Object* im = RP(IL_Op(v[1], 1))->Object;
    EXPECT_NE(re, t);
    EXPECT_NE(im, t);
    EXPECT_NE(re, im);
    EXPECT_TRUE(Obj_Is(re, OF_IsTemp) && Obj_Is(im, OF_IsTemp));
    EXPECT_EQ(Get_Object_Of_Temp(re->TempNo), re);
    EXPECT_EQ(RP(IL_Op(IL_Op(v[2], 2), 1))->Object, re);
    EXPECT_EQ(RP(IL_Op(IL_Op(v[3], 2), 1))->Object, im);
}

/* One part alone: only the wanted member's reference is made. */
TEST_F(ComplexRefsTest, OnePartOfAVariable)
{
    ILNode* conv = unary(IL_CONV, ref('C', 1, false));
    IL_SetNodeType(conv, 1, ATTR_KIND_FLOAT);
    uint32_t attribute = 0;
    const int32_t kind = Attr_FromAttrCode(&attribute, ATTR_FLOAT_8);
    symbol('F')->ByteOrBitSize = 8;
    ILNode* target = Make_Def_Or_Use_Node(symbol('F'), 1);
    IL_SetNodeType(target, attribute, (uint32_t)kind);
    put(binary(IL_ASSIGN, target, conv));
    EXPECT_EQ(expand(), std::vector<std::string>{"ASSIGN(F:D1,real_C:U1)"});
}

/* A temporary moved whole goes through a structure variable: its parts are
 * stored before the statement and loaded back after it. */
TEST_F(ComplexRefsTest, WholeTemporaryGoesThroughAStructureVariable)
{
    Object* t = complex_temp(1);
    put(binary(IL_ASSIGN, temp_ref(t, REF_DEFINE, 1), ref('C', 1, false)));
    put(unary(IL_RETURN, temp_ref(t, REF_USE, 1)));
    const std::vector<std::string> want = {"ASSIGN(t1:D1,real_C:U1)", "ASSIGN(t2:D1,imag_C:U1)",
                                           "ASSIGN(real_S:D1,t1:U1)", "ASSIGN(imag_S:D1,t2:U1)",
                                           "RETURN(S:U?)",
                                           "ASSIGN(t1:D1,real_S:U1)", "ASSIGN(t2:D1,imag_S:U1)"};
    EXPECT_EQ(expand(), want);
    const std::vector<ILNode*> v = trees();
    ASSERT_EQ(v.size(), 7u);
    /* one structure variable throughout, of the complex size */
    const DictSymbol* s = RP(IL_Op(v[4], 1))->Object->Symbol;
    EXPECT_EQ(RP(IL_Op(v[2], 1))->Object->Symbol->Parent, s);
    EXPECT_EQ(RP(IL_Op(v[6], 2))->Object->Symbol->Parent, s);
    EXPECT_EQ(s->ByteOrBitSize, 16);
    EXPECT_EQ(IL_GetNodeType(IL_Op(v[4], 1)).Attribute, 16u);
}
