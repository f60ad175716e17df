// The output tables.  Every table decides file offsets once (the program headers
// and the section headers from the same header base and alignments), and every
// byte is then put at its offset in the output byte order, so the contents, the
// tables and the headers that describe them cannot disagree.
#include "IO/io_o_tables.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "CD/cd_command.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"

namespace {
void internal(const char* code, unsigned long line, const char* reason, const char* function) {
    CMMessage::instance().internalError(code, "IO/io_o_tables", line, reason, function);
}

// Returns only the gap, not the aligned offset: offset 10 with align 4 gives 2, and offset 12
// gives 0. Alignments 0 and 1 both mean no alignment, which also keeps the modulo away from a zero
// divisor.
uint32_t padTo(uint32_t offset, uint32_t align) {
    if (align <= 1 || offset % align == 0) return 0;
    return align - offset % align;
}

// A symbol counts as live only when bits 0 and 3 of m_status are both clear; a null pointer is not
// live, so callers need no separate null test.
bool live(const OBSymbol* s) { return s && (s->m_status & 9) == 0; }

bool isRelocatableForm(int form) {
    return form == CD_FORM_RELOCATE || form == CD_FORM_LIBRARY || form == CD_FORM_SECTREL || form == CD_FORM_DOBJ;
}

// Never returns null, so the result can go straight into a std::string or strlen.
const char* sectionName(const OBLinkModel& model, uint32_t name) {
    const char* s = model.m_sectionNames.getStringPtr(name);
    return s ? s : "";
}
}  // namespace

// Offsets below the base belong to an earlier part; nothing is put there.
void IOImage::reach(uint64_t end) {
    // Callers have already checked that the start is not below m_base, so the subtraction cannot
    // wrap. The image only grows, and new bytes are zero, so gaps between parts read as zero. With
    // base 100, four bytes at 110 give end 114 and an image of at least 14 bytes.
    if (end - m_base > m_bytes.size()) m_bytes.resize(end - m_base, 0);
}
void IOImage::put1(uint32_t at, uint8_t v) {
    if (at < m_base) return;
    // The end is computed in 64 bits because an offset near the top of the 32-bit range would
    // otherwise wrap to a small value and leave the image too short for the write.
    reach(static_cast<uint64_t>(at) + 1);
    m_bytes[at - m_base] = v;
}
void IOImage::put2(uint32_t at, uint16_t v) {
    if (at < m_base) return;
    reach(static_cast<uint64_t>(at) + 2);
    cm_set2(m_bytes.data() + (at - m_base), v, m_order);
}
void IOImage::put4(uint32_t at, uint32_t v) {
    // The test looks at the start only: with base 100, a value put at 98 is dropped whole,
    // including the two bytes that would fall inside the image.
    if (at < m_base) return;
    reach(static_cast<uint64_t>(at) + 4);
    cm_set4(m_bytes.data() + (at - m_base), v, m_order);
}
void IOImage::putBytes(uint32_t at, const uint8_t* bytes, uint32_t count) {
    // A zero count must return before reach, which would otherwise grow the image up to the offset
    // although nothing is written there.
    if (!count || at < m_base) return;
    reach(static_cast<uint64_t>(at) + count);
    memcpy(m_bytes.data() + (at - m_base), bytes, count);
}
void IOImage::fill(uint32_t at, uint8_t value, uint32_t count) {
    if (!count || at < m_base) return;
    reach(static_cast<uint64_t>(at) + count);
    memset(m_bytes.data() + (at - m_base), value, count);
}

bool IOElfHeader::createForOutput(const OBLinkModel& model, int form, uint32_t phnum, uint32_t shnum,
                                  uint32_t contentsEnd) {
    // The ELF header stores the section count in 16 bits, so the limit is tested before the
    // narrowing casts below; on failure no field has been changed.
    if (shnum > 65535) {
        CMMessage::instance().putMessage(3200);
        return false;
    }
    const OBElfHeader& link = model.m_elfHeader;
    // The class byte comes from the link's header; a link that never set it gets class 1, 32-bit
    // ELF.
    m_ident[4] = link.m_header.m_ident[4] ? link.m_header.m_ident[4] : 1;
    m_ident[5] = link.m_dataEncoding;
    m_ident[6] = 1;
    m_machine = link.m_machine;
    m_entry = link.m_entry;
    m_flags = link.m_flags;
    // Only the absolute form is an executable (type 2) with a program header table, which follows
    // directly after the 52-byte ELF header. Every other form is relocatable (type 1) and has
    // none.
    if (form == CD_FORM_ABSOLUTE) {
        m_type = 2;
        m_phoff = 52;
        m_phentsize = 32;
    } else {
        m_type = 1;
        m_phoff = 0;
        m_phentsize = 0;
    }
    // The section header table is aligned by class. With class 1 and contents ending at 1001 the
    // pad is 3, so the table starts at 1004.
    uint32_t unit = m_ident[4] == 2 ? 8 : m_ident[4] == 3 ? 2 : 4;
    m_shoff = contentsEnd + padTo(contentsEnd, unit);
    m_phnum = static_cast<uint16_t>(phnum);
    m_shnum = static_cast<uint16_t>(shnum);
    // This relies on .shstrtab being the last header of the list, as appendStringTables leaves it;
    // a header appended after it would make this index wrong.
    m_shstrndx = static_cast<uint16_t>(shnum - 1);
    return true;
}

