// The WZ branch optimizer's candidates, decisions and change records.
#include "OT/branch/cf_main_wz.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"
#include "OT/update/ot_udphase_wz.h"

namespace {
const char kSource[] = "OT/cf_main";

void internal(const char* code, unsigned long line, const char* reason, const char* method) {
    oc_internal(code, kSource, line, reason, method);
}

// Bit 0 of off_flg marks a deleted record. Deleted records stay linked in their chain, so a walk
// has to test each one here before it uses it.
bool live(const OFFINF_WZ* r) { return r && !(r->off_flg & 0x01); }
bool isJump(const OFFINF_WZ* r) { return r && r->off_kind == OFFWZ_BRANCH; }
// The cast does not look at off_kind. A MOV record keeps a MOVINF_WZ behind the same pointer, so
// the result is only meaningful for a record that also passes isJump.
JSRINF_WZ* jumpOf(const OFFINF_WZ* r) { return r ? static_cast<JSRINF_WZ*>(r->off_infptr) : nullptr; }
// This bit repeats the deleted bit of off_flg on the jump's own data; makeCodeDeleteInfo sets both
// together.
bool jumpDeleted(const JSRINF_WZ* j) { return j->jsr_spare[0] & 0x01; }

// The 8-bit slot of the condition opposite to a conditional branch's.
const uint8_t kOppositeSlot[15] = {0, 17, 14, 19, 21, 23, 25, 27, 16, 11, 18, 20, 22, 24, 26};
}  // namespace

uint32_t OTCFOptWZ::subOffsetOf(const OFFINF_WZ* r) {
    return oc_obtoseoff_byPos(r->objfil_posp, r->obsecsub_posp, r->secoffset);
}

// A record without an object file position counts as not coming from assembly source.
bool OTCFOptWZ::fromAssemblySource(const OFFINF_WZ* r) {
    const OBObjectFile* unit = r->objfil_posp ? OBObjectFileList::at(r->objfil_posp) : nullptr;
    return unit && unit->m_language == 3;
}

uint32_t OTCFOptWZ::addressOf(CMPosition sub, uint32_t offset) { return oc_offset_to_abs(m_cx, sub, offset); }

// When no OTUtility instance exists, the two pieces are taken to share a start, and
// checkBranchLength goes on to measure between them.
bool OTCFOptWZ::sameStart(CMPosition sub1, CMPosition sub2) {
    OTUtility* u = OTUtility::instance(m_cx);
    return !u || u->checkSameStartMng(sub1, sub2);
}

// Gives one chain per SCT_SUB_OPT record of the piece, in list order. An entry may be null when a
// record has no instructions, so callers must loop from the head with a null test.
std::vector<OFFINF_WZ*> OTCFOptWZ::chainsOf(CMPosition sub) {
    std::vector<OFFINF_WZ*> chains;
    for (SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(sub)); r; r = r->sub_opt_nexttblp)
        chains.push_back(in_WZ_Offinf_Head(r));
    return chains;
}

OTCFOptWZ::OTCFOptWZ(const OTPassContext& cx) : m_cx(cx) {
    resetCandidate();
    initTemplates();
}

void OTCFOptWZ::initTemplates() {
    // The slot order matters, as the decisions compute slots by arithmetic. Each row holds the id,
    // the code bytes with zeroed operand, the length and the size class. The sizes of one id stand
    // next to each other in rising class: id 15 has classes 1 to 4 in slots 3 to 6, id 2 classes 1
    // to 3 in 10 to 12, id 9 the same in 13 to 15. Opposite conditions have ids seven apart, as 1
    // and 8. Moving a row breaks kOppositeSlot and the slot sums.
    static const Template kTemplates[28] = {
        {16, {0x39, 0x00, 0x00}, 3, 3},       {16, {0x05, 0x00, 0x00, 0x00}, 4, 4}, {16, {0x7F, 0x50}, 2, 5},
        {15, {0x08}, 1, 1},                   {15, {0x2E, 0x00}, 2, 2},             {15, {0x38, 0x00, 0x00}, 3, 3},
        {15, {0x04, 0x00, 0x00, 0x00}, 4, 4}, {15, {0x7F, 0x00}, 2, 5},             {18, {0x7F, 0x10}, 2, 5},
        {17, {0x7F, 0x00}, 2, 5},             {2, {0x10}, 1, 1},                    {2, {0x20, 0x00}, 2, 2},
        {2, {0x3A, 0x00, 0x00}, 3, 3},        {9, {0x18}, 1, 1},                    {9, {0x21, 0x00}, 2, 2},
        {9, {0x3B, 0x00, 0x00}, 3, 3},        {1, {0x22, 0x00}, 2, 2},              {8, {0x23, 0x00}, 2, 2},
        {3, {0x24, 0x00}, 2, 2},              {10, {0x25, 0x00}, 2, 2},             {4, {0x26, 0x00}, 2, 2},
        {11, {0x27, 0x00}, 2, 2},             {5, {0x28, 0x00}, 2, 2},              {12, {0x29, 0x00}, 2, 2},
        {6, {0x2A, 0x00}, 2, 2},              {13, {0x2B, 0x00}, 2, 2},             {7, {0x2C, 0x00}, 2, 2},
        {14, {0x2D, 0x00}, 2, 2},
    };
    std::memcpy(m_templates, kTemplates, sizeof m_templates);
}

