/*
 * Common base registers.  Every access the spill code makes to a static or
 * external variable starts with a statement of its own that loads the
 * variable's address into a fresh temporary.  Loads of one base address are
 * grouped here; each group gets one temporary, loaded at the first occurrence
 * on every path on which it is not loaded yet (or once in a loop's preheader,
 * or in the function's prolog), and the individual loads go.  The phase runs
 * at the end of the first allocation pass; the driver then allocates the
 * scope again, so that the shared temporary gets a register of its own.
 *
 * A candidate is taken only when exactly one later leaf of its block reads
 * the address it loads: deleting the load of an address that something else
 * still reads would leave that reader without its value.
 */
#include "KXLOPT/ALLOC/common_base.h"

#include <cstdio>
#include <unordered_map>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "MDUMP/mdump.h"
#include "Option/kx_option.h"

// Turns the spill code's candidate list into a table of base groups, solves a forward data-flow
// problem over the scope's blocks to decide where each group must be loaded, and then rewrites the
// statements. commonBase drives the steps in a fixed order: number the blocks, register the
// candidates, add load points, build the bit sets, mark the loads, rewrite. Blocks are handled by
// their RA_BBlock index, which also indexes the BaseUse and BaseLoadIn sets; a bit in those sets
// is a group's index in RA_CommonBaseTable. Uses are remembered as operand paths, encoded and
// decoded by the two path functions near the end.
#define RA_COMMON_BASE_SOURCE "KXLOPT/ALLOC/common_base"

// The field last is the index of the last group, so the table is empty when it is below zero and
// bit sets over the groups need last + 1 bits.
RA_Table<RA_CommonBase> RA_CommonBaseTable;

namespace {

// Must not return: dest_of and base_source have no fallback value after a failed check.
[[noreturn]] void base_error(int line, const char* text) { LogicalError(RA_COMMON_BASE_SOURCE, line, 1, text, nullptr); }

/* RA_BBlock numbers of the scope's blocks. */
std::unordered_map<const BBlock*, int32_t> block_numbers;

// Gives -1 for a block that is not in the table, for example one outside the scope; callers test
// for that before they index RA_BBlockTable.
int32_t block_no_of(const BBlock* b)
{
    auto it = block_numbers.find(b);
    return it == block_numbers.end() ? -1 : it->second;
}

// Does no range check, so n must be a valid index and never the -1 that block_no_of can give.
BBlock* block_of_no(int32_t n) { return RA_BBlockTable[n].block; }

Csym* csym_of(const ILNode* n) { return IL_WordPtr<Csym>(n, LIL_WORD_CONST_CSYM); }

// The memory arrives zeroed and no constructor runs. The list code depends on that: a new record
// has null links, a null statement and a clear load_mark without setting them.
template <class T> T* new_record(void) { return static_cast<T*>(AllocSectionMemZero(RA_MemAddr, sizeof(T))); }

/* --- Destinations and their first use --------------------------------------------------- */

struct Dest {
    bool is_temp;
    int32_t number; /* temporary number, or register code */
    // Set for an IL_LIL_OPT_TEMP, which is identified by its object and carries -1 as its number;
    // null for the other kinds.
    const Object* object;
};

Dest dest_of(const ILNode* d)
{
    switch (d ? IL_Kind(d) : -1) {
    case IL_LIL_TEMP: return {true, lilTempNumber(d), nullptr};
    case IL_LIL_OPT_TEMP: return {true, -1, Get_Object_Of_Node(d)};
    case IL_REG:
    case IL_OPT_REG: return {false, lilGetNodeRegister(d), nullptr};
    default: base_error(__LINE__, "the definition point is not a temp or reg node");
    }
}

// A numbered temporary and an object temporary never match each other, even if their numbers
// agree, because the object field has to be null for the one and set for the other. For registers
// the two node kinds are interchangeable and the register code alone decides.
bool reads_dest(const ILNode* leaf, const Dest& d)
{
    const int32_t kind = IL_Kind(leaf);
    if (d.is_temp) {
        if (kind == IL_LIL_TEMP)
            return d.object == nullptr && lilTempNumber(leaf) == d.number;
        if (kind == IL_LIL_OPT_TEMP)
            return d.object != nullptr && Get_Object_Of_Node(leaf) == d.object;
        return false;
    }
    return (kind == IL_REG || kind == IL_OPT_REG) && lilGetNodeRegister(leaf) == d.number;
}

/* Visits the leaves of a tree, third operand first; counts the readers of d
 * and keeps the first. */
void find_use_leaf_in_tree(ILNode* n, const Dest& d, ILNode** first, int32_t* count)
{
    if (!n)
        return;
    if (IL_Shape(n) == IL_SHAPE_LEAF) {
        if (reads_dest(n, d)) {
            if (!*first)
                *first = n;
            // Counting goes on after the first reader is found, since a second one disqualifies
            // the candidate.
            ++*count;
        }
        return;
    }
    if (!IL_HasWalkableShape(n))
        base_error(__LINE__, "the number of operands is wrong");
    IL_ForEachChildRightToLeft(n, [&](ILNode* c) { find_use_leaf_in_tree(c, d, first, count); });
}

/* The first later statement of a's block that reads a's destination, and
 * the number of leaves that read it in all later statements. */
int32_t find_first_use_of_dest(ILNode* a, ILNode** use_stmt, ILNode** use_leaf)
{
    // Operand 1 of the assignment is what it defines, operand 2 its source.
    const Dest d = dest_of(IL_Op(a, 1));
    *use_stmt = *use_leaf = nullptr;
    int32_t count = 0;
    ILNode* head = IL_GetStmtHead(a);
    for (ILNode* h = head ? IL_NextElement(head) : nullptr; h; h = IL_NextElement(h)) {
        ILNode* s = IL_Op(h, 1);
        ILNode* first = nullptr;
        /* an assignment to the destination itself starts another value: its
         * later readers are not uses of this one */
        ILNode* target = s && IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 1) : nullptr;
        // Only a leaf target can replace the value. A target such as a store through the address
        // is a tree that reads the destination, so its leaves count as uses.
        const bool redefines = target && IL_Shape(target) == IL_SHAPE_LEAF && reads_dest(target, d);
        if (target) {
            // The source is searched before the target because it still sees the old value. With
            // destination t, the statement t = t + 4 adds one use for the source, its target is
            // not counted, and the scan ends there.
            find_use_leaf_in_tree(IL_Op(s, 2), d, &first, &count);
            if (!redefines)
                find_use_leaf_in_tree(target, d, &first, &count);
        } else {
            find_use_leaf_in_tree(s, d, &first, &count);
        }
        if (first && !*use_stmt) {
            *use_stmt = s;
            *use_leaf = first;
        }
        if (redefines)
            break;
    }
    return count;
}

