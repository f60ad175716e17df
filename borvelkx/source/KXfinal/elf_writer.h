/*
 * The ELF object writer: one relocatable 32-bit ELF object per unit, in the
 * target's byte order.  The code, data, debug and inter-module writers
 * register sections, symbol candidates and relocations with it and place
 * their bytes in the places it reserves; at the end of the unit it lays out
 * the section headers, the symbol and string tables, the relocation sections
 * and the $iop prefix, and patches the fields that only then are known.
 */
#ifndef BORVELKX_KXFINAL_ELF_WRITER_H
#define BORVELKX_KXFINAL_ELF_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

struct SectionTableEntry;

enum {
    ELF_SHT_PROGBITS = 1, ELF_SHT_SYMTAB = 2, ELF_SHT_STRTAB = 3, ELF_SHT_RELA = 4, ELF_SHT_NOBITS = 8,
    ELF_SHT_IOP = (int)0x80000000u,
    ELF_SHF_WRITE_ALLOC = 3, ELF_SHF_ALLOC_EXEC = 6
};

struct ElfSectionRec {
    uint32_t index;
    uint32_t patch_position;  /* offset of the header's file-offset field, 0 none */
    int32_t number;
    uint32_t name_offset, type, flags, address, offset, size, link, info, align, entsize;
    std::string name;
};

struct ElfSymbolRec {
    uint32_t index;
    std::string section;       /* the section that defines the symbol, empty none */
    int32_t resolve;           /* 0 look the section index up by name, -1 keep st_shndx */
    uint32_t st_name, st_value, st_size;
    uint8_t st_info;
    uint16_t st_shndx;
    std::string name;
    int32_t unique;
    int32_t dict_no;
    int32_t global_dict_no;    /* a global's dictionary number, -1 for the others */
    std::string lookup;
};

struct ElfRelocEntry {
    std::string symbol;
    uint32_t offset;
    uint32_t type;
    int32_t addend;
    int32_t symbol_number;
    std::string second;
};

struct ElfRelocSection {
    uint16_t section_number;
    std::string name;  /* ".rela" + the section's name */
    std::vector<ElfRelocEntry> entries;
};

/* A symbol as the symbol collector hands it to the writer. */
struct SymbolCandidate {
    std::string name;
    std::string section;
    uint32_t size, value;
    uint8_t binding, type;
    int32_t unique;
    int32_t dict_no;
    uint16_t naming;  /* 0 to 3: how the name is decorated */
};

/* A section of the unit as the section-content writer lists it. */
struct ObjectSection {
    std::string name;
    uint32_t size;
    uint16_t kind;
    uint16_t align;
};

/* The relocation offset state of the object instruction writers. */
struct ObjectRelocStateRec {
    int64_t explicit_offset;   /* replaces the location counter when not -1 */
    int32_t extra;             /* added to every relocation offset */
    int32_t big_endian_adjust; /* ask for the one-byte adjustment */
};
extern ObjectRelocStateRec ObjectRelocState;

/* The section whose relocations are being written, and its location counter. */
extern SectionTableEntry* Elf_CurrentSection;
extern uint32_t ObjFileOffset;

void Elf_ResetState(void);
void Elf_WriteHeader(void);
void Elf_ReserveSectionContents(int32_t phase);
void Elf_PutItem(const void* bytes, int32_t count, int32_t width, int32_t counted, int32_t convert);
void Elf_Align(uint32_t alignment);
void Elf_AddObjectSection(const char* name, uint32_t size, uint16_t kind, uint16_t align);
/* The unit's sections in list order, with the sizes the headers give them. */
const std::vector<ObjectSection>& Elf_UnitSections(void);
void Elf_AddContentRecord(const char* name, uint32_t offset);
/* Data other than reserved areas went into the named section. */
void Elf_NoteSectionData(const char* name);
/* An empty section of the unit (code or data), unless the unit has one of that name. */
void Elf_DeclareEmptySection(const char* name, bool code);
void Elf_AddCandidate(const SymbolCandidate& candidate);
void Elf_AddRelocation(const char* symbol, int32_t addend, uint32_t type, int32_t flag, int32_t number,
                       const char* second);
int32_t Elf_SetSectionOffset(const char* name, uint32_t offset);
int32_t Elf_SetSectionSize(const char* name, uint32_t value);
void Elf_SeekSection(void);
/* The start offset of a section's reserved place, -1 when it has none. */
int64_t Elf_PlaceOf(const char* name);
/* The file offset at which the current section's next byte goes, -1 none;
 * advanced by the byte sink as it writes. */
int64_t Elf_PlaceWritePosition(void);
void Elf_AdvancePlace(uint32_t n);

/* The end of the unit; the $iop blocks are written by the given writer. */
void Elf_WriteObject(void);
void Elf_WriteObjectWith(void (*iop_blocks)(void));

/* The relocations recorded so far, per section (for the writers' tests). */
const std::vector<ElfRelocSection>& Elf_RecordedRelocations(void);

const ElfSymbolRec* Obj_FindSymbolByDictNo(int32_t dict_no);
/* The global symbol of a dictionary entry (defined in the unit or not). */
const ElfSymbolRec* Obj_FindGlobalSymbolByDictNo(int32_t dict_no);
const ElfSymbolRec* Obj_FindSymbolByName(const char* name);

#endif
