/*
 * The interprocedural framework: one record per unit file, one unit mapped at
 * a time (the others dormant or flushed), the call graph over all units, the
 * framework's own hash tables and chip heap, and the per-node analysis
 * information kept in memory or in files.
 *
 * Records that can be printed carry their print routine first and a serial
 * number counted per record kind.
 */
#ifndef BORVELKX_IP_FRAME_FW_COMMON_H
#define BORVELKX_IP_FRAME_FW_COMMON_H

#include <cstdint>
#include <cstdio>

#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "MilGen/unit_globals.h"

struct BBlock;
struct BBlockEdge;
struct DoLoop;
struct CG_Node;
struct CGEdge;
struct CGCallSite;
struct CIF_INFO;
struct IPAnalyzeInfo;
struct FW_SWITCH;
struct HashTable;

typedef void (*FW_PrintProc)(FILE* stream, const void* record);

/* ---- the framework hash table ---------------------------------------- */

struct FW_HASHTABLE {
    uint32_t size;
    int32_t count;
    bool (*compare)(const void* key, const void* object);
    void* (*get_next)(const void* object);
    void (*set_next)(void* object, void* next);
    uint32_t (*hash)(const void* key, const FW_HASHTABLE* table);
    void** bucket;
};

FW_HASHTABLE* FW_CreateHashTable(MemSection* section, uint32_t size, bool (*compare)(const void*, const void*),
                                 void* (*get_next)(const void*), void (*set_next)(void*, void*),
                                 uint32_t (*hash)(const void*, const FW_HASHTABLE*));
void* FW_GetHashTable(const void* key, const FW_HASHTABLE* table);
void* FW_SetHashTable(const void* key, void* object, FW_HASHTABLE* table);
void* FW_UnsetHashTable(const void* key, void* object, FW_HASHTABLE* table);
void FW_WalkHashTable(void (*proc)(void* object, void* arg), const FW_HASHTABLE* table, void* arg);
/* The key is a 32-bit word given by its address. */
uint32_t FW_Hash_Int(const void* key, const FW_HASHTABLE* table);
/* The key is a zero-terminated text. */
uint32_t FW_Hash_String(const void* key, const FW_HASHTABLE* table);

/* ---- the framework's chip heap --------------------------------------- */

void FW_LM_Init(void);
void FW_LM_Term(void);
void* FW_LM_Alloc(int32_t size);
void FW_LM_FreeChip(void* address);
/* The size of the chip (header included) whose data area is given; for
 * tests and checks. */
int32_t FW_LM_ChipSize(const void* address);

/* ---- unit records ---------------------------------------------------- */

enum : uint32_t {
    CIF_LOADED = 0x1,
    CIF_FLUSHED = 0x2,
    CIF_REUSE = 0x4,
    CIF_DORMANT = 0x8,
    CIF_PSEUDO = 0x10
};

/* The back end's per-unit state while a unit is not current. */
struct FW_UnitContext : UnitGlobals {
    int32_t temp_counter;
    MemSection* dict_section;
    MemSection* static_init_section;
    HashTable* csym_tables[DICT_CSYM_TABLES];
    bool saved;
};

struct CIF_INFO {
    FW_PrintProc print;
    int32_t serial_no;
    CIF_INFO* next;
    CG_Node* first_cg_node;
    int32_t is_already_read;
    int32_t scan_index;
    char* cif_name;
    int32_t language;
    MemSection* FuncTableMemSection;
    int32_t MaxFncdfNo;
    int32_t last_phase;
    uint32_t flags;
    int32_t cloneFuncNo;
    FW_UnitContext context;
};

/* ---- the call graph -------------------------------------------------- */

enum CGNodeType {
    OPT_PROC = 1,
    NO_OPT_PROC = 2,
    REF_ONLY_PROC = 3,
    LIB_PROC = 4,
    ANONYM_PROC = 5,
    DUMMY_PROC = 6,
    FUNC_POINTER = 7,
    ANONYM_LEAF_PROC = 8
};

enum : uint32_t {
    CGN_VISITED = 0x1,
    CGN_RETURN_USED = 0x2,
    CGN_SETJMP = 0x4,
    CGN_LONGJMP = 0x8,
    CGN_ENTRY = 0x10,
    CGN_DEF = 0x20,
    CGN_EXT = 0x40,
    CGN_NO_OPT = 0x80,
    CGN_RESOLVED = 0x100
};

