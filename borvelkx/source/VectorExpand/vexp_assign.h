/*
 * Array statements as loop nests: the second pass of the vector expansion,
 * which runs every statement that still computes an array as a whole once per
 * element inside counted loops over index temporaries, and the loop builders
 * that the intrinsic and constructor expansions share with it.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_ASSIGN_H
#define BORVELKX_VECTOREXPAND_VEXP_ASSIGN_H

#include <cstdint>

struct ArrayDict;
struct BBlock;
struct Csym;
struct ILNode;

/* The second pass on one statement body. */
void VectorExpand_Pass2Stmt(ILNode* stmt);

/* Runs stmt (through end, the last statement of the body) once per element of
 * the shape of shape_node; gives back the index temporaries (null-terminated,
 * record 1 first).  The subscript position skip (1-based, -1 for none) stays a
 * section. */
ILNode** VectorExpand_ExpandArrayAssign(ILNode* stmt, ILNode* shape_node, ILNode* end, int32_t skip);
/* Rewrites an array-valued expression in place into the element the indices
 * select. */
void VectorExpand_SubstituteIndices(ILNode* expression, ILNode** temps, int32_t skip);

/* IF (index <= extent of record d). */
ILNode* VectorExpand_MakeLoopTest(ILNode* index, const ArrayDict* shape, int32_t d);
/* Makes the blocks and edges of one counted loop: init before the body, the
 * increment and the test after it. */
void VectorExpand_BuildLoop(ILNode* init, ILNode* increment, ILNode* test, ILNode* extent, Csym* line);
/* The test before the loop nest of stmt (or of its mask) that skips the nest
 * when some extent is 0. */
void VectorExpand_MakeZeroTripGuard(ILNode* stmt, const ArrayDict* shape, ILNode* mask, ILNode* end);
/* The mask statement becomes a test of the mask element that skips to skip_to. */
void VectorExpand_MakeMaskTest(ILNode* mask, ILNode* skip_to, ILNode** temps);
/* The five-word loop record of a loop's header block: index, start, end,
 * step, trip count. */
ILNode** VectorExpand_NewLoopParams(ILNode* index, ILNode* start, ILNode* end, ILNode* step, ILNode* trips);

#endif
