// The branch optimizer of the WZ family: which branch or call of a piece
// gets a shorter or longer form, which unconditional branch to the next
// instruction goes, and which conditional branch over an unconditional one
// folds with it into one branch of the opposite condition; and the change
// records those decisions make.  Branch ids 1 to 14 are conditional (k and
// k + 7 test opposite conditions), 15 the unconditional branch, 16 the
// relative call, 17 and 18 the jump and the call through a register; ids 19
// and 20 are never changed.  Size codes: 1 one byte with a 3-bit
// displacement, 2, 3, 4 an 8-, 16- or 24-bit displacement, 5 the register
// form.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "CM/cm_list.h"
#include "OT/branch/cf_main.h"
#include "OB/ob_obfil.h"
#include "OT/iop/in_cainf_wz.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

struct CODCH;

class OTCFOptWZ : public OTCFOpt {
public:
    struct Template {
        uint8_t id;
        uint8_t bytes[4];
        uint8_t size;
        uint8_t code;
    };
    enum : uint16_t {
        CHANGE_NONE = CF_CHANGE_NONE,
        CHANGE_SHORTEN = CF_CHANGE_SHORTEN,
        CHANGE_EXPAND = CF_CHANGE_EXPAND,
        CHANGE_DELETE = CF_CHANGE_DELETE
    };

    // The family's description for the change records written once
    // (cf_makeCodeEditInfo): its jump record, the field of it that keeps
    // the form's size code, the number of forms.
    static constexpr bool kHasMoves = true;  // jumps through a register load their target
    static constexpr bool kKnowsTarget = true;  // the decisions take the target's address
    using Jump = JSRINF_WZ;
    static constexpr uint8_t JSRINF_WZ::*kSizeCode = &JSRINF_WZ::jsr_size;
    static constexpr int kSlots = 28;
    explicit OTCFOptWZ(const OTPassContext& cx);
    // Every candidate of one section sub, from the entry point on: its
    // change record (and that of a record it releases) applied to the code
    // before the next candidate is looked for.
    void optimizeDepOnCpu_inOBS(OTUdTree& tree, SCT_SUB_OPT* record) override;
    void finish() override { markGeneratedLabels(); }
    void initTemplates();
    void resetCandidate();

    OFFINF_WZ* findCandidate();
    int getInstID(const OFFINF_WZ* r) const;
    virtual bool checkForbid(const OFFINF_WZ* r);
    OFFINF_WZ* getSkippedBranch(OFFINF_WZ* p);
    virtual bool checkBranchLength(const OFFINF_WZ* p, uint16_t* direction, uint32_t* distance, uint32_t* target);
    virtual bool getTarget(const OFFINF_WZ* p, CMPosition* sub, uint32_t* offset, CMPosition* symbol);
    uint32_t getTargetRelocation(const JSRINF_WZ* j);
    uint8_t getSizeClass(uint16_t direction, uint32_t distance, const OFFINF_WZ* p, const OFFINF_WZ* folded);
    bool checkOpSize_S(uint32_t distance, const OFFINF_WZ* p, const OFFINF_WZ* folded);
    virtual bool chk_Stride_S(CMPosition sub, uint32_t offset, const OFFINF_WZ* folded);
    uint16_t decideChgControl(const OFFINF_WZ* p, uint16_t direction, uint32_t distance, uint32_t target,
                              uint8_t* newSlot, const OFFINF_WZ* folded);
    bool decideDeletable(const OFFINF_WZ* p, uint16_t direction, uint32_t distance, uint32_t target);
    bool decideChgCodeExp(const OFFINF_WZ* p, uint16_t direction, uint32_t distance, uint32_t target,
                          uint8_t* newSlot, const OFFINF_WZ* folded);
    bool decideChgCodePrs(const OFFINF_WZ* p, uint16_t direction, uint32_t distance, uint32_t target,
                          uint8_t* newSlot, const OFFINF_WZ* folded);
    // The alignment that applies between two points (1 when none).
    virtual uint32_t getBetweenAlign(uint32_t offset1, uint32_t offset2, CMPosition sub1, CMPosition sub2);

