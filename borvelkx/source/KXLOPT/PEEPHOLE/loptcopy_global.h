/*
 * The queries and path checks of the global copy propagation that the
 * backward copy passes and its other neighbours share.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTCOPY_GLOBAL_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTCOPY_GLOBAL_H

#include <cstdint>

struct ILNode;
struct Object;

/* 1 when the Object's value is dead just after the reference's statement. */
int32_t isObjectDeadAfterNode(Object* object, const ILNode* node);
/* A statement from the later reference's back to the earlier one's, both
 * included and through single predecessors, holds an immediate still to be
 * revised (mode 0: R0 may be borrowed) or is a branch table (mode 1: R0 and
 * R1 are taken). */
int32_t hasObstacleStmtUpward(const ILNode* d, const ILNode* u, int32_t mode);

#endif
