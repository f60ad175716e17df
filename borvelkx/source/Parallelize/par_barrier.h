/*
 * Barriers inside parallel regions: which sections wait for every processor
 * at their entry, at their exit, or after a parallel loop's final values and
 * reductions.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_BARRIER_H
#define BORVELKX_PARALLELIZE_PAR_BARRIER_H

struct ILNode;
struct Loop;
struct ParRegion;
struct ParSection;

/* The region whose barriers are being placed. */
extern ParRegion* Par_BarrierRegion;

enum {
    PAR_BARRIER_UNSPECIFIED = 0,
    PAR_BARRIER_AT_BOTH = 1,
    PAR_BARRIER_AT_ENTRY = 2,
    PAR_BARRIER_AT_EXIT = 3,
};

bool Par_SectionHasEntryBarrier(const ParSection* s);
/* Its own exit or final barrier, or the entry (or last exit) barrier of the
 * serial section that follows it. */
bool Par_SectionHasExitBarrier(const ParSection* s);
/* A loop section whose parallel loop leaves final values or reductions. */
bool Par_NeedsFinalBarrier(const ParSection* s);
/* A barrier at the entry of every section below s (the first of a region
 * excepted) and at the exit of a control section's last child. */
void Par_PlaceAllBarriers(ParSection* s);
/* Under par,reduce_barrier: a barrier only where a dependence between two
 * sections asks for one. */
void Par_ReduceBarriers(ParSection* s);
/* Some section before s, back to the last barrier, conflicts with it. */
bool Par_NeedsEntryBarrier(const ParSection* s);
/* a runs before b and a barrier between them is needed: a reference of one
 * depends on one of the other.  With precise the array dependences of the
 * enclosing nest decide for arrays, else any definition does. */
bool Par_SectionsConflict(const ParSection* a, const ParSection* b, bool precise);
/* References on one Object of the loops la and lb (either may be null)
 * that processors may touch in a different order; same_range when both
 * loops share out one index range alike. */
bool Par_RefsConflict(const ILNode* p, const ILNode* q, const Loop* la, const Loop* lb, bool same_range,
                      bool precise);
bool Par_RefsDependent(const ILNode* p, const ILNode* q, bool precise);
bool Par_IsDefRef(const ILNode* p);
/* A reference to the control variable of a DO loop around it inside the
 * region. */
bool Par_IsOuterControlVarRef(const ILNode* p);
/* The loop and every loop inside it, one level deeper each, were analysed. */
bool Par_IsAnalysedNest(const Loop* loop);
/* Start value, limit and step are not changed in the section. */
bool Par_AreLoopBoundsInvariantIn(const Loop* loop, const ParSection* s);
/* No variable of the expression is defined in the section. */
bool Par_IsExprInvariantIn(const ILNode* e, const ParSection* s);

/* The BARRIER and NOBARRIER directives of the loops at and below s. */
void Par_ApplyBarrierDirectives(ParSection* s);

#endif
