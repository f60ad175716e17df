// The cache rearrangement pass: functions that the profile shows calling one
// another often are moved next to each other inside their output sections.
// The pass describes the sections it may change by tables of its own (a
// section record per output section of the start list, a piece record per
// section piece, a piece of several modules' code divided into one record per
// module), groups the functions (a management record per group, a function
// record per member, in arrangement order: by start group, section, address),
// decides the moves on these tables and then carries the result over to the
// linker's records in one update step.
#pragma once
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "CM/cm_list.h"
#include "OT/cache/ca_place_state.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"

class OBObject;
class OBSection;
class OBSectionSub;
struct OBSymbol;
struct OFFINF_KX;
struct MOVINF;
struct JSRINF;
struct LITRINF;
struct SCT_SUB_OPT;
struct RARNG_SUB;
struct RARNGFNCINF;

// One output section of the start list.
struct RARNG_SCT {
    uint32_t sct_name;
    uint32_t sct_addr;
    uint32_t org_sct_addr;
    uint32_t sct_size;
    uint32_t org_sct_size;
    uint32_t sct_aln;  // 0 is kept as 1
    uint32_t sct_inf;  // RARNG_SCT_MAKING
    OBSection* sct_clp;
    RARNG_SCT* sct_nexttblp;
    RARNG_SUB* rangsub_tblp;
};
enum : uint32_t { RARNG_SCT_MAKING = 0x01 };

// One section piece, or the code of one module of a divided piece.
struct RARNG_SUB {
    uint32_t rang_sub_name;
    uint32_t rang_sub_off;      // from the start of the section
    uint32_t rang_sub_org_off;  // of the section piece, before the pass
    uint32_t rang_sub_size;
    uint32_t rang_sub_org_size;
    uint32_t rang_sub_aln;  // 0 is kept as 1
    uint32_t rang_sub_inf;
    CMPosition sub_pos;  // the section piece in the link's piece list
    CMPosition sub_newpos;  // the piece that holds its code after the pass
    RARNG_SCT* sub_rarngsct;
    RARNG_SUB* sub_nexttblp;
    OBObject* sub_object;
    SCT_SUB_OPT* sct_sub_opt;   // the first record of the piece's code, or none
    uint32_t rang_org_obs_off;  // where that code lay in the section piece
};
// rang_sub_inf.
enum : uint32_t {
    RANG_SUB_NEWTBL = 0x01,
    RANG_SUB_UPDATE = 0x02,
    RANG_SUB_MODIFY = 0x04,
    RANG_SUB_DIVIDE = 0x08,
    RANG_SUB_NO_ALL = 0x10,
    RANG_SUB_SC_CHG = 0x20,
    RANG_SUB_RELNEW = 0x40,
    RANG_SUB_NO_DIVIDE = 0x100,  // the piece's functions keep their places
};

// A group of functions that move together.
struct RARNGMNGINF {
    uint32_t inf;  // RARNGMNG_MOVE_NG
    RARNGFNCINF* rarngfnctblp;
    RARNGMNGINF* prevtblp;
    RARNGMNGINF* nexttblp;
};
enum : uint32_t { RARNGMNG_MOVE_NG = 0x01 };

// A member of a group: a function or, on KX, a literal-pool entry.
struct RARNGFNCINF {
    uint32_t inf;
    CMPosition symtbl_posp;
    RARNG_SUB* rarngfnc_rarngsub_tblp;
    RARNGMNGINF* rarngfnc_mngp;
    RARNGFNCINF* prev_tblp;
    RARNGFNCINF* next_tblp;
    void* fnctoltr_tblp;
    void* ltrtofnc_tblp;
    uint32_t cache_top_no;
    uint32_t cache_end_no;
    uint32_t rarngfnc_offset;      // from the start of the section while arranging
    uint32_t rarngfnc_org_offset;  // in its piece, before the pass
    uint32_t rarngfnc_size;
    uint32_t rarngfnc_org_size;
    uint32_t rarngfnc_fwd_gap_size;
    OFFINF_KX* litr_tblp;
    void* rarngfnc_stotblp;
    OFFINF_KX* gapp;
    void* rarngfnc_voffp;
};
// RARNGFNCINF::inf.
enum : uint32_t {
    RARNGFNC_FUNCTION = 0x000,
    RARNGFNC_NOT_MOVE = 0x001,
    RARNGFNC_OBJ_C = 0x002,
    RARNGFNC_LITRTBL = 0x004,
    RARNGFNC_CPLITR = 0x008,
    RARNGFNC_ABS = 0x010,
    RARNGFNC_LTR_MDL = 0x020,
    RARNGFNC_ABS_GAP = 0x040,
    RARNGFNC_CALLDEL = 0x080,
    RARNGFNC_EXTRACT = 0x100,
    RARNGFNC_ODDALIGN = 0x400,
};

// The first and last record of a chain that belong to one function (both
// null: none).
struct CASTOSEINF {
    void* pTop;
    void* pEnd;
};
// A function's ranges of its piece's record chains: the offset records, and
// on KX the call, literal-load and literal records; its shared constants;
// its offsets before the pass, counted from the start of the object piece
// its records count from.
struct CASTOINF {
    CASTOSEINF* pOff;
    CASTOSEINF* pJsr;
    CASTOSEINF* pMov;
    CASTOSEINF* pLtr;
    CASTOSEINF* pSconst;
    uint32_t ulStartOff;
    uint32_t ulEndOff;
};

// A node of a function's list of the literal records it loads, or of a
// literal record's list of the functions that load it.
struct CALinkNode {
    RARNGFNCINF* function;
    CALinkNode* next;
};

// A label of compiled code and the function record that holds it.
struct CALabelSymbol {
    OBSymbol* symbol;
    CMPosition position;
    RARNGFNCINF* function;
};
// A piece-information record set aside while the pass runs.
struct CAUnlinkedSubOpt {
    SCT_SUB_OPT* record;
    OBSectionSub* piece;
};

