// The cache pass's update of the linker's records on its tables: once the new
// order is decided, every function record holds its new offset and size and
// every piece record its new place, and these routines carry that over to the
// sections and the start list, the section pieces, the symbols, the
// relocations, the object code and the debugging information, one kind of
// record each.  Function offsets count from the start of the section while the
// pass arranges; caRebaseFncOffsets turns them into offsets in the piece that
// holds each function, which is how every routine behind it reads them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CD/cd_executor.h"
#include "CM/cm_message.h"
#include "DW/dw_main.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/cache/ca_main.h"
#include "OT/cache/ca_place.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "OT/ca_updat";


uint32_t alignOf(uint32_t a) { return a ? a : 1; }
uint32_t roundUp(uint32_t v, uint32_t a) { return (v + alignOf(a) - 1) / alignOf(a) * alignOf(a); }


// The piece at a position, or the internal error of a missing one.
OBSectionSub* pieceAt(CMPosition p) {
    OBSectionSub* piece = p ? SUB_AT(p) : nullptr;
    if (!piece) oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
    return piece;
}

OBSymbol* symbolOf(const RARNGFNCINF* f) {
    OBSymbol* s = f->symtbl_posp ? OBSymbolList::at(f->symtbl_posp) : nullptr;
    if (!s) oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
    return s;
}

// The RAM copy of a ROM piece (its ROM field -2), by its place in the link's
// list of pieces.
CMPosition ramCopyOf(const OTPassContext& cx, const OBSectionSub* piece) {
    const OBLinkModel* model = cx.tables.m_model;
    if (!model || piece->m_romLink != 0xFFFFFFFEu || !piece->m_ramLink || piece->m_ramLink == 0xFFFFFFFFu)
        return nullptr;
    return model->m_pieces.m_pieces.findIndex(piece->m_ramLink - 1);
}

// The RAM copy of a ROM section, by its place in the link's list of sections.
OBSection* ramCopyOf(const OTPassContext& cx, const OBSection* section) {
    const OBLinkModel* model = cx.tables.m_model;
    if (!model || section->m_romLink != 0xFFFFFFFEu || !section->m_ramLink || section->m_ramLink == 0xFFFFFFFFu)
        return nullptr;
    return static_cast<OBSection*>(model->m_sections.m_sections.getAtIndex(section->m_ramLink - 1));
}

// A piece and its RAM copy at a new address and size.
void placePiece(const OTPassContext& cx, OBSectionSub* p, bool address, bool size, const RARNG_SUB* s) {
    CMPosition copy = ramCopyOf(cx, p);
    for (OBSectionSub* q : {p, copy ? SUB_AT(copy) : nullptr}) {
        if (!q) continue;
        if (address) q->m_address = s->rang_sub_off;
        if (size) q->m_size = s->rang_sub_size;
    }
}

// Whether a record is the last of its piece in its group's order.
bool lastOfPiece(const RARNGFNCINF* f) {
    return !f->next_tblp || f->next_tblp->rarngfnc_rarngsub_tblp != f->rarngfnc_rarngsub_tblp;
}

// The last record of the run of one piece that begins at a record.
RARNGFNCINF* lastOfRun(RARNGFNCINF* f) {
    while (!lastOfPiece(f)) f = f->next_tblp;
    return f;
}

// A room of copies laid behind a block ends on its own fill words, the gap
// literals linked in behind the copy placed last: they hold the piece's
// bytes up to the room's end, from which the fill behind the piece is
// reckoned.  Their bytes, and the last of their records (none behind any
// other record).
struct RoomFill {
    uint32_t bytes = 0;
    OFFINF_KX* last = nullptr;
};

RoomFill roomFillBehind(const RARNGFNCINF* r) {
    RoomFill fill;
    const CASTOSEINF* range = (r->inf & RARNGFNC_CPLITR) ? ca_off_range(r) : nullptr;
    auto* copy = range ? static_cast<OFFINF_KX*>(range->pEnd) : nullptr;
    if (!copy || !(copy->off_inst_kind & INST_LITR) || !copy->off_infptr) return fill;
    uint32_t end = copy->secoffset + (static_cast<const LITRINF*>(copy->off_infptr)->litr_size4 ? 4 : 2);
    for (OFFINF_KX* w = copy->next; w && w->secoffset == end && !(w->off_inf & DEL_ON); w = w->next) {
        const auto* l = (w->off_inst_kind & INST_LITR) ? static_cast<const LITRINF*>(w->off_infptr) : nullptr;
        if (!l || l->litr_size4 || l->litr_refcnt || l->litr_addrflag) break;
        fill.bytes += 2;
        fill.last = w;
        end += 2;
    }
    return fill;
}

// Where a record ends in its piece, with the room's fill words behind it.
uint32_t recordEnd(const RARNGFNCINF* r) { return r->rarngfnc_offset + r->rarngfnc_size + roomFillBehind(r).bytes; }

// The record that ends each piece: the one that ends farthest in it (of
// those, the last in the groups' order).  The records come in the
// arrangement's order, where a literal table follows the function that
// loads it wherever it lies: a pool entry a function moved away from still
// loads is listed behind that function, so the last record of a piece's run
// need not end it.
std::unordered_map<const RARNG_SUB*, RARNGFNCINF*> pieceEnds(const OTPassContext& cx) {
    std::unordered_map<const RARNG_SUB*, RARNGFNCINF*> ends;
    ca_for_each_function(cx, [&](RARNGFNCINF* f) {
        const RARNG_SUB* s = f->rarngfnc_rarngsub_tblp;
        if (!s) return;
        RARNGFNCINF*& e = ends[s];
        if (!e || recordEnd(f) >= recordEnd(e)) e = f;
    });
    return ends;
}

