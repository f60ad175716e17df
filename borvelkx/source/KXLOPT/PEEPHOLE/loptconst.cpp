/*
 * Constant-load expansion after allocation: a load of an integer constant
 * that the 8-bit immediate move cannot take, which would come from the
 * literal pool, is built from an immediate move and shifts when that costs
 * no more code than the literal and its load:
 *
 *   257 .. 511, a multiple of 4           MOV #v/4; SHLL2
 *   a multiple of 256 in -32768 .. 32766   MOV #v/256; SHLL8
 *   upper half u, lower half 0:
 *     u in 1 .. 127                        MOV #u; SHLL16
 *     u a multiple of 256                  MOV #u/256; SHLL8; SHLL16
 *     u in 257 .. 511, a multiple of 4     MOV #u/4; SHLL2; SHLL16
 *
 * Every other constant stays a literal load: the forms with a zero
 * extension, the longer forms for speed and the 20-bit moves of the KXM
 * models are not made.  Works on the allocated registers' reference leaves.
 */
#include <cstdint>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/phase_services.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMBINE/loptcom.h"
#include "KXLOPT/MAIN/lopt_passes.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

/* The steps of a sequence: the first loads the immediate, each later one
 * shifts left by its count. */
struct Plan {
    int32_t load = 0;
    std::vector<int32_t> shifts;
};

bool plan_for(int32_t v, Plan* p)
{
    if (v >= -128 && v <= 127)
        return false;
    if (v >= 257 && v <= 511 && v % 4 == 0) {
        *p = {v / 4, {2}};
        return true;
    }
    if (v >= -32896 && v <= 32766 && v % 256 == 0) {
        *p = {v / 256, {8}};
        return true;
    }
    if ((v & 0xFFFF) != 0 || v == 0)
        return false;
    const int32_t u = (int16_t)(uint16_t)((uint32_t)v >> 16);
    if (u >= 1 && u <= 127) {
        *p = {u, {16}};
        return true;
    }
    if (u % 256 == 0) {
        *p = {u / 256, {8, 16}};
        return true;
    }
    if (u >= 257 && u <= 511 && u % 4 == 0) {
        *p = {u / 4, {2, 16}};
        return true;
    }
    return false;
}

bool plain_operand(const ILNode* n, int32_t* v)
{
    switch (IL_Kind(n)) {
    case IL_IMMEDIATE:
        if (Lil_GetField(n, LF_KindOfImmediate) || Lil_GetField(n, LF_NeedRevise) ||
            Lil_GetField(n, LF_ImmediateIsOffsetFromSP))
            return false;
        return isIntConstOrImmediate(n, v) != 0;
    case IL_LIL_CONST:
        if (Lil_GetField(n, LF_LilConstIsOffsetFromSP) || Lil_GetField(n, LF_LilConstIsOffsetFromGBR) ||
            Lil_GetField(n, LF_LilConstIsGBRNoNameSymbol))
            return false;
        return isIntConstOrImmediate(n, v) != 0;
    default:
        fail(__LINE__, "NODE種別が変です");
    }
}

ILNode* reg_leaf(bool define, const ILNode* model)
{
    ILNode* n = Make_Ref_Node_Of_Register(define ? 1 : 0, Lil_OptRegNo(model), Lil_OptRegPart(model));
    const TypePair t = IL_GetNodeType(model);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

ILNode* link2(int32_t kind, ILNode* a, ILNode* b)
{
    ILNode* n = IL_NewNode(kind);
    IL_SetOp(n, 1, a);
    IL_SetParent(a, n);
    IL_SetOp(n, 2, b);
    IL_SetParent(b, n);
    return n;
}

void expand(ILNode* s, BBlock* b)
{
    if (!s)
        fail(__LINE__, LOPT_EXCUSE "expandLoadConst : assign is null.");
    if (!b)
        fail(__LINE__, LOPT_EXCUSE "expandLoadConst : bblock is null.");
    if (IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2) || IL_Kind(IL_Op(s, 2)) != IL_LOAD_CONSTANT)
        return;
    ILNode* d = IL_Op(s, 1);
    ILNode* lc = IL_Op(s, 2);
    const int32_t attr = lilGetNodeAttr(lc);
    if (attr < ATTR_SIGNED_INT_1 || attr > ATTR_POINTER || !IL_Op(lc, 1))
        return;
    if (IL_Kind(d) != IL_OPT_REG || !isRefPoint(d))
        return;
    const int32_t r = Lil_OptRegNo(d);
    if (r < 1 || r > 15 || Lil_OptRegPart(d) != DFLOW_WHOLE_REGISTER || LoptHasHiddenReferences(d))
        return;
    int32_t v = 0;
    Plan plan;
    if (!plain_operand(IL_Op(lc, 1), &v) || !plan_for(v, &plan))
        return;
    const TypePair lt = IL_GetNodeType(lc);
    std::vector<ILNode*> made;
    {
        ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
        ILNode* imm = makeIntImmediate(plan.load);
        IL_SetOp(load, 1, imm);
        IL_SetParent(imm, load);
        IL_SetNodeType(load, lt.Attribute, lt.TypeCode);
        made.push_back(link2(IL_LIL_ASSIGN, reg_leaf(true, d), load));
    }
    for (int32_t n : plan.shifts) {
        ILNode* sh = link2(IL_LEFT_SHIFT, reg_leaf(false, d), makeIntImmediate(n));
        IL_SetNodeType(sh, lt.Attribute, lt.TypeCode);
        Lil_SetField(sh, LF_LeftShiftIsLogical, 1);
        made.push_back(link2(IL_LIL_ASSIGN, reg_leaf(true, d), sh));
    }
    for (ILNode* m : made) {
        BBlock_InsertStmt(s, m, b, 1);
        Register_RefPoints_Of_Tree(m);
        registerTreeToReanalyze(m);
    }
    registerTreeToReanalyze(s);
    BBlock_DeleteStmt(s, 1);
}

} // namespace

void LOPT_ExpandLoadConst(void)
{
    /* the KXM models load these constants with one 20-bit move */
    if (opt_back_kx_cpu == 14 || opt_back_kx_cpu == 15)
        return;
    LoptScanRegLeaves();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            ILNode* next = IL_NextElement(h);
            if (IL_Op(h, 1))
                expand(IL_Op(h, 1), b);
            h = next;
        }
    }
    Reanalyze_Registered_Objects();
}
