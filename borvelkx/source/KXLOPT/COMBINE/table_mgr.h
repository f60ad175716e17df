/*
 * Kind tables of the node-sequence peephole: for each of fourteen LIL
 * operation kinds, the statements of that kind seen in the current window of
 * a block, in an ordered doubly linked list, so that a later statement can
 * look for an earlier partner of a given kind.  The units come from the
 * section the peephole names (kindTableSection) and are released all at once.
 */
#ifndef BORVELKX_KXLOPT_COMBINE_TABLE_MGR_H
#define BORVELKX_KXLOPT_COMBINE_TABLE_MGR_H

#include <cstdint>

struct ILNode;
struct MemSection;

struct KindTableUnit {
    ILNode* item;           /* the LIL_STMT_HEAD */
    KindTableUnit* previous; /* towards the first unit */
    KindTableUnit* next;    /* towards the last unit */
};

enum { KIND_TABLE_COUNT = 14 };
extern KindTableUnit* kindTableFirst[KIND_TABLE_COUNT];
extern KindTableUnit* kindTableLast[KIND_TABLE_COUNT];
extern MemSection* kindTableSection;

/* answers -1 when the new item must come after the existing one */
typedef int32_t (*KindTableCompare)(const ILNode* existing, const ILNode* added);

/* The table number of a kind name, -1 for a name outside the fourteen. */
int32_t kindTableNumber(const char* kind_name);
/* The same, an internal error for a name outside the fourteen. */
int32_t kindTableOf(const char* kind_name);
void insertIntoKindTable(ILNode* item, const char* kind_name, KindTableCompare compare);
void removeFromKindTable(KindTableUnit* unit, const char* kind_name);
/* Empties the tables named (count names follow); the units stay in the
 * section. */
void clearKindTables(int32_t count, ...);
/* Empties all tables and flushes the section of their units. */
void resetKindTables(void);

#endif
