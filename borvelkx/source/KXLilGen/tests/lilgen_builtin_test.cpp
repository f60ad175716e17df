/* The builtin expansions: a MIL CALL of a builtin goes in, the LIL statements
 * it becomes come out in a short written form (kind names, register-bound
 * temporaries by their register, other temporaries numbered in order of
 * appearance, immediates as #n and constants as =n), and each table row says
 * what that form must hold: the statements in order, or how many of a kind.
 * The loops of the multiply-and-accumulate builtins are also run on a small
 * model of the blocks, so that the end test and the doubling of the count
 * are checked by the number of steps they take. */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_lil_fields.h"
#include "MilGen/bit_region.h"
#include "Option/kx_option.h"
#include "Storage/toc_support.h"

namespace {

constexpr int32_t SI1 = ATTR_SIGNED_INT_1, SI2 = ATTR_SIGNED_INT_2, SI4 = ATTR_SIGNED_INT_4,
                  UI4 = ATTR_UNSIGNED_INT_4, PTR = ATTR_POINTER, F4 = ATTR_FLOAT_4, F8 = ATTR_FLOAT_8;

struct LilGenBuiltin : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        CmdLine_ResetOptionArray(CmdLine_FindGroup("lilgen")->options);
        Dict_InitCsymHash();
        lilTempInit();
        lilResetUtilityState();
        opt_back_kx_cpu = 14; /* KXM: the bit instructions */
        opt_lilgen_not_use_integral_const = 0;
        lilOpenBlock(pro);
    }
    void TearDown() override
    {
        if (lilBlockIsOpen())
            lilCloseBlock(lilCurrentBlock());
        if (toc)
            Toc_Term();
        lilTempFinish();
        lilResetRuntimeCallees();
        Dict_TermCsymHash();
        opt_back_kx_cpu = 0;
        IrFixture::TearDown();
    }

    DictSymbol templ{};
    bool toc = false;
    std::map<int32_t, std::string> names; /* temporary number -> written name */

    static ILNode* typed(ILNode* n, int32_t attr)
    {
        lilSetNodeAttr(n, attr);
        return n;
    }
    static ILNode* var(int32_t number, int32_t attr)
    {
        ILNode* n = typed(IL_NewNode(IL_TEMP), attr);
        IL_SetWord32(n, IL_WORD_TEMP, number);
        return n;
    }
    static ILNode* constant(int32_t v, int32_t attr = SI4)
    {
        ILNode* n = typed(IL_NewNode(IL_CONST), attr);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(attr, (uint32_t)v, (uint32_t)(v >> 31)));
        return n;
    }
    /* The address of a character constant of the back end's string chain. */
    ILNode* literal(const std::string& text)
    {
        if (!toc) {
            Toc_Init();
            Toc_CreateSectionSymbols();
            toc = true;
        }
        Csym* c = Dict_NewCsym(ATTR_SIGNED_INT_1, (int32_t)text.size() + 1);
        c->TypeWord = (c->TypeWord & ~0x1Fu) | ATTR_KIND_STRING;
        for (size_t i = 0; i <= text.size(); i++)
            c->ConstValue[i] = i < text.size() ? (unsigned char)text[i] : 0;
        c->Next = unit.string_csym_chain;
        unit.string_csym_chain = c;
        ILNode* k = typed(IL_NewNode(IL_CONST), SI1);
        IL_SetWordPtr(k, IL_WORD_SYMBOL, c);
        ILNode* a = typed(unary(IL_ADDRESS, k), PTR);
        return a;
    }
    ILNode* call(const char* name, int32_t attr, std::vector<ILNode*> args, bool with_list = true)
    {
        ILNode* c = typed(IL_NewNode(IL_CALL), attr);
        DictSymbol* f = Dict_NewSymbol(&templ);
        f->Ident = Dict_NewIdent(name);
        Sym_SetKind(f, KIND_FUNCTION);
        ILNode* callee = IL_NewNode(IL_ID);
        IL_SetWordPtr(callee, IL_WORD_SYMBOL, f);
        IL_SetOp(c, 2, callee);
        IL_SetParent(callee, c);
        if (with_list) {
            ILNode* list = IL_NewNode(IL_ARG_LIST);
            for (ILNode* a : args) {
                ILNode* arg = typed(unary(IL_ARG, a), lilGetExprAttrCode(a));
                IL_ListAppend(list, arg);
            }
            IL_SetOp(c, 1, list);
            IL_SetParent(list, c);
        }
        IL_SetWord32(c, PE_WORD_CALL_FLAGS, CALL_IS_INLINE);
        /* a statement of the prologue block, so that a loop may split it */
        ILNode* stmts = IL_NewNode(IL_STMT_LIST);
        IL_SetWordPtr(stmts, IL_WORD_BBLOCK, pro);
        ILNode* head = IL_NewNode(IL_STMT_HEAD);
        IL_SetOp(head, 1, c);
        IL_SetParent(c, head);
        IL_ListAppend(stmts, head);
        pro->Stmt = stmts;
        return c;
    }

    std::string reg_name(const ILNode* n)
    {
        const int32_t r = lilGetNodeRegister(n);
        const int32_t part = lilGetNodeRegisterPart(n);
        if (r == KXREG_SR)
            return part == 0 ? "T" : part == 3 ? "CS" : "SR";
        static const std::map<int32_t, std::string> fixed = {
            {19, "MACH"}, {20, "MACL"}, {22, "FPSCR"}, {23, "FPUL"}, {52, "XMTRX"}, {56, "GBR"}, {57, "VBR"},
            {101, "TBR"}};
        if (auto it = fixed.find(r); it != fixed.end())
            return it->second;
        if (r >= 1 && r <= 16)
            return "R" + std::to_string(r - 1);
        if (r >= 68 && r <= 83)
            return "FR" + std::to_string(r - 68);
        if (r >= 60 && r <= 67 && (part == 0 || part == 1)) /* a single half of a pair register */
            return "FR" + std::to_string(2 * (r - 60) + part);
        return "reg" + std::to_string(r);
    }
    std::string show(const ILNode* n)
    {
        if (!n)
            return "-";
        const int32_t k = IL_Kind(n);
        switch (k) {
        case IL_LIL_TEMP: {
            if (lilGetNodeRegister(n))
                return reg_name(n);
            const int32_t no = lilTempNumber(n);
            auto it = names.find(no);
            if (it == names.end())
                it = names.emplace(no, "t" + std::to_string(names.size())).first;
            return it->second;
        }
        case IL_IMMEDIATE: return "#" + std::to_string(Lil_ImmediateValue(n));
        case IL_LIL_CONST: {
            /* the address of a symbol is no integer: it is named */
            const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
            if (c && c->BaseSymbol)
                return "=&" + std::string(c->BaseSymbol->Ident ? c->BaseSymbol->Ident->text : "symbol");
            return "=" + std::to_string(lilGetSignedIntConst(n));
        }
        case IL_LIL_ID: {
            const DictSymbol* s = IL_WordPtr<DictSymbol>(n, LIL_WORD_ID_SYMBOL);
            return s && s->Ident ? std::string(s->Ident->text) : "id";
        }
        case IL_LIL_ASSIGN: {
            /* the value is named first, as it is computed first */
            const std::string value = show(IL_Op(n, 2));
            return show(IL_Op(n, 1)) + " := " + value;
        }
        default: break;
        }
        std::string s = IL_KindName(k);
        /* the operation code of the kinds that carry one */
        if (k == IL_BIT_OP)
            s += "/" + std::to_string(Lil_GetField(n, LF_BitOpCode));
        else if (k == IL_MEM_DIRECT)
            s += "/" + std::to_string(Lil_GetField(n, LF_MemDirectCode));
        else if (k == IL_MACHINE_CODE)
            s += "/" + std::to_string(Lil_GetField(n, LF_MachineCodeOpCode));
        else if (k == IL_COMBINE)
            s += "/" + std::to_string(Lil_GetField(n, LF_CombineType));
        else if (k == IL_LIL_DSP)
            s += "/" + std::to_string(Lil_GetField(n, LF_LilDspCode)) +
                 ((IL_GetNodeType(n).TypeCode & TYPECODE_IS_SATURATE) ? "/sat" : "");
        if (k == IL_MACHINE_CALL) {
            const DictSymbol* f = IL_WordPtr<DictSymbol>(n, LIL_WORD_CALL_SYMBOL);
            s += std::string(" ") + (f && f->Ident ? f->Ident->text : "?");
        }
        std::vector<std::string> parts;
        IL_ForEachChild(n, [&](const ILNode* c) {
            if (c)
                parts.push_back(show(c));
        });
        if (parts.empty())
            return s;
        s += "(";
        for (size_t i = 0; i < parts.size(); i++)
            s += (i ? ", " : "") + parts[i];
        return s + ")";
    }
    /* The statements of every block filled, in the order of the chain. */
    std::vector<std::string> statements()
    {
        if (lilBlockIsOpen())
            lilCloseBlock(lilCurrentBlock());
        std::vector<std::string> v;
        for (BBlock* b = pro; b; b = b->Sequence)
            if (b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST)
                for (ILNode* h : IL_Stmts(b)) v.push_back(show(IL_Op(h, 1)));
        return v;
    }
    Result expand(ILNode* c, EvalContext context = CONTEXT_DEFAULT)
    {
        int32_t handled = 0;
        const Result r = lilGenBuiltin(c, context, &handled);
        EXPECT_EQ(handled, 1);
        return r;
    }
    std::vector<std::string> lowered(ILNode* c, EvalContext context = CONTEXT_DEFAULT, std::string* value = nullptr)
    {
        const Result r = expand(c, context);
        std::vector<std::string> v = statements();
        if (value)
            *value = show(r.part[0]);
        return v;
    }
    static int count(const std::vector<std::string>& v, const std::string& what)
    {
        int n = 0;
        for (const std::string& s : v)
            for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
                n++;
        return n;
    }
    static std::string joined(const std::vector<std::string>& v)
    {
        std::string s;
        for (const std::string& x : v)
            s += x + "\n";
        return s;
    }
    /* Bit 1 (from the top) of a static structure's unsigned byte. */
    DictSymbol* one_bit_member()
    {
        auto typed_symbol = [&](int32_t attr) {
            DictSymbol* s = Dict_NewSymbol(&templ);
            TypePair t{};
            t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, attr);
            Dict_SetSymbolType(&s->Attribute, t);
            return s;
        };
        DictSymbol* aggregate = typed_symbol(ATTR_UNSIGNED_INT_1);
        Sym_SetKind(aggregate, KIND_OBJECT);
        Sym_SetClass(aggregate, CLASS_STATIC);
        aggregate->TypeInfo |= TI_IS_STRUCT;
        DictSymbol* member = typed_symbol(ATTR_UNSIGNED_INT_1);
        Sym_SetKind(member, KIND_TYPE_MEMBER);
        Sym_SetClass(member, CLASS_STATIC);
        member->TypeInfo |= TI_IS_STRUCT_MEMBER | TI_IS_BIT_FIELD;
        member->Parent = aggregate;
        member->BitOffset = 1;
        member->ByteOrBitSize = 1;
        return member;
    }
    static ILNode* field_of(DictSymbol* member)
    {
        ILNode* id = typed(IL_NewNode(IL_ID), ATTR_UNSIGNED_INT_1);
        IL_SetWordPtr(id, IL_WORD_SYMBOL, member);
        return typed(unary(IL_BITFIELD, id), ATTR_UNSIGNED_INT_1);
    }
    /* The expression as the one statement of the prologue block. */
    void statement_of(ILNode* n)
    {
        ILNode* stmts = IL_NewNode(IL_STMT_LIST);
        IL_SetWordPtr(stmts, IL_WORD_BBLOCK, pro);
        ILNode* head = IL_NewNode(IL_STMT_HEAD);
        IL_SetOp(head, 1, n);
        IL_SetParent(n, head);
        IL_ListAppend(stmts, head);
        pro->Stmt = stmts;
    }
    /* The next case of a table starts from the prologue alone. */
    void next_case()
    {
        if (lilBlockIsOpen())
            lilCloseBlock(lilCurrentBlock());
        pro->Sequence = epi;
        pro->Stmt = nullptr;
        names.clear();
        lilOpenBlock(pro);
    }
    int blocks_filled()
    {
        int n = 0;
        for (BBlock* b = pro; b; b = b->Sequence)
            n += b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST;
        return n;
    }
};

} // namespace

