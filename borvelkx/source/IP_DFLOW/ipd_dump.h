/*
 * The diagnostic files of the interprocedural data flow: the dump
 * directory, the trace file, the run-long call-graph and variable dumps,
 * the report file, and the names every dump prints.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_DUMP_H
#define BORVELKX_IP_DFLOW_IPD_DUMP_H

#include <cstdio>

struct IP_Object;

/* the dump directory: option dump_path, or "." */
extern char IPD_Dump_Directory[260];
extern FILE* IPD_CallGraph_File;
extern FILE* IPD_IPObject_File;

void IPD_Open_Dump_Files(void);
void IPD_Close_Dump_Files(void);
const char* IPD_Dump_Object_Name(const IP_Object* object);
const char* IPD_Name_Of_Location(int code);
const char* IPD_Name_Of_Scope(int code);
const char* IPD_Name_Of_Pass(int code);
/* the name of a procedure a record belongs to */
extern const char* (*IPD_Proc_Name)(const void* node);

struct CG_Node;
struct CGEdge;
struct CGCallSite;
struct CIF_INFO;
const char* IPD_Name_Of_CGNode(const CG_Node* node);
const char* IPD_Name_Of_Edge(const CGEdge* edge);
const char* IPD_Name_Of_CallSite(const CGCallSite* site);
const char* IPD_File_Base_Name(const CIF_INFO* unit);
/* the per-procedure dump file of a kind ("IPD_LS", "IPD_GS", ...) */
FILE* IPD_Open_Proc_Dump_File(const CG_Node* node, const char* kind, int append);

#endif