/* --- Grouping ------------------------------------------------------------------------------ */

bool same_base_operand(const ILNode* p, const ILNode* q)
{
    // Decides whether two loads fetch the same base. Operands of kinds that are not paired below
    // count as different, which costs a separate group but never merges two distinct addresses.
    if (!p || !q)
        return false;
    const int32_t pk = IL_Kind(p), qk = IL_Kind(q);
    if (pk == IL_LIL_CONST && qk == IL_LIL_CONST) {
        const Csym* a = csym_of(p);
        const Csym* b = csym_of(q);
        // Constants match on the base symbol and both halves of the value. A constant without a
        // base symbol matches nothing, not even an equal constant.
        return a && b && a->BaseSymbol && a->BaseSymbol == b->BaseSymbol && Csym_Low(a) == Csym_Low(b) &&
               Csym_High(a) == Csym_High(b);
    }
    // A temporary and a register node have no common object to compare, so both must have a
    // register and it must be the same one.
    if (pk == IL_LIL_OPT_TEMP && qk == IL_OPT_REG) {
        int32_t a = 0, b = 0, part = 0;
        return lilRegOfLeaf(p, &a, &part) && lilRegOfLeaf(q, &b, &part) && a == b;
    }
    if (pk == IL_LIL_OPT_TEMP && qk == IL_LIL_OPT_TEMP)
        return Get_Object_Of_Node(p) == Get_Object_Of_Node(q);
    if (pk == IL_OPT_REG) {
        int32_t a = 0, b = 0, part = 0;
        return lilRegOfLeaf(p, &a, &part) && lilRegOfLeaf(q, &b, &part) && a == b;
    }
    if (pk == IL_IMMEDIATE && qk == IL_IMMEDIATE) {
        int64_t a = 0, b = 0;
        return intImmediateValue(p, &a) && intImmediateValue(q, &b) && a == b;
    }
    return false;
}

// Returns operand 2 of the assignment and stops with an error unless it is a constant load or an
// address load, so callers can take operand 1 of the result as the address.
ILNode* base_source(ILNode* stmt)
{
    ILNode* src = IL_Op(stmt, 2);
    if (!src || (IL_Kind(src) != IL_LOAD_CONSTANT && IL_Kind(src) != IL_LOAD_ADDRESS))
        base_error(__LINE__, "the node is wrong");
    return src;
}

// Counts the statement heads from this one back to the start of the list, so the first statement
// gets 1. The number is valid only until a statement is inserted or deleted ahead of it.
int32_t position_in_block(const ILNode* stmt)
{
    int32_t n = 0;
    const ILNode* head = IL_GetStmtHead(stmt);
    for (const ILNode* h = head; h; h = IL_PrevElement(h))
        ++n;
    return n;
}