// The function whose code or pool holds the record that ends a piece: the
// nearest function record at or in front of it in the piece, which the run
// of the piece's records that holds it lists.
const RARNGFNCINF* ownerInPiece(const RARNGFNCINF* r) {
    const RARNG_SUB* s = r->rarngfnc_rarngsub_tblp;
    const RARNGFNCINF* first = r;
    while (first->prev_tblp && first->prev_tblp->rarngfnc_rarngsub_tblp == s) first = first->prev_tblp;
    const RARNGFNCINF* owner = nullptr;
    for (const RARNGFNCINF* f = first; f && f->rarngfnc_rarngsub_tblp == s; f = f->next_tblp)
        if (!ca_literal_table(f) && f->rarngfnc_offset <= r->rarngfnc_offset &&
            (!owner || f->rarngfnc_offset >= owner->rarngfnc_offset))
            owner = f;
    return owner;
}

}  // namespace

// --- Offsets in the piece, sections and the start list.

void caRebaseFncOffsets(const OTPassContext& cx, const std::vector<caplace::CARearrangedPiece>* rearranged) {
    // The fill in front of each literal table below is that table's as its
    // piece's layout leaves it.
    if (rearranged) caplace::keepRearrangedGapLiterals(cx, *rearranged);
    ca_for_each_function(cx, [](RARNGFNCINF* f) {
        RARNG_SUB* s = f->rarngfnc_rarngsub_tblp;
        if (!s) return;
        f->rarngfnc_offset -= s->rang_sub_off;
        if (!ca_literal_table(f)) return;
        // The fill that the table had in front of it: none, a gap literal,
        // or an alignment record's fill.
        uint32_t expected = 0;
        if (const OFFINF_KX* gap = f->gapp) expected = (gap->off_inst_kind & INST_LITR) ? 2 : 2u * gap->off_skip;
        if (f->rarngfnc_offset != f->rarngfnc_org_offset || f->rarngfnc_fwd_gap_size != expected)
            s->rang_sub_inf |= RANG_SUB_LTR_CHG;
    });
}

void ca_update_OBStart(RARNG_SCT* record, uint32_t address, uint32_t size) {
    if (!record || !record->sct_clp) return;
    if (ca_traced(213)) ca_dbg_StartMng();
    CMPosition group = nullptr, entry = nullptr;
    // A section that no start group lists keeps its place.
    if (!ob_startList().findEntry(record->sct_clp, group, entry) || !entry) return;
    OBSection* section = record->sct_clp;
    section->m_address = address;
    section->m_size = size;
    section->m_objectSize = size;
    OBStartSection* e = OBStartManage::at(entry);
    e->m_address = address;
    e->m_size = size;
    if (ca_traced(213)) ca_dbg_StartMng();
}

void ca_update_OBSection(const OTPassContext& cx) {
    ca_dbg_Separator("ca_update_OBSection", 0);
    for (RARNG_SCT* t = cx.cache.sections; t; t = t->sct_nexttblp) {
        oc_poll();
        const OBSection* section = t->sct_clp;
        if (!section) continue;
        if (ca_traced(212))
            printf("Pre  Addr[0x%08x] Size[0x%08x] -> Addr[0x%08x] Size[0x%08x]\n", section->m_address, section->m_size,
                   t->sct_addr, t->sct_size);
        if (t->sct_addr != section->m_address || t->sct_size != section->m_size)
            ca_update_OBStart(t, t->sct_addr, t->sct_size);
        if (ca_traced(212)) printf("Pst  Addr[0x%08x] Size[0x%08x]\n", section->m_address, section->m_size);
    }
    ca_dbg_Separator("ca_update_OBSection", 1);
}

// --- Section pieces and constant records.

void ca_update_OBSectionSub(const OTPassContext& cx, bool dumps) {
    ca_dbg_Separator("ca_update_OBSectionSub", 0);
    if (dumps && ca_traced(223)) {
        printf("============ Result Simulation ============\n");
        ca_dbg_RarngSctSub(cx);
        ca_dbg_SectionSubs(cx);
        ca_dbg_obobsub(cx);
    }
    ca_cut_divided_chains(cx);
    cx.cache.divisions.removeAll();
    for (RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp) {
        oc_poll();
        for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            oc_poll();
            RARNGFNCINF* first = f;
            f = lastOfRun(f);
            RARNG_SUB* s = first->rarngfnc_rarngsub_tblp;
            if (!s || (s->rang_sub_inf & RANG_SUB_UPDATE)) continue;
            OBSectionSub* p = pieceAt(s->sub_pos);
            if (!p) return;
            const uint32_t inf = s->rang_sub_inf;
            if (s->rang_sub_size == s->rang_sub_org_size && !(inf & RANG_SUB_LTR_CHG)) {
                if (s->rang_sub_off == s->rang_sub_org_off) {
                    s->rang_sub_inf |= RANG_SUB_UPDATE | RANG_SUB_NO_ALL;
                } else {
                    placePiece(cx, p, true, false, s);
                    s->rang_sub_inf |= RANG_SUB_UPDATE | RANG_SUB_SC_CHG;
                }
            } else if (!(inf & ~RANG_SUB_LTR_CHG)) {
                placePiece(cx, p, true, true, s);
                if (!(inf & RANG_SUB_LTR_CHG)) s->rang_sub_inf |= RANG_SUB_RESIZED;
                s->rang_sub_inf |= RANG_SUB_UPDATE;
            } else if (!(inf & RANG_SUB_DIVIDE)) {
                // Compiled code too: a piece counts as done only once its
                // place and size are written (the last step below passes
                // every piece marked done over, and a ROM piece's copy).
                placePiece(cx, p, true, true, s);
                s->rang_sub_inf |= RANG_SUB_UPDATE;
            } else if (!(inf & (RANG_SUB_NEWTBL | RANG_SUB_RELNEW))) {
                s->sub_newpos = s->sub_pos;
                std::vector<uint8_t> zero(s->rang_sub_size);
                auto* code = new (std::nothrow) OBObject(zero.data(), s->rang_sub_size);
                if (!code) {
                    CMMessage::instance().putMessage(3320);
                    return;
                }
                // The code it had stays with the piece record until the
                // object-code update has copied it.
                p->m_object = code;
                oc_forgetRelocationIndex(cx.tables);
                placePiece(cx, p, true, true, s);
                s->rang_sub_inf |= RANG_SUB_UPDATE;
            } else {
                ca_make_secsub(cx, s);
                if ((inf & RANG_SUB_RELNEW) && !(inf & RANG_SUB_NEWTBL)) ca_set_offinf_subpos(s);
                s->rang_sub_inf |= RANG_SUB_UPDATE;
            }
            if (ca_traced(240))
                printf("SectionSub[0x%s] inf[%#x]\n", ca_pointer_text(s->sub_pos),
                       static_cast<unsigned>(s->rang_sub_inf));
        }
    }
    ca_check_unmakesub(cx);
    ca_cal_org_obobsub(cx);
    for (RARNG_SCT* t = cx.cache.sections; t; t = t->sct_nexttblp)
        for (RARNG_SUB* s = t->rangsub_tblp; s; s = s->sub_nexttblp) {
            oc_poll();
            if (s->rang_sub_inf & RANG_SUB_UPDATE) continue;
            OBSectionSub* q = pieceAt(s->sub_newpos);
            if (!q) return;
            if (q->m_romLink == 0xFFFFFFFFu || q->m_romLink == 0) {
                if (q->m_address != s->rang_sub_off) q->m_address = s->rang_sub_off;
                if (q->m_size != s->rang_sub_size) q->m_size = s->rang_sub_size;
            } else if (q->m_size == 0) {
                q->m_address = 0;
            }
        }
    OBLinkModel* model = cx.tables.m_model;
    for (CMPosition p = model ? model->m_sections.m_sections.getHeadPosition() : nullptr; p; p = p->m_next) {
        oc_poll();
        auto* section = static_cast<OBSection*>(p->m_data);
        if (!section || !OBSectionLayout::addrSort(*section, 1)) break;
        if (ca_traced(220)) {
            printf("%s\n", model->m_sectionNames.getStringPtr(section->m_name));
            for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next) {
                const auto* piece = static_cast<const OBSectionSub*>(q->m_data);
                printf("start_addr = 0x%lx size = 0x%x\n", static_cast<unsigned long>(piece->m_address), piece->m_size);
            }
        }
    }
    if (dumps && ca_traced(223)) {
        ca_dbg_RarngSctSub(cx);
        ca_dbg_SectionSubs(cx);
        ca_dbg_obobsub(cx);
    }
    ca_dbg_Separator("ca_update_OBSectionSub", 1);
}

