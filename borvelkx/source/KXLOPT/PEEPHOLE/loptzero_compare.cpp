/*
 * Zero-extension removal in front of compares.  A compare of two unsigned
 * narrow values, each a narrow load followed by a zero extension, gives the
 * same answer on the sign-extended loads when it is made unsigned: the
 * extensions become copies and the compare gets its Logical flag.  The same
 * holds against a small non-negative immediate, and (on the KXM models) a
 * halfword against a constant from 32768 to 65535 once the constant is
 * sign-extended from 16 bits too.
 *
 * Only sign-extending loads are taken: a zero-extending narrow load (or a
 * narrow constant, which is kept in its sign-extended form) against one of
 * them would compare two different extensions of the same bits.
 */
#include "KXLOPT/PEEPHOLE/loptzero_compare.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

// Codes of LF_IntCompType as condition() returns them. The codes 5 and 7 have no name here, and
// each rewrite below lists the conditions it accepts, so a compare with another code is left as it
// is.
enum { CMP_LT = 0, CMP_LE = 1, CMP_EQ = 2, CMP_GE = 3, CMP_GT = 4, CMP_NE = 6, CMP_TST = 8 };

/* The use's nearest earlier definition in its block, or null for a leaf that
 * is no optimisable use. */
ILNode* define_in_block(ILNode* use)
{
    if (!use || !IL_IsLilRefLeaf(use) || !isRefPoint(use) || RP_Kind(RP(use)) != REF_USE ||
        LoptHasHiddenReferences(use))
        return nullptr;
    return getUniqDefineRefPointInBB(use);
}

// The sole use of a definition leaf, or null when def is null, is no definition, or
// getUniqUseRefPoint finds no single use. Callers compare the result with the leaf they came from,
// which proves that nobody else reads a value about to change.
ILNode* single_use(ILNode* def)
{
    return def && IL_IsLilRefLeaf(def) && isRefPoint(def) && RP_Kind(RP(def)) == REF_DEFINE ? getUniqUseRefPoint(def)
                                                                                             : nullptr;
}

/* The assignment whose destination is the definition leaf. */
ILNode* assign_of_def(const ILNode* def)
{
    ILNode* a = def ? IL_ParentThroughLinks(def) : nullptr;
    // The test on operand 1 makes sure that def is the destination itself and not a leaf nested
    // somewhere else in the assignment.
    return a && IL_Kind(a) == IL_LIL_ASSIGN && IL_Op(a, 1) == def ? a : nullptr;
}

// Bit positions count from the most significant bit of a 32-bit word, so (24, 8) is the low byte
// and (16, 16) the low halfword.
bool field_is(const ILNode* f, int32_t pos, int32_t len)
{
    return Lil_GetField(f, LF_BitfieldGetBitPosition) == pos && Lil_GetField(f, LF_BitfieldGetBitLength) == len;
}

// Restricts compare operands to optimisable registers typed as signed words. A leaf with hidden
// references is refused because the rewrites change the value its register holds.
bool is_int_operand(const ILNode* n)
{
    return n && IL_Kind(n) == IL_OPT_REG && lilGetNodeAttr(n) == ATTR_SIGNED_INT_4 && !LoptHasHiddenReferences(n);
}

/* A compare statement: the T bit := INT_COMP. */
ILNode* compare_of(ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2) || IL_Kind(IL_Op(s, 2)) != IL_INT_COMP)
        return nullptr;
    ILNode* d = IL_Op(s, 1);
    return IL_IsLilRefLeaf(d) && isTbitRegLeaf(d) ? IL_Op(s, 2) : nullptr;
}

int32_t condition(const ILNode* c) { return Lil_GetField(c, LF_IntCompType); }
bool is_logical(const ILNode* c) { return Lil_GetField(c, LF_IntCompIsLogical) != 0; }

/* The load is of an unsigned narrow memory operand that the field extends,
 * and it extends by the sign. */