// Fills bytes 0 to 51, the whole 32-bit ELF header. m_version, m_ehsize and m_shentsize go out
// with the values they already hold, since createForOutput does not set them.
void IOElfHeader::write(IOImage& image) const {
    image.putBytes(0, m_ident, 16);
    image.put2(16, m_type);
    image.put2(18, m_machine);
    image.put4(20, m_version);
    image.put4(24, m_entry);
    image.put4(28, m_phoff);
    image.put4(32, m_shoff);
    image.put4(36, m_flags);
    image.put2(40, m_ehsize);
    image.put2(42, m_phentsize);
    image.put2(44, m_phnum);
    image.put2(46, m_shentsize);
    image.put2(48, m_shnum);
    image.put2(50, m_shstrndx);
}

// Turns the start list into one object per section, in group and record order; the program headers
// and section headers both follow this order. On false the table holds only the objects finished
// before the bad piece.
bool IOObjectTable::create(const OBStartList& list) {
    m_objects.clear();
    for (CMPosition gp = list.m_groups.getHeadPosition(); gp; gp = gp->m_next) {
        const OBStartManage* g = OBStartList::groupAt(gp);
        for (CMPosition rp = g->m_records.getHeadPosition(); rp; rp = rp->m_next) {
            cm_pollInterrupt();
            OBSection* s = OBStartManage::at(rp)->m_section;
            if (!s) continue;
            IOObject object{s, {}};
            // A type 8 section has no bytes in the file, so its object is kept with an empty piece
            // list and its piece addresses are not checked.
            if (s->m_type != 8) {
                uint32_t end = 0;
                bool first = true;
                for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next) {
                    const OBSectionSub* p = static_cast<OBSectionSub*>(q->m_data);
                    // Pieces must come in ascending address order without overlap. After a piece
                    // at 0x100 of size 6 the end is 0x106: a next piece at 0x108 is accepted with
                    // fill 2, one at 0x104 ends the link step with 5561.
                    if (!first && p->m_address < end) {
                        internal("5561", __LINE__, "Illegal section sub address", "createObjectTable()");
                        return false;
                    }
                    uint32_t fill = first ? 0 : p->m_address - end;
                    object.m_pieces.push_back({p->m_object, fill, p->m_size});
                    end = p->m_address + p->m_size;
                    first = false;
                }
            }
            m_objects.push_back(std::move(object));
        }
    }
    return true;
}

// Caps alignment within the file at 4096 bytes, so a section aligned to 0x10000 costs at most 4095
// bytes of padding. Both header tables must use this same cap or their offsets would part.
uint32_t io_fileAlignment(uint32_t align) { return align > 0x1000 ? 0x1000 : align; }

// Makes one loadable entry per object. sectionCount must be the count that createSectionHeaders
// uses for its base, because contents start after that many program headers: three sections give
// 52 + 96 = 148.
void IOProgramHeaderTable::create(const IOObjectTable& objects, uint32_t sectionCount) {
    // Maps the section attribute bits to segment flag bits: write (1) becomes 2, allocate (2)
    // becomes 4 for read, execute (4) becomes 1. Attribute 6, allocated code, thus gives 5, read
    // and execute.
    static const uint32_t kFlags[8] = {0, 2, 4, 6, 1, 3, 5, 7};
    m_entries.clear();
    uint32_t offset = 52 + 32 * sectionCount;
    for (const IOObject& o : objects.m_objects) {
        const OBSection* s = o.m_section;
        IOProgramHeader h{1, 0, s->m_address, s->m_address, 0, s->m_size, kFlags[s->m_attribute & 7],
                          io_fileAlignment(s->m_align)};
        // Only type 1 sections take room in the file. The others keep offset 0 and file size 0 but
        // their full memory size, so the loader still reserves the space.
        if (s->m_type == 1) {
            // This is the same pad, place and advance sequence as in createSectionHeaders; a
            // change to one must be made in the other, or segments and sections would point at
            // different bytes.
            offset += padTo(offset, io_fileAlignment(s->m_align));
            h.m_offset = offset;
            h.m_filesz = s->m_size;
            offset += s->m_size;
        }
        m_entries.push_back(h);
    }
}

void IOProgramHeaderTable::write(IOImage& image) const {
    uint32_t at = 52;
    for (const IOProgramHeader& h : m_entries) {
        const uint32_t fields[8] = {h.m_type, h.m_offset, h.m_vaddr, h.m_paddr, h.m_filesz, h.m_memsz, h.m_flags, h.m_align};
        for (uint32_t f : fields) {
            image.put4(at, f);
            at += 4;
        }
    }
}

