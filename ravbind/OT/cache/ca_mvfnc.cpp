// The cache pass's walks in arrangement order (the groups in list order, the
// members of each in theirs) and its lookups of the section and piece records.
#include <cstdlib>

#include "CD/cd_access.h"
#include "CD/cd_linkopts.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OT/cache/ca_main.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/ca_mvfnc";
}

RARNGFNCINF* caGetNextFnc(const RARNGFNCINF* function) {
    oc_poll();
    if (function->next_tblp) return function->next_tblp;
    const RARNGMNGINF* group = function->rarngfnc_mngp;
    return group && group->nexttblp ? group->nexttblp->rarngfnctblp : nullptr;
}

RARNGFNCINF* caGetPrevFnc(const RARNGFNCINF* function) {
    oc_poll();
    if (function->prev_tblp) return function->prev_tblp;
    const RARNGMNGINF* group = function->rarngfnc_mngp;
    return group && group->prevtblp ? ca_last_fnc_of_mng(group->prevtblp) : nullptr;
}

RARNGFNCINF* caGetFirstFncOfSection(const OTPassContext& cx, const OBSection* section) {
    for (RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp)
        for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            oc_poll();
            const RARNG_SUB* piece = f->rarngfnc_rarngsub_tblp;
            if (piece && piece->sub_rarngsct && piece->sub_rarngsct->sct_clp == section) return f;
        }
    return nullptr;
}

RARNG_SUB* ca_get_rarng_subp(const OTPassContext& cx, CMPosition piecePos) {
    for (RARNG_SCT* t = cx.cache.sections; t; t = t->sct_nexttblp)
        for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) {
            oc_poll();
            if (!r->sub_pos) {
                oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
                return nullptr;
            }
            if (r->sub_pos == piecePos) return r;
        }
    oc_internal("8803", kSource, __LINE__, "ca_get_rarng_subp()", "RARNG_SUB table not found");
    return nullptr;
}

RARNG_SCT* ca_get_rarng_sctp(const OTPassContext& cx, const OBSection* section) {
    for (RARNG_SCT* t = cx.cache.sections; t; t = t->sct_nexttblp)
        if (t->sct_clp == section) return t;
    oc_internal("8804", kSource, __LINE__, "ca_get_rarng_sctp()", "RARNG_SCT table not found");
    return nullptr;
}

OBSection* caGetFncSection(const RARNGFNCINF* function) {
    const RARNG_SUB* piece = function->rarngfnc_rarngsub_tblp;
    if (!piece || !piece->sub_pos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return nullptr;
    }
    const OBSectionSub* sub = SUB_AT(piece->sub_pos);
    return sub ? sub->m_owner : nullptr;
}

// --- Offsets, pieces and sections after a move.

namespace {
uint32_t roundUp(uint32_t value, uint32_t align) {
    if (align <= 1) return value;
    uint32_t rest = value % align;
    return rest ? value + (align - rest) : value;
}

RARNG_SCT* sectionRecordOf(const RARNGFNCINF* f) {
    return f->rarngfnc_rarngsub_tblp ? f->rarngfnc_rarngsub_tblp->sub_rarngsct : nullptr;
}

// The section placed as the RAM copy of a section that has one.
OBSection* ramCounterpart(const OTPassContext& cx, const OBSection* section) {
    const OBLinkModel* model = cx.tables.m_model;
    if (!model || section->m_romLink != 0xFFFFFFFEu || !section->m_ramLink) return nullptr;
    return static_cast<OBSection*>(model->m_sections.m_sections.getAtIndex(section->m_ramLink - 1));
}

bool entryOf(const OBSection* section, CMPosition& entry) {
    CMPosition group = nullptr;
    entry = nullptr;
    return section && ob_startList().findEntry(section, group, entry) && entry;
}
}  // namespace

