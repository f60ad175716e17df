/*
 * The address map of a previous link, and the per-function choice of a GBR
 * value and base addresses.  References to static objects (or, without a map,
 * to constant addresses) are collected per function in a list sorted by
 * address; each reference votes for the candidate bases within its
 * displacement range, the best-scored candidate becomes a base and covers the
 * references it serves, and the next base serves the rest.
 */
#include "BackMain/KXC_map.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BackMain/KXC_map_reader.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/dict_mgr.h"
#include "MD/md_cpu.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

// Owns the tables read from the map and the table of chosen bases. Map_ReadFile creates it even
// for an empty file name, because selection without a map also takes its base table from here.
MemSection* mapMemSection;
// Owns the reference records of one function. The first record creates it and the end of
// Map_SelectBaseAddress deletes it, so no pointer to a record may be kept past that call.
MemSection* addressMapMemSection;

namespace {

// One referenced address. type is the section type, or -1 for a constant address, and a base
// serves only records of its own type. count holds the references not yet served: a record with
// count 0 casts no votes. votes gathers, by access width of one, two and four bytes, the
// references that a base at this address would serve.
struct MapAddressRef {
    MapAddressRef* next;
    DictSymbol* symbol;
    const void* entry; /* a constant address's constant, which a base of it needs */
    uint32_t address;
    int32_t type;
    int32_t attr;
    int32_t count;
    int32_t votes[3];
};

// Names are offsets into names. The pointers belong to mapMemSection, so assigning a fresh
// AddressMap forgets them without freeing anything. Tables may be filled while loaded is false, as
// after a map that does not list this source.
struct AddressMap {
    char* names = nullptr;
    uint32_t name_bytes = 0;
    MapSectionEntry* sections = nullptr;
    uint32_t section_count = 0;
    MapSymbolEntry* globals = nullptr;
    uint32_t global_count = 0;
    MapSymbolEntry* statics = nullptr;
    uint32_t static_count = 0;
    MapFunctionEntry* functions = nullptr;
    uint32_t function_count = 0;
    bool loaded = false;
    std::string file_name;
} g_map;

MapReader g_reader;
// Least score for taking GBR. A general base needs 2, so by default an address with two references
// may get a register but not GBR.
int32_t g_gbr_threshold = 3;
MapAddressRef* g_refs;
MapBase g_gbr;
MapBase* g_bases;
int32_t g_base_room;
int32_t g_base_count;
// -1 means not looked up yet, 0 that the map has no such section; otherwise it is a section number
// counted from 1.
int32_t g_g0_section = -1; /* section "$G0", looked up once */

// An offset outside the string table yields an empty name instead of a read past its end. Offsets
// inside it meet a NUL because the loader adds one behind the last byte.
const char* map_name(uint32_t offset)
{
    return offset < g_map.name_bytes ? g_map.names + offset : "";
}

const char* symbol_name(const DictSymbol* s) { return s && s->Ident ? s->Ident->text : nullptr; }

bool is_member(const DictSymbol* s) { return s->TypeInfo & (TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER); }

const DictSymbol* outermost(const DictSymbol* s)
{
    while (is_member(s) && s->Parent)
        s = s->Parent;
    return s;
}

bool mapped_class(int32_t c)
{
    return c == CLASS_EXTERN_DEF || c == CLASS_EXTERN_DECL || c == CLASS_FORMAL_EXTERN || c == CLASS_STATIC;
}

bool tables_empty() { return g_map.global_count == 0 && g_map.static_count == 0 && g_map.function_count == 0; }

bool fpu_float_access(int32_t code)
{
    return (code == ATTR_FLOAT_4 && MD_CpuHasFpu()) || (code == ATTR_FLOAT_8 && MD_CpuHasDoubleFpu());
}

/* Displacement range and vote class (0 one-byte, 1 two-byte, 2 four-byte). */
struct Range {
    int32_t lo, hi, cls;
    bool votes;
};

// Gives the displacements, address minus base, that an access may have. The short form allows 15
// units of the access width, so 15, 30 and 60; the 12-bit option allows 4095 units, so 4095, 8190
// and 16380; GBR allows 255, so 255, 510 and 1020. Where votes is false the access has no say in
// the choice of GBR.
Range access_range(int32_t code, bool gbr)
{
    const bool d12 = opt_back_address_map_disp12 != 0;
    const bool fmov12 = MD_CpuIs(MD_CPU_KXMFPU) && opt_back_address_map_disp12_fmov;
    switch (code) {
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1:
        return gbr ? Range{0, 255, 0, true} : Range{0, d12 ? 4095 : 15, 0, true};
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2:
        return gbr ? Range{0, 510, 1, true} : Range{0, d12 ? 8190 : 30, 1, true};
    case ATTR_SIGNED_FIXED_2:
        return gbr ? Range{0, 0, 1, true} : Range{-128, 126, 1, true};
    case ATTR_SIGNED_FIXED_4:
        return gbr ? Range{0, 0, 2, true} : Range{-128, 124, 2, true};
    default:
        break;
    }
    if (code == ATTR_FLOAT_4 && MD_CpuHasFpu()) {
        if (gbr)
            return Range{0, 0, 2, false};
        return d12 || fmov12 ? Range{0, 16380, 2, true} : Range{-124, 124, 2, true};
    }
    if (code == ATTR_FLOAT_8 && MD_CpuHasDoubleFpu()) {
        if (gbr)
            return Range{0, 0, 2, false};
        return d12 || fmov12 ? Range{0, 16376, 2, true} : Range{-120, 120, 2, true};
    }
    if (code == ATTR_SIGNED_INT_4 || code == ATTR_UNSIGNED_INT_4 || code == ATTR_POINTER ||
        code == ATTR_SIGNED_ACCUM_4 || code == ATTR_FLOAT_4)
        return gbr ? Range{0, 1020, 2, true} : Range{0, d12 ? 16380 : 60, 2, true};
    // Eight-byte values end four bytes short of the word limit, at 56 instead of 60 and 1016
    // instead of 1020, so that their second word at displacement + 4 is still in reach.
    return gbr ? Range{0, 1016, 2, true} : Range{0, d12 ? 16376 : 56, 2, true};
}

/* Strings and structures at unaligned addresses count as narrow accesses. */
int32_t effective_code(const MapAddressRef* r)
{
    if (r->attr == ATTR_STRING || r->attr == ATTR_STRUCTURE) {
        if (r->address & 1)
            return ATTR_SIGNED_INT_1;
        if ((r->address & 3) == 2)
            return ATTR_SIGNED_INT_2;
    }
    return r->attr;
}

int32_t attr_of_symbol(const DictSymbol* s)
{
    if (Sym_DeclaredType(s) == DT_POINTER)
        return ATTR_POINTER;
    if (s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION))
        return ATTR_STRUCTURE;
    return Attr_ToAttrCode(Sym_Type(s), s->Attribute);
}

