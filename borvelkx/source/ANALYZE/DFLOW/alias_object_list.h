/*
 * The Object lists of level 2's alias classes: sets of Objects kept as
 * sorted chains, their headers and nodes taken from the level's memory
 * section twenty at a time and recycled, and shared by reference count
 * when Objects are merged.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_ALIAS_OBJECT_LIST_H
#define BORVELKX_ANALYZE_DFLOW_ALIAS_OBJECT_LIST_H

#include <cstdint>
#include <string>
#include <vector>

struct Object;

namespace level2 {

struct ObjectListNode {
    ObjectListNode* next;
    Object* object;
};

/* Nodes lie in descending order of the Objects' numbers (of their
 * addresses with dflow,object_list_order_is_object_number FALSE); with
 * dflow,alias_chain_order_is_random a new node goes to the head. */
struct ObjectList {
    ObjectListNode* first;
    int32_t refs; /* the Objects sharing the list */
    int32_t length;
};

/* The level's section ("&alias_MemSection") and empty pools; the end
 * deletes the section with every list in it.  The bytes are those the
 * section holds. */
void begin_Object_Lists(void);
void end_Object_Lists(void);
int32_t Object_Lists_Bytes(void);

ObjectList* new_Object_List(void);
/* 1 when inserted, 0 when already present. */
int add_Object_To_List(ObjectList* list, Object* object);
int is_In_List(const ObjectList* list, const Object* object);
/* 1 when the lists share no Object (or either is none). */
int is_Disjoint_List(const ObjectList* a, const ObjectList* b);
/* dst ∪= src (dst made when none); the result is dst. */
ObjectList* union_List(ObjectList* dst, const ObjectList* src);
ObjectList* intersect_List(const ObjectList* a, const ObjectList* b);
ObjectList* diff_List(const ObjectList* a, const ObjectList* b);
/* a −= b; no b stands for every Object. */
void sub_List(ObjectList* a, const ObjectList* b);
/* One sharer less; the nodes and the header are recycled with the last. */
void release_List(ObjectList* list);
/* "{ a, b } (R<refs>:L<length>)" with a line end; "{ }" for none. */
void print_Object_List(std::string& out, const ObjectList* list);
/* The Objects in the reverse of the list's order (ascending numbers). */
std::vector<Object*> Object_List_Items(const ObjectList* list);

} // namespace level2

#endif
