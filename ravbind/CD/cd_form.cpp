// The options that decide what the linker writes: form (the kind of output),
// output (the output files, optionally per address range or per sections), list
// (the list file) and map (the map file for compiler optimizing).
#include <new>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "CD/cd_access.h"
#include "CD/cd_rules.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "CD/cd_table.h"

namespace {
const uint8_t kMapRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
// The build switch of the sectrel form.
const char kDynamicLink[] = "Dynamic_link=OFF";
const char* const kLibraryKinds[2] = {"U", "S"};

bool isPrefixOf(const CMString& word, const char* keyword) {
    size_t n = static_cast<size_t>(word.getLength());
    return n > 0 && n <= strlen(keyword) && strncmp(word.c_str(), keyword, n) == 0;
}
}  // namespace

int CDFormCommand::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    if (m_stored == 1) {
        msg.putMessage(1007, getName());
        drop();
    }
    if (argument.m_value.isEmpty()) {
        msg.putMessage(2010, getName());
        return -1;
    }
    CMString keyword(argument.m_value);
    CMString parameter;
    if (argument.m_value.find('=') > 0) {
        CDParamTokenizer splitter;
        if (!splitter.tokenize(argument.m_value.c_str(), "=", nullptr, CDParamTokenizer::FIRST) ||
            splitter.getCount() != 2) {
            msg.putMessage(2011, getName(), argument.m_value.c_str());
            return -1;
        }
        keyword = splitter.getToken(0);
        parameter = splitter.getToken(1);
        parameter.trim();
        if (parameter.isEmpty()) {
            msg.putMessage(2011, getName(), argument.m_value.c_str());
            return -1;
        }
    }
    keyword.trim();
    keyword.makeLower();
    m_form = -1;
    for (int f = 0; f < 9 && m_form < 0; ++f)
        if (isPrefixOf(keyword, cd_getFormName(f))) m_form = f;
    if (m_form == CD_FORM_SECTREL) {
        const char* eq = strchr(kDynamicLink, '=');
        if (!eq || strcmp(eq + 1, "ON") != 0) m_form = -1;
    }
    if (m_form < 0) {
        msg.putMessage(2011, getName(), argument.m_value.c_str());
        return -1;
    }
    if (m_form == CD_FORM_LIBRARY) {
        if (parameter.isEmpty()) {
            m_libraryKind = 0;
        } else {
            parameter.makeUpper();
            int kind = -1;
            for (int k = 0; k < 2 && kind < 0; ++k)
                if (isPrefixOf(parameter, kLibraryKinds[k])) kind = k;
            if (kind < 0) {
                m_form = -1;
                msg.putMessage(2011, getName(), argument.m_value.c_str());
                return -1;
            }
            m_libraryKind = static_cast<uint32_t>(kind);
        }
    } else if (!parameter.isEmpty()) {
        m_form = -1;
        msg.putMessage(2011, getName(), argument.m_value.c_str());
        return -1;
    }
    return markStored(0);
}

int CDFormCommand::finalize(int, int) {
    if (m_stored == 0) {
        m_form = CD_FORM_ABSOLUTE;
        markStored(0);
    }
    return 0;
}

void CDFormCommand::dump() {
    cd_dumpHeading(*this);
    if (m_form == CD_FORM_LIBRARY) printf("\t<%s>[=%s]\n", "library", kLibraryKinds[m_libraryKind & 1]);
    else printf("\t<%s>\n", cd_getFormName(m_form));
}

CDOutputItem::~CDOutputItem() {
    for (CMPosition p = m_sections.getHeadPosition(); p;) delete static_cast<CMString*>(m_sections.getNext(p));
    m_sections.removeAll();
}

int CDOutputCommand::initialize() {
    removeAllValues();
    m_lastMatch = 0;
    m_appointment = 0;
    return CDCommand::initialize();
}

int CDOutputCommand::compareName(CDValueItem* item, const char* name) {
    CDOutputItem* i = static_cast<CDOutputItem*>(item);
    return name && i->m_fileName.compare(name) == 0 ? 0 : -1;
}

int CDOutputCommand::compareRange(CDValueItem* item, uint32_t start, uint32_t end) {
    CDOutputItem* i = static_cast<CDOutputItem*>(item);
    if (i->m_kind != 3) return -1;
    return i->m_start <= end && start <= i->m_end ? 0 : -1;
}

