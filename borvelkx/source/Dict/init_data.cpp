/*
 * The initial-value store of the final output.  The front end's file is a
 * sequence of symbol blocks: a 32-bit symbol-table number, then 16-bit core
 * types between an opening and a closing level mark, each type followed by
 * its item's payload (little-endian throughout).  Each block becomes one init
 * record in a 1024-bucket index; the map between the front end's numbers and
 * the dictionary is built beside it, and the records are tied to their
 * symbols and to the records their addresses refer to.
 */
#include "Dict/init_data.h"

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "cmn/bytes.h"
#include "cmn/cominf.h"
#include "platform/fs.h"

#include <cstring>
#include <vector>

namespace {

// Must stay a power of two, because bucket() takes the remainder with a mask of BUCKETS - 1.
enum { BUCKETS = 1024 };

// Doubles as the open flag: non-null means the store is open. Items, their string bytes and
// records are allocated from whatever section this points to, which InitData_ReadPlainRecords uses
// to redirect them.
MemSection* FnInitDataMemSection;
MemSection* fnSymtDictMemSection;
InitRecord* buckets[BUCKETS];
InitRecord* first_record;
InitRecord* last_record;
// The path that damaged() reports, so it has to be set before the first read from a file; both
// readers put it back to null after closing.
const char* reading_file;

/* symbols by symbol-table number, symbols by dictionary number, the same for constants */
SymtDictEntry* symbols_by_symt[BUCKETS];
// One entry hangs in two tables at once, through next_by_symt and next_by_dict, so either number
// finds the same object.
SymtDictEntry* symbols_by_dict[BUCKETS];
SymtDictEntry* constants_by_symt[BUCKETS];
SymtDictEntry* constants_by_dict[BUCKETS];

bool dump() { return opt_final_dump_ID_DictNo_match != 0; }

[[noreturn]] void damaged() { Back_FatalMessage(3302, reading_file); }

void read_exact(FILE* f, uint8_t* buffer, size_t count)
{
    if (std::fread(buffer, 1, count, f) != count)
        damaged();
}

uint32_t read32(FILE* f)
{
    uint8_t b[4];
    read_exact(f, b, 4);
    return Bytes_Get32(b);
}

uint16_t read16(FILE* f)
{
    uint8_t b[2];
    read_exact(f, b, 2);
    return Bytes_Get16(b);
}

// The low word comes first. The two reads are separate statements because the operands of | have
// no fixed order of evaluation, and swapped reads would exchange the halves.
uint64_t read64(FILE* f)
{
    const uint64_t low = read32(f);
    return low | (uint64_t)read32(f) << 32;
}

/* The number that starts the next record of an initial-value file: false at
 * the end of the file, fatal in the middle of a number. */
bool read_record_number(FILE* f, int32_t* number)
{
    uint8_t b[4];
    const size_t n = std::fread(b, 1, 4, f);
    // Nothing read and no stream error is the regular end of the file. A read error with no bytes
    // falls through to the length test below and is fatal like a cut-off number.
    if (n == 0 && !std::ferror(f))
        return false;
    if (n != 4)
        damaged();
    *number = (int32_t)Bytes_Get32(b);
    return true;
}

/* One record's block of an initial-value file: an open word, the items and
 * nested blocks, the matching close word; each item read is handed to take,
 * and show prints every word as it is read. */
template <class Take> void read_block(FILE* f, bool show, Take take)
{
    // Depth of open marks. The words open, 4, open, 4, close, close take it through 1, 1, 2, 2, 1,
    // 0 and end the block. The callback gets the items without their depth, so nesting is
    // flattened into one sequence.
    int32_t level = 0;
    do {
        const uint16_t word = read16(f);
        if (show)
            std::printf("\tcore_type:%d\n", word);
        // At level 0 only an open mark is accepted, so a block that starts with an item type or a
        // close mark is reported as damaged.
        if (word == INIT_OPEN)
            ++level;
        else if (word == INIT_CLOSE && level > 0)
            --level;
        else if (level == 0)
            damaged();
        else
            take(InitData_ReadItem(f, word));
    } while (level > 0);
}

// The cast to unsigned makes negative numbers usable as well: 1025 goes to bucket 1 and -1 to
// bucket 1023.
unsigned bucket(int32_t n) { return (unsigned)n & (BUCKETS - 1); }

// Both insertions are at the head of the chain, so when a number is added twice the lookups return
// the newer entry. The entry and record pointers stay null until SymtDict_Link fills them.
void add_entry(SymtDictEntry** by_symt, SymtDictEntry** by_dict, int32_t symt_no, int32_t dict_no, uint8_t kind)
{
    SymtDictEntry* e =
        static_cast<SymtDictEntry*>(AllocSectionMemZero(fnSymtDictMemSection, sizeof(SymtDictEntry)));
    e->symt_no = symt_no;
    e->dict_no = dict_no;
    e->kind = kind;
    e->next_by_symt = by_symt[bucket(symt_no)];
    by_symt[bucket(symt_no)] = e;
    e->next_by_dict = by_dict[bucket(dict_no)];
    by_dict[bucket(dict_no)] = e;
    if (dump())
        std::printf("symt_no:%d\tdict_no:%d\n", symt_no, dict_no);
}

/* The unit's constant lists in the order the map walks them, with their classes. */
struct ConstantList {
    Csym* first;
    uint8_t constant_class;
    const char* title;
};
int constant_lists(ConstantList out[4])
{
    // With no current unit the array is left unset, so callers must go by the returned count
    // alone.
    if (!Dict_CurrentUnit)
        return 0;
    out[0] = {Dict_CurrentUnit->int_csym_chain, 1, "-------CSYM integer---------"};
    out[1] = {Dict_CurrentUnit->float_csym_chain, 2, "-------CSYM float---------"};
    out[2] = {Dict_CurrentUnit->string_csym_chain, 3, "-------CSYM literal---------"};
    out[3] = {Dict_CurrentUnit->aggregate_csym_chain, 4, "-------CSYM aggregate---------"};
    return 4;
}

/* The front end's number of a constant. */
int32_t csym_symt_no(const Csym* c) { return (int32_t)c->Word13; }

// Chains mix all numbers with the same low ten bits, such as 5 and 1029, hence the full
// comparison.
SymtDictEntry* find_by_symt(SymtDictEntry** table, int32_t symt_no)
{
    for (SymtDictEntry* e = table[bucket(symt_no)]; e; e = e->next_by_symt)
        if (e->symt_no == symt_no)
            return e;
    return nullptr;
}

SymtDictEntry* find_by_dict(SymtDictEntry** table, int32_t dict_no)
{
    for (SymtDictEntry* e = table[bucket(dict_no)]; e; e = e->next_by_dict)
        if (e->dict_no == dict_no)
            return e;
    return nullptr;
}

} // namespace

