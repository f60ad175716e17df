/*
 * Allocatable and automatic objects.  An object without a fixed address is
 * reached through its base symbol: every ID of it becomes an INDIRECT through
 * the base (with a type symbol as second operand that tells the access's type),
 * every array address becomes the base's value.  Automatic character objects
 * of run-time length that the phase itself makes are allocated by _tk_autoalloc
 * before their first store and released together by one _tk_autofree at the end
 * of their basic block, so that none outlives the block that made it.
 */
#include "ParamExpand/allocatable_object.h"

#include <string>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/max_arg_area.h"
#include "ParamExpand/temp_vars.h"

// __LINE__ expands where the macro is used, so the report names the failing check and not this
// definition.
#define AllocError(text) LogicalError("ParamExpand/AllocatableObject", __LINE__, 1, (text), nullptr)

namespace {

// One array symbol can need both forms, one for access to the whole object and one for a single
// element, so each form has its own table below.
enum { FORM_ELEMENT = 0, FORM_WHOLE = 1 };

// One automatic object awaiting release at the end of the current block. Records come from
// sectionp and are not freed singly; their memory goes when AllocatableObject_Term deletes the
// section.
struct Allocation {
    DictSymbol* base;
    DictSymbol* length;
    Allocation* next;
};

// Holds both hash tables and the Allocation records. It is non-null only between
// AllocatableObject_Init and AllocatableObject_Term, and AllocatableObject_RegisterAllocation
// relies on it.
MemSection* sectionp = nullptr;
// Maps a symbol's address to the type symbol copied from it, so that repeated accesses to one
// object share one copy. The keys have meaning only while those symbols live.
HashTable* whole_type_symbols = nullptr;
HashTable* element_type_symbols = nullptr;
Allocation* allocation_list = nullptr; /* latest first */
// Kept equal to the length of allocation_list, because it becomes the first argument of
// _tk_autofree and tells how many pairs follow.
int32_t allocation_count = 0;
// Statement head of the latest registration. AllocatableObject_EndBlock compares it with the
// block's last statement to learn whether that statement may still read an object about to be
// released.
ILNode* allocation_statement = nullptr;
DictSymbol* autoalloc_symbol = nullptr; /* kept for the rest of the run */
DictSymbol* autofree_symbol = nullptr;

bool IsMember(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER); }

const DictSymbol* Outermost(const DictSymbol* s)
{
    // For a nested member a.b.c this climbs to a. A member without a parent ends the climb and is
    // returned itself.
    while (IsMember(s) && s->Parent)
        s = s->Parent;
    return s;
}

bool IsAdjustableStringSymbol(const DictSymbol* s)
{
    const TypePair t = Dict_GetSymbolType(&s->Attribute);
    return Attr_KindOfType(t) == ATTR_KIND_STRING && t.Attribute == 0xFFFFFFFFu;
}

/* The symbol a name node stands for: an OPT_ID reaches it through its Object. */
DictSymbol* SymbolOf(const ILNode* node)
{
    if (IL_Kind(node) == IL_OPT_ID) {
        const RefPoint* r = RP(node);
        if (!r || !r->Object || !r->Object->Symbol)
            return nullptr;
    }
    return PE_SymbolOfName(node);
}

DictSymbol* GetBaseSymbol(DictSymbol* symbol)
{
    // A run-time descriptor takes precedence over any base recorded in the symbol: the
    // descriptor's first member serves as the pointer, and is declared as one here so that
    // accesses through it are typed as addresses.
    if (symbol->Array && symbol->Array->ArrayDescriptorSymbol) {
        DictSymbol* base = symbol->Array->ArrayDescriptorSymbol->MemberList;
        if (!base)
            AllocError("配列ディスクリプタシンボルのメンバシンボルがない。");
        Sym_SetDeclaredType(base, DT_POINTER);
        return base;
    }
    DictSymbol* reached = symbol;
    // The climb stops at the nearest symbol that already has a base, so a member with a pointer of
    // its own keeps it. Otherwise it ends at the outermost object: for a.b and a.c without bases,
    // the pointer is made on a and both members share it.
    while (IsMember(reached) && !(reached->StorageFlags & SYM_HAS_BASE_SYMBOL) && reached->Parent)
        reached = reached->Parent;
    if (reached->StorageFlags & SYM_HAS_BASE_SYMBOL) {
        if (!reached->BaseSymbol)
            AllocError("HasBaseSymbolがONであるシンボルのBaseSymbolフィールドがNULLになっている。");
        return reached->BaseSymbol;
    }
    // The pointer gets the same lifetime as the object: a static object's address must survive
    // from one call of the function to the next, which an automatic pointer could not provide.
    const bool is_static = Sym_Class(reached) == CLASS_STATIC;
    DictSymbol* base = PE_NewPointerSymbol(is_static ? CLASS_STATIC : CLASS_AUTO,
                                           is_static ? PE_CHAIN_STATIC : PE_CHAIN_AUTO);
    // The pointer is passed by reference to _tk_autoalloc, which sets it, so it must count as a
    // variable that can change through its address.
    base->TypeInfo |= TI_ADDRESS_IS_TAKEN;
    // Recording the pointer and its flag makes later calls for this object, or for its members,
    // return the same pointer instead of a second, unset one.
    reached->BaseSymbol = base;
    reached->StorageFlags |= SYM_HAS_BASE_SYMBOL;
    return base;
}

