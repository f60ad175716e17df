/*
 * Restrictions on what the middle-level optimizer may change, the tests of a
 * constant against a value and the value ranges of integer expressions.
 */
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/calculate.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "hopt/hopt_services.h"

namespace {

bool unoptimizable_leaf(const ILNode* n)
{
    if (Hopt_IsOptVarNode(n))
        return RP(n) && RP(n)->Object && RP(n)->Object->AnalysisLevel == UNOPTIMIZABLE;
    const int32_t k = IL_Kind(n);
    if (k == IL_ID || k == IL_LIL_ID)
        return (IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE) != 0;
    return false;
}

} // namespace

bool TreeHasUnoptimizableRef(const ILNode* tree)
{
    if (!tree)
        return false;
    switch (IL_Shape(tree)) {
    case IL_SHAPE_LEAF:
        return unoptimizable_leaf(tree);
    case IL_SHAPE_UNARY:
        return TreeHasUnoptimizableRef(IL_Op(tree, 1));
    case IL_SHAPE_BINARY:
        return TreeHasUnoptimizableRef(IL_Op(tree, 1)) || TreeHasUnoptimizableRef(IL_Op(tree, 2));
    case IL_SHAPE_TERNARY:
        return TreeHasUnoptimizableRef(IL_Op(tree, 1)) || TreeHasUnoptimizableRef(IL_Op(tree, 2)) ||
               TreeHasUnoptimizableRef(IL_Op(tree, 3));
    case IL_SHAPE_LIST:
        for (const ILNode* e = IL_ListFirst(tree); e; e = IL_NextElement(e))
            if (TreeHasUnoptimizableRef(e))
                return true;
        return false;
    default:
        return true; /* a node of no known shape is left alone */
    }
}

/* --- constant comparisons, re-association and value ranges --------------- */

namespace {

[[noreturn]] void utility_fail(int line, const char* text) { LogicalError("MOPT/MOPT_Utility", line, 1, text, nullptr); }

bool integer_node(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_INTEGER; }

bool signed_node(const ILNode* n) { return (IL_GetNodeType(n).Attribute & ATTRIB_IS_SIGNED) != 0; }

int64_t max_of_size(int32_t bytes, bool is_signed)
{
    const int bits = 8 * bytes;
    const uint64_t half = bits >= 64 ? (uint64_t)INT64_MAX : ((1ull << (bits - 1)) - 1);
    return is_signed ? (int64_t)half : (int64_t)(half * 2 + 1);
}

int64_t min_of_size(int32_t bytes, bool is_signed)
{
    if (!is_signed)
        return 0;
    return bytes >= 8 ? INT64_MIN : -(int64_t)(1ull << (8 * bytes - 1));
}

bool signed_code(int32_t code)
{
    return code == ATTR_SIGNED_INT_1 || code == ATTR_SIGNED_INT_2 || code == ATTR_SIGNED_INT_4 || code == ATTR_SIGNED_INT_8;
}

} // namespace

bool IsIntConstEqual(const ILNode* c, int32_t value)
{
    if (!c || IL_Kind(c) != IL_CONST || !integer_node(c))
        return false;
    const int32_t code = NodeAttrCode(c);
    const int64_t v = GetInt8ValueOfConst(c);
    switch (code) {
    case ATTR_SIGNED_INT_1:
    case ATTR_SIGNED_INT_2:
    case ATTR_SIGNED_INT_4:
    case ATTR_SIGNED_INT_8:
        return v == (int64_t)value;
    case ATTR_UNSIGNED_INT_1:
        return opt_mopt_folding_for_char_short && v == (int64_t)(uint8_t)value;
    case ATTR_UNSIGNED_INT_2:
        return opt_mopt_folding_for_char_short && v == (int64_t)(uint16_t)value;
    case ATTR_UNSIGNED_INT_4:
        return opt_mopt_folding_for_unsigned_int && (uint32_t)v == (uint32_t)value;
    case ATTR_UNSIGNED_INT_8:
        return false; /* no option lets an unsigned long long constant match */
    default:
        return false;
    }
}

bool IsFloatConstEqual(const ILNode* c, double value)
{
    if (!c || IL_Kind(c) != IL_CONST || Attr_KindOfTypeCode(IL_GetNodeType(c).TypeCode) != ATTR_KIND_FLOAT)
        return false;
    const int32_t code = NodeAttrCode(c);
    double d = 0;
    if (!Hopt_GetConstNodeAsDouble(c, &d))
        return false;
    if (code == ATTR_FLOAT_4)
        return (float)d == (float)value;
    if (code == ATTR_FLOAT_8 || code == ATTR_FLOAT_16)
        return std::memcmp(&d, &value, sizeof d) == 0;
    return false;
}

bool MayReassociate(const ILNode* node)
{
    if (opt_mopt_permutation_level <= 0)
        return false;
    if (opt_mopt_permutation_level == 1 && !integer_node(node))
        return false;
    return MoptDisbracketAt(node) || !(IL_GetNodeType(node).TypeCode & TYPECODE_PARENTHESIZED);
}

int64_t MaxOfIntNodeType(const ILNode* node) { return max_of_size(Attr_ByteSize(IL_GetNodeType(node)), signed_node(node)); }

int64_t MinOfIntNodeType(const ILNode* node) { return min_of_size(Attr_ByteSize(IL_GetNodeType(node)), signed_node(node)); }

int64_t MaxOfAttrCode(int32_t code)
{
    if (!IsIntegerAttrCode(code) && code != ATTR_POINTER)
        utility_fail(__LINE__, "整数型でない。");
    return max_of_size(AttrByteSize(code), signed_code(code));
}

