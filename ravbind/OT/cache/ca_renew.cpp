// The cache pass's rebasing of the record ranges of moved code, and the
// literal records it makes on the way.  Once the chains of the old pieces are
// cut into per-function ranges, every record of a range keeps its distance
// from its function's start: it moves from the function's old place in the
// object piece its records count from to the function's new offset, and an
// offset record takes the positions of the new piece.  Alignment records get
// the fill their new place needs.  Then (KX) a moved literal table gets the
// fill in front of it as a gap literal or an alignment record, a copied
// literal table gets a literal record of its own to which the loads of the
// moved code turn, and later a relocation like the original literal's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CD/cd_executor.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/cache/ca_main.h"
#include "OT/cache/ca_place.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/ca_updat";
const char kObsText[] = "Illegal RARNGFNCINF->rarngfnc_rarngsub_tblp->rang_org_obs_off";


bool hasRecords(const CASTOSEINF* range) { return range && range->pTop; }

// A record's offset after its function moved: the same distance from the
// function's start (unsigned 32-bit arithmetic, as the records keep it).
uint32_t rebased(const RARNGFNCINF* f, uint32_t offset) {
    return offset - (f->rarngfnc_org_offset - f->rarngfnc_rarngsub_tblp->rang_org_obs_off) + f->rarngfnc_offset;
}

// The function's values under traces 500 to 503.
void traceFunction(const RARNGFNCINF* f) {
    printf(" ReArgFnc_p->rarngfnc_org_offset(%#lx) ", static_cast<unsigned long>(f->rarngfnc_org_offset));
    printf(" rarngfnc_org_size(%#lx)\n", static_cast<unsigned long>(f->rarngfnc_org_size));
    printf(" ReArgFnc_p->rarngfnc_rarngsub_tblp->");
    printf("rang_org_obs_off(%#lx)\n", static_cast<unsigned long>(f->rarngfnc_rarngsub_tblp->rang_org_obs_off));
    if (f->inf & RARNGFNC_CPLITR) {
        printf(" ReArgFnc_p->rarngfnc_offset    (%#lx) (CPYLTR)\n", static_cast<unsigned long>(f->rarngfnc_offset));
        return;
    }
    printf(" ReArgFnc_p->rarngfnc_offset    (%#lx) ", static_cast<unsigned long>(f->rarngfnc_offset));
    printf(" rarngfnc_size    (%#lx)\n", static_cast<unsigned long>(f->rarngfnc_size));
    printf(" ReArgFnc_p->rarngfnc_fwd_gap_size(%#lx)\n", static_cast<unsigned long>(f->rarngfnc_fwd_gap_size));
}

// Under traces 290 to 293, before a function's load, call, literal or
// offset records are rebased: where its records counted from, and each
// record of the range.
template <class T, class Next, class Dump>
void traceBefore(uint32_t item, const RARNGFNCINF* f, const CASTOSEINF* range, Next next, Dump dump) {
    if (!ca_traced(item) || !range || !range->pTop) return;
    const uint32_t obs = f->rarngfnc_rarngsub_tblp->rang_org_obs_off;
    printf("Original Offset in OBS: %#lx\n", static_cast<unsigned long>(obs));
    printf("Original Function Offset in OBS: %#lx\n", static_cast<unsigned long>(f->rarngfnc_org_offset - obs));
    printf("Original Function Offset in SectionSub: %#lx\n", static_cast<unsigned long>(f->rarngfnc_org_offset));
    for (const T* r = static_cast<const T*>(range->pTop); r; r = next(r)) {
        dump(r);
        if (r == range->pEnd) break;
    }
}

// Walks a detached range from its first record to its last.
template <class T, class Next, class Visit>
void walkRange(const CASTOSEINF* range, Next next, Visit visit) {
    if (!range) return;
    for (T* r = static_cast<T*>(range->pTop); r;) {
        oc_poll();
        T* following = next(r);
        const bool last = r == range->pEnd;
        visit(r, last || !following);
        if (last) return;
        r = following;
    }
}

// The optimizer record of a function's new piece, checked as a step that
// makes records in it needs it: its object-file position must be set.
SCT_SUB_OPT* newRecordOf(const RARNGFNCINF* f, bool required, const char* routine) {
    const RARNG_SUB* p = f->rarngfnc_rarngsub_tblp;
    if (!p || !p->sub_newpos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return nullptr;
    }
    const OBSectionSub* piece = SUB_AT(p->sub_newpos);
    SCT_SUB_OPT* s = piece ? oc_subOptHead(piece) : nullptr;
    if (!s) {
        if (required) oc_internal("8832", kSource, __LINE__, "The sct_sub_opt table doesn't exist.", routine);
        return nullptr;
    }
    if (!s->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return nullptr;
    }
    return s;
}