DictSymbol* GetTypeSymbol(DictSymbol* symbol, int32_t form)
{
    if (form != FORM_ELEMENT && form != FORM_WHOLE)
        AllocError("引数functionの値が異常。");
    HashTable* table = form == FORM_WHOLE ? whole_type_symbols : element_type_symbols;
    // Makes the copy once per symbol and form; a null lookup result means that none exists yet.
    if (HashWord found = HashLookup(table, reinterpret_cast<HashWord>(symbol)))
        return reinterpret_cast<DictSymbol*>(found);
    DictSymbol* copy = Dict_CopySymbol(symbol);
    Sym_SetKind(copy, KIND_TYPE_MEMBER);
    // An element is described without the array part, and its total size becomes the string length
    // symbol, so that the size of the whole array is not taken for that of one element.
    if (form == FORM_ELEMENT) {
        copy->Array = nullptr;
        copy->TypeInfo &= ~TI_IS_ARRAY;
        copy->SymbolForTotalSize = symbol->StringLengthSymbol;
    }
    // The copy describes storage reached directly through an address, so it must not look like a
    // member that still belongs to an enclosing structure.
    if (IsMember(copy)) {
        copy->StructNestLevel = 0;
        copy->TypeInfo &= ~(TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER);
    }
    PE_AddSymbolToChain(copy, PE_CHAIN_TYPE);
    HashInsert(table, reinterpret_cast<HashWord>(symbol), reinterpret_cast<HashWord>(copy));
    return copy;
}

bool NeedsTypeSymbol(const DictSymbol* s)
{
    // For these symbols the node's type alone does not describe the storage reached. Plain scalars
    // get an INDIRECT without a second operand.
    return IsAdjustableStringSymbol(s) || Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION) || Sym_Is(s, TI_IS_ARRAY) ||
           IsMember(s);
}

ILNode* NewIndirect(TypePair type, DictSymbol* base, DictSymbol* type_symbol)
{
    ILNode* indirect = IL_NewNode(IL_INDIRECT);
    IL_SetNodeType(indirect, type.Attribute, type.TypeCode);
    IL_SetOperand(indirect, 1, PE_MakeIdOfSymbol(base));
    if (type_symbol)
        IL_SetOperand(indirect, 2, PE_MakeIdOfSymbol(type_symbol));
    return indirect;
}

/* Puts the replacement in node's place and frees node. */
void Replace(ILNode* node, ILNode* replacement)
{
    // After the swap the replacement stands in the tree and node is loose, so only node is freed
    // and the parent is looked up from the replacement.
    IL_SwapNodes(replacement, node);
    IL_FreeNode(node);
    ILNode* parent = IL_ParentThroughLinks(replacement);
    if (parent && IL_Kind(parent) == IL_ARG) {
        // An ARG carries the type of its operand. When, for example, an array address turns into a
        // pointer, the ARG must take over the new type.
        const TypePair t = IL_GetNodeType(replacement);
        IL_SetNodeType(parent, t.Attribute, t.TypeCode);
    }
}

