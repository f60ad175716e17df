/*
 * Rows of a reservation table as straight-line code: the statements of each
 * row's nodes, row after row, appended to a block.  A row is a bundle of at
 * most eight statements; a combined node with two members becomes one
 * COMBINE statement; with modulo_schedule_insert_nop each bundle is laid out
 * as integer/floating pairs with dummy copies in the gaps.  A table whose
 * flags do not say otherwise keeps its nodes' statements: copies are
 * appended.
 */
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "Option/kx_option.h"

namespace {

// Pairing can double a row: four integer statements each gain a floating dummy and come out as
// exactly eight, so a full row of four nodes still fits.
constexpr int32_t kBundle = 8;

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

ILNode* instructionOf(const DAGNode* n) { return n && n->stmt ? IL_Op(n->stmt, 1) : nullptr; }

/* The temporaries of an emitted statement are marked as the pipeliner's. */
void markTemporaries(ILNode* stmt)
{
    // Runs on the statement about to be inserted, after any copy is made. A LIL_TEMP carries its
    // mark in the node's own word 3, while a LIL_OPT_TEMP carries it in the record RP gives, and
    // is passed over when that is null.
    IL_VisitPreOrder(stmt, [](ILNode* x) {
        if (IL_Kind(x) == IL_LIL_TEMP) IL_SetWord32(x, 3, IL_Word32(x, 3) | 1);
        else if (IL_Kind(x) == IL_LIL_OPT_TEMP && RP(x)) RP(x)->SymbolWord |= static_cast<uintptr_t>(1) << 10;
    });
}

// Rounds towards minus infinity for g > 0, where plain division would round towards zero: with g =
// 4, 5 gives 4 and -5 gives -((5 + 3) / 4) * 4 = -8.
int32_t floorToMultiple(int32_t v, int32_t g) { return v >= 0 ? v - v % g : -((-v + g - 1) / g) * g; }

} // namespace

// 'F' only for the operations listed here. An assignment from any other source is 'I' whatever its
// destination, and so is a null statement.
char Schedule_StmtClass(const ILNode* stmt)
{
    const ILNode* e = stmt && IL_Kind(stmt) == IL_LIL_STMT_HEAD ? IL_Op(stmt, 1) : stmt;
    if (!e) return 'I';
    switch (IL_Kind(e)) {
    case IL_LIL_ASSIGN: {
        const ILNode* src = IL_Op(e, 2);
        switch (src ? IL_Kind(src) : 0) {
        case IL_FLOAT_ADD:
        case IL_FLOAT_SUB:
        case IL_FLOAT_MPY:
        case IL_FLOAT_DIV:
        case IL_FLOAT_ABS:
        case IL_FLOAT_COPY:
        case IL_FLOAT_ROUND:
        case IL_FLOAT_SQRT:
        case IL_FLOAT_MPY_ACC:
        case IL_FLOAT_CONVERT: return 'F';
        default: return 'I';
        }
    }
    case IL_FLOAT_COMP:
    case IL_FLOAT_TEST: return 'F';
    case IL_COMBINE:
        // One floating member is enough to make the whole combination 'F'.
        for (ILNode* x : IL_Elements(e))
            if (Schedule_StmtClass(x) != 'I') return Schedule_StmtClass(x);
        return 'I';
    default: return 'I';
    }
}

// Rewrites the bundle in place, so the caller's array needs room for eight entries. Order within a
// class is kept, but the classes are interleaved: F1 F2 I1 becomes I1 F1 dummy F2.
int32_t Schedule_PairBundle(ILNode** bundle, int32_t count)
{
    ILNode* out[kBundle];
    int32_t n = 0;
    auto put = [&](ILNode* s) {
        if (n == kBundle) fail("Too many bundle");
        out[n++] = s;
    };
    char wanted = 'I';
    for (int32_t remaining = count; remaining > 0;) {
        int32_t found = -1;
        for (int32_t i = 0; i < count && found < 0; ++i)
            if (bundle[i] && Schedule_StmtClass(bundle[i]) == wanted) found = i;
        if (found >= 0) {
            put(bundle[found]);
            bundle[found] = nullptr;
            --remaining;
        } else {
            put(wanted == 'I' ? SwplLil_MakeDummyIntCopy() : SwplLil_MakeDummyFloatCopy());
        }
        wanted = wanted == 'I' ? 'F' : 'I';
    }
    // The last statement was an integer one, so its pair still lacks the floating half.
    if (wanted == 'F') put(SwplLil_MakeDummyFloatCopy());
    for (int32_t i = 0; i < n; ++i) bundle[i] = out[i];
    return n;
}

