/*
 * The ordinal maps of the unit reader and the resolution of the CifRef words
 * of every dictionary record into pointers.  A reference whose ordinal is not
 * below its section's count, or that names a record of another kind than its
 * field holds, is a damaged unit.
 */
#include "MilGen/map_mgr.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"

extern MemSection* MapMemSection;

namespace {

struct OrdinalTable {
    uint32_t count;
    void** records;
    const uint32_t** words;
    uint32_t* word_counts;
};

OrdinalTable tables[CIF_KIND_LIMIT + 1];

[[noreturn]] void map_error(int line, const char* text)
{
    MilGen_ReaderError(__FILE__, line, text);
    LogicalError(__FILE__, line, 1, text, nullptr); /* a hook that returns still ends the run */
}

bool has_table(uint32_t kind) { return (kind >= 1 && kind <= 6) || kind == 8; }

OrdinalTable* table_of_ref(uint32_t ref, int line)
{
    const uint32_t kind = CifRef_Kind(ref);
    if (kind == CIF_STMT_POSITION)
        map_error(line, "ポインタへの変換ができない");
    if (!has_table(kind))
        return nullptr;
    OrdinalTable* t = &tables[kind];
    if (CifRef_Ordinal(ref) >= t->count || !t->records[CifRef_Ordinal(ref)])
        map_error(line, "maxを超えた");
    return t;
}

} // namespace

void MilGen_InitOrdinalMap(uint32_t kind, uint32_t count)
{
    if (kind == CIF_NOTHING || (kind >= 10 && kind <= CIF_KIND_LIMIT))
        return;
    if (!has_table(kind))
        map_error(__LINE__, "");
    OrdinalTable* t = &tables[kind];
    t->count = count;
    t->records = static_cast<void**>(AllocSectionMemArrayZero(MapMemSection, (int32_t)count + 1, (int32_t)sizeof(void*)));
    t->words = static_cast<const uint32_t**>(
        AllocSectionMemArrayZero(MapMemSection, (int32_t)count + 1, (int32_t)sizeof(uint32_t*)));
    t->word_counts =
        static_cast<uint32_t*>(AllocSectionMemArrayZero(MapMemSection, (int32_t)count + 1, (int32_t)sizeof(uint32_t)));
}

void MilGen_RegisterRecord(uint32_t kind, uint32_t ordinal, void* record, const uint32_t* words, uint32_t word_count)
{
    if (!has_table(kind))
        map_error(__LINE__, "map-mgrできないSEC-IDである");
    OrdinalTable* t = &tables[kind];
    if (ordinal >= t->count)
        map_error(__LINE__, "maxを超えた");
    t->records[ordinal] = record;
    t->words[ordinal] = words;
    t->word_counts[ordinal] = word_count;
    if (kind == CIF_FUNCTION && ordinal == 0)
        unit_root = static_cast<FunctionRecord*>(record);
}

void* MilGen_MapRef(uint32_t ref)
{
    OrdinalTable* t = table_of_ref(ref, __LINE__);
    return t ? t->records[CifRef_Ordinal(ref)] : nullptr;
}

void* MilGen_MapRefOfKind(uint32_t ref, uint32_t kind)
{
    const uint32_t k = CifRef_Kind(ref);
    if (has_table(k) && k != kind)
        map_error(__LINE__, "参照先の辞書の種別が違う");
    return MilGen_MapRef(ref);
}

const uint32_t* MilGen_RecordWords(uint32_t ref, uint32_t* word_count)
{
    OrdinalTable* t = table_of_ref(ref, __LINE__);
    *word_count = t ? t->word_counts[CifRef_Ordinal(ref)] : 0;
    return t ? t->words[CifRef_Ordinal(ref)] : nullptr;
}

uint32_t MilGen_MapCount(uint32_t kind) { return has_table(kind) ? tables[kind].count : 0; }

void MilGen_SetFunctionTree(CILNode* node, uint32_t ref)
{
    if (CifRef_Kind(ref) != CIF_FUNCTION)
        map_error(__LINE__, "func辞書か?");
    static_cast<FunctionRecord*>(MilGen_MapRef(ref))->FuncTree = node;
}

