// The ranges of the record chains that belong to each function of the cache
// pass: per compiled function the first and last offset record of its
// piece's chain that lie in its stretch (on KX also of the call, literal-load
// and literal chains), as the records lie before the update writes the new
// order, and the dumps of them.  The cut then detaches every range from its
// piece's chains and empties the chains' heads; a record that belongs to no
// range is released there, and whatever pointed at it forgets it, so that
// nothing of the old chains leaks or is named after it is gone.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unordered_set>
#include <vector>

#include "CD/cd_executor.h"
#include "OB/ob_symbl.h"
#include "OT/cache/ca_main.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_literal.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_offset_index.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "OT/ca_stoinf";


const char* nameOf(const RARNGFNCINF* f) {
    const char* n = f->symtbl_posp ? OBSymbolList::nameOf(f->symtbl_posp) : nullptr;
    return n ? n : "";
}

// Whether a function record takes part in the update of the records.
bool takesPart(const OTPassContext& cx, const RARNGFNCINF* f) {
    const RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
    if (!r || cx.cache.piecesInPlace.count(r)) return false;
    if (r->rang_sub_inf & (RANG_SUB_NO_ALL | RANG_SUB_SC_CHG | 0x80)) return false;
    if ((r->rang_sub_inf & RANG_SUB_DIVIDE) && !(r->rang_sub_inf & ~uint32_t{RANG_SUB_DIVIDE | RANG_SUB_UPDATE}) &&
        !r->sct_sub_opt)
        return false;
    return true;
}

bool gapLiteral(const OFFINF_KX* r) {
    return (r->off_inst_kind & INST_LITR) && r->off_infptr && !static_cast<const LITRINF*>(r->off_infptr)->litr_addrflag;
}

// A chain of records linked by next and placed at offset: the range of
// those in [start, end), the walk ending at the first record behind them.
template <class T, class Next, class Offset>
void fillRange(CASTOSEINF* range, T* head, Next next, Offset offset, uint32_t start, uint32_t end) {
    for (T* r = head; r; r = next(r)) {
        oc_poll();
        if (offset(r) < start || offset(r) >= end) continue;
        if (!range->pTop) range->pTop = r;
        if (!next(r) || offset(next(r)) >= end) {
            range->pEnd = r;
            return;
        }
    }
}

CASTOSEINF* newRange() { return oc_make<CASTOSEINF>(); }

void printRange(const char* label, const CASTOSEINF* range, uint8_t kind) {
    if (!range || !range->pTop || !range->pEnd) return;
    auto at = [kind](const void* r) -> uint32_t {
        switch (kind) {
            case 3: return static_cast<const JSRINF*>(r)->jsr_secoffset;
            case 4: return static_cast<const MOVINF*>(r)->mov_secoffset;
            case 5: return static_cast<const LITRINF*>(r)->litr_secoffset;
            default: return static_cast<const OFFINF_KX*>(r)->secoffset;
        }
    };
    printf("    %s start[0x%08x], end[0x%08x]\n", label, at(range->pTop), at(range->pEnd));
}

void printRecords(const char* label, const CASTOSEINF* range, uint8_t kind) {
    printf("%s \n", label);
    if (!range || !range->pTop) {
        printf("\n");
        return;
    }
    for (const void* r = range->pTop; r;) {
        const void* following = nullptr;
        switch (kind) {
            case 3:
                printf("off[0x%08x] ", static_cast<const JSRINF*>(r)->jsr_secoffset);
                following = static_cast<const JSRINF*>(r)->jsr_nexttblp;
                break;
            case 4:
                printf("off[0x%08x] ", static_cast<const MOVINF*>(r)->mov_secoffset);
                following = static_cast<const MOVINF*>(r)->mov_nexttblp;
                break;
            case 5:
                printf("off[0x%08x] ", static_cast<const LITRINF*>(r)->litr_secoffset);
                following = static_cast<const LITRINF*>(r)->litr_nexttblp;
                break;
            default:
                printf("off[0x%08x] ", static_cast<const OFFINF_KX*>(r)->secoffset);
                following = static_cast<const OFFINF_KX*>(r)->next;
                break;
        }
        if (r == range->pEnd) break;
        r = following;
    }
    printf("\n");
}

}  // namespace

