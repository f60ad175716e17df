// The output manager.  writeFile follows the order of an absolute or relocatable
// file: symbol table, object table, section headers (and with them the section
// numbers of the symbols), program headers, ELF header; then every part is put
// into one image at its offset and the image is written through a temporary file.
#include "IO/io_o_mng.h"

#include <string>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_message.h"
#include "IO/io_dsyop.h"
#include "IO/io_file.h"
#include "IO/io_o_tables.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "platform/fs.h"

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

bool IOCompleteFile::commit() {
    if (m_temporary.isEmpty()) return false;
    if (!m_file.ioClose()) {
        abandon();
        CMMessage::instance().putMessage(3301, m_name.c_str());
        return false;
    }
    CMString target = io_hostPath(m_name.c_str());
    if (Plat_RenameFile(m_temporary.c_str(), target.c_str()) != 0) {
        abandon();
        CMMessage::instance().putMessage(3302, m_name.c_str());
        return false;
    }
    m_temporary.empty();
    return true;
}

void IOCompleteFile::abandon() {
    m_file.ioClose();
    if (!m_temporary.isEmpty()) Plat_RemoveFile(m_temporary.c_str());
    m_temporary.empty();
}

bool io_writeComplete(const char* name, const uint8_t* bytes, uint32_t size) {
    IOCompleteFile file(name);
    return file.open() && file.write(bytes, size) && file.commit();
}

namespace {
const char* firstOutputName() {
    return static_cast<CDOutputCommand*>(getCommandByID(CD_CMD_OUTPUT))->getFirstFileName();
}

// Divided outputs are a stage of their own.
bool singleWholeOutput(int process) {
    CDOutputCommand* output = static_cast<CDOutputCommand*>(getCommandByID(CD_CMD_OUTPUT));
    CMPosition head = output->m_values.getHeadPosition();
    const CDOutputItem* first = head ? static_cast<CDOutputItem*>(head->m_data) : nullptr;
    if (output->m_values.getCount() > 1 || (first && first->m_kind != 1)) {
        ob_stageNotBuilt(process, "writing divided output files is");
        return false;
    }
    return true;
}
}  // namespace

uint16_t IOOutputManager::writeFile(int form, int split, const char* name, IOSymbolTable* kept) {
    IOSymbolTable symbols;
    if (!createOutputSymbolTable(m_model, form, symbols)) return 0;
    if (symbols.countSymbols(form) > 0xFFFFFF) {
        CMMessage::instance().putMessage(3201);
        return 0;
    }
    symbols.renumberSymbols(form);
    IOObjectTable objects;
    if (!objects.create(m_start)) return 0;
    IOStringTable strtab;
    symbols.createSymbolStrings(m_model, form, strtab);
    IORelocationTable relocations;
    bool relocatable = form != CD_FORM_ABSOLUTE;
    if (relocatable && !relocations.create(m_model, m_program, m_debug)) return 0;
    IOSectionHeaderList headers;
    if (!headers.createSectionHeaders(m_model, objects, form, symbols, relocatable ? &relocations : nullptr, strtab,
                                      split))
        return 0;
    if (!renewSectionID(m_model, headers)) return 0;
    IOProgramHeaderTable programHeaders;
    if (form == CD_FORM_ABSOLUTE && split != IOSectionHeaderList::DEBUG_FILE)
        programHeaders.create(objects, m_model.m_sections.getCount());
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

    IOImage image(m_model.m_elfHeader.m_dataEncoding);
    // The section header table ends the file: the image takes its whole size at once,
    // zero-filled, instead of growing by every field written.
    image.m_bytes.resize(static_cast<size_t>(header.m_shoff) + static_cast<size_t>(header.m_shentsize) * header.m_shnum);
    header.write(image);
    programHeaders.write(image);
    uint8_t fill = m_model.m_elfHeader.m_machine == 117 ? 0x04 : 0x00;
    for (const IOSection& h : headers.m_sections) {
        if (!h.m_source || h.m_type == 8 || h.m_offset == 0) continue;
        image.fill(h.m_offset, h.m_debug ? 0 : fill, h.m_size);
        const OBSection* s = h.m_source;
        uint32_t base = 0;
        bool first = true;
        for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next) {
            const OBSectionSub* p = static_cast<OBSectionSub*>(q->m_data);
            if (first) base = p->m_address;
            first = false;
            if (!p->m_object || p->m_type == 8) continue;
            uint32_t at = p->m_address - base;
            uint32_t n = p->m_object->getSize();
            if (at > h.m_size) continue;
            if (n > h.m_size - at) n = h.m_size - at;
            image.putBytes(h.m_offset + at, p->m_object->data(), n);
            p->m_object->releaseAfterWrite();
        }
    }
    int32_t symtab = headers.findSectionIndex(".symtab");
    symbols.write(image, headers.m_sections[static_cast<size_t>(symtab)].m_offset, form);
    if (relocatable) relocations.write(image, headers);
    const IOSection& str = headers.m_sections[static_cast<size_t>(headers.findSectionIndex(".strtab"))];
    image.putBytes(str.m_offset, strtab.m_bytes.data(), static_cast<uint32_t>(strtab.m_bytes.size()));
    const IOSection& shstr = headers.m_sections.back();
    image.putBytes(shstr.m_offset, headers.m_names.m_bytes.data(), static_cast<uint32_t>(headers.m_names.m_bytes.size()));
    image.fill(headers.contentsEnd(), 0, header.m_shoff - headers.contentsEnd());
    headers.write(image, header.m_shoff);
    if (!io_writeComplete(name, image.m_bytes.data(), static_cast<uint32_t>(image.m_bytes.size()))) return 0;
    if (kept) *kept = std::move(symbols);
    return 1;
}

