/* Array constructors filled element by element, with their bound tests. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_constructor.h"
#include "VectorExpand/vexp_handoff.h"
#include "VectorExpand/vexp_routines.h"
#include "VectorExpand/vexp_services.h"

namespace {

struct VexpConstructor : IrFixture {
    std::vector<std::vector<unsigned char>> records;
    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
        opt_vexp_extent = 100000;
    }
    void TearDown() override
    {
        VectorExpand_ResetConstructorState();
        DeleteMemSection(VectorExpandPhaseWork);
        VectorExpandPhaseWork = nullptr;
        opt_vexp_realloc = 0;
        opt_vexp_extent = 100000;
        opt_hopt_exec = 0;
        IrFixture::TearDown();
    }
    DictSymbol* symbol(const char* name, int32_t code = ATTR_SIGNED_INT_4)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(code));
        s->Ident = Dict_NewIdent(name);
        return s;
    }
    /* a(10) of 4-byte elements, or a(E) whose extent E the fill decides */
    DictSymbol* target(bool undecided)
    {
        records.emplace_back(sizeof(ArrayDict), 0);
        auto* a = reinterpret_cast<ArrayDict*>(records.back().data());
        a->NumOfDims = 1;
        a->Dims[0] = {0, 4, 10, 1, 10};
        DictSymbol* s = symbol("a");
        s->TypeInfo |= TI_IS_ARRAY;
        s->Array = a;
        if (undecided) {
            DictSymbol* e = symbol("E");
            e->StorageFlags |= SYM_IS_UNDECIDE_EXTENT_SIZE;
            a->Dims[0] = {2, 4, reinterpret_cast<intptr_t>(e), 1, reinterpret_cast<intptr_t>(e)};
            s->BaseSymbol = symbol("pa", ATTR_POINTER);
            s->StorageFlags |= SYM_HAS_BASE_SYMBOL;
        }
        return s;
    }
    static ILNode* arrayed(ILNode* n)
    {
        const TypePair t = PE_TypeOfCode(ATTR_SIGNED_INT_4);
        IL_SetNodeType(n, t.Attribute, t.TypeCode | TYPECODE_IS_ARRAY);
        return n;
    }
    static ILNode* id(DictSymbol* s) { return PE_MakeIdOfSymbol(s); }
    /* a = (/ items /) as a statement of the prologue block */
    ILNode* assign_constructor(DictSymbol* a, std::vector<ILNode*> items)
    {
        ILNode* list = IL_NewNode(IL_ITEM_LIST);
        for (ILNode* e : items)
            IL_ListAppend(list, e);
        ILNode* c = arrayed(IL_NewNode(IL_ARRAY_CONSTRUCT));
        IL_SetOperand(c, 1, list);
        ILNode* s = IL_NewNode(IL_ASSIGN);
        /* the target as pass 1 leaves it: the section of the whole array */
        ILNode* triplet = IL_NewNode(IL_TRIPLET);
        IL_SetOperand(triplet, 1, VectorExpand_IndexConst(1));
        IL_SetOperand(triplet, 2, VectorExpand_IndexConst(10));
        ILNode* subscripts = IL_NewNode(IL_SUBSCRIPT_LIST);
        IL_ListAppend(subscripts, triplet);
        ILNode* base = IL_NewNode(IL_ARRAY_BASE);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, a);
        ILNode* section = arrayed(IL_NewNode(IL_SUBSCRIPT_INDEX));
        IL_SetOperand(section, 1, base);
        IL_SetOperand(section, 2, subscripts);
        IL_SetOperand(s, 1, section);
        IL_SetOperand(s, 2, c);
        BBlock_InsertStmt(nullptr, s, pro, 0);
        return s;
    }
    /* A short text of a tree: kinds, names, constant values. */
    static std::string text(const ILNode* n)
    {
        if (!n)
            return "-";
        switch (IL_Kind(n)) {
        case IL_CONST: return std::to_string((int64_t)VectorExpand_ConstValueWide(n));
        case IL_TEMP: return "i";
        case IL_ID:
        case IL_ARRAY_BASE: {
            const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
            return s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : "?";
        }
        case IL_ASSIGN: return text(IL_Op(n, 1)) + " = " + text(IL_Op(n, 2));
        case IL_ADD: return "(" + text(IL_Op(n, 1)) + " + " + text(IL_Op(n, 2)) + ")";
        case IL_SUB: return "(" + text(IL_Op(n, 1)) + " - " + text(IL_Op(n, 2)) + ")";
        case IL_DIV: return "(" + text(IL_Op(n, 1)) + " / " + text(IL_Op(n, 2)) + ")";
        case IL_MUL: return "(" + text(IL_Op(n, 1)) + " * " + text(IL_Op(n, 2)) + ")";
        case IL_COMP: return text(IL_Op(n, 1)) + " > " + text(IL_Op(n, 2));
        case IL_IF: return "IF " + text(IL_Op(n, 1));
        case IL_SUBSCRIPT_INDEX: return text(IL_Op(n, 1)) + "(" + text(IL_ListFirst(IL_Op(n, 2))) + ")";
        case IL_LIB_CALL: {
            std::string r = text(IL_Op(n, 2)) + "(";
            for (const ILNode* a = IL_ListFirst(IL_Op(n, 1)); a; a = IL_NextElement(a))
                r += text(IL_Op(a, 1)) + (IL_NextElement(a) ? ", " : "");
            return r + ")";
        }
        default: return IL_KindTable[IL_Kind(n)].name;
        }
    }
    /* Every block from the prologue on: its statements, and where its taken edge goes. */
    std::vector<std::string> blocks() const
    {
        std::vector<std::string> v;
        for (BBlock* b = pro; b && b != epi; b = b->Sequence) {
            std::string s;
            if (b->Stmt)
                for (ILNode* h = IL_ListFirst(b->Stmt); h; h = IL_NextElement(h))
                    s += text(IL_Op(h, 1)) + "; ";
            for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                if (e->Kind == EDGE_TAKEN || e->Kind == EDGE_NOT_TAKEN)
                    s += std::string(e->Kind == EDGE_TAKEN ? "[taken " : "[not ") +
                         std::to_string(position_of(e->BBlock_)) + "]";
            v.push_back(s);
        }
        return v;
    }
    int position_of(const BBlock* target) const
    {
        int k = 0;
        for (BBlock* b = pro; b && b != epi; b = b->Sequence, ++k)
            if (b == target)
                return k;
        return -1;
    }
    static std::string joined(const std::vector<std::string>& v)
    {
        std::string r;
        for (const std::string& s : v)
            r += s + "\n";
        return r;
    }
};

