/*
 * The interprocedural per-scope analyses.  They leave no summary, the
 * answer that claims nothing about the procedure.
 */
#include "ANALYZE/AFLOW/aflow_ipa.h"

void IPA_PPA_Scalar(void) {}
void IPA_PPA_Region(void) {}

bool IPA_Loop_Normalize_Query(const Loop* loop)
{
    (void)loop;
    return false;
}
