/*
 * Reallocation of placed data against cache and bank conflicts.  Storage
 * allocation has given every variable of a list its location; here arrays
 * of one shape are spread over the cache sets, arrays of a bank stride get
 * a gap after them and single-precision arrays are put on 8 bytes.  A
 * variable only ever moves up, and the section's end follows the last one.
 *
 * The pattern option instead gives fixed layouts for runs of arrays known
 * by name and size: the arrays from a named one on move up by a distance
 * found for them once, and the general methods are not asked.
 */
#include "hopt/cache_conflict.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ANALYZE/LOOP/loop_services.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Storage/array_base_commonning.h"
#include "Storage/location.h"
#include "hopt/hopt_report.h"
#include "platform/mbcs.h"

/* The record of the storage list that holds the symbol, the current
 * function's or the unit's. */
bool Hopt_IsInStaticList(const DictSymbol* s)
{
    for (const FunctionRecord* r : {static_cast<const FunctionRecord*>(current_function),
                                    static_cast<const FunctionRecord*>(unit_root)})
        if (r)
            for (const DictSymbol* x = r->StaticSymbolList; x; x = x->Next)
                if (x == s)
                    return true;
    return false;
}

namespace {

/* The dump's own texts are written in the system's code page; symbol names
 * are already in it. */
void put(FILE* f, const char* utf8) { Plat_WriteShiftJis(f, utf8); }

const char kTimer[] = "Reallocation_for_Cache_Conflict_Reduction";

MemSection* realloc_section = nullptr;

struct Entry {
    DictSymbol* symbol;
    int64_t old_location;
    int64_t new_location;
    int64_t size;
    struct ShapeGroup* group;
};

struct GroupMember {
    GroupMember* next;
    int32_t index;
};

struct ShapeGroup {
    ShapeGroup* next;
    GroupMember* first;
    GroupMember* last;
    const ArrayDict* shape;
    int32_t count;
    int64_t base;
    uint64_t* used; /* one bit per cache slot (slot method) */
};

struct Table {
    Entry* entries;
    int32_t count;
    bool negative;
    int32_t kind;
};

bool is_aggregate(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION); }
bool is_member(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER); }
bool is_array(const DictSymbol* s) { return Sym_Is(s, TI_IS_ARRAY) && s->Array; }
bool is_fixed(const DictSymbol* s) { return (s->StorageFlags & SYM_IS_ALLOCATED) != 0; }

bool is_float_array(const DictSymbol* s)
{
    if (!is_array(s) || is_aggregate(s) || Sym_DeclaredType(s) == DT_POINTER)
        return false;
    const TypePair type = Dict_GetSymbolType(&s->Attribute);
    return Attr_KindOfType(type) == ATTR_KIND_FLOAT && Attr_FloatClass(type.Attribute) == 0;
}

/* The stride of the last dimension is the element's size. */
int32_t element_size(const DictSymbol* s)
{
    const ArrayDict* a = s->Array;
    if (a->NumOfDims <= 0 || (a->Dims[a->NumOfDims - 1].Flags & 1))
        return 4;
    return (int32_t)a->Dims[a->NumOfDims - 1].Multiplier;
}

int64_t align(int64_t x, int64_t a) { return a <= 0 ? x : (x + a - 1) / a * a; }

/* A union anywhere among the members, at any depth. */
bool holds_union(const DictSymbol* aggregate)
{
    for (const DictSymbol* m = aggregate->MemberList; m; m = m->Next)
        if (Sym_Is(m, TI_IS_UNION) || (is_aggregate(m) && holds_union(m)))
            return true;
    return false;
}

/* Storage allocation marks a register parameter or a variable the frame
 * allocator places later by these locations: they have no place yet. */
bool has_place(const DictSymbol* s, int32_t kind)
{
    return kind != SK_STACK || (s->Location != LOC_IN_REGISTER && s->Location != LOC_NO_FRAME_SLOT);
}