// Slot -1 means no new form was chosen. m_mode and m_largestAlign are not touched, so they carry
// over from one candidate to the next.
void OTCFOptWZ::resetCandidate() {
    m_candidate = nullptr;
    m_toDelete = nullptr;
    m_newSlot = -1;
    m_folded = nullptr;
    m_changeKind = CHANGE_NONE;
    m_targetAddress = 0;
    m_direction = 0;
}

// The match is on id and size class, not on code bytes, because slots 7 and 9 hold identical bytes
// and differ only in id (15 and 17). A record that fits no row is an internal error and gives -1,
// which callers must test before using it as an index.
int OTCFOptWZ::getInstID(const OFFINF_WZ* r) const {
    const JSRINF_WZ* j = jumpOf(r);
    if (j)
        for (int s = 0; s < 28; ++s)
            if (m_templates[s].id == j->jsr_code && m_templates[s].code == j->jsr_size) return s;
    internal("8771", __LINE__, "JSRINF_WZ is not correct ", "getInstID");
    return -1;
}

// True means that the branch may be changed. False covers both a real ban and a record that cannot
// be used, such as a deleted one, one that is no jump, or one whose function is not found.
bool OTCFOptWZ::checkForbid(const OFFINF_WZ* r) {
    if (!r) {
        internal("8770", __LINE__, "Parameter is null", "checkForbid");
        return false;
    }
    if (!live(r) || !isJump(r)) return false;
    const JSRINF_WZ* j = jumpOf(r);
    if (!j) {
        internal("8771", __LINE__, "OFFINF_WZ is not correct", "checkForbid");
        return false;
    }
    if (j->jsr_code == 19 || j->jsr_code == 20) return false;
    // This comes before the symbol search on purpose: code from assembly source may have no
    // function symbol around it, and the search below would then report an internal error.
    if (fromAssemblySource(r)) return true;
    const OBSectionSub* sub = r->secsub_posp ? OBSectionSubList::at(r->secsub_posp) : nullptr;
    CMPosition symbol = sub ? oc_Search_Target_Symbol(m_cx, sub, subOffsetOf(r)) : nullptr;
    const OBSymbol* s = symbol ? SYM_AT(symbol) : nullptr;
    if (!s) {
        internal("8771", __LINE__, "Symbol not found", "checkForbid");
        return false;
    }
    const SYM_OPT* o = oc_findSymOpt(s);
    if (o && (o->sym_opt_forbid & SYM_BRA_FORBID)) return false;
    OTUtility* u = OTUtility::instance(m_cx);
    // The forbidden ranges are asked for by offset within the function, hence the subtraction: a
    // branch at 0x120 in a function that starts at 0x100 is looked up at 0x20.
    return !(u && o && u->checkForbidRange(o, subOffsetOf(r) - s->m_value, 16));
}

// Finds the pair "conditional branch over an unconditional one", which can be folded into a single
// opposite condition. For example, p at 0x10 with 2 bytes, q at 0x12 with 3 bytes and p's target
// at 0x15 gives q; any other target gives null. The caller then treats q as the branch to change
// and p as the folded one.
OFFINF_WZ* OTCFOptWZ::getSkippedBranch(OFFINF_WZ* p) {
    const JSRINF_WZ* j = jumpOf(p);
    if (!live(p) || !isJump(p) || !j || fromAssemblySource(p) || j->jsr_code < 1 || j->jsr_code > 14 ||
        !j->jsr_reltbl_posp)
        return nullptr;
    OFFINF_WZ* q = p->next;
    while (q && !live(q)) q = q->next;
    // Only a record that begins directly where p ends qualifies. With a gap between them, p would
    // skip more than the one branch, and folding would lose those instructions.
    if (!q || q->secoffset > p->secoffset + p->off_gapsize || q->off_kind != OFFWZ_BRANCH) return nullptr;
    const JSRINF_WZ* k = jumpOf(q);
    if (!k || k->jsr_code != 15) return nullptr;
    CMPosition sub = nullptr, symbol = nullptr;
    uint32_t offset = 0;
    // The target must lie in p's own piece, since the next line compares plain offsets, which mean
    // nothing across pieces.
    if (!getTarget(p, &sub, &offset, &symbol) || sub != p->secsub_posp) return nullptr;
    return offset == subOffsetOf(q) + q->off_gapsize ? q : nullptr;
}

