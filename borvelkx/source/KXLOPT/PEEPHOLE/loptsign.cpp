/*
 * Sign-extension removal after allocation.  A sign extension
 * x := SIGN_EXTEND(y) of a byte or a halfword, or a sign-extending EXTRACT
 * of as many low bits, goes when no bit it changes
 * is read: every use of x reads at most the extension's width of low bits,
 * or y already holds that extension (a sign-extending load of the width,
 * seen through copies).  With lopt,sign_extend_removal_ext_after_gra the
 * source side is asked for zero extensions too: a narrower extension, a
 * small constant or a T-bit move already give the extended value; but
 * not where the zero-extension removal that follows deletes, by their
 * uses, the zero extensions that give it, when that takes out more (two of
 * them, or one that extends no other use while this one would only become
 * a copy).  An extension whose operand and destination are one register is
 * deleted; otherwise it becomes a copy.
 *
 * The use-side removals are queued and made after the walk, so that each
 * question sees the extensions as they were.  Messages about arguments and
 * return values are written only for an extension that goes.
 */
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "KXLOPT/PEEPHOLE/loptzero.h"
#include "KXLOPT/PEEPHOLE/loptzero_removal.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

std::vector<ILNode*> deletions, copies;

bool queued(const ILNode* s)
{
    for (const ILNode* q : deletions)
        if (q == s)
            return true;
    for (const ILNode* q : copies)
        if (q == s)
            return true;
    return false;
}

