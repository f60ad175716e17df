/*
 * Structure copies and automatic structure initializations, rewritten as soon
 * as their STR_ASSIGN statement has been appended to its block: member by
 * member for small structures, by a counted loop over two pointer
 * temporaries for large ones, and as one constant assignment per member for
 * an automatic structure initialized from a constant.  Each form is asked for
 * by its own mil_gen option; a form that does not apply leaves the statement
 * to the code generator's block move.
 */
#include "MilGen/struct_expand.h"

#include <vector>

#include "BackMain/logical_error.h"
#include "Dict/dict_bound.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/type_sizes.h"
#include "MEM/mem_mgr.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void expand_error(int line, const char* text)
{
    LogicalError("MilGen/struct_expand", line, 1, text, nullptr);
}

/* --- MIL node builders ------------------------------------------------------ */

void set_type(ILNode* n, TypePair t) { IL_SetNodeType(n, t.Attribute, t.TypeCode); }

void set_op(ILNode* parent, int i, ILNode* child)
{
    IL_SetOp(parent, i, child);
    IL_SetParent(child, parent);
}

int32_t counter_code() { return opt_mil_gen_mode64bit ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

ILNode* int_const(int32_t code, int64_t value)
{
    ILNode* c = IL_NewNode(IL_CONST);
    set_type(c, PE_TypeOfCode(code));
    IL_SetWordPtr(c, IL_WORD_SYMBOL, Dict_LookupIntConst(code, (uint32_t)value, (uint32_t)((uint64_t)value >> 32)));
    return c;
}

ILNode* counter_const(int64_t value) { return int_const(counter_code(), value); }

/* A TEMP numbered among the unit's temporaries: while MIL is generated,
 * those are counted by the CIL serial counter. */
ILNode* new_temp(TypePair t)
{
    const int32_t saved = IL_TempCounter;
    ILNode* n = IL_NewNode(IL_TEMP);
    IL_TempCounter = saved;
    if (CIL_SerialCounter == 2147483647)
        expand_error(__LINE__, "一時変数の番号が尽きた");
    IL_SetWord32(n, IL_WORD_TEMP, ++CIL_SerialCounter);
    set_type(n, t);
    return n;
}

ILNode* symbol_ref(DictSymbol* s)
{
    ILNode* id = IL_NewNode(IL_ID);
    const TypePair t = Dict_GetSymbolType(&s->Attribute);
    set_type(id, t);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, s);
    return id;
}

bool is_aggregate_type(TypePair t)
{
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return false;
    const int32_t code = Attr_CodeOfType(t);
    return (t.TypeCode & TYPECODE_IS_STRUCTURE) || code == ATTR_STRING || code == ATTR_STRUCTURE;
}

ILNode* make_assign(ILNode* dst, ILNode* src)
{
    ILNode* a = IL_NewNode(is_aggregate_type(IL_GetNodeType(dst)) ? IL_STR_ASSIGN : IL_ASSIGN);
    set_op(a, 1, dst);
    set_op(a, 2, src);
    return a;
}

ILNode* make_add(ILNode* a, ILNode* b)
{
    ILNode* n = IL_NewNode(IL_ADD);
    set_type(n, IL_GetNodeType(a));
    set_op(n, 1, a);
    set_op(n, 2, b);
    return n;
}

ILNode* make_compare_if(ILNode* a, ILNode* b, int32_t relation)
{
    ILNode* comp = IL_NewNode(IL_COMP);
    set_type(comp, PE_TypeOfCode(ATTR_UNSIGNED_INT_4));
    IL_SetWord32(comp, 3, relation);
    set_op(comp, 1, a);
    set_op(comp, 2, b);
    ILNode* n = IL_NewNode(IL_IF);
    set_op(n, 1, comp);
    return n;
}

ILNode* make_address(ILNode* of)
{
    ILNode* n = IL_NewNode(IL_ADDRESS);
    set_type(n, PE_TypeOfCode(ATTR_POINTER));
    set_op(n, 1, of);
    return n;
}

/* --- Element type symbols ----------------------------------------------------- */

struct ElementTypes {
    DictSymbol* symbols[ATTR_CODE_COUNT] = {};
};
DictionaryBound<ElementTypes> element_types_of_unit;

