/*
 * Work arrays obtained at run time: the transformations that expand a
 * scalar of a loop into one element per iteration register their arrays
 * here, and the caller places a call of _tk_autoalloc in front of the
 * outermost loop around which the element count stays the same and a call
 * of _tk_autofree behind it.  One loop is handled at a time.
 */
#ifndef BORVELKX_HOPT_HOPT_AUTOALLOC_H
#define BORVELKX_HOPT_HOPT_AUTOALLOC_H

#include <cstdint>

struct DictSymbol;
struct ILNode;
struct Loop;
struct Object;
struct TypePair;

/* Empties the registry and finds, for the loop, the placement loop and the
 * element count (a constant, or a temporary set to MAX(count, 0) at the end
 * of the placement loop's preheader).  A loop without a constant step is an
 * internal error. */
void Hopt_PrepareWorkArrays(Loop* loop);
/* The array goes to the head of the registry; its symbol must have the
 * base symbol (the pointer) the allocating call fills. */
void Hopt_RegisterWorkArray(Object* array);
void Hopt_RegisterWorkArraySymbol(DictSymbol* array);
/* A work array of run-time storage for elements of the type and byte
 * size: a new local pointer of the function, and the array shape read
 * through it, whose symbol is returned with the pointer as its base. */
DictSymbol* Hopt_MakeWorkArraySymbol(TypePair element_type, int32_t element_size);
/* The base of an element of such an array: its pointer cast to its shape. */
ILNode* Hopt_MakeWorkArrayBase(DictSymbol* array);
/* The calls can stand around the loop's placement loop: its preheader
 * only enters it and only it reaches its exit block. */
bool Hopt_CanPlaceAutoAllocCalls(Loop* loop);
/* The allocating (1) or releasing (0) call over every registered array,
 * newest first: the count, then per array its base and its byte size. */
ILNode* Hopt_MakeAutoAllocCall(int32_t allocate);
/* The allocating call at the end of the placement loop's preheader and the
 * releasing call at the start of the block it exits to, reported for the
 * loop.  A placement loop without preheader or exit block is an internal
 * error. */
void Hopt_InsertAutoAllocCalls(Loop* loop);
/* The runtime gives a null pointer for a block larger than what is left
 * of its area: a copy of the loop as it was before its work arrays (whose
 * header is returned; its blocks are not reached yet) runs instead when
 * any of them was not given.  Null when a block cannot be copied. */
struct BBlock;
BBlock* Hopt_CopyLoopWithoutWorkArrays(Loop* loop);
/* Tests on the edge from the loop's preheader to its header, one per
 * registered array: the loop is entered when every pointer the allocating
 * call filled is not null, otherwise the copy's header.  The releasing
 * call stays on both paths, as the runtime gives nothing back for a null
 * pointer and takes back a block given with every block after it. */
void Hopt_GuardWorkArrayLoop(Loop* loop, BBlock* copy_header);
/* A new numbered compiler variable of the ATTR code. */
Object* Hopt_NewTempObject(int32_t attr_code);
/* A use of the symbol's Object. */
ILNode* Hopt_MakeUseOfSymbol(DictSymbol* symbol);

/* What the registry holds now, for the callers that place the calls. */
int32_t Hopt_WorkArrayCount(void);
Loop* Hopt_WorkArrayPlacementLoop(void);
/* The element count when it is a constant (true), else false. */
bool Hopt_WorkArrayConstCount(int64_t* count);
/* The temporary holding a count that is not constant, else none. */
Object* Hopt_WorkArrayCountTemp(void);
/* Empties the registry (the cells are freed). */
void Hopt_ClearWorkArrays(void);

#endif