void check_dummy(const Object* o)
{
    if (o->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
}

bool full(const ILNode* n)
{
    Object* o = RP(n)->Object;
    if (!o)
        return false;
    refreshObject(o);
    return o->AnalysisLevel == FULL_DEPENDENCE;
}

ILNode* true_ref(ILNode* n)
{
    return IL_IsLilRefLeaf(n) && RP(n) && RP(n)->TrueRefPoint ? RP(n)->TrueRefPoint : n;
}

ILNode* assign_of_def(const ILNode* def)
{
    ILNode* a = def ? IL_ParentThroughLinks(def) : nullptr;
    return a && IL_Kind(a) == IL_LIL_ASSIGN && IL_Op(a, 1) == def ? a : nullptr;
}

bool is_t_bit(const ILNode* n) { return n && IL_IsLilRefLeaf(n) && RP(n) && isTbitRegLeaf(n); }

/* The width that the extension keeps; 0 for a form that is no copy of the
 * low bits (a field from the middle of the value). */
int32_t width_of(const ILNode* e)
{
    int32_t compare = 0;
    switch (IL_Kind(e)) {
    case IL_SIGN_EXTEND: return demandedPrecision(e, nullptr, 0, &compare);
    case IL_BITFIELD_GET: {
        const int32_t pos = Lil_GetField(e, LF_BitfieldGetBitPosition);
        const int32_t len = Lil_GetField(e, LF_BitfieldGetBitLength);
        /* another field (a bit-field member, a left-justified value) is no
         * extension of the low bits: it stays */
        if (Lil_GetField(e, LF_BitfieldGetLeftAligned) || !((pos == 24 && len == 8) || (pos == 16 && len == 16)))
            return 0;
        return 32 - pos;
    }
    case IL_EXTRACT:
        /* an extract names no position: its field is the low bits, and only
         * a sign-extending one repeats their sign */
        return Lil_GetField(e, LF_ExtractIsSignExtended) ? demandedPrecision(e, nullptr, 0, &compare) : 0;
    default: return 0;
    }
}

bool same_register(const ILNode* a, const ILNode* b) { return isSameVariable(a, b) && isSameRequiredReg(a, b); }

/* x := ext(y) in one register goes: the definitions that reach y reach x's
 * uses, and x's uses take y's definitions, so the data flow holds without
 * a new analysis (lopt,sign_extend_removal_maintenance_dependence). */
void carry_dependences(ILNode* s)
{
    ILNode* x = IL_Op(s, 1);
    ILNode* y = IL_Op(IL_Op(s, 2), 1);
    check_dummy(RP(y)->Object);
    std::vector<ILNode*> defs, uses;
    for (Dependence* d = RP(y)->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == REVERSE_FLOW_DEPENDENCE && isCertainDependence(d))
            defs.push_back(d->OppositeSide);
    for (ILNode* d : defs) {
        Copy_Dependences_Of_Node(x, d);
        if (RP_Is(RP(x), RF_HasDependenceToOutside))
            RP(d)->RefFlagWord |= RF_HasDependenceToOutside;
    }
    check_dummy(RP(x)->Object);
    for (Dependence* d = RP(x)->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == FLOW_DEPENDENCE && isCertainDependence(d))
            uses.push_back(d->OppositeSide);
    for (ILNode* u : uses) {
        Copy_Dependences_Of_Node(y, u);
        if (RP_Is(RP(y), RF_HasDependenceFromOutside))
            RP(u)->RefFlagWord |= RF_HasDependenceFromOutside;
    }
}

/* Deletes an extension whose operand and destination are one register. */
void delete_extension(ILNode* s)
{
    if (opt_lopt_sign_extend_removal_maintenance_dependence)
        carry_dependences(s);
    else
        registerTreeToReanalyze(s);
    BBlock_DeleteStmt(s, 1);
}

/* The checks of both questions on S, its destination x and the extension's
 * operand y; e the extension. */
bool prepare(ILNode* s, ILNode** e_out)
{
    if (!s)
        fail(__LINE__, LOPT_EXCUSE "deleteSignExtend: assign is null.");
    if (IL_Kind(s) != IL_LIL_ASSIGN || isCombineStmt(s))
        return false;
    ILNode* e = IL_Op(s, 2);
    if (!e)
        fail(__LINE__, LOPT_EXCUSE "deleteSignExtend: extend is null.");
    *e_out = e;
    return true;
}

bool check_leaves(ILNode* s, ILNode* e, ILNode** x_out, ILNode** y_out)
{
    ILNode* x = IL_Op(s, 1);
    if (!x)
        fail(__LINE__, LOPT_EXCUSE "deleteSignExtend: def_node is null.");
    if (!IL_IsLilRefLeaf(x) || !isRefPoint(x) || RP_Is(RP(x), RF_HasDependenceToOutside) ||
        LoptHasHiddenReferences(x))
        return false;
    ILNode* y = IL_Op(e, 1);
    if (!y)
        fail(__LINE__, LOPT_EXCUSE "deleteSignExtend: use_node is null.");
    if (!IL_IsLilRefLeaf(y) || !isRefPoint(y) || RP_Is(RP(y), RF_HasDependenceFromOutside) ||
        LoptHasHiddenReferences(y))
        return false;
    if (!full(x) || !full(y))
        return false;
    *x_out = x;
    *y_out = y;
    return true;
}

bool is_call_argument_dummy(const ILNode* leaf)
{
    if (!leaf || !IL_IsLilRefLeaf(leaf) || !RP(leaf) || RP_Type(RP(leaf)) != DUMMY_REF)
        return false;
    const ILNode* t = RP(leaf)->TrueRefPoint ? RP(leaf)->TrueRefPoint : leaf;
    const ILNode* call = IL_ParentThroughLinks(t);
    return call && IL_Kind(call) == IL_MACHINE_CALL && IL_Shape(call) == IL_SHAPE_TERNARY && IL_Op(call, 3) == t;
}

/* The definition that reaches y through copies is a sign-extending load of
 * the width. */
bool comes_from_load(ILNode* y, int32_t w)
{
    ILNode* d = nullptr;
    if (!Get_Flow_Dep_Chain(y, &d) || !d)
        return false;
    /* a chain of copies around a loop ends the chase */
    for (int32_t steps = 0; steps < 64; ++steps) {
        d = true_ref(d);
        ILNode* a = assign_of_def(d);
        ILNode* v = a ? IL_Op(a, 2) : nullptr;
        if (!v)
            return false;
        if (IL_Kind(v) == IL_LOAD)
            return Lil_GetField(v, LF_IsSignExtended) && Lil_GetField(v, LF_LoadByteSize) * 8 == w &&
                   !Lil_GetField(v, LF_LoadIsUnaligned);
        if (IL_Kind(v) != IL_INT_COPY)
            return false;
        ILNode* z = IL_Op(v, 1);
        if (!z || !IL_IsLilRefLeaf(z) || !isRefPoint(z) || !full(z) || LoptHasHiddenReferences(z))
            return false;
        ILNode* next = nullptr;
        if (!Get_Flow_Dep_Chain(z, &next) || !next)
            return false;
        d = next;
    }
    return false;
}

void queue(ILNode* s, ILNode* x, ILNode* y)
{
    (same_register(x, y) ? deletions : copies).push_back(s);
}

void message(const char* id, const char* text)
{
    if (opt_back_logical_message)
        LogicalMsg_FormatLine(text, "KXC", "9.02", "06.64", id, "lopt", 1);
}

/* The number of uses of A's destination that an extension reads. */
int32_t extension_uses(const ILNode* a)
{
    const ILNode* x = IL_Op(a, 1);
    int32_t n = 0;
    for (Dependence* d = RP(x)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != FLOW_DEPENDENCE)
            continue;
        const ILNode* p = IL_ParentThroughLinks(true_ref(d->OppositeSide));
        if (p && (IL_Kind(p) == IL_BITFIELD_GET || IL_Kind(p) == IL_SIGN_EXTEND))
            ++n;
    }
    return n;
}

