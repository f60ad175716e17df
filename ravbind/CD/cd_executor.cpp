// The command tree and the executor's bookkeeping: creation of the 64 commands,
// lookup by ID and by option word, the stored-parameter list and its notifications.
#include "CD/cd_executor.h"
#include "CD/cd_access.h"

#include <new>
#include <initializer_list>
#include <cstring>

#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"

namespace {
CDCommandExecutor* g_executor = nullptr;

// The six prefixes that make a word a no form.
bool hasNoPrefix(const char* w) {
    static const char* const prefixes[] = {"nodeb", "noco", "nom", "nolo", "noim", "noop"};
    for (const char* p : prefixes)
        if (strncmp(w, p, strlen(p)) == 0) return true;
    return false;
}

void freeStored(CDStoredParameter* s) { delete s; }
}  // namespace

CDCommandExecutor* cd_getExecutor() { return g_executor; }

CDCommand* getCommandByID(int id) {
    if (!g_executor) {
        CMMessage::instance().internalError("0002", "cd_cmdln", __LINE__, "Cannot Access to Command Instance",
                                            "CDCommandTree::operator[]");
        return nullptr;
    }
    return g_executor->m_tree[id];
}

uint16_t cd_checkItem(const char* name, uint32_t value) {
    if (!g_executor) return 0;
    return static_cast<CDInvestigateCommand*>(g_executor->m_tree[CD_CMD_INVESTIGATE])->checkRegistrationItem(name, value);
}

bool cd_anyItem() {
    if (!g_executor) return false;
    const auto* c = static_cast<CDInvestigateCommand*>(g_executor->m_tree[CD_CMD_INVESTIGATE]);
    return c && c->m_values.getHeadPosition() != nullptr;
}

int notifyCommandExecutor(CDCommand* command, int kind, void* position) {
    if (!g_executor) return 0;
    return g_executor->onNotified(command, kind, position);
}

CDCommandTree::~CDCommandTree() { freeNodes(m_root); }

void CDCommandTree::freeNodes(Node* node) {
    if (!node) return;
    freeNodes(node->m_greater);
    freeNodes(node->m_smaller);
    delete node->m_command;
    delete node;
}

void CDCommandTree::addCommand(CDCommand* command) {
    if (!command) return;
    Node** at = &m_root;
    while (*at) {
        int c = strcmp(command->m_name, (*at)->m_command->m_name);
        if (c == 0) return;
        at = c < 0 ? &(*at)->m_smaller : &(*at)->m_greater;
    }
    Node* n = new (std::nothrow) Node{nullptr, nullptr, command};
    if (!n) { CMMessage::instance().putMessage(3320); return; }
    *at = n;
    if (command->m_id < 64) m_byID[command->m_id] = n;
    ++m_count;
}

CDCommand* CDCommandTree::searchName(const char* word) {
    bool noForm = hasNoPrefix(word);
    const char* key = noForm ? word + 2 : word;
    size_t keyLength = strlen(key);
    for (Node* n = m_root; n;) {
        CDCommand* c = n->m_command;
        int cmp = strcmp(key, c->m_name);
        if (cmp == 0) return c;
        if (keyLength >= strlen(c->m_abbreviation) && strncmp(key, c->m_name, keyLength) == 0 &&
            (!noForm || c->isNegatable() == 1))
            return c;
        n = cmp < 0 ? n->m_smaller : n->m_greater;
    }
    return nullptr;
}

CDCommand* CDCommandTree::findCommand(const char* word) {
    CMString lower(word);
    lower.makeLower();
    CDCommand* c = searchName(lower.c_str());
    if (!c) CMMessage::instance().putMessage(2000, word);
    return c;
}

CDCommand* CDCommandTree::operator[](int id) {
    if (id < 0 || id > 63) {
        CMString reason = CMString::format("Invalid Command ID(%d)", id);
        CMMessage::instance().internalError("0001", "cd_cmdln", __LINE__, reason.c_str(), "CDCommandTree::operator[]");
        return nullptr;
    }
    if (!m_byID[id]) {
        CMMessage::instance().internalError("0002", "cd_cmdln", __LINE__, "Cannot Access to Command Instance",
                                            "CDCommandTree::operator[]");
        return nullptr;
    }
    return m_byID[id]->m_command;
}

