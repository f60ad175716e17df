// The optimization options: optimize / nooptimize (the link-time optimizer's item
// set), function_forbid (functions the function-call optimization leaves alone)
// and memory (high or low memory use during linkage, refused for the forms and
// option combinations that cannot work with low).
#include <new>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "CD/cd_access.h"
#include "CD/cd_start.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_rules.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_message.h"
#include "CD/cd_table.h"

namespace {
const uint8_t kOptimizeRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};

struct Keyword {
    const char* m_full;
    const char* m_shortest;
    uint16_t m_bits;
};
const Keyword kOptimizeItems[10] = {
    {"branch", "b", 0x01},          {"string_unify", "st", 0x02}, {"symbol_delete", "sy", 0x04},
    {"variable_access", "v", 0x08}, {"function_call", "f", 0x10}, {"register", "r", 0x20},
    {"same_code", "sam", 0x40},     {"short_format", "sh", 0x80}, {"speed", "sp", 0xAF},
    {"safe", "saf", 0xA3},
};
const Keyword kMemoryLevels[2] = {{"high", "h", 0}, {"low", "l", 1}};

// The first keyword that the trimmed, lower-cased word abbreviates, or -1.
int matchKeyword(const char* wordIn, const Keyword* table, int count) {
    CMString word(wordIn);
    word.trim();
    word.makeLower();
    size_t n = static_cast<size_t>(word.getLength());
    for (int i = 0; i < count; ++i)
        if (n >= strlen(table[i].m_shortest) && n <= strlen(table[i].m_full) &&
            strncmp(word.c_str(), table[i].m_full, n) == 0)
            return i;
    return -1;
}

// Index in m_implicit of the items 1 to 7: variable_access, function_call,
// symbol_delete, string_unify, register, same_code, short_format.
int implicitSlot(int item) {
    switch (item) {
    case 3: return 0;
    case 4: return 1;
    case 2: return 2;
    case 1: return 3;
    case 5: return 4;
    case 6: return 5;
    case 7: return 6;
    default: return -1;
    }
}

uint16_t g_noImplicit = 0;

CMString memoryLow(CDCommand& c) { return CMString(c.getName()) + "=low"; }
}  // namespace

const char* CDOptimizeCommand::keyword(int index) { return index >= 0 && index < 10 ? kOptimizeItems[index].m_full : ""; }
uint16_t CDOptimizeCommand::bits(int index) { return index >= 0 && index < 10 ? kOptimizeItems[index].m_bits : 0; }

uint16_t& CDOptimizeCommand::implicitFlag(int index) {
    int slot = implicitSlot(index);
    if (slot < 0) { g_noImplicit = 0; return g_noImplicit; }
    return m_implicit[slot];
}

int CDOptimizeCommand::initialize() {
    CDCommand::initialize();
    m_items = 0;
    for (uint16_t& f : m_implicit) f = 1;
    m_speedNamed = 0;
    m_parenReported = 0;
    m_byDefault = 0;
    m_named = 0;
    return 1;
}

void CDOptimizeCommand::resetInPlace() {
    m_stored = 0;
    m_checked = 0;
    m_negated = 0;
    m_order = 0xFFFF;
    m_items = 0;
    for (uint16_t& f : m_implicit) f = 1;
    m_speedNamed = 0;
    m_byDefault = 0;
    m_named = 0;
}

const char* CDOptimizeCommand::getName() {
    if (m_negated == 1 && m_items == 0) return getNegatedName();
    return m_name;
}

int CDOptimizeCommand::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    m_byDefault = 0;
    if (argument.m_negated) {
        if (m_stored == 1) {
            msg.putMessage(1007, getNegatedName());
            drop();
        }
        if (!argument.m_value.isEmpty()) {
            msg.putMessage(2011, getNegatedName(), argument.m_value.c_str());
            return -1;
        }
        m_items = 0;
        m_named = 0;
        return markStored(1);
    }
    if (m_stored == 1 && m_items == 0) {
        msg.putMessage(1007, m_name);
        drop();
    }
    if (argument.m_value.isEmpty()) {
        m_items = 0xFF;
        m_named = 0;
        return markStored(0);
    }
    CDParamTokenizer splitter;
    if (!splitter.tokenize(argument.m_value.c_str(), ",", nullptr, CDParamTokenizer::EVERY)) {
        msg.putMessage(2011, m_name, argument.m_value.c_str());
        return -1;
    }
    while (const char* word = splitter.getNextToken()) {
        int i = matchKeyword(word, kOptimizeItems, 10);
        if (i < 0) {
            msg.putMessage(2011, m_name, word);
            continue;
        }
        m_items |= kOptimizeItems[i].m_bits;
        m_named |= kOptimizeItems[i].m_bits;
        if (i >= 1 && i <= 7) implicitFlag(i) = 0;
        if (i == 8) m_speedNamed = 1;
    }
    if (m_items == 0) return -1;
    return markStored(0);
}

