/* The fixture of the code selectors' tests on hand-built allocated LIL: each
 * case is a LIL node whose leaves already name their registers, and the
 * pseudo-code lines it becomes.  Expected lines are the instruction forms the
 * target's rules call for (the compare, branch, call and arithmetic forms of
 * the instruction set), not this code's output.  Every case of the case tables
 * also runs on every KX model (pg_sel_flow_test.cpp), and every code it
 * emits there must be one the machine description gives that model.  A case
 * is a row of data: its builder is a plain function. */
#ifndef BORVELKX_KXPSEUDOGEN_TESTS_PG_SELECTOR_TEST_H
#define BORVELKX_KXPSEUDOGEN_TESTS_PG_SELECTOR_TEST_H

#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "KXLilGen/lil_gen.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pg_selectors.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "MD/md.h"
#include "MD/tests/md_builder.h"
#include "cmn/cominf.h"

namespace pgsel {

/* Text helpers of the dump lines. */
inline bool IsWordChar(char c) { return std::isalnum((unsigned char)c) || c == '_'; }
/* Every whole word `word` of s replaced by `by`; with not_before_paren, not
 * where a '(' follows. */
inline std::string ReplaceWord(const std::string& s, const std::string& word, const std::string& by,
                               bool not_before_paren = false)
{
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const bool at = s.compare(i, word.size(), word) == 0 && (i == 0 || !IsWordChar(s[i - 1])) &&
                        (i + word.size() == s.size() || !IsWordChar(s[i + word.size()])) &&
                        !(not_before_paren && i + word.size() < s.size() && s[i + word.size()] == '(');
        if (at) {
            out += by;
            i += word.size();
        } else {
            out += s[i++];
        }
    }
    return out;
}
/* "symbol=" with its blanks and hexadecimal identity becomes "symbol". */
inline std::string MaskSymbols(const std::string& s)
{
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        if (s.compare(i, 7, "symbol=") == 0) {
            size_t j = i + 7;
            while (j < s.size() && s[j] == ' ')
                ++j;
            size_t k = j;
            while (k < s.size() && std::isxdigit((unsigned char)s[k]) && !std::isupper((unsigned char)s[k]))
                ++k;
            if (k > j) {
                out += "symbol";
                i = k;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}
/* Every run of white space becomes one blank. */
inline std::string CollapseSpaces(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::isspace((unsigned char)s[i])) {
            if (i == 0 || !std::isspace((unsigned char)s[i - 1]))
                out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

/* The COMINF settings of each model after the option processor has resolved
 * -cpu (processor kind, FPU bits, advance mode, DSP), and its model index. */
struct Model {
    const char* name;
    int32_t index;
    int16_t cpu;
    int8_t fpu;
    uint8_t advance;
    uint8_t dsp;
};
inline const Model kModels[] = {
    {"KXA", MD_MODEL_KXA, 0, 0, 0, 0},       {"KXB", MD_MODEL_KXB, 1, 0, 0, 0},
    {"KXBF", MD_MODEL_KXBF, 1, 7, 0, 0},     {"KXBDSP", MD_MODEL_KXBDSP, 1, 0, 0, 1},
    {"KXD", MD_MODEL_KXD, 2, 0, 0, 0},       {"KXDDSP", MD_MODEL_KXDDSP, 2, 0, 0, 1},
    {"KXE", MD_MODEL_KXE, 4, 7, 0, 0},       {"KXGL", MD_MODEL_KXGL, 2, 0, 1, 0},
    {"KXGLDSP", MD_MODEL_KXGLDSP, 2, 0, 1, 1}, {"KXG", MD_MODEL_KXG, 4, 7, 1, 0},
    {"KXM", MD_MODEL_KXM, 1, 0, 2, 0},       {"KXMFPU", MD_MODEL_KXMFPU, 1, 5, 2, 0},
};
inline const Model& ModelNamed(const std::string& name)
{
    for (const Model& m : kModels)
        if (name == m.name)
            return m;
    ADD_FAILURE() << "no model " << name;
    return kModels[0];
}

/* What a case needs of the model. */
enum Needs { ANY, FPU_SINGLE, FPU_DOUBLE, EXTENDED, DSP, UNALIGNED_LOAD, NOT_FIRST, DYNAMIC_SHIFT, S_BIT, VECTOR_UNIT, NEWEST_UNIT, OPERAND_CACHE, INSTRUCTION_CACHE, MMU, FPU_VECTOR, FPU_SINGLE_ONLY, DSP_LATEST };
inline bool ModelFits(const Model& m, Needs n)
{
    switch (n) {
    case FPU_SINGLE: return (m.fpu & 4) != 0;
    case FPU_DOUBLE: return m.cpu == 4 || (m.cpu == 1 && (m.advance & 2) && (m.fpu & 4));
    case EXTENDED: return m.cpu == 1 && (m.advance & 2);
    case DSP: return m.dsp != 0;
    case DSP_LATEST: return m.dsp != 0 && m.cpu == 2 && (m.advance & 1); /* LDRC */
    case NOT_FIRST: return m.cpu != 0;
    case VECTOR_UNIT: return m.cpu == 4;
    case OPERAND_CACHE: return m.cpu == 4 || (m.cpu == 2 && (m.advance & 1));
    case INSTRUCTION_CACHE: return (m.cpu == 2 || m.cpu == 4) && (m.advance & 1);
    case NEWEST_UNIT: return m.cpu == 4 && (m.advance & 1);
    case MMU: return m.cpu == 2 || m.cpu == 4; /* LDTLB */
    case FPU_VECTOR: return m.cpu == 4;         /* FRCHG */
    case FPU_SINGLE_ONLY: return (m.fpu & 4) && m.cpu != 4 && !(m.cpu == 1 && (m.advance & 2));
    case DYNAMIC_SHIFT: return m.cpu >= 2 || (m.cpu == 1 && (m.advance & 2));
    case S_BIT: return m.cpu >= 2; /* SETS and CLRS: the models from KXD on without the extended set */
    case UNALIGNED_LOAD: return (m.cpu == 2 || m.cpu == 4) && (m.advance & 1); /* the models from KXGL on */
    default: return true;
    }
}

struct SelectorTest : MdFixture {
    COMINF record{};
    COMINF* saved_record = nullptr;
    PGRegisterAttribute saved[101];
    int32_t saved_adjust = 0, saved_tail = 0, saved_nop = 0, saved_extend = 0, saved_live = 0, saved_lopt_extend = 0, saved_single = 0;
    std::deque<DictSymbol> symbols;
    std::deque<Csym> csyms;

    void SetUp() override
    {
        MdFixture::SetUp();
        PGInitRegisterTables();
        std::memcpy(saved, PG_RegisterAttributes, sizeof saved);
        saved_adjust = opt_pseudo_pseudo_adjust_stack;
        saved_tail = opt_pseudo_pseudo_tail_call;
        saved_nop = opt_pseudo_support_nop;
        saved_extend = opt_pseudo_pseudo_extend;
        saved_live = opt_pseudo_register_live_range_information;
        opt_pseudo_pseudo_adjust_stack = 0;
        opt_pseudo_pseudo_extend = 1;
        opt_pseudo_support_nop = 0;
        opt_pseudo_pseudo_tail_call = 0;
        saved_single = opt_pseudo_no_single_precision_arithmetic;
        saved_lopt_extend = opt_lopt_generates_all_necessary_sign_extension;
        saved_record = KX_Cominf;
        KX_Cominf = &record;
        use("KXB");
        PG_ResetFunctionFacts();
        PG_Driver = PGDriverState{};
        PS_Emitter = PsEmitter{};
        PS_set_emit_append();
        PG_label_begin_unit();
        PGLabelBeginFunction(0);
        pgResetRegisterState();
    }
    void TearDown() override
    {
        std::memcpy(PG_RegisterAttributes, saved, sizeof saved);
        opt_pseudo_pseudo_adjust_stack = saved_adjust;
        opt_pseudo_pseudo_tail_call = saved_tail;
        opt_pseudo_support_nop = saved_nop;
        opt_pseudo_pseudo_extend = saved_extend;
        opt_pseudo_register_live_range_information = saved_live;
        opt_lopt_generates_all_necessary_sign_extension = saved_lopt_extend;
        opt_pseudo_no_single_precision_arithmetic = saved_single;
        KX_Cominf = saved_record;
        PGArgRegsBusy = PGR0Busy = PGR1Busy = 0;
        PS_mgr_reset();
        PG_label_drop_block_map();
        PG_call_list_end(); /* an entry function's list, left open by a case that stops early */
        MdFixture::TearDown();
    }
    void use(const Model& m)
    {
        record = COMINF{};
        record.cpu_type = m.cpu;
        record.fpu_type = m.fpu;
        record.advance_mode = m.advance;
        record.dsp_option = m.dsp;
    }
    void use(const char* name) { use(ModelNamed(name)); }
    void restart()
    {
        PS_mgr_reset();
        pgResetRegisterState();
        PG_Driver = PGDriverState{};
    }

    /* --- Leaves: LIL registers R0 = 1 .. R15 = 16, SR_T = 17, DRn = 60 + n/2, FRn = 68 + n. */
    static ILNode* R(int n) { return reg(n + 1); }
    static ILNode* T() { return reg(17); }
    /* The LIL's own names: the T bit is part 0 of SR, the status register the whole of it. */
    static ILNode* SrT() { return reg(18, 0); }
    static ILNode* Sr() { return reg(18, KXREG_PART_WHOLE); }
    static ILNode* FR(int n) { return reg(68 + n); }
    static ILNode* DR(int n) { return reg(60 + n / 2, 4); }
    static ILNode* Imm(int64_t v, int need_revise = 0, bool always = false)
    {
        ILNode* n = imm(v);
        Lil_SetField(n, LF_NeedRevise, need_revise);
        if (always)
            IL_SetWord(n, LIL_WORD_IMMEDIATE_FLAGS, 1);
        return n;
    }
    static ILNode* stmt(ILNode* expression)
    {
        ILNode* h = IL_NewNode(IL_LIL_STMT_HEAD);
        IL_SetOp(h, 1, expression);
        IL_SetParent(expression, h);
        return h;
    }
    static ILNode* Pair(ILNode* a, ILNode* b) { return list(IL_PAIR, {a, b}); }
    static ILNode* Op(int kind, std::initializer_list<ILNode*> operands, int attr_size = 4, bool is_signed = true)
    {
        ILNode* n = op(kind, operands);
        IL_SetNodeType(n, int_attr(attr_size, is_signed), ATTR_KIND_INTEGER);
        return n;
    }
    static ILNode* FOp(int kind, std::initializer_list<ILNode*> operands, bool dbl)
    {
        return op(kind, operands, true, dbl);
    }
    static ILNode* Compare(int condition, bool logical, ILNode* a, ILNode* b)
    {
        ILNode* n = Op(IL_INT_COMP, {a, b});
        Lil_SetField(n, LF_IntCompType, condition);
        Lil_SetField(n, LF_IntCompIsLogical, logical ? 1 : 0);
        return n;
    }
    DictSymbol* Symbol(const char* name)
    {
        symbols.emplace_back();
        DictSymbol* s = &symbols.back();
        std::memset(s, 0, sizeof *s);
        s->Ident = Dict_NewIdent(name);
        return s;
    }
    ILNode* Id(DictSymbol* s)
    {
        ILNode* n = IL_NewNode(IL_LIL_ID);
        type_int(n);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
        return n;
    }
    /* A call: its arguments (value leaves) and callee. */
    ILNode* Call(std::initializer_list<ILNode*> args, ILNode* callee, DictSymbol* routine = nullptr)
    {
        ILNode* l = IL_NewNode(IL_ARG_REG_LIST);
        for (ILNode* a : args)
            IL_ListAppend(l, op(IL_ARG_REG, {a}));
        ILNode* c = op(IL_MACHINE_CALL, {l, callee});
        IL_SetWordPtr(c, LIL_WORD_CALL_SYMBOL, routine);
        return c;
    }

    /* --- The stream as lines: "NAME operands", labels "L<n>:", symbol identities masked. */
    static std::string Line(const PseudoCode* p)
    {
        char* text = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&text, &size);
        PG_DumpRecord(f, p);
        std::fclose(f);
        std::string s(text, size);
        std::free(text);
        const size_t colon = s.find(" : ");
        if (colon != std::string::npos && colon < 8)
            s = s.substr(colon + 3);
        s = MaskSymbols(s);
        /* the dump leaves out the immediate of the forms without a destination register */
        const PsTemplateRow& row = PS_TemplateTable[p->Code < PS_PSEUDO_OP ? p->Code : 0];
        if (p->Code != PS_PSEUDO_OP && row.imm && !row.reg1 && s.find(" " + std::to_string(p->Imm) + ",") == std::string::npos) {
            while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
                s.pop_back();
            s += " #" + std::to_string(p->Imm);
        }
        s = CollapseSpaces(s);
        while (!s.empty() && s.front() == ' ')
            s.erase(0, 1);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    static std::vector<std::string> Lines()
    {
        std::vector<std::string> v;
        for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next) {
            if (p->Code == PS_PSEUDO_OP && !PS_IsPseudoOp(p, PS_LABEL))
                continue;
            v.push_back(Line(p));
        }
        return v;
    }
    static std::string Joined()
    {
        std::string s;
        for (const std::string& l : Lines())
            s += (s.empty() ? "" : "; ") + l;
        return s;
    }
    static std::vector<const PseudoCode*> Instructions()
    {
        std::vector<const PseudoCode*> v;
        for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next)
            if (p->Code != PS_PSEUDO_OP)
                v.push_back(p);
        return v;
    }
};

/* One selector case: the model it is written for, what it needs of a model to
 * be valid there, the LIL it builds and runs, and the lines it gives. */
struct Case {
    const char* name;
    const char* model;
    Needs needs;
    void (*run)(SelectorTest&);
    const char* expected;
};

inline ILNode* Assign(ILNode* dest, ILNode* value) { return MdFixture::assign(dest, value); }
inline void RunAssign(ILNode* dest, ILNode* value) { PGAssignNode(Assign(dest, value)); }

/* LIL register numbers of the registers that are not general: GBR, XMTRX, A0, X0. */
enum { LIL_GBR = 56, LIL_XMTRX = 52, LIL_X0 = 84, LIL_A0 = 88 };

/* A LOAD or STORE of the given width from base plus offset. */
inline ILNode* Memory(int kind, ILNode* base, ILNode* offset, int size, int type_kind = ATTR_KIND_INTEGER,
               bool sign_extended = true)
{
    ILNode* n = MdFixture::ternary(kind, base, offset, nullptr);
    if (type_kind == ATTR_KIND_FLOAT)
        MdFixture::type_float(n, size == 8);
    else if (type_kind == ATTR_KIND_INTEGER)
        IL_SetNodeType(n, MdFixture::int_attr(size), ATTR_KIND_INTEGER);
    else
        IL_SetNodeType(n, MdFixture::int_attr(size), (uint32_t)type_kind);
    Lil_SetField(n, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, size);
    if (kind == IL_LOAD)
        Lil_SetField(n, LF_IsSignExtended, sign_extended ? 1 : 0);
    return n;
}
inline ILNode* Load(ILNode* base, ILNode* offset, int size, int type_kind = ATTR_KIND_INTEGER, bool sign_extended = true)
{
    return Memory(IL_LOAD, base, offset, size, type_kind, sign_extended);
}
inline void RunStore(ILNode* store, ILNode* value) { PGAssignNode(Assign(store, value)); }
inline ILNode* Store(ILNode* base, ILNode* offset, int size, int type_kind = ATTR_KIND_INTEGER)
{
    return Memory(IL_STORE, base, offset, size, type_kind);
}
inline ILNode* With(ILNode* n, void (*f)(ILNode*))
{
    f(n);
    return n;
}
inline ILNode* Vector(int first)
{
    using S = SelectorTest;
    return S::list(IL_PAIR, {S::FR(first), S::FR(first + 1), S::FR(first + 2), S::FR(first + 3)});
}

inline ILNode* LoadConstant(ILNode* operand, int size = 4, bool is_signed = true)
{
    return SelectorTest::Op(IL_LOAD_CONSTANT, {operand}, size, is_signed);
}

inline ILNode* Flagged(ILNode* n, void (*f)(ILNode*))
{
    f(n);
    return n;
}
/* LIL register numbers of special registers: SR 18 (as a whole), MACH 19, MACL 20,
 * PR 21, FPUL 23, TBR 101, the S bit 98. */
enum { LIL_MACH = 19, LIL_MACL = 20, LIL_PR = 21, LIL_FPUL = 23, LIL_TBR = 101, LIL_S = 98 };

inline ILNode* Convert(int format, ILNode* source, bool to_double)
{
    ILNode* n = SelectorTest::FOp(IL_FLOAT_CONVERT, {source}, to_double);
    Lil_SetField(n, LF_ConvertFormat, format);
    return n;
}

inline ILNode* Combine(ILNode* first, ILNode* second, int type = 0)
{
    ILNode* n = MdFixture::list(IL_COMBINE, {first, second});
    Lil_SetField(n, LF_CombineType, type);
    return n;
}
/* reg = reg + k */
inline ILNode* Update(ILNode* (*reg)(), int k, int stack_size = 0)
{
    ILNode* add = SelectorTest::Op(IL_INT_ADD, {reg(), SelectorTest::Imm(k)});
    IL_SetWord32(add, LIL_WORD_INT_ADD_STACK_SIZE, stack_size);
    return Assign(reg(), add);
}
inline ILNode* R4() { return SelectorTest::R(4); }
inline ILNode* R5() { return SelectorTest::R(5); }
inline ILNode* R3() { return SelectorTest::R(3); }
inline ILNode* R15() { return SelectorTest::R(15); }
inline ILNode* XBus(ILNode* n)
{
    IL_SetHeader(n, IL_Header(n) | (1u << 23));
    return n;
}

enum { LIL_VBR = 57 };

inline ILNode* SysCode(SelectorTest& t, const char* name, ILNode* operand)
{
    ILNode* n = SelectorTest::op(IL_SYS_CODE, {operand});
    IL_SetWordPtr(n, LIL_WORD_SYS_CODE_SYMBOL, t.Symbol(name));
    return n;
}
inline ILNode* MemDirect(int code, int value, ILNode* base, ILNode* index)
{
    ILNode* n = SelectorTest::Op(IL_MEM_DIRECT, {base, index}, 1, false);
    Lil_SetField(n, LF_MemDirectCode, code);
    Lil_SetField(n, LF_MemDirectValue, value);
    return n;
}
inline ILNode* BitOp(int code, ILNode* target, ILNode* bit)
{
    ILNode* n = SelectorTest::Op(IL_BIT_OP, {target, bit});
    Lil_SetField(n, LF_BitOpCode, code);
    return n;
}
inline ILNode* LilMem(ILNode* base, ILNode* disp)
{
    ILNode* n = SelectorTest::Op(IL_LIL_MEM, {base, disp}, 1, false);
    Lil_SetField(n, LF_LilMemByteSize, 1);
    return n;
}

enum { LIL_FPSCR = 22 };

inline ILNode* MachineCode(int number, std::initializer_list<ILNode*> operands)
{
    ILNode* n = SelectorTest::Op(IL_MACHINE_CODE, operands);
    Lil_SetField(n, LF_MachineCodeOpCode, number);
    return n;
}
inline void RunCode(ILNode* code) { PGMachineCodeNode(code, nullptr); }

/* LIL register codes of the DSP registers and the repeat counter. */
enum { LIL_DX0 = 84, LIL_DX1, LIL_DY0, LIL_DY1, LIL_DA0, LIL_DA1, LIL_DM0, LIL_DM1, LIL_RC = 99 };

inline ILNode* Dsp(int code, ILNode* a, ILNode* b, ILNode* carry = nullptr)
{
    ILNode* n = SelectorTest::op(IL_LIL_DSP, {a, b, carry});
    Lil_SetField(n, LF_LilDspCode, code);
    return n;
}
/* an accumulator as a whole is its part 4; part 0 names its guard bits */
inline ILNode* D(int lil) { return SelectorTest::reg(lil, lil == LIL_DA0 || lil == LIL_DA1 ? 4 : 0); }

inline void ExpectCase(SelectorTest& t, const Case& c)
{
    t.use(c.model);
    t.restart();
    opt_pseudo_no_single_precision_arithmetic = 0;
    c.run(t);
    EXPECT_EQ(SelectorTest::Joined(), c.expected) << c.name;
}

/* A table over the given elements: {label, value} entries, {label, low, high} ranges. */
struct Element {
    int32_t label, low, high;
    bool range;
};
inline ILNode* BranchTable(ILNode* index, int32_t default_label, const std::vector<Element>& elements)
{
    ILNode* l = IL_NewNode(IL_BRANCH_ENTRY_LIST);
    IL_SetWord32(l, IL_WORD_BRANCH_DEFAULT, default_label);
    for (const Element& e : elements) {
        ILNode* n = IL_NewNode(e.range ? IL_ENTRY_RANGE : IL_BRANCH_ENTRY);
        IL_SetWord32(n, IL_WORD_LABEL_NO, e.label);
        if (e.range) {
            IL_SetWord32(n, LIL_WORD_ENTRY_RANGE_HIGH, e.high);
            IL_SetWord32(n, LIL_WORD_ENTRY_RANGE_LOW, e.low);
        } else {
            IL_SetWord32(n, LIL_WORD_BRANCH_ENTRY_VALUE, e.low);
        }
        IL_ListAppend(l, n);
    }
    return MdFixture::binary(IL_BRANCH_TABLE, index, l);
}

/* The case tables, one per group of selectors. */
std::span<const Case> IntegerCases();
std::span<const Case> FloatCompareCases();
std::span<const Case> MemoryCases();
std::span<const Case> ConstantCases();
std::span<const Case> ArithmeticCases();
std::span<const Case> FloatCases();
std::span<const Case> CombineCases();
std::span<const Case> SystemCases();
std::span<const Case> MachineCodeCases();
std::span<const Case> DspCases();

} // namespace pgsel

#endif