DictSymbol* element_type_symbol(int32_t code, int32_t size)
{
    if (code != ATTR_UNSIGNED_INT_1 && code != ATTR_UNSIGNED_INT_2 && code != ATTR_UNSIGNED_INT_4 &&
        code != ATTR_UNSIGNED_INT_8)
        expand_error(__LINE__, "型シンボルの属性がおかしい");
    /* the symbols live in the dictionary: a new dictionary makes them anew */
    ElementTypes& element_types = element_types_of_unit.of(Dict_CurrentUnit);
    if (DictSymbol* known = element_types.symbols[code])
        return known;
    const DictSymbol blank{};
    DictSymbol* s = Dict_NewSymbol(&blank);
    Sym_SetKind(s, KIND_TYPE_MEMBER);
    s->TypeInfo |= TI_IS_ARRAY | TI_IS_COMPILER_GENERATED;
    s->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    const TypePair t = PE_TypeOfCode(code);
    Dict_SetAttr(&s->Attribute, t.Attribute, t.TypeCode);
    Sym_SetType(s, (int32_t)(t.TypeCode & TYPECODE_KIND_MASK));
    s->Boundary = (uint8_t)size;
    auto* a = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(ArrayDict)));
    a->Header1 = (uint32_t)++Dict_ArrayCounter;
    a->Flags = 2;
    a->NumOfDims = 1;
    a->Dims[0].Flags = 2;
    a->Dims[0].Multiplier = size;
    s->Array = a;
    FunctionRecord* f = MilGen_W.curFunc;
    s->Next = f->TypeSymbolList;
    f->TypeSymbolList = s;
    element_types.symbols[code] = s;
    return s;
}

/* --- Work pointers --------------------------------------------------------------- */

struct WorkPointers {
    std::vector<ILNode*> slots;
    int32_t counter = 0;
} work;

ILNode* next_work_pointer()
{
    const int32_t count = opt_mil_gen_num_of_work_pointer > 0 ? opt_mil_gen_num_of_work_pointer : 1;
    if ((int32_t)work.slots.size() != count)
        work.slots.assign((size_t)count, nullptr);
    const int32_t slot = work.counter % count;
    ++work.counter;
    if (!work.slots[(size_t)slot]) {
        work.slots[(size_t)slot] = new_temp(PE_TypeOfCode(ATTR_POINTER));
        return work.slots[(size_t)slot];
    }
    return IL_CopyNode(work.slots[(size_t)slot]);
}

/* --- Scratch state of one attempt ------------------------------------------------ */

struct Attempt {
    MemSection* section = nullptr;
    DictSymbol** first = nullptr;
    void** second = nullptr;
    int32_t pairs = 0;
    int32_t capacity = 0;
    uint32_t flags = 0;

    explicit Attempt(int32_t max_pairs)
    {
        CreateMemSection(&section, "&structureExpandMemSection");
        capacity = max_pairs > 0 ? max_pairs : 0;
        const int32_t n = capacity > 0 ? capacity : 1;
        first = static_cast<DictSymbol**>(AllocSectionMemZero(section, n * (int32_t)sizeof(DictSymbol*)));
        second = static_cast<void**>(AllocSectionMemZero(section, n * (int32_t)sizeof(void*)));
        flags = MilGen_FuncFlags() & (FUNC_HAS_COMPLEX | FUNC_NEEDS_ARRAY_RUNTIME);
    }
    ~Attempt() { DeleteMemSection(section); }
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    bool add(DictSymbol* a, void* b)
    {
        if (pairs >= capacity)
            return false;
        first[pairs] = a;
        second[pairs] = b;
        ++pairs;
        return true;
    }
    void commit_flags()
    {
        uint32_t& f = MilGen_FuncFlags();
        f = (f & ~(uint32_t)(FUNC_HAS_COMPLEX | FUNC_NEEDS_ARRAY_RUNTIME)) | flags;
    }
};

bool is_struct_with_members(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT) && s->MemberList; }

/* Whether a destination member can take a plain assignment. */
bool plain_member(const DictSymbol* m)
{
    return !Sym_Is(m, TI_IS_BIT_FIELD) && !m->MemberList && !Sym_Is(m, TI_IS_ARRAY) &&
           !(m->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION));
}

/* The offset of a member inside its aggregate: nested members count from the
 * outermost aggregate. */
int32_t relative_location(const DictSymbol* m, const DictSymbol* aggregate)
{
    return m->Location - (aggregate->StructNestLevel != 0 ? aggregate->Location : 0);
}

/* The statement number of a statement's head. */
int32_t stmt_number(ILNode* stmt)
{
    ILNode* h = IL_GetStmtHead(stmt);
    return h ? IL_Word32(h, IL_WORD_STMT_NO) : 0;
}

