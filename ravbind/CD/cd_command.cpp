// The common behaviour of the option classes.
#include "CD/cd_command.h"

#include <new>
#include <initializer_list>
#include <cstdio>

#include "CD/cd_executor.h"
#include "CD/cd_rules.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "CD/cd_table.h"

uint16_t g_cdOrderCounter = 0xFFFF;

namespace {
const char* const kProcessNames[16] = {
    "linker", "linker", "converter", "converter", "converter", "linker & converter",
    "linker & converter", "linker & converter", "librarian", "extract", "extract", "extract",
    "strip", "strip", "merger", "merger"};
const char* const kFormNames[9] = {"absolute", "relocate", "object", "library", "hexadecimal",
                                   "stype", "binary", "sectrel", "dobj"};
const char* const kFormExtensions[9] = {"abs", "rel", "obj", "lib", "hex", "mot", "bin", "rld", "rel"};
CMString g_negatedName;
}  // namespace

const char* cd_getProcessName(int process) {
    return process >= 0 && process < 16 ? kProcessNames[process] : "";
}
const char* cd_getFormName(int form) { return form >= 0 && form < 9 ? kFormNames[form] : ""; }
const char* getFormExtension(int form) { return form >= 0 && form < 9 ? kFormExtensions[form] : ""; }

CDCommand::CDCommand(uint32_t id, const char* name, const char* abbreviation, uint16_t places)
    : m_id(id), m_name(name), m_abbreviation(abbreviation), m_places(places) {}

CDCommand::~CDCommand() {}

const char* CDCommand::getName() {
    if (m_negated == 1 && isNegatable() == 1) return getNegatedName();
    return m_name;
}

void cd_dumpHeading(CDCommand& command) { printf("[%s] : %04d\n", command.getName(), command.m_order); }

void CDCommand::dump() { cd_dumpHeading(*this); }

int CDCommand::initialize() {
    m_negated = 0;
    m_stored = 0;
    m_checked = 0;
    m_order = 0xFFFF;
    return 0;
}

int CDCommand::checkCommand(int, int) {
    m_checked = 1;
    return 0;
}
int CDCommand::checkCommandConvert(int, int) { return 0; }
int CDCommand::finalize(int, int) { return 0; }
int CDCommand::isNegatable() { return 0; }

int CDCommand::markStored(uint16_t negated) {
    if (g_cdOrderCounter < 0xFFFF && m_order == 0xFFFF) m_order = g_cdOrderCounter++;
    m_stored = 1;
    m_negated = negated;
    return 0;
}

const char* CDCommand::getNegatedName() {
    if (isNegatable() != 1) return m_name;
    g_negatedName = "no";
    g_negatedName += m_name;
    return g_negatedName.c_str();
}

void CDCommand::drop() {
    initialize();
    notifyCommandExecutor(this, 1, nullptr);
}

bool CDCommand::takeSingleValue(const CMString& value) {
    CMMessage& msg = CMMessage::instance();
    if (m_stored == 1) {
        msg.putMessage(1007, getName());
        drop();
    }
    if (value.isEmpty()) {
        msg.putMessage(2010, getName());
        return false;
    }
    return true;
}

int CDCommand::decideProcess(int process, int form, uint8_t rule, uint16_t& reset) {
    CMMessage& msg = CMMessage::instance();
    CMString processText;
    if (process >= 9 && process <= 13)
        processText = CMString::format("%s,form=%s", cd_getProcessName(process), cd_getFormName(form));
    else
        processText = CMString::format("form=%s", cd_getFormName(form));
    if (rule == CD_RULE_NOT && m_stored == 1) {
        CDCommand* extract = getCommandByID(CD_CMD_EXTRACT);
        if (process == 9 && extract->m_stored == 0)
            msg.putMessage(1002, getName(), processText.c_str());
        else
            msg.putMessage(2005, getName(), cd_getProcessName(process));
        reset = 1;
        return 0;
    }
    if (rule == CD_RULE_REQUIRED && m_stored == 0) {
        if (CMString(getName()).compare("input") == 0) {
            msg.putMessage(3000);
            return -1;
        }
        if (process == 9 || process == 13) {
            CMString formText = CMString("form=") + cd_getFormName(form);
            msg.putMessage(3002, formText.c_str(), getName());
            return -1;
        }
        msg.putMessage(2006, cd_getProcessName(process), getName());
        return -1;
    }
    if (rule == CD_RULE_IGNORED && m_stored == 1) {
        reset = 1;
        if (CMString(getName()).compare("noprelink") != 0) msg.putMessage(1002, getName(), processText.c_str());
    }
    return 0;
}

