// The define option: "sym=target" or "sym=<hex value>" elements, each forcing a
// definition of a symbol that the inputs reference but do not define.  A right-hand
// side beginning with a decimal digit is a hexadecimal value (0FF00); any other is
// a symbol name, and when no such symbol exists at link time a name that reads as
// hexadecimal is taken as the value after all (a=ABC).
#include "CD/cd_linkopts.h"
#include "CD/cd_access.h"

#include <new>
#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "CD/cd_rules.h"
#include "CD/cd_table.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_symbl.h"
#include "OB/ob_symbl_edit.h"

namespace {
const uint8_t kDefineRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};

void trimAll(CMString& s) {
    s.trim('\t');
    s.trim('\n');
    s.trim('\t');
}
}  // namespace

int CDDefine::addDefine(const char* symbol, const char* target, const CMValue64& value, uint32_t kind) {
    if (!symbol) {
        CMMessage::instance().internalError("0020", "cd_define", __LINE__, "Illegal parameter", "addDefine()");
        return -1;
    }
    m_symbol = symbol;
    if (kind == 0) {
        m_target = target ? target : "";
    } else if (kind == 1) {
        m_value = value;
    } else {
        CMMessage::instance().internalError("0021", "cd_define", __LINE__, "Illegal parameter", "addDefine()");
        return -1;
    }
    m_kind = kind;
    return 0;
}

int CDDefineCommand::compareName(CDValueItem* item, const char* name) {
    CDDefine* d = static_cast<CDDefine*>(item);
    if (!d || d->m_symbol.isEmpty() || !name) return -1;
    return strcmp(d->m_symbol.c_str(), name) == 0 ? 0 : -1;
}

int CDDefineCommand::onStore(CDArgument& argument, CMList& added) {
    CDParamTokenizer splitter;
    if (!splitListValue(argument, splitter, "()")) return -1;
    while (const char* element = splitter.getNextToken())
        if (parseDefine(element, added) == -2) return -1;
    if (added.isEmpty()) return -1;
    return markStored(0);
}

// -1 the element is skipped after its message, -2 no memory, 0 stored or a repeat.
int CDDefineCommand::parseDefine(const char* element, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer halves;
    if (!halves.tokenize(element, "=", nullptr, CDParamTokenizer::FIRST) || halves.getCount() != 2) {
        msg.putMessage(2011, getName(), element);
        return -1;
    }
    CMString symbol(halves.getToken(0)), right(halves.getToken(1));
    trimAll(symbol);
    trimAll(right);
    if (symbol.isEmpty() || right.isEmpty()) {
        msg.putMessage(2011, getName(), element);
        return -1;
    }
    if (!isValidSymbolName(symbol.c_str())) {
        msg.putMessage(2014, getName(), symbol.c_str());
        return -1;
    }
    for (CMPosition p = m_values.getHeadPosition(); p;)
        if (compareName(static_cast<CDValueItem*>(m_values.getNext(p)), symbol.c_str()) == 0) {
            msg.putMessage(1012, getName(), symbol.c_str());
            return 0;
        }
    CMValue64 value;
    uint32_t kind = 0;
    if (isDecimalDigit(right.charAt(0))) {
        int r = toAddress(right.c_str(), value);
        if (r == -1) { msg.putMessage(2013, getName(), element); return -1; }
        if (r == -2) { msg.putMessage(2101, getName(), element); return -1; }
        kind = 1;
    } else if (!isValidSymbolName(right.c_str())) {
        msg.putMessage(2014, getName(), right.c_str());
        return -1;
    }
    CDDefine* record = new (std::nothrow) CDDefine;
    if (!record) {
        msg.putMessage(3320);
        return -2;
    }
    if (record->addDefine(symbol.c_str(), kind == 0 ? right.c_str() : nullptr, value, kind) != 0) {
        delete record;
        return -1;
    }
    return addValue(record, added) ? 0 : -2;
}

