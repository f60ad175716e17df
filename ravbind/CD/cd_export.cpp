// export, import and symlist: the options of a dynamic object.  The export and
// import files are read once per link, on the first question the symbol
// resolution asks, into a string table with a name hash over it; the hash of
// import maps each name to the import item whose file lists it.
#include "CD/cd_export.h"
#include "CD/cd_access.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_dsyop.h"
#include "IO/io_file.h"
#include "IO/io_o_mng.h"
#include "OB/ob_hash.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"

namespace {
const uint8_t kDobjRules[16] = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

CMString baseNameOf(const CMString& path) {
    CMString directory, base, extension;
    splitFileName(path, directory, base, extension);
    return base;
}

// Reads the symbol lines after the first: each cut at ";" and of its trailing
// blanks, empty ones skipped; every name goes into the table and the hash with the
// given position.  The number of names read.
uint32_t readSymbolLines(IOFile& file, OBString& strings, OBSymbolHash& hash, CMPosition position) {
    uint32_t count = 0;
    CMString line;
    while (file.ioReadLine(line)) {
        cm_pollInterrupt();
        int32_t comment = line.find(';');
        if (comment >= 0) line = line.left(comment);
        line.trimRight();
        if (line.isEmpty()) continue;
        int64_t offset = strings.addString(line.c_str());
        if (offset < 0) return count;
        if (!hash.setSymbol(static_cast<uint32_t>(offset), position)) {
            CMMessage::instance().putMessage(3320);
            return count;
        }
        ++count;
    }
    return count;
}

// The first line of an export file, or false after 3303 when it is empty.
bool readModuleLine(IOFile& file, const CMString& name, CMString& line) {
    if (!file.ioReadLine(line) || line.isEmpty()) {
        CMMessage::instance().putMessage(3303, name.c_str());
        return false;
    }
    return true;
}

int dropWithoutDobj(CDCommand& command, const char* name, int form, int process) {
    if (command.m_stored == 1) {
        if (form != CD_FORM_DOBJ) {
            CMMessage::instance().putMessage(1001, name, "form=dobj");
            command.drop();
        } else {
            uint16_t reset = 0;
            command.decideProcess(process, form, kDobjRules[process & 15], reset);
            if (reset == 1) command.drop();
        }
    }
    command.m_checked = 1;
    return 0;
}
}  // namespace

CMString cd_removeDllMarker(const char* name) {
    CMString text(name ? name : "");
    int32_t last = text.reverseFindByte('$');
    if (last >= 4 && text.mid(last - 4, 5).find("$DLL$") >= 0) text = text.left(last - 4);
    text.trimLeft();
    text.trimRight();
    return text;
}

// ---- export ----
CDExportCommand::CDExportCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
CDExportCommand::~CDExportCommand() = default;

int CDExportCommand::initialize() {
    m_fileName.empty();
    m_moduleFile.empty();
    m_moduleName.empty();
    m_hash.reset();
    m_strings.reset();
    m_nameCount = 0;
    return CDCommand::initialize();
}

int CDExportCommand::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    if (m_stored == 1) {
        msg.putMessage(1007, getName());
        drop();
    }
    if (argument.m_value.isEmpty()) {
        msg.putMessage(2010, getName());
        return -1;
    }
    m_fileName = argument.m_value;
    addDefaultExtension(m_fileName, "exp");
    return markStored(0);
}

int CDExportCommand::checkCommand(int form, int process) { return dropWithoutDobj(*this, getName(), form, process); }

int CDExportCommand::finalize(int form, int process) {
    if (form != CD_FORM_DOBJ) return 0;
    CDOutputCommand* output = cd_outputCommand();
    if (!output) {
        CMMessage::instance().internalError("0180", "cd_exprt", 196, "Cannot Access to Output Command Instance",
                                            "CDExportCommand::finalize()");
        return -1;
    }
    if (output->m_stored != 1 && output->finalize(form, process) == -1) return -1;
    const char* first = output->getFirstFileName();
    if (!first) return -1;
    CMString outputBase = baseNameOf(first);
    if (m_stored == 1) {
        CMString base = baseNameOf(m_fileName);
        if (base.compare(outputBase.c_str()) != 0) {
            CMMessage::instance().putMessage(2011, getName(), m_fileName.c_str());
            return -1;
        }
        m_moduleName = base;
        return 0;
    }
    m_moduleName = outputBase;
    return 0;
}

