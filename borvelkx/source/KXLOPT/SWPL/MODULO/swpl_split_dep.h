/*
 * Splitting of long inter-iteration flow dependences of preloads.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_SPLIT_DEP_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_SPLIT_DEP_H

#include <cstdint>
#include <vector>

struct BAG;
struct DAG;
struct DAGNode;
struct ILNode;

struct VarDepInfo {
    ILNode* Var;
    ILNode* Temp;
    int32_t Latency;
    DAGNode* CopyNode;
};

struct NodeDepInfo {
    DAGNode* Node;
    BAG* Vars;
};

struct SplitDependenceRecord {
    BAG* nodes;
};

/* Whether the target has the rotating registers a split temporary needs. */
int32_t Swpl_CanSplitFlowDependences(void);
void Swpl_RecordSplitCandidate(SplitDependenceRecord* r, DAGNode* producer, DAGNode* consumer, int32_t latency);
void Swpl_SplitNode(DAG* dag, NodeDepInfo* info);
void Swpl_RewireSplitNode(DAG* dag, DAGNode* n, const std::vector<DAGNode*>& copies);
int32_t Swpl_DefinesUsedBy(DAGNode* a, DAGNode* b);
int32_t Swpl_UsesDefinedBy(DAGNode* a, DAGNode* b);

#endif
