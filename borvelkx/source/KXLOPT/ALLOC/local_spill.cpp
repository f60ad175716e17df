/*
 * Spill code of the block-local allocation.  A block whose values need more
 * registers at once than the reserved lists hold, with no register left to
 * borrow, sends one temporary to a frame slot: each statement that refers to
 * it gets a fresh temporary that lives only there, loaded from the slot just
 * before the statement when it is used and stored to the slot just after it
 * when it is defined.  The block is then allocated again from its collection
 * on, so the new temporaries are numbered and checked like any other; they are
 * never spilled themselves, so the rounds end.  A borrowed register keeps its
 * previous content in a slot of the same kind.
 *
 * The frame accesses are stack-pointer loads and stores at a fixed offset; an
 * offset beyond the short displacement is built in R0 when the code is
 * refined, so the accesses never come between a statement and the copies into
 * or out of R0 that serve it.
 */
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/KX_local_alloc.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_spill.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"
#include "Storage/location.h"
#include "Storage/storage_main.h"

namespace {

enum { SLOT_SIZE = 4 };

/* The 4-byte slots the function has taken, and how many of them the block
 * being allocated uses: a block's slots are dead after it, so the next block
 * takes them again.  The 8-byte slots of double-precision values likewise. */
std::vector<int32_t> function_slots;
std::vector<int32_t> function_double_slots;
std::unordered_map<const BBlock*, int32_t> entry_depths;
bool entry_depths_known = false;
size_t slots_in_block;
size_t double_slots_in_block;
/* The temporaries made by the spill code in the current block. */
std::unordered_set<int32_t> pieces;
/* The slots of the block's temporaries in the frame, each with the statement
 * of the last reference of the last temporary in it. */
struct SlotUse {
    int32_t slot;
    ILNode* last;
    bool wide; /* a slot of 8 bytes */
};
std::vector<SlotUse> temp_slots;

ILNode* top_statement(const ILNode* node)
{
    ILNode* head = IL_GetStmtHead(node);
    return head ? IL_Op(head, 1) : nullptr;
}

ILNode* neighbour(ILNode* stmt, bool next)
{
    ILNode* head = stmt ? IL_GetStmtHead(stmt) : nullptr;
    ILNode* other = head ? (next ? IL_NextElement(head) : IL_PrevElement(head)) : nullptr;
    return other ? IL_Op(other, 1) : nullptr;
}

bool is_r0(const ILNode* n) { return n && (IL_Kind(n) == IL_REG || IL_Kind(n) == IL_OPT_REG) && lilGetNodeRegister(n) == RA_CODE_R0; }


bool names_r0(ILNode* stmt)
{
    bool named = false;
    auto visit = [&named](ILNode* leaf) { named = named || is_r0(leaf); };
    laForEachLeaf(stmt, visit);
    return named;
}

/* The statements after which code of the block can still be placed: every
 * one but those that end the block by a jump. */
bool code_may_follow(const ILNode* stmt)
{
    switch (IL_Kind(stmt)) {
    case IL_CONDITIONAL: case IL_LIL_RETURN: case IL_BRANCH_TABLE:
        return false;
    default:
        return true;
    }
}

bool is_stack_pointer(const ILNode* n)
{
    if (!n)
        return false;
    const int32_t k = IL_Kind(n);
    return (k == IL_REG || k == IL_OPT_REG || k == IL_LIL_TEMP || k == IL_LIL_OPT_TEMP) &&
           isStackPointerReg(lilGetNodeRegister(n));
}

ILNode* slot_offset(int32_t slot)
{
    ILNode* disp = lilMakeImmediate((uint32_t)slot, 0);
    /* an emitter that follows the stack pointer corrects plain offsets itself */
    if (!opt_pseudo_pseudo_adjust_stack)
        Lil_SetField(disp, LF_ImmediateIsOffsetFromSP, 1);
    RA_SpUsedOtherwise = 1;
    return disp;
}

void set_operands(ILNode* n, ILNode* a, ILNode* b)
{
    raSetOp(n, 1, a);
    raSetOp(n, 2, b);
}

/* A whole register moves: a general value as a word, whatever its type; a
 * single-precision one as a float. */
/* While the data flow follows the LIL, every frame access names its slot's
 * stack object, as its reference table. */
void name_slot(ILNode* access, int32_t slot, bool use)
{
    if (!Analyze_RefPointsActive)
        return;
    ILNode* ref = Make_Ref_Node_Of_Stack_Object(use ? 1 : 0, 0, slot, IL_GetNodeType(access));
    IL_SetOp(access, 3, ref);
    IL_SetParent(ref, access);
}

ILNode* slot_load(int32_t slot, int32_t attr, int32_t depth = 0)
{
    ILNode* load = IL_NewNode(IL_LOAD);
    set_operands(load, laMakeRegisterLeaf(StackPointerRegNo, RA_ID_WHOLE, nullptr), slot_offset(slot + depth));
    lilSetNodeAttr(load, attr);
    Lil_SetField(load, LF_LoadByteSize, SLOT_SIZE);
    Lil_SetField(load, LF_IsSignExtended, 1);
    name_slot(load, slot, true);
    return load;
}

ILNode* slot_store(int32_t slot, int32_t attr, int32_t depth = 0)
{
    ILNode* store = IL_NewNode(IL_STORE);
    set_operands(store, laMakeRegisterLeaf(StackPointerRegNo, RA_ID_WHOLE, nullptr), slot_offset(slot + depth));
    lilSetNodeAttr(store, attr);
    Lil_SetField(store, LF_StoreByteSize, SLOT_SIZE);
    name_slot(store, slot, false);
    return store;
}

int32_t slot_attr(int32_t reg_class) { return reg_class == 1 ? ATTR_FLOAT_4 : ATTR_SIGNED_INT_4; }

ILNode* assignment(ILNode* target, ILNode* source)
{
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    set_operands(a, target, source);
    return a;
}

void place(ILNode* stmt, ILNode* anchor, BBlock* block, bool before)
{
    insertStmtKeepLine(anchor, stmt, block, before ? 1 : 0);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(stmt);
}

int32_t take_double_slot(void)
{
    if (double_slots_in_block == function_double_slots.size())
        function_double_slots.push_back(Loc_AllocStack(2 * SLOT_SIZE, SLOT_SIZE));
    return function_double_slots[double_slots_in_block++];
}

/* The statements that reach a double-precision slot: the floating-point
 * moves take no displacement, so the slot's address is built in a temporary
 * of its own (address = SP; address = address + offset, or for an offset
 * past the add's 8 bits address = offset; address = address + SP) and the
 * access goes through it.  The temporary is a spill piece, never spilled
 * itself. */
struct DoubleAccess {
    ILNode* first;
    ILNode* add;
    ILNode* access;
};

DoubleAccess double_slot_access(int32_t slot, int32_t depth, bool store)
{
    ILNode* address = lilNewTemp(TEMP_KIND_LOCAL, ATTR_POINTER);
    pieces.insert(lilTempNumber(address));
    const int32_t offset = slot + depth;
    const bool near = offset >= -128 && offset <= 127;
    ILNode* first = nullptr;
    ILNode* sum = IL_NewNode(IL_INT_ADD);
    lilSetNodeAttr(sum, ATTR_POINTER);
    ILNode* sp = laMakeRegisterLeaf(StackPointerRegNo, RA_ID_WHOLE, nullptr);
    if (near) {
        ILNode* copy = IL_NewNode(IL_INT_COPY);
        lilSetNodeAttr(copy, ATTR_POINTER);
        IL_SetOp(copy, 1, sp);
        IL_SetParent(sp, copy);
        first = assignment(IL_CopyNode(address), copy);
        set_operands(sum, IL_CopyNode(address), slot_offset(offset));
    } else {
        ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
        IL_SetNodeType(load, RA_TypeInt32.Attribute, RA_TypeInt32.TypeCode);
        ILNode* value = slot_offset(offset);
        IL_SetOp(load, 1, value);
        IL_SetParent(value, load);
        first = assignment(IL_CopyNode(address), load);
        set_operands(sum, IL_CopyNode(address), sp);
    }
    ILNode* access = IL_NewNode(store ? IL_STORE : IL_LOAD);
    set_operands(access, IL_CopyNode(address), lilMakeImmediate(0, 0));
    lilSetNodeAttr(access, ATTR_FLOAT_8);
    Lil_SetField(access, store ? LF_StoreByteSize : LF_LoadByteSize, 2 * SLOT_SIZE);
    if (!store)
        Lil_SetField(access, LF_IsSignExtended, 1);
    name_slot(access, slot, !store);
    DoubleAccess a{first, assignment(IL_CopyNode(address), sum), access};
    IL_FreeNode(address);
    return a;
}

} // namespace