bool zx_isUnsignedLoadOfField(const ILNode* load, const ILNode* f)
{
    // A zero-extending load is refused because its upper bits would be zero once the field is
    // gone, while the other side of the compare would carry copies of its sign bit.
    if (!Lil_GetField(load, LF_IsSignExtended))
        return false;
    const ILNode* m = IL_Op(load, 3);
    const int32_t attr = m ? lilGetNodeAttr(m) : 0;
    const int32_t size = Lil_GetField(load, LF_LoadByteSize);
    // The load size must equal the field width. A byte 0xFF loaded with its sign is 0xFFFFFFFF,
    // and a 16-bit field would turn that into 0xFFFF, which is not the zero-extended byte.
    return (attr == ATTR_UNSIGNED_INT_1 && size == 1 && field_is(f, 24, 8)) ||
           (attr == ATTR_UNSIGNED_INT_2 && size == 2 && field_is(f, 16, 16));
}

// Accepts a constant whose word already equals the sign extension of its low bits, so that it
// matches a sign-extending load once the field is gone. For the low byte, -1 passes, as 0xFFFFFFFF
// is what a load of 0xFF gives; 200 fails, as it is 0x000000C8 while a load of 0xC8 gives
// 0xFFFFFFC8.
bool zx_isConstInFieldRange(const ILNode* lc, const ILNode* f)
{
    const ILNode* k = IL_Op(lc, 1);
    int32_t c = 0;
    if (!k || lilGetNodeAttr(lc) != ATTR_SIGNED_INT_4 || !isIntConstOrImmediate(k, &c))
        return false;
    if (field_is(f, 24, 8))
        return c >= -128 && c <= 127;
    if (field_is(f, 16, 16))
        return c >= -32768 && c <= 32767;
    return false;
}

/* The narrow width of the value that the statement of L gives, or 0 when it
 * is no narrow load (or constant, when taken) under the field f. */
int32_t narrow_source(ILNode* L, const ILNode* f, bool constants)
{
    ILNode* a = assign_of_def(L);
    ILNode* v = a ? IL_Op(a, 2) : nullptr;
    if (!v)
        return 0;
    if (IL_Kind(v) == IL_LOAD && zx_isUnsignedLoadOfField(v, f))
        return Lil_GetField(v, LF_LoadByteSize);
    // A constant has no load size, so its width comes from the field: 8 bits give 1 and 16 bits
    // give 2, the same unit as LF_LoadByteSize.
    if (constants && IL_Kind(v) == IL_LOAD_CONSTANT && zx_isConstInFieldRange(v, f))
        return Lil_GetField(f, LF_BitfieldGetBitLength) / 8;
    return 0;
}

/* The definition leaf's statement is a sign-extending LOAD. */
bool is_sign_extending_load(ILNode* L)
{
    ILNode* a = assign_of_def(L);
    ILNode* v = a ? IL_Op(a, 2) : nullptr;
    return v && IL_Kind(v) == IL_LOAD && Lil_GetField(v, LF_IsSignExtended);
}

/* The operand's in-block definition is a load of a plain constant from
 * 32768 to 65535 whose only use is the operand. */
ILNode* wide_constant(ILNode* operand)
{
    ILNode* d = define_in_block(operand);
    // The constant is rewritten in place later, so a second reader of the same register would see
    // the wrong number.
    if (!d || single_use(d) != operand)
        return nullptr;
    ILNode* a = assign_of_def(d);
    ILNode* lc = a ? IL_Op(a, 2) : nullptr;
    int32_t v = 0;
    if (!lc || IL_Kind(lc) != IL_LOAD_CONSTANT || !IL_Op(lc, 1) || !zx_isPlainIntConst(IL_Op(lc, 1), &v))
        return nullptr;
    // The result is the IL_LOAD_CONSTANT node, not the constant below it, since the caller
    // replaces that operand.
    return v >= 32768 && v <= 65535 ? lc : nullptr;
}

