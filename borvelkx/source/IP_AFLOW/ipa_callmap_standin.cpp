/*
 * Stand-in for the call and return mapping of regions until it is built:
 * the callee's summary is not translated, so a call is taken to possibly
 * read and write every global and every array and scalar of the caller
 * that takes part in the analysis, to certainly write nothing and to leave
 * no known value.  The whole-program answers for calls without a summary
 * are the real ones.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IP_AFLOW/ipa_convert.h"
#include "IP_AFLOW/ipa_intra_node.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_DFLOW/ipd_object_mgr.h"

namespace ipa {

namespace {

bool global(const IP_Object* v)
{
    return v->Key.Scope == IPD_SCOPE_PROGRAM || v->Key.Scope == IPD_SCOPE_FILE || v->Key.Scope == IPD_SCOPE_MODULE;
}

/* every global record, then with_caller the records of the current
 * function's Objects */
template <typename F> void each_record(bool with_caller, F f)
{
    for (IP_Object* v = IPD_First_IP_Object(); v; v = v->Next)
        if (global(v)) f(v);
    if (!with_caller) return;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (auto* v = static_cast<IP_Object*>(o->IP_Object); v && !global(v)) f(v);
}

/* the set of every array of the records, whole */
rgnset* whole_arrays(bool with_caller)
{
    rgnset* s = gemptyrgnset;
    ar_hold(s);
    each_record(with_caller, [&](IP_Object* v) {
        if (!(v->Flags & IPO_IsArray) || !IPA_Object_Info_Of(v)) return;
        rgnset* one = ar_rgnset_new1(IPA_Hindx_To_Rgnwid(IPA_Make_Hindx_Of_Whole_Object(v)));
        ar_hold(one);
        ar_adds_to(&s, one);
        ar_release(one);
        ar_rgnset_del0ref(one);
    });
    ar_release(s);
    return s;
}

reflist* scalars(bool with_caller)
{
    reflist* l = ar_varlist_new();
    each_record(with_caller, [&](IP_Object* v) {
        if (!(v->Flags & IPO_IsArray) && IPA_Object_Info_Of(v)) mrlput(l, v);
    });
    return l;
}

} // namespace

reflist* IPA_All_Global_Scalars() { return scalars(false); }

rgnset* IPA_All_Global_Arrays() { return whole_arrays(false); }

rgnset* IPA_Map_Callee_Rgnset(rgnset* callee, CGCallSite* site, int kind)
{
    (void)callee;
    (void)site;
    if (kind == 6) return gemptyrgnset;
    return whole_arrays(true);
}

reflist* IPA_Map_Callee_Asgn_List(reflist* callee, CGCallSite* site)
{
    (void)callee;
    (void)site;
    return gemptyasgnlist;
}

reflist* IPA_Map_Callee_Var_List(reflist* callee, CGCallSite* site)
{
    (void)callee;
    (void)site;
    return scalars(true);
}

} // namespace ipa
