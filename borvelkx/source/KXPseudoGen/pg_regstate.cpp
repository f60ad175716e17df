/*
 * Register state and the use order.  Only the registers of the three pools
 * (R0-R14, FR0-FR15, DR0-DR14) have slots that are ever used.
 */
#include "KXPseudoGen/pg_regstate.h"

#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/pg_operand.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pseudo_gen.h"

// Records which registers hold a value and hands scratch registers to the selectors. Registers
// that the allocator already chose pass straight through; PGDefineRegister fills a slot when it
// places a zero constant. Such a slot is linked into the use order in state 2, goes idle in
// PGFreeRegister with its leaf still recorded, so that PGSearchRegister can find the zero again,
// and is emptied when pgGetFreeRegister needs the register or a release function runs. The slots,
// the use order and the exclusion flags are global state, which pgResetRegisterState returns to
// empty.
#define PG_REGSTATE_SOURCE "KXPseudoGen/pseudo_register"

LRASlot PG_Slots[101];
int32_t PGR0Busy = 0, PGR1Busy = 0, PGArgRegsBusy = 0, PGCopyWithoutCode = 0;
// Registers that pgGetFreeRegister must not hand out; -1 matches no register and so pins nothing.
int32_t PGPinnedRegister[2] = {-1, -1};
// Ends of the use order, a doubly linked list threaded through PG_Slots by register number; both
// are -1 when it is empty.
static int32_t lru_head = -1, lru_tail = -1;

[[noreturn]] static void StateError(const char* text)
{
    LogicalError(PG_REGSTATE_SOURCE, __LINE__, 1, text, nullptr);
}

// Takes a slot out of the use order. An unlinked slot is left alone, so callers need not test
// first.
void pgLruUnlink(int32_t slot)
{
    LRASlot& s = PG_Slots[slot];
    if (!s.linked)
        return;
    // A missing neighbour means the slot was at that end of the list, so the head or tail moves
    // instead.
    if (s.prev >= 0) PG_Slots[s.prev].next = s.next; else lru_head = s.next;
    if (s.next >= 0) PG_Slots[s.next].prev = s.prev; else lru_tail = s.prev;
    s.next = s.prev = -1;
    s.linked = 0;
}

// Puts a slot at the most recently used end; unlinking it first lets the same call refresh a slot
// that is already in the list.
void pgLruAppend(int32_t slot)
{
    pgLruUnlink(slot);
    LRASlot& s = PG_Slots[slot];
    s.prev = lru_tail;
    s.next = -1;
    if (lru_tail >= 0) PG_Slots[lru_tail].next = slot; else lru_head = slot;
    lru_tail = slot;
    s.linked = 1;
}

// Gives new_slot the place of old_slot in the use order, keeping its age. old_slot must be linked
// and new_slot must not be, or the neighbours of new_slot would keep pointing at it;
// pgCopyRegToReg sees to both.
void pgLruReplace(int32_t old_slot, int32_t new_slot)
{
    if (lru_head < 0)
        StateError("the register use order is empty");
    LRASlot& o = PG_Slots[old_slot];
    LRASlot& n = PG_Slots[new_slot];
    n.prev = o.prev;
    n.next = o.next;
    n.linked = 1;
    if (o.prev >= 0) PG_Slots[o.prev].next = new_slot; else lru_head = new_slot;
    if (o.next >= 0) PG_Slots[o.next].prev = new_slot; else lru_tail = new_slot;
    o.next = o.prev = -1;
    o.linked = 0;
}

int32_t pgLruHead(void) { return lru_head; }

int32_t PGRegCode(int32_t reg) { return reg; }

void pgResetRegisterState(void)
{
    // The links start at -1 because 0 is itself a valid slot number.
    for (LRASlot& s : PG_Slots)
        s = LRASlot{0, nullptr, -1, -1, 0, 0, 0, 0, 0, 0};
    lru_head = lru_tail = -1;
    PGR0Busy = PGR1Busy = PGArgRegsBusy = PGCopyWithoutCode = 0;
    PGPinnedRegister[0] = PGPinnedRegister[1] = -1;
}

