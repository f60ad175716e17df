// The output manager.  writeFile follows the order of an absolute or relocatable
// file: symbol table, object table, section headers (and with them the section
// numbers of the symbols), program headers, ELF header; then every part is put
// into one image at its offset and the image is written through a temporary file.
#include "IO/io_o_mng.h"
#include "CD/cd_access.h"

#include <cstring>
#include <string>
#include <vector>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_message.h"
#include "CM/cm_interrupt.h"
#include "IO/io_dsyop.h"
#include "IO/io_file.h"
#include "IO/io_o_divided.h"
#include "IO/io_o_tables.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "platform/cleanup.h"
#include "platform/fs.h"

namespace {
// The outputs this run has put in place, in order, each with the name the
// file of an earlier run was set aside under ("" when there was none) and the
// backup it becomes when the run completes ("" for none: it is removed).
struct Replaced {
    std::string target;
    std::string aside;
    std::string backup;
};
std::vector<Replaced>& replacedFiles() {
    static std::vector<Replaced> replaced;
    return replaced;
}

// Backups asked for, by the host name of the output: the host name of the
// backup and the name its message shows.
struct PendingBackup {
    std::string target;
    std::string backup;
    std::string shown;
};
std::vector<PendingBackup>& pendingBackups() {
    static std::vector<PendingBackup> pending;
    return pending;
}

// The earlier file becomes the backup, over a backup of a still earlier run.
void moveToBackup(const Replaced& r) {
    if (Plat_RenameFile(r.aside.c_str(), r.backup.c_str()) == 0) return;
    Plat_RemoveFile(r.backup.c_str());
    if (Plat_RenameFile(r.aside.c_str(), r.backup.c_str()) != 0) Plat_RemoveFile(r.aside.c_str());
}
}  // namespace

IOCompleteFile::IOCompleteFile(const char* name) : m_name(name) {}

IOCompleteFile::~IOCompleteFile() { abandon(); }

bool IOCompleteFile::open() {
    std::string target = io_hostPath(m_name.c_str()).c_str();
    std::string directory = ".";
    size_t slash = target.find_last_of('/');
    if (slash != std::string::npos) directory = target.substr(0, slash ? slash : 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = Plat_UniqueFile(directory, base + ".", ".tmp");
    // Opened for writing, the file is registered and deleted if the run aborts.
    if (temporary.empty() || !m_file.ioOpen(temporary.c_str(), "wb")) {
        if (!temporary.empty()) Plat_RemoveFile(temporary.c_str());
        CMMessage::instance().putMessage(3300, m_name.c_str());
        return false;
    }
    m_temporary = temporary.c_str();
    return true;
}

bool IOCompleteFile::write(const void* bytes, uint32_t count) {
    if (count == 0) return true;
    if (m_file.isOpen() && m_file.ioWrite(bytes, count)) return true;
    abandon();
    CMMessage::instance().putMessage(3302, m_name.c_str());
    return false;
}

bool IOCompleteFile::finish() {
    if (m_temporary.isEmpty()) return false;
    if (!m_file.ioClose()) {
        abandon();
        CMMessage::instance().putMessage(3301, m_name.c_str());
        return false;
    }
    return true;
}

bool IOCompleteFile::keepEarlierAs(const char* name, const char* backupName) {
    std::string backup = io_hostPath(backupName).c_str();
    if (Plat_IsDirectory(backup.c_str())) {
        CMMessage::instance().putMessage(3302, backupName);
        return false;
    }
    pendingBackups().push_back({io_hostPath(name).c_str(), backup, backupName});
    return true;
}

bool IOCompleteFile::commit() {
    if (!finish()) return false;
    // The file of an earlier run is set aside, not lost: a run that aborts
    // after this point puts it back (restoreEarlier), one that completes
    // removes it (dropEarlier).
    std::string target = io_hostPath(m_name.c_str()).c_str();
    std::string aside = Plat_SetAside(target.c_str());
    if (Plat_RenameFile(m_temporary.c_str(), target.c_str()) != 0) {
        if (!aside.empty()) Plat_PutBack(aside, target.c_str());
        abandon();
        CMMessage::instance().putMessage(3302, m_name.c_str());
        return false;
    }
    std::string backup;
    std::vector<PendingBackup>& pending = pendingBackups();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->target != target) continue;
        if (!aside.empty()) {
            backup = it->backup;
            CMMessage::instance().putMessage(1200, m_name.c_str(), it->shown.c_str());
        }
        pending.erase(it);
        break;
    }
    replacedFiles().push_back({target, aside, backup});
    m_temporary.empty();
    return true;
}

