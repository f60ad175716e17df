/*
 * The unit file as the back end writes it: the header, a section table of
 * sixteen entries and one chunk per section kind 1 to 16, each item laid out
 * field by field in little-endian words exactly where the unit reader takes
 * it from.  Every pointer to a dictionary record becomes a reference (the
 * record's ordinal in its table, shifted by eight, and the table's kind); the
 * ordinals are the positions in the dictionary's lists, so the records of the
 * unit that was read keep theirs and the records made since follow them.  The
 * file is built in memory, written under a temporary name and renamed only
 * when complete.
 */
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/phase_timer.h"
#include "CIL_Tree/cil_mgr.h"
#include "Debugger/mil_to_cil.h"
#include "Dict/dict_mgr.h"
#include "MilGen/cif_unit.h"
#include "platform/fs.h"

namespace {

const char* const kSource = "Debugger/cif_write";

[[noreturn]] void write_error(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

/* The bytes of the file being built. */
struct Bytes {
    std::vector<uint8_t> b;
    size_t size() const { return b.size(); }
    void u8(uint32_t v) { b.push_back((uint8_t)v); }
    void u16(uint32_t v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v);
        u16(v >> 16);
    }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
    void raw(const void* p, size_t n)
    {
        const auto* q = static_cast<const uint8_t*>(p);
        b.insert(b.end(), q, q + n);
    }
    void set32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
    }
};

/* Record pointer -> its reference, over every table the file holds. */
class References {
public:
    void add(const void* record, uint32_t kind, uint32_t ordinal)
    {
        if (record)
            refs_.emplace(record, Cif_Ref(kind, ordinal));
    }
    /* A record the file does not hold: a field that names it holds none. */
    void omit(const void* record) { omitted_.insert(record); }
    /* The reference of a record that a field of one kind holds; 0 for none. */
    uint32_t of(const void* record, uint32_t kind, int line) const
    {
        if (!record || omitted_.count(record))
            return 0;
        const auto found = refs_.find(record);
        if (found == refs_.end() || Cif_RefKind(found->second) != kind)
            write_error(line, "参照先の辞書レコードが見つからない");
        return found->second;
    }
    /* The reference of a record of any kind. */
    uint32_t any(const void* record, int line) const
    {
        if (!record)
            return 0;
        const auto found = refs_.find(record);
        if (found == refs_.end())
            write_error(line, "参照先の辞書レコードが見つからない");
        return found->second;
    }

private:
    std::unordered_map<const void*, uint32_t> refs_;
    std::unordered_set<const void*> omitted_;
};

/* The tables of the file, in ordinal order. */
struct Tables {
    std::vector<FunctionRecord*> functions;
    std::vector<DictEntry*> entries;
    std::vector<DictSymbol*> symbols;
    std::vector<const DictIdent*> names; /* the first ones are the unit's name records */
    std::vector<uint32_t> name_attributes;
    std::vector<Csym*> constants;
    std::vector<ArrayDict*> arrays;
    References refs;
};

