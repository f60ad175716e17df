/* Fortran I/O runtime calls: the routine table, the statement tables and the
 * list-item descriptors, on calls built by hand in one statement. */
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/unloadable.h"
#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/mil_fields.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/fortran_io.h"
#include "ParamExpand/param_list_dump.h"
#include "ParamExpand/struct_info_table.h"
#include "ParamExpand/temp_vars.h"
#include "platform/mbcs.h"

namespace {

/* One table word as the initializer holds it. */
struct Word {
    // Byte position and byte length inside the table, read from words 2 and 3 of the initializer
    // element. A gap between offsets means a word that has no initializer.
    int32_t offset, size;
    int kind;                   /* IL_CONST (value), IL_ADDRESS (of what) */
    uint64_t value;             /* a constant's value */
    // Stays 0 for a constant word, so a nonzero value also serves as the test for "this word is an
    // address".
    int of_kind;                /* an address: the kind it is taken of */
    // Untyped because it is a DictSymbol when of_kind is IL_ID and a Csym when it is IL_CONST;
    // pick table_at() or const_value() accordingly.
    const void* of;             /* ... and that node's symbol */
};

// Fixture that builds runtime calls by hand in one block of a function and reads back the tables
// their expansion makes. The usual path is variable(), text() and id() for operands, param() and
// list() for the parameter tree, call() to place it, FortranIO_ExpandLibCall(), then table_of()
// and words() on the result.
struct FortranIo : IrFixture {
    BBlock* body = nullptr;
    void SetUp() override
    {
        IrFixture::SetUp();
        SetCurrentFunction(&func);
        body = BBlock_New();
        // Table names carry a running number, and the tests expect names such as "#top_param0000",
        // so the count must start over for each test.
        FortranIO_ResetTableNumbers();
        PE_OpenExpandSection();
        PE_OpenStructInfoTable();
        PointerSize = 4;
        opt_param_fortran_runtime_interface_version = 1;
    }
    // Closes the tables in the reverse order of SetUp and puts the options back. They are globals,
    // so a value such as mode64bit = 1 would otherwise carry over into the next test.
    void TearDown() override
    {
        PE_CloseStructInfoTable();
        PE_CloseExpandSection();
        opt_param_mode64bit = 0;
        opt_param_fortran_runtime_interface_version = 1;
        opt_param_parameterSymbolIsNameless = 0;
        opt_param_dump = 0;
        SetCurrentFunction(nullptr);
        IrFixture::TearDown();
    }
    // Overwrites the node's type with the one for the code and returns the same node, so that
    // creation and typing can be nested in one expression.
    static ILNode* typed(ILNode* n, int32_t code)
    {
        const TypePair t = PE_TypeOfCode(code);
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        return n;
    }
    // Makes a fresh symbol on each call, even for a name used before. Tests whose result depends
    // on ByteOrBitSize, the array dictionary or a character length set these themselves
    // afterwards.
    static DictSymbol* variable(const char* name, int32_t cls, int32_t code)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(name);
        Sym_SetClass(s, cls);
        Sym_SetKind(s, KIND_OBJECT);
        Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(code));
        return s;
    }
    static ILNode* id(DictSymbol* s, int32_t code)
    {
        ILNode* n = typed(IL_NewNode(IL_ID), code);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
        return n;
    }
    /* A character constant of the text. */
    static ILNode* text(const std::string& t)
    {
        Csym* c = Dict_NewCsym(ATTR_STRING, (int32_t)t.size());
        std::memcpy(c->ConstValue, t.data(), t.size());
        ILNode* n = IL_NewNode(IL_CONST);
        const TypePair tp = PE_TypeOfCode(ATTR_STRING);
        // For a character type the attribute half holds the length, not a type code: "data.txt"
        // gets 8 here, and the expansion later yields a constant 8 as the length word.
        IL_SetNodeType(n, (uint32_t)t.size(), tp.TypeCode);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, c);
        return n;
    }
    // Wraps an item and copies its type, so the item's type must be final before this call. Word 3
    // holds by_ref in bit 0 and arg_type from bit 3 up; 2 with by_ref would give 2 << 3 | 1 = 17.
    // The tests here keep both defaults, which leaves it 0.
    static ILNode* param(ILNode* item, int32_t arg_type = 0, bool by_ref = false)
    {
        ILNode* p = IL_NewNode(IL_PARAM);
        const TypePair t = IL_GetNodeType(item);
        IL_SetNodeType(p, t.Attribute, t.TypeCode);
        IL_SetWord32(p, 3, (by_ref ? 1 : 0) | arg_type << 3);
        IL_SetOp(p, 1, item);
        IL_SetParent(item, p);
        return p;
    }
    // The list kind goes into the header from bit 10 up, so kind 3 adds 0xC00. The tests use 0 for
    // a plain list, 1 for an implied DO, 2 for its repeat values, 3 for a namelist and 4 for one
    // namelist element.
    static ILNode* list(std::initializer_list<ILNode*> children, int32_t kind = 0)
    {
        ILNode* l = IL_NewNode(IL_PARAM_LIST);
        IL_SetHeader(l, IL_Header(l) | (uint32_t)kind << 10);
        for (ILNode* c : children)
            IL_ListAppend(l, c);
        return l;
    }
    /* The call as the statement of the body block, the statement being expanded. */
    ILNode* call(const char* routine, ILNode* params)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(routine);
        Sym_SetKind(s, KIND_FUNCTION);
        ILNode* c = IL_NewNode(IL_LIB_CALL);
        // Without parameters operand 1 stays unset, which is how a call that has no list at all
        // reaches the expansion.
        if (params) {
            IL_SetOp(c, 1, params);
            IL_SetParent(params, c);
        }
        ILNode* r = id(s, ATTR_POINTER);
        IL_SetOp(c, 2, r);
        IL_SetParent(r, c);
        // The insertion has to come before the next line: the statement head is looked up from the
        // call, so the call must already belong to a statement. Stores that the expansion
        // generates are expected in front of that statement.
        BBlock_InsertStmt(nullptr, c, body, 0);
        SetCurrentStmtHead(IL_GetStmtHead(c));
        return c;
    }
    // Returns the argument of an expanded call that must have exactly one. EXPECT is used because
    // ASSERT cannot return from a function with a result; after a failed check the code therefore
    // goes on.
    static ILNode* only_arg(const ILNode* c)
    {
        const ILNode* l = IL_Op(c, 1);
        EXPECT_TRUE(l && IL_Kind(l) == IL_ARG_LIST);
        EXPECT_EQ(IL_ListLength(l), 1);
        return IL_ListFirst(l);
    }
    // The table is passed as a plain ID with the by-reference flag, not as an IL_ADDRESS node, so
    // its symbol is read straight from operand 1. A call whose argument points into the table
    // needs only_arg() instead.
    static DictSymbol* table_of(const ILNode* c)
    {
        const ILNode* a = only_arg(c);
        EXPECT_EQ(Arg_Flags(a), ARG_IS_PASSED_BY_REF | ARG_IS_USED | ARG_IS_DEFD);
        return IL_WordPtr<DictSymbol>(IL_Op(a, 1), IL_WORD_SYMBOL);
    }
    // Copies by the stored length and gives an empty string for a null symbol or one without an
    // identifier, as nameless tables have.
    static std::string name(const DictSymbol* s)
    {
        return s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : "";
    }
    // Flattens a table's initializer list into words. Words stored at run time have no element
    // here, so an index in the result is not the word's position in the table; compare the offset
    // when there may be a gap.
    static std::vector<Word> words(const DictSymbol* t)
    {
        std::vector<Word> v;
        for (ILNode* e = IL_ListFirst(static_cast<ILNode*>(t->Init_IL_Tree)); e; e = IL_NextElement(e)) {
            Word w{IL_Word32(e, 2), IL_Word32(e, 3), IL_Kind(IL_Op(e, 1)), 0, 0, nullptr};
            const ILNode* value = IL_Op(e, 1);
            if (w.kind == IL_CONST) {
                const Csym* c = IL_WordPtr<Csym>(value, IL_WORD_SYMBOL);
                // Joins both halves so that 8-byte words can be compared whole: low 0 and high 5
                // give 5 << 32.
                w.value = Csym_Low(c) | (uint64_t)Csym_High(c) << 32;
            } else {
                // Operand 1 of the address node is either an ID or a constant, and both keep their
                // symbol in the same word.
                const ILNode* of = IL_Op(value, 1);
                w.of_kind = IL_Kind(of);
                w.of = IL_WordPtr<void>(of, IL_WORD_SYMBOL);
            }
            v.push_back(w);
        }
        return v;
    }
    // Use only on a word that holds the address of a symbol; for a plain constant word the pointer
    // is null, and for the address of a constant it is a Csym.
    static DictSymbol* table_at(const Word& w) { return (DictSymbol*)w.of; }
    // Value behind a word that holds the address of a constant. Only the low 32 bits are read and
    // sign-extended, so 0xFFFFFFFD gives -3.
    static int64_t const_value(const Word& w)
    {
        const Csym* c = static_cast<const Csym*>(w.of);
        return (int64_t)(int32_t)Csym_Low(c);
    }
    int statements() const { return IL_ListLength(body->Stmt); }
    /* The statement before the call: word = ADDRESS(symbol of what). */
    void expect_runtime_word(const ILNode* c, const DictSymbol* table, int32_t offset, const DictSymbol* of) const
    {
        const ILNode* head = IL_GetStmtHead(c);
        const ILNode* before = nullptr;
        // Stops at the call's own head, leaving the statement directly before it. If the call
        // comes first, the result stays null and the next check ends this helper, though not the
        // calling test.
        for (ILNode* h = IL_ListFirst(body->Stmt); h && h != head; h = IL_NextElement(h))
            before = h;
        ASSERT_TRUE(before);
        const ILNode* a = IL_Op(before, 1);
        ASSERT_EQ(IL_Kind(a), IL_ASSIGN);
        // The store's target is the table indexed by a constant byte offset, so the offset
        // compares directly with those in words().
        const ILNode* target = IL_Op(a, 1);
        ASSERT_EQ(IL_Kind(target), IL_BYTE_INDEX);
        EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(target, 1), IL_WORD_SYMBOL), table);
        EXPECT_EQ((int32_t)Csym_Low(IL_WordPtr<Csym>(IL_Op(target, 2), IL_WORD_SYMBOL)), offset);
        ASSERT_EQ(IL_Kind(IL_Op(a, 2)), IL_ADDRESS);
        EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(IL_Op(a, 2), 1), IL_WORD_SYMBOL), of);
    }
};

