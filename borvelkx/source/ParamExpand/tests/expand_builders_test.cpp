/* Builders of the parameter expansion on a function built in memory. */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "BBlock/tests/ir_fixture.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/quad_negation.h"
#include "ParamExpand/service_calls.h"
#include "ANALYZE/LOOP/par_const.h"

namespace {

constexpr uint32_t kInteger = ATTR_KIND_INTEGER;

// The PE_ builders take no function argument: they work on the current function, stamp its FuncNo
// on new symbols and link them on its chains. The fixture therefore makes func current, so a test
// can read the results straight from func's lists.
struct ExpandBuildersTest : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        // PE_VoidSymbol hands back the same symbol on repeated calls. If it kept one from an
        // earlier test, this func's TypeSymbolList would stay empty and the check for the void
        // symbol there would fail.
        PE_ForgetVoidSymbol(); /* made for an earlier test's function */
        SetCurrentFunction(&func);
        // There is no current statement at the start. A test that calls PE_InsertAssign has to set
        // a statement head first, as InsertionsBeforeTheStatementAndIntoProlog does.
        SetCurrentStmtHead(nullptr);
    }
    void TearDown() override
    {
        // The current function is global state, so it is cleared before the base fixture tears
        // down what it points to.
        SetCurrentFunction(nullptr);
        IrFixture::TearDown();
    }
    // Builds the attribute word of a signed integer: the byte size goes into its own shifted field
    // and the sign flag is ORed in. The kind is not part of it; callers pass that separately as
    // the type code.
    static uint32_t sized(int size) { return ((uint32_t)size << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED; }
    // Makes a 4-byte signed integer symbol. By default it is on no chain, so a test can link it by
    // hand, for instance as the head of TotalDefParamList.
    DictSymbol* symbol(int32_t chain = PE_CHAIN_NONE)
    {
        DictSymbol* s = PE_NewCompilerSymbol(CLASS_AUTO, chain);
        s->Attribute = sized(4);
        Sym_SetType(s, ATTR_KIND_INTEGER);
        return s;
    }
    // Collects a symbol list through Next. The limit of 16 makes a list that loops back on itself
    // come out as a wrong vector that fails the comparison, instead of a walk that never ends.
    static std::vector<DictSymbol*> chain(DictSymbol* head)
    {
        std::vector<DictSymbol*> v;
        for (DictSymbol* s = head; s && v.size() < 16; s = s->Next)
            v.push_back(s);
        return v;
    }
    // The text is taken with its stored length, not up to a terminator. A symbol without an Ident
    // gives the empty string.
    static std::string name(const DictSymbol* s) { return s->Ident ? std::string(s->Ident->text, s->Ident->length) : ""; }
    /* The statement nodes of a block, in order. */
    static std::vector<ILNode*> statements(const BBlock* b)
    {
        // IL_Stmts yields statement heads, and the statement itself is operand 1 of its head. A
        // block with a null Stmt gives an empty vector and is not walked.
        std::vector<ILNode*> v;
        if (b->Stmt)
            for (ILNode* h : IL_Stmts(b)) v.push_back(IL_Op(h, 1));
        return v;
    }
};

TEST_F(ExpandBuildersTest, CompilerSymbolsAndChains)
{
    DictSymbol* a = symbol(PE_CHAIN_AUTO);
    EXPECT_TRUE(Sym_Is(a, TI_IS_COMPILER_GENERATED));
    EXPECT_EQ(Sym_Class(a), CLASS_AUTO);
    EXPECT_EQ(a->FuncNo, func.FuncNo);
    DictSymbol* b = symbol(PE_CHAIN_AUTO);
    DictSymbol* c = symbol(PE_CHAIN_AUTO);
    EXPECT_EQ(chain(func.AutoSymbolList), (std::vector<DictSymbol*>{c, b, a})); /* new members in front */
    // Adding a symbol that is already on the chain changes nothing, so the size stays 3.
    PE_AddSymbolToChain(b, PE_CHAIN_AUTO);
    EXPECT_EQ(chain(func.AutoSymbolList).size(), 3u);
    // The result tells whether the symbol was found: 1 when it was unlinked, 0 on the second
    // attempt below, when it is no longer there.
    EXPECT_EQ(PE_RemoveSymbolFromChain(b, PE_CHAIN_AUTO), 1);
    EXPECT_EQ(chain(func.AutoSymbolList), (std::vector<DictSymbol*>{c, a}));
    EXPECT_EQ(PE_RemoveSymbolFromChain(b, PE_CHAIN_AUTO), 0);
    // A symbol has a single Next link, so b can go on the type chain because it has just left the
    // automatic one. Adding with PE_CHAIN_NONE then has no effect, and b appears once.
    PE_AddSymbolToChain(b, PE_CHAIN_TYPE);
    PE_AddSymbolToChain(b, PE_CHAIN_NONE);
    EXPECT_EQ(chain(func.TypeSymbolList), (std::vector<DictSymbol*>{b}));
    DictSymbol* param = symbol();
    // The parameter list is set by hand because PE_AddSymbolToChain refuses
    // PE_CHAIN_TOTAL_DEF_PARAM, as checked below; removal from that list is allowed.
    func.TotalDefParamList = param;
    EXPECT_EQ(PE_RemoveSymbolFromChain(param, PE_CHAIN_TOTAL_DEF_PARAM), 1);
    EXPECT_EQ(func.TotalDefParamList, nullptr);
    // EXPECT_EXIT runs its statement in a child process, so the refused call cannot disturb the
    // chains of this process. Exit code 11 is how the builders end on an internal error.
    EXPECT_EXIT(PE_AddSymbolToChain(a, PE_CHAIN_TOTAL_DEF_PARAM), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PE_AddSymbolToChain(a, 8), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PE_RemoveSymbolFromChain(a, 0), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PE_MakeCompilerVariable(CLASS_AUTO, PE_CHAIN_AUTO, 2), ::testing::ExitedWithCode(11), "");
}

