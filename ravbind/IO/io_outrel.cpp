// The writer of the relocatable output with link information.  The build walks
// the link once per kind of thing it hands out: the pieces and the relocations go
// to the module they came from, the two shared string tables are laid out, each
// module's image is built in memory (its own symbol table numbered locals first,
// its relocations pointing at that numbering), then the link information and the
// header.  Every offset is known before the first byte is written, and the whole
// container is written through a temporary file that takes the output name only
// when it is complete.
#include "IO/io_outrel.h"
#include "CD/cd_access.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "IO/io_o_mng.h"
#include "IO/io_o_tables.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"

namespace {
void internal(const char* code, unsigned long line, const char* reason, const char* function) {
    CMMessage::instance().internalError(code, "IO/io_outrel", line, reason, function);
}

uint32_t padTo(uint32_t at, uint32_t align) {
    if (align > 1 && at % align) at += align - at % align;
    return at;
}

bool live(const OBSymbol* s) { return s && (s->m_status & 9) == 0; }

// A symbol of a module image: a live one, or one that the delete option deleted
// after relocation, which the image keeps with its deletion recorded (block 1).
bool written(const OBSymbol* s) { return live(s) || (s && (s->m_status & 0x10) && !(s->m_status & 8)); }

// Relocation types of the KX family whose addend carries a second symbol index
// above its low byte.
bool carriesSecondSymbol(uint16_t machine, uint8_t type) {
    return machine == EM_KX && ((type >= 0x2D && type <= 0x34) || type == 0x36 || type == 0x37 || type == 0x3A);
}

struct RelEntry {
    uint32_t m_offset, m_info, m_addend;
};

// One relocation table of a module: the relocations of one of its pieces.
struct RelTable {
    const OBSectionSub* m_piece = nullptr;
    uint32_t m_name = 0;  // ".rela" + section name, in the shared section-name table
    const OBRelocationList* m_list = nullptr;  // the list the relocations are of
    std::vector<uint32_t> m_relocations;
    std::vector<RelEntry> m_entries;
};

struct RelHeader {
    uint32_t m_name = 0, m_type = 0, m_flags = 0, m_address = 0, m_offset = 0, m_size = 0, m_link = 0, m_info = 0,
             m_align = 0, m_entsize = 0;
    const OBSectionSub* m_piece = nullptr;
};

struct RelModule {
    CMPosition m_position = nullptr;
    OBModule* m_module = nullptr;
    std::vector<const OBSectionSub*> m_pieces;
    std::vector<const OBSectionSub*> m_debugPieces;
    std::vector<RelTable> m_tables;  // program tables first, then debug tables
    std::vector<CMPosition> m_symbols;  // in output order; null for a made null entry
    uint32_t m_localCount = 0;
    uint32_t m_name = 0;  // in the shared symbol string table
    std::vector<uint8_t> m_image;
    uint32_t m_offset = 0;
    uint32_t m_edits = 0;  // its records of the symbol-edit block
};

// The shared symbol string table: one copy of each name.
class SharedStrings {
public:
    SharedStrings() { m_bytes.push_back(0); }
    uint32_t add(const char* text) {
        if (!text || !*text) return 0;
        auto found = m_index.find(text);
        if (found != m_index.end()) return found->second;
        uint32_t offset = static_cast<uint32_t>(m_bytes.size());
        m_bytes.insert(m_bytes.end(), text, text + strlen(text) + 1);
        m_index.emplace(text, offset);
        return offset;
    }
    std::vector<uint8_t> m_bytes;

private:
    std::unordered_map<std::string, uint32_t> m_index;
};

using Bytes = CMByteBuffer;

// The module name of the module table: a library member's own name, else the base
// name of the file it came from.
CMString moduleTableName(const OBModule& module) {
    if (module.m_fileType == FT_LIB) return module.m_name;
    CMString directory, base, extension;
    splitFileName(module.m_name, directory, base, extension);
    return base;
}

class Builder {
public:
    Builder(OBLinkModel& model, OBRelocationList& program, OBRelocationList& debug)
        : m_model(model), m_program(program), m_debug(debug), m_order(model.m_elfHeader.m_dataEncoding) {}
    bool build(std::vector<uint8_t>& container);
    // The developer dump of the built container (item "IO_REL").
    void dump() const;

private:
    const char* sectionName(uint32_t name) const {
        const char* s = m_model.m_sectionNames.getStringPtr(name);
        return s ? s : "";
    }
    bool handOutPieces();
    bool handOutRelocations();
    void layOutSectionNames();
    bool numberSymbols(RelModule& module);
    bool buildImage(RelModule& module);
    bool fillRelocations(RelModule& module, const std::unordered_map<const OBSectionSub*, uint32_t>& headerOf,
                         std::vector<RelHeader>& headers);
    uint32_t localIndex(const RelModule& module, CMPosition symbol, bool& ok) const;
    std::vector<uint8_t> createLinkInfo();
    std::vector<uint8_t> iopBlocks(const RelModule& module,
                                   const std::unordered_map<const OBSectionSub*, uint32_t>& headerOf);

