/*
 * Block-local register allocation.  Within one basic block a temporary lives
 * from its first reference to its last, so interference is a question of
 * statement numbers: the block's statements are numbered as their operands
 * are collected, every reserved register gets a busy set of the statements at
 * which a fixed use holds it, and each temporary takes, in order of first
 * reference, the first reserved register that is neither busy nor still held
 * by an earlier temporary over its range.  When none is left, the temporary
 * borrows a scratch register that no statement of its range names, kept in a
 * frame slot around the range; when there is none either, one temporary goes
 * to the frame (local_spill.cpp) and the block is allocated again.  The
 * rewriting then puts register leaves in place of the temporaries, with a copy
 * wherever an operand must sit in a register of its own (R0 for a call's
 * result, MACL).  The choice of each temporary's register is in
 * KX_local_alloc_choice.cpp.
 *
 * Everything of a block lives in "&ra_laMemSection" and goes with the flush at
 * the block's end; no assignment crosses a block boundary.
 */
#include "KXLOPT/ALLOC/KX_local_alloc.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/KX_local_alloc_parts.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/md_reg_query.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"


MemSection* ra_laMemSection;
LocalStmt* LA_Stmts;
int32_t LA_StmtLast = -1;
LocalTemp* LA_Temps;
int32_t LA_TempLast = -1;
BitSet** LA_BusySets;
int32_t LA_ReservedGR, LA_ReservedFR, LA_ReservedDSP;

using namespace la_block;

namespace {

template <class T> void grow(T*& table, int32_t used, int32_t& capacity, int32_t step)
{
    const int32_t more = capacity > step ? capacity : step;
    T* bigger = static_cast<T*>(AllocSectionMemArrayZero(ra_laMemSection, capacity + more, sizeof(T)));
    if (table && used > 0)
        std::memcpy(bigger, table, sizeof(T) * (size_t)used);
    table = bigger;
    capacity += more;
}

int32_t stmt_no_of(ILNode* stmt)
{
    const auto found = stmt_map.find(stmt);
    if (found != stmt_map.end())
        return found->second;
    if (LA_StmtLast + 1 >= stmt_capacity)
        grow(LA_Stmts, LA_StmtLast + 1, stmt_capacity, STMT_STEP);
    const int32_t no = ++LA_StmtLast;
    LA_Stmts[no] = LocalStmt{no, LA_STMT_ORDINARY, 0, 0, stmt, 0};
    stmt_map.emplace(stmt, no);
    return no;
}

} // namespace

int32_t la_block::temp_no_of(int32_t key, bool create)
{
    const auto found = temp_map.find(key);
    if (found != temp_map.end())
        return found->second;
    if (!create)
        return -1;
    if (LA_TempLast + 1 >= temp_capacity)
        grow(LA_Temps, LA_TempLast + 1, temp_capacity, TEMP_STEP);
    const int32_t no = ++LA_TempLast;
    LA_Temps[no] = LocalTemp{-1, 1, 0, nullptr, nullptr, 0, -1, 0xFFFFFF, key};
    temp_map.emplace(key, no);
    return no;
}

namespace {

/* Links a new reference after every reference whose StmtNo is not above its own. */
void link_reference(LocalTemp* t, LocalRef* r)
{
    LocalRef* after = t->LastRef;
    while (after && after->StmtNo > r->StmtNo)
        after = after->Prev;
    r->Prev = after;
    r->Next = after ? after->Next : t->FirstRef;
    if (r->Next)
        r->Next->Prev = r;
    else
        t->LastRef = r;
    if (after)
        after->Next = r;
    else
        t->FirstRef = r;
}

void note_reference(ILNode* leaf, int32_t key, int32_t mode, bool fixed)
{
    const int32_t stmt = stmt_no_of(current_stmt);
    const int32_t no = temp_no_of(key, true);
    LocalTemp* t = &LA_Temps[no];
    if (t->FirstRef == nullptr) {
        if (fixed)
            t->Flags |= LA_FIXED_REGISTER;
        else
            t->Kind = (t->Kind & ~(0x1Fu << 16)) | ((uint32_t)laRegisterClassOf(leaf) << 16);
    }
    LocalRef* r = static_cast<LocalRef*>(AllocSectionMemZero(ra_laMemSection, sizeof(LocalRef)));
    r->Mode = mode;
    r->TempNo = no;
    r->StmtNo = stmt;
    r->Node = leaf;
    link_reference(t, r);
    if (in_branch_table)
        t->Flags |= LA_IN_BRANCH_TABLE;
    /* A constant loaded into a temporary is remembered, so that later loads
     * of the same constant may share its register. */
    if (mode == LA_DEF && !fixed && IL_Kind(leaf) == IL_LIL_OPT_TEMP) {
        ILNode* assign = IL_ParentThroughLinks(leaf);
        ILNode* source = assign && IL_Kind(assign) == IL_LIL_ASSIGN ? IL_Op(assign, 2) : nullptr;
        ILNode* value = source && IL_Kind(source) == IL_LOAD_CONSTANT ? IL_Op(source, 1) : nullptr;
        if (value && IL_Kind(value) == IL_IMMEDIATE && (IL_Header(value) & 0xE0FC00u) == 0 &&
            (IL_Word(value, LIL_WORD_IMM_MARKS) & 1u) == 0) {
            t->Kind = (t->Kind & ~(0xFFu << 21)) | ((uint32_t)LA_VALUE_IMMEDIATE << 21);
            t->Value = 1;
        }
    }
}

bool is_special_code(int32_t code)
{
    return code == RA_CODE_SR || code == RA_CODE_MACH || code == RA_CODE_MACL || code == RA_CODE_FPSCR ||
           code == RA_CODE_FPUL || code == RA_CODE_SR_T || code == RA_CODE_TBR || code == RA_CODE_PR || code == 92;
}

} // namespace