enum : uint32_t {
    CGE_INVALID = 0x1,
    CGE_CLONED = 0x2,
    CGE_ROOT_TEMPORARY = 0x4,
    CGE_EXPANDED = 0x8,
    CGE_RESOLUTION = 0x10
};

enum : uint32_t { CGS_INVALID = 0x1, CGS_DYNAMIC = 0x2, CGS_EXPAND = 0x4 };

enum { FW_ANALYZE_KINDS = 16 };

/* A two-word list cell. */
struct FW_Cell {
    FW_Cell* next;
    void* value;
};

/* The call-graph edge or call site a cell of an edge or a site list holds. */
inline CGEdge* FW_Cell_Edge(const FW_Cell* c) { return static_cast<CGEdge*>(c->value); }
inline CGCallSite* FW_Cell_Site(const FW_Cell* c) { return static_cast<CGCallSite*>(c->value); }

/* Why a clone was made: for the callers inside the program of a procedure
 * that callers outside it may call, by the cloning test, for a group of
 * call sites the value propagation chose. */
enum { FW_CLONE_EXTERNAL = 10, FW_CLONE_TEST = 20, FW_CLONE_VALUE = 22 };

/* The record of a clone: its place among the clones of its origin, the
 * origin's clone count when it was made, why it was made, and the two nodes. */
struct CLONEINFO {
    CLONEINFO* pool_link;
    CLONEINFO* Prev;
    CLONEINFO* Next;
    int32_t Generation;
    int32_t Reason;
    CG_Node* Self;
    CG_Node* Origin;
};

/* The head of a node's list of clones. */
struct CloneList {
    CloneList* pool_link;
    CLONEINFO* first;
    CLONEINFO* last;
    int32_t count;
};

/* What a copy of a procedure's records has copied, old record -> its copy:
 * dictionary entries, function and entry records, blocks and block edges. */
struct CloneMGT {
    MemSection* section;
    HashTable* entries;
    HashTable* scopes;
    HashTable* tables;
    HashTable* blocks;
    HashTable* edges;
    HashTable* constants;
    struct FW_CloneTableCopy* table_copies; /* the copied tables, newest first */
};

struct CG_Node {
    FW_PrintProc print;
    int32_t serial_no;
    CIF_INFO* cif;
    int32_t callsite_count;
    int32_t dfn;
    uint32_t flags;
    CG_Node* hash_next;
    CG_Node* next_all;
    CG_Node* next_in_cif;
    CG_Node* next_entry;
    CG_Node* next_no_def;
    CG_Node* cg_dfn_next;
    CG_Node* cg_dfn_prev;
    CG_Node* num_next;
    CG_Node* num_prev;
    int32_t name_len;
    char* name;
    FW_Cell* caller_edges;
    FW_Cell* callee_edges;
    CG_Node* contained;
    CG_Node* next_contained;
    CG_Node* parent;
    DictSymbol* module;
    int32_t type;
    CLONEINFO* clone_info; /* non-null exactly when the node is a clone */
    void* clones;
    void* func;               /* FunctionRecord*, or the entry symbol of an entry node */
    CG_Node* primary;
    void* cfs;
    IPAnalyzeInfo* info[FW_ANALYZE_KINDS];
    CG_Node* extra_succ;
    int32_t unmapped;
    int32_t is_main;
    int32_t func_no;
    void* DflowInfo; /* the interprocedural data flow's record of the node */
    int32_t dynamic_site_count; /* call sites made for calls the scan did not see */
    void* ParProcTable; /* the interprocedural parallelization's record of the node */
};

struct CGEdge {
    FW_PrintProc print;
    int32_t serial_no;
    CG_Node* caller;
    CG_Node* callee;
    FW_Cell* callsites;
    uint32_t flags;
    DictSymbol* cloneFuncSymbol;
    int32_t first_new_site;
    void* DflowInfo; /* the interprocedural data flow's record of the edge */
};

struct CGCallSite {
    FW_PrintProc print;
    int32_t serial_no;
    int32_t site_no;
    ILNode* Mil;
    CGEdge* edge;
    uint32_t flags;
    void* DflowInfo;
    void* AflowInfo;
    int32_t StmtNo;
    CGCallSite* hash_next;
};

/* The IL node allocator's state: the section static nodes are made in and
 * the free link nodes it takes before it allocates new ones. */
