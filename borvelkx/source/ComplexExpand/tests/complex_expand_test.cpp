/* The complex expansion of symbols, statements, leaves and runtime calls, on
 * functions built in memory. */
#include <utility>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ComplexExpand/tests/complex_fixture.h"

namespace {

using cd = std::complex<double>;

// Adds to the common fixture three complex variables, a double, a builder for calls and two
// helpers that inspect the expanded calls. Tests that go through several cases call TearDown and
// SetUp between them, which gives each case new symbols and an empty body.
struct ComplexExpandTest : ComplexFixture {
    DictSymbol *x = nullptr, *y = nullptr, *z = nullptr, *d = nullptr;
    void SetUp() override
    {
        ComplexFixture::SetUp();
        /* the routine symbols of an earlier test's unit are gone with it */
        Cx_CpowSymbol = Cx_ComplexAbsSymbol = Cx_ComplexSqrtSymbol = nullptr;
        x = cvar("x");
        y = cvar("y");
        z = cvar("z");
        d = dvar("d");
    }
    /* A call of a function symbol of the given name. */
    ILNode* call(int32_t kind, const char* routine, std::initializer_list<ILNode*> args, int32_t precision = 1)
    {
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        for (ILNode* a : args) {
            ILNode* arg = unary(IL_ARG, a);
            const TypePair t = IL_GetNodeType(a);
            // IL_SetNodeType takes the attribute before the type code, whereas typed takes the
            // kind first. For a complex or floating type the attribute is the precision, with 1
            // for parts of 8 bytes.
            IL_SetNodeType(arg, t.Attribute, t.TypeCode);
            IL_ListAppend(list, arg);
        }
        ILNode* c = typed(kind, ATTR_KIND_COMPLEX, (uint32_t)precision);
        IL_SetOp(c, 1, list);
        IL_SetParent(list, c);
        DictSymbol templ{};
        DictSymbol* f = Dict_NewSymbol(&templ);
        f->Ident = Dict_NewIdent(routine);
        Sym_SetKind(f, KIND_FUNCTION);
        ILNode* callee = IL_NewNode(IL_ID);
        IL_SetWordPtr(callee, IL_WORD_SYMBOL, f);
        IL_SetOp(c, 2, callee);
        IL_SetParent(callee, c);
        return c;
    }
    // Collects the IL_ARG nodes, not the values under them; a value is operand 1 of its node.
    static std::vector<ILNode*> args_of(const ILNode* c)
    {
        std::vector<ILNode*> v;
        for (ILNode* a = IL_ListFirst(IL_Op(c, 1)); a; a = IL_NextElement(a))
            v.push_back(a);
        return v;
    }
    // A structure type is a string type with the structure bit set, and its attribute is the size
    // in bytes, 16 for a complex value of precision 1.
    static bool is_struct(const ILNode* n, uint32_t size)
    {
        const TypePair t = IL_GetNodeType(n);
        return Attr_KindOfTypeCode(t.TypeCode) == ATTR_KIND_STRING && (t.TypeCode & TYPECODE_IS_STRUCTURE) &&
               t.Attribute == size;
    }
};

TEST_F(ComplexExpandTest, SymbolsBecomeTwoMemberStructures)
{
    // Expected layout for one precision. The boundary of a part stops at 8, so the 16-byte parts
    // of precision 2 have a smaller boundary than their size.
    struct Row {
        int32_t precision, size, part_size;
        uint8_t part_boundary;
    };
    const Row rows[] = {{0, 8, 4, 4}, {1, 16, 8, 8}, {2, 32, 16, 8}};
    for (const Row& r : rows) {
        DictSymbol* s = cvar("w", r.precision);
        // A location other than zero shows that the imaginary part is placed relative to the
        // structure: for precision 2 it has to land at 64 + 16 = 80.
        s->Location = 64;
        // ComplexExpand_FixSymbol follows Next, so the link is cut to confine the split to this
        // one symbol.
        s->Next = nullptr;
        ComplexExpand_FixSymbol(s);
        EXPECT_EQ(Sym_Type(s), ATTR_KIND_STRING);
        EXPECT_TRUE(Sym_Is(s, TI_IS_STRUCT));
        EXPECT_EQ(Sym_DeclaredType(s), DT_COMPLEX);
        EXPECT_EQ(s->ByteOrBitSize, r.size);
        EXPECT_EQ(s->Attribute, (uint32_t)r.size);
        EXPECT_EQ(s->Boundary, 8);
        DictSymbol* re = s->MemberList;
        ASSERT_NE(re, nullptr);
        DictSymbol* im = re->Next;
        ASSERT_NE(im, nullptr);
        EXPECT_EQ(im->Next, nullptr);
        EXPECT_EQ(name(re), "real_w");
        EXPECT_EQ(name(im), "imag_w");
        for (DictSymbol* p : {re, im}) {
            EXPECT_EQ(Sym_Type(p), ATTR_KIND_FLOAT);
            EXPECT_EQ(p->Attribute, (uint32_t)r.precision);
            EXPECT_EQ(p->ByteOrBitSize, r.part_size);
            EXPECT_EQ(p->Boundary, r.part_boundary);
            EXPECT_EQ(p->Parent, s);
            EXPECT_TRUE(Sym_Is(p, TI_IS_STRUCT_MEMBER) && Sym_Is(p, TI_IS_COMPILER_GENERATED));
            EXPECT_EQ(Sym_Class(p), CLASS_AUTO);
            EXPECT_EQ(p->StructNestLevel, 1);
        }
        EXPECT_EQ(re->Location, 64);
        EXPECT_EQ(im->Location, 64 + r.part_size);
        /* a second run changes nothing */
        const int32_t symbols = Dict_SymbolCounter;
        // The first run turned the type into ATTR_KIND_STRING, so the complex case no longer
        // applies, and the walk into the members meets floating symbols. No part is made a second
        // time, which the unchanged symbol counter proves.
        ComplexExpand_FixSymbol(s);
        EXPECT_EQ(Dict_SymbolCounter, symbols);
        EXPECT_EQ(s->MemberList, re);
    }
}

TEST_F(ComplexExpandTest, PointersUnnamedAndNestedSymbols)
{
    DictSymbol* p = cvar("p");
    // The type stays complex while the declared type says pointer; the split looks at both and
    // must leave such a symbol whole.
    Sym_SetDeclaredType(p, DT_POINTER);
    DictSymbol* anon = cvar(nullptr, 0);
    /* struct { complex c; } with the member one level down */
    DictSymbol* outer = symbol("s", ATTR_KIND_STRING, 16, 16);
    outer->TypeInfo |= TI_IS_STRUCT;
    DictSymbol* member = cvar("c");
    func.AutoSymbolList = member->Next; /* the member hangs under the structure only */
    member->Next = nullptr;
    member->Parent = outer;
    member->StructNestLevel = 1;
    outer->MemberList = member;
    // One chain carries the three outer symbols, so a single call reaches them all; the member is
    // reached through the structure's MemberList.
    p->Next = anon;
    anon->Next = outer;
    outer->Next = nullptr;
    ComplexExpand_FixSymbol(p);
    EXPECT_EQ(Sym_Type(p), ATTR_KIND_COMPLEX) << "a complex pointer keeps its type";
    char want[32];
    // A symbol without a name gets part names made from its symbol number, written as eight
    // hexadecimal digits.
    std::snprintf(want, sizeof want, "real_0x%08x", (unsigned)anon->dict_no);
    EXPECT_EQ(name(anon->MemberList), want);
    EXPECT_EQ(Sym_Type(member), ATTR_KIND_STRING);
    // The member is at level 1 inside the outer structure, so its own parts are one level deeper.
    EXPECT_EQ(member->MemberList->StructNestLevel, 2);
}

TEST_F(ComplexExpandTest, ComplexConstantsLeaveTheFloatListWithoutDebugInfo)
{
    ILNode* c = cconst(1, 2);
    Csym* k = IL_WordPtr<Csym>(c, IL_WORD_SYMBOL);
    k->Next = unit.float_csym_chain;
    // The complex constant is put on the list before the plain one is looked up. It therefore ends
    // up behind the list head, and dropping it has to relink plain->Next.
    unit.float_csym_chain = k;
    Csym* plain = Dict_LookupFloatConst(ATTR_FLOAT_8, 3.0);
    // The same call is made twice with different debug settings, the keeping one first, because a
    // dropped constant does not come back to the list.
    CmdLine_DebugInfo = 1;
    ComplexExpand_FixSymbolsOfFunction(&func, 0);
    EXPECT_EQ(unit.float_csym_chain, plain);
    EXPECT_EQ(plain->Next, k) << "kept with -g";
    CmdLine_DebugInfo = 0;
    ComplexExpand_FixSymbolsOfFunction(&func, 0);
    EXPECT_EQ(unit.float_csym_chain, plain);
    EXPECT_EQ(plain->Next, nullptr);
}

TEST_F(ComplexExpandTest, StatementShapes)
{
    struct Case {
        const char* what;
        // The builder receives the test object and reads its symbols when it runs. The table is
        // filled before the loop's SetUp replaces x, y, z and d, so symbols captured here would
        // belong to an earlier set-up.
        std::function<void(ComplexExpandTest&)> build;
        std::vector<std::string> want;
    };
    // Equality needs both parts equal, hence BIT_AND, and inequality needs one part different,
    // hence BIT_OR. The text of a COMP leaves out its relation, so the two comparisons read alike.
    // A returned variable stays whole, because its symbol already names the structure.
    const std::vector<Case> cases = {
        {"z = x + y", [](ComplexExpandTest& t) { t.assign(id(t.z), cx(IL_ADD, id(t.x), id(t.y))); },
         {"ASSIGN(real_z,ADD(real_x,real_y))", "ASSIGN(imag_z,ADD(imag_x,imag_y))"}},
        {"z = -(x - y)", [](ComplexExpandTest& t) { t.assign(id(t.z), cx(IL_MINUS, cx(IL_SUB, id(t.x), id(t.y)))); },
         {"ASSIGN(real_z,MINUS(SUB(real_x,real_y)))", "ASSIGN(imag_z,MINUS(SUB(imag_x,imag_y)))"}},
        {"d = (double) z",
         [](ComplexExpandTest& t) {
             // Converting a complex value to a real one keeps the real part and drops the other,
             // so a single assignment remains.
             ILNode* conv = unary(IL_CONV, id(t.z));
             IL_SetNodeType(conv, 1, ATTR_KIND_FLOAT);
             t.assign(id(t.d), conv);
         },
         {"ASSIGN(d,real_z)"}},
        {"z = d", [](ComplexExpandTest& t) { t.assign(id(t.z), to_complex(id(t.d))); },
         {"ASSIGN(real_z,d)", "ASSIGN(imag_z,0)"}},
        {"z = 1.5 + 2i", [](ComplexExpandTest& t) { t.assign(id(t.z), cconst(1.5, 2)); },
         {"ASSIGN(real_z,1.5)", "ASSIGN(imag_z,2)"}},
        {"if (x == y)",
         [](ComplexExpandTest& t) {
             ILNode* c = binary(IL_COMP, id(t.x), id(t.y));
             IL_SetWord32(c, CX_WORD_COMP_RELATION, CX_COMP_EQ);
             t.stmt(unary(IL_IF, c));
         },
         {"IF(BIT_AND(COMP(real_x,real_y),COMP(imag_x,imag_y)))"}},
        {"if (x != y)",
         [](ComplexExpandTest& t) {
             ILNode* c = binary(IL_COMP, id(t.x), id(t.y));
             IL_SetWord32(c, CX_WORD_COMP_RELATION, CX_COMP_NE);
             t.stmt(unary(IL_IF, c));
         },
         {"IF(BIT_OR(COMP(real_x,real_y),COMP(imag_x,imag_y)))"}},
        {"return z", [](ComplexExpandTest& t) { t.stmt(unary(IL_RETURN, id(t.z))); }, {"RETURN(z)"}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        c.build(*this);
        expand();
        EXPECT_EQ(body_text(), c.want) << c.what;
    }
}

TEST_F(ComplexExpandTest, ReturnOfAnExpressionGoesThroughAStructureVariable)
{
    // A sum has no symbol that could be returned as a structure. Its parts are first stored in a
    // new structure variable, and the RETURN then names that variable.
    stmt(unary(IL_RETURN, cx(IL_ADD, id(x), id(y))));
    expand();
    const auto s = statements(body);
    ASSERT_EQ(s.size(), 3u);
    DictSymbol* var = IL_WordPtr<DictSymbol>(IL_Op(s[2], 1), IL_WORD_SYMBOL);
    ASSERT_NE(var, nullptr);
    EXPECT_TRUE(Sym_Is(var, TI_IS_COMPILER_GENERATED));
    // A new structure variable is put at the head of the function's automatic list.
    EXPECT_EQ(func.AutoSymbolList, var);
    // The variable has no name, so its part names contain the symbol number and have to be taken
    // from the symbols.
    EXPECT_EQ(text(s[0]), "ASSIGN(" + name(var->MemberList) + ",ADD(real_x,real_y))");
    EXPECT_EQ(text(s[1]), "ASSIGN(" + name(var->MemberList->Next) + ",ADD(imag_x,imag_y))");
    EXPECT_TRUE(is_struct(IL_Op(s[2], 1), 16));
}

TEST_F(ComplexExpandTest, ComplexCallsMoveStructures)
{
    /* z = f(w): one structure copy, the argument passed as a structure */
    ILNode* c = call(IL_CALL, "f", {id(x)});
    assign(id(z), c);
    expand();
    const auto s = statements(body);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(IL_Kind(s[0]), IL_STR_ASSIGN);
    // The call node itself is reused: the expansion changes its type in place and does not build a
    // second call.
    EXPECT_EQ(IL_Op(s[0], 2), c);
    EXPECT_TRUE(is_struct(c, 16) && is_struct(IL_Op(s[0], 1), 16));
    // With the type now a structure, this flag is what still tells that the call returned a
    // complex value.
    EXPECT_TRUE(IL_Word32(c, CX_WORD_CALL_FLAGS) & CX_CALL_IS_ORIGINALLY_COMPLEX);
    ASSERT_EQ(args_of(c).size(), 1u);
    EXPECT_TRUE(is_struct(args_of(c)[0], 16) && is_struct(IL_Op(args_of(c)[0], 1), 16));
    /* z = f(x) + y: the call lands in a structure variable whose parts are added */
    TearDown();
    SetUp();
    assign(id(z), cx(IL_ADD, call(IL_CALL, "f", {id(x)}), id(y)));
    expand();
    const auto t = statements(body);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(IL_Kind(t[0]), IL_STR_ASSIGN);
    // The variable differs from z, because the result of the call has to be stored whole before
    // its parts can be added to those of y.
    DictSymbol* var = IL_WordPtr<DictSymbol>(IL_Op(t[0], 1), IL_WORD_SYMBOL);
    EXPECT_EQ(text(t[1]), "ASSIGN(real_z,ADD(" + name(var->MemberList) + ",real_y))");
    EXPECT_EQ(text(t[2]), "ASSIGN(imag_z,ADD(" + name(var->MemberList->Next) + ",imag_y))");
}

TEST_F(ComplexExpandTest, RealOperandWithACallIsEvaluatedOnce)
{
    ILNode* g = call(IL_CALL, "g", {});
    // The builder made the call complex; it is retyped so that to_complex converts a real value.
    IL_SetNodeType(g, 1, ATTR_KIND_FLOAT);
    // The product uses the real operand twice, once with each part of y. Without a temporary the
    // call would run twice, along with its side effects.
    assign(id(z), cx(IL_MUL, to_complex(g), id(y)));
    expand();
    const auto s = statements(body);
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(IL_Op(s[0], 2), g) << "the call is assigned to a temporary first";
    EXPECT_EQ(IL_Kind(IL_Op(s[0], 1)), IL_TEMP);
    int calls = 0;
    // Adds up the statements that contain a call, whichever statement that is.
    for (ILNode* st : s)
        calls += ComplexExpand_TreeHasCall(st);
    EXPECT_EQ(calls, 1);
}

TEST_F(ComplexExpandTest, TemporariesKeepOneStructureVariable)
{
    ILNode* t1 = typed(IL_TEMP, ATTR_KIND_COMPLEX, 1);
    // The copy keeps the number of the temporary, so both nodes stand for the same value, set in
    // one statement and used in the next.
    ILNode* t2 = IL_CopyNode(t1);
    assign(t1, id(x));
    assign(id(z), cx(IL_ADD, t2, id(y)));
    expand();
    const auto s = statements(body);
    // Two assignments fill the parts of the temporary's structure variable and two more form z.
    // The part written by the first has to be the symbol read by the third.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(s[0], 1), IL_WORD_SYMBOL),
              IL_WordPtr<DictSymbol>(IL_Op(IL_Op(s[2], 2), 1), IL_WORD_SYMBOL));
    set(x, cd(1, 2));
    set(y, cd(10, 20));
    run();
    EXPECT_EQ(get(z), cd(11, 22));
}

/* With optimization the expansion runs once per scope of the scope walk: only
 * the scope's blocks, in depth-first order, and a temporary keeps its one
 * structure variable from the function's first scope to its last. */
TEST_F(ComplexExpandTest, ScopeWalkKeepsTemporariesFromFirstToLastScope)
{
    // The dumps are written to the current directory, so the test works in a directory of its own
    // and returns to the old one at the end.
    char cwd[4096];
    const std::string old_dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    char templ[] = "/tmp/kx_complex_scope_XXXXXX";
    const std::string dir = mkdtemp(templ);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    /* the data flow's own function section, when another test made one, is
     * put back afterwards */
    MemSection* const saved_section = std::exchange(DflowMemSectionForFunction, nullptr);
    CreateMemSection(&DflowMemSectionForFunction, "&DflowMemSectionForFunction");
    ILNode* t1 = typed(IL_TEMP, ATTR_KIND_COMPLEX, 1);
    ILNode* t2 = IL_CopyNode(t1);
    /* body (t1 := x) is the first scope, a block after it (z := t1 + y) the second */
    BBlock* later = BBlock_New();
    // Control flow and block order are kept separately: the edges are replaced here, and the
    // Sequence and BackSequence links are set below to match.
    BBlock_DeleteEdge(body, epi);
    BBlock_Connect(body, later, EDGE_UNCOND);
    BBlock_Connect(later, epi, EDGE_UNCOND);
    body->Sequence = later; later->BackSequence = body;
    later->Sequence = epi; epi->BackSequence = later;
    assign(t1, id(x));
    // The statement is inserted directly because the assign helper appends to body, which belongs
    // to the first scope.
    BBlock_InsertStmt(nullptr, binary(IL_ASSIGN, id(z), cx(IL_ADD, t2, id(y))), later, 0);
    // These records live on the stack, so the Ext pointers are cleared again before the test ends.
    ExtendedBBlock body_ext{}, later_ext{};
    body->Ext = &body_ext;
    later->Ext = &later_ext;
    Scope first{}, second{};
    first.ScopeNumber = 1;
    first.DFN_FirstBB = body;
    second.ScopeNumber = 2;
    second.DFN_FirstBB = later;
    // The flag is global and shared with other tests, so its old value is kept and put back after
    // the second scope.
    const int32_t saved_valid = Cflow_DfnValid;
    Cflow_DfnValid = 1;
    opt_complex_postdump = 1;
    ::testing::internal::CaptureStderr();
    current_scope = &first;
    current_scope_no = 1;
    // The two flags bracket the walk: the first scope has first_scope set, the second has
    // last_scope set, and the temporary's variable has to survive in between.
    first_scope = 1;
    last_scope = 0;
    ComplexExpandInScope();
    // The block still holds its one unexpanded assignment; after its own scope has been expanded
    // it holds two.
    EXPECT_EQ(statements(later).size(), 1u) << "the second scope's block is not expanded with the first";
    current_scope = &second;
    current_scope_no = 2;
    first_scope = 0;
    last_scope = 1;
    ComplexExpandInScope();
    const std::string banners = ::testing::internal::GetCapturedStderr();
    opt_complex_postdump = 0;
    Cflow_DfnValid = saved_valid;
    current_scope = nullptr;
    current_scope_no = first_scope = last_scope = 0;
    body->Ext = later->Ext = nullptr;
    // Each of the two calls writes its own pair of banners.
    EXPECT_EQ(banners, "** ComplexExpand Start **\n** ComplexExpand End **\n"
                       "** ComplexExpand Start **\n** ComplexExpand End **\n");
    // In a scope walk the scope number is appended to the dump's name, so the second scope does
    // not overwrite the file of the first.
    EXPECT_EQ(access("dump_post_complex.f_1", F_OK), 0);
    EXPECT_EQ(access("dump_post_complex.f_2", F_OK), 0);
    // The files are removed first, since rmdir removes only an empty directory.
    std::remove("dump_post_complex.f_1");
    std::remove("dump_post_complex.f_2");
    EXPECT_EQ(chdir(old_dir.c_str()), 0);
    rmdir(dir.c_str());
    const auto in_first = statements(body);
    const auto in_second = statements(later);
    ASSERT_EQ(in_first.size(), 2u);
    ASSERT_EQ(in_second.size(), 2u);
    // The real part written in the first scope is the very symbol that the ADD of the second scope
    // reads, so the value passes between the blocks.
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(in_first[0], 1), IL_WORD_SYMBOL),
              IL_WordPtr<DictSymbol>(IL_Op(IL_Op(in_second[0], 2), 1), IL_WORD_SYMBOL));
    set(x, cd(1, 2));
    set(y, cd(10, 20));
    run();
    EXPECT_EQ(get(z), cd(11, 22));
    // The section made for this test is deleted before the saved pointer replaces it; in the other
    // order the pointer to it would be lost.
    DeleteMemSection(DflowMemSectionForFunction);
    DflowMemSectionForFunction = saved_section;
}

