/*
 * The query of the global copy propagation that the backward copy passes
 * share.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTCOPY_GLOBAL_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTCOPY_GLOBAL_H

#include <cstdint>

struct ILNode;
struct Object;

/* 1 when the Object's value is dead just after the reference's statement. */
int32_t isObjectDeadAfterNode(Object* object, const ILNode* node);

#endif
