/*
 * The framework's intrusive hash table: the objects carry their own chain
 * link, the table hashes keys and compares them with objects through the
 * routines it was made with.
 */
#include "IP_FRAME/fw_common.h"

#include "BackMain/logical_error.h"

// The routines stored here drive the later calls: compare receives the key first and the object
// second, and hash must return an index below size, because lookups, inserts and removals index
// bucket without a check.
FW_HASHTABLE* FW_CreateHashTable(MemSection* section, uint32_t size, bool (*compare)(const void*, const void*),
                                 void* (*get_next)(const void*), void (*set_next)(void*, void*),
                                 uint32_t (*hash)(const void*, const FW_HASHTABLE*))
{
    auto* t = static_cast<FW_HASHTABLE*>(AllocSectionMemZero(section, (int32_t)sizeof(FW_HASHTABLE)));
    // A size of 0 becomes 1, so the hash routines' modulo never divides by zero.
    t->size = size ? size : 1;
    t->compare = compare;
    t->get_next = get_next;
    t->set_next = set_next;
    t->hash = hash;
    t->bucket = static_cast<void**>(AllocSectionMemZero(section, (int32_t)(sizeof(void*) * t->size)));
    return t;
}

void* FW_GetHashTable(const void* key, const FW_HASHTABLE* table)
{
    for (void* o = table->bucket[table->hash(key, table)]; o; o = table->get_next(o))
        if (table->compare(key, o))
            return o;
    return nullptr;
}

// Duplicate keys are not looked for. Inserting A, B, C into one bucket gives the chain A, C, B,
// and a lookup returns the first equal object in that order.
void* FW_SetHashTable(const void* key, void* object, FW_HASHTABLE* table)
{
    void*& head = table->bucket[table->hash(key, table)];
    if (!head) {
        table->set_next(object, nullptr);
        head = object;
    } else {
        /* second in the chain */
        table->set_next(object, table->get_next(head));
        // This must follow the line above: linking head first would make the object its own
        // successor and lose the rest of the chain.
        table->set_next(head, object);
    }
    ++table->count;
    return object;
}

// Unlinks and returns the first object whose key compares equal; the object argument appears only
// in the failure message.
void* FW_UnsetHashTable(const void* key, void* object, FW_HASHTABLE* table)
{
    void** link = &table->bucket[table->hash(key, table)];
    void* prev = nullptr;
    for (void* o = *link; o; prev = o, o = table->get_next(o)) {
        if (!table->compare(key, o))
            continue;
        if (prev)
            table->set_next(prev, table->get_next(o));
        else
            *link = table->get_next(o);
        --table->count;
        return o;
    }
    std::printf("Warning:Key(%lx)Object(%lx)is not UnsetHashed...\n", (unsigned long)(uintptr_t)key,
                (unsigned long)(uintptr_t)object);
    std::fflush(stdout);
    LogicalError("IP_FRAME/fw_hash", __LINE__, 1, "UnsetHash Failed...", nullptr);
}

void FW_WalkHashTable(void (*proc)(void* object, void* arg), const FW_HASHTABLE* table, void* arg)
{
    for (uint32_t b = 0; b < table->size; ++b)
        for (void* o = table->bucket[b]; o;) {
            // The successor is read first, so proc may unlink or free the object it is given.
            void* next = table->get_next(o);
            proc(o, arg);
            o = next;
        }
}

// The key points to a 32-bit value whose four bytes are added: 0x01020304 gives 10, which is
// bucket 2 of 8.
uint32_t FW_Hash_Int(const void* key, const FW_HASHTABLE* table)
{
    const uint32_t k = *static_cast<const uint32_t*>(key);
    const uint32_t sum = (k & 0xFFu) + ((k >> 8) & 0xFFu) + ((k >> 16) & 0xFFu) + (k >> 24);
    return sum % table->size;
}

uint32_t FW_Hash_String(const void* key, const FW_HASHTABLE* table)
{
    uint32_t sum = 0;
    // Characters count as signed, and their order does not matter: "ab" and "ba" both sum to 195,
    // bucket 3 of 64.
    for (const char* p = static_cast<const char*>(key); *p; ++p)
        sum += (uint32_t)(int32_t)(signed char)*p;
    return sum % table->size;
}
