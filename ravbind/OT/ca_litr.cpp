// The literal entries of KX code as members of the cache pass's groups.
// Each entry that a function loads becomes a literal record of its own,
// linked both ways with the functions that load it, and goes into the group
// of the function behind which it lies, so that it travels with that
// function.
#include <cstdlib>

#include "CM/cm_message.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/ca_main.h"
#include "OT/ex_dump.h"
#include "OT/in_devtb.h"
#include "OT/oc_check.h"
#include "OT/oc_records.h"
#include "OT/oc_serch.h"
#include "OT/ot_util.h"

namespace {
const char kSource[] = "OT/ca_litr";

bool kxTarget() { return (in_globals().m_cpuMode & 0x60) != 0; }

const OBSection* sectionOf(const RARNGFNCINF* f) {
    const RARNG_SUB* r = f ? f->rarngfnc_rarngsub_tblp : nullptr;
    return r && r->sub_rarngsct ? r->sub_rarngsct->sct_clp : nullptr;
}

// Files the temporary group of a literal record among those of its section
// by offset; false when the entry has a record already (then found).
bool fileLiteral(RARNGMNGINF* g, RARNGFNCINF*& found) {
    CAState& st = ca_state();
    RARNGFNCINF* l = g->rarngfnctblp;
    RARNGMNGINF* prev = nullptr;
    for (RARNGMNGINF* t = st.literals; t; prev = t, t = t->nexttblp) {
        oc_poll();
        RARNGFNCINF* o = t->rarngfnctblp;
        if (!o || sectionOf(o) != sectionOf(l) || o->rarngfnc_offset < l->rarngfnc_offset) continue;
        if (o->rarngfnc_offset == l->rarngfnc_offset) {
            found = o;
            return false;
        }
        g->nexttblp = t;
        g->prevtblp = t->prevtblp;
        if (t->prevtblp) t->prevtblp->nexttblp = g;
        else st.literals = g;
        t->prevtblp = g;
        return true;
    }
    g->prevtblp = prev;
    if (prev) prev->nexttblp = g;
    else st.literals = g;
    return true;
}

void freeLinks(void* head) {
    for (CALinkNode* n = static_cast<CALinkNode*>(head); n;) {
        CALinkNode* next = n->next;
        std::free(n);
        n = next;
    }
}

CALinkNode* newLink(RARNGFNCINF* to) {
    CALinkNode* n = oc_make<CALinkNode>();
    if (n) n->function = to;
    return n;
}

// Takes a literal record off the lists of the functions that load it.
void unlinkFromFunctions(RARNGFNCINF* l) {
    for (CALinkNode* n = static_cast<CALinkNode*>(l->ltrtofnc_tblp); n; n = n->next) {
        RARNGFNCINF* f = n->function;
        CALinkNode** at = reinterpret_cast<CALinkNode**>(&f->fnctoltr_tblp);
        while (*at && (*at)->function != l) at = &(*at)->next;
        if (*at) {
            CALinkNode* gone = *at;
            *at = gone->next;
            std::free(gone);
        }
    }
}
}  // namespace

void ca_free_literal_links(RARNGFNCINF* record) {
    freeLinks(record->fnctoltr_tblp);
    freeLinks(record->ltrtofnc_tblp);
    record->fnctoltr_tblp = record->ltrtofnc_tblp = nullptr;
}

void ca_add_fnctoltr(RARNGFNCINF* function, CALinkNode* node) {
    CALinkNode** at = reinterpret_cast<CALinkNode**>(&function->fnctoltr_tblp);
    while (*at && (*at)->function->rarngfnc_offset < node->function->rarngfnc_offset) at = &(*at)->next;
    if (*at && (*at)->function == node->function) {
        std::free(node);
        return;
    }
    node->next = *at;
    *at = node;
}

void ca_add_ltrtofnc(RARNGFNCINF* literal, CALinkNode* node) {
    CALinkNode** at = reinterpret_cast<CALinkNode**>(&literal->ltrtofnc_tblp);
    for (; *at; at = &(*at)->next)
        if ((*at)->function == node->function) {
            std::free(node);
            return;
        }
    node->next = nullptr;
    *at = node;
}

OFFINF_KX* ca_find_pad_literal(SCT_SUB_OPT* s, const LITRINF* litr, uint32_t& gap) {
    gap = 0;
    OFFINF_KX* q = nullptr;
    for (OFFINF_KX* r = s->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if ((r->off_inst_kind & INST_LITR) && r->off_infptr == litr) {
            const LITRINF* e = q && (q->off_inst_kind & INST_LITR) ? static_cast<const LITRINF*>(q->off_infptr) : nullptr;
            if (e && e->litr_addrflag == 0) {
                gap = 2;
                return q;
            }
            return nullptr;
        }
        if (!(r->off_inf & DEL_ON)) q = r;
    }
    return nullptr;
}

