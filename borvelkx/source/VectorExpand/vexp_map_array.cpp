/*
 * Gives compiler-made arrays their storage layout and turns whole-array names into sections. A
 * work array takes the shape of an expression, is rebased to lower bound 1, and gets its
 * multipliers from the last record to the first, then its element count, origin and byte size. A
 * constant is stored as a number, and a run-time value as a symbol pointer in the same field, with
 * a flag beside it telling which. The assignments that compute such symbols go before the caller's
 * anchor, in the order they depend on one another. Descriptor records use the same fields,
 * pointing at structure members instead of temporaries.
 */
#include "VectorExpand/vexp_map_array.h"

#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/type_sizes.h"
#include "IL_Tree/il_rewrite.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_fold.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_shape.h"
#include "VectorExpand/vexp_string_length.h"
#include "VectorExpand/vexp_work_array.h"

#define MapError(text) LogicalError("VectorExpand/map_array", __LINE__, 1, (text), nullptr)

namespace {

constexpr uint32_t DIM_MULTIPLIER = VEXP_DIM_ADJ_MULTIPLIER, DIM_UPPER = VEXP_DIM_ADJ_UPPER, DIM_LOWER = VEXP_DIM_ADJ_LOWER;
constexpr uint32_t ARRAY_ORIGIN = VEXP_ARRAY_ADJ_ORIGIN, ARRAY_COUNT = VEXP_ARRAY_ADJ_COUNT;

// k counts from 1. The last record is the innermost one, whose multiplier is the element size in a
// laid-out array, and record 1 is the outermost.
ArrayDimension& Record(ArrayDict* type, int32_t k) { return type->Dims[k - 1]; }
const ArrayDimension& Record(const ArrayDict* type, int32_t k) { return type->Dims[k - 1]; }

int32_t IndexWidth() { return AttrCodeByteSize(VectorExpand_IndexCode()); }

/* A value field: the symbol's ID when its flag is set, else the constant. */
ILNode* ValueNode(bool adjustable, intptr_t value, const char* missing)
{
    // The flag has to be tested before the value: a constant 0 is a valid bound or extent, while a
    // 0 under a set flag is a symbol that has not been filled in.
    if (!adjustable)
        return VectorExpand_IndexConst((int64_t)value);
    if (!value)
        MapError(missing);
    return VectorExpand_IndexId(reinterpret_cast<const DictSymbol*>(value));
}

// The ASSIGN takes its type from the target, not from the source, and is in no statement list
// until the caller inserts it.
ILNode* Assign(ILNode* target, ILNode* source)
{
    ILNode* a = IL_NewNode(IL_ASSIGN);
    const TypePair t = IL_GetNodeType(target);
    IL_SetNodeType(a, t.Attribute, t.TypeCode);
    IL_SetOperand(a, 1, target);
    IL_SetOperand(a, 2, source);
    return a;
}

FunctionRecord* Function()
{
    if (!current_function)
        MapError("関数辞書がない。");
    return current_function;
}

// The symbol belongs to the current function but is on no list yet. Callers either push it on the
// AUTO list or chain it as a structure member; both lists link through Next, so one symbol cannot
// be on both.
DictSymbol* NewSymbol()
{
    const DictSymbol blank{};
    DictSymbol* s = Dict_NewSymbol(&blank);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_AUTO);
    s->FuncNo = Function()->FuncNo;
    return s;
}

void PushAuto(DictSymbol* s)
{
    FunctionRecord* f = Function();
    s->Next = f->AutoSymbolList;
    f->AutoSymbolList = s;
}

