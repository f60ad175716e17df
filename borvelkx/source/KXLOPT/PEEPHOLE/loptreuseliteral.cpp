/*
 * Literal reuse: a wide integer constant, which costs a literal-pool entry
 * and a PC-relative load, is computed from a nearby constant that a register
 * or temporary already holds, by adding an 8-bit immediate.
 *
 * This file holds the builders of the few LIL shapes the literal passes
 * insert and the pass after register allocation: the references of one
 * register in one block are walked, remembering the constant the register
 * was last loaded with; a later load of a constant within -128 to 127 of it,
 * with no other definition of the register between, becomes r := r + d.
 * The passes before allocation work on temporaries through the literal
 * occurrence tables (loptreuseliteral_tables.cpp and the files beside it).
 */
#include "KXLOPT/PEEPHOLE/loptreuseliteral.h"

#include <cstdint>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/lopt_regs.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "KXLOPT/PEEPHOLE/loptsameassign.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t REG_R15 = 16;

const Csym* csym_of(const ILNode* n) { return IL_WordPtr<Csym>(n, 3); }

/* Types a node by an ATTR code: pointer and structure flags as the code says. */
void type_by_code(ILNode* n, int32_t code) { lilSetNodeAttr(n, code); }

void set_child(ILNode* parent, int i, ILNode* child)
{
    IL_SetOp(parent, i, child);
    IL_SetParent(child, parent);
}

} // namespace

/* --- builders ------------------------------------------------------------------------ */

int32_t getDispValue(const ILNode* d)
{
    if (!d)
        fail(__LINE__, "disp に予想外のノードが来た");
    switch (IL_Kind(d)) {
    case IL_LIL_CONST:
        return (int32_t)(uint32_t)getCsymValue64(csym_of(d));
    case IL_IMMEDIATE:
        return (int32_t)(uint32_t)Lil_ImmediateValue(d);
    case IL_LIL_ID:
    case IL_LIL_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_REG:
    case IL_OPT_REG:
        return INT32_MIN;
    default:
        fail(__LINE__, "disp に予想外のノードが来た");
    }
}

ILNode* makeLilConstOfCsym(const Csym* c)
{
    ILNode* n = IL_NewNode(IL_LIL_CONST);
    type_by_code(n, Csym_AttrCode(c));
    Lil_SetField(n, LF_LilConstRequiredRegNo, 0);
    Lil_SetField(n, LF_LilConstRequiredRegPart, 0);
    IL_SetWordPtr(n, 3, c);
    return n;
}

ILNode* makeTempLike(const ILNode* x)
{
    Object* o = Create_Temp_Object(IL_GetNodeType(x), 1);
    ILNode* t = Make_Ref_Node_Of_Object(o, REF_DEFINE);
    const TypePair tx = IL_GetNodeType(x);
    IL_SetNodeType(t, tx.Attribute, tx.TypeCode);
    /* no required register, no temporary marks */
    RP(t)->SymbolWord &= ~(uintptr_t)0x1FFF;
    return t;
}

ILNode* makeLoadConstAssign(ILNode* d, ILNode* c)
{
    ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
    const TypePair t = IL_GetNodeType(d);
    IL_SetNodeType(load, t.Attribute, t.TypeCode);
    set_child(load, 1, c);
    return SwplLil_MakeAssign(d, load);
}

ILNode* insertLiteralBaseLoad(const Csym* c, ILNode* n, BBlock* b)
{
    ILNode* k = makeLilConstOfCsym(c);
    ILNode* t = makeTempLike(k);
    ILNode* s = makeLoadConstAssign(t, k);
    BBlock_InsertStmt(stmtOfNode(n), s, b, 1);
    Register_RefPoints_Of_Tree(s);
    return t;
}

ILNode* makeIntCopyOf(ILNode* x)
{
    ILNode* c = IL_NewNode(IL_INT_COPY);
    const TypePair t = IL_GetNodeType(x);
    IL_SetNodeType(c, t.Attribute, t.TypeCode);
    IL_SetWord(c, 3, IL_Word(c, 3) & ~(uintptr_t)0x3F);
    set_child(c, 1, x);
    if (Dflow_IsRefNode(x) && RP(x))
        Set_RefPoint_Kind(x, REF_USE);
    return c;
}

