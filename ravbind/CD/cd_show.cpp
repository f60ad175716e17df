// The show option: what the list file holds.  The keywords become a set of items;
// the check removes the items that the output form, the process or the linked
// machine has no list part for, and gives the form's default set when the option
// came without a value.
#include <cstdio>
#include <cstring>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_table.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_message.h"

namespace {
const uint8_t kShowRules[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0};

struct Keyword {
    const char* m_word;
    const char* m_shortest;
    uint16_t m_item;  // 0 for all
};
const Keyword kKeywords[7] = {{"symbol", "sy", CDShowCommand::SYMBOL},
                              {"reference", "r", CDShowCommand::REFERENCE},
                              {"section", "se", CDShowCommand::SECTION},
                              {"xreference", "x", CDShowCommand::XREFERENCE},
                              {"vector", "vector", CDShowCommand::VECTOR},
                              {"total_size", "t", CDShowCommand::TOTAL_SIZE},
                              {"all", "all", 0}};

const char* wordOf(uint16_t item) {
    for (const Keyword& k : kKeywords)
        if (k.m_item == item) return k.m_word;
    return "";
}

CMString g_showText;
}  // namespace

int CDShowCommand::initialize() {
    m_items = 0;
    m_allMask = 0x3F;
    m_allGiven = 0;
    m_parametersGiven = 0;
    m_parameter.empty();
    return CDCommand::initialize();
}

int CDShowCommand::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    if (m_stored == 1) {
        msg.putMessage(1007, getName());
        initialize();
    }
    CMString value(argument.m_value);
    value.trim();
    if (value.isEmpty()) return markStored(0);
    m_parameter = value;
    CDParamTokenizer splitter;
    if (!splitter.tokenize(value.c_str(), ",", nullptr, CDParamTokenizer::EVERY)) {
        msg.putMessage(2011, getName(), value.c_str());
        return -1;
    }
    while (const char* token = splitter.getNextToken()) {
        CMString word(token);
        word.trim();
        word.makeLower();
        size_t n = static_cast<size_t>(word.getLength());
        const Keyword* match = nullptr;
        for (const Keyword& k : kKeywords)
            if (!match && n >= strlen(k.m_shortest) && n <= strlen(k.m_word) && strncmp(k.m_word, word.c_str(), n) == 0)
                match = &k;
        if (!match) {
            msg.putMessage(2011, getName(), token);
            continue;
        }
        if (match->m_item == 0) m_allGiven = 1;
        else m_items |= match->m_item;
    }
    if (m_items == 0 && m_allGiven == 0) return -1;
    m_parametersGiven = 1;
    return markStored(0);
}

void CDShowCommand::removeItem(uint16_t item, uint32_t message, const char* with) {
    if (m_items & item) {
        CMString text = CMString::format("show=%s", wordOf(item));
        if (message == 1000) CMMessage::instance().putMessage(1000, text.c_str());
        else CMMessage::instance().putMessage(message, text.c_str(), with);
        m_items = static_cast<uint16_t>(m_items & ~item);
    }
}

void CDShowCommand::reject() {
    initialize();
    notifyCommandExecutor(this, 1, nullptr);
}