int CDExportCommand::loadSymbolList() {
    if (m_stored != 1 || m_fileName.isEmpty() || m_hash) return 0;
    CMMessage& msg = CMMessage::instance();
    IOFile file;
    if (!file.ioOpen(m_fileName.c_str(), "r")) {
        msg.putMessage(3300, m_fileName.c_str());
        return -1;
    }
    long size = file.ioGetSize();
    m_strings.reset(new (std::nothrow) OBString(size > 0 ? static_cast<uint32_t>(size) + 1 : 1));
    m_hash.reset(m_strings ? new (std::nothrow) OBSymbolHash(m_strings.get()) : nullptr);
    if (!m_hash) {
        msg.putMessage(3320);
        return -1;
    }
    if (!readModuleLine(file, m_fileName, m_moduleFile)) return -1;
    m_moduleName = baseNameOf(m_moduleFile);
    CMPosition tag = m_tag.isEmpty() ? m_tag.addTail(this) : m_tag.getHeadPosition();
    if (!tag) {
        msg.putMessage(3320);
        return -1;
    }
    m_nameCount = readSymbolLines(file, *m_strings, *m_hash, tag);
    file.ioClose();
    return 0;
}

int CDExportCommand::findSymbol(const char* name) const {
    if (m_stored != 1) return 0;
    if (!m_hash) return -1;
    if (m_nameCount == 0) return 0;
    return name && m_hash->findSymbol(name) ? 0 : -1;
}

// ---- import ----
CDImportCommand::CDImportCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
CDImportCommand::~CDImportCommand() {
    m_hash.reset();
    m_strings.reset();
}

int CDImportCommand::initialize() {
    removeAllValues();
    m_hash.reset();
    m_strings.reset();
    return CDCommand::initialize();
}

int CDImportCommand::onStore(CDArgument& argument, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    if (m_stored == 1) {
        if (argument.m_negated) msg.putMessage(1007, getNegatedName());
        else if (m_values.isEmpty()) msg.putMessage(1007, getName());
    }
    const CMString& value = argument.m_value;
    if (argument.m_negated) {
        drop();
        if (!value.isEmpty()) {
            msg.putMessage(2011, getNegatedName(), value.c_str());
            return -1;
        }
        return markStored(0);
    }
    if (value.isEmpty()) {
        msg.putMessage(2010, getName());
        return -1;
    }
    CDParamTokenizer splitter;
    if (!splitter.tokenize(value.c_str(), ",", "\"\"", CDParamTokenizer::EVERY)) {
        msg.putMessage(2011, getName(), value.c_str());
        return -1;
    }
    bool any = false;
    while (const char* token = splitter.getNextToken()) {
        cm_pollInterrupt();
        CMString names(token);
        names.trim();
        if (names.find('*') >= 0 || names.find('?') >= 0) {
            CMString matches;
            if (expandWildcard(names.c_str(), matches, '|') < 0 || matches.isEmpty()) {
                msg.putMessage(2130, getName(), token);
                continue;
            }
            names = matches;
        } else if (names.find('"') < 0) {
            addDefaultExtension(names, "exp");
        }
        CDParamTokenizer pieces;
        if (!pieces.tokenize(names.c_str(), "|", "\"\"", CDParamTokenizer::EVERY)) continue;
        while (const char* piece = pieces.getNextToken()) {
            CMString file(piece);
            if (file.charAt(0) == '"' && file.getLength() >= 2) file = file.mid(1, file.getLength() - 2);
            CDImportItem* item = new (std::nothrow) CDImportItem;
            if (!item) {
                msg.putMessage(3320);
                return -1;
            }
            item->fileName = file;
            if (!addValue(item, added)) return -1;
            any = true;
        }
    }
    if (!any) return -1;
    return markStored(0);
}

int CDImportCommand::checkCommand(int form, int process) {
    return dropWithoutDobj(*this, m_values.isEmpty() ? getNegatedName() : getName(), form, process);
}

void CDImportCommand::dump() {
    cd_dumpHeading(*this);
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next)
        printf("\t<%s>\n", static_cast<CDImportItem*>(p->m_data)->fileName.c_str());
}

int CDImportCommand::loadSymbolList() {
    if (m_stored != 1 || m_values.isEmpty() || m_hash) return 0;
    CMMessage& msg = CMMessage::instance();
    m_strings.reset(new (std::nothrow) OBString(50 * 12));
    m_hash.reset(m_strings ? new (std::nothrow) OBSymbolHash(m_strings.get()) : nullptr);
    if (!m_hash) {
        msg.putMessage(3320);
        return -1;
    }
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next) {
        CDImportItem* item = static_cast<CDImportItem*>(p->m_data);
        IOFile file;
        if (!file.ioOpen(item->fileName.c_str(), "r")) {
            msg.putMessage(3300, item->fileName.c_str());
            return -1;
        }
        if (!readModuleLine(file, item->fileName, item->moduleFile)) return -1;
        item->moduleName = baseNameOf(item->moduleFile);
        if (io_dsyOutput().addImpFile(item->moduleFile.c_str()) != 0) return -1;
        readSymbolLines(file, *m_strings, *m_hash, p);
        file.ioClose();
    }
    return m_strings->mergeBlocks() ? 0 : -1;
}

