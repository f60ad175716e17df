/* Names of data-flow entities as every dump and trace prints them. */
#include <cstdio>
#include <cstring>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Option/kx_option.h"

namespace {

// Checks the exact text that the naming, location and dump functions of the data-flow analysis
// give for symbols, Objects, expressions, blocks, constants and references. Before each test the
// fixture builds the graph A>B>X with "x=a" in A and analyses it, so the tests can take Objects
// and blocks from a finished analysis. Symbols, constants and IL nodes that this small program
// lacks are made by hand with the helpers. Numbers given out by the analysis are read back from
// the Objects and blocks to build the expected text, while dumps are captured in a memory stream
// and compared as strings.
struct NamesFixture : DflowFixture {
    void SetUp() override
    {
        DflowFixture::SetUp();
        graph("A>B B>X");
        code('A', "x=a");
        analyse();
    }
    // The symbol starts from a zeroed template and becomes an automatic object. With a parent it
    // is also marked as a struct member, so linking b to a and a to s yields the name "s.a.b".
    DictSymbol* named_symbol(const std::string& name, DictSymbol* parent = nullptr)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(name.c_str());
        Sym_SetKind(s, KIND_OBJECT);
        Sym_SetClass(s, CLASS_AUTO);
        if (parent) {
            s->Parent = parent;
            s->TypeInfo |= TI_IS_STRUCT_MEMBER;
        }
        return s;
    }
    static std::string expression(ILNode* n)
    {
        // The caller owns the buffer, so 200 bytes must hold the longest name tried here,
        // terminator included.
        char text[200] = "";
        Dflow_Name_Of_Expression(n, text);
        return text;
    }
    ILNode* id_of(DictSymbol* s)
    {
        ILNode* n = IL_NewNode(IL_ID);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
        return n;
    }
    Csym* string_constant(const char* text)
    {
        // One static buffer serves every call, so a constant is valid only until the next one is
        // made. The 64 spare bytes give the text room to run past the end of the structure; a
        // longer text needs more.
        static unsigned char storage[sizeof(Csym) + 64];
        std::memset(storage, 0, sizeof storage);
        Csym* c = reinterpret_cast<Csym*>(storage);
        c->TypeWord = ATTR_KIND_STRING;
        c->ByteSize = (int32_t)std::strlen(text);
        std::memcpy(c->ConstValue, text, std::strlen(text));
        return c;
    }
};

} // namespace