int CDOutputCommand::parseRange(const char* qualifier, uint32_t& start, uint32_t& end) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer splitter;
    if (!splitter.tokenize(qualifier, "-", nullptr, CDParamTokenizer::FIRST) || splitter.getCount() != 2) {
        msg.putMessage(2011, getName(), qualifier);
        return -1;
    }
    uint32_t values[2];
    for (int i = 0; i < 2; ++i) {
        CMString part(splitter.getToken(static_cast<uint32_t>(i)));
        part.trim();
        if (part.isEmpty()) { msg.putMessage(2011, getName(), qualifier); return -1; }
        CMValue64 v;
        int r = toAddress(part.c_str(), v);
        if (r == -1 || v.m_sign) { msg.putMessage(2013, getName(), part.c_str()); return -1; }
        if (r == -2 || v.isAbove32Bits()) { msg.putMessage(2101, getName(), part.c_str()); return -1; }
        values[i] = v.m_low;
    }
    if (values[0] > values[1]) { msg.putMessage(2013, getName(), qualifier); return -1; }
    start = values[0];
    end = values[1];
    return 0;
}

int CDOutputCommand::addItem(CDOutputItem* item, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        CDOutputItem* stored = static_cast<CDOutputItem*>(m_values.getNext(p));
        if (!stored->m_fileName.isEmpty() && !item->m_fileName.isEmpty() &&
            stored->m_fileName.compare(item->m_fileName.c_str()) == 0) {
            m_lastMatch = -1;
            msg.putMessage(1010, getName(), item->m_fileName.c_str());
            delete item;
            return -1;
        }
        if (stored->m_kind == 3 && item->m_kind == 3 && compareRange(stored, item->m_start, item->m_end) == 0) {
            m_lastMatch = -2;
            CMString range = CMString::format("%x-%x", item->m_start, item->m_end);
            msg.putMessage(2022, getName(), range.c_str());
            delete item;
            return -1;
        }
    }
    return addValue(item, added) ? 0 : -2;
}

int CDOutputCommand::onStore(CDArgument& argument, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer splitter;
    if (!splitListValue(argument, splitter, "\"\"")) return -1;
    while (const char* token = splitter.getNextToken()) {
        cm_pollInterrupt();
        CDParamTokenizer itemSplit;
        if (!itemSplit.tokenize(token, "=", "\"\"", CDParamTokenizer::FIRST) || itemSplit.getCount() == 0) {
            msg.putMessage(2011, getName(), token);
            continue;
        }
        CMString file(itemSplit.getToken(0));
        CMString qualifier(itemSplit.getCount() > 1 ? itemSplit.getToken(1) : "");
        file.trim();
        qualifier.trim();
        if (file.isEmpty()) { msg.putMessage(2011, getName(), token); continue; }
        stripEnclosingChar(file, '"');
        int kind = qualifier.isEmpty() ? 1 : (qualifier.find('-') >= 0 ? 3 : 2);
        if (kind == 3) {
            uint32_t start = 0, end = 0;
            if (parseRange(qualifier.c_str(), start, end) != 0) continue;
            CDOutputItem* item = new (std::nothrow) CDOutputItem;
            if (!item) { msg.putMessage(3320); return -1; }
            item->setName(file.c_str());
            item->m_kind = 3;
            item->m_start = start;
            item->m_end = end;
            if (addItem(item, added) == -2) return -1;
            continue;
        }
        CDOutputItem* item = new (std::nothrow) CDOutputItem;
        if (!item) { msg.putMessage(3320); return -1; }
        item->setName(file.c_str());
        item->m_kind = kind;
        int r = addItem(item, added);
        if (r == -2) return -1;
        if (r != 0 || kind == 1) continue;
        CDParamTokenizer sections;
        if (!sections.tokenize(qualifier.c_str(), ":", nullptr, CDParamTokenizer::EVERY)) {
            msg.putMessage(2011, getName(), qualifier.c_str());
            item->m_kind = 1;
            if (!added.isEmpty()) { m_appointment = 1; markStored(0); }
            return -1;
        }
        while (const char* section = sections.getNextToken()) {
            CMString name(section);
            name.trim();
            if (name.isEmpty()) continue;
            if (!isValidSectionName(name.c_str())) {
                msg.putMessage(2014, getName(), name.c_str());
                if (item->m_sections.isEmpty()) item->m_kind = 1;
                continue;
            }
            bool duplicate = false;
            for (CMPosition p = item->m_sections.getHeadPosition(); p;)
                if (static_cast<CMString*>(item->m_sections.getNext(p))->compare(name.c_str()) == 0) duplicate = true;
            if (duplicate) { msg.putMessage(1012, getName(), name.c_str()); continue; }
            item->m_kind = 2;
            CMString* copy = new (std::nothrow) CMString(name);
            if (!copy || !item->m_sections.addTail(copy)) { delete copy; msg.putMessage(3320); return -1; }
        }
    }
    if (added.isEmpty()) return -1;
    m_appointment = 1;
    return markStored(0);
}

