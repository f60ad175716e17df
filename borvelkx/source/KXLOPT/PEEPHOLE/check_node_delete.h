/*
 * Whether the later of two statements of one block may be deleted because
 * it repeats what the earlier one did: nothing between them may define what
 * either statement defines or uses.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_CHECK_NODE_DELETE_H
#define BORVELKX_KXLOPT_PEEPHOLE_CHECK_NODE_DELETE_H

#include <cstdint>

struct ILNode;

/* F and S are statement heads of one block, F before S: -1 when S may be
 * deleted, 0 otherwise. */
int32_t checkNodeDelete(ILNode* f, ILNode* s);

/* The condition flags of the last check (bits 0-6). */
extern uint32_t nodeDeleteFlags;
enum {
    DELETE_F_DEF = 1, DELETE_F_DEF_UNTRACKED = 2, DELETE_F_USE = 4, DELETE_S_DEF = 8, DELETE_S_USE = 16,
    DELETE_S_DEF_UNTRACKED = 32, DELETE_ARRAY = 64
};

#endif