// Finds or appends the block's cell, then inserts the occurrence in statement order. The order
// matters: mark_base_loads puts the block's load at the first occurrence, and that load has to
// precede the uses of the others.
void add_occurrence(RA_CommonBase& base, int32_t block_no, RA_BaseOccurrence* occ)
{
    RA_BaseBlock** link = &base.blocks;
    while (*link && (*link)->block_no != block_no)
        link = &(*link)->next;
    if (!*link) {
        *link = new_record<RA_BaseBlock>();
        (*link)->block_no = block_no;
    }
    const int32_t at = position_in_block(occ->stmt);
    RA_BaseOccurrence** o = &(*link)->occurrences;
    while (*o && !((*o)->stmt && position_in_block((*o)->stmt) > at))
        o = &(*o)->next;
    occ->next = *o;
    *o = occ;
}

// Structures and unions get a code for which fitsShortDisplacement allows offset 0 alone, so a
// nonzero offset into one counts as out of reach.
int32_t symbol_attr_code(const DictSymbol* s)
{
    if (Sym_Is(s, TI_IS_STRUCT | TI_IS_UNION))
        return ATTR_STRUCTURE;
    return lilGetSymbolAttrCode(s);
}

// UnDisp counts the accesses whose offset from the base is too large for a short displacement. It
// is compared with a threshold in rewrite_common_base; for a 4-byte integer, offset 60 is not
// counted and offset 64 is.
void count_undisp(RA_CommonBase& base, const DictSymbol* symbol, int32_t offset)
{
    if (symbol && offset != 0 && !fitsShortDisplacement(offset, symbol_attr_code(symbol)))
        ++base.UnDisp;
}

// Gives 0 for a block with no extension or no loop, so such blocks share one number when groups
// are compared.
int32_t loop_number_of(const BBlock* b)
{
    const Loop* l = b && b->Ext ? Cflow_Ext(b)->BelongingLoop : nullptr;
    return l ? l->LoopNumber : 0;
}

void register_base_candidate(ILNode* a, DictSymbol* symbol, int32_t offset, int32_t size, uint32_t may_merge)
{
    if (!a || IL_Kind(a) != IL_LIL_ASSIGN)
        base_error(__LINE__, "not a LIL_ASSIGN node");
    ILNode* use_stmt = nullptr;
    ILNode* use_leaf = nullptr;
    // No use means nothing to redirect, and several uses cannot be recorded, as an occurrence gets
    // one use here. The individual load then stays as it is.
    if (find_first_use_of_dest(a, &use_stmt, &use_leaf) != 1)
        return;
    uint32_t path = 0;
    // A leaf too deep or too far along a list for a 32-bit path could not be found again at
    // rewrite time, so its load is left alone.
    if (!operandPathOfNode(use_leaf, &path))
        return;
    BBlock* block = IL_GetBBlockOfNode(a);
    const int32_t block_no = block_no_of(block);
    if (block_no < 0)
        return;
    auto* occ = new_record<RA_BaseOccurrence>();
    occ->stmt = a;
    occ->uses = new_record<RA_BaseUse>();
    occ->uses->stmt = use_stmt;
    occ->uses->path = path;
    const int32_t loop_no = loop_number_of(block);
    // A candidate that may not merge skips the search and opens a group of its own.
    if (may_merge && RA_CommonBaseTable.last >= 0) {
        for (int32_t i = 0; i <= RA_CommonBaseTable.last; ++i) {
            RA_CommonBase& b = RA_CommonBaseTable[i];
            // Normally a group stays within one loop, so that its load can go to that loop's
            // preheader. With the outermost-loop option, equal bases from different loops share a
            // group.
            if (!opt_lopt_search_outermost_loop_for_load_opt && b.LoopNo != loop_no)
                continue;
            ILNode* q = IL_Op(base_source(a), 1);
            if (!same_base_operand(IL_Op(IL_Op(b.pattern, 2), 1), q))
                continue;
            add_occurrence(b, block_no, occ);
            count_undisp(b, symbol, offset);
            // The group keeps its smallest offset together with the symbol found there. With
            // offsets 80 and 64 it ends up with 64, so rebasing on that symbol does not push the
            // larger offset below zero.
            if (offset < b.Offset) {
                b.AltSymbol = symbol;
                b.Offset = offset;
            }
            return;
        }
    }
    // Called for its check alone: a new group's source must be a constant or address load before
    // it serves as the pattern.
    base_source(a);
    // Growing may move the array, so the reference to the new entry is taken after this step and
    // no earlier reference may be used across it.
    if (RA_CommonBaseTable.last + 1 >= RA_CommonBaseTable.capacity)
        RA_CommonBaseTable.array = static_cast<RA_CommonBase*>(
            RA_GrowTable(RA_CommonBaseTable.array, RA_CommonBaseTable.last, &RA_CommonBaseTable.capacity, 128,
                         (int32_t)sizeof(RA_CommonBase), RA_MemAddr));
    RA_CommonBase& b = RA_CommonBaseTable[++RA_CommonBaseTable.last];
    b = RA_CommonBase{};
    // The pattern is a private copy because the original statement is deleted in the rewrite,
    // while later candidates are still compared with the pattern and virtual load points take
    // their source from it.
    b.pattern = IL_CopyTree(a);
    b.LoopNo = loop_no;
    b.Size = size;
    b.AltSymbol = symbol;
    b.Offset = offset;
    b.IsCommon = may_merge & 1u;
    add_occurrence(b, block_no, occ);
    count_undisp(b, symbol, offset);
}

