// The cache pass's update step on the record ranges of its functions: the
// trailing alignment records of the functions in their new pieces, the
// literal entries' own ranges and the relinking of every range into the
// chains of its new piece, the section pieces made for piece records that no
// piece of the link matches, and the lookups the update uses; and the driver
// of the record pipeline, which runs these steps in their order.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CD/cd_executor.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_symbl.h"
#include "OT/cache/ca_deltbl.h"
#include "OT/cache/ca_main.h"
#include "OT/cache/ca_place.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/setup/in_offset_index.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/ca_updat";


bool isAlign(const OFFINF_KX* r) { return r && (r->off_inst_kind & INST_ALIGN); }

// The new piece of a record's piece record (internal error when it has none).
CMPosition newPieceOf(const RARNGFNCINF* f) {
    const RARNG_SUB* r = f ? f->rarngfnc_rarngsub_tblp : nullptr;
    if (!r || !r->sub_newpos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return nullptr;
    }
    return r->sub_newpos;
}

SCT_SUB_OPT* subOptAt(CMPosition p) {
    const OBSectionSub* piece = p ? SUB_AT(p) : nullptr;
    return piece ? oc_subOptHead(piece) : nullptr;
}

const char* symbolName(const RARNGFNCINF* f) {
    const char* n = f && f->symtbl_posp ? OBSymbolList::nameOf(f->symtbl_posp) : nullptr;
    return n ? n : "";
}

const char* pieceName(const OTPassContext& cx, const OBSectionSub* p) {
    const OBLinkModel* model = cx.tables.m_model;
    const char* n = p && model ? model->m_sectionNames.getStringPtr(p->m_name) : nullptr;
    return n ? n : "";
}

// The fill that makes a record's end meet the alignment of its new piece,
// in 2-byte units.
uint8_t fillAtEnd(const RARNGFNCINF* x, CMPosition newPiece) {
    const OBSectionSub* p = SUB_AT(newPiece);
    const uint32_t a = p && p->m_align ? p->m_align : 1;
    const uint32_t end = x->rarngfnc_offset + x->rarngfnc_size;
    return static_cast<uint8_t>(end % a ? (a - end % a) / 2 : 0);
}

// The optimizer record of a record's new piece that an alignment record
// joins: internal error when it names no unit or no object piece.
SCT_SUB_OPT* alignHome(const RARNGFNCINF* x, const char* routine) {
    CMPosition p = newPieceOf(x);
    SCT_SUB_OPT* s = p ? subOptAt(p) : nullptr;
    if (!p) return nullptr;
    if (!s || !s->sub_opt_objfil_posp) {
        oc_internal("8832", kSource, __LINE__, "Pointer to OBF on sct_sub_opt table is illegal NULL", routine);
        return nullptr;
    }
    if (!s->sub_opt_obobsub_posp) {
        oc_internal("8832", kSource, __LINE__, "Pointer to OBS on sct_sub_opt table is illegal NULL", routine);
        return nullptr;
    }
    return s;
}

void appendToRange(CASTOSEINF* range, OFFINF_KX* q) {
    q->next = nullptr;
    if (!range->pTop) {
        range->pTop = range->pEnd = q;
        return;
    }
    static_cast<OFFINF_KX*>(range->pEnd)->next = q;
    range->pEnd = q;
}

// An alignment record at the end of the function, in the piece record s
// that is now its home.
void placeAtFunctionEnd(OFFINF_KX* r, const SCT_SUB_OPT* s, const RARNGFNCINF* x) {
    r->objfil_posp = s->sub_opt_objfil_posp;
    r->obsecsub_posp = s->sub_opt_obobsub_posp;
    r->secsub_posp = s->sub_opt_obsecsub_posp;
    r->secoffset = x->rarngfnc_offset + x->rarngfnc_size;
    r->off_skip = fillAtEnd(x, x->rarngfnc_rarngsub_tblp->sub_newpos);
}

// Takes the last record out of a range: its predecessor ends the range.
OFFINF_KX* takeLast(CASTOSEINF* range) {
    auto* last = static_cast<OFFINF_KX*>(range->pEnd);
    if (!last) return nullptr;
    OFFINF_KX* before = nullptr;
    for (auto* r = static_cast<OFFINF_KX*>(range->pTop); r && r != last; r = r->next) before = r;
    if (before) {
        before->next = nullptr;
        range->pEnd = before;
    } else {
        range->pTop = range->pEnd = nullptr;
    }
    last->next = nullptr;
    return last;
}

void rangeInfo(const RARNG_SUB* r) {
    static const struct {
        uint32_t bit;
        const char* name;
    } kBits[] = {{RANG_SUB_SC_CHG, "/RANG_SUB_SC_CHG"}, {RANG_SUB_NO_ALL, "/RANG_SUB_NO_ALL"},
                 {RANG_SUB_DIVIDE, "/RANG_SUB_DIVIDE"}, {RANG_SUB_MODIFY, "/RANG_SUB_MODIFY"},
                 {RANG_SUB_UPDATE, "/RANG_SUB_UPDATE"}, {RANG_SUB_NEWTBL, "/RANG_SUB_NEWTBL"}};
    printf("   RARNG_SUB->rang_sub_inf[%#lx]:", static_cast<unsigned long>(r->rang_sub_inf));
    for (const auto& b : kBits)
        if (r->rang_sub_inf & b.bit) printf("%s", b.name);
}