struct FW_IL_Context {
    MemSection* static_section;
    void* link_free_list;
};

/* ---- the common record ----------------------------------------------- */

struct FW_COMMON_PART_T {
    CG_Node* cg_root;
    CG_Node* dfn_head;
    CG_Node* dfn_tail;
    CG_Node* last_node;
    CG_Node* first_node;
    CG_Node* scanning_node;
    int32_t cg_modified;
    int32_t dump_cg;
    int32_t dump_mil;
    int32_t analyze_io_verbose;
    int32_t analyze_info_compress;
    int32_t analyze_info_serialize_on_close;
    int32_t analyze_info_flush_on_close;
    int32_t analyze_info_not_overwrite;
    int32_t debug_on_xdb;
    MemSection* list_mem_section;
    MemSection* callgraph_mem_section;
    MemSection* hashtable_mem_section;
    CIF_INFO* making_cif;
    CIF_INFO* cif_list;
    CIF_INFO* current_cif_info;
    CIF_INFO* temp_cif_info;
    CIF_INFO* global_cif_info;
    int32_t cif_count;
    int32_t holder_count;
    int32_t dump_cfs;
    int32_t build_partial_cg;
    CG_Node* main_node;
    CG_Node* anonym_caller;
    int32_t assume_library_call;
    char** library_function_list;
    FW_Cell* free_cells;
    int32_t suppress_reset;
    int32_t do_clone;
    int32_t print_cfs;
    int32_t ipo_preserve;
    int32_t create_callsite_if_not_exist;
    int32_t cif_verbose_level;
    CG_Node* last_numbered;
    int32_t numbered;
    /* the unit's allocator state while trees the call graph keeps are made
     * in the call-graph one */
    FW_IL_Context unit_il_context;
    FW_IL_Context callgraph_il_context;
};

extern FW_COMMON_PART_T FW_COMMON_PART;

/* The run stamp: a word that stays 0, the process id, the start time. */
extern uint32_t FW_RunStamp[3];

/* ---- unit records and mapping ---------------------------------------- */

void FW_Initialize(void);
void FW_InitCommonSection(void);
void FW_TermCommonSection(void);
void FW_Finalize(void);
CIF_INFO* FW_CreateCIFInfo(const char* name);
int FW_MapCIFInfo(CIF_INFO* unit);
int FW_Unmap_CIFInfo(CIF_INFO* unit);
void FW_ResetDormantCIFInfo(CIF_INFO* unit);
/* The IL node allocator's state kept in a context record, and a record's
 * state made the allocator's. */
void FW_Save_IL_Context(FW_IL_Context* context);
void FW_Activate_IL_Context(const FW_IL_Context* context);
void FW_SaveCIFContext(CIF_INFO* unit);
void FW_RestoreCIFContext(CIF_INFO* unit);
void FW_FlushCIFInfo(CIF_INFO* unit);
void FW_LoadCIFInfo(CIF_INFO* unit);
CIF_INFO* FW_Find_CIFInfo_By_Serial(int32_t serial_no);
void FW_MakeUp_CIFtable(CIF_INFO* unit);
void FW_FinishUp_CIFtable(void);
/* The number of significant bits of a value (0 for 0). */
int32_t FW_SignificantBits(uint32_t value);
/* The CIF-table check of one entry: the internal error when entry_bits do
 * not fit beside the serial bits of max_serial_no. */
void FW_CheckCIFtableEntry(int32_t entry_bits, int32_t max_serial_no);
void FW_Write_IPO_Option(const char* text);

/* Name builders: each writes into a buffer of FW_NAME_MAX + 1 bytes and
 * returns it; a name longer than FW_NAME_MAX bytes is refused. */
enum { FW_NAME_MAX = 255 };
char* FW_JoinNames(char* buffer, const char* a, const char* b);
char* FW_SymbolName(char* buffer, const DictSymbol* sym);
char* FW_EntryName(char* buffer, const DictSymbol* entry);
char* FW_FunctionName(char* buffer, const FunctionRecord* func);
/* The call-graph name of a function of a unit: its name, with the unit file's
 * name in front for a function of file scope. */
char* FW_NodeNameOfFunction(char* buffer, const FunctionRecord* func, const CIF_INFO* unit);
/* The module of a function of the mapped unit, in a unit of another language
 * than C: the initialised static whose initialiser list holds the function's
 * symbol; none otherwise. */
