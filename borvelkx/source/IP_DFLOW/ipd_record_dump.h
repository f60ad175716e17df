/*
 * The record printers of the interprocedural data flow: the call graph with
 * its procedure, edge and call-site records, interprocedural variables,
 * static aliases, value records and argument trees.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_RECORD_DUMP_H
#define BORVELKX_IP_DFLOW_IPD_RECORD_DUMP_H

#include <cstdio>
#include <string>

struct CG_Node;
struct CGEdge;
struct CGCallSite;
struct IP_Object;
struct IPD_Value;
struct IPD_Formal;
struct IPD_Actual;
struct StaticAliasRec;
struct ILNode;

void IPD_Dump_Call_Graph(FILE* file, const char* title);
/* a node's caller edges and then its callee edges, each with its call sites */
void IPD_Dump_Node_Edges(FILE* file, const CG_Node* node);
struct IPD_Const;
std::string IPD_Const_Text(const IPD_Const& constant);
void IPD_Dump_All_IP_Objects(FILE* file, const char* title);
void IPD_Dump_IP_Object(FILE* file, const IP_Object* object);
void IPD_Dump_IP_Object_Line(FILE* file, const IP_Object* object);
void IPD_Dump_Static_Alias(FILE* file, const StaticAliasRec* alias);
void IPD_Dump_Value(FILE* file, const IPD_Value* value);
void IPD_Dump_CGNode(FILE* file, const CG_Node* node);
void IPD_Dump_Edge(FILE* file, const CGEdge* edge);
void IPD_Dump_CallSite(FILE* file, const CGCallSite* site);
void IPD_Dump_Parameter(FILE* file, const IPD_Formal* formal);
void IPD_Dump_Argument(FILE* file, const IPD_Actual* actual);
void IPD_Dump_IL_Tree(FILE* file, const ILNode* tree, int level);

#endif