TEST_F(ComplexExpandTest, IndirectAndIndexedHalves)
{
    /* p->z: the real half at the offset, the imaginary one 8 bytes further */
    DictSymbol* p = symbol("p", ATTR_KIND_INTEGER, 4u << ATTRIB_BYTE_SIZE_SHIFT, 4);
    ILNode* ind = typed(IL_INDIRECT, ATTR_KIND_COMPLEX, 1);
    IL_SetOp(ind, 1, id(p));
    IL_SetParent(IL_Op(ind, 1), ind);
    // Starting at offset 24 shows that the offset of the imaginary half is added to the existing
    // one, 24 + 8 = 32, and does not replace it.
    IL_SetWord32(ind, IL_WORD_BYTE, 24);
    assign(id(z), ind);
    expand();
    auto s = statements(body);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(IL_Word32(IL_Op(s[0], 2), IL_WORD_BYTE), 24);
    EXPECT_EQ(IL_Word32(IL_Op(s[1], 2), IL_WORD_BYTE), 32);
    EXPECT_EQ(Attr_KindOfTypeCode(IL_GetNodeType(IL_Op(s[1], 2)).TypeCode), ATTR_KIND_FLOAT);
    /* a[g()]: the index with its call is computed once, before the statement */
    TearDown();
    SetUp();
    ILNode* g = call(IL_CALL, "g", {});
    // An index is an integer, so the complex type given by the builder is replaced by a 4-byte
    // integer type.
    IL_SetNodeType(g, 4u << ATTRIB_BYTE_SIZE_SHIFT, ATTR_KIND_INTEGER);
    DictSymbol* a = symbol("a", ATTR_KIND_INTEGER, 4u << ATTRIB_BYTE_SIZE_SHIFT, 4);
    ILNode* element = typed(IL_BYTE_INDEX, ATTR_KIND_COMPLEX, 1);
    IL_SetOp(element, 1, id(a));
    IL_SetParent(IL_Op(element, 1), element);
    IL_SetOp(element, 2, g);
    IL_SetParent(g, element);
    assign(id(z), element);
    expand();
    s = statements(body);
    // One assignment holds the index and two load the halves.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(IL_Op(s[0], 2), g);
    EXPECT_EQ(text(s[1]), "ASSIGN(real_z,BYTE_INDEX(a,t))");
    // Both halves use the same base and index and differ in the byte offset alone, 8 for the
    // imaginary one.
    EXPECT_EQ(IL_Word32(IL_Op(s[2], 2), IL_WORD_BYTE), 8);
    // The text shows t for any temporary, so the numbers are compared to prove that both halves
    // use the one computed index.
    EXPECT_EQ(IL_Word32(IL_Op(IL_Op(s[1], 2), 2), IL_WORD_TEMP), IL_Word32(IL_Op(IL_Op(s[2], 2), 2), IL_WORD_TEMP));
}