DictSymbol* FW_ModuleOfFunction(const FunctionRecord* func, const CIF_INFO* unit);
void FW_DumpMilOfFunction(FunctionRecord* func, const char* suffix);

/* ---- the call graph -------------------------------------------------- */

void FW_InitHashTables(void);
CG_Node* FW_Hash_Find_CGNode(const char* name);
void FW_Hash_Enter_CGNode(CG_Node* node);
int32_t FW_CGNode_Count(void);
CGCallSite* FW_Hash_Find_CallSite(CG_Node* caller, ILNode* mil);
void FW_Hash_Enter_CallSite(CGCallSite* site);
void FW_Hash_Remove_CallSite(CGCallSite* site);
void FW_Hash_Walk_CallSites(void (*proc)(void* site, void* arg), void* arg);

CG_Node* FW_CreateCGNode(FunctionRecord* func, const char* name, DictSymbol* entry);
CG_Node* FW_Find_CGNode(const char* name);
/* The node of a function (entry none), or of an alternate entry (func none). */
CG_Node* CG_Find_CGNode_By_Symbol(const FunctionRecord* func, const DictSymbol* entry);
CGEdge* FW_AddEdge(CG_Node* caller, CG_Node* callee);
CGEdge* CG_Find_CGEdge(CG_Node* caller, CG_Node* callee);
void FW_RemoveEdge(CGEdge* edge);
CGCallSite* FW_CreateCallSite(ILNode* mil, CGEdge* edge, int32_t site_no);
void FW_LinkCallSite(CGCallSite* site, CGEdge* edge);
CGCallSite* FW_Find_CallSite(CG_Node* caller, ILNode* mil);
CGCallSite* FW_Find_CallSite_By_No(CG_Node* caller, int32_t site_no);
/* The call site of any caller whose run-wide serial number is given. */
CGCallSite* FW_Find_CallSite_By_Serial(int32_t serial_no);
int32_t FW_CallSite_ActualArgs(const CGCallSite* site);
int32_t FW_CallSite_FormalArgs(const CGCallSite* site);
int32_t FW_Node_FormalCount(const CG_Node* node);
void FW_Check_CallSites_Unhashed(CG_Node* node);
/* Gives `to` an edge to every callee of `from`, each with a call site (no
 * MIL) of the same number for every call site of `from` on that edge. */
void FW_CopyCalleeEdges(CG_Node* from, CG_Node* to);
void FW_CreateCGNodesOfUnit(CIF_INFO* unit);
void FW_ScanCallSites(CG_Node* node);
void FW_UnmapCGNode(CG_Node* node);
void FW_Build_CallGraph(void);
/* The procedures that can reach each procedure parameter, from the calls
 * that pass them; a call through such a parameter gets an edge to each.
 * Nothing without a DUMMY_PROC node. */
void FW_Propagate_FuncParams(void);
void FW_Resolve_FuncPointers(void);
/* The calls of a mapped node through resolved pointers become direct calls
 * of their targets, tested one by one against the pointer. */
void FW_Expand_PointerCalls(CG_Node* caller);
FW_Cell* FW_NewCell(void* value, FW_Cell* next);
void FW_FreeCells(FW_Cell* list);

/* ---- traversal ------------------------------------------------------- */

void FW_Reset_CGNode_Traversal(void);
void FW_Reset_Traversal_If_Allowed(void);
CG_Node* FW_Number_CGNodes(int with_entries);
CG_Node* FW_Get_CGRoot(void);
CG_Node* FW_Last_DFN_Node(void);

/* ---- block walk ------------------------------------------------------ */

void FW_SetWalkFunction(FunctionRecord* func);
void FW_Holders_Open(void);
void FW_Holders_Close(void);
/* The holder the walk made for a block, or none. */
const void* FW_Find_BBlockHolder(const BBlock* block);
void FW_CFS_Print_BBlockHolder(FILE* stream, const void* holder);
void FW_WalkBlocks(BBlock* start, BBlock* stop, void (*proc)(ILNode* node, ILNode* stmt_head, void* arg), void* arg);

/* ---- dumps ----------------------------------------------------------- */

