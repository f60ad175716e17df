// The cache pass's arrangement.  For each calling pair of the profile,
// hottest first, the callee's group is put next to the caller's (behind it,
// else in front of it; the caller's group next to the callee's when the
// callee's cannot move) when both lie in one code piece of a compiled unit,
// and the new order is kept only when the trial placement of the tables
// (ca_trial_arrange) leaves the section within its start group and memory
// space, and the trial placement of the pieces (ca_place_trial.cpp) finds
// every block at a place of its alignment and every PC-relative displacement
// between blocks still in reach.  The update that carries the order out is in
// ca_place_update.cpp.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>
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

using namespace caplace;

namespace {
const char kSource[] = "OT/ca_place";
}  // namespace

namespace caplace {

bool groupMovable(const RARNGMNGINF* g, const RARNG_SUB* r) {
    if (g->inf & RARNGMNG_MOVE_NG) return false;
    for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp)
        if ((f->inf & RARNGFNC_NOT_MOVE) || f->rarngfnc_rarngsub_tblp != r) return false;
    return g->rarngfnctblp != nullptr;
}

void unlinkGroup(const OTPassContext& cx, RARNGMNGINF* g) {
    CAState& st = cx.cache;
    if (g->prevtblp) g->prevtblp->nexttblp = g->nexttblp;
    else if (st.groups == g) st.groups = g->nexttblp;
    if (g->nexttblp) g->nexttblp->prevtblp = g->prevtblp;
    g->prevtblp = g->nexttblp = nullptr;
}

void linkBehind(RARNGMNGINF* at, RARNGMNGINF* g) {
    g->prevtblp = at;
    g->nexttblp = at->nexttblp;
    if (at->nexttblp) at->nexttblp->prevtblp = g;
    at->nexttblp = g;
}

void linkInFront(const OTPassContext& cx, RARNGMNGINF* at, RARNGMNGINF* g) {
    CAState& st = cx.cache;
    g->nexttblp = at;
    g->prevtblp = at->prevtblp;
    if (at->prevtblp) at->prevtblp->nexttblp = g;
    else st.groups = g;
    at->prevtblp = g;
}

// Puts a group back where it was: behind prev, or at the head.
void putBack(const OTPassContext& cx, RARNGMNGINF* g, RARNGMNGINF* prev) {
    unlinkGroup(cx, g);
    CAState& st = cx.cache;
    if (prev) {
        linkBehind(prev, g);
        return;
    }
    g->nexttblp = st.groups;
    if (st.groups) st.groups->prevtblp = g;
    st.groups = g;
}

// The group moved (code 1, 2: the callee's; 4, 8: the caller's) and the one
// it goes next to.
void rolesOf(int code, RARNGMNGINF* caller, RARNGMNGINF* callee, RARNGMNGINF*& target, RARNGMNGINF*& run) {
    bool calleeMoves = code == 1 || code == 2;
    target = calleeMoves ? caller : callee;
    run = calleeMoves ? callee : caller;
}

void relink(const OTPassContext& cx, int code, RARNGMNGINF* target, RARNGMNGINF* run) {
    unlinkGroup(cx, run);
    if (code == 2 || code == 8) linkBehind(target, run);
    else
        linkInFront(cx, target, run);
}

const char* nameAt(CMPosition p) {
    const char* n = p ? OBSymbolList::nameOf(p) : nullptr;
    return n ? n : "";
}

// Whether the profile's pair may take part.
bool eligible(const OBSymbol* s) {
    const SYM_OPT* o = oc_findSymOpt(s);
    if (!o || (o->sym_opt_forbid & SYM_CAC_FORBID) || (s->m_status & 0x0F)) return false;
    // A symbol whose record names no input file (the library's) is passed
    // over: its unit cannot be asked whether it may be rearranged.
    if (!o->objfil_posp) return false;
    const OBObjectFile* unit = OBF_AT(o->objfil_posp);
    const MDL_OPT* m = unit ? oc_getMdlOpt(unit) : nullptr;
    return !m || !(m->mdl_optflg & 0x100);
}

}  // namespace caplace

// --- The arrangement.

namespace caplace {
// A decimal number typed at the console; 0 when none could be read.
int readNumber() {
    fflush(stdout);
    int value = 0;
    return std::fscanf(stdin, "%d", &value) == 1 ? value : 0;
}

// The symbol of the n-th function record in arrangement order, counted from
// 1; null when there is none.
CMPosition nthRecordSymbol(const OTPassContext& cx, int n) {
    int k = 0;
    RARNGMNGINF* g = cx.cache.groups;
    RARNGFNCINF* f = nullptr;
    for (caStepFnc(g, f); f; caStepFnc(g, f))
        if (++k == n) return f->symtbl_posp;
    return nullptr;
}
}  // namespace caplace

void set_callcntinf(const OTPassContext& cx) {
    printf("set_callcntinf\n");
    CALLCNTINF* pair = oc_make<CALLCNTINF>();
    if (!pair) return;
    in_PRO_Set_CallPairs(pair);
    for (int no = 1;; ++no) {
        ex_RARNGMNGINF_SortDump(cx, cx.cache.groups);
        printf("CALLCNTINF table no.%d\n", no);
        printf("Own Func No? ");
        pair->callcnt_own_posp = nthRecordSymbol(cx, readNumber());
        printf("Child Func No? ");
        pair->callcnt_child_posp = nthRecordSymbol(cx, readNumber());
        printf("do you make next table?(1:yes 0:no)\n");
        if (readNumber() != 1) return;
        CALLCNTINF* next = oc_make<CALLCNTINF>();
        if (!next) return;
        pair->callcnt_nextp = next;
        pair = next;
    }
}

