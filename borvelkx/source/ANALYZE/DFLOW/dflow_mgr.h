/*
 * Data-flow analysis (DFLOW) of the function being optimized.
 *
 * Storage is reasoned about through Objects: one per variable, member, array,
 * storage reached through a pointer, temporary, register part and stack or GBR
 * slot.  Every reference node of the IL (OPT_ID, OPT_TEMP, LIL_OPT_ID,
 * LIL_OPT_TEMP, OPT_REG) carries a RefPoint naming its Object; the references of
 * one Object in one basic block form a RefBlock that summarizes them (defines,
 * uses before any kill, kills, leaves a use live at the end).  Reaching
 * definitions, dependence chains and liveness are bit-vector problems over
 * RefBlocks and Object numbers, solved per scope of the control-flow analysis.
 *
 * All records live in named memory sections chosen by their lifetime (unit,
 * function, scope, references of a function) and are recycled through free
 * lists inside them, never freed one by one.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_DFLOW_MGR_H
#define BORVELKX_ANALYZE_DFLOW_DFLOW_MGR_H

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include <unordered_map>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BackMain/bit_set.h"
#include "BackMain/hash_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "Option/stretch_setting.h"

struct Object;
struct RefBlock;
struct Dependence;
struct Loop;

/* --- Object --------------------------------------------------------------- */
enum ObjectKind {
    OBJ_UNKNOWN = 0, OBJ_SCALAR = 1, OBJ_ARRAY = 2, OBJ_MEMBER = 3, OBJ_INDIRECT = 4,
    OBJ_TEMPORARY = 5, OBJ_FUNCTION = 6, OBJ_DUMMY = 7, OBJ_REGISTER = 8
};
enum AnalysisLevel { UNOPTIMIZABLE = 0, NO_DEPENDENCE = 1, PARTIAL_DEPENDENCE = 2, FULL_DEPENDENCE = 3 };

enum ObjectFlag {
    OF_HasAlias = 1u << 0, OF_IsTemp = 1u << 1, OF_IsPointer = 1u << 2, OF_IsExposed = 1u << 3,
    OF_IsInvalid = 1u << 4, OF_HasNoAlias = 1u << 5, OF_NoDefsInFunc = 1u << 6, OF_IsGlobalObject = 1u << 7,
    OF_IsStaticInFunction = 1u << 8, OF_IsParameter = 1u << 9, OF_TempMark = 1u << 10,
    OF_LiveOutIsValid = 1u << 11, OF_AflowMark12 = 1u << 12, OF_AflowMark13 = 1u << 13,
    OF_HasStaticAlias = 1u << 14, OF_IsPartitioned = 1u << 15, OF_IsPseudoMember = 1u << 16,
    OF_IsOnStack = 1u << 17, OF_IsOnGbr = 1u << 18, OF_IsBitRegion = 1u << 19,
    /* the interprocedural post-pass made the alias references of all its references */
    OF_AliasRefsMadeByIPD = 1u << 20
};
enum ObjectRefFlag {
    ORF_HasDef = 1u << 0, ORF_HasKillingDef = 1u << 1, ORF_HasUseAtEntry = 1u << 2, ORF_HasUseAtExit = 1u << 3,
    ORF_IsConst = 1u << 4, ORF_IsSpillArea = 1u << 5, ORF_IsCompatibleWithAnyType = 1u << 6,
    ORF_ReachingDefsAreValid = 1u << 7, ORF_HasDummyRef = 1u << 8, ORF_IsAliasFree = 1u << 9,
    ORF_IsRestrictPointer = 1u << 10
};
enum ObjectLocationFlag {
    OLF_RegMask = 0x3FFu, OLF_RegPartShift = 10, OLF_RegPartMask = 0xFu << 10, OLF_IsExternal = 1u << 14,
    OLF_HasFixedLocation = 1u << 15, OLF_IsInternalPointer = 1u << 16, OLF_Bit12 = 1u << 12,
    OLF_IsAliasWithAny = 1u << 19, OLF_IsAliasWithGlobal = 1u << 20, OLF_IsAliasWithIndirect = 1u << 21,
    OLF_TurnedBackToLeaf = 1u << 22, /* a low-level tear-down made a reference of it a plain leaf again */
    OLF_IsOnReanalyzeChain = 1u << 23
};

struct AliasEntry {
    AliasEntry* Next;
    uint32_t AliasFlags; /* bit 0 May, bit 1 Must, bit 2 Static */
    struct Object* Object;
    uint32_t AliasFlags2; /* bit 0 Implicit */
};
enum { ALIAS_MAY = 1u, ALIAS_MUST = 2u, ALIAS_STATIC = 4u, ALIAS_IMPLICIT = 1u };

struct Object {
    RefBlock* RefBlocks;
    Object* Next;
    Object* Prev;
    Object* NextInvald;
    int32_t Kind;
    int32_t ObjectNo;
    uint32_t ObjectFlags;
    uint32_t PhaseWord1;
    int32_t PhaseInfo;
    uint32_t RefFlags;
    int32_t AnalysisLevel;
    AliasEntry* AliasObjects;
    uintptr_t PhaseWord2;
    ILNode* ObjectName;
    ILNode* DanglingRefPoints;
    DictSymbol* Symbol;
    int32_t TempNo;
    Object* SameSymbolObjects;
    int32_t MaxRefBlockNo;
    Object* PointedBy;
    Object* PointTo;
    int32_t PhaseWord3;
    int32_t Offset;
    int32_t ObjectSize;
    Object* SameStructChain;
    int32_t PartitionedSize;
    Object* PrevInvalid;
    int32_t SpillId;
    uintptr_t PhaseWord4;
    int32_t FirstRefBlockNo;
    int32_t LastRefBlockNo;
    int32_t CompilerGenNo;
    TypePair Type;
    Object* Parent;
    uint32_t LocationFlags;
    void* IP_Object;
    /* The place in the object chain as a number that grows along it: the
     * chain's section (the sentinel an Object was linked before) above the
     * order of linking, so that the Objects of a set are put in chain order
     * without walking the chain. */
    uint64_t ChainKey;
    /* The length of the name's run of accesses down their first operands,
     * counted once for the name it was counted of (a name is set once). */
    mutable const ILNode* SpineOf;
    mutable int32_t Spine;
    /* The class of the name (object_names), counted once for the name it
     * was counted of. */
    mutable const ILNode* NameClassOf;
    mutable uint32_t NameClass;
};

/* An Object's ChainKey above this bit is the sentinel it was linked before. */
constexpr int Dflow_ChainKeyShift = 40;

inline bool Obj_Is(const Object* o, uint32_t flag) { return (o->ObjectFlags & flag) != 0; }
inline bool Obj_Ref(const Object* o, uint32_t flag) { return (o->RefFlags & flag) != 0; }
inline int32_t Obj_Reg(const Object* o) { return (int32_t)(o->LocationFlags & OLF_RegMask); }
inline int32_t Obj_RegPart(const Object* o) { return (int32_t)((o->LocationFlags >> OLF_RegPartShift) & 0xF); }

/* The nine sentinels of a table, in list order. */
enum {
    SENT_START = 0, SENT_SCALAR_END, SENT_ARRAY_END, SENT_MEMBER_END, SENT_INDIRECT_END, SENT_TEMPORARY_END,
    SENT_SIDE_EFFECT, SENT_ANY_OBJECT, SENT_LIST_END, SENTINEL_COUNT
};

struct ObjectTable {
    FunctionRecord* Function;
    ObjectTable* NextTable;
    int32_t NumOfObjects;
    int32_t NextCompilerGenNo;
    Object* Sentinels[SENTINEL_COUNT];
    Object* ReturnValueObject;
    Object* SystemAreaObject;
};

enum { DFLOW_REGISTER_COUNT = 102, DFLOW_REGISTER_PART_COUNT = 5, DFLOW_WHOLE_REGISTER = 4 };