TEST_F(ExpandBuildersTest, PointerVoidAndRoutineSymbols)
{
    DictSymbol* p = PE_NewPointerSymbol(CLASS_AUTO, PE_CHAIN_NONE);
    EXPECT_EQ(Sym_DeclaredType(p), DT_POINTER);
    EXPECT_EQ(Sym_Kind(p), KIND_OBJECT);
    // The stored size, the boundary and the size computed by Dict_SymbolByteSize have to agree on
    // 4 for a pointer.
    EXPECT_EQ(p->ByteOrBitSize, 4);
    EXPECT_EQ(p->Boundary, 4);
    EXPECT_EQ(Dict_SymbolByteSize(p), 4);
    EXPECT_TRUE(p->SymbolFlags & SF_IS_ACCESSED_BY_INTERNAL_FUNC);
    DictSymbol* v = PE_VoidSymbol();
    // The second call returns the first symbol and makes no new one, which is why the type chain
    // below holds exactly one member.
    EXPECT_EQ(PE_VoidSymbol(), v);
    EXPECT_EQ(Sym_Kind(v), KIND_TYPE_MEMBER);
    EXPECT_EQ(chain(func.TypeSymbolList), (std::vector<DictSymbol*>{v}));
    // The routine's ID node is typed as a pointer. Its symbol is a function of class CLASS_STATIC,
    // yet it is linked on the extern chain.
    ILNode* r = PE_MakeRoutineId("_tk_autoalloc");
    DictSymbol* rs = PE_SymbolOfName(r);
    EXPECT_EQ(name(rs), "_tk_autoalloc");
    EXPECT_EQ(Sym_Kind(rs), KIND_FUNCTION);
    EXPECT_EQ(Sym_Class(rs), CLASS_STATIC);
    EXPECT_EQ(PE_NodeAttrCode(r), ATTR_POINTER);
    EXPECT_EQ(chain(func.ExternSymbolList), (std::vector<DictSymbol*>{rs}));
}

TEST_F(ExpandBuildersTest, IdNodesCarryTheSymbolsType)
{
    DictSymbol* s = symbol();
    // The qualifiers are put on the symbol before the ID is built, since the node's type code is
    // derived from the symbol: TypeInfo flags and the declared type each turn into a TYPECODE bit.
    s->TypeInfo |= TI_IS_VOLATILE_QUALIFIED | TI_IS_ARRAY;
    Sym_SetDeclaredType(s, DT_POINTER);
    ILNode* id = PE_MakeIdOfSymbol(s);
    const TypePair t = IL_GetNodeType(id);
    EXPECT_TRUE(t.TypeCode & TYPECODE_IS_POINTER);
    EXPECT_TRUE(t.TypeCode & TYPECODE_IS_ARRAY);
    EXPECT_TRUE(t.TypeCode & TYPECODE_IS_VOLATILE);
    EXPECT_EQ(PE_SymbolOfName(id), s);
    /* an ID takes another node's type, and its symbol with it */
    ILNode* text = IL_NewNode(IL_TEMP);
    // For a string the attribute word is the length itself, here 80, not the shifted size field
    // that sized() makes for an integer.
    IL_SetNodeType(text, 80, ATTR_KIND_STRING);
    ILNode* v = PE_MakeCompilerVariable(CLASS_AUTO, PE_CHAIN_AUTO, PE_SECTION_FUNCTION);
    PE_SetIdType(text, v);
    // PE_SetIdType has to change node and symbol together. The node's size, the computed symbol
    // size and ByteOrBitSize are checked separately because they are stored or derived in
    // different places.
    EXPECT_EQ(IL_NodeByteSize(v), 80);
    EXPECT_EQ(Dict_SymbolByteSize(PE_SymbolOfName(v)), 80);
    EXPECT_EQ(PE_SymbolOfName(v)->ByteOrBitSize, 80);
    // The second argument must be a node that names a symbol. An IL_TEMP does not, so both calls
    // end with the internal error.
    EXPECT_EXIT(PE_SetIdType(text, text), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PE_SymbolOfName(text), ::testing::ExitedWithCode(11), "");
    /* the length symbol of a character name */
    DictSymbol* length = symbol();
    PE_SymbolOfName(v)->StringLengthSymbol = length;
    EXPECT_EQ(PE_SymbolOfName(PE_LengthSymbolIdOf(v)), length);
    /* a copy is a new compiler-generated symbol of the same type */
    ILNode* copy = PE_MakeSymbolCopy(s, PE_CHAIN_AUTO);
    EXPECT_NE(PE_SymbolOfName(copy), s);
    EXPECT_TRUE(Sym_Is(PE_SymbolOfName(copy), TI_IS_COMPILER_GENERATED));
    EXPECT_EQ(IL_GetNodeType(copy).TypeCode, t.TypeCode);
}