uint32_t caCalcFwdGap(const RARNGFNCINF* function, uint32_t offset, const RARNG_SCT* section, int recompute) {
    if (function->inf & RARNGFNC_ABS_GAP) return function->rarngfnc_fwd_gap_size;
    if (function->inf & RARNGFNC_LTR_MDL) return 0;
    uint32_t address = section->sct_addr + offset;
    uint32_t align = recompute == 1 ? section->sct_aln : function->rarngfnc_rarngsub_tblp->rang_sub_aln;
    if (align == 0) align = 1;
    if (function->inf & RARNGFNC_LITRTBL) {
        if (function->rarngfnc_size == 0) return 0;
        const RARNGFNCINF* prev = caGetPrevFnc(function);
        // A literal entry keeps the alignment of its width, unless it starts
        // the pool behind a function in a piece of a larger alignment.
        uint32_t unit = align > 4 && prev && !(prev->inf & RARNGFNC_LITRTBL) ? align : function->rarngfnc_org_size;
        return roundUp(address, unit ? unit : 1) - address;
    }
    uint32_t gap = (align - address % align) % align;
    if (function->inf & RARNGFNC_ODDALIGN) gap = gap == 0 ? 2 : 0;
    return gap;
}

void caSetFwdGap(RARNGFNCINF* function, int recompute) {
    RARNG_SCT* section = sectionRecordOf(function);
    uint32_t gap = caCalcFwdGap(function, function->rarngfnc_offset, section, recompute);
    const RARNGFNCINF* prev = caGetPrevFnc(function);
    if (recompute == 0 && prev && prev->rarngfnc_rarngsub_tblp == function->rarngfnc_rarngsub_tblp) {
        function->rarngfnc_fwd_gap_size = gap;
    } else {
        function->rarngfnc_fwd_gap_size = 0;
        if (prev && sectionRecordOf(prev) != section) gap = 0;
    }
    if (!(function->inf & RARNGFNC_ABS)) function->rarngfnc_offset += gap;
}

void caRecalcInmodlOffset(RARNGFNCINF* function) {
    const RARNGFNCINF* base = caGetPrevFnc(function);
    while (base && (base->inf & RARNGFNC_LITRTBL)) {
        oc_poll();
        base = caGetPrevFnc(base);
    }
    if (base)
        function->rarngfnc_offset = base->rarngfnc_offset - base->rarngfnc_org_offset + function->rarngfnc_org_offset;
}

void caAlignSectionSize(RARNG_SCT* section, uint32_t align) {
    if (align >= 16) section->sct_size = roundUp(section->sct_size, align);
}

void caRecalcFncOffsets(const OTPassContext& cx, RARNGMNGINF* group, RARNGFNCINF* b1, RARNGFNCINF* b2, RARNGFNCINF* b3,
                        int mode) {
    if (!group || !group->rarngfnctblp) return;
    if (mode == 2 && b1 && b2) {
        const RARNGMNGINF* after = b2->rarngfnc_mngp ? b2->rarngfnc_mngp->nexttblp : nullptr;
        b1 = after ? after->rarngfnctblp : nullptr;
    }
    RARNGFNCINF* cur = group->rarngfnctblp;
    RARNGFNCINF* prev = caGetPrevFnc(cur);
    while (prev && (prev->inf & RARNGFNC_LTR_MDL)) {
        oc_poll();
        prev = caGetPrevFnc(prev);
    }
    uint32_t running = 0;
    if (prev && caGetFncSection(prev) == caGetFncSection(cur)) running = prev->rarngfnc_offset + prev->rarngfnc_size;
    RARNG_SCT* current = sectionRecordOf(cur);
    CMPosition entry = nullptr;
    if (!current || !entryOf(current->sct_clp, entry)) {
        oc_internal("8805", kSource, __LINE__, "caRecalcFncOffsets()", "OBStart table not found");
        return;
    }
    for (bool first = true; entry; entry = entry->m_next, first = false) {
        oc_poll();
        OBSection* section = OBStartManage::at(entry)->m_section;
        if (!section) continue;
        if (!first) {
            // A later section of the start group, from its first record; one
            // without records keeps its size.
            cur = caGetFirstFncOfSection(cx, section);
            running = cur ? 0 : section->m_size;
            current = cur ? sectionRecordOf(cur) : nullptr;
        }
        uint32_t align = 2;
        while (cur && current && sectionRecordOf(cur) == current) {
            oc_poll();
            if (cur->inf & RARNGFNC_LTR_MDL) {
                caRecalcInmodlOffset(cur);
            } else {
                if (!(cur->inf & RARNGFNC_ABS)) cur->rarngfnc_offset = running;
                int recompute = cur == b1 || cur == b2 || cur == b3 ||
                                (prev && prev->rarngfnc_rarngsub_tblp != cur->rarngfnc_rarngsub_tblp);
                caSetFwdGap(cur, recompute);
                align = cur->rarngfnc_rarngsub_tblp->rang_sub_aln;
                running = cur->rarngfnc_offset + cur->rarngfnc_size;
            }
            prev = cur;
            cur = caGetNextFnc(cur);
        }
        caRecalcRsec(cx, section, running, align);
    }
}