void ca_selectfnc(const OTPassContext& cx) {
    ca_set_fnc_sizes(cx);
    ca_make_fnctoltr_all(cx);
    ca_dump_tables(cx, "\nafter ca_make_mngtbl()\n", CA_DUMP_SORTED | CA_DUMP_OUTLINE);
    if (ca_traced(111)) ca_dump_calldel(cx);
    ca_link_asm_calld_func(cx);
    ca_dump_tables(cx, "\nafter ca_link_asm_calld_func()\n", CA_DUMP_GROUPS);
    ca_dump_tables(cx, "\nafter ca_link_asm_calld_func()\n", CA_DUMP_OUTLINE);
    if (ca_traced(104) && cx.cache.literals) {
        printf("\ntemporary literal RARNGMNGINF table\n");
        ex_RARNGMNGINF_OutlineDump(cx, cx.cache.literals);
    }
    ca_link_func_litr(cx);
    ca_dump_tables(cx, "\nafter ca_link_func_litr()\n", CA_DUMP_GROUPS);
    ca_dump_tables(cx, "\nafter ca_link_func_litr()\n", CA_DUMP_SORTED | CA_DUMP_OUTLINE);
    // Sizes and gaps, then what may not move and what moves together; the
    // dumps show the groups as the arrangement takes them.
    ca_recalc_func_size(cx);
    ca_fix_before_entry(cx);
    ca_merge_fixed(cx);
    ca_merge_misaligned(cx);
    ca_dump_tables(cx, "\nafter ca_recalc_func_size()\n", CA_DUMP_PIECES);
    ca_dump_tables(cx, "\nafter ca_recalc_func_size()\n", CA_DUMP_GROUPS);
    ca_dump_tables(cx, "\nafter ca_recalc_func_size()\n", CA_DUMP_SORTED | CA_DUMP_OUTLINE);
    if (ca_traced(106)) set_callcntinf(cx);
    ca_move_rarngtbl(cx);
    ca_dump_tables(cx, "\nafter ca_move_func() , ca_line_check()\n", CA_DUMP_PIECES);
    ca_voff_free(cx);
    // The offsets are still offsets in the section: the update reads them
    // so until the last piece is written, and makes them offsets in the
    // pieces at its end.
    ca_dump_tables(cx, "\nbefore caConvertFncOffset()\n", CA_DUMP_SORTED);
}

void ca_move_rarngtbl(const OTPassContext& cx) {
    for (const CALLCNTINF* c = in_PRO_CallPairs(); c; c = c->callcnt_nextp) {
        oc_poll();
        if (!c->callcnt_own_posp || !c->callcnt_child_posp) continue;
        const OBSymbol* caller = OBSymbolList::at(c->callcnt_own_posp);
        const OBSymbol* callee = OBSymbolList::at(c->callcnt_child_posp);
        if (!caller || !callee || !eligible(caller) || !eligible(callee)) continue;
        if (ca_traced(104))
            printf("%s , %s %d\n", nameAt(c->callcnt_own_posp), nameAt(c->callcnt_child_posp),
                   static_cast<int>(c->callcnt_call_cnt));
        CAStepsOutcome taken;
        int code = ca_checkfnc(cx, c, &taken);
        if (!code) continue;
        if (ca_traced(104)) printf("move ok!\n");
        ca_move_func(cx, caller, callee, code, &taken);
        ca_dump_tables(cx, "\nafter ca_move_rarngtbl()\n",
                       CA_DUMP_SORTED | CA_DUMP_OUTLINE | CA_DUMP_GROUPS | CA_DUMP_PIECES);
    }
}

namespace {
// The record in front of a copy record the literal steps made, past the
// other copies they made: the record behind which they put it.
RARNGFNCINF* hostOf(RARNGFNCINF* c, const std::unordered_set<const RARNGFNCINF*>& made) {
    RARNGFNCINF* h = caGetPrevFnc(c);
    while (h && made.count(h)) h = caGetPrevFnc(h);
    return h;
}
}  // namespace

