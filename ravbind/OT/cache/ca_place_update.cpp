// The cache pass's update of the arrangement: the pieces that moves cut are
// made, the optimizer's records of a cut piece divided and of a moved block
// given their new offsets, the literals that a move parts from their loads
// copied behind them, and the code written in the new order with the branch
// displacements between blocks rewritten; the symbols, the relocations, the
// section-relative addends and the debugging addresses move with their code.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CM/cm_message.h"
#include "DW/dw_main.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_symbl.h"
#include "OT/cache/ca_main.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_pro.h"
#include "OT/setup/oc_check.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"

#include "OT/cache/ca_place.h"
#include "OT/setup/in_offset_index.h"

using namespace caplace;

namespace {
const char kSource[] = "OT/ca_place";
}  // namespace
namespace caplace {
// One function's code as the records of a piece are given their new
// offsets: the function, its old stretch of the piece and the stretch's new
// start.
struct CARebased {
    const RARNGFNCINF* function;
    uint32_t lo, hi, at;
};

void traceFunction(const CARebased& b, const RARNG_SUB* r) {
    const RARNGFNCINF* f = b.function;
    printf(" ReArgFnc_p->rarngfnc_org_offset(%#lx) ", static_cast<unsigned long>(f->rarngfnc_org_offset));
    printf(" rarngfnc_org_size(%#lx)\n", static_cast<unsigned long>(f->rarngfnc_org_size));
    printf(" ReArgFnc_p->rarngfnc_rarngsub_tblp->");
    printf("rang_org_obs_off(%#lx)\n", static_cast<unsigned long>(r->rang_org_obs_off));
    if (f->inf & RARNGFNC_CPLITR) {
        printf(" ReArgFnc_p->rarngfnc_offset    (%#lx) (CPYLTR)\n", static_cast<unsigned long>(b.at));
        return;
    }
    printf(" ReArgFnc_p->rarngfnc_offset    (%#lx) ", static_cast<unsigned long>(b.at));
    printf(" rarngfnc_size    (%#lx)\n", static_cast<unsigned long>(f->rarngfnc_size));
    printf(" ReArgFnc_p->rarngfnc_fwd_gap_size(%#lx)\n", static_cast<unsigned long>(f->rarngfnc_fwd_gap_size));
}

// The rebasing traces of a piece's records, before they are given their
// new offsets (each function's stretch from lo to hi now begins at at):
// per chain (loads, branches, literals, offset records) the function's
// original offsets and its records, and each record's new and old offset.
void traceRebase(const OTPassContext& cx, const RARNG_SUB* r, const SCT_SUB_OPT* s, const std::vector<CARebased>& functions) {
    for (int k = 0; k < 4; ++k) {
        bool before = ca_traced(290 + k), during = ca_traced(500 + k);
        if (!before && !during) continue;
        for (const CARebased& b : functions) {
            const RARNGFNCINF* f = b.function;
            auto inside = [&](uint32_t at) { return at >= b.lo && at < b.hi; };
            auto moved = [&](uint32_t at) { return static_cast<unsigned long>(at - b.lo + b.at); };
            if (before) {
                printf("Original Offset in OBS: %#lx\n", static_cast<unsigned long>(r->rang_org_obs_off));
                printf("Original Function Offset in OBS: %#lx\n",
                       static_cast<unsigned long>(f->rarngfnc_org_offset - r->rang_org_obs_off));
                printf("Original Function Offset in SectionSub: %#lx\n",
                       static_cast<unsigned long>(f->rarngfnc_org_offset));
            }
            if (during) traceFunction(b, r);
            if (k == 0)
                for (auto* m = static_cast<const MOVINF*>(s->sub_opt_movtopp); m; m = m->mov_nexttblp) {
                    if (!inside(m->mov_secoffset)) continue;
                    if (before) ex_MOVINF_Dump(m, 1);
                    if (during) {
                        printf("MOVINF_p->mov_secoffset New(%#lx) <- (%#lx)Old ", moved(m->mov_secoffset),
                               static_cast<unsigned long>(m->mov_secoffset));
                        printf("MOVINF_p(0x%s)\n", ca_pointer_text(m));
                    }
                }
            if (k == 1)
                for (auto* j = static_cast<const JSRINF*>(s->sub_opt_jsrtopp); j; j = j->jsr_nexttblp) {
                    if (!inside(j->jsr_secoffset)) continue;
                    if (before) ex_JSRINF_Dump(j, 1);
                    if (during) {
                        printf("JSRINF_p->jsr_secoffset New(%#lx) <- (%#lx)Old ", moved(j->jsr_secoffset),
                               static_cast<unsigned long>(j->jsr_secoffset));
                        printf("JSRINF_p(0x%s)\n", ca_pointer_text(j));
                    }
                }
            if (k == 2)
                for (auto* l = static_cast<const LITRINF*>(s->sub_opt_litrtopp); l; l = l->litr_nexttblp) {
                    if (!inside(l->litr_secoffset)) continue;
                    if (before) ex_LITRINF_Dump(cx, l, 1);
                    if (during) {
                        printf("LITRINF_p->litr_secoffset New(%#lx) <- (%#lx)Old ", moved(l->litr_secoffset),
                               static_cast<unsigned long>(l->litr_secoffset));
                        printf("LITRINF_p(0x%s)\n", ca_pointer_text(l));
                    }
                }
            if (k == 3)
                for (const OFFINF_KX* q = s->sub_opt_offinftopp; q; q = q->next) {
                    if (!inside(q->secoffset)) continue;
                    if (before) ex_OFFINF_KX_Dump(q);
                    if (!during) continue;
                    printf("OFFINF_KX_p->off_secoffset New(%#lx) <- (%#lx)Old ", moved(q->secoffset),
                           static_cast<unsigned long>(q->secoffset));
                    printf("OFFINF_KX_p(0x%s) off_infptr(0x%s)\n", ca_pointer_text(q), ca_pointer_text(q->off_infptr));
                    // A fill moves with its block: its length stays.
                    if (q->off_inst_kind & INST_ALIGN) {
                        printf("INST_ALIGN:Old_off_skip(%#02x)===>", q->off_skip);
                        printf("New_off_skip(%#02x) Next_Offset(%#lx)\n", q->off_skip,
                               moved(q->secoffset) + 2ul * q->off_skip);
                    }
                }
        }
    }
}

// Moves the records of a chain whose offsets are at or behind a cut into a
// chain of their own, their offsets taken from the cut.
template <class T, class Next, class Offset>
T* splitChain(T*& head, T** end, Next next, Offset offset, uint32_t cut, T** newEnd) {
    T *keep = nullptr, *keepLast = nullptr, *moved = nullptr, *movedLast = nullptr;
    for (T* p = head; p;) {
        T* n = next(p);
        next(p) = nullptr;
        if (offset(p) >= cut) {
            offset(p) -= cut;
            if (movedLast) next(movedLast) = p;
            else moved = p;
            movedLast = p;
        } else {
            if (keepLast) next(keepLast) = p;
            else keep = p;
            keepLast = p;
        }
        p = n;
    }
    head = keep;
    if (end) *end = keepLast;
    if (newEnd) *newEnd = movedLast;
    return moved;
}

void rebuildIndex(SCT_SUB_OPT* s) {
    in_Offset_Index_Make(s);
    in_Offset_Index_Rebuild(s);
}

// Divides the optimizer records of a cut piece: those of the code from the
// cut on go to the new piece's record.
void splitRecords(SCT_SUB_OPT* s, SCT_SUB_OPT* n, uint32_t cut) {
    bool indexed = s->sub_opt_offhashp != nullptr;
    n->sub_opt_offinftopp = splitChain(
        s->sub_opt_offinftopp, &s->sub_opt_offinfendp, [](OFFINF_KX* p) -> OFFINF_KX*& { return p->next; },
        [](OFFINF_KX* p) -> uint32_t& { return p->secoffset; }, cut, &n->sub_opt_offinfendp);
    for (OFFINF_KX* p = n->sub_opt_offinftopp; p; p = p->next) {
        p->obsecsub_posp = n->sub_opt_obobsub_posp;
        p->secsub_posp = n->sub_opt_obsecsub_posp;
    }
    {
        auto* head = static_cast<JSRINF*>(s->sub_opt_jsrtopp);
        JSRINF *last = nullptr, *newLast = nullptr;
        n->sub_opt_jsrtopp = splitChain(
            head, &last, [](JSRINF* p) -> JSRINF*& { return p->jsr_nexttblp; },
            [](JSRINF* p) -> uint32_t& { return p->jsr_secoffset; }, cut, &newLast);
        s->sub_opt_jsrtopp = head;
        s->sub_opt_jsrendp = last;
        n->sub_opt_jsrendp = newLast;
    }
    {
        auto* head = static_cast<MOVINF*>(s->sub_opt_movtopp);
        MOVINF *last = nullptr, *newLast = nullptr;
        n->sub_opt_movtopp = splitChain(
            head, &last, [](MOVINF* p) -> auto& { return p->mov_nexttblp; },
            [](MOVINF* p) -> uint32_t& { return p->mov_secoffset; }, cut, &newLast);
        s->sub_opt_movtopp = head;
        s->sub_opt_movendp = last;
        n->sub_opt_movendp = newLast;
    }
    {
        auto* head = static_cast<LITRINF*>(s->sub_opt_litrtopp);
        LITRINF *last = nullptr, *newLast = nullptr;
        n->sub_opt_litrtopp = splitChain(
            head, &last, [](LITRINF* p) -> LITRINF*& { return p->litr_nexttblp; },
            [](LITRINF* p) -> uint32_t& { return p->litr_secoffset; }, cut, &newLast);
        s->sub_opt_litrtopp = head;
        s->sub_opt_litrendp = last;
        n->sub_opt_litrendp = newLast;
    }
    {
        BASEBLK *keep = nullptr, **keepTail = &keep, *moved = nullptr, **movedTail = &moved;
        for (BASEBLK* b = s->sub_opt_baseblktopp; b;) {
            BASEBLK* next = b->base_nexttblp;
            b->base_nexttblp = nullptr;
            if (b->base_sta_off >= cut) {
                b->base_sta_off -= cut;
                b->base_end_off -= cut;
                b->base_sct_sub_posp = n->sub_opt_obsecsub_posp;
                *movedTail = b;
                movedTail = &b->base_nexttblp;
            } else {
                *keepTail = b;
                keepTail = &b->base_nexttblp;
            }
            b = next;
        }
        s->sub_opt_baseblktopp = keep;
        n->sub_opt_baseblktopp = moved;
    }
    if (indexed) {
        rebuildIndex(s);
        rebuildIndex(n);
    }
}

// The address ranges that the debugging information gives for the unit of
// a function: the stretch of size bytes from the end of one piece goes to
// another piece; or the range in one piece grows (or shrinks) by a number of
// bytes.
CMPosition unitOf(DWMain* dwarf, CMPosition function) {
    uint32_t cursor = 0;
    DWRelPos relocation = 0;
    CMPosition entry = dwarf && function ? dwarf->findInfoEntry(function, cursor, relocation) : nullptr;
    return entry ? DWInformationList::getUnitEntry(entry) : nullptr;
}

void moveUnitRange(const OTPassContext& cx, CMPosition function, CMPosition from, uint32_t size, CMPosition to) {
    DWMain* dwarf = oc_getDwarfManager(cx);
    if (CMPosition unit = unitOf(dwarf, function)) dwarf->dwarf_aranges.moveObject(unit, from, from == to ? 0 : size, to, size);
}

void moveUnitRange(const OTPassContext& cx, CMPosition function, CMPosition piece, int32_t by) {
    DWMain* dwarf = oc_getDwarfManager(cx);
    const uint32_t n = static_cast<uint32_t>(by < 0 ? -int64_t{by} : by);
    if (CMPosition unit = by ? unitOf(dwarf, function) : nullptr)
        dwarf->dwarf_aranges.moveObject(unit, piece, by < 0 ? n : 0, piece, by < 0 ? 0 : n);
}

}  // namespace caplace