TEST_F(ComplexExpandTest, ConstantsWholeAndInParts)
{
    /* an initial value becomes an aggregate constant of the same bytes under an ARRAY_INIT */
    for (int32_t precision : {0, 1, 2}) {
        DictSymbol* w = cvar("w", precision);
        // With the link cut, the split reaches this variable and no other.
        w->Next = nullptr;
        ILNode* value = cconst(1.25, -2.5, precision);
        const Csym* old = IL_WordPtr<Csym>(value, IL_WORD_SYMBOL);
        ILNode* init = IL_NewStaticNode(IL_INIT);
        IL_SetOp(init, 1, value);
        IL_SetParent(value, init);
        // The field length is the size of the whole complex value: 8, 16 or 32 bytes for
        // precisions 0, 1 and 2.
        IL_SetWord32(init, CX_WORD_INIT_FIELD_LENGTH, 8 << precision);
        // An offset other than zero shows that the position inside the initialized object is
        // carried over to the new node.
        IL_SetWord32(init, CX_WORD_INIT_BYTE_OFFSET, 4);
        w->Init_IL_Tree = init;
        w->TypeInfo |= TI_HAS_INIT_VALUE;
        ComplexExpand_FixSymbol(w);
        ILNode* tree = static_cast<ILNode*>(w->Init_IL_Tree);
        ASSERT_EQ(IL_Kind(tree), IL_ARRAY_INIT);
        EXPECT_EQ(IL_Word32(tree, CX_WORD_ARRAY_INIT_FIELD_LENGTH), 8 << precision);
        EXPECT_EQ(IL_Word32(tree, CX_WORD_ARRAY_INIT_BYTE_OFFSET), 4);
        const Csym* agg = IL_WordPtr<Csym>(IL_Op(tree, 1), IL_WORD_SYMBOL);
        EXPECT_EQ(agg->ByteSize, 8 << precision);
        // Real and imaginary part already lie one after the other in the constant, so its bytes
        // can be taken over unchanged.
        EXPECT_EQ(std::memcmp(agg->ConstValue, old->ConstValue, (size_t)agg->ByteSize), 0);
        EXPECT_EQ(unit.aggregate_csym_chain, agg);
        EXPECT_TRUE(agg->CsymFlags & CSYM_IS_ALIGNED);
    }
    /* a long double complex constant in parts: two 16-byte floating constants */
    DictSymbol* q = cvar("q", 2);
    assign(id(q), cconst(3, 4, 2));
    expand();
    const auto s = statements(body);
    ASSERT_EQ(s.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const Csym* c = IL_WordPtr<Csym>(IL_Op(s[k], 2), IL_WORD_SYMBOL);
        EXPECT_EQ(c->ByteSize, 16);
        EXPECT_EQ(Csym_AttrCode(c), ATTR_FLOAT_16);
        double v;
        // The first 8 of the 16 bytes are read as a plain double, which is enough to recognize the
        // values 3 and 4.
        std::memcpy(&v, c->ConstValue, 8);
        EXPECT_EQ(v, k == 0 ? 3 : 4);
    }
}

