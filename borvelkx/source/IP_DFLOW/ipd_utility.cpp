/*
 * Sorted lists, pooled stacks and queues, and the constant utilities of the
 * interprocedural data flow.
 */
#include "IP_DFLOW/ipd_utility.h"

#include <cstring>

#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

// Supplies the containers and constant helpers of the data flow. Lists hold unique keys in
// descending unsigned order, and membership tests, merging and removal depend on that order. List
// cells come from the section stored in the list, while stacks and queues draw headers and cells
// from free lists over two shared sections, which IPD_Term_Stack_Queue deletes along with whatever
// is still in use. The constant functions switch on the attribute code of the symbol, and options
// decide whether 8-byte integers are compared and whether they and floating values may be
// interned.
FILE* IPD_Trace_File;

// The trace file is used only when the option is exactly 1 and a file is set; stdout is the
// fallback, so the result needs no null test.
FILE* IPD_Report_Stream(void) { return (opt_ip_dflow_trace == 1 && IPD_Trace_File) ? IPD_Trace_File : stdout; }

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_utility", line, 1, text, nullptr); }

IPD_ListCell* new_cell(MemSection* section, uintptr_t key)
{
    auto* c = static_cast<IPD_ListCell*>(AllocMemZero(section, static_cast<int32_t>(sizeof(IPD_ListCell))));
    c->key = key;
    return c;
}

/* an appender of cells at the end of a list being built */
struct Builder {
    // tail addresses the link to fill next, at first the list head and then the last cell's next,
    // so appending needs no walk. Nothing is sorted here: keys must be added in descending order.
    explicit Builder(MemSection* section) : list(IPD_New_List(section)), tail(&list->first) {}
    void add(uintptr_t key)
    {
        *tail = new_cell(list->section, key);
        tail = &(*tail)->next;
        ++list->count;
    }
    // Must stay declared before tail: members are initialised in declaration order, and the
    // initialiser of tail reads list.
    IPD_List* list;
    IPD_ListCell** tail;
};

MemSection* mem_Stack;
MemSection* mem_Queue;
IPD_Stack* free_stacks;
IPD_StackCell* free_stack_cells;
IPD_Queue* free_queues;
IPD_QueueCell* free_queue_cells;

/* one record from a free list chained through its first word, refilled by a
 * block of 20 zeroed records */
template <typename T>
T* take(T*& free_list, MemSection*& section, const char* name)
{
    // With the free list empty, record 0 of the new block is returned at once and records 1 to 19
    // are chained. The section is created on first need, so this does not depend on
    // IPD_Init_Stack_Queue having run.
    if (!free_list) {
        if (!section) CreateMemSection(&section, name);
        auto* block = static_cast<T*>(AllocSectionMemArrayZero(section, 20, static_cast<int32_t>(sizeof(T))));
        for (int i = 1; i < 19; ++i) *reinterpret_cast<T**>(&block[i]) = &block[i + 1];
        *reinterpret_cast<T**>(&block[19]) = nullptr;
        free_list = &block[1];
        return &block[0];
    }
    T* r = free_list;
    free_list = *reinterpret_cast<T**>(r);
    // A returned record still holds its chain link and old fields. Clearing it gives callers the
    // null pointers and zero counts they rely on.
    std::memset(static_cast<void*>(r), 0, sizeof(T));
    return r;
}

// The first word of the record is overwritten, so callers must read what they still need, such as
// next or value, before handing it back.
template <typename T>
void give_back(T*& free_list, T* r)
{
    *reinterpret_cast<T**>(r) = free_list;
    free_list = r;
}

} // namespace

/* ---- lists ---- */

IPD_List* IPD_New_List(MemSection* section)
{
    if (!section) fail(__LINE__, "メモリセクションがない");
    auto* l = static_cast<IPD_List*>(AllocMemZero(section, static_cast<int32_t>(sizeof(IPD_List))));
    l->section = section;
    return l;
}

// Walks by link address, so inserting at the head, in the middle or at the end is the same store.
// A key already present leaves the list unchanged. Adding 7 to 9, 5, 2 stops at the link to 5 and
// gives 9, 7, 5, 2.
void IPD_List_Insert_Sorted(IPD_List* list, uintptr_t key)
{
    IPD_ListCell** link = &list->first;
    while (*link && (*link)->key >= key) {
        if ((*link)->key == key) return;
        link = &(*link)->next;
    }
    IPD_ListCell* c = new_cell(list->section, key);
    c->next = *link;
    *link = c;
    ++list->count;
}