// The head of a piece made from part of an old one: the old piece's name,
// kind and flags, the part's offset in the section, its size and the
// alignment its code needs.
void ca_make_scttbl(const OBSectionSub* old, uint32_t offset, uint32_t size, uint32_t align,
                    OBSectionInfo& prototype) {
    prototype = old->headInfo();
    prototype.m_address = offset;
    prototype.m_size = size;
    prototype.m_align = align ? align : 1;
}

// The section symbol of a new piece, right behind the old piece's, at the
// new piece's address.
CMPosition ca_make_sctsymbol(const OTPassContext& cx, CMPosition oldPos, CMPosition made) {
    OBLinkModel* model = cx.tables.m_model;
    const OBSectionSub* old = oldPos ? SUB_AT(oldPos) : nullptr;
    const OBSectionSub* n = made ? SUB_AT(made) : nullptr;
    if (!model || !old || !n) {
        oc_internal("8826", kSource, __LINE__, "Illegal Parameter(NULL)", "ca_make_sctsymbol");
        return nullptr;
    }
    CMPosition sectionSymbol = model->m_symbols.findSectionSubName(oldPos);
    CMPosition symbol = model->m_symbols.insertSymbolBefore(sectionSymbol ? sectionSymbol->m_next : nullptr, made,
                                                             old->m_module, old->m_name);
    if (!symbol) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return nullptr;
    }
    const uint32_t value = (n->m_owner ? n->m_owner->m_address : 0) + n->m_address;
    if (sectionSymbol) OBSymbolList::at(symbol)->m_value = value;
    if (ca_traced(222)) {
        printf("------- ca_make_sctsymbol -------\n");
        printf("    sctsymbolValue = 0x%08x\n", value);
    }
    return symbol;
}

namespace caplace {
// What a cut makes: the new piece's place in the link's piece list, its
// record in the unit's object, its section symbol and its optimizer record.
struct CANewPiece {
    CMPosition position = nullptr;
    CMPosition objectRecord = nullptr;
    CMPosition symbol = nullptr;
    SCT_SUB_OPT* record = nullptr;
};

// Makes the piece for the code of a piece record's piece from an offset on
// through the section-piece update's maker, from m, the record of that code
// (its offset in the section and its size): a piece of the same unit and
// section right behind the old one, with its object record, section symbol
// and optimizer record (the old piece's flags, no records yet).  The piece
// then holds that code in the old piece's byte order, aligned as the cut
// needs; the old piece ends at the offset.  False after a message.
bool makeCutPiece(const OTPassContext& cx, RARNG_SUB* r, uint32_t cut, uint32_t align, RARNG_SUB* m,
                  CANewPiece& made) {
    OBSectionSub* piece = pieceOf(r);
    SCT_SUB_OPT* s = r->sct_sub_opt;
    OBObjectSectionSub* objectPiece = s ? oc_getObObSub(s, "ca_make_secsub()") : nullptr;
    if (!piece || !piece->m_object || !piece->m_owner || !objectPiece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return false;
    }
    const uint32_t size = piece->m_size - cut;
    std::vector<uint8_t> bytes(size);
    auto* code = size && !piece->m_object->getAt(cut, bytes.data(), size)
                     ? nullptr
                     : new (std::nothrow) OBObject(bytes.data(), size, piece->m_object->getMode());
    if (!code) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    // The old piece ends at the cut; the maker makes the piece behind it
    // where that code lies now (its section symbol's value), the record
    // keeping the place the arrangement gave it.  (No piece of a ROM
    // section is cut: the maker's RAM copy is never made here.)
    piece->m_object->remove(cut, size);
    piece->m_size = cut;
    objectPiece->m_size = cut;
    m->sub_pos = r->sub_pos;
    m->sct_sub_opt = s;
    const uint32_t place = m->rang_sub_off;
    m->rang_sub_off = piece->m_address + cut;
    ca_make_secsub(cx, m);
    m->rang_sub_off = place;
    OBSectionSub* n = m->sub_newpos ? SUB_AT(m->sub_newpos) : nullptr;
    SCT_SUB_OPT* o = n ? oc_subOptHead(n) : nullptr;
    if (!o || !o->sub_opt_obobsub_posp || !o->sub_opt_secsym_posp || !n->m_object) {
        delete code;
        return false;
    }
    // The code behind the cut, and what the maker does not take of the old
    // piece.
    delete n->m_object;
    n->m_object = code;
    oc_forgetRelocationIndex(cx.tables);
    n->m_align = align ? align : 1;
    n->m_notCode = piece->m_notCode;
    n->m_nobitsAllowed = piece->m_nobitsAllowed;
    static_cast<OBObjectSectionSub*>(o->sub_opt_obobsub_posp->m_data)->m_sectionName = objectPiece->m_sectionName;
    o->sub_opt_inf2 = s->sub_opt_inf2;
    made.position = m->sub_newpos;
    made.objectRecord = o->sub_opt_obobsub_posp;
    made.symbol = o->sub_opt_secsym_posp;
    made.record = o;
    return true;
}

// The section-relative constants of a piece whose terms were given the new
// piece's section symbol (each with the change of its addend) go to the new
// piece's record: their place there is their place in the old piece less
// the cut.
void moveRetargetedConstants(const OTPassContext& cx, SCT_SUB_OPT* from, const CANewPiece& made,
                             const std::map<std::pair<uint32_t, uint32_t>, int64_t>& retargeted) {
    const bool trace = ca_traced(224);
    SCONST** link = reinterpret_cast<SCONST**>(&from->sub_opt_sconstptr);
    SCONST** tail = reinterpret_cast<SCONST**>(&made.record->sub_opt_sconstptr);
    while (*tail) tail = &(*tail)->sc_next;
    while (SCONST* c = *link) {
        oc_poll();
        auto moved = retargeted.find({oc_relIndex(cx, c->sc_relpos), c->sc_termno});
        if (moved == retargeted.end()) {
            link = &c->sc_next;
            continue;
        }
        *link = c->sc_next;
        c->sc_next = nullptr;
        const int32_t was = c->sc_addend;
        if (trace) {
            printf("      sc_sub_posp[0x%s]->", ca_pointer_text(c->sc_secsub_posp));
            printf("[0x%s]\n", ca_pointer_text(made.position));
            printf("      sc_obobjsub_posp[0x%s]->", ca_pointer_text(c->sc_obsecsub_posp));
            printf("[0x%s]\n", ca_pointer_text(made.objectRecord));
        }
        c->sc_secsub_posp = made.position;
        c->sc_obsecsub_posp = made.objectRecord;
        c->sc_addend += static_cast<int32_t>(moved->second);
        if (trace)
            printf("      SCONST [0x%08x] -> [0x%08x]  ADDEND [0x%08x] -> [0x%08x]\n", static_cast<uint32_t>(was),
                   static_cast<uint32_t>(c->sc_addend), static_cast<uint32_t>(was), static_cast<uint32_t>(c->sc_addend));
        *tail = c;
        tail = &c->sc_next;
    }
}

RARNG_SUB* cutPiece(const OTPassContext& cx, RARNG_SUB* r, uint32_t cut, uint32_t align) {
    OBLinkModel* model = cx.tables.m_model;
    OBRelocationList* relocations = cx.tables.m_relocations;
    CMPosition position = r->sub_pos;
    OBSectionSub* piece = pieceOf(r);
    SCT_SUB_OPT* s = r->sct_sub_opt;
    const uint32_t size = piece ? piece->m_size - cut : 0;
    // The record of the code behind the cut, of which its piece is made.
    auto* m = oc_make<RARNG_SUB>();
    if (!m) return nullptr;
    *m = *r;
    m->rang_sub_off = r->rang_sub_off + cut;
    m->rang_sub_org_off = r->rang_sub_org_off + cut;
    m->rang_sub_size = m->rang_sub_org_size = size;
    m->rang_sub_aln = align;
    m->rang_sub_inf = r->rang_sub_inf | RANG_SUB_NEWTBL | RANG_SUB_UPDATE | RANG_SUB_MODIFY;
    m->sub_newpos = nullptr;
    m->rang_org_obs_off = 0;
    CANewPiece fresh;
    if (!makeCutPiece(cx, r, cut, align, m, fresh)) {
        std::free(m);
        return nullptr;
    }
    CMPosition made = fresh.position;
    CMPosition symbol = fresh.symbol;
    OBSectionSub* n = SUB_AT(made);
    CMPosition sectionSymbol = model->m_symbols.findSectionSubName(position);
    // The symbols of the code behind the cut.
    for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        OBSymbol* x = OBSymbolList::at(p);
        if (!x || p == symbol || x->m_piece.get() != position || x->m_value < cut || x->m_sectionIndex == SHN_ABS)
            continue;
        uint8_t type = x->type();
        if (type == STT_SECTION || type == STT_FILE || type == STT_SECTIN_SIZE) continue;
        x->m_piece = made;
        x->m_value -= cut;
    }
    // The relocations of that code.
    for (uint32_t i = 0; relocations && i < relocations->getCount(); ++i) {
        oc_poll();
        OBRelocation rel = relocations->get(i);
        if (rel.piece() != position || rel.offset() < cut) continue;
        // The terms as they were: a term's offset may follow the relocation's.
        std::vector<OBRelocationTerm> terms;
        for (uint32_t k = 0, count = rel.termCount(); k < count; ++k) terms.push_back(rel.term(k));
        uint32_t offset = rel.offset();
        relocations->setPiece(i, made);
        relocations->setOffset(i, offset - cut);
        for (uint32_t k = 0; k < terms.size(); ++k) {
            OBRelocationTerm term = terms[k];
            if (term.m_offset < cut) continue;
            term.m_offset -= cut;
            relocations->setTerm(i, k, term);
        }
        uint32_t top = relocations->getInstructionTop(i);
        if (top != OBRelocationList::NO_INSTRUCTION_TOP && top >= cut) relocations->setInstructionTop(i, top - cut);
    }
    // The terms that name the code behind the cut by the section symbol and
    // an offset name the new piece's symbol.  In the debugging information
    // an address that ends a range at the cut stays with the code in front;
    // so does one that ends a range begun in front inside a function the cut
    // parts from the end of its pool (the entries left behind): that range
    // ends at the cut, where the function now ends.
    const OBSymbol* oldSymbol = sectionSymbol ? OBSymbolList::at(sectionSymbol) : nullptr;
    OBSymbol* newSymbol = OBSymbolList::at(symbol);
    const int64_t base = static_cast<int64_t>(piece->m_owner ? piece->m_owner->m_address : 0) + piece->m_address;
    int64_t partedFrom = cut, partedTo = cut;
    for (const RARNGFNCINF* f : membersOf(cx, r))
        if (const OBSymbol* x = f->symtbl_posp && !(f->inf & RARNGFNC_LITRTBL) ? OBSymbolList::at(f->symtbl_posp) : nullptr;
            x && x->m_value < cut && x->m_value + x->m_size > cut)
            partedFrom = x->m_value, partedTo = x->m_value + x->m_size;
    // Relocation and term of the main list, and how much the addend changed.
    std::map<std::pair<uint32_t, uint32_t>, int64_t> retargeted;
    auto retarget = [&](OBRelocationList* list, bool debug) {
        CMPosition lastPiece = nullptr;
        uint32_t lastOffset = 0;
        bool lastBegins = false;
        int64_t lastAt = 0;
        for (uint32_t i = 0; list && oldSymbol && newSymbol && i < list->getCount(); ++i) {
            oc_poll();
            OBRelocation rel = list->get(i);
            uint32_t k = 0, terms = rel.termCount();
            while (k < terms && rel.term(k).m_symbol != sectionSymbol) ++k;
            bool named = k < terms;
            bool ends = debug && named && lastBegins && rel.piece() == lastPiece && rel.offset() == lastOffset + 4;
            lastPiece = rel.piece();
            lastOffset = rel.offset();
            lastBegins = named && !ends;
            if (!named || rel.dropped()) continue;
            OBRelocationTerm t = rel.term(k);
            int64_t at = static_cast<int64_t>(oldSymbol->m_value) + t.m_addend - base;
            const int64_t begin = lastAt;
            lastAt = at;
            if (ends && at > cut && at <= partedTo && begin >= partedFrom && begin < cut) {
                t.m_addend -= static_cast<int32_t>(at - cut);
                list->setTerm(i, k, t);
                continue;
            }
            if (at < cut || (ends && at == cut) || at > cut + size) continue;
            int32_t was = t.m_addend;
            t.m_symbol = symbol;
            t.m_addend = static_cast<int32_t>(at + base - static_cast<int64_t>(newSymbol->m_value));
            list->setTerm(i, k, t);
            if (!debug) retargeted[{i, k}] = static_cast<int64_t>(t.m_addend) - was;
        }
    };
    retarget(relocations, false);
    DWMain* dwarf = oc_getDwarfManager(cx);
    retarget(dwarf ? dwarf->m_relocations.list() : nullptr, true);
    // Its optimizer records.
    SCT_SUB_OPT* o = fresh.record;
    {
        // The functions behind the cut, each up to the next.
        std::vector<CARebased> functions;
        for (const RARNGFNCINF* f : membersOf(cx, r))
            if (!(f->inf & RARNGFNC_LITRTBL) && f->rarngfnc_org_offset >= cut)
                functions.push_back({f, f->rarngfnc_org_offset, cut + size, f->rarngfnc_org_offset - cut});
        std::sort(functions.begin(), functions.end(),
                  [](const CARebased& a, const CARebased& b) { return a.lo < b.lo; });
        for (size_t k = 0; k + 1 < functions.size(); ++k) functions[k].hi = functions[k + 1].lo;
        traceRebase(cx, r, s, functions);
        // The unit's address ranges: one more for the new piece.
        if (!functions.empty()) moveUnitRange(cx, functions.front().function->symtbl_posp, position, size, made);
    }
    splitRecords(s, o, cut);
    // The shared constants of the terms given the new symbol go with them.
    moveRetargetedConstants(cx, s, fresh, retargeted);
    oc_setSubOptHead(n, o);
    std::vector<SCT_SUB_OPT*>& cuts = cx.cache.placement.cutRecords;
    if (std::find(cuts.begin(), cuts.end(), s) == cuts.end()) cuts.push_back(s);
    cuts.push_back(o);
    // Its record among the pass's pieces, and the function records of it.
    m->sub_pos = made;
    m->sub_object = n->m_object;
    m->sct_sub_opt = o;
    m->sub_nexttblp = r->sub_nexttblp;
    r->sub_nexttblp = m;
    r->rang_sub_size = cut;
    r->rang_sub_inf |= RANG_SUB_UPDATE | RANG_SUB_MODIFY;
    for (RARNGFNCINF* f : membersOf(cx, r))
        if (f->rarngfnc_org_offset >= cut) {
            f->rarngfnc_rarngsub_tblp = m;
            f->rarngfnc_org_offset -= cut;
        }
    cx.cache.placement.pieces.erase(r);
    return m;
}