/* --- RefPoint, Dependence, RefPointList -------------------------------------- */
enum RefKind { REF_UNKNOWN = 0, REF_DEFINE = 1, REF_USE = 2, REF_DEFINE_AND_USE = 3, REF_ADDRESS = 4 };
enum RefType { TRUE_REF = 0, PARTIAL_REF = 1, ALIAS_REF = 2, DUMMY_REF = 3 };
enum RefFlag {
    RF_KindMask = 0xFu, RF_TypeShift = 4, RF_TypeMask = 0x7u << 4,
    RF_HasDependenceFromOutside = 1u << 7, RF_HasDependenceToOutside = 1u << 8, RF_IsMustAlias = 1u << 9,
    RF_IsMayAlias = 1u << 10, RF_HasAlias = 1u << 11, RF_IsLoopInvariant = 1u << 12, RF_AflowMark = 1u << 13,
    RF_HasMayAlias = 1u << 14, RF_IsCombined = 1u << 15, RF_IsAttachedRef = 1u << 16,
    RF_IsFirstExpOfCombine = 1u << 17, RF_PartOfDependenceIsOmitted = 1u << 18, RF_OptimizerMark = 1u << 19,
    RF_IsDummyForArg = 1u << 20, RF_CallRegisterMark = 1u << 21, RF_IsPredicated = 1u << 22,
    RF_IsImplicitRef = 1u << 23, RF_IsKillingDef = 1u << 24, RF_EliminationIsProhibited = 1u << 25,
    RF_CoalescingShift = 26, RF_CoalescingMask = 0x3u << 26
};

/* The bits of a RefPoint's flag word that its RefBlock's summary is made of. */
constexpr uint32_t RF_SummaryBits = RF_KindMask | RF_TypeMask | RF_HasDependenceFromOutside |
                                    RF_HasDependenceToOutside | RF_IsPredicated | RF_IsKillingDef;

/* A RefPoint's flag word.  Every write goes through operator=(uint32_t),
 * which marks the RefPoint's RefBlock changed when a bit of its summary
 * changes, so that a summary update can pass over the RefBlocks no edit
 * touched.  The word sits first in the RefPoint, which is how the write finds
 * its RefPoint. */
struct RefFlagWordField {
    uint32_t Word;
    constexpr operator uint32_t() const { return Word; }
    inline RefFlagWordField& operator=(uint32_t w);
    RefFlagWordField& operator|=(uint32_t w) { return *this = Word | w; }
    RefFlagWordField& operator&=(uint32_t w) { return *this = Word & w; }
    RefFlagWordField& operator^=(uint32_t w) { return *this = Word ^ w; }
};

struct RefPoint {
    RefFlagWordField RefFlagWord;
    uint32_t AccessMethod;
    int16_t AccessId;
    int16_t AccessLength;
    struct Object* Object;
    struct RefBlock* RefBlock;
    ILNode* NextRef;
    ILNode* PrevRef;
    Dependence* DependenceList;
    /* The records in DependenceList; from a few on, the list is indexed for
     * the search of one dependence, until it is empty again. */
    int32_t DependenceCount;
    bool DependencesIndexed;
    /* the dependence module's list of the records that may hold a list has
     * this record while this is the list's generation */
    uint32_t DependenceHolderMark;
    ILNode* AliasChain;
    ILNode* TrueRefPoint;
    void* SNF_Vector;
    int32_t LineNo;
    uintptr_t SymbolWord;
    uintptr_t LilSymbol;
    uint16_t ScheduleColor;
    int16_t ScheduleStage;
    int32_t NumInRefBlock;
    StmtNumber* StmtInfo;
    ILNode* ArgToDummyLink;
    ILNode* DummyToArgLink;
    ILNode* PrevAlias;
    void* Predicate;
    void* PHGLink;
    void* CG_CallSite;
    /* the element position of a LIL_OPT_ID or LIL_OPT_TEMP in a pseudo-vector
     * loop; 0 for every other reference */
    int16_t PseudoVecPosition;
    /* the order in which the records were made, over the whole run */
    uint32_t Serial;
};

enum DependenceKind {
    FLOW_DEPENDENCE = 0, REVERSE_FLOW_DEPENDENCE = 1, ANTI_DEPENDENCE = 2, REVERSE_ANTI_DEPENDENCE = 3,
    OUTPUT_DEPENDENCE = 4, REVERSE_OUTPUT_DEPENDENCE = 5, ANY_DEPENDENCE = 6, REVERSE_ANY_DEPENDENCE = 7
};
enum DependFlag {
    DF_KindMask = 0xFu, DF_IsSetByDflow = 1u << 4, DF_IsSetByAflow = 1u << 5, DF_ObjectNameIsDifferent = 1u << 6,
    DF_IsCertain = 1u << 7, DF_AflowMark8 = 1u << 8, DF_AflowMark9 = 1u << 9
};

struct Dependence {
    Dependence* Next;
    uint32_t DependFlagWord;
    ILNode* OppositeSide;
    Dependence* Rvs;
    uintptr_t AflowWord1;
    uintptr_t AflowWord2;
    Dependence* Prev;
    /* the array analysis's dependence vector of the pair, for the
     * parallelizer; null on every other edge */
    void* AflowVector;
};
inline int32_t Dep_Kind(const Dependence* d) { return (int32_t)(d->DependFlagWord & DF_KindMask); }
inline int32_t Dep_ReverseKind(int32_t kind) { return kind ^ 1; }

struct RefPointListCell {
    RefPointListCell* NextCell;
    RefPointListCell* PrevCell;
    ILNode* RefNode;
};
struct RefPointList {
    RefPointListCell* First;
    RefPointListCell* Last;
    int32_t Count;
};

/* --- RefBlock ----------------------------------------------------------------- */
enum RefBlockKind {
    DEF_ONLY = 0, USE_ONLY = 1, DEF_THEN_USE = 2, USE_THEN_DEF = 3, DUMMY_ONLY = 4, DUMMY_REFBLOCK = 5,
    NO_REAL_REF = 6
};
enum RefBlockFlag {
    RBF_KindMask = 0xFu, RBF_HasDependenceFromOutside = 1u << 4, RBF_HasDependenceToOutside = 1u << 5,
    RBF_RefPointIsOmitted = 1u << 6, RBF_KillOtherRefs = 1u << 7, RBF_UseAtEntry = 1u << 8,
    RBF_DefAtExit = 1u << 9, RBF_UseAtExit = 1u << 10, RBF_HasUse = 1u << 11, RBF_IsChanged = 1u << 12
};

struct RefBlock {
    int32_t RefBlockNo;
    struct BBlock* BBlock;
    struct Object* Object;
    RefBlock* NextRefBlockOfObject;
    RefBlock* PrevRefBlockOfObject;
    RefBlock* NextRefBlockInBB;
    ILNode* FirstRefPoint;
    ILNode* LastRefPoint;
    int32_t RefNo;
    uint32_t RefBlockFlags;
    BitSet* ReachingDefs;
    RefBlock* PrevRefBlockInBB;
    uintptr_t OtherWord;
    ILNode* LatestRefPoint;
    RefBlock* RefBlockOfDummy;
    /* Set by the walk of Update_RefBlock_Fully, which records the flags it
     * left in SummaryFlags; cleared (the RefBlock marked changed,
     * Mark_RefBlock_Changed) when a RefPoint joins or leaves the RefBlock or
     * a summary bit of one of its RefPoints changes.  A RefBlock still
     * current whose flags are still those is summarized without a walk. */
    bool SummaryIsCurrent;
    uint32_t SummaryFlags;
    /* The walk's counts, kept while the summary is current, so that one
     * RefPoint joining or leaving mostly updates the summary without one. */
    struct {
        int32_t Defs, Uses, Dummies, Kills, FromOutside, ToOutside;
    } SummaryCounts;
    /* A number of this state of the chain of RefPoints, new at every join and
     * leave (Dflow_Note_RefPoint_Left_RefBlock), never one an earlier state
     * of any RefBlock had: a placement index made for the chain is current
     * while the number is the one it was made for. */
    uint64_t ChainVersion;
};
/* The innermost loop of the RefBlock's basic block (the scope's dummy root for
 * a block outside every loop). */
inline Loop* Cflow_LoopOfRefBlock(const RefBlock* rb) { return rb->BBlock->Ext->BelongingLoop; }
inline int32_t RB_Kind(const RefBlock* rb) { return (int32_t)(rb->RefBlockFlags & RBF_KindMask); }
inline void RB_SetKind(RefBlock* rb, int32_t k) { rb->RefBlockFlags = (rb->RefBlockFlags & ~RBF_KindMask) | (uint32_t)k; }
inline bool RB_Is(const RefBlock* rb, uint32_t flag) { return (rb->RefBlockFlags & flag) != 0; }
/* The RefBlock whose references stand for rb's: an omitted RefBlock holds
 * one DEFINE_AND_USE dummy on each call reference of its RefBlockOfDummy,
 * any other its own; none when neither keeps its table. */
