/*
 * The per-procedure summary dumps: one file per procedure and kind, the
 * first dump of a run making it and later ones appending their blocks.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_SUMMARY_DUMP_H
#define BORVELKX_IP_DFLOW_IPD_SUMMARY_DUMP_H

#include <cstdio>

struct CG_Node;
struct CFS_LOOPINFO;
struct CFS_NODE;
struct CFS_NODELIST;
struct IPD_CFS_Loop;
struct IPD_CFS_Node;
struct IPD_CFS_Edge;

/* The procedure's IL as the data flow holds it now: 1 the data flow's
 * listing of the current scope, 2 its C-like form (the whole function when
 * no scope is current); the data flow's tables follow either. */
void IPD_Dump_IL(CG_Node* node, const char* title);
void IPD_Dump_Local_Summary(CG_Node* node, const char* title);
void IPD_Dump_Global_Summary(CG_Node* node, const char* title);
void IPD_Dump_CFS(CG_Node* node, const char* title);
/* Outside the pass that built them the summary-graph records are gone and
 * only the extended entries print. */
void IPD_Dump_CFS_Loop(FILE* file, const CFS_LOOPINFO* loop, const IPD_CFS_Loop* ext);
void IPD_Dump_CFS_Node(FILE* file, const CFS_NODE* node, const IPD_CFS_Node* ext);
void IPD_Dump_CFS_Edge(FILE* file, const CFS_NODELIST* edge, const IPD_CFS_Edge* ext);

#endif