int CDOptimizeCommand::finalize(int form, int process) {
    CDCommandExecutor* executor = cd_getExecutor();
    uint16_t machine = executor ? executor->m_inputMachine : 0;
    if (machine == 120 || machine == 88) {
        if (m_stored == 1 && m_negated == 0) {
            CMMessage::instance().putMessage(1000, getName());
            drop();
        }
        return 0;
    }
    CDStartCommand* start = cd_startCommand();
    bool parentheses = start && start->m_stored && start->m_parentheses;
    if (form != 1 && form != 7 && form != 8 && parentheses && m_negated == 0) {
        resetInPlace();
        if (m_parenReported == 0) {
            CMMessage::instance().putMessage(1402, start->getName());
            m_parenReported = 1;
        }
        return 0;
    }
    if (m_stored == 0 && (process == 0 || process == 5 || process == 6 || process == 7)) {
        m_items = 0xFF;
        implicitFlag(3) = 1;
        implicitFlag(4) = 1;
        implicitFlag(2) = 1;
        markStored(0);
        m_byDefault = 1;
    }
    return 0;
}

int CDOptimizeCommand::checkCommand(int form, int process) {
    if (m_stored == 1) {
        uint16_t reset = 0;
        if (m_negated == 0 && (form == 1 || form == 2 || form == 3 || form == 7 || form == 8)) reset = 1;
        bool noItemsProcess = process == 1 || process == 2 || process == 3 || process == 4 || process == 8 ||
                              process == 9 || process == 10 || process == 11 || process == 14 || process == 15;
        // A drop for the form or for an empty item set is silent: the process rule
        // is asked only for an option that is still kept.
        if (noItemsProcess && m_items == 0) reset = 1;
        else if (reset == 0 && process >= 0 && process < 16) decideProcess(process, form, kOptimizeRules[process], reset);
        if (reset == 1) drop();
    }
    m_checked = 1;
    return 0;
}

void CDOptimizeCommand::toggleItem(int index, int mode) {
    if (index < 0 || index > 9 || mode != 1) return;
    m_items = static_cast<uint16_t>(m_items ^ kOptimizeItems[index].m_bits);
    if (m_items == 0) initialize();
}

void CDOptimizeCommand::dump() {
    cd_dumpHeading(*this);
    for (int i = 0; i < 8; ++i)
        if (m_items & kOptimizeItems[i].m_bits) printf("\t[%s]\n", kOptimizeItems[i].m_full);
}

int CDFunctionForbidCommand::onStore(CDArgument& argument, CMList& added) {
    return storeNameList(*this, *this, argument, added, 1012, isValidSymbolName);
}

int CDFunctionForbidCommand::checkCommand(int form, int process) {
    if (m_stored == 1) {
        CMMessage& msg = CMMessage::instance();
        CDOptimizeCommand* optimize = cd_optimizeCommand();
        uint16_t reset = 0;
        if (optimize->m_stored == 0) {
            msg.putMessage(1001, getName(), "optimize");
            reset = 1;
        } else if (optimize->m_negated == 1) {
            msg.putMessage(1002, getName(), "nooptimize");
            reset = 1;
        } else if ((optimize->m_items & CD_OPT_FUNCTION_CALL) == 0) {
            msg.putMessage(1001, getName(), "optimize=function_call");
            reset = 1;
        }
        if (reset == 0 && process >= 0 && process < 16) decideProcess(process, form, kOptimizeRules[process], reset);
        if (reset == 1) drop();
    }
    m_checked = 1;
    return 0;
}

void CDFunctionForbidCommand::dump() {
    cd_dumpHeading(*this);
    for (CMPosition p = m_values.getHeadPosition(); p;)
        printf("\t<%s>\n", static_cast<CDTextItem*>(m_values.getNext(p))->m_text.c_str());
}

int CDMemoryCommand::onStore(CDArgument& argument, CMList&) {
    if (m_stored == 1) {
        CMMessage::instance().putMessage(1007, getName());
        drop();
    }
    CMString value(argument.m_value);
    value.trim();
    if (!value.isEmpty()) {
        int i = matchKeyword(value.c_str(), kMemoryLevels, 2);
        if (i < 0) CMMessage::instance().putMessage(2011, getName(), value.c_str());
        else m_level = kMemoryLevels[i].m_bits;
    }
    return markStored(0);
}

