/*
 * The register of a copy's other side.  A temporary of a loop body joined to
 * another variable by a copy (v = w or w = v, both plain general variables of
 * one size) or by a two-operand operation that changes its first operand in
 * place (v = w << 2, v = w + u) tries the register the other one already
 * has, after its preferred registers and the bound-register sharing and
 * before the register order: when it is free over the temporary's whole
 * range the copy becomes a move of a register into itself, which the passes
 * after allocation delete, and the operation needs no copy before it.
 * Without this an update x = x * K + y computed into a temporary and copied
 * back keeps that copy whenever the temporary's range makes no call and x's
 * does: the order hands the temporary the first caller-saved register, x
 * keeps its callee-saved one.
 */
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/bit_set.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/physical_alloc.h"

namespace {

/* Whether the statement of leaf a assigns one of the two leaves from the
 * other: a copy, or a two-operand operation whose first operand the
 * two-address form changes in place (t = b << 3, t = b + c). */
bool copyJoins(const ILNode* a, const ILNode* b)
{
    const ILNode* head = IL_GetStmtHead(a);
    const ILNode* s = head ? IL_Op(head, 1) : nullptr;
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2))
        return false;
    /* the one-operand operations (extensions, NEG, NOT) take their source
     * from any register */
    const ILNode* e = IL_Op(s, 2);
    if (IL_Kind(e) != IL_INT_COPY && IL_Shape(e) != IL_SHAPE_BINARY)
        return false;
    const ILNode* dst = IL_Op(s, 1);
    const ILNode* src = IL_Op(e, 1);
    return (dst == a && src == b) || (dst == b && src == a);
}

/* The variable the reference's statement joins to it, or -1. */
int32_t partnerOf(const RA_Reference* r, const RA_Reference* q, int32_t var_no)
{
    if (!q->node || q->var_no == var_no || q->var_no < 0 || q->var_no > RA_VariableTable.last ||
        !copyJoins(r->node, q->node))
        return -1;
    const RA_Variable& v = RA_VariableTable[var_no];
    const RA_Variable& w = RA_VariableTable[q->var_no];
    return raVarType(w) == 0 && w.ByteSize == v.ByteSize ? q->var_no : -1;
}

/* Whether the reference's joining statement is an operation whose source
 * (its first operand, of var_no or of the partner w) is still read after the
 * statement: the destination, computed into the source's register in place,
 * would destroy it, whatever the destination's range beyond the statement
 * (a piece that is only defined there and stored at once has none). */
bool sourceOutlivesOperation(const RA_Reference* r, int32_t var_no, int32_t w)
{
    const ILNode* head = IL_GetStmtHead(r->node);
    const ILNode* s = head ? IL_Op(head, 1) : nullptr;
    const ILNode* e = s ? IL_Op(s, 2) : nullptr;
    if (!e || IL_Kind(e) == IL_INT_COPY)
        return false;
    const int32_t source = IL_Op(e, 1) == r->node ? var_no : w;
    const RA_VarLayer* ls = RA_VariableTable[source].current_layer();
    const int32_t after = r->ppoint_no + 1;
    if (!ls || !ls->live_bits)
        return true;
    return after >= 0 && RA_LiveSetContains(ls->live_bits, (uint32_t)after);
}

/* The general register a decided variable has, or -1. */
int32_t registerOf(int32_t w)
{
    const RA_VarLayer* lw = RA_VariableTable[w].current_layer();
    if (!lw || !(lw->var_attr & RA_VA_DECIDED) || lw->reg_no < 0 || lw->reg_type != RA_KIND_GENERAL)
        return -1;
    return lw->reg_no;
}

/* Whether the register may hold the variable over the points: a callee-saved
 * register the other side already has costs no save of its own and holds
 * over calls. */
bool fits(int32_t reg, int32_t reg_class, const BitSet* points)
{
    const uint8_t save = RA_SaveClassOf(reg, RA_KIND_GENERAL);
    return !(save & 0x01) && (save & (reg_class | RA_CLASS_CALLEE)) && RA_RegisterFreeOver(reg, RA_KIND_GENERAL, points);
}

template <typename F> void eachPartner(int32_t var_no, F&& f)
{
    const RA_VarLayer* lv = RA_VariableTable[var_no].current_layer();
    for (const RA_Reference* r = lv ? lv->first_ref : nullptr; r; r = r->next_of_var) {
        if (!r->node)
            continue;
        for (const RA_Reference* q = r->prev_at_point; q; q = q->prev_at_point)
            if (const int32_t w = partnerOf(r, q, var_no); w != -1)
                f(r, w);
        for (const RA_Reference* q = r->next_at_point; q; q = q->next_at_point)
            if (const int32_t w = partnerOf(r, q, var_no); w != -1)
                f(r, w);
    }
}

/* Whether every reference of the variable lies in a loop: outside loops the
 * register order serves better (the passes after allocation rename what it
 * leaves, while a register taken from the other side blocks them: fib's
 * result took n's register and n paid a copy at each call). */
bool onlyInLoops(const RA_VarLayer* lv)
{
    for (const RA_Reference* r = lv->first_ref; r; r = r->next_of_var) {
        if (r->block_no < 0 || r->block_no > RA_BBlockTable.last)
            return false;
        const int32_t l = RA_BBlockTable[r->block_no].loop_no;
        if (l < 0 || l > RA_LoopTable.last || !RA_LoopTable[l].loop || CflowIsDummyLoop(RA_LoopTable[l].loop))
            return false;
    }
    return true;
}

} // namespace

int32_t copyPartnerRegister(int32_t var_no, const RA_VarLayer* record, int32_t reg_class)
{
    /* only a temporary of a loop body: a named variable or parameter
     * referenced in many places gives up the register its other references
     * want */
    const ILNode* leaf = RA_VariableTable[var_no].leaf;
    BitSet* points = RA_ScratchSet(0);
    if (!leaf || IL_Kind(leaf) != IL_LIL_OPT_TEMP || !record || !record->live_bits || !points ||
        BitSet_Size(points) != RA_LiveSetSize(record->live_bits) || !onlyInLoops(record))
        return -1;
    int32_t found = -1;
    /* the sides joined to it directly: at each joining statement's own point
     * the other side holds its register (its last read, or its definition
     * from this one's last) */
    eachPartner(var_no, [&](const RA_Reference*, int32_t w) {
        const int32_t reg = found == -1 ? registerOf(w) : -1;
        if (reg == -1)
            return;
        RA_LiveSetAssignTo(points, record->live_bits);
        eachPartner(var_no, [&](const RA_Reference* r, int32_t u) {
            if (registerOf(u) == reg && r->ppoint_no >= 0 && (uint32_t)r->ppoint_no < BitSet_Size(points) &&
                !sourceOutlivesOperation(r, var_no, u))
                BitSet_Remove(points, (uint32_t)r->ppoint_no);
        });
        if (fits(reg, reg_class, points))
            found = reg;
    });
    return found;
}
