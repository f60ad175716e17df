/* Base commonning on a loop built by hand: arrays of the loop's variable list,
 * each referenced by one byte-index access in a block of the loop (or of a loop
 * inside it), grouped by list and displacement, and the accesses of the
 * members rebased on their leader. */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "Dict/attr_mgr.h"
#include "MOPT/base_commonning.h"
#include "MOPT/code_motion.h"
#include "MOPT/moptcom.h"
#include "Storage/array_base_commonning.h"

namespace {

// Hand-builds the loop, blocks, symbols and reference chains that BaseCommonning works on, and
// reads back which base each access ends up with. SetUp ties the record to the loop and makes two
// blocks, one per loop. A test then creates symbols with member() or automatic() and passes them
// to array(), which links object, reference and access and puts a cell at the head of the record's
// variable list. After BaseCommonning(&loop) has run, base_of() turns an access into text such as
// "a+68". The order of the array() calls matters, because the list runs from the newest array to
// the oldest.
struct BaseCommonningTest : IrFixture {
    // These are deques because the nodes and records keep raw pointers to the elements, and
    // push_back on a deque leaves the addresses of existing elements valid.
    std::deque<Object> objects;
    std::deque<RefBlock> refblocks;
    std::deque<RefPoint> points;
    std::deque<LoopVariableCell> cells;
    std::deque<ExtendedBBlock> exts;
    Loop loop{}, inner{};
    ExtendedLoopMopt record{};
    BBlock *body = nullptr, *nested = nullptr;
    DictSymbol* structure = nullptr;