namespace caplace {
namespace {
// The records the literal steps put elsewhere, on the tables as the move
// left them (save: every record as it stood, in arrangement order): every
// record they made, and each literal record that left its group (the
// run's going to the target's) or stands in front of a record that stood in
// front of it; made holds those they made.  False when one they made is no
// copy.
bool putElsewhere(const OTPassContext& cx, const CATableSave& save, const RARNGMNGINF* target,
                  const RARNGMNGINF* run, std::vector<RARNGFNCINF*>& copies,
                  std::unordered_set<const RARNGFNCINF*>& made) {
    copies.clear();
    made.clear();
    std::unordered_map<const RARNGFNCINF*, std::pair<const RARNGMNGINF*, size_t>> was;
    for (size_t k = 0; k < save.fnc.size(); ++k) was[save.fnc[k].first] = {save.fnc[k].second.rarngfnc_mngp, k};
    bool follows = true;
    for (RARNGMNGINF* g = cx.cache.groups; g && follows; g = g->nexttblp) {
        RARNGFNCINF* last = ca_last_fnc_of_mng(g);
        size_t behind = SIZE_MAX;
        for (RARNGFNCINF* f = last; f && follows; f = f->prev_tblp) {
            auto w = was.find(f);
            if (w == was.end()) {
                follows = (f->inf & RARNGFNC_CPLITR) != 0;
                copies.push_back(f);
                made.insert(f);
            } else if ((f->inf & RARNGFNC_LITRTBL) &&
                       ((w->second.first == run ? target : w->second.first) != g || w->second.second > behind)) {
                copies.push_back(f);
                made.insert(f);
            } else {
                behind = w->second.second;
            }
        }
    }
    std::reverse(copies.begin(), copies.end());
    return follows;
}
}  // namespace

CAStepsOutcome stepsOutcome(const OTPassContext& cx, RARNGMNGINF* target, RARNGMNGINF* run, int mode) {
    CAStepsOutcome o;
    RARNGFNCINF* a = target ? target->rarngfnctblp : nullptr;
    RARNGFNCINF* b = run ? run->rarngfnctblp : nullptr;
    RARNGFNCINF* nb = run && run->nexttblp ? run->nexttblp->rarngfnctblp : nullptr;
    o.steps = ca_steps_trial(cx, target, run, mode, &o.stay, [&](int steps, const CATableSave& save) {
        if (steps == CA_STEPS_IDLE) return;
        std::vector<RARNGFNCINF*> put;
        std::unordered_set<const RARNGFNCINF*> made;
        o.copiesOnly = putElsewhere(cx, save, target, run, put, made);
        for (RARNGFNCINF* c : put) o.elsewhere.push_back(stepCopyOf(c, hostOf(c, made)));
        if (steps == CA_STEPS_STAY) o.reach = ca_moved_reach(cx, a, b, nb, mode, o.growth);
    });
    return o;
}

bool stepsFollowPlan(const CACutPlan& plan, const CAStepsOutcome& steps) {
    bool follows = steps.copiesOnly && !steps.elsewhere.empty();
    for (const CAStepCopy& c : steps.elsewhere) follows = follows && plannedCopyFor(plan, c);
    return follows;
}

// Runs the move's literal steps when every copy record they make has a copy
// the cut lays (a planned copy of its literal in the stretch of the record
// it stands behind, for a load of one of its functions) and they leave
// every literal record the tables had where it was; each copy record then
// stands at the place of the record in front of it until the copies are
// laid.  Otherwise the tables are put back: false.  A trial (no move)
// tells it from the one trial of the steps; the move prepares its cut of
// the plan before the steps run, and a preparation that fails refuses it
// with the tables as they were.
bool stepsFollowCut(const OTPassContext& cx, const CACutPlan& plan, RARNGMNGINF* target, RARNGMNGINF* run,
                    RARNGFNCINF* a, RARNGFNCINF* b, int mode, std::vector<RARNGFNCINF*>& copies, CACutMove* move) {
    copies.clear();
    if (!move) return stepsFollowPlan(plan, stepsOutcome(cx, target, run, mode));
    if (!prepareCutMove(cx, *move)) return false;
    CATableSave save;
    ca_save_tables(cx, save);
    ca_steps_on_offsets(cx, a, b, mode, true);
    std::unordered_set<const RARNGFNCINF*> made;
    bool follows = putElsewhere(cx, save, target, run, copies, made) && !copies.empty();
    for (RARNGFNCINF* c : copies) follows = follows && plannedCopyFor(plan, c, hostOf(c, made));
    if (!follows) {
        copies.clear();
        ca_restore_tables(cx, save);
        return false;
    }
    // Until the copies are laid each follows the record it stands behind
    // through the cuts.
    for (RARNGFNCINF* c : copies) c->rarngfnc_org_offset = hostOf(c, made)->rarngfnc_org_offset;
    ca_keep_steps(cx, save);
    return true;
}
}  // namespace caplace

namespace {
// The cut a move that cuts pieces is written with, as its literal steps
// allow it (steps: their one trial, whose records the plans are checked
// against): the cut without copies, else the one with copies; when the
// steps act (copy, carry off or leave literals behind where no cut keeps
// them at the old place) the cut whose copies the steps follow, the cut
// without copies giving way to the one with copies.  False when no cut
// is written so.  For the move (a cut of plan, which it prepares before
// any step runs), the steps have then run on the tables where they act,
// and copies holds the records to be tied to the laid copies; a trial (no
// move) leaves the tables as they were.  With trace the cuts' trials are
// dumped.
bool cutForSteps(const OTPassContext& cx, int code, RARNGMNGINF* target, RARNGMNGINF* run, const RARNG_SCT* t,
                 const CAStepsOutcome& steps, CACutPlan& plan, CACutMove* move, std::vector<RARNGFNCINF*>& copies,
                 bool trace) {
    copies.clear();
    if (steps.steps == CA_STEPS_BROKEN) return false;
    const bool withoutCopies = cutMoveFits(cx, code, target, run, t, plan, trace, false, {});
    if (!withoutCopies && !cutMoveFits(cx, code, target, run, t, plan, trace, true, {})) return false;
    if (steps.steps == CA_STEPS_IDLE) return !move || prepareCutMove(cx, *move);
    const int mode = (code & 0xA) ? 2 : 1;
    RARNGFNCINF* a = target->rarngfnctblp;
    RARNGFNCINF* b = run->rarngfnctblp;
    // The trial's records tell whether the steps follow a plan; the move
    // then runs them for it.
    auto follows = [&] {
        return stepsFollowPlan(plan, steps) && (!move || stepsFollowCut(cx, plan, target, run, a, b, mode, copies, move));
    };
    if (!plan.copies.empty()) return follows();
    // The plan with copies was taken and lays none: no other cut lays any.
    if (!withoutCopies) return false;
    CACutPlan laid;
    if (!cutMoveFits(cx, code, target, run, t, laid, false, true, {}) || laid.copies.empty()) return false;
    plan = laid;
    return follows();
}
}  // namespace