// Where the object piece of an optimizer record begins in its section piece.
uint32_t baseOf(const SCT_SUB_OPT* s) {
    const auto* o = s && s->sub_opt_obobsub_posp ? static_cast<const OBObjectSectionSub*>(s->sub_opt_obobsub_posp->m_data)
                                                 : nullptr;
    return o ? o->m_offset : 0;
}

// Whether a copied literal table lies, at its new offset, on the literal it
// copies (at that literal's rebased offset in the same new piece).
bool standsOnItsLiteral(const RARNGFNCINF* f) {
    const OFFINF_KX* o = f->litr_tblp;
    const RARNG_SUB* p = f->rarngfnc_rarngsub_tblp;
    const OBSectionSub* piece = p && p->sub_newpos ? SUB_AT(p->sub_newpos) : nullptr;
    const SCT_SUB_OPT* s = piece ? oc_subOptHead(piece) : nullptr;
    return o && s && o->secsub_posp == s->sub_opt_obsecsub_posp && f->rarngfnc_offset >= baseOf(s) &&
           o->secoffset == f->rarngfnc_offset - baseOf(s);
}

// Whether a literal load, at its offset of its piece, reaches a literal at
// an offset of the same piece (both counted from the piece's start plus the
// object piece's offset base): the literal behind the load's base (rounded
// down to a word for a long load), on its width, within the 8-bit field.
bool loadReaches(const OFFINF_KX* load, const OFFINF_KX* literal, uint32_t base) {
    const OBSectionSub* piece = SUB_AT(load->secsub_posp);
    const auto* m = static_cast<const MOVINF*>(load->off_infptr);
    if (!piece || !m) return false;
    const int64_t at = int64_t(piece->m_owner ? piece->m_owner->m_address : 0) + piece->m_address + base;
    return caplace::literalReaches(at + load->secoffset, at + literal->secoffset, m->mov_kind ? 4 : 2);
}

// Whether a copy the move laid in the literal's own piece (in the room
// behind the block of the loads it serves) takes a load of the literal: one
// of the functions it serves that no longer reaches the literal itself.
bool servedLoad(const RARNGFNCINF* f, const OFFINF_KX* o, const OFFINF_KX* load, uint32_t base) {
    bool served = false;
    for (auto* u = static_cast<const CALinkNode*>(f->ltrtofnc_tblp); u && !served; u = u->next) {
        const RARNGFNCINF* user = u->function;
        served = user && user->rarngfnc_offset - base <= load->secoffset &&
                 load->secoffset < user->rarngfnc_offset - base + user->rarngfnc_size;
    }
    return served && !loadReaches(load, o, base);
}

void putInFront(CASTOSEINF* range, OFFINF_KX* q) {
    q->next = static_cast<OFFINF_KX*>(range->pTop);
    range->pTop = q;
    if (!range->pEnd) range->pEnd = q;
}

void putInFront(CASTOSEINF* range, LITRINF* l) {
    l->litr_nexttblp = static_cast<LITRINF*>(range->pTop);
    range->pTop = l;
    if (!range->pEnd) range->pEnd = l;
}

// A range of the function's table, made when the range step gave it none.
CASTOSEINF* rangeFor(CASTOSEINF*& range) {
    if (!range) range = oc_make<CASTOSEINF>();
    return range;
}
}  // namespace

// --- The rebasing.

uint8_t ca_align_fill_at(const RARNGFNCINF* f, uint32_t offset, bool last, uint32_t align) {
    // No fill in front of an absolute gap, unless the record ends a function
    // with an absolute gap of its own in front of a literal table: that
    // table's gap is the fill.
    const RARNGFNCINF* behind = f->next_tblp;
    const bool keep = !(behind && (behind->inf & RARNGFNC_ABS_GAP));
    const uint32_t rem = align ? offset % align : 0;
    if (rem == 0) return 0;
    if ((f->inf & RARNGFNC_ABS_GAP) && last && behind && ca_literal_table(behind))
        return static_cast<uint8_t>(behind->rarngfnc_fwd_gap_size / 2);
    return keep ? static_cast<uint8_t>((align - rem) / 2) : 0;
}