// Hands out the offset a string will have without storing its bytes; "main" adds 5 to the count,
// its NUL included. The offsets hold only if the names are later written in the same order, as
// writeSymbolStrings does.
uint32_t IOStringTable::count(const char* text) {
    uint32_t offset = size();
    m_counted += static_cast<uint32_t>(strlen(text ? text : "")) + 1;
    return offset;
}

// Each call stores a new copy and returns where it starts; equal strings are not shared.
uint32_t IOStringTable::add(const char* text) {
    uint32_t offset = static_cast<uint32_t>(m_bytes.size());
    size_t n = strlen(text ? text : "");
    m_bytes.insert(m_bytes.end(), text, text + n);
    m_bytes.push_back(0);
    return offset;
}

// Keeps m_plainNames parallel to m_sections, so one index serves both. The new, still unplaced
// header becomes the last in the list, so callers work out the end of the list before they call
// this.
IOSection& IOSectionHeaderList::append(const char* name) {
    IOSection s;
    s.m_name = m_names.add(name);
    m_sections.push_back(s);
    m_plainNames.push_back(name);
    return m_sections.back();
}

// Offset 0 is where the ELF header lies, so it can mark a header that has no place in the file.
// The walk goes back over such headers to the last placed one and returns the fallback when there
// is none.
uint32_t IOSectionHeaderList::endOfPlacedData(uint32_t fallback) const {
    for (size_t i = m_sections.size(); i-- > 0;)
        if (m_sections[i].m_offset != 0) return m_sections[i].m_offset + m_sections[i].m_size;
    return fallback;
}

// Headers without contents in the file (type 8, offset 0) take no room.
uint32_t IOSectionHeaderList::endOfList() const {
    // createSectionHeaders first uses this after .symtab has been placed, so the backward walk
    // there stops at a placed header at the latest.
    for (size_t i = m_sections.size(); i-- > 0;) {
        const IOSection& h = m_sections[i];
        if (h.m_type != 8) return h.m_offset + h.m_size;
    }
    return 0;
}

int32_t IOSectionHeaderList::findSectionIndex(const char* name) const {
    // Starts at 1 because entry 0 is the null header with an empty name. When names repeat, the
    // lowest index wins.
    for (size_t i = 1; i < m_plainNames.size(); ++i)
        if (m_plainNames[i] == name) return static_cast<int32_t>(i);
    return -1;
}

uint32_t IOSectionHeaderList::contentsEnd() const { return endOfList(); }

// Lays out the list in a fixed order: null header, program sections, .symtab, debug sections,
// relocation tables, string tables. The symbols, relocations and strtab must be complete
// beforehand, since their sizes are read here and fix all later offsets. A null relocations
// pointer leaves those tables out.
bool IOSectionHeaderList::createSectionHeaders(const OBLinkModel& model, const IOObjectTable& objects, int form,
                                               const IOSymbolTable& symbols, IORelocationTable* relocations,
                                               IOStringTable& strtab, int split) {
    m_sections.clear();
    m_plainNames.clear();
    m_names.reset();
    m_sections.push_back(IOSection());
    m_plainNames.push_back("");
    uint32_t base;
    // Contents start right after the headers at the front of the file. The debug file has no
    // program header table, so it starts at 52 even in the absolute form.
    if (form == CD_FORM_ABSOLUTE && split == DEBUG_FILE) base = 52;
    else if (form == CD_FORM_ABSOLUTE) base = 52 + 32 * model.m_sections.getCount();
    else if (isRelocatableForm(form)) base = 52;
    else {
        internal("5531", __LINE__, "Illegal file type", "createProgramSection()");
        return false;
    }
    uint32_t r = base;
    for (const IOObject& o : objects.m_objects) {
        cm_pollInterrupt();
        const OBSection* s = o.m_section;
        IOSection& h = append(sectionName(model, s->m_name));
        h.m_type = s->m_type;
        h.m_flags = s->m_attribute;
        h.m_address = s->m_address;
        h.m_size = s->m_size;
        h.m_addralign = s->m_align;
        h.m_source = s;
        // In the debug file program sections keep their address and size but become type 8 with
        // offset 0, so they take no room there.
        if (split == DEBUG_FILE) h.m_type = 8;
        else if (s->m_type == 1) {
            // The pad is stored as well as applied, so the size of the gap before the section
            // stays known. With r at 150 and alignment 4 the pad is 2 and the section starts at
            // 152.
            h.m_filePad = padTo(r, io_fileAlignment(s->m_align));
            r += h.m_filePad;
            h.m_offset = r;
            r += s->m_size;
        }
    }
    // .symtab
    {
        // The last program section may have no place in the file, so its end cannot be used; this
        // looks for the last one placed and falls back to base when nothing was.
        uint32_t at = endOfPlacedData(base);
        IOSection& h = append(".symtab");
        h.m_type = 2;
        h.m_filePad = padTo(at, 4);
        h.m_offset = at + h.m_filePad;
        h.m_size = 16 * symbols.countSymbols(form);
        // ELF wants the index of the first non-local symbol here. That equals the number of local
        // symbols because the chains put all locals first.
        h.m_info = symbols.countLocalSymbols();
        h.m_addralign = 4;
        h.m_entsize = 16;
    }
    appendDebugSections(model, split == WITHOUT_DEBUG);
    if (relocations) {
        int32_t symtab = findSectionIndex(".symtab");
        for (size_t i = 0; i < relocations->m_names.size(); ++i) {
            cm_pollInterrupt();
            const std::string& name = relocations->m_names[i];
            // Skipping the five characters of ".rela" gives the section the table applies to:
            // ".rela.text" looks up ".text". It works because program and debug sections are
            // already in the list.
            int32_t target = findSectionIndex(name.c_str() + 5);
            if (symtab < 0 || target < 0) {
                internal("5530", __LINE__, "Cannot find section", "createRelocationSection()");
                return false;
            }
            uint32_t at = endOfList();
            IOSection& h = append(name.c_str());
            h.m_type = 4;
            h.m_filePad = padTo(at, 4);
            h.m_offset = at + h.m_filePad;
            // A table is as long as its registered entries at 12 bytes each, the size that
            // IORelocationTable::write advances by.
            h.m_size = relocations->getRelocationTableSize(static_cast<uint32_t>(i));
            h.m_link = static_cast<uint32_t>(symtab);
            h.m_info = static_cast<uint32_t>(target);
            h.m_addralign = 4;
            h.m_entsize = 12;
        }
    }
    return appendStringTables(strtab);
}

