/*
 * Working collections of the software pipeliner and the prefetch pass: the
 * growable Vector of pointers, the unordered BAG on it, the fixed Stack and
 * the chained MSHashTable.  All of them live in the typed allocator and never
 * own what their elements point to (except through a hash table's release
 * function).  Misuse is an internal error; no index error reads or writes
 * out of range.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_VECTOR_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_VECTOR_H

#include <cstdint>

struct ILNode;

struct Vector {
    int32_t lastIndex;
    int32_t capacity;
    void** elements;
};

struct BAG {
    Vector* vector;
};

struct Stack {
    int32_t depth;
    int32_t capacity;
    void* slots[1]; /* capacity slots */
};

typedef int32_t (*MSHashFunction)(void* key);
typedef int32_t (*MSCompareFunction)(void* element, void* key);
typedef void (*MSReleaseFunction)(void* element);

struct MSHashEntry {
    MSHashEntry* next;
    void* element;
};

struct MSHashTable {
    MSHashFunction hash;
    MSCompareFunction compare;
    MSReleaseFunction release;
    int32_t buckets;
    MSHashEntry* chains[1]; /* buckets chains */
};

struct MSHashIterator {
    MSHashTable* table;
    int32_t bucket;
    MSHashEntry* entry;
};

typedef int32_t (*VectorCompare)(void* a, void* b);
typedef int32_t (*BagMatch)(void* x, void* element);

Vector* Vector_Create(int32_t capacity);
void Vector_Delete(Vector* v);
void* Vector_At(const Vector* v, int32_t i);
int32_t Vector_Size(const Vector* v);
void Vector_Put(Vector* v, int32_t i, void* x);
void Vector_Extend(Vector* v, int32_t i);
void Vector_SetSize(Vector* v, int32_t n);
void Vector_Sort(Vector* v, VectorCompare compare);
void Vector_SortRange(Vector* v, int32_t lo, int32_t hi, VectorCompare compare);
void Vector_Swap(Vector* v, int32_t i, int32_t j);

BAG* BAG_Create(int32_t capacity);
void BAG_Delete(BAG* bag);
int32_t BAG_Size(const BAG* bag);
void* BAG_At(const BAG* bag, int32_t i);
void BAG_Add(BAG* bag, void* x);
int32_t BAG_Remove(BAG* bag, void* x, BagMatch match);
void BAG_Clear(BAG* bag);
void* BAG_Find(const BAG* bag, void* x, BagMatch match);
void BAG_Sort(BAG* bag, VectorCompare compare);
BAG* BAG_Copy(const BAG* bag);
/* Whether the leaf's data-flow object is in the BAG held in the record's third field. */
int32_t BAG_ContainsVariable(const ILNode* leaf, void* const* record);

Stack* Stack_Create(int32_t capacity);
void Stack_Delete(Stack* s);
int32_t Stack_Depth(const Stack* s);
void Stack_Push(Stack* s, void* x);
void* Stack_Pop(Stack* s);
void* Stack_At(const Stack* s, int32_t i);

MSHashTable* MSHashTable_Create(int32_t buckets, MSHashFunction hash, MSCompareFunction compare, MSReleaseFunction release);
void MSHashTable_Delete(MSHashTable* t);
void* MSHashTable_Find(const MSHashTable* t, void* key);
MSHashEntry* MSHashTable_Insert(MSHashTable* t, void* x);
void MSHashIterator_Init(MSHashIterator* it, MSHashTable* t);
void* MSHashIterator_Next(MSHashIterator* it);

#endif