void caRecalcRsec(const OTPassContext& cx, OBSection* section, uint32_t end, uint32_t align) {
    CMPosition entry = nullptr;
    if (!entryOf(section, entry)) {
        oc_internal("8807", kSource, __LINE__, "caRecalcRsec()", "OBStart table not found");
        return;
    }
    RARNG_SCT* r = ca_get_rarng_sctp(cx, section);
    if (!r) return;
    r->sct_size = end;
    caAlignSectionSize(r, align);
    if (OBSection* ram = ramCounterpart(cx, section)) caRecalcRsec(cx, ram, r->sct_size, align);
    // The sections behind it in its start group follow it.
    uint32_t pos = r->sct_addr + r->sct_size;
    const RARNG_SCT* before = r;
    for (CMPosition e = entry->m_next; e; e = e->m_next) {
        oc_poll();
        OBSection* next = OBStartManage::at(e)->m_section;
        if (!next) continue;
        RARNG_SCT* n = ca_get_rarng_sctp(cx, next);
        if (!n) return;
        pos = roundUp(pos, before->sct_aln > n->sct_aln ? before->sct_aln : n->sct_aln);
        if (OBSection* ram = ramCounterpart(cx, next))
            if (RARNG_SCT* copy = ca_get_rarng_sctp(cx, ram)) copy->sct_addr += pos - n->sct_addr;
        n->sct_addr = pos;
        pos += n->sct_size;
        before = n;
    }
}

void caRecalcSubRange(RARNGFNCINF* function) {
    RARNG_SUB* piece = function->rarngfnc_rarngsub_tblp;
    piece->rang_sub_off = function->rarngfnc_offset;
    if (!(function->inf & RARNGFNC_OBJ_C)) return;
    uint32_t size = function->rarngfnc_size;
    for (const RARNGFNCINF* n = caGetNextFnc(function); n; n = caGetNextFnc(n)) {
        oc_poll();
        if (n->rarngfnc_rarngsub_tblp == piece) {
            if (!(n->inf & RARNGFNC_LTR_MDL)) size = n->rarngfnc_offset + n->rarngfnc_size - function->rarngfnc_offset;
            continue;
        }
        // The fill up to the next piece of the section belongs to a piece of a
        // larger alignment.
        if (piece->rang_sub_aln > 4 && n->rarngfnc_rarngsub_tblp->sub_rarngsct == piece->sub_rarngsct)
            size = n->rarngfnc_offset - function->rarngfnc_offset;
        break;
    }
    piece->rang_sub_size = size;
}