bool FnInitData_IsOpen(void) { return FnInitDataMemSection != nullptr; }
InitRecord* FnInitData_FirstRecord(void) { return first_record; }

namespace {

// One of symbol and constant is set and the other null; add_made_records uses that to decide where
// the record's number comes from.
struct MadeValue {
    DictSymbol* symbol;
    Csym* constant;
    std::vector<MadeInitItem> items;
};
// Lives outside the memory sections, so closing the store keeps these values and the next open
// turns them into records again. InitData_ClearMadeValues is what drops them.
std::vector<MadeValue> made_values;

/* The made values as records of the initial-value file. */
void add_made_records()
{
    for (const MadeValue& v : made_values) {
        // The number is taken from the symbol or constant at this moment, so it must not change
        // between adding the value and opening the store, or address items that use the number
        // would miss the record.
        InitRecord* record = InitData_NewRecord(v.symbol ? v.symbol->Frt_No : (int32_t)v.constant->Word13);
        InitItem** link = &record->first;
        for (const MadeInitItem& m : v.items) {
            InitItem* item = InitData_NewItem(m.core_type);
            item->width = m.width;
            item->value[0] = (uint32_t)m.value;
            item->value[1] = (uint32_t)(m.value >> 32);
            if (m.core_type == INIT_CORE_STRING) {
                item->length = m.length;
                // The extra zeroed byte ends the bytes as a C string; length does not count it.
                item->bytes = static_cast<uint8_t*>(AllocSectionMemZero(FnInitDataMemSection, (int32_t)m.length + 1));
                std::memcpy(item->bytes, m.bytes, m.length);
            } else if (m.core_type == INIT_CORE_ADDRESS) {
                // Address items carry width 0, as they do when InitData_ReadItem makes them; their
                // size comes from InitData_CoreTypeSize.
                item->width = 0;
                item->flags = m.flags;
                item->data_type = m.data_type;
                item->cast_type = m.cast_type;
                item->symt_no = m.symt_no;
                item->offset = m.offset;
            }
            *link = item;
            // Appending through the link pointer keeps the items in order without a special case
            // for the first one.
            link = &item->next;
        }
    }
}

} // namespace

