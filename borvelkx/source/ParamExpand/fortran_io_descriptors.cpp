/*
 * The descriptor tables that the Fortran I/O statement tables point to: what
 * an item of an input/output list is (scalar, array, implied-DO list,
 * structure, array with a run-time descriptor), a namelist and its elements,
 * an internal file, and the layout of a structure and its members.  Each is
 * an I/O table; its first word after a name is an attribute word
 * ((code << 8 | type) << 8 | length) << 8 | dims.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/type_sizes.h"
#include "IL_Tree/il_rewrite.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/fortran_io.h"
#include "ParamExpand/fortran_io_words.h"
#include "ParamExpand/struct_info_table.h"
#include "ParamExpand/temp_vars.h"

using namespace fortran_io;

namespace {

// Value of a string type's Attribute that marks a length not known as a constant. MemberLength
// tests for it before it uses the number as a length.
constexpr uint32_t kAdjustableLength = 0xFFFFFFFFu;

/* --- Codes of items --------------------------------------------------------- */

bool IsStructureParam(const ILNode* param, const ILNode* item)
{
    // Both tests are needed: an item with the structure attribute but ARGTYPE_COMPLEX is coded
    // like a scalar or a plain array, and TypeCodeOf then gives it type 3.
    return PE_NodeAttrCode(item) == ATTR_STRUCTURE && ParamArgType(param) == ARGTYPE_OTHER;
}

bool IsArrayNode(const ILNode* n) { return (IL_GetNodeType(n).TypeCode & TYPECODE_IS_ARRAY) != 0; }

/* The symbol whose array dictionary describes an array node: the name, or
 * the type ID of an INDIRECT. */
DictSymbol* ArraySymbolOf(const ILNode* n)
{
    switch (IL_Kind(n)) {
    case IL_ID:
    case IL_OPT_ID: return PE_FindSymbolOfName(n);
    case IL_INDIRECT: {
        const ILNode* type = IL_Op(n, 2);
        return type && IL_Kind(type) == IL_ID ? PE_FindSymbolOfName(type) : nullptr;
    }
    default: return nullptr;
    }
}

// Null for a node that is not an array, and for an array without a symbol, an array dictionary or
// a descriptor symbol. GetArrayCode takes a non-null result as the sign for the 0x40, 0x50 and
// 0x60 forms.
DictSymbol* DescriptorOf(const ILNode* n)
{
    if (!IsArrayNode(n))
        return nullptr;
    const DictSymbol* s = ArraySymbolOf(n);
    return s && s->Array ? s->Array->ArrayDescriptorSymbol : nullptr;
}

/* The DO-type list's increment: its second child, when that has an operand. */
ILNode* IncrementOf(const ILNode* do_list)
{
    // Null means that the loop has no explicit increment. GetArrayCode then leaves out bit 0x04,
    // and BuildDoListItem writes no increment word.
    const std::vector<ILNode*> c = Children(do_list);
    return c.size() > 1 && IL_Kind(c[1]) == IL_PARAM ? IL_Op(c[1], 1) : nullptr;
}

// The first child of a DO-type list is the PARAM of the repeated element; type, length and
// structure link of the whole list are read from it.
ILNode* FirstParamOf(const ILNode* do_list)
{
    ILNode* first = IL_ListFirst(do_list);
    if (!first || IL_Kind(first) != IL_PARAM)
        IoError("DO型の場合の配列コードとILの対応がとれていない。");
    return first;
}

// The high half of the code is the element's form: 0 plain, 1 character, 3 structure, and 4, 5, 6
// the same three with a run-time descriptor. The low half is 4 for an array, 8 for a DO list and
// 0xC for a DO list with an increment. A character array gives 0x10 | 0x04 = 0x14; a DO list of
// structures with an increment gives 0x38 | 0x04 = 0x3C.
int32_t GetArrayCode(const ILNode* p)
{
    if (IL_Kind(p) == IL_PARAM_LIST) {
        if (ParamListKind(p) != LIST_DO)
            IoError("getArrayCodeで取得した配列コードが異常");
        const ILNode* first = FirstParamOf(p);
        const ILNode* item = RequireItem(const_cast<ILNode*>(first));
        const int32_t base = IsStructureParam(first, item) ? 0x38 : PE_NodeAttrCode(item) == ATTR_STRING ? 0x18 : 0x08;
        return base | (IncrementOf(p) ? 0x04 : 0);
    }
    const ILNode* item = RequireItem(const_cast<ILNode*>(p));
    const bool structure = IsStructureParam(p, item);
    // The descriptor is tested before the array bit because such an item is an array node too; in
    // the other order it would get code 0x04, 0x14 or 0x34 and the layout of an ordinary array.
    if (DescriptorOf(item)) {
        if (PE_NodeAttrCode(item) == ATTR_STRING)
            return 0x50;
        return structure ? 0x60 : 0x40;
    }
    const int32_t array = IsArrayNode(item) ? 0x04 : 0;
    if (structure)
        return 0x30 | array;
    return (PE_NodeAttrCode(item) == ATTR_STRING ? 0x10 : 0) | array;
}

