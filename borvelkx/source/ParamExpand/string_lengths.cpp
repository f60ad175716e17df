/*
 * Character lengths.  For a character value the phase needs its length as an
 * expression of its own: a constant for a fixed length, or, for an adjustable
 * length (attribute word -1), the length symbol that the character name links
 * to, the length operand of a substring, or the return-type argument of a call.
 * Each query hands back a new node that the caller owns.
 */
#include <string>

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/temp_vars.h"

#define LengthError(text) LogicalError("ParamExpand/ExpandTools", __LINE__, 1, (text), nullptr)

namespace {

// The attribute word of a string type holds its length, and this value marks a length that is not
// a constant. It must not be used as a length itself, so the queries on nodes below test for it
// before they make a constant.
constexpr uint32_t kAdjustable = 0xFFFFFFFFu;

uint32_t LengthWord(const ILNode* node) { return IL_GetNodeType(node).Attribute; }

// Rejects pointers and structures even when their base type is a string. With array set the node
// must also be an array, as the element-length queries need.
void CheckString(const ILNode* node, bool array)
{
    const TypePair t = IL_GetNodeType(node);
    if (Attr_KindOfType(t) != ATTR_KIND_STRING || (t.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE)))
        LengthError("処理対象が文字型でない。");
    if (array && !(t.TypeCode & TYPECODE_IS_ARRAY))
        LengthError("処理対象が配列でない。");
}

/* The last ARG of a call's argument list, which describes the result's type. */
ILNode* ReturnTypeArg(const ILNode* call, const char* missing)
{
    // The last ARG describes the result just when the header flag is set; without the flag it is
    // an ordinary argument, so the caller's message is raised.
    const ILNode* list = IL_Op(call, 1);
    if (!list || IL_Kind(list) != IL_ARG_LIST || !(IL_Header(list) & ARG_LIST_HAS_RETURN_TYPE))
        LengthError(missing);
    return IL_ListLast(list);
}

bool IsIdOrOptId(const ILNode* n) { return n && (IL_Kind(n) == IL_ID || IL_Kind(n) == IL_OPT_ID); }

} // namespace

// Gives the size of the whole object, an array's total included, unlike the length symbol, which
// stands for one element.
ILNode* PE_LengthOfSymbol(const DictSymbol* symbol)
{
    if (symbol->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH)
        return PE_MakeIdOfSymbol(symbol->SymbolForTotalSize);
    return PE_LengthConst(symbol->ByteOrBitSize);
}

// Fixed lengths are answered before the switch, so its cases deal with adjustable ones alone. They
// look for the name that carries the length: the first operand of an ELEMENT, the ARRAY_BASE under
// an index node, the second operand of an INDIRECT.
ILNode* PE_NameStringLength(const ILNode* name)
{
    CheckString(name, false);
    const bool adjustable = LengthWord(name) == kAdjustable;
    const int32_t kind = IL_Kind(name);
    if (!adjustable)
        return PE_LengthConst(LengthWord(name));
    switch (kind) {
    case IL_ID:
    case IL_OPT_ID:
        // A whole array needs its total size, a scalar its own length symbol. For an adjustable
        // array of 5 elements of length n the answer stands for 5 * n, not for n.
        if (IL_GetNodeType(name).TypeCode & TYPECODE_IS_ARRAY)
            return PE_LengthOfSymbol(PE_SymbolOfName(name));
        return PE_LengthSymbolIdOf(name);
    case IL_MEMBER:
        LengthError("ParamExpandフェーズにMEMBERノードが出現した。SubscriptExpandフェーズが起動されていない。");
    case IL_SUBSCRIPT_INDEX: LengthError("ParamExpandフェーズに出現しないはずのノードが出現。");
    case IL_ELEMENT: return PE_LengthSymbolIdOf(IL_Op(name, 1));
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX: {
        const ILNode* base = IL_Op(name, 1);
        if (!base || IL_Kind(base) != IL_ARRAY_BASE)
            LengthError("調整可能な文字型要素をもつ配列参照ノードの1子がARRAY_BASEでない。");
        return PE_LengthSymbolIdOf(base);
    }
    case IL_INDIRECT: return PE_LengthOfSymbol(PE_SymbolOfName(IL_Op(name, 2)));
    // A copy, since the substring still owns its length operand and the caller will own the
    // answer.
    case IL_SUBSTR: return IL_CopyTree(IL_Op(name, 3));
    case IL_TYPE_CAST: {
        const ILNode* child = IL_Op(name, 1);
        if (!child || IL_Kind(child) != IL_ID)
            LengthError("調整可能な文字型のTYPE_CASTノードの1子がIDでない。");
        return PE_LengthOfSymbol(PE_SymbolOfName(child));
    }
    case IL_CONST: LengthError("調整可能な文字型CONSTが出現。");
    case IL_TEMP:
    case IL_OPT_TEMP: LengthError("調整可能な長さをもつ文字型のTEMPまたはOPT_TEMPが出現。");
    default: LengthError("文字型として許されない<NAME>クラスノードが出現。");
    }
}

