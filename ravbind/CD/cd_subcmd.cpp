// The subcommand file reader: one option per statement, ";" starts a comment, a
// trailing blank and "&" continue a statement on the next non-empty line, and the
// statement splits at its first blank, "=" or tab into name and parameter.
#include <new>
#include <initializer_list>
#include <cstdio>
#include <string>

#include "CD/cd_executor.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"

CDSubcommandCommand::~CDSubcommandCommand() {
    if (m_file && fclose(m_file) != 0) CMMessage::instance().putMessage(3301, m_fileName.c_str());
    m_file = nullptr;
}

void CDSubcommandCommand::dump() {
    cd_dumpHeading(*this);
    printf("\t<%s>\n", m_fileName.c_str());
}

int CDSubcommandCommand::openFile(const char* name) {
    if (!name || !*name) {
        CMMessage::instance().putMessage(2010, m_name);
        return READ_FAIL;
    }
    closeFile();
    m_fileName = name;
    addDefaultExtension(m_fileName, "sub");
    m_file = fopen(io_hostPath(m_fileName.c_str()).c_str(), "r");
    if (!m_file) {
        CMMessage::instance().putMessage(3300, m_fileName.c_str());
        return READ_FAIL;
    }
    return READ_OK;
}

void CDSubcommandCommand::closeFile() {
    if (!m_file) return;
    if (fclose(m_file) != 0) CMMessage::instance().putMessage(3301, m_fileName.c_str());
    m_file = nullptr;
}

int CDSubcommandCommand::readLine(CMString& line) {
    line.empty();
    if (!m_file) return READ_EOF;
    bool comment = false;
    // Characters are collected in one growing buffer and given to the line at once,
    // so that very long lines cost linear time.
    std::string text;
    for (;;) {
        int c = fgetc(m_file);
        if (c == '\n' || c == EOF) {
            line = text.c_str();
            if (c == '\n') return READ_OK;
            if (ferror(m_file)) {
                CMMessage::instance().putMessage(3303, m_fileName.c_str());
                closeFile();
                return READ_FAIL;
            }
            return READ_EOF;
        }
        if (c == ';') comment = true;
        if (comment || c == 0) continue;
        text.push_back(static_cast<char>(c));
    }
}

int CDSubcommandCommand::readStatement(CMString& name, CMString& parameter) {
    m_statementText.empty();
    CMString statement;
    int result;
    for (;;) {
        CMString line;
        result = readLine(line);
        if (result == READ_FAIL) return result;
        CMString trimmed(line);
        trimmed.trim();
        if (trimmed.isEmpty()) {
            if (result == READ_EOF) break;
            continue;
        }
        m_statementText += line;
        statement += trimmed;
        int32_t n = trimmed.getLength();
        if (n >= 2 && trimmed.charAt(n - 1) == '&' && (trimmed.charAt(n - 2) == ' ' || trimmed.charAt(n - 2) == '\t')) {
            statement = statement.left(statement.getLength() - 1);
            if (result == READ_EOF) break;
            continue;
        }
        break;
    }
    if (statement.isEmpty()) return result;
    statement.trim();
    CDParamTokenizer splitter;
    if (splitter.tokenize(statement.c_str(), " =\t", "\"\"", CDParamTokenizer::FIRST) && splitter.getCount() > 0) {
        name = splitter.getToken(0);
        parameter = splitter.getCount() > 1 ? splitter.getToken(1) : "";
    } else {
        name = statement;
        parameter.empty();
    }
    name.trimLeft('-');
    name.trimRight('=');
    parameter.trimLeft('=');
    parameter.trimRight();
    return result;
}
