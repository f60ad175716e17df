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
/* the name of a procedure a record belongs to, given by the framework */
extern const char* (*IPD_Proc_Name)(const void* node);

#endif
