// The cache pass's trial placement: before a calling pair's groups are moved,
// the records of their section are laid out again as the move would leave
// them, each at a virtual offset, so that the growth of the section and the
// reach of its displacements can be judged without touching the records.
// The virtual offsets live in one table whose entries are reused from one
// trial to the next (a cursor marks how far the current trial got) and freed
// when the arrangement ends.
#include <cstdio>
#include <cstdlib>

#include "CD/cd_executor.h"
#include "CM/cm_message.h"
#include "OB/ob_symbl.h"
#include "OT/cache/ca_main.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/ca_voff";


const RARNG_SCT* sectionRecordOf(const RARNGFNCINF* f) {
    return f && f->rarngfnc_rarngsub_tblp ? f->rarngfnc_rarngsub_tblp->sub_rarngsct : nullptr;
}

const RARNG_SUB* pieceOf(const RARNGFNCINF* f) { return f ? f->rarngfnc_rarngsub_tblp : nullptr; }

bool isLiteral(const RARNGFNCINF* f) { return (f->inf & RARNGFNC_LITRTBL) != 0; }

RARNGFNCINF* firstBehind(const RARNGMNGINF* g) {
    return g && g->nexttblp ? g->nexttblp->rarngfnctblp : nullptr;
}

// Whether a literal record is loaded by a function whose offset lies in
// [from, to).
bool usedBetween(const RARNGFNCINF* literal, uint32_t from, uint32_t to) {
    for (const CALinkNode* n = static_cast<const CALinkNode*>(literal->ltrtofnc_tblp); n; n = n->next)
        if (n->function && n->function->rarngfnc_offset >= from && n->function->rarngfnc_offset < to) return true;
    return false;
}

// Whether a literal record is loaded by a member of a group.
bool usedBy(const RARNGFNCINF* literal, const RARNGMNGINF* g) {
    for (const CALinkNode* n = static_cast<const CALinkNode*>(literal->ltrtofnc_tblp); n; n = n->next)
        if (n->function && n->function->rarngfnc_mngp == g) return true;
    return false;
}

// One trial: the two groups, the mode, the running offset and the state of
// the skip test (1 while the walk is still in the piece that the moved
// group's literal records were taken from).
struct CATrial {
    const OTPassContext& cx;
    const RARNG_SCT* section;
    RARNGMNGINF* ga;
    RARNGMNGINF* gb;
    RARNGFNCINF* a;
    RARNGFNCINF* b;
    int mode;
    uint32_t running = 0;
    int state = 0;
    const RARNGFNCINF* cur = nullptr;
};

// Whether the walk passes over a record: a literal record of the moved
// group's piece that no function at or behind cur loads any more travels
// with the moved group.
bool skipped(const RARNGFNCINF* r, const RARNGFNCINF* cur, int& state) {
    if (state != 1) return false;
    const RARNGFNCINF* last = cur ? ca_last_fnc_of_mng(cur->rarngfnc_mngp) : nullptr;
    if (!last || pieceOf(r) != pieceOf(last)) {
        if (!cur || r->rarngfnc_mngp != cur->rarngfnc_mngp) state = 0;
        return false;
    }
    if (!isLiteral(r)) return false;
    for (const CALinkNode* n = static_cast<const CALinkNode*>(r->ltrtofnc_tblp); n; n = n->next)
        if (n->function && n->function->rarngfnc_offset >= cur->rarngfnc_offset) return false;
    return true;
}

// The literal records behind a group that the functions in front of the
// group behind it load: they stay at the seam.
void placeLiteralsBehind(CATrial& t, const RARNGMNGINF* g) {
    const RARNGFNCINF* last = ca_last_fnc_of_mng(g);
    RARNGFNCINF* first = firstBehind(g);
    if (!last || !first || pieceOf(first) != pieceOf(last)) return;
    t.state = 1;
    for (RARNGFNCINF* r = first; r && pieceOf(r) == pieceOf(last); r = caGetNextFnc(r)) {
        oc_poll();
        if (isLiteral(r) && usedBetween(r, 0, first->rarngfnc_offset)) ca_voff_place(t.cx, r, t.running, 0);
    }
}