void read_symbols(MapSymbolEntry* out, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        out[i].name = g_reader.word();
        out[i].address = g_reader.word();
        out[i].section = g_reader.word();
    }
}

MapSymbolEntry* alloc_symbols(uint32_t n)
{
    return static_cast<MapSymbolEntry*>(AllocSectionMemArrayZero(mapMemSection, (int32_t)(n ? n : 1), (int32_t)sizeof(MapSymbolEntry)));
}

// The result is compared byte for byte with the file names in the map, so the path is resolved
// first. A name that cannot be resolved, or resolves to more than 224 characters, is used as
// given.
std::string source_file_name()
{
    const char* name = KX_FindFunctionEntry(1);
    if (!name || !*name)
        return std::string();
    char resolved[PATH_MAX];
    if (realpath(name, resolved) && std::strlen(resolved) <= 224)
        return resolved;
    return name;
}

// Finds the unit's function for a map entry. One leading character of the entry is skipped, or
// three for a static function whose entry has "_$" after the first. Null means that the unit has
// no such function.
FunctionRecord* function_named(const char* map_entry_name)
{
    if (!unit_root)
        return nullptr;
    for (FunctionRecord* f = unit_root->NextDecl; f; f = f->NextDecl) {
        const char* n = symbol_name(f->Symbol);
        if (!n)
            continue;
        const bool is_static = Sym_Class(f->Symbol) == CLASS_STATIC && std::strncmp(map_entry_name + 1, "_$", 2) == 0;
        if (std::strcmp(is_static ? map_entry_name + 3 : map_entry_name + 1, n) == 0)
            return f;
    }
    return nullptr;
}

void unload(void) { g_map.loaded = false; }

/* A match of a name under the duplicate rule: a second match unmaps the object
 * and says so in a logical message (for globals only after a first match that
 * placed something, for statics first when the first match had address 0). */
struct Lookup {
    bool found = false;
    bool duplicate = false;
    uint32_t address = 0, section = 0;
    const char* text = nullptr;
    const char* id = nullptr;
    bool global = false;
    void take(const MapSymbolEntry& e)
    {
        if (found) {
            const bool say = global ? (address != 0 || section != 0) : address == 0;
            if (!duplicate && say && opt_back_logical_message)
                LogicalMsg_FormatLine(text, "WZC", "9.04", "00-028", id, "back", 1);
            duplicate = true;
            return;
        }
        found = true;
        address = e.address;
        section = e.section;
    }
};

// Skips a three-character prefix and wants the name followed by '$', or by the end where the
// caller allows it. For "count", a tail of "count$3" matches and "counter" does not, because an
// 'e' follows the five compared characters.
bool static_name_matches(const char* map_entry, const char* name, bool allow_end)
{
    const size_t n = std::strlen(name);
    if (std::strlen(map_entry) < 3)
        return false;
    const char* tail = map_entry + 3;
    if (std::strncmp(tail, name, n) != 0)
        return false;
    return tail[n] == '$' || (allow_end && tail[n] == '\0');
}

void assign_symbol(DictSymbol* s)
{
    if (Sym_Kind(s) == KIND_PARAMETER || (s->TypeInfo & TI_IS_BIT_FIELD) || Sym_SectionKind(s) == SK_STACK)
        return;
    uint32_t section = 0;
    const uint32_t address = Map_GetSymbolAddress(s, &section);
    // The section is tested, not the address: section 0 marks an unplaced symbol, while 0 may be a
    // real address.
    if (section) {
        s->MapSectionNo = section;
        s->MapAddress = address;
    }
    if (opt_back_address_map_member && (s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)))
        for (DictSymbol* m = s->MemberList; m; m = m->Next)
            assign_symbol(m);
}

void assign_list(DictSymbol* list)
{
    for (DictSymbol* s = list; s; s = s->Next)
        assign_symbol(s);
}

// Keeps the order that choose_base relies on when it compares a record with the one before it.
// With a map, the address alone decides. Without one, addresses are offsets within separate
// sections, so records are grouped by type first, and constants, of type -1, come at the front.
void insert_ref(MapAddressRef* r)
{
    MapAddressRef** p = &g_refs;
    while (*p) {
        const MapAddressRef* q = *p;
        const bool after = g_map.loaded ? q->address <= r->address
                                        : (q->type < r->type || (q->type == r->type && q->address <= r->address));
        if (!after)
            break;
        p = &(*p)->next;
    }
    r->next = *p;
    *p = r;
}

MapAddressRef* new_ref(DictSymbol* s, uint32_t address, int32_t type, int32_t attr, int32_t count)
{
    if (!addressMapMemSection)
        CreateMemSection(&addressMapMemSection, "&addressMapMemSection");
    auto* r = static_cast<MapAddressRef*>(AllocSectionMemZero(addressMapMemSection, (int32_t)sizeof(MapAddressRef)));
    r->symbol = s;
    r->address = address;
    r->type = type;
    r->attr = attr;
    r->count = count;
    return r;
}

// Votes belong to one round of choosing; leftovers would be added to the next round's scores.
void clear_votes()
{
    for (MapAddressRef* r = g_refs; r; r = r->next)
        r->votes[0] = r->votes[1] = r->votes[2] = 0;
}

bool map_entry_at(uint32_t address, uint32_t section)
{
    for (uint32_t i = 0; i < g_map.global_count; ++i)
        if (g_map.globals[i].address == address && g_map.globals[i].section == section)
            return true;
    for (uint32_t i = 0; i < g_map.static_count; ++i)
        if (g_map.statics[i].address == address && g_map.statics[i].section == section)
            return true;
    for (uint32_t f = 0; f < g_map.function_count; ++f)
        for (uint32_t i = 0; i < g_map.functions[f].count; ++i)
            if (g_map.functions[f].symbols[i].address == address && g_map.functions[f].symbols[i].section == section)
                return true;
    return false;
}

MapAddressRef* g_aligned; /* the aligned record put at the head, or none */

/* Chooses the GBR (gbr true) or one base; returns the candidate address and
 * sets *type (0 when none was found). */
