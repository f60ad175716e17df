/*
 * Chained hash tables with a fixed bucket count.  The bucket of a hash value h is
 * (h + (h >> 8)) mod bucket_count; new entries go to the end of their chain, so a
 * chain holds its keys in insertion order.
 */
#include "BackMain/hash_mgr.h"

#include "BackMain/logical_error.h"

namespace {

// The caller passes its own line, so the report names the entry point that was called. The null
// test comes first because the second test reads the table; a bucket count of 0 is the mark that
// HashDestroy leaves.
void check_table(const HashTable* table, int line)
{
    if (table == nullptr)
        LogicalError(__FILE__, line, 1, "ハッシュテーブルがNULLである", nullptr);
    if (table->bucket_count == 0)
        LogicalError(__FILE__, line, 1, "ハッシュテーブルがすでにDESTROYされている", nullptr);
}

HashTable* create_table(int32_t expected_entries, MemSection* section, int line)
{
    // Only exactly 0 is refused; a negative estimate passes and gets the smallest table.
    if (expected_entries == 0)
        LogicalError(__FILE__, line, 1, "0の大きさのハッシュテーブルは作成できない", nullptr);
    // The count is fixed for the table's life: an estimate of 200 gives 127 buckets, and entries
    // beyond the estimate only lengthen the chains.
    const uint32_t count = Hash_BucketCountFor(expected_entries);
    /* Header and buckets are one cleared block of the section. */
    const int32_t size = (int32_t)(sizeof(HashTable) + count * sizeof(void*));
    HashTable* table = static_cast<HashTable*>(AllocSectionMemZero(section, size));
    table->section = section;
    table->bucket_count = count;
    // The bucket array begins right behind the header, and the cleared block makes every chain
    // start empty.
    table->buckets = reinterpret_cast<void**>(table + 1);
    return table;
}

// On a hit, predecessor receives the entry before the match, or null when the match heads its
// chain. On a miss it receives the chain's last entry, or null for an empty chain. Insertion and
// removal rely on this to link without a second walk. A null equal compares the key words
// directly.
HashEntry* lookup_entry(HashTable* table, HashWord key, uint32_t hash, HashEntry** predecessor, HashEqualFunction equal)
{
    HashEntry* prev = nullptr;
    for (HashEntry* e = static_cast<HashEntry*>(table->buckets[Hash_BucketIndex(table, hash)]); e; e = e->next) {
        if (equal ? equal(e->key, key) != 0 : e->key == key) {
            if (predecessor)
                *predecessor = prev;
            return e;
        }
        prev = e;
    }
    if (predecessor)
        *predecessor = prev;
    return nullptr;
}

// A key already present only has its value replaced. The entry keeps its first key word, which can
// differ from the new one when equal compares more than the words.
void insert_entry(HashTable* table, HashWord key, HashWord value, uint32_t hash, HashEqualFunction equal)
{
    HashEntry* prev = nullptr;
    if (HashEntry* e = lookup_entry(table, key, hash, &prev, equal)) {
        e->value = value;
        return;
    }
    // Cleared memory leaves next null, which ends the chain once the entry is appended.
    HashEntry* e = static_cast<HashEntry*>(AllocSectionMemZero(table->section, (int32_t)sizeof(HashEntry)));
    e->key = key;
    e->value = value;
    if (prev)
        prev->next = e;
    else
        table->buckets[Hash_BucketIndex(table, hash)] = e;
}

} // namespace

// Each limit belongs to the larger size: 149 gives 31 buckets, 150 gives 127. For estimates below
// 15000 this keeps the average chain at about five entries or fewer. The counts are primes.
uint32_t Hash_BucketCountFor(int32_t n)
{
    if (n < 150)
        return 31;
    if (n < 500)
        return 127;
    if (n < 1500)
        return 307;
    if (n < 5000)
        return 997;
    if (n < 15000)
        return 3001;
    return 10007;
}

uint32_t Hash_BucketIndex(const HashTable* table, uint32_t h)
{
    // With 31 buckets, h = 0x1234 gives 4660 + 18 = 4678, and so bucket 28. The sum wraps at 32
    // bits before the remainder is taken. bucket_count must not be 0.
    return (uint32_t)(h + (h >> 8)) % table->bucket_count;
}

uint32_t Hash_WordHash(HashWord key)
{
    /* Keys wider than 32 bits (host pointers) fold their high half into the low
     * one, so that pointers differing only above bit 31 still spread. */
    const uint64_t k = (uint64_t)key;
    // For example, 0x100000005 becomes 5 ^ 1 = 4, while a key below 2^32 is its own hash.
    return (uint32_t)k ^ (uint32_t)(k >> 32);
}

HashTable* HashCreate(int32_t expected_entries, MemSection* section)
{
    return create_table(expected_entries, section, __LINE__);
}