/* --- Multiply and accumulate ------------------------------------------------ */

TEST_F(LilGenBuiltin, MultiplyAccumulateUnrollsUpTo32StepsAndLoopsBeyond)
{
    struct Case {
        const char* name;
        int32_t count; /* INT32_MIN: a variable count */
        bool ring;
        int steps, ands, conditionals, blocks;
    } cases[] = {
        {"_builtin_macw", 32, false, 32, 0, 0, 1},
        {"_builtin_macw", 33, false, 1, 0, 2, 4},
        {"_builtin_macw", 0, false, 0, 0, 0, 1},
        {"_builtin_macw", -1, false, 1, 0, 2, 4},
        {"_builtin_macl", 5, false, 5, 0, 0, 1},
        {"_builtin_macwl", 3, true, 3, 3, 0, 1},
        {"_builtin_macll", 3, true, 3, 3, 0, 1},
        {"_builtin_macll", INT32_MIN, true, 1, 1, 2, 4},
        {"_builtin_macl", INT32_MIN, false, 1, 0, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.count));
        std::vector<ILNode*> args = {var(1, PTR), var(2, PTR), c.count == INT32_MIN ? var(3, SI4) : constant(c.count)};
        if (c.ring)
            args.push_back(var(4, UI4));
        std::string value;
        const std::vector<std::string> v = lowered(call(c.name, SI4, args), CONTEXT_DEFAULT, &value);
        EXPECT_EQ(v.front(), "COMBINE/10(MACL := LOAD_CONSTANT(#0), MACH := LOAD_CONSTANT(#0))");
        EXPECT_EQ(count(v, "LIL_MAC("), c.steps) << joined(v);
        EXPECT_EQ(count(v, " := AND("), c.ands) << joined(v);
        EXPECT_EQ(count(v, "CONDITIONAL"), c.conditionals) << joined(v);
        EXPECT_EQ(blocks_filled(), c.blocks);
        EXPECT_EQ(v.back().substr(v.back().find(":=")), ":= SPECIAL_COPY(MACL)");
        EXPECT_EQ(value, v.back().substr(0, v.back().find(' ')));
        next_case();
    }
}

TEST_F(LilGenBuiltin, MultiplyAccumulateStepDefinesMaclAndBothPointers)
{
    const std::vector<std::string> v =
        lowered(call("_builtin_macll", SI4, {var(1, PTR), var(2, PTR), constant(1), var(4, UI4)}));
    /* the pointers and the mask copied into registers of their own first */
    ASSERT_EQ(v.size(), 7u) << joined(v);
    EXPECT_EQ(v[4], "PAIR(MACL, t1, t3) := LIL_MAC(PAIR(MACL, t1, t3), #0)");
    EXPECT_EQ(v[5], "t3 := AND(t3, t5)");
}

/* The word forms double the count by a one-bit shift that also writes T, the
 * long forms multiply it by 4 with a shift by 2; the end address is the
 * first pointer plus that. */
TEST_F(LilGenBuiltin, MultiplyAccumulateLoopEndsPastTheFirstArray)
{
    for (const char* name : {"_builtin_macw", "_builtin_macl"}) {
        SCOPED_TRACE(name);
        const bool word = std::string(name) == "_builtin_macw";
        const std::vector<std::string> v = lowered(call(name, SI4, {var(1, PTR), var(2, PTR), var(3, SI4)}));
        const std::string s = joined(v);
        if (word) {
            EXPECT_NE(s.find("PAIR(t1, T) := LEFT_SHIFT(t1, #1)"), std::string::npos) << s;
        } else {
            EXPECT_NE(s.find("t1 := LEFT_SHIFT(t1, #2)"), std::string::npos) << s;
        }
        /* the end address; the loop goes on while it lies above the advanced pointer */
        EXPECT_NE(s.find("t1 := INT_ADD(t1, t3)\nPAIR(MACL, t3, t5) := LIL_MAC"), std::string::npos) << s;
        EXPECT_NE(s.find("T := INT_COMP(t1, t3)"), std::string::npos) << s;
        /* the entry test skips a count of 0; the loop runs while the end lies above the pointer */
        EXPECT_EQ(count(v, "CONDITIONAL"), 2) << s;
        int edges = 0;
        for (BBlock* b = pro; b; b = b->Sequence)
            for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                edges += e->BBlock_ == b && e->Kind == EDGE_TAKEN; /* the loop's back edge */
        EXPECT_EQ(edges, 1);
        next_case();
    }
}

TEST_F(LilGenBuiltin, MultiplyAccumulateArgumentErrors)
{
    EXPECT_DEATH(expand(call("_builtin_macw", SI4, {var(1, PTR), var(2, PTR), constant(2), var(4, UI4)})), "");
    EXPECT_DEATH(expand(call("_builtin_macll", SI4, {var(1, PTR), var(2, PTR), constant(2), var(4, PTR)})), "");
    EXPECT_DEATH(expand(call("_builtin_macwl", SI4, {var(1, PTR), var(2, PTR), constant(2)})), "");
}

/* --- Strings ------------------------------------------------------------------ */

TEST_F(LilGenBuiltin, StringBuiltinsCallTheirRoutines)
{
    struct Case {
        const char* name;
        bool literal_source, blockcopy;
        const char* routine;
    } cases[] = {
        {"_builtin_strcmp", false, false, "_slow_strcmp1"},
        {"_builtin_strcmp", true, true, "_slow_strcmp1"}, /* never in line; the destination is no array */
        {"_builtin_strcpy", false, true, "_slow_strcpy"},
        {"_builtin_strcpy", true, false, "_slow_strcpy"}, /* a literal, but neither option asks for the copy */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.literal_source ? " of a literal" : ""));
        opt_lilgen_kxc_blockcopy = c.blockcopy;
        ILNode* src = c.literal_source ? literal("abc") : var(2, PTR);
        const std::vector<std::string> v = lowered(call(c.name, c.name[10] == 'c' && c.name[11] == 'm' ? SI4 : PTR,
                                                        {var(1, PTR), src}));
        EXPECT_EQ(count(v, std::string("MACHINE_CALL ") + c.routine), 1) << joined(v);
        next_case();
    }
}

/* A literal into a destination of unknown alignment: one byte at a time, the
 * source post-incremented but for the last byte, the destination advanced
 * after each byte but the last. */
TEST_F(LilGenBuiltin, StrcpyOfShortLiteralCopiesBytes)
{
    opt_lilgen_kx_speed_strcpy = 1;
    std::string value;
    const std::vector<std::string> v =
        lowered(call("_builtin_strcpy", PTR, {var(1, PTR), literal("ab")}), CONTEXT_DEFAULT, &value);
    EXPECT_EQ(count(v, "MACHINE_CALL"), 0) << joined(v);
    EXPECT_EQ(count(v, "COMBINE/7("), 2) << joined(v);   /* two loads that advance the source */
    EXPECT_EQ(count(v, "STORE("), 3) << joined(v);     /* "ab" and the terminator */
    EXPECT_EQ(count(v, "t1 := INT_ADD(t1, #1)"), 2) << joined(v);
    EXPECT_EQ(count(v, "t5 := LOAD(t3, #0)"), 3) << joined(v);
    /* the value is the destination, copied before it moves */
    EXPECT_EQ(v[3], value + " := INT_COPY(t1)") << joined(v);
}

/* The copy a strcpy expansion makes, run on a small memory: the literal at
 * 0x1000, the destination at 0x2000 (the array, or the pointer argument, the
 * one temporary read before it is written).  Every byte of the string and
 * its terminator must arrive, and nothing past them. */
struct CopyRun {
    const DictSymbol* array;
    std::map<uint32_t, uint8_t> memory;
    std::map<int32_t, uint32_t> temps;
    int loads = 0, stores = 0;
    std::string fault;