void IOCompleteFile::restoreEarlier() {
    std::vector<Replaced>& replaced = replacedFiles();
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
        Plat_RemoveFile(it->target.c_str());
        if (!it->aside.empty()) Plat_PutBack(it->aside, it->target.c_str());
    }
    replaced.clear();
    pendingBackups().clear();
}

void IOCompleteFile::completeRun() {
    // The requests to end are held from here to the end of the run: the run
    // completes once the earlier files go.  One that came before is honoured
    // first, and the earlier files are put back.
    Plat_HoldEndingSignals();
    cm_pollInterrupt();
    dropEarlier();
}

void IOCompleteFile::dropEarlier() {
    for (const Replaced& r : replacedFiles()) {
        if (r.aside.empty()) continue;
        if (r.backup.empty()) Plat_RemoveFile(r.aside.c_str());
        else moveToBackup(r);
    }
    replacedFiles().clear();
    pendingBackups().clear();
}

void IOCompleteFile::abandon() {
    m_file.ioClose();
    if (!m_temporary.isEmpty()) Plat_RemoveFile(m_temporary.c_str());
    m_temporary.empty();
}

bool IOFileStream::padTo(uint32_t offset) {
    static const uint8_t kZeros[256] = {};
    while (m_position < offset) {
        uint32_t n = offset - m_position < sizeof kZeros ? offset - m_position : sizeof kZeros;
        if (!write(kZeros, n)) return false;
    }
    return true;
}

bool IOFileStream::write(const uint8_t* bytes, uint32_t count) {
    if (!m_file.write(bytes, count)) return false;
    m_position += count;
    return true;
}

bool IOFileStream::fill(uint8_t value, uint32_t count) {
    uint8_t run[256];
    memset(run, value, sizeof run);
    while (count) {
        uint32_t n = count < sizeof run ? count : sizeof run;
        if (!write(run, n)) return false;
        count -= n;
    }
    return true;
}

bool IOFileStream::put(const IOImage& part) {
    return padTo(part.m_base) && write(part.m_bytes.data(), static_cast<uint32_t>(part.m_bytes.size()));
}

// A section's pieces in order, the gaps between them (and a piece without contents)
// as the fill byte; a piece that would reach past the section's size is cut there.
bool IOFileStream::putContents(const IOSection& h, uint8_t value) {
    if (!padTo(h.m_offset)) return false;
    const OBSection* s = h.m_source;
    uint32_t base = 0, done = 0;
    bool first = true;
    for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next) {
        OBSectionSub* p = static_cast<OBSectionSub*>(q->m_data);
        if (first) base = p->m_address;
        first = false;
        if (!p->m_object || p->m_type == 8) continue;
        uint32_t at = p->m_address - base;
        uint32_t n = p->m_object->getSize();
        if (at > h.m_size) continue;
        if (n > h.m_size - at) n = h.m_size - at;
        const uint8_t* bytes = p->m_object->data();
        // A piece that starts inside the one before it keeps only its later bytes.
        uint32_t skip = at < done ? done - at : 0;
        if (skip < n) {
            if (!fill(value, at + skip - done) || !write(bytes + skip, n - skip)) return false;
            done = at + n;
        }
        p->m_object->releaseAfterWrite();
    }
    return fill(value, h.m_size - done);
}

bool io_writeComplete(const char* name, const uint8_t* bytes, uint32_t size) {
    IOCompleteFile file(name);
    return file.open() && file.write(bytes, size) && file.commit();
}

namespace {
const char* firstOutputName() {
    return cd_outputCommand()->getFirstFileName();
}

// The bytes from the first relocation table to the end of the last.
size_t relocationBytes(const IOSectionHeaderList& headers) {
    uint64_t first = 0, end = 0;
    for (const IOSection& h : headers.m_sections) {
        if (h.m_type != 4 || h.m_offset == 0) continue;
        if (!first) first = h.m_offset;
        end = static_cast<uint64_t>(h.m_offset) + h.m_size;
    }
    return end > first ? static_cast<size_t>(end - first) : 0;
}

CDOutputCommand* outputCommand() { return cd_outputCommand(); }

bool debugOn() {
    CDCommand* debug = getCommandByID(CD_CMD_DEBUG);
    return debug && debug->m_stored == 1 && !debug->m_negated;
}

const char* debugInfoFile() {
    CDCommandExecutor* executor = cd_getExecutor();
    return executor && !executor->m_debugInfoFile.isEmpty() ? executor->m_debugInfoFile.c_str() : nullptr;
}
}  // namespace