Table build_table(DictSymbol* list, int32_t kind)
{
    Table t{nullptr, 0, false, kind};
    for (DictSymbol* s = list; s; s = s->Next)
        if (Sym_SectionKind(s) == kind && !is_fixed(s) && has_place(s, kind))
            ++t.count;
    if (t.count == 0)
        return t;
    /* the table grows with the list (every local of a function compiled
     * without optimization is on it): section memory, which the end of the
     * reallocation frees whole, not a small element */
    t.entries = static_cast<Entry*>(AllocSectionMemArrayZero(realloc_section, t.count, (int32_t)sizeof(Entry)));
    int32_t i = 0;
    for (DictSymbol* s = list; s; s = s->Next)
        if (Sym_SectionKind(s) == kind && !is_fixed(s) && has_place(s, kind)) {
            Entry& e = t.entries[i++];
            e.symbol = s;
            e.old_location = s->Location < 0 ? -(int64_t)s->Location : s->Location;
            e.size = s->ByteOrBitSize;
            if (s->Location < 0)
                t.negative = true;
        }
    return t;
}

bool ordered(const Table& t)
{
    for (int32_t i = 1; i < t.count; ++i) {
        const Entry& p = t.entries[i - 1];
        const Entry& e = t.entries[i];
        if ((t.negative ? p.old_location + e.size : p.old_location + p.size) > e.old_location)
            return false;
    }
    return true;
}

int64_t candidate(const Table& t, int32_t i, int64_t alignment)
{
    const Entry& e = t.entries[i];
    if (i == 0)
        return e.old_location;
    const Entry& p = t.entries[i - 1];
    const int64_t x = align(t.negative ? p.new_location + e.size : p.new_location + p.size, alignment);
    return x < e.old_location ? e.old_location : x;
}

bool any_moved(const Table& t)
{
    for (int32_t i = 0; i < t.count; ++i)
        if (t.entries[i].new_location != t.entries[i].old_location)
            return true;
    return false;
}

/* The boundary the variable is laid out on: the frame's own for an
 * automatic one, whose code reaches a word (a value of 1 or 2 bytes at its
 * low end), so that nothing may come closer than the word's end. */
int64_t boundary_of(const Table& t, const DictSymbol* s)
{
    return t.kind == SK_STACK ? Loc_StackBoundary(s->Boundary) : s->Boundary;
}

int64_t float_alignment(const Table& t, const DictSymbol* s)
{
    const int64_t a = boundary_of(t, s);
    return opt_hopt_reallocate_float && is_float_array(s) && a <= 8 ? 8 : a;
}

bool float_method(Table& t)
{
    for (int32_t i = 0; i < t.count; ++i) {
        const DictSymbol* s = t.entries[i].symbol;
        const bool widen = is_float_array(s) && !Loc_HasCommonBase(s);
        t.entries[i].new_location = candidate(t, i, boundary_of(t, s));
        if (widen)
            t.entries[i].new_location = align(t.entries[i].new_location, 8);
    }
    return any_moved(t);
}

bool bank_method(Table& t)
{
    const int64_t stride = 8 * (int64_t)opt_hopt_memory_banks_for_reallocation;
    bool enlarged = false;
    for (int32_t i = 0; i < t.count; ++i) {
        Entry& e = t.entries[i];
        if (is_array(e.symbol) && !Loc_HasCommonBase(e.symbol) && stride > 0 && e.size % stride == 0) {
            e.size += opt_hopt_padding_size_for_bank;
            enlarged = enlarged || opt_hopt_padding_size_for_bank != 0;
        }
    }
    if (!enlarged)
        return false;
    for (int32_t i = 0; i < t.count; ++i)
        t.entries[i].new_location = candidate(t, i, float_alignment(t, t.entries[i].symbol));
    return any_moved(t);
}

/* The lower-rank shape repeats the last dimensions of the other. */
bool shapes_match(const ArrayDict* a, const ArrayDict* b)
{
    if (Loc_SameMemberLayout(a, b))
        return true;
    if (!opt_hopt_padding_between_arrays_with_different_shape || a->NumOfDims == b->NumOfDims)
        return false;
    const ArrayDict* low = a->NumOfDims < b->NumOfDims ? a : b;
    const ArrayDict* high = low == a ? b : a;
    const int32_t shift = high->NumOfDims - low->NumOfDims;
    for (int32_t d = 0; d < low->NumOfDims; ++d)
        if (low->Dims[d].UpperBound != high->Dims[d + shift].UpperBound ||
            low->Dims[d].LowerBound != high->Dims[d + shift].LowerBound)
            return false;
    return true;
}