// The pass's state: its list heads and its pooled lists.
// A literal load's links while the groups are arranged (the update's first
// step reckons the loads' displacements from them; they go with the update):
// the function record that holds it, the literal record it loads and its
// offset in the function.
struct CAMovLink {
    RARNGFNCINF* function;
    RARNGFNCINF* literal;
    uint32_t offset;
};
struct CAState {
    RARNG_SCT* sections = nullptr;
    RARNGMNGINF* groups = nullptr;
    RARNGMNGINF* literals = nullptr;  // the literal records not placed yet
    CMPoolList labels{50};            // CALabelSymbol
    CMPoolList unlinked{50};          // CAUnlinkedSubOpt
    CMPoolList divisions{50};         // SCT_SUB_OPT in front of a division point
    CMPoolList revived{50};           // OFFINF_KX whose delete mark the pass cleared
    CMPoolList fillers{50};           // the symbols made for code in front of a piece's functions
    // The literal loads that have their literal record.
    std::unordered_set<const void*> markedLoads;
    // The record of each function's PFUNC_OPT, for the fast lookup.
    std::unordered_map<const void*, RARNGFNCINF*> functionOf;
    // While a move is carried out on the link's pieces: the cut of a piece
    // record's piece in front of one of its records, giving the new piece's
    // record, or null where the move leaves the piece whole.  Without it a
    // split is made on the tables alone.
    std::function<RARNG_SUB*(RARNG_SUB*, RARNGFNCINF*)> cutPieceAt;
    // The links of each literal load (ca_mov_link).
    std::unordered_map<const MOVINF*, CAMovLink> movLinks;
    // The placement's pieces, section orders and cuts (ca_place.cpp).
    caplace::CAPlacement placement;
    // The virtual offset table of the trials (ca_voff.cpp): its entries
    // (CAVOffEntry), the node of the entry the next trial reuses (null: past
    // the end) and the number of entries the current trial took.
    CMPoolList voffs{50};
    CMPosition voffCursor = nullptr;
    uint32_t voffUsed = 0;
    // The piece records whose records already stand where the tables place
    // their functions, which the record pipeline passes over, as
    // ca_update_Offinf finds them (ca_find_pieces_in_place) for its run.
    std::unordered_set<const RARNG_SUB*> piecesInPlace;
    // The frees held back while a trial runs on these tables (from
    // ca_save_tables to ca_restore_tables), kept in the trial's save; null
    // while none runs.  Each state holds its own, so that a trial of one
    // link's tables never keeps what another frees.
    std::vector<void*>* heldFrees = nullptr;
};
// The link is for the KX family (the optimizer's processor word), whose
// literal pools and loads the pass keeps; a trace item of the pass is set; a
// function record stands for a literal table.
bool ca_kx_target(const OTPassContext& cx);
bool ca_traced(uint32_t item);
inline bool ca_literal_table(const RARNGFNCINF* f) { return (f->inf & RARNGFNC_LITRTBL) != 0; }
// The literal record a load of f reads once the functions stand at their
// places: of the given records, those of f's piece record that stand for
// the entry at or behind f, the nearest (of two at one place, the first
// given); linked where there is none.  A piece rearranged inside itself lays
// its records where its blocks go, so the groups' order is not the order
// of their places there: the nearest, not the first in arrangement order.
// The trials and the update's loads' steps read the same record by it.
template <class Records>
const RARNGFNCINF* ca_literal_now_used(const Records& records, const RARNGFNCINF* f, const OFFINF_KX* entry,
                                       const RARNGFNCINF* linked) {
    const RARNGFNCINF* best = nullptr;
    for (const RARNGFNCINF* x : records)
        if (x->rarngfnc_rarngsub_tblp == f->rarngfnc_rarngsub_tblp && ca_literal_table(x) && x->litr_tblp == entry &&
            x->rarngfnc_offset >= f->rarngfnc_offset && (!best || x->rarngfnc_offset < best->rarngfnc_offset))
            best = x;
    return best ? best : linked;
}

// Calls f on every function record in arrangement order (the groups in
// their order, each group's records in theirs), with the interrupt check.
template <class F>
void ca_for_each_function(const OTPassContext& cx, F f) {
    for (RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp)
        for (RARNGFNCINF* r = g->rarngfnctblp; r; r = r->next_tblp) {
            oc_poll();
            f(r);
        }
}

void ca_main(const OTPassContext& cx);
void ca_init_tables(const OTPassContext& cx);
void ca_free_tables(const OTPassContext& cx);
// Gives the revived offset records their delete marks back.
void ca_redelete_offinf(const OTPassContext& cx);

// The code in front of a piece's first function, and a code piece without
// functions: a generated symbol ("_cache_opt" and a number) and an unmoveable
// record in a group of its own each, in front of the group of the function
// behind it (behind the last group when none follows).  The symbols are
// marked deleted when the pass ends.
void ca_make_filler_fncs(const OTPassContext& cx, CMPoolList& fillers, RARNG_SCT* first, RARNGMNGINF*& head);
void ca_drop_filler_symbols(CMPoolList& fillers);

