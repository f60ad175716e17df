// The hide option renames the local symbols of the link so that the output keeps
// their values but not their names.  The new names are numbered in symbol-list
// order and never take a name that some symbol already has.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_modul.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"
#include "OB/ob_symbl_edit.h"
#include "OB/ob_iop.h"

namespace {
const char kHiddenPrefix[] = "$CNCL_";

bool live(const OBSymbol& s) { return (s.m_status & 9) == 0; }

bool hideable(const OBSymbol& s, const char* name) {
    if (!name || !*name || s.binding() != STB_LOCAL || !live(s)) return false;
    uint8_t t = s.type();
    if (t != STT_NOTYPE && t != STT_OBJECT && t != STT_FUNC && t != MORDASK_STT_BIT_SYMBOL) return false;
    return !ob_isHiddenName(name);
}

// The next counter value whose name no symbol has; false when the counter is spent.
bool makeHiddenName(const OBSymbolList& list, uint32_t& counter, std::string& name) {
    char text[32];
    do {
        if (counter == 0xFFFFFFFFu) return false;
        ++counter;
        snprintf(text, sizeof text, "%s%lu", kHiddenPrefix, static_cast<unsigned long>(counter));
    } while (list.hasName(text));
    name = text;
    return true;
}

// Moves the entry of a position from the old name to the new one in a hash.
bool moveHashName(OBSymbolHash* hash, const char* oldName, uint32_t newName, CMPosition position) {
    if (!hash || !hash->removeSymbol(oldName, position)) return true;
    return static_cast<bool>(hash->setSymbol(newName, position));
}

// Undefined references of a relocatable input that are tied to the renamed symbol
// take its new name, so they keep finding it.
bool renameHiddenReferences(OBSymbolList& list, const std::string& oldName, uint32_t newName, CMPosition position) {
    OBSymbol* s = OBSymbolList::at(position);
    OBModule* module = s && s->m_module ? static_cast<OBModule*>(s->m_module->m_data) : nullptr;
    if (!module || module->m_fileType != FT_REL) return true;
    OBSymbolHash* global = list.getHash(1);
    OBSymbolHashSub chain = global ? global->findSymbol(oldName.c_str()) : OBSymbolHashSub();
    std::vector<CMPosition> tied;
    for (OBSymbolHashSub e = chain; e; e = e.next()) {
        cm_pollInterrupt();
        OBSymbol* r = OBSymbolList::at(e.position());
        if (!r || !live(*r) || r->m_sectionIndex != SHN_UNDEF || r->m_link != position) continue;
        uint8_t t = r->type();
        if (t == STT_NOTYPE || t == STT_OBJECT || t == STT_FUNC) tied.push_back(e.position());
    }
    for (CMPosition p : tied) {
        if (!moveHashName(global, oldName.c_str(), newName, p)) return false;
        if (!moveHashName(list.getHash(0), oldName.c_str(), newName, p)) return false;
        OBSymbolList::at(p)->m_name = newName;
    }
    return true;
}
}  // namespace

bool ob_isHiddenName(const char* name) {
    size_t n = sizeof kHiddenPrefix - 1;
    if (!name || strlen(name) < n + 1 || strncmp(name, kHiddenPrefix, n) != 0) return false;
    for (const char* c = name + n; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

bool ob_hideLocalSymbols(OBSymbolList& list) {
    OBSymbolHash* other = list.getHash(0);
    OBString* names = list.names();
    if (!other || !names) return true;
    uint32_t counter = 0;
    for (CMPosition p = list.symbols().getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSymbol* s = OBSymbolList::at(p);
        if (!s || s->m_name == 0) continue;
        const char* current = names->getStringPtr(s->m_name);
        if (!hideable(*s, current)) continue;
        std::string oldName = current;
        std::string hidden;
        if (!makeHiddenName(list, counter, hidden)) return false;
        int64_t offset = names->addString(hidden.c_str());
        if (offset < 0) return false;
        uint32_t newName = static_cast<uint32_t>(offset);
        if (!moveHashName(list.getHash(2), oldName.c_str(), newName, p)) return false;
        if (!moveHashName(other, oldName.c_str(), newName, p)) return false;
        s->m_name = newName;
        if (!renameHiddenReferences(list, oldName, newName, p)) return false;
        // A relocatable output carries the module's optimization information
        // on: it names the symbol as it is now called.
        if (ob_optimizerHooks().rename)
            ob_optimizerHooks().rename(s->m_module.get(), oldName.c_str(), hidden.c_str(), IOP_REN_SYMBOL);
    }
    return true;
}