void functionInfo(uint32_t inf) {
    printf(" inf[%#lx]:", static_cast<unsigned long>(inf));
    if (inf & RARNGFNC_EXTRACT) printf("/RARNGFNC_EXTRACT");
    if (inf & RARNGFNC_CALLDEL) printf("/RARNGFNC_CALLDEL");
    if (inf & RARNGFNC_ABS_GAP) printf("/RARNGFNC_ABS_GAP");
    if (inf & RARNGFNC_LTR_MDL) printf("/RARNGFNC_LTR_MDL");
    if (inf & RARNGFNC_ABS) printf("/RARNGFNC_ABS");
    if (inf & RARNGFNC_CPLITR) printf("/RARNGFNC_CPLITR");
    printf("%s", (inf & RARNGFNC_LITRTBL) ? "/RARNGFNC_LITRTBL" : "/RARNGFNC_FUNCTION");
    if (inf & RARNGFNC_OBJ_C) printf("/RARNGFNC_OBJ_C");
    if (inf & RARNGFNC_NOT_MOVE) printf("/RARNGFNC_NOT_MOVE");
    printf("\n");
}
}  // namespace

// --- The trailing alignment records.

void ca_dbg_INST_ALIGN_Operation(const OTPassContext& cx, const RARNGFNCINF* f, const OFFINF_KX* a, int operation) {
    static const char* const kOperation[] = {"Delete", "Create", "Before Move", "After  Move"};
    printf("\nOperation==>%s", kOperation[operation & 3]);
    printf(" INST_ALIGN OFFINF_KX_Ptr(%#lx)\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(a)));
    const RARNG_SUB* r = f ? f->rarngfnc_rarngsub_tblp : nullptr;
    const OBSectionSub* p = r && r->sub_newpos ? SUB_AT(r->sub_newpos) : nullptr;
    if (p)
        printf("   Name:'%s' Offset[%#lx] Size[%#lx] Align=[%#lx]\n", pieceName(cx, p),
               static_cast<unsigned long>(p->m_address), static_cast<unsigned long>(p->m_size),
               static_cast<unsigned long>(p->m_align));
    if (a)
        printf("     OFFINF_KX:off_offset[%#lx] off_skip[%#02x]\n", static_cast<unsigned long>(a->secoffset), a->off_skip);
    if (!f) return;
    printf("   Offset[%#lx]<=[%#lx] Size[%#lx]<=[%#lx]", static_cast<unsigned long>(f->rarngfnc_offset),
           static_cast<unsigned long>(f->rarngfnc_org_offset), static_cast<unsigned long>(f->rarngfnc_size),
           static_cast<unsigned long>(f->rarngfnc_org_size));
    if (f->symtbl_posp) printf(" Name:|%s|\n", symbolName(f));
    else printf(" Name:|___|\n");
}

void ca_dbg_RarngFnc(const OTPassContext& cx) {
    int n = 0;
    ca_for_each_function(cx, [&cx, &n](RARNGFNCINF* f) {
        const RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
        const OBSectionSub* p = r && r->sub_newpos ? SUB_AT(r->sub_newpos) : nullptr;
        if (r) {
            printf("v-Name('%s'):Offset[%#lx]==[%#lx]<=[%#lx] ", pieceName(cx, p),
                   static_cast<unsigned long>(p ? p->m_address : 0), static_cast<unsigned long>(r->rang_sub_off),
                   static_cast<unsigned long>(r->rang_sub_org_off));
            printf("Size[%#lx]==[%#lx]<=[%#lx] ", static_cast<unsigned long>(p ? p->m_size : 0),
                   static_cast<unsigned long>(r->rang_sub_size), static_cast<unsigned long>(r->rang_sub_org_size));
            printf("Align[%#lx]-v\n", static_cast<unsigned long>(p ? p->m_align : r->rang_sub_aln));
            rangeInfo(r);
        }
        printf(" No.%d Offset[%#lx]<=[%#lx] Size[%#lx]<=[%#lx]", ++n, static_cast<unsigned long>(f->rarngfnc_offset),
               static_cast<unsigned long>(f->rarngfnc_org_offset), static_cast<unsigned long>(f->rarngfnc_size),
               static_cast<unsigned long>(f->rarngfnc_org_size));
        functionInfo(f->inf);
        const CASTOINF* t = ca_ranges_of(f);
        if (!t) {
            printf(" rarngfnc_stotblp == NULL ???\n");
            return;
        }
        if (!t->pOff) {
            printf(" rarngfnc_stotblp->pOff == NULL ???\n");
            return;
        }
        if (!t->pOff->pTop) {
            printf(" rarngfnc_stotblp->pOff->Top == NULL ???\n");
            return;
        }
        for (auto* q = static_cast<const OFFINF_KX*>(t->pOff->pTop); q; q = q->next) {
            printf("  OFFINF_KX_Ptr(%#lx) Secoffset[%#lx]", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(q)),
                   static_cast<unsigned long>(q->secoffset));
            ca_dbg_OffInf(q->off_inf);
            ca_dbg_InstKind(q);
            printf("   off_skip=[%#02x]\n", q->off_skip);
            if (q == t->pOff->pEnd) break;
        }
    });
}

int ca_update_Own_examines_INST_ALIGN(const RARNGFNCINF* x) {
    const CASTOSEINF* range = ca_off_range(x);
    if (!range || !range->pTop) return 1;
    for (auto* r = static_cast<const OFFINF_KX*>(range->pTop); r; r = r->next) {
        oc_poll();
        const bool last = r == range->pEnd || !r->next;
        if (isAlign(r)) {
            if (last) return 0;
            if (r->secoffset >= x->rarngfnc_offset + x->rarngfnc_size) {
                oc_internal("8830", kSource, __LINE__, "Illegal at chain of OFFINF_KX(INST_ALIGN)",
                            "ca_update_Own_examines_INST_ALIGN");
                return 0;
            }
        }
        if (last) break;
    }
    return 1;
}