/* The ARG of a call of the allocation routines takes the base pointer itself. */
bool IsAllocationRoutineArgument(const ILNode* node)
{
    // The test climbs from the name through ARG and ARG_LIST to a LIB_CALL and compares the
    // routine's name. A call already turned into an IL_CALL does not match, so names in it have to
    // be expanded before that conversion.
    static const char* const routines[] = {"_tk_alloc", "_tk_dealloc", "_tk_autoalloc", "_tk_autofree", nullptr};
    const ILNode* arg = IL_ParentThroughLinks(node);
    if (!arg || IL_Kind(arg) != IL_ARG)
        return false;
    const ILNode* list = IL_ParentThroughLinks(arg);
    if (!list || IL_Kind(list) != IL_ARG_LIST)
        return false;
    const ILNode* call = IL_ParentThroughLinks(list);
    if (!call || IL_Kind(call) != IL_LIB_CALL || !IL_Op(call, 2) || IL_Kind(IL_Op(call, 2)) != IL_ID)
        return false;
    const DictSymbol* routine = IL_WordPtr<DictSymbol>(IL_Op(call, 2), IL_WORD_SYMBOL);
    if (!routine || !routine->Ident)
        return false;
    // The identifier is stored with a length, so it is copied into a string to obtain the
    // terminated text that PE_NameInList is given.
    const std::string name(routine->Ident->text, (size_t)routine->Ident->length);
    return PE_NameInList(name.c_str(), routines) != 0;
}

/* An OPT_ID in one of these places names storage for the optimizer, not a value. */
bool IsLeftAloneOptId(const ILNode* node)
{
    const ILNode* p = IL_ParentThroughLinks(node);
    if (!p)
        return false;
    const int32_t k = IL_Kind(p);
    // The shape counts upward from the leaf shape, which makes n the number of operands. The range
    // test in operand_is comes first, so a node with two operands is never asked for its third.
    const int32_t n = IL_Shape(p) - IL_SHAPE_LEAF;
    auto operand_is = [&](int32_t i) { return i <= n && IL_Op(p, i) == node; };
    if (k == IL_BARRIER)
        return operand_is(1);
    if (k == IL_FORK)
        return operand_is(2);
    if (k == IL_BYTE_INDEX || k == IL_CALL || k == IL_INDIRECT || k == IL_MEMBER || k == IL_SCALE_INDEX)
        return operand_is(3);
    return false;
}

ILNode* IntConst(int64_t value) { return PE_LengthConst(value); }


ILNode* NewVoidLibCall(DictSymbol** routine, const char* name)
{
    // The routine symbol is made at the first call and then reused through the caller's pointer,
    // until AllocatableObject_ForgetRoutines clears it.
    if (!*routine)
        *routine = IL_WordPtr<DictSymbol>(PE_MakeRoutineId(name), IL_WORD_SYMBOL);
    ILNode* call = IL_NewNode(IL_LIB_CALL);
    const TypePair v = PE_TypeOfCode(ATTR_VOID);
    IL_SetNodeType(call, v.Attribute, v.TypeCode);
    IL_SetOperand(call, 1, IL_NewNode(IL_ARG_LIST));
    IL_SetOperand(call, 2, PE_MakeIdOfSymbol(*routine));
    return call;
}

ILNode* ValueOperandToStore(ILNode* statement)
{
    // Gives the value a closing statement evaluates, which may depend on objects of the block.
    // Other kinds give null, and then nothing is saved before the release.
    switch (IL_Kind(statement)) {
    case IL_IF:
    case IL_RETURN:
    case IL_SWITCH: return IL_Op(statement, 1);
    default: return nullptr;
    }
}

} // namespace

DictSymbol* AllocatableObject_GetBaseSymbol(DictSymbol* symbol) { return GetBaseSymbol(symbol); }

bool AllocatableObject_NeedsBaseSymbol(const DictSymbol* s)
{
    // An adjustable total length counts only for static and automatic objects; functions,
    // parameters and function results are excluded even when their length is adjustable.
    const int32_t kind = Sym_Kind(s);
    if (kind != KIND_FUNCTION && kind != KIND_PARAMETER && kind != KIND_FUNC_RETURN &&
        (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH) && (Sym_Class(s) == CLASS_STATIC || Sym_Class(s) == CLASS_AUTO))
        return true;
    if (Sym_DeclaredType(s) == DT_ARRAY_POINTER && kind != KIND_FUNCTION)
        return true;
    if (Sym_Is(s, TI_IS_ARRAY) && s->Array && s->Array->ArrayDescriptorSymbol)
        return true;
    // The flag sits on the outermost object, so a member at any depth qualifies through it.
    if (IsMember(s) && (Outermost(s)->SymbolFlags & SF_IS_ALLOCATABLE_FIXED_SIZE_AREA))
        return true;
    /* a declaration without storage of its own whose storage a pointer
     * holds: the per-processor copies the parallelizer allocates */
    if ((s->StorageFlags & SYM_HAS_BASE_SYMBOL) && s->BaseSymbol && Sym_Class(s) == CLASS_EXTERN_DECL &&
        kind == KIND_OBJECT && Sym_Is(s, TI_IS_ARRAY))
        return true;
    // Having a base symbol is not enough here, since GetBaseSymbol sets that flag itself; the
    // object must also belong to a common block based in the current frame.
    return (s->StorageFlags & SYM_HAS_BASE_SYMBOL) && (s->StorageFlags & SYM_HAS_COMMON_BASE_IN_CURRENT_FRAME);
}

