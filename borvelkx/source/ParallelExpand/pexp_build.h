/*
 * Node builders of the parallel expansion.  Arithmetic and comparisons are
 * typed with the phase's own integer type, which follows pexp,mode64bit and
 * not the parallelizer's option, since the two phases are set apart.
 */
#ifndef BORVELKX_PARALLELEXPAND_PEXP_BUILD_H
#define BORVELKX_PARALLELEXPAND_PEXP_BUILD_H

#include <cstdint>

struct BBlock;
struct DictSymbol;
struct FunctionRecord;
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

/* The ATTR code a reference of the symbol carries: pointer, structure or
 * the symbol's own; a complex symbol's is the complex code of its
 * component's width. */
int32_t Pexp_SymbolAttrCode(const DictSymbol* symbol);
/* An ID of the symbol, typed as Pexp_SymbolAttrCode says (without the
 * complex mapping, which only the dictionary's own code needs). */
ILNode* Pexp_NewIDNode(DictSymbol* symbol);
/* A LIB_CALL of the routine over the argument list. */
ILNode* Pexp_NewLibCall(DictSymbol* routine, ILNode* args);
/* A deep copy of the tree; none for none. */
ILNode* Pexp_CopyTree(const ILNode* node);
/* An unnamed local of the TEMP's type, owned by the current function. */
DictSymbol* Pexp_NewTempSymbol(const ILNode* temp);
/* A new external routine symbol _tk_dsp (one per call). */
DictSymbol* Pexp_NewDspSymbol(void);
/* A copy of the block in the current function that takes over all of the
 * original's edges; the original keeps its statements and labels. */
BBlock* Pexp_CopyBBlock(BBlock* block);
/* The moved edge lists of a copied block become records of the copy's own,
 * kind, target and probability kept in order; the edge caches are cleared. */
void Pexp_CopyBBlockEdges(BBlock* copy);

/* The root of a member or overlay chain. */
DictSymbol* Pexp_RootSymbol(DictSymbol* symbol);
/* The symbol's name, empty when it has none. */
const char* Pexp_NameOf(const DictSymbol* symbol, char* buffer, int size);

/* Makes the function current together with its own tree and block memory,
 * and gives the one before back; scopes nest. */
struct Pexp_FunctionScope {
    explicit Pexp_FunctionScope(FunctionRecord* f);
    ~Pexp_FunctionScope();
    Pexp_FunctionScope(const Pexp_FunctionScope&) = delete;
    Pexp_FunctionScope& operator=(const Pexp_FunctionScope&) = delete;

private:
    FunctionRecord* saved_function;
    void* saved_trees;
    void* saved_blocks;
};

#endif