uint32_t OTCFOptWZ::getTargetRelocation(const JSRINF_WZ* j) {
    if (!j || jumpDeleted(j)) return 0;
    // Size classes 1 to 4 carry the displacement in the branch, so the relocation is the branch's
    // own. Any other class jumps through a register, and the target is known from the relocation
    // of the MOV that loads it. Gives 0 when there is none.
    if (j->jsr_size >= 1 && j->jsr_size <= 4) return j->jsr_reltbl_posp;
    const OFFINF_WZ* mov = j->jsr_movoffp;
    if (!live(mov) || mov->off_kind != OFFWZ_MOV || !mov->off_infptr) {
        internal("8771", __LINE__, "JSRINF_WZ is not correct", "getTargetRelocation");
        return 0;
    }
    return static_cast<const MOVINF_WZ*>(mov->off_infptr)->mov_reltbl_posp;
}

bool OTCFOptWZ::getTarget(const OFFINF_WZ* p, CMPosition* sub, uint32_t* offset, CMPosition* symbol) {
    if (!p) {
        internal("8770", __LINE__, "Illegal parameter", "getTarget");
        return false;
    }
    if (!live(p) || !isJump(p)) return false;
    // The outputs are meaningful only when this method returns true; callers must not read them
    // after a false.
    if (!targetOfRelocation(m_cx, getTargetRelocation(jumpOf(p)), sub, offset, symbol)) return false;
    // A target in a ROM piece runs at its RAM copy.
    *sub = cf_runningPieceWZ(m_cx, *sub);
    return true;
}

// Measures at the addresses where the code runs, for the source as for the target, so a ROM piece
// is measured as its RAM copy. Direction 0 is forward and 1 backward. The distance counts from the
// start of the branch, and a branch to itself is backward with distance 0. The outputs are set
// only on true.
bool OTCFOptWZ::checkBranchLength(const OFFINF_WZ* p, uint16_t* direction, uint32_t* distance, uint32_t* target) {
    if (!live(p) || !isJump(p) || !jumpOf(p)) {
        internal("8770", __LINE__, "Illegal parameter", "checkBranchLength");
        return false;
    }
    int slot = getInstID(p);
    // The ids in slots 16 to 27 have a single 2-byte form each, so there is no other size to
    // choose and no need to measure.
    if (slot < 0 || (slot >= 16 && slot <= 27)) return false;
    uint32_t source = addressOf(cf_runningPieceWZ(m_cx, p->secsub_posp), subOffsetOf(p));
    CMPosition sub = nullptr, symbol = nullptr;
    uint32_t offset = 0;
    if (!getTarget(p, &sub, &offset, &symbol)) return false;
    uint32_t to = addressOf(sub, offset);
    if (!sameStart(p->secsub_posp, sub)) return false;
    *target = to;
    if (source >= to) *direction = 1, *distance = source - to;
    else *direction = 0, *distance = to - source;
    return true;
}

// The result is at least 1, whatever the utility answers. Callers use the value less 1 as the
// number of padding bytes that may appear or vanish between the two places, so 1 stands for no
// slack.
uint32_t OTCFOptWZ::getBetweenAlign(uint32_t offset1, uint32_t offset2, CMPosition sub1, CMPosition sub2) {
    OTUtility* u = OTUtility::instance(m_cx);
    int32_t a = u ? u->getBetweenAlign(offset1, offset2, sub1 ? OBSectionSubList::at(sub1) : nullptr,
                                       sub2 ? OBSectionSubList::at(sub2) : nullptr)
                  : 1;
    return a > 1 ? static_cast<uint32_t>(a) : 1;
}