TEST(FortranIoRoutines, KindsByName)
{
    // The whole name has to match: "_tk_asyn" and "_tk_asyn_wait" are different kinds, while the
    // shortened "_tk_ope" and the bare prefix give 0, the result for a name that is no runtime
    // routine.
    const std::pair<const char*, int> cases[] = {
        {"_tk_asyn", 1}, {"_tk_asyn_wait", 2}, {"_tk_combuf_plg", 6}, {"_tk_infl", 17}, {"_tk_inq", 13},
        {"_tk_inqf", 14}, {"_tk_open", 20}, {"_tk_ufo", 26}, {"_tk_ope", 0}, {"_tk_", 0}, {"printf", 0}, {"", 0},
    };
    for (const auto& [n, kind] : cases)
        EXPECT_EQ(FortranIO_RoutineKind(n), kind) << n;
}

/* OPEN: header, a common variable (static address), a local one (filled before
 * the statement), a file name with its length; two statements, two tables. */
TEST_F(FortranIo, OpenStatementTables)
{
    // The storage class decides how the address gets into the table: a common variable's is known
    // statically, an automatic variable's only when the function runs.
    DictSymbol* unit = variable("u", CLASS_COMMON_DEF, ATTR_SIGNED_INT_4);
    DictSymbol* status = variable("st", CLASS_AUTO, ATTR_SIGNED_INT_4);
    ILNode* c = call("_tk_open", list({param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 0x1234)),
                                       param(id(unit, ATTR_SIGNED_INT_4)), param(id(status, ATTR_SIGNED_INT_4)),
                                       param(text("data.txt"))}));
    EXPECT_EQ(FortranIO_ExpandLibCall(c), c);
    DictSymbol* t = table_of(c);
    EXPECT_EQ(name(t), "#top_param0000");
    EXPECT_TRUE(Sym_Is(t, TI_IS_ARRAY) && Sym_Is(t, TI_HAS_INIT_VALUE) && Sym_Is(t, TI_ADDRESS_IS_TAKEN));
    EXPECT_EQ(Sym_Class(t), CLASS_STATIC);
    EXPECT_EQ(func.StaticInitSymbolList, t);
    // Five words of 4 bytes: header at 0, unit at 4, status at 8, file name at 12 and its length
    // at 16. The full size counts the status word although no initializer element covers it.
    EXPECT_EQ(t->ByteOrBitSize, 20);
    EXPECT_EQ(t->Array->Dims[0].UpperBound, 5);
    const std::vector<Word> w = words(t);
    ASSERT_EQ(w.size(), 4u); /* the local's word is filled at run time */
    EXPECT_EQ(w[0].kind, IL_CONST);
    EXPECT_EQ(w[0].value, 0x1234u);
    EXPECT_EQ(w[1].offset, 4);
    EXPECT_EQ(w[1].of, unit);
    EXPECT_TRUE(Sym_Is(unit, TI_ADDRESS_IS_TAKEN));
    EXPECT_EQ(w[2].offset, 12);
    EXPECT_EQ(w[2].of_kind, IL_CONST);
    EXPECT_EQ(w[3].offset, 16);
    // The length is passed by address too: the word points to a constant 8, the number of
    // characters in "data.txt".
    EXPECT_EQ(const_value(w[3]), 8);
    ASSERT_EQ(statements(), 2);
    expect_runtime_word(c, t, 8, status);
    /* the data flow sees the table's initializer and the store before the call */
    EXPECT_EQ(Dflow_IoParamTableInitializer(t), t->Init_IL_Tree);
    // Exactly one store is recorded, because only the status word is filled at run time.
    const std::vector<ILNode*>* stores = Dflow_IoParamTableAssignments(t);
    ASSERT_NE(stores, nullptr);
    ASSERT_EQ(stores->size(), 1u);
    EXPECT_EQ(IL_Kind(stores->front()), IL_ASSIGN);

    // A second call in the same function takes the next number, so tables of one function do not
    // collide by name.
    ILNode* again = call("_tk_open", list({param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 1))}));
    FortranIO_ExpandLibCall(again);
    EXPECT_EQ(name(table_of(again)), "#top_param0001");
    opt_param_parameterSymbolIsNameless = 1;
    ILNode* nameless = call("_tk_rwnd", list({param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 1))}));
    FortranIO_ExpandLibCall(nameless);
    EXPECT_EQ(table_of(nameless)->Ident, nullptr);
}