ShapeGroup* make_groups(Table& t)
{
    ShapeGroup* groups = nullptr;
    for (int32_t i = 0; i < t.count; ++i) {
        Entry& e = t.entries[i];
        if (!is_array(e.symbol))
            continue;
        ShapeGroup* g = nullptr;
        for (ShapeGroup* h = groups; h && !g; h = h->next)
            if (shapes_match(h->shape, e.symbol->Array))
                g = h;
        if (!g) {
            g = static_cast<ShapeGroup*>(AllocMemZero(realloc_section, (int32_t)sizeof(ShapeGroup)));
            g->shape = e.symbol->Array;
            g->next = groups;
            groups = g;
        }
        auto* m = static_cast<GroupMember*>(AllocMemZero(realloc_section, (int32_t)sizeof(GroupMember)));
        m->index = i;
        (g->last ? g->last->next : g->first) = m;
        g->last = m;
        ++g->count;
        e.group = g;
    }
    return groups;
}

void free_groups(ShapeGroup* groups)
{
    while (groups) {
        ShapeGroup* next = groups->next;
        for (GroupMember* m = groups->first; m;) {
            GroupMember* n = m->next;
            FreeMem(m);
            m = n;
        }
        FreeMem(groups);
        groups = next;
    }
}

/* The reach of a reference in an array that may vary by the variation
 * around its start, summed over the dimensions. */
int64_t tolerance_of(const DictSymbol* s)
{
    const ArrayDict* a = s->Array;
    int64_t t = 0;
    const int64_t limit = 2 * (int64_t)opt_hopt_variation;
    for (int32_t d = 0; d < a->NumOfDims; ++d) {
        const ArrayDimension& dim = a->Dims[d];
        if (dim.Flags & 7)
            continue;
        const int64_t extent = dim.ExtentSize;
        t += (int64_t)dim.Multiplier * (extent < limit ? extent : limit);
    }
    return t;
}

int64_t pad(int64_t x, const Entry& j, int64_t tolerance, int64_t cache, int64_t a)
{
    if (tolerance >= cache)
        return align(x + opt_hopt_lucky_padding_size, a);
    const int64_t step = a > 0 ? a : 1;
    const int32_t element = element_size(j.symbol);
    for (int64_t p = 0; p < opt_hopt_max_padding; p += step) {
        const int64_t c = align(x + p, a);
        if (!Hopt_IsConflictDistance(c - j.new_location, tolerance, element))
            return c;
    }
    return x;
}

/* A slot not below r when there is one, else the first free slot a cache
 * round further. */
int64_t slot_place(ShapeGroup* g, const Entry& e, int64_t cache, int64_t a)
{
    const int64_t width = cache / g->count;
    const int64_t r = ((e.old_location - g->base) % cache + cache) % cache;
    for (int32_t s = 0; s < g->count; ++s)
        if (!(g->used[s / 64] >> (s % 64) & 1) && s * width >= r) {
            g->used[s / 64] |= 1ull << (s % 64);
            return align(e.old_location + s * width - r, a);
        }
    for (int32_t s = 0; s < g->count; ++s)
        if (!(g->used[s / 64] >> (s % 64) & 1)) {
            if (s * width >= r)
                LogicalError("hopt/reallocate", __LINE__, 1, "ロケーションがおかしい", nullptr);
            g->used[s / 64] |= 1ull << (s % 64);
            return align(e.old_location + s * width - r + cache, a);
        }
    LogicalError("hopt/reallocate", __LINE__, 1, "空きロケーションがない", nullptr);
}

int64_t place(Table& t, int32_t i, int64_t x, int64_t cache)
{
    Entry& e = t.entries[i];
    if (!e.group || Loc_HasCommonBase(e.symbol))
        return x;
    const int64_t a = float_alignment(t, e.symbol);
    ShapeGroup* g = e.group;
    int64_t result = x;
    if (opt_hopt_minimum_padding) {
        const int64_t tolerance = tolerance_of(e.symbol);
        for (GroupMember* m = g->first; m && m->index < i; m = m->next) {
            if (opt_hopt_max_padding <= 0)
                break;
            result = pad(result, t.entries[m->index], tolerance, cache, a);
            if (tolerance >= cache)
                break;
        }
    } else if (g->first->index == i) {
        if (!g->used)
            g->used = static_cast<uint64_t*>(
                AllocSectionMemArrayZero(realloc_section, (g->count + 63) / 64, (int32_t)sizeof(uint64_t)));
        g->base = x;
        g->used[0] |= 1;
    } else {
        result = slot_place(g, e, cache, a);
        /* The slot is measured from the old location; after earlier arrays
         * moved up it can lie below the candidate, inside the array before.
         * A whole cache round further keeps the slot and the order. */
        if (cache > 0 && result < x)
            result += (x - result + cache - 1) / cache * cache;
    }
    return result - x > opt_hopt_max_padding ? x : result;
}