void collect_tables(Tables& t)
{
    if (MilGen_FileInfo)
        t.refs.add(MilGen_FileInfo, CIF_FILE_INFO, 0);
    for (FunctionRecord* f = MilGen_UnitFirstFunction; f; f = f->next_dict) {
        /* A function the unit only declares (a record of number 0 that the
         * back end made for a routine it calls, or for a function of another
         * unit that inlining brought in) is a function symbol of no record in
         * the file, as the front end writes such a function: the file's
         * function numbers are those of the root and the defined functions. */
        if (f != MilGen_UnitFirstFunction && f->FuncNo == 0) {
            t.refs.omit(f);
            continue;
        }
        t.refs.add(f, CIF_FUNCTION, (uint32_t)t.functions.size());
        t.functions.push_back(f);
    }
    for (DictEntry* e = MilGen_UnitFirstEntry; e; e = e->next_dict) {
        t.refs.add(e, CIF_ENTRY, (uint32_t)t.entries.size());
        t.entries.push_back(e);
    }
    for (DictName* n = MilGen_UnitFirstName; n; n = n->Next) {
        t.refs.add(n, CIF_NAME, (uint32_t)t.names.size());
        t.refs.add(&n->Ident, CIF_NAME, (uint32_t)t.names.size());
        t.names.push_back(&n->Ident);
        t.name_attributes.push_back(n->Attribute);
    }
    for (DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict) {
        t.refs.add(s, CIF_SYMBOL, (uint32_t)t.symbols.size());
        t.symbols.push_back(s);
    }
    /* identifiers made by the back end get name records of their own */
    std::unordered_map<const void*, bool> known;
    for (const DictIdent* n : t.names)
        known[n] = true;
    for (DictSymbol* s : t.symbols)
        if (s->Ident && !known[s->Ident]) {
            known[s->Ident] = true;
            t.refs.add(s->Ident, CIF_NAME, (uint32_t)t.names.size());
            t.names.push_back(s->Ident);
            t.name_attributes.push_back(0);
        }
    for (Csym* c = Dict_FirstCsym; c; c = c->next_csym) {
        t.refs.add(c, CIF_CONST, (uint32_t)t.constants.size());
        t.constants.push_back(c);
    }
    /* dimension descriptors have no list of their own: those of the symbols */
    std::unordered_map<const void*, bool> seen;
    for (DictSymbol* s : t.symbols)
        if (s->Array && !seen[s->Array]) {
            seen[s->Array] = true;
            t.refs.add(s->Array, CIF_DIMENSION, (uint32_t)t.arrays.size());
            t.arrays.push_back(s->Array);
        }
}

/* A section: its chunk record, its items, then the chunk record and the
 * section's table entry completed. */
class SectionWriter {
public:
    SectionWriter(Bytes& out, uint32_t kind, int32_t item_size) : out_(out), kind_(kind), item_size_(item_size)
    {
        chunk_ = out_.size();
        out_.u8(kind);
        out_.zeros(CIFB_CHUNK - 1);
    }
    void item() { ++count_; }
    void finish()
    {
        const size_t entry = CIFB_TABLE_OFFSET + (size_t)(kind_ - 1) * CIFB_ENTRY;
        out_.set32(chunk_ + 4, (uint32_t)(out_.size() - chunk_ - CIFB_CHUNK));
        out_.set32(chunk_ + 12, count_);
        out_.set32(chunk_ + 16, (uint32_t)item_size_);
        out_.set32(entry + 8, (uint32_t)chunk_);
        out_.set32(entry + 12, count_);
        out_.set32(entry + 16, (uint32_t)item_size_);
    }

private:
    Bytes& out_;
    uint32_t kind_;
    int32_t item_size_;
    size_t chunk_ = 0;
    uint32_t count_ = 0;
};

void write_file_info(Bytes& out, const Tables& t, int32_t temp_base)
{
    SectionWriter s(out, CIF_FILE_INFO, 136);
    uint8_t item[CIFB_FILE_INFO] = {};
    if (MilGen_FileInfo)
        std::memcpy(item, MilGen_FileInfo->Item, sizeof item);
    Csym* chains[7] = {};
    if (MilGen_FileInfo)
        std::memcpy(chains, MilGen_FileInfo->Const, sizeof chains);
    /* constants made since the unit was read joined the unit's chains */
    if (Dict_CurrentUnit) {
        if (Dict_CurrentUnit->int_csym_chain)
            chains[0] = Dict_CurrentUnit->int_csym_chain;
        if (Dict_CurrentUnit->float_csym_chain)
            chains[3] = Dict_CurrentUnit->float_csym_chain;
        if (Dict_CurrentUnit->string_csym_chain)
            chains[4] = Dict_CurrentUnit->string_csym_chain;
        if (Dict_CurrentUnit->aggregate_csym_chain)
            chains[6] = Dict_CurrentUnit->aggregate_csym_chain;
    }
    const size_t start = out.size();
    out.raw(item, sizeof item);
    for (int i = 0; i < 7; ++i)
        out.set32(start + CIF_FI_CONST_INT + 4 * (size_t)i, t.refs.of(chains[i], CIF_CONST, __LINE__));
    /* statement positions are not written: the trees carry no statement numbers */
    out.set32(start + CIF_FI_STATEMENTS, 0);
    out.set32(start + CIF_FI_TEMP_BASE, (uint32_t)temp_base);
    const std::string name = UnitSourceName ? UnitSourceName : "";
    if (name.size() > 0x7FFF)
        write_error(__LINE__, "ソースファイル名が長すぎる");
    out.b[start + CIF_FI_NAME_LENGTH] = (uint8_t)name.size();
    out.b[start + CIF_FI_NAME_LENGTH + 1] = (uint8_t)(name.size() >> 8);
    out.raw(name.data(), name.size());
    s.item();
    s.finish();
}