// A null list has no members. The walk ends at the first smaller key: looking for 7 in 9, 5, 2
// stops at 5.
int IPD_List_Member(const IPD_List* list, uintptr_t key)
{
    if (!list) return 0;
    for (const IPD_ListCell* c = list->first; c && c->key >= key; c = c->next)
        if (c->key == key) return 1;
    return 0;
}

namespace {

/* one pass over two descending lists: the keys found in only the first, only
 * the second, or both are kept as asked */
IPD_List* merged(const IPD_List* a, const IPD_List* b, MemSection* section, bool only_a, bool only_b, bool both)
{
    Builder out(section);
    // A null list counts as empty, which lets IPD_List_Union_Copy with one null argument serve as
    // a plain copy.
    const IPD_ListCell* x = a ? a->first : nullptr;
    const IPD_ListCell* y = b ? b->first : nullptr;
    while (x && y) {
        if (x->key == y->key) {
            if (both) out.add(x->key);
            x = x->next;
            y = y->next;
        } else if (x->key > y->key) {
            // The larger key cannot turn up later in the other list, so it can be decided now.
            if (only_a) out.add(x->key);
            x = x->next;
        } else {
            if (only_b) out.add(y->key);
            y = y->next;
        }
    }
    // At most one list still has keys here, and none of them has a partner in the other.
    for (; only_a && x; x = x->next) out.add(x->key);
    for (; only_b && y; y = y->next) out.add(y->key);
    return out.list;
}

} // namespace

IPD_List* IPD_List_Union_Copy(const IPD_List* a, const IPD_List* b, MemSection* section)
{
    return merged(a, b, section, true, true, true);
}

// Both lists must exist, unlike for the union and the intersection, where null is taken as empty.
// The result has new cells, and neither input changes.
IPD_List* IPD_List_Difference(const IPD_List* a, const IPD_List* b, MemSection* section)
{
    if (!a || !b) fail(__LINE__, "リストがない");
    Builder out(section);
    for (const IPD_ListCell* x = a->first; x; x = x->next)
        if (!IPD_List_Member(b, x->key)) out.add(x->key);
    return out.list;
}

IPD_List* IPD_List_Intersection(const IPD_List* a, const IPD_List* b, MemSection* section)
{
    return merged(a, b, section, false, false, true);
}

void IPD_Free_List(IPD_List* list)
{
    if (!list) fail(__LINE__, "リストがない");
    for (IPD_ListCell* c = list->first; c;) {
        IPD_ListCell* next = c->next;
        FreeMem(c);
        c = next;
    }
    FreeMem(list);
}

// Moves cells of the shorter list into the longer one and returns that, or b on a tie, so callers
// must go on with the result and not assume it is a. If one list is null or empty, the other is
// returned itself. Keys present in both stay behind in the shorter list: merging 7, 5, 1 into 9,
// 5, 2 gives 9, 7, 5, 2, 1 and leaves 5 in the other.
IPD_List* IPD_List_Merge(IPD_List* a, IPD_List* b)
{
    if (!a) return b;
    if (!b) return a;
    if (a == b) fail(__LINE__, "同一リストはマージできない");
    // Cells are relinked rather than copied, so lists of different sections would end up with
    // cells from both.
    if (a->section != b->section) fail(__LINE__, "異なるメモリセクションのリスト");
    if (a->count == 0) {
        if (a->first) fail(__LINE__, "リスト長の不一致");
        return b;
    }
    if (b->count == 0) {
        if (b->first) fail(__LINE__, "リスト長の不一致");
        return a;
    }
    IPD_List* L = a->count > b->count ? a : b;
    IPD_List* S = L == a ? b : a;
    // Both key sets are copied before any relinking, as the reference for the check after the
    // splice.
    IPD_List* copy_l = IPD_List_Union_Copy(L, nullptr, L->section);
    IPD_List* copy_s = IPD_List_Union_Copy(S, nullptr, L->section);

    IPD_ListCell** lpos = &L->first;
    IPD_ListCell** spos = &S->first;
    bool passed = false, inserted = false;
    while (*spos && *lpos) {
        IPD_ListCell* s = *spos;
        IPD_ListCell* l = *lpos;
        if (s->key < l->key) {
            lpos = &l->next;
            passed = true;
        } else if (l->key < s->key) {
            *spos = s->next;
            --S->count;
            s->next = l;
            *lpos = s;
            // Continues behind the moved cell but still in front of l, since the next key of S may
            // belong before l as well.
            lpos = &s->next;
            ++L->count;
            inserted = true;
        } else {
            // A shared key is stepped over in both lists, so L gets no duplicate and S keeps its
            // cell.
            lpos = &l->next;
            spos = &s->next;
            passed = true;
        }
    }
    if (*spos) {
        if (!passed && !inserted) fail(__LINE__, "一方が空リスト");
        // What remains of S is smaller than every key of L and can be attached as a whole. The
        // cells are counted here because S->count also includes the shared keys left behind.
        int n = 0;
        for (IPD_ListCell* c = *spos; c; c = c->next) ++n;
        *lpos = *spos;
        *spos = nullptr;
        S->count -= n;
        L->count += n;
    }
    // A lost key is only reported on stderr; L is returned all the same.
    for (IPD_ListCell* c = copy_l->first; c; c = c->next)
        if (!IPD_List_Member(L, c->key)) std::fputs("error: longer merge failed\n", stderr);
    for (IPD_ListCell* c = copy_s->first; c; c = c->next)
        if (!IPD_List_Member(L, c->key)) std::fputs("error: shorter merge failed\n", stderr);
    return L;
}