/* --- Shared services --------------------------------------------------------------- */

int32_t laRegisterClassOf(const ILNode* leaf)
{
    if (!IL_KindTable[IL_Kind(leaf)].typed)
        return 0;
    const TypePair t = IL_GetNodeType(leaf);
    switch (t.TypeCode & TYPECODE_KIND_MASK) {
    case ATTR_KIND_FLOAT:
        switch (t.Attribute & 7u) {
        case 0:
            return MD_CpuHasFpu() ? 1 : 0;
        case 1:
            return 2;
        default:
            fail(__LINE__, "the variable's type is strange");
        }
    case ATTR_KIND_FIXED:
        return 6;
    case ATTR_KIND_ACCUM:
        return ((t.Attribute & ATTRIB_BYTE_SIZE_MASK) >> ATTRIB_BYTE_SIZE_SHIFT) > 4 ? 8 : 7;
    default:
        return 0;
    }
}

ILNode* laMakeRegisterLeaf(int32_t reg_no, int32_t kind, const ILNode* /*typed_like*/)
{
    ILNode* leaf = IL_NewNode(IL_REG);
    lilSetNodeRegister(leaf, regTableCodeOfIndex(regTableIndex(reg_no, kind)));
    if (kind == RA_ID_EVEN || kind == RA_ID_ODD)
        Lil_SetField(leaf, LF_RegPart, regTableCheckId(kind));
    return leaf;
}

ILNode* laMakeCopy(ILNode* target, ILNode* source, const ILNode* typed_like)
{
    const int32_t tcode = lilGetNodeRegister(target), scode = lilGetNodeRegister(source);
    int32_t kind = IL_INT_COPY;
    /* GBR moves to and from a general register by LDC and STC */
    if (is_special_code(tcode) || is_special_code(scode) || tcode == RA_CODE_GBR || scode == RA_CODE_GBR)
        kind = IL_SPECIAL_COPY;
    else if (typed_like && IL_KindTable[IL_Kind(typed_like)].typed
        && (IL_GetNodeType(typed_like).TypeCode & TYPECODE_KIND_MASK) == ATTR_KIND_FLOAT && MD_CpuHasFpu())
        kind = IL_FLOAT_COPY;
    ILNode* copy = IL_NewNode(kind);
    if (typed_like && IL_KindTable[IL_Kind(typed_like)].typed) {
        const TypePair t = IL_GetNodeType(typed_like);
        IL_SetNodeType(copy, t.Attribute, t.TypeCode);
    } else {
        IL_SetNodeType(copy, RA_TypeInt32.Attribute, RA_TypeInt32.TypeCode);
    }
    IL_SetOp(copy, 1, source);
    IL_SetParent(source, copy);
    ILNode* assign = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(assign, 1, target);
    IL_SetParent(target, assign);
    IL_SetOp(assign, 2, copy);
    IL_SetParent(copy, assign);
    return assign;
}

void laReplaceLeaf(ILNode* old_leaf, ILNode* new_leaf)
{
    IL_SwapNodes(old_leaf, new_leaf);
    IL_SetParent(old_leaf, nullptr);
    IL_FreeNode(old_leaf);
}

/* --- The driver ---------------------------------------------------------------------- */

void createLocalAllocSection(void)
{
    SortMemPagePool();
    CreateMemSection(&ra_laMemSection, "&ra_laMemSection");
}

void deleteLocalAllocSection(void)
{
    if (ra_laMemSection)
        DeleteMemSection(ra_laMemSection);
    ra_laMemSection = nullptr;
}

void flushLocalAllocSection(void) { FlushMemSection(ra_laMemSection); }

void initializeLocalAllocBlock(void)
{
    LA_Stmts = nullptr;
    LA_Temps = nullptr;
    LA_StmtLast = LA_TempLast = -1;
    stmt_capacity = temp_capacity = 0;
    stmt_map.clear();
    temp_map.clear();
    r0_demands = nullptr;
    fixed_demands = nullptr;
    scratch_set = shared_range = nullptr;
    r0_position = -1;
    for (int32_t i = 0; i < LA_ReservedGR; ++i) {
        ReservedGRList[i].occupant = -1;
        if (ReservedGRList[i].reg_no == 0)
            r0_position = i;
    }
    for (int32_t i = 0; i < 2 * LA_ReservedFR; ++i)
        ReservedFRList[i].occupant = -1;
    for (int32_t i = 0; i < LA_ReservedDSP; ++i)
        ReservedDSPList[i].occupant = -1;
    for (int32_t& b : dsp_busy)
        b = -1;
    LA_BusySets = LA_ReservedGR > 0
                      ? static_cast<BitSet**>(AllocSectionMemArrayZero(ra_laMemSection, LA_ReservedGR, sizeof(BitSet*)))
                      : nullptr;
    fr_busy = LA_ReservedFR > 0 ? static_cast<BitSet**>(
                                      AllocSectionMemArrayZero(ra_laMemSection, 2 * LA_ReservedFR, sizeof(BitSet*)))
                                : nullptr;
}