int CDOutputCommand::checkCommand(int form, int process) {
    if (m_stored == 1 && process >= 0 && process < 16) {
        uint16_t reset = 0;
        decideProcess(process, form, CD_RULE_ALLOWED, reset);
        CDInputCommand* input = cd_inputCommand();
        if ((process == 2 || process == 3 || process == 4 || process == 12) && input->m_fileCount > 1) {
            CMMessage::instance().putMessage(1000, getName());
            reset = 1;
        }
        if (reset == 1) drop();
    }
    m_checked = 1;
    return 0;
}

namespace {
// Processes that write one file per output item; every other process writes a single
// whole output.
bool writesDividedOutputs(int process) { return process == 0 || (process >= 2 && process <= 7); }

// The default output name made from an input: its base name and extension without the
// directory, the extension then replaced by the form's.
CMString nameFromInput(const char* input, const char* suffix, const char* extension) {
    CMString name(input);
    stripEnclosingChar(name, '"');
    CMString directory, base, inputExtension;
    splitFileName(name, directory, base, inputExtension);
    name = base + suffix + inputExtension;  // the extension keeps its "."
    splitPathName(name, extension);
    return name;
}

const char* firstLibraryName() {
    CDLibraryCommand* library = cd_libraryCommand();
    CMPosition p = library->m_values.getHeadPosition();
    return p ? static_cast<CDLibraryItem*>(p->m_data)->m_name.c_str() : nullptr;
}
}  // namespace

// Deletes the item at a position of the list and tells the executor.
void CDOutputCommand::removeItem(CMPosition position) {
    CDValueItem* item = static_cast<CDValueItem*>(position->m_data);
    notifyCommandExecutor(this, 2, position);
    m_values.removeAt(position);
    delete item;
}

// Prunes the given output items to what the process can write and completes their
// names, or, when the option was not given, makes the default output name.
int CDOutputCommand::finalize(int form, int process) {
    CMMessage& msg = CMMessage::instance();
    CDInputCommand* input = cd_inputCommand();
    CDExtractCommand* extract = cd_extractCommand();
    if (!input) {
        msg.internalError("0101", "CD/cd_outp", __LINE__, "Cannot Access to Input Command Instance",
                          "CDOutputCommand::finalize()");
        return -1;
    }
    if (!extract) {
        msg.internalError("0100", "CD/cd_outp", __LINE__, "Cannot Access to Extract Command Instance",
                          "CDOutputCommand::finalize()");
        return -1;
    }
    if (m_appointment == 2) return 0;  // the default was made by an earlier call
    const char* extension = getFormExtension(form);
    bool given = m_stored == 1 && !m_values.isEmpty();
    if (given) {
        if ((process == 9 || process == 10) && extract->m_values.getCount() > 1) {
            msg.putMessage(1000, getName());
            drop();
            return 0;
        }
        CMString combination = CMString::format("%s & form=%s", cd_getProcessName(process), cd_getFormName(form));
        bool single = false, singleReported = false, kindReported = false;
        for (CMPosition p = m_values.getHeadPosition(); p;) {
            cm_pollInterrupt();
            CMPosition here = p;
            CDOutputItem* item = static_cast<CDOutputItem*>(m_values.getNext(p));
            if (item->m_fileName.isEmpty()) { removeItem(here); continue; }
            if (single) {
                if (!singleReported) msg.putMessage(1003, combination.c_str());
                singleReported = true;
                removeItem(here);
                continue;
            }
            addDefaultExtension(item->m_fileName, extension);
            if (!writesDividedOutputs(process) && item->m_kind != 1) {
                if (!kindReported) msg.putMessage(1003, combination.c_str());
                kindReported = true;
                removeItem(here);
                continue;
            }
            if (!writesDividedOutputs(process) && m_values.getCount() > 1) single = true;
        }
        if (m_values.isEmpty()) drop();
    } else {
        CMString name;
        const char* source = nullptr;
        const char* suffix = "";
        const char* firstInput = input->getFirstFileName();
        if ((process >= 0 && process <= 7) || process == 12) {
            if ((process == 2 || process == 3 || process == 4 || process == 12) && input->m_fileCount > 1)
                return 0;  // each output is named after its input later
            source = firstInput;
        } else if (process == 8 || process == 11) {
            const char* library = firstLibraryName();
            source = library ? library : firstInput;
        } else if (process == 9 || process == 10) {
            if (!firstLibraryName() || extract->m_values.getCount() != 1) return 0;
            const char* module = extract->getFirstModule();
            if (!module || !*module) return -1;
            name = CMString(module) + "." + extension;
        } else if (process == 13) {
            source = firstLibraryName();
            if (!source) return 0;
        } else if (process == 14 || process == 15) {
            source = firstInput;
            suffix = "_combine";
        } else {
            return 0;
        }
        if (name.isEmpty()) {
            if (!source || !*source) return -1;
            name = nameFromInput(source, suffix, extension);
        }
        CDOutputItem* item = new (std::nothrow) CDOutputItem;
        if (!item) { msg.putMessage(3320); return -1; }
        item->setName(name.c_str());
        CDStoredParameter record;
        record.m_command = this;
        if (!addValue(item, record.m_items)) return -1;
        notifyCommandExecutor(this, 3, &record);
        m_appointment = 2;
    }
    if (m_values.isEmpty()) {
        drop();
        return 0;
    }
    markStored(0);
    return 0;
}

