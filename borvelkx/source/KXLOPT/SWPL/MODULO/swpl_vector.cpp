/*
 * Vector, BAG, Stack and MSHashTable of the software pipeliner.  A vector
 * grows only through Vector_Put, by the index plus 20 slots, and never
 * shrinks its array; a BAG keeps its slots packed by moving the last slot
 * into a hole.
 */
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"

#include <cstddef>
#include <cstdlib>

namespace {

const char* const kVectorLabel = "VectorImplementation";
const char* const kElementLabel = "VectorElementImplementation*";
const char* const kBagLabel = "BAGImplementation";
const char* const kStackLabel = "StackImplementation*";
const char* const kHashLabel = "MSHashTableImplementation*";
const char* const kEntryLabel = "MSHashEntryImplementation";

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

void** newElements(int32_t capacity)
{
    auto** e = static_cast<void**>(SwplMem_Alloc(capacity * static_cast<int32_t>(sizeof(void*)) + 24, kElementLabel));
    for (int32_t i = 0; i < capacity; ++i) e[i] = nullptr;
    return e;
}

int32_t bucketOf(const MSHashTable* t, void* key)
{
    const int32_t h = t->hash ? t->hash(key) : static_cast<int32_t>(reinterpret_cast<uintptr_t>(key));
    return std::abs(h % t->buckets);
}

bool matches(const MSHashTable* t, void* element, void* key)
{
    return t->compare ? t->compare(element, key) == 0 : element == key;
}

bool bagMatches(BagMatch match, void* x, void* element) { return match ? match(x, element) != 0 : x == element; }

} // namespace

Vector* Vector_Create(int32_t capacity)
{
    auto* v = static_cast<Vector*>(SwplMem_Alloc(sizeof(Vector), kVectorLabel));
    v->lastIndex = -1;
    v->capacity = capacity;
    v->elements = newElements(capacity);
    return v;
}

void Vector_Delete(Vector* v)
{
    SwplMem_Free(v->elements, kElementLabel);
    SwplMem_Free(v, kVectorLabel);
}

void* Vector_At(const Vector* v, int32_t i)
{
    if (i < 0 || i > v->lastIndex) fail("vector index out of range");
    return v->elements[i];
}

int32_t Vector_Size(const Vector* v) { return v->lastIndex + 1; }

void Vector_Put(Vector* v, int32_t i, void* x)
{
    if (i < 0) fail("vector index out of range");
    if (i >= v->capacity) Vector_Extend(v, i);
    if (i >= v->capacity) fail("Vector index out of range");
    v->elements[i] = x;
    if (i > v->lastIndex) v->lastIndex = i;
}

void Vector_Extend(Vector* v, int32_t i)
{
    const int32_t capacity = i + 20;
    if (v->capacity >= capacity) fail("Not extend");
    void** e = newElements(capacity);
    for (int32_t k = 0; k < v->capacity; ++k) e[k] = v->elements[k];
    SwplMem_Free(v->elements, kElementLabel);
    v->elements = e;
    v->capacity = capacity;
}

void Vector_SetSize(Vector* v, int32_t n)
{
    if (n < 0 || n > v->capacity) fail("Vector size out of range");
    v->lastIndex = n - 1;
}

void Vector_Sort(Vector* v, VectorCompare compare) { Vector_SortRange(v, 0, v->lastIndex, compare); }

void Vector_SortRange(Vector* v, int32_t lo, int32_t hi, VectorCompare compare)
{
    while (lo < hi) {
        void* pivot = Vector_At(v, hi);
        int32_t i = lo - 1;
        int32_t j = hi;
        for (;;) {
            do ++i;
            while (i <= hi && compare(Vector_At(v, i), pivot) < 0);
            do --j;
            while (j >= lo && compare(Vector_At(v, j), pivot) > 0);
            if (i >= j) break;
            Vector_Swap(v, i, j);
        }
        Vector_Swap(v, i, hi);
        Vector_SortRange(v, lo, i - 1, compare);
        lo = i + 1;
    }
}

void Vector_Swap(Vector* v, int32_t i, int32_t j)
{
    void* x = Vector_At(v, i);
    Vector_Put(v, i, Vector_At(v, j));
    Vector_Put(v, j, x);
}

BAG* BAG_Create(int32_t capacity)
{
    auto* bag = static_cast<BAG*>(SwplMem_Alloc(sizeof(BAG), kBagLabel));
    bag->vector = Vector_Create(capacity);
    return bag;
}

void BAG_Delete(BAG* bag)
{
    Vector_Delete(bag->vector);
    SwplMem_Free(bag, kBagLabel);
}

int32_t BAG_Size(const BAG* bag) { return Vector_Size(bag->vector); }

void* BAG_At(const BAG* bag, int32_t i) { return Vector_At(bag->vector, i); }

void BAG_Add(BAG* bag, void* x)
{
    const int32_t size = BAG_Size(bag);
    for (int32_t i = 0; i < size; ++i)
        if (!Vector_At(bag->vector, i)) {
            Vector_Put(bag->vector, i, x);
            return;
        }
    Vector_Put(bag->vector, size, x);
}

