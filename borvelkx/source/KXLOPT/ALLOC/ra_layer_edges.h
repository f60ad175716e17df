/*
 * Allocation over loop layers (lopt,single_layer FALSE): each layer of the
 * layer tree is allocated over its own program points, and a value that a
 * layer keeps in a register while another layer keeps it elsewhere is moved
 * on the control-flow edges between the two.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_LAYER_EDGES_H
#define BORVELKX_KXLOPT_ALLOC_RA_LAYER_EDGES_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct RA_VarLayer;

/* The kinds of the transfer entries of an edge between two layers. */
enum : int32_t { RA_TRANSFER_NONE = 0, RA_TRANSFER_SPILL = 1, RA_TRANSFER_TRANS = 2, RA_TRANSFER_RELOAD = 4 };

/* Where a variable is on one side of an edge: a register (number and kind)
 * or, with number -1, its frame slot. */
struct RA_Place {
    int32_t reg_no;
    uint16_t kind;
};

/* The transfer an edge needs for a variable live across it, from the place
 * on the edge's source side to the place on its target side. */
int32_t RA_EdgeTransferKind(RA_Place from, RA_Place to);

/* The moves of one edge between two registers (source and target, each a
 * number and a kind), in the order they are done: each step a copy, or,
 * where the target of every pending move is still read by another (a
 * ring), the move's value stored to memory at once and loaded after the
 * copies.  A whole double register overlaps both of its halves. */
struct RA_Move {
    RA_Place from, to;
};
struct RA_MoveStep {
    size_t move;
    bool through_memory;
};
std::vector<RA_MoveStep> RA_OrderMoves(const std::vector<RA_Move>& moves);

/* The inter-layer edge and its transfer entries, in the edge list of the
 * layer on the edge's source side (the layer's inter_layer_spills). */
struct RA_Transfer {
    int32_t kind;
    RA_Transfer* next;
    int32_t PregNo, RegNo;
    uint32_t kinds; /* PregNo's kind in the low, RegNo's in the high 16 bits */
    int32_t VarNo;
};
struct RA_LayerEdge {
    int32_t CrtBB, OthLayerNo, OthBB;
    int32_t EdgeKind; /* 1 ENTRY, 2 EXIT, 3 both */
    int32_t word;
    RA_Transfer* transfers;
    RA_LayerEdge* next;
};

/* Whether the allocation runs over loop layers. */
bool RA_LayeredAllocation(void);

/* Whether a variable is allocated in the one layer of its references, and
 * waits in its frame slot while it lives through the blocks of others.  The
 * rest (register operands, values referenced in several layers, values whose
 * memory word is read or written behind the allocator's back) keep one place
 * over the whole function. */
bool RA_StaysInOwnLayer(int32_t var_no);

/* The number of the root of the layer tree. */
int32_t RA_RootLayerNo(void);

/* Whether a variable referenced in several layers takes its place layer by
 * layer: a record of its own in each layer of its references, allocated
 * there, and its frame home while it lives through the blocks of layers
 * without one.  The edges between two of its places move it. */
bool RA_PlacedPerLayer(int32_t var_no);

/* The live-range step of a variable placed per layer: the records of the
 * layers of its references, emptied (made on the first call), and the
 * record of one layer, or none. */
void RA_BeginLayerRecords(int32_t var_no);
RA_VarLayer* RA_LayerRecordOf(int32_t var_no, int32_t layer_no);

/* The record of a value placed per layer in a layer: the one it has there,
 * or, for a layer it lives through without a reference, one made on the
 * first call when a layer around that one (allocated before it) holds
 * references of the value; none otherwise.  Its allocation starts from the register of the nearest layer
 * around it with a record of the value (RA_CarryOuterRegisters), so that a
 * register free over the layer is kept and the edges move nothing. */
RA_VarLayer* RA_CarriedLayerRecord(int32_t var_no, int32_t layer_no);
bool RA_IsCarriedRecord(const RA_VarLayer* record);
void RA_CarryOuterRegisters(int32_t layer_no);

/* Forgets the answers of the pass before. */
void RA_ResetLayerPlaces(void);

/* A value placed per layer is cut block by block while a layer is allocated
 * (before the cut changes its record there): from then on the edges of that
 * layer find it in its frame home, live where the record lived before. */
void RA_NoteCutInLayer(int32_t var_no, const RA_VarLayer* record);

/* Notes that the variable lives through a block of another layer than its
 * own (from the live-range step). */
void RA_NoteLiveInOtherLayer(int32_t var_no, int32_t block_no);

/* Before physical allocation: the values that keep one place over the
 * function are allocated with the root layer, before every other layer, and
 * the references of a value placed per layer go to its record of their
 * layer. */
void RA_GatherWholeFunctionValues(void);

/* The largest program-point count of the layers (their live and occupancy
 * sets all take it, so that a value of the whole function answers at the
 * points of every layer). */
int32_t RA_WidestLayerPoints(void);

/* After the write-back: the transfers of every edge between two layers,
 * each edge's code in a block of its own on the edge. */
void RA_InsertLayerTransfers(void);

#endif
