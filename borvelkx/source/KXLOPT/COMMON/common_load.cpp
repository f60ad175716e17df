/*
 * Common load: the loads of a variable kept in memory that repeat a load of
 * the same variable at the same frame address, with nothing that may change
 * the variable between, read the value of the first.  The pass only picks
 * the loads; the partial-redundancy engine on LIL decides which of them are
 * redundant, where a load must be added and how each is rewritten.
 *
 * A candidate is a load through a frame base (BASE_ADDRESS) at a constant
 * displacement that names its variable (LIL_OPT_ID): the value is then the
 * variable's own, and the engine's kills are the variable's definitions, its
 * aliases' among them, and the calls.  A 64-bit integer is a pair of words:
 * each word that the data flow follows as a piece of its own is offered, and
 * the whole variable only under lopt,mode64bit, where one load reads it.
 */
#include <cstdio>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MOPT/moptlil.h"
#include "Option/kx_option.h"

#define COMMON_LOAD_SOURCE "KXLOPT/COMMON/common_load"

namespace {

[[noreturn]] void load_error(int line, const char* text) { LogicalError(COMMON_LOAD_SOURCE, line, 1, text, nullptr); }

bool is_wide_integer(const DictSymbol* s)
{
    const int32_t code = Attr_ToAttrCode(Sym_Type(s), s->Attribute);
    return (code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8) && Sym_DeclaredType(s) != DT_POINTER &&
           !Sym_Is(s, TI_IS_STRUCT) && !Sym_Is(s, TI_IS_UNION);
}

/* A load of the variable's frame slot.  An access marked as a pointer or a
 * structure access is taken whatever its type; an extended-precision value
 * is not (its load is a runtime copy, not one instruction). */
bool is_candidate(const ILNode* load)
{
    if (IL_Kind(load) != IL_LOAD)
        return false;
    const ILNode* base = IL_Op(load, 1);
    const ILNode* disp = IL_Op(load, 2);
    const ILNode* var = IL_Op(load, 3);
    if (!base || IL_Kind(base) != IL_BASE_ADDRESS || !disp || IL_Kind(disp) != IL_IMMEDIATE || !var ||
        IL_Kind(var) != IL_LIL_OPT_ID)
        return false;
    const bool special = (IL_GetNodeType(load).TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE)) != 0;
    return special || lilGetNodeAttr(load) != ATTR_FLOAT_16;
}

/* Every use of the Object that a candidate load reads goes to the engine. */
void offer_object(const Object* o)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        /* an omitted RefBlock stands for call dummies, none a load's operand */
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            continue;
        for (ILNode* ref = rb->FirstRefPoint; ref; ref = RP(ref)->NextRef) {
            const RefPoint* r = RP(ref);
            /* the alias and dummy references stand beside the tree: only a
             * reference in it is an operand of a load */
            if (RP_Kind(r) != REF_USE || (RP_Type(r) != TRUE_REF && RP_Type(r) != PARTIAL_REF))
                continue;
            ILNode* parent = IL_ParentThroughLinks(ref);
            if (!parent)
                load_error(__LINE__, "a reference has no parent node");
            if (IL_Op(parent, 3) == ref && is_candidate(parent))
                putSubexpToPRE(parent);
        }
    }
}

/* The pieces of a divided Object, each a word the data flow follows alone. */
void offer_pieces(const Object* o)
{
    for (const Object* p = o->SameStructChain; p; p = p->SameStructChain)
        if (p->Parent == o && Obj_Is(p, OF_IsPseudoMember))
            offer_object(p);
}

} // namespace

void CommonLoad(void)
{
    if (!current_function)
        return;
    initialPREinLIL();
    for (DictSymbol* s = current_function->AutoSymbolList; s; s = s->Next) {
        const Object* o = static_cast<const Object*>(s->OptInfo);
        if (!o)
            continue;
        if (!is_wide_integer(s))
            offer_object(o);
        else if (opt_lopt_mode64bit)
            offer_object(o);
        else if (Obj_Is(o, OF_IsPartitioned))
            offer_pieces(o);
    }
    if (runPREinLIL() && opt_lopt_verbose)
        std::printf("LOAD commonization was performed.\n");
    terminatePREinLIL();
}
