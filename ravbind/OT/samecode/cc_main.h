// The common-code pass: a stretch of KX code that occurs more than once in
// the code pieces is kept once, at the end of a code piece, as a master
// function (the stretch followed by RTS and its NOP), and every occurrence
// becomes a call of it that saves and restores the return-address register:
//
//     STS.L PR,@-R15 ; BSR master ; NOP ; LDS.L @R15+,PR
//
// The candidates are the base blocks of the set-up: the stretches between
// the instructions the optimizer tracks, so they hold no literal load, no
// branch and no label.  Blocks are filed in a hash table by their first 8
// bytes and visited largest first; two blocks are one code when their bytes
// and every relocation of both agree.  The master and the calls are filed
// as code-change records in the nodes of the update frame's tree; the
// frame's phases write the code and move the symbols, records, relocations
// and debugging information behind them, and the pass then gives the
// masters their labels and relocations and the calls their displacements.
#pragma once
#include <cstdint>
#include <functional>

#include "CM/cm_list.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"
#include "OT/update/ot_udphase1.h"
#include "OT/update/ot_udsecphase.h"

struct CODCH;
struct OFFINF_KX;
struct SCT_SUB_OPT;
struct MSTCODE;
struct OBObjectSectionSub;
class OBSectionSub;

// One search block: a base block's whole range (offsets in the section piece).
struct CC_SRCHBLK {
    CMPosition objfil_pos;
    CMPosition sub_pos;
    uint32_t offset;
    uint32_t size;
    uint16_t state;  // 0 free; 1 used or excluded
    SCT_SUB_OPT* owner;
    CC_SRCHBLK* hashnext;
    CC_SRCHBLK* base_top;
    CC_SRCHBLK* basenext;
    CC_SRCHBLK* topnext;
};

// A relocation table of a block or a master: per relocation its place in the
// link's list and its offset from the block's start.
struct CC_SETRLS_ENTRY {
    OCRelPos rel;
    uint32_t offset;
};
struct CC_SETRLS {
    uint32_t count;
    uint32_t capacity;
    CC_SETRLS_ENTRY* entries;
};

struct COMCODE {
    CMPosition cmn_unitno;
    CMPosition cmn_subtblno;
    CMPosition cmn_sym_pos;
    uint32_t cmn_secoffset;
    uint8_t cmn_symset;
    CC_SETRLS* cmn_rlstblp;
    MSTCODE* cmn_msttblp;
    COMCODE* cmn_nextp;
    SCT_SUB_OPT* cmn_owner;
    CODCH* cmn_change;  // the call's code-change record
};

struct MSTCODE {
    CMPosition mst_objfil_pos;
    CMPosition mst_sctsub_pos;
    CMPosition mst_sym_pos;
    uint32_t mst_codsize;
    uint8_t mst_made;
    uint32_t mst_secoffset;
    uint8_t* mst_objbufptr;
    OFFINF_KX* mst_bfroffinf;
    CC_SETRLS* mst_rlstblp;  // the relocations of the master's code (entries of the first occurrence)
    COMCODE* mst_cmntblp;
    MSTCODE* mst_nextp;
    uint32_t mst_bsr_fw;
    uint32_t mst_bsr_bk;
    SCT_SUB_OPT* mst_owner;   // the record whose object piece receives the master
    CODCH* mst_change;        // the master's code-change record
    // WZ: the occurrences that set mst_bsr_fw and mst_bsr_bk.
    COMCODE* mst_fwcmnp;
    COMCODE* mst_bkcmnp;
};

enum : uint16_t { CC_SRCH_BASE = 0, CC_SRCH_NEXT = 1 };
constexpr uint32_t CC_HASH_SIZE = 1021;

// The pass's state (the context's), cleared by cc_clear_tables.
struct CCState {
    CC_SRCHBLK* hashtop[CC_HASH_SIZE];
    uint32_t topCount;
    CC_SRCHBLK* srchtopp;
    uint8_t* cc_base_buffptr;
    uint32_t cc_base_size;
    CC_SETRLS* cc_base_rls;
    uint8_t* cc_next_buffptr;
    uint32_t cc_next_size;
    CC_SETRLS* cc_next_rls;
    MSTCODE* mstHead;
    MSTCODE* mstTail;
    COMCODE* cmnTail;
    uint16_t cc_same_section_only;
    uint32_t sameSize;
    uint32_t masterCount;  // masters made, for the trace
    uint16_t layoutMoved;  // a fill went in while the pass searched
};