/* Calls without a table get the single argument 0 and lose their list. */
TEST_F(FortranIo, CallsWithoutTable)
{
    // Covers both shapes of input, with and without a list. "_tk_elg" appears here with an integer
    // 0; the same routine with a text does build a table.
    struct Case {
        const char* routine;
        bool with_list;
    } cases[] = {{"_tk_finl", true}, {"_tk_inqf", false}, {"_tk_elg", true}, {"_tk_paus", false}};
    for (const Case& k : cases) {
        ILNode* params = k.with_list ? list({param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 0))}) : nullptr;
        ILNode* c = call(k.routine, params);
        FortranIO_ExpandLibCall(c);
        const ILNode* a = only_arg(c);
        // Only the used flag is set: the 0 goes by value, unlike a table, which also carries the
        // by-reference and defined flags.
        EXPECT_EQ(Arg_Flags(a), ARG_IS_USED) << k.routine;
        EXPECT_EQ(IL_Kind(IL_Op(a, 1)), IL_CONST) << k.routine;
        EXPECT_EQ(Csym_Low(IL_WordPtr<Csym>(IL_Op(a, 1), IL_WORD_SYMBOL)), 0u) << k.routine;
    }
    // No table symbol may have been added to the function for any of these calls.
    EXPECT_EQ(func.StaticInitSymbolList, nullptr);
}

