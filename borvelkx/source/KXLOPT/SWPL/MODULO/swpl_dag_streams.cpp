/*
 * Memory-access streams of a single-block loop body and the virtual
 * prefetch nodes made for them.  A stream is the run of loads and stores
 * through one base that grows by a constant each iteration; of the accesses
 * of a stream the one furthest ahead in the direction the stream moves leads
 * it.  Only references to array-like objects with known subscripts form
 * streams, so without array information there are none.
 */
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"

#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "Option/kx_option.h"

#include <cstring>

namespace {

const char* const kInfoLabel = "MemoryAccessInfoImplementation";

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

// Takes off the statement head if there is one; a node without a statement gives null, which
// firstAccess and isMemoryAccess accept.
ILNode* exprOf(const DAGNode* n) { return n->stmt && IL_Kind(n->stmt) == IL_LIL_STMT_HEAD ? IL_Op(n->stmt, 1) : n->stmt; }

/* The first LOAD or STORE under a statement: an assignment's destination, then its source. */
ILNode* firstAccess(ILNode* e)
{
    if (!e) return nullptr;
    switch (IL_Kind(e)) {
    case IL_LOAD:
    case IL_STORE: return e;
    case IL_LIL_ASSIGN:
        if (ILNode* d = firstAccess(IL_Op(e, 1))) return d;
        return firstAccess(IL_Op(e, 2));
    case IL_COMBINE:
        for (ILNode* x : IL_Elements(e))
            if (ILNode* a = firstAccess(x)) return a;
        return nullptr;
    // Accesses below other kinds, such as a conditional or a MULTIPLE, are not looked for, so
    // their nodes form no stream.
    default: return nullptr;
    }
}

// One unknown dimension is enough to refuse the reference, and so is a vector with no dimensions.
// Elements are numbered from 1.
bool knownSubscripts(const ILNode* ref)
{
    /* the readers' view: the analysis's own unknown vector reads as the
     * marker */
    const void* v = Dflow_IsRefNode(ref) ? Get_SNF_Vector_Of_Ref(ref) : nullptr;
    if (!v || v == SNF_UNKNOWN) return false;
    const int32_t dims = SNF_Vector_Dimension(v);
    if (dims < 1) return false;
    for (int32_t i = 1; i <= dims; ++i) {
        const void* e = SNF_Vector_Element(v, i);
        if (!e || e == SNF_UNKNOWN) return false;
    }
    return true;
}

// Looks at the direct destination and source of an assignment, or of one inside a COMBINE, and
// does not search deeper.
bool isMemoryAccess(ILNode* e)
{
    if (!e) return false;
    if (IL_Kind(e) == IL_COMBINE) {
        for (ILNode* x : IL_Elements(e))
            if (isMemoryAccess(x)) return true;
        return false;
    }
    if (IL_Kind(e) != IL_LIL_ASSIGN) return false;
    const ILNode* d = IL_Op(e, 1);
    const ILNode* s = IL_Op(e, 2);
    return (d && IL_Kind(d) == IL_STORE) || (s && IL_Kind(s) == IL_LOAD);
}

} // namespace

// Returns the constant leaf that the update of v in the block combines with v, or null if v has no
// basic induction there or neither operand is constant. For v = v + 8 it is the leaf holding 8.
// The leaf belongs to the update statement.
ILNode* DAG_InductionIncrement(ILNode* v, BBlock* block)
{
    Object* o = Get_Object_Of_Node(v);
    int32_t notInduction = 0;
    ILNode* update = o ? SwplLil_FindBasicInduction(o, block, &notInduction) : nullptr;
    if (!update) return nullptr;
    ILNode* s = IL_Op(update, 2);
    ILNode* a = IL_Op(s, 1);
    ILNode* b = IL_Op(s, 2);
    auto ofV = [o](const ILNode* x) { return x && SwplLil_IsVariableLeaf(x) && Get_Object_Of_Node(x) == o; };
    if (SwplLil_IsConstLeaf(a)) {
        // With one operand constant the other has to be v itself; anything else contradicts what
        // SwplLil_FindBasicInduction reported, hence the logical error.
        if (!ofV(b)) fail("not definition of induction variable");
        return a;
    }
    if (SwplLil_IsConstLeaf(b)) {
        if (!ofV(a)) fail("not definition of induction variable");
        return b;
    }
    return nullptr;
}

