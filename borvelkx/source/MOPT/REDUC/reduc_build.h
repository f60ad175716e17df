/*
 * The IL-building steps the induction-variable reduction's files share: a
 * use of an Object, a binary operation on two trees, a killing assignment to
 * an Object, a tree taken out of the IL with its dependences, the test that a
 * node reads or writes a given Object, and an integer term.
 */
#ifndef BORVELKX_MOPT_REDUC_BUILD_H
#define BORVELKX_MOPT_REDUC_BUILD_H

#include <cstdint>

#include "MOPT/REDUC/reduction.h"

struct ILNode;
struct Object;
struct TypePair;

/* A true use of o. */
ILNode* ReducNewUse(Object* o);
/* The node (a kind b) of the given type, its operands linked to it. */
ILNode* ReducBinary(int32_t kind, TypePair type, ILNode* a, ILNode* b);
/* def = value, def (a definition reference) made a true and killing one. */
ILNode* ReducAssignTo(ILNode* def, ILNode* value);
/* target = value, the definition a true and killing one. */
ILNode* ReducNewAssign(Object* target, ILNode* value);
/* Frees a tree taken out of the IL, with its dependences, so that later walks
 * of the dependence lists do not meet its references. */
void ReducDiscardTree(ILNode* tree);
/* Whether n is a reference (OPT_ID or OPT_TEMP) of o. */
bool ReducIsRefOf(const ILNode* n, const Object* o);
/* The term of the integer v. */
inline ReducTerm ReducIntTerm(int64_t v) { return ReducTerm { 1, 0, (intptr_t)v }; }

#endif