bool laDefinesR0(const ILNode* stmt)
{
    /* a combined instruction (MOVUA.L's post-increment form) by any member */
    if (stmt && IL_Kind(stmt) == IL_COMBINE) {
        for (const ILNode* e = IL_ListFirst(stmt); e; e = IL_NextElement(e))
            if (laDefinesR0(e))
                return true;
        return false;
    }
    if (!stmt || IL_Kind(stmt) != IL_LIL_ASSIGN || !IL_Op(stmt, 1))
        return false;
    ILNode* target = IL_Op(stmt, 1);
    if (IL_Kind(target) == IL_PAIR) {
        for (ILNode* e = IL_ListFirst(target); e; e = IL_NextElement(e))
            if (is_r0(e))
                return true;
        return false;
    }
    return is_r0(target);
}

int32_t laTakeSlot(void)
{
    if (slots_in_block == function_slots.size())
        function_slots.push_back(Loc_AllocStack(SLOT_SIZE, SLOT_SIZE));
    return function_slots[slots_in_block++];
}

void laBeginSpillFunction(void)
{
    function_slots.clear();
    function_double_slots.clear();
    entry_depths.clear();
    entry_depths_known = false;
    slots_in_block = 0;
    double_slots_in_block = 0;
    pieces.clear();
    temp_slots.clear();
}