bool OTCFOptWZ::checkOpSize_S(uint32_t distance, const OFFINF_WZ* p, const OFFINF_WZ*) {
    const JSRINF_WZ* j = jumpOf(p);
    if (!j) {
        internal("8770", __LINE__, "Illegal parameter", "checkOpSize_S");
        return false;
    }
    if (j->jsr_code != 2 && j->jsr_code != 9 && j->jsr_code != 15 && j->jsr_code != 17) return false;
    // The distance the branch would have once it is one byte long: its present length goes and one
    // byte comes back. A 3-byte branch with distance 12 gives 12 - 3 + 1 = 10, just in range.
    int64_t s = static_cast<int64_t>(distance) - p->off_gapsize + 1;
    if (s < 3 || s > 10) return false;
    CMPosition sub = nullptr, symbol = nullptr;
    uint32_t offset = 0;
    if (!getTarget(p, &sub, &offset, &symbol)) return false;
    // The one-byte form reaches 3 to 10 bytes forward, and this must hold however the padding
    // falls. With s = 8 and an alignment of 4 the distance can be anything from 5 to 11, so the
    // form is refused; with an alignment of 1 it is accepted.
    int64_t a = getBetweenAlign(subOffsetOf(p), offset, p->secsub_posp, sub);
    int64_t t = s > a - 1 ? s - a + 1 : 0;
    return s + a - 1 <= 10 && t >= 3;
}

uint8_t OTCFOptWZ::getSizeClass(uint16_t direction, uint32_t distance, const OFFINF_WZ* p, const OFFINF_WZ* folded) {
    // The largest alignment less 1 is added as a reserve for padding that later changes may bring.
    // With an alignment of 4, distance 125 becomes 128, which is class 3 forward but still class 2
    // backward. The sum is done in 64 bits and capped, so a huge distance ends as class 0, out of
    // reach, and does not wrap to a small one.
    uint64_t sum = uint64_t{distance} + m_largestAlign - 1;
    uint32_t d = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
    if (direction == 0) {
        // The one-byte form exists only forward, and it gets the raw distance because
        // checkOpSize_S applies its own alignment bounds.
        if (d <= 127) return checkOpSize_S(distance, p, folded) ? 1 : 2;
        if (d <= 32767) return 3;
        if (d <= 8388607) return 4;
        if (d <= 0x7FFFFFFF) return 5;
        return 0;
    }
    if (d <= 128) return 2;
    if (d <= 32768) return 3;
    if (d <= 8388608) return 4;
    if (d <= 0x80000000u) return 5;
    return 0;
}

// Tells whether a one-byte branch in front of offset jumps to a place beyond it. Such a branch
// needs at least 3 bytes of distance, so shrinking or deleting code at offset could bring its
// target too near. A target exactly at offset is not moved and does not count.
bool OTCFOptWZ::chk_Stride_S(CMPosition sub, uint32_t offset, const OFFINF_WZ* folded) {
    if (!sub) {
        internal("8770", __LINE__, "Illegal parameter", "chk_Stride_S");
        return false;
    }
    // A RAM copy's branches are the records of its ROM piece; their targets
    // are told at the pieces that run.
    const CMPosition running = cf_runningPieceWZ(m_cx, sub);
    // The records are walked at the loaded piece, while a target may come back from getTarget as
    // the running piece, so both positions are kept and both are accepted below.
    sub = cf_loadedPieceWZ(m_cx, sub);
    for (OFFINF_WZ* chain : chainsOf(sub)) {
        for (OFFINF_WZ* o = chain; o; o = o->next) {
            oc_poll();
            if (!live(o) || !isJump(o)) continue;
            uint32_t at = subOffsetOf(o);
            // The whole search stops at the first live branch at or behind offset. It relies on
            // the chains being in rising offset order.
            if (at >= offset) return false;
            const JSRINF_WZ* j = jumpOf(o);
            // The folded branch disappears together with the change, so its own reach over offset
            // is no obstacle.
            if (o == folded || !j || j->jsr_size != 1) continue;
            CMPosition targetSub = nullptr, symbol = nullptr;
            uint32_t targetOffset = 0;
            if (!getTarget(o, &targetSub, &targetOffset, &symbol)) continue;
            if ((targetSub != sub && targetSub != running) || targetOffset > offset) return true;
        }
    }
    return false;
}

bool OTCFOptWZ::decideDeletable(const OFFINF_WZ* p, uint16_t direction, uint32_t distance, uint32_t) {
    const JSRINF_WZ* j = jumpOf(p);
    if (!j) {
        internal("8770", __LINE__, "Illegal parameter", "decideDeletable");
        return false;
    }
    // The distance counts from the start of the branch, so a distance equal to its own length
    // means that the target is the next instruction: a 2-byte branch with distance 2 does nothing.
    if ((j->jsr_code != 15 && j->jsr_code != 17) || direction != 0 || distance != p->off_gapsize) return false;
    CMPosition sub = nullptr, symbol = nullptr;
    uint32_t offset = 0;
    if (!getTarget(p, &sub, &offset, &symbol)) return false;
    if (chk_Stride_S(p->secsub_posp, subOffsetOf(p), nullptr)) return false;
    // When the target lies in another piece, padding could later come between the two, so the
    // deletion is allowed only if no alignment above 1 applies.
    return sub == p->secsub_posp || getBetweenAlign(subOffsetOf(p), offset, p->secsub_posp, sub) == 1;
}