// A literal entry made at an offset of a piece's records, with its offset
// record (the fields of like, live) and literal record, each linked in by
// offset; null when no memory is left.
OFFINF_KX* addLiteralRecord(SCT_SUB_OPT* xs, uint32_t at, uint8_t size4, uint8_t address, const OFFINF_KX* like) {
    auto* q = oc_make<OFFINF_KX>();
    auto* l = q ? oc_make<LITRINF>() : nullptr;
    if (!l) {
        oc_freeRecord(q);
        return nullptr;
    }
    *q = *like;
    q->next = nullptr;
    q->objfil_posp = xs->sub_opt_objfil_posp;
    q->obsecsub_posp = xs->sub_opt_obobsub_posp;
    q->secsub_posp = xs->sub_opt_obsecsub_posp;
    q->secoffset = at;
    q->off_inf &= static_cast<uint8_t>(~DEL_ON);
    q->off_skip = static_cast<uint8_t>(size4 ? 4 : 2);
    q->off_infptr = l;
    l->litr_secoffset = at;
    l->litr_addrflag = address;
    l->litr_size4 = size4;
    l->litr_reltbl_posp = OC_NOREL;
    OFFINF_KX** link = &xs->sub_opt_offinftopp;
    while (*link && (*link)->secoffset <= at) link = &(*link)->next;
    q->next = *link;
    *link = q;
    if (!q->next) xs->sub_opt_offinfendp = q;
    LITRINF** lit = reinterpret_cast<LITRINF**>(&xs->sub_opt_litrtopp);
    while (*lit && (*lit)->litr_secoffset <= at) lit = &(*lit)->litr_nexttblp;
    l->litr_nexttblp = *lit;
    *lit = l;
    if (!l->litr_nexttblp) xs->sub_opt_litrendp = l;
    return q;
}

// Gives the copy of an address constant at an offset of a piece a
// relocation like the original's (its index in the list): filed among the
// piece's relocations by its offset, with the original's kinds of access.
bool copyRelocation(const OTPassContext& cx, RARNG_SUB* xr, uint32_t at, uint32_t relocation, const LITRINF* from,
                    OFFINF_KX* copy) {
    OBRelocationList* list = cx.tables.m_relocations;
    const OBSectionSub* x = pieceOf(xr);
    if (!list || !x || relocation >= list->getCount()) return false;
    const OBRelocationTerm term = list->get(relocation).term(0);
    const REL_OPT* was = oc_getRelOpt(*list, from->litr_reltbl_posp);
    const uint32_t access = was ? was->rel_opt_accinf & 0xFF0000FFu : 0;
    const OCRelPos made = oc_make_reltbl(cx, x->m_module, xr->sub_pos, at, &term, 1, 1);
    if (made == OC_NOREL) return false;
    if (REL_OPT* now = oc_getRelOpt(*list, made)) {
        now->rel_srchtbl_posp = made;
        now->rel_opt_accinf = access;
    }
    static_cast<LITRINF*>(copy->off_infptr)->litr_reltbl_posp = made;
    cx.cache.placement.copiedRelocations = true;
    return true;
}

// The address ranges of the unit of a compiled function whose size a cut
// changes (copies join its pool or literals leave it) follow at once, so
// that a later cut of its piece moves them as they now are; its entry, line
// rows and frame follow in the debugging update, which reckons from the size
// the debugging information gives it (its record's, before literals left
// it) and gives the ranges their share back first (ca_debug_size_of).
void reportDebugSize(const OTPassContext& cx, const RARNGFNCINF* f, int32_t by) {
    if (!oc_getDwarfManager(cx) || !f || !f->symtbl_posp || !(f->inf & RARNGFNC_OBJ_C) || !f->rarngfnc_rarngsub_tblp)
        return;
    CADebugSize& known = cx.cache.placement.debugSizes.try_emplace(f, CADebugSize{f->rarngfnc_org_size, 0}).first->second;
    known.ranged += by;
    moveUnitRange(cx, f->symtbl_posp, f->rarngfnc_rarngsub_tblp->sub_pos, by);
}

// Appends a literal's copy (and the gap in front of it) to the piece of a
// stretch, with their offset and literal records, and gives the load the
// copy: the load leaves the users of the literal it had and becomes the
// copy's.  Its displacement is written once the pieces have their places.
// The copy's entry record, or null when the records are not as the trial
// found them (the load then keeps its literal).
OFFINF_KX* appendLiteralCopy(const OTPassContext& cx, RARNG_SUB* xr, OFFINF_KX* entry, const OBSectionSub* y,
                             uint32_t literalAt, const CALiteralCopy& c, const RARNGFNCINF* lastFunction = nullptr) {
    OBSectionSub* x = pieceOf(xr);
    SCT_SUB_OPT* xs = xr->sct_sub_opt;
    OBObjectSectionSub* objectPiece = oc_getObObSub(xs, "ca_copy_literal()");
    const auto* from = static_cast<const LITRINF*>(entry->off_infptr);
    if (!x || !x->m_object || !y->m_object || !objectPiece || x->m_size + (c.pad ? 2 : 0) != c.at) return nullptr;
    uint8_t bytes[4] = {};
    if (!y->m_object->getAt(literalAt, bytes, c.width)) return nullptr;
    const uint32_t n = c.width + (c.pad ? 2u : 0u);
    const uint8_t order = y->m_object->getEndian(literalAt);
    std::vector<uint8_t> added(n, 0);
    std::memcpy(added.data() + (c.pad ? 2 : 0), bytes, c.width);
    uint32_t old = x->m_size;
    // The copy ends the pool of the stretch's last function.
    for (const RARNGFNCINF* f : lastFunction ? std::vector<RARNGFNCINF*>{} : membersOf(cx, xr))
        if (!(f->inf & RARNGFNC_LITRTBL) &&
            (!lastFunction || f->rarngfnc_org_offset > lastFunction->rarngfnc_org_offset))
            lastFunction = f;
    OBSymbol* owner = lastFunction && lastFunction->symtbl_posp ? OBSymbolList::at(lastFunction->symtbl_posp) : nullptr;
    if (!owner || owner->m_value + owner->m_size != old) return nullptr;
    // An address constant's copy carries a relocation of its own, like the
    // original's, at its place.
    OBRelocationList* list = cx.tables.m_relocations;
    const RARNG_SUB* yr = recordOf(xr->sub_rarngsct, y);
    const uint32_t relocation = from->litr_reltbl_posp == OC_NOREL || !yr ? (list ? list->getCount() : 0)
                                                                          : addressRelocation(cx, yr, from, literalAt);
    if (from->litr_reltbl_posp != OC_NOREL && (!list || relocation >= list->getCount())) return nullptr;
    if (!x->m_object->insert(old, added.data(), n, order)) return nullptr;
    if (c.pad) x->m_object->set(old, 2, 0x0009);  // a no-operation word
    x->m_size += n;
    objectPiece->m_size += n;
    xr->rang_sub_size += n;
    if (c.pad && !addLiteralRecord(xs, old, 0, 0, entry)) return nullptr;
    OFFINF_KX* copy = addLiteralRecord(xs, c.at, from->litr_size4, from->litr_addrflag, entry);
    if (!copy) return nullptr;
    if (from->litr_reltbl_posp != OC_NOREL && !copyRelocation(cx, xr, c.at, relocation, from, copy)) return nullptr;
    // The debugging addresses that name the piece's end (the ends of the
    // function's location ranges) follow it, and so do its unit's address
    // ranges; its entry, line rows and frame grow in the debugging update.
    owner->m_size += n;
    if (DWMain* dwarf = oc_getDwarfManager(cx)) {
        dwarf->m_relocations.beginEdit();
        dwarf->moveCodeAddresses(1, xr->sub_pos, 0, old, n);
    }
    reportDebugSize(cx, lastFunction, static_cast<int32_t>(n));
    // The base block that ended the piece ends it still.
    for (BASEBLK* b = xs->sub_opt_baseblktopp; b; b = b->base_nexttblp)
        if (!b->base_nexttblp && b->base_end_off == old) b->base_end_off = x->m_size;
    return copy;
}

// The literal record of a piece's records that holds an offset (a copy's
// literal): the record of the entry itself where there is one, else the
// literal record of the pool whose stretch holds it.  Where the literal
// steps left the entry only copies (every load of the entry moved to one,
// and the entry's own record went), a copy stands for it.
RARNGFNCINF* literalHolding(const std::vector<RARNGFNCINF*>& members, uint32_t at) {
    RARNGFNCINF* best = nullptr;
    for (const bool copies : {false, true}) {
        for (RARNGFNCINF* f : members)
            if (ca_literal_table(f) && ((f->inf & RARNGFNC_CPLITR) != 0) == copies && f->rarngfnc_org_offset <= at &&
                at < f->rarngfnc_org_offset + f->rarngfnc_size &&
                (!best || f->rarngfnc_org_offset > best->rarngfnc_org_offset))
                best = f;
        if (best) return best;
    }
    return best;
}
}  // namespace caplace

