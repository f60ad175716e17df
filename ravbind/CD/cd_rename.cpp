// The rename option.  Items without a file name that stand next to each other form
// one group for all inputs; an item with a file or module name is a group of its
// own.  Every pair is checked while the option is read; the link applies them.
#include "CD/cd_rename.h"

#include <new>
#include <cstdio>

#include "CD/cd_executor.h"
#include "CD/cd_rules.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_rename.h"
#include "OB/ob_sect.h"

namespace {
const uint8_t kRenameRules[16] = {2, 2, 0, 0, 0, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0};

CDRename* groupAt(CMPosition p) { return p ? static_cast<CDRename*>(p->m_data) : nullptr; }

// The last trim removes what was hidden behind tabs or line ends during the first one.
void trimAll(CMString& s) {
    s.trim();
    s.trim('\t');
    s.trim('\n');
    s.trim();
}

bool hasSection(const OBLinkModel& model, const char* name) {
    return model.m_sections.findListNoAster(name) != nullptr;
}
}  // namespace

// One null name is stored as an empty string; both null is an internal error and adds nothing.
int CDRename::addRename(const char* oldName, const char* newName) {
    if (!oldName && !newName) {
        CMMessage::instance().internalError("0050", "CD/cd_ren", __LINE__, "Illegal parameter", "addRename()");
        return -1;
    }
    CDRenamePair pair;
    pair.m_old = oldName ? oldName : "";
    pair.m_new = newName ? newName : "";
    m_pairs.push_back(pair);
    return 0;
}

void CDRename::setName(const char* text) { m_name = text ? text : ""; }

// The module name is checked before any pair, so an unknown one gives -1 with nothing renamed. The
// pairs then run in the order given, each looking its names up in the model as the pairs before it
// left it. An error in a later pair does not undo the earlier ones.
int CDRename::onStart(OBLinkModel& model, int reportMissing, int countApplied) {
    CMMessage& msg = CMMessage::instance();
    const char* module = m_name.isEmpty() ? nullptr : m_name.c_str();
    if (module) {
        bool found = false;
        for (CMPosition p = model.m_modules.m_modules.getHeadPosition(); p && !found; p = p->m_next) {
            cm_pollInterrupt();
            const OBModule* m = OBModuleList::at(p);
            if (!m) {
                msg.internalError("7770", "CD/cd_ren_ul", __LINE__, "Illegal pointer", "onStart()");
                return -1;
            }
            found = ob_isNamedModule(*m, module);
        }
        if (!found) {
            msg.putMessage(2130, "rename", module);
            return -1;
        }
    }
    int result = 0;
    for (CDRenamePair& pair : m_pairs) {
        cm_pollInterrupt();
        const char* oldName = pair.m_old.c_str();
        const char* newName = pair.m_new.c_str();
        bool applied = false;
        // A symbol goes before a section. When both have the old name, message 1101 is put, the
        // symbol is renamed and the section branch is not entered. Neither 1101 nor 1102 stops the
        // rename.
        if (ob_hasRenamableSymbol(model, oldName)) {
            if (hasSection(model, oldName)) msg.putMessage(1101, oldName);
            if (!ob_isRenameTargetDefined(model, oldName, newName, module)) msg.putMessage(1102, newName, "rename");
            if (!ob_renameSymbol(model, oldName, newName, module)) return -1;
            applied = true;
        } else if (hasSection(model, oldName)) {
            // A section cannot be renamed to the name of an existing one; the two are not merged,
            // and the whole step fails.
            if (hasSection(model, newName)) {
                msg.putMessage(2140, newName, "rename");
                return -1;
            }
            if (!ob_renameSection(model, oldName, newName, module)) return -1;
            applied = true;
        } else {
            if (reportMissing == 1) msg.putMessage(2132, oldName, "rename");
            // A missing name does not stop the group: the pairs behind it are still applied. When
            // counting, it leaves the count as it is.
            if (!countApplied) result = 1;
        }
        if (applied) {
            pair.m_applied = 1;
            if (countApplied) ++result;
        }
    }
    return result;
}