inline const RefBlock* RB_StandInRefs(const RefBlock* rb)
{
    const RefBlock* refs = RB_Is(rb, RBF_RefPointIsOmitted) ? rb->RefBlockOfDummy : rb;
    return refs && !RB_Is(refs, RBF_RefPointIsOmitted) ? refs : nullptr;
}
inline void Mark_RefBlock_Changed(RefBlock* rb)
{
    if (rb)
        rb->SummaryIsCurrent = false;
}
inline RefFlagWordField& RefFlagWordField::operator=(uint32_t w)
{
    static_assert(std::is_standard_layout_v<RefPoint> && offsetof(RefPoint, RefFlagWord) == 0);
    const uint32_t changed = Word ^ w;
    Word = w;
    if (changed & RF_SummaryBits)
        Mark_RefBlock_Changed(reinterpret_cast<RefPoint*>(this)->RefBlock);
    return *this;
}
/* The RefBlocks that hold a definition of their Object.  A RefBlock's
 * ReachingDefs has one bit per such RefBlock of its own Object, bit 0 for the
 * first in the Object's chain. */
inline bool RB_IsDefinition(const RefBlock* rb)
{
    const int32_t k = RB_Kind(rb);
    return k == DEF_ONLY || k == DEF_THEN_USE || k == USE_THEN_DEF;
}

/* The data-flow record of a block (Ext_Analyze). */
struct BBlockDflow {
    HashTable* ObjectHash; /* Object to RefBlock */
    BitSet* LiveOut;       /* cache of the queries, may be absent */
    uint32_t Marks;
};
enum { BBM_Used = 1u, BBM_Killed = 2u, BBM_LiveAtEntry = 4u, BBM_LiveAtExit = 8u, BBM_Reached = 16u,
       BBM_Passed = 32u };

/* --- reference node access ----------------------------------------------------- */
inline bool Dflow_IsRefNode(const ILNode* n) { return n && IL_IsOptimizerKind(IL_Kind(n)); }
inline RefPoint* RP(const ILNode* n) { return IL_WordPtr<RefPoint>(n, IL_WORD_REFPOINT); }
inline int32_t RP_Kind(const RefPoint* r) { return (int32_t)(r->RefFlagWord & RF_KindMask); }
inline int32_t RP_Type(const RefPoint* r) { return (int32_t)((r->RefFlagWord & RF_TypeMask) >> RF_TypeShift); }
inline bool RP_Is(const RefPoint* r, uint32_t flag) { return (r->RefFlagWord & flag) != 0; }
/* A definition of the Object may meet the reads whose alias references wait
 * (alias_deferred_uses). */
void Dflow_Note_Definition_Of(Object* object);
inline void RP_SetKind(RefPoint* r, int32_t k)
{
    r->RefFlagWord = (r->RefFlagWord & ~RF_KindMask) | ((uint32_t)k & 0xF);
    if ((k == REF_DEFINE || k == REF_DEFINE_AND_USE) && r->Object)
        Dflow_Note_Definition_Of(r->Object);
}
inline void RP_SetType(RefPoint* r, int32_t t)
{
    r->RefFlagWord = (r->RefFlagWord & ~RF_TypeMask) | (((uint32_t)t << RF_TypeShift) & RF_TypeMask);
}
inline Object* RP_Object(const ILNode* n) { return RP(n)->Object; }
inline bool RP_IsDef(const RefPoint* r) { return RP_Kind(r) == REF_DEFINE || RP_Kind(r) == REF_DEFINE_AND_USE; }
inline bool RP_IsUse(const RefPoint* r) { return RP_Kind(r) == REF_USE || RP_Kind(r) == REF_DEFINE_AND_USE; }
inline bool RP_IsKilling(const RefPoint* r) { return RP_Is(r, RF_IsKillingDef) && !RP_Is(r, RF_IsPredicated); }
int32_t RP_StmtNo(const ILNode* ref);

/* --- state ------------------------------------------------------------------------ */
extern MemSection* DflowMemSectionForModule;
extern MemSection* DflowMemSectionForFunction;
extern MemSection* DflowMemSectionForScope;
extern MemSection* DflowMemSectionForObject;
extern MemSection* DflowMemSectionForRefPoint;
extern MemSection* DflowMemSectionForReachingDefs; /* the RefBlocks' reaching definitions */
extern MemSection* DflowMemSectionForAlias;
extern MemSection* DflowMemSectionForSideEffect;
extern MemSection* DflowMemSectionForPredicate;
extern FILE* Dflow_DumpFile;

extern ObjectTable* Dflow_TableList;     /* newest first */
extern ObjectTable* Dflow_CurrentTable;  /* the selected table */
extern Object* Dflow_Sentinels[SENTINEL_COUNT];
extern int32_t Dflow_NumOfObjects;
/* the Objects the middle level had: the LIL generation numbers its own
 * Objects from here */
extern int32_t Dflow_NumOfMilObjects;
extern int32_t Dflow_NextCompilerGenNo;
extern HashTable* Dflow_ObjectHash;
extern HashTable* Dflow_TempHash;
extern Object* Dflow_RegisterObjects[DFLOW_REGISTER_COUNT][DFLOW_REGISTER_PART_COUNT];
extern BitSet* Dflow_ProhibitedObjects;

extern int32_t Dflow_IsActive;             /* the current scope's data flow is set up */
extern int32_t Dflow_IsMilLevel;           /* MIL reference kinds (else LIL) */
extern int32_t Dflow_SideEffectsRegistered;
extern int32_t Dflow_RegistersTracked;
extern int32_t Dflow_ImmediateUpdates;
/* The settings of the data flow that its own passes change for a stretch or
 * for the rest of the run, over the options as the reader set them: the
 * interprocedural records a procedure may read (dflow,interproc_info), the
 * alias level that runs (dflow,pointer_analysis, level 4 given up for level
 * 2 once a function passes its limits), the aliases of the upper bounds of
 * array descriptors (dflow,add_alias_for_upper_symbol), whether every change
 * sends its Object for re-analysis (dflow,dataflow_is_fragile, always so in
 * a deferred update), and whether a re-analysis takes the aliases along
 * (dflow,register_alias_object_before_alloc and _after_alloc). */
int32_t Dflow_InterprocInfo(void);
int32_t Dflow_PointerAnalysis(void);
bool Dflow_AddAliasForUpperSymbol(void);
bool Dflow_DataflowIsFragile(void);
bool Dflow_RegisterAliasObjectBeforeAlloc(void);
bool Dflow_RegisterAliasObjectAfterAlloc(void);
/* A new run asks for level 4 anew. */
void Dflow_ResetAliasLevel(void);
/* Held, the aliases of the upper bounds are added. */
extern StretchSetting Dflow_UpperBoundAliases;
extern int32_t Dflow_InitialConnectionDone;
extern int32_t Dflow_InSetUp;              /* a scope is being set up or analysed */
extern int32_t Dflow_InSetUpWalk;          /* the function's statements are being walked at its set-up */
extern int32_t Dflow_RegisterAllocationPhase;
extern int32_t Dflow_CurrentLine;
/* The any-lists of the alias analysis: Objects that an access may touch
 * whatever it names (any object, any global, any indirect access). */
extern AliasEntry* Dflow_AnyObjectList;
extern AliasEntry* Dflow_AnyGlobalList;
extern AliasEntry* Dflow_AnyIndirectList;
/* The any-list an Object stands on by its location flags (null: none). */
inline const AliasEntry* Dflow_AnyListOf(const Object* o)
{
    if (o->LocationFlags & OLF_IsAliasWithAny)
        return Dflow_AnyObjectList;
    if (o->LocationFlags & OLF_IsAliasWithGlobal)
        return Dflow_AnyGlobalList;
    if (o->LocationFlags & OLF_IsAliasWithIndirect)
        return Dflow_AnyIndirectList;
    return nullptr;
}

inline Object* Dflow_SideEffectObject(void) { return Dflow_Sentinels[SENT_SIDE_EFFECT]; }
inline Object* Dflow_FirstObject(void) { return Dflow_Sentinels[SENT_START]; }
inline bool Dflow_IsSideEffectRef(const ILNode* n) { return RP(n)->Object == Dflow_SideEffectObject(); }

[[noreturn]] void Dflow_Error(const char* file, int line, const char* text);
#define DFLOW_ERROR(text) Dflow_Error(__FILE__, __LINE__, (text))