void AllocatableObject_Init(void)
{
    // Init and Term must alternate. A second Init would overwrite the section pointer and lose the
    // tables held in it.
    if (sectionp)
        AllocError("TEMP用ハッシュテーブルを格納するメモリセクションを二重に確保しようとした。");
    if (whole_type_symbols || element_type_symbols)
        AllocError("アロケータブルな型シンボル用のハッシュテーブルを二重に確保しようとした。");
    CreateMemSection(&sectionp, "&sectionp");
    whole_type_symbols = HashCreate(128, sectionp);
    element_type_symbols = HashCreate(128, sectionp);
    AllocatableObject_BeginBlock();
}

void AllocatableObject_ForgetRoutines(void)
{
    autoalloc_symbol = nullptr;
    autofree_symbol = nullptr;
}

void AllocatableObject_Term(void)
{
    if (!whole_type_symbols || !element_type_symbols)
        AllocError("型シンボル用ハッシュテーブルが、まだ確保されていないのに開放しようとした。");
    if (!sectionp)
        AllocError("型シンボル用ハッシュテーブルを格納するメモリセクションがまだ確保されていないのに開放しようとした");
    HashDestroy(whole_type_symbols);
    HashDestroy(element_type_symbols);
    whole_type_symbols = element_type_symbols = nullptr;
    DeleteMemSection(sectionp);
    sectionp = nullptr;
    // The records lived in the deleted section, so the list must not keep pointing at them. The
    // remembered routine symbols are untouched; only AllocatableObject_ForgetRoutines clears
    // those.
    allocation_list = nullptr;
    allocation_count = 0;
    allocation_statement = nullptr;
}

void AllocatableObject_BeginBlock(void)
{
    // Only the references are dropped; the records' memory stays in the section until Term.
    // Objects registered earlier but not yet released would be forgotten here.
    allocation_list = nullptr;
    allocation_count = 0;
    allocation_statement = nullptr;
}

