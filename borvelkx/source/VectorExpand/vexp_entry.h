/*
 * The vector expansion's phase driver: the entry the function driver calls,
 * the walk over blocks and statements that runs the two passes, the dump, and
 * the integer value of a dictionary constant that its modules read bounds,
 * counts and DIM values with.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_ENTRY_H
#define BORVELKX_VECTOREXPAND_VEXP_ENTRY_H

#include <cstdint>

struct BBlock;
struct Csym;
struct HashTable;
struct ILNode;

/* Runs the phase on the current function. */
void VectorExpand(void);

/* The two passes the walk runs: pass 1 on a block, pass 2 on one statement. */
struct VexpPasses {
    void (*pass1_block)(BBlock* block);
    void (*pass2_stmt)(ILNode* stmt);
};
/* The phase with the given passes (VectorExpand runs it with its own). */
void VectorExpand_Run(const VexpPasses& passes);

/* The statement-to-line cache of the function being expanded; none outside
 * the phase. */
extern HashTable* VectorExpandLineCache;

/* The value of a constant of 1, 2 or 4 bytes (sign-extended when it is
 * signed), or the low 32 bits of one of 8 bytes. */
int32_t VectorExpand_ConstValue(const Csym* c);

#endif
