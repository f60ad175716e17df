/*
 * Reorder-buffer model of the reservation table: 32 entries retired in
 * order.  A node holds an entry from its issue cycle for its residency D,
 * and one that stays longer than those issued before it keeps everything
 * issued after it in the buffer too; the counters live in the table's rows,
 * so with II > 0 they fold modulo II like the resources.
 */
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

int32_t trace() { return opt_lopt_modulo_schedule_table_trace_level; }

ScheduleEntry* rowOf(Schedule* s, int32_t cycle) { return Schedule_GetOrCreateEntry(s, Schedule_RowIndex(s, cycle)); }

// Rows that do not exist are skipped, and a table whose minIndex exceeds maxIndex has none to
// visit.
template <class F> void forEachRow(Schedule* s, F&& f)
{
    for (int32_t i = s->minIndex; s->minIndex <= s->maxIndex && i <= s->maxIndex; ++i)
        if (ScheduleEntry* e = Schedule_GetCycleEntries(s, i)) f(e);
}

// robOccupancy says for how many cycles, from this row on, the buffer is still held. D = 4 at
// cycle c gives 4, 3, 2, 1 on c to c + 3; a row that already has a larger value keeps it.
void raiseOccupancy(Schedule* s, int32_t c, int32_t D)
{
    for (int32_t j = 0; j < D; ++j) {
        ScheduleEntry* e = rowOf(s, c + j);
        if (e->robOccupancy < D - j) e->robOccupancy = D - j;
    }
}

} // namespace

// Returns 1 if n does not fit at cycle c, 0 if it does. The trial works on robCount and robIssued,
// rebuilt from robPeak and the node counts, so a refusal leaves the committed peaks alone. When
// recalculating, robIssued is not reloaded, since nodeCount already includes nodes not yet
// replayed.
int32_t Rob_Check(Schedule* s, int32_t c, DAGNode* n, int32_t recalculating)
{
    const int32_t D = n->robResidency;
    forEachRow(s, [&](ScheduleEntry* e) {
        e->robCount = e->robPeak;
        if (!recalculating) e->robIssued = e->nodeCount;
    });
    ScheduleEntry* first = rowOf(s, c);
    const int32_t O = first->robOccupancy;
    ++first->robIssued;
    // While earlier nodes hold the buffer, n adds one entry per row. Reaching the limit of 32
    // already refuses, so 31 is the highest count accepted.
    for (int32_t j = 0; j < O; ++j)
        if (++rowOf(s, c + j)->robCount >= SCHEDULE_ROB_ENTRIES) return 1;
    // Nodes already there stay at least as long as n, so n delays no retirement.
    if (O >= D) return 0;
    // Past O it is n that blocks retirement, so everything issued from c on piles up. With O = 1,
    // D = 3 and 2, 1, 2 issues on c to c + 2 (n included), the sum is 2 before the loop, then 3
    // and 5 on the last two rows.
    int32_t sum = 0;
    for (int32_t j = 0; j < O; ++j) sum += rowOf(s, c + j)->robIssued;
    for (int32_t j = O;; ++j) {
        ScheduleEntry* e = rowOf(s, c + j);
        sum += e->robIssued;
        if (sum >= SCHEDULE_ROB_ENTRIES) return 1;
        if (e->robCount < sum) e->robCount = sum;
        if (j + 1 >= D) return 0;
    }
}

// Must follow a successful Rob_Check of the same node and cycle, before another check overwrites
// robCount. Occupancy is raised only now because the check needs the value from before n.
void Rob_Commit(Schedule* s, int32_t c, DAGNode* n)
{
    const int32_t D = n->robResidency;
    if (D > 0 && rowOf(s, c)->robOccupancy < D) raiseOccupancy(s, c, D);
    forEachRow(s, [](ScheduleEntry* e) {
        if (e->robPeak < e->robCount) e->robPeak = e->robCount;
    });
}