static bool same_register_copy(ILNode* stmt)
{
    ILNode* target = IL_Op(stmt, 1);
    ILNode* source = IL_Op(stmt, 2);
    if (!target || !source)
        return false;
    const int32_t k = IL_Kind(source);
    ILNode* operand = nullptr;
    bool need_part = false;
    if (k == IL_INT_COPY || k == IL_FLOAT_COPY) {
        operand = IL_Op(source, 1);
        need_part = k == IL_FLOAT_COPY;
    } else {
        return false;
    }
    auto is_reg = [](const ILNode* n) { return n && (IL_Kind(n) == IL_REG || IL_Kind(n) == IL_OPT_REG); };
    if (!is_reg(target) || !is_reg(operand))
        return false;
    if (lilGetNodeRegister(target) == 0 || lilGetNodeRegister(target) != lilGetNodeRegister(operand))
        return false;
    return !need_part || lilGetNodeRegisterPart(target) == lilGetNodeRegisterPart(operand);
}

static void for_each_element(ILNode* list, int32_t mode)
{
    if (!list)
        return;
    /* an element may be replaced by its register while it is recorded */
    for (ILNode* e = IL_ListFirst(list); e;) {
        ILNode* next = IL_NextElement(e);
        recordLocalReference(e, mode);
        e = next;
    }
}

/* --- DSP register groups ------------------------------------------------------------- */

/* Bits 16-23 of a class mask stand for X0, X1, Y0, Y1, A0, A1, M0, M1
 * (register numbers 67-74), bits 0-9 for R0-R9: each DSP operation and
 * transfer accepts its operands only from the groups the selectors check. */
namespace {

constexpr uint32_t DSP_SX = 0x330000u, DSP_SY = 0xCC0000u, DSP_DZ = 0xFF0000u, DSP_SE = 0x270000u,
                   DSP_SF = 0x2D0000u, DSP_DG = 0xF00000u, DSP_LDS = 0x1F0000u;
constexpr uint32_t GR_DSP_BASE = 0x3Cu | DSP_DZ; /* R2-R5 address the DSP transfers */

void restrict_leaf(ILNode* leaf, uint32_t mask)
{
    if (!leaf || (IL_Kind(leaf) != IL_LIL_TEMP && IL_Kind(leaf) != IL_LIL_OPT_TEMP) || lilGetNodeRegister(leaf) != 0)
        return;
    const int32_t no = temp_no_of(temp_key(leaf), false);
    if (no >= 0)
        LA_Temps[no].ClassMask &= mask;
}

bool dsp_value(const ILNode* n)
{
    if (!n || !IL_KindTable[IL_Kind(n)].typed)
        return false;
    const int32_t a = lilGetNodeAttr(n);
    return a >= ATTR_SIGNED_FIXED_2 && a <= ATTR_SIGNED_ACCUM_8;
}

/* The value a DSP operation defines: its pair holds DSR besides. */
ILNode* defined_value(ILNode* target)
{
    if (target && IL_Kind(target) == IL_PAIR) {
        for (ILNode* e = IL_ListFirst(target); e; e = IL_NextElement(e))
            if (lilGetNodeRegister(e) != KXREG_DSR)
                return e;
        return nullptr;
    }
    return target;
}

bool is_mac_register(const ILNode* n)
{
    const int32_t code = n ? lilGetNodeRegister(n) : 0;
    return code == RA_CODE_MACL || code == RA_CODE_MACH;
}

void restrict_dsp_statement(ILNode* s)
{
    ILNode* target = IL_Op(s, 1);
    ILNode* v = IL_Op(s, 2);
    if (!target || !v)
        return;
    switch (IL_Kind(v)) {
    case IL_LIL_DSP: {
        ILNode* d = defined_value(target);
        ILNode* a = IL_Op(v, 1);
        ILNode* b = IL_Op(v, 2);
        const bool count = b && IL_Kind(b) == IL_IMMEDIATE;
        switch (Lil_GetField(v, LF_LilDspCode)) {
        case 2: case 3: case 12: case 16: case 17: /* PADD PAND POR PSUB PXOR */
            restrict_leaf(a, DSP_SX);
            restrict_leaf(b, DSP_SY);
            restrict_leaf(d, DSP_DZ);
            return;
        case 5: /* PCMP */
            restrict_leaf(a, DSP_SX);
            restrict_leaf(b, DSP_SY);
            return;
        case 1: case 4: case 6: case 7: case 8: case 9: case 11: case 13: /* one source, or none */
            restrict_leaf(d, DSP_DZ);
            return;
        case 10: /* PMULS */
            restrict_leaf(a, DSP_SE);
            restrict_leaf(b, DSP_SF);
            restrict_leaf(d, DSP_DG);
            return;
        case 14: case 15: /* PSHA PSHL: by an immediate in place, else by a register count */
            if (!count) {
                restrict_leaf(a, DSP_SX);
                restrict_leaf(b, DSP_SY);
            }
            restrict_leaf(d, DSP_DZ);
            return;
        default: return;
        }
    }
    case IL_SPECIAL_COPY: {
        ILNode* a = IL_Op(v, 1);
        if (dsp_value(target) && !dsp_value(a) && !is_mac_register(a))
            restrict_leaf(target, DSP_LDS);
        if (dsp_value(a) && !dsp_value(target) && !is_mac_register(target))
            restrict_leaf(a, DSP_LDS);
        return;
    }
    case IL_LOAD:
        /* the access's own type: a register destination carries none */
        if (dsp_value(v) || dsp_value(target))
            restrict_leaf(IL_Op(v, 1), GR_DSP_BASE);
        return;
    default:
        if (IL_Kind(target) == IL_STORE && (dsp_value(target) || dsp_value(v)))
            restrict_leaf(IL_Op(target, 1), GR_DSP_BASE);
        return;
    }
}

} // namespace