// The constants that name a moved function's code by the section symbol of
// its old piece and an offset go with the function: taken out of the old
// piece's chain into the function's range, then appended to the new piece's
// chain, each naming the new piece's symbol with its offset counted from the
// base, where the new piece's code begins in the old piece.
void ca_update_SCONST_all(const OTPassContext& cx, RARNGFNCINF* f, uint32_t base) {
    if (!f) {
        oc_internal("8826", kSource, __LINE__, "Illegal Parameter(NULL)", "ca_update_SCONST_all()");
        return;
    }
    RARNG_SUB* s = f->rarngfnc_rarngsub_tblp;
    SCT_SUB_OPT* o = s ? s->sct_sub_opt : nullptr;
    if (!o || !o->sub_opt_sconstptr) return;
    OBRelocationList* list = cx.tables.m_relocations;
    // The constants of removed relocations go first; their relocations'
    // records no longer name them.
    for (auto** link = reinterpret_cast<SCONST**>(&o->sub_opt_sconstptr); SCONST* c = *link;) {
        oc_poll();
        if (!(c->sc_flg & SC_DONE)) {
            link = &c->sc_next;
            continue;
        }
        *link = c->sc_next;
        if (list && c->sc_relpos != OC_NOREL)
            if (REL_OPT* opt = oc_getRelOpt(*list, c->sc_relpos); opt && opt->rel_opt_sconstptr == c)
                opt->rel_opt_sconstptr = nullptr;
        oc_freeRecord(c);
    }
    // The function's range of constants, in a range table of its own or in
    // the one it has (the later steps add their ranges to it).
    CASTOINF* t = ca_make_ranges(f);
    if (!t) return;
    std::free(t->pSconst);
    t->pSconst = oc_make<CASTOSEINF>();
    if (!t->pSconst) return;
    CASTOSEINF* range = t->pSconst;
    // The function's addresses before the pass.
    const uint32_t lo = (s->sub_rarngsct ? s->sub_rarngsct->org_sct_addr : 0) + s->rang_sub_org_off +
                        f->rarngfnc_org_offset;
    const uint32_t hi = lo + f->rarngfnc_org_size;
    // The place of a constant's relocation in the list, or the internal
    // error of a missing one.
    auto relocationOf = [list](const SCONST* c, uint32_t& i) {
        i = c->sc_relpos != OC_NOREL ? oc_relIndex(list, c->sc_relpos) : 0;
        if (!list || c->sc_relpos == OC_NOREL || i >= list->getCount()) {
            oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
            return false;
        }
        return true;
    };
    for (auto** link = reinterpret_cast<SCONST**>(&o->sub_opt_sconstptr); SCONST* c = *link;) {
        oc_poll();
        uint32_t i = 0;
        if (!relocationOf(c, i)) return;
        const OBRelocation rel = list->get(i);
        CMPosition named = c->sc_termno < rel.termCount() ? rel.term(c->sc_termno).m_symbol : nullptr;
        for (uint32_t k = 0; !named && k < rel.termCount(); ++k) named = rel.term(k).m_symbol;
        const OBSymbol* symbol = named ? OBSymbolList::at(named) : nullptr;
        if (!symbol) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        // The place the constant names: the symbol's address and the
        // constant's offset from it (the relocated field itself may lie in
        // another piece).
        const uint32_t a = symbol->m_value + static_cast<uint32_t>(c->sc_addend);
        if (a < lo || a >= hi) {
            link = &c->sc_next;
            continue;
        }
        *link = c->sc_next;
        c->sc_next = nullptr;
        if (range->pEnd)
            static_cast<SCONST*>(range->pEnd)->sc_next = c;
        else
            range->pTop = c;
        range->pEnd = c;
    }
    if (!range->pTop) return;
    SCT_SUB_OPT* o2 = s->sub_newpos ? oc_subOptHead(SUB_AT(s->sub_newpos)) : nullptr;
    if (!o2) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    auto** tail = reinterpret_cast<SCONST**>(&o2->sub_opt_sconstptr);
    while (*tail) tail = &(*tail)->sc_next;
    *tail = static_cast<SCONST*>(range->pTop);
    const bool trace = ca_traced(224);
    for (auto* c = static_cast<SCONST*>(range->pTop); c; c = c->sc_next) {
        oc_poll();
        uint32_t i = 0;
        if (!relocationOf(c, i)) return;
        const OBRelocation rel = list->get(i);
        const int32_t was = c->sc_addend;
        if (trace) {
            printf("      sc_sub_posp[0x%s]->", ca_pointer_text(c->sc_secsub_posp));
            printf("[0x%s]\n", ca_pointer_text(o2->sub_opt_obsecsub_posp));
            printf("      sc_obobjsub_posp[0x%s]->", ca_pointer_text(c->sc_obsecsub_posp));
            printf("[0x%s]\n", ca_pointer_text(o2->sub_opt_obobsub_posp));
        }
        c->sc_secsub_posp = o2->sub_opt_obsecsub_posp;
        c->sc_obsecsub_posp = o2->sub_opt_obobsub_posp;
        c->sc_addend -= static_cast<int32_t>(base);
        int32_t addend = 0;
        if (c->sc_termno < rel.termCount()) {
            OBRelocationTerm term = rel.term(c->sc_termno);
            addend = term.m_addend;
            term.m_symbol = o2->sub_opt_secsym_posp;
            // A biased field's term keeps its bias until the passes end.
            term.m_addend = c->sc_addend + ((c->sc_flg & SC_BIASED) ? 0x80 : 0);
            list->setTerm(i, c->sc_termno, term);
        }
        if (trace)
            printf("      SCONST [0x%08x] -> [0x%08x]  ADDEND [0x%08x] -> [0x%08x]\n", static_cast<uint32_t>(was),
                   static_cast<uint32_t>(c->sc_addend), static_cast<uint32_t>(addend),
                   static_cast<uint32_t>(c->sc_addend));
        if (c == range->pEnd) break;
    }
}