int ca_check_following_ltr(const RARNGFNCINF* f) {
    const RARNGFNCINF* n = caGetNextFnc(f);
    if (!n) return 3;
    const CMPosition own = f->rarngfnc_rarngsub_tblp ? f->rarngfnc_rarngsub_tblp->sub_newpos : nullptr;
    bool passed = false;
    int value = 0;
    while (n) {
        oc_poll();
        const CMPosition at = n->rarngfnc_rarngsub_tblp ? n->rarngfnc_rarngsub_tblp->sub_newpos : nullptr;
        if (at != own) return passed ? value : 4;
        if (!ca_literal_table(n)) return 3;
        value = (n->inf & RARNGFNC_LTR_MDL) ? 1 : 0;
        passed = true;
        n = caGetNextFnc(n);
    }
    return value;
}

int ca_search_next_INST_ALIGN(const RARNG_SUB* p, const RARNGFNCINF* f, RARNGFNCINF* x, RARNGFNCINF** out) {
    RARNGFNCINF* last = nullptr;
    *out = nullptr;
    if (!p || !p->sub_newpos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return 4;
    }
    const SCT_SUB_OPT* home = subOptAt(p->sub_newpos);
    for (;;) {
        oc_poll();
        const RARNG_SUB* xr = x ? x->rarngfnc_rarngsub_tblp : nullptr;
        if (x && (!xr || !xr->sub_newpos)) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return 4;
        }
        const SCT_SUB_OPT* there = x ? subOptAt(xr->sub_newpos) : nullptr;
        if (!x || xr->sub_newpos != p->sub_newpos || !home || !there ||
            home->sub_opt_objfil_posp != there->sub_opt_objfil_posp ||
            home->sub_opt_obobsub_posp != there->sub_opt_obobsub_posp) {
            *out = last ? last : const_cast<RARNGFNCINF*>(f);
            return 4;
        }
        if (ca_update_Own_examines_INST_ALIGN(x) == 0) {
            if (ca_literal_table(x)) {
                *out = x;
                return 0;
            }
            *out = const_cast<RARNGFNCINF*>(f);
            return 1;
        }
        if (!ca_literal_table(x) && x->rarngfnc_size != 0) return 3;
        last = x;
        x = caGetNextFnc(x);
        if (!x || !ca_literal_table(x)) {
            *out = last;
            return 2;
        }
    }
}

void ca_update_Create_INST_ALIGN(const OTPassContext& cx, RARNGFNCINF* x) {
    CASTOSEINF* range = ca_off_range(x);
    SCT_SUB_OPT* s = alignHome(x, "ca_update_Create_INST_ALIGN");
    if (!s || !range) return;
    auto* q = oc_make<OFFINF_KX>();
    if (!q) return;
    q->off_inst_kind = INST_ALIGN;
    placeAtFunctionEnd(q, s, x);
    appendToRange(range, q);
    if (ca_traced(507)) ca_dbg_INST_ALIGN_Operation(cx, x, q, 1);
}

void ca_update_Move_INST_ALIGN(const OTPassContext& cx, RARNGFNCINF* e, RARNGFNCINF* y) {
    CASTOSEINF* from = ca_off_range(e);
    CASTOSEINF* to = ca_off_range(y);
    if (!from || !to || !from->pEnd) return;
    SCT_SUB_OPT* s = alignHome(y, "ca_update_Move_INST_ALIGN");
    if (!s) return;
    if (ca_traced(508)) ca_dbg_INST_ALIGN_Operation(cx, e, static_cast<const OFFINF_KX*>(from->pEnd), 2);
    OFFINF_KX* r = takeLast(from);
    placeAtFunctionEnd(r, s, y);
    appendToRange(to, r);
    if (ca_traced(508)) ca_dbg_INST_ALIGN_Operation(cx, y, r, 3);
}

void ca_update_Delete_INST_ALIGN(const OTPassContext& cx, RARNGFNCINF* e) {
    CASTOSEINF* range = ca_off_range(e);
    if (!range || !range->pTop) return;
    for (auto* r = static_cast<const OFFINF_KX*>(range->pTop); r; r = r->next) {
        oc_poll();
        const bool last = r == range->pEnd || !r->next;
        if (last) {
            if (!isAlign(r)) {
                oc_internal("8830", kSource, __LINE__, "Illegal at chain of OFFINF_KX(INST_ALIGN)",
                            "ca_update_Delete_INST_ALIGN");
                return;
            }
            break;
        }
        if (isAlign(r) && r->secoffset >= e->rarngfnc_offset + e->rarngfnc_size) {
            oc_internal("8830", kSource, __LINE__, "Illegal at chain of OFFINF_KX(INST_ALIGN)",
                        "ca_update_Delete_INST_ALIGN");
            return;
        }
    }
    if (ca_traced(506)) ca_dbg_INST_ALIGN_Operation(cx, e, static_cast<const OFFINF_KX*>(range->pEnd), 0);
    oc_freeRecord(takeLast(range));
}

