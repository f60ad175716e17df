/*
 * Level 2's alias classes (static and dynamic aliases per Object, the
 * points-to sets of the pointers) and the level-0 aliases they rule out.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_ALIAS_LEVEL2_CLASSES_H
#define BORVELKX_ANALYZE_DFLOW_ALIAS_LEVEL2_CLASSES_H

#include <cstdint>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/alias_level2.h"

struct ILNode;
struct Object;
struct ArrayDict;

/* Computes the classes of the current function and removes the level-0
 * aliases of accesses through pointers that they show cannot meet.  The
 * number of passes is the result, -1 when the function holds something the
 * classes do not model and its aliases stay as they were.  With a dump, the
 * classes' sets and per-Object tables are written to it; with a table, the
 * pointer table of the classes' records (the level-2 pointer table dump);
 * with a trace, the pointer table after the initial targets, before and
 * after each pass, and the classes after each pass. */
int32_t Alias_Level2_Classes(std::string* dump, std::string* table = nullptr, std::string* trace = nullptr);

/* Gives a pointer without one the Object that stands for what it points
 * to: the member at offset 0 of its pointee, an element reached through it,
 * or a new INDIRECT Object with level 0's aliases.  Every pointer of the
 * function in turn, on the MIL; the one given is the result. */
/* A new Object *p for what the pointer points to, its dereference Object. */
namespace level2 {
/* Entry points of the iteration, each checking what it is given: a target
 * for a pointer, one effect applied, the effects of a recorded statement. */
bool set_Target_Of_Pointer(Object* pointer, Object* target, uint32_t kinds);
void apply_Point_Gen(const PointGen& gen);
std::vector<PointGen> make_Point_Gen(const ILNode* statement);
/* Records x in o's alias list, a static alias (overlapping storage) or a
 * may alias; another kind is an internal error. */
enum { AE_STATIC = 0, AE_MAY = 1 };
void add_Alias_Entry(Object* x, Object* o, int32_t kind);
/* An element Object kept after the scalars is named by a subscript (the
 * result is true) or is an access through one (INDIRECT or MEMBER, whose
 * member is named by an ID); any other name is an internal error. */
bool check_Element_Name(const Object* o);
/* The element of an initializer that starts at a byte offset from the
 * variable's start, and whether the initializer is a list (nested lists
 * too) whose elements say which place they fill; shared with level 1. */
const ILNode* find_Init_At_Offset(const ILNode* init, int32_t offset);
bool flat_Init_List(const ILNode* init);
/* Whether the node's type is a pointer. */
bool pointer_typed(const ILNode* n);
} // namespace level2

Object* Alias_New_Indirect_Target(Object* pointer);
Object* Alias_Level2_Make_Direct_Target(Object* pointer);
void Alias_Level2_Make_Direct_Targets(void);

/* A directive identifier's variable with the array descriptor it carries. */
struct Alias_Directive_Object {
    Object* object;
    const ArrayDict* descriptor;
};
/* The directive identifiers of the function's PRAGMA statements, newest
 * first; then the implicit aliases of each with its descriptor's symbols. */
std::vector<Alias_Directive_Object> Alias_Collect_Directive_Objects(void);
void Alias_Level2_Directive_Aliases(void);

#endif
