/*
 * Reference questions of the loop transformations.
 */
#include "ANALYZE/LOOP/loop_refs.h"

#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "ConstFold/calculate.h"

namespace {

const RefPoint* point(const ILNode* n) { return n && Hopt_IsOptVarNode(n) ? RP(n) : nullptr; }

int32_t ref_type(const RefPoint* r) { return (int32_t)((r->RefFlagWord & RF_TypeMask) >> RF_TypeShift); }

/* Whether some reference of the Object in the blocks of the loop and of the
 * loops inside it passes the test. */
template <class F> bool any_ref_in_loop(const Object* o, const Loop* l, F test)
{
    for (const BBlockListNode* n = l->BBlockList; n; n = n->next) {
        const RefBlock* rb = n->block ? Get_RefBlock_In_BBlock(n->block, o) : nullptr;
        for (const ILNode* r = rb ? rb->FirstRefPoint : nullptr; r; r = RP(r)->NextRef)
            if (test(RP(r)))
                return true;
    }
    for (const Loop* c = l->FirstChildLoop; c; c = c->NextLoop)
        if (any_ref_in_loop(o, c, test))
            return true;
    return false;
}

} // namespace

bool Hopt_IsChangedOnlyByName(const Object* o)
{
    if (!o || o->AnalysisLevel != FULL_DEPENDENCE || (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY))
        return false;
    return !o->AliasObjects && !Obj_Is(o, OF_HasAlias | OF_IsExposed | OF_IsGlobalObject | OF_IsStaticInFunction);
}

ILNode* Hopt_GetStmtOfRef(const ILNode* node)
{
    if (!node)
        return nullptr;
    const RefPoint* r = point(node);
    const ILNode* head = r && r->StmtInfo ? r->StmtInfo->Head : nullptr;
    return const_cast<ILNode*>(head ? IL_Op(head, 1) : node);
}

bool Hopt_IsDefNode(const ILNode* node)
{
    const RefPoint* r = point(node);
    return r && RP_IsDef(r);
}

bool Hopt_IsPureDefRefPoint(const ILNode* node)
{
    const RefPoint* r = point(node);
    return r && RP_Kind(r) == REF_DEFINE && ref_type(r) == TRUE_REF;
}

int32_t Hopt_CountRefsInBBlock(const Object* object, const BBlock* block)
{
    const RefBlock* rb = object && block ? Get_RefBlock_In_BBlock(const_cast<BBlock*>(block), object) : nullptr;
    int32_t n = 0;
    for (const ILNode* r = rb ? rb->FirstRefPoint : nullptr; r; r = RP(r)->NextRef)
        if (RP_Kind(RP(r)) != REF_ADDRESS)
            ++n;
    return n;
}

bool Hopt_IsAddressRefOutsideCall(const ILNode* node)
{
    const RefPoint* r = point(node);
    if (!r || RP_Kind(r) != REF_ADDRESS)
        return false;
    const ILNode* holder = IL_Parent(node);
    return !holder || (IL_Kind(holder) != IL_ARG && IL_Kind(holder) != IL_PARAM);
}

bool Hopt_HasDummyRefInLoop(const Object* object, const Loop* loop)
{
    return object && loop && any_ref_in_loop(object, loop, [](const RefPoint* r) { return ref_type(r) == DUMMY_REF; });
}

bool Hopt_HasDummyDefInLoop(const Object* object, const Loop* loop)
{
    return object && loop && any_ref_in_loop(object, loop, [](const RefPoint* r) {
               return ref_type(r) == DUMMY_REF && !(r->RefFlagWord & RF_IsDummyForArg);
           });
}

bool Hopt_IsFixedAccess(const ILNode* node)
{
    if (!node)
        return false;
    const int32_t k = IL_Kind(node);
    if (IL_KindTable[k].typed && (IL_GetNodeType(node).TypeCode & TYPECODE_IS_VOLATILE) != 0)
        return true;
    /* the low-level form marks a volatile leaf in its header */
    if ((k == IL_LIL_ID || k == IL_LIL_OPT_ID) && ((IL_Header(node) >> 15) & 1))
        return true;
    if (k == IL_ID || k == IL_LIL_ID || k == IL_ARRAY_BASE) {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(node, IL_WORD_SYMBOL);
        if (s && Sym_Is(s, TI_IS_VOLATILE_QUALIFIED))
            return true;
    }
    const RefPoint* r = Hopt_IsOptVarNode(node) || k == IL_SUBSCRIPT_INDEX ? RP(node) : nullptr;
    const Object* o = r ? r->Object : nullptr;
    if (!o)
        return false;
    if (o->AnalysisLevel == UNOPTIMIZABLE)
        return true;
    /* a member or an element Object stands for storage of the symbol above it */
    for (const Object* up = o; up; up = up->Parent)
        if (up->Symbol && Sym_Is(up->Symbol, TI_IS_VOLATILE_QUALIFIED))
            return true;
    return false;
}

bool Hopt_TreeHasFixedAccess(const ILNode* tree) { return IL_AnyNode(tree, Hopt_IsFixedAccess); }

bool Hopt_TreeHasInvalidRef(const ILNode* tree)
{
    return IL_AnyNode(tree, [](const ILNode* n) {
        const RefPoint* r = Hopt_IsOptVarNode(n) || IL_Kind(n) == IL_SUBSCRIPT_INDEX ? RP(n) : nullptr;
        return r && r->Object && Obj_Is(r->Object, OF_IsInvalid);
    });
}