// The constants of the pieces whose code went to another piece: each record
// of such a piece's run, with the run's first record's offset before the
// pass as the base.  Pieces written in place (moved or resized as a whole,
// or unchanged) keep their constants.
void ca_update_SCONST(const OTPassContext& cx) {
    for (RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp) {
        oc_poll();
        for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            oc_poll();
            RARNG_SUB* s = f->rarngfnc_rarngsub_tblp;
            if (!s) continue;
            if (s->rang_sub_inf & (RANG_SUB_RESIZED | RANG_SUB_SC_CHG | RANG_SUB_NO_ALL)) {
                f = lastOfRun(f);
                continue;
            }
            if (!s->sub_pos || !s->sub_newpos) {
                oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
                return;
            }
            if (s->sub_pos == s->sub_newpos) {
                f = lastOfRun(f);
                continue;
            }
            const uint32_t base = f->rarngfnc_org_offset;
            for (RARNGFNCINF* last = lastOfRun(f);; f = f->next_tblp) {
                ca_update_SCONST_all(cx, f, base);
                if (f == last) break;
            }
        }
    }
}

// --- Symbols and the debugging information.

void ca_update_OBSymbol(const OTPassContext& cx, const std::vector<caplace::CARearrangedPiece>* rearranged) {
    ca_dbg_Separator("ca_update_OBSymbol", 0);
    // The pieces rearranged inside themselves first, from the symbols'
    // values before the step (caplace::moveRearrangedSymbols).
    if (rearranged && !caplace::moveRearrangedSymbols(cx, *rearranged)) return;
    const bool trace = ca_traced(240), callDeletions = ca_traced(242);
    const bool kx = ca_kx_target(cx);
    bool stop = false;
    ca_for_each_function(cx, [&](RARNGFNCINF* f) {
        if (stop || ca_literal_table(f)) return;
        OBSymbol* sym = symbolOf(f);
        const RARNG_SUB* s = f->rarngfnc_rarngsub_tblp;
        if (!sym || !s) {
            stop = true;
            return;
        }
        if (trace)
            printf("nam:[%s]val:[0x%08x]siz:[0x%08x] -> ", OBSymbolList::nameOf(f->symtbl_posp), sym->m_value,
                   sym->m_size);
        sym->m_value = f->rarngfnc_offset;
        if (f->inf & RARNGFNC_OBJ_C) sym->m_size = ca_fnc_extent(f);
        sym->m_piece = s->sub_newpos;
        // The passes behind this one learn what changed from the symbol's
        // record, when its unit has a piece record where the symbol now lies.
        SYM_OPT* o = oc_getSymOpt_bySymbol(sym, 0, "ca_update_OBSymbol");
        if (o && o->objfil_posp &&
            oc_getSymOpt_bySubPos(cx.tables, o->objfil_posp, s->sub_newpos, sym->m_value, 0, "ca_update_OBSymbol")) {
            if (kx && f->rarngfnc_org_offset != f->rarngfnc_offset) o->sym_opt_showinf |= MOV_SYM_KX;
            if (f->rarngfnc_org_size != sym->m_size) o->sym_opt_showinf |= CHG_SYM;
        }
        if (trace)
            printf("nam:[%s]val:[0x%08x]siz:[0x%08x]\n", OBSymbolList::nameOf(f->symtbl_posp), sym->m_value,
                   sym->m_size);
        if (callDeletions && o && (o->sym_opt_attr & SYM_FUNCTION)) {
            const auto* pf = static_cast<const PFUNC_OPT*>(o->persymp);
            if (const auto* d = pf ? static_cast<const CALLDEL*>(pf->calldeltopp) : nullptr) {
                const char* partner = OBSymbolList::nameOf(d->callee);
                printf("CallDel[%s]->[%s]\n", OBSymbolList::nameOf(f->symtbl_posp), partner ? partner : "");
            }
        }
    });
    ca_dbg_Separator("ca_update_OBSymbol", 1);
}