void ca_sto_staend_offinf(uint8_t kind, RARNGFNCINF* f, SCT_SUB_OPT* s, uint32_t start, uint32_t end) {
    if (!f || !s) {
        oc_internal("8826", kSource, __LINE__, "Illegal Parameter(NULL)", "ca_sto_staend_offinf()");
        return;
    }
    if (f->inf & (RARNGFNC_CPLITR | RARNGFNC_LTR_MDL | RARNGFNC_EXTRACT)) return;
    CASTOINF* t = ca_ranges_of(f);
    if (!t) return;
    const bool literalTable = (f->inf & RARNGFNC_LITRTBL) && f->gapp;
    switch (kind) {
        case 1: {
            // The other families' offset records: a record marked deleted
            // neither begins nor ends a range.
            CASTOSEINF* range = t->pOff;
            if (!range) return;
            auto live = [](OFFINF_VN* r) {
                while (r && (r->off_inf & DEL_ON)) r = r->nexttblp;
                return r;
            };
            for (OFFINF_VN* r = live(reinterpret_cast<OFFINF_VN*>(s->sub_opt_offinftopp)); r; r = live(r->nexttblp)) {
                oc_poll();
                if (r->secoffset < start || r->secoffset >= end) continue;
                if (!range->pTop) range->pTop = r;
                OFFINF_VN* n = live(r->nexttblp);
                if (!n || n->secoffset >= end) {
                    range->pEnd = r;
                    return;
                }
            }
            return;
        }
        case 2: {
            CASTOSEINF* range = t->pOff;
            if (!range) return;
            for (OFFINF_KX* r = s->sub_opt_offinftopp; r; r = r->next) {
                oc_poll();
                const uint32_t o = r->secoffset;
                if (start >= 2 && o == start - 2) {
                    // The gap literal in front of a literal table's entry.
                    if (literalTable && gapLiteral(r)) range->pTop = r;
                    continue;
                }
                if (o < start) continue;
                if (o >= end) {
                    // A function's range takes the empty alignment record
                    // that ends it.
                    // A function without records of its own before it keeps
                    // that record as a range of one, never a range with one
                    // end only.
                    if (!(f->inf & RARNGFNC_LITRTBL) && (r->off_inst_kind & INST_ALIGN) && r->off_skip == 0) {
                        if (!range->pTop) range->pTop = r;
                        range->pEnd = r;
                    }
                    break;
                }
                if (!range->pTop && (r->off_inst_kind & INST_ALIGN)) continue;
                if (!range->pTop) range->pTop = r;
                range->pEnd = r;
            }
            return;
        }
        case 3:
            if (t->pJsr)
                fillRange(
                    t->pJsr, static_cast<JSRINF*>(s->sub_opt_jsrtopp), [](JSRINF* r) { return r->jsr_nexttblp; },
                    [](const JSRINF* r) { return r->jsr_secoffset; }, start, end);
            return;
        case 4:
            if (t->pMov)
                fillRange(
                    t->pMov, static_cast<MOVINF*>(s->sub_opt_movtopp), [](MOVINF* r) { return r->mov_nexttblp; },
                    [](const MOVINF* r) { return r->mov_secoffset; }, start, end);
            return;
        case 5: {
            CASTOSEINF* range = t->pLtr;
            if (!range) return;
            auto* head = static_cast<LITRINF*>(s->sub_opt_litrtopp);
            if (literalTable && start >= 2)
                for (LITRINF* r = head; r; r = r->litr_nexttblp)
                    if (r->litr_secoffset == start - 2 && !r->litr_addrflag) range->pTop = r;
            fillRange(
                range, head, [](LITRINF* r) { return r->litr_nexttblp; },
                [](const LITRINF* r) { return r->litr_secoffset; }, start, end);
            if (range->pTop && !range->pEnd) range->pTop = nullptr;
            return;
        }
        default:
            return;
    }
}