TEST_F(VexpConstructor, ConstantItemsAreStoredOneByOne)
{
    assign_constructor(target(false), {VectorExpand_IndexConst(1), VectorExpand_IndexConst(2),
                                       VectorExpand_IndexConst(3)});
    VectorExpand_ExpandConstructorAssign(BBlock_GetEndStmt(pro, 0));
    EXPECT_EQ(joined(blocks()), "i = 1; a(i) = 1; i = (i + 1); a(i) = 2; i = (i + 1); a(i) = 3; i = (i + 1); \n");
}

TEST_F(VexpConstructor, UndecidedExtentIsBoundedOrGrown)
{
    const struct {
        const char* what;
        bool realloc;
        const char* expected;
    } cases[] = {
        /* without growing, a store past the allocated elements is skipped */
        {"bounded", false,
         "i = 1; IF i > 100000; [not 1][taken 2]\n"
         "a(i) = 7; i = (i + 1); \n"
         "E = (i - 1); \n"},
        {"grown", true,
         "i = 1; a(i) = 7; i = (i + 1); IF i > 100000; [taken 1][not 2]\n"
         "_tk_autorealloc(1, pa, (4 * i)); \n"
         "E = (i - 1); \n"},
    };
    for (const auto& c : cases) {
        opt_vexp_realloc = c.realloc;
        DictSymbol* a = target(true);
        assign_constructor(a, {VectorExpand_IndexConst(7)});
        VectorExpand_ExpandConstructorAssign(BBlock_GetEndStmt(pro, 0));
        EXPECT_EQ(joined(blocks()), c.expected) << c.what;
        const auto* e = reinterpret_cast<const DictSymbol*>(a->Array->Dims[0].ExtentSize);
        EXPECT_FALSE(e->StorageFlags & SYM_IS_UNDECIDE_EXTENT_SIZE) << c.what;
        TearDown();
        SetUp();
    }
}

TEST_F(VexpConstructor, ImpliedDoBecomesACountedLoop)
{
    DictSymbol* k = symbol("K");
    DictSymbol* n = symbol("N");
    ILNode* range = IL_NewNode(IL_DO_PARAM);
    IL_SetOperand(range, 1, VectorExpand_IndexConst(1));
    IL_SetOperand(range, 2, id(n));
    ILNode* head = IL_NewNode(IL_DO_HEAD);
    IL_SetOperand(head, 1, id(k));
    IL_SetOperand(head, 2, range);
    ILNode* items = IL_NewNode(IL_ITEM_LIST);
    IL_ListAppend(items, id(k));
    ILNode* d = IL_NewNode(IL_IMPLIED_DO);
    IL_SetOperand(d, 1, head);
    IL_SetOperand(d, 2, items);
    assign_constructor(target(false), {d});
    VectorExpand_ExpandConstructorAssign(BBlock_GetEndStmt(pro, 0));
    const std::string got = joined(blocks());
    /* the count, the start and the zero-trip guard; the body; the step and the test back */
    EXPECT_NE(got.find("i = 1; i = ((N - 1) + 1); K = 1; IF i > 0; "), std::string::npos) << got;
    EXPECT_NE(got.find("INFO_LIST; a(i) = K; i = (i + 1); i = (i + -1); K = (K + 1); "), std::string::npos) << got;
    /* the guard enters the body or skips the loop; the test goes back to the body */
    ASSERT_EQ(blocks().size(), 3u) << got;
    EXPECT_NE(blocks()[0].find("[taken 1][not 2]"), std::string::npos) << got;
    EXPECT_NE(blocks()[1].find("IF i > 0; [taken 1][not 2]"), std::string::npos) << got;
}

} // namespace
