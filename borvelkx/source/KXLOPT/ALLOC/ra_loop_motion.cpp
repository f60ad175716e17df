/*
 * Load motion out of loops (lopt,load_opt).  A variable whose register copy
 * must first be loaded from memory, and that is used in a loop before it is
 * defined there, gets one dummy use at the end of a loop preheader: the data
 * flow then puts the load there, and the uses inside the loop find the value
 * in the register instead of loading it on every trip.  The preheader is that
 * of the outermost loop around the use that leaves the variable's memory copy
 * alone (no store that may write it, no call that depends on it, no alias
 * definition), so a loop nest loads once.
 */
#include <algorithm>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_dataflow_state.h"
#include "KXLOPT/ALLOC/ra_loop_motion.h"
#include "Option/kx_option.h"

using namespace raDataFlowState;

namespace {

/* Attributes of the references that load and store motion insert. */
const uint32_t load_point_attr = 0x80, store_point_attr = 0x100;

bool within(const Loop* inner, const Loop* outer)
{
    for (const Loop* l = inner; l; l = l->ParentLoop)
        if (l == outer)
            return true;
    return false;
}

/* The loop's blocks (its sub-loops' included) and, with siblings, those of
 * the loops that follow it. */
template <class F> bool anyBlockOf(const Loop* loop, bool siblings, F test)
{
    for (const Loop* l = loop; l; l = siblings ? l->NextLoop : nullptr) {
        for (const BBlockListNode* c = l->BBlockList; c; c = c->next)
            if (c->block && test(c->block))
                return true;
        if (!siblings)
            break;
    }
    return false;
}

bool storeMayWrite(const ILNode* store, Object* object)
{
    const ILNode* target = IL_Op(store, 3);
    if (target && Get_Object_Of_Node(target) == object)
        return true;
    ILNode* head = IL_GetStmtHead(store);
    return head && (Def_Exists_Between_Nodes(object, head, head) || Use_Exists_Between_Nodes(object, head, head));
}

} // namespace

bool LoopDefinesVar(const Loop* loop, int32_t v, bool siblings)
{
    const RA_Variable& var = RA_VariableTable[v];
    Object* object = var.leaf ? Get_Object_Of_Node(var.leaf) : nullptr;
    if (!object || !Obj_Is(object, OF_HasAlias))
        return false;
    return anyBlockOf(loop, siblings, [&](const BBlock* b) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            return false;
        for (ILNode* h = IL_ListFirst(b->Stmt); h; h = IL_NextElement(h)) {
            const ILNode* s = IL_Op(h, 1);
            const ILNode* destination = s && IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 1) : nullptr;
            if (destination && IL_Kind(destination) == IL_STORE && storeMayWrite(destination, object))
                return true;
        }
        return false;
    });
}

bool LoopCallDependsOnVar(const Loop* loop, int32_t v, bool siblings)
{
    for (int32_t c = 0; c <= RA_CallTable.last; ++c) {
        const RA_Call& call = RA_CallTable[c];
        if (!has(call.DependenceVars, v))
            continue;
        for (const Loop* l = loop; l; l = siblings ? l->NextLoop : nullptr) {
            if (within(call.loop, l))
                return true;
            if (!siblings)
                break;
        }
    }
    return false;
}

bool LoopHasAliasDef(const Loop* loop, int32_t v, bool siblings)
{
    return anyBlockOf(loop, siblings, [&](const BBlock* b) {
        const int32_t n = RA_BBlockNoOf(b);
        return n >= 0 && AliasDefInBlock(v, n);
    });
}

bool LoopKillsVar(const Loop* loop, int32_t v)
{
    return LoopDefinesVar(loop, v, false) || (isAliased(v) && LoopHasAliasDef(loop, v, false)) ||
           LoopCallDependsOnVar(loop, v, false);
}

RA_Reference* RA_InsertDummyReference(int32_t bb, int32_t point, int32_t v, uint32_t kind, uint32_t attr)
{
    RA_BBlock& b = RA_BBlockTable[bb];
    RA_PPoint* points = RA_LayerTable[b.layer_no].ppoints;
    auto* r = (RA_Reference*)AllocSectionMemZero(RA_MemReference, sizeof(RA_Reference));
    r->block_no = bb;
    r->ppoint_no = point;
    r->kind_and_attr = kind & 0xFFFu;
    raRefSet(r, attr);
    r->var_no = v;
    r->partner_var = -1;
    r->dsp_mask = RA_DSP_ANY;
    RA_AppendPPointRef(points, point, r);
    RA_InsertVarRef(b.layer_no, points, v, r);
    return r;
}

