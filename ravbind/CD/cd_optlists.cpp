// The options that name what the link-time optimizer works with or must leave
// alone: profile, samesize, samecode_forbid, section_forbid, symbol_forbid,
// variable_forbid and sbr, and the librarian's replace.
#include <new>
#include <cstdio>
#include <cstring>
#include <string>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_rules.h"
#include "CD/cd_table.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"

namespace {
// Allowed in a link to an absolute file and in a link with conversion.
const uint8_t kLinkRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kReplaceRules[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};

// One leading and one trailing double quote go.
void unquote(CMString& s) {
    if (s.getLength() > 0 && s.c_str()[0] == '"') s = CMString(s.c_str() + 1);
    int32_t n = s.getLength();
    if (n > 0 && s.c_str()[n - 1] == '"') s = s.left(n - 1);
}

// The optimize option must be on (and with the item, when one is named); false
// after the message that rejects the option.
bool optimizeAllows(CDCommand& command, int item, const char* itemName) {
    CDOptimizeCommand* optimize = cd_optimizeCommand();
    if (!optimize) return true;
    CMMessage& msg = CMMessage::instance();
    if (optimize->m_stored != 1) {
        msg.putMessage(1001, command.getName(), "optimize");
        return false;
    }
    if (optimize->m_negated == 1) {
        msg.putMessage(1002, command.getName(), optimize->getNegatedName());
        return false;
    }
    if (item >= 0 && !(optimize->m_items & CDOptimizeCommand::bits(item))) {
        msg.putMessage(1001, command.getName(), CMString::format("optimize=%s", itemName).c_str());
        return false;
    }
    return true;
}

// The optimize check, then the process rule; a rejected option is dropped.
int checkForOptimizer(CDCommand& command, int form, int process, int item, const char* itemName) {
    if (command.m_stored == 1) {
        bool allowed = optimizeAllows(command, item, itemName);
        command.checkWithRules(form, process, kLinkRules);
        if (!allowed && command.m_stored == 1) command.drop();
    }
    command.m_checked = 1;
    return 0;
}
}  // namespace

// ---- profile ----
int CDProfileCommand::onStore(CDArgument& argument, CMList&) {
    if (!takeSingleValue(argument.m_value)) return -1;
    m_file = argument.m_value;
    unquote(m_file);
    addExtensionIfNone(m_file, "pro");
    return markStored(0);
}

int CDProfileCommand::checkCommand(int form, int process) {
    return checkForOptimizer(*this, form, process, -1, nullptr);
}

void CDProfileCommand::dump() {
    CDCommand::dump();
    printf("\t<%s>\n", m_file.c_str());
}

// ---- samesize ----
int CDSameSizeCommand::onStore(CDArgument& argument, CMList&) {
    if (!takeSingleValue(argument.m_value)) return -1;
    uint32_t size = 0;
    if (toBoundedHex(argument.m_value.c_str(), size, 0x7FFF, 8) != 0) {
        CMMessage::instance().putMessage(2012, getName(), argument.m_value.c_str());
        return -1;
    }
    m_size = size;
    return markStored(0);
}

int CDSameSizeCommand::checkCommand(int form, int process) {
    return checkForOptimizer(*this, form, process, 6, "same_code");
}

int CDSameSizeCommand::finalize(int, int process) {
    CDCommandExecutor* executor = cd_getExecutor();
    uint16_t machine = executor ? executor->m_inputMachine : 0;
    bool unifies = machine != 117 && machine != 120 && machine != 88;
    if (m_stored != 1) {
        CDOptimizeCommand* optimize = cd_optimizeCommand();
        if (unifies && optimize && optimize->m_stored == 1 && optimize->m_negated == 0 &&
            (optimize->m_items & CDOptimizeCommand::bits(6)) && (process == 0 || process == 5 || process == 6)) {
            m_size = 0x1E;
            markStored(0);
        }
    } else if (!unifies) {
        CMMessage::instance().putMessage(1000, getName());
        drop();
    }
    return 0;
}

