/*
 * The reference analysis' view of a call: a callee's set of variables as
 * the caller sees it, and a set closed over the structure members that
 * overlap its variables.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_REF_ANALYSIS_H
#define BORVELKX_IP_DFLOW_IPD_REF_ANALYSIS_H

struct CGCallSite;
struct IPD_List;
struct MemSection;

/* a copy of the set in the section with, for each of its variables, every
 * other member of the same structure that the member relation of the mode
 * holds for and that is in the universe */
IPD_List* IPD_Extend_By_Overlapping_Members(const IPD_List* set, const IPD_List* universe, int mode,
                                            MemSection* section);
/* the callee's set as the caller sees it at the call site: the actuals
 * passed by reference for the formals in the set, closed over overlapping
 * members, within what the caller can see (mode 0 for what is modified or
 * used, 2 for what is killed) */
IPD_List* map_Callee_Set_To_CallSite(CGCallSite* site, const IPD_List* visible, const IPD_List* set, int mode,
                                     MemSection* section);

#endif
