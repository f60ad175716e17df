/*
 * Call debug numbers: every call of a scope gets a number, unique over the
 * compilation, by which the final output ties each call to the load of its
 * target in the optimization section's call groups.  Calls through a register
 * that a load of one function's address defines, and that serves calls only,
 * share the number of that load; pseudo-code generation copies the numbers
 * into the call and load instructions.
 *
 * The numbers are given after allocation, when the calls no longer move, but
 * by then the call targets are physical registers, which have no reference
 * points to find the load by.  So the groups are found just before
 * allocation, while the data flow still sees the temporaries: the load and
 * its calls get a provisional mark, and the numbering keeps a marked group
 * only where allocation left one load of that mark in the scope, loading the
 * very register that the call jumps through.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "MD/md_lil_fields.h"

#include <cstdint>
#include <map>

uint32_t Lopt_CallDebugNumber = 1;

namespace {

/* the data flow of the scope is set up, so that its references may be read */
bool is_ref_point(const ILNode* n) { return Dflow_IsActive && n && Dflow_IsRefNode(n) && RP(n); }

/* A reference with its full dependences. */
bool has_full_dependences(const ILNode* n)
{
    const RefPoint* r = RP(n);
    return r->Object && r->Object->AnalysisLevel == FULL_DEPENDENCE && !Obj_Is(r->Object, OF_IsInvalid) &&
           !RP_Is(r, RF_PartOfDependenceIsOmitted);
}

/* The one definition that reaches a use, or none. */
ILNode* unique_definition(const ILNode* use)
{
    ILNode* def = nullptr;
    for (const Dependence* d = RP(use)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != REVERSE_FLOW_DEPENDENCE)
            continue;
        if (def || !(d->DependFlagWord & DF_IsCertain))
            return nullptr;
        def = d->OppositeSide;
    }
    return def;
}

} // namespace

bool LOPT_IsSymbolAddressConstant(const ILNode* node)
{
    if (!node || IL_Kind(node) != IL_LIL_CONST)
        return false;
    const Csym* c = IL_WordPtr<Csym>(node, IL_WORD_SYMBOL);
    const DictSymbol* s = c ? c->BaseSymbol : nullptr;
    return s && Sym_Kind(s) == KIND_FUNCTION;
}

bool checkUseRefPointforCall(const ILNode* def)
{
    if (!def)
        LOGICAL_ERROR(1, "lopt excuse me.(;_;)\n       checkUseRefPointforCall : def_point is null.");
    const RefPoint* r = RP(def);
    if (RP_Kind(r) != REF_DEFINE)
        LOGICAL_ERROR(1, "lopt excuse me.(;_;)\n       checkUseRefPointforCall : def_point is not define.");
    if (RP_Is(r, RF_HasDependenceToOutside))
        return false;
    bool seen = false;
    for (const Dependence* d = r->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != FLOW_DEPENDENCE)
            continue;
        const ILNode* use = d->OppositeSide;
        if (!(d->DependFlagWord & DF_IsCertain) || !is_ref_point(use) || RP_Kind(RP(use)) != REF_USE ||
            RP_Type(RP(use)) != TRUE_REF)
            return false;
        const ILNode* call = IL_Parent(use);
        if (!call || IL_Kind(call) != IL_MACHINE_CALL || IL_Op(call, 2) != use)
            return false;
        seen = true;
    }
    return seen;
}

namespace {

/* The load of a function's address whose register the call jumps through
 * and whose every use is a call, or none. */
ILNode* group_load(const ILNode* call)
{
    const ILNode* use = IL_Op(call, 2);
    if (!is_ref_point(use) || !has_full_dependences(use))
        return nullptr;
    ILNode* def = unique_definition(use);
    if (!is_ref_point(def))
        return nullptr;
    ILNode* assign = IL_Parent(def);
    if (assign && IL_Kind(assign) == IL_LINK_VARIABLE_CHILD)
        assign = IL_Parent(assign);
    if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN || IL_Op(assign, 1) != def)
        return nullptr;
    ILNode* load = IL_Op(assign, 2);
    if (!load || IL_Kind(load) != IL_LOAD_CONSTANT || !LOPT_IsSymbolAddressConstant(IL_Op(load, 1)))
        return nullptr;
    if (!has_full_dependences(def) || !checkUseRefPointforCall(def))
        return nullptr;
    return load;
}

/* A provisional group mark: the high bit keeps it apart from the numbers. */
uint32_t next_group_mark = 1;

bool is_mark(uint32_t word) { return (word & LOPT_CALL_GROUP_MARK) != 0; }

/* The marked loads of the scope being numbered: per mark the one load that
 * carries it, or none when allocation left two of them (a copied load). */
struct MarkedLoads {
    std::map<uint32_t, ILNode*> loads;
    bool active = false;
};
MarkedLoads marked;

/* The register that a leaf names, 0 for none. */
int32_t leaf_register(const ILNode* leaf)
{
    int32_t code = 0;
    return leaf && lilRegOfLeaf(leaf, &code, nullptr) ? code : 0;
}