/* STOP with a message: a one-word table holding a list item of the text:
 * code 0x10, type 4, length 1, then its address and its length's. */
TEST_F(FortranIo, StopMessageListItem)
{
    ILNode* c = call("_tk_elg", list({param(text("halted at 10"))}));
    FortranIO_ExpandLibCall(c);
    const std::vector<Word> top = words(table_of(c));
    // There is no header word here; the single word is the address of the item's own table.
    ASSERT_EQ(top.size(), 1u);
    DictSymbol* item = table_at(top[0]);
    EXPECT_EQ(name(item), "#list_item0000");
    const std::vector<Word> w = words(item);
    ASSERT_EQ(w.size(), 3u);
    // The code sits in the top byte, the type in the next and the length in the third: 0x10 << 24
    // | 4 << 16 | 1 << 8. The other item checks use the same layout.
    EXPECT_EQ(w[0].value, 0x10040100u);
    EXPECT_EQ(w[1].of_kind, IL_CONST);
    EXPECT_EQ(const_value(w[2]), 12);
}

/* A data transfer whose header counts two list items: an integer scalar and a
 * whole array of 6 reals, then the plain words. */
TEST_F(FortranIo, DataTransferListItems)
{
    DictSymbol* n = variable("n", CLASS_STATIC, ATTR_SIGNED_INT_4);
    DictSymbol* a = variable("a", CLASS_STATIC, ATTR_FLOAT_8);
    // The symbol needs both the array flag and a dictionary with the element count, and the ID
    // node below needs the array bit in its own type to stand for the whole array.
    a->TypeInfo |= TI_IS_ARRAY;
    auto* dims = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(ArrayDict)));
    dims->NumOfDims = 1;
    dims->TotalNumOfElems = 6;
    a->Array = dims;
    ILNode* array = id(a, ATTR_FLOAT_8);
    IL_SetNodeType(array, IL_GetNodeType(array).Attribute, IL_GetNodeType(array).TypeCode | TYPECODE_IS_ARRAY);
    DictSymbol* unit = variable("u", CLASS_STATIC, ATTR_SIGNED_INT_4);
    // The upper half of the header counts the list items. With 2 there, the two parameters after
    // the header become item tables and the third stays a plain address word.
    ILNode* c = call("_tk_fio", list({param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 2 << 16 | 7)),
                                      param(id(n, ATTR_SIGNED_INT_4)), param(array),
                                      param(id(unit, ATTR_SIGNED_INT_4))}));
    FortranIO_ExpandLibCall(c);
    const std::vector<Word> top = words(table_of(c));
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0].value, (uint64_t)(2 << 16 | 7));
    EXPECT_EQ(name(table_at(top[1])), "#list_item0000");
    EXPECT_EQ(name(table_at(top[2])), "#list_item0001");
    EXPECT_EQ(top[3].of, unit);
    const std::vector<Word> scalar = words(table_at(top[1]));
    ASSERT_EQ(scalar.size(), 2u);
    // Code 0, type 1, length 4: a scalar needs just this word and its address.
    EXPECT_EQ(scalar[0].value, 0x00010400u);
    EXPECT_EQ(scalar[1].of, n);
    const std::vector<Word> whole = words(table_at(top[2]));
    ASSERT_EQ(whole.size(), 3u);
    // Code 4, type 2, length 8. The third word points to a constant 6, taken from the array's
    // total element count.
    EXPECT_EQ(whole[0].value, 0x04020800u);
    EXPECT_EQ(whole[1].of, a);
    EXPECT_EQ(const_value(whole[2]), 6);
}

/* Version 2: 4-byte words, an 8-byte header with the value in its high half;
 * with mode64bit every word is 8 bytes and integer items are widened. */