/* --- Load points ------------------------------------------------------------------------------ */

bool is_scope_entry(const BBlock* b) { return b->Ext && (Cflow_Ext(b)->BlockFlags & EXT_BB_SCOPE_ENTRY); }

bool is_loop_preheader(const BBlock* b) { return b->Ext && (Cflow_Ext(b)->BlockFlags & EXT_BB_LOOP_PREHEADER); }

bool has_cell(const RA_CommonBase& base, int32_t block_no)
{
    for (const RA_BaseBlock* c = base.blocks; c; c = c->next)
        if (c->block_no == block_no)
            return true;
    return false;
}

// Adds a cell whose one occurrence has neither statement nor uses: a place where the base may be
// loaded although nothing there reads it. The cell goes to the front of the list, so a walk that
// is already under way does not meet it.
void add_virtual_load_point(RA_CommonBase& base, int32_t block_no)
{
    if (has_cell(base, block_no))
        base_error(__LINE__, "a virtual reference point into a block that already has a reference point");
    auto* cell = new_record<RA_BaseBlock>();
    cell->block_no = block_no;
    cell->occurrences = new_record<RA_BaseOccurrence>();
    cell->next = base.blocks;
    base.blocks = cell;
}

void place_load_points_in_preheaders(RA_CommonBase& base, BitSet* scratch)
{
    RA_BaseBlock* cells = base.blocks;
    for (RA_BaseBlock* c = cells; c; c = c->next) {
        const BBlock* b = block_of_no(c->block_no);
        const Loop* l = b->Ext ? Cflow_Ext(b)->BelongingLoop : nullptr;
        if (!l || CflowIsDummyLoop(l))
            continue;
        // For a shared base the search climbs to the outermost real loop, so that one load serves
        // the whole nest; dummy loops end the climb.
        if (opt_lopt_search_outermost_loop_for_load_opt && base.IsCommon)
            while (l->ParentLoop && !CflowIsDummyLoop(l->ParentLoop))
                l = l->ParentLoop;
        const BBlock* pre = CflowLoopPreheader(l);
        const int32_t n = pre ? block_no_of(pre) : -1;
        // The scratch set holds the blocks that already have a cell. Two using blocks of one loop
        // lead to the same preheader, and the second must be skipped, since add_virtual_load_point
        // treats a duplicate as an error.
        if (n >= 0 && !BitSet_Contains(scratch, (uint32_t)n)) {
            add_virtual_load_point(base, n);
            BitSet_Add(scratch, (uint32_t)n);
        }
    }
}

void place_load_point_at_prolog(RA_CommonBase& base, BitSet* scratch)
{
    // The trip counts of the using blocks stand for how often the base is needed. Two blocks with
    // a count of 1 each give 2.0 and add no point; three give 3.0 and do. A block counts once
    // however many occurrences it holds.
    float sum = 0.0f;
    for (const RA_BaseBlock* c = base.blocks; c; c = c->next)
        sum += block_of_no(c->block_no)->TripCount;
    if (sum < 3.0f)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (b->Kind != 3) /* FUNC-PRO */
            continue;
        const int32_t n = block_no_of(b);
        if (n >= 0 && !BitSet_Contains(scratch, (uint32_t)n))
            add_virtual_load_point(base, n);
        // The first prolog block found settles the matter, whether or not it received a point.
        return;
    }
}

// True when the loop table holds no real loop, only dummy ones or empty entries; there is then no
// preheader to load in.
bool only_function_loop(void)
{
    for (int32_t i = 0; i <= RA_LoopTable.last; ++i) {
        const Loop* l = RA_LoopTable[i].loop;
        if (l && !CflowIsDummyLoop(l))
            return false;
    }
    return true;
}

void place_base_load_points(int32_t i)
{
    RA_CommonBase& base = RA_CommonBaseTable[i];
    // Seeded with the blocks that already hold a real occurrence, so that neither placement
    // routine gives such a block a second cell.
    BitSet* scratch = BitSet_New((uint32_t)(RA_BBlockTable.last + 1), RA_MemBitSet);
    for (const RA_BaseBlock* c = base.blocks; c; c = c->next)
        BitSet_Add(scratch, (uint32_t)c->block_no);
    if (opt_lopt_common_base_in_gra_without_loop && only_function_loop())
        place_load_point_at_prolog(base, scratch);
    else
        place_load_points_in_preheaders(base, scratch);
}