namespace caplace {
RARNGFNCINF* madeCopyRecord(const std::vector<RARNGFNCINF*>& members, const RARNGFNCINF* user,
                            const CALiteralCopy& c, const std::unordered_set<const RARNGFNCINF*>& taken) {
    if (!user) return nullptr;
    auto serves = [user](const RARNGFNCINF* f) {
        for (auto* n = static_cast<const CALinkNode*>(f->ltrtofnc_tblp); n; n = n->next)
            if (n->function == user) return true;
        return false;
    };
    for (RARNGFNCINF* f : members)
        if ((f->inf & RARNGFNC_CPLITR) && f->rarngfnc_org_offset == c.literal && f->rarngfnc_size == c.width &&
            serves(f) && !taken.count(f))
            return f;
    return nullptr;
}

bool tieInsideCopies(const OTPassContext& cx, RARNG_SUB* r, const CAPieceInfo& info, const CAInsidePlan& plan) {
    const std::vector<RARNGFNCINF*> members = membersOf(cx, r);
    std::unordered_set<const RARNGFNCINF*> tied;
    std::map<uint32_t, RARNGFNCINF*> laid;  // by the copy's place: one record each
    for (const CALiteralCopy& c : plan.copies) {
        if (RARNGFNCINF* shared = laid[c.at]) {
            // Another load the copy serves: its function loads the copy too.
            const CABlock* host = blockAt(info, c.load);
            CALinkNode* node = host ? oc_make<CALinkNode>() : nullptr;
            if (!node) return false;
            node->function = host->function;
            ca_add_ltrtofnc(shared, node);
            continue;
        }
        // The function of the load the copy serves.
        const CABlock* host = blockAt(info, c.load);
        RARNGFNCINF* user = host ? host->function : nullptr;
        // The copy record the literal steps made of that literal for that
        // function, as long as it stands for the whole entry.
        RARNGFNCINF* copy = madeCopyRecord(members, user, c, tied);
        if (!copy) {
            // Else one made as the literal steps make a copy: the literal's
            // record, standing for the entry alone, loaded by the function
            // of the load it serves, behind that function's own records.
            RARNGFNCINF* like = literalHolding(members, c.literal);
            if (!like || !user) return false;
            copy = oc_make<RARNGFNCINF>();
            CALinkNode* node = copy ? oc_make<CALinkNode>() : nullptr;
            if (!node) {
                std::free(copy);
                return false;
            }
            *copy = *like;
            copy->inf |= RARNGFNC_CPLITR;
            copy->fnctoltr_tblp = copy->ltrtofnc_tblp = nullptr;
            copy->rarngfnc_stotblp = nullptr;
            copy->rarngfnc_voffp = nullptr;
            copy->gapp = nullptr;
            copy->rarngfnc_fwd_gap_size = 0;
            copy->litr_tblp = literalRecordAt(r->sct_sub_opt, c.literal);
            copy->rarngfnc_org_offset = c.literal;
            copy->rarngfnc_size = copy->rarngfnc_org_size = c.width;
            node->function = user;
            ca_add_ltrtofnc(copy, node);
            RARNGFNCINF* at = user;
            while (at->next_tblp && ca_literal_table(at->next_tblp) && at->next_tblp->rarngfnc_rarngsub_tblp == r)
                at = at->next_tblp;
            copy->rarngfnc_mngp = at->rarngfnc_mngp;
            copy->prev_tblp = at;
            copy->next_tblp = at->next_tblp;
            if (at->next_tblp) at->next_tblp->prev_tblp = copy;
            at->next_tblp = copy;
        }
        // Offsets in the section while the pieces are written.
        copy->rarngfnc_offset = r->rang_sub_off + c.at;
        tied.insert(copy);
        laid[c.at] = copy;
    }
    return true;
}
}  // namespace caplace

