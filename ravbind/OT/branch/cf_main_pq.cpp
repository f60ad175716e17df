// The PQ branch optimizer's candidates, decisions and change records.
#include "OT/branch/cf_main_pq.h"

#include <cstring>

#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_check.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "OT/cf_main";

void internal(const char* code, unsigned long line, const char* reason, const char* method) {
    oc_internal(code, kSource, line, reason, method);
}

bool live(const OFFINF_QC* r) { return r && !(r->off_flg & 0x01); }
bool isJump(const OFFINF_QC* r) { return r && r->off_kind == OFFWZ_BRANCH; }
JSRINF_QC* jumpOf(const OFFINF_QC* r) { return r ? static_cast<JSRINF_QC*>(r->off_infptr) : nullptr; }
bool jumpDeleted(const JSRINF_QC* j) { return j->jsr_spare[0] & 0x01; }
bool conditional(uint8_t id) { return id >= 3 && id <= 16; }

// The slot of the condition opposite to a conditional id's, by id - 3.
const uint8_t kOppositeSlot[14] = {7, 8, 9, 10, 11, 12, 13, 0, 1, 2, 3, 4, 5, 6};
}  // namespace

OTCFOptQC::OTCFOptQC(const OTPassContext& cx) : m_cx(cx) {
    resetCandidate();
    initTemplates();
}

void OTCFOptQC::initTemplates() {
    static const Template kTemplates[20] = {
        {3, {0x68, 0x00}, 2, 2},        {4, {0x6A, 0x00}, 2, 2},
        {5, {0x69, 0x00}, 2, 2},        {6, {0x6F, 0x00}, 2, 2},
        {7, {0x7D, 0xCA, 0x00}, 3, 2},  {8, {0x7D, 0xCC, 0x00}, 3, 2},
        {9, {0x7D, 0xC9, 0x00}, 3, 2},  {10, {0x6C, 0x00}, 2, 2},
        {11, {0x6E, 0x00}, 2, 2},       {12, {0x6D, 0x00}, 2, 2},
        {13, {0x6B, 0x00}, 2, 2},       {14, {0x7D, 0xCE, 0x00}, 3, 2},
        {15, {0x7D, 0xC8, 0x00}, 3, 2}, {16, {0x7D, 0xCD, 0x00}, 3, 2},
        {17, {0x60}, 1, 1},             {17, {0xFE, 0x00}, 2, 2},
        {17, {0xF4, 0x00, 0x00}, 3, 3}, {17, {0xFC, 0x00, 0x00, 0x00}, 4, 4},
        {20, {0xF5, 0x00, 0x00}, 3, 3}, {20, {0xFD, 0x00, 0x00, 0x00}, 4, 4},
    };
    std::memcpy(m_templates, kTemplates, sizeof m_templates);
}

void OTCFOptQC::resetCandidate() {
    m_candidate = nullptr;
    m_toDelete = nullptr;
    m_newSlot = -1;
    m_folded = nullptr;
    m_changeKind = CHANGE_NONE;
    m_direction = 0;
}

// --- What the decisions ask of the link.

uint32_t OTCFOptQC::subOffsetOf(const OFFINF_QC* r) {
    return oc_obtoseoff_byPos(r->objfil_posp, r->obsecsub_posp, r->secoffset);
}

uint32_t OTCFOptQC::addressOf(CMPosition sub, uint32_t offset) { return oc_offset_to_abs(m_cx, sub, offset); }

uint32_t OTCFOptQC::getBetweenAlign(uint32_t offset1, uint32_t offset2, CMPosition sub1, CMPosition sub2) {
    OTUtility* u = OTUtility::instance(m_cx);
    int32_t a = u ? u->getBetweenAlign(offset1, offset2, sub1 ? OBSectionSubList::at(sub1) : nullptr,
                                       sub2 ? OBSectionSubList::at(sub2) : nullptr)
                  : 1;
    return a > 1 ? static_cast<uint32_t>(a) : 1;
}