void InitData_AddMadeValue(DictSymbol* symbol, const MadeInitItem* items, int32_t count)
{
    // Computed before the push: the first made value gets -1, the second -2. Being negative, these
    // numbers never raise the result of SymtDict_HighestNumber.
    symbol->Frt_No = -(int32_t)made_values.size() - 1;
    made_values.push_back(MadeValue{symbol, nullptr, std::vector<MadeInitItem>(items, items + count)});
}

/* Numbers of no record, far below those of the made records. */
static int32_t made_numbers;

// Leaves made_numbers alone, so InitData_NewMadeNumber does not hand out an earlier number again
// after a clear.
void InitData_ClearMadeValues(void) { made_values.clear(); }

// The first call gives -16777217, the next -16777218. They stay apart from the numbers counted
// down from -1 as long as fewer than 16777216 values are made.
int32_t InitData_NewMadeNumber(void) { return -(1 << 24) - ++made_numbers; }

// Takes the number from the caller, for example one from InitData_NewMadeNumber, so an address
// item can name the constant before its value is added. The entry still lengthens made_values and
// thus uses up a position in the count from -1.
void InitData_AddMadeConstantAs(Csym* constant, int32_t number, const MadeInitItem* items, int32_t count)
{
    constant->Word13 = (uint32_t)number;
    made_values.push_back(MadeValue{nullptr, constant, std::vector<MadeInitItem>(items, items + count)});
}

void InitData_AddMadeConstant(Csym* constant, const MadeInitItem* items, int32_t count)
{
    /* symbols and constants share the numbers below 0, as the file's share theirs */
    constant->Word13 = (uint32_t)(-(int32_t)made_values.size() - 1);
    made_values.push_back(MadeValue{nullptr, constant, std::vector<MadeInitItem>(items, items + count)});
}

// Reads a file into plain copies without touching the index or the symbol map. False means only
// that the file could not be opened; a malformed file is fatal. Entries already in out stay unless
// the file has the same number.
bool InitData_ReadPlainRecords(const char* path, std::unordered_map<int32_t, std::vector<InitPlainItem>>& out)
{
    FILE* f = std::fopen(Plat_HostPath(path).c_str(), "rb");
    if (!f)
        return false;
    /* the items are read into a section of this reading's own */
    MemSection* kept = FnInitDataMemSection;
    // InitData_NewItem and the string reader allocate from the global section, so swapping it is
    // what keeps these temporary items out of an open store.
    FnInitDataMemSection = nullptr;
    CreateMemSection(&FnInitDataMemSection, "&InitPlainMemSection");
    reading_file = path;
    int32_t number;
    while (read_record_number(f, &number)) {
        std::vector<InitPlainItem> items;
        read_block(f, false, [&](const InitItem* item) {
            const uint16_t word = item->core_type;
            if (word == INIT_CORE_ADDRESS) {
                InitPlainItem a{word, 0, 0, std::string()};
                a.flags = item->flags;
                a.data_type = item->data_type;
                a.cast_type = item->cast_type;
                a.symt_no = item->symt_no;
                a.offset = item->offset;
                items.push_back(std::move(a));
            } else if (word == INIT_CORE_STRING) {
                // The explicit length keeps zero bytes inside the string, which a conversion from
                // a C string would cut off.
                items.push_back(InitPlainItem{word, 0, 0, std::string(reinterpret_cast<const char*>(item->bytes), item->length)});
            } else {
                const uint64_t value = item->value[0] | (uint64_t)item->value[1] << 32;
                items.push_back(InitPlainItem{word, item->width, value, std::string()});
            }
        });
        // When a number occurs in two blocks, the later one replaces the earlier.
        out[number] = std::move(items);
    }
    std::fclose(f);
    reading_file = nullptr;
    // The plain items hold copies of the string bytes, so the section can go before the results
    // are used. The previous section, possibly null, is then put back.
    DeleteMemSection(FnInitDataMemSection);
    FnInitDataMemSection = kept;
    return true;
}