    // The change records of the current candidate: 1 when made.
    uint16_t makeCodeEditInfo(CODCH* change);
    uint16_t makeCodeDeleteInfo(OFFINF_WZ* r, CODCH* change);
    virtual void chgBranchRel(OFFINF_WZ* r, uint32_t relocation);
    // A label symbol over the whole section sub of the record, so that a
    // candidate of an assembler piece lies in a function symbol; and, after
    // the run, the labels made marked for deletion.
    CMPosition makeSymbolInAsmObj(const OFFINF_WZ* r);
    void markGeneratedLabels();
    uint32_t m_labelCount = 0;

    // What the decisions ask of the link: a record's offset in its linker
    // section sub, whether its unit was assembled from assembly source, an
    // address, whether two subs are placed by one start group, and the
    // offset chains of a sub.
    virtual uint32_t subOffsetOf(const OFFINF_WZ* r);
    virtual bool fromAssemblySource(const OFFINF_WZ* r);
    virtual uint32_t addressOf(CMPosition sub, uint32_t offset);
    virtual bool sameStart(CMPosition sub1, CMPosition sub2);
    virtual std::vector<OFFINF_WZ*> chainsOf(CMPosition sub);

    const OTPassContext m_cx;
    Template m_templates[kSlots];
    uint32_t m_largestAlign = 4;
    OFFINF_WZ* m_cursor = nullptr;
    OFFINF_WZ* m_candidate = nullptr;
    OFFINF_WZ* m_toDelete = nullptr;
    OFFINF_WZ* m_folded = nullptr;
    int32_t m_newSlot = -1;
    uint32_t m_targetAddress = 0;
    uint16_t m_direction = 0;
    uint16_t m_changeKind = CHANGE_NONE;
};

// The WZ relocation types of the branch forms.
enum : uint8_t { R_WZ_DIR24S_PCREL = 9, R_WZ_DIR16S_PCREL = 10, R_WZ_DIR8S_PCREL = 11, R_WZ_DIR3U_PCREL = 18 };

// Applies one change record of a WZ or PQ record of an object piece: the
// record is filed with the function symbol that holds the record and goes
// through the update driver at once, so that code, relocations, symbols,
// offset records and placement follow before the next decision.  No
// function symbol is internal error 8771.  The record is freed.
void cf_applyChangeWZ(const OTPassContext& cx, SCT_SUB_OPT* owner, const OFFINF_WZ* r, CODCH* change);
// The same for a change at a section offset of a linker section sub.
void cf_applyChangeAt(const OTPassContext& cx, SCT_SUB_OPT* owner, CMPosition sub, uint32_t at, CODCH* change);
// Files a change of a WZ or PQ record in the update tree of the run, which
// applies it with the run's other changes; with a tree of no update run the
// change is applied at once, as above.  False when no symbol holds the
// record; the change is freed then.
bool cf_fileChangeWZ(const OTPassContext& cx, OTUdTree& tree, SCT_SUB_OPT* owner, const OFFINF_WZ* r, CODCH* change);
// Whether a branch optimizer may edit a section sub: placed once (no ROM/RAM
// twin), with code and records, outside absolute areas, not forbidden and
// not deleted.  A null section-sub position is internal error 8874.
bool cf_editablePieceWZ(const SCT_SUB_OPT* record);
// The piece whose code runs for a piece of the rom option (a ROM piece's RAM
// copy), and the piece that holds its code (a RAM copy's ROM piece); any
// other piece is its own.
CMPosition cf_runningPieceWZ(const OTPassContext& cx, CMPosition sub);
CMPosition cf_loadedPieceWZ(const OTPassContext& cx, CMPosition sub);
// The move record a WZ jump through a register names; the relocation a WZ
// or QC record holds itself.
const OFFINF_WZ* cf_moveOfWZ(const OFFINF_WZ* r);
uint32_t cf_ownRelocationWZ(const OFFINF_WZ* r, bool qc);
// A zeroed change record (null after message 3320), and its release.
CODCH* cf_newChangeWZ();
void cf_freeChangeWZ(CODCH* change);
// The largest section alignment of the link, 1 at least.
uint32_t cf_largestAlignWZ(const OTPassContext& cx);