void write_functions(Bytes& out, const Tables& t)
{
    SectionWriter s(out, CIF_FUNCTION, -1);
    const References& r = t.refs;
    for (const FunctionRecord* f : t.functions) {
        uint32_t w[CIFB_FUNCTION_ITEM / 4];
        std::memcpy(w, f->ItemWords, sizeof w);
        w[0] = (uint32_t)f->FuncNo;
        w[3] = r.of(f->NextDecl, CIF_FUNCTION, __LINE__);
        w[4] = r.of(f->FirstNested, CIF_FUNCTION, __LINE__);
        w[5] = r.of(f->Related, CIF_FUNCTION, __LINE__);
        w[16] = r.of(f->Related2, CIF_FUNCTION, __LINE__);
        const DictSymbol* symbols[] = {f->Symbol,           f->ReturnSymbol,         f->DeclParamList,
                                       f->StaticSymbolList, f->StaticInitSymbolList, f->ExternSymbolList,
                                       f->AutoSymbolList,   f->TypeSymbolList,       f->LabelSymbolList};
        for (int i = 0; i < 9; ++i)
            w[6 + i] = r.of(symbols[i], CIF_SYMBOL, __LINE__);
        w[15] = r.of(f->FirstEntry, CIF_ENTRY, __LINE__);
        w[21] = r.of(f->OptionConst, CIF_CONST, __LINE__);
        w[23] = r.of(f->ItemSymbol92, CIF_SYMBOL, __LINE__);
        const int32_t params = f->DefParams ? f->NumOfParams : 0;
        w[43] = (uint32_t)params;
        for (uint32_t word : w)
            out.u32(word);
        for (int32_t p = 0; p < params; ++p)
            out.u32(r.of(f->DefParams[p], CIF_SYMBOL, __LINE__));
        s.item();
    }
    s.finish();
}

void write_entries(Bytes& out, const Tables& t)
{
    SectionWriter s(out, CIF_ENTRY, -1);
    const References& r = t.refs;
    for (const DictEntry* e : t.entries) {
        const int32_t params = e->Params ? e->NumOfParams : 0;
        out.u32(e->Word0);
        out.u32(r.of(e->Next, CIF_ENTRY, __LINE__));
        out.u32(r.of(e->Function, CIF_FUNCTION, __LINE__));
        out.u32(r.of(e->EntrySymbol, CIF_SYMBOL, __LINE__));
        out.u32(r.of(e->ReturnSymbol, CIF_SYMBOL, __LINE__));
        out.u32((uint32_t)params);
        for (int32_t p = 0; p < params; ++p)
            out.u32(r.of(e->Params[p], CIF_SYMBOL, __LINE__));
        s.item();
    }
    s.finish();
}

/* Words 16 and 17 of a symbol item: references chosen by the symbol's kind,
 * the reader's choice reversed. */