TEST_F(ExpandBuildersTest, AssignmentsAndConstants)
{
    ILNode* text = IL_NewNode(IL_ID);
    IL_SetNodeType(text, 12, ATTR_KIND_STRING);
    // The sources here have no type set, so the kind of assignment must be chosen from the target:
    // a string target gives IL_STR_ASSIGN.
    EXPECT_EQ(IL_Kind(PE_MakeAssign(text, IL_NewNode(IL_ID))), IL_STR_ASSIGN);
    ILNode* structure = IL_NewNode(IL_ID);
    // The structure flag decides even though the kind beside it is integer; without the flag an
    // integer target gets a plain IL_ASSIGN, as below.
    IL_SetNodeType(structure, 12, kInteger | TYPECODE_IS_STRUCTURE);
    EXPECT_EQ(IL_Kind(PE_MakeAssign(structure, IL_NewNode(IL_ID))), IL_STR_ASSIGN);
    ILNode* integer = IL_NewNode(IL_ID);
    IL_SetNodeType(integer, sized(4), ATTR_KIND_INTEGER);
    ILNode* value = PE_MakeIntConst(ATTR_SIGNED_INT_4, -7);
    ILNode* a = PE_MakeAssign(integer, value);
    EXPECT_EQ(IL_Kind(a), IL_ASSIGN);
    EXPECT_EQ(IL_Op(a, 1), integer);
    // PE_MakeAssign also sets the parent link of its operands, so callers do not have to.
    EXPECT_EQ(IL_Parent(value), a);
    const Csym* c = IL_WordPtr<Csym>(value, IL_WORD_SYMBOL);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ((int32_t)Csym_Low(c), -7);
    EXPECT_EQ(PE_NodeAttrCode(value), ATTR_SIGNED_INT_4);
    EXPECT_EQ(PE_NodeAttrCode(PE_MakeIntConst(ATTR_POINTER, 0)), ATTR_POINTER);
    const Csym* wide = IL_WordPtr<Csym>(PE_MakeIntConst(ATTR_SIGNED_INT_8, -1), IL_WORD_SYMBOL);
    EXPECT_EQ(Csym_High(wide), 0xFFFFFFFFu); /* sign-extended to 64 bits */
}

/* The three entries that build an integer constant share one body: for a
 * value of the type each makes a constant of the same code and words and
 * types the node alike. */
TEST_F(ExpandBuildersTest, TheIntegerConstantEntriesBuildOneConstant)
{
    // The values sit where sign handling shows: negatives for signed codes, and unsigned values
    // with the top bit of their width set, such as 200 in one byte or 60000 in two. The last one
    // needs both words: 0x123456789 splits into high 1 and low 0x23456789.
    struct Case {
        int32_t code;
        int64_t value;
    } const cases[] = {
        {ATTR_SIGNED_INT_1, -3}, {ATTR_UNSIGNED_INT_1, 200}, {ATTR_SIGNED_INT_2, -300}, {ATTR_UNSIGNED_INT_2, 60000},
        {ATTR_SIGNED_INT_4, -7}, {ATTR_UNSIGNED_INT_4, 0xFFFFFFF0}, {ATTR_SIGNED_INT_8, -1},
        {ATTR_UNSIGNED_INT_8, (int64_t)0x123456789ull},
    };
    for (const Case& c : cases) {
        ILNode* pe = PE_MakeIntConst(c.code, c.value);
        ILNode* folder = MakeConstNodeOfAttr(c.code, c.value);
        // This entry takes the value first and the code second, the reverse of the other two. Both
        // are integers, so swapped arguments would still compile.
        ILNode* par = Par_MakeIntConstNode(c.value, c.code);
        const Csym* k = IL_WordPtr<Csym>(pe, IL_WORD_SYMBOL);
        for (const ILNode* n : {folder, par}) {
            // Code and words are compared, not the Csym pointers, so the entries need not share
            // one constant symbol.
            const Csym* m = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
            EXPECT_EQ(Csym_AttrCode(m), Csym_AttrCode(k)) << c.code;
            EXPECT_EQ(Csym_Low(m), Csym_Low(k)) << c.code;
            EXPECT_EQ(Csym_High(m), Csym_High(k)) << c.code;
            EXPECT_EQ(IL_GetNodeType(n).Attribute, IL_GetNodeType(pe).Attribute) << c.code;
            EXPECT_EQ(IL_GetNodeType(n).TypeCode, IL_GetNodeType(pe).TypeCode) << c.code;
        }
        EXPECT_EQ(IL_Kind(pe), IL_CONST);
    }
}