// The moved group at its new place: its functions, the literal records its
// functions load, and those of its literal records that stayed behind it.
void placeMovedGroup(CATrial& t) {
    const RARNGFNCINF* before = nullptr;
    for (RARNGFNCINF* r = t.b; r; r = r->next_tblp) {
        oc_poll();
        if (isLiteral(r) && !usedBy(r, t.gb)) continue;
        ca_voff_place(t.cx, r, t.running, !before || pieceOf(before) != pieceOf(r) ? 1 : 0);
        before = r;
    }
    const RARNGFNCINF* last = ca_last_fnc_of_mng(t.gb);
    for (RARNGFNCINF* r = firstBehind(t.gb); r && last; r = caGetNextFnc(r)) {
        oc_poll();
        if (pieceOf(r) != pieceOf(last) && r->rarngfnc_mngp != last->rarngfnc_mngp) break;
        if (isLiteral(r) && usedBy(r, t.gb)) ca_voff_place(t.cx, r, t.running, 0);
    }
}
}  // namespace

void ca_voff_rewind(const OTPassContext& cx) {
    cx.cache.voffCursor = cx.cache.voffs.getHeadPosition();
    cx.cache.voffUsed = 0;
}

CAVOffEntry* ca_voff_alloc(const OTPassContext& cx) {
    CAState& st = cx.cache;
    CAVOffEntry* e = nullptr;
    if (st.voffCursor) {
        // An entry of an earlier trial: nothing of that trial stays in it.
        e = static_cast<CAVOffEntry*>(st.voffCursor->m_data);
        *e = CAVOffEntry{};
        st.voffCursor = st.voffCursor->m_next;
    } else {
        e = oc_make<CAVOffEntry>();
        if (!e) return nullptr;
        if (!st.voffs.addTail(e)) {
            std::free(e);
            CMMessage::instance().putMessage(3320);
            return nullptr;
        }
    }
    ++st.voffUsed;
    return e;
}

void ca_voff_free(const OTPassContext& cx) {
    // No record keeps an entry that is about to go.
    for (RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp)
        for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) f->rarngfnc_voffp = nullptr;
    cx.cache.voffs.freeAll();
    cx.cache.voffCursor = nullptr;
    cx.cache.voffUsed = 0;
}

uint32_t ca_get_voff(const RARNGFNCINF* record) {
    const auto* e = static_cast<const CAVOffEntry*>(record->rarngfnc_voffp);
    // A record the current trial did not place lies where it lies.
    return e && e->record == record ? e->offset : record->rarngfnc_offset;
}

uint32_t ca_voff_used(const OTPassContext& cx) { return cx.cache.voffUsed; }

uint32_t ca_voff_secured(const OTPassContext& cx) { return cx.cache.voffs.getCount(); }

void ca_voff_place(const OTPassContext& cx, RARNGFNCINF* r, uint32_t& running, int flag) {
    CAVOffEntry* e = ca_voff_alloc(cx);
    if (!e) return;
    r->rarngfnc_voffp = e;
    e->record = r;
    if (r->inf & RARNGFNC_ABS) {
        // A fixed record lies where it is, and what follows it goes behind.
        e->gap = r->rarngfnc_fwd_gap_size;
        e->offset = r->rarngfnc_offset;
        if (!(r->inf & RARNGFNC_LTR_MDL)) running = r->rarngfnc_offset + r->rarngfnc_size;
    } else if (r->inf & RARNGFNC_LTR_MDL) {
        // A literal inside its function's body keeps its distance from the
        // function: the function's size holds it already.
        const RARNGFNCINF* base = caGetPrevFnc(r);
        while (base && isLiteral(base)) base = caGetPrevFnc(base);
        e->offset = base ? ca_get_voff(base) - base->rarngfnc_org_offset + r->rarngfnc_org_offset : running;
    } else {
        e->offset = running + caCalcFwdGap(r, running, sectionRecordOf(r), flag);
        running = e->offset + r->rarngfnc_size;
    }
    if (ca_traced(107)) caDumpVOffEntry(*e);
}