ILNode* new_copy_for(ILNode* e)
{
    ILNode* copy = IL_NewNode(IL_INT_COPY);
    const TypePair t = IL_GetNodeType(e);
    IL_SetNodeType(copy, t.Attribute, t.TypeCode);
    IL_MoveOperandsAndReplace(e, copy);
    return copy;
}

} // namespace

int32_t deleteSignExtendByUse(ILNode* s)
{
    ILNode* e = nullptr;
    if (!prepare(s, &e) || !isSignExtendOperation(e))
        return 0;
    const int32_t w = width_of(e);
    if (w != 8 && w != 16 && w != 32 && w != 64)
        return 0;
    if (w >= MD_GeneralRegisterBits())
        fail(__LINE__, LOPT_EXCUSE "deleteSignExtend: data size >= register size.");
    ILNode *x = nullptr, *y = nullptr;
    if (!check_leaves(s, e, &x, &y))
        return 0;
    const int32_t small = getLoadDestination(y, w);
    if (comes_from_load(y, w)) {
        queue(s, x, y);
        return 1;
    }
    Object* o = RP(x)->Object;
    check_dummy(o);
    if (RP_Is(RP(x), RF_PartOfDependenceIsOmitted))
        return 0;
    bool dummy_taken = false, argument = false, result = false;
    for (Dependence* d = RP(x)->DependenceList; d; d = d->Next) {
        if (!isCertainDependence(d)) {
            if (dummy_taken || !opt_lopt_sign_extend_removal_for_parameter || !is_call_argument_dummy(d->OppositeSide))
                return 0;
            dummy_taken = true;
            continue;
        }
        switch (Dep_Kind(d)) {
        case FLOW_DEPENDENCE: {
            ILNode* u = d->OppositeSide;
            int32_t compare = 0;
            const int32_t p = demandedPrecisionOfUse(u, e, 0, &compare);
            if (p == LOPT_ALL_BITS || p > w || (compare && !small))
                return 0;
            const ILNode* parent = IL_ParentThroughLinks(u);
            if (parent && IL_Kind(parent) == IL_ARG_REG && opt_lopt_sign_extend_removal_for_parameter)
                argument = true;
            if (parent && IL_Kind(parent) == IL_LIL_RETURN && opt_lopt_sign_extend_removal_for_return_value &&
                callersExtendNarrowResults())
                result = true;
            break;
        }
        case REVERSE_ANTI_DEPENDENCE: break;
        default: return 0;
        }
    }
    if (argument)
        message("01", "実引数の符号拡張命令削除");
    if (result)
        message("02", "返却値の符号拡張命令削除");
    queue(s, x, y);
    return 1;
}

