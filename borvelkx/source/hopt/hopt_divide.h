/*
 * Division of statements that load more floating-point array elements than
 * the preload limit allows: a part of the right-hand side goes into an
 * assignment of its own in front of the statement, its result kept in the
 * assigned element itself or in a new temporary.  Loop distribution can then
 * cut the body between the two.
 */
#ifndef BORVELKX_HOPT_HOPT_DIVIDE_H
#define BORVELKX_HOPT_HOPT_DIVIDE_H

#include <cstdint>

struct ILNode;
struct Loop;

/* The room of the preload table; a limit above it plus one is refused. */
enum { HOPT_PRELOAD_TABLE_ROOM = 512 };

/* The distinct floating array elements the tree reads (a complex one counts
 * twice); the second form counts every element, assigned ones too. */
int32_t Hopt_CountStmtPreloads(const ILNode* tree);
int32_t Hopt_CountAllPreloads(const ILNode* tree);
/* For the distribution of loops that are not simple: divides the statement
 * until it is under the limit; the statement that now comes first. */
ILNode* Hopt_DivideStmtForNonSimple(ILNode* statement, Loop* loop);
/* For the ordinary distribution, with its own limit: one division; 1 when
 * the statement was divided, the new assignment stored through created. */
int32_t Hopt_DivideStmtForDistribution(ILNode* statement, Loop* loop, int32_t limit, ILNode** created);

#endif
