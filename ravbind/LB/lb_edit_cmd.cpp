// The edit options of a librarian run, applied to the loaded module list in a fixed
// order (extract, delete, replace, then the content edits), and the duplicate
// checks before a library is written: of several modules of one name the first
// stays, and every symbol defined by more than one module is reported once per
// module.
#include "LB/lb_edit.h"
#include "CD/cd_access.h"
#include "CD/cd_optcmds.h"

#include <cstring>
#include <ctime>
#include <new>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_rename.h"
#include "OT/iop/in_rename.h"
#include "CD/cd_table.h"
#include "CM/cm_demangle.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"

namespace {
bool internal(const char* code, const char* text, unsigned long line, const char* function) {
    CMMessage::instance().internalError(code, "LB/lb_edit_cmd", line, text, function);
    return false;
}

// A member image that cannot be taken apart or put back together: internal error 6042.
void headerFault(const LBMonoModule& module, unsigned long line, const char* function) {
    std::string where = "Illegal Section Header : " + module.sourceText();
    internal("6042", where.c_str(), line, function);
}

bool given(uint32_t id) {
    CDCommand* c = getCommandByID(id);
    return c && c->m_stored == 1 && !c->m_negated;
}

}  // namespace

LBEditLibrary::Node LBEditLibrary::searchModule(const char* name, Node start) {
    if (!name) {
        internal("6031", "null module name", __LINE__, "LBEditLibrary::searchModule()");
        return m_modules.end();
    }
    for (Node n = start; n != m_modules.end(); ++n) {
        cm_pollInterrupt();
        if (!*n) {
            internal("6033", "null module", __LINE__, "LBEditLibrary::searchModule()");
            return m_modules.end();
        }
        if ((*n)->m_moduleName == name) return n;
    }
    return m_modules.end();
}

LBEditLibrary::Node LBEditLibrary::searchSymbol(const char* name, Node start) {
    for (Node n = start; n != m_modules.end(); ++n) {
        cm_pollInterrupt();
        if (!*n) {
            internal("6034", "null module", __LINE__, "LBEditLibrary::searchSymbol()");
            return m_modules.end();
        }
        if ((*n)->hasSymbol(name)) return n;
    }
    return m_modules.end();
}

int LBEditLibrary::deleteOneModule(const char* name) {
    if (!name) return internal("6018", "null module name", __LINE__, "LBEditLibrary::deleteOneModule()");
    Node n = searchModule(name, m_modules.begin());
    if (n == m_modules.end()) return 0;
    m_modules.erase(n);
    return 1;
}

void LBEditLibrary::takePlaceOf(Node old) {
    if (old == m_modules.end()) return;
    Node added = std::prev(m_modules.end());
    if (added == old) return;
    m_modules.splice(std::next(old), m_modules, added);
    m_modules.erase(old);
}

int LBEditLibrary::handleExtract() {
    CMMessage& msg = CMMessage::instance();
    CDExtractCommand* extract = cd_extractCommand();
    io_str_command = extract->getName();
    struct Slot {
        std::string m_name;
        bool m_found;
    };
    std::vector<Slot> table;
    try {
        for (CMPosition p = extract->m_values.getHeadPosition(); p; p = p->m_next)
            table.push_back(Slot{static_cast<CDTextItem*>(p->m_data)->m_text.c_str(), false});
    } catch (const std::bad_alloc&) {
        msg.putMessage(3320);
        return 0;
    }
    for (Node n = m_modules.begin(); n != m_modules.end();) {
        cm_pollInterrupt();
        if (!*n) return internal("6028", "null module", __LINE__, "LBEditLibrary::handleExtract()");
        bool keep = false;
        for (Slot& slot : table) {
            if (slot.m_name != (*n)->m_moduleName) continue;
            slot.m_found = true;
            keep = true;
            break;
        }
        n = keep ? std::next(n) : m_modules.erase(n);
        m_changed = 1;
    }
    int result = 1;
    for (const Slot& slot : table) {
        if (slot.m_found) continue;
        msg.putMessage(2131, io_str_command.c_str(), slot.m_name.c_str());
        result = 0;
    }
    return result;
}

