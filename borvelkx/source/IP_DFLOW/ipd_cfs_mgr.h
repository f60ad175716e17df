/*
 * The control-flow summary of a procedure: its summary graph extended with
 * per-node, per-edge and per-loop sets and values, kept as one
 * analysis-information item of its call-graph node beside the local and
 * global summaries.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_CFS_MGR_H
#define BORVELKX_IP_DFLOW_IPD_CFS_MGR_H

#include <cstdint>

struct CG_Node;
struct CGCallSite;
struct CFSInfo;
struct CFS_NODE;
struct CFS_NODELIST;
struct CFS_LOOPINFO;
struct IPAnalyzeInfo;
struct IPD_List;
struct IPD_Value;
struct MemSection;

struct IPD_CFS_Loop;

struct IPD_CFS_Node {
    int32_t SerialNo;
    int32_t NodeType;
    CFS_NODE* Node; /* only while the summary graph exists */
    IPD_CFS_Node* Linked;
    int32_t SuccListIndexLow;
    int32_t SuccListIndexHigh;
    IPD_List* VMod;
    IPD_List* VKill;
    IPD_List* VEUse;
    IPD_Value* ValueGen;
    IPD_Value* ReturnValue;
    CGCallSite* CallSite; /* a call node */
    IPD_CFS_Loop* Loop;   /* a loop node */
    IPD_List* VLiveIn;
};

struct IPD_CFS_Edge {
    int32_t SerialNo;
    CFS_NODELIST* SuccNodeList;
    CFS_NODELIST* PredNodeList;
    IPD_CFS_Node* ExtSuccNode;
    IPD_CFS_Edge* Linked;
    IPD_List* VMod;
    IPD_List* VKill;
    IPD_List* VEUse;
    IPD_Value* ValueGen;
    IPD_Value* ReturnValue;
    IPD_List* VLiveIn;
};

struct IPD_CFS_Loop {
    int32_t SerialNo; /* 0 stands for the procedure's main part */
    CFS_NODE* LoopNode;
    IPD_CFS_Node* ExtLoopNode;
    CFS_LOOPINFO* LoopInfo;
    IPD_CFS_Loop* Linked;
    int32_t NodeIndexLow;
    int32_t NodeIndexHigh;
    int32_t NodeIndexHeader;
    uint32_t AtLeastOneTrip;
    IPD_List* VModHeader;
    IPD_List* VKillHeader;
    IPD_List* VEUseHeader;
    IPD_List* VModBody;
    IPD_List* VKillBody;
    IPD_List* VEUseBody;
    IPD_Value* ValueGenHeader;
    IPD_Value* ValueGenBody;
    IPD_Value* ValueIn;
    IPD_Value* ValueGen;
    IPD_List* VLiveInHeader;
    IPD_List* VLiveOutHeader;
    IPD_List* VLiveInBody;
    IPD_List* VLiveOutBody;
};

struct IPD_CFS {
    CFSInfo* Cfs; /* none after the summary was read back */
    int32_t NumOfNodes;
    int32_t NumOfEdges;
    int32_t MaxLoopNo;
    IPD_CFS_Node* Nodes; /* [1..NumOfNodes] */
    IPD_CFS_Edge* Edges; /* [1..NumOfEdges] */
    IPD_CFS_Loop* Loops; /* [0..MaxLoopNo] */
    int32_t* LoopOrder;  /* MaxLoopNo + 1 entries */
    int32_t* NodeIndex;  /* NumOfNodes entries */
    int32_t* SuccListIndex; /* NumOfEdges entries */
};

/* n zeroed tables (a summary numbers its node and edge tables from 1, its
 * loop tables from 0) */
IPD_CFS_Node* IPD_New_Table_Array_Node(MemSection* section, int32_t n);
IPD_CFS_Edge* IPD_New_Table_Array_Edge(MemSection* section, int32_t n);
IPD_CFS_Loop* IPD_New_Table_Array_Loop(MemSection* section, int32_t n);
/* count zeroed records of a summary's node, edge and loop arrays (none for 0) */
IPD_CFS_Node* IPD_New_CFS_Nodes(MemSection* section, int32_t count);
IPD_CFS_Edge* IPD_New_CFS_Edges(MemSection* section, int32_t count);
IPD_CFS_Loop* IPD_New_CFS_Loops(MemSection* section, int32_t count);

IPD_CFS* IPD_New_CFS_Record(void);
CFSInfo* IPD_Create_CFS(CG_Node* node);
/* An empty extended summary of the node, open for writing, without a
 * summary graph (a clone's, filled from its origin's). */
IPD_CFS* IPD_New_CFS_Header(CG_Node* node);
IPD_CFS* IPD_Open_CFS(CG_Node* node);
void IPD_Close_CFS(CG_Node* node);
void IPD_Release_CFS(CG_Node* node);
/* Gives up a summary just created and not filled: the node has none. */
void IPD_Discard_CFS(CG_Node* node);
void IPD_Write_CFS(IPAnalyzeInfo* item);
void IPD_Read_CFS(IPAnalyzeInfo* item);
void IPD_Forget_CFS(IPAnalyzeInfo* item);

#endif