/* --- Copy loops ------------------------------------------------------------------ */

BBlock* new_block(int32_t kind)
{
    BBlock* b = BBlock_New();
    b->Kind = kind;
    return b;
}

void chain_after(BBlock* at, BBlock* b)
{
    b->Sequence = at->Sequence;
    if (at->Sequence)
        at->Sequence->BackSequence = b;
    at->Sequence = b;
    b->BackSequence = at;
}

int32_t element_code(int32_t size)
{
    switch (size) {
    case 1: return ATTR_UNSIGNED_INT_1;
    case 2: return ATTR_UNSIGNED_INT_2;
    /* the data is copied as integers: a floating-point element could change
     * the bits of a word that is not a number */
    case 4: return ATTR_UNSIGNED_INT_4;
    case 8: return ATTR_UNSIGNED_INT_8;
    default: expand_error(__LINE__, "ポインティのサイズがおかしい");
    }
}

ILNode* element_ref(ILNode* pointer, ILNode* index, int32_t code, int32_t size, bool is_volatile)
{
    DictSymbol* type_symbol = element_type_symbol(code, size);
    TypePair t = PE_TypeOfCode(code);
    if (is_volatile)
        t.TypeCode |= TYPECODE_IS_VOLATILE;
    ILNode* s = IL_NewNode(IL_SUBSCRIPT_INDEX);
    set_type(s, t);
    ILNode* cast = IL_NewNode(IL_ARRAY_CAST);
    set_type(cast, PE_TypeOfCode(ATTR_POINTER));
    set_op(cast, 1, pointer);
    ILNode* type_id = IL_NewNode(IL_ID);
    set_type(type_id, TypePair{t.Attribute, (t.TypeCode & TYPECODE_KIND_MASK) | TYPECODE_IS_ARRAY});
    IL_SetWordPtr(type_id, IL_WORD_SYMBOL, type_symbol);
    set_op(cast, 2, type_id);
    set_op(s, 1, cast);
    ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
    IL_ListAppend(list, index);
    set_op(s, 2, list);
    return s;
}

/* One counted loop after the current block: the q element to the p element
 * for i from 0 to count - 1.  Returns the element assignment. */
ILNode* copy_loop(int64_t count, int32_t size, ILNode* p, ILNode* q, ILNode* line, bool is_volatile)
{
    BBlock* current = MilGen_W.curBlock;
    BBlock* pre = new_block(BB_MILGEN_DIVIDED);
    BBlock* head = new_block(BB_LOOP_HEAD);
    BBlock* body = new_block(BB_OTHER);
    BBlock* exit = new_block(BB_OTHER);
    ILNode* i = new_temp(PE_TypeOfCode(counter_code()));

    BBlock_InsertStmt(nullptr, make_assign(i, counter_const(0)), pre, 0);
    if (line)
        BBlock_InsertStmt(nullptr, line, head, 0);
    if (opt_back_is_optimize) {
        ILNode* pragma = IL_NewNode(IL_PRAGMA);
        static const char text[] = "indep";
        Csym* c = Dict_NewCsym(ATTR_STRING, (int32_t)sizeof text);
        for (size_t k = 0; k < sizeof text; ++k)
            c->ConstValue[k] = (unsigned char)text[k];
        IL_SetWordPtr(pragma, 2, c);
        BBlock_InsertStmt(nullptr, pragma, head, 0);
    }
    BBlock_InsertStmt(nullptr, make_compare_if(IL_CopyNode(i), counter_const(count), 1), head, 0);

    const int32_t code = element_code(size);
    ILNode* element = make_assign(element_ref(p, IL_CopyNode(i), code, size, is_volatile),
                                  element_ref(q, IL_CopyNode(i), code, size, is_volatile));
    BBlock_InsertStmt(nullptr, element, body, 0);
    BBlock_InsertStmt(nullptr, make_assign(IL_CopyNode(i), make_add(IL_CopyNode(i), counter_const(1))), body, 0);

    BBlock_Connect(current, pre, EDGE_UNCOND);
    BBlock_Connect(pre, head, EDGE_UNCOND);
    BBlock_Connect(head, exit, EDGE_NOT_TAKEN);
    BBlock_Connect(head, body, EDGE_TAKEN);
    BBlock_Connect(body, head, EDGE_UNCOND);
    chain_after(current, pre);
    chain_after(pre, head);
    chain_after(head, body);
    chain_after(body, exit);
    /* a copy loop is innermost; a loop around it is not */
    head->Words[0] |= 1u << 4;
    MilGen_W.innerLoopDone = true;
    MilGen_W.curBlock = exit;
    return element;
}

