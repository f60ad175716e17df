/*
 * Constant-load expansion after allocation: a load of an integer constant
 * that the 8-bit immediate move cannot take, which would come from the
 * literal pool, is built from immediate moves, shifts, adds and zero
 * extensions.  Outside inline mode (lopt,const_load_option 1 or a
 * compilation for speed) only the two-statement forms are made, so the code
 * does not grow; a constant whose only use is a 1- or 2-byte store becomes
 * the sign-extended immediate of the same low bytes.  The KXM models load
 * up to 20 bits with one move and bits 8 to 27 with the shifted move, so
 * there only the wider values are split (and, under
 * lopt,divide_movi20_or_movi20s_into_two_commands, the values the general
 * rules make into two statements go that way instead of a 20-bit move).
 * Works on the allocated registers' reference leaves.
 */
#include "KXLOPT/PEEPHOLE/loptconst.h"

#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

bool inline_mode() { return opt_lopt_const_load_option == 1 || (KX_Cominf && KX_Cominf->speed == 1); }

/* The destination's single use is the whole source of a store of `size`
 * bytes. */
bool store_use(ILNode* d, int32_t size)
{
    if (!d || !isRefPoint(d) || RP_Kind(RP(d)) != REF_DEFINE)
        return false;
    ILNode* use = getUniqUseRefPoint(d);
    if (!use)
        return false;
    ILNode* s = IL_Parent(use);
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || IL_Op(s, 2) != use)
        return false;
    const ILNode* dst = IL_Op(s, 1);
    return dst && IL_Kind(dst) == IL_STORE && Lil_GetField(dst, LF_StoreByteSize) == size;
}

/* One step of a sequence. */
struct Step {
    enum Kind { LOAD, LOAD_UP20, SHIFT, ADD, NOT, ZERO_EXT } kind;
    int32_t k;
};

/* The quotient and remainder by 256, the remainder with the sign of v. */
void by256(int32_t v, int32_t* h, int32_t* r)
{
    *r = v % 256;
    *h = (v - *r) / 256;
}

/* The upper-half rules for u, the steps before the final shift by 16;
 * false when u stays a literal. */
bool upper_half(int32_t u, bool rich, std::vector<Step>* out)
{
    int32_t h2, r2;
    by256(u, &h2, &r2);
    if (u >= 1 && u <= 127)
        *out = {{Step::LOAD, u}};
    else if (u >= 128 && u <= 255)
        *out = {{Step::LOAD, u - 256}, {Step::ZERO_EXT, 8}};
    else if (r2 == 0)
        *out = {{Step::LOAD, h2}, {Step::SHIFT, 8}};
    else if (u >= 257 && u <= 511 && u % 4 == 0)
        *out = {{Step::LOAD, u / 4}, {Step::SHIFT, 2}};
    else if (!rich)
        return false;
    else if (u >= 32640 && u <= 32766)
        *out = {{Step::LOAD, 127}, {Step::SHIFT, 8}, {Step::ADD, 127}, {Step::ADD, u - 32639}};
    else if (u == 32767)
        *out = {{Step::LOAD, -128}, {Step::SHIFT, 8}, {Step::NOT, 0}};
    else if (r2 >= -128 && r2 <= 127)
        *out = {{Step::LOAD, h2}, {Step::SHIFT, 8}, {Step::ADD, r2}};
    else if (r2 >= 128 && u <= 32766)
        *out = {{Step::LOAD, h2 + 1}, {Step::SHIFT, 8}, {Step::ADD, r2 - 256}};
    else if (r2 <= -129)
        *out = {{Step::LOAD, h2 - 1}, {Step::SHIFT, 8}, {Step::ADD, r2 + 256}};
    else
        return false;
    out->push_back({Step::SHIFT, 16});
    return true;
}

/* What the rules make of a value. */
struct Plan {
    enum Result { KEEP, IMMEDIATE, SEQUENCE } result = KEEP;
    int32_t immediate = 0;  /* IMMEDIATE: the new operand */
    std::vector<Step> steps; /* SEQUENCE */
    bool counts = false;    /* a rewrite that expandLoadConst reports */
    bool message = false;   /* a rule after which the KXM message is written */
};

