/*
 * Subexpression numbers: each distinct expression gets the next number of a
 * dense table of BBmanagers.  An occurrence enters the table through the
 * expression table (a known key gives its old number) and lands in its
 * BBmanager; the first occurrence of a new expression also records the
 * statements that kill it.  Per sweep, the numbers met first are listed in
 * analyze_exp, whose subscripts are the bit positions of the Morel graph.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_morel.h"
#include "MOPT/ENGINE/engine_table.h"
#include "Option/kx_option.h"

ArrayManager* SubexpNumbers = nullptr;

namespace {

/* An optimizer variable of a global Object somewhere in the tree. */
bool contains_global_variable(const ILNode* n)
{
    if (!n) return false;
    if (Dflow_IsRefNode(n)) {
        const Object* o = Get_Object_Of_Node(n);
        return o && Obj_Is(o, OF_IsGlobalObject);
    }
    return IL_AnyChild(n, contains_global_variable);
}

} // namespace

void newSubexpressionID(void)
{
    if (SubexpNumbers) ENGINE_ERROR("mopt newSubexpressionID : array useing.");
    SubexpNumbers = newArray(1000);
}

void freeSubexpressionID(void) { SubexpNumbers = nullptr; }

int32_t newSubexpressionNumber(BBmanager* record)
{
    const int32_t n = SubexpNumbers->last + 1;
    writeArray(SubexpNumbers, n, record);
    return n;
}

BBmanager* zz_subexpressionIDtoBB(int32_t number)
{
    if (!SubexpNumbers || number < 0 || number > SubexpNumbers->last)
        ENGINE_ERROR("mopt zz_subexpressionIDtoBB: invalid num.");
    return (BBmanager*)retrieveArray(SubexpNumbers, number);
}

void addAnalyzeExp(ArrayManager* analyze_exp, int32_t number)
{
    if (!analyze_exp) ENGINE_ERROR("mopt addAnalyzeExp : analyze_exp is empty.");
    if (number < 0) ENGINE_ERROR("mopt addAnalyzeExp : number is invalid.");
    writeArray(analyze_exp, analyze_exp->last + 1, (void*)(intptr_t)number);
}

void freeAnalyzeExp(ArrayManager* analyze_exp)
{
    if (!analyze_exp) ENGINE_ERROR("func freeAnalyzeExp: analyze_exp is empty.");
    deleteArray(analyze_exp);
}

int32_t putSubexpToTable(InfoCarry* carry, int32_t* number)
{
    if (!carry) ENGINE_ERROR("mopt putSubexpToTable : tag is empty.");
    if (findAddManager(SubexpTable, carry)) {
        *number = retrieveAddManager(SubexpTable);
        setMinusField(carry);
        if (!addBBmanager(zz_subexpressionIDtoBB(*number), carry))
            ENGINE_ERROR("mopt putSubexpToTable: can not add bb.");
        return 0;
    }
    BBmanager* r = newBBmanager();
    r->innerBlockOnly
        = opt_mopt_partial_redundancy_for_global_variable_only_inner_bb && contains_global_variable(carry->node);
    *number = newSubexpressionNumber(r);
    registerKillToBBmanager(*number, carry);
    putToAddManager(SubexpTable, carry, *number);
    setMinusField(carry);
    if (!addBBmanager(r, carry)) ENGINE_ERROR("mopt putSubexpToTable: can not add bb2.");
    return 1;
}

void deleteSubexpFromTable(InfoCarry* carry, int32_t number)
{
    if (!carry) ENGINE_ERROR("func deleteSubexpFromTable : tag is empty.");
    setMinusField(carry);
    if (!subBBmanager(zz_subexpressionIDtoBB(number), carry))
        ENGINE_ERROR("mopt deleteSubexpFromTable: can not delete.");
}

namespace {

int32_t number_at(ArrayManager* analyze_exp, int32_t k) { return (int32_t)(intptr_t)retrieveArray(analyze_exp, k); }

} // namespace

void zz_setInformationToMorel(ArrayManager* analyze_exp, int32_t k, MorelGraph* graph)
{
    BBmanager* r = zz_subexpressionIDtoBB(number_at(analyze_exp, k));
    for (LinkElement* e = r->blocks->head; e; e = e->next) {
        const auto* b = (const BBinformation*)e->object;
        /* a kill in a block outside the graph (a scope entry or exit)
         * changes nothing inside it */
        MorelNode* m = dfnToMorelNode(graph, b->dfn);
        if (!m) continue;
        setBit(m->TRANSP, k, b->transp != 0);
        setBit(m->COMP, k, b->comp != 0);
        setBit(m->ANTLOC, k, b->antloc != 0);
        setBit(m->OCCUR, k, true);
    }
}

void returnInformationToBB(ArrayManager* analyze_exp, int32_t k, MorelGraph* graph)
{
    BBmanager* r = zz_subexpressionIDtoBB(number_at(analyze_exp, k));
    for (LinkElement* e = graph->nodes->head; e; e = e->next) {
        const auto* m = (const MorelNode*)e->object;
        if (!testBit(m->OCCUR, k) && !testBit(m->INSERT, k)) continue;
        BBinformation* b = findBBinformation(r, m->dfn);
        if (!b) b = addDummyBBinformation(r, m->dfn);
        b->insert = testBit(m->INSERT, k);
        b->del = testBit(m->DELETE, k);
        b->save = testBit(m->SAVE, k);
    }
}

void solveAllSubexpressions(MorelGraph* graph, ArrayManager* analyze_exp, bool full)
{
    for (int32_t k = 0; k <= analyze_exp->last; ++k) {
        BBmanager* r = zz_subexpressionIDtoBB(number_at(analyze_exp, k));
        if (r->occurrenceCount >= 2 && !r->innerBlockOnly) {
            calculateLocalAll(r);
            zz_setInformationToMorel(analyze_exp, k, graph);
        }
    }
    if (full)
        computePartialRedundancy(graph);
    else
        computeMorelRenvoise(graph);
    for (int32_t k = 0; k <= analyze_exp->last; ++k) {
        BBmanager* r = zz_subexpressionIDtoBB(number_at(analyze_exp, k));
        if (r->occurrenceCount >= 2) {
            returnInformationToBB(analyze_exp, k, graph);
            calculateDeleteAll(r);
        }
    }
}