namespace {
// The rebasing of a function's range of load or call records, with the
// trace of the range before (dumpItem) and of each record (traceItem).
template <class T, class Next, class Offset, class Dump>
void rebaseInfoRange(RARNGFNCINF* f, CASTOSEINF* range, const char* code, const char* routine, uint32_t dumpItem,
                     uint32_t traceItem, const char* field, const char* pointer, Next next, Offset offset,
                     Dump dump) {
    if (f->rarngfnc_org_offset < f->rarngfnc_rarngsub_tblp->rang_org_obs_off) {
        oc_internal(code, kSource, __LINE__, kObsText, routine);
        return;
    }
    traceBefore<T>(dumpItem, f, range, next, dump);
    const bool trace = ca_traced(traceItem);
    if (trace && hasRecords(range)) traceFunction(f);
    walkRange<T>(range, next, [&](T* r, bool) {
        const uint32_t at = rebased(f, offset(r));
        if (trace) {
            printf("%s New(%#lx) <- (%#lx)Old ", field, static_cast<unsigned long>(at),
                   static_cast<unsigned long>(offset(r)));
            printf("%s(0x%s)\n", pointer, ca_pointer_text(r));
        }
        offset(r) = at;
    });
}
}  // namespace

void ca_update_MOVINF_Offset(RARNGFNCINF* f) {
    const CASTOINF* t = ca_ranges_of(f);
    if (!t || !t->pMov) return;
    rebaseInfoRange<MOVINF>(
        f, t->pMov, "8842", "ca_update_MOVINF_Offset", 290, 500, "MOVINF_p->mov_secoffset", "MOVINF_p",
        [](const MOVINF* r) { return r->mov_nexttblp; }, [](MOVINF* r) -> uint32_t& { return r->mov_secoffset; },
        [](const MOVINF* r) { ex_MOVINF_Dump(r, 1); });
}

void ca_update_JSRINF_Offset(RARNGFNCINF* f) {
    const CASTOINF* t = ca_ranges_of(f);
    if (!t || !t->pJsr) return;
    rebaseInfoRange<JSRINF>(
        f, t->pJsr, "8844", "ca_update_JSRINF_Offset", 291, 501, "JSRINF_p->jsr_secoffset", "JSRINF_p",
        [](const JSRINF* r) { return r->jsr_nexttblp; }, [](JSRINF* r) -> uint32_t& { return r->jsr_secoffset; },
        [](const JSRINF* r) { ex_JSRINF_Dump(r, 1); });
}

void ca_update_LITRINF_Offset(const OTPassContext& cx, RARNGFNCINF* f) {
    if (f->inf & RARNGFNC_CPLITR) return;  // its records are made for it
    const CASTOINF* t = ca_ranges_of(f);
    if (!t || !t->pLtr) return;
    if (f->rarngfnc_org_offset < f->rarngfnc_rarngsub_tblp->rang_org_obs_off) {
        oc_internal("8847", kSource, __LINE__, kObsText, "ca_update_LITRINF_Offset");
        return;
    }
    traceBefore<LITRINF>(292, f, t->pLtr, [](const LITRINF* r) { return r->litr_nexttblp; },
                         [&](const LITRINF* r) { ex_LITRINF_Dump(cx, r, 1); });
    const bool trace = ca_traced(502);
    if (trace && hasRecords(t->pLtr)) traceFunction(f);
    bool stopped = false;
    walkRange<LITRINF>(t->pLtr, [](LITRINF* r) { return r->litr_nexttblp; }, [&](LITRINF* r, bool) {
        if (stopped) return;
        const uint32_t a = r->litr_size4 == 1 ? 4 : 2;
        // Gap literals only fill: any even place suits them.
        const bool data = r->litr_addrflag != 0 || r->litr_size4 != 0 || r->litr_refcnt != 0;
        if (data && r->litr_secoffset % a) {
            oc_internal("8831", kSource, __LINE__,
                        "The position of the old literal doesn't become the boundary coordination of 4 bytes.",
                        "ca_update_LITRINF_Offset");
            stopped = true;
            return;
        }
        const uint32_t at = rebased(f, r->litr_secoffset);
        if (trace) {
            printf("LITRINF_p->litr_secoffset New(%#lx) <- (%#lx)Old ", static_cast<unsigned long>(at),
                   static_cast<unsigned long>(r->litr_secoffset));
            printf("LITRINF_p(0x%s)\n", ca_pointer_text(r));
        }
        r->litr_secoffset = at;
        if (data && at % a) {
            oc_internal("8831", kSource, __LINE__,
                        "The position of the new literal doesn't become the boundary coordination of 4 bytes.",
                        "ca_update_LITRINF_Offset");
            stopped = true;
        }
    });
}