int32_t BAG_Remove(BAG* bag, void* x, BagMatch match)
{
    const int32_t size = BAG_Size(bag);
    for (int32_t i = 0; i < size; ++i) {
        void* e = Vector_At(bag->vector, i);
        if (!e || !bagMatches(match, x, e)) continue;
        const int32_t last = size - 1;
        if (i != last) Vector_Put(bag->vector, i, Vector_At(bag->vector, last));
        Vector_Put(bag->vector, last, nullptr);
        Vector_SetSize(bag->vector, last);
        return 1;
    }
    return 0;
}

void BAG_Clear(BAG* bag)
{
    for (int32_t i = 0; i < BAG_Size(bag); ++i) Vector_Put(bag->vector, i, nullptr);
    Vector_SetSize(bag->vector, 0);
}

void* BAG_Find(const BAG* bag, void* x, BagMatch match)
{
    for (int32_t i = 0; i < BAG_Size(bag); ++i) {
        void* e = Vector_At(bag->vector, i);
        if (e && bagMatches(match, x, e)) return e;
    }
    return nullptr;
}

void BAG_Sort(BAG* bag, VectorCompare compare) { Vector_Sort(bag->vector, compare); }

BAG* BAG_Copy(const BAG* bag)
{
    BAG* copy = BAG_Create(BAG_Size(bag));
    for (int32_t i = 0; i < BAG_Size(bag); ++i) BAG_Add(copy, BAG_At(bag, i));
    return copy;
}

int32_t BAG_ContainsVariable(const ILNode* leaf, void* const* record)
{
    if (!leaf || (IL_Kind(leaf) != IL_LIL_OPT_ID && IL_Kind(leaf) != IL_LIL_OPT_TEMP) || !RP(leaf)) return 0;
    const auto* bag = static_cast<const BAG*>(record[2]);
    return BAG_Find(bag, RP_Object(leaf), nullptr) != nullptr;
}

Stack* Stack_Create(int32_t capacity)
{
    const int32_t size = static_cast<int32_t>(offsetof(Stack, slots)) + (capacity > 0 ? capacity : 1) * static_cast<int32_t>(sizeof(void*));
    auto* s = static_cast<Stack*>(SwplMem_Alloc(size, kStackLabel));
    s->depth = 0;
    s->capacity = capacity;
    return s;
}

void Stack_Delete(Stack* s) { SwplMem_Free(s, kStackLabel); }

int32_t Stack_Depth(const Stack* s) { return s->depth; }

void Stack_Push(Stack* s, void* x)
{
    if (s->depth >= s->capacity) fail("Stack over flow");
    s->slots[s->depth++] = x;
}

void* Stack_Pop(Stack* s)
{
    if (s->depth <= 0) fail("Stack under flow");
    return s->slots[--s->depth];
}

void* Stack_At(const Stack* s, int32_t i)
{
    if (i < 0 || i >= s->capacity) fail("stack index out of range");
    return s->slots[i];
}

MSHashTable* MSHashTable_Create(int32_t buckets, MSHashFunction hash, MSCompareFunction compare, MSReleaseFunction release)
{
    const int32_t size = static_cast<int32_t>(offsetof(MSHashTable, chains)) + (buckets > 0 ? buckets : 1) * static_cast<int32_t>(sizeof(void*));
    auto* t = static_cast<MSHashTable*>(SwplMem_Alloc(size, kHashLabel));
    t->hash = hash;
    t->compare = compare;
    t->release = release;
    t->buckets = buckets;
    for (int32_t i = 0; i < buckets; ++i) t->chains[i] = nullptr;
    return t;
}

void MSHashTable_Delete(MSHashTable* t)
{
    for (int32_t i = 0; i < t->buckets; ++i)
        for (MSHashEntry* e = t->chains[i]; e;) {
            MSHashEntry* next = e->next;
            if (t->release) t->release(e->element);
            SwplMem_Free(e, kEntryLabel);
            e = next;
        }
    SwplMem_Free(t, kHashLabel);
}

void* MSHashTable_Find(const MSHashTable* t, void* key)
{
    for (MSHashEntry* e = t->chains[bucketOf(t, key)]; e; e = e->next)
        if (matches(t, e->element, key)) return e->element;
    return nullptr;
}

MSHashEntry* MSHashTable_Insert(MSHashTable* t, void* x)
{
    auto* e = static_cast<MSHashEntry*>(SwplMem_Alloc(sizeof(MSHashEntry), kEntryLabel));
    const int32_t b = bucketOf(t, x);
    e->element = x;
    e->next = t->chains[b];
    t->chains[b] = e;
    return e;
}

void MSHashIterator_Init(MSHashIterator* it, MSHashTable* t)
{
    it->table = t;
    it->bucket = -1;
    it->entry = nullptr;
}

void* MSHashIterator_Next(MSHashIterator* it)
{
    if (it->entry) it->entry = it->entry->next;
    while (!it->entry) {
        if (it->bucket + 1 >= it->table->buckets) {
            it->bucket = it->table->buckets;
            return nullptr;
        }
        it->entry = it->table->chains[++it->bucket];
    }
    return it->entry->element;
}
