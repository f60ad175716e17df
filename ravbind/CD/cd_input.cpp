// The options that name what the linker reads: input (object files and library
// files with selected modules, in link order), library (libraries searched for
// undefined symbols) and extract (modules the extract process takes out).
#include <new>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "CD/cd_table.h"

namespace {
const uint8_t kInputRules[16] = {1, 1, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 1, 3, 1, 1};
const uint8_t kLibraryRules[16] = {2, 2, 0, 0, 0, 2, 2, 2, 2, 1, 1, 1, 3, 1, 0, 0};
const uint8_t kExtractRules[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0};

// One token: name part, module part (without its closing parentheses) and the
// result text (a wildcard expansion joined by "|", or the name with its default
// extension).  Returns the kind (0 or 2), or -1 after a message.
int parseItem(CDCommand& command, const char* token, const char* objectExtension, CMString& result,
              CMString& modules, bool allowModules) {
    // For the token "x(a,b)" the split is at index 1: name is "x", moduleText is "a,b)" and then
    // "a,b" once the closing parenthesis is cut. The result is "x" with the default extension lib,
    // and the kind is 2.
    CMMessage& msg = CMMessage::instance();
    CMString name, moduleText;
    CDParamTokenizer splitter;
    CMString text(token);
    // Kept apart from moduleText so that "x(" is refused for its empty list instead of passing as
    // a plain name.
    bool hasParen = false;
    {
        // Split once at the first "(" outside double quotes.
        bool quoted = false;
        int32_t at = -1;
        for (int32_t i = 0; i < text.getLength(); ++i) {
            char c = text.charAt(i);
            // A parenthesis between double quotes belongs to the file name, so a quoted "a(1)"
            // stays whole and has no module list.
            if (c == '"') quoted = !quoted;
            else if (c == '(' && !quoted) { at = i; break; }
        }
        if (at >= 0) {
            hasParen = true;
            name = text.left(at);
            moduleText = text.mid(at + 1);
        } else {
            name = text;
        }
    }
    name.trim();
    moduleText.trim();
    // Refuses an empty name, an opening parenthesis with nothing after it, and a module list where
    // the option takes none, as with library.
    if (name.isEmpty() || (hasParen && moduleText.isEmpty()) || (hasParen && !allowModules)) {
        msg.putMessage(2011, command.getName(), token);
        return -1;
    }
    if (hasParen) {
        // The text after the opening parenthesis must end in a closing one. "x(a" fails on its
        // last character, and "x()" fails because only ")" is left, which is shorter than 2.
        if (moduleText.getLength() < 2 || moduleText.charAt(moduleText.getLength() - 1) != ')') {
            msg.putMessage(2011, command.getName(), token);
            return -1;
        }
        moduleText.trimRight(')');
        // Needed as well as the length test: "x())" leaves "))", which passes that test but is
        // empty after the trim.
        if (moduleText.isEmpty()) {
            msg.putMessage(2011, command.getName(), token);
            return -1;
        }
    }
    if (name.find('*') >= 0 || name.find('?') >= 0) {
        // The "|" separator is the one forEachPiece splits at, so the two must agree. A pattern
        // that matches no file is an error here, and expanded names do not get the default
        // extension.
        if (expandWildcard(name.c_str(), result, '|') != 0 || result.isEmpty()) {
            msg.putMessage(2130, command.getName(), name.c_str());
            return -1;
        }
    } else {
        result = name;
        // A quoted name is left as written. With a module list the file must be a library, so lib
        // is used in place of the caller's default extension.
        if (name.find('"') < 0) addExtensionIfNone(result, hasParen ? "lib" : objectExtension);
    }
    modules = moduleText;
    return hasParen ? 2 : 0;
}

// Splits a result text at "|" (double quotes protect) into unquoted names.
void forEachPiece(const CMString& result, CMList& out) {
    // Fills out with strings made by new, which the caller must release through freePieces. If the
    // text cannot be split, out is left as it was.
    CDParamTokenizer splitter;
    if (!splitter.tokenize(result.c_str(), "|", "\"\"", CDParamTokenizer::EVERY)) return;
    while (const char* t = splitter.getNextToken()) {
        CMString* piece = new CMString(t);
        // Drops the first and last characters of a quoted piece: "a|b" with its quotes has length
        // 5, so mid(1, 3) gives a|b.
        if (piece->charAt(0) == '"') *piece = piece->mid(1, piece->getLength() - 2);
        out.addTail(piece);
    }
}

void freePieces(CMList& pieces) {
    // The strings are reached through the list, so they are deleted before the list is emptied.
    // getNext moves p on before the string it returned is deleted.
    for (CMPosition p = pieces.getHeadPosition(); p;) delete static_cast<CMString*>(pieces.getNext(p));
    pieces.removeAll();
}
}  // namespace