bool cache_method(Table& t)
{
    const int64_t cache = Cache_Size();
    const Entry& first = t.entries[0];
    const Entry& last = t.entries[t.count - 1];
    const int64_t extent = t.negative ? last.old_location - (first.old_location - first.size)
                                      : last.old_location + last.size - first.old_location;
    if (cache <= 0 || extent <= cache)
        return false;
    ShapeGroup* groups = make_groups(t);
    if (!groups)
        return false;
    for (int32_t i = 0; i < t.count; ++i)
        t.entries[i].new_location = place(t, i, candidate(t, i, float_alignment(t, t.entries[i].symbol)), cache);
    const bool changed = any_moved(t);
    free_groups(groups);
    for (int32_t i = 0; i < t.count; ++i)
        t.entries[i].group = nullptr;
    return changed;
}

void shift_members(DictSymbol* aggregate, int64_t by)
{
    for (DictSymbol* m = aggregate->MemberList; m; m = m->Next) {
        m->Location = (int32_t)(m->Location + by);
        if (is_aggregate(m))
            shift_members(m, by);
    }
}

/* Relays the symbols of the list that lie in the section kind; true with
 * the new end in *end when something moved. */
bool relay(DictSymbol* list, int32_t kind, int64_t* end)
{
    Table t = build_table(list, kind);
    if (t.count == 0)
        return false;
    bool changed = false;
    auto run = [&](bool (*method)(Table&), bool carry) {
        if (!ordered(t))
            return;
        for (int32_t i = 0; i < t.count; ++i)
            t.entries[i].new_location = t.entries[i].old_location;
        if (!method(t))
            return;
        changed = true;
        if (carry)
            for (int32_t i = 0; i < t.count; ++i)
                t.entries[i].old_location = t.entries[i].new_location;
    };
    if (opt_hopt_reallocate_float)
        run(float_method, true);
    if (opt_hopt_reallocate_for_bank)
        run(bank_method, true);
    if (opt_hopt_reallocate)
        run(cache_method, false);
    if (!changed)
        return false;
    for (int32_t i = 0; i < t.count; ++i) {
        Entry& e = t.entries[i];
        DictSymbol* s = e.symbol;
        const int64_t target = t.negative ? -e.new_location : e.new_location;
        const int64_t by = target - s->Location;
        s->Location = (int32_t)target;
        if (is_member(s) && is_aggregate(s))
            shift_members(s, by);
    }
    const Entry& last = t.entries[t.count - 1];
    *end = t.negative ? last.new_location : last.new_location + last.size;
    return true;
}

std::string name_of(const DictSymbol* s)
{
    return s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : std::string();
}

const char* kind_text(int32_t kind)
{
    static const char* const texts[] = {"  No Location", "  DATA       ", "  SHORT-DATA ", "  SHORT-BSS  ",
                                        "  BSS        ", "  STACK      "};
    if (kind >= 0 && kind <= SK_STACK)
        return texts[kind];
    if (kind >= SK_FLOAT_LITERAL && kind <= SK_AGGREGATE_LITERAL)
        return "  LITERAL    ";
    LogicalError("hopt/reallocate", __LINE__, 1, "領域セクション種別が変", nullptr);
}

void dump_table(FILE* f, const DictSymbol* list, int32_t kind)
{
    std::fputs("  Section-Kind   Location     Size   Boudary    Name\n", f);
    std::fprintf(f, "%.75s\n", std::string(75, '-').c_str());
    const DictSymbol* previous = nullptr;
    for (const DictSymbol* s = list; s; s = s->Next) {
        const int32_t k = Sym_SectionKind(s);
        if (k == kind) {
            if (previous) {
                /* a frame that grows downwards counts the gap below the previous variable */
                const int64_t gap = kind == SK_STACK && s->Location < 0
                                        ? (int64_t)previous->Location - s->ByteOrBitSize - s->Location
                                        : (int64_t)s->Location - ((int64_t)previous->Location + previous->ByteOrBitSize);
                if (gap > 0)
                    std::fprintf(f, "  padding             %12d\n", (int32_t)gap);
            }
            previous = s;
        }
        std::fprintf(f, "%s%11d%10d%7d\t%s\n", kind_text(k), s->Location, s->ByteOrBitSize, (int)s->Boundary,
                     name_of(s).c_str());
    }
    std::fputs("\n", f);
}