void ca_update_INST_ALIGN_Move_Control(const OTPassContext& cx) {
    if (!ca_kx_target(cx)) return;
    const bool trace = ca_traced(505);
    if (trace) {
        printf("=== ca_update_INST_ALIGN_Move_Control ===(Start Condition)\n");
        ca_dbg_RarngFnc(cx);
        printf("===^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^====(Start Condition)\n");
    }
    RARNGFNCINF* e = nullptr;
    for (const RARNGMNGINF* g = cx.cache.groups; g && !e; g = g->nexttblp) e = g->rarngfnctblp;
    while (e) {
        oc_poll();
        RARNGFNCINF* cursor = e;  // the cursor goes on behind this record
        RARNG_SUB* r = e->rarngfnc_rarngsub_tblp;
        if (!r) {
            oc_internal("8803", kSource, __LINE__, "The RARNG_SUB table doesn't exist.",
                        "ca_update_INST_ALIGN_Move_Control");
            return;
        }
        bool handled = ca_takes_part(cx, e) && !ca_literal_table(e) && (e->inf & RARNGFNC_OBJ_C);
        if (handled) {
            if (!e->symtbl_posp) {
                oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
                return;
            }
            const SYM_OPT* o = oc_findSymOpt(OBSymbolList::at(e->symtbl_posp));
            handled = o && o->aligndata != 0;
        }
        if (handled) {
            RARNGFNCINF* out = nullptr;
            if (ca_update_Own_examines_INST_ALIGN(e) == 0) {
                if (ca_check_following_ltr(e) != 1) {
                    int s = ca_search_next_INST_ALIGN(r, e, caGetNextFnc(e), &out);
                    if (s == 0) {
                        ca_update_Delete_INST_ALIGN(cx, e);
                        cursor = out;
                    } else if (s == 2) {
                        ca_update_Move_INST_ALIGN(cx, e, out);
                        cursor = out;
                    }
                }
            } else {
                int s = ca_search_next_INST_ALIGN(r, e, caGetNextFnc(e), &out);
                if (s == 0) {
                    cursor = out;
                } else if (s == 2) {
                    ca_update_Create_INST_ALIGN(cx, out);
                    cursor = out;
                } else {
                    ca_update_Create_INST_ALIGN(cx, e);
                }
            }
        }
        e = cursor ? caGetNextFnc(cursor) : nullptr;
    }
    if (trace) {
        printf("=== ca_update_INST_ALIGN_Move_Control ===(End Condition)\n");
        ca_dbg_RarngFnc(cx);
        printf("===^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^====(End Condition: Setup INST_ALIGN)\n");
    }
}

// --- The literal entries' own ranges and the relinking.

namespace {
// Takes the record at an offset, and the one directly in front of it when
// it lies 2 bytes before, out of a range into another (empty) range.
template <class T, class Next, class Offset>
void takeAt(CASTOSEINF* from, CASTOSEINF* to, uint32_t at, Next next, Offset offset) {
    T* before2 = nullptr;  // the record in front of g (or of r)
    T* prev = nullptr;
    for (T* r = static_cast<T*>(from->pTop); r; r = next(r)) {
        oc_poll();
        if (offset(r) == at) {
            T* g = prev && offset(prev) + 2 == at ? prev : nullptr;
            T* first = g ? g : r;
            T* front = g ? before2 : prev;
            T* after = r == from->pEnd ? nullptr : next(r);
            if (front) next(front) = after;
            else from->pTop = after;
            if (r == from->pEnd) from->pEnd = front;
            if (!from->pTop) from->pEnd = nullptr;
            next(r) = nullptr;
            to->pTop = first;
            to->pEnd = r;
            return;
        }
        if (r == from->pEnd) return;
        before2 = prev;
        prev = r;
    }
}

// Links a range into another in offset order: in front of the first record
// whose offset is greater than that of its first record.
template <class T, class Next, class Offset>
void mergeInto(CASTOSEINF* into, const CASTOSEINF* from, Next next, Offset offset) {
    if (!from || !from->pTop || !into) return;
    if (!into->pTop) {
        into->pTop = from->pTop;
        into->pEnd = from->pEnd;
        return;
    }
    const uint32_t at = offset(static_cast<T*>(from->pTop));
    T* prev = nullptr;
    for (T* r = static_cast<T*>(into->pTop); r; r = next(r)) {
        oc_poll();
        if (offset(r) > at) {
            if (prev) next(prev) = static_cast<T*>(from->pTop);
            else into->pTop = from->pTop;
            next(static_cast<T*>(from->pEnd)) = r;
            return;
        }
        prev = r;
        if (r == into->pEnd) break;
    }
    next(static_cast<T*>(into->pEnd)) = static_cast<T*>(from->pTop);
    into->pEnd = from->pEnd;
}

auto offNext = [](OFFINF_KX* p) -> OFFINF_KX*& { return p->next; };
auto offAt = [](OFFINF_KX* p) -> uint32_t { return p->secoffset; };
auto ltrNext = [](LITRINF* p) -> LITRINF*& { return p->litr_nexttblp; };
auto ltrAt = [](LITRINF* p) -> uint32_t { return p->litr_secoffset; };
}  // namespace

void ca_set_ltrinfnc(RARNGFNCINF* F, RARNGFNCINF* L) {
    if (!F || !L) {
        oc_internal("8826", kSource, __LINE__, "Illegal Parameter(NULL)", "ca_set_ltrinfnc()");
        return;
    }
    OFFINF_KX* entry = L->litr_tblp;
    if (!entry || !(entry->off_inst_kind & INST_LITR) || !entry->off_infptr) {
        oc_internal("8826", kSource, __LINE__, "Illegal Parameter(LITRINF NULL)", "ca_update_Offinf()");
        return;
    }
    CASTOINF* ft = ca_ranges_of(F);
    if (!ft) return;
    CASTOINF* lt = ca_make_ranges(L);
    if (!lt) return;
    if (!lt->pLtr) lt->pLtr = oc_make<CASTOSEINF>();
    if (!lt->pOff) lt->pOff = oc_make<CASTOSEINF>();
    if (ft->pLtr && lt->pLtr)
        takeAt<LITRINF>(ft->pLtr, lt->pLtr, static_cast<const LITRINF*>(entry->off_infptr)->litr_secoffset, ltrNext,
                        ltrAt);
    if (ft->pOff && lt->pOff) takeAt<OFFINF_KX>(ft->pOff, lt->pOff, entry->secoffset, offNext, offAt);
}

