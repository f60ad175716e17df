/*
 * What storage allocation asks of the loop optimizer: its reallocation of a
 * dictionary's data against cache and bank conflicts, the assumed cache size,
 * the conflict test of two array starts, and the access record it keeps of an
 * array (a count and five words per access).
 */
#ifndef BORVELKX_HOPT_CACHE_CONFLICT_H
#define BORVELKX_HOPT_CACHE_CONFLICT_H

#include <cstdint>

struct DictSymbol;
struct FunctionRecord;

struct HoptAccessRecord {
    int32_t count;
    const int32_t (*entries)[5];
};

/* Moves the arrays of a storage record's BSS, common-block and automatic
 * lists up inside their sections (see hopt_reallocate.cpp); the unit's
 * file-scope record has no automatic list of its own. */
void Reallocation_for_Cache_Conflict_Reduction(FunctionRecord* dict);
/* The loop optimizer runs and one of the reallocations is asked for. */
bool Hopt_IsReallocationActive(void);
/* The boundary (bytes) and offset the symbol will have once the
 * reallocation has run; false for no symbol. */
bool Hopt_SymbolBoundary(const DictSymbol* symbol, int32_t* boundary, int32_t* offset);
/* The symbol is on the storage list of the current function or the unit. */
bool Hopt_IsInStaticList(const DictSymbol* symbol);
int32_t Cache_Size(void);
bool Cache_Conflicts(int32_t distance, int32_t weight, int32_t element_size);
/* The first cache level's size and line size in bytes (the options
 * cache_size and line_size in place of the model's), 0 without a cache. */
int32_t Hopt_CacheSizeBytes(void);
int32_t Hopt_CacheLineSize(void);
/* Two accesses distance bytes apart fall on the same sets of a way, within a
 * line plus the element and the tolerance. */
bool Hopt_IsConflictDistance(int64_t distance, int64_t tolerance, int32_t element_size);
/* The same on given parameters; a way of no bytes conflicts with nothing. */
bool Hopt_ConflictAtDistance(int64_t distance, int64_t tolerance, int32_t element_size, int64_t way_size,
                             int32_t line_size);
/* Would c more copies of the body at the nest level make the references of
 * the set conflict: 0 no, 1 yes, 2 not known (an unknown extent or step). */
struct UniformSet;
int32_t Hopt_UnrollConflict(const UniformSet* set, int32_t level, int32_t copies);
/* Tries 1 .. maximum - 1 extra copies; on 1, *copies is the count of copies
 * at which the references first conflict.  2 when no try found a conflict
 * and one could not tell. */
int32_t Hopt_UnrollConflictCopies(const UniformSet* set, int32_t level, int32_t maximum, int32_t* copies);
/* The same up to the level's constant trip count when below 6, else 5. */
int32_t Hopt_UnrollConflictOfLevel(const UniformSet* set, int32_t level);
/* The byte distance of two references to one array in the loop, when the
 * differences of their subscripts are known constants: true and the
 * distance.  Hopt_RefDistance answers false on a model without a cache. */
struct ILNode;
struct Loop;
bool Hopt_RefDistanceInLoop(const ILNode* r1, const ILNode* r2, const Loop* loop, int64_t* distance);
bool Hopt_RefDistance(const ILNode* r1, const ILNode* r2, const Loop* loop, int64_t* distance);
/* Do the two references compete for one cache set: 0 no, 1 yes, 2 not
 * known (other arrays, or no known distance). */
int32_t Hopt_RefCacheConflict(const ILNode* r1, const ILNode* r2);
/* The access record of an array, or none when the loop optimizer made none. */
const HoptAccessRecord* Hopt_ArrayAccessRecord(const DictSymbol* symbol);

#endif