    uint32_t value(const ILNode* n)
    {
        switch (IL_Kind(n)) {
        case IL_LIL_TEMP: {
            auto it = temps.find(lilTempNumber(n));
            return it == temps.end() ? 0x2000u : it->second;
        }
        case IL_IMMEDIATE: return (uint32_t)Lil_ImmediateValue(n);
        case IL_LIL_CONST: {
            const DictSymbol* s = lilGetConstDictField(n);
            /* an address constant's value word is its offset from the symbol */
            const uint32_t v = s ? Csym_Low(IL_WordPtr<Csym>(n, IL_WORD_SYMBOL)) : (uint32_t)lilGetSignedIntConst(n);
            return !s ? v : s == array ? 0x2000u + v : 0x1000u + v;
        }
        default: fault = std::string("no value for ") + IL_KindName(IL_Kind(n)); return 0;
        }
    }
    uint32_t eval(const ILNode* n)
    {
        switch (IL_Kind(n)) {
        case IL_LOAD_CONSTANT: case IL_INT_COPY: return value(IL_Op(n, 1));
        case IL_INT_ADD: return value(IL_Op(n, 1)) + value(IL_Op(n, 2));
        case IL_LOAD: {
            loads++;
            const uint32_t at = value(IL_Op(n, 1)) + value(IL_Op(n, 2));
            uint32_t v = 0;
            for (int32_t i = 0; i < Lil_GetField(n, LF_LoadByteSize); i++)
                v = (v << 8) | memory[at + (uint32_t)i];
            return v;
        }
        default: return value(n);
        }
    }
    void assign(const ILNode* a)
    {
        const ILNode* target = IL_Op(a, 1);
        const uint32_t v = eval(IL_Op(a, 2));
        if (IL_Kind(target) == IL_STORE) {
            stores++;
            const uint32_t at = value(IL_Op(target, 1)) + value(IL_Op(target, 2));
            const int32_t size = Lil_GetField(target, LF_StoreByteSize);
            for (int32_t i = 0; i < size; i++)
                memory[at + (uint32_t)i] = (uint8_t)(v >> (8 * (size - 1 - i)));
            return;
        }
        temps[lilTempNumber(target)] = v;
    }
    void run(BBlock* b)
    {
        for (ILNode* h : IL_Stmts(b)) {
            const ILNode* s = IL_Op(h, 1);
            if (IL_Kind(s) == IL_COMBINE)
                for (const ILNode* e = IL_ListFirst(s); e; e = IL_NextElement(e))
                    assign(e);
            else if (IL_Kind(s) == IL_LIL_ASSIGN)
                assign(s);
            else
                fault = std::string("statement ") + IL_KindName(IL_Kind(s));
        }
    }
};

TEST_F(LilGenBuiltin, StrcpyExpansionsCopyTheWholeString)
{
    DictSymbol* a = Dict_NewSymbol(&templ);
    Sym_SetKind(a, KIND_OBJECT);
    Sym_SetClass(a, CLASS_STATIC);
    a->Boundary = 4;
    a->TypeInfo |= TI_IS_ARRAY;
    /* the optimizer's variable of the array */
    Object object{};
    object.Symbol = a;
    RefPoint ref{};
    ref.Object = &object;
    auto array = [&] {
        ILNode* id = typed(IL_NewNode(IL_OPT_ID), SI1);
        IL_SetWordPtr(id, IL_WORD_REFPOINT, &ref);
        return typed(unary(IL_ADDRESS, id), PTR);
    };
    enum Form { WORDS, DISPLACED, DISPLACED_LOADED_END, BYTES };
    struct Case {
        Form form;
        int first, last; /* string lengths, the terminator included */
        bool in_line;
    } cases[] = {
        {WORDS, 1, 128, true},  {WORDS, 129, 129, false}, {BYTES, 1, 32, true}, {BYTES, 33, 33, false},
        {DISPLACED, 1, 128, true}, {DISPLACED_LOADED_END, 1, 70, true},
    };
    opt_lilgen_kxc_blockcopy = 1;
    for (const Case& c : cases)
        for (int length = c.first; length <= c.last; length++) {
            SCOPED_TRACE("form " + std::to_string(c.form) + " length " + std::to_string(length));
            opt_back_kx_cpu = c.form == DISPLACED || c.form == DISPLACED_LOADED_END ? 13 : 14;
            opt_lilgen_kxc_strcpy_disp_load = c.form != WORDS;
            opt_lilgen_kxc_strcpy_end_zero = c.form != DISPLACED_LOADED_END;
            std::string text;
            for (int i = 0; i + 1 < length; i++)
                text += (char)('a' + i % 26);
            ILNode* dest = c.form == BYTES ? var(1, PTR) : array();
            const std::vector<std::string> v =
                lowered(call("_builtin_strcpy", ATTR_VOID, {dest, literal(text)}), CONTEXT_VALUE_NOT_NEEDED);
            if (!c.in_line) {
                /* both aligned: the quick routine */
                EXPECT_EQ(count(v, c.form == BYTES ? "MACHINE_CALL _slow_strcpy" : "MACHINE_CALL _quick_strcpy"), 1)
                    << joined(v);
                next_case();
                continue;
            }
            ASSERT_EQ(count(v, "MACHINE_CALL"), 0) << joined(v);
            CopyRun m{a, {}, {}, 0, 0, ""};
            for (int i = 0; i < length; i++)
                m.memory[0x1000u + (uint32_t)i] = i + 1 < length ? (uint8_t)text[(size_t)i] : 0;
            m.run(pro);
            ASSERT_EQ(m.fault, "") << joined(v);
            for (int i = 0; i < length; i++)
                ASSERT_EQ(m.memory[0x2000u + (uint32_t)i], i + 1 < length ? (uint8_t)text[(size_t)i] : 0)
                    << "byte " << i << "\n" << joined(v);
            for (const auto& [at, byte] : m.memory)
                ASSERT_FALSE(at >= 0x2000u + (uint32_t)length && byte != 0) << "a byte past the string\n" << joined(v);
            /* a last single byte is stored from the constant 0 (unless the
             * displacement-load form is told to copy it) without a load */
            const bool from_zero = (c.form == DISPLACED || c.form == WORDS) && (length & 1);
            if (from_zero) {
                EXPECT_NE(joined(v).find("LOAD_CONSTANT(=0)\nSTORE("), std::string::npos) << joined(v);
            }
            next_case();
        }
}

/* --- The T bit, product halves, swaps, clips ------------------------------------ */