uint16_t IOOutputManager::writeFile(int form, int split, const char* name, IOSymbolTable* kept) {
    bool relocatable = form != CD_FORM_ABSOLUTE;
    auto step = [relocatable](const char* label) { io_traceOutputStep(label, relocatable); };
    if (relocatable) step("create relocation name list");
    step("create symbol table");
    IOSymbolTable symbols;
    if (!createOutputSymbolTable(m_model, form, symbols)) return 0;
    if (symbols.countSymbols(form) > 0xFFFFFF) {
        CMMessage::instance().putMessage(3201);
        return 0;
    }
    symbols.renumberSymbols(form);
    IORelocationTable relocations;
    if (relocatable) {
        step("create relocation table");
        if (!relocations.create(m_model, m_program, m_debug)) return 0;
    }
    step("create object table");
    IOObjectTable objects;
    if (!objects.create(m_start)) return 0;
    IOStringTable strtab;
    symbols.createSymbolStrings(m_model, form, strtab);
    if (relocatable) step("edit $IOP section");
    step("create section header table");
    IOSectionHeaderList headers;
    if (!headers.createSectionHeaders(m_model, objects, form, symbols, relocatable ? &relocations : nullptr, strtab,
                                      split))
        return 0;
    if (!renewSectionID(m_model, headers)) return 0;
    IOProgramHeaderTable programHeaders;
    if (form == CD_FORM_ABSOLUTE && split != IOSectionHeaderList::DEBUG_FILE) {
        step("create program header table");
        programHeaders.create(objects, m_model.m_sections.getCount());
    }
    step("create ELF header table");
    IOElfHeader header;
    if (!header.createForOutput(m_model, form, static_cast<uint32_t>(programHeaders.m_entries.size()),
                                static_cast<uint32_t>(headers.m_sections.size()), headers.contentsEnd()))
        return 0;
    // The debug file has no program header table.
    if (split == IOSectionHeaderList::DEBUG_FILE) header.m_phoff = 0;
    if (!name) {
        static const char* const kWriters[2][3] = {
            {"writeAbsoluteFile()", "writeSdebugABS()", "writeSdebugDBG()"},
            {"writeRelocatableFile()", "writeSdebugREL()", "writeSdebugRELDBG()"}};
        CMMessage::instance().internalError("5570", "IO/io_o_mng", __LINE__, "NULL pointer",
                                            kWriters[form == CD_FORM_ABSOLUTE ? 0 : 1][split]);
        return 0;
    }

    // The parts go to the file in the order of their offsets, each as soon as it is
    // made: the contents straight from the pieces, the tables through a small image of
    // their own, so the file is never held in memory as a whole.
    uint8_t order = m_model.m_elfHeader.m_dataEncoding;
    IOCompleteFile file(name);
    if (!file.open()) return 0;
    IOFileStream out(file);
    {
        IOImage part(order);
        step("write ELF header table");
        header.write(part);
        if (!relocatable) step("write program header table");
        programHeaders.write(part);
        if (!out.put(part)) return 0;
    }
    uint8_t fill = m_model.m_elfHeader.m_machine == EM_PQ ? 0x04 : 0x00;
    bool relocationsWritten = false;
    // The write steps as the parts go out in file order, each named once.
    const char* lastStep = nullptr;
    auto writeStep = [&](const char* label) {
        if (label != lastStep) step(label);
        lastStep = label;
    };
    for (const IOSection& h : headers.m_sections) {
        cm_pollInterrupt();
        if (h.m_offset == 0 || h.m_type == 8) continue;
        if (io_outTraced(1))
            writeStep(h.m_type == 4 && relocatable      ? "write relocation table"
                      : h.m_type == 0x80000000u         ? "write $IOP section"
                      : h.m_source && h.m_debug         ? "write debug table"
                      : h.m_source                      ? "write object table"
                      : h.m_type == 2                   ? "write symbol table"
                      : &h == &headers.m_sections.back() ? "write section string table"
                                                         : "write symbol string table");
        if (h.m_type == 4 && relocatable) {
            // All relocation tables follow one another: one part for them all.
            if (relocationsWritten) continue;
            relocationsWritten = true;
            IOImage part(order, h.m_offset);
            part.m_bytes.resize(relocationBytes(headers));
            relocations.write(part, headers);
            if (!out.put(part)) return 0;
            continue;
        }
        if (h.m_offset < out.position()) {
            CMMessage::instance().internalError("5560", "IO/io_o_mng", __LINE__, "Illegal section offset",
                                                "writeFile()");
            return 0;
        }
        if (h.m_source) {
            if (!out.putContents(h, h.m_debug ? 0 : fill)) return 0;
        } else if (h.m_type == 2) {
            // The symbol table goes out in slices, so that its image takes no more
            // than a slice of room beside the link's own tables.
            const uint32_t kSlice = 4096;
            const uint32_t total = h.m_size / 16;
            uint32_t first = 0;
            do {
                uint32_t count = total - first < kSlice ? total - first : kSlice;
                IOImage part(order, h.m_offset + 16 * first);
                bool last = first + count == total;
                part.m_bytes.resize(last ? h.m_size - 16 * static_cast<size_t>(first) : 16 * static_cast<size_t>(count));
                symbols.write(part, h.m_offset, form, first, count);
                if (!out.put(part)) return 0;
                first += count;
            } while (first < total);
        } else if (h.m_type == 3) {
            const IOStringTable& table = &h == &headers.m_sections.back() ? headers.m_names : strtab;
            if (!out.padTo(h.m_offset) || !out.write(table.m_bytes.data(), static_cast<uint32_t>(table.m_bytes.size())))
                return 0;
            // The symbol names go out in slices, straight from the link's names.
            if (&table == &strtab &&
                !symbols.writeSymbolStrings(m_model, form, [&out](const uint8_t* bytes, uint32_t count) {
                    return out.write(bytes, count);
                }))
                return 0;
        }
    }
    step("write section header table");
    IOImage part(order, header.m_shoff);
    part.m_bytes.resize(static_cast<size_t>(header.m_shentsize) * header.m_shnum);
    headers.write(part, header.m_shoff);
    if (!out.put(part)) return 0;
    if (!file.commit()) return 0;
    if (io_outTraced(1)) {
        header.dump();
        if (!relocatable) programHeaders.dump();
        headers.dump();
        symbols.dump(m_model, form);
        if (relocatable) {
            relocations.dump();
            relocations.dumpNames();
        }
        objects.dump(m_model);
    }
    if (kept) *kept = std::move(symbols);
    return 1;
}

