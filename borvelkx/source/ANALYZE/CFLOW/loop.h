/*
 * The loop tree of a scope: Loop records under the scope's dummy root, their
 * queries, the directive records read from a loop's header, and the records the
 * low-level loop passes fill for the diagnosis file.
 */
#ifndef BORVELKX_ANALYZE_CFLOW_LOOP_H
#define BORVELKX_ANALYZE_CFLOW_LOOP_H

#include "ANALYZE/CFLOW/cflow_mgr.h"

enum {
    LOOP_IS_LOOP_LENGTH_CONSTANT = 1u << 0,
    LOOP_IS_LOOP_LENGTH_FIXED_AT_ENTRY = 1u << 1,
    LOOP_CONTAINS_NONREDUCIBLE_LOOP = 1u << 2,
    LOOP_CONTAINS_NONOPTIMIZABLE_LOOP = 1u << 3,
    LOOP_IS_INNER_MOST_LOOP = 1u << 4,
    LOOP_IS_NONOPTIMIZABLE_LOOP = 1u << 5,
    LOOP_IS_DUMMY_LOOP = 1u << 6,
    LOOP_IS_CONVERTED_TO_POSTTEST = 1u << 7,
    LOOP_CONTAINS_VEC_INST = 1u << 8,
    LOOP_IS_COPIED = 1u << 9,
    LOOP_HAS_DO_LABEL = 1u << 10,
    LOOP_IS_DUPLICATED = 1u << 11
};
enum { LOOP_MARK_IS_IRREDUCIBLE_LOOP = 1u << 0 };
enum { LOOP_PV_NONE = 0, LOOP_PV_VECTORIZED = 1, LOOP_PV_NOT_VECTORIZED = 2 };

/* Per-loop optimize options: a value word and a given word per option. */
struct LoopOption {
    int32_t value;
    int32_t given;
};
struct LoopOptimizeOptions {
    LoopOption approx, disbracket, divmove, expand, expmove, distribute, fuse, interchange;
    const char* interchange_pattern;
    /* the loop's wanted position in its nest: 1 outermost, 0 not given, 9999 none */
    int32_t interchange_nest_level;
    LoopOption libcall, prefetch, reroll, split, num_of_split, unroll, loop_min, loop_max, listvec;
    HashTable* option_set[3];
};

struct PseudoVecDirective {
    int32_t Novec;
    int32_t IndepAllSymbol;
    HashTable* IndepSpecified;
    int32_t Vec, VecEquiv, VecList, VecData, VecOvlap;
    int32_t VecForced;
    int32_t Speculative, NoSpeculativeOverride;
    int32_t MsLatency;
    int32_t PvFunc, NoPvFuncOverride;
    int32_t PvMerge, NoPvMergeOverride;
    int32_t PvShort, NoPvShortOverride;
    int32_t LOOP;
    int32_t PreloadAllSymbol;
    HashTable* PreloadSpecified;
    int32_t NoPreloadAllSymbol;
    HashTable* NoPreloadSpecified;
    int32_t PrefetchAllSymbol;
    HashTable* PrefetchSpecified;
    int32_t NoPrefetchAllSymbol;
    HashTable* NoPrefetchSpecified;
};

struct ParallelDirective {
    HashTable* InitSet;
    int32_t InitAllSymbol;
    HashTable* NoInitSet;
    int32_t NoInitAllSymbol;
    HashTable* LasfvSet;
    int32_t LasfvAllSymbol;
    HashTable* NofvalSet;
    int32_t NofvalAllSymbol;
    HashTable *Psum, *Prod, *Min, *Max, *All, *Any;
    HashTable* IndepSet;
    int32_t IndepAllSymbol;
    HashTable *Tlocal, *Notlocal;
    ILNode* PrindList;
    ILNode* Condition;
    ILNode* CyclicExpression;
    ILNode* Coalescing;
    ILNode* LoopdivList;
    int32_t ParallelDirectiveType;
    int32_t BarrierPosition;
    int32_t NoBarrierPosition;
    int32_t IterationScheduleType;
    ILNode* LoopExpression;
};

/* The size of the loop optimizer's record of a loop, made with the loop. */
enum { CFLOW_EXTENDED_LOOP_HOPT_BYTES = 256 };
/* The size of the parallelizer's record of a loop, made with the loop. */
enum { CFLOW_PARALLEL_INFO_BYTES = 128 };

