/*
 * Register pressure of a reservation table: the live ranges of the
 * variables over the table's rows, counted row by row, plus one register per
 * distinct constant.  A row keeps the list of the variables its nodes read
 * and write once it is built; a live range is a list of row intervals, and a
 * value read before it is written in the loop is live round the back edge,
 * from its definition to the last row and from the first row to its use.
 */
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "Option/kx_option.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// The labels name the allocation kind to SwplMem; each free here passes the same label as its
// allocation.
const char* const kVariableLabel = "VariableEntryImplementation";
const char* const kLiveRangeLabel = "LiveRangeImplementation";
const char* const kRangeLabel = "RangeListImplementation";
// Row indices can be negative, so neither 0 nor -1 could stand for "no row".
constexpr int32_t kUnset = INT_MIN;

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

// Variables are compared by this Object and not by leaf address, so separate IL nodes naming one
// variable share an entry and a live range.
const Object* objectOf(const ILNode* leaf) { return leaf && Dflow_IsRefNode(leaf) && RP(leaf) ? RP(leaf)->Object : nullptr; }

// The callers count class 1 as integer and class 5 as floating; other classes end in a failure
// when counted.
int32_t typeClass(const ILNode* n) { return static_cast<int32_t>((IL_Header(n) >> 10) & 0x1F); }

/* Registers of a floating value: the size class of its attribute word. */
int32_t floatWeight(const ILNode* n, const char* error)
{
    switch (static_cast<uint32_t>(IL_Word32(n, IL_WORD_ATTRIBUTE)) & 7u) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    default: fail(error);
    }
}

// Rows from up to but not including to. An unset from means the first row of the table, an unset
// to means through the last row.
struct RangeList {
    RangeList* next;
    int32_t from, to;
};

// State of one variable during the row walk: definition is the row where the current value began,
// and lastUse the last row that read it, unset again as soon as a later write closes the range.
struct LiveRange {
    LiveRange* next;
    ILNode* leaf;
    int32_t reads, writes;
    int32_t lastUse, definition;
    RangeList* ranges;
    uint32_t flags; /* 1: read before any write, live into the loop */
};

LiveRange* findLiveRange(LiveRange* list, const ILNode* leaf)
{
    for (LiveRange* l = list; l; l = l->next)
        if (objectOf(l->leaf) == objectOf(leaf)) return l;
    return nullptr;
}

/* The variables a pass should not count: the destinations of stack stores. */
bool isStackStoreDestination(const DAGNode* n, const ILNode* leaf)
{
    // Follows a chain of assignments, a = (b = stack store), down to the one whose source is the
    // stack store; only that innermost destination matches.
    const ILNode* e = n->stmt && IL_Kind(n->stmt) == IL_LIL_STMT_HEAD ? IL_Op(n->stmt, 1) : n->stmt;
    while (e && IL_Kind(e) == IL_LIL_ASSIGN) {
        const ILNode* src = IL_Op(e, 2);
        if (src && IL_Kind(src) == IL_STACK_STORE) return objectOf(IL_Op(e, 1)) == objectOf(leaf);
        e = src;
    }
    return false;
}

/* The leaf's mark that keeps it out of the integer count. */
bool uncounted(const ILNode* leaf)
{
    // Each kind keeps the mark in a different word and bit. Only integer-class leaves are asked,
    // and a leaf of any other kind is a failure.
    switch (IL_Kind(leaf)) {
    case IL_LIL_ID: return (static_cast<uint32_t>(IL_Word32(leaf, 3)) >> 4) & 1u;
    case IL_LIL_TEMP: return (static_cast<uint32_t>(IL_Word32(leaf, 3)) >> 6) & 1u;
    case IL_LIL_OPT_ID: return RP(leaf) && ((RP(leaf)->SymbolWord >> 14) & 1u);
    case IL_LIL_OPT_TEMP: return RP(leaf) && ((RP(leaf)->SymbolWord >> 12) & 1u);
    default: fail("Unexpected kind of temp");
    }
}

void printEnd(FILE* f, int32_t v)
{
    if (v == kUnset) std::fprintf(f, "@");
    else std::fprintf(f, "%d", v);
}