bool OTCFOptWZ::decideChgCodeExp(const OFFINF_WZ* p, uint16_t, uint32_t distance, uint32_t, uint8_t* newSlot,
                                 const OFFINF_WZ* folded) {
    if (!jumpOf(p)) {
        internal("8770", __LINE__, "Illegal parameter", "decideChgCodeExp");
        return false;
    }
    int slot = getInstID(p);
    // Only the one-byte forms are widened here. They sit in slots 3, 10 and 13, and the next slot
    // holds the 2-byte form of the same id, so slot 10 becomes 11.
    if (slot != 3 && slot != 10 && slot != 13) return false;
    // As long as the one-byte form still reaches the target, nothing has to grow.
    if (checkOpSize_S(distance, p, folded)) return false;
    if (folded) {
        const JSRINF_WZ* c = jumpOf(folded);
        if (!c || c->jsr_code < 1 || c->jsr_code > 14) {
            internal("8771", __LINE__, "JSRINF_WZ is not correct", "decideChgCodeExp");
            return false;
        }
        *newSlot = kOppositeSlot[c->jsr_code];
        return true;
    }
    *newSlot = static_cast<uint8_t>(slot + 1);
    return true;
}

bool OTCFOptWZ::decideChgCodePrs(const OFFINF_WZ* p, uint16_t direction, uint32_t distance, uint32_t,
                                 uint8_t* newSlot, const OFFINF_WZ* folded) {
    const JSRINF_WZ* j = jumpOf(p);
    if (!j) {
        internal("8770", __LINE__, "Illegal parameter", "decideChgCodePrs");
        return false;
    }
    uint8_t r = getSizeClass(direction, distance, p, folded);
    const uint8_t z = j->jsr_size;
    if (r == 0) return false;
    // The shorter one-byte form would pull code together under another one-byte branch that spans
    // this place, so the 2-byte form is taken. This has to come before the size comparison, or a
    // 2-byte branch would be reported as shortened to its own size.
    if (r == 1 && chk_Stride_S(p->secsub_posp, subOffsetOf(p), folded)) r = 2;
    // Without a folded branch only a real gain in size counts. With one, an equal size is still a
    // gain, because the conditional branch in front goes away.
    if (!folded && r >= z) return false;
    const uint8_t id = j->jsr_code;
    int slot = -1;
    if (id == 16 || id == 18) {
        // Ids 16 and 18 have no form below class 3, so a nearer target is served by class 3. A
        // class 4 branch of id 16 with a target 100 bytes away ends in slot 0.
        if (r < 3) r = 3;
        if (z <= r) return false;
        slot = r == 3 ? 0 : r == 4 ? 1 : -1;
    } else if ((id == 15 && !folded) || id == 17) {
        // An id 17 branch takes the slots of id 15 here, so its id changes along with its size.
        slot = r >= 1 && r <= 4 ? 3 + (r - 1) : -1;
    } else if (id == 15) {
        const JSRINF_WZ* c = jumpOf(folded);
        const uint8_t cid = c ? c->jsr_code : 0;
        // The folded pair takes the opposite condition. Ids 2 and 9 are each other's opposite and
        // have three sizes: id 2 with class 3 gives slot 13 + 2 = 15. The other conditions have
        // just the 2-byte form, so a target that needs more leaves the pair as it is.
        if (cid == 2 || cid == 9) {
            if (r > 3) return false;
            slot = (cid == 2 ? 13 : 10) + (r - 1);
        } else if (cid >= 1 && cid <= 14) {
            if (r > 2) return false;
            slot = kOppositeSlot[cid];
        }
    } else if (id == 2 || id == 9) {
        slot = r >= 1 && r <= 3 ? (id == 2 ? 10 : 13) + (r - 1) : -1;
    }
    if (slot < 0) {
        internal("8771", __LINE__, "JSRINF_WZ is not correct", "decideChgCodePrs");
        return false;
    }
    *newSlot = static_cast<uint8_t>(slot);
    return true;
}

