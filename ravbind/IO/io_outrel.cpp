// The writer of the relocatable output with link information.  The link core
// first gives its symbols and pieces the values they have in their own modules;
// then the pieces and the relocations go to the module they came from, the two
// shared string tables are laid out, each module's image is built in memory (its
// own symbol table numbered locals first, its relocations pointing at that
// numbering), then the link information and the header.  Every offset is known
// before the first byte is written, the container is written in one pass through
// a temporary file that takes the output name only when it is complete, and the
// link gets its own values back for the outputs that follow.
#include "IO/io_outrel.h"
#include "CD/cd_access.h"

#include <cstring>
#include <memory>
#include <new>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "IO/io_o_mng.h"
#include "IO/io_o_tables.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"

namespace {
void internal(const char* code, unsigned long line, const char* reason, const char* function) {
    CMMessage::instance().internalError(code, "IO/io_outrel", line, reason, function);
}

// The output type (0 the file, 1 the caller's buffer) and the buffer type 1
// needs, checked before the writer changes anything of the link.
bool validOutputType(int outputType, const std::vector<uint8_t>* buffer) {
    if (outputType == 1 && !buffer) {
        internal("5810", __LINE__, "Illegal Parameter", "outPut");
        return false;
    }
    if (outputType != 0 && outputType != 1) {
        internal("5811", __LINE__, "Illegal output type is specified ", "outPut");
        return false;
    }
    return true;
}

uint32_t padTo(uint32_t at, uint32_t align) {
    if (align > 1 && at % align) at += align - at % align;
    return at;
}

// Lays out a stretch of size bytes of a module image at the first multiple of
// align from at: its offset, and at past it.  False, after the internal error,
// where the image would pass 4 GB and the offsets would wrap and go backwards;
// the writer puts each stretch after the one before it, so this is checked
// while the headers are made, before any byte is written.
bool placeStretch(uint32_t& at, uint32_t align, uint64_t size, uint32_t& offset, const char* function) {
    uint64_t start = at;
    if (align > 1 && start % align) start += align - start % align;
    if (start + size > UINT32_MAX) {
        internal("5810", __LINE__, "Illegal offset in module image", function);
        return false;
    }
    offset = static_cast<uint32_t>(start);
    at = static_cast<uint32_t>(start + size);
    return true;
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

// The module name of the module table: a library member's own name, else the base
// name of the file it came from.
CMString moduleTableName(const OBModule& module) {
    if (module.m_fileType == FT_LIB) return module.m_name;
    CMString directory, base, extension;
    splitFileName(module.m_name, directory, base, extension);
    return base;
}
}  // namespace

IOOutRelModule::IOOutRelModule(uint32_t number, CMPosition position)
    : m_number(number), m_position(position), m_module(OBModuleList::at(position)) {}

IOOutRelFile::IOOutRelFile(OBLinkModel& model, OBRelocationList& program, OBRelocationList& debug)
    : m_model(model),
      m_program(program),
      m_debug(debug),
      m_order(model.m_elfHeader.m_dataEncoding),
      m_moduleTable(m_order),
      m_blockTable(m_order),
      m_blocks{CMByteBuffer(m_order), CMByteBuffer(m_order), CMByteBuffer(m_order),
               CMByteBuffer(m_order), CMByteBuffer(m_order), CMByteBuffer(m_order)} {
    m_symbolNames.push_back(0);
}

void IOOutRelFile::reset() {
    m_modules.clear();
    m_modules.shrink_to_fit();
    m_moduleIndex.clear();
    m_sectionNames.reset();
    m_symbolNames.assign(1, 0);
    m_symbolNameIndex.clear();
    m_sectionKey.clear();
    m_symtabName = m_iopName = 0;
    m_header.clear();
    m_moduleTable.m_bytes.clear();
    m_linkInfoHeader.clear();
    m_blockTable.m_bytes.clear();
    for (CMByteBuffer& block : m_blocks) block.m_bytes.clear();
    m_linkInfoSize = 0;
    m_firstImage = 0;
}

const char* IOOutRelFile::sectionName(uint32_t name) const {
    const char* s = m_model.m_sectionNames.getStringPtr(name);
    return s ? s : "";
}

uint32_t IOOutRelFile::addSymbolName(const char* text) {
    if (!text || !*text) return 0;
    auto found = m_symbolNameIndex.find(text);
    if (found != m_symbolNameIndex.end()) return found->second;
    uint32_t offset = static_cast<uint32_t>(m_symbolNames.size());
    m_symbolNames.insert(m_symbolNames.end(), text, text + strlen(text) + 1);
    m_symbolNameIndex.emplace(text, offset);
    return offset;
}

void IOOutRelFile::saveLinkState(IORelLinkState& state) const {
    for (CMPosition q = m_model.m_pieces.m_pieces.getHeadPosition(); q; q = q->m_next)
        state.m_pieceAddresses.push_back(OBSectionSubList::at(q)->m_address);
    for (CMPosition q = m_model.m_debugPieces.m_pieces.getHeadPosition(); q; q = q->m_next)
        state.m_debugPieceAddresses.push_back(OBSectionSubList::at(q)->m_address);
    const OBSymbolList& symbols = m_model.m_symbols;
    state.m_symbolValues.reserve(symbols.getCount());
    for (CMPosition p = symbols.getList().getHeadPosition(); p; p = p->m_next)
        state.m_symbolValues.push_back(OBSymbolList::at(p)->m_value);
    state.m_relocatableValues = symbols.m_relocatableValues;
}

void IOOutRelFile::restoreLinkState(const IORelLinkState& state) const {
    size_t i = 0;
    for (CMPosition q = m_model.m_pieces.m_pieces.getHeadPosition(); q && i < state.m_pieceAddresses.size();
         q = q->m_next)
        OBSectionSubList::at(q)->m_address = state.m_pieceAddresses[i++];
    i = 0;
    for (CMPosition q = m_model.m_debugPieces.m_pieces.getHeadPosition(); q && i < state.m_debugPieceAddresses.size();
         q = q->m_next)
        OBSectionSubList::at(q)->m_address = state.m_debugPieceAddresses[i++];
    OBSymbolList& symbols = m_model.m_symbols;
    i = 0;
    for (CMPosition p = symbols.getList().getHeadPosition(); p && i < state.m_symbolValues.size(); p = p->m_next)
        OBSymbolList::at(p)->m_value = state.m_symbolValues[i++];
    symbols.m_relocatableValues = state.m_relocatableValues;
}

uint16_t IOOutRelFile::writeOutRelFile(int outputType, std::vector<uint8_t>* buffer) {
    if (!validOutputType(outputType, buffer)) return 0;
    IORelLinkState state;
    try {
        saveLinkState(state);
        if (!build() || !outPut(outputType, buffer)) {
            reset();
            return 0;
        }
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        reset();
        return 0;
    }
    restoreLinkState(state);
    return 1;
}

// Everything the container holds, built in memory: the modules with their
// pieces, relocations, symbol tables, $iop data and section headers, the link
// information's blocks, the module table and the header.
bool IOOutRelFile::build() {
    // The values and addresses each module had on its own.
    if (!m_model.m_symbols.prepareSymbolsForRel()) return false;
    m_model.m_pieces.prepareSectionSubsForRel();
    m_model.m_debugPieces.prepareSectionSubsForRel();
    if (!createModules() || !handOutPieces() || !handOutRelocations()) return false;
    // The $iop data of each module keeps the records of the pieces its image holds.
    for (IOOutRelModule& module : m_modules) {
        std::unordered_set<const OBSectionSub*> held(module.m_pieces.begin(), module.m_pieces.end());
        for (const OBSectionSub* piece : module.m_debugPieces)
            if (piece->m_size != 0) held.insert(piece);
        m_model.m_objectFiles.editIopSections(module.m_position, held, module.m_iopFiles);
    }
    m_model.m_symbols.finishSymbolsForRel();
    layOutSectionNames();
    uint32_t offset = 0;
    for (IOOutRelModule& module : m_modules) {
        cm_pollInterrupt();
        if (!createModuleSymbolTable(module) || !createModuleRelocationTable(module) ||
            !createModuleObjectTable(module) || !createSectionHeadersForRel(module) || !renewSectionID_ForRel(module))
            return false;
        createModuleElfHeader(module);
        if (!placeStretch(offset, 1, module.m_size, module.m_offset, "writeOutRelFile")) return false;
    }
    if (!createLinkInfo()) return false;
    createModuleTable();
    createHeader();
    if (cd_checkItem("IO_REL", 1)) dump();
    return true;
}

bool IOOutRelFile::createModules() {
    for (CMPosition p = m_model.m_modules.m_modules.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        m_moduleIndex[p] = static_cast<uint32_t>(m_modules.size());
        m_modules.emplace_back(static_cast<uint32_t>(m_modules.size()), p);
    }
    // The module names come first in the shared symbol string table.
    for (IOOutRelModule& module : m_modules) module.m_name = addSymbolName(moduleTableName(*module.m_module).c_str());
    return true;
}

bool IOOutRelFile::handOutPieces() {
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
            IOOutRelModule& module = m_modules[found->second];
            (l == 0 ? module.m_pieces : module.m_debugPieces).push_back(piece);
        }
    return true;
}