void caRecalcRsub(const OTPassContext& cx, RARNGFNCINF* function) {
    RARNGFNCINF* cur = function;
    for (RARNGFNCINF* p = caGetPrevFnc(cur); p && p->rarngfnc_rarngsub_tblp == cur->rarngfnc_rarngsub_tblp;
         p = caGetPrevFnc(p)) {
        oc_poll();
        cur = p;
    }
    const RARNG_SCT* t = sectionRecordOf(cur);
    CMPosition entry = nullptr;
    if (!t || !entryOf(t->sct_clp, entry)) {
        oc_internal("8806", kSource, __LINE__, "caRecalcRsub()", "OBStart table not found");
        return;
    }
    for (bool first = true; entry; entry = entry->m_next, first = false) {
        oc_poll();
        OBSection* section = OBStartManage::at(entry)->m_section;
        if (!section) continue;
        if (!first) cur = caGetFirstFncOfSection(cx, section);
        while (cur && caGetFncSection(cur) == section) {
            oc_poll();
            caRecalcSubRange(cur);
            const RARNG_SUB* piece = cur->rarngfnc_rarngsub_tblp;
            while (cur && cur->rarngfnc_rarngsub_tblp == piece) cur = caGetNextFnc(cur);
        }
    }
}

// --- Whether a boundary may be opened and a section may grow.

int ca_can_split(const RARNGFNCINF* front, const RARNGFNCINF* behind) {
    if (!behind) return 1;
    if (behind->inf & RARNGFNC_ABS) return 0;
    if (!front) return 1;
    return front->rarngfnc_rarngsub_tblp == behind->rarngfnc_rarngsub_tblp && (front->inf & RARNGFNC_NOT_MOVE) &&
                   (behind->inf & RARNGFNC_NOT_MOVE)
               ? 0
               : 1;
}

int caCheckSectionSize(const OTPassContext& cx, int64_t growth, const OBSection* section) {
    if (!section) return 1;
    CMPosition group = nullptr, entry = nullptr;
    if (!ob_startList().findEntry(section, group, entry) || !entry) {
        oc_internal("8808", kSource, __LINE__, "caCheckSectionSize()", "OBStart table not found");
        return 0;
    }
    const RARNG_SCT* r = ca_get_rarng_sctp(cx, section);
    if (!r) return 0;
    int64_t start = OBStartList::groupAt(group)->m_address;
    int64_t end = int64_t{r->sct_addr} + r->sct_size + growth;
    for (CMPosition e = entry->m_next; e; e = e->m_next) {
        oc_poll();
        const OBSection* next = OBStartManage::at(e)->m_section;
        if (!next) continue;
        const RARNG_SCT* n = ca_get_rarng_sctp(cx, next);
        if (!n) return 0;
        int64_t align = n->sct_aln ? n->sct_aln : 1;
        end = (end + align - 1) / align * align + n->sct_size;
    }
    // The group may not run into a group placed behind it.
    for (CMPosition g = group->m_next; g; g = g->m_next) {
        oc_poll();
        int64_t address = OBStartList::groupAt(g)->m_address;
        if (address > start && address < end) return 0;
    }
    CDCpuCommand* cpu = cd_cpuCommand();
    CMPosition p = cpu && cpu->m_stored == 1 ? cpu->getTopSpace() : nullptr;
    if (!p) return 1;
    while (p) {
        oc_poll();
        const CDCpuArea* a = cpu->getNextSpace(p);
        if (!a || a->m_kind == 0xFFFF) continue;
        int64_t from = a->start(), to = a->end();
        if (start >= from && start <= to && end >= from && end <= to) return 1;
    }
    return 0;
}

int ca_check_section_growth(const OTPassContext& cx, int64_t growth, const OBSection* section) {
    if (!caCheckSectionSize(cx, growth, section)) return 0;
    const OBLinkModel* model = cx.tables.m_model;
    if (!model) return 1;
    if (section->m_romLink == 0xFFFFFFFEu) {
        if (OBSection* ram = ramCounterpart(cx, section); ram && !caCheckSectionSize(cx, growth, ram)) return 0;
        return 1;
    }
    // A RAM copy: its ROM section grows with it.
    if (section->m_romLink == 0 || section->m_romLink == 0xFFFFFFFFu) return 1;
    return caCheckSectionSize(
        cx, growth, static_cast<const OBSection*>(model->m_sections.m_sections.getAtIndex(section->m_romLink - 1)));
}