int32_t TypeCodeOfAttr(int32_t attr_code)
{
    // Pointers count as integers here. Codes that match none of the tests, structures among them,
    // end as type 0.
    if (IsIntegerCode(attr_code) || attr_code == ATTR_POINTER)
        return 1;
    if (attr_code == ATTR_FLOAT_4 || attr_code == ATTR_FLOAT_8 || attr_code == ATTR_FLOAT_16)
        return 2;
    return attr_code == ATTR_STRING ? 4 : 0;
}

int32_t TypeCodeOf(const ILNode* param, int32_t attr_code)
{
    // The argument type goes before the node's attribute code, which cannot tell these cases
    // apart: an integer-coded item marked ARGTYPE_LOGICAL gives 5 and not 1.
    switch (ParamArgType(param)) {
    case ARGTYPE_COMPLEX: return 3;
    case ARGTYPE_LOGICAL: return 5;
    default: return TypeCodeOfAttr(attr_code);
    }
}

int32_t LengthOf(const ILNode* param, int32_t type, const ILNode* item)
{
    // For types other than character this is the byte size, with a negative size taken as 0.
    if (type != 4)
        return std::max(IL_NodeByteSize(item), 0);
    // For character items the field holds the bytes of one character, 1 or 2. The string's own
    // length goes into a separate word that the builders append.
    switch (ParamArgType(param)) {
    case ARGTYPE_OTHER: return 1;
    case ARGTYPE_NCHARACTER: return 2;
    default: IoError("PARAMの属性が文字型なのにArgTypeがARG_OTHER,ARG_NCHARACTERのいずれでもない。");
    }
}

int32_t DimsOf(const ILNode* item)
{
    if (!IsArrayNode(item))
        return 0;
    const DictSymbol* s = ArraySymbolOf(item);
    if (!s || !s->Array)
        IoError("配列シンボルにArray辞書へのポインタがない。");
    return s->Array->NumOfDims;
}

/* Element count of a whole array: its constant, or the product of the
 * extents for an adjustable array. */
ILNode* ElementCountOfSymbol(const DictSymbol* s)
{
    // A constant total is taken from the dictionary as it stands. Otherwise the extents are
    // multiplied in dimension order: extents 3, n and 4 become MUL(MUL(3, n), 4).
    const ArrayDict* a = s ? s->Array : nullptr;
    if (!a)
        IoError("処理対象の配列シンボルに配列辞書がリンクされていない。");
    if (!(a->Flags & 2))
        return PE_LengthConst((int64_t)a->TotalNumOfElems);
    ILNode* product = nullptr;
    for (int32_t d = 0; d < a->NumOfDims; ++d) {
        const ArrayDimension& dim = a->Dims[d];
        // ExtentSize has two meanings. If the lower bound (bit 4) or the upper bound (bit 2) is
        // adjustable, it holds the pointer of the symbol with the extent, otherwise the number
        // itself. Reading it without this test would take a pointer for a size.
        ILNode* extent = (dim.Flags & 6) ? PE_MakeIdOfSymbol(reinterpret_cast<DictSymbol*>(dim.ExtentSize))
                                         : PE_LengthConst((int64_t)dim.ExtentSize);
        // In 64-bit mode the extents held in variables are widened, so that the multiplication
        // works on 8-byte operands.
        if (Mode64() && IL_Kind(extent) == IL_ID)
            extent = Widened(extent);
        if (!product) {
            product = extent;
            continue;
        }
        ILNode* mul = Typed(IL_NewNode(IL_MUL), IntConstCode());
        IL_SetOperand(mul, 1, product);
        IL_SetOperand(mul, 2, extent);
        product = mul;
    }
    // An adjustable array with no dimensions leaves no product and counts as 0 elements.
    return product ? product : PE_LengthConst(0);
}

