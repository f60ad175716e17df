// The code of a piece in front of its first function (and a code piece with
// no function at all) belongs to no function record.  Before the arrangement
// each such stretch gets a generated symbol and an unmoveable record of its
// own, in a group of its own in front of the group of the function behind it,
// so that it keeps its place; at the end of the pass the generated symbols
// are marked deleted and never reach the output.
#include <cstdint>
#include <cstdlib>

#include "CD/cd_access.h"
#include "CM/cm_message.h"
#include "DW/dw_pgtbl.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/cache/ca_main.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_symname.h"

namespace {
// One piece of a rearranged code section and the first function record of
// the piece in arrangement order (of a later piece for a piece without any;
// null at the end).  A cleared entry (no piece) gets no filler.
struct CAFillerEntry {
    RARNG_SUB* piece;
    RARNGFNCINF* function;
};

CAFillerEntry* entryAt(const CMPagedTable::CMPosition& p) { return p.as<CAFillerEntry>(); }

// A section of code: its own attribute, or that of its pieces, has the
// executable bit.
bool executable(const OBSection* section) {
    if (!section) return false;
    if (section->m_attribute & 0x4) return true;
    const CMPosition first = section->m_pieces.getHeadPosition();
    const OBSectionSub* piece = first ? static_cast<const OBSectionSub*>(first->m_data) : nullptr;
    return piece && (piece->m_attribute & 0x4);
}

// An ordinary piece, a ROM piece or one with a RAM counterpart; any other
// value of the ROM field marks a copy of another section.
bool original(const OBSectionSub* piece) {
    const int32_t rom = static_cast<int32_t>(piece->m_romLink);
    return rom == 0 || rom == -1 || rom == -2;
}

uint32_t keyOf(const RARNG_SUB* r) { return r->sub_rarngsct->sct_addr + r->rang_sub_off + r->rang_sub_size; }

void ca_table_insert(CMPagedTable& table, const CAFillerEntry& record, uint32_t key) {
    CMPagedTable::CMPosition out;
    if (!table.insertSorted(out, &record, key)) CMMessage::instance().putMessage(3320);
}

CAFillerEntry* ca_table_find_piece(const CMPagedTable& table, const RARNG_SUB* piece) {
    if (!piece || !piece->sub_rarngsct) return nullptr;
    for (CMPagedTable::CMPosition p = table.findPosition(keyOf(piece)); p && CMPagedTable::keyAt(p) == keyOf(piece);
         p = table.getNextPosition(p))
        if (entryAt(p)->piece == piece) return entryAt(p);
    return nullptr;
}

// The table of the code pieces by end address, each with its first function
// record; gives the last function record walked.
RARNGFNCINF* ca_sort_code_pieces(CMPagedTable& table, RARNG_SCT* first, RARNGMNGINF* head) {
    for (RARNG_SCT* t = first; t; t = t->sct_nexttblp) {
        oc_poll();
        const RARNG_SUB* front = t->rangsub_tblp;
        const OBSectionSub* firstPiece = front && front->sub_pos ? SUB_AT(front->sub_pos) : nullptr;
        if (!executable(t->sct_clp) || !firstPiece || !original(firstPiece)) continue;
        for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) ca_table_insert(table, {r, nullptr}, keyOf(r));
    }
    RARNGFNCINF* last = nullptr;
    RARNGMNGINF* g = head;
    RARNGFNCINF* f = nullptr;
    for (caStepFnc(g, f); f; caStepFnc(g, f)) {
        oc_poll();
        last = f;
        // A function of a piece outside the table (a data section or a copy)
        // needs no filler in front of it.
        CAFillerEntry* e = ca_table_find_piece(table, f->rarngfnc_rarngsub_tblp);
        if (e && !e->function) e->function = f;
    }
    for (CMPagedTable::CMPosition p = table.getHeadPosition(); p;) {
        oc_poll();
        CAFillerEntry* e = entryAt(p);
        if (!e->function) {
            // A run of pieces without functions takes the first function
            // behind it.
            CMPagedTable::CMPosition q = p;
            while (q && !entryAt(q)->function) q = table.getNextPosition(q);
            RARNGFNCINF* behind = q ? entryAt(q)->function : nullptr;
            for (CMPagedTable::CMPosition k = p; k != q; k = table.getNextPosition(k)) {
                CAFillerEntry* run = entryAt(k);
                run->function = behind;
                if (run->piece->rang_sub_size == 0) run->piece = nullptr;
            }
            p = q;
            continue;
        }
        if (e->piece->rang_sub_size == 0 ||
            (e->function->rarngfnc_rarngsub_tblp == e->piece && e->function->rarngfnc_offset == e->piece->rang_sub_off))
            e->piece = nullptr;
        p = table.getNextPosition(p);
    }
    return last;
}

// The object file a piece was loaded from.
CMPosition unitOf(const OTPassContext& cx, const RARNG_SUB* r, const OBSectionSub* piece) {
    if (r->sct_sub_opt && r->sct_sub_opt->sub_opt_objfil_posp) return r->sct_sub_opt->sub_opt_objfil_posp;
    const OBLinkModel* model = cx.tables.m_model;
    if (!model || !piece->m_module) return nullptr;
    for (CMPosition p = model->m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next) {
        const OBObjectFile* f = OBObjectFileList::at(p);
        if (f && f->m_module == piece->m_module) return p;
    }
    return nullptr;
}