void localAllocStmt(ILNode* s)
{
    if (!s)
        return;
    switch (IL_Kind(s)) {
    case IL_ENTRY_INFO:
        for_each_element(s, LA_DEF);
        return;
    case IL_LIL_ASSIGN:
        if (same_register_copy(s)) {
            BBlock_DeleteStmt(s, 1);
            return;
        }
        collectLocalUses(IL_Op(s, 2));
        collectLocalTarget(IL_Op(s, 1), LA_DEF);
        restrict_dsp_statement(s);
        return;
    case IL_COMBINE:
        for (ILNode* e = IL_ListFirst(s); e; e = IL_NextElement(e))
            localAllocStmt(e);
        return;
    case IL_LIL_RETURN:
        for_each_element(s, LA_USE);
        return;
    case IL_BRANCH_TABLE:
        in_branch_table = true;
        recordLocalReference(IL_Op(s, 1), LA_USE);
        in_branch_table = false;
        return;
    case IL_PREFETCH:
        recordLocalReference(IL_Op(s, 1), LA_USE);
        return;
    case IL_CONDITIONAL:
        recordLocalReference(IL_Op(s, 1), LA_USE);
        recordLocalReference(IL_Op(s, 2), LA_USE);
        localAllocStmt(IL_Op(s, 3));
        return;
    case IL_MACHINE_CODE:
        for_each_element(s, LA_USE);
        return;
    case IL_MEM_DIRECT:
    case IL_SYS_CODE:
        recordLocalReference(IL_Op(s, 1), LA_USE);
        recordLocalReference(IL_Op(s, 2), LA_USE);
        return;
    case IL_MACHINE_CALL:
        recordLocalCall(s);
        return;
    default:
        /* jumps and the like name no operand */
        return;
    }
}


static void number_block_statements(BBlock* b)
{
    lil_position.clear();
    int32_t n = 0;
    if (b->Stmt)
        for (ILNode* head = IL_ListFirst(b->Stmt); head; head = IL_NextElement(head))
            lil_position[IL_Op(head, 1)] = n++;
}

/* One round: collection, busy sets and assignment; false when a temporary
 * found no register (failed_temp). */
static bool allocate_block_round(BBlock* b)
{
    initializeLocalAllocBlock();
    bound_codes.clear();
    mixed_binding.clear();
    auto note_binding = [](ILNode* leaf) {
        if (IL_Kind(leaf) != IL_LIL_TEMP)
            return;
        const int32_t key = temp_key(leaf), code = bound_code(leaf);
        auto [it, fresh] = bound_codes.emplace(key, code);
        if (!fresh && it->second != code)
            mixed_binding[key] = true;
    };
    if (b->Stmt)
        for (ILNode* head = IL_ListFirst(b->Stmt); head; head = IL_NextElement(head))
            laForEachLeaf(IL_Op(head, 1), note_binding);
    if (b->Stmt)
        for (ILNode* head = IL_ListFirst(b->Stmt); head;) {
            ILNode* next = IL_NextElement(head);
            in_branch_table = false;
            current_stmt = IL_Op(head, 1);
            localAllocStmt(current_stmt);
            head = next;
        }
    if (LA_StmtLast != -1)
        buildLocalBusySets(b);
    number_block_statements(b);
    shared_loads.clear();
    borrows.clear();
    failed_temp = -1;
    assignLocalTemps();
    return failed_temp == -1;
}

/* The saves and restores around the borrowed registers; borrows whose ranges
 * do not meet keep their registers in the same slots. */
static void save_borrowed_registers(BBlock* b)
{
    std::vector<const Borrow*> order;
    for (const Borrow& w : borrows)
        if (w.keep)
            order.push_back(&w);
    std::stable_sort(order.begin(), order.end(), [](const Borrow* x, const Borrow* y) { return x->from < y->from; });
    struct Held {
        int32_t slot, until; /* the position of the last statement the slot serves */
    };
    std::vector<Held> held;
    for (const Borrow* w : order) {
        int32_t slots[2] = {-1, -1};
        const int32_t need = w->kind == RA_ID_DOUBLE ? 2 : 1;
        for (int32_t i = 0; i < need; ++i) {
            for (Held& h : held)
                if (h.until < w->from && h.slot != slots[0]) {
                    slots[i] = h.slot;
                    h.until = w->to;
                    break;
                }
            if (slots[i] == -1) {
                slots[i] = laTakeSlot();
                held.push_back(Held{slots[i], w->to});
            }
        }
        laSaveAroundBorrow(w->reg_no, w->kind, w->first, w->last, b, slots);
    }
}

