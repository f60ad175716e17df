/*
 * Register numbering of pseudo-code: the register attribute table, the map
 * from the register allocator's LIL register numbers to register codes, and
 * the queries that turn a register-carrying LIL node into a register code, a
 * register type or an ATTR code.
 */
#ifndef BORVELKX_KXPSEUDOGEN_PG_REGS_H
#define BORVELKX_KXPSEUDOGEN_PG_REGS_H

#include <cstdint>

struct ILNode;

/* Register attribute classes. */
enum {
    RCLASS_GENERAL = 0, RCLASS_SINGLE = 1, RCLASS_DOUBLE = 2, RCLASS_XSINGLE = 3, RCLASS_XDOUBLE = 4,
    RCLASS_VECTOR = 5, RCLASS_MATRIX = 6, RCLASS_CONTROL = 7, RCLASS_DSP = 11
};
/* Register types of the selectors. */
enum { RTYPE_GENERAL = 0, RTYPE_SINGLE = 1, RTYPE_DOUBLE = 2, RTYPE_EXTENDED = 3, RTYPE_CONTROL = 7, RTYPE_DSP = 9 };

struct PGRegisterAttribute {
    int8_t reg_class;
    int8_t callee_saved;
    int8_t allocatable;
};
extern PGRegisterAttribute PG_RegisterAttributes[101];
extern const int16_t PG_LilToCode[102];

int32_t PGRequiredRegNo(const ILNode* node);
int32_t PGGetRegisterType(const ILNode* node);
int32_t PGGetAttrCode(const ILNode* node);
int32_t PGAttrRegisterType(int32_t attr);
int32_t PGStoreCompleterCode(int32_t completer);
void PGInitRegisterTables(void);
void PGReserveRegisters(const char* const* names, int32_t n_general, int32_t n_float);

/* The class of a register code (-1 for no register). */
int32_t PG_RegisterClass(int32_t reg);
int32_t PG_IsAllocatable(int32_t reg);

/* The even and odd single halves of a double register (the even one holds
 * the high word). */
inline int32_t PGEvenHalf(int32_t dr) { return 2 * dr - 51; }
inline int32_t PGOddHalf(int32_t dr) { return 2 * dr - 50; }

#endif
