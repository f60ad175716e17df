/*
 * The reference-point and statement queries of the low-level passes.
 */
#include "KXLOPT/COMMON/loptcom.h"

#include <bitset>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

void check_dummy(const Object* o)
{
    if (o->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
}

/* The nearest definition of the use's Object in its block, walking the
 * block's references of the Object backwards (forward false) or forwards. */
ILNode* define_in_block(ILNode* use, bool forward)
{
    for (ILNode* r = forward ? RP(use)->NextRef : RP(use)->PrevRef; r; r = forward ? RP(r)->NextRef : RP(r)->PrevRef) {
        const RefPoint* p = RP(r);
        if (RP_Kind(p) == REF_USE)
            continue;
        if (RP_Kind(p) != REF_DEFINE)
            return nullptr;
        if (RP_Is(p, RF_HasDependenceToOutside) || RP_Type(p) != TRUE_REF)
            return nullptr;
        if (p->RefBlock != RP(use)->RefBlock)
            fail(__LINE__, "refpoint not in same bb");
        return r;
    }
    return nullptr;
}

void register_visit(ILNode* n)
{
    if (IL_IsLilRefLeaf(n) && isRefPoint(n))
        registerRefPointToReanalyze(n);
}

std::bitset<1024> reg_leaf_registers;

void note_reg_leaves(const ILNode* n)
{
    if (!n)
        return;
    if (IL_Kind(n) == IL_REG) {
        reg_leaf_registers.set((size_t)lilGetNodeRegister(n) & 0x3FF);
        return;
    }
    IL_ForEachChild(n, [](const ILNode* c) { note_reg_leaves(c); });
}

} // namespace

void LoptScanRegLeaves(void)
{
    reg_leaf_registers.reset();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next)
        note_reg_leaves(b->Stmt);
}

bool LoptIsRegLeafRegister(int32_t reg) { return reg_leaf_registers.test((size_t)reg & 0x3FF); }

namespace {

bool is_plain_leaf_of(const ILNode* n, int32_t reg)
{
    return n && IL_Kind(n) == IL_REG && (lilGetNodeRegister(n) & 0x3FF) == (reg & 0x3FF);
}

} // namespace

bool LoptBlockNamesPlainRegister(const BBlock* b, int32_t reg)
{
    for (ILNode* h : IL_Stmts(b))
        if (IL_AnyNode(IL_Op(h, 1), [reg](const ILNode* n) { return is_plain_leaf_of(n, reg); }))
            return true;
    return false;
}

bool LoptPlainRegisterReadAcrossBlocks(int32_t reg)
{
    for (BBlock* b : IL_DfnBlocks(current_scope))
        for (ILNode* h : IL_Stmts(b)) {
            const ILNode* s = IL_Op(h, 1);
            const ILNode* dest = s && IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 1) : nullptr;
            if (IL_AnyNode(s, [dest, reg](const ILNode* n) { return n != dest && is_plain_leaf_of(n, reg); }))
                return true;
            if (is_plain_leaf_of(dest, reg))
                break;
        }
    return false;
}

bool LoptHasHiddenReferences(const ILNode* leaf)
{
    return IL_Kind(leaf) == IL_OPT_REG && LoptIsRegLeafRegister(Lil_OptRegNo(leaf));
}

int32_t isSameVariable(const ILNode* a, const ILNode* b)
{
    if (!a || !b)
        fail(__LINE__, LOPT_EXCUSE "isSameVariable: null.");
    return RP(a) && RP(b) && RP(a)->Object && RP(a)->Object == RP(b)->Object;
}

int32_t isRefPoint(const ILNode* node)
{
    if (!node)
        fail(__LINE__, LOPT_EXCUSE "isRefPoint : node is null.");
    if (!IL_IsLilRefLeaf(node) || !RP(node) || !RP(node)->Object)
        return 0;
    return RP(node)->Object->AnalysisLevel != UNOPTIMIZABLE && RP_Type(RP(node)) != DUMMY_REF;
}

