/*
 * The unit reader: loads one unit file into the dictionary ("&DictMemSection")
 * and CIL trees ("&CIL_TreeMemSection" for function bodies,
 * "&CIL_StaticInitTreeMemSection" for initializers), and turns every CifRef
 * into a pointer.  The file is read whole and decoded field by field from its
 * bytes (little-endian, explicit widths).  Every count, offset, length and
 * ordinal is checked against the file size, the chunk it lies in and the
 * tables before it is used: a damaged or foreign unit ends the run as an
 * internal error naming the fault, never a read outside the file.
 */
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "BackMain/phase_timer.h"
#include "BackMain/source_position.h"
#include "CIL_Tree/cil_mgr.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "MilGen/map_mgr.h"
#include "MilGen/mil_walk.h"
#include "cmn/bytes.h"
#include "platform/fs.h"

MemSection* MapMemSection;
CifFileInfo* MilGen_FileInfo;
int32_t MilGen_LanguageCode;
int32_t MilGen_NumOfFunctions = 1;
uint32_t* StatementPositionTable;
int32_t* MilGen_StmtTable;
uint32_t* SourceLineFlagTable;
int32_t SourceLineCount;
const char* UnitSourceName = "";

namespace {

/* The file and line of a statement number in the unit's statement table. */
bool statement_position(uint32_t statement, uint16_t* file, uint32_t* line)
{
    *file = 0;
    *line = 0;
    const int32_t count = MilGen_FileInfo ? MilGen_FileInfo->NumOfStmts : 0;
    if (!StatementPositionTable || statement == 0 || (int64_t)statement >= count)
        return false;
    *line = StatementPositionTable[2 * statement] >> 8;
    *file = (uint16_t)(StatementPositionTable[2 * statement + 1] & 0xFFFF);
    return true;
}

/* Every phase asks the table through the core; it is installed before any
 * unit is read. */
[[maybe_unused]] const bool position_lookup_installed = [] {
    SourcePosition_InstallLookup(statement_position);
    return true;
}();

} // namespace

FunctionRecord* Dict_FirstFunction;
FunctionRecord* Dict_LastFunction;
int32_t Dict_FunctionCounter;
DictEntry* Dict_FirstEntry;
DictEntry* Dict_LastEntry;
int32_t Dict_EntryCounter;
DictName* Dict_FirstName;
DictName* Dict_LastName;
int32_t Dict_NameCounter;
int32_t Dict_ArrayCounter;
FunctionRecord* MilGen_UnitFirstFunction;
DictEntry* MilGen_UnitFirstEntry;
DictName* MilGen_UnitFirstName;

void MilGen_ResetUnitLists(void)
{
    Dict_FirstFunction = Dict_LastFunction = nullptr;
    Dict_FirstEntry = Dict_LastEntry = nullptr;
    Dict_FirstName = Dict_LastName = nullptr;
    MilGen_UnitFirstFunction = nullptr;
    MilGen_UnitFirstEntry = nullptr;
    MilGen_UnitFirstName = nullptr;
}

static void default_reader_error(const char* file, int line, const char* text)
{
    LogicalError(file, line, 1, text, nullptr);
}
void (*MilGen_ReaderError)(const char* file, int line, const char* text) = default_reader_error;

namespace {

/* Nesting of CIL trees that the reader accepts.  The later phases walk trees
 * recursively on the back end's large stack; a deeper expression is refused
 * with message 3028, which names this limit. */
constexpr int kMaxTreeDepth = 100000;

[[noreturn]] void damaged(int line, const char* text)
{
    MilGen_ReaderError(__FILE__, line, text);
    LogicalError(__FILE__, line, 1, text, nullptr);
}


/* The bytes of the file and a cursor over one section's chunk chain. */
struct Section {
    const uint8_t* data;
    size_t size;
    uint32_t kind;
    uint32_t total;      /* items still expected by the section */
    uint32_t in_chunk;   /* items left in the current chunk */
    size_t pos;          /* next byte of the current chunk */
    size_t chunk_end;    /* end of the current chunk's item data */
    uint32_t next;       /* next chunk record, 0 for the last */
    uint32_t steps;      /* chunks visited, bounded by the file size */