void Schedule_Emit(Schedule* s, BBlock* block, int32_t group, int32_t limit, ILNode* (*extra)(void))
{
    // With flag bit 0 set the table gives its statements up: they are moved into the block instead
    // of copied.
    const bool copy = !(s->flags & 1u);
    int32_t extras = 0;
    auto appendExtra = [&]() {
        if (extras < limit) {
            BBlock_InsertStmt(nullptr, extra(), block, 0);
            ++extras;
        }
    };
    // Starting on a multiple of group makes the extras fall before rows that are multiples of it.
    // With group 4 and rows -3 to 5 the walk starts at -4, and extras go in before rows 0 and 4.
    const int32_t first = group > 0 ? floorToMultiple(s->minIndex, group) : s->minIndex;
    int32_t emitted = 0;
    for (int32_t i = first; s->minIndex <= s->maxIndex && i <= s->maxIndex; ++i, ++emitted) {
        // A null row emits nothing but still counts towards the group.
        if (group > 0 && extra && emitted > 0 && emitted % group == 0) appendExtra();
        ILNode* bundle[kBundle];
        ILNode* combines[kBundle];
        int32_t count = 0, combined = 0;
        auto add = [&](ILNode* stmt) {
            if (count == kBundle) fail("Too many bundle");
            bundle[count++] = stmt;
        };
        const ScheduleEntry* row = Schedule_GetCycleEntries(s, i);
        for (int32_t k = 0; row && k < row->nodeCount; ++k) {
            const DAGNode* n = row->nodes[k];
            // The combination is built from copies of both members, so the members' own statements
            // stay with their nodes even when the table is giving its statements up.
            if (n->kind == '+' && n->combineCount >= 2 && instructionOf(n->member2)) {
                ILNode* c = SwplLil_MakeCombine(IL_CopyTree(instructionOf(n->member1)), IL_CopyTree(instructionOf(n->member2)));
                if (combined == kBundle) fail("Too many bundle");
                combines[combined++] = c;
                add(IL_Op(c, 1));
            } else if (n->kind == '+') {
                add(instructionOf(n->member1));
            } else {
                add(instructionOf(n));
            }
        }
        if (opt_lopt_modulo_schedule_insert_nop) count = Schedule_PairBundle(bundle, count);
        for (int32_t k = 0; k < count; ++k) {
            if (!bundle[k]) continue;
            ILNode* stmt = copy ? IL_CopyTree(bundle[k]) : bundle[k];
            if (!copy && IL_Parent(stmt)) IL_DetachNode(stmt);
            markTemporaries(stmt);
            BBlock_InsertStmt(nullptr, stmt, block, 0);
        }
        // The block received copies of the combined statements, so the trees they came from are
        // freed here, after the last use of the bundle.
        if (copy)
            for (int32_t k = 0; k < combined; ++k) IL_WalkTreePostOrder(combines[k], IL_FreeNode);
    }
    // Tops up to exactly limit extras, even when the table has few rows or none.
    if (group > 0 && extra)
        while (extras < limit) appendExtra();
}

void Schedule_EmitRows(Schedule* s, BBlock* block) { Schedule_Emit(s, block, 0, 0, nullptr); }

void Schedule_EmitGroups(Schedule* s, BBlock* block, int32_t group, int32_t limit, ILNode* (*extra)(void))
{
    Schedule_Emit(s, block, group, limit, extra);
}