namespace caplace {
void endAtStayingTail(RARNGFNCINF* b, const RARNGFNCINF* a, const RARNGFNCINF* tail) {
    for (RARNGFNCINF* f = b; f && f != a && f->rarngfnc_mngp == b->rarngfnc_mngp; f = f->next_tblp)
        if (!(f->inf & RARNGFNC_LITRTBL) && f->rarngfnc_rarngsub_tblp == tail->rarngfnc_rarngsub_tblp &&
            f->rarngfnc_offset < tail->rarngfnc_offset &&
            f->rarngfnc_offset + f->rarngfnc_size > tail->rarngfnc_offset &&
            // The piece is cut at the tail's place before the pass: only a
            // function that began in front of it there ends at it.
            f->rarngfnc_org_offset < tail->rarngfnc_org_offset) {
            f->rarngfnc_size = tail->rarngfnc_org_offset - f->rarngfnc_org_offset;
            f->rarngfnc_org_size = std::min(f->rarngfnc_org_size, f->rarngfnc_size);
        }
}
}  // namespace caplace

namespace {
// The section whose empty piece records a move takes out of the chain
// while the pieces are laid out: that of the first record whose place may
// change (front: the group in front of the two before the move, pb: the
// one in front of the run's group, a: the target's first record).
RARNG_SCT* sectionLaidOut(const OTPassContext& cx, const RARNGMNGINF* front, const RARNGMNGINF* pb,
                          const RARNGFNCINF* a) {
    auto sectionOfRecord = [](const RARNGFNCINF* f) {
        return f && f->rarngfnc_rarngsub_tblp ? f->rarngfnc_rarngsub_tblp->sub_rarngsct : nullptr;
    };
    const RARNGFNCINF* first = cx.cache.groups ? cx.cache.groups->rarngfnctblp : nullptr;
    if (front && pb) {
        const RARNGFNCINF* f = front->rarngfnctblp;
        const RARNGFNCINF* p = pb->rarngfnctblp;
        if (sectionOfRecord(f) == sectionOfRecord(a))
            first = sectionOfRecord(p) == sectionOfRecord(a)
                        ? (f->rarngfnc_offset <= p->rarngfnc_offset ? f : p)
                        : (pb->nexttblp ? pb->nexttblp->rarngfnctblp : nullptr);
        else
            first = front->nexttblp ? front->nexttblp->rarngfnctblp : nullptr;
    }
    return const_cast<RARNG_SCT*>(sectionOfRecord(first ? first : a));
}

// A move inside one piece keeps each literal copy where its trial in front
// of the literal steps lays it, behind the moved group: behind the joined
// group the copy could lie out of its load's reach, and the piece could no
// longer be written.  The trial relinks run's group next to target's
// (behind it in mode 2, in front in mode 1) and puts it back.
void hostInsideCopies(const OTPassContext& cx, const RARNG_SUB* r, RARNGMNGINF* target, RARNGMNGINF* run,
                      int mode) {
    CAPieceInfo& info = infoOf(cx, r);
    RARNGMNGINF* pb = run->prevtblp;
    relink(cx, mode == 2 ? 2 : 1, target, run);
    CAInsidePlan trial;
    if (placementFits(cx, r, true, &trial))
        for (const CALiteralCopy& c : trial.copies) info.copyHosts[c.load] = blockAt(info, c.lo)->function;
    putBack(cx, run, pb);
}

// The literal steps of a move of run's group next to target's inside one
// piece, run on the tables and settled as the move lays the piece out
// from them (save keeps what puts the tables back), with the empty piece
// records of the section laid out taken out of its chain (returned, for
// ca_put_back_empty_subs once the pieces are laid out).
RARNG_SUB* stepInsideMove(const OTPassContext& cx, RARNGMNGINF* target, RARNGMNGINF* run, int mode,
                          CATableSave& save) {
    RARNGMNGINF* front = target->prevtblp == run ? run->prevtblp : target->prevtblp;
    RARNGMNGINF* pb = run->prevtblp;
    RARNGFNCINF* a = target->rarngfnctblp;
    ca_save_tables(cx, save);
    ca_steps_on_offsets(cx, a, run->rarngfnctblp, mode, true);
    ca_settle_steps(cx, save);
    return ca_take_empty_subs(sectionLaidOut(cx, front, pb, a));
}

// Whether the placement takes the layout of piece r that a move of run's
// group next to target's inside it leaves (with copies of the literals its
// loads no longer reach, or without), asked on the tables as the move's
// own literal steps leave them (the gaps, the literal records and copies
// they make, what lies behind the piece's functions), where the move asks
// it again before it lays the piece out.  The tables and the copies' hosts
// are put back; with trace the trial is dumped.
bool insideMoveTaken(const OTPassContext& cx, const RARNG_SUB* r, RARNGMNGINF* target, RARNGMNGINF* run, int mode,
                     bool copies, bool trace) {
    CAPieceInfo& info = infoOf(cx, r);
    const auto hosts = info.copyHosts;
    hostInsideCopies(cx, r, target, run, mode);
    CATableSave save;
    stepInsideMove(cx, target, run, mode, save);
    const bool fits = placementFits(cx, r, copies);
    if (trace) dumpPieceTrial(cx, r);
    ca_restore_tables(cx, save);
    info.copyHosts = hosts;
    return fits;
}
}  // namespace