// A second call while open does nothing, and collect_usage is not run again. The map is built
// before the callback and the records; linking comes last because it resolves numbers against all
// records and entries at once.
void FnInitData_Open(void (*collect_usage)(void))
{
    if (FnInitDataMemSection)
        return;
    CreateMemSection(&FnInitDataMemSection, "&FnInitDataMemSection");
    SymtDict_Build();
    if (collect_usage)
        collect_usage();
    const char* name = KX_Cominf ? KX_Cominf->initial_file_name : nullptr;
    // A missing or empty name is not an error: the store then holds just the compiler's and the
    // made values.
    if (name && *name)
        FnInitData_ReadFile(name);
    InitData_AddCompilerValues();
    add_made_records();
    SymtDict_Link();
    // Runs after SymtDict_Link and settles each record's entry. If a symbol and a constant share a
    // number, SymtDict_Link leaves the constant there, and this pass replaces it with the symbol.
    InitData_LinkRecords();
}

void FnInitData_Close(void)
{
    if (FnInitDataMemSection) {
        DeleteMemSection(FnInitDataMemSection);
        FnInitDataMemSection = nullptr;
        // The records went with the section, so the bucket heads and list ends would dangle if
        // they were not reset.
        std::memset(buckets, 0, sizeof buckets);
        first_record = last_record = nullptr;
    }
    // Outside the test because SymtDict_Build can also be called alone, leaving a map without an
    // open store.
    SymtDict_Free();
}

// Unlike InitData_ReadPlainRecords, treats a file that cannot be opened as fatal.
void FnInitData_ReadFile(const char* path)
{
    FILE* f = std::fopen(Plat_HostPath(path).c_str(), "rb");
    if (!f)
        Back_FatalMessage(3300, path);
    reading_file = path;
    int32_t number;
    while (read_record_number(f, &number)) {
        if (dump())
            std::printf("-----\".int\" info----------\n");
        FnInitData_ReadSymbol(f, number);
    }
    std::fclose(f);
    reading_file = nullptr;
}

// Expects the symbol number to have been consumed already and the stream to stand at the block's
// open mark.
void FnInitData_ReadSymbol(FILE* file, int32_t symt_no)
{
    if (dump())
        std::printf("symt_no:%d\n", symt_no);
    InitRecord* record = InitData_NewRecord(symt_no);
    InitItem** link = &record->first;
    read_block(file, dump(), [&](InitItem* item) {
        *link = item;
        link = &item->next;
    });
}

// Makes no check for an existing record. With two records of one number, both stay in the list
// from first_record, but InitData_FindRecord returns the later one.
InitRecord* InitData_NewRecord(int32_t symt_no)
{
    InitRecord* record = static_cast<InitRecord*>(AllocSectionMemZero(FnInitDataMemSection, sizeof(InitRecord)));
    record->symt_no = symt_no;
    record->index = -1;
    // The bucket chain grows at its head, while the overall list grows at its tail and so keeps
    // the order of creation.
    record->next_in_bucket = buckets[bucket(symt_no)];
    buckets[bucket(symt_no)] = record;
    if (last_record)
        last_record->next = record;
    else
        first_record = record;
    last_record = record;
    return record;
}

InitItem* InitData_NewItem(uint16_t core_type)
{
    InitItem* item = static_cast<InitItem*>(AllocSectionMemZero(FnInitDataMemSection, sizeof(InitItem)));
    item->core_type = core_type;
    return item;
}

// Must come before SymtDict_Link, otherwise the new entry gets neither its record nor its
// dictionary symbol.
void SymtDict_AddSymbol(int32_t symt_no, int32_t dict_no)
{
    add_entry(symbols_by_symt, symbols_by_dict, symt_no, dict_no, SYMT_KIND_SYMBOL);
}

// Address targets are counted too, since one may have neither an entry nor a record: with symbol
// 12, record 15 and an address of 20 the result is 20. Starting at 0, it never returns a negative
// number.
int32_t SymtDict_HighestNumber(void)
{
    int32_t high = 0;
    for (SymtDictEntry** table : {symbols_by_symt, constants_by_symt})
        for (int b = 0; b < BUCKETS; ++b)
            for (SymtDictEntry* e = table[b]; e; e = e->next_by_symt)
                high = e->symt_no > high ? e->symt_no : high;
    for (InitRecord* r = first_record; r; r = r->next) {
        high = r->symt_no > high ? r->symt_no : high;
        for (InitItem* item = r->first; item; item = item->next)
            if (item->core_type == INIT_CORE_ADDRESS && item->symt_no > high)
                high = item->symt_no;
    }
    return high;
}