// The literal records (KX): one per literal entry that a function loads,
// linked both ways with the functions that load it (a function's list in
// offset order, a literal's in the order of addition), kept in a temporary
// list by section and offset until each goes behind the function whose
// stretch of its piece holds it.  A gap literal directly in front of an
// entry is its forward gap.
void ca_make_fnctoltr_all(const OTPassContext& cx);
void ca_make_fnctoltr(const OTPassContext& cx, RARNGFNCINF* function);
void ca_add_fnctoltr(RARNGFNCINF* function, CALinkNode* node);
void ca_add_ltrtofnc(RARNGFNCINF* literal, CALinkNode* node);
OFFINF_KX* ca_find_pad_literal(SCT_SUB_OPT* record, const LITRINF* literal, uint32_t& gap);
void ca_link_func_litr(const OTPassContext& cx);
void ca_free_literal_links(const OTPassContext& cx, RARNGFNCINF* record);
// The literal steps of a group move (b the first record of the moved group,
// a that of the group it goes next to; mode 1 in front of a's records, 2
// behind them), each on the literal records and their links alone: the
// functions in front of the seam at the new place whose literals the moved
// group parts from them get records of their own; the literal records of
// the moved group that functions outside it load stay behind, copied when it
// loads them too (the chain of those that stay is given back); so do those
// of functions in front of its old place that lie behind it; the copies
// that stay take over their functions' links; and the moved group's
// functions whose literals lie outside it get records that travel with it.
void ca_fix_target_literals(const OTPassContext& cx, RARNGFNCINF* a, int mode);
RARNGFNCINF* ca_split_moved_literals(const OTPassContext& cx, RARNGFNCINF* b);
RARNGFNCINF* ca_fix_passed_literals(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, int mode);
void ca_redirect_copies(RARNGFNCINF* chain);
void ca_fix_moved_literals(const OTPassContext& cx, RARNGFNCINF* b);
// A function's record of a literal (its link node) handed to a copy behind
// the tail, or the literal itself when no other function loads it; another
// record of the same entry taking over a function's load; the width of a
// literal record that stands outside its function's body.
RARNGFNCINF* ca_copy_literal(const OTPassContext& cx, CALinkNode* node, RARNGFNCINF* function, RARNGFNCINF*& tail);
void ca_move_literal_ref(const OTPassContext& cx, RARNGFNCINF* record, RARNGFNCINF* function, CALinkNode* node);
void ca_set_literal_size(RARNGFNCINF* literal);
const CAMovLink* ca_mov_link(const OTPassContext& cx, const MOVINF* load);
// Whether a load's links give all the tables' step reckons it from: the
// function that holds it and the literal record it loads.  A load without
// them is left to the record-based rewrite behind the call update.
inline bool ca_fully_linked(const CAMovLink* link) { return link && link->function && link->literal; }
// The links of one load, from the function records of its piece's records
// and the first literal record of each entry.
void ca_link_mov_fnc(const OTPassContext& cx, const OFFINF_KX* load, const std::vector<RARNGFNCINF*>& functions,
                     const std::unordered_map<const OFFINF_KX*, RARNGFNCINF*>& literals);
// The links of every live load of a section's pieces, after a move.
void ca_recalc_mov_disp_section(const OTPassContext& cx, const OBSection* section);
void ca_free_mov_links(const OTPassContext& cx);
// The displacement of each literal load of the pieces anew, from the
// tables alone: from the place its function takes to the place of the
// literal record it uses there (the second step of the update).  The loads
// whose literal a move copied into the room behind their block, of the
// given pieces, the same once these are written: their copies take their
// places only then (into the code each piece kept, before the object-code
// update copies it).
// The loads (their offsets in the piece) whose literals the update's plan
// of each piece rearranged inside itself copies into the room behind their
// block, as the update lays them.
using CACopiedLoads = std::unordered_map<const RARNG_SUB*, std::unordered_set<uint32_t>>;
void ca_update_mov_disp(const OTPassContext& cx, const CACopiedLoads& copied,
                        const std::vector<SCT_SUB_OPT*>& writtenLater = {});
void ca_update_mov_disp_copies(const OTPassContext& cx, const std::vector<const RARNG_SUB*>& pieces,
                               const CACopiedLoads& copied);
// The branch to a place (BRA, BSR, BT/S, BF/S) in whose delay slot a load
// stands (before: the live record in front of it, 2 bytes in front), or
// null: such a load counts from the branch's target + 2.
const JSRINF* ca_slot_branch(const OFFINF_KX* load, const OFFINF_KX* before);

// Each compiled function's ranges of its piece's record chains, as the
// records lie before the update; the dumps of those ranges (the first and
// last record of each, and every record of each); their release.
void ca_store_offinf(const OTPassContext& cx);
void ca_sto_staend_offinf(uint8_t kind, RARNGFNCINF* function, SCT_SUB_OPT* record, uint32_t start, uint32_t end);
void ca_dbg_FncRange(const OTPassContext& cx);
void ca_dbg_FncRecords(const OTPassContext& cx);
void ca_free_stoinf(RARNGFNCINF* function);

// The section and piece tables.
void ca_make_cache_tbl(const OTPassContext& cx);
RARNG_SUB* ca_divide_sub(const OTPassContext& cx, RARNG_SUB* record, OBSectionSub* piece);
RARNG_SUB* ca_make_divided_sub(RARNG_SUB* record, SCT_SUB_OPT* code);
void ca_collect_sub_opts(const OTPassContext& cx, std::vector<SCT_SUB_OPT*>& list, RARNG_SUB* record,
                         OBSectionSub* piece);
void ca_restore_sub_opts(const OTPassContext& cx);
void ca_cut_divided_chains(const OTPassContext& cx);

// The groups and their function records.
void ca_make_mngtbl(const OTPassContext& cx);
int ca_create_mngtbl(const OTPassContext& cx, CMPosition symbolPos, RARNG_SUB* record, uint32_t flags);
void ca_insert_mngtbl(const OTPassContext& cx, RARNGMNGINF* group, const OBSymbol* symbol);
void ca_link_label_symbols(const OTPassContext& cx);
int ca_find_fnc_by_symbol(const OTPassContext& cx, const OBSymbol* symbol, RARNGMNGINF** group, RARNGFNCINF** function);
RARNGFNCINF* ca_last_fnc_of_mng(const RARNGMNGINF* group);
void ca_merge_mng(const OTPassContext& cx, RARNGMNGINF* a, RARNGMNGINF* b);
uint32_t ca_fnc_address(const RARNGFNCINF* function);
uint32_t ca_fnc_extent(const RARNGFNCINF* function);
uint32_t ca_symbol_address(const OBSymbol* symbol);
void ca_arrange_mngtbl(const OTPassContext& cx);