uint32_t OTCFOptQC::subAlign(CMPosition sub) {
    const OBSectionSub* s = sub ? OBSectionSubList::at(sub) : nullptr;
    return s ? s->m_align : 0;
}

bool OTCFOptQC::compiledSub(const OFFINF_QC* r) {
    const OBSectionSub* s = r->secsub_posp ? OBSectionSubList::at(r->secsub_posp) : nullptr;
    for (SCT_SUB_OPT* o = s ? oc_subOptHead(s) : nullptr; o; o = o->sub_opt_nexttblp)
        if (o->sub_opt_obobsub_posp == r->obsecsub_posp) return o->sub_opt_inf & SUBINF_COMPILER;
    return false;
}

bool OTCFOptQC::keepsLongForms(const OFFINF_QC* r) {
    if (!r->objfil_posp) {
        internal("8870", __LINE__, "Position is NULL", "OBF_AT");
        return true;
    }
    const MDL_OPT* m = oc_getMdlOpt(OBObjectFileList::at(r->objfil_posp));
    return !m || (m->mdl_cmpl_switch & 0x01);
}

std::vector<JSRINF_QC*> OTCFOptQC::jumpListsOf(CMPosition sub) {
    std::vector<JSRINF_QC*> lists;
    for (SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(sub)); r; r = r->sub_opt_nexttblp)
        if (void* head = *in_PQ_JSR_List(r).head) lists.push_back(static_cast<JSRINF_QC*>(head));
    return lists;
}

bool OTCFOptQC::getGapSizeBetweenTwoPoints(CMPosition sub, uint32_t from, uint32_t to, uint32_t* gap) {
    *gap = 0;
    if (!sub) {
        internal("8770", __LINE__, "OBSectionSub not found", "getGapSizeBetweenTwoPoints()");
        return false;
    }
    // A RAM copy's gaps are the records of its ROM piece.
    SCT_SUB_OPT* record = oc_subOptHead(OBSectionSubList::at(cf_loadedPieceWZ(m_cx, sub)));
    if (!record) return false;
    if (from == to) return true;
    OTUtility* u = OTUtility::instance(m_cx);
    OFFINF_WZ* r = in_WZ_Offinf_Head(record);
    while (u && r) {
        OFFINF_WZ* g = u->getNextGap(from, to - 1, r);
        if (!g) break;
        *gap += g->off_gapsize;
        r = g->next;
    }
    return true;
}

bool OTCFOptQC::getTarget(const OFFINF_QC* p, CMPosition* sub, uint32_t* offset, CMPosition* symbol) {
    if (!p || !live(p) || !isJump(p)) return false;
    if (!targetOfRelocation(m_cx, getTargetRelocation(jumpOf(p)), sub, offset, symbol)) return false;
    // A target in a ROM piece runs at its RAM copy.
    *sub = cf_runningPieceWZ(m_cx, *sub);
    return true;
}

// --- The decisions.

int OTCFOptQC::getInstID(const OFFINF_QC* r) const {
    const JSRINF_QC* j = jumpOf(r);
    if (j)
        for (int s = 0; s < 20; ++s)
            if (m_templates[s].id == j->jsr_code && m_templates[s].code == j->jsr_attribute) return s;
    internal("8771", __LINE__, "JSRINF_QC is not correct ", "getInstID");
    return -1;
}

uint32_t OTCFOptQC::fieldOffset(const JSRINF_QC* j) {
    const uint8_t id = j->jsr_code;
    if ((id >= 7 && id <= 9) || (id >= 14 && id <= 16)) return 2;
    if (id == 17 && j->jsr_attribute == 1) return 0;
    return 1;
}