    OBLinkModel& m_model;
    OBRelocationList& m_program;
    OBRelocationList& m_debug;
    uint8_t m_order;
    std::vector<RelModule> m_modules;
    std::unordered_map<CMPosition, size_t> m_moduleIndex;
    IOStringTable m_sectionNames;
    SharedStrings m_symbolNames;
    std::unordered_map<const OBSection*, uint32_t> m_sectionKey;
    uint32_t m_symtabName = 0;
    uint32_t m_iopName = 0;
};

bool Builder::handOutPieces() {
    const OBSectionSubList* lists[2] = {&m_model.m_pieces, &m_model.m_debugPieces};
    for (int l = 0; l < 2; ++l)
        for (CMPosition q = lists[l]->m_pieces.getHeadPosition(); q; q = q->m_next) {
            cm_pollInterrupt();
            const OBSectionSub* piece = OBSectionSubList::at(q);
            auto found = m_moduleIndex.find(piece->m_module);
            if (found == m_moduleIndex.end()) {
                internal("5810", __LINE__, "Section sub without module", "writeOutRelFile");
                return false;
            }
            RelModule& module = m_modules[found->second];
            (l == 0 ? module.m_pieces : module.m_debugPieces).push_back(piece);
        }
    return true;
}

bool Builder::handOutRelocations() {
    const OBRelocationList* lists[2] = {&m_program, &m_debug};
    for (int l = 0; l < 2; ++l) {
        std::vector<size_t> firstDebugTable(m_modules.size(), 0);
        if (l == 1)
            for (size_t m = 0; m < m_modules.size(); ++m) firstDebugTable[m] = m_modules[m].m_tables.size();
        for (uint32_t i = 0; i < lists[l]->getCount(); ++i) {
            cm_pollInterrupt();
            const OBRelocation r = lists[l]->get(i);
            if (r.dropped() || (l == 1 && (r.flag() & 1))) continue;
            const OBSectionSub* piece = OBSectionSubList::at(r.piece());
            auto found = piece ? m_moduleIndex.find(piece->m_module) : m_moduleIndex.end();
            if (found == m_moduleIndex.end()) {
                internal("5552", __LINE__, "Parameter is null", "registerNameBySectionSub");
                return false;
            }
            RelModule& module = m_modules[found->second];
            size_t t = firstDebugTable[found->second];
            while (t < module.m_tables.size() && module.m_tables[t].m_piece != piece) ++t;
            if (t == module.m_tables.size()) {
                module.m_tables.emplace_back();
                module.m_tables.back().m_piece = piece;
                module.m_tables.back().m_list = lists[l];
            }
            module.m_tables[t].m_relocations.push_back(i);
        }
    }
    return true;
}

// The shared section-name table: the empty name, every output section (its offset
// is the section's key in the link information), ".symtab", the debug sections,
// then per module the names of its relocation tables.
void Builder::layOutSectionNames() {
    m_sectionNames.reset();
    for (CMPosition p = m_model.m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        const OBSection* s = OBSectionList::at(p);
        m_sectionKey[s] = m_sectionNames.add(sectionName(s->m_name));
    }
    if (m_model.hasIopObjectFile()) m_iopName = m_sectionNames.add("$iop");
    m_symtabName = m_sectionNames.add(".symtab");
    for (CMPosition p = m_model.m_debugSections.m_sections.getHeadPosition(); p; p = p->m_next) {
        const OBSection* s = OBSectionList::at(p);
        m_sectionKey[s] = m_sectionNames.add(sectionName(s->m_name));
    }
    for (RelModule& module : m_modules)
        for (RelTable& table : module.m_tables) {
            std::string name = std::string(".rela") + sectionName(table.m_piece->m_owner->m_name);
            table.m_name = m_sectionNames.add(name.c_str());
        }
}

// The module's table: its own live symbols, the null entry first, then the file,
// section, local, global and weak chains.
bool Builder::numberSymbols(RelModule& module) {
    IOSymbolTable table;
    CMPosition p = module.m_module->m_firstSymbol;
    for (uint32_t k = 0; p && k < module.m_module->m_symbolCount; ++k, p = p->m_next) {
        cm_pollInterrupt();
        OBSymbol* s = OBSymbolList::at(p);
        s->m_outputIndex = 0;
        if (written(s) && !table.addSymbol(p)) return false;
    }
    uint32_t count = 1;
    for (int c = IOSymbolTable::FILE_SYMBOLS; c < IOSymbolTable::CHAINS; ++c)
        count += static_cast<uint32_t>(table.m_chains[c].size());
    if (count > 0xFFFFFF) {
        CMMessage::instance().putMessage(3201);
        return false;
    }
    module.m_symbols.push_back(table.m_chains[IOSymbolTable::UNDEFINED].empty() ? nullptr
                                                                                : table.m_chains[IOSymbolTable::UNDEFINED][0]);
    for (int c = IOSymbolTable::FILE_SYMBOLS; c < IOSymbolTable::CHAINS; ++c) {
        if (c == IOSymbolTable::GLOBAL) module.m_localCount = static_cast<uint32_t>(module.m_symbols.size());
        for (CMPosition q : table.m_chains[c]) {
            OBSymbolList::at(q)->m_outputIndex = static_cast<uint32_t>(module.m_symbols.size());
            module.m_symbols.push_back(q);
        }
    }
    module.m_name = m_symbolNames.add(moduleTableName(*module.m_module).c_str());
    return true;
}

uint32_t Builder::localIndex(const RelModule& module, CMPosition symbol, bool& ok) const {
    const OBSymbol* s = OBSymbolList::at(symbol);
    if (!s) return 0;
    if (s->m_module != module.m_position || !written(s)) {
        internal("5552", __LINE__, "RelocationNameList is not correct", "createIORelocationForRel");
        ok = false;
        return 0;
    }
    return s->m_outputIndex;
}

bool Builder::fillRelocations(RelModule& module, const std::unordered_map<const OBSectionSub*, uint32_t>& headerOf,
                              std::vector<RelHeader>& headers) {
    uint16_t machine = m_model.m_elfHeader.m_machine;
    bool ok = true;
    for (RelTable& table : module.m_tables) {
        auto target = headerOf.find(table.m_piece);
        if (target == headerOf.end()) {
            internal("5530", __LINE__, "Cannot find section", "createRelocationSectionForRel()");
            return false;
        }
        for (uint32_t i : table.m_relocations) {
            const OBRelocation r = table.m_list->get(i);
            for (uint32_t t = 0, n = r.termCount(); t < n && ok; ++t) {
                const OBRelocationTerm term = r.term(t);
                uint32_t index = term.m_symbol ? localIndex(module, term.m_symbol, ok) : 0;
                uint32_t addend = static_cast<uint32_t>(term.m_addend);
                if (carriesSecondSymbol(machine, term.m_type) && term.m_symbol2)
                    addend = (addend & 0xFF) | (localIndex(module, term.m_symbol2, ok) << 8);
                table.m_entries.push_back({term.m_offset, (index << 8) | term.m_type, addend});
                if (!term.m_more) break;
            }
        }
        if (!ok) return false;
        RelHeader h;
        h.m_name = table.m_name;
        h.m_type = 4;
        h.m_size = static_cast<uint32_t>(12 * table.m_entries.size());
        h.m_info = target->second;
        h.m_align = 4;
        h.m_entsize = 12;
        headers.push_back(h);
    }
    return true;
}

bool Builder::buildImage(RelModule& module) {
    std::vector<RelHeader> headers(1);
    std::unordered_map<const OBSectionSub*, uint32_t> headerOf;
    uint32_t at = 52;
    auto addPiece = [&](const OBSectionSub* piece) {
        RelHeader h;
        h.m_name = m_sectionKey[piece->m_owner];
        h.m_type = piece->m_type;
        h.m_flags = piece->m_attribute;
        h.m_address = piece->m_absolute ? piece->m_address : 0;
        h.m_size = piece->m_size;
        h.m_align = piece->m_align;
        h.m_piece = piece;
        if (piece->m_type != 8 && piece->m_size != 0) {
            at = padTo(at, piece->m_align);
            h.m_offset = at;
            at += piece->m_size;
        }
        headerOf[piece] = static_cast<uint32_t>(headers.size());
        headers.push_back(h);
    };
    for (const OBSectionSub* piece : module.m_pieces) addPiece(piece);
    // The module's optimization information follows its section contents.
    std::vector<uint8_t> iop = iopBlocks(module, headerOf);
    uint32_t iopHeader = 0;
    if (!iop.empty()) {
        RelHeader h;
        h.m_name = m_iopName;
        h.m_type = 0x80000000u;
        h.m_offset = at;
        h.m_size = static_cast<uint32_t>(iop.size());
        h.m_align = 1;
        at += h.m_size;
        iopHeader = static_cast<uint32_t>(headers.size());
        headers.push_back(h);
    }
    uint32_t symtab = static_cast<uint32_t>(headers.size());
    {
        RelHeader h;
        h.m_name = m_symtabName;
        h.m_type = 2;
        at = padTo(at, 4);
        h.m_offset = at;
        h.m_size = static_cast<uint32_t>(16 * module.m_symbols.size());
        h.m_info = module.m_localCount;
        h.m_align = 4;
        h.m_entsize = 16;
        at += h.m_size;
        headers.push_back(h);
    }
    for (const OBSectionSub* piece : module.m_debugPieces)
        if (piece->m_size != 0) addPiece(piece);
    size_t firstTable = headers.size();
    if (!fillRelocations(module, headerOf, headers)) return false;
    for (size_t i = firstTable; i < headers.size(); ++i) {
        at = padTo(at, 4);
        headers[i].m_offset = at;
        headers[i].m_link = symtab;
        at += headers[i].m_size;
    }
    uint32_t shoff = padTo(at, 4);

    IOImage image(m_order);
    image.m_bytes.reserve(shoff + 40 * headers.size());
    // ELF header.
    static const uint8_t ident[7] = {0x7F, 'E', 'L', 'F', 1, 0, 1};
    image.putBytes(0, ident, 7);
    image.put1(5, m_order);
    image.fill(7, 0, 9);
    image.put2(16, 1);
    image.put2(18, m_model.m_elfHeader.m_machine);
    image.put4(20, 1);
    image.put4(24, 0);
    image.put4(28, 0);
    image.put4(32, shoff);
    image.put4(36, m_model.m_elfHeader.m_flags);
    image.put2(40, 52);
    image.put2(42, 0);
    image.put2(44, 0);
    image.put2(46, 40);
    image.put2(48, static_cast<uint16_t>(headers.size()));
    image.put2(50, 0);
    image.fill(52, 0, shoff - 52);
    for (const RelHeader& h : headers) {
        if (!h.m_piece || !h.m_piece->m_object || h.m_offset == 0) continue;
        uint32_t n = h.m_piece->m_object->getSize();
        if (n > h.m_size) n = h.m_size;
        image.putBytes(h.m_offset, h.m_piece->m_object->data(), n);
    }
    if (iopHeader) image.putBytes(headers[iopHeader].m_offset, iop.data(), static_cast<uint32_t>(iop.size()));
    // Symbol table.
    uint32_t entry = headers[symtab].m_offset;
    OBString* names = m_model.m_symbols.names();
    for (size_t i = 0; i < module.m_symbols.size(); ++i, entry += 16) {
        const OBSymbol* s = OBSymbolList::at(module.m_symbols[i]);
        if (i == 0 || !s) continue;  // the null entry stays zero
        const char* name = names ? names->getStringPtr(s->m_name) : nullptr;
        uint16_t shndx = s->m_sectionIndex;
        if (shndx != SHN_UNDEF && shndx < 0xFF00) {
            auto found = headerOf.find(OBSectionSubList::at(s->m_piece));
            shndx = found == headerOf.end() ? 0 : static_cast<uint16_t>(found->second);
        }
        image.put4(entry, m_symbolNames.add(name));
        image.put4(entry + 4, s->m_value);
        image.put4(entry + 8, s->m_size);
        image.put1(entry + 12, s->m_info);
        image.put1(entry + 13, s->m_other);
        image.put2(entry + 14, shndx);
    }
    for (size_t i = firstTable; i < headers.size(); ++i) {
        uint32_t to = headers[i].m_offset;
        for (const RelEntry& e : module.m_tables[i - firstTable].m_entries) {
            image.put4(to, e.m_offset);
            image.put4(to + 4, e.m_info);
            image.put4(to + 8, e.m_addend);
            to += 12;
        }
    }
    uint32_t to = shoff;
    for (const RelHeader& h : headers) {
        const uint32_t fields[10] = {h.m_name, h.m_type, h.m_flags, h.m_address, h.m_offset,
                                     h.m_size, h.m_link, h.m_info,  h.m_align,   h.m_entsize};
        for (uint32_t f : fields) {
            image.put4(to, f);
            to += 4;
        }
    }
    module.m_image.swap(image.m_bytes);
    return true;
}

// The blocks of the module's object files in the layout the loader reads: the
// file's name in the shared symbol string table, its optimize kind, its records
// (the piece's section by its key in the shared section-name table, the offset in
// the piece, the size) and its information bytes.  Records of pieces that the
// module's image does not hold are left out.
std::vector<uint8_t> Builder::iopBlocks(const RelModule& module,
                                        const std::unordered_map<const OBSectionSub*, uint32_t>& headerOf) {
    Bytes out(m_order);
    OBString* names = m_model.m_symbols.names();
    for (CMPosition f = m_model.m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next) {
        cm_pollInterrupt();
        const OBObjectFile* file = OBObjectFileList::at(f);
        if (!file || file->m_module != module.m_position) continue;
        std::vector<const OBObjectSectionSub*> records;
        for (CMPosition r = file->m_records.getHeadPosition(); r; r = r->m_next) {
            const OBObjectSectionSub* record = static_cast<const OBObjectSectionSub*>(r->m_data);
            const OBSectionSub* piece = record ? OBSectionSubList::at(record->m_piece) : nullptr;
            if (piece && headerOf.count(piece)) records.push_back(record);
        }
        const char* name = names ? names->getStringPtr(file->m_name) : nullptr;
        out.put4(12u * static_cast<uint32_t>(records.size() + 1) + static_cast<uint32_t>(file->m_information.size()));
        out.put4(m_symbolNames.add(name));
        out.put2(file->m_optimizeKind);
        out.put2(static_cast<uint16_t>(records.size()));
        for (const OBObjectSectionSub* record : records) {
            out.put4(m_sectionKey[OBSectionSubList::at(record->m_piece)->m_owner]);
            out.put4(record->m_offset);
            out.put4(record->m_size);
        }
        out.append(file->m_information);
    }
    return out.m_bytes;
}

// The five blocks, the block table and the header; blocks that list nothing are
// left out except block 3, so the table never has 0 entries.
std::vector<uint8_t> Builder::createLinkInfo() {
    Bytes blocks[6] = {Bytes(m_order), Bytes(m_order), Bytes(m_order), Bytes(m_order), Bytes(m_order), Bytes(m_order)};
    // 1: symbol edits (rename, deletion).
    {
        Bytes body(m_order);
        uint32_t listed = 0;
        for (size_t m = 0; m < m_modules.size(); ++m) {
            std::vector<std::pair<uint32_t, uint8_t>> edits;
            for (CMPosition p : m_modules[m].m_symbols) {
                const OBSymbol* s = OBSymbolList::at(p);
                if (!written(s)) continue;
                if (s->m_status & 0x02) edits.emplace_back(s->m_outputIndex, 1);
                if (s->m_status & 0x10) edits.emplace_back(s->m_outputIndex, 0);
            }
            m_modules[m].m_edits = static_cast<uint32_t>(edits.size());
            if (edits.empty()) continue;
            ++listed;
            body.put4(static_cast<uint32_t>(m));
            body.put4(static_cast<uint32_t>(edits.size()));
            for (const auto& e : edits) {
                body.put4(e.first);
                body.put1(e.second);
                body.put1(0);
                body.put1(0);
                body.put1(0);
            }
        }
        if (listed) {
            blocks[1].put4(listed);
            blocks[1].append(body.m_bytes);
        }
    }
    // 2: references bound to definitions.
    {
        Bytes body(m_order);
        uint32_t listed = 0;
        for (size_t m = 0; m < m_modules.size(); ++m) {
            std::vector<RelEntry> bound;
            const OBModule* record = m_modules[m].m_module;
            CMPosition p = record->m_firstSymbol;
            for (uint32_t k = 0; p && k < record->m_symbolCount; ++k, p = p->m_next) {
                const OBSymbol* s = OBSymbolList::at(p);
                if (!live(s) || s->m_sectionIndex != SHN_UNDEF || s->type() > STT_FUNC) continue;
                if (s->m_linkStatus != 1 || !s->m_link) continue;
                const OBSymbol* d = OBSymbolList::at(s->m_link);
                auto owner = d ? m_moduleIndex.find(d->m_module) : m_moduleIndex.end();
                if (!written(d) || owner == m_moduleIndex.end()) continue;
                bound.push_back({s->m_outputIndex, static_cast<uint32_t>(owner->second), d->m_outputIndex});
            }
            if (bound.empty()) continue;
            ++listed;
            body.put4(static_cast<uint32_t>(m));
            body.put4(static_cast<uint32_t>(bound.size()));
            for (const RelEntry& e : bound) {
                body.put4(e.m_offset);
                body.put4(e.m_info);
                body.put4(e.m_addend);
            }
        }
        if (listed) {
            blocks[2].put4(listed);
            blocks[2].append(body.m_bytes);
        }
    }
    // 3: module attributes, always present.
    blocks[3].put4(static_cast<uint32_t>(m_modules.size()));
    for (size_t m = 0; m < m_modules.size(); ++m) {
        blocks[3].put4(static_cast<uint32_t>(m));
        blocks[3].put1(m_modules[m].m_module->m_moduleType == MOD_BIN ? 1 : 0);
        blocks[3].put1(0);
        blocks[3].put1(0);
        blocks[3].put1(0);
    }
    // 4: the module order of the pieces of absolute sections.
    {
        Bytes body(m_order);
        uint32_t listed = 0;
        for (CMPosition p = m_model.m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
            const OBSection* s = OBSectionList::at(p);
            if (!(s->m_attribute & 0x80000000u)) continue;
            ++listed;
            body.put4(m_sectionKey[s]);
            body.put4(s->m_pieces.getCount());
            for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next) {
                const OBSectionSub* piece = static_cast<const OBSectionSub*>(q->m_data);
                auto owner = m_moduleIndex.find(piece->m_module);
                body.put4(owner == m_moduleIndex.end() ? 0 : static_cast<uint32_t>(owner->second));
            }
        }
        if (listed) {
            blocks[4].put4(listed);
            blocks[4].append(body.m_bytes);
        }
    }
    // 5: section information.
    if (m_model.m_sections.getCount()) {
        blocks[5].put4(m_model.m_sections.getCount());
        for (CMPosition p = m_model.m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
            const OBSection* s = OBSectionList::at(p);
            blocks[5].put4(m_sectionKey[s]);
            blocks[5].put4(s->m_type);
            blocks[5].put4(s->m_attribute);
            blocks[5].put4(s->m_align);
        }
    }
    uint32_t present = 0;
    for (int b = 1; b <= 5; ++b)
        if (blocks[b].size()) ++present;
    Bytes info(m_order);
    const uint8_t head[8] = {0x7F, 'L', 'N', 'K', 1, 8, 0, 0};
    info.m_bytes.assign(head, head + 8);
    info.put4(present);
    uint32_t offset = 8 + 4 + 8 * present;
    for (int b = 1; b <= 5; ++b) {
        if (!blocks[b].size()) continue;
        info.put4(static_cast<uint32_t>(b));
        info.put4(offset);
        offset += blocks[b].size();
    }
    for (int b = 1; b <= 5; ++b) info.append(blocks[b].m_bytes);
    return info.m_bytes;
}