void InsertLoadPoint(int32_t bb, int32_t v)
{
    const RA_BBlock& b = RA_BBlockTable[bb];
    const RA_PPoint* points = RA_LayerTable[b.layer_no].ppoints;
    const ILNode* last = points[b.last_ppoint].stmt;
    int32_t point = b.last_ppoint;
    if (last && IL_Kind(last) != IL_MACHINE_CALL && IL_Kind(last) != IL_LIL_ASSIGN)
        point = std::max(b.first_ppoint, b.last_ppoint - 2);
    RA_InsertDummyReference(bb, point, v, RA_REF_DUMMY_USE, load_point_attr);
}

void InsertStorePoint(int32_t bb, int32_t v)
{
    const int32_t point = RA_BBlockTable[bb].first_ppoint;
    RA_InsertDummyReference(bb, point, v, RA_REF_DUMMY_USE, store_point_attr);
    RA_InsertDummyReference(bb, point, v, RA_REF_DUMMY_DEF, RA_ATTR_STORE | store_point_attr);
}

bool RA_TakesPartInLoadMotion(int32_t v)
{
    const RA_Variable& var = RA_VariableTable[v];
    if (!(var.VarAttr & RA_VA_LOAD_AT_ENTRY) || (var.VarAttr & (RA_VA_DIVIDED | RA_VA_NO_REGISTER)) || !var.leaf ||
        !var.layer_record)
        return false;
    if (var.type_and_kind & (RA_KW_HARD_REGISTER | RA_KW_NOT_ALLOCATED))
        return false;
    const ILNode* leaf = var.leaf;
    /* a frame offset changes with the frame's layout: it is no value to keep */
    if (IL_Kind(leaf) == IL_IMMEDIATE && Lil_GetField(leaf, LF_ImmediateIsOffsetFromSP))
        return false;
    if (IL_Kind(leaf) == IL_LIL_CONST && Lil_GetField(leaf, LF_LilConstIsOffsetFromSP))
        return false;
    const Object* object = Get_Object_Of_Node(leaf);
    const bool global = object && Obj_Is(object, OF_IsGlobalObject);
    if (global && (!opt_lopt_allocate_global_variable || opt_lopt_alloc_loop_opt_excluding_global_variables))
        return false;
    return true;
}

void HoistLoads(int32_t v)
{
    RA_Variable& var = RA_VariableTable[v];
    auto loopOfBlock = [](int32_t bb) -> Loop* {
        const BBlock* b = RA_BBlockTable[bb].block;
        return b && b->Ext ? b->Ext->BelongingLoop : nullptr;
    };
    if (!opt_lopt_make_dummy_ref_for_all_const && (raVarKind(var) & RA_CLASS_CONST)) {
        bool in_innermost = false;
        for (const RA_RangeList* s = var.ranges; s && !in_innermost; s = s->next) {
            const Loop* l = loopOfBlock(s->block_no);
            in_innermost = l && !CflowIsDummyLoop(l) && CflowIsInnerMostLoop(l);
        }
        if (!in_innermost)
            return;
    }
    std::vector<int32_t> served;
    /* the spans present before any load point is added */
    std::vector<RA_RangeList*> spans;
    for (RA_RangeList* s = var.ranges; s; s = s->next)
        spans.push_back(s);
    for (RA_RangeList* s : spans) {
        if (!s->head_in_block || raRefIsDef(s->head_in_block))
            continue;
        Loop* inner = loopOfBlock(s->block_no);
        if (!inner || CflowIsDummyLoop(inner))
            continue;
        Loop* chosen = nullptr;
        if (opt_lopt_search_outermost_loop_for_load_opt) {
            std::vector<Loop*> chain; /* inner first, the outermost real loop last */
            for (Loop* l = inner; l && !CflowIsDummyLoop(l); l = l->ParentLoop)
                chain.push_back(l);
            for (size_t i = chain.size(); i-- > 0;) {
                Loop* l = chain[i];
                if (!l->LoopPreheader)
                    break;
                if (!LoopKillsVar(l, v)) {
                    chosen = l;
                    break;
                }
            }
        } else if (!LoopKillsVar(inner, v) && inner->LoopPreheader) {
            chosen = inner;
        }
        if (!chosen || !chosen->LoopPreheader || !Cflow_InScope(chosen->LoopPreheader, current_scope))
            continue;
        const int32_t p = RA_BBlockNoOf(chosen->LoopPreheader);
        if (p < 0 || RA_BBlockTable[p].first_ppoint < 0)
            continue;
        RA_BBlock& P = RA_BBlockTable[p];
        if (has(P.UseSet, v) || has(P.DefSet, v) || std::find(served.begin(), served.end(), p) != served.end())
            continue;
        InsertLoadPoint(p, v);
        served.push_back(p);
        add(P.UseSet, v);
    }
}