    void load_chunk(uint32_t offset, int line)
    {
        if (offset > size || size - offset < CIF_CHUNK_BYTES)
            damaged(line, "ユニットファイルのチャンクがファイルの外にある");
        if (++steps > size / CIF_CHUNK_BYTES)
            damaged(line, "データセクションチェーンが循環している");
        const uint8_t* c = data + offset;
        if ((c[0] != kind) || Bytes_Get32(c) >> 8)
            damaged(line, "チャンクのセクション種別が不正");
        const uint32_t bytes = Bytes_Get32(c + 4);
        if (bytes > size - offset - CIF_CHUNK_BYTES)
            damaged(line, "チャンクのデータがファイルの外にある");
        next = Bytes_Get32(c + 8);
        in_chunk = Bytes_Get32(c + 12);
        pos = offset + CIF_CHUNK_BYTES;
        chunk_end = pos + bytes;
    }
    /* Steps to the next chunk when the current one is used up. */
    void step(int line)
    {
        if (!next)
            damaged(line, "データセクションチェーンは終っている");
        load_chunk(next, line);
    }
    /* One more item of the section, stepping on to the next chunk when the
     * current one has no items left; `item_line` names the kind's check. */
    void begin_item(int item_line)
    {
        while (in_chunk == 0)
            step(726);
        if (in_chunk > total)
            damaged(item_line, "");
        --in_chunk;
        --total;
    }
    const uint8_t* take(size_t n)
    {
        if (n > chunk_end - pos)
            damaged(__LINE__, "項目がチャンクの外にはみ出している");
        const uint8_t* p = data + pos;
        pos += n;
        return p;
    }
};

uint32_t* words_of(const uint8_t* p, size_t count)
{
    auto* w = static_cast<uint32_t*>(AllocSectionMemArray(MapMemSection, (int32_t)count + 1, (int32_t)sizeof(uint32_t)));
    for (size_t i = 0; i < count; ++i)
        w[i] = Bytes_Get32(p + 4 * i);
    return w;
}

void* dict_alloc(size_t bytes) { return AllocSectionMemZero(DictMemSection, (int32_t)bytes); }

/* Reads m list words behind an item into the words array behind the item's own. */
uint32_t* item_with_list(Section& s, size_t item_bytes, size_t count_offset, uint32_t* list_count)
{
    const uint8_t* item = s.take(item_bytes);
    const uint32_t m = Bytes_Get32(item + count_offset);
    if (m > (s.chunk_end - s.pos) / 4)
        damaged(__LINE__, "項目のリストがチャンクの外にはみ出している");
    const uint8_t* list = s.take(4 * (size_t)m);
    uint32_t* w = static_cast<uint32_t*>(
        AllocSectionMemArray(MapMemSection, (int32_t)(item_bytes / 4 + m + 1), (int32_t)sizeof(uint32_t)));
    for (size_t i = 0; i < item_bytes / 4; ++i)
        w[i] = Bytes_Get32(item + 4 * i);
    for (uint32_t i = 0; i < m; ++i)
        w[item_bytes / 4 + i] = Bytes_Get32(list + 4 * (size_t)i);
    *list_count = m;
    return w;
}

void read_file_info(Section& s)
{
    s.begin_item(__LINE__);
    const uint8_t* item = s.take(CIF_FILE_INFO_BYTES);
    auto* info = static_cast<CifFileInfo*>(dict_alloc(sizeof(CifFileInfo)));
    std::memcpy(info->Item, item, CIF_FILE_INFO_BYTES);
    info->NumOfStmts = (int32_t)Bytes_Get32(item + 56);
    info->TempBase = (int32_t)Bytes_Get32(item + 64);
    const int16_t n = (int16_t)Bytes_Get16(item + 132);
    if (n < 0)
        damaged(__LINE__, "ソースファイル名の長さが負");
    const uint8_t* name = s.take((size_t)n);
    info->SourceName = static_cast<char*>(AllocSectionMemZero(BackMainMemSection, n + 1));
    std::memcpy(info->SourceName, name, (size_t)n);
    if (info->TempBase < 0)
        damaged(__LINE__, "TEMP番号の基数が負");
    CIL_SerialCounter = info->TempBase;
    MilGen_FileInfo = info;
    UnitSourceName = info->SourceName;
    MilGen_RegisterRecord(CIF_FILE_INFO, 0, info, words_of(item, 32), 32);
}

void read_functions(Section& s)
{
    const uint32_t count = s.total;
    std::vector<bool> numbers(count, false);
    for (uint32_t ordinal = 0; s.total > 0; ++ordinal) {
        s.begin_item(1451);
        uint32_t m = 0;
        uint32_t* w = item_with_list(s, CIF_FUNCTION_BYTES, 172, &m);
        auto* f = static_cast<FunctionRecord*>(dict_alloc(sizeof(FunctionRecord)));
        if (w[0] >= count || numbers[w[0]])
            damaged(__LINE__, "関数番号が不正か重複している");
        numbers[w[0]] = true;
        f->FuncNo = (int32_t)w[0];
        f->ItemFlags = w[1];
        std::memcpy(f->ItemWords, w, sizeof f->ItemWords);
        f->NumOfParams = (int32_t)m;
        /* where the definition starts: the messages about the function as a
         * whole and its first line records stand there */
        f->SourceFileIndex = (uint16_t)(w[CIF_FUNCTION_START_FILE_WORD] & 0xFFFFu);
        f->SourceLine = (int32_t)w[CIF_FUNCTION_START_LINE_WORD];
        /* with a variable argument list the last named parameter and every
         * argument after it are passed on the stack */
        if ((f->ItemFlags & FR_ITEM_VARIADIC) && m > 0)
            f->FirstStackParamPos = (int32_t)m;
        f->DefParams = static_cast<DictSymbol**>(dict_alloc(sizeof(DictSymbol*) * (m + 1)));
        f->dict_no = ++Dict_FunctionCounter;
        if (Dict_LastFunction)
            Dict_LastFunction->next_dict = f;
        else
            Dict_FirstFunction = f;
        Dict_LastFunction = f;
        MilGen_RegisterRecord(CIF_FUNCTION, ordinal, f, w, CIF_FUNCTION_BYTES / 4 + m);
    }
}

void read_entries(Section& s)
{
    for (uint32_t ordinal = 0; s.total > 0; ++ordinal) {
        s.begin_item(1125);
        uint32_t m = 0;
        uint32_t* w = item_with_list(s, CIF_ENTRY_ITEM_BYTES, 20, &m);
        auto* e = static_cast<DictEntry*>(dict_alloc(sizeof(DictEntry)));
        e->Word0 = w[0];
        e->NumOfParams = (int32_t)m;
        e->Params = static_cast<DictSymbol**>(dict_alloc(sizeof(DictSymbol*) * (m + 1)));
        e->dict_no = ++Dict_EntryCounter;
        if (Dict_LastEntry)
            Dict_LastEntry->next_dict = e;
        else
            Dict_FirstEntry = e;
        Dict_LastEntry = e;
        MilGen_RegisterRecord(CIF_ENTRY, ordinal, e, w, CIF_ENTRY_ITEM_BYTES / 4 + m);
    }
}

/* A register of #pragma global_register belongs to an object of the whole
 * program: one of the registers the pragma may name (R8 to R14, FR0 to
 * FR15, an even DR), given to a variable of static storage at file scope.
 * A parameter, an automatic variable or a member with a register would have
 * its leaf turned into that register while its data flow still names the
 * variable. */
bool global_register_fits(const DictSymbol* s)
{
    const uint32_t r = s->GlobalRegister;
    if (r == 0)
        return true;
    if (!((r >= 8 && r <= 14) || (r >= 16 && r <= 31) || (r >= 32 && r <= 46 && !(r & 1))))
        return false;
    if (Sym_Kind(s) != KIND_OBJECT || (s->TypeInfo & (TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER)))
        return false;
    const int32_t cls = Sym_Class(s);
    return cls == CLASS_EXTERN_DEF || cls == CLASS_EXTERN_DECL || cls == CLASS_FORMAL_EXTERN || cls == CLASS_STATIC;
}

/* A bit-field holds 1 to all the bits of its integer type, from a bit of
 * the byte it starts in: the lowering shifts and masks by these numbers. */
bool bit_field_fits(const DictSymbol* s)
{
    if (!(s->TypeInfo & TI_IS_BIT_FIELD))
        return true;
    const int32_t size = Attr_IntByteSize(s->Attribute);
    if (size != 1 && size != 2 && size != 4 && size != 8)
        return false;
    return s->ByteOrBitSize >= 1 && s->ByteOrBitSize <= 8 * size && s->BitOffset < 8;
}

void read_symbols(Section& s)
{
    for (uint32_t ordinal = 0; s.total > 0; ++ordinal) {
        s.begin_item(1288);
        const uint8_t* item = s.take(CIF_SYMBOL_BYTES);
        uint32_t* w = words_of(item, CIF_SYMBOL_BYTES / 4);
        auto* sym = static_cast<DictSymbol*>(dict_alloc(sizeof(DictSymbol)));
        sym->StorageFlags = SYM_IS_NOT_REFERENCED_EXTERNAL;
        sym->Attribute = w[0];
        sym->TypeInfo = w[1];
        sym->SymbolFlags = w[2];
        sym->Boundary = item[12];
        sym->BitOffset = item[13];
        sym->FixedBitPosition = item[13];
        sym->StructNestLevel = (int32_t)w[4];
        sym->FuncNo = (int32_t)w[5];
        sym->BlockNo = (int32_t)w[6];
        sym->BlockNestLevel = (int32_t)w[7];
        sym->Location = (int32_t)w[10];
        if (!(item[8] & 0x20))
            sym->ByteOrBitSize = (int32_t)w[11];
        sym->LabelNo = (int32_t)w[12];
        sym->Word33 = w[20];
        sym->ExtraFlags = w[21];
        sym->Word35 = w[22];
        sym->Word36 = w[23];
        sym->Word37 = w[24];
        sym->Frt_No = (int32_t)w[25];
        sym->Word39 = w[26];
        sym->GlobalRegister = w[27];
        if (!global_register_fits(sym))
            damaged(__LINE__, "大域レジスタ変数でないシンボルにレジスタがある");
        if (!bit_field_fits(sym))
            damaged(__LINE__, "ビットフィールドの幅か位置がその型に収まらない");
        sym->TbrSectionNo = w[28];
        sym->TbrOffset = w[29];
        sym->Word43 = w[30];
        sym->dict_no = ++Dict_SymbolCounter;
        if (Dict_LastSymbol)
            Dict_LastSymbol->next_dict = sym;
        else
            Dict_FirstSymbol = sym;
        Dict_LastSymbol = sym;
        MilGen_RegisterRecord(CIF_SYMBOL, ordinal, sym, w, CIF_SYMBOL_BYTES / 4);
    }
}

void read_names(Section& s)
{
    for (uint32_t ordinal = 0; s.total > 0; ++ordinal) {
        s.begin_item(1025);
        const uint8_t* item = s.take(CIF_NAME_BYTES);
        const uint32_t n = Bytes_Get32(item + 4);
        if (n > s.chunk_end - s.pos)
            damaged(__LINE__, "名前がチャンクの外にはみ出している");
        const uint8_t* text = s.take(n);
        auto* name = static_cast<DictName*>(dict_alloc(sizeof(DictName) + n));
        name->Attribute = Bytes_Get32(item);
        name->Ident.length = (int32_t)n;
        std::memcpy(name->Ident.text, text, n);
        name->Number = ++Dict_NameCounter;
        if (Dict_LastName)
            Dict_LastName->Next = name;
        else
            Dict_FirstName = name;
        Dict_LastName = name;
        MilGen_RegisterRecord(CIF_NAME, ordinal, name, words_of(item, 2), 2);
    }
}

/* A scalar constant's value has the bytes of its type: the folding and the
 * code read that many, and a value of another length (none at all, say)
 * would be read as some other number.  Strings and the kinds the unit
 * format leaves to the front end's own layout keep any length. */
bool scalar_size_fits(const Csym* c)
{
    const int32_t n = c->ByteSize;
    switch (Csym_Type(c)) {
    case ATTR_KIND_INTEGER:
    case ATTR_KIND_FIXED:
    case ATTR_KIND_ACCUM: {
        if (c->Attribute & ATTRIB_IS_SIZED_AND_SCALED)
            return n > 0;
        const int32_t size = Attr_IntByteSize(c->Attribute);
        return n == size && (n == 1 || n == 2 || n == 4 || n == 8 || n == 16);
    }
    case ATTR_KIND_FLOAT:
    case ATTR_KIND_COMPLEX: {
        /* a double is held in 4 bytes where the model's doubles are single */
        const int32_t cls = Attr_FloatClass(c->Attribute);
        if (cls < 0 || cls > 2)
            return false;
        const int32_t parts = Csym_Type(c) == ATTR_KIND_COMPLEX ? 2 : 1;
        for (int32_t size = 4; size <= (4 << cls); size *= 2)
            if (n == parts * size)
                return true;
        return false;
    }
    default: return true;
    }
}

void read_constants(Section& s)
{
    for (uint32_t ordinal = 0; s.total > 0; ++ordinal) {
        s.begin_item(930);
        const uint8_t* item = s.take(CIF_CONST_BYTES);
        uint32_t* w = words_of(item, CIF_CONST_BYTES / 4);
        /* an aggregate's value is a tree of the kind-9 section: no bytes
         * follow its item, but the item's size is still the aggregate's */
        const bool aggregate = (w[1] & 0x1E0) == 0x40;
        const uint32_t n = aggregate ? 0 : w[2];
        if (n > s.chunk_end - s.pos)
            damaged(__LINE__, "定数の値がチャンクの外にはみ出している");
        const uint8_t* value = s.take(n);
        /* the value room holds at least the 8 bytes that the integer and
         * floating readers look at */
        auto* c = static_cast<Csym*>(dict_alloc(sizeof(Csym) + n + 8));
        c->Attribute = w[0];
        c->TypeWord = w[1];
        /* an aggregate's bytes come with the initial values, its size with
         * the record: storage places it by that size */
        if (aggregate && (int32_t)w[2] < 0)
            damaged(__LINE__, "集合体定数の大きさが負になっている");
        c->ByteSize = aggregate ? (int32_t)w[2] : (int32_t)n;
        if (!aggregate && !scalar_size_fits(c))
            damaged(__LINE__, "定数の値の大きさが型と合わない");
        c->Word13 = w[4];
        c->Word14 = w[5];
        c->Word15 = w[6];
        c->Word16 = w[8];
        std::memcpy(c->ConstValue, value, n);
        CIF_ExchangeDoubleWords(c, c->ConstValue, n);
        c->csym_no = ++Dict_CsymCounter;
        if (Dict_LastCsym)
            Dict_LastCsym->next_csym = c;
        else
            Dict_FirstCsym = c;
        Dict_LastCsym = c;
        MilGen_RegisterRecord(CIF_CONST, ordinal, c, w, CIF_CONST_BYTES / 4);
    }
}

void read_dimensions(Section& s)
{
    for (uint32_t ordinal = 0; s.total > 0; ++ordinal) {
        s.begin_item(1216);
        const uint8_t* item = s.take(CIF_DIMENSION_BYTES);
        const uint32_t m = Bytes_Get32(item + 16);
        if (m > (s.chunk_end - s.pos) / CIF_DIM_ENTRY_BYTES)
            damaged(__LINE__, "次元情報がチャンクの外にはみ出している");
        const uint8_t* dims = s.take((size_t)m * CIF_DIM_ENTRY_BYTES);
        uint32_t* w = static_cast<uint32_t*>(
            AllocSectionMemArray(MapMemSection, (int32_t)(5 + 5 * m + 1), (int32_t)sizeof(uint32_t)));
        for (int i = 0; i < 5; ++i)
            w[i] = Bytes_Get32(item + 4 * i);
        for (uint32_t i = 0; i < 5 * m; ++i)
            w[5 + i] = Bytes_Get32(dims + 4 * (size_t)i);
        auto* a = static_cast<ArrayDict*>(dict_alloc(sizeof(ArrayDict) + sizeof(ArrayDimension) * m));
        a->Header1 = (uint32_t)++Dict_ArrayCounter;
        a->Flags = w[1];
        a->RelativeVirtualOrigin = (int32_t)w[2];
        a->TotalNumOfElems = (int32_t)w[3];
        a->NumOfDims = (int32_t)m;
        for (uint32_t d = 0; d < m; ++d) {
            const uint32_t* e = w + 5 + 5 * d;
            ArrayDimension& dim = a->Dims[d];
            dim.Flags = e[0] & 0xFF;
            dim.Multiplier = (int32_t)e[1];
            dim.UpperBound = (int32_t)e[2];
            dim.LowerBound = (int32_t)e[3];
            dim.ExtentSize = (int32_t)e[4];
        }
        MilGen_RegisterRecord(CIF_DIMENSION, ordinal, a, w, 5 + 5 * m);
    }
}

void read_positions(Section& s)
{
    const uint32_t count = s.total;
    StatementPositionTable =
        static_cast<uint32_t*>(AllocSectionMemArrayZero(DictMemSection, (int32_t)count + 1, 2 * (int32_t)sizeof(uint32_t)));
    MilGen_StmtTable =
        static_cast<int32_t*>(AllocSectionMemArrayZero(DictMemSection, (int32_t)count + 1, (int32_t)sizeof(int32_t)));
    if (MilGen_FileInfo)
        MilGen_FileInfo->NumOfStmts = (int32_t)count;
    for (uint32_t i = 0; s.total > 0; ++i) {
        s.begin_item(__LINE__);
        const uint8_t* item = s.take(CIF_STMT_POSITION_BYTES);
        StatementPositionTable[2 * i] = Bytes_Get32(item);
        StatementPositionTable[2 * i + 1] = Bytes_Get32(item + 4);
    }
    uint32_t last_line = 0;
    for (uint32_t i = 0; i < count; ++i)
        last_line = std::max(last_line, StatementPositionTable[2 * i] >> 8);
    SourceLineCount = (int32_t)last_line + 1;
    SourceLineFlagTable =
        static_cast<uint32_t*>(AllocSectionMemArrayZero(DictMemSection, SourceLineCount, (int32_t)sizeof(uint32_t)));
}

enum TreeMode { ROOT, BODY, INIT };

/* An operand that the node's shape gives and the writer never leaves empty
 * (an assignment's target, a call's callee, an operator's operand) is
 * missing: the phases after the reader take it as given. */
[[noreturn]] void missing_operand(int32_t code, int operand)
{
    char text[96];
    std::snprintf(text, sizeof text, "%sノードの第%dオペランドがない", Cif_NodeName[code], operand);
    damaged(__LINE__, text);
}

/* Maps a reference word of a node and stores the pointer in its place. */
void map_word(CILNode* n, int word, uint32_t kind)
{
    const uint32_t ref = (uint32_t)CIL_Word(n, word);
    CIL_SetWord(n, word, reinterpret_cast<uintptr_t>(kind ? MilGen_MapRefOfKind(ref, kind) : MilGen_MapRef(ref)));
}

void mark_referenced(DictSymbol* sym) { sym->StorageFlags &= ~(uint32_t)SYM_IS_NOT_REFERENCED_EXTERNAL; }

void resolve_node(CILNode* n, CILNode* parent)
{
    const int32_t code = CIL_Code(n);
    switch (code) {
    case CIL_FNCDF: {
        const uint32_t ref = (uint32_t)CIL_Word(n, 2);
        map_word(n, 2, CIF_FUNCTION);
        if (!CIL_Word(n, 2))
            damaged(__LINE__, "FNCDFノードが関数を指していない");
        MilGen_SetFunctionTree(n, ref);
        break;
    }
    case CIL_ENTRY:
    case CIL_ENTRYP: {
        const uint32_t ref = (uint32_t)CIL_Word(n, 2);
        map_word(n, 2, CIF_ENTRY);
        if (!CIL_Word(n, 2))
            damaged(__LINE__, "ENTRYノードが入口を指していない");
        if (code == CIL_ENTRY)
            MilGen_SetEntryNode(n, ref);
        else
            MilGen_SetEntryPNode(n, ref);
        break;
    }
    case CIL_ID: {
        const uint32_t ref = (uint32_t)CIL_Word(n, 4);
        map_word(n, 4, CIF_SYMBOL);
        auto* sym = reinterpret_cast<DictSymbol*>(CIL_Word(n, 4));
        if (!sym)
            damaged(__LINE__, "IDノードがシンボルを指していない");
        mark_referenced(sym);
        if (sym->TypeInfo & (TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER)) {
            uint32_t count = 0;
            uint32_t chain = MilGen_RecordWords(ref, &count)[14];
            if (!chain)
                damaged(271, "");
            for (uint32_t steps = 0; chain; ++steps) {
                if (steps > MilGen_MapCount(CIF_SYMBOL))
                    damaged(__LINE__, "メンバの親の連鎖が循環している");
                auto* owner = static_cast<DictSymbol*>(MilGen_MapRefOfKind(chain, CIF_SYMBOL));
                if (!owner)
                    break;
                mark_referenced(owner);
                chain = MilGen_RecordWords(chain, &count)[14];
            }
        }
        break;
    }
    case CIL_CNST:
        map_word(n, 4, CIF_CONST);
        break;
    case CIL_PARM:
        map_word(n, 4, CIF_SYMBOL);
        break;
    case CIL_INFO:
    case CIL_DIR_ID:
        map_word(n, 2, 0);
        map_word(n, 3, 0);
        break;
    case CIL_PRAGMA:
        map_word(n, 2, 0);
        break;
    case CIL_INITL:
    case CIL_INIT:
    case CIL_SINIT:
    case CIL_AINIT:
        if (!parent)
            MilGen_SetInitTree(n, (uint32_t)CIL_Word(n, code == CIL_INITL ? 2 : 4));
        break;
    default:
        break;
    }
}

/* The places of a tree that hold a node of a fixed kind: the statements of
 * a block, a branch, a loop's parts and a switch's body (a statement head or
 * a list of statements, as the front end and the back end's own unit writer
 * make them), a switch's case list, a call's argument list, the subscripts
 * of an index.  (The walk of a function checks its body is a block.)  The walks after the
 * reader take such a child as that kind (a list's first element, a label's
 * constant), and a child of another kind would be read through words it
 * does not have.  Operand 0 stands for the elements of a list; a runtime
 * routine's call takes a parameter list as well as an argument list. */
struct OperandRule {
    uint8_t parent, operand;
    uint8_t codes[5];
};
constexpr uint8_t kAny = 0xFF;
constexpr OperandRule kOperandRules[] = {
    {CIL_BLOCK, 1, {CIL_STMTH, CIL_OPLST, kAny, kAny, kAny}},
    {CIL_BLOCK, 2, {CIL_STMTH, CIL_OPLST, kAny, kAny, kAny}},
    {CIL_BLOCK, 3, {CIL_STMTH, CIL_OPLST, kAny, kAny, kAny}},
    {CIL_IF, 2, {CIL_STMTH, CIL_OPLST, kAny, kAny, kAny}},
    {CIL_IF, 3, {CIL_STMTH, CIL_OPLST, kAny, kAny, kAny}},
    {CIL_LOOP, 1, {CIL_LOOPH, kAny, kAny, kAny, kAny}},
    {CIL_LOOP, 2, {CIL_STMTH, CIL_OPLST, kAny, kAny, kAny}},
    {CIL_LOOP, 3, {CIL_LOOPE, kAny, kAny, kAny, kAny}},
    {CIL_LOOPH, 1, {CIL_STMTH, CIL_OPLST, kAny, kAny, kAny}},
    {CIL_LOOPE, 1, {CIL_STMTH, CIL_OPLST, kAny, kAny, kAny}},
    {CIL_LOOPE, 2, {CIL_ITRAT, kAny, kAny, kAny, kAny}},
    {CIL_SWITCH, 2, {CIL_CASEL, kAny, kAny, kAny, kAny}},
    {CIL_SWITCH, 3, {CIL_STMTH, CIL_OPLST, kAny, kAny, kAny}},
    {CIL_CASEL, 0, {CIL_CLAB, kAny, kAny, kAny, kAny}},
    {CIL_CLAB, 1, {CIL_CNST, kAny, kAny, kAny, kAny}},
    {CIL_FUNC, 1, {CIL_ARGL, CIL_PARML, kAny, kAny, kAny}},
    {CIL_SFUNC, 1, {CIL_ARGL, CIL_PARML, kAny, kAny, kAny}},
    {CIL_ARGL, 0, {CIL_ARG, kAny, kAny, kAny, kAny}},
    {CIL_HINDX, 2, {CIL_SUBSL, kAny, kAny, kAny, kAny}},
    {CIL_PPNT, 2, {CIL_ID, kAny, kAny, kAny, kAny}},
    {CIL_DOT, 2, {CIL_ID, kAny, kAny, kAny, kAny}},
    {CIL_INITL, 0, {CIL_INIT, CIL_INITL, CIL_SINIT, CIL_AINIT, CIL_IREPEAT}},
};

/* The operands that C gives a value: what is returned, both sides of an
 * assignment, the operands of an arithmetic, bitwise, shift or logical
 * operator and of a compare, an argument, a condition and a switch's
 * selector.  A call of void type (the one expression of C that is void
 * besides a cast to void, a conditional and a comma, none of which the
 * table lists), or a block of inline assembly (a call whose flags say so),
 * in one of them would be lowered to no value at all. */
constexpr uint32_t kCallIsAsmBlock = 1u << 2; /* word 4 of a call: the assembly block's number and size follow */

bool yields_no_value(const CILNode* n)
{
    const int32_t code = CIL_Code(n);
    if (code != CIL_FUNC && code != CIL_SFUNC)
        return false;
    return CKind(n) == ATTR_KIND_VOID || (code == CIL_FUNC && (Cw(n, 4) & kCallIsAsmBlock));
}
constexpr uint8_t kValueOperands[][2] = {
    {CIL_RETURN, 1 << 1}, {CIL_ASGN, 3 << 1},  {CIL_AADD, 3 << 1},  {CIL_ASUB, 3 << 1},   {CIL_AMUL, 3 << 1},
    {CIL_ADIV, 3 << 1},   {CIL_AMOD, 3 << 1},  {CIL_ABOR, 3 << 1},  {CIL_ABAND, 3 << 1},  {CIL_ABXOR, 3 << 1},
    {CIL_ASFTL, 3 << 1},  {CIL_ASFTR, 3 << 1}, {CIL_ADD, 3 << 1},   {CIL_SUB, 3 << 1},    {CIL_MUL, 3 << 1},
    {CIL_DIV, 3 << 1},    {CIL_MOD, 3 << 1},   {CIL_BAND, 3 << 1},  {CIL_BOR, 3 << 1},    {CIL_BXOR, 3 << 1},
    {CIL_SFTL, 3 << 1},   {CIL_SFTR, 3 << 1},  {CIL_MINUS, 1 << 1}, {CIL_BNOT, 1 << 1},   {CIL_NOT, 1 << 1},
    {CIL_COMP, 3 << 1},   {CIL_SCAND, 3 << 1}, {CIL_SCOR, 3 << 1},  {CIL_ARG, 1 << 1},    {CIL_IF, 1 << 1},
    {CIL_ITRAT, 1 << 1},  {CIL_SWITCH, 1 << 1},
};

void check_value_operand(int32_t parent, int operand, const CILNode* child)
{
    for (const auto& r : kValueOperands)
        if (r[0] == parent && (r[1] >> operand & 1) && yields_no_value(child)) {
            char text[128];
            std::snprintf(text, sizeof text, "%sノードの第%dオペランドが値を持たない呼出しである", Cif_NodeName[parent],
                          operand);
            damaged(__LINE__, text);
        }
}

void check_operand(int32_t parent, int operand, const CILNode* child)
{
    if (operand > 0)
        check_value_operand(parent, operand, child);
    for (const OperandRule& r : kOperandRules) {
        if (r.parent != parent || r.operand != operand)
            continue;
        for (uint8_t c : r.codes)
            if (c != kAny && c == CIL_Code(child))
                return;
        char text[128];
        std::snprintf(text, sizeof text, "%sノードの第%dオペランドが%sノードである", Cif_NodeName[parent], operand,
                      Cif_NodeName[CIL_Code(child)]);
        damaged(__LINE__, text);
    }
}

/* The qualifiers of a type (volatile, const, the X and Y memories, circular)
 * stand on names alone: the writers clear them on every other node.  A call
 * typed volatile would have its value moved to a temporary of its own type
 * without end (each a volatile place that takes it again). */
constexpr uint32_t kQualifierBits = (1u << 13) | (1u << 14) | (1u << 21) | (1u << 22) | (1u << 24);

/* Reads one node with its subtree; none for a NULL_MARKER or END_VAR. */
CILNode* read_node(Section& s, TreeMode mode, CILNode* parent, int depth)
{
    if (depth > kMaxTreeDepth)
        Back_FatalMessage(3028, std::to_string(kMaxTreeDepth).c_str());
    while (s.in_chunk == 0 && s.next && s.total > 0)
        s.step(726);
    if (s.in_chunk == 0 || s.total == 0)
        damaged(__LINE__, "CILの木の途中でセクションが終っている");
    if (s.in_chunk > s.total)
        damaged(__LINE__, "チャンクの項目数がセクションの項目数を超えている");
    --s.in_chunk;
    --s.total;
    const uint8_t code = *s.take(1);
    if (mode == ROOT) {
        if (code == CIL_FNCDF)
            mode = BODY;
        else if (code >= CIL_INITL && code <= CIL_AINIT)
            mode = INIT;
        else
            damaged(475, "");
    }
    if (code >= CIL_CODE_COUNT)
        damaged(484, "");
    const int32_t size = CIL_PayloadSizeTable[code];
    const uint8_t* payload = s.take((size_t)size - 1);
    if (code == CIL_NULL_MARKER || code == CIL_END_VAR)
        return nullptr;
    CILNode* n = mode == INIT ? CIL_NewStaticNode(code) : CIL_NewNode(code);
    uint8_t bytes[32] = {code};
    std::memcpy(bytes + 1, payload, (size_t)size - 1);
    for (int i = 0; i < size / 4; ++i)
        CIL_SetWord(n, i + 1, Bytes_Get32(bytes + 4 * i));
    resolve_node(n, parent);
    if ((code == CIL_FUNC || code == CIL_SFUNC) && (CHeader(n) & kQualifierBits)) {
        char text[96];
        std::snprintf(text, sizeof text, "%sノードの型に修飾子がある", Cif_NodeName[code]);
        damaged(__LINE__, text);
    }
    switch (CIL_ArityTable[code]) {
    case CIL_LEAF:
        break;
    case CIL_UNARY:
    case CIL_BINARY:
    case CIL_TERNARY:
        for (int i = 1; i < CIL_ArityTable[code]; ++i) {
            if (CILNode* c = read_node(s, mode, n, depth + 1)) {
                check_operand(code, i, c);
                CIL_SetOp(n, i, c);
                CIL_SetParent(c, n);
            } else if (!Cif_OperandMayBeEmpty(code, i)) {
                missing_operand(code, i);
            }
        }
        break;
    case CIL_LIST:
        while (CILNode* c = read_node(s, mode, n, depth + 1)) {
            check_operand(code, 0, c);
            CIL_ListAppend(n, c);
        }
        break;
    default:
        damaged(625, "arity取得時のnode_codeが不正");
    }
    if (code == CIL_SFUNC) {
        CILNode* callee = CIL_Op(n, 2);
        if (callee && CIL_Code(callee) == CIL_ID) {
            auto* sym = reinterpret_cast<DictSymbol*>(CIL_Word(callee, 4));
            if (Sym_Kind(sym) == KIND_FUNCTION && Sym_Class(sym) == CLASS_EXTERN_DECL)
                Sym_SetClass(sym, CLASS_STATIC);
        }
    }
    return n;
}

void read_trees(Section& s)
{
    while (s.total > 0) {
        if (s.in_chunk == 0) {
            s.step(726);
            continue;
        }
        read_node(s, ROOT, nullptr, 0);
    }
}

void read_section(const uint8_t* data, size_t size, uint32_t kind, uint32_t offset, uint32_t count)
{
    Section s{data, size, kind, count, 0, 0, 0, 0, 0};
    s.load_chunk(offset, __LINE__);
    if (s.in_chunk == 0)
        return;
    switch (kind) {
    case CIF_FILE_INFO:
        if (count != 1)
            damaged(__LINE__, "ファイル情報の項目数が1でない");
        read_file_info(s);
        break;
    case CIF_FUNCTION: read_functions(s); break;
    case CIF_ENTRY: read_entries(s); break;
    case CIF_SYMBOL: read_symbols(s); break;
    case CIF_NAME: read_names(s); break;
    case CIF_CONST: read_constants(s); break;
    case CIF_NOTHING: break;
    case CIF_DIMENSION: read_dimensions(s); break;
    case CIF_TREE: read_trees(s); break;
    case CIF_STMT_POSITION: read_positions(s); break;
    case CIF_RESERVED: break;
    default: damaged(1598, "");
    }
}

/* Every list the later phases walk ends within the records of its kind. */
void check_symbol_list(const DictSymbol* head, int depth, uint32_t& budget)
{
    if (depth > kMaxTreeDepth)
        damaged(__LINE__, "シンボルの入れ子が深すぎる");
    for (const DictSymbol* s = head; s; s = s->Next) {
        if (budget-- == 0)
            damaged(__LINE__, "シンボルのリストが循環している");
        if ((s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)) && Sym_Kind(s) != KIND_FUNCTION && Sym_Kind(s) != KIND_DEFINED)
            check_symbol_list(s->MemberList, depth + 1, budget);
    }
}