struct Loop {
    int32_t LoopNumber;
    Loop* ParentLoop;
    Loop* FirstChildLoop;
    Loop* PreviousLoop;
    Loop* NextLoop;
    BBlockListNode* BBlockList;
    BBlock* LoopPreheader;
    BBlock* LoopHeader;
    BBlockListNode* LoopExitList;
    BBlockListNode* LoopEntryList;
    EdgeListNode* ExitEdgeList;
    void* LoopLengthObject;
    int32_t NestLevelInScope;
    int32_t PredictedLoopLength;
    Scope* ContainingScope;
    int32_t NumOfBackEdge;
    EdgeListNode* BackEdgeList;
    void* DoLoop;
    void* ExtendedLoopAflow;
    uint32_t LoopFlags;
    int32_t StatementNum;
    void* ExtendedLoopHopt; /* CFLOW_EXTENDED_LOOP_HOPT_BYTES zeroed bytes */
    void* ExtendedLoopMopt;
    void* ExtendedLoopLopt;
    LoopOptimizeOptions* LoopOptimizeOptions_;
    PseudoVecDirective* PseudoVecDirective_;
    ParallelDirective* ParallelDirective_;
    void* HoptLoopLink;
    void* HoptLoopChain;
    struct LowLevelLoopInfo* LowLevelLoopInfo_;
    int32_t SerialNumber;
    int32_t DoLoopNumber;
    int32_t SwplLoopWord;
    void* ParallelInfo; /* CFLOW_PARALLEL_INFO_BYTES zeroed bytes */
    uint32_t LoopMarks;
    const char* BackOptionStrings;
    /* The header's option text that names the source lines before which
     * loop distribution cuts the body ("split[@]:line,line,..."); none when
     * the header has none. */
    const char* SplitDirectiveText;
    uint32_t IdNumber;
    /* The loop's number in the unit's STF file (upper 16 bits) and the
     * sub-number of its copy (lower 16 bits); written by the parallelizer's
     * STF output only. */
    uint32_t StfIdWord;
    /* The pseudo-vectorizer's verdict on the loop, written by the low-level
     * optimizer: LOOP_PV_NONE until it has looked at the loop; for a loop it
     * left alone PvReason (1 to 18) says why. */
    int32_t PvResult;
    int32_t PvReason;
    /* The last child, kept while loops are appended (none: look it up). */
    Loop* LastChildLoop;
};

/* The six records of the low-level loop passes (all words 32-bit values). */
struct LowLevelLoopInfo {
    struct {
        int32_t TransformFlags, InterchangeDone;
        const char* InterchangeText;
        int32_t UnrollDone;
        const char* UnrollText;
        int32_t UnrollFactor, ResolveDone;
        const char* ResolveText;
        int32_t ResolveFactor, BackSubstitutionDone, FusionDone;
        const char* FusionText;
        int32_t DistributionDone, DistributionParts, PrefetchDone;
        const char* PrefetchText;
    } * Transform;
    struct {
        int32_t IfConversionDone;
    } * IfConversion;
    struct {
        int32_t SwplStatus, ResourceII, RecurrenceII, PredictedII, Latency, SlideWidth, ModuloVariableExpansions,
            Stages, MultiLoopPeeling, MinLoopLength, IntRegsNeeded, FloatRegsNeeded, LdSt0, LdSt1, LdSt2, LdSt3,
            AddSubCount, MulCount, MulAddCount, DivSqrtCount, MiscFopCount, BranchCount, OtherCount, BytesMoved,
            Reserved1, Reserved2;
    } * Swpl;
    struct {
        int32_t PrefetchMode, UnrollWithExits, StreamsPrefetched, StreamsNotPrefetched;
        const char* StreamKindText;
        int32_t StreamsToPrefetch, PrefetchII, PrefetchLatency, OuterRefsPrefetched;
        const char* OuterRefsText;
    } * Prefetch;
    struct {
        int32_t EpilogueToPrologueMove;
    } * SwplMove;
    struct {
        int32_t Variables[6], Loads[6], Stores[6], Reserved;
    } * Spill;
};

extern int32_t Cflow_LoopNumberCounter;
extern int32_t Cflow_LoopSerialCounter;

/* --- record and queries (loop_access) -------------------------------------- */
Loop* CflowNewLoop(void);
/* A new loop without blocks marked as a dummy loop, the last child of the
 * parent; the deletion takes it out of its parent's children again. */