namespace caplace {
// Makes a load use a copy of its literal.
void moveLoadToCopy(OFFINF_KX* load, OFFINF_KX* entry, OFFINF_KX* copy) {
    auto* from = static_cast<LITRINF*>(entry->off_infptr);
    auto* to = static_cast<LITRINF*>(copy->off_infptr);
    OFFINF_CELL* cell = nullptr;
    for (OCRecordRef<OFFINF_CELL>* at = &from->litr_movoffp; *at; at = &(*at)->next)
        if ((*at)->offinfp == load) {
            cell = *at;
            *at = cell->next;
            break;
        }
    if (!cell) cell = oc_makeInPool<OFFINF_CELL>();
    if (cell) {
        cell->offinfp = load;
        cell->next = to->litr_movoffp;
        to->litr_movoffp = cell;
    }
    if (from->litr_refcnt) --from->litr_refcnt;
    ++to->litr_refcnt;
    static_cast<MOVINF*>(load->off_infptr)->mov_litroffp = copy;
}

// The base block that ended a rearranged piece ends it still behind the
// copies its move laid there.
void keepBaseBlockEnds(RARNG_SUB* r, const CAPieceInfo& info) {
    const OBSectionSub* p = pieceOf(r);
    for (const CABlock& b : info.blocks) {
        if (!b.extra) continue;
        const uint32_t end = b.at + (b.end - b.start);
        for (BASEBLK* x = r->sct_sub_opt->sub_opt_baseblktopp; x; x = x->base_nexttblp)
            if (!x->base_nexttblp && x->base_end_off == end && end + b.extra == p->m_size) x->base_end_off = p->m_size;
    }
}

// Once the blocks and the copies' bytes that a move inside a piece laid
// behind its blocks lie in their new places, the pieces behind move on as
// the section grows (the functions whose pools took the copies end behind
// them by the function symbols' step, moveRearrangedSymbols).  The records'
// own pipeline, which takes the piece, makes the copies' records with its
// literal steps and gives the loads their copies.
// The piece's base blocks and its records stand at their new places only
// once the pipeline ran (appendPipelinedFills), which makes its offset index
// anew first (indexRearrangedRecords).
void appendInsideCopies(const OTPassContext& cx, RARNG_SUB* r, const CAInsidePlan& plan) {
    const RARNG_SCT* t = r->sub_rarngsct;
    // The pieces behind it move on, and the section grows.
    if (plan.grow) commitPieceOrder(cx, t, orderOf(cx, t).pieces);
}

void indexRearrangedRecords(const std::vector<CARearrangedPiece>& pieces) {
    for (const CARearrangedPiece& x : pieces)
        if (!x.plan->copies.empty()) in_Offset_Index_Rebuild(x.piece->sct_sub_opt);
}

// The fill words among the copies in the rooms of a piece the records'
// pipeline took, once it ran: each is a gap literal like the copy record in
// front of it that the literal steps made; and the base block that ended
// the piece ends it still.  False (internal error given) where no such copy
// record stands in front of a fill.
bool appendPipelinedFills(RARNG_SUB* r, const CAPieceInfo& info, const CAInsidePlan& plan) {
    SCT_SUB_OPT* s = r->sct_sub_opt;
    for (uint32_t at : plan.fills) {
        const OFFINF_KX* front = nullptr;
        for (const OFFINF_KX* q = s->sub_opt_offinftopp; q && q->secoffset < at; q = q->next)
            if ((q->off_inst_kind & INST_LITR) && q->off_infptr) front = q;
        if (!front || !addLiteralRecord(s, at, 0, 0, front)) {
            oc_internal("8803", kSource, __LINE__, "Literal is out of reach", "ca_update()");
            return false;
        }
    }
    keepBaseBlockEnds(r, info);
    in_Offset_Index_Rebuild(s);
    return true;
}

// The debugging addresses that name a place of a piece behind literals
// taken out of its closing pool (a function's high address and the ends of
// its location ranges among them) move up with the entries, the last taken
// out first so that the offsets in front stay as they were (the size of
// the function whose pool it was is reported on its own).
template <typename Dropped>
void dropDebugAddresses(const OTPassContext& cx, const RARNG_SUB* r,
                        const std::vector<std::pair<OFFINF_KX*, uint32_t>>& entries, const std::vector<uint32_t>& was,
                        Dropped isDropped) {
    DWMain* dwarf = oc_getDwarfManager(cx);
    if (!dwarf) return;
    dwarf->m_relocations.beginEdit();
    for (size_t j = entries.size(); j-- > 0;)
        if (isDropped(was[j])) dwarf->moveCodeAddresses(0, r->sub_pos, was[j], was[j], entries[j].second);
}

// Takes the literals that no load uses any more out of the closing pool of
// a stretch's piece (offsets in the piece): the entries behind them move up,
// with their records, relocations and the displacements of their loads, and
// the piece ends that many bytes sooner.  Literal records of the entries
// taken out are left without size.  False (nothing changed) when the
// records are not as the trial found them.
bool dropLiterals(const OTPassContext& cx, RARNG_SUB* r, const std::vector<uint32_t>& dropped, uint32_t n) {
    OBSectionSub* piece = pieceOf(r);
    SCT_SUB_OPT* s = r->sct_sub_opt;
    OBObjectSectionSub* objectPiece = s ? oc_getObObSub(s, "ca_copy_literal()") : nullptr;
    OBRelocationList* relocations = cx.tables.m_relocations;
    if (!piece || !piece->m_object || !objectPiece || dropped.empty() || n == 0 || n > piece->m_size) return false;
    const uint32_t first = dropped.front(), size = piece->m_size;
    auto isDropped = [&](uint32_t at) { return std::find(dropped.begin(), dropped.end(), at) != dropped.end(); };
    // The live entries from the first dropped one on, and their widths.
    std::vector<std::pair<OFFINF_KX*, uint32_t>> entries;
    uint32_t gone = 0;
    for (OFFINF_KX* q = s->sub_opt_offinftopp; q; q = q->next) {
        if ((q->off_inf & DEL_ON) || q->secoffset < first) continue;
        const auto* l = static_cast<const LITRINF*>(q->off_infptr);
        if (!(q->off_inst_kind & INST_LITR) || !l) return false;
        if (!entries.empty() && entries.back().first->secoffset == q->secoffset) return false;
        const uint32_t width = l->litr_size4 ? 4 : 2;
        if (isDropped(q->secoffset)) {
            if (l->litr_refcnt || l->litr_movoffp) return false;
            gone += width;
        }
        entries.push_back({q, width});
    }
    if (gone != n) return false;
    // Offsets as they were: the shifts are taken from them.
    std::vector<uint32_t> was;
    for (const auto& e : entries) was.push_back(e.first->secoffset);
    auto shiftOf = [&](uint32_t at) {
        uint32_t by = 0;
        for (size_t j = 0; j < entries.size(); ++j)
            if (was[j] < at && isDropped(was[j])) by += entries[j].second;
        return by;
    };
    std::vector<uint8_t> bytes(size - first), kept;
    if (!piece->m_object->getAt(first, bytes.data(), size - first)) return false;
    for (const auto& e : entries)
        if (!isDropped(e.first->secoffset))
            kept.insert(kept.end(), bytes.begin() + (e.first->secoffset - first),
                        bytes.begin() + (e.first->secoffset - first + e.second));
    if (kept.size() + n != size - first) return false;
    const uint8_t order = piece->m_object->getEndian(first);
    if (!piece->m_object->remove(first, size - first) ||
        (!kept.empty() && !piece->m_object->insert(first, kept.data(), static_cast<uint32_t>(kept.size()), order)))
        return false;
    const uint32_t end = size - n;
    piece->m_size = end;
    objectPiece->m_size = end;
    r->rang_sub_size = end;
    // The function whose pool it was ends there too.
    const RARNGFNCINF* owner = nullptr;
    for (const RARNGFNCINF* f : membersOf(cx, r))
        if (!(f->inf & RARNGFNC_LITRTBL) && f->symtbl_posp)
            if (OBSymbol* x = OBSymbolList::at(f->symtbl_posp);
                x && x->m_value < first && x->m_value + x->m_size == size) {
                x->m_size -= n;
                owner = f;
            }
    reportDebugSize(cx, owner, -static_cast<int32_t>(n));
    // The relocations of the entries that move up.
    for (uint32_t i = 0; relocations && i < relocations->getCount(); ++i) {
        OBRelocation rel = relocations->get(i);
        if (rel.piece() != r->sub_pos || rel.offset() < first) continue;
        std::vector<OBRelocationTerm> terms;
        for (uint32_t k = 0, count = rel.termCount(); k < count; ++k) terms.push_back(rel.term(k));
        const uint32_t offset = rel.offset();
        relocations->setOffset(i, offset - shiftOf(offset));
        for (uint32_t k = 0; k < terms.size(); ++k)
            if (terms[k].m_offset >= first) {
                OBRelocationTerm term = terms[k];
                term.m_offset -= shiftOf(term.m_offset);
                relocations->setTerm(i, k, term);
            }
        uint32_t top = relocations->getInstructionTop(i);
        if (top != OBRelocationList::NO_INSTRUCTION_TOP && top >= first) relocations->setInstructionTop(i, top - shiftOf(top));
    }
    // Their records and the literal records of them; the entries taken out
    // leave the lists.
    for (RARNGFNCINF* f : membersOf(cx, r)) {
        if (f->rarngfnc_org_offset >= first && (f->inf & RARNGFNC_LITRTBL)) {
            if (isDropped(f->rarngfnc_org_offset)) {
                f->rarngfnc_org_size = f->rarngfnc_size = 0;
            } else {
                const uint32_t by = shiftOf(f->rarngfnc_org_offset);
                f->rarngfnc_org_offset -= by;
                f->rarngfnc_offset -= by;
            }
        } else if (f->rarngfnc_org_offset < first && f->rarngfnc_org_offset + f->rarngfnc_size > end) {
            f->rarngfnc_size = end - f->rarngfnc_org_offset;
            if (f->rarngfnc_org_size > f->rarngfnc_size) f->rarngfnc_org_size = f->rarngfnc_size;
        }
    }
    std::vector<uint32_t> shifts;
    for (OFFINF_KX* q = s->sub_opt_offinftopp; q; q = q->next) shifts.push_back(q->secoffset >= first ? shiftOf(q->secoffset) : 0);
    OFFINF_KX** link = &s->sub_opt_offinftopp;
    OFFINF_KX* last = nullptr;
    size_t k = 0;
    for (OFFINF_KX* q = *link; q; q = *link, ++k) {
        if (q->secoffset >= first && (isDropped(q->secoffset) || q->secoffset >= size)) {
            *link = q->next;
            continue;
        }
        q->secoffset -= shifts[k];
        last = q;
        link = &q->next;
    }
    s->sub_opt_offinfendp = last;
    LITRINF** lit = reinterpret_cast<LITRINF**>(&s->sub_opt_litrtopp);
    LITRINF* lastLit = nullptr;
    while (LITRINF* l = *lit) {
        if (l->litr_secoffset >= first && isDropped(l->litr_secoffset)) {
            *lit = l->litr_nexttblp;
            continue;
        }
        if (l->litr_secoffset >= first) l->litr_secoffset -= shiftOf(l->litr_secoffset);
        lastLit = l;
        lit = &l->litr_nexttblp;
    }
    s->sub_opt_litrendp = lastLit;
    in_Offset_Index_Rebuild(s);
    // The loads of the entries that moved up reach them where they are now.
    for (size_t j = 0; j < entries.size(); ++j) {
        const auto& e = entries[j];
        if (isDropped(was[j])) continue;
        const auto* l = static_cast<const LITRINF*>(e.first->off_infptr);
        for (const OFFINF_CELL* c = l->litr_movoffp; c; c = c->next) {
            // Those of other pieces get theirs once the pieces have their places.
            OFFINF_KX* load = c->offinfp;
            auto* m = load ? static_cast<MOVINF*>(load->off_infptr) : nullptr;
            if (!m || m->mov_litroffp != e.first || load->secsub_posp != r->sub_pos) continue;
            const uint32_t unit = m->mov_kind ? 4 : 2;
            uint32_t pc = load->secoffset + 4;
            if (unit == 4) pc &= ~3u;
            const uint32_t field = (e.first->secoffset - pc) / unit;
            if (field == m->mov_disp) continue;
            m->mov_disp = static_cast<uint8_t>(field);
            oc_set_movdsp(cx, s->sub_opt_objfil_posp, load->secsub_posp, load->secoffset, static_cast<int32_t>(field));
        }
    }
    for (BASEBLK* b = s->sub_opt_baseblktopp; b; b = b->base_nexttblp)
        if (b->base_end_off > end) b->base_end_off = end;
    dropDebugAddresses(cx, r, entries, was, isDropped);
    cx.cache.placement.pieces.erase(r);
    return true;
}

bool prepareCutMove(const OTPassContext& cx, CACutMove& m) {
    CASectionOrder& o = orderOf(cx, m.t);
    for (const auto& c : m.plan->cuts) {
        RARNG_SUB* r = recordOf(m.t, c.first);
        if (!r || indexIn(o, c.first) == o.pieces.size()) return false;
        for (uint32_t at : c.second) m.aligns[{c.first, at}] = cutAlign(cx, r, at);
        m.pieceOfStretch[{c.first, 0}] = pieceOf(r);
        m.origin[pieceOf(r)] = {c.first, 0};
        m.planned += c.second.size();
    }
    return true;
}

// The cut of a piece record's piece in front of a record, when the move
// planned one there: the new piece's record, or null.
RARNG_SUB* cutAtSeam(const OTPassContext& cx, CACutMove& m, RARNG_SUB* r, const RARNGFNCINF* at) {
    auto o = m.origin.find(pieceOf(r));
    if (o == m.origin.end()) return nullptr;
    const OBSectionSub* piece = o->second.first;
    const uint32_t offset = o->second.second + at->rarngfnc_org_offset;
    const std::vector<uint32_t>& cuts = m.plan->cuts.at(piece);
    if (!std::binary_search(cuts.begin(), cuts.end(), offset) || m.pieceOfStretch.count({piece, offset})) return nullptr;
    RARNG_SUB* n = cutPiece(cx, r, at->rarngfnc_org_offset, m.aligns[{piece, offset}]);
    if (!n) return nullptr;
    m.pieceOfStretch[{piece, offset}] = pieceOf(n);
    m.origin[pieceOf(n)] = {piece, offset};
    ++m.made;
    return n;
}

// The rest of a move that cut pieces, once they are cut: the new order of
// the section's pieces.
std::vector<OBSectionSub*> finishCutMove(const OTPassContext& cx, CACutMove& m) {
    const RARNG_SCT* t = m.t;
    const CACutPlan& plan = *m.plan;
    CASectionOrder& o = orderOf(cx, t);
    for (const auto& c : plan.cuts) {
        size_t k = indexIn(o, c.first);
        // The literal copies, each behind its load's stretch.
        auto startOf = [&](uint32_t at) {
            size_t k2 = static_cast<size_t>(std::upper_bound(c.second.begin(), c.second.end(), at) - c.second.begin());
            return k2 == 0 ? 0u : c.second[k2 - 1];
        };
        std::map<std::pair<const OBSectionSub*, uint32_t>, OFFINF_KX*> copied;
        std::vector<SCT_SUB_OPT*> grown;
        for (const CALiteralCopy& cp : plan.copies) {
            if (cp.piece != c.first) continue;
            OBSectionSub* x = m.pieceOfStretch[{c.first, cp.lo}];
            OBSectionSub* y = m.pieceOfStretch[{c.first, startOf(cp.literal)}];
            RARNG_SUB* xr = x ? recordOf(t, x) : nullptr;
            RARNG_SUB* yr = y ? recordOf(t, y) : nullptr;
            if (!xr || !yr) continue;
            uint32_t literalAt = cp.literal - startOf(cp.literal);
            OFFINF_KX* load = loadRecordAt(xr->sct_sub_opt, cp.load - cp.lo);
            OFFINF_KX* entry = literalRecordAt(yr->sct_sub_opt, literalAt);
            if (!load || !entry || static_cast<MOVINF*>(load->off_infptr)->mov_litroffp != entry) continue;
            OFFINF_KX*& copy = copied[{x, cp.at}];
            if (!copy && (copy = appendLiteralCopy(cx, xr, entry, y, literalAt, cp))) m.laid.push_back({xr, entry, cp.at});
            if (!copy) continue;
            moveLoadToCopy(load, entry, copy);
            if (std::find(grown.begin(), grown.end(), xr->sct_sub_opt) == grown.end()) grown.push_back(xr->sct_sub_opt);
        }
        for (SCT_SUB_OPT* g : grown)
            in_Offset_Index_Rebuild(g);
        // The literals whose loads all went to copies leave their stretch.
        for (const CASegment& seg : plan.order) {
            if (seg.piece != c.first || !seg.drop) continue;
            OBSectionSub* y = m.pieceOfStretch[{c.first, seg.lo}];
            std::vector<uint32_t> local;
            for (uint32_t at : seg.dropped) local.push_back(at - seg.lo);
            if (RARNG_SUB* yr = y ? recordOf(t, y) : nullptr) dropLiterals(cx, yr, local, seg.drop);
        }
        std::vector<OBSectionSub*> inserted;
        std::vector<uint32_t> places;
        for (uint32_t at : c.second) {
            inserted.push_back(m.pieceOfStretch[{c.first, at}]);
            places.push_back(o.places[k] + at);
        }
        o.pieces.insert(o.pieces.begin() + static_cast<std::ptrdiff_t>(k) + 1, inserted.begin(), inserted.end());
        o.places.insert(o.places.begin() + static_cast<std::ptrdiff_t>(k) + 1, places.begin(), places.end());
    }
    std::vector<OBSectionSub*> order;
    for (const CASegment& s : plan.order) {
        auto it = m.pieceOfStretch.find({s.piece, s.lo});
        order.push_back(it != m.pieceOfStretch.end() ? it->second : s.piece);
    }
    return order;
}

// Whether a piece of a reordered section moved: the section-piece update
// gave every piece its place, and a piece it did not mark unchanged moved
// when that place is not its old one.  A piece no record names that moved
// is marked moved whole.
bool piecesMoved(const OTPassContext& cx, bool mark) {
    bool any = false;
    for (auto& entry : cx.cache.placement.orders) {
        const CASectionOrder& o = entry.second;
        if (!o.usable || !o.moved) continue;
        for (RARNG_SUB* r = entry.first->rangsub_tblp; r; r = r->sub_nexttblp) {
            const bool moved = !(r->rang_sub_inf & RANG_SUB_NO_ALL) && r->rang_sub_off != r->rang_sub_org_off;
            any = any || moved;
            if (mark && moved && !(r->rang_sub_inf & RANG_SUB_UPDATE))
                r->rang_sub_inf |= RANG_SUB_UPDATE | RANG_SUB_SC_CHG;
        }
    }
    return any;
}

namespace {
// Whether the object-code update can write a piece the placement wrote
// itself from the code it kept: that code is the piece's own and each of its
// records lies where it lay in it.  The tail rule's fill behind a record is
// the object-code update's to lay as for any piece it walks, with the
// function symbol and the piece taking it into their sizes.
bool writtenAsPlaced(const OTPassContext& cx, const RARNG_SUB* r) {
    const OBSectionSub* p = r->sub_newpos ? SUB_AT(r->sub_newpos) : nullptr;
    if (!p || !p->m_object || r->sub_object != p->m_object) return false;
    for (const RARNGFNCINF* f : membersOf(cx, r))
        if (f->rarngfnc_offset != f->rarngfnc_org_offset ||
            f->rarngfnc_org_offset + f->rarngfnc_size > p->m_object->getSize())
            return false;
    return true;
}

// The section-piece update's share for the pieces rearranged inside
// themselves, which its rules do not give: each is marked done and changed,
// as a move marks the piece it cuts (the object-code update writes it from
// its records, below), and its record grows by the rooms of copies laid
// behind its blocks.  From the record's size the update gives its object
// piece its size (ca_cal_org_obobsub) and the rule its linker piece (which
// took the growth as the pieces were written: the places of the pieces
// behind it follow from it).
void markRearrangedPieces(const std::vector<CARearrangedPiece>& pieces) {
    for (const CARearrangedPiece& x : pieces) {
        x.piece->rang_sub_size += x.plan->grow;
        x.piece->rang_sub_inf |= RANG_SUB_UPDATE | RANG_SUB_MODIFY;
    }
}
}  // namespace

void markUpdatedPieces(const OTPassContext& cx, const std::vector<const RARNG_SUB*>& written,
                       const std::vector<CARearrangedPiece>& rearranged) {
    markRearrangedPieces(rearranged);
    // Every piece takes the section-piece update's rule for its record, its
    // place and size with it.  A piece the placement wrote itself (cut) was
    // marked done by it and is marked so again.  The rule passes
    // it over where it is unchanged or moved whole; else the object-code
    // update writes it from the code it kept, which is its own as the
    // placement wrote it, and lays the tail fill behind its records as for
    // any piece, unless that code is not its own or a record lies elsewhere
    // in it (then it is passed over as a piece moved whole).  A piece whose
    // records the object-code update copies takes its place and size there
    // too (its size is the tables' with its growth), and is walked by the
    // object-code update.  Rearranged inside itself, it carries the done
    // mark the move gives a piece it cuts: where its place and size are as
    // they were (its linker piece has them, grown only with its record), it
    // keeps that mark, which the rule leaves as it is, having nothing to
    // write.  Else the rule gives it its place and size; where that is the
    // rule for a piece moved whole (its old size at another place), that
    // mark is taken off again, as its records would never be copied.
    std::vector<RARNG_SUB*> placed, resized;
    for (RARNG_SCT* t = cx.cache.sections; t; t = t->sct_nexttblp)
        for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) {
            if (!(r->rang_sub_inf & RANG_SUB_UPDATE)) continue;
            const bool byRecords = std::find(written.begin(), written.end(), r) != written.end();
            if (byRecords && r->rang_sub_off == r->rang_sub_org_off && r->rang_sub_size == r->rang_sub_org_size)
                continue;
            r->rang_sub_inf &= ~RANG_SUB_UPDATE;
            (byRecords ? resized : placed).push_back(r);
        }
    ca_update_OBSectionSub(cx, false);
    for (RARNG_SUB* r : placed) {
        r->rang_sub_inf |= RANG_SUB_UPDATE;
        if ((r->rang_sub_inf & (RANG_SUB_NO_ALL | RANG_SUB_SC_CHG)) || writtenAsPlaced(cx, r)) continue;
        const bool same = r->rang_sub_off == r->rang_sub_org_off && r->rang_sub_size == r->rang_sub_org_size;
        r->rang_sub_inf |= same ? RANG_SUB_NO_ALL : RANG_SUB_SC_CHG;
    }
    for (RARNG_SUB* r : resized) r->rang_sub_inf &= ~RANG_SUB_SC_CHG;
}

