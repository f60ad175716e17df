/*
 * Comparison narrowing of the data-size optimization: an equality test of a
 * 1- or 2-byte integer widened to int against a constant 0 to 127 is done in
 * the narrow type, and (with data_size_opt_for_float_comp_to_int_comp) a
 * floating comparison of a converted integer with a floating constant that is
 * an exact integer becomes an integer comparison.
 */
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_message.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "cmn/arith.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

// Result flag shared by the two narrowing helpers: NarrowComparison clears it on entry and returns
// it, and a helper sets it after it has rewritten the tree.
int32_t changed;

int32_t condition_of(const ILNode* comp) { return IL_Word32(comp, 3) & 0xF; }

bool integer_typed(const ILNode* n)
{
    return IL_KindTable[IL_Kind(n)].typed && Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_INTEGER;
}

/* The CONV and the CONST of the comparison, in either order. */
bool conv_and_const(ILNode* comp, ILNode** conv, ILNode** constant)
{
    ILNode* a = IL_Op(comp, 1);
    ILNode* b = IL_Op(comp, 2);
    if (!a || !b)
        return false;
    if (IL_Kind(a) == IL_CONV && IL_Op(a, 1) && IL_Kind(b) == IL_CONST) {
        *conv = a, *constant = b;
        return true;
    }
    if (IL_Kind(b) == IL_CONV && IL_Op(b, 1) && IL_Kind(a) == IL_CONST) {
        *conv = b, *constant = a;
        return true;
    }
    return false;
}

/* Puts the CONV's operand in its place and frees the CONV. */
void remove_conv(ILNode* conv)
{
    ILNode* x = IL_Op(conv, 1);
    // x leaves the CONV before the swap, because the IL_FreeTree below gives up the whole tree
    // that still hangs under the CONV.
    IL_DetachNode(x);
    IL_SwapNodes(conv, x);
    IL_FreeTree(conv);
}

// Turns (int)x == c into x == c with c in x's own type. A constant from 0 to 127 has the same
// value in the signed and unsigned 1- and 2-byte types, so an unsigned char 200 against 100 is
// unequal in either form. Comparisons other than EQ and NE keep the int form.
void narrow_int(ILNode* comp)
{
    const int32_t cond = condition_of(comp);
    if (cond != COND_NE && cond != COND_EQ)
        return;
    ILNode *conv, *c;
    if (!conv_and_const(comp, &conv, &c))
        return;
    ILNode* x = IL_Op(conv, 1);
    if (!integer_typed(conv) || !integer_typed(c) || !integer_typed(x))
        return;
    if (NodeAttrCode(conv) != ATTR_SIGNED_INT_4 || NodeAttrCode(c) != ATTR_SIGNED_INT_4)
        return;
    const int32_t xcode = NodeAttrCode(x);
    if (xcode < ATTR_SIGNED_INT_1 || xcode > ATTR_UNSIGNED_INT_2)
        return;
    const int32_t v = GetIntValueOfConst(c);
    if (v < 0 || v > 127)
        return;
    IL_SetWordPtr(c, IL_WORD_SYMBOL, Dict_LookupIntConst(xcode, (uint32_t)v, 0));
    const TypePair xt = IL_GetNodeType(x);
    // Just the kind bits of x's type word go to the constant, so marks that belong to x's own node
    // are not passed on.
    IL_SetNodeType(c, xt.Attribute, xt.TypeCode & TYPECODE_KIND_MASK);
    remove_conv(conv);
    Register_RefPoints_Of_Tree(comp);
    changed = 1;
}

// Every test comes before the first change, so an early return leaves the comparison as it was.
// The condition is not looked at: the rewrite must hold for less-than as well as for equality.
void narrow_float(ILNode* comp)
{
    ILNode *conv, *c;
    if (!conv_and_const(comp, &conv, &c))
        return;
    const int32_t code = NodeAttrCode(conv);
    if ((code != ATTR_FLOAT_4 && code != ATTR_FLOAT_8) || NodeAttrCode(c) != code)
        return;
    ILNode* x = IL_Op(conv, 1);
    if (!integer_typed(x))
        return;
    const int32_t xcode = NodeAttrCode(x);
    // Values of these types need not fit a signed 4-byte integer, in which the new comparison is
    // done.
    if (xcode == ATTR_UNSIGNED_INT_4 || xcode == ATTR_SIGNED_INT_8 || xcode == ATTR_UNSIGNED_INT_8 || xcode == ATTR_POINTER)
        return;
    if (!Hopt_IsFiniteFloatConst(c))
        return;
    /* the constant must be an integer exactly (converting back gives it again) */
    const Csym* k = IL_WordPtr<Csym>(c, IL_WORD_SYMBOL);
    int64_t iv = 0;
    if (code == ATTR_FLOAT_4) {
        const uint32_t bits = Csym_Low(k);
        if (Cns_FloatToInt(&bits, &iv) != 0)
            return;
        uint32_t back = 0;
        // Comparing bits, not values, rejects 5.5 (it comes back as 5.0) and also -0.0, which
        // comes back as +0.0.
        if (Cns_IntToFloat(&iv, &back) != 0 || back != bits)
            return;
        // A large int is rounded when converted to float: 16777217 becomes 16777216 and would
        // equal that constant as a float but not as an int. Constants within this range lie below
        // the point where such rounding starts.
        if (iv < -8388608 || iv > 8388607)
            return;
    } else {
        const uint32_t cell[2] = {Csym_High(k), Csym_Low(k)};
        if (Cns_DoubleToInt(cell, &iv) != 0)
            return;
        uint32_t back[2] = {0, 0};
        if (Cns_IntToDouble(&iv, back) != 0 || back[0] != cell[0] || back[1] != cell[1])
            return;
    }
    if (iv < INT32_MIN || iv > INT32_MAX)
        return;
    // A signed int operand needs no conversion. A narrower one keeps its CONV, retyped to signed
    // int, which holds all its values.
    if (xcode == ATTR_SIGNED_INT_4) {
        remove_conv(conv);
    } else {
        uint32_t attribute = IL_GetNodeType(conv).Attribute;
        const int32_t kind = Attr_FromAttrCode(&attribute, ATTR_SIGNED_INT_4);
        IL_SetNodeType(conv, attribute, (uint32_t)kind);
    }
    ILNode* ic = MakeConstNodeOfAttr(ATTR_SIGNED_INT_4, iv);
    IL_SwapNodes(c, ic);
    IL_FreeTree(c);
    Register_RefPoints_Of_Tree(comp);
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("float定数値と整数型の比較を整数同士に変換", "KXC", "9.04", "03.60", "01", "MOPT", 1);
    changed = 1;
}

} // namespace

int32_t NarrowComparison(ILNode* node)
{
    changed = 0;
    if (!node || IL_Kind(node) != IL_COMP)
        return 0;
    // The floating step runs first because its result can feed the integer one: for a signed char
    // x, (float)x == 5.0f becomes (int)x == 5 and then x == 5 in one byte.
    if (opt_mopt_data_size_opt_for_float_comp_to_int_comp)
        narrow_float(node);
    narrow_int(node);
    return changed;
}

int32_t NarrowComparisonDataSize(ILNode* node) { return NarrowComparison(node); }