int ca_checkfnc(const OTPassContext& cx, const CALLCNTINF* pair, CAStepsOutcome* taken) {
    if (!pair->callcnt_own_posp || !pair->callcnt_child_posp) {
        oc_internal("8800", kSource, __LINE__, "ca_checkfnc()", "sym_pos is NULL");
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return 0;
    }
    const OBSymbol* caller = OBSymbolList::at(pair->callcnt_own_posp);
    const OBSymbol* callee = OBSymbolList::at(pair->callcnt_child_posp);
    if (!caller || !callee || caller == callee) return 0;
    // The callee's group next to the caller's, else the caller's next to
    // the callee's.
    int code = ca_check_place(cx, caller, callee, taken);
    if (code == 0) code = ca_check_place(cx, callee, caller, taken) * 4;
    return code;
}

namespace {
// Whether the grown pieces still fit with the section's pieces in another
// order.
bool grownPiecesFit(const OTPassContext& cx, const RARNG_SCT* t, const std::vector<CAGrownPiece>& grown,
                    const std::vector<OBSectionSub*>& order) {
    if (grown.empty()) return true;
    CASectionOrder& o = orderOf(cx, t);
    const CASectionOrder was = o;
    o.pieces = order;
    o.places = layOut(o.start, order);
    o.moved = true;
    bool fit = true;
    for (const CAGrownPiece& x : grown) fit = fit && placementFits(cx, x.record, true, nullptr);
    o = was;
    return fit;
}
}  // namespace

int ca_check_place(const OTPassContext& cx, const OBSymbol* a, const OBSymbol* b, CAStepsOutcome* taken) {
    RARNGMNGINF *ga = nullptr, *gb = nullptr;
    RARNGFNCINF *fa = nullptr, *fb = nullptr;
    if (!ca_find_fnc_by_symbol(cx, a, &ga, &fa) || !ca_find_fnc_by_symbol(cx, b, &gb, &fb) || ga == gb) return 0;
    const RARNG_SUB* r = fa->rarngfnc_rarngsub_tblp;
    const RARNG_SUB* rb = fb->rarngfnc_rarngsub_tblp;
    if (!r || !rb || r->sub_rarngsct != rb->sub_rarngsct) return 0;
    const bool samePiece = r == rb;
    if (samePiece && !infoOf(cx, r).movable) return 0;
    // Neighbours already: they go on as one group.
    if (ga->nexttblp == gb) {
        ca_merge_mng(cx, ga, gb);
        return 0;
    }
    if (gb->nexttblp == ga) {
        ca_merge_mng(cx, gb, ga);
        return 0;
    }
    if (gb->inf & RARNGMNG_MOVE_NG) return 0;
    const bool trace = ca_traced(107);
    // Behind a's group (code 2), else in front of it (code 1).
    static const int kCodes[2] = {2, 1};
    // Whether the boundary the move would open may be opened: behind a's
    // group, between the last record in front of the next group (literal
    // records of a module passed over) and that group; in front of it,
    // between a's first record and the one in front of it.
    auto opens = [&](int code) {
        if (code == 2) {
            RARNGFNCINF* n = ga->nexttblp ? ga->nexttblp->rarngfnctblp : nullptr;
            RARNGFNCINF* p = n ? caGetPrevFnc(n) : nullptr;
            while (p && (p->inf & RARNGFNC_LTR_MDL)) p = caGetPrevFnc(p);
            return ca_can_split(p, n) != 0;
        }
        return ca_can_split(caGetPrevFnc(ga->rarngfnctblp), ga->rarngfnctblp) != 0;
    };
    // The trial placement of the tables (the records' virtual offsets): the
    // growth the move brings to the section, which its start group and its
    // memory space must still hold.
    auto grows = [&](int code) {
        const uint32_t growth = ca_trial_arrange(cx, ga, gb, code);
        return growth == 0 || ca_check_section_growth(cx, growth, r->sub_rarngsct->sct_clp) != 0;
    };
    // What the move's literal steps would do to the records: a move that
    // leaves literal records of the moved group behind is tried first as a
    // cut that keeps their bytes at the old place (taken only when the
    // trial of the tables keeps every load and branch of the section in
    // reach).
    if (!samePiece) {
        // After a move inside a piece that grew it, the section's pieces
        // move whole where that piece still fits; a cut's trial lays out
        // the growth itself.
        const std::vector<CAGrownPiece> grown = grownPieces(cx, r->sub_rarngsct);
        if (trace) dumpTargetSection(cx, r->sub_rarngsct, nullptr);
        // A move of whole pieces, else one that cuts a piece, else one that
        // also copies literals for the loads a cut parts from them and grows
        // the section.
        for (int code : kCodes) {
            if (!opens(code) || !grows(code)) continue;
            // One trial of the steps for every way the move may be written,
            // and for the move.
            CAStepsOutcome steps = stepsOutcome(cx, ga, gb, code);
            std::vector<OBSectionSub*> order;
            CACutPlan kept, plan;
            std::vector<RARNGFNCINF*> copies;
            // Whole pieces keep their literals in their blocks: only a move
            // whose steps change nothing is made so.
            if ((steps.steps == CA_STEPS_IDLE && pieceMoveFits(cx, code, ga, gb, r->sub_rarngsct, order, trace) &&
                 grownPiecesFit(cx, r->sub_rarngsct, grown, order)) ||
                (steps.steps == CA_STEPS_IDLE && grown.empty() &&
                 unitMoveFits(cx, code, ga, gb, r->sub_rarngsct, nullptr)) ||
                (steps.steps == CA_STEPS_STAY && stayCutFits(cx, code, ga, gb, r->sub_rarngsct, steps, trace, kept)) ||
                cutForSteps(cx, code, ga, gb, r->sub_rarngsct, steps, plan, nullptr, copies, trace)) {
                if (taken) *taken = std::move(steps);
                return code;
            }
        }
        return 0;
    }
    if (trace) dumpTargetSection(cx, r->sub_rarngsct, r);
    // Without copies, else with copies of the literals that loads no longer
    // reach.
    // A move inside one piece puts the run at a place inside that piece: in
    // front of a's group where its first record lies there, behind it where
    // its last does.  A group that earlier moves merged with neighbours of
    // other pieces would otherwise take the run behind or in front of the
    // other piece's code.
    auto inside = [&](int code) {
        const RARNGFNCINF* at = code == 2 ? ca_last_fnc_of_mng(ga) : ga->rarngfnctblp;
        return at && at->rarngfnc_rarngsub_tblp == r;
    };
    if (groupMovable(gb, r))
        for (int code : kCodes) {
            if (!inside(code) || !opens(code) || !grows(code)) continue;
            // Steps that leave the records broken make no move.
            CAStepsOutcome steps;
            steps.steps = ca_literal_steps_outcome(cx, ga, gb, code, &steps.stay);
            if (steps.steps == CA_STEPS_BROKEN) continue;
            for (bool copies : {false, true}) {
                const bool fits = insideMoveTaken(cx, r, ga, gb, code, copies, trace && !copies);
                if (fits) {
                    if (taken) *taken = std::move(steps);
                    return code;
                }
            }
        }
    placeBlocks(cx, r, infoOf(cx, r));
    return 0;
}