// Before the arrangement: the functions' sizes (on KX without a trailing
// literal pool), assembler code and call-deleted chains kept together, the
// fill in front of each record, the functions fixed in front of the entry
// point and the absolute ones, and the merges of fixed and misaligned ones.
void ca_set_fnc_sizes(const OTPassContext& cx);
void ca_cut_align_fill(const OTPassContext& cx, RARNGFNCINF* function);
void ca_link_asm_calld_func(const OTPassContext& cx);
void ca_link_calldelfunc(const OTPassContext& cx, RARNGMNGINF** group, RARNGFNCINF** function);
void ca_recalc_func_size(const OTPassContext& cx);
void ca_mark_ltr_mdl(RARNGFNCINF* function);
void ca_fix_before_entry(const OTPassContext& cx);
void ca_merge_fixed(const OTPassContext& cx);
void ca_merge_misaligned(const OTPassContext& cx);
// An address in the RAM copy of a section, taken to its ROM section.
uint32_t ca_entry_rom_address(const OTPassContext& cx, uint32_t address);

// Arrangement order and the table lookups.
RARNGFNCINF* caGetNextFnc(const RARNGFNCINF* function);
RARNGFNCINF* caGetPrevFnc(const RARNGFNCINF* function);
RARNGFNCINF* caGetFirstFncOfSection(const OTPassContext& cx, const OBSection* section);
RARNG_SUB* ca_get_rarng_subp(const OTPassContext& cx, CMPosition piecePos);
RARNG_SCT* ca_get_rarng_sctp(const OTPassContext& cx, const OBSection* section);
OBSection* caGetFncSection(const RARNGFNCINF* function);

// Where the functions, pieces and sections lie after a move.  The boundary
// records are those whose predecessor the move changed (any may be null);
// mode 1 put the moved records in front of the target group's, 2 behind them.
void caRecalcFncOffsets(const OTPassContext& cx, RARNGMNGINF* group, RARNGFNCINF* b1, RARNGFNCINF* b2, RARNGFNCINF* b3,
                        int mode);
void caRecalcRsub(const OTPassContext& cx, RARNGFNCINF* function);
void caRecalcRsec(const OTPassContext& cx, OBSection* section, uint32_t end, uint32_t align);
void caRecalcInmodlOffset(RARNGFNCINF* function);
void caRecalcSubRange(RARNGFNCINF* function);
// The fill in front of a record that begins at an offset of a section.
uint32_t caCalcFwdGap(const RARNGFNCINF* function, uint32_t offset, const RARNG_SCT* section, int recompute);
void caSetFwdGap(RARNGFNCINF* function, int recompute);
void caAlignSectionSize(RARNG_SCT* section, uint32_t align);

// Whether the boundary between two records in arrangement order may be opened
// (either may be null), and whether a section may grow by a number of bytes:
// its start group must not run into the next group placed behind it and must
// stay in one memory space of the cpu option; a section's RAM copy, or the
// ROM section of a RAM copy, must fit too.
int ca_can_split(const RARNGFNCINF* front, const RARNGFNCINF* behind);
int caCheckSectionSize(const OTPassContext& cx, int64_t growth, const OBSection* section);
int ca_check_section_growth(const OTPassContext& cx, int64_t growth, const OBSection* section);

// --- The placement decision: the walk in arrangement order, the trial
// placement with its virtual offset table, and the pair check.
// Advances a group and its record together to the next record in
// arrangement order (from the group's first record when the record is null;
// both null at the end).
void caStepFnc(RARNGMNGINF*& group, RARNGFNCINF*& function);
// An entry of the virtual offset table: a record, the offset a trial gives
// it, and (for a fixed record) the gap it keeps.
struct CAVOffEntry {
    RARNGFNCINF* record;
    uint32_t offset;
    uint32_t gap;
};
void ca_voff_rewind(const OTPassContext& cx);
CAVOffEntry* ca_voff_alloc(const OTPassContext& cx);
void ca_voff_free(const OTPassContext& cx);
uint32_t ca_get_voff(const RARNGFNCINF* record);
// The entries the current trial took, and those the table holds.
uint32_t ca_voff_used(const OTPassContext& cx);
uint32_t ca_voff_secured(const OTPassContext& cx);
// Gives a record its virtual offset behind the running offset (flag 1: on
// the section's alignment, 0: on its piece's).
void ca_voff_place(const OTPassContext& cx, RARNGFNCINF* record, uint32_t& running, int flag);
// The bytes by which a's section grows when b's group goes in front of a's
// members (mode 1) or behind them (mode 2), from the virtual offsets the
// section's records get; 0 when it does not grow.
uint32_t ca_trial_arrange(const OTPassContext& cx, RARNGMNGINF* a, RARNGMNGINF* b, int mode);
// The trace lines of the table: a record's name, one entry, and the entries
// of the current trial.
void ca_dump_record_name(const RARNGFNCINF* record);
void caDumpVOffEntry(const CAVOffEntry& entry);
void caDumpVOff(const OTPassContext& cx);
// The trial of a move on the tables themselves: the records saved, the move
// carried out as the tables alone describe it (the literal steps, the
// relinking, the offsets, pieces and sections recomputed), and every record
// put back as it was.  While the records are saved, the frees of the steps
// are held (ca_release) so that what they free can be given back.
struct CATableSave {
    RARNGMNGINF* groups = nullptr;
    std::vector<std::pair<RARNGMNGINF*, RARNGMNGINF>> mng;
    std::vector<std::pair<RARNGFNCINF*, RARNGFNCINF>> fnc;
    std::vector<std::pair<CALinkNode*, CALinkNode>> nodes;
    std::vector<std::pair<RARNG_SCT*, RARNG_SCT>> sct;
    std::vector<std::pair<RARNG_SUB*, RARNG_SUB>> sub;
    std::unordered_map<const MOVINF*, CAMovLink> movLinks;
    std::vector<void*> held;
    // The virtual offsets in use, which the trial lays its own over.
    std::vector<std::pair<CAVOffEntry*, CAVOffEntry>> voffs;
    CMPosition voffCursor = nullptr;
    uint32_t voffUsed = 0;
};
void ca_save_tables(const OTPassContext& cx, CATableSave& save);
void ca_restore_tables(const OTPassContext& cx, CATableSave& save);
// Keeps what was done to the tables since ca_save_tables: what it let go of
// is freed.
void ca_keep_tables(const OTPassContext& cx, CATableSave& save);
// Frees a record or link node of the pass, or holds it while a trial of the
// context's tables runs.
void ca_release(const OTPassContext& cx, void* record);
// Whether every branch between the section's function records and every
// literal load of its pieces reaches its target at the records' virtual
// offsets (the loads linked anew first).
int ca_check_disp_section(const OTPassContext& cx, const OBSection* section);
// The trial of b's group put in front of a's members (mode 1) or behind them
// (mode 2) on the tables: 1 when every displacement of the section stays in
// reach, with the bytes by which the section grows; the tables are left as
// they were.
int ca_trial_move(const OTPassContext& cx, RARNGMNGINF* a, RARNGMNGINF* b, int mode, uint32_t& growth);
// Whether the move may be made: the trial keeps every displacement in reach,
// and the section either does not grow or its start group and memory space
// hold the growth.
int ca_check_trial(const OTPassContext& cx, RARNGMNGINF* a, RARNGMNGINF* b, int mode);
namespace caplace {
struct CAStepsOutcome;
}
// Whether b's group may go next to a's: 1 in front of it, 2 behind it, 0 not
// (neighbours already are merged into one group); with taken, the trial of
// the literal steps of the move it answers.
int ca_check_place(const OTPassContext& cx, const OBSymbol* a, const OBSymbol* b,
                   caplace::CAStepsOutcome* taken = nullptr);