// --- The group move on the tables: the relinking of the moved run and the
// piece records around its seams.

namespace {
// Whether record a comes in front of record b in arrangement order (b is
// searched from a on).
bool inFront(const RARNGFNCINF* a, const RARNGFNCINF* b) {
    for (const RARNGFNCINF* f = a ? caGetNextFnc(a) : nullptr; f; f = caGetNextFnc(f)) {
        oc_poll();
        if (f == b) return true;
    }
    return false;
}

const RARNG_SCT* sectionOf(const RARNGFNCINF* f) {
    return f && f->rarngfnc_rarngsub_tblp ? f->rarngfnc_rarngsub_tblp->sub_rarngsct : nullptr;
}

void unlinkFromGroups(const OTPassContext& cx, RARNGMNGINF* g) {
    CAState& st = cx.cache;
    if (g->prevtblp) g->prevtblp->nexttblp = g->nexttblp;
    else if (st.groups == g) st.groups = g->nexttblp;
    if (g->nexttblp) g->nexttblp->prevtblp = g->prevtblp;
    g->prevtblp = g->nexttblp = nullptr;
}

// The last record of the run of records, from a piece record on, whose size
// before the pass was 0 (the record itself when none follows), never going
// past a stop record.
RARNG_SUB* lastOfEmptyRun(RARNG_SUB* r, const RARNG_SUB* stop) {
    while (r->sub_nexttblp && r->sub_nexttblp != stop && r->sub_nexttblp->rang_sub_org_size == 0) {
        oc_poll();
        r = r->sub_nexttblp;
    }
    return r;
}

// Gives every record of a chain to a group; the chain's last record.
RARNGFNCINF* adoptChain(RARNGFNCINF* head, RARNGMNGINF* g) {
    RARNGFNCINF* last = head;
    for (RARNGFNCINF* f = head; f; f = f->next_tblp) {
        oc_poll();
        f->rarngfnc_mngp = g;
        last = f;
    }
    return last;
}

// The run of records from b on goes into group ga, in front of its records
// (mode 1) or behind them.
void spliceRun(RARNGMNGINF* ga, RARNGFNCINF* b, int mode) {
    RARNGFNCINF* last = adoptChain(b, ga);
    if (mode == 1) {
        last->next_tblp = ga->rarngfnctblp;
        if (ga->rarngfnctblp) ga->rarngfnctblp->prev_tblp = last;
        b->prev_tblp = nullptr;
        ga->rarngfnctblp = b;
    } else {
        RARNGFNCINF* end = ca_last_fnc_of_mng(ga);
        if (end) end->next_tblp = b;
        else ga->rarngfnctblp = b;
        b->prev_tblp = end;
    }
}
}  // namespace

void ca_relink_group(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, int mode) {
    RARNGMNGINF* ga = a->rarngfnc_mngp;
    RARNGMNGINF* gb = b->rarngfnc_mngp;
    if (!ga || !gb || ga == gb) return;
    // The literal entries travel in the blocks of the functions that hold
    // them, so that no literal record stays behind the run here; the loads
    // that a cut parts from their entries get copies when the pieces are cut.
    spliceRun(ga, b, mode);
    gb->rarngfnctblp = nullptr;
    unlinkFromGroups(cx, gb);
    ca_release(cx, gb);
}

RARNGFNCINF* ca_literal_steps(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, int mode) {
    ca_fix_target_literals(cx, a, mode);
    RARNGFNCINF* staying = ca_split_moved_literals(cx, b);
    if (RARNGFNCINF* passed = ca_fix_passed_literals(cx, a, b, mode)) {
        RARNGFNCINF* end = staying;
        while (end && end->next_tblp) {
            oc_poll();
            end = end->next_tblp;
        }
        if (end) {
            end->next_tblp = passed;
            passed->prev_tblp = end;
        } else {
            staying = passed;
        }
    }
    ca_redirect_copies(staying);
    ca_fix_moved_literals(cx, b);
    return staying;
}