void message(const char* text, const char* number, const char* id)
{
    if (opt_back_logical_message)
        LogicalMsg_FormatLine(text, "KXC", "9.02", number, id, "lopt", 1);
}

bool true_kind3(ILNode* n)
{
    return n && IL_IsLilRefLeaf(n) && RP(n) && RP_Type(RP(n)) == TRUE_REF && isRefPoint(n) && isRefPointOfKind3(n);
}

void reanalyze_object_of(ILNode* n)
{
    ILNode* r = Get_RefPoint_Node_Of_Exp(n);
    if (Object* o = r ? Get_Object_Of_Node(r) : nullptr)
        RegisterObjectToReanalyze(o);
}

/* The chain of zx_skipCopyChain; with visible, every leaf on the way must
 * have no plain register leaf beside it (the rewrites of this file change
 * the value that the chain carries). */
ILNode* skip_copies(ILNode* use, bool visible)
{
    auto def_of = [visible](ILNode* u) -> ILNode* {
        if (!u || !IL_IsLilRefLeaf(u) || !isRefPoint(u) || RP_Kind(RP(u)) != REF_USE)
            return nullptr;
        if (visible && LoptHasHiddenReferences(u))
            return nullptr;
        return getUniqDefineRefPointInBB(u);
    };
    ILNode* u = use;
    // Each round steps from a use to its definition in the block and, if that is a copy, on to the
    // leaf the copy reads. The walk stops at the first definition that is not a copy and returns
    // the use reached so far, never null for a non-null start.
    for (ILNode* d = def_of(u); d && RP_Type(RP(d)) == TRUE_REF; d = def_of(u)) {
        ILNode* a = assign_of_def(d);
        ILNode* copy = a ? IL_Op(a, 2) : nullptr;
        if (!copy || IL_Kind(copy) != IL_INT_COPY)
            break;
        ILNode* z = IL_Op(copy, 1);
        // A copy with a second reader ends the chain, because a change further up would reach that
        // reader as well.
        if (!z || !isRefPoint(z) || getUniqUseRefPoint(d) != u)
            break;
        u = z;
    }
    return u;
}

} // namespace

ILNode* zx_skipCopyChain(ILNode* use) { return skip_copies(use, false); }

// Walks backwards from a compare operand: over copies to x, to the extension E that defines x, to
// the leaf w it reads, then over copies to the load L. The extension's result must have one use,
// as its value will change; L may have others, since the load itself stays as it is. On failure
// *out is not written.
int32_t zx_findExtendOfLoad(ILNode* operand, ZxExtendedLoad* out)
{
    ILNode* u = skip_copies(operand, true);
    ILNode* x = define_in_block(u);
    ILNode* E = assign_of_def(x);
    ILNode* f = E ? IL_Op(E, 2) : nullptr;
    if (!f || IL_Kind(f) != IL_BITFIELD_GET)
        return 0;
    ILNode* w = IL_Op(f, 1);
    if (!w || IL_Kind(w) != IL_OPT_REG || getUniqUseRefPoint(x) != u)
        return 0;
    ILNode* L = define_in_block(skip_copies(w, true));
    const int32_t k = L ? narrow_source(L, f, opt_lopt_delete_zero_extend_for_compare_with_const != 0) : 0;
    if (!k)
        return 0;
    *out = {k, E, L, w, x};
    return 1;
}

// The stricter walk for the pass that works on dependences: no copies are skipped, and L must be
// read by w alone. Here x may have several uses, which the caller counts itself, but none outside
// the block's view, so a dependence to the outside refuses it. Constants are taken whatever the
// option says.
int32_t zx_findExtendOfLoadInBB(ILNode* operand, ZxExtendedLoad* out)
{
    ILNode* x = define_in_block(operand);
    ILNode* E = assign_of_def(x);
    ILNode* f = E ? IL_Op(E, 2) : nullptr;
    if (!f || IL_Kind(f) != IL_BITFIELD_GET)
        return 0;
    ILNode* w = IL_Op(f, 1);
    if (!w || !isRefPointOfKind3(x) || RP_Is(RP(x), RF_HasDependenceToOutside))
        return 0;
    ILNode* L = define_in_block(w);
    const int32_t k = L ? narrow_source(L, f, true) : 0;
    if (!k || single_use(L) != w)
        return 0;
    *out = {k, E, L, w, x};
    return 1;
}

