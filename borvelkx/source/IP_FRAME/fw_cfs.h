/*
 * The control-flow structure of a call-graph node: a condensed flow graph of
 * one procedure, kept per analysis kind in the node's analysis-information
 * descriptor and, when persistent, archived in its file.
 *
 * A CFS is reached through its handle (CFSInfo), which owns one table; the
 * table owns the nodes, the edge entries (node lists), the statement entries
 * and the loop infos.  Nodes, node lists and loop infos carry their print
 * routine and a creation number first.
 */
#ifndef BORVELKX_IP_FRAME_FW_CFS_H
#define BORVELKX_IP_FRAME_FW_CFS_H

#include "IP_FRAME/fw_common.h"

struct CFSInfo;
struct CFSTable;
struct CFS_NODE;
struct CFS_NODELIST;
struct CFS_STMTLIST;
struct CFS_LOOPINFO;
struct Loop;

enum CFSNodeType {
    CFS_VIRTUAL_ENTRY = 0,
    CFS_VIRTUAL_EXIT = 1,
    CFS_ENTRY = 2,
    CFS_CALL = 3,
    CFS_LOOP = 4,
    CFS_LOOP_VIRTUAL_ENTRY = 5,
    CFS_LOOP_VIRTUAL_EXIT = 6,
    CFS_CONTROL = 7,
    CFS_ENTIRE_BBLOCK = 8,
    CFS_BBLOCK_HEAD = 9,
    CFS_BBLOCK_TAIL = 10,
    CFS_BBLOCK_PART = 11,
    CFS_PROLOG = 12,
    CFS_EPILOG = 13,
    CFS_LOOP_HEADER = 14
};
enum { CFS_NODE_TYPES = 15 };

enum : uint32_t {
    CFSN_VISITED = 0x1,
    CFSN_MARKED = 0x2,
    CFSN_MERGE = 0x4,
    CFSN_DUMMY_TAIL = 0x8,
    CFSN_LOOP_HEADER = 0x10,
    CFSN_DOMINATES = 0x20,
    CFSN_DUMMY_FORK = 0x40,
    CFSN_GENERATED = 0x80,
    CFSN_ORDERED = 0x100,
    CFSN_IRREDUCIBLE = 0x200
};

enum CFSStmtKind { SIDE_EFFECT = 0, USE_POINT = 1, DEF_POINT = 2, NON_CALL = 3 };

struct CFS_NODE_PART {
    int32_t cf_val;
    CFS_NODE* split_succ;
    BBlock* block;
    BBlock* ref_block;
    int32_t loop_depth;
    CFSInfo* cfs;
    CFS_NODE* chain_prev;
    CFS_NODE* chain_next;
    CFS_NODE* dummy_tail;
    CFS_NODE* marked_pred;
    CFS_NODE* marked_succ;
    CFS_NODE* next_marked;
    CFS_STMTLIST* first_stmt;
    CFS_STMTLIST* last_stmt;
};

struct CFS_NODE {
    FW_PrintProc print;
    int32_t creation_no;
    CFS_NODE* free_next;
    int32_t deleted;
    CFS_NODE_PART* part;
    CFS_NODELIST* pred;
    CFS_NODELIST* succ;
    CFS_NODE* dfn_next;
    CFS_NODE* dfn_prev;
    void* own_rgninf;
    void* acc_rgninf;
    int32_t client;
    int32_t serial_no;
    int32_t type;
    BBlock* block;
    /* CFS_ENTRY */
    CG_Node* cg_node;
    /* CFS_CALL */
    int32_t call_stmt_no;
    CGCallSite* callsite;
    ILNode* dummy_ref;
    /* CFS_LOOP */
    CFS_LOOPINFO* loop_info;
    CFS_NODE* loop_header;
    CFS_NODE* loop_entry;
    CFS_NODE* loop_exit;
    int32_t dfn;
    int32_t marked_no;
    uint32_t flags;
    CFS_NODE* loop_owner;
    CFS_NODE* hash_next;
};

struct CFS_NODELIST {
    FW_PrintProc print;
    int32_t creation_no;
    CFS_NODELIST* free_next;
    int32_t deleted;
    CFS_NODELIST* next;
    CFS_NODE* CFSNode;
    CFS_NODE* HeadCFSNode;
    CFS_NODE* TailCFSNode;
    void* path_rgninf;
    CFS_NODE* node_pred;
    CFS_NODE* node_succ;
    int32_t serial_no;
    int32_t between_no;
    CFS_NODELIST* opposite;
    CFSTable* table;
    int32_t fixed;
};

struct CFS_STMTLIST {
    FW_PrintProc print;
    int32_t creation_no;
    CFS_STMTLIST* next;
    CFS_STMTLIST* prev;
    CFS_NODE* node;
    ILNode* il;
    int32_t type;
    int32_t stmt_no;
    int32_t serial_no;
    ILNode* assignee;
    CGCallSite* callsite;
    ILNode* call;
    CFSInfo* cfs;
    void* stmt_subst;
};