void ca_update_OFFINF_KX_Offset(RARNGFNCINF* f) {
    const uint32_t copied = RARNGFNC_LITRTBL | RARNGFNC_CPLITR;
    if ((f->inf & copied) == copied) return;
    const CASTOINF* t = ca_ranges_of(f);
    if (!t || !t->pOff) return;
    const RARNG_SUB* p = f->rarngfnc_rarngsub_tblp;
    if (!p) {
        oc_internal("8832", kSource, __LINE__, "The pointer to the RARG_SUB table is NULL.", "ca_update_OFFINF_KX_Offset");
        return;
    }
    if (f->rarngfnc_org_offset < p->rang_org_obs_off) {
        oc_internal("8834", kSource, __LINE__, kObsText, "ca_update_OFFINF_KX_Offset");
        return;
    }
    if (!p->sub_newpos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    const OBSectionSub* piece = SUB_AT(p->sub_newpos);
    const SCT_SUB_OPT* s = piece ? oc_subOptHead(piece) : nullptr;
    if (!s) {
        if (hasRecords(t->pOff))
            oc_internal("8832", kSource, __LINE__, "Illegal to not make sct_sub_opt table", "ca_update_OFFINF_KX_Offset");
        return;
    }
    static const struct {
        CMPosition SCT_SUB_OPT::*field;
        const char* text;
    } kPositions[] = {
        {&SCT_SUB_OPT::sub_opt_objfil_posp, "Pointer to OBF on sct_sub_opt table is illegal NULL"},
        {&SCT_SUB_OPT::sub_opt_obobsub_posp, "Pointer to OBS on sct_sub_opt table is illegal NULL"},
        {&SCT_SUB_OPT::sub_opt_obsecsub_posp, "Pointer to OBSecSub on sct_sub_opt table is illegal NULL"},
    };
    for (const auto& k : kPositions)
        if (!(s->*k.field)) {
            oc_internal("8832", kSource, __LINE__, k.text, "ca_update_OFFINF_KX_Offset");
            return;
        }
    const uint32_t align = piece->m_align ? piece->m_align : 1;
    traceBefore<OFFINF_KX>(293, f, t->pOff, [](const OFFINF_KX* r) { return r->next; },
                           [](const OFFINF_KX* r) { ex_OFFINF_KX_Dump(r); });
    const bool trace = ca_traced(503);
    if (trace && hasRecords(t->pOff)) traceFunction(f);
    walkRange<OFFINF_KX>(t->pOff, [](OFFINF_KX* r) { return r->next; }, [&](OFFINF_KX* r, bool last) {
        const uint32_t at = rebased(f, r->secoffset);
        if (trace) {
            printf("OFFINF_KX_p->off_secoffset New(%#lx) <- (%#lx)Old ", static_cast<unsigned long>(at),
                   static_cast<unsigned long>(r->secoffset));
            printf("OFFINF_KX_p(0x%s) off_infptr(0x%s)\n", ca_pointer_text(r), ca_pointer_text(r->off_infptr));
        }
        r->obsecsub_posp = s->sub_opt_obobsub_posp;
        r->secsub_posp = s->sub_opt_obsecsub_posp;
        r->secoffset = at;
        if (!(r->off_inst_kind & INST_ALIGN)) return;
        const uint8_t old = r->off_skip;
        r->off_skip = ca_align_fill_at(f, at, last, align);
        if (trace) {
            printf("INST_ALIGN:Old_off_skip(%#02x)===>", old);
            printf("New_off_skip(%#02x) Next_Offset(%#lx)\n", r->off_skip, at + 2ul * r->off_skip);
        }
    });
}

void ca_update_OFFINF_VN_Offset(const OTPassContext& cx) {
    ca_dbg_Separator("ca_update_OFFINF_VN_Offset", 0);
    for (RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp)
        for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            oc_poll();
            const RARNG_SUB* p = f->rarngfnc_rarngsub_tblp;
            if (!p || (p->rang_sub_inf & (RANG_SUB_NO_ALL | RANG_SUB_SC_CHG)) || !(f->inf & RARNGFNC_OBJ_C)) continue;
            if (!p->sub_pos || !p->sub_newpos) {
                oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
                return;
            }
            const OBSectionSub* piece = SUB_AT(p->sub_newpos);
            const SCT_SUB_OPT* s = piece ? oc_subOptHead(piece) : nullptr;
            const int64_t delta = int64_t{f->rarngfnc_offset} - (int64_t{f->rarngfnc_org_offset} - p->rang_org_obs_off);
            const CASTOINF* t = ca_ranges_of(f);
            if (!t || !hasRecords(t->pOff) || (delta == 0 && p->sub_pos == p->sub_newpos)) continue;
            const bool single = t->pOff->pTop == t->pOff->pEnd;
            walkRange<OFFINF_VN>(t->pOff, [](OFFINF_VN* r) { return r->nexttblp; }, [&](OFFINF_VN* r, bool) {
                if ((r->off_inf & DEL_ON) && !single) return;
                r->secsub_posp = p->sub_newpos;
                if (s) r->obsecsub_posp = s->sub_opt_obobsub_posp;
                r->secoffset = static_cast<uint32_t>(r->secoffset + delta);
            });
        }
    ca_dbg_Separator("ca_update_OFFINF_VN_Offset", 1);
}