/* The attribute word of an item PARAM (or DO-type list) of a table family. */
int32_t ItemAttributeWord(DictSymbol* table, const ILNode* p, int32_t code, int32_t family, int32_t w)
{
    // A DO-type list is described by its first PARAM and gets 0 dimensions, since its item is one
    // element and the loop values follow in words of their own. By the formula at the top, a
    // two-dimensional array of one-byte characters has code 0x14, type 4, length 1 and dims 2,
    // which makes 0x14040102.
    const ILNode* param = IL_Kind(p) == IL_PARAM_LIST ? FirstParamOf(p) : p;
    const ILNode* item = RequireItem(const_cast<ILNode*>(param));
    const int32_t attr_code = PE_NodeAttrCode(item);
    const int32_t type = TypeCodeOf(param, attr_code);
    return AppendAttributeWord(table, code, type, LengthOf(param, type, item),
                               IL_Kind(p) == IL_PARAM ? DimsOf(item) : 0, family, w);
}

// The caller passes the message because the same missing structure link is reported differently
// for namelist elements, DO lists, plain items and descriptor arrays.
ILNode* StructInfoFor(const ILNode* param, int32_t family, const char* missing)
{
    DictSymbol* s = ParamStructSymbol(param);
    if (!s)
        IoError(missing);
    return GetStructInfoTable(s, family);
}

// Used for increments, loop values and repeat counts. In 64-bit mode a table word has 8 bytes, so
// a narrower integer is widened first to fill its word.
int32_t AppendValue(DictSymbol* table, ILNode* value, int32_t w)
{
    return AppendIoItem(table, Mode64() ? Widened(value) : value, w);
}

/* --- Bounds ------------------------------------------------------------------- */

int32_t BoundWord(DictSymbol* table, bool adjustable, intptr_t value, int32_t w)
{
    // The flag decides how the value is read: a plain number goes into the static table, while for
    // an adjustable bound it is the pointer of a symbol whose content is assigned to the word at
    // run time.
    if (!adjustable)
        return AppendIntWord(table, (int64_t)value, w);
    ILNode* id = PE_MakeIdOfSymbol(reinterpret_cast<DictSymbol*>(value));
    return RunTimeWord(table, id, w);
}

/* Per dimension, last first: the lower and upper bounds and the multiplier. */
int32_t AppendArrayBounds(DictSymbol* table, const DictSymbol* array, int32_t w)
{
    if (!array || !array->Array)
        IoError("処理対象の配列シンボルに配列辞書がリンクされていない。");
    const ArrayDict* a = array->Array;
    // Each of the three values has its own flag bit, 4 for the lower bound, 2 for the upper bound
    // and 1 for the multiplier, so constant and run-time words can be mixed. For a constant array
    // with bounds 1:3 and 1:4 the words are 1, 4, second multiplier, 1, 3, first multiplier.
    for (int32_t d = a->NumOfDims - 1; d >= 0; --d) {
        const ArrayDimension& dim = a->Dims[d];
        w = BoundWord(table, (dim.Flags & 4) != 0, dim.LowerBound, w);
        w = BoundWord(table, (dim.Flags & 2) != 0, dim.UpperBound, w);
        w = BoundWord(table, (dim.Flags & 1) != 0, dim.Multiplier, w);
    }
    return w;
}

/* --- Symbols of structure members --------------------------------------------- */

bool IsMemberSymbol(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER); }
bool IsAggregateSymbol(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION); }

// The same code scheme as GetArrayCode, but read from the dictionary, and limited to 0x00, 0x04,
// 0x10, 0x14, 0x30 and 0x34. A COMPLEX member is an aggregate symbol too, yet it keeps code 0 and
// gets type 3 in SymbolAttributeWord.
int32_t GetArrayCodeOfSymbol(const DictSymbol* m)
{
    if (!IsMemberSymbol(m))
        IoError("処理対象が構造体/共用体のメンバシンボルでない。");
    int32_t code = 0;
    if (PE_SymbolAttrCode(m) == ATTR_STRING)
        code = 0x10;
    else if (IsAggregateSymbol(m) && Sym_DeclaredType(m) != DT_COMPLEX)
        code = 0x30;
    return code | (Sym_Is(m, TI_IS_ARRAY) ? 0x04 : 0);
}

