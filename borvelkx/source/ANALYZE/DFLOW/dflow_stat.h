/*
 * Developer diagnostics of the data-flow analysis: the entry counts of the
 * records it takes (dflow,stat, on standard error at the end of every scope),
 * the statistics blocks appended to dflow_stat_dump (dflow,stat_dump), and the
 * self-tests of dflow,test with their listings in dflow_test_dump.  They read
 * the analysis state and change nothing in it, except that a broken chain ends
 * the compilation as an internal error.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_DFLOW_STAT_H
#define BORVELKX_ANALYZE_DFLOW_DFLOW_STAT_H

#include <cstdint>
#include <cstdio>

struct ILNode;

/* The entry counters; they grow only while dflow,stat is set. */
extern int32_t Dflow_Stat_ObjectEntry;
extern int32_t Dflow_Stat_AliasEntry;
extern int32_t Dflow_Stat_RefBlockEntry;
extern int32_t Dflow_Stat_RefPointEntry;
extern int32_t Dflow_Stat_DependenceEntry;
extern int32_t Dflow_Stat_RefPointListEntry;
extern int32_t Dflow_Stat_RefPointListNodeEntry;

/* Counts of the IL of a scope or of one statement (Dflow_Stat_Count_Tree). */
struct Dflow_Stat_Counter {
    int32_t Nodes;
    int32_t Calls;
    int32_t RefPoints;
    int32_t Definitions;
    int32_t Uses;
};

void Dflow_Stat_Reset_Function(void);
void Dflow_Stat_Reset_Scope(void);
void Dflow_Stat_Print_End_Of_MIL(void);
void Dflow_Stat_Print_End_Of_LIL(void);
void Dflow_Stat_Dump_Function(const char* file_name, const char* point);
void Dflow_Stat_Dump_Scope(const char* file_name, const char* point);
void Dflow_Stat_Objects(FILE* file);
void Dflow_Stat_IL(FILE* file);
void Dflow_Stat_Count_Tree(const ILNode* node, Dflow_Stat_Counter* counter);
void Dflow_Stat_RefPoints(FILE* file);

/* The self-tests (dflow_test). */
extern FILE* Dflow_Test_DumpFile;
void Dflow_Test(void);
void Dflow_Test_Open_Dump(void);
void Dflow_Test_Close_Dump(void);
void Dflow_Test_Object_Names(void);
void Dflow_Test_Live_Variables(void);
void Dflow_Test_Reaching_Definitions(void);
void Dflow_Test_Loop_Macros(void);
void Dflow_Test_Check_RefPoint_Chains(void);

#endif