bool OTCFOptQC::checkForbid(const OFFINF_QC* r) {
    if (!r || !live(r) || !isJump(r)) return false;
    const JSRINF_QC* j = jumpOf(r);
    if (!j) {
        internal("8771", __LINE__, "OFFINF_QC is not correct", "checkForbid");
        return false;
    }
    return (j->jsr_code >= 3 && j->jsr_code <= 17) || j->jsr_code == 20;
}

OFFINF_QC* OTCFOptQC::getSkippedBranch(OFFINF_QC* p) {
    const JSRINF_QC* j = jumpOf(p);
    if (!live(p) || !isJump(p) || !j || !compiledSub(p) || !conditional(j->jsr_code) || !j->jsr_reltbl_posp)
        return nullptr;
    OFFINF_QC* q = p->next;
    const JSRINF_QC* k = jumpOf(q);
    if (!live(q) || !isJump(q) || !k || k->jsr_code != 17 || q->secoffset != p->secoffset + p->off_gapsize)
        return nullptr;
    CMPosition sub = nullptr, symbol = nullptr;
    uint32_t offset = 0;
    if (!getTarget(p, &sub, &offset, &symbol) || sub != p->secsub_posp) return nullptr;
    return offset == subOffsetOf(q) + q->off_gapsize ? q : nullptr;
}

uint32_t OTCFOptQC::getTargetRelocation(const JSRINF_QC* j) const {
    return j && !jumpDeleted(j) ? j->jsr_reltbl_posp : 0;
}

bool OTCFOptQC::checkBranchLength(const OFFINF_QC* p, uint16_t* direction, uint32_t* distance) {
    const JSRINF_QC* j = jumpOf(p);
    if (!live(p) || !isJump(p) || !j || !getTargetRelocation(j)) return false;
    CMPosition sub = nullptr, symbol = nullptr;
    uint32_t offset = 0;
    if (!getTarget(p, &sub, &offset, &symbol)) return false;
    uint32_t source = addressOf(cf_runningPieceWZ(m_cx, p->secsub_posp), subOffsetOf(p) + fieldOffset(j));
    uint32_t to = addressOf(sub, offset);
    if (source >= to) *direction = 1, *distance = source - to;
    else *direction = 0, *distance = to - source;
    return true;
}

bool OTCFOptQC::checkOpSize_S(uint32_t distance, const OFFINF_QC* p) {
    const JSRINF_QC* j = jumpOf(p);
    if (!j || j->jsr_code != 17) return false;
    const bool short1 = j->jsr_attribute == 1;
    if (!short1 && (keepsLongForms(p) || m_speedSelected == 1)) return false;
    int64_t s = 1 - int64_t{p->off_gapsize} + (short1 ? 0 : 1) + distance;
    if (s < 2 || s > 9) return false;
    CMPosition sub = nullptr, symbol = nullptr;
    uint32_t offset = 0;
    if (!getTarget(p, &sub, &offset, &symbol)) return false;
    int64_t a = getBetweenAlign(subOffsetOf(p), offset, p->secsub_posp, sub);
    return s + a - 1 < 10 && s > a - 1 && s - a + 1 >= 2;
}

uint8_t OTCFOptQC::getSizeClass(uint16_t direction, uint32_t distance, const OFFINF_QC* p) {
    uint64_t sum = uint64_t{distance} + m_largestAlign - 1;
    uint32_t d = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
    if (direction == 0) {
        if (d <= 127) return checkOpSize_S(distance, p) ? 1 : 2;
        if (d <= 32767) return 3;
        if (d <= 0x7FFFF) return 4;
        return 0;
    }
    if (d <= 128) return 2;
    if (d <= 32768) return 3;
    if (d <= 0x80000) return 4;
    return 0;
}

