// The literal entries of KX code as members of the cache pass's groups.
// Each entry that a function loads becomes a literal record of its own,
// linked both ways with the functions that load it, and goes into the group
// of the function behind which it lies, so that it travels with that
// function.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CM/cm_message.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/cache/ca_main.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "OT/ca_litr";


const OBSection* sectionOf(const RARNGFNCINF* f) {
    const RARNG_SUB* r = f ? f->rarngfnc_rarngsub_tblp : nullptr;
    return r && r->sub_rarngsct ? r->sub_rarngsct->sct_clp : nullptr;
}

// Files the temporary group of a literal record among those of its section
// by offset; false when the entry has a record already (then found).
bool fileLiteral(const OTPassContext& cx, RARNGMNGINF* g, RARNGFNCINF*& found) {
    CAState& st = cx.cache;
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

void freeLinks(const OTPassContext& cx, void* head) {
    for (CALinkNode* n = static_cast<CALinkNode*>(head); n;) {
        CALinkNode* next = n->next;
        ca_release(cx, n);
        n = next;
    }
}

CALinkNode* newLink(RARNGFNCINF* to) {
    CALinkNode* n = oc_make<CALinkNode>();
    if (n) n->function = to;
    return n;
}

// Takes a literal record off the lists of the functions that load it.
void unlinkFromFunctions(const OTPassContext& cx, RARNGFNCINF* l) {
    for (CALinkNode* n = static_cast<CALinkNode*>(l->ltrtofnc_tblp); n; n = n->next) {
        RARNGFNCINF* f = n->function;
        CALinkNode** at = reinterpret_cast<CALinkNode**>(&f->fnctoltr_tblp);
        while (*at && (*at)->function != l) at = &(*at)->next;
        if (*at) {
            CALinkNode* gone = *at;
            *at = gone->next;
            ca_release(cx, gone);
        }
    }
}
}  // namespace

void ca_free_literal_links(const OTPassContext& cx, RARNGFNCINF* record) {
    freeLinks(cx, record->fnctoltr_tblp);
    freeLinks(cx, record->ltrtofnc_tblp);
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
            // A gap literal only fills two bytes: no load reads it.  A
            // constant in front is an entry of its own.
            const LITRINF* e = q && (q->off_inst_kind & INST_LITR) ? static_cast<const LITRINF*>(q->off_infptr) : nullptr;
            if (e && !e->litr_addrflag && !e->litr_size4 && !e->litr_refcnt) {
                gap = 2;
                return q;
            }
            return nullptr;
        }
        if (!(r->off_inf & DEL_ON)) q = r;
    }
    return nullptr;
}