void ca_store_offinf(const OTPassContext& cx) {
    const bool kx = ca_kx_target(cx);
    ca_for_each_function(cx, [&cx, kx](RARNGFNCINF* f) {
        if (!takesPart(cx, f) || !(f->inf & RARNGFNC_OBJ_C)) return;
        CASTOINF* t = ca_make_ranges(f);
        if (!t) return;
        // Ranges made before are made anew.
        std::free(t->pOff);
        std::free(t->pJsr);
        std::free(t->pMov);
        std::free(t->pLtr);
        t->pOff = newRange();
        t->pJsr = kx ? newRange() : nullptr;
        t->pMov = kx ? newRange() : nullptr;
        t->pLtr = kx ? newRange() : nullptr;
        const RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
        t->ulStartOff = f->rarngfnc_org_offset - r->rang_org_obs_off;
        t->ulEndOff = t->ulStartOff + f->rarngfnc_size;
        if (!kx) {
            ca_sto_staend_offinf(1, f, r->sct_sub_opt, t->ulStartOff, t->ulEndOff);
            return;
        }
        for (uint8_t kind = 2; kind <= 5; ++kind)
            ca_sto_staend_offinf(kind, f, r->sct_sub_opt, t->ulStartOff, t->ulEndOff);
    });
    if (cd_checkItem("OPT_CACHE", 1)) ca_dbg_FncRecords(cx);
}

void ca_dbg_FncRange(const OTPassContext& cx) {
    const bool kx = ca_kx_target(cx);
    ca_for_each_function(cx, [kx](const RARNGFNCINF* f) {
        const CASTOINF* t = ca_ranges_of(f);
        if (!t) return;
        printf("Fnc:[%s]\n", nameOf(f));
        if (!kx) {
            // The other families' records share the first fields of the KX
            // record: the successor and the offset.
            printRange("OFFINF_VN", t->pOff, 1);
            for (auto* r = t->pOff ? static_cast<const OFFINF_VN*>(t->pOff->pTop) : nullptr; r; r = r->nexttblp) {
                printf("(0x%s),secoff[0x%08x] ", ca_pointer_text(r), r->secoffset);
                if (r == t->pOff->pEnd) break;
            }
            printf("\n");
            return;
        }
        printRange("OFFINF_KX", t->pOff, 2);
        printRange("MOVINF   ", t->pMov, 4);
        printRange("JSRINF   ", t->pJsr, 3);
        printRange("LITRINF  ", t->pLtr, 5);
    });
}

void ca_dbg_FncRecords(const OTPassContext& cx) {
    const bool kx = ca_kx_target(cx);
    ca_for_each_function(cx, [kx](const RARNGFNCINF* f) {
        const CASTOINF* t = ca_ranges_of(f);
        if (!t) return;
        printf("Fnc:[%s],[0x%08x]-[0x%08x]\n", nameOf(f), t->ulStartOff, t->ulEndOff);
        if (!kx) {
            printRecords("OFFINF_VN", t->pOff, 1);
            return;
        }
        printRecords("OFFINF_KX", t->pOff, 2);
        printRecords("MOVINF", t->pMov, 4);
        printRecords("JSRINF", t->pJsr, 3);
        printRecords("LITRINF", t->pLtr, 5);
    });
}

void ca_free_stoinf(RARNGFNCINF* f) {
    CASTOINF* t = ca_ranges_of(f);
    if (t) {
        std::free(t->pOff);
        std::free(t->pJsr);
        std::free(t->pMov);
        std::free(t->pLtr);
        std::free(t->pSconst);
        std::free(t);
    }
    f->rarngfnc_stotblp = nullptr;
}

bool ca_takes_part(const OTPassContext& cx, const RARNGFNCINF* f) { return takesPart(cx, f); }

