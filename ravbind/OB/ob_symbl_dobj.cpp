// The symbols of a dynamic object (form=dobj), settled in the link step "delete
// symbol": a global definition that the export list names takes the name
// "<name>$DLL$<module>", an open reference that an import list names takes the
// name of the module that exports it, and every other symbol but the section
// symbols leaves the output (the relocations were already put on section symbols).
#include "OB/ob_symbl_edit.h"
#include "CD/cd_access.h"

#include <unordered_set>

#include "CD/cd_command.h"
#include "CD/cd_export.h"
#include "CD/cd_table.h"
#include "CD/cd_executor.h"
#include "CM/cm_interrupt.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_rename.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"

namespace {
bool live(const OBSymbol& s) { return (s.m_status & 9) == 0; }
}  // namespace

bool ob_deleteSymbolByForm(OBLinkModel& model, int form) {
    if (form != CD_FORM_DOBJ) return true;
    CDExportCommand* exports = cd_exportCommand();
    CDImportCommand* imports = cd_importCommand();
    if (exports->loadSymbolList() != 0 || imports->loadSymbolList() != 0) return false;
    OBSymbolList& list = model.m_symbols;
    // The symbols renamed here are settled; the walk meets them again under the new name.
    std::unordered_set<const OBSymbol*> settled;
    for (CMPosition p = list.getList().getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSymbol* s = OBSymbolList::at(p);
        if (!s || s->type() == STT_SECTION || settled.count(s)) continue;
        // The null entries stay: the output's symbol table begins with one.
        if (s->binding() == STB_LOCAL && s->type() == STT_NOTYPE && s->m_sectionIndex == SHN_UNDEF) continue;
        bool keep = false;
        if (live(*s) && s->binding() == STB_GLOBAL) {
            CMString name(OBSymbolList::nameOf(p));
            CMString plain = cd_removeDllMarker(name.c_str());
            bool defined = s->m_sectionIndex != SHN_UNDEF && s->m_sectionIndex != SHN_COMMON;
            CMString newName;
            if (defined && exports->findSymbol(plain.c_str()) == 0) {
                newName = name + "$DLL$" + exports->m_moduleName;
            } else if (s->m_sectionIndex == SHN_UNDEF && s->m_linkStatus == 0) {
                CDImportItem* entry = nullptr;
                int found = imports->findSymbol(plain.c_str(), entry);
                if (found >= 0) {
                    if (!entry) keep = true;
                    else newName = name + "$DLL$" + entry->moduleName;
                }
            }
            if (!newName.isEmpty()) {
                std::vector<const OBSymbol*> group;
                for (OBSymbolHashSub e = list.findSymbol(1, name.c_str()); e; e = e.next())
                    group.push_back(OBSymbolList::at(e.position()));
                keep = ob_renameDobj(list, name.c_str(), newName.c_str());
                if (keep) settled.insert(group.begin(), group.end());
            }
        }
        if (!keep) s->m_status |= 1;
    }
    return true;
}
