// Tests of the BSS check on hand-built scopes of common symbols.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/bss_check.h"

namespace {

// Symbols and scopes that live for one test.
struct Unit {
    std::vector<DictSymbol*> symbols;
    std::vector<FunctionRecord*> records;
    ~Unit()
    {
        for (DictSymbol* s : symbols) {
            std::free(s->Ident);
            delete s;
        }
        for (FunctionRecord* f : records)
            delete f;
    }
    DictSymbol* symbol(const char* name, int32_t klass, int32_t size)
    {
        DictSymbol* s = new DictSymbol{};
        const size_t n = std::strlen(name);
        // The identifier is one block that ends in its text, so n extra bytes make room for the
        // name, and its length is kept apart.
        s->Ident = static_cast<DictIdent*>(std::calloc(1, sizeof(DictIdent) + n));
        s->Ident->length = (int32_t)n;
        std::memcpy(s->Ident->text, name, n);
        Sym_SetKind(s, KIND_OBJECT);
        Sym_SetClass(s, klass);
        s->ByteOrBitSize = size;
        // Each symbol starts at a place of its own, 100, 101 and so on, so a later -1 can only
        // come from the check.
        s->Location = 100 + (int32_t)symbols.size();
        symbols.push_back(s);
        return s;
    }
    // The lists are linked through Next in the symbols themselves, so a symbol can stand in one
    // list only; the zeroed Next of the last one ends it.
    FunctionRecord* scope(std::vector<DictSymbol*> statics, std::vector<DictSymbol*> initialised = {})
    {
        FunctionRecord* f = new FunctionRecord{};
        DictSymbol** at = &f->StaticSymbolList;
        for (DictSymbol* s : statics) { *at = s; at = &s->Next; }
        at = &f->StaticInitSymbolList;
        for (DictSymbol* s : initialised) { *at = s; at = &s->Next; }
        records.push_back(f);
        return f;
    }
};

TEST(BssCheck, TheLargestTentativeDefinitionOwnsTheStorage)
{
    Unit u;
    DictSymbol* small = u.symbol("buf", CLASS_FORMAL_EXTERN, 16);
    DictSymbol* large = u.symbol("buf", CLASS_FORMAL_EXTERN, 40);
    DictSymbol* other = u.symbol("other", CLASS_FORMAL_EXTERN, 4);
    FunctionRecord* root = u.scope({small, other});
    // The larger definition sits in the nested scope, so the check must go down through
    // FirstNested and let its 40 bytes beat the 16 in the root.
    root->FirstNested = u.scope({large});
    BssCheck_RunFrom(root);
    EXPECT_EQ(BssCheck_Target(small), large);
    EXPECT_EQ(small->Location, -1);
    EXPECT_NE(large->Location, -1);
    EXPECT_NE(other->Location, -1);
    // A symbol without a rival has no target, and asking for one ends the process with code 11;
    // EXPECT_EXIT does this in a child, so the test goes on.
    EXPECT_EXIT(BssCheck_Target(other), ::testing::ExitedWithCode(11), "not registered");
    BssCheck_Free();
}

TEST(BssCheck, EqualSizesKeepTheFirstAndInitialisedDefinitionsAlwaysWin)
{
    Unit u;
    DictSymbol* a1 = u.symbol("a", CLASS_FORMAL_EXTERN, 8);
    DictSymbol* a2 = u.symbol("a", CLASS_FORMAL_EXTERN, 8);
    DictSymbol* a3 = u.symbol("a", CLASS_FORMAL_EXTERN, 8);
    DictSymbol* c_def = u.symbol("c", CLASS_COMMON_DEF, 4);
    DictSymbol* c_big = u.symbol("c", CLASS_FORMAL_EXTERN, 400);
    FunctionRecord* root = u.scope({a1, c_big});
    FunctionRecord* second = u.scope({a2});
    // The a symbols lie in the root, in its NextDecl neighbour and in that one's nested scope; all
    // have 8 bytes, so a1, the first, stays the owner.
    root->NextDecl = second;
    second->FirstNested = u.scope({a3}, {c_def});
    BssCheck_RunFrom(root);
    EXPECT_EQ(BssCheck_Target(a2), a1);
    EXPECT_EQ(BssCheck_Target(a3), a1);
    EXPECT_NE(a1->Location, -1);
    EXPECT_EQ(BssCheck_Target(c_big), c_def) << "whatever the sizes";
    EXPECT_EQ(c_big->Location, -1);
    EXPECT_NE(c_def->Location, -1);
    BssCheck_Free();
}

TEST(BssCheck, NameKeysSumLittleEndianWordsWithTheRestAtTheHighEnd)
{
    EXPECT_EQ(BssCheck_NameKey("abcd", 4), 0x64636261u);
    // The three bytes fill the word from the top: c in bits 24 to 31, b below it and a in bits 8
    // to 15.
    EXPECT_EQ(BssCheck_NameKey("abc", 3), 0x63626100u);
    EXPECT_EQ(BssCheck_NameKey("a", 1), 0x61000000u);
    // 0x64636261 + 0x68676665 gives 0xCCCAC8C6 in either order, so these two names collide.
    EXPECT_EQ(BssCheck_NameKey("abcdefgh", 8), BssCheck_NameKey("efghabcd", 8));
    EXPECT_EQ(BssCheck_NameKey("", 0), 0u);
    // the same key, two names: two targets
    Unit u;
    DictSymbol* x = u.symbol("abcdefgh", CLASS_FORMAL_EXTERN, 4);
    DictSymbol* y = u.symbol("efghabcd", CLASS_FORMAL_EXTERN, 8);
    // Were names matched by key alone, the 8 bytes of y would win and x would get Location -1.
    BssCheck_RunFrom(u.scope({x, y}));
    EXPECT_NE(x->Location, -1);
    EXPECT_NE(y->Location, -1);
    EXPECT_EXIT(BssCheck_Target(x), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(BssCheck_Target(u.symbol("z", CLASS_STATIC, 4)), ::testing::ExitedWithCode(11), "FORMAL_EXTERN");
    BssCheck_Free();
}

} // namespace