TEST_F(ComplexExpandTest, PartIntrinsics)
{
    // One intrinsic with its expected value. When real is set, the result is in d and just the
    // real part of want is compared.
    struct Case {
        const char* what;
        std::function<ILNode*(ComplexExpandTest&)> value; /* assigned to z, or to d when real */
        bool real;
        cd want;
    };
    const std::vector<Case> cases = {
        {"imag(x)", [](ComplexExpandTest& t) {
             ILNode* c = t.call(IL_LIB_CALL, "_tk_imag", {id(t.x)});
             IL_SetNodeType(c, 1, ATTR_KIND_FLOAT);
             return c;
         }, true, cd(2, 0)},
        {"conjg(x)", [](ComplexExpandTest& t) { return t.call(IL_LIB_CALL, "_tk_conjg", {id(t.x)}); }, false, cd(1, -2)},
        {"cmplx(d, d)", [](ComplexExpandTest& t) { return t.call(IL_LIB_CALL, "_tk_cmplx", {id(t.d), id(t.d)}); }, false,
         cd(5, 5)},
        {"conjg(x) * conjg(y)",
         [](ComplexExpandTest& t) {
             // The product of the conjugates equals the conjugate of the product: (1+2i) * (3-i) =
             // 5+5i, so z has to become 5-5i.
             return cx(IL_MUL, t.call(IL_LIB_CALL, "_tk_conjg", {id(t.x)}), t.call(IL_LIB_CALL, "_tk_conjg", {id(t.y)}));
         },
         false, std::conj(cd(1, 2) * cd(3, -1))},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        assign(id(c.real ? d : z), c.value(*this));
        expand();
        // Searching for CALL also finds LIB_CALL, so neither kind of call may remain in the body.
        for (const std::string& s : body_text())
            EXPECT_EQ(s.find("CALL"), std::string::npos) << c.what << ": " << s;
        set(x, cd(1, 2));
        set(y, cd(3, -1));
        vars[d] = 5;
        run();
        if (c.real)
            EXPECT_EQ(vars[d], c.want.real()) << c.what;
        else
            EXPECT_EQ(get(z), c.want) << c.what;
    }
}