void symbol_links(const DictSymbol* sym, const References& r, uint32_t& w16, uint32_t& w17)
{
    w16 = w17 = 0;
    const uint32_t flags = sym->SymbolFlags & 0xFF;
    switch (Sym_Kind(sym)) {
    case KIND_FUNCTION:
        w16 = r.of(sym->Func, CIF_FUNCTION, __LINE__);
        w17 = r.of(sym->ChildFunc, CIF_SYMBOL, __LINE__);
        break;
    case KIND_ENTRY:
        w16 = r.of(sym->Entry, CIF_ENTRY, __LINE__);
        break;
    case KIND_OBJECT:
    case KIND_PARAMETER:
    case KIND_FUNC_RETURN:
    case KIND_TYPE_MEMBER:
        if (sym->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION))
            w17 = r.of(sym->MemberList, CIF_SYMBOL, __LINE__);
        if (flags & 0x40)
            w16 = r.of(sym->StringPointerLengthSymbol, CIF_SYMBOL, __LINE__);
        break;
    case KIND_DEFINED:
        w17 = r.of(sym->DefinedSymbol, CIF_SYMBOL, __LINE__);
        break;
    default:
        break;
    }
    if ((Sym_Type(sym) == 6 && sym->Attribute == 0xFFFFFFFFu) || Sym_DeclaredType(sym) == 10)
        w17 = r.of(sym->MemberList, CIF_SYMBOL, __LINE__);
}

void write_symbols(Bytes& out, const Tables& t)
{
    SectionWriter s(out, CIF_SYMBOL, CIFB_SYMBOL);
    const References& r = t.refs;
    for (const DictSymbol* sym : t.symbols) {
        uint32_t w[CIFB_SYMBOL / 4] = {};
        w[0] = sym->Attribute;
        w[1] = sym->TypeInfo;
        w[2] = sym->SymbolFlags;
        w[3] = (uint32_t)sym->Boundary | ((uint32_t)sym->BitOffset << 8);
        w[4] = (uint32_t)sym->StructNestLevel;
        w[5] = (uint32_t)sym->FuncNo;
        w[6] = (uint32_t)sym->BlockNo;
        w[7] = (uint32_t)sym->BlockNestLevel;
        w[8] = r.of(sym->Array, CIF_DIMENSION, __LINE__);
        w[10] = (uint32_t)sym->Location;
        w[11] = (sym->SymbolFlags & 0x20) ? r.of(sym->SymbolForTotalSize, CIF_SYMBOL, __LINE__)
                                          : (uint32_t)sym->ByteOrBitSize;
        w[12] = (uint32_t)sym->LabelNo;
        w[13] = r.of(sym->Next, CIF_SYMBOL, __LINE__);
        w[14] = r.of(sym->Parent, CIF_SYMBOL, __LINE__);
        w[15] = r.of(sym->Ident, CIF_NAME, __LINE__);
        symbol_links(sym, r, w[16], w[17]);
        w[20] = sym->Word33;
        w[21] = sym->ExtraFlags;
        w[22] = sym->Word35;
        w[23] = sym->Word36;
        w[24] = sym->Word37;
        w[25] = (uint32_t)sym->Frt_No;
        w[26] = sym->Word39;
        w[27] = sym->GlobalRegister;
        w[28] = sym->TbrSectionNo;
        w[29] = sym->TbrOffset;
        w[30] = sym->Word43;
        for (uint32_t word : w)
            out.u32(word);
        s.item();
    }
    s.finish();
}

void write_names(Bytes& out, const Tables& t)
{
    SectionWriter s(out, CIF_NAME, 0);
    for (size_t i = 0; i < t.names.size(); ++i) {
        const DictIdent* n = t.names[i];
        const uint32_t length = n->length > 0 ? (uint32_t)n->length : 0;
        out.u32(t.name_attributes[i]);
        out.u32(length);
        out.raw(n->text, length);
        s.item();
    }
    s.finish();
}

bool is_aggregate(const Csym* c) { return Csym_Kind(c) == CSYM_AGGREGATE_LITERAL; }