// The payload length depends on the type, not on the width kept: integer types 0 to 9 take 8 bytes
// in the file. Type 2 followed by FE and seven FF bytes gives width 2 and value 0xFFFE.
InitItem* InitData_ReadItem(FILE* file, uint16_t core_type)
{
    InitItem* item = InitData_NewItem(core_type);
    auto plain = [&](uint8_t width, uint64_t value) {
        item->width = width;
        item->value[0] = (uint32_t)value;
        item->value[1] = (uint32_t)(value >> 32);
        if (dump()) {
            if (core_type <= 9) {
                /* the even types are the signed ones */
                int32_t shown = (int32_t)item->value[0];
                // Sign extension is for the printout alone; the stored value stays zero-extended,
                // so 0xFFFE is shown as -2.
                if (!(core_type & 1) && width == 1)
                    shown = (int8_t)shown;
                else if (!(core_type & 1) && width == 2)
                    shown = (int16_t)shown;
                std::printf("\t\tdata:%d\n", shown);
            } else {
                std::printf("\t\tdata:%08lX\n", (unsigned long)item->value[0]);
                if (core_type == 36)
                    std::printf("\t\tdata:%08lX\n", (unsigned long)item->value[1]);
            }
        }
    };
    switch (core_type) {
    case 0: case 1: plain(1, read64(file) & 0xFF); break;
    case 2: case 3: plain(2, read64(file) & 0xFFFF); break;
    case 4: case 5: case 6: case 7: plain(4, read64(file) & 0xFFFFFFFFu); break;
    case 8: case 9: plain(8, read64(file)); break;
    case 34: plain(4, read32(file)); break;
    /* the front end writes a double as one little-endian 8-byte value */
    case 36: plain(8, read64(file)); break;
    case 38:
        read32(file);
        LOGICAL_ERROR(1, "a 12-byte floating-point initial value is not supported");
    // The value sits in the upper half of the word: 0x40000000 becomes 0x4000.
    case 52: plain(2, read32(file) >> 16); break;
    case 54: plain(4, read32(file)); break;
    case 68: {
        const uint64_t v = read64(file);
        // Just the high word counts, and the signed shift keeps the sign: 0x40000000 becomes
        // 0x00400000 and 0x80000000 becomes 0xFF800000.
        plain(4, (uint32_t)((int32_t)(uint32_t)(v >> 32) >> 8));
        break;
    }
    // Drops the low 24 bits and fills from the sign, so 0x4000000000000000 becomes 0x4000000000.
    case 70: plain(8, (uint64_t)((int64_t)read64(file) >> 24)); break;
    case INIT_CORE_GAP: plain(4, read32(file)); break;
    case INIT_CORE_ADDRESS: {
        uint8_t flags;
        read_exact(file, &flags, 1);
        item->flags = flags;
        // Bit 0 says that two type words follow. The payload is thus 13 bytes with them and 9
        // without, and misjudging the bit would shift the reading of the rest of the file.
        if (flags & 1) {
            item->data_type = read16(file);
            item->cast_type = read16(file);
        }
        item->symt_no = (int32_t)read32(file);
        item->offset = (int32_t)read32(file);
        if (dump()) {
            if (flags & 1) {
                std::printf("\t\tdata_type:%08lX\n", (unsigned long)item->data_type);
                std::printf("\t\tcast_type:%08lX\n", (unsigned long)item->cast_type);
            }
            std::printf("\t\tsymt_no:%08lX\n", (unsigned long)(uint32_t)item->symt_no);
            std::printf("\t\toffset:%08lX\n", (unsigned long)(uint32_t)item->offset);
        }
        break;
    }
    case INIT_CORE_STRING: {
        item->length = read16(file);
        // The spare zero byte ends the string for the dump below. A zero byte inside the data
        // shortens that printout but not the item.
        item->bytes = static_cast<uint8_t*>(AllocSectionMemZero(FnInitDataMemSection, (int32_t)item->length + 1));
        if (item->length)
            read_exact(file, item->bytes, item->length);
        if (dump())
            std::printf("\t\tstr_data:%s\n", reinterpret_cast<const char*>(item->bytes));
        break;
    }
    default: LogicalErrorf(__FILE__, __LINE__, 1, "invalid initial-value type %02X", core_type);
    }
    return item;
}

