/*
 * Base commonning: arrays that one loop references and that lie at fixed
 * distances from each other (the array members of one structure, the
 * automatic arrays of the function, which storage allocation then places in
 * one common area) are addressed from one base, the group leader's, so the
 * loop needs one base address instead of one per array.
 */
#ifndef BORVELKX_MOPT_BASE_COMMONNING_H
#define BORVELKX_MOPT_BASE_COMMONNING_H

#include <cstdint>
#include <cstdio>

struct ILNode;
struct Loop;
struct Object;

/* The lists of ArrayBaseList, by index. */
enum { ARRAY_BASE_MEMBER = 0, ARRAY_BASE_STATIC = 1, ARRAY_BASE_AUTO = 2, ARRAY_BASE_LIST_COUNT = 3 };

struct ArrayBaseEntry {
    ArrayBaseEntry* Next;  /* the next entry of the list, by location */
    Object* Object_;       /* the array */
    int32_t Location;      /* in its structure, or in the common automatic area */
    ArrayBaseEntry* Group; /* the next member of a leader's group */
};
struct ArrayBaseHead {
    ArrayBaseEntry* First;
};
/* The three list heads, null until a list's first entry. */
extern ArrayBaseHead* ArrayBaseList[ARRAY_BASE_LIST_COUNT];

void BaseCommonning(Loop* loop);
void AddArrayBaseEntry(int32_t list, Object* object, int32_t location);
bool CanShareArrayBase(const ArrayBaseEntry* leader, const ArrayBaseEntry* entry, int32_t list);
void RebaseArrayReferences(const ArrayBaseEntry* leader, const ArrayBaseEntry* member, Loop* loop);
void RebaseByteIndex(const ArrayBaseEntry* leader, const ArrayBaseEntry* member, ILNode* byte_index);
void DumpArrayBaseList(FILE* f, const char* title);

#endif