// Frees room for n at cycle c by unplacing nodes one at a time until Rob_Check accepts it. Placing
// and committing n is left to the caller.
void Rob_DriveOut(Schedule* s, int32_t c, DAGNode* n)
{
    const int32_t D = n->robResidency;
    const int32_t O = rowOf(s, c)->robOccupancy;
    const int32_t W = O > D ? O : D;
    BAG* collected = BAG_Create(32);
    bool stop = false;
    auto collectRow = [&](int32_t cycle) {
        ScheduleEntry* e = Schedule_GetCycleEntries(s, Schedule_RowIndex(s, cycle));
        for (int32_t i = 0; e && !stop && i < e->nodeCount; ++i) {
            // Meeting a node again means the cycles have folded back onto a row already collected,
            // so the search ends; with II = 4, c + 4 is the row of c.
            if (BAG_Find(collected, e->nodes[i], nullptr)) stop = true;
            else BAG_Add(collected, e->nodes[i]);
        }
    };
    // Candidates are taken from c onward first, then backwards from the nearest cycle. All are
    // collected before any removal, as removing nodes changes the rows being read.
    for (int32_t j = 0; j < W && !stop; ++j) collectRow(c + j);
    for (int32_t j = 1; j <= SCHEDULE_ROB_ENTRIES && !stop; ++j) collectRow(c - j);
    FILE* f = Swpl_Dump();
    bool fits = false;
    for (int32_t i = 0; i < BAG_Size(collected) && !fits; ++i) {
        auto* m = static_cast<DAGNode*>(BAG_At(collected, i));
        if (trace() > 2) std::fprintf(f, "; Driveout DN-%02d for ROB\n", m->number);
        Schedule_RemoveNode(s, m);
        DAGNode_Unplace(m);
        if (trace() > 99) Schedule_Dump(f, s);
        if (!Rob_Check(s, c, n, 0)) fits = true;
        else if (trace() > 5) std::fprintf(f, "; Failed to place DN-%02d/because of ROB\n", n->number);
    }
    if (!fits && BAG_Size(collected) > 0) {
        Schedule_Dump(f, s);
        const ILNode* i = n->stmt && IL_Kind(n->stmt) == IL_LIL_STMT_HEAD ? IL_Op(n->stmt, 1) : n->stmt;
        std::fprintf(f, "; on cycle %d DN-%02d{D=%d}/%s\n", c, n->number, D, i ? IL_KindName(IL_Kind(i)) : "");
        fail("failed to drive out nodes conflicting on reorder buffers");
    }
    BAG_Delete(collected);
}

// The counters are maxima, so a node's share cannot be subtracted. They are cleared and the nodes
// replayed one by one, without leftOut, even if it is still in the table.
void Rob_Recalculate(Schedule* s, DAGNode* leftOut)
{
    BAG* rows = BAG_Create(20);
    forEachRow(s, [&](ScheduleEntry* e) {
        e->robOccupancy = e->robPeak = e->robIssued = 0;
        BAG_Add(rows, e);
    });
    BAG* nodes = BAG_Create(32);
    ScheduleNodeIterator it;
    Schedule_NodeIterator_Init(&it, s);
    while (DAGNode* m = Schedule_NodeIterator_Next(&it))
        if (m != leftOut) BAG_Add(nodes, m);
    FILE* f = Swpl_Dump();
    if (trace() > 19) {
        std::fprintf(f, "; Recalc: Init ");
        Schedule_Dump(f, s);
    }
    for (int32_t i = 0; i < BAG_Size(nodes); ++i) {
        auto* m = static_cast<DAGNode*>(BAG_At(nodes, i));
        const int32_t c = m->cycle;
        const int32_t O0 = rowOf(s, c)->robOccupancy;
        if (Rob_Check(s, c, m, 1)) {
            std::fprintf(f, "; On cycle %d/ Node %d: ", c, m->number);
            Schedule_Dump(f, s);
            fail("Reorderbuffer exceeded on recalculation");
        }
        // The peaks must be folded in after each node, because the next Rob_Check starts its
        // counts from them.
        for (int32_t r = 0; r < BAG_Size(rows); ++r) {
            auto* e = static_cast<ScheduleEntry*>(BAG_At(rows, r));
            if (e->robPeak < e->robCount) e->robPeak = e->robCount;
        }
        if (m->robResidency > 0 && O0 <= m->robResidency) raiseOccupancy(s, c, m->robResidency);
        if (trace() > 99) {
            std::fprintf(f, "; Add Node-%02d at cycle %d ", m->number, c);
            Schedule_Dump(f, s);
        }
    }
    BAG_Delete(nodes);
    BAG_Delete(rows);
}
