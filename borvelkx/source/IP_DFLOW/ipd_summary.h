/*
 * The interprocedural data flow's view of the call graph (its records of
 * nodes, edges, call sites, formal parameters and actual arguments, the
 * strongly connected components) and the local and global summaries of a
 * procedure with their managers, writers and readers.  A summary is one
 * analysis-information item of its node: the framework keeps it in memory
 * or in its file and calls the writer and reader given here.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_SUMMARY_H
#define BORVELKX_IP_DFLOW_IPD_SUMMARY_H

#include <cstdint>

#include "IP_DFLOW/ipd_value_mgr.h"

struct CG_Node;
struct CGEdge;
struct CGCallSite;
struct CIF_INFO;
struct IPAnalyzeInfo;
struct IP_Object;
struct IPD_List;
struct MemSection;
struct StaticAliasRec;
struct ILNode;

/* the passes of the interprocedural run */
enum { IPD_PASS_PPA = 4, IPD_PASS_IPP = 8, IPD_PASS_PPT = 128 };
/* the pass the back end is in: the interprocedural driver's own pass code */
extern int32_t& IPD_Current_Pass;
extern MemSection* IPD_MemCG;

struct IPD_Formal {
    int32_t No;
    IP_Object* Object;
    IPD_Formal* Next;
    IPD_List* BoundTo;
    uint32_t Flags; /* 0 optional, 1 passed_by_ref, 2 dummy_proc, 3 func_pointer, 4 pointer */
};

struct IPD_Actual {
    int32_t No;
    IPD_ValueExp ArgExp;
    IPD_Actual* Next;
    uint32_t Flags; /* 0 IsPassedByRef, 1 IsVariableArg, 2 IsOmittedArg, 3 IsProcedureArg, 4 IsSubmatrix, 5 IsModified, 6 IsUsed */
    int32_t Level;
    ILNode* IP_IL_Tree;
};

struct IPD_EdgeInfo {
    IPD_EdgeInfo* Next;
    uint32_t Flags; /* 4 IsCallViaDummyProc */
};

struct IPD_CallSiteInfo {
    IPD_CallSiteInfo* Next;
    int32_t NumOfArguments;
    IPD_Actual* Arguments;
    uint32_t Flags;
    IP_Object* AssignedTo;
    IPD_List* VliveOut;
    IPD_Value* ValueIn;
};

struct IPD_LS {
    IPD_List* Visible;
    StaticAliasRec* StaticAlias;
    IPD_List* VIMod;
    IPD_List* VIUse;
    IPD_Value* ValueInit;
    IPD_Value* ValueGen;
    IPD_List* UsedForArray;
    IPD_List* UsedForLoop;
    IPD_List* UsedForBranch;
    int32_t ReturnValueIsAvailable;
    int32_t ReturnIsConst;
    int32_t ReturnIsObject;
    IPD_Const ReturnConst;
    IP_Object* ReturnObject;
};

struct IPD_GS {
    StaticAliasRec* StaticAlias;
    IPD_List* Affect;
    IPD_List* VMod;
    IPD_List* VUse;
    IPD_List* VKill;
    IPD_List* VEUse;
    IPD_List* VLiveOut;
    IPD_Value* ValueIn;
    IPD_Value* ValueGen;
    IPD_List* UsedForArray;
    IPD_List* UsedForLoop;
    IPD_List* UsedForBranch;
    uint32_t HasUniqueReturnValue;
    IPD_Const UniqueReturnValue;
};

enum : uint32_t { IPD_HAS_LS = 1u << 0, IPD_HAS_GS = 1u << 1, IPD_HAS_CFS = 1u << 2 };
enum : uint32_t { IPD_MARK_VISITED = 1u << 0, IPD_MARK_NO_RETURN = 1u << 1 };
/* DflowInfo Flags: the procedure may be called through a pointer */
enum : uint32_t { IPD_NODE_IS_POINTER_TARGET = 1u << 5 };