bool Hopt_LoopHasFixedAccess(const Loop* loop)
{
    if (!loop)
        return false;
    for (const BBlockListNode* n = loop->BBlockList; n; n = n->next)
        if (n->block)
            for (const ILNode* head : IL_Stmts(n->block))
                if (Hopt_TreeHasFixedAccess(head))
                    return true;
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        if (Hopt_LoopHasFixedAccess(c))
            return true;
    return false;
}

StretchSetting Hopt_DeferredReanalysis;

bool Hopt_EnsureObjectAnalyzed(Object* object)
{
    if (!object)
        return false;
    if ((object->LocationFlags & OLF_IsOnReanalyzeChain) && opt_hopt_reanalyze_dataflow && !Hopt_DeferredReanalysis.held())
        Reanalyze_Object_Now(object);
    return !(object->LocationFlags & OLF_IsOnReanalyzeChain);
}

namespace {

/* A statement that may change the Object other than by its name: a call
 * (which may change any Object that is not a local of its own, address never
 * taken), or a store through a pointer, to an aggregate's piece or to an
 * Object that aliases it (a character store may change any bytes). */
bool changes_unseen(const ILNode* s, const Object* o)
{
    if (Hopt_IsChangedOnlyByName(o))
        return false;
    return IL_AnyNode(s, [o](const ILNode* n) {
        const int32_t k = IL_Kind(n);
        if (k == IL_CALL || k == IL_MACHINE_CALL)
            return true;
        const RefPoint* r = point(n);
        if (!r || !RP_IsDef(r) || r->Object == o)
            return false;
        return !Hopt_IsChangedOnlyByName(r->Object) || Find_Alias_Entry(r->Object, o) != nullptr;
    });
}

/* The statement tree that holds the node: its own when it is a reference,
 * else the statement it lies in (or the node, when it is one). */
const ILNode* statement_of(const ILNode* node)
{
    if (const RefPoint* r = point(node); r && r->StmtInfo && r->StmtInfo->Head)
        return IL_Op(r->StmtInfo->Head, 1);
    const ILNode* head = IL_GetStmtHead(node);
    return head ? IL_Op(head, 1) : node;
}

} // namespace

bool Hopt_FindUniqueReachingDef(Object* object, const ILNode* node, BBlock* block, ILNode** def)
{
    *def = nullptr;
    if (!object)
        return false;
    if (!opt_hopt_optimize_alias_var && (Obj_Is(object, OF_HasAlias) || object->AliasObjects))
        return false;
    /* the data flow's list answers for a variable that only its own
     * assignments change; a store through a pointer is no definition of its
     * targets in that list */
    if (!node && block && Hopt_IsChangedOnlyByName(object) && Hopt_EnsureObjectAnalyzed(object)) {
        if (Outside_Def_Reaches_BBlock_Exit(block, object))
            return false;
        RefPointList* list = ReachingDefs_At_BBlock_Exit(block, object);
        const bool one = list && list->Count == 1 && list->First;
        ILNode* found = one ? list->First->RefNode : nullptr;
        if (list)
            Free_RefPoint_List(&list);
        if (!found || !Hopt_IsPureDefRefPoint(found))
            return false;
        *def = found;
        return true;
    }
    /* back from the node through single predecessors, statement by
     * statement: the first that defines the variable must be its whole
     * assignment, and none after it may change it unseen */
    const ILNode* at = node ? statement_of(node) : nullptr;
    BBlock* b = at ? IL_GetBBlockOfNode(at) : block;
    const int32_t limit = opt_hopt_max_bb_for_searching_unique_reaching_def;
    for (int32_t visited = 0; b && visited < limit; ++visited) {
        std::vector<ILNode*> statements;
        for (ILNode* head : IL_Stmts(b)) {
            if (visited == 0 && at && IL_Op(head, 1) == at)
                break;
            statements.push_back(IL_Op(head, 1));
        }
        for (auto s = statements.rbegin(); s != statements.rend(); ++s) {
            ILNode* found = nullptr;
            IL_VisitPreOrder(*s, [&](ILNode* n) {
                if (const RefPoint* r = point(n); r && r->Object == object && RP_IsDef(r))
                    found = found ? found : n;
            });
            if (found) {
                if (!Hopt_IsPureDefRefPoint(found))
                    return false;
                *def = found;
                return true;
            }
            if (changes_unseen(*s, object))
                return false;
        }
        if (BBlock_NumPred(b) != 1)
            return false;
        b = b->HeadPredList->BBlock_;
        if (!current_scope || !Cflow_InScope(b, current_scope))
            return false;
    }
    return false;
}

const ILNode* Hopt_ReachingConstantOf(Object* object, const ILNode* at, int32_t attr_code)
{
    ILNode* def = nullptr;
    if (!object || !object->RefBlocks || !Hopt_FindUniqueReachingDef(object, at, nullptr, &def))
        return nullptr;
    const ILNode* s = Hopt_GetStmtOfRef(def);
    if (!s || IL_Kind(s) != IL_ASSIGN || IL_Op(s, 1) != def)
        return nullptr;
    const ILNode* value = IL_Op(s, 2);
    if (!value || IL_Kind(value) != IL_CONST)
        return nullptr;
    const int32_t code = Hopt_NodeAttrCode(value);
    if (code == attr_code)
        return value;
    /* "short j; j = 0;" assigns an int constant: the variable holds it
     * unchanged only where its own type holds the value, which a narrowing
     * store would otherwise wrap */
    int64_t v = 0;
    const auto integer = [](int32_t c) { return IsIntTypeUpTo4Bytes(c) && c != ATTR_POINTER; };
    return integer(code) && integer(attr_code) && Hopt_GetIntConstValue(value, &v) && IsValueInIntRange(v, attr_code)
               ? value
               : nullptr;
}