CMPosition ca_make_filler_symbol(const OTPassContext& cx, const CAFillerEntry& e) {
    RARNG_SUB* r = e.piece;
    OBSectionSub* piece = SUB_AT(r->sub_pos);
    CMPosition unit = piece ? unitOf(cx, r, piece) : nullptr;
    if (!piece) return nullptr;
    const char* name = oc_mk_symname(cx, 64);
    CMPosition made = unit ? oc_make_sym(cx.tables, unit, r->sub_pos, name, 0x11, 1)
                           : oc_make_symbol(cx.tables, r->sub_pos, name, 0x11);
    OBSymbol* s = made ? SYM_AT(made) : nullptr;
    if (!s) return nullptr;
    s->m_value = r->rang_org_obs_off;
    s->m_size = e.function && e.function->rarngfnc_rarngsub_tblp == r ? e.function->rarngfnc_offset - r->rang_sub_off
                                                                       : r->rang_sub_org_size;
    return made;
}

void linkGroupInFront(RARNGMNGINF*& head, RARNGMNGINF* at, RARNGMNGINF* g) {
    g->nexttblp = at;
    g->prevtblp = at->prevtblp;
    if (at->prevtblp) at->prevtblp->nexttblp = g;
    else head = g;
    at->prevtblp = g;
}

void linkGroupBehind(RARNGMNGINF* at, RARNGMNGINF* g) {
    g->prevtblp = at;
    g->nexttblp = at->nexttblp;
    if (at->nexttblp) at->nexttblp->prevtblp = g;
    at->nexttblp = g;
}

void ca_make_filler_record(const CAFillerEntry& e, CMPosition symbolPos, RARNGMNGINF*& head, RARNGFNCINF* last) {
    RARNGFNCINF* neighbour = e.function ? e.function : last;
    if (!neighbour || !neighbour->rarngfnc_mngp) return;
    const OBSymbol* s = SYM_AT(symbolPos);
    RARNGMNGINF* g = oc_make<RARNGMNGINF>();
    RARNGFNCINF* f = g ? oc_make<RARNGFNCINF>() : nullptr;
    if (!f) {
        std::free(g);
        return;
    }
    const uint32_t flags = RARNGFNC_NOT_MOVE | (neighbour->inf & RARNGFNC_ABS);
    g->inf = flags;
    g->rarngfnctblp = f;
    f->inf = flags;
    f->symtbl_posp = symbolPos;
    f->rarngfnc_mngp = g;
    f->rarngfnc_rarngsub_tblp = e.piece;
    f->rarngfnc_offset = e.piece->rang_sub_off;
    f->rarngfnc_org_offset = s->m_value;
    f->rarngfnc_size = f->rarngfnc_org_size = s->m_size;
    if (e.function) linkGroupInFront(head, neighbour->rarngfnc_mngp, g);
    else linkGroupBehind(neighbour->rarngfnc_mngp, g);
}

void ca_add_filler_fncs(const OTPassContext& cx, const CMPagedTable& table, CMPoolList& fillers, RARNGMNGINF*& head,
                        RARNGFNCINF* last) {
    for (CMPagedTable::CMPosition p = table.getHeadPosition(); p; p = table.getNextPosition(p)) {
        oc_poll();
        const CAFillerEntry e = *entryAt(p);
        if (!e.piece || !e.piece->sub_pos || !e.piece->sub_rarngsct || !executable(e.piece->sub_rarngsct->sct_clp))
            continue;
        CMPosition s = ca_make_filler_symbol(cx, e);
        if (!s) continue;
        if (!fillers.addTail(s)) {
            CMMessage::instance().putMessage(3320);
            return;
        }
        ca_make_filler_record(e, s, head, last);
    }
}
}  // namespace

void caStepFnc(RARNGMNGINF*& group, RARNGFNCINF*& function) {
    // Every walk of the arrangement steps here: an interrupt ends it.
    oc_poll();
    function = function ? function->next_tblp : group ? group->rarngfnctblp : nullptr;
    // A group left without members is passed over.
    while (!function && group) {
        group = group->nexttblp;
        function = group ? group->rarngfnctblp : nullptr;
    }
}

void ca_make_filler_fncs(const OTPassContext& cx, CMPoolList& fillers, RARNG_SCT* first, RARNGMNGINF*& head) {
    CMPagedTable table(50, 8, sizeof(CAFillerEntry));
    RARNGFNCINF* last = ca_sort_code_pieces(table, first, head);
    ca_add_filler_fncs(cx, table, fillers, head, last);
}

void ca_drop_filler_symbols(CMPoolList& fillers) {
    for (CMPosition p = fillers.getHeadPosition(); p; p = p->m_next)
        if (OBSymbol* s = SYM_AT(static_cast<CMPosition>(p->m_data))) s->m_status |= 0x1;
    fillers.removeAll();
}