// --- The update.

struct CAMovedSymbol {
    uint32_t oldValue;
    uint32_t newValue;
    const CABlock* block;  // the block it moved with, null when it stayed
    bool section;          // the piece's section symbol, which stands for its address
};

// Moves the addresses that the debugging information gives for the code of
// a piece whose blocks were rearranged: each names the piece's section
// symbol and an offset.  An address that ends a range (the second of two
// such fields side by side, as a high pc behind its low pc or a location
// entry's end behind its begin) stays with the block it ends; any other
// goes with the block that begins or holds it.  A unit's address range
// names the piece, not a block: it stays where the piece begins, and its
// length grows with the piece in the debugging update.
void moveDebugAddresses(const OTPassContext& cx, const RARNG_SUB* r, const CAPieceInfo& info) {
    DWMain* dwarf = oc_getDwarfManager(cx);
    OBRelocationList* list = dwarf ? dwarf->m_relocations.list() : nullptr;
    const OBLinkModel* model = cx.tables.m_model;
    CMPosition section = model ? model->m_symbols.findSectionSubName(r->sub_pos) : nullptr;
    const OBSymbol* symbol = section ? OBSymbolList::at(section) : nullptr;
    const OBSectionSub* piece = pieceOf(r);
    if (!list || !symbol || !piece) return;
    // The section symbol stands for the piece's address.
    const int64_t base = static_cast<int64_t>(piece->m_owner ? piece->m_owner->m_address : 0) + piece->m_address;
    CMPosition lastPiece = nullptr;
    uint32_t lastOffset = 0;
    bool lastBegins = false;
    const int ranges = dw_getSectionIndex(".debug_aranges");
    for (uint32_t i = 0, n = list->getCount(); i < n; ++i) {
        oc_poll();
        OBRelocation rel = list->get(i);
        uint32_t k = 0, terms = rel.termCount();
        while (k < terms && rel.term(k).m_symbol != section) ++k;
        bool named = k < terms;
        bool ends = named && lastBegins && rel.piece() == lastPiece && rel.offset() == lastOffset + 4;
        lastPiece = rel.piece();
        lastOffset = rel.offset();
        lastBegins = named && !ends;
        if (!named || rel.dropped() || (rel.piece() && dw_getSectionIndex(dw_pieceName(SUB_AT(rel.piece()))) == ranges))
            continue;
        OBRelocationTerm t = rel.term(k);
        int64_t target = static_cast<int64_t>(symbol->m_value) + t.m_addend - base;
        if (target < 0 || target > info.size) continue;
        uint32_t at = static_cast<uint32_t>(target);
        uint32_t moved = ends && at > 0 ? mapOffset(info, at - 1) + 1 : at < info.size ? mapOffset(info, at) : at;
        if (moved == at) continue;
        t.m_addend = static_cast<int32_t>(static_cast<int64_t>(moved) + base - symbol->m_value);
        list->setTerm(i, k, t);
    }
}

// The line programs of the pieces whose blocks were rearranged or cut: their
// rows follow the blocks by their set-addresses, and each sequence takes its
// runs in the order of the code again.
void orderLineRows(const OTPassContext& cx, const std::vector<CMPosition>& pieces) {
    DWMain* dwarf = oc_getDwarfManager(cx);
    if (!dwarf) return;
    std::vector<CMPosition> programs;
    for (CMPosition piece : pieces)
        if (piece && !dwarf->linePrograms(piece, {}, programs)) return;
    for (CMPosition p : programs)
        if (const DWLine* program = DWLineList::at(p)) dwarf->dwarf_line_sub.orderRuns(*program);
}

CAConstantsByTerm constantsByTerm(const OTPassContext& cx) {
    CAConstantsByTerm shared;
    const OBLinkModel* model = cx.tables.m_model;
    for (CMPosition p = model ? model->m_pieces.m_pieces.getHeadPosition() : nullptr; p; p = p->m_next)
        for (SCT_SUB_OPT* s = oc_subOptHead(OBSectionSubList::at(p)); s; s = s->sub_opt_nexttblp)
            for (auto* c = static_cast<SCONST*>(s->sub_opt_sconstptr); c; c = c->sc_next)
                shared[static_cast<uint64_t>(oc_relIndex(cx, c->sc_relpos)) << 8 | (c->sc_termno & 0xFF)] = c;
    return shared;
}

// The addends of the relocations that name a place of a piece rearranged
// inside itself by one of its symbols and an offset, moved with the blocks
// of its code (grown by grow at its end): the relocations themselves go with
// the function record that held them in the relocation update, and the
// symbols take their places in the symbol steps, which leave these addends
// as they are.  placed holds the symbols the symbol steps place by the
// tables (the functions' and the labels linked to a function).
void moveSymbolAddends(const OTPassContext& cx, const RARNG_SUB* r, const CAPieceInfo& info, uint32_t grow,
                       const std::unordered_set<CMPosition>& placed, const CAConstantsByTerm& shared) {
    const OBSectionSub* piece = pieceOf(r);
    const OBLinkModel* model = cx.tables.m_model;
    OBRelocationList* relocations = cx.tables.m_relocations;
    if (!piece || !model) return;
    // An offset at the piece's end stays there.
    auto moveTo = [&](uint32_t offset) { return offset >= info.size ? offset + grow : mapOffset(info, offset); };
    // The piece's address before the pass, which its section symbol holds
    // until the section symbols' step gives it the piece's new one (the
    // section update may have moved the section already).
    const int64_t before = int64_t(r->sub_rarngsct ? r->sub_rarngsct->org_sct_addr : 0) + r->rang_sub_org_off;
    // The symbols of the piece take their places in the symbol steps once
    // every piece is written: a function's where the tables put it, a label
    // linked to its function as far as that moved, the section symbol at the
    // piece's address; any other keeps its value.  A relocation that names
    // one of them is reckoned from that place.
    auto movedSymbol = [&](CMPosition p) -> std::optional<CAMovedSymbol> {
        const OBSymbol* s = p ? OBSymbolList::at(p) : nullptr;
        if (!s || s->m_piece.get() != r->sub_pos || (s->m_status & 0x09) || s->m_sectionIndex == SHN_ABS)
            return std::nullopt;
        if (!placed.count(p)) return CAMovedSymbol{s->m_value, s->m_value, nullptr, s->type() == STT_SECTION};
        const CABlock* b = blockAt(info, s->m_value);
        return CAMovedSymbol{s->m_value, b ? s->m_value - b->start + b->at : moveTo(s->m_value), b, false};
    };
    for (uint32_t i = 0; relocations && i < relocations->getCount(); ++i) {
        oc_poll();
        uint32_t terms = relocations->get(i).termCount();
        for (uint32_t k = 0; k < terms; ++k) {
            OBRelocationTerm t = relocations->get(i).term(k);
            OBRelocationTerm n = t;
            if (const std::optional<CAMovedSymbol> named = movedSymbol(t.m_symbol)) {
                const CAMovedSymbol& m = *named;
                if (m.section) {
                    // An address named by the section symbol and an offset
                    // goes with the block that holds it.
                    int64_t at = static_cast<int64_t>(m.oldValue) + t.m_addend - before;
                    if (at >= 0 && at <= info.size)
                        n.m_addend = static_cast<int32_t>(moveTo(static_cast<uint32_t>(at)));
                } else {
                    uint32_t target = m.oldValue + static_cast<uint32_t>(t.m_addend);
                    uint32_t moved = target;
                    if (m.block && target >= m.block->start && target <= m.block->end)
                        moved = target - m.block->start + m.block->at;
                    else if (target <= info.size)
                        moved = moveTo(target);
                    n.m_addend = static_cast<int32_t>(moved - m.newValue);
                }
                if (n.m_addend != t.m_addend) {
                    auto c = shared.find(static_cast<uint64_t>(i) << 8 | (k & 0xFF));
                    if (c != shared.end()) c->second->sc_addend += n.m_addend - t.m_addend;
                }
            }
            if (n.m_addend != t.m_addend) relocations->setTerm(i, k, n);
        }
    }
}

// The function symbols' step's share for the pieces rearranged inside
// themselves, which the step's own words do not give: it gives a function
// symbol its function's offset and keeps an assembly function's size, but a
// function whose block took a room of copies of literals behind it ends
// behind them, and a relocation that names a place of such a piece by one of
// its symbols and an offset is reckoned from the place the step and the
// labels' step give the symbol (moveSymbolAddends).  Both read the symbols'
// values before the step, which runs this first.  The symbols placed by the
// tables are the step's (the functions') and the labels linked to a
// function, which the labels' step moves as far as their functions.
bool moveRearrangedSymbols(const OTPassContext& cx, const std::vector<CARearrangedPiece>& pieces) {
    if (pieces.empty()) return true;
    // (A label the linking left without a function keeps its value, as the
    // label update leaves it; the relocations that name it still reach the
    // code it named.)
    std::unordered_set<CMPosition> placed;
    ca_for_each_function(cx, [&](const RARNGFNCINF* f) {
        if (!ca_literal_table(f) && f->symtbl_posp) placed.insert(f->symtbl_posp);
    });
    for (CMPosition p = cx.cache.labels.getHeadPosition(); p; p = p->m_next)
        if (const auto* l = static_cast<const CALabelSymbol*>(p->m_data); l && l->symbol && l->function)
            placed.insert(l->position);
    // The constants stay on their chains: one look-up serves every piece.
    const CAConstantsByTerm shared = constantsByTerm(cx);
    for (const CARearrangedPiece& x : pieces) {
        moveSymbolAddends(cx, x.piece, x.layout, x.plan->grow, placed, shared);
        if (x.plan->copies.empty()) continue;
        for (const CABlock& b : x.blocks->blocks) {
            if (!b.extra) continue;
            OBSymbol* owner = b.function->symtbl_posp ? OBSymbolList::at(b.function->symtbl_posp) : nullptr;
            const uint32_t end = b.at + (b.end - b.start);
            // The function's symbol still holds its offset before the move.
            if (!owner || owner->m_value < b.start || owner->m_value - b.start + b.at + owner->m_size != end) {
                oc_internal("8803", kSource, __LINE__, "Literal is out of reach", "ca_update()");
                return false;
            }
            owner->m_size += b.extra;
        }
    }
    return true;
}

