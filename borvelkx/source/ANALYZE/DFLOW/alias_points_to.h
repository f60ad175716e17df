/*
 * What the points-to levels of the alias analysis share: the pointer
 * records, the values of expressions as sets of targets, the function-wide
 * sets of levels 1 and 2 and the narrowing of level 0's aliases.  Level 3
 * (alias_level3.cpp) starts from the same records and carries the sets
 * along the blocks.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_ALIAS_POINTS_TO_H
#define BORVELKX_ANALYZE_DFLOW_ALIAS_POINTS_TO_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"

namespace points_to {

/* The kinds word of a pointer record; the bits are those of the dumps. */
enum : uint32_t {
    PK_OBJECT = 1u, PK_UNKNOWN = 2u, PK_INVISIBLE = 4u, PK_HEAP = 8u, PK_ANY_GLOBAL = 16u, PK_CONST = 32u,
    PK_SUBSCRIPTED = 64u, PK_FUNCTION = 128u
};

struct Value {
    bool unknown = false;
    std::vector<Object*> targets;  /* outermost Objects */
    std::vector<Object*> pointers; /* tracked pointers whose value flows in */
};

struct PointerRecord {
    Object* pointer = nullptr;
    bool tracked = false;
    uint32_t kinds = 0;
    std::vector<Object*> point_to; /* sorted by ObjectNo */
    std::vector<Object*> sources;  /* tracked pointers assigned to this one */
    std::vector<ILNode*> defs;     /* the assignment statements that set it */
    bool opaque = false;           /* not tracked, or set otherwise than by assignment */
};

struct Level {
    int32_t level = 0;
    std::vector<PointerRecord> records;
    std::vector<int32_t> record_of; /* by ObjectNo, -1 when none */
    int32_t passes = 0;
};

/* The records of the function being analysed. */
extern Level* cur;

/* The targets of every access Object through a pointer, by ObjectNo; an
 * access with an empty list keeps every level-0 alias. */
using AccessTargets = std::vector<std::vector<Object*>>;

Object* outermost(Object* o);
bool insert_sorted(std::vector<Object*>& v, Object* o);
bool reached_through_pointer(const Object* o);
PointerRecord* record_of(const Object* o);
void value_of(const ILNode* n, Value& v);
void address_of(const ILNode* n, Value& v);
void collect_pointer_modifications(void);
void compute_points_to(void);
bool is_unknown(const PointerRecord& r);
void narrow_aliases(const AccessTargets& targets);
/* A variable with storage of its own: named by a symbol, not reached
 * through a pointer, not on the stack or the GBR area under another name. */
bool named_storage(const Object* root);
/* Removes each level-0 "may" alias of the access d (implicit ones stay)
 * that keep(o) rejects; the removals the removed callback sees first. */
template <class Keep, class Removed> void remove_aliases_unless(Object* d, Keep keep, Removed removed)
{
    std::vector<Object*> gone;
    for (const AliasEntry* e = d->AliasObjects; e; e = e->Next)
        if (e->AliasFlags == ALIAS_MAY && !(e->AliasFlags2 & ALIAS_IMPLICIT) && !keep(e->Object))
            gone.push_back(e->Object);
    for (Object* o : gone) {
        removed(o);
        Remove_Alias_Of_Object(d, o);
    }
}
void dump_generated_aliases(FILE* f);

} // namespace points_to

#endif