uint16_t OTCFOptWZ::decideChgControl(const OFFINF_WZ* p, uint16_t direction, uint32_t distance, uint32_t target,
                                     uint8_t* newSlot, const OFFINF_WZ* folded) {
    if (!live(p) || !jumpOf(p) || !isJump(p)) {
        internal("8770", __LINE__, "Illegal parameter", "decideChgControl");
        return CHANGE_NONE;
    }
    // The three decisions are handed over as callables and nothing is evaluated here;
    // cf_decideChgControl picks by m_mode. newSlot is written only by the widening and shortening
    // decisions, and only when they return true.
    return cf_decideChgControl(
        m_mode, [&] { return decideChgCodeExp(p, direction, distance, target, newSlot, folded); },
        [&] { return decideDeletable(p, direction, distance, target); },
        [&] { return decideChgCodePrs(p, direction, distance, target, newSlot, folded); });
}

OFFINF_WZ* OTCFOptWZ::findCandidate() { return cf_findCandidateWZ(*this); }

// --- Change records.

void OTCFOptWZ::chgBranchRel(OFFINF_WZ* r, uint32_t relocation) {
    if (!live(r) || !relocation) {
        internal("8770", __LINE__, "Parameter is null", "chgBranchRel");
        return;
    }
    // The type follows the size class that the record holds now, so the record must already carry
    // its new class when this is called.
    const JSRINF_WZ* j = jumpOf(r);
    uint8_t type = 0;
    uint32_t at = 0;
    switch (j ? j->jsr_size : 0) {
    case 1: type = R_WZ_DIR3U_PCREL; break;
    case 2: type = R_WZ_DIR8S_PCREL, at = 1; break;
    case 3: type = R_WZ_DIR16S_PCREL, at = 1; break;
    case 4: type = R_WZ_DIR24S_PCREL, at = 1; break;
    default: internal("8771", __LINE__, "JSRINF_WZ is not correct", "chgBranchRel"); return;
    }
    // The one-byte form keeps its displacement inside the opcode byte, the others behind it. A
    // class 3 branch at 0x40 gets its relocation at 0x41, with 0x40 passed along as the start of
    // the instruction.
    const uint32_t top = subOffsetOf(r);
    cf_chgBranchRel(m_cx, relocation, type, top + at, top);
}

uint16_t OTCFOptWZ::makeCodeDeleteInfo(OFFINF_WZ* r, CODCH* change) {
    if (!live(r)) {
        internal("8771", __LINE__, "Illegal parameter ", "makeCodeDeleteInfo");
        return 0;
    }
    change->chg_flg = COD_DEL;
    change->chg_new_sz = 0;
    change->chg_old_sz = r->off_gapsize;
    // This is the offset within the object's own section; cf_applyChangeAt and cf_fileChangeWZ
    // replace it with the offset in the section sub when the change is filed.
    change->chg_ob_off = r->secoffset;
    change->obf_pos = r->objfil_posp;
    change->chg_rel_posp = 0;
    // The record counts as deleted from here on, before the bytes are gone, so later walks skip
    // it. A second call for the same record ends in the internal error above.
    r->off_flg |= 0x01;
    if (r->off_kind == OFFWZ_MOV) {
        if (auto* m = static_cast<MOVINF_WZ*>(r->off_infptr)) m->mov_spare |= 0x01;
    } else if (JSRINF_WZ* j = jumpOf(r)) {
        j->jsr_spare[0] |= 0x01;
        if (OFFINF_WZ* mov = j->jsr_movoffp) {
            auto* m = static_cast<MOVINF_WZ*>(mov->off_infptr);
            // A MOV can load the address for several jumps. Only when the last of them goes is the
            // MOV itself left in m_toDelete for removal. The jump's link is cleared afterwards so
            // that the MOV is not counted down twice.
            if (m && m->mov_refcnt && --m->mov_refcnt == 0) m_toDelete = mov;
            j->jsr_movoffp = nullptr;
        }
    }
    return 1;
}

uint16_t OTCFOptWZ::makeCodeEditInfo(CODCH* change) { return cf_makeCodeEditInfo(*this, change); }

// --- Labels.

namespace {
std::string labelName(uint32_t n, const char* prefix) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%lu", prefix, static_cast<unsigned long>(n));
    return name;
}
}  // namespace