void ca_make_fnctoltr(RARNGFNCINF* f) {
    oc_poll();
    if (!kxTarget() || (f->inf & RARNGFNC_LITRTBL)) return;
    if (!f->symtbl_posp) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    RARNG_SUB* piece = f->rarngfnc_rarngsub_tblp;
    if (!piece || !piece->sub_pos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    SCT_SUB_OPT* s = piece->sct_sub_opt;
    if (!s || (piece->rang_sub_inf & RANG_SUB_NO_DIVIDE) || !s->sub_opt_offinftopp ||
        !s->sub_opt_offinftopp->obsecsub_posp)
        return;
    CAState& st = ca_state();
    const uint32_t end = f->rarngfnc_offset + f->rarngfnc_size;
    OFFINF_KX* live = nullptr;  // the last live record walked
    for (OFFINF_KX* r = s->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if (r->off_inf & DEL_ON) {
            // A load in a delay slot, or a load of a label's address, that
            // was deleted is brought back for the pass's time.
            bool revive = ((r->off_inst_kind & INST_MOV) && oc_isDelaySlotCode(r)) || (r->off_inst_kind & INST_MVALBL);
            if (!revive) continue;
            r->off_inf &= static_cast<uint8_t>(~DEL_ON);
            r->secoffset = (live ? live->secoffset : 0) + 1;
            if (!st.revived.addTail(r)) {
                CMMessage::instance().putMessage(3320);
                return;
            }
        }
        live = r;
        const uint32_t p = piece->rang_sub_off + r->secoffset;
        if (p < f->rarngfnc_offset) continue;
        if (p >= end) break;
        if (!(r->off_inst_kind & INST_MOV)) continue;
        MOVINF* m = static_cast<MOVINF*>(r->off_infptr);
        if (!m) {
            oc_internal("8801", kSource, __LINE__, "MOVINF is NULL", "ca_make_fnctoltr()");
            return;
        }
        OFFINF_KX* entry = m->mov_litroffp;
        const LITRINF* litr = entry ? static_cast<const LITRINF*>(entry->off_infptr) : nullptr;
        if (!litr) {
            oc_internal("8802", kSource, __LINE__, "LITRINF is NULL", "ca_make_fnctoltr()");
            return;
        }
        if (!st.markedLoads.insert(m).second) continue;
        RARNGMNGINF* g = oc_make<RARNGMNGINF>();
        RARNGFNCINF* l = g ? oc_make<RARNGFNCINF>() : nullptr;
        CALinkNode* toFunction = l ? newLink(f) : nullptr;
        CALinkNode* toLiteral = toFunction ? newLink(l) : nullptr;
        if (!toLiteral) {
            std::free(toFunction);
            std::free(l);
            std::free(g);
            return;
        }
        l->inf = f->inf | RARNGFNC_LITRTBL;
        l->symtbl_posp = f->symtbl_posp;
        l->rarngfnc_rarngsub_tblp = piece;
        l->rarngfnc_mngp = g;
        l->rarngfnc_org_offset = oc_obtoseoff(entry);
        l->rarngfnc_offset =
            piece->rang_sub_off + ((piece->rang_sub_inf & RANG_SUB_RELNEW) ? entry->secoffset : l->rarngfnc_org_offset);
        l->rarngfnc_size = l->rarngfnc_org_size = litr->litr_size4 ? 4 : 2;
        l->litr_tblp = entry;
        uint32_t gap = 0;
        l->gapp = ca_find_pad_literal(s, litr, gap);
        l->rarngfnc_fwd_gap_size = gap;
        l->ltrtofnc_tblp = toFunction;
        g->rarngfnctblp = l;
        RARNGFNCINF* found = nullptr;
        if (!fileLiteral(g, found)) {
            // The entry has its record: this function loads it too.
            std::free(l);
            std::free(g);
            toFunction->next = nullptr;
            ca_add_ltrtofnc(found, toFunction);
            toLiteral->function = found;
        }
        ca_add_fnctoltr(f, toLiteral);
    }
}

void ca_make_fnctoltr_all() {
    if (!kxTarget()) return;
    RARNGMNGINF* g = ca_state().groups;
    RARNGFNCINF* f = nullptr;
    for (caStepFnc(g, f); f; caStepFnc(g, f)) ca_make_fnctoltr(f);
}

void ca_link_func_litr() {
    CAState& st = ca_state();
    if (!kxTarget() || !st.literals || !st.groups) return;
    while (RARNGMNGINF* t = st.literals) {
        oc_poll();
        st.literals = t->nexttblp;
        if (st.literals) st.literals->prevtblp = nullptr;
        RARNGFNCINF* l = t->rarngfnctblp;
        std::free(t);
        if (!l) continue;
        // The function whose stretch of the piece holds the entry.
        RARNGFNCINF* holder = nullptr;
        RARNGMNGINF* g = st.groups;
        RARNGFNCINF* f = nullptr;
        for (caStepFnc(g, f); f; caStepFnc(g, f)) {
            if ((f->inf & RARNGFNC_LITRTBL) || f->rarngfnc_rarngsub_tblp != l->rarngfnc_rarngsub_tblp) continue;
            if (f->rarngfnc_org_offset <= l->rarngfnc_org_offset &&
                (!holder || f->rarngfnc_org_offset >= holder->rarngfnc_org_offset))
                holder = f;
        }
        if (!holder) {
            // No function of the piece lies in front of the entry.
            unlinkFromFunctions(l);
            ca_free_literal_links(l);
            std::free(l);
            continue;
        }
        // Behind the function and the literal records placed behind it
        // before, so that the entries stay in offset order.
        RARNGFNCINF* at = holder;
        while (at->next_tblp && (at->next_tblp->inf & RARNGFNC_LITRTBL) &&
               at->next_tblp->rarngfnc_org_offset < l->rarngfnc_org_offset)
            at = at->next_tblp;
        l->rarngfnc_mngp = holder->rarngfnc_mngp;
        l->symtbl_posp = holder->symtbl_posp;
        l->prev_tblp = at;
        l->next_tblp = at->next_tblp;
        if (at->next_tblp) at->next_tblp->prev_tblp = l;
        at->next_tblp = l;
    }
}