bool choose_base(bool gbr, MapBase* out, int32_t* type)
{
    // Three passes: records with open references vote for the records that could serve them as a
    // base, the best score wins, and the references in its reach get count 0, so the next call
    // goes on with the rest. Two four-byte references at 0x1000 and three at 0x1020, with short
    // displacements, give 0x1000 five votes, as 0x20 is within 60, and 0x1020 three, as a base
    // there cannot reach down.
    const bool disp_limit = gbr && opt_back_address_map_disp_limit;
    for (MapAddressRef* e = g_refs; e; e = e->next) {
        if (e->count == 0)
            continue;
        const int32_t code = effective_code(e);
        const Range rg = access_range(code, gbr);
        if (!rg.votes)
            continue;
        // The window is worked out in 64 bits and held at 0 from below, so a reference near
        // address 0 does not wrap round to the top of memory.
        const int64_t from = (int64_t)e->address - rg.hi < 0 ? 0 : (int64_t)e->address - rg.hi;
        const int64_t to = (int64_t)e->address - rg.lo;
        for (MapAddressRef* q = g_refs; q; q = q->next) {
            if (q->type != e->type || (int64_t)q->address < from || (int64_t)q->address > to)
                continue;
            // Under the limit, a reference close above the candidate does not vote for GBR. The
            // bound is 256 / 16 = 16 for one byte and 1021 / 16 = 63 for four, just past the 15
            // and 60 that a general base reaches with short displacements.
            if (disp_limit && (int64_t)e->address - (int64_t)q->address < (rg.hi + 1) / 16)
                continue;
            q->votes[rg.cls] += e->count;
        }
    }
    MapAddressRef* best = nullptr;
    int64_t best_score = 1;
    uint32_t best_address = 0;
    // Starting with the first record's own address keeps that record from being rounded down
    // below.
    uint32_t prev = g_refs ? g_refs->address : 0;
    /* without a loaded map a constant address has no place the prologue
     * could load into GBR before the link: GBR takes a symbol's */
    const bool symbols_only = gbr && !g_map.loaded;
    for (MapAddressRef* r = g_refs; r; r = r->next) {
        if (symbols_only && r->type == -1) {
            prev = r->address;
            continue;
        }
        const int32_t v1 = r->votes[0], v2 = r->votes[1], v4 = r->votes[2];
        const uint32_t a = r->address;
        int64_t score;
        uint32_t cand = a;
        if (r->type == -1) {
            score = v4;
        } else {
            // A base for two- or four-byte data must be aligned. An unaligned candidate is lowered
            // to the boundary if wider votes exist and the result stays above the previous record;
            // otherwise only the votes its own alignment can serve count. With a = 0x1001, v1 = 2
            // and v2 = 3, a previous record at 0x0F00 gives 0x1000 with score 5, but one at 0x1000
            // leaves 0x1001 with 2.
            switch (a & 3) {
            case 0:
                score = (int64_t)v1 + v2 + v4;
                break;
            case 1:
                if (a - 1 > prev && (v2 || v4)) { cand = a - 1; score = (int64_t)v1 + v2 + v4; }
                else score = v1;
                break;
            case 2:
                if (a - 2 > prev && v4) { cand = a - 2; score = (int64_t)v1 + v2 + v4; }
                else score = (int64_t)v1 + v2;
                break;
            default:
                // Three past a boundary there is a middle way: if the gap is too small for a - 3,
                // a - 1 still suits two-byte data, and v4 is left out.
                if (!(a - 1 > prev)) score = v1;
                else if (a - 3 > prev) {
                    if (v2 || v4) { cand = a - 3; score = (int64_t)v1 + v2 + v4; }
                    else score = v1;
                } else { cand = a - 1; score = (int64_t)v1 + v2; }
                break;
            }
        }
        // As best_score starts at 1, a winner has at least 2. Equal scores go to the later record,
        // except under the displacement limit, where the first stays.
        if (score > best_score || (score == best_score && best && !disp_limit)) {
            best = r;
            best_score = score;
            best_address = cand;
        }
        prev = a;
    }
    if (opt_back_address_map_dump)
        Map_DumpFunctionRefs();
    if (!best || best_score < 2 || (gbr && best_score < g_gbr_threshold)) {
        clear_votes();
        *type = 0;
        return false;
    }
    // The aligned record has no symbol, so the base is expressed through the record behind it. If
    // that one's symbol is at 0x1002 and the base at 0x1000, the offset is -2.
    MapAddressRef* sym_rec = best;
    if (opt_back_address_map_base_align && best == g_aligned && best->next)
        sym_rec = best->next;
    if (!gbr && !sym_rec->symbol && !sym_rec->entry)
        LogicalError(__FILE__, __LINE__, 1, "ベースアドレスがシンボルではない", nullptr);
    out->address = best_address;
    out->type = best->type;
    out->symbol = sym_rec->symbol;
    out->offset = sym_rec->symbol ? (int32_t)(best_address - sym_rec->symbol->MapAddress) : 0;
    *type = best->type;
    // The reach is worked out again from the final address, which may have been rounded down.
    // Served records stay in the list and can still become bases.
    for (MapAddressRef* r = g_refs; r; r = r->next) {
        if (r->type != best->type)
            continue;
        const int32_t code = effective_code(r);
        Range rg = access_range(code, gbr);
        if (fpu_float_access(code)) {
            rg.lo = gbr ? 0 : -rg.hi;
            if (gbr)
                rg.hi = 0;
        }
        // An unaligned GBR serves narrow data only: an odd one just single bytes, one that is 2
        // past a boundary also two-byte data. Wider references keep their count for the general
        // bases.
        if (gbr && best->type != -1) {
            const bool narrow1 = code == ATTR_SIGNED_INT_1 || code == ATTR_UNSIGNED_INT_1;
            const bool narrow2 = (code >= ATTR_SIGNED_INT_1 && code <= ATTR_UNSIGNED_INT_2) || code == ATTR_SIGNED_FIXED_2;
            if ((best_address & 1) && !narrow1)
                continue;
            if ((best_address & 3) == 2 && !narrow2)
                continue;
        }
        const int64_t d = (int64_t)r->address - best_address;
        if (d >= rg.lo && d <= rg.hi)
            r->count = 0;
    }
    clear_votes();
    return true;
}

// g_gbr is shared by all functions, while the address chosen for a function is kept in its record.
// If the two differ, displacements taken from g_gbr would not fit that function.
void check_gbr()
{
    if (current_function && g_gbr.address != current_function->GbrAddress)
        LogicalError(__FILE__, __LINE__, 1, "ベースアドレス(GBR)不正。", nullptr);
}

} // namespace