int LBEditLibrary::handleDelete() {
    CDDeleteCommand* command = cd_deleteCommand();
    io_str_command = command->getName();
    int result = 1;
    for (CMPosition p = command->m_values.getHeadPosition(); p; p = p->m_next) {
        const char* name = static_cast<CDDeleteItem*>(p->m_data)->m_name.c_str();
        if (deleteOneModule(name)) {
            while (deleteOneModule(name)) {
            }
            m_changed = 1;
        } else {
            CMMessage::instance().putMessage(2131, io_str_command.c_str(), name);
            result = 0;
        }
    }
    return result;
}

int LBEditLibrary::replaceLibraryModules(const std::string& library, const std::vector<std::string>& modules) {
    CMMessage& msg = CMMessage::instance();
    m_inputKind = 2;
    if (!readInputFile(library.c_str(), false)) return 0;
    m_libraryPath = io_full_path.c_str();
    m_libraryName = library;
    m_objectPath.clear();
    m_objectName.clear();
    m_imageOffset = 0;
    m_imageSize = static_cast<uint32_t>(m_inputSize);
    int type = getFileType();
    if (type != 2) {
        reportInputFileType(type == 0 || type == 4 ? 0 : type == 1 ? 1 : 3, io_str_command.c_str(), library.c_str());
        return 0;
    }
    if (!checkLibraryHeader(library.c_str()) || !checkDirectorySize(library.c_str())) return 0;
    uint32_t count = entryCount();
    int result = 1;
    for (const std::string& wanted : modules) {
        cm_pollInterrupt();
        Node old = searchModule(wanted.c_str(), m_modules.begin());
        bool found = false;
        for (uint32_t i = 0; i < count && !found; ++i) {
            if (entryModuleName(i) != wanted) continue;
            found = true;
            if (!loadMember(i, library.c_str())) {
                result = 0;
                break;
            }
            takePlaceOf(old);
            m_changed = 1;
        }
        if (!found) {
            std::string text = library + "(" + wanted + ")";
            msg.putMessage(2131, io_str_command.c_str(), text.c_str());
            result = 0;
        }
    }
    return result;
}

int LBEditLibrary::handleReplace() {
    CMMessage& msg = CMMessage::instance();
    CDReplaceCommand* command = cd_replaceCommand();
    io_str_command = command->getName();
    int result = 1;
    for (CMPosition p = command->m_values.getHeadPosition(); p; p = p->m_next) {
        const CDReplaceFile* file = static_cast<const CDReplaceFile*>(p->m_data);
        if (!file) return internal("6019", "null item", __LINE__, "LBEditLibrary::replaceLibraryModules()");
        std::string item = file->m_file.c_str();
        if (!file->m_modules.empty()) {
            // library(module,...)
            std::vector<std::string> modules;
            for (const CMString& m : file->m_modules) modules.push_back(m.c_str());
            if (!replaceLibraryModules(item, modules)) result = 0;
            continue;
        }
        CMString directory, base, extension;
        splitFileName(CMString(item.c_str()), directory, base, extension);
        std::string moduleName = base.c_str();
        m_inputKind = 0;
        if (!readInputFile(item.c_str(), false)) {
            result = 0;
            continue;
        }
        m_imageOffset = 0;
        m_imageSize = static_cast<uint32_t>(m_inputSize);
        int type = getFileType();
        if (type != 0 && type != 4) {
            reportInputFileType(type == 1 ? 1 : type == 2 ? 2 : 3, io_str_command.c_str(), item.c_str());
            result = 0;
            continue;
        }
        m_objectPath = io_full_path.c_str();
        m_objectName = item;
        m_libraryPath.clear();
        m_libraryName.clear();
        m_currentModule = moduleName;
        Node old = searchModule(moduleName.c_str(), m_modules.begin());
        if (!loadObject(type == 4)) {
            result = 0;
            continue;
        }
        IOFileStatus status;
        if (!ioGetStatus(status)) {
            msg.putMessage(3300, item.c_str());
            result = 0;
        }
        m_modules.back()->m_time = status.m_modifyTime;
        takePlaceOf(old);
        m_changed = 1;
    }
    return result;
}