void localAllocateBlock(BBlock* b)
{
    current_block = b;
    laBeginSpillBlock();
    may_spill = !opt_lopt_all_spill;
    take_bound_registers = false;
    while (!allocate_block_round(b)) {
        const int32_t victim = choose_spill_victim(failed_temp);
        if (victim < 0 && !take_bound_registers) {
            /* the block goes round once more with the registers its
             * references ask for (see bound_register_over_range) */
            take_bound_registers = true;
            flushLocalAllocSection();
            continue;
        }
        if (victim < 0)
            fail(__LINE__, "no register to allocate is found");
        laSpillTemp(&LA_Temps[victim], b);
        flushLocalAllocSection();
    }
    may_spill = false;
    save_borrowed_registers(b);
    /* register references need the function's data flow: a function
     * compiled without it (as with -goptimize) keeps plain register leaves */
    if (opt_lopt_opt_reg && DflowMemSectionForObject && Analyze_RefPointsActive)
        rewriteLocalTempsOptReg();
    else
        rewriteLocalTemps();
    for (ILNode* s : shared_loads)
        BBlock_DeleteStmt(s, 1);
    shared_loads.clear();
    borrows.clear();
    lil_position.clear();
    flushLocalAllocSection();
    current_block = nullptr;
}

static void blocks_in_order(void (*visit)(BBlock*))
{
    if (current_scope && current_scope->DFN_FirstBB) {
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next)
            visit(b);
        return;
    }
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence)
        visit(b);
}

/* What the block-local allocator takes for granted: global allocation has
 * given every variable its register or its memory, and every temporary left
 * lives in one block.  In the optimizer's road, while global allocation does
 * not yet place the function's variables, its LIL meets neither; allocating
 * block by block would then hand one value different registers in different
 * blocks, so the function is left as global allocation left it. */
/* A call's target and the data-flow reference of a call, a memory access, a
 * memory-direct operation or a multiply-and-accumulate step name an object,
 * not a value a register holds. */
static bool names_no_value(const ILNode* leaf)
{
    const ILNode* p = IL_Parent(leaf);
    if (!p)
        return false;
    const int32_t k = IL_Kind(p);
    if (k == IL_MACHINE_CALL)
        return IL_Op(p, 2) == leaf || IL_Op(p, 3) == leaf;
    return (k == IL_LOAD || k == IL_STORE || k == IL_LIL_MEM || k == IL_LIL_MAC || k == IL_MEM_DIRECT ||
            k == IL_SYS_CODE) &&
           IL_Op(p, 3) == leaf;
}

static bool globally_allocated(void)
{
    std::unordered_map<int32_t, const BBlock*> home; /* temporary -> its block */
    bool ok = true;
    /* the blocks of the scope being allocated: those of a later scope wait
     * for their own global allocation */
    const bool by_scope = current_scope && current_scope->DFN_FirstBB;
    for (BBlock* b = by_scope ? current_scope->DFN_FirstBB : current_function ? current_function->FirstBBlock : nullptr;
         b && ok; b = by_scope ? Cflow_Ext(b)->DFN_Next : b->Sequence) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        auto visit = [&](ILNode* leaf) {
            const int32_t k = IL_Kind(leaf);
            if ((k == IL_LIL_ID || k == IL_LIL_OPT_ID) && names_no_value(leaf))
                return;
            if (k == IL_LIL_ID || k == IL_BASE_ADDRESS || (k == IL_LIL_OPT_ID && lilGetNodeRegister(leaf) == 0))
                ok = false;
            else if ((k == IL_LIL_TEMP || k == IL_LIL_OPT_TEMP) && lilGetNodeRegister(leaf) == 0)
                ok = home.emplace(temp_key(leaf), b).first->second == b && ok;
        };
        for (ILNode* head = IL_ListFirst(b->Stmt); head && ok; head = IL_NextElement(head))
            laForEachLeaf(IL_Op(head, 1), visit);
    }
    return ok;
}


void localAllocate(void)
{
    if (opt_back_is_optimize && !globally_allocated())
        return;
    const StretchSetting::Hold local(RA_LocalAllocation);
    LA_ReservedGR = std::clamp(RA_ReservedGR(), 0, 12);
    LA_ReservedFR = std::clamp(RA_ReservedFR(), 0, 2);
    LA_ReservedDSP = opt_lopt_number_of_reserved_DSP < 0 ? 0 : opt_lopt_number_of_reserved_DSP > 8 ? 8
                                                                                                     : opt_lopt_number_of_reserved_DSP;
    compute_dsp_liveness();
    createLocalAllocSection();
    laBeginSpillFunction();
    blocks_in_order(localAllocateBlock);
    deleteLocalAllocSection();
    dsp_live_out.clear();
}

/* --- Reference collection -------------------------------------------------------------- */

static void use(ILNode* n) { recordLocalReference(n, LA_USE); }

/* A load or store keeps its two memory marks only for a signed 16-bit
 * fixed-point value (neither a pointer nor a structure type). */
static void adjust_memory_attribute(ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    const bool pointer_or_structure = (t.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE)) != 0;
    if (pointer_or_structure || lilGetNodeAttr(n) != ATTR_SIGNED_FIXED_2)
        IL_SetHeader(n, IL_Header(n) & ~0x1800000u);
}