void ca_relink_group_with_literals(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, int mode) {
    RARNGMNGINF* ga = a->rarngfnc_mngp;
    RARNGMNGINF* gb = b->rarngfnc_mngp;
    if (!ga || !gb || ga == gb) return;
    ca_relink_behind_steps(cx, a, b, mode, ca_literal_steps(cx, a, b, mode));
}

void ca_relink_behind_steps(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, int mode, RARNGFNCINF* staying) {
    RARNGMNGINF* ga = a->rarngfnc_mngp;
    RARNGMNGINF* gb = b->rarngfnc_mngp;
    if (!ga || !gb || ga == gb) return;
    // The record in front of the run, taken after the steps.
    RARNGFNCINF* p = caGetPrevFnc(b);
    RARNGMNGINF* front = gb->prevtblp;
    if (staying && !(p && front)) {
        // Nothing stands in front of the run: its group keeps the records
        // that stay, and the run leaves it.
        RARNGFNCINF* last = adoptChain(staying, gb);
        spliceRun(ga, b, mode);
        staying->prev_tblp = nullptr;
        last->next_tblp = nullptr;
        gb->rarngfnctblp = staying;
        return;
    }
    ca_relink_group(cx, a, b, mode);
    if (!staying) return;
    RARNGFNCINF* end = adoptChain(staying, front);
    end->next_tblp = p->next_tblp;
    if (p->next_tblp) p->next_tblp->prev_tblp = end;
    p->next_tblp = staying;
    staying->prev_tblp = p;
}

RARNG_SUB* ca_split_sub(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, const RARNGFNCINF* c,
                        const RARNGFNCINF* d) {
    if (!a || !b) return nullptr;
    while (a->next_tblp && a->next_tblp != d) {
        oc_poll();
        a = a->next_tblp;
    }
    RARNG_SUB* s = a->rarngfnc_rarngsub_tblp;
    if (!s || b->rarngfnc_rarngsub_tblp != s) return nullptr;
    CAState& st = cx.cache;
    if (st.cutPieceAt) {
        // The link's piece is cut at b: the records behind the cut follow
        // their code into the new piece.
        RARNG_SUB* n = st.cutPieceAt(s, b);
        if (n) n->rang_sub_inf |= RANG_SUB_NEWTBL | RANG_SUB_UPDATE | RANG_SUB_MODIFY;
        return n;
    }
    s->rang_sub_inf |= RANG_SUB_UPDATE | RANG_SUB_MODIFY;
    auto* n = oc_make<RARNG_SUB>();
    if (!n) return nullptr;
    *n = *s;
    n->rang_sub_inf |= RANG_SUB_NEWTBL;
    n->sub_nexttblp = nullptr;
    for (RARNGFNCINF* f = b; f && f != c && sectionOf(f) == s->sub_rarngsct; f = caGetNextFnc(f)) {
        oc_poll();
        if (f->rarngfnc_rarngsub_tblp == s) f->rarngfnc_rarngsub_tblp = n;
    }
    return n;
}

void ca_replace_sub(RARNG_SUB* old, RARNG_SUB* made, RARNGFNCINF* record, const RARNGFNCINF* stop) {
    for (RARNGFNCINF* f = record; f && f != stop; f = f->next_tblp) {
        oc_poll();
        if (f->rarngfnc_rarngsub_tblp == old) f->rarngfnc_rarngsub_tblp = made;
    }
}