TEST_F(ExpandBuildersTest, InsertionsBeforeTheStatementAndIntoProlog)
{
    EXPECT_EQ(PE_FuncPrologBlock(), pro);
    /* a statement in the body block */
    BBlock* body = BBlock_New();
    ILNode* stmt = binary(IL_ASSIGN, IL_NewNode(IL_ID), IL_NewNode(IL_ID));
    BBlock_InsertStmt(nullptr, stmt, body, 0);
    // PE_InsertAssign places its assignment directly before this statement, so the head must
    // belong to a statement that is already in the block.
    SetCurrentStmtHead(IL_GetStmtHead(stmt));
    ILNode* target = PE_MakeCompilerVariable(CLASS_AUTO, PE_CHAIN_AUTO, PE_SECTION_FUNCTION);
    PE_InsertAssign(target, PE_MakeIntConst(ATTR_SIGNED_INT_4, 1));
    auto body_statements = statements(body);
    ASSERT_EQ(body_statements.size(), 2u);
    EXPECT_EQ(IL_Op(body_statements[0], 1), target);
    EXPECT_EQ(body_statements[1], stmt);
    /* prolog assignments go to the front of the prolog */
    ILNode* first = PE_MakeCompilerVariable(CLASS_AUTO, PE_CHAIN_AUTO, PE_SECTION_FUNCTION);
    ILNode* second = PE_MakeCompilerVariable(CLASS_AUTO, PE_CHAIN_AUTO, PE_SECTION_FUNCTION);
    // Each prolog assignment is put in front of the earlier ones, so the last one inserted runs
    // first: inserting first and then second yields second, first. An assignment that depends on
    // another must be inserted before it.
    PE_InsertPrologAssign(first, PE_MakeIntConst(ATTR_SIGNED_INT_4, 1), pro);
    PE_InsertPrologAssign(second, PE_MakeIntConst(ATTR_SIGNED_INT_4, 2), pro);
    auto prolog = statements(pro);
    ASSERT_EQ(prolog.size(), 2u);
    EXPECT_EQ(IL_Op(prolog[0], 1), second);
    EXPECT_EQ(IL_Op(prolog[1], 1), first);
    // The block given must be a prolog block. The ordinary body block and a null block are both
    // refused.
    EXPECT_EXIT(PE_InsertPrologAssign(first, second, body), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PE_InsertPrologAssign(first, second, nullptr), ::testing::ExitedWithCode(11), "");
    /* a function whose START block does not lead to a prolog */
    BBlock_DeleteEdge(start, pro);
    // This rewires the shared graph so that START leads to body and no longer to pro. It comes
    // last because PE_FuncPrologBlock finds the prolog through that edge.
    BBlock_Connect(start, body, EDGE_UNCOND);
    EXPECT_EXIT(PE_FuncPrologBlock(), ::testing::ExitedWithCode(11), "");
}

TEST_F(ExpandBuildersTest, DummyArgumentsGetIncomingParameters)
{
    /* by reference: a common base pointer and an incoming pointer per call */
    DictSymbol* ref1 = symbol();
    DictSymbol* ref2 = symbol();
    func.TotalDefParamList = ref1;
    ref1->Next = ref2;
    // One call does four things: it gives the dummy a common base symbol, makes and returns the
    // incoming parameter, inserts the assignment between the two, and takes the dummy off
    // TotalDefParamList.
    DictSymbol* e1 = PE_MakeDummyArgBase(ref1, pro);
    DictSymbol* e2 = PE_MakeDummyArgBase(ref2, pro);
    // The numbers are compared with each other and not with fixed values, because the counters may
    // already have advanced. Starting at -1 keeps a failed scan from looking like a valid number.
    int c1 = -1, c2 = -1, n1 = -1, n2 = -1;
    ASSERT_EQ(std::sscanf(name(ref1->BaseSymbol).c_str(), "#c_base%4d", &c1), 1);
    ASSERT_EQ(std::sscanf(name(ref2->BaseSymbol).c_str(), "#c_base%4d", &c2), 1);
    ASSERT_EQ(std::sscanf(name(e1).c_str(), "#e_base%4d", &n1), 1);
    ASSERT_EQ(std::sscanf(name(e2).c_str(), "#e_base%4d", &n2), 1);
    // "#c_base" has 7 characters and the number is padded to 4 digits, which gives 11.
    EXPECT_EQ(name(ref1->BaseSymbol).size(), 11u);
    EXPECT_EQ(c2, c1 + 1);
    EXPECT_EQ(n2, n1 + 1);
    EXPECT_TRUE(ref1->StorageFlags & SYM_HAS_BASE_SYMBOL);
    EXPECT_TRUE(e1->SymbolFlags & SF_IS_PASSED_BY_VALUE);
    EXPECT_EQ(Sym_Kind(e1), KIND_PARAMETER);
    EXPECT_EQ(func.TotalDefParamList, nullptr);
    /* each call assigned base = incoming at the front of the prolog */
    auto prolog = statements(pro);
    ASSERT_EQ(prolog.size(), 2u);
    // Index 0 holds the assignment of the later call, for ref2, since prolog insertions go to the
    // front.
    EXPECT_EQ(PE_SymbolOfName(IL_Op(prolog[0], 1)), ref2->BaseSymbol);
    EXPECT_EQ(PE_SymbolOfName(IL_Op(prolog[0], 2)), e2);
    /* by value: the dummy argument becomes a local filled from its copy */
    DictSymbol* val = symbol();
    // This flag selects the by-value path. There the dummy itself becomes the local object and
    // moves from the parameter list to the automatic list, while the returned copy takes over the
    // parameter kind and has no name.
    val->SymbolFlags |= SF_IS_PASSED_BY_VALUE;
    Sym_SetKind(val, KIND_PARAMETER);
    func.TotalDefParamList = val;
    DictSymbol* incoming = PE_MakeDummyArgBase(val, pro);
    EXPECT_EQ(Sym_Kind(val), KIND_OBJECT);
    EXPECT_EQ(Sym_Kind(incoming), KIND_PARAMETER);
    EXPECT_EQ(incoming->Ident, nullptr);
    EXPECT_EQ(func.TotalDefParamList, nullptr);
    EXPECT_EQ(func.AutoSymbolList, val);
    /* a copy through a pointer parameter */
    DictSymbol* big = symbol();
    // As with strings, the attribute word of a structure is its plain byte size, here 16.
    big->Attribute = 16;
    big->TypeInfo |= TI_IS_STRUCT;
    DictSymbol* member = symbol();
    Sym_SetKind(member, KIND_PARAMETER);
    big->MemberList = member;
    Sym_SetKind(big, KIND_PARAMETER);
    DictSymbol* p = PE_MakePointerParamForCopy(big, pro);
    EXPECT_EQ(Sym_DeclaredType(p), DT_POINTER);
    // Members follow their owner: once big is a local, its member may not remain a parameter
    // either.
    EXPECT_EQ(Sym_Kind(member), KIND_OBJECT);
    // The newest assignment is at index 0. It reads big = *p, so the source is an IL_INDIRECT over
    // the ID of p, and the structure target makes it an IL_STR_ASSIGN.
    ILNode* copy = statements(pro)[0];
    EXPECT_EQ(IL_Kind(copy), IL_STR_ASSIGN);
    EXPECT_EQ(IL_Kind(IL_Op(copy, 2)), IL_INDIRECT);
    EXPECT_EQ(PE_SymbolOfName(IL_Op(IL_Op(copy, 2), 1)), p);
}

