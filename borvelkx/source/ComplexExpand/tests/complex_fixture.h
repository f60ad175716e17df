/* A function built in memory for the complex expansion tests, with a small
 * evaluator that runs the expanded MIL of its body over double values. */
#pragma once
#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "BackMain/commandline.h"
#include "ComplexExpand/complex_expand.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"

/* Builds a function of three blocks in memory, the middle one holding a test's statements, and
   evaluates the expanded trees over doubles. Tests make symbols and trees with the builders,
   append statements and call expand(), then check the result as text or run it. Running works on
   the state in vars and temps, keyed by symbol address and temporary number: set() seeds the parts
   of a complex variable, run() updates the maps and get() reads the parts back. Both set() and
   get() reach the parts through MemberList, so the symbol must have been split first. */
struct ComplexFixture : IrFixture {
    FunctionRecord root{};
    BBlock* body = nullptr;
    DictIdent* func_name = nullptr;

    void SetUp() override
    {
        func = FunctionRecord{};
        root = FunctionRecord{};
        unit = UnitDict{};
        /* The keys are symbol addresses, so a value left from an earlier set-up could be found
           under a new symbol that reuses the address. */
        vars.clear();
        temps.clear();
        /* an earlier test's symbols and trees are gone, their addresses free again */
        ComplexExpand_ResetUnit();
        IrFixture::SetUp();
        body = BBlock_New();
        /* The direct edge is removed so that every path from prologue to epilogue passes through
           the body. */
        BBlock_DeleteEdge(pro, epi);
        BBlock_Connect(pro, body, EDGE_UNCOND);
        BBlock_Connect(body, epi, EDGE_UNCOND);
        /* The Sequence chain is kept apart from the edges, so it is relinked by hand in both
           directions. */
        pro->Sequence = body; body->BackSequence = pro;
        body->Sequence = epi; epi->BackSequence = body;
        root.NextDecl = &func;
        unit_root = &root;
        func.Flags1 |= FR1_USES_COMPLEX;
        DictSymbol templ{};
        func.Symbol = Dict_NewSymbol(&templ);
        func.Symbol->Ident = Dict_NewIdent("f");
        opt_complex_exec = 1;
    }
    void TearDown() override
    {
        /* These options are globals that a test may change. Restoring them here keeps one test's
           setting out of the next, since SetUp sets only opt_complex_exec. */
        opt_complex_exec = 1;
        opt_complex_div_pattern = 1;
        opt_complex_pow_to_mul = 0;
        opt_complex_pow_abs_opt = 0;
        opt_complex_rapidcall = 0;
        opt_complex_coalescing = 0;
        CmdLine_DebugInfo = 0;
        /* root belongs to the fixture, so the global pointer must not outlive it. */
        unit_root = nullptr;
        IrFixture::TearDown();
    }