/* The registers each row needs, one count per row from the first. */
class Counts {
public:
    // At least four bytes are requested, so a table without rows still has a block to free;
    // largest() then answers 0 without looking at it.
    explicit Counts(int32_t rows)
        : rows_(rows), count_(static_cast<int32_t*>(SwplMem_Alloc(rows > 0 ? rows * 4 : 4, "int[]")))
    {
        for (int32_t i = 0; i < rows_; ++i) count_[i] = 0;
    }
    ~Counts() { SwplMem_Free(count_, "int[]"); }
    // The destructor frees the array, so a copy would free it twice.
    Counts(const Counts&) = delete;
    Counts& operator=(const Counts&) = delete;
    int32_t& at(int32_t i) { return count_[i]; }
    int32_t largest() const { return rows_ > 0 ? *std::max_element(count_, count_ + rows_) : 0; }
    void print(FILE* f, const char* head) const
    {
        std::fprintf(f, "%s", head);
        for (int32_t i = 0; i < rows_; ++i) {
            if (i && i % 10 == 0) std::fprintf(f, "\n     :");
            std::fprintf(f, " %2d", count_[i]);
        }
        std::fprintf(f, "\n");
    }

private:
    int32_t rows_;
    int32_t* count_;
};

void printConstant(FILE* f, const Csym* c)
{
    // Integers print from the low word, cut to their own width first: a low byte of 0xFF prints as
    // -1 when signed and 255 when unsigned. Floating values are read from ConstValue instead.
    const uint32_t low = Csym_Low(c);
    switch (Csym_AttrCode(c)) {
    case ATTR_SIGNED_INT_1: std::fprintf(f, "%d", static_cast<int32_t>(static_cast<int8_t>(low))); break;
    case ATTR_SIGNED_INT_2: std::fprintf(f, "%d", static_cast<int32_t>(static_cast<int16_t>(low))); break;
    case ATTR_UNSIGNED_INT_1: std::fprintf(f, "%u", low & 0xFFu); break;
    case ATTR_UNSIGNED_INT_2: std::fprintf(f, "%u", low & 0xFFFFu); break;
    case ATTR_SIGNED_INT_4: std::fprintf(f, "%d", static_cast<int32_t>(low)); break;
    case ATTR_UNSIGNED_INT_4: std::fprintf(f, "%u", low); break;
    case ATTR_POINTER: std::fprintf(f, "%x", low); break;
    case ATTR_FLOAT_4: {
        float v;
        std::memcpy(&v, c->ConstValue, sizeof v);
        std::fprintf(f, "%gf", static_cast<double>(v));
        break;
    }
    case ATTR_FLOAT_8: {
        double v;
        std::memcpy(&v, c->ConstValue, sizeof v);
        std::fprintf(f, "%gD", v);
        break;
    }
    case ATTR_FLOAT_16: {
        double v; /* the host's long double is not the target's: the leading double is printed */
        std::memcpy(&v, c->ConstValue, sizeof v);
        std::fprintf(f, "%LgL", static_cast<long double>(v));
        break;
    }
    default: fail("Illegal csymbol attributes");
    }
}

} // namespace

// Finds the row's entry for the variable or puts a new one at the head of the list. A new entry
// has no flags; the caller ors in 1 or 2, so a variable both read and written in the row ends with
// 3.
VariableEntry* VariableEntry_Get(ScheduleEntry* row, ILNode* leaf)
{
    for (auto* v = static_cast<VariableEntry*>(row->variables); v; v = v->next)
        if (objectOf(v->leaf) == objectOf(leaf)) return v;
    auto* v = static_cast<VariableEntry*>(SwplMem_Alloc(sizeof(VariableEntry), kVariableLabel));
    *v = VariableEntry{static_cast<VariableEntry*>(row->variables), leaf, 0};
    row->variables = v;
    return v;
}

void VariableEntry_FreeList(void* list)
{
    // next is taken before the entry is freed. A null list is allowed and does nothing.
    for (auto* v = static_cast<VariableEntry*>(list); v;) {
        VariableEntry* next = v->next;
        SwplMem_Free(v, kVariableLabel);
        v = next;
    }
}

namespace {

void addRange(LiveRange* l, int32_t from, int32_t to)
{
    // from equal to to is accepted and covers no row. An unset end has no position yet, so the
    // order is checked only when both are known.
    if (from != kUnset && to != kUnset && to < from) fail("range illegal (from > to)");
    auto* r = static_cast<RangeList*>(SwplMem_Alloc(sizeof(RangeList), kRangeLabel));
    *r = RangeList{l->ranges, from, to};
    l->ranges = r;
}

} // namespace