// Each relocation goes to the table of its piece in the piece's module, program
// tables before debug tables; the handled ones (and the debug ones marked done)
// stay out.
bool IOOutRelFile::handOutRelocations() {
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
            IOOutRelModule& module = m_modules[found->second];
            size_t t = firstDebugTable[found->second];
            while (t < module.m_tables.size() && module.m_tables[t].m_piece != piece) ++t;
            if (t == module.m_tables.size()) {
                module.m_tables.emplace_back();
                module.m_tables.back().m_piece = piece;
                module.m_tables.back().m_list = lists[l];
                module.m_tables.back().m_name = std::string(".rela") + sectionName(piece->m_owner->m_name);
            }
            module.m_tables[t].m_relocations.push_back(i);
        }
    }
    return true;
}

// The shared section-name table: the empty name, every output section (its offset
// is the section's key in the link information), "$iop", ".symtab", the debug
// sections, then per module the names of its relocation tables, each once.
void IOOutRelFile::layOutSectionNames() {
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
    for (IOOutRelModule& module : m_modules)
        for (const IORelTable& table : module.m_tables) {
            bool known = false;
            for (const auto& name : module.m_relaNames) known = known || name.first == table.m_name;
            if (!known) module.m_relaNames.emplace_back(table.m_name, m_sectionNames.add(table.m_name.c_str()));
        }
}