std::unordered_set<const RARNG_SUB*> ca_find_pieces_in_place(const OTPassContext& cx) {
    // A rebased record keeps its distance from its function's start
    // (ca_renew.cpp, rebased): a piece none of whose functions moved in the
    // piece that holds its records is rebased onto itself.  Its chains run
    // in offset order, which its functions keep, so the relinking would give
    // them back as they are; the cut would only release the records between
    // its functions, and the gap and copy steps would make again the records
    // the move made with the code it wrote (a literal table whose gap the
    // rebasing found changed is one of those where no function moved).
    // Where a function moved, the piece takes every step.
    std::unordered_set<const RARNG_SUB*> moved, seen;
    ca_for_each_function(cx, [&](const RARNGFNCINF* f) {
        const RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
        if (!r) return;
        seen.insert(r);
        if (r->sub_pos != r->sub_newpos || f->rarngfnc_offset != f->rarngfnc_org_offset - r->rang_org_obs_off)
            moved.insert(r);
    });
    std::unordered_set<const RARNG_SUB*> inPlace;
    for (const RARNG_SUB* r : seen)
        if (!moved.count(r)) inPlace.insert(r);
    return inPlace;
}

CASTOINF* ca_ranges_of(const RARNGFNCINF* f) { return f ? static_cast<CASTOINF*>(f->rarngfnc_stotblp) : nullptr; }

CASTOSEINF* ca_off_range(const RARNGFNCINF* f) {
    const CASTOINF* t = ca_ranges_of(f);
    return t ? t->pOff : nullptr;
}

CASTOINF* ca_make_ranges(RARNGFNCINF* f) {
    if (!f->rarngfnc_stotblp) f->rarngfnc_stotblp = oc_make<CASTOINF>();
    return ca_ranges_of(f);
}

// --- The cut of the chains at the ranges' ends.