InitRecord* InitData_FindRecord(int32_t symt_no)
{
    for (InitRecord* r = buckets[bucket(symt_no)]; r; r = r->next_in_bucket)
        if (r->symt_no == symt_no)
            return r;
    return nullptr;
}

// Can resolve references in either direction through the file, because it runs over finished
// records and not while they are read.
void InitData_LinkRecords(void)
{
    for (InitRecord* r = first_record; r; r = r->next) {
        r->entry = SymtDict_FindBySymt(r->symt_no, 3);
        for (InitItem* item = r->first; item; item = item->next) {
            if (item->core_type != INIT_CORE_ADDRESS)
                continue;
            // Number 0 means the address has no target, and both references stay null. Either can
            // also be null for a nonzero number that has no record or no entry.
            item->referenced = item->symt_no ? InitData_FindRecord(item->symt_no) : nullptr;
            item->referenced_entry = item->symt_no ? SymtDict_FindBySymt(item->symt_no, 3) : nullptr;
            InitRecord* target = item->referenced;
            // A record that begins with a string remembers who points to it. If several records
            // do, the last one in list order is kept.
            if (target && target->first && target->first->core_type == INIT_CORE_STRING)
                target->back_link = r;
        }
    }
}

// Relies on SymtDict_Link having set the record pointers; before that it returns null even for a
// known number.
InitRecord* InitData_FindRecordByDict(int32_t dict_no, int32_t kind)
{
    SymtDictEntry* e = SymtDict_FindByDict(dict_no, kind);
    return e ? e->record : nullptr;
}

// Returns 1 if the symbol or constant has a record, even one without addresses, and 0 if not. It
// looks at direct references alone and does not follow them into the records they lead to.
int32_t InitData_MarkReferencedSymbols(int32_t dict_no, int32_t kind)
{
    InitRecord* r = InitData_FindRecordByDict(dict_no, kind);
    if (!r)
        return 0;
    for (InitItem* item = r->first; item; item = item->next) {
        if (item->core_type == INIT_CORE_ADDRESS) {
            SymtDictEntry* e = item->referenced_entry;
            // Constants are passed over, and so are entries for which SymtDict_Link found no
            // dictionary symbol.
            if (e && e->kind == SYMT_KIND_SYMBOL && e->entry) {
                DictSymbol* s = static_cast<DictSymbol*>(e->entry);
                s->StorageFlags |= 1u << 14;
                s->StorageFlags &= ~(1u << 7);
            }
        } else if (item->core_type != INIT_CORE_STRING && item->core_type != INIT_CORE_GAP && item->width == 0) {
            // The types that InitData_ReadItem accepts as plain values all get a nonzero width, so
            // a width of 0 here marks an item that was not built properly.
            LogicalErrorf(__FILE__, __LINE__, 1, "invalid initial-value type %02X", item->core_type);
        }
    }
    return 1;
}

// For plain values this agrees with the width set on reading. Strings and gaps give 0 because
// their extent is held in the item and not fixed by the type.
int32_t InitData_CoreTypeSize(uint16_t core_type)
{
    switch (core_type) {
    case 0: case 1: return 1;
    case 2: case 3: case 52: return 2;
    case 4: case 5: case 6: case 7: case 34: case 54: case 68: case INIT_CORE_ADDRESS: return 4;
    case 8: case 9: case 36: case 70: return 8;
    case 38: return 12;
    default: return 0;
    }
}