namespace {
bool renamableSymbol(uint8_t info) {
    uint8_t binding = info >> 4, type = info & 0xF;
    return (binding == 1 || binding == 2) && type != 3 && type != 4;
}

// One pair on one member's names: global symbols of the old name (definitions and
// references) take the new one, else the section of the old name does (with its
// section symbols).  1 renamed, 0 nothing of that name, -1 after an error.
int renamePair(LBElfNames& names, const std::string& oldName, const std::string& newName) {
    CMMessage& msg = CMMessage::instance();
    bool symbol = false, oldDefined = false, newDefined = false;
    for (size_t k = 1; k < names.m_symbols.size(); ++k) {
        if (!renamableSymbol(names.m_info[k])) continue;
        bool defined = names.m_shndx[k] != 0;
        if (names.m_symbols[k] == oldName) symbol = true, oldDefined = oldDefined || defined;
        if (names.m_symbols[k] == newName && defined) newDefined = true;
    }
    bool section = false, newSection = false;
    for (size_t i = 1; i < names.m_sections.size(); ++i) {
        section = section || names.m_sections[i] == oldName;
        newSection = newSection || names.m_sections[i] == newName;
    }
    if (symbol) {
        if (section) msg.putMessage(1101, oldName.c_str());
        if (oldDefined && newDefined) msg.putMessage(1102, newName.c_str(), "rename");
        for (size_t k = 1; k < names.m_symbols.size(); ++k)
            if (renamableSymbol(names.m_info[k]) && names.m_symbols[k] == oldName) names.m_symbols[k] = newName;
        names.m_changes.push_back({oldName, newName, IOP_REN_SYMBOL});
        return 1;
    }
    if (!section) return 0;
    if (newSection) {
        msg.putMessage(2140, newName.c_str(), "rename");
        return -1;
    }
    for (size_t i = 1; i < names.m_sections.size(); ++i)
        if (names.m_sections[i] == oldName) names.m_sections[i] = newName;
    for (size_t k = 1; k < names.m_symbols.size(); ++k)
        if ((names.m_info[k] & 0xF) == 3 && names.m_symbols[k] == oldName) names.m_symbols[k] = newName;
    names.m_changes.push_back({oldName, newName, IOP_REN_SECTION});
    return 1;
}
}  // namespace