void ca_search_fncinltr(const OTPassContext& cx) {
    for (RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp) {
        oc_poll();
        RARNGFNCINF* owner = nullptr;
        for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            const RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
            if (!r || (r->rang_sub_inf & (RANG_SUB_NO_ALL | RANG_SUB_SC_CHG)) || (f->inf & RARNGFNC_CPLITR)) continue;
            if (!ca_literal_table(f)) owner = f;
            if (!(f->inf & (RARNGFNC_LTR_MDL | RARNGFNC_EXTRACT)) || (r->rang_sub_inf & 0x80)) continue;
            if (!(f->inf & RARNGFNC_EXTRACT)) {
                ca_set_ltrinfnc(owner, f);
                continue;
            }
            if (!f->symtbl_posp) {
                oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
                return;
            }
            const SYM_OPT* o = oc_getSymOpt_bySymbol(OBSymbolList::at(f->symtbl_posp), 1, "ca_search_fncinltr");
            auto it = o ? cx.cache.functionOf.find(o->persymp) : cx.cache.functionOf.end();
            ca_set_ltrinfnc(it != cx.cache.functionOf.end() ? it->second : nullptr, f);
        }
    }
}

void ca_merge_ltrinfnc(RARNGFNCINF* F, RARNGFNCINF* L) {
    CASTOINF* ft = ca_ranges_of(F);
    const CASTOINF* lt = ca_ranges_of(L);
    if (!ft || !lt) return;
    mergeInto<OFFINF_KX>(ft->pOff, lt->pOff, offNext, offAt);
    mergeInto<LITRINF>(ft->pLtr, lt->pLtr, ltrNext, ltrAt);
}

void ca_merge_ltr_mdl(const OTPassContext& cx) {
    for (RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp) {
        oc_poll();
        RARNGFNCINF* owner = nullptr;
        for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            if (!ca_takes_part(cx, f) || !(f->inf & RARNGFNC_OBJ_C)) continue;
            if (f->inf & RARNGFNC_LTR_MDL) {
                if (owner) ca_merge_ltrinfnc(owner, f);
            } else if (!ca_literal_table(f)) {
                owner = f;
            }
        }
    }
}

namespace {
// The relinking's merge of a record that begins inside the stretch of the
// one holding it: the literal entries' merge takes its offset and literal
// records, and its loads and calls go into the holder's ranges in offset
// order the same way, so that none of them leaves the chains.
void mergeNested(RARNGFNCINF* holder, RARNGFNCINF* f) {
    CASTOINF* ht = ca_ranges_of(holder);
    const CASTOINF* ft = ca_ranges_of(f);
    if (!ht || !ft) return;
    for (CASTOSEINF* CASTOINF::*range : {&CASTOINF::pOff, &CASTOINF::pJsr, &CASTOINF::pMov, &CASTOINF::pLtr})
        if (ft->*range && (ft->*range)->pTop && !(ht->*range)) ht->*range = oc_make<CASTOSEINF>();
    ca_merge_ltrinfnc(holder, f);
    mergeInto<MOVINF>(ht->pMov, ft->pMov, [](MOVINF* q) -> auto& { return q->mov_nexttblp; },
                      [](MOVINF* q) -> uint32_t { return q->mov_secoffset; });
    mergeInto<JSRINF>(ht->pJsr, ft->pJsr, [](JSRINF* q) -> JSRINF*& { return q->jsr_nexttblp; },
                      [](JSRINF* q) -> uint32_t { return q->jsr_secoffset; });
}
}  // namespace

void ca_change_tbllink(const OTPassContext& cx) {
    const bool kx = ca_kx_target(cx);
    if (kx) ca_merge_ltr_mdl(cx);
    // The ranges to link, by their new piece in the order the pieces first
    // come in the arrangement.  A piece's functions need not come one after
    // another in the arrangement, nor in the order of their new places (a
    // literal table the literal steps laid behind another function keeps its
    // place behind its own): each piece's ranges are linked in the order of
    // their new offsets, which is the arrangement order wherever that is the
    // order of the new places, and the arrangement order among ranges at one
    // offset.
    std::vector<std::pair<SCT_SUB_OPT*, std::vector<RARNGFNCINF*>>> pieces;
    std::unordered_map<const SCT_SUB_OPT*, size_t> indexOf;
    for (RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp) {
        oc_poll();
        for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            if (!ca_takes_part(cx, f) || !(f->inf & RARNGFNC_OBJ_C) || (f->inf & RARNGFNC_LTR_MDL)) continue;
            const RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
            if (!r->sub_pos || !r->sub_newpos) {
                oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
                return;
            }
            SCT_SUB_OPT* s = subOptAt(r->sub_newpos);
            if (!s || !ca_ranges_of(f)) continue;
            auto [at, fresh] = indexOf.emplace(s, pieces.size());
            if (fresh) pieces.push_back({s, {}});
            pieces[at->second].second.push_back(f);
        }
    }
    for (auto& [s, functions] : pieces) {
        std::stable_sort(functions.begin(), functions.end(), [](const RARNGFNCINF* a, const RARNGFNCINF* b) {
            return a->rarngfnc_offset < b->rarngfnc_offset;
        });
        // A record that begins inside the stretch of one in front of it (an
        // extracted literal left in its user's pool) has its ranges merged
        // into that one's in offset order (mergeNested: a literal's record
        // holds only offset and literal records, any other record its loads
        // and calls too); it keeps its own range pointers and is not linked
        // on its own.
        std::vector<bool> merged(functions.size());
        for (size_t k = 0, holder = 0; k < functions.size(); ++k) {
            RARNGFNCINF* h = functions[holder];
            RARNGFNCINF* f = functions[k];
            if (k != holder && h->rarngfnc_offset < f->rarngfnc_offset &&
                f->rarngfnc_offset < h->rarngfnc_offset + h->rarngfnc_size) {
                mergeNested(h, f);
                merged[k] = true;
            } else if (f->rarngfnc_offset + f->rarngfnc_size > h->rarngfnc_offset + h->rarngfnc_size || k == holder) {
                holder = k;
            }
        }
        void* last[4] = {};
        for (size_t k = 0; k < functions.size(); ++k) {
            oc_poll();
            if (merged[k]) continue;
            const RARNGFNCINF* f = functions[k];
            const CASTOINF* t = ca_ranges_of(f);
            // setNext(record, following) links a record of the kind to the next.
            auto link = [&](int k, const CASTOSEINF* range, void*& head, auto setNext) {
                if (!range || !range->pTop || !range->pEnd) return;
                if (!last[k]) head = range->pTop;
                else setNext(last[k], range->pTop);
                last[k] = range->pEnd;
            };
            void* offHead = s->sub_opt_offinftopp;
            link(0, t->pOff, offHead,
                 [](void* p, void* to) { static_cast<OFFINF_KX*>(p)->next = static_cast<OFFINF_KX*>(to); });
            s->sub_opt_offinftopp = static_cast<OFFINF_KX*>(offHead);
            if (last[0]) s->sub_opt_offinfendp = static_cast<OFFINF_KX*>(last[0]);
            if (!kx) continue;
            link(1, t->pMov, s->sub_opt_movtopp,
                 [](void* p, void* to) { static_cast<MOVINF*>(p)->mov_nexttblp = static_cast<MOVINF*>(to); });
            link(2, t->pJsr, s->sub_opt_jsrtopp,
                 [](void* p, void* to) { static_cast<JSRINF*>(p)->jsr_nexttblp = static_cast<JSRINF*>(to); });
            link(3, t->pLtr, s->sub_opt_litrtopp,
                 [](void* p, void* to) { static_cast<LITRINF*>(p)->litr_nexttblp = static_cast<LITRINF*>(to); });
            if (last[1]) s->sub_opt_movendp = last[1];
            if (last[2]) s->sub_opt_jsrendp = last[2];
            if (last[3]) s->sub_opt_litrendp = last[3];
        }
    }
}