/* The register that the assignment of a LOAD_CONSTANT defines, 0 for none. */
int32_t loaded_register(const ILNode* load)
{
    const ILNode* assign = IL_Parent(load);
    if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN || IL_Op(assign, 2) != load)
        return 0;
    return leaf_register(IL_Op(assign, 1));
}

/* The load of a group found before allocation, when allocation left it the
 * only one of its mark and it loads the register that the call jumps
 * through. */
ILNode* marked_load(const ILNode* call)
{
    const uint32_t mark = (uint32_t)IL_Word32(call, LIL_WORD_CALL_DEBUG_NUMBER);
    if (!marked.active || !is_mark(mark))
        return nullptr;
    const auto it = marked.loads.find(mark);
    if (it == marked.loads.end() || !it->second)
        return nullptr;
    const int32_t reg = leaf_register(IL_Op(call, 2));
    return reg != 0 && reg == loaded_register(it->second) ? it->second : nullptr;
}

void number_call(ILNode* call)
{
    ILNode* load = group_load(call);
    if (!load)
        load = marked_load(call);
    if (load) {
        uint32_t group = (uint32_t)IL_Word32(load, LIL_WORD_LOAD_CONSTANT_CALL_GROUP);
        if (group == 0 || is_mark(group)) {
            group = Lopt_CallDebugNumber++;
            IL_SetWord32(load, LIL_WORD_LOAD_CONSTANT_CALL_GROUP, (int32_t)group);
        }
        IL_SetWord32(call, LIL_WORD_CALL_DEBUG_NUMBER, (int32_t)group);
        return;
    }
    IL_SetWord32(call, LIL_WORD_CALL_DEBUG_NUMBER, (int32_t)Lopt_CallDebugNumber++);
}

/* Before allocation: the calls of a group and their load share a mark. */
void mark_call(ILNode* call)
{
    ILNode* load = group_load(call);
    if (!load)
        return;
    uint32_t mark = (uint32_t)IL_Word32(load, LIL_WORD_LOAD_CONSTANT_CALL_GROUP);
    if (mark == 0) {
        mark = LOPT_CALL_GROUP_MARK | next_group_mark++;
        IL_SetWord32(load, LIL_WORD_LOAD_CONSTANT_CALL_GROUP, (int32_t)mark);
    }
    IL_SetWord32(call, LIL_WORD_CALL_DEBUG_NUMBER, (int32_t)mark);
}

/* The action at every MACHINE_CALL of a statement tree, a call before the
 * calls inside it. */
void walk_calls(ILNode* node, void (*action)(ILNode*))
{
    IL_VisitPreOrder(node, [action](ILNode* n) {
        if (IL_Kind(n) == IL_MACHINE_CALL)
            action(n);
        if (!IL_HasWalkableShape(n))
            LOGICAL_ERROR(1, "the number of children of a node is wrong");
    });
}

/* The action at every LOAD_CONSTANT of a statement tree. */
void walk_loads(ILNode* node, void (*action)(ILNode*))
{
    if (!node)
        return;
    if (IL_Kind(node) == IL_LOAD_CONSTANT)
        action(node);
    IL_ForEachChild(node, [&](ILNode* c) { walk_loads(c, action); });
}

/* Each statement tree of the scope's blocks that hold code of their own. */
template <typename Action> void for_each_statement(Action action)
{
    if (!current_scope)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (b->Kind == BB_START || b->Kind == BB_END || b->Kind == BB_ENTRY_PRO || b->Kind == BB_ENTRY_EPI ||
            !b->Stmt)
            continue;
        for (ILNode* s : IL_Stmts(b)) action(IL_Kind(s) == IL_LIL_STMT_HEAD ? IL_Op(s, 1) : s);
    }
}

void collect_marked_load(ILNode* load)
{
    const uint32_t mark = (uint32_t)IL_Word32(load, LIL_WORD_LOAD_CONSTANT_CALL_GROUP);
    if (!is_mark(mark))
        return;
    const auto [it, fresh] = marked.loads.emplace(mark, load);
    if (!fresh)
        it->second = nullptr;
}

/* A mark that no numbered call took names no group: the load loses it. */
void clear_mark(ILNode* load)
{
    if (is_mark((uint32_t)IL_Word32(load, LIL_WORD_LOAD_CONSTANT_CALL_GROUP)))
        IL_SetWord32(load, LIL_WORD_LOAD_CONSTANT_CALL_GROUP, 0);
}

} // namespace

void LOPT_SetCallDebugNumber(ILNode* node) { walk_calls(node, number_call); }

void LOPT_MarkCallGroups(void)
{
    if (Dflow_IsActive)
        for_each_statement([](ILNode* tree) { walk_calls(tree, mark_call); });
}

void LoptCall_Debug_Information_Added(void)
{
    if (!current_scope)
        return;
    marked = MarkedLoads{};
    for_each_statement([](ILNode* tree) { walk_loads(tree, collect_marked_load); });
    marked.active = true;
    for_each_statement([](ILNode* tree) { LOPT_SetCallDebugNumber(tree); });
    for_each_statement([](ILNode* tree) { walk_loads(tree, clear_mark); });
    marked = MarkedLoads{};
}