// Solves for the bases that may still be unloaded on entry to a block: the union, over its
// predecessors, of what was unloaded on entry there minus what that block uses. Suppose base 0 is
// unloaded at the entry, which branches to A and C, both leading to B, and only A uses it. A
// passes on nothing, but C passes on base 0, so it is unloaded at B and a use in B needs a load.
void compute_base_load_in(void)
{
    const uint32_t bases = (uint32_t)(RA_CommonBaseTable.last + 1);
    BitSet* next = BitSet_New(bases, RA_MemBitSet);
    BitSet* part = BitSet_New(bases, RA_MemBitSet);
    for (bool changed = true; changed;) {
        changed = false;
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
            const int32_t n = block_no_of(b);
            // Entry blocks keep the full set they were given in commonBase; recomputing them from
            // their predecessors would lose the fact that nothing is loaded yet.
            if (n < 0 || is_scope_entry(b))
                continue;
            BitSet_Clear(next);
            for (BBlockEdge* e = b->HeadPredList; e; e = e->Next) {
                const int32_t p = e->BBlock_ && Cflow_InScope(e->BBlock_, current_scope) ? block_no_of(e->BBlock_) : -1;
                if (p < 0)
                    continue;
                // A block that uses a base leaves it loaded, either because it was loaded on entry
                // or because the block's first occurrence gets the load.
                BitSet_DifferenceTo(RA_BBlockTable[p].BaseLoadIn, RA_BBlockTable[p].BaseUse, part);
                BitSet_Union(next, part);
            }
            // The sets start empty outside the entries and can only grow toward the full set, so
            // the loop comes to an end.
            if (!BitSet_Equal(next, RA_BBlockTable[n].BaseLoadIn)) {
                BitSet_Assign(RA_BBlockTable[n].BaseLoadIn, next);
                changed = true;
            }
        }
    }
}

/* A load where the base is not loaded on every path in, and in every
 * preheader that got a load point: a loop loads its own copy once before
 * it, so that the base is not one value live from the first loop through
 * everything between the loops (which takes a register there, or, when none
 * is left, puts the load back inside the loop). */
void mark_base_loads(int32_t i)
{
    // Only the first occurrence in a block can be marked, as the later ones find the temporary
    // loaded. Marking is repeatable: the sets do not change afterwards, so the second call in
    // rewrite_common_base gives the same marks.
    for (RA_BaseBlock* c = RA_CommonBaseTable[i].blocks; c; c = c->next)
        if (c->occurrences && (BitSet_Contains(RA_BBlockTable[c->block_no].BaseLoadIn, (uint32_t)i) ||
                               (!c->occurrences->stmt && is_loop_preheader(block_of_no(c->block_no)))))
            c->occurrences->load_mark = 1;
}

/* --- Dump ------------------------------------------------------------------------------------- */

void dump_common_bases(void)
{
    char name[256];
    // The pass number goes into the name from the second pass on, so that a later pass does not
    // overwrite the dump of the first.
    if (RA_AllocPass != 0)
        std::snprintf(name, sizeof name, "BASE_%s_%d", RA_FunctionScopeName, RA_AllocPass);
    else
        std::snprintf(name, sizeof name, "BASE_%s", RA_FunctionScopeName);
    FILE* f = std::fopen(name, "w");
    if (!f)
        LogicalErrorf(__FILE__, __LINE__, 1, "the file %s cannot be opened", name);
    for (int32_t i = 0; i <= RA_CommonBaseTable.last; ++i) {
        const RA_CommonBase& b = RA_CommonBaseTable[i];
        std::fprintf(f, "==================== [No.%d] Information ====================\n", i);
        std::fputs("\tAltSymbol :", f);
        std::fputs(b.AltSymbol ? MDUMP_SymbolName(b.AltSymbol) : "<NULL>", f);
        std::fprintf(f, "\n\tOffset    : %d\n", b.Offset);
        std::fprintf(f, "\tSize      : %d\n", b.Size);
        std::fprintf(f, "\tUnDisp    : %d\n", b.UnDisp);
        std::fputs("\tIsCommon  :", f);
        std::fputs(b.IsCommon ? " TRUE\n" : " FALSE\n", f);
        std::fprintf(f, "\tLoopNo  : %d\n\tPattern :", b.LoopNo);
        std::fputc(' ', f);
        LIL_DumpNode(f, b.pattern);
        std::fputs("\n", f);
        std::fputs("DefUseList:\n", f);
        for (const RA_BaseBlock* c = b.blocks; c; c = c->next) {
            std::fprintf(f, "\t[BBNo.%d]\n", block_of_no(c->block_no)->Number);
            for (const RA_BaseOccurrence* o = c->occurrences; o; o = o->next) {
                // The ## sign shows the occurrences at which the shared load will be placed; Dummy
                // stands for a virtual load point.
                std::fputs(o->load_mark ? "\t[Def:##]: " : "\t[Def]: ", f);
                if (!o->stmt) {
                    std::fputs("Dummy\n", f);
                    continue;
                }
                LIL_DumpNode(f, o->stmt);
                std::fputs("\n", f);
                for (const RA_BaseUse* u = o->uses; u; u = u->next) {
                    std::fputs("\t  [Use]: ", f);
                    LIL_DumpNode(f, u->stmt);
                    std::fputs("\n", f);
                    std::fprintf(f, "\t       [pos]: %x\n", u->path);
                }
            }
        }
    }
    std::fputs("---------- SPRIT ----------\n", f);
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        const int32_t n = block_no_of(b);
        if (n < 0)
            continue;
        std::fprintf(f, "[BBNo.%d]\n", b->Number);
        std::fputs("  [BaseUse]", f);
        BitSet_Print(RA_BBlockTable[n].BaseUse, f);
        std::fputs("  [LoadIn ]", f);
        BitSet_Print(RA_BBlockTable[n].BaseLoadIn, f);
    }
    std::fclose(f);
}

