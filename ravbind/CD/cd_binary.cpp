// The binary option.  An item is read from its last "(": the file part before it
// (a "|" list, wildcards allowed, default extension "bin"), then the section with
// its alignment and attribute, then the symbol that names the section's start.
// Rejected items are reported and skipped; the accepted files go into the input
// option's list as binary-file records.
#include "CD/cd_binary.h"
#include "CD/cd_access.h"

#include <cstdio>
#include <new>

#include "CD/cd_executor.h"
#include "CD/cd_rules.h"
#include "CD/cd_table.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"

namespace {
const uint8_t kBinaryRules[16] = {2, 2, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};

struct BinaryItem {
    CMString m_file, m_section, m_alignment, m_attribute, m_symbol;
};

// Splits text at the first separator outside double quotes; false when there is none.
bool splitFirst(const CMString& text, char separator, CMString& before, CMString& after) {
    bool quoted = false;
    for (int32_t i = 0; i < text.getLength(); ++i) {
        char c = text.charAt(i);
        if (c == '"') quoted = !quoted;
        else if (c == separator && !quoted) {
            before = text.left(i);
            after = text.mid(i + 1);
            before.trim();
            after.trim();
            return true;
        }
    }
    before = text;
    before.trim();
    after.empty();
    return false;
}

// Reads one item; false after its message (the item is skipped).
bool parseItem(CDCommand& command, const char* token, BinaryItem& item) {
    CMMessage& msg = CMMessage::instance();
    CMString text(token);
    int32_t open = text.reverseFind('(');
    if (open <= 0) {
        msg.putMessage(2011, command.getName(), token);
        return false;
    }
    // The directory may hold "(": the item is split after it.
    CMString directory, base, extension;
    splitFileName(text.left(open), directory, base, extension);
    CMString rest = text.mid(directory.getLength());
    CMString sectionText;
    splitFirst(rest, '(', item.m_file, sectionText);
    item.m_file = directory + item.m_file;
    item.m_file.trim();
    if (item.m_file.isEmpty() || sectionText.getLength() <= 1 ||
        sectionText.charAt(sectionText.getLength() - 1) != ')') {
        msg.putMessage(2011, command.getName(), token);
        return false;
    }
    if (item.m_file.find('*') >= 0 || item.m_file.find('?') >= 0) {
        CMString expanded;
        if (expandWildcard(item.m_file.c_str(), expanded, '|') != 0 || expanded.isEmpty()) {
            msg.putMessage(2130, command.getName(), item.m_file.c_str());
            return false;
        }
        item.m_file = expanded;
    } else if (item.m_file.find('"') < 0) {
        addExtensionIfNone(item.m_file, "bin");
    }
    sectionText = sectionText.left(sectionText.getLength() - 1);
    CMString sectionPart, withAlignment, sectionOnly;
    splitFirst(sectionText, ',', sectionPart, item.m_symbol);
    if (sectionPart.isEmpty()) {
        msg.putMessage(2011, command.getName(), token);
        return false;
    }
    splitFirst(sectionPart, '/', withAlignment, item.m_attribute);
    if (withAlignment.isEmpty()) {
        msg.putMessage(2011, command.getName(), token);
        return false;
    }
    splitFirst(withAlignment, ':', item.m_section, item.m_alignment);
    if (item.m_section.isEmpty()) {
        msg.putMessage(2011, command.getName(), token);
        return false;
    }
    if (!isValidSectionName(item.m_section.c_str())) {
        msg.putMessage(2014, command.getName(), item.m_section.c_str());
        return false;
    }
    if (isDivideSctName(item.m_section.c_str())) {
        msg.putMessage(1193, item.m_section.c_str(), command.getName());
        return false;
    }
    if (!item.m_symbol.isEmpty() && !isValidSymbolName(item.m_symbol.c_str())) {
        msg.putMessage(2014, command.getName(), item.m_symbol.c_str());
        return false;
    }
    return true;
}

CDInputCommand* inputCommand() { return cd_inputCommand(); }
}  // namespace

