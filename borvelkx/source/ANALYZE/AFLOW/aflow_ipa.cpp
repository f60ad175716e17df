/*
 * The interprocedural analysis' question on loop normalization.
 */
#include "ANALYZE/AFLOW/aflow_ipa.h"


bool IPA_Loop_Normalize_Query(const Loop* loop)
{
    (void)loop;
    return false;
}