// Sweeps both lists once, advancing the side with the larger key. Removing 7, 5 from 9, 5, 2
// passes 9, skips 7 and unlinks 5, leaving 9, 2. One match uses up the key of b, which is enough
// because keys are unique; b itself is only read.
void IPD_List_Remove_All(IPD_List* a, const IPD_List* b)
{
    if (!a || !b || a->count == 0 || b->count == 0) return;
    IPD_ListCell** apos = &a->first;
    const IPD_ListCell* y = b->first;
    while (*apos && y) {
        if (y->key < (*apos)->key) {
            apos = &(*apos)->next;
        } else if ((*apos)->key < y->key) {
            y = y->next;
        } else {
            *apos = (*apos)->next;
            --a->count;
            y = y->next;
        }
    }
}

// b stays intact, since only the fresh difference list is merged. The result may be that list
// instead of a: adding 9, 5, 3 to a list holding 5 builds 9, 3, which is longer, so 5 moves into
// it and a is left empty. Both arguments must be non-null.
IPD_List* IPD_List_Add_All(IPD_List* a, IPD_List* b)
{
    return IPD_List_Merge(a, IPD_List_Difference(b, a, a->section));
}

/* ---- stacks and queues ---- */

void IPD_Init_Stack_Queue(void)
{
    CreateMemSection(&mem_Stack, "&mem_Stack");
    CreateMemSection(&mem_Queue, "&mem_Queue");
    free_stacks = nullptr;
    free_stack_cells = nullptr;
    free_queues = nullptr;
    free_queue_cells = nullptr;
}

void IPD_Term_Stack_Queue(void)
{
    // The sizes have to be reported while the sections still exist.
    if (opt_ip_dflow_memory > 0) {
        FILE* out = IPD_Report_Stream();
        std::fprintf(out, "  mem_Stack: %d bytes\n", mem_Stack ? GetMemSectionSize(mem_Stack) : 0);
        std::fprintf(out, "  mem_Queue: %d bytes\n", mem_Queue ? GetMemSectionSize(mem_Queue) : 0);
    }
    if (mem_Stack) DeleteMemSection(mem_Stack);
    if (mem_Queue) DeleteMemSection(mem_Queue);
    mem_Stack = mem_Queue = nullptr;
    // The free lists point into the deleted sections; left as they are, they would make take hand
    // out dead memory.
    free_stacks = nullptr;
    free_stack_cells = nullptr;
    free_queues = nullptr;
    free_queue_cells = nullptr;
}

IPD_Stack* IPD_Stack_Create(void) { return take(free_stacks, mem_Stack, "&mem_Stack"); }

void IPD_Stack_Push(IPD_Stack* stack, uintptr_t value)
{
    if (!stack) fail(__LINE__, "スタックヘッダがNULL");
    IPD_StackCell* c = take(free_stack_cells, mem_Stack, "&mem_Stack");
    c->value = value;
    c->next = stack->top;
    stack->top = c;
    ++stack->count;
}

// An empty stack yields 0, the same as a pushed 0, so a caller that stores zeros must look at
// count first.
uintptr_t IPD_Stack_Pop(IPD_Stack* stack)
{
    if (!stack) fail(__LINE__, "スタックヘッダがNULL");
    IPD_StackCell* c = stack->top;
    if (!c) return 0;
    uintptr_t v = c->value;
    stack->top = c->next;
    --stack->count;
    give_back(free_stack_cells, c);
    return v;
}