// One whole output goes to one file (with sdebug, to the pair); a single restricted
// output and several outputs are the divided writers' work.
uint16_t IOOutputManager::writeAbsoluteOutput() {
    CDOutputCommand* output = outputCommand();
    CMPosition head = output->m_values.getHeadPosition();
    const CDOutputItem* first = head ? static_cast<CDOutputItem*>(head->m_data) : nullptr;
    bool sdebug = getCommandByID(CD_CMD_SDEBUG)->m_stored == 1;
    if (output->m_values.getCount() <= 1 && (!first || first->m_kind == 1)) {
        if (sdebug) return writeSdebugAbsolute();
        return writeFile(CD_FORM_ABSOLUTE, IOSectionHeaderList::WHOLE, firstOutputName());
    }
    if (output->m_values.getCount() == 1 && !sdebug) return writeRangeFile(*first);
    return writeSeparateFile();
}

// The module without the contents of its debug sections, then the debug file with
// the symbols and the debug sections alone.
uint16_t IOOutputManager::writeSdebugAbsolute() {
    if (!writeFile(CD_FORM_ABSOLUTE, IOSectionHeaderList::WITHOUT_DEBUG, firstOutputName())) return 0;
    return writeSdebugDBG();
}

uint16_t IOOutputManager::writeSdebugDBG() {
    return writeFile(CD_FORM_ABSOLUTE, IOSectionHeaderList::DEBUG_FILE, debugInfoFile());
}

