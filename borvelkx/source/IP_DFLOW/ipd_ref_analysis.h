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

/* "&ref_Work_Mem", the section of the call effects, once the reference
 * analysis made it */
extern MemSection* IPD_Ref_Work_Mem;

struct ILNode;
/* The dummy references of one call made again after its call-site record
 * was rebuilt, as the data flow makes them for any call (narrowed only as
 * IPD_Call_Effect_On_Object allows).  A call the call graph does not hold
 * keeps what it has. */
void IPD_Ref_PPT_For_Call(ILNode* call);
/* The registered calls of the current middle-level scope take their
 * references again from the summaries, after the scope's alias step added
 * aliases; a call the call graph does not hold keeps what it has.  Nothing
 * without reference results (level 0). */
void IPD_Ref_PPT(void);

struct Object;
/* In the code-generation pass, the reference a call must carry for a
 * variable of its caller: REF_DEFINE_AND_USE unless the callee's whole reach
 * is known, then REF_USE for a variable it only reads, 0 for one it leaves
 * alone, and REF_DEFINE for a global it writes without reading the value
 * the call finds, with IPD_CALL_KILLS added when every return of the callee
 * has overwritten it (from reference analysis level 2 on). */
enum { IPD_CALL_KILLS = 1 << 8 };
int IPD_Call_Effect_On_Object(ILNode* call, const Object* o);
/* The call site a call's side-effect reference records once its references
 * were narrowed for a call of an analysed procedure, or null: a call
 * registered again takes its references from the recorded site. */
void* IPD_Call_Site_To_Record(ILNode* call);
/* The site of an analysed procedure's call that the call's side-effect
 * reference records (at the low level, taken over from the middle level),
 * when it is a site of the function compiled; else null.  At the low level
 * the references of a call with a recorded site are narrowed from it for
 * the Objects the middle level had; the low level's own Objects keep the
 * cautious references. */
CGCallSite* IPD_Recorded_Call_Site(ILNode* call);
/* What the callee of a recorded call site says of the variable in its
 * summary: REF_DEFINE when it may modify it, REF_USE when it may read it
 * (from level 2 on, read before it is overwritten), both, or 0. */
int IPD_Summary_Effect_On_Object(void* site, const Object* o);
/* For a call of an analysed procedure, the references of the arguments it
 * passes by reference, and their nodes' used and defined flags, become what
 * the callee's summary says it does through each formal (a use when
 * nothing), with the kill mark from reference analysis level 2 on. */
void IPD_Ref_Arguments_Of_Call(ILNode* call);
/* The calls of the current low-level scope: a call whose side-effect
 * reference records its site and stands for a definition and use gets a
 * definition and use of every global Object the low level made, and an
 * Object of the low level aliasing an argument passed by reference gets
 * the argument's kind. */
void IPD_Ref_PPT_On_Low(void);
/* The call's dummy reference of o made to hold a definition (definition
 * nonzero) or a use as well, or a new one of that kind; without alias_mark
 * a reference held only through an alias loses that mark, a new one gets
 * it when asked.  The Objects an alias entry of o marks get a use with the
 * alias mark, one level deep.  Null when the data flow gives o no dummy
 * reference. */
ILNode* set_Dummy_Ref(ILNode* call, Object* o, int definition, int alias_mark);
/* Forgets the reaches found (the call graph's summaries changed). */
void IPD_Forget_Callee_Reach(void);

struct CG_Node;
/* The nodes of the call graph group by group, a group being a strongly
 * connected component: bottom-up (callees first) or top-down.  Each node of
 * a group gets step(node), and its visit mark afterwards; the group goes
 * round again while a step returned 0 (it met a node not yet visited) or
 * made a set grow, a bounded number of times.  The message goes to the
 * standard error stream under trace when a group goes round again. */
/* a step of a group made a set grow: the group goes round again */
void IPD_Ref_Note_Growth(void);
void IPD_For_Each_Group(int bottom_up, int (*step)(CG_Node*), const char* cycle_message);
void bottom_Up_FI_Propagation(void);
/* the reference step of the propagation pass: what every procedure may
 * modify and use, and (from level 2 on) kills and exposes */
void IPD_Ref_Analysis(void);

#endif
