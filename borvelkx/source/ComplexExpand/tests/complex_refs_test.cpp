/* The complex expansion of an optimized function: optimizer references of
 * complex variables and temporaries become references of the parts, with the
 * reference kinds of the references they replace. */
#include <map>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ANALYZE/AFLOW/aflow.h"
#include "ComplexExpand/complex_expand.h"
#include "MEM/mem_mgr.h"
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
        ComplexExpand_ResetUnit();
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
        /* the third operand of an access or a call is its reference point */
        if (IL_Shape(n) == IL_SHAPE_BINARY || IL_Shape(n) == IL_SHAPE_TERNARY)
            s += "(" + text(IL_Op(n, 1)) + "," + text(IL_Op(n, 2)) + ")";
        if (IL_Shape(n) == IL_SHAPE_LIST) {
            s += "(";
            for (ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e))
                s += (e == IL_ListFirst(n) ? "" : ",") + text(e);
            s += ")";
        }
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

namespace {

/* Accesses through memory: the reference point of a complex access is split
 * into the references of its halves. */
struct ComplexAccessTest : ComplexRefsTest {
    /* a pointer variable and a use of it */
    ILNode* pointer_use(char c)
    {
        DictSymbol* p = symbol(c);
        Sym_SetType(p, ATTR_KIND_INTEGER);
        ILNode* n = Make_Def_Or_Use_Node(p, 0);
        IL_SetNodeType(n, 4, (uint32_t)ATTR_KIND_INTEGER | (uint32_t)TYPECODE_IS_POINTER);
        return n;
    }
    /* *p or p[i] (a BYTE_INDEX on the pointer) of complex type, with the
     * reference point of its Object as third operand */
    ILNode* access(int32_t kind, int32_t precision, int32_t ref_kind)
    {
        ILNode* n = IL_NewNode(kind);
        ILNode* p = pointer_use('P');
        IL_SetOp(n, 1, p);
        IL_SetParent(p, n);
        if (kind == IL_BYTE_INDEX) {
            ILNode* i = pointer_use('I');
            IL_SetNodeType(i, 4, ATTR_KIND_INTEGER);
            IL_SetOp(n, 2, i);
            IL_SetParent(i, n);
        }
        complex_typed(n, precision);
        ILNode* r = Make_Ref_Node_Of_Object(Create_Object_Of_Node(n), ref_kind);
        IL_SetOp(n, 3, r);
        IL_SetParent(r, n);
        return n;
    }
    /* "offset/size/kind" of the Object named by an access's reference point */
    static std::string half(const ILNode* access)
    {
        const ILNode* r = IL_Op(access, 3);
        if (!r || !RP(r))
            return "noref";
        const Object* o = RP(r)->Object;
        return std::to_string(o->Offset) + "/" + std::to_string(o->ObjectSize) + "/" +
               std::to_string(RP_Kind(RP(r))) + (Obj_Is(o, OF_IsPseudoMember) ? "" : "/whole");
    }
};

} // namespace

/* c = *p and c = p[i], both parts: the real access names the lower half of
 * the pointee, the imaginary access (byte offset one part further) the upper
 * half, in every precision; p[i] keeps its subscript information. */
TEST_F(ComplexAccessTest, AccessesNameTheHalvesOfTheirObject)
{
    struct Case {
        int32_t kind, precision;
    };
    const Case cases[] = {{IL_INDIRECT, 0}, {IL_INDIRECT, 1}, {IL_INDIRECT, 2}, {IL_BYTE_INDEX, 1}, {IL_BYTE_INDEX, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(IL_KindName(c.kind)) + " " + std::to_string(c.precision));
        TearDown();
        SetUp();
        ILNode* a = access(c.kind, c.precision, REF_USE);
        MemSection* saved_section = SNF_Vector_Mem;
        CreateMemSection(&SNF_Vector_Mem, "&ComplexAccessTestSNF");
        SNF_Vector* vector = Create_SNF_Vector(1);
        vector->Element[0] = Create_ENF_Constant(3);
        RP(IL_Op(a, 3))->SNF_Vector = vector;
        const Object* whole = RP(IL_Op(a, 3))->Object;
        put(binary(IL_ASSIGN, ref('C', c.precision, true), a));
        expand();
        const std::vector<ILNode*> v = trees();
        ASSERT_EQ(v.size(), 2u);
        const int32_t part = 4 << c.precision;
        const ILNode* re = IL_Op(v[0], 2);
        const ILNode* im = IL_Op(v[1], 2);
        ASSERT_EQ(IL_Kind(re), c.kind);
        ASSERT_EQ(IL_Kind(im), c.kind);
        EXPECT_EQ(half(re), "0/" + std::to_string(part) + "/2");
        EXPECT_EQ(half(im), std::to_string(part) + "/" + std::to_string(part) + "/2");
        EXPECT_EQ(RP(IL_Op(re, 3))->Object->Parent, whole);
        EXPECT_EQ(IL_Word32(im, IL_WORD_BYTE) - IL_Word32(re, IL_WORD_BYTE), part);
        const int32_t attr = c.precision == 0 ? ATTR_FLOAT_4 : c.precision == 1 ? ATTR_FLOAT_8 : ATTR_FLOAT_16;
        EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(IL_Op(re, 3))), attr);
        /* each half of p[i] has its own copy of the subscript vector */
        for (const ILNode* h : { re, im }) {
            const auto* got = static_cast<const SNF_Vector*>(RP(IL_Op(h, 3))->SNF_Vector);
            if (c.kind != IL_BYTE_INDEX) {
                EXPECT_EQ(got, nullptr);
                continue;
            }
            ASSERT_NE(got, nullptr);
            EXPECT_NE(got, vector);
            EXPECT_EQ(got->Dimension, 1);
            EXPECT_EQ(got->Element[0]->Constant, 3);
        }
        DeleteMemSection(SNF_Vector_Mem);
        SNF_Vector_Mem = saved_section;
    }
}

