/*
 * The engine's view of MIL expressions: one IL manager per expression node,
 * classified by its IL type (a sum, product, maximum or minimum chain whose
 * terms may be regrouped, an index, an indirection, any other operation, a
 * library call, a leaf, or nothing of interest), linked to the manager of
 * the enclosing expression.  The IL walk builds these trees from statements,
 * flattening nested chains of one kind into one; the candidates of a chain
 * are the pairs of its leaf terms.
 */
#ifndef BORVELKX_MOPT_ENGINE_ILMANAGER_H
#define BORVELKX_MOPT_ENGINE_ILMANAGER_H

#include <cstdint>

#include "MOPT/ENGINE/engine_list.h"

struct ILNode;

enum ILmanagerType {
    IL_TYPE_SUM = 0,
    IL_TYPE_PRODUCT = 1,
    IL_TYPE_MAX = 2,
    IL_TYPE_MIN = 3,
    IL_TYPE_INDEX = 4,
    IL_TYPE_INDIRECT = 5,
    IL_TYPE_OPERATION = 6,
    IL_TYPE_LIB_CALL = 7,
    IL_TYPE_LEAF = 8,
    IL_TYPE_NONE = 9
};

struct ILmanager {
    int32_t type;
    ILmanager* parent;
    void* body;
};

struct ChainBody {
    LinkManager* plain;
    LinkManager* inverse;
    ILNode* node;
    LinkManager* candidates;
};
struct IndexBody {
    ILmanager* op1;
    ILmanager* op2;
    ILNode* third;
    ILNode* node;
};
struct IndirectBody {
    ILmanager* op1;
    ILNode* third;
    ILNode* node;
};
struct OperationBody {
    ArrayManager* operands;
    ILNode* node;
};
struct LeafBody {
    ILNode* node;
};

struct Candidate {
    ILNode* first;
    ILNode* second;
    uint8_t firstInverse;
    uint8_t secondInverse;
    int32_t num;
};

/* --- IL managers ---------------------------------------------------------- */
extern LinkManager* ILmanagerList;
/* Managers of types 0 to 8 that the IL walk made since the count was reset. */
extern int32_t ILwalkManagerCount;

ILmanager* zz_newILmanager(ILmanager* parent, int32_t type);
int32_t getILtype(const ILNode* node);
/* A pointer constant that is the base of an element or member access whose
 * displacement no 16-bit field holds (through a pointer conversion or not):
 * under mopt,partial_redundancy_prohibit_struct_const_base it is no leaf of
 * a subexpression, the address being costly to keep apart from its access. */
bool isFarStructConstBase(const ILNode* node);
bool isNumericalType(const ILNode* node);
ILNode* getOpNode(const ILmanager* manager);
int32_t ILmanagerAndRefpoinMatch(const void* manager, const void* leaf);
inline bool isChainILtype(int32_t type) { return type >= 0 && type <= 3; }
bool isSingleInverseChain(const ILmanager* manager);
void addRootILmanager(ILmanager* manager);
void deleteILmanagerFromList(ILmanager* manager);
typedef void (*ILmanagerFunc)(ILmanager* manager, void* argument);
void ILmanagerWalk(ILmanager* manager, ILmanagerFunc func, void* argument);
void ILmanagerListTraverse(ILmanagerFunc func, void* argument);
LinkManager* makeAnalyzeILlist(void);
bool addAnalyzeIL(LinkManager* list, ILmanager* manager);

/* --- the IL walk ------------------------------------------------------------ */
ILmanager* ILwalk(ILNode* node, ILmanager* parent);
void flattenChain(ILmanager* chain);
bool canMergeChain(const ILmanager* chain, const ILmanager* operand);

/* --- candidates --------------------------------------------------------------- */
Candidate* newCandidate(ILNode* first, ILNode* second, uint8_t first_inverse, uint8_t second_inverse);
int32_t scalarVarComp(const ILNode* a, const ILNode* b);
int32_t candidateComp(const void* a, const void* b);
int32_t candidateMatch(const void* a, const void* b);
inline int32_t inversePattern(uint8_t first_inverse, uint8_t second_inverse)
{
    return first_inverse * 2 + second_inverse;
}
void newStaticArray(void);
void freeStaticArray(void);
ArrayManager* popStaticArray(int32_t size);
void pushStaticArray(ArrayManager* array);
ArrayManager* collectLeafOperands(LinkManager* operands);
ArrayManager* makePairCandidates(int32_t type, ArrayManager* plain, ArrayManager* inverse);
ArrayManager* makeInverseCandidates(ArrayManager* candidates, ArrayManager* inverse);
void addNewCandidateToList(LinkManager* list, ArrayManager* array);
void deleteCandidateFromList(LinkManager* list, ArrayManager* array);
/* True with the list's cursor on the first candidate of that number. */
bool findSameNumCandidate(LinkManager* list, int32_t num);
/* The chain's occurrences of the array's candidates leave the table. */
void deleteCandidateFromTable(ILmanager* chain, ArrayManager* array);
int32_t getCandidateWeight(const Candidate* candidate);
int32_t candidateWeightComp(const void* a, const void* b);
void pickDuplicateCandidate(ArrayManager* array, LinkManager* plain, LinkManager* inverse);
void eliminateDuplication(LinkManager* list);
/* The contents of a manager are released; the record itself stays. */
void freeILmanager(ILmanager* manager);
void disposeILmanager(ILmanager* manager);
void makeLeafILmanager(ILmanager* manager, ILNode* node);

/* --- occurrence scanning ------------------------------------------------------ */
void scanILmanager(LinkManager* list, ArrayManager* analyze_exp);
bool scanAddILmanager(ILmanager* chain, ArrayManager* analyze_exp);

#endif
