// OBModule and OBModuleList.
#include "OB/ob_modul.h"

#include <new>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_symbl.h"

// Keeps one linker input's name, file and ELF-index-to-symbol table, and the list that holds such
// modules. setSymbolIndexTable fills the table from a run of nodes in the global symbol list, and
// getSymbolIndex reads it back. The list stores plain pointers in its nodes, so its removal code
// destroys the module before dropping the node. findName relies on compare, and dump prints the
// state the other methods leave behind.
OBModule::OBModule(const char* name) : m_name(name) {}

// Both buffers go back through free, so whatever is stored in them must come from malloc or
// calloc, or be null.
OBModule::~OBModule() {
    free(m_programHeaders);
    free(m_symbolIndexTable);
}

// Orders names by unsigned byte value, so a byte such as 0x80 sorts after any ASCII letter even
// where char is signed. "ab" against "abc" stops at the terminator of the first and gives -1. A
// null name also gives -1, so it never counts as a match.
int OBModule::compare(const char* name) const {
    if (!name) return -1;
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_name.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(name);
    while (*a && *a == *b) ++a, ++b;
    return *a == *b ? 0 : (*a > *b ? 1 : -1);
}

bool OBModule::setFileName(const char* name) {
    m_fileName = name;
    return true;
}

CMPosition OBModule::getSymbolIndex(uint32_t k) const {
    // The pointer is tested as well as the count because releaseSymbolIndexTable frees the table
    // but leaves the count standing.
    return k < m_symbolIndexCount && m_symbolIndexTable ? m_symbolIndexTable[k] : nullptr;
}

bool OBModule::setSymbolIndexTable(CMPosition first, uint32_t count) {
    free(m_symbolIndexTable);
    m_symbolIndexTable = nullptr;
    // The count stays 0 until the new table is filled, so a failed allocation leaves an empty
    // table and not a count without entries.
    m_symbolIndexCount = 0;
    if (count == 0) return true;
    // All bytes zero make null references.
    m_symbolIndexTable = static_cast<OBSymbolRef*>(calloc(count, sizeof(OBSymbolRef)));
    if (!m_symbolIndexTable) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    CMPosition p = first;
    // If the symbol list ends early the remaining entries stay null: with a count of 5 and three
    // symbols left, entries 3 and 4 are null and the count is still 5.
    for (uint32_t k = 0; k < count && p; ++k, p = p->m_next) m_symbolIndexTable[k] = p;
    m_symbolIndexCount = count;
    return true;
}

CMString OBModule::getDisplayName() const {
    if (m_fileType == FT_LIB) return m_libraryFileName + "(" + m_name + ")";
    return m_name;
}

CMPosition OBModuleList::findName(const char* name) const {
    for (CMPosition p = m_modules.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        if (at(p)->compare(name) == 0) return p;
    }
    return nullptr;
}

void OBModuleList::removeAfter(CMPosition last) {
    for (;;) {
        CMPosition tail = m_modules.getTailPosition();
        if (!tail || tail == last) break;
        // The module is reached through its node, so it must be destroyed before removeTail drops
        // the node. Work runs from the tail towards last, which must be in this list; otherwise
        // the whole list is emptied.
        delete at(tail);
        m_modules.removeTail();
    }
}

void OBModuleList::dump() const {
    static const char* const fileTypes[5] = {"FT_REL", "FT_ABS", "FT_LIB", "FT_BIN", "FT_NRL"};
    static const char* const moduleTypes[4] = {"MOD_UNDEF", "MOD_REL", "MOD_ABS", "MOD_BIN"};
    printf("----- OBModuleList Dump -----\ncount = %x \n", m_modules.getCount());
    uint32_t index = 0;
    for (CMPosition p = m_modules.getHeadPosition(); p; p = p->m_next, ++index) {
        const OBModule* m = at(p);
        printf("  Module[%u]\n", index);
        printf("    file_type = %d : %s\n", m->m_fileType,
               m->m_fileType >= 0 && m->m_fileType <= 4 ? fileTypes[m->m_fileType] : "Illegal Value!! ");
        printf("    module_type = %d : %s\n", m->m_moduleType,
               m->m_moduleType <= 3 ? moduleTypes[m->m_moduleType] : "Illegal Value!! ");
        printf("    Module name = %s%s\n", m->getDisplayName().c_str(), m->m_dummy ? " (DUMMY MODULE)" : "");
        printf("    mdl_file_name = %s\n", m->m_fileName.c_str());
        // The mask undoes sign extension of the int8_t: a status of -1 prints as 0xff and not
        // 0xffffffff.
        printf("    Edit status = %#x\n", static_cast<unsigned>(m->m_editStatus & 0xFF));
        printf("    mdl_sym_num = %u\n", m->m_symbolCount);
        CMPosition s = m->m_firstSymbol;
        // The symbols are a run inside a list shared by the modules, so the count ends the walk;
        // the null test covers a list that is shorter.
        for (uint32_t k = 0; k < m->m_symbolCount && s; ++k, s = s->m_next) {
            const char* name = OBSymbolList::nameOf(s);
            printf("      0x%08x : %s\n", k, name ? name : "");
        }
        printf("    mdl_sym_indx_count = %u\n", m->m_symbolIndexCount);
        printf("    Program_header Pointer = %s\n", m->m_programHeaders ? "set" : "none");
        printf("    Module_number = %u\n", m->m_moduleNumber);
    }
}