// The debug sections of non-zero size, each after the end of the list at its
// alignment; without contents they keep only their headers (type 8, offset 0).
void IOSectionHeaderList::appendDebugSections(const OBLinkModel& model, bool withoutContents) {
    for (CMPosition p = model.m_debugSections.m_sections.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBSection* s = OBSectionList::at(p);
        // An empty debug section gets no header. createOutputSymbolTable leaves out its section
        // symbol by the same test, and renewSectionID allows for it.
        if (s->m_size == 0) continue;
        uint32_t at = endOfList();
        IOSection& h = append(sectionName(model, s->m_name));
        h.m_type = s->m_type;
        h.m_flags = s->m_attribute;
        h.m_size = s->m_size;
        h.m_addralign = s->m_align;
        // The type must change before the pad and offset are worked out, since both depend on it.
        if (withoutContents) h.m_type = 8;
        h.m_filePad = h.m_type == 8 ? 0 : padTo(at, io_fileAlignment(s->m_align));
        h.m_offset = h.m_type == 8 ? 0 : at + h.m_filePad;
        h.m_source = s;
        // The mark makes io_putSectionContents fill gaps with zero instead of the fill value
        // chosen by the caller.
        h.m_debug = 1;
    }
}

// ".strtab" and ".shstrtab" end every list; then the symbol table is linked to its
// string table.
bool IOSectionHeaderList::appendStringTables(const IOStringTable& strtab) {
    {
        uint32_t at = endOfList();
        IOSection& h = append(".strtab");
        h.m_type = 3;
        h.m_offset = at;
        h.m_size = strtab.size();
        h.m_addralign = 1;
    }
    {
        uint32_t at = endOfList();
        // append stores the name ".shstrtab" in m_names before the size is read below, so the
        // table's size includes its own name.
        IOSection& h = append(".shstrtab");
        h.m_type = 3;
        h.m_offset = at;
        h.m_size = static_cast<uint32_t>(m_names.m_bytes.size());
        h.m_addralign = 1;
    }
    // The link can only be set now, because the index of .strtab depends on how many debug and
    // relocation headers came before it.
    int32_t symtab = findSectionIndex(".symtab"), strIndex = findSectionIndex(".strtab");
    if (symtab < 0 || strIndex < 0) {
        internal("5530", __LINE__, "Cannot find section", "editLinkInfo()");
        return false;
    }
    m_sections[static_cast<size_t>(symtab)].m_link = static_cast<uint32_t>(strIndex);
    return true;
}

// Copies the pieces at their distance from the first piece's address, so it works for any section
// address. Type 8 pieces and pieces without an object are skipped, which leaves the bytes already
// in the image there.
void io_putPieces(IOImage& image, const OBSection* s, uint32_t offset, uint32_t size) {
    uint32_t base = 0;
    bool first = true;
    for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next) {
        const OBSectionSub* p = static_cast<OBSectionSub*>(q->m_data);
        if (first) base = p->m_address;
        first = false;
        if (!p->m_object || p->m_type == 8) continue;
        uint32_t at = p->m_address - base;
        uint32_t n = p->m_object->getSize();
        // Pieces are clipped to the section size so that they cannot run into the next part: with
        // size 100, an 8-byte piece at 96 writes 4 bytes. Testing at first keeps size - at from
        // wrapping.
        if (at > size) continue;
        if (n > size - at) n = size - at;
        image.putBytes(offset + at, p->m_object->data(), n);
        // The release comes after putBytes, which has copied the bytes into the image by then.
        p->m_object->releaseAfterWrite();
    }
}