void ca_update_SecSymbol(const OTPassContext& cx) {
    ca_dbg_Separator("ca_update_SecSymbol", 0);
    for (RARNG_SCT* t = cx.cache.sections; t; t = t->sct_nexttblp) {
        oc_poll();
        const uint32_t base = t->sct_clp ? t->sct_clp->m_address : 0;
        for (RARNG_SUB* s = t->rangsub_tblp; s; s = s->sub_nexttblp) {
            oc_poll();
            const OBSectionSub* piece = pieceAt(s->sub_newpos);
            if (!piece) return;
            CMPosition p = in_Search_OBSecSub_to_OBSymbol(cx, s->sub_newpos, 0x10);
            OBSymbol* sym = p ? OBSymbolList::at(p) : nullptr;
            if (!sym) continue;
            sym->m_value = piece->m_address + base;
            if (ca_traced(240)) printf("SecSymbol nam:[%s]val:[0x%08x]\n", OBSymbolList::nameOf(p), sym->m_value);
        }
    }
    ca_dbg_Separator("ca_update_SecSymbol", 1);
}

void ca_update_Debug(const OTPassContext& cx) {
    DWMain* dwarf = oc_getDwarfManager(cx);
    if (!dwarf) return;
    ca_dbg_Separator("ca_update_Debug", 0);
    ca_for_each_function(cx, [&cx, dwarf](RARNGFNCINF* f) {
        const RARNG_SUB* s = f->rarngfnc_rarngsub_tblp;
        if (!s || ca_literal_table(f) || !(f->inf & RARNGFNC_OBJ_C)) return;
        // The rows of the line programs already follow the function's
        // symbol to its new place: the bytes it grows by lie behind its old
        // code there, not behind its old place.
        dwarf->optMoveProgram(f->symtbl_posp, s->sub_pos, f->rarngfnc_offset, ca_debug_size_of(cx, f), s->sub_newpos,
                              f->rarngfnc_offset, ca_fnc_extent(f));
    });
    ca_dbg_Separator("ca_update_Debug", 1);
}

void ca_update_LabelSymbol(const OTPassContext& cx) {
    ca_dbg_Separator("ca_update_LabelSymbol", 0);
    CMPoolList& labels = cx.cache.labels;
    for (CMPosition p = labels.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const auto* l = static_cast<const CALabelSymbol*>(p->m_data);
        // A label that the linking gave no function record stays where it is.
        if (!l || !l->symbol || !l->function) continue;
        const RARNGFNCINF* f = l->function;
        if (ca_traced(240))
            printf("Label nam:[%s]val:[0x%08x] -> ", OBSymbolList::nameOf(l->position), l->symbol->m_value);
        l->symbol->m_value += f->rarngfnc_offset - f->rarngfnc_org_offset;
        if (ca_traced(240)) printf("[0x%08x]\n", l->symbol->m_value);
    }
    labels.deleteAllObjects<CALabelSymbol>();
    ca_dbg_Separator("ca_update_LabelSymbol", 1);
}

// --- Relocations.

namespace {
// The function records of an old piece that held its code, in the order of
// their groups: a copy of a literal holds none of it (its bytes are its
// entry's).
std::vector<const RARNGFNCINF*> holdersOf(const OTPassContext& cx, CMPosition piece) {
    std::vector<const RARNGFNCINF*> out;
    ca_for_each_function(cx, [&](const RARNGFNCINF* f) {
        const RARNG_SUB* s = f->rarngfnc_rarngsub_tblp;
        if (s && s->sub_pos == piece && !(f->inf & RARNGFNC_CPLITR)) out.push_back(f);
    });
    return out;
}

// The function record whose code held an offset of an old piece before the
// pass: the last one whose stretch holds it (an extracted literal entry
// inside a function ends the search), else the nearest one in front of it,
// whose fill or pool it lies in; null when the piece has none in front of
// it.
const RARNGFNCINF* holderOf(const std::vector<const RARNGFNCINF*>& records, uint32_t off) {
    const RARNGFNCINF* taken = nullptr;
    const RARNGFNCINF* before = nullptr;
    for (const RARNGFNCINF* f : records) {
        if (f->rarngfnc_org_offset <= off && off < f->rarngfnc_org_offset + f->rarngfnc_size) {
            taken = f;
            if (f->inf & RARNGFNC_EXTRACT) return taken;
        } else if (f->rarngfnc_org_offset <= off && (!before || f->rarngfnc_org_offset > before->rarngfnc_org_offset)) {
            before = f;
        }
    }
    return taken ? taken : before;
}

// Moves one relocation of an arranged piece with the record m that held its
// offset, into that record's new piece.
void moveRelocation(const OTPassContext& cx, uint32_t i, const RARNGFNCINF* m) {
    OBRelocationList* list = cx.tables.m_relocations;
    const uint32_t off = list->get(i).offset();
    const int64_t delta = int64_t{m->rarngfnc_offset} - m->rarngfnc_org_offset;
    const uint32_t terms = list->get(i).termCount();
    for (uint32_t k = 0; k < terms; ++k) {
        OBRelocationTerm t = list->get(i).term(k);
        if (t.m_offset != off) continue;
        t.m_offset = static_cast<uint32_t>(off + delta);
        list->setTerm(i, k, t);
    }
    list->setOffset(i, static_cast<uint32_t>(off + delta));
    const uint32_t top = list->getInstructionTop(i);
    if (top != OBRelocationList::NO_INSTRUCTION_TOP) list->setInstructionTop(i, static_cast<uint32_t>(top + delta));
    list->setPiece(i, m->rarngfnc_rarngsub_tblp->sub_newpos);
    if (auto* o = static_cast<REL_OPT*>(list->getOptimizeInfo(i))) o->rel_opt_accinf |= REL_CA_MOVED;
}

void moveRelocations(const OTPassContext& cx) {
    OBRelocationList* list = cx.tables.m_relocations;
    // The records of each piece, gathered once.
    std::unordered_map<CMPosition, std::vector<const RARNGFNCINF*>> records;
    for (uint32_t i = 0; list && i < list->getCount(); ++i) {
        oc_poll();
        auto* o = static_cast<REL_OPT*>(list->getOptimizeInfo(i));
        if (!o || (o->rel_opt_accinf & REL_CA_MOVED)) continue;
        CMPosition piece = list->get(i).piece();
        if (!piece) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        auto it = records.find(piece);
        if (it == records.end()) it = records.emplace(piece, holdersOf(cx, piece)).first;
        if (it->second.empty()) continue;  // a piece the pass did not arrange
        const RARNGFNCINF* m = holderOf(it->second, list->get(i).offset());
        // The code in front of the first record of a piece the placement
        // arranged inside itself stays where it is.
        const RARNG_SUB* r = m ? nullptr : ca_get_rarng_subp(cx, piece);
        if (r && (r->rang_sub_inf & RANG_SUB_MODIFY)) {
            o->rel_opt_accinf |= REL_CA_MOVED;
            continue;
        }
        if (!m) {
            oc_internal("8845", kSource, __LINE__, "Relocation outside every function record",
                        "ca_update_OBRelocation");
            return;
        }
        moveRelocation(cx, i, m);
    }
}
}  // namespace

