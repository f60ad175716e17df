// The start option.  A group is the text of one address: everything up to and
// including its "/<addr>", or the rest of the value.  A plain group lists
// alternatives separated by ':' (overlays), each a ','-list of sections placed one
// after another; a parenthesized group nests the overlays inside a run, as in
// "(A,B:C),D/100", and is read by a small state machine over character classes.
#include "CD/cd_start.h"

#include <new>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "CD/cd_executor.h"
#include "CD/cd_rules.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_start.h"

namespace {
const uint8_t kStartRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};

CMString trimmed(const CMString& s) {
    const char* b = s.c_str();
    size_t n = strlen(b);
    size_t i = 0;
    while (i < n && (b[i] == ' ' || b[i] == '\t')) ++i;
    while (n > i && (b[n - 1] == ' ' || b[n - 1] == '\t')) --n;
    return CMString(std::string(b + i, n - i).c_str());
}

CMString prefix(const CMString& s, size_t n) { return CMString(std::string(s.c_str(), n).c_str()); }

void deleteEntries(CMList& list) {
    for (CMPosition p = list.getHeadPosition(); p; p = p->m_next) delete static_cast<CDStartEntry*>(p->m_data);
    list.removeAll();
}

CDStartEntry* entryAt(CMPosition p) { return p ? static_cast<CDStartEntry*>(p->m_data) : nullptr; }

// The action of the parenthesized-group reader: N nothing, R read a name, S a
// separator, E an error; rows are the class read, columns the previous class.
enum { N, R, S, E };
const uint8_t kActions[5][6] = {
    {R, N, R, R, R, E},  // name character
    {E, S, E, E, E, S},  // ','
    {E, S, E, E, E, S},  // ':'
    {S, E, S, S, N, E},  // '('
    {N, S, E, E, E, N},  // ')'
};
int classOf(char c) { return c == ',' ? 2 : c == ':' ? 3 : c == '(' ? 4 : c == ')' ? 5 : 1; }
}  // namespace

int CDStartCommand::initialize() {
    removeAllValues();
    m_parentheses = 0;
    m_matchName.empty();
    return CDCommand::initialize();
}

int CDStartCommand::match(const char* name, uint32_t address) {
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next)
        if (strcmp(entryAt(p)->m_name.c_str(), name) == 0) return -1;
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next)
        if (entryAt(p)->m_address == address) {
            m_matchName = entryAt(p)->m_name;
            return -2;
        }
    return 0;
}

bool CDStartCommand::parseAddress(const CMString& text, uint32_t& address, const CMString& sections) {
    CMMessage& msg = CMMessage::instance();
    address = 0;
    CMString t = trimmed(text);
    if (t.isEmpty()) {
        msg.putMessage(1120, sections.c_str());
        return true;
    }
    if (strchr(t.c_str(), '+') || strchr(t.c_str(), '-')) {
        msg.putMessage(2013, getName(), t.c_str());
        return false;
    }
    if (strlen(t.c_str()) > 16) {
        bool hex = true;
        for (const char* c = t.c_str(); *c; ++c) hex = hex && isxdigit(static_cast<unsigned char>(*c));
        msg.putMessage(hex ? 2101 : 2013, getName(), t.c_str());
        return false;
    }
    if (cm_parseHexValue(t, address) != 0) {
        msg.putMessage(2013, getName(), t.c_str());
        return false;
    }
    return true;
}

// The tests of one name; drop is set when the name is left out.  In a
// parenthesized group (strict) every failure fails the whole group.
bool CDStartCommand::checkName(const CMString& name, const CMList& fresh, bool& drop, bool strict,
                               const CMString& failText) {
    (void)failText;
    CMMessage& msg = CMMessage::instance();
    drop = true;
    if (!isSectionPattern(name.c_str())) {
        msg.putMessage(2014, getName(), name.c_str());
        return !strict;
    }
    if (isDivideSctName(name.c_str())) {
        msg.putMessage(1193, name.c_str(), getName());
        return !strict;
    }
    for (CMPosition p = fresh.getHeadPosition(); p; p = p->m_next)
        if (strcmp(entryAt(p)->m_name.c_str(), name.c_str()) == 0) {
            msg.putMessage(1012, getName(), name.c_str());
            return !strict;
        }
    drop = false;
    return true;
}

