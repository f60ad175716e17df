// The input manager of a link.
#include "IO/io_inmng.h"
#include "CD/cd_access.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "CD/cd_binary.h"
#include "CD/cd_command.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "platform/fs.h"
#include "platform/memory.h"
#include "platform/readahead.h"

namespace {
// Links of fewer objects than this read them without a second thread.
constexpr size_t kReadAheadInputs = 8;
// Descriptors left free for everything else a link opens (outputs, lists, maps,
// libraries, work files) while input files stay open for their deferred code.
constexpr size_t kSpareFiles = 128;

// How many of n objects stay open after the read-ahead read them: their code that
// no relocation edits is read again when the output is written (a library output
// keeps all code in memory).
size_t filesKeptOpen(size_t n, int form) {
    if (form == CD_FORM_LIBRARY) return 0;
    size_t limit = Plat_OpenFileLimit(n + kSpareFiles);
    return limit > kSpareFiles ? std::min(n, limit - kSpareFiles) : 0;
}
}  // namespace

bool IOInputManage::loadFiles(int form, int& process) {
    CDInputCommand* input = cd_inputCommand();
    m_loader.io_str_command = input->getName();
    bool trace = cd_checkItem("IO", 2);
    IOWorkingDirectoryScope directory;  // every input is named from one reading of it
    uint32_t loaded = 0;
    bool detectFailed = false;
    bool heapPrepared = false;
    // A file that fails does not stop the others: errors are gathered over all inputs
    // and stop the run when the error stop is switched on again after the loop.
    CMMessage& msg = CMMessage::instance();
    uint16_t errorStop = msg.getErrorStop();
    msg.setErrorStop(0);
    // The object files are read ahead, in the order they are loaded, while the
    // loader works on the ones before them: a link of many small objects would
    // otherwise wait on each file's opening and reading in turn.
    std::unique_ptr<Plat_ReadAhead> readAhead;
    {
        std::vector<std::string> objects;
        for (CMPosition p = input->m_values.getHeadPosition(); p; p = p->m_next) {
            const CDInputItem* item = static_cast<const CDInputItem*>(p->m_data);
            if (item->m_kind == 0 || item->m_kind == 1) objects.emplace_back(io_hostPath(item->m_name.c_str()).c_str());
        }
        if (objects.size() >= kReadAheadInputs) {
            size_t keep = filesKeptOpen(objects.size(), form);
            readAhead.reset(new (std::nothrow) Plat_ReadAhead(std::move(objects), 16, keep));
        }
    }
    m_loader.m_readAhead = readAhead.get();
    for (CMPosition p = input->m_values.getHeadPosition(); p;) {
        cm_pollInterrupt();
        CDInputItem* item = static_cast<CDInputItem*>(input->m_values.getNext(p));
        const char* name = item->m_name.c_str();
        if (trace) printf("===== NOW LOADING %s ...\n", name);
        bool ok = false;
        if (item->m_kind == 0 || item->m_kind == 1) {
            int kind = m_loader.detectKind(name);
            if (kind != IO_KIND_FAILED && !heapPrepared) {
                // A link holds more than its objects at its peak (symbols, hash
                // entries, relocations, the output's tables), even with the code
                // that stays in the files: as much as the objects (the first stands
                // for the others) is taken in large pages, a page fault per 2 MiB
                // instead of one per 4 KiB.  The rest comes page by page, so that
                // no large page at the top of the heap is resident unused.
                heapPrepared = true;
                Plat_LargePageHeap(static_cast<size_t>(m_loader.getReadSize()) * input->m_values.getCount(),
                                   kPlatBlockStep);
            }
            if (kind == IO_KIND_FAILED) {
                detectFailed = true;
            } else if (kind == IO_KIND_ABS) {
                m_loader.m_readStatus = 0;
                CMMessage::instance().putMessage(2211, cd_getProcessName(process), name, "Absolute");
            } else {
                ++m_loader.m_moduleNumber;
                ok = m_loader.loadObject(name, kind, form, process);
            }
        } else if (item->m_kind == 2) {
            ok = m_loader.loadLibrary(*item, form, process);
        } else if (item->m_kind == 3) {
            m_loader.io_str_command = getCommandByID(CD_CMD_BINARY)->getName();
            ++m_loader.m_moduleNumber;
            m_loader.saveObjects();
            ok = m_loader.loadBinary(*static_cast<CDInputBinary*>(item), form, process);
            if (!ok) m_loader.restoreObjects();
            m_loader.io_str_command = input->getName();
        } else {
            CMMessage::instance().internalError("5072", "IO/io_inmng", __LINE__, "Specified illegal file type",
                                                "IOInputManage::loadLinkFilesElfForm()");
        }
        if (ok) ++loaded;
        if (trace) {
            printf("----- finished. follows are current status. -----\n");
            m_loader.dump();
        }
    }
    m_loader.m_readAhead = nullptr;
    readAhead.reset();
    if (loaded == 0) {
        msg.putMessage(3000);
        msg.setErrorStop(errorStop);
        return false;
    }
    msg.setErrorStop(errorStop);
    if (detectFailed) process = -1;
    m_loader.checkAbsoluteSectionOrNot(form);
    // The symbol index tables map an object's own symbol numbers to the symbol list
    // while its relocations and its container's link information are read: no later
    // step looks a symbol up by those numbers, so their room goes back now.
    // Relocations kept on file (memory=low) are read back through them.
    bool kept = m_loader.keepsRelocationsOnFile();
    for (CMPosition p = m_model.m_modules.m_modules.getHeadPosition(); p && !kept; p = p->m_next) {
        OBModule* module = OBModuleList::at(p);
        free(module->m_symbolIndexTable);
        module->m_symbolIndexTable = nullptr;
    }
    return !detectFailed;
}