void dump_symbols(FILE* f, const FunctionRecord* dict)
{
    put(f, "[初期値なし静的シンボル]\n");
    if (dict->StaticSymbolList)
        dump_table(f, dict->StaticSymbolList, SK_BSS);
    else
        put(f, "  なし\n\n");
    for (const DictSymbol* s = dict->StaticSymbolList; s; s = s->Next) {
        if (Sym_SectionKind(s) != SK_NO_LOCATION || !is_aggregate(s))
            continue;
        put(f, "[コモンシンボル: ");
        std::fputs(name_of(s).c_str(), f);
        std::fputs("]\n", f);
        if (holds_union(s))
            put(f, "  unionが含まれる\n\n");
        else
            dump_table(f, s->MemberList, SK_NO_LOCATION);
    }
    put(f, "[自動変数シンボル]\n");
    if (dict->AutoSymbolList)
        dump_table(f, dict->AutoSymbolList, SK_STACK);
    else
        put(f, "  なし\n\n");
    std::fflush(f);
}

void symbol_dump(const FunctionRecord* dict, const char* title)
{
    FILE* f = Hopt_GetDumpFile(0);
    if (!f)
        return;
    put(f, title);
    dump_symbols(f, dict);
}

void relay_common_blocks(FunctionRecord* dict)
{
    for (DictSymbol* s = dict->StaticSymbolList; s; s = s->Next) {
        if (Sym_SectionKind(s) != SK_NO_LOCATION || !is_aggregate(s) || holds_union(s))
            continue;
        int64_t end = 0;
        if (relay(s->MemberList, SK_NO_LOCATION, &end))
            s->ByteOrBitSize = (int32_t)end;
    }
}

/* The fixed layouts of named arrays: a run of BSS arrays with these names
 * and sizes, one after the other in the list, and the symbols from a named
 * one on moved up by a distance (twice where two are given). */
struct PatternArray {
    const char* name;
    int32_t size;
};

struct Pattern {
    int32_t bit;
    PatternArray run[7];
    const char* moves_from[2];
    int64_t by[2];
};

const Pattern kPatterns[] = {
    {1, {{"RNDM", 8000}, {"A", 8000}, {"B", 8000}, {"L2", 4000}, {"L1", 4000}, {"L3", 4000}}, {"L2", "L3"}, {8384, 8384}},
    {2,
     {{"DB", 48000}, {"DS", 184}, {"DF", 48000}, {"DE", 48000}, {"DA", 48000}, {"DD", 48000}, {"DX", 48000}},
     {"DX", nullptr},
     {284104, 0}},
    {4,
     {{"RNDM", 3560000}, {"A", 3560000}, {"B", 3560000}, {"L2", 1780000}, {"L1", 1780000}, {"L3", 1780000}},
     {"L1", nullptr},
     {3048608, 0}},
};

bool movable_bss(const DictSymbol* s) { return Sym_SectionKind(s) == SK_BSS && !is_fixed(s); }

/* The pattern's run starting at the symbol, laid out one after the other
 * as the methods require of a table: the distances are meant for arrays
 * that are placed, and moving unplaced ones would make them overlap. */
bool run_starts_at(const DictSymbol* s, const Pattern& p)
{
    const DictSymbol* previous = nullptr;
    for (const PatternArray& a : p.run) {
        if (!a.name)
            break;
        if (!s || !movable_bss(s) || !is_array(s) || s->ByteOrBitSize != a.size || name_of(s) != a.name ||
            (previous && (int64_t)previous->Location + previous->ByteOrBitSize > s->Location))
            return false;
        previous = s;
        s = s->Next;
    }
    return true;
}

/* The first pattern of the option's mask whose run the list holds moves
 * its symbols; true with the new end in *end. */