ILNode* makeImmediateOfValue(int64_t v)
{
    ILNode* n = IL_NewNode(IL_IMMEDIATE);
    Lil_SetImmediateValue(n, v);
    Lil_SetField(n, LF_KindOfImmediate, 0);
    Lil_SetField(n, LF_FieldSelector, 0);
    Lil_SetField(n, LF_NeedRevise, 0);
    Lil_SetField(n, LF_ImmediateIsOffsetFromSP, 0);
    return n;
}

ILNode* makeAddAssign(ILNode* d, ILNode* a, ILNode* b)
{
    ILNode* add = IL_NewNode(IL_INT_ADD);
    const TypePair t = IL_GetNodeType(a);
    IL_SetNodeType(add, t.Attribute, t.TypeCode);
    set_child(add, 1, a);
    set_child(add, 2, b);
    for (ILNode* o : {a, b})
        if (SwplLil_IsVariableLeaf(o) && Dflow_IsRefNode(o) && RP(o))
            Set_RefPoint_Kind(o, REF_USE);
    return SwplLil_MakeAssign(d, add);
}

/* --- reuse after register allocation ---------------------------------------------------- */

namespace {

struct AfterGraScan {
    ILNode* bd = nullptr;       /* the base definition */
    const ILNode* kb = nullptr; /* the constant noted when the base was chosen after a reset */
    int32_t bv = 0;
    void reset()
    {
        bd = nullptr;
        kb = nullptr;
    }
};

/* Every statement strictly between the two (one block, a first) lets a
 * value stay in R0. */
bool r0_kept_between(const ILNode* a, const ILNode* b)
{
    const ILNode* hb = IL_GetStmtHead(b);
    for (const ILNode* h = IL_NextElement(IL_GetStmtHead(a)); h && h != hb; h = IL_NextElement(h))
        if (!LoptHoldsR0(IL_Op(h, 1)))
            return false;
    return true;
}

bool unsigned_literal(const ILNode* k)
{
    return k && IL_Kind(k) == IL_LIL_CONST && !(IL_GetNodeType(k).Attribute & ATTRIB_IS_SIGNED);
}

/* The definition's statement loads a plain integer constant: its
 * LOAD_CONSTANT and the constant, or false. */
bool plain_constant_load(ILNode* x, ILNode** load, ILNode** k)
{
    ILNode* s = IL_ParentThroughLinks(x);
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || IL_Op(s, 1) != x || !IL_Op(s, 2))
        return false;
    ILNode* up = IL_ParentThroughLinks(s);
    if (up && IL_Kind(up) == IL_COMBINE)
        return false;
    ILNode* l = IL_Op(s, 2);
    if (IL_Kind(l) != IL_LOAD_CONSTANT || !IL_Op(l, 1))
        return false;
    ILNode* c = IL_Op(l, 1);
    if (IL_Kind(c) != IL_IMMEDIATE && IL_Kind(c) != IL_LIL_CONST)
        return false;
    if (treeHasReviseImmediate(c) || LoptHasRevisedImmediate(c))
        return false;
    if (IL_Kind(c) == IL_IMMEDIATE && (Lil_GetField(c, LF_KindOfImmediate) || Lil_GetField(c, LF_FieldSelector)))
        return false;
    if (IL_Kind(c) == IL_LIL_CONST &&
        (Lil_GetField(c, LF_LilConstIsOffsetFromGBR) || Lil_GetField(c, LF_LilConstIsOffsetFromSP) ||
         Lil_GetField(c, LF_LilConstIsGBRNoNameSymbol) || Lil_GetField(c, LF_LilConstAddressPart) ||
         !csym_of(c) || csym_of(c)->BaseSymbol))
        return false;
    *load = l;
    *k = c;
    return true;
}

bool fits_width(int32_t v, int32_t w)
{
    if (w <= 0)
        return false;
    if (w >= 32)
        return true;
    const int64_t lo = -(int64_t(1) << (w - 1)), hi = (int64_t(1) << (w - 1)) - 1;
    return v >= lo && v <= hi;
}

/* s's constant load becomes r := r + d, r the register of the base
 * definition. */