struct CFS_LOOPINFO {
    FW_PrintProc print;
    int32_t creation_no;
    CFS_LOOPINFO* free_next;
    int32_t deleted;
    CFS_LOOPINFO* child;
    CFS_LOOPINFO* parent;
    CFS_LOOPINFO* next;
    CFS_LOOPINFO* prev;
    int32_t No;
    int32_t loop_word;
    void* ipa_info;
    CFS_NODE* node;
    void* loop;
    int32_t serial_no;
    int32_t dfn;
    int32_t marked_no;
    CFSTable* table;
    CFS_LOOPINFO* chain_prev;
    CFS_LOOPINFO* chain_next;
    void* hash_next;
    void* ips_loop; /* the interprocedural parallelization's record of the loop */
};

struct CFSTable {
    CFSInfo* handle;
    CFS_NODE* entry;
    CFS_NODE* exit;
    IPAnalyzeInfo* desc;
    FW_HASHTABLE* node_hash;
    FW_HASHTABLE* loop_node_hash;
    FW_HASHTABLE* loop_info_hash;
    CFS_NODE** node_table;
    CFS_NODE** marked_table;
    CFS_NODELIST** list_table;
    CFS_NODELIST** between_table;
    CFS_LOOPINFO** loop_table;
    CFS_LOOPINFO** loop_dfn_table;
    CFS_LOOPINFO** marked_loop_table;
    CFS_STMTLIST** stmt_table;
    CFS_NODE* free_nodes;
    CFS_NODELIST* free_lists;
    CFS_STMTLIST* free_stmts;
    CFS_LOOPINFO* free_loops;
    CFS_LOOPINFO* first_loop;
    CFS_LOOPINFO* last_loop;
    CFS_NODE* node_chain;
    int32_t Number_Of_CFSNodes;
    int32_t Number_Of_Marked_CFSNodes;
    int32_t Number_Of_CFSNodeLists;
    int32_t Number_Of_CFSNodeLists_Between_Marked_CFSNodes;
    int32_t Number_Of_CFSLoopInfos;
    int32_t Number_Of_Marked_CFSLoopNodes;
    int32_t Number_Of_CFSStmtLists;
    int32_t detached;
    CFSTable* prev;
    CFSTable* next;
    MemSection* nodeWorkMemSection;
    int32_t created_nodes;
    int32_t created_lists;
    int32_t created_loops;
    int32_t created_stmts;
};

struct CFSInfo {
    CFSTable* table;
    int32_t persistent;
    int32_t IsSummarize;
    void* scope;
    int32_t kind;
    CFSInfo* free_next;
    uint32_t state;
};

/* Opening and closing. */
CFSInfo* FW_Create_CFS_For_CGNode(CG_Node* cg_node, int32_t kind, int32_t summarize, int32_t persistent);
void FW_Close_CFS(CFSInfo* cfs);
void FW_Free_CFS(CFSInfo* cfs);
void FW_Detach_CFS_Of_CGNode(CG_Node* cg_node);
void FW_Detach_CFS(CFSTable* table);
CFSTable* FW_Create_CFSTable(CFSInfo* cfs, IPAnalyzeInfo* desc);
CFSInfo* FW_New_CFSInfo(void);
void FW_Release_CFSInfo(CFSInfo* cfs);
void FW_Unlink_CFSTable(CFSTable* table);
/* Gives the table its serial tables, sized from its created counts. */
void FW_CFS_Alloc_Tables(CFSTable* table);
/* Forgets every open table and released handle (the end of a run, tests). */
void FW_Reset_CFS(void);

/* Accessors. */
int32_t FW_CFS_Number_Of_CFSNodes(const CFSInfo* cfs);
int32_t FW_CFS_Number_Of_Marked_CFSNodes(const CFSInfo* cfs);
int32_t FW_CFS_Number_Of_CFSNodeLists(const CFSInfo* cfs);
int32_t FW_CFS_Number_Of_CFSNodeLists_Between_Marked_CFSNodes(const CFSInfo* cfs);
int32_t FW_CFS_Number_Of_CFSLoopInfos(const CFSInfo* cfs);
int32_t FW_CFS_Number_Of_Marked_CFSLoopNodes(const CFSInfo* cfs);
CFS_NODE* FW_CFS_Get_CFSNode(int32_t serial, const CFSInfo* cfs);
CFSInfo* FW_Get_CFS_Of_IPAnalyzeInfo(const IPAnalyzeInfo* desc);
/* The loop record of a control-flow loop in the structure, or none. */
CFS_LOOPINFO* FW_Find_CFS_LoopInfo(const Loop* loop, const CFSInfo* cfs);

/* Records. */
CFS_NODE* FW_CFS_New_Node(BBlock* block, CFSInfo* cfs);
/* A node without part, as read from an archive. */
CFS_NODE* FW_CFS_New_Bare_Node(CFSTable* table);
CFS_NODELIST* FW_CFS_New_NodeList(CFS_NODE* node, CFSTable* table);
CFS_STMTLIST* FW_CFS_New_StmtList(ILNode* il, CFSInfo* cfs);
CFS_LOOPINFO* FW_CFS_New_LoopInfo(void* loop, int32_t loop_no, CFSTable* table);
CFS_NODELIST* FW_CFS_Connect(CFS_NODE* pred, CFS_NODE* succ);
CFS_NODELIST* FW_CFS_Connect_Fixed(CFS_NODE* pred, CFS_NODE* succ);
void FW_CFS_Disconnect(CFS_NODE* pred, CFS_NODE* succ);
/* The edge from -> to: from's succ entry, or to's pred entry; none when the
 * nodes are not connected. */