    void SetUp() override
    {
        unit = UnitDict{};
        IrFixture::SetUp();
        loop.ExtendedLoopMopt = &record;
        body = block_in(&loop);
        nested = block_in(&inner);
        structure = symbol("s", ATTR_KIND_INTEGER, 4, 0);
        // symbol() marks what it creates as an array, so that flag has to come off before the
        // symbol can stand for the enclosing structure.
        structure->TypeInfo = (structure->TypeInfo & ~TI_IS_ARRAY) | TI_IS_STRUCT;
        opt_mopt_dump_array_base_list = 0;
    }
    // Runs more than once in a test that rebuilds the fixture for each case, so Base_Term() is
    // called once per case as well as at the end.
    void TearDown() override
    {
        Base_Term();
        IrFixture::TearDown();
    }
    BBlock* block_in(Loop* l)
    {
        BBlock* b = BBlock_New();
        exts.push_back(ExtendedBBlock{});
        // The owning loop is the difference between body and nested: an access placed in nested
        // belongs to inner, not to the loop handed to BaseCommonning.
        exts.back().BelongingLoop = l;
        b->Ext = &exts.back();
        return b;
    }
    // element is the size of one element in bytes and goes into both the attribute and the
    // boundary; size is that of the whole array. A member of 32 bytes with 4-byte elements thus
    // has 8 of them.
    DictSymbol* symbol(const char* name, int32_t kind, int32_t element, int32_t size)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(name);
        Sym_SetKind(s, KIND_OBJECT);
        Sym_SetType(s, kind);
        s->Attribute = ((uint32_t)element << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED;
        s->ByteOrBitSize = size;
        s->Boundary = (uint8_t)element;
        s->FuncNo = 1;
        s->TypeInfo |= TI_IS_ARRAY;
        return s;
    }
    /* An array of the loop's variable list with one access BYTE_INDEX(base, -, ref)
     * in the block; the access is returned. */
    ILNode* array(DictSymbol* s, BBlock* where)
    {
        objects.push_back(Object{});
        Object* o = &objects.back();
        o->Kind = OBJ_ARRAY;
        o->AnalysisLevel = FULL_DEPENDENCE;
        o->Symbol = s;
        refblocks.push_back(RefBlock{});
        RefBlock* rb = &refblocks.back();
        rb->BBlock = where;
        rb->Object = o;
        rb->NextRefBlockOfObject = o->RefBlocks;
        o->RefBlocks = rb;
        points.push_back(RefPoint{});
        RefPoint* r = &points.back();
        r->Object = o;
        r->RefBlock = rb;
        RP_SetKind(r, REF_USE);
        RP_SetType(r, PARTIAL_REF);
        ILNode* ref = IL_NewNode(IL_OPT_ID);
        IL_SetWordPtr(ref, IL_WORD_REFPOINT, r);
        // The block holds a single reference to the object, so the same node is both first and
        // last in the chain.
        rb->FirstRefPoint = rb->LastRefPoint = ref;
        ILNode* base = IL_NewNode(IL_ARRAY_BASE);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, s);
        ILNode* access = IL_NewNode(IL_BYTE_INDEX);
        IL_SetOp(access, 1, base);
        IL_SetParent(base, access);
        IL_SetOp(access, 3, ref);
        IL_SetParent(ref, access);
        // Each access starts at displacement 4. A result of "+4" on the array's own name therefore
        // means that the access was left as built.
        IL_SetWord32(access, IL_WORD_BYTE, 4);
        // The new cell points to the previous head, so the array created last is the first one met
        // on a walk of the list.
        cells.push_back(LoopVariableCell{VAR_ARRAY, o, record.VariableList});
        record.VariableList = &cells.back();
        return access;
    }
    // location is the byte offset inside the structure. The distance between two members'
    // locations is what a rebased access gains in displacement.
    DictSymbol* member(const char* name, int32_t location, int32_t kind = ATTR_KIND_INTEGER, int32_t element = 4)
    {
        DictSymbol* s = symbol(name, kind, element, 32);
        s->StructNestLevel = 1;
        s->Parent = structure;
        s->Location = location;
        return s;
    }
    DictSymbol* automatic(const char* name, int32_t size)
    {
        DictSymbol* s = symbol(name, ATTR_KIND_INTEGER, 4, size);
        Sym_SetClass(s, CLASS_AUTO);
        return s;
    }
    // The identifier is read by its stored length and joined with the access's displacement, so
    // one string shows both the base and the offset.
    static std::string base_of(const ILNode* access)
    {
        const auto* s = IL_WordPtr<DictSymbol>(IL_Op(access, 1), IL_WORD_SYMBOL);
        return std::string(s->Ident->text, (size_t)s->Ident->length) + "+" +
               std::to_string(IL_Word32(access, IL_WORD_BYTE));
    }
};

TEST_F(BaseCommonningTest, MembersWithinReachShareTheFirstOnesBase)
{
    ILNode* a = array(member("a", 0), body);
    ILNode* b = array(member("b", 64), body);
    ILNode* c = array(member("c", 100000), body);
    BaseCommonning(&loop);
    EXPECT_EQ(base_of(a), "a+4");
    // b lies 64 bytes after a, so its displacement of 4 becomes 4 + 64 = 68 on a's base.
    EXPECT_EQ(base_of(b), "a+68");
    EXPECT_EQ(base_of(c), "c+4"); /* its end is out of an int access's reach */
}

