// The optimizer's service layer: its one allocator with the used-size counter,
// the big-endian cursor reads of the $iop images, its view of the link's lists
// with the checked accessors, and the lookups that lead from a linker object to
// the optimizer record that describes it.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "CM/cm_interrupt.h"
#include "CM/cm_list.h"
#include "OT/setup/oc_lookup_caches.h"
#include "OT/setup/oc_pool.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;
class OBSection;
class OBSectionSub;
class OBLinkModel;
class OBRelocationList;
struct OBObjectSectionSub;
struct OBSymbol;
struct ASSINF2;
struct INAbsoluteForbidArea;
struct INUnmatchedReference;
struct SNI_REFCHAIN;
struct REGOUT_INF;
struct EAPAT_KX;
class OTOCChangeObjNQ;

// --- Big-endian cursors: every number of a $iop image is read through these.
// The readers take several numbers of each record: the two reads are
// inline.
inline uint32_t in_IOP_Get4(const uint8_t** cursor) {
    const uint8_t* p = *cursor;
    *cursor = p + 4;
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
inline uint16_t in_IOP_Get2(const uint8_t** cursor) {
    const uint8_t* p = *cursor;
    *cursor = p + 2;
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
void in_IOP_Put4(uint8_t** cursor, uint32_t value);
// Whether `bytes` more bytes stand between the cursor and the end of a block:
// every field is checked before it is read, never after.
inline bool in_IOP_Fits(const uint8_t* cursor, const uint8_t* end, uint64_t bytes) {
    return static_cast<uint64_t>(end - cursor) >= bytes;
}

// The edit the object update's constant updates read: the edited section
// piece, the section offset of the change, its absolute address, its size,
// kind (0: none) and chg_flg.
struct CODCH;
struct OCConstantEdit {
    CMPosition piece = nullptr;
    uint32_t offset = 0;
    uint32_t start = 0;
    uint32_t size = 0;
    uint16_t kind = 0;
    uint16_t flags = 0;
    const CODCH* record = nullptr;
};

// The relocation-removal request of the families other than KX: the next
// deletion removes the relocation of an item it does not cover exactly.
struct OCRelocationRemovalRequest {
    uint32_t active = 0, start = 0, length = 0, odd = 0;
};

// The register pass's running stack offsets, old code and new, set when it
// starts a function.
struct OCRunningStackOffsets {
    int32_t oldOffset = 0;
    int32_t newOffset = 0;
};

// What the object update's routines hand each other, within one edit and
// from one edit to the next (oc_updateContext): the link tables' one record
// of the update's state, which a new link starts without (in_resetOptLists).
struct OCUpdateContext {
    uint8_t insertAtSymbolStart = 0;         // the insertion is at a symbol's first byte
    uint8_t displacementRecheckPending = 0;  // the driver recomputes displacements at its end
    uint8_t symbolDeletion = 0;              // a symbol deletion is in progress
    // The edit the literal constants are updated for (set by the symbol
    // update) and the one the section constants are (set by the section-piece
    // update).
    OCConstantEdit literalConstantEdit;
    OCConstantEdit sectionConstantEdit;
    uint8_t unrefPassRunning = 0;    // 1 while the pass that deletes unreferenced symbols runs
    uint8_t deletionDriverMark = 0;  // 1 while the symbol-deletion driver updates a deletion's symbols
    OCRunningStackOffsets runningStackOffsets;
    OCRelocationRemovalRequest relocationRemovalRequest;
    // The list position of the function that holds the current edit, and
    // whether the edit changed that symbol's size.
    CMPosition containingFunction = nullptr;
    uint8_t symbolSizeChanged = 0;
    // The symbol whose range a symbol deletion removes; it stands for the
    // containing function of a deletion in a data, constant or
    // uninitialized-data piece.
    CMPosition symbolBeingDeleted = nullptr;
};

// The range kept free behind C$BSEC for its growth (valid when `set`).
struct OCReservedRange {
    bool set = false;
    uint32_t start = 0;
    uint32_t end = 0;
};

// One object file's piece of a section sub, where it starts in the section
// sub and its size (the relocation scan's piece look-up).
struct INPiecePlace {
    CMPosition file = nullptr;
    CMPosition piece = nullptr;
    uint32_t start = 0, size = 0;
};

// The last answers of the set-up's look-ups, each valid only in the link
// whose records it points into.
struct INSetupAnswers {
    // The section-sub record of an object file's piece (in_Search_sct_sub_opt).
    const void* subOptFile = nullptr;
    CMPosition subOptPiece = nullptr;
    SCT_SUB_OPT* subOptRecord = nullptr;
    // The piece of a section sub at an offset (in_Search_Piece_By_Offset).
    CMPosition pieceSectionSub = nullptr;
    INPiecePlace piece;
    // The last constant appended to a function's literal list and to a
    // piece's shared list, so that the next append does not walk the list.
    const SYM_OPT* literalOwner = nullptr;
    LCONST* literalLast = nullptr;
    const SCT_SUB_OPT* sharedOwner = nullptr;
    SCONST* sharedLast = nullptr;
    // The function covering a WZ piece's offset (in_Find_Covering_Data_Symbol).
    const OBObjectFile* coveringFile = nullptr;
    const SCT_SUB_OPT* coveringRecord = nullptr;
    CMPosition coveringSymbol = nullptr;
    uint8_t coveringForbidden = 0;
};

// --- The optimizer's references to the link: a record of the link's own,
// which the context refers to and the look-ups that need the model are handed.
class OBSymbolHash;

// The symbols of a name of one hash by module, in the name group's order, for
// the names whose group is long: a routine of the runtime library has a
// symbol in every unit that calls it, and each unit's lookup would otherwise
// walk the symbols of all the units before it.  A table holds while its hash
// keeps the stamp it was made at.
struct OCModuleGroups {
    const OBSymbolHash* m_hash = nullptr;
    uint64_t m_stamp = 0;
    std::unordered_map<CMPosition, std::vector<CMPosition>> m_byModule;
};

struct OCLinkTables {
    OBLinkModel* m_model = nullptr;
    OBRelocationList* m_relocations = nullptr;
    // What the look-ups keep of these tables between searches; a search of
    // tables handed as const still remembers its answer.
    mutable OCLookupCaches m_lookups;
    // The link's own numbering of the names the passes create, per kind
    // (oc_mk_symname): the count of names of the kind found taken so far.
    // Every link numbers from the first (in_resetOptLists).
    mutable uint32_t m_nameCounters[8] = {};
    // Whether the alignment filler that a code edit opens may be code
    // (no-operation words): 0 while a function's code is cut out, when it is
    // pool filler (oc_codeFillerAllowed).
    mutable uint8_t m_codeFillerAllowed = 1;
    // The number below the next name of a section the passes create
    // (oc_sctNameCounter) and the piece oc_make_sct made last
    // (oc_madeSectionPiece): every link numbers its sections from the first.
    mutable uint32_t m_sectionNameCounter = 0;
    mutable CMPosition m_madeSectionPiece = nullptr;
    // The object update's state, of the edit being applied and between
    // edits (oc_updateContext).
    mutable OCUpdateContext m_updateContext;
    // The module groups of the symbol search (in_Search_Symbol), per hash.
    mutable std::unordered_map<std::string, OCModuleGroups> m_moduleGroups[4];

    // The set-up's map and C$BSEC state (oc_inopt_map, oc_inopt_bss): the
    // free constant and variable areas inside the short windows, the range
    // kept free behind C$BSEC and the C$BSEC section found. The variable
    // access pass frees the lists and forgets the range when it ends.
    mutable ASSINF2* m_constAreas = nullptr;
    mutable ASSINF2* m_varAreas = nullptr;
    mutable OCReservedRange m_bssReserved;
    mutable CMPosition m_bsecSection = nullptr;
    // The absolute_forbid areas, in option order, for the passes that must
    // keep out of them (in_Absolute_Forbid); the set-up's tear-down frees them.
    mutable INAbsoluteForbidArea* m_forbidAreas = nullptr;
    // The references whose definition could get no function record, in the
    // order found, and the list's last record, so that an append does not
    // walk the list (in_Add_Unmatched_Reference).
    mutable INUnmatchedReference* m_unmatched = nullptr;
    mutable INUnmatchedReference* m_unmatchedTail = nullptr;
    // The index of the object pieces by section sub that the relocation
    // scan is walking with (INPieceIndex), null when none is built.
    mutable void* m_pieceIndex = nullptr;

    // The functions whose stack size reaches their definition through a
    // reference, in the order found, for the stack information file
    // (in_SNI_Add_RefChain); its output frees them.
    mutable SNI_REFCHAIN* m_refChainHead = nullptr;
    mutable SNI_REFCHAIN* m_refChainTail = nullptr;

    // What the set-up's walks leave for the passes (in_devtb): the list the
    // register call graph hands the register pass (in_RegOut_Head), which the
    // set-up's tear-down frees.
    mutable REGOUT_INF* m_registerOut = nullptr;
    // The look-ups' last answers; a new link starts with none.
    mutable INSetupAnswers m_setupAnswers;

    // The processor mode the codec decodes and encodes the link's code by
    // (oc_cpumod, oc_cpulittle): the mode word (CPUMOD_*) and the byte order
    // that the $iop reader takes from the link's units.  The encoding record
    // of the KX instruction analysed last (oc_lastKxRecord), which the
    // dumps print and the operand read follows; null before any.  The VNQ
    // codec object the set-up makes for links of machine 48 (oc_nqCodec),
    // which its tear-down deletes.
    mutable uint32_t m_cpumod = 0;
    mutable uint32_t m_cpulittle = 0;
    mutable const EAPAT_KX* m_lastKxRecord = nullptr;
    mutable OTOCChangeObjNQ* m_nqCodec = nullptr;
};
// Resets the record lists, then the context's tables take the link's model
// and relocation list; 1 when the model exists and its object-file list is
// not empty, else 0.
int in_getLinkTables(const OTPassContext& cx, OBLinkModel* model, OBRelocationList* relocations);
void in_resetOptLists(const OCLinkTables& tables);

// The bytes requested since the counter was last taken (it wraps modulo 2^32);
// inline, as the pooled kinds' makers count each record.
inline uint32_t& oc_usedSize() {
    static uint32_t used = 0;
    return used;
}

// --- The allocator: zero-filled blocks, every byte counted.  Mode 1 ends the
// run with 3320 when no memory is left, mode 0 answers null.
void* oc_maketbl(uint32_t size, uint16_t mode);
// The kinds a unit has one or more of per instruction or function (offset,
// literal, move, branch and base-block records, the cells that link a literal
// to its loads, and the shared constants): those the reader, the relocation
// scan, the walk over a piece and the KX base tables make come from a pool of
// the kind, the others from oc_maketbl, and every release of one of them goes
// through oc_freeRecord (or oc_freeRecordChain), which tells the two apart.
template <class T> OCRecordPool& oc_poolOf();
template <class T> inline constexpr bool oc_hasPool = false;
template <> inline constexpr bool oc_hasPool<OFFINF_KX> = true;
template <> inline constexpr bool oc_hasPool<LITRINF> = true;
template <> inline constexpr bool oc_hasPool<MOVINF> = true;
template <> inline constexpr bool oc_hasPool<BASEBLK> = true;
template <> inline constexpr bool oc_hasPool<OFFINF_CELL> = true;
template <> inline constexpr bool oc_hasPool<JSRINF> = true;
template <> inline constexpr bool oc_hasPool<SCONST> = true;
// A record from the C library; one of a kind with a pool is counted by the
// kind's pool as made elsewhere.
template <class T> T* oc_make(uint16_t mode = 1) {
    void* record = oc_maketbl(sizeof(T), mode);
    if constexpr (oc_hasPool<T>)
        if (record) oc_poolOf<T>().madeElsewhere();
    return static_cast<T*>(record);
}
// A record of a pool, counted and failing as oc_maketbl does; and its
// release, which takes a record that came from oc_maketbl too (and null).
void* oc_makePooled(OCRecordPool& pool, uint32_t size, uint16_t mode);
inline void oc_releasePooled(OCRecordPool& pool, void* record) {
    if (!record || pool.takeBack(record)) return;
    pool.releasedElsewhere();
    std::free(record);
}
template <> OCRecordPool& oc_poolOf<OFFINF_KX>();
template <> OCRecordPool& oc_poolOf<LITRINF>();
template <> OCRecordPool& oc_poolOf<MOVINF>();
template <> OCRecordPool& oc_poolOf<BASEBLK>();
template <> OCRecordPool& oc_poolOf<OFFINF_CELL>();
template <> OCRecordPool& oc_poolOf<JSRINF>();
template <> OCRecordPool& oc_poolOf<SCONST>();
// The next record of the newest block is made here, inline: a reader makes
// one or more records of these kinds per instruction, and the call and the
// zero fill of a size known only at run time cost more than the record's
// making.
template <class T> T* oc_makeInPool(uint16_t mode = 1) {
    // The readers make a record of a kind after another: the newest block's
    // next one is made in place, counted as oc_makePooled counts it, and
    // every other case (a released record, a new block, a bad mode) is left
    // to it.
    OCRecordPool& pool = oc_poolOf<T>();
    if (mode <= 1)
        if (void* record = pool.makeNextOfSize<sizeof(T)>()) {
            oc_usedSize() += sizeof(T);
            return static_cast<T*>(record);
        }
    return static_cast<T*>(oc_makePooled(pool, sizeof(T), mode));
}
// The same for a reader's loop that makes a record of the kind per record it
// reads: it asks for the kind's pool once and hands it in.  (The maker above
// keeps its own body: made of this one, it is inlined otherwise.)
template <class T>
[[gnu::always_inline]] inline T* oc_makeInPool(OCRecordPool& pool) {
    if (void* record = pool.makeNextOfSize<sizeof(T)>()) {
        oc_usedSize() += sizeof(T);
        return static_cast<T*>(record);
    }
    return static_cast<T*>(oc_makePooled(pool, sizeof(T), 1));
}
// What a record holds beside it goes with it: an offset record's symbol.
template <class T> inline void oc_releaseAside(T*) {}
template <> inline void oc_releaseAside(OFFINF_KX* record) {
    if (record->off_inf2 & OFFINF_KX::kSymbolAside) oc_dropOffsetSymbolAt(record);
}
template <class T> void oc_freeRecord(T* record) {
    if (record) oc_releaseAside(record);
    oc_releasePooled(oc_poolOf<T>(), record);
}
// Releases a chain of records of a kind, each the next of the one before
// (next(record) answers it), pooled and plain ones mixed: the kind's pool is
// asked for once, not once per record, and each record is read before it goes.
template <class T, class Next> void oc_freeRecordChain(T* head, Next next) {
    OCRecordPool& pool = oc_poolOf<T>();
    while (head) {
        T* after = next(head);
        oc_releaseAside(head);
        oc_releasePooled(pool, head);
        head = after;
    }
}
// Releases the cells hung on a literal's or a load's four-byte link and
// empties the link; the release of a whole list of them gives the cells'
// pool, asked for once.
[[gnu::always_inline]] inline void oc_freeCells(OCRecordRef<OFFINF_CELL>& head, OCRecordPool& cells) {
    if (!head) return;
    for (OFFINF_CELL* cell = head; cell;) {
        OFFINF_CELL* next = cell->next;
        oc_releasePooled(cells, cell);
        cell = next;
    }
    head = nullptr;
}
inline void oc_freeCells(OCRecordRef<OFFINF_CELL>& head) {
    if (head) oc_freeCells(head, oc_poolOf<OFFINF_CELL>());
}
// A unit makes a symbol and a function record per function: those two come
// from pools, counted as oc_maketbl counts, and go back only through the
// release routines below (oc_freeSymOptRecord for a symbol record).
template <> SYM_OPT* oc_make<SYM_OPT>(uint16_t mode);
template <> PFUNC_OPT* oc_make<PFUNC_OPT>(uint16_t mode);
// Releases a symbol record's own block (not what hangs on it).
void oc_releaseSymOptBlock(SYM_OPT* record);
// Releases the per-symbol record of a SYM_OPT (persymp): a function record
// back to its pool, any other record to the C library; null is taken.
void oc_freePerSymRecord(void* record);

// --- Internal errors of the optimizer: message 4000 with the code, the
// position text (source, line, reason) and the caller text.  It ends the run;
// callers still leave their routine after it (a test's exit hook returns).
void oc_internal(const char* code, const char* source, unsigned long line, const char* reason, const char* caller);
// Polls the interrupt flag, as every walk of the optimizer does per element.
inline void oc_poll() { cm_pollInterruptInline(); }

// --- Checked access to the positions of the linker's lists.
OBObjectFile* OBF_AT(CMPosition p);
OBSectionSub* SUB_AT(CMPosition p);
OBSymbol* SYM_AT(CMPosition p);

// --- The optimizer records hung on the linker's objects.
SCT_SUB_OPT* oc_subOptHead(const OBSectionSub* piece);
void oc_setSubOptHead(OBSectionSub* piece, SCT_SUB_OPT* head);
SCT_OPT* oc_getSctOpt(const OBSection* section);
void oc_setSctOpt(OBSection* section, SCT_OPT* record);
MDL_OPT* oc_getMdlOpt(const OBObjectFile* file);
void oc_setMdlOpt(OBObjectFile* file, MDL_OPT* record);
// The symbol's SYM_OPT field (a null field when the symbol has none).
SYM_OPT*& oc_symOptOf(const OBSymbol* symbol);
SYM_OPT* oc_findSymOpt(const OBSymbol* symbol);
// Empties the side table, then hands every symbol's SYM_OPT to release.
void oc_releaseAllSymOpts(void (*release)(SYM_OPT*));

// --- Record lookups.
SYM_OPT* oc_getSymOpt_bySymbol(const OBSymbol* symbol, uint8_t strict, const char* caller);
SYM_OPT* oc_getSymOpt_bySymPos(CMPosition symbolPos, uint8_t strict, const char* caller);
// The unit record of a section piece: the unit's own (objFilePos), or the one
// whose object piece covers sectionOffset (objFilePos null).  The tables keep
// the last answer of each kind for the next search of the same piece.
SCT_SUB_OPT* oc_getSymOpt_bySubOffset(const OCLinkTables& tables, CMPosition objFilePos, const OBSectionSub* piece,
                                      uint32_t sectionOffset, uint8_t strict, const char* caller);
SCT_SUB_OPT* oc_getSymOpt_bySubPos(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos,
                                   uint32_t sectionOffset, uint8_t strict, const char* caller);
OBObjectSectionSub* oc_getObObSub(const SCT_SUB_OPT* record, const char* caller);
uint32_t oc_get_OBS_Offset(const OCLinkTables& tables, CMPosition objFilePos, const OBSectionSub* piece,
                           uint32_t sectionOffset);
CMPosition oc_getObfPos_bySubOffset(const OCLinkTables& tables, const OBSectionSub* piece, uint32_t sectionOffset,
                                    uint8_t flag, const char* caller);
// The answers of oc_getObfPos_bySubOffset from one walk of every object
// file's pieces: the object file of the first object piece, in file and
// piece order, that gives the section piece the offset.  True while no object
// file gains, loses or reorders a piece, as within one step of the set-up.
class OCPieceOwners {
public:
    explicit OCPieceOwners(const OBLinkModel& model);
    CMPosition find(const OBSectionSub* piece, uint32_t sectionOffset) const;

private:
    struct Owner {
        CMPosition file;
        const OBObjectSectionSub* part;
    };
    std::unordered_map<const OBSectionSub*, std::vector<Owner>> m_owners;
};
// While one lives, oc_getObfPos_bySubOffset answers from a table of every
// object file's pieces taken when the first began, not a walk of the files:
// for a pass that gives no object file a piece and hands no object piece to
// another section piece (it may move and resize them, since the table holds
// the object pieces and reads their offsets at each search).
class OCFixedOwnersScope {
public:
    explicit OCFixedOwnersScope(const OCLinkTables& tables);
    ~OCFixedOwnersScope();
    OCFixedOwnersScope(const OCFixedOwnersScope&) = delete;
    OCFixedOwnersScope& operator=(const OCFixedOwnersScope&) = delete;

private:
    OCLookupCaches& m_caches;
};
CMPosition oc_unitsubposchk(CMPosition objFilePos, CMPosition piecePos);
uint32_t oc_obtoseoff(const OFFINF_KX* offinf);
uint32_t oc_obtoseoff_byPos(CMPosition objFilePos, CMPosition objPiecePos, uint32_t objectOffset);
void oc_getOverLay_2(const OCLinkTables& tables, const OBSection* section, uint32_t* overlayNo, uint32_t* overlayGroup);
// The position in the link's piece list of the piece at a position of a
// section's own piece list; null when none.
CMPosition oc_search_vsub_pos(const OTPassContext& cx, const OBSection* section, CMPosition localPos);
// 1 when the offset lies in the object piece holding the entry point, below
// the entry address.
uint16_t oc_check_entry(const OTPassContext& cx, const SCT_SUB_OPT* record, uint32_t sectionOffset);
// Empties the one-entry caches of the lookups (at set-up and around the cache pass).
void oc_clearLookupCaches(const OCLinkTables& tables);
// Forgets the searches that the utility made for the tables remembers
// (OCLookupCaches::searches): they point into the offset records.
void oc_forgetSearches(const OCLinkTables& tables);
// The linker's DWARF manager when the link writes debugging information
// (debug or sdebug in force), else null: every update that edits code asks it
// before it tells the debugging information of the edit.
class DWMain;
DWMain* oc_getDwarfManager(const OTPassContext& cx);

// --- Searches over the link's relocations, symbols and the optimizer's
// instruction records (oc_serch_find).
class OBObject;
class OBStartManage;
// A relocation is named by the slot in which the link's relocation list keeps
// it, + 1 (0 for none): a slot stays the relocation's whatever is inserted or
// removed around it, so the places that records hold stay valid.  Before any
// insertion or removal a slot is the relocation's index in the list.  A
// routine that takes a relocation out of the list calls oc_forgetRelPos first,
// which moves the searches' caches off it.
// The relocation's index in the link's list (its count when the list holds
// no such relocation), and the place of the relocation at an index.
uint32_t oc_relIndex(const OTPassContext& cx, OCRelPos relocation);
OCRelPos oc_relPosAt(const OTPassContext& cx, uint32_t index);
// The same in a given relocation list, for a routine that holds the list.
uint32_t oc_relIndex(const OBRelocationList* list, OCRelPos relocation);
OCRelPos oc_relPosAt(const OBRelocationList* list, uint32_t index);
// Takes a relocation out of the link's list (oc_forgetRelPos first).
void oc_remove_reltbl(const OTPassContext& cx, OCRelPos relocation);
OBObject* oc_search_obtbl(CMPosition objFilePos, CMPosition piecePos);
OCRelPos oc_search_reltbl(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos, uint32_t offset);
OCRelPos oc_search_reltbl_byObj(const OTPassContext& cx, const OBObject* code, uint32_t offset);
OCRelPos oc_search_toprel_pos(const OTPassContext& cx, CMPosition piecePos);
void oc_forgetRelPos(const OTPassContext& cx, OCRelPos relocation);
// The first relocation of a section piece that is not dropped, searched in
// list order from the relocation from (from the head when from is none or no
// longer in the list) and then from the head: 0 when the piece has none.
OCRelPos oc_firstRelocationOfPiece(const OCLinkTables& tables, CMPosition piecePos, OCRelPos from);
uint16_t oc_markLconstRel(OCRelPos relocation, CMPosition symbolPos);
// Forgets what the relocation searches learnt of the tables: the last
// answers by object and by piece, the relocation index and the piece index
// (a pass that rebuilds the relocation list).
void oc_clearRelocationCaches(const OCLinkTables& tables);
// Forgets the searches' last answers by object and by piece and the piece
// index, and has the index by object code checked before its next answer: a
// pass that may have edited the list, or given pieces other object code, but
// keeps the list itself.
void oc_clearRelocationAnswers(const OCLinkTables& tables);
// Has the index of the relocations by object code checked against the
// pieces' codes before its next answer: called where a section piece is given
// another object code (the edits of the relocation list itself are seen by
// the index).  An index that still names every piece's code is kept, one whose
// piece alone took new code takes that code for its key, any other is built
// anew.
void oc_forgetRelocationIndex(const OCLinkTables& tables);
CMPosition oc_search_startgrp(const OBSection* section);
// after, when given, is a record of the same chain that an earlier call put
// in at an offset not above this one: the walk for the place goes on from it.
void oc_offchain(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos, uint32_t sectionOffset,
                 OFFINF_KX* record, OFFINF_KX* after = nullptr);
void oc_movanal(const OCLinkTables& tables, OFFINF_KX* record);
// Whether the code at a record is what the optimization information says it
// is: a load from the literal pool (what oc_movanal reads), a branch of the
// kind (what oc_jsranal accepts, oc_isBranchKindAt in the codec).  A reader asks before it builds on the
// information, so that code the information does not describe is left alone.
bool oc_isLiteralLoadAt(const OCLinkTables& tables, const OFFINF_KX* record);
// The check and oc_movanal in one read of the word, for the reader that asks
// both of every load: false, the record untouched, when the code at the
// record is no load from the literal pool.
bool oc_movanalIfLoad(const OCLinkTables& tables, OFFINF_KX* record);
// The same of the word's two bytes as the record's object code holds them,
// for a reader that holds the code: no look-up of the record's piece.
bool oc_movanalIfLoadWord(const OCLinkTables& tables, OFFINF_KX* record, const uint8_t* word);
OBObject* oc_make_obtbl(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos);
CMPosition oc_make_sym(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos, const char* name,
                       uint8_t info, uint8_t mode);
// A symbol defined in a piece of a unit without optimizer information: put
// behind the last symbol of the piece's module, with the section index of the
// module's other symbols in the piece (0x7FFF when none names it); the
// module counts one symbol more.  Null when the piece's module has none.
CMPosition oc_make_symbol(const OCLinkTables& tables, CMPosition piecePos, const char* name, uint8_t info);
// The defined symbol a symbol stands for: an undefined reference linked to
// its definition gives the definition, any other symbol itself.
CMPosition oc_definitionOf(CMPosition symbol);
OBSymbol* oc_search_sym(CMPosition objFilePos, CMPosition piecePos, uint32_t offset);
OBSymbol* oc_search_next_sym(CMPosition objFilePos, const OBSymbol* symbol, uint32_t offset);
OBSymbol* oc_serch_symtbl(CMPosition piecePos, uint32_t offset);
OBSymbol* oc_search_before_sym(CMPosition piecePos, uint32_t offset);
CMPosition oc_Search_Target_Symbol(const OTPassContext& cx, const OBSectionSub* piece, uint32_t offset);
// While one of these lives, oc_Search_Target_Symbol answers from a table of
// each section piece's symbols taken at its first search there: for the
// set-up's checks, which search once per function and change no symbol.
// With units true, the unit of an offset comes from a table of every unit's
// object pieces taken at the first search, for a pass over the whole link
// that changes no object piece either.
class OCTargetSymbolScope {
public:
    explicit OCTargetSymbolScope(const OCLinkTables& tables, bool units = false);
    ~OCTargetSymbolScope();
    OCTargetSymbolScope(const OCTargetSymbolScope&) = delete;
    OCTargetSymbolScope& operator=(const OCTargetSymbolScope&) = delete;

private:
    OCLookupCaches& m_caches;
};

// The piece's own SCT_SUB_OPT, or null (no message).
SCT_SUB_OPT* in_Find_SCT_SUB_OPT(CMPosition objPiecePos);
// The symbol's value relative to its section piece.
uint32_t in_Get_Sym_SecOffset(const OBSymbol* symbol);
// The name that messages use for a unit: the library and the module in
// parentheses, or the object file's name.
const char* in_unitName(const OBObjectFile* unit);
// Leaves a piece whose code its unit's information does not describe to the
// linker as it was loaded: no pass may touch it, and -message names the unit
// (100) the first time.
void in_Leave_Undescribed_Piece(const OBObjectFile* unit, SCT_SUB_OPT* sub);
// The piece of the unit in the section of that name (its position in the
// unit's list), or null.
CMPosition in_Search_OBJECTSecSub_Pos(const OTPassContext& cx, const OBObjectFile* unit, const char* sectionName);
// The linker section sub of that piece, or null (never the name).
OBSectionSub* in_Search_OBJECTSecSub(const OTPassContext& cx, const OBObjectFile* unit, const char* sectionName);
