/*
 * The inclusion query of the predicate hierarchy graph.  A predicate implies
 * every node above it along single parents, the parent of a condition whose
 * two arms join again, and whatever the predicate guarding a condition on
 * that way implies.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/DFLOW/phg.h"
#include "Option/kx_option.h"

PHGNode* PHG_FunctionNodes;
PHGNode* PHG_CurrentRoot;

int PHG_SameNode(const PHGNode* a, const PHGNode* b) { return a == b && a != PHG_CurrentRoot; }

int PHG_SingleParent(const PHGNode* node, PHGNode** parent)
{
    switch (node->Type) {
    case PHG_ROOT: return 0;
    case PHG_COND: *parent = node->Parent; return 1;
    case PHG_PRED:
        if (node->Parents && !node->Parents->Next) {
            *parent = node->Parents->Node;
            return 1;
        }
        return 0;
    default: DFLOW_ERROR("PHGノードのTypeが不正");
    }
}

PHGNode* PHG_Up(const PHGNode* node)
{
    PHGNode* parent = nullptr;
    if (PHG_SingleParent(node, &parent))
        return parent;
    /* the two arms of one condition joining again */
    if (node->Type == PHG_PRED && node->Parents && node->Parents->Next && !node->Parents->Next->Next) {
        PHGNode* a = nullptr;
        PHGNode* b = nullptr;
        if (PHG_SingleParent(node->Parents->Node, &a) && PHG_SingleParent(node->Parents->Next->Node, &b) && a == b)
            return a;
    }
    return nullptr;
}

int PHG(const PHGNode* a, const PHGNode* b)
{
    if (PHG_SameNode(a, b))
        return 1;
    if (b == PHG_CurrentRoot || b->Type == PHG_ROOT)
        return 1;
    for (const PHGNode* x = PHG_Up(a); x; x = PHG_Up(x)) {
        if (x == b)
            return 1;
        if (x->Type == PHG_COND && x->Predicate && PHG(x->Predicate, b))
            return 1;
    }
    return 0;
}

int Is_Included_Predicate(const PHGNode* p, const PHGNode* q)
{
    if (!opt_dflow_predicate || !opt_dflow_predicate_exclusion)
        return 0;
    if (!p || !q)
        DFLOW_ERROR("プレディケートがNULL");
    const int result = PHG(p, q);
    if (opt_dflow_dump_predicate_relation)
        PHG_DumpRelation(PHG_OpenRelationFile(), p, q, PHG_INCLUSION, result);
    return result;
}