void Schedule_CountConstants(Schedule* s, int32_t* g, int32_t* f)
{
    // Constants are told apart by Csym pointer, so a constant used by several nodes is counted
    // once. The vector keeps the order of first appearance for the dump.
    MSHashTable* table = MSHashTable_Create(10, nullptr, nullptr, nullptr);
    std::vector<const Csym*> order;
    int32_t G = 0, F = 0;
    ScheduleNodeIterator it;
    Schedule_NodeIterator_Init(&it, s);
    while (DAGNode* n = Schedule_NodeIterator_Next(&it)) {
        IL_VisitPreOrder(n->stmt, [&](ILNode* x) {
            if (IL_Kind(x) != IL_LIL_CONST) return;
            auto* c = IL_WordPtr<Csym>(x, LIL_WORD_CONST_CSYM);
            if (!c || MSHashTable_Find(table, c)) return;
            MSHashTable_Insert(table, c);
            order.push_back(c);
            const int32_t cls = typeClass(x);
            // An integer constant takes one register, a floating one 1, 2 or 4 by its size class.
            if (cls == 1) G += 1;
            else if (cls == 5) F += floatWeight(x, "Unknown size of float const");
            else fail("Illegal type of const");
        });
    }
    *g = G;
    *f = F;
    if (opt_lopt_dump_schedule_live_range) {
        FILE* out = Swpl_Dump();
        std::fprintf(out, "CONST: <G=%d/F=%d:\n", G, F);
        for (const Csym* c : order) {
            std::fprintf(out, "  ");
            printConstant(out, c);
            std::fprintf(out, "\n");
        }
        std::fprintf(out, ">\n");
    }
    MSHashTable_Delete(table);
}