void load_address(ILNode* pointer, ILNode* of)
{
    BBlock_InsertStmt(nullptr, make_assign(pointer, make_address(of)), MilGen_W.curBlock, 0);
}

int32_t copy_boundary(const DictSymbol* a, const DictSymbol* b)
{
    const int32_t boundary = a->Boundary < b->Boundary ? a->Boundary : b->Boundary;
    switch (boundary) {
    case 1:
    case 2:
    case 4: return boundary;
    case 8:
    case 16: return 8;
    default: expand_error(__LINE__, "バウンダリのサイズがおかしい");
    }
}

/* The pointee copy needs a block of its own to follow the current one: only
 * in the function's statements, while the statement's block is the open
 * current block of the walk. */
bool loop_allowed(const ILNode* stmt)
{
    const BBlock* b = IL_GetBBlockOfNode(stmt);
    return MilGen_W.inBodyStmts && b && b == MilGen_W.curBlock && !MilGen_W.blockClosed && !b->HeadSuccList;
}

} // namespace

void MilGen_ResetWorkPointers(void)
{
    work.slots.clear();
    work.counter = 0;
}

bool MilGen_ExpandMemberCopy(ILNode* stmt)
{
    DictSymbol* dst = IL_WordPtr<DictSymbol>(IL_Op(stmt, 1), IL_WORD_SYMBOL);
    DictSymbol* src = IL_WordPtr<DictSymbol>(IL_Op(stmt, 2), IL_WORD_SYMBOL);
    if (!is_struct_with_members(dst) || !is_struct_with_members(src) || Sym_Is(dst, TI_IS_UNION) ||
        Sym_Is(src, TI_IS_UNION))
        return false;
    Attempt attempt(opt_mil_gen_max_count_of_member_for_expand_struct_copy);
    const DictSymbol* s = src->MemberList;
    for (DictSymbol* d = dst->MemberList; d; d = d->Next, s = s->Next) {
        if (!s || !plain_member(d))
            return false;
        /* the two lists describe one layout: a pair that does not line up
         * would copy the wrong bytes */
        if (relative_location(d, dst) != relative_location(s, src) || !MilGen_SameMemberType(d, s) ||
            d->Boundary != s->Boundary)
            return false;
        if (Sym_Type(d) == ATTR_KIND_COMPLEX)
            attempt.flags |= FUNC_HAS_COMPLEX;
        if (!attempt.add(d, const_cast<DictSymbol*>(s)))
            return false;
    }
    if (s)
        return false;
    attempt.commit_flags();
    for (int32_t k = 0; k < attempt.pairs; ++k) {
        ILNode* a = make_assign(symbol_ref(attempt.first[k]), symbol_ref(static_cast<DictSymbol*>(attempt.second[k])));
        BBlock_InsertStmt(stmt, a, IL_GetBBlockOfNode(stmt), 1);
    }
    return true;
}

bool MilGen_ExpandPointeeCopy(ILNode* stmt)
{
    ILNode* dst_id = IL_Op(stmt, 1);
    ILNode* src_id = IL_Op(stmt, 2);
    DictSymbol* dst = IL_WordPtr<DictSymbol>(dst_id, IL_WORD_SYMBOL);
    DictSymbol* src = IL_WordPtr<DictSymbol>(src_id, IL_WORD_SYMBOL);
    const int32_t size = Dict_SymbolByteSize(src);
    if (size <= opt_mil_gen_min_size_for_struct_copy_trans_pointee_copy || !loop_allowed(stmt))
        return false;
    const bool is_volatile = Sym_Is(dst, TI_IS_VOLATILE_QUALIFIED) || Sym_Is(src, TI_IS_VOLATILE_QUALIFIED);
    const int32_t boundary = copy_boundary(dst, src);
    ILNode* p = next_work_pointer();
    load_address(p, IL_CopyTree(dst_id));
    ILNode* q = next_work_pointer();
    load_address(q, IL_CopyTree(src_id));

    ILNode* line = IL_NewNode(IL_INFO_LIST);
    IL_SetWordPtr(line, 2, Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)stmt_number(stmt), 0));

    ILNode* element = copy_loop(size / boundary, boundary, IL_CopyNode(p), IL_CopyNode(q), line, is_volatile);
    if (size % boundary != 0) {
        ILNode* p2 = next_work_pointer();
        load_address(p2, IL_CopyTree(IL_Op(element, 1)));
        ILNode* q2 = next_work_pointer();
        load_address(q2, IL_CopyTree(IL_Op(element, 2)));
        copy_loop(size % boundary, 1, IL_CopyNode(p2), IL_CopyNode(q2), nullptr, is_volatile);
    }
    return true;
}

