/*
 * The variables of an analysed loop: one record per variable referenced in
 * the loop or its inner loops, its class, and the verdict on the loop.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_VARS_H
#define BORVELKX_PARALLELIZE_PAR_VARS_H

struct Loop;

/* Collects and classifies the loop's variables. */
void Par_AnalyzeVariables(Loop* loop);
void Par_CollectVariables(Loop* loop);
void Par_ClassifyVariables(Loop* loop);
/* No variable stays SERIAL and nothing else rules the loop out. */
bool Par_IsParallelizable(const Loop* loop);
bool Par_AllVariablesClassified(const Loop* loop);

#endif
