/*
 * Address-update combining (post-increment and pre-decrement access).
 */
#ifndef BORVELKX_KXLOPT_COMBINE_LOPTUPDATE_H
#define BORVELKX_KXLOPT_COMBINE_LOPTUPDATE_H

#include <cstdint>

struct ILNode;

ILNode* getLoadStoreNode(ILNode* stmt);
int32_t isUpdateOperation(ILNode* access);
/* The step node of the increment statement that the definition heads, its
 * signed amount in *step; null when the statement is no b = b + c, b = c + b
 * or b = b - c. */
ILNode* isAddressINcrement(ILNode* def, int32_t* step);
int32_t reconstructAddressIncrement(ILNode* inc);
ILNode* insertUpdateStmt(ILNode* inc_op, ILNode* access, int32_t at_access, int32_t post);
int32_t isOperandDefinedBetween(ILNode* x, ILNode* upper, ILNode* lower);
int32_t isOperandReferencedBetween(ILNode* x, ILNode* upper, ILNode* lower);
int32_t makeUpdate(ILNode* stmt);
/* Of a LOAD or STORE: the ATTR code of its value, its byte size, whether it
 * has the 12-bit displacement form. */
int32_t LoptAccessAttr(const ILNode* access);
int32_t LoptAccessSize(const ILNode* access);
bool LoptAccessIsDisp12(const ILNode* access);
/* The formers of the second walk: *next becomes the statement after stmt
 * (past the increment when the former took that away); 1 when combined. */
int32_t zx_makePreDecStore(ILNode* stmt, ILNode** next);
int32_t zx_makePostIncLoad(ILNode* stmt, ILNode** next);
int32_t zx_makePreDecLoad(ILNode* stmt, ILNode** next);
int32_t zx_makePostIncStore(ILNode* stmt, ILNode** next);

#endif
