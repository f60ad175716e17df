/*
 * The routines of the quad-precision library that 16-byte real arithmetic,
 * comparisons and conversions are lowered to: the table of their names with
 * the symbols made for them, and the test of which nodes need one.
 */
#ifndef BORVELKX_PARAMEXPAND_QUAD_LIB_H
#define BORVELKX_PARAMEXPAND_QUAD_LIB_H

struct DictSymbol;
struct ILNode;

/* The symbol kept for the routine of this name, or null when none is made
 * yet; a name that is not the library's is an internal error. */
DictSymbol* LookupQuadLibSymbol(const char* name);
/* Keeps the symbol of a routine of the table; null forgets it.  Another name,
 * or a second symbol for a routine that has one, is an internal error. */
void SetQuadLibSymbol(const char* name, DictSymbol* symbol);
/* True when the node is an operation on 16-byte reals, or a conversion from
 * or to one or a 16-byte or unsigned 8-byte integer, that the library does. */
bool NeedsQuadLibCall(const ILNode* node);

/* The LIB_CALL of the node's routine with the node's operands moved into it. */
ILNode* BuildQuadLibCall(ILNode* node);
/* Lowers the node to its routine when it needs one: a comparison compares the
 * routine's answer with 0, any other node is replaced by the call (and
 * freed).  Returns the call, or null when the node needs no routine. */
ILNode* ExpandQuadOperation(ILNode* node);
/* An integer argument the routine reads wider than it is goes through a
 * temporary of the width the routine takes. */
void FixQuadArgIntType(ILNode* slot);
/* The routine's result made the replaced node's type: narrowed through a
 * temporary, or through two for an unsigned 8-byte integer. */
void ConvertQuadLibResult(ILNode* call, const ILNode* replaced);

#endif