void Map_SetGbrThreshold(int32_t threshold) { g_gbr_threshold = threshold; }
int Map_IsLoaded(void) { return g_map.loaded ? 1 : 0; }
int32_t Map_GlobalCount(void) { return (int32_t)g_map.global_count; }
int32_t Map_FileStaticCount(void) { return (int32_t)g_map.static_count; }
int32_t Map_FunctionCount(void) { return (int32_t)g_map.function_count; }
const MapBase* Map_Base(int32_t i) { return i >= 0 && i < g_base_count ? &g_bases[i] : nullptr; }
const MapBase* Map_Gbr(void) { return &g_gbr; }

// Two cases are enabled: a loaded map, and map handling requested without naming a file. A file
// that was named but dropped while loading gives 0. A loaded map without the option is a
// contradiction and raises a logical error.
int Map_IsEnabled(void)
{
    const bool map_only = KX_Cominf && KX_Cominf->map_only;
    if (g_map.loaded) {
        if (!map_only)
            LogicalError(__FILE__, __LINE__, 1, "mapオプション指定ミス。", nullptr);
        return 1;
    }
    return map_only && !(KX_Cominf->map_file && *KX_Cominf->map_file) ? 1 : 0;
}

// Starts from empty state and follows the offsets in the file. Behind the header come the offset
// of the strings, the offset of the sections, the globals and the list of source files; each jump
// saves the position and returns to it. The strings are read first because later steps compare
// names.
void Map_ReadFile(const char* file_name)
{
    g_map = AddressMap();
    g_refs = nullptr;
    g_bases = nullptr;
    g_base_room = g_base_count = 0;
    g_g0_section = -1;
    g_gbr = MapBase();
    CreateMemSection(&mapMemSection, "&mapMemSection");
    if (!file_name || !*file_name)
        return;
    if (!g_reader.open(file_name))
        LogicalError(__FILE__, __LINE__, 1, "アドレスマップファイルが存在しません。", nullptr);
    g_map.file_name = file_name;
    g_map.loaded = true;
    unsigned char header[36] = {0};
    const bool short_file = g_reader.size < sizeof header;
    if (!short_file)
        g_reader.bytes(header, sizeof header);
    if (short_file || header[0] != 0x7F || header[1] != 'M' || header[2] != 'A' || header[3] != 'P' || header[4] != 1) {
        /* A foreign file or another version of the map. */
        KX_IssueMessage(2027, file_name);
        std::exit(7);
    }
    const uint32_t strings_at = g_reader.word();
    uint64_t back = g_reader.tell();
    g_reader.seek(strings_at);
    g_map.name_bytes = g_reader.count(1);
    if (g_map.name_bytes == 0) {
        unload();
        return;
    }
    g_map.names = static_cast<char*>(AllocSectionMemZero(mapMemSection, (int32_t)g_map.name_bytes + 1));
    g_reader.bytes(g_map.names, g_map.name_bytes);
    g_map.names[g_map.name_bytes] = '\0'; /* a last name without its NUL still ends */
    g_reader.seek(back);

    const uint32_t sections_at = g_reader.word();
    back = g_reader.tell();
    g_reader.seek(sections_at);
    g_map.section_count = g_reader.count(12);
    g_map.sections = static_cast<MapSectionEntry*>(
        AllocSectionMemArrayZero(mapMemSection, (int32_t)(g_map.section_count + 1), (int32_t)sizeof(MapSectionEntry)));
    for (uint32_t i = 0; i < g_map.section_count; ++i) {
        unsigned char rest[4];
        g_map.sections[i].name = g_reader.word();
        g_map.sections[i].start = g_reader.word();
        g_reader.bytes(rest, 4);
        // The first of the four bytes tells whether the section runs on into the next one, which
        // Map_SectionType evaluates.
        g_map.sections[i].kind = rest[0];
    }
    g_reader.seek(back);

    g_map.global_count = g_reader.count(12);
    g_map.globals = alloc_symbols(g_map.global_count);
    read_symbols(g_map.globals, g_map.global_count);

    const std::string source = source_file_name();
    if (source.empty()) {
        unload();
        g_reader.close();
        return;
    }
    const uint32_t files = g_reader.count(8);
    uint64_t data_at = 0;
    bool found = false;
    for (uint32_t i = 0; i < files; ++i) {
        const uint32_t name = g_reader.word();
        const uint32_t data = g_reader.word();
        if (!found && source == map_name(name)) {
            found = true;
            data_at = data;
        }
    }
    if (!found) {
        g_reader.close();
        // A source the map does not list has no statics to place. Under this option its globals
        // are still placed and the map stays loaded; otherwise the map is dropped.
        if (opt_back_address_map_bls)
            Map_AssignAddresses();
        else
            unload();
        return;
    }
    g_reader.seek(data_at);
    g_map.static_count = g_reader.count(12);
    g_map.statics = alloc_symbols(g_map.static_count);
    read_symbols(g_map.statics, g_map.static_count);
    g_map.function_count = g_reader.count(8);
    g_map.functions = static_cast<MapFunctionEntry*>(AllocSectionMemArrayZero(
        mapMemSection, (int32_t)(g_map.function_count + 1), (int32_t)sizeof(MapFunctionEntry)));
    for (uint32_t i = 0; i < g_map.function_count; ++i) {
        MapFunctionEntry& fe = g_map.functions[i];
        fe.name = g_reader.word();
        FunctionRecord* f = function_named(map_name(fe.name));
        // An entry without a function in this unit gets 0, and the lookup of function statics,
        // which needs a non-zero number, passes it by.
        fe.func_no = f ? f->FuncNo : 0;
        const uint32_t list_at = g_reader.word();
        back = g_reader.tell();
        g_reader.seek(list_at);
        fe.count = g_reader.count(12);
        fe.symbols = alloc_symbols(fe.count);
        read_symbols(fe.symbols, fe.count);
        g_reader.seek(back);
    }
    g_reader.close();
    // This comes last because placing a static needs the file and function tables.
    Map_AssignAddresses();
}

// The dump comes first, while the tables exist. Then the section goes and the pointers into it are
// cleared, so that later queries find empty tables and not released memory.
void Map_Close(const char* file_name)
{
    if (file_name && *file_name) {
        g_reader.close();
        if (opt_back_address_map_dump) {
            Map_Dump(file_name);
            std::printf("\nMapFile CLOSE (%s)\n", file_name);
        }
    }
    if (mapMemSection)
        DeleteMemSection(mapMemSection);
    mapMemSection = nullptr;
    g_map = AddressMap();
    g_bases = nullptr;
    g_base_room = g_base_count = 0;
}

