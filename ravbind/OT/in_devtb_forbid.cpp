// The forbid marks that the set-up puts on symbols before the $iop information
// is read: symbols the linker changed itself (rename, define, delete) and
// references that were never linked are left alone by every pass, and the
// forbid options add their one bit to the symbols they name.
#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_optcmds.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_symbl_edit.h"
#include "OT/in_devtb.h"
#include "OT/in_devtb_stand_in.h"
#include "OT/oc_records.h"
#include "OT/oc_serch.h"

namespace {
// Puts forbid bits into the SYM_OPT records of symbols in two ways. in_Check_Forbid_Symbol walks
// the symbol hashes and judges each symbol by its state, making a record where there is none;
// in_Set_Forbid_Information starts from the names in the options and marks only records that
// already exist. Bits are or-ed in and never cleared here, so marks add up. Both need the link
// model to be set.
const char kSource[] = "OT/in_devtb";

// Calls f for each symbol of one hash, following the chain under each group head. Kind 2 takes
// hash 1, any other kind hash 2; a missing hash means no calls.
template <class F>
void forEachSymbol(int kind, F f) {
    OBSymbolList& symbols = oc_linkTables().m_model->m_symbols;
    OBSymbolHash* hash = symbols.getHash(kind == 2 ? 1 : 2);
    if (!hash) return;
    hash->forEachGroup([&](OBSymbolHashSub head) {
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            oc_poll();
            if (OBSymbol* s = SYM_AT(e.position())) f(s);
        }
    });
}

void forbidAll(const OBSymbol* s) {
    // A reference to the table's own slot, so that a new record assigned to r is stored there and
    // not just in a local pointer.
    SYM_OPT*& r = oc_symOptOf(s);
    if (!r) r = oc_make<SYM_OPT>();
    if (r) r->sym_opt_forbid |= SYM_ALL_FORBID;
}
}  // namespace

// Counts only untyped, data and function symbols with no defining section; null and other types
// give 0.
uint16_t in_isUnresolvedSymbol(const OBSymbol* s) {
    if (!s) return 0;
    uint8_t t = s->type();
    return (t == STT_NOTYPE || t == STT_OBJECT || t == STT_FUNC) && s->m_sectionIndex == SHN_UNDEF ? 1 : 0;
}

void in_Check_Forbid_Symbol() {
    forEachSymbol(2, [](const OBSymbol* s) {
        // Bits 0 and 3 exempt a symbol from both tests below, so status 0x03 is passed over
        // although bit 1 is set.
        if (s->m_status & 0x09) return;
        if (s->m_status & 0x06) forbidAll(s);
        if (in_isUnresolvedSymbol(s) && s->m_linkStatus == 0) forbidAll(s);
    });
    forEachSymbol(1, [](const OBSymbol* s) {
        if (s->m_status & 0x09) return;
        // Here bit 4 counts as well as bits 1 and 2, and there is no test for unresolved
        // references.
        if (s->m_status & 0x16) forbidAll(s);
    });
}

void in_Set_Forbid_Information() {
    struct Option {
        CDCommand* command;
        CDValueList* values;
        uint16_t bit;
    };
    CDSymbolListForbidCommand* symbol = cd_symbolForbidCommand();
    CDSymbolListForbidCommand* samecode = cd_samecodeForbidCommand();
    CDSymbolListForbidCommand* variable = cd_variableForbidCommand();
    CDFunctionForbidCommand* function = cd_functionForbidCommand();
    const Option options[] = {{symbol, symbol, SYM_DEL_FORBID},
                              {samecode, samecode, SYM_SAM_FORBID},
                              {variable, variable, SYM_VAR_FORBID},
                              {function, function, SYM_FUN_FORBID}};
    const OBSymbolList& symbols = oc_linkTables().m_model->m_symbols;
    for (const Option& o : options) {
        // An option that was not given is skipped.
        if (!o.command || o.command->m_stored != 1) continue;
        for (CMPosition p = o.values->m_values.getHeadPosition(); p; p = p->m_next) {
            oc_poll();
            const auto* item = static_cast<const CDTextItem*>(p->m_data);
            if (!item || item->m_text.isEmpty()) {
                oc_internal("8003", kSource, __LINE__, "Target Forbid Symbol Name is NULL!", "in_Set_Forbid_Information");
                continue;
            }
            // One name can lead to several symbols, and the loop below marks them all. An unknown
            // name gets message 2133 and the remaining names are still handled.
            OBSymbolHashSub chain = ob_findDecodeSymbol(symbols, item->m_text.c_str());
            if (!chain) {
                CMMessage::instance().putMessage(2133, item->m_text.c_str(), o.command->getName());
                continue;
            }
            for (OBSymbolHashSub e = chain; e; e = e.next()) {
                oc_poll();
                if (SYM_OPT* r = oc_findSymOpt(SYM_AT(e.position()))) r->sym_opt_forbid |= o.bit;
            }
        }
    }
}
