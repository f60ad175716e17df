/*
 * Level 2 of the alias analysis beside its points-to sets: the simple answer
 * for a function with very many pointers, and the dump of the alias lists
 * the level leaves.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_ALIAS_LEVEL2_H
#define BORVELKX_ANALYZE_DFLOW_ALIAS_LEVEL2_H

#include <cstdint>
#include <cstdio>
#include <vector>

struct ILNode;
struct Object;

/* Every alias of a global Object becomes global, to the closure (levels 1
 * and 2). */
void close_Global_Objects(void);
/* Level 2 beyond dflow,max_pointer pointers: every target may alias any
 * target, or any access through a pointer when it has a fixed place. */
void Alias_Give_Up_Targets(void);
/* Whether level 2 gives the simple answer for a function of this many
 * pointers (dflow,output_alias_simply at least 1 and more pointers than
 * dflow,max_pointers_to_output_alias_simply). */
bool Alias_Output_Simply_Applies(int32_t pointers);
/* Every Object but the plain arithmetic locals and temporaries becomes
 * unoptimizable, may alias any of them and is global; the function's list
 * of targets names them all.  The aliases already made stay. */
void output_Alias_Simply(void);

/* One effect of a pointer-setting statement on the pointer it sets. */
enum { PG_POINTER_ASSIGN = 0, PG_ADDRESS_ASSIGN = 1, PG_SIDE_EFFECT = 2, PG_OTHER_DEF = 3 };
struct PointGen {
    Object* pointer;
    Object* object; /* with the object bit of kinds: pointed to, or copied from */
    uint32_t kinds; /* the bits of the pointer table's kinds word */
    int32_t gen;
};
/* Appends one effect (pointer, kinds, the Object under the object bit, gen
 * kind); an Object without the object bit, or no pointer, is an internal
 * error. */
void new_Point_Gen(std::vector<PointGen>& out, Object* pointer, uint32_t kinds, Object* object, int32_t gen);
/* The effects of a pointer assignment, classified by its right side. */
std::vector<PointGen> Point_Gens_Of_Assign(const ILNode* assign);
/* A null pointer constant; an internal error for a node other than CONST. */
int is_Null_Const(const ILNode* node);
/* One "PointGen" line of the pointer-modification dump. */
void Dump_PointGen(FILE* file, const PointGen& gen);

/* A place a pointer may hold the address of: storage without a symbol of
 * its own (but no compiler temporary), or a variable that is neither a
 * register nor a local (an auto, or a static of the function) unless its
 * address is taken. */
int Alias_Is_Target(const Object* object);
/* The function-wide lists of targets, global targets and accesses through
 * pointers, in Object-list order, that the alias walk gives an Object
 * marked as aliasing any of them. */
void Alias_Make_Target_Lists(void);
/* The sets of the level (the pointers, targets, accesses through pointers,
 * global Objects and global targets), then per Object its marks and its
 * static and dynamic aliases, each list with its count. */
void dump_Alias_Info(FILE* file, const std::vector<const Object*>& pointers,
                     const std::vector<const Object*>& global_pointers);
/* The function-wide lists, then each Object's marks, static and dynamic
 * aliases and the aliases the alias walk gives it. */
void dump_Alias_List(FILE* file);

#endif