/* The general rules, the first that applies deciding. */
Plan general_rules(int32_t v, ILNode* d)
{
    Plan p;
    const bool rich = inline_mode();
    int32_t h, r;
    by256(v, &h, &r);
    auto seq = [&](std::vector<Step> s) {
        p.result = Plan::SEQUENCE;
        p.steps = std::move(s);
        p.message = true;
    };
    if (v >= -128 && v <= 127)
        return p;
    if (v >= 128 && v <= 255) {
        if (store_use(d, 1)) {
            p.result = Plan::IMMEDIATE;
            p.immediate = v - 256;
            p.counts = true;
        } else {
            seq({{Step::LOAD, v - 256}, {Step::ZERO_EXT, 8}});
        }
        return p;
    }
    if (v >= 257 && v <= 511 && v % 4 == 0)
        seq({{Step::LOAD, v / 4}, {Step::SHIFT, 2}});
    else if (v >= 32640 && v <= 32766 && rich)
        seq({{Step::LOAD, 127}, {Step::SHIFT, 8}, {Step::ADD, 127}, {Step::ADD, v - 32639}});
    else if (v == 32767 && rich)
        seq({{Step::LOAD, -128}, {Step::SHIFT, 8}, {Step::NOT, 0}});
    else if (v >= -32896 && v <= 32766 && (r == 0 || (rich && r >= -128 && r <= 127))) {
        seq({{Step::LOAD, h}, {Step::SHIFT, 8}});
        if (r != 0)
            p.steps.push_back({Step::ADD, r});
    } else if (v <= 32766 && rich && r >= 128)
        seq({{Step::LOAD, h + 1}, {Step::SHIFT, 8}, {Step::ADD, r - 256}});
    else if (v >= -32896 && rich && r <= -129)
        seq({{Step::LOAD, h - 1}, {Step::SHIFT, 8}, {Step::ADD, r + 256}});
    else if (v >= 65408 && v <= 65535) {
        if (store_use(d, 2)) {
            p.result = Plan::IMMEDIATE;
            p.immediate = v - 65536;
            p.counts = true;
        } else {
            seq({{Step::LOAD, v - 65536}, {Step::ZERO_EXT, 16}});
        }
    } else if ((v & 0xFFFF) == 0 && v != 0) {
        std::vector<Step> s;
        if (upper_half((int16_t)(uint16_t)((uint32_t)v >> 16), rich, &s)) {
            seq(std::move(s));
            p.counts = true;
        }
    } else {
        p.message = true; /* stays a literal load */
    }
    return p;
}

Plan kxm_rules(int32_t v, ILNode* d)
{
    Plan p;
    if (v >= -524288 && v <= 524287) {
        if ((v >= 128 && v <= 255 && store_use(d, 1)) || (v >= 65408 && v <= 65535 && store_use(d, 2))) {
            p.result = Plan::IMMEDIATE;
            p.immediate = v <= 255 ? v - 256 : v - 65536;
            p.counts = true;
        }
    } else if (v >= -134217856 && v <= 134217599) {
        int32_t high, low;
        splitUp20Low8(v, &high, &low);
        p.result = Plan::SEQUENCE;
        p.steps = {{Step::LOAD_UP20, high}};
        if (low != 0)
            p.steps.push_back({Step::ADD, low});
        p.counts = true;
    } else if ((v & 0xFFFF) == 0) {
        p.result = Plan::SEQUENCE;
        p.steps = {{Step::LOAD, v >> 16}, {Step::SHIFT, 16}};
        p.counts = true;
    }
    return p;
}