// The walk of the WZ and QC optimizers over one section sub: from the first
// record behind the entry point, each candidate's change record, with a
// label first in a sub of assembler output, and the deletion of the record
// the change released.
template <class Opt>
void cf_walkSubWZ(const OTPassContext& cx, Opt& opt, OTUdTree& tree, SCT_SUB_OPT* record) {
    if (!cf_editablePieceWZ(record)) return;
    const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "optimizeDepOnCpu_inOBS");
    if (!objectPiece) return;
    opt.m_largestAlign = cf_largestAlignWZ(opt.m_cx);
    opt.m_cursor = in_WZ_Offinf_Head(record);
    while (opt.m_cursor && oc_check_entry(cx, record, objectPiece->m_offset + opt.m_cursor->secoffset))
        opt.m_cursor = opt.m_cursor->next;
    bool labelled = false;
    while (opt.findCandidate()) {
        CODCH* change = cf_newChangeWZ();
        if (!change) return;
        OFFINF_WZ* candidate = opt.m_candidate;
        if (!opt.makeCodeEditInfo(change)) {
            cf_freeChangeWZ(change);
            continue;
        }
        if (!(record->sub_opt_inf & SUBINF_COMPILER) && !labelled) {
            opt.makeSymbolInAsmObj(candidate);
            labelled = true;
        }
        OFFINF_WZ* released = opt.m_toDelete;
        if (!cf_fileChangeWZ(cx, tree, record, candidate, change) || !released) continue;
        CODCH* deletion = cf_newChangeWZ();
        if (!deletion) return;
        if (opt.makeCodeDeleteInfo(released, deletion))
            cf_fileChangeWZ(cx, tree, record, released, deletion);
        else cf_freeChangeWZ(deletion);
    }
}

// The next candidate of the WZ and QC optimizers from the cursor on: a
// branch the rules do not forbid (or the branch a conditional one skips, the
// two folded), whose length asks for a change.  The decision is kept in the
// optimizer and the cursor moves behind the candidate; none found ends the
// walk of the sub.
template <class Opt> OFFINF_WZ* cf_findCandidateWZ(Opt& opt) {
    opt.resetCandidate();
    if (!opt.m_cursor) return nullptr;
    OFFINF_WZ* found = nullptr;
    uint16_t kind = Opt::CHANGE_NONE, direction = 0;
    uint32_t distance = 0, target = 0;
    uint8_t slot = 0;
    OFFINF_WZ* folded = nullptr;
    for (OFFINF_WZ* p = opt.m_cursor; p; p = p->next) {
        oc_poll();
        if (!opt.checkForbid(p)) continue;
        OFFINF_WZ* candidate = p;
        folded = nullptr;
        if (OFFINF_WZ* q = opt.getSkippedBranch(p)) {
            folded = p;
            candidate = q;
            p = q;
        }
        if constexpr (Opt::kKnowsTarget) {
            if (!opt.checkBranchLength(candidate, &direction, &distance, &target)) continue;
            kind = opt.decideChgControl(candidate, direction, distance, target, &slot, folded);
        } else {
            if (!opt.checkBranchLength(candidate, &direction, &distance)) continue;
            kind = opt.decideChgControl(candidate, direction, distance, &slot, folded);
        }
        if (kind != Opt::CHANGE_NONE) {
            found = candidate;
            break;
        }
    }
    opt.m_candidate = found;
    if (!found) {
        opt.m_cursor = nullptr;
        return nullptr;
    }
    opt.m_cursor = found->next;
    opt.m_changeKind = kind;
    if constexpr (Opt::kKnowsTarget) opt.m_targetAddress = target;
    opt.m_direction = direction;
    opt.m_newSlot = slot;
    opt.m_folded = folded;
    return found;
}