// A constructor cannot return a failure, so an empty m_values is the sign that no module was
// accepted; addPieces then throws the item away.
CDInputLib::CDInputLib(const char* library, const char* modules) : CDInputItem(library, 2) {
    CMMessage& msg = CMMessage::instance();
    CDCommand* input = getCommandByID(CD_CMD_INPUT);
    if (!input) return;
    CDParamTokenizer splitter;
    if (!splitter.tokenize(modules, ",", nullptr, CDParamTokenizer::EVERY)) {
        msg.putMessage(2011, input->getName(), modules);
        return;
    }
    while (const char* t = splitter.getNextToken()) {
        CMString module(t);
        module.trim();
        // A module named twice is reported and kept once: for library x and modules "a,b,a" the
        // list holds a and b, and the message shows "x(a)".
        if (hasText(module.c_str())) {
            CMString both = CMString::format("%s(%s)", library, module.c_str());
            msg.putMessage(1011, input->getName(), both.c_str());
            continue;
        }
        CDTextItem* item = new (std::nothrow) CDTextItem(module.c_str());
        if (!item || !m_values.addTail(item)) { delete item; msg.putMessage(3320); }
    }
}

// Removes the file and library items but keeps those of kind 3. These are not part of m_fileCount,
// so the count must come out as zero; anything else is reported as an internal error.
int CDInputCommand::initialize() {
    CDCommand::initialize();
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        // The position is saved because getNext has already moved p to the next node when this one
        // is removed.
        CMPosition here = p;
        CDInputItem* item = static_cast<CDInputItem*>(m_values.getNext(p));
        if (item->m_kind == 3) continue;
        delete item;
        m_values.removeAt(here);
        if (m_fileCount) --m_fileCount;
    }
    if (m_fileCount != 0)
        CMMessage::instance().internalError("0030", "cd_input", __LINE__, "Initialize error",
                                            "CDInputCommand::initialize()");
    return 0;
}

// Makes one item for each name in result and returns how many were added, or -1 if storing failed.
// With "a.lib|b.lib" and modules "m" it adds two library items, each selecting m, and returns 2.
// The pieces are freed on both ways out.
int CDInputCommand::addPieces(const CMString& result, const CMString& modules, int kind, CMList& added) {
    CMList pieces;
    forEachPiece(result, pieces);
    int addedCount = 0;
    for (CMPosition p = pieces.getHeadPosition(); p;) {
        CMString* piece = static_cast<CMString*>(pieces.getNext(p));
        CDInputItem* item;
        if (kind == 2) {
            CDInputLib* lib = new (std::nothrow) CDInputLib(piece->c_str(), modules.c_str());
            // A library item without modules is dropped and not counted, and the remaining names
            // are still handled.
            if (lib && lib->m_values.isEmpty()) { delete lib; continue; }
            item = lib;
        } else {
            item = new (std::nothrow) CDInputItem(piece->c_str(), 0);
        }
        if (!addValue(item, added)) { freePieces(pieces); return -1; }
        ++m_fileCount;
        ++addedCount;
    }
    freePieces(pieces);
    return addedCount;
}

// Works in two ways. A command line operand without a parenthesis is one file name, possibly with
// wildcards; other values are split into items and go through parseItem and addPieces.
int CDInputCommand::onStore(CDArgument& argument, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    if (argument.m_value.isEmpty()) {
        msg.putMessage(2010, getName());
        return -1;
    }
    // A file operand of the command line is taken as given (no default extension);
    // a module list after it still makes it a library item.
    if (!argument.m_fromSubcommand && argument.m_value.find('(') < 0) {
        CMString name(argument.m_value);
        // The quotes go before the wildcard test, so a quoted pattern on the command line is still
        // expanded, and the stored name has no quotes.
        if (name.charAt(0) == '"') stripEnclosingChar(name, '"');
        if (name.find('*') >= 0 || name.find('?') >= 0) {
            CMString result;
            if (expandWildcard(name.c_str(), result, '|') != 0 || result.isEmpty()) {
                msg.putMessage(2130, getName(), name.c_str());
                return -1;
            }
            if (addPieces(result, CMString(), 0, added) < 0) return -1;
        } else if (!appendInputObjFile(name.c_str(), added)) {
            return -1;
        }
        return markStored(0);
    }
    CDParamTokenizer splitter;
    // Blanks and tabs separate items as commas do, but not inside parentheses or quotes, so
    // "x.lib(a, b)" reaches parseItem as one token.
    if (!splitter.tokenize(argument.m_value.c_str(), ", \t", "()\"\"", CDParamTokenizer::EVERY)) {
        msg.putMessage(2011, getName(), argument.m_value.c_str());
        return -1;
    }
    while (const char* token = splitter.getNextToken()) {
        cm_pollInterrupt();
        CMString result, modules;
        int kind = parseItem(*this, token, "obj", result, modules, true);
        // parseItem has already reported the bad item, so the loop goes on with the next:
        // "a,(b),c" stores a and c and reports "(b)".
        if (kind < 0) continue;
        if (addPieces(result, modules, kind, added) < 0) return -1;
    }
    // The option fails as a whole only if no item of this call could be stored.
    if (added.isEmpty()) return -1;
    return markStored(0);
}