TEST_F(NamesFixture, ObjectNames)
{
    DictSymbol* s = named_symbol("s");
    DictSymbol* a = named_symbol("a", s);
    DictSymbol* b = named_symbol("b", a);
    DictSymbol* gen = named_symbol("");
    // The identifier is removed and the flag set before the Object is requested, so it is made for
    // a nameless symbol and its name has to come from its number.
    gen->Ident = nullptr;
    gen->TypeInfo |= TI_IS_COMPILER_GENERATED;
    Object* og = Get_Object_Of_Symbol(gen);
    char expected_gen[32];
    std::snprintf(expected_gen, sizeof expected_gen, "CompGen #%d", og->CompilerGenNo);
    // Register numbers run one above the printed name: 1 is KX_R0 and 16 is KX_R15(SP). The
    // register Object requested with 0 as second argument carries the suffix _L.
    const struct {
        const char* title;
        const Object* object;
        std::string name;
    } cases[] = {
        {"none", nullptr, "(NULL)"},
        {"temporary", obj('x'), "temp #" + std::to_string(obj('x')->TempNo)},
        {"stack slot", Get_Stack_Object(-8, 4, 0), "stack -8"},
        {"register", Get_Object_Of_Register(1, 4), "Reg KX_R0"},
        {"register part", Get_Object_Of_Register(16, 0), "Reg KX_R15(SP)_L"},
        {"member of a member", Get_Object_Of_Symbol(b), "s.a.b"},
        {"compiler-generated", og, expected_gen},
        {"side effect", Dflow_SideEffectObject(), "side effect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(Dflow_Name_Of_Object(c.object), c.name);
    }
    EXPECT_EQ(std::string(Dflow_Name_Of_Sym_Entry(gen)), expected_gen);
    // The array flag is set after "s.a.b" has been printed, so this also checks that a name
    // follows the symbol's flags at the time of the call.
    a->TypeInfo |= TI_IS_ARRAY;
    EXPECT_EQ(std::string(Dflow_Name_Of_Object(Get_Object_Of_Symbol(b))), "s.a[].b");
}

TEST_F(NamesFixture, EntryAndFunctionNamesAreCut)
{
    const std::string long_name(300, 'n');
    DictSymbol* s = named_symbol(long_name);
    EXPECT_EQ(std::string(Dflow_Name_Of_Sym_Entry(s)), long_name.substr(0, 190));
    Sym_SetKind(s, KIND_DEFINED);
    // The cut applies to the identifier before the kind is added: 190 characters plus the 9 of
    // "(DEFINED)" make 199. The function name below is cut at 199 and has no kind, though it uses
    // the same symbol.
    EXPECT_EQ(std::string(Dflow_Name_Of_Sym_Entry(s)), long_name.substr(0, 190) + "(DEFINED)");
    FunctionRecord f{};
    EXPECT_EQ(std::string(Dflow_Name_Of_Symbol(&f)), "no name");
    f.Symbol = s;
    EXPECT_EQ(std::string(Dflow_Name_Of_Symbol(&f)), long_name.substr(0, 199));
    EXPECT_EQ(std::string(Dflow_Name_Of_Sym_Entry(nullptr)), "no symbol");
}

/* Access expressions are named like C: *(p), (p)->m, a[], &x, f(). */
TEST_F(NamesFixture, ExpressionNames)
{
    DictSymbol* p = named_symbol("p");
    DictSymbol* m = named_symbol("m");
    DictSymbol* f = named_symbol("f");
    // The same node kind has two spellings: with a second operand it is a member access, "(p)->m",
    // and with the pointer alone a dereference, "*(p)".
    ILNode* through = binary(IL_INDIRECT, id_of(p), id_of(m));
    ILNode* element = IL_NewNode(IL_SUBSCRIPT_INDEX);
    ILNode* base = IL_NewNode(IL_ARRAY_BASE);
    IL_SetWordPtr(base, IL_WORD_SYMBOL, named_symbol("a"));
    IL_SetOp(element, 1, base);
    ILNode* call_node = IL_NewNode(IL_CALL);
    // The callee is operand 2 of a call, while a subscript has its array base in operand 1.
    IL_SetOp(call_node, 2, id_of(f));
    const struct {
        ILNode* node;
        const char* name;
    } cases[] = {
        {unary(IL_INDIRECT, id_of(p)), "*(p)"},
        {through, "(p)->m"},
        {element, "a[]"},
        {unary(IL_ADDRESS, id_of(m)), "&m"},
        {call_node, "f()"},
        {leaf(IL_LABEL_REF), "(unknown)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expression(c.node), c.name);
}

TEST_F(NamesFixture, BlocksConstantsLocationsAndTypes)
{
    BBlock* b = block('B');
    const int32_t kind = b->Kind;
    b->Kind = 0;
    // Both exit flags are set but only "(Loop Exit)" is expected, so the loop exit takes
    // precedence. Once the kind is 7, its label replaces the flags' label although they are still
    // set.
    b->Ext->BlockFlags |= EXT_BB_LOOP_EXIT | EXT_BB_SCOPE_EXIT;
    EXPECT_EQ(std::string(Dflow_Name_Of_BBlock(b)), "#" + std::to_string(b->Number) + "(Loop Exit)");
    b->Kind = 7;
    EXPECT_EQ(std::string(Dflow_Name_Of_BBlock(b)), "#" + std::to_string(b->Number) + "(LOOP_HEADER)");
    // The block belongs to the analysed graph, so its own kind is put back before the graph is
    // used further.
    b->Kind = kind;
    EXPECT_EQ(std::string(Dflow_Name_Of_BBlock(nullptr)), "NULL");

    EXPECT_EQ(std::string(Dflow_Name_Of_Const(string_constant("ab\t"))), "\"ab\\t\"");
    EXPECT_EQ(std::string(Dflow_Name_Of_Const(string_constant(""))), "\"\"");
    EXPECT_EQ(std::string(Dflow_Name_Of_Const(nullptr)), "no csymbol");
    EXPECT_EQ(std::string(Dflow_Name_Of_Attr(2)), "ATTR_UNSINGED_INT_1");
    // An attribute number of 24 has to end the process rather than return a name.
    EXPECT_DEATH(Dflow_Name_Of_Attr(24), "");

    /* a dummy reference outside every block is located at its true reference */
    ILNode* true_ref = IL_Op(IL_Op(IL_ListFirst(block('A')->Stmt), 1), 1);
    ILNode* dummy = Make_Ref_Node_Of_Object(obj('x'), REF_DEFINE);
    RP_SetType(RP(dummy), DUMMY_REF);
    RP(dummy)->TrueRefPoint = true_ref;
    const std::string at = Dflow_Location_Of_RefPoint(true_ref);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the statement number open.
    EXPECT_EQ(at.rfind("BB #" + std::to_string(block('A')->Number) + " Stmt #", 0), 0u);
    EXPECT_EQ(std::string(Dflow_Location_Of_RefPoint(dummy)), at + "(dummy)");
    ILNode* dummy_of_dummy = Make_Ref_Node_Of_Object(obj('x'), REF_DEFINE);
    RP_SetType(RP(dummy_of_dummy), DUMMY_REF);
    RP(dummy_of_dummy)->TrueRefPoint = dummy;
    // A dummy that refers to another dummy is followed to the true reference, and the suffix
    // appears once, not once per step.
    EXPECT_EQ(std::string(Dflow_Location_Of_RefPoint(dummy_of_dummy)), at + "(dummy)");
    opt_dflow_location_format = 0;
    EXPECT_EQ(std::string(Dflow_Location_Of_RefPoint(true_ref)).rfind("Line ", 0), 0u);
    // The option is global, so the block and statement form is set again for whatever runs later
    // in this process.
    opt_dflow_location_format = 1;

    char* text = nullptr;
    size_t size = 0;
    // The stream allocates the buffer. The text is complete only after the stream is closed, and
    // the caller must free it.
    FILE* out = open_memstream(&text, &size);
    Dflow_Dump_Type(out, TypePair{0, (uint32_t)ATTR_KIND_INTEGER | (uint32_t)TYPECODE_IS_VOLATILE | (uint32_t)TYPECODE_IS_POINTER});
    std::fclose(out);
    EXPECT_STREQ(text, "  Type: INTEGER volatile pointer\n");
    std::free(text);
}

namespace {

// Takes a dump function or a lambda, anything callable with a FILE*. The string is built from the
// recorded size, so a zero byte in a dump would not shorten it.
template <class Dump>
std::string dumped(Dump dump)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    dump(out);
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

bool has(const std::string& text, const std::string& fragment) { return text.find(fragment) != std::string::npos; }

} // namespace

/* The tables of "x=a" then "y=x": records with their labels, the separators,
 * the flow dependence in both directions and the annotated IL of the scope. */
TEST_F(NamesFixture, TableAndScopeDumps)
{
    // The fixture has already analysed a program with one statement. It is torn down and the base
    // SetUp is called directly, because the SetUp of this fixture would build that same program
    // again.
    TearDown();
    named.clear();
    DflowFixture::SetUp();
    graph("A>B B>X");
    code('A', "x=a");
    // B reads the x that A defines, which gives the flow dependence expected below as RAW(fore)
    // and RAW(back).
    code('B', "y=x");
    analyse();
    const std::string tables = dumped(Dump_All_Tables);
    const std::string x_no = std::to_string(obj('x')->ObjectNo);
    // Each fragment is looked for anywhere in the dump, so neither order nor number of occurrences
    // is checked.
    for (const std::string& line : {
             std::string("\n<<< Dump_All_Tables >>>\n\n"),
             std::string(73, '=') + "\nOBJECT #",
             "  ObjectName [temp #" + std::to_string(obj('x')->TempNo) + "]  Kind TEMPORARY  AnalysisLevel FULL_DEPENDENCE\n",
             std::string("  Symbol [no symbol]  Offset 0"),
             std::string("  Object Name: \n    NULL\n"),
             std::string(73, '-') + "\nRefBlock #",
             std::string(73, '.') + "\nRefPoint \n  Kind DEFINE          Type TRUE_REF       Object (temp #",
             std::string("    Depend(DFLOW): Object (temp #"),
             std::string("RAW(fore)  IsCertain: T\n"),
             std::string("RAW(back)  IsCertain: T\n"),
             std::string("\nDependence\n  Kind FLOW_DEPENDENCE\n"),
             std::string("  ReachingDefs\n"),
         })
        EXPECT_TRUE(has(tables, line)) << line;
    EXPECT_FALSE(has(tables, "dummy object")) << "plain sentinels get no record";

    const std::string scope = dumped(Dflow_Dump_Scope);
    EXPECT_TRUE(has(scope, "\n<<< FUNCTION ")) << scope;
    EXPECT_TRUE(has(scope, "\n << BBlock #" + std::to_string(block('A')->Number)));
    EXPECT_TRUE(has(scope, "  [STMT_HEAD] StmtNo "));
    EXPECT_TRUE(has(scope, "[OPT_TEMP] ObjectNo " + x_no + " BB #" + std::to_string(block('A')->Number) + " Stmt #"));
    EXPECT_TRUE(has(scope, "TEMP (temp #" + std::to_string(obj('x')->TempNo) + ") TRUE DEFINE RefBlock #"));
    EXPECT_TRUE(has(scope, "Live Vars at Scope Exit: "));
}

/* The node line of each index, argument and call kind of the tree dump, with
 * its payload set the way the generators set it. */
TEST_F(NamesFixture, TreeNodeLines)
{
    // The words hold packed fields. For INDIRECT, (3 << 1) | 1 is 7: bit 0 prints aligned_double
    // and the bits above it give bit_index 3. For BYTE_INDEX, (1 << 8) | 2 is 258: bit 8 prints
    // IsCoalesced and the low part gives boundary 2. An ARG word of 0x6 prints just the middle two
    // of its four flags.
    const struct {
        int32_t kind;
        int32_t word3, word4;
        const char* line;
    } cases[] = {
        {IL_ELEMENT, 5, 12, "[ELEMENT ]  bit_index 5, byte_index 12\n"},
        {IL_BIT_INDEX, 0xF, 3, "[BIT_INDEX]  bit_index 7, byte_index 3\n"},
        {IL_INDIRECT, (3 << 1) | 1, 8, "[INDIRECT]  bit_index 3, byte_index 8, aligned_double\n"},
        {IL_INDIRECT, 2 << 1, 0, "[INDIRECT]  bit_index 2, byte_index 0\n"},
        {IL_BYTE_INDEX, 4, -4, "[BYTE_INDEX]  boundary 4, byte_offset -4\n"},
        {IL_BYTE_INDEX, (1 << 8) | 2, 6, "[BYTE_INDEX]  IsCoalesced    Attribute: ATTR_VOID  boundary 2, byte_offset 6\n"},
        {IL_ARG, 0, 0, "[ARG     ]\n"},
        {IL_ARG, 0xF, 0, "[ARG     ] IsPassedByRef IsUsed IsDefd IsAssumedShapeArray\n"},
        {IL_ARG, 0x6, 0, "[ARG     ] IsUsed IsDefd\n"},
        {IL_LIB_CALL, 1, 0, "[LIB_CALL]  is_reducible\n"},
        {IL_LIB_CALL, 2, 0, "[LIB_CALL]\n"},
        {IL_BITFIELD, 1, 0, "[BITFIELD] BitRegion\n"},
        {IL_BITFIELD, 0, 0, "[BITFIELD]\n"},
    };
    for (const auto& c : cases) {
        ILNode* n = IL_NewNode(c.kind);
        IL_SetWord32(n, 3, c.word3);
        IL_SetWord32(n, 4, c.word4);
        const std::string out = dumped([&](FILE* f) { Dflow_Dump_Tree(f, n, 0); });
        // Only the first line is compared, newline included. If there is no newline, npos + 1
        // wraps to 0 and the empty result fails the comparison.
        EXPECT_EQ(out.substr(0, out.find('\n') + 1), c.line) << c.line;
    }
    ILNode* imm = IL_NewNode(IL_IMMEDIATE);
    IL_SetWord(imm, 2, -7);
    // Depth 1 indents the node by two spaces, and depth 0 not at all.
    EXPECT_EQ(dumped([&](FILE* f) { Dflow_Dump_Tree(f, imm, 1); }), "  [IMMEDIATE] (-7)\n");
    ILNode* base = IL_NewNode(IL_BASE_ADDRESS);
    // Number 16 names the same register here as in the Object names, KX_R15(SP).
    IL_SetWord32(base, 3, 16);
    EXPECT_EQ(dumped([&](FILE* f) { Dflow_Dump_Tree(f, base, 0); }), "[BASE_ADDRESS] (KX_R15(SP))\n");
}