const char* FW_CGNodeTypeName(const CG_Node* node);
const char* FW_BBlockKindName(const BBlock* block);
void FW_Print_Record(FILE* stream, const void* record);
void FW_Print_CIFInfo(FILE* stream, const CIF_INFO* unit);
void FW_Print_CGNode(FILE* stream, const CG_Node* node);
void FW_Print_CloneInfo(FILE* stream, const CLONEINFO* info);
void FW_Print_CGEdge(FILE* stream, const CGEdge* edge);
void FW_Print_CallSite(FILE* stream, const CGCallSite* site);
void FW_Dump_CGNode(FILE* stream, const CG_Node* node);
void FW_Dump_SymbolLists(FILE* stream, const FunctionRecord* func);
void CG_Dump_CallGraph(const char* file_name);

/* ---- switches -------------------------------------------------------- */

struct FW_SWITCH {
    uint8_t bytes[5];
    FW_SWITCH* next;
    const char* function;
    const char* kind;
};

void FW_InitSwitches(void);
void FW_TermSwitches(void);
int FW_GetEnvInts(const char* name, int32_t* values, int32_t count);
const char* FW_Intern_Name(int32_t len, const char* text);
FW_SWITCH* FW_Find_Switch(int32_t name_len, const char* name, const char* kind_name, char section);
FW_SWITCH* FW_GlobalSwitch(void);
/* The option switch (byte 3 or 4, its on-bit) that applies to a descriptor,
 * or to the run without one; an event switch (byte 2) of section B. */
bool FW_Switch_Option(const IPAnalyzeInfo* desc, int byte, uint8_t on_bit, uint8_t off_bit);
bool FW_Switch_Event(const IPAnalyzeInfo* desc, int byte, uint8_t bit);
void FW_Dump_Init(void);
/* Printable names of the unit files' tree codes, filled by FW_Dump_Init;
 * none for an unnamed or unknown code. */
void FW_CIL_Init_Node_Names(void);
const char* FW_CIL_Node_Name(int code);
void FW_Dump_Term(void);

/* ---- analysis-information files -------------------------------------- */

enum { IPA_CREATE = -1, IPA_CLOSED = 0, IPA_READ = 1, IPA_WRITE = 2, IPA_UPDATE = 3 };

struct IPAnalyzeFile {
    uint8_t flags;      /* 0x80 in memory, 0x40 file exists, 0x20 changed */
    uint8_t io;         /* 0x20 flush in progress, 0x40 open for writing, 0x80 open for reading */
    uint8_t switches;   /* 0x80 verbose, 0x40 compress, 0x20 serialise, 0x10 flush, 0x08 not overwrite */
    IPAnalyzeInfo* desc;
    IPAnalyzeInfo* next;
    const char* kind_name;
    char* file_name;
    FILE* file;
    int32_t size;
    MemSection* scratch;
    int32_t buf_pos;
    uint8_t* buf_start;
    uint8_t* buf_middle;
    uint8_t* buf_end;
    uint8_t* cur;
};

struct IPAnalyzeInfo {
    IPAnalyzeFile file;
    MemSection* memsection;
    CG_Node* node;
    int32_t state;
    void (*write_proc)(IPAnalyzeInfo* desc);
    void (*read_proc)(IPAnalyzeInfo* desc);
    void (*release_proc)(IPAnalyzeInfo* desc);
    int32_t kind;
    void* cfs_table; /* the CFSTable that the descriptor holds, or none */
};

/* The framework's header in front of the kind's bytes: the run stamp (three
 * words) and the count of the kind's bytes, each 4 bytes little-endian. */
enum { FW_INFO_HEADER_BYTES = 16 };

int32_t FW_Get_IPAnalyzeId(const char* name);
IPAnalyzeInfo* FW_Open_IPAnalyzeInfo(CG_Node* node, int32_t kind, int32_t mode, void (*write_proc)(IPAnalyzeInfo*),
                                     void (*read_proc)(IPAnalyzeInfo*), void (*release_proc)(IPAnalyzeInfo*));
