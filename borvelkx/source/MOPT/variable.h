/*
 * Variablization of array elements and pointer references (Variablization)
 * and the commonning of array elements within an iteration and across
 * iterations of an innermost loop that runs from its per-loop step.
 *
 * The passes ask the array data-flow analysis through VarArrayQueries: the
 * subscript vectors of references, their linear forms, the dependence
 * distance of two references and whether a loop has array dependence
 * information.  It points to the analysis's own entries; a test may point it
 * to a table of its own.
 */
#ifndef BORVELKX_MOPT_VARIABLE_H
#define BORVELKX_MOPT_VARIABLE_H

#include <cstdint>

struct ILNode;
struct Loop;
struct ReducListCell;

struct VarArrayInfo {
    int (*LoopHasDepInfo)(const Loop* loop);
    void (*CreateDepInfo)(Loop* loop);
    void (*DeleteDepInfo)(Loop* loop);
    int (*RefHasSnf)(const ILNode* reference);
    void* (*GetSnf)(const ILNode* reference);
    int32_t (*Dimension)(const void* vector);
    void* (*Element)(const void* vector, int32_t dimension);
    ILNode* (*MakeEnf)(const void* form);
    int (*EnfConstantDifference)(const void* a, const void* b, int32_t depth, int64_t* difference);
    int (*DependenceTest)(const ILNode* a, const ILNode* b, int64_t* distance);
    /* the edges of the references the pass made or changed, after the data
     * flow's re-analysis (which leaves the edges of analysed arrays alone) */
    void (*RefreshDepInfo)(void);
};
extern const VarArrayInfo VarArrayDataFlow; /* the analysis's own entries */
extern const VarArrayInfo* VarArrayQueries;

/* --- the candidate lists and the per-loop state (Variable) ---------------- */
/* A record of the lists: Item the node, Word1 handled, Word2 joined across
 * iterations. */
extern ReducListCell* VarIndexList;
extern ReducListCell* VarIndirectList;
extern Loop* VarCurrentLoop;
extern int32_t VarOrdered;

void Var_AddIndexCandidate(ILNode* index);
void Var_RemoveCandidatesInTree(ILNode* tree);
void Var_ReplaceReference(ILNode* reference, ILNode* leaf);
/* A new temporary loaded with a copy of the node at the end of the current
 * loop's preheader: its DEFINE there; the temporary's Object in *object (the
 * temporary already in *object when that is set). */
ILNode* Var_MakePreheaderLoad(ILNode* node, struct Object** object);
/* The same with a copy of the node made by the caller. */
ILNode* Var_MakePreheaderLoadOf(ILNode* node, ILNode* prepared, struct Object** object);
bool Var_IsBefore(const ILNode* a, const ILNode* b);
bool Var_ExecutesEveryIteration(const ILNode* index);
/* The dependence of the use on a reference of the loop that is not the array
 * reference of a node of the set (a null-terminated array). */
bool Var_UseDependsOutsideSet(const ILNode* use, ILNode* const* set, int32_t count);
/* The same for a definition, which reads of the element depend on too. */
bool Var_DependsOutsideSet(const ILNode* def, ILNode* const* set, int32_t count);
bool Var_IsOtherElement(const ILNode* a, const ILNode* b);
/* A copy of the tree whose variables are put on the re-analysis chain (the
 * copy's references join their chains when the loop is re-analysed). */
ILNode* Var_CopyTree(const ILNode* tree);
ILNode* Var_NewUse(struct Object* object);
ILNode* Var_NewDef(struct Object* object);
/* The statement "t = ..." with its right side still empty: into the given
 * temporary *t, or, when *t is null, into a new one typed like `like`; *def
 * is its definition. */
ILNode* Var_AssignToTemp(ILNode* like, struct Object** t, ILNode** def);
bool Var_RefHasSnf(const ILNode* index);
/* Another Object over the storage of o (a member of the same union, an
 * alias) is referenced in the current loop: its references are on the lists
 * of neither o's RefBlocks nor its references' dependences. */
bool Var_AliasReferencedInLoop(const struct Object* o);
/* The collection's rules for an index (or INDIRECT) node. */
bool Var_TakesCandidate(const ILNode* node, bool index);
bool Var_InList(const ReducListCell* list, const ILNode* node);
void Var_RemoveFromList(ReducListCell** list, const ILNode* node);

/* --- commonning within an iteration (VarCommon) --------------------------- */
void Var_CommonElements(Loop* loop);
void Var_CommonAll(void);
bool Var_SameElementInIteration(const ILNode* a, const ILNode* b);
bool Var_ConflictBetween(const ILNode* g, const ILNode* head, bool flag);
/* The temporary t (a new one when null) loaded with a copy of the read right
 * before its statement, the read replaced by a use of t. */
struct Object* Var_LoadToTemp(ILNode* read, struct Object* t, ILNode** def_out);
/* The store's value assigned to a new temporary (or to t) before it, the
 * store storing the temporary. */
struct Object* Var_StoreThroughTemp(ILNode* store_target, struct Object* t, ILNode** def_out);
bool Var_IsAvailableAtTop(const ILNode* tree, const ILNode* at);
/* The leaves of the tree (of the node at) are constants or optimizable
 * variables not defined from the statement first up to at's statement. */
bool Var_IsAvailableAtTopOf(const ILNode* tree, const ILNode* at, ILNode* first);

/* --- commonning across iterations (VarInterIteration) ---------------------- */
void Var_InterIteration(Loop* loop);

#endif