int CDCommand::checkWithRules(int form, int process, const uint8_t* rules, bool unstoredToo) {
    if ((m_stored == 1 || unstoredToo) && process >= 0 && process < 16) {
        uint16_t reset = 0;
        decideProcess(process, form, rules[process], reset);
        if (reset == 1) drop();
    }
    m_checked = 1;
    return 0;
}

bool CDCommand::splitListValue(CDArgument& argument, CDParamTokenizer& splitter, const char* quotes) {
    CMMessage& msg = CMMessage::instance();
    if (argument.m_value.isEmpty()) {
        msg.putMessage(2010, getName());
        return false;
    }
    if (!splitter.tokenize(argument.m_value.c_str(), ",", quotes, CDParamTokenizer::EVERY)) {
        msg.putMessage(2011, getName(), argument.m_value.c_str());
        return false;
    }
    return true;
}

void CDValueList::removeAllValues() {
    for (CMPosition p = m_values.getHeadPosition(); p;) delete static_cast<CDValueItem*>(m_values.getNext(p));
    m_values.removeAll();
}

int storeNameList(CDCommand& command, CDValueList& list, CDArgument& argument, CMList& added,
                  uint32_t duplicateMessage, bool (*check)(const char*)) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer splitter;
    if (!command.splitListValue(argument, splitter)) return -1;
    while (const char* token = splitter.getNextToken()) {
        CMString name(token);
        name.trim();
        if (name.isEmpty()) continue;
        if (check && !check(name.c_str())) {
            msg.putMessage(2014, command.getName(), name.c_str());
            continue;
        }
        if (list.hasText(name.c_str())) {
            msg.putMessage(duplicateMessage, command.getName(), name.c_str());
            continue;
        }
        if (!list.addValue(new (std::nothrow) CDTextItem(name.c_str()), added)) return -1;
    }
    if (added.isEmpty()) return -1;
    return command.markStored(0);
}

int storeSectionNameList(CDCommand& command, CDValueList& list, CDArgument& argument, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer splitter;
    if (!command.splitListValue(argument, splitter)) return -1;
    while (const char* token = splitter.getNextToken()) {
        cm_pollInterrupt();
        CMString name(token);
        name.trim();
        if (!isSectionPattern(name.c_str())) {
            msg.putMessage(2014, command.getName(), name.c_str());
        } else if (isDivideSctName(name.c_str())) {
            msg.putMessage(1193, name.c_str(), command.getName());
        } else if (list.hasText(name.c_str())) {
            msg.putMessage(1012, command.getName(), name.c_str());
        } else if (!list.addValue(new (std::nothrow) CDTextItem(name.c_str()), added)) {
            return -1;
        }
    }
    if (added.isEmpty()) return -1;
    return command.markStored(0);
}

bool CDValueList::hasText(const char* text) {
    for (CMPosition p = m_values.getHeadPosition(); p;)
        if (static_cast<CDTextItem*>(m_values.getNext(p))->m_text.compare(text) == 0) return true;
    return false;
}

int CDValueList::compareRange(CDValueItem*, uint32_t, uint32_t) { return -1; }
int CDValueList::compareName(CDValueItem*, const char*) { return -1; }

CMPosition CDValueList::addValue(CDValueItem* item, CMList& added) {
    CMPosition pos = item ? m_values.addTail(item) : nullptr;
    if (!pos) {
        delete item;
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    added.addTail(pos);
    return pos;
}

int storeSwitch(CDCommand& command, CDArgument& argument) {
    CMMessage& msg = CMMessage::instance();
    if (command.m_stored == 1) {
        msg.putMessage(1007, command.getName());
        command.drop();
    }
    if (!argument.m_value.isEmpty()) {
        msg.putMessage(2011, command.getName(), argument.m_value.c_str());
        return -1;
    }
    return command.markStored(0);
}

int finalizeNothing() { return 0; }
