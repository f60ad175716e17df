// The conversion manager and the converter process.  The manager makes every
// converter of the output entries before the first runs, so that an entry in error
// stops the conversion before any file is written; each converter writes its own
// file through a temporary name.
#include "CV/cv_manage.h"

#include <algorithm>
#include "CD/cd_access.h"

#include "OB/ob_crc.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "CD/cd_command.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "IO/io_inmng.h"
#include "OB/ob_idprotect.h"
#include "OB/ob_link.h"
#include "OB/ob_map.h"
#include "OB/ob_sect.h"

namespace {
const char* const kSource = "CV/cv_cvmng_ul";
const uint32_t kNobits = 8;

CDOutputCommand* outputCommand() { return cd_outputCommand(); }

CMString nameFromInputFile(const char* input, const char* extension) {
    CMString name(input);
    stripEnclosingChar(name, '"');
    CMString directory, base, inputExtension;
    splitFileName(name, directory, base, inputExtension);
    name = base + inputExtension;
    splitPathName(name, extension);
    return name;
}
}  // namespace

// Section lists of output entries: a list that names only reserved (NOBITS)
// sections has nothing to write; each such section draws 1104 and the entry
// writes no file.
int CVConvertManage::checkSpecOutSection() {
    CMMessage& msg = CMMessage::instance();
    CDOutputCommand* output = outputCommand();
    for (CMPosition p = output->m_values.getHeadPosition(); p;) {
        CDOutputItem* item = static_cast<CDOutputItem*>(output->m_values.getNext(p));
        if (!item || item->m_kind != 2) continue;
        uint32_t found = 0, nobits = 0;
        for (CMPosition q = item->m_sections.getHeadPosition(); q;) {
            const CMString* name = static_cast<const CMString*>(item->m_sections.getNext(q));
            if (!name) continue;
            for (CMPosition s = m_model.m_sections.m_sections.getHeadPosition(); s;) {
                const OBSection* section = static_cast<const OBSection*>(m_model.m_sections.m_sections.getNext(s));
                const char* text = m_model.m_sectionNames.getStringPtr(section->m_name);
                if (!text || strcmp(name->c_str(), text) != 0) continue;
                ++found;
                if (section->m_type == kNobits) {
                    msg.putMessage(1104, "output", name->c_str());
                    ++nobits;
                }
            }
        }
        if (found != 0 && found == nobits) m_onlyReserved.push_back(item);
    }
    return 1;
}

int CVConvertManage::readOptions() {
    if (!editConvertType(*this)) return 0;
    if (m_form != CD_FORM_HEXADECIMAL && m_form != CD_FORM_STYPE && m_form != CD_FORM_BINARY) {
        CMMessage::instance().internalError("7671", kSource, __LINE__, "Illegal convert type", "start()");
        return 0;
    }
    if (!editS9Command(m_s9) || !editRecordCommand(m_record)) return 0;
    m_options.m_s9 = m_s9;
    m_options.m_record = m_record;
    m_options.m_byteCount = cv_readByteCount(m_form);
    cv_readSpaceCommand(m_options.m_space);
    m_optionsRead = 1;
    return 1;
}

int CVConvertManage::start() {
    CMMessage& msg = CMMessage::instance();
    m_converters.clear();
    if (!m_optionsRead && !readOptions()) return 0;
    CDOutputCommand* output = outputCommand();
    if (!output) {
        msg.internalError("7670", kSource, __LINE__, "Illegal pointer", "start()");
        return 0;
    }
    if (!checkSpecOutSection()) return 0;
    for (CMPosition p = output->m_values.getHeadPosition(); p;) {
        cm_pollInterrupt();
        CDOutputItem* item = static_cast<CDOutputItem*>(output->m_values.getNext(p));
        if (!item) {
            msg.internalError("7670", kSource, __LINE__, "Illegal pointer", "start()");
            return 0;
        }
        if (std::find(m_onlyReserved.begin(), m_onlyReserved.end(), item) != m_onlyReserved.end()) continue;
        int kind = item->m_kind;
        if (kind < 0 || kind > 3) {
            msg.internalError("7672", kSource, __LINE__, "Illegal output type", "start()");
            return 0;
        }
        std::vector<std::string> names;
        if (kind == 2) {
            if (item->m_sections.isEmpty()) {
                msg.internalError("7673", kSource, __LINE__, "Illegal position", "start()");
                return 0;
            }
            for (CMPosition q = item->m_sections.getHeadPosition(); q;) {
                const CMString* name = static_cast<const CMString*>(item->m_sections.getNext(q));
                if (!name) {
                    msg.internalError("7674", kSource, __LINE__, "Illegal name", "start()");
                    return 0;
                }
                names.push_back(name->c_str());
            }
        }
        uint32_t first = kind == 3 ? item->m_start : 0;
        uint32_t last = kind == 3 ? item->m_end : 0xFFFFFFFFu;
        const char* file = item->m_fileName.c_str();
        CVConvertBase* converter = nullptr;
        switch (m_form) {
        case CD_FORM_STYPE:
            converter = kind == 2 ? new (std::nothrow) CVConvertStype(m_model, m_options, 2, file, names)
                                  : new (std::nothrow) CVConvertStype(m_model, m_options, kind, file, first, last);
            break;
        case CD_FORM_HEXADECIMAL:
            converter = kind == 2 ? new (std::nothrow) CVConvertHex(m_model, m_options, 2, file, names)
                                  : new (std::nothrow) CVConvertHex(m_model, m_options, kind, file, first, last);
            break;
        default:
            converter = kind == 2 ? new (std::nothrow) CVConvertBinary(m_model, m_options, 2, file, names)
                                  : new (std::nothrow) CVConvertBinary(m_model, m_options, kind, file, first, last);
            break;
        }
        if (!converter) {
            msg.putMessage(3320);
            return 0;
        }
        m_converters.emplace_back(converter);
    }
    if (!m_converters.empty()) {
        if (m_options.m_space.m_given && m_options.m_space.m_random) srand(static_cast<unsigned>(time(nullptr)));
        for (std::unique_ptr<CVConvertBase>& converter : m_converters) {
            cm_pollInterrupt();
            converter->start();
            converter.reset();
        }
    }
    m_converters.clear();
    return 1;
}