// Returns 1 when the file was added and 0 when not, unlike onStore, where 0 is not the failure
// value and -1 is. The name is stored without a default extension.
int CDInputCommand::appendInputObjFile(const char* name, CMList& added) {
    if (!name) {
        CMMessage::instance().internalError("0032", "cd_input", __LINE__, "Illegal parameter",
                                            "CDInputCommand::appendInputObjFile");
        return 0;
    }
    CDInputItem* item = new (std::nothrow) CDInputItem(name, 0);
    if (!addValue(item, added)) return 0;
    ++m_fileCount;
    return 1;
}

int CDInputCommand::checkCommand(int form, int process) {
    return checkWithRules(form, process, kInputRules, true);
}

// Gives 0 for an equal name, as strcmp does. An empty or null name gives -1 and so matches
// nothing, not even another empty name.
int CDInputCommand::compareName(CDValueItem* item, const char* name) {
    CDInputItem* i = static_cast<CDInputItem*>(item);
    if (i->m_name.isEmpty() || !name) return -1;
    return strcmp(i->m_name.c_str(), name);
}

const char* CDInputCommand::getFirstFileName() {
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        CDInputItem* item = static_cast<CDInputItem*>(m_values.getNext(p));
        // Items of kind 3 are passed over, so the result is null when the list holds nothing else.
        // The text returned is that of the item and goes away with it.
        if (item->m_kind >= 0 && item->m_kind <= 2) return item->m_name.c_str();
    }
    return nullptr;
}

void CDInputCommand::dump() {
    cd_dumpHeading(*this);
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        CDInputItem* item = static_cast<CDInputItem*>(m_values.getNext(p));
        if (item->m_kind == 0 || item->m_kind == 1) {
            printf("\t<%s>\n", item->m_name.c_str());
        } else if (item->m_kind == 2) {
            printf("\t<%s>(", item->m_name.c_str());
            // This cast relies on kind 2 being set by the CDInputLib constructor; addPieces
            // creates no plain CDInputItem with that kind.
            CDInputLib* lib = static_cast<CDInputLib*>(item);
            for (CMPosition q = lib->m_values.getHeadPosition(); q;)
                printf("<%s>,", static_cast<CDTextItem*>(lib->m_values.getNext(q))->m_text.c_str());
            printf(")\n");
        }
    }
}

// Follows the item path of input, but with lib as the default extension and module lists refused.
// Bad items are reported and skipped, and the call fails if none is left.
int CDLibraryCommand::onStore(CDArgument& argument, CMList& added) {
    CDParamTokenizer splitter;
    if (!splitListValue(argument, splitter, "\"\"")) return -1;
    while (const char* token = splitter.getNextToken()) {
        cm_pollInterrupt();
        CMString result, modules;
        if (parseItem(*this, token, "lib", result, modules, false) < 0) continue;
        CMList pieces;
        forEachPiece(result, pieces);
        for (CMPosition p = pieces.getHeadPosition(); p;) {
            CMString* piece = static_cast<CMString*>(pieces.getNext(p));
            if (!addValue(new (std::nothrow) CDLibraryItem(piece->c_str()), added)) {
                // The pieces belong to this loop, so they are released before the early return
                // too.
                freePieces(pieces);
                return -1;
            }
        }
        freePieces(pieces);
    }
    if (added.isEmpty()) return -1;
    return markStored(0);
}

int CDLibraryCommand::checkCommand(int form, int process) {
    return checkWithRules(form, process, kLibraryRules, true);
}

int CDLibraryCommand::compareName(CDValueItem* item, const char* name) {
    CDLibraryItem* i = static_cast<CDLibraryItem*>(item);
    if (i->m_name.isEmpty() || !name) return -1;
    return strcmp(i->m_name.c_str(), name);
}

void CDLibraryCommand::dump() {
    cd_dumpHeading(*this);
    for (CMPosition p = m_values.getHeadPosition(); p;)
        printf("\t<%s>\n", static_cast<CDLibraryItem*>(m_values.getNext(p))->m_name.c_str());
}

int CDExtractCommand::onStore(CDArgument& argument, CMList& added) {
    // Unlike fsymbol, no name check is passed along here.
    return storeNameList(*this, *this, argument, added, 1011);
}

int CDExtractCommand::checkCommand(int form, int process) {
    return checkWithRules(form, process, kExtractRules, true);
}

const char* CDExtractCommand::getFirstModule() {
    CMPosition p = m_values.getHeadPosition();
    // An empty list gives an empty string, not null as getFirstFileName of input does.
    return p ? static_cast<CDTextItem*>(p->m_data)->m_text.c_str() : "";
}

void CDExtractCommand::dump() {
    cd_dumpHeading(*this);
    for (CMPosition p = m_values.getHeadPosition(); p;)
        printf("\t<%s>\n", static_cast<CDTextItem*>(m_values.getNext(p))->m_text.c_str());
}
