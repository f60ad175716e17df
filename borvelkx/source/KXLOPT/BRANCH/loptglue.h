/*
 * Branch prediction and gluing (the pass entries are in lopt_passes.h).
 */
#ifndef BORVELKX_KXLOPT_BRANCH_LOPTGLUE_H
#define BORVELKX_KXLOPT_BRANCH_LOPTGLUE_H

#include <cstdint>
#include <vector>

struct BBlock;
struct ILNode;

/* The static prediction of a CONDITIONAL. */
enum { PREDICT_DEFAULT = 0, PREDICT_TAKEN = 1, PREDICT_NOT_TAKEN = 2 };
/* The most statements one gluing attempt gathers. */
enum { GLUE_LIST_LIMIT = 5 };

/* Writes the prediction of the block's conditional from its edges; 1 when
 * one was written. */
int32_t setPredictionBit(BBlock* b);
/* An assignment to anything but the stack pointer, or a compare. */
int32_t isGluingOperation(const ILNode* stmt);
int32_t gluing(BBlock* b);
/* Appends the fall-through successors of p to it while their statements are
 * gluing operations and the list holds at most the limit; 1 when something
 * was glued. */
int32_t gluingNextBBlock(BBlock* p, std::vector<const ILNode*>* glue);

#endif