CMPosition cf_makeLabelSymbol(const OTPassContext& cx, uint32_t& counter, CMPosition objFile, CMPosition sub,
                              const char* prefix) {
    OBLinkModel* model = cx.tables.m_model;
    std::string name = labelName(++counter, prefix);
    // Numbers whose names are already taken are passed over, and the counter stays at the last one
    // used: from 4, with 5 taken, the label gets 6. cf_markGeneratedLabels depends on this to find
    // every label again.
    while (model->m_symbols.findSymbol(1, name.c_str())) {
        oc_poll();
        name = labelName(++counter, prefix);
    }
    CMPosition made = oc_make_sym(cx.tables, objFile, sub, name.c_str(), 0x12, 1);
    OBSymbol* s = made ? SYM_AT(made) : nullptr;
    if (!s) {
        internal("8771", __LINE__, "Cannot create symbol in asmcode", "makeSymbolInAsmObj");
        return nullptr;
    }
    const OBSectionSub* piece = OBSectionSubList::at(sub);
    // The label covers the whole piece from offset 0, so that a branch anywhere in it lies within
    // a function symbol.
    s->m_value = 0;
    s->m_size = piece ? piece->m_size : 0;
    SYM_OPT* o = oc_getSymOpt_bySymPos(made, 0, "makeSymbolInAsmObj");
    if (!o) o = in_makeSymOpt(s);
    if (o) {
        // The CRT_SYM mark is what tells a generated label from a symbol of the same name pattern
        // that came with the input.
        o->sym_opt_attr |= SYM_FUNCTION;
        o->sym_opt_showinf = CRT_SYM;
    }
    return made;
}

void cf_markGeneratedLabels(const OTPassContext& cx, uint32_t& counter, const char* prefix) {
    OBLinkModel* model = cx.tables.m_model;
    // Walks from the last number used down to 1. Numbers without a symbol and symbols without
    // CRT_SYM are left alone, and the counter ends at 0, so a further call finds nothing to do.
    for (uint32_t n = counter; model && n >= 1; --n) {
        oc_poll();
        std::string name = labelName(n, prefix);
        OBSymbolHashSub e = model->m_symbols.findSymbol(1, name.c_str());
        if (!e) continue;
        OBSymbol* s = e.position() ? SYM_AT(e.position()) : nullptr;
        if (!s) {
            internal("8878", __LINE__, "Position is NULL", "SYM_AT");
            break;
        }
        const SYM_OPT* o = oc_findSymOpt(s);
        if (o && (o->sym_opt_showinf & CRT_SYM)) s->m_status |= 0x01;
    }
    counter = 0;
}

CMPosition OTCFOptWZ::makeSymbolInAsmObj(const OFFINF_WZ* r) { return cf_makeSymbolInAsmObj(*this, r); }

void OTCFOptWZ::markGeneratedLabels() { cf_markGeneratedLabels(m_cx, m_labelCount); }

// --- The walk over a section sub.

bool cf_editablePieceWZ(const SCT_SUB_OPT* record) {
    OBSectionSub* piece = record->sub_opt_obsecsub_posp ? SUB_AT(record->sub_opt_obsecsub_posp) : nullptr;
    if (!piece) {
        internal("8874", __LINE__, "Position is NULL", "SUB_AT");
        return false;
    }
    if (record->sub_opt_inf & (SUBINF_FORBID | SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS)) return false;
    // An m_romLink of 0xFFFFFFFF means no ROM/RAM pairing, so both the ROM piece and its RAM copy
    // are refused here. A piece without any instruction record is refused too.
    return piece->m_romLink == 0xFFFFFFFFu && piece->m_object && record->sub_opt_obobsub_posp &&
           in_WZ_Offinf_Head(record);
}

void cf_applyChangeWZ(const OTPassContext& cx, SCT_SUB_OPT* owner, const OFFINF_WZ* r, CODCH* change) {
    cf_applyChangeAt(cx, owner, r->secsub_posp, oc_obtoseoff_byPos(r->objfil_posp, r->obsecsub_posp, r->secoffset),
                     change);
}