bool Builder::build(std::vector<uint8_t>& container) {
    for (CMPosition p = m_model.m_modules.m_modules.getHeadPosition(); p; p = p->m_next) {
        m_moduleIndex[p] = m_modules.size();
        m_modules.emplace_back();
        m_modules.back().m_position = p;
        m_modules.back().m_module = OBModuleList::at(p);
    }
    if (!handOutPieces() || !handOutRelocations()) return false;
    layOutSectionNames();
    for (RelModule& module : m_modules)
        if (!numberSymbols(module)) return false;
    for (RelModule& module : m_modules) {
        cm_pollInterrupt();
        if (!buildImage(module)) return false;
    }
    std::vector<uint8_t> info = createLinkInfo();

    Bytes out(m_order);
    uint32_t tableSize = 4 + 8 * static_cast<uint32_t>(m_modules.size());
    uint32_t infoOffset = 36 + tableSize;
    uint32_t symbolNames = infoOffset + static_cast<uint32_t>(info.size());
    uint32_t sectionNames = symbolNames + static_cast<uint32_t>(m_symbolNames.m_bytes.size());
    uint32_t end = sectionNames + static_cast<uint32_t>(m_sectionNames.m_bytes.size());
    uint32_t first = padTo(end, 4);
    const uint8_t magic[8] = {0x7F, 'R', 'E', 'L', 1, m_order, 1, 0};
    out.m_bytes.assign(magic, magic + 8);
    out.put2(m_model.m_elfHeader.m_machine);
    out.put2(0);
    out.put4(m_model.m_elfHeader.m_flags);
    out.put4(36);
    out.put4(infoOffset);
    out.put4(symbolNames);
    out.put4(sectionNames);
    out.put4(first);
    out.put4(static_cast<uint32_t>(m_modules.size()));
    uint32_t offset = 0;
    for (RelModule& module : m_modules) {
        module.m_offset = offset;
        out.put4(offset);
        out.put4(module.m_name);
        offset += static_cast<uint32_t>(module.m_image.size());
    }
    out.append(info);
    out.append(m_symbolNames.m_bytes);
    out.append(m_sectionNames.m_bytes);
    out.m_bytes.resize(first, 0);
    for (const RelModule& module : m_modules) out.append(module.m_image);
    container.swap(out.m_bytes);
    return true;
}

