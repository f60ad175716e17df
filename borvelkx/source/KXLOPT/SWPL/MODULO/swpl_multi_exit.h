/*
 * Multi-exit expansion of a pipelined loop: every block that starts an
 * iteration counts it and may leave the loop, and each exit has its own
 * epilogue that finishes the iterations in flight, so that the loop needs
 * neither a trip-count test nor remainder code.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_MULTI_EXIT_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_MULTI_EXIT_H

#include <cstdint>

struct BAG;
struct BBlock;
struct DAG;
struct Loop;
struct LoadRemovalInfoSet;
struct PVPRegAllocMap;
struct Schedule;
struct SplitDependenceRecord;
struct VarInfoTable;
struct VarRenameTable;
struct Vector;

enum { PHASE_PROLOGUE = 0, PHASE_KERNEL = 1, PHASE_EPILOGUE = 2 };

struct PhaseScheduleInfo {
    int32_t Kind;
    int32_t Exit;
    Schedule* Schedule_;
    BBlock* Block;
};

struct MultiExitResult {
    Vector* prologue; /* SC - 1 phases, null above the phases run */
    Vector* kernel;   /* EC phases, or none */
    Vector* epilogue; /* one vector of SC - 1 phases per exit, or null */
    VarRenameTable* rename;
    int32_t steps;
};

/* The kernel exit a known trip count N takes, 1 .. EC; -1 when N is unknown. */
int32_t Swpl_MultiExitIndex(int32_t N, int32_t SC, int32_t EC);
/* The kernel counter's first value: N + 1 - SC with N known and a kernel. */
int32_t Swpl_MultiExitCounterStart(int32_t N, int32_t SC);

PhaseScheduleInfo* PhaseScheduleInfo_Create(int32_t kind, char direction, int32_t exit);
Vector* Swpl_NewPhaseVector(int32_t kind, char direction, int32_t size, int32_t count);
Vector* Swpl_NewEpilogueVector(char direction, int32_t SC, int32_t EC, int32_t N);
Vector* Swpl_BuildPhaseTable(int32_t SC, int32_t EC, int32_t N, Vector* prologue, Vector* kernel, Vector* epilogue);
void Swpl_PhaseOfCycle(int32_t cycle, int32_t II, int32_t step, int32_t* phase, int32_t* slot);
void Swpl_DeletePhaseVectors(MultiExitResult* r);

int32_t Swpl_BuildPhaseSchedules(Loop* loop, DAG* dag, Schedule* S, int32_t II, int32_t SC, int32_t EC, VarInfoTable* info,
                                 int32_t pvp, PVPRegAllocMap* map, char direction, BAG* preloads,
                                 SplitDependenceRecord* split, MultiExitResult* result);
int32_t Swpl_BuildMultiExitBlocks(Loop* loop, MultiExitResult* x, int32_t SC, int32_t EC, int32_t II, int32_t pitch,
                                  int32_t preloadLatency, LoadRemovalInfoSet* loadRemoval);

#endif