// Replaces the field node above w by a plain copy that keeps the field's type. The leaf w moves
// under the new node, so its reference points are registered again. From here on x holds the
// sign-extended value, so callers must have checked every reader of x first.
void zx_changeExtendToCopy(ILNode* E, ILNode* /*L*/, ILNode* w)
{
    ILNode* f = IL_ParentThroughLinks(w);
    if (!E || !f || IL_Op(E, 2) != f)
        fail(__LINE__, LOPT_EXCUSE "zx_changeExtendToCopy : extend is not the source.");
    ILNode* copy = IL_NewNode(IL_INT_COPY);
    lilSetNodeAttr(copy, lilGetNodeAttr(f));
    IL_MoveOperandsAndReplace(f, copy);
    Register_RefPoints_Of_Tree(w);
}

int32_t zx_isPlainIntConst(const ILNode* n, int32_t* value)
{
    if (!n)
        return 0;
    // An offset from the stack pointer or GBR looks like an integer constant, but its number is
    // not the value the register will hold.
    if (IL_Kind(n) == IL_LIL_CONST &&
        (Lil_GetField(n, LF_LilConstIsOffsetFromSP) || Lil_GetField(n, LF_LilConstIsOffsetFromGBR) ||
         Lil_GetField(n, LF_LilConstIsGBRNoNameSymbol)))
        return 0;
    /* a frame offset still to be revised is no number yet */
    if (IL_Kind(n) == IL_IMMEDIATE &&
        (Lil_GetField(n, LF_NeedRevise) || Lil_GetField(n, LF_ImmediateIsOffsetFromSP)))
        return 0;
    if (IL_Kind(n) != IL_LIL_CONST && IL_Kind(n) != IL_IMMEDIATE)
        return 0;
    return isIntConstOrImmediate(n, value);
}

int32_t zx_isSmallImmOperand(ILNode* operand)
{
    /* an untyped immediate, or the plain number constant that this back
     * end's LIL gives small values as */
    auto small = [](const ILNode* n) {
        int32_t v = 0;
        const bool plain = IL_Kind(n) == IL_IMMEDIATE
                               ? Lil_GetField(n, LF_KindOfImmediate) == 0 && Lil_GetField(n, LF_FieldSelector) == 0 &&
                                     Lil_GetField(n, LF_NeedRevise) == 0 &&
                                     Lil_GetField(n, LF_ImmediateIsOffsetFromSP) == 0 && isIntConstOrImmediate(n, &v)
                               : IL_Kind(n) == IL_LIL_CONST && zx_isPlainIntConst(n, &v);
        // From 0 to 127 the sign bit is clear for a byte and a halfword alike, so the constant
        // reads the same under either extension. With 128 this breaks: a byte 0x80 is loaded as
        // 0xFFFFFF80 and would no longer equal it.
        return plain && v >= 0 && v <= 127;
    };
    if (!operand)
        return 0;
    if (small(operand))
        return 1;
    // A register also counts when its definition in the block loads such a small constant. The
    // constant is not changed, so other uses of the register do not matter.
    if (IL_Kind(operand) != IL_OPT_REG)
        return 0;
    ILNode* a = assign_of_def(define_in_block(operand));
    ILNode* lc = a ? IL_Op(a, 2) : nullptr;
    return lc && IL_Kind(lc) == IL_LOAD_CONSTANT && IL_Op(lc, 1) && small(IL_Op(lc, 1)) ? 1 : 0;
}

