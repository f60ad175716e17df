/*
 * Merging of stores to adjacent memory in an innermost loop (MergeStoreForLoop
 * is declared with the other passes in moptcom.h); the steps of the pass.
 */
#ifndef BORVELKX_MOPT_MERGE_STORE_H
#define BORVELKX_MOPT_MERGE_STORE_H

#include <cstdint>
#include <vector>

struct ILNode;
struct Loop;
struct Object;

/* The distinct pointer Objects of a round's candidate stores, newest first. */
struct MergePointerCell {
    Object* Pointer;
    MergePointerCell* Next;
};
/* Two stores to merge: the first statement keeps the wider store. */
struct MergePair {
    ILNode* First;  /* the ASSIGN that becomes the wider store */
    ILNode* Second; /* the ASSIGN deleted */
    bool FirstIsLower;
};

void mergeStoreRound(Loop* loop, bool byte_phase);
bool isMergeStoreCandidate(ILNode* stmt, bool byte_phase, ILNode** target);
void addMergePointer(Object* pointer, MergePointerCell** list);
void mergeStoresOfPointer(Object* pointer, Loop* loop, bool byte_phase);
bool isMergeablePointer(Object* pointer, Loop* loop, bool byte_phase, ILNode** update);
bool areAdjacentStores(ILNode* t1, ILNode* t2, bool* first_is_lower, bool byte_phase);
void mergeStorePair(std::vector<MergePair>& pairs, Loop* loop, bool byte_phase);
/* The constant of the merged store (of the merged type code): the first
 * constant goes to the lower address, by the target's byte order. */
ILNode* mergeStoreConstants(const ILNode* c1, const ILNode* c2, int32_t code, bool byte_phase);
int32_t mergedStoreTypeCode(int32_t code);

#endif
