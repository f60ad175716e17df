/*
 * The interprocedural per-scope analyses that the set-up of a MIL scope
 * starts in the interprocedural scalar and region passes.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_IPA_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_IPA_H

/* Neither analysis records a summary of the scope yet: a reader of the
 * summaries finds none for the procedure and assumes every scalar and
 * every array element may be read and written. */
void IPA_PPA_Scalar(void);
void IPA_PPA_Region(void);

struct Loop;
/* Whether the interprocedural analysis asks for the loop to be normalized:
 * it never does. */
bool IPA_Loop_Normalize_Query(const Loop* loop);

#endif
