// Binary input: a raw file of the binary option becomes one program section of a
// module of its own.  The loader wraps the bytes in a relocatable ELF image of the
// link's family and byte order (the section, a section symbol and the symbol the
// option names, of type object, at the section's start) and reads that image with
// the ordinary module reader, so that a binary piece merges, places and relocates
// like any other; the module is then marked as a binary module.
#include <cstring>
#include <string>
#include <vector>

#include "CD/cd_binary.h"
#include "CD/cd_access.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_endian.h"
#include "CM/cm_message.h"
#include "IO/io_ldobj.h"
#include "OB/ob_link.h"

namespace {
using ImageWriter = CMByteBuffer;
}  // namespace

bool IOLoadObject::loadBinary(const CDInputBinary& item, int form, int process) {
    m_form = form;
    m_process = process;
    m_inputLibraryForLib = 0;
    m_libraryModule = 0;
    const char* name = item.m_file.c_str();
    OBElfHeader& link = m_model.m_elfHeader;
    // The image takes the family of the link; before any object is loaded, that of
    // the first object file the input names.
    OBElf32Header family = link.m_header;
    if (!link.m_headerSet) {
        bool found = false;
        CDInputCommand* input = cd_inputCommand();
        for (CMPosition p = input ? input->m_values.getHeadPosition() : nullptr; p && !found; p = p->m_next) {
            const CDInputItem* entry = static_cast<const CDInputItem*>(p->m_data);
            if (entry->m_kind != 0 && entry->m_kind != 1) continue;
            std::vector<uint8_t> keep;
            keep.swap(m_buffer);
            uint64_t keepSize = m_size;
            m_readStatus = 0;
            int kind = detectKind(entry->m_name.c_str());
            if ((kind == IO_KIND_REL || kind == IO_KIND_ABS) && m_size >= OBElf32Header::SIZE) {
                family.read(m_buffer.data());
                found = true;
            }
            m_buffer.swap(keep);
            m_size = keepSize;
            m_readStatus = 0;
        }
        // Without an object the link has no family: nothing of the file is loaded,
        // and a link of binary files alone ends with 3000.
        if (!found) return false;
    }
    m_readStatus = 0;
    if (detectKind(name) == IO_KIND_FAILED) return false;
    m_readStatus = 0;
    if (!ioAddReadFile()) return fail(1010, io_str_command.c_str(), name);
    std::vector<uint8_t> contents(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_size));

    uint8_t order = family.byteOrder();
    ImageWriter w(order);
    // Section names: "", the section, ".symtab", ".strtab", ".shstrtab".
    std::string names(1, '\0');
    uint32_t sectionName = static_cast<uint32_t>(names.size());
    names += item.m_section.c_str();
    names += '\0';
    uint32_t symtabName = static_cast<uint32_t>(names.size());
    names += std::string(".symtab") + '\0';
    uint32_t strtabName = static_cast<uint32_t>(names.size());
    names += std::string(".strtab") + '\0';
    uint32_t shstrtabName = static_cast<uint32_t>(names.size());
    names += std::string(".shstrtab") + '\0';
    std::string strings(1, '\0');
    if (!item.m_symbol.isEmpty()) {
        strings += item.m_symbol.c_str();
        strings += '\0';
    }
    uint32_t symbols = item.m_symbol.isEmpty() ? 2 : 3;

    w.m_bytes.assign(OBElf32Header::SIZE, 0);
    uint32_t dataOffset = static_cast<uint32_t>(w.m_bytes.size());
    w.putBytes(contents.data(), contents.size());
    w.alignTo(4);
    uint32_t symtabOffset = static_cast<uint32_t>(w.m_bytes.size());
    for (uint32_t k = 0; k < 4; ++k) w.put4(0);  // the nameless symbol
    w.put4(0);                                    // the section symbol
    w.put4(0);
    w.put4(0);
    w.put1(STT_SECTION);
    w.put1(0);
    w.put2(1);
    if (symbols == 3) {
        w.put4(1);
        w.put4(0);
        w.put4(0);
        w.put1(static_cast<uint8_t>((STB_GLOBAL << 4) | STT_OBJECT));
        w.put1(0);
        w.put2(1);
    }
    uint32_t strtabOffset = static_cast<uint32_t>(w.m_bytes.size());
    w.putBytes(strings.data(), strings.size());
    uint32_t shstrtabOffset = static_cast<uint32_t>(w.m_bytes.size());
    w.putBytes(names.data(), names.size());
    w.alignTo(4);
    uint32_t shoff = static_cast<uint32_t>(w.m_bytes.size());
    uint32_t flags = item.m_attribute == 1 ? 6 : item.m_attribute == 2 ? 2 : 7;
    const uint32_t headers[5][10] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {sectionName, 1, flags, 0, dataOffset, static_cast<uint32_t>(contents.size()), 0, 0, item.m_alignment, 0},
        {symtabName, 2, 0, 0, symtabOffset, 16 * symbols, 3, 2, 4, 16},
        {strtabName, 3, 0, 0, strtabOffset, static_cast<uint32_t>(strings.size()), 0, 0, 1, 0},
        {shstrtabName, 3, 0, 0, shstrtabOffset, static_cast<uint32_t>(names.size()), 0, 0, 1, 0},
    };
    for (const auto& h : headers)
        for (uint32_t f : h) w.put4(f);
    // The ELF header of the family, as a relocatable file.
    std::vector<uint8_t>& b = w.m_bytes;
    memcpy(b.data(), family.m_ident, 16);
    cm_set2(&b[16], 1, order);
    cm_set2(&b[18], family.m_machine, order);
    cm_set4(&b[20], 1, order);
    cm_set4(&b[32], shoff, order);
    cm_set4(&b[36], link.m_headerSet ? link.m_flags : family.m_flags, order);
    cm_set2(&b[40], OBElf32Header::SIZE, order);
    cm_set2(&b[46], 40, order);
    cm_set2(&b[48], 5, order);
    cm_set2(&b[50], 4, order);

    m_buffer.swap(b);
    m_size = m_buffer.size();
    setBufferFile("", 0);  // the image is made here, not read from a file
    setImage(0, m_size);
    io_file_type = IO_KIND_OTHER;
    CMPosition created = m_model.m_sections.findListNoAster(item.m_section.c_str());
    if (!loadModule(name)) return false;
    OBModule* module = OBModuleList::at(m_model.m_modules.m_modules.getTailPosition());
    module->m_moduleType = MOD_BIN;
    if (!created)
        if (OBSection* section = OBSectionList::at(m_model.m_sections.findListNoAster(item.m_section.c_str())))
            section->m_binaryInput = 1;
    return true;
}