int32_t SymbolAttributeWord(DictSymbol* table, const DictSymbol* m, int32_t code, int32_t family, int32_t w)
{
    const int32_t attr_code = PE_SymbolAttrCode(m);
    // The declared type overrides the type found from the attribute code, so that LOGICAL and
    // COMPLEX members get 5 and 3 as list items do.
    int32_t type = TypeCodeOfAttr(attr_code);
    if (Sym_DeclaredType(m) == DT_LOGICAL)
        type = 5;
    else if (Sym_DeclaredType(m) == DT_COMPLEX)
        type = 3;
    int32_t length = 0;
    if (type == 4)
        length = Sym_DeclaredType(m) == DT_NIHON_STRING ? 2 : 1;
    else
        length = std::max(Dict_SymbolByteSize(m), 0);
    const int32_t dims = Sym_Is(m, TI_IS_ARRAY) && m->Array ? m->Array->NumOfDims : 0;
    return AppendAttributeWord(table, code, type, length, dims, family, w);
}

/* A character member's length, or its elements' length for an array. */
ILNode* MemberLength(const DictSymbol* m)
{
    if (PE_SymbolAttrCode(m) != ATTR_STRING)
        IoError("処理対象が文字型でない。");
    const uint32_t length = Dict_GetSymbolType(&m->Attribute).Attribute;
    // A constant length needs no symbol. An adjustable one comes from the member itself for a
    // scalar, and from the symbol of the element length for an array.
    if (length != kAdjustableLength)
        return PE_LengthConst((int64_t)length);
    if (!Sym_Is(m, TI_IS_ARRAY))
        return PE_LengthOfSymbol(m);
    if (!m->StringLengthSymbol)
        IoNotAvailable("members of adjustable character length");
    return PE_MakeIdOfSymbol(m->StringLengthSymbol);
}

std::string NameOf(const DictSymbol* s)
{
    return s->Ident && s->Ident->length > 0 ? std::string(s->Ident->text, (size_t)s->Ident->length) : std::string();
}

// The word order depends on the family. A structure array member (0x34) has attribute, offset,
// structure table and element count for I/O lists, but name, attribute, structure table, offset
// and bounds for namelists. Any change must keep the two orders apart.
ILNode* BuildMemberInfoTable(DictSymbol* m, int32_t family)
{
    if (family != 0 && family != 1)
        IoError("作成する構成要素情報テーブルの種別が異常。");
    const int32_t code = GetArrayCodeOfSymbol(m);
    DictSymbol* table = NewIoTable(family == 0 ? IO_TABLE_IOLIST_MEMBER_INFO : IO_TABLE_NAMELIST_MEMBER_INFO);
    int32_t w = 0;
    if (family == 1) {
        const std::string name = NameOf(m);
        w = AppendPackedName(table, name.data(), (int32_t)name.size(), 1, w);
    }
    w = SymbolAttributeWord(table, m, code, family, w);
    auto offset = [&] { w = AppendIntWord(table, m->Location, w); };
    auto count_or_bounds = [&] {
        w = family == 0 ? AppendIoItem(table, ElementCountOfSymbol(m), w) : AppendArrayBounds(table, m, w);
    };
    switch (code) {
    case 0x00: offset(); break;
    case 0x04: offset(); count_or_bounds(); break;
    case 0x10:
        offset();
        w = AppendIoItem(table, MemberLength(m), w);
        break;
    case 0x14:
        offset();
        // Here too the families differ: an I/O list table has the element count before the
        // character length, a namelist table has the bounds after it.
        if (family == 0)
            w = AppendIoItem(table, ElementCountOfSymbol(m), w);
        w = AppendIoItem(table, MemberLength(m), w);
        if (family == 1)
            w = AppendArrayBounds(table, m, w);
        break;
    case 0x30:
    case 0x34:
        // The member symbol itself is passed as the structure, so its own MemberList is walked.
        // The nested tables are built while this one is still open; this works because each table
        // has its own symbol and word index.
        if (family == 0) {
            offset();
            w = AppendIoItem(table, GetStructInfoTable(m, family), w);
        } else {
            w = AppendIoItem(table, GetStructInfoTable(m, family), w);
            offset();
        }
        if (code == 0x34)
            count_or_bounds();
        break;
    default: IoError("getArrayCodeOfSymbolで取得した配列コードが異常。");
    }
    FinishIoTable(table, w);
    return PE_MakeIdOfSymbol(table);
}