uint16_t IOOutputManager::writeAbsoluteOutput() {
    if (!singleWholeOutput(0)) return 0;
    if (getCommandByID(CD_CMD_SDEBUG)->m_stored) return writeSdebugAbsolute();
    return writeFile(CD_FORM_ABSOLUTE, IOSectionHeaderList::WHOLE, firstOutputName());
}

// The module without the contents of its debug sections, then the debug file with
// the symbols and the debug sections alone.
uint16_t IOOutputManager::writeSdebugAbsolute() {
    if (!writeFile(CD_FORM_ABSOLUTE, IOSectionHeaderList::WITHOUT_DEBUG, firstOutputName())) return 0;
    CDCommandExecutor* executor = cd_getExecutor();
    const char* debugFile = executor && !executor->m_debugInfoFile.isEmpty() ? executor->m_debugInfoFile.c_str() : nullptr;
    return writeFile(CD_FORM_ABSOLUTE, IOSectionHeaderList::DEBUG_FILE, debugFile);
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
    IOObjectTable objects;
    if (!objects.create(m_start)) return 0;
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
            if (s->m_align) offset += (s->m_align - offset % s->m_align) % s->m_align;
            h.m_offset = offset;
            h.m_filesz = s->m_size;
            offset += s->m_size;
        }
        programHeaders.m_entries.push_back(h);
    }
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
    header.write(image);
    programHeaders.write(image);
    uint8_t fill = m_model.m_elfHeader.m_machine == 117 ? 0x04 : 0x00;
    for (size_t i = 0; i < objects.m_objects.size(); ++i) {
        const IOProgramHeader& h = programHeaders.m_entries[i];
        if (h.m_filesz == 0) continue;
        const OBSection* s = objects.m_objects[i].m_section;
        image.fill(h.m_offset, fill, h.m_filesz);
        uint32_t base = 0;
        bool first = true;
        for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next) {
            const OBSectionSub* p = static_cast<OBSectionSub*>(q->m_data);
            if (first) base = p->m_address;
            first = false;
            if (!p->m_object || p->m_type == 8) continue;
            uint32_t at = p->m_address - base;
            uint32_t n = p->m_object->getSize();
            if (at > h.m_filesz) continue;
            if (n > h.m_filesz - at) n = h.m_filesz - at;
            image.putBytes(h.m_offset + at, p->m_object->data(), n);
            p->m_object->releaseAfterWrite();
        }
    }
    return io_writeComplete(name, image.m_bytes.data(), static_cast<uint32_t>(image.m_bytes.size())) ? 1 : 0;
}

uint16_t IOOutputManager::backupAbsFile(const char* name) {
    if (!name) {
        CMMessage::instance().internalError("5570", "IO/io_o_mng", __LINE__, "Null pointer",
                                            "(IOOutputManager::backupAbsFile)");
        return 0;
    }
    CMString backupName = IOFile::ioMakeFileName(name, ".abk");
    IOFile file;
    int done = file.ioBackup(name, backupName.c_str());
    if (done == 1) CMMessage::instance().putMessage(1200, name, backupName.c_str());
    if (done == 2) CMMessage::instance().putMessage(3302, backupName.c_str());
    return done == 0 || done == 1 ? 1 : 0;
}

uint16_t IOOutputManager::writeRelocatableFile() {
    if (!singleWholeOutput(0)) return 0;
    return writeFile(CD_FORM_SECTREL, IOSectionHeaderList::WHOLE, firstOutputName());
}

uint16_t IOOutputManager::writeDebugObjectOutput() {
    if (!singleWholeOutput(1)) return 0;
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