// --- New pieces and the lookups.

namespace {

// A piece from a prototype, right behind an old one in the link's list and
// in its section, with the old one's module, and its section symbol.
CMPosition makePieceLike(const OTPassContext& cx, OBSectionSub* old, CMPosition oldPos, const OBSectionInfo& info,
                         CMPosition& symbol) {
    OBLinkModel* model = cx.tables.m_model;
    auto* n = new (std::nothrow) OBSectionSub(info);
    if (!n) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    n->m_module = old->m_module;
    n->m_owner = old->m_owner;
    n->m_order = OBSectionSub::kOptimizerPiece;
    CMPosition made = model->m_pieces.m_pieces.insertAfter(oldPos, n);
    CMPosition inOwner = old->m_owner ? old->m_owner->m_pieces.find(old) : nullptr;
    if (!made || (old->m_owner && (!inOwner || !old->m_owner->m_pieces.insertAfter(inOwner, n)))) {
        if (!made) delete n;
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    symbol = ca_make_sctsymbol(cx, oldPos, made);
    return made;
}
}  // namespace

void ca_make_secsub(const OTPassContext& cx, RARNG_SUB* r) {
    if (!r) {
        oc_internal("8826", kSource, __LINE__, "Illegal Parameter(NULL)", "ca_make_secsub()");
        return;
    }
    OBLinkModel* model = cx.tables.m_model;
    OBSectionSub* S = r->sub_pos ? SUB_AT(r->sub_pos) : nullptr;
    if (!model || !S) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    SCT_SUB_OPT* O = r->sct_sub_opt;
    OBObjectFile* F = O && O->sub_opt_objfil_posp ? OBF_AT(O->sub_opt_objfil_posp) : nullptr;
    if (!F) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    // The RAM copy of a ROM piece, named before pieces join the list.
    const bool rom = S->m_romLink == 0xFFFFFFFEu && S->m_ramLink && S->m_ramLink != 0xFFFFFFFFu;
    CMPosition ramPos = rom ? model->m_pieces.m_pieces.findIndex(S->m_ramLink - 1) : nullptr;
    OBSectionSub* S2 = ramPos ? SUB_AT(ramPos) : nullptr;
    if (rom && !S2) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    const CAPieceLinks links(cx);
    OBSectionInfo info;
    ca_make_scttbl(S, r->rang_sub_off, r->rang_sub_size, S->m_align, info);
    info.m_romLink = info.m_ramLink = 0xFFFFFFFFu;
    CMPosition sym = nullptr;
    CMPosition P = makePieceLike(cx, S, r->sub_pos, info, sym);
    if (!P) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    r->sub_newpos = P;
    OBSectionSub* N = SUB_AT(P);
    links.restore();
    if (rom) {
        // The RAM copy gets its own new piece, linked to the ROM piece's.
        OBSectionInfo info2;
        ca_make_scttbl(S2, r->rang_sub_off, r->rang_sub_size, S2->m_align, info2);
        info2.m_romLink = info2.m_ramLink = 0xFFFFFFFFu;
        CMPosition sym2 = nullptr;
        CMPosition P2 = makePieceLike(cx, S2, ramPos, info2, sym2);
        if (!P2) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        OBSectionSub* N2 = SUB_AT(P2);
        links.restore();
        N->m_romLink = 0xFFFFFFFEu;
        N->m_ramLink = CAPieceLinks::indexOf(cx.tables.m_model, N2);
        N2->m_romLink = CAPieceLinks::indexOf(cx.tables.m_model, N);
        N2->m_ramLink = 0xFFFFFFFFu;
    }
    SCT_SUB_OPT* o = nullptr;
    if ((r->rang_sub_inf & RANG_SUB_NEWTBL) || !(r->rang_sub_inf & RANG_SUB_RELNEW)) {
        o = oc_make<SCT_SUB_OPT>();
        if (!o) return;
        o->sub_opt_inf = O->sub_opt_inf;
        o->sub_opt_optflg = O->sub_opt_optflg;
        o->sub_opt_sctinf = O->sub_opt_sctinf;
        o->sub_opt_objfil_posp = O->sub_opt_objfil_posp;
        o->sub_opt_obobsub_posp = F->setSectSub(P, 0, r->rang_sub_size);
    } else {
        // A piece made by a division takes the record, out of the old
        // piece's chain, and its object piece.
        o = O;
        SCT_SUB_OPT* head = oc_subOptHead(S);
        if (head == O) {
            oc_setSubOptHead(S, O->sub_opt_nexttblp);
        } else {
            while (head && head->sub_opt_nexttblp != O) head = head->sub_opt_nexttblp;
            if (head) head->sub_opt_nexttblp = O->sub_opt_nexttblp;
        }
        O->sub_opt_nexttblp = nullptr;
        auto* objectPiece = O->sub_opt_obobsub_posp ? static_cast<OBObjectSectionSub*>(O->sub_opt_obobsub_posp->m_data)
                                                    : nullptr;
        if (objectPiece) {
            objectPiece->setSectionSub(P);
            objectPiece->m_offset = 0;
        }
    }
    o->sub_opt_obsecsub_posp = P;
    o->sub_opt_secsym_posp = sym;
    oc_setSubOptHead(N, o);
    std::vector<uint8_t> zero(r->rang_sub_size);
    N->m_object = new (std::nothrow) OBObject(zero.data(), r->rang_sub_size);
    oc_forgetRelocationIndex(cx.tables);
    if (!N->m_object) CMMessage::instance().putMessage(3320);
    if (ca_traced(221)) ca_dbg_CopySubCheck(S, N);
}

void ca_check_unmakesub(const OTPassContext& cx) {
    for (RARNG_SCT* t = cx.cache.sections; t; t = t->sct_nexttblp)
        for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) {
            oc_poll();
            if (!(r->rang_sub_inf & RANG_SUB_UPDATE) && r->rang_sub_size == 0 &&
                (r->rang_sub_inf & (RANG_SUB_DIVIDE | RANG_SUB_RELNEW)))
                ca_make_secsub(cx, r);
        }
}