void ca_renewal_Offset_Control(const OTPassContext& cx) {
    ca_dbg_Separator("ca_renewal_Offset_Control", 0);
    for (RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp)
        for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            oc_poll();
            if (!f->rarngfnc_rarngsub_tblp) {
                oc_internal("8803", kSource, __LINE__, "The RARNG_SUB table doesn't exist.", "ca_renewal_Offset_Control");
                return;
            }
            if (!ca_takes_part(cx, f)) continue;
            if (!ca_literal_table(f)) {
                ca_update_MOVINF_Offset(f);
                ca_update_JSRINF_Offset(f);
            } else {
                ca_update_LITRINF_Offset(cx, f);
            }
            ca_update_OFFINF_KX_Offset(f);
        }
    ca_update_Gap_Literal_Operation_control(cx);
    ca_update_INST_ALIGN_Move_Control(cx);
    ca_dbg_Separator("ca_renewal_Offset_Control", 1);
}

// --- Gap literals and copied literals.

void ca_create_gap_literal(RARNGFNCINF* f) {
    SCT_SUB_OPT* s = newRecordOf(f, false, "ca_create_gap_literal");
    CASTOINF* t = ca_ranges_of(f);
    if (!s || !t) return;
    const uint32_t base = baseOf(s);
    auto* l = oc_make<LITRINF>();
    auto* q = oc_make<OFFINF_KX>();
    if (!l || !q) return;
    l->litr_secoffset = f->rarngfnc_offset - base - 2;  // a 2-byte gap literal, loaded by nothing
    q->off_inst_kind = INST_LITR;
    q->off_infptr = l;
    q->objfil_posp = s->sub_opt_objfil_posp;
    q->obsecsub_posp = s->sub_opt_obobsub_posp;
    q->secsub_posp = f->rarngfnc_rarngsub_tblp->sub_newpos;
    q->secoffset = l->litr_secoffset;
    q->off_skip = 2;
    q->off_relflg = OFF_REL_NON;
    putInFront(rangeFor(t->pLtr), l);
    putInFront(rangeFor(t->pOff), q);
}

void ca_create_gap_align(RARNGFNCINF* f) {
    SCT_SUB_OPT* s = newRecordOf(f, false, "ca_create_gap_align");
    CASTOINF* t = ca_ranges_of(f);
    if (!s || !t) return;
    auto* q = oc_make<OFFINF_KX>();
    if (!q) return;
    q->off_inst_kind = INST_ALIGN;
    q->objfil_posp = s->sub_opt_objfil_posp;
    q->obsecsub_posp = s->sub_opt_obobsub_posp;
    q->secsub_posp = f->rarngfnc_rarngsub_tblp->sub_newpos;
    q->secoffset = f->rarngfnc_offset - baseOf(s) - f->rarngfnc_fwd_gap_size;
    q->off_skip = static_cast<uint8_t>(f->rarngfnc_fwd_gap_size / 2);
    putInFront(rangeFor(t->pOff), q);
}

void ca_delete_gap_literal(RARNGFNCINF* f) {
    CASTOINF* t = ca_ranges_of(f);
    OFFINF_KX* g = f->gapp;
    if (!t || !g) return;
    // Only the gap literal goes: a range that does not begin with it (its
    // entry was not found in front of the table) keeps its first records.
    auto* l = static_cast<LITRINF*>(g->off_infptr);
    if (t->pOff && t->pOff->pTop == g) {
        t->pOff->pTop = t->pOff->pEnd == g ? nullptr : g->next;
        if (!t->pOff->pTop) t->pOff->pEnd = nullptr;
        g->next = nullptr;
    } else {
        return;
    }
    if (l && t->pLtr && t->pLtr->pTop == l) {
        t->pLtr->pTop = t->pLtr->pEnd == l ? nullptr : l->litr_nexttblp;
        if (!t->pLtr->pTop) t->pLtr->pEnd = nullptr;
        oc_freeRecord(l);
    }
    oc_freeRecord(g);
    f->gapp = nullptr;  // the table names no released record
}