/* --- Rewrite ---------------------------------------------------------------------------------- */

int32_t symbol_alignment(const DictSymbol* s)
{
    // A member takes the boundary of its outermost enclosing symbol, since that is what the parent
    // chain leads to. Without a symbol the answer is 4.
    if (!s)
        return 4;
    while (Sym_Is(s, TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER) && s->Parent)
        s = s->Parent;
    return s->Boundary;
}

ILNode* temp_ref(Object* o, int32_t kind, int32_t required)
{
    ILNode* t = Make_Ref_Node_Of_Object(o, kind);
    /* a reference node keeps its register in its RefPoint: the words of a
     * LIL_TEMP's required register lie past the end of the node */
    if (required)
        lilSetRegOfLeaf(t, required, regTableCheckId(2));
    return t;
}

/* The address of a symbol plus an offset, as a constant load. */
ILNode* symbol_address_load(DictSymbol* symbol, int32_t offset)
{
    ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
    lilSetNodeAttr(load, ATTR_POINTER);
    ILNode* address = lilMakeAddressConst(symbol, (uint32_t)offset, 0);
    IL_SetOp(load, 1, address);
    IL_SetParent(address, load);
    return load;
}

void insert_base_load(BBlock* block, ILNode* occurrence_stmt, ILNode* load)
{
    if (occurrence_stmt) {
        BBlock_InsertStmt(occurrence_stmt, load, block, 1);
        return;
    }
    // At a virtual point there is no statement to anchor on. If the block ends in something other
    // than a call or an assignment, such as a branch, the load is placed relative to that
    // statement, because code behind a branch would not run on the way out.
    ILNode* last = BBlock_GetEndStmt(block, 0);
    if (last && IL_Kind(last) != IL_MACHINE_CALL && IL_Kind(last) != IL_LIL_ASSIGN)
        BBlock_InsertStmt(last, load, block, 1);
    else
        BBlock_InsertStmt(nullptr, load, block, 0);
}

// Makes up for a base that has moved up by offset: with the base raised by 64, a displacement of
// 80 becomes 16 and the access reaches the same address. The use must be an assignment that stores
// or loads with an immediate displacement as operand 2; anything else is an error.
void lower_displacement(ILNode* use_stmt, int32_t offset)
{
    if (IL_Kind(use_stmt) != IL_LIL_ASSIGN)
        base_error(__LINE__, "unexpected node");
    ILNode* dest = IL_Op(use_stmt, 1);
    ILNode* src = IL_Op(use_stmt, 2);
    ILNode* access = dest && IL_Kind(dest) == IL_STORE ? dest : src && IL_Kind(src) == IL_LOAD ? src : nullptr;
    if (!access)
        base_error(__LINE__, "unexpected node");
    ILNode* disp = IL_Op(access, 2);
    int64_t value = 0;
    if (!disp || IL_Kind(disp) != IL_IMMEDIATE || !intImmediateValue(disp, &value))
        base_error(__LINE__, "unexpected node");
    value -= offset;
    IL_SetWord(disp, LIL_WORD_IMMEDIATE_VALUE, (uintptr_t)(uint64_t)value);
}