uint32_t IOOutRelFile::getRELANameIndex(const IOOutRelModule& module, const char* name) const {
    if (!name || strlen(name) < 5) {
        internal("5811", __LINE__, "Illegal section name string ", "getRELANameIndex");
        return 0;
    }
    for (const auto& known : module.m_relaNames)
        if (known.first == name) return known.second;
    internal("5810", __LINE__, "Section name not found ", "getRELANameIndex");
    return 0;
}

// The module's table: its own live symbols, the null entry first, then the file,
// section, local, global and weak chains.
bool IOOutRelFile::createModuleSymbolTable(IOOutRelModule& module) {
    IOSymbolTable table;
    CMPosition p = module.m_module->m_firstSymbol;
    for (uint32_t k = 0; p && k < module.m_module->m_symbolCount; ++k, p = p->m_next) {
        cm_pollInterrupt();
        if (written(OBSymbolList::at(p)) && !table.addSymbol(p)) return false;
    }
    uint32_t count = 1;
    for (int c = IOSymbolTable::FILE_SYMBOLS; c < IOSymbolTable::CHAINS; ++c)
        count += static_cast<uint32_t>(table.m_chains[c].size());
    if (count > 0xFFFFFF) {
        CMMessage::instance().putMessage(3201);
        return false;
    }
    module.m_symbols.reserve(count);
    module.m_symbols.push_back(
        table.m_chains[IOSymbolTable::UNDEFINED].empty() ? nullptr : table.m_chains[IOSymbolTable::UNDEFINED][0]);
    for (int c = IOSymbolTable::FILE_SYMBOLS; c < IOSymbolTable::CHAINS; ++c) {
        if (c == IOSymbolTable::GLOBAL) module.m_localCount = static_cast<uint32_t>(module.m_symbols.size());
        for (CMPosition q : table.m_chains[c]) {
            OBSymbolList::at(q)->m_outputIndex = static_cast<uint32_t>(module.m_symbols.size());
            module.m_symbols.push_back(q);
        }
    }
    return true;
}

uint32_t IOOutRelFile::localIndex(const IOOutRelModule& module, CMPosition symbol, bool& ok) const {
    const OBSymbol* s = OBSymbolList::at(symbol);
    if (!s) return 0;
    if (s->m_module != module.m_position || !written(s)) {
        internal("5552", __LINE__, "RelocationNameList is not correct", "createIORelocationForRel");
        ok = false;
        return 0;
    }
    return s->m_outputIndex;
}