TEST_F(FortranIo, Version2Words)
{
    opt_param_fortran_runtime_interface_version = 2;
    DictSymbol* u = variable("u", CLASS_STATIC, ATTR_SIGNED_INT_4);
    ILNode* c = call("_tk_back", list({param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 5)), param(id(u, ATTR_SIGNED_INT_4))}));
    FortranIO_ExpandLibCall(c);
    DictSymbol* t = table_of(c);
    std::vector<Word> w = words(t);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].size, 8);
    // The 5 lands in the upper four bytes of the 8-byte header, so the next word starts at offset
    // 8 and the table takes 8 + 4 = 12 bytes.
    EXPECT_EQ(w[0].value, 5ull << 32);
    EXPECT_EQ(w[1].offset, 8);
    EXPECT_EQ(w[1].size, 4);
    EXPECT_EQ(t->ByteOrBitSize, 12);

    // From here the address word grows to 8 bytes as well, for 8 + 8 = 16 in all. The constant -3
    // it points to must become an 8-byte integer.
    opt_param_mode64bit = 1;
    ILNode* d = call("_tk_ufo", list({param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 5)),
                                      param(PE_MakeIntConst(ATTR_SIGNED_INT_4, -3))}));
    FortranIO_ExpandLibCall(d);
    DictSymbol* t64 = table_of(d);
    w = words(t64);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].size, 8);
    EXPECT_EQ(w[1].offset, 8);
    EXPECT_EQ(w[1].size, 8);
    ASSERT_EQ(w[1].of_kind, IL_CONST);
    EXPECT_EQ(Csym_AttrCode(static_cast<const Csym*>(w[1].of)), ATTR_SIGNED_INT_8);
    EXPECT_EQ(t64->ByteOrBitSize, 16);
}

TEST_F(FortranIo, PackedNames)
{
    // Prefix 1 puts the text length in front, prefix 2 the padded byte size and then the text
    // length, lowest byte first. "AB" with prefix 1 is 02 41 42 20, read as 0x20424102. "XYZ" with
    // prefix 2 needs 2 + 3 = 5 bytes, padded with blanks to 8, and starts 08 03. Version 2 pads to
    // 8 bytes even where 4 would do, giving two 4-byte words or one 8-byte word.
    struct Case {
        int version, mode64, prefix;
        const char* text;
        std::vector<uint64_t> want;
    } cases[] = {
        {1, 0, 1, "AB", {0x20424102}},
        {1, 0, 2, "AB", {0x42410204}},
        {1, 0, 1, "ABC", {0x43424103}},
        {1, 0, 1, "ABCD", {0x43424104, 0x20202044}},
        {2, 0, 1, "AB", {0x20424102, 0x20202020}},
        {2, 1, 2, "XYZ", {0x2020205a59580308ull}},
    };
    for (const Case& k : cases) {
        opt_param_fortran_runtime_interface_version = k.version;
        opt_param_mode64bit = k.mode64;
        // A new table per case, so that words() returns only the words of this name.
        DictSymbol* t = NewIoTable(IO_TABLE_NAMELIST);
        const int32_t n = AppendPackedName(t, k.text, (int32_t)std::strlen(k.text), k.prefix, 0);
        std::vector<uint64_t> got;
        for (const Word& w : words(t))
            got.push_back(w.value);
        EXPECT_EQ(got, k.want) << k.text << " prefix " << k.prefix << " version " << k.version;
        // The return value counts words, not bytes: "ABCD" with its length byte takes 5 bytes,
        // hence two words in version 1.
        EXPECT_EQ(n, (int32_t)k.want.size()) << k.text;
    }
}

/* DEFINE FILE 3(100, 80, U, iv) with a 2-byte associated variable. */
TEST_F(FortranIo, DefineFileTable)
{
    DictSymbol* iv = variable("iv", CLASS_STATIC, ATTR_SIGNED_INT_2);
    auto constant = [](int64_t v) { return param(PE_MakeIntConst(ATTR_SIGNED_INT_4, v)); };
    // The file's five values form a list of their own inside the call's list.
    ILNode* file = list({constant(3), constant(100), constant(80), param(text("U")), param(id(iv, ATTR_SIGNED_INT_2))});
    ILNode* c = call("_tk_deff", list({file}));
    FortranIO_ExpandLibCall(c);
    const ILNode* a = only_arg(c);
    const ILNode* at = IL_Op(a, 1);
    // The argument points 4 bytes into the table, past its first word, so it is a byte index on
    // the table's ID and table_of() would not fit.
    ASSERT_EQ(IL_Kind(at), IL_BYTE_INDEX);
    EXPECT_EQ(Csym_Low(IL_WordPtr<Csym>(IL_Op(at, 2), IL_WORD_SYMBOL)), 4u);
    const std::vector<Word> w = words(IL_WordPtr<DictSymbol>(IL_Op(at, 1), IL_WORD_SYMBOL));
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0].value, 4u);
    // Comes to 0x03030003. The record count and length follow as plain values and the associated
    // variable as an address; the "U" gets no word of its own.
    EXPECT_EQ(w[1].value, (uint64_t)(((3 << 8 | 3) << 16) | 1 | 2));
    EXPECT_EQ(w[2].value, 100u);
    EXPECT_EQ(w[3].value, 80u);
    EXPECT_EQ(w[4].of, iv);
}