HashEntry* HashLookupEntry(HashTable* table, HashWord key, HashEntry** predecessor)
{
    return lookup_entry(table, key, Hash_WordHash(key), predecessor, nullptr);
}

void HashInsert(HashTable* table, HashWord key, HashWord value)
{
    check_table(table, __LINE__);
    insert_entry(table, key, value, Hash_WordHash(key), nullptr);
}

HashWord HashLookup(HashTable* table, HashWord key)
{
    check_table(table, __LINE__);
    HashEntry* e = HashLookupEntry(table, key, nullptr);
    // 0 means absent but may also be a stored value; HashLookupEntry tells the two apart.
    return e ? e->value : 0;
}

void HashRemove(HashTable* table, HashWord key)
{
    check_table(table, __LINE__);
    HashEntry* prev = nullptr;
    HashEntry* e = HashLookupEntry(table, key, &prev);
    if (!e)
        return;
    // The entry is only unlinked; its memory stays with the section. Without a predecessor it was
    // the head, so the bucket itself must move on.
    if (prev)
        prev->next = e->next;
    else
        table->buckets[Hash_BucketIndex(table, Hash_WordHash(key))] = e->next;
}

// Releases nothing: the header, buckets and entries remain in their section. Clearing the count is
// what lets check_table recognise later use.
void HashDestroy(HashTable* table)
{
    table->section = nullptr;
    table->bucket_count = 0;
}

// Every call on one table must use the same hash and equal, and keys that compare equal must hash
// alike; otherwise the search walks the wrong chain and a duplicate entry can arise.
void HashInsertCustom(HashTable* table, HashWord key, HashWord value, HashFunction hash, HashEqualFunction equal)
{
    check_table(table, __LINE__);
    insert_entry(table, key, value, hash(key), equal);
}

HashEntry* HashLookupEntryCustom(HashTable* table, HashWord key, HashEntry** predecessor, HashFunction hash,
                                 HashEqualFunction equal)
{
    return lookup_entry(table, key, hash(key), predecessor, equal);
}

HashWord HashLookupCustom(HashTable* table, HashWord key, HashFunction hash, HashEqualFunction equal)
{
    check_table(table, __LINE__);
    HashEntry* e = HashLookupEntryCustom(table, key, nullptr, hash, equal);
    return e ? e->value : 0;
}

// The header is the same as for single keys, but the chains hold PairHashEntry, so such a table
// must be used only with the PairHash functions.
HashTable* PairHashCreate(int32_t expected_entries, MemSection* section)
{
    return create_table(expected_entries, section, __LINE__);
}

// Only key1 selects the bucket; key2 is compared along the chain. The pairs (7, 1) and (7, 2) both
// land in bucket 7, so many pairs sharing one key1 make one long chain.
PairHashEntry* PairHashLookupEntry(HashTable* table, HashWord key1, HashWord key2, PairHashEntry** predecessor)
{
    PairHashEntry* prev = nullptr;
    void* head = table->buckets[Hash_BucketIndex(table, Hash_WordHash(key1))];
    for (PairHashEntry* e = static_cast<PairHashEntry*>(head); e; e = e->next) {
        if (e->key1 == key1 && e->key2 == key2) {
            if (predecessor)
                *predecessor = prev;
            return e;
        }
        prev = e;
    }
    if (predecessor)
        *predecessor = prev;
    return nullptr;
}

void PairHashInsert(HashTable* table, HashWord key1, HashWord key2, HashWord value)
{
    check_table(table, __LINE__);
    PairHashEntry* prev = nullptr;
    if (PairHashEntry* e = PairHashLookupEntry(table, key1, key2, &prev)) {
        e->value = value;
        return;
    }
    PairHashEntry* e = static_cast<PairHashEntry*>(AllocSectionMemZero(table->section, (int32_t)sizeof(PairHashEntry)));
    e->key1 = key1;
    e->key2 = key2;
    e->value = value;
    // prev is the chain's tail, left by the failed lookup, so the new pair goes to the end.
    if (prev)
        prev->next = e;
    else
        table->buckets[Hash_BucketIndex(table, Hash_WordHash(key1))] = e;
}

HashWord PairHashLookup(HashTable* table, HashWord key1, HashWord key2)
{
    check_table(table, __LINE__);
    PairHashEntry* e = PairHashLookupEntry(table, key1, key2, nullptr);
    return e ? e->value : 0;
}

void PairHashRemove(HashTable* table, HashWord key1, HashWord key2)
{
    check_table(table, __LINE__);
    PairHashEntry* prev = nullptr;
    PairHashEntry* e = PairHashLookupEntry(table, key1, key2, &prev);
    if (!e)
        return;
    if (prev)
        prev->next = e->next;
    else
        table->buckets[Hash_BucketIndex(table, Hash_WordHash(key1))] = e->next;
}
