/*
 * Entry points of the array data-flow analysis (AFLOW) that the analysis
 * manager calls after the data-flow set-up and before its tear-down, and
 * the queries the other optimizers read.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_ENTRY_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_ENTRY_H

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
/* Self tests of the dependence information for the parallelizer. */
void AFLOW_Stand_Alone_Test_For_Parallelize(void);
void AFLOW_Test_Loop_Carried_Dependence(void);
void AFLOW_Dump_DEP_Edge_Vectors(void);
/* Self tests of the subscript forms and dependence answers for the loop
 * optimizer, vectorization, the low-level scheduler's DAG, the uniform
 * element query, the section subscripts' dummy loops, and the matrix
 * product on a dependence vector (read from the file named by
 * AFLOW_MATRIX_DATA_FILE_NAME or from standard input). */
void AFLOW_Stand_Alone_Test_For_HOPT(void);
void AFLOW_Stand_Alone_Test_For_Vectorize(void);
void AFLOW_Test_LOPT_DAG_Analysis(void);
void AFLOW_Test_Array_Element_Elm(void);
void AFLOW_List_TRIPLET_Dummy_Loops(void);
void AFLOW_Test_TRIPLET_Analysis(void);
void AFLOW_Test_Multiply_Matrix_On_DEP_Vector(void);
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

/* The array dependence queries of the middle-level optimizer.  No array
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
void Create_All_Array_DEP_Info_In_Loop_For_MOPT(Loop* loop);
void Create_All_Array_DEP_Info_In_Loop_For_LOPT(Loop* loop);
void Delete_All_Array_DEP_Info_In_Loop(Loop* loop);

/* The subscript vectors of references and their linear forms, as the
 * middle-level and low-level readers take them: untyped, with the marker
 * below for a vector or a form that is examined but not known. */
void* const SNF_UNKNOWN = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));
/* A reference's vector: null when never examined. */
void* Get_SNF_Vector_Of_Ref(const ILNode* reference);
int32_t SNF_Vector_Dimension(const void* vector);
void* SNF_Vector_Element(const void* vector, int32_t dimension);
/* The IL expression of a known form; none for a form over a loop whose index
 * is to be normalised. */
ILNode* Make_Node_Of_Form(const void* form);
/* Nonzero when the difference a - b of two forms over the loops down to the
 * given depth is known; it goes to *difference. */
int ENF_Constant_Difference(const void* a, const void* b, int32_t depth, int64_t* difference);

#endif