/* --- Namelist elements ---------------------------------------------------------- */

ILNode* BuildNamelistElementTable(ILNode* list)
{
    // The list holds the element's name as a constant in its first PARAM and the variable in its
    // second. The table gets the packed name, the attribute word and then the words of the item's
    // form.
    if (IL_Kind(list) != IL_PARAM_LIST || ParamListKind(list) != LIST_NAME_ELM)
        IoError("処理対象のPARAM_LISTの種別がKIND_NAME_ELMでない。");
    const std::vector<ILNode*> c = Children(list);
    for (ILNode* p : c)
        if (IL_Kind(p) != IL_PARAM)
            IoError("PARAM_LIST(KIND_NAME_ELM)の子どもにPARAM以外の子どもが出現");
    if (c.size() < 2)
        IoError("PARAM_LIST(KIND_NAME_ELM)の子どもにPARAM以外が出現");
    const Csym* name = ConstOf(IL_Op(c[0], 1));
    if (!name)
        IoError("PARAM_LIST(KIND_NAME_ELM)の1子のPARAMの子どもがCONSTでない");
    ILNode* param = c[1];
    ILNode* item = RequireItem(param);
    const int32_t code = GetArrayCode(param);
    DictSymbol* table = NewIoTable(IO_TABLE_NAMELIST_ELEMENT);
    int32_t w = AppendPackedName(table, reinterpret_cast<const char*>(name->ConstValue), name->ByteSize, 1, 0);
    w = ItemAttributeWord(table, param, code, 1, w);
    const char* no_link = "構造体型のPARAMノードのStructSymbolLinkがNULL。";
    switch (code) {
    case 0x00: w = AppendIoItem(table, item, w); break;
    case 0x04: {
        // The array symbol is looked up before the item is appended, because appending may take
        // the item out of its tree. The lengths in the cases below are taken early for the same
        // reason.
        const DictSymbol* array = ArraySymbolOf(item);
        w = AppendIoItem(table, item, w);
        w = AppendArrayBounds(table, array, w);
        break;
    }
    case 0x10: {
        ILNode* length = PE_NameStringLength(item);
        w = AppendIoItem(table, item, w);
        w = AppendIoItem(table, length, w);
        break;
    }
    case 0x14: {
        const DictSymbol* array = ArraySymbolOf(item);
        ILNode* length = PE_NameStringArrayElementLength(item);
        w = AppendIoItem(table, item, w);
        w = AppendIoItem(table, length, w);
        w = AppendArrayBounds(table, array, w);
        break;
    }
    case 0x30:
    case 0x34: {
        const DictSymbol* array = code == 0x34 ? ArraySymbolOf(item) : nullptr;
        // For structures the address of the layout table comes before the address of the variable,
        // the reverse of the item-first order in the other cases.
        w = AppendIoItem(table, StructInfoFor(param, 1, no_link), w);
        w = AppendIoItem(table, item, w);
        if (array)
            w = AppendArrayBounds(table, array, w);
        break;
    }
    // Arrays with a run-time descriptor (0x40, 0x50, 0x60) end here: a namelist element has no
    // layout for them.
    default: IoError("配列コードが異常。");
    }
    FinishIoTable(table, w);
    return PE_MakeIdOfSymbol(table);
}

/* --- List items of each form ----------------------------------------------------- */

/* The descriptor word of an array with a run-time descriptor. */
ILNode* DescriptorWordOf(const ILNode* item)
{
    DictSymbol* descriptor = DescriptorOf(item);
    if (IL_Kind(item) == IL_INDIRECT) {
        const DictSymbol* object = PE_FindSymbolOfName(IL_Op(item, 1));
        // When the object behind the INDIRECT is such an area, the word is not the array's own
        // descriptor symbol. The walk climbs from a member through its parents to the outermost
        // symbol and uses that symbol's base symbol.
        if (object && (object->SymbolFlags & SF_IS_ALLOCATABLE_FIXED_SIZE_AREA)) {
            const DictSymbol* outer = object;
            while (IsMemberSymbol(outer) && outer->Parent)
                outer = outer->Parent;
            if (!(outer->StorageFlags & SYM_HAS_BASE_SYMBOL) || !outer->BaseSymbol)
                IoError("dsizecom or combufにBaseSymbolがない");
            return PE_MakeIdOfSymbol(outer->BaseSymbol);
        }
    }
    return PE_MakeIdOfSymbol(descriptor);
}