// One entry per term of each relocation the module's tables hold, its symbols by
// their numbers in the module's own table.
bool IOOutRelFile::createModuleRelocationTable(IOOutRelModule& module) {
    uint16_t machine = m_model.m_elfHeader.m_machine;
    bool ok = true;
    for (IORelTable& table : module.m_tables) {
        for (uint32_t i : table.m_relocations) {
            cm_pollInterrupt();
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
    }
    return true;
}

// The module's object table is its pieces' own contents, which the writer takes
// from the pieces; what is made here is its $iop data, in the layout the loader
// reads: per object file its name in the shared symbol string table, its optimize
// kind, its records (the piece's section by its key in the shared section-name
// table, the offset in the piece, the size) and its information bytes.
bool IOOutRelFile::createModuleObjectTable(IOOutRelModule& module) {
    CMByteBuffer out(m_order);
    OBString* names = m_model.m_symbols.names();
    for (const OBIopModuleFile& entry : module.m_iopFiles) {
        cm_pollInterrupt();
        const OBObjectFile* file = entry.m_file;
        const char* name = names ? names->getStringPtr(file->m_name) : nullptr;
        out.put4(12u * static_cast<uint32_t>(entry.m_records.size() + 1) +
                 static_cast<uint32_t>(file->m_information.size()));
        out.put4(addSymbolName(name));
        out.put2(file->m_optimizeKind);
        out.put2(static_cast<uint16_t>(entry.m_records.size()));
        for (const OBObjectSectionSub* record : entry.m_records) {
            out.put4(m_sectionKey[OBSectionSubList::at(record->m_piece)->m_owner]);
            out.put4(record->m_offset);
            out.put4(record->m_size);
        }
        out.append(file->m_information);
    }
    module.m_iop.swap(out.m_bytes);
    return true;
}

// The module's section headers and where its contents stand: the null header,
// its program pieces, "$iop", ".symtab", its debug pieces with contents, its
// relocation tables; the section header table follows, on a multiple of 4.
bool IOOutRelFile::createSectionHeadersForRel(IOOutRelModule& module) {
    std::vector<IORelHeader>& headers = module.m_headers;
    headers.assign(1, IORelHeader());
    uint32_t at = 52;
    auto addPiece = [&](const OBSectionSub* piece) -> bool {
        IORelHeader h;
        h.m_name = m_sectionKey[piece->m_owner];
        h.m_type = piece->m_type;
        h.m_flags = piece->m_attribute;
        h.m_address = piece->m_address;
        h.m_size = piece->m_size;
        h.m_align = piece->m_align;
        h.m_piece = piece;
        // The contents start on the piece's boundary, at most a page, as in
        // every file the linker writes: the alignment itself stays in the header.
        if (piece->m_type != 8 && piece->m_size != 0 &&
            !placeStretch(at, io_fileAlignment(piece->m_align), piece->m_size, h.m_offset,
                          "createSectionHeadersForRel"))
            return false;
        module.m_headerOf[piece] = static_cast<uint32_t>(headers.size());
        headers.push_back(h);
        return true;
    };
    for (const OBSectionSub* piece : module.m_pieces)
        if (!addPiece(piece)) return false;
    // The module's optimization information follows its section contents.
    if (!module.m_iop.empty()) {
        IORelHeader h;
        h.m_name = m_iopName;
        h.m_type = 0x80000000u;
        h.m_size = static_cast<uint32_t>(module.m_iop.size());
        h.m_align = 1;
        if (!placeStretch(at, 1, h.m_size, h.m_offset, "createSectionHeadersForRel")) return false;
        module.m_iopHeader = static_cast<uint32_t>(headers.size());
        headers.push_back(h);
    }
    module.m_symtab = static_cast<uint32_t>(headers.size());
    {
        IORelHeader h;
        h.m_name = m_symtabName;
        h.m_type = 2;
        h.m_size = static_cast<uint32_t>(16 * module.m_symbols.size());
        h.m_info = module.m_localCount;
        h.m_align = 4;
        h.m_entsize = 16;
        if (!placeStretch(at, 4, h.m_size, h.m_offset, "createSectionHeadersForRel")) return false;
        headers.push_back(h);
    }
    for (const OBSectionSub* piece : module.m_debugPieces)
        if (piece->m_size != 0 && !addPiece(piece)) return false;
    if (!createRelocationSectionForRel(module, at)) return false;
    if (!placeStretch(at, 4, 40 * static_cast<uint64_t>(headers.size()), module.m_sectionHeaderOffset,
                      "createSectionHeadersForRel"))
        return false;
    module.m_size = at;
    return true;
}

bool IOOutRelFile::createRelocationSectionForRel(IOOutRelModule& module, uint32_t& at) {
    module.m_firstTable = static_cast<uint32_t>(module.m_headers.size());
    for (const IORelTable& table : module.m_tables) {
        auto target = module.m_headerOf.find(table.m_piece);
        if (target == module.m_headerOf.end()) {
            internal("5530", __LINE__, "Cannot find section", "createRelocationSectionForRel()");
            return false;
        }
        IORelHeader h;
        h.m_name = getRELANameIndex(module, table.m_name.c_str());
        if (!h.m_name) return false;
        h.m_type = 4;
        h.m_size = static_cast<uint32_t>(12 * table.m_entries.size());
        h.m_link = module.m_symtab;
        h.m_info = target->second;
        h.m_align = 4;
        h.m_entsize = 12;
        if (!placeStretch(at, 4, 12 * static_cast<uint64_t>(table.m_entries.size()), h.m_offset,
                          "createRelocationSectionForRel()"))
            return false;
        module.m_headers.push_back(h);
    }
    return true;
}

// The entries of the module's symbol table: each symbol's section by the index of
// its piece's header in the module.  Their names enter the shared symbol string
// table here, after the names of the module's $iop data.
bool IOOutRelFile::renewSectionID_ForRel(IOOutRelModule& module) {
    OBString* names = m_model.m_symbols.names();
    module.m_symbolEntries.assign(module.m_symbols.size(), IORelSymbolEntry());
    for (size_t i = 1; i < module.m_symbols.size(); ++i) {
        cm_pollInterrupt();
        const OBSymbol* s = OBSymbolList::at(module.m_symbols[i]);
        if (!s) continue;  // stays a zero entry
        IORelSymbolEntry& e = module.m_symbolEntries[i];
        uint16_t shndx = s->m_sectionIndex;
        if (shndx != SHN_UNDEF && shndx < 0xFF00) {
            auto found = module.m_headerOf.find(OBSectionSubList::at(s->m_piece));
            shndx = found == module.m_headerOf.end() ? 0 : static_cast<uint16_t>(found->second);
        }
        e.m_name = addSymbolName(names ? names->getStringPtr(s->m_name) : nullptr);
        e.m_value = s->m_value;
        e.m_size = s->m_size;
        e.m_info = s->m_info;
        e.m_other = s->m_other;
        e.m_section = shndx;
    }
    return true;
}

void IOOutRelFile::createModuleElfHeader(IOOutRelModule& module) {
    IOImage image(m_order);
    static const uint8_t ident[7] = {0x7F, 'E', 'L', 'F', 1, 0, 1};
    image.putBytes(0, ident, 7);
    image.put1(5, m_order);
    image.fill(7, 0, 9);
    image.put2(16, 1);
    image.put2(18, m_model.m_elfHeader.m_machine);
    image.put4(20, 1);
    image.put4(24, 0);
    image.put4(28, 0);
    image.put4(32, module.m_sectionHeaderOffset);
    image.put4(36, m_model.m_elfHeader.m_flags);
    image.put2(40, 52);
    image.put2(42, 0);
    image.put2(44, 0);
    image.put2(46, 40);
    image.put2(48, static_cast<uint16_t>(module.m_headers.size()));
    image.put2(50, 0);
    module.m_elfHeader.swap(image.m_bytes);
}

// The link information's blocks, one builder each.
struct IOLinkInfoBlocks {
    // A block of lists kept per module (blocks 1 and 2): the count of the modules
    // whose list has entries, then for each of them its number, its list's count
    // and the entries of entrySize bytes each; nothing when no list has any.
    template <class Entry, class PutEntry>
    static void putModuleLists(const IOOutRelFile& file, CMByteBuffer& block,
                               std::vector<Entry> IOOutRelModule::*list, uint32_t entrySize, PutEntry putEntry) {
        uint32_t listed = 0, size = 4;
        for (const IOOutRelModule& module : file.m_modules) {
            if ((module.*list).empty()) continue;
            ++listed;
            size += 8 + entrySize * static_cast<uint32_t>((module.*list).size());
        }
        if (!listed) return;
        block.m_bytes.reserve(size);
        block.put4(listed);
        for (const IOOutRelModule& module : file.m_modules) {
            if ((module.*list).empty()) continue;
            block.put4(module.m_number);
            block.put4(static_cast<uint32_t>((module.*list).size()));
            for (const Entry& e : module.*list) putEntry(e);
        }
    }
    // 1: symbol edits (rename, deletion).
    static bool symbolEdits(IOOutRelFile& file, CMByteBuffer& block) {
        for (IOOutRelModule& module : file.m_modules) {
            cm_pollInterrupt();
            module.m_edits.clear();
            for (CMPosition p : module.m_symbols) {
                const OBSymbol* s = OBSymbolList::at(p);
                if (!written(s)) continue;
                if (s->m_status & 0x02) module.m_edits.push_back({s->m_outputIndex, 1});
                if (s->m_status & 0x10) module.m_edits.push_back({s->m_outputIndex, 0});
            }
        }
        putModuleLists(file, block, &IOOutRelModule::m_edits, 8, [&block](const IORelEdit& e) {
            block.put4(e.m_index);
            block.put1(e.m_kind);
            block.put1(0);
            block.put1(0);
            block.put1(0);
        });
        return true;
    }
    // 2: references bound to definitions.
    static bool boundReferences(IOOutRelFile& file, CMByteBuffer& block) {
        for (IOOutRelModule& module : file.m_modules) {
            module.m_bound.clear();
            const OBModule* record = module.m_module;
            CMPosition p = record->m_firstSymbol;
            for (uint32_t k = 0; p && k < record->m_symbolCount; ++k, p = p->m_next) {
                cm_pollInterrupt();
                const OBSymbol* s = OBSymbolList::at(p);
                if (!live(s) || s->m_sectionIndex != SHN_UNDEF || s->type() > STT_FUNC) continue;
                if (s->m_linkStatus != 1 || !s->m_link) continue;
                const OBSymbol* d = OBSymbolList::at(s->m_link);
                auto owner = d ? file.m_moduleIndex.find(d->m_module) : file.m_moduleIndex.end();
                if (!written(d) || owner == file.m_moduleIndex.end()) continue;
                module.m_bound.push_back({s->m_outputIndex, owner->second, d->m_outputIndex});
            }
        }
        putModuleLists(file, block, &IOOutRelModule::m_bound, 12, [&block](const IORelBound& e) {
            block.put4(e.m_referencing);
            block.put4(e.m_module);
            block.put4(e.m_defining);
        });
        return true;
    }
    // 3: module attributes, always present.
    static bool moduleAttributes(IOOutRelFile& file, CMByteBuffer& block) {
        block.m_bytes.reserve(4 + 8 * file.m_modules.size());
        block.put4(static_cast<uint32_t>(file.m_modules.size()));
        for (const IOOutRelModule& module : file.m_modules) {
            block.put4(module.m_number);
            block.put1(module.m_module->m_moduleType == MOD_BIN ? 1 : 0);
            block.put1(0);
            block.put1(0);
            block.put1(0);
        }
        return true;
    }
    // 4: the module order of the pieces of absolute sections.
    static bool absolutePieces(IOOutRelFile& file, CMByteBuffer& block) {
        uint32_t listed = 0, size = 4;
        const CMList& sections = file.m_model.m_sections.m_sections;
        for (CMPosition p = sections.getHeadPosition(); p; p = p->m_next) {
            const OBSection* s = OBSectionList::at(p);
            if (!(s->m_attribute & 0x80000000u)) continue;
            ++listed;
            size += 8 + 4 * s->m_pieces.getCount();
        }
        if (!listed) return true;
        block.m_bytes.reserve(size);
        block.put4(listed);
        for (CMPosition p = sections.getHeadPosition(); p; p = p->m_next) {
            cm_pollInterrupt();
            const OBSection* s = OBSectionList::at(p);
            if (!(s->m_attribute & 0x80000000u)) continue;
            block.put4(file.m_sectionKey[s]);
            block.put4(s->m_pieces.getCount());
            for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next) {
                const OBSectionSub* piece = static_cast<const OBSectionSub*>(q->m_data);
                auto owner = file.m_moduleIndex.find(piece->m_module);
                block.put4(owner == file.m_moduleIndex.end() ? 0 : owner->second);
            }
        }
        return true;
    }
    // 5: section information.
    static bool sectionInformation(IOOutRelFile& file, CMByteBuffer& block) {
        const OBSectionList& sections = file.m_model.m_sections;
        if (!sections.getCount()) return true;
        block.m_bytes.reserve(4 + 16 * sections.getCount());
        block.put4(sections.getCount());
        for (CMPosition p = sections.m_sections.getHeadPosition(); p; p = p->m_next) {
            cm_pollInterrupt();
            const OBSection* s = OBSectionList::at(p);
            block.put4(file.m_sectionKey[s]);
            block.put4(s->m_type);
            block.put4(s->m_attribute);
            block.put4(s->m_align);
        }
        return true;
    }
};

