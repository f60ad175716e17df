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
 * result, MACL).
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

#define LA_SOURCE "KXLOPT/ALLOC/KX_local_alloc"

MemSection* ra_laMemSection;
LocalStmt* LA_Stmts;
int32_t LA_StmtLast = -1;
LocalTemp* LA_Temps;
int32_t LA_TempLast = -1;
BitSet** LA_BusySets;
int32_t LA_ReservedGR, LA_ReservedFR, LA_ReservedDSP;

namespace {

/* The tables grow by at least these steps and at least double, and the maps
 * grow with their entries, so that a block of many statements is numbered in
 * time and memory linear in its references.  The steps are small: every
 * block starts its tables afresh, and a function of many short blocks
 * spent its allocation clearing tables far wider than the blocks. */
enum { STMT_STEP = 64, TEMP_STEP = 32 };

int32_t stmt_capacity, temp_capacity;
std::unordered_map<const ILNode*, int32_t> stmt_map;
std::unordered_map<int32_t, int32_t> temp_map;
ILNode* current_stmt;      /* the top statement being collected */
bool in_branch_table;      /* inside the operand of a BRANCH_TABLE */
int32_t r0_position = -1;  /* R0's entry in the general list, or -1 */
struct IntCell {
    IntCell* next;
    int32_t value;
};
IntCell* r0_demands;
/* A reserved register that an operand bound to it needs at a statement: the
 * position in the general list and the statement. */
struct DemandCell {
    DemandCell* next;
    int32_t position;
    int32_t stmt;
};
DemandCell* fixed_demands;
/* The temporaries of the block bound to different registers at different
 * references (or bound at some and free at others): each bound reference
 * reaches its register by a copy, as one in R0 does. */
std::unordered_map<int32_t, int32_t> bound_codes;
std::unordered_map<int32_t, bool> mixed_binding;
BitSet* scratch_set;
BitSet* shared_range;
bool sharing_mode;
uint32_t current_mask = 0xFFFFFF;
/* The statement each DSP register is busy until in the current block, for
 * the registers outside the reserved list. */
int32_t dsp_busy[8];
/* The statements at which a value bound to a register of the floating-point
 * list (an argument's, a result's) holds it, one set per entry: the entry is
 * not free for another temporary there. */
BitSet** fr_busy;
/* The DSP registers (bit n for register number 67 + n) that global values
 * hold at the end of each block. */
std::unordered_map<const BBlock*, uint32_t> dsp_live_out;
bool current_branch_table;
int32_t current_temp = -1;
/* The registers that the operation defining the current temporary reads
 * after its first operand, when that operation overwrites its first operand
 * and cannot take its operands the other way round (a floating subtraction,
 * division or multiply-and-add).  A register that one of these operands
 * leaves at that very statement is not passed on to the result: the
 * instruction would write the result into it before reading the operand. */
struct HeldOperand {
    int32_t reg_no, kind;
};
HeldOperand held_operands[2];
int32_t held_operand_count;

/* One allocation round of a block.  A temporary that finds no register ends
 * the round (when the block may still spill) instead of the compilation; the
 * loads that value sharing made redundant and the saves around borrowed
 * registers wait for the round's success, so that a failed round leaves the
 * LIL as it found it. */
bool may_spill;
int32_t failed_temp = -1;
std::vector<ILNode*> shared_loads;
struct Borrow {
    int32_t reg_no, kind;
    int32_t from, to;      /* positions of the statements the register is held over */
    ILNode* first;         /* the save goes before it, */
    ILNode* last;          /* the restore after it; */
    bool keep;             /* none when the range ends or starts in a call */
};
std::vector<Borrow> borrows;
std::unordered_map<const ILNode*, int32_t> lil_position; /* the block's statements in order */

[[noreturn]] void fail(int line, const char* text) { LogicalError(LA_SOURCE, line, 1, text, nullptr); }

bool is_leaf_kind(int32_t k) { return k >= IL_BASE_ADDRESS && k <= IL_PAIR; }

/* The register code and part a leaf is bound to (0: none). */
int32_t bound_code(const ILNode* leaf) { return lilGetNodeRegister(leaf); }

int32_t temp_key(const ILNode* leaf)
{
    switch (IL_Kind(leaf)) {
    case IL_LIL_TEMP:
        return lilTempNumber(leaf);
    case IL_LIL_OPT_TEMP:
        return RP(leaf) ? (int32_t)RP(leaf)->LilSymbol : 0;
    default:
        return -bound_code(leaf);
    }
}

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

int32_t temp_no_of(int32_t key, bool create)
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

ILNode* statement_of(const ILNode* node)
{
    ILNode* head = IL_GetStmtHead(node);
    return head ? IL_Op(head, 1) : nullptr;
}

BBlock* current_block;

bool list_has_register(int32_t reg_no, const ReservedReg* list, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        if (list[i].reg_no == reg_no)
            return true;
    return false;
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

static int32_t choose_spill_victim(int32_t failed);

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
    while (!allocate_block_round(b)) {
        const int32_t victim = choose_spill_victim(failed_temp);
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

static void compute_dsp_liveness(void);

void localAllocate(void)
{
    if (opt_back_is_optimize && !globally_allocated())
        return;
    const int32_t saved_pre = opt_lopt_PR_elimination_in_gra;
    opt_lopt_PR_elimination_in_gra = 0;
    LA_ReservedGR = opt_lopt_number_of_reserved_GR < 0 ? 0 : opt_lopt_number_of_reserved_GR > 12 ? 12
                                                                                                   : opt_lopt_number_of_reserved_GR;
    LA_ReservedFR = opt_lopt_number_of_reserved_FR < 0 ? 0 : opt_lopt_number_of_reserved_FR > 2 ? 2
                                                                                                  : opt_lopt_number_of_reserved_FR;
    LA_ReservedDSP = opt_lopt_number_of_reserved_DSP < 0 ? 0 : opt_lopt_number_of_reserved_DSP > 8 ? 8
                                                                                                     : opt_lopt_number_of_reserved_DSP;
    compute_dsp_liveness();
    createLocalAllocSection();
    laBeginSpillFunction();
    blocks_in_order(localAllocateBlock);
    deleteLocalAllocSection();
    dsp_live_out.clear();
    opt_lopt_PR_elimination_in_gra = saved_pre;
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

/* Whether no value bound to the entry's register holds it over a range:
 * the statements after the first up to the last, or the one statement of a
 * value defined and never used. */
static bool float_entry_free(int32_t entry, int32_t first, int32_t last)
{
    if (!fr_busy || !fr_busy[entry])
        return true;
    for (int32_t s = last > first ? first + 1 : first; s <= last; ++s)
        if (BitSet_Contains(fr_busy[entry], (uint32_t)s))
            return false;
    return true;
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

/* --- Register choice --------------------------------------------------------------------- */

static bool range_is_free(int32_t position, int32_t first, int32_t last)
{
    if (!LA_BusySets || !LA_BusySets[position])
        return true;
    /* A value defined and never used still writes its register: not one
     * that holds a bound value across the statement (busy at it and after
     * it), as an argument waiting for its call does beside the dead second
     * word of a narrowed long long. */
    if (last <= first)
        return !BitSet_Contains(LA_BusySets[position], (uint32_t)first) || first >= LA_StmtLast ||
               !BitSet_Contains(LA_BusySets[position], (uint32_t)first + 1);
    /* only the words of the range: a test over the whole block's set would
     * make a long block quadratic */
    if (BitSet_MeetsRange(LA_BusySets[position], (uint32_t)first + 1, (uint32_t)last))
        return false;
    return !sharing_mode || !BitSet_MeetsRange(shared_range, (uint32_t)first + 1, (uint32_t)last);
}

static bool general_register_allowed(int32_t reg_no)
{
    if (current_branch_table && (reg_no == 0 || reg_no == 1))
        return false;
    return current_mask == 0xFFFFFF || (reg_no <= 9 && ((current_mask >> reg_no) & 1u));
}

int32_t pickReservedGR(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind)
{
    for (int32_t step = 0; step < length; ++step) {
        const int32_t i = (start + step) % length;
        ReservedReg& e = ReservedGRList[i];
        if (!general_register_allowed(e.reg_no) || e.occupant > first || !range_is_free(i, first, last))
            continue;
        e.occupant = last;
        if (sharing_mode && scratch_set && last > first)
            BitSet_AddRange(shared_range, (uint32_t)first + 1, (uint32_t)last);
        *kind = RA_ID_WHOLE;
        return e.reg_no;
    }
    return -1;
}

/* A half of a double register and the whole register overlap. */
static bool held_by_operand(int32_t reg_no, int32_t kind)
{
    for (int32_t i = 0; i < held_operand_count; ++i) {
        const HeldOperand& h = held_operands[i];
        if (h.reg_no == reg_no && (h.kind == kind || h.kind == RA_ID_DOUBLE || kind == RA_ID_DOUBLE))
            return true;
    }
    return false;
}

int32_t pickReservedFR(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind)
{
    for (int32_t i = start; i < length; ++i) {
        const int32_t half = (i - start) % 2 == 0 ? RA_ID_EVEN : RA_ID_ODD;
        if (ReservedFRList[i].occupant <= first && !held_by_operand(ReservedFRList[i].reg_no, half) &&
            float_entry_free(i, first, last)) {
            ReservedFRList[i].occupant = last;
            *kind = half;
            return ReservedFRList[i].reg_no;
        }
    }
    return -1;
}

int32_t pickReservedDR(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind)
{
    for (int32_t i = start; i + 1 < length; i += 2)
        if (ReservedFRList[i].occupant <= first && ReservedFRList[i + 1].occupant <= first &&
            !held_by_operand(ReservedFRList[i].reg_no, RA_ID_DOUBLE) && float_entry_free(i, first, last) &&
            float_entry_free(i + 1, first, last)) {
            ReservedFRList[i].occupant = ReservedFRList[i + 1].occupant = last;
            *kind = RA_ID_DOUBLE;
            return ReservedFRList[i].reg_no;
        }
    return -1;
}

static int32_t pick_dsp(int32_t first, int32_t last, int32_t start, int32_t length, bool accumulators, int32_t* kind)
{
    for (int32_t i = start; i < length; ++i) {
        ReservedReg& e = ReservedDSPList[i];
        if (accumulators && e.reg_no != 71 && e.reg_no != 72)
            continue;
        const bool allowed = current_mask == 0xFFFFFF || ((current_mask >> (16 + e.reg_no - 67)) & 1u);
        if (!allowed || e.occupant > first)
            continue;
        e.occupant = last;
        *kind = accumulators ? RA_ID_DSP_ACCUM : RA_ID_DSP32;
        return e.reg_no;
    }
    /* Without optimization no variable lives in a DSP register and every
     * one is a scratch register of the convention, so a value that no call
     * crosses may take any register of its groups. */
    if (opt_back_is_optimize)
        return -1;
    for (int32_t s = first + 1; s < last; ++s)
        if (LA_Stmts[s].StmtKind == LA_STMT_CALL)
            return -1;
    static const int32_t order[8] = {67, 68, 69, 70, 73, 74, 71, 72};
    for (int32_t reg_no : order) {
        if (accumulators && reg_no != 71 && reg_no != 72)
            continue;
        bool reserved = false;
        for (int32_t i = 0; i < length; ++i)
            reserved = reserved || ReservedDSPList[i].reg_no == reg_no;
        const bool allowed = current_mask == 0xFFFFFF || ((current_mask >> (16 + reg_no - 67)) & 1u);
        if (reserved || !allowed || dsp_busy[reg_no - 67] > first)
            continue;
        dsp_busy[reg_no - 67] = last;
        *kind = accumulators ? RA_ID_DSP_ACCUM : RA_ID_DSP32;
        return reg_no;
    }
    return -1;
}

int32_t pickReservedDSP(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind)
{
    return pick_dsp(first, last, start, length, false, kind);
}

int32_t pickReservedAccumulator(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind)
{
    return pick_dsp(first, last, start, length, true, kind);
}

/* Whether a statement names the register: a register leaf of it, a half of
 * a double register counting for the pair and the pair for each half. */
static bool statement_names(ILNode* node, int32_t reg_no)
{
    if (!node)
        return false;
    const int32_t k = IL_Kind(node);
    if (k == IL_REG || k == IL_OPT_REG || k == IL_LIL_TEMP || k == IL_LIL_OPT_TEMP) {
        const int32_t code = lilGetNodeRegister(node);
        return code > 0 && regTableRegNoOfCode(code, nullptr) == reg_no;
    }
    return IL_AnyChild(node, [reg_no](ILNode* c) { return statement_names(c, reg_no); });
}

static bool is_call_statement(const ILNode* s)
{
    if (!s)
        return false;
    if (IL_Kind(s) == IL_MACHINE_CALL)
        return true;
    return IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 2) && IL_Kind(IL_Op(s, 2)) == IL_MACHINE_CALL;
}

/* The statements from one to another in block order, both included. */
template <class F> static bool each_statement_between(ILNode* from, ILNode* to, F visit)
{
    for (ILNode* head = IL_GetStmtHead(from); head; head = IL_NextElement(head)) {
        if (!visit(IL_Op(head, 1)))
            return false;
        if (IL_Op(head, 1) == to)
            return true;
    }
    return true;
}

/* Whether nothing reads the register from after the statement to the
 * return that ends the block.  The caller expects nothing of a scratch
 * register, so a borrow whose range ends in the copy of the returned value
 * into R0 keeps nothing: a restore after that copy, from a slot beyond the
 * short displacement, would build its address in R0. */
static bool unread_until_return(ILNode* after, int32_t reg_no)
{
    ILNode* head = IL_GetStmtHead(after);
    for (head = head ? IL_NextElement(head) : nullptr; head; head = IL_NextElement(head)) {
        ILNode* s = IL_Op(head, 1);
        if (!s)
            continue;
        if (IL_Kind(s) == IL_LIL_RETURN)
            return true;
        if (statement_names(s, reg_no) || is_call_statement(s) || IL_Kind(s) == IL_MACHINE_CODE ||
            IL_Kind(s) == IL_CONDITIONAL || IL_Kind(s) == IL_BRANCH_TABLE)
            return false;
    }
    return false;
}

/* --- DSP registers free over a range ------------------------------------------------- */

/* The DSP register (bit n for number 67 + n) of a leaf, its guard part
 * counting for the accumulator. */
static uint32_t dsp_bit_of(const ILNode* leaf)
{
    const int32_t k = IL_Kind(leaf);
    if (k != IL_REG && k != IL_OPT_REG && k != IL_LIL_TEMP && k != IL_LIL_OPT_TEMP)
        return 0;
    const int32_t code = lilGetNodeRegister(leaf);
    if (code >= 84 && code <= 91)
        return 1u << (code - 84);
    if (code == 96 || code == 97) /* A0G, A1G */
        return 1u << (code - 96 + 4);
    return 0;
}

/* The DSP registers a statement writes whole, and those it reads; a call
 * writes them all, the convention keeping none.  A part written (the guard
 * of an accumulator) counts as read, for the rest of the register lives on. */
static void dsp_effect(ILNode* s, uint32_t* defs, uint32_t* uses)
{
    *defs = *uses = 0;
    if (!s)
        return;
    if (IL_Kind(s) == IL_COMBINE) {
        uint32_t d = 0, u = 0;
        for (ILNode* e = IL_ListFirst(s); e; e = IL_NextElement(e)) {
            dsp_effect(e, &d, &u);
            *uses |= u & ~*defs;
            *defs |= d;
        }
        return;
    }
    ILNode* target = IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 1) : nullptr;
    auto visit = [&](ILNode* leaf) {
        const uint32_t bit = dsp_bit_of(leaf);
        if (!bit)
            return;
        const bool paired = target && IL_Kind(target) == IL_PAIR && IL_ParentThroughLinks(leaf) == target;
        const bool written = leaf == target || paired;
        const int32_t code = lilGetNodeRegister(leaf);
        if (written && code != 96 && code != 97)
            *defs |= bit;
        else
            *uses |= bit;
    };
    laForEachLeaf(s, visit);
    if (is_call_statement(s))
        *defs |= 0xFFu;
}

static uint32_t dsp_live_before(ILNode* s, uint32_t live_after)
{
    uint32_t d = 0, u = 0;
    dsp_effect(s, &d, &u);
    return (live_after & ~d) | u;
}

static uint32_t dsp_live_into(const BBlock* b, uint32_t live_out)
{
    std::vector<ILNode*> stmts;
    if (b->Stmt)
        for (ILNode* head = IL_ListFirst(b->Stmt); head; head = IL_NextElement(head))
            stmts.push_back(IL_Op(head, 1));
    uint32_t live = live_out;
    for (auto it = stmts.rbegin(); it != stmts.rend(); ++it)
        live = dsp_live_before(*it, live);
    return live;
}

/* Which DSP registers global values hold at each block's end, by the
 * registers the global allocation wrote into the code. */
static void compute_dsp_liveness(void)
{
    dsp_live_out.clear();
    /* only the DSP models have DSP temporaries to place */
    if (!current_function || !MD_CpuHasDsp()) return;
    std::unordered_map<const BBlock*, uint32_t> live_in;
    for (bool changed = true; changed;) {
        changed = false;
        for (BBlock* b = current_function->FirstBBlock; b; b = b->Sequence) {
            uint32_t out = 0;
            for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                out |= live_in[e->BBlock_];
            const uint32_t in = dsp_live_into(b, out);
            if (out != dsp_live_out[b] || in != live_in[b]) {
                changed = true;
                dsp_live_out[b] = out;
                live_in[b] = in;
            }
        }
    }
}

/* The DSP registers live right after a statement of the current block. */
static uint32_t dsp_live_after(ILNode* stmt)
{
    std::vector<ILNode*> after;
    bool seen = false;
    if (current_block && current_block->Stmt)
        for (ILNode* head = IL_ListFirst(current_block->Stmt); head; head = IL_NextElement(head)) {
            if (seen)
                after.push_back(IL_Op(head, 1));
            seen = seen || IL_Op(head, 1) == stmt;
        }
    auto found = dsp_live_out.find(current_block);
    uint32_t live = found == dsp_live_out.end() ? 0xFFu : found->second;
    for (auto it = after.rbegin(); it != after.rend(); ++it)
        live = dsp_live_before(*it, live);
    return live;
}

static bool is_call_statement(const ILNode* s);
template <class F> static bool each_statement_between(ILNode* from, ILNode* to, F visit);

/* A data register (X0, X1, Y0, Y1) that a global value holds over the range
 * and no statement of the range names: its word is kept in a frame slot
 * around the range, through R0, which the DSP register moves to and from. */
static int32_t borrow_held_dsp_register(int32_t list, ILNode* first_stmt, ILNode* last_stmt, int32_t* number,
                                        int32_t* kind)
{
    if (list != 4)
        return 0;
    if (IL_Kind(last_stmt) == IL_CONDITIONAL || IL_Kind(last_stmt) == IL_BRANCH_TABLE ||
        IL_Kind(last_stmt) == IL_LIL_RETURN || is_call_statement(last_stmt))
        return 0;
    ILNode* save_at = laSpillAnchorBefore(first_stmt);
    ILNode* restore_at = laSpillAnchorAfter(last_stmt);
    if (!lil_position.count(save_at) || !lil_position.count(restore_at) || !laFrameIsSetAt(save_at))
        return 0;
    const int32_t from = lil_position[save_at], to = lil_position[restore_at];
    const bool clean = each_statement_between(save_at, restore_at, [&](ILNode* s) {
        return !laMovesStackPointer(s) && (s == first_stmt || (!is_call_statement(s) && IL_Kind(s) != IL_MACHINE_CODE));
    });
    if (!clean)
        return 0;
    for (int32_t r = 67; r <= 70; ++r) {
        const bool allowed = current_mask == 0xFFFFFF || ((current_mask >> (16 + r - 67)) & 1u);
        if (!allowed || list_has_register(r, ReservedDSPList, LA_ReservedDSP))
            continue;
        bool taken = false;
        for (const Borrow& w : borrows)
            taken = taken || (w.reg_no == r && w.from <= to && from <= w.to);
        if (taken)
            continue;
        if (!each_statement_between(save_at, restore_at, [r](ILNode* s) { return !statement_names(s, r); }))
            continue;
        borrows.push_back(Borrow{r, RA_ID_DSP32, from, to, save_at, restore_at, true});
        *number = r;
        *kind = RA_ID_DSP32;
        return 1;
    }
    return 0;
}

/* Whether a statement after the first up to the last names the register. */
static bool named_after(ILNode* first_stmt, ILNode* last_stmt, int32_t reg_no)
{
    ILNode* first_head = IL_GetStmtHead(first_stmt);
    ILNode* last_head = IL_GetStmtHead(last_stmt);
    if (!first_head || first_head == last_head)
        return false;
    for (ILNode* head = IL_NextElement(first_head); head; head = IL_NextElement(head)) {
        if (statement_names(IL_Op(head, 1), reg_no))
            return true;
        if (head == last_head)
            return false;
    }
    return false;
}

/* A DSP register that holds no global value over the range, that no
 * statement of the range names after its first (which may read the value
 * dying there) and that no other borrow of the block holds is taken as it
 * is: nothing needs saving.  No call may lie inside the range, which would
 * clobber the temporary. */
static int32_t borrow_dsp_register(int32_t list, int32_t first, int32_t last, int32_t* number, int32_t* kind)
{
    ILNode* first_stmt = LA_Stmts[first].Stmt;
    ILNode* last_stmt = LA_Stmts[last].Stmt;
    if (!lil_position.count(first_stmt) || !lil_position.count(last_stmt))
        return 0;
    const int32_t from = lil_position[first_stmt], to = lil_position[last_stmt];
    for (int32_t s = first + 1; s < last; ++s)
        if (LA_Stmts[s].StmtKind == LA_STMT_CALL)
            return 0;
    const uint32_t live = dsp_live_after(last_stmt);
    uint32_t first_defs = 0, first_uses = 0;
    dsp_effect(first_stmt, &first_defs, &first_uses);
    const int32_t part = list == 5 ? RA_ID_DSP_ACCUM : RA_ID_DSP32;
    for (int32_t r = 67; r <= 74; ++r) {
        const uint32_t bit = 1u << (r - 67);
        if (list == 5 && r != 71 && r != 72)
            continue;
        const bool allowed = current_mask == 0xFFFFFF || ((current_mask >> (16 + r - 67)) & 1u);
        if (!allowed || list_has_register(r, ReservedDSPList, LA_ReservedDSP) || (live & bit) || (first_defs & bit))
            continue;
        bool taken = false;
        for (const Borrow& w : borrows)
            taken = taken || (w.reg_no == r && w.from <= to && from <= w.to);
        if (taken)
            continue;
        if (named_after(first_stmt, last_stmt, r))
            continue;
        borrows.push_back(Borrow{r, part, from, to, first_stmt, last_stmt, false});
        *number = r;
        *kind = part;
        return 1;
    }
    return borrow_held_dsp_register(list, first_stmt, last_stmt, number, kind);
}

int32_t borrowFreeRegister(int32_t list, int32_t first, int32_t last, int32_t* number, int32_t* kind)
{
    if (opt_lopt_all_spill)
        return 0;
    if (list < 1 || list > 5)
        fail(__LINE__, "the register kind is strange");
    if (current_temp < 0)
        return 0;
    if (list > 3)
        return borrow_dsp_register(list, first, last, number, kind);
    /* The register holds nothing of the temporary before its definition, so
     * a value live into the block cannot borrow one. */
    const LocalTemp* t = &LA_Temps[current_temp];
    if (!t->FirstRef || t->FirstRef->Mode != LA_DEF || !current_block)
        return 0;
    ILNode* first_stmt = LA_Stmts[first].Stmt;
    ILNode* last_stmt = LA_Stmts[last].Stmt;
    /* A range that ends in a call or at the return keeps nothing of the
     * scratch register, which the call clobbers anyway and the caller does
     * not expect kept.  Otherwise the restore follows the last statement,
     * which must leave room after it in the block. */
    const bool ends_in_call = is_call_statement(last_stmt) || IL_Kind(last_stmt) == IL_LIL_RETURN;
    /* Nor does a range that starts with the call defining the value (its
     * result, copied out of R0): what the register held before the call is
     * lost in it for everyone, so nothing is saved nor restored, and a
     * register whose own range ended in that call's arguments is free. */
    const bool starts_at_call = first != last && is_call_statement(first_stmt);
    const bool keep = !ends_in_call && !starts_at_call;
    if (keep && (IL_Kind(last_stmt) == IL_CONDITIONAL || IL_Kind(last_stmt) == IL_BRANCH_TABLE))
        return 0;
    ILNode* save_at = keep ? laSpillAnchorBefore(first_stmt) : first_stmt;
    ILNode* restore_at = keep ? laSpillAnchorAfter(last_stmt) : last_stmt;
    if (!lil_position.count(save_at) || !lil_position.count(restore_at))
        return 0;
    const int32_t from = lil_position[save_at], to = lil_position[restore_at];
    /* A call or inline code inside the range may clobber any scratch
     * register; the slot is addressed from a stack pointer that must stay.
     * A call that defines the temporary is no harm: the register's content
     * before it is lost in the call for everyone. */
    if (keep && !laFrameIsSetAt(save_at))
        return 0;
    const bool clean = each_statement_between(save_at, restore_at, [&](ILNode* s) {
        return (!keep || !laMovesStackPointer(s)) &&
               (s == first_stmt || s == last_stmt || (!is_call_statement(s) && IL_Kind(s) != IL_MACHINE_CODE));
    });
    if (!clean)
        return 0;
    /* The candidates in order: R0 to R15; for a single-precision value the
     * two halves of DR0 to DR14, for a double-precision one the pairs.  A
     * statement that names a half names its pair, and the pair both halves. */
    struct Candidate {
        int32_t reg_no, kind;
    };
    std::vector<Candidate> candidates;
    if (list == 1) {
        for (int32_t r = 0; r <= 15; ++r)
            if (general_register_allowed(r) && !isReservedRegister(r, 1))
                candidates.push_back({r, RA_ID_WHOLE});
    } else {
        for (int32_t r = RA_NO_DR0; r <= RA_NO_DR14; ++r) {
            if (isReservedRegister(r, 2))
                continue;
            if (list == 2) {
                candidates.push_back({r, RA_ID_EVEN});
                candidates.push_back({r, RA_ID_ODD});
            } else {
                candidates.push_back({r, RA_ID_DOUBLE});
            }
        }
    }
    auto overlaps = [](int32_t a, int32_t b) { return a == b || a == RA_ID_DOUBLE || b == RA_ID_DOUBLE; };
    for (const Candidate& c : candidates) {
        bool scratch = true;
        for (int32_t part : {c.kind == RA_ID_DOUBLE ? RA_ID_EVEN : c.kind, c.kind == RA_ID_DOUBLE ? RA_ID_ODD : c.kind})
            scratch = scratch && (RegTable[regTableIndex(c.reg_no, part)].usage & MD_USAGE_SCRATCH);
        if (!scratch)
            continue;
        bool taken = false;
        for (const Borrow& w : borrows)
            taken = taken || (w.reg_no == c.reg_no && overlaps(w.kind, c.kind) && w.from <= to && from <= w.to &&
                              !(starts_at_call && !w.keep && w.to == from && w.last == first_stmt));
        if (taken)
            continue;
        const int32_t r = c.reg_no;
        const bool named = !each_statement_between(save_at, restore_at, [r](ILNode* s) { return !statement_names(s, r); });
        if (named)
            continue;
        borrows.push_back(Borrow{c.reg_no, c.kind, from, to, save_at, restore_at, keep && !(laDefinesR0(restore_at) && unread_until_return(restore_at, r))});
        *number = c.reg_no;
        *kind = c.kind;
        return 1;
    }
    return 0;
}

int32_t reuseLoadTarget(int32_t temp_no)
{
    if (opt_lopt_new_local_alloc)
        return -1;
    const LocalTemp* t = &LA_Temps[temp_no];
    const LocalRef* last = t->LastRef;
    if (!last || last == t->FirstRef || last->StmtNo != t->FirstRef->StmtNo + 1 || last->Mode != LA_USE)
        return -1;
    ILNode* load = IL_Parent(last->Node);
    if (!load || IL_Kind(load) != IL_LOAD || IL_Op(load, 1) != last->Node || ((IL_Header(load) >> 10) & 0x1F) != 1)
        return -1;
    if (!IL_Op(load, 2) || IL_Kind(IL_Op(load, 2)) != IL_IMMEDIATE)
        return -1;
    ILNode* assign = IL_Parent(load);
    if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN || IL_Op(assign, 2) != load)
        return -1;
    ILNode* target = IL_Op(assign, 1);
    if (!target || (IL_Kind(target) != IL_REG && IL_Kind(target) != IL_OPT_REG))
        return -1;
    return regTableRegNoOfCode(lilGetNodeRegister(target), nullptr);
}

int32_t shareValueRegister(int32_t temp_no)
{
    LocalTemp* self = &LA_Temps[temp_no];
    const int32_t kind = LocalTemp_ValueKind(self);
    /* the candidates, highest number first */
    int32_t candidates[64];
    int32_t count = 0;
    for (int32_t t = LA_TempLast; t > temp_no && count < 64; --t) {
        const LocalTemp* o = &LA_Temps[t];
        if ((o->Flags & LA_FIXED_REGISTER) || o->Reg != -1 || LocalTemp_ValueKind(o) != kind || !o->FirstRef)
            continue;
        const bool same = kind == LA_VALUE_LITERAL ? o->Value == self->Value && o->ValueOffset == self->ValueOffset
                                                   : o->Value == 0 && self->Value == 0;
        if (same)
            candidates[count++] = t;
    }
    const int32_t first = self->FirstRef->StmtNo;
    int32_t head = 0;
    while (head < count) {
        const int32_t end = LA_Temps[candidates[head]].LastRef->StmtNo;
        bool blocked = false;
        for (int32_t s = first; s < end && !blocked; ++s)
            blocked = LA_Stmts[s].StmtKind == LA_STMT_CALL || LA_Stmts[s].Pressure >= LA_ReservedGR;
        int32_t reg = -1, reg_kind = 0;
        if (!blocked) {
            sharing_mode = true;
            const int32_t start = opt_lopt_round_robin_for_local && LA_ReservedGR ? temp_no % LA_ReservedGR : 0;
            reg = pickReservedGR(first, end, start, LA_ReservedGR, &reg_kind);
            sharing_mode = false;
        }
        if (reg != -1) {
            for (int32_t i = head; i < count; ++i) {
                LocalTemp* o = &LA_Temps[candidates[i]];
                o->Reg = reg;
                o->Kind = (o->Kind & ~0xFFFFu) | (uint32_t)RA_ID_WHOLE;
                o->Flags |= LA_VALUE_SHARED;
                /* the shared register already holds the value: the later load goes */
                LocalRef* load = o->FirstRef;
                o->FirstRef = load->Next;
                if (o->FirstRef)
                    o->FirstRef->Prev = nullptr;
                if (ILNode* s = statement_of(load->Node))
                    shared_loads.push_back(s);
            }
            return reg;
        }
        ++head;
    }
    return -1;
}

static int32_t self_reference_position(const LocalTemp* t)
{
    for (const LocalRef* r = t->FirstRef; r; r = r->Next) {
        if (r->Mode != LA_DEF)
            continue;
        ILNode* assign = IL_Parent(r->Node);
        if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN || IL_Op(assign, 1) != r->Node)
            continue;
        ILNode* source = IL_Op(assign, 2);
        switch (source ? IL_Kind(source) : 0) {
        case IL_AND: case IL_EXCLUSIVE_OR: case IL_OR: case IL_INT_ADD: case IL_INT_SUB: case IL_FLOAT_ADD:
        case IL_FLOAT_SUB: case IL_FLOAT_MPY: case IL_FLOAT_DIV: case IL_FLOAT_ABS: case IL_FLOAT_SQRT:
        case IL_FLOAT_NEG: case IL_LEFT_SHIFT: case IL_RIGHT_SHIFT: case IL_FLOAT_MPY_ADDSUB:
        case IL_FLOAT_RECIPROCAL: case IL_RIGHT_ROTATE: case IL_LEFT_ROTATE: {
            ILNode* first = IL_Op(source, 1);
            if (!first || IL_Kind(first) != IL_LIL_OPT_TEMP || lilGetNodeRegister(first) == 0)
                continue;
            const int32_t reg = regTableRegNoOfCode(lilGetNodeRegister(first), nullptr);
            for (int32_t i = 0; i < LA_ReservedGR; ++i)
                if (ReservedGRList[i].reg_no == reg)
                    return i;
            continue;
        }
        default:
            continue;
        }
    }
    return -1;
}

/* The register an operand holds at its statement, as far as the block's
 * allocation has decided it. */
static bool operand_register(const ILNode* leaf, int32_t* reg_no, int32_t* kind)
{
    if (!leaf)
        return false;
    const int32_t k = IL_Kind(leaf);
    if ((k == IL_LIL_TEMP || k == IL_LIL_OPT_TEMP) && lilGetNodeRegister(leaf) == 0) {
        const int32_t no = temp_no_of(temp_key(leaf), false);
        if (no < 0)
            return false;
        const LocalTemp* o = &LA_Temps[no];
        if ((o->Flags & LA_FIXED_REGISTER) || o->Reg == -1)
            return false;
        *reg_no = o->Reg;
        *kind = LocalTemp_RegKind(o);
        return true;
    }
    if (k != IL_REG && k != IL_OPT_REG && k != IL_LIL_TEMP && k != IL_LIL_OPT_TEMP)
        return false;
    return raRegOfAnyLeaf(leaf, reg_no, kind);
}

/* Only the statement of the first reference matters: a temporary defined
 * there takes its register from that statement on, so any other operand of
 * a later definition that holds the register would still be live over the
 * temporary's range and keep the register from it anyway. */
static void note_held_operands(const LocalTemp* t)
{
    held_operand_count = 0;
    const LocalRef* r = t->FirstRef;
    if (!r || r->Mode != LA_DEF)
        return;
    ILNode* assign = IL_Parent(r->Node);
    if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN || IL_Op(assign, 1) != r->Node || !IL_Op(assign, 2))
        return;
    ILNode* source = IL_Op(assign, 2);
    int from = 0, to = -1;
    switch (IL_Kind(source)) {
    case IL_FLOAT_SUB: case IL_FLOAT_DIV:
        from = to = 2;
        break;
    case IL_FLOAT_MPY_ADDSUB: /* the addend is the one overwritten */
        from = 1;
        to = 2;
        break;
    default:
        return;
    }
    for (int i = from; i <= to; ++i) {
        HeldOperand h{-1, 0};
        if (operand_register(IL_Op(source, i), &h.reg_no, &h.kind))
            held_operands[held_operand_count++] = h;
    }
}