CFS_NODELIST* FW_Find_CFSEdge_From(const CFS_NODE* from, const CFS_NODE* to);
CFS_NODELIST* FW_Find_CFSEdge_To(const CFS_NODE* from, const CFS_NODE* to);
/* The call-graph node a CFS node belongs to: the caller of its call site's
 * edge (the callee when the edge has none), else its own node; and that
 * node's serial number, 0 without one. */
CG_Node* FW_CFSNode_CGNode(const CFS_NODE* node);
int32_t FW_CFSNode_CGSerial(const CFS_NODE* node);
/* Takes an entry off a list and frees it alone: the nodes it names stay. */
void FW_CFS_Unlink_NodeList(CFS_NODELIST* entry, CFS_NODELIST** list);
void FW_CFS_Append_Stmt(CFS_NODE* node, CFS_STMTLIST* stmt);
CFS_NODE* FW_CFS_Find_Node_By_BBlock(const BBlock* block, const CFSInfo* cfs);
void FW_CFS_Delete_Node(CFS_NODE* node);
BBlock* FW_CFS_Node_BBlock(const CFS_NODE* node);

/* Numbering and printing. */
void FW_CFS_Number(CFSInfo* cfs);
const char* FW_CFS_TypeName(const CFS_NODE* node);
void FW_CFS_Print_Node(FILE* stream, const CFS_NODE* node);
void FW_CFS_Print_Node_Line(FILE* stream, const CFS_NODE* node);
void FW_CFS_Print_Node_Detail(FILE* stream, const void* node);
void FW_CFS_Print_NodeList(FILE* stream, const void* list);
void FW_CFS_Print_StmtList(FILE* stream, const void* stmt);
void FW_CFS_Print_LoopInfo(FILE* stream, const void* info);
/* A node's line with its flags, values and owner, and with its neighbours'. */
void FW_CFS_Print_Node_Around(FILE* stream, const CFS_NODE* node, int with_neighbours);
/* A node of an internal-error path: title, node, neighbours and statements. */
void FW_CFS_Trace_Node(FILE* stream, const char* title, const CFS_NODE* node);

/* Building. */
void FW_Build_CFS(CG_Node* cg_node, CFSInfo* cfs);
void FW_CFS_Order_DFN(CFS_NODE* first, CFS_NODE* stop);

/* The loop tree and calls. */
struct Loop;
/* Children and later siblings first, then the loop itself. */
void FW_Walk_Loops_PostOrder(Loop* loop, void (*callback)(Loop* loop, void* a, void* b), void* a, void* b);
/* The loop, its children, then each later sibling the same way. */
void FW_Walk_Loops_PreOrder(Loop* loop, void (*callback)(Loop* loop, void* a, void* b), void* a, void* b);
int FW_IL_Has_Call(const ILNode* tree);
int FW_Loop_Has_Call(const Loop* loop);
/* A loop of the control-flow analysis: its neighbours, blocks and exits. */
void FW_CFS_Print_Loop(FILE* stream, const Loop* loop);
/* The loop node of the loop a block heads, or none. */
CFS_NODE* FW_CFS_Find_LoopNode(const BBlock* header, const CFSInfo* cfs);
/* Whether the loop's header ends in a test that leaves the loop. */
int FW_CFS_Is_Top_Tested_Loop(const Loop* loop);
/* The loop node and body of the loop a header block heads. */
void FW_CFS_Build_Loop(BBlock* header, CFSInfo* cfs, CFS_NODE** entry, CFS_NODE** exit);
void FW_CFS_Build_Loop_If_Missing(BBlock* header, CFSInfo* cfs, CFS_NODE** entry, CFS_NODE** exit);
void FW_CFS_Build_Loop_Of(Loop* loop, CFSInfo* cfs);
/* The loop node of every loop under the root, innermost first. */
void FW_CFS_Build_All_Loops(Loop* root, CFSInfo* cfs);
/* Owners, closing, entries, exits and dummy tails of every loop body. */
void FW_CFS_Loop_Passes(Loop* root, CFSInfo* cfs);
/* Connects a loop body's dummy tail's predecessors to the loop exit. */
void FW_CFS_Drop_DummyTail(CFS_NODE* loop_exit);

/* The archive. */
void FW_CFS_Write_Archive(IPAnalyzeInfo* desc);
void FW_CFS_Read_Archive(IPAnalyzeInfo* desc);
/* The descriptor's release routine: forgets a structure still attached. */
void FW_CFS_Release(IPAnalyzeInfo* desc);

/* Dumps. */
void FW_CFS_Dump(CFSInfo* cfs);

#endif
