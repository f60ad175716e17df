/*
 * Induction variable substitution: a scalar v that a loop steps once an
 * iteration by constants ("v = v + c", one or more of them in the latch) is
 * replaced in the loop by a closed form of the loop's control variable i,
 *     b0 + (i - i0) * (C / s) + P
 * with s the loop's step, b0 and i0 the values of v and i on entry, C the
 * sum of the steps and P the sum of those the use comes after; v's updates
 * leave the loop.  A step that grows with i, "v = v + (a * i + e)" in a loop
 * of step 1 or -1, adds e and the sum of a * i over the iterations done.
 * The record undoes it.
 */
#ifndef BORVELKX_HOPT_HOPT_INDUCTION_H
#define BORVELKX_HOPT_HOPT_INDUCTION_H

#include <cstdint>

#include "hopt/hopt_forward.h"

struct BBlock;
struct ILNode;
struct Loop;
struct Object;

struct HoptInsertedStmt {
    HoptInsertedStmt* next;
    ILNode* statement;
};

/* A statement taken out of its block, the statement before it (null: it was
 * the first) and the block. */
struct HoptRemovedStmt {
    HoptRemovedStmt* next;
    ILNode* statement;
    ILNode* before;
    BBlock* block;
};

struct HoptInductionRecord {
    HoptSubstHead head; /* kind HOPT_SUBST_INDUCTION */
    Object* object;
    HoptReplacedUse* uses;
    /* v's update taken out of its block, the statement before it (null: it
     * was the first) and the block */
    ILNode* update;
    ILNode* before;
    BBlock* block;
    /* v's later updates in the latch, the last one taken out first */
    HoptRemovedStmt* more_updates;
    /* the initializing assignment taken away, where it stood */
    ILNode* init;
    ILNode* init_before;
    BBlock* init_block;
    /* the assignments that capture v and i at the loop's entry, or null */
    ILNode* entry_value;
    ILNode* control_entry_value;
    /* the final-value assignments put at the loop's exit */
    HoptInsertedStmt* inserted;
    int32_t complete;
};

/* Under hopt,induction: the loops of the nest from the deepest level up,
 * then forward substitution of the nest's integer scalars; the records join
 * the function's substitution list. */
/* The loop's trip count is a constant the closed forms may take as it is:
 * above 0 or 0, from constant bounds or from bounds that are one variable
 * with the same coefficient apart from constants; a count the loop
 * information cannot decide is not safe. *count gets the
 * constant when given. */
bool Hopt_IsTripCountSafe(const Loop* loop, int64_t* count = nullptr);
void Induction_Variable_Substitution(Loop* nest);
/* The induction variables of one loop; the records made, in order (null:
 * the loop is unchanged).  An initializing assignment of a constant whose
 * value goes to the loop only is taken away. */
HoptSubstHead* Hopt_SubstituteInductionVariables(Loop* loop);
/* The statement "v = constant" in front of the loop is v's initialization
 * and its value goes to the loop only: v is substituted in the loop and the
 * statement taken away (under hopt,induction, for a loop whose control
 * variable starts at a constant).  The record, or null. */
HoptSubstHead* Hopt_SubstituteInductionStmt(ILNode* statement, Loop* loop);
/* v can be substituted in the loop: a 4-byte signed scalar of the control
 * variable's type other than it, whose definitions in the loop are its steps
 * by constants compatible with the loop's step (or by a * i + e in a loop
 * of step 1 or -1), standing with all of v's references of the latch before
 * the loop's own update; every reference in the loop a plain one; v dead
 * after the loop unless its final value can be placed.  *update is the
 * first step. */
bool Hopt_IsInductionCandidate(const Object* object, Loop* loop, ILNode** update);
/* A step c goes with a loop step s: s = 1; s = -1 unless c is the smallest
 * integer; otherwise c a multiple of s. */
bool Hopt_IsStepCompatible(int64_t c, int64_t s);

/* The nest form: down a chain of single inner loops, the variables a loop
 * steps are put in forms of the control variables of the loops from the
 * top of its perfect nest down to it, so that one counted up in an inner
 * loop and carried across the outer ones gets one closed form; then forward
 * substitution of the chain's integer scalars.  The records, in order. */
HoptSubstHead* Hopt_SubstituteNestInductions(Loop* loop, bool inner);
/* The same for a nest, the records joining the function's substitution
 * list. */
void Induction_Variable_Substitution_For_LoopNest(Loop* nest);

/* Puts the update and the uses back and takes the entry captures out; the
 * record is then released. */
void Hopt_UndoInductionSubstitution(HoptInductionRecord* record);
void Hopt_FreeInductionSubstitution(HoptInductionRecord* record);

#endif