// tail points at the link to fill next: first the descriptor's MemberList, then Next of the member
// just made. The members therefore stand in the order of the calls. size serves as both the length
// and the boundary.
DictSymbol* Member(DictSymbol* descriptor, DictSymbol*** tail, int32_t code, int32_t offset, int32_t size)
{
    DictSymbol* m = NewSymbol();
    Dict_SetSymbolType(&m->Attribute, PE_TypeOfCode(code));
    Sym_SetKind(m, KIND_OBJECT);
    Sym_SetClass(m, CLASS_AUTO);
    m->TypeInfo |= TI_IS_STRUCT_MEMBER | TI_IS_COMPILER_GENERATED;
    if (code == ATTR_POINTER)
        Sym_SetDeclaredType(m, DT_POINTER);
    m->StructNestLevel = 1;
    m->Location = offset;
    m->ByteOrBitSize = size;
    m->Boundary = (uint8_t)size;
    m->Parent = descriptor;
    **tail = m;
    *tail = &m->Next;
    return m;
}

} // namespace

// Each call makes a separate variable and links it into the AUTO list. It gets no value here, so
// the caller must place an assignment before its first use.
DictSymbol* VectorExpand_NewIntTemp(void)
{
    DictSymbol* s = NewSymbol();
    Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(VectorExpand_IndexCode()));
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_AUTO);
    Sym_SetDeclaredType(s, DT_OTHER);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    s->ByteOrBitSize = IndexWidth();
    s->Boundary = (uint8_t)IndexWidth();
    PushAuto(s);
    return s;
}

DictSymbol* VectorExpand_AssignToNewTemp(ILNode* expression, ILNode* anchor)
{
    DictSymbol* t = VectorExpand_NewIntTemp();
    // An expression that still hangs in a tree is taken out first, so that it ends up in one place
    // only. The caller has to fill the operand slot this leaves.
    if (IL_Parent(expression))
        IL_DetachNode(expression);
    VectorExpand_InsertBefore(anchor, Assign(VectorExpand_IndexId(t), expression));
    return t;
}

ILNode* VectorExpand_NewWorkArray(ILNode* expression, ILNode* anchor)
{
    if (!expression)
        MapError("ノードがNULL。");
    const ArrayDict* shape = VectorExpand_ShapeOf(expression, anchor);
    if (!shape)
        MapError("配列式の形状が求められない。");
    const int32_t rank = shape->NumOfDims;
    // ArrayDict already contains one ArrayDimension, so rank 3 adds two more. The test keeps rank
    // 0 from turning into a huge unsigned count.
    const int32_t bytes = (int32_t)(sizeof(ArrayDict) + sizeof(ArrayDimension) * (size_t)(rank > 0 ? rank - 1 : 0));
    auto* type = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, bytes));
    Dict_CopyType(type, shape);
    // The copied record carries the number and descriptor of its source. The work array needs a
    // number of its own and must not be addressed through someone else's descriptor.
    type->Header1 = (uint32_t)++Dict_ArrayCounter;
    type->ArrayDescriptorSymbol = nullptr;

    const DictSymbol blank{};
    DictSymbol* s = Dict_NewSymbol(&blank);
    TypePair t = IL_GetNodeType(expression);
    // The work array is written at run time, so it must not inherit the constant mark of the
    // expression, nor its volatile mark.
    t.TypeCode &= ~(uint32_t)(TYPECODE_IS_CONSTANT | TYPECODE_IS_VOLATILE);
    Dict_SetSymbolType(&s->Attribute, t);
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_AUTO);
    s->TypeInfo |= TI_IS_ARRAY | TI_IS_COMPILER_GENERATED;
    s->Boundary = 8;
    s->Array = type;
    s->FuncNo = Function()->FuncNo;
    // This has to precede the mapping, which takes StringLengthSymbol as the innermost multiplier
    // when the element size is not constant.
    if (Attr_KindOfType(t) == ATTR_KIND_STRING && t.Attribute == 0xFFFFFFFFu)
        s->StringLengthSymbol = VectorExpand_StringLengthOf(expression, anchor);
    VectorExpand_MapArray(s, anchor);

    DictSymbol* result = s;
    // The lookup gets s already laid out. An expression without a parent belongs to no statement
    // yet, so the statement of the anchor stands for it.
    ILNode* stmt = opt_vexp_reuse_work_array ? IL_GetStmtHead(IL_Parent(expression) ? expression : anchor) : nullptr;
    if (DictSymbol* r = stmt ? VectorExpand_FindReusableWorkArray(s, stmt) : nullptr) {
        result = r; /* s stays in the dictionary, in no list of the function */
    } else {
        PushAuto(s);
        if (stmt)
            VectorExpand_NoteWorkArray(s, stmt);
    }
    ILNode* id = PE_MakeIdOfSymbol(result);
    const TypePair et = IL_GetNodeType(expression);
    IL_SetNodeType(id, et.Attribute, et.TypeCode);
    return id;
}

