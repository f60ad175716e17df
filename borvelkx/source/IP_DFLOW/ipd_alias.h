/*
 * Static alias records of the interprocedural data flow: that one variable
 * is an alias of another, at a byte offset and stride, definitely or
 * possibly.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_ALIAS_H
#define BORVELKX_IP_DFLOW_IPD_ALIAS_H

#include <cstdint>

struct IP_Object;
struct MemSection;

enum : uint32_t { IPD_ALIAS_DEFINITE = 1u << 0, IPD_ALIAS_ANY_OFFSET = 1u << 1, IPD_ALIAS_ANY_STRIDE = 1u << 2 };

struct CG_Node;

struct StaticAliasRec {
    StaticAliasRec* Next;
    IP_Object* Object;
    IP_Object* Target;
    int32_t Offset;
    int32_t Stride;
    uint32_t Flags;
};

/* n zeroed records chained */
StaticAliasRec* IPD_New_Alias_Records(MemSection* section, int32_t n);
/* a definite alias of object at target in the node's local summary, kept
 * in descending order of the object: before the first record whose object
 * is not greater, so a new record goes before older ones of the same object */
StaticAliasRec* IPD_Add_Static_Alias(CG_Node* node, IP_Object* object, IP_Object* target);

/* 1 when the variable, or one whose storage overlaps it (its structure, a
 * member of it or an overlapping member beside it), is one side of an alias
 * pair of the current procedure's local or global summary */
int IPD_Object_Has_Alias(const IP_Object* object);

/* counts each procedure's calling contexts over its caller edges */
void IPD_Alias_Analysis(void);
/* the post-pass step of a scope: the data flow makes the alias references
 * of every true and partial reference of the scope's Objects */
void IPD_Alias_Analysis_For_Scope(void);

#endif