void collectLocalUses(ILNode* n)
{
    if (!n)
        return;
    switch (IL_Kind(n)) {
    case IL_LOAD_CONSTANT: case IL_FLOAT_ABS: case IL_FLOAT_COPY: case IL_FLOAT_SQRT: case IL_FLOAT_CONVERT:
    case IL_SIGN_EXTEND: case IL_FLOAT_NEG: case IL_NOT: case IL_BITFIELD_GET: case IL_FLOAT_RECIPROCAL:
    case IL_SWAP: case IL_SYS_CODE: case IL_LIL_MAC: case IL_CLIP:
        use(IL_Op(n, 1));
        return;
    case IL_AND: case IL_EXCLUSIVE_OR: case IL_OR: case IL_INT_COMP: case IL_FLOAT_ADD: case IL_FLOAT_SUB:
    case IL_FLOAT_MPY: case IL_FLOAT_DIV: case IL_FLOAT_COMP: case IL_LEFT_SHIFT: case IL_RIGHT_SHIFT:
    case IL_INT_MPY: case IL_XTRCT: case IL_MEM_DIRECT: case IL_INT_DIV:
        use(IL_Op(n, 1));
        use(IL_Op(n, 2));
        return;
    /* ROTCL/ROTCR, like ADDC/SUBC, read the T bit as a third operand */
    case IL_RIGHT_ROTATE: case IL_LEFT_ROTATE:
    case IL_INT_ADD: case IL_INT_SUB: case IL_FLOAT_MPY_ADDSUB:
        use(IL_Op(n, 1));
        use(IL_Op(n, 2));
        if (IL_Shape(n) == IL_SHAPE_TERNARY)
            use(IL_Op(n, 3));
        return;
    case IL_INT_COPY:
    case IL_SPECIAL_COPY:
        use(IL_Op(n, 1));
        return;
    case IL_LOAD:
        adjust_memory_attribute(n);
        use(IL_Op(n, 1));
        use(IL_Op(n, 2));
        return;
    case IL_BIT_OP:
        /* the bit's container (a register, or a byte in memory), the bit
         * number and the T bit that a store of the bit reads */
        collectLocalUses(IL_Op(n, 1));
        use(IL_Op(n, 2));
        use(IL_Op(n, 3));
        return;
    case IL_LIL_MEM:
        /* the base and the displacement; the third operand names the byte */
        use(IL_Op(n, 1));
        use(IL_Op(n, 2));
        return;
    case IL_MACHINE_CODE:
        for_each_element(n, LA_USE);
        return;
    case IL_MACHINE_CALL:
        recordLocalCall(n);
        return;
    case IL_LIL_DSP:
        use(IL_Op(n, 1));
        use(IL_Op(n, 2));
        use(IL_Op(n, 3));
        return;
    case IL_LOAD_ADDRESS: case IL_DSP_REPEAT:
        return;
    case IL_PAIR:
        for_each_element(n, LA_USE);
        return;
    default:
        recordLocalReference(n, LA_USE);
        return;
    }
}

void collectLocalTarget(ILNode* target, int32_t mode)
{
    if (!target)
        return;
    switch (IL_Kind(target)) {
    case IL_PAIR:
        for_each_element(target, mode);
        return;
    case IL_STORE:
        adjust_memory_attribute(target);
        use(IL_Op(target, 1));
        use(IL_Op(target, 2));
        return;
    case IL_LIL_MEM:
        /* a bit stored into a byte: its address is read */
        use(IL_Op(target, 1));
        use(IL_Op(target, 2));
        return;
    default:
        recordLocalReference(target, LA_DEF);
        return;
    }
}

void recordLocalCall(ILNode* call)
{
    if (!call || IL_Kind(call) != IL_MACHINE_CALL)
        fail(__LINE__, "not a node of the CALL class");
    /* the number first: finding it may grow the table */
    const int32_t no = stmt_no_of(current_stmt);
    LA_Stmts[no].StmtKind = LA_STMT_CALL;
    if (ILNode* args = IL_Op(call, 1))
        for (ILNode* a = IL_ListFirst(args); a; a = IL_NextElement(a))
            recordLocalReference(IL_Kind(a) == IL_ARG_REG ? IL_Op(a, 1) : a, LA_USE);
    ILNode* callee = IL_Op(call, 2);
    if (callee && (IL_Kind(callee) == IL_LIL_TEMP || IL_Kind(callee) == IL_LIL_OPT_TEMP))
        recordLocalReference(callee, LA_USE);
}

int32_t isReservedRegister(int32_t reg_no, int32_t list)
{
    if (list == 1)
        return list_has_register(reg_no, ReservedGRList, LA_ReservedGR) ? 1 : 0;
    if (list == 2)
        return list_has_register(reg_no, ReservedFRList, 2 * LA_ReservedFR) ? 1 : 0;
    return 0;
}