int CDShowCommand::checkCommand(int form, int process) {
    if (m_stored != 1) {
        m_checked = 1;
        return 0;
    }
    CMMessage& msg = CMMessage::instance();
    if (m_items != 0 || m_allGiven) {
        CDCommand* strip = getCommandByID(CD_CMD_STRIP);
        CDCommand* extract = getCommandByID(CD_CMD_EXTRACT);
        if (!strip || !extract) {
            msg.internalError(strip ? "0114" : "0113", "cd_show", __LINE__,
                              strip ? "Cannot Access to Extract Command Instance"
                                    : "Cannot Access to Strip Command Instance",
                              "CDShowCommand::checkCommand()");
            return -1;
        }
        if (strip->m_stored == 1 || extract->m_stored == 1) {
            msg.putMessage(2011, getName(), m_parameter.c_str());
            reject();
            return -1;
        }
    }
    CDCommand* list = getCommandByID(CD_CMD_LIST);
    if (!list) {
        msg.internalError("0110", "cd_show", __LINE__, "Cannot Access to List Command Instance",
                          "CDShowCommand::checkCommand()");
        return -1;
    }
    bool dropped = false;
    if (list->m_stored != 1) {
        msg.putMessage(1001, getName(), list->getName());
        dropped = true;
    }
    CMString formText = CMString::format("form=%s", cd_getFormName(form));
    const char* with = formText.c_str();
    if (form == CD_FORM_ABSOLUTE && process == 12) {
        removeItem(REFERENCE, 1002, with);
        removeItem(SECTION, 1002, with);
        m_allMask &= static_cast<uint16_t>(~(REFERENCE | SECTION));
    } else if (form == CD_FORM_RELOCATE || form == CD_FORM_SECTREL || form == CD_FORM_DOBJ) {
        CDCommand* stuff = getCommandByID(CD_CMD_DATA_STUFF);
        if (!stuff) {
            msg.internalError("0110", "cd_show", __LINE__, "Cannot Access to Data_stuff Command Instance",
                              "CDShowCommand::checkCommand()");
            return -1;
        }
        if (stuff->m_stored == 1) {
            removeItem(XREFERENCE, 1002, stuff->getName());
            m_allMask &= static_cast<uint16_t>(~XREFERENCE);
        }
        removeItem(REFERENCE, 1002, with);
        removeItem(SECTION, 1002, with);
        m_allMask &= static_cast<uint16_t>(~(REFERENCE | SECTION));
    } else if (form == CD_FORM_LIBRARY) {
        removeItem(REFERENCE, 1002, with);
        removeItem(XREFERENCE, 1002, with);
        removeItem(TOTAL_SIZE, 1002, with);
        m_allMask &= static_cast<uint16_t>(~(REFERENCE | XREFERENCE | TOTAL_SIZE));
    } else {
        removeItem(SECTION, 1002, with);
        m_allMask &= static_cast<uint16_t>(~SECTION);
    }
    bool vectorProcess = process == 0 || (process >= 5 && process <= 7);
    if (!vectorProcess) {
        bool converting = process == 2 || process == 3 || process == 4 || process == 12;
        removeItem(VECTOR, converting ? 1000 : 1002, with);
        m_allMask &= static_cast<uint16_t>(~VECTOR);
    }
    if (process >= 2 && process <= 4) {
        removeItem(TOTAL_SIZE, 1000, nullptr);
        m_allMask &= static_cast<uint16_t>(~TOTAL_SIZE);
    }
    CDCommandExecutor* executor = cd_getExecutor();
    uint16_t machine = executor ? executor->m_inputMachine : 0;
    if (machine != 117 && machine != 120 && machine != 173) {
        removeItem(VECTOR, 1000, nullptr);
        m_allMask &= static_cast<uint16_t>(~VECTOR);
    }
    if (m_allGiven) m_items = m_allMask;
    if (m_items == 0) {
        if (m_parametersGiven) {
            CMString parameter = m_parameter;
            reject();
            msg.putMessage(2011, getName(), parameter.c_str());
            return -1;
        }
        switch (form) {
        case CD_FORM_ABSOLUTE: m_items = process == 12 ? SYMBOL : SYMBOL | REFERENCE; break;
        case CD_FORM_RELOCATE: case CD_FORM_SECTREL: case CD_FORM_DOBJ: m_items = SYMBOL; break;
        case CD_FORM_LIBRARY: m_items = SYMBOL | SECTION; break;
        default: m_items = SYMBOL | REFERENCE; break;
        }
    }
    uint16_t reset = 0;
    if (process >= 0 && process < 16) decideProcess(process, form, kShowRules[process], reset);
    if (reset == 1 || dropped) reject();
    m_checked = 1;
    return 0;
}

void CDShowCommand::dump() {
    CDCommand::dump();
    for (uint16_t item : {SYMBOL, REFERENCE, SECTION, XREFERENCE})
        if (m_items & item) printf("\t[%s]\n", wordOf(item));
}

const char* CDShowCommand::getShowText() {
    g_showText.empty();
    for (uint16_t item : {SYMBOL, REFERENCE, SECTION, XREFERENCE}) {
        if (!(m_items & item)) continue;
        if (!g_showText.isEmpty()) g_showText += ",";
        g_showText += wordOf(item);
    }
    return g_showText.c_str();
}