/* A floating register leaf's register and part, when it is one of the
 * temporary's class (a double pair for class 2, a single half for class 1). */
static bool float_register_of_class(const ILNode* leaf, int32_t cls, int32_t* reg_no, int32_t* kind)
{
    if (!leaf || (IL_Kind(leaf) != IL_REG && IL_Kind(leaf) != IL_OPT_REG) || lilGetNodeRegister(leaf) == 0)
        return false;
    if (!raRegOfAnyLeaf(leaf, reg_no, kind))
        return false;
    return cls == 2 ? *kind == RA_ID_DOUBLE : *kind == RA_ID_EVEN || *kind == RA_ID_ODD;
}

/* Whether a temporary of this block already given the register overlaps
 * the statements first to last (a range that ends at first may share). */
static bool register_taken_by_temp(int32_t self, int32_t reg_no, int32_t kind, int32_t first, int32_t last)
{
    for (int32_t i = 0; i <= LA_TempLast; ++i) {
        const LocalTemp* o = &LA_Temps[i];
        if (i == self || o->Reg != reg_no || !o->FirstRef || !o->LastRef)
            continue;
        const int32_t k = LocalTemp_RegKind(o);
        if (k != kind && k != RA_ID_DOUBLE && kind != RA_ID_DOUBLE)
            continue;
        if (o->LastRef->StmtNo > first && o->FirstRef->StmtNo < last)
            return true;
    }
    return false;
}