void MilGen_SetEntryNode(CILNode* node, uint32_t ref)
{
    if (CifRef_Kind(ref) != CIF_ENTRY)
        map_error(__LINE__, "entry辞書か?");
    static_cast<DictEntry*>(MilGen_MapRef(ref))->EntryNode = node;
}

void MilGen_SetEntryPNode(CILNode* node, uint32_t ref)
{
    if (CifRef_Kind(ref) != CIF_ENTRY)
        map_error(__LINE__, "entry辞書か?");
    static_cast<DictEntry*>(MilGen_MapRef(ref))->EntryPNode = node;
}

void MilGen_SetInitTree(CILNode* node, uint32_t ref)
{
    if (CifRef_Kind(ref) == CIF_SYMBOL)
        static_cast<DictSymbol*>(MilGen_MapRef(ref))->Init_CIL_Tree = node;
    else if (CifRef_Kind(ref) == CIF_CONST)
        static_cast<Csym*>(MilGen_MapRef(ref))->Init_IL_Tree = node;
}

namespace {

template <class T> T* ref_of(uint32_t word, uint32_t kind) { return static_cast<T*>(MilGen_MapRefOfKind(word, kind)); }

void resolve_file_info()
{
    if (tables[CIF_FILE_INFO].count == 0 || !tables[CIF_FILE_INFO].records[0])
        return;
    auto* info = static_cast<CifFileInfo*>(tables[CIF_FILE_INFO].records[0]);
    const uint32_t* w = tables[CIF_FILE_INFO].words[0];
    for (int i = 0; i < 7; ++i)
        info->Const[i] = ref_of<Csym>(w[7 + i], CIF_CONST);
}

/* The entries of assembly blocks are not in the chain of defined functions:
 * each is compiled where it stands in the chain of source order (item word
 * 36), behind the function or block before it.  A block is spliced into the
 * compile order once; one that is also a defined function (the unit root,
 * or in a chain of declared or nested functions) or that two source-order
 * chains reach would be linked behind itself, and the compile order would
 * run without end, or a block would be lost. */
void splice_asm_entries(const OrdinalTable& t)
{
    std::unordered_map<const FunctionRecord*, const uint32_t*> words;
    for (uint32_t i = 0; i < t.count; ++i)
        if (t.records[i])
            words[static_cast<const FunctionRecord*>(t.records[i])] = t.words[i];
    if (unit_root && (unit_root->Flags4 & FR4_PSEUDO_ONLY))
        map_error(__LINE__, "ユニットの根がアセンブラブロックの項目になっている");
    for (uint32_t i = 0; i < t.count; ++i) {
        const auto* f = static_cast<const FunctionRecord*>(t.records[i]);
        if (!f)
            continue;
        for (const FunctionRecord* g : {f->NextDecl, f->FirstNested})
            if (g && (g->Flags4 & FR4_PSEUDO_ONLY))
                map_error(__LINE__, "アセンブラブロックの項目が関数の連鎖にある");
    }
    std::unordered_map<const FunctionRecord*, bool> placed;
    for (uint32_t i = 0; i < t.count; ++i) {
        auto* f = static_cast<FunctionRecord*>(t.records[i]);
        if (!f || (f->Flags4 & FR4_PSEUDO_ONLY))
            continue;
        FunctionRecord* at = f;
        for (uint32_t guard = 0; guard < t.count; ++guard) {
            auto* next = ref_of<FunctionRecord>(words[at][36], CIF_FUNCTION);
            if (!next || !(next->Flags4 & FR4_PSEUDO_ONLY) || next == f)
                break;
            if (placed[next])
                map_error(__LINE__, "アセンブラブロックの項目がソース順の連鎖に二度ある");
            placed[next] = true;
            next->NextCompile = at->NextCompile;
            at->NextCompile = next;
            at = next;
        }
    }
}

void resolve_functions()
{
    const OrdinalTable& t = tables[CIF_FUNCTION];
    for (uint32_t i = 0; i < t.count; ++i) {
        auto* f = static_cast<FunctionRecord*>(t.records[i]);
        const uint32_t* w = t.words[i];
        if (!f)
            continue;
        f->NextDecl = ref_of<FunctionRecord>(w[3], CIF_FUNCTION);
        f->NextCompile = f->NextDecl;
        f->FirstNested = ref_of<FunctionRecord>(w[4], CIF_FUNCTION);
        f->Related = ref_of<FunctionRecord>(w[5], CIF_FUNCTION);
        f->Symbol = ref_of<DictSymbol>(w[6], CIF_SYMBOL);
        f->ReturnSymbol = ref_of<DictSymbol>(w[7], CIF_SYMBOL);
        f->DeclParamList = ref_of<DictSymbol>(w[8], CIF_SYMBOL);
        f->StaticSymbolList = ref_of<DictSymbol>(w[9], CIF_SYMBOL);
        f->StaticInitSymbolList = ref_of<DictSymbol>(w[10], CIF_SYMBOL);
        f->ExternSymbolList = ref_of<DictSymbol>(w[11], CIF_SYMBOL);
        f->AutoSymbolList = ref_of<DictSymbol>(w[12], CIF_SYMBOL);
        f->TypeSymbolList = ref_of<DictSymbol>(w[13], CIF_SYMBOL);
        f->LabelSymbolList = ref_of<DictSymbol>(w[14], CIF_SYMBOL);
        f->FirstEntry = ref_of<DictEntry>(w[15], CIF_ENTRY);
        f->Related2 = ref_of<FunctionRecord>(w[16], CIF_FUNCTION);
        f->OptionConst = ref_of<Csym>(w[21], CIF_CONST);
        f->ItemSymbol92 = ref_of<DictSymbol>(w[23], CIF_SYMBOL);
        /* The item's second flag word is the function's attribute word
         * (interrupt, bank and register-save attributes); an interrupt
         * function with a stack of its own names it as a symbol plus an
         * offset or as a constant. */
        f->RegAttrFlags = w[2];
        const uint32_t stack_kind = (w[2] >> FRA_INT_STACK_KIND_SHIFT) & 7u;
        if (stack_kind == 1) {
            f->IntStackSymbol = ref_of<DictSymbol>(w[30], CIF_SYMBOL);
            f->IntStackValue = (int32_t)w[31];
        } else if (stack_kind == 2) {
            f->IntStackValue = (int32_t)w[30];
        }
        for (int32_t p = 0; p < f->NumOfParams; ++p)
            f->DefParams[p] = ref_of<DictSymbol>(w[44 + p], CIF_SYMBOL);
        if (f->OptionConst && Csym_Type(f->OptionConst) == ATTR_KIND_STRING) {
            f->OwnOptions.text = reinterpret_cast<const char*>(f->OptionConst->ConstValue);
            f->Options = &f->OwnOptions;
        }
        /* a block of assembly text between functions has an entry of its own,
         * which only pseudo-code generation sees; the align4 mode of a
         * function's pragma rides in the same word */
        if (w[2] & FR_ITEM_ASM_ENTRY)
            f->Flags4 |= FR4_PSEUDO_ONLY;
        f->Flags4 = (f->Flags4 & ~FR4_ALIGN4_MASK) | (w[2] & FR4_ALIGN4_MASK);
    }
    splice_asm_entries(t);
}

void resolve_entries()
{
    const OrdinalTable& t = tables[CIF_ENTRY];
    for (uint32_t i = 0; i < t.count; ++i) {
        auto* e = static_cast<DictEntry*>(t.records[i]);
        const uint32_t* w = t.words[i];
        if (!e)
            continue;
        e->Next = ref_of<DictEntry>(w[1], CIF_ENTRY);
        e->Function = ref_of<FunctionRecord>(w[2], CIF_FUNCTION);
        e->EntrySymbol = ref_of<DictSymbol>(w[3], CIF_SYMBOL);
        e->ReturnSymbol = ref_of<DictSymbol>(w[4], CIF_SYMBOL);
        for (int32_t p = 0; p < e->NumOfParams; ++p)
            e->Params[p] = ref_of<DictSymbol>(w[6 + p], CIF_SYMBOL);
    }
}

void resolve_symbols()
{
    const OrdinalTable& t = tables[CIF_SYMBOL];
    for (uint32_t i = 0; i < t.count; ++i) {
        auto* s = static_cast<DictSymbol*>(t.records[i]);
        const uint32_t* w = t.words[i];
        if (!s)
            continue;
        const uint32_t flags = w[2] & 0xFF;
        s->Array = ref_of<ArrayDict>(w[8], CIF_DIMENSION);
        if (flags & 0x20)
            s->SymbolForTotalSize = ref_of<DictSymbol>(w[11], CIF_SYMBOL);
        s->Next = ref_of<DictSymbol>(w[13], CIF_SYMBOL);
        s->Parent = ref_of<DictSymbol>(w[14], CIF_SYMBOL);
        auto* name = ref_of<DictName>(w[15], CIF_NAME);
        s->Ident = name ? &name->Ident : nullptr;
        const int32_t kind = Sym_Kind(s);
        switch (kind) {
        case KIND_FUNCTION:
            s->Func = ref_of<FunctionRecord>(w[16], CIF_FUNCTION);
            s->ChildFunc = ref_of<DictSymbol>(w[17], CIF_SYMBOL);
            break;
        case KIND_ENTRY:
            s->Entry = ref_of<DictEntry>(w[16], CIF_ENTRY);
            break;
        case KIND_OBJECT:
        case KIND_PARAMETER:
        case KIND_FUNC_RETURN:
        case KIND_TYPE_MEMBER:
            if (s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION))
                s->MemberList = ref_of<DictSymbol>(w[17], CIF_SYMBOL);
            if (flags & 0x40)
                s->StringPointerLengthSymbol = ref_of<DictSymbol>(w[16], CIF_SYMBOL);
            break;
        case KIND_DEFINED:
            s->DefinedSymbol = ref_of<DictSymbol>(w[17], CIF_SYMBOL);
            break;
        default:
            break;
        }
        if ((Sym_Type(s) == 6 && w[0] == 0xFFFFFFFFu) || Sym_DeclaredType(s) == 10)
            s->MemberList = ref_of<DictSymbol>(w[17], CIF_SYMBOL);
    }
}