ILNode* VectorExpand_LowerTimesMultiplier(const ArrayDict* type, int32_t k)
{
    const ArrayDimension& r = Record(type, k);
    return VectorExpand_IndexBinary(IL_MUL, ValueNode(r.Flags & DIM_LOWER, r.LowerBound, "下限値が決定されていない"),
                       ValueNode(r.Flags & DIM_MULTIPLIER, r.Multiplier, "マルチプライアが決定されていない"));
}

// The extent counts as run-time when either bound is, hence both flags in its test. With an extent
// held in n and a constant multiplier 8, the statement t = n * 8 goes before the anchor and t is
// returned.
DictSymbol* VectorExpand_MultiplierProduct(const ArrayDict* type, int32_t k, ILNode* anchor)
{
    const ArrayDimension& r = Record(type, k);
    ILNode* extent = ValueNode(r.Flags & (DIM_UPPER | DIM_LOWER), r.ExtentSize, "他次元配列の寸法値が決定されていない");
    ILNode* multiplier = ValueNode(r.Flags & DIM_MULTIPLIER, r.Multiplier, "マルチプライアが決定されていない");
    return VectorExpand_AssignToNewTemp(VectorExpand_IndexBinary(IL_MUL, extent, multiplier), anchor);
}

// Sums lower bound × multiplier over all records, so the multipliers must be settled first.
// Constant terms gather in c, and run-time terms in one assignment to a new temporary. With lower
// bounds 1, a multiplier t in record 1 and 8 in record 2, c ends as 8 and the statement is o = 1 *
// t + 8.
void VectorExpand_ComputeOrigin(ArrayDict* type, ILNode* anchor)
{
    if (VectorExpand_ComputeOriginConst(type) == VEXP_FOLDED)
        return;
    int64_t c = 0;
    ILNode* sum = nullptr;
    ILNode* assign = nullptr;
    for (int32_t k = 1; k <= type->NumOfDims; ++k) {
        const ArrayDimension& r = Record(type, k);
        if (!(r.Flags & (DIM_LOWER | DIM_MULTIPLIER))) {
            c += (int64_t)r.LowerBound * (int64_t)r.Multiplier;
            continue;
        }
        ILNode* term = VectorExpand_LowerTimesMultiplier(type, k);
        // The first run-time term creates the temporary. Flag and pointer are set together,
        // because the field would otherwise be read as a number.
        if (!assign) {
            DictSymbol* o = VectorExpand_NewIntTemp();
            type->Flags |= ARRAY_ORIGIN;
            type->RelativeVirtualOrigin = reinterpret_cast<intptr_t>(o);
            assign = Assign(VectorExpand_IndexId(o), term);
            sum = term;
        } else {
            // The sum so far still hangs under the assignment. It is detached before it becomes an
            // operand of the new ADD, which then takes its old slot.
            ILNode* previous = IL_Op(assign, 2);
            IL_DetachNode(previous);
            sum = VectorExpand_IndexBinary(IL_ADD, previous, term);
            IL_SetOperand(assign, 2, sum);
        }
    }
    if (!assign) {
        type->Flags &= ~ARRAY_ORIGIN;
        type->RelativeVirtualOrigin = (intptr_t)c;
        return;
    }
    if (c != 0) {
        ILNode* previous = IL_Op(assign, 2);
        IL_DetachNode(previous);
        IL_SetOperand(assign, 2, VectorExpand_IndexBinary(IL_ADD, previous, VectorExpand_IndexConst(c)));
    }
    // Inserted only once the sum is complete. The multiplier products that VectorExpand_MapArray
    // made already stand before the anchor, so their temporaries have values when this statement
    // reads them.
    VectorExpand_InsertBefore(anchor, assign);
}