bool MilGen_ExpandAutoStructInit(ILNode* stmt)
{
    DictSymbol* dst = IL_WordPtr<DictSymbol>(IL_Op(stmt, 1), IL_WORD_SYMBOL);
    const Csym* k = IL_WordPtr<Csym>(IL_Op(stmt, 2), IL_WORD_SYMBOL);
    if (!is_struct_with_members(dst) || Sym_Is(dst, TI_IS_UNION) || !k || !k->Init_IL_Tree)
        return false;
    const ILNode* tree = static_cast<const ILNode*>(k->Init_IL_Tree);
    if (IL_Kind(tree) != IL_INIT_LIST)
        return false;
    Attempt attempt(opt_mil_gen_max_count_of_member_for_expand_struct_init);
    const ILNode* e = IL_ListFirst(tree);
    for (DictSymbol* d = dst->MemberList; d; d = d->Next, e = IL_NextElement(e)) {
        if (!e || IL_Kind(e) != IL_INIT || !plain_member(d))
            return false;
        const ILNode* value = IL_Op(e, 1);
        if (!value || IL_Kind(value) != IL_CONST)
            return false;
        const Csym* c = IL_WordPtr<Csym>(value, IL_WORD_SYMBOL);
        const TypePair vt = IL_GetNodeType(value);
        const int32_t value_code = (vt.TypeCode & TYPECODE_IS_POINTER)     ? ATTR_POINTER
                                   : (vt.TypeCode & TYPECODE_IS_STRUCTURE) ? ATTR_STRUCTURE
                                   : c                                      ? Csym_AttrCode(c)
                                                                            : -1;
        if (value_code != Attr_CodeOfType(Dict_GetSymbolType(&d->Attribute)))
            return false;
        /* an element placed elsewhere than its member would move the value */
        if (IL_Word32(e, 2) != relative_location(d, dst))
            return false;
        if (Sym_Type(d) == ATTR_KIND_COMPLEX)
            attempt.flags |= FUNC_HAS_COMPLEX;
        if (!attempt.add(d, const_cast<ILNode*>(value)))
            return false;
    }
    if (e)
        return false;
    attempt.commit_flags();
    for (int32_t n = 0; n < attempt.pairs; ++n) {
        ILNode* value = IL_CopyNode(static_cast<ILNode*>(attempt.second[n]));
        BBlock_InsertStmt(stmt, make_assign(symbol_ref(attempt.first[n]), value), IL_GetBBlockOfNode(stmt), 1);
    }
    return true;
}

void MilGen_ExpandStructAssign(ILNode* stmt)
{
    ILNode* dst = IL_Op(stmt, 1);
    ILNode* src = IL_Op(stmt, 2);
    if (!dst || !src || IL_Kind(dst) != IL_ID)
        return;
    const bool dst_array = (IL_GetNodeType(dst).TypeCode & TYPECODE_IS_ARRAY) != 0;
    DictSymbol* d = IL_WordPtr<DictSymbol>(dst, IL_WORD_SYMBOL);
    if (!d || dst_array)
        return;
    bool done = false;
    if (IL_Kind(src) == IL_ID) {
        DictSymbol* s = IL_WordPtr<DictSymbol>(src, IL_WORD_SYMBOL);
        if (!s || Dict_SymbolByteSize(d) != Dict_SymbolByteSize(s))
            return;
        if (opt_mil_gen_expand_struct_copy && MilGen_ExpandMemberCopy(stmt))
            done = true;
        else if (opt_mil_gen_struct_copy_trans_pointee_copy && MilGen_ExpandPointeeCopy(stmt))
            done = true;
    } else if (opt_mil_gen_expand_auto_struct_init && IL_Kind(src) == IL_CONST && opt_mil_gen_expand_struct_copy) {
        const Csym* k = IL_WordPtr<Csym>(src, IL_WORD_SYMBOL);
        if (k && Dict_SymbolByteSize(d) == k->ByteSize && MilGen_ExpandAutoStructInit(stmt))
            done = true;
    }
    if (done)
        BBlock_DeleteStmt(stmt, 1);
}
