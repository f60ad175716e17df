/* Dummy parameters of secondary entries, and long value parameters on PA. */
#include <map>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_walk.h"
#include "MilGen/cif_unit.h"
#include "ParamExpand/entry_params.h"
#include "ParamExpand/expand_tools.h"

namespace {

struct EntryParams : IrFixture {
    std::vector<DictSymbol*> own;
    void SetUp() override
    {
        IrFixture::SetUp();
        SetCurrentFunction(&func);
        PointerSize = 4;
    }
    void TearDown() override
    {
        SetCurrentFunction(nullptr);
        IrFixture::TearDown();
    }
    DictSymbol* parameter(int32_t code, bool by_value)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(code));
        Sym_SetKind(s, KIND_PARAMETER);
        Sym_SetClass(s, CLASS_AUTO);
        if (by_value)
            s->SymbolFlags |= SF_IS_PASSED_BY_VALUE;
        s->Next = func.TotalDefParamList;
        func.TotalDefParamList = s;
        return s;
    }
    void set_params(std::vector<DictSymbol*> params)
    {
        own = std::move(params);
        func.DefParams = own.data();
        func.NumOfParams = (int32_t)own.size();
    }
    /* An entry with its prolog block after the function's epilog. */
    DictEntry* entry(DictSymbol** params, int32_t count, BBlock** prolog)
    {
        auto* e = static_cast<DictEntry*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(DictEntry)));
        e->Params = params;
        e->NumOfParams = count;
        BBlock* b = BBlock_New();
        b->Kind = BB_ENTRY_PRO;
        b->Func = reinterpret_cast<FunctionRecord*>(e);
        b->Sequence = epi->Sequence;
        epi->Sequence = b;
        func.FirstEntry = e;
        *prolog = b;
        return e;
    }
    /* The prolog's assignments as (target symbol, source node). */
    static std::vector<std::pair<DictSymbol*, ILNode*>> assignments(const BBlock* b)
    {
        std::vector<std::pair<DictSymbol*, ILNode*>> v;
        for (ILNode* head : IL_Stmts(b)) {
            ILNode* a = IL_Op(head, 1);
            v.push_back({IL_WordPtr<DictSymbol>(IL_Op(a, 1), IL_WORD_SYMBOL), IL_Op(a, 2)});
        }
        return v;
    }
    static DictSymbol* symbol_of(const ILNode* id) { return IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL); }
};

TEST_F(EntryParams, WithoutEntriesNothingChanges)
{
    DictSymbol* x = parameter(ATTR_SIGNED_INT_4, false);
    set_params({x});
    ExpandEntryDummyParams(&func);
    EXPECT_EQ(func.DefParams[0], x);
    EXPECT_EQ(pro->Stmt, nullptr);
}

/* A 16-byte value parameter becomes a pointer parameter, the body's copy is
 * filled in the prolog; an 8-byte one is left alone. */
TEST_F(EntryParams, LongValueParameterThroughAPointer)
{
    DictSymbol* wide = parameter(ATTR_COMPLEX_16, true);
    DictSymbol* narrow = parameter(ATTR_FLOAT_8, true);
    set_params({wide, narrow});
    ExpandLongValueDummyParams(&func);
    DictSymbol* pointer = func.DefParams[0];
    ASSERT_NE(pointer, wide);
    EXPECT_EQ(func.DefParams[1], narrow);
    EXPECT_EQ(Sym_Kind(pointer), KIND_PARAMETER);
    EXPECT_EQ(Sym_DeclaredType(pointer), DT_POINTER);
    EXPECT_EQ(pointer->ByteOrBitSize, 4);
    EXPECT_TRUE(pointer->SymbolFlags & SF_IS_PASSED_BY_VALUE);
    EXPECT_EQ(Sym_Kind(wide), KIND_OBJECT);
    EXPECT_EQ(wide->BaseSymbol, pointer);
    EXPECT_TRUE(wide->SymbolFlags & SF_HAS_VALUE_PARAM_POINTER);
    EXPECT_EQ(func.AutoSymbolList, wide);
    EXPECT_EQ(func.TotalDefParamList, narrow);
    const auto a = assignments(pro);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].first, wide);
    ASSERT_EQ(IL_Kind(a[0].second), IL_INDIRECT);
    EXPECT_EQ(symbol_of(IL_Op(a[0].second, 1)), pointer);
}

/* A by-reference dummy of the function and of an entry: one incoming symbol
 * per entry, each copied into the common base in its own prolog; a value
 * dummy gets an incoming copy assigned to the local. */
TEST_F(EntryParams, OneIncomingSymbolPerEntry)
{
    DictSymbol* x = parameter(ATTR_SIGNED_INT_4, false);
    DictSymbol* v = parameter(ATTR_SIGNED_INT_4, true);
    set_params({x, v});
    DictSymbol* entry_params[] = {x};
    BBlock* entry_pro = nullptr;
    entry(entry_params, 1, &entry_pro);
    ExpandEntryDummyParams(&func);
    DictSymbol* in_function = func.DefParams[0];
    DictSymbol* in_entry = entry_params[0];
    ASSERT_NE(in_function, x);
    ASSERT_NE(in_entry, x);
    EXPECT_NE(in_function, in_entry);
    EXPECT_EQ(Sym_Kind(in_function), KIND_PARAMETER);
    ASSERT_TRUE(x->StorageFlags & SYM_HAS_BASE_SYMBOL);
    auto sources = [](const BBlock* b) {
        std::map<DictSymbol*, DictSymbol*> m;
        for (const auto& [target, source] : assignments(b))
            m[target] = symbol_of(source);
        return m;
    };
    const auto f = sources(pro), e = sources(entry_pro);
    ASSERT_EQ(f.size(), 2u);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(f.at(x->BaseSymbol), in_function);
    EXPECT_EQ(e.at(x->BaseSymbol), in_entry);
    /* the value dummy is copied from its incoming symbol into the local */
    EXPECT_EQ(f.at(v), func.DefParams[1]);
    EXPECT_EQ(Sym_Kind(v), KIND_OBJECT);
}

} // namespace
