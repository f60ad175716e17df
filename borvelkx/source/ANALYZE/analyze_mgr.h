/*
 * The analysis manager's entries: the set-up and tear-down of the analyses
 * around a module, a function and each optimizer level.
 */
#ifndef BORVELKX_ANALYZE_ANALYZE_MGR_H
#define BORVELKX_ANALYZE_ANALYZE_MGR_H

void InitAnalyzeForModule(void);
void TerminateAnalyzeForModule(void);
void InitAnalyzeForFunction(void);
void TerminateAnalyzeForFunction(void);
void InitAnalyzeForMiddle(void);
void TerminateAnalyzeForMiddle(void);
void InitAnalyzeForLow(void);
void TerminateAnalyzeForLow(void);

#endif
