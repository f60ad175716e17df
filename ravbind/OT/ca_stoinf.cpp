// The ranges of the record chains that belong to each function of the cache
// pass: per compiled function the first and last offset record of its
// piece's chain that lie in its stretch (on KX also of the call, literal-load
// and literal chains), as the records lie before the update writes the new
// order, and the dumps of them.
#include <cstdio>
#include <cstdlib>

#include "CD/cd_executor.h"
#include "OB/ob_symbl.h"
#include "OT/ca_main.h"
#include "OT/in_devtb.h"
#include "OT/oc_records.h"
#include "OT/oc_serch.h"

namespace {
const char kSource[] = "OT/ca_stoinf";

bool kxTarget() { return (in_globals().m_cpuMode & 0x60) != 0; }

// Gives an empty string in place of null, since the result goes straight to a %s of printf.
const char* nameOf(const RARNGFNCINF* f) {
    const char* n = f->symtbl_posp ? OBSymbolList::nameOf(f->symtbl_posp) : nullptr;
    return n ? n : "";
}

// Whether a function record takes part in the update of the records.
bool takesPart(const RARNGFNCINF* f) {
    // A record without a piece, or whose piece has one of these marks, is left out.
    const RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
    if (!r || (r->rang_sub_inf & (RANG_SUB_NO_ALL | RANG_SUB_SC_CHG | 0x80))) return false;
    // A piece marked as divided, with no other mark than the update one, needs an optimizer record
    // to take part. With a further mark it passes even without one.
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
    // The chain must ascend by offset. With start 0x10, end 0x20 and records at 0x08, 0x12, 0x1c
    // and 0x24, pTop becomes the one at 0x12 and pEnd the one at 0x1c, because its successor lies
    // past the end. Without a record in the stretch both stay as they were.
    for (T* r = head; r; r = next(r)) {
        oc_poll();
        if (offset(r) < start || offset(r) >= end) continue;
        // A pTop set beforehand is kept; the literal case relies on this for its gap literal.
        if (!range->pTop) range->pTop = r;
        if (!next(r) || offset(next(r)) >= end) {
            range->pEnd = r;
            return;
        }
    }
}

// The walks read a null pTop as "nothing found yet", so a range has to start out empty.
CASTOSEINF* newRange() { return oc_make<CASTOSEINF>(); }

// The range holds untyped pointers, so kind must name the chain that it was filled from; 2 takes
// the default branch.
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

// Follows the next link of the record type that kind selects, from pTop up to and including pEnd.
// Without a pEnd the list runs to the end of the chain.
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
        // Tested after printing, so that the last record of the range is listed too.
        if (r == range->pEnd) break;
        r = following;
    }
    printf("\n");
}

template <class F>
void forEachFunction(F f) {
    // The link to the next member is read after f returns, so f must not free the record or take
    // it off its list.
    for (RARNGMNGINF* g = ca_state().groups; g; g = g->nexttblp)
        for (RARNGFNCINF* r = g->rarngfnctblp; r; r = r->next_tblp) f(r);
}
}  // namespace