int CDDefineCommand::checkCommand(int form, int process) {
    if (m_stored == 1 && process >= 0 && process < 16) {
        uint16_t reset = 0;
        decideProcess(process, form, form == CD_FORM_DOBJ ? static_cast<uint8_t>(CD_RULE_ALLOWED) : kDefineRules[process], reset);
        if (reset == 1) drop();
    }
    m_checked = 1;
    return 0;
}

void CDDefineCommand::dump() {
    cd_dumpHeading(*this);
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        CDDefine* d = static_cast<CDDefine*>(m_values.getNext(p));
        if (d->m_kind == 0) printf("\t<%s>=<%s>\n", d->m_symbol.c_str(), d->m_target.c_str());
        else printf("\t<%s>=<%08x>\n", d->m_symbol.c_str(), d->m_value.m_low);
    }
}

int CDDefineCommand::startAll(OBLinkModel& model) {
    if (m_stored != 1) return 0;
    // Errors are collected: the link ends at the check of undefined symbols, after
    // every record and every name still undefined has been reported.
    CMMessage::instance().setErrorStop(0);
    for (CMPosition p = m_values.getHeadPosition(); p;)
        if (onStart(model, *static_cast<CDDefine*>(m_values.getNext(p))) == -1) return -1;
    return 0;
}

int CDDefineCommand::onStart(OBLinkModel& model, CDDefine& record) {
    CMMessage& msg = CMMessage::instance();
    OBSymbolList& symbols = model.m_symbols;
    OBSymbolHashSub chain = ob_findDecodeSymbol(symbols, record.m_symbol.c_str());
    if (!chain) {
        msg.putMessage(2132, record.m_symbol.c_str(), getName());
        return 0;
    }
    bool open = false;
    for (OBSymbolHashSub e = chain; e; e = e.next()) {
        cm_pollInterrupt();
        const OBSymbol* s = OBSymbolList::at(e.position());
        if (!s) {
            msg.internalError("7740", "cd_define", __LINE__, "Illegal pointer", "onStart()");
            return -1;
        }
        if (s->m_sectionIndex == SHN_UNDEF) {
            if (!ob_isBoundInSameInput(*s)) open = true;
        } else if (s->m_sectionIndex == SHN_COMMON) {
            msg.internalError("7743", "cd_define", __LINE__, "Illegal symbol index", "onStart()");
            return -1;
        } else if ((s->m_status & 9) == 0) {
            msg.putMessage(2140, record.m_symbol.c_str(), getName());
            return 0;
        }
    }
    if (!open) {
        msg.putMessage(2132, record.m_symbol.c_str(), getName());
        return 0;
    }
    if (record.m_kind == 0) {
        if (ob_findDecodeSymbol(symbols, record.m_target.c_str()) ||
            cd_formCommand()->m_form == CD_FORM_DOBJ)
            return ob_defineSymbol(symbols, chain, record.m_target.c_str()) ? 0 : -1;
        CMValue64 value;
        int r = toAddress(record.m_target.c_str(), value);
        if (r == -1) {
            msg.putMessage(2132, record.m_target.c_str(), getName());
            return 1;
        }
        if (r == -2) {
            msg.putMessage(2013, getName(), record.m_target.c_str());
            return 1;
        }
        if (value.isAbove32Bits() || value.m_sign) {
            msg.putMessage(2013, getName(), record.m_target.c_str());
            return -1;
        }
        return ob_defineSymbol(symbols, chain, value.m_low) ? 0 : -1;
    }
    if (record.m_kind == 1) {
        if (record.m_value.isAbove32Bits()) {
            CMString text = CMString::format("%x%08x", record.m_value.m_high, record.m_value.m_low);
            msg.putMessage(2013, getName(), text.c_str());
            return 0;
        }
        return ob_defineSymbol(symbols, chain, record.m_value.m_low) ? 0 : -1;
    }
    msg.internalError("7742", "cd_define", __LINE__, "Illegal ed_kind", "onStart()");
    return -1;
}