// Searches the table for the symbol's class: globals, statics of its function or statics of the
// file. No match, an unmapped class and a duplicate name all give 0 with *section 0, so callers
// must test the section, as 0 may also be an address. A member yields the outermost object's
// address plus its Location: 0x2000 and 8 give 0x2008.
uint32_t Map_GetSymbolAddress(DictSymbol* symbol, uint32_t* section)
{
    *section = 0;
    if (!symbol || !Map_IsEnabled() || tables_empty())
        return 0;
    const DictSymbol* s = symbol;
    int32_t member_offset = 0;
    if (is_member(symbol)) {
        s = outermost(symbol);
        member_offset = symbol->Location;
    }
    const char* name = symbol_name(s);
    const int32_t cls = Sym_Class(s);
    if (!name || !mapped_class(cls))
        return 0;
    Lookup lk;
    if (cls != CLASS_STATIC) {
        lk.global = true;
        lk.text = "BKX028 同名の外部変数をmap対象外に";
        lk.id = "03";
        for (uint32_t i = 0; i < g_map.global_count; ++i)
            if (std::strcmp(map_name(g_map.globals[i].name) + (g_map.globals[i].name < g_map.name_bytes ? 1 : 0), name) == 0)
                lk.take(g_map.globals[i]);
    } else if (s->FuncNo != 0 && Sym_Kind(s) != KIND_FUNCTION) {
        lk.text = "BKX028 同名関数内staticをmap対象外に";
        lk.id = "02";
        // The function number is matched as well as the name, so equal names in two functions do
        // not clash. Here '$' must follow the name, whereas a file static may also end there.
        for (uint32_t f = 0; f < g_map.function_count; ++f) {
            if (g_map.functions[f].func_no != s->FuncNo)
                continue;
            for (uint32_t i = 0; i < g_map.functions[f].count; ++i)
                if (static_name_matches(map_name(g_map.functions[f].symbols[i].name), name, false))
                    lk.take(g_map.functions[f].symbols[i]);
        }
    } else {
        lk.text = "BKX028 同名ファイル内staticをmap対象外に";
        lk.id = "01";
        for (uint32_t i = 0; i < g_map.static_count; ++i)
            if (static_name_matches(map_name(g_map.statics[i].name), name, true))
                lk.take(g_map.statics[i]);
    }
    if (!lk.found || lk.duplicate)
        return 0;
    *section = lk.section;
    return lk.address + (uint32_t)member_offset;
}

// Places a symbol on demand if it has no section yet. The two fields act as a cache of the lookup,
// hence the writes through a const pointer; a symbol that is not found is looked up again next
// time.
const DictSymbol* Map_PlaceSymbol(const DictSymbol* s)
{
    if (s && s->MapSectionNo == 0 && Map_IsLoaded()) {
        uint32_t section = 0;
        const uint32_t address = Map_GetSymbolAddress(const_cast<DictSymbol*>(s), &section);
        if (section) {
            const_cast<DictSymbol*>(s)->MapSectionNo = section;
            const_cast<DictSymbol*>(s)->MapAddress = address;
        }
    }
    return s;
}

void Map_AssignAddresses(void)
{
    if (!unit_root)
        return;
    for (FunctionRecord* f = unit_root; f; f = f == unit_root ? unit_root->NextDecl : f->NextDecl) {
        if (f->Symbol)
            assign_symbol(f->Symbol);
        assign_list(f->StaticSymbolList);
        assign_list(f->StaticInitSymbolList);
        assign_list(f->ExternSymbolList);
        assign_list(f->AutoSymbolList);
    }
    // These records form a chain of their own and contribute just their symbols, not symbol lists.
    for (FunctionRecord* f = unit_root->FuncDeclList; f; f = f->NextDecl)
        if (f->Symbol)
            assign_symbol(f->Symbol);
}

void Map_AddSymbolRefByAttr(DictSymbol* symbol) { Map_AddSymbolRef(symbol, 0, attr_of_symbol(symbol)); }

// Counts one access at offset within a symbol that has already been placed. Accesses to one
// address and type share a record. The calls for a function must come before
// Map_SelectBaseAddress, which uses up the list.
void Map_AddSymbolRef(DictSymbol* symbol, int32_t offset, int32_t code)
{
    if (!symbol || (g_map.loaded && tables_empty()))
        return;
    DictSymbol* object = symbol;
    const bool bitfield = symbol->TypeInfo & TI_IS_BIT_FIELD;
    // Unless members are placed by themselves, the outermost object stands in for the member and
    // Location is added to the offset. Bit fields go this way in either case, because
    // assign_symbol gives them no place.
    if (is_member(symbol) && !(opt_back_address_map_member && !bitfield)) {
        object = const_cast<DictSymbol*>(outermost(symbol));
        // A field of at most 8 bits may count as a one-byte access. Fields of eight-byte types are
        // excepted, and so are volatile ones whose type is wider than a byte.
        if (bitfield && opt_back_address_map_bitfield_is_1byte && symbol->ByteOrBitSize <= 8) {
            const int32_t own = attr_of_symbol(symbol);
            const bool byte_type = own == ATTR_SIGNED_INT_1 || own == ATTR_UNSIGNED_INT_1;
            if (own != ATTR_SIGNED_INT_8 && own != ATTR_UNSIGNED_INT_8 &&
                (!(symbol->TypeInfo & TI_IS_VOLATILE_QUALIFIED) || byte_type))
                code = ATTR_SIGNED_INT_1;
        }
        offset += symbol->Location;
    }
    if (object->MapSectionNo == 0 || offset < 0 || !mapped_class(Sym_Class(object)))
        return;
    const uint32_t address = object->MapAddress + (uint32_t)offset;
    const int32_t type = Map_SectionType((int32_t)object->MapSectionNo);
    for (MapAddressRef* r = g_refs; r; r = r->next)
        if (r->address == address && r->type == type) {
            // When two objects explain one address, the nearer is kept: a record made as a
            // structure + 8 passes to a member placed at that very address, since 0 is below 8. A
            // base chosen there then has the smaller offset.
            if (r->symbol && r->symbol != object && (uint32_t)offset < r->address - r->symbol->MapAddress) {
                r->symbol = object;
                r->attr = code;
            }
            ++r->count;
            return;
        }
    insert_ref(new_ref(object, address, type, code, 1));
}

