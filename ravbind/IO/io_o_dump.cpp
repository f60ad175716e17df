// The developer dumps of a written output (investigate item "OUT"): each table
// the output manager built for the file, printed after the file is written, and
// the step lines of the writers.  They read the tables as written, so a dump
// shows the very values that went into the file.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "IO/io_o_tables.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
// Only the low word of a table's address: the dumps are read by a developer,
// who compares the words between lines of one run.
unsigned pointerWord(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

const char* word(const char* const* words, unsigned count, unsigned value) {
    return value < count ? words[value] : "Unknown";
}

// The name at an offset of an output string table, or "(NULL)" for offset 0.
const char* nameAt(const IOStringTable& table, uint32_t offset) {
    if (offset == 0) return "(NULL)";
    if (offset >= table.m_bytes.size()) return "";
    return reinterpret_cast<const char*>(table.m_bytes.data() + offset);
}

const char* bindingName(unsigned binding) {
    static const char* const kBindings[3] = {"STB_LOCAL", "STB_GLOBAL", "STB_WEAK"};
    return word(kBindings, 3, binding);
}

const char* typeName(unsigned type) {
    static const char* const kTypes[5] = {"STT_NOTYPE", "STT_OBJECT", "STT_FUNC", "STT_SECTION", "STT_FILE"};
    return word(kTypes, 5, type);
}
}  // namespace

bool io_outTraced(uint32_t level) { return cd_checkItem("OUT", level) != 0; }

void io_traceOutputStep(const char* step, bool relocatable) {
    if (!io_outTraced(1)) return;
    printf("   total_size = %u\n", 0u);
    printf("   part_size  = %u\n", 0u);
    printf("%s%s", step, relocatable ? "\n\n" : "\n");
}

void IOElfHeader::dump() const {
    printf("\n ELF Header\n");
    printf("    Magic number          = %#x %c%c%c\n", m_ident[0], m_ident[1], m_ident[2], m_ident[3]);
    static const char* const kClasses[4] = {"Invalid class", "32-bit object", "64-bit object", "16-bit object"};
    printf("    File class            = %#x : %s\n", m_ident[4], word(kClasses, 4, m_ident[4]));
    static const char* const kOrders[3] = {"Invalid code", "Little endian", "Big endian"};
    printf("    Data encoding         = %#x : %s\n", m_ident[5], word(kOrders, 3, m_ident[5]));
    printf("    File version          = %#x\n", m_ident[6]);
    static const char* const kTypes[3] = {"No file type", "Relocatable file", "Executable file(Abs)"};
    printf("    File type             = %#x : %s\n", m_type, word(kTypes, 3, m_type));
    printf("    Cpu type              = %#x : %s\n", m_machine, OBElfHeader::getFamilyName(m_machine, m_flags).c_str());
    printf("    Version               = %#x\n", m_version);
    printf("    Entry point address   = %#x\n", m_entry);
    printf("    Program header offset = %#x\n", m_phoff);
    printf("    Section header offset = %#x\n", m_shoff);
    printf("    Flags                 = %#x\n", m_flags);
    printf("    ELF header size       = %#x\n", m_ehsize);
    printf("    Program header size   = %#x\n", m_phentsize);
    printf("    Program header number = %#x\n", m_phnum);
    printf("    Section header size   = %#x\n", m_shentsize);
    printf("    Section header number = %#x\n", m_shnum);
    printf("    Section name index    = %#x\n", m_shstrndx);
}

void IOProgramHeaderTable::dump() const {
    printf("\n Program Header\n");
    static const char* const kAccess[8] = {"All access denied", "Execute",     "Write",      "Write/Execute",
                                           "Read",              "Read/Execute", "Read/Write", "Read/Write/Execute"};
    unsigned n = 0;
    for (const IOProgramHeader& h : m_entries) {
        printf("\n  [  Count = %#8x]\n", ++n);
        printf("    Segment type          = %s\n", h.m_type == 0 ? "Undefined" : h.m_type == 1 ? "Loadable segment" : "Unknown");
        printf("    File offset           = %#x\n", h.m_offset);
        printf("    Virtual address       = %#x\n", h.m_vaddr);
        printf("    Physical address      = %#x\n", h.m_paddr);
        printf("    Size in file          = %#x\n", h.m_filesz);
        printf("    Size in memory        = %#x\n", h.m_memsz);
        printf("    Access                = %s\n", kAccess[h.m_flags & 7]);
        printf("    Alignment             = %#x\n", h.m_align);
    }
}

void IOObjectTable::dump(const OBLinkModel& model) const {
    printf("\n OBJECT TABLE\n");
    for (const IOObject& o : m_objects) {
        const char* name = o.m_section ? model.m_sectionNames.getStringPtr(o.m_section->m_name) : nullptr;
        printf("    Section name          = %s\n", name ? name : "");
        printf("    Section table pointer = %#x\n", pointerWord(o.m_section));
        if (o.m_pieces.empty()) {
            printf("    [  Count = 0x00]\n\n");
            continue;
        }
        printf("    [  Count = %#8x]\n", static_cast<unsigned>(o.m_pieces.size()));
        for (const IOPieceRecord& r : o.m_pieces) {
            if (r.m_object) printf("     Object size          = %#x\n", r.m_size);
            else printf("     Object size          = 0x00\n");
            printf("     Object align         = %#x\n\n", r.m_fill);
        }
    }
}

