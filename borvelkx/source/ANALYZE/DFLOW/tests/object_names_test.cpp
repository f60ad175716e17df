/* Classes of Object names: a class per standard form, accesses found by the
 * class of their name, and the names of a chain made from the names below. */
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"

namespace {

struct ObjectNamesFixture : TypedDflowFixture {
    void SetUp() override
    {
        TypedDflowFixture::SetUp();
        graph("A>X");
        code('A', "x=a");
        analyse();
    }
    /* p->m of the given type (a pointer type, for a link of a chain) */
    ILNode* arrow(ILNode* p, char m, uint32_t extra = 0, TypePair t = {})
    {
        ILNode* n = binary(IL_INDIRECT, p, id(m, KIND_TYPE_MEMBER));
        return typed(n, t.TypeCode ? t : int4, extra);
    }
    /* q->p->...->p of `links` links, each link a pointer; with `carried`
     * each link gets its reference as it is made, as the registration of a
     * statement gives them from the inside out */
    ILNode* chain(char root, int links, bool carried, TypePair last = {}, uint32_t last_extra = 0)
    {
        ILNode* n = pointer(root);
        for (int k = 1; k <= links; ++k) {
            n = k < links ? arrow(n, 'p', TYPECODE_IS_POINTER) : arrow(n, 'p', last_extra, last);
            if (carried) {
                EXPECT_NE(Make_RefPoint_Of_Node(n, REF_USE, TRUE_REF), nullptr);
            }
        }
        return n;
    }
    static uint32_t node_class(ILNode* n) { return Dflow_Name_Class_Of_Node(n); }
    /* whether the standard forms of two nodes are the same */
    static bool same_form(const ILNode* a, const ILNode* b)
    {
        ILNode* f = Make_Standard_Form(a);
        ILNode* g = Make_Standard_Form(b);
        const bool same = f && g && Is_Same_Standard_Form(f, g);
        for (ILNode* x : {f, g})
            if (x)
                IL_FreeTree(x);
        return same;
    }
};

} // namespace

/* Two nodes have one class exactly when their standard forms are the same;
 * a node without a form has none. */
