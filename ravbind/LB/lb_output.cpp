// The librarian's outputs.  A library is laid out whole in memory (with
// memory=low only its header and string table, the members being copied from their
// work files into the output file one by one): the 20-byte
// header, one 20-byte directory entry per module, the string table (a NUL, then
// each module's name block) and the member images, every number in the run's byte
// order.  It is written under a temporary name beside the library and closed, then
// it takes the name; the library it replaces becomes the backup (".lbk") when the
// run completes, so a failed or interrupted run leaves the old library (and an older
// backup) as they were.  Extraction writes each module
// as an object file the same way.
#include "LB/lb_edit.h"
#include "CD/cd_access.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_o_mng.h"
#include "OB/ob_link.h"
#include "cmn/bytes.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace {
// A member's time as the library records it: under SOURCE_DATE_EPOCH that
// time (the library carries no time of its own, and two builds of the same
// objects give the same bytes), otherwise the time the member was added.
uint32_t memberTime(uint32_t added) {
    std::time_t when;
    bool utc;
    if (std::getenv("SOURCE_DATE_EPOCH") && Plat_BuildTime(&when, &utc)) return static_cast<uint32_t>(when);
    return added;
}

// The backup name: the extension of the file part replaced by ".lbk" (appended
// when the file part has none).
std::string backupName(const std::string& name) {
    size_t dot = Plat_ExtensionStart(name);
    if (dot == std::string::npos) return name + ".lbk";
    return name.substr(0, dot) + ".lbk";
}
}  // namespace

int LBEditLibrary::makeLibraryImage() {
    CMMessage& msg = CMMessage::instance();
    if (!checkDuplicates()) return 0;
    if (m_modules.empty()) {
        msg.putMessage(3001);
        return 0;
    }
    uint8_t order = m_order == CM_LITTLE_ENDIAN ? CM_LITTLE_ENDIAN : CM_BIG_ENDIAN;
    uint32_t count = static_cast<uint32_t>(m_modules.size());
    try {
        std::vector<uint8_t> header, strings(1, 0), images;
        // Byte 5 is the first module's processor kind, set with its entry.
        const uint8_t fixed[8] = {'R', 'A', 'V', 'L', m_attribute, 0, order, 0};
        header.assign(fixed, fixed + 8);
        Bytes_Append32(header, count, cm_byteOrder(order));
        header.resize(20, 0);
        uint32_t stringOffset = 1, imageOffset = 0;
        for (const auto& module : m_modules) {
            cm_pollInterrupt();
            if (!module) {
                msg.internalError("6030", "LB/lb_output", __LINE__, "null module", "LBEditLibrary::makeStringImage()");
                return 0;
            }
            if (module == m_modules.front()) header[5] = module->m_cpuKind;
            uint32_t blockSize = static_cast<uint32_t>(module->m_nameBlock.size());
            uint32_t imageSize = module->imageSize();
            if (!m_temporary) images.insert(images.end(), module->m_image.begin(), module->m_image.end());
            strings.insert(strings.end(), module->m_nameBlock.begin(), module->m_nameBlock.end());
            Bytes_Append32(header, stringOffset, cm_byteOrder(order));
            Bytes_Append32(header, blockSize, cm_byteOrder(order));
            Bytes_Append32(header, imageOffset, cm_byteOrder(order));
            Bytes_Append32(header, imageSize, cm_byteOrder(order));
            Bytes_Append32(header, memberTime(module->m_time), cm_byteOrder(order));
            stringOffset += blockSize;
            imageOffset += imageSize;
        }
        uint32_t headerSize = static_cast<uint32_t>(header.size());
        uint32_t stringSize = static_cast<uint32_t>(strings.size());
        cm_set4(header.data() + 12, headerSize, order);
        cm_set4(header.data() + 16, stringSize, order);
        // The directory's image offsets become file offsets.
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* field = header.data() + 28 + 20 * static_cast<size_t>(i);
            cm_set4(field, cm_get4(field, order) + headerSize + stringSize, order);
        }
        m_output.clear();
        if (m_temporary) {
            // memory=low: the members go from their work files straight to the file.
            m_outputFile.reset(new IOCompleteFile(m_name.c_str()));
            if (!m_outputFile->open() || !m_outputFile->write(header.data(), headerSize) ||
                !m_outputFile->write(strings.data(), stringSize))
                return 0;
            for (const auto& module : m_modules) {
                cm_pollInterrupt();
                LBImageUse use(*module);
                if (!use.ok() ||
                    !m_outputFile->write(module->m_image.data(), static_cast<uint32_t>(module->m_image.size())))
                    return 0;
            }
            return 1;
        }
        m_output.reserve(header.size() + strings.size() + images.size());
        m_output.insert(m_output.end(), header.begin(), header.end());
        m_output.insert(m_output.end(), strings.begin(), strings.end());
        m_output.insert(m_output.end(), images.begin(), images.end());
    } catch (const std::bad_alloc&) {
        msg.putMessage(3320);
        return 0;
    }
    return 1;
}

int LBEditLibrary::writeLibraryFile() {
    cm_pollInterrupt();
    if (m_changed == 0) {
        m_outputFile.reset();
        return 1;
    }
    IOCompleteFile memoryFile(m_name.c_str());
    IOCompleteFile& file = m_outputFile ? *m_outputFile : memoryFile;
    if (!m_outputFile &&
        (!file.open() || !file.write(m_output.data(), static_cast<uint32_t>(m_output.size()))))
        return 0;
    // Closed first: a disk that fills up fails here, with the earlier library
    // still in its place.
    if (!file.finish()) return 0;
    std::string backup = backupName(m_name);
    if (!IOCompleteFile::keepEarlierAs(m_name.c_str(), backup.c_str())) {
        file.abandon();
        return 0;
    }
    return file.commit() ? 1 : 0;
}

int LBEditLibrary::restoreGlobals() {
    if (m_modules.empty()) return 0;
    for (const auto& module : m_modules) {
        LBImageUse use(*module);
        if (!use.ok() || !module->restoreGlobals()) return 0;
        module->m_imageChanged = true;
    }
    return 1;
}

int LBEditLibrary::saveImages() {
    CDFormCommand* form = cd_formCommand();
    if (m_changed == 0) return 1;
    // Two modules of one name would go to one file, the one over the other:
    // neither is written.
    if (reportModulesOfOneName()) return 0;
    // Without an output name a single module is named after itself too: the
    // library it came from is never overwritten with it.
    bool several = m_modules.size() > 1 || !m_outputNamed;
    for (const auto& module : m_modules) {
        cm_pollInterrupt();
        std::string name = several ? module->m_moduleName + m_extension : m_name;
        LBImageUse use(*module);
        if (!use.ok()) return 0;
        if (form->m_form == CD_FORM_RELOCATE && module->m_kind == LBMonoModule::KIND_ELF) {
            std::vector<uint8_t> container;
            if (!makeContainerImage(*module, container) ||
                !io_writeComplete(name.c_str(), container.data(), static_cast<uint32_t>(container.size())))
                return 0;
            continue;
        }
        // A member in the older container stays one: it is written as a ".rel" file.
        if (form->m_form == CD_FORM_OBJECT && module->m_kind == LBMonoModule::KIND_REL) {
            size_t dot = Plat_ExtensionStart(name);
            if (dot != std::string::npos) name.erase(dot);
            name += ".rel";
        }
        if (!io_writeComplete(name.c_str(), module->m_image.data(), static_cast<uint32_t>(module->m_image.size())))
            return 0;
    }
    return 1;
}