void ca_update_OBRelocation(const OTPassContext& cx) {
    const bool trace = ca_traced(250);
    if (trace) {
        printf("vvvvvvvvvvvv ============ ============ ============ %s\n", "ca_update_OBRelocation");
        ca_dbg_Relocation(cx);
    }
    // The list keeps its order: the optimizer's records name relocations by
    // their places in it.
    moveRelocations(cx);
    // The copied literal pools' own relocations, made like the originals'.
    if (ca_kx_target(cx)) ca_make_CpyLtrInf(cx);
    if (trace) {
        ca_dbg_Relocation(cx);
        printf("^^^^^^^^^^^^ ============ ============ ============ %s\n", "ca_update_OBRelocation");
    }
}

// --- Object code.

void ca_update_add_INSTALIGN(const OCLinkTables& tables, OBObject* obj, RARNGFNCINF* r, uint32_t gap) {
    CASTOSEINF* range = r ? ca_off_range(r) : nullptr;
    if (!range) return;
    auto* last = static_cast<OFFINF_KX*>(range->pEnd);
    OFFINF_KX* align = last && (last->off_inst_kind & INST_ALIGN) ? last : nullptr;
    if (!align) {
        if (gap == 0) return;
        // Behind the room's fill words, which end the piece's records.
        const RoomFill behind = roomFillBehind(r);
        if (behind.last) last = behind.last;
        align = oc_make<OFFINF_KX>();
        if (!align) return;
        // It belongs to the function's new piece and stands at its end.
        const auto* first = static_cast<const OFFINF_KX*>(range->pTop);
        const SCT_SUB_OPT* home = nullptr;
        if (!first) {
            const RARNG_SUB* s = r->rarngfnc_rarngsub_tblp;
            const OBSectionSub* piece = s && s->sub_newpos ? SUB_AT(s->sub_newpos) : nullptr;
            home = piece ? oc_subOptHead(piece) : nullptr;
        }
        align->objfil_posp = first ? first->objfil_posp : home ? home->sub_opt_objfil_posp : nullptr;
        align->obsecsub_posp = first ? first->obsecsub_posp : home ? home->sub_opt_obobsub_posp : nullptr;
        align->secsub_posp = first ? first->secsub_posp : home ? home->sub_opt_obsecsub_posp : nullptr;
        align->secoffset = r->rarngfnc_offset + r->rarngfnc_size + behind.bytes;
        align->off_inst_kind = INST_ALIGN;
        align->off_relflg = OFF_REL_NON;
        if (!last) {
            range->pTop = range->pEnd = align;
        } else {
            align->next = last->next;
            last->next = align;
            const OBSectionSub* piece = align->secsub_posp ? SUB_AT(align->secsub_posp) : nullptr;
            for (SCT_SUB_OPT* s = piece ? oc_subOptHead(piece) : nullptr; s; s = s->sub_opt_nexttblp)
                if (s->sub_opt_offinfendp == last) s->sub_opt_offinfendp = align;
        }
    }
    if (gap) {
        align->off_skip = static_cast<uint8_t>(gap / 2);
        return;
    }
    const uint32_t n = 2u * align->off_skip;
    if (!n || !obj) return;
    const uint32_t at = oc_obtoseoff(align);
    if (at >= obj->getSize()) return;
    // Whole halfwords only, as far as the code reaches.
    ca_write_fill(tables, *obj, at, std::min(n, (obj->getSize() - at) & ~1u));
}

void ca_write_fill(const OCLinkTables& tables, OBObject& obj, uint32_t at, uint32_t n) {
    if (at >= obj.getSize()) return;
    const std::vector<uint8_t> fill = oc_make_nop_fill(tables, std::min(n, obj.getSize() - at));
    if (!fill.empty()) obj.setAt(at, fill.data(), static_cast<uint32_t>(fill.size()));
}

bool ca_write_record(const OCLinkTables& tables, const OBObject& from, uint32_t offset, uint32_t size, OBObject& to,
                     uint32_t at, uint32_t fill) {
    std::vector<uint8_t> bytes(size);
    if (!from.getAt(offset, bytes.data(), size) || !to.setAt(at, bytes.data(), size)) return false;
    if (fill) ca_write_fill(tables, to, at + size, fill);
    return true;
}