void check_function_tree(const FunctionRecord* f, std::vector<bool>& seen, int depth)
{
    if (depth > kMaxTreeDepth)
        damaged(__LINE__, "関数の入れ子が深すぎる");
    for (; f; f = f->NextDecl) {
        if ((size_t)f->FuncNo >= seen.size() || seen[(size_t)f->FuncNo])
            damaged(__LINE__, "関数の連鎖が循環している");
        seen[(size_t)f->FuncNo] = true;
        const uint32_t symbols = MilGen_MapCount(CIF_SYMBOL);
        for (const DictSymbol* list : {f->DeclParamList, f->StaticSymbolList, f->StaticInitSymbolList,
                                       f->ExternSymbolList, f->AutoSymbolList, f->TypeSymbolList, f->LabelSymbolList}) {
            uint32_t budget = symbols;
            check_symbol_list(list, 0, budget);
        }
        uint32_t entries = MilGen_MapCount(CIF_ENTRY);
        for (const DictEntry* e = f->FirstEntry; e; e = e->Next)
            if (entries-- == 0)
                damaged(__LINE__, "入口のリストが循環している");
        check_function_tree(f->FirstNested, seen, depth + 1);
    }
}

void check_constant_chains()
{
    if (!MilGen_FileInfo)
        return;
    for (const Csym* head : MilGen_FileInfo->Const) {
        uint32_t budget = MilGen_MapCount(CIF_CONST);
        for (const Csym* c = head; c; c = c->Next)
            if (budget-- == 0)
                damaged(__LINE__, "定数の連鎖が循環している");
    }
}

} // namespace

