/*
 * Subscript normal forms and loop information of the array data-flow
 * analysis: the linear forms of integer IL expressions, the vector of every
 * array reference of a loop nest, the bounds and step of every loop, and
 * their release and localisation at the end of a MIL scope.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_SNF_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_SNF_H

#include <cstdint>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"

/* The Object and RefPoint marks this analysis keeps. */
constexpr uint32_t OF_HasSNFVector = OF_AflowMark12;
constexpr uint32_t OF_NeedsAflowReanalysis = OF_AflowMark13;
constexpr uint32_t RF_IsAnalyzedByAflow = RF_AflowMark;

/* The working state of the normalisation. */
struct SNF_Work_State {
    Loop* Current_Loop;
    ILNode* Current_Stmt;
    int32_t Substitute;
    int32_t Nonlinear_Seen;
    Loop* Analysed_Loop;
    ILNode* Current_Ref; /* the reference whose subscripts are formed */
};
extern SNF_Work_State SNF_Work;

/* The integer-expression test of the normalisation. */
bool Is_Integer_Expression(const ILNode* expression);
ENF* ENF_Of_Expression(const ILNode* expression, int32_t substitute);
/* A one-term form of an expression invariant in some loop of the nest. */
ENF* Make_Symbolic_ENF(const ILNode* expression);
/* The form coefficient * (a * b) of two invariant terms of the current
 * nest, a at level la and b at level lb: the product is invariant wherever
 * both are, so it is a term of the deeper of their loops (an equal term
 * there is reused).  ENF_Unknown when a term is not an invariant term of
 * a loop on the way from the nest's top to the current loop. */
ENF* Make_Product_Term_ENF(const Invariant_Term* a, int32_t la, const Invariant_Term* b, int32_t lb,
                           int32_t coefficient);
/* The tree the next new term takes instead of a copy of its expression
 * (the range test's form of a product); the term search itself still asks
 * about the expression.  Take_Prepared_Term hands it over and clears it. */
void Prepare_Term(ILNode* tree);
ILNode* Take_Prepared_Term(void);
Loop_Bound_Exp* Make_Loop_Bound_Exp_Of_Node(const ILNode* expression);
/* Fills the record of the dummy loop that stands for a TRIPLET subscript. */
void Set_Triplet_Loop_Info(Loop* loop, const ILNode* triplet);
/* Within one iteration of the loop every use of the Object sees one value:
 * no definition of it in the loop has a use in front of it and a use behind
 * it in the iteration.  A use in another block than the definition counts as
 * both; a reference through an alias, a call or an address, or an omitted
 * reference table, makes the answer false. */
bool Object_Is_Iteration_Local(const Object* object, const Loop* loop);

void Create_SNF_Vectors_Of_Loop(Loop* loop, Loop* top);
void Delete_SNF_Vectors_Of_Nest(Loop* top);
void Delete_SNF_Vectors_Of_Own_Blocks(Loop* loop);
void Localize_Subscripts_To_Loop(Loop* loop);
/* The form as seen from inside one loop: its outer control variables become
 * one symbolic term of the loop; null when there is nothing to rewrite. */
ENF* Localize_ENF_To_Loop(const ENF* e, Loop* loop);

void Set_Up_Loop_Info_Of_Nest(Loop* top);
void Set_Loop_Info_Of_AFLOW(Loop* loop);

/* The entry points of the middle-level optimizer's set-up. */
void Create_All_Loop_Info_For_MOPT(Loop* loop);
void Create_All_SNF_Vectors_In_Loop_For_MOPT(Loop* loop);
void Delete_All_SNF_Vectors_In_Loop(Loop* loop);

#endif