void cf_applyChangeAt(const OTPassContext& cx, SCT_SUB_OPT* owner, CMPosition subPos, uint32_t at, CODCH* change) {
    const OBSectionSub* sub = subPos ? OBSectionSubList::at(subPos) : nullptr;
    if (!sub) {
        internal("8874", __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    CMPosition symbol = oc_Search_Target_Symbol(cx, sub, at);
    if (!symbol) {
        internal("8771", __LINE__, "Branch instruction offset is not correct", "optimizeDepOnCpu_inOBS");
        return;
    }
    change->chg_ob_off = at;
    change->sym_pos = symbol;
    change->chg_nexttblp = nullptr;
    // The change goes to the end of the owner's list, so earlier entries keep their order. The
    // update then runs at once and the change records are released, so the caller must not use the
    // change after this.
    CODCH** link = reinterpret_cast<CODCH**>(&owner->sub_opt_codchgtopp);
    while (*link) link = &(*link)->chg_nexttblp;
    *link = change;
    oc_update_allcodch(cx, 0);
    oc_free_allcodch(cx);
}

// Takes the change over from the caller. A WZ tree collects it for its own update run; with any
// other tree it is applied immediately.
bool cf_fileChangeWZ(const OTPassContext& cx, OTUdTree& tree, SCT_SUB_OPT* owner, const OFFINF_WZ* r, CODCH* change) {
    auto* run = dynamic_cast<OTUdTreeWZ*>(&tree);
    if (!run) {
        cf_applyChangeWZ(cx, owner, r, change);
        return true;
    }
    const OBSectionSub* sub = r->secsub_posp ? OBSectionSubList::at(r->secsub_posp) : nullptr;
    if (!sub) {
        internal("8874", __LINE__, "Position is NULL", "SUB_AT");
        cf_freeChangeWZ(change);
        return false;
    }
    change->chg_ob_off = oc_obtoseoff_byPos(r->objfil_posp, r->obsecsub_posp, r->secoffset);
    change->sym_pos = oc_Search_Target_Symbol(cx, sub, change->chg_ob_off);
    change->chg_nexttblp = nullptr;
    return static_cast<bool>(run->fileOwned(sub, change));
}

namespace {
// The piece at a 1-based place of the link's piece list, or none.
CMPosition pieceAtPlace(const OTPassContext& cx, uint32_t place) {
    OBLinkModel* model = cx.tables.m_model;
    // Places count from 1, so place 1 is index 0. Zero and the two highest values are marks, not
    // places, and give no piece.
    if (!model || !place || place == 0xFFFFFFFFu || place == 0xFFFFFFFEu) return nullptr;
    return model->m_pieces.m_pieces.findIndex(place - 1);
}
}  // namespace

CMPosition cf_runningPieceWZ(const OTPassContext& cx, CMPosition sub) {
    const OBSectionSub* piece = sub ? OBSectionSubList::at(sub) : nullptr;
    // The mark 0xFFFFFFFE stands for a ROM piece whose m_ramLink names the RAM copy. A piece
    // without the mark, or whose copy is not found, is its own running piece, so a non-null
    // argument never gives null.
    if (!piece || piece->m_romLink != 0xFFFFFFFEu) return sub;
    CMPosition copy = pieceAtPlace(cx, piece->m_ramLink);
    return copy ? copy : sub;
}

CMPosition cf_loadedPieceWZ(const OTPassContext& cx, CMPosition sub) {
    const OBSectionSub* piece = sub ? OBSectionSubList::at(sub) : nullptr;
    // The reverse of cf_runningPieceWZ: in a RAM copy m_romLink is neither mark but the place of
    // the ROM piece, whose records describe the code of both.
    if (!piece || piece->m_romLink == 0xFFFFFFFFu || piece->m_romLink == 0xFFFFFFFEu) return sub;
    CMPosition rom = pieceAtPlace(cx, piece->m_romLink);
    return rom ? rom : sub;
}

const OFFINF_WZ* cf_moveOfWZ(const OFFINF_WZ* r) {
    const JSRINF_WZ* j = isJump(r) ? jumpOf(r) : nullptr;
    return j ? j->jsr_movoffp : nullptr;
}

uint32_t cf_ownRelocationWZ(const OFFINF_WZ* r, bool qc) {
    if (!r || !r->off_infptr) return 0;
    if (r->off_kind == OFFWZ_MOV) return static_cast<const MOVINF_WZ*>(r->off_infptr)->mov_reltbl_posp;
    if (!isJump(r)) return 0;
    // The jump data has a different layout for the two families behind the same untyped pointer,
    // so qc must match the family of the record; a wrong flag reads the field from the wrong
    // place.
    return qc ? static_cast<const JSRINF_QC*>(r->off_infptr)->jsr_reltbl_posp : jumpOf(r)->jsr_reltbl_posp;
}

CODCH* cf_newChangeWZ() {
    auto* change = oc_make<CODCH>(0);
    // The failure is reported here, but null still goes back, so the caller has to test for it.
    if (!change) CMMessage::instance().putMessage(3320);
    return change;
}

void cf_freeChangeWZ(CODCH* change) { std::free(change); }

// Never gives 0, so a caller may subtract 1 to get the padding reserve.
uint32_t cf_largestAlignWZ(const OTPassContext& cx) { return cx.globals.m_largestAlign ? cx.globals.m_largestAlign : 1; }

void OTCFOptWZ::optimizeDepOnCpu_inOBS(OTUdTree& tree, SCT_SUB_OPT* record) { cf_walkSubWZ(m_cx, *this, tree, record); }