int CDRenameCommand::initialize() {
    removeAllValues();
    // The count must be cleared together with the values, since finalize drops the option when it
    // is 0.
    m_pairCount = 0;
    return CDCommand::initialize();
}

// "(pairs)" without a file, or "file(pairs)"; a directory part may hold parentheses.
int CDRenameCommand::splitRenameToken(const char* token, CMString& prefix, CMString& content) {
    CMMessage& msg = CMMessage::instance();
    prefix.empty();
    content.empty();
    CMString directory, base, extension;
    splitFileName(CMString(token), directory, base, extension);
    CMString whole(token);
    trimAll(whole);
    // For "(a=b)" the length is 5 and mid(1, 3) gives "a=b". The length test keeps a lone "(" from
    // being refused late, and "()" passes here with empty content.
    if (directory.isEmpty() && whole.charAt(0) == '(') {
        int32_t n = whole.getLength();
        if (n > 1 && whole.charAt(n - 1) == ')') {
            content = whole.mid(1, n - 2);
            trimAll(content);
            return 0;
        }
        msg.putMessage(2011, getName(), token);
        return -1;
    }
    // With the directory set aside, the first "(" belongs to the pairs. "d(1)/file.obj(a=b)"
    // leaves "file.obj(a=b)", which splits into "file.obj" and "a=b)"; the prefix gets its
    // directory back and the closing parenthesis is cut off below.
    CMString part = base + extension;
    CDParamTokenizer halves;
    if (!halves.tokenize(part.c_str(), "(", "\"\"", CDParamTokenizer::FIRST) || halves.getCount() < 2) {
        msg.putMessage(2011, getName(), token);
        return -1;
    }
    prefix = directory + halves.getToken(0);
    content = halves.getToken(1);
    trimAll(prefix);
    trimAll(content);
    int32_t n = content.getLength();
    // A length below 2 means nothing stands before the closing parenthesis, so a file name with
    // empty pairs is refused.
    if (prefix.isEmpty() || n < 2 || content.charAt(n - 1) != ')') {
        msg.putMessage(2011, getName(), token);
        return -1;
    }
    content = content.left(n - 1);
    trimAll(content);
    return 0;
}

// Builds one group from a comma-separated list of pairs. The first bad pair discards the whole
// group, including the good pairs before it. The group belongs to this function until it is handed
// to addValue, so each earlier exit deletes it.
int CDRenameCommand::addRenameGroup(const CMString& prefix, const CMString& content, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer pairs;
    if (!pairs.tokenize(content.c_str(), ",", "()", CDParamTokenizer::EVERY)) {
        msg.putMessage(2011, getName(), content.c_str());
        return -1;
    }
    CDRename* group = new (std::nothrow) CDRename;
    if (!group) {
        msg.putMessage(3320);
        return -1;
    }
    group->setName(prefix.c_str());
    while (const char* text = pairs.getNextToken()) {
        cm_pollInterrupt();
        CDParamTokenizer sides;
        CMString oldName, newName;
        // When the text does not split into exactly two sides, both names stay empty and the test
        // below reports it as 2011.
        if (sides.tokenize(text, "=", nullptr, CDParamTokenizer::FIRST) && sides.getCount() == 2) {
            oldName = sides.getToken(0);
            newName = sides.getToken(1);
            trimAll(oldName);
            trimAll(newName);
        }
        // bad holds a name that still needs message 2014; number records that a message has
        // already been put. Either one ends the group.
        const char* bad = nullptr;
        uint32_t number = 0;
        if (oldName.isEmpty() || newName.isEmpty()) {
            msg.putMessage(2011, getName(), text);
            number = 2011;
        } else if (!isSymbolSignature(oldName.c_str())) {
            bad = oldName.c_str();
        } else if (!isSymbolSignature(newName.c_str())) {
            bad = newName.c_str();
        } else if (isDivideSctName(newName.c_str())) {
            msg.putMessage(1193, newName.c_str(), getName());
            number = 1193;
        }
        if (bad) msg.putMessage(2014, getName(), bad);
        if (bad || number) {
            delete group;
            return -1;
        }
        // A pair such as a=a changes nothing, so it is skipped with a message and does not fail
        // the group.
        if (oldName.compare(newName.c_str()) == 0) {
            msg.putMessage(1012, getName(), text);
            continue;
        }
        if (group->addRename(oldName.c_str(), newName.c_str()) != 0) {
            delete group;
            return -1;
        }
    }
    // This happens when every pair had equal sides; an empty group is not kept.
    if (group->m_pairs.empty()) {
        delete group;
        return -1;
    }
    m_pairCount += static_cast<uint32_t>(group->m_pairs.size());
    return addValue(group, added) ? 0 : -1;
}