int ca_move_func(const OTPassContext& cx, const OBSymbol* caller, const OBSymbol* callee, int code,
                 const CAStepsOutcome* taken) {
    // The groups and first members of both.
    RARNGMNGINF *gc = nullptr, *ge = nullptr;
    RARNGFNCINF *fc = nullptr, *fe = nullptr;
    if (!ca_find_fnc_by_symbol(cx, caller, &gc, &fc) || !ca_find_fnc_by_symbol(cx, callee, &ge, &fe)) return 0;
    // The roles: the run's group goes in front of the target's records (mode
    // 1) or behind them (mode 2).
    const int mode = (code & 0xA) ? 2 : 1;
    RARNGMNGINF *target = nullptr, *run = nullptr;
    rolesOf(code, gc, ge, target, run);
    RARNGFNCINF* a = target->rarngfnctblp;
    RARNGFNCINF* b = run->rarngfnctblp;
    if (!a || !b || target == run) return 0;
    // What the move does to the link's pieces, as its trial found it: the
    // blocks of one piece in a new order, whole pieces in a new order, or
    // pieces cut and their stretches in a new order.
    const RARNG_SUB* r = fc->rarngfnc_rarngsub_tblp;
    const RARNG_SCT* t = r->sub_rarngsct;
    const bool samePiece = r == fe->rarngfnc_rarngsub_tblp;
    // The literal records that stay behind, as the decision took them, from
    // the one trial of the move's steps (the decision's).
    const CAStepsOutcome steps = taken ? *taken : stepsOutcome(cx, target, run, mode);
    std::vector<RARNGFNCINF*> stay = steps.stay;
    std::vector<OBSectionSub*> order;
    CACutPlan plan;
    if (samePiece && steps.steps == CA_STEPS_BROKEN) return 0;
    const bool whole =
        !samePiece && steps.steps == CA_STEPS_IDLE && pieceMoveFits(cx, code, target, run, t, order, false);
    // One unit's code of a piece of several units' code, laid out unit by
    // unit: its records take their places once the groups are relinked.
    CAUnitPlan unitPlan;
    const bool unit = !samePiece && !whole && steps.steps == CA_STEPS_IDLE && grownPieces(cx, t).empty() &&
                      unitMoveFits(cx, code, target, run, t, &unitPlan);
    const bool cut = !samePiece && !whole && !unit;
    // A cut that keeps the records that stay at the old place: its plan.
    if (!(cut && steps.steps == CA_STEPS_STAY && stayCutFits(cx, code, target, run, t, steps, false, plan)))
        stay.clear();
    // The groups around the two before the move.
    RARNGMNGINF* front = target->prevtblp == run ? run->prevtblp : target->prevtblp;
    RARNGMNGINF* pb = run->prevtblp;
    // The cut is prepared from its plan before any literal step runs, so
    // that a preparation that fails refuses the move with the tables as
    // they were.  A cut whose steps copy or carry off literals, or leave
    // some behind where no cut keeps them at the old place, runs them here,
    // where the cut lays a copy for each record they copy, carry off or
    // leave (the records are tied to those once laid).
    std::vector<RARNGFNCINF*> copies;
    CACutMove cuts{t, &plan, {}, {}, {}, 0, 0, {}};
    if (cut && !(stay.empty() ? cutForSteps(cx, code, target, run, t, steps, plan, &cuts, copies, false)
                              : prepareCutMove(cx, cuts)))
        return 0;
    const bool followed = !copies.empty();
    RARNG_SUB* empty = nullptr;
    if (samePiece) {
        // A move inside one piece: its blocks laid out in the new order, as
        // the literal steps leave the records (each literal record where its
        // block puts it).  A layout the placement does not take on those
        // tables is never made: the move is undone before anything of it is
        // laid out, and the groups stay apart.
        CAPieceInfo& info = infoOf(cx, r);
        const auto hosts = info.copyHosts;
        hostInsideCopies(cx, r, target, run, mode);
        CATableSave save;
        empty = stepInsideMove(cx, target, run, mode, save);
        CAInsidePlan plan;
        if (!placementFits(cx, r, true, &plan)) {
            ca_restore_tables(cx, save);
            info.copyHosts = hosts;
            placeBlocks(cx, r, info);
            return 0;
        }
        ca_keep_tables(cx, save);
        for (const CALiteralCopy& c : plan.copies) info.copyHosts[c.load] = blockAt(info, c.lo)->function;
        setOffsets(cx, r, info);
    } else {
        // The literal steps run on every move, and the pieces are laid out
        // as they leave the records: a cut that keeps the records that stay
        // at the old place, and a cut whose copies hold the records the
        // steps copied (which ran them above).  The empty piece records of
        // the section laid out stay out of its chain meanwhile.
        if (!followed) ca_move_steps(cx, a, b, mode);
        empty = ca_take_empty_subs(sectionLaidOut(cx, front, pb, a));
    }
    size_t records = 0;
    for (const RARNG_SUB* x = t->rangsub_tblp; x; x = x->sub_nexttblp) ++records;
    // The seams: the pieces cut where the trial planned it (a move inside a
    // piece or of whole pieces cuts none).
    cx.cache.cutPieceAt = [&](RARNG_SUB* piece, RARNGFNCINF* at) {
        return cut ? cutAtSeam(cx, cuts, piece, at) : nullptr;
    };
    ca_split_subs_at_seams(cx, a, b, pb);
    cx.cache.cutPieceAt = nullptr;
    // The records that stayed stand behind the group in front of the run's
    // old place, and their bytes with them: the tail of the run's stretch
    // that holds them is cut off the run's piece record.
    if (!stay.empty()) {
        RARNGFNCINF* tail = stay.front();
        for (RARNGFNCINF* f : stay)
            if (f->rarngfnc_rarngsub_tblp == tail->rarngfnc_rarngsub_tblp &&
                f->rarngfnc_org_offset < tail->rarngfnc_org_offset)
                tail = f;
        // A function of the run whose body held them (its pool) ends where
        // they begin.
        endAtStayingTail(b, a, tail);
        if (cutAtSeam(cx, cuts, tail->rarngfnc_rarngsub_tblp, tail)) {
            ca_relink_sub_chain(tail);
            ca_relink_sub_chain(b);
        }
    }
    size_t now = 0;
    for (const RARNG_SUB* x = t->rangsub_tblp; x; x = x->sub_nexttblp) ++now;
    if (cuts.made != cuts.planned || now != records + cuts.made) {
        oc_internal("8809", kSource, __LINE__, "ca_split_subs_at_seams()", "Piece records not cut at the seams");
        return 0;
    }
    // The pieces' places, and the records' in them.
    if (cut) order = finishCutMove(cx, cuts);
    for (RARNGFNCINF* c : copies)
        if (!tieCopyRecord(c, cuts.laid)) {
            oc_internal("8809", kSource, __LINE__, "ca_move_func()", "Literal copy not laid");
            return 0;
        }
    if (whole || cut) commitPieceOrder(cx, t, order);
    if (unit) commitUnitPlan(cx, t, unitPlan);
    // The literal loads of the section know their functions and literals
    // in the new order.
    if (ca_kx_target(cx)) ca_recalc_mov_disp_section(cx, t->sct_clp);
    ca_put_back_empty_subs(empty);
    return 1;
}