Loop* Create_Dummy_Loop(Loop* parent);
void Delete_Dummy_Loop(Loop* loop);
inline Loop* CflowParentLoop(const Loop* l) { return l->ParentLoop; }
inline EdgeListNode* CflowExitEdgeList(const Loop* l) { return l->ExitEdgeList; }
int32_t CflowNumOfExitEdges(const Loop* l);
inline void* CflowLoopLengthObject(const Loop* l) { return l->LoopLengthObject; }
inline void CflowSetLoopLengthObject(Loop* l, void* o) { l->LoopLengthObject = o; }
inline int CflowIsLoopLengthConstant(const Loop* l) { return (l->LoopFlags >> 0) & 1; }
inline void CflowSetLoopLengthConstant(Loop* l, int v)
{
    l->LoopFlags = (l->LoopFlags & ~LOOP_IS_LOOP_LENGTH_CONSTANT) | ((uint32_t)v & 1u);
}
inline int CflowIsLoopLengthFixedAtEntry(const Loop* l) { return (l->LoopFlags >> 1) & 1; }
inline int32_t CflowNestLevelInScope(const Loop* l) { return l->NestLevelInScope; }
inline int32_t CflowPredictedLoopLength(const Loop* l) { return l->PredictedLoopLength; }
inline void CflowSetPredictedLoopLength(Loop* l, int32_t n) { l->PredictedLoopLength = n; }
inline int CflowContainsNonreducibleLoop(const Loop* l) { return (l->LoopFlags >> 2) & 1; }
inline int CflowContainsNonoptimizableLoop(const Loop* l) { return (l->LoopFlags >> 3) & 1; }
inline int CflowIsInnerMostLoop(const Loop* l) { return (l->LoopFlags >> 4) & 1; }
inline int CflowIsDummyLoop(const Loop* l) { return (l->LoopFlags >> 6) & 1; }
/* The parallelizer's name of the same question. */
inline bool Cflow_IsDummyLoop(const Loop* l) { return CflowIsDummyLoop(l) != 0; }
/* What a rewrite that makes a new record for a loop carries over from the
 * old one besides its statement and DO numbers: the STF identifier word and
 * the pseudo-vectorization verdict. */
struct LoopStfMarks {
    uint32_t StfIdWord;
    int32_t PvResult, PvReason;
};
inline LoopStfMarks Cflow_LoopStfMarks(const Loop* l) { return {l->StfIdWord, l->PvResult, l->PvReason}; }
inline void Cflow_SetLoopStfMarks(Loop* l, const LoopStfMarks& m)
{
    l->StfIdWord = m.StfIdWord;
    l->PvResult = m.PvResult;
    l->PvReason = m.PvReason;
}
inline int CflowIsConvertedToPosttest(const Loop* l) { return (l->LoopFlags >> 7) & 1; }
inline int32_t CflowNumOfBackEdge(const Loop* l) { return l->NumOfBackEdge; }
inline EdgeListNode* CflowBackEdgeList(const Loop* l) { return l->BackEdgeList; }
inline void* CflowDoLoop(const Loop* l) { return l->DoLoop; }
inline void CflowSetDoLoop(Loop* l, void* d) { l->DoLoop = d; }
inline int CflowHasDoLoopInfo(const Loop* l) { return l->DoLoop != nullptr; }
inline void* CflowExtendedLoopHopt(const Loop* l) { return l->ExtendedLoopHopt; }
inline void* CflowExtendedLoopMopt(const Loop* l) { return l->ExtendedLoopMopt; }
inline void* CflowExtendedLoopLopt(const Loop* l) { return l->ExtendedLoopLopt; }
inline BBlock* CflowLoopHeader(const Loop* l) { return l->LoopHeader; }
inline BBlock* CflowLoopPreheader(const Loop* l) { return l->LoopPreheader; }
inline BBlockListNode* CflowLoopExitList(const Loop* l) { return l->LoopExitList; }
inline BBlockListNode* Loop_Blocks(const Loop* l) { return l->BBlockList; }
inline Loop* Loop_First_Child(const Loop* l) { return l->FirstChildLoop; }
inline Loop* Loop_Next_Sibling(const Loop* l) { return l->NextLoop; }
inline Loop* CflowBelongingLoop(const BBlock* b) { return b->Ext->BelongingLoop; }

/* --- tree construction (loop) ------------------------------------------------ */
void CflowBuildLoopTree(void);
void CflowReanalyzeAllLoops(void);
void CflowReanalyzeLoop(Loop* loop);
void CflowFindLoops(Loop* enclosing, BBlock* first, BBlock* last);
Loop* CflowMakeLoop(BBlock* header, BBlock* latch);

/* --- directives (loop_access) ----------------------------------------------- */
void CflowReadLoopOptions(Loop* loop, BBlock* header, MemSection* work);
void CflowReadPseudoVecDirective(PseudoVecDirective* record, ILNode* pragma, const char* keyword);
void CflowReadParallelDirective(ParallelDirective* record, ILNode* pragma, const char* keyword, Loop* loop);
int CflowHasParallelDirective(const BBlock* block);
void CflowWriteLoopDirectives(Loop* loop, BBlock* header);
void CflowWriteLoopOptions(Loop* loop, BBlock* header);
/* The same two writers under the names the parallelizer uses when it copies a
 * loop onto a new header block (a missing argument is an internal error). */
inline void Cflow_CopyLoopDirectives(Loop* loop, BBlock* header) { CflowWriteLoopDirectives(loop, header); }
inline void Cflow_CopyLoopOptions(Loop* loop, BBlock* header) { CflowWriteLoopOptions(loop, header); }
PseudoVecDirective* CflowNewPseudoVecDirective(void);
/* The keyword text of a PRAGMA statement, or none. */
const char* Cflow_PragmaKeyword(const ILNode* pragma);

#endif