ILNode* BuildDoListItem(ILNode* list, int32_t code)
{
    const std::vector<ILNode*> c = Children(list);
    ILNode* first = FirstParamOf(list);
    ILNode* item = RequireItem(first);
    const bool structure = (code >> 4) == 3;
    const bool character = (code >> 4) == 1;
    // The code was worked out earlier from the same nodes; this check stops the build if the two
    // disagree. For 0x3C the high half is 3, so the item has to be a structure.
    if (structure != IsStructureParam(first, item) || character != (PE_NodeAttrCode(item) == ATTR_STRING))
        IoError("配列コード(=8,12,24,28)がノード形式とあっていない。");
    if (c.size() < 3 || IL_Kind(c[2]) != IL_PARAM_LIST || ParamListKind(c[2]) != LIST_INCREMENT)
        IoError("DO型の場合の配列コードとILの対応がとれていない。");
    // Taken before AppendIoItem handles the item, though its word is written after the item and
    // the increment.
    ILNode* length = character ? PE_StringLength(item) : nullptr;
    DictSymbol* table = NewIoTable(IO_TABLE_LIST_ITEM);
    // The words are attribute, structure table if any, item, increment if the low half is 0xC,
    // character length if any, and then the values of the LIST_INCREMENT child in their order.
    int32_t w = ItemAttributeWord(table, list, code, 0, 0);
    if (structure)
        w = AppendIoItem(table, StructInfoFor(first, 0, "構造体型のDO型並びの1子のPARAMノードのStructSymbolLinkがNULL。"), w);
    w = AppendIoItem(table, item, w);
    if ((code & 0xF) == 0xC)
        w = AppendValue(table, IncrementOf(list), w);
    if (length)
        w = AppendIoItem(table, length, w);
    for (ILNode* v : Children(c[2])) {
        if (IL_Kind(v) != IL_PARAM)
            IoError("1子の子どもにPARAMでないものが出現");
        w = AppendValue(table, RequireItem(v), w);
    }
    FinishIoTable(table, w);
    return PE_MakeIdOfSymbol(table);
}

ILNode* BuildPlainListItem(ILNode* param, int32_t code)
{
    ILNode* item = RequireItem(param);
    const bool structure = (code >> 4) == 3;
    if (structure != IsStructureParam(param, item) || ((code & 4) != 0) != IsArrayNode(item))
        IoError("配列コード(=0,4,16,20,48,52)がノード形式とあっていない。");
    /* counts and lengths are taken before the item may leave its tree */
    ILNode* info = structure ? StructInfoFor(param, 0, "構造体型のPARAMノードのStructSymbolLinkがNULL。") : nullptr;
    ILNode* count = code & 4 ? ElementCountOfSymbol(ArraySymbolOf(item)) : nullptr;
    ILNode* length = nullptr;
    if (code == 0x10)
        length = PE_StringLength(item);
    else if (code == 0x14)
        length = PE_StringArrayElementLength(item);
    // Words that do not apply are left out, not filled with zero: a character array (0x14) has
    // attribute, item, count and length, a structure array (0x34) has attribute, structure table,
    // item and count.
    DictSymbol* table = NewIoTable(IO_TABLE_LIST_ITEM);
    int32_t w = ItemAttributeWord(table, param, code, 0, 0);
    if (info)
        w = AppendIoItem(table, info, w);
    w = AppendIoItem(table, item, w);
    if (count)
        w = AppendIoItem(table, count, w);
    if (length)
        w = AppendIoItem(table, length, w);
    FinishIoTable(table, w);
    return PE_MakeIdOfSymbol(table);
}