void cc_clear_tables(const OTPassContext& cx);
// Whether a master and its occurrences stay in one output section: a KX link
// whose functions the cache pass will arrange (cachesize with its size and
// line size, and the profile read).
uint16_t cc_same_section_wanted(const OTPassContext& cx);
void cc_make_hashtbl(const OTPassContext& cx);
void cc_make_srchblk(const OTPassContext& cx, CMPosition piecePos, SCT_SUB_OPT* record, uint32_t start, uint32_t end);
// Files the search block of `size` bytes at `offset` of the piece's code
// under the hash key of its first 8 bytes, for every family: the block joins
// the chain of the blocks cut from one range (`top` and `previous` null for
// the range's first).  Null after the internal error of a block whose first
// 8 bytes the code does not hold.
CC_SRCHBLK* cc_file_srchblk(const OTPassContext& cx, CMPosition piecePos, SCT_SUB_OPT* record,
                            const OBSectionSub* piece, uint32_t offset, uint32_t size, CC_SRCHBLK*& top,
                            CC_SRCHBLK*& previous);
void cc_hashing_entry(const OTPassContext& cx, uint32_t key, CC_SRCHBLK* block);
int cc_cmp_srchtop(const CC_SRCHBLK* a, const CC_SRCHBLK* b);
void cc_search_phase(const OTPassContext& cx);
// The top array's non-empty buckets packed to its front in search order and
// chained through topnext (the search starts at srchtopp).
void cc_sort_tops(const OTPassContext& cx);
// The search walk, each free block handed to the family's comparison.
void cc_search_phase_with(const OTPassContext& cx, const std::function<void(CC_SRCHBLK*)>& compare);
void cc_free_srchblks(const OTPassContext& cx);

void cc_extract_objcd(const OTPassContext& cx, CC_SRCHBLK* block, uint16_t mode);
CC_SETRLS* highspeed_cc_extract_objrl(const OTPassContext& cx, CMPosition piecePos, uint32_t size, uint32_t offset);
void cc_srch_blk_free(const OTPassContext& cx, uint16_t mode);
void cc_free_setrls(CC_SETRLS* table);

// The relocations of the base and candidate slots over the first *length
// bytes: 1 when they agree (the length may shrink while first is set), 0
// when they differ.  A relocation that has no partner in the other table
// within the length makes them differ.
uint16_t cc_cmp_reltbl(const OTPassContext& cx, uint32_t* length, uint16_t first);
// 1 when the first length bytes of the base copy use R15 (the stack pointer).
uint16_t cc_stackcode_check(const OTPassContext& cx, uint32_t length);
uint16_t cc_stackcode_check_bytes(const uint8_t* code, uint32_t length, bool little);

MSTCODE* cc_new_mstcode(const OTPassContext& cx, uint32_t length);
COMCODE* cc_make_common(const OTPassContext& cx, MSTCODE* master, CC_SRCHBLK* block, CC_SETRLS* table);
void cc_optblk_check(CC_SRCHBLK* block, uint32_t length);
OCRelPos cc_relrls_offchk(const MSTCODE* master, uint32_t offset);
// Another relocation of the master at the same offset than first (an
// instruction with two relocated fields), or OC_NOREL.
OCRelPos cc_relrls_offchk_2(OCRelPos first, const MSTCODE* master, uint32_t offset);

void cc_cmp_objcd_kx(const OTPassContext& cx, CC_SRCHBLK* base);
void cc_cmp_objcd_kx_literend(const OTPassContext& cx, CC_SRCHBLK* base);
MSTCODE* cc_newinf_mkcced_kx(const OTPassContext& cx, CC_SRCHBLK* b, CC_SRCHBLK* c);
MSTCODE* cc_newinf_mkcced_kx_literend(const OTPassContext& cx, CC_SRCHBLK* base, CC_SRCHBLK* candidate,
                                      uint32_t length);
uint16_t cc_branch_span_check(const SCT_SUB_OPT* record, uint32_t point);
uint16_t cc_master_span_check(const OTPassContext& cx, uint32_t point, CMPosition piecePos, uint32_t call);
bool cc_kx_place_room(const OTPassContext& cx, CMPosition piecePos, uint32_t room);
void cc_kx_add_master_room(const OTPassContext& cx, CMPosition piecePos, uint32_t room);
uint32_t cc_kx_masters_between(const OTPassContext& cx, const MSTCODE* skip, CMPosition piecePos, const CC_SRCHBLK* block);
bool cc_kx_call_reach(const OTPassContext& cx, CMPosition piecePos, const CC_SRCHBLK* c, const CC_SRCHBLK* d,
                      uint32_t xc, uint32_t xd);