// The double that contains a single: FR5 gives PSR_DR0 + 5 / 2, that is PSR_DR0 + 2, the same as
// FR4.
static int32_t DoubleOf(int32_t single) { return PSR_DR0 + (single - PSR_FR0) / 2; }

// Records a value in a register and marks the registers that overlap it, so that a double and its
// halves are not handed out at the same time.
void pgSetRegister(int32_t state, int32_t reg, ILNode* node, int32_t attr)
{
    // A defined register enters the use order; with any other state its place in the order stays
    // as it was.
    if (state == 2)
        pgLruAppend(reg);
    LRASlot& s = PG_Slots[reg];
    s.type = attr;
    s.node = node;
    s.state = state;
    const int32_t c = PG_RegisterClass(reg);
    if (c == RCLASS_SINGLE) {
        // The even single sets low_half_busy and the odd one high_half_busy; Excluded refuses the
        // double while either is set.
        if ((reg - PSR_FR0) % 2 == 0) PG_Slots[DoubleOf(reg)].low_half_busy = 1;
        else PG_Slots[DoubleOf(reg)].high_half_busy = 1;
    } else if (c == RCLASS_DOUBLE) {
        s.double_busy = 1;
        // The two singles that make up this double, even one first.
        PG_Slots[2 * reg - 51].in_busy_double = 1;
        PG_Slots[2 * reg - 50].in_busy_double = 1;
    }
}

// Empties a slot and undoes the overlap marks of pgSetRegister. It also unlinks the slot, so a
// loop over the use order must read the next link before calling it.
void pgClearRegister(int32_t reg)
{
    pgLruUnlink(reg);
    LRASlot& s = PG_Slots[reg];
    s.type = 0;
    s.node = nullptr;
    s.state = 0;
    const int32_t c = PG_RegisterClass(reg);
    if (c == RCLASS_SINGLE) {
        if ((reg - PSR_FR0) % 2 == 0) PG_Slots[DoubleOf(reg)].low_half_busy = 0;
        else PG_Slots[DoubleOf(reg)].high_half_busy = 0;
    } else if (c == RCLASS_DOUBLE) {
        s.double_busy = 0;
        PG_Slots[2 * reg - 51].in_busy_double = 0;
        PG_Slots[2 * reg - 50].in_busy_double = 0;
    }
}

// Tells whether a register of the given class is barred at the moment, by a pin, by a busy flag or
// by an overlapping register that is in use. Classes other than general and single are tested as
// doubles.
static bool Excluded(int32_t reg_class, int32_t r)
{
    if (r == PGPinnedRegister[0] || r == PGPinnedRegister[1])
        return true;
    switch (reg_class) {
    case RCLASS_GENERAL:
        return (r == PSR_R0 && PGR0Busy) || (r == PSR_R1 && PGR1Busy) || (PGArgRegsBusy && r >= PSR_R4 && r <= PSR_R7);
    case RCLASS_SINGLE:
        return (PGArgRegsBusy && r >= PSR_FR4 && r <= PSR_FR11) || PG_Slots[r].in_busy_double;
    default:
        return (PGArgRegsBusy && r >= PSR_DR4 && r <= PSR_DR10) || PG_Slots[r].low_half_busy ||
               PG_Slots[r].high_half_busy;
    }
}

// Finds a register of a class, or returns -1. The register comes back empty but not reserved:
// until the caller records a value with pgSetRegister, the next request may return the same one.
// keep names one register to pass over, -1 for none.
int32_t pgGetFreeRegister(int32_t reg_class, int32_t keep)
{
    int32_t first, last;
    switch (reg_class) {
    case RCLASS_GENERAL: first = PSR_R0; last = PSR_R14; break;
    case RCLASS_SINGLE: first = PSR_FR0; last = PSR_FR15; break;
    case RCLASS_DOUBLE: first = PSR_DR0; last = PSR_DR14; break;
    default: StateError("invalid register class for a scratch register");
    }
    // Empty registers go first, lowest number first, so that idle values stay available for reuse
    // as long as possible.
    for (int32_t r = first; r <= last; ++r)
        if (r != keep && PG_IsAllocatable(r) && !PG_Slots[r].node && !Excluded(reg_class, r))
            return r;
    // Otherwise the least recently used idle register gives up its value. One in state 2 is still
    // needed by the code being selected and is passed over.
    for (int32_t r = lru_head; r >= 0; r = PG_Slots[r].next)
        if (PG_RegisterClass(r) == reg_class && r != keep && PG_Slots[r].state == 0 && !Excluded(reg_class, r)) {
            PGReleaseRegister(r);
            return r;
        }
    return -1;
}