TEST_F(ComplexExpandTest, RuntimeRoutinesForPowersAbsAndRoots)
{
    /* z ** 2 without pow_to_mul: _tk_cpow(&z, &2) into z as a structure */
    assign(id(z), cx(IL_POW, id(x), iconst(2)));
    // The exponent 1 goes to the routine as well, which gives the test a second call for comparing
    // the routine symbols.
    assign(id(y), cx(IL_POW, id(x), iconst(1)));
    expand();
    auto s = statements(body);
    ASSERT_EQ(s.size(), 2u);
    for (ILNode* st : s) {
        EXPECT_EQ(IL_Kind(st), IL_STR_ASSIGN);
        ILNode* c = IL_Op(st, 2);
        ASSERT_EQ(IL_Kind(c), IL_LIB_CALL);
        EXPECT_EQ(std::string(Cx_CalleeName(c)), "_tk_cpow");
        EXPECT_TRUE(is_struct(c, 16));
        const auto a = args_of(c);
        ASSERT_EQ(a.size(), 2u);
        // Both the base and the exponent are passed by reference in this form of the call.
        EXPECT_EQ(IL_Word32(a[0], CX_WORD_ARG_FLAGS), (int32_t)(CX_ARG_IS_PASSED_BY_REF | CX_ARG_IS_USED));
        EXPECT_EQ(IL_Word32(a[1], CX_WORD_ARG_FLAGS), (int32_t)(CX_ARG_IS_PASSED_BY_REF | CX_ARG_IS_USED));
    }
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(IL_Op(s[0], 2), 2), IL_WORD_SYMBOL),
              IL_WordPtr<DictSymbol>(IL_Op(IL_Op(s[1], 2), 2), IL_WORD_SYMBOL))
        << "one routine symbol per unit";
    // The routine symbol is entered in the external list of the root record, not in that of the
    // function.
    EXPECT_EQ(root.ExternSymbolList, Cx_CpowSymbol);
    /* rapidcall: (re x, im x, n) by value */
    TearDown();
    SetUp();
    // The option is set again after each SetUp and before the expansion that depends on it.
    opt_complex_rapidcall = 1;
    assign(id(z), cx(IL_POW, id(x), iconst(3)));
    expand();
    s = statements(body);
    ASSERT_EQ(s.size(), 1u);
    auto a = args_of(IL_Op(s[0], 2));
    // The base takes two arguments, one for each part, and the exponent the third; none of them
    // carries the by-reference flag.
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(text(IL_Op(a[0], 1)), "real_x");
    EXPECT_EQ(text(IL_Op(a[1], 1)), "imag_x");
    for (ILNode* arg : a)
        EXPECT_EQ(IL_Word32(arg, CX_WORD_ARG_FLAGS), (int32_t)CX_ARG_IS_USED);
    /* rapidcall on csin: one argument becomes two */
    TearDown();
    SetUp();
    opt_complex_rapidcall = 1;
    assign(id(z), call(IL_LIB_CALL, "_tk_sin", {id(x)}));
    expand();
    s = statements(body);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(IL_Kind(s[0]), IL_STR_ASSIGN);
    a = args_of(IL_Op(s[0], 2));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(text(IL_Op(a[1], 1)), "imag_x");
    /* d = abs(x): _tk_complexabs(&x); z = sqrt(x): _tk_complexsqrt(&x) */
    TearDown();
    SetUp();
    ILNode* abs = unary(IL_ABS, id(x));
    IL_SetNodeType(abs, 1, ATTR_KIND_FLOAT);
    assign(id(d), abs);
    assign(id(z), cx(IL_SQUARE_ROOT, id(x)));
    expand();
    s = statements(body);
    // The absolute value takes one statement. The root takes three: the call into a structure
    // variable, then one assignment for each part of z.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(std::string(Cx_CalleeName(IL_Op(s[0], 2))), "_tk_complexabs");
    EXPECT_TRUE(is_struct(IL_Op(args_of(IL_Op(s[0], 2))[0], 1), 16));
    EXPECT_EQ(IL_Kind(s[1]), IL_STR_ASSIGN) << "the root lands in a structure variable";
    EXPECT_EQ(std::string(Cx_CalleeName(IL_Op(s[1], 2))), "_tk_complexsqrt");
    // rfind with position 0 tests for a prefix; the rest of the text holds a generated name that
    // is not fixed here.
    EXPECT_EQ(text(s[2]).rfind("ASSIGN(real_z,", 0), 0u);
}

