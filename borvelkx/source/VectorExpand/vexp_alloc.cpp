/*
 * Builds the run-time calls that allocate and free a temporary of adjustable size, together with
 * the expression for its size in bytes. The allocation call is made first and gives the temporary
 * its base pointer; the free call is then derived from it by copying. Both therefore share one
 * argument order: a constant, the base pointer, the size. Neither call is inserted into the code
 * here, which is left to the caller.
 */
#include "VectorExpand/vexp_alloc.h"

#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_map_array.h"
#include "VectorExpand/vexp_routines.h"
#include "VectorExpand/vexp_services.h"

namespace {

// A set bit means that the field of the dimension record is adjustable; an adjustable multiplier
// holds a symbol pointer instead of a number.
constexpr uint32_t kDimMultiplier = 1u << 0, kDimUpper = 1u << 1, kDimLower = 1u << 2;
constexpr uint32_t kUsedAndDefined = ARG_IS_USED | ARG_IS_DEFD;

ILNode* Arg(ILNode* operand, uint32_t flags)
{
    ILNode* a = IL_NewNode(IL_ARG);
    VectorExpand_IndexTyped(a);
    IL_SetWord32(a, PE_WORD_ARG_FLAGS, (int32_t)flags);
    IL_SetOp(a, 1, operand);
    IL_SetParent(operand, a);
    return a;
}

/* The n-th ARG (from 1) of a call. */
ILNode* ArgOf(const ILNode* call, int n)
{
    // A call with fewer than n arguments ends in the logical error, so the caller can use the
    // result without a null test.
    int i = 0;
    for (ILNode* a = IL_ListFirst(IL_Op(call, 1)); a; a = IL_NextElement(a))
        if (++i == n)
            return a;
    LOGICAL_ERROR(1, "引数がない。");
}

ILNode* RoutineId(DictSymbol* routine)
{
    ILNode* id = PE_MakeIdOfSymbol(routine);
    VectorExpand_IndexTyped(id);
    return id;
}

} // namespace

// With a first record of multiplier 80 and bounds 1 to 10, the tree is 80 * 10, or 800 bytes.
ILNode* VectorExpand_ByteSizeExpr(const ArrayDict* type)
{
    if (!type || type->NumOfDims < 1)
        LOGICAL_ERROR(1, "配列辞書がない。");
    const ArrayDimension& r = type->Dims[0];
    ILNode* multiplier = nullptr;
    if (r.Flags & kDimMultiplier) {
        if (!r.Multiplier)
            LOGICAL_ERROR(1, "マルチプライアが決定されていない");
        multiplier = VectorExpand_IndexId(reinterpret_cast<const DictSymbol*>(r.Multiplier));
    } else {
        multiplier = VectorExpand_IndexConst((int64_t)r.Multiplier);
    }
    /* an extent a constructor finds only while it fills the array: the
     * element count allocated for such arrays */
    const DictSymbol* e = reinterpret_cast<const DictSymbol*>(r.ExtentSize);
    // The bound flags and the null test come first, because e is only a reinterpreted field and
    // must not be dereferenced without them.
    const bool undecided = (r.Flags & (kDimUpper | kDimLower)) && e && (e->StorageFlags & SYM_IS_UNDECIDE_EXTENT_SIZE);
    ILNode* extent = undecided ? VectorExpand_IndexConst(opt_vexp_extent) : VectorExpand_ExtentNode(type, 1);
    ILNode* mul = IL_NewNode(IL_MUL);
    VectorExpand_IndexTyped(mul);
    IL_SetOp(mul, 1, multiplier);
    IL_SetParent(multiplier, mul);
    IL_SetOp(mul, 2, extent);
    IL_SetParent(extent, mul);
    return mul;
}

// Changes the temporary as well as building the call, so it can run only once for each temporary:
// a second run stops at the base symbol test.
ILNode* VectorExpand_MakeAutoAlloc(DictSymbol* temporary)
{
    if (!temporary)
        LOGICAL_ERROR(1, "シンボルがNULL。");
    ILNode* call = IL_NewNode(IL_LIB_CALL);
    const TypePair v = PE_TypeOfCode(ATTR_VOID);
    IL_SetNodeType(call, v.Attribute, v.TypeCode);
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    IL_SetOp(call, 1, list);
    IL_SetParent(list, call);
    ILNode* routine = RoutineId(VectorExpand_AutoAllocSymbol());
    IL_SetOp(call, 2, routine);
    IL_SetParent(routine, call);

    IL_ListAppend(list, Arg(VectorExpand_IndexConst(1), kUsedAndDefined));

    if (temporary->StorageFlags & SYM_HAS_BASE_SYMBOL)
        LOGICAL_ERROR(1, "既にHasBaseSymbol=TRUEとなっている");
    // The new symbol starts as an integer temporary, so type, declared type, size and boundary
    // must all be changed to those of a pointer.
    DictSymbol* base = VectorExpand_NewIntTemp();
    const TypePair p = PE_TypeOfCode(ATTR_POINTER);
    Dict_SetSymbolType(&base->Attribute, TypePair{p.Attribute, p.TypeCode | TYPECODE_IS_POINTER});
    Sym_SetDeclaredType(base, DT_POINTER);
    base->ByteOrBitSize = PointerSize;
    base->Boundary = (uint8_t)PointerSize;
    temporary->BaseSymbol = base;
    temporary->StorageFlags |= SYM_HAS_BASE_SYMBOL;
    ILNode* where = PE_MakeIdOfSymbol(base);
    IL_SetNodeType(where, p.Attribute, p.TypeCode | TYPECODE_IS_POINTER);
    // Passed by reference because the routine stores the address of the new storage in it. It must
    // stay the second argument, where VectorExpand_MakeAutoFree looks for it.
    IL_ListAppend(list, Arg(where, kUsedAndDefined | ARG_IS_PASSED_BY_REF));

    if (!(temporary->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH))
        LOGICAL_ERROR(1, "長さが調整可能でない");
    // A symbol that already holds the total size is preferred; otherwise the size is computed from
    // the first dimension record.
    ILNode* size = temporary->SymbolForTotalSize ? VectorExpand_IndexId(temporary->SymbolForTotalSize)
                                                 : VectorExpand_ByteSizeExpr(temporary->Array);
    IL_ListAppend(list, Arg(size, kUsedAndDefined));
    return call;
}

ILNode* VectorExpand_MakeAutoFree(const ILNode* allocation)
{
    if (!allocation || IL_Kind(allocation) != IL_LIB_CALL)
        LOGICAL_ERROR(1, "確保の呼び出しでない。");
    // The copy leaves the allocation as it was. Its size argument names the same symbols, so both
    // calls see the same size as long as those keep their values.
    ILNode* call = IL_CopyTree(allocation);
    IL_SetWordPtr(IL_Op(call, 2), IL_WORD_SYMBOL, VectorExpand_AutoFreeSymbol());
    ILNode* where = ArgOf(call, 2);
    IL_SetWord32(where, PE_WORD_ARG_FLAGS, (int32_t)(Arg_Flags(where) & ~(uint32_t)ARG_IS_PASSED_BY_REF));
    return call;
}