int IOInputManage::loadAbsFileForConvert(int process) {
    CDInputCommand* input = cd_inputCommand();
    m_loader.io_str_command = input->getName();
    if (m_posNextAbsFile < 0) return -254;
    CMPosition p = input->m_values.findIndex(static_cast<uint32_t>(m_posNextAbsFile));
    if (!p) {
        m_posNextAbsFile = -1;
        return -254;
    }
    ++m_posNextAbsFile;
    cm_pollInterrupt();
    const CDInputItem* item = static_cast<const CDInputItem*>(p->m_data);
    if (item->m_kind == 3) {
        CMMessage::instance().putMessage(2005, getCommandByID(CD_CMD_BINARY)->getName(), cd_getProcessName(process));
        return 1;
    }
    if (item->m_kind == 2) {
        CMMessage::instance().putMessage(2210, "converter", item->m_name.c_str(), "Library");
        return 1;
    }
    int form = 0;
    return m_loader.loadAbsolute(item->m_name.c_str(), false, form) ? 0 : 1;
}

void IOInputManage::dump() const {
    printf("IOInputManage class object dump\n");
    printf("  m_posNextAbsFile = 0x%08x\n", static_cast<uint32_t>(m_posNextAbsFile));
    m_loader.dump();
    for (const IOLibraryHeader* header : m_sortedHeaders) header->dump();
}