void ca_update_Gap_Literal_Operation(RARNGFNCINF* f) {
    if (f->inf & RARNGFNC_LTR_MDL) return;
    const RARNG_SUB* p = f->rarngfnc_rarngsub_tblp;
    const uint32_t align = p && p->sub_rarngsct ? p->sub_rarngsct->sct_aln : 1;
    const uint32_t gap = f->rarngfnc_fwd_gap_size;
    if (!f->gapp) {
        if (gap == 0) return;
        const RARNGFNCINF* front = f->prev_tblp;
        const bool meets = front && ca_literal_table(front) &&
                           front->rarngfnc_offset + front->rarngfnc_size == f->rarngfnc_offset - gap;
        if (align > 4 && !meets) ca_create_gap_align(f);
        else ca_create_gap_literal(f);
        return;
    }
    if ((f->gapp->off_inst_kind & INST_LITR) && gap != 2) {
        ca_delete_gap_literal(f);
        if (gap != 0) ca_create_gap_align(f);
    }
}

void ca_update_Gap_Literal_Operation_control(const OTPassContext& cx) {
    ca_dbg_Separator("ca_update_Gap_Literal_Operation_control", 0);
    const char* routine = "ca_update_Gap_Literal_Operation_control";
    for (RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp)
        for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            oc_poll();
            if (!f->rarngfnc_rarngsub_tblp) {
                oc_internal("8803", kSource, __LINE__, "The RARNG_SUB table doesn't exist.", routine);
                return;
            }
            if (!ca_takes_part(cx, f)) continue;
            const CASTOINF* t = ca_ranges_of(f);
            if (t) {
                static const struct {
                    CASTOSEINF* CASTOINF::*range;
                    const char* text;
                } kRanges[] = {
                    {&CASTOINF::pMov, "The head of MOVINF and the condition of the end are illegal."},
                    {&CASTOINF::pJsr, "The head of JSRINF and the condition of the end are illegal."},
                    {&CASTOINF::pLtr, "The head of LITRINF and the condition of the end are illegal."},
                    {&CASTOINF::pOff, "The head of OFFINF_KX and the condition of the end are illegal."},
                };
                for (const auto& k : kRanges) {
                    const CASTOSEINF* r = t->*k.range;
                    if (r && !r->pTop != !r->pEnd) {
                        oc_internal("8839", kSource, __LINE__, k.text, routine);
                        return;
                    }
                }
            }
            if (!ca_literal_table(f)) continue;
            // A copy the literal steps left standing on its literal (the
            // move kept the entry in reach of the loads it was made for) is
            // the literal's bytes: the literal's records serve its loads, and
            // it gets none of its own.
            const bool ownRecords = t && ((t->pLtr && t->pLtr->pTop) || (t->pOff && t->pOff->pTop));
            if ((f->inf & RARNGFNC_CPLITR) && !ownRecords && standsOnItsLiteral(f)) continue;
            if (!t) {
                oc_internal("8838", kSource, __LINE__, "Pointer to CASTOINF table is illegal NULL", routine);
                return;
            }
            if (!t->pLtr) {
                oc_internal("8839", kSource, __LINE__, "Pointer to CASTOSEINF table is illegal NULL", routine);
                return;
            }
            ca_update_Gap_Literal_Operation(f);
            if (f->inf & RARNGFNC_CPLITR) ca_update_Create_Literal_Operation(f);
        }
    ca_dbg_Separator("ca_update_Gap_Literal_Operation_control", 1);
}