namespace {
bool emptyRange(const CASTOSEINF* range) { return !range || !range->pTop; }

// Whether a record is cut here: its piece record is rearranged (the entry
// test) and the range step gave it ranges.  A record of a piece that the
// entry test leaves out (moved and resized whole, say) may hold a range
// table of its shared constants only: its piece's chains are never linked
// again, so they are not emptied either.
bool cutHere(const OTPassContext& cx, const RARNGFNCINF* f) {
    return takesPart(cx, f) && ca_ranges_of(f) && ca_ranges_of(f)->pOff;
}

// The records of the chains of one optimizer record that are to be
// released, by kind.
struct CADying {
    std::unordered_set<const void*> off, mov, jsr, ltr;
    bool empty() const { return off.empty() && mov.empty() && jsr.empty() && ltr.empty(); }
};

template <class T, class Next>
void forRange(const CASTOSEINF* range, Next next, const std::function<void(T*)>& visit) {
    if (!range || !range->pTop) return;
    for (T* r = static_cast<T*>(range->pTop); r; r = next(r)) {
        visit(r);
        if (r == range->pEnd) return;
    }
}

OFFINF_KX* offNext(OFFINF_KX* r) { return r->next; }
MOVINF* movNext(MOVINF* r) { return r->mov_nexttblp; }
JSRINF* jsrNext(JSRINF* r) { return r->jsr_nexttblp; }
LITRINF* ltrNext(LITRINF* r) { return r->litr_nexttblp; }

// A literal's cells and a load's hang on a four-byte link.
void dropCells(OCRecordRef<OFFINF_CELL>& head, const std::unordered_set<const void*>& dying) {
    for (OCLinkAt<OFFINF_CELL> link{head}; OFFINF_CELL* c = link.get();) {
        if (c->offinfp && dying.count(c->offinfp)) {
            link.set(c->next);
            oc_freeRecord(c);
        } else {
            link = OCLinkAt<OFFINF_CELL>{c->next};
        }
    }
}


// Every kept offset record of a piece's optimizer record: those of the
// ranges of the functions cut here, and (KX) those still in the chain from
// its head.
void forKept(const OTPassContext& cx, const SCT_SUB_OPT* s, const CADying& d,
             const std::function<void(OFFINF_KX*)>& visit) {
    std::unordered_set<const void*> seen;
    auto once = [&](OFFINF_KX* r) {
        if (!d.off.count(r) && seen.insert(r).second) visit(r);
    };
    for (OFFINF_KX* r = s->sub_opt_offinftopp; r; r = r->next) once(r);
    ca_for_each_function(cx, [&](RARNGFNCINF* f) {
        const CASTOINF* t = ca_ranges_of(f);
        if (t && f->rarngfnc_rarngsub_tblp && f->rarngfnc_rarngsub_tblp->sct_sub_opt == s)
            forRange<OFFINF_KX>(t->pOff, offNext, once);
    });
}

// Releases records that no chain holds any more.  What the kept records,
// the function records, the piece's offset index and the pass's lists say
// of them is cleared first.  A literal keeps its count of loads: the code
// of a load whose record goes still loads it.  A load, call or literal
// record that a kept offset record describes stays.
void releaseDying(const OTPassContext& cx, SCT_SUB_OPT* s, CADying& d, bool kx) {
    if (d.empty()) return;
    if (kx)
        forKept(cx, s, d, [&](OFFINF_KX* q) {
            if (!q->off_infptr) return;
            d.mov.erase(q->off_infptr);
            d.jsr.erase(q->off_infptr);
            d.ltr.erase(q->off_infptr);
            if (q->off_inst_kind & INST_MOV) {
                auto* m = static_cast<MOVINF*>(q->off_infptr);
                if (m->mov_litroffp && d.off.count(m->mov_litroffp)) m->mov_litroffp = nullptr;
                dropCells(m->mov_jmpoffp, d.off);
            } else if (q->off_inst_kind & INST_JSR) {
                auto* j = static_cast<JSRINF*>(q->off_infptr);
                if (j->jsr_movoffp && d.off.count(j->jsr_movoffp)) j->jsr_movoffp = nullptr;
                if (j->jsr_branchoffp && d.off.count(j->jsr_branchoffp)) j->jsr_branchoffp = nullptr;
            } else if (q->off_inst_kind & INST_LITR) {
                dropCells(static_cast<LITRINF*>(q->off_infptr)->litr_movoffp, d.off);
            }
        });
    if (kx)
        ca_for_each_function(cx, [&](RARNGFNCINF* f) {
            if (f->gapp && d.off.count(f->gapp)) f->gapp = nullptr;
            if (f->litr_tblp && d.off.count(f->litr_tblp)) f->litr_tblp = nullptr;
        });
    for (CMPosition p = cx.cache.revived.getHeadPosition(); p; p = p->m_next)
        if (p->m_data && d.off.count(p->m_data)) p->m_data = nullptr;
    for (const void* r : d.off) {
        const auto* q = static_cast<const OFFINF_KX*>(r);
        if (INOffsetEntry* i = in_Offset_Find(s, q->secoffset))
            if (i->value == r) i->value = nullptr;
    }
    // The info records of a dying offset record go with it unless a range
    // holds them.
    for (const void* r : kx ? d.off : std::unordered_set<const void*>{}) {
        auto* q = const_cast<OFFINF_KX*>(static_cast<const OFFINF_KX*>(r));
        if (q->off_infptr && (q->off_inst_kind & INST_LITR)) dropCells(static_cast<LITRINF*>(q->off_infptr)->litr_movoffp, d.off);
    }
    for (const void* r : d.mov) {
        auto* m = const_cast<MOVINF*>(static_cast<const MOVINF*>(r));
        oc_freeCells(m->mov_jmpoffp);
        oc_freeRecord(m);
    }
    for (const void* r : d.jsr) oc_freeRecord(static_cast<JSRINF*>(const_cast<void*>(r)));
    for (const void* r : d.ltr) {
        auto* l = const_cast<LITRINF*>(static_cast<const LITRINF*>(r));
        oc_freeCells(l->litr_movoffp);
        oc_freeRecord(l);
    }
    // The reader's offset records come from its pool: their release gives
    // them back there (and any other to the C library).
    for (const void* r : d.off) oc_freeRecord(static_cast<OFFINF_KX*>(const_cast<void*>(r)));
    d = CADying{};
}

// Unlinks the records behind from up to stop (exclusive) into the dying
// set, from stops there; the walk never takes a record of a range.
template <class T, class Link>
void unlinkUpTo(T*& from, T* stop, Link next, const std::unordered_set<const void*>& ranged,
                std::unordered_set<const void*>& dying) {
    while (from && from != stop && !ranged.count(from)) {
        oc_poll();
        T* r = from;
        from = next(r);
        dying.insert(r);
    }
}

// The records of all ranges of the functions cut here on one optimizer
// record.
std::unordered_set<const void*> rangedOn(const OTPassContext& cx, const SCT_SUB_OPT* s) {
    std::unordered_set<const void*> out;
    ca_for_each_function(cx, [&](RARNGFNCINF* f) {
        const CASTOINF* t = ca_ranges_of(f);
        if (!t || !f->rarngfnc_rarngsub_tblp || f->rarngfnc_rarngsub_tblp->sct_sub_opt != s) return;
        auto add = [&](void* r) { out.insert(r); };
        forRange<OFFINF_KX>(t->pOff, offNext, add);
        forRange<MOVINF>(t->pMov, movNext, add);
        forRange<JSRINF>(t->pJsr, jsrNext, add);
        forRange<LITRINF>(t->pLtr, ltrNext, add);
    });
    return out;
}

bool sameRecord(const RARNGFNCINF* a, const RARNGFNCINF* b) {
    return a->rarngfnc_rarngsub_tblp && b->rarngfnc_rarngsub_tblp &&
           a->rarngfnc_rarngsub_tblp->sct_sub_opt == b->rarngfnc_rarngsub_tblp->sct_sub_opt;
}
}  // namespace