void Map_CountReference(uint32_t address, int32_t count, const void* entry)
{
    if (g_map.loaded)
        return;
    // Read as signed, this leaves out 0 to 0x7F and also 0xFFFFFF80 to 0xFFFFFFFF.
    if ((int32_t)address >= -128 && (int32_t)address <= 127)
        return;
    for (MapAddressRef* r = g_refs; r; r = r->next)
        if (r->type == -1 && r->address == address) {
            r->count += count;
            return;
        }
    MapAddressRef* r = new_ref(nullptr, address, -1, ATTR_POINTER, count);
    r->entry = entry;
    insert_ref(r);
}

// Runs after a function's references are collected. GBR is chosen first, and the general bases
// then compete for what it left. Afterwards the records are gone, while g_gbr and g_bases answer
// the access queries until the next selection.
void Map_SelectBaseAddress(void)
{
    FunctionRecord* f = current_function;
    g_gbr = MapBase();
    g_base_count = 0;
    g_aligned = nullptr;
    if (!g_refs) {
        if (f)
            f->MapBaseLimit = 0;
        return;
    }
    // MapBaseLimit is the allowed number of bases on entry and the number found on return.
    int32_t n = f ? f->MapBaseLimit : opt_back_address_map_base_max;
    if (n > g_base_room) {
        /* The table grows to the largest limit asked for. */
        g_bases = static_cast<MapBase*>(AllocSectionMemArrayZero(mapMemSection, n, (int32_t)sizeof(MapBase)));
        g_base_room = n;
    }
    /* GBR holds the base only where the prologue loads it, which the
     * allocator's base set-up does under lopt,use_autogbr; without it GBR
     * keeps what the caller left.  Without a loaded map the places are
     * offsets in the unit's own sections: GBR then takes a base of a
     * symbol, whose address (with its offset) the prologue loads, and the
     * other bases are general registers, which take a base's symbol where
     * it is used. */
    const bool choose_gbr = KX_Cominf && KX_Cominf->gbr == 0 && !opt_back_address_map_no_gbr && opt_lopt_use_autogbr;
    // choose_base does not round down the first record, so its boundary is offered as a record of
    // its own if the map has an object there in the same section. In front it keeps the list
    // sorted, its address being lower, and with count 0 it can receive votes but cast none.
    if (opt_back_address_map_base_align && g_map.loaded && (g_refs->address & 3) && g_refs->symbol) {
        const uint32_t aligned = g_refs->address & ~3u;
        if (map_entry_at(aligned, g_refs->symbol->MapSectionNo)) {
            g_aligned = new_ref(nullptr, aligned, g_refs->type, ATTR_POINTER, 0);
            g_aligned->next = g_refs;
            g_refs = g_aligned;
        }
    }
    int32_t type = 0;
    if (choose_gbr) {
        MapBase chosen;
        if (choose_base(true, &chosen, &type))
            g_gbr = chosen;
        // This is stored even if no GBR was chosen, as 0, so that the comparison in check_gbr
        // holds.
        if (f)
            f->GbrAddress = g_gbr.address;
        if (opt_back_address_map_dump)
            std::printf("BaseAddress [GBR] %08x(type%d)\n", g_gbr.address, (int)type);
    }
    int32_t found = 0;
    for (int32_t i = 0; i < n; ++i) {
        // A failed round leaves the counts as they were, so a further one would fail the same way.
        if (!choose_base(false, &g_bases[i], &type))
            break;
        ++found;
        if (opt_back_address_map_dump)
            std::printf("BaseAddress [%d] %08x(type%d)\n", (int)i, g_bases[i].address, (int)type);
    }
    g_base_count = found;
    if (f)
        f->MapBaseLimit = found;
    if (opt_back_address_map_dump) {
        std::printf("\n************** Base Address Infomation *************\n");
        std::printf(" GBR [0x%08x]", g_gbr.address);
        std::printf("(type:%02d)\n", (int)g_gbr.type);
        std::printf(" Num of Base Address %d\n", (int)found);
        for (int32_t i = 0; i < found; ++i) {
            std::printf("  [0x%08x]", g_bases[i].address);
            std::printf("(type:%02d) ", (int)g_bases[i].type);
            const char* nm = symbol_name(g_bases[i].symbol);
            std::printf("%s", g_bases[i].type == -1 || !nm ? "<CONST_ADDRESS>" : nm);
            std::printf("(+%d)\n", (int)g_bases[i].offset);
        }
        std::printf("\n");
    }
    if (addressMapMemSection)
        DeleteMemSection(addressMapMemSection);
    addressMapMemSection = nullptr;
    g_refs = nullptr;
    g_aligned = nullptr;
}

int Map_GetBaseAccessByAttr(DictSymbol* symbol, uint32_t* base, DictSymbol** base_symbol, int32_t* base_offset,
                            int32_t* displacement)
{
    return Map_GetBaseAccess(symbol, base, base_symbol, base_offset, displacement, 0, attr_of_symbol(symbol));
}