void CIF_ExchangeDoubleWords(const Csym* c, uint8_t* value, size_t n)
{
    if (Csym_Kind(c) == CSYM_AGGREGATE_LITERAL)
        return;
    const int32_t code = Csym_AttrCode(c);
    if (code != ATTR_FLOAT_8 && code != ATTR_COMPLEX_16)
        return;
    for (size_t at = 0; at + 8 <= n; at += 8)
        for (size_t i = 0; i < 4; ++i)
            std::swap(value[at + i], value[at + 4 + i]);
}

void CIF_ReadBuffer(const uint8_t* data, size_t size)
{
    MilGen_ResetMapState();
    MilGen_NumOfFunctions = 1;
    MilGen_FileInfo = nullptr;
    UnitSourceName = "";
    StatementPositionTable = nullptr;
    MilGen_StmtTable = nullptr;
    SourceLineFlagTable = nullptr;
    SourceLineCount = 0;
    unit_root = nullptr;
    FunctionRecord* const functions_before = Dict_LastFunction;
    DictEntry* const entries_before = Dict_LastEntry;
    DictName* const names_before = Dict_LastName;
    if (size < CIF_HEADER_BYTES)
        damaged(__LINE__, "ユニットファイルのヘッダが短い");
    MilGen_LanguageCode = Bytes_Get16(data + 2);
    const uint32_t n = Bytes_Get32(data + 12);
    const uint32_t table = Bytes_Get32(data + 16);
    if (n > 0 && (table > size || n > (size - table) / CIF_ENTRY_BYTES))
        damaged(__LINE__, "セクションテーブルがファイルの外にある");
    bool have_tree = false;
    uint32_t tree_entry = 0;
    bool kind_read[CIF_KIND_LIMIT + 1] = {};
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = data + table + (size_t)i * CIF_ENTRY_BYTES;
        const uint32_t kind = e[0];
        if (Bytes_Get32(e) >> 8 || kind < 1 || kind > CIF_KIND_LIMIT)
            damaged(__LINE__, "セクション種別が不正");
        const uint32_t offset = Bytes_Get32(e + 8), count = Bytes_Get32(e + 12);
        if (kind == CIF_FUNCTION)
            MilGen_NumOfFunctions = count ? (int32_t)count : 1;
        if (offset == 0)
            continue;
        if (kind == CIF_TREE && n >= 2) {
            have_tree = true;
            tree_entry = i;
            continue;
        }
        if (kind == CIF_NOTHING || count == 0)
            continue;
        /* every item takes at least four bytes of the file */
        if (count > size / 4)
            damaged(__LINE__, "セクションの項目数がファイルの大きさを超えている");
        if (kind_read[kind])
            damaged(__LINE__, "同じ種別のセクションが二つある");
        kind_read[kind] = true;
        if (kind != CIF_TREE)
            MilGen_InitOrdinalMap(kind, count);
        read_section(data, size, kind, offset, count);
    }
    if (have_tree) {
        const uint8_t* e = data + table + (size_t)tree_entry * CIF_ENTRY_BYTES;
        const uint32_t count = Bytes_Get32(e + 12);
        if (count > size / 4)
            damaged(__LINE__, "セクションの項目数がファイルの大きさを超えている");
        if (count)
            read_section(data, size, CIF_TREE, Bytes_Get32(e + 8), count);
    }
    if ((int32_t)MilGen_MapCount(CIF_FUNCTION) > MilGen_NumOfFunctions)
        MilGen_NumOfFunctions = (int32_t)MilGen_MapCount(CIF_FUNCTION);
    MilGen_UnitFirstFunction = functions_before ? functions_before->next_dict : Dict_FirstFunction;
    MilGen_UnitFirstEntry = entries_before ? entries_before->next_dict : Dict_FirstEntry;
    MilGen_UnitFirstName = names_before ? names_before->Next : Dict_FirstName;
    MilGen_ResolveUnitRefs();
    if (unit_root) {
        std::vector<bool> seen(MilGen_MapCount(CIF_FUNCTION), false);
        check_function_tree(unit_root, seen, 0);
    }
    check_constant_chains();
}

void CIF_Read(const char* unit_file_name)
{
    CreateMemSection(&MapMemSection, "&MapMemSection");
    /* the whole file, through the shared unit-file handle */
    const std::string host = Plat_HostPath(unit_file_name ? unit_file_name : "");
    if (host.empty() || Plat_IsDirectory(host.c_str()))
        Back_FatalMessage(3300, unit_file_name);
    CifFile_Open(host.c_str(), "rb");
    if (!CifFile_IsOpen())
        Back_FatalMessage(3300, unit_file_name);
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    for (size_t n; (n = CifFile_Read(block, sizeof block)) > 0;)
        bytes.insert(bytes.end(), block, block + n);
    CifFile_Close();
    CIF_ReadBuffer(bytes.data(), bytes.size());
    DeleteMemSection(MapMemSection);
    MapMemSection = nullptr;
    MilGen_ResetMapState();
}