int32_t hasNoDependence(const ILNode* leaf)
{
    if (!leaf)
        fail(__LINE__, LOPT_EXCUSE "hasNoDependence :refpoint is null.");
    const RefPoint* p = RP(leaf);
    if (RP_Is(p, RF_HasDependenceFromOutside) || RP_Is(p, RF_HasDependenceToOutside) || RP_Is(p, RF_HasAlias) ||
        RP_Is(p, RF_PartOfDependenceIsOmitted) || p->Object->AnalysisLevel != FULL_DEPENDENCE)
        return 0;
    refreshObject(p->Object);
    check_dummy(p->Object);
    return RP(leaf)->DependenceList == nullptr;
}

int32_t isRefPointOfKind3(const ILNode* leaf)
{
    Object* o = RP(leaf)->Object;
    if (o->AnalysisLevel != FULL_DEPENDENCE)
        return 0;
    refreshObject(o);
    return !RP_Is(RP(leaf), RF_PartOfDependenceIsOmitted);
}

void registerRefPointToReanalyze(ILNode* node)
{
    if (!node)
        fail(__LINE__, LOPT_EXCUSE "registerRefPointToReanalyze:node null.");
    if (!isRefPoint(node))
        return;
    if (!RP(node)->Object)
        fail(__LINE__, LOPT_EXCUSE "registerRefPointToReanalyze: object is null.");
    RegisterObjectToReanalyze(RP(node)->Object);
}

void registerInvalidRefPointToReanalyze(ILNode* node)
{
    if (!node)
        fail(__LINE__, LOPT_EXCUSE "node is null.");
    if (!isRefPoint(node))
        return;
    if (!RP(node)->Object)
        fail(__LINE__, LOPT_EXCUSE "object is null.");
    if (Obj_Is(RP(node)->Object, OF_IsInvalid))
        RegisterObjectToReanalyze(RP(node)->Object);
}

void registerTreeToReanalyze(ILNode* tree)
{
    if (!tree)
        fail(__LINE__, LOPT_EXCUSE "registerTreeToReanalyze: node is null");
    IL_WalkTreePreOrder(tree, register_visit);
}

ILNode* getUniqUseRefPoint(ILNode* def)
{
    if (!def)
        fail(__LINE__, LOPT_EXCUSE "getUniqUseRefPoint : def_point is null.");
    if (RP_Kind(RP(def)) != REF_DEFINE)
        fail(__LINE__, LOPT_EXCUSE "getUniqUseRefPoint : def_point is not define.");
    Object* o = RP(def)->Object;
    if (!o)
        fail(__LINE__, LOPT_EXCUSE "getUniqUseRefPoint: object is null.");
    if (o->AnalysisLevel != FULL_DEPENDENCE || RP_Is(RP(def), RF_HasDependenceToOutside))
        return nullptr;
    refreshObject(o);
    check_dummy(o);
    ILNode* candidate = nullptr;
    for (Dependence* d = RP(def)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != FLOW_DEPENDENCE)
            continue;
        if (candidate)
            return nullptr;
        candidate = d->OppositeSide;
    }
    if (!candidate)
        return nullptr;
    const int32_t type = RP_Type(RP(candidate));
    if (type == ALIAS_REF || type == DUMMY_REF || !isRefPoint(candidate) || RP_Kind(RP(candidate)) != REF_USE)
        return nullptr;
    ILNode* reaching = nullptr;
    if (!Get_Flow_Dep_Chain(candidate, &reaching))
        return nullptr;
    if (reaching != def)
        fail(__LINE__, LOPT_EXCUSE "getUniqUsePoint : inconsist.");
    return candidate;
}

