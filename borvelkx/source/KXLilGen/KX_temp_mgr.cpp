/*
 * Temporaries of LIL generation.  Every intermediate value goes into a
 * LIL_TEMP, global (it may live across blocks) or local (one block only); the
 * register allocator maps them to registers later.  With duplicate_temp the
 * n-th local temporary of a register class asked for in a block is the same
 * one in every block, which keeps the number of temporaries small.  Convention
 * registers (SP, the result registers, the status bits ...) have one global
 * temporary each per function, bound to its register.  After lowering, the
 * temp-kind check makes each temporary local or global by where it actually
 * occurs.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"

namespace {

// Hands out the temporaries of one function and afterwards settles which of them are global. The
// pools, the convention temporaries and the pair cache are file-level state tied to one memory
// section: lilTempInit or lilBeginTempManagement opens it, lilTempFinish drops it, and requests
// that need a cell must fall between the two. lilNewTemp serves the other makers, and
// lilGenTempNode maps a tree temporary to one LIL temporary or to a pair. lilCheckTempKind uses a
// section of its own and overrides the kinds given at creation, so it has to run once the blocks
// hold their LIL statements.
struct PoolCell {
    PoolCell* next;
    ILNode* temp;
};
// One chain per register class. The cursor is the cell handed out last in the current block; null
// with a non-null first means that the block has not asked for this class yet.
struct Pool {
    PoolCell* first;
    PoolCell* cursor;
};
// Remembers the two halves made for a 64-bit or double temporary. The halves get numbers of their
// own, so without this cell a second use of temp_no would get an unrelated pair.
struct PairCell {
    PairCell* next;
    int32_t temp_no;
    ILNode* first;
    ILNode* second;
};
struct Occurrence {
    Occurrence* next;
    BBlock* block;
    ILNode* temp;
};

MemSection* temp_list_section = nullptr;
bool managed_outside = false; /* the list belongs to an expansion for the allocator */
MemSection* check_section = nullptr;
Pool pools[4];
ILNode* convention_temps[CONV_COUNT];
PairCell* pair_cache[2];
HashTable* kind_table = nullptr;
Occurrence* all_occurrences = nullptr; /* the temp numbers met, one cell each */

// The attribute of a full machine word: 8 bytes under either 64-bit option, else 4.
int32_t word_attr(void) { return (opt_lilgen_64bit || opt_lilgen_64bit_inst) ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

ILNode* make_temp(int32_t attr)
{
    ILNode* t = IL_NewNode(IL_LIL_TEMP);
    lilSetNodeAttr(t, attr);
    return t;
}

} // namespace

// Clears the pointers as well as opening the section, since cells of an earlier function would lie
// in a section already deleted.
void lilTempInit(void)
{
    for (Pool& p : pools)
        p = Pool{};
    for (ILNode*& t : convention_temps)
        t = nullptr;
    pair_cache[0] = pair_cache[1] = nullptr;
    CreateMemSection(&temp_list_section, "&tempListSection");
}

// Integer, 64-bit and fixed-point codes share pool 0, while 9, 10 and 11 have a pool each. A code
// outside the list is a logical error, so void or structure values cannot be given a pooled
// temporary.
int32_t lilTempPoolIndex(int32_t attr)
{
    switch (attr) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 18: case 19: case 20: return 0;
    case 9: return 1;
    case 10: return 2;
    case 11: return 3;
    default: LOGICAL_ERROR(1, "TEMPの型が不当である。");
    }
}

// A pooled request steps the cursor one cell on. If the first block asks twice for pool 0 it
// creates cells 1 and 2; after lilTempResetPools the next block gets copies of cells 1 and 2, and
// its third request creates cell 3. Global requests, and local ones without the option, bypass the
// pools and get a new node.
ILNode* lilNewTemp(int32_t kind, int32_t attr)
{
    ILNode* t = nullptr;
    if (opt_lilgen_duplicate_temp && kind == TEMP_KIND_LOCAL) {
        Pool& p = pools[lilTempPoolIndex(attr)];
        PoolCell* cell = nullptr;
        if (!p.first) {
            cell = static_cast<PoolCell*>(AllocSectionMemZero(temp_list_section, sizeof(PoolCell)));
            cell->temp = make_temp(attr);
            p.first = cell;
            t = cell->temp;
        } else if (!p.cursor) {
            cell = p.first;
            t = IL_CopyNode(cell->temp);
        } else if (!p.cursor->next) {
            cell = static_cast<PoolCell*>(AllocSectionMemZero(temp_list_section, sizeof(PoolCell)));
            cell->temp = make_temp(attr);
            p.cursor->next = cell;
            t = cell->temp;
        } else {
            cell = p.cursor->next;
            t = IL_CopyNode(cell->temp);
        }
        p.cursor = cell;
    } else {
        t = make_temp(attr);
    }
    // A reused cell may have been made for another type of the same pool, and its node was itself
    // handed out the first time, so it can carry a register or marks set since. Type, register and
    // marks are therefore set afresh on every path.
    lilSetNodeAttr(t, attr);
    lilSetNodeRegister(t, 0);
    uint32_t marks = (uint32_t)IL_Word(t, LIL_WORD_TEMP_MARKS);
    if (kind == TEMP_KIND_GLOBAL)
        marks |= TEMP_GLOBAL;
    else
        marks &= ~(TEMP_GLOBAL | TEMP_LAST_USE);
    IL_SetWord(t, LIL_WORD_TEMP_MARKS, marks);
    return t;
}

