// Moves of one unit's code of a piece that holds several units' code.  The
// tables give each unit's code a record of its own; the unit's code is a
// stretch of the piece, which the update makes a piece of its own at the
// place its record names.  Such a move lays the section out stretch by
// stretch (each divided piece unit by unit, every other piece whole) with
// the unit's stretch next to the target's piece, and keeps it where every
// PC-relative field between the stretches still reaches and the section
// keeps its extent.
#include <algorithm>

#include "OB/ob_sect.h"
#include "OT/cache/ca_place.h"
#include "OT/setup/oc_serch.h"

namespace caplace {
namespace {
// A stretch of a section: a piece whole, or one unit's code of a divided
// piece with its record.
struct CAUnitStretch {
    OBSectionSub* piece;
    RARNG_SUB* record;  // the unit's record; null for a whole piece
    uint32_t lo, hi;    // its stretch of the piece
    uint32_t align;
};

bool divided(const RARNG_SCT* t, const OBSectionSub* p) {
    for (const RARNG_SUB* x = t->rangsub_tblp; x; x = x->sub_nexttblp)
        if (pieceOf(x) == p && (x->rang_sub_inf & RANG_SUB_DIVIDE)) return true;
    return false;
}

// The stretches of a section in its present order; false when a divided
// piece's records do not cover its code back to back from its start.  A
// unit's code inside a piece lies on a word (the compiler aligns its code
// on 4).
bool stretchesOf(const RARNG_SCT* t, const CASectionOrder& o, std::vector<CAUnitStretch>& out) {
    for (OBSectionSub* p : o.pieces) {
        if (!divided(t, p)) {
            out.push_back({p, nullptr, 0, p->m_size, p->m_align});
            continue;
        }
        uint32_t at = 0;
        for (RARNG_SUB* x = t->rangsub_tblp; x; x = x->sub_nexttblp) {
            if (pieceOf(x) != p) continue;
            const uint32_t lo = (x->rang_sub_inf & RANG_SUB_RELNEW) ? x->rang_org_obs_off : 0;
            if (lo != at || !(x->rang_sub_inf & RANG_SUB_DIVIDE)) return false;
            out.push_back({p, x, lo, lo + x->rang_sub_size, lo == 0 ? p->m_align : 4});
            at = lo + x->rang_sub_size;
        }
        if (at != p->m_size) return false;
    }
    return true;
}

// Whether a record is its piece's only one.
bool alone(const RARNG_SCT* t, const RARNG_SUB* r) {
    if (r->rang_sub_inf & (RANG_SUB_DIVIDE | RANG_SUB_RELNEW)) return false;
    for (const RARNG_SUB* x = t->rangsub_tblp; x; x = x->sub_nexttblp)
        if (x != r && x->sub_pos == r->sub_pos) return false;
    return true;
}

// The stretches of a section where they now lie, in that order: after a
// move of one unit's code each record's offset tells its place, before it
// each piece's place in the order.
bool placedStretchesOf(const RARNG_SCT* t, const CASectionOrder& o, std::vector<CAUnitStretch>& out,
                       std::vector<uint32_t>& at) {
    if (!o.split) {
        if (!stretchesOf(t, o, out)) return false;
        for (size_t k = 0, j = 0; k < o.pieces.size(); ++k)
            for (; j < out.size() && out[j].piece == o.pieces[k]; ++j) at.push_back(o.places[k] + out[j].lo);
        return true;
    }
    std::vector<std::pair<uint32_t, CAUnitStretch>> placed;
    for (RARNG_SUB* x = t->rangsub_tblp; x; x = x->sub_nexttblp) {
        OBSectionSub* p = pieceOf(x);
        if (!p) return false;
        if (x->rang_sub_inf & RANG_SUB_DIVIDE) {
            const uint32_t lo = (x->rang_sub_inf & RANG_SUB_RELNEW) ? x->rang_org_obs_off : 0;
            placed.push_back({x->rang_sub_off, {p, x, lo, lo + x->rang_sub_size, lo == 0 ? p->m_align : 4}});
        } else if (alone(t, x)) {
            placed.push_back({x->rang_sub_off, {p, nullptr, 0, p->m_size, p->m_align}});
        } else {
            return false;
        }
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [place, stretch] : placed) {
        at.push_back(place);
        out.push_back(stretch);
    }
    return true;
}

std::vector<uint32_t> layOutStretches(uint32_t start, const std::vector<CAUnitStretch>& order) {
    return ca_layOutInOrder(start, order, [](const CAUnitStretch& s) { return s.hi - s.lo; });
}
}  // namespace

bool unitMoveFits(const OTPassContext& cx, int code, RARNGMNGINF* target, RARNGMNGINF* run, const RARNG_SCT* t,
                  CAUnitPlan* plan) {
    CASectionOrder& o = orderOf(cx, t);
    if (!o.usable || !cx.tables.m_model || !ca_kx_target(cx)) return false;
    // The run: all of one unit's record of a divided piece, or all of a
    // piece of one record.
    RARNGFNCINF* b = run->rarngfnctblp;
    RARNG_SUB* u = b ? b->rarngfnc_rarngsub_tblp : nullptr;
    if (!u || u->sub_rarngsct != t || !u->sct_sub_opt || (u->rang_sub_inf & RANG_SUB_NO_DIVIDE) ||
        (run->inf & RARNGMNG_MOVE_NG))
        return false;
    const bool unitRun = (u->rang_sub_inf & RANG_SUB_DIVIDE) != 0;
    if (!unitRun && !alone(t, u)) return false;
    for (const RARNGFNCINF* f = b; f; f = f->next_tblp)
        if (f->rarngfnc_rarngsub_tblp != u || (f->inf & (RARNGFNC_NOT_MOVE | RARNGFNC_ABS))) return false;
    for (const RARNGFNCINF* f : membersOf(cx, u))
        if (f->rarngfnc_mngp != run) return false;
    // The target ends (begins) its own undivided piece or its unit's code
    // of a divided one; one of the two sides is a unit's code (moves of
    // whole pieces alone are laid out piece by piece until a unit's code
    // has moved apart from its piece).
    const bool behind = code == 2 || code == 8;
    RARNGFNCINF* edge = behind ? ca_last_fnc_of_mng(target) : target->rarngfnctblp;
    const RARNG_SUB* er = edge ? edge->rarngfnc_rarngsub_tblp : nullptr;
    if (!er || er == u || er->sub_rarngsct != t) return false;
    const bool unitTarget = (er->rang_sub_inf & RANG_SUB_DIVIDE) != 0;
    if ((!unitRun && !unitTarget && !o.split) || (!unitTarget && !alone(t, er))) return false;
    const RARNGFNCINF* beyond = behind ? caGetNextFnc(edge) : caGetPrevFnc(edge);
    if (beyond && beyond->rarngfnc_rarngsub_tblp == er) return false;
    std::vector<CAUnitStretch> current;
    std::vector<uint32_t> was;
    if (!placedStretchesOf(t, o, current, was) || layOutStretches(o.start, current) != was) return false;
    // The new order: the unit's stretch next to the target's piece.
    std::vector<CAUnitStretch> order;
    auto holds = [](const CAUnitStretch& s, const RARNG_SUB* r, bool unitCode) {
        return unitCode ? s.record == r : !s.record && s.piece == pieceOf(r);
    };
    const CAUnitStretch* moving = nullptr;
    for (const CAUnitStretch& s : current)
        if (holds(s, u, unitRun)) moving = &s;
    if (!moving) return false;
    bool placed = false;
    for (const CAUnitStretch& s : current) {
        if (&s == moving) continue;
        const bool atEdge = holds(s, er, unitTarget);
        if (atEdge && !behind) order.push_back(*moving);
        order.push_back(s);
        if (atEdge && behind) order.push_back(*moving);
        placed = placed || atEdge;
    }
    if (!placed) return false;
    const std::vector<uint32_t> now = layOutStretches(o.start, order);
    if (now.front() != o.start || now.back() + (order.back().hi - order.back().lo) > o.end) return false;
    // Every PC-relative field between the stretches in reach.
    CATrialPlaces trial{t->sct_clp, {}, {}, {}, cx.cache.placement.orders};
    bool changed = false;
    for (size_t k = 0; k < order.size(); ++k) {
        const CAUnitStretch& s = order[k];
        size_t j = 0;
        while (current[j].piece != s.piece || current[j].lo != s.lo) ++j;
        const int64_t before = int64_t{was[j]} - s.lo, after = int64_t{now[k]} - s.lo;
        if (s.record || divided(t, s.piece))
            trial.cut[s.piece].push_back({s.lo, s.hi, before, after});
        else
            trial.places[s.piece] = {was[j], now[k]};
        if (before == after) continue;
        changed = true;
        for (const SCT_SUB_OPT* x = oc_subOptHead(s.piece); x; x = x->sub_opt_nexttblp)
            if (x->sub_opt_inf & (SUBINF_FORBID | SUBINF_ABSOLUTE_ACCESS | SUBINF_ORIGIN)) return false;
        trial.moved.insert(s.piece);
    }
    for (auto& c : trial.cut)
        std::sort(c.second.begin(), c.second.end(),
                  [](const CASegmentPlace& x, const CASegmentPlace& y) { return x.lo < y.lo; });
    if (!changed || !ca_check_disp_section(cx, trial)) return false;
    if (!plan) return true;
    plan->places.clear();
    plan->firsts.clear();
    for (size_t k = 0; k < order.size(); ++k) {
        const CAUnitStretch& s = order[k];
        for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) {
            if (pieceOf(r) != s.piece || (s.record && r != s.record)) continue;
            const uint32_t inside = (r->rang_sub_inf & RANG_SUB_RELNEW) ? r->rang_org_obs_off : 0;
            plan->places.push_back({r, now[k] - s.lo + inside});
        }
        if (s.lo == 0) plan->firsts.push_back({s.piece, now[k]});
    }
    return true;
}

void commitUnitPlan(const OTPassContext& cx, const RARNG_SCT* t, const CAUnitPlan& plan) {
    // Each record at its stretch's new place (a whole piece's records with
    // it), each piece's place in the order that of its first stretch.
    for (const auto& [r, place] : plan.places) {
        if (r->rang_sub_off == place) continue;
        const uint32_t delta = place - r->rang_sub_off;
        for (RARNGFNCINF* f : membersOf(cx, r)) f->rarngfnc_offset += delta;
        r->rang_sub_off = place;
    }
    CASectionOrder& o = orderOf(cx, t);
    for (const auto& [p, place] : plan.firsts) o.places[indexIn(o, p)] = place;
    o.moved = true;
    o.split = true;
}
}  // namespace caplace