uint32_t caTailGap(const RARNGFNCINF* r, uint32_t end) {
    const RARNG_SUB* s = r ? r->rarngfnc_rarngsub_tblp : nullptr;
    const RARNG_SCT* c = s ? s->sub_rarngsct : nullptr;
    if (!c) return 0;
    if (c->sct_aln <= 4 && (r->inf & RARNGFNC_CALLDEL)) return 0;
    if ((s->rang_sub_inf & RANG_SUB_NO_DIVIDE) && s->sub_nexttblp &&
        (s->sub_nexttblp->rang_sub_inf & RANG_SUB_NO_DIVIDE))
        return 0;
    // What follows the piece: the first record behind the run of its
    // records that holds the one ending it.
    // Only the record that ends its piece takes the fill.
    for (const RARNGFNCINF* y = r->prev_tblp; y && y->rarngfnc_rarngsub_tblp == s; y = y->prev_tblp)
        if (recordEnd(y) > end) return 0;
    const RARNGFNCINF* tail = r;
    const RARNGFNCINF* x = r->next_tblp;
    for (; x && ((x->inf & RARNGFNC_LTR_MDL) || x->rarngfnc_rarngsub_tblp == s); x = x->next_tblp) {
        if (x->rarngfnc_rarngsub_tblp == s && recordEnd(x) > end) return 0;
        tail = x;
    }
    if (!x || !x->rarngfnc_rarngsub_tblp || x->rarngfnc_rarngsub_tblp->sub_rarngsct != c) {
        if (c->sct_aln <= 4 || s->rang_sub_off + s->rang_sub_size == c->sct_size) return 0;
        if (!x) x = caGetNextFnc(tail);
    }
    if (x && (x->rarngfnc_rarngsub_tblp == s || (x->inf & (RARNGFNC_ABS | RARNGFNC_ABS_GAP)))) return 0;
    int64_t room = 0;
    if (const RARNG_SUB* n = s->sub_nexttblp) {
        room = int64_t{n->rang_sub_off} - s->rang_sub_off - end;
        if (room <= 0) return 0;
    }
    const uint32_t a = alignOf(s->rang_sub_aln);
    uint32_t gap = (a - end % a) % a;
    if (room && room < gap) gap = static_cast<uint32_t>(room);
    return gap;
}

namespace {
// Where the live literal entries of a piece's offset records end.  A cut
// piece may hold entries whose literal records the literal steps left with
// the functions of the piece in front (entries of the moved run's pool that
// only address constants' relocations still reach once the loads took
// copies): no record of the piece's own functions ends behind them.
uint32_t entriesEnd(const OBSectionSub* p) {
    uint32_t end = 0;
    for (const SCT_SUB_OPT* o = oc_subOptHead(p); o; o = o->sub_opt_nexttblp)
        for (const OFFINF_KX* q = o->sub_opt_offinftopp; q; q = q->next)
            if (!(q->off_inf & DEL_ON) && (q->off_inst_kind & INST_LITR) && q->off_infptr && q->objfil_posp)
                end = std::max(end, oc_obtoseoff(q) + (static_cast<const LITRINF*>(q->off_infptr)->litr_size4 ? 4 : 2));
    return end;
}
}  // namespace

uint32_t caFillTailGap(const OTPassContext& cx, RARNGFNCINF* r, OBObject* obj, OBSectionSub* p) {
    RARNG_SUB* s = r ? r->rarngfnc_rarngsub_tblp : nullptr;
    RARNG_SCT* c = s ? s->sub_rarngsct : nullptr;
    if (!c || !p) return 0;
    // The piece keeps every entry its records hold, as far as its code
    // reaches.
    uint32_t end = r->rarngfnc_offset + r->rarngfnc_size + roomFillBehind(r).bytes;
    end = std::max(end, std::min(entriesEnd(p), obj ? obj->getSize() : end));
    const uint32_t gap = caTailGap(r, end);
    if (!gap) return 0;
    const uint32_t newlen = end + gap;
    if (obj) {
        const uint32_t have = obj->getSize();
        if (have > newlen) {
            obj->remove(newlen, have - newlen);
        } else if (have < newlen) {
            // The piece ends with the fill, zero bytes up to its new length.
            const uint32_t from = std::min(have, end);
            std::vector<uint8_t> zero(newlen - from, 0);
            if (have > from) obj->remove(from, have - from);
            obj->insert(from, zero.data(), newlen - from);
        }
    }
    if (s->rang_sub_size != newlen) {
        s->rang_sub_size = newlen;
        p->m_size = newlen;
        if (CMPosition copy = ramCopyOf(cx, p)) {
            SUB_AT(copy)->m_size = newlen;
            if (!(s->rang_sub_inf & (RANG_SUB_NEWTBL | RANG_SUB_RELNEW)))
                if (RARNG_SUB* cs = ca_get_rarng_subp(cx, copy)) cs->rang_sub_size = newlen;
        }
        if (SCT_SUB_OPT* o = oc_subOptHead(p)) {
            if (!o->sub_opt_objfil_posp) {
                oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
                return 0;
            }
            if (OBObjectSectionSub* op = oc_getObObSub(o, "caFillTailGap")) op->m_size = newlen;
        }
    }
    // The function that the fill ends takes it into its size.
    const RARNGFNCINF* owner = ca_literal_table(r) ? ownerInPiece(r) : r;
    if (owner) {
        OBSymbol* sym = symbolOf(owner);
        if (!sym) return 0;
        sym->m_size = r->rarngfnc_offset + r->rarngfnc_size + gap - owner->rarngfnc_offset;
    }
    if (c->sct_size < s->rang_sub_off + s->rang_sub_size) {
        c->sct_size = s->rang_sub_off + s->rang_sub_size;
        if (c->sct_clp) c->sct_clp->m_size = c->sct_size;
        ca_update_OBStart(c, c->sct_addr, c->sct_size);
        OBSection* ram = c->sct_clp ? ramCopyOf(cx, c->sct_clp) : nullptr;
        CMPosition group = nullptr, entry = nullptr;
        if (ram && ob_startList().findEntry(ram, group, entry) && entry) {
            RARNG_SCT* rc = ca_get_rarng_sctp(cx, ram);
            if (rc) rc->sct_size = c->sct_size;
            ram->m_size = ram->m_objectSize = c->sct_size;
            OBStartSection* e = OBStartManage::at(entry);
            e->m_size = c->sct_size;
            // The sections behind the copy in its start group follow it,
            // each at its own alignment; the group's size covers them.
            uint32_t running = e->m_address + e->m_size;
            for (CMPosition q = entry->m_next; q; q = q->m_next) {
                OBStartSection* n = OBStartManage::at(q);
                if (n->m_section) running = roundUp(running, n->m_section->m_align);
                n->m_address = running;
                if (n->m_section) {
                    n->m_section->m_address = running;
                    if (RARNG_SCT* nr = ca_get_rarng_sctp(cx, n->m_section)) nr->sct_addr = running;
                }
                running += n->m_size;
            }
            OBStartManage* g = OBStartList::groupAt(group);
            g->m_size = running - g->m_address;
        }
    }
    return gap;
}