ILNode* BuildDescriptorListItem(ILNode* param, int32_t code)
{
    ILNode* item = RequireItem(param);
    // A descriptor item has the descriptor in place of the item's address and gets no element
    // count. After it comes the element length for 0x50 or the structure table for 0x60, and
    // nothing more for 0x40.
    ILNode* length = code == 0x50 ? PE_StringArrayElementLength(item) : nullptr;
    ILNode* info =
        code == 0x60 ? StructInfoFor(param, 0, "要素が構造体型の配列ポインタを統括するPARAMノードのStructSymbolLinkがNULL。")
                     : nullptr;
    DictSymbol* table = NewIoTable(IO_TABLE_LIST_ITEM);
    int32_t w = ItemAttributeWord(table, param, code, 0, 0);
    w = AppendIoItem(table, DescriptorWordOf(item), w);
    if (length)
        w = AppendIoItem(table, length, w);
    if (info)
        w = AppendIoItem(table, info, w);
    FinishIoTable(table, w);
    return PE_MakeIdOfSymbol(table);
}

} // namespace

/* --- Public builders ------------------------------------------------------------- */

ILNode* BuildListItemTable(ILNode* item)
{
    if (IL_Kind(item) != IL_PARAM && IL_Kind(item) != IL_PARAM_LIST)
        IoError("処理対象がPARAMでない。");
    // The cases cover the codes that GetArrayCode can give. A new code there needs a case here, or
    // the item ends in the error.
    const int32_t code = GetArrayCode(item);
    switch (code) {
    case 0x00:
    case 0x04:
    case 0x10:
    case 0x14:
    case 0x30:
    case 0x34: return BuildPlainListItem(item, code);
    case 0x08:
    case 0x0C:
    case 0x18:
    case 0x1C:
    case 0x38:
    case 0x3C: return BuildDoListItem(item, code);
    case 0x40:
    case 0x50:
    case 0x60: return BuildDescriptorListItem(item, code);
    default: IoError("LIST CALLの入出力並び要素の配列コードが異常。");
    }
}

ILNode* BuildNamelistTable(ILNode* list)
{
    if (!list || IL_Kind(list) != IL_PARAM_LIST || ParamListKind(list) != LIST_NAME_LIST)
        IoError("処置対象のPARAM_LISTの属性がKIND_NAME_LISTでない");
    const std::vector<ILNode*> c = Children(list);
    const Csym* name = c.empty() || IL_Kind(c[0]) != IL_PARAM ? nullptr : ConstOf(IL_Op(c[0], 1));
    if (!name)
        IoError("NAMELIST名称を意味するPARAMが可変子先頭に来ていない。");
    // The children are checked and collected before the table is created, so a malformed list
    // stops before any element table is built.
    std::vector<ILNode*> elements;
    for (size_t k = 1; k < c.size(); ++k) {
        if (IL_Kind(c[k]) != IL_PARAM_LIST || ParamListKind(c[k]) != LIST_NAME_ELM)
            IoError("NAME LISTテーブル用PARAM_LISTの子どもが異常");
        elements.push_back(c[k]);
    }
    DictSymbol* table = NewIoTable(IO_TABLE_NAMELIST);
    int32_t w = AppendPackedName(table, reinterpret_cast<const char*>(name->ConstValue), name->ByteSize, 1, 0);
    for (ILNode* e : elements)
        w = AppendIoItem(table, BuildNamelistElementTable(e), w);
    // The table has no element count; the zero word after the last element address closes the
    // list. A namelist without elements is its name followed by this zero.
    w = AppendIntWord(table, 0, w);
    FinishIoTable(table, w);
    return PE_MakeIdOfSymbol(table);
}