/* --- Object table (object) ---------------------------------------------------------- */
Object* New_Object(void);
void Link_Object(Object* object);
void Link_Child_Object(Object* parent, Object* child);
void Create_Object_Table(FunctionRecord* f);
void Select_Object_Table(FunctionRecord* f);
void Save_Object_Table(FunctionRecord* f);
void Init_Object_Hash(void);
Object* Get_Object_By_Number(int32_t number);
Object* Get_Object_Of_Temp(int32_t temp_no);
Object* Get_Object_Of_Register(int32_t reg, int32_t part);
/* The register Object after `after` in the object chain (the first: nullptr),
 * or none: the walk of the register Objects alone, where the chain holds
 * every temporary of the function.  Under dflow,test each answer is compared
 * with the walk of the chain. */
Object* Dflow_NextRegisterObject(const Object* after);
/* The Objects that got a RefBlock or valid reaching definitions since the last
 * end of a scope (an Object may be noted more than once): the end of the
 * scope resets these alone, where the function's Objects are many. */
void Dflow_NoteScopeObject(Object* o);
/* The any-lists cut to the Objects the scope references, under
 * dflow,reduce_objectlist (reduce_object_lists.cpp): the whole lists are
 * kept aside until the scope ends; lists are numbered 1 any object, 2 any
 * global, 3 any indirect access. */
void Dflow_Reduce_Object_Lists(void);
void Dflow_Restore_Object_Lists(void);
int Dflow_Object_Lists_Are_Reduced(void);
AliasEntry* Dflow_Whole_Any_List(int list);
void Dflow_Note_Object_Referenced_In_Scope(Object* o);
void Dflow_Add_To_Any_List(int list, Object* o);
void Dflow_Remove_From_Any_List(int list, const Object* o);
/* The noted Objects: every Object with a RefBlock is among them. */
const std::vector<Object*>& Dflow_ScopeObjects(void);
Object* Get_Stack_Object(int32_t offset, int32_t size, int32_t global);
Object* Get_Gbr_Object(int32_t offset, int32_t size, int32_t global);
int Is_Overlap_Object(const Object* a, const Object* b, int32_t displacement);
void Set_Elimination_Prohibited_Objects(void);
int Is_Elimination_Prohibited_Object(const Object* object);
void Dflow_ApplyGlobalRule(Object* object);
Object* Get_Pseudo_Member_Object(Object* parent, int32_t offset, int32_t size, Object* ancestor);
Object* Make_Pointer_Object_Of_Object(Object* object);

/* --- elements of common arrays (common_element) ---------------------------------------
 * In the interprocedural procedure step with ip_dflow,propagate_array on, the
 * set-up walk makes an element of a one-dimensional array member of a common
 * area, named by a constant index, a reference of the area's pseudo member. */
struct Dflow_CommonElement {
    DictSymbol* Area;
    DictSymbol* Member;
    int32_t Offset; /* of the element within the area */
    int32_t Size;
};
bool Dflow_Common_Element_Replacement_On(void);
/* true for such an element, with its area, member, offset and size; an area
 * without a member chain is an internal error */
bool Dflow_Common_Element_Of_Subscript(const ILNode* subscript, Dflow_CommonElement* out);
/* the reference that took the subscript's place, or none */
ILNode* Dflow_Replace_Common_Element(ILNode* subscript);
/* a copy of the subscript a reference of such a piece stands for, or none */
ILNode* Dflow_Subscript_Of_Common_Element(const ILNode* ref);
void Dflow_Forget_Common_Elements(void);

/* --- Objects of nodes and symbols (object_node) ---------------------------------------- */
int Is_Object_Symbol(const DictSymbol* symbol);
int Is_Memory_Constant(const ILNode* node);
Object* Get_Object_Of_Symbol(DictSymbol* symbol);
Object* Create_Object_Of_Node(ILNode* node);
Object* Get_Object_Of_Node(const ILNode* node);
/* The Object a reference node stands for, or an ID's symbol's: no look through
 * addresses, casts or accesses. */
Object* Get_Object_Of_Ref_Or_Name(const ILNode* node);
void Create_Objects_Of_Function_Symbols(FunctionRecord* f);
Object* Create_Temp_Object(TypePair type, int32_t no_alias = 0);
/* The standard form names an access Object: the access tree without indexes,
 * pointer arithmetic and value casts, reference nodes made plain leaves. */
ILNode* Make_Standard_Form(const ILNode* tree);
int Is_Same_Standard_Form(const ILNode* a, const ILNode* b);
int Is_Name_Of_Object(const ILNode* node, const Object* object);
/* Classes of names (object_names): two standard forms have one class when
 * Is_Same_Standard_Form finds them the same; 0 for a form it does not
 * compare (or none).  The class of a node is found from the Objects its
 * operand accesses carry, without making its form; a name made by
 * Dflow_Standard_Name shares the name of such an operand's Object.  The
 * Objects of the current table are listed by the class of their names. */
uint32_t Dflow_Name_Class(const Object* object);
uint32_t Dflow_Name_Class_Of_Node(const ILNode* node);
ILNode* Dflow_Standard_Name(const ILNode* node);
void Dflow_Note_Object_Name(Object* object);
const std::vector<Object*>* Dflow_Objects_Of_Name_Class(uint32_t cls);
void Dflow_Forget_Name_Classes(void);

/* Two walkers over the aliases of an Object: its own alias list, then the
 * any-object, any-global and any-indirect lists its marks ask for.  The second
 * serves the makers of alias references, so that they may run inside a walk of
 * the first; neither walker nests inside itself. */
AliasEntry* Get_First_Alias_Entry(const Object* object);
AliasEntry* Get_Next_Alias_Entry(const AliasEntry* entry);
AliasEntry* Get_First_Alias_Entry_For_Make(const Object* object);
AliasEntry* Get_Next_Alias_Entry_For_Make(const AliasEntry* entry);
Object* Get_First_Alias(const Object* object);
Object* Get_Next_Alias(const Object* alias);
int Object_Has_No_Def_In_Scope(const Object* object);
int Is_Object_Referenced_In_Function(const Object* object);
int Is_Object_Of_Node_Referenced_In_Tree(const ILNode* node, const ILNode* tree);
int Is_Object_Referenced_In_Tree(const Object* object, const ILNode* tree);
int Is_Object_Referenced_In_Subtree(const Object* object, const ILNode* tree);
int Is_Object_Live_At_Scope_Entry(const Object* object);
int Is_Object_Live_At_Scope_Exit(const Object* object);
/* While one lives, the two questions above are answered from the cells of
 * the current scope's entry and exit lists read once, not by a walk of every
 * cell per question: only for work that writes no cell's live set and
 * changes neither list nor the current scope.  Under dflow,test every answer
 * is also found by the walk and must agree.  Nested ones share the outer
 * one. */
struct Dflow_LiveCellsHold {
    Dflow_LiveCellsHold();
    ~Dflow_LiveCellsHold();
    Dflow_LiveCellsHold(const Dflow_LiveCellsHold&) = delete;
    Dflow_LiveCellsHold& operator=(const Dflow_LiveCellsHold&) = delete;
};

/* --- reference records and nodes (ref_point) ---------------------------------------------- */
void Dflow_ResetScopeFreeLists(void);
void Dflow_ResetRefPointFreeList(void);
void Alloc_RefPoint_List(RefPointList** handle);
void Add_To_RefPoint_List(ILNode* node, RefPointList* list);
void Remove_From_RefPoint_List(RefPointList* list, RefPointListCell* cell);
RefPointList* Concat_RefPoint_List(RefPointList** a, RefPointList** b);
void Free_RefPoint_List(RefPointList** handle);
void Release_RefPoint_List_Cells(RefPointList* list);
RefPointListCell* Alloc_RefPoint_List_Cell(void);
Dependence* Alloc_Dependence(int32_t kind);
void Free_Dependence(Dependence* d);
ILNode* New_Ref_Node(Object* object);
ILNode* Make_Ref_Node_Of_Object(Object* object, int32_t kind);
ILNode* Make_RefPoint_Of_Node(ILNode* node, int32_t kind, int32_t type);
void Set_Alias_RefPoint(ILNode* true_ref, ILNode* alias, int32_t alias_kind);
void Free_RefPoint_Record(ILNode* ref);
void Add_Dangling_RefPoint(ILNode* ref);
void Remove_Dangling_RefPoint(ILNode* ref);
void Set_Attached_Ref_Flag(ILNode* ref);
void Register_Call_Site(ILNode* call);
/* A call's own references: its side-effect reference with the dummies of its
 * by-reference arguments and base symbols, then its side effects (and its
 * register dummies while registers are tracked), all registered. */