void PGReleaseRegister(int32_t reg)
{
    if (reg >= 0 && PG_IsAllocatable(reg) && PG_Slots[reg].node)
        pgClearRegister(reg);
}

void PGReleaseAllRegisters(int32_t /*store*/, int32_t /*drop_temporaries*/)
{
    for (int32_t r = lru_head; r >= 0;) {
        // Clearing resets the slot's own link to -1, so the successor is saved beforehand.
        const int32_t next = PG_Slots[r].next;
        pgClearRegister(r);
        r = next;
    }
}

// Forgets the values that a call destroys. A value stays if its register is callee-saved, the
// function is not marked as clobbering everything at calls, and its leaf is not an IL_LIL_ID.
void PGReleaseRegistersAtCall(void)
{
    for (int32_t r = lru_head; r >= 0;) {
        const int32_t next = PG_Slots[r].next;
        const bool survives = !PG_Facts.clobber_all_calls && PG_RegisterAttributes[r].callee_saved &&
                              !(PG_Slots[r].node && IL_Kind(PG_Slots[r].node) == IL_LIL_ID);
        if (!survives)
            PGReleaseRegister(r);
        r = next;
    }
}

void PGFlushRegisters(void) {}

void PGCheckLRAOff(void)
{
    if (PG_Driver.run_lra)
        StateError("PGRunLRA is TRUE");
}

/* --- Requests of the selectors ------------------------------------------------- */

static bool IsRegisterNode(const ILNode* n)
{
    const int32_t k = IL_Kind(n);
    return k == IL_REG || k == IL_OPT_REG || k == IL_PAIR;
}

// Checks the request and assigns nothing: a node that already is a register passes, anything else
// is an error. The wanted register and the attribute play no part.
void PGRequireRegister(ILNode* node, int32_t /*wanted*/, int32_t /*attr*/)
{
    if (!node)
        StateError("no node to take a register for");
    if (!IsRegisterNode(node))
        StateError("a register requested while local assignment is off");
}

void PGRequireRegisterAs(ILNode* node, int32_t wanted, int32_t attr) { PGRequireRegister(node, wanted, attr); }

static void PoolOf(int32_t reg_class, int32_t* first, int32_t* last)
{
    switch (reg_class) {
    case RCLASS_GENERAL: *first = PSR_R0; *last = PSR_R14; return;
    case RCLASS_SINGLE: *first = PSR_FR0; *last = PSR_FR15; return;
    case RCLASS_DOUBLE: *first = PSR_DR0; *last = PSR_DR14; return;
    default: StateError("invalid register class");
    }
}

// Finds the register that holds a node's value, or -1. A register node answers with its own
// number; for other leaves the slots of the class's pool are scanned.
int32_t PGSearchRegister(ILNode* node, int32_t reg_class)
{
    if (!node)
        StateError("no node to search a register for");
    if (IsRegisterNode(node))
        return PGRequiredRegNo(node);
    const int32_t r = PGRequiredRegNo(node);
    // A fixed register outside the pools has no tracked slot and is returned as it is. A control
    // class has to be answered by this point, since PoolOf raises an error for it.
    if (r != -1 && !PG_IsAllocatable(r))
        return r;
    int32_t first, last;
    PoolOf(reg_class, &first, &last);
    for (int32_t i = first; i <= last; ++i) {
        const LRASlot& s = PG_Slots[i];
        if (!s.node || !PGIsSameLeaf(s.node, node))
            continue;
        // This compares a register type with a register class, which works because general, single
        // and double have the values 0, 1 and 2 in both numberings.
        const int32_t c = PGAttrRegisterType(s.type);
        if (c == reg_class) {
            if (reg_class == RCLASS_DOUBLE && PG_RegisterClass(i) != RCLASS_DOUBLE)
                continue;
            return i;
        }
        if ((c == RCLASS_DOUBLE && reg_class == RCLASS_SINGLE) || (c == RCLASS_SINGLE && reg_class == RCLASS_DOUBLE))
            StateError("a double value cannot be taken as a single one, nor the reverse");
        StateError("a register holds a value of another class");
    }
    return -1;
}