struct CALLCNTINF;
// The arrangement: sizes, fixed functions and merges, then the profile's
// calling pairs, hottest first.  The pair check answers how the groups move
// (1, 2: the callee's group in front of or behind the caller's; 4, 8: the
// caller's in front of or behind the callee's) or 0 when they do not.
void ca_selectfnc(const OTPassContext& cx);
void ca_move_rarngtbl(const OTPassContext& cx);
// The developer's own calling pairs, typed at the console by the numbers of
// the function records in arrangement order, in place of the profile's.
void set_callcntinf(const OTPassContext& cx);
// With taken, the pair check gives the trial of the literal steps of the
// move it answers, and the move takes that trial for its own (without, it
// runs it).
int ca_checkfnc(const OTPassContext& cx, const CALLCNTINF* pair, caplace::CAStepsOutcome* taken = nullptr);
int ca_move_func(const OTPassContext& cx, const OBSymbol* caller, const OBSymbol* callee, int code,
                 const caplace::CAStepsOutcome* taken = nullptr);
// The steps of a move on the tables.  The run that begins with b (its whole
// group) joins a's group, in front of a's records (mode 1) or behind them
// (mode 2), and its group is freed.
void ca_relink_group(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, int mode);
// The same relinking with the literal steps in front of it: the literal
// records that stay behind are linked behind the record in front of the run,
// in the group in front of the run's (in the run's group, kept, when none
// stands in front).
void ca_relink_group_with_literals(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, int mode);
// The relinking of that move once its literal steps have run, with the
// chain of the records that stay they gave.
void ca_relink_behind_steps(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, int mode, RARNGFNCINF* staying);
// The five literal steps of that move alone (the target's functions, the
// records that stay, the functions passed over, the copies' loads, the
// moved functions): the chain of literal records that stay behind.
RARNGFNCINF* ca_literal_steps(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, int mode);
// The literal steps of that move as every trial and the move itself run
// them: on the offsets of the present order, which a's section gets first
// (caRecalcFncOffsets, as a move leaves them), then the steps, with the
// relinking (ca_relink_group_with_literals) or alone (ca_literal_steps, the
// chain of the records that stay returned).  The tables must be saved
// (ca_save_tables): a trial puts them back, the move keeps the steps'
// changes with ca_keep_steps.
RARNGFNCINF* ca_steps_on_offsets(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, int mode, bool relink);
// Gives every record the steps left in the tables since ca_save_tables its
// offset and gap and every section its place and size as they were saved
// (a record the steps made takes the offset of the one it copies), as the
// move's placement lays the records out from there; the save still puts
// the tables back (ca_restore_tables) or lets them stand (ca_keep_tables).
void ca_settle_steps(const OTPassContext& cx, const CATableSave& save);
// Keeps what the steps did to the tables since ca_save_tables, settled
// (ca_settle_steps).
void ca_keep_steps(const OTPassContext& cx, CATableSave& save);
// The move's own run of the steps and relinking (ca_steps_on_offsets), kept.
void ca_move_steps(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, int mode);
// What the literal steps of b's group put in front of a's members (mode 1)
// or behind them (mode 2) would do to the tables, which are left as they
// were: nothing (CA_STEPS_IDLE); only literal records of the moved group
// left behind for the functions that stay, without a copy or a load given
// another record (CA_STEPS_STAY, those records in stay, in chain order); or
// more (CA_STEPS_OTHER); or a chain of records that runs into itself or
// still holds a record the steps let go of (CA_STEPS_BROKEN), which no move
// may leave.
enum { CA_STEPS_IDLE = 0, CA_STEPS_STAY = 1, CA_STEPS_OTHER = 2, CA_STEPS_BROKEN = 3 };
int ca_literal_steps_outcome(const OTPassContext& cx, RARNGMNGINF* a, RARNGMNGINF* b, int mode,
                             std::vector<RARNGFNCINF*>* stay = nullptr);
