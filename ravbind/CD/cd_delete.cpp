// The delete option: "module", "(sym,...)" or "file(sym,...)" elements.  Linking
// leaves the named symbols out of the output's symbol table (after relocation, so
// the code that uses them keeps its values); the librarian takes the modules out of
// a library.  Items that do not suit the process are dropped when the process is
// known.
#include "CD/cd_linkopts.h"

#include <new>
#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "CD/cd_rules.h"
#include "CD/cd_table.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "OB/ob_link.h"
#include "OB/ob_symbl_edit.h"

namespace {
const uint8_t kDeleteRules[16] = {2, 2, 0, 0, 0, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0};

void trimAll(CMString& s) {
    s.trim();
    s.trim('\n');
}

CDDeleteItem* itemAt(CMPosition p) { return p ? static_cast<CDDeleteItem*>(p->m_data) : nullptr; }
}  // namespace

int CDDeleteCommand::parseDelete(const char* element, uint16_t& kind, CMString& file, CMString& names) {
    CMMessage& msg = CMMessage::instance();
    kind = 0;
    file.empty();
    names.empty();
    CMString directory, base, extension;
    splitFileName(CMString(element), directory, base, extension);
    CMString part = base + extension;
    CMString whole(element);
    trimAll(whole);
    if (directory.isEmpty() && whole.charAt(0) == '(') {
        while (whole.charAt(0) == '(' || whole.charAt(0) == ' ' || whole.charAt(0) == '\t' || whole.charAt(0) == '\n')
            whole = whole.mid(1);
        if (whole.getLength() > 1 && whole.charAt(whole.getLength() - 1) == ')') {
            kind = 1;
            names = whole.left(whole.getLength() - 1);
            return 0;
        }
        msg.putMessage(2011, getName(), element);
        return -1;
    }
    CDParamTokenizer halves;
    if (!halves.tokenize(part.c_str(), "(", "\"\"", CDParamTokenizer::FIRST)) {
        msg.putMessage(2011, getName(), element);
        return -1;
    }
    file = halves.getToken(0) ? halves.getToken(0) : "";
    if (!directory.isEmpty()) file = directory + file;
    names = halves.getCount() > 1 ? halves.getToken(1) : "";
    trimAll(file);
    trimAll(names);
    if (file.isEmpty()) {
        msg.putMessage(2011, getName(), element);
        return -1;
    }
    if (names.isEmpty()) {
        names = file;
        file.empty();
        return 0;
    }
    if (names.getLength() > 1 && names.charAt(names.getLength() - 1) == ')') {
        names = names.left(names.getLength() - 1);
        return 0;
    }
    msg.putMessage(2011, getName(), element);
    return -1;
}

int CDDeleteCommand::onStore(CDArgument& argument, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer splitter;
    if (!splitListValue(argument, splitter, "()\"\"")) return -1;
    uint32_t before = added.getCount();
    while (const char* element = splitter.getNextToken()) {
        uint16_t kind = 0;
        CMString file, names;
        if (parseDelete(element, kind, file, names) != 0) continue;
        trimAll(file);
        trimAll(names);
        CDParamTokenizer list;
        if (!list.tokenize(names.c_str(), ",", "()", CDParamTokenizer::EVERY)) {
            msg.putMessage(2011, getName(), names.c_str());
            continue;
        }
        while (const char* token = list.getNextToken()) {
            CMString name(token);
            trimAll(name);
            if (name.isEmpty()) continue;
            CDDeleteItem* item = new (std::nothrow) CDDeleteItem;
            if (!item) {
                msg.putMessage(3320);
                return -1;
            }
            item->m_file = file;
            item->m_name = name;
            item->m_kind = kind;
            item->m_text = element;
            if (!addValue(item, added)) return -1;
        }
    }
    m_count += added.getCount() - before;
    if (added.isEmpty()) return -1;
    return markStored(0);
}

int CDDeleteCommand::checkCommand(int form, int process) { return checkWithRules(form, process, kDeleteRules); }

int CDDeleteCommand::finalize(int form, int) {
    CMMessage& msg = CMMessage::instance();
    if (m_stored != 1) return 0;
    CDCommandExecutor* executor = cd_getExecutor();
    uint16_t machine = executor ? executor->m_inputMachine : 0;
    if ((machine == 120 || machine == 88) && form != CD_FORM_LIBRARY) {
        msg.putMessage(1000, getName());
        drop();
        return 0;
    }
    CMString remembered;
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        CMPosition here = p;
        p = p->m_next;
        CDDeleteItem* item = itemAt(here);
        bool sameElement = item->m_text.compare(remembered.c_str()) == 0;
        bool module = item->m_kind == 0 && item->m_file.isEmpty();
        bool keep = true;
        if (form == CD_FORM_LIBRARY) {
            remembered = item->m_text;
            remembered.trimLeft('\n');
            if (!module) {
                keep = false;
                if (!sameElement) msg.putMessage(2011, getName(), item->m_text.c_str());
            }
        } else if (module) {
            keep = false;
            msg.putMessage(2011, getName(), item->m_text.c_str());
        } else if (!isValidSymbolName(item->m_name.c_str())) {
            keep = false;
            msg.putMessage(2014, getName(), item->m_name.c_str());
        }
        if (keep) continue;
        notifyCommandExecutor(this, 2, here);
        delete item;
        m_values.removeAt(here);
        --m_count;
    }
    if (m_count == 0) drop();
    return 0;
}

void CDDeleteCommand::dump() {
    cd_dumpHeading(*this);
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next) {
        const CDDeleteItem* item = itemAt(p);
        if (!item->m_file.isEmpty()) printf("\t<%s>(<%s>)\n", item->m_file.c_str(), item->m_name.c_str());
        else printf("\t<%s>\n", item->m_name.c_str());
    }
}

int CDDeleteCommand::onStart(OBLinkModel& model, CDDeleteItem& item) {
    if (ob_deleteSymbol(model.m_symbols, 1, item.m_name.c_str(), item.m_file.c_str()) > 0) return 0;
    CMMessage::instance().putMessage(1100, item.m_name.c_str(), getName());
    return -1;
}

void CDDeleteCommand::startDebug(OBLinkModel& model) {
    if (m_stored != 1) return;
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const CDDeleteItem* item = itemAt(p);
        ob_deleteSymbolDebug(model.m_symbols, item->m_name.c_str(), item->m_file.c_str());
    }
}

int CDDeleteCommand::startAll(OBLinkModel& model) {
    if (m_stored != 1) return 0;
    int result = 0;
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        if (onStart(model, *itemAt(p)) != 0) result = -1;
    }
    return result;
}