// One header per library file: a file named again by the library option is 1010, a
// default library that is already in the list is passed over.
bool IOInputManage::addLibraryHeader(const char* name, int origin) {
    std::unique_ptr<IOLibraryHeader> header(new (std::nothrow) IOLibraryHeader);
    if (!header) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    int read = m_loader.readLibraryHeader(name, *header);
    if (read < 0) return false;
    if (read == 1) {
        CMMessage::instance().putMessage(2201, name);
        return true;
    }
    for (const auto& other : m_libraryHeaders) {
        if (other->m_fullPath.compareNoCase(header->m_fullPath.c_str()) != 0) continue;
        if (origin == 1) {
            CMMessage::instance().putMessage(1010, getCommandByID(CD_CMD_LIBRARY)->getName(), name);
        }
        return true;
    }
    header->m_origin = origin;
    try {
        m_libraryHeaders.push_back(std::move(header));
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    return true;
}

bool IOInputManage::createLibraryHeaderList() {
    m_libraryHeaders.clear();
    m_sortedHeaders.clear();
    CDLibraryCommand* library = cd_libraryCommand();
    bool ok = true;
    if (library) {
        for (CMPosition p = library->m_values.getHeadPosition(); p; p = p->m_next) {
            cm_pollInterrupt();
            if (!addLibraryHeader(static_cast<CDLibraryItem*>(p->m_data)->m_name.c_str(), 1)) ok = false;
        }
    }
    static const char* const defaults[3] = {"RAVB_LIBRARY1", "RAVB_LIBRARY2", "RAVB_LIBRARY3"};
    for (int i = 0; i < 3; ++i) {
        cm_pollInterrupt();
        const char* name = getenv(defaults[i]);
        if (name && *name && !addLibraryHeader(name, i + 2)) ok = false;
    }
    uint32_t number = 0;
    for (auto& header : m_libraryHeaders) {
        for (IOLibraryModule& module : header->m_modules) module.m_moduleNumber = ++number;
        m_sortedHeaders.push_back(header.get());
    }
    sortLibraryHeaders(m_sortedHeaders);
    if (!m_librarySymbols.makeLibrarySymbolIndex(m_sortedHeaders)) return false;
    return ok;
}

bool IOInputManage::searchLibraries(int form, int process) {
    CDLibraryCommand* library = cd_libraryCommand();
    bool named = library && library->m_values.getCount() != 0;
    bool defaults = false;
    for (const char* v : {"RAVB_LIBRARY1", "RAVB_LIBRARY2", "RAVB_LIBRARY3"}) {
        const char* value = getenv(v);
        if (value && *value) defaults = true;
    }
    if (!named && !defaults) return true;
    if (!createLibraryHeaderList()) return false;
    if (m_sortedHeaders.empty()) return true;
    OBSymbolList& symbols = m_model.m_symbols;
    for (;;) {
        // The references that no loaded module defines, each name once.
        uint32_t selected = 0;
        std::unordered_set<const void*> seen;
        for (CMPosition p = symbols.getList().getHeadPosition(); p; p = p->m_next) {
            cm_pollInterrupt();
            const OBSymbol* s = OBSymbolList::at(p);
            if (s->m_sectionIndex != SHN_UNDEF || (s->m_status & 0x9) != 0) continue;
            if (s->binding() != STB_GLOBAL && s->binding() != STB_WEAK) continue;
            const char* name = OBSymbolList::nameOf(p);
            if (!name || !*name) continue;
            OBSymbolHashSub group = symbols.findSymbol(1, name);
            if (!group || !seen.insert(group.position()).second) continue;
            bool defined = false;
            for (OBSymbolHashSub e = group; e && !defined; e = e.next()) {
                const OBSymbol* d = OBSymbolList::at(e.position());
                defined = d && d->m_sectionIndex != SHN_UNDEF && (d->m_status & 0x9) == 0;
            }
            if (defined) continue;
            IOLibraryHeader* header = nullptr;
            IOLibraryModule* module = nullptr;
            if (!m_librarySymbols.findLibrarySymbol(name, header, module)) continue;
            if (module->m_selected || module->m_loaded) continue;
            module->m_selected = 1;
            header->m_selected = 1;
            ++selected;
        }
        if (selected == 0) break;
        if (!m_loader.loadSelectedLibraryModules(m_sortedHeaders, form, process)) return false;
    }
    return m_model.m_symbols.mergeNames() && m_model.m_sectionNames.mergeBlocks();
}