TEST_F(BaseCommonningTest, WhatNeverJoinsAGroup)
{
    struct Case {
        const char* what;
        int32_t kind, element, level;
        bool nested_only, is_static, is_auto;
        const char* x_base;
    };
    // The first row is the control: x is a member at 40, joins a and reads a+44, from 4 + 40. The
    // other rows each change something that keeps x out of a's group, so x stays at x+4.
    const Case cases[] = {
        {"(a second int member joins)", ATTR_KIND_INTEGER, 4, 1, false, false, false, "a+44"},
        {"another element type", ATTR_KIND_INTEGER, 2, 1, false, false, false, "x+4"},
        {"a float array beside int ones", ATTR_KIND_FLOAT, 4, 1, false, false, false, "x+4"},
        {"referenced only in a loop inside", ATTR_KIND_INTEGER, 4, 1, true, false, false, "x+4"},
        {"a static array", ATTR_KIND_INTEGER, 4, 0, false, true, false, "x+4"},
        {"an automatic array beside members", ATTR_KIND_INTEGER, 4, 0, false, false, true, "x+4"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The framework has already run SetUp for this test, so each case tears that state down
        // first. The containers and loop records are emptied before SetUp, which adds new block
        // extensions and links the record to the loop again.
        TearDown();
        objects.clear(), refblocks.clear(), points.clear(), cells.clear(), exts.clear();
        loop = Loop{}, inner = Loop{}, record = ExtendedLoopMopt{};
        SetUp();
        ILNode* a = array(member("a", 0), body);
        DictSymbol* s = symbol("x", k.kind, k.element, 32);
        // Rows with level 0 get neither a parent nor a location, so x is a free-standing array
        // there and not a member of the structure.
        s->StructNestLevel = k.level;
        if (k.level == 1) {
            s->Parent = structure;
            s->Location = 40;
        }
        if (k.is_static)
            Sym_SetClass(s, CLASS_STATIC);
        if (k.is_auto)
            Sym_SetClass(s, CLASS_AUTO);
        ILNode* x = array(s, k.nested_only ? nested : body);
        BaseCommonning(&loop);
        EXPECT_EQ(base_of(a), "a+4");
        EXPECT_EQ(base_of(x), k.x_base);
    }
}

TEST_F(BaseCommonningTest, AutomaticArraysOfTheFunctionAreGroupedAtTheirCommonOffsets)
{
    DictSymbol* ps = automatic("p", 40);
    DictSymbol* qs = automatic("q", 24);
    ILNode* p = array(ps, body);
    ILNode* q = array(qs, body);
    BaseCommonning(&loop);
    /* the variable list is newest first: q asks for its common offset first */
    EXPECT_EQ(Base_GetOffset(qs), 0);
    // q takes offset 0 and is 24 bytes long, so p follows at 24. p's access then becomes 4 + 24 =
    // 28 on q's base.
    EXPECT_EQ(Base_GetOffset(ps), 24);
    EXPECT_EQ(base_of(q), "q+4");
    EXPECT_EQ(base_of(p), "q+28");
}

TEST_F(BaseCommonningTest, TheDumpBeforeAndAfterGrouping)
{
    // Created in reverse, so that the variable list, newest first, reads a, b, c.
    array(member("c", 100000), body);
    array(member("b", 64), body);
    array(member("a", 0), body);
    // mkdtemp writes the generated name into its argument, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/base_commonning_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // With a null buffer getcwd allocates the result, which is why it is freed after the way back.
    char* old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir), 0);
    opt_mopt_dump_array_base_list = 1;
    BaseCommonning(&loop);
    opt_mopt_dump_array_base_list = 0;
    // The dump has to be closed before it is read, or text still buffered could be absent from the
    // file.
    MOPT_CloseDumpFiles();
    std::string text;
    if (FILE* f = std::fopen("dump1.mopt", "r")) {
        char buffer[4096];
        text.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
        std::fclose(f);
    }
    // rmdir removes only an empty directory, so the dump file goes first.
    std::remove("dump1.mopt");
    EXPECT_EQ(chdir(old), 0);
    std::free(old);
    rmdir(dir);
    // Before grouping all three members stand alone. Afterwards b is listed under its leader a
    // with an arrow, while c, out of reach, still leads itself.
    EXPECT_EQ(text, "\n***  Array Base List (グループ化前) ***\n"
                    " < MEMBER object >\n"
                    "    a :  location[0]\n"
                    "    b :  location[64]\n"
                    "    c :  location[100000]\n"
                    "\n***  Array Base List (グループ化後) ***\n"
                    " < MEMBER object >\n"
                    "    a :  location[0]\n"
                    "     -->  b :  location[64]\n"
                    "    c :  location[100000]\n");
}

} // namespace
