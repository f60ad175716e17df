/*
 * Byte sizes and alignments of types.  LIL generation, storage allocation and
 * the expansions ask how many bytes a node's or a symbol's type occupies and on
 * how many bytes it is aligned; both answers come from one table by ATTR code,
 * except that characters and aggregates carry their size in the attribute word.
 */
#include "IL_Tree/type_sizes.h"

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"

#define ToolsError(text) LogicalError("ParamExpand/ExpandTools", __LINE__, 1, (text), nullptr)

namespace {

enum { SIZE_POINTER = -1, SIZE_ERROR = -2, ALIGN_POINTER = -1, ALIGN_INT8 = -2 };

/* Byte size and alignment of each ATTR code; the pointer and 8-byte integer
 * entries depend on the run's settings. */
struct CodeShape {
    int8_t size;
    int8_t alignment;
};
const CodeShape kCodeShapes[ATTR_CODE_COUNT] = {
    /* VOID */ { 0, 0 },
    /* SIGNED_INT_1 */ { 1, 1 },
    /* UNSIGNED_INT_1 */ { 1, 1 },
    /* SIGNED_INT_2 */ { 2, 2 },
    /* UNSIGNED_INT_2 */ { 2, 2 },
    /* SIGNED_INT_4 */ { 4, 4 },
    /* UNSIGNED_INT_4 */ { 4, 4 },
    /* POINTER */ { SIZE_POINTER, ALIGN_POINTER },
    /* SIGNED_INT_8 */ { 8, ALIGN_INT8 },
    /* FLOAT_4 */ { 4, 4 },
    /* FLOAT_8 */ { 8, 8 },
    /* FLOAT_16 */ { 16, 8 },
    /* COMPLEX_8 */ { 8, 4 },
    /* COMPLEX_16 */ { 16, 8 },
    /* COMPLEX_32 */ { 32, 8 },
    /* STRING */ { 1, 1 },
    /* STRUCTURE */ { SIZE_ERROR, 8 },
    /* SIGNED_INT_16 */ { 16, ALIGN_INT8 },
    /* UNSIGNED_INT_8 */ { 8, ALIGN_INT8 },
    /* SIGNED_FIXED_2 */ { 2, 2 },
    /* SIGNED_FIXED_4 */ { 4, 4 },
    /* SIGNED_ACCUM_4 */ { 4, 4 },
    /* SIGNED_ACCUM_8 */ { 8, 8 },
    /* OTHER */ { SIZE_ERROR, 4 },
};

const CodeShape& ShapeOf(int32_t code)
{
    if (code < 0 || code >= ATTR_CODE_COUNT) ToolsError("ノードのAttribute属性が異常。");
    return kCodeShapes[code];
}

/* Size rule shared by nodes and symbols. */
int32_t TypeByteSize(int32_t code, int32_t type_kind, uint32_t attribute)
{
    if (code == ATTR_STRING || code == ATTR_STRUCTURE) return (int32_t)attribute;
    if (code == ATTR_OTHER) return type_kind == ATTR_KIND_BIT_STRING ? (int32_t)attribute : Attr_IntByteSize(attribute);
    return AttrCodeByteSize(code);
}

int32_t NodeTypeKind(const ILNode* node) { return (int32_t)((IL_Header(node) >> 10) & 0x1F); }

} // namespace

int32_t PE_NodeAttrCode(const ILNode* node)
{
    const TypePair t = IL_GetNodeType(node);
    if (t.TypeCode & TYPECODE_IS_POINTER) return ATTR_POINTER;
    if (t.TypeCode & TYPECODE_IS_STRUCTURE) return ATTR_STRUCTURE;
    return Attr_ToAttrCode(NodeTypeKind(node), t.Attribute);
}

int32_t PE_SymbolAttrCode(const DictSymbol* symbol)
{
    if (Sym_DeclaredType(symbol) == DT_POINTER) return ATTR_POINTER;
    if (Sym_Is(symbol, TI_IS_STRUCT) || Sym_Is(symbol, TI_IS_UNION)) return ATTR_STRUCTURE;
    return Attr_ToAttrCode(Sym_Type(symbol), symbol->Attribute);
}

int32_t AttrCodeByteSize(int32_t code)
{
    const CodeShape& shape = ShapeOf(code);
    if (shape.size == SIZE_POINTER) return PointerSize;
    if (shape.size == SIZE_ERROR) ToolsError("ノードのAttribute属性が異常。");
    return shape.size;
}

int32_t IL_NodeByteSize(const ILNode* node)
{
    return TypeByteSize(PE_NodeAttrCode(node), NodeTypeKind(node), IL_GetNodeType(node).Attribute);
}

int32_t Dict_SymbolByteSize(const DictSymbol* symbol)
{
    return TypeByteSize(PE_SymbolAttrCode(symbol), Sym_Type(symbol), symbol->Attribute);
}

uint8_t IL_NodeBoundary(const ILNode* node)
{
    const CodeShape& shape = ShapeOf(PE_NodeAttrCode(node));
    if (shape.alignment == ALIGN_POINTER) return (uint8_t)PointerSize;
    if (shape.alignment == ALIGN_INT8) return opt_param_doubleWordBoundaryForInt8 ? 8 : 4;
    return (uint8_t)shape.alignment;
}

void PE_CopyNodeAttrsToSymbol(const ILNode* node, DictSymbol* symbol)
{
    const TypePair t = IL_GetNodeType(node);
    if (t.TypeCode & TYPECODE_IS_VOLATILE) symbol->TypeInfo |= TI_IS_VOLATILE_QUALIFIED;
    if (t.TypeCode & TYPECODE_IS_CONSTANT) symbol->TypeInfo |= TI_IS_CONST_QUALIFIED;
    Sym_SetKind(symbol, KIND_OBJECT);
    Sym_SetDeclaredType(symbol, DT_OTHER);
    if (t.TypeCode & TYPECODE_IS_STRUCTURE) symbol->TypeInfo |= TI_IS_STRUCT;
    if (t.TypeCode & TYPECODE_IS_ARRAY) symbol->TypeInfo |= TI_IS_ARRAY;
    /* the four DSP qualifiers: X memory, Y memory, saturate, circular */
    const uint32_t dsp_bits[4]
        = { TYPECODE_IS_XMEMORY, TYPECODE_IS_YMEMORY, TYPECODE_IS_SATURATE, TYPECODE_IS_CIRCULAR };
    for (int i = 0; i < 4; ++i)
        if (t.TypeCode & dsp_bits[i]) symbol->ExtraFlags |= 1u << (EF_DSP_SHIFT + i);
    symbol->Boundary = IL_NodeBoundary(node);
    symbol->ByteOrBitSize = IL_NodeByteSize(node);
    if (NodeTypeKind(node) == ATTR_KIND_STRING && t.Attribute == 0xFFFFFFFFu)
        symbol->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
}