ILNode* getUniqDefineRefPoint(ILNode* use)
{
    if (!use)
        fail(__LINE__, LOPT_EXCUSE "getUniqDefineRefPoint : use_point is null.");
    if (RP_Kind(RP(use)) != REF_USE)
        fail(__LINE__, LOPT_EXCUSE "getUniqDefineRefPoint : use_point is not use.");
    if (RP_Is(RP(use), RF_HasDependenceFromOutside))
        return nullptr;
    Object* o = RP(use)->Object;
    if (!o)
        fail(__LINE__, LOPT_EXCUSE "getUniqUserRefPoint: object is null.");
    if (o->AnalysisLevel != FULL_DEPENDENCE)
        return nullptr;
    refreshObject(o);
    ILNode* def = nullptr;
    if (!Get_Flow_Dep_Chain(use, &def))
        return nullptr;
    return def;
}

ILNode* getUniqDefineRefPointInBB(ILNode* use)
{
    if (!use)
        fail(__LINE__, LOPT_EXCUSE "getUniqDefineRefPointInBB : use_point is null.");
    if (RP_Kind(RP(use)) != REF_USE)
        fail(__LINE__, LOPT_EXCUSE "getUniqDefineRefPointInBB : use_point is not use.");
    if (RP_Is(RP(use), RF_HasDependenceFromOutside))
        return nullptr;
    return define_in_block(use, false);
}

ILNode* getUniqDefineRefPointInBBforLoad(ILNode* use)
{
    if (!use)
        fail(__LINE__, LOPT_EXCUSE "getUniqDefineRefPointInBBforLoad : use_point is null.");
    if (RP_Kind(RP(use)) != REF_USE)
        fail(__LINE__, LOPT_EXCUSE "getUniqDefineRefPointInBBforLoad : use_point is not use.");
    if (RP_Is(RP(use), RF_HasDependenceToOutside))
        return nullptr;
    return define_in_block(use, true);
}

int32_t checkDefineUseExist(ILNode* var, ILNode* upper, ILNode* lower, int32_t mode)
{
    if (!var || !upper || !lower)
        fail(__LINE__, LOPT_EXCUSE "zx_checkDefineExist : input node is null.");
    if (IL_GetBBlockOfNode(upper) != IL_GetBBlockOfNode(lower))
        fail(__LINE__, LOPT_EXCUSE "zx_checkDefineExist : node is in different bblock.");
    ILNode* upper_head = IL_GetStmtHead(upper);
    ILNode* lower_head = IL_GetStmtHead(lower);
    bool before = false;
    for (ILNode* h = upper_head ? IL_NextElement(upper_head) : nullptr; h; h = IL_NextElement(h))
        if (h == lower_head) {
            before = true;
            break;
        }
    if (!before)
        fail(__LINE__, LOPT_EXCUSE "zx_checkDefineExist : upper and lower inconsistent.");
    if (lilIsConstNode(var) || IL_Kind(var) == IL_IMMEDIATE || !isRefPoint(var))
        return 0;
    ILNode* first = IL_NextElement(upper_head);
    if (first == lower_head)
        return 0;
    Object* o = RP(var)->Object;
    ILNode* from = IL_Op(first, 1);
    ILNode* to = IL_Op(lower_head, 1);
    switch (mode) {
    case 1:
        return Def_Exists_Between_Nodes(o, from, to) != 0;
    case 2:
        return Use_Exists_Between_Nodes(o, from, to) != 0;
    case 0:
        return Def_Exists_Between_Nodes(o, from, to) || Use_Exists_Between_Nodes(o, from, to);
    default:
        fail(__LINE__, LOPT_EXCUSE "checkDefineUseExist : invalid flag.");
    }
}

