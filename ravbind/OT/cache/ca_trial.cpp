// The trial of a move on the pass's own tables.  The move is carried out on
// the records as the tables alone describe it (the literal steps, which make
// and free literal records and links, the relinking, the offsets, pieces and
// sections recomputed), its growth and the reach of the section's branches
// and literal loads are read off the result, and then every record is put
// back as it was.  To put back what the steps free, the frees they make are
// held while a trial runs (ca_release) and only the records the trial made
// are let go at its end; the records that stood before the trial get their
// contents back at their own addresses, so that nothing that points at them
// notices the trial.
#include <cstdlib>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "OB/ob_symbl.h"
#include "OT/cache/ca_main.h"
#include "OT/cache/ca_place.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
const RARNG_SCT* sectionRecordOf(const RARNGFNCINF* f) {
    return f && f->rarngfnc_rarngsub_tblp ? f->rarngfnc_rarngsub_tblp->sub_rarngsct : nullptr;
}

CALinkNode* nodesOf(void* head) { return static_cast<CALinkNode*>(head); }

// Calls f on every group, function record and link node the tables hold,
// and on the records of a chain outside the groups with their link nodes.
// With seen, each once: a list that runs into itself ends where it meets a
// record again (the walk goes on with the lists behind it), and the walk
// tells false.  Without, the lists must be sound.
template <class F>
bool eachRecord(RARNGMNGINF* groups, RARNGFNCINF* chain, std::unordered_set<const void*>* seen, F f) {
    bool whole = true;
    auto first = [&](const void* p) {
        if (!seen || seen->insert(p).second) return true;
        whole = false;
        return false;
    };
    auto nodes = [&](void* head) {
        for (CALinkNode* n = nodesOf(head); n && first(n); n = n->next) f(n);
    };
    auto records = [&](RARNGFNCINF* r) {
        for (; r && first(r); r = r->next_tblp) {
            f(r);
            nodes(r->fnctoltr_tblp);
            nodes(r->ltrtofnc_tblp);
        }
    };
    for (RARNGMNGINF* g = groups; g && first(g); g = g->nexttblp) {
        f(g);
        records(g->rarngfnctblp);
    }
    records(chain);
    return whole;
}
}  // namespace

void ca_release(const OTPassContext& cx, void* p) {
    if (!p) return;
    if (std::vector<void*>* held = cx.cache.heldFrees) held->push_back(p);
    else std::free(p);
}

void ca_save_tables(const OTPassContext& cx, CATableSave& save) {
    CAState& st = cx.cache;
    save = CATableSave{};
    save.groups = st.groups;
    eachRecord(st.groups, nullptr, nullptr, [&](auto* x) {
        using T = std::remove_pointer_t<decltype(x)>;
        if constexpr (std::is_same_v<T, RARNGMNGINF>) save.mng.push_back({x, *x});
        else if constexpr (std::is_same_v<T, RARNGFNCINF>) save.fnc.push_back({x, *x});
        else save.nodes.push_back({x, *x});
    });
    for (RARNG_SCT* t = st.sections; t; t = t->sct_nexttblp) {
        save.sct.push_back({t, *t});
        for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) save.sub.push_back({r, *r});
    }
    save.movLinks = st.movLinks;
    uint32_t k = 0;
    for (CMPosition p = st.voffs.getHeadPosition(); p && k < st.voffUsed; p = p->m_next, ++k) {
        auto* e = static_cast<CAVOffEntry*>(p->m_data);
        save.voffs.push_back({e, *e});
    }
    save.voffCursor = st.voffCursor;
    save.voffUsed = st.voffUsed;
    st.heldFrees = &save.held;
}

void ca_restore_tables(const OTPassContext& cx, CATableSave& save) {
    CAState& st = cx.cache;
    st.heldFrees = nullptr;
    std::unordered_set<void*> kept;
    for (const auto& x : save.mng) kept.insert(x.first);
    for (const auto& x : save.fnc) kept.insert(x.first);
    for (const auto& x : save.nodes) kept.insert(x.first);
    // What the trial made: what the tables hold now or it let go of, and
    // was not there before.  The trial may have left a list that runs into
    // itself, which the walk ends at the repeat, and what such a list no
    // longer reaches from its head the records that stood before still do.
    std::unordered_set<void*> made;
    std::unordered_set<const void*> seen;
    auto note = [&](void* p) {
        if (!kept.count(p)) made.insert(p);
    };
    eachRecord(st.groups, nullptr, &seen, note);
    for (const auto& x : save.mng) eachRecord(x.first, nullptr, &seen, note);
    for (const auto& x : save.fnc) eachRecord(nullptr, x.first, &seen, note);
    for (void* p : save.held)
        if (!kept.count(p)) made.insert(p);
    st.groups = save.groups;
    for (const auto& x : save.mng) *x.first = x.second;
    for (const auto& x : save.fnc) *x.first = x.second;
    for (const auto& x : save.nodes) *x.first = x.second;
    for (const auto& x : save.sct) *x.first = x.second;
    for (const auto& x : save.sub) *x.first = x.second;
    st.movLinks = std::move(save.movLinks);
    for (const auto& x : save.voffs) *x.first = x.second;
    st.voffCursor = save.voffCursor;
    st.voffUsed = save.voffUsed;
    for (void* p : made) std::free(p);
    save = CATableSave{};
}

