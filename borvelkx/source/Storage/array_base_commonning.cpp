/*
 * Base-commoning groups.  Each group keeps its entries newest first with a
 * running offset; a variable is registered once and keeps the offset it was
 * first given.  The state lives in "&arrayBaseCommonning_Mem" and is forgotten
 * after every function's storage phase.
 */
#include "Storage/array_base_commonning.h"

#include <algorithm>
#include <cstring>

#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Storage/location.h"
#include "hopt/cache_conflict.h"

#define BaseError(text) LogicalError("Storage/ArrayBaseCommonning", __LINE__, 1, (text), nullptr)

namespace {

MemSection* base_mem;
HashTable* base_table;
BaseEntry* group_head[5];
int32_t group_offset[5];
DictSymbol* current_head;
uint8_t current_boundary;

int group_index(int32_t chain)
{
    if (chain != BASE_GROUP_STATIC && chain != BASE_GROUP_STATIC_INIT && chain != BASE_GROUP_AUTO)
        BaseError("chainの値が不正。");
    return chain;
}

void clear_groups()
{
    for (int i = 0; i < 5; ++i) {
        group_head[i] = nullptr;
        group_offset[i] = 0;
    }
    current_head = nullptr;
    current_boundary = 0;
}

BaseEntry* entry_of(const DictSymbol* v)
{
    if (!base_table)
        return nullptr;
    return reinterpret_cast<BaseEntry*>(HashLookup(base_table, reinterpret_cast<HashWord>(v)));
}

int32_t array_padding() { return opt_storage_min_array_size_to_pad > 0 ? opt_storage_array_padding_size : 0; }

} // namespace

void Base_Init(void)
{
    CreateMemSection(&base_mem, "&arrayBaseCommonning_Mem");
    base_table = HashCreate(11, base_mem);
    clear_groups();
}

void Base_Reset(void)
{
    if (!base_mem)
        return;
    if (base_table)
        HashDestroy(base_table);
    FlushMemSection(base_mem);
    base_table = HashCreate(11, base_mem);
    clear_groups();
}

void Base_Term(void)
{
    if (base_mem)
        DeleteMemSection(base_mem);
    base_mem = nullptr;
    base_table = nullptr;
    clear_groups();
}

int32_t Base_Align(int32_t location, uint32_t boundary)
{
    const int64_t b = boundary, loc = location;
    return (int32_t)(loc + ((b - loc % b) % b));
}

int32_t Base_BankPadding(const DictSymbol* v)
{
    const int64_t unit = 8LL * opt_hopt_memory_banks_for_reallocation;
    return unit > 0 && v->ByteOrBitSize % unit == 0 ? opt_hopt_padding_size_for_bank : 0;
}

int32_t Base_AccessWeight(const DictSymbol* v)
{
    const HoptAccessRecord* r = Hopt_ArrayAccessRecord(v);
    int64_t w = 0;
    for (int32_t i = 0; r && i < r->count; ++i)
        w += (int64_t)r->entries[i][0] * std::min<int64_t>(r->entries[i][3], 2LL * opt_hopt_variation);
    return (int32_t)w;
}

bool Loc_SameAccessLayout(const DictSymbol* x, const DictSymbol* y)
{
    const HoptAccessRecord* a = Hopt_ArrayAccessRecord(x);
    const HoptAccessRecord* b = Hopt_ArrayAccessRecord(y);
    if (!a || !b)
        return false;
    if (a->count != b->count)
        return false;
    for (int32_t i = 0; i < a->count; ++i)
        if (a->entries[i][1] != b->entries[i][1] || a->entries[i][2] != b->entries[i][2])
            return false;
    return true;
}

bool Base_SameTrailingLayout(const DictSymbol* x, const DictSymbol* y)
{
    const HoptAccessRecord* a = Hopt_ArrayAccessRecord(x);
    const HoptAccessRecord* b = Hopt_ArrayAccessRecord(y);
    if (!a || !b || a->count == b->count)
        return false;
    const HoptAccessRecord* shorter = a->count < b->count ? a : b;
    const HoptAccessRecord* longer = a->count < b->count ? b : a;
    for (int32_t i = 1; i <= shorter->count; ++i) {
        const int32_t* s = shorter->entries[shorter->count - i];
        const int32_t* l = longer->entries[longer->count - i];
        if (s[1] != l[1] || s[2] != l[2])
            return false;
    }
    return true;
}

int32_t Base_PadAgainstConflict(const BaseEntry* e, int32_t c, int32_t w)
{
    if (w >= Cache_Size())
        return c;
    const uint32_t b = e->symbol->Boundary ? e->symbol->Boundary : 1;
    const int32_t element = (int32_t)Dict_Field(e->symbol->Attribute, ATTRIB_BYTE_SIZE_SHIFT, 8);
    for (int64_t p = 0; p < opt_hopt_max_padding; p += b) {
        const int32_t candidate = Base_Align((int32_t)(c + p), b);
        if (!Cache_Conflicts(candidate - e->offset, w, element))
            return candidate;
    }
    return c;
}

