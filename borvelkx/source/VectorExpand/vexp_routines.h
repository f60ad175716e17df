/*
 * What the vector expansion makes once per unit: the symbols of the runtime
 * routines its modules call by symbol, and the starting values of the maximum
 * and minimum searches that need constants of their own.  Each is made on
 * first use in a unit and kept until its module's reset.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_ROUTINES_H
#define BORVELKX_VECTOREXPAND_VEXP_ROUTINES_H

#include <cstdint>

struct DictSymbol;
struct ILNode;

/* The routine symbols: functions of class STATIC, compiler-generated;
 * all but _tk_count and _tk_conjg of the void type. */
DictSymbol* VectorExpand_AutoAllocSymbol(void);   /* _tk_autoalloc */
DictSymbol* VectorExpand_AutoFreeSymbol(void);    /* _tk_autofree */
DictSymbol* VectorExpand_CountSymbol(void);       /* _tk_count */
DictSymbol* VectorExpand_AutoReallocSymbol(void); /* _tk_autorealloc */
DictSymbol* VectorExpand_ConjgSymbol(void);       /* _tk_conjg */

/* CONST nodes of the ATTR code: where a maximum search and a minimum search
 * start.  The 8-byte integer and 16-byte real values are new constants made
 * once per unit; a code without such a value is an internal error. */
ILNode* VectorExpand_MaxValInit(int32_t code);
ILNode* VectorExpand_MinValInit(int32_t code);

/* The unit switch clears each module's symbols, in this order, before
 * VectorExpand_Reset (which clears the library-call caches). */
void VectorExpand_ResetAllocState(void);
void VectorExpand_ResetShapeState(void);
void VectorExpand_ResetConstructorState(void);

#endif