DictSymbol* AllocatableObject_ExpandName(ILNode* node)
{
    // Returns the pointer used for the access, or null when the node stays as it was. After a
    // non-null result node has been freed, and callers must not use it again.
    const int32_t kind = IL_Kind(node);
    if (kind == IL_ID || kind == IL_OPT_ID) {
        if (kind == IL_OPT_ID && IsLeftAloneOptId(node))
            return nullptr;
        DictSymbol* symbol = SymbolOf(node);
        if (!symbol || !AllocatableObject_NeedsBaseSymbol(symbol))
            return nullptr;
        DictSymbol* base = GetBaseSymbol(symbol);
        ILNode* replacement;
        // An allocation routine works on the pointer itself; an INDIRECT would hand it the
        // object's contents.
        if (IsAllocationRoutineArgument(node))
            replacement = PE_MakeIdOfSymbol(base);
        else
            replacement = NewIndirect(IL_GetNodeType(node), base,
                                      NeedsTypeSymbol(symbol) ? GetTypeSymbol(symbol, FORM_WHOLE) : nullptr);
        Replace(node, replacement);
        return base;
    }
    if (kind != IL_ARRAY_BASE)
        AllocError("処理対象がID,OPT_ID,ARRAY_BASEのどれでもない。");
    // An ARRAY_BASE yields an address rather than contents, so below it is normally replaced by
    // the pointer's value, without an INDIRECT.
    DictSymbol* symbol = SymbolOf(node);
    if (!symbol || !AllocatableObject_NeedsBaseSymbol(symbol))
        return nullptr;
    ILNode* parent = IL_ParentThroughLinks(node);
    // An adjustable string element needs an INDIRECT with an element type symbol. The ARRAY_BASE
    // has to stay here, because AllocatableObject_ExpandByteIndex recognizes its work by that
    // operand.
    if (parent && IL_Kind(parent) == IL_BYTE_INDEX) {
        const TypePair t = IL_GetNodeType(parent);
        if (Attr_KindOfType(t) == ATTR_KIND_STRING && t.Attribute == 0xFFFFFFFFu)
            return nullptr; /* the byte-index step rewrites the whole access */
    }
    // The array's own pointer is itself stored inside an allocated area. The address is therefore
    // loaded from the area, by an INDIRECT through the area's base with the own pointer as the
    // type.
    if ((Outermost(symbol)->SymbolFlags & SF_IS_ALLOCATABLE_FIXED_SIZE_AREA) &&
        Sym_DeclaredType(symbol) == DT_ARRAY_POINTER) {
        if (!(symbol->StorageFlags & SYM_HAS_BASE_SYMBOL) || !symbol->BaseSymbol)
            AllocError("DCOM or COMBUFシンボルにベースシンボルがない");
        DictSymbol* own = symbol->BaseSymbol;
        DictSymbol* area_base = GetBaseSymbol(const_cast<DictSymbol*>(Outermost(symbol)));
        // This ID is made only to learn the pointer's node type, and is freed once the INDIRECT
        // has it.
        ILNode* own_id = PE_MakeIdOfSymbol(own);
        ILNode* replacement =
            NewIndirect(IL_GetNodeType(own_id), area_base, NeedsTypeSymbol(own) ? GetTypeSymbol(own, FORM_WHOLE) : nullptr);
        IL_FreeNode(own_id);
        Replace(node, replacement);
        return area_base;
    }
    DictSymbol* base = GetBaseSymbol(symbol);
    ILNode* replacement = PE_MakeIdOfSymbol(base);
    // The base holds the start of the enclosing object, so a member's own offset must be added to
    // reach it.
    const int32_t offset = IsMember(symbol) ? symbol->Location : 0;
    if (offset != 0) {
        // An index node already carries a constant byte offset, so the member's offset is folded
        // in: a byte offset of 8 and a Location of 16 give 24. Any other parent gets an explicit
        // ADD.
        if (parent && (IL_Kind(parent) == IL_BYTE_INDEX || IL_Kind(parent) == IL_SCALE_INDEX)) {
            IL_SetWord32(parent, IL_WORD_BYTE, IL_Word32(parent, IL_WORD_BYTE) + offset);
        } else {
            ILNode* add = IL_NewNode(IL_ADD);
            const TypePair t = IL_GetNodeType(replacement);
            IL_SetNodeType(add, t.Attribute, t.TypeCode);
            IL_SetOperand(add, 1, replacement);
            IL_SetOperand(add, 2, IntConst(offset));
            replacement = add;
        }
    }
    Replace(node, replacement);
    return base;
}

void AllocatableObject_ExpandByteIndex(ILNode* node)
{
    if (IL_Kind(node) != IL_BYTE_INDEX)
        AllocError("処理対象がBYTE_INDEXでない。");
    ILNode* array = IL_Op(node, 1);
    // Works only while operand 1 is still an ARRAY_BASE. If AllocatableObject_ExpandName has
    // already replaced it, the node is left alone.
    if (!array || IL_Kind(array) != IL_ARRAY_BASE)
        return;
    DictSymbol* symbol = SymbolOf(array);
    if (!symbol || !AllocatableObject_NeedsBaseSymbol(symbol))
        return;
    DictSymbol* base = GetBaseSymbol(symbol);
    ILNode* base_id = PE_MakeIdOfSymbol(base);
    ILNode* add = IL_NewNode(IL_ADD);
    const TypePair bt = IL_GetNodeType(base_id);
    IL_SetNodeType(add, bt.Attribute, bt.TypeCode);
    IL_SetOperand(add, 1, base_id);
    IL_SetOperand(add, 2, IntConst(IL_Word32(node, IL_WORD_BYTE)));
    ILNode* indirect = IL_NewNode(IL_INDIRECT);
    const TypePair t = IL_GetNodeType(node);
    IL_SetNodeType(indirect, t.Attribute, t.TypeCode);
    IL_SetOperand(indirect, 1, add);
    IL_SetOperand(indirect, 2, PE_MakeIdOfSymbol(GetTypeSymbol(symbol, FORM_ELEMENT)));
    IL_SwapNodes(indirect, node);
    IL_FreeTree(node);
}