void laBeginSpillBlock(void)
{
    slots_in_block = 0;
    double_slots_in_block = 0;
    pieces.clear();
    temp_slots.clear();
}

bool laIsSpillPiece(int32_t key) { return pieces.count(key) != 0; }

ILNode* laSpillAnchorBefore(ILNode* stmt)
{
    ILNode* anchor = stmt;
    for (ILNode* prev = neighbour(anchor, false); prev && laDefinesR0(prev) && names_r0(anchor);
         prev = neighbour(anchor, false))
        anchor = prev;
    return anchor;
}

ILNode* laSpillAnchorAfter(ILNode* stmt)
{
    ILNode* anchor = stmt;
    for (ILNode* next = neighbour(anchor, true); next && laDefinesR0(anchor) && names_r0(next);
         next = neighbour(anchor, true))
        anchor = next;
    return anchor;
}

bool laMovesStackPointer(const ILNode* stmt)
{
    if (!stmt || IL_Kind(stmt) != IL_LIL_ASSIGN || !IL_Op(stmt, 1))
        return false;
    const ILNode* target = IL_Op(stmt, 1);
    if (IL_Kind(target) == IL_PAIR) {
        for (const ILNode* e = IL_ListFirst(target); e; e = IL_NextElement(e))
            if (is_stack_pointer(e))
                return true;
        return false;
    }
    return is_stack_pointer(target);
}

/* The direction mark of a stack-pointer update: 1 the entry's, 2 a return's,
 * 0 another. */
