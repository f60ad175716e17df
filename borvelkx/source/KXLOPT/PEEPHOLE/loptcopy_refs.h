/*
 * The aggressive local copy propagation on reference points (optimizable
 * register leaves).
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTCOPY_REFS_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTCOPY_REFS_H

#include <cstdint>

struct ILNode;

void LoptAggressiveCopyPropagationOnRefs(void);

/* The copy-statement list of the copy passes: the copies a pass visits, so
 * that the copies of a register into itself among them go at its end.
 * begin makes an empty list, end forgets it; addCopyStmt appends a
 * statement (0 when there is no list), extractCopyStmtFromList takes off the
 * one added last (when that copy goes). */
void beginCopyStmtList(void);
void endCopyStmtList(void);
int32_t addCopyStmt(ILNode* stmt);
void extractCopyStmtFromList(void);
/* Deletes every listed copy of a register into itself. */
void deleteSameRegisterCopies(void);
/* 1 for a copy (INT_COPY, FLOAT_COPY, SPECIAL_COPY, or a DSP copy whose
 * flags nothing reads) whose two sides are one register and part. */
int32_t isSameRegisterCopy(const ILNode* stmt);

#endif