int LBEditLibrary::handleRename() {
    CMMessage& msg = CMMessage::instance();
    CDRenameCommand* rename = cd_renameCommand();
    if (!rename) return internal("6011", "null command", __LINE__, "LBEditLibrary::handleRename()");
    int result = 1;
    std::vector<CDRename*> groups;
    for (CMPosition p = rename->m_values.getHeadPosition(); p; p = p->m_next) {
        CDRename* group = static_cast<CDRename*>(p->m_data);
        if (!group) return internal("6006", "null item", __LINE__, "LBEditLibrary::handleRename()");
        group->m_used = 0;
        for (CDRenamePair& pair : group->m_pairs) pair.m_applied = 0;
        groups.push_back(group);
    }
    for (const auto& module : m_modules) {
        cm_pollInterrupt();
        if (!module) return internal("6038", "null module", __LINE__, "LBEditLibrary::checkAndRename()");
        LBImageUse use(*module);
        if (!use.ok()) {
            result = 0;
            continue;
        }
        if (module->m_kind != LBMonoModule::KIND_ELF) {
            // A container member is renamed in the link model and written again.
            std::vector<CDRename*> applicable;
            for (CDRename* group : groups) {
                std::string qualifier = group->m_name.c_str();
                if (!qualifier.empty() && qualifier != module->m_moduleName && qualifier != module->m_objectPath) continue;
                group->m_used = 1;
                applicable.push_back(group);
            }
            if (applicable.empty()) continue;
            std::vector<uint8_t> image;
            bool renamed = false;
            if (!makeContainerImage(*module, image, EDIT_RENAME, &applicable, &renamed)) {
                result = 0;
                continue;
            }
            if (!renamed) continue;
            if (module->setModuleData(image.data(), static_cast<uint32_t>(image.size())) != LBMonoModule::SET_OK) {
                headerFault(*module, __LINE__, "LBEditLibrary::checkAndRename()");
                result = 0;
                continue;
            }
            module->m_time = static_cast<uint32_t>(time(nullptr));
            m_changed = 2;
            continue;
        }
        LBElfNames names;
        bool loaded = false, renamed = false, failed = false;
        for (CDRename* group : groups) {
            std::string qualifier = group->m_name.c_str();
            if (!qualifier.empty() && qualifier != module->m_moduleName && qualifier != module->m_objectPath) continue;
            group->m_used = 1;
            if (!loaded) {
                if (!lb_readElfNames(module->m_image, names)) {
                    headerFault(*module, __LINE__, "LBEditLibrary::checkAndRename()");
                    failed = true;
                    break;
                }
                loaded = true;
            }
            for (CDRenamePair& pair : group->m_pairs) {
                int done = renamePair(names, pair.m_old.c_str(), pair.m_new.c_str());
                if (done < 0) failed = true;
                if (done > 0) pair.m_applied = 1, renamed = true;
            }
        }
        if (failed) {
            result = 0;
            continue;
        }
        if (!renamed) continue;
        std::vector<uint8_t> image = module->m_image;
        if (!lb_writeElfNames(image, names) ||
            module->setModuleData(image.data(), static_cast<uint32_t>(image.size())) != LBMonoModule::SET_OK) {
            headerFault(*module, __LINE__, "LBEditLibrary::checkAndRename()");
            result = 0;
            continue;
        }
        module->m_time = static_cast<uint32_t>(time(nullptr));
        m_changed = 2;
    }
    for (CDRename* group : groups) {
        if (!group->m_used) {
            msg.putMessage(2131, "rename", group->m_name.c_str());
            result = 0;
            continue;
        }
        for (const CDRenamePair& pair : group->m_pairs) {
            if (pair.m_applied) continue;
            msg.putMessage(2132, pair.m_old.c_str(), "rename");
            result = 0;
        }
    }
    return result;
}

// Stripping and hiding rebuild every member the same way: an ELF member's image
// is edited in place, a container's through the link model (which reports its own
// failures).  A stripped member keeps its time; a hidden one is stamped anew.
int LBEditLibrary::rebuildEveryModule(ContainerEdit edit) {
    const bool strip = edit == EDIT_STRIP;
    const char* where = strip ? "LBEditLibrary::handleStrip()" : "LBEditLibrary::localSymbolToNull()";
    int result = 1;
    for (const auto& module : m_modules) {
        cm_pollInterrupt();
        // An empty node of the list is refused in the internal error of each
        // edit's own routine, as localSymbolToNull and handleStrip raise theirs.
        if (!module) return internal(strip ? "6016" : "6038", "null module", __LINE__, where);
        LBImageUse use(*module);
        if (!use.ok()) {
            result = 0;
            continue;
        }
        std::vector<uint8_t> image = module->m_image;
        if (module->m_kind != LBMonoModule::KIND_ELF && !makeContainerImage(*module, image, edit)) {
            result = 0;
            continue;
        }
        bool rebuilt = module->m_kind != LBMonoModule::KIND_ELF ||
                       (strip ? lb_stripDebugInformation(image) : lb_hideLocalSymbols(image));
        if (!rebuilt ||
            module->setModuleData(image.data(), static_cast<uint32_t>(image.size())) != LBMonoModule::SET_OK) {
            headerFault(*module, __LINE__, where);
            result = 0;
            continue;
        }
        if (!strip) module->m_time = static_cast<uint32_t>(time(nullptr));
        m_changed = 2;
        if (strip) m_stripped = 1;
    }
    return result;
}

