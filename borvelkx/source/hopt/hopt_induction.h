/*
 * Induction variable substitution: a scalar v that a loop steps by a
 * constant c once an iteration ("v = v + c" in the latch) is replaced in the
 * loop by a closed form of the loop's control variable i,
 *     before v's update:  b0 + (i - i0) * (c / s)
 *     after it:           b0 + (i - i0) * (c / s) + c
 * with s the loop's step, b0 and i0 the values of v and i on entry, and v's
 * update leaves the loop.  The record undoes it.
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

struct HoptInductionRecord {
    HoptSubstHead head; /* kind HOPT_SUBST_INDUCTION */
    Object* object;
    HoptReplacedUse* uses;
    /* v's update taken out of its block, the statement before it (null: it
     * was the first) and the block */
    ILNode* update;
    ILNode* before;
    BBlock* block;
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
void Induction_Variable_Substitution(Loop* nest);
/* The same steps for the parallelizer, whatever hopt,induction says. */
void Induction_Variable_Substitution_For_LoopNest(Loop* nest);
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
 * variable's type other than it, whose one definition in the loop is its
 * update by a constant compatible with the loop's step, standing with all of
 * v's references of the latch before the loop's own update; every reference
 * in the loop a plain one; v dead after the loop. */
bool Hopt_IsInductionCandidate(const Object* object, Loop* loop, ILNode** update);
/* A step c goes with a loop step s: s = 1; s = -1 unless c is the smallest
 * integer; otherwise c a multiple of s. */
bool Hopt_IsStepCompatible(int64_t c, int64_t s);

/* Puts the update and the uses back and takes the entry captures out; the
 * record is then released. */
void Hopt_UndoInductionSubstitution(HoptInductionRecord* record);
void Hopt_FreeInductionSubstitution(HoptInductionRecord* record);

#endif