// ---- samecode_forbid, symbol_forbid, variable_forbid ----
int CDSymbolListForbidCommand::onStore(CDArgument& argument, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer splitter;
    if (!splitListValue(argument, splitter, "()")) return -1;
    uint32_t before = added.getCount();
    while (const char* token = splitter.getNextToken()) {
        cm_pollInterrupt();
        CMString name(token);
        name.trim();
        if (!isSymbolSignature(name.c_str())) {
            msg.putMessage(2014, getName(), name.c_str());
            continue;
        }
        if (!m_duplicates && hasText(name.c_str())) {
            msg.putMessage(1012, getName(), name.c_str());
            continue;
        }
        if (!addValue(new (std::nothrow) CDTextItem(name.c_str()), added)) return -1;
        m_last = name;
    }
    if (added.getCount() == before) return -1;
    return markStored(0);
}

int CDSymbolListForbidCommand::checkCommand(int form, int process) {
    return checkForOptimizer(*this, form, process, m_item, m_item >= 0 ? CDOptimizeCommand::keyword(m_item) : nullptr);
}

void CDSymbolListForbidCommand::dump() {
    CDCommand::dump();
    for (CMPosition p = m_values.getHeadPosition(); p;)
        printf("\t<%s>\n", static_cast<CDTextItem*>(m_values.getNext(p))->m_text.c_str());
}

// ---- section_forbid ----
int CDSectionForbidCommand::onStore(CDArgument& argument, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer splitter;
    if (!splitListValue(argument, splitter, "()\"\"")) return -1;
    uint32_t before = added.getCount();
    while (const char* token = splitter.getNextToken()) {
        cm_pollInterrupt();
        CMString item(token);
        item.trim();
        CMString file, list;
        std::string text = item.c_str();
        for (char& c : text)
            if (c == '/') c = '\\';
        size_t slash = text.rfind('\\');
        bool ok = true;
        if (slash == std::string::npos && !text.empty() && text[0] == '(') {
            if (text.size() < 2 || text.back() != ')') {
                ok = false;
            } else {
                while (!text.empty() && text.back() == ')') text.pop_back();
                list = text.substr(1).c_str();
            }
        } else {
            std::string directory = slash == std::string::npos ? "" : text.substr(0, slash + 1);
            std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
            size_t open = std::string::npos;
            bool quoted = false;
            for (size_t i = 0; i < last.size() && open == std::string::npos; ++i) {
                if (last[i] == '"') quoted = !quoted;
                else if (last[i] == '(' && !quoted) open = i;
            }
            if (open == std::string::npos) {
                ok = false;
            } else {
                CMString head((directory + last.substr(0, open)).c_str());
                head.trim();
                CMString rest(last.substr(open + 1).c_str());
                rest.trim();
                std::string r = rest.c_str();
                if (r.empty() || r.back() != ')') {
                    ok = false;
                } else {
                    while (!r.empty() && r.back() == ')') r.pop_back();
                    file = head;
                    list = r.c_str();
                }
            }
        }
        if (!ok) {
            msg.putMessage(2011, getName(), item.c_str());
            continue;
        }
        CDParamTokenizer sections;
        if (!sections.tokenize(list.c_str(), ",", "()", CDParamTokenizer::EVERY)) {
            msg.putMessage(2011, getName(), list.c_str());
            continue;
        }
        while (const char* s = sections.getNextToken()) {
            CMString name(s);
            name.trim();
            if (!isSymbolName(name.c_str())) {
                msg.putMessage(2014, getName(), name.c_str());
                continue;
            }
            CDSectionForbidItem* pair = new (std::nothrow) CDSectionForbidItem;
            if (pair) {
                pair->m_file = file;
                pair->m_section = name;
            }
            if (!addValue(pair, added)) return -1;
        }
    }
    if (added.getCount() == before) return -1;
    return markStored(0);
}

int CDSectionForbidCommand::checkCommand(int form, int process) {
    return checkForOptimizer(*this, form, process, -1, nullptr);
}

void CDSectionForbidCommand::dump() {
    CDCommand::dump();
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        const CDSectionForbidItem* pair = static_cast<const CDSectionForbidItem*>(m_values.getNext(p));
        printf("\t<%s %s>\n", pair->m_file.c_str(), pair->m_section.c_str());
    }
}