// Needs the extent of each record and its flags; old bounds and multipliers are replaced. For
// 8-byte elements with extents 5 in record 1 and 3 in record 2, the multipliers are 24 and 8, the
// count is 15, the size 5 * 24 = 120 bytes and the origin 1 * 24 + 1 * 8 = 32.
void VectorExpand_MapArray(DictSymbol* array, ILNode* anchor)
{
    ArrayDict* type = array->Array;
    if (!type)
        MapError("配列シンボルにArray辞書へのポインタがない。");
    const int32_t rank = type->NumOfDims;
    for (int32_t k = 1; k <= rank; ++k) {
        ArrayDimension& r = Record(type, k);
        // With lower bound 1 the upper bound equals the extent, so a run-time value in either old
        // bound becomes a single flag on the upper one. Bounds 5:9 with extent 5 become 1:5.
        const bool adjustable = r.Flags & (DIM_UPPER | DIM_LOWER);
        r.Flags = (r.Flags & ~(DIM_UPPER | DIM_LOWER)) | (adjustable ? (uint32_t)DIM_UPPER : 0u);
        r.LowerBound = 1;
        r.UpperBound = r.ExtentSize;
    }
    // A shape copied from another array may bring this flag along. It must be clear before
    // counting, since count_extent takes it as a sign that a run-time extent was already met.
    type->Flags &= ~ARRAY_COUNT;
    const int32_t element = Dict_SymbolByteSize(array);
    int64_t bytes = 0;
    if (VectorExpand_LayoutConst(type, element, &bytes) == VEXP_FOLDED) {
        VectorExpand_ComputeOrigin(type, anchor);
        array->SymbolFlags &= ~(uint32_t)SF_IS_ADJUSTABLE_TOTAL_LENGTH;
        array->ByteOrBitSize = (int32_t)bytes;
        return;
    }
    ArrayDimension& innermost = Record(type, rank);
    // -1 means that the element has no constant size; the symbol holding the string length then
    // becomes the innermost multiplier.
    if (element == -1) {
        innermost.Flags |= DIM_MULTIPLIER;
        innermost.Multiplier = reinterpret_cast<intptr_t>(array->StringLengthSymbol);
    } else {
        innermost.Flags &= ~DIM_MULTIPLIER;
        innermost.Multiplier = element;
    }
    int64_t count = 1;
    // One run-time extent makes the whole count unknown: it drops to 0, and the flag keeps later
    // constant extents from being multiplied in. Here a set flag goes with a count of 0, not with
    // a symbol.
    auto count_extent = [&](const ArrayDimension& r) {
        if (r.Flags & DIM_UPPER) {
            count = 0;
            type->Flags |= ARRAY_COUNT;
        } else if (!(type->Flags & ARRAY_COUNT)) {
            count *= (int64_t)r.ExtentSize;
        }
    };
    // Runs from the inside out, because the multiplier of record k is the multiplier of record k +
    // 1 times its extent. The product stays a number while both are constant; otherwise it is
    // computed into a temporary, and the records further out build on that.
    for (int32_t k = rank - 1; k >= 1; --k) {
        const ArrayDimension& inner = Record(type, k + 1);
        ArrayDimension& r = Record(type, k);
        if (!(inner.Flags & (DIM_MULTIPLIER | DIM_UPPER))) {
            r.Flags &= ~DIM_MULTIPLIER;
            r.Multiplier = (intptr_t)((int64_t)inner.Multiplier * (int64_t)inner.ExtentSize);
        } else {
            DictSymbol* product = VectorExpand_MultiplierProduct(type, k + 1, anchor);
            r.Flags |= DIM_MULTIPLIER;
            r.Multiplier = reinterpret_cast<intptr_t>(product);
        }
        count_extent(inner);
    }
    // The loop counts records rank down to 2, so record 1 is still missing. For rank 1 the loop
    // does not run at all and this is the only extent counted.
    count_extent(Record(type, 1));
    type->TotalNumOfElems = (intptr_t)count;
    VectorExpand_ComputeOrigin(type, anchor);
    const ArrayDimension& outer = Record(type, 1);
    if (!(outer.Flags & (DIM_MULTIPLIER | DIM_UPPER))) {
        array->SymbolFlags &= ~(uint32_t)SF_IS_ADJUSTABLE_TOTAL_LENGTH;
        array->ByteOrBitSize = (int32_t)((int64_t)outer.ExtentSize * (int64_t)outer.Multiplier);
    } else {
        // The size depends on run-time values, but no symbol is made for it here. The pointer is
        // cleared so that none left from before is taken for the total.
        array->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
        array->SymbolForTotalSize = nullptr;
    }
}

