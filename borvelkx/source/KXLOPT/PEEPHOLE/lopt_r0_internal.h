/*
 * Statement and reference helpers shared by the R0 and T-bit pattern
 * matches after register allocation.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_R0_INTERNAL_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_R0_INTERNAL_H

#include <cstdint>

struct ILNode;

namespace r0match {

/* A true reference leaf whose Object has full dependences. */
bool fullRef(const ILNode* n);
/* The only use of the definition, the only definition of the use (null
 * when there are several, or one that is no full true reference). */
ILNode* soleUse(ILNode* def);
ILNode* soleDef(ILNode* use);
/* Each is the other's only partner. */
bool exclusive(ILNode* def, ILNode* use);
bool sameObject(const ILNode* a, const ILNode* b);
/* The assignment's source when it is of the kind. */
ILNode* sourceOf(ILNode* s, int32_t kind);
void put(ILNode* parent, int32_t i, ILNode* n);
/* The new leaf takes the old one's place; the old one is freed. */
void replaceLeaf(ILNode* old_leaf, ILNode* new_leaf);
ILNode* newRegRef(bool define, int32_t reg, int32_t part, int32_t attr);
void deleteStmt(ILNode* s);
/* x := SPECIAL_COPY(T) without the inverting flag. */
bool isMovt(ILNode* s, ILNode** x, ILNode** t);

} // namespace r0match

#endif
