/*
 * Modulo reservation table: rows of up to four DAG nodes and the machine
 * resources they hold.  With II > 0 cycle c lives in row c mod II and a
 * pattern longer than II wraps; with II <= 0 the row is the cycle itself.
 * Also the reorder-buffer model that placement consults when asked.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_SCHEDULE_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_SCHEDULE_H

#include <cstdint>
#include <cstdio>

#include "Option/stretch_setting.h"

struct BBlock;
struct DAG;
struct DAGNode;
struct ILNode;
struct Vector;

enum { SCHEDULE_RESOURCES = 63, SCHEDULE_ROW_NODES = 4, SCHEDULE_ROB_ENTRIES = 32 };

struct ScheduleUnit {
    uint8_t state; /* 0 free, 1 exclusive, 2 shared */
    uint8_t users;
    DAGNode* user[10];
};

/* Table form uses unit[0..units-1]; the generic form keeps A, B, C in unit[0].user[0..2]. */
struct ScheduleSlot {
    ScheduleUnit unit[2];
};

struct ScheduleEntry {
    int32_t index;
    ScheduleSlot resource[SCHEDULE_RESOURCES];
    int32_t robOccupancy;
    int32_t robPeak;
    int32_t robCount;
    int32_t robIssued;
    void* variables;
    int32_t nodeCount;
    DAGNode* nodes[SCHEDULE_ROW_NODES];
};

struct Schedule {
    int32_t tag;
    uint32_t flags;
    int32_t II;
    int32_t minIndex;
    int32_t maxIndex;
    int32_t minCycle;
    int32_t maxCycle;
    int32_t maxIssueCycle;
    int32_t N;
    Vector* negativeRows;
    Vector* rows;
};

struct ScheduleNodeIterator {
    Schedule* schedule;
    int32_t row;
    int32_t slot;
};

/* What the table asks the machine description about a node.  The default
 * reads the installed model's class tables; tests install their own. */
struct ScheduleResourceModel {
    int32_t (*totalCycles)(DAGNode* node);
    /* (resource, use) pairs of the pattern at offset k, ended by resource 0; returns the count */
    int32_t (*entries)(DAGNode* node, int32_t k, int32_t* resource, int32_t* use, int32_t max);
    int32_t (*units)(int32_t resource);
    /* generic form: the use word of resource r (3 to 10) at stage k + 1 */
    int32_t (*genericUse)(DAGNode* node, int32_t k, int32_t resource);
};
void Schedule_SetResourceModel(const ScheduleResourceModel* model); /* null: the machine description */
/* Held, the placement ignores the reorder buffer
 * (lopt,schedule_consider_reorder_buffer): the stage adjustments of a
 * kernel already scheduled. */
extern StretchSetting Schedule_InOrderIssue;

Schedule* Schedule_Create(int32_t tag, uint32_t flags);
void Schedule_Delete(Schedule* s);
void Schedule_SetII(Schedule* s, int32_t II);
int32_t Schedule_GetII(const Schedule* s);
int32_t Schedule_GetMinIndex(const Schedule* s);
int32_t Schedule_GetMaxIndex(const Schedule* s);
int32_t Schedule_RowIndex(const Schedule* s, int32_t cycle);
ScheduleEntry* Schedule_GetCycleEntries(Schedule* s, int32_t i);
ScheduleEntry* Schedule_GetOrCreateEntry(Schedule* s, int32_t i);
ScheduleEntry* ScheduleEntry_Create(int32_t i);
void ScheduleEntry_Delete(ScheduleEntry* e);
int32_t ScheduleEntry_NodeCount(const ScheduleEntry* e);
DAGNode* ScheduleEntry_GetNode(const ScheduleEntry* e, int32_t i);
void ScheduleEntry_AddNode(ScheduleEntry* e, DAGNode* node);
void ScheduleEntry_SortNodes(ScheduleEntry* e);
void Schedule_NodeIterator_Init(ScheduleNodeIterator* it, Schedule* s);
DAGNode* Schedule_NodeIterator_Next(ScheduleNodeIterator* it);

int32_t Schedule_TryAdd(Schedule* s, int32_t c, DAGNode* node, int32_t driveOut, int32_t commit, int32_t skipResources);
int32_t Schedule_AddNode(Schedule* s, int32_t c, DAGNode* node);
int32_t Schedule_AddNodeNoResource(Schedule* s, int32_t c, DAGNode* node);
int32_t Schedule_CanAdd(Schedule* s, int32_t c, DAGNode* node);
int32_t Schedule_ForceAdd(Schedule* s, int32_t c, DAGNode* node);
void Schedule_RemoveNode(Schedule* s, DAGNode* node);
void Schedule_DriveOut(Schedule* s, DAGNode* node);
int32_t Schedule_CheckRecurrence(Schedule* s, int32_t c, DAGNode* node);
int32_t Schedule_NodeTotalCycles(DAGNode* node);
Schedule* Schedule_ListSchedule(DAG* dag, char direction);
/* Places a multiply a and an add b as one combined node at cA (b keeps cB):
 * 1, or 0 with the combined node dissolved when the table refuses it. */
int32_t Schedule_PlacePair(Schedule* s, DAGNode* a, int32_t cA, DAGNode* b, int32_t cB);

void Schedule_Print(FILE* f, Schedule* s);
void Schedule_Dump(FILE* f, Schedule* s);
void ScheduleEntry_Dump(FILE* f, const ScheduleEntry* e);

/* Register pressure: a row's variables (flags 1 read, 2 written in the row),
 * kept in the row from the first count on. */
struct VariableEntry {
    VariableEntry* next;
    ILNode* leaf;
    uint32_t flags;
};
VariableEntry* VariableEntry_Get(ScheduleEntry* row, ILNode* leaf);
void VariableEntry_FreeList(void* list);
void Schedule_RegisterPressure(Schedule* s, int32_t* intCount, int32_t* floatCount);
void Schedule_CountConstants(Schedule* s, int32_t* intCount, int32_t* floatCount);

/* Rows as code: each row's statements appended to the block as a bundle. */
void Schedule_Emit(Schedule* s, BBlock* block, int32_t group, int32_t limit, ILNode* (*extra)(void));
void Schedule_EmitRows(Schedule* s, BBlock* block);
void Schedule_EmitGroups(Schedule* s, BBlock* block, int32_t group, int32_t limit, ILNode* (*extra)(void));
/* The bundle as integer/floating pairs, dummies filling the gaps; returns the new count. */
int32_t Schedule_PairBundle(ILNode** bundle, int32_t count);
char Schedule_StmtClass(const ILNode* stmt);

/* Reorder-buffer model. */
int32_t Rob_Check(Schedule* s, int32_t c, DAGNode* node, int32_t recalculating);
void Rob_Commit(Schedule* s, int32_t c, DAGNode* node);
void Rob_DriveOut(Schedule* s, int32_t c, DAGNode* node);
void Rob_Recalculate(Schedule* s, DAGNode* leftOut);

#endif