void ca_keep_tables(const OTPassContext& cx, CATableSave& save) {
    cx.cache.heldFrees = nullptr;
    for (void* p : save.held) std::free(p);
    save = CATableSave{};
}

namespace {
// The function records of a section in arrangement order, by the piece
// record's code they lie in, and each function's record by its symbol.
struct CASectionRecords {
    std::unordered_map<const SCT_SUB_OPT*, std::vector<RARNGFNCINF*>> functions;
    std::unordered_map<CMPosition, RARNGFNCINF*> bySymbol;
    std::vector<RARNGFNCINF*> all;
};

CASectionRecords recordsOf(const OTPassContext& cx, const RARNG_SCT* t) {
    CASectionRecords out;
    RARNGMNGINF* g = cx.cache.groups;
    RARNGFNCINF* f = nullptr;
    for (caStepFnc(g, f); f; caStepFnc(g, f)) {
        if (sectionRecordOf(f) != t) continue;
        out.all.push_back(f);
        if (ca_literal_table(f)) continue;
        out.functions[f->rarngfnc_rarngsub_tblp->sct_sub_opt].push_back(f);
        if (f->symtbl_posp) out.bySymbol.emplace(f->symtbl_posp, f);
    }
    return out;
}

// The record whose range before the pass holds an offset of its code.
RARNGFNCINF* holderOf(const std::vector<RARNGFNCINF*>& functions, uint32_t at) {
    for (RARNGFNCINF* f : functions)
        if (at >= f->rarngfnc_org_offset && at - f->rarngfnc_org_offset < f->rarngfnc_org_size) return f;
    return nullptr;
}

// The branches and literal loads of one piece's offset records, on the
// trial's virtual offsets.
bool dispFitsKX(const OTPassContext& cx, const RARNG_SCT* t, const SCT_SUB_OPT* s, const CASectionRecords& recs) {
    static const std::vector<RARNGFNCINF*> kNone;
    auto it = recs.functions.find(s);
    const std::vector<RARNGFNCINF*>& functions = it == recs.functions.end() ? kNone : it->second;
    for (const OFFINF_KX* q = s->sub_opt_offinftopp; q; q = q->next) {
        oc_poll();
        if ((q->off_inf & DEL_ON) || !q->off_infptr) continue;
        if (q->off_inst_kind & INST_MOV) {
            const auto* m = static_cast<const MOVINF*>(q->off_infptr);
            const CAMovLink* link = ca_mov_link(cx, m);
            if (!ca_fully_linked(link)) continue;
            // The literal record the load reads once the code is written, by
            // the rule the update writes the load by.
            const RARNGFNCINF* literal = ca_literal_now_used(recs.all, link->function, m->mov_litroffp, link->literal);
            const int64_t load = int64_t{t->sct_addr} + ca_get_voff(link->function) + link->offset;
            if (!caplace::literalReaches(load, int64_t{t->sct_addr} + ca_get_voff(literal), m->mov_kind ? 4 : 2))
                return false;
            continue;
        }
        if (!(q->off_inst_kind & INST_JSR)) continue;
        const auto* j = static_cast<const JSRINF*>(q->off_infptr);
        if (!j->jsr_symtbl_posp || !(j->jsr_kind & 0x3F)) continue;
        RARNGFNCINF* own = holderOf(functions, q->secoffset);
        auto target = recs.bySymbol.find(oc_definitionOf(j->jsr_symtbl_posp));
        // A target in another section lies outside the trial.
        if (!own || target == recs.bySymbol.end()) continue;
        const OBSymbol* x = OBSymbolList::at(target->first);
        if (x && x->m_piece.get() == q->secsub_posp && x->m_value >= own->rarngfnc_org_offset &&
            x->m_value - own->rarngfnc_org_offset < own->rarngfnc_org_size)
            continue;  // inside its own function
        const int64_t d = int64_t{ca_get_voff(target->second)} -
                          (int64_t{ca_get_voff(own)} + (q->secoffset - own->rarngfnc_org_offset) + 4);
        const bool far = (j->jsr_kind & 0x0F) == 0;
        if (!caplace::branchReaches(d, far)) return false;
    }
    return true;
}
}  // namespace

