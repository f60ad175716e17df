/*
 * Register pressure of a common subexpression.  Commoning keeps the value
 * in a temporary from its first computation to its last use.  Where the
 * statements between them already read more variables than the registers
 * can hold, that temporary takes a register another value needed, and the
 * allocator spills that value instead: a load or a store for each of its
 * uses, which costs more than computing a single cheap operation again.
 * Such a subexpression is left as it stands.
 */
#include <unordered_set>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/ENGINE/engine_ilmanager.h"
#include "MOPT/ENGINE/engine_pressure.h"
#include "MOPT/ENGINE/engine_table.h"

namespace {

/* One instruction of the target whose operands are at hand: recomputing it
 * costs no more than the copy a temporary would need. */
bool cheap_operation(const ILmanager* m, const ILNode* n)
{
    if (!n || Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) != ATTR_KIND_INTEGER) return false;
    if (m->type == IL_TYPE_SUM) return true;
    if (m->type != IL_TYPE_OPERATION) return false;
    switch (IL_Kind(n)) {
    case IL_BIT_AND:
    case IL_BIT_OR:
    case IL_BIT_XOR:
    case IL_BIT_NOT:
        return true;
    case IL_LSHIFT:
    case IL_RSHIFT:
        return IL_Op(n, 2) && IL_Kind(IL_Op(n, 2)) == IL_CONST;
    default:
        return false;
    }
}

/* The variables a tree reads or writes that live in registers. */
void collect_variables(const ILNode* n, std::unordered_set<const Object*>& seen)
{
    if (!n) return;
    switch (IL_Kind(n)) {
    case IL_OPT_ID:
    case IL_OPT_TEMP:
        if (Dflow_IsRefNode(n))
            if (const Object* o = Get_Object_Of_Node(n)) seen.insert(o);
        return;
    default:
        break;
    }
    IL_ForEachChild(n, [&](const ILNode* c) { collect_variables(c, seen); });
}

} // namespace

bool crowdedSubexpression(const BBmanager* r)
{
    if (!r) return false;
    const BBinformation* only = nullptr;
    const stmtOccurrence* first = nullptr;
    for (LinkElement* e = r->blocks->head; e; e = e->next) {
        const auto* info = (const BBinformation*)e->object;
        if (info->insert) return false;
        for (LinkElement* f = info->statements->head; f; f = f->next) {
            const auto* s = (const stmtInformation*)f->object;
            if (!s->occurrences->head) continue;
            if (only && only != info) return false;
            only = info;
            if (!first) first = (const stmtOccurrence*)s->occurrences->head->object;
        }
    }
    if (!only || !first || !cheap_operation((const ILmanager*)first->ilManager, first->node)) return false;
    std::unordered_set<const ILNode*> heads;
    for (LinkElement* f = only->statements->head; f; f = f->next) {
        const auto* s = (const stmtInformation*)f->object;
        if (s->occurrences->head) heads.insert(s->stmt);
    }
    const BBlock* b = getBBlockFromDFN(only->dfn);
    if (!b || !b->Stmt) return false;
    /* the statements from the first occurrence's to the last one's */
    std::unordered_set<const Object*> seen;
    size_t left = heads.size();
    for (const ILNode* h = IL_ListFirst(b->Stmt); h && left > 0; h = IL_NextElement(h)) {
        const bool holds = heads.count(h) != 0;
        if (left == heads.size() && !holds) continue;
        collect_variables(IL_Op(h, 1), seen);
        if (holds) --left;
    }
    return (int32_t)seen.size() >= kCrowdedVariables;
}