void recordLocalReference(ILNode* leaf, int32_t mode)
{
    if (!leaf)
        return;
    const int32_t k = IL_Kind(leaf);
    switch (k) {
    case IL_LIL_CONST:
        return;
    case IL_IMMEDIATE:
        if ((IL_Header(leaf) & 0xE00000u) && r0_position >= 0 && current_stmt) {
            const int32_t no = stmt_no_of(current_stmt);
            IntCell* c = static_cast<IntCell*>(AllocSectionMem(ra_laMemSection, sizeof(IntCell)));
            *c = IntCell{r0_demands, no};
            r0_demands = c;
            ++LA_Stmts[no].Pressure;
        }
        return;
    case IL_BASE_ADDRESS:
        fail(__LINE__, "a node other than TEMP exists during local allocation");
    case IL_LIL_OPT_ID:
        if (lilGetNodeRegister(leaf) == 0)
            fail(__LINE__, "a node other than TEMP exists during local allocation");
        return;
    case IL_PAIR:
        for_each_element(leaf, mode);
        return;
    case IL_REG:
    case IL_OPT_REG: {
        const int32_t code = lilGetNodeRegister(leaf);
        if (code <= 0)
            return;
        int32_t id = 0;
        const int32_t reg_no = regTableRegNoOfCode(code, &id);
        if (isReservedRegister(reg_no, 1) || isReservedRegister(reg_no, 2))
            note_reference(leaf, -code, mode, true);
        return;
    }
    case IL_LIL_TEMP:
    case IL_LIL_OPT_TEMP: {
        if (k == IL_LIL_OPT_TEMP && lilGetNodeRegister(leaf) != 0)
            return;
        const int32_t code = k == IL_LIL_TEMP ? bound_code(leaf) : 0;
        /* A temporary bound to a register of its own simply is that register
         * (the stack pointer included); R0 and MACL are handed over by copies
         * instead, since the code of a block uses them for other ends too. */
        const bool mixed = k == IL_LIL_TEMP && mixed_binding.count(temp_key(leaf)) != 0;
        if (code != 0 && code != RA_CODE_R0 && code != RA_CODE_MACL && !mixed) {
            ILNode* reg = IL_NewNode(IL_REG);
            lilSetNodeRegister(reg, code);
            Lil_SetField(reg, LF_RegPart, lilGetNodeRegisterPart(leaf));
            laReplaceLeaf(leaf, reg);
            recordLocalReference(reg, mode);
            return;
        }
        note_reference(leaf, temp_key(leaf), mode, false);
        if (code != 0 && current_stmt) {
            /* the copy to or from the bound register sits next to this
             * statement: a reserved register bound here is busy at it */
            const int32_t reg_no = regTableRegNoOfCode(code, nullptr);
            for (int32_t i = 0; i < LA_ReservedGR; ++i)
                if (ReservedGRList[i].reg_no == reg_no) {
                    DemandCell* c = static_cast<DemandCell*>(AllocSectionMem(ra_laMemSection, sizeof(DemandCell)));
                    *c = DemandCell{fixed_demands, i, stmt_no_of(current_stmt)};
                    fixed_demands = c;
                }
        }
        return;
    }
    default:
        if (!is_leaf_kind(k) || k == IL_LIL_ID || k == IL_BRANCH_ENTRY || k == IL_BRANCH_ENTRY_LIST ||
            k == IL_ARG_REG_LIST || k == IL_ENTRY_INFO)
            fail(__LINE__, "an invalid node exists during local allocation");
        return;
    }
}

/* A value bound to a register of the floating-point list holds the entry
 * (both entries of a pair for a double) after each definition up to each
 * use, and from a last definition to the block's end. */
static void mark_fixed_float_register(const LocalTemp* temp, int32_t reg_no, int32_t id, uint32_t n,
                                      int32_t last_stmt)
{
    int32_t entry = -1;
    for (int32_t i = 0; i + 1 < 2 * LA_ReservedFR; i += 2)
        if (ReservedFRList[i].reg_no == reg_no)
            entry = i;
    if (entry < 0 || !fr_busy)
        fail(__LINE__, "not a local register?");
    BitSet* sets[2] = {};
    int32_t count = 0;
    for (int32_t e : {entry, entry + 1}) {
        if ((e == entry && id == RA_ID_ODD) || (e == entry + 1 && id == RA_ID_EVEN))
            continue;
        if (!fr_busy[e])
            fr_busy[e] = BitSet_New(n, ra_laMemSection);
        sets[count++] = fr_busy[e];
    }
    int32_t open = -1;
    for (const LocalRef* r = temp->FirstRef; r; r = r->Next) {
        if (r->Mode == LA_DEF) {
            open = r->StmtNo;
            continue;
        }
        if (r->StmtNo > open)
            for (int32_t i = 0; i < count; ++i)
                BitSet_AddRange(sets[i], (uint32_t)(open + 1), (uint32_t)r->StmtNo);
        open = r->StmtNo;
    }
    if (temp->LastRef->Mode == LA_DEF && temp->LastRef->StmtNo < last_stmt)
        for (int32_t i = 0; i < count; ++i)
            BitSet_AddRange(sets[i], (uint32_t)(temp->LastRef->StmtNo + 1), (uint32_t)last_stmt);
}