bool CDStartCommand::parsePlain(const CMString& group, CMList& fresh) {
    CMMessage& msg = CMMessage::instance();
    const char* g = group.c_str();
    const char* slash = strchr(g, '/');
    CMString sections = trimmed(slash ? prefix(group, static_cast<size_t>(slash - g)) : group);
    uint32_t address = 0;
    if (!parseAddress(CMString(slash ? slash + 1 : ""), address, sections)) return false;
    std::vector<std::vector<std::string>> alternatives(1);
    std::string current;
    for (const char* c = sections.c_str();; ++c) {
        if (*c == ',' || *c == ':' || *c == 0) {
            CMString name = trimmed(CMString(current.c_str()));
            if (name.isEmpty()) {
                msg.putMessage(2011, getName(), sections.c_str());
                return false;
            }
            alternatives.back().push_back(name.c_str());
            current.clear();
            if (*c == 0) break;
            if (*c == ':') alternatives.emplace_back();
            continue;
        }
        current += *c;
    }
    uint32_t overlay = alternatives.size() > 1 ? 1 : 0;
    uint32_t giving = 0;
    for (const std::vector<std::string>& alternative : alternatives) {
        CDStartEntry* last = nullptr;
        for (const std::string& text : alternative) {
            cm_pollInterrupt();
            CMString name(text.c_str());
            bool drop = false;
            checkName(name, fresh, drop, false, name);
            if (drop) continue;
            int m = match(name.c_str(), address);
            if (m == -1) {
                msg.putMessage(1012, getName(), name.c_str());
                continue;
            }
            if (m == -2) msg.putMessage(2321, name.c_str(), m_matchName.c_str());
            CDStartEntry* e = new (std::nothrow) CDStartEntry;
            if (!e) {
                msg.putMessage(3320);
                return false;
            }
            e->m_name = name;
            e->m_address = address;
            e->m_continues = 1;
            e->m_overlay = overlay;
            fresh.addTail(e);
            last = e;
        }
        if (last) {
            last->m_continues = 0;
            ++giving;
            if (overlay) ++overlay;
        }
    }
    if (alternatives.size() > 1 && giving == 1)
        for (CMPosition p = fresh.getHeadPosition(); p; p = p->m_next) entryAt(p)->m_overlay = 0;
    return true;
}

bool CDStartCommand::parseParenthesized(const CMString& group, CMList& fresh) {
    CMMessage& msg = CMMessage::instance();
    m_parentheses = 1;
    const char* g = group.c_str();
    const char* slash = strchr(g, '/');
    CMString sections = trimmed(slash ? prefix(group, static_cast<size_t>(slash - g)) : group);
    uint32_t address = 0;
    if (!parseAddress(CMString(slash ? slash + 1 : ""), address, sections)) return false;
    const char* text = sections.c_str();
    size_t length = strlen(text);
    int state = 0;
    uint32_t overlay = 0;
    bool inside = false, firstAfterParen = false;
    for (size_t i = 0; i < length; ++i) {
        cm_pollInterrupt();
        char c = text[i];
        int cls = classOf(c);
        uint8_t action = kActions[cls - 1][state];
        CMString upTo = prefix(sections, i + 1);
        if (action == E) {
            msg.putMessage(2011, getName(), upTo.c_str());
            return false;
        }
        if (action == R) {
            size_t end = i;
            while (end < length && classOf(text[end]) == 1) ++end;
            CMString name = trimmed(CMString(std::string(text + i, end - i).c_str()));
            bool drop = false;
            if (!checkName(name, fresh, drop, true, upTo) || drop) return false;
            int m = match(name.c_str(), address);
            if (m == -1) {
                msg.putMessage(1012, getName(), name.c_str());
                return false;
            }
            if (m == -2) msg.putMessage(2321, name.c_str(), m_matchName.c_str());
            CDStartEntry* e = new (std::nothrow) CDStartEntry;
            if (!e) {
                msg.putMessage(3320);
                return false;
            }
            e->m_name = name;
            e->m_address = address;
            e->m_continues = 1;
            e->m_overlay = overlay;
            e->m_groupStart = firstAfterParen ? 1 : 0;
            firstAfterParen = false;
            fresh.addTail(e);
            i = end - 1;
            state = 1;
            continue;
        }
        if (action == S) {
            if (c == '(') {
                ++overlay;
                inside = true;
                firstAfterParen = true;
            } else if (c == ':') {
                if (!inside) {
                    msg.putMessage(2011, getName(), upTo.c_str());
                    return false;
                }
                ++overlay;
            } else if (c == ')') {
                if (overlay == 1) {
                    msg.putMessage(2011, getName(), upTo.c_str());
                    return false;
                }
                inside = false;
                overlay = 0;
            }
        }
        state = cls;
    }
    CMPosition tail = fresh.getTailPosition();
    if (!tail) return true;
    entryAt(tail)->m_continues = 0;
    if (entryAt(tail)->m_overlay == 0)
        for (CMPosition p = tail->m_prev; p; p = p->m_prev) {
            if (entryAt(p)->m_overlay != entryAt(p->m_next)->m_overlay) entryAt(p)->m_continues = 0;
            if (entryAt(p)->m_overlay == 1) break;
        }
    return true;
}