ArrayDict* VectorExpand_NewDescriptorType(int32_t rank, bool argument_form)
{
    /* the member layout holds when index and pointer are both 4 or both 8 bytes */
    if ((opt_vexp_mode64bit != 0) != (opt_back_mode64bit != 0))
        MapError("vexp,mode64bitとback,mode64bitの指定が一致しない。配列ディスクリプタを作成できない。");
    VexpDescriptorLayout layout{};
    if (!VectorExpand_DescriptorLayout(rank, argument_form, IndexWidth(), PointerSize, &layout))
        MapError("配列ディスクリプタの形式が不正。");
    const int32_t w = layout.IndexWidth;
    const int32_t p = layout.PointerSize;
    const int32_t bytes = (int32_t)(sizeof(ArrayDict) + sizeof(ArrayDimension) * (size_t)(rank - 1));
    // The argument form lives in the work section of the phase and is gone when that section is
    // deleted, so nothing that outlives the phase may point at it. The full form lives in the
    // dictionary section and gets an array number.
    auto* type = static_cast<ArrayDict*>(
        AllocSectionMemZero(argument_form ? VectorExpandPhaseWork : DictMemSection, bytes));
    if (!type)
        MapError("作業領域がない。");
    if (!argument_form) {
        type->Header1 = (uint32_t)++Dict_ArrayCounter;
        type->Flags |= ARRAY_ORIGIN;
    }
    type->NumOfDims = rank;
    type->Flags |= ARRAY_COUNT;
    DictSymbol* descriptor = NewSymbol();
    Dict_SetSymbolType(&descriptor->Attribute, PE_TypeOfCode(ATTR_STRUCTURE));
    Sym_SetKind(descriptor, KIND_OBJECT);
    Sym_SetClass(descriptor, CLASS_AUTO);
    Sym_SetDeclaredType(descriptor, DT_ARRAY_DESCRIPTOR);
    descriptor->TypeInfo |= TI_IS_STRUCT | TI_IS_COMPILER_GENERATED;
    descriptor->ByteOrBitSize = layout.ByteSize;
    descriptor->Boundary = (uint8_t)layout.Boundary;
    type->ArrayDescriptorSymbol = descriptor;
    DictSymbol** tail = &descriptor->MemberList;
    Member(descriptor, &tail, ATTR_POINTER, layout.BaseOffset, p);
    if (!argument_form)
        type->RelativeVirtualOrigin =
            reinterpret_cast<intptr_t>(Member(descriptor, &tail, VectorExpand_IndexCode(), layout.OriginOffset, w));
    const int32_t code = VectorExpand_IndexCode();
    /* declared dimension j is record rank + 1 - j: the members run from record rank down */
    for (int32_t j = 1; j <= rank; ++j) {
        // In rank 3, declared dimension 1 is record 3 and declared dimension 3 is record 1.
        ArrayDimension& r = Record(type, rank + 1 - j);
        r.Flags |= DIM_MULTIPLIER | DIM_UPPER;
        r.Multiplier = reinterpret_cast<intptr_t>(
            Member(descriptor, &tail, code, VectorExpand_DescMultiplierOffset(&layout, j), w));
    }
    for (int32_t j = 1; j <= rank; ++j) {
        ArrayDimension& r = Record(type, rank + 1 - j);
        DictSymbol* extent = Member(descriptor, &tail, code, VectorExpand_DescExtentOffset(&layout, j), w);
        r.ExtentSize = reinterpret_cast<intptr_t>(extent);
        r.UpperBound = reinterpret_cast<intptr_t>(extent);
    }
    if (!argument_form)
        for (int32_t j = 1; j <= rank; ++j) {
            ArrayDimension& r = Record(type, rank + 1 - j);
            r.Flags |= DIM_LOWER;
            r.LowerBound = reinterpret_cast<intptr_t>(
                Member(descriptor, &tail, code, VectorExpand_DescLowerBoundOffset(&layout, j), w));
        }
    PushAuto(descriptor);
    return type;
}

