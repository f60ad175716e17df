/*
 * Questions the statement walk asks of the data-flow references of a
 * variable before it turns a byte operation on a static variable into a
 * memory-direct one: whether the variable is defined in the scope at all,
 * whether it has one definition that really stores a value, and whether what
 * its definitions feed is only memory.  The references that a call, an inline
 * sequence or a memory access leaves on a variable (its dummies and memory
 * references) stand for the memory itself and count as neither definition
 * nor use here.
 */
#include <initializer_list>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"

namespace {

const ILNode* true_ref_of(const ILNode* r)
{
    const RefPoint* rp = RP(r);
    return rp && rp->TrueRefPoint ? rp->TrueRefPoint : r;
}

bool is_third_operand_of(const ILNode* r, std::initializer_list<int32_t> kinds)
{
    const ILNode* p = r ? IL_Parent(r) : nullptr;
    if (!p)
        return false;
    for (const int32_t k : kinds)
        if (IL_Kind(p) == k)
            return IL_Op(p, 3) == r;
    return false;
}

/* Calls f on every reference of o, an omitted RefBlock read through the
 * dummy RefBlock that stands for it; stops at the first f that is true. */
template <class F> bool any_reference(const Object* o, F f)
{
    for (const RefBlock* listed = o ? o->RefBlocks : nullptr; listed; listed = listed->NextRefBlockOfObject) {
        const RefBlock* rb = listed;
        if (RB_Is(rb, RBF_RefPointIsOmitted) && rb->RefBlockOfDummy)
            rb = rb->RefBlockOfDummy;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            if (f(r))
                return true;
    }
    return false;
}

bool memory_stand_in(const ILNode* r) { return RA_IsDummyCallOrMemRef(r) || RA_IsMemAccessRef(r); }

bool is_opt_id(const ILNode* v, const char* what)
{
    if (v && IL_Kind(v) == IL_LIL_OPT_ID && RP(v))
        return true;
    LogicalError(__FILE__, __LINE__, 1, what, nullptr);
}

/* The same variable: two optimizer leaves of one symbol. */
bool same_variable(const ILNode* a, const ILNode* b)
{
    if (!a || !b || IL_Kind(a) != IL_Kind(b) || IL_Kind(a) != IL_LIL_OPT_ID)
        return false;
    const DictSymbol* s = RA_SymbolOfLeaf(a);
    return s && s == RA_SymbolOfLeaf(b);
}

} // namespace

bool RA_IsDummyCallOrMemRef(const ILNode* r)
{
    r = r ? true_ref_of(r) : nullptr;
    return r && RP(r) && RP_Type(RP(r)) == DUMMY_REF &&
           is_third_operand_of(r, {IL_MACHINE_CALL, IL_LIL_MAC, IL_SYS_CODE, IL_MEM_DIRECT, IL_LOAD, IL_STORE});
}

bool RA_IsMemAccessRef(const ILNode* r)
{
    r = r ? true_ref_of(r) : nullptr;
    return r && is_third_operand_of(r, {IL_LOAD, IL_STORE, IL_LIL_MEM, IL_MEM_DIRECT});
}

bool RA_IsSoleTempDef(const ILNode* t)
{
    if (!t || IL_Kind(t) != IL_LIL_OPT_TEMP || !RP(t)) {
        LogicalError(__FILE__, __LINE__, 1, "RA_IsSoleTempDef: the node is not a LIL_OPT_TEMP", nullptr);
        return false;
    }
    if (RP_Is(RP(t), RF_HasDependenceToOutside))
        return false;
    return !any_reference(RP(t)->Object, [&](const ILNode* r) {
        return r != t && IL_Kind(r) == IL_LIL_OPT_TEMP && RP_Kind(RP(r)) == REF_DEFINE && isSameLeaf(r, t);
    });
}

bool RA_IsNeverDefinedId(const ILNode* v)
{
    if (!is_opt_id(v, "RA_IsNeverDefinedId: the variable is not a LIL_OPT_ID"))
        return false;
    if (RP_Is(RP(v), RF_HasDependenceToOutside))
        return false;
    return !any_reference(RP(v)->Object, [&](const ILNode* r) { return RP_IsDef(RP(r)) && same_variable(r, v); });
}

bool RA_HasSingleRealDef(const ILNode* v)
{
    if (!is_opt_id(v, "RA_HasSingleRealDef: the variable is not a LIL_OPT_ID"))
        return false;
    int32_t real = 0;
    any_reference(RP(v)->Object, [&](const ILNode* r) {
        if (RP_IsDef(RP(r)) && !memory_stand_in(r))
            ++real;
        return real > 1;
    });
    return real <= 1;
}

bool RA_DefsFeedOnlyMemoryRefs(const ILNode* v)
{
    if (!is_opt_id(v, "RA_DefsFeedOnlyMemoryRefs: the variable is not a LIL_OPT_ID"))
        return false;
    const Object* o = RP(v)->Object;
    if (o && o == Dflow_SideEffectObject())
        LOGICAL_ERROR(1, "RA_DefsFeedOnlyMemoryRefs: a dummy variable has no dependence");
    return !any_reference(o, [](const ILNode* r) {
        if (!RP_IsDef(RP(r)) || memory_stand_in(r))
            return false;
        for (const Dependence* d = RP(r)->DependenceList; d; d = d->Next)
            if (d->OppositeSide && !memory_stand_in(d->OppositeSide))
                return true;
        return false;
    });
}

int32_t RA_UseCount(const ILNode* t)
{
    int32_t uses = 0;
    any_reference(t && RP(t) ? RP(t)->Object : nullptr, [&](const ILNode* r) {
        uses += RP_IsUse(RP(r)) ? 1 : 0;
        return false;
    });
    return uses;
}