bool gapLiteralKept(const CAPieceInfo& info, const RARNGFNCINF* f, uint32_t at) {
    const OFFINF_KX* g = f->gapp;
    return (f->inf & RARNGFNC_LITRTBL) && !(f->inf & RARNGFNC_CPLITR) && g && (g->off_inst_kind & INST_LITR) &&
           g->secoffset + 2 == f->rarngfnc_org_offset && mapOffset(info, g->secoffset) + 2 == at;
}

// The fill in front of each literal table of a rearranged piece as its
// layout leaves it: a table whose gap literal (the zero halfword in front of
// a pool's long entry) went with it, directly in front, keeps that fill,
// whatever gap the arrangement reckoned in front of it where its record
// stands in the arrangement.
void keepGapLiterals(const OTPassContext& cx, const RARNG_SUB* r, const CAPieceInfo& info) {
    for (RARNGFNCINF* f : membersOf(cx, r))
        if (gapLiteralKept(info, f, f->rarngfnc_offset - r->rang_sub_off)) f->rarngfnc_fwd_gap_size = 2;
}

void keepRearrangedGapLiterals(const OTPassContext& cx, const std::vector<CARearrangedPiece>& pieces) {
    for (const CARearrangedPiece& x : pieces) keepGapLiterals(cx, x.piece, x.layout);
}

// The share of the object-code update that its copying of the records
// does not give, for a piece rearranged inside itself whose code is written
// from its records.  The update reads each record's bytes "from the object
// code the piece had before the pass", which the piece record holds; but
// this piece is written in place, over that code: the piece record is
// given a copy of its first kept bytes (the code before the pass; the
// piece has grown behind them by zero bytes since) to read them from, which
// the update releases.  And the update fills "the alignment gap behind the
// last function of a piece", but the rest of each record's stretch (a
// pool's pad with its bytes, the pass's fill behind the record) and the
// fill of each room of copies lie inside the piece, behind functions that
// are not its last: written in place from that copy, before the update
// copies the records over them.  False (internal error given) where the
// copy could not be made: the link ends.  Its code grows first by the
// rooms of copies laid behind its blocks (grow), with zero bytes where its
// records' layout ends (the piece's size took them with the move), which
// the copies' records and the rooms' fill write over.
bool keepCodeAndWriteStretchFill(const OTPassContext& cx, RARNG_SUB* r, const CARecordLayout& layout, uint32_t kept,
                                 uint32_t grow) {
    OBSectionSub* piece = pieceOf(r);
    OBObject* code = piece ? piece->m_object : nullptr;
    // (A piece rearranged inside itself is never divided: the section-piece
    // update gives it no new code, and its record holds the code it has.)
    OBObject* copy = code && kept <= code->getSize() ? new (std::nothrow) OBObject(code->data(), kept) : nullptr;
    const uint32_t end = layout.info.size;
    const std::vector<uint8_t> zero(grow, 0);
    if (!copy || (grow && (end == 0 || !code->insert(end, zero.data(), grow, code->getEndian(end - 1))))) {
        delete copy;
        oc_internal("8809", kSource, __LINE__, "Rearranged piece does not fit", "ca_update()");
        return false;
    }
    r->sub_object = copy;
    writeRecordFill(cx.tables, layout, *copy, *code);
    return true;
}

// Writes one rearranged piece into the link's records, with the bytes of
// the copies its move lays behind its blocks (the piece grows by them; their
// records follow).  Its records account for all of its code: its own code
// takes here only the zero bytes it grows by, and everything in it moves
// with the record whose stretch holds it, its relocations by the relocation
// update's own rule; the records' bytes, and the fill among them, are the
// object-code update's to write from the code the piece had
// (keepCodeAndWriteStretchFill keeps it), and the displacements are written
// behind it (the records' layout they are written in, in written).  False
// where the piece could not be written (internal error given): the link
// ends with none of this piece's records, symbols or bytes moved, but the
// loads' displacements of every piece (ca_update_mov_disp), the sections'
// places and the growth of the pieces in front are written by then (the
// placement checked the records' layout as it lays the copies, before
// their records are tied, and not the tail).  Its records are the records'
// own pipeline's to move (the placement takes no layout it would not
// write), with those of every other piece, once the function offsets are
// their pieces' (ca_update_Offinf, in ca_update), and its branch
// displacements the pipeline's last step's, once the functions' symbols
// stand at their new places.  Its relocations go with the function records
// that held them in the relocation update, its symbols take their places in
// the symbol steps and its debugging addresses follow its blocks beside the
// debugging update (and the addends that name a place of it by one of its
// symbols with the function symbols' step, moveRearrangedSymbols).
bool updatePiece(const OTPassContext& cx, RARNG_SUB* r, const CAPieceInfo& blocks, const CAInsidePlan& plan,
                 CARecordLayout& written) {
    OBSectionSub* piece = pieceOf(r);
    OBObject* code = piece->m_object;
    // The code as it lies.
    const uint32_t size = blocks.size + plan.grow;
    std::vector<uint8_t> before(blocks.size);
    code->getAt(0, before.data(), blocks.size);
    CARecordLayout byRecords;
    // The piece is as long as its records make it: up to the end of the
    // stretch or the room of copies placed last, and the fill the object-code
    // update puts behind its last record.  A piece its records would not
    // write so is no piece the update writes.
    const RARNGFNCINF* last = nullptr;
    if (!recordLayout(cx.tables, blocks, recordPlaces(cx, r), before, byRecords) ||
        layoutEnd(byRecords, last) + caTailGap(last, layoutEnd(byRecords, last)) != size) {
        oc_internal("8809", kSource, __LINE__, "Rearranged piece does not fit", "ca_update()");
        return false;
    }
    const CAPieceInfo& info = byRecords.info;
    // The piece grows by the rooms of the copies laid behind its blocks: its
    // size here, from which the places of the pieces behind it follow
    // (appendInsideCopies; its record's and its object piece's size grow with
    // the section-piece update, markRearrangedPieces and ca_cal_org_obobsub);
    // the object-code update grows its code with zero bytes, which the rooms'
    // fill and the copies' records write over.
    if (plan.grow) {
        piece->m_size += plan.grow;
    }
    // The move laid the records at their places (setOffsets); the fill in
    // front of their literal tables is the rebasing's share
    // (keepRearrangedGapLiterals).
    // The rebasing's traces of the piece's records, before the pipeline
    // moves them.
    std::vector<CARebased> functions;
    for (const CABlock& b : info.blocks) functions.push_back({b.function, b.start, b.end, b.at});
    traceRebase(cx, r, r->sct_sub_opt, functions);
    written = byRecords;
    return true;
}
}  // namespace caplace

namespace caplace {
// The function record whose stretch of a piece holds an offset.
const RARNGFNCINF* functionAt(const OTPassContext& cx, const OBSectionSub* piece, uint32_t offset) {
    const RARNGFNCINF* best = nullptr;
    for (const RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp)
        for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp)
            if (!(f->inf & RARNGFNC_LITRTBL) && pieceOf(f->rarngfnc_rarngsub_tblp) == piece &&
                f->rarngfnc_org_offset <= offset && (!best || f->rarngfnc_org_offset > best->rarngfnc_org_offset))
                best = f;
    return best;
}

namespace {
// The place a literal load's displacement is reckoned from, the load lying
// at an address: 4 bytes behind it, or, in the delay slot of a branch to a
// place (the record before it, 2 bytes in front of it), 2 bytes behind the
// branch's target, which the branch's displacement gives once the call
// update wrote it; for a 4-byte literal rounded down to a multiple of 4.
int64_t loadBase(const OFFINF_KX* load, const OFFINF_KX* before, int64_t address, uint8_t unit) {
    int64_t pc = address + 4;
    if (const JSRINF* j = ca_slot_branch(load, before)) pc = (address - 2) + 4 + 2 * int64_t(j->jsr_disp) + 2;
    return unit == 4 ? pc & ~int64_t{3} : pc;
}
}  // namespace

// Writes the displacement of each literal load of the given pieces'
// records (those of the cut pieces once the pieces moved, and of the
// rearranged pieces the loads the tables' steps leave)
// anew from the places of the load
// and its literal, or of the copy its record loads.  A displacement that
// does not fit ends the link: the trials let no such move through.  The
// load the reader recorded for a deleted MOV of a double-word literal's low
// half (oc_isDelaySlotCode; the scan of literals revives it for the pass,
// one byte behind the record before it) holds no instruction at its offset:
// nothing is written there.  Named apart from the update's second step
// (ca_update_mov_disp, which reads the tables, not the records), whose
// message texts it prints; its trace lines follow that step's start line as
// the lines of the loads it leaves, under the one start line of the
// displacement rewrite.
void rewriteLoadDisplacements(const OTPassContext& cx, const std::vector<SCT_SUB_OPT*>& records, bool leftOnly) {
    if (!ca_kx_target(cx)) return;
    bool trace = ca_traced(108);
    std::unordered_set<const SCT_SUB_OPT*> seen;
    for (SCT_SUB_OPT* s : records) {
        // The last live record walked that stands for an instruction or a
        // literal.
        const OFFINF_KX* last = nullptr;
        for (OFFINF_KX* r = seen.insert(s).second ? s->sub_opt_offinftopp : nullptr; r; r = r->next) {
            oc_poll();
            const OFFINF_KX* before = last;
            if (!(r->off_inf & DEL_ON) && !oc_isDelaySlotCode(r)) last = r;
            if ((r->off_inf & DEL_ON) || !(r->off_inst_kind & INST_MOV) || !r->off_infptr) continue;
            auto* m = static_cast<MOVINF*>(r->off_infptr);
            const OFFINF_KX* l = m->mov_litroffp;
            if (!l || !r->secsub_posp || !l->secsub_posp || oc_isDelaySlotCode(r)) continue;
            const OBSectionSub* from = SUB_AT(r->secsub_posp);
            const OBSectionSub* to = SUB_AT(l->secsub_posp);
            if (!from || !to || !from->m_owner || !to->m_owner) continue;
            const uint8_t unit = m->mov_kind ? 4 : 2;
            // The tables' steps wrote every other load (ca_fully_linked).
            if (leftOnly && !ca_slot_branch(r, before) && ca_fully_linked(ca_mov_link(cx, m))) continue;
            const int64_t address = int64_t(from->m_owner->m_address) + from->m_address + r->secoffset;
            const int64_t pc = loadBase(r, before, address, unit);
            int64_t d = int64_t(to->m_owner->m_address) + to->m_address + l->secoffset - pc;
            if (d < 0 || d % unit || d / unit > 255) {
                oc_internal("8803", kSource, __LINE__, "Literal is out of reach", "ca_update_mov_disp()");
                return;
            }
            const uint32_t field = static_cast<uint32_t>(d / unit);
            if (trace) {
                const RARNGFNCINF* f = functionAt(cx, from, r->secoffset);
                uint32_t start = f ? f->rarngfnc_org_offset : 0;
                printf("FNC(%s:%x) OFFSET(%x(%x)) BEFORE_DISP(%x(%x))", f ? nameAt(f->symtbl_posp) : "", start,
                       r->secoffset, r->secoffset - start, m->mov_disp, m->mov_disp * unit);
                printf(" AFTER_DISP(%x(%x))\n", field, field * unit);
            }
            if (field == m->mov_disp) continue;
            m->mov_disp = static_cast<uint8_t>(field);
            oc_set_movdsp(cx, s->sub_opt_objfil_posp, r->secsub_posp, r->secoffset, static_cast<int32_t>(field));
        }
    }
}

}  // namespace caplace