void AllocatableObject_RegisterAllocation(DictSymbol* base, DictSymbol* length)
{
    // Both symbols must be made by the compiler, since the release is generated from them without
    // any trace in the user's program.
    if (!Sym_Is(base, TI_IS_COMPILER_GENERATED))
        AllocError("処理対象ベースシンボルがコンパイラ生成シンボルでない。");
    if (!Sym_Is(length, TI_IS_COMPILER_GENERATED))
        AllocError("処理対象長さシンボルがコンパイラ生成シンボルでない。");
    if (!sectionp)
        AllocError("型シンボル用ハッシュテーブルを格納するメモリセクションがまだ確保されていないのに開放しようとした");
    // The current statement must be the one that needs the object, because its head is what
    // AllocatableObject_EndBlock later compares with the last statement.
    ILNode* head = GetCurrentStmtHead();
    if (!head || IL_Kind(head) != IL_STMT_HEAD)
        AllocError("GetCurrentStmtHeadが返したノードがSTMT_HEADでない。");
    auto* a = static_cast<Allocation*>(AllocSectionMemZero(sectionp, (int32_t)sizeof(Allocation)));
    a->base = base;
    a->length = length;
    a->next = allocation_list;
    allocation_list = a;
    ++allocation_count;
    allocation_statement = head;
}

void AllocatableObject_EmitAutoAlloc(DictSymbol* base, DictSymbol* length)
{
    // Builds _tk_autoalloc(1, base by reference, length) and puts it before the current statement.
    // It records nothing for the release; that takes a separate
    // AllocatableObject_RegisterAllocation.
    ILNode* call = NewVoidLibCall(&autoalloc_symbol, "_tk_autoalloc");
    ILNode* list = IL_Op(call, 1);
    IL_ListAppend(list, PE_NewArg(IntConst(1), ARG_IS_USED));
    // Passed by reference and marked as defined, because the routine stores the address of the new
    // object in the pointer.
    IL_ListAppend(list, PE_NewArg(PE_MakeIdOfSymbol(base), ARG_IS_PASSED_BY_REF | ARG_IS_DEFD));
    IL_ListAppend(list, PE_NewArg(PE_MakeIdOfSymbol(length), ARG_IS_USED));
    PE_RecordArgAreaNeed(list);
    PE_InsertBeforeCurrent(call);
}

void AllocatableObject_EndBlock(BBlock* block)
{
    // A block that registered nothing gets no release call.
    if (!allocation_list)
        return;
    ILNode* call = NewVoidLibCall(&autofree_symbol, "_tk_autofree");
    ILNode* list = IL_Op(call, 1);
    IL_ListAppend(list, PE_NewArg(IntConst(allocation_count), ARG_IS_USED));
    // The pairs follow the list, latest first: after registering A and then B the call is
    // _tk_autofree(2, B, length of B, A, length of A).
    for (const Allocation* a = allocation_list; a; a = a->next) {
        IL_ListAppend(list, PE_NewArg(PE_MakeIdOfSymbol(a->base), ARG_IS_PASSED_BY_REF | ARG_IS_USED));
        IL_ListAppend(list, PE_NewArg(PE_MakeIdOfSymbol(a->length), ARG_IS_USED));
    }
    PE_RecordArgAreaNeed(list);
    ILNode* last_head = block && block->Stmt ? IL_ListLast(block->Stmt) : nullptr;
    if (!last_head)
        AllocError("処理対象のBBにひとつも文がない。");
    ILNode* last = IL_Op(last_head, 1);
    const int32_t kind = last ? IL_Kind(last) : 0;
    // These statements close a block, so the release has to stand before them; placed after, it
    // would not be reached.
    const bool ends_block = kind == IL_ASSIGNED_GOTO || kind == IL_IF || kind == IL_RETURN || kind == IL_SWITCH ||
                            kind == IL_WHERE;
    if (ends_block) {
        // If the closing statement itself needed an allocation, its value may read the object. The
        // value goes into a temporary first, so that the release does not destroy it before the
        // branch or return uses it.
        if (last_head == allocation_statement)
            if (ILNode* value = ValueOperandToStore(last)) {
                SetCurrentStmtHead(last_head);
                PE_AssignToTemp(value, CLASS_AUTO, PE_CHAIN_AUTO);
            }
        BBlock_InsertStmt(last_head, call, block, 1);
    } else {
        // An ordinary last statement may still read the objects, so the release follows it.
        BBlock_InsertStmt(last_head, call, block, 0);
    }
    // Clears the list so that the next block does not release the same objects again.
    AllocatableObject_BeginBlock();
}
