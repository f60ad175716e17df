// What the parts of the cache pass's placement share: the arrangement
// (ca_place.cpp: the moves tried and their choice), the trial placement of
// pieces (ca_place_trial.cpp: the blocks of a piece and the moves of whole
// pieces and of cut ones laid out anew and checked) and the update
// (ca_place_update.cpp: the pieces cut, the records, literals and code
// carried to their new places).  The blocks of each piece, the section
// orders and the records that cuts made are kept in the pass's state record
// (ca_place_state.h), reached through the context.
#pragma once
#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "OT/setup/ot_passctx.h"

#include "OT/cache/ca_main.h"
#include "OT/cache/ca_place_state.h"
#include "OT/setup/oc_records.h"

class OBObject;
class OBSectionSub;

namespace caplace {
OBSectionSub* pieceOf(const RARNG_SUB* r);

const PFUNC_OPT* functionOptOf(const RARNGFNCINF* f);

// The members of a piece in arrangement order.
std::vector<RARNGFNCINF*> membersOf(const OTPassContext& cx, const RARNG_SUB* r);

// Walks the code of the piece as its offset records describe it: the words
// the literal and alignment records cover are data, every other word is an
// instruction.  False when the code cannot be moved in blocks.
bool describe(const RARNG_SUB* r, CAPieceInfo& info);

// A jump table of compiled code: its words [table, end) (with the pad in
// front of it), the base its entries count from and the places they lead
// to.
struct CAJumpTable {
    uint32_t table = 0;
    uint32_t end = 0;
    uint32_t base = 0;
    std::vector<uint32_t> targets;
};
// Whether the BRAF or JMP at an offset dispatches through a jump table as
// the compiler writes one (before: the starts of the one, two and three
// instructions in front of it, UINT32_MAX for none).
bool jumpTableAt(const OCLinkTables& tables, const OBObject* code, const OFFINF_KX* records, uint32_t size,
                 const uint32_t* before, uint32_t at, CAJumpTable& out);

// The blocks of a piece, once; the piece is not movable when it has none,
// when two functions share a place or one of them has a jump table outside
// its code.
CAPieceInfo& infoOf(const OTPassContext& cx, const RARNG_SUB* r);

// Which block holds an offset (null for the code in front of the first
// function and for offsets outside the code).
const CABlock* blockAt(const CAPieceInfo& info, uint32_t offset);

uint32_t mapOffset(const CAPieceInfo& info, uint32_t offset);

// The records of a piece at their places in the current arrangement: each
// block's function, and each literal record where its block took it.
void setOffsets(const OTPassContext& cx, const RARNG_SUB* r, const CAPieceInfo& info);
// The fill the update gives each literal table of a rearranged piece in
// front of it: 2 where the table's gap literal went with it, directly in
// front (tables' offsets in the section, as setOffsets leaves them), in the
// layout its records are written in.
void keepGapLiterals(const OTPassContext& cx, const RARNG_SUB* r, const CAPieceInfo& info);
// Whether a literal table of a piece (a pool's table, not a copy) standing
// at an offset in the piece's layout (info) has the gap literal that lay
// directly in front of it directly in front still: its fill is then 2.
bool gapLiteralKept(const CAPieceInfo& info, const RARNGFNCINF* f, uint32_t at);

bool moved(const CAPieceInfo& info);

// A piece of a section that a move inside it grew (by fill or literal
// copies), and by how much.
struct CAGrownPiece {
    const RARNG_SUB* record;
    uint32_t grow;
};
std::vector<CAGrownPiece> grownPieces(const OTPassContext& cx, const RARNG_SCT* t);

// A literal copied behind the stretch of a load that a cut parts from it:
// the stretch, the load and the literal (offsets in the piece before the
// cut), the literal's width and where the copy lies from the stretch's
// start (a 2-byte gap in front of it when pad is set).  In a move inside a
// piece: the start of the block behind which the copy lies, and the copy's
// new offset in the piece.
struct CALiteralCopy {
    const OBSectionSub* piece;
    uint32_t lo;
    uint32_t load;
    uint32_t literal;
    uint8_t width;
    uint32_t at;
    bool pad;
};

// The copies that a move inside a piece lays behind its blocks: one per
// load (several loads of one group share a copy), the 2-byte fill words
// among them, and how much the piece grows.
struct CAInsidePlan {
    std::vector<CALiteralCopy> copies;
    std::vector<uint32_t> fills;  // new offsets in the piece
    uint32_t grow = 0;
};

// The trial placement: every block where its alignment allows, every
// displacement between blocks in reach (and every branch but a BSR or BRA
// naming its target's symbol to a place its move shifts as far as its own),
// every reference that must stay inside its block inside it, and the
// relocations of the piece in reach; and a layout that moves its blocks
// only where the records' update takes it (pipelineTakes), the update's one
// way of writing it.
// With copies, a load that does not reach its literal gets a copy of it
// behind the last block of its function's group; the blocks behind the copy
// and the pieces behind the piece move on (planned into made when given).
bool placementFits(const OTPassContext& cx, const RARNG_SUB* r, bool copies = false, CAInsidePlan* made = nullptr);

// Whether the records' update takes a piece rearranged inside itself in
// its blocks' layout (the placement refuses any other layout of it): every
// record in the range of one of its functions, moving as far as its block,
// its alignment fill and literal tables' gaps as the update keeps them,
// each branch the update does not write anew reaching a place shifted as
// far as its own, and nothing for the trailing-alignment step to do.
bool pipelineTakes(const OTPassContext& cx, const RARNG_SUB* r, const CAPieceInfo& info);

const char* nameAt(CMPosition p);

// The order of a section's pieces, once; not usable when the link's own
// layout of them cannot be made again (absolute pieces, ROM or RAM copies,
// pieces out of address order).
CASectionOrder& orderOf(const OTPassContext& cx, const RARNG_SCT* t);
// The places of pieces in an order: each on its alignment behind the one in
// front, as the link lays them out.
std::vector<uint32_t> layOut(uint32_t start, const std::vector<OBSectionSub*>& pieces);

size_t indexIn(const CASectionOrder& o, const OBSectionSub* p);

// The order of a section with a run of pieces taken out and put behind
// (behind true) or in front of another piece.
std::vector<OBSectionSub*> reordered(const CASectionOrder& o, const std::vector<size_t>& run, size_t at, bool behind);

// Carries out a move of whole pieces on the tables: the section's new order
// and the pieces' and their records' offsets.
void commitPieceOrder(const OTPassContext& cx, const RARNG_SCT* t, const std::vector<OBSectionSub*>& order);

// A stretch of a piece in a trial order.
struct CASegment {
    OBSectionSub* piece;
    uint32_t lo, hi;
    uint32_t align;
    uint32_t extra = 0;  // the copied literals appended behind it
    uint32_t drop = 0;   // the bytes of the literals of its closing pool that no load uses any more
    std::vector<uint32_t> dropped;  // those literals, by offset in the piece
};

// The places of stretches laid out one behind the other in an order from a
// start, each on its alignment; `size` gives the bytes each one takes there.
template <class Stretch, class Size>
std::vector<uint32_t> ca_layOutInOrder(uint32_t start, const std::vector<Stretch>& order, Size size) {
    std::vector<uint32_t> at;
    uint64_t a = start;
    for (const Stretch& s : order) {
        if (s.align > 1 && s.hi > s.lo) a = (a + s.align - 1) / s.align * s.align;
        at.push_back(static_cast<uint32_t>(a));
        a += size(s);
    }
    return at;
}

// Where the pieces of a section lie before and after a trial move (a piece
// of another section lies at its own place).
struct CASegmentPlace {
    uint32_t lo, hi;        // the stretch of its piece
    int64_t before, after;  // where the piece's start lies, as seen from the stretch
};
struct CATrialPlaces {
    const OBSection* section;
    std::unordered_map<const OBSectionSub*, std::pair<uint32_t, uint32_t>> places;  // before, after
    std::unordered_set<const OBSectionSub*> moved;
    // The pieces the move cuts (or lays out unit by unit), stretch by
    // stretch in offset order.
    std::unordered_map<const OBSectionSub*, std::vector<CASegmentPlace>> cut;
    // The section orders of the moves made so far, where a piece the trial
    // leaves alone lies.
    const std::unordered_map<const RARNG_SCT*, CASectionOrder>& committed;
};
// Whether every branch and literal load of the section under trial stays in
// reach: those of the pieces cuts made, by their offset records, and every
// PC-relative field whose distance the trial order changes.
bool ca_check_disp_section(const OTPassContext& cx, const CATrialPlaces& t);

// The record of a section's piece.
RARNG_SUB* recordOf(const RARNG_SCT* t, const OBSectionSub* p);

// A move of one unit's code of a piece that holds several units' code (the
// unit's record, every function of it in the moved group), or of a piece of
// one record, next to a group that ends (begins) its own undivided piece or
// one unit's code of a divided one (one of the two a unit's code): the
// section laid out stretch by stretch, each divided piece unit by unit,
// every PC-relative field between them in reach, within the section's
// extent.  With plan, the
// records' new offsets, which commitUnitPlan gives them once the groups are
// relinked.  After such a move the units of the divided piece no longer lie
// as one piece: later moves of this kind lay the section out from the
// records' offsets, and no move of whole pieces or cut does.
struct CAUnitPlan {
    std::vector<std::pair<RARNG_SUB*, uint32_t>> places;           // each record's offset in the section
    std::vector<std::pair<const OBSectionSub*, uint32_t>> firsts;  // each piece's first stretch's
};
bool unitMoveFits(const OTPassContext& cx, int code, RARNGMNGINF* target, RARNGMNGINF* run, const RARNG_SCT* t,
                  CAUnitPlan* plan);
void commitUnitPlan(const OTPassContext& cx, const RARNG_SCT* t, const CAUnitPlan& plan);

// The alignment a stretch that begins at an offset of a piece needs; 0 when
// the offset is no block's start or its place does not have it.
uint32_t cutAlign(const OTPassContext& cx, const RARNG_SUB* r, uint32_t at);

// A move that cuts pieces: where they are cut and the new order of the
// section's stretches.
struct CACutPlan {
    std::unordered_map<const OBSectionSub*, std::vector<uint32_t>> cuts;  // ascending
    std::vector<CASegment> order;
    std::vector<CALiteralCopy> copies;  // by stretch, in the order they are appended
    uint32_t end = 0;                   // where the section's last stretch ends
};

// The live literal-entry record at an offset of a piece's records.
OFFINF_KX* literalRecordAt(const SCT_SUB_OPT* s, uint32_t at);

// The live literal-load record at an offset of a piece's records.
OFFINF_KX* loadRecordAt(const SCT_SUB_OPT* s, uint32_t at);

// The relocation that an address constant of a piece carries: one term of
// the absolute 32-bit kind by a named symbol (not a section symbol, whose
// constants the records follow by place), on the constant's first byte and
// with no instruction of its own; its index, or the list's count.
uint32_t addressRelocation(const OTPassContext& cx, const RARNG_SUB* r, const LITRINF* l, uint32_t at);

bool copiedLoad(const CACutPlan& plan, const OBSectionSub* piece, uint32_t at);

struct CALaidCopy {
    RARNG_SUB* piece;
    const OFFINF_KX* entry;
    uint32_t at;
};

// A move that cuts pieces as it is carried out: the pieces are cut where
// the move's seams ask for it (each cut one the trial planned), then the
// literal copies are made, the literals they leave unused dropped and the
// stretches laid out in their new order.
struct CACutMove {
    const RARNG_SCT* t;
    const CACutPlan* plan;
    // By piece and offset before the cuts: the alignment of the stretch that
    // begins there, and its piece once cut.
    std::map<std::pair<const OBSectionSub*, uint32_t>, uint32_t> aligns;
    std::map<std::pair<const OBSectionSub*, uint32_t>, OBSectionSub*> pieceOfStretch;
    // Each piece the cuts left, by the piece and offset its code had.
    std::map<const OBSectionSub*, std::pair<const OBSectionSub*, uint32_t>> origin;
    size_t made = 0;
    size_t planned = 0;
    // The literal copies laid behind the stretches: the piece record of the
    // stretch, the entry copied and the copy's offset in that piece.
    std::vector<CALaidCopy> laid;
};

bool prepareCutMove(const OTPassContext& cx, CACutMove& m);

// The copy a cut lays for a copy record the literal steps made, which they
// put behind host: a planned copy, in the stretch that holds host, of the
// literal the record copies (in the same piece), for a load of one of the
// record's functions; null when the plan lays none.
const CALiteralCopy* plannedCopyFor(const CACutPlan& plan, const RARNGFNCINF* copy, const RARNGFNCINF* host);

// A record that the literal steps of a move put elsewhere (a copy they
// made, or a literal record they carried off or left among the run's
// entries) as a cut's plan is checked against it once the trial has put
// the records back: its piece record and offset before the pass, those of
// the record it stands behind, and the offsets before the pass and sizes of
// the functions of its piece that load it.
struct CAStepCopy {
    const RARNG_SUB* piece = nullptr;
    uint32_t literal = 0;
    const RARNG_SUB* hostPiece = nullptr;
    uint32_t host = 0;
    std::vector<std::pair<uint32_t, uint32_t>> loads;
};
const CALiteralCopy* plannedCopyFor(const CACutPlan& plan, const CAStepCopy& copy);

// What the one trial of a move's literal steps tells the decision: their
// outcome (CA_STEPS_*) and the records that stay; on the tables as the move
// leaves them, whether every record the steps made is a copy and the
// records they put elsewhere; and, where only records stay, whether every
// displacement of the section stays in reach and the bytes by which it
// grows.
struct CAStepsOutcome {
    int steps = CA_STEPS_IDLE;
    std::vector<RARNGFNCINF*> stay;
    bool copiesOnly = true;
    std::vector<CAStepCopy> elsewhere;
    int reach = 0;
    uint32_t growth = 0;
};
CAStepsOutcome stepsOutcome(const OTPassContext& cx, RARNGMNGINF* target, RARNGMNGINF* run, int mode);
// Whether the steps follow a cut's plan: they put records elsewhere, copies
// only among those they made, and the plan lays a copy for each.
bool stepsFollowPlan(const CACutPlan& plan, const CAStepsOutcome& steps);

// Once a move has left literal records behind (tail: the first of them in
// its piece), a function of the moved run whose body held them (its pool)
// ends where they begin: the run's records, from b up to a (the target's
// first record, when the run went in front of it), each as it lies now
// against the tail as it lies now; such a function ends at the tail's
// offset in the piece, where the piece is cut.
void endAtStayingTail(RARNGFNCINF* b, const RARNGFNCINF* a, const RARNGFNCINF* tail);

// Ties each copy that a move inside a piece lays (plan, with the piece's
// blocks) to a copy record placed where the copy lies: the copy record the
// literal steps made of that literal where there is one not tied yet, else
// one made like it from the literal's record, loaded by the function of the
// copy's load.  False (out of memory, or a copy whose literal or load no
// record holds) when a copy is left without a record.
bool tieInsideCopies(const OTPassContext& cx, RARNG_SUB* r, const CAPieceInfo& info, const CAInsidePlan& plan);
// The copy record the literal steps made of a copy's literal (c) for the
// function of the load it serves (user; null for none), standing for the
// whole entry, among a piece's records (members) and not yet tied to
// another copy (taken): the record a copy of the plan is tied to, by the
// update (tieInsideCopies) and by the placement asking how the update will
// write the piece (recordsWrite).  Null where there is none: the update
// makes one.
RARNGFNCINF* madeCopyRecord(const std::vector<RARNGFNCINF*>& members, const RARNGFNCINF* user,
                            const CALiteralCopy& c, const std::unordered_set<const RARNGFNCINF*>& taken);

// The shared constants of the link's pieces by the relocation term they
// stand for (its index in the relocation list, then the term's number).
using CAConstantsByTerm = std::unordered_map<uint64_t, SCONST*>;
CAConstantsByTerm constantsByTerm(const OTPassContext& cx);

// The addends of the relocations that name a place of a piece rearranged
// inside itself (its blocks as info lays them, grown by grow at its end) by
// one of its symbols and an offset, moved with its blocks, with those of
// their shared constants; placed holds the symbols that the symbol steps
// place by the tables.
void moveSymbolAddends(const OTPassContext& cx, const RARNG_SUB* r, const CAPieceInfo& info, uint32_t grow,
                       const std::unordered_set<CMPosition>& placed, const CAConstantsByTerm& shared);

// A piece rearranged inside itself as the update wrote it, for the steps
// behind the writing: the placement's blocks (with the rooms of copies
// behind them), the layout its code is written in (its records') and its
// plan.
struct CARearrangedPiece {
    RARNG_SUB* piece;
    const CAPieceInfo* blocks;
    CAPieceInfo layout;
    const CAInsidePlan* plan;
};

// The function symbols' step's share for the pieces rearranged inside
// themselves, run by the step before it places a symbol.  False (internal
// error given) where a function whose block took a room of copies does not
// end where its block ends.
bool moveRearrangedSymbols(const OTPassContext& cx, const std::vector<CARearrangedPiece>& pieces);

// The rebasing's share for the pieces rearranged inside themselves, run by
// it before it makes any offset the piece's (caRebaseFncOffsets, which reads
// the fill in front of each literal table): keepGapLiterals for each, in
// the layout its code is written in.
void keepRearrangedGapLiterals(const OTPassContext& cx, const std::vector<CARearrangedPiece>& pieces);

// The record pipeline's share for the pieces rearranged inside themselves,
// run by it first (ca_update_Offinf, whose deletion sweep and range step
// find a piece's records through its offset index): the offset index,
// made anew from its records, of each piece whose move laid copies of
// literals.
void indexRearrangedRecords(const std::vector<CARearrangedPiece>& pieces);

// Ties a copy record to the copy the cut laid for it: the record takes the
// laid copy's piece record and offset.  False when none was laid in the
// piece record it stands in.
bool tieCopyRecord(RARNGFNCINF* copy, const std::vector<CALaidCopy>& laid);

// Runs the literal steps of the move of run's group next to target's (a,
// b: their first records) when each record they copy, carry off or leave
// among the run's entries has a copy the cut plans for it; for a move (its
// cut of plan, prepared before the steps run) the tables stay so (copies:
// those records, in chain order), for a trial (no move) they are put back
// either way.  False, the tables put back, when the move's preparation
// fails, a record has no planned copy or the steps put none elsewhere.
bool stepsFollowCut(const OTPassContext& cx, const CACutPlan& plan, RARNGMNGINF* target, RARNGMNGINF* run,
                    RARNGFNCINF* a, RARNGFNCINF* b, int mode, std::vector<RARNGFNCINF*>& copies,
                    CACutMove* move);

// Cuts a piece at an offset between two of its blocks: the code from there
// on becomes a new piece of the same unit and section right behind it, made
// by the section-piece update's maker where that code lies, with its
// symbols, relocations, optimizer records and function records.  The new
// piece's record, or null after a message.
RARNG_SUB* cutPiece(const OTPassContext& cx, RARNG_SUB* r, uint32_t cut, uint32_t align);

// The cut of a piece record's piece in front of a record, when the move
// planned one there: the new piece's record, or null.
RARNG_SUB* cutAtSeam(const OTPassContext& cx, CACutMove& m, RARNG_SUB* r, const RARNGFNCINF* at);

// The rest of a move that cut pieces, once they are cut: the new order of
// the section's pieces.
std::vector<OBSectionSub*> finishCutMove(const OTPassContext& cx, CACutMove& m);

// Whether a piece of a reordered section moved (the displacements between
// pieces are then written again), once the section-piece update gave every
// piece its place; a piece no record names that moved is marked moved whole
// (with mark false nothing is marked).
bool piecesMoved(const OTPassContext& cx, bool mark = true);

// The marks of the pieces before the object-code update: every piece takes
// the section-piece update's rule for its record (its place and size).  A
// piece the placement wrote itself (marked done, and not one of written,
// whose records the object-code update copies) that the rule leaves to the
// object-code update is written there from the code it kept where that is
// its own code, each record lies where it lay in it and the tail rule lays
// no fill behind them; any other is passed over, NO_ALL when its offset and
// size are unchanged and SC_CHG otherwise.  One of written is walked
// whatever its rule marked it.  The pieces rearranged inside themselves
// take the rule's share first (markRearrangedPieces).
void markUpdatedPieces(const OTPassContext& cx, const std::vector<const RARNG_SUB*>& written,
                       const std::vector<CARearrangedPiece>& rearranged = {});

// Writes the displacement of each literal load of the given pieces' records
// anew from the places of the load and of the literal its record loads, once
// the code and the branches' displacements are written (with leftOnly, only
// of the loads the tables' steps leave: those in a delay slot, and those
// whose links lack their function or their literal).  A load in the delay
// slot of a branch to a place (BRA, BSR, BT/S, BF/S) reckons it from that
// place + 2, not from its own place + 4.  (A name of its own: the update's
// second step, ca_update_mov_disp, writes the loads from the tables alone;
// this late rewrite keeps that step's trace line and message texts.)
void rewriteLoadDisplacements(const OTPassContext& cx, const std::vector<SCT_SUB_OPT*>& records,
                              bool leftOnly = false);
}  // namespace caplace