void ca_dbg_result(const OTPassContext& cx) {
    printf("======= ca_dbg_result ======= start \n");
    for (const RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp)
        for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            const OBSymbol* s = f->symtbl_posp ? OBSymbolList::at(f->symtbl_posp) : nullptr;
            if (!s || !oc_findSymOpt(s) || !f->rarngfnc_rarngsub_tblp || (f->inf & RARNGFNC_LITRTBL)) continue;
            printf("sim:[0x%08x],res:[0x%08x], %s, \n", f->rarngfnc_offset, s->m_value, nameAt(f->symtbl_posp));
        }
    const OBLinkModel* model = cx.tables.m_model;
    for (CMPosition p = model ? model->m_pieces.m_pieces.getHeadPosition() : nullptr; p; p = p->m_next)
        ex_OBSectionSub_1_Dump(cx, OBSectionSubList::at(p));
    printf("======= ca_dbg_result ======= end \n");
}

void ca_update(const OTPassContext& cx) {
    ca_dbg_Separator("ca_update", 0);
    if (ca_traced(261)) {
        ca_dbg_FncAddr(cx);
        ca_dbg_RarngSctSub(cx);
    }
    if (ca_traced(213)) ca_dbg_StartMng();
    if (ca_traced(223)) {
        printf("============ Result Simulation ============\n");
        ca_dbg_RarngSctSub(cx);
        ca_dbg_SectionSubs(cx);
        ca_dbg_obobsub(cx);
    }
    if (ca_traced(200)) ca_dbg_LiteralAccess(cx);
    // The gaps the earlier passes left in the code no longer lie where their
    // records say once code moves: they are forgotten.
    oc_free_all_gap_records(cx);
    // The last check before the code is written: the layout of each piece
    // rearranged inside itself and the copies of its literals, once more.
    // Its plan decides which loads the copies serve, for the loads' steps
    // below as for the writing of the piece.
    struct Planned {
        bool fits;
        CAInsidePlan plan;
    };
    std::unordered_map<const RARNG_SUB*, Planned> plans;
    CACopiedLoads copied;
    for (RARNG_SCT* t = cx.cache.sections; t; t = t->sct_nexttblp)
        for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) {
            auto it = cx.cache.placement.pieces.find(r);
            if (it == cx.cache.placement.pieces.end() || !it->second.movable) continue;
            Planned& made = plans[r];
            made.fits = placementFits(cx, r, true, &made.plan);
            if (!moved(it->second)) continue;
            // The tables placed the piece's functions where its blocks lie;
            // code left where it was would make them wrong.  The link ends
            // before any step writes a byte of it.
            if (!made.fits) {
                oc_internal("8809", kSource, __LINE__, "Rearranged piece does not fit", "ca_update()");
                return;
            }
            for (const CALiteralCopy& c : made.plan.copies) copied[r].insert(c.load);
        }
    // The literal loads' displacements from the places the tables give the
    // functions and literals, written where each piece's code lies before
    // it is written.  With pieces moved, the records of the cut pieces are
    // written once, below, from the places the section-piece update gives
    // them (the placement alone decides whether pieces moved).
    const bool between = piecesMoved(cx, false);
    ca_update_mov_disp(cx, copied, between ? cx.cache.placement.cutRecords : std::vector<SCT_SUB_OPT*>{});
    // The sections and their start entries at the places and sizes the
    // arrangement gave them.
    ca_update_OBSection(cx);
    // Each function's ranges of its piece's record chains as they lie before
    // the pieces are written; the update itself rebases the chains piece by
    // piece, so only the dumps read them.
    if (ca_traced(230) || ca_traced(1)) ca_store_offinf(cx);
    if (ca_traced(230)) {
        ca_dbg_FncRange(cx);
        ca_dbg_FncRecords(cx);
        ca_dbg_SubRecords(cx);
    }
    if (ca_traced(236)) ca_dbg_SubOffinf(cx);
    // The pieces whose code the object-code update writes from the code
    // they kept (their blocks' size), each with its blocks, its plan and the
    // layout its records and displacements are written in; the records' own
    // pipeline takes the records of each.  The blocks, not the records'
    // layout, carry the rooms of copies behind them, by which the last base
    // block ends at the piece's end (appendPipelinedFills).
    struct Written {
        CARearrangedPiece piece;
        CARecordLayout records;
    };
    std::vector<Written> written;
    for (RARNG_SCT* t = cx.cache.sections; t; t = t->sct_nexttblp)
        for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) {
            oc_poll();
            auto it = cx.cache.placement.pieces.find(r);
            if (it == cx.cache.placement.pieces.end() || !it->second.movable) continue;
            const auto planned = plans.find(r);
            if (planned == plans.end() || !moved(it->second)) continue;
            CAInsidePlan& plan = planned->second.plan;
            // Each copy the move lays is a copy record placed where it lies.
            if (!plan.copies.empty() && !tieInsideCopies(cx, r, it->second, plan)) {
                oc_internal("8809", kSource, __LINE__, "Rearranged piece does not fit", "ca_update()");
                return;
            }
            CARecordLayout layout;
            if (!updatePiece(cx, r, it->second, plan, layout)) return;
            written.push_back({{r, &it->second, layout.info, &plan}, layout});
            if (!plan.copies.empty()) appendInsideCopies(cx, r, plan);
        }
    // Each piece written in its new order with the layout of its code, for
    // its symbols and its debugging addresses.
    std::vector<CARearrangedPiece> rearranged;
    std::vector<const RARNG_SUB*> byRecords;
    for (const Written& w : written) {
        rearranged.push_back(w.piece);
        byRecords.push_back(w.piece.piece);
    }
    // The loads of the pieces written record by record whose literals a
    // move copied into the room behind their block: the copies took their
    // places just now (tieInsideCopies), so the loads take their
    // displacements here, into the code the pieces kept.
    ca_update_mov_disp_copies(cx, byRecords, copied);
    // From here on the tables give each function's offset in its piece,
    // and the function symbols take the places and sizes they give.
    caRebaseFncOffsets(cx, &rearranged);
    markUpdatedPieces(cx, byRecords, rearranged);
    // The constants of pieces whose code went to another piece.  A cut makes
    // its new piece at once and moves the constants of the code behind it
    // there, so every piece record still names the piece it was made for
    // and this finds nothing left to do.
    ca_update_SCONST(cx);
    // The functions' symbols, then the pieces' section symbols at the
    // pieces' addresses (the constants above read them as they were).
    ca_update_OBSymbol(cx, &rearranged);
    ca_update_SecSymbol(cx);
    // The records of the link: ranges, cut, literal entries, rebasing,
    // relinking of every piece whose functions moved in it, and last each
    // branch to a symbol given the displacement between the places of the
    // two.  Then the fill words among the copies of the pieces the pipeline
    // took.
    ca_update_Offinf(cx, &rearranged);
    for (const CARearrangedPiece& x : rearranged)
        if (!x.plan->copies.empty() && !appendPipelinedFills(x.piece, *x.blocks, *x.plan)) return;
    // The fill inside the pieces written from their records and the
    // records' bytes from the code their pieces kept (their displacements
    // are written below, from their records).
    // The pieces passed over keep the ends their placement gave them (their
    // code, sizes and symbols are written already).
    for (const Written& w : written)
        if (!keepCodeAndWriteStretchFill(cx, w.piece.piece, w.records, w.piece.blocks->size, w.piece.plan->grow))
            return;
    ca_update_OBObject(cx, false);
    // Every relocation goes with the record that held it, and the copies of
    // literals get their own.
    ca_update_OBRelocation(cx);
    // The debugging information: the addresses that name a piece written in
    // its new order by its section symbol and an offset go with its blocks
    // (a function that keeps its piece and size is no change to the
    // debugging update), then every compiled function whose piece or size
    // changed.
    for (const CARearrangedPiece& x : rearranged) moveDebugAddresses(cx, x.piece, x.layout);
    ca_update_Debug(cx);
    bool any = false;
    for (const auto& piece : cx.cache.placement.pieces) any = any || (piece.second.movable && moved(piece.second));
    // The call displacements follow the new places of the pieces, and of
    // the records the pipeline moved: each call and branch of the records is
    // written from its record.
    piecesMoved(cx);
    if (between || !written.empty()) oc_update_jsrdsp(cx);
    // The loads the second step leaves: those in the delay slot of a branch
    // to a place in the rearranged pieces the pipeline took, which count
    // from the branch's target + 2 (a place the call update has just
    // written), and those the tables did not link to their function or
    // literal (the second step and the copies' step pass over them); and,
    // with the pieces moved, the loads of the cut pieces, whose records the
    // move put in pieces of their own at once (the second step passes over a
    // piece a move made) and which reach across pieces to where the
    // section-piece update laid them.
    std::vector<SCT_SUB_OPT*> slots;
    for (const RARNG_SUB* r : byRecords) slots.push_back(r->sct_sub_opt);
    if (!slots.empty()) rewriteLoadDisplacements(cx, slots, true);
    if (between) {
        any = true;
        rewriteLoadDisplacements(cx, cx.cache.placement.cutRecords);
    }
    // The passes behind this one work on the cut pieces as on any: a call
    // between two is written anew from its target's symbol, and a literal
    // load whose literal a cut left in another piece by the displacement
    // step over the whole program, from the places of both.
    // The line rows in the order of the code, the pieces at their places.
    std::vector<CMPosition> ordered;
    for (const CARearrangedPiece& x : rearranged) ordered.push_back(x.piece->sub_pos);
    if (between)
        for (const SCT_SUB_OPT* s : cx.cache.placement.cutRecords) ordered.push_back(s->sub_opt_obsecsub_posp);
    orderLineRows(cx, ordered);
    // Last, the labels: each moves as far as the function that holds it.
    ca_update_LabelSymbol(cx);
    // The relocation list keeps its order: the optimizer's records name
    // relocations by their places in it, and the passes behind this one read
    // them (a sorted list would give a call the target of another).
    if (any || cx.cache.placement.copiedRelocations) oc_clearRelocationCaches(cx.tables);
    if (ca_traced(230)) ca_dbg_SubRecords(cx);
    if (ca_traced(236)) ca_dbg_SubOffinf(cx);
    if (ca_traced(201)) ca_dbg_LiteralAccess(cx);
    if (ca_traced(202)) ca_dbg_LiteralAccess(cx);
    if (ca_traced(223)) {
        ca_dbg_RarngSctSub(cx);
        ca_dbg_SectionSubs(cx);
        ca_dbg_obobsub(cx);
    }
    if (ca_traced(213)) ca_dbg_StartMng();
    if (ca_traced(250)) ca_dbg_Relocation(cx);
    if (ca_traced(2)) ca_dbg_result(cx);
    ca_dbg_Separator("ca_update", 1);
}

uint32_t ca_debug_size_of(const OTPassContext& cx, const RARNGFNCINF* f) {
    auto known = cx.cache.placement.debugSizes.find(f);
    if (known == cx.cache.placement.debugSizes.end()) return f->rarngfnc_org_size;
    caplace::moveUnitRange(cx, f->symtbl_posp, f->rarngfnc_rarngsub_tblp->sub_pos, -known->second.ranged);
    return known->second.size;
}

void ca_free_placement(const OTPassContext& cx) {
    caplace::CAPlacement& placement = cx.cache.placement;
    placement.pieces.clear();
    placement.orders.clear();
    placement.cutRecords.clear();
    placement.debugSizes.clear();
    placement.copiedRelocations = false;
    ca_voff_free(cx);
}