TEST_F(ExpandBuildersTest, AddressesNamesAndConversions)
{
    for (int kind : {IL_BITFIELD, IL_BYTE_INDEX, IL_ELEMENT, IL_ID, IL_INDIRECT, IL_OPT_ID, IL_SUBSTR, IL_TYPE_CAST})
        EXPECT_TRUE(PE_HasAddress(IL_NewNode(kind))) << IL_KindName(kind);
    for (int kind : {IL_ADD, IL_TEMP, IL_CALL, IL_OPT_TEMP})
        EXPECT_FALSE(PE_HasAddress(IL_NewNode(kind))) << IL_KindName(kind);
    // For constants the answer depends on the type: the 4-byte integer 5 has no address, while the
    // 8-byte integer 5 has one.
    EXPECT_FALSE(PE_HasAddress(PE_MakeIntConst(ATTR_SIGNED_INT_4, 5)));
    EXPECT_TRUE(PE_HasAddress(PE_MakeIntConst(ATTR_SIGNED_INT_8, 5)));
    // The answer is not simply false for every other kind: some, like this one, are an internal
    // error.
    EXPECT_EXIT(PE_HasAddress(IL_NewNode(IL_SUBSCRIPT_INDEX)), ::testing::ExitedWithCode(11), "");

    // The number is padded with zeros to at least four digits and is never cut, so 7 gives 0007
    // and 12345 keeps its five digits.
    EXPECT_STREQ(PE_NumberedName("#x", 7), "#x0007");
    EXPECT_STREQ(PE_NumberedName("#x", 12345), "#x12345");
    // The list ends at the null entry, so it must have one. A null name to look up is an internal
    // error, not a miss.
    const char* const names[] = {"_tk_alloc", "_tk_dealloc", nullptr};
    EXPECT_EQ(PE_NameInList("_tk_dealloc", names), 1);
    EXPECT_EQ(PE_NameInList("_tk_free", names), 0);
    EXPECT_EXIT(PE_NameInList(nullptr, names), ::testing::ExitedWithCode(11), "");

    /* an 8-byte add with a 4-byte operand gets a conversion above the operand */
    ILNode* narrow = IL_NewNode(IL_ID);
    IL_SetNodeType(narrow, sized(4), ATTR_KIND_INTEGER);
    // Bit 17 of the operand's header is set beforehand so that the check below can see the
    // insertion clear it.
    IL_SetHeader(narrow, IL_Header(narrow) | (1u << 17));
    ILNode* wide = IL_NewNode(IL_ID);
    IL_SetNodeType(wide, sized(8), ATTR_KIND_INTEGER);
    ILNode* add = binary(IL_ADD, wide, narrow);
    IL_SetNodeType(add, sized(8), ATTR_KIND_INTEGER);
    PE_InsertConvForInt8(add, narrow);
    // The conversion takes the operand's place in the add, and the operand becomes its child. The
    // add is 8 bytes wide, so the conversion is too.
    ILNode* conv = IL_Op(add, 2);
    ASSERT_EQ(IL_Kind(conv), IL_CONV);
    EXPECT_EQ(IL_Op(conv, 1), narrow);
    EXPECT_EQ(IL_Parent(narrow), conv);
    EXPECT_EQ(IL_NodeByteSize(conv), 8);
    EXPECT_FALSE(IL_Header(narrow) & (1u << 17));
    PE_InsertConvForInt8(add, wide); /* equal sizes: nothing */
    EXPECT_EQ(IL_Op(add, 1), wide);
}

} // namespace