void write_constants(Bytes& out, const Tables& t)
{
    SectionWriter s(out, CIF_CONST, -1);
    const References& r = t.refs;
    for (const Csym* c : t.constants) {
        /* an aggregate's value is its tree */
        const uint32_t bytes = is_aggregate(c) || c->ByteSize < 0 ? 0 : (uint32_t)c->ByteSize;
        out.u32(c->Attribute);
        out.u32(c->TypeWord);
        /* an aggregate keeps its size there, as the front end writes it */
        out.u32(is_aggregate(c) && c->ByteSize > 0 ? (uint32_t)c->ByteSize : bytes);
        out.u32(r.of(c->Next, CIF_CONST, __LINE__));
        out.u32(c->Word13);
        out.u32(c->Word14);
        out.u32(c->Word15);
        out.u32(r.of(c->BaseSymbol, CIF_SYMBOL, __LINE__));
        out.u32(c->Word16);
        out.u32(0);
        std::vector<uint8_t> value(c->ConstValue, c->ConstValue + bytes);
        CIF_ExchangeDoubleWords(c, value.data(), value.size());
        out.raw(value.data(), bytes);
        s.item();
    }
    s.finish();
}

uint32_t value_or_ref(intptr_t value, bool is_ref, const References& r, int line)
{
    return is_ref ? r.of(reinterpret_cast<const void*>(value), CIF_SYMBOL, line) : (uint32_t)value;
}

void write_dimensions(Bytes& out, const Tables& t)
{
    SectionWriter s(out, CIF_DIMENSION, -1);
    const References& r = t.refs;
    for (const ArrayDict* a : t.arrays) {
        const int32_t dims = a->NumOfDims > 0 ? a->NumOfDims : 0;
        out.u32(r.of(a->ArrayDescriptorSymbol, CIF_SYMBOL, __LINE__));
        out.u32(a->Flags);
        out.u32(value_or_ref(a->RelativeVirtualOrigin, a->Flags & 1, r, __LINE__));
        out.u32(value_or_ref(a->TotalNumOfElems, a->Flags & 2, r, __LINE__));
        out.u32((uint32_t)dims);
        for (int32_t d = 0; d < dims; ++d) {
            const ArrayDimension& dim = a->Dims[d];
            out.u32(dim.Flags & 0xFF);
            out.u32(value_or_ref(dim.Multiplier, dim.Flags & 1, r, __LINE__));
            out.u32(value_or_ref(dim.UpperBound, dim.Flags & 2, r, __LINE__));
            out.u32(value_or_ref(dim.LowerBound, dim.Flags & 4, r, __LINE__));
            out.u32(value_or_ref(dim.ExtentSize, dim.Flags & 6, r, __LINE__));
        }
        s.item();
    }
    s.finish();
}

/* One tree in prefix order: a node's bytes, absent operands as NULL_MARKER,
 * lists closed by END_VAR.  `owner` is the reference a root initializer
 * carries. */
class TreeWriter {
public:
    TreeWriter(Bytes& out, const References& r) : out_(out), refs_(r), section_(out, CIF_TREE, -1) {}
    void tree(const CILNode* root, uint32_t owner) { node(root, owner, true); }
    void finish() { section_.finish(); }

private:
    void marker(uint32_t code)
    {
        out_.u32(code);
        section_.item();
    }
    uint32_t word(const CILNode* n, int code, int i, uint32_t owner, bool root) const
    {
        const uintptr_t w = CIL_Word(n, i);
        const void* p = reinterpret_cast<const void*>(w);
        switch (code) {
        case CILC_FNCDF:
            if (i == 2)
                return refs_.of(p, CIF_FUNCTION, __LINE__);
            break;
        case CILC_ENTRY:
        case CILC_ENTRYP:
            if (i == 2)
                return refs_.of(p, CIF_ENTRY, __LINE__);
            break;
        case CILC_ID:
        case CILC_PARM:
            if (i == 4)
                return refs_.of(p, CIF_SYMBOL, __LINE__);
            break;
        case CILC_CNST:
            if (i == 4)
                return refs_.of(p, CIF_CONST, __LINE__);
            break;
        case CILC_INFO:
        case CILC_DIR_ID:
            if (i == 2 || i == 3)
                return refs_.any(p, __LINE__);
            break;
        case CILC_INITL:
            if (i == 2 && root)
                return owner;
            break;
        case CILC_INIT:
        case CILC_SINIT:
        case CILC_AINIT:
            if (i == 4 && root)
                return owner;
            break;
        default:
            break;
        }
        return (uint32_t)w;
    }
    void node(const CILNode* n, uint32_t owner, bool root)
    {
        const int code = CIL_Code(n);
        for (int i = 1; i <= Cif_NodeSize[code] / 4; ++i)
            out_.u32(word(n, code, i, owner, root));
        section_.item();
        const int shape = Cif_NodeShape[code];
        if (shape >= CIF_SHAPE_ONE && shape <= CIF_SHAPE_THREE) {
            for (int i = 1; i < shape; ++i) {
                if (const CILNode* op = CIL_Op(n, i))
                    node(op, 0, false);
                else
                    marker(CILC_NULL_MARKER);
            }
        } else if (shape == CIF_SHAPE_LIST) {
            for (const CILNode* e = CIL_ListFirst(n); e; e = CIL_Next(e))
                node(e, 0, false);
            marker(CILC_END_VAR);
        }
    }