int32_t deleteExtendBySource(ILNode* s)
{
    ILNode* e = nullptr;
    if (!prepare(s, &e))
        return 0;
    const bool zero = IL_Kind(e) == IL_BITFIELD_GET;
    if (!zero && IL_Kind(e) != IL_SIGN_EXTEND)
        return 0;
    const int32_t w = width_of(e);
    if (w != 8 && w != 16 && w != 32 && w != 64)
        return 0;
    if (w >= MD_GeneralRegisterBits())
        fail(__LINE__, LOPT_EXCUSE "deleteSignExtend: data size >= register size.");
    ILNode *x = nullptr, *y = nullptr;
    if (!check_leaves(s, e, &x, &y))
        return 0;
    check_dummy(RP(y)->Object);
    if (RP_Is(RP(y), RF_PartOfDependenceIsOmitted))
        return 0;
    bool any_definition = false;
    int32_t removable = 0;
    ILNode* removable_source = nullptr;
    for (Dependence* d = RP(y)->DependenceList; d; d = d->Next) {
        ILNode* def = d->OppositeSide;
        /* a call's or an entry's effect is no statement of its own */
        if (!def || !IL_IsLilRefLeaf(def) || !RP(def))
            return 0;
        if (opt_lopt_delete_extend_for_call_target && RP_Type(RP(def)) == DUMMY_REF && isCallResultDummyRef(def))
            continue;
        if (!isCertainDependence(d))
            return 0;
        if (Dep_Kind(d) == FLOW_DEPENDENCE)
            continue;
        if (Dep_Kind(d) != REVERSE_FLOW_DEPENDENCE)
            return 0;
        any_definition = true;
        ILNode* a = assign_of_def(true_ref(def));
        ILNode* v = a ? IL_Op(a, 2) : nullptr;
        if (!v)
            return 0;
        int32_t k = 0;
        switch (IL_Kind(v)) {
        case IL_BITFIELD_GET: {
            /* a left-justified field keeps its value in the upper bits */
            if (queued(a) || Lil_GetField(v, LF_BitfieldGetLeftAligned))
                return 0;
            const int32_t p = 32 - Lil_GetField(v, LF_BitfieldGetBitPosition);
            if (zero ? p != w : p >= w)
                return 0;
            if (zx_isRemovableByUse(a)) {
                ++removable;
                removable_source = a;
            }
            break;
        }
        case IL_SIGN_EXTEND:
            if (queued(a) || zero || Lil_GetField(v, LF_SourceByteSize) * 8 > w)
                return 0;
            break;
        case IL_LOAD: {
            const int32_t size = Lil_GetField(v, LF_LoadByteSize);
            if (zero || !Lil_GetField(v, LF_IsSignExtended) || Lil_GetField(v, LF_LoadIsUnaligned) ||
                (size != 1 && size != 2 && size != 4 && size != 8) || size * 8 != w)
                return 0;
            break;
        }
        case IL_LOAD_CONSTANT: {
            const ILNode* c = IL_Op(v, 1);
            if (!opt_lopt_sign_extend_removal_after_load_constant || !c)
                return 0;
            if (IL_Kind(c) == IL_LIL_CONST &&
                (Lil_GetField(c, LF_LilConstIsOffsetFromSP) || Lil_GetField(c, LF_LilConstIsOffsetFromGBR)))
                return 0;
            if (IL_Kind(c) == IL_IMMEDIATE && (Lil_GetField(c, LF_NeedRevise) || Lil_GetField(c, LF_KindOfImmediate) ||
                                               Lil_GetField(c, LF_ImmediateIsOffsetFromSP)))
                return 0;
            if (!isIntConstOrImmediate(c, &k))
                return 0;
            if (!((k >= 0 && k <= 127 && (w == 8 || w == 16)) || (k >= 128 && k <= 32767 && w == 16)))
                return 0;
            break;
        }
        case IL_INT_COPY: {
            ILNode* z = IL_Op(v, 1);
            if (!opt_lopt_delete_extend_for_call_target || !z || !IL_IsLilRefLeaf(z) || !full(z) || !isRefPoint(z) ||
                RP_Is(RP(z), RF_HasDependenceFromOutside) || !checkExtendRemovalForCopiedCall(e, z))
                return 0;
            break;
        }
        case IL_MACHINE_CALL:
            if (!opt_lopt_delete_extend_for_call_target || !checkExtendRemovalForLilCall(e, v))
                return 0;
            break;
        case IL_SPECIAL_COPY:
            if (!opt_lopt_sign_extend_removal_after_special_copy || !IL_Op(v, 1) || IL_Kind(IL_Op(v, 1)) != IL_OPT_REG ||
                !is_t_bit(IL_Op(v, 1)))
                return 0;
            break;
        default: return 0;
        }
    }
    /* zero extensions that the zero-extension removal deletes for their
     * uses, this one among them, need this one to stay: made a copy it
     * would read the whole register and keep them.  With two or more of
     * them that removal takes out more than this one; with one that
     * extends no other use, as many, and this one would only become a
     * copy. */
    if (!any_definition || removable > 1 ||
        (removable == 1 && !same_register(x, y) && extension_uses(removable_source) <= 1))
        return 0;
    Object* o = RP(y)->Object;
    if (same_register(x, y)) {
        delete_extension(s);
    } else {
        new_copy_for(e);
        Register_RefPoints_Of_Tree(s);
    }
    /* the walk goes on asking the data flow about the statements after this
     * one, whose chains may pass through the changed one */
    if (!opt_lopt_sign_extend_removal_maintenance_dependence) {
        RegisterObjectToReanalyze(o);
        Reanalyze_Registered_Objects();
    }
    return 1;
}

void SignExtendRemoval(void)
{
    deletions.clear();
    copies.clear();
    /* the data flow does not see the registers of plain register leaves */
    LoptScanRegLeaves();
    LoptForEachStmt([](ILNode* s) {
        if (!deleteSignExtendByUse(s) && opt_lopt_sign_extend_removal_ext_after_gra)
            deleteExtendBySource(s);
    });
    for (ILNode* s : deletions)
        delete_extension(s);
    /* a copy keeps the extension's leaves and their dependences */
    for (ILNode* s : copies) {
        new_copy_for(IL_Op(s, 2));
        Register_RefPoints_Of_Tree(s);
        if (!opt_lopt_sign_extend_removal_maintenance_dependence)
            registerTreeToReanalyze(s);
    }
    deletions.clear();
    copies.clear();
}
