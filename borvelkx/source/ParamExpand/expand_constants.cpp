/*
 * Floating and data constants of the parameter expansion.  Floating constants
 * are shared through the unit's floating-constant chain: a 16-byte real is
 * found there by its first eight bytes before a new one is made.  A new
 * constant record is put on the chain of its kind (integer, floating,
 * character or aggregate initializer) so that storage allocation gives it a
 * literal.
 */
#include <cstring>

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "ParamExpand/expand_tools.h"

// A macro rather than a function, so that __LINE__ gives the line of the check that failed.
// Several callers have no return or break after it, so they rely on LogicalError not coming back.
#define ToolsError(text) LogicalError("ParamExpand/ExpandTools", __LINE__, 1, (text), nullptr)

namespace {

// Only the kind bits of the type code go into the node. The node points at the record c itself,
// which PE_MakeFloatConst relies on when it fills in the bytes through the node.
ILNode* ConstNode(int32_t code, Csym* c)
{
    ILNode* n = IL_NewNode(IL_CONST);
    TypePair t{0, 0};
    t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, code) & TYPECODE_KIND_MASK;
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, c);
    return n;
}

bool OnChain(const Csym* head, const Csym* constant)
{
    for (const Csym* c = head; c; c = c->Next)
        if (c == constant)
            return true;
    return false;
}

void PushOn(Csym** head, Csym* constant)
{
    // Pushing a record that is already linked would damage the chain: with A before B, pushing B
    // again would set B's Next to A while A's Next is still B, a loop without end. Registering a
    // constant twice is therefore harmless.
    if (OnChain(*head, constant))
        return;
    constant->Next = *head;
    *head = constant;
}

} // namespace

Csym* PE_FindFloatConst(int32_t code, const unsigned char* value)
{
    if (code < ATTR_FLOAT_4 || code > ATTR_FLOAT_16)
        ToolsError("探す定数の型が浮動小数点型でない。");
    const size_t bytes = code == ATTR_FLOAT_4 ? 4 : 8;
    // The size test comes before the compare, so a record shorter than the compared width is
    // passed over and not read past its end.
    for (Csym* c = Dict_CurrentUnit->float_csym_chain; c; c = c->Next)
        if (Csym_AttrCode(c) == code && (size_t)c->ByteSize >= bytes && std::memcmp(c->ConstValue, value, bytes) == 0)
            return c;
    return nullptr;
}

void PE_RegisterConstSymbol(Csym* constant)
{
    switch (Csym_Kind(constant)) {
    case CSYM_CONST_VALUE: break;
    case CSYM_ALL_CONST: ToolsError("COBOLにしか現われないKind値が出現。");
    case CSYM_AGGREGATE_LITERAL: PushOn(&Dict_CurrentUnit->aggregate_csym_chain, constant); return;
    default: ToolsError("Csymbol辞書のKindフィールド値が不正。");
    }
    const int32_t code = Csym_AttrCode(constant);
    if ((code >= ATTR_SIGNED_INT_1 && code <= ATTR_SIGNED_INT_8) || code == ATTR_SIGNED_INT_16 ||
        code == ATTR_UNSIGNED_INT_8 || (code >= ATTR_SIGNED_FIXED_2 && code <= ATTR_SIGNED_ACCUM_8)) {
        PushOn(&Dict_CurrentUnit->int_csym_chain, constant);
        return;
    }
    // The range takes in the complex types too, which share the floating chain.
    if (code >= ATTR_FLOAT_4 && code <= ATTR_COMPLEX_32) {
        PushOn(&Dict_CurrentUnit->float_csym_chain, constant);
        return;
    }
    if (code == ATTR_STRING) {
        PushOn(&Dict_CurrentUnit->string_csym_chain, constant);
        return;
    }
    if (code == ATTR_STRUCTURE)
        ToolsError("Kindが集成体初期化パタンでない構造体定数が出現。");
    ToolsError("指定された定数の属性値が異常。挿入すべきチェインを決定できない。");
}

ILNode* PE_MakeDataConst(int32_t code, int32_t size)
{
    Csym* c = Dict_NewCsym(code, size); /* its data bytes come zeroed */
    PE_RegisterConstSymbol(c);
    return ConstNode(code, c);
}

// The two halves are bit patterns, not numbers. For a 4-byte real only low counts: 0x3F800000
// becomes 1.0f and is looked up as the double 1.0. For an 8-byte real, high 0x3FF00000 with low 0
// gives 1.0.
ILNode* PE_MakeFloatConst(int32_t code, uint32_t low, uint32_t high)
{
    switch (code) {
    case ATTR_FLOAT_4: {
        float f;
        std::memcpy(&f, &low, sizeof f);
        return ConstNode(code, Dict_LookupFloatConst(code, (double)f));
    }
    case ATTR_FLOAT_8: {
        const uint64_t bits = ((uint64_t)high << 32) | low;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return ConstNode(code, Dict_LookupFloatConst(code, d));
    }
    case ATTR_FLOAT_16: {
        unsigned char bytes[8];
        std::memcpy(bytes, &low, 4);
        std::memcpy(bytes + 4, &high, 4);
        if (Csym* c = PE_FindFloatConst(code, bytes))
            return ConstNode(code, c);
        // The record goes on the chain while still zero and gets its first eight bytes just after,
        // so the next search finds the finished value. Bytes 8 to 15 stay zero.
        ILNode* n = PE_MakeDataConst(code, 16);
        std::memcpy(IL_WordPtr<Csym>(n, IL_WORD_SYMBOL)->ConstValue, bytes, 8);
        return n;
    }
    default: ToolsError("作成する定数の型が浮動小数点型でない。");
    }
}