// Errors of one file (overlapping sections, a bad option value) do not stop the
// other files: the error stop is off while the files are written and comes back on
// afterwards, when it ends the run if such an error was reported.
static int convertModule(OBLinkModel& model, int code) {
    CMMessage& msg = CMMessage::instance();
    CVConvertManage manager(model);
    // A bad option value ends the run here, before any file is written.
    if (!manager.readOptions()) return 0;
    // The CRC goes into the module before the files are written: into the section
    // that holds its address, or into a section of its own for this conversion.
    CVSpaceValue space;
    cv_readSpaceCommand(space);
    uint8_t between = 0xFF;
    if (space.m_given && space.m_hasValue && !space.m_random && space.m_text.size() >= 2)
        between = static_cast<uint8_t>(strtoul(space.m_text.substr(space.m_text.size() - 2).c_str(), nullptr, 16));
    OBCrc crc(model, between);
    if (!crc.start()) return 0;
    msg.setErrorStop(0);
    int done = manager.start();
    // The module was linked for this conversion: its unused symbols follow its files.
    if (done) {
        ob_idProtect().outputIdFile(model, code);
        CMMainFrame* frame = CMMainFrame::instance();
        if (frame && frame->m_timing) frame->printTiming("MSG_Unused : ");
        cd_msgUnusedCommand()->onStart(model);
    }
    // The list of the conversion follows its files.
    if (done && !OBMapManage(model).handleList(&crc)) done = 0;
    msg.setErrorStop(1);
    return done;
}

int cv_convertProcess(CMMainFrame& frame, int code) {
    CMMessage& msg = CMMessage::instance();
    if (code >= 5 && code <= 7) return convertModule(*frame.m_model, code);
    std::unique_ptr<IOInputManage> input(
        new (std::nothrow) IOInputManage(*frame.m_model, *frame.m_programRelocations, *frame.m_debugRelocations));
    if (!input) {
        msg.putMessage(3320);
        return 0;
    }
    CDOutputCommand* output = outputCommand();
    CDFormCommand* form = cd_formCommand();
    // Without a named output every input becomes a file named after it; otherwise
    // the first absolute input is written to the named outputs.
    bool each = output->m_values.isEmpty();
    input->m_posNextAbsFile = 0;
    CDInputCommand* inputs = cd_inputCommand();
    int done = 1;
    for (uint32_t index = 0;; ++index) {
        int loaded = input->loadAbsFileForConvert(code);
        if (loaded == -254) {
            if (index == 0) {
                msg.putMessage(3000);
                return 0;
            }
            break;
        }
        if (loaded != 0) return 0;
        if (cd_checkItem("OB", 1)) frame.dumpTables();
        if (each) {
            CMPosition p = inputs->m_values.findIndex(index);
            const CDInputItem* item = p ? static_cast<const CDInputItem*>(p->m_data) : nullptr;
            CDOutputItem* entry = new (std::nothrow) CDOutputItem;
            if (!item || !entry) {
                delete entry;
                msg.putMessage(3320);
                return 0;
            }
            entry->setName(nameFromInputFile(item->m_name.c_str(), CDFormCommand::getExtension(form->m_form)).c_str());
            entry->m_kind = 1;
            output->m_values.addTail(entry);
            done &= convertModule(*frame.m_model, code);
            output->m_values.removeAll();
            delete entry;
            frame.m_model->clear();
            continue;
        }
        return convertModule(*frame.m_model, code);
    }
    return done;
}