void io_putSectionContents(IOImage& image, const IOSection& h, uint8_t fill) {
    if (!h.m_source || h.m_type == 8 || h.m_offset == 0) return;
    // The fill must come first: the pieces then overwrite it, and only the gaps between them keep
    // the fill value.
    image.fill(h.m_offset, h.m_debug ? 0 : fill, h.m_size);
    io_putPieces(image, h.m_source, h.m_offset, h.m_size);
}

// Each header takes ten words, 40 bytes, so header i lies at offset + 40 * i; section indexes used
// elsewhere count on this order.
void IOSectionHeaderList::write(IOImage& image, uint32_t offset) const {
    uint32_t at = offset;
    for (const IOSection& s : m_sections) {
        const uint32_t fields[10] = {s.m_name,   s.m_type, s.m_flags, s.m_address,   s.m_offset,
                                     s.m_size,   s.m_link, s.m_info,  s.m_addralign, s.m_entsize};
        for (uint32_t f : fields) {
            image.put4(at, f);
            at += 4;
        }
    }
}

// Sorts a symbol into a chain by binding and type. The chains, not the order of the calls, decide
// the final order of the table; calls only set the order within a chain. False means a null symbol
// or a binding other than local, global or weak.
bool IOSymbolTable::addSymbol(CMPosition position) {
    const OBSymbol* s = OBSymbolList::at(position);
    if (!s) return false;
    int chain;
    switch (s->binding()) {
    case STB_LOCAL:
        // A local symbol without type or section is the null symbol that ELF requires at index 0.
        if (s->type() == STT_NOTYPE && s->m_sectionIndex == SHN_UNDEF) chain = UNDEFINED;
        else if (s->type() == STT_SECTION) chain = SECTION;
        else if (s->type() == STT_FILE) chain = FILE_SYMBOLS;
        else chain = LOCAL;
        break;
    case STB_GLOBAL: chain = GLOBAL; break;
    case STB_WEAK: chain = WEAK; break;
    default: internal("5540", __LINE__, "Illegal symbol type", "selectSymbolType()"); return false;
    }
    // The null chain keeps its first entry only.
    if (chain == UNDEFINED && !m_chains[UNDEFINED].empty()) return true;
    m_chains[chain].push_back(position);
    return true;
}

// Weak symbols are left out of an absolute file. createSymbolStrings, renumberSymbols and write
// apply the same rule, and all must agree or the size, names and indexes would no longer match.
uint32_t IOSymbolTable::countSymbols(int form) const {
    uint32_t n = 0;
    for (int c = 0; c < CHAINS; ++c)
        if (c != WEAK || form != CD_FORM_ABSOLUTE) n += static_cast<uint32_t>(m_chains[c].size());
    return n;
}

uint32_t IOSymbolTable::countLocalSymbols() const {
    uint32_t n = 0;
    for (int c = UNDEFINED; c <= LOCAL; ++c) n += static_cast<uint32_t>(m_chains[c].size());
    return n;
}

// Numbers the symbols through all chains without a gap: with 10 local symbols the first global
// gets 10. It must run after the last addSymbol and before IORelocationTable::create, which reads
// these indexes through io_outputIndexOf.
void IOSymbolTable::renumberSymbols(int form) {
    uint32_t index = 0;
    for (int c = 0; c < CHAINS; ++c) {
        // Ending the loop here, rather than skipping one chain, relies on WEAK being the last
        // chain.
        if (c == WEAK && form == CD_FORM_ABSOLUTE) break;
        for (CMPosition p : m_chains[c]) OBSymbolList::at(p)->m_outputIndex = index++;
    }
}

int IOSymbolTable::lastChain(int form) { return form == CD_FORM_ABSOLUTE ? GLOBAL : WEAK; }

// Both string passes get their names here, so the offsets handed out and the bytes written follow
// one order. The null symbol is left out, a missing name is passed as an empty string, and f stops
// the walk by returning false.
template <class F>
bool IOSymbolTable::forEachName(const OBLinkModel& model, int form, F f) const {
    OBString* names = model.m_symbols.names();
    for (int c = FILE_SYMBOLS; c <= lastChain(form); ++c)
        for (CMPosition p : m_chains[c]) {
            const char* name = names ? names->getStringPtr(OBSymbolList::at(p)->m_name) : nullptr;
            if (!f(name ? name : "")) return false;
        }
    return true;
}

void IOSymbolTable::createSymbolStrings(const OBLinkModel& model, int form, IOStringTable& strtab) {
    strtab.reset();
    size_t count = 0;
    for (int c = UNDEFINED; c <= lastChain(form); ++c) count += m_chains[c].size();
    m_names.assign(count, 0);
    // m_names is indexed by output symbol index, so filling starts after the null symbol, whose
    // name offset stays 0.
    size_t index = m_chains[UNDEFINED].size();
    forEachName(model, form, [&](const char* name) {
        m_names[index++] = strtab.count(name);
        return true;
    });
}