TEST_F(ComplexExpandTest, CoalescedElements)
{
    // With coalescing, both halves of an array element move in one assignment through an IL pair,
    // where two assignments would otherwise be needed.
    opt_complex_coalescing = 1;
    DictSymbol* a = symbol("a", ATTR_KIND_INTEGER, 4u << ATTRIB_BYTE_SIZE_SHIFT, 4);
    // Each use needs its own node, because a node has one parent. No index operand is set, so the
    // elements print as BYTE_INDEX(a).
    auto element = [&](int32_t precision = 1) {
        ILNode* e = typed(IL_BYTE_INDEX, ATTR_KIND_COMPLEX, (uint32_t)precision);
        IL_SetOp(e, 1, id(a));
        IL_SetParent(IL_Op(e, 1), e);
        return e;
    };
    ILNode* t = typed(IL_TEMP, ATTR_KIND_COMPLEX, 1);
    assign(t, element());                 /* t = a[i]: one paired move */
    assign(element(), element());         /* a[i] = b[j]: through a pair */
    assign(element(), cx(IL_MUL, id(x), id(y))); /* a[i] = x * y: the parts into the pair, then the store */
    assign(id(z), element(0));            /* float complex: never paired */
    expand();
    const auto s = body_text();
    // Guards the indexing from both ends of the list. The later statements are counted from the
    // end, as the number that the product takes is not fixed by this test.
    ASSERT_GE(s.size(), 5u);
    // The temporary is represented by an unnamed structure variable, so the pair consists of its
    // generated part symbols.
    EXPECT_EQ(s[0].rfind("ASSIGN(MIL_PAIR(real_0x", 0), 0u) << s[0];
    EXPECT_EQ(s[1], "ASSIGN(MIL_PAIR(t,t),BYTE_INDEX(a))");
    EXPECT_EQ(s[2], "ASSIGN(BYTE_INDEX(a),MIL_PAIR(t,t))");
    const std::string& store = s[s.size() - 3];
    EXPECT_EQ(store, "ASSIGN(BYTE_INDEX(a),MIL_PAIR(t,t))");
    // The element of precision 0 is loaded in two separate assignments although the option is on.
    EXPECT_EQ(s[s.size() - 2], "ASSIGN(real_z,BYTE_INDEX(a))");
    EXPECT_EQ(s[s.size() - 1], "ASSIGN(imag_z,BYTE_INDEX(a))");
}