// Operands 2 and 3 of each triplet stay empty, so such a section says nothing of its end or
// stride.
ILNode* VectorExpand_FullTripletList(const ArrayDict* type)
{
    ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
    for (int32_t k = 1; k <= type->NumOfDims; ++k) {
        ILNode* triplet = IL_NewNode(IL_TRIPLET);
        IL_SetOperand(triplet, 1, VectorExpand_LowerBoundNode(type, k));
        IL_ListAppend(list, triplet);
    }
    return list;
}

ILNode* VectorExpand_ToArrayBase(ILNode* reference)
{
    int32_t kind = 0;
    switch (IL_Kind(reference)) {
    case IL_ID: kind = IL_ARRAY_BASE; break;
    case IL_INDIRECT: kind = IL_ARRAY_CAST; break;
    case IL_MEMBER: kind = IL_ARRAY_BASE_MEMBER; break;
    default: return reference;
    }
    ILNode* base = IL_NewNode(kind);
    const TypePair t = PE_TypeOfCode(ATTR_POINTER);
    /* the payload (symbol, flags, displacement) and the operands move over */
    const int32_t operands = IL_Shape(reference) - IL_SHAPE_LEAF;
    if (kind == IL_ARRAY_BASE) {
        IL_SetWordPtr(base, IL_WORD_SYMBOL, IL_WordPtr<DictSymbol>(reference, IL_WORD_SYMBOL));
    } else if (kind == IL_ARRAY_CAST) {
        IL_SetWord(base, 3, IL_Word(reference, 3));
        IL_SetWord(base, IL_WORD_BYTE, IL_Word(reference, IL_WORD_BYTE));
    }
    IL_SetNodeType(base, t.Attribute, t.TypeCode | TYPECODE_IS_POINTER);
    for (int32_t i = 1; i <= operands; ++i) {
        ILNode* op = IL_Op(reference, i);
        if (!op)
            continue;
        // The operands must leave the old node before it is freed, since IL_FreeTree would
        // otherwise take them along. After the call the reference is gone, and the caller has to
        // go on with the returned node.
        IL_DetachNode(op);
        IL_SetOperand(base, i, op);
    }
    PE_TakePlaceOf(reference, base);
    IL_FreeTree(reference);
    return base;
}