namespace {
const IOLinkInfoBuilder kLinkInfoBuilders[6] = {nullptr,
                                                IOLinkInfoBlocks::symbolEdits,
                                                IOLinkInfoBlocks::boundReferences,
                                                IOLinkInfoBlocks::moduleAttributes,
                                                IOLinkInfoBlocks::absolutePieces,
                                                IOLinkInfoBlocks::sectionInformation};
}  // namespace

uint16_t IOOutRelFile::createLinkInfo() { return createLinkInfo(kLinkInfoBuilders); }

// Blocks that list nothing are left out except block 3, so that the table of a
// written container never has 0 entries.
uint16_t IOOutRelFile::createLinkInfo(const IOLinkInfoBuilder (&builders)[6]) {
    for (int b = 1; b <= 5; ++b) {
        m_blocks[b].m_bytes.clear();
        if (!builders[b](*this, m_blocks[b])) return 0;
    }
    uint32_t present = 0, blocks = 0;
    for (int b = 1; b <= 5; ++b)
        if (m_blocks[b].size()) {
            ++present;
            blocks += m_blocks[b].size();
        }
    // Block 3 always holds at least its count, so the link's own builders never
    // come here; only builders handed in (as a test does) can leave every block
    // empty.
    if (!present) {
        internal("5810", __LINE__, "No module information block", "createLinkInfo");
        return 0;
    }
    const uint32_t tableSize = 4 + 8 * present;
    m_blockTable.m_bytes.clear();
    m_blockTable.put4(present);
    uint32_t offset = 8 + tableSize;
    for (int b = 1; b <= 5; ++b) {
        if (!m_blocks[b].size()) continue;
        m_blockTable.put4(static_cast<uint32_t>(b));
        m_blockTable.put4(offset);
        offset += m_blocks[b].size();
    }
    static const uint8_t head[8] = {0x7F, 'L', 'N', 'K', 1, 8, 0, 0};
    m_linkInfoHeader.assign(head, head + 8);
    m_linkInfoSize = 8 + tableSize + blocks;
    return 1;
}