/* The operand's value, false for an operand the pass leaves alone. */
bool plain_operand(const ILNode* n, int32_t* v)
{
    switch (IL_Kind(n)) {
    case IL_IMMEDIATE:
        if (Lil_GetField(n, LF_KindOfImmediate) || Lil_GetField(n, LF_NeedRevise) ||
            Lil_GetField(n, LF_ImmediateIsOffsetFromSP))
            return false;
        return isIntConstOrImmediate(n, v) != 0; /* no type bits */
    case IL_LIL_CONST: {
        if (Lil_GetField(n, LF_LilConstIsOffsetFromSP) || Lil_GetField(n, LF_LilConstIsOffsetFromGBR) ||
            Lil_GetField(n, LF_LilConstIsGBRNoNameSymbol))
            return false;
        const Csym* c = IL_WordPtr<Csym>(n, LIL_WORD_CONST_CSYM);
        /* an address constant, or a constant of no integer type up to 4 bytes */
        if (!c || c->BaseSymbol || !isIntConstOrImmediate(n, nullptr) || Csym_AttrCode(c) < ATTR_SIGNED_INT_1 ||
            Csym_AttrCode(c) > ATTR_POINTER)
            return false;
        *v = getLilConstValue(n);
        return true;
    }
    default:
        fail(__LINE__, "NODE種別が変です");
    }
}

void set_op(ILNode* n, int32_t i, ILNode* child)
{
    IL_SetOp(n, i, child);
    IL_SetParent(child, n);
}

/* The source of one step; `in` the use of the previous step's value. */
ILNode* step_source(const Step& st, ILNode* in, TypePair t)
{
    ILNode* n = nullptr;
    switch (st.kind) {
    case Step::LOAD:
        n = IL_NewNode(IL_LOAD_CONSTANT);
        set_op(n, 1, makeImmediateNode(st.k));
        break;
    case Step::LOAD_UP20:
        n = IL_NewNode(IL_LOAD_CONSTANT);
        set_op(n, 1, makeUp20Const(st.k));
        break;
    case Step::SHIFT:
        n = IL_NewNode(IL_LEFT_SHIFT);
        set_op(n, 1, in);
        set_op(n, 2, makeImmediateNode(st.k));
        Lil_SetField(n, LF_LeftShiftIsLogical, 1);
        break;
    case Step::ADD:
        n = IL_NewNode(IL_INT_ADD);
        set_op(n, 1, in);
        set_op(n, 2, makeImmediateNode(st.k));
        break;
    case Step::NOT:
        n = IL_NewNode(IL_NOT);
        set_op(n, 1, in);
        break;
    case Step::ZERO_EXT:
        n = makeZeroExtendNode(st.k);
        set_op(n, 1, in);
        return n;
    }
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

void build(ILNode* s, BBlock* b, const std::vector<Step>& steps)
{
    ILNode* d = IL_Op(s, 1);
    const TypePair t = IL_GetNodeType(IL_Op(s, 2));
    ILNode* previous = nullptr; /* the previous step's destination */
    for (const Step& st : steps) {
        ILNode* in = st.kind == Step::LOAD || st.kind == Step::LOAD_UP20 ? nullptr : newRegisterLeafLike(false, d);
        ILNode* m = IL_NewNode(IL_LIL_ASSIGN);
        ILNode* dst = newRegisterLeafLike(true, d);
        set_op(m, 1, dst);
        set_op(m, 2, step_source(st, in, t));
        BBlock_InsertStmt(s, m, b, 1);
        Register_RefPoints_Of_Tree(m);
        if (in && previous)
            Add_Dependence(previous, in, FLOW_DEPENDENCE);
        registerTreeToReanalyze(m);
        previous = dst;
    }
    Copy_Dependences_Of_Node(d, previous);
    registerTreeToReanalyze(s);
    BBlock_DeleteStmt(s, 1);
}

void message()
{
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("MOVI20を2命令展開", "KXC", "9.01", "06.21", "01", "lopt", 1);
}

} // namespace

int32_t getLilConstValue(const ILNode* c)
{
    if (!c)
        fail(__LINE__, "引数がNULLである");
    if (IL_Kind(c) != IL_LIL_CONST)
        fail(__LINE__, "LIL_CONSTノードではない");
    const Csym* k = IL_WordPtr<Csym>(c, LIL_WORD_CONST_CSYM);
    const int32_t code = k ? Csym_AttrCode(k) : 0;
    const uint32_t low = k ? Csym_Low(k) : 0;
    switch (code) {
    case ATTR_SIGNED_INT_1: return (int8_t)(uint8_t)low;
    case ATTR_UNSIGNED_INT_1: return (int32_t)(low & 0xFFu);
    case ATTR_SIGNED_INT_2: return (int16_t)(uint16_t)low;
    case ATTR_UNSIGNED_INT_2: return (int32_t)(low & 0xFFFFu);
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_POINTER: return (int32_t)low;
    default: fail(__LINE__, "型が変です");
    }
}