TEST_F(FortranIo, DumpShowsTheTable)
{
    // The dump is written to the current directory, so the test moves into a fresh one. The name
    // must be a writable array because mkdtemp fills in the X characters in place.
    char templ[] = "/tmp/kx_fio_dump_XXXXXX";
    const std::string dir = mkdtemp(templ);
    char cwd[4096];
    const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The option has to be on before the dump is opened, and the dump open before the expansion
    // that writes to it.
    opt_param_dump = 1;
    PE_OpenParamDump();
    ILNode* c = call("_tk_open", list({param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 1))}));
    FortranIO_ExpandLibCall(c);
    // Closing first makes sure the buffered text is in the file before it is read back.
    PE_CloseParamDump();
    std::ifstream in("dump0.param", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // The dump is in Shift-JIS; it is converted so that the box characters compare equal to the
    // literals in this source.
    const std::string dump = Plat_FromShiftJis(s.str());
    char head[64];
    // The heading contains the call node's address, so the expected text can only be built at run
    // time. Finding it at position 0 means the dump starts with it.
    std::snprintf(head, sizeof head, "┯━━━━━ _tk_open [ 0x%08x ] ━━━━━━\n", (unsigned)(uintptr_t)c);
    EXPECT_EQ(dump.find(head), 0u) << dump;
    EXPECT_NE(dump.find("#top_param0000"), std::string::npos) << dump;
    // The file must go and the old directory be restored before rmdir, which removes only an empty
    // directory.
    std::remove("dump0.param");
    EXPECT_EQ(chdir(old.c_str()), 0);
    rmdir(dir.c_str());
}

/* A namelist of two integer scalars: its packed name, one element table per
 * variable (packed name, code 0, type 1, length 4, the address), and 0. */
TEST_F(FortranIo, NamelistOfTwoScalars)
{
    DictSymbol* i = variable("i", CLASS_STATIC, ATTR_SIGNED_INT_4);
    DictSymbol* j = variable("jj", CLASS_STATIC, ATTR_SIGNED_INT_4);
    // An element is a kind 4 list of name and variable; the kind 3 list around them starts with
    // the namelist's own name.
    auto element = [&](const char* n, DictSymbol* v) {
        return list({param(text(n)), param(id(v, ATTR_SIGNED_INT_4))}, 4);
    };
    ILNode* c = call("_tk_rint", list({param(id(i, ATTR_SIGNED_INT_4)),
                                       list({param(text("NL")), element("I", i), element("JJ", j)}, 3)}));
    FortranIO_ExpandLibCall(c);
    const std::vector<Word> top = words(table_of(c));
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].of, i);
    const std::vector<Word> nl = words(table_at(top[1]));
    ASSERT_EQ(nl.size(), 4u);
    // Length byte 2, then "N", "L" and one blank. Words 1 and 2 hold the addresses of the element
    // tables and the closing 0 ends the list.
    EXPECT_EQ(nl[0].value, 0x204c4e02u);
    EXPECT_EQ(nl[3].value, 0u);
    const std::pair<uint64_t, DictSymbol*> want[] = {{0x20204901u, i}, {0x204a4a02u, j}};
    for (int k = 0; k < 2; ++k) {
        const std::vector<Word> e = words(table_at(nl[1 + k]));
        ASSERT_EQ(e.size(), 3u) << k;
        EXPECT_EQ(e[0].value, want[k].first) << k;
        EXPECT_EQ(e[1].value, 0x00010400u) << k;
        EXPECT_EQ(e[2].of, want[k].second) << k;
    }
}

/* One structure in two list items of a function shares one layout table: its
 * size, member count, and a member table per member (attribute, offset, and
 * for the character member the address of its length). */
TEST_F(FortranIo, StructureLayoutIsShared)
{
    // The structure is put together by hand: the size is set directly to 16, and the members are
    // chained through Next with their byte positions in Location, 0 for the integer and 4 for the
    // text.
    DictSymbol templ{};
    DictSymbol* st = Dict_NewSymbol(&templ);
    st->TypeInfo |= TI_IS_STRUCT;
    st->ByteOrBitSize = 16;
    DictSymbol* a = variable("a", CLASS_STATIC, ATTR_SIGNED_INT_4);
    DictSymbol* ch = variable("c", CLASS_STATIC, ATTR_STRING);
    // The attribute half carries the character length, 10, which the last check of this test finds
    // again behind an address.
    Dict_SetSymbolType(&ch->Attribute, TypePair{10, PE_TypeOfCode(ATTR_STRING).TypeCode});
    for (DictSymbol* m : {a, ch}) {
        m->TypeInfo |= TI_IS_STRUCT_MEMBER;
        m->Parent = st;
    }
    ch->Location = 4;
    st->MemberList = a;
    a->Next = ch;
    auto structure_param = [&](const char* name) {
        ILNode* p = param(id(variable(name, CLASS_STATIC, ATTR_STRUCTURE), ATTR_STRUCTURE));
        // The item's type only says "structure"; which one is found through the symbol in word 4
        // of the parameter node. Both items get the same symbol, and that is what lets them share
        // a layout.
        IL_SetWordPtr(p, 4, st);
        return p;
    };
    ILNode* c = call("_tk_ldo", list({param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 2 << 16)), structure_param("x"),
                                      structure_param("y")}));
    FortranIO_ExpandLibCall(c);
    const std::vector<Word> top = words(table_of(c));
    ASSERT_EQ(top.size(), 3u);
    const std::vector<Word> x = words(table_at(top[1])), y = words(table_at(top[2]));
    ASSERT_EQ(x.size(), 3u);
    ASSERT_EQ(y.size(), 3u);
    EXPECT_EQ(x[0].value, 0x30000000u); /* code 0x30, type 0, the length cleared */
    // Compares symbol pointers, so two tables with equal contents would fail here.
    EXPECT_EQ(x[1].of, y[1].of);
    DictSymbol* info = table_at(x[1]);
    EXPECT_EQ(name(info), "#iolist_struct_info0000");
    const std::vector<Word> layout = words(info);
    ASSERT_EQ(layout.size(), 4u);
    EXPECT_EQ(layout[0].value, 16u);
    // The member count sits in the upper half of the word, and one address per member follows.
    EXPECT_EQ(layout[1].value, 2u << 16);
    const std::vector<Word> ma = words(table_at(layout[2])), mc = words(table_at(layout[3]));
    ASSERT_EQ(ma.size(), 2u);
    EXPECT_EQ(ma[0].value, 0x00010400u);
    EXPECT_EQ(ma[1].value, 0u);
    ASSERT_EQ(mc.size(), 3u);
    // The same attribute word as for a character list item. The member's offset 4 stands where an
    // item would have its address, then comes the address of the length.
    EXPECT_EQ(mc[0].value, 0x10040100u);
    EXPECT_EQ(mc[1].value, 4u);
    EXPECT_EQ(const_value(mc[2]), 10);
}