// Fills one range of f's holder, which ca_store_offinf must have made; a missing holder or range
// is passed over silently. start and end count from the start of the piece's chain, as secoffset
// does, and end is exclusive. Nothing is reset here, so a range that is already filled keeps its
// old pTop.
void ca_sto_staend_offinf(uint8_t kind, RARNGFNCINF* f, SCT_SUB_OPT* s, uint32_t start, uint32_t end) {
    if (!f || !s) {
        oc_internal("8826", kSource, __LINE__, "Parameter Error", "ca_sto_staend_offinf()");
        return;
    }
    if (f->inf & (RARNGFNC_CPLITR | RARNGFNC_LTR_MDL | RARNGFNC_EXTRACT)) return;
    auto* t = static_cast<CASTOINF*>(f->rarngfnc_stotblp);
    if (!t) return;
    // gapp is set where ca_find_pad_literal found a 2-byte gap literal in front of the entry; such
    // a literal must belong to the entry's range.
    const bool literalTable = (f->inf & RARNGFNC_LITRTBL) && f->gapp;
    switch (kind) {
        case 2: {
            CASTOSEINF* range = t->pOff;
            if (!range) return;
            for (OFFINF_KX* r = s->sub_opt_offinftopp; r; r = r->next) {
                oc_poll();
                const uint32_t o = r->secoffset;
                // The test for 2 keeps the unsigned subtraction from wrapping at the start of the
                // piece. For an entry at 0x44 the record at 0x42 becomes pTop if it is a gap
                // literal.
                if (start >= 2 && o == start - 2) {
                    // The gap literal in front of a literal table's entry.
                    if (literalTable && gapLiteral(r)) range->pTop = r;
                    continue;
                }
                if (o < start) continue;
                // The chain ascends, so the first record at or past the end finishes the walk. It
                // is still looked at once, because an alignment record that skips nothing has no
                // bytes of its own and may lie exactly at the end.
                if (o >= end) {
                    // A function's range takes the empty alignment record
                    // that ends it.
                    if (!(f->inf & RARNGFNC_LITRTBL) && (r->off_inst_kind & INST_ALIGN) && r->off_skip == 0)
                        range->pEnd = r;
                    break;
                }
                // Alignment records in front of the first real record stay outside the range; once
                // pTop is set, later ones count as part of it.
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
            // Sets pTop to the gap literal before the general walk, which then only has to find
            // pEnd.
            if (literalTable && start >= 2)
                for (LITRINF* r = head; r; r = r->litr_nexttblp)
                    if (r->litr_secoffset == start - 2 && !r->litr_addrflag) range->pTop = r;
            fillRange(
                range, head, [](LITRINF* r) { return r->litr_nexttblp; },
                [](const LITRINF* r) { return r->litr_secoffset; }, start, end);
            // Only the gap literal was found and no entry behind it, so the range is made empty
            // again.
            if (range->pTop && !range->pEnd) range->pTop = nullptr;
            return;
        }
        default:
            return;
    }
}

// Makes the holder and ranges of each compiled function that takes part, and can be run again.
// Functions that are passed over keep whatever holder they have.
void ca_store_offinf() {
    const bool kx = kxTarget();
    forEachFunction([kx](RARNGFNCINF* f) {
        if (!takesPart(f) || !(f->inf & RARNGFNC_OBJ_C)) return;
        auto* t = static_cast<CASTOINF*>(f->rarngfnc_stotblp);
        // A holder from an earlier run is reused; only its four chain ranges are replaced, and
        // pSconst is left alone.
        if (!t) {
            t = oc_make<CASTOINF>();
            if (!t) return;
            f->rarngfnc_stotblp = t;
        }
        // Ranges made before are made anew.
        std::free(t->pOff);
        std::free(t->pJsr);
        std::free(t->pMov);
        std::free(t->pLtr);
        t->pOff = newRange();
        // Null ranges are fine for the later steps: free ignores them, the dumps skip them and
        // ca_sto_staend_offinf returns at once.
        t->pJsr = kx ? newRange() : nullptr;
        t->pMov = kx ? newRange() : nullptr;
        t->pLtr = kx ? newRange() : nullptr;
        const RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
        // Uses the original offsets, since the chains still lie in the old order while
        // rarngfnc_offset follows the moves. A function at 0x140 in a piece that began at 0x100,
        // with size 0x20, gets the stretch 0x40 to 0x60.
        t->ulStartOff = f->rarngfnc_org_offset - r->rang_org_obs_off;
        t->ulEndOff = t->ulStartOff + f->rarngfnc_size;
        if (!kx) return;  // the other families' records are not kept here
        // Kinds 2 to 5 stand for the offset, call, literal-load and literal chains. A piece
        // without an optimizer record is reported there as a parameter error.
        for (uint8_t kind = 2; kind <= 5; ++kind)
            ca_sto_staend_offinf(kind, f, r->sct_sub_opt, t->ulStartOff, t->ulEndOff);
    });
    if (cd_checkItem("OPT_CACHE", 1)) ca_dbg_FncRecords();
}

// Prints just the two ends of each range; ca_dbg_FncRecords lists the records between them as
// well.
void ca_dbg_FncRange() {
    if (!kxTarget()) return;
    forEachFunction([](const RARNGFNCINF* f) {
        const auto* t = static_cast<const CASTOINF*>(f->rarngfnc_stotblp);
        if (!t) return;
        printf("Fnc:[%s]\n", nameOf(f));
        printRange("OFFINF_KX", t->pOff, 2);
        printRange("MOVINF   ", t->pMov, 4);
        printRange("JSRINF   ", t->pJsr, 3);
        printRange("LITRINF  ", t->pLtr, 5);
    });
}

void ca_dbg_FncRecords() {
    if (!kxTarget()) return;
    forEachFunction([](const RARNGFNCINF* f) {
        const auto* t = static_cast<const CASTOINF*>(f->rarngfnc_stotblp);
        if (!t) return;
        printf("Fnc:[%s],[0x%08x]-[0x%08x]\n", nameOf(f), t->ulStartOff, t->ulEndOff);
        printRecords("OFFINF_KX", t->pOff, 2);
        printRecords("MOVINF", t->pMov, 4);
        printRecords("JSRINF", t->pJsr, 3);
        printRecords("LITRINF", t->pLtr, 5);
    });
}

// Frees the holder and its ranges but not the records they point to, which stay in the piece's
// chains. The pointer is cleared, so a second call does nothing.
void ca_free_stoinf(RARNGFNCINF* f) {
    auto* t = static_cast<CASTOINF*>(f->rarngfnc_stotblp);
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

// The same test that ca_store_offinf applies, though that one also asks for RARNGFNC_OBJ_C.
bool ca_takes_part(const RARNGFNCINF* f) { return takesPart(f); }