// Returns a record the caller must free, or null if the access cannot belong to a stream. Nothing
// is allocated until all tests have passed, so the early returns have nothing to release.
DagMemoryAccessInfo* DagMemoryAccessInfo_New(DAGNode* node, Loop* loop)
{
    if (loop && loop->BBlockList && loop->BBlockList->next) fail("multiple bblock not supported");
    const ILNode* ref = node->memRef;
    const Object* o = ref && Dflow_IsRefNode(ref) && RP(ref) ? RP(ref)->Object : nullptr;
    if (!o || !Obj_Is(o, OF_AflowMark12) || !knownSubscripts(ref)) return nullptr;
    ILNode* access = firstAccess(exprOf(node));
    if (!access) return nullptr;
    ILNode* base = IL_Op(access, 1);
    ILNode* offset = IL_Op(access, 2);
    BBlock* block = loop && loop->BBlockList ? loop->BBlockList->block : nullptr;
    ILNode* inc = nullptr;
    // One part of the address must be constant and the other an induction variable, in either
    // order. If both vary, inc stays null and the access is left out.
    if (SwplLil_IsVariableLeaf(base) && SwplLil_IsConstLeaf(offset)) inc = DAG_InductionIncrement(base, block);
    else if (SwplLil_IsConstLeaf(base) && SwplLil_IsVariableLeaf(offset)) inc = DAG_InductionIncrement(offset, block);
    if (!inc) return nullptr;
    auto* m = static_cast<DagMemoryAccessInfo*>(SwplMem_Alloc(sizeof(DagMemoryAccessInfo), kInfoLabel));
    *m = DagMemoryAccessInfo{node, base, offset, SwplLil_GetConstValue(inc), 0, 0};
    return m;
}

// '!' means different streams; otherwise the sign tells where n lies relative to o. The variable
// parts must be the same object, and then the constant parts alone decide.
char DagMemoryAccessInfo_Compare(const DagMemoryAccessInfo* n, const DagMemoryAccessInfo* o)
{
    int64_t a, b;
    if (SwplLil_IsVariableLeaf(n->base) && SwplLil_IsVariableLeaf(o->base)) {
        if (Get_Object_Of_Node(n->base) != Get_Object_Of_Node(o->base)) return '!';
        a = SwplLil_GetConstValue(n->offset);
        b = SwplLil_GetConstValue(o->offset);
    } else if (SwplLil_IsVariableLeaf(n->offset) && SwplLil_IsVariableLeaf(o->offset)) {
        if (Get_Object_Of_Node(n->offset) != Get_Object_Of_Node(o->offset)) return '!';
        a = SwplLil_GetConstValue(n->base);
        b = SwplLil_GetConstValue(o->base);
    } else {
        return '!';
    }
    if (a == b) return '=';
    /* '>': the new access lies further ahead in the direction the stream moves */
    if (a > b) return n->increment > 0 ? '>' : '<';
    return n->increment > 0 ? '<' : '>';
}