// An unknown type gives ATTR_OTHER, not an error. Types 4 and 6 share one attribute, as do 5 and
// 7.
int32_t InitData_CoreTypeAttr(uint16_t core_type)
{
    switch (core_type) {
    case 0: return ATTR_SIGNED_INT_1;
    case 1: return ATTR_UNSIGNED_INT_1;
    case 2: return ATTR_SIGNED_INT_2;
    case 3: return ATTR_UNSIGNED_INT_2;
    case 4: case 6: return ATTR_SIGNED_INT_4;
    case 5: case 7: return ATTR_UNSIGNED_INT_4;
    case 8: return ATTR_SIGNED_INT_8;
    case 9: return ATTR_UNSIGNED_INT_8;
    case 34: return ATTR_FLOAT_4;
    case 36: return ATTR_FLOAT_8;
    case 38: return ATTR_FLOAT_16;
    case 52: return ATTR_SIGNED_FIXED_2;
    case 54: return ATTR_SIGNED_FIXED_4;
    case 68: return ATTR_SIGNED_ACCUM_4;
    case 70: return ATTR_SIGNED_ACCUM_8;
    case INIT_CORE_ADDRESS: return ATTR_POINTER;
    case INIT_CORE_STRING: return ATTR_STRING;
    default: return ATTR_OTHER;
    }
}

// Does nothing if the map already exists, so symbols or constants numbered later are not picked up
// until SymtDict_Free has run.
void SymtDict_Build(void)
{
    if (fnSymtDictMemSection)
        return;
    CreateMemSection(&fnSymtDictMemSection, "&fnSymtDictMemSection");
    ConstantList lists[4];
    const int count = constant_lists(lists);
    for (int i = 0; i < count; ++i) {
        if (lists[i].first && dump())
            std::printf("%s\n", lists[i].title);
        // Constants numbered 0 are left out, as are such symbols below, which keeps 0 free to mean
        // no target.
        for (Csym* c = lists[i].first; c; c = c->Next)
            if (csym_symt_no(c) != 0)
                add_entry(constants_by_symt, constants_by_dict, csym_symt_no(c), c->csym_no, SYMT_KIND_CONSTANT);
    }
    if (dump())
        std::printf("-------SYM info---------\n");
    for (DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict)
        if (s->Frt_No != 0)
            add_entry(symbols_by_symt, symbols_by_dict, s->Frt_No, s->dict_no, SYMT_KIND_SYMBOL);
}

void SymtDict_Free(void)
{
    if (fnSymtDictMemSection)
        DeleteMemSection(fnSymtDictMemSection);
    fnSymtDictMemSection = nullptr;
    // The entries were freed with their section, and a later SymtDict_Build would otherwise chain
    // new entries onto dead ones.
    std::memset(symbols_by_symt, 0, sizeof symbols_by_symt);
    std::memset(symbols_by_dict, 0, sizeof symbols_by_dict);
    std::memset(constants_by_symt, 0, sizeof constants_by_symt);
    std::memset(constants_by_dict, 0, sizeof constants_by_dict);
}

// Joins entries to records by front-end number and to dictionary objects by dictionary number.
// Symbols and constants use separate tables, so symbol 5 and constant 5 do not collide.
void SymtDict_Link(void)
{
    for (SymtDictEntry** table : {symbols_by_symt, constants_by_symt})
        for (int b = 0; b < BUCKETS; ++b)
            for (SymtDictEntry* e = table[b]; e; e = e->next_by_symt) {
                e->record = InitData_FindRecord(e->symt_no);
                if (e->record)
                    e->record->entry = e;
            }
    // Symbols without an entry are skipped; an entry whose number matches no symbol keeps a null
    // entry pointer.
    for (DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict)
        if (SymtDictEntry* e = find_by_dict(symbols_by_dict, s->dict_no))
            e->entry = s;
    ConstantList lists[4];
    const int count = constant_lists(lists);
    for (int i = 0; i < count; ++i)
        for (Csym* c = lists[i].first; c; c = c->Next)
            if (SymtDictEntry* e = find_by_dict(constants_by_dict, c->csym_no)) {
                e->entry = c;
                e->constant_class = lists[i].constant_class;
            }
}

// Bit 0 of the mask searches symbols and bit 1 constants. With mask 3 the constants are tried only
// when no symbol matches.
SymtDictEntry* SymtDict_FindBySymt(int32_t symt_no, int32_t mask)
{
    SymtDictEntry* e = nullptr;
    if (mask & 1)
        e = find_by_symt(symbols_by_symt, symt_no);
    if (!e && (mask & 2))
        e = find_by_symt(constants_by_symt, symt_no);
    return e;
}