/* A floating temporary that only carries a value from one statement to a
 * copy in the next takes the register at the copy's other side, which makes
 * the copy a move of a register onto itself, deleted later:
 *   T = load (or conversion, copy); R = copy T   ->  R = load
 *   T = copy R; store = T                        ->  store = R
 * The temporary lives in no other statement, so R is free for it: in the
 * first form R is written by the copy right after and not read by the
 * statement that defines T; in the second the store writes no register. */
static int32_t copy_partner_register(int32_t temp_no, int32_t cls, int32_t* kind)
{
    const LocalTemp* t = &LA_Temps[temp_no];
    const LocalRef* def = t->FirstRef;
    const LocalRef* use = t->LastRef;
    if (!opt_back_is_optimize || !def || !use || def->Next != use || def->Mode != LA_DEF || use->Mode != LA_USE ||
        use->StmtNo != def->StmtNo + 1)
        return -1;
    ILNode* def_assign = IL_Parent(def->Node);
    if (!def_assign || IL_Kind(def_assign) != IL_LIL_ASSIGN || IL_Op(def_assign, 1) != def->Node || !IL_Op(def_assign, 2))
        return -1;
    ILNode* source = IL_Op(def_assign, 2);
    ILNode* use_parent = IL_Parent(use->Node);
    int32_t reg = -1;
    ILNode* naming = nullptr; /* the statement that must not name R */
    if (use_parent && IL_Kind(use_parent) == IL_FLOAT_COPY && IL_Op(use_parent, 1) == use->Node) {
        ILNode* copy_assign = IL_Parent(use_parent);
        if (!copy_assign || IL_Kind(copy_assign) != IL_LIL_ASSIGN || IL_Op(copy_assign, 2) != use_parent)
            return -1;
        const int32_t k = IL_Kind(source);
        if (k != IL_LOAD && k != IL_FLOAT_CONVERT && k != IL_FLOAT_COPY)
            return -1;
        if (!float_register_of_class(IL_Op(copy_assign, 1), cls, &reg, kind))
            return -1;
        naming = def_assign;
    } else if (use_parent && IL_Kind(use_parent) == IL_LIL_ASSIGN && IL_Op(use_parent, 2) == use->Node &&
               IL_Op(use_parent, 1) && IL_Kind(IL_Op(use_parent, 1)) == IL_STORE) {
        if (IL_Kind(source) != IL_FLOAT_COPY || !float_register_of_class(IL_Op(source, 1), cls, &reg, kind))
            return -1;
        naming = use_parent;
    } else {
        return -1;
    }
    if (statement_names(naming, reg) || register_taken_by_temp(temp_no, reg, *kind, def->StmtNo, use->StmtNo))
        return -1;
    /* a reserved entry of the register is held over the range, as a picker
     * holds the entry it hands out */
    for (int32_t i = 0; i < 2 * LA_ReservedFR; ++i) {
        const int32_t half = i % 2 == 0 ? RA_ID_EVEN : RA_ID_ODD;
        if (ReservedFRList[i].reg_no == reg && (*kind == RA_ID_DOUBLE || *kind == half)) {
            if (ReservedFRList[i].occupant > def->StmtNo || !float_entry_free(i, def->StmtNo, use->StmtNo))
                return -1;
        }
    }
    for (int32_t i = 0; i < 2 * LA_ReservedFR; ++i) {
        const int32_t half = i % 2 == 0 ? RA_ID_EVEN : RA_ID_ODD;
        if (ReservedFRList[i].reg_no == reg && (*kind == RA_ID_DOUBLE || *kind == half))
            ReservedFRList[i].occupant = use->StmtNo;
    }
    return reg;
}