// Names go to PE_NameStringLength; the only other kinds accepted are CALL and LIB_CALL. For those
// the array test comes first because an array result needs its total size, taken from the ID in
// the return-type ARG, even when the element length is fixed.
ILNode* PE_StringLength(const ILNode* expr)
{
    CheckString(expr, false);
    const int32_t kind = IL_Kind(expr);
    if (PE_IsNameKind(kind))
        return PE_NameStringLength(expr);
    if (kind != IL_CALL && kind != IL_LIB_CALL)
        LengthError("文字型として許されない<EXP>クラスノードが出現。");
    if (IL_GetNodeType(expr).TypeCode & TYPECODE_IS_ARRAY) {
        const ILNode* last =
            ReturnTypeArg(expr, "返却値が文字型配列のCALL,LIB_CALLのARG_LISTにHasReturnTypeがセットされていない。");
        if (!last || !IsIdOrOptId(IL_Op(last, 1)))
            LengthError("文字型配列を返す関数コールのARG_LISTのHasReturnTypeが意味する最終ARGの1子がID,OPT_IDでない。");
        return PE_LengthOfSymbol(PE_SymbolOfName(IL_Op(last, 1)));
    }
    if (LengthWord(expr) == kAdjustable) {
        const ILNode* last =
            ReturnTypeArg(expr, "返却値が調整可能な文字型のCALL,LIB_CALLのARG_LISTにHasReturnTypeがセットされていない。");
        if (!last || !IL_Op(last, 1))
            LengthError("調整可能な文字型を返す関数のARG_LISTの最終ARGに1子がない。");
        // For a scalar result the operand of the last ARG is itself the length expression, so it
        // is copied, not looked up as a name.
        return IL_CopyTree(IL_Op(last, 1));
    }
    return PE_LengthConst(LengthWord(expr));
}

// Gives the length of one element, never the total. The adjustable cases therefore use
// PE_LengthSymbolIdOf throughout, where PE_NameStringLength takes the total size for an array ID.
ILNode* PE_NameStringArrayElementLength(const ILNode* name)
{
    CheckString(name, true);
    const int32_t kind = IL_Kind(name);
    if (LengthWord(name) != kAdjustable)
        return PE_LengthConst(LengthWord(name));
    switch (kind) {
    case IL_BYTE_INDEX: LengthError("配列型のBYTE_INDEXが出現。SubscriptExpandが起動されていない可能性がある。");
    case IL_SCALE_INDEX: LengthError("配列型のSCALE_INDEXが出現。SubscriptExpandが起動されていない可能性がある。");
    case IL_CONST: LengthError("配列型のCONSTが出現。");
    case IL_SUBSCRIPT_INDEX: LengthError("ParamExpandフェーズに出現しないはずのSUBSCRIPT_INDEXが出現。");
    case IL_MEMBER:
        LengthError("ParamExpandフェーズにMEMBERノードが出現した。SubscriptExpandフェーズが起動されていない。");
    case IL_ID:
    case IL_OPT_ID: return PE_LengthSymbolIdOf(name);
    case IL_ELEMENT: return PE_LengthSymbolIdOf(IL_Op(name, 1));
    case IL_INDIRECT: return PE_LengthSymbolIdOf(IL_Op(name, 2));
    case IL_TYPE_CAST: {
        const ILNode* child = IL_Op(name, 1);
        if (!IsIdOrOptId(child))
            LengthError("調整可能な文字型のTYPE_CASTノードの1子がID,OPT_IDでない。");
        return PE_LengthSymbolIdOf(child);
    }
    case IL_SUBSTR: LengthError("ParamExpandに要素長が調整可能な配列型のSUBSTRが出現。要素長が取得できない。");
    case IL_TEMP:
    case IL_OPT_TEMP:
        LengthError("調整可能な要素長をもつ文字配列型のTEMPまたはOPT_TEMPが出現。要素長を取得できない。。");
    default: LengthError("文字型配列として許されない<NAME>クラスノードが出現。");
    }
}

// Unlike in PE_StringLength, a fixed length needs no return-type ARG: an array result with
// elements of length 8 gives the constant 8 at once.
ILNode* PE_StringArrayElementLength(const ILNode* expr)
{
    CheckString(expr, true);
    const int32_t kind = IL_Kind(expr);
    if (PE_IsNameKind(kind))
        return PE_NameStringArrayElementLength(expr);
    if (kind != IL_CALL && kind != IL_LIB_CALL)
        LengthError("文字型配列として許されない<EXP>クラスノードが出現。");
    if (LengthWord(expr) != kAdjustable)
        return PE_LengthConst(LengthWord(expr));
    const ILNode* last = ReturnTypeArg(
        expr, "要素長が調整可能な文字型配列を返すCALL,LIB_CALLのARG_LISTのHasReturnTypeがONになっていない。");
    if (!last || !IL_Op(last, 1))
        LengthError("要素長が調整可能な文字型配列を返す関数のARG_LISTの最終ARGに1子がない。");
    if (!IsIdOrOptId(IL_Op(last, 1)))
        LengthError("CALL,LIB_CALLの返却値の型を示す最終ARGの1子がID,OPT_IDでない。");
    return PE_LengthSymbolIdOf(IL_Op(last, 1));
}