void ca_update_Create_Literal_Operation(RARNGFNCINF* f) {
    const char* routine = "ca_update_Create_Literal_Operation";
    SCT_SUB_OPT* s = newRecordOf(f, true, routine);
    if (!s) return;
    const uint32_t base = baseOf(s);
    if (f->rarngfnc_offset < base) {
        oc_internal("8834", kSource, __LINE__, "Illegal OBS Offset!(RARNGFNCINF->rarngfnc_offset)", routine);
        return;
    }
    OFFINF_KX* o = f->litr_tblp;
    const auto* ol = o ? static_cast<const LITRINF*>(o->off_infptr) : nullptr;
    if (!ol) return;  // no literal to copy: the loads keep theirs
    auto* nl = oc_make<LITRINF>();
    auto* no = oc_make<OFFINF_KX>();
    if (!nl || !no) return;
    nl->litr_secoffset = f->rarngfnc_offset - base;
    nl->litr_addrflag = ol->litr_addrflag;
    nl->litr_size4 = ol->litr_size4;
    nl->litr_reltbl_posp = ol->litr_reltbl_posp;
    no->off_inf = o->off_inf;
    no->off_inst_kind = o->off_inst_kind;
    no->symtbl_posp = o->symtbl_posp;
    no->off_relflg = o->off_relflg;
    no->off_skip = o->off_skip;
    no->objfil_posp = s->sub_opt_objfil_posp;
    no->obsecsub_posp = s->sub_opt_obobsub_posp;
    no->secsub_posp = s->sub_opt_obsecsub_posp;
    no->secoffset = nl->litr_secoffset;
    no->off_infptr = nl;
    if (o->secsub_posp == no->secsub_posp)
        ca_update_OFFINF2_MOVE(o, no, [&](const OFFINF_KX* load) { return servedLoad(f, o, load, base); });
    else
        ca_update_OFFINF2_MOVE(o, no);
    ca_update_Add_Chain_Litr_Off_Ptr(f, nl, no);
}

void ca_update_OFFINF2_MOVE(OFFINF_KX* o, OFFINF_KX* n, const std::function<bool(const OFFINF_KX*)>& moves) {
    const char* routine = "ca_update_OFFINF2_MOVE";
    auto* ol = o ? static_cast<LITRINF*>(o->off_infptr) : nullptr;
    auto* nl = n ? static_cast<LITRINF*>(n->off_infptr) : nullptr;
    if (!ol || !nl || !ol->litr_movoffp) return;
    unsigned long count = 0;
    for (const OFFINF_CELL* c = ol->litr_movoffp; c; c = c->next) ++count;
    if (count != ol->litr_refcnt && ca_traced(1)) {
        printf("ca_update_OFFINF2_MOVE:\n");
        printf("Illegal Reference Counter(%#lx)", count);
        printf("<->LITRINF_CPBase_p->litr_refcnt(%#lx)\n", static_cast<unsigned long>(ol->litr_refcnt));
    }
    const bool counted = !(o->off_relflg & OFFKX_DBL_LOW);
    OCRecordRef<OFFINF_CELL>* tail = &nl->litr_movoffp;
    bool first = true;
    for (OCRecordRef<OFFINF_CELL>* link = &ol->litr_movoffp; OFFINF_CELL* c = *link;) {
        oc_poll();
        const OFFINF_KX* load = c->offinfp;
        const bool taken = moves ? load && moves(load)
                                 : load && load->secsub_posp != o->secsub_posp && load->secsub_posp == n->secsub_posp;
        if (!taken) {
            link = &c->next;
            continue;
        }
        if (first && (nl->litr_movoffp || nl->litr_refcnt)) {
            oc_internal("8849", kSource, __LINE__, "The contents of New_LITRINF(litr_movoffp)existed already.", routine);
            return;
        }
        first = false;
        if (counted) {
            if (ol->litr_refcnt == 0) {
                oc_internal("8849", kSource, __LINE__, "The literal reference number of times contradicts.", routine);
                return;
            }
            --ol->litr_refcnt;
            ++nl->litr_refcnt;
        }
        *link = c->next;
        c->next = nullptr;
        *tail = c;
        tail = &c->next;
    }
    // A copy in its literal's own piece serves only the loads that no
    // longer reach the literal: where every one still does, it takes none.
    if (moves && !nl->litr_movoffp) return;
    if (!nl->litr_movoffp) {
        oc_internal("8834", kSource, __LINE__, "There was not a copy of the OFFINF2(OFFINF_KX) table at all.", routine);
        return;
    }
    for (OFFINF_CELL* c = nl->litr_movoffp; c; c = c->next) {
        OFFINF_KX* load = c->offinfp;
        if (!(load->off_inst_kind & INST_MOV)) {
            oc_internal("8833", kSource, __LINE__, "Illegal : It is by INST_MOV that a chain is done.", routine);
            return;
        }
        auto* m = static_cast<MOVINF*>(load->off_infptr);
        if (!m) {
            oc_internal("8833", kSource, __LINE__, "Illegal : The pointer to MOVINF is NULL.", routine);
            return;
        }
        if (m->mov_litroffp != o) {
            oc_internal("8833", kSource, __LINE__, "The chain from MOVINF to OFFINF_KX(LITR) is unjust.", routine);
            return;
        }
        m->mov_litroffp = n;
    }
}