/* An implied-DO item with an increment and two repeat values. */
TEST_F(FortranIo, ImpliedDoListItem)
{
    DictSymbol* e = variable("e", CLASS_STATIC, ATTR_FLOAT_4);
    DictSymbol* step = variable("k", CLASS_STATIC, ATTR_SIGNED_INT_4);
    ILNode* repeats = list({param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 3)), param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 4))}, 2);
    // Order matters: the element first, then the increment, then the nested list of repeat values.
    ILNode* item = list({param(id(e, ATTR_FLOAT_4)), param(id(step, ATTR_SIGNED_INT_4)), repeats}, 1);
    ILNode* c = call("_tk_ldi", list({param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 1 << 16)), item}));
    FortranIO_ExpandLibCall(c);
    // Word 0 of the top table is the header with the count 1, so the item's table is at index 1.
    const std::vector<Word> w = words(table_at(words(table_of(c))[1]));
    ASSERT_EQ(w.size(), 5u);
    // Code 0x0c, type 2, length 4. The element and the step follow by address, then the addresses
    // of the constants 3 and 4.
    EXPECT_EQ(w[0].value, 0x0c020400u);
    EXPECT_EQ(w[1].of, e);
    EXPECT_EQ(w[2].of, step);
    EXPECT_EQ(const_value(w[3]), 3);
    EXPECT_EQ(const_value(w[4]), 4);
}

/* WRITE to a local character variable of 80 with a format and IOSTAT. */
TEST_F(FortranIo, InternalFile)
{
    DictSymbol* buffer = variable("buf", CLASS_AUTO, ATTR_STRING);
    Dict_SetSymbolType(&buffer->Attribute, TypePair{80, PE_TypeOfCode(ATTR_STRING).TypeCode});
    ILNode* unit = typed(IL_NewNode(IL_ID), ATTR_STRING);
    // The length 80 has to be on the ID node as well as on the symbol, which is why the node is
    // made here and not through id().
    IL_SetNodeType(unit, 80, IL_GetNodeType(unit).TypeCode);
    IL_SetWordPtr(unit, IL_WORD_SYMBOL, buffer);
    DictSymbol* status = variable("ios", CLASS_STATIC, ATTR_SIGNED_INT_4);
    ILNode* c = call("_tk_infl", list({param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 2 << 24 | 1 << 22)),
                                       param(text("(I5)")), param(unit), param(id(status, ATTR_SIGNED_INT_4))}));
    FortranIO_ExpandLibCall(c);
    const std::vector<Word> top = words(table_of(c));
    // Header, format, file table and status. Unlike the file name in OPEN, the format gets no
    // length word after it.
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0].value, (uint64_t)(2 << 24 | 1 << 22));
    EXPECT_EQ(top[1].of_kind, IL_CONST);
    EXPECT_EQ(top[3].of, status);
    DictSymbol* file = table_at(top[2]);
    EXPECT_EQ(name(file), "#internal_file0000");
    const std::vector<Word> w = words(file);
    ASSERT_EQ(w.size(), 2u); /* the local's address is filled at run time */
    // Here the length byte of the attribute is 0 and the real length comes through the address of
    // a constant 80 at offset 8.
    EXPECT_EQ(w[0].value, 0x10040000u);
    EXPECT_EQ(w[1].offset, 8);
    EXPECT_EQ(const_value(w[1]), 80);
    expect_runtime_word(c, file, 4, buffer);
}

/* A communication buffer of two names of 12 and 16 bytes: each size rounded
 * to 8, the sum registered with the identification number. */