void chooseLocalRegister(int32_t temp_no, int32_t first, int32_t last)
{
    LocalTemp* t = &LA_Temps[temp_no];
    const int32_t cls = LocalTemp_Class(t);
    int32_t reg = -1, kind = 0;
    int32_t list = 0;
    note_held_operands(t);
    if ((cls == 1 || cls == 2) && (reg = copy_partner_register(temp_no, cls, &kind)) != -1) {
        t->Reg = reg;
        t->Kind = (t->Kind & ~0xFFFFu) | (uint32_t)kind;
        RegTable[regTableIndex(reg, kind)].used = 1;
        return;
    }
    switch (cls) {
    case 0: {
        list = 1;
        if (!opt_lopt_all_spill && LocalTemp_ValueKind(t) != 0) {
            reg = shareValueRegister(temp_no);
            if (reg != -1)
                kind = RA_ID_WHOLE;
        }
        if (reg == -1) {
            int32_t start = opt_lopt_round_robin_for_local && LA_ReservedGR ? temp_no % LA_ReservedGR : 0;
            if (opt_lopt_allocate_same_reg_for_self_reference) {
                const int32_t p = self_reference_position(t);
                if (p >= 0)
                    start = p;
            }
            reg = pickReservedGR(first, last, start, LA_ReservedGR, &kind);
        }
        break;
    }
    case 1:
        list = 2;
        reg = pickReservedFR(first, last, 0, 2 * LA_ReservedFR, &kind);
        break;
    case 2:
        list = 3;
        reg = pickReservedDR(first, last, 0, 2 * LA_ReservedFR, &kind);
        break;
    case 6:
        list = 4;
        reg = pickReservedDSP(first, last, 0, LA_ReservedDSP, &kind);
        break;
    case 7:
    case 8:
        list = 5;
        reg = pickReservedAccumulator(first, last, 0, LA_ReservedDSP, &kind);
        break;
    default:
        fail(__LINE__, "the variable's type is strange");
    }
    if (reg == -1 && !borrowFreeRegister(list, first, last, &reg, &kind))
        reg = -1;
    if (reg == -1 && list == 1) {
        reg = reuseLoadTarget(temp_no);
        kind = RA_ID_WHOLE;
    }
    /* A value defined and never used needs a register only for the moment of
     * its definition: R0, when it is not handed out and the statement does
     * not name it, holds nothing then. */
    if (reg == -1 && list == 1 && t->FirstRef == t->LastRef && t->FirstRef->Mode == LA_DEF &&
        !isReservedRegister(0, 1) && !statement_names(LA_Stmts[first].Stmt, 0)) {
        reg = 0;
        kind = RA_ID_WHOLE;
    }
    if (reg == -1 && may_spill) {
        /* the block goes round again with a temporary in the frame */
        failed_temp = temp_no;
        return;
    }
    if (reg == -1)
        fail(__LINE__, "no register to allocate is found");
    t->Reg = reg;
    t->Kind = (t->Kind & ~0xFFFFu) | (uint32_t)kind;
    RegTable[regTableIndex(reg, kind)].used = 1;
}