void ca_update_Add_Chain_Litr_Off_Ptr(RARNGFNCINF* f, LITRINF* nl, OFFINF_KX* no) {
    const char* routine = "ca_update_Add_Chain_Litr_Off_Ptr";
    CASTOINF* t = ca_ranges_of(f);
    if (!t) {
        oc_internal("8838", kSource, __LINE__, "Illegal : rarngfnc_stotblp(CASTOINF) is NULL", routine);
        return;
    }
    if (!t->pOff) {
        oc_internal("8836", kSource, __LINE__, "Illegal : CASTOSEINF->pOff is NULL", routine);
        return;
    }
    if (!t->pLtr) {
        oc_internal("8837", kSource, __LINE__, "Illegal : CASTOSEOINF->pLtr is NULL", routine);
        return;
    }
    CASTOSEINF* l = t->pLtr;
    if (!l->pTop && !l->pEnd) {
        l->pTop = l->pEnd = nl;
    } else if (l->pTop && l->pEnd) {
        nl->litr_nexttblp = static_cast<LITRINF*>(l->pEnd)->litr_nexttblp;
        static_cast<LITRINF*>(l->pEnd)->litr_nexttblp = nl;
        l->pEnd = nl;
    } else {
        oc_internal("8837", kSource, __LINE__, "Illegal : CASTOSEOINF->pLtr->pTop or pEnd is NULL", routine);
        return;
    }
    CASTOSEINF* r = t->pOff;
    if (!r->pTop && !r->pEnd) {
        r->pTop = r->pEnd = no;
        return;
    }
    if (!r->pTop || !r->pEnd) {
        oc_internal("8836", kSource, __LINE__, "Illegal : CASTOSEOINF->pOff->pTop or pEnd is NULL", routine);
        return;
    }
    // In offset order: in front of the first alignment record at or behind
    // the copy's place (its trailing fill), never in front of one that lies
    // lower (the fill in front of the table).
    OFFINF_KX* prev = nullptr;
    for (auto* q = static_cast<OFFINF_KX*>(r->pTop); q; q = q->next) {
        oc_poll();
        if ((q->off_inst_kind & INST_ALIGN) && q->secoffset >= no->secoffset) {
            no->next = q;
            if (prev) prev->next = no;
            else r->pTop = no;
            return;
        }
        prev = q;
        if (q == r->pEnd) break;
    }
    auto* last = static_cast<OFFINF_KX*>(r->pEnd);
    no->next = last->next;
    last->next = no;
    r->pEnd = no;
}

void ca_make_CpyLtrInf(const OTPassContext& cx) {
    OBRelocationList* list = cx.tables.m_relocations;
    for (RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp)
        for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            oc_poll();
            const CASTOINF* t = ca_ranges_of(f);
            if (!(f->inf & RARNGFNC_CPLITR) || !t || !t->pLtr || !t->pLtr->pTop) continue;
            auto* l = static_cast<LITRINF*>(t->pLtr->pTop);
            // A gap literal in front of the copy: 2 bytes that nothing loads.
            if (!l->litr_addrflag && !l->litr_size4 && !l->litr_refcnt && l != t->pLtr->pEnd && l->litr_nexttblp)
                l = l->litr_nexttblp;
            if (l->litr_reltbl_posp == OC_NOREL || !list) continue;
            const uint32_t index = oc_relIndex(cx, l->litr_reltbl_posp);
            if (index >= list->getCount()) continue;
            const RARNG_SUB* p = f->rarngfnc_rarngsub_tblp;
            if (!p || !p->sub_newpos) {
                oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
                return;
            }
            const OBRelocation was = list->get(index);
            const OBSectionSub* piece = SUB_AT(p->sub_newpos);
            const uint32_t at = l->litr_secoffset + baseOf(piece ? oc_subOptHead(piece) : nullptr);
            // A copy whose relocation already stands at its place (the cut
            // laid it with the copy) has its own.
            if (was.piece() == p->sub_newpos && was.offset() == at) continue;
            OBRelocationTerm term = was.term(0);
            term.m_symbol2 = nullptr;
            const REL_OPT* from = oc_getRelOpt(*list, l->litr_reltbl_posp);
            const REL_OPT copied = from ? *from : REL_OPT{};
            const OCRelPos made = oc_make_reltbl(cx, was.module(), p->sub_newpos, at, &term, 1, 0);
            if (made == OC_NOREL) {
                oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
                return;
            }
            list->setInstructionTop(oc_relIndex(cx, made), OBRelocationList::NO_INSTRUCTION_TOP);
            if (REL_OPT* now = oc_getRelOpt(*list, made)) {
                *now = copied;
                now->rel_srchtbl_posp = made;
            }
            l->litr_reltbl_posp = made;
        }
}