void IOOutRelFile::createModuleTable() {
    m_moduleTable.m_bytes.clear();
    m_moduleTable.m_bytes.reserve(4 + 8 * m_modules.size());
    m_moduleTable.put4(static_cast<uint32_t>(m_modules.size()));
    for (const IOOutRelModule& module : m_modules) {
        m_moduleTable.put4(module.m_offset);
        m_moduleTable.put4(module.m_name);
    }
}

// The 36-byte header; the zero bytes that bring the first image to a multiple of
// 4 are the first module's.
void IOOutRelFile::createHeader() {
    const uint32_t infoOffset = 36 + m_moduleTable.size();
    const uint32_t symbolNames = infoOffset + m_linkInfoSize;
    const uint32_t sectionNames = symbolNames + static_cast<uint32_t>(m_symbolNames.size());
    const uint32_t end = sectionNames + static_cast<uint32_t>(m_sectionNames.m_bytes.size());
    m_firstImage = padTo(end, 4);
    if (!m_modules.empty()) m_modules.front().m_zeroBytes = m_firstImage - end;
    CMByteBuffer out(m_order);
    const uint8_t magic[8] = {0x7F, 'R', 'E', 'L', 1, m_order, 1, 0};
    out.putBytes(magic, 8);
    out.put2(m_model.m_elfHeader.m_machine);
    out.put2(0);
    out.put4(m_model.m_elfHeader.m_flags);
    out.put4(36);
    out.put4(infoOffset);
    out.put4(symbolNames);
    out.put4(sectionNames);
    out.put4(m_firstImage);
    m_header.swap(out.m_bytes);
}