bool OTCFOptQC::reachesWithoutCode(const OFFINF_QC* p, uint16_t direction, uint32_t target, CMPosition targetSub) {
    if (direction != 0) return false;
    const uint32_t e = subOffsetOf(p) + p->off_gapsize;
    const CMPosition source = cf_runningPieceWZ(m_cx, p->secsub_posp);
    uint32_t gap = 0;
    if (targetSub == source) return getGapSizeBetweenTwoPoints(targetSub, e, target, &gap) && e + gap == target;
    const OBSectionSub* from = OBSectionSubList::at(source);
    const OBSectionSub* to = targetSub ? OBSectionSubList::at(targetSub) : nullptr;
    if (!from || !to || from->m_owner != to->m_owner) return false;
    if (!getGapSizeBetweenTwoPoints(source, e, from->m_size, &gap) || e + gap != from->m_size) return false;
    // Every piece between the two is empty.
    bool between = false;
    for (CMPosition q = from->m_owner->m_pieces.getHeadPosition(); q; q = q->m_next) {
        const auto* s = static_cast<const OBSectionSub*>(q->m_data);
        if (s == to) break;
        if (between && s->m_size) return false;
        if (s == from) between = true;
    }
    return getGapSizeBetweenTwoPoints(targetSub, 0, target, &gap) && gap == target;
}

bool OTCFOptQC::chk_Next_S(CMPosition sub, uint32_t offset) {
    if (!sub) {
        internal("8770", __LINE__, "Illegal parameter", "chk_Next_S");
        return true;
    }
    std::vector<JSRINF_QC*> lists = jumpListsOf(sub);
    if (lists.empty()) return true;
    const uint32_t reach = 8 + subAlign(sub);
    for (JSRINF_QC* list : lists) {
        for (JSRINF_QC* j = list; j; j = j->next) {
            oc_poll();
            if (jumpDeleted(j) || j->jsr_attribute != 1) continue;
            const OFFINF_QC* q = j->jsr_offinfp;
            if (!q) continue;
            const uint32_t at = subOffsetOf(q);
            if (at >= offset) return false;
            if (offset - at > reach) continue;
            uint16_t direction = 0;
            uint32_t distance = 0;
            if (reachesWithoutCode(q, 0, offset, sub) || !checkBranchLength(q, &direction, &distance) ||
                (direction == 0 && at + distance > offset))
                return true;
        }
    }
    // No short jump of the sub stands at or behind the offset to tell that
    // the code there may close up: the jump stays.
    return true;
}

bool OTCFOptQC::decideDeletable(const OFFINF_QC* p, uint16_t direction, uint32_t distance) {
    const JSRINF_QC* j = jumpOf(p);
    if (!j || j->jsr_code < 3 || j->jsr_code > 17 || direction != 0) return false;
    CMPosition sub = nullptr, symbol = nullptr;
    uint32_t offset = 0;
    if (!getTarget(p, &sub, &offset, &symbol)) return false;
    const OBSectionSub* from = sub == p->secsub_posp ? nullptr : OBSectionSubList::at(p->secsub_posp);
    const OBSectionSub* to = from ? OBSectionSubList::at(sub) : nullptr;
    bool reaches;
    if (from && to && from->m_owner != to->m_owner)
        reaches = fieldOffset(j) + distance == p->off_gapsize &&
                  getBetweenAlign(subOffsetOf(p), offset, p->secsub_posp, sub) == 1;
    else
        reaches = reachesWithoutCode(p, 0, offset, sub);
    return reaches && !chk_Next_S(p->secsub_posp, subOffsetOf(p));
}

bool OTCFOptQC::decideChgCodeExp(const OFFINF_QC* p, uint32_t distance, uint8_t* newSlot) {
    if (getInstID(p) != 14 || checkOpSize_S(distance, p)) return false;
    *newSlot = 15;
    return true;
}