int32_t isDead(ILNode* def)
{
    if (!def)
        fail(__LINE__, LOPT_EXCUSE "isDead : def_point is null.");
    if (RP_Kind(RP(def)) != REF_DEFINE)
        fail(__LINE__, LOPT_EXCUSE "isDead : def_point is not define.");
    Object* o = RP(def)->Object;
    if (!o)
        fail(__LINE__, LOPT_EXCUSE "isDead: object is null.");
    const RefPoint* p = RP(def);
    if (o->AnalysisLevel != FULL_DEPENDENCE || RP_Is(p, RF_HasDependenceToOutside) || RP_Is(p, RF_HasAlias) ||
        RP_Is(p, RF_PartOfDependenceIsOmitted))
        return 0;
    if (Obj_Is(o, OF_IsInvalid)) {
        Reanalyze_Object_Now(o);
        if (RP_Is(RP(def), RF_HasAlias) || RP_Is(RP(def), RF_PartOfDependenceIsOmitted))
            return 0;
    }
    check_dummy(o);
    for (Dependence* d = RP(def)->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == FLOW_DEPENDENCE)
            return 0;
    return 1;
}

int32_t isCombineStmt(const ILNode* node)
{
    for (const ILNode* n = node;;) {
        const ILNode* p = IL_Parent(n);
        if (!p)
            fail(__LINE__, LOPT_EXCUSE "isCombineStmt : node is null.");
        if (IL_IsLink(p)) {
            n = p;
            continue;
        }
        switch (IL_Kind(p)) {
        case IL_PAIR:
        case IL_COMBINE:
        case IL_MULTIPLE:
            return 1;
        case IL_LIL_STMT_HEAD:
            return 0;
        case IL_STMT_LIST:
        case IL_LIL_STMT_LIST:
            fail(__LINE__, LOPT_EXCUSE "isCombineStmt : invalid node is in stmt.");
        default:
            n = p;
            break;
        }
    }
}

int32_t isIntConstOrImmediate(const ILNode* node, int32_t* value)
{
    if (!node)
        fail(__LINE__, LOPT_EXCUSE "isIntConstOrImmediate: node is null.");
    if (IL_Kind(node) == IL_IMMEDIATE) {
        if (((IL_Header(node) >> 10) & 0x1F) != 0)
            return 0;
        if (value)
            *value = (int32_t)(uint32_t)Lil_ImmediateValue(node);
        return 1;
    }
    int32_t v = 0;
    if (IL_Kind(node) == IL_LIL_CONST && lilGetConstValueKind(node) && lilGetIntConstValue(node, &v)) {
        if (value)
            *value = v;
        return 1;
    }
    return 0;
}

ILNode* makeIntImmediate(int32_t value)
{
    return lilMakeImmediate((uint32_t)value, value < 0 ? 0xFFFFFFFFu : 0u);
}

int32_t setRequiredRegNo(ILNode* leaf, int32_t regno, int32_t set)
{
    if (!leaf)
        fail(__LINE__, LOPT_EXCUSE "setRequiredRegNo: node is null.");
    if (regno >= DFLOW_REGISTER_COUNT)
        fail(__LINE__, LOPT_EXCUSE "setRequiredRegNo: invalid reg.");
    if (!IL_IsLilRefLeaf(leaf))
        fail(__LINE__, LOPT_EXCUSE "setRequirdRegNo: invalid node.");
    const int32_t now = Lil_OptRegNo(leaf);
    if (!set)
        return now;
    if (IL_Kind(leaf) == IL_OPT_REG) {
        if (regno != now)
            fail(__LINE__, LOPT_EXCUSE "setRequiredRegNo : invalid RegNo.");
        return 0;
    }
    RefPoint* p = RP(leaf);
    p->SymbolWord = (p->SymbolWord & ~(uintptr_t)0x3FF) | ((uintptr_t)regno & 0x3FF);
    return 0;
}

void LoptForEachStmt(const std::function<void(ILNode*)>& visit, bool stop_when_block_empties)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            ILNode* next = IL_NextElement(h);
            if (ILNode* s = IL_Op(h, 1))
                visit(s);
            h = next;
            if (stop_when_block_empties && !b->Stmt)
                break;
        }
    }
}

void refreshObject(Object* o)
{
    if (Obj_Is(o, OF_IsInvalid))
        Reanalyze_Object_Now(o);
}

bool isCertainDependence(const Dependence* d) { return (d->DependFlagWord & DF_IsCertain) != 0; }
