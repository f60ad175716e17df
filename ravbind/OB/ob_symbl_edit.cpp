// Symbol edits asked for by options.  A forced definition makes the first open
// reference of a name the definition (an absolute symbol, or a link to the target's
// definition) and binds every other reference of the name to it, so the output
// holds one definition and the undefined-symbol check no longer sees the name.  A
// deletion only marks definitions: relocation has used their values already, and
// the output writers leave marked symbols out.
#include "OB/ob_symbl_edit.h"

#include <cstring>
#include <vector>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "CM/cm_string.h"
#include "IO/io_file.h"
#include "OB/ob_hash.h"
#include "OB/ob_modul.h"
#include "DW/dw_main.h"
#include "OB/ob_symbl.h"

namespace {
bool deleted(const OBSymbol& s) { return (s.m_status & 9) != 0; }
bool defined(const OBSymbol& s) { return s.m_sectionIndex != SHN_UNDEF && s.m_sectionIndex != SHN_COMMON; }

// The open references of a chain, in load order.
std::vector<CMPosition> openReferences(OBSymbolHashSub chain) {
    std::vector<CMPosition> out;
    for (OBSymbolHashSub e = chain; e; e = e.next()) {
        OBSymbol* s = OBSymbolList::at(e.position());
        if (s && !deleted(*s) && s->m_sectionIndex == SHN_UNDEF && !ob_isBoundInSameInput(*s)) out.push_back(e.position());
    }
    return out;
}

// The name leaves the list of names nobody defines.
void forgetUndefined(OBSymbolList& list, const char* name) {
    for (CMPosition p = list.m_undefined.getHeadPosition(); p;) {
        CMPosition here = p;
        OBSymbol* s = static_cast<OBSymbol*>(list.m_undefined.getNext(p));
        const char* n = s ? OBSymbolList::nameOfOffset(s->m_name) : nullptr;
        if (n && strcmp(n, name) == 0) list.m_undefined.removeAt(here);
    }
}

void bindTo(const std::vector<CMPosition>& references, CMPosition definition) {
    for (CMPosition p : references) {
        if (p == definition) continue;
        OBSymbol* s = OBSymbolList::at(p);
        s->m_linkStatus = 1;
        s->m_link = definition;
        s->m_status |= 4;
    }
}

// The file name of a module without its directory, for matching "file(sym)".
CMString baseFileName(const OBModule& m) {
    CMString dir, base, ext;
    splitFileName(m.m_fileName.isEmpty() ? m.m_name : m.m_fileName, dir, base, ext);
    return base + ext;
}
}  // namespace

OBSymbolHashSub ob_findDecodeSymbol(const OBSymbolList& list, const char* name) {
    return name ? list.findSymbol(1, name) : OBSymbolHashSub();
}

bool ob_isBoundInSameInput(const OBSymbol& symbol) {
    if (deleted(symbol) || symbol.type() > STT_FUNC) return false;
    if (symbol.m_linkStatus != 1 || !symbol.m_link || !symbol.m_module) return false;
    const OBSymbol* d = OBSymbolList::at(symbol.m_link);
    return d && d->m_module == symbol.m_module;
}

bool ob_defineSymbol(OBSymbolList& list, OBSymbolHashSub chain, const char* target) {
    if (!chain) return false;
    const char* name = OBSymbolList::nameOf(chain.position());
    CMPosition definition = nullptr;
    for (OBSymbolHashSub e = ob_findDecodeSymbol(list, target); e && !definition; e = e.next()) {
        const OBSymbol* s = OBSymbolList::at(e.position());
        if (s && !deleted(*s) && s->m_sectionIndex != SHN_UNDEF) definition = e.position();
    }
    if (!definition) {
        CMMessage::instance().putMessage(2132, target, "define");
        return false;
    }
    bindTo(openReferences(chain), definition);
    if (name) forgetUndefined(list, name);
    return true;
}

bool ob_defineSymbol(OBSymbolList& list, OBSymbolHashSub chain, uint32_t value) {
    std::vector<CMPosition> references = openReferences(chain);
    if (references.empty()) return false;
    OBSymbol* first = OBSymbolList::at(references.front());
    first->m_sectionIndex = SHN_ABS;
    first->m_value = value;
    first->m_linkStatus = 0;
    first->m_link = nullptr;
    first->m_piece = nullptr;
    first->m_status |= 4;
    if (first->binding() == STB_LOCAL) first->m_info = static_cast<uint8_t>((STB_GLOBAL << 4) | first->type());
    bindTo(references, references.front());
    forgetUndefined(list, OBSymbolList::nameOf(references.front()));
    return true;
}

int ob_deleteSymbol(OBSymbolList& list, int kind, const char* name, const char* file) {
    (void)kind;
    int count = 0;
    bool anyFile = !file || !*file;
    list.forEachOfName(name, [&](CMPosition p) {
        cm_pollInterrupt();
        OBSymbol* s = OBSymbolList::at(p);
        if (!s || deleted(*s) || !defined(*s) || s->type() == STT_SECTION || s->type() == STT_FILE) return;
        if (!anyFile) {
            const OBModule* m = OBModuleList::at(s->m_module);
            if (!m || baseFileName(*m).compareNoCase(file) != 0) return;
        }
        // The second mark tells the relocatable output which deletions the option made.
        s->m_status |= 0x11;
        ++count;
    });
    return count;
}

void ob_deleteSymbolDebug(OBSymbolList& list, const char* name, const char* file) {
    bool anyFile = !file || !*file;
    std::vector<CMPosition> found;
    list.forEachOfName(name, [&](CMPosition p) {
        cm_pollInterrupt();
        const OBSymbol* s = OBSymbolList::at(p);
        if (!s || deleted(*s) || !defined(*s) || s->type() == STT_SECTION || s->type() == STT_FILE) return;
        if (!anyFile) {
            const OBModule* m = OBModuleList::at(s->m_module);
            if (!m || baseFileName(*m).compareNoCase(file) != 0) return;
        }
        found.push_back(p);
    });
    for (CMPosition p : found) dw_main().editDelete(p);
}

void ob_deleteMarkedSymbols(OBSymbolList& list) {
    for (CMPosition p = list.getList().getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSymbol* s = OBSymbolList::at(p);
        if (s->m_status & 0x10) s->m_status |= 1;
    }
}
