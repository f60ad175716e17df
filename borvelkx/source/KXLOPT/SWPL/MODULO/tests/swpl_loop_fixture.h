/*
 * A single-block loop P > H > H > E of LIL built by hand with temporaries,
 * as the pipeliner finds it before register allocation: the body's
 * variables are compiler temporaries (their Objects TEMPORARY), the loop
 * closes with a compare into the T bit and a conditional branch.  A test
 * names its variables by letters and writes the body with the builders.
 */
#pragma once

#include <map>
#include <string>

#include "ANALYZE/CFLOW/loop.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "MD/md_lil_fields.h"

struct SwplLoopFixture : AllocatedLilFixture {
    const char* edges() const override { return "P>H H>H H>E E>X"; }
    std::map<char, ILNode*> vars; /* a definition leaf of each variable */
    void SetUp() override
    {
        AllocatedLilFixture::SetUp();
        lilResetUtilityState();
        vars.clear();
    }
    void TearDown() override
    {
        SwplMem_ReleaseAll();
        AllocatedLilFixture::TearDown();
    }
    ILNode* var(char c)
    {
        auto it = vars.find(c);
        if (it == vars.end()) it = vars.emplace(c, SwplLil_NewIntTemp()).first;
        return it->second;
    }
    ILNode* def(char c)
    {
        ILNode* n = IL_CopyTree(var(c));
        Set_RefPoint_Kind_Only(n, REF_DEFINE);
        return n;
    }
    ILNode* use(char c)
    {
        ILNode* n = IL_CopyTree(var(c));
        Set_RefPoint_Kind_Only(n, REF_USE);
        return n;
    }
    ILNode* memref(char variable)
    {
        ILNode* p = IL_NewNode(IL_LIL_ID);
        IL_SetWordPtr(p, IL_WORD_SYMBOL, symbol(variable));
        return typed(p, ATTR_SIGNED_INT_4);
    }
    /* d = load(p + offset) of the word memory variable m */
    ILNode* load(char d, char p, int32_t offset, char m = 'M')
    {
        ILNode* l = typed(binary(IL_LOAD, use(p), imm(offset)));
        ILNode* mem = memref(m);
        IL_SetOp(l, 3, mem);
        IL_SetParent(mem, l);
        Lil_SetField(l, LF_LoadByteSize, 4);
        return binary(IL_LIL_ASSIGN, def(d), l);
    }
    /* store(p + offset) = v */
    ILNode* store(char p, int32_t offset, char v, char m = 'M')
    {
        ILNode* s = typed(binary(IL_STORE, use(p), imm(offset)));
        ILNode* mem = memref(m);
        IL_SetOp(s, 3, mem);
        IL_SetParent(mem, s);
        Lil_SetField(s, LF_StoreByteSize, 4);
        return binary(IL_LIL_ASSIGN, s, use(v));
    }
    ILNode* addImm(char d, char a, int32_t v) { return binary(IL_LIL_ASSIGN, def(d), typed(binary(IL_INT_ADD, use(a), imm(v)))); }
    ILNode* add(char d, char a, char b) { return binary(IL_LIL_ASSIGN, def(d), typed(binary(IL_INT_ADD, use(a), use(b)))); }
    /* n = n - 1; T = n > 0; branch while T */
    void control(char n)
    {
        put('H', addImm(n, n, -1));
        ILNode* cmp = SwplLil_MakeAssign(IL_CopyTree(SwplLil_GetStatusRegTemp()), SwplLil_MakeIntComp(4, use(n), imm(0)));
        put('H', cmp);
        ILNode* t = IL_CopyTree(SwplLil_GetStatusRegTemp());
        Set_RefPoint_Kind_Only(t, REF_USE);
        put('H', SwplLil_MakeConditional(t, 0));
    }
    /* The body's statements, its control, a use of each variable of `after`
     * behind the loop, and the scope's data flow. */
    void body(std::initializer_list<ILNode*> stmts, char counter, const std::string& after)
    {
        for (ILNode* s : stmts) put('H', s);
        control(counter);
        for (char c : after) put('E', binary(IL_LIL_ASSIGN, ref(true, 1), typed(unary(IL_INT_COPY, use(c)))));
        return_and_analyse('E');
    }
    Loop* loop()
    {
        Loop* l = CflowRootLoop()->FirstChildLoop;
        EXPECT_NE(l, nullptr);
        return l;
    }
    static std::string text(void (*dump)(FILE*, const void*), const void* x)
    {
        char* buf = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&buf, &size);
        dump(f, x);
        std::fclose(f);
        std::string s(buf, size);
        std::free(buf);
        return s;
    }
    static std::string blockText(const BBlock* b)
    {
        return text([](FILE* f, const void* x) { LIL_DumpBBlock(f, static_cast<const BBlock*>(x)); }, b);
    }
};