// Where outPut writes: the output file, or the caller's buffer.  It counts the
// bytes of the module image being written, so that each writer can put the
// image's gaps in front of its own contents.
class IOOutRelFile::Target {
public:
    Target(IOCompleteFile* file, std::vector<uint8_t>* buffer) : m_file(file), m_buffer(buffer) {}
    bool write(const void* bytes, uint32_t count) {
        m_at += count;
        if (m_file) return m_file->write(bytes, count);
        const uint8_t* b = static_cast<const uint8_t*>(bytes);
        m_buffer->insert(m_buffer->end(), b, b + count);
        return true;
    }
    bool write(const std::vector<uint8_t>& bytes) { return write(bytes.data(), static_cast<uint32_t>(bytes.size())); }
    bool zeros(uint32_t count) {
        static const uint8_t none[256] = {};
        for (; count > sizeof none; count -= sizeof none)
            if (!write(none, sizeof none)) return false;
        return write(none, count);
    }
    // The zero bytes up to an offset of the image.
    bool padTo(uint32_t offset, const char* function) {
        if (offset < m_at) {
            internal("5810", __LINE__, "Illegal offset in module image", function);
            return false;
        }
        return zeros(offset - m_at);
    }
    void startImage() { m_at = 0; }

private:
    IOCompleteFile* m_file;
    std::vector<uint8_t>* m_buffer;
    uint32_t m_at = 0;
};

uint16_t IOOutRelFile::outPut(int outputType, std::vector<uint8_t>* buffer) {
    if (!validOutputType(outputType, buffer)) return 0;
    std::unique_ptr<IOCompleteFile> file;
    if (outputType == 0) {
        const char* first = cd_outputCommand()->getFirstFileName();
        if (!first) {
            internal("5570", __LINE__, "NULL pointer", "outPut");
            return 0;
        }
        CMString name(first);
        splitPathName(name, "rel");
        file.reset(new IOCompleteFile(name.c_str()));
        if (!file->open()) return 0;
    } else {
        const IOOutRelModule* last = m_modules.empty() ? nullptr : &m_modules.back();
        buffer->clear();
        buffer->reserve(m_firstImage + (last ? last->m_offset + last->m_size : 0));
    }
    // What a failure leaves of the caller's buffer is nothing, never a half
    // container.
    struct ClearOnFailure {
        std::vector<uint8_t>* m_buffer;
        bool m_done = false;
        ~ClearOnFailure() {
            if (m_buffer && !m_done) m_buffer->clear();
        }
    } clearOnFailure{outputType == 1 ? buffer : nullptr};
    Target target(file.get(), buffer);
    bool ok = target.write(m_header) && target.write(m_moduleTable.m_bytes) && target.write(m_linkInfoHeader) &&
              target.write(m_blockTable.m_bytes);
    for (int b = 1; b <= 5 && ok; ++b) ok = target.write(m_blocks[b].m_bytes);
    ok = ok && target.write(m_symbolNames) && target.write(m_sectionNames.m_bytes);
    for (const IOOutRelModule& module : m_modules) {
        cm_pollInterrupt();
        ok = ok && target.zeros(module.m_zeroBytes);
        target.startImage();
        ok = ok && target.write(module.m_elfHeader) && writeObjectTableForRel(target, module) &&
             writeIopSectionsForRel(target, module) && writeRelSymbolTableForRel(target, module) &&
             writeDebugSectionsForRel(target, module) && writeModuleRelocationTables(target, module) &&
             writeSectionHeaderForRel(target, module);
        if (!ok) break;
    }
    if (!ok || (file && !file->commit())) return 0;
    clearOnFailure.m_done = true;
    return 1;
}

// The contents of the pieces that have a place in the image, each filled to its
// size.
bool IOOutRelFile::writePieces(Target& target, const IOOutRelModule& module,
                               const std::vector<const OBSectionSub*>& pieces) {
    for (const OBSectionSub* piece : pieces) {
        auto found = module.m_headerOf.find(piece);
        if (found == module.m_headerOf.end()) continue;
        const IORelHeader& h = module.m_headers[found->second];
        if (h.m_offset == 0) continue;
        uint32_t n = piece->m_object ? piece->m_object->getSize() : 0;
        if (n > h.m_size) n = h.m_size;
        if (!target.padTo(h.m_offset, "writeObjectTableForRel") || (n && !target.write(piece->m_object->data(), n)) ||
            !target.zeros(h.m_size - n))
            return false;
    }
    return true;
}