// Second pass over the names: produces the bytes for the offsets that createSymbolStrings only
// counted, in slices, so the whole string table is never held in memory. False as soon as one
// write fails.
bool IOSymbolTable::writeSymbolStrings(const OBLinkModel& model, int form,
                                       const std::function<bool(const uint8_t*, uint32_t)>& write) const {
    const size_t kSlice = 16384;
    std::vector<uint8_t> slice(kSlice);
    size_t used = 0;
    bool ok = forEachName(model, form, [&](const char* name) {
        size_t n = strlen(name) + 1;  // with its NUL
        // Flushes before a name that does not fit: with 16380 bytes used and a 10-byte name, 16380
        // bytes go out and the name starts a new slice. The test of used avoids an empty write.
        if (used + n > kSlice && used) {
            if (!write(slice.data(), static_cast<uint32_t>(used))) return false;
            used = 0;
        }
        // A name longer than a whole slice goes out directly. The flush above has already emptied
        // the slice, so the order of the bytes is kept.
        if (n > kSlice) return write(reinterpret_cast<const uint8_t*>(name), static_cast<uint32_t>(n));
        memcpy(slice.data() + used, name, n);
        used += n;
        return true;
    });
    return ok && (used == 0 || write(slice.data(), static_cast<uint32_t>(used)));
}

// Writes only the symbols from first to first + count, so a large table can be written in parts.
// offset is the start of the whole table, not of the part, because each entry is placed at 16
// times its full index.
void IOSymbolTable::write(IOImage& image, uint32_t offset, int form, uint32_t first, uint32_t count) const {
    uint64_t index = 0;
    const uint64_t end = static_cast<uint64_t>(first) + count;
    for (int c = 0; c < CHAINS && index < end; ++c) {
        if (c == WEAK && form == CD_FORM_ABSOLUTE) break;
        const std::deque<OBSymbolRef>& chain = m_chains[c];
        // Chains that end before the window are passed over whole. With chains of 1 and 10
        // symbols, first 5 and count 3, the first chain is skipped, k becomes 4, and symbols 5, 6
        // and 7 are written.
        if (index + chain.size() <= first) {
            index += chain.size();
            continue;
        }
        size_t k = index < first ? static_cast<size_t>(first - index) : 0;
        index += k;
        for (auto p = chain.begin() + static_cast<std::ptrdiff_t>(k); p != chain.end() && index < end; ++p, ++index) {
            const OBSymbol* s = OBSymbolList::at(*p);
            // Every field of the null entry is written as zero, whatever the input symbol held.
            bool null = c == UNDEFINED;
            uint32_t at = offset + static_cast<uint32_t>(16 * index);
            image.put4(at, null || index >= m_names.size() ? 0 : m_names[static_cast<size_t>(index)]);
            image.put4(at + 4, null ? 0 : s->m_value);
            image.put4(at + 8, null ? 0 : s->m_size);
            image.put1(at + 12, null ? 0 : s->m_info);
            image.put1(at + 13, null ? 0 : OBSymbolList::getOther(*s));
            image.put2(at + 14, null ? 0 : s->m_sectionIndex);
        }
    }
}

// Finds the index a relocation must use when its own symbol was merged into another: first the
// linked definition, then the representative set by createOutputSymbolTable. Null gives 0, the
// index of the null symbol.
uint32_t io_outputIndexOf(CMPosition position) {
    const OBSymbol* s = OBSymbolList::at(position);
    if (!s) return 0;
    if (s->m_linkStatus == 1 && s->m_link) s = OBSymbolList::at(s->m_link);
    // The limit of four steps guarantees an end even if representatives point at each other.
    for (int guard = 0; s && s->m_outputRepresentative && guard < 4; ++guard)
        s = OBSymbolList::at(s->m_outputRepresentative);
    return s ? s->m_outputIndex : 0;
}