void ca_dbg_Separator(const char* routine, int which) {
    if (!ca_traced(1)) return;
    printf(which == 0 ? "vvvvvvvvvvvv ============ ============ ============ %s\n"
                      : "^^^^^^^^^^^^ ============ ============ ============ %s\n",
           routine);
}

void ca_dbg_FncAddr(const OTPassContext& cx) {
    for (const RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp) {
        printf("---  StaAddr    Size       EndAddr    ----\n");
        for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            const RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
            const RARNG_SCT* t = r ? r->sub_rarngsct : nullptr;
            if (!t) continue;
            uint32_t before = t->org_sct_addr + r->rang_sub_org_off + f->rarngfnc_org_offset;
            uint32_t after = t->sct_addr + f->rarngfnc_offset;
            printf("ORG  0x%08x 0x%08x 0x%08x psub[0x%s] ", before, f->rarngfnc_org_size,
                   before + f->rarngfnc_org_size, ca_pointer_text(r));
            printf("sub_pos[0x%s]", ca_pointer_text(r->sub_pos));
            printf("%s", (f->inf & RARNGFNC_LITRTBL) ? " LTR " : " FNC ");
            printf("%s", (f->inf & RARNGFNC_OBJ_C) ? " C/C++\n" : " ASM\n");
            printf("NEW  0x%08x 0x%08x 0x%08x psub[0x%s] ", after, f->rarngfnc_size, after + f->rarngfnc_size,
                   ca_pointer_text(r));
            printf("sub_pos[0x%s]\n", ca_pointer_text(r->sub_newpos));
        }
    }
}