int CDBinaryCommand::onStore(CDArgument& argument, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    if (argument.m_value.isEmpty()) {
        msg.putMessage(2010, getName());
        return -1;
    }
    CDInputCommand* input = inputCommand();
    if (!input) {
        msg.internalError("0011", "cd_bin", 163, "Cannot Access to Input Command Instance", "CDBinaryCommand::onStore()");
        return -1;
    }
    CDParamTokenizer splitter;
    if (!splitter.tokenize(argument.m_value.c_str(), ",", "()\"\"", CDParamTokenizer::EVERY)) {
        msg.putMessage(2011, getName(), argument.m_value.c_str());
        return -1;
    }
    while (const char* token = splitter.getNextToken()) {
        cm_pollInterrupt();
        BinaryItem item;
        if (!parseItem(*this, token, item)) continue;
        CDParamTokenizer files;
        if (!files.tokenize(item.m_file.c_str(), "|", "\"\"", CDParamTokenizer::EVERY)) {
            msg.putMessage(2011, getName(), item.m_file.c_str());
            return -1;
        }
        uint32_t alignment = 1;
        if (!item.m_alignment.isEmpty()) {
            uint32_t value = 0;
            bool ok = toDecimal(item.m_alignment.c_str(), value) == 0;
            if (ok && (value == 1 || value == 2 || value == 4 || value == 8 || value == 16 || value == 32)) {
                alignment = value;
            } else {
                msg.putMessage(2016, getName(), item.m_alignment.c_str());
            }
        }
        uint16_t attribute = 0;
        if (!item.m_attribute.isEmpty()) {
            CMString lower(item.m_attribute);
            lower.makeLower();
            if (lower.compare("code") == 0) attribute = 1;
            else if (lower.compare("data") == 0) attribute = 2;
            else {
                msg.putMessage(2011, getName(), item.m_attribute.c_str());
                return -1;
            }
        }
        while (const char* file = files.getNextToken()) {
            CMString name(file);
            if (name.charAt(0) == '"') name = name.mid(1, name.getLength() - 2);
            CDInputBinary* record = new (std::nothrow)
                CDInputBinary(name.c_str(), item.m_section.c_str(), item.m_symbol.c_str(), alignment, attribute);
            if (!record) {
                msg.putMessage(3320);
                return -1;
            }
            CMPosition at = input->m_values.addTail(record);
            if (!at) {
                delete record;
                msg.putMessage(3320);
                return -1;
            }
            added.addTail(at);
            ++input->m_binaryCount;
        }
    }
    if (added.isEmpty()) return -1;
    return markStored(0);
}

int CDBinaryCommand::initialize() {
    CDCommand::initialize();
    CDInputCommand* input = inputCommand();
    if (!input || input->m_binaryCount == 0) return 0;
    for (CMPosition p = input->m_values.getHeadPosition(); p;) {
        CMPosition here = p;
        CDInputItem* item = static_cast<CDInputItem*>(input->m_values.getNext(p));
        if (item->m_kind != 3) continue;
        delete item;
        input->m_values.removeAt(here);
        --input->m_binaryCount;
    }
    if (input->m_binaryCount != 0)
        CMMessage::instance().internalError("0010", "cd_bin", 100, "Initialize error", "CDBinaryCommand::initialize()");
    return 0;
}

int CDBinaryCommand::checkCommand(int form, int process) { return checkWithRules(form, process, kBinaryRules); }

void CDBinaryCommand::dump() {
    cd_dumpHeading(*this);
    CDInputCommand* input = inputCommand();
    if (!input) return;
    for (CMPosition p = input->m_values.getHeadPosition(); p;) {
        CDInputItem* item = static_cast<CDInputItem*>(input->m_values.getNext(p));
        if (item->m_kind != 3) continue;
        const CDInputBinary* b = static_cast<CDInputBinary*>(item);
        printf("\t<%s>(<%s>[,<%s>])\n", b->m_file.c_str(), b->m_section.c_str(), b->m_symbol.c_str());
    }
}
