/*
 * Entry points of the array data-flow analysis (AFLOW) that the analysis
 * manager calls after the data-flow set-up and before its tear-down.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_STUB_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_STUB_H

#include <cstdint>

void Init_Aflow_For_Function(void);
void Terminate_Aflow_For_Function(void);
void Init_Aflow_For_Scope_On_Middle(void);
void Terminate_Aflow_For_Scope_On_Middle(void);
void Init_Aflow_For_Scope_On_Low(void);
void Terminate_Aflow_For_Scope_On_Low(void);
/* The middle-level optimizer's hooks: set-up of a scope before it runs, and
 * re-analysis of the Objects that inherited subscript vectors. */
void Init_Aflow_For_Scope_Before_MOPT(void);
void ReAnalyze_AFLOW_For_Objects_Inherited_SNF_Vector(void);

struct ILNode;
/* Gives the reference node of a split part the subscript information of the
 * reference it was split from. */
void Copy_SNF_Info_Of_Node(const ILNode* from, ILNode* to, int mode);
/* The subscript information of an old reference passed on to a new one, and
 * the shift of a reference's position inside its element (a member access):
 * the number of whole elements passed. */
void Inherit_SNF_Vector_Of_Node(const ILNode* old_reference, ILNode* new_reference);
int Adjust_SNF_Vector_Offset(ILNode* reference, int shift, int offset, int size);


/* The array data-flow queries of the middle-level optimizer.  No array
 * dependence information is made yet, so each answers "no information". */
struct Loop;
int HasAflowDependenceEdges(const Loop* loop);
int HasArrayDependenceMark(const ILNode* reference);
int Loop_Has_Array_DEP_Info(const Loop* loop);
int Ref_Has_SNF_Vector(const ILNode* reference);
/* The dependence distance of two references of one Object in an innermost
 * loop: nonzero when it is known, with the distance d (a's element in
 * iteration k is b's in iteration k + d) in *distance.  Never known yet. */
int Array_Dependence_Test(const ILNode* a, const ILNode* b, int64_t* distance);

/* The subscript (SNF) vectors of references and their linear forms.  A
 * vector or a form that is not known is the marker below; with no array
 * information every vector is unknown. */
void* const SNF_UNKNOWN = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));
void Create_All_Array_DEP_Info_In_Loop_For_MOPT(Loop* loop);
void Delete_All_Array_DEP_Info_In_Loop(Loop* loop);
void* Get_SNF_Vector_Of_Ref(const ILNode* reference);
int32_t SNF_Vector_Dimension(const void* vector);
void* SNF_Vector_Element(const void* vector, int32_t dimension);
/* The expression of a linear form (none for an unknown one). */
ILNode* Make_ENF_Of_Node(const void* form);
/* Nonzero when the difference a - b of two forms over the loops down to the
 * given depth is known; it goes to *difference. */
int ENF_Constant_Difference(const void* a, const void* b, int32_t depth, int64_t* difference);

#endif