void Schedule_RegisterPressure(Schedule* s, int32_t* intCount, int32_t* floatCount)
{
    /* 1. the variables of each row, built once */
    int32_t lo = INT_MAX, hi = INT_MIN;
    // lo and hi become the first and last rows that exist, which may lie inside minIndex to
    // maxIndex. With no row at all lo stays above hi, and the later steps see an empty table.
    for (int32_t i = s->minIndex; i <= s->maxIndex; ++i) {
        ScheduleEntry* row = Schedule_GetCycleEntries(s, i);
        if (!row) continue;
        lo = std::min(lo, i);
        hi = std::max(hi, i);
        // A list already present is reused as it is: nodes put in the row since it was built are
        // not seen here while the list stands.
        if (row->variables) continue;
        for (int32_t k = 0; k < row->nodeCount; ++k) {
            DAGNode* n = row->nodes[k];
            for (int32_t j = 0; n->defs && j < BAG_Size(n->defs); ++j)
                VariableEntry_Get(row, static_cast<ILNode*>(BAG_At(n->defs, j)))->flags |= 2;
            for (int32_t j = 0; n->uses && j < BAG_Size(n->uses); ++j)
                VariableEntry_Get(row, static_cast<ILNode*>(BAG_At(n->uses, j)))->flags |= 1;
        }
    }
    /* 2. live ranges, row by row */
    LiveRange* ranges = nullptr;
    for (int32_t i = lo; i <= hi && lo <= hi; ++i) {
        ScheduleEntry* row = Schedule_GetCycleEntries(s, i);
        for (auto* v = row ? static_cast<VariableEntry*>(row->variables) : nullptr; v; v = v->next) {
            LiveRange* l = findLiveRange(ranges, v->leaf);
            if (!l) {
                l = static_cast<LiveRange*>(SwplMem_Alloc(sizeof(LiveRange), kLiveRangeLabel));
                *l = LiveRange{ranges, v->leaf, 0, 0, kUnset, kUnset, nullptr, 0};
                ranges = l;
            }
            // The read is handled before the write of the same row, so v = v + 1 uses the old
            // value and then starts a new one. Written in row 0 and both read and written in row
            // 5, v gets the range 0 to 5, and the next range starts at 5: row 5 counts one
            // register, not two.
            if (v->flags & 1) {
                ++l->reads;
                l->lastUse = i;
                // No write has been met in an earlier row, so this value comes from before the
                // loop or from the previous iteration.
                if (l->writes == 0) l->flags |= 1;
            }
            if (v->flags & 2) {
                ++l->writes;
                if (l->lastUse == kUnset) {
                    // A second write with no read in between keeps the earlier row, so the range
                    // covers both writes.
                    if (l->definition == kUnset) l->definition = i;
                } else {
                    // When the variable was read before its first write, definition is still unset
                    // and the range runs from the first row to that last read.
                    addRange(l, l->definition, l->lastUse);
                    l->lastUse = kUnset;
                    l->definition = i;
                }
            }
        }
    }
    /* 3. closing each live range */
    for (LiveRange* l = ranges; l; l = l->next) {
        // Never written in the loop: the value has to survive every row, so both ends stay open.
        if (l->definition == kUnset) {
            if (l->lastUse != kUnset) addRange(l, kUnset, kUnset);
        } else if (l->lastUse == kUnset) {
            // Written but never read: a register is charged in every row. If there were reads,
            // they came before the last write, and the new value is held from its definition to
            // the end of the table.
            if (l->reads == 0) addRange(l, kUnset, kUnset);
            else addRange(l, l->definition, kUnset);
        } else {
            // The value read at the top of the loop is the one defined last, so the range cannot
            // stop at lastUse. In rows 0 to 7, with reads in rows 2 and 5 and a write in row 3,
            // the ranges are 0 to 2 and 3 to the end: rows 0, 1 and 3 to 7.
            if (l->flags & 1) addRange(l, l->definition, kUnset);
            else addRange(l, l->definition, l->lastUse);
        }
    }
    FILE* out = Swpl_Dump();
    if (opt_lopt_dump_schedule_live_range) {
        std::fprintf(out, "Live Range <<\n");
        for (LiveRange* l = ranges; l; l = l->next) {
            std::fprintf(out, "  ");
            LIL_DumpOperation(out, l->leaf);
            const int32_t cls = typeClass(l->leaf);
            std::fprintf(out, "/[TYPE=%c/R=%d/W=%d]", cls == 1 ? 'I' : cls == 5 ? 'F' : '?', l->reads, l->writes);
            // Ranges are pushed at the head of their list, so they are turned round for printing.
            std::vector<const RangeList*> oldestFirst;
            for (const RangeList* r = l->ranges; r; r = r->next) oldestFirst.insert(oldestFirst.begin(), r);
            for (size_t k = 0; k < oldestFirst.size(); ++k) {
                std::fprintf(out, "%s <", k ? "," : "");
                printEnd(out, oldestFirst[k]->from);
                std::fprintf(out, "-");
                printEnd(out, oldestFirst[k]->to);
                std::fprintf(out, ">");
            }
            std::fprintf(out, "\n");
        }
        std::fprintf(out, ">>\n");
    }
    /* 5. the stack stores' destinations are not counted */
    BAG* excluded = BAG_Create(4);
    {
        ScheduleNodeIterator it;
        Schedule_NodeIterator_Init(&it, s);
        while (DAGNode* n = Schedule_NodeIterator_Next(&it))
            for (int32_t j = 0; n->defs && j < BAG_Size(n->defs); ++j) {
                auto* d = static_cast<ILNode*>(BAG_At(n->defs, j));
                // Objects are collected, not leaves, so every range of such a variable is
                // recognised below, whichever leaf stands for it.
                if (isStackStoreDestination(n, d)) BAG_Add(excluded, const_cast<Object*>(objectOf(d)));
            }
    }
    /* 6. counting */
    const int32_t rows = lo <= hi ? hi - lo + 1 : 0;
    // Index 0 stands for row lo, which need not be 0.
    Counts ints(rows), floats(rows);
    for (LiveRange* l = ranges; l; l = l->next) {
        const int32_t cls = typeClass(l->leaf);
        Counts* counts;
        int32_t weight = 1;
        if (cls == 1) {
            bool skip = uncounted(l->leaf);
            // Only integer variables are left out this way; floating ones are counted regardless
            // of the marks and of the excluded list.
            for (int32_t j = 0; !skip && j < BAG_Size(excluded); ++j) skip = BAG_At(excluded, j) == objectOf(l->leaf);
            if (skip) continue;
            counts = &ints;
        } else if (cls == 5) {
            weight = floatWeight(l->leaf, "Unknown size of float");
            counts = &floats;
        } else {
            fail("Unknown type of variable");
        }
        for (const RangeList* r = l->ranges; r; r = r->next) {
            const int32_t from = r->from == kUnset ? lo : r->from;
            // The end is exclusive, so hi + 1 takes in the last row.
            const int32_t to = r->to == kUnset ? hi + 1 : r->to;
            for (int32_t i = from; i < to; ++i) {
                if (i < lo || i > hi) fail("REG-use table index out of range");
                counts->at(i - lo) += weight;
            }
        }
    }
    // The rows are printed before the constants are added, so the dump shows variables only.
    if (opt_lopt_dump_schedule_live_range) {
        ints.print(out, "INT  :");
        floats.print(out, "FLOAT:");
    }
    *intCount = ints.largest();
    *floatCount = floats.largest();
    BAG_Delete(excluded);
    // Only the live ranges go; the rows keep their variable lists for the next call.
    for (LiveRange* l = ranges; l;) {
        LiveRange* next = l->next;
        for (RangeList* r = l->ranges; r;) {
            RangeList* rn = r->next;
            SwplMem_Free(r, kRangeLabel);
            r = rn;
        }
        SwplMem_Free(l, kLiveRangeLabel);
        l = next;
    }
    // Schedule_CountConstants overwrites its results, so it fills locals that are then added to
    // the row maxima. The integer and floating maxima are taken separately and may come from
    // different rows.
    int32_t g = 0, f = 0;
    Schedule_CountConstants(s, &g, &f);
    *intCount += g;
    *floatCount += f;
}