int32_t stack_move_mark(const ILNode* stmt)
{
    const ILNode* sum = IL_Op(stmt, 2);
    const ILNode* amount = sum && IL_Kind(sum) == IL_INT_ADD ? IL_Op(sum, 2) : nullptr;
    if (!amount || IL_Kind(amount) != IL_IMMEDIATE)
        return 0;
    return (int32_t)(((uint32_t)IL_Word(amount, LIL_WORD_IMM_MARKS) >> IMM_STACK_ADJUST_SHIFT) & 7u);
}

/* How far the pushes of call arguments have moved the stack pointer below
 * the frame where the statement stands (after it, with after): a slot
 * addressed there lies that much further from the pointer.  The emitter
 * follows only its own pushes, so the distance goes into the offset; it is
 * counted as the stack-change pass counts it, over every addition that
 * carries a stack size, from the block's start. */
static int32_t stack_size_in(const ILNode* n)
{
    if (!n)
        return 0;
    int32_t size = 0;
    IL_ForEachChild(n, [&](const ILNode* c) { size += stack_size_in(c); });
    if (IL_Kind(n) == IL_INT_ADD)
        size += IL_Word32(n, LIL_WORD_INT_ADD_STACK_SIZE);
    return size;
}

/* The distance at each block's entry, carried along the blocks in their
 * order to their successors: the pushes of a call's arguments may stand in
 * the blocks of a conditional before the call's own. */
static void find_entry_depths(void)
{
    entry_depths.clear();
    entry_depths_known = true;
    if (!current_function)
        return;
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        int32_t moved = entry_depths.emplace(b, 0).first->second;
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h))
            moved += stack_size_in(IL_Op(h, 1));
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            entry_depths.emplace(e->BBlock_, moved);
    }
}

int32_t laPushDepthAt(BBlock* block, ILNode* stmt, bool after)
{
    if (stmt)
        block = IL_GetBBlockOfNode(stmt);
    if (!block)
        return 0;
    if (!entry_depths_known)
        find_entry_depths();
    const auto known = entry_depths.find(block);
    int32_t moved = known == entry_depths.end() ? 0 : known->second;
    /* without a statement: the block's start, or with after its end */
    if (!stmt && !after)
        return -moved;
    for (ILNode* h = block->Stmt ? IL_ListFirst(block->Stmt) : nullptr; h; h = IL_NextElement(h)) {
        ILNode* s = IL_Op(h, 1);
        if (s == stmt && !after)
            break;
        moved += stack_size_in(s);
        if (s == stmt)
            break;
    }
    return -moved;
}

static int32_t push_depth_at(ILNode* stmt, bool after) { return stmt ? laPushDepthAt(nullptr, stmt, after) : 0; }

bool laFrameIsSetAt(ILNode* stmt)
{
    BBlock* block = stmt ? IL_GetBBlockOfNode(stmt) : nullptr;
    ILNode* head = stmt ? IL_GetStmtHead(stmt) : nullptr;
    if (!block || !head || block->Kind == BB_START)
        return false;
    for (ILNode* h = IL_PrevElement(head); h; h = IL_PrevElement(h))
        if (laMovesStackPointer(IL_Op(h, 1)))
            return stack_move_mark(IL_Op(h, 1)) != 2;
    for (ILNode* h = head; h; h = IL_NextElement(h))
        if (laMovesStackPointer(IL_Op(h, 1)))
            return stack_move_mark(IL_Op(h, 1)) != 1;
    return true;
}

