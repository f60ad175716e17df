/*
 * Register state and the use order.  Only the registers of the three pools
 * (R0-R14, FR0-FR15, DR0-DR14) have slots that are ever used.
 */
#include "KXPseudoGen/pg_regstate.h"

#include "BackMain/logical_error.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pseudo_gen.h"

#define PG_REGSTATE_SOURCE "KXPseudoGen/pseudo_register"

LRASlot PG_Slots[101];
int32_t PGR0Busy = 0, PGR1Busy = 0, PGArgRegsBusy = 0, PGCopyWithoutCode = 0;
int32_t PGPinnedRegister[2] = {-1, -1};
static int32_t lru_head = -1, lru_tail = -1;

[[noreturn]] static void StateError(const char* text)
{
    LogicalError(PG_REGSTATE_SOURCE, __LINE__, 1, text, nullptr);
}

void pgLruUnlink(int32_t slot)
{
    LRASlot& s = PG_Slots[slot];
    if (!s.linked)
        return;
    if (s.prev >= 0) PG_Slots[s.prev].next = s.next; else lru_head = s.next;
    if (s.next >= 0) PG_Slots[s.next].prev = s.prev; else lru_tail = s.prev;
    s.next = s.prev = -1;
    s.linked = 0;
}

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
    for (LRASlot& s : PG_Slots)
        s = LRASlot{0, nullptr, -1, -1, 0, 0, 0, 0, 0, 0};
    lru_head = lru_tail = -1;
    PGR0Busy = PGR1Busy = PGArgRegsBusy = PGCopyWithoutCode = 0;
    PGPinnedRegister[0] = PGPinnedRegister[1] = -1;
}

static int32_t DoubleOf(int32_t single) { return PSR_DR0 + (single - PSR_FR0) / 2; }

void pgSetRegister(int32_t state, int32_t reg, ILNode* node, int32_t attr)
{
    if (state == 2)
        pgLruAppend(reg);
    LRASlot& s = PG_Slots[reg];
    s.type = attr;
    s.node = node;
    s.state = state;
    const int32_t c = PG_RegisterClass(reg);
    if (c == RCLASS_SINGLE) {
        if ((reg - PSR_FR0) % 2 == 0) PG_Slots[DoubleOf(reg)].low_half_busy = 1;
        else PG_Slots[DoubleOf(reg)].high_half_busy = 1;
    } else if (c == RCLASS_DOUBLE) {
        s.double_busy = 1;
        PG_Slots[2 * reg - 51].in_busy_double = 1;
        PG_Slots[2 * reg - 50].in_busy_double = 1;
    }
}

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

int32_t pgGetFreeRegister(int32_t reg_class, int32_t keep)
{
    int32_t first, last;
    switch (reg_class) {
    case RCLASS_GENERAL: first = PSR_R0; last = PSR_R14; break;
    case RCLASS_SINGLE: first = PSR_FR0; last = PSR_FR15; break;
    case RCLASS_DOUBLE: first = PSR_DR0; last = PSR_DR14; break;
    default: StateError("invalid register class for a scratch register");
    }
    for (int32_t r = first; r <= last; ++r)
        if (r != keep && PG_IsAllocatable(r) && !PG_Slots[r].node && !Excluded(reg_class, r))
            return r;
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
        const int32_t next = PG_Slots[r].next;
        pgClearRegister(r);
        r = next;
    }
}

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