TEST_F(ObjectNamesFixture, ClassesAreTheStandardFormsSameness)
{
    ILNode* plus = typed(binary(IL_ADD, pointer('P'), id('I')), int4, TYPECODE_IS_POINTER);
    ILNode* negated = typed(unary(IL_MINUS, pointer('P')), int4, TYPECODE_IS_POINTER);
    const struct {
        const char* title;
        ILNode* a;
        ILNode* b;
        bool same;
    } cases[] = {
        {"one member of one pointer", arrow(pointer('P'), 'm'), arrow(pointer('P'), 'm'), true},
        {"pointer arithmetic is not in the form", arrow(plus, 'm'), arrow(pointer('P'), 'm'), true},
        {"the access type is not in the form", arrow(pointer('P'), 'm', 0, float8), arrow(pointer('P'), 'm'), true},
        {"another member", arrow(pointer('P'), 'm'), arrow(pointer('P'), 'n'), false},
        {"another pointer", arrow(pointer('P'), 'm'), arrow(pointer('Q'), 'm'), false},
        {"a dereference is not a member", indirect(pointer('P')), arrow(pointer('P'), 'm'), false},
        {"one link more", chain('P', 3, false), chain('P', 2, false), false},
        {"one chain, carried and not", chain('P', 4, true), chain('P', 4, false), true},
        {"member of a variable", binary(IL_MEMBER, id('S'), id('m', KIND_TYPE_MEMBER)),
         binary(IL_MEMBER, id('S'), id('m', KIND_TYPE_MEMBER)), true},
        {"member of a variable and through a pointer", binary(IL_MEMBER, id('S'), id('m', KIND_TYPE_MEMBER)),
         arrow(pointer('S'), 'm'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_EQ(same_form(c.a, c.b), c.same);
        EXPECT_NE(node_class(c.a), 0u);
        EXPECT_EQ(node_class(c.a) == node_class(c.b), c.same);
    }
    EXPECT_EQ(node_class(arrow(negated, 'm')), 0u);
    EXPECT_EQ(Get_Object_Of_Node(arrow(negated, 'm')), nullptr);
}

/* The links of a chain whose accesses carry their references: each link's
 * Object is listed by its class, found again from a fresh tree of the same
 * links, and named by the name of the link below it and its member; a chain
 * of another access type at the end, or from another pointer, has Objects of
 * its own. */
TEST_F(ObjectNamesFixture, ChainLinksFoundByTheirClass)
{
    constexpr int kLinks = 12;
    ILNode* top = chain('P', kLinks, true);
    std::vector<Object*> links;
    for (ILNode* n = top; IL_Kind(n) == IL_INDIRECT; n = IL_Op(n, 1))
        links.insert(links.begin(), RP(IL_Op(n, 3))->Object);
    ASSERT_EQ(links.size(), (size_t)kLinks);
    for (int k = 1; k <= kLinks; ++k) {
        SCOPED_TRACE(k);
        Object* o = links[(size_t)k - 1];
        ILNode* fresh = chain('P', k, false, {}, k < kLinks ? TYPECODE_IS_POINTER : 0);
        EXPECT_EQ(Get_Object_Of_Node(fresh), o);
        EXPECT_EQ(Dflow_Name_Class(o), node_class(fresh));
        const std::vector<Object*>* listed = Dflow_Objects_Of_Name_Class(Dflow_Name_Class(o));
        ASSERT_NE(listed, nullptr);
        EXPECT_EQ(std::count(listed->begin(), listed->end(), o), 1);
        /* the name is the form of the access, the one below shared */
        EXPECT_TRUE(same_form(o->ObjectName, fresh));
        if (k > 1) {
            EXPECT_EQ(IL_Op(o->ObjectName, 1), links[(size_t)k - 2]->ObjectName);
        }
        for (int other = 1; other < k; ++other)
            EXPECT_NE(links[(size_t)other - 1], o);
    }
    /* the last link read as another type: the same class, another Object */
    Object* as_float = Create_Object_Of_Node(chain('P', kLinks, false, float8));
    ASSERT_NE(as_float, nullptr);
    EXPECT_NE(as_float, links.back());
    EXPECT_EQ(Dflow_Name_Class(as_float), Dflow_Name_Class(links.back()));
    EXPECT_EQ(Get_Object_Of_Node(chain('P', kLinks, true, float8)), as_float);
    EXPECT_EQ(Get_Object_Of_Node(chain('P', kLinks, false)), links.back());
    EXPECT_EQ(Get_Object_Of_Node(chain('Q', kLinks, false)), nullptr);
    /* once forgotten, nothing is listed (the Objects go with their table),
     * and the first class made again lists its Object */
    Dflow_Forget_Name_Classes();
    ILNode* wide = typed(IL_NewNode(IL_CONST), float8);
    IL_SetWord(wide, IL_WORD_SYMBOL, 77);
    Object* c = Create_Object_Of_Node(wide);
    ASSERT_NE(c, nullptr);
    const std::vector<Object*>* of_c = Dflow_Objects_Of_Name_Class(Dflow_Name_Class(c));
    ASSERT_NE(of_c, nullptr);
    EXPECT_EQ(std::count(of_c->begin(), of_c->end(), c), 1);
    const std::vector<Object*>* listed = Dflow_Objects_Of_Name_Class(node_class(chain('P', 2, false)));
    EXPECT_TRUE(!listed || listed->empty());
}

/* A deep tree registers its references as one statement of its block, and a
 * tree in a block outside every scope stops, however deep. */
TEST_F(ObjectNamesFixture, DeepTreeRegistersInItsBlock)
{
    ASSERT_TRUE(Dflow_IsActive);
    ILNode* top = chain('P', 40, false);
    statement_tree('A', binary(IL_ASSIGN, var('y'), top));
    Register_RefPoints_Of_Tree(top);
    ASSERT_TRUE(IL_Op(top, 3) && RP(IL_Op(top, 3)));
    EXPECT_EQ(RP(IL_Op(top, 3))->Object, Get_Object_Of_Node(chain('P', 40, false)));
    ILNode* outside = chain('Q', 40, false);
    statement_tree('X', binary(IL_ASSIGN, var('z'), outside));
    block('X')->Ext->BelongingScope = nullptr;
    EXPECT_DEATH(Register_RefPoints_Of_Tree(outside), "");
}

/* Where two Objects of one class answer a name, the search answers as the
 * walk of the segment would: a piece of an array member, made later with the
 * member's name, is met first from the segment's end. */
TEST_F(ObjectNamesFixture, ClassSearchAnswersAsTheWalk)
{
    auto array_member = [&] {
        ILNode* m = typed(id('a', KIND_TYPE_MEMBER), int4, TYPECODE_IS_ARRAY);
        return typed(binary(IL_MEMBER, id('S'), m), int4, TYPECODE_IS_ARRAY);
    };
    Object* whole = Create_Object_Of_Node(array_member());
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->Kind, OBJ_ARRAY);
    EXPECT_EQ(Get_Object_Of_Node(array_member()), whole);
    Object* piece = Get_Pseudo_Member_Object(whole, 0, 4, whole);
    ASSERT_NE(piece, nullptr);
    ASSERT_EQ(piece->Kind, OBJ_ARRAY);
    EXPECT_EQ(Dflow_Name_Class(piece), Dflow_Name_Class(whole));
    /* the walk from the end of the array Objects */
    ILNode* n = array_member();
    Object* walked = nullptr;
    for (Object* x = Dflow_Sentinels[SENT_ARRAY_END]->Prev; x && x->Kind != OBJ_DUMMY && !walked; x = x->Prev)
        if (!Obj_Is(x, OF_IsBitRegion) && Is_Name_Of_Object(n, x))
            walked = x;
    EXPECT_EQ(walked, piece);
    EXPECT_EQ(Get_Object_Of_Node(n), walked);
    /* the same name read as a plain member is searched among the member
     * Objects, which have none of it */
    ILNode* plain = typed(binary(IL_MEMBER, id('S'), typed(id('a', KIND_TYPE_MEMBER), int4)), int4);
    EXPECT_EQ(Get_Object_Of_Node(plain), nullptr);
}