// To be called when a new block starts. From here on the same local temporaries are handed out
// again, so no value may be expected to survive in one across this call.
void lilTempResetPools(void)
{
    for (Pool& p : pools)
        p.cursor = nullptr;
}

// The convention temporaries are freed one by one because they are nodes kept outside the section.
// The pool and pair cells go with the section, so the pointers to them must be cleared too.
void lilTempFinish(void)
{
    for (ILNode*& t : convention_temps) {
        if (t) {
            IL_FreeTree(t);
            t = nullptr;
        }
    }
    if (temp_list_section)
        DeleteMemSection(temp_list_section);
    temp_list_section = nullptr;
    for (Pool& p : pools)
        p = Pool{};
    pair_cache[0] = pair_cache[1] = nullptr;
}

ILNode* lilGetConventionTemp(int32_t index)
{
    // Several indexes share one temporary: the float view of FPUL uses the integer one, and the
    // status bits use that of SR. The range check comes after this folding, on the slot that
    // indexes the array.
    int32_t slot = index;
    if (index == CONV_FPUL_FLOAT)
        slot = CONV_FPUL_INT;
    else if (index == CONV_SR_T || index == CONV_KXSR_S || index == CONV_KXSR_CS)
        slot = CONV_SR;
    if (slot < 0 || slot >= CONV_COUNT)
        LOGICAL_ERROR(1, "そのようなコンベンションレジスタはない");
    if (!convention_temps[slot]) {
        ILNode* t = lilNewTemp(TEMP_KIND_GLOBAL, lilConventionRegisterType(slot));
        // The three result temporaries are left without a register here; the others are bound
        // once, at creation.
        if (slot != CONV_INT_RESULT && slot != CONV_FLOAT_RESULT && slot != CONV_DOUBLE_RESULT)
            lilSetNodeRegister(t, lilConventionRegister(slot));
        convention_temps[slot] = t;
    }
    // The SR slot serves four indexes, so its register is set again on each request; otherwise a
    // request for the T bit would return whatever the previous request had left there.
    if (index == CONV_SR_T || index == CONV_KXSR_S || index == CONV_KXSR_CS || index == CONV_SR)
        lilSetNodeRegister(convention_temps[slot], lilConventionRegister(index));
    // A copy goes out, so that marks the caller sets on its use do not reach the cached node,
    // which lilTempFinish still has to free.
    return IL_CopyNode(convention_temps[slot]);
}