int LBEditLibrary::handleStrip() { return rebuildEveryModule(EDIT_STRIP); }

int LBEditLibrary::handleHide() { return rebuildEveryModule(EDIT_HIDE); }

int LBEditLibrary::handleEditCommands() {
    if (!cd_getExecutor())
        return internal("6004", "null command tree", __LINE__, "LBEditLibrary::handleEditCommands()");
    int result = 1;
    if (given(CD_CMD_EXTRACT) && !handleExtract()) result = 0;
    if (given(CD_CMD_DELETE) && !handleDelete()) result = 0;
    if (given(CD_CMD_REPLACE) && !handleReplace()) result = 0;
    // Renaming, hiding and stripping rebuild member images through the link model.
    if (given(CD_CMD_RENAME) && !handleRename()) result = 0;
    if (given(CD_CMD_HIDE) && !handleHide()) result = 0;
    if ((given(CD_CMD_STRIP) || m_process == 13) && !handleStrip()) result = 0;
    return result;
}

void LBEditLibrary::reportDuplicateModule(LBMonoModule& module) {
    if (module.m_dupReported) return;
    CMMessage::instance().putMessage(2301, module.m_moduleName.c_str(), module.sourceText().c_str());
    module.m_dupReported = 1;
}

bool LBEditLibrary::reportModulesOfOneName() {
    bool found = false;
    for (Node a = m_modules.begin(); a != m_modules.end(); ++a) {
        Node b = searchModule((*a)->m_moduleName.c_str(), std::next(a));
        if (b == m_modules.end()) continue;
        reportDuplicateModule(**a);
        reportDuplicateModule(**b);
        found = true;
    }
    return found;
}

int LBEditLibrary::checkDuplicates() {
    CMMessage& msg = CMMessage::instance();
    if (m_stripped) return 1;
    cm_pollInterrupt();
    std::vector<LBMonoModule*> doomed;
    for (Node a = m_modules.begin(); a != m_modules.end(); ++a) {
        Node b = searchModule((*a)->m_moduleName.c_str(), std::next(a));
        if (b == m_modules.end()) continue;
        reportDuplicateModule(**a);
        reportDuplicateModule(**b);
        try {
            doomed.push_back(b->get());
        } catch (const std::bad_alloc&) {
            msg.putMessage(3320);
            return 0;
        }
    }
    for (Node n = m_modules.begin(); n != m_modules.end();) {
        bool drop = false;
        for (LBMonoModule* d : doomed) drop = drop || d == n->get();
        n = drop ? m_modules.erase(n) : std::next(n);
    }
    for (Node a = m_modules.begin(); a != m_modules.end(); ++a) {
        const std::vector<char>& block = (*a)->m_nameBlock;
        size_t at = strlen(block.data()) + 1;
        while (at < block.size()) {
            const char* name = block.data() + at;
            at += strlen(name) + 1;
            Node b = searchSymbol(name, std::next(a));
            if (b == m_modules.end()) continue;
            const char* shown = nullptr;
            demangleSymbolName(name, &shown);
            std::string text = shown ? shown : name;
            if ((*a)->addDupsymbolList(name)) msg.putMessage(1320, text.c_str(), (*a)->sourceText().c_str());
            if ((*b)->addDupsymbolList(name)) msg.putMessage(1320, text.c_str(), (*b)->sourceText().c_str());
        }
    }
    // A duplicate module is an error: the run writes no library without it.
    return doomed.empty() ? 1 : 0;
}