int ca_check_disp_section(const OTPassContext& cx, const OBSection* section) {
    const RARNG_SCT* t = ca_get_rarng_sctp(cx, section);
    if (!t) return 0;
    ca_recalc_mov_disp_section(cx, section);
    const CASectionRecords recs = recordsOf(cx, t);
    std::unordered_set<const SCT_SUB_OPT*> seen;
    for (const RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) {
        const SCT_SUB_OPT* s = r->sct_sub_opt;
        if (!s || !seen.insert(s).second) continue;
        if (!dispFitsKX(cx, t, s, recs)) return 0;
    }
    return 1;
}

RARNGFNCINF* ca_steps_on_offsets(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, int mode, bool relink) {
    const RARNG_SCT* t = sectionRecordOf(a);
    RARNGFNCINF* first = t ? caGetFirstFncOfSection(cx, t->sct_clp) : nullptr;
    if (first) caRecalcFncOffsets(cx, first->rarngfnc_mngp, nullptr, nullptr, nullptr, 1);
    if (!relink) return ca_literal_steps(cx, a, b, mode);
    ca_relink_group_with_literals(cx, a, b, mode);
    return nullptr;
}

void ca_settle_steps(const OTPassContext& cx, const CATableSave& save) {
    std::unordered_set<const RARNGFNCINF*> stood;
    for (const auto& x : save.fnc) stood.insert(x.first);
    // A record the steps made is a copy of a literal record that stood, at
    // that record's offset of the present order.
    std::vector<RARNGFNCINF*> made;
    eachRecord(cx.cache.groups, nullptr, nullptr, [&](auto* x) {
        if constexpr (std::is_same_v<std::remove_pointer_t<decltype(x)>, RARNGFNCINF>)
            if (!stood.count(x)) made.push_back(x);
    });
    for (RARNGFNCINF* c : made)
        for (const auto& x : save.fnc)
            if (ca_literal_table(x.first) && x.first->litr_tblp == c->litr_tblp &&
                x.first->rarngfnc_offset == c->rarngfnc_offset) {
                c->rarngfnc_offset = x.second.rarngfnc_offset;
                break;
            }
    // A record that took the place of one of its entry that the steps let
    // go of (ca_move_literal_ref) took its gap literal and its gap.
    const std::unordered_set<const void*> gone(save.held.begin(), save.held.end());
    auto gapOf = [&](const RARNGFNCINF* f, const RARNGFNCINF& was) {
        if (ca_literal_table(f))
            for (const auto& x : save.fnc)
                if (x.first != f && gone.count(x.first) && x.first->litr_tblp == f->litr_tblp &&
                    x.second.gapp == f->gapp && x.first->rarngfnc_fwd_gap_size == f->rarngfnc_fwd_gap_size)
                    return x.second.rarngfnc_fwd_gap_size;
        return was.rarngfnc_fwd_gap_size;
    };
    for (const auto& x : save.fnc) x.first->rarngfnc_fwd_gap_size = gapOf(x.first, x.second);
    for (const auto& x : save.fnc) x.first->rarngfnc_offset = x.second.rarngfnc_offset;
    for (const auto& x : save.sct) *x.first = x.second;
}

void ca_keep_steps(const OTPassContext& cx, CATableSave& save) {
    ca_settle_steps(cx, save);
    ca_keep_tables(cx, save);
}

void ca_move_steps(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, int mode) {
    CATableSave save;
    ca_save_tables(cx, save);
    ca_steps_on_offsets(cx, a, b, mode, true);
    ca_keep_steps(cx, save);
}

int ca_moved_reach(const OTPassContext& cx, RARNGFNCINF* a, RARNGFNCINF* b, RARNGFNCINF* nb, int mode,
                   uint32_t& growth) {
    growth = 0;
    RARNG_SCT* t = const_cast<RARNG_SCT*>(sectionRecordOf(a));
    OBSection* section = t->sct_clp;
    // The growth counts from the section's size of the present order, which
    // the steps and the relinking leave as the offsets gave it.
    const uint32_t before = t->sct_size;
    RARNGFNCINF* first = caGetFirstFncOfSection(cx, section);
    caRecalcFncOffsets(cx, first->rarngfnc_mngp, a, b, nb, mode);
    caRecalcRsub(cx, first);
    growth = t->sct_size > before ? t->sct_size - before : 0;
    // The virtual offsets of the trial are the recomputed ones.
    ca_voff_rewind(cx);
    for (RARNGFNCINF* f = first; f && sectionRecordOf(f) == t; f = caGetNextFnc(f)) {
        if (!caplace::enterVOff(cx, f, f->rarngfnc_offset, f->rarngfnc_fwd_gap_size)) break;
    }
    return ca_check_disp_section(cx, section);
}