void ca_dbg_Relocation(const OTPassContext& cx) {
    OBRelocationList* list = cx.tables.m_relocations;
    const OBLinkModel* model = cx.tables.m_model;
    for (uint32_t i = 0; list && model && i < list->getCount(); ++i) {
        OBRelocation rel = list->get(i);
        const OBSectionSub* piece = rel.piece() ? SUB_AT(rel.piece()) : nullptr;
        const OBSection* section = piece ? piece->m_owner : nullptr;
        const char* pieceName = piece ? model->m_sectionNames.getStringPtr(piece->m_name) : nullptr;
        CMPosition symbol = rel.term(0).m_symbol;
        printf("nSecAddr[0x%08x],nSubAddr[0x%08x],nRelOff[0x%08x],SubName[%s],SymName[%s]\n",
               section ? section->m_address : 0, piece ? piece->m_address : 0, rel.offset(),
               pieceName ? pieceName : "", symbol ? nameAt(symbol) : "");
    }
}

void ca_dbg_SectionSubs(const OTPassContext& cx) {
    const OBLinkModel* model = cx.tables.m_model;
    for (CMPosition q = model ? model->m_sections.m_sections.getHeadPosition() : nullptr; q; q = q->m_next) {
        oc_poll();
        const auto* section = static_cast<const OBSection*>(q->m_data);
        if (!section) continue;
        const char* name = model->m_sectionNames.getStringPtr(section->m_name);
        printf("SECTION : %s\n", name ? name : "");
        printf("    OFFSET     SIZE       SUB(pos)   SUB(class) OPT_SUB    OBJ\n");
        for (CMPosition p = section->m_pieces.getHeadPosition(); p; p = p->m_next) {
            const auto* piece = static_cast<const OBSectionSub*>(p->m_data);
            if (!piece) continue;
            const SCT_SUB_OPT* o = oc_subOptHead(piece);
            printf("    0x%08x 0x%08x 0x%s ", piece->m_address, piece->m_size, ca_pointer_text(p));
            printf("0x%s ", ca_pointer_text(piece));
            printf("0x%s ", ca_pointer_text(o));
            printf("0x%s\n", ca_pointer_text(piece->m_object));
            // The piece's further optimizer records, one line each.
            for (o = o ? o->sub_opt_nexttblp : nullptr; o; o = o->sub_opt_nexttblp)
                printf("                                                     0x%s\n", ca_pointer_text(o));
            if (ca_traced(260) && piece->m_object) ex_HexDump(piece->m_object->data(), piece->m_object->getSize());
        }
    }
}

void ca_dbg_obobsub(const OTPassContext& cx) {
    printf("======= ca_dbg_obobsub ======= start\n");
    const OBLinkModel* model = cx.tables.m_model;
    for (CMPosition p = model ? model->m_pieces.m_pieces.getHeadPosition() : nullptr; p; p = p->m_next) {
        oc_poll();
        const OBSectionSub* piece = OBSectionSubList::at(p);
        if (!piece) continue;
        const char* name = model->m_sectionNames.getStringPtr(piece->m_name);
        printf("    Addr[0x%08x],Size[0x%08x],(%02x,%02x),pos[0x%s],", piece->m_address, piece->m_size,
               piece->m_romLink & 0xFF, piece->m_ramLink & 0xFF, ca_pointer_text(p));
        printf("class[0x%s],[%s]\n", ca_pointer_text(piece), name ? name : "");
        for (const SCT_SUB_OPT* o = oc_subOptHead(piece); o; o = o->sub_opt_nexttblp) {
            const auto* op = o->sub_opt_obobsub_posp
                                 ? static_cast<const OBObjectSectionSub*>(o->sub_opt_obobsub_posp->m_data)
                                 : nullptr;
            printf("    OBSUBPs[0x%s],Addr[0x%08x],Size[0x%08x],\n\n", ca_pointer_text(o->sub_opt_obobsub_posp),
                   op ? op->m_offset : 0, op ? op->m_size : 0);
        }
    }
    printf("======= ca_dbg_obobsub ======= end  \n");
}