CDCommandExecutor::CDCommandExecutor() {
    g_executor = this;
    for (uint32_t i = 0; i < 64; ++i) m_tree.addCommand(cd_createCommand(g_cdRegistrationOrder[i]));
}

CDCommandExecutor::~CDCommandExecutor() {
    for (CMPosition p = m_arguments.getHeadPosition(); p;) delete static_cast<CDArgument*>(m_arguments.getNext(p));
    m_arguments.removeAll();
    for (CMPosition p = m_storedParameters.getHeadPosition(); p;)
        freeStored(static_cast<CDStoredParameter*>(m_storedParameters.getNext(p)));
    m_storedParameters.removeAll();
    if (g_executor == this) g_executor = nullptr;
}

void CDCommandExecutor::pollInterrupt() { cm_pollInterrupt(); }

int CDCommandExecutor::onNotified(CDCommand* command, int kind, void* argument) {
    if (!command) {
        CMMessage::instance().internalError("0004", "cd_cmdln", __LINE__, "Cannot Access to Instance",
                                            "CDCommandExecutor::onNotified()");
        return -1;
    }
    if (kind == 3) {
        CDStoredParameter* given = static_cast<CDStoredParameter*>(argument);
        if (!given) return -1;
        CDStoredParameter* s = new (std::nothrow) CDStoredParameter;
        if (!s) { CMMessage::instance().putMessage(3320); return -1; }
        s->m_command = given->m_command;
        s->m_items.addTailList(given->m_items);
        m_storedParameters.addTail(s);
        return 0;
    }
    for (CMPosition p = m_storedParameters.getHeadPosition(); p;) {
        CMPosition here = p;
        CDStoredParameter* s = static_cast<CDStoredParameter*>(m_storedParameters.getNext(p));
        if (s->m_command->m_id != command->m_id) continue;
        if (kind == 1) {
            freeStored(s);
            m_storedParameters.removeAt(here);
        } else if (kind == 2) {
            CMPosition item = s->m_items.find(argument);
            if (item) s->m_items.removeAt(item);
            if (s->m_items.isEmpty()) {
                freeStored(s);
                m_storedParameters.removeAt(here);
            }
        }
    }
    return 0;
}

void CDCommandExecutor::resetCommands() {
    m_process = -1;
    for (int id = 0; id < 64; ++id) m_tree[id]->initialize();
    for (CMPosition p = m_storedParameters.getHeadPosition(); p;)
        freeStored(static_cast<CDStoredParameter*>(m_storedParameters.getNext(p)));
    m_storedParameters.removeAll();
    g_cdOrderCounter = 0;
    m_processFirstArgument = m_nextArgument;
    m_processArgumentCount = 0;
}

int CDCommandExecutor::appendInputObjFile(const char* name) {
    if (!name) {
        CMMessage::instance().internalError("0159", "cd_cmdln", __LINE__, "Illegal parameter",
                                            "CDCommandExecutor::appendInputObjFile");
        return 0;
    }
    CDInputCommand* input = static_cast<CDInputCommand*>(m_tree[0]);
    CDStoredParameter* s = new (std::nothrow) CDStoredParameter;
    if (!s) { CMMessage::instance().putMessage(3320); return 0; }
    s->m_command = input;
    if (!input->appendInputObjFile(name, s->m_items)) { delete s; return 0; }
    m_storedParameters.addTail(s);
    return 1;
}

int CDCommandExecutor::writeOptions(IOFile& file) {
    CMPosition p = m_processFirstArgument;
    for (uint32_t i = 0; p && i < m_processArgumentCount; ++i) {
        CDArgument* a = static_cast<CDArgument*>(m_arguments.getNext(p));
        CMString line = a->m_text + "\n";
        if (!file.ioWriteString(line.c_str())) return 0;
    }
    return 1;
}