// The one trial of a move's literal steps that tells the outcome
// (ca_literal_steps_outcome's, with the records that stay) and, unless the
// steps leave the records broken, relinks the groups behind them and lets
// moved look at the tables so (with the outcome, and the save that holds
// every record as it stood, in arrangement order) before every record is
// put back.
int ca_steps_trial(const OTPassContext& cx, RARNGMNGINF* a, RARNGMNGINF* b, int mode, std::vector<RARNGFNCINF*>* stay,
                   const std::function<void(int, const CATableSave&)>& moved);
// Inside such a trial, on the tables as the move left them (b's group next
// to a's, nb the first record that stood behind b's group): the offsets,
// pieces and sections recomputed, and whether every displacement of the
// section then stays in reach (1), with the bytes by which it grows.
int ca_moved_reach(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, RARNGFNCINF* nb, int mode,
                   uint32_t& growth);
// The piece records that the move cut, at the run's new place (in front)
// and at its old place (behind and in front; pb is the group that stood in
// front of the run's group), each part a record of its own, and the piece
// chain of the section relinked in the new order around the seams.
void ca_split_subs_at_seams(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, RARNGMNGINF* pb);
// When a (advanced to the last member of its group in front of d) and b lie
// in one piece record, the record is split in front of b: the new record,
// which the records from b on up to c that named the old one now name.
RARNG_SUB* ca_split_sub(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, const RARNGFNCINF* c,
                        const RARNGFNCINF* d);
// The records from record up to stop that name old name made.
void ca_replace_sub(RARNG_SUB* old, RARNG_SUB* made, RARNGFNCINF* record, const RARNGFNCINF* stop);
// Links a record's piece record behind the piece record of the records in
// front of it and in front of that of the records behind it (an empty piece
// record behind either stays behind it).
void ca_relink_sub_chain(RARNGFNCINF* r);
// The piece records of a section whose size is 0, taken out of its chain
// while the move lays the pieces out, and put back at the chain's front with
// offset 0.
RARNG_SUB* ca_take_empty_subs(RARNG_SCT* section);
void ca_put_back_empty_subs(RARNG_SUB* chain);
// Writes the new order of every rearranged piece into the link's records.
void ca_update(const OTPassContext& cx);
void ca_free_placement(const OTPassContext& cx);
// The size that the debugging information gives a compiled function as the
// debugging update starts (its record's, unless a cut changed it), its
// unit's address ranges given back what they followed of that change.
uint32_t ca_debug_size_of(const OTPassContext& cx, const RARNGFNCINF* function);

// The trace dumps of the tables, each under its switch and after the heading
// that names the step just finished: the sorted list of all members (103),
// the outline of the groups (104), each group (101), the outline of the
// pieces (105), the sections with their pieces (102; headed as after the
// tables were made when asked).
enum : uint32_t {
    CA_DUMP_SORTED = 0x01,
    CA_DUMP_OUTLINE = 0x02,
    CA_DUMP_GROUPS = 0x04,
    CA_DUMP_PIECES = 0x08,
    CA_DUMP_SECTIONS = 0x10,
    CA_DUMP_AS_MADE = 0x20,
};
void ca_dump_tables(const OTPassContext& cx, const char* heading, uint32_t what);
// The offset records of every piece (on KX the literal entries and loads of
// each), and the first record of each group with its call-deleted partner.
void ca_dump_offinf(const OTPassContext& cx);
void ca_dump_calldel(const OTPassContext& cx);
// The update's dumps: the literal entries and loads of every piece, the
// start list with its sections and pieces, and the section and piece
// records.
void ca_dbg_LiteralAccess(const OTPassContext& cx);
void ca_dbg_StartMng();
void ca_dbg_RarngSctSub(const OTPassContext& cx);
// The offset records of every piece with their flag and kind names; the
// offsets of every piece's offset, load, branch and literal records; the
// fields of a piece and of the piece made from it.
void ca_dbg_OffInf(uint8_t inf);
void ca_dbg_InstKind(const OFFINF_KX* record);
void ca_dbg_SubOffinf(const OTPassContext& cx);
void ca_dbg_SubRecords(const OTPassContext& cx);
void ca_dbg_CopySubCheck(const OBSectionSub* from, const OBSectionSub* made);
// "%08lx" of a pointer, or XXXXXXXX under LOG=1 (null stays 00000000).
const char* ca_pointer_text(const void* p);

// --- The update step on the functions' record ranges (KX).
struct OBSectionInfo;
// Whether a function record takes part in the update of the records.
bool ca_takes_part(const OTPassContext& cx, const RARNGFNCINF* function);
// The trailing alignment records of the functions in their new pieces: the
// fill that ended a function goes behind the literal tables that now follow
// it, or is dropped when the last of them ends with fill of its own, and a
// function without fill gets a record at the end of its run; each such run
// ends with one alignment record.
void ca_update_INST_ALIGN_Move_Control(const OTPassContext& cx);
int ca_update_Own_examines_INST_ALIGN(const RARNGFNCINF* x);
int ca_check_following_ltr(const RARNGFNCINF* f);
int ca_search_next_INST_ALIGN(const RARNG_SUB* p, const RARNGFNCINF* f, RARNGFNCINF* x, RARNGFNCINF** out);
void ca_update_Delete_INST_ALIGN(const OTPassContext& cx, RARNGFNCINF* e);
void ca_update_Move_INST_ALIGN(const OTPassContext& cx, RARNGFNCINF* e, RARNGFNCINF* y);
void ca_update_Create_INST_ALIGN(const OTPassContext& cx, RARNGFNCINF* x);
void ca_dbg_INST_ALIGN_Operation(const OTPassContext& cx, const RARNGFNCINF* f, const OFFINF_KX* align, int operation);
void ca_dbg_RarngFnc(const OTPassContext& cx);