int CDMemoryCommand::checkCommand(int form, int process) {
    if (m_level == 1) {
        CMMessage& msg = CMMessage::instance();
        CMString low = memoryLow(*this);
        CMString formText = CMString(getCommandByID(CD_CMD_FORM)->getName()) + "=" + cd_getFormName(form);
        bool dropIt = false;
        switch (form) {
        case CD_FORM_RELOCATE: case CD_FORM_OBJECT: case CD_FORM_SECTREL: case CD_FORM_DOBJ:
            msg.putMessage(1002, low.c_str(), formText.c_str());
            dropIt = true;
            break;
        case CD_FORM_ABSOLUTE:
            if (getCommandByID(CD_CMD_STRIP)->m_stored) { msg.putMessage(1002, "memory", "strip"); dropIt = true; }
            break;
        case CD_FORM_HEXADECIMAL:
            if (process == 3) { msg.putMessage(1002, low.c_str(), formText.c_str()); dropIt = true; }
            if (process == 15) { msg.putMessage(2005, "memory", "merger"); dropIt = true; }
            break;
        case CD_FORM_STYPE:
            if (process == 2) { msg.putMessage(1002, low.c_str(), formText.c_str()); dropIt = true; }
            if (process == 14) { msg.putMessage(2005, "memory", "merger"); dropIt = true; }
            break;
        case CD_FORM_BINARY:
            if (process == 4) { msg.putMessage(1002, low.c_str(), formText.c_str()); dropIt = true; }
            break;
        default: break;
        }
        if (dropIt) drop();
    }
    m_checked = 1;
    return 0;
}

int CDMemoryCommand::checkCommandConvert(int form, int process) {
    checkCommand(form, process);
    if (m_level != 1) { m_checked = 1; return 0; }
    CMMessage& msg = CMMessage::instance();
    CMString low = memoryLow(*this);
    int formCode = cd_formCommand()->m_form;
    auto listed = [](int id) {
        CDCommand* c = getCommandByID(id);
        CDValueList* values = dynamic_cast<CDValueList*>(c);
        return c->m_stored && values && !values->m_values.isEmpty();
    };
    int issued = 0;
    if (formCode == CD_FORM_LIBRARY) {
        if (listed(CD_CMD_DELETE)) { msg.putMessage(1002, low.c_str(), getCommandByID(CD_CMD_DELETE)->getName()); ++issued; }
        if (listed(CD_CMD_RENAME)) { msg.putMessage(1002, low.c_str(), getCommandByID(CD_CMD_RENAME)->getName()); ++issued; }
        for (uint32_t id : {CD_CMD_EXTRACT, CD_CMD_HIDE, CD_CMD_REPLACE})
            if (getCommandByID(id)->m_stored) { msg.putMessage(1002, low.c_str(), getCommandByID(id)->getName()); ++issued; }
    } else if (formCode == CD_FORM_RELOCATE || formCode == CD_FORM_OBJECT) {
        if (getCommandByID(CD_CMD_EXTRACT)->m_stored) { msg.putMessage(1002, low.c_str(), "extract"); ++issued; }
    } else {
        CDOptimizeCommand* optimize = cd_optimizeCommand();
        CDCommandExecutor* executor = cd_getExecutor();
        uint16_t machine = executor ? executor->m_inputMachine : 0;
        if (optimize->m_stored && optimize->m_negated == 0 && machine != 120 && machine != 88) {
            msg.putMessage(1002, low.c_str(), optimize->getName()); ++issued;
        }
        CDGenericCommand* compress = cd_compressCommand();
        if (compress->m_flag) { msg.putMessage(1002, low.c_str(), compress->getName()); ++issued; }
        if (listed(CD_CMD_DELETE)) { msg.putMessage(1002, low.c_str(), getCommandByID(CD_CMD_DELETE)->getName()); ++issued; }
        if (listed(CD_CMD_RENAME)) { msg.putMessage(1002, low.c_str(), getCommandByID(CD_CMD_RENAME)->getName()); ++issued; }
        if (getCommandByID(CD_CMD_MAP)->m_stored) { msg.putMessage(1002, low.c_str(), getCommandByID(CD_CMD_MAP)->getName()); ++issued; }
        if (getCommandByID(CD_CMD_STACK)->m_stored) { msg.putMessage(1002, low.c_str(), getCommandByID(CD_CMD_STACK)->getName()); ++issued; }
        CDShowCommand* show = cd_showCommand();
        if (getCommandByID(CD_CMD_LIST)->m_stored && show->m_stored) {
            if ((show->m_items & (CDShowCommand::REFERENCE | CDShowCommand::XREFERENCE)) || show->m_allGiven) {
                CMString text = CMString(getCommandByID(CD_CMD_LIST)->getName()) + " " + show->getName() + "=" + show->m_parameter;
                msg.putMessage(1002, low.c_str(), text.c_str());
                ++issued;
            }
        }
        CDCpuCommand* cpu = cd_cpuCommand();
        if (!cpu) {
            CMMessage::instance().internalError("0210", "cd_memory", __LINE__, "Cannot access Command class Instance ",
                                                "CDMemoryCommand::checkCommandConvert()");
        } else if (cpu->m_stored && cpu->m_stride) {
            msg.putMessage(1002, low.c_str(), "cpu=stride");
            ++issued;
        }
    }
    if (issued) drop();
    m_checked = 1;
    return 0;
}

int CDMemoryCommand::finalize(int form, int process) {
    if (m_level == 1) checkCommandConvert(form, process);
    return 0;
}

void CDMemoryCommand::dump() {
    cd_dumpHeading(*this);
    printf("\t[%s]\n", kMemoryLevels[m_level & 1].m_full);
}