struct DflowInfo {
    DflowInfo* Next;
    CIF_INFO* File;
    int32_t NumOfParameters;
    IPD_Formal* Parameters;
    int32_t NumOfCallSites;
    uint32_t Flags;
    IPAnalyzeInfo* LS_InfoID;
    IPAnalyzeInfo* GS_InfoID;
    IPD_LS* LocalSummary;
    IPD_GS* GlobalSummary;
    MemSection* MemForLS;
    MemSection* MemForGS;
    uint32_t SummaryFlags;
    int32_t LS_OpenCount;
    int32_t GS_OpenCount;
    IPAnalyzeInfo* CFS_InfoID;
    struct IPD_CFS* ControlFlowSummary;
    MemSection* MemForCFS;
    int32_t CFS_OpenCount;
    uint32_t DumpLS : 1;
    uint32_t DumpGS : 1;
    uint32_t DumpCFS : 1;
    /* the procedure's dump file of the kind was made in this run */
    uint32_t LS_Dumped : 1;
    uint32_t GS_Dumped : 1;
    uint32_t CFS_Dumped : 1;
    int32_t NPre;
    int32_t LowLink;
    int32_t SCC_No;
    int32_t InStack;
    uint32_t Marks;
    int32_t ParamNo;
    uint32_t ProcFlags;
    int32_t NumOfCallingContexts;
    /* what the value transformation replaced and resolved in the procedure */
    int32_t NumOfEntryValuesUsed;
    int32_t NumOfCallValuesUsed;
    int32_t NumOfReplacedUses;
    int32_t NumOfReplacedReturns;
    int32_t NumOfResolvedShapes;
    int32_t NumOfPartlyResolvedShapes;
};

/* ProcFlags: set by the per-procedure walk when the body reaches memory
 * other than by the names of its variables (through a pointer, a subscript,
 * machine code or a parallel construct), so that its summary's sets need
 * not hold every variable it touches */
enum : uint32_t { IPD_PROC_REACHES_MEMORY_UNNAMED = 1u << 2 };

DflowInfo* IPD_Dflow_Info(const CG_Node* node);
DflowInfo* IPD_New_Node_Info(void);
IPD_EdgeInfo* IPD_New_Edge_Info(void);
IPD_CallSiteInfo* IPD_New_CallSite_Info(void);
IPD_Formal* IPD_New_Formal(void);
IPD_Actual* IPD_New_Actual(void);

/* the call graph numbered again, every node included: its first node */
CG_Node* IPD_First_Numbered_Node(void);
void IPD_Setup_CG_Info(void);
/* A call site that the control-flow structure made for a call the scan did
 * not see: once linked into the call graph it gets its call-site record, and
 * its caller counts it, when the caller has its data-flow record. */
void IPD_Register_Dynamic_CallSite(CGCallSite* site);
/* the records a node and its edges and call sites still lack */
void IPD_Setup_CG_Info_Of_Node(CG_Node* node);
/* records for a new node, its entry nodes, their edges and the edges' call
 * sites where they have none; a new site record counts with its caller */
void IPD_Attach_DflowInfo(CG_Node* node);
void IPD_Setup_CG_Info_Of_Clones(CG_Node* node);
/* 1 when the current procedure defines or uses the variable together with
 * its structure or an overlapping member of it */
int IPD_Is_Referenced_Member(IP_Object* object);
IPD_Formal* IPD_Find_Formal(CG_Node* node, int32_t number);
IPD_Actual* IPD_Find_Actual(CGCallSite* site, int32_t number);
void IPD_Compute_SCC(void);
/* After the framework rewrote a call: the call site's record is made again
 * from the call, and the call's dummy references are made again. */
void IPD_Resummarize_CallSite(CGCallSite* site);
void IPD_Clear_Visit_Marks(void);

/* The summary's procedure and unit are current while its stream is written
 * or read; the ones before come back at the end. */
struct IPD_SummaryContext {
    explicit IPD_SummaryContext(IPAnalyzeInfo* item);
    ~IPD_SummaryContext();
    IPD_SummaryContext(const IPD_SummaryContext&) = delete;
    IPD_SummaryContext& operator=(const IPD_SummaryContext&) = delete;
    CG_Node* proc;
    CIF_INFO* unit;
};

IPD_LS* IPD_New_LS_Record(void);
IPD_GS* IPD_New_GS_Record(void);
void IPD_Create_LS(CG_Node* node);
void IPD_Create_GS(CG_Node* node);
IPD_LS* IPD_Open_LS(CG_Node* node);
IPD_GS* IPD_Open_GS(CG_Node* node);
void IPD_Close_LS(CG_Node* node);
void IPD_Close_GS(CG_Node* node);
void IPD_Write_LS(IPAnalyzeInfo* item);
void IPD_Read_LS(IPAnalyzeInfo* item);
void IPD_Forget_LS(IPAnalyzeInfo* item);
void IPD_Write_GS(IPAnalyzeInfo* item);
void IPD_Read_GS(IPAnalyzeInfo* item);
void IPD_Forget_GS(IPAnalyzeInfo* item);
int IPD_Query_Summary(IP_Object* object, int query, CG_Node* node);
/* the same question of the callee's set at a call site, mapped to what the
 * caller sees */
int IPD_Query_CallSite(IP_Object* object, int query, CGCallSite* site);

/* the largest sections of closed summaries, under option memory */
extern int32_t IPD_MaxLS_Size;
extern int32_t IPD_MaxGS_Size;

#endif