// Puts the entries of a group behind the last stored entry of a lower or equal address.
void CDStartCommand::store(CMList& fresh, CMList& added) {
    if (fresh.isEmpty()) return;
    uint32_t address = entryAt(fresh.getHeadPosition())->m_address;
    CMPosition after = nullptr;
    for (CMPosition p = m_values.getTailPosition(); p; p = p->m_prev)
        if (entryAt(p)->m_address <= address) {
            after = p;
            break;
        }
    for (CMPosition p = fresh.getHeadPosition(); p; p = p->m_next) {
        CMPosition at = after ? m_values.insertAfter(after, p->m_data) : m_values.addHead(p->m_data);
        if (!at) {
            CMMessage::instance().putMessage(3320);
            continue;
        }
        added.addTail(at);
        after = at;
    }
    fresh.removeAll();
}

int CDStartCommand::onStore(CDArgument& argument, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    const CMString& value = argument.m_value;
    if (value.isEmpty()) {
        msg.putMessage(2010, getName());
        return -1;
    }
    const char* v = value.c_str();
    size_t n = strlen(v);
    if (v[0] == '/' || v[0] == ',') {
        msg.putMessage(2011, getName(), v);
        return -1;
    }
    // Groups end at a ',' that follows a '/' outside parentheses.
    std::vector<std::string> groups;
    std::string current;
    bool sawSlash = false;
    int depth = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = v[i];
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && sawSlash && depth <= 0) {
            if (i + 1 == n) {
                msg.putMessage(2011, getName(), v);
                return -1;
            }
            groups.push_back(current);
            current.clear();
            sawSlash = false;
            continue;
        }
        if (c == '/') sawSlash = true;
        current += c;
    }
    groups.push_back(current);
    uint32_t before = added.getCount();
    for (const std::string& text : groups) {
        cm_pollInterrupt();
        CMString group(text.c_str());
        // Classify: a second '(' before ')', a ')' without '(', a '/' inside
        // parentheses, or an unclosed '(' is a syntax error there.
        bool open = false, parenthesized = false, bad = false;
        size_t failAt = text.size();
        for (size_t i = 0; i < text.size() && !bad; ++i) {
            char c = text[i];
            if (c == '(') {
                if (open) bad = true;
                open = parenthesized = true;
            } else if (c == ')') {
                if (!open) bad = true;
                open = false;
            } else if (c == '/' && open) {
                bad = true;
            }
            if (bad) failAt = i + 1;
        }
        if (open) bad = true;
        if (bad) {
            msg.putMessage(2011, getName(), std::string(text, 0, failAt).c_str());
            continue;
        }
        CMList fresh;
        bool ok = parenthesized ? parseParenthesized(group, fresh) : parsePlain(group, fresh);
        if (ok) store(fresh, added);
        deleteEntries(fresh);
    }
    if (added.getCount() == before) return -1;
    return markStored(0);
}

int CDStartCommand::checkCommand(int form, int process) { return checkWithRules(form, process, kStartRules); }

int CDStartCommand::finalize(int, int) {
    // The requests are handed to the start list by the placement of each link
    // (makeRequests), so that every job of a run starts from its own entries.
    return 0;
}

void CDStartCommand::makeRequests(OBStartList& list) const {
    uint32_t previousAddress = 0xFFFFFFFFu;
    uint32_t counter = 0;
    const CDStartEntry* previous = nullptr;
    OBStartManage* chain = nullptr;
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const CDStartEntry* e = entryAt(p);
        if (previous && chain && previous->m_continues == 1 && previous->m_overlay == e->m_overlay) {
            chain->addTailData(e->m_name.c_str(), chain->m_address, 0);
        } else {
            if ((e->m_address != previousAddress && e->m_overlay != 0 &&
                 e->m_overlay != (previous ? previous->m_overlay : 0)) ||
                e->m_groupStart == 1)
                ++counter;
            uint16_t same = previous && e->m_address == previousAddress ? 1 : 0;
            CMPosition gp = list.addTailData(e->m_name.c_str(), e->m_address, e->m_overlay ? counter : 0, same);
            chain = OBStartList::groupAt(gp);
            previousAddress = e->m_address;
        }
        previous = e;
    }
}

void CDStartCommand::dump() {
    cd_dumpHeading(*this);
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next) {
        const CDStartEntry* e = entryAt(p);
        printf("SECTION(%-10s),ADDR(0x%08x),CONTINUE(%d),OVERLAY(%02d)\n", e->m_name.c_str(), e->m_address,
               e->m_continues, e->m_overlay);
    }
}