void ca_relink_sub_chain(RARNGFNCINF* r) {
    if (!r || !r->rarngfnc_rarngsub_tblp) return;
    RARNG_SUB* s = r->rarngfnc_rarngsub_tblp;
    for (const RARNGFNCINF* f = caGetPrevFnc(r); f; f = caGetPrevFnc(f)) {
        oc_poll();
        RARNG_SUB* p = f->rarngfnc_rarngsub_tblp;
        if (p == s) continue;
        if (p && p->sub_rarngsct == s->sub_rarngsct) lastOfEmptyRun(p, s)->sub_nexttblp = s;
        break;
    }
    RARNG_SUB* q = nullptr;
    for (const RARNGFNCINF* f = caGetNextFnc(r); f; f = caGetNextFnc(f)) {
        oc_poll();
        if (f->rarngfnc_rarngsub_tblp == s) continue;
        q = f->rarngfnc_rarngsub_tblp;
        break;
    }
    RARNG_SUB* e = lastOfEmptyRun(s, q);
    e->sub_nexttblp = q && q->sub_rarngsct == s->sub_rarngsct ? q : nullptr;
}

void ca_split_subs_at_seams(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, RARNGMNGINF* pb) {
    // Offsets grow along the arrangement order inside a section, so that
    // "in front of" stands for the smaller offset.
    const RARNGMNGINF* ga = a->rarngfnc_mngp;
    RARNGFNCINF* x = inFront(b, a) ? a : (ga && ga->nexttblp ? ga->nexttblp->rarngfnctblp : nullptr);
    RARNGFNCINF* p = caGetPrevFnc(b);
    const RARNGMNGINF* behindPb = pb ? pb->nexttblp : cx.cache.groups;
    RARNGFNCINF* y = behindPb ? behindPb->rarngfnctblp : nullptr;
    RARNGFNCINF* z = pb ? ca_last_fnc_of_mng(pb) : nullptr;
    RARNGFNCINF* l = b;
    while (l->next_tblp && l->next_tblp != a) {
        oc_poll();
        l = l->next_tblp;
    }
    // The new place, front; then the old place, behind and in front.
    RARNG_SUB* n = ca_split_sub(cx, p, x, nullptr, b);
    if (n && p && sectionOf(p) == sectionOf(b) &&
        !(y && sectionOf(y) == sectionOf(p) && (y == a || inFront(y, a))))
        ca_replace_sub(p->rarngfnc_rarngsub_tblp, n, b, a);
    ca_split_sub(cx, l, y, b, x);
    ca_split_sub(cx, z, b, x, nullptr);
    // The section's first piece record: that of the first of them.
    RARNG_SCT* t = const_cast<RARNG_SCT*>(sectionOf(b));
    RARNGFNCINF* const seams[] = {p, b, l, x, z, y};
    if (t) {
        bool first = false;
        RARNGFNCINF* front = nullptr;
        for (RARNGFNCINF* f : seams) {
            if (!f || sectionOf(f) != t) continue;
            if (f->rarngfnc_rarngsub_tblp == t->rangsub_tblp) first = true;
            if (!front || inFront(f, front)) front = f;
        }
        if (first && front) t->rangsub_tblp = front->rarngfnc_rarngsub_tblp;
    }
    for (RARNGFNCINF* f : seams) ca_relink_sub_chain(f);
}

RARNG_SUB* ca_take_empty_subs(RARNG_SCT* section) {
    RARNG_SUB *out = nullptr, **tail = &out;
    if (!section) return nullptr;
    for (RARNG_SUB** at = &section->rangsub_tblp; *at;) {
        oc_poll();
        RARNG_SUB* r = *at;
        if (r->rang_sub_size != 0) {
            at = &r->sub_nexttblp;
            continue;
        }
        *at = r->sub_nexttblp;
        r->sub_nexttblp = nullptr;
        *tail = r;
        tail = &r->sub_nexttblp;
    }
    return out;
}

void ca_put_back_empty_subs(RARNG_SUB* chain) {
    if (!chain || !chain->sub_rarngsct) return;
    RARNG_SUB* last = chain;
    for (RARNG_SUB* r = chain; r; r = r->sub_nexttblp) {
        r->rang_sub_off = 0;
        last = r;
    }
    last->sub_nexttblp = chain->sub_rarngsct->rangsub_tblp;
    chain->sub_rarngsct->rangsub_tblp = chain;
}