void Register_Call_References(ILNode* call);
ILNode* Dflow_ParentAboveLinks(const ILNode* node);

/* --- RefBlocks (ref_block) ------------------------------------------------------------------ */
RefBlock* New_RefBlock(Object* object, BBlock* block);
RefBlock* Make_Dummy_RefBlock(Object* object, BBlock* block);
void Free_RefBlock(RefBlock* rb);
RefBlock* Get_RefBlock_Of_Object(Object* object, BBlock* block);
void Connect_RefPoint_To_RefBlock(ILNode* ref, RefBlock* rb);
/* Connects a dummy made from an omitted RefBlock; it is always kept. */
void Connect_Restored_RefPoint_To_RefBlock(ILNode* ref, RefBlock* rb);
/* The RefBlock stands for a DEFINE_AND_USE of its Object on every holder of
 * a reference of the dummy RefBlock: a use live on entry and a definition
 * that kills nothing. */
void Mark_RefBlock_Omitted(RefBlock* rb, RefBlock* dummy);
void Find_Position_In_RefBlock(ILNode* ref, RefBlock* rb, ILNode** before, ILNode** after);
/* The first RefPoint of rb whose statement number is s or more (null when
 * none is): a search of a chain order kept for the function when rb is
 * long, where a walk from the first RefPoint crossed the block's earlier
 * statements at every question. */
ILNode* Dflow_First_RefPoint_From_Stmt(const RefBlock* rb, int32_t s);
/* Drops the chain orders, for a function's end. */
void Dflow_ForgetChainOrders(void);
/* ref was taken out of rb's chain of RefPoints. */
void Dflow_Note_RefPoint_Left_RefBlock(RefBlock* rb, ILNode* ref);
int Is_Evaluated_Before(ILNode* a, ILNode* b);
/* While one lives, the IL trees do not change shape, and the evaluation-order
 * tests keep each node's depth and ancestors at doubling distances, so that
 * ordering the references of one deep expression costs the logarithm of its
 * depth instead of the depth (the alias references of a pointer chain are
 * ordered against each other many times).  Nested ones share the outer one. */
struct Dflow_StaticTreeScope {
    Dflow_StaticTreeScope();
    ~Dflow_StaticTreeScope();
    Dflow_StaticTreeScope(const Dflow_StaticTreeScope&) = delete;
    Dflow_StaticTreeScope& operator=(const Dflow_StaticTreeScope&) = delete;

  private:
    bool owner;
};
/* While one lives, the IL trees do not change shape and no RefPoint changes
 * what orders it in its RefBlock (its statement, kind, type or combination
 * marks): only reference nodes come and go.  A long RefBlock then keeps its
 * RefPoints in an array in chain order, so that a reference that joins it
 * is placed by a search of the array instead of a walk back from its last
 * RefPoint (the alias references of a pointer chain join long RefBlocks of
 * one statement).  Nested ones share the outer one. */
struct Dflow_PlacementIndexScope {
    Dflow_PlacementIndexScope();
    ~Dflow_PlacementIndexScope();
    Dflow_PlacementIndexScope(const Dflow_PlacementIndexScope&) = delete;
    Dflow_PlacementIndexScope& operator=(const Dflow_PlacementIndexScope&) = delete;

  private:
    bool owner;
};
/* While one lives, the summaries of the RefBlocks that references join are
 * made once, when the outermost one ends, instead of at every join: only
 * for work that adds references and reads no summary on its way (the alias
 * references of an Object made again), where the flags the Objects collect
 * from every summary are the same either way.  Nested ones share the outer
 * one. */
/* While one lives, the alias references of Objects made again
 * (Remake_Alias_RefPoints_Of_Object) find each alias Object's true
 * references once: only for a run of such remakes with nothing between them
 * that adds, moves or takes away a true reference.  Nested ones share the
 * outer one. */
struct Dflow_TrueRefsCacheScope {
    Dflow_TrueRefsCacheScope();
    ~Dflow_TrueRefsCacheScope();
    Dflow_TrueRefsCacheScope(const Dflow_TrueRefsCacheScope&) = delete;
    Dflow_TrueRefsCacheScope& operator=(const Dflow_TrueRefsCacheScope&) = delete;
    bool owner;
};
struct Dflow_DeferredSummaryScope {
    Dflow_DeferredSummaryScope();
    ~Dflow_DeferredSummaryScope();
    Dflow_DeferredSummaryScope(const Dflow_DeferredSummaryScope&) = delete;
    Dflow_DeferredSummaryScope& operator=(const Dflow_DeferredSummaryScope&) = delete;

  private:
    bool owner;
};
void Update_RefBlock_By_RefPoint(RefBlock* rb);
void Update_RefBlock_Fully(RefBlock* rb);
/* True while a RefBlock's kind and flags are those of its RefPoints as they
 * are: no RefPoint joined or left it, nor changed a bit of its summary, since
 * its summary was made, and no one set its flags otherwise. */
bool RefBlock_Summary_Is_Current(const RefBlock* rb);
bool Update_RefBlock_By_Change(RefBlock* rb, const RefPoint* r, int32_t sign, ILNode* prev, ILNode* next);
void Connect_Dangling_RefPoints(Scope* scope);
/* The reference nodes in the trees of a scope's blocks (statements and
 * labels), taken when it is made.  It gives the dangling references of the
 * scope without walking the dangling lists of the function, and tells
 * whether a dangling reference lies in the scope without climbing from its
 * node to its block: for a function cut into many scopes either costs the
 * function's size in every scope.  A reference whose record is younger than
 * the set climbs as before; under dflow,test every answer is checked against
 * the walk and the climb. */
extern uint32_t Dflow_RefPointSerial;
/* The next stamp; at the end of its range it stays there, and the sets made
 * from then on walk and climb as before. */
inline uint32_t Dflow_NextRefPointSerial(void)
{
    if (Dflow_RefPointSerial != UINT32_MAX)
        ++Dflow_RefPointSerial;
    return Dflow_RefPointSerial;
}
class Dflow_ScopeRefs {
public:
    explicit Dflow_ScopeRefs(Scope* scope);
    /* The block of the reference when it lies in the scope, else null. */
    BBlock* BlockInScope(ILNode* ref) const;
    /* Each Object with dangling references, in chain order: begin(o), then
     * visit(ref, block) for each of o's dangling references in the scope, in
     * the order of its dangling list, then end(o); as a walk of every
     * dangling list does it, also when a visit makes references, connects
     * them or adds Objects. */
    void ForEachDangling(const std::function<void(Object*)>& begin, const std::function<void(ILNode*, BBlock*)>& visit,
                         const std::function<void(Object*)>& end) const;

private:
    Scope* scope_;
    uint32_t serial_;
    bool exact_; /* the set answers; otherwise the walk and the climb do */
    std::unordered_map<const ILNode*, BBlock*> nodes_;
};
void Update_RefBlocks_Of_Object(Object* object);
BBlockDflow* Create_Object_Hash_Of_BBlock(BBlock* block);

/* --- calls (dflow_calls) ------------------------------------------------------------------- */
/* The callee and the argument list of a call, in whichever operand each is. */
void Dflow_CallParts(const ILNode* call, const ILNode** callee, const ILNode** args);
/* Whether the symbol's name is one of a null-terminated list of names. */
bool Dflow_SymbolNamedIn(char** list, const DictSymbol* symbol);

/* --- registration (dflow_mgr) ------------------------------------------------------------- */
void RegisterRefBlock(void);
int Get_Ref_Kind_Of_Node(ILNode* node, int32_t* kind, int32_t* partial);
void Mark_LIL_Temp_Object(ILNode* ref);
void Register_Alias_RefPoints(ILNode* true_ref);
void Mark_Combine_Children(ILNode* combine);
void Detach_Ref_Node_And_Aliases(ILNode* ref);
void Detach_RefPoint_From_RefBlock(ILNode* ref, int update);
void Delete_RefBlock(RefBlock* rb);
void Refresh_RefBlocks_Of_Object(Object* object, int register_flag);
void Dflow_Begin_Deferred_Update(void);
void Dflow_End_Deferred_Update(void);
void Set_RefPoint_Kind(ILNode* ref, int32_t kind);
void Set_RefPoint_Kind_Only(ILNode* ref, int32_t kind);
RefBlock* Get_RefBlock_In_BBlock(BBlock* block, const Object* object);
int32_t Count_RefPoints_Of_Tree(const ILNode* tree);
int32_t Count_Calls_Of_Tree(const ILNode* tree); /* calls and barriers */
int Is_Stack_Pointer_Register(int32_t reg);
int Is_In_Object_List(const Object* object, const AliasEntry* list);
void Add_Side_Effect_Refs_Of_Object(Object* object);
/* The Object is made global and defined at every reference of the
 * side-effect variable (a register that gets its first reference late). */
