/*
 * The predicate hierarchy graph of a function: predicate variables (PRED
 * nodes, the Objects that hold the results of conditions) under the
 * conditions that define them (COND nodes), all under one ROOT.  The graph
 * answers whether one predicate implies another and has text dumps.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_PHG_H
#define BORVELKX_ANALYZE_DFLOW_PHG_H

#include <cstdint>
#include <cstdio>

struct ILNode;
struct Object;
struct PHGNode;

enum PHGNodeType { PHG_ROOT = 0, PHG_COND = 1, PHG_PRED = 2 };
enum PHGCompCond { PHG_LT = 1, PHG_GT = 2, PHG_EQ = 3, PHG_SO = 4 };
enum PHGRelation { PHG_EXCLUSION = 1, PHG_INCLUSION = 2, PHG_EQUIVALENCE = 3 };

struct PHGNodeList {
    PHGNodeList* Next;
    PHGNode* Node;
};

struct PHGNode {
    int32_t Type;
    int32_t NodeNo;
    PHGNode* Next;          /* the function's node list */
    PHGNodeList* Children;  /* ROOT, PRED */
    PHGNodeList* Parents;   /* PRED */
    PHGNode* Parent;        /* COND */
    PHGNode* Child;         /* COND */
    int32_t NumOfNodes;     /* ROOT */
    int32_t NumOfPreds;     /* ROOT */
    int32_t PredIndex;      /* PRED */
    ILNode* CondExp;        /* COND */
    Object* PredObject;     /* PRED */
    uintptr_t DefPoint;     /* PRED: the defining reference */
    PHGNode* Predicate;     /* COND: the predicate that guards the condition */
    PHGNode* Complement;    /* PRED */
    int32_t CompCond;       /* COND */
    int32_t Negated;        /* PRED */
};

/* The current function's node list and the current graph's ROOT. */
extern PHGNode* PHG_FunctionNodes;
extern PHGNode* PHG_CurrentRoot;

int PHG(const PHGNode* a, const PHGNode* b);
PHGNode* PHG_Up(const PHGNode* node);
int PHG_SingleParent(const PHGNode* node, PHGNode** parent);
int PHG_SameNode(const PHGNode* a, const PHGNode* b);

void PHG_DumpAll(FILE* file);
void PHG_DumpNode(FILE* file, const PHGNode* node);
void PHG_DumpNodeList(FILE* file, const PHGNodeList* list);
void PHG_DumpRelation(FILE* file, const PHGNode* a, const PHGNode* b, int32_t relation, int32_t result);
void PHG_DumpPredicate(FILE* file, const PHGNode* pred);
FILE* PHG_OpenRelationFile(void);
void PHG_DumpLilPredicate(FILE* file, const ILNode* leaf);

/* Whether predicate p is known to be included in q (whenever p holds, q
 * holds); 0 unless dflow,predicate and dflow,predicate_exclusion are set. */
int Is_Included_Predicate(const PHGNode* p, const PHGNode* q);

#endif