RARNGFNCINF* ca_get_next_orgfnc(const OTPassContext& cx, RARNGFNCINF* f) {
    // Every group is searched: the function behind f in its old piece may
    // have joined another group, and a search of f's group alone would take
    // the end of the chain for the end of f's gap.
    RARNGFNCINF* best = nullptr;
    if (!f || !f->rarngfnc_rarngsub_tblp) return nullptr;
    ca_for_each_function(cx, [&](RARNGFNCINF* n) {
        if (n == f || !sameRecord(n, f) || n->rarngfnc_org_offset <= f->rarngfnc_org_offset) return;
        if (n->inf & (RARNGFNC_CPLITR | RARNGFNC_LTR_MDL | RARNGFNC_EXTRACT)) return;
        const CASTOINF* t = ca_ranges_of(n);
        if (!t || emptyRange(t->pOff)) return;
        if (!best || n->rarngfnc_org_offset < best->rarngfnc_org_offset) best = n;
    });
    return best;
}

void ca_free_gap_offinf(const OTPassContext& cx, RARNGFNCINF* f) {
    if (!f || (f->inf & RARNGFNC_GAPFREED)) return;
    f->inf |= RARNGFNC_GAPFREED;
    if (f->inf & (RARNGFNC_CPLITR | RARNGFNC_LTR_MDL | RARNGFNC_EXTRACT)) return;
    CASTOINF* t = ca_ranges_of(f);
    RARNG_SUB* piece = f->rarngfnc_rarngsub_tblp;
    SCT_SUB_OPT* s = piece ? piece->sct_sub_opt : nullptr;
    auto* e = t && t->pOff ? static_cast<OFFINF_KX*>(t->pOff->pEnd) : nullptr;
    if (!e || !s) return;
    const std::unordered_set<const void*> ranged = rangedOn(cx, s);
    CADying d;
    RARNGFNCINF* n = ca_get_next_orgfnc(cx, f);
    auto* stop = n ? static_cast<OFFINF_KX*>(ca_ranges_of(n)->pOff->pTop) : nullptr;
    OFFINF_KX* from = e->next;
    unlinkUpTo(from, stop, offNext, ranged, d.off);
    e->next = from;
    RARNGFNCINF* m = n;
    while (m && emptyRange(ca_ranges_of(m)->pLtr)) m = ca_get_next_orgfnc(cx, m);
    auto* lstop = m ? static_cast<LITRINF*>(ca_ranges_of(m)->pLtr->pTop) : nullptr;
    if (t->pLtr && t->pLtr->pEnd) {
        auto* l = static_cast<LITRINF*>(t->pLtr->pEnd);
        LITRINF* lfrom = l->litr_nexttblp;
        unlinkUpTo(lfrom, lstop, ltrNext, ranged, d.ltr);
        l->litr_nexttblp = lfrom;
    } else if (f->rarngfnc_org_offset == piece->rang_org_obs_off) {
        auto* head = static_cast<LITRINF*>(s->sub_opt_litrtopp);
        unlinkUpTo(head, lstop, ltrNext, ranged, d.ltr);
        s->sub_opt_litrtopp = head;
    }
    releaseDying(cx, s, d, true);
}