// The records of a literal entry that stays with its module or was
// extracted are taken out of the ranges of the function that uses it into
// the entry's own, and merged back in offset order once rebased; every range
// is then linked into the chains of its new piece in the order of the new
// offsets of its functions (arrangement order among functions at one
// offset), the ranges of a record that begins inside the stretch of another
// (an extracted literal left in its user's pool) merged into that one's.
void ca_search_fncinltr(const OTPassContext& cx);
void ca_set_ltrinfnc(RARNGFNCINF* function, RARNGFNCINF* literal);
void ca_change_tbllink(const OTPassContext& cx);
void ca_merge_ltr_mdl(const OTPassContext& cx);
void ca_merge_ltrinfnc(RARNGFNCINF* function, RARNGFNCINF* literal);

// New section pieces for piece records that no piece of the link matches
// (with the RAM copy of a ROM piece), the object pieces of pieces that keep
// their place, and the lookups of the update.
// The ROM and RAM links of the link's pieces name pieces by their places in
// its list of pieces: kept across pieces put into the list, by the pieces
// they name.
class CAPieceLinks {
public:
    explicit CAPieceLinks(const OTPassContext& cx);
    void restore() const;
    static uint32_t indexOf(const OBLinkModel* model, const OBSectionSub* piece);

private:
    struct Link {
        OBSectionSub* piece;
        OBSectionSub* rom;
        OBSectionSub* ram;
    };
    std::vector<Link> m_links;
    const OBLinkModel* m_model;
};
void ca_make_scttbl(const OBSectionSub* old, uint32_t offset, uint32_t size, uint32_t align, OBSectionInfo& prototype);
CMPosition ca_make_sctsymbol(const OTPassContext& cx, CMPosition oldPos, CMPosition made);
void ca_make_secsub(const OTPassContext& cx, RARNG_SUB* record);
void ca_check_unmakesub(const OTPassContext& cx);
void ca_cal_org_obobsub(const OTPassContext& cx);
void ca_set_offinf_subpos(RARNG_SUB* record);
RARNGFNCINF* ca_get_sub_last_fnc(RARNGFNCINF* function);
RARNGFNCINF* ca_get_sct_top_fnc(const OTPassContext& cx, const OBSection* section);
RARNGFNCINF* ca_get_next_fnc_in_orgsub(const OBSectionSub* piece, const RARNGFNCINF* function);

// --- The update of the linker's records on the tables.
// rang_sub_inf: a literal table of the piece moved inside it or its fill
// changed; the piece was moved and resized as a whole.
constexpr uint32_t RANG_SUB_RESIZED = 0x80;
constexpr uint32_t RANG_SUB_LTR_CHG = 0x200;
// rel_opt_accinf: the relocation was moved with its function.
constexpr uint32_t REL_CA_MOVED = 0x10;
// The function offsets from the start of the section, made offsets in the
// piece that holds each function, first giving the literal tables of the
// pieces the update rearranged inside themselves (none where not given) the
// fill their layouts leave in front of them, the rebasing's share of them;
// the sections and their start entries at the sections' new places and
// sizes.
namespace caplace {
struct CARearrangedPiece;
}
void caRebaseFncOffsets(const OTPassContext& cx,
                        const std::vector<caplace::CARearrangedPiece>* rearranged = nullptr);
void ca_update_OBSection(const OTPassContext& cx);
void ca_update_OBStart(RARNG_SCT* record, uint32_t address, uint32_t size);
// The section pieces at their new places and sizes (new object code or new
// pieces for the divided ones), each section's pieces by address.  The
// section dumps of trace 223 only with dumps (the link prints its own
// around the whole update).
void ca_update_OBSectionSub(const OTPassContext& cx, bool dumps = true);
// The section-relative constants of the pieces whose code went to another
// piece: those that name a place in a moved function's code before the pass
// go to the new piece's chain through the function's range, naming the new
// piece's section symbol with their offsets less the base (where the new
// piece's code began in the old piece).
void ca_update_SCONST_all(const OTPassContext& cx, RARNGFNCINF* function, uint32_t base);
void ca_update_SCONST(const OTPassContext& cx);
// The function symbols, the pieces' section symbols, the debugging
// information of compiled functions and the labels of compiled code.  The
// function symbols' step takes the pieces the update rearranged inside
// themselves (none where not given), for its share of them.
namespace caplace {
struct CARearrangedPiece;
}
void ca_update_OBSymbol(const OTPassContext& cx, const std::vector<caplace::CARearrangedPiece>* rearranged = nullptr);
void ca_update_SecSymbol(const OTPassContext& cx);
void ca_update_Debug(const OTPassContext& cx);
void ca_update_LabelSymbol(const OTPassContext& cx);
// The relocations of the arranged pieces, each with the record whose stretch
// holds its offset (else the nearest in front; one in front of every record
// stays), then the relocations of the copies of literals, each like its
// original's (ca_make_CpyLtrInf).
void ca_update_OBRelocation(const OTPassContext& cx);
// The functions' bytes copied into their new pieces, the fill behind the last
// function of a piece (the gap bytes written behind it) and its alignment
// record.  A piece passed over (unchanged or moved whole) gets the fill
// behind its last function only with passedOverTails.
void ca_update_OBObject(const OTPassContext& cx, bool passedOverTails = true);
uint32_t caFillTailGap(const OTPassContext& cx, RARNGFNCINF* function, OBObject* code, OBSectionSub* piece);
// The fill the object-code update puts behind a piece's last record that
// ends at an offset of its piece (the bytes caFillTailGap writes there),
// from the tables alone: none where a record of the piece follows it, or
// the section is aligned to 4 at most and the piece ends it, else up to the
// piece's alignment, short of the next piece.
uint32_t caTailGap(const RARNGFNCINF* function, uint32_t end);
uint32_t caFillTailGapOfRun(const OTPassContext& cx, RARNGFNCINF* function);
void ca_update_add_INSTALIGN(const OCLinkTables& tables, OBObject* code, RARNGFNCINF* function, uint32_t gap);
// The pass's fill, n bytes of no-operation words at an offset of a piece's
// code, as far as the code reaches.
void ca_write_fill(const OCLinkTables& tables, OBObject& code, uint32_t at, uint32_t n);
// One record's code at its new place: size bytes from an offset of the code
// it had to an offset of the code it goes to, and fill bytes of the pass's
// fill behind them; false when either stretch lies outside its code.
bool ca_write_record(const OCLinkTables& tables, const OBObject& from, uint32_t offset, uint32_t size, OBObject& to,
                     uint32_t at, uint32_t fill);
