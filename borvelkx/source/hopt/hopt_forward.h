/*
 * Forward substitution: an assignment "v = e" of a loop is removed and e put
 * in place of each of v's uses in the loop, with the record that undoes it.
 * The records share the function's substitution list with the induction
 * records: each starts with the link and the kind word.
 */
#ifndef BORVELKX_HOPT_HOPT_FORWARD_H
#define BORVELKX_HOPT_HOPT_FORWARD_H

#include <cstdint>

struct BBlock;
struct ILNode;
struct Loop;
struct Object;

enum { HOPT_SUBST_FORWARD = 1, HOPT_SUBST_INDUCTION = 2 };

/* The head every substitution record starts with. */
struct HoptSubstHead {
    HoptSubstHead* next;
    int32_t kind;
};

/* A use taken out, and the copy of the value put in its place. */
struct HoptReplacedUse {
    HoptReplacedUse* next;
    ILNode* taken_out;
    ILNode* put_in;
};

struct HoptForwardRecord {
    HoptSubstHead head; /* kind HOPT_SUBST_FORWARD */
    Object* object;
    /* the assignment taken out of its block, the statement that stood
     * before it (null: it was the first) and the block */
    ILNode* statement;
    ILNode* before;
    BBlock* block;
    HoptReplacedUse* uses;
};

/* Substitutes the assignment forward into the loop when that is sound: v a
 * scalar that only the function's own statements change, with no other
 * definition in the loop and dead after it; e of v's type, made of constants
 * and such scalars only; every use of v in the loop a plain use after the
 * assignment in its block or in a block it dominates, with nothing
 * changing e's variables in between.  The one record, or null (nothing
 * changed). */
HoptSubstHead* Forward_Substitution(ILNode* statement, Loop* loop);
/* Every statement of the loop's own blocks, in order; the records join the
 * function's substitution list, and the loop's report says so. */
void Hopt_ForwardSubstituteLoop(Loop* loop);
/* The integer scalar assignments of every level of the nest, deepest first;
 * the records made, in order. */
HoptSubstHead* Hopt_ForwardSubstituteNest(Loop* nest);

/* Puts the assignment back where it stood and the uses back in place of the
 * copies; the record is then released. */
void Hopt_UndoForwardSubstitution(HoptForwardRecord* record);
/* Frees the record with what it keeps. */
void Hopt_FreeForwardSubstitution(HoptForwardRecord* record);
/* Frees a chain of replaced uses with the trees they took out. */
void Hopt_FreeReplacedUses(HoptReplacedUse* uses);

/* The function's substitution list. */
extern HoptSubstHead* Hopt_SubstitutionList;
/* b appended to a; the joined list. */
HoptSubstHead* Hopt_ConcatList(HoptSubstHead* a, HoptSubstHead* b);

#endif