void ca_make_fnctoltr(const OTPassContext& cx, RARNGFNCINF* f) {
    oc_poll();
    if (!ca_kx_target(cx) || (f->inf & RARNGFNC_LITRTBL)) return;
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
    CAState& st = cx.cache;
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
        if (!fileLiteral(cx, g, found)) {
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

void ca_make_fnctoltr_all(const OTPassContext& cx) {
    if (!ca_kx_target(cx)) return;
    RARNGMNGINF* g = cx.cache.groups;
    RARNGFNCINF* f = nullptr;
    for (caStepFnc(g, f); f; caStepFnc(g, f)) ca_make_fnctoltr(cx, f);
}

void ca_link_func_litr(const OTPassContext& cx) {
    CAState& st = cx.cache;
    if (!ca_kx_target(cx) || !st.literals || !st.groups) return;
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
            unlinkFromFunctions(cx, l);
            ca_free_literal_links(cx, l);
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

// --- The literal steps of a group move.  Before the moved group's records
// are relinked, every literal record is given to the place where its loads
// will be: a literal that only functions outside the moved group load stays
// behind, one that both sides load is copied, and a function that the move
// parts from the literal behind it gets a record of its own nearby (an
// existing record of the same entry when one lies there, else a copy).

namespace {
bool isLiteral(const RARNGFNCINF* f) { return (f->inf & RARNGFNC_LITRTBL) != 0; }

CALinkNode* usersOf(const RARNGFNCINF* l) { return static_cast<CALinkNode*>(l->ltrtofnc_tblp); }

CALinkNode* literalsOf(const RARNGFNCINF* f) { return static_cast<CALinkNode*>(f->fnctoltr_tblp); }

// Takes a record out of its group's chain (the group's first record moves
// on when it was the first).
void unlinkRecord(RARNGFNCINF* r) {
    if (r->prev_tblp) r->prev_tblp->next_tblp = r->next_tblp;
    else if (r->rarngfnc_mngp && r->rarngfnc_mngp->rarngfnctblp == r) r->rarngfnc_mngp->rarngfnctblp = r->next_tblp;
    if (r->next_tblp) r->next_tblp->prev_tblp = r->prev_tblp;
    r->prev_tblp = r->next_tblp = nullptr;
}

// Links a record directly behind another, in that one's group; behind none,
// the record begins a chain of its own.
void linkBehind(RARNGFNCINF* at, RARNGFNCINF* r) {
    r->prev_tblp = at;
    if (!at) {
        r->next_tblp = nullptr;
        return;
    }
    r->rarngfnc_mngp = at->rarngfnc_mngp;
    r->next_tblp = at->next_tblp;
    if (at->next_tblp) at->next_tblp->prev_tblp = r;
    at->next_tblp = r;
}

// Takes a function off a literal record's list; false when it was not on it.
bool dropUser(const OTPassContext& cx, RARNGFNCINF* l, const RARNGFNCINF* f) {
    for (CALinkNode** at = reinterpret_cast<CALinkNode**>(&l->ltrtofnc_tblp); *at; at = &(*at)->next)
        if ((*at)->function == f) {
            CALinkNode* gone = *at;
            *at = gone->next;
            ca_release(cx, gone);
            return true;
        }
    return false;
}

bool addUser(RARNGFNCINF* l, RARNGFNCINF* f) {
    CALinkNode* n = newLink(f);
    if (!n) return false;
    ca_add_ltrtofnc(l, n);
    return true;
}

// A copy of a literal record that no function loads yet, standing for the
// same entry; the gap literal in front of the entry stays with the entry.
RARNGFNCINF* copyOf(const RARNGFNCINF* l) {
    RARNGFNCINF* c = oc_make<RARNGFNCINF>();
    if (!c) return nullptr;
    *c = *l;
    c->prev_tblp = c->next_tblp = nullptr;
    c->fnctoltr_tblp = c->ltrtofnc_tblp = nullptr;
    c->rarngfnc_stotblp = nullptr;
    c->rarngfnc_voffp = nullptr;
    c->gapp = nullptr;
    c->rarngfnc_fwd_gap_size = 0;
    return c;
}

// The record of an entry among the records from first up to last (both
// included; none when first is null).
RARNGFNCINF* recordOfEntry(RARNGFNCINF* first, const RARNGFNCINF* last, const OFFINF_KX* entry) {
    for (RARNGFNCINF* r = first; r; r = r == last ? nullptr : caGetNextFnc(r)) {
        oc_poll();
        if (isLiteral(r) && r->litr_tblp == entry) return r;
    }
    return nullptr;
}

// The nearest record at or in front of a record that is not a literal
// inside its function's body.
const RARNGFNCINF* outsideBody(const RARNGFNCINF* r) {
    while (r && (r->inf & RARNGFNC_LTR_MDL)) r = caGetPrevFnc(r);
    return r;
}

// Gives each function from first up to last (both included) a record near
// it for each of its literals at or beyond a limit: one of the same entry
// among those appended behind from, else a copy behind the tail.
void replaceBeyond(const OTPassContext& cx, RARNGFNCINF* first, const RARNGFNCINF* last, uint32_t limit,
                   RARNGFNCINF* from, RARNGFNCINF*& tail) {
    for (RARNGFNCINF* r = first; r; r = r == last ? nullptr : caGetNextFnc(r)) {
        oc_poll();
        if (isLiteral(r)) continue;
        for (CALinkNode* n = literalsOf(r); n; n = n->next) {
            RARNGFNCINF* l = n->function;
            if (!l || l->rarngfnc_offset < limit) continue;
            RARNGFNCINF* near = tail != from ? recordOfEntry(caGetNextFnc(from), tail, l->litr_tblp) : nullptr;
            if (near && near != l) ca_move_literal_ref(cx, near, r, n);
            else if (!near) ca_copy_literal(cx, n, r, tail);
        }
    }
}
}  // namespace

void ca_set_literal_size(RARNGFNCINF* l) {
    if (l->inf & RARNGFNC_LTR_MDL) l->inf = (l->inf & ~RARNGFNC_LTR_MDL) | RARNGFNC_EXTRACT;
    l->rarngfnc_size = l->rarngfnc_org_size == 4 ? 4 : 2;
}

void ca_move_literal_ref(const OTPassContext& cx, RARNGFNCINF* e, RARNGFNCINF* r, CALinkNode* node) {
    RARNGFNCINF* l = node->function;
    if (!l || l == e) return;
    dropUser(cx, l, r);
    if (!addUser(e, r)) return;
    node->function = e;
    if (usersOf(l)) return;
    // No function loads the record any more: the one that stays takes its
    // place.
    e->inf = l->inf;
    e->gapp = l->gapp;
    e->rarngfnc_fwd_gap_size = l->rarngfnc_fwd_gap_size;
    unlinkRecord(l);
    ca_free_literal_links(cx, l);
    ca_release(cx, l);
    ca_set_literal_size(e);
}

RARNGFNCINF* ca_copy_literal(const OTPassContext& cx, CALinkNode* node, RARNGFNCINF* r, RARNGFNCINF*& tail) {
    RARNGFNCINF* l = node->function;
    dropUser(cx, l, r);
    if (!usersOf(l)) {
        // The function was its only one: the record itself goes.
        if (l != tail) {
            unlinkRecord(l);
            linkBehind(tail, l);
        }
        addUser(l, r);
        ca_set_literal_size(l);
        tail = l;
        return l;
    }
    RARNGFNCINF* c = copyOf(l);
    if (!c) return nullptr;
    addUser(c, r);
    c->inf |= RARNGFNC_CPLITR;
    linkBehind(tail, c);
    ca_set_literal_size(c);
    node->function = c;
    tail = c;
    return c;
}

void ca_fix_target_literals(const OTPassContext& cx, RARNGFNCINF* a, int mode) {
    RARNGFNCINF* t = mode == 1 ? caGetPrevFnc(a) : ca_last_fnc_of_mng(a->rarngfnc_mngp);
    if (!t) return;
    const RARNGFNCINF* base = outsideBody(t);
    const uint32_t end = base ? base->rarngfnc_offset + base->rarngfnc_size : 0;
    RARNGFNCINF* first = t;
    for (RARNGFNCINF* p = caGetPrevFnc(t); p && p->rarngfnc_rarngsub_tblp == t->rarngfnc_rarngsub_tblp;
         p = caGetPrevFnc(p)) {
        oc_poll();
        first = p;
    }
    RARNGFNCINF* tail = t;
    replaceBeyond(cx, first, t, end, t, tail);
}

RARNGFNCINF* ca_split_moved_literals(const OTPassContext& cx, RARNGFNCINF* b) {
    RARNGMNGINF* gb = b->rarngfnc_mngp;
    RARNGFNCINF *chain = nullptr, *last = nullptr;
    auto stay = [&](RARNGFNCINF* l) {
        l->prev_tblp = last;
        l->next_tblp = nullptr;
        if (last) last->next_tblp = l;
        else chain = l;
        last = l;
        ca_set_literal_size(l);
    };
    for (RARNGFNCINF* l = gb ? gb->rarngfnctblp : nullptr; l;) {
        oc_poll();
        RARNGFNCINF* next = l->next_tblp;
        if (!isLiteral(l)) {
            l = next;
            continue;
        }
        // The functions outside the moved group that load it.
        std::vector<RARNGFNCINF*> outside, inside;
        for (CALinkNode* n = usersOf(l); n; n = n->next)
            (n->function && n->function->rarngfnc_mngp != gb ? outside : inside).push_back(n->function);
        if (outside.empty()) {
            l = next;
            continue;
        }
        if (inside.empty()) {
            // Only functions that stay load it: it stays with them.
            unlinkRecord(l);
            stay(l);
            l = next;
            continue;
        }
        RARNGFNCINF* c = copyOf(l);
        if (!c) return chain;
        c->inf |= RARNGFNC_CPLITR;
        for (RARNGFNCINF* f : outside) {
            dropUser(cx, l, f);
            addUser(c, f);
            for (CALinkNode* n = literalsOf(f); n; n = n->next)
                if (n->function == l) n->function = c;
        }
        stay(c);
        l = next;
    }
    return chain;
}

RARNGFNCINF* ca_fix_passed_literals(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, int mode) {
    RARNGMNGINF* gb = b->rarngfnc_mngp;
    RARNGFNCINF* behind = gb && gb->nexttblp ? gb->nexttblp->rarngfnctblp : nullptr;
    if (!behind || behind->rarngfnc_rarngsub_tblp != b->rarngfnc_rarngsub_tblp) return nullptr;
    RARNGFNCINF* s = b;
    for (RARNGFNCINF* p = caGetPrevFnc(b); p && p->rarngfnc_rarngsub_tblp == b->rarngfnc_rarngsub_tblp;
         p = caGetPrevFnc(p)) {
        oc_poll();
        if (p->rarngfnc_mngp == a->rarngfnc_mngp) {
            if (mode == 1) s = p;
            break;
        }
        s = p;
    }
    if (s == b) return nullptr;
    RARNGFNCINF* tail = nullptr;
    RARNGFNCINF* chain = nullptr;
    // The copies made here stand in the group in front of the moved one.
    for (RARNGFNCINF* r = s; r && r != b; r = caGetNextFnc(r)) {
        oc_poll();
        if (isLiteral(r)) continue;
        for (CALinkNode* n = literalsOf(r); n; n = n->next) {
            RARNGFNCINF* l = n->function;
            // A record of the moved group lies in front of the group behind
            // it, whatever offset an earlier move left it: it is the moved
            // group's step's (one that stays already heads the chain).
            if (!l || l->rarngfnc_mngp == gb || l->rarngfnc_offset <= behind->rarngfnc_offset) continue;
            RARNGFNCINF* near = nullptr;
            for (RARNGFNCINF* c = chain; c && !near; c = c->next_tblp)
                if (c->litr_tblp == l->litr_tblp) near = c;
            if (near && near != l) {
                ca_move_literal_ref(cx, near, r, n);
                continue;
            }
            if (near) continue;
            RARNGFNCINF* made = ca_copy_literal(cx, n, r, tail);
            if (!made) continue;
            if (!chain) chain = made;
            made->rarngfnc_mngp = gb->prevtblp;
        }
    }
    return chain;
}

void ca_redirect_copies(RARNGFNCINF* chain) {
    for (RARNGFNCINF* c = chain; c && (c->inf & RARNGFNC_CPLITR); c = c->next_tblp) {
        oc_poll();
        for (CALinkNode* u = usersOf(c); u; u = u->next)
            for (CALinkNode* n = u->function ? literalsOf(u->function) : nullptr; n; n = n->next)
                if (n->function && n->function->litr_tblp == c->litr_tblp) {
                    n->function = c;
                    break;
                }
    }
}

void ca_fix_moved_literals(const OTPassContext& cx, RARNGFNCINF* b) {
    RARNGMNGINF* gb = b->rarngfnc_mngp;
    RARNGFNCINF* last = ca_last_fnc_of_mng(gb);
    if (!last) return;
    RARNGFNCINF* tail = last;
    for (RARNGFNCINF* r = gb->rarngfnctblp; r; r = r == last ? nullptr : r->next_tblp) {
        oc_poll();
        if (isLiteral(r)) continue;
        for (CALinkNode* n = literalsOf(r); n; n = n->next) {
            RARNGFNCINF* l = n->function;
            if (!l || l->rarngfnc_mngp == gb) continue;
            // From the group's last record on: a record of the entry that
            // already closes the group serves the load as well as a copy.
            RARNGFNCINF* near = recordOfEntry(last, tail, l->litr_tblp);
            if (near) ca_move_literal_ref(cx, near, r, n);
            else ca_copy_literal(cx, n, r, tail);
        }
    }
}

// --- The links of the literal loads: after each move, every live load of
// the section's pieces knows the function record that holds it (found once,
// by the function's range before the pass), its offset in that function, and
// the literal record it now loads (its function's record of the entry, which
// the literal steps keep near it).

const CAMovLink* ca_mov_link(const OTPassContext& cx, const MOVINF* load) {
    auto it = cx.cache.movLinks.find(load);
    return it == cx.cache.movLinks.end() ? nullptr : &it->second;
}

void ca_link_mov_fnc(const OTPassContext& cx, const OFFINF_KX* load, const std::vector<RARNGFNCINF*>& functions,
                     const std::unordered_map<const OFFINF_KX*, RARNGFNCINF*>& literals) {
    const auto* m = static_cast<const MOVINF*>(load->off_infptr);
    if (!m) return;
    CAMovLink& link = cx.cache.movLinks[m];
    if (!link.function)
        for (RARNGFNCINF* f : functions)
            if (load->secoffset >= f->rarngfnc_org_offset &&
                load->secoffset - f->rarngfnc_org_offset < f->rarngfnc_org_size) {
                link.function = f;
                link.offset = load->secoffset - f->rarngfnc_org_offset;
                break;
            }
    // The function's own record of the entry, else the entry's first.
    link.literal = nullptr;
    for (const CALinkNode* n = link.function ? literalsOf(link.function) : nullptr; n && !link.literal; n = n->next)
        if (n->function && n->function->litr_tblp == m->mov_litroffp) link.literal = n->function;
    if (!link.literal && m->mov_litroffp) {
        auto it = literals.find(m->mov_litroffp);
        if (it != literals.end()) link.literal = it->second;
    }
}

void ca_recalc_mov_disp_section(const OTPassContext& cx, const OBSection* section) {
    const RARNG_SCT* t = ca_get_rarng_sctp(cx, section);
    if (!t) return;
    // The function records of each piece's records, and the first literal
    // record of each entry, in arrangement order.
    std::unordered_map<const SCT_SUB_OPT*, std::vector<RARNGFNCINF*>> functions;
    std::unordered_map<const OFFINF_KX*, RARNGFNCINF*> literals;
    RARNGMNGINF* g = cx.cache.groups;
    RARNGFNCINF* f = nullptr;
    for (caStepFnc(g, f); f; caStepFnc(g, f)) {
        oc_poll();
        const RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
        if (!r || r->sub_rarngsct != t) continue;
        if (!isLiteral(f)) functions[r->sct_sub_opt].push_back(f);
        else if (f->litr_tblp) literals.emplace(f->litr_tblp, f);
    }
    static const std::vector<RARNGFNCINF*> kNone;
    for (const RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) {
        const SCT_SUB_OPT* s = r->sct_sub_opt;
        // A piece that a move split shares its records with the one it was
        // split from.
        bool seen = false;
        for (const RARNG_SUB* x = t->rangsub_tblp; x != r && !seen; x = x->sub_nexttblp) seen = x->sct_sub_opt == s;
        if (!s || seen) continue;
        auto it = functions.find(s);
        for (const OFFINF_KX* q = s->sub_opt_offinftopp; q; q = q->next) {
            oc_poll();
            if (!(q->off_inf & DEL_ON) && (q->off_inst_kind & INST_MOV))
                ca_link_mov_fnc(cx, q, it == functions.end() ? kNone : it->second, literals);
        }
    }
}

void ca_free_mov_links(const OTPassContext& cx) { cx.cache.movLinks.clear(); }

const JSRINF* ca_slot_branch(const OFFINF_KX* load, const OFFINF_KX* before) {
    if (!before || !(before->off_inst_kind & INST_JSR) || !before->off_infptr ||
        before->secoffset + 2 != load->secoffset)
        return nullptr;
    const auto* j = static_cast<const JSRINF*>(before->off_infptr);
    return (j->jsr_kind & (JSR_BSR | JSR_BRA | JSR_BTS | JSR_BFS)) ? j : nullptr;
}

namespace {

// The literal records of each piece record, by the entry they stand for,
// in arrangement order, as the tables give them when it is made (the rule
// of the literal used takes the nearest of them, of two at one place the
// first).
using CALiteralPlaces =
    std::map<std::pair<const RARNG_SUB*, const OFFINF_KX*>, std::vector<const RARNGFNCINF*>>;
CALiteralPlaces literalPlaces(const OTPassContext& cx) {
    CALiteralPlaces places;
    ca_for_each_function(cx, [&](const RARNGFNCINF* r) {
        if (isLiteral(r) && r->rarngfnc_rarngsub_tblp) places[{r->rarngfnc_rarngsub_tblp, r->litr_tblp}].push_back(r);
    });
    return places;
}

// The literal a load of f uses once the functions stand at their new
// places (ca_literal_now_used), from the records of its entry in f's piece
// record.
const RARNGFNCINF* literalNowUsed(const CALiteralPlaces& places, const RARNGFNCINF* f, const RARNGFNCINF* l) {
    auto it = places.find({f->rarngfnc_rarngsub_tblp, l->litr_tblp});
    return it == places.end() ? l : ca_literal_now_used(it->second, f, l->litr_tblp, l);
}

// Whether the update's plan of a piece record's piece copies the literal of
// a load at an offset of the piece into the room behind the load's block:
// the copy takes its place only as the piece is written.
bool copiedInside(const CACopiedLoads& copied, const RARNG_SUB* r, uint32_t at) {
    auto it = copied.find(r);
    return it != copied.end() && it->second.count(at) != 0;
}

// A load's new displacement field from the tables: from its function's new
// place (an offset in the section while the pieces are written) + 4 + its
// offset in the function, rounded down to a multiple of 4 for a long load,
// to the place of the literal it now uses.  False, after the message, when
// the literal is out of the load's reach: the trials let no such move
// through.  Traced under switch 108.
bool reckonLoad(const CALiteralPlaces& places, const OFFINF_KX* q, const MOVINF* m, const CAMovLink& link,
                uint32_t& field) {
    const RARNGFNCINF* f = link.function;
    const RARNGFNCINF* l = literalNowUsed(places, f, link.literal);
    const uint8_t unit = m->mov_kind ? 4 : 2;
    int64_t pc = int64_t{f->rarngfnc_offset} + 4 + link.offset;
    if (unit == 4) pc &= ~int64_t{3};
    const int64_t d = int64_t{l->rarngfnc_offset} - pc;
    if (d < 0 || d % unit || d / unit > 255) {
        oc_internal("8803", kSource, __LINE__, "Literal is out of reach", "ca_update_mov_disp()");
        return false;
    }
    field = static_cast<uint32_t>(d / unit);
    if (ca_traced(108)) {
        printf("FNC(%s:%x) OFFSET(%x(%x)) BEFORE_DISP(%x(%x))", OBSymbolList::nameOf(f->symtbl_posp),
               f->rarngfnc_org_offset, q->secoffset, link.offset, m->mov_disp, m->mov_disp * unit);
        printf(" AFTER_DISP(%x(%x))\n", field, field * unit);
    }
    return true;
}

// Calls visit on each live literal load of a piece record's records that
// has its links, with the live record in front of it.  A piece record a
// move made (RANG_SUB_NEWTBL) is passed over; so is the record the reader
// made for a deleted MOV of a double-word literal's low half
// (oc_isDelaySlotCode; the scan of literals revives it one byte behind the
// record in front of it), which holds no instruction at its offset.
template <class F>
void eachLinkedLoad(const OTPassContext& cx, const RARNG_SUB* r, F visit) {
    SCT_SUB_OPT* s = r->sct_sub_opt;
    if ((r->rang_sub_inf & RANG_SUB_NEWTBL) || !s) return;
    const OFFINF_KX* last = nullptr;
    for (OFFINF_KX* q = s->sub_opt_offinftopp; q; q = q->next) {
        oc_poll();
        const OFFINF_KX* before = last;
        if (!(q->off_inf & DEL_ON) && !oc_isDelaySlotCode(q)) last = q;
        if ((q->off_inf & DEL_ON) || !(q->off_inst_kind & INST_MOV) || !q->off_infptr || oc_isDelaySlotCode(q))
            continue;
        auto* m = static_cast<MOVINF*>(q->off_infptr);
        const CAMovLink* link = ca_mov_link(cx, m);
        if (ca_fully_linked(link) && !visit(s, q, m, *link, before)) return;
    }
}
}  // namespace

// Writes each load's displacement where the code lies before the pieces
// are written (the object-code update copies each record's bytes from
// there).  Two kinds of load are left to steps of their own: one in the
// delay slot of a branch to a place counts from the branch's target + 2,
// which only the call update gives (caplace::rewriteLoadDisplacements behind it),
// and one whose literal a move copied into the room behind its block
// reaches a copy that takes its place only as the piece is written
// (ca_update_mov_disp_copies behind that).  The loads of the records
// written later are left to the step that writes them, so that each load
// is written once.
void ca_update_mov_disp(const OTPassContext& cx, const CACopiedLoads& copied,
                        const std::vector<SCT_SUB_OPT*>& writtenLater) {
    if (!ca_kx_target(cx)) return;
    if (ca_traced(108)) printf("\nca_update_mov_disp() start\n");
    // A piece that a division split shares its records with the one it came
    // from: they are walked once, for the piece that is not a move's (a
    // piece record a move made is passed over whichever comes first).
    std::unordered_set<const SCT_SUB_OPT*> seen;
    const CALiteralPlaces places = literalPlaces(cx);
    bool failed = false;
    for (const RARNG_SCT* t = cx.cache.sections; t && !failed; t = t->sct_nexttblp)
        for (const RARNG_SUB* r = t->rangsub_tblp; r && !failed; r = r->sub_nexttblp) {
            if (!r->sct_sub_opt || (r->rang_sub_inf & RANG_SUB_NEWTBL) || !seen.insert(r->sct_sub_opt).second ||
                std::find(writtenLater.begin(), writtenLater.end(), r->sct_sub_opt) != writtenLater.end())
                continue;
            eachLinkedLoad(cx, r, [&](SCT_SUB_OPT* s, OFFINF_KX* q, MOVINF* m, const CAMovLink& link,
                                      const OFFINF_KX* before) {
                if (ca_slot_branch(q, before) || copiedInside(copied, r, q->secoffset)) return true;
                uint32_t field = 0;
                if (!reckonLoad(places, q, m, link, field)) return !(failed = true);
                if (field != m->mov_disp) {
                    m->mov_disp = static_cast<uint8_t>(field);
                    oc_set_movdsp(cx, s->sub_opt_objfil_posp, q->secsub_posp, q->secoffset, static_cast<int32_t>(field));
                }
                return true;
            });
        }
}

void ca_update_mov_disp_copies(const OTPassContext& cx, const std::vector<const RARNG_SUB*>& pieces,
                               const CACopiedLoads& copied) {
    if (!ca_kx_target(cx) || pieces.empty()) return;
    const CALiteralPlaces places = literalPlaces(cx);
    for (const RARNG_SUB* r : pieces) {
        OBObject* kept = r->sub_object;
        if (!kept) continue;
        bool failed = false;
        eachLinkedLoad(cx, r, [&](SCT_SUB_OPT*, OFFINF_KX* q, MOVINF* m, const CAMovLink& link,
                                  const OFFINF_KX* before) {
            if (ca_slot_branch(q, before) || !copiedInside(copied, r, q->secoffset)) return true;
            uint32_t field = 0;
            if (!reckonLoad(places, q, m, link, field)) return !(failed = true);
            m->mov_disp = static_cast<uint8_t>(field);
            oc_writeCodeHalf(cx.tables, kept, q->secoffset,
                             static_cast<uint16_t>((oc_readCodeHalf(cx.tables, kept, q->secoffset) & 0xFF00) | field));
            return true;
        });
        if (failed) return;
    }
}
