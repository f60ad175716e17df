/*
 * The loop optimizer's tree simplification and its MAX/MIN/ABS conversion,
 * which the middle-level optimizer's scope passes call as well.
 */
#ifndef BORVELKX_HOPT_HOPT_SIMPLIFY_H
#define BORVELKX_HOPT_HOPT_SIMPLIFY_H

#include <cstdint>

struct ILNode;

/* MAX/MIN/ABS conversion of the scope (with the flag, also the conditionals it
 * makes unnecessary). */
void Max_Conversion(int32_t delete_blocks);

/* The tree folded and simplified; the node now in its place (a tree without
 * parent may get a new root). */
ILNode* Hopt_SimplifyExp(ILNode* tree);
/* The same for a tree that hangs in no statement: no rewrite registers
 * reference points then. */
ILNode* Hopt_SimplifyDetachedExp(ILNode* tree);

#endif