TEST_F(FortranIo, CommunicationBuffer)
{
    opt_param_putCombufInfoToUnloadable = 1;
    opt_param_combufInfoSortKey = 79;
    opt_lilgen_kx_endian_little = 1;
    // The registered data is global state, so it is cleared before the test and again after it.
    orv_reset_unloadable();
    DictSymbol* p = variable("p", CLASS_STATIC, ATTR_SIGNED_INT_4);
    DictSymbol* q = variable("q", CLASS_STATIC, ATTR_SIGNED_INT_4);
    p->ByteOrBitSize = 12;
    q->ByteOrBitSize = 16;
    auto constant = [](int64_t v) { return param(PE_MakeIntConst(ATTR_SIGNED_INT_4, v)); };
    ILNode* names = list({param(id(p, ATTR_SIGNED_INT_4)), param(id(q, ATTR_SIGNED_INT_4))});
    ILNode* c = call("_tk_combuf_plg", list({list({constant(7), constant(2), constant(3), names})}));
    FortranIO_ExpandLibCall(c);
    DictSymbol* t = table_of(c);
    EXPECT_EQ(name(t), "#combuf0000");
    std::vector<uint64_t> got;
    // Addresses have no fixed value to compare, so 0xAD stands in for them in both lists.
    for (const Word& w : words(t))
        got.push_back(w.of_kind ? 0xAD : w.value);
    // The word 3 << 16 | 2 joins the third constant with the number of names. Then five words per
    // name: the packed name, the rounded size, 1, the address and 0. Size 12 becomes 16, and 16
    // stays.
    const std::vector<uint64_t> want = {1, 0, 7, 2, 3 << 16 | 2, 0x20700104, 16, 1, 0xAD, 0,
                                        0x20710104, 16, 1, 0xAD, 0};
    EXPECT_EQ(got, want);
    uint32_t key = 0;
    // Two little-endian words: the number 7 and the sum 16 + 16 = 32 = 0x20. The explicit length 8
    // is needed because the bytes contain zeros that would end a C string.
    EXPECT_EQ(orv_unloadable_bytes("$COMBUF$", "$COMDATA$", &key), std::string("\x07\0\0\0\x20\0\0\0", 8));
    EXPECT_EQ(key, 79u);
    orv_reset_unloadable();
    // TearDown does not touch these two options, so the test switches them off itself.
    opt_param_putCombufInfoToUnloadable = 0;
    opt_lilgen_kx_endian_little = 0;
}

/* The common-size call keeps its first parameter as the first argument and
 * gets a table of the blocks: four leading zeros with version 1, three with 2. */
TEST_F(FortranIo, CommonSizes)
{
    for (int version : {1, 2}) {
        opt_param_fortran_runtime_interface_version = version;
        // Made anew in each pass, so that the base-symbol flag checked at the end comes from this
        // version's expansion.
        DictSymbol* block = variable("blk", CLASS_COMMON_DEF, ATTR_SIGNED_INT_4);
        block->ByteOrBitSize = 40;
        DictSymbol* arg = variable("n", CLASS_STATIC, ATTR_SIGNED_INT_4);
        ILNode* info = list({param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 5)), list({param(id(block, ATTR_SIGNED_INT_4))})});
        ILNode* c = call("_tk_splg", list({param(id(arg, ATTR_SIGNED_INT_4)), info}));
        FortranIO_ExpandLibCall(c);
        const ILNode* args = IL_Op(c, 1);
        ASSERT_EQ(IL_ListLength(args), 2);
        EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(IL_ListFirst(args), 1), IL_WORD_SYMBOL), arg);
        const ILNode* second = IL_NextElement(IL_ListFirst(args));
        /* by reference, used, defined; the first also only element references (bit 5) */
        EXPECT_EQ(Arg_Flags(IL_ListFirst(args)), 0x27u) << version;
        EXPECT_EQ(Arg_Flags(second), 0x07u) << version;
        std::vector<uint64_t> got;
        for (const Word& w : words(IL_WordPtr<DictSymbol>(IL_Op(second, 1), IL_WORD_SYMBOL)))
            got.push_back(w.of_kind ? 0xAD : w.value);
        std::vector<uint64_t> want(version == 1 ? 4 : 3, 0);
        // 5 << 16 | 1 is the constant 5 with a count of one block. The name "blk" needs 2 + 3
        // bytes, padded to 8, and so fills two words in both versions; its size 40, 1, the address
        // and 0 follow.
        for (uint64_t v : {5ull << 16 | 1, 0x6c620308ull, 0x2020206bull, 40ull, 1ull, 0xADull, 0ull})
            want.push_back(v);
        EXPECT_EQ(got, want) << version;
        EXPECT_TRUE(block->StorageFlags & SYM_HAS_BASE_SYMBOL) << version;
    }
}

/* Calls of other routines are left as they are; an unknown runtime version,
 * and version 1 with 8-byte words, stop with an internal error. */
TEST_F(FortranIo, OtherCallsAndRefusals)
{
    ILNode* params = list({param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 1))});
    ILNode* other = call("memcpy", params);
    EXPECT_EQ(FortranIO_ExpandLibCall(other), other);
    // The same list node must still be in place, not merely an equal one.
    EXPECT_EQ(IL_Op(other, 1), params);

    struct Case {
        const char* routine;
        int version, mode64;
        const char* message;
    } cases[] = {
        {"_tk_open", 1, 1, "Invalid Runtime Version"},
        {"_tk_open", 3, 0, "Invalid Runtime Version"},
    };
    for (const Case& k : cases) {
        opt_param_fortran_runtime_interface_version = k.version;
        opt_param_mode64bit = k.mode64;
        ILNode* c = call(k.routine, list({param(PE_MakeIntConst(ATTR_SIGNED_INT_4, 1))}));
        // EXPECT_EXIT runs the expansion in a child process, so the exit with code 11 does not end
        // the test run; the message is matched against the child's error output.
        EXPECT_EXIT(FortranIO_ExpandLibCall(c), ::testing::ExitedWithCode(11), k.message) << k.routine;
    }
}

} // namespace
