/*
 * The refiner's tables: the code attribute table (mnemonic, operand-format
 * class and access size of every code), the label table with its index pages,
 * the PROC list of functions, the literal tables with their hash chains, the
 * literal chain of placed pools, the range table of case tables and the
 * per-section counters.  Everything but the code attribute table lives in
 * "&tableMemSection", made anew for every unit at the start of stage 1.
 * Beside the pages and lists (which the dumps print as they are) the tables
 * keep maps and vectors that answer the lookups by label, function and case
 * table in constant time: the refiner asks them for every branch and call of
 * the unit.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "BackMain/logical_error.h"
#include "KXrefine/refine.h"
#include "MD/md_insn.h"
#include "MEM/mem_mgr.h"

#define RF_TABLE_SOURCE "KXrefine/cpabrefine"

RfTables RF_Tables = {};
RfCodeAttr RF_CodeAttrTable[RF_CODE_ENTRIES];

namespace {

/* The mnemonic and the refiner's class of every instruction code, from the
 * instruction table: the 32-bit forms (the DSP operations and the KX-M forms
 * with a 12-bit displacement or a 20-bit immediate) have classes of their own,
 * and so do the rows whose format matters to the refiner; every other 16-bit
 * row has the plain class 1. */
struct CodeRow {
    const char* mnemonic;
    uint8_t cls;
};
const CodeRow kCodeRows[PS_INSTRUCTION_LAST] = {
#define MD_INSN(code, name, mn, fmt, k1, k2, k3, op, size, f0, f1, f2, f3, ofmt, extra, revise, reg1, reg2, \
                reg3, reg4, reg5, imm, addr, rclass)                                                         \
    {mn, rclass},
#include "MD/md_insn.def"
#undef MD_INSN
};

uint16_t AccessOf(const char* mnemonic, uint8_t cls)
{
    if (cls == 0x88 || !std::strchr(mnemonic, '.'))
        return 0;
    const char* dot = std::strrchr(mnemonic, '.');
    switch (dot[1]) {
    case 'B': return 0x100;
    case 'W': return 0x200;
    case 'L': return 0x400;
    default: return 0;
    }
}

struct CodeTableBuilder {
    CodeTableBuilder()
    {
        for (uint32_t code = 1; code <= PS_INSTRUCTION_LAST; ++code) {
            RfCodeAttr& e = RF_CodeAttrTable[code];
            e.code = (uint16_t)code;
            std::snprintf(e.mnemonic, sizeof e.mnemonic, "%s", kCodeRows[code - 1].mnemonic);
            e.cls = kCodeRows[code - 1].cls;
            e.format = e.cls;
            e.access = AccessOf(e.mnemonic, e.cls);
        }
        RF_CodeAttrTable[0] = RF_CodeAttrTable[1];
        RfCodeAttr& pseudo = RF_CodeAttrTable[450];
        pseudo.code = PS_PSEUDO_OP;
        pseudo.cls = RF_PSEUDO_CLASS;
        pseudo.format = 0x42;
    }
} code_table_builder;

FILE* dump_file = nullptr;

FILE* DumpFile()
{
    if (!dump_file)
        dump_file = std::fopen("refine_DUMP", "w");
    return dump_file;
}

/* The chain of a literal sums its kind and the values its kind compares, so
 * that literals the kind holds equal always meet in one chain (a label
 * literal is the same whatever its second value). */
uint32_t ChainOf(uint32_t kind, uint32_t v1, uint32_t v2)
{
    switch (kind) {
    case RFLIT_INT: case RFLIT_LABEL: case RFLIT_G0_16: case RFLIT_ABS32: v2 = 0; break;
    case RFLIT_DICT_INT: case RFLIT_DICT_OTHER: case RFLIT_DICT_INT2: v1 = 0; break;
    case RFLIT_FLOAT: case RFLIT_DOUBLE: case RFLIT_ENTRY: v1 = v2 = 0; break;
    default: break;
    }
    return (kind + v1 + v2) % RF_HASH_CHAINS;
}