// Returns the remaining cells and then the header for reuse. The pointer must not be used
// afterwards, as a later IPD_Stack_Create may hand out the same header.
void IPD_Stack_Free(IPD_Stack* stack)
{
    if (!stack) fail(__LINE__, "スタックヘッダがNULL");
    for (IPD_StackCell* c = stack->top; c;) {
        IPD_StackCell* next = c->next;
        give_back(free_stack_cells, c);
        c = next;
    }
    give_back(free_stacks, stack);
}

IPD_Queue* IPD_Queue_Create(void) { return take(free_queues, mem_Queue, "&mem_Queue"); }

void IPD_Queue_Append(IPD_Queue* queue, uintptr_t value)
{
    if (!queue) fail(__LINE__, "キューヘッダがNULL");
    IPD_QueueCell* c = take(free_queue_cells, mem_Queue, "&mem_Queue");
    c->value = value;
    // The new cell's next is already null from take, so it can become the tail as it is.
    if (queue->tail)
        queue->tail->next = c;
    else
        queue->head = c;
    queue->tail = c;
    ++queue->count;
}

// The value becomes the next one taken: with 1 and 2 queued, prepending 3 gives the order 3, 1, 2.
void IPD_Queue_Prepend(IPD_Queue* queue, uintptr_t value)
{
    if (!queue) fail(__LINE__, "キューヘッダがNULL");
    IPD_QueueCell* c = take(free_queue_cells, mem_Queue, "&mem_Queue");
    c->value = value;
    c->next = queue->head;
    queue->head = c;
    if (!queue->tail) queue->tail = c;
    ++queue->count;
}

uintptr_t IPD_Queue_Take(IPD_Queue* queue)
{
    if (!queue) fail(__LINE__, "キューヘッダがNULL");
    IPD_QueueCell* c = queue->head;
    if (!c) return 0;
    uintptr_t v = c->value;
    queue->head = c->next;
    // Once the last cell is gone tail must be cleared too, or the next append would link to a cell
    // already on the free list.
    if (!queue->head) queue->tail = nullptr;
    --queue->count;
    give_back(free_queue_cells, c);
    return v;
}

int IPD_Queue_Contains(const IPD_Queue* queue, uintptr_t value)
{
    if (!queue) fail(__LINE__, "キューヘッダがNULL");
    for (const IPD_QueueCell* c = queue->head; c; c = c->next)
        if (c->value == value) return 1;
    return 0;
}

void IPD_Queue_Free(IPD_Queue* queue)
{
    if (!queue) fail(__LINE__, "キューヘッダがNULL");
    for (IPD_QueueCell* c = queue->head; c;) {
        IPD_QueueCell* next = c->next;
        give_back(free_queue_cells, c);
        c = next;
    }
    give_back(free_queues, queue);
}

/* ---- constants ---- */

namespace {

// A word that does not lie wholly within the constant reads as 0: with a ByteSize of 4, offset 0
// gives the value and offset 4 gives 0. memcpy avoids any alignment demand on ConstValue.
uint32_t word(const Csym* c, int byte_offset)
{
    uint32_t w = 0;
    if (byte_offset + 4 <= c->ByteSize) std::memcpy(&w, c->ConstValue + byte_offset, 4);
    return w;
}

bool same_words(const Csym* a, const Csym* b, int byte_offset, int words)
{
    for (int i = 0; i < words; ++i)
        if (word(a, byte_offset + 4 * i) != word(b, byte_offset + 4 * i)) return false;
    return true;
}

} // namespace

// The attribute codes must match first, so a signed and an unsigned 4-byte 5 are unequal. Values
// are then compared by their bits, not as numbers: floating 0.0 and -0.0 differ, while NaNs with
// the same bits are equal. Types not listed are unequal even to themselves.
int IPD_Equal_Consts(const Csym* c1, const Csym* c2)
{
    int code = Csym_AttrCode(c1);
    if (code != Csym_AttrCode(c2)) return 0;
    switch (code) {
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1:
        return c1->ConstValue[0] == c2->ConstValue[0];
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2:
        return std::memcmp(c1->ConstValue, c2->ConstValue, 2) == 0;
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_FLOAT_4:
        return same_words(c1, c2, 0, 1);
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8:
        // Unless the option is 1, 8-byte integers compare as unequal even when their bits agree,
        // in line with IPD_Intern_Const, which refuses them.
        return opt_ip_dflow_propagate_64bit_int == 1 && same_words(c1, c2, 0, 2);
    case ATTR_FLOAT_8:
    case ATTR_COMPLEX_8:
        return same_words(c1, c2, 0, 2);
    case ATTR_FLOAT_16:
        return same_words(c1, c2, 0, 4);
    case ATTR_COMPLEX_16:
        return same_words(c1, c2, 0, 2) && same_words(c1, c2, 8, 2);
    case ATTR_COMPLEX_32:
        /* every byte of the value */
        return c1->ByteSize == c2->ByteSize &&
               std::memcmp(c1->ConstValue, c2->ConstValue, static_cast<size_t>(c1->ByteSize)) == 0;
    default:
        return 0;
    }
}

