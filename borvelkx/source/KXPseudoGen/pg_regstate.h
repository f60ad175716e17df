/*
 * The register state of the function being generated: one slot per register
 * and the use order of the occupied ones, least recently used first.  With
 * the allocator's registers on every operand, the slots only ever hold the
 * zero constants placed in fresh registers; the module passes allocated
 * registers through and hands out scratch registers.
 */
#ifndef BORVELKX_KXPSEUDOGEN_PG_REGSTATE_H
#define BORVELKX_KXPSEUDOGEN_PG_REGSTATE_H

#include <cstdint>

struct ILNode;

struct LRASlot {
    int32_t type;  /* ATTR code of the value */
    ILNode* node;  /* the leaf whose value the register holds; none = free */
    int32_t next;  /* towards the most recently used end, -1 none */
    int32_t prev;
    int32_t state; /* 0 idle, 2 defined */
    uint8_t low_half_busy, high_half_busy, double_busy, in_busy_double;
    uint8_t linked;
};
extern LRASlot PG_Slots[101];

/* Exclusions that the call and store selectors set around a request. */
extern int32_t PGR0Busy, PGR1Busy, PGArgRegsBusy, PGCopyWithoutCode;
extern int32_t PGPinnedRegister[2];

void pgLruUnlink(int32_t slot);
void pgLruAppend(int32_t slot);
void pgLruReplace(int32_t old_slot, int32_t new_slot);
int32_t pgLruHead(void);

int32_t PGRegCode(int32_t reg);
void pgResetRegisterState(void);
void pgSetRegister(int32_t state, int32_t reg, ILNode* node, int32_t attr);
void pgClearRegister(int32_t reg);
int32_t pgGetFreeRegister(int32_t reg_class, int32_t keep);
void PGReleaseRegister(int32_t reg);
void PGReleaseAllRegisters(int32_t store, int32_t drop_temporaries);
void PGReleaseRegistersAtCall(void);
void PGFlushRegisters(void);
void PGCheckLRAOff(void);
void PGRequireRegister(ILNode* node, int32_t wanted, int32_t attr);
void PGRequireRegisterAs(ILNode* node, int32_t wanted, int32_t attr);
int32_t PGSearchRegister(ILNode* node, int32_t reg_class);
int32_t PGSearchRequiredRegister(ILNode* node, int32_t reg_class);
int32_t PGDefineRegister(ILNode* node, int32_t attr);
void PGFreeRegister(int32_t reg);
void PGFreeMultipleRegisters(ILNode* list);
void pgCopyRegToReg(int32_t reg_class, int32_t from, int32_t to, int32_t move);

#endif
