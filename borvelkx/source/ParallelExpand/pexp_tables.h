/*
 * The parallel expansion's working state for one function: the records of
 * its regions, sections and references, the seven hash tables that index
 * them, and the lists of statements and blocks whose deletion waits until no
 * pass holds them any more.
 */
#ifndef BORVELKX_PARALLELEXPAND_PEXP_TABLES_H
#define BORVELKX_PARALLELEXPAND_PEXP_TABLES_H

#include <cstdint>

#include "BackMain/hash_mgr.h"
#include "MEM/mem_mgr.h"

struct BBlock;
struct ILNode;
struct DictSymbol;
struct FunctionRecord;

enum ParallelRefType : uint32_t { UNKNOWN = 0, USE = 1, DEFINE = 2, USE_AND_DEFINE = 3, ADDRESS_REF = 4 };

struct ParallelSection;

struct ParallelRegion {
    BBlock* RegionStartBB;
    BBlock* RegionEndBB;
    uint32_t RegionStartLineNo;
    ParallelSection* sections;
    ILNode* DirectiveTaskLocalize;
    ILNode* DirectiveNoTaskLocalize;
    HashTable* DummySymbol;
    ParallelRegion* next;
};

struct SectionBlockPair {
    BBlock* OriginalBBlock;
    BBlock* CopiedBBlock;
    SectionBlockPair* next;
};

struct MessageSymbol {
    DictSymbol* symbol;
    MessageSymbol* next;
};

struct ParallelMessage {
    uint32_t MessageNo;
    uint32_t MessageCount;
    MessageSymbol* MessageSymbolList;
    ParallelMessage* next;
};

struct ParallelSection {
    BBlock* SectionStartBB;
    BBlock* SectionEndBB;
    BBlock* ParallelBodyStartBB;
    BBlock* ParallelBodyEndBB;
    uint32_t SectionStartLineNo;
    FunctionRecord* ParalExpFuncDict;
    uint32_t LogicalProcNo;
    uint32_t LabelNo;
    SectionBlockPair* pairs;
    ILNode* DirectiveTaskLocalize;
    ILNode* DirectiveNoTaskLocalize;
    ParallelMessage* ParallelMessageList;
    ParallelRegion* ParallelBBRegion;
    ParallelSection* next;
};

struct RefPoint {
    ILNode* node;
    RefPoint* next;
};

struct ParallelSectionRef {
    ParallelSection* RefSection;
    DictSymbol* TlocalSymbol;
    DictSymbol* TlocalTypeSymbol;
    RefPoint* RefPointList;
    ParallelSectionRef* next;
};

struct ParallelRegionRef {
    ParallelRegion* RefRegion;
    ParallelSectionRef* sections;
    uint32_t ParallelRefType;
    uint32_t IsManyParallelSectionAppeared;
    ParallelRegionRef* next;
};

struct TlocalJudge {
    /* RefSymbol in the symbol table, the TEMP number in the TEMP table */
    HashWord key;
    ParallelRegionRef* regions;
    uint32_t RefCount;
    uint32_t IsManyParallelRegionAppeared;
    uint32_t IsDynamicAllocateArray;
    DictSymbol* TlocalSymbol;
};

struct RefPointInfo {
    ILNode* node;
    uint32_t ParallelRefType;
};

struct RefPointCounter {
    uint32_t RefPointCount;
    HashTable* points; /* reference node -> RefPointInfo */
};

/* Memory of the phase's records, made and deleted once per function. */
extern MemSection* ParalExpMemSection;
extern MemSection* PexpHashMemSection;

extern ParallelRegion* ParallelRegionTable;
extern HashTable* TmpRefPointListHashTable;
extern HashTable* SymRefPointHashTable;
extern HashTable* ParalCntrlHashTable;
extern HashTable* NoTlocalHashTable;
extern HashTable* MayHasAliasHashTable;
extern HashTable* SymTlocalJudgeTable;
extern HashTable* TempTlocalJudgeTable;

void Pexp_Initialize(void);
void Pexp_Finalize(void);
void Pexp_CreateHashTables(void);
void Pexp_DestroyHashTables(void);

void Pexp_QueueStmtDelete(ILNode* stmt);
void Pexp_QueueBBlockDelete(BBlock* block);
void Pexp_FlushStmtDeletes(void);
void Pexp_FlushBBlockDeletes(void);

#endif