/* The temporary to send to the frame when the failed one finds no register:
 * of the general temporaries that hold a register over part of its range,
 * and the failed one itself, the one whose range is longest, since its
 * register is then free over the most statements. */
static int32_t choose_spill_victim(int32_t failed)
{
    const LocalTemp* f = &LA_Temps[failed];
    const int32_t cls = LocalTemp_Class(f);
    const int32_t first = f->FirstRef->StmtNo, last = f->LastRef->StmtNo;
    int32_t best = -1, best_span = -1;
    auto consider = [&](int32_t i) {
        const LocalTemp* t = &LA_Temps[i];
        if (LocalTemp_Class(t) != cls || !laCanSpillTemp(t))
            return;
        const int32_t a = t->FirstRef->StmtNo, b = t->LastRef->StmtNo;
        if (i != failed && (t->Reg == -1 || a >= last || b <= first))
            return;
        if (b - a > best_span) {
            best = i;
            best_span = b - a;
        }
    };
    consider(failed);
    for (int32_t i = 0; i <= LA_TempLast; ++i)
        if (i != failed)
            consider(i);
    return best;
}

void assignLocalTemps(void)
{
    for (int32_t i = 0; i <= LA_TempLast; ++i) {
        LocalTemp* t = &LA_Temps[i];
        if ((t->Flags & LA_FIXED_REGISTER) || t->Reg != -1 || !t->FirstRef)
            continue;
        current_branch_table = (t->Flags & LA_IN_BRANCH_TABLE) != 0;
        current_mask = t->ClassMask;
        current_temp = i;
        chooseLocalRegister(i, t->FirstRef->StmtNo, t->LastRef->StmtNo);
        if (failed_temp != -1)
            break;
    }
    current_branch_table = false;
    current_mask = 0xFFFFFF;
    current_temp = -1;
    held_operand_count = 0;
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