bool laCanSpillTemp(const LocalTemp* t)
{
    const int32_t cls = LocalTemp_Class(t);
    if (!t->FirstRef || (t->Flags & (LA_FIXED_REGISTER | LA_VALUE_SHARED)) || (cls != 0 && cls != 1 && cls != 2))
        return false;
    if (t->FirstRef->Mode != LA_DEF || t->FirstRef->StmtNo == t->LastRef->StmtNo)
        return false;
    const ILNode* leaf = t->FirstRef->Node;
    if (IL_Kind(leaf) == IL_LIL_TEMP && laIsSpillPiece(lilTempNumber(leaf)))
        return false;
    /* a word at the most: the integers up to four bytes, pointers, floats;
     * or a double of a double-precision register, in a slot of two words */
    if (IL_KindTable[IL_Kind(leaf)].typed) {
        const int32_t attr = lilGetNodeAttr(leaf);
        if (cls == 2 ? attr != ATTR_FLOAT_8
                     : !(attr >= ATTR_SIGNED_INT_1 && attr <= ATTR_POINTER) && attr != ATTR_FLOAT_4)
            return false;
    } else if (cls == 2)
        return false;
    for (const LocalRef* r = t->FirstRef; r; r = r->Next) {
        const ILNode* stmt = top_statement(r->Node);
        if (!stmt || (r->Mode == LA_DEF && !code_may_follow(stmt)))
            return false;
        /* a double bound to a register (an argument's, a result's) keeps
         * its register over its whole range */
        if (cls == 2 && IL_Kind(r->Node) == IL_LIL_TEMP && lilGetNodeRegister(r->Node) != 0)
            return false;
    }
    /* the slot is addressed from the stack pointer, which must be the
     * body's; the pushes of call arguments that move it between the store
     * and the loads are counted into each access's offset, a move of no
     * known size is not */
    if (!laFrameIsSetAt(top_statement(t->FirstRef->Node)))
        return false;
    ILNode* last = top_statement(t->LastRef->Node);
    for (ILNode* head = IL_GetStmtHead(t->FirstRef->Node); head; head = IL_NextElement(head)) {
        ILNode* s = IL_Op(head, 1);
        if (laMovesStackPointer(s) && stack_size_in(s) == 0)
            return false;
        if (s == last)
            break;
    }
    return true;
}

/* Whether the statement comes after the other in the block. */
static bool comes_after(ILNode* later, ILNode* earlier)
{
    for (ILNode* head = IL_GetStmtHead(earlier); head; head = IL_NextElement(head))
        if (IL_Op(head, 1) == later)
            return head != IL_GetStmtHead(earlier);
    return false;
}