void FW_Close_IPAnalyzeInfo(IPAnalyzeInfo* desc);
void FW_Flush_IPAnalyzeInfo(IPAnalyzeInfo* desc);
void FW_Discard_IPAnalyzeInfo(IPAnalyzeInfo* desc);
int FW_Get_IPAnalyzeInfo_Slot(CG_Node* node, int32_t kind, IPAnalyzeInfo** desc, int32_t* state);
void FW_Seek_IPAnalyzeInfo_Buffer(IPAnalyzeInfo* desc, int32_t offset, int32_t whence);
int32_t FW_Get_IPAnalyzeInfo_Buffer(IPAnalyzeInfo* desc, int32_t count, void* dest);
uint32_t FW_Get_IPAnalyzeInfo_Buffer_As_Integer(IPAnalyzeInfo* desc, int32_t width);
void FW_Put_IPAnalyzeInfo_Buffer(IPAnalyzeInfo* desc, int32_t count, const void* src);
void FW_Put_IPA_Info_Buffer_As_Integer(IPAnalyzeInfo* desc, int32_t width, uint32_t value);
void FW_Epilog_IPAnalyzeInfo(void);
char* FW_IPAnalyzeInfo_FileName(const CG_Node* node, int32_t kind);
/* Whether the node's file of the kind holds information of this run. */
bool FW_Exist_IPAnalyzeInfo_File(const CG_Node* node, int32_t kind);
/* Forgets every kind and descriptor (the end of a run, and tests). */
void FW_Reset_IPAnalyzeInfo(void);

/* ---- copies for cloning ---------------------------------------------- */

/* Zeroed records, each from its free list, else from the call-graph section. */
CLONEINFO* FW_New_CloneInfo(void);
void FW_Free_CloneInfo(CLONEINFO* info);
CloneList* FW_New_CloneList(void);
void FW_Free_CloneList(CloneList* list);
/* Forgets the free lists (their records go with the call-graph section). */
void FW_Reset_CloneRecords(void);
CloneMGT* FW_New_CloneMap(MemSection* section);
/* The copy of an entry: the one the map has, else a new numbered entry of
 * the dictionary with every field copied, its members and initializer its
 * own, and its references to copied entries leading to the copies. */
DictSymbol* FW_Clone_Copy_DictEntry(DictSymbol* entry, CloneMGT* map);
/* The copy of an array's dimension table: its items of five words, each
 * with the flag bits that say which of its words name an entry.  The names
 * lead to the copies of their entries, also to those copied later once
 * FW_Clone_Remap_Tables has run. */
ArrayDict* FW_Clone_Copy_Table(const ArrayDict* table, CloneMGT* map);
void FW_Clone_Remap_Tables(const CloneMGT* map);
/* A copy of an IL tree (in the current IL section, or the static one) whose
 * references to copied entries lead to the copies. */
ILNode* FW_Clone_Copy_IL_Tree(const ILNode* tree, const CloneMGT* map);
ILNode* FW_Clone_Copy_IL_Tree_To_Static(const ILNode* tree, const CloneMGT* map);
/* A chain copied in order with the copier; the local form gives a copy
 * without storage class the class of a static local. */
DictSymbol* FW_CopySymbolChain(DictSymbol* first, DictSymbol* (*copier)(DictSymbol*, CloneMGT*), CloneMGT* map);
DictSymbol* FW_CopyLocalSymbolChain(DictSymbol* first, DictSymbol* (*copier)(DictSymbol*, CloneMGT*),
                                    CloneMGT* map);
/* The node's first clone made for the reason, or none. */
CG_Node* FW_First_Clone_Of_Reason(const CG_Node* node, int32_t reason);

/* ---- the copy of a procedure's function ------------------------------ */

/* The map of one copy, in its own section "&cloneMGTMemSection"; a second
 * map while one exists is an internal error. */
CloneMGT* FW_Create_CloneMGT(void);
void FW_Delete_CloneMGT(CloneMGT* map);
/* The copy of a constant, made once per table (with no table, a new copy
 * on every call): a new numbered constant of the dictionary with the value
 * bytes, type, class, base symbol, location and section bits of the
 * original, an aggregate literal's initializer copied as a static tree,
 * entered on its unit chain.  None for none.
 *
 * The copy of a function for a clone does not copy its constants: its IL
 * keeps naming the unit's, since every constant on a unit chain is given
 * storage and written out, and a second record of the same literal would
 * put the literal twice in the unit's output. */
Csym* FW_Clone_Const(const Csym* constant, CloneMGT* map);
/* Puts the constant at the front of the unit chain its type and class
 * select: a plain value of integer, bit-string, floating or character type
 * on the chain of that type, an aggregate literal on the aggregate chain,
 * a constant of class 3 on the fifth literal pool; other constants stay on
 * no chain.  Gives whether it was entered. */