namespace caplace {
// A record of a piece as its code is written record by record: the record,
// where its bytes lay before the pass (offset and length in the piece) and
// the offset in the piece that the tables give it now.
struct CARecordPlace {
    RARNGFNCINF* record;
    uint32_t from;
    uint32_t size;
    uint32_t at;
    bool copy = false;  // a copy of a literal, whose bytes are its entry's
};

// A piece's code as its records give it: one stretch per record, from its
// first byte up to the next record's (the fill in front of that one goes
// with it), and how many of each stretch's bytes the record holds; the
// rest of a stretch is fill.
struct CARecordLayout {
    CAPieceInfo info;              // its blocks are the records' stretches
    std::vector<uint32_t> held;    // by stretch
    std::vector<uint32_t> own;     // by stretch: the bytes of its record alone
    // The copies of literals the move lays behind its blocks, each a copy
    // record placed there (from: its literal's offset), and the room behind
    // each block that holds them (new offset, length), which is fill where
    // no copy lies.
    std::vector<CARecordPlace> copies;
    std::vector<std::pair<uint32_t, uint32_t>> rooms;
};

// The records' own layout of a piece whose blocks moved, when the records
// account for all of its code: each record's bytes lie inside one block
// and where the tables place them that block took them, and every byte
// between two records, and behind the last, is alignment fill (the pass's
// no-operation words, or the zero halfword in front of a pool's long entry,
// which keeps its bytes).  A copy of a literal that the tables place on the
// literal itself holds the literal's bytes and is taken as any record; one
// placed in the room the move leaves behind a block for copies (the blocks'
// extra) holds its literal's bytes there, and the rest of that room is
// fill.  False when the piece holds code no record accounts for (a word no
// record covers, a copy the tables place where the blocks lay none, two
// copies over each other), or the tables and the blocks place a record
// apart.
bool recordLayout(const OCLinkTables& tables, const CAPieceInfo& info, const std::vector<CARecordPlace>& records, const std::vector<uint8_t>& code,
                  CARecordLayout& out);

// Where a piece's code ends in the records' layout: behind the stretch or
// the room of copies placed last (its fill included), and the record that
// ends it (last).
uint32_t layoutEnd(const CARecordLayout& layout, const RARNGFNCINF*& last);

// The places of a piece's records in arrangement order.
std::vector<CARecordPlace> recordPlaces(const OTPassContext& cx, const RARNG_SUB* r);

// The piece's new code in the records' layout, size bytes (the piece grows
// when copies of literals lie behind its records), without the records'
// own bytes, which the object-code update copies from the code the piece
// kept: behind each record the rest of its stretch (a pool's pad with its
// bytes, then the pass's fill), the fill of each room behind a block, and
// the code in front of the first record where it was.
std::vector<uint8_t> writeRecordFill(const OCLinkTables& tables, const CARecordLayout& layout, const std::vector<uint8_t>& code,
                                     uint32_t size);
// What of that code the records' stretches and the rooms hold beyond the
// records, written into a piece's code (to) in place, from the code the
// piece kept (from): the pools' pads with their bytes, the pass's fill
// behind each record and the fill of each room.  Nothing else of to
// changes: the code in front of the first record stays where it lay, and
// the records' bytes are the object-code update's.
void writeRecordFill(const OCLinkTables& tables, const CARecordLayout& layout, const OBObject& from, OBObject& to);
// The same code with every record's bytes (a copy record's are its
// literal's) at its new place: what the object-code update makes of it.
std::vector<uint8_t> writeRecords(const OCLinkTables& tables, const CARecordLayout& layout, const std::vector<uint8_t>& code, uint32_t size);
// Whether a literal load at an address reaches a literal at another: the
// literal behind the load's base (rounded down to a word for a long
// load), on its width, within the 8-bit field.
bool literalReaches(int64_t load, int64_t literal, uint8_t unit);
// Whether a branch reaches a displacement d (from its address + 4): a
// 12-bit field when far (BRA, BSR), an 8-bit one otherwise (BT, BF).
bool branchReaches(int64_t d, bool far);
// Gives a record the offset a trial found for it in the virtual offset
// table, with the gap laid in front of it; false when the table is full.
bool enterVOff(const OTPassContext& cx, RARNGFNCINF* f, uint32_t offset, uint32_t gap);

// What the arrangement asks of the trial placement (ca_place_trial.cpp).
// Each block of the piece at its place in the current arrangement, with no
// copies behind any.
uint32_t placeBlocks(const OTPassContext& cx, const RARNG_SUB* r, CAPieceInfo& info);
// The trial of a move of a group's whole pieces next to another group (code
// 1, 2: the callee's group in front of or behind the caller's; 4, 8: the
// caller's next to the callee's): the new order of the section, or none.
bool pieceMoveFits(const OTPassContext& cx, int code, RARNGMNGINF* target, RARNGMNGINF* run, const RARNG_SCT* t,
                   std::vector<OBSectionSub*>& order, bool dump);
// The trial of a move that cuts one or two pieces (code as pieceMoveFits'),
// with the copies of literals a cut parts from their loads where copies is
// set; the records stay keeps at the old place.
bool cutMoveFits(const OTPassContext& cx, int code, RARNGMNGINF* target, RARNGMNGINF* run, const RARNG_SCT* t,
                 CACutPlan& plan, bool dump, bool copies, const std::vector<RARNGFNCINF*>& stay);
// A move whose literal steps leave records of the moved group behind, as a
// cut that keeps their bytes at the old place.
bool stayCutFits(const OTPassContext& cx, int code, RARNGMNGINF* target, RARNGMNGINF* run, const RARNG_SCT* t,
                 const CAStepsOutcome& steps, bool dump, CACutPlan& plan);
// A copy record the literal steps made and its host, as the plan of a cut
// names them.
CAStepCopy stepCopyOf(const RARNGFNCINF* copy, const RARNGFNCINF* host);
// The trial's dumps: the records of a section before a trial, with their
// offsets (those of the piece a trial rearranges inside, if any, where its
// blocks now lie); the offsets a trial inside a piece gave its records.
void dumpTargetSection(const OTPassContext& cx, const RARNG_SCT* t, const RARNG_SUB* inside);
void dumpPieceTrial(const OTPassContext& cx, const RARNG_SUB* r);
}  // namespace caplace