TEST_F(ComplexExpandTest, DriverOptions)
{
    /* exec FALSE: nothing is split or expanded */
    opt_complex_exec = 0;
    assign(id(z), cx(IL_ADD, id(x), id(y)));
    ComplexExpandInitForFunc();
    expand();
    EXPECT_EQ(Sym_Type(z), ATTR_KIND_COMPLEX);
    EXPECT_EQ(body_text(), std::vector<std::string>{"ASSIGN(z,ADD(x,y))"});
    /* without UseComplexType the function is not expanded, but its symbols are split */
    opt_complex_exec = 1;
    // Splitting and expanding are decided separately: with this flag cleared the symbols become
    // structures, but the statements keep their complex form.
    func.Flags1 &= ~FR1_USES_COMPLEX;
    ComplexExpandInitForFunc();
    expand();
    EXPECT_EQ(Sym_Type(z), ATTR_KIND_STRING);
    EXPECT_EQ(body_text(), std::vector<std::string>{"ASSIGN(z,ADD(x,y))"});
}

TEST_F(ComplexExpandTest, PredumpWritesOneFileAndBothBanners)
{
    char cwd[4096];
    const std::string old_dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    char templ[] = "/tmp/kx_complex_dump_XXXXXX";
    const std::string dir = mkdtemp(templ);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The option stays on for this one expansion and is cleared right after it, so that no later
    // dump is written.
    opt_complex_predump = 1;
    assign(id(z), cx(IL_ADD, id(x), id(y)));
    ::testing::internal::CaptureStderr();
    expand();
    const std::string banners = ::testing::internal::GetCapturedStderr();
    opt_complex_predump = 0;
    EXPECT_EQ(banners, "** ComplexExpand Start **\n** ComplexExpand End **\n");
    // Outside a scope walk the file name carries no scope number.
    EXPECT_EQ(access("dump_pre_complex.f", F_OK), 0);
    EXPECT_NE(access("dump_post_complex.f", F_OK), 0);
    /* the function's MIL before the expansion, then its block chain */
    std::string text;
    if (FILE* f = std::fopen("dump_pre_complex.f", "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        std::fclose(f);
    }
    const size_t mil = text.find("z = ");
    const size_t chain = text.find("Kind\t\t: START");
    EXPECT_NE(mil, std::string::npos) << text;
    EXPECT_NE(chain, std::string::npos) << text;
    // Finding both texts is not enough; the statements have to precede the block chain in the
    // file.
    EXPECT_LT(mil, chain);
    std::remove("dump_pre_complex.f");
    EXPECT_EQ(chdir(old_dir.c_str()), 0);
    rmdir(dir.c_str());
}

TEST_F(ComplexExpandTest, UnitInitSplitsEveryFunctionAndForgetsTheRoutines)
{
    FunctionRecord other{};
    // The second record can be reached through NextDecl alone, which is the link the unit's walk
    // has to follow.
    func.NextDecl = &other;
    DictSymbol* w = cvar("w");
    // cvar put the new variable at the head of this function's list. It is taken off and hung
    // under the other record, so that its split proves the other function was visited.
    func.AutoSymbolList = w->Next;
    w->Next = nullptr;
    other.AutoSymbolList = w;
    // A pointer other than null is enough to show that the unit's start clears the remembered
    // routine symbol.
    Cx_CpowSymbol = x;
    ComplexExpandInit();
    EXPECT_EQ(Sym_Type(w), ATTR_KIND_STRING);
    EXPECT_EQ(Sym_Type(x), ATTR_KIND_STRING);
    EXPECT_EQ(Cx_CpowSymbol, nullptr);
}

/* A complex-free unit is split once, at its start; what a function's phases
 * make afterwards is looked at before the next function, and an initializer
 * is expanded again only when it is another tree. */
TEST_F(ComplexExpandTest, SplitsBeforeEachFunctionFollowWhatTheUnitGained)
{
    // Together with the retyped variables below, this leaves nothing complex among the symbols, so
    // that the split at the unit's start has nothing to act on.
    func.Flags1 &= ~FR1_USES_COMPLEX;
    for (DictSymbol* s : {x, y, z})
        Sym_SetType(s, ATTR_KIND_FLOAT);
    root.StaticSymbolList = nullptr;
    ComplexExpandInit();
    /* a complex variable made since: split before the next function */
    DictSymbol* w = cvar("w");
    w->Next = nullptr;
    root.StaticSymbolList = w;
    ComplexExpandInitForFunc();
    EXPECT_EQ(Sym_Type(w), ATTR_KIND_STRING);
    /* from then on the lists are walked: a replaced initializer is expanded */
    DictSymbol* v = cvar("v");
    // A symbol of string type is not split itself, so what follows depends on its initializer
    // alone.
    Sym_SetType(v, ATTR_KIND_STRING);
    v->Next = nullptr;
    w->Next = v;
    // This run walks the list while v still has no initial value, so the trees set in the loop are
    // new to the split.
    ComplexExpandInitForFunc();
    // After the first round the expanded tree is remembered under v. The second round hangs a
    // different tree under the same symbol; the stored pointer no longer matches, so it has to be
    // expanded too.
    for (int round = 0; round < 2; ++round) {
        ILNode* value = cconst(1.5, -2, 1);
        ILNode* init = IL_NewStaticNode(IL_INIT);
        IL_SetOp(init, 1, value);
        IL_SetParent(value, init);
        IL_SetWord32(init, CX_WORD_INIT_FIELD_LENGTH, 16);
        v->Init_IL_Tree = init;
        v->TypeInfo |= TI_HAS_INIT_VALUE;
        ComplexExpandInitForFunc();
        SCOPED_TRACE(round);
        ASSERT_EQ(IL_Kind(static_cast<ILNode*>(v->Init_IL_Tree)), IL_ARRAY_INIT);
    }
}

TEST_F(ComplexExpandTest, BadInputIsAnInternalError)
{
    // A SWITCH on a complex value has no expansion into parts.
    ILNode* sw = binary(IL_SWITCH, id(z), IL_NewNode(IL_CASE_LIST));
    stmt(sw);
    // EXPECT_EXIT runs the expansion in a child process, because the error ends the program with
    // exit code 11. The parent's body still holds the SWITCH afterwards, so the next case needs a
    // new set-up.
    EXPECT_EXIT(expand(), ::testing::ExitedWithCode(11), "");
    TearDown();
    SetUp();
    ILNode* shift = binary(IL_LSHIFT, id(x), iconst(1));
    // A shift typed as complex, used as an operand of a sum, makes the expansion fail while it
    // takes the value apart, not at the statement itself.
    IL_SetNodeType(shift, 1, ATTR_KIND_COMPLEX);
    assign(id(z), cx(IL_ADD, shift, id(y)));
    EXPECT_EXIT(expand(), ::testing::ExitedWithCode(11), "");
}

} // namespace