void Make_Object_Global(Object* object);
void Make_Dummy_Refs_Of_Barrier(ILNode* barrier);
void Make_Reduced_Dummy_Refs_Of_Barrier(ILNode* barrier);
Object* Make_Object_With_Aliases_Of(ILNode* node, Object* object);
/* The Object of the storage unit of a bit-field region (none when the node
 * is no region or the unit has no Object yet). */
Object* Get_Object_Of_Bitfield(const DictSymbol* symbol, const ILNode* bitfield);
/* Updates around LIL generation (Update_Dflow_Before_LilGen and
 * Update_Dflow_After_LilGen, declared above for the drivers);
 * the Object-count test that lowers the scheduling level afterwards. */
int Dflow_Too_Many_Objects_After_LilGen(void);
/* The parameter lists of I/O statements: a list table (symbol) or the node
 * that passes an array to one (no symbol), entered by the parameter
 * expansion; before LIL generation each list becomes a may alias of what it
 * names, and the tables are dropped. */
void Register_Param_List(DictSymbol* symbol, ILNode* node);
void Dflow_Alias_Param_Lists(void);
/* The update before global register allocation: from here to the next scope
 * set-up registers are Objects of the data flow, referred to by register
 * leaves and by the register effects of calls. */
void Update_Dflow_Before_Alloc(void);
/* Inside allocation, before the middle-level optimizer runs there, and after
 * allocation: the calls' register dummies and the registered Objects are
 * brought up to date (both with lopt,opt_reg only). */
void Update_Dflow_Before_MOPT_In_Alloc(void);
void Update_Dflow_After_Alloc(void);
/* Every call's register dummies made again from the allocated registers. */
void Remake_Register_Side_Effects_Of_Calls(void);
inline void Dflow_RecomputeCallEffects(void) { Remake_Register_Side_Effects_Of_Calls(); }

/* --- reference-node editing (ref_point, ref_edit) ----------------------------------------------------- */
extern int32_t Dflow_AliasesMade; /* references made from a symbol get alias references */
void Unregister_RefPoint(ILNode* ref);
ILNode* Copy_Ref_Node(ILNode* ref);
ILNode* Make_Ref_Node_Of_Object_With_Alias(Object* object, int32_t kind);
ILNode* Make_Def_Or_Use_Node(DictSymbol* symbol, int32_t define);
ILNode* Make_Replacing_Ref_Node(ILNode* ref, DictSymbol* symbol);
/* The expansions' name for Make_Replacing_Ref_Node. */
ILNode* Make_Ref_Of_Other_Symbol(ILNode* ref, DictSymbol* symbol);
ILNode* Split_RefPoint(ILNode* ref, int32_t size, int32_t index, int32_t attr);
ILNode* Split_RefPoint_At_Offset(ILNode* ref, int32_t size, int32_t offset, int32_t attr);
ILNode* Split_RefPoint_Of_Bitfield_Unit(ILNode* ref, int32_t size, int32_t offset, int32_t attr);
ILNode* Convert_Ref_Node_To_LIL(ILNode* ref);
void Copy_Access_Info(const ILNode* source, ILNode* target);
ILNode* Get_RefPoint_Node_Of_Exp(ILNode* expression);
void Dflow_SetNodeTypeOfAttr(ILNode* node, int32_t attr);
ILNode* Make_Ref_Node_Of_LIL_Const(ILNode* constant);
ILNode* Make_Ref_Node_Of_Register(int32_t define, int32_t reg, int32_t part);
ILNode* Make_Ref_Node_Of_Stack_Object(int32_t use, int32_t global, int32_t offset, TypePair type);
ILNode* Make_Ref_Node_Of_Gbr_Object(int32_t use, int32_t define, TypePair type);
ILNode* Make_Use_Node_Of_Pointer_Of_Symbol(DictSymbol* symbol);
ILNode* Make_Ref_Node_Of_Bit_Region(ILNode* ref, int32_t offset, int32_t size, int32_t attr);
void Split_Coalesced_RefPoint(ILNode* ref, ILNode** first, ILNode** second);
ILNode* Copy_Ref_Node_With_Dflow_Info(ILNode* ref);
void Free_Alias_Nodes_Of_Tree(ILNode* tree);
int32_t Get_StmtNo_Of_Node(const ILNode* node);

/* --- dependences (depend) ------------------------------------------------------------------- */
/* Every dependence list made since the last call emptied (the scope's memory
 * they live in is about to go); the records are forgotten without a write
 * when their own memory goes. */
void Dflow_ClearDependenceLists(void);
void Dflow_ForgetDependenceHolders(void);
/* The records on the list the end of a scope clears (for the tests). */
size_t Dflow_DependenceHolderCount(void);
Dependence* Add_Dependence(ILNode* a, ILNode* b, int32_t kind);
int Dependence_Exists(ILNode* a, ILNode* b, int32_t kind);
void Delete_Dependence(ILNode* a, ILNode* b, int32_t kind);
void Unlink_Dependence(Dependence* d, ILNode* holder);
void Delete_Dependences_Of_Node(ILNode* ref);
void Delete_Dependences_Of_Object(Object* object);
void Delete_Dependences_Of_Tree(ILNode* tree);
void Copy_Dependences_Of_Node(ILNode* source, ILNode* copy);

/* --- reaching references (reaching_refs) ------------------------------------------------------ */
void Init_ReachingRefs_For_Scope(void);
void Make_Dependence_Chains(int32_t kind, const BitSet* objects);
void Make_Dependence_Chains_Of_Scalars(int32_t kind);
void Make_Dependence_Chains_Of_Members(int32_t kind);
void Make_Dependence_Chains_Of_Arrays(int32_t kind);
void Analyze_ReachingDefs_For_An_Object(Object* object);
void Analyze_ReachingDefs_For_All_Objects(void);
void Protect_Defs_Reaching_Directive_Loops(void);
bool Is_Dummy_Ref_Of_Parallel_Sync(const ILNode* ref);
bool Dflow_Is_Dummy_Ref_To_Remove(const ILNode* ref);
bool Dflow_Is_Kept_Dummy_Ref(const ILNode* ref);
/* A scope's tear-down of the references of its Objects' RefBlocks (mil: a
 * middle-level scope). */
void Dflow_Release_Scope_References(const std::vector<Object*>& objects, bool mil);
void Protect_Defs_Of_Prohibited_Objects(void);
extern int32_t Dflow_ReachingRefsPasses; /* passes of the last forward or backward solution */

/* --- live variables (live_vars) ------------------------------------------------------------ */
void Analyze_Live_Vars_For_Function(void);
void Analyze_Live_Vars_For_Scope(void);
void Update_Live_Vars_Before_Alloc(const BitSet* registers);
void Add_Scope_Crossing_Temps_To_Exits(void);
int Search_Live_Object_At_BBlock_Exit(BBlock* block, Object* object);
/* The live sets of every block of the current scope, for a pass that asks
 * of many blocks at once: made by Analyze_Live_Vars_Of_BBlocks (answers 1),
 * read as copies in the caller's section (null for a block outside the
 * scope), kept until Free_Live_Vars_Of_BBlocks.  Objects made after the
 * sets read as absent from them. */
int Analyze_Live_Vars_Of_BBlocks(void);
BitSet* Get_Live_Out_Of_BBlock(const BBlock* block, MemSection* section);
void Free_Live_Vars_Of_BBlocks(void);
void Test_Live_Vars_Of_BBlocks(void);
void Reset_Return_Symbols(void);
void Register_Return_Symbol(DictSymbol* symbol);
void Dflow_ResizeCopy(BitSet* target, const BitSet* source);
extern int32_t Dflow_LiveVarsSweeps; /* sweeps of the last in-scope solve */

/* --- side effects (side_effect) -------------------------------------------------------------- */
int Call_Has_Side_Effect(const ILNode* call);
void Make_Dummy_Refs_Of_Args(ILNode* call, ILNode* arguments);
void Make_Dummy_Refs_Of_Base_Symbols(ILNode* call);
ILNode* Make_Dummy_Ref_Of_Ref_Arg(ILNode* ref);
void Make_Dummy_Refs_Of_Lowered_Args(ILNode* call, ILNode* arguments);
void Update_Side_Effects_Of_Call(ILNode* call);
/* Under dflow,save_memory: the dummies an omitted RefBlock stands for, on
 * every call of its block or on one call. */