void rewrite_as_add(ILNode* bd, ILNode* s, ILNode* load, int32_t d)
{
    ILNode* u = Make_Ref_Node_Of_Register(0, Lil_OptRegNo(bd), Lil_OptRegPart(bd));
    lilSetNodeAttr(u, ATTR_SIGNED_INT_4);
    ILNode* add = IL_NewNode(IL_INT_ADD);
    const TypePair t = IL_GetNodeType(load);
    IL_SetNodeType(add, t.Attribute, t.TypeCode);
    set_child(add, 1, u);
    set_child(add, 2, makeImmediateOfValue(d));
    registerTreeToReanalyze(s);
    IL_SwapNodes(load, add);
    IL_FreeTree(load);
    Register_RefPoints_Of_Tree(add);
    registerTreeToReanalyze(s);
}

} // namespace

void reuseDataLiteralAfterGRAInRefBlock(RefBlock* rb)
{
    if (RB_Is(rb, RBF_RefPointIsOmitted))
        fail(__LINE__, "参照テーブルが省略されている");
    AfterGraScan w;
    const int32_t width = opt_lopt_reuse_data_literal_after_gra_bitsize_of_no_reuse;
    for (ILNode* x = rb->FirstRefPoint, *next = nullptr; x; x = next) {
        next = RP(x)->NextRef;
        switch (RP_Kind(RP(x))) {
        case REF_UNKNOWN:
        case REF_DEFINE_AND_USE:
            w.reset();
            continue;
        case REF_USE:
        case REF_ADDRESS:
            continue;
        case REF_DEFINE:
            break;
        default:
            fail(__LINE__, LOPT_EXCUSE "invalid.");
        }
        ILNode* load = nullptr;
        ILNode* k = nullptr;
        if (RP_Type(RP(x)) != TRUE_REF || !plain_constant_load(x, &load, &k)) {
            w.reset();
            continue;
        }
        int32_t v = 0;
        const bool is_int = isIntConstOrImmediate(k, &v) != 0;
        if (!w.bd) {
            if (is_int) {
                w.bd = x;
                w.kb = k;
                w.bv = v;
            } else {
                w.kb = nullptr;
            }
            continue;
        }
        ILNode* sd = IL_Op(stmtOfNode(w.bd), 2);
        const bool kinds_differ =
            (w.kb && IL_Kind(w.kb) == IL_LIL_CONST && IL_Kind(k) == IL_LIL_CONST &&
             loptAttrCodeOfNode(w.kb) != loptAttrCodeOfNode(k)) ||
            (unsigned_literal(w.kb) && IL_Kind(k) == IL_IMMEDIATE) ||
            (unsigned_literal(k) && w.kb && IL_Kind(w.kb) == IL_IMMEDIATE);
        const bool r0_hazard = isR0Leaf(x) && (hasReviseImmediateBetween(w.bd, x) || !r0_kept_between(w.bd, x));
        if (loptAttrCodeOfNode(sd) != loptAttrCodeOfNode(load) || kinds_differ || r0_hazard ||
            (isR0orR1Leaf(x) && existsBranchTableBetween(w.bd, x)) || !is_int) {
            w.reset();
            continue;
        }
        const int64_t d = (int64_t)v - (int64_t)w.bv;
        if (fits_width(v, width) || d < -128 || d > 127) {
            w.bd = x;
            w.bv = v;
            continue;
        }
        rewrite_as_add(w.bd, stmtOfNode(x), load, (int32_t)d);
        w.bd = x;
        w.bv = v;
    }
}

void LOPT_ReuseDataLiteralAfterGRA(void)
{
    if (!Dflow_IsActive)
        return;
    LoptScanRegLeaves();
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind != OBJ_REGISTER || o->AnalysisLevel != FULL_DEPENDENCE)
            continue;
        const int32_t r = Obj_Reg(o);
        if (r == REG_R15 || !LoptIsGpr(r) || LoptIsRegLeafRegister(r))
            continue;
        std::vector<BBlock*> blocks;
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            if (rb->BBlock)
                blocks.push_back(rb->BBlock);
        for (BBlock* b : blocks) {
            RefBlock* rb = Get_RefBlock_In_BBlock(b, o);
            if (!rb || RB_Is(rb, RBF_RefPointIsOmitted) || !isOptimizableBBlock(b))
                continue;
            const int32_t k = RB_Kind(rb);
            if (k == DEF_ONLY || k == DEF_THEN_USE || k == USE_THEN_DEF)
                reuseDataLiteralAfterGRAInRefBlock(rb);
        }
    }
    Reanalyze_Registered_Objects();
}
