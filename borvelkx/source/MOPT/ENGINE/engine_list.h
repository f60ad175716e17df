/*
 * The engine's containers, all in the engine's own storage: the list manager
 * (a doubly linked list of object pointers with one cursor and a match
 * function), the array manager (a direct part of fixed size with an overflow
 * list for larger subscripts), the hash list (a table of list managers
 * chosen by a hash function) and the key index (a list's elements by a
 * 32-bit key).  None owns its objects.
 */
#ifndef BORVELKX_MOPT_ENGINE_LIST_H
#define BORVELKX_MOPT_ENGINE_LIST_H

#include <cstdint>

typedef int32_t (*LinkMatchFunc)(const void* object, const void* key);
typedef int32_t (*ArrayCompareFunc)(const void* a, const void* b);
typedef void (*ArrayDeleteFunc)(void* object);
typedef uint32_t (*HashFunc)(const void* object_or_key);

struct LinkElement {
    LinkElement* prev;
    LinkElement* next;
    void* object;
};

struct LinkManager {
    LinkElement* head;
    LinkElement* tail;
    LinkElement* current;
    LinkMatchFunc match;
};

LinkManager* newLinkManager(LinkMatchFunc match);
void zz_addLink(LinkManager* list, void* object);
void addHeadLink(LinkManager* list, void* object);
void zz_insertLink(LinkManager* list, void* object);
bool findInsertLink(LinkManager* list, void* object);
void* replaceLink(LinkManager* list, void* object);
void* deleteLink(LinkManager* list);
bool clearLink(LinkManager* list);
void freeLink(LinkManager* list);
bool connectLink(LinkManager* to, LinkManager* from);
LinkManager* makeCopyLink(LinkManager* source);
int32_t sizeOfLink(LinkManager* list);
bool findLink(LinkManager* list, const void* key);
bool findReverseLink(LinkManager* list, const void* key);
bool setCurrentHead(LinkManager* list);
bool setCurrentTail(LinkManager* list);
void setCurrentLink(LinkManager* list, LinkElement* element);
bool currentIsNullLink(const LinkManager* list);
bool nextLink(LinkManager* list);
bool zz_beforeLink(LinkManager* list);
inline void* currentLinkObject(const LinkManager* list) { return list->current ? list->current->object : nullptr; }
int32_t pointerMatchFunc(const void* object, const void* key);

struct KeyIndex;

struct ArrayManager {
    int32_t direct;
    void** data;
    LinkManager* overflow;
    KeyIndex* overflowIndex; /* the overflow's elements by subscript */
    int32_t last;
};

ArrayManager* newArray(int32_t direct);
void writeArray(ArrayManager* array, int32_t subscript, void* value);
void* retrieveArray(ArrayManager* array, int32_t subscript);
void* retrieveArrayMacro(ArrayManager* array, int32_t subscript);
void clearArray(ArrayManager* array);
void deleteArray(ArrayManager* array);
void swapArray(ArrayManager* array, int32_t i, int32_t j);
void copyArray(ArrayManager* destination, ArrayManager* source);
void copyLinkToArray(ArrayManager* array, LinkManager* list);
void copyArrayToLink(LinkManager* list, ArrayManager* array);
void qsortArray(ArrayManager* array, int32_t low, int32_t high, ArrayCompareFunc compare);
bool uniqContentArray(ArrayManager* array, LinkMatchFunc match, ArrayDeleteFunc del);
void diffContentArray(ArrayManager* a, ArrayManager* b, ArrayCompareFunc compare, ArrayDeleteFunc del);

struct GroupIndex;

struct Hashlist {
    int32_t max;
    LinkManager* current;
    LinkManager** table;
    HashFunc hash;
    LinkMatchFunc match;
    HashFunc group; /* nullptr: a bucket is searched by its walk */
    GroupIndex* groups;
};

Hashlist* newHashlist(int32_t max, HashFunc hash, LinkMatchFunc match);
/* A hash list whose few buckets hold many objects (a table of a fixed
 * bucket count, whatever the function's size): group gives a key of 32 bits
 * such that an object that matches a key has the group of that key, so a
 * find tries only the bucket's objects of the key's group, in bucket order.
 * Every answer, the bucket order and the cursor are those of the walk. */
Hashlist* newGroupedHashlist(int32_t max, HashFunc hash, LinkMatchFunc match, HashFunc group);
bool addHash(Hashlist* hashlist, void* object);
bool findHash(Hashlist* hashlist, const void* key);
void* replaceHash(Hashlist* hashlist, void* object);
/* The object under the cursor of the current bucket after a successful find. */
inline void* currentHashObject(const Hashlist* h) { return h->current ? currentLinkObject(h->current) : nullptr; }
void freeHashlist(Hashlist* hashlist);

/* The elements of one list by a 32-bit key (a block's depth-first number),
 * one element per key: open addressing with linear probing, grown by
 * doubling before half its slots are taken, so a search costs a few probes
 * however long the list.  The list's owner puts each element it adds and
 * drops each one it deletes. */
struct KeyIndex {
    uint32_t capacity; /* a power of two, or 0 before the first put */
    uint32_t taken; /* slots holding an element or a removed mark */
    uint32_t live; /* slots holding an element */
    int32_t* keys;
    LinkElement** elements; /* nullptr: never used */
};

KeyIndex* newKeyIndex(void);
/* Puts (or replaces) the element of key. */
void putKeyIndex(KeyIndex* index, int32_t key, LinkElement* element);
/* The element of key, or nullptr. */
LinkElement* getKeyIndex(const KeyIndex* index, int32_t key);
/* Drops the element of key; false when there is none. */
bool removeKeyIndex(KeyIndex* index, int32_t key);
/* Drops every element (and the index's room). */
void clearKeyIndex(KeyIndex* index);

#endif