void Restore_Omitted_Dummy_Refs_Of_RefBlock(RefBlock* rb);
void Restore_Omitted_Dummy_Refs_Of_Call(ILNode* call);
ILNode* Make_Dummy_Ref_Node_For_Call(ILNode* call, Object* object, int32_t kind);
void Register_Side_Effects_Of_Scope(void);
void Make_Side_Effects_Of_Machine_Nodes(void);
/* The side effects of a call that names a call site: what the call gets
 * without its callee's summary, with what the summary and the call's own
 * dummies add. */
void Make_Side_Effects_From_Summary(ILNode* call);
/* The side effects of a call without its callee's summary. */
void Make_Cautious_Side_Effects_Of_Call(ILNode* call);
/* The aliases of the complex variables a FORK's region touches. */
void Make_Side_Effects_Of_Fork(ILNode* fork);
/* The register dummies of a call while registers are tracked (once per call
 * until its mark is cleared). */
void Make_Register_Side_Effects_Of_Call(ILNode* call);

/* --- alias analysis (alias_main, alias_scope) -------------------------------------------------- */
void Analyze_Alias(FunctionRecord* f);
/* The alias dump file, open under dflow,alias_dump once a function was analysed. */
FILE* Dflow_AliasDumpFile(void);
/* Closes the dump file of dflow,alias_dump; the next dumped function creates it anew. */
void Dflow_CloseAliasDumpFile(void);
/* Levels 1 and 2 (alias_points_to): the points-to sets of the function's
 * pointers narrow the aliases level 0 made; the result is the number of
 * passes to the fixed point.  The dumps write to the alias dump file. */
int32_t Alias_Points_To(int32_t level);
void dump_Pointer_Table(FILE* file);
void dump_Pointer_Mod_List(FILE* file);
/* Level 3 (alias_level3): flow-sensitive points-to pairs of location sets;
 * 0 when the function passes dflow,max_pointer_assignment or its pairs do
 * not settle (level 2 runs instead). */
int32_t al3_Analyze(FunctionRecord* f);
int64_t al3_CountAssignments(FunctionRecord* f, int64_t* pointer_assignments, int64_t* struct_assignments);
/* Under dflow,alias_dump=-1: the alias counts of every Object. */
void Alias_Statistics(FunctionRecord* f);
/* The alias self-test (alias_self_test): the orvel_assert calls of the
 * function are taken out and recorded, then checked against the aliases. */
int al3_CollectTestInformation(FunctionRecord* f);
int al3_CheckAssertions(void);
void Add_Alias_Of_Object(Object* a, Object* b, int32_t kind);
void Inherit_Alias_Of_Object(Object* from, Object* to);
void Propagate_May_Alias(Object* a, Object* b);
AliasEntry* Find_Alias_Entry(const Object* a, const Object* b);
int Is_Type_Compatible(const Object* a, const Object* b);
int Is_Compatible_Type(const Object* a, const Object* b);
int Remove_Alias_Of_Object(Object* a, Object* b);
AliasEntry* New_Alias_Entry(void);
void Free_Alias_Entry(AliasEntry* entry);
void Copy_Alias_Info_Of_Object(Object* source, Object* target);
int May_Alias_By_Attributes(const Object* a, const Object* b);
void Add_Aliases_To_Object_Set(BitSet* set);
int Is_Block_Member_Object(const Object* object);
const ILNode* Dflow_AddressedName(const ILNode* name);
void Unoptimize_Object_Of_Init(ILNode* init);
void Prepare_Alias_Analysis(Object* object, int32_t implicit);
void Add_Alias_Of_Array_Descriptor(Object* object, const ArrayDict* descriptor, int32_t kind);
void Alias_Level0_Of_Object(Object* object);
void Prepare_Descriptor_Aliases_Of_Function(void);
void Count_Refs_Of_BBlocks(FunctionRecord* f);
/* Drops the aliases of scalars whose address is no longer taken; -1 when
 * dflow,reanalyze_alias is clear, else 0. */
int Reanalyze_Alias(void);
/* The same after the middle-level optimizer (-1 at once unless asked for). */
int Reanalyze_Alias_After_MOPT(void);
/* "MIL of SCOPE #n (pre MOPT)" / "(after MOPT-Expand)" and the scope's tables
 * to the data-flow dump, under dump_all_pre_mopt / dump_all_post_expand. */
void Dump_Scope_Pre_MOPT(void);
void Dump_Scope_After_MOPT_Expand(void);
/* Whether a new piece n of e's structure aliases all that aliases the later
 * pieces it overlaps (1), or misses one (0). */
int Check_Inherited_Alias(const Object* e, const Object* n);
/* The alias references of a scope's true references, at the set-up of a
 * MIL or a LIL scope (the latter first takes the compiler-generated
 * variables out of optimization while their aliases are pending). */
void Make_Alias_RefPoints_Of_Scope_On_Middle(void);
void Make_Alias_RefPoints_Of_Scope_On_Low(void);
void Make_Alias_RefPoints_Of_All_Objects(void);
/* The alias references of one true reference; none to the Objects of the
 * excluded set (by ObjectNo) under dflow,directive. */
void Make_Alias_RefPoints(ILNode* true_ref, const BitSet* excluded = nullptr);
/* The directive rule (alias_directive): 1 when a loop directive declares the
 * array or pointer access of the RefBlock independent, after its alias
 * references were made without the Objects of that loop. */
int Make_Alias_RefPoints_Under_Directive(RefBlock* rb, Object* o);
/* The ObjectNo of every Object with a RefBlock in the loop or an inner loop. */
void Collect_Objects_Of_Loop(Loop* loop, BitSet* set);
/* The alias references of reads toward Objects that nothing in the scope
 * may define wait (alias_deferred_uses): begun at a scope's alias set-up
 * when every reference made there is complete, ended with the scope.  A
 * waiting one is noted against its Object and true reference (which keeps
 * its alias marks), and the first definition that may reach the Object has
 * its alias references made at the next re-analysis. */
void Dflow_Begin_Deferred_Alias_Uses(bool allowed);
void Dflow_End_Deferred_Alias_Uses(void);
bool Dflow_Alias_Use_Waits(ILNode* true_ref, const AliasEntry* entry);
/* Whether every alias reference of a read waits, known without a look at
 * each alias (the read's Object then owes them, and its true reference
 * keeps their marks); only while a scope's alias set-up runs. */
bool Dflow_Alias_Uses_Of_Read_Wait(ILNode* true_ref);
void Dflow_End_Alias_Set_Up(void);
void Dflow_Make_Owed_Alias_Uses(void);
/* Whether the Object's waiting alias references are to be made (by its
 * re-analysis, which then notes them made). */
bool Dflow_Alias_Uses_Due(const Object* object);
void Dflow_Alias_Uses_Made(const Object* object);
/* The alias references of an Object whose aliases changed (alias_remake):
 * those of the Objects in removed (by ObjectNo) go, the missing ones are
 * made, and the references of its alias Objects get one of it. */
void Remake_Alias_RefPoints_Of_Object(Object* object, const BitSet* removed);
/* Set while the aliases of compiler-generated variables are pending; the
 * low-level scope then takes those variables out of optimization first. */
extern int32_t Dflow_CompilerGenAliasPending;
void Unoptimize_Compiler_Gen_Objects(void);

/* --- re-analysis of changed Objects (reanalyze) --------------------------------------------- */
void RegisterObjectToReanalyze(Object* object);
/* The same registration, under the name the loop-level callers use. */
inline void Register_Object_To_Reanalyze(Object* object) { RegisterObjectToReanalyze(object); }
void Remove_Object_From_Reanalyze_Chain(Object* object);
void Register_All_Objects_To_Reanalyze(void);
void Reanalyze_Registered_Objects(void);
void Reanalyze_Object_Now(Object* object);
void Mark_Object_To_Reanalyze(Object* object);
void Register_All_Objects_To_Be_Invalid_But_Not_Reanalyze(void);
/* The first Object of the chain (the last registered), or null when it is
 * empty; the chain runs through Object::NextInvald. */
Object* Dflow_ReanalyzeChainHead(void);
/* Empties the chain: its Objects are no longer invalid nor on it. */
void Dflow_ResetReanalyzeChain(void);