int ca_trial_move(const OTPassContext& cx, RARNGMNGINF* ga, RARNGMNGINF* gb, int mode, uint32_t& growth) {
    growth = 0;
    if (!ga || !gb || ga == gb || !ga->rarngfnctblp || !gb->rarngfnctblp) return 0;
    RARNGFNCINF* a = ga->rarngfnctblp;
    RARNGFNCINF* b = gb->rarngfnctblp;
    const RARNG_SCT* t = sectionRecordOf(a);
    if (!t || sectionRecordOf(b) != t) return 0;
    RARNGFNCINF* nb = gb->nexttblp ? gb->nexttblp->rarngfnctblp : nullptr;
    int reach = 0;
    ca_steps_trial(cx, ga, gb, mode, nullptr,
                   [&](int, const CATableSave&) { reach = ca_moved_reach(cx, a, b, nb, mode, growth); });
    return reach;
}

int ca_check_trial(const OTPassContext& cx, RARNGMNGINF* a, RARNGMNGINF* b, int mode) {
    uint32_t growth = 0;
    if (!ca_trial_move(cx, a, b, mode, growth)) return 0;
    const RARNG_SCT* t = sectionRecordOf(a->rarngfnctblp);
    return growth == 0 || ca_check_section_growth(cx, growth, t->sct_clp) ? 1 : 0;
}

int ca_literal_steps_outcome(const OTPassContext& cx, RARNGMNGINF* ga, RARNGMNGINF* gb, int mode,
                             std::vector<RARNGFNCINF*>* stay) {
    return ca_steps_trial(cx, ga, gb, mode, stay, nullptr);
}

int ca_steps_trial(const OTPassContext& cx, RARNGMNGINF* ga, RARNGMNGINF* gb, int mode, std::vector<RARNGFNCINF*>* stay,
                   const std::function<void(int, const CATableSave&)>& moved) {
    if (stay) stay->clear();
    if (!ga || !gb || ga == gb || !ga->rarngfnctblp || !gb->rarngfnctblp) return CA_STEPS_IDLE;
    CATableSave save;
    ca_save_tables(cx, save);
    const size_t held = save.held.size();
    RARNGFNCINF* a = ga->rarngfnctblp;
    RARNGFNCINF* b = gb->rarngfnctblp;
    RARNGFNCINF* staying = ca_steps_on_offsets(cx, a, b, mode, false);
    // The records of the chain that stays stand in no group: what the steps
    // made of them is let go of with the trial's other records.
    std::unordered_set<const void*> seen;
    bool broken = !eachRecord(cx.cache.groups, staying, &seen, [](void*) {});
    // A record the steps let go of that the tables still reach.
    const size_t freed = save.held.size();
    for (size_t k = held; !broken && k < freed; ++k) broken = seen.count(save.held[k]) != 0;
    for (const void* p : seen) save.held.push_back(const_cast<void*>(p));
    if (broken) {
        // The steps left a list that runs into itself, or a record they let
        // go of in the tables: no move is made so.
        ca_restore_tables(cx, save);
        return CA_STEPS_BROKEN;
    }
    // A record or link made or let go of, a load given another record, or a
    // copy among the records that stay: more than records staying behind.
    bool other = freed != held ||
                 seen.size() != save.mng.size() + save.fnc.size() + save.nodes.size();
    for (RARNGFNCINF* f = staying; f; f = f->next_tblp)
        other = other || (f->inf & RARNGFNC_CPLITR) || f->ltrtofnc_tblp == nullptr;
    for (size_t k = 0; !other && k < save.nodes.size(); ++k)
        other = save.nodes[k].first->function != save.nodes[k].second.function ||
                save.nodes[k].first->next != save.nodes[k].second.next;
    bool changed = staying != nullptr;
    for (size_t k = 0; !changed && k < save.fnc.size(); ++k) {
        const RARNGFNCINF& was = save.fnc[k].second;
        const RARNGFNCINF& now = *save.fnc[k].first;
        changed = was.rarngfnc_mngp != now.rarngfnc_mngp || was.prev_tblp != now.prev_tblp ||
                  was.next_tblp != now.next_tblp || was.fnctoltr_tblp != now.fnctoltr_tblp ||
                  was.ltrtofnc_tblp != now.ltrtofnc_tblp || was.inf != now.inf ||
                  was.rarngfnc_size != now.rarngfnc_size || was.gapp != now.gapp;
    }
    other = other || (changed && !staying);
    if (stay && !other)
        for (RARNGFNCINF* f = staying; f; f = f->next_tblp) stay->push_back(f);
    const int outcome = other ? CA_STEPS_OTHER : staying ? CA_STEPS_STAY : CA_STEPS_IDLE;
    if (moved) {
        ca_relink_behind_steps(cx, a, b, mode, staying);
        moved(outcome, save);
    }
    ca_restore_tables(cx, save);
    return outcome;
}