void laSpillTemp(const LocalTemp* t, BBlock* block)
{
    /* A temporary defined after the last use of another one in the frame
     * takes that one's slot: its store follows the other's last load. */
    ILNode* first_stmt = top_statement(t->FirstRef->Node);
    ILNode* last_stmt = top_statement(t->LastRef->Node);
    const bool wide = LocalTemp_Class(t) == 2;
    int32_t slot = -1;
    for (SlotUse& u : temp_slots)
        if (u.wide == wide && comes_after(first_stmt, u.last)) {
            slot = u.slot;
            u.last = last_stmt;
            break;
        }
    if (slot == -1) {
        slot = wide ? take_double_slot() : laTakeSlot();
        temp_slots.push_back(SlotUse{slot, last_stmt, wide});
    }
    const int32_t attr = slot_attr(LocalTemp_Class(t));
    const ILNode* model = t->FirstRef->Node;
    for (const LocalRef* r = t->FirstRef; r;) {
        const int32_t stmt_no = r->StmtNo;
        ILNode* stmt = top_statement(r->Node);
        ILNode* piece = lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_4);
        if (IL_KindTable[IL_Kind(model)].typed) {
            const TypePair type = IL_GetNodeType(model);
            IL_SetNodeType(piece, type.Attribute, type.TypeCode);
        }
        pieces.insert(lilTempNumber(piece));
        bool used = false, defined = false;
        /* the register every reference here is bound to (0: none, or not one
         * register for all) */
        int32_t bound = -1, bound_part = 0;
        for (; r && r->StmtNo == stmt_no; r = r->Next) {
            used = used || r->Mode == LA_USE;
            defined = defined || r->Mode == LA_DEF;
            /* a reference bound to a register keeps its binding */
            ILNode* leaf = IL_CopyNode(piece);
            int32_t code = 0, part = 0;
            if (IL_Kind(r->Node) == IL_LIL_TEMP) {
                code = lilGetNodeRegister(r->Node);
                part = lilGetNodeRegisterPart(r->Node);
                lilSetNodeRegister(leaf, code);
                Lil_SetField(leaf, LF_RegPart, part);
            }
            if (bound == -1) {
                bound = code;
                bound_part = part;
            } else if (bound != code || bound_part != part)
                bound = 0;
            laReplaceLeaf(r->Node, leaf);
        }
        if (used) {
            ILNode* anchor = laSpillAnchorBefore(stmt);
            ILNode* target = IL_CopyNode(piece);
            /* A value the statement only reads from its own register (a call
             * argument) is loaded straight into that register: a piece of its
             * own would need one more register at a statement whose bound
             * registers are already busy, and a call with all its argument
             * registers bound leaves too few for the pieces of all of them.
             * Only where the load sits next to the statement, so that nothing
             * between writes the register; R0 and the special registers are
             * handed over by copies as everywhere. */
            const bool plain = LocalTemp_Class(t) == 0 ? bound >= RA_CODE_R1 && bound <= RA_CODE_R14
                                                       : bound >= RA_CODE_FR0 && bound <= RA_CODE_FR15;
            if (!defined && anchor == stmt && plain && !wide) {
                lilSetNodeRegister(target, bound);
                Lil_SetField(target, LF_RegPart, bound_part);
            }
            if (wide) {
                const DoubleAccess a = double_slot_access(slot, push_depth_at(anchor, false), false);
                place(a.first, anchor, block, true);
                place(a.add, anchor, block, true);
                place(assignment(target, a.access), anchor, block, true);
            } else
                place(assignment(target, slot_load(slot, attr, push_depth_at(anchor, false))), anchor, block, true);
        }
        if (defined) {
            ILNode* anchor = laSpillAnchorAfter(stmt);
            if (wide) {
                /* each goes straight after the anchor: the last first */
                const DoubleAccess a = double_slot_access(slot, push_depth_at(anchor, true), true);
                place(assignment(a.access, IL_CopyNode(piece)), anchor, block, false);
                place(a.add, anchor, block, false);
                place(a.first, anchor, block, false);
            } else
                place(assignment(slot_store(slot, attr, push_depth_at(anchor, true)), IL_CopyNode(piece)), anchor,
                      block, false);
        }
        IL_FreeNode(piece);
    }
}

void laSaveAroundBorrow(int32_t reg_no, int32_t kind, ILNode* first_stmt, ILNode* last_stmt, BBlock* block,
                        const int32_t slots[2])
{
    /* a DSP data register's word goes to the slot and back through R0 */
    if (kind == RA_ID_DSP32) {
        const int32_t slot = slots[0];
        auto through_r0 = [&](ILNode* to, ILNode* from) {
            ILNode* c = IL_NewNode(IL_SPECIAL_COPY);
            lilSetNodeAttr(c, IL_Kind(to) == IL_REG && lilGetNodeRegister(to) == KXREG_R0 ? ATTR_SIGNED_INT_4
                                                                                         : ATTR_SIGNED_FIXED_4);
            IL_SetOp(c, 1, from);
            IL_SetParent(from, c);
            return assignment(to, c);
        };
        ILNode* r0 = laMakeRegisterLeaf(0, RA_ID_WHOLE, nullptr);
        place(through_r0(r0, laMakeRegisterLeaf(reg_no, RA_ID_DSP32, nullptr)), first_stmt, block, true);
        place(assignment(slot_store(slot, ATTR_SIGNED_INT_4, push_depth_at(first_stmt, false)), IL_CopyNode(r0)),
              first_stmt, block, true);
        place(through_r0(laMakeRegisterLeaf(reg_no, RA_ID_DSP32, nullptr), IL_CopyNode(r0)), last_stmt, block, false);
        place(assignment(IL_CopyNode(r0), slot_load(slot, ATTR_SIGNED_INT_4, push_depth_at(last_stmt, true))),
              last_stmt, block, false);
        return;
    }
    /* a double register is kept as its two single halves */
    const int32_t halves[2] = {kind == RA_ID_DOUBLE ? RA_ID_EVEN : kind, kind == RA_ID_DOUBLE ? RA_ID_ODD : 0};
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t part = halves[i];
        if (part == 0)
            continue;
        const int32_t slot = slots[i];
        const int32_t attr = part == RA_ID_WHOLE ? ATTR_SIGNED_INT_4 : ATTR_FLOAT_4;
        place(assignment(slot_store(slot, attr, push_depth_at(first_stmt, false)),
                         laMakeRegisterLeaf(reg_no, part, nullptr)),
              first_stmt, block, true);
        place(assignment(laMakeRegisterLeaf(reg_no, part, nullptr),
                         slot_load(slot, attr, push_depth_at(last_stmt, true))),
              last_stmt, block, false);
    }
}

