// The deleted-symbol report.  A pass may ask for the same routine more than
// once, through references from several modules; the list keeps each
// definition once so that the user hears of each deletion once.
#include <cstdlib>

#include "CM/cm_demangle.h"
#include "CM/cm_message.h"
#include "OB/ob_modul.h"
#include "OB/ob_symbl.h"
#include "OT/update/oc_delsym.h"
#include "OT/setup/oc_serch.h"

namespace {

const char kSource[] = "OT/oc_delsym";

}  // namespace

void oc_MakeDelSym(DELSYM*& head, CMPosition s) {
    if (!s) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_MakeDelSym()");
        return;
    }
    // A reference is replaced by its definition, and a symbol without a link stands for itself.
    // Two modules' references to one routine thus give the same position, and the second is
    // dropped.
    CMPosition definition = SYM_AT(s)->m_link.get();
    CMPosition position = definition ? definition : s;
    // The node is made before the search, so the duplicate path has to free it. Its next pointer
    // is not set here; the end of the list rests on the memory coming zeroed.
    auto* node = static_cast<DELSYM*>(oc_maketbl(sizeof(DELSYM), 1));
    node->delsym_posp = position;
    DELSYM* last = nullptr;
    for (DELSYM* n = head; n; n = n->delsym_nextp) {
        oc_poll();
        if (n->delsym_posp == position) {
            std::free(node);
            return;
        }
        last = n;
    }
    // Appending keeps the order of the first requests, which is the order of the messages.
    if (last) last->delsym_nextp = node;
    else head = node;
}

// An empty list is reported as an internal error, so a pass that listed nothing must not call
// this.
void oc_delmsg(DELSYM* first) {
    if (!first) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_delmsg()");
        return;
    }
    for (DELSYM* n = first; n; n = n->delsym_nextp) {
        oc_poll();
        const OBSymbol* symbol = SYM_AT(n->delsym_posp);
        if (!(symbol->m_status & 0x08)) continue;
        CMPosition modulePos = symbol->m_module.get();
        // A symbol without a module ends the whole report, not just its own message.
        if (!modulePos) {
            oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
            return;
        }
        const auto* module = static_cast<const OBModule*>(modulePos->m_data);
        const char* moduleName = module ? static_cast<const char*>(module->m_name) : nullptr;
        const char* name = OBSymbolList::nameOfOffset(symbol->m_name);
        const char* shown = name ? name : "";
        // shown already holds the raw name, which is printed if demangling does not replace it.
        if (name) demangleSymbolName(name, &shown);
        SYM_OPT* record = oc_getSymOpt_bySymbol(symbol, 1, "oc_delmsg");
        if (record) record->sym_opt_showinf |= SHOWINF_DEL_SYM;
        CMMessage::instance().putMessage(4, moduleName ? moduleName : "", shown);
    }
}

// Frees the nodes but not the symbols. The head comes by value, so the caller's own pointer must
// be cleared or dropped afterwards.
void oc_FreeDelSym(DELSYM* first) {
    while (first) {
        DELSYM* next = first->delsym_nextp;
        std::free(first);
        first = next;
    }
}