bool SameLiteral(const RfLiteral* item, uint32_t kind, uint32_t v1, uint32_t v2, const void* object)
{
    if (item->kind != kind)
        return false;
    switch (kind) {
    case RFLIT_INT: case RFLIT_LABEL: case RFLIT_G0_16: case RFLIT_ABS32: return item->value1 == v1;
    case RFLIT_DICT_INT: case RFLIT_DICT_OTHER: case RFLIT_DICT_INT2: return item->value2 == v2;
    case RFLIT_FLOAT: case RFLIT_DOUBLE:
        /* equal values: the same constant object, or the same value words */
        return item->object == object || (item->value1 == v1 && item->value2 == v2);
    case RFLIT_SYMBOL: case RFLIT_SYMBOL_DIFF: case RFLIT_GBR16: case RFLIT_GBR32:
        return item->value1 == v1 && item->value2 == v2 && item->object == object;
    case RFLIT_LABEL_DIFF: return item->value1 == v1 && item->value2 == v2;
    case RFLIT_ENTRY: return true;
    default: return false;
    }
}

RfIndexPage* NewIndexPage()
{
    auto* page = static_cast<RfIndexPage*>(AllocSectionMemZero(RF_Tables.section, (int32_t)sizeof(RfIndexPage)));
    for (RfIndexSlot& s : page->slots)
        s.label = 0xffffffffu;
    return page;
}

constexpr uint32_t kFreeSlot = 0xffffffffu;

/* The lookup side of the tables.  A label's entry is the one on the first
 * index page whose slot holds it (the pages are searched from the top), so
 * the map keeps, per label, that page's number with the entry.  A slot takes
 * a new label on the first page where it is free: `first_free` is the page
 * below which the slot is taken on every page. */
struct Lookup {
    std::vector<RfLocationBlock*> label_blocks;
    std::vector<RfIndexPage*> pages;
    std::vector<uint32_t> first_free;
    std::unordered_map<uint32_t, std::pair<uint32_t, RfLocation*>> labels;
    std::vector<RfProc*> procs;
    std::unordered_map<const DictSymbol*, RfProc*> proc_of;
    std::unordered_map<uint32_t, RfRange*> ranges;
} lookup;

void NoteIndexEntry(uint32_t page, uint32_t label, RfLocation* item)
{
    auto [it, added] = lookup.labels.try_emplace(label, page, item);
    if (!added && page < it->second.first)
        it->second = {page, item};
}

/* Rebuilds the label lookup from the pages as they stand. */
void RebuildLabelLookup()
{
    lookup.labels.clear();
    lookup.first_free.assign(RF_INDEX_SLOTS, 0);
    for (uint32_t i = 0; i < lookup.pages.size(); ++i)
        for (uint32_t slot = 0; slot < RF_INDEX_SLOTS; ++slot) {
            const RfIndexSlot& s = lookup.pages[i]->slots[slot];
            if (s.label != kFreeSlot)
                NoteIndexEntry(i, s.label, s.item);
        }
}

}  // namespace