// Like PGSearchRegister, but accepts the value only in the register the node requires; a copy
// elsewhere does not count and gives -1.
int32_t PGSearchRequiredRegister(ILNode* node, int32_t reg_class)
{
    if (!node)
        StateError("no node to search a register for");
    if (IsRegisterNode(node))
        return PGRequiredRegNo(node);
    const int32_t r = PGRequiredRegNo(node);
    if (r == -1)
        return -1;
    if (!PG_IsAllocatable(r))
        return r;
    const LRASlot& slot = PG_Slots[r];
    if (slot.node && PGAttrRegisterType(slot.type) == reg_class && PGIsSameLeaf(slot.node, node)) {
        // The scan returns the lowest register holding the leaf. If that is not the required one,
        // it is a duplicate and is dropped.
        const int32_t s = PGSearchRegister(node, reg_class);
        if (s != -1 && PG_IsAllocatable(s) && PG_Slots[s].node && s != r)
            pgClearRegister(s);
        return r;
    }
    return -1;
}

// Gives the register a node is to be defined in. Register nodes keep theirs, a zero constant gets
// a fresh one, and a PAIR is defined element by element and folded into one register code where
// its elements line up.
int32_t PGDefineRegister(ILNode* node, int32_t attr)
{
    if (!node)
        StateError("no node to define a register for");
    switch (IL_Kind(node)) {
    case IL_REG:
    case IL_OPT_REG:
        return PGRequiredRegNo(node);
    case IL_LIL_CONST: {
        if (!PGIsZeroConst(node))
            StateError("a register defined for a constant that is not zero");
        const int32_t r = pgGetFreeRegister(PGAttrRegisterType(attr), -1);
        if (r == -1)
            StateError("no free register");
        // State 2 keeps the register from being taken over until PGFreeRegister turns it idle.
        pgSetRegister(2, r, node, attr);
        return r;
    }
    case IL_PAIR: {
        ILNode* e0 = IL_ListFirst(node);
        const int32_t k0 = e0 ? IL_Kind(e0) : 0;
        if (k0 != IL_LIL_TEMP && k0 != IL_LIL_ID && k0 != IL_REG && k0 != IL_OPT_REG)
            return PGRequiredRegNo(node);
        const int32_t r0 = PGDefineRegister(e0, PGGetAttrCode(e0));
        if (r0 == -1)
            StateError("registers run short");
        ILNode* e1 = IL_NextElement(e0);
        ILNode* e2 = e1 ? IL_NextElement(e1) : nullptr;
        ILNode* e3 = e2 ? IL_NextElement(e2) : nullptr;
        if (e2 && e3) {
            const int32_t r1 = PGDefineRegister(e1, PGGetAttrCode(e1));
            const int32_t r2 = PGDefineRegister(e2, PGGetAttrCode(e2));
            const int32_t r3 = PGDefineRegister(e3, PGGetAttrCode(e3));
            // Four consecutive singles starting at a multiple of four form a vector: FR4 to FR7
            // give PSR_FV0 + 1. Any other group of four is an error.
            if (PG_RegisterClass(r0) == RCLASS_SINGLE && (r0 - PSR_FR0) % 4 == 0 && r1 == r0 + 1 && r2 == r0 + 2 &&
                r3 == r0 + 3)
                return PSR_FV0 + (r0 - PSR_FR0) / 4;
            StateError("an invalid register is assigned");
        }
        int32_t last = r0;
        for (ILNode* e = e1; e; e = IL_NextElement(e)) {
            last = PGDefineRegister(e, PGGetAttrCode(e));
            if (last == -1)
                StateError("registers run short");
        }
        // An even single followed by its odd neighbour is named as a double: FR6 and FR7 give
        // PSR_DR0 + 3. Other pairs are known by their first register.
        if (PG_RegisterClass(r0) == RCLASS_SINGLE && (r0 - PSR_FR0) % 2 == 0 && last == r0 + 1)
            return PSR_DR0 + (r0 - PSR_FR0) / 2;
        return r0;
    }
    default:
        StateError("a register requested while local assignment is off");
    }
}