int32_t Base_CacheOffset(int32_t r, const DictSymbol* v, const BaseEntry* head)
{
    const int32_t c0 = Base_Align(r, v->Boundary ? v->Boundary : 1);
    const int32_t w = Base_AccessWeight(v);
    int32_t c = c0;
    for (const BaseEntry* e = head; e; e = e->older)
        if (Loc_SameAccessLayout(e->symbol, v) || Base_SameTrailingLayout(e->symbol, v))
            c = Base_PadAgainstConflict(e, c, w);
    return (int64_t)c - c0 <= opt_hopt_max_padding ? c : c0;
}

int32_t Loc_GetCommonBase(DictSymbol* v)
{
    if (BaseEntry* e = entry_of(v))
        return e->offset;
    if (!base_mem)
        Base_Init();
    int group;
    const int32_t cls = Sym_Class(v);
    if (cls == CLASS_STATIC) {
        group = Sym_Is(v, TI_HAS_INIT_VALUE) ? BASE_GROUP_STATIC_INIT : BASE_GROUP_STATIC;
        if (!current_function || v->FuncNo != current_function->FuncNo)
            BaseError("既にロケーションが決まって、ベース共通化できない");
    } else if (cls == CLASS_AUTO) {
        group = BASE_GROUP_AUTO;
    } else {
        BaseError("ベース共通化できないシンボル");
    }
    if (Sym_Is(v, TI_IS_ARRAY) && opt_storage_array_boundary != 0)
        v->Boundary = (uint8_t)opt_storage_array_boundary;
    int32_t s = v->ByteOrBitSize;
    const uint32_t b = v->Boundary ? v->Boundary : 1;
    int32_t offset;
    if (group != BASE_GROUP_STATIC_INIT) {
        BaseEntry* head = group_head[group];
        if (opt_hopt_reallocate_for_bank && head) {
            const int32_t pad = Base_BankPadding(head->symbol);
            group_offset[group] = Base_Align(group_offset[group] + pad, b);
            head->size += pad;
        }
        offset = opt_hopt_reallocate ? Base_CacheOffset(group_offset[group], v, head)
                                     : Base_Align(group_offset[group], b);
        if (opt_storage_min_array_size_to_pad <= s)
            s += array_padding();
    } else {
        offset = Base_Align(group_offset[group], b);
    }
    group_offset[group] = offset + s;
    auto* e = static_cast<BaseEntry*>(AllocSectionMemZero(base_mem, (int32_t)sizeof(BaseEntry)));
    e->symbol = v;
    e->offset = offset;
    e->size = s;
    e->older = group_head[group];
    if (e->older)
        e->older->newer = e;
    group_head[group] = e;
    HashInsert(base_table, reinterpret_cast<HashWord>(v), reinterpret_cast<HashWord>(e));
    return offset;
}

bool Loc_HasCommonBase(const DictSymbol* v) { return entry_of(v) != nullptr; }
int32_t Base_GetOffset(const DictSymbol* v)
{
    const BaseEntry* e = entry_of(v);
    return e ? e->offset : -1;
}
int32_t Base_GetSize(const DictSymbol* v)
{
    const BaseEntry* e = entry_of(v);
    return e ? e->size : -1;
}
bool Base_HasAutoGroup(void) { return group_head[BASE_GROUP_AUTO] != nullptr; }
DictSymbol* Base_GetGroupHead(void) { return current_head; }
uint8_t Base_GetGroupBoundary(void) { return current_boundary; }
void Base_SetGroupHead(DictSymbol* v, uint8_t boundary)
{
    current_head = v;
    current_boundary = boundary;
}

void Base_PlaceGroup(DictSymbol** array, int32_t chain, int32_t count, MemSection* section)
{
    const BaseEntry* head = group_head[group_index(chain)];
    if (!head || count <= 0)
        return;
    uint8_t largest = 0;
    const BaseEntry* oldest = head;
    for (const BaseEntry* e = head; e; e = e->older) {
        largest = std::max(largest, e->symbol->Boundary);
        oldest = e;
    }
    Base_SetGroupHead(oldest->symbol, largest);
    auto** out = static_cast<DictSymbol**>(AllocSectionMemArrayZero(section, count, (int32_t)sizeof(DictSymbol*)));
    int32_t n = 0;
    bool inserted = false;
    auto insert_group = [&] {
        for (const BaseEntry* e = oldest; e && n < count; e = e->newer)
            out[n++] = e->symbol;
        inserted = true;
    };
    for (int32_t i = 0; i < count; ++i) {
        DictSymbol* s = array[i];
        const bool member = Loc_HasCommonBase(s) && [&] {
            for (const BaseEntry* e = head; e; e = e->older)
                if (e->symbol == s)
                    return true;
            return false;
        }();
        if (!inserted) {
            if (opt_storage_sort_symbol ? s->Boundary > largest : member)
                insert_group();
        }
        if (!member && n < count)
            out[n++] = s;
    }
    if (!inserted)
        insert_group();
    std::memcpy(array, out, sizeof(DictSymbol*) * (size_t)std::min(n, count));
}