// Handles a signed compare of two extended narrow values. Take bytes 0x80 and 0x7F: extended they
// are 128 and 127, and as loaded 0xFFFFFF80 and 0x0000007F. An unsigned compare still finds the
// first one greater, a signed one would not, hence the Logical flag.
int32_t zx_deleteZeroExtendForRegCompare(ILNode* s)
{
    ILNode* c = compare_of(s);
    if (!c || is_logical(c))
        return 0;
    const int32_t cond = condition(c);
    if (cond != CMP_LT && cond != CMP_LE && cond != CMP_EQ && cond != CMP_GE && cond != CMP_GT && cond != CMP_NE &&
        cond != CMP_TST)
        return 0;
    ILNode* a = IL_Op(c, 1);
    ILNode* b = IL_Op(c, 2);
    if (!is_int_operand(a) || !is_int_operand(b))
        return 0;
    ZxExtendedLoad A, B;
    if (!zx_findExtendOfLoad(a, &A) || !zx_findExtendOfLoad(b, &B) || A.E == B.E)
        return 0;
    bool acted = false;
    // With equal widths both extensions go. With mixed widths just the halfword's goes: it either
    // keeps its value or becomes at least 0xFFFF8000, above any zero-extended byte. The byte must
    // stay extended, since 0xFF as 0xFFFFFFFF would rank above the halfword 0x0100.
    if (A.k == B.k || (A.k == 2 && B.k == 1)) {
        zx_changeExtendToCopy(A.E, A.L, A.w);
        acted = true;
    }
    if (A.k == B.k || (B.k == 2 && A.k == 1)) {
        zx_changeExtendToCopy(B.E, B.L, B.w);
        acted = true;
    }
    if (!acted)
        return 0;
    Lil_SetField(c, LF_IntCompIsLogical, 1);
    return 1;
}

// The same rewrite with one extended load against a constant from 0 to 127. For a byte 0x80
// compared as greater than 5, the loaded 0xFFFFFF80 is still greater when unsigned, but would be
// negative when signed.
int32_t zx_deleteZeroExtendForImmCompare(ILNode* s)
{
    ILNode* c = compare_of(s);
    if (!c || is_logical(c))
        return 0;
    const int32_t cond = condition(c);
    if (cond != CMP_LT && cond != CMP_LE && cond != CMP_EQ && cond != CMP_GE && cond != CMP_GT && cond != CMP_NE)
        return 0;
    ILNode* a = IL_Op(c, 1);
    ILNode* b = IL_Op(c, 2);
    if (!is_int_operand(a) || !zx_isSmallImmOperand(b))
        return 0;
    /* an ordered compare takes its second operand in a register */
    if (cond != CMP_EQ && cond != CMP_NE && IL_Kind(b) == IL_IMMEDIATE)
        return 0;
    ZxExtendedLoad A;
    if (!zx_findExtendOfLoad(a, &A))
        return 0;
    zx_changeExtendToCopy(A.E, A.L, A.w);
    Lil_SetField(c, LF_IntCompIsLogical, 1);
    return 1;
}