// Ends the use of a register without forgetting its value: leaf and place in the use order stay,
// and only the state drops to 0. Calls with -1 or a register outside the pools do nothing, so
// selectors can free whatever they got.
void PGFreeRegister(int32_t r)
{
    if (r == -1 || !PG_IsAllocatable(r))
        return;
    LRASlot& s = PG_Slots[r];
    const bool is_double = PG_RegisterClass(r) == RCLASS_DOUBLE;
    // An empty double still goes on, because its two halves may have to turn idle.
    if (!s.node && !is_double)
        return;
    // Runs before the state drops, so a second free of the same register does not repeat it.
    if (s.state == 2 && PG_RegisterClass(r) == RCLASS_GENERAL && s.node)
        PGExtendOnFree(s.type, PGGetAttrCode(s.node), r);
    s.state = 0;
    if (is_double) {
        PG_Slots[2 * r - 51].state = 0;
        PG_Slots[2 * r - 50].state = 0;
    }
}

// Turns the general register of each list element idle; an element without a register is an error.
void PGFreeMultipleRegisters(ILNode* list)
{
    for (ILNode* e = list ? IL_ListFirst(list) : nullptr; e; e = IL_NextElement(e)) {
        const int32_t s = PGSearchRegister(e, RCLASS_GENERAL);
        if (s == -1)
            StateError("no register assigned to an element of the list");
        PGFreeRegister(s);
    }
}

// Copies a register's recorded value and emits the move instructions. With move set, the target
// also takes over the source's place in the use order and the source is emptied.
void pgCopyRegToReg(int32_t reg_class, int32_t from, int32_t to, int32_t move)
{
    // A source outside the pools has no recorded value to hand on, so a move merely refreshes the
    // target's age.
    if (!PG_IsAllocatable(from)) {
        if (move)
            pgLruAppend(to);
    } else {
        LRASlot& f = PG_Slots[from];
        LRASlot& t = PG_Slots[to];
        t.type = f.type;
        t.node = f.node;
        t.state = f.state;
        if (move) {
            // The target has to leave the list before it can replace the source there.
            pgLruUnlink(to);
            if (f.linked)
                pgLruReplace(from, to);
            pgClearRegister(from);
        }
    }
    // With this flag set the bookkeeping above still happens, but no instruction is emitted.
    if (PGCopyWithoutCode)
        return;
    PsOperand a, b;
    switch (reg_class) {
    case RCLASS_SINGLE:
        PS_emit(KXFMOVS, 0, PS_opnd_reg(&a, (uint32_t)from), PS_opnd_reg(&b, (uint32_t)to));
        break;
    case RCLASS_DOUBLE:
        // A double moves as two singles, the even half first.
        PS_emit(KXFMOVS, 0, PS_opnd_reg(&a, (uint32_t)(2 * from - 51)), PS_opnd_reg(&b, (uint32_t)(2 * to - 51)));
        PS_emit(KXFMOVS, 0, PS_opnd_reg(&a, (uint32_t)(2 * from - 50)), PS_opnd_reg(&b, (uint32_t)(2 * to - 50)));
        break;
    case RCLASS_XDOUBLE:
        StateError("invalid register type");
    default:
        PS_emit(KXMOV, 0, PS_opnd_reg(&a, (uint32_t)from), PS_opnd_reg(&b, (uint32_t)to));
        break;
    }
}