TEST_F(LilGenBuiltin, TBitArithmeticWritesItsResultAndT)
{
    struct Case {
        const char* name;
        int args;
        const char* statement; /* the instruction, after the operands' own lowering */
        bool returns_t;
    } cases[] = {
        {"_builtin_addc", 2, "PAIR(t2, T) := INT_ADD(t0, t1, T)", false},
        {"_builtin_ovf_addv", 2, "PAIR(t2, T) := INT_ADD(t0, t1)", true},
        {"_builtin_unf_subc", 2, "PAIR(t2, T) := INT_SUB(t0, t1, T)", true},
        {"_builtin_negc", 1, "PAIR(t1, T) := INT_SUB(#0, t0, T)", false},
        {"_builtin_rotcr", 1, "PAIR(t1, T) := RIGHT_ROTATE(t0, #1, T)", false},
        {"_builtin_shar", 1, "PAIR(t1, T) := RIGHT_SHIFT(t0, #1)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ILNode*> args = {var(1, SI4)};
        if (c.args == 2)
            args.push_back(var(2, SI4));
        std::string value;
        const std::vector<std::string> v = lowered(call(c.name, SI4, args), CONTEXT_DEFAULT, &value);
        ASSERT_FALSE(v.empty());
        const std::string s = joined(v);
        EXPECT_NE(s.find(c.statement), std::string::npos) << s;
        if (c.returns_t) {
            EXPECT_EQ(v.back(), value + " := SPECIAL_COPY(T)");
        } else {
            EXPECT_EQ(value, c.args == 2 ? "t2" : "t1");
        }
        next_case();
    }
}

TEST_F(LilGenBuiltin, ProductHalvesSwapsAndClips)
{
    struct Case {
        const char* name;
        int32_t attr;
        int args;
        const char* want;
    } cases[] = {
        {"_builtin_dmulu_h", UI4, 2, "PAIR(MACH, MACL) := INT_MPY(t0, t1)"},
        {"_builtin_dmuls_l", UI4, 2, "SPECIAL_COPY(MACL)"},
        {"_builtin_end_cnvl", UI4, 1, "t3 := SWAP(t2)"},
        {"_builtin_xtrct", UI4, 2, ":= XTRCT(=5, t0)"}, /* the second argument first */
        {"_builtin_clipub", UI4, 1, "PAIR(t1, CS) := CLIP(t0)"},
        {"_builtin_trace", ATTR_VOID, 1, "MACHINE_CODE/16(t0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ILNode*> args = {var(1, SI4)};
        if (c.args == 2)
            args.push_back(std::string(c.name) == "_builtin_xtrct" ? constant(5) : var(2, SI4));
        const std::string s = joined(lowered(call(c.name, c.attr, args)));
        EXPECT_NE(s.find(c.want), std::string::npos) << s;
        next_case();
    }
}

/* --- Bit manipulation ---------------------------------------------------------- */

TEST_F(LilGenBuiltin, BitBuiltinsUseTheMemoryForms)
{
    /* BLD.B reads the source bit straight into T even though the option
     * asks for a loaded byte; BST writes T into the destination bit */
    opt_lilgen_bit_load_lil_mem = 0;
    struct Case {
        const char* name;
        int args;
        const char* want;
    } cases[] = {
        {"_builtin_bset", 2, "LIL_MEM(t1, #0) := BIT_OP/5(LIL_MEM(t1, #0), #7)"},
        {"_builtin_bclr", 2, "LIL_MEM(t1, #0) := BIT_OP/4(LIL_MEM(t1, #0), #7)"},
        {"_builtin_bcopy", 4, "T := BIT_OP/7(LIL_MEM(t1, #0), #7)\nLIL_MEM(t3, #0) := BIT_OP/6(LIL_MEM(t3, #0), #5, T)"},
        {"_builtin_bnotcopy", 4,
         "T := BIT_OP/10(LIL_MEM(t1, #0), #7)\nLIL_MEM(t3, #0) := BIT_OP/6(LIL_MEM(t3, #0), #5, T)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ILNode*> args = {var(1, PTR), constant(7)};
        if (c.args == 4) {
            args.push_back(var(2, PTR));
            args.push_back(constant(5));
        }
        const std::string s = joined(lowered(call(c.name, ATTR_VOID, args)));
        EXPECT_NE(s.find(c.want), std::string::npos) << s;
        EXPECT_EQ(opt_lilgen_bit_load_lil_mem, 0);
        next_case();
    }
}

TEST_F(LilGenBuiltin, BitBuiltinArgumentErrors)
{
    EXPECT_DEATH(expand(call("_builtin_bset", ATTR_VOID, {var(1, PTR), constant(8)})), "");
    EXPECT_DEATH(expand(call("_builtin_bclr", ATTR_VOID, {var(1, PTR), var(2, SI4)})), "");
    EXPECT_DEATH(expand(call("_builtin_bcopy", ATTR_VOID, {var(1, PTR), constant(1), var(2, PTR)})), "");
    opt_back_kx_cpu = 13; /* no bit instructions */
    EXPECT_DEATH(expand(call("_builtin_bset", ATTR_VOID, {var(1, PTR), constant(1)})), "");
}

/* --- Traps, calls with a new SR, control registers and caches ------------------- */

TEST_F(LilGenBuiltin, TrapsAreCallsOfTheBuiltinWithTheirNumber)
{
    std::string value;
    const std::vector<std::string> v =
        lowered(call("_builtin_trapa_svc", SI4, {constant(33), var(1, SI4), var(2, SI4), var(3, SI4)}),
                CONTEXT_DEFAULT, &value);
    const std::string s = joined(v);
    ASSERT_EQ(count(v, "MACHINE_CALL _builtin_trapa_svc(ARG_REG_LIST(ARG_REG(R0), ARG_REG(R4), ARG_REG(R5))"), 1)
        << s;
    /* the selector finds the trap number and the system mark in the node */
    ILNode* mc = nullptr;
    for (ILNode* h : IL_Stmts(pro))
        if (IL_Kind(IL_Op(h, 1)) == IL_LIL_ASSIGN && IL_Kind(IL_Op(IL_Op(h, 1), 2)) == IL_MACHINE_CALL)
            mc = IL_Op(IL_Op(h, 1), 2);
    ASSERT_NE(mc, nullptr);
    EXPECT_EQ(IL_Word32(mc, LIL_WORD_CALL_TRAP_NUMBER), 33);
    EXPECT_EQ(Lil_GetField(mc, LF_IsInline), 1);
    EXPECT_NE(value, "-");
}

TEST_F(LilGenBuiltin, TrapNumbersOutsideTheByteEndTheRun)
{
    /* out of range (message 2802), not a constant of 16 bits (2803): status 7 */
    EXPECT_EXIT(expand(call("_builtin_trapa", SI4, {constant(256)})), ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(expand(call("_builtin_trapa", SI4, {constant(40000)})), ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(expand(call("_builtin_trapa", SI4, {var(1, SI4)})), ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(expand(call("_builtin_sleep_i", ATTR_VOID, {var(1, SI4)})), ::testing::ExitedWithCode(7), "");
    EXPECT_DEATH(expand(call("_builtin_trapa_svc", SI4, {constant(1)})), "");
}

TEST_F(LilGenBuiltin, GbrOffsetsAndConstantsOutsideTheirRangeEndTheRun)
{
    /* 2802 (out of range or off the step) and 2803 (not a constant of 16
     * bits) both end the run with status 7; the limits themselves pass */
    struct Case {
        const char* name;
        int32_t attr;
        std::vector<int32_t> args; /* INT32_MIN: a variable */
        bool accepted;
    } cases[] = {
        {"_builtin_gbr_read_long", UI4, {1020}, true},
        {"_builtin_gbr_read_long", UI4, {1024}, false},
        {"_builtin_gbr_read_long", UI4, {2}, false},
        {"_builtin_gbr_read_word", ATTR_UNSIGNED_INT_2, {510}, true},
        {"_builtin_gbr_read_word", ATTR_UNSIGNED_INT_2, {511}, false},
        {"_builtin_gbr_read_byte", ATTR_UNSIGNED_INT_1, {255}, true},
        {"_builtin_gbr_read_byte", ATTR_UNSIGNED_INT_1, {-1}, false},
        {"_builtin_gbr_read_byte", ATTR_UNSIGNED_INT_1, {40000}, false},
        {"_builtin_gbr_read_byte", ATTR_UNSIGNED_INT_1, {INT32_MIN}, false},
        {"_builtin_gbr_write_byte", ATTR_VOID, {INT32_MIN, 1}, false},
        {"_builtin_gbr_and_byte", ATTR_VOID, {INT32_MIN, 255}, true},
        {"_builtin_gbr_and_byte", ATTR_VOID, {INT32_MIN, 256}, false},
        {"_builtin_gbr_tst_byte", SI4, {3, INT32_MIN}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.args[0]));
        std::vector<ILNode*> args;
        int n = 1;
        for (int32_t a : c.args)
            args.push_back(a == INT32_MIN ? var(n++, SI4) : constant(a));
        if (c.accepted) {
            EXPECT_FALSE(lowered(call(c.name, c.attr, args)).empty());
            next_case();
        } else {
            EXPECT_EXIT(expand(call(c.name, c.attr, args)), ::testing::ExitedWithCode(7), "");
        }
    }
}

TEST_F(LilGenBuiltin, SystemBuiltinsTable)
{
    struct Case {
        const char* name;
        int args;
        std::vector<std::string> want;
    } cases[] = {
        {"_builtin_trapa", -1, {"R0 := MACHINE_CALL _builtin_trapa(ARG_REG_LIST, _builtin_trapa)"}},
        {"_builtin_ldtlb", 0, {"MACHINE_CALL _builtin_ldtlb(ARG_REG_LIST, _builtin_ldtlb)", "MACHINE_CODE/2"}},
        {"_builtin_set_gbr", 1, {"GBR := SYS_CODE(t0)"}},
        {"_builtin_set_tbr", 1, {"TBR := SPECIAL_COPY(t0)"}},
        {"_builtin_icbi", 1, {"SYS_CODE(t0)"}},
        {"_builtin_synco", 0, {"SYS_CODE"}},
        {"_builtin_dummy_inst", 0, {"SYS_CODE"}},
        {"_builtin_sleep_i", -3, {"t0 := MEM_DIRECT/5(t0, #3)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ILNode*> args;
        if (c.args == 1)
            args.push_back(var(1, PTR));
        if (c.args == -1)
            args.push_back(constant(9));
        if (c.args == -3)
            args.push_back(constant(3));
        std::vector<std::string> v = lowered(call(c.name, c.args == -1 ? SI4 : ATTR_VOID, args, c.args != 0));
        if (c.args == 1)
            v.erase(v.begin(), v.end() - (long)c.want.size()); /* the operand's own lowering */
        EXPECT_EQ(v, c.want) << joined(v);
        next_case();
    }
}

TEST_F(LilGenBuiltin, SrJsrSetsTheMaskForTheCall)
{
    DictSymbol* f = Dict_NewSymbol(&templ);
    f->Ident = Dict_NewIdent("handler");
    Sym_SetKind(f, KIND_FUNCTION);
    struct Case {
        int32_t level; /* INT32_MIN: a variable */
        std::vector<std::string> want;
    } cases[] = {
        {0, {"t0 := SPECIAL_COPY(SR)", "t0 := AND(t0, =-805306369)"}},
        {17, {"t0 := SPECIAL_COPY(SR)", "t0 := AND(t0, =-805306609)", "t1 := LOAD_CONSTANT(=16)", "t0 := OR(t0, t1)"}},
        {INT32_MIN,
         {"t0 := SPECIAL_COPY(SR)", "t0 := AND(t0, =-805306609)", "t2 := AND(t1, #15)", "t2 := LEFT_SHIFT(t2, #2)",
          "t2 := LEFT_SHIFT(t2, #2)", "t0 := OR(t0, t2)"}}, /* two shifts by 2, never one by 4 */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ILNode* fn = IL_NewNode(IL_ID);
        IL_SetWordPtr(fn, IL_WORD_SYMBOL, f);
        lilSetNodeAttr(fn, PTR);
        ILNode* level = c.level == INT32_MIN ? var(1, SI4) : constant(c.level);
        std::vector<std::string> v = lowered(call("_builtin_sr_jsr", ATTR_VOID, {fn, level}));
        ASSERT_FALSE(v.empty());
        const std::string last = v.back();
        v.pop_back();
        EXPECT_EQ(v, c.want) << joined(v) << last;
        EXPECT_EQ(last, "SR := MACHINE_CALL handler(ARG_REG_LIST(ARG_REG(R4)), handler)");
        /* the register allocator and the pseudo-code checks know the call
         * by this bit of its flag word */
        ILNode* assign = nullptr;
        for (BBlock* b = pro; b; b = b->Sequence)
            if (b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST)
                for (ILNode* h : IL_Stmts(b)) assign = IL_Op(h, 1);
        ASSERT_TRUE(assign && IL_Kind(assign) == IL_LIL_ASSIGN);
        EXPECT_NE(IL_Word(IL_Op(assign, 2), LIL_WORD_CALL_FLAGS) & 0x40000u, 0u);
        next_case();
    }
}

/* --- Floating point, vectors and matrices ------------------------------------------ */

TEST_F(LilGenBuiltin, FloatUnaryOperationsWorkInPlaceOnTheirOwnType)
{
    struct Case {
        const char* name;
        int32_t attr;
        const char* want;
    } cases[] = {
        {"_builtin_fabsf", F4, "t1 := FLOAT_ABS(t1)"},
        {"_builtin_sqrt", F8, "t1 := FLOAT_SQRT(t1)"},
        {"_builtin_fsrra", F4, "t1 := FLOAT_RECIPROCAL(t1)"},
    };
    opt_back_kx_cpu = 13;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> v = lowered(call(c.name, c.attr, {var(1, c.attr)}));
        /* in place in the register that the copy of the argument gave */
        ASSERT_EQ(v.size(), 2u) << joined(v);
        EXPECT_EQ(v[0].substr(0, 17), "t1 := FLOAT_COPY(");
        EXPECT_EQ(v.back(), c.want) << joined(v);
        next_case();
    }
    EXPECT_DEATH(expand(call("_builtin_fabs", F8, {var(1, F4)})), "");
    EXPECT_DEATH(expand(call("_builtin_fsrra", F4, {var(1, F8)})), "");
}

TEST_F(LilGenBuiltin, InnerProductAndSineCosineUseFixedRegisters)
{
    opt_back_kx_cpu = 13;
    std::vector<std::string> v = lowered(call("_builtin_fipr", F4, {var(1, PTR), var(2, PTR)}));
    std::string s = joined(v);
    EXPECT_NE(s.find("PAIR(FR0, FR1, FR2, FR3) := LOAD(t1, #0)"), std::string::npos) << s;
    EXPECT_NE(s.find("PAIR(FR4, FR5, FR6, FR7) := LOAD(t3, #0)"), std::string::npos) << s;
    EXPECT_EQ(v.back(), "FR3 := FLOAT_MPY(PAIR(FR0, FR1, FR2, FR3), PAIR(FR4, FR5, FR6, FR7))");
    next_case();
    v = lowered(call("_builtin_fsca", ATTR_VOID, {var(1, SI4), var(2, PTR), var(3, PTR)}));
    s = joined(v);
    EXPECT_NE(s.find("FPUL := SPECIAL_COPY(t0)\nPAIR(FR0, FR1) := FLOAT_CONVERT(FPUL)"), std::string::npos) << s;
    EXPECT_NE(s.find("STORE(t2, #0) := FR0"), std::string::npos) << s;
    EXPECT_NE(s.find("STORE(t4, #0) := FR1"), std::string::npos) << s;
}

TEST_F(LilGenBuiltin, VectorAndMatrixBuiltins)
{
    opt_back_kx_cpu = 13;
    struct Case {
        const char* name;
        int args;
        int loads, stores, transforms, adds, subs, advances;
    } cases[] = {
        {"_builtin_ftrv", 2, 1, 1, 1, 0, 0, 0},        {"_builtin_ftrvadd", 3, 2, 1, 1, 4, 0, 0},
        {"_builtin_ftrvsub", 3, 2, 1, 1, 0, 4, 0},     {"_builtin_mtrx4mul", 2, 4, 4, 4, 0, 0, 4 + 3},
        {"_builtin_mtrx4muladd", 3, 8, 4, 4, 16, 0, 4 + 4 + 3}, {"_builtin_add4", 3, 2, 1, 0, 4, 0, 0},
        {"_builtin_sub4", 3, 2, 1, 0, 0, 4, 0},        {"_builtin_ld_ext", 1, 1, 0, 0, 0, 0, 0},
        {"_builtin_st_ext", 1, 0, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ILNode*> args;
        for (int i = 0; i < c.args; i++)
            args.push_back(var(1 + i, PTR));
        const std::vector<std::string> v = lowered(call(c.name, ATTR_VOID, args));
        EXPECT_EQ(count(v, "LOAD("), c.loads) << joined(v);
        EXPECT_EQ(count(v, "STORE("), c.stores) << joined(v);
        EXPECT_EQ(count(v, "FLOAT_MPY(PAIR(FR0, FR1, FR2, FR3), XMTRX)"), c.transforms) << joined(v);
        EXPECT_EQ(count(v, "FLOAT_ADD("), c.adds) << joined(v);
        EXPECT_EQ(count(v, "FLOAT_SUB("), c.subs) << joined(v);
        EXPECT_EQ(count(v, ", #16)"), c.advances) << joined(v);
        next_case();
    }
    EXPECT_DEATH(expand(call("_builtin_ftrv", ATTR_VOID, {var(1, PTR), var(2, PTR), var(3, PTR)})), "");
    EXPECT_DEATH(expand(call("_builtin_ftrvadd", ATTR_VOID, {var(1, PTR), var(2, PTR)})), "");
}

/* --- The dispatch ------------------------------------------------------------------ */

TEST_F(LilGenBuiltin, NamesOutsideTheTableAndSetCrStayCalls)
{
    for (const char* name : {"_builtin_set_cr", "_builtin_nothing", "strcpy"}) {
        int32_t handled = 7;
        lilGenBuiltin(call(name, ATTR_VOID, {var(1, SI4)}), CONTEXT_VALUE_NOT_NEEDED, &handled);
        EXPECT_EQ(handled, 0) << name;
    }
    EXPECT_TRUE(statements().empty());
}

/* --- One-bit set, clear and comparisons ---------------------------------------------- */

TEST_F(LilGenBuiltin, MaskBitNumbersCountBitsZeroToSeven)
{
    struct Case {
        int32_t c, attr;
        bool is_or;
        int32_t want;
    } cases[] = {
        {128, ATTR_UNSIGNED_INT_1, true, 7}, {-128, SI1, true, 7},  {-128, SI4, true, -1},
        {4, SI4, true, 2},                   {0x100, SI4, true, -1}, {(int32_t)0xFFFFFFFB, SI4, false, 2},
        {~0x100, SI4, false, -1},            {0xFB, ATTR_UNSIGNED_INT_1, false, 2}, {-5, SI1, false, 2},
        {0xFFFB, ATTR_UNSIGNED_INT_2, false, 2}, {6, SI4, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lilMaskBitNumber(c.c, c.attr, c.is_or), c.want) << c.c << " attr " << c.attr;
    opt_lilgen_bit_mask_check_in_8bit = 1;
    EXPECT_EQ(lilMaskBitNumber(0xFB, SI1, false), 2); /* the low byte alone counts */
}

/* y = x | 4 sets bit 2 of a copy of x; x = x | 4 stays an OR; x & ~4 clears bit 2
 * of a copy; a mask of bit 8 or of two bits is no bit instruction. */
TEST_F(LilGenBuiltin, SetAndClearOfOneBitOnRegisters)
{
    struct Case {
        int kind;
        int32_t mask;
        bool in_place;
        const char* want; /* null: left to the ordinary lowering */
    } cases[] = {
        {IL_BIT_OR, 4, false, "t1 := INT_COPY(t0)\nt1 := BIT_OP/5(t1, #2)\n"},
        {IL_BIT_OR, 4, true, nullptr},
        {IL_BIT_AND, (int32_t)0xFFFFFFFB, false, "t1 := INT_COPY(t0)\nt1 := BIT_OP/4(t1, #2)\n"},
        {IL_BIT_AND, (int32_t)0xFFFFFFFB, true, "t1 := BIT_OP/4(t0, #2)\n"},
        {IL_BIT_AND, ~0x100, false, nullptr},
        {IL_BIT_OR, 0x100, false, nullptr},
        {IL_BIT_OR, 6, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.mask) + (c.in_place ? " in place" : ""));
        ILNode* e = typed(binary(c.kind, var(1, SI4), constant(c.mask)), SI4);
        ILNode* assign = binary(IL_ASSIGN, var(c.in_place ? 1 : 2, SI4), e);
        (void)assign;
        const Result r = lilGenBitSetClear(e);
        const std::string s = joined(statements());
        if (c.want) {
            EXPECT_NE(r.part[0], nullptr);
            EXPECT_EQ(s, c.want);
        } else {
            EXPECT_EQ(r.part[0], nullptr);
            EXPECT_EQ(s, "");
        }
        next_case();
    }
}

TEST_F(LilGenBuiltin, OneBitComparisonsSetT)
{
    struct Case {
        int cond;
        int32_t cpu;
        bool builtin;
        const char* want; /* null: not handled */
        int inverted;
    } cases[] = {
        {COND_NE, 14, false, "T := BIT_OP/7(t0, #3)\n", 0},
        {COND_EQ, 14, false, "T := BIT_OP/7(t0, #3)\n", 1},
        {COND_LT, 14, false, nullptr, 0},
        {COND_NE, 1, false, nullptr, 0}, /* no bit instructions */
        /* a builtin whose value is T, on any model, with no copy of T */
        {COND_EQ, 1, true, "PAIR(t2, T) := INT_ADD(t0, t1)\n", 1},
        {COND_NE, 1, true, "PAIR(t2, T) := INT_ADD(t0, t1)\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cond) + " cpu " + std::to_string(c.cpu));
        opt_back_kx_cpu = c.cpu;
        ILNode* x = c.builtin ? call("_builtin_ovf_addv", SI4, {var(1, SI4), var(2, SI4)})
                              : typed(binary(IL_BIT_AND, var(1, SI4), constant(8)), SI4);
        int32_t inverted = -1;
        const bool handled = lilGenOneBitCompare(x, constant(0), c.cond, &inverted);
        const std::string s = joined(statements());
        EXPECT_EQ(handled, c.want != nullptr);
        if (c.want) {
            EXPECT_EQ(s, c.want);
            EXPECT_EQ(inverted, c.inverted);
        } else {
            EXPECT_EQ(s, "");
        }
        next_case();
    }
}

/* x = x & 0x7F of a static byte: one AND.B relative to GBR at x's offset from
 * GBR; the other shapes are refused, with the candidates counted even when
 * the option is off. */
TEST_F(LilGenBuiltin, GbrLogicOfStaticBytes)
{
    auto byte_var = [&](int32_t cls) {
        DictSymbol* s = Dict_NewSymbol(&templ);
        Sym_SetKind(s, KIND_OBJECT);
        Sym_SetClass(s, cls);
        TypePair t{};
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, ATTR_UNSIGNED_INT_1);
        Dict_SetSymbolType(&s->Attribute, t);
        return s;
    };
    auto region = [&](DictSymbol* s) {
        ILNode* id = typed(IL_NewNode(IL_ID), ATTR_UNSIGNED_INT_1);
        IL_SetWordPtr(id, IL_WORD_SYMBOL, s);
        ILNode* f = typed(unary(IL_BITFIELD, id), ATTR_UNSIGNED_INT_1);
        IL_SetWord32(f, BITFIELD_REGION_WORD, BITFIELD_IS_REGION | (1 << BITFIELD_REGION_SIZE_SHIFT));
        return f;
    };
    DictSymbol* x = byte_var(CLASS_STATIC);
    DictSymbol* y = byte_var(CLASS_STATIC);
    DictSymbol* local = byte_var(CLASS_AUTO);
    struct Case {
        int kind;
        DictSymbol *target, *source;
        int32_t mask, mask_attr;
        bool logic_gbr;
        const char* want; /* null: refused */
        int counted;
    } cases[] = {
        {IL_BIT_AND, x, x, 0x7F, ATTR_UNSIGNED_INT_1, true, "MEM_DIRECT/0(GBR, R0)", 1},
        {IL_BIT_OR, x, x, 0x80, ATTR_UNSIGNED_INT_1, true, "MEM_DIRECT/1(GBR, R0)", 1},
        {IL_BIT_XOR, x, x, 1, ATTR_UNSIGNED_INT_1, true, "MEM_DIRECT/2(GBR, R0)", 1},
        {IL_BIT_AND, x, x, 0x7F, ATTR_UNSIGNED_INT_1, false, nullptr, 1},
        {IL_BIT_AND, y, x, 0x7F, ATTR_UNSIGNED_INT_1, true, nullptr, 0},
        {IL_BIT_AND, x, x, 0x17F, ATTR_UNSIGNED_INT_4, true, nullptr, 0},
        {IL_BIT_AND, x, x, -1, ATTR_UNSIGNED_INT_4, true, nullptr, 0},
        {IL_BIT_AND, local, local, 0x7F, ATTR_UNSIGNED_INT_1, true, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " mask " + std::to_string(c.mask));
        opt_lilgen_kxc_logic_gbr = c.logic_gbr;
        lilGbrLogicCount = 0;
        ILNode* e = typed(binary(c.kind, region(c.source), constant(c.mask, c.mask_attr)), ATTR_UNSIGNED_INT_1);
        const bool done = lilGenGbrBitLogic(region(c.target), e, nullptr, nullptr);
        const std::vector<std::string> v = statements();
        EXPECT_EQ(done, c.want != nullptr);
        EXPECT_EQ(lilGbrLogicCount, c.counted);
        if (c.want) {
            ASSERT_FALSE(v.empty());
            EXPECT_EQ(v.back(), c.want) << joined(v);
        } else {
            EXPECT_TRUE(v.empty()) << joined(v);
        }
        next_case();
    }
    /* (x & 4) == 0: TST.B into T */
    opt_lilgen_kxc_logic_gbr = 1;
    Result a = {}, b = {};
    ILNode* test = typed(binary(IL_BIT_AND, region(x), constant(4, ATTR_UNSIGNED_INT_1)), ATTR_UNSIGNED_INT_1);
    EXPECT_TRUE(lilGenGbrBitLogic(nullptr, test, &a, &b));
    EXPECT_EQ(a.part[0], nullptr);
    const std::vector<std::string> v = statements();
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back(), "T := MEM_DIRECT/3(GBR, R0)") << joined(v);
}

/* x = x op c and (x & c) tested of a one-byte static variable named
 * directly, the operand seen through its promotion to int: the constant's
 * low byte is the mask; a constant past a byte, another variable, a local,
 * an object of a gbr_base pragma and a volatile byte are refused. */
TEST_F(LilGenBuiltin, GbrLogicOfStaticByteVariables)
{
    auto byte_var = [&](int32_t cls, int32_t attr) {
        DictSymbol* s = Dict_NewSymbol(&templ);
        Sym_SetKind(s, KIND_OBJECT);
        Sym_SetClass(s, cls);
        TypePair t{};
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, attr);
        Dict_SetSymbolType(&s->Attribute, t);
        return s;
    };
    auto id = [&](DictSymbol* s) {
        ILNode* n = typed(IL_NewNode(IL_ID), lilGetSymbolAttrCode(s));
        IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
        return n;
    };
    auto promoted = [&](DictSymbol* s) { return typed(unary(IL_CONV, id(s)), ATTR_SIGNED_INT_4); };
    DictSymbol* x = byte_var(CLASS_STATIC, ATTR_UNSIGNED_INT_1);
    DictSymbol* y = byte_var(CLASS_EXTERN_DEF, ATTR_UNSIGNED_INT_1);
    DictSymbol* sc = byte_var(CLASS_EXTERN_DEF, ATTR_SIGNED_INT_1);
    DictSymbol* local = byte_var(CLASS_AUTO, ATTR_UNSIGNED_INT_1);
    DictSymbol* based = byte_var(CLASS_STATIC, ATTR_UNSIGNED_INT_1);
    based->ExtraFlags |= EF_GBR_BASE;
    opt_lilgen_kxc_logic_gbr = 1;
    struct Case {
        int kind;
        DictSymbol *target, *source;
        bool promote;
        int32_t mask;
        const char* want; /* null: refused */
        int32_t value;    /* the MEM_DIRECT's mask */
    } cases[] = {
        {IL_BIT_AND, x, x, false, 0x7F, "MEM_DIRECT/0(GBR, R0)", 0x7F},
        {IL_BIT_OR, x, x, true, 0x80, "MEM_DIRECT/1(GBR, R0)", 0x80},
        {IL_BIT_XOR, y, y, true, -1, "MEM_DIRECT/2(GBR, R0)", 0xFF},
        {IL_BIT_OR, sc, sc, true, 0x80, "MEM_DIRECT/1(GBR, R0)", 0x80},
        {IL_BIT_AND, x, x, true, 0x17F, nullptr, 0},
        {IL_BIT_AND, x, y, true, 0x7F, nullptr, 0},
        {IL_BIT_AND, local, local, true, 0x7F, nullptr, 0},
        {IL_BIT_AND, based, based, true, 0x7F, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " mask " + std::to_string(c.mask));
        ILNode* operand = c.promote ? promoted(c.source) : id(c.source);
        ILNode* e = typed(binary(c.kind, operand, constant(c.mask, ATTR_SIGNED_INT_4)), ATTR_SIGNED_INT_4);
        const bool done = lilGenGbrBitLogic(id(c.target), e, nullptr, nullptr);
        const std::vector<std::string> v = statements();
        EXPECT_EQ(done, c.want != nullptr);
        if (c.want) {
            ASSERT_FALSE(v.empty());
            EXPECT_EQ(v.back(), c.want) << joined(v);
        } else {
            EXPECT_TRUE(v.empty()) << joined(v);
        }
        next_case();
    }
    /* a test of a sign-extended byte meets the bits above it: 0x80 is the
     * byte's sign and all above it, refused; 0x40 is a TST.B */
    struct Test {
        DictSymbol* var;
        int32_t mask;
        bool done;
    } tests[] = {{x, 0x80, true}, {sc, 0x80, false}, {sc, 0x40, true}, {sc, -128, true}};
    for (const Test& t : tests) {
        SCOPED_TRACE(t.mask);
        Result a = {}, b = {};
        ILNode* e = typed(binary(IL_BIT_AND, promoted(t.var), constant(t.mask, ATTR_SIGNED_INT_4)), ATTR_SIGNED_INT_4);
        EXPECT_EQ(lilGenGbrBitLogic(nullptr, e, &a, &b), t.done);
        const std::vector<std::string> v = statements();
        if (t.done) {
            ASSERT_FALSE(v.empty());
            EXPECT_EQ(v.back(), "T := MEM_DIRECT/3(GBR, R0)") << joined(v);
        } else {
            EXPECT_TRUE(v.empty()) << joined(v);
        }
        next_case();
    }
}

/* s.b = 1 and s.b = 2 for a one-bit field of a byte addressed from GBR, with
 * kxc_mem_direct: one OR.B of the field's bit, or one AND.B that keeps the
 * other bits; a zero constant is stored the ordinary way. */
TEST_F(LilGenBuiltin, OneBitConstantStoresIntoGbrBytesAreMemDirect)
{
    opt_back_kx_cpu = 1;
    opt_lilgen_kxc_mem_direct = 1;
    opt_lilgen_kx_gbr_base = 1;
    DictSymbol* member = one_bit_member();
    struct Case {
        int32_t value;
        const char* want; /* null: the ordinary store */
    } cases[] = {{1, "MEM_DIRECT/1(GBR, R0)"}, {3, "MEM_DIRECT/1(GBR, R0)"}, {2, "MEM_DIRECT/0(GBR, R0)"}, {0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ILNode* assign = binary(IL_ASSIGN, field_of(member), constant(c.value, ATTR_UNSIGNED_INT_1));
        lilGenBitFieldAssign(assign);
        ILNode* last = nullptr;
        if (lilBlockIsOpen())
            lilCloseBlock(lilCurrentBlock());
        for (ILNode* h = pro->Stmt ? IL_ListFirst(pro->Stmt) : nullptr; h; h = IL_NextElement(h))
            last = IL_Op(h, 1);
        ASSERT_NE(last, nullptr);
        if (c.want) {
            EXPECT_EQ(show(last), c.want);
            /* bit 1 from the top is bit 6: OR with 0x40, AND with 0xBF */
            EXPECT_EQ(Lil_GetField(last, LF_MemDirectValue) & 0xFF, c.value & 1 ? 0x40 : 0xBF);
        } else {
            EXPECT_EQ(IL_Kind(last), IL_LIL_ASSIGN);
        }
        lilOpenBlock(pro);
        next_case();
    }
}

/* x.f = x.f & 2, | 1 and ^ 1 of a one-bit field: BCLR, BSET, and the bit
 * inverted through T; the forms that leave the bit as it is go the ordinary
 * way (here with the bit store of the KXM models off, which takes every
 * one-bit store first). */
TEST_F(LilGenBuiltin, BitOperationStoresOfOneBitFields)
{
    opt_lilgen_bit_store = 0;
    DictSymbol* member = one_bit_member();
    struct Case {
        int kind;
        int32_t value;
        const char* want; /* the last statements; null: not taken */
    } cases[] = {
        {IL_BIT_AND, 2, "LIL_MEM(t0, #0) := BIT_OP/4(LIL_MEM(t0, #0), #6)"},
        {IL_BIT_OR, 1, "LIL_MEM(t0, #0) := BIT_OP/5(LIL_MEM(t0, #0), #6)"},
        {IL_BIT_XOR, 3, "T := NOT(T)\nt2 := LOAD_CONSTANT(=&symbol)\nLIL_MEM(t2, #0) := BIT_OP/6(LIL_MEM(t2, #0), #6, T)"},
        {IL_BIT_AND, 1, nullptr},
        {IL_BIT_OR, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.value));
        ILNode* source = typed(binary(c.kind, field_of(member), constant(c.value, ATTR_UNSIGNED_INT_1)),
                               ATTR_UNSIGNED_INT_1);
        const bool taken = lilGenBitOpStore(field_of(member), source);
        const std::string s = joined(statements());
        EXPECT_EQ(taken, c.want != nullptr);
        if (c.want) {
            EXPECT_NE(s.find(c.want), std::string::npos) << s;
        } else {
            EXPECT_EQ(s, "");
        }
        next_case();
    }
}

/* --- The DSP unit --------------------------------------------------------------- */

TEST_F(LilGenBuiltin, DspBuiltinsTable)
{
    opt_back_kx_cpu = 10;
    const int32_t LFX = ATTR_SIGNED_FIXED_4, FX = ATTR_SIGNED_FIXED_2, V = ATTR_VOID;
    struct Case {
        const char* what;
        std::function<ILNode*()> make;
        const char* want; /* every statement; reg92 is DSR, reg93 MOD */
        const char* value;
    };
    const Case cases[] = {
        /* MOD = ((p + n - 2) << 16) + (p & 0xFFFF); SR bit 10 set, bit 11 cleared */
        {"set_circ_x", [&] { return call("_builtin_set_circ_x", V, {var(1, PTR), constant(0x40, UI4)}); },
         "t1 := INT_COPY(t0)\nt2 := INT_ADD(t1, =64)\nt3 := INT_ADD(t2, #-2)\nt4 := LEFT_SHIFT(t3, #16)\n"
         "t5 := BITFIELD_GET(t1)\nt6 := INT_ADD(t5, t4)\nreg93 := SPECIAL_COPY(t6)\n"
         "t7 := SPECIAL_COPY(SR)\nt7 := AND(t7, =-3073)\nt7 := OR(t7, =1024)\nSR := SPECIAL_COPY(t7)\n",
         "-"},
        {"set_circ_y", [&] { return call("_builtin_set_circ_y", V, {var(1, PTR), var(2, UI4)}); },
         "t1 := INT_COPY(t0)\nt3 := INT_ADD(t1, t2)\nt4 := INT_ADD(t3, #-2)\nt5 := LEFT_SHIFT(t4, #16)\n"
         "t6 := BITFIELD_GET(t1)\nt7 := INT_ADD(t6, t5)\nreg93 := SPECIAL_COPY(t7)\n"
         "t8 := SPECIAL_COPY(SR)\nt8 := AND(t8, =-3073)\nt8 := OR(t8, =2048)\nSR := SPECIAL_COPY(t8)\n",
         "-"},
        /* both enable bits cleared, MOD left alone */
        {"clr_circ", [&] { return call("_builtin_clr_circ", V, {}); },
         "t0 := SPECIAL_COPY(SR)\nt0 := AND(t0, =-3073)\nSR := SPECIAL_COPY(t0)\n", "-"},
        /* the condition-select field, bits 1-3 of DSR, becomes 3 */
        {"set_cs", [&] { return call("_builtin_set_cs", V, {constant(3)}); },
         "t0 := SPECIAL_COPY(reg92)\nt0 := AND(t0, =-15)\nt0 := OR(t0, =6)\nreg92 := SPECIAL_COPY(t0)\n", "-"},
        /* the word taken over unchanged */
        {"long_as_lfixed", [&] { return call("_builtin_long_as_lfixed", LFX, {var(1, SI4)}); },
         "t1 := SPECIAL_COPY(t0)\n", "t1"},
        {"lfixed_as_long", [&] { return call("_builtin_lfixed_as_long", SI4, {var(1, LFX)}); },
         "t1 := SPECIAL_COPY(t0)\n", "t1"},
        /* one DSP operation each, defining DSR beside its result */
        {"pabs_lf", [&] { return call("_builtin_pabs_lf", LFX, {var(1, LFX)}); },
         "PAIR(t1, reg92) := LIL_DSP/1(t0)\n", "t1"},
        {"pdmsb_lf", [&] { return call("_builtin_pdmsb_lf", FX, {var(1, LFX)}); },
         "PAIR(t1, reg92) := LIL_DSP/8(t0)\n", "t1"},
        {"rndtof", [&] { return call("_builtin_rndtof", FX, {var(1, LFX)}); },
         "PAIR(t1, reg92) := LIL_DSP/13(t0)\n", "t1"},
        /* the value first, the count second; counts of -32..32 are immediates */
        {"psha 32", [&] { return call("_builtin_psha_lf", LFX, {var(1, LFX), constant(32)}); },
         "PAIR(t1, reg92) := LIL_DSP/14(t0, #32)\n", "t1"},
        {"psha -32", [&] { return call("_builtin_psha_lf", LFX, {var(1, LFX), constant(-32)}); },
         "PAIR(t1, reg92) := LIL_DSP/14(t0, #-32)\n", "t1"},
        /* any other count goes to the upper half of a DSP register */
        {"psha -33", [&] { return call("_builtin_psha_lf", LFX, {var(1, LFX), constant(-33)}); },
         "t0 := LOAD_CONSTANT(=-33)\nt1 := LEFT_SHIFT(t0, #16)\nt2 := SPECIAL_COPY(t1)\n"
         "PAIR(t4, reg92) := LIL_DSP/14(t3, t2)\n",
         "t4"},
        {"psha n", [&] { return call("_builtin_psha_lf", LFX, {var(1, LFX), var(2, SI4)}); },
         "t1 := LEFT_SHIFT(t0, #16)\nt2 := SPECIAL_COPY(t1)\nPAIR(t4, reg92) := LIL_DSP/14(t3, t2)\n", "t4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string value;
        EXPECT_EQ(joined(lowered(c.make(), CONTEXT_DEFAULT, &value)), c.want);
        EXPECT_EQ(value, c.value);
        next_case();
    }
}

TEST_F(LilGenBuiltin, DspSystemRegistersAsSysCode)
{
    /* with dsp_sys_code_set the register settings name the builtin */
    opt_back_kx_cpu = 10;
    opt_lilgen_dsp_sys_code_set = 1;
    const std::string s = joined(lowered(call("_builtin_set_circ_x", ATTR_VOID, {var(1, PTR), var(2, UI4)})));
    EXPECT_NE(s.find("reg93 := SYS_CODE(t"), std::string::npos) << s;
    EXPECT_NE(s.find("SR := SYS_CODE(t"), std::string::npos) << s;
    EXPECT_EQ(count({s}, "SPECIAL_COPY(t"), 0) << s;
    int named = 0;
    for (BBlock* b = pro; b; b = b->Sequence)
        if (b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST)
            for (ILNode* h : IL_Stmts(b)) {
                const ILNode* v = IL_Op(IL_Op(h, 1), 2);
                if (v && IL_Kind(v) == IL_SYS_CODE) {
                    const DictSymbol* f = IL_WordPtr<DictSymbol>(v, LIL_WORD_SYS_CODE_SYMBOL);
                    named += f && f->Ident && std::string(f->Ident->text) == "_builtin_set_circ_x";
                }
            }
    EXPECT_EQ(named, 2);
}

TEST_F(LilGenBuiltin, DspConditionSelectOutsideItsRangeEndsTheRun)
{
    /* a field value above 5 (message 2802), or not a constant (2803): status 7 */
    opt_back_kx_cpu = 10;
    EXPECT_EXIT(expand(call("_builtin_set_cs", ATTR_VOID, {constant(6)})), ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(expand(call("_builtin_set_cs", ATTR_VOID, {var(1, SI4)})), ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(expand(call("_builtin_set_cs", ATTR_VOID, {constant(-1)})), ::testing::ExitedWithCode(7), "");
}

/* A MIL DSP node of the fixed-point types: the operation code, the
 * comparison's condition (CompCode) and the __sat mark. */
static ILNode* dsp(int32_t code, int32_t attr, ILNode* a, ILNode* b = nullptr, int32_t comp = 0, bool sat = false)
{
    ILNode* n = b ? IrFixture::binary(IL_DSP, a, b) : IrFixture::unary(IL_DSP, a);
    lilSetNodeAttr(n, attr);
    if (sat) {
        const TypePair t = IL_GetNodeType(n);
        IL_SetNodeType(n, t.Attribute, t.TypeCode | TYPECODE_IS_SATURATE);
    }
    IL_SetWord32(n, 3, code);
    IL_SetWord32(n, 5, comp);
    return n;
}

/* --- Operations on fixed-point values ------------------------------------------ */

TEST_F(LilGenBuiltin, DspFixedPointOperations)
{
    opt_back_kx_cpu = 10;
    const int32_t LFX = ATTR_SIGNED_FIXED_4, FX = ATTR_SIGNED_FIXED_2;
    struct Case {
        const char* what;
        std::function<ILNode*()> make;
        const char* want; /* every statement, or the routine called; reg92 is DSR */
        const char* value;
    };
    const Case cases[] = {
        /* one DSP operation that defines DSR too; __sat marks it for the mode switch */
        {"add", [&] { return dsp(1, LFX, var(1, LFX), var(2, LFX)); }, "PAIR(t2, reg92) := LIL_DSP/2(t0, t1)\n", "t2"},
        {"sub sat", [&] { return dsp(7, LFX, var(1, LFX), var(2, LFX), 0, true); },
         "PAIR(t2, reg92) := LIL_DSP/16/sat(t0, t1)\n", "t2"},
        /* a __fixed operand of a long __fixed sum needs no shifting */
        {"mixed add", [&] { return dsp(1, LFX, var(1, FX), var(2, LFX)); }, "PAIR(t2, reg92) := LIL_DSP/2(t0, t1)\n", "t2"},
        /* zero operands: 0 - x is a negation, x + 0 is x */
        {"0 - x", [&] { return dsp(7, FX, constant(0, FX), var(2, FX)); }, "PAIR(t1, reg92) := LIL_DSP/11(t0)\n", "t1"},
        {"x + 0", [&] { return dsp(1, FX, var(1, FX), constant(0, FX)); }, "", "t0"},
        {"neg sat", [&] { return dsp(5, LFX, var(1, LFX), nullptr, 0, true); },
         "PAIR(t1, reg92) := LIL_DSP/11/sat(t0)\n", "t1"},
        /* __fixed products: PMULS, then the low half cleared for a __fixed result */
        {"fx * fx -> fx", [&] { return dsp(6, FX, var(1, FX), var(2, FX)); },
         "t2 := LIL_DSP/10(t0, t1)\nPAIR(t3, reg92) := LIL_DSP/15(t2, #0)\n", "t3"},
        {"fx * fx -> lfx", [&] { return dsp(6, LFX, var(1, FX), var(2, FX)); }, "t2 := LIL_DSP/10(t0, t1)\n", "t2"},
        /* conversions between the two fixed types */
        {"fx -> lfx", [&] { return dsp(3, LFX, var(1, FX)); }, "PAIR(t1, reg92) := LIL_DSP/6(t0)\n", "t1"},
        {"lfx -> fx", [&] { return dsp(3, FX, var(1, LFX)); }, "PAIR(t1, reg92) := LIL_DSP/15(t0, #0)\n", "t1"},
        /* an integer is -1.0 when negative, else 0; an unsigned one is 0 */
        {"int -> fx", [&] { return dsp(3, FX, var(1, SI4)); },
         "PAIR(t1, T) := LEFT_ROTATE(t0, #1)\nt2 := SPECIAL_COPY(T)\nPAIR(t3, T) := RIGHT_ROTATE(t2, #1)\n"
         "t4 := SPECIAL_COPY(t3)\n",
         "t4"},
        {"unsigned -> fx", [&] { return dsp(3, FX, var(1, UI4)); }, "PAIR(t0, reg92) := LIL_DSP/4\n", "t0"},
        /* the __fixed constant -0.5 is the word H'C0000000 */
        {"-0.5", [&] { return constant(0xC000, FX); }, "t0 := LOAD_CONSTANT(=-1073741824)\nt1 := SPECIAL_COPY(t0)\n",
         "t1"},
        /* comparisons of the register words; a zero operand is the TST form */
        {"lfx < fx", [&] { return dsp(2, SI4, var(1, LFX), var(2, FX), 1); },
         "t1 := SPECIAL_COPY(t0)\nPAIR(t3, reg92) := LIL_DSP/6(t2)\nt4 := SPECIAL_COPY(t3)\nT := INT_COMP(t4, t1)\n"
         "t5 := SPECIAL_COPY(T)\n",
         "t5"},
        {"fx == 0", [&] { return dsp(2, SI4, var(1, FX), constant(0, FX), 3); },
         "t1 := SPECIAL_COPY(t0)\nT := INT_COMP(t1, t1)\nt2 := SPECIAL_COPY(T)\n", "t2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ILNode* n = c.make();
        statement_of(n);
        const Result r = lilGenExpr(n, CONTEXT_DEFAULT);
        EXPECT_EQ(joined(statements()), c.want);
        EXPECT_EQ(show(r.part[0]), c.value);
        next_case();
    }
}

TEST_F(LilGenBuiltin, DspProductsAndQuotientsCallTheirRoutines)
{
    opt_back_kx_cpu = 10;
    const int32_t LFX = ATTR_SIGNED_FIXED_4, FX = ATTR_SIGNED_FIXED_2;
    struct Case {
        int32_t code, attr, operand;
        bool sat;
        const char* routine;
    } cases[] = {
        {6, LFX, LFX, false, "_pmul32"}, {6, LFX, LFX, true, "_pmul32_sat"}, {4, FX, FX, false, "_pdiv16"},
        {4, FX, FX, true, "_pdiv16_sat"}, {4, LFX, LFX, false, "_pdiv32"}, {4, LFX, LFX, true, "_pdiv32_sat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        ILNode* n = dsp(c.code, c.attr, var(1, c.operand), var(2, c.operand), 0, c.sat);
        statement_of(n);
        lilGenExpr(n, CONTEXT_DEFAULT);
        const std::vector<std::string> v = statements();
        EXPECT_EQ(count(v, std::string("MACHINE_CALL ") + c.routine + "("), 1) << joined(v);
        /* both operands and the result address on the stack, the result
         * popped; a long __fixed register goes through a copy of the stack
         * pointer, since the DSP transfers take only R2-R5 as address, a
         * __fixed as its 16 bits in a general register */
        EXPECT_EQ(count(v, "STORE(R15, #0)") + count(v, "STORE(t"), 3) << joined(v);
        EXPECT_EQ(count(v, "STORE(t"), c.operand == LFX ? 2 : 0) << joined(v);
        EXPECT_EQ(count(v, "LOAD(t"), 1) << joined(v);
        next_case();
    }
}

TEST_F(LilGenBuiltin, DspComparisonAsCondition)
{
    opt_back_kx_cpu = 10;
    ILNode* n = dsp(2, SI4, var(1, ATTR_SIGNED_FIXED_4), var(2, ATTR_SIGNED_FIXED_4), 0);
    statement_of(n);
    lilGenCondExp(n, CONTEXT_DEFAULT);
    const std::string s = joined(statements());
    EXPECT_NE(s.find("T := INT_COMP(t1, t3)"), std::string::npos) << s;
    EXPECT_NE(s.find("CONDITIONAL"), std::string::npos) << s;
    EXPECT_EQ(s.find("SPECIAL_COPY(T)"), std::string::npos) << s;
}

TEST_F(LilGenBuiltin, DspAccumulatorOperations)
{
    opt_back_kx_cpu = 10;
    const int32_t AC = ATTR_SIGNED_ACCUM_4, LAC = ATTR_SIGNED_ACCUM_8, FX = ATTR_SIGNED_FIXED_2;
    struct Case {
        const char* what;
        std::function<ILNode*()> make;
        EvalContext context;
        const char* want; /* every statement, or (one line) part of a statement that must be there */
        const char* value;
    };
    const Case cases[] = {
        /* the __fixed operand of an __accum sum is added as it is; in a DSP
         * register context the sum stays in the register */
        {"acc + (acc)fx", [&] { return dsp(1, AC, var(1, AC), dsp(3, AC, var(2, FX))); }, CONTEXT_DSP_REGISTER,
         "PAIR(t2, reg92) := LIL_DSP/2(t0, t1)\n", "t2"},
        {"(acc)fx + acc", [&] { return dsp(1, AC, dsp(3, AC, var(2, FX)), var(1, AC)); }, CONTEXT_DSP_REGISTER,
         "PAIR(t2, reg92) := LIL_DSP/2(t0, t1)\n", "t2"},
        /* elsewhere it comes back as the integer word: the register shifted down by 16 */
        {"acc + (acc)fx as word", [&] { return dsp(1, AC, var(1, AC), dsp(3, AC, var(2, FX))); }, CONTEXT_DEFAULT,
         "PAIR(t2, reg92) := LIL_DSP/2(t0, t1)\nPAIR(t3, reg92) := LIL_DSP/14(t2, #-16)\nt4 := SPECIAL_COPY(t3)\n",
         "t4"},
        /* an integer word negated as an integer (dsp_int_exp) */
        {"-acc", [&] { return dsp(5, AC, var(1, AC)); }, CONTEXT_DEFAULT,
         "PAIR(t1, reg92) := LIL_DSP/14(t0, #-16)\nt2 := SPECIAL_COPY(t1)\nt3 := INT_SUB(#0, t2)\n", "t3"},
        {"-lacc", [&] { return dsp(5, LAC, var(1, LAC)); }, CONTEXT_DSP_REGISTER, "LIL_DSP/11(", nullptr},
        /* two accumulators: the routines */
        {"acc + acc", [&] { return dsp(1, AC, var(1, AC), var(2, AC)); }, CONTEXT_DEFAULT, "MACHINE_CALL _padd24(", nullptr},
        {"lacc - lacc", [&] { return dsp(7, LAC, var(1, LAC), var(2, LAC)); }, CONTEXT_DEFAULT, "MACHINE_CALL _psub40(",
         nullptr},
        {"acc * acc", [&] { return dsp(6, AC, var(1, AC), var(2, AC)); }, CONTEXT_DEFAULT, "MACHINE_CALL _pmul24(", nullptr},
        {"lacc / lacc", [&] { return dsp(4, LAC, var(1, LAC), var(2, LAC)); }, CONTEXT_DEFAULT, "MACHINE_CALL _pdiv40(",
         nullptr},
        {"lacc <= lacc", [&] { return dsp(2, SI4, var(1, LAC), var(2, LAC), 5); }, CONTEXT_DEFAULT,
         "MACHINE_CALL _pcmple40(", nullptr},
        /* an __accum comparison compares the integer words */
        {"acc > acc", [&] { return dsp(2, SI4, var(1, AC), var(2, AC), 0); }, CONTEXT_DEFAULT, "T := INT_COMP(", nullptr},
        /* __accum to int rounds toward zero: a negative word is biased by 2^15 - 1 */
        {"(int)acc", [&] { return dsp(3, SI4, var(1, AC)); }, CONTEXT_DEFAULT, "t5 := AND(t4, =32767)", nullptr},
        /* the builtins on long __accum values are single DSP operations */
        {"pabs_la", [&] { return call("_builtin_pabs_la", LAC, {var(1, LAC)}); }, CONTEXT_DSP_REGISTER,
         "PAIR(t1, reg92) := LIL_DSP/1(t0)\n", "t1"},
        {"rndtoa", [&] { return call("_builtin_rndtoa", AC, {var(1, LAC)}); }, CONTEXT_DSP_REGISTER,
         "PAIR(t1, reg92) := LIL_DSP/13(t0)\n", "t1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ILNode* n = c.make();
        statement_of(n);
        const Result r = IL_Kind(n) == IL_CALL ? expand(n, c.context) : lilGenExpr(n, c.context);
        const std::string s = joined(statements());
        const std::string want = c.want;
        if (want.find('\n') == std::string::npos) {
            EXPECT_NE(s.find(want), std::string::npos) << s;
        } else {
            EXPECT_EQ(s, want);
        }
        if (c.value) {
            EXPECT_EQ(show(r.part[0]), c.value);
        }
        next_case();
    }
}
