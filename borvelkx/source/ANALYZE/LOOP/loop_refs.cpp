/*
 * Reference questions of the loop transformations.
 */
#include "ANALYZE/LOOP/loop_refs.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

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

bool Hopt_EnsureObjectAnalyzed(Object* object)
{
    if (!object)
        return false;
    if ((object->LocationFlags & OLF_IsOnReanalyzeChain) && opt_hopt_reanalyze_dataflow)
        Reanalyze_Object_Now(object);
    return !(object->LocationFlags & OLF_IsOnReanalyzeChain);
}