/* The symbols reached from a symbol: the next of its list and, for a
 * structure or union, its first member, as the walks of the symbol lists
 * take them (a function's or a defined symbol's word of the member list
 * names a child function or the symbol it is defined as).  The front end's
 * lists end and a member list never leads back to a symbol above it; a
 * damaged link that closes a circle, in any list (a function's own symbol
 * and its return value's are lists of their own), would have every walk of
 * it run without end.  A depth-first search over both links, each symbol
 * entered once. */
void check_symbol_links()
{
    const OrdinalTable& t = tables[CIF_SYMBOL];
    enum : uint8_t { kUnseen, kOnPath, kDone };
    std::unordered_map<const DictSymbol*, uint8_t> state;
    state.reserve(t.count);
    auto links = [](const DictSymbol* s, int which) -> const DictSymbol* {
        if (which == 0)
            return s->Next;
        const bool aggregate = (s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)) && Sym_Kind(s) != KIND_FUNCTION &&
                               Sym_Kind(s) != KIND_DEFINED;
        return aggregate ? s->MemberList : nullptr;
    };
    struct Frame {
        const DictSymbol* symbol;
        int next_link;
    };
    std::vector<Frame> path;
    for (uint32_t i = 0; i < t.count; ++i) {
        const auto* root = static_cast<const DictSymbol*>(t.records[i]);
        if (!root || state[root] != kUnseen)
            continue;
        state[root] = kOnPath;
        path.push_back({root, 0});
        while (!path.empty()) {
            Frame& f = path.back();
            if (f.next_link == 2) {
                state[f.symbol] = kDone;
                path.pop_back();
                continue;
            }
            const DictSymbol* to = links(f.symbol, f.next_link++);
            if (!to)
                continue;
            uint8_t& st = state[to];
            if (st == kOnPath)
                map_error(__LINE__, "シンボルの連鎖が循環している");
            if (st == kUnseen) {
                st = kOnPath;
                path.push_back({to, 0});
            }
        }
    }
}