// Here kind is one value and not a mask: anything other than SYMT_KIND_SYMBOL searches the
// constants.
SymtDictEntry* SymtDict_FindByDict(int32_t dict_no, int32_t kind)
{
    return find_by_dict(kind == SYMT_KIND_SYMBOL ? symbols_by_dict : constants_by_dict, dict_no);
}

namespace {

/* One item as the front end writes it: its core type, then the payload that
 * InitData_ReadItem takes apart (the inverse of its shifts for the fixed-point
 * types). */
void put_item(std::vector<uint8_t>& out, const InitPlainItem& i)
{
    auto u16 = [&](uint32_t v) {
        uint8_t b[2];
        Bytes_Put16(b, v);
        out.insert(out.end(), b, b + 2);
    };
    auto u32 = [&](uint32_t v) {
        uint8_t b[4];
        Bytes_Put32(b, v);
        out.insert(out.end(), b, b + 4);
    };
    // Low word first, matching read64.
    auto u64 = [&](uint64_t v) {
        u32((uint32_t)v);
        u32((uint32_t)(v >> 32));
    };
    u16(i.core_type);
    switch (i.core_type) {
    // Narrow integers are written back with zero upper bytes, not sign-extended; reading masks
    // those bytes off, so the kept value is the same.
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 36: u64(i.value); break;
    case 34: case 54: case INIT_CORE_GAP: u32((uint32_t)i.value); break;
    case 52: u32((uint32_t)i.value << 16); break;
    // 0x00400000 is written as a high word of 0x40000000 and a low word of 0. The shift pushes out
    // the eight copies of the sign bit, which the signed shift on reading restores.
    case 68: u64((uint64_t)((uint32_t)i.value << 8) << 32); break;
    // The top 24 bits pushed out are sign copies for a value that came from reading; the low 24
    // bits, lost on reading, are written as zero.
    case 70: u64(i.value << 24); break;
    case INIT_CORE_ADDRESS:
        out.push_back(i.flags);
        if (i.flags & 1) {
            u16(i.data_type);
            u16(i.cast_type);
        }
        u32((uint32_t)i.symt_no);
        u32((uint32_t)i.offset);
        break;
    case INIT_CORE_STRING:
        // The length field has 16 bits, so a string of 65536 bytes would be written with length 0
        // and its bytes would then be read as core types.
        if (i.bytes.size() > 0xFFFF)
            LOGICAL_ERROR(1, "an initial-value string of more than 65535 bytes cannot be written");
        u16((uint32_t)i.bytes.size());
        out.insert(out.end(), i.bytes.begin(), i.bytes.end());
        break;
    default: LogicalErrorf(__FILE__, __LINE__, 1, "invalid initial-value type %02X", i.core_type);
    }
}

} // namespace

// Rebuilds the whole file in memory and swaps it in by renaming. The file must already exist.
// Existing blocks are not searched, so a repeated number adds a second block, and the readers'
// lookups then give the later one.
bool InitData_AppendPlainRecords(const char* path,
                                 const std::vector<std::pair<int32_t, std::vector<InitPlainItem>>>& records)
{
    const std::string host = Plat_HostPath(path);
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(host.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        // fread returns 0 both at the end and on an error; without this test a partly read file
        // would replace the full one.
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed)
            return false;
    } else {
        return false;
    }
    for (const auto& [number, items] : records) {
        uint8_t b[4];
        Bytes_Put32(b, (uint32_t)number);
        bytes.insert(bytes.end(), b, b + 4);
        // The items go directly at level 1, with no nested marks. An empty list still writes 8
        // bytes, the number and two marks, and reads back as a record without items.
        Bytes_Put16(b, INIT_OPEN);
        bytes.insert(bytes.end(), b, b + 2);
        for (const InitPlainItem& i : items)
            put_item(bytes, i);
        Bytes_Put16(b, INIT_CLOSE);
        bytes.insert(bytes.end(), b, b + 2);
    }
    // Placed beside the target so that the rename stays within one directory, and the old contents
    // remain in place until the new ones are completely written.
    const std::string temporary = host + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // The order matters: fclose runs first in every case and reports failures in flushing buffered
    // data, and the rename is reached only if both the write and the close succeeded.
    if (std::fclose(out) != 0 || !written || Plat_RenameFile(temporary.c_str(), host.c_str()) != 0) {
        Plat_RemoveFile(temporary.c_str());
        return false;
    }
    return true;
}
