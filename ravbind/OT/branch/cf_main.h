// The branch pass: a KX call or jump that loads its target from a literal
// (MOV.L @(disp,PC),Rn; JSR @Rn or JMP @Rn) becomes a BSR or BRA when the
// target lies within reach once the layout is final; the load goes when no
// other jump uses it, the literal when no other load does.  A BRA to the
// instruction behind its delay slot is deleted.  The pass decides on the
// linked layout, rewrites the call in place and records the deleted words in
// the update tree; the update frame then moves code, records and symbols and
// writes every PC-relative displacement for the new layout.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "OT/setup/ot_passctx.h"
#include "OT/update/ur_opt.h"

class OBSection;
class OBSectionSub;
class OBStartManage;

struct JSRINF;
struct OFFINF_KX;
struct SCT_SUB_OPT;

// The pass's state (the context's), cleared at every entry.
struct CFState {
    uint32_t savedCpuKind = 0;
    uint16_t speedSelected = 0;
    uint16_t advanceFlag = 0;
};
void cf_clear_state(const OTPassContext& cx);

// What the description of pieces (below) keeps of each piece it found
// complete, asked again by every run of the string and branch passes.  It
// cannot be part of CFState, which the branch pass clears at its entry: the
// kept pieces are made by the first description of a link and go only at
// cf_forgetDescriptions.  The link's pass states hold the record.
struct CFDescribedPieces;
struct CFDescriptions {
    CFDescriptions();
    ~CFDescriptions();
    std::unique_ptr<CFDescribedPieces> kept;
};

// What the branch pass and the string pass share.  Whether the records of an
// object piece describe every PC-relative load and branch of its code once
// the missing records are made (false: the piece is to keep its layout);
// the function symbol whose range holds a record (null when none does).
bool cf_describePiece(const OTPassContext& cx, SCT_SUB_OPT* record);
// The description, and that no load or branch of the piece is near the edge
// of its reach: whether the passes may change the piece's code.  With
// literals, a true answer gives there what sr_literalRecords would, taken in
// the description's walk of the chain.
// A state the description would keep of a piece, to be made later: whether
// it would keep one, and the order, count and stream length of the live
// records it took of the chain.
struct CFKeptLater {
    bool keeps = false;
    bool inOrder = true;
    size_t live = 0;
    size_t length = 0;
};
// With later, a state the description would keep of the piece is not made:
// later says whether it would be, and cf_keepDescription makes it once the
// caller has given back what it holds of the piece, as long as no edit has
// touched the piece's code or records since.
bool cf_describeEditablePiece(const OTPassContext& cx, SCT_SUB_OPT* record, std::vector<OFFINF_KX*>* literals = nullptr,
                              CFKeptLater* later = nullptr);
// Keeps the state of a piece that a description with later found complete and
// would have kept, from its code and records as they stand.
void cf_keepDescription(const OTPassContext& cx, SCT_SUB_OPT* record, const CFKeptLater& later);
// Lets go of what the description kept of each piece it found complete (the
// link's passes are done with them).
void cf_forgetDescriptions(const OTPassContext& cx);
// The pieces whose description is known to stand unasked: the string pass's
// last run, which recorded no edit, described each of them with nothing
// missing and not at the reach limit and edited nothing behind it, and no
// pass runs between that run and the branch pass.  The string pass notes a
// piece at the end of its scan and forgets them all at the start of each run
// and after a run that recorded an edit; the branch pass takes them for its
// first run alone, which answers the description of each from the note, once.
// A note holds the state the description would keep (later.keeps: not made
// yet).  The state serves a later description of the piece alone, and a run
// that edits nothing is followed by none: the state is made once the run
// that holds the note is about to edit (cf_keepNoted), while every noted
// piece still stands as described.  A run that has edited takes no note (its
// notes are forgotten behind it) and keeps a piece's state at once.
using CFUneditedPieces = std::unordered_map<SCT_SUB_OPT*, CFKeptLater>;
void cf_noteUnedited(const OTPassContext& cx, SCT_SUB_OPT* record, const CFKeptLater& later);
// Makes the states the notes hold (each goes on as noted, its state made).
void cf_keepNoted(const OTPassContext& cx, CFUneditedPieces& notes);
// The same of the string pass's notes.
void cf_keepNoted(const OTPassContext& cx);
void cf_forgetUnedited(const OTPassContext& cx);
// The description's walk alone, for checks of what it keeps: its answer and
// the count of records it would make (it makes none).
bool cf_describePieceWalk(const OTPassContext& cx, SCT_SUB_OPT* record, uint32_t& wouldMake);
// Visits the optimizer records of every piece of every section the start list
// places, group by group, with the group; visit returns false to stop.  A
// record without its object file is an internal error (8870, reported under
// source) and stops the walk.
void cf_forEachPlacedRecord(const char* source, const std::function<bool(OBStartManage*, SCT_SUB_OPT*)>& visit);
CMPosition cf_findFunctionSymbol(const OTPassContext& cx, const OFFINF_KX* record);