ILNode* laSlotStmt(int32_t reg_no, int32_t part, int32_t slot, bool store, int32_t depth)
{
    return laSlotStmtOf(laMakeRegisterLeaf(reg_no, part, nullptr), part, slot, store, depth);
}

ILNode* laSlotStmtOf(ILNode* reg, int32_t part, int32_t slot, bool store, int32_t depth)
{
    const int32_t attr = part == RA_ID_WHOLE ? ATTR_SIGNED_INT_4 : ATTR_FLOAT_4;
    return store ? assignment(slot_store(slot, attr, depth), reg) : assignment(reg, slot_load(slot, attr, depth));
}

std::vector<ILNode*> laDspSlotStmts(int32_t reg_no, int32_t kind, int32_t scratch, int32_t slot, bool store,
                                    int32_t depth)
{
    /* the DSP transfers take their address in a general register and no
     * displacement: scratch = SP + slot, then the transfer through it */
    ILNode* copy = IL_NewNode(IL_INT_COPY);
    lilSetNodeAttr(copy, ATTR_SIGNED_INT_4);
    ILNode* sp = laMakeRegisterLeaf(StackPointerRegNo, RA_ID_WHOLE, nullptr);
    IL_SetOp(copy, 1, sp);
    IL_SetParent(sp, copy);
    ILNode* sum = IL_NewNode(IL_INT_ADD);
    lilSetNodeAttr(sum, ATTR_SIGNED_INT_4);
    set_operands(sum, laMakeRegisterLeaf(scratch, RA_ID_WHOLE, nullptr), slot_offset(slot + depth));
    const bool accumulator = kind == RA_ID_DSP_ACCUM;
    const int32_t attr = accumulator ? ATTR_SIGNED_ACCUM_8 : ATTR_SIGNED_FIXED_4;
    const int32_t size = accumulator ? 8 : 4;
    ILNode* access = IL_NewNode(store ? IL_STORE : IL_LOAD);
    set_operands(access, laMakeRegisterLeaf(scratch, RA_ID_WHOLE, nullptr), lilMakeImmediate(0, 0));
    lilSetNodeAttr(access, attr);
    Lil_SetField(access, store ? LF_StoreByteSize : LF_LoadByteSize, size);
    if (!store)
        Lil_SetField(access, LF_IsSignExtended, 1);
    name_slot(access, slot, !store);
    ILNode* reg = laMakeRegisterLeaf(reg_no, accumulator ? RA_ID_DSP_ACCUM : RA_ID_DSP32, nullptr);
    return {assignment(laMakeRegisterLeaf(scratch, RA_ID_WHOLE, nullptr), copy),
            assignment(laMakeRegisterLeaf(scratch, RA_ID_WHOLE, nullptr), sum),
            store ? assignment(access, reg) : assignment(reg, access)};
}

void laPlaceStmt(ILNode* stmt, ILNode* anchor, BBlock* block, bool before)
{
    if (anchor)
        place(stmt, anchor, block, before);
    else {
        insertStmtKeepLine(nullptr, stmt, block, before ? 1 : 0);
        if (Analyze_RefPointsActive)
            Register_RefPoints_Of_Tree(stmt);
    }
}