// Returns one record per stream, its leader, in the order in which the streams were first met. The
// caller owns the vector and the records in it, but not the nodes they refer to.
Vector* DAG_CollectMemoryAccesses(Loop* loop, DAG* dag)
{
    Vector* streams = Vector_Create(10);
    DAGNode* n = dag->first;
    if (!n) return streams;
    do {
        if (n->kind == 'L' || n->kind == 'S') {
            if (DagMemoryAccessInfo* m = DagMemoryAccessInfo_New(n, loop)) {
                bool merged = false;
                for (int32_t i = 0; i < Vector_Size(streams) && !merged; ++i) {
                    auto* e = static_cast<DagMemoryAccessInfo*>(Vector_At(streams, i));
                    switch (DagMemoryAccessInfo_Compare(m, e)) {
                    // This continue goes on to the next stream, while the breaks below leave only
                    // the switch; it is merged that ends the loop.
                    case '!': continue;
                    case '=':
                    case '<':
                        // The present leader stays, also when both are level, and only its count
                        // grows.
                        ++(n->kind == 'L' ? e->loads : e->stores);
                        SwplMem_Free(m, kInfoLabel);
                        merged = true;
                        break;
                    case '>':
                        /* the new leader; the old counts are not carried over */
                        (n->kind == 'L' ? m->loads : m->stores) = 1;
                        // Put into the same slot, so the stream keeps its place. With offsets 0, 8
                        // and 4 loaded in that order and an increment of 8, the second load takes
                        // over with a count of 1 and the third raises it to 2.
                        Vector_Put(streams, i, m);
                        SwplMem_Free(e, kInfoLabel);
                        merged = true;
                        break;
                    default: fail("illegal MAI compare result");
                    }
                }
                // No stream took the access, so it opens one of its own.
                if (!merged) {
                    (n->kind == 'L' ? m->loads : m->stores) = 1;
                    Vector_Put(streams, Vector_Size(streams), m);
                }
            }
        }
        n = n->next;
    } while (n != dag->first);
    return streams;
}

// Prints the leader of each stream with its address parts, its increment and the loads and stores
// counted for it.
void DagMemoryAccessInfo_DumpAll(const Vector* streams)
{
    FILE* f = Swpl_Dump();
    std::fprintf(f, "MAI<<\n");
    for (int32_t i = 0; i < Vector_Size(streams); ++i) {
        auto* m = static_cast<const DagMemoryAccessInfo*>(Vector_At(streams, i));
        DAGNode_Dump(f, m->node);
        std::fprintf(f, "\t[base=");
        LIL_DumpOperation(f, m->base);
        std::fprintf(f, "/offset");
        LIL_DumpOperation(f, m->offset);
        std::fprintf(f, "/inc=%lld/LD=%d/ST=%d]\n", static_cast<long long>(m->increment), m->loads, m->stores);
    }
    std::fprintf(f, ">>\n");
}

// Does nothing unless one of the two options is set. The streams are gathered before any node is
// made, so the new nodes do not take part in the search.
void DAG_AddVirtualPrefetchNodes(Loop* loop, DAG* dag, uint32_t options)
{
    if (!(options & (DAG_OPT_VIRTUAL_PREFETCH_ALL | DAG_OPT_VIRTUAL_PREFETCH_SPACED))) return;
    Vector* streams = DAG_CollectMemoryAccesses(loop, dag);
    const int32_t period = opt_md_machine_model && std::strcmp(opt_md_machine_model, "marlow") == 0 ? 16 : 4;
    if (opt_lopt_dump_modulo_schedule) DagMemoryAccessInfo_DumpAll(streams);
    int32_t c = 0;
    for (int32_t i = 0; i < Vector_Size(streams); ++i) {
        DAGNode* n = static_cast<DagMemoryAccessInfo*>(Vector_At(streams, i))->node;
        // When spacing is asked for, only the first stream of each period gets a node, even if the
        // other option is set too. With a period of 4 and six accepted streams these are numbers 0
        // and 4; without spacing all six get one.
        const bool makeNode = !((options & DAG_OPT_VIRTUAL_PREFETCH_SPACED) && c != 0);
        if (isMemoryAccess(exprOf(n))) {
            // The leader is linked into the DAG's access list whether or not a prefetch node is
            // made for it. The list comes out in reverse stream order.
            n->accessLink = dag->memoryAccesses;
            dag->memoryAccesses = n;
            if (makeNode) {
                DAGNode* v = DAG_NewNode(dag, SwplLil_MakePrefetchFromAccess(nullptr), -1, 0, 0);
                v->kind = 'V';
                v->flags |= DN_VIRTUAL_PREFETCH | DN_VIRTUAL_PREFETCH_AUX;
            }
        }
        // Counts each stream, including those that failed the test above, so the spacing goes by
        // position in the vector.
        if (++c == period) c = 0;
    }
    // Only the records and the vector go; the linked and the new nodes stay with the DAG.
    for (int32_t i = 0; i < Vector_Size(streams); ++i) SwplMem_Free(Vector_At(streams, i), kInfoLabel);
    Vector_Delete(streams);
}
