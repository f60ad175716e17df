/*
 * Stand-in for the call and return mapping of regions until it is built:
 * the callee's summary is not translated, so a call is taken to possibly
 * read and write every global and every array and scalar of the caller
 * that takes part in the analysis, to certainly write nothing and to leave
 * no known value.  The whole-program answers for calls without a summary
 * are the real ones.
 */
#include "IP_AFLOW/ipa_convert.h"
#include "IP_AFLOW/ipa_intra_node.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_FRAME/fw_common.h"

namespace ipa {

namespace {

bool global(const IP_Object* v)
{
    return v->Key.Scope == IPD_SCOPE_PROGRAM || v->Key.Scope == IPD_SCOPE_FILE || v->Key.Scope == IPD_SCOPE_MODULE;
}

/* every global record, and those of the caller's own variables (the
 * records outlive the caller's unit, which the propagations do not map) */
template <typename F> void each_record(const CG_Node* caller, F f)
{
    for (IP_Object* v = IPD_First_IP_Object(); v; v = v->Next)
        if (global(v) || (caller && v->Key.Proc == caller)) f(v);
}

/* the set of every array of the records, whole */
rgnset* whole_arrays(const CG_Node* caller)
{
    rgnset* s = gemptyrgnset;
    ar_hold(s);
    each_record(caller, [&](IP_Object* v) {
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

reflist* scalars(const CG_Node* caller)
{
    reflist* l = ar_varlist_new();
    each_record(caller, [&](IP_Object* v) {
        if (!(v->Flags & IPO_IsArray) && IPA_Object_Info_Of(v)) mrlput(l, v);
    });
    return l;
}

/* the procedure whose variables the call may reach: a secondary entry's
 * variables are those of its procedure */
const CG_Node* caller_of(const CGCallSite* site)
{
    CG_Node* caller = site && site->edge ? site->edge->caller : nullptr;
    return caller && IPD_Primary_Of ? IPD_Primary_Of(caller) : caller;
}

} // namespace

reflist* IPA_All_Global_Scalars() { return scalars(nullptr); }

rgnset* IPA_All_Global_Arrays() { return whole_arrays(nullptr); }

rgnset* IPA_Map_Callee_Rgnset(rgnset* callee, CGCallSite* site, int kind)
{
    (void)callee;
    if (kind == 6) return gemptyrgnset;
    return whole_arrays(caller_of(site));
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
    return scalars(caller_of(site));
}

} // namespace ipa