void buildLocalBusySets(BBlock* /*block*/)
{
    const uint32_t n = (uint32_t)LA_StmtLast + 1;
    const int32_t last_stmt = LA_StmtLast;
    scratch_set = BitSet_New(n, ra_laMemSection);
    shared_range = BitSet_New(n, ra_laMemSection);
    for (int32_t i = 0; i < LA_ReservedGR; ++i)
        LA_BusySets[i] = BitSet_New(n, ra_laMemSection);
    for (IntCell* c = r0_demands; c; c = c->next)
        if (r0_position >= 0)
            BitSet_Add(LA_BusySets[r0_position], (uint32_t)c->value);
    for (DemandCell* c = fixed_demands; c; c = c->next)
        BitSet_Add(LA_BusySets[c->position], (uint32_t)c->stmt);
    auto raise = [](int32_t from, int32_t to) {
        for (int32_t s = from; s <= to; ++s)
            ++LA_Stmts[s].Pressure;
    };
    for (int32_t t = 0; t <= LA_TempLast; ++t) {
        LocalTemp* temp = &LA_Temps[t];
        if (!temp->FirstRef)
            continue;
        if (!(temp->Flags & LA_FIXED_REGISTER)) {
            const int32_t from = temp->FirstRef->Mode == LA_DEF ? temp->FirstRef->StmtNo + 1 : 0;
            const int32_t to = temp->LastRef->Mode == LA_DEF ? last_stmt : temp->LastRef->StmtNo;
            raise(from, to);
            continue;
        }
        int32_t id = 0;
        const int32_t reg_no = regTableRegNoOfCode(-temp->Key, &id);
        int32_t position = -1;
        for (int32_t i = 0; i < LA_ReservedGR; ++i)
            if (ReservedGRList[i].reg_no == reg_no)
                position = i;
        if (position < 0) {
            mark_fixed_float_register(temp, reg_no, id, n, last_stmt);
            continue;
        }
        BitSet* busy = LA_BusySets[position];
        int32_t open = 0;
        bool opened_by_def = false;
        for (LocalRef* r = temp->FirstRef; r; r = r->Next) {
            if (r->Mode == LA_DEF) {
                open = r->StmtNo;
                opened_by_def = true;
                continue;
            }
            BitSet_AddRange(busy, (uint32_t)open, (uint32_t)r->StmtNo);
            raise(opened_by_def ? open + 1 : open, r->StmtNo);
            open = r->StmtNo;
            opened_by_def = false;
        }
        /* A register defined last holds its value to the block's end. */
        const LocalRef* tail = temp->LastRef;
        if (tail->Mode == LA_DEF) {
            BitSet_AddRange(busy, (uint32_t)tail->StmtNo, (uint32_t)last_stmt);
            raise(tail->StmtNo + 1, last_stmt);
        }
    }
}

/* --- Rewriting ----------------------------------------------------------------------------- */

/* With lopt,opt_reg the data flow follows the registers: each REG leaf made
 * here becomes a reference of its register's Object (the whole register, or
 * the half that the leaf's class names), typed as the value it holds. The
 * reference connects to its RefBlock when the scope's dangling references
 * are registered after allocation. */
static ILNode* opt_reg_of(ILNode* reg, bool define, TypePair type, int32_t kind)
{
    const bool half = kind == RA_ID_EVEN || kind == RA_ID_ODD;
    ILNode* n = raOptRegRef(define, lilGetNodeRegister(reg), half ? regTableCheckId(kind) : DFLOW_WHOLE_REGISTER);
    IL_SetNodeType(n, type.Attribute, type.TypeCode);
    if (IL_Parent(reg))
        laReplaceLeaf(reg, n);
    else
        IL_FreeNode(reg);
    return n;
}

static TypePair type_of_leaf(const ILNode* n)
{
    return n && IL_KindTable[IL_Kind(n)].typed ? IL_GetNodeType(n) : RA_TypeInt32;
}

static void rewrite(bool opt_reg)
{
    for (int32_t i = 0; i <= LA_TempLast; ++i) {
        LocalTemp* t = &LA_Temps[i];
        if (t->Flags & LA_FIXED_REGISTER)
            continue;
        for (LocalRef* r = t->FirstRef; r; r = r->Next) {
            ILNode* old_leaf = r->Node;
            const bool use = r->Mode == LA_USE;
            const TypePair type = type_of_leaf(old_leaf);
            ILNode* reg = laMakeRegisterLeaf(t->Reg, LocalTemp_RegKind(t), old_leaf);
            const int32_t fixed = IL_Kind(old_leaf) == IL_LIL_TEMP ? bound_code(old_leaf) : 0;
            if (fixed == 0) {
                if (opt_reg)
                    reg = opt_reg_of(reg, !use, type, LocalTemp_RegKind(t));
                laReplaceLeaf(old_leaf, reg);
                continue;
            }
            /* The operand must sit in its own register: the value crosses to
             * it by a copy just before a use or just after a definition. */
            ILNode* stmt = statement_of(old_leaf);
            ILNode* fixed_leaf = IL_NewNode(IL_REG);
            lilSetNodeRegister(fixed_leaf, fixed);
            Lil_SetField(fixed_leaf, LF_RegPart, lilGetNodeRegisterPart(old_leaf));
            ILNode* fixed_copy = IL_CopyNode(fixed_leaf);
            ILNode* copy = use ? laMakeCopy(fixed_copy, reg, old_leaf) : laMakeCopy(reg, fixed_copy, old_leaf);
            BBlock* block = IL_GetBBlockOfNode(stmt);
            BBlock_InsertStmt(stmt, copy, block, use ? 1 : 0);
            if (opt_reg) {
                const int32_t kind = LocalTemp_RegKind(t);
                opt_reg_of(reg, !use, type, kind);
                opt_reg_of(fixed_copy, use, type, kind);
                fixed_leaf = opt_reg_of(fixed_leaf, !use, type, kind);
            }
            laReplaceLeaf(old_leaf, fixed_leaf);
        }
    }
}

void rewriteLocalTemps(void) { rewrite(false); }

void rewriteLocalTempsOptReg(void) { rewrite(true); }
