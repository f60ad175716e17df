/*
 * Region sets, assignment lists and region information over all iterations
 * of a loop node.  The exposed uses need care: a use one iteration exposes
 * may be covered by what an earlier iteration wrote, so only the first
 * iteration's uses, those the current iteration does not cover one and two
 * iterations on, and those no earlier iteration covers count.
 */
#include <vector>

#include "BackMain/logical_error.h"
#include "IP_AFLOW/ipa_extend.h"
#include "IP_AFLOW/ipa_intra_node.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_AFLOW/ipa_subst.h"
#include "IP_FRAME/fw_cfs.h"

namespace ipa {

namespace {

IPA_Info* loop_info(CFS_NODE* loop)
{
    if (!loop || loop->type != CFS_LOOP || !loop->loop_info || !loop->loop_info->ipa_info)
        LogicalError("IP_AFLOW/ar_extend", __LINE__, 1, "ar_extend_biv", nullptr);
    return static_cast<IPA_Info*>(loop->loop_info->ipa_info);
}

/* the sets made on the way, let go together at the end */
struct Garbage {
    std::vector<rgnset*> sets;
    rgnset* keep(rgnset* s)
    {
        ar_hold(s);
        sets.push_back(s);
        return s;
    }
    ~Garbage()
    {
        for (rgnset* s : sets) {
            ar_release(s);
            ar_rgnset_del0ref(s);
        }
    }
};

void replace(rgnset** slot, rgnset* s)
{
    ar_hold(s);
    rgnset* old = *slot;
    *slot = s;
    if (old) {
        ar_release(old);
        ar_rgnset_del0ref(old);
    }
}

rgnset* ar_euse_extend(rgnset* a, rgnset* b, reflist* values, CFS_NODE* loop, reflist* first, reflist* vars, Garbage& g)
{
    rgnset *a_out = nullptr, *a_in = nullptr;
    ar_split(a, b, &a_out, &a_in);
    g.keep(a_out);
    g.keep(a_in);
    rgnset* e1 = g.keep(ar_substs(a_in, first, gemptyvarlist));
    rgnset* s = g.keep(ar_substs(a_in, values, vars));
    rgnset* d = g.keep(ar_diffs(s, b));
    rgnset* e2 = g.keep(ar_substs(d, first, gemptyvarlist));
    rgnset* s2 = g.keep(ar_substs(d, values, vars));
    rgnset* kp = g.keep(ar_extends(b, loop, 1, vars, 1));
    rgnset* d2 = g.keep(ar_diffs(s2, kp));
    rgnset* e3 = g.keep(ar_extends(d2, loop, 2, vars, 0));
    rgnset* u = g.keep(ar_adds(e1, e2));
    rgnset* x = g.keep(ar_extends(a_out, loop, 0, vars, 0));
    rgnset* r = g.keep(ar_adds(u, e3));
    return ar_adds(x, r);
}

} // namespace

rgnset* ar_extends(rgnset* set, CFS_NODE* loop, int32_t k, reflist* vars, int32_t mode)
{
    IPA_Info* info = loop_info(loop);
    if (!ar_rgnwidlist_sorted(set)) LogicalError("IP_AFLOW/ar_rset", __LINE__, 1, "ar_extends", nullptr);
    ar_extend_biv_info(info, k, vars, mode);
    reflist* body_values = info->lrgninf1 && info->lrgninf1->lvval ? info->lrgninf1->lvval : gemptyasgnlist;
    ar_listdesc out;
    for (ar_cell* c = set->lrgnwidlist; c; c = c->next) {
        auto* w = static_cast<rgnwid*>(c->elem);
        IPA_Object_Info* oi = IPA_Object_Info_Of(w->lvarray);
        gdimrlulist = oi && oi->ldimrlus ? oi->ldimrlus : gunkrlulist;
        rgnexp* e = ar_extend_rgnexp(w->lrgnexp, info, body_values, vars);
        gdimrlulist = gunkrlulist;
        ar_list_append(out, ar_remake_rgnwid(w, e->wflags, w->lvarray, e));
    }
    return ar_remake_rgnset(set, ar_list_flags(out.lhead), out);
}

reflist* ar_asgn_extends(reflist* list, CFS_NODE* loop, int32_t k, reflist* vars, int32_t mode)
{
    IPA_Info* info = loop_info(loop);
    ar_extend_biv_info(info, k, vars, mode);
    if ((!info->lextexit || info->lextexit->wcount == 0) && (!vars || vars->wcount == 0)) return list;
    /* a variable the loop changes and the exit list gives no value has
     * none after the loop */
    ar_listdesc out;
    for (ar_cell* c = list ? list->lhead : nullptr; c; c = c->next)
        if (asgn* x = ar_extend_asgn(static_cast<asgn*>(c->elem), info, vars)) ar_list_append(out, x);
    return ar_remake_reflist(list, TASGN, out);
}

asgn* ar_extend_asgn(asgn* a, IPA_Info* info, reflist* vars) { return ar_asgn_subst(a, info->lextexit, vars); }

void ar_rgninf_loop(rgninf* body, CFS_NODE* loop, rgninf* out)
{
    IPA_Info* info = loop_info(loop);
    if (!info->lmaininit) {
        biv* b = info->wmainbiv;
        info->lmaininit = b && b->linit ? ar_reflist_new1(TASGN, ar_asgn_new(0, b->lvvar, b->linit, nullptr, nullptr))
                                        : gemptyasgnlist;
        ar_hold(info->lmaininit);
    }
    reflist* v = body->lvmod ? body->lvmod : gemptyvarlist;
    replace(&out->lrkill, ar_extends(body->lrkill, loop, 0, v, 0));
    replace(&out->lrmod, ar_extends(body->lrmod, loop, 0, v, 0));
    replace(&out->lruse, ar_extends(body->lruse, loop, 0, v, 0));
    Garbage g;
    rgnset* reuse = ar_euse_extend(body->lreuse, body->lrkill, body->lvval ? body->lvval : gemptyasgnlist, loop,
                                info->lmaininit, v, g);
    replace(&out->lreuse, reuse);
}

} // namespace ipa
