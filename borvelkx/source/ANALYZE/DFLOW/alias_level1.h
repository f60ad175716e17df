/*
 * Level 1 of the alias analysis: a flow-insensitive points-to analysis of
 * one function over bit sets of its Objects.  The pointer records grow to a
 * fixed point; then the global Objects are marked and the alias sets are
 * written into the Objects' alias lists.  It runs after the narrowing of
 * level 0's aliases by the shared points-to sets (alias_points_to.cpp) and
 * only adds: an alias or a global mark it finds is kept beside what the
 * shared sets left.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_ALIAS_LEVEL1_H
#define BORVELKX_ANALYZE_DFLOW_ALIAS_LEVEL1_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "ANALYZE/DFLOW/alias_level2.h"
#include "BackMain/bit_set.h"

struct ILNode;
struct Object;

namespace level1 {

/* The kinds word of a pointer record; the bits are those of the dumps. */
enum : uint32_t {
    K_OBJECT = 1u, K_UNKNOWN = 2u, K_INVISIBLE = 4u, K_HEAP = 8u, K_ANY_GLOBAL = 16u, K_CONST = 32u,
    K_SUBSCRIPTED = 64u, K_FUNCTION = 128u
};

struct PointerRecord {
    Object* pointer = nullptr;
    BitSet* point_to = nullptr; /* starts as the pointer's dereference Object */
    uint32_t kinds = 0;
    bool has_static_alias = false;
    bool expanded = false; /* its unknown kind has been widened to every target */
};

struct ModEntry {
    ILNode* statement = nullptr;
    std::vector<PointGen> gens;
};

struct State {
    MemSection* section = nullptr;
    std::vector<Object*> objects; /* Object-list order, no DUMMY */
    std::vector<Object*> by_number;
    BitSet *Global = nullptr, *External = nullptr, *Target = nullptr, *GlobalTarget = nullptr, *Deref = nullptr,
           *Pointer = nullptr, *scratch = nullptr;
    std::vector<BitSet*> alias, static_alias; /* by ObjectNo; a missing static set is none */
    std::vector<int32_t> record_of;           /* by ObjectNo, -1 when no pointer */
    std::vector<PointerRecord> records;
    std::vector<ModEntry> mods; /* newest first */
    bool changed = false;
    int32_t passes = 0;
    FILE* dump = nullptr; /* the alias dump file, at dump level 2 */
    bool no_param_overlap = false;
};

/* The sets and records of the given Objects (Object-list order). */
void al1_Init(State& s, const std::vector<Object*>& objects);
void al1_Done(State& s);
PointerRecord* al1_Record(State& s, const Object* o);
bool al1_In(const BitSet* set, const Object* o);
bool al1_Add(BitSet* set, const Object* o); /* true when o is new */

void init_PointTo(State& s);
void expand_Dummy_Object(State& s);
void add_Alias_Between_Pointer(State& s, Object* t, Object* partner);
void al1_ElementObjects(State& s, Object* first);
void al1_UpdateAliases(State& s);
void al1_ApplyPointGens(State& s);
void find_Common_Target(State& s);
/* The passes until one changes nothing; their number is the result. */
int32_t al1_ComputePointTo(State& s);
void al1_MarkGlobals(State& s);
void al1_AliasWith(State& s, Object* t, Object* d);
void al1_StaticTargets(State& s);
void al1_GenerateAliases(State& s);
void al1_DumpPointerTable(State& s, FILE* f);

} // namespace level1

/* Level 1 over the current function; the number of passes of its fixed
 * point is the result (0 when there are no pointers). */
int32_t al1_Analyze(void);

/* The level's sets (the targets and the accesses through pointers at dump
 * level 2, the pointers and the global Objects), then the static and the
 * other aliases of every Object that has some. */
void al1_DumpGeneratedAliases(FILE* file, std::vector<const Object*> pointers);

#endif