// Climbs from the reference until an ancestor settles how the array is used. An ADDRESS not typed
// as pointer to array, a PARAM, or an ARG of anything but an elemental library call takes the
// array whole, and the reference comes back unchanged. In other contexts a full section replaces
// it.
ILNode* VectorExpand_InsertSubscript(ILNode* reference, ILNode* name)
{
    for (const ILNode* a = IL_ParentThroughLinks(reference); a; a = IL_ParentThroughLinks(a)) {
        const int32_t kind = IL_Kind(a);
        if (kind == IL_ADDRESS) {
            const uint32_t code = IL_GetNodeType(a).TypeCode;
            if (!((code & TYPECODE_IS_ARRAY) && (code & TYPECODE_IS_POINTER)))
                return reference;
            break;
        }
        if (kind == IL_ARG) {
            // An ARG hangs in a list and the list under the call, hence two steps up. An elemental
            // routine works element by element, so its argument may become a section.
            const ILNode* call = IL_ParentThroughLinks(IL_ParentThroughLinks(a));
            if (!call || IL_Kind(call) != IL_LIB_CALL || !VectorExpand_IsElementalLibCall(call))
                return reference;
            break;
        }
        if (kind == IL_PARAM)
            return reference;
    }
    const DictSymbol* s = PE_FindSymbolOfName(name);
    if (s && !Sym_Is(s, TI_IS_ARRAY)) {
        /* a member of an array of structures: the section goes on the array */
        VectorExpand_SubscriptParent(reference, name);
        // name has just been redirected to the enclosing array, so the symbol has to be looked up
        // again; the section needs the bounds of that array, not of the member.
        s = PE_FindSymbolOfName(name);
    }
    if (!s || !s->Array)
        MapError("処理対象の配列シンボルに配列辞書がリンクされていない。");
    ILNode* section = IL_NewNode(IL_SUBSCRIPT_INDEX);
    const TypePair t = IL_GetNodeType(name);
    IL_SetNodeType(section, t.Attribute, t.TypeCode);
    // The section takes the reference's place while the reference still holds it; attaching the
    // reference first would lose that position. The base conversion comes last, so that the new
    // base lands in operand 1 of the section.
    PE_TakePlaceOf(reference, section);
    IL_SetOperand(section, 1, reference);
    IL_SetOperand(section, 2, VectorExpand_FullTripletList(s->Array));
    VectorExpand_ToArrayBase(reference);
    return section;
}

// For a scalar member m of an array of structures a, the name comes to stand for a, and
// MEMBER(reference, m) takes the old place. Enclosing aggregates that are not arrays are passed
// over on the way up.
void VectorExpand_SubscriptParent(ILNode* reference, ILNode* name)
{
    if (!name || IL_Kind(name) != IL_ID)
        MapError("メンバを表すノードがIDでない");
    DictSymbol* member = PE_FindSymbolOfName(name);
    DictSymbol* aggregate = member ? member->Parent : nullptr;
    while (aggregate && !Sym_Is(aggregate, TI_IS_ARRAY))
        aggregate = aggregate->Parent;
    if (!aggregate)
        MapError("次元のある親メンバが存在しない");
    /* the member keeps its own name under a MEMBER of the reference's type,
     * array-valued only when the member itself is an array */
    ILNode* own = IL_CopyNode(name);
    // The type and the copy in own have to be taken before name is pointed at the aggregate below;
    // afterwards the member's symbol and type can no longer be read from it.
    const TypePair t = IL_GetNodeType(name);
    const uint32_t array = Sym_Is(member, TI_IS_ARRAY) ? (uint32_t)TYPECODE_IS_ARRAY : 0u;
    IL_SetNodeType(own, t.Attribute, (t.TypeCode & ~(uint32_t)TYPECODE_IS_ARRAY) | array);
    ILNode* access = IL_NewNode(IL_MEMBER);
    IL_SetNodeType(access, t.Attribute, t.TypeCode);
    /* the name now names the array of structures */
    IL_SetWordPtr(name, IL_WORD_SYMBOL, aggregate);
    // This ID is never linked into the tree. It only supplies the node type that belongs to the
    // aggregate.
    ILNode* typed = PE_MakeIdOfSymbol(aggregate);
    IL_CopyNodeType(name, typed);
    IL_FreeNode(typed);
    PE_TakePlaceOf(reference, access);
    IL_SetOperand(access, 1, reference);
    IL_SetOperand(access, 2, own);
}