int32_t isDivideMovi20(int32_t v, ILNode* d)
{
    if (!opt_lopt_divide_movi20_or_movi20s_into_two_commands)
        return 0;
    if (v >= 128 && v <= 255)
        return !store_use(d, 1);
    if (v >= 257 && v <= 511 && v % 4 == 0)
        return 1;
    if (v % 256 == 0 && v >= -32896 && v <= 32766)
        return 1;
    if (v >= 65408 && v <= 65535)
        return !store_use(d, 2);
    if ((v & 0xFFFF) == 0) {
        const int32_t u = (int16_t)(uint16_t)((uint32_t)v >> 16);
        return u >= 1 && u <= 127;
    }
    return 0;
}

void splitUp20Low8(int32_t v, int32_t* high, int32_t* low)
{
    *high = (int32_t)((uint32_t)(v + 128) & ~0xFFu);
    *low = v - *high;
}

ILNode* makeZeroExtendNode(int32_t width)
{
    ILNode* n = IL_NewNode(IL_BITFIELD_GET);
    lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
    Lil_SetField(n, LF_BitfieldGetBitPosition, 32 - width);
    Lil_SetField(n, LF_BitfieldGetBitLength, width);
    return n;
}

ILNode* makeUp20Const(int32_t v)
{
    ILNode* c = lilMakeLilConst((uint32_t)v, v < 0 ? 0xFFFFFFFFu : 0u, ATTR_SIGNED_INT_4);
    Lil_SetField(c, LF_LilConstAddressPart, 1);
    return c;
}

ILNode* makeImmediateNode(int32_t v) { return lilMakeImmediate((uint32_t)v, v < 0 ? 0xFFFFFFFFu : 0u); }

int32_t expandLoadConst(ILNode* s, BBlock* b)
{
    if (!s)
        fail(__LINE__, LOPT_EXCUSE "expandLoadConst : assign is null.");
    if (!b)
        fail(__LINE__, LOPT_EXCUSE "expandLoadConst : bblock is null.");
    if (IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2) || IL_Kind(IL_Op(s, 2)) != IL_LOAD_CONSTANT)
        return 0;
    ILNode* d = IL_Op(s, 1);
    ILNode* lc = IL_Op(s, 2);
    const int32_t attr = lilGetNodeAttr(lc);
    if (attr < ATTR_SIGNED_INT_1 || attr > ATTR_POINTER || !IL_Op(lc, 1))
        return 0;
    /* the steps write the register piece by piece: only a general register
     * the data flow sees whole */
    if (IL_Kind(d) != IL_OPT_REG || !isRefPoint(d))
        return 0;
    const int32_t r = Lil_OptRegNo(d);
    if (r < 1 || r > 15 || Lil_OptRegPart(d) != DFLOW_WHOLE_REGISTER || LoptHasHiddenReferences(d))
        return 0;
    int32_t v = 0;
    if (!plain_operand(IL_Op(lc, 1), &v))
        return 0;
    const bool kxm = MD_CpuIsKxm();
    const bool divide = kxm && isDivideMovi20(v, d);
    const Plan p = kxm && !divide ? kxm_rules(v, d) : general_rules(v, d);
    if (divide && p.message)
        message();
    switch (p.result) {
    case Plan::KEEP:
        break;
    case Plan::IMMEDIATE:
        IL_MoveOperandsAndReplace(IL_Op(lc, 1), makeImmediateNode(p.immediate));
        Register_RefPoints_Of_Tree(s);
        registerTreeToReanalyze(s);
        break;
    case Plan::SEQUENCE:
        build(s, b, p.steps);
        break;
    }
    return p.counts ? 1 : 0;
}

void LOPT_ExpandLoadConst(void)
{
    LoptScanRegLeaves();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            ILNode* next = IL_NextElement(h);
            if (IL_Op(h, 1))
                expandLoadConst(IL_Op(h, 1), b);
            h = next;
        }
    }
    Reanalyze_Registered_Objects();
}