namespace {
// The strings of a string table, one a line with its offset.
void dumpStrings(const std::vector<uint8_t>& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const char* text = reinterpret_cast<const char*>(bytes.data() + at);
        size_t n = strnlen(text, bytes.size() - at);
        printf("  [%06x] %.*s\n", static_cast<unsigned>(at), static_cast<int>(n), text);
        at += n + 1;
    }
}
}  // namespace

void Builder::dump() const {
    printf("=== IOOutRelFile Dump ====\n");
    printf("  Module count = %u\n", static_cast<unsigned>(m_modules.size()));
    printf("=== .SHSTRTAB ===\n");
    dumpStrings(m_sectionNames.m_bytes);
    printf("=== .STRTAB ===\n");
    dumpStrings(m_symbolNames.m_bytes);
    for (size_t m = 0; m < m_modules.size(); ++m) {
        const RelModule& module = m_modules[m];
        const std::vector<uint8_t>& image = module.m_image;
        // The image's own ELF header gives where its section headers are.
        const bool whole = image.size() >= 52;
        const uint32_t shoff = whole ? cm_get4(image.data() + 32, m_order) : 0;
        const uint16_t shnum = whole ? cm_get2(image.data() + 48, m_order) : 0;
        printf("===Dump IOOutRelModule : %s\n", module.m_module ? module.m_module->m_fileName.c_str() : "");
        printf("Modue: %04x:", static_cast<unsigned>(m));
        printf(" offset = %#x,", module.m_offset);
        printf(" section header offset = %#x,", shoff);
        printf(" size = %#x\n", static_cast<unsigned>(image.size()));
        printf("  module name = %#x, symbols = %u, locals = %u, relocation tables = %u\n", module.m_name,
               static_cast<unsigned>(module.m_symbols.size()), module.m_localCount,
               static_cast<unsigned>(module.m_tables.size()));
        printf("--------EditInfo   : Total %d -------\n", static_cast<int>(module.m_edits));
        printf("--------SectionHeaderList-------------\n");
        for (uint32_t k = 0; k < shnum && uint64_t(shoff) + 40u * (k + 1) <= image.size(); ++k) {
            const uint8_t* h = image.data() + shoff + 40 * k;
            const uint32_t name = cm_get4(h, m_order);
            const char* text = name < m_sectionNames.m_bytes.size()
                                   ? reinterpret_cast<const char*>(m_sectionNames.m_bytes.data() + name)
                                   : "";
            printf("  [%2u] name = %-12s type = %#x offset = %#x size = %#x link = %u info = %u align = %u\n", k,
                   name ? text : "(NULL)", cm_get4(h + 4, m_order), cm_get4(h + 16, m_order),
                   cm_get4(h + 20, m_order), cm_get4(h + 24, m_order), cm_get4(h + 28, m_order),
                   cm_get4(h + 32, m_order));
        }
    }
    fflush(stdout);
}
}  // namespace