namespace {

using ExpandConstantsTest = ExpandBuildersTest;

TEST_F(ExpandConstantsTest, FloatingAndDataConstants)
{
    const float one_and_a_half = 1.5f;
    uint32_t bits;
    // Copying the bytes gets the bit pattern of the float without converting its value; 1.5f is
    // 0x3FC00000.
    std::memcpy(&bits, &one_and_a_half, 4);
    ILNode* f = PE_MakeFloatConst(ATTR_FLOAT_4, bits, 0);
    EXPECT_EQ(PE_NodeAttrCode(f), ATTR_FLOAT_4);
    EXPECT_EQ(Csym_Low(IL_WordPtr<Csym>(f, IL_WORD_SYMBOL)), bits);
    // Asking again for the same code and bits must give the same constant symbol, so the pointers
    // are compared.
    EXPECT_EQ(IL_WordPtr<Csym>(PE_MakeFloatConst(ATTR_FLOAT_4, bits, 0), IL_WORD_SYMBOL),
              IL_WordPtr<Csym>(f, IL_WORD_SYMBOL));
    /* a 16-byte real is one constant for the same first eight bytes */
    ILNode* q1 = PE_MakeFloatConst(ATTR_FLOAT_16, 0x11223344u, 0x55667788u);
    ILNode* q2 = PE_MakeFloatConst(ATTR_FLOAT_16, 0x11223344u, 0x55667788u);
    // This differs from the first two in the lowest bit of the second word, which is enough to
    // need a symbol of its own.
    ILNode* q3 = PE_MakeFloatConst(ATTR_FLOAT_16, 0x11223344u, 0x55667789u);
    EXPECT_EQ(IL_WordPtr<Csym>(q1, IL_WORD_SYMBOL), IL_WordPtr<Csym>(q2, IL_WORD_SYMBOL));
    EXPECT_NE(IL_WordPtr<Csym>(q1, IL_WORD_SYMBOL), IL_WordPtr<Csym>(q3, IL_WORD_SYMBOL));
    EXPECT_EQ(IL_NodeByteSize(q1), 16);
    EXPECT_EQ(IL_WordPtr<Csym>(q1, IL_WORD_SYMBOL)->ByteSize, 16);
    /* a data constant is registered on the chain of its kind */
    ILNode* d = PE_MakeDataConst(ATTR_SIGNED_INT_8, 8);
    Csym* dc = IL_WordPtr<Csym>(d, IL_WORD_SYMBOL);
    EXPECT_EQ(unit.int_csym_chain, dc);
    PE_RegisterConstSymbol(dc); /* already there: not linked twice */
    EXPECT_EQ(unit.int_csym_chain, dc);
    // Linking the head a second time would make it its own successor, and any walk of the chain
    // would then never end.
    EXPECT_NE(dc->Next, dc);
    // Each builder accepts its own type codes: an integer code is refused as a floating constant,
    // a complex one in the floating lookup, and void as a data constant.
    EXPECT_EXIT(PE_MakeFloatConst(ATTR_SIGNED_INT_4, 0, 0), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PE_FindFloatConst(ATTR_COMPLEX_8, nullptr), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PE_MakeDataConst(ATTR_VOID, 4), ::testing::ExitedWithCode(11), "");
}

TEST_F(ExpandConstantsTest, CharacterAndAggregateConstantsHaveTheirOwnChains)
{
    ILNode* s1 = PE_MakeDataConst(ATTR_STRING, 12);
    ILNode* s2 = PE_MakeDataConst(ATTR_STRING, 3);
    Csym* c1 = IL_WordPtr<Csym>(s1, IL_WORD_SYMBOL);
    Csym* c2 = IL_WordPtr<Csym>(s2, IL_WORD_SYMBOL);
    // New constants go to the front, so the second string leads and points to the first. The
    // integer and floating chains must stay empty.
    EXPECT_EQ(unit.string_csym_chain, c2);
    EXPECT_EQ(c2->Next, c1);
    EXPECT_EQ(unit.int_csym_chain, nullptr);
    EXPECT_EQ(unit.float_csym_chain, nullptr);
    /* an aggregate-initializer constant goes to the aggregate chain, once */
    Csym* agg = Dict_NewCsym(ATTR_SIGNED_INT_4, 16);
    // Replaces the four-bit field that starts at bit 5 and leaves the rest of the word, including
    // the integer code, alone. The aggregate mark must therefore outrank the type when the chain
    // is chosen, or agg would land on int_csym_chain.
    agg->TypeWord = (agg->TypeWord & ~(0xFu << 5)) | ((uint32_t)CSYM_AGGREGATE_LITERAL << 5);
    PE_RegisterConstSymbol(agg);
    PE_RegisterConstSymbol(agg);
    EXPECT_EQ(unit.aggregate_csym_chain, agg);
    // Still null after two registrations, so the second one did not link agg to itself.
    EXPECT_EQ(agg->Next, nullptr);
    EXPECT_EQ(unit.int_csym_chain, nullptr);
}

} // namespace