bool IOOutRelFile::writeObjectTableForRel(Target& target, const IOOutRelModule& module) {
    return writePieces(target, module, module.m_pieces);
}

bool IOOutRelFile::writeIopSectionsForRel(Target& target, const IOOutRelModule& module) {
    if (!module.m_iopHeader) return true;
    return target.padTo(module.m_headers[module.m_iopHeader].m_offset, "writeIopSectionsForRel") &&
           target.write(module.m_iop);
}

bool IOOutRelFile::writeRelSymbolTableForRel(Target& target, const IOOutRelModule& module) {
    CMByteBuffer out(m_order);
    out.m_bytes.reserve(16 * module.m_symbolEntries.size());
    for (const IORelSymbolEntry& e : module.m_symbolEntries) {
        out.put4(e.m_name);
        out.put4(e.m_value);
        out.put4(e.m_size);
        out.put1(e.m_info);
        out.put1(e.m_other);
        out.put2(e.m_section);
    }
    return target.padTo(module.m_headers[module.m_symtab].m_offset, "writeRelSymbolTableForRel") &&
           target.write(out.m_bytes);
}

bool IOOutRelFile::writeDebugSectionsForRel(Target& target, const IOOutRelModule& module) {
    return writePieces(target, module, module.m_debugPieces);
}

bool IOOutRelFile::writeModuleRelocationTables(Target& target, const IOOutRelModule& module) {
    for (size_t i = 0; i < module.m_tables.size(); ++i) {
        const IORelTable& table = module.m_tables[i];
        CMByteBuffer out(m_order);
        out.m_bytes.reserve(12 * table.m_entries.size());
        for (const IORelEntry& e : table.m_entries) {
            out.put4(e.m_offset);
            out.put4(e.m_info);
            out.put4(e.m_addend);
        }
        if (!target.padTo(module.m_headers[module.m_firstTable + i].m_offset, "writeRelocationTableForRel") ||
            !target.write(out.m_bytes))
            return false;
    }
    return true;
}

// The list always holds at least the null header and ".symtab"
// (createSectionHeadersForRel).
bool IOOutRelFile::writeSectionHeaderForRel(Target& target, const IOOutRelModule& module) {
    CMByteBuffer out(m_order);
    out.m_bytes.reserve(40 * module.m_headers.size());
    for (const IORelHeader& h : module.m_headers) {
        const uint32_t fields[10] = {h.m_name, h.m_type, h.m_flags, h.m_address, h.m_offset,
                                     h.m_size, h.m_link, h.m_info,  h.m_align,   h.m_entsize};
        for (uint32_t f : fields) out.put4(f);
    }
    return target.padTo(module.m_sectionHeaderOffset, "writeSectionHeaderForRel") && target.write(out.m_bytes);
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

void IOOutRelFile::dump() const {
    printf("=== IOOutRelFile Dump ====\n");
    printf("  Module count = %u\n", static_cast<unsigned>(m_modules.size()));
    printf("=== .SHSTRTAB ===\n");
    dumpStrings(m_sectionNames.m_bytes);
    printf("=== .STRTAB ===\n");
    dumpStrings(m_symbolNames);
    for (const IOOutRelModule& module : m_modules) {
        printf("===Dump IOOutRelModule : %s\n", module.m_module ? module.m_module->m_fileName.c_str() : "");
        printf("Modue: %04x:", static_cast<unsigned>(module.m_number));
        printf(" offset = %#x,", module.m_offset);
        printf(" section header offset = %#x,", module.m_sectionHeaderOffset);
        printf(" size = %#x\n", module.m_size);
        printf("  module name = %#x, symbols = %u, locals = %u, relocation tables = %u\n", module.m_name,
               static_cast<unsigned>(module.m_symbols.size()), module.m_localCount,
               static_cast<unsigned>(module.m_tables.size()));
        printf("--------EditInfo   : Total %d -------\n", static_cast<int>(module.m_edits.size()));
        printf("--------SectionHeaderList-------------\n");
        for (size_t k = 0; k < module.m_headers.size(); ++k) {
            const IORelHeader& h = module.m_headers[k];
            const char* text = h.m_name < m_sectionNames.m_bytes.size()
                                   ? reinterpret_cast<const char*>(m_sectionNames.m_bytes.data() + h.m_name)
                                   : "";
            printf("  [%2u] name = %-12s type = %#x offset = %#x size = %#x link = %u info = %u align = %u\n",
                   static_cast<unsigned>(k), h.m_name ? text : "(NULL)", h.m_type, h.m_offset, h.m_size, h.m_link,
                   h.m_info, h.m_align);
        }
    }
    fflush(stdout);
}