void ca_cal_org_obobsub(const OTPassContext& cx) {
    for (RARNG_SCT* t = cx.cache.sections; t; t = t->sct_nexttblp)
        for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) {
            oc_poll();
            if (ca_traced(225)) ex_RARNG_SUB_Dump(cx, r);
            if (r->rang_sub_inf & (RANG_SUB_NO_ALL | RANG_SUB_NO_DIVIDE)) continue;
            if (!r->sub_pos || !r->sub_newpos) {
                oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
                return;
            }
            if (r->sub_pos != r->sub_newpos) continue;
            SCT_SUB_OPT* s = subOptAt(r->sub_pos);
            if (!s) continue;
            if (!s->sub_opt_objfil_posp) {
                oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
                return;
            }
            if (auto* o = s->sub_opt_obobsub_posp ? static_cast<OBObjectSectionSub*>(s->sub_opt_obobsub_posp->m_data)
                                                  : nullptr)
                o->m_size = r->rang_sub_size;
        }
}

void ca_set_offinf_subpos(RARNG_SUB* r) {
    if (!r || !r->sct_sub_opt) return;
    for (OFFINF_KX* q = r->sct_sub_opt->sub_opt_offinftopp; q; q = q->next) q->secsub_posp = r->sub_newpos;
}

RARNGFNCINF* ca_get_sub_last_fnc(RARNGFNCINF* f) {
    while (f && f->next_tblp && f->next_tblp->rarngfnc_rarngsub_tblp == f->rarngfnc_rarngsub_tblp) {
        oc_poll();
        f = f->next_tblp;
    }
    return f;
}

RARNGFNCINF* ca_get_sct_top_fnc(const OTPassContext& cx, const OBSection* section) {
    for (RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp) {
        oc_poll();
        RARNGFNCINF* f = g->rarngfnctblp;
        const RARNG_SUB* r = f ? f->rarngfnc_rarngsub_tblp : nullptr;
        if (r && r->sub_rarngsct && r->sub_rarngsct->sct_clp == section) return f;
    }
    return nullptr;
}

RARNGFNCINF* ca_get_next_fnc_in_orgsub(const OBSectionSub* piece, const RARNGFNCINF* f) {
    for (RARNGFNCINF* n = f ? f->next_tblp : nullptr; n; n = n->next_tblp) {
        const RARNG_SUB* r = n->rarngfnc_rarngsub_tblp;
        if (!r || !r->sub_pos) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return nullptr;
        }
        if (SUB_AT(r->sub_pos) == piece) return n;
    }
    return nullptr;
}

CAPieceLinks::CAPieceLinks(const OTPassContext& cx) : m_model(cx.tables.m_model) {
    const OBLinkModel* model = m_model;
    const CMList* list = model ? &model->m_pieces.m_pieces : nullptr;
    auto named = [list](uint32_t link) -> OBSectionSub* {
        return link && link < 0xFFFFFFFEu ? static_cast<OBSectionSub*>(list->getAtIndex(link - 1)) : nullptr;
    };
    for (CMPosition q = list ? list->getHeadPosition() : nullptr; q; q = q->m_next) {
        auto* piece = static_cast<OBSectionSub*>(q->m_data);
        OBSectionSub* rom = named(piece->m_romLink);
        OBSectionSub* ram = named(piece->m_ramLink);
        if (rom || ram) m_links.push_back({piece, rom, ram});
    }
}

void CAPieceLinks::restore() const {
    for (const Link& l : m_links) {
        if (l.rom) l.piece->m_romLink = indexOf(m_model, l.rom);
        if (l.ram) l.piece->m_ramLink = indexOf(m_model, l.ram);
    }
}

uint32_t CAPieceLinks::indexOf(const OBLinkModel* model, const OBSectionSub* piece) {
    uint32_t k = 1;
    for (CMPosition q = model ? model->m_pieces.m_pieces.getHeadPosition() : nullptr; q; q = q->m_next, ++k)
        if (q->m_data == piece) return k;
    return 0xFFFFFFFFu;
}