/* *p = d (a real value made complex), one statement per part: each store is
 * a definition of its own half; the real part alone reads only the lower half. */
TEST_F(ComplexAccessTest, OnePartReadsOneHalf)
{
    ILNode* conv = unary(IL_CONV, access(IL_INDIRECT, 1, REF_USE));
    IL_SetNodeType(conv, 1, ATTR_KIND_FLOAT);
    symbol('F')->ByteOrBitSize = 8;
    ILNode* target = Make_Def_Or_Use_Node(symbol('F'), 1);
    IL_SetNodeType(target, 1, ATTR_KIND_FLOAT);
    put(binary(IL_ASSIGN, target, conv));
    expand();
    const std::vector<ILNode*> v = trees();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(half(IL_Op(v[0], 2)), "0/8/2");

    TearDown();
    SetUp();
    put(binary(IL_ASSIGN, access(IL_INDIRECT, 1, REF_DEFINE), ref('C', 1, false)));
    expand();
    const std::vector<ILNode*> w = trees();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(half(IL_Op(w[0], 1)), "0/8/1");
    EXPECT_EQ(half(IL_Op(w[1], 1)), "8/8/1");
}

/* d = f() + c: the call's value is stored whole into a structure variable
 * before the statement (a registered definition of S), and the parts are
 * read from S's members.  c = f() moves the value whole, and the moved
 * references keep their records. */
TEST_F(ComplexRefsTest, CallResultGoesThroughADefinedStructureVariable)
{
    ILNode* c = complex_typed(call('G'), 1);
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    symbol('X')->ByteOrBitSize = 4;
    IL_ListAppend(list, unary(IL_ARG, Make_Def_Or_Use_Node(symbol('X'), 0)));
    IL_SetOp(c, 1, list);
    IL_SetParent(list, c);
    put(binary(IL_ASSIGN, ref('D', 1, true), add(c, ref('C', 1, false), 1)));
    const std::vector<std::string> want = {"STR_ASSIGN(S:D?,CALL(ARG_LIST(ARG(X:U?)),ID))",
                                           "ASSIGN(real_D:D1,ADD(real_S:U1,real_C:U1))",
                                           "ASSIGN(imag_D:D1,ADD(imag_S:U1,imag_C:U1))"};
    EXPECT_EQ(expand(), want);
    const std::vector<ILNode*> v = trees();
    ASSERT_EQ(v.size(), 3u);
    const ILNode* def = IL_Op(v[0], 1);
    const DictSymbol* s = RP(def)->Object->Symbol;
    EXPECT_EQ(RP(IL_Op(IL_Op(v[1], 2), 1))->Object->Symbol->Parent, s);
    EXPECT_EQ(RP(IL_Op(IL_Op(v[2], 2), 1))->Object->Symbol->Parent, s);
    EXPECT_NE(RP(def)->RefBlock, nullptr) << "the definition of S is registered";
    EXPECT_EQ(IL_GetNodeType(def).Attribute, 16u);
    /* the argument moved with the call keeps its reference */
    const ILNode* x = IL_Op(IL_ListFirst(IL_Op(IL_Op(v[0], 2), 1)), 1);
    ASSERT_TRUE(RP(x));
    EXPECT_NE(RP(x)->RefBlock, nullptr);

    TearDown();
    SetUp();
    put(binary(IL_ASSIGN, ref('C', 1, true), complex_typed(call('G'), 1)));
    EXPECT_EQ(expand(), std::vector<std::string>{"STR_ASSIGN(C:D?,CALL(-,ID))"});
    EXPECT_NE(RP(IL_Op(trees()[0], 1))->RefBlock, nullptr);
}

/* The part references of a structure variable standing for an optimizer
 * temporary: the temporary's outside dependences pass to them, and the
 * structure variable becomes an alias of the temporary. */