    Bytes& out_;
    const References& refs_;
    SectionWriter section_;
};

void write_trees(Bytes& out, const Tables& t, const MilToCil_Trees& trees)
{
    TreeWriter w(out, t.refs);
    for (const auto& [symbol, tree] : trees.symbol_inits)
        w.tree(tree, t.refs.of(symbol, CIF_SYMBOL, __LINE__));
    for (const auto& [constant, tree] : trees.constant_inits)
        w.tree(tree, t.refs.of(constant, CIF_CONST, __LINE__));
    std::unordered_map<const FunctionRecord*, const CILNode*> body_of;
    for (const auto& [f, tree] : trees.bodies)
        body_of[f] = tree;
    for (const FunctionRecord* f : t.functions)
        if (const CILNode* tree = body_of[f])
            w.tree(tree, 0);
    w.finish();
}

void write_empty(Bytes& out, uint32_t kind)
{
    SectionWriter s(out, kind, 0);
    s.finish();
}

std::vector<uint8_t> build_unit(const MilToCil_Trees& trees)
{
    Tables t;
    collect_tables(t);
    Bytes out;
    out.u8(CIF_FORMAT_MARK);
    out.u8(0);
    out.u16(MilGen_LanguageCode > 0 ? (uint32_t)MilGen_LanguageCode : CIF_LANGUAGE_C);
    out.u32(0x00010001);
    out.u32((uint32_t)std::time(nullptr));
    out.u32(CIFB_TABLE_ENTRIES);
    out.u32(CIFB_TABLE_OFFSET);
    out.u16(2);
    out.u16(0);
    for (uint32_t kind = 1; kind <= CIFB_TABLE_ENTRIES; ++kind) {
        out.u8(kind);
        out.zeros(CIFB_ENTRY - 1);
    }
    write_file_info(out, t, trees.temp_base);
    write_functions(out, t);
    write_entries(out, t);
    write_symbols(out, t);
    write_names(out, t);
    write_constants(out, t);
    write_empty(out, CIF_NOTHING);
    write_dimensions(out, t);
    write_trees(out, t, trees);
    for (uint32_t kind = CIF_STMT_POSITION; kind <= CIFB_TABLE_ENTRIES; ++kind)
        write_empty(out, kind);
    return std::move(out.b);
}

} // namespace

void MilToCil_WriteFile(const char* file_name, const MilToCil_Trees& trees)
{
    const std::vector<uint8_t> bytes = build_unit(trees);
    const std::string host = Plat_HostPath(file_name);
    const std::string temporary = host + ".tmp";
    CifFile_Open(temporary.c_str(), "wb");
    if (!CifFile_IsOpen())
        Back_FatalMessage(3300, file_name);
    const bool written = CifFile_Write(bytes.data(), bytes.size()) == bytes.size();
    CifFile_Close();
    if (!written || Plat_RenameFile(temporary.c_str(), host.c_str()) != 0) {
        Plat_RemoveFile(temporary.c_str());
        Back_FatalMessage(3303, file_name);
    }
}