    /* --- Building ------------------------------------------------------------ */
    DictSymbol* symbol(const char* name, int32_t kind, uint32_t attribute, int32_t size)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        if (name)
            s->Ident = Dict_NewIdent(name);
        Sym_SetType(s, kind);
        Sym_SetKind(s, KIND_OBJECT);
        Sym_SetClass(s, CLASS_AUTO);
        s->Attribute = attribute;
        s->ByteOrBitSize = size;
        s->FuncNo = func.FuncNo;
        /* New symbols go to the head of the list, so the list runs from newest to oldest. */
        s->Next = func.AutoSymbolList;
        func.AutoSymbolList = s;
        return s;
    }
    DictSymbol* cvar(const char* name, int32_t precision = 1)
    {
        /* The size covers both parts: precision 0, 1 and 2 give 8, 16 and 32 bytes, twice what
           dvar gives for the same precision. */
        return symbol(name, ATTR_KIND_COMPLEX, (uint32_t)precision, 8 << precision);
    }
    DictSymbol* dvar(const char* name, int32_t precision = 1)
    {
        return symbol(name, ATTR_KIND_FLOAT, (uint32_t)precision, 4 << precision);
    }
    static ILNode* typed(int32_t kind, int32_t attr_kind, uint32_t attribute)
    {
        ILNode* n = IL_NewNode(kind);
        /* The attribute goes before the kind here, the reverse of this helper's own parameter
           order. */
        IL_SetNodeType(n, attribute, (uint32_t)attr_kind);
        return n;
    }
    static ILNode* id(DictSymbol* s)
    {
        /* Only the low three bits of the attribute, which hold the precision, pass to the node. */
        ILNode* n = typed(IL_ID, Sym_Type(s), s->Attribute & 7);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
        return n;
    }
    static ILNode* cx(int32_t kind, ILNode* a, ILNode* b = nullptr, int32_t precision = 1)
    {
        /* A null second operand selects the unary form. Only the new node is typed as complex; the
           operands keep their own types. */
        ILNode* n = b ? binary(kind, a, b) : unary(kind, a);
        IL_SetNodeType(n, (uint32_t)precision, ATTR_KIND_COMPLEX);
        return n;
    }
    /* A real value made complex. */
    static ILNode* to_complex(ILNode* real, int32_t precision = 1) { return cx(IL_CONV, real, nullptr, precision); }
    static ILNode* dconst(double v)
    {
        ILNode* n = typed(IL_CONST, ATTR_KIND_FLOAT, 1);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupFloatConst(ATTR_FLOAT_8, v));
        return n;
    }
    static ILNode* iconst(int32_t v)
    {
        uint32_t attribute = 0;
        /* This call also fills in attribute, so it has to come before the node is typed. */
        const int32_t kind = Attr_FromAttrCode(&attribute, ATTR_SIGNED_INT_4);
        ILNode* n = typed(IL_CONST, kind, attribute);
        /* The last argument is the upper half of the sign-extended value: -1 gives all ones in
           both halves, 5 gives 5 and 0. */
        IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)v, v < 0 ? ~0u : 0));
        return n;
    }
    static ILNode* cconst(double re, double im, int32_t precision = 1)
    {
        ILNode* n = typed(IL_CONST, ATTR_KIND_COMPLEX, (uint32_t)precision);
        Csym* c = Dict_NewCsym(ATTR_COMPLEX_12_OR(precision), 8 << precision);
        if (precision == 0) {
            /* Precision 0 stores two 4-byte floats, real part first, so the values are narrowed
               before the copy. */
            const float f[2] = {(float)re, (float)im};
            std::memcpy(c->ConstValue, f, 8);
        } else {
            const double d[2] = {re, im};
            std::memcpy(c->ConstValue, d, 16);
        }
        IL_SetWordPtr(n, IL_WORD_SYMBOL, c);
        return n;
    }
    /* Relies on the complex type codes being consecutive: precision 1 yields ATTR_COMPLEX_8 + 1. */
    static int32_t ATTR_COMPLEX_12_OR(int32_t precision) { return ATTR_COMPLEX_8 + precision; }
    ILNode* stmt(ILNode* s)
    {
        BBlock_InsertStmt(nullptr, s, body, 0);
        return s;
    }
    ILNode* assign(ILNode* l, ILNode* r) { return stmt(binary(IL_ASSIGN, l, r)); }
    void expand() { ComplexExpand(); }

    /* --- Inspecting ---------------------------------------------------------- */
    static std::vector<ILNode*> statements(const BBlock* b)
    {
        std::vector<ILNode*> v;
        /* Each list element is a header whose first operand is the statement tree. A block without
           statements gives an empty vector. */
        if (b->Stmt)
            for (ILNode* h : IL_Stmts(b)) v.push_back(IL_Op(h, 1));
        return v;
    }
    static std::string name(const DictSymbol* s)
    {
        return s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : std::string("?");
    }
    /* The tree as text: kinds, with the names of IDs and the values of constants. */
    static std::string text(const ILNode* n)
    {
        if (!n)
            return "-";
        const int32_t k = IL_Kind(n);
        if (k == IL_ID)
            return name(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL));
        /* All temporaries print alike, so a text comparison cannot tell two of them apart. */
        if (k == IL_TEMP)
            return "t";
        if (k == IL_CONST) {
            const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
            const TypePair t = IL_GetNodeType(n);
            if (Attr_KindOfTypeCode(t.TypeCode) == ATTR_KIND_FLOAT) {
                double d = 0;
                /* The stored width decides how the bytes are read; a 4-byte constant is read as
                   float and then widened. */
                if (c->ByteSize == 4) {
                    float f;
                    std::memcpy(&f, c->ConstValue, 4);
                    d = f;
                } else {
                    std::memcpy(&d, c->ConstValue, 8);
                }
                char b[32];
                /* %g keeps six significant digits and drops trailing zeros, so 2.0 prints as "2"
                   and 1.0/3 as "0.333333". */
                std::snprintf(b, sizeof b, "%g", d);
                return b;
            }
            return "const";
        }
        std::string s = IL_KindName(k);
        s += "(";
        const int shape = IL_Shape(n);
        bool first = true;
        if (shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY) {
            /* The shape value serves as one more than the operand count. Null operands are skipped
               without a mark, so the text does not show which position was empty. */
            for (int i = 1; i < shape; ++i) {
                if (!IL_Op(n, i))
                    continue;
                s += first ? "" : ",";
                first = false;
                s += text(IL_Op(n, i));
            }
        } else if (shape == IL_SHAPE_LIST) {
            for (ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e)) {
                s += first ? "" : ",";
                first = false;
                s += text(e);
            }
        }
        return s + ")";
    }
    /* Covers the body block only; for another block, call statements() on it. */
    std::vector<std::string> body_text() const
    {
        std::vector<std::string> v;
        for (ILNode* s : statements(body))
            v.push_back(text(s));
        return v;
    }

    /* --- Running --------------------------------------------------------------- */
    std::map<const DictSymbol*, double> vars;
    std::map<int32_t, double> temps;

    void set(DictSymbol* complex_symbol, std::complex<double> v)
    {
        vars[complex_symbol->MemberList] = v.real();
        vars[complex_symbol->MemberList->Next] = v.imag();
    }
    std::complex<double> get(const DictSymbol* complex_symbol)
    {
        /* at() throws if a part was never set or stored, so a missing assignment does not pass as
           zero. */
        return {vars.at(complex_symbol->MemberList), vars.at(complex_symbol->MemberList->Next)};
    }
    double value(const ILNode* n)
    {
        switch (IL_Kind(n)) {
        case IL_ID: {
            auto it = vars.find(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL));
            /* The expectation does not stop the test, so NAN is returned to let the evaluation
               finish. */
            EXPECT_NE(it, vars.end()) << "unset variable " << text(n);
            return it == vars.end() ? NAN : it->second;
        }
        case IL_TEMP: {
            auto it = temps.find(IL_Word32(n, IL_WORD_TEMP));
            EXPECT_NE(it, temps.end()) << "unset temporary";
            return it == temps.end() ? NAN : it->second;
        }
        case IL_CONST: {
            const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
            double d;
            /* Reads eight bytes whatever the node's type, so the constant has to be a double. */
            std::memcpy(&d, c->ConstValue, 8);
            return d;
        }
        case IL_ADD: return value(IL_Op(n, 1)) + value(IL_Op(n, 2));
        case IL_SUB: return value(IL_Op(n, 1)) - value(IL_Op(n, 2));
        case IL_MUL: return value(IL_Op(n, 1)) * value(IL_Op(n, 2));
        case IL_DIV: return value(IL_Op(n, 1)) / value(IL_Op(n, 2));
        case IL_MINUS: return -value(IL_Op(n, 1));
        case IL_ABS: return std::fabs(value(IL_Op(n, 1)));
        case IL_COMP: {
            const double a = value(IL_Op(n, 1)), b = value(IL_Op(n, 2));
            /* The relation is kept in a word of the node, not in an operand. The result becomes
               1.0 or 0.0, which the IL_IF case in run() tests against zero. */
            switch (IL_Word32(n, CX_WORD_COMP_RELATION)) {
            case CX_COMP_GT: return a > b;
            case CX_COMP_LT: return a < b;
            case CX_COMP_NE: return a != b;
            case CX_COMP_EQ: return a == b;
            case CX_COMP_GE: return a >= b;
            /* Any relation not listed above is evaluated as less-or-equal. */
            default: return a <= b;
            }
        }
        default: ADD_FAILURE() << "cannot evaluate " << text(n); return NAN;
        }
    }
    void store(const ILNode* target, double v)
    {
        if (IL_Kind(target) == IL_ID)
            vars[IL_WordPtr<DictSymbol>(target, IL_WORD_SYMBOL)] = v;
        else if (IL_Kind(target) == IL_TEMP)
            temps[IL_Word32(target, IL_WORD_TEMP)] = v;
        else
            ADD_FAILURE() << "cannot store into " << text(target);
    }
    /* Runs from the body block along the edges to the function's epilogue. */
    void run()
    {
        int steps = 0;
        /* The limit of 100 blocks ends the run even if the edges form a loop. */
        for (BBlock* b = body; b && b != epi && steps < 100; ++steps) {
            BBlock* next = nullptr;
            for (ILNode* s : statements(b)) {
                if (IL_Kind(s) == IL_ASSIGN) {
                    store(IL_Op(s, 1), value(IL_Op(s, 2)));
                } else if (IL_Kind(s) == IL_IF) {
                    /* A nonzero condition follows the taken edge: 3 > 2 evaluates to 1.0 and
                       selects EDGE_TAKEN. */
                    const int want = value(IL_Op(s, 1)) != 0 ? EDGE_TAKEN : EDGE_NOT_TAKEN;
                    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                        if (e->Kind == want)
                            next = e->BBlock_;
                } else {
                    ADD_FAILURE() << "cannot run " << text(s);
                }
            }
            /* Without a branch target the block must have exactly one successor. If it has none,
               next stays null and the run ends. */
            if (!next) {
                EXPECT_EQ(BBlock_NumSucc(b), 1);
                next = b->HeadSuccList ? b->HeadSuccList->BBlock_ : nullptr;
            }
            b = next;
        }
    }
};