uint32_t caFillTailGapOfRun(const OTPassContext& cx, RARNGFNCINF* r) {
    while (r && (r->inf & RARNGFNC_LTR_MDL)) r = r->prev_tblp;
    const RARNG_SUB* s = r ? r->rarngfnc_rarngsub_tblp : nullptr;
    if (!s) return 0;
    OBSectionSub* p = pieceAt(s->sub_newpos);
    return p ? caFillTailGap(cx, r, p->m_object, p) : 0;
}

void ca_update_OBObject(const OTPassContext& cx, bool passedOverTails) {
    ca_dbg_Separator("ca_update_OBObject", 0);
    if (ca_traced(261)) {
        ca_dbg_FncAddr(cx);
        ca_dbg_RarngSctSub(cx);
    }
    // The fill behind a piece is reckoned from the record that ends it.
    const std::unordered_map<const RARNG_SUB*, RARNGFNCINF*> ends = pieceEnds(cx);
    auto endOf = [&ends](RARNGFNCINF* f) { return ends.at(f->rarngfnc_rarngsub_tblp); };
    for (RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp) {
        oc_poll();
        for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            oc_poll();
            RARNG_SUB* s = f->rarngfnc_rarngsub_tblp;
            if (!s) continue;
            if (s->rang_sub_inf & (RANG_SUB_NO_ALL | RANG_SUB_SC_CHG)) {
                f = lastOfRun(f);
                if (passedOverTails) caFillTailGapOfRun(cx, endOf(f));
                continue;
            }
            const bool ends = endOf(f) == f;
            if (f->inf & RARNGFNC_LTR_MDL) {
                if (ends) caFillTailGapOfRun(cx, f);
                continue;
            }
            const OBSymbol* sym = symbolOf(f);
            if (!sym) return;
            if (sym->m_size == 0 && ((f->inf & RARNGFNC_OBJ_C) || f->rarngfnc_size == 0)) {
                if (ends) caFillTailGapOfRun(cx, f);
                continue;
            }
            OBSectionSub* p = pieceAt(s->sub_newpos);
            if (!p) return;
            OBObject* from = s->sub_object;
            OBObject* to = p->m_object;
            // The fill behind the function is its alignment record's, below.
            if (!from || !to ||
                !ca_write_record(cx.tables, *from, f->rarngfnc_org_offset, f->rarngfnc_size, *to, f->rarngfnc_offset, 0)) {
                oc_internal("8846", kSource, __LINE__, "Function outside its piece's object code",
                            "ca_update_OBObject");
                return;
            }
            // Each record as it is copied: its old offset, its size and its
            // new offset, and whether it is a literal table or a copy of one.
            if (ca_traced(260))
                printf("Copy [%s] 0x%x+0x%x -> 0x%x%s\n", OBSymbolList::nameOf(f->symtbl_posp), f->rarngfnc_org_offset,
                       f->rarngfnc_size, f->rarngfnc_offset,
                       (f->inf & RARNGFNC_CPLITR) ? " copy" : ca_literal_table(f) ? " literal" : "");
            ca_update_add_INSTALIGN(cx.tables, to, f, ends ? caFillTailGap(cx, f, to, p) : 0);
        }
    }
    // The code that the divided pieces and the pieces rearranged inside
    // themselves kept: each object once, and never one that a piece still
    // holds.
    std::unordered_set<const OBObject*> held;
    for (RARNG_SCT* t = cx.cache.sections; t; t = t->sct_nexttblp)
        for (const RARNG_SUB* s = t->rangsub_tblp; s; s = s->sub_nexttblp)
            for (CMPosition q : {s->sub_pos, s->sub_newpos})
                if (const OBSectionSub* piece = q ? SUB_AT(q) : nullptr) held.insert(piece->m_object);
    std::unordered_set<OBObject*> released;
    for (RARNG_SCT* t = cx.cache.sections; t; t = t->sct_nexttblp)
        for (RARNG_SUB* s = t->rangsub_tblp; s; s = s->sub_nexttblp) {
            oc_poll();
            constexpr uint32_t kKept = RANG_SUB_NEWTBL | RANG_SUB_NO_ALL | RANG_SUB_SC_CHG | RANG_SUB_RELNEW;
            if (!(s->rang_sub_inf & kKept) && (s->rang_sub_inf & (RANG_SUB_DIVIDE | RANG_SUB_MODIFY))) {
                if (s->sub_object && !held.count(s->sub_object) && released.insert(s->sub_object).second)
                    delete s->sub_object;
                s->sub_object = nullptr;
                if ((s->rang_sub_inf & RANG_SUB_DIVIDE) && !s->sct_sub_opt && s->sub_pos)
                    if (OBSectionSub* piece = SUB_AT(s->sub_pos)) oc_setSubOptHead(piece, nullptr);
            } else if (s->rang_sub_inf & kKept) {
                s->sub_object = nullptr;
            }
        }
    ca_dbg_Separator("ca_update_OBObject", 1);
}