// The form a KX jump through a register can take for a displacement d (from
// the jump's address + 4), with the largest section alignment of the link:
// 1 JSR @Rn to BSR, 2 JMP @Rn to BRA, 0 no change.  The reach leaves room
// for the alignment fill that moved code may need.
uint16_t cf_kindchk_prs_2(uint32_t kind, int32_t d, uint32_t largestAlign, uint32_t& newKind);

// The direct form of the pass (developer switch 7 of OPT_BRANCH): every
// change is applied through the update services before the next candidate
// is decided.  cf_brlen_2 gives the displacement a jump needs (0 when it has
// one); cf_lenchk_2 decides the change: mode 1 a jump through a literal
// becomes BSR or BRA (form 1 or 2), mode 3 a BRA to the instruction behind
// its delay slot goes; cf_tblcom_2 applies it (mode 0 rewrites the word for
// the displacement), then cf_recheck_prev_2 looks again at the jumps in
// front of the changed one.  cf_codtblmk1_2 fills the record that rewrites
// a jump's word in its kind, cf_codtblmk2_2 in modes 1 and 3 the one that
// deletes it; both give 0 on an internal error.
struct CODCH;
void cf_branch_direct(const OTPassContext& cx);
uint16_t cf_brlen_2(const OTPassContext& cx, OFFINF_KX* record, int32_t& displacement);
uint16_t cf_lenchk_2(const OTPassContext& cx, OFFINF_KX* record, int32_t displacement, uint16_t& mode, uint16_t& form,
                     uint32_t& newKind);
void cf_tblcom_2(const OTPassContext& cx, OFFINF_KX* record, int32_t displacement, uint16_t mode, uint16_t form, uint32_t newKind);
void cf_recheck_prev_2(const OTPassContext& cx, OFFINF_KX* changed);
uint16_t cf_codtblmk1_2(const OTPassContext& cx, uint16_t, uint16_t, const OFFINF_KX* record, int32_t displacement,
                        CODCH& change);
uint16_t cf_codtblmk2_2(uint16_t mode, const OFFINF_KX* record, CODCH& change);

// The update tree of the pass: an offset at a deleted instruction takes the
// place of the instruction behind it (a branch to a deleted load lands on
// what follows); at a deleted literal it has no new place.
class OTCFUdTreeKX : public OTURUdTree {
public:
    using OTURUdTree::OTURUdTree;
    int refineShiftInSymbol(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                            OTTablePos node) override;
};

// Whether a piece, or one at or behind its address in its section, starts
// with a record of absolute address accesses (such a piece keeps its
// distances as they are; a piece of no section is taken for one).  Each
// section's pieces are looked at once, the first time one of them is asked
// about: the answer holds while no piece moves and no record gains or loses
// the mark, as within the decisions of one run of the pass.
class OTCFAbsoluteReach {
public:
    bool behind(const OBSectionSub* piece);
    void clear() { m_lastMarked.clear(); }

private:
    // The greatest address of a marked piece of the section; a section
    // without one has its entry at 0 with marked false.
    struct Last {
        bool marked;
        uint32_t address;
    };
    std::unordered_map<const OBSection*, Last> m_lastMarked;
};