uint16_t IOOutRelFile::writeOutRelFile(int outputType, std::vector<uint8_t>* buffer) {
    if (outputType == 1 && !buffer) {
        internal("5810", __LINE__, "Illegal Parameter", "outPut");
        return 0;
    }
    if (outputType != 0 && outputType != 1) {
        internal("5811", __LINE__, "Illegal output type is specified ", "outPut");
        return 0;
    }
    // The images carry module-local symbol values; the link's values come back
    // afterwards for the outputs that follow.
    OBSymbolList& symbols = m_model.m_symbols;
    std::vector<uint32_t> values;
    values.reserve(symbols.getCount());
    for (CMPosition p = symbols.getList().getHeadPosition(); p; p = p->m_next) values.push_back(OBSymbolList::at(p)->m_value);
    uint16_t relocatableValues = symbols.m_relocatableValues;
    struct Restore {
        OBSymbolList& m_symbols;
        std::vector<uint32_t>& m_values;
        uint16_t m_switch;
        ~Restore() {
            size_t i = 0;
            for (CMPosition p = m_symbols.getList().getHeadPosition(); p && i < m_values.size(); p = p->m_next)
                OBSymbolList::at(p)->m_value = m_values[i++];
            m_symbols.m_relocatableValues = m_switch;
        }
    } restore{symbols, values, relocatableValues};
    symbols.restoreRelFormValues();
    // The symbols that the delete option deleted after their values were solved
    // take their module-local values too.
    if (relocatableValues)
        for (CMPosition p = symbols.getList().getHeadPosition(); p; p = p->m_next) {
            OBSymbol* s = OBSymbolList::at(p);
            if ((s->m_status & 0x19) != 0x11 || s->m_sectionIndex == SHN_UNDEF || s->m_sectionIndex == SHN_ABS ||
                s->m_sectionIndex == SHN_COMMON)
                continue;
            const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
            if (piece && piece->m_owner) s->m_value += piece->m_owner->m_address - piece->m_address;
        }

    std::vector<uint8_t> container;
    Builder builder(m_model, m_program, m_debug);
    if (!builder.build(container)) return 0;
    if (cd_checkItem("IO_REL", 1)) builder.dump();
    if (outputType == 1) {
        buffer->swap(container);
        return 1;
    }
    const char* first = cd_outputCommand()->getFirstFileName();
    if (!first) {
        internal("5570", __LINE__, "NULL pointer", "outPut");
        return 0;
    }
    CMString name(first);
    splitPathName(name, "rel");
    return io_writeComplete(name.c_str(), container.data(), static_cast<uint32_t>(container.size())) ? 1 : 0;
}
