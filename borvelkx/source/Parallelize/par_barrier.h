/*
 * Barriers inside parallel regions: which sections wait for every processor
 * at their entry, at their exit, or after a parallel loop's final values and
 * reductions.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_BARRIER_H
#define BORVELKX_PARALLELIZE_PAR_BARRIER_H

struct ParSection;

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
/* The BARRIER and NOBARRIER directives of the loops at and below s. */
void Par_ApplyBarrierDirectives(ParSection* s);

#endif
