// OBModule: the unit the linker takes from an input (an object, an absolute or binary
// file, a library member): its name and file, where its symbols lie in the global
// symbol list and how its ELF symbol indexes map to them.  OBModuleList owns them.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "CM/cm_list.h"
#include "CM/cm_string.h"
#include "OB/ob_symbl.h"

enum { FT_REL = 0, FT_ABS = 1, FT_LIB = 2, FT_BIN = 3, FT_NRL = 4 };
enum { MOD_UNDEF = 0, MOD_REL = 1, MOD_ABS = 2, MOD_BIN = 3 };

class OBModule {
public:
    explicit OBModule(const char* name);
    ~OBModule();
    OBModule(const OBModule&) = delete;
    OBModule& operator=(const OBModule&) = delete;
    int compare(const char* name) const;
    bool setFileName(const char* name);
    // Entry k of the symbol index table (the symbol of ELF index k); null past the end.
    CMPosition getSymbolIndex(uint32_t k) const;
    bool setSymbolIndexTable(CMPosition first, uint32_t count);
    // Once the module's relocations are read nothing looks symbols up by index: the
    // table goes (its count stays for the dump).
    void releaseSymbolIndexTable() {
        free(m_symbolIndexTable);
        m_symbolIndexTable = nullptr;
    }
    CMString getDisplayName() const;

    CMString m_name;
    CMPosition m_firstSymbol = nullptr;
    uint32_t m_symbolCount = 0;  // mdl_sym_num
    int8_t m_editStatus = 0;
    int8_t m_fileType = FT_REL;
    CMString m_libraryFileName;
    uint8_t* m_programHeaders = nullptr;  // e_phnum * 32 bytes of an absolute input
    uint32_t m_programHeaderSize = 0;
    uint32_t m_moduleNumber = 0;
    CMString m_fileName;  // mdl_file_name
    OBSymbolRef* m_symbolIndexTable = nullptr;  // four bytes a symbol
    uint32_t m_symbolIndexCount = 0;
    uint16_t m_dummy = 0;
    uint8_t m_moduleType = MOD_UNDEF;
};

class OBModuleList {
public:
    ~OBModuleList() { deleteAll(); }
    CMPosition add(OBModule* module) { return m_modules.addTail(module); }
    CMPosition findName(const char* name) const;
    static OBModule* at(CMPosition p) { return p ? static_cast<OBModule*>(p->m_data) : nullptr; }
    // Removes and destroys the modules after a position (all when it is null).
    void removeAfter(CMPosition last);
    // Removes and destroys one module.
    void remove(CMPosition p) {
        if (!p) return;
        delete at(p);
        m_modules.removeAt(p);
    }
    void deleteAll() { removeAfter(nullptr); }
    uint32_t getCount() const { return m_modules.getCount(); }
    void dump() const;
    // A new dummy module "ravbind_generates_NN" (NN from 01 to 99, skipping names
    // that inputs use) at the tail; null when no name is left (the caller puts
    // 3203) or after 3320.
    CMPosition createGeneratedModule();
    // A module the link makes itself, of that name and file name, numbered and added
    // at the tail; null after 3320.
    CMPosition addLinkModule(const char* name, bool dummy);
    CMPoolList m_modules{50};
    // The number the next generated module name tries first (0 before the first).
    uint8_t m_generatedCounter = 0;
};