const char* CDOutputCommand::getFirstFileName() {
    CMPosition p = m_values.getHeadPosition();
    return p ? static_cast<CDOutputItem*>(p->m_data)->m_fileName.c_str() : nullptr;
}

void CDOutputCommand::dump() {
    static const char* const appointments[3] = {"[Appointment None]", "[Appointment User]", "[Appointment Default]"};
    const char* appointment = appointments[m_appointment < 3 ? m_appointment : 0];
    cd_dumpHeading(*this);
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        CDOutputItem* item = static_cast<CDOutputItem*>(m_values.getNext(p));
        printf("\t<%s>", item->m_fileName.c_str());
        if (item->m_kind == 3) {
            printf("[=<0x%08x>-<0x%08x>]", item->m_start, item->m_end);
        } else if (item->m_kind == 2) {
            printf("[");
            for (CMPosition q = item->m_sections.getHeadPosition(); q;)
                printf("<%s>,", static_cast<CMString*>(item->m_sections.getNext(q))->c_str());
            printf("]");
        }
        printf("%s\n", appointment);
    }
}

int CDListCommand::onStore(CDArgument& argument, CMList&) {
    if (m_stored == 1) {
        CMMessage::instance().putMessage(1007, getName());
        drop();
    }
    m_fileName = argument.m_value;
    return markStored(0);
}

int CDListCommand::checkCommand(int form, int process) {
    static const uint8_t rules[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    return checkWithRules(form, process, rules);
}

int CDListCommand::finalize(int form, int process) {
    if (m_stored == 0) return 0;
    CDExtractCommand* extract = cd_extractCommand();
    CDInputCommand* input = cd_inputCommand();
    CDOutputCommand* output = cd_outputCommand();
    const char* extension = form == CD_FORM_LIBRARY || extract->m_stored ? "lbp" : "map";
    if (!m_fileName.isEmpty()) {
        if ((process == 2 || process == 3 || process == 4) && input->m_fileCount > 1) {
            CMMessage::instance().putMessage(2011, getName(), m_fileName.c_str());
            return -1;
        }
        addDefaultExtension(m_fileName, extension);
        return 0;
    }
    output->finalize(form, process);
    if (const char* first = output->getFirstFileName()) {
        m_fileName = first;
        splitPathName(m_fileName, extension);
        return 0;
    }
    const char* firstInput = input->getFirstFileName();
    if ((process == 14 || process == 15) && firstInput) {
        m_fileName = firstInput;
        CMString dir, base, ext;
        splitFileName(m_fileName, dir, base, ext);
        m_fileName = dir + base + "_conbine";
        splitPathName(m_fileName, extension);
        return 0;
    }
    if (process == 12 && input->m_fileCount > 1 && firstInput) {
        m_fileName = firstInput;
        splitPathName(m_fileName, extension);
        return 0;
    }
    m_fileName = extract->getFirstModule();
    if (m_fileName.isEmpty()) return -1;
    splitPathName(m_fileName, extension);
    return 0;
}

void CDListCommand::dump() {
    cd_dumpHeading(*this);
    printf("\t<%s>\n", m_fileName.c_str());
}

int CDMapCommand::onStore(CDArgument& argument, CMList&) {
    if (m_stored == 1) {
        CMMessage::instance().putMessage(1007, getName());
        drop();
    }
    if (!argument.m_value.isEmpty()) {
        m_fileName = argument.m_value;
        addDefaultExtension(m_fileName, "bls");
    }
    return markStored(0);
}

int CDMapCommand::checkCommand(int form, int process) { return checkWithRules(form, process, kMapRules); }
