// The entry option: the execution start address of the output, named by a symbol
// or written as a hexadecimal address beginning with a digit (9ABC, 0FF00).  At
// link time a symbol name that no input defines but that reads as hexadecimal is
// taken as the address.  Without the option the inputs' entry-point symbol (the
// symbol of the entry-point type that the objects defined) gives the address.
#include "CD/cd_linkopts.h"
#include "CD/cd_access.h"

#include <new>
#include <cstdio>

#include "CD/cd_executor.h"
#include "CD/cd_rules.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_symbl.h"
#include "OB/ob_symbl_edit.h"

namespace {
const uint8_t kEntryRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};

bool isDeleted(const OBSymbol& s) { return (s.m_status & 9) != 0; }
void setType(OBSymbol& s, uint8_t type) { s.m_info = static_cast<uint8_t>((s.m_info & 0xF0) | type); }
}  // namespace

int CDEntryCommand::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    const CMString& value = argument.m_value;
    if (!takeSingleValue(value)) return -1;
    if (!isDecimalDigit(value.charAt(0))) {
        if (!isValidSymbolName(value.c_str())) {
            msg.putMessage(2014, getName(), value.c_str());
            return -1;
        }
        m_kind = 0;
        m_symbol = value;
        return markStored(0);
    }
    CMValue64 address;
    int r = toAddress(value.c_str(), address);
    if (r == -1) { msg.putMessage(2013, getName(), value.c_str()); return -1; }
    if (r == -2) { msg.putMessage(2101, getName(), value.c_str()); return -1; }
    m_kind = 1;
    m_address = address;
    return markStored(0);
}

int CDEntryCommand::checkCommand(int form, int process) {
    if (m_stored == 1 && form == CD_FORM_DOBJ) {
        if (m_kind == 1) {
            CMMessage::instance().putMessage(2015, getName(), "form=dobj");
            return -1;
        }
        uint16_t reset = 0;
        decideProcess(process, form, CD_RULE_ALLOWED, reset);
        if (reset == 1) drop();
        m_checked = 1;
        return 0;
    }
    return checkWithRules(form, process, kEntryRules);
}

void CDEntryCommand::dump() {
    cd_dumpHeading(*this);
    if (m_kind == 0) printf("\t<%s>\n", m_symbol.c_str());
    else printf("\t<%08x>\n", m_address.m_low);
}

int CDEntryCommand::setAddress(OBLinkModel& model, uint32_t address, bool symbolDelete) {
    CMMessage& msg = CMMessage::instance();
    CDCpuCommand* cpu = cd_cpuCommand();
    if (cpu->m_stored == 1) {
        if (cpu->checkAddress(address) != 0) {
            cpu->putAddressError(getName(), address);
            return -1;
        }
    } else {
        uint32_t mask = 0;
        if (!ob_getFieldSize(model.m_elfHeader, mask)) return -1;
        if (address & ~mask) {
            msg.putMessage(2101, getName(), CMString::format("%x", address).c_str());
            return -1;
        }
    }
    model.m_elfHeader.m_entry = address;
    model.m_elfHeader.m_header.m_entry = address;
    model.m_elfHeader.m_entrySet = 1;
    if (symbolDelete) {
        // Deleting unreferenced symbols needs a symbol to start from.  The warning is
        // for a symbol_delete the user wrote; the one the default optimization
        // implies is switched off quietly.
        CDOptimizeCommand* optimize = cd_optimizeCommand();
        if (optimize->implicitFlag(2) == 0) {
            CMString text = CMString::format("entry=%x", address);
            msg.putMessage(1002, "optimize=symbol_delete", text.c_str());
        }
        optimize->toggleItem(2, 1);
    }
    return 0;
}

void CDEntryCommand::followSymbol(OBLinkModel& model) const {
    OBElfHeader& header = model.m_elfHeader;
    const OBSymbol* s = OBSymbolList::at(m_entrySymbol);
    if (!s || header.m_entrySet != 1 || isDeleted(*s)) return;
    header.m_entry = OBSymbolList::getValue(*s);
    header.m_header.m_entry = header.m_entry;
}

int CDEntryCommand::onStart(OBLinkModel& model) {
    CMMessage& msg = CMMessage::instance();
    OBSymbolList& symbols = model.m_symbols;
    OBElfHeader& header = model.m_elfHeader;
    CDOptimizeCommand* optimize = cd_optimizeCommand();
    bool symbolDelete = optimize->m_stored == 1 && !optimize->m_negated && (optimize->m_items & CD_OPT_SYMBOL_DELETE);
    OBSymbol* inputEntry = OBSymbolList::at(symbols.m_entrySymbol);
    if (inputEntry && isDeleted(*inputEntry)) inputEntry = nullptr;
    m_entrySymbol = nullptr;
    if (m_stored != 1) {
        if (inputEntry) {
            m_entrySymbol = symbols.m_entrySymbol;
            header.m_entry = OBSymbolList::getValue(*inputEntry);
            header.m_header.m_entry = header.m_entry;
            header.m_entrySet = 1;
        }
        return 0;
    }
    if (inputEntry) setType(*inputEntry, STT_FUNC);
    if (m_kind == 1) {
        if (m_address.isAbove32Bits()) {
            msg.putMessage(2013, getName(), m_address.toHexString().c_str());
            return -1;
        }
        return setAddress(model, m_address.m_low, symbolDelete);
    }
    if (m_kind != 0) {
        msg.internalError("7762", "cd_entry_ul", __LINE__, "Illegal kind", "onStart()");
        return -1;
    }
    OBSymbolHashSub chain = ob_findDecodeSymbol(symbols, m_symbol.c_str());
    if (chain) {
        for (OBSymbolHashSub e = chain; e; e = e.next()) {
            cm_pollInterrupt();
            OBSymbol* s = OBSymbolList::at(e.position());
            if (!s) {
                msg.internalError("7760", "cd_entry_ul", __LINE__, "Illegal pointer", "onStart()");
                return -1;
            }
            if (s->m_sectionIndex == SHN_UNDEF || isDeleted(*s)) continue;
            if (s->m_sectionIndex == SHN_COMMON) {
                msg.internalError("7763", "cd_entry_ul", __LINE__, "Illegal symbol index", "onStart()");
                return -1;
            }
            if (inputEntry) msg.putMessage(1110, m_symbol.c_str());
            m_entrySymbol = e.position();
            header.m_entry = OBSymbolList::getValue(*s);
            header.m_header.m_entry = header.m_entry;
            header.m_entrySet = 1;
            setType(*s, STT_ENTRY_POINT);
            return 0;
        }
        msg.putMessage(2133, m_symbol.c_str(), getName());
        return -1;
    }
    CMValue64 address;
    int r = toAddress(m_symbol.c_str(), address);
    if (r == -1) {
        msg.putMessage(2133, m_symbol.c_str(), getName());
        return -1;
    }
    if (r == -2 || address.isAbove32Bits() || address.m_sign) {
        msg.putMessage(2013, getName(), m_symbol.c_str());
        return -1;
    }
    if (cd_formCommand()->m_form == CD_FORM_DOBJ) {
        msg.putMessage(2015, getName(), "form=dobj");
        return -1;
    }
    return setAddress(model, address.m_low, symbolDelete);
}