class OTCFOpt : public OTOpt {
public:
    // Every section piece of the placement, in start-list order.
    void optimize(OTUdTree& tree) override;
    virtual void optimizeDepOnCpu_inOBS(OTUdTree& tree, SCT_SUB_OPT* record) = 0;
    virtual void finish() {}
    static const char* namePrefix() { return "___$$_CFOpt_$$___"; }
    // The piece, offset and symbol a branch's relocation leads to: through a
    // reference to the symbol's definition; none for a relocation the
    // optimizer must leave alone.
    static bool targetOfRelocation(const OTPassContext& cx, uint32_t place, CMPosition* sub, uint32_t* offset, CMPosition* symbol);
    uint8_t m_mode = 0;

protected:
    OTCFAbsoluteReach m_absoluteReach;
};

class OTCFOptKX : public OTCFOpt {
public:
    // With unedited, a piece named there is taken as described (and leaves it).
    explicit OTCFOptKX(const OTPassContext& cx, CFUneditedPieces* unedited = nullptr) : m_cx(cx), m_unedited(unedited) {}
    void optimizeDepOnCpu_inOBS(OTUdTree& tree, SCT_SUB_OPT* record) override;
    uint32_t shortenedCount() const { return m_shortened; }
    uint32_t deletedBytes() const { return m_deletedBytes; }
    // Makes the states the notes hold, taken or not, before the run's first
    // edit (or once a run that edited nothing is to be followed by another);
    // from then on a taken note's state is made as it is taken.
    void keepNoted();

private:
    bool shortenCall(OTUdTree& tree, SCT_SUB_OPT* record, OFFINF_KX* r, JSRINF* j);
    bool deleteBranchToNext(OTUdTree& tree, SCT_SUB_OPT* record, OFFINF_KX* r, JSRINF* j);
    void releaseMove(OTUdTree& tree, SCT_SUB_OPT* record, OFFINF_KX* mov);
    const OTPassContext m_cx;
    CFUneditedPieces* m_unedited;
    CFUneditedPieces m_taken;  // the notes taken whose state is not made yet
    bool m_keepAtOnce = false;
    uint32_t m_shortened = 0;
    uint32_t m_deletedBytes = 0;
};

// What the WZ and PQ optimizers share of a candidate's decision and of its
// change record.  The change kind by the pass's mode byte: mode 1 a longer
// form where expands holds; modes 2 and 3 the candidate's deletion where
// deletable holds, else a shorter form where shortens holds; another mode is
// internal error 8771.  Each decision is asked only where the mode needs it.
enum : uint16_t { CF_CHANGE_NONE = 0, CF_CHANGE_SHORTEN = 1, CF_CHANGE_EXPAND = 2, CF_CHANGE_DELETE = 3 };
void cf_illegalMode(const char* method);
template <class Expands, class Deletable, class Shortens>
uint16_t cf_decideChgControl(uint8_t mode, Expands expands, Deletable deletable, Shortens shortens) {
    switch (mode) {
    case 1: return expands() ? CF_CHANGE_EXPAND : CF_CHANGE_NONE;
    case 2: case 3:
        if (deletable()) return CF_CHANGE_DELETE;
        return shortens() ? CF_CHANGE_SHORTEN : CF_CHANGE_NONE;
    default: cf_illegalMode("decideChgControl"); return CF_CHANGE_NONE;
    }
}
// The relocation of a branch's new form, at its place in the link's list:
// its first term's type, the offset of its field and of its instruction in
// the branch's section sub.  A place the list does not hold is left alone.
void cf_chgBranchRel(const OTPassContext& cx, uint32_t relocation, uint8_t type, uint32_t field,
                     uint32_t instructionTop);

// The entry: called by the optimizer's driver when any optimize item is
// selected.  first and second select the runs (see in_Opt_Control).
void cf_main(const OTPassContext& cx, uint32_t first, uint32_t second);
// The calls that now go by BSR or BRA, handed to the linkage list's
// cross-reference and to the unused-symbol messages.
void cf_report_changed_calls(const OTPassContext& cx);