void rewrite_common_base(int32_t i)
{
    RA_CommonBase& base = RA_CommonBaseTable[i];
    mark_base_loads(i);
    Object* t = Create_Temp_Object(opt_lopt_mode64bit ? RA_TypeInt64 : RA_TypeInt32);
    base.base_temp = temp_ref(t, REF_DEFINE, 0);
    base.base_temp_leaf = base.base_temp;
    const int32_t alignment = symbol_alignment(base.AltSymbol);
    // Rebasing loads the address of AltSymbol itself instead of the original base and shortens the
    // displacements to match. It needs enough out-of-reach accesses and a positive smallest offset
    // that is a multiple of the alignment: 64 with alignment 4 qualifies, 66 does not.
    const bool rebase = opt_lopt_replace_base_address_in_common_base &&
                        base.UnDisp >= opt_lopt_threshold_for_replacing_base_address && base.Offset > 0 &&
                        alignment != 0 && base.Offset % alignment == 0;
    for (RA_BaseBlock* c = base.blocks; c; c = c->next) {
        BBlock* block = block_of_no(c->block_no);
        for (RA_BaseOccurrence* o = c->occurrences; o; o = o->next) {
            if (o->load_mark) {
                // Without rebasing a real occurrence supplies its own source; a virtual one has no
                // statement and copies the pattern's.
                ILNode* source = rebase ? symbol_address_load(base.AltSymbol, 0)
                                        : IL_CopyTree(o->stmt ? IL_Op(o->stmt, 2) : IL_Op(base.pattern, 2));
                ILNode* load = IL_NewNode(IL_LIL_ASSIGN);
                IL_SetOp(load, 1, temp_ref(t, REF_DEFINE, 0));
                IL_SetParent(IL_Op(load, 1), load);
                IL_SetOp(load, 2, source);
                IL_SetParent(source, load);
                // The occurrence's own statement is the anchor for the new load, so it may be
                // deleted only after this insertion.
                insert_base_load(block, o->stmt, load);
            }
            for (RA_BaseUse* u = o->uses; u; u = u->next) {
                // The leaf is looked up again by path rather than kept as a pointer. A statement
                // may hold uses of two groups, and replacing one leaf does not alter the path to
                // the other.
                ILNode* head = IL_GetStmtHead(u->stmt);
                ILNode* used = head ? nodeAtOperandPath(head, u->path) : nullptr;
                if (!used)
                    base_error(__LINE__, "node position is strange");
                /* the shared temporary keeps the register the use must be
                 * read from: a temporary's required register, and the
                 * register the calling convention puts an argument or a
                 * return value in (the first pass left that use as the
                 * register itself; without it, the second pass may give the
                 * value any register and the callee reads garbage) */
                int32_t required = 0;
                const ILNode* holder = IL_Parent(used);
                if (IL_Kind(used) == IL_LIL_OPT_TEMP ||
                    (holder && (IL_Kind(holder) == IL_ARG_REG || IL_Kind(holder) == IL_LIL_RETURN)))
                    lilRegOfLeaf(used, &required, nullptr);
                ILNode* copy = temp_ref(t, REF_USE, required);
                IL_MoveOperandsAndReplace(used, copy);
                // While reference points are being kept, the new node has to be entered by hand,
                // as it did not exist when they were collected.
                if (Analyze_RefPointsActive)
                    Register_RefPoints_Of_Tree(copy);
                // Each use must be adjusted when the base is moved, since all of them now read the
                // same temporary.
                if (rebase)
                    lower_displacement(u->stmt, base.Offset);
            }
            if (o->stmt) {
                BBlock_DeleteStmt(o->stmt, 1);
                o->stmt = nullptr;
            }
        }
    }
    IL_FreeNode(base.base_temp);
    base.base_temp = base.base_temp_leaf = nullptr;
    IL_FreeTree(base.pattern);
    base.pattern = nullptr;
}

} /* namespace */

/* --- The phase -------------------------------------------------------------------------------- */

bool fitsShortDisplacement(int32_t offset, int32_t attr_code)
{
    // The limits are 15 units of the access size: 15, 30 and 60 for 1, 2 and 4 bytes. Float
    // accesses on a CPU with an FPU, and the kinds not listed, accept offset 0 alone; a negative
    // offset never fits.
    int32_t limit = 0;
    switch (attr_code) {
    case ATTR_SIGNED_INT_1: case ATTR_UNSIGNED_INT_1: limit = 15; break;
    case ATTR_SIGNED_INT_2: case ATTR_UNSIGNED_INT_2: limit = 30; break;
    case ATTR_SIGNED_INT_4: case ATTR_UNSIGNED_INT_4: case ATTR_POINTER: limit = 60; break;
    case ATTR_FLOAT_4:
        limit = MD_CpuHasFpu() ? 0 : 60;
        break;
    default: limit = 0; break;
    }
    return offset >= 0 && offset <= limit;
}