uint32_t ca_trial_arrange(const OTPassContext& cx, RARNGMNGINF* ga, RARNGMNGINF* gb, int mode) {
    if (!ga || !gb || ga == gb || !ga->rarngfnctblp || !gb->rarngfnctblp) return 0;
    CATrial t{cx, sectionRecordOf(ga->rarngfnctblp), ga, gb, ga->rarngfnctblp, gb->rarngfnctblp, mode};
    if (!t.section) return 0;
    ca_voff_rewind(cx);
    RARNGFNCINF* r = caGetFirstFncOfSection(cx, t.section->sct_clp);
    const RARNGFNCINF* q = r ? caGetPrevFnc(r) : nullptr;
    bool aDone = false;
    t.cur = t.a;
    while (r && sectionRecordOf(r) == t.section) {
        oc_poll();
        if (t.state == 1 && t.cur == t.b && r->rarngfnc_mngp != gb) t.cur = r;
        if (r == t.b) {
            // The moved group's old place: the literal records behind it
            // that functions in front of it load stay here.
            const RARNGFNCINF* front = caGetPrevFnc(t.b);
            if (front && pieceOf(front) == pieceOf(t.b)) {
                const RARNGFNCINF* x = mode == 1 ? t.a : firstBehind(ga);
                const uint32_t from = x && x->rarngfnc_offset < t.b->rarngfnc_offset ? x->rarngfnc_offset : 0;
                for (RARNGFNCINF* l = t.b; l && pieceOf(l) == pieceOf(t.b); l = caGetNextFnc(l)) {
                    oc_poll();
                    if (isLiteral(l) && usedBetween(l, from, t.b->rarngfnc_offset)) ca_voff_place(cx, l, t.running, 1);
                }
            }
            r = firstBehind(gb);
            const RARNGFNCINF* last = ca_last_fnc_of_mng(gb);
            t.state = r && last && pieceOf(r) == pieceOf(last) ? 1 : 0;
            t.cur = t.b;
            continue;
        }
        if (r == t.a && !aDone) {
            if (mode == 2) {
                int state = t.state;
                const RARNGFNCINF* before = caGetPrevFnc(t.a);
                for (RARNGFNCINF* m = t.a; m; m = m->next_tblp) {
                    if (skipped(m, t.cur, state)) continue;
                    ca_voff_place(cx, m, t.running, !before || pieceOf(before) != pieceOf(m) ? 1 : 0);
                    before = m;
                }
                placeLiteralsBehind(t, ga);
                placeMovedGroup(t);
                r = firstBehind(ga);
            } else {
                if (ga->prevtblp) placeLiteralsBehind(t, ga->prevtblp);
                placeMovedGroup(t);
                r = t.a;
            }
            aDone = true;
            t.cur = t.a;
            continue;
        }
        if (!skipped(r, t.cur, t.state)) {
            const int flag = (q && pieceOf(q) != pieceOf(r)) || q != caGetPrevFnc(r) ? 1 : 0;
            ca_voff_place(t.cx, r, t.running, flag);
        }
        r = caGetNextFnc(r);
    }
    if (ca_traced(107)) caDumpVOff(cx);
    uint32_t end = t.running;
    const uint32_t align = t.section->sct_aln;
    if (align >= 16 && end % align) end += align - end % align;
    return end > t.section->sct_size ? end - t.section->sct_size : 0;
}

void ca_dump_record_name(const RARNGFNCINF* f) {
    if (!f->symtbl_posp) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    const char* name = OBSymbolList::nameOf(f->symtbl_posp);
    std::printf("%s%s(%s)", (f->inf & RARNGFNC_LTR_MDL) ? "*" : " ", isLiteral(f) ? "LTR" : "FNC", name ? name : "");
}

void caDumpVOffEntry(const CAVOffEntry& e) {
    const RARNGFNCINF* f = e.record;
    if (!f) return;
    ca_dump_record_name(f);
    std::printf("\t(gap:%02x off:%08x size:%08x)->(gap:%02x off:%08x)\n", f->rarngfnc_fwd_gap_size,
                f->rarngfnc_offset, f->rarngfnc_size, e.gap, e.offset);
}

void caDumpVOff(const OTPassContext& cx) {
    const CAState& st = cx.cache;
    std::printf("\ncaDumpVOff() dumping Virtual Offset table\n");
    uint32_t k = 0;
    for (CMPosition p = st.voffs.getHeadPosition(); p && k < st.voffUsed; p = p->m_next, ++k)
        caDumpVOffEntry(*static_cast<const CAVOffEntry*>(p->m_data));
    std::printf("Used Count = %d, Secured Count = %d\n", static_cast<int>(st.voffUsed),
                static_cast<int>(st.voffs.getCount()));
}
