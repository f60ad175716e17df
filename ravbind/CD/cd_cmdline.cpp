// Command-line analysis: every word becomes one argument record (an option, a file
// name, or the options of a subcommand file read at that point).  Nothing is
// applied to the commands here; the records are handed to them process by process.
#include <new>
#include <string>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "CD/cd_tokenizer.h"
#include "CD/cd_usage.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "CD/cd_table.h"
#include "platform/fs.h"

uint16_t g_cdBanner = 1;
const char* const g_cdTitle = "Dedoveridu Vuridav Ededov";
const char* const g_cdVersion = "10.02.01.000";

namespace {
bool hasNoPrefix(const char* w) {
    static const char* const prefixes[] = {"nodeb", "noco", "nom", "nolo", "noim", "noop"};
    for (const char* p : prefixes)
        if (strncmp(w, p, strlen(p)) == 0) return true;
    return false;
}

CDArgument* newArgument(CMList& list, const char* text) {
    CDArgument* a = new (std::nothrow) CDArgument;
    if (!a || !list.addTail(a)) {
        delete a;
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    a->m_text = text;
    return a;
}

// logo and nologo without a value settle the banner flag as the words are read.
void noteLogo(CDCommand* command, uint16_t negated, const CMString& value) {
    if (command->m_id == CD_CMD_LOGO && value.isEmpty()) g_cdBanner = negated ? 0 : 1;
}
}  // namespace

void CDCommandExecutor::printBanner() {
    printf("\n%s V.%s\n", g_cdTitle, g_cdVersion);
    printf("Copyright (C) KX toolchain developers. All rights reserved.\n");
    printf("\n");
    fflush(stdout);
}

void CDCommandExecutor::printUsage() {
    for (const char* const* line = g_cdUsageText; *line; ++line) printf("%s\n", *line);
    printf("\n");
    fflush(stdout);
}

int CDCommandExecutor::analyzeCommandLine(char** argv) {
    bool anyWord = false;
    for (char** w = argv + 1; argv[0] && *w; ++w) {
        anyWord = true;
        cm_pollInterrupt();
        if ((*w)[0] == '-') {
            CDCommand* command = nullptr;
            CMString value;
            if (analyzeOption(*w, command, value) == 0 && command->m_id == CD_CMD_SUBCOMMAND)
                readSubcommandFile(static_cast<CDSubcommandCommand*>(command), value.c_str());
        } else {
            analyzeFileName(*w);
        }
    }
    if (g_cdBanner == 1) printBanner();
    if (!anyWord) {
        printUsage();
        return -1;
    }
    m_nextArgument = m_arguments.getHeadPosition();
    return 0;
}

int CDCommandExecutor::analyzeOption(const char* word, CDCommand*& command, CMString& value) {
    command = nullptr;
    value.empty();
    CDArgument* record = newArgument(m_arguments, word);
    if (!record) return -1;
    CMString name;
    CDParamTokenizer splitter;
    if (splitter.tokenize(word, "=", nullptr, CDParamTokenizer::FIRST) && splitter.getCount() == 2) {
        name = splitter.getToken(0);
        name.trim();
        value = splitter.getToken(1);
    } else {
        name = word;
        name.trimRight('=');
    }
    name.trimLeft('-');
    CDCommand* found = m_tree.findCommand(name.c_str());
    if (!found) return -1;
    if (found->m_places == 2) {
        CMMessage::instance().putMessage(2001, found->getName());
        return -1;
    }
    if (found->m_id == CD_CMD_INPUT) {
        CMMessage::instance().putMessage(2002);
        return -1;
    }
    name.makeLower();
    uint16_t negated = hasNoPrefix(name.c_str()) ? 1 : 0;
    noteLogo(found, negated, value);
    record->m_status = 1;
    record->m_commandID = static_cast<int32_t>(found->m_id);
    record->m_fromSubcommand = 0;
    record->m_negated = negated;
    record->m_value = value;
    command = found;
    return 0;
}

int CDCommandExecutor::analyzeFileName(const char* word) {
    CDArgument* record = newArgument(m_arguments, word);
    if (!record) return -1;
    // A plain name (no member list, no blank, something after the last separator)
    // is its own value; only the others are taken apart below.
    const char* last = word;
    bool plain = *word != 0;
    for (const char* p = word; *p && plain; ++p) {
        if (*p == '(' || *p == ' ' || *p == '\t' || *p == '\n') plain = false;
        if (Plat_IsSeparator(*p)) last = p + 1;
    }
    if (plain && *last) {
        record->m_status = 1;
        record->m_commandID = 0;
        record->m_value = word;
        return 0;
    }
    CMString dir, base, ext;
    splitFileName(CMString(word), dir, base, ext);
    CMString filePart = base + ext;
    CDParamTokenizer splitter;
    if (!splitter.tokenize(filePart.c_str(), "(", nullptr, CDParamTokenizer::EVERY)) {
        CMMessage::instance().putMessage(2011, "input", word);
        return -1;
    }
    CMString first(splitter.getCount() > 0 ? splitter.getToken(0) : "");
    first.trim();
    CMString file = dir + first;
    if (file.find(' ') >= 0) file = CMString("\"") + file + "\"";
    if (splitter.getCount() > 1) {
        file += "(";
        file += splitter.getToken(1);
    }
    record->m_status = 1;
    record->m_commandID = 0;
    record->m_value = file;
    return 0;
}

int CDCommandExecutor::readSubcommandFile(CDSubcommandCommand* command, const char* fileName) {
    if (command->openFile(fileName) != 0) return -1;
    int status = CDSubcommandCommand::READ_OK;
    CDArgument* last = nullptr;
    bool atEnd = false;
    for (;;) {
        pollInterrupt();
        CMString name, value;
        status = command->readStatement(name, value);
        if (status == CDSubcommandCommand::READ_FAIL) break;
        atEnd = status == CDSubcommandCommand::READ_EOF;
        if (name.isEmpty()) {
            if (atEnd) break;
            continue;
        }
        CDArgument* record = newArgument(m_arguments, command->getStatementText().c_str());
        if (!record) return -1;
        last = record;
        CDCommand* found = m_tree.findCommand(name.c_str());
        if (found) {
            if (found->m_id == CD_CMD_SUBCOMMAND || found->m_places == 1) {
                CMMessage::instance().putMessage(2003);
            } else {
                name.makeLower();
                uint16_t negated = hasNoPrefix(name.c_str()) ? 1 : 0;
                noteLogo(found, negated, value);
                if (found->m_id != CD_CMD_INPUT) {
                    // One pass into one buffer: appending character by character
                    // would copy the whole text at every step.
                    std::string unquoted;
                    unquoted.reserve(static_cast<size_t>(value.getLength()));
                    for (const char* p = value.c_str(); *p; ++p)
                        if (*p != '"') unquoted.push_back(*p);
                    value = unquoted.c_str();
                }
                record->m_status = 1;
                record->m_commandID = static_cast<int32_t>(found->m_id);
                record->m_fromSubcommand = 1;
                record->m_negated = negated;
                record->m_value = value;
            }
        }
        if (atEnd) break;
    }
    command->closeFile();
    if (status == CDSubcommandCommand::READ_EOF && last && last->m_status == 1 && last->m_commandID == CD_CMD_END)
        CMMessage::instance().putMessage(1005);
    return 0;
}
