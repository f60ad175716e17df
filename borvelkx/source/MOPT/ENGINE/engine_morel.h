/*
 * The data-flow half of the common-subexpression engine: the Morel-Renvoise
 * equations of partial redundancy over a graph of the scope's blocks.
 *
 * Every property of a block is a MorelBit, read one of two ways under one
 * engine-wide mode flag: in bit-vector mode as a bit set with one bit per
 * subexpression of the batch (one solution covers them all), in single mode
 * as one flag byte (one subexpression re-solved on its own).
 */
#ifndef BORVELKX_MOPT_ENGINE_MOREL_H
#define BORVELKX_MOPT_ENGINE_MOREL_H

#include <cstdint>

#include "BackMain/bit_set.h"

struct LinkManager;
struct LinkElement;
struct KeyIndex;

/* --- bit records and solver mode ---------------------------------------- */
struct MorelBit {
    BitSet* bits;
    uint8_t flag;
};

extern int32_t SubexpBitMode; /* 1 bit-vector mode, 0 single mode */
void setSubexpLilMode(void);
void resetSubexpLilMode(void);

void getBitsetMemory(void);
void deleteAllBitset(void);
MorelBit* newBit(int32_t length);
void clearBit(MorelBit* bit, int32_t length);
void setBit(MorelBit* bit, int32_t index, bool value);
/* The value of one subexpression's bit (single mode: the flag). */
bool testBit(const MorelBit* bit, int32_t index);

/* --- the Morel graph ------------------------------------------------------ */
enum MorelProperty {
    MOREL_TRANSP = 0,
    MOREL_COMP = 1,
    MOREL_ANTLOC = 2,
    MOREL_AVIN = 3,
    MOREL_AVOUT = 4,
    MOREL_ANTIN = 5,
    MOREL_ANTOUT = 6,
    MOREL_PAVIN = 7,
    MOREL_PAVOUT = 8,
    MOREL_REACHIN = 9,
    MOREL_REACHOUT = 10,
    MOREL_CONST = 11,
    MOREL_PPIN = 12,
    MOREL_PPOUT = 13,
    MOREL_INSERT = 14,
    MOREL_DELETE = 15,
    MOREL_SAVE = 16,
    MOREL_PREDTERM = 17
};

struct MorelNode {
    int32_t dfn;
    LinkManager* predecessors;
    LinkManager* successors;
    /* the elements of long neighbour lists by their nodes' numbers, made
     * when a list grows past a few elements (null until then) */
    KeyIndex* predecessor_index;
    KeyIndex* successor_index;
    int32_t predecessor_count;
    int32_t successor_count;
    uint8_t entry_mark;
    uint8_t exit_mark;
    MorelBit *TRANSP, *COMP, *ANTLOC;
    MorelBit *AVIN, *AVOUT;
    MorelBit *ANTIN, *ANTOUT;
    MorelBit *PAVIN, *PAVOUT;
    MorelBit* CONST;
    MorelBit *PPIN, *PPOUT;
    MorelBit *INSERT, *DELETE, *SAVE;
    MorelBit *REACHIN, *REACHOUT;
    MorelBit* PREDTERM;
    MorelBit* OCCUR;
};

struct MorelGraph {
    int32_t bit_max;
    int32_t highest_dfn;
    int32_t lowest_dfn;
    LinkManager* nodes;
    KeyIndex* byDfn; /* the elements of nodes by their blocks' numbers */
};

MorelGraph* newMorelGraph(int32_t bit_length);
bool addMorelnode(MorelGraph* graph, int32_t dfn);
MorelNode* newMorelNode(int32_t dfn, int32_t bit_length);
MorelNode* dfnToMorelNode(MorelGraph* graph, int32_t dfn);
void addEdgeMorel(MorelGraph* graph, int32_t from_dfn, int32_t to_dfn);
bool addSuccessor(MorelGraph* graph, MorelNode* node, int32_t to_dfn);
bool addSuccessorListMorel(MorelGraph* graph, MorelNode* node, int32_t to_dfn);
bool addPredessorListMorel(MorelGraph* graph, MorelNode* node, int32_t from_dfn);
int32_t morelNodeFunc(const void* node, const void* dfn_key);
int32_t dfnMatch(const void* node, const void* dfn_key);
void resetCurrentDfnManager(MorelGraph* graph);
bool beforeMorelNode(MorelGraph* graph);
void initialMorelNode(MorelNode* node);
void initialMorelGraph(MorelGraph* graph);
void clearMorelGraph(MorelGraph* graph, int32_t bit_max);
void clearMorelNode(MorelNode* node, int32_t bit_max);
MorelBit* getMorelProperty(MorelNode* node, int32_t property);

bool groupMultiply(MorelBit* result, LinkManager* neighbours, int32_t property);
bool groupAddition(MorelBit* result, LinkManager* neighbours, int32_t property);

void computeAvailability(MorelGraph* graph);
void computePartialAvailability(MorelGraph* graph);
void computeAnticipability(MorelGraph* graph);
void computeConstantTerm(MorelGraph* graph);
void computePlacement(MorelGraph* graph);
void computeInsert(MorelGraph* graph);
void computeDelete(MorelGraph* graph);
void computeReach(MorelGraph* graph);
void computeSave(MorelGraph* graph);

void computePartialRedundancy(MorelGraph* graph);
void computeMorelRenvoise(MorelGraph* graph);

#endif