// One file per output entry.  With debug information on, it all goes to the one
// debug file first and none of the entries' files holds it.  A failing entry does
// not keep the others from being written.
uint16_t IOOutputManager::writeSeparateFile() {
    if (debugOn()) writeSdebugDBG();
    IOSymbolTable output;
    if (!createOutputSymbolTable(m_model, CD_FORM_ABSOLUTE, output)) return 0;
    CDOutputCommand* command = outputCommand();
    for (CMPosition p = command->m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const CDOutputItem& entry = *static_cast<CDOutputItem*>(p->m_data);
        if (entry.m_fileName.isEmpty()) {
            CMMessage::instance().internalError("5570", "IO/io_o_mng", __LINE__, "NULL pointer", "writeSeparateFile()");
            return 0;
        }
        const char* name = entry.m_fileName.c_str();
        if (entry.m_kind == 1) writeWholeFile(output, name);
        else if (entry.m_kind == 2) writeSectionFile(output, name, entry, false);
        else writeAddressRangeFile(output, name, entry, false);
    }
    return 1;
}

// The single restricted output keeps the debug information inside its file.
uint16_t IOOutputManager::writeRangeFile(const CDOutputItem& entry) {
    if (entry.m_fileName.isEmpty()) {
        CMMessage::instance().internalError("5570", "IO/io_o_mng", __LINE__, "NULL pointer", "writeRangeFile()");
        return 0;
    }
    IOSymbolTable output;
    if (!createOutputSymbolTable(m_model, CD_FORM_ABSOLUTE, output)) return 0;
    if (entry.m_kind == 2) return writeSectionFile(output, entry.m_fileName.c_str(), entry, debugOn());
    return writeAddressRangeFile(output, entry.m_fileName.c_str(), entry, debugOn());
}

uint16_t IOOutputManager::writeWholeFile(const IOSymbolTable& output, const char* name) {
    IOSeparateSymbolTable symbols;
    if (!symbols.selectCounted([&](IOSeparateSymbolTable& t) { return t.selectWhole(output); })) return 0;
    IOSeparateObjectTable objects;
    uint8_t fill = m_model.m_elfHeader.m_machine == EM_PQ ? 0x04 : 0x00;
    if (!objects.createWholeObject(m_model, m_start, fill)) return 0;
    return writeDividedFile(name, objects, symbols, 52 + 32 * m_model.m_sections.getCount(), true, false, false);
}

uint16_t IOOutputManager::writeSectionFile(const IOSymbolTable& output, const char* name, const CDOutputItem& entry,
                                           bool debug) {
    auto select = [&](IOSeparateSymbolTable& symbols) {
        bool first = true;
        for (CMPosition p = entry.m_sections.getHeadPosition(); p; p = p->m_next) {
            const char* section = static_cast<const CMString*>(p->m_data)->c_str();
            if (!symbols.selectSection(m_model, output, section, io_sectionClass(m_model, section), first))
                return false;
            first = false;
        }
        if (debug && !symbols.selectDebug(output)) return false;
        return symbols.selectUndefinedAndFile(output);
    };
    IOSeparateSymbolTable symbols;
    if (!symbols.selectCounted(select)) return 0;
    IOSeparateObjectTable objects;
    if (!objects.createSeparateObject(m_model, m_start, entry)) return 0;
    uint32_t base = 52 + 32 * static_cast<uint32_t>(objects.m_objects.size());
    return writeDividedFile(name, objects, symbols, base, false, debug, false);
}

uint16_t IOOutputManager::writeAddressRangeFile(const IOSymbolTable& output, const char* name,
                                                const CDOutputItem& entry, bool debug) {
    IOSeparateObjectTable objects;
    if (!objects.createRangeObject(m_model, m_start, entry.m_start, entry.m_end)) return 0;
    auto select = [&](IOSeparateSymbolTable& symbols) {
        return symbols.selectRange(output, entry.m_start, entry.m_end, debug) &&
               symbols.selectUndefinedAndFile(output);
    };
    IOSeparateSymbolTable symbols;
    if (!symbols.selectCounted(select)) return 0;
    uint32_t base = 52 + 32 * static_cast<uint32_t>(objects.m_objects.size());
    return writeDividedFile(name, objects, symbols, base, false, debug, true);
}