int32_t zx_changeCompareConstToSigned(ILNode* s)
{
    ILNode* c = compare_of(s);
    if (!c)
        return 0;
    const int32_t cond = condition(c);
    // An equality is taken with or without the Logical flag, since it does not depend on
    // signedness. The ordered conditions must still be signed here, because the flag is set below.
    if (!(cond == CMP_EQ || ((cond == CMP_GE || cond == CMP_GT) && !is_logical(c))))
        return 0;
    ILNode* a = IL_Op(c, 1);
    ILNode* b = IL_Op(c, 2);
    if (!isRefPoint(IL_Op(s, 1)) || !a || !b || !isRefPoint(a) || !isRefPoint(b))
        return 0;
    auto halfword_load = [](ILNode* n, ZxExtendedLoad* e) {
        return zx_findExtendOfLoad(n, e) && e->k == 2 && is_sign_extending_load(e->L);
    };
    ZxExtendedLoad ext;
    ILNode* lc = nullptr;
    // The load may stand on either side of the compare and the constant on the other. The sides
    // are not swapped, so the condition keeps its meaning.
    if (halfword_load(a, &ext))
        lc = wide_constant(b);
    else if ((lc = wide_constant(a)) != nullptr && !halfword_load(b, &ext))
        lc = nullptr;
    if (!lc)
        return 0;
    zx_changeExtendToCopy(ext.E, ext.L, ext.w);
    int32_t v = 0;
    zx_isPlainIntConst(IL_Op(lc, 1), &v);
    // Sign-extends the constant from 16 bits: 40000 is 0x9C40 and becomes -25536, or 0xFFFF9C40,
    // exactly what the load gives for that halfword. The range check in wide_constant keeps the
    // result between -32768 and -1.
    const int32_t narrow = v - 65536;
    ILNode* k = lilMakeLilConst((uint32_t)narrow, 0xFFFFFFFFu, ATTR_SIGNED_INT_4);
    Lil_SetField(k, LF_LilConstRequiredRegNo, 0);
    Lil_SetField(k, LF_LilConstRequiredRegPart, 0);
    ILNode* old = IL_Op(lc, 1);
    IL_DetachNode(old);
    IL_FreeTree(old);
    IL_SetOp(lc, 1, k);
    IL_SetParent(k, lc);
    if (cond != CMP_EQ)
        Lil_SetField(c, LF_IntCompIsLogical, 1);
    message("kxm比較時のunsignedのsigned化", "06.20", "01");
    return 1;
}

void zx_deleteZeroExtendForCompare(void)
{
    LoptScanRegLeaves();
    LoptForEachStmt([](ILNode* s) {
        // At most one rewrite is made for a statement: each later one is tried only when those
        // before it changed nothing.
        if (!zx_deleteZeroExtendForRegCompare(s)
            && !(opt_lopt_delete_zero_extend_for_compare_with_immediate && zx_deleteZeroExtendForImmCompare(s))
            && opt_lopt_zero_extend_removal_by_change_of_value && MD_CpuIsKxm())
            zx_changeCompareConstToSigned(s);
    });
}

// Finds the single reader of x that is not in the table. It gives 0 when there is none, when a
// second one turns up, or when any flow dependence is uncertain, even one to a leaf in the table.
// Stale or incomplete dependence data is a fatal error rather than a 0, because the answer would
// mean nothing.
int32_t zx_getOtherUniqUse(ILNode* x, HashTable* table, ILNode** out)
{
    Object* o = RP(x)->Object;
    if (o->AnalysisLevel != FULL_DEPENDENCE)
        fail(__LINE__, "フロー依存チェインが張られていない変数");
    if (Obj_Is(o, OF_IsInvalid))
        fail(__LINE__, "データフロー情報の再解析が必要");
    *out = nullptr;
    if (RP_Is(RP(x), RF_HasDependenceToOutside) || RP_Is(RP(x), RF_PartOfDependenceIsOmitted))
        return 0;
    ILNode* found = nullptr;
    for (Dependence* d = RP(x)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != FLOW_DEPENDENCE)
            continue;
        if (!(d->DependFlagWord & DF_IsCertain))
            return 0;
        if (HashLookup(table, (HashWord)d->OppositeSide))
            continue;
        if (found)
            return 0;
        found = d->OppositeSide;
    }
    if (!found)
        return 0;
    *out = found;
    return 1;
}