namespace {

// Makes a node that has a type but no operands or parent. Any attribute code will do, not just
// floating ones: the service call tests pass integer and string codes.
ILNode* RealNode(int32_t kind, int32_t code)
{
    ILNode* n = IL_NewNode(kind);
    const TypePair t = PE_TypeOfCode(code);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

TEST_F(ExpandBuildersTest, QuadNegationSubtractsFromMinusZero)
{
    /* r = -t for a 16-byte t becomes r = (-0.0) - t */
    ILNode* t = RealNode(IL_TEMP, ATTR_FLOAT_16);
    ILNode* minus = RealNode(IL_MINUS, ATTR_FLOAT_16);
    IL_SetOp(minus, 1, t);
    // Operand and parent links are separate and both are set by hand. The minus also needs a
    // parent of its own, because the expansion replaces it there: operand 2 of the assignment must
    // end up as the new subtraction.
    IL_SetParent(t, minus);
    ILNode* assign = binary(IL_ASSIGN, RealNode(IL_TEMP, ATTR_FLOAT_16), minus);
    ILNode* sub = ExpandQuadNegation(minus);
    ASSERT_TRUE(sub);
    EXPECT_EQ(IL_Kind(sub), IL_SUB);
    EXPECT_EQ(IL_Op(assign, 2), sub);
    EXPECT_EQ(IL_Parent(sub), assign);
    EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(sub)), ATTR_FLOAT_16);
    // The original operand is moved under the subtraction, not copied.
    EXPECT_EQ(IL_Op(sub, 2), t);
    ILNode* zero = IL_Op(sub, 1);
    ASSERT_EQ(IL_Kind(zero), IL_CONST);
    const Csym* c = IL_WordPtr<Csym>(zero, IL_WORD_SYMBOL);
    ASSERT_EQ(c->ByteSize, 16);
    double d;
    std::memcpy(&d, c->ConstValue, 8);
    /* the negation of +0.0 must be -0.0: the constant is -0.0, not +0.0 */
    EXPECT_EQ(d, 0.0);
    // The comparison above holds for both zeros, so the sign bit has to be checked separately. It
    // matters for t = +0.0: (-0.0) - 0.0 is -0.0, whereas 0.0 - 0.0 would be +0.0.
    EXPECT_TRUE(std::signbit(d));

    /* other negations are left alone */
    for (int32_t code : {ATTR_FLOAT_8, ATTR_FLOAT_4, ATTR_SIGNED_INT_4}) {
        ILNode* m = RealNode(IL_MINUS, code);
        ILNode* x = RealNode(IL_TEMP, code);
        IL_SetOp(m, 1, x);
        IL_SetParent(x, m);
        // A null result means nothing was replaced, and the caller goes on using the node it
        // passed in.
        EXPECT_EQ(ExpandQuadNegation(m), nullptr) << Attr_CodeName(code);
        EXPECT_EQ(IL_Op(m, 1), x);
    }
    /* a 16-byte negation of an operand of another type is an internal error */
    ILNode* odd = RealNode(IL_MINUS, ATTR_FLOAT_16);
    ILNode* narrow = RealNode(IL_TEMP, ATTR_FLOAT_8);
    IL_SetOp(odd, 1, narrow);
    IL_SetParent(narrow, odd);
    EXPECT_EXIT(ExpandQuadNegation(odd), ::testing::ExitedWithCode(11), "");
}

} // namespace