// Reserves all entries at once so that the pool never moves while it is filled; registerRelocation
// needs that, as it works out an entry's index from its address. The capacity stays 0 on failure,
// so no entry can then be taken.
bool IORelocationTable::allocPool(uint32_t capacity) {
    m_pool.clear();
    m_capacity = 0;
    try {
        m_pool.reserve(capacity);
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    m_capacity = capacity;
    return true;
}

IORelocationTable::Entry* IORelocationTable::allocRelocationTable() {
    // Going past the reserved capacity would move the pool and invalidate entry pointers, so it is
    // reported as an internal error instead.
    if (m_pool.size() >= m_capacity) {
        internal("5551", __LINE__, "Output relocation table overflow", "allocRelocationTable()");
        return nullptr;
    }
    m_pool.push_back({0, 0, 0, NONE});
    return &m_pool.back();
}

// All tables share one pool, and each links its own entries by index in the order they were
// registered. If table 0 takes entries 0 and 2 and table 1 takes entry 1, entry 0 has m_next 2.
void IORelocationTable::registerRelocation(uint32_t table, Entry& entry) {
    Manager& m = m_managers[table];
    uint32_t index = static_cast<uint32_t>(&entry - m_pool.data());
    entry.m_next = NONE;
    if (m.m_last == NONE) m.m_first = index;
    else m_pool[m.m_last].m_next = index;
    m.m_last = index;
    ++m.m_count;
}

// Builds one table per target section, in order of first use, from the program and then the debug
// relocations. Output symbol indexes must be final by now, because they are packed into the
// entries.
bool IORelocationTable::create(const OBLinkModel& model, const OBRelocationList& program,
                               const OBRelocationList& debug) {
    m_names.clear();
    m_managers.clear();
    const OBRelocationList* lists[2] = {&program, &debug};
    // The pool holds one entry for each term of both lists, the relocations that
    // make none included.
    uint64_t terms = 0;
    for (const OBRelocationList* list : lists)
        for (uint32_t i = 0; i < list->getCount(); ++i) terms += list->get(i).termCount();
    // The 64-bit total is clamped rather than cut off, so an excessive count cannot wrap to a
    // small capacity.
    if (!allocPool(static_cast<uint32_t>(std::min<uint64_t>(terms, UINT32_MAX)))) return false;
    for (int l = 0; l < 2; ++l) {
        const OBRelocationList& list = *lists[l];
        for (uint32_t i = 0; i < list.getCount(); ++i) {
            cm_pollInterrupt();
            const OBRelocation r = list.get(i);
            // Dropped relocations make no entry, nor do debug relocations with bit 0 of their flag
            // set; the flag is not looked at for program relocations.
            if (r.dropped() || (l == 1 && (r.flag() & 1))) continue;
            const OBSectionSub* piece = OBSectionSubList::at(r.piece());
            if (!piece || !piece->m_owner) continue;
            std::string name = std::string(".rela") + sectionName(model, piece->m_owner->m_name);
            size_t index = 0;
            while (index < m_names.size() && m_names[index] != name) ++index;
            if (index == m_names.size()) {
                m_names.push_back(name);
                m_managers.emplace_back();
            }
            for (uint32_t t = 0, n = r.termCount(); t < n; ++t) {
                const OBRelocationTerm term = r.term(t);
                uint32_t symbol = term.m_symbol ? io_outputIndexOf(term.m_symbol) : 0;
                Entry* e = allocRelocationTable();
                if (!e) return false;
                e->m_offset = r.offset();
                // Packs the fields as 32-bit ELF does, symbol index above an 8-bit type: symbol 5
                // with type 2 gives 0x502.
                e->m_info = (symbol << 8) | term.m_type;
                e->m_addend = static_cast<uint32_t>(term.m_addend);
                registerRelocation(static_cast<uint32_t>(index), *e);
                // The term that does not announce another ends the relocation, even if termCount
                // is higher.
                if (!term.m_more) break;
            }
        }
    }
    return true;
}

// Needs the headers that were built from this same table, since each table's place is found by its
// section name.
void IORelocationTable::write(IOImage& image, const IOSectionHeaderList& headers) const {
    for (size_t i = 0; i < m_names.size(); ++i) {
        int32_t index = headers.findSectionIndex(m_names[i].c_str());
        if (index < 0) {
            internal("5550", __LINE__, "Cannot find section", "writeRelocationTable()");
            return;
        }
        uint32_t at = headers.m_sections[static_cast<size_t>(index)].m_offset;
        forEachEntry(static_cast<uint32_t>(i), [&](const Entry& e) {
            image.put4(at, e.m_offset);
            image.put4(at + 4, e.m_info);
            image.put4(at + 8, e.m_addend);
            at += 12;
        });
    }
}

// Chooses the symbols to be written and records in m_outputRepresentative which entry stands for
// those left out. An absolute file gets local, section and defined global symbols; relocatable
// forms also get weak, undefined and common ones.
bool createOutputSymbolTable(OBLinkModel& model, int form, IOSymbolTable& table) {
    OBSymbolList& symbols = model.m_symbols;
    OBSymbolChain& list = symbols.symbols();
    // Local symbols other than section symbols, in list order.
    for (CMPosition p = list.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSymbol* s = OBSymbolList::at(p);
        // Cleared for every symbol, live or not, before the later passes set it, so that no value
        // from an earlier table is followed.
        s->m_outputRepresentative = nullptr;
        if (live(s) && s->binding() == STB_LOCAL && s->type() != STT_SECTION && !table.addSymbol(p)) return false;
    }
    // Later section symbols of a name stand for the first.
    if (OBSymbolHash* hash = symbols.getHash(3))
        for (uint32_t b = 0; b < OBSymbolHash::BUCKETS; ++b)
            for (OBSymbolHashSub head = hash->getBucket(b); head; head = head.nextInBucket())
                for (OBSymbolHashSub e = head.next(); e; e = e.next())
                    OBSymbolList::at(e.position())->m_outputRepresentative = head.position();
    // Section symbols are added in section order, program sections before debug sections, one for
    // each section whose symbol is found and live.
    const OBSectionList* sectionLists[2] = {&model.m_sections, &model.m_debugSections};
    for (int l = 0; l < 2; ++l)
        for (CMPosition p = sectionLists[l]->m_sections.getHeadPosition(); p; p = p->m_next) {
            const OBSection* s = OBSectionList::at(p);
            if (l == 1 && s->m_size == 0) continue;
            OBSymbolHashSub e = symbols.findSymbol(3, sectionName(model, s->m_name));
            if (e && live(OBSymbolList::at(e.position())) && !table.addSymbol(e.position())) return false;
        }
    OBSymbolHash* global = symbols.getHash(1);
    if (!global) return true;
    bool ok = global->forEachGroup([&](OBSymbolHashSub head) {
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            OBSymbol* s = OBSymbolList::at(e.position());
            if (live(s) && s->binding() == STB_GLOBAL && s->m_sectionIndex != SHN_UNDEF &&
                s->m_sectionIndex != SHN_COMMON)
                return table.addSymbol(e.position());
        }
        return true;
    });
    if (!ok || !isRelocatableForm(form)) return ok;
    ok = global->forEachGroup([&](OBSymbolHashSub head) {
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            OBSymbol* s = OBSymbolList::at(e.position());
            // Unlike the global pass, this one adds every live weak definition of a name, not just
            // the first.
            if (live(s) && s->binding() == STB_WEAK && s->m_sectionIndex != SHN_UNDEF &&
                s->m_sectionIndex != SHN_COMMON && !table.addSymbol(e.position()))
                return false;
        }
        return true;
    });
    if (!ok) return false;
    // Undefined references to one name share one entry: the first is added and the others point to
    // it, so three references to a symbol give one entry and one index.
    ok = global->forEachGroup([&](OBSymbolHashSub head) {
        CMPosition first = nullptr, representative = nullptr;
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            OBSymbol* s = OBSymbolList::at(e.position());
            if (!live(s) || s->binding() == STB_LOCAL || s->m_sectionIndex != SHN_UNDEF) continue;
            if (!first) {
                first = e.position();
                // When the first reference is already linked to a definition, that definition
                // stands for the whole group and no undefined entry is written.
                if (s->m_linkStatus == 1 && s->m_link) {
                    representative = s->m_link;
                    s->m_outputRepresentative = representative;
                } else {
                    representative = first;
                    if (!table.addSymbol(first)) return false;
                }
                continue;
            }
            s->m_outputRepresentative = representative;
        }
        return true;
    });
    if (!ok) return false;
    // Common symbols follow the same pattern: the first live one of a name is written and stands
    // for the rest.
    return global->forEachGroup([&](OBSymbolHashSub head) {
        CMPosition first = nullptr;
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            OBSymbol* s = OBSymbolList::at(e.position());
            if (!live(s) || s->binding() == STB_LOCAL || s->m_sectionIndex != SHN_COMMON) continue;
            if (!first) {
                first = e.position();
                if (!table.addSymbol(first)) return false;
            } else {
                s->m_outputRepresentative = first;
            }
        }
        return true;
    });
}