TEST_F(ComplexRefsTest, StructureVariableOfATemporaryIsItsAlias)
{
    Object* t = complex_temp(1);
    ILNode* slot = temp_ref(t, REF_USE, 1);
    RP(slot)->RefFlagWord |= RF_HasDependenceToOutside;
    put(binary(IL_ASSIGN, ref('C', 1, true), slot));
    Cx.anchor = IL_ListFirst(block('A')->Stmt);
    Cx.block = block('A');
    DictSymbol *r = nullptr, *i = nullptr;
    DictSymbol* s = ComplexExpand_NewStructVariable(1, &r, &i);
    ComplexExpand_PushPairTable();
    Cx.is_real = Cx.is_imag = true;
    ILNode* re = ComplexExpand_PartRefs(slot, s, r, i);
    ILNode* im = Cx_TakeImag(re);
    ComplexExpand_PopPairTable();
    EXPECT_EQ(text(re), "real_S:U1");
    EXPECT_EQ(text(im), "imag_S:U1");
    for (const ILNode* n : {re, im}) {
        EXPECT_TRUE(RP_Is(RP(n), RF_HasDependenceToOutside));
        EXPECT_FALSE(RP_Is(RP(n), RF_HasDependenceFromOutside));
    }
    const AliasEntry* e = Find_Alias_Entry(t, Get_Object_Of_Symbol(s));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->AliasFlags & ALIAS_MAY);
    IL_FreeTree(im);
}

/* With coalescing, t = p[i] of an optimized double-complex temporary moves
 * the element whole into the pair of t's part temporaries, and a later use
 * of t reads the same two temporaries; c = p[i] + c reads the element into
 * a pair before the statement. */
TEST_F(ComplexAccessTest, CoalescedPairsOfOptimizerTemporaries)
{
    opt_complex_coalescing = 1;
    Object* t = complex_temp(1);
    put(binary(IL_ASSIGN, temp_ref(t, REF_DEFINE, 1), access(IL_BYTE_INDEX, 1, REF_USE)));
    put(binary(IL_ASSIGN, ref('D', 1, true), add(temp_ref(t, REF_USE, 1), ref('C', 1, false), 1)));
    ILNode* element = access(IL_BYTE_INDEX, 1, REF_USE);
    const Object* element_object = RP(IL_Op(element, 3))->Object;
    put(binary(IL_ASSIGN, ref('E', 1, true), add(element, ref('C', 1, false), 1)));
    const std::vector<std::string> want = {
        "ASSIGN(MIL_PAIR(t1:D1,t2:D1),BYTE_INDEX(P:U?,I:U?))",
        "ASSIGN(real_D:D1,ADD(t1:U1,real_C:U1))", "ASSIGN(imag_D:D1,ADD(t2:U1,imag_C:U1))",
        "ASSIGN(MIL_PAIR(t3:D1,t4:D1),BYTE_INDEX(P:U?,I:U?))",
        "ASSIGN(real_E:D1,ADD(t3:U1,real_C:U1))", "ASSIGN(imag_E:D1,ADD(t4:U1,imag_C:U1))"};
    EXPECT_EQ(expand(), want);
    /* the element read into the pair still names its whole Object */
    const std::vector<ILNode*> v = trees();
    ASSERT_EQ(v.size(), 6u);
    const ILNode* read = IL_Op(IL_Op(v[3], 2), 3);
    ASSERT_TRUE(read && RP(read));
    EXPECT_EQ(RP(read)->Object, element_object);
    EXPECT_EQ(RP_Kind(RP(read)), REF_USE);
    opt_complex_coalescing = 0;
}

/* A complex temporary live at the scope's exit hands that liveness to its
 * part temporaries; one that is not live there hands on nothing. */
TEST_F(ComplexRefsTest, PartTemporariesInheritLivenessAtScopeExits)
{
    Object* live = complex_temp(1);
    Object* dead = complex_temp(1);
    Analyze_Live_Vars_For_Scope(); /* the cells take in the new Objects */
    Scope* scope = current_scope;
    ASSERT_NE(scope->ExitList, nullptr);
    for (BBlockListNode* c = scope->ExitList; c; c = c->next)
        BitSet_Add(c->LiveSet, (uint32_t)live->ObjectNo);
    Cx.scope_borders = true;
    put(binary(IL_ASSIGN, temp_ref(live, REF_DEFINE, 1), ref('C', 1, false)));
    put(binary(IL_ASSIGN, temp_ref(dead, REF_DEFINE, 1), ref('C', 1, false)));
    expand();
    const std::vector<ILNode*> v = trees();
    ASSERT_EQ(v.size(), 4u);
    ComplexExpand_PatchScopeLiveness();
    auto live_at_exit = [&](const ILNode* def) {
        const uint32_t n = (uint32_t)RP(IL_Op(def, 1))->Object->ObjectNo;
        for (BBlockListNode* c = scope->ExitList; c; c = c->next)
            if (!(n < BitSet_Size(c->LiveSet) && BitSet_Contains(c->LiveSet, n)))
                return false;
        return true;
    };
    EXPECT_TRUE(live_at_exit(v[0]));
    EXPECT_TRUE(live_at_exit(v[1]));
    EXPECT_FALSE(live_at_exit(v[2]));
    EXPECT_FALSE(live_at_exit(v[3]));
    EXPECT_TRUE(Cx.entry_part_liveness.empty());
}
