/*
 * The layered local allocation: after global allocation, the values left
 * without a register (the temporaries of the blocks, the reloads of variables
 * kept in memory) get registers over their live ranges in the allocator's
 * records, rebuilt for the purpose.  A value may take any register that no
 * register-bound value occupies over its range; when there is none it takes
 * one from a register-bound value for the length of its block, and the spill
 * step keeps that value in a frame slot around the block's references.
 *
 * The state below is the function's while LocalRegisterAlloc runs; the
 * occupancy sets and the pressure counters are the current layer's.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_LOCAL_ALLOC_LAYER_H
#define BORVELKX_KXLOPT_ALLOC_LOCAL_ALLOC_LAYER_H

#include <cstdint>
#include <vector>

#include "BackMain/bit_set.h"
#include "KXLOPT/ALLOC/ra_records.h"

struct ILNode;

/* A register of a block's candidate list and its priority; a negative
 * priority is never taken. */
struct LA_Candidate {
    int32_t reg_no;
    double priority;
};

struct LA_LayerState {
    int32_t layer_no = -1;
    /* the next local live-range chart starts its file anew */
    bool chart_fresh = true;
    uint32_t points = 0; /* the size of the layer's point sets */
    /* one set per occupancy unit of the register table */
    std::vector<BitSet*> occupancy;
    std::vector<int32_t> pressure;
    BitSet* allocated = nullptr;    /* over VarNo, this layer's */
    BitSet* r0_blocks = nullptr;    /* over BBNo */
    BitSet* chain_points = nullptr; /* the chain under construction */
    BitSet* scratch_points = nullptr;
    int32_t gr_length = 0, fr_length = 0, dsp_length = 0;
    bool block_pressure_low = false;
    bool exclude_r0 = false; /* the current block's exclusion set */
    uint32_t class_mask = RA_DSP_ANY;
    /* per block: the three candidate lists (built on first use), the three
     * spill lists (general, floating, DSP) and the edges-split word */
    std::vector<std::vector<LA_Candidate>> candidates[3];
    std::vector<bool> candidates_built[3];
    std::vector<std::vector<int32_t>> spills[3];
    std::vector<int32_t> edges_split;
    /* the frame slot of each register-table row while its register is taken */
    std::vector<int32_t> spill_slot;
    /* the loads a shared chain made redundant */
    std::vector<ILNode*> deletions;
    bool cfg_changed = false;
    ILNode* spill_template = nullptr;
};

extern LA_LayerState LA_Layer;

/* The kind of a register as the allocator compares it: a general register
 * is whole, whatever part its leaf names. */
int32_t laKindOf(int32_t reg_no, int32_t kind);
/* Occupancy of a register (both halves of a double register). */
bool laOccupancyDisjoint(int32_t reg_no, int32_t kind, const BitSet* points);
bool laOccupancyCovers(int32_t reg_no, int32_t kind, const BitSet* points);
void laOccupy(int32_t reg_no, int32_t kind, const BitSet* points);
void laOccupyRange(int32_t reg_no, int32_t kind, int32_t first, int32_t last);
/* Whether a value over the points may sit in the register across the calls
 * among them (a register the calls clobber may not). */
bool laSurvivesCalls(int32_t reg_no, int32_t kind, int32_t var_no, const BitSet* points);
/* The points of a variable's per-layer record: its live set, with the point
 * of its first reference. */
BitSet* laLiveSetOf(const RA_VarLayer* record, int32_t first, int32_t var_no);
/* A free register of the block's candidates over the points, or -1. */
int32_t pickBlockRegister(const BitSet* live, int32_t bb, int32_t kind, int32_t* out_kind);
int32_t pickDyingDspRegister(const BitSet* live, int32_t bb, int32_t first, int32_t kind, int32_t* out_kind);
/* A register taken from a register-bound variable over the points, or -1;
 * var_no is the variable that takes it (-1 for a scratch register of spill
 * code), and a victim that usable refuses leaves the register to the next. */
int32_t evictForRange(int32_t var_no, const BitSet* live, int32_t bb, int32_t first, int32_t last, int32_t kind,
                      bool (*usable)(int32_t victim, int32_t bb) = nullptr);
bool laMaskAllows(int32_t reg_no);
bool isAssignTarget(const ILNode* node);

/* The allocation of a layer of the layer tree and of the layers inside it. */
void allocateLayerLocals(const RA_Layer* node);

/* Chain sharing and the spill step. */
int32_t shareChainRegister(int32_t var_no);
void spillVictimInBlock(int32_t victim, int32_t first);
void spillTakenRegisters(void);

/* The finishing passes that both local allocators end with. */
void laFixCopyKindsOfFunction(void);
/* A load that reads back the word a register was just stored to becomes a
 * copy of the register. */
void forwardStoredValues(void);
void deleteSharedLoads(const std::vector<ILNode*>& leaves);

#endif