bool OTCFOptQC::decideChgCodePrs(const OFFINF_QC* p, uint16_t direction, uint32_t distance, uint8_t* newSlot,
                                 const OFFINF_QC* folded) {
    const JSRINF_QC* j = jumpOf(p);
    if (!j || (j->jsr_code != 17 && j->jsr_code != 20)) return false;
    uint8_t r = getSizeClass(direction, distance, p);
    if (r == 0) return false;
    if (j->jsr_code == 20 && r < 3) r = 3;
    if (!folded && r >= j->jsr_attribute) return false;
    if (j->jsr_code == 17 && !folded) {
        if (r > 3) return false;
        *newSlot = static_cast<uint8_t>(14 + r - 1);
        return true;
    }
    if (j->jsr_code == 17) {
        const JSRINF_QC* c = jumpOf(folded);
        if (!c || !conditional(c->jsr_code) || r >= 3) return false;
        *newSlot = kOppositeSlot[c->jsr_code - 3];
        return true;
    }
    if (r != 3) return false;
    *newSlot = 18;
    return true;
}

uint16_t OTCFOptQC::decideChgControl(const OFFINF_QC* p, uint16_t direction, uint32_t distance, uint8_t* newSlot,
                                     const OFFINF_QC* folded) {
    if (!live(p) || !jumpOf(p) || !isJump(p)) return CHANGE_NONE;
    return cf_decideChgControl(
        m_mode, [&] { return decideChgCodeExp(p, distance, newSlot); },
        [&] { return decideDeletable(p, direction, distance); },
        [&] { return decideChgCodePrs(p, direction, distance, newSlot, folded); });
}

OFFINF_QC* OTCFOptQC::findCandidate() { return cf_findCandidateWZ(*this); }

// --- Change records.

void OTCFOptQC::chgBranchRel(OFFINF_QC* r, uint32_t relocation) {
    if (!live(r) || !relocation) {
        internal("8770", __LINE__, "Parameter is null", "chgBranchRel");
        return;
    }
    const JSRINF_QC* j = jumpOf(r);
    const uint8_t id = j ? j->jsr_code : 0, code = j ? j->jsr_attribute : 0;
    uint8_t type = 0;
    uint32_t at = 0;
    if ((id >= 3 && id <= 6) || (id >= 10 && id <= 13)) type = R_PY_DIR_PCREL8, at = 1;
    else if ((id >= 7 && id <= 9) || (id >= 14 && id <= 16)) type = R_PY_DIR_PCREL8, at = 2;
    else if (id == 17 && code == 1) type = R_PY_DIR_PCREL3U, at = 0;
    else if (id == 17 && code == 2) type = R_PY_DIR_PCREL8, at = 1;
    else if ((id == 17 || id == 20) && code == 3) type = R_PY_DIR_PCREL16, at = 1;
    if (!type) {
        internal("8771", __LINE__, "JSRINF_QC is not correct", "chgBranchRel");
        return;
    }
    const uint32_t top = subOffsetOf(r);
    cf_chgBranchRel(m_cx, relocation, type, top + at, top);
}

uint16_t OTCFOptQC::makeCodeDeleteInfo(OFFINF_QC* r, CODCH* change) {
    JSRINF_QC* j = jumpOf(r);
    if (!live(r) || !isJump(r) || !j) return 0;
    change->chg_flg = COD_DEL;
    change->chg_new_sz = 0;
    change->chg_old_sz = r->off_gapsize;
    change->chg_ob_off = r->secoffset;
    change->obf_pos = r->objfil_posp;
    change->chg_rel_posp = 0;
    r->off_flg |= 0x01;
    j->jsr_spare[0] |= 0x01;
    return 1;
}

uint16_t OTCFOptQC::makeCodeEditInfo(CODCH* change) { return cf_makeCodeEditInfo(*this, change); }

CMPosition OTCFOptQC::makeSymbolInAsmObj(const OFFINF_QC* r) { return cf_makeSymbolInAsmObj(*this, r); }

void OTCFOptQC::markGeneratedLabels() { cf_markGeneratedLabels(m_cx, m_labelCount); }

void OTCFOptQC::optimizeDepOnCpu_inOBS(OTUdTree& tree, SCT_SUB_OPT* record) { cf_walkSubWZ(m_cx, *this, tree, record); }