ILNode* BuildInternalFileTable(ILNode* unit, std::vector<ILNode*>& rest, size_t* next)
{
    if (IL_Kind(unit) != IL_PARAM && IL_Kind(unit) != IL_PARAM_LIST)
        IoError("内部ファイル入出力文のUNIT指定子がない。");
    const int32_t code = GetArrayCode(unit);
    const ILNode* first = IL_Kind(unit) == IL_PARAM_LIST ? FirstParamOf(unit) : unit;
    ILNode* item = RequireItem(const_cast<ILNode*>(first));
    // Since the item must be of character type, the codes of plain and structure items do not get
    // past this point.
    if (PE_NodeAttrCode(item) != ATTR_STRING)
        IoError("内部ファイルとして指定された変数・配列の型が文字型でない。");
    DictSymbol* table = NewIoTable(IO_TABLE_INTERNAL_FILE);
    int32_t w = 0;
    switch (code) {
    case 0x10: {
        ILNode* length = PE_StringLength(item);
        w = ItemAttributeWord(table, unit, code, 2, w);
        w = AppendIoItem(table, item, w);
        w = AppendIoItem(table, length, w);
        break;
    }
    case 0x14: {
        ILNode* count = ElementCountOfSymbol(ArraySymbolOf(item));
        ILNode* length = PE_StringArrayElementLength(item);
        w = ItemAttributeWord(table, unit, code, 2, w);
        w = AppendIoItem(table, item, w);
        w = AppendIoItem(table, count, w);
        w = AppendIoItem(table, length, w);
        break;
    }
    case 0x18:
    case 0x1C: {
        const std::vector<ILNode*> c = Children(unit);
        if (c.size() < 3 || IL_Kind(c[2]) != IL_PARAM_LIST)
            IoError("DO型の場合の配列コードとILの対応がとれていない。");
        const std::vector<ILNode*> values = Children(c[2]);
        ILNode* length = PE_StringLength(item);
        const ILNode* param = first;
        const int32_t type = TypeCodeOf(param, ATTR_STRING);
        // For a DO-type unit the length field carries the number of loop values instead of the
        // bytes per character.
        w = AppendAttributeWord(table, code, type, (int32_t)values.size(), 0, 2, w);
        w = AppendIoItem(table, item, w);
        w = AppendIoItem(table, length, w);
        if (code == 0x1C)
            w = AppendValue(table, IncrementOf(unit), w);
        for (ILNode* v : values) {
            // Each loop value takes one repeat count from the statement's remaining parameters.
            // With two values v1, v2 and counts r1, r2 the words are v1, r1, v2, r2; too few
            // counts is an error.
            if (*next >= rest.size() || IL_Kind(rest[*next]) != IL_PARAM)
                IoError("内部ファイル入出力で繰り返し回数の個数があわない。");
            ILNode* repeat = rest[(*next)++];
            w = AppendValue(table, RequireItem(v), w);
            w = AppendValue(table, RequireItem(repeat), w);
            // The count's item is appended before its PARAM is detached and freed. The entry in
            // rest still points to the freed node afterwards, so the caller has to go on from
            // *next.
            IL_DetachNode(repeat);
            IL_FreeTree(repeat);
        }
        break;
    }
    case 0x50: {
        ILNode* count = ElementCountOfSymbol(ArraySymbolOf(item));
        ILNode* length = PE_StringArrayElementLength(item);
        w = ItemAttributeWord(table, unit, code, 2, w);
        w = AppendIoItem(table, count, w);
        w = AppendIoItem(table, length, w);
        break;
    }
    default: IoError("内部ファイルの配列コードが0x10,0x14,0x18,0x1c,0x50のいずれでもない。");
    }
    FinishIoTable(table, w);
    return PE_MakeIdOfSymbol(table);
}

ILNode* GetStructInfoTable(DictSymbol* structure, int32_t family)
{
    if (family != 0 && family != 1)
        IoError("作成する構造型情報テーブルの種別が異常。");
    // The two families have different layouts, so the lookup goes by structure and family, and one
    // structure can have a table of each.
    if (uintptr_t known = PE_StructInfoLookup((uintptr_t)structure, family))
        return PE_MakeIdOfSymbol(reinterpret_cast<DictSymbol*>(known));
    if (structure->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH)
        IoError("NAMELIST要素に指定した構造体の全体長が調整可能。");
    DictSymbol* table = NewIoTable(family == 0 ? IO_TABLE_IOLIST_STRUCT_INFO : IO_TABLE_NAMELIST_STRUCT_INFO);
    // Registered before the members are built, so that a request for the same structure and family
    // during that work finds this table and does not start another.
    PE_StructInfoRegister((uintptr_t)structure, (uintptr_t)table, family);
    int32_t members = 0;
    // Counted in a separate pass because the count is written before the addresses of the member
    // tables.
    for (const DictSymbol* m = structure->MemberList; m; m = m->Next)
        ++members;
    int32_t w = AppendIntWord(table, structure->ByteOrBitSize, 0);
    // The member count stands above the low 16 bits: 3 members give 0x00030000. The member tables
    // follow in the order of MemberList.
    w = AppendIntWord(table, (int64_t)members << 16, w);
    for (DictSymbol* m = structure->MemberList; m; m = m->Next)
        w = AppendIoItem(table, BuildMemberInfoTable(m, family), w);
    FinishIoTable(table, w);
    return PE_MakeIdOfSymbol(table);
}