int64_t MinOfAttrCode(int32_t code)
{
    if (!IsIntegerAttrCode(code) && code != ATTR_POINTER)
        utility_fail(__LINE__, "整数型でない。");
    return min_of_size(AttrByteSize(code), signed_code(code));
}

bool IsValueInAttrRange(int64_t value, int32_t code)
{
    if (code < 1 || code > 6)
        utility_fail(__LINE__, "4バイト以下の整数型以外の入力である。");
    return MinOfAttrCode(code) <= value && value <= MaxOfAttrCode(code);
}

bool IsExpInRange(const ILNode* node, int64_t low, int64_t high)
{
    const int32_t code = NodeAttrCode(node);
    if (!integer_node(node) || code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8)
        utility_fail(__LINE__, "4バイト以内の整数型でない。");
    if (low > high)
        utility_fail(__LINE__, "指定された範囲が誤っている。");
    if (IL_Kind(node) == IL_CONST) {
        const int64_t v = GetInt8ValueOfConst(node);
        return low <= v && v <= high;
    }
    return low <= MinOfIntNodeType(node) && MaxOfIntNodeType(node) <= high;
}

bool IsOverflowFreeBinary(const ILNode* node)
{
    if (!node || IL_Shape(node) != IL_SHAPE_BINARY || !integer_node(node) || !IL_Op(node, 1) || !IL_Op(node, 2))
        utility_fail(__LINE__, "２項の整数式でない。");
    const ILNode* a = IL_Op(node, 1);
    const ILNode* b = IL_Op(node, 2);
    if (!integer_node(a) || !integer_node(b))
        return false;
    const int32_t code = NodeAttrCode(node);
    auto in = [&](int32_t range) {
        const int32_t ca = NodeAttrCode(a), cb = NodeAttrCode(b);
        if (ca == ATTR_SIGNED_INT_8 || ca == ATTR_UNSIGNED_INT_8 || cb == ATTR_SIGNED_INT_8 || cb == ATTR_UNSIGNED_INT_8)
            return false;
        return IsExpInRange(a, MinOfAttrCode(range), MaxOfAttrCode(range)) &&
               IsExpInRange(b, MinOfAttrCode(range), MaxOfAttrCode(range));
    };
    switch (IL_Kind(node)) {
    case IL_ADD:
    case IL_SUB:
        return code == ATTR_SIGNED_INT_4 && in(ATTR_SIGNED_INT_2);
    case IL_MUL:
        if (code == ATTR_SIGNED_INT_4)
            return in(ATTR_SIGNED_INT_2);
        return code == ATTR_UNSIGNED_INT_4 && in(ATTR_UNSIGNED_INT_2);
    default:
        return false;
    }
}

bool IsAttrCodeContained(int32_t a, int32_t b)
{
    if (!Hopt_IsIntegerTypeKind(a) || !Hopt_IsIntegerTypeKind(b))
        utility_fail(__LINE__, "4バイト以内の整数型専用の関数である。");
    if (a == b)
        return true;
    switch (a) {
    case ATTR_SIGNED_INT_2: return b == ATTR_SIGNED_INT_1 || b == ATTR_UNSIGNED_INT_1;
    case ATTR_SIGNED_INT_4: return b >= 1 && b <= 4;
    case ATTR_UNSIGNED_INT_4: return b == ATTR_UNSIGNED_INT_2 || b == ATTR_UNSIGNED_INT_1;
    case ATTR_UNSIGNED_INT_2: return b == ATTR_UNSIGNED_INT_1;
    default: return false;
    }
}

bool IsOperandTypeContained(const ILNode* node, const ILNode* operand)
{
    if (!Hopt_HasIntegerType(node) || !Hopt_HasIntegerType(operand))
        utility_fail(__LINE__, "4バイト以内の整数型専用の関数である。");
    return IsAttrCodeContained(NodeAttrCode(node), NodeAttrCode(operand));
}

int64_t BoundOfIntExp(const ILNode* e, bool want_maximum)
{
    if (!Hopt_HasIntegerType(e))
        utility_fail(__LINE__, "4バイト以内の整数型専用の関数である。");
    if (IL_Kind(e) == IL_CONST)
        return GetInt8ValueOfConst(e);
    const int32_t t = NodeAttrCode(e);
    const int64_t b = want_maximum ? MaxOfAttrCode(t) : MinOfAttrCode(t);
    if (t == ATTR_POINTER || t < 1 || t > 6)
        return b;
    bool have = false;
    int64_t c = 0;
    switch (IL_Kind(e)) {
    case IL_ADD:
    case IL_SUB: {
        const ILNode* x = IL_Op(e, 1);
        const ILNode* y = IL_Op(e, 2);
        if (!Hopt_HasIntegerType(x) || !Hopt_HasIntegerType(y))
            utility_fail(__LINE__, "オペランドも4バイト以内の整数型でなければならない。");
        if (IsOperandTypeContained(e, x) && IsOperandTypeContained(e, y) && IsOverflowFreeBinary(e)) {
            c = IL_Kind(e) == IL_ADD ? BoundOfIntExp(x, want_maximum) + BoundOfIntExp(y, want_maximum)
                                     : BoundOfIntExp(x, want_maximum) - BoundOfIntExp(y, !want_maximum);
            have = true;
        }
        break;
    }
    case IL_CONV: {
        const ILNode* x = IL_Op(e, 1);
        if (x && Hopt_HasIntegerType(x) && IsOperandTypeContained(e, x)) {
            c = BoundOfIntExp(x, want_maximum);
            have = true;
        }
        break;
    }
    default:
        break;
    }
    return have && IsValueInAttrRange(c, t) ? c : b;
}
