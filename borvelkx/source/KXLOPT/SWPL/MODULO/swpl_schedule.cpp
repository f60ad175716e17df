/*
 * Modulo reservation table.  Placement checks, in order, the loop-carried
 * recurrences against placed nodes (modulo mode), the reorder buffer when
 * switched on, and the node's resource pattern row by row; a failed check
 * refuses the node or, in drive-out mode, removes what stands in its way.
 */
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"

#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "MD/md.h"
#include "Option/kx_option.h"

#include <initializer_list>

#include <climits>
#include <cstring>

// While this setting is held, robOn answers no and the reorder buffer takes no part in placement,
// removal or dumps.
StretchSetting Schedule_InOrderIssue;

namespace {

const char* const kScheduleLabel = "ScheduleImplementation";
const char* const kEntryLabel = "ScheduleEntryImplementation*";

// The test mode answers whether the node fits, commit and remove change the slots, and drive-out
// empties the slots that the node needs without taking them.
enum Mode { MODE_DRIVE_OUT = 0, MODE_TEST = 1, MODE_COMMIT = 2, MODE_REMOVE = 3 };

// Does not return; tableSlotOp ends in a call to it instead of a return value.
[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

// The level rises with the detail: above 1 additions and removals, above 2 evictions, above 4
// recurrence refusals, above 9 each try and resource conflict, above 99 whole tables.
int32_t trace() { return opt_lopt_modulo_schedule_table_trace_level; }
bool robOn() { return opt_lopt_schedule_consider_reorder_buffer != 0 && !Schedule_InOrderIssue.held(); }
// Chooses how a slot is read: as units with a state and users, or as the three words that
// genericSlotOp handles.
bool tableForm() { return opt_md_ppc || opt_md_kx; }

/* The KX form reads the chosen model's tables; a model without them (one of
 * the other family's) has no entries to give. */
bool noKxTables() { return !opt_md_ppc && !MD_HasModelTables(); }

// Returns null for a node without a statement, which the callers take as a node that uses no
// resources. A statement head is replaced by its operand 1.
ILNode* instructionOf(const DAGNode* n)
{
    /* a multiply-add pair issues as its multiply: the machine description
     * has no class for the combined statement */
    if (n->kind == '+' && n->member1 && n->member1->kind != '+') return instructionOf(n->member1);
    if (!n->stmt) return nullptr;
    return IL_Kind(n->stmt) == IL_LIL_STMT_HEAD ? IL_Op(n->stmt, 1) : n->stmt;
}

// Number of cycles that updateResources walks for the node. 0 means that no slot is touched at
// all; the instruction class is in the upper half of instrClass.
int32_t mdTotalCycles(DAGNode* n)
{
    ILNode* instr = instructionOf(n);
    if (!instr) return 0;
    if (tableForm() && noKxTables()) return 1;
    if (tableForm()) return MD_GetClassTotalCycles(instr, 0, static_cast<int32_t>(n->instrClass >> 32));
    /* the generic form's stage information is not described for KX models: one stage */
    return 1;
}

// Fills the resources used at offset k and returns how many there are. The list ends at the first
// entry with resource 0 or when max is reached, so the caller's arrays need at least max elements.
int32_t mdEntries(DAGNode* n, int32_t k, int32_t* resource, int32_t* use, int32_t max)
{
    ILNode* instr = instructionOf(n);
    int32_t count = 0;
    if (!instr || noKxTables()) return 0;
    for (int32_t slot = 0; count < max; ++slot) {
        const MD_ResourceEntry e = MD_GetClassResourceEntry(instr, k, slot);
        if (e.resource == 0) break;
        resource[count] = e.resource;
        use[count] = e.value;
        ++count;
    }
    return count;
}

int32_t mdUnits(int32_t r) { return MD_GetResourceUsage(r); }

// A use of 0 makes genericSlotOp return at once, so with this model the generic form refuses
// nothing on account of resources.
int32_t mdGenericUse(DAGNode*, int32_t, int32_t) { return 0; }

const ScheduleResourceModel mdModel = {mdTotalCycles, mdEntries, mdUnits, mdGenericUse};
const ScheduleResourceModel* model = &mdModel;
// Cache of unitsOf, where 0 means not asked yet. It belongs to the current model and is cleared
// when the model changes.
int32_t unitsKnown[SCHEDULE_RESOURCES];

// Only one unit or two are told apart: a model that reports 4 units is treated as having 2.
int32_t unitsOf(int32_t r)
{
    if (!unitsKnown[r]) unitsKnown[r] = model->units(r) > 1 ? 2 : 1;
    return unitsKnown[r];
}

const char* instrText(const DAGNode* n)
{
    const ILNode* i = instructionOf(n);
    return i ? IL_KindName(IL_Kind(i)) : "";
}

void printNodeName(FILE* f, const DAGNode* n)
{
    if (n->kind == '+' && n->combineCount >= 2) std::fprintf(f, "<%02d,%02d>", n->member1->number, n->member2->number);
    else std::fprintf(f, "%02d", n->number);
}

/* 0 fine, 1 conflict */
int32_t tableSlotOp(Schedule* s, ScheduleSlot* slot, int32_t r, int32_t u, DAGNode* n, int32_t mode)
{
    // Resources 56 to 61 are never recorded, in any mode, so they cannot cause a conflict.
    if ((r >= 56 && r <= 61) || u == 0) return 0;
    const int32_t units = unitsOf(r);
    // Use 1 takes a unit for one node alone. Unit states are 0 for free, 1 for exclusive and 2 for
    // shared; an exclusive use needs a unit in state 0.
    if (u == 1) {
        switch (mode) {
        case MODE_TEST:
            for (int32_t i = 0; i < units; ++i)
                if (slot->unit[i].state == 0) return 0;
            return 1;
        case MODE_COMMIT:
            for (int32_t i = 0; i < units; ++i) {
                ScheduleUnit& unit = slot->unit[i];
                if (unit.state != 0) continue;
                // A free unit must have no user left; one found here means that an earlier removal
                // was incomplete.
                if (unit.user[0]) fail("resource already used.");
                unit.state = 1;
                unit.user[0] = n;
                unit.users = 1;
                return 0;
            }
            return 1;
        case MODE_REMOVE:
            for (int32_t i = 0; i < units; ++i) {
                ScheduleUnit& unit = slot->unit[i];
                if (unit.state != 1 || unit.user[0] != n) continue;
                if (unit.users != 1) fail("num of users inconsistent.");
                unit.state = 0;
                unit.user[0] = nullptr;
                unit.users = 0;
                return 0;
            }
            return 1;
        case MODE_DRIVE_OUT:
            // Nothing is evicted if some unit is still free. Otherwise all users of unit 0 go,
            // which is enough to free one unit.
            if (tableSlotOp(s, slot, r, u, n, MODE_TEST)) {
                DAGNode* users[10];
                // Works on a copy, since each eviction clears entries of the very array that would
                // be walked. The placed flag is checked again because one eviction can take a
                // second node with it.
                std::memcpy(users, slot->unit[0].user, sizeof users);
                for (DAGNode* m : users)
                    if (m && (m->flags & DN_PLACED)) Schedule_DriveOut(s, m);
            }
            return 0;
        default: fail("invalid mode.");
        }
    }
    // Use 2 shares a unit with other uses of the same kind, so only a unit held exclusively
    // refuses it.
    if (u == 2) {
        switch (mode) {
        case MODE_TEST:
            for (int32_t i = 0; i < units; ++i)
                if (slot->unit[i].state != 1) return 0;
            return 1;
        case MODE_COMMIT:
            for (int32_t i = 0; i < units; ++i) {
                ScheduleUnit& unit = slot->unit[i];
                if (unit.state == 1) continue;
                unit.state = 2;
                // One unit holds at most 10 sharing nodes.
                if (++unit.users > 10) fail("too many dag nodes.");
                // Removal leaves holes in the user list, so the first empty place is taken and not
                // the one after the last user.
                for (DAGNode*& w : unit.user)
                    if (!w) {
                        w = n;
                        return 0;
                    }
                fail("node not found.");
            }
            return 1;
        case MODE_REMOVE:
            for (int32_t i = 0; i < units; ++i) {
                ScheduleUnit& unit = slot->unit[i];
                if (unit.state != 2) continue;
                for (DAGNode*& w : unit.user)
                    if (w == n) {
                        w = nullptr;
                        // The unit becomes free again only when its last sharing node leaves;
                        // until then it still refuses an exclusive use.
                        if (--unit.users < 1) unit.state = 0;
                        return 0;
                    }
            }
            return 1;
        case MODE_DRIVE_OUT:
            // The test fails only if every unit is held exclusively, so unit 0 has a single user
            // and evicting the first one found is enough. Leaving the loop also avoids walking on
            // in a list that the eviction has changed.
            if (tableSlotOp(s, slot, r, u, n, MODE_TEST))
                for (DAGNode* m : slot->unit[0].user)
                    if (m) {
                        Schedule_DriveOut(s, m);
                        break;
                    }
            return 0;
        default: fail("invalid mode.");
        }
    }
    fail("使用状況がおかしい");
}

// The upper half of u says whether the resource is used at all, the lower half gives the kind of
// use. The three words A, B and C hold node pointers, and a null word is free.
int32_t genericSlotOp(Schedule* s, ScheduleSlot* slot, int32_t u, DAGNode* n, int32_t mode)
{
    if (!(static_cast<uint32_t>(u) >> 16)) return 0;
    DAGNode** abc = slot->unit[0].user; /* A, B, C */
    const int32_t kind = u & 0xffff;
    /* per kind: the words tested, the word(s) taken */
    struct Rule { int tested[3]; int taken[3]; };
    // Kind 0 needs and takes all three words, and kind 1 only A. Kind 2 tests C and takes B while
    // kind 3 does the reverse, so these two exclude each other but not their own kind. -1 marks an
    // unused place.
    static const Rule rules[4] = {{{0, 1, 2}, {0, 1, 2}}, {{0, -1, -1}, {0, -1, -1}}, {{2, -1, -1}, {1, -1, -1}},
                                  {{1, -1, -1}, {2, -1, -1}}};
    if (kind < 0 || kind > 3) fail("使用状況がおかしい");
    const Rule& rule = rules[kind];
    switch (mode) {
    case MODE_TEST:
        for (int w : rule.tested)
            if (w >= 0 && abc[w]) return 1;
        return 0;
    case MODE_COMMIT:
        for (int w : rule.taken)
            if (w >= 0) abc[w] = n;
        return 0;
    case MODE_REMOVE:
        for (int w : rule.taken)
            if (w >= 0) abc[w] = nullptr;
        return 0;
    case MODE_DRIVE_OUT: {
        // The victims are collected before the first eviction, because evicting clears the words.
        // A node of kind 0 stands in all three words and must be driven out only once.
        DAGNode* victims[3] = {nullptr, nullptr, nullptr};
        int32_t count = 0;
        for (int w : rule.tested) {
            if (w < 0 || !abc[w]) continue;
            bool seen = false;
            for (int32_t i = 0; i < count; ++i) seen |= victims[i] == abc[w];
            if (!seen) victims[count++] = abc[w];
        }
        for (int32_t i = 0; i < count; ++i)
            if (victims[i]->flags & DN_PLACED) Schedule_DriveOut(s, victims[i]);
        return 0;
    }
    default: fail("invalid mode.");
    }
}

// Closes the gap so that the nodes stay packed in the first nodeCount places, where the iterator
// and the dumps look for them. A node missing from its row is fatal.
void rowRemoveNode(ScheduleEntry* e, DAGNode* n)
{
    for (int32_t i = 0; i < e->nodeCount; ++i)
        if (e->nodes[i] == n) {
            for (int32_t j = i; j + 1 < e->nodeCount; ++j) e->nodes[j] = e->nodes[j + 1];
            e->nodes[--e->nodeCount] = nullptr;
            return;
        }
    fail("node not found");
}

// A conflict is an ordinary answer only while testing. Commit and remove act on slots that were
// tested or taken before, so a conflict there means the table is corrupt.
int32_t conflictAt(int32_t mode, int32_t cycle, DAGNode* n, int32_t row)
{
    if (trace() > 9) std::fprintf(Swpl_Dump(), "[%02d] -- Node-%02d Resource Conflict/%d\n", cycle, n->number, row);
    if (mode == MODE_TEST) return 0;
    fail("Illegal resource conflict exists.");
}

// Applies one mode to each slot of the node's pattern, starting at cycle c. Returns 0 on a
// conflict and 1 otherwise. Even a test creates the rows it visits and so may widen the index
// range of the table.
int32_t updateResources(Schedule* s, DAGNode* n, int32_t c, int32_t II, int32_t mode)
{
    ScheduleEntry* row = Schedule_GetOrCreateEntry(s, Schedule_RowIndex(s, c));
    if (mode == MODE_COMMIT) {
        // A node marked as combined does not enter the row itself: it joins the '+' node of that
        // row, or a new '+' node is made for it.
        if (!(n->flags & DN_COMBINED)) {
            ScheduleEntry_AddNode(row, n);
        } else {
            DAGNode* existing = nullptr;
            for (int32_t i = 0; i < row->nodeCount; ++i)
                if (row->nodes[i]->kind == '+') existing = row->nodes[i];
            if (existing) {
                DAGNode_AddCombinedMember(existing, n);
                n->combinedIn = existing;
            } else {
                existing = DAG_AddCombinedNode(n->dag, nullptr, n, nullptr);
                ScheduleEntry_AddNode(row, existing);
                // Schedule_TryAdd places only the node it was given, so the new '+' node has to
                // get its cycle here.
                DAGNode_Place(existing, c);
            }
            if (opt_lopt_dump_modulo_schedule) {
                std::fprintf(Swpl_Dump(), "COMBINE: %sexist\n", existing->combineCount > 1 ? "" : "not ");
                std::fprintf(Swpl_Dump(), "BUNDLE: ");
                DAGNode_Dump(Swpl_Dump(), existing);
            }
        }
    } else if (mode == MODE_REMOVE) {
        // The row holds the node once, at its issue cycle; the slots of its later cycles are
        // cleared in the loop below.
        rowRemoveNode(row, n);
    }
    /* a virtual prefetch stands for no instruction: its row records it and
     * it holds no resource, so it never drives out or refuses a real node */
    if (n->flags & (DN_COMBINED | DN_VIRTUAL_PREFETCH)) return 1;
    const int32_t T = Schedule_NodeTotalCycles(n);
    for (int32_t k = 0; k < T; ++k) {
        // Later cycles wrap around: with II 4, a node of 3 cycles issued at 6 uses rows 2, 3 and
        // 0.
        const int32_t index = Schedule_RowIndex(s, c + k);
        ScheduleEntry* e = Schedule_GetOrCreateEntry(s, index);
        if (tableForm()) {
            int32_t res[10], use[10];
            const int32_t count = model->entries(n, k, res, use, opt_md_ppc ? 10 : 9);
            for (int32_t i = 0; i < count; ++i)
                if (tableSlotOp(s, &e->resource[res[i]], res[i], use[i], n, mode) && !conflictAt(mode, c + k, n, index))
                    return 0;
            /* A pattern longer than II meets itself: offset k lands on the row of
             * offset k mod II whatever the issue cycle, so the test does not
             * depend on c (with c + k > II a node at cycle 0 slipped through
             * the test and then failed its own commit). */
            if (II > 0 && k >= II) {
                int32_t resA[10], useA[10];
                const int32_t countA = model->entries(n, k % II, resA, useA, 10);
                for (int32_t i = 0; i < countA; ++i)
                    for (int32_t j = 0; j < count; ++j)
                        if (resA[i] == res[j]) {
                            // The node is in its own way here, and evicting others cannot help, so
                            // the forced placement fails too.
                            if (mode == MODE_DRIVE_OUT) return 0;
                            if (!conflictAt(mode, c + k, n, index)) return 0;
                        }
            }
        } else {
            for (int32_t r = 3; r <= 10; ++r)
                if (genericSlotOp(s, &e->resource[r], model->genericUse(n, k, r), n, mode) &&
                    !conflictAt(mode, c + k, n, index))
                    return 0;
        }
    }
    return 1;
}

// Checks n at cycle c against placed nodes across iterations; neighbours not yet placed are
// skipped, as the check is made again when their turn comes. With driveOut it evicts the offending
// neighbour and goes on, so it then returns 1 in the end.
int32_t checkRecurrence(Schedule* s, int32_t c, DAGNode* n, bool driveOut)
{
    for (DAGEdge* e = n->succCarried; e; e = e->next) {
        DAGNode* o = e->node;
        if (!DAGEdge_Recurrence(e) || !(o->flags & DN_PLACED)) continue;
        // The successor runs distance iterations later, which gives n that many times II to spare.
        // With the successor at 4, distance 1, II 6 and latency 3 the limit is 7: cycle 6 passes
        // and 7 is refused.
        const int32_t limit = o->cycle + DAGEdge_Distance(e) * s->II - DAGEdge_Latency(e);
        if (c < limit) continue;
        if (trace() > 4)
            std::fprintf(Swpl_Dump(), "[%02d] -- Node-%02d recurrence for Node-%02d too long{%d >= %d =(%d+%d*%d)}\n", c,
                         n->number, o->number, c, limit, o->cycle, s->II, DAGEdge_Distance(e));
        if (!driveOut) return 0;
        Schedule_DriveOut(s, o);
    }
    for (DAGEdge* e = n->predCarried; e; e = e->next) {
        DAGNode* o = e->node;
        if (!DAGEdge_Recurrence(e) || !(o->flags & DN_PLACED)) continue;
        // The same rule seen from the other side. With the predecessor at 10, latency 4, distance
        // 1 and II 6 the limit is 8, so n may issue from cycle 9 on.
        const int32_t limit = o->cycle + DAGEdge_Latency(e) - DAGEdge_Distance(e) * s->II;
        if (c > limit) continue;
        if (trace() > 4)
            std::fprintf(Swpl_Dump(), "[%02d] -- Node-%02d recurrence for Node-%02d too long{%d <= %d(=%d-%d*%d)}\n", c,
                         n->number, o->number, c, limit, o->cycle, s->II, DAGEdge_Distance(e));
        if (!driveOut) return 0;
        Schedule_DriveOut(s, o);
    }
    return 1;
}

// A limit that still has its starting value is printed as MIN or MAX, which marks an empty table.
void printLimit(FILE* f, const char* name, int32_t v)
{
    if (v == INT_MIN) std::fprintf(f, "%sMIN", name);
    else if (v == INT_MAX) std::fprintf(f, "%sMAX", name);
    else std::fprintf(f, "%s%d", name, v);
}

} // namespace

// Null brings back the model of the machine description. The cached unit counts must go with the
// old model, or unitsOf would answer for the wrong one. The model is kept by pointer and has to
// outlive its use.
void Schedule_SetResourceModel(const ScheduleResourceModel* m)
{
    model = m ? m : &mdModel;
    std::memset(unitsKnown, 0, sizeof unitsKnown);
}

// The minima start at INT_MAX and the maxima at INT_MIN, so the first row or node sets both, and a
// minimum above its maximum means empty. II is 0, plain scheduling without wrap-around, until
// Schedule_SetII is called.
Schedule* Schedule_Create(int32_t tag, uint32_t flags)
{
    auto* s = static_cast<Schedule*>(SwplMem_Alloc(sizeof(Schedule), kScheduleLabel));
    *s = Schedule{tag, flags, 0, INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MIN, 0, nullptr, nullptr};
    return s;
}

// Frees the rows and both vectors, which may be missing if no row was ever asked for. The DAG
// nodes are not freed and keep their placement.
void Schedule_Delete(Schedule* s)
{
    for (Vector* v : {s->negativeRows, s->rows}) {
        if (!v) continue;
        for (int32_t i = 0; i < Vector_Size(v); ++i)
            if (auto* e = static_cast<ScheduleEntry*>(Vector_At(v, i))) ScheduleEntry_Delete(e);
        Vector_Delete(v);
    }
    SwplMem_Free(s, kScheduleLabel);
}

void Schedule_SetII(Schedule* s, int32_t II) { s->II = II; }
int32_t Schedule_GetII(const Schedule* s) { return s->II; }
int32_t Schedule_GetMinIndex(const Schedule* s) { return s->minIndex; }
int32_t Schedule_GetMaxIndex(const Schedule* s) { return s->maxIndex; }

// Without an II each cycle has its own row. Otherwise the result is in 0 to II-1 for negative
// cycles too: with II 5, cycle -2 gives row 3, and cycle -5 gives row 0 thanks to the outer
// modulo.
int32_t Schedule_RowIndex(const Schedule* s, int32_t c)
{
    if (s->II <= 0) return c;
    if (c >= 0) return c % s->II;
    return (s->II - ((-c) % s->II)) % s->II;
}

// Returns null for a row that does not exist and does not create it, but it does create the two
// vectors.
ScheduleEntry* Schedule_GetCycleEntries(Schedule* s, int32_t i)
{
    if (!s->rows) s->rows = Vector_Create(20);
    if (!s->negativeRows) s->negativeRows = Vector_Create(20);
    Vector* v = i < 0 ? s->negativeRows : s->rows;
    // Negative rows are mirrored into their own vector: -1 is stored at 0 and -3 at 2.
    const int32_t k = i < 0 ? -i - 1 : i;
    return k < Vector_Size(v) ? static_cast<ScheduleEntry*>(Vector_At(v, k)) : nullptr;
}

ScheduleEntry* Schedule_GetOrCreateEntry(Schedule* s, int32_t i)
{
    if (ScheduleEntry* e = Schedule_GetCycleEntries(s, i)) return e;
    ScheduleEntry* e = ScheduleEntry_Create(i);
    // Relies on the lookup above having created both vectors.
    Vector_Put(i < 0 ? s->negativeRows : s->rows, i < 0 ? -i - 1 : i, e);
    if (i < s->minIndex) s->minIndex = i;
    if (i > s->maxIndex) s->maxIndex = i;
    return e;
}

ScheduleEntry* ScheduleEntry_Create(int32_t i)
{
    auto* e = static_cast<ScheduleEntry*>(SwplMem_Alloc(sizeof(ScheduleEntry), kEntryLabel));
    // Zero is the valid empty state: no nodes, and each unit free and without users.
    std::memset(static_cast<void*>(e), 0, sizeof(ScheduleEntry));
    e->index = i;
    return e;
}

void ScheduleEntry_Delete(ScheduleEntry* e)
{
    VariableEntry_FreeList(e->variables);
    SwplMem_Free(e, kEntryLabel);
}

int32_t ScheduleEntry_NodeCount(const ScheduleEntry* e) { return e ? e->nodeCount : 0; }

DAGNode* ScheduleEntry_GetNode(const ScheduleEntry* e, int32_t i)
{
    if (i < 0 || i >= e->nodeCount) fail("DAGNode index for ScheduleEntry too large");
    return e->nodes[i];
}

// Takes the first empty place. A row without one is fatal, and its nodes and the users of its
// resources are printed first; Schedule_TryAdd tests for a full row beforehand.
void ScheduleEntry_AddNode(ScheduleEntry* e, DAGNode* node)
{
    for (DAGNode*& slot : e->nodes)
        if (!slot) {
            slot = node;
            if (++e->nodeCount >= 5) fail("too many instruction.");
            return;
        }
    FILE* f = Swpl_Dump();
    ScheduleEntry_Dump(f, e);
    std::fprintf(f, "\n");
    for (DAGNode* m : e->nodes) {
        DAGNode_Dump(f, m);
        std::fprintf(f, "\n");
    }
    std::fprintf(f, "Error on: ");
    DAGNode_Dump(f, node);
    std::fprintf(f, "\n");
    for (int32_t r = 0; r < SCHEDULE_RESOURCES; ++r) {
        std::fprintf(f, "RES-%02d: {", r);
        for (DAGNode* m : e->resource[r].unit[0].user)
            if (m) std::fprintf(f, "%02d/", m->number);
        std::fprintf(f, "}\n");
    }
    fail("dag slot not found.");
}

// Orders the row by entryIndex and packs it again. The indexes must lie in 0 to 3 and differ from
// each other, since each index has just one place.
void ScheduleEntry_SortNodes(ScheduleEntry* e)
{
    DAGNode* place[SCHEDULE_ROW_NODES] = {};
    int32_t count = 0;
    for (DAGNode* n : e->nodes) {
        if (!n) continue;
        if (n->entryIndex < 0 || n->entryIndex > 3) fail("illegal node index");
        place[n->entryIndex] = n;
        ++count;
    }
    if (count != e->nodeCount) fail("node count mismatch");
    int32_t k = 0;
    for (DAGNode*& slot : e->nodes) slot = nullptr;
    for (DAGNode* n : place)
        if (n) e->nodes[k++] = n;
}

void Schedule_NodeIterator_Init(ScheduleNodeIterator* it, Schedule* s)
{
    it->schedule = s;
    it->row = s->minIndex;
    it->slot = 0;
}

// Walks the rows upwards from the lowest index, negative ones first, and skips missing or empty
// rows. It reads the live table, so removing a node during the walk shifts the others and one may
// be missed.
DAGNode* Schedule_NodeIterator_Next(ScheduleNodeIterator* it)
{
    Schedule* s = it->schedule;
    while (s->minIndex <= s->maxIndex && it->row <= s->maxIndex) {
        ScheduleEntry* e = Schedule_GetCycleEntries(s, it->row);
        if (e && it->slot < e->nodeCount) return e->nodes[it->slot++];
        ++it->row;
        it->slot = 0;
    }
    return nullptr;
}

int32_t Schedule_NodeTotalCycles(DAGNode* node) { return model->totalCycles(node); }

// Asks about the recurrences alone and evicts nothing; the component scheduler uses it to find out
// why Schedule_CanAdd refused a cycle.
int32_t Schedule_CheckRecurrence(Schedule* s, int32_t c, DAGNode* node) { return checkRecurrence(s, c, node, false); }

// Common path of testing, adding and forcing. Checks come first and changes last, so a refusal
// without driveOut leaves the placed nodes as they were. With driveOut, nodes may already be gone
// when it returns 0.
int32_t Schedule_TryAdd(Schedule* s, int32_t c, DAGNode* n, int32_t driveOut, int32_t commit, int32_t skipResources)
{
    FILE* f = Swpl_Dump();
    if (trace() > 9) {
        std::fprintf(f, "[%02d] Try to ADD Node-", c);
        printNodeName(f, n);
        std::fprintf(f, ":%s%s\n", instrText(n), (n->flags & DN_COMBINED) ? "/COMB" : "");
    }
    if (s->II >= 1) {
        // A combined pair is checked member by member, each at its own cycle, because the
        // recurrence edges belong to the members.
        if (n->combineCount < 2) {
            if (!checkRecurrence(s, c, n, driveOut)) return 0;
        } else if (!checkRecurrence(s, n->member1->cycle, n->member1, driveOut) ||
                   !checkRecurrence(s, n->member2->cycle, n->member2, driveOut)) {
            return 0;
        }
    }
    if (robOn() && !driveOut && Rob_Check(s, c, n, 0)) return 0;
    /* A row holds four nodes.  Without a machine model no resource limits
     * a row, so a full row refuses the node (or, driving out, gives up its
     * last node) instead of failing its commit. */
    if (!(n->flags & DN_COMBINED)) {
        ScheduleEntry* row = Schedule_GetCycleEntries(s, Schedule_RowIndex(s, c));
        if (row && row->nodeCount >= SCHEDULE_ROW_NODES) {
            if (!driveOut) return 0;
            // One eviction is enough, since a row never holds more than the limit. The last node
            // goes because the others then need not move.
            Schedule_DriveOut(s, row->nodes[row->nodeCount - 1]);
        }
    }
    if (!skipResources && !updateResources(s, n, c, s->II, MODE_TEST)) {
        if (!driveOut) return 0;
        // Drives out only after the plain test has failed, so nothing is evicted for a node that
        // fits anyway.
        if (!updateResources(s, n, c, s->II, MODE_DRIVE_OUT)) return 0;
    }
    // A dry run ends here, before the reorder buffer, the slots or the cycle limits are touched.
    if (!commit) return 1;
    if (robOn()) {
        // Eviction has to come before the commit, so that the node is entered after its rivals
        // have left the buffer.
        if (driveOut) Rob_DriveOut(s, c, n);
        Rob_Commit(s, c, n);
    }
    if (skipResources) {
        /* the row still records the node */
        if (!(n->flags & DN_COMBINED)) ScheduleEntry_AddNode(Schedule_GetOrCreateEntry(s, Schedule_RowIndex(s, c)), n);
    } else {
        updateResources(s, n, c, s->II, MODE_COMMIT);
    }
    const int32_t T = Schedule_NodeTotalCycles(n);
    if (c < s->minCycle) s->minCycle = c;
    // maxCycle is the first cycle after the node: issued at 6 with 3 cycles it gives 9. These
    // limits only widen; removing a node does not draw them back.
    if (c + T > s->maxCycle) s->maxCycle = c + T;
    if (c > s->maxIssueCycle) s->maxIssueCycle = c;
    ++s->N;
    if (trace() > 1) std::fprintf(f, "[%02d] -- Node-%02d Schedule OK\n", c, n->number);
    DAGNode_Place(n, c);
    if (robOn() && trace() > 99) Schedule_Dump(f, s);
    return 1;
}

int32_t Schedule_AddNode(Schedule* s, int32_t c, DAGNode* n) { return Schedule_TryAdd(s, c, n, 0, 1, 0); }
int32_t Schedule_AddNodeNoResource(Schedule* s, int32_t c, DAGNode* n) { return Schedule_TryAdd(s, c, n, 0, 1, 1); }
int32_t Schedule_CanAdd(Schedule* s, int32_t c, DAGNode* n) { return Schedule_TryAdd(s, c, n, 0, 0, 0); }

// First evicts neighbours whose latency would be broken within the iteration, then has
// Schedule_TryAdd clear recurrences and resources. It can still return 0 if the node's pattern
// collides with itself.
int32_t Schedule_ForceAdd(Schedule* s, int32_t c, DAGNode* n)
{
    for (DAGEdge* e = n->predEdges; e; e = e->next) {
        DAGNode* p = e->node;
        // A latency of 0 counts as 1, so direct neighbours never share a cycle here. With a
        // predecessor at 5 and latency 3, cycle 7 evicts it and cycle 8 does not.
        const int32_t lat = DAGEdge_Latency(e) ? DAGEdge_Latency(e) : 1;
        if ((p->flags & DN_PLACED) && c < p->cycle + lat) Schedule_DriveOut(s, p);
    }
    for (DAGEdge* e = n->succEdges; e; e = e->next) {
        DAGNode* t = e->node;
        const int32_t lat = DAGEdge_Latency(e) ? DAGEdge_Latency(e) : 1;
        if ((t->flags & DN_PLACED) && t->cycle < c + lat) Schedule_DriveOut(s, t);
    }
    return Schedule_TryAdd(s, c, n, 1, 1, 0);
}

// Clears the row and the slots, using the node's cycle, but leaves the node's own flags alone; the
// caller has to unplace it afterwards.
void Schedule_RemoveNode(Schedule* s, DAGNode* n)
{
    if (trace() > 1) std::fprintf(Swpl_Dump(), "[%02d] -- Node-%02d removed\n", n->cycle, n->number);
    updateResources(s, n, n->cycle, s->II, MODE_REMOVE);
    if (robOn()) Rob_Recalculate(s, n);
    --s->N;
}

// Removes the node and marks it unplaced, so that it can be scheduled again. For a combined node
// both members become free.
void Schedule_DriveOut(Schedule* s, DAGNode* n)
{
    FILE* f = Swpl_Dump();
    if (trace() > 2) {
        std::fprintf(f, "[%02d] -- Node-", n->cycle);
        printNodeName(f, n);
        std::fprintf(f, " drive out\n");
        if (trace() > 99) Schedule_Dump(f, s);
    }
    if (n->flags & DN_COMBINED) {
        // A member has no row entry of its own, so the eviction is passed on to the '+' node that
        // stands for it.
        if (n->combinedIn) Schedule_DriveOut(s, n->combinedIn);
        return;
    }
    Schedule_RemoveNode(s, n);
    --s->N;
    if (n->kind == '+') {
        // The members are read first, because the '+' node is taken apart and deleted below and
        // must not be used after that.
        DAGNode* a = n->member1;
        DAGNode* b = n->member2;
        DAGNode_Uncombine(n);
        for (DAGNode* m : {a, b})
            if (m) DAGNode_Unplace(m);
        if (n->dag) DAG_DeleteNode(n, n->dag);
    } else {
        DAGNode_Unplace(n);
    }
    if (trace() > 99) Schedule_Dump(f, s);
}

// Schedules one iteration without an II, so rows are plain cycles and no recurrence is checked.
// Top-down a refused node moves to later cycles, otherwise to earlier ones, which may be negative.
// The loop has no bound of its own: some cycle must accept each node. The caller owns the result.
Schedule* Schedule_ListSchedule(DAG* dag, char direction)
{
    Schedule* s = Schedule_Create(direction, 0);
    DAG_ComputePriorities(dag, 1, direction);
    DAG_ResetPlacement(dag);
    while (DAGNode* n = DAG_SelectReadyNode(dag, direction)) {
        int32_t c = direction == 'D' ? DAGNode_EarliestStart(n) : DAGNode_LatestStart(n);
        while (!Schedule_AddNode(s, c, n)) c += direction == 'D' ? 1 : -1;
    }
    if (opt_lopt_dump_modulo_ii) {
        std::fprintf(Swpl_Dump(), "LIST ");
        Schedule_Print(Swpl_Dump(), s);
    }
    return s;
}

void Schedule_Print(FILE* f, Schedule* s)
{
    std::fprintf(f, "SCHEDULE");
    if (s->II > 0) std::fprintf(f, "/II=%d", s->II);
    std::fprintf(f, ": <<\n");
    // The first comparison keeps an empty schedule, whose minimum is INT_MAX, from entering the
    // loop.
    for (int32_t c = s->minCycle; s->minCycle <= s->maxCycle && c <= s->maxCycle; ++c) {
        std::fprintf(f, "%3d: ", c);
        int32_t lines = 0;
        ScheduleNodeIterator it;
        Schedule_NodeIterator_Init(&it, s);
        auto line = [&](const DAGNode* m) {
            if (lines++) std::fprintf(f, "     ");
            if (m->flags & DN_VIRTUAL_PREFETCH) std::fprintf(f, "V-PF\n");
            else std::fprintf(f, "[%02d]%s\n", m->number, instrText(m));
        };
        while (DAGNode* n = Schedule_NodeIterator_Next(&it)) {
            if (n->kind == '+') {
                // Members of a pair may have different cycles, so each is listed under its own and
                // not under that of the '+' node.
                for (DAGNode* m : {n->member1, n->member2})
                    if (m && m->cycle == c) line(m);
            } else if (n->cycle == c) {
                line(n);
            }
        }
        if (!lines) std::fprintf(f, "\n");
    }
    std::fprintf(f, ">>\n");
}

// Prints the nodes with their cycles, and in the generic form also the words of resources 3 to 10,
// the same range that updateResources visits.
void ScheduleEntry_Dump(FILE* f, const ScheduleEntry* e)
{
    std::fprintf(f, "<<");
    for (int32_t i = 0; i < e->nodeCount; ++i) {
        const DAGNode* n = e->nodes[i];
        if (i) std::fprintf(f, ", ");
        if (!n) continue;
        if (n->kind == '+' && n->member1) {
            std::fprintf(f, "Node-[%02d/%d", n->member1->number, n->member1->cycle);
            if (n->member2) std::fprintf(f, ",%02d/%d", n->member2->number, n->member2->cycle);
            std::fprintf(f, "]");
        } else {
            std::fprintf(f, "Node-%02d/%d", n->number, n->cycle);
            if (robOn()) std::fprintf(f, "{D=%d}", n->robResidency);
        }
    }
    std::fprintf(f, ">>");
    if (!tableForm()) {
        std::fprintf(f, "\n       /RES <<");
        for (int32_t r = 3; r <= 10; ++r) {
            if (r > 3) std::fprintf(f, ", ");
            std::fprintf(f, "%d/[", r);
            bool first = true;
            for (int w = 0; w < 3; ++w)
                if (const DAGNode* m = e->resource[r].unit[0].user[w]) {
                    std::fprintf(f, "%s%d", first ? "" : "/", m->number);
                    first = false;
                }
            std::fprintf(f, "]");
        }
        std::fprintf(f, ">>");
    }
    if (robOn()) std::fprintf(f, "\n       /ROB <<#=%d/Rem=%d>>", e->robPeak, e->robOccupancy);
}

void Schedule_Dump(FILE* f, Schedule* s)
{
    std::fprintf(f, "SCHEDULE: <<\n  [II=%d", s->II);
    printLimit(f, "/MIN_INDEX=", s->minIndex);
    printLimit(f, "/MAX_INDEX=", s->maxIndex);
    printLimit(f, "/MIN_CYCLE=", s->minCycle);
    printLimit(f, "/MAX_CYCLE=", s->maxCycle);
    printLimit(f, "/MAX_ISSUE_CYCLE=", s->maxIssueCycle);
    // Widened to 64 bits before subtracting, because on an empty table INT_MIN less INT_MAX does
    // not fit in 32 bits.
    const double rows = static_cast<double>(static_cast<int64_t>(s->maxIndex) - s->minIndex + 1);
    std::fprintf(f, "/(N/E)=%5.2f]\n", static_cast<double>(s->N) / rows);
    for (int32_t i = s->minIndex; s->minIndex <= s->maxIndex && i <= s->maxIndex; ++i) {
        std::fprintf(f, "  ENTRY/%02d: ", i);
        if (ScheduleEntry* e = Schedule_GetCycleEntries(s, i)) ScheduleEntry_Dump(f, e);
        std::fprintf(f, "\n");
    }
    ScheduleNodeIterator it;
    Schedule_NodeIterator_Init(&it, s);
    while (DAGNode* n = Schedule_NodeIterator_Next(&it)) {
        if (n->kind == '+' && n->member1) {
            std::fprintf(f, "  Node-[%02d", n->member1->number);
            if (n->member2) std::fprintf(f, ",%02d", n->member2->number);
            std::fprintf(f, "]: <%s %s>\n", instrText(n->member1), n->member2 ? instrText(n->member2) : "");
        } else {
            std::fprintf(f, "  Node-%02d: %s", n->number, (n->flags & DN_VIRTUAL_PREFETCH) ? "V-PF" : instrText(n));
        }
        std::fprintf(f, "\n");
    }
    std::fprintf(f, ">>\n");
}