// Tells how to address an access: result 1 means by GBR, 0 by a general register or the symbol
// itself. GBR is tried first, then the bases in the order they were chosen, and the first in reach
// wins. If none fits, the outermost object is its own base with displacement Location + offset.
// Without a symbol, or with mapping off, the outputs stay zero and null.
int Map_GetBaseAccess(DictSymbol* symbol, uint32_t* base, DictSymbol** base_symbol, int32_t* base_offset,
                      int32_t* displacement, int32_t offset, int32_t code)
{
    *base = 0;
    *base_symbol = nullptr;
    *base_offset = 0;
    *displacement = 0;
    if (!symbol || !Map_IsEnabled())
        return 0;
    DictSymbol* object = symbol;
    int32_t m = 0;
    if (is_member(symbol)) {
        object = const_cast<DictSymbol*>(outermost(symbol));
        m = symbol->Location;
    }
    if (object->MapSectionNo == 0 || offset < 0)
        return 0;
    const uint32_t a = object->MapAddress + (uint32_t)offset;
    const int32_t type = Map_SectionType((int32_t)object->MapSectionNo);
    check_gbr();
    const bool d12 = opt_back_address_map_disp12 || (MD_CpuIs(MD_CPU_KXMFPU) && opt_back_address_map_disp12_fmov);
    // FPU floats do not go through GBR, fixed-point data does so only at the GBR address itself,
    // and nothing below GBR can use it.
    if (g_gbr.symbol && g_gbr.type == type && !fpu_float_access(code) &&
        !((code == ATTR_SIGNED_FIXED_2 || code == ATTR_SIGNED_FIXED_4) && a != g_gbr.address) && a >= g_gbr.address) {
        // The range is tested on t, which includes the member's place, and the alignment on d.
        // With GBR at 0x1000, an object at 0x1010 and a four-byte member at 4, d is 16 and t is
        // 20, so the access is GBR + 20.
        const int64_t d = (int64_t)a - g_gbr.address;
        const int64_t t = m + d;
        bool ok;
        switch (code) {
        case ATTR_SIGNED_INT_1: case ATTR_UNSIGNED_INT_1: ok = t <= 255; break;
        case ATTR_SIGNED_INT_2: case ATTR_UNSIGNED_INT_2: ok = t <= 510 && d % 2 == 0; break;
        case ATTR_SIGNED_INT_8: case ATTR_FLOAT_8: case ATTR_UNSIGNED_INT_8: case ATTR_SIGNED_ACCUM_8:
            ok = t <= 1016 && d % 4 == 0; break;
        default: ok = t <= 1020 && d % 4 == 0; break;
        }
        if (ok) {
            *base = g_gbr.address;
            *displacement = (int32_t)t;
            *base_symbol = g_gbr.symbol;
            *base_offset = g_gbr.offset;
            // Marks a symbol that is reached through the address of another one.
            if (symbol != g_gbr.symbol)
                symbol->StorageFlags |= SYM_IS_BASED_ACCESS;
            return 1;
        }
    }
    for (int32_t i = 0; i < g_base_count; ++i) {
        const MapBase& b = g_bases[i];
        if (b.type != type)
            continue;
        const int64_t d = (int64_t)a - b.address;
        int64_t lo = 0, hi;
        switch (code) {
        case ATTR_SIGNED_INT_1: case ATTR_UNSIGNED_INT_1: hi = opt_back_address_map_disp12 ? 4095 : 15; break;
        case ATTR_SIGNED_INT_2: case ATTR_UNSIGNED_INT_2: hi = opt_back_address_map_disp12 ? 8190 : 30; break;
        case ATTR_SIGNED_INT_4: case ATTR_UNSIGNED_INT_4: hi = opt_back_address_map_disp12 ? 16380 : 60; break;
        case ATTR_SIGNED_FIXED_2: case ATTR_SIGNED_FIXED_4: lo = -128; hi = 124; break;
        case ATTR_FLOAT_4:
            if (MD_CpuHasFpu()) {
                hi = d12 ? 16380 : 124;
                lo = -hi;
            } else
                hi = opt_back_address_map_disp12 ? 16380 : 60;
            break;
        case ATTR_FLOAT_8:
            if (MD_CpuHasDoubleFpu()) {
                hi = d12 ? 16376 : 120;
                lo = -hi;
            } else
                hi = opt_back_address_map_disp12 ? 16376 : 56;
            break;
        default: hi = opt_back_address_map_disp12 ? 16376 : 56; break;
        }
        if (d < lo || d > hi)
            continue;
        *base = b.address;
        *displacement = (int32_t)(m + d);
        *base_symbol = b.symbol;
        *base_offset = b.offset;
        if (symbol != b.symbol)
            symbol->StorageFlags |= SYM_IS_BASED_ACCESS;
        return 0;
    }
    *base = object->MapAddress;
    *displacement = m + offset;
    *base_symbol = object;
    *base_offset = 0;
    return 0;
}

// Gives the value for GBR. Type 0 marks that none was chosen, and then symbol and offset must be
// empty too. A constant comes back as a null symbol with the address in offset.
int Map_GetBaseAddress(DictSymbol** symbol, int32_t* offset)
{
    if (g_gbr.type == 0) {
        *symbol = g_gbr.symbol;
        *offset = g_gbr.offset;
        if (g_gbr.symbol || g_gbr.offset)
            LogicalError(__FILE__, __LINE__, 1, "ベースアドレス(GBR)不正。", nullptr);
        return 0;
    }
    if (g_gbr.type == -1) {
        *symbol = nullptr;
        *offset = (int32_t)g_gbr.address;
        return 1;
    }
    *symbol = g_gbr.symbol;
    *offset = g_gbr.offset;
    return 1;
}

// Does for constant addresses without a map what Map_GetBaseAccess does for symbols. With a
// general base at 0x2000, address 0x1F90 gives displacement -112 and result 0. If no base is near,
// the address is its own base with displacement 0.
int Map_GetBaseDisplacement(uint32_t address, uint32_t* base, int32_t* displacement)
{
    *base = 0;
    *displacement = 0;
    if (g_map.loaded)
        return 0;
    check_gbr();
    const int64_t dg = (int64_t)address - g_gbr.address;
    /* a GBR of type -1 was chosen among the constants */
    if (g_gbr.type == -1 && dg >= 0 && dg <= 255) {
        *base = g_gbr.address;
        *displacement = (int32_t)dg;
        return 1;
    }
    for (int32_t i = 0; i < g_base_count; ++i) {
        const int64_t d = (int64_t)address - g_bases[i].address;
        if (g_bases[i].type == -1 && d >= -128 && d <= 127) {
            *base = g_bases[i].address;
            *displacement = (int32_t)d;
            return 0;
        }
    }
    *base = address;
    return 0;
}

// Sections that run on into one another share the number of the last in the run, so a base in one
// can serve the others. With kinds 1, 1, 0 the sections 1, 2 and 3 all give 3. Without a map the
// number is its own type; with one, a number outside the table gives 0.
int32_t Map_SectionType(int32_t n)
{
    if (!g_map.loaded)
        return n;
    if (n <= 0 || (uint32_t)n > g_map.section_count)
        return 0;
    int32_t t = n;
    while ((uint32_t)t < g_map.section_count && g_map.sections[t - 1].kind == 1)
        ++t;
    return t;
}

// Section numbers count from 1, as 0 stands for no section. On result 0 the outputs are left
// untouched.
int Map_GetSectionEntry(uint32_t section, uint8_t* kind, uint32_t* address)
{
    if (section == 0 || section > g_map.section_count)
        return 0;
    *kind = g_map.sections[section - 1].kind;
    *address = g_map.sections[section - 1].start;
    return 1;
}