// The pointer test comes first, so a pointer to a structure counts as a pointer.
static int32_t own_attr(const ILNode* t)
{
    const TypePair type = IL_GetNodeType(t);
    if (type.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if (type.TypeCode & TYPECODE_IS_STRUCTURE)
        return ATTR_STRUCTURE;
    return Attr_CodeOfType(type);
}

// An element of a list has a link as its parent and is no operand, so it answers false.
static bool is_second_operand(const ILNode* t)
{
    const ILNode* p = IL_Parent(t);
    if (!p || IL_IsLink(p))
        return false;
    const int32_t shape = IL_Shape(p);
    return (shape == IL_SHAPE_BINARY || shape == IL_SHAPE_TERNARY) && IL_Op(p, 2) == t;
}

void lilGenTempNode(Result* out, ILNode* t)
{
    *out = Result{};
    const int32_t kind = IL_Kind(t);
    const int32_t type_kind = Attr_KindOfTypeCode(IL_GetNodeType(t).TypeCode);
    const int32_t attr = own_attr(t);
    int32_t a = attr;
    // Only the category is chosen from the 4-byte code; a temporary made below still gets the type
    // in attr.
    if (a == ATTR_SIGNED_ACCUM_8 && !opt_lilgen_dsp_accum_temp_is_int)
        a = ATTR_SIGNED_ACCUM_4;
    const bool accum_as_int = opt_lilgen_dsp_accum_temp_is_int && type_kind == ATTR_KIND_ACCUM;
    switch (lilGetTypeCategory(a)) {
    case CAT_INT:
    case CAT_FLOAT:
    case CAT_FIXED:
        if (kind == IL_OPT_TEMP) {
            out->part[0] = Convert_Ref_Node_To_LIL(t);
            if (accum_as_int) {
                lilSetNodeAttr(out->part[0], ATTR_SIGNED_INT_4);
                out->flags = RESULT_ACCUM_4;
            }
        } else {
            ILNode* n = lilNewTemp(TEMP_KIND_GLOBAL, accum_as_int ? ATTR_SIGNED_INT_4 : attr);
            // Carrying the number over makes each use of the tree temporary name the same LIL
            // temporary. With a new number the use would lose its definition.
            IL_SetWord32(n, IL_WORD_LIL_TEMP, IL_Word32(t, IL_WORD_TEMP));
            out->part[0] = n;
            if (accum_as_int)
                out->flags = RESULT_ACCUM_4;
        }
        return;
    case CAT_INT64:
    case CAT_DOUBLE_PAIR: {
        const bool wide = opt_lilgen_64bit || opt_lilgen_64bit_inst;
        int32_t part_attr = ATTR_SIGNED_INT_4, part_size = 4;
        if (type_kind == ATTR_KIND_FLOAT)
            part_size = 8;
        else if (type_kind == ATTR_KIND_ACCUM)
            part_size = wide ? 8 : 4;
        else if (wide) {
            part_attr = ATTR_SIGNED_INT_8;
            part_size = 8;
        }
        if (kind == IL_OPT_TEMP) {
            out->part[0] = Split_RefPoint(t, part_size, 0, part_attr);
            out->part[1] = Split_RefPoint(t, part_size, 1, part_attr);
        } else {
            const int32_t number = IL_Word32(t, IL_WORD_TEMP);
            PairCell*& list = pair_cache[type_kind == ATTR_KIND_FLOAT ? 1 : 0];
            PairCell* hit = nullptr;
            // On a hit only copies of the cached halves are returned and no statement is emitted.
            for (PairCell* c = list; c; c = c->next)
                if (c->temp_no == number) {
                    hit = c;
                    break;
                }
            if (hit) {
                out->part[0] = IL_CopyNode(hit->first);
                out->part[1] = IL_CopyNode(hit->second);
            } else {
                ILNode* first;
                ILNode* second;
                // The second half becomes a word copy of the temporary and the first half its
                // extension: 0 for an unsigned type, otherwise the sign spread by a right shift of
                // the word size less one, 4 * 8 - 1 = 31 for a 4-byte word. A negative value thus
                // gives a first half of all ones.
                if (type_kind == ATTR_KIND_INTEGER && is_second_operand(t)) {
                    ILNode* x = lilNewTemp(TEMP_KIND_GLOBAL, attr);
                    IL_SetWord32(x, IL_WORD_LIL_TEMP, number);
                    const bool is_unsigned = !(IL_GetNodeType(t).Attribute & ATTRIB_IS_SIGNED);
                    ILNode* ignored = nullptr;
                    if (is_unsigned)
                        first = lilMakeNode(IL_LOAD_CONSTANT, lilMakeImmediate(0, 0), nullptr, word_attr(), &ignored,
                                            CONTEXT_GLOBAL_TEMP);
                    else
                        first = lilMakeNode(IL_RIGHT_SHIFT, IL_CopyNode(x),
                                            lilMakeImmediate((uint32_t)(lilGetTypeSize(word_attr()) * 8 - 1), 0),
                                            word_attr(), &ignored, CONTEXT_GLOBAL_TEMP);
                    second = lilMakeNode(IL_INT_COPY, x, nullptr, word_attr(), &ignored, CONTEXT_GLOBAL_TEMP);
                } else {
                    first = lilNewTemp(TEMP_KIND_GLOBAL, part_attr);
                    second = lilNewTemp(TEMP_KIND_GLOBAL, part_attr);
                }
                PairCell* c = static_cast<PairCell*>(AllocSectionMemZero(temp_list_section, sizeof(PairCell)));
                c->temp_no = number;
                // The cache keeps its own copies, because the originals go to the caller, who
                // links and marks them.
                c->first = IL_CopyNode(first);
                c->second = IL_CopyNode(second);
                c->next = list;
                list = c;
                out->part[0] = first;
                out->part[1] = second;
            }
        }
        // The first matching rule wins. RESULT_LOW_WORD_ONLY, from which lilResultLowWord later
        // picks one half, is given only to 8-byte integers that come from an IL_TEMP.
        if (type_kind == ATTR_KIND_ACCUM)
            out->flags = RESULT_ACCUM_IN_2_REGS;
        else if (type_kind == ATTR_KIND_FLOAT && opt_lilgen_kxc_double_2_regs && !MD_CpuHasDoubleFpu())
            out->flags = RESULT_FLOATING_IN_2_REGS;
        else if (kind == IL_TEMP && (attr == ATTR_SIGNED_INT_8 || attr == ATTR_UNSIGNED_INT_8))
            out->flags = RESULT_LOW_WORD_ONLY;
        return;
    }
    default: LOGICAL_ERROR(1, "TEMPの型がおかしい");
    }
}

/* --- Temp-kind check ------------------------------------------------------------ */

static void record_occurrence(ILNode* n)
{
    if (IL_Kind(n) != IL_LIL_TEMP)
        return;
    const int32_t number = lilTempNumber(n);
    Occurrence* c = static_cast<Occurrence*>(AllocSectionMemZero(check_section, sizeof(Occurrence)));
    c->block = lilCurrentBlock();
    c->temp = n;
    // The table maps a temp number to its newest occurrence, and the cells chain back to the older
    // ones. The first sight of a number also adds one marker to all_occurrences, which lets the
    // check visit each number once.
    Occurrence* head = reinterpret_cast<Occurrence*>(HashLookup(kind_table, (HashWord)number));
    if (!head) {
        Occurrence* marker = static_cast<Occurrence*>(AllocSectionMemZero(check_section, sizeof(Occurrence)));
        marker->temp = n;
        marker->next = all_occurrences;
        all_occurrences = marker;
    }
    c->next = head;
    HashInsert(kind_table, (HashWord)number, reinterpret_cast<HashWord>(c));
}

static void walk_tree(ILNode* n)
{
    if (!n)
        return;
    if (!IL_HasWalkableShape(n))
        LOGICAL_ERROR(1, "子供の数がおかしい");
    IL_ForEachChild(n, [](ILNode* c) { walk_tree(c); });
    record_occurrence(n);
}

// Works in two passes, first collecting the occurrences by number, then marking them. A number met
// twice in block A becomes local; one met in A and B becomes global, whatever kind it was created
// with.
void lilCheckTempKind(void)
{
    CreateMemSection(&check_section, "&checkTempKindListSection");
    kind_table = HashCreate(IL_TempCounter > 0 ? IL_TempCounter : 1, check_section);
    all_occurrences = nullptr;
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        // record_occurrence reads the block from here. The current block is not restored, so after
        // the check it is the last one visited.
        lilSetCurrentBlock(b);
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* l : IL_Stmts(b)) walk_tree(IL_Op(l, 1));
    }
    for (Occurrence* m = all_occurrences; m; m = m->next) {
        Occurrence* head = reinterpret_cast<Occurrence*>(HashLookup(kind_table, (HashWord)lilTempNumber(m->temp)));
        bool one_block = true;
        for (Occurrence* c = head; c; c = c->next)
            if (c->block != head->block)
                one_block = false;
        // Each occurrence is a separate node with its own marks, so all of them have to be
        // rewritten.
        for (Occurrence* c = head; c; c = c->next) {
            uint32_t marks = (uint32_t)IL_Word(c->temp, LIL_WORD_TEMP_MARKS);
            marks = one_block ? (marks & ~TEMP_GLOBAL) : (marks | TEMP_GLOBAL);
            IL_SetWord(c->temp, LIL_WORD_TEMP_MARKS, marks);
        }
    }
    HashDestroy(kind_table);
    kind_table = nullptr;
    DeleteMemSection(check_section);
    check_section = nullptr;
}

// Opens a list only if none is open, and managed_outside records that this call did so. Calls do
// not nest: after two begins the first end already closes the list.
void lilBeginTempManagement(void)
{
    if (temp_list_section)
        return; /* inside LIL generation the function's list serves */
    for (Pool& p : pools)
        p = Pool{};
    pair_cache[0] = pair_cache[1] = nullptr;
    CreateMemSection(&temp_list_section, "&tempListSection");
    managed_outside = true;
}

void lilEndTempManagement(void)
{
    if (!managed_outside)
        return;
    managed_outside = false;
    lilTempFinish();
}