void resolve_constants()
{
    const OrdinalTable& t = tables[CIF_CONST];
    for (uint32_t i = 0; i < t.count; ++i) {
        auto* c = static_cast<Csym*>(t.records[i]);
        const uint32_t* w = t.words[i];
        if (!c)
            continue;
        c->Next = ref_of<Csym>(w[3], CIF_CONST);
        c->BaseSymbol = ref_of<DictSymbol>(w[7], CIF_SYMBOL);
    }
}

void resolve_dimensions()
{
    const OrdinalTable& t = tables[CIF_DIMENSION];
    for (uint32_t i = 0; i < t.count; ++i) {
        auto* a = static_cast<ArrayDict*>(t.records[i]);
        const uint32_t* w = t.words[i];
        if (!a)
            continue;
        a->ArrayDescriptorSymbol = ref_of<DictSymbol>(w[0], CIF_SYMBOL);
        /* a virtual origin or a multiplier that the flags make a variable
         * goes into the index expression as that variable: one the record
         * does not name cannot be reached (an upper bound may stay unnamed:
         * an assumed size) */
        if ((a->Flags & 1) && !ref_of<DictSymbol>(w[2], CIF_SYMBOL))
            map_error(__LINE__, "配列の仮想原点の変数がない");
        if (a->Flags & 1)
            a->RelativeVirtualOrigin = reinterpret_cast<intptr_t>(ref_of<DictSymbol>(w[2], CIF_SYMBOL));
        if (a->Flags & 2)
            a->TotalNumOfElems = reinterpret_cast<intptr_t>(ref_of<DictSymbol>(w[3], CIF_SYMBOL));
        for (int32_t d = 0; d < a->NumOfDims; ++d) {
            const uint32_t* e = w + 5 + 5 * d;
            ArrayDimension& dim = a->Dims[d];
            if ((dim.Flags & 1) && !ref_of<DictSymbol>(e[1], CIF_SYMBOL))
                map_error(__LINE__, "配列の次元の乗数の変数がない");
            if (dim.Flags & 1)
                dim.Multiplier = reinterpret_cast<intptr_t>(ref_of<DictSymbol>(e[1], CIF_SYMBOL));
            if (dim.Flags & 2)
                dim.UpperBound = reinterpret_cast<intptr_t>(ref_of<DictSymbol>(e[2], CIF_SYMBOL));
            if (dim.Flags & 4)
                dim.LowerBound = reinterpret_cast<intptr_t>(ref_of<DictSymbol>(e[3], CIF_SYMBOL));
            if (dim.Flags & 6)
                dim.ExtentSize = reinterpret_cast<intptr_t>(ref_of<DictSymbol>(e[4], CIF_SYMBOL));
        }
    }
}

/* The unit's integer constants of the four common ATTR codes are entered into
 * the constant tables, so that a lookup finds them instead of making new ones. */
void hash_integer_constants()
{
    if (!MilGen_FileInfo)
        return;
    const uint32_t limit = tables[CIF_CONST].count;
    uint32_t steps = 0;
    for (Csym* c = MilGen_FileInfo->Const[0]; c; c = c->Next) {
        if (++steps > limit)
            map_error(__LINE__, "定数の連鎖が循環している");
        const int32_t code = Csym_AttrCode(c);
        if ((code == 5 || code == 6 || code == 8 || code == 18) && c->ByteSize >= (code == 5 || code == 6 ? 4 : 8))
            Dict_MoveCsymHash(c);
    }
}

} // namespace

void MilGen_ResolveUnitRefs(void)
{
    resolve_file_info();
    resolve_functions();
    resolve_entries();
    resolve_symbols();
    check_symbol_links();
    resolve_constants();
    hash_integer_constants();
    resolve_dimensions();
}

void MilGen_ResetMapState(void)
{
    for (OrdinalTable& t : tables)
        t = OrdinalTable{};
}