void IOSectionHeaderList::dump() const {
    printf("\n  Section Header List\n");
    static const char* const kTypes[10] = {"SHT_NULL", "SHT_PROGBITS", "SHT_SYMTAB", "SHT_STRTAB", "SHT_RELA",
                                           "SHT_HASH", "SHT_DYNAMIC",  "SHT_NOTE",   "SHT_NOBITS", "SHT_REL"};
    unsigned n = 0;
    for (const IOSection& s : m_sections) {
        printf("\n  [  Count = %#8x]\n", ++n);
        printf("    Name                  = %#x : %s\n", s.m_name, nameAt(m_names, s.m_name));
        printf("    Type                  = %#x : %s\n", s.m_type,
               s.m_type == 0x80000000u ? "SHT_LOPROC" : word(kTypes, 10, s.m_type));
        printf("    Flags                 = %#x :%s%s%s%s\n", s.m_flags, (s.m_flags & 1) ? " SHF_WRITE" : "",
               (s.m_flags & 2) ? " SHF_ALLOC" : "", (s.m_flags & 4) ? " SHF_EXECINSTR" : "",
               (s.m_flags & 0xF0000000u) ? " SHF_MASKPROC" : "");
        printf("    Address               = %#x\n", s.m_address);
        printf("    Offset                = %#x\n", s.m_offset);
        printf("    Size                  = %#x\n", s.m_size);
        printf("    Link                  = %#x\n", s.m_link);
        printf("    Info                  = %#x\n", s.m_info);
        printf("    Alignment             = %#x\n", s.m_addralign);
        printf("    Entry size            = %#x\n", s.m_entsize);
        printf("    File pad              = %#x\n", s.m_filePad);
    }
}

void IOSymbolTable::dump(const OBLinkModel& model, int form) const {
    printf("\n SYMBOL MANAGER LIST\n");
    static const char* const kLabels[CHAINS] = {"UNDEF manager   ", "FILE manager    ", "SECTION manager ",
                                                "LOCAL manager   ", "GLOBAL manager  ", "WEAK manager    "};
    OBString* names = model.m_symbols.names();
    uint32_t index = 0, count = 0;
    for (int c = UNDEFINED; c <= lastChain(form); ++c) {
        const std::deque<OBSymbolRef>& chain = m_chains[c];
        printf("  [  %s]    = ", kLabels[c]);
        if (chain.empty()) {
            printf("NULL\n");
            continue;
        }
        printf("%#x\n", index);
        for (CMPosition p : chain) {
            const OBSymbol* s = OBSymbolList::at(p);
            const bool null = c == UNDEFINED || !s;
            const char* name = null || !names ? nullptr : names->getStringPtr(s->m_name);
            printf("    [  Count = %#8x]\n", ++count);
            printf("     Table position       = %#x\n", pointerWord(p));
            printf("     Name                 = %s\n", name ? name : "(NULL)");
            printf("     Binding              = %s\n", bindingName(null ? 0 : s->binding()));
            printf("     Type                 = %s\n", typeName(null ? 0 : s->type()));
            printf("     Value                = %#x\n", null ? 0u : s->m_value);
            printf("     Size                 = %#x\n", null ? 0u : s->m_size);
            printf("     Other                = %#x\n", null ? 0u : OBSymbolList::getOther(*s));
            const unsigned shndx = null ? 0u : s->m_sectionIndex;
            const OBSection* section = null ? nullptr : OBSymbolList::getSection(*s);
            const char* sectionName = section ? model.m_sectionNames.getStringPtr(section->m_name) : nullptr;
            printf("     Section index        = %#x : %s\n", shndx,
                   shndx == 0xFFF1 ? "SHN_ABS" : sectionName ? sectionName : "SHN_UNDEF");
            printf("     Table index          = %#x\n", index);
            ++index;
        }
    }
}

void IORelocationTable::dump() const {
    printf("\n Relocation Table\n");
    for (size_t t = 0; t < m_managers.size(); ++t) {
        printf("  Relocation Manager[%#8x] : %s\n", static_cast<unsigned>(t + 1),
               t < m_names.size() ? m_names[t].c_str() : "");
        unsigned n = 0;
        forEachEntry(static_cast<uint32_t>(t), [&](const Entry& e) {
            printf("    [  Count = %#8x]\n", ++n);
            printf("     Offset               = %#x\n", e.m_offset);
            printf("     Symbol index         = %#x\n", e.m_info >> 8);
            printf("     Type                 = %#x\n", e.m_info & 0xFF);
            printf("     Addend               = %#x\n", e.m_addend);
        });
    }
}

void IORelocationTable::dumpNames() const {
    printf("\n Relocation Name List\n");
    for (size_t i = 0; i < m_names.size(); ++i)
        printf("    [%#8x] : %s\n", static_cast<unsigned>(i + 1), m_names[i].c_str());
}