namespace {

TEST(FortranServiceNames, EveryNameIsFound)
{
    // Every name here has a twin with a trailing underscore except tk_ecv. It also stands out of
    // byte order, between dump_ and jnlecv, so a binary search over such a list could miss it.
    const char* found[] = {"DUMP", "DUMP_", "JNLECV", "JNLECV_", "JOLCDL", "JOLCDL_", "PDUMP", "PDUMP_", "dump",
                           "dump_", "tk_ecv", "jnlecv", "jnlecv_", "jolcdl", "jolcdl_", "pdump", "pdump_"};
    for (const char* name : found)
        EXPECT_TRUE(FortranIO_IsServiceName(name)) << name;
    // The match is exact: an extra underscore, mixed case, a mere prefix such as "jnl" and the
    // empty string all fail, as do names that sort before or after the whole list.
    for (const char* name : {"", "DUMP__", "Dump", "tk_ecv_", "jnl", "zzz", "A"})
        EXPECT_FALSE(FortranIO_IsServiceName(name)) << name;
    EXPECT_FALSE(FortranIO_IsServiceName(nullptr));
}

struct ServiceCallTest : ExpandBuildersTest {
    void TearDown() override
    {
        // The options are global variables, so they are put back to 0 here; otherwise a later test
        // would run with them on.
        opt_param_expand_service_subroutine_var_param = 0;
        opt_param_mode64bit = 0;
        ExpandBuildersTest::TearDown();
    }
    // Builds a call with the callee as operand 2 and the argument list as operand 1. With no
    // codes, operand 1 is left unset, which is the case where the expansion must make the list
    // itself. callee_kind lets a test choose IL_ID or IL_OPT_ID.
    ILNode* call_of(const char* name, int callee_kind, std::initializer_list<int32_t> arg_codes)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(name);
        Sym_SetKind(s, KIND_FUNCTION);
        ILNode* id = IL_NewNode(callee_kind);
        IL_SetWordPtr(id, IL_WORD_SYMBOL, s);
        ILNode* call = IL_NewNode(IL_CALL);
        IL_SetOp(call, 2, id);
        IL_SetParent(id, call);
        if (arg_codes.size()) {
            ILNode* list = IL_NewNode(IL_ARG_LIST);
            IL_SetOp(call, 1, list);
            IL_SetParent(list, call);
            for (int32_t code : arg_codes) {
                // These arguments get a type but no operand, and trailing() relies on that to tell
                // them from the appended constants.
                ILNode* arg = RealNode(IL_ARG, code);
                IL_ListAppend(list, arg);
            }
        }
        return call;
    }
    static std::vector<int64_t> trailing(const ILNode* call)
    {
        std::vector<int64_t> v;
        const ILNode* list = IL_Op(call, 1);
        if (!list)
            return v;
        for (ILNode* a = IL_ListFirst(list); a; a = IL_NextElement(a)) {
            const ILNode* c = IL_Op(a, 1);
            // Arguments made by call_of have no operand 1 and are skipped, leaving the constants
            // that the expansion added.
            if (!c || IL_Kind(c) != IL_CONST)
                continue;
            const Csym* k = IL_WordPtr<Csym>(c, IL_WORD_SYMBOL);
            // A 4-byte constant is sign-extended from its low word, so -1 reads as -1 and not as
            // 4294967295. An 8-byte one is joined from its two words.
            v.push_back(k->ByteSize == 4 ? (int64_t)(int32_t)Csym_Low(k)
                                         : (int64_t)(((uint64_t)Csym_High(k) << 32) | Csym_Low(k)));
            EXPECT_TRUE(Arg_Flags(a) & ARG_IS_USED);
        }
        return v;
    }
};

TEST_F(ServiceCallTest, CountArgumentsAreAppended)
{
    opt_param_expand_service_subroutine_var_param = 1;
    /* two integers and a character value: -1 and 2 follow */
    ILNode* pdump = call_of("PDUMP", IL_ID, {ATTR_SIGNED_INT_4, ATTR_STRING, ATTR_SIGNED_INT_4});
    FortranIO_ExpandServiceCall(pdump);
    EXPECT_EQ(IL_ListLength(IL_Op(pdump, 1)), 5);
    EXPECT_EQ(trailing(pdump), (std::vector<int64_t>{-1, 2}));
    /* names that sit out of byte order in the list are found */
    for (const char* name : {"tk_ecv", "jnlecv"}) {
        ILNode* c = call_of(name, IL_ID, {ATTR_SIGNED_INT_4});
        FortranIO_ExpandServiceCall(c);
        EXPECT_EQ(trailing(c), (std::vector<int64_t>{-1, 1})) << name;
    }
    /* no arguments: an argument list is made for the two */
    ILNode* bare = call_of("dump", IL_ID, {});
    FortranIO_ExpandServiceCall(bare);
    ASSERT_TRUE(IL_Op(bare, 1));
    EXPECT_EQ(IL_Parent(IL_Op(bare, 1)), bare);
    // With no arguments the marker -1 is still followed by a count, here 0.
    EXPECT_EQ(trailing(bare), (std::vector<int64_t>{-1, 0}));
    /* 64-bit counts under mode64bit */
    opt_param_mode64bit = 1;
    ILNode* wide = call_of("pdump_", IL_ID, {ATTR_SIGNED_INT_4});
    FortranIO_ExpandServiceCall(wide);
    // IL_ListLast returns the link, not the argument, so the element is taken from it before its
    // type is read.
    const ILNode* last = IL_ListLast(IL_Op(wide, 1));
    EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(IL_LinkElement(last))), ATTR_SIGNED_INT_8);
}

TEST_F(ServiceCallTest, OtherCallsAreLeftAlone)
{
    // This call is expanded before the option is set, so the order of the lines matters: the name
    // matches, and the option alone holds the expansion back.
    ILNode* off = call_of("PDUMP", IL_ID, {ATTR_SIGNED_INT_4});
    FortranIO_ExpandServiceCall(off); /* the option is off */
    EXPECT_EQ(IL_ListLength(IL_Op(off, 1)), 1);
    opt_param_expand_service_subroutine_var_param = 1;
    // Here the option is on and the name matches, but the callee is an IL_OPT_ID and not an IL_ID,
    // so nothing is appended.
    ILNode* opt = call_of("PDUMP", IL_OPT_ID, {ATTR_SIGNED_INT_4});
    FortranIO_ExpandServiceCall(opt);
    EXPECT_EQ(IL_ListLength(IL_Op(opt, 1)), 1);
    // PDUMPX begins with a service name but is not one; names are compared whole.
    ILNode* user = call_of("PDUMPX", IL_ID, {ATTR_SIGNED_INT_4});
    FortranIO_ExpandServiceCall(user);
    EXPECT_EQ(IL_ListLength(IL_Op(user, 1)), 1);
}

} // namespace