// The change record of the WZ and PQ optimizers' candidate: a form replaced
// by another of the family's templates (shorter or longer), or the candidate
// deleted; its jump record takes the new form, and (WZ) the register load a
// jump no longer goes through is released when no other jump uses it.
template <class Opt> uint16_t cf_makeCodeEditInfo_1to1(Opt& opt, CODCH* change) {
    using Jump = typename Opt::Jump;
    OFFINF_WZ* r = opt.m_candidate;
    Jump* j = r ? static_cast<Jump*>(r->off_infptr) : nullptr;
    if (!r || (r->off_flg & 0x01) || r->off_kind != OFFWZ_BRANCH || !j || opt.m_newSlot < 0 ||
        opt.m_newSlot >= Opt::kSlots) {
        oc_internal("8771", "OT/cf_main", __LINE__, "Illegal parameter ", "makeCodeEditInfo_1to1");
        return 0;
    }
    const typename Opt::Template& t = opt.m_templates[opt.m_newSlot];
    int old = opt.getInstID(r);
    if (old < 0) return 0;
    std::memcpy(change->chg_code, t.bytes, t.size);
    change->chg_new_sz = t.size;
    change->chg_old_sz = opt.m_templates[old].size;
    change->chg_flg = COD_CHG;
    change->chg_ob_off = r->secoffset;
    change->obf_pos = r->objfil_posp;
    uint32_t relocation = opt.getTargetRelocation(j);
    r->off_gapsize = t.size;
    j->jsr_code = t.id;
    j->*Opt::kSizeCode = t.code;
    j->jsr_reltbl_posp = relocation;
    opt.chgBranchRel(r, relocation);
    if constexpr (Opt::kHasMoves) {
        if (OFFINF_WZ* mov = j->jsr_movoffp) {
            auto* m = static_cast<MOVINF_WZ*>(mov->off_infptr);
            if (m && m->mov_refcnt && --m->mov_refcnt == 0) opt.m_toDelete = mov;
            j->jsr_movoffp = nullptr;
        }
    }
    if (opt.m_folded) opt.m_toDelete = opt.m_folded;
    change->chg_rel_posp = relocation;
    return 1;
}

template <class Opt> uint16_t cf_makeCodeEditInfo(Opt& opt, CODCH* change) {
    OFFINF_WZ* r = opt.m_candidate;
    if (!r || (r->off_flg & 0x01)) return 0;
    std::memset(change, 0, sizeof *change);
    switch (opt.m_changeKind) {
    case Opt::CHANGE_DELETE: return opt.makeCodeDeleteInfo(r, change);
    case Opt::CHANGE_SHORTEN: case Opt::CHANGE_EXPAND: return cf_makeCodeEditInfo_1to1(opt, change);
    default: oc_internal("8771", "OT/cf_main", __LINE__, "Illegal perttern correct", "makeCodeEditInfo"); return 0;
    }
}

// The labels of the branch optimizers: the next free name of the prefix and
// the counter, made in the unit and section sub given; the labels up to the
// counter marked for deletion, the counter back at 0.
CMPosition cf_makeLabelSymbol(const OTPassContext& cx, uint32_t& counter, CMPosition objFile, CMPosition sub,
                              const char* prefix = OTCFOpt::namePrefix());
void cf_markGeneratedLabels(const OTPassContext& cx, uint32_t& counter, const char* prefix = OTCFOpt::namePrefix());

// The label of the WZ and PQ optimizers in a section sub of assembler
// output, made at the candidate record's unit and sub; no record is
// internal error 8770.
template <class Opt, class Record> CMPosition cf_makeSymbolInAsmObj(Opt& opt, const Record* r) {
    if (!r) {
        oc_internal("8770", "OT/cf_main", __LINE__, "Parameter is null", "makeSymbolInAsmObj");
        return nullptr;
    }
    return cf_makeLabelSymbol(opt.m_cx, opt.m_labelCount, r->objfil_posp, r->secsub_posp);
}