// The node refers to the very symbol passed in; nothing is interned here. Its type is derived from
// the symbol's attribute code, the call filling in the attribute and returning the type code.
ILNode* IPD_Make_Const_Node(Csym* c)
{
    ILNode* n = IL_NewNode(IL_CONST);
    TypePair type{0, 0};
    type.TypeCode = static_cast<uint32_t>(Attr_FromAttrCode(&type.Attribute, Csym_AttrCode(c)));
    IL_SetNodeType(n, type.Attribute, type.TypeCode);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, c);
    return n;
}

// Integers are widened to a low and a high word for the dictionary lookup. The result is null only
// where this function refuses 8-byte integers or a dictionary call gives null; unsupported types
// end in fail.
Csym* IPD_Intern_Const(const Csym* c)
{
    int code = Csym_AttrCode(c);
    switch (code) {
    case ATTR_SIGNED_INT_1: {
        /* a signed byte keeps its sign: -1 stays -1 */
        int32_t v = static_cast<int8_t>(c->ConstValue[0]);
        return Dict_LookupIntConst(code, static_cast<uint32_t>(v), v < 0 ? 0xFFFFFFFFu : 0u);
    }
    case ATTR_UNSIGNED_INT_1:
        return Dict_LookupIntConst(code, c->ConstValue[0], 0);
    case ATTR_SIGNED_INT_2: {
        int16_t v;
        std::memcpy(&v, c->ConstValue, 2);
        // The sign fills both words: the bytes of -2 become 0xFFFFFFFE and 0xFFFFFFFF.
        return Dict_LookupIntConst(code, static_cast<uint32_t>(static_cast<int32_t>(v)), v < 0 ? 0xFFFFFFFFu : 0u);
    }
    case ATTR_UNSIGNED_INT_2: {
        uint16_t v;
        std::memcpy(&v, c->ConstValue, 2);
        return Dict_LookupIntConst(code, v, 0);
    }
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4: {
        uint32_t v = word(c, 0);
        return Dict_LookupIntConst(code, v, (v & 0x80000000u) ? 0xFFFFFFFFu : 0u);
    }
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8:
        if (opt_ip_dflow_propagate_64bit_int != 1) return nullptr;
        /* both words of the value */
        return Dict_LookupIntConst(code, word(c, 0), word(c, 4));
    case ATTR_FLOAT_4:
    case ATTR_FLOAT_8:
    case ATTR_FLOAT_16: {
        // Stricter than the 8-byte integer case: with the option off, a floating constant is a
        // fatal error and not a null result, so callers must filter such constants out beforehand.
        if (!opt_ip_dflow_propagate_float) fail(__LINE__, "浮動小数点数は伝搬しない");
        double v;
        // The lookup takes a double, so a 4-byte value is read as float first and then converted;
        // copying its bytes into v would give another number.
        if (code == ATTR_FLOAT_4) {
            float f;
            std::memcpy(&f, c->ConstValue, 4);
            v = f;
        } else {
            std::memcpy(&v, c->ConstValue, 8);
        }
        return Dict_LookupFloatConst(code, v);
    }
    case ATTR_COMPLEX_8:
    case ATTR_COMPLEX_16:
    case ATTR_COMPLEX_32: {
        if (!opt_ip_dflow_propagate_float) fail(__LINE__, "浮動小数点数は伝搬しない");
        int32_t size = code == ATTR_COMPLEX_8 ? 8 : code == ATTR_COMPLEX_16 ? 16 : 32;
        // Complex values get their symbol from Dict_NewCsym and not from a lookup, so equality is
        // better tested with IPD_Equal_Consts than by comparing pointers.
        Csym* made = Dict_NewCsym(code, size);
        /* the whole value, real and imaginary parts */
        std::memcpy(made->ConstValue, c->ConstValue, static_cast<size_t>(c->ByteSize < size ? c->ByteSize : size));
        return made;
    }
    case ATTR_SIGNED_INT_16:
        fail(__LINE__, "16バイト整数も伝搬する？");
    default:
        fail(__LINE__, "手続き間変数値解析対象外の型");
    }
}