// Covers the case where one extension is read by the compare alone and the other by the compare
// and one more use. Both become copies, and the shared extension is made again at the compare for
// its other reader.
int32_t zx_deleteZeroExtendForCompareWithDependence(ILNode* s)
{
    ILNode* c = compare_of(s);
    if (!c)
        return 0;
    const int32_t cond = condition(c);
    if (!(cond == CMP_EQ || cond == CMP_NE ||
          ((cond == CMP_GE || cond == CMP_GT || cond == CMP_LE || cond == CMP_LT) && !is_logical(c))))
        return 0;
    ILNode* d = IL_Op(s, 1);
    if (!isRefPoint(d) || !isRefPointOfKind3(d))
        return 0;
    ILNode* ops[2] = {IL_Op(c, 1), IL_Op(c, 2)};
    ZxExtendedLoad side[2];
    for (int i = 0; i < 2; ++i) {
        ILNode* n = ops[i];
        if (!n || !IL_IsLilRefLeaf(n) || !isRefPoint(n) || !isRefPointOfKind3(n) || !is_int_operand(n) ||
            !zx_findExtendOfLoadInBB(n, &side[i]))
            return 0;
    }
    bool single[2];
    for (int i = 0; i < 2; ++i) {
        if (!true_kind3(side[i].x) || !true_kind3(side[i].L))
            return 0;
        ILNode* use = single_use(side[i].x);
        if (use && !true_kind3(use))
            return 0;
        single[i] = use == ops[i];
    }
    // Exactly one side must be read by the compare alone. single_use gives null for a value with
    // several readers, so that side counts as not single.
    if (single[0] == single[1])
        return 0;
    const int sg = single[0] ? 0 : 1, mu = 1 - sg;
    ZxExtendedLoad& Sg = side[sg];
    ZxExtendedLoad& Mu = side[mu];
    MemSection* section = nullptr;
    CreateMemSection(&section, "&mem_section");
    HashTable* table = HashCreate(1, section);
    // The compare's own operand goes into the table, so the query below reports the remaining
    // reader of Mu.x.
    HashInsert(table, (HashWord)ops[mu], (HashWord)ops[mu]);
    ILNode* other = nullptr;
    // Widths must match, as both extensions go. The checkDefineUseExist queries cover the stretch
    // up to the compare: Mu.x and Sg.x hold changed values there, and the repeated extension reads
    // Mu.w again at the compare.
    const bool ok = zx_getOtherUniqUse(Mu.x, table, &other) && true_kind3(other) && Sg.k == Mu.k &&
                    !checkDefineUseExist(Mu.x, Mu.x, ops[mu], 0) && !checkDefineUseExist(Sg.x, Sg.x, ops[sg], 0) &&
                    !checkDefineUseExist(Mu.w, Mu.w, c, 0) && !checkDefineUseExist(Mu.w, Sg.w, c, 0) &&
                    Get_Object_Of_Node(ops[0]) != Get_Object_Of_Node(ops[1]) &&
                    Get_Object_Of_Node(Mu.L) != Get_Object_Of_Node(Sg.L);
    // The table and its section are released before the result is tested, so the refusing path
    // frees them too.
    HashDestroy(table);
    DeleteMemSection(section);
    if (!ok)
        return 0;
    zx_changeExtendToCopy(Sg.E, Sg.L, Sg.w);
    /* the other use still reads the zero-extended value */
    ILNode* again = IL_CopyTree(Mu.E);
    // The tree was copied while Mu.E still held its zero extension; copying it after the change
    // below would repeat a mere copy.
    BBlock_InsertStmt(s, again, IL_GetBBlockOfNode(s), 0);
    Register_RefPoints_Of_Tree(again);
    zx_changeExtendToCopy(Mu.E, Mu.L, Mu.w);
    // Equality of two sign-extended values of one width depends on their low bits alone, so EQ and
    // NE keep their flag as it was.
    if (cond != CMP_EQ && cond != CMP_NE)
        Lil_SetField(c, LF_IntCompIsLogical, 1);
    // The inserted statement gives Mu.w another use and Mu.x another definition, so the
    // dependences known for them no longer hold.
    reanalyze_object_of(Mu.w);
    reanalyze_object_of(Mu.x);
    reanalyze_object_of(Sg.w);
    reanalyze_object_of(Sg.x);
    return 1;
}

void DeleteZeroExtendHavingSomeDependenceForCompare(void)
{
    LoptScanRegLeaves();
    LoptForEachStmt(zx_deleteZeroExtendForCompareWithDependence);
}