bool FW_Register_Const(Csym* constant);
/* The copies of a block and of an edge record for the function being made
 * (current_function), each made once per table; a block or edge they link
 * to is copied with them.  None for none. */
BBlock* FW_Clone_BBlock(BBlock* block, CloneMGT* map);
BBlockEdge* FW_Clone_BBlockEdge(BBlockEdge* edge, CloneMGT* map);
/* A new DO-loop record whose trees are copies leading to the map's copies;
 * made anew on every call, since each block owns its record.  None for none. */
DoLoop* FW_Clone_DoLoop(const DoLoop* record, const CloneMGT* map);
/* The copy of a function record: its parameters, symbol chains and entry
 * records copied through the map; with a body, its blocks and edges and
 * their IL too, and the copy gets a function number of its own. */
FunctionRecord* FW_Clone_Copy_Scope(FunctionRecord* func, CloneMGT* map);
/* The next function number of the mapped unit: the per-function section
 * tables grow by one slot, the record is numbered, entered in the list of
 * all function records and follows func's place in the unit's chains. */
int32_t FW_Link_Func_Dict(FunctionRecord* copy, FunctionRecord* func);
/* Adds count empty slots to the per-function section tables. */
void FW_Grow_FuncTables(int32_t count);
/* The function of a clone: the origin's copied in sections of its own,
 * named by the clone, and its call sites bound to the copy's calls. */
void FW_Clone_Copy_Function_Body(CG_Node* clone);
/* A declaration of a clone for the calls of a caller: a copy of the callee's
 * symbol named by the clone, with a plain copy of its function record,
 * owned by the caller and last of the caller's declared functions. */
DictSymbol* FW_Clone_Make_Function_Symbol(const DictSymbol* callee, const CG_Node* clone, FunctionRecord* caller);

/* ---- procedure clones ------------------------------------------------ */

void FW_Free_List(FW_Cell* list);
/* The clone of origin (none: the callee of the first site) for the sites and
 * the whole DUMMY_PROC caller edges given; none when cloning is off.  Both
 * lists are consumed. */
CG_Node* FW_Clone_CGNode(FW_Cell* sites, FW_Cell* indirect_edges, CG_Node* origin, int32_t reason);
/* Called for each clone not made for external callers, to give it the
 * data flow's records of its origin; set by the data flow. */
extern void (*FW_Clone_Dflow_Hook)(CG_Node* clone);
void FW_Move_CallSites_To_Clone(FW_Cell* sites, FW_Cell* indirect_edges, CG_Node* clone);
void FW_Invalidate_CGEdge(CGEdge* edge, int32_t depth);
CG_Node* FW_Get_Def_CGNode(CG_Node* node);
void FW_Connect_To_Root(CG_Node* node);
CG_Node* FW_Make_Anonym_Caller(void);
void FW_Clone_External_Proc(CG_Node* node);
void FW_Clone_Dummy_Callees(CG_Node* origin, CG_Node* clone);
void FW_doCloning(CG_Node* node);
void FW_Cloning_Test(void);
/* The origin's unit or module qualifier ("u#"), "Clone", the origin's clone
 * count, "_", the reason, "_", the origin's own name: into a buffer of
 * FW_NAME_MAX + 1 bytes. */
void FW_Make_Clone_Name(char* buffer, int32_t reason, const CG_Node* origin);
/* the name of a clone's function: its call-graph name without the unit or
 * module that qualifies it */
const char* FW_Clone_Function_Name(const CG_Node* clone);
void FW_Get_Callee_Of_Call(ILNode* call, DictSymbol** symbol, FunctionRecord** func);
void FW_Redirect_Calls_Of_Edge(CGEdge* edge);
void FW_Redirect_Calls_Of_Node(CG_Node* node);
/* Each load of a unit: the functions of the clones whose origins it holds,
 * the statics of cloned functions made external, the calls of its nodes
 * pointed at the clones. */
void FW_Materialize_Clones_Of_Unit(CIF_INFO* unit);
void FW_Unmap_Clones_Of_Node(CG_Node* node);
/* "_EXTERNALIZED_", the node's parent's name, "$", its name, "$", name; in
 * one buffer that the next call overwrites. */
const char* FW_Make_Externalized_Name(const char* name, const CG_Node* node);
void FW_Externalize_Symbol(DictSymbol* symbol, const CG_Node* node);
void FW_Externalize_Statics(CG_Node* node, CG_Node* origin);

#endif
