/*
 * Parallel regions of a scope: the section tree of its blocks, the runs of
 * sections that one fork may cover, and the region a block lies in.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_REGION_H
#define BORVELKX_PARALLELIZE_PAR_REGION_H

#include <cstdint>

struct BBlock;
struct HashTable;
struct ILNode;
struct Loop;
struct ParSection;

struct ParRegion {
    int32_t number;
    ParRegion* previous;
    ParRegion* next;
    ParSection* control_section;
    BBlock* first_block;
    BBlock* last_block;
    void* variables;
    void* variable_table;
};

extern ParRegion* Par_RegionList;
extern ParRegion* Par_RegionListTail;
extern int32_t Par_RegionCounter;
extern ParSection* Par_SectionRoot;
extern HashTable* Par_BlockSectionTable;

/* The scope's sections, regions and barriers (after the loop selection). */
void Par_FormParallelRegions(void);
void Par_ResetRegionList(void);
/* Each loop that is or holds a parallel loop, not no_parallel, whose start
 * value is not known invariant, gets that value through a new temporary
 * set just before its initialization; whether the loop is or holds a
 * parallel loop. */
bool Par_HoistLoopInitialValues(Loop* loop);
void Par_BuildSectionTree(void);
void Par_SetSectionAttributes(ParSection* section);
void Par_FormRegions(ParSection* section);
void Par_PlaceBarriers(void);
/* The first region whose blocks span the block's DFN number, or null. */
ParRegion* Par_RegionOfBlock(const BBlock* block);
bool Par_IsBlockInRegion(const BBlock* block, const ParRegion* region);
ParSection* Par_SectionOfBlock(const BBlock* block);
/* The block of highest DFN number of the loop and its inner loops. */
BBlock* Par_LoopLastBlock(const Loop* loop);
bool Par_IsBlockRegionSafe(const BBlock* block);
bool Par_IsTreeRegionSafe(const ILNode* tree);
bool Par_IsEmptySerialSection(const ParSection* section);
void Par_DumpRegions(void);

#endif