/* --- queries (dflow_query) ------------------------------------------------------------------- */
RefPointList* ReachingDefs_At_BBlock_Entry(BBlock* block, Object* object);
RefPointList* ReachingDefs_At_BBlock_Exit(BBlock* block, Object* object);
int Outside_Def_Reaches_BBlock_Entry(BBlock* block, Object* object);
int Outside_Def_Reaches_BBlock_Exit(BBlock* block, Object* object);
int Is_Object_Live_At_BBlock_Entry(BBlock* block, Object* object);
int Is_Object_Live_At_BBlock_Exit(BBlock* block, Object* object);
int Get_Flow_Dep_Chain(ILNode* use, ILNode** def);
int Get_Flow_Dep_Chain_Rev(ILNode* def, ILNode** use);
int Alias_Access_Between_Nodes(Object* object, ILNode* a, ILNode* c);
int Alias_Ref_Between_Nodes(Object* object, ILNode* a, ILNode* c);
int Alias_Ref_In_BBlock(Object* object, BBlock* block);

/* --- definitions and uses in between (def_use_search) ---------------------------------------- */
int Def_Exists_Between_Nodes(Object* object, ILNode* a, ILNode* b);
int Use_Exists_Between_Nodes(Object* object, ILNode* a, ILNode* b);
int Def_Exists_Between_Node_And_BBlock(Object* object, ILNode* a, BBlock* e);
int Use_Exists_Between_Node_And_BBlock(Object* object, ILNode* a, BBlock* e);
int Def_Exists_On_Path_Between_BBlocks(Object* object, BBlock* s, BBlock* e);
int Use_Exists_On_Path_Between_BBlocks(Object* object, BBlock* s, BBlock* e);
int Is_Object_Defined_In_Loop(Object* object, Loop* loop);
int Is_Object_Defined_In_Inner_Loops(Object* object, Loop* loop);
int Is_Object_Used_In_Loop(Object* object, Loop* loop);
int Is_Object_Used_In_Inner_Loops(Object* object, Loop* loop);
int Is_Object_Changed_In_Loop(Object* object, Loop* loop);
int Is_Object_Changed_In_Inner_Loops(Object* object, Loop* loop);
int Is_Unique_Def_Of_Object_In_Loop(ILNode* def, Loop* loop);
int Is_Unique_Def_In_Inner_Loops(ILNode* def, Loop* loop);
int Is_Object_Truly_Defined_In_Loop(Object* object, Loop* loop);
int Is_Object_Truly_Defined_In_Inner_Loops(Object* object, Loop* loop);
int Is_Alias_Truly_Defined_In_Loop(Object* object, Loop* loop);

/* --- names and dumps (dflow_dump) ----------------------------------------------------------------- */
/* Names of entities in every dump and trace; each operation keeps its text
 * in a buffer of its own, valid until its next call. */
const char* Dflow_Name_Of_Symbol(const FunctionRecord* function);
const char* Dflow_Name_Of_Sym_Entry(const DictSymbol* symbol);
/* 1 when the symbol's name is one of the zero-terminated names of a list
 * ended by a null entry, else 0 (0 for no list or no name). */
int Symbol_InNameList(const char* const* names, const DictSymbol* symbol);
const char* Dflow_Name_Of_Object(const Object* object);
void Dflow_Name_Of_Expression(const ILNode* node, char* out); /* appends to out (200 bytes) */
const char* Dflow_Name_Of_RefBlock(const RefBlock* rb);
const char* Dflow_Name_Of_Const(const Csym* constant);
const char* Dflow_Name_Of_BBlock(const BBlock* block);
const char* Dflow_Location_Of_RefPoint(const ILNode* ref);
const char* Dflow_Name_Of_Attr(int32_t code);
void Dflow_Dump_Type(FILE* file, TypePair type);
const char* Dflow_ObjectName(const Object* object);
const char* Dflow_BBlockName(const BBlock* block);
const char* Dflow_RefKindName(int32_t kind);
const char* Dflow_DependenceName(int32_t kind);
void Dump_Object(FILE* file, const Object* object);
void Dump_RefBlock_Line(FILE* file, const RefBlock* rb);
void Dump_RefPoint(FILE* file, const ILNode* ref);
void Dump_All_Tables(FILE* file);
void Dump_Object_To_Stdout(const Object* object);
void Dump_RefBlock(FILE* file, const RefBlock* rb);
void Dump_Dependence(FILE* file, const Dependence* d);
void Dflow_Dump_Object_Line(FILE* file, const Object* object);
void Dflow_Dump_Alias_Line(FILE* file, const AliasEntry* entry);
void Dflow_Print_RefPoint(FILE* file, const ILNode* ref);
/* how a later phase reaches the memory of the reference: the method's name,
 * ",ID:%d" and ",Len%d" for a number and a length that are not 0 (without
 * the leading comma when there is no method); a method without a name prints
 * as its number; empty when all three are 0 */
std::string Dflow_Access_Method_Text(const RefPoint* ref);
void Dflow_Dump_RefPoint_Line(FILE* file, const ILNode* ref);
void Dflow_Dump_RefBlock_Line(FILE* file, const RefBlock* rb);
void Dflow_Dump_Dependence_Line(FILE* file, const Dependence* d);
void Dflow_Dump_Tree(FILE* file, const ILNode* node, int32_t depth);
/* a statement (or a part of one) in the data flow's dump form, indented to
 * the level */
void Dflow_Dump_Stmt(FILE* file, const ILNode* stmt, int32_t level);
void Dflow_Dump_Function(FILE* file);
void Dflow_Dump_Scope(FILE* file);
void Dflow_Dump_BBlock_Refs(FILE* file, const BBlock* block);
void Dflow_Dump_Live_Objects(FILE* file, const BitSet* set);
void Dflow_Dump_Ext_Analyze_Of_BBlock(FILE* file, const BBlock* block);
void Dflow_Dump_ExtendedBBlockANALYZE(FILE* file);

/* --- set-up and tear-down (dflow_init) --------------------------------------------------------------- */
void Init_Dflow_For_Module(void);
void Terminate_Dflow_For_Module(void);
void Init_Dflow_For_Function(void);
void Terminate_Dflow_For_Function(void);
/* The end of a function's data flow: its plain reference nodes back in the
 * MIL, its sections flushed and its table dropped. */
/* Turns every reference node of the function's IL back into its plain node. */
void restore_Reference_Nodes(FunctionRecord* f);
/* A reference node back to its plain leaf (dropped where it has none). */
void Dflow_Convert_To_Noopt_Node(ILNode* ref);
/* Frees the function's data-flow records; restores its reference nodes first
 * unless the caller already has. */
void Dflow_Release_Function(FunctionRecord* f, bool nodes_restored);
void Init_Dflow_For_Scope_On_Middle(void);
void Terminate_Dflow_For_Scope_On_Middle(void);
void Init_Dflow_For_Scope_On_Low(void);
void Terminate_Dflow_For_Scope_On_Low(void);
void Init_Undefined_Objects_For_Function(void);
void Collect_Undefined_Objects_For_Scope(void);
void Report_Undefined_Objects_For_Function(void);

/* --- Reference points of whole trees, and the updates around LIL generation --- */
extern int32_t Analyze_RefPointsActive; /* a scope is being worked on */
void Unregister_RefPoint_Of_Node(ILNode* node);
ILNode* Copy_RefPoints_Of_Tree(ILNode* node);
ILNode* Copy_Tree_With_Dflow_Info(ILNode* node);
void Copy_RefPoint_Info_Of_Node(ILNode* plain, ILNode* optimizer_node);
void Register_RefPoints_Of_Tree(ILNode* tree);
void Detach_RefPoints_Of_Tree(ILNode* tree);
void Update_Dflow_Before_LilGen(void);
void Update_Dflow_After_LilGen(void);

/* Symbols made after the analysis ran (a function result turned into a
 * parameter and the like): the analysis has no Object for them yet. */
void DFLOW_NoteNewSymbol(DictSymbol* symbol);
bool Dflow_IsNewSymbol(const DictSymbol* symbol);
const std::vector<DictSymbol*>& Dflow_NewSymbols(void);

/* The parameter tables of input/output runtime calls: a table whose
 * initializer holds table addresses (table, nullptr), or an assignment that
 * stores into a word of a table (nullptr, assignment). */
void Dflow_RegisterIoParamTable(DictSymbol* table, ILNode* assignment);
ILNode* Dflow_IoParamTableInitializer(const DictSymbol* table);
const std::vector<ILNode*>* Dflow_IoParamTableAssignments(const DictSymbol* table);

#endif