// --- The blocks of a rearranged piece.

namespace {
// A block of a rearranged piece: a function with what follows it up to the
// next function, moved as one by shift bytes.
struct CAShiftedBlock {
    uint32_t start, end;
    int64_t shift;
};

int64_t shiftAt(const std::vector<CAShiftedBlock>& blocks, uint32_t offset) {
    for (const CAShiftedBlock& b : blocks)
        if (offset >= b.start && offset < b.end) return b.shift;
    return 0;  // in front of the first function or behind the code: it stays
}

// The blocks of a piece of size bytes before the pass whose functions (in
// arrangement order) take the new offsets given, all offsets in the piece.
std::vector<CAShiftedBlock> shiftedBlocks(const std::vector<RARNGFNCINF*>& all, const std::vector<uint32_t>& now,
                                          uint32_t size) {
    std::vector<CAShiftedBlock> blocks;
    for (size_t k = 0; k < all.size(); ++k)
        if (!ca_literal_table(all[k]))
            blocks.push_back({all[k]->rarngfnc_org_offset, 0, int64_t{now[k]} - all[k]->rarngfnc_org_offset});
    std::sort(blocks.begin(), blocks.end(),
              [](const CAShiftedBlock& a, const CAShiftedBlock& b) { return a.start < b.start; });
    for (size_t k = 0; k < blocks.size(); ++k) blocks[k].end = k + 1 < blocks.size() ? blocks[k + 1].start : size;
    return blocks;
}

// The base blocks of a piece's records move with the code they describe.
void moveBaseBlocks(SCT_SUB_OPT* s, const std::vector<CAShiftedBlock>& blocks) {
    std::vector<BASEBLK*> bases;
    for (BASEBLK* b = s->sub_opt_baseblktopp; b; b = b->base_nexttblp) bases.push_back(b);
    if (bases.empty()) return;
    for (BASEBLK* b : bases) {
        const int64_t shift = shiftAt(blocks, b->base_sta_off);
        b->base_sta_off = static_cast<uint32_t>(b->base_sta_off + shift);
        b->base_end_off = static_cast<uint32_t>(b->base_end_off + shift);
    }
    std::stable_sort(bases.begin(), bases.end(),
                     [](const BASEBLK* a, const BASEBLK* b) { return a->base_sta_off < b->base_sta_off; });
    for (size_t k = 0; k < bases.size(); ++k) bases[k]->base_nexttblp = k + 1 < bases.size() ? bases[k + 1] : nullptr;
    s->sub_opt_baseblktopp = bases.front();
}
}  // namespace

// --- The driver of the record pipeline.

void ca_update_Offinf(const OTPassContext& cx, const std::vector<caplace::CARearrangedPiece>* rearranged) {
    const bool kx = ca_kx_target(cx);
    ca_dbg_Separator("ca_update_Offinf", 0);
    if (rearranged) caplace::indexRearrangedRecords(*rearranged);
    // The steps run over the whole link.  A piece whose records already
    // stand where the tables place its functions (left as it was, moved
    // whole, or made by a cut that moved its records with its code) is
    // passed over by all of them: rebased onto itself and relinked in the
    // order it has, it would only lose the records between its functions
    // to the cut and take again from the literal steps the records the move
    // made for its copies.  The deletion sweep and the displacement step
    // take every piece.
    cx.cache.piecesInPlace = ca_find_pieces_in_place(cx);
    ca_check_DEL_ON_tbl(cx);
    if (ca_traced(109)) ca_dump_offinf(cx);
    ca_store_offinf(cx);
    if (ca_traced(230)) {
        ca_dbg_FncRange(cx);
        ca_dbg_FncRecords(cx);
    }
    ca_cut_offinf_chain(cx);
    if (kx) {
        ca_search_fncinltr(cx);
        ca_renewal_Offset_Control(cx);
    } else {
        ca_update_OFFINF_VN_Offset(cx);
    }
    ca_change_tbllink(cx);
    // The chains of the new pieces hold the records at their new offsets:
    // their offset indexes follow, and the base blocks of a piece whose
    // functions changed places inside it move with its code.
    std::unordered_set<const SCT_SUB_OPT*> done;
    std::vector<RARNG_SUB*> pieces;
    std::unordered_map<const RARNG_SUB*, std::vector<RARNGFNCINF*>> members;
    ca_for_each_function(cx, [&](RARNGFNCINF* f) {
        RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
        if (!ca_takes_part(cx, f) || !r->sub_newpos) return;
        std::vector<RARNGFNCINF*>& own = members[r];
        if (own.empty()) pieces.push_back(r);
        own.push_back(f);
        SCT_SUB_OPT* s = subOptAt(r->sub_newpos);
        if (!s || !done.insert(s).second) return;
        if (ca_kx_target(cx)) in_Offset_Index_Rebuild(s);
    });
    for (RARNG_SUB* r : pieces) {
        if (!r->sct_sub_opt || r->sub_pos != r->sub_newpos) continue;
        const std::vector<RARNGFNCINF*>& all = members[r];
        std::vector<uint32_t> now;
        for (const RARNGFNCINF* f : all) now.push_back(f->rarngfnc_offset);
        moveBaseBlocks(r->sct_sub_opt, shiftedBlocks(all, now, r->rang_sub_org_size));
    }
    if (ca_traced(230)) ca_dbg_SubRecords(cx);
    if (ca_traced(236)) ca_dbg_SubOffinf(cx);
    if (ca_traced(203)) ca_dbg_LiteralAccess(cx);
    if (kx) ca_update_offset_disp_all(cx);
    cx.cache.piecesInPlace.clear();
    ca_dbg_Separator("ca_update_Offinf", 1);
}