// The update's traces: the step's separator line (which 0 on entry), where
// each function lay and lies, the relocations, the section pieces with their
// optimizer records, the pieces with their object pieces, and each function's
// table offset against its symbol.
void ca_dbg_Separator(const char* routine, int which);
void ca_dbg_FncAddr(const OTPassContext& cx);
void ca_dbg_Relocation(const OTPassContext& cx);
void ca_dbg_SectionSubs(const OTPassContext& cx);
void ca_dbg_obobsub(const OTPassContext& cx);
void ca_dbg_result(const OTPassContext& cx);
// --- The record pipeline of the update step (offset, load, call and
// literal records of the functions that move inside their pieces).
// RARNGFNCINF::inf: the records between the function and the next one of
// its old piece were released.
enum : uint32_t { RARNGFNC_GAPFREED = 0x200 };
// The cut of the piece chains at the functions' ranges; the release of the
// records between a function and the next one of its old piece, and that
// next one (by old offset, with records of its own).
void ca_cut_offinf_chain(const OTPassContext& cx);
void ca_free_gap_offinf(const OTPassContext& cx, RARNGFNCINF* function);
RARNGFNCINF* ca_get_next_orgfnc(const OTPassContext& cx, RARNGFNCINF* function);
// The rebasing of each range from the function's old place to its new one
// (KX; the other families' offset records by their own step), then the gap
// literals and copied literals, then the trailing alignment records.
void ca_renewal_Offset_Control(const OTPassContext& cx);
void ca_update_MOVINF_Offset(RARNGFNCINF* function);
void ca_update_JSRINF_Offset(RARNGFNCINF* function);
void ca_update_LITRINF_Offset(const OTPassContext& cx, RARNGFNCINF* function);
void ca_update_OFFINF_KX_Offset(RARNGFNCINF* function);
void ca_update_OFFINF_VN_Offset(const OTPassContext& cx);
// The fill (in 2-byte units) of an alignment record of a function's range at
// an offset of its new piece of an alignment; last: the range's last record.
uint8_t ca_align_fill_at(const RARNGFNCINF* function, uint32_t offset, bool last, uint32_t align);
// The fill in front of a moved literal table (a gap literal or an alignment
// record), and the records of a copied literal table (none for a copy
// without records of its own that stands on the literal it copies; a copy
// in its literal's own piece takes the loads of the functions it serves that
// no longer reach the literal).
void ca_update_Gap_Literal_Operation_control(const OTPassContext& cx);
void ca_update_Gap_Literal_Operation(RARNGFNCINF* table);
void ca_delete_gap_literal(RARNGFNCINF* table);
void ca_create_gap_literal(RARNGFNCINF* table);
void ca_create_gap_align(RARNGFNCINF* table);
void ca_update_Create_Literal_Operation(RARNGFNCINF* table);
// The loads of the old literal that the new one takes: by default those that
// now lie in the new literal's piece and not in the old one's; a copy in its
// literal's own piece says which (the loads it serves that no longer reach
// the literal).
void ca_update_OFFINF2_MOVE(OFFINF_KX* oldLiteral, OFFINF_KX* newLiteral,
                            const std::function<bool(const OFFINF_KX*)>& moves = {});
void ca_update_Add_Chain_Litr_Off_Ptr(RARNGFNCINF* table, LITRINF* literal, OFFINF_KX* record);
// The relocations of the copied literals, made like the originals'.
void ca_make_CpyLtrInf(const OTPassContext& cx);
// The branch displacements of one optimizer record (BSR and BRA to a
// symbol), and of every record of the link.
void ca_update_offset_disp(const OTPassContext& cx, SCT_SUB_OPT* record);
void ca_update_offset_disp_all(const OTPassContext& cx);
// The whole pipeline, in its order: the deletion sweep, the ranges, the
// cut, the literal entries' ranges, the rebasing, the relinking (with the
// base blocks of the pieces whose functions changed places inside them),
// the displacements.  The pieces the update rearranged inside themselves
// (none where not given) first get the pipeline's share of them.
void ca_update_Offinf(const OTPassContext& cx, const std::vector<caplace::CARearrangedPiece>* rearranged = nullptr);
// The piece records whose every function stands, in the piece that holds the
// records, at the offset its records count from: a piece left as it was,
// moved whole, or made at a cut that moved its records already.  The steps
// of the record pipeline pass over them.
std::unordered_set<const RARNG_SUB*> ca_find_pieces_in_place(const OTPassContext& cx);
// A function record's table of record ranges (null when it has none), its
// range of offset records (null without one), and its table made when it
// has none (null when no memory is left).
CASTOINF* ca_ranges_of(const RARNGFNCINF* function);
CASTOSEINF* ca_off_range(const RARNGFNCINF* function);
CASTOINF* ca_make_ranges(RARNGFNCINF* function);