int Map_GetSymbolSection(DictSymbol* symbol, uint8_t* kind, uint32_t* address)
{
    if (!symbol || symbol->MapSectionNo == 0 || symbol->MapSectionNo > g_map.section_count)
        return 0;
    *kind = g_map.sections[symbol->MapSectionNo - 1].kind;
    *address = g_map.sections[symbol->MapSectionNo - 1].start;
    return 1;
}

namespace {
int32_t g0_section()
{
    // The 0 is stored before the search, so a map without the section is not searched again on the
    // next call.
    if (g_g0_section < 0) {
        g_g0_section = 0;
        for (uint32_t i = 0; i < g_map.section_count; ++i)
            if (std::strcmp(map_name(g_map.sections[i].name), "$G0") == 0) {
                g_g0_section = (int32_t)i + 1;
                break;
            }
    }
    return g_g0_section;
}

int distance_from_g0(uint32_t address, int32_t* offset)
{
    const int32_t g0 = g0_section();
    if (!g0)
        return 0;
    // Two 32-bit addresses can be almost 4 GB apart, so the distance is taken in 64 bits and
    // refused if it does not fit the signed offset.
    const int64_t d = (int64_t)address - g_map.sections[g0 - 1].start;
    if (d < INT32_MIN || d > INT32_MAX)
        return 0;
    *offset = (int32_t)d;
    return 1;
}
} // namespace

// Gives an offset only if the symbol lies in the same run of sections as "$G0". An unplaced symbol
// has type 0, which no section in the table has.
int Map_GetSectionOffset(DictSymbol* symbol, int32_t* offset)
{
    if (!g_map.loaded || !symbol || !g0_section() ||
        Map_SectionType((int32_t)symbol->MapSectionNo) != Map_SectionType(g0_section()))
        return 0;
    return distance_from_g0(symbol->MapAddress, offset);
}

int Map_GetAddressOffset(uint32_t address, int32_t* offset)
{
    if (!g_map.loaded)
        return 0;
    return distance_from_g0(address, offset);
}

void Map_Dump(const char* file_name)
{
    std::printf("\n****************** MAP File Information ****************\n");
    std::printf(" Map File Name %s\n", file_name);
    auto entries = [](const MapSymbolEntry* e, uint32_t n) {
        std::printf("total:%d\n", (int)n);
        for (uint32_t i = 0; i < n; ++i) {
            std::printf("  Address:%08x", e[i].address);
            std::printf("  Section_%02d", (int)e[i].section);
            std::printf("  %s(%d)\n", map_name(e[i].name), (int)e[i].name);
        }
    };
    std::printf("---------------------- GLB Symbol ----------------------\n");
    entries(g_map.globals, g_map.global_count);
    std::printf("---------------------- File Symbol ---------------------\n");
    entries(g_map.statics, g_map.static_count);
    std::printf("---------------------- Func Symbol ---------------------\n");
    for (uint32_t f = 0; f < g_map.function_count; ++f) {
        std::printf("FuncNo.%d ", (int)g_map.functions[f].func_no);
        entries(g_map.functions[f].symbols, g_map.functions[f].count);
    }
    std::printf("----------------------- Section -----------------------\n");
    static const char* const kinds[] = {"[Not Next]", "[Continue]", "[CodeNext]"};
    for (uint32_t i = 0; i < g_map.section_count; ++i) {
        const MapSectionEntry& s = g_map.sections[i];
        std::printf("  Address:%08x", s.start);
        std::printf("%s", s.kind <= 2 ? kinds[s.kind] : "[Error]");
        std::printf(":Type%02d", (int)Map_SectionType((int32_t)i + 1));
        std::printf("  %s(%d)  ", map_name(s.name), (int)s.name);
        std::printf("\n");
    }
    std::printf("---------------------- Name String ---------------------\n");
    // NULs are shown as blanks and a line ends after 80 characters, so an offset printed above can
    // be found by row and column.
    for (uint32_t i = 0; i < g_map.name_bytes; ++i) {
        std::putchar(g_map.names[i] ? g_map.names[i] : ' ');
        if ((i + 1) % 80 == 0)
            std::putchar('\n');
    }
    std::printf("\n");
}

void Map_DumpFunctionRefs(void)
{
    static const char* const codes[] = {"[voi", "[si1", "[ui1", "[si2", "[ui2", "[si4", "[ui4", "[ptr", "[si8",
                                        "[f4 ", "[f8 "};
    std::printf("Func:%s\n", current_function_name ? current_function_name : "");
    std::printf("Name   Type-Ref Address sec Ref1              Ref2              Ref4\n");
    for (const MapAddressRef* r = g_refs; r; r = r->next) {
        const char* nm = symbol_name(r->symbol);
        char col[8];
        if (nm && r->type != -1) {
            std::snprintf(col, sizeof col, "%-6.6s%c", nm, std::strlen(nm) > 6 ? '.' : ' ');
        } else {
            std::snprintf(col, sizeof col, " ----- ");
        }
        std::printf("%s", col);
        const int32_t c = r->attr;
        if (c >= 0 && c <= 10) std::printf("%s", codes[c]);
        else if (c == ATTR_STRING) std::printf("[str");
        else if (c == ATTR_STRUCTURE) std::printf("[tbl");
        else if (c == ATTR_UNSIGNED_INT_8) std::printf("[ui8");
        else if (c == ATTR_SIGNED_FIXED_2) std::printf("[fi2");
        else if (c == ATTR_SIGNED_FIXED_4) std::printf("[fi4");
        else if (c == ATTR_SIGNED_ACCUM_4) std::printf("[ac4");
        else if (c == ATTR_SIGNED_ACCUM_8) std::printf("[ac8");
        else std::printf("[%02d ", (int)c);
        std::printf("-%02d]", (int)r->count);
        std::printf("%08x", r->address);
        std::printf("(%d)", (int)r->type);
        // own is the column where the record's own references are marked 'v' at the end of the
        // bar: 5 votes with a count of 2 read |||vv. The bar stops at 15 characters, while the
        // number in front of it is exact.
        const int own = (c >= 0 && c <= 2) ? 0 : ((c == 3 || c == 4 || c == 19) ? 1 : 2);
        for (int k = 0; k < 3; ++k) {
            std::printf("%02d.", (int)r->votes[k]);
            char bar[16];
            for (int i = 0; i < 15; ++i) {
                const bool vote = i < r->votes[k];
                const bool own_last = k == own && i >= r->votes[k] - r->count && vote;
                bar[i] = vote ? (own_last ? 'v' : '|') : ' ';
            }
            bar[15] = '\0';
            std::printf("%s", bar);
        }
        std::printf("\n");
    }
}