bool relay_by_pattern(DictSymbol* list, int64_t* end)
{
    const int64_t mask = opt_hopt_static_data_reallocate_pattern;
    for (int64_t bit = 1; bit <= 16384; bit <<= 1) {
        if (!(mask & bit))
            continue;
        const Pattern* p = nullptr;
        for (const Pattern& q : kPatterns)
            if (q.bit == bit)
                p = &q;
        if (!p)
            LogicalError(__FILE__, __LINE__, 1, "未サポートのパターンが現われた", nullptr);
        DictSymbol* start = list;
        while (start && !run_starts_at(start, *p))
            start = start->Next;
        if (!start)
            continue;
        int64_t by = 0;
        DictSymbol* last = nullptr;
        for (DictSymbol* s = start; s; s = s->Next) {
            for (int k = 0; k < 2; ++k)
                if (p->moves_from[k] && name_of(s) == p->moves_from[k])
                    by += p->by[k];
            if (by && movable_bss(s)) {
                s->Location = (int32_t)(s->Location + by);
                last = s;
            }
        }
        if (!last)
            return false;
        *end = (int64_t)last->Location + last->ByteOrBitSize;
        return true;
    }
    return false;
}

bool is_common_member(const DictSymbol* s)
{
    const DictSymbol* owner = s->Parent;
    return is_member(s) && Sym_Class(s) == CLASS_FORMAL_EXTERN && !is_fixed(s) && owner && is_aggregate(owner) &&
           Sym_Class(owner) == CLASS_FORMAL_EXTERN && Hopt_IsInStaticList(owner);
}

bool will_be_float_aligned(const DictSymbol* s)
{
    if (!is_float_array(s) || is_fixed(s))
        return false;
    switch (Sym_Class(s)) {
    case CLASS_EXTERN_DEF:
    case CLASS_STATIC:
        return opt_hopt_reallocate_static_data &&
               !(Sym_Class(s) == CLASS_STATIC && s->ByteOrBitSize <= 8) && Hopt_IsInStaticList(s);
    case CLASS_FORMAL_EXTERN: return opt_hopt_reallocate_common_data && is_common_member(s);
    case CLASS_AUTO: return opt_hopt_reallocate_auto_data != 0;
    default: return false;
    }
}

} // namespace

bool Hopt_IsReallocationActive(void)
{
    return opt_hopt_exec && (opt_hopt_reallocate || opt_hopt_reallocate_for_bank || opt_hopt_reallocate_float);
}

void Reallocation_for_Cache_Conflict_Reduction(FunctionRecord* dict)
{
    if (!dict)
        return;
    if (opt_hopt_symboldump) {
        if (FILE* f = Hopt_GetDumpFile(0)) {
            put(f, "****** 変換前 [関数: ");
            std::fputs(name_of(dict->Symbol).c_str(), f);
            std::fputs("] ******\n", f);
            dump_symbols(f, dict);
        }
    }
    if (!Hopt_IsReallocationActive())
        return;
    Hopt_Timer_Start(kTimer);
    CreateMemSection(&realloc_section, "&reallocate_MemSection");
    if (opt_hopt_reallocate_common_data)
        relay_common_blocks(dict);
    if (opt_hopt_reallocate_static_data) {
        int64_t end = 0;
        const bool moved = (opt_hopt_static_data_reallocate_pattern != 0 && relay_by_pattern(dict->StaticSymbolList, &end)) ||
                           relay(dict->StaticSymbolList, SK_BSS, &end);
        if (moved && end > Loc_GetCounter(SK_BSS))
            Loc_SetSectionLocation((int32_t)end, dict, SK_BSS);
    }
    if (opt_hopt_reallocate_auto_data && dict != unit_root) {
        int64_t end = 0;
        if (relay(dict->AutoSymbolList, SK_STACK, &end) && end > Loc_GetFrame())
            Loc_SetSectionLocation((int32_t)end, dict, SK_STACK);
    }
    DeleteMemSection(realloc_section);
    realloc_section = nullptr;
    if (opt_hopt_symboldump)
        symbol_dump(dict, "****** 変換後のシンボル辞書 ******\n");
    Hopt_Timer_Stop(kTimer);
}

bool Hopt_SymbolBoundary(const DictSymbol* symbol, int32_t* boundary, int32_t* offset)
{
    *boundary = 0;
    *offset = 0;
    if (!symbol)
        return false;
    if (is_common_member(symbol) && !(Hopt_IsReallocationActive() && opt_hopt_reallocate_common_data)) {
        *boundary = 8;
        *offset = symbol->Location % 8;
        return true;
    }
    if (Hopt_IsReallocationActive() && opt_hopt_reallocate_float && will_be_float_aligned(symbol)) {
        *boundary = 8;
        return true;
    }
    *boundary = symbol->Boundary;
    return true;
}
