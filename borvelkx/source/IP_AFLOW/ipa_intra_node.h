/*
 * The region summaries inside one call-graph node: every node of the
 * procedure's control-flow structure gets its own effects (what its
 * statements kill, modify, read and read before writing, which scalars they
 * change and which values they leave), and the passes combine those along
 * the flow graph, over loops and over condensed paths.
 */
#ifndef BORVELKX_IP_AFLOW_IPA_INTRA_NODE_H
#define BORVELKX_IP_AFLOW_IPA_INTRA_NODE_H

#include <cstdint>

#include "IP_AFLOW/ar_region.h"

struct CFS_NODE;
struct CFS_NODELIST;
struct CGCallSite;
struct ILNode;
struct MemSection;
struct Object;

namespace ipa {

/* ---- one statement -------------------------------------------------- */
/* What the statement writes and reads (when vars_only is 0) and the scalars
 * it modifies; nothing is held for the caller. */
void IPA_Stmt_Refs(ILNode* statement, rgnset** written, rgnset** read, reflist** vars, int vars_only);
/* The recorder of one OPT_ID or OPT_TEMP leaf into the statement's
 * collections. */
void IPA_Collect_Refs_Of_Leaf(ILNode* leaf);
void IPA_Record_Ref(ILNode* ref, ILNode* region_leaf, Object* object, void* ip_object);
/* 1 when the element leaf is an argument the callee may only partly touch. */
int IPA_Arg_Flag_Of_Element(ILNode* leaf);

/* ---- one node ------------------------------------------------------- */
void Summarize_Region(CFS_NODE* node);
void Summarize_Vval(CFS_NODE* node);
void Summarize_Loop_Control(CFS_NODE* node);
void Summarize_Forward_Subst(CFS_NODE* node);
/* mode 1: the values after the node, starting from none (not held);
 * mode 0: every statement entry's values before it, starting from entry. */
void Summarize_Subst_Walk(CFS_NODE* node, reflist* entry, reflist** out, int mode);
void Summarize_Stmt_Subst(CFS_NODE* node, reflist* entry);
void Free_Stmt_Subst(CFS_NODE* node);

/* The slot's list with equal entries taken from b; the slot holds no
 * reference of its own. */
void ar_asgnlist_share(reflist** slot, reflist* b);
/* The slot's list without the assignments of the variables in v (by_name)
 * and without those that read them (by_use); the slot holds one reference. */
void ar_asgnlist_drop(reflist** slot, reflist* v, int by_name, int by_use);

/* ---- calls ---------------------------------------------------------- */
/* The call site reaches an analysed procedure whose summary is made before
 * the caller's (not one in a cycle with it). */
int IPA_Callee_Has_Summary(const CGCallSite* site);
int IPA_Callee_Is_Analysed(const CFS_NODE* node);
/* A library call known to touch no variable of the program: a run-time
 * routine of the compiler, or a procedure named in the framework's list of
 * library procedures. */
int IPA_Library_Call_Is_Known(const CGCallSite* site);
int IPA_Callee_Is_Opaque(const CFS_NODE* node);

/* ---- walks over a region of the structure ---------------------------- */
using IPA_Node_Pass = void (*)(CFS_NODE* node);
using IPA_Edge_Pass = void (*)(CFS_NODELIST* edge);
void IPA_Walk_CFS_Fwd_Post(CFS_NODE* first, IPA_Node_Pass pass);
void IPA_Walk_CFS_Rev_Post(CFS_NODE* last, IPA_Node_Pass pass);
void IPA_Walk_CFS_Fwd_Pre(CFS_NODE* first, IPA_Node_Pass pass);
void IPA_Walk_CFS_Rev_Pre(CFS_NODE* last, IPA_Node_Pass pass);
void IPA_Walk_CFS_Edges(CFS_NODE* last, IPA_Edge_Pass pass);

/* ---- node passes ---------------------------------------------------- */
/* Also notes the edges a branch on a known constant never takes. */
void IPA_Init_Node_Info(CFS_NODE* node);
/* Forgets those notes for the node's edges (before its structure goes). */
void IPA_Forget_Dead_Edges(const CFS_NODE* node);
void IPA_Free_Node_Info(CFS_NODE* node);
void IPA_Accumulate_Values(CFS_NODE* node);
void IPA_Accumulate_Subst(CFS_NODE* node);
void IPA_Propagate_Context_Subst(CFS_NODE* node);
void IPA_Accumulate_Regions(CFS_NODE* node);
void IPA_Accumulate_Live(CFS_NODE* node);
void IPA_Clear_Live_Of_Endless_Loops(CFS_NODE* node);
void IPA_Summarize_Path_Scalar(CFS_NODELIST* edge);
void IPA_Summarize_Path_Region(CFS_NODELIST* edge);

/* ---- loops ---------------------------------------------------------- */
void IPA_Find_Other_Bivs(CFS_NODE* loop);
int IPA_Get_Biv_Step(asgn* a, void* var, exp** step);
void IPA_Adjust_Loop_Count(CFS_NODE* loop);
void IPA_Add_Main_Biv_Update(CFS_NODE* loop);
exp* IPA_Convert_Update_Step(ILNode* update);
void IPA_Drop_Self_Asgns(reflist** slot);

/* The loop's region information over all its iterations (body: one
 * iteration). */
void ar_rgninf_loop(rgninf* body, CFS_NODE* loop, rgninf* out);
/* The set and the assignment list extended over the loop node's iterations. */
rgnset* ar_extends(rgnset* set, CFS_NODE* loop, int32_t k, reflist* vars, int32_t mode);
reflist* ar_asgn_extends(reflist* list, CFS_NODE* loop, int32_t k, reflist* vars, int32_t mode);

/* ---- the manager's side ---------------------------------------------- */
/* The head of the loop records of the node or path being summarised. */
extern IPA_Info* IPA_Info_Chain;
/* Pages of the per-node list section are let go when it has grown. */
void IPA_Check_List_Mem();
/* The section of the per-leaf object lists, made for each node step. */
extern MemSection* IPA_IPD_List_Mem;
/* The bottom-up record of the analysed procedure a call node calls, or
 * null when it has none yet. */
rgninf* IPA_Callee_Summary(const CFS_NODE* call);

/* The call and return mapping (ipa_callmap.h) takes the callee's summary
 * parts seen at the call site (kind: 6 killed, 2 modified, 4 used, 7 used
 * before written); a null part (the callee has no summary yet) gives the
 * cautious answer: nothing surely written or known, everything the call
 * may reach possibly touched. */

} // namespace ipa

#endif