int32_t RF_find_code_entry(uint32_t code)
{
    int32_t low = 1, high = 450;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        const uint32_t c = RF_CodeAttrTable[middle].code;
        if (c == code)
            return middle;
        if (c < code)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

bool RF_is_32bit_class(int32_t cls)
{
    return (cls >= 134 && cls <= 144) || cls == 148 || cls == 149 || cls == 150 || cls == 158 ||
           (cls >= 161 && cls <= 164);
}

int32_t RF_class_of(const PseudoCode* p)
{
    const int32_t entry = RF_find_code_entry(p->Code);
    if (entry < 0)
        LogicalError(RF_TABLE_SOURCE, __LINE__, 1, "対応する疑似コードが存在しない", nullptr);
    return RF_CodeAttrTable[entry].cls;
}

void RF_init_tables(void)
{
    RF_Tables = RfTables{};
    CreateMemSection(&RF_Tables.section, "&tableMemSection");
    MemSection* m = RF_Tables.section;
    RF_Tables.label_top = RF_Tables.label_cur =
        static_cast<RfLocationBlock*>(AllocSectionMemZero(m, (int32_t)sizeof(RfLocationBlock)));
    RF_Tables.index_top = RF_Tables.index_last = NewIndexPage();
    lookup = Lookup{};
    lookup.label_blocks.push_back(RF_Tables.label_top);
    lookup.pages.push_back(RF_Tables.index_top);
    RF_Tables.loc = static_cast<uint32_t*>(AllocSectionMemArrayZero(m, RF_SECTIONS, 4));
    RF_Tables.saved = static_cast<uint32_t*>(AllocSectionMemArrayZero(m, RF_SECTIONS, 4));
    RF_Tables.third = static_cast<uint32_t*>(AllocSectionMemArrayZero(m, RF_SECTIONS, 4));
    for (RfLitTable*& t : RF_Tables.lit)
        t = RF_new_lit_table();
    RF_Tables.chain_head = RF_Tables.chain_cursor =
        static_cast<RfPoolNode*>(AllocSectionMemZero(m, (int32_t)sizeof(RfPoolNode)));
    RF_Tables.range_top = RF_Tables.range_cur =
        static_cast<RfRangeBlock*>(AllocSectionMemZero(m, (int32_t)sizeof(RfRangeBlock)));
    RF_Tables.proc_head = RF_Tables.proc_tail = RF_Tables.proc_cur =
        static_cast<RfProc*>(AllocSectionMemZero(m, (int32_t)sizeof(RfProc)));
    RF_reset_tables();
}

void RF_reset_tables(void)
{
    for (RfLocationBlock* b = RF_Tables.label_top; b; b = b->next)
        b->count = 0;
    for (RfRangeBlock* b = RF_Tables.range_top; b; b = b->next)
        b->count = 0;
    for (RfIndexPage* p = RF_Tables.index_top; p && p != RF_Tables.index_last; p = p->next)
        for (RfIndexSlot& s : p->slots)
            s.label = 0xffffffffu;
    RF_Tables.label_cur = RF_Tables.label_top;
    RF_Tables.range_cur = RF_Tables.range_top;
    RF_Tables.location_count = 0;
    RebuildLabelLookup();
    lookup.ranges.clear();
}

RfLitTable* RF_new_lit_table(void)
{
    return static_cast<RfLitTable*>(AllocSectionMemZero(RF_Tables.section, (int32_t)sizeof(RfLitTable)));
}

void RF_clear_lit_table(RfLitTable* table) { *table = RfLitTable{}; }

RfLocation* RF_add_location(uint32_t label, uint32_t section, uint32_t location, PseudoCode* record, uint32_t a5,
                            uint32_t a6)
{
    RfLocationBlock* b = RF_Tables.label_cur;
    if (b->count == RF_BLOCK_RECORDS) {
        if (!b->next) {
            b->next = static_cast<RfLocationBlock*>(
                AllocSectionMemZero(RF_Tables.section, (int32_t)sizeof(RfLocationBlock)));
            lookup.label_blocks.push_back(b->next);
        }
        b = RF_Tables.label_cur = b->next;
        b->count = 0;
    }
    RfLocation* r = &b->records[b->count++];
    *r = RfLocation{location, section, record, a5, a6};
    ++RF_Tables.location_count;
    const uint32_t slot = label & (RF_INDEX_SLOTS - 1);
    uint32_t page = lookup.first_free[slot];
    while (page < lookup.pages.size() && lookup.pages[page]->slots[slot].label != kFreeSlot)
        ++page;
    if (page == lookup.pages.size()) {
        RfIndexPage* last = lookup.pages.back();
        last->next = NewIndexPage();
        RF_Tables.index_last = last->next;
        lookup.pages.push_back(last->next);
    }
    lookup.pages[page]->slots[slot] = RfIndexSlot{label, r};
    lookup.first_free[slot] = page + 1;
    if (label != kFreeSlot)
        NoteIndexEntry(page, label, r);
    return r;
}

RfLocation* RF_find_location(uint32_t label)
{
    if (label == kFreeSlot) {
        /* the free mark itself: the item of the first free slot */
        const uint32_t slot = label & (RF_INDEX_SLOTS - 1);
        for (RfIndexPage* page = RF_Tables.index_top; page; page = page->next)
            if (page->slots[slot].label == label)
                return page->slots[slot].item;
        return nullptr;
    }
    const auto it = lookup.labels.find(label);
    return it == lookup.labels.end() ? nullptr : it->second.second;
}

RfLocation* RF_location_at(uint32_t index)
{
    if (index >= RF_Tables.location_count)
        return nullptr;
    return &lookup.label_blocks[index / RF_BLOCK_RECORDS]->records[index % RF_BLOCK_RECORDS];
}

RfLiteral* RF_find_literal(const RfLitTable* table, uint32_t kind, uint32_t value1, uint32_t value2,
                           const void* object)
{
    if (!table || !table->head)
        return nullptr;
    for (RfLiteral* item = table->chains[ChainOf(kind, value1, value2)]; item; item = item->hash_next)
        if (SameLiteral(item, kind, value1, value2, object))
            return item;
    return nullptr;
}

RfLiteral* RF_add_literal(RfLitTable* table, uint32_t kind, uint32_t value1, uint32_t value2, const void* object)
{
    if (RfLiteral* same = RF_find_literal(table, kind, value1, value2, object)) {
        ++same->uses;
        return same;
    }
    auto* item = static_cast<RfLiteral*>(AllocSectionMemZero(RF_Tables.section, (int32_t)sizeof(RfLiteral)));
    *item = RfLiteral{nullptr, nullptr, kind, value1, value2, table->size, object, 1};
    if (table->tail)
        table->tail->next = item;
    else
        table->head = item;
    table->tail = item;
    RfLiteral** chain = &table->chains[ChainOf(kind, value1, value2)];
    while (*chain)
        chain = &(*chain)->hash_next;
    *chain = item;
    table->size += kind == RFLIT_DOUBLE ? 2 : 1;
    if (RF_PoolState.barrier)
        RF_PoolState.added_after_barrier = 1;
    return item;
}

RfRange* RF_find_range(uint32_t key)
{
    const auto it = lookup.ranges.find(key);
    return it == lookup.ranges.end() ? nullptr : it->second;
}

void RF_note_range(uint32_t key, int32_t value)
{
    if (RfRange* r = RF_find_range(key)) {
        if (value > r->high)
            r->high = value;
        if (value < r->low)
            r->low = value;
        return;
    }
    RfRangeBlock* b = RF_Tables.range_cur;
    if (b->count == RF_BLOCK_RECORDS) {
        if (!b->next)
            b->next =
                static_cast<RfRangeBlock*>(AllocSectionMemZero(RF_Tables.section, (int32_t)sizeof(RfRangeBlock)));
        b = RF_Tables.range_cur = b->next;
        b->count = 0;
    }
    b->entries[b->count] = RfRange{key, value, value};
    lookup.ranges.emplace(key, &b->entries[b->count++]);
}

void RF_chain_pool(PseudoCode* record)
{
    if (!PS_IsPseudoOp(record, PS_LITDATA))
        LogicalError(RF_TABLE_SOURCE, __LINE__, 1, "予期しないコードが出現した", nullptr);
    RfPoolNode* node = RF_Tables.chain_cursor;
    node->record = record;
    node->next = static_cast<RfPoolNode*>(AllocSectionMemZero(RF_Tables.section, (int32_t)sizeof(RfPoolNode)));
    RF_Tables.chain_cursor = node->next;
}

RfProc* RF_add_proc(const DictSymbol* symbol, uint32_t location, uint32_t section)
{
    auto* node = static_cast<RfProc*>(AllocSectionMemZero(RF_Tables.section, (int32_t)sizeof(RfProc)));
    node->pSym = symbol;
    node->pLocation = location;
    node->section = section;
    RF_Tables.proc_tail->next = node;
    RF_Tables.proc_tail = RF_Tables.proc_cur = node;
    lookup.procs.push_back(node);
    lookup.proc_of.emplace(symbol, node);
    return node;
}

RfProc* RF_find_proc(const DictSymbol* symbol)
{
    const auto it = lookup.proc_of.find(symbol);
    return it == lookup.proc_of.end() ? nullptr : it->second;
}

uint32_t RF_proc_count(void) { return (uint32_t)lookup.procs.size(); }

RfProc* RF_proc_at(uint32_t index) { return index < lookup.procs.size() ? lookup.procs[index] : nullptr; }

uint32_t RF_total_size(void) { return RF_Tables.total; }

static unsigned Addr(const void* p) { return (unsigned)(uintptr_t)p; }

void RF_dump_tables(const char* title)
{
    FILE* f = DumpFile();
    if (!f)
        return;
    std::fprintf(f, "--- label table (%s) ---\n", title);
    for (RfLocationBlock* b = RF_Tables.label_top; b; b = b->next) {
        std::fprintf(f, " %08x next:%08x  number:%d", Addr(b), Addr(b->next), (int)b->count);
        std::fprintf(f, " lTableTop:%08x  lTableTast:%08x\n", Addr(RF_Tables.label_top), Addr(RF_Tables.label_cur));
        std::fprintf(f, "       lLoc.    lLoc.    lLoc.    lLoc.   ");
        std::fprintf(f, " lLoc.    lLoc.    lLoc.    lLoc.   \n");
        for (int i = 0; i < RF_BLOCK_RECORDS; ++i) {
            if (i % 8 == 0)
                std::fprintf(f, "%5d:", i);
            std::fprintf(f, " %08x", b->records[i].location);
            if (i % 8 == 7 || i == RF_BLOCK_RECORDS - 1)
                std::fputc('\n', f);
        }
    }
    std::fprintf(f, "--- index table (%s) ---\n", title);
    for (RfIndexPage* p = RF_Tables.index_top; p; p = p->next) {
        std::fprintf(f, " %08x  next:%08x", Addr(p), Addr(p->next));
        std::fprintf(f, " indexTop:%08x  indexTast:%08x\n", Addr(RF_Tables.index_top), Addr(RF_Tables.index_last));
        std::fprintf(f, "       lNumber  *lItem   lNumber  *lItem   ");
        std::fprintf(f, "lNumber  *lItem   lNumber  *lItem\n");
        for (int i = 0; i < RF_INDEX_SLOTS; ++i) {
            if (i % 4 == 0)
                std::fprintf(f, "%5d:", i);
            std::fprintf(f, "%8d %08x ", (int)p->slots[i].label, Addr(p->slots[i].item));
            if (i % 4 == 3)
                std::fputc('\n', f);
        }
    }
    std::fflush(f);
}

void RF_dump_proc_table(const RfProc* list, const char* title)
{
    FILE* f = DumpFile();
    if (!f)
        return;
    std::fprintf(f, " ----- PROC TABLE ----- %s %08x\n", title, Addr(list));
    std::fprintf(f, "         next     pSym     pLocation\n");
    for (const RfProc* p = list; p; p = p->next)
        std::fprintf(f, "%08x %08x %08x %08x\n", Addr(p), Addr(p->next), Addr(p->pSym), p->pLocation);
    std::fflush(f);
}

void RF_close_dump(void)
{
    if (dump_file)
        std::fclose(dump_file);
    dump_file = nullptr;
}
