/*
 * Node builders of the parallel expansion.  Arithmetic and comparisons are
 * typed with the phase's own integer type, which follows pexp,mode64bit and
 * not the parallelizer's option, since the two phases are set apart.
 */
#ifndef BORVELKX_PARALLELEXPAND_PEXP_BUILD_H
#define BORVELKX_PARALLELEXPAND_PEXP_BUILD_H

#include <cstdint>

struct DictSymbol;
struct ILNode;

/* ATTR_SIGNED_INT_8 under pexp,mode64bit, else ATTR_SIGNED_INT_4. */
int32_t Pexp_IntAttrCode(void);

ILNode* Pexp_NewIntConst(int32_t value);
ILNode* Pexp_NewTempNode(int32_t attr);
ILNode* Pexp_NewAdd(ILNode* a, ILNode* b);
ILNode* Pexp_NewSub(ILNode* a, ILNode* b);
ILNode* Pexp_NewMul(ILNode* a, ILNode* b);
/* An IF over COMP(a, b); cmp 0 >, 1 <, 2 !=, 3 ==, 4 >=, 5 <=. */
ILNode* Pexp_NewIf(ILNode* a, ILNode* b, int32_t cmp);
ILNode* Pexp_NewAssign(ILNode* target, ILNode* value);
ILNode* Pexp_NewStrAssign(ILNode* target, ILNode* value);
ILNode* Pexp_NewSubscriptIndex(int32_t attr, ILNode* base, ILNode* subscripts);
ILNode* Pexp_NewArg(ILNode* e);
ILNode* Pexp_NewArgList(ILNode* e);
/* The symbol of an ID or ARRAY_BASE, none for other nodes. */
DictSymbol* Pexp_SymbolOfNode(const ILNode* node);

#endif