// ---- sbr ----
int CDSbrCommand::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    if (!takeSingleValue(argument.m_value)) return -1;
    CMString upper(argument.m_value);
    upper.makeUpper();
    size_t n = static_cast<size_t>(upper.getLength());
    if (n <= 4 && strncmp("USER", upper.c_str(), n) == 0) {
        m_user = 1;
        return markStored(0);
    }
    CMValue64 address;
    int r = toAddress(upper.c_str(), address);
    if (r == -1 || (r == 0 && (address.m_sign || address.isAbove32Bits()))) {
        msg.putMessage(2013, getName(), argument.m_value.c_str());
        return -1;
    }
    if (r == -2) {
        msg.putMessage(2101, getName(), argument.m_value.c_str());
        return -1;
    }
    if (address.m_low & 0xFF) {
        msg.putMessage(1171, argument.m_value.c_str());
        address.m_low &= ~0xFFu;
    }
    m_user = 0;
    m_address = address;
    return markStored(0);
}

int CDSbrCommand::checkCommand(int form, int process) { return checkWithRules(form, process, kLinkRules); }

void CDSbrCommand::dump() {
    if (m_user == 1) printf("\tSBR=<USER>\n");
    else printf("\tSBR=<%08x>\n", static_cast<unsigned>(m_address.m_low));
}

// ---- replace ----
int CDReplaceCommand::compareName(CDValueItem* item, const char* name) {
    const CDReplaceFile* file = static_cast<const CDReplaceFile*>(item);
    if (!file || file->m_file.isEmpty() || !name) return -1;
    int c = strcmp(file->m_file.c_str(), name);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool CDReplaceCommand::splitReplaceToken(const char* token, CMString& file, CMString& modules) {
    CMMessage& msg = CMMessage::instance();
    CMString directory, base, extension;
    splitFileName(CMString(token), directory, base, extension);
    CMString rest = base + extension;
    CDParamTokenizer halves;
    if (!halves.tokenize(rest.c_str(), "(", "\"\"", CDParamTokenizer::FIRST)) {
        msg.putMessage(2011, getName(), token);
        return false;
    }
    file = halves.getCount() > 0 ? CMString(halves.getToken(0)) : CMString();
    modules = halves.getCount() > 1 ? CMString(halves.getToken(1)) : CMString();
    file.trim();
    modules.trim();
    if (!directory.isEmpty()) file = directory + file;
    if (file.isEmpty()) {
        msg.putMessage(2011, getName(), token);
        return false;
    }
    if (strchr(token, '(')) {
        int32_t n = modules.getLength();
        if (n <= 1 || modules.c_str()[n - 1] != ')') {
            msg.putMessage(2011, getName(), token);
            return false;
        }
        modules = modules.left(n - 1);
    }
    unquote(file);
    addExtensionIfNone(file, modules.isEmpty() ? "obj" : "lib");
    return true;
}

bool CDReplaceCommand::addReplaceFile(const CMString& file, const CMString& modules, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    CDReplaceFile* item = new (std::nothrow) CDReplaceFile;
    if (!item) {
        msg.putMessage(3320);
        return false;
    }
    item->m_file = file;
    if (!modules.isEmpty()) {
        CDParamTokenizer names;
        if (!names.tokenize(modules.c_str(), ",", nullptr, CDParamTokenizer::EVERY)) {
            msg.putMessage(2011, getName(), modules.c_str());
            delete item;
            return true;
        }
        while (const char* n = names.getNextToken()) {
            CMString name(n);
            name.trim();
            bool twice = false;
            for (const CMString& m : item->m_modules) twice = twice || strcmp(m.c_str(), name.c_str()) == 0;
            if (twice) {
                msg.putMessage(1011, getName(), name.c_str());
                continue;
            }
            item->m_modules.push_back(name);
        }
    }
    return addValue(item, added) != nullptr;
}

int CDReplaceCommand::onStore(CDArgument& argument, CMList& added) {
    CDParamTokenizer splitter;
    if (!splitListValue(argument, splitter, "()\"\"")) return -1;
    while (const char* token = splitter.getNextToken()) {
        cm_pollInterrupt();
        CMString file, modules;
        if (!splitReplaceToken(token, file, modules)) continue;
        if (!addReplaceFile(file, modules, added)) return -1;
    }
    if (m_values.isEmpty()) return -1;
    return markStored(0);
}

int CDReplaceCommand::checkCommand(int form, int process) { return checkWithRules(form, process, kReplaceRules); }

void CDReplaceCommand::dump() {
    CDCommand::dump();
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        const CDReplaceFile* file = static_cast<const CDReplaceFile*>(m_values.getNext(p));
        printf("\t<%s>(", file->m_file.c_str());
        for (const CMString& m : file->m_modules) printf("<%s>,", m.c_str());
        printf(")\n");
    }
}