// Replaces each symbol's section index with its index in the output headers. It must run after
// createSectionHeaders and before the symbol table is written, which copies m_sectionIndex as it
// stands.
bool renewSectionID(OBLinkModel& model, const IOSectionHeaderList& headers) {
    OBSymbolChain& list = model.m_symbols.symbols();
    // A symbol of a ROM piece with a RAM copy lives in the copy's section; copies
    // are named by their 1-based place in the piece list.
    std::vector<const OBSectionSub*> byIndex;
    for (CMPosition p = model.m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next)
        byIndex.push_back(OBSectionSubList::at(p));
    for (CMPosition p = list.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSymbol* s = OBSymbolList::at(p);
        if (!live(s) || s->m_sectionIndex == SHN_UNDEF || s->m_sectionIndex == SHN_ABS ||
            s->m_sectionIndex == SHN_COMMON)
            continue;
        // Symbols of other kinds, or without a piece, keep the index they have.
        if (s->m_sectionKind > 1 || !s->m_piece) continue;
        const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
        // m_ramLink is 1-based, so 3 selects byIndex[2]; 0 or a number past the list leaves the
        // ROM piece in place. Section symbols are excluded and so stay with their own section.
        if (piece && s->m_sectionKind == 0 && piece->m_romLink == 0xFFFFFFFEu && s->type() != STT_SECTION &&
            piece->m_ramLink >= 1 && piece->m_ramLink <= byIndex.size() && byIndex[piece->m_ramLink - 1])
            piece = byIndex[piece->m_ramLink - 1];
        const OBSection* section = piece ? piece->m_owner : nullptr;
        // A kind 1 symbol in an empty section is passed over, because an empty debug section has
        // no header and the lookup below would end in 5560.
        if (!section || (s->m_sectionKind == 1 && section->m_size == 0)) continue;
        // The lookup goes by name, so pieces whose sections share a name all get the index of the
        // first header with it.
        int32_t index = headers.findSectionIndex(sectionName(model, section->m_name));
        if (index < 0) {
            internal("5560", __LINE__, "Cannot find section", "renewSectionID()");
            return false;
        }
        s->m_sectionIndex = static_cast<uint16_t>(index);
    }
    return true;
}
