/*
 * Hash tables of the back end: a 32-bit word, or a pair of words, mapped to a
 * 32-bit word (a number or a pointer).  A table lives in a memory section named at
 * creation and never frees or grows: the expected size given at creation fixes the
 * bucket count for the table's life, and the table dies with its section.
 */
#ifndef BORVELKX_BACKMAIN_HASH_MGR_H
#define BORVELKX_BACKMAIN_HASH_MGR_H

#include <cstdint>

#include "MEM/mem_mgr.h"

/* Keys and values are machine words so that a table can hold host pointers. */
typedef uintptr_t HashWord;

struct HashEntry {
    HashEntry* next;
    HashWord key;
    HashWord value;
};

struct PairHashEntry {
    PairHashEntry* next;
    HashWord key1;
    HashWord key2;
    HashWord value;
};

struct HashTable {
    MemSection* section;   /* null after HashDestroy */
    uint32_t bucket_count; /* 0 after HashDestroy */
    void** buckets;        /* chain heads (HashEntry or PairHashEntry) */
};

typedef uint32_t (*HashFunction)(HashWord key);
typedef int (*HashEqualFunction)(HashWord stored_key, HashWord sought_key);

uint32_t Hash_BucketCountFor(int32_t expected_entries);
uint32_t Hash_BucketIndex(const HashTable* table, uint32_t hash);
uint32_t Hash_WordHash(HashWord key);

HashTable* HashCreate(int32_t expected_entries, MemSection* section);
void HashInsert(HashTable* table, HashWord key, HashWord value);
HashEntry* HashLookupEntry(HashTable* table, HashWord key, HashEntry** predecessor);
HashWord HashLookup(HashTable* table, HashWord key);
void HashRemove(HashTable* table, HashWord key);
void HashDestroy(HashTable* table);

void HashInsertCustom(HashTable* table, HashWord key, HashWord value, HashFunction hash, HashEqualFunction equal);
HashEntry* HashLookupEntryCustom(HashTable* table, HashWord key, HashEntry** predecessor, HashFunction hash,
                                 HashEqualFunction equal);
HashWord HashLookupCustom(HashTable* table, HashWord key, HashFunction hash, HashEqualFunction equal);

HashTable* PairHashCreate(int32_t expected_entries, MemSection* section);
void PairHashInsert(HashTable* table, HashWord key1, HashWord key2, HashWord value);
PairHashEntry* PairHashLookupEntry(HashTable* table, HashWord key1, HashWord key2, PairHashEntry** predecessor);
HashWord PairHashLookup(HashTable* table, HashWord key1, HashWord key2);
void PairHashRemove(HashTable* table, HashWord key1, HashWord key2);

#endif