void ca_cut_offinf_chain(const OTPassContext& cx) {
    const bool kx = ca_kx_target(cx);
    ca_dbg_Separator("ca_cut_offinf_chain", 0);
    // Nothing that remembers a record of the old chains may outlive the cut.
    in_Clear_Literal_Hints(cx.reader);
    OTUtility::forgetSearches(cx);
    std::vector<SCT_SUB_OPT*> records;
    ca_for_each_function(cx, [&](RARNGFNCINF* f) {
        if (!cutHere(cx, f)) return;
        if (kx) ca_free_gap_offinf(cx, f);
        SCT_SUB_OPT* s = f->rarngfnc_rarngsub_tblp->sct_sub_opt;
        if (s && std::find(records.begin(), records.end(), s) == records.end()) records.push_back(s);
    });
    // What lies outside every range of a record's functions (in front of the
    // first range, the records of functions without ranges, the other
    // families' records between functions) is released with the cut.
    std::vector<CADying> dying(records.size());
    for (size_t k = 0; k < records.size(); ++k) {
        SCT_SUB_OPT* s = records[k];
        const std::unordered_set<const void*> ranged = rangedOn(cx, s);
        auto collect = [&](auto head, auto next, std::unordered_set<const void*>& into) {
            for (auto* r = head; r; r = next(r)) {
                oc_poll();
                if (!ranged.count(r)) into.insert(r);
            }
        };
        collect(s->sub_opt_offinftopp, offNext, dying[k].off);
        if (!kx) continue;
        collect(static_cast<MOVINF*>(s->sub_opt_movtopp), movNext, dying[k].mov);
        collect(static_cast<JSRINF*>(s->sub_opt_jsrtopp), jsrNext, dying[k].jsr);
        collect(static_cast<LITRINF*>(s->sub_opt_litrtopp), ltrNext, dying[k].ltr);
    }
    for (size_t k = 0; k < records.size(); ++k) releaseDying(cx, records[k], dying[k], kx);
    ca_for_each_function(cx, [&](RARNGFNCINF* f) {
        if (!cutHere(cx, f)) return;
        oc_poll();
        CASTOINF* t = ca_ranges_of(f);
        if (t->pOff && t->pOff->pEnd) static_cast<OFFINF_KX*>(t->pOff->pEnd)->next = nullptr;
        if (!kx) return;
        if (t->pJsr && t->pJsr->pEnd) static_cast<JSRINF*>(t->pJsr->pEnd)->jsr_nexttblp = nullptr;
        if (t->pMov && t->pMov->pEnd) static_cast<MOVINF*>(t->pMov->pEnd)->mov_nexttblp = nullptr;
        if (t->pLtr && t->pLtr->pEnd) static_cast<LITRINF*>(t->pLtr->pEnd)->litr_nexttblp = nullptr;
    });
    for (SCT_SUB_OPT* s : records) {
        s->sub_opt_offinftopp = s->sub_opt_offinfendp = nullptr;
        s->sub_opt_movtopp = s->sub_opt_movendp = nullptr;
        s->sub_opt_jsrtopp = s->sub_opt_jsrendp = nullptr;
        s->sub_opt_litrtopp = s->sub_opt_litrendp = nullptr;
    }
    ca_dbg_Separator("ca_cut_offinf_chain", 1);
}