// Lays one file of a divided output out as writeFile does the whole one: headers,
// the file's own contents, its symbol table and string tables, section headers.
uint16_t IOOutputManager::writeDividedFile(const char* name, const IOSeparateObjectTable& objects,
                                           IOSeparateSymbolTable& symbols, uint32_t headerBase, bool whole,
                                           bool debug, bool rangeSizes) {
    uint32_t count = symbols.countSymbols();
    if (count > 0xFFFFFF) {
        CMMessage::instance().putMessage(3201);
        return 0;
    }
    symbols.renumberSymbols();
    IOStringTable strtab;
    symbols.createSymbolStrings(m_model, strtab);
    IOSectionHeaderList headers;
    if (!headers.createSeparateSectionHeaders(m_model, objects, headerBase, count, symbols.countLocalSymbols(), strtab,
                                              debug))
        return 0;
    symbols.renewalSectionID(m_model, headers, objects);
    IOProgramHeaderTable programHeaders;
    programHeaders.createSeparate(objects, headerBase, whole);
    IOElfHeader header;
    if (!header.createForOutput(m_model, CD_FORM_ABSOLUTE, static_cast<uint32_t>(programHeaders.m_entries.size()),
                                static_cast<uint32_t>(headers.m_sections.size()), headers.contentsEnd()))
        return 0;
    IOImage image(m_model.m_elfHeader.m_dataEncoding);
    image.m_bytes.resize(static_cast<size_t>(header.m_shoff) + static_cast<size_t>(header.m_shentsize) * header.m_shnum);
    header.write(image);
    programHeaders.write(image);
    for (size_t i = 0; i < objects.m_objects.size(); ++i) {
        const IOSeparateObject& o = objects.m_objects[i];
        const IOSection& h = headers.m_sections[i + 1];
        if (o.m_hasContents && h.m_type != 8 && h.m_offset != 0)
            image.putBytes(h.m_offset, o.m_bytes.data(), static_cast<uint32_t>(o.m_bytes.size()));
    }
    // Only the debug headers refer to link sections; their contents come from the pieces.
    for (const IOSection& h : headers.m_sections) io_putSectionContents(image, h, 0);
    const int32_t symtabIndex = headers.findSectionIndex(".symtab"), strtabIndex = headers.findSectionIndex(".strtab");
    if (symtabIndex < 0 || strtabIndex < 0) {
        CMMessage::instance().internalError("5541", "IO/io_o_mng", __LINE__, "Cannot find section",
                                            "writeDividedFile()");
        return 0;
    }
    const IOSection& symtab = headers.m_sections[static_cast<size_t>(symtabIndex)];
    symbols.write(image, symtab.m_offset, rangeSizes ? &objects : nullptr);
    const IOSection& str = headers.m_sections[static_cast<size_t>(strtabIndex)];
    image.putBytes(str.m_offset, strtab.m_bytes.data(), static_cast<uint32_t>(strtab.m_bytes.size()));
    const IOSection& shstr = headers.m_sections.back();
    image.putBytes(shstr.m_offset, headers.m_names.m_bytes.data(), static_cast<uint32_t>(headers.m_names.m_bytes.size()));
    headers.write(image, header.m_shoff);
    return io_writeComplete(name, image.m_bytes.data(), static_cast<uint32_t>(image.m_bytes.size())) ? 1 : 0;
}

uint16_t IOOutputManager::writeAbsoluteFile(uint16_t kind, uint16_t backup) {
    const char* name = firstOutputName();
    if (!name) {
        CMMessage::instance().internalError("5570", "IO/io_o_mng", __LINE__, "NULL pointer", "writeAbsoluteFile()");
        return 0;
    }
    if (kind == 1) return writeWithoutSections(name, backup);
    if (backup == 1 && !backupAbsFile(name)) return 0;
    return writeFile(CD_FORM_ABSOLUTE, IOSectionHeaderList::WHOLE, name);
}