void cc_kx_note_reach(MSTCODE* master, const COMCODE* occurrence, uint32_t extra);
uint16_t cc_overlay_check(const OTPassContext& cx, CMPosition piecePos, const COMCODE* first);
// The unit's object piece a record stands for; null when it has none.
const OBObjectSectionSub* cc_objectPieceOf(const SCT_SUB_OPT* record);
// The last record of a piece's chain, when it is a live program record of an
// optimized unit whose object piece ends where the piece ends: a master
// appended to the piece belongs to it.  Null when the piece has none, and
// when offsetRecords asks for the record's offset records and it has none.
SCT_SUB_OPT* cc_receivingRecord(const OBSectionSub* piece, bool offsetRecords);

class OTCCUdTreeKX;
struct CCKXState;

// The first update phase of the pass: every node gets its new start and
// size from the tree, and its code is written again: a function with calls
// is its old code with each replaced stretch overwritten by its call, a
// master its records alone.
class OTCCUdPhase1KX : public OTUdPhase1 {
public:
    OTCCUdPhase1KX(const OCLinkTables& tables, OTUdPhase1UtilityKX* utility) : OTUdPhase1(tables, utility) {}
    void onSymbolNode(OTUdTree& tree, OTTablePos node) override { updateSymbolNode(tree, node); }
    void updateObjDepOnOpt(OTTablePos node, uint32_t& out, OBObject* oldCode, OBObject* newCode,
                           OTUdTree& tree) override {
        rebuildCode(tree, node, out, oldCode, newCode);
    }
    void updateSymbolNode(OTUdTree& tree, OTTablePos node);
    void rebuildCode(OTUdTree& tree, OTTablePos node, uint32_t& out, OBObject* oldCode, OBObject* newCode);
    // The offset records of a node's calls, made with its code.
    void makeCallRecords(CCKXState& state, const OTURUdTreeSymNode* node);
};

// The section phase of the pass: records and relocations move by the shift
// the tree gives for their old offset; a relocation of replaced code goes
// with it.
class OTCCUdSecPhaseKX : public OTUdSecPhase {
public:
    using OTUdSecPhase::OTUdSecPhase;
    // A record the pass made: a call's record takes the new place of its BSR
    // and the BSR its displacement to the master; any other record the place
    // of the edit naming it.
    void updateLabelRecord(OTTablePos node, void* record, uint32_t base) override;
    int updateOBRelocationDepOnOpt3(OTUdTree& tree, OTTablePos& sub, uint32_t index) override;
    // Before a record's shift is asked: an offset at the start of replaced
    // code lies inside it.
    void setInclusiveEnd(OTCCUdTreeKX& tree);
    // After a call record has moved to newOffset of its piece: its record
    // and its BSR reach the master in the new layout (8152 when the BSR
    // cannot reach it).
    void updateJsrDepOnCC(OTCCUdTreeKX& tree, OFFINF_KX* record, uint32_t newOffset, uint32_t base, uint32_t oldOffset,
                          OTTablePos sub);
    OTUdTree* m_treeForLabels = nullptr;
    OBRelocationList* m_relocations = nullptr;
};

// The optimizer of the pass (KX).  Its decisions are made as the update
// frame's optimizer (the search, the masters and their calls filed in the
// tree); the frame's phases then write the code and move what lies behind
// it, and the pass completes the masters in the new layout.
class OTCCOpt {
public:
    explicit OTCCOpt(const OTPassContext& cx) : m_cx(cx) {}
    virtual ~OTCCOpt() {}
    void optimize();
    void decide(OTCCUdTreeKX& tree);
    void makeFunctionSymbol();
    virtual void makeFunction() = 0;
    virtual void makeFunctionCall() = 0;
    // Applies the filed records and completes what needs the final layout.
    virtual void finish() = 0;
    void outputInformationMessages();
    // A relocation moved into the master gets a shared-constant record of
    // its own, a copy of its last one naming the relocation.
    void makeSconst(OCRelPos relPos);
    MSTCODE* m_current = nullptr;
    const OTPassContext m_cx;
};

class OTCCOptKX : public OTCCOpt {
public:
    using OTCCOpt::OTCCOpt;
    void makeFunction() override;
    void makeFunctionCall() override;
    void finish() override;

private:
    void completeMaster(MSTCODE* master);
};

// The entry, called by the optimizer's driver when optimize holds same_code.
void cc_main(const OTPassContext& cx);