// Climbs from the node to its statement head and notes at each level which child it came from,
// counted from 1. Returns false, leaving path unset, when there are more than 8 levels or a list
// position above 15, as neither fits into eight 4-bit steps.
bool operandPathOfNode(const ILNode* node, uint32_t* path)
{
    const ILNode* head = IL_GetStmtHead(node);
    uint32_t steps[8];
    int32_t depth = 0;
    for (const ILNode* n = node; n != head;) {
        const ILNode* parent = IL_Parent(n);
        if (!parent)
            base_error(__LINE__, "cannot tell which child of the parent");
        uint32_t step = 0;
        if (IL_IsLink(parent)) {
            const ILNode* list = IL_LinkList(parent);
            uint32_t k = 1;
            for (const ILNode* e = IL_ListFirst(list); e && e != n; e = IL_NextElement(e))
                ++k;
            if (k > 15)
                return false;
            step = k;
            // The list itself becomes the current node, so that the next round records how the
            // list is reached from its own parent.
            n = list;
        } else {
            const int32_t shape = IL_Shape(parent);
            const int count = shape == IL_SHAPE_UNARY ? 1 : shape == IL_SHAPE_BINARY ? 2 : shape == IL_SHAPE_TERNARY ? 3 : 0;
            for (int i = 1; i <= count; ++i)
                if (IL_Op(parent, i) == n)
                    step = (uint32_t)i;
            if (!step)
                base_error(__LINE__, "cannot tell which child of the parent");
            n = parent;
        }
        if (depth == 8)
            return false;
        steps[depth++] = step;
    }
    /* the node's own step in the top nibble, the step below the head lowest */
    uint32_t p = 0;
    // For the address (operand 1) of a load that is the source (operand 2) of the statement under
    // the head (operand 1), the steps are 1, 2, 1 and the path is 0x12100000.
    for (int32_t k = 0; k < depth; ++k)
        p |= steps[k] << (28 - 4 * k);
    *path = p;
    return true;
}

// Undoes operandPathOfNode by reading the nibbles from the lowest up, which is from the head
// downward. For 0x12100000 it skips five zero nibbles and then takes operand 1, operand 2 and
// operand 1. Path 0 gives the head itself.
ILNode* nodeAtOperandPath(ILNode* stmt_head, uint32_t path)
{
    ILNode* n = stmt_head;
    for (int32_t k = 0; k < 8; ++k) {
        const uint32_t step = (path >> (4 * k)) & 0xFu;
        // Real steps start at 1, so a zero nibble is just the unused part of a short path.
        if (!step)
            continue;
        if (IL_IsList(n)) {
            ILNode* e = IL_ListFirst(n);
            for (uint32_t j = 1; e && j < step; ++j)
                e = IL_NextElement(e);
            if (!e)
                base_error(__LINE__, "node position is strange");
            n = e;
            continue;
        }
        if (step >= 4)
            base_error(__LINE__, "node position is strange");
        ILNode* next = RA_Operand(n, (int)step);
        if (!next)
            base_error(__LINE__, "node position is strange");
        n = next;
    }
    return n;
}

void commonBase(void)
{
    block_numbers.clear();
    for (int32_t n = 0; n <= RA_BBlockTable.last; ++n)
        block_numbers[RA_BBlockTable[n].block] = n;
    // All candidates are registered before any bit set is made, because the sets are sized by the
    // final number of groups.
    for (CommonBaseCandidate* c = RA_CommonBaseCandidates; c; c = c->next)
        register_base_candidate(c->statement, c->symbol, c->offset, c->byte_size, c->may_merge);
    if (RA_CommonBaseTable.last >= 0) {
        const uint32_t bases = (uint32_t)(RA_CommonBaseTable.last + 1);
        for (int32_t n = 0; n <= RA_BBlockTable.last; ++n) {
            const BBlock* b = RA_BBlockTable[n].block;
            RA_BBlockTable[n].BaseUse = BitSet_New(bases, RA_MemBitSet);
            RA_BBlockTable[n].BaseLoadIn = BitSet_New(bases, RA_MemBitSet);
            // At a scope entry no base is loaded yet, so all bits are set; this is the starting
            // point from which compute_base_load_in spreads.
            if (is_scope_entry(b))
                BitSet_Fill(RA_BBlockTable[n].BaseLoadIn);
        }
        for (int32_t i = 0; i <= RA_CommonBaseTable.last; ++i)
            place_base_load_points(i);
        // Runs after the load points are placed so that virtual ones count as uses too. A load in
        // a preheader then satisfies the loop behind it, and the blocks inside need none of their
        // own.
        for (int32_t i = 0; i <= RA_CommonBaseTable.last; ++i)
            for (const RA_BaseBlock* c = RA_CommonBaseTable[i].blocks; c; c = c->next)
                if (BitSet* s = RA_BBlockTable[c->block_no].BaseUse)
                    BitSet_Add(s, (uint32_t)i);
        compute_base_load_in();
        for (int32_t i = 0; i <= RA_CommonBaseTable.last; ++i)
            mark_base_loads(i);
        // The dump has to come before the rewrite, which deletes the statements and patterns it
        // prints.
        if (opt_lopt_alloc_dump)
            dump_common_bases();
        for (int32_t i = 0; i <= RA_CommonBaseTable.last; ++i)
            rewrite_common_base(i);
    }
    // The map is keyed by block pointers and must not outlive this run.
    block_numbers.clear();
}

// Tells whether groups were formed. The rewrite leaves the table's last index alone, so the answer
// still holds after the patterns are freed.
int32_t commonBaseMade(void) { return RA_CommonBaseTable.last >= 0; }
