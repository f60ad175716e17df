/*
 * The ELF object writer.  The file is written front to back: the header with
 * its table fields left 0, the reserved places of the section contents (which
 * the content writers fill by seeking back), and at the end of the unit the
 * section names and headers, the symbol and string tables, the relocations and
 * the $iop prefix; last the header and the section headers whose offsets and
 * sizes were not known when they were written are patched in place.  Every
 * number goes out field by field in the target's byte order.
 */
#include "KXfinal/elf_writer.h"

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "KXfinal/byte_encode.h"
#include "KXfinal/DWARF/dwf_output.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/IOP/iop_writer.h"
#include "KXfinal/orv_section.h"
#include "MD/md_cpu.h"
#include "cmn/cominf.h"
#include "platform/fs.h"

#include <cstring>
#include <unordered_map>

ObjectRelocStateRec ObjectRelocState = {-1, 0, 0};
SectionTableEntry* Elf_CurrentSection;
uint32_t ObjFileOffset;

namespace {

struct ObjSectionPlace {
    std::string name;
    uint32_t start, current;
};
struct ContentRecord {
    std::string name;
    uint32_t offset;
};

struct ElfWriterState {
    std::vector<ElfSymbolRec> symbols;          /* list 0 */
    std::vector<ElfSectionRec> sections;        /* list 1 */
    std::vector<ElfRelocSection> relocations;   /* list 2 */
    std::vector<ContentRecord> contents;        /* list 3 */
    std::vector<std::string> with_data;         /* sections holding more than reserved areas */
    std::vector<std::pair<std::string, bool>> empty_sections; /* named by a section operator only; code? */
    std::vector<SymbolCandidate> candidates;    /* list 4 */
    std::vector<ObjSectionPlace> places;        /* list 5 */
    std::vector<ObjectSection> unit_sections;   /* list 6 */
    int32_t current_place = -1;
    uint32_t local_count = 0;
    std::string object_name;                    /* for $iop, at most 252 characters */
    uint32_t object_name_offset = 0;
    uint32_t header_table_offset = 0;
    /* positions in `symbols` by lookup name, by plain name of the symbols
     * without one that have a table index, and by dictionary number (the
     * first of each); made when a search needs them after a change */
    std::unordered_map<std::string, size_t> by_lookup, by_name;
    std::unordered_map<int32_t, size_t> by_dict_no, by_global_dict_no;
    bool indexed = false;
};
ElfWriterState W;

void index_symbols()
{
    W.by_lookup.clear();
    W.by_name.clear();
    W.by_dict_no.clear();
    W.by_global_dict_no.clear();
    for (size_t i = 0; i < W.symbols.size(); ++i) {
        const ElfSymbolRec& s = W.symbols[i];
        if (!s.lookup.empty())
            W.by_lookup.emplace(s.lookup, i);
        else if (s.index != 0)
            W.by_name.emplace(s.name, i);
        if (s.dict_no >= 0)
            W.by_dict_no.emplace(s.dict_no, i);
        if (s.global_dict_no >= 0)
            W.by_global_dict_no.emplace(s.global_dict_no, i);
    }
    W.indexed = true;
}

bool starts_with(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

void put32(uint32_t value)
{
    uint8_t b[4];
    PutTarget32(b, value);
    Elf_PutItem(b, 4, 4, 1, 0);
}

void put16(uint32_t value)
{
    uint8_t b[2];
    PutTarget16(b, value);
    Elf_PutItem(b, 2, 2, 1, 0);
}

void put8(uint8_t value) { Elf_PutItem(&value, 1, 1, 1, 0); }

void put_text(const std::string& text)
{
    Elf_PutItem(text.c_str(), (int32_t)text.size() + 1, 1, 1, 0);
}

void zeros(uint32_t count)
{
    static const uint8_t zero[256] = {};
    while (count > 0) {
        const uint32_t n = count > sizeof zero ? (uint32_t)sizeof zero : count;
        Elf_PutItem(zero, (int32_t)n, 1, 1, 0);
        count -= n;
    }
}

ElfSectionRec* section_named(const std::string& name)
{
    for (ElfSectionRec& s : W.sections)
        if (s.name == name)
            return &s;
    return nullptr;
}

/* The section-table entry of a name, searched over every kind. */
const SectionTableEntry* table_entry(const std::string& name)
{
    for (int32_t kind = 0; kind < SECTION_KIND_COUNT; ++kind)
        for (const SectionTableEntry* e = SectionTable[SECTION_TABLE_REAL][kind]; e; e = e->next)
            if (name == e->name)
                return e;
    return nullptr;
}

void add_header(const std::string& name, uint32_t type, uint32_t flags, uint32_t align, uint32_t entsize)
{
    ElfSectionRec s{};
    s.name = name;
    s.type = type;
    s.flags = flags;
    s.align = align;
    s.entsize = entsize;
    s.number = -1;
    W.sections.push_back(s);
}

void build_section_headers()
{
    W.sections.clear();
    add_header("", 0, 0, 0, 0);
    const char* p_name = KX_Cominf->p_section_name ? KX_Cominf->p_section_name : "P";
    for (ObjectSection& u : W.unit_sections) {
        ElfSectionRec s{};
        s.name = u.name;
        const bool nobits = u.kind == 3 || u.kind == 6 || u.kind == 13 || u.kind == 14;
        s.type = nobits ? ELF_SHT_NOBITS : ELF_SHT_PROGBITS;
        s.flags = (u.kind == 0 || u.kind == 5 || u.kind == 7 || u.kind == 8) ? ELF_SHF_ALLOC_EXEC : ELF_SHF_WRITE_ALLOC;
        s.align = u.align;
        const SectionTableEntry* e = table_entry(u.name);
        if (starts_with(u.name, "$ADDRESS$")) {
            s.address = e ? (uint32_t)e->start : 0;
            s.align = 0;
            s.flags |= 0x80000000u;
        }
        if (u.kind == 6)
            s.size = KX_Cominf->stack_size == -1 ? 0 : (uint32_t)KX_Cominf->stack_size;
        else
            s.size = e ? (uint32_t)(e->end - e->start) : 0;
        u.size = s.size;
        /* a GBR section of reserved areas alone has no contents, as the
         * assembler makes a section of .RES lines */
        bool with_data = false;
        for (const std::string& n : W.with_data)
            with_data = with_data || n == u.name;
        if (s.size == 0 || ((u.name == "$G0" || u.name == "$G1") && !with_data)) {
            s.type = ELF_SHT_NOBITS;
            if (starts_with(u.name, p_name))
                s.flags = ELF_SHF_ALLOC_EXEC;
        }
        s.number = (int32_t)W.sections.size();
        W.sections.push_back(s);
    }
    /* the GBR forms name the start of $G0: a unit that has none declares it
     * empty, as the assembly source's closing section line does */
    bool has_g0 = false;
    for (const ElfSectionRec& s : W.sections)
        has_g0 = has_g0 || s.name == "$G0";
    if (Final.g0_used && !has_g0)
        add_header("$G0", ELF_SHT_NOBITS, ELF_SHF_WRITE_ALLOC, 4, 0);
    /* a section the unit names only by its start, end or size is declared
     * empty, so that the relocation has a section symbol to name */
    for (const auto& empty : W.empty_sections)
        if (!section_named(empty.first)) {
            add_header(empty.first, ELF_SHT_NOBITS, empty.second ? ELF_SHF_ALLOC_EXEC : ELF_SHF_WRITE_ALLOC, 4, 0);
        }
    for (const ElfRelocSection& r : W.relocations)
        add_header(r.name, ELF_SHT_RELA, 0, 4, 12);
    for (const DwfSectionSpec& d : Dwf_RegisteredSections())
        add_header(d.name, d.type, 0, d.align, d.entsize);
    add_header("$iop", (uint32_t)ELF_SHT_IOP, 0, 1, 0);
    add_header(".shstrtab", ELF_SHT_STRTAB, 0, 1, 0);
    add_header(".symtab", ELF_SHT_SYMTAB, 0, 4, 16);
    add_header(".strtab", ELF_SHT_STRTAB, 0, 1, 0);
    for (uint32_t i = 0; i < W.sections.size(); ++i)
        W.sections[i].index = i;
    /* a relocation section's info is its section's index */
    for (ElfSectionRec& s : W.sections)
        if (s.type == ELF_SHT_RELA)
            if (const ElfSectionRec* target = section_named(s.name.substr(5)))
                s.info = target->index;
}

/* The name of a candidate as the symbol table holds it, and the lookup name. */
void decorate(const SymbolCandidate& c, std::string* name, std::string* lookup)
{
    const bool dollar = !c.name.empty() && c.name[0] == '$';
    const std::string unique = std::to_string(c.unique);
    switch (c.naming) {
    case 0:
        *name = dollar ? "$__$" + c.name.substr(c.name.size() >= 2 ? 2 : c.name.size()) : "__$" + c.name;
        break;
    case 1: *name = dollar ? c.name + "$" + unique : "__$" + c.name + "$" + unique; break;
    case 2: *name = dollar ? c.name : "_" + c.name; break;
    default: *name = c.name; break;
    }
    if (c.naming == 3)
        *lookup = c.name;
    else if (c.naming == 0 && dollar)
        *lookup = "$__$" + c.name.substr(c.name.size() >= 2 ? 2 : c.name.size());
    else if (dollar)
        *lookup = c.name;
    else
        *lookup = "_" + c.name;
}

void add_symbol(const std::string& name, uint32_t value, uint32_t size, uint8_t info, uint16_t shndx,
                int32_t resolve)
{
    ElfSymbolRec s{};
    s.name = name;
    s.st_value = value;
    s.st_size = size;
    s.st_info = info;
    s.st_shndx = shndx;
    s.resolve = resolve;
    s.dict_no = -1;
    s.global_dict_no = -1;
    W.symbols.push_back(s);
    W.indexed = false;
}

void add_candidate_symbol(const SymbolCandidate& c)
{
    if (c.name.empty())
        return;
    ElfSymbolRec s{};
    decorate(c, &s.name, &s.lookup);
    s.section = c.section;
    s.resolve = 0;
    s.st_value = c.value;
    s.st_size = c.size;
    s.st_info = (uint8_t)(c.binding * 16 + c.type);
    s.unique = c.unique;
    s.dict_no = c.binding == 1 ? -1 : c.dict_no;
    s.global_dict_no = c.binding == 1 ? c.dict_no : -1;
    W.symbols.push_back(s);
    W.indexed = false;
}

void build_symbols()
{
    W.symbols.clear();
    W.indexed = false;
    add_symbol("", 0, 0, 0, 0, -1);
    /* the source as given, in the folder -prefix_map names */
    add_symbol(Cominf_MapPath(KX_Cominf, KX_Cominf->filename ? KX_Cominf->filename : ""), 0, 0, 4, 0xFFF1, -1);
    for (const ElfSectionRec& s : W.sections)
        if (s.index != 0 && (s.type == ELF_SHT_PROGBITS || (s.flags & 2)))
            add_symbol(s.name, 0, 0, 3, (uint16_t)s.index, -1);
    for (const SymbolCandidate& c : W.candidates)
        if (c.binding == 0)
            add_candidate_symbol(c);
    W.local_count = (uint32_t)W.symbols.size();
    section_named(".symtab")->info = W.local_count;
    for (const SymbolCandidate& c : W.candidates)
        if (c.binding != 0)
            add_candidate_symbol(c);
}

void write_section_names_and_headers()
{
    ObjFile_SeekEnd();
    ElfSectionRec* shstrtab = section_named(".shstrtab");
    shstrtab->offset = ObjFileOffset;
    uint32_t length = 1;
    put8(0);
    for (size_t i = 0; i < W.sections.size(); ++i) {
        ElfSectionRec& s = W.sections[i];
        bool shared = false;
        for (size_t j = 0; j < i && !shared; ++j)
            if (W.sections[j].name == s.name) {
                s.name_offset = W.sections[j].name_offset;
                shared = true;
            }
        if (shared || s.name.empty())
            continue;
        s.name_offset = length;
        put_text(s.name);
        length += (uint32_t)s.name.size() + 1;
    }
    shstrtab->size = length;
    Elf_Align(4);
    const uint32_t shoff = ObjFileOffset;
    for (ElfSectionRec& s : W.sections) {
        if (s.flags != 0 && s.type != ELF_SHT_NOBITS) {
            for (const ContentRecord& c : W.contents)
                if (c.name == s.name) {
                    s.offset = c.offset;
                    break;
                }
        }
        put32(s.name_offset);
        put32(s.type);
        put32(s.flags);
        put32(s.address);
        const bool patched = s.type == ELF_SHT_SYMTAB || (s.type == ELF_SHT_STRTAB && s.name != ".shstrtab") ||
                             s.type == ELF_SHT_RELA || s.type == (uint32_t)ELF_SHT_IOP ||
                             (s.type == ELF_SHT_PROGBITS && Dwf_IsDebugSection(s.name.c_str()));
        if (patched)
            s.patch_position = ObjFileOffset;
        put32(s.offset);
        put32(s.size);
        put32(0); /* link, patched */
        put32(s.info);
        put32(s.align);
        put32(s.entsize);
    }
    W.header_table_offset = shoff;
}

uint32_t header_index(const std::string& name)
{
    const ElfSectionRec* s = section_named(name);
    return s ? s->index : 0;
}

void write_symbol_table()
{
    Elf_Align(4);
    ElfSectionRec* symtab = section_named(".symtab");
    ElfSectionRec* strtab = section_named(".strtab");
    symtab->offset = ObjFileOffset;
    symtab->link = strtab->index;
    uint32_t name_at = 1;
    for (uint32_t i = 0; i < W.symbols.size(); ++i) {
        ElfSymbolRec& s = W.symbols[i];
        s.index = i;
        s.st_name = i == 0 ? 0 : name_at;
        if (i != 0)
            name_at += (uint32_t)s.name.size() + 1;
        if (s.resolve != -1 && !s.section.empty())
            s.st_shndx = (uint16_t)header_index(s.section);
        put32(s.st_name);
        put32(s.st_value);
        put32(s.st_size);
        put8(s.st_info);
        put8(0);
        put16(s.st_shndx);
    }
    symtab->size = 16 * (uint32_t)W.symbols.size();
    W.indexed = false;
    strtab->offset = ObjFileOffset;
    put8(0);
    for (uint32_t i = 1; i < W.symbols.size(); ++i)
        put_text(W.symbols[i].name);
    W.object_name_offset = 0;
    if (!W.object_name.empty()) {
        W.object_name_offset = name_at;
        put_text(W.object_name);
        name_at += (uint32_t)W.object_name.size() + 1;
    }
    strtab->size = name_at;
}

void write_relocations()
{
    Elf_Align(4);
    const uint32_t symtab = header_index(".symtab");
    for (ElfRelocSection& r : W.relocations) {
        ElfSectionRec* header = section_named(r.name);
        if (!header)
            LOGICAL_ERROR(1, "the specified section is not registered");
        header->offset = ObjFileOffset;
        header->link = symtab;
        for (ElfRelocEntry& e : r.entries) {
            uint32_t index = 0;
            if (!e.symbol.empty() || e.symbol_number != -1) {
                const ElfSymbolRec* s = nullptr;
                if (e.symbol_number != -1) {
                    s = Obj_FindSymbolByDictNo(e.symbol_number);
                    if (s && s->index == 0)
                        s = nullptr;
                }
                if (!s && !e.symbol.empty())
                    s = Obj_FindSymbolByName(e.symbol.c_str());
                if (!s || s->index == 0)
                    LOGICAL_ERROR(1, "relocation information could not be generated");
                index = s->index;
            }
            put32(e.offset);
            put32(index * 256 + (e.type & 0xFF));
            put32((uint32_t)e.addend);
        }
        header->size = 12 * (uint32_t)r.entries.size();
    }
}

/* The symbol a relocation entry names, as the relocation table will. */
const ElfSymbolRec* symbol_of(const ElfRelocEntry& e)
{
    const ElfSymbolRec* s = e.symbol_number != -1 ? Obj_FindSymbolByDictNo(e.symbol_number) : nullptr;
    if (s && s->index == 0)
        s = nullptr;
    if (!s && !e.symbol.empty())
        s = Obj_FindSymbolByName(e.symbol.c_str());
    return s;
}

/* The difference of two symbols that one section defines (a position-
 * independent address or call distance: symbol, base label, subtract, store)
 * is a constant once the code is laid out; the assembler writes it as a
 * value, and so does the object written directly, keeping the relocations
 * only for the differences that the linker must still settle. */
void fold_section_differences()
{
    for (ElfRelocSection& r : W.relocations) {
        const int64_t start = Elf_PlaceOf(r.name.substr(5).c_str());
        std::vector<ElfRelocEntry>& e = r.entries;
        std::vector<ElfRelocEntry> kept;
        for (size_t i = 0; i < e.size(); ++i) {
            const ElfRelocEntry* g = &e[i];
            const bool shape = start >= 0 && i + 3 < e.size() && g[0].type == 0x80 && g[1].type == 0x80 &&
                               g[2].type == 0x83 && g[3].type == 0x41 && g[1].offset == g[0].offset &&
                               g[2].offset == g[0].offset && g[3].offset == g[0].offset &&
                               g[2].symbol.empty() && g[3].symbol.empty();
            const ElfSymbolRec* a = shape ? symbol_of(g[0]) : nullptr;
            const ElfSymbolRec* b = shape ? symbol_of(g[1]) : nullptr;
            if (!a || !b || a->section.empty() || a->section != b->section) {
                kept.push_back(e[i]);
                continue;
            }
            uint8_t word[4];
            PutTarget32(word, (a->st_value + (uint32_t)g[0].addend) - (b->st_value + (uint32_t)g[1].addend));
            ObjFile_PatchAt((long)(start + g[0].offset), word, 4);
            i += 3;
        }
        e.swap(kept);
    }
}

void write_iop_section(void (*iop_blocks)(void))
{
    ElfSectionRec* iop = section_named("$iop");
    iop->offset = ObjFileOffset;
    put32(0); /* the section's size, patched */
    put32(W.object_name_offset);
    put16(KX_Cominf->goptimize ? 1 : 0);
    put16((uint32_t)W.unit_sections.size());
    for (const ObjectSection& u : W.unit_sections) {
        put32(section_named(u.name) ? section_named(u.name)->name_offset : 0);
        put32(0);
        put32(u.size);
    }
    if (iop_blocks)
        iop_blocks();
    iop->size = ObjFileOffset - iop->offset;
}

void patch_at(uint32_t offset, uint32_t value)
{
    uint8_t b[4];
    PutTarget32(b, value);
    ObjFile_PatchAt((long)offset, b, 4);
}

void patch_headers(uint32_t shoff)
{
    ObjFile_Flush(&ObjFile);
    patch_at(0x20, shoff);
    uint8_t b[4];
    PutTarget16(b, (uint32_t)W.sections.size());
    PutTarget16(b + 2, header_index(".shstrtab"));
    ObjFile_PatchAt(0x30, b, 4);
    for (const ElfSectionRec& s : W.sections) {
        if (!s.patch_position)
            continue;
        patch_at(s.patch_position, s.offset);
        patch_at(s.patch_position + 4, s.size);
        if (s.type == ELF_SHT_SYMTAB || s.type == ELF_SHT_RELA)
            patch_at(s.patch_position + 8, s.link);
    }
    const ElfSectionRec* iop = section_named("$iop");
    patch_at(iop->offset, iop->size);
}

} // namespace

void Elf_ResetState(void)
{
    W = ElfWriterState{};
    ObjFileOffset = 0;
    ObjectRelocState = ObjectRelocStateRec{-1, 0, 0};
    Elf_CurrentSection = nullptr;
}

void Elf_PutItem(const void* bytes, int32_t count, int32_t width, int32_t counted, int32_t convert)
{
    if (width == 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint8_t converted[4];
    if (convert == 1 && count == width && (width == 4 || width == 2)) {
        /* a host value: into the target's order */
        if (width == 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            PutTarget32(converted, v);
        } else {
            uint16_t v;
            std::memcpy(&v, p, 2);
            PutTarget16(converted, v);
        }
        p = converted;
    }
    ObjFile_Put(&ObjFile, p, count);
    if (counted == 1)
        ObjFileOffset += (uint32_t)count;
}

void Elf_Align(uint32_t alignment)
{
    if (alignment > 1)
        while (ObjFileOffset % alignment)
            put8(0);
}

void Elf_WriteHeader(void)
{
    const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1, (uint8_t)(Target_IsLittle() ? 1 : 2), 1};
    Elf_PutItem(ident, 16, 1, 1, 0);
    put16(1);   /* e_type: relocatable */
    put16(42);  /* e_machine */
    put32(1);   /* e_version */
    put32(0);   /* e_entry */
    put32(0);   /* e_phoff */
    put32(0);   /* e_shoff, patched */
    uint32_t flags = 0;
    if (MD_CpuRecordHasFpu())
        flags = 1;
    else if (KX_Cominf->dsp_option)
        flags = 2;
    if (MD_CpuRecordIsKxm())
        flags += 4;
    put32(flags);
    put16(52);  /* e_ehsize */
    put16(0);   /* e_phentsize */
    put16(0);   /* e_phnum */
    put16(40);  /* e_shentsize */
    put16(0);   /* e_shnum, patched */
    put16(0);   /* e_shstrndx, patched */
}

void Elf_ReserveSectionContents(int32_t phase)
{
    /* The layout pass measured the sections in the sizing table; sections of
     * the real table that it does not know keep the size counted there. */
    for (int32_t kind = 0; kind < SECTION_KIND_COUNT; ++kind) {
        for (int32_t table = SECTION_TABLE_SIZING; table >= SECTION_TABLE_REAL; --table) {
            for (const SectionTableEntry* e = SectionTable[table][kind]; e; e = e->next) {
                bool known = false;
                for (const ObjSectionPlace& p : W.places)
                    known = known || p.name == e->name;
                if (known)
                    continue;
                const int32_t size = e->end - e->start;
                const bool first = kind == 0 || kind == 7 || kind == 8;
                const bool second = !first && kind != 3 && kind != 13 && kind != 14;
                const bool contents = size > 0 && ((phase == 1 && first) || (phase == 2 && second));
                if (!contents && size > 0 && (first || second))
                    continue; /* its phase reserves it */
                if (contents)
                    Elf_Align((uint32_t)Sec_ObjectAlignOf(e->name));
                W.places.push_back({e->name, ObjFileOffset, ObjFileOffset});
                if (contents)
                    zeros((uint32_t)size);
            }
        }
    }
}

int64_t Elf_PlaceWritePosition(void)
{
    return W.current_place >= 0 ? (int64_t)W.places[(size_t)W.current_place].current : -1;
}

void Elf_AdvancePlace(uint32_t n)
{
    if (W.current_place >= 0)
        W.places[(size_t)W.current_place].current += n;
}

int64_t Elf_PlaceOf(const char* name)
{
    for (const ObjSectionPlace& p : W.places)
        if (p.name == name)
            return p.start;
    return -1;
}

void Elf_AddObjectSection(const char* name, uint32_t size, uint16_t kind, uint16_t align)
{
    W.unit_sections.push_back({name, size, kind, align});
}

const std::vector<ObjectSection>& Elf_UnitSections(void) { return W.unit_sections; }

void Elf_AddContentRecord(const char* name, uint32_t offset) { W.contents.push_back({name, offset}); }

void Elf_DeclareEmptySection(const char* name, bool code)
{
    for (const auto& empty : W.empty_sections)
        if (empty.first == name)
            return;
    W.empty_sections.emplace_back(name, code);
}

void Elf_NoteSectionData(const char* name)
{
    for (const std::string& n : W.with_data)
        if (n == name)
            return;
    W.with_data.push_back(name);
}

void Elf_AddCandidate(const SymbolCandidate& candidate) { W.candidates.push_back(candidate); }

void Elf_AddRelocation(const char* symbol, int32_t addend, uint32_t type, int32_t flag, int32_t number,
                       const char* second)
{
    if (!Elf_CurrentSection)
        LOGICAL_ERROR(1, "a relocation outside any section");
    if (type == 0x88 || type == 0x8D)
        Elf_CurrentSection->operators |= 1;
    uint32_t offset = ObjectRelocState.explicit_offset != -1
                          ? (uint32_t)ObjectRelocState.explicit_offset
                          : (uint32_t)(Elf_CurrentSection->end - Elf_CurrentSection->start);
    offset += (uint32_t)ObjectRelocState.extra;
    if (!Target_IsLittle() && (type == 7 || type == 8 || type == 9 || ObjectRelocState.big_endian_adjust))
        offset += 1;
    const std::string name = std::string(".rela") + Elf_CurrentSection->name;
    ElfRelocSection* r = nullptr;
    for (ElfRelocSection& s : W.relocations)
        if (s.name == name)
            r = &s;
    if (!r) {
        W.relocations.push_back({(uint16_t)Elf_CurrentSection->number, name, {}});
        r = &W.relocations.back();
    }
    r->entries.push_back({symbol ? symbol : "", offset, type | (uint32_t)(flag ? 0x80 : 0), addend, number,
                          second ? second : ""});
}

int32_t Elf_SetSectionOffset(const char* name, uint32_t offset)
{
    ElfSectionRec* s = section_named(name);
    if (!s)
        return 0;
    s->offset = offset;
    return 1;
}

int32_t Elf_SetSectionSize(const char* name, uint32_t value)
{
    ElfSectionRec* s = section_named(name);
    if (!s)
        return 0;
    if (value == 0)
        s->size = s->offset = 0;
    else if (s->name == "$iop")
        s->size = value - s->offset;
    else
        s->size = value;
    return 1;
}

void Elf_SeekSection(void)
{
    if (!Elf_CurrentSection)
        LOGICAL_ERROR(1, "section-name search failed");
    for (int32_t i = 0; i < (int32_t)W.places.size(); ++i)
        if (W.places[(size_t)i].name == Elf_CurrentSection->name) {
            ObjFile_Flush(&ObjFile);
            /* the seek writes out what is buffered: a full disk fails here */
            if (std::fseek(ObjFile.file, (long)W.places[(size_t)i].current, SEEK_SET) != 0)
                Back_FatalMessage(3303, FinalIo_StreamFileName(STREAM_OBJECT));
            W.current_place = i;
            return;
        }
    LOGICAL_ERROR(1, "section-name search failed");
}

const std::vector<ElfRelocSection>& Elf_RecordedRelocations(void) { return W.relocations; }

const ElfSymbolRec* Obj_FindSymbolByDictNo(int32_t dict_no)
{
    if (dict_no < 0)
        return nullptr;
    if (!W.indexed)
        index_symbols();
    const auto it = W.by_dict_no.find(dict_no);
    return it == W.by_dict_no.end() ? nullptr : &W.symbols[it->second];
}

const ElfSymbolRec* Obj_FindGlobalSymbolByDictNo(int32_t dict_no)
{
    if (dict_no < 0)
        return nullptr;
    if (!W.indexed)
        index_symbols();
    const auto it = W.by_global_dict_no.find(dict_no);
    return it == W.by_global_dict_no.end() ? nullptr : &W.symbols[it->second];
}

const ElfSymbolRec* Obj_FindSymbolByName(const char* name)
{
    if (!W.indexed)
        index_symbols();
    if (const auto it = W.by_lookup.find(name); it != W.by_lookup.end())
        return &W.symbols[it->second];
    /* section symbols and the writer's own are found by their names */
    if (const auto it = W.by_name.find(name); it != W.by_name.end())
        return &W.symbols[it->second];
    return nullptr;
}

void Elf_WriteObjectWith(void (*iop_blocks)(void))
{
    build_section_headers();
    build_symbols();
    /* the object's own name for the $iop prefix */
    const char* object = FinalIo_StreamFileName(STREAM_OBJECT);
    std::string full = object ? Cominf_MapPath(KX_Cominf, Plat_AbsolutePath(object)) : "";
    if (full.size() > 252)
        full.resize(252);
    W.object_name = full;
    write_section_names_and_headers();
    const uint32_t shoff = W.header_table_offset;
    write_symbol_table();
    fold_section_differences();
    write_relocations();
    write_iop_section(iop_blocks);
    /* the debug sections come last, and their relocations name the symbol table too */
    Dwf_FinishOutput();
    for (ElfSectionRec& sec : W.sections)
        if (sec.type == ELF_SHT_RELA && sec.link == 0)
            sec.link = header_index(".symtab");
    if (iop_blocks)
        Iop_PatchHeader();
    patch_headers(shoff);
    W.symbols.clear();
    W.indexed = false;
    W.contents.clear();
    W.with_data.clear();
    W.candidates.clear();
}

void Elf_WriteObject(void) { Elf_WriteObjectWith(Iop_WriteBlocks); }