// Adds one group for each item with a file name and one for each run of items without. A malformed
// item is skipped and the others are kept.
int CDRenameCommand::onStore(CDArgument& argument, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer splitter;
    if (!splitListValue(argument, splitter, "()\"\"")) return -1;
    uint32_t before = added.getCount();
    CMString pending;
    // Turns the collected run into one group without a name. "(a=b),(c=d),f.obj(e=f)" collects
    // ",a=b,c=d", which loses its leading comma and becomes a group of two pairs, followed by a
    // separate group for f.obj. pending is cleared so that the next run starts empty.
    auto flush = [&]() {
        CMString text = pending;
        pending.empty();
        text.trimLeft(',');
        if (!text.isEmpty()) addRenameGroup(CMString(), text, added);
    };
    while (const char* token = splitter.getNextToken()) {
        CMString prefix, content;
        if (splitRenameToken(token, prefix, content) != 0) continue;
        if (prefix.isEmpty()) {
            // The content is tested on its own before it is joined to the run, so that the message
            // shows just this item.
            CDParamTokenizer check;
            if (!check.tokenize(content.c_str(), ",", "()", CDParamTokenizer::EVERY)) {
                msg.putMessage(2011, getName(), content.c_str());
                return -1;
            }
            pending += ",";
            pending += content;
            continue;
        }
        // The run is closed before the named group is added. This keeps the groups in the order
        // given, which is the order startAll applies them in.
        flush();
        addRenameGroup(prefix, content, added);
    }
    // A run at the end of the value has no named item behind it to close it.
    flush();
    // Comparing the counts shows whether this argument produced a group at all; if not, it is
    // refused.
    if (added.getCount() == before) return -1;
    return markStored(0);
}

int CDRenameCommand::checkCommand(int form, int process) { return checkWithRules(form, process, kRenameRules); }

int CDRenameCommand::finalize(int, int) {
    if (m_stored != 1) return 0;
    CDCommandExecutor* executor = cd_getExecutor();
    // The machine comes from examineInputs, which runs after all arguments are stored, so this
    // test cannot be made in onStore.
    uint16_t machine = executor ? executor->m_inputMachine : 0;
    if (machine == 120 || machine == 88) {
        CMMessage::instance().putMessage(1000, getName());
        drop();
    } else if (m_pairCount == 0) {
        drop();
    }
    return 0;
}

void CDRenameCommand::dump() {
    cd_dumpHeading(*this);
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next) {
        const CDRename* group = groupAt(p);
        printf("\t<%s>(", group->m_name.c_str());
        for (const CDRenamePair& pair : group->m_pairs) printf("<%s>=<%s>,", pair.m_old.c_str(), pair.m_new.c_str());
        printf(")\n");
    }
}

int CDRenameCommand::startAll(OBLinkModel& model) {
    if (m_stored != 1) return 0;
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        // Missing old names are reported but give 1, which does not stop the loop; only a negative
        // result does.
        if (groupAt(p)->onStart(model, 1, 0) < 0) return -1;
    }
    return 0;
}
