/*
 * How a basic block is left: the block at the end of its first successor
 * edge of a kind, and the kind of its exit as the dumps and the loop
 * optimizer classify it.
 */
#ifndef BORVELKX_HOPT_HOPT_EDGES_H
#define BORVELKX_HOPT_HOPT_EDGES_H

#include <cstdint>

struct BBlock;

enum HoptExitKind {
    HOPT_EXIT_OTHER = 1,
    HOPT_EXIT_BRANCH = 2, /* a TAKEN or NOT_TAKEN edge */
    HOPT_EXIT_SWITCH = 3,
    HOPT_EXIT_UNCOND = 4,
    HOPT_EXIT_NONE = 5
};

/* The block at the end of the first successor edge of that kind; a block
 * without one is an internal error. */
BBlock* Hopt_GetSuccOfEdgeKind(const BBlock* block, int32_t edge_kind);
/* Answered from the first successor edge whose kind is 0 to 4. */
int32_t Hopt_GetBBlockExitKind(const BBlock* block);

#endif