int CDImportCommand::findSymbol(const char* name, CDImportItem*& entry) const {
    entry = nullptr;
    if (m_stored != 1) return 1;
    if (!m_hash || !name) return -1;
    OBSymbolHashSub found = m_hash->findSymbol(name);
    if (!found) return -1;
    entry = found.position() ? static_cast<CDImportItem*>(found.position()->m_data) : nullptr;
    return 0;
}

// ---- symlist ----
int CDSymlistCommand::initialize() {
    m_listFileName.empty();
    m_outputFileName.empty();
    return CDCommand::initialize();
}

int CDSymlistCommand::checkCommand(int form, int process) {
    if (m_stored == 1) {
        CMMessage& msg = CMMessage::instance();
        if (form != CD_FORM_DOBJ) {
            CMString required = CMString::format("form=%s", cd_getFormName(CD_FORM_DOBJ));
            msg.putMessage(1001, getName(), required.c_str());
            drop();
        } else {
            bool dropped = false;
            for (uint32_t id : {CD_CMD_EXPORT, CD_CMD_IMPORT}) {
                CDCommand* other = getCommandByID(id);
                if (other && other->m_stored == 1) {
                    msg.putMessage(1002, getName(), other->getName());
                    dropped = true;
                }
            }
            if (dropped) {
                drop();
            } else {
                uint16_t reset = 0;
                decideProcess(process, form, kDobjRules[process & 15], reset);
                if (reset == 1) drop();
            }
        }
    }
    m_checked = 1;
    return 0;
}

int CDSymlistCommand::finalize(int form, int process) {
    if (m_stored != 1) return 0;
    CDOutputCommand* output = cd_outputCommand();
    if (!output) {
        CMMessage::instance().internalError("0170", "cd_symlist", __LINE__, "Cannot Access to Output Command Instance",
                                            "CDSymlistCommand::finalize()");
        return -1;
    }
    if (output->m_stored != 1 && output->finalize(form, process) == -1) return -1;
    const char* first = output->getFirstFileName();
    if (!first) return -1;
    m_outputFileName = first;
    m_listFileName = first;
    splitPathName(m_listFileName, "exp");
    return 0;
}

void CDSymlistCommand::dump() {
    cd_dumpHeading(*this);
    printf("\t<%s>\n", m_listFileName.c_str());
}

int CDSymlistCommand::symlistOut(const OBSymbolList& symbols) {
    CMMessage& msg = CMMessage::instance();
    OBString* names = symbols.names();
    if (!names) {
        msg.internalError("0171", "cd_symlist", __LINE__, "NULL pointer", "CDSymlistCommand::symlistOut()");
        return -1;
    }
    // Sorted without regard to case; equal names keep the order they were met in.
    std::vector<std::string> list;
    for (CMPosition p = symbols.getList().getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBSymbol* s = OBSymbolList::at(p);
        if (!s) {
            msg.internalError("0172", "cd_symlist", __LINE__, "NULL pointer", "CDSymlistCommand::symlistOut()");
            return -1;
        }
        if (s->binding() != STB_GLOBAL || s->m_sectionIndex == SHN_UNDEF || s->m_sectionIndex == SHN_COMMON ||
            (s->m_status & 9))
            continue;
        const char* name = names->getStringPtr(s->m_name);
        list.push_back(name ? name : "");
    }
    auto upper = [](const std::string& text) {
        std::string out(text);
        for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return out;
    };
    std::stable_sort(list.begin(), list.end(), [&](const std::string& a, const std::string& b) {
        std::string ua = upper(a), ub = upper(b);
        size_t n = std::min(ua.size(), ub.size()) + 1;
        for (size_t i = 0; i < n; ++i) {
            signed char ca = static_cast<signed char>(i < ua.size() ? ua[i] : 0);
            signed char cb = static_cast<signed char>(i < ub.size() ? ub[i] : 0);
            if (ca != cb) return ca < cb;
        }
        return false;
    });
    CMString directory, base, extension;
    splitFileName(m_outputFileName, directory, base, extension);
    std::string text = std::string((base + extension).c_str()) + "\n";
    for (const std::string& name : list) text += name + "\n";
    IOCompleteFile file(m_listFileName.c_str());
    if (!file.open()) return -1;
    if (!file.write(text.data(), static_cast<uint32_t>(text.size()))) return -1;
    return file.commit() ? 0 : -1;
}

int CDSymlistCommand::symlistStep(const OBSymbolList& symbols) {
    if (m_stored != 1) return 0;
    return symlistOut(symbols) == 0 ? 0 : -1;
}
