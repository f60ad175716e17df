#include "ParamExpand/quad_lib.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/node_mgr.h"

#define QuadError(text) LogicalError("ParamExpand/QuadLib", __LINE__, 1, (text), nullptr)

namespace {

struct QuadLibEntry {
    const char* name;
    DictSymbol* symbol;
};

/* In byte order of the names, which the bisection needs; sorted once rather
 * than trusted. */
QuadLibEntry QuadLibEntryTable[] = {
    {"_U_Qfabs", nullptr}, {"_U_Qfadd", nullptr}, {"_U_Qfcmp", nullptr},
    {"_U_Qfcnvff_dbl_to_quad", nullptr}, {"_U_Qfcnvff_quad_to_dbl", nullptr}, {"_U_Qfcnvff_quad_to_sgl", nullptr},
    {"_U_Qfcnvff_sgl_to_quad", nullptr}, {"_U_Qfcnvfx_dbl_to_quad", nullptr}, {"_U_Qfcnvfx_quad_to_dbl", nullptr},
    {"_U_Qfcnvfx_quad_to_quad", nullptr}, {"_U_Qfcnvfx_quad_to_sgl", nullptr}, {"_U_Qfcnvfx_sgl_to_quad", nullptr},
    {"_U_Qfcnvfxt_dbl_to_quad", nullptr}, {"_U_Qfcnvfxt_quad_to_dbl", nullptr}, {"_U_Qfcnvfxt_quad_to_quad", nullptr},
    {"_U_Qfcnvfxt_quad_to_sgl", nullptr}, {"_U_Qfcnvfxt_sgl_to_quad", nullptr}, {"_U_Qfcnvxf_dbl_to_quad", nullptr},
    {"_U_Qfcnvxf_quad_to_dbl", nullptr}, {"_U_Qfcnvxf_quad_to_quad", nullptr}, {"_U_Qfcnvxf_quad_to_sgl", nullptr},
    {"_U_Qfcnvxf_sgl_to_quad", nullptr}, {"_U_Qfdiv", nullptr}, {"_U_Qfmax", nullptr},
    {"_U_Qfmin", nullptr}, {"_U_Qfmpy", nullptr}, {"_U_Qfrem", nullptr},
    {"_U_Qfrnd", nullptr}, {"_U_Qfsqrt", nullptr}, {"_U_Qfsub", nullptr},
    {"tk_$xmax5", nullptr}, {"tk_$xmin5", nullptr},
};

QuadLibEntry* Find(const char* name)
{
    static const bool sorted = [] {
        std::sort(std::begin(QuadLibEntryTable), std::end(QuadLibEntryTable),
                  [](const QuadLibEntry& a, const QuadLibEntry& b) { return std::strcmp(a.name, b.name) < 0; });
        return true;
    }();
    (void)sorted;
    if (!name)
        return nullptr;
    size_t lo = 0, hi = std::size(QuadLibEntryTable);
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = std::strcmp(name, QuadLibEntryTable[mid].name);
        if (c == 0)
            return &QuadLibEntryTable[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

/* The ATTR code of a node; pointers and structures are never 16-byte reals. */
int32_t CodeOf(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if (t.TypeCode & TYPECODE_IS_STRUCTURE)
        return ATTR_STRUCTURE;
    return Attr_CodeOfType(t);
}

bool IsReal(int32_t code) { return code == ATTR_FLOAT_4 || code == ATTR_FLOAT_8 || code == ATTR_FLOAT_16; }
bool IsWideInt(int32_t code) { return code == ATTR_SIGNED_INT_16 || code == ATTR_UNSIGNED_INT_8; }

} // namespace

DictSymbol* LookupQuadLibSymbol(const char* name)
{
    const QuadLibEntry* e = Find(name);
    return e ? e->symbol : nullptr;
}

bool SetQuadLibSymbol(const char* name, DictSymbol* symbol)
{
    QuadLibEntry* e = Find(name);
    if (!e)
        return false;
    e->symbol = symbol;
    return true;
}

bool NeedsQuadLibCall(const ILNode* node)
{
    if (!node)
        return false;
    switch (IL_Kind(node)) {
    case IL_ABS:
    case IL_ADD:
    case IL_DIV:
    case IL_MAX:
    case IL_MIN:
    case IL_MUL:
    case IL_SUB: {
        if (CodeOf(node) != ATTR_FLOAT_16)
            return false;
        const int operands = IL_Kind(node) == IL_ABS ? 1 : 2;
        for (int i = 1; i <= operands; ++i)
            if (!IL_Op(node, i) || CodeOf(IL_Op(node, i)) != ATTR_FLOAT_16)
                QuadError("自ノードの型が16バイト実数なのに、子ノードに16バイト実数型でないものがある。");
        return true;
    }
    case IL_COMP: {
        const ILNode* a = IL_Op(node, 1);
        const ILNode* b = IL_Op(node, 2);
        const bool qa = a && CodeOf(a) == ATTR_FLOAT_16, qb = b && CodeOf(b) == ATTR_FLOAT_16;
        if (!qa && !qb)
            return false;
        if (!(qa && qb))
            QuadError("16バイト実数の比較で、子どもの型が揃っていない。");
        return true;
    }
    case IL_CONV: {
        const ILNode* operand = IL_Op(node, 1);
        if (!operand)
            return false;
        const int32_t d = CodeOf(node), s = CodeOf(operand);
        if (d == ATTR_FLOAT_16 && s == ATTR_FLOAT_16)
            QuadError("16バイト実数から16バイト実数への冗長なCONVが出現。");
        if ((d == ATTR_FLOAT_16) != (s == ATTR_FLOAT_16))
            return true;
        return (IsWideInt(d) && IsReal(s)) || (IsReal(d) && IsWideInt(s));
    }
    default: return false;
    }
}