// An input that had no section header table is written back the same way: the ELF
// header, the program headers, and each section's contents at the offset of its
// program header, with nothing after the last one.
uint16_t IOOutputManager::writeWithoutSections(const char* name, uint16_t backup) {
    auto step = [](const char* label) { io_traceOutputStep(label, false); };
    step("create object table");
    IOObjectTable objects;
    if (!objects.create(m_start)) return 0;
    step("create program header table");
    // The program headers of the sections in placement order.  The sections were
    // made from the input's program headers, whose flag words they keep as their
    // attributes: those words go back unchanged, and a segment that had no file
    // contents (all its pieces uninitialized) gets none again.
    IOProgramHeaderTable programHeaders;
    uint32_t offset = 52 + 32 * static_cast<uint32_t>(objects.m_objects.size());
    for (const IOObject& o : objects.m_objects) {
        const OBSection* s = o.m_section;
        bool contents = false;
        for (CMPosition q = s->m_pieces.getHeadPosition(); q && !contents; q = q->m_next)
            contents = static_cast<const OBSectionSub*>(q->m_data)->m_type != 8;
        IOProgramHeader h{1, 0, s->m_address, s->m_address, 0, s->m_size, s->m_attribute & 7, s->m_align};
        if (s->m_type == 1 && contents) {
            const uint32_t align = io_fileAlignment(s->m_align);
            if (align) offset += (align - offset % align) % align;
            h.m_offset = offset;
            h.m_filesz = s->m_size;
            offset += s->m_size;
        }
        programHeaders.m_entries.push_back(h);
    }
    step("create ELF header table");
    IOElfHeader header;
    if (!header.createForOutput(m_model, CD_FORM_ABSOLUTE, static_cast<uint32_t>(programHeaders.m_entries.size()), 1,
                                offset))
        return 0;
    header.m_shoff = 0;
    header.m_shentsize = 0;
    header.m_shnum = 0;
    header.m_shstrndx = 0;
    if (backup == 1 && !backupAbsFile(name)) return 0;
    IOImage image(m_model.m_elfHeader.m_dataEncoding);
    image.m_bytes.resize(offset);
    step("write ELF header table");
    header.write(image);
    step("write program header table");
    programHeaders.write(image);
    uint8_t fill = m_model.m_elfHeader.m_machine == EM_PQ ? 0x04 : 0x00;
    step("write object table");
    for (size_t i = 0; i < objects.m_objects.size(); ++i) {
        const IOProgramHeader& h = programHeaders.m_entries[i];
        if (h.m_filesz == 0) continue;
        const OBSection* s = objects.m_objects[i].m_section;
        image.fill(h.m_offset, fill, h.m_filesz);
        io_putPieces(image, s, h.m_offset, h.m_filesz);
    }
    if (!io_writeComplete(name, image.m_bytes.data(), static_cast<uint32_t>(image.m_bytes.size()))) return 0;
    if (io_outTraced(1)) {
        header.dump();
        programHeaders.dump();
        objects.dump(m_model);
    }
    return 1;
}

uint16_t IOOutputManager::backupAbsFile(const char* name) {
    if (!name) {
        CMMessage::instance().internalError("5570", "IO/io_o_mng", __LINE__, "Null pointer",
                                            "(IOOutputManager::backupAbsFile)");
        return 0;
    }
    // The earlier file stays where it is until the new one has taken its name.
    CMString backupName = IOFile::ioMakeFileName(name, ".abk");
    return IOCompleteFile::keepEarlierAs(name, backupName.c_str()) ? 1 : 0;
}

uint16_t IOOutputManager::writeRelocatableFile() {
    return writeFile(CD_FORM_SECTREL, IOSectionHeaderList::WHOLE, firstOutputName());
}

// The output option has kept one whole output for this form (1003 for the
// others), so the module and its dsy file go under the first name.
uint16_t IOOutputManager::writeDebugObjectOutput() {
    IOSymbolTable symbols;
    if (getCommandByID(CD_CMD_SDEBUG)->m_stored) {
        if (!writeFile(CD_FORM_DOBJ, IOSectionHeaderList::WITHOUT_DEBUG, firstOutputName(), &symbols)) return 0;
        CDCommandExecutor* executor = cd_getExecutor();
        const char* debugFile =
            executor && !executor->m_debugInfoFile.isEmpty() ? executor->m_debugInfoFile.c_str() : nullptr;
        if (!writeFile(CD_FORM_DOBJ, IOSectionHeaderList::DEBUG_FILE, debugFile)) return 0;
    } else if (!writeFile(CD_FORM_DOBJ, IOSectionHeaderList::WHOLE, firstOutputName(), &symbols)) {
        return 0;
    }
    return io_dsyOutput().writeDsyFile(m_model, m_start, symbols) ? 1 : 0;
}
