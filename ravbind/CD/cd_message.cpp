// The message options: message / nomessage (which information messages are shown
// and which numbers are suppressed), change_message (re-levelling by number and
// range), logo / nologo (the banner) and noprelink (the prelinker start).  They
// act on the message store at once.
#include <new>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "CD/cd_access.h"
#include "CD/cd_rules.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_message.h"
#include "CD/cd_table.h"

namespace {
// Indexed by process number, 0 to 15. The entries with 2 (0, 1, 5, 6, 7 and 8) are the processes
// for which CDNoprelinkCommand::finalize stores its default, so a change here usually needs the
// same change there.
const uint8_t kNoprelinkRules[16] = {2, 2, 3, 3, 3, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3};

// Whether the "|"-joined list holds exactly this text.
bool inNumberList(const CMString& list, const char* text) {
    // splitAt consumes the string it works on, so the search runs on a copy. Whole entries are
    // compared: "12" is not found in "112|5".
    CMString rest(list);
    while (!rest.isEmpty()) {
        CMString entry = rest.splitAt('|');
        if (entry.compareNoCase(text) == 0) return true;
    }
    return false;
}

void appendNumber(CMString& list, const char* text) {
    if (!list.isEmpty()) list += '|';
    list += text;
}

// Splits a piece once at its first "-": the parts, trimmed; false when it fails.
bool splitRange(const char* piece, CMString& first, CMString& second) {
    CDParamTokenizer splitter;
    if (!splitter.tokenize(piece, "-", nullptr, CDParamTokenizer::FIRST) || splitter.getCount() == 0) return false;
    // A piece that starts with "-" can leave the first part empty, which is why both callers also
    // test for that. An empty second part means a single number, not a range.
    first = splitter.getToken(0);
    second = splitter.getCount() > 1 ? splitter.getToken(1) : "";
    first.trim();
    second.trim();
    return true;
}
}  // namespace

int CDMessageCommand::initialize() {
    m_state = 0;
    m_numbers.empty();
    m_selection = 0;
    return CDCommand::initialize();
}

// Gives first and second as int64_t so that -1 can mean "not given" beside every uint32_t value. A
// single number leaves second at -1, and the caller then picks setState over setStateRange. On
// failure the message has already been put and first may already be set, so the return value must
// be tested.
int CDMessageCommand::parseNumber(const char* piece, int64_t& first, int64_t& second) {
    CMMessage& msg = CMMessage::instance();
    first = second = -1;
    CMString a, b;
    if (!splitRange(piece, a, b) || a.isEmpty()) {
        msg.putMessage(2011, getNegatedName(), piece);
        return -1;
    }
    uint32_t v = 0;
    if (toDecimal(a.c_str(), v) != 0) {
        msg.putMessage(2012, getNegatedName(), a.c_str());
        return -1;
    }
    first = v;
    if (!b.isEmpty()) {
        if (toDecimal(b.c_str(), v) != 0) {
            msg.putMessage(2012, getNegatedName(), b.c_str());
            return -1;
        }
        second = v;
        return 0;
    }
    // Only single numbers are remembered and checked for repetition, and as text, not by value. A
    // repeated number gets 1013 but still succeeds, so the caller applies it again.
    if (inNumberList(m_numbers, a.c_str())) msg.putMessage(1013, getNegatedName(), a.c_str());
    else appendNumber(m_numbers, a.c_str());
    return 0;
}

int CDMessageCommand::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    if (argument.m_negated) {
        // Only an earlier message option is overridden here. An earlier nomessage stays, so the
        // numbers of several nomessage options add up.
        if (m_stored == 1 && m_state == 1) {
            msg.putMessage(1007, getNegatedName());
            drop();
        }
        if (argument.m_value.isEmpty()) {
            // Without numbers, every message of level 0 (information) is suppressed. m_selection 1
            // records this for change_message, which has to suppress messages that it turns into
            // information later.
            msg.setStateByLevel(1, 0);
            m_state = 2;
            m_selection = 1;
            return markStored(1);
        }
        CDParamTokenizer splitter;
        if (!splitter.tokenize(argument.m_value.c_str(), ",", nullptr, CDParamTokenizer::EVERY)) {
            msg.putMessage(2011, getNegatedName(), argument.m_value.c_str());
            return -1;
        }
        int succeeded = 0;
        while (const char* piece = splitter.getNextToken()) {
            int64_t first, second;
            // A bad piece is reported and skipped while the others still take effect: with
            // "5,x,7", 5 and 7 are applied. The option fails only when no piece succeeded.
            if (parseNumber(piece, first, second) != 0 || first < 0) continue;
            int ok = second < 0 ? msg.setState(static_cast<uint32_t>(first), 1, 0)
                                : msg.setStateRange(static_cast<uint32_t>(first), static_cast<uint32_t>(second), 1, 0);
            if (ok) {
                m_selection = 2;
                ++succeeded;
            } else {
                msg.putMessage(2012, getNegatedName(), piece);
            }
        }
        m_state = 2;
        if (succeeded == 0) return -1;
        return markStored(1);
    }
    if (m_stored == 1) {
        msg.putMessage(1007, "message");
        // This runs before the value is checked, so information messages are shown again even if
        // this message option is then rejected for having a value.
        msg.setStateByLevel(0, 0);
        drop();
    }
    if (!argument.m_value.isEmpty()) {
        msg.putMessage(2011, "message", argument.m_value.c_str());
        return -1;
    }
    msg.setStateByLevel(0, 0);
    m_state = 1;
    return markStored(0);
}

int CDMessageCommand::finalize(int, int) {
    // With neither message nor nomessage given, information messages are suppressed as if by
    // nomessage. m_selection is not set here, so this default does not count as the explicit
    // suppress-all that change_message looks for.
    if (m_stored == 0) {
        CMMessage::instance().setStateByLevel(1, 0);
        m_state = 2;
        markStored(1);
    }
    return 0;
}

void CDMessageCommand::dump() {
    cd_dumpHeading(*this);
    CMMessage& msg = CMMessage::instance();
    for (uint32_t i = 0; i < msg.getEntryCount(); ++i) {
        uint32_t n = msg.getNumberAt(i);
        uint32_t s = msg.isSuppressed(n);
        printf("\t<%04ld> : %s\n", static_cast<long>(n),
               s == 0 ? "[VALID     ]" : (s == 1 ? "[INVALID   ]" : "[VALID_ERR ]"));
    }
}

int CDChangeMessageCommand::parseLevel(const char* textIn, uint32_t& level) {
    static const char* const keywords[4] = {"INFORMATION", "WARNING", "ERROR", "FATAL"};
    CMString text(textIn);
    text.trim();
    CMString upper(text);
    upper.makeUpper();
    for (uint32_t k = 0; k < 4; ++k) {
        size_t n = static_cast<size_t>(upper.getLength());
        // Any leading part of a keyword is enough: "w" gives 1 and "Err" gives 2. The four
        // keywords start with different letters, so no abbreviation is ambiguous. Without n > 0,
        // an empty text would match INFORMATION, since strncmp over zero characters reports
        // equality.
        if (n > 0 && n <= strlen(keywords[k]) && strncmp(upper.c_str(), keywords[k], n) == 0) {
            // FATAL is recognized only to be refused with 1004; no message can be raised to that
            // level by this option.
            if (k == 3) {
                CMMessage::instance().putMessage(1004, getName());
                return -1;
            }
            level = k;
            return 0;
        }
    }
    CMMessage::instance().putMessage(2011, getName(), text.c_str());
    return -1;
}

int CDChangeMessageCommand::parseNumberRange(const char* textIn, int64_t& from, int64_t& to) {
    CMMessage& msg = CMMessage::instance();
    from = to = -1;
    CMString a, b;
    if (!splitRange(textIn, a, b) || a.isEmpty()) {
        msg.putMessage(2011, getName(), textIn);
        return -1;
    }
    uint32_t v = 0;
    if (toDecimal(a.c_str(), v) != 0) { msg.putMessage(2012, getName(), textIn); return -1; }
    // A bound from 3000 to 4999 is refused with 1004, so such a number cannot be re-levelled by
    // naming it.
    if (v >= 3000 && v <= 4999) { msg.putMessage(1004, getName()); return -1; }
    from = v;
    if (!b.isEmpty()) {
        if (toDecimal(b.c_str(), v) != 0) { msg.putMessage(2012, getName(), textIn); return -1; }
        if (v >= 3000 && v <= 4999) { msg.putMessage(1004, getName()); return -1; }
        to = v;
        return 0;
    }
    if (inNumberList(m_numbers, a.c_str())) msg.putMessage(1013, getName(), textIn);
    else appendNumber(m_numbers, a.c_str());
    // Unlike CDMessageCommand::parseNumber, a single number comes back as a range of one. The
    // caller tells the two cases apart by comparing the bounds, so "5-5" is handled like "5".
    to = from;
    return 0;
}

// Works through the items from left to right and applies each at once. In
// "warning=100,200-210,error", 100 and 200 to 210 become warnings, as a level holds for the items
// after it, and the bare "error" then re-levels all messages. Items applied before a failure stay
// applied, and the option is stored if at least one succeeded.
int CDChangeMessageCommand::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    if (argument.m_value.isEmpty()) {
        msg.putMessage(2010, getName());
        return -1;
    }
    CDMessageCommand* message = cd_messageCommand();
    if (!message) return -1;
    // This sees only what has been stored so far, so a nomessage that comes later does not
    // influence this option.
    bool suppressAll = message->m_stored == 1 && message->m_negated == 1 && message->m_selection == 1;
    CDParamTokenizer splitter;
    if (!splitter.tokenize(argument.m_value.c_str(), ",", nullptr, CDParamTokenizer::EVERY)) {
        msg.putMessage(2011, getName(), argument.m_value.c_str());
        return -1;
    }
    bool levelPending = false, afterEquals = true, done = false;
    uint32_t level = 0;
    while (const char* token = splitter.getNextToken()) {
        CMString item(token);
        if (item.find('=') >= 0) {
            CDParamTokenizer eq;
            if (!eq.tokenize(token, "=", nullptr, CDParamTokenizer::FIRST) || eq.getCount() != 2) {
                msg.putMessage(2011, getName(), argument.m_value.c_str());
                return -1;
            }
            // A bad level ends the whole option, because the numbers after it would have no level
            // to go with. A bad number only skips its own item.
            if (parseLevel(eq.getToken(0), level) != 0) break;
            item = eq.getToken(1);
            item.trim();
            levelPending = true;
            afterEquals = true;
        }
        char c = item.charAt(0);
        bool looksLevel = c && strchr("IiWwEeFf", c) != nullptr;
        // Directly after "=", the item is read as a number whatever its first letter, so
        // "warning=error" ends in 2012 instead of re-levelling everything. With no level pending,
        // the item must itself be a level, so "error,300" stops at 300 with 2011.
        if ((looksLevel && !afterEquals) || !levelPending) {
            if (parseLevel(item.c_str(), level) != 0) break;
            msg.changeLevelAll(level);
            done = true;
            // Apply the level to the suppression flags.
            if (level == 0) {
                if (suppressAll) msg.setStateByLevel(1, 0);
            } else {
                // Messages that were suppressed as information would stay hidden after being
                // raised, so their suppression is lifted along with the level change.
                msg.setStateByLevel(0, level);
            }
            levelPending = false;
            continue;
        }
        int64_t from, to;
        item.trim();
        if (parseNumberRange(item.c_str(), from, to) != 0) { afterEquals = false; continue; }
        uint32_t f = static_cast<uint32_t>(from), t = static_cast<uint32_t>(to);
        int changed = f == t ? msg.changeLevel(f, level) : msg.changeLevelRange(f, t, level);
        int applied = 0;
        if (changed) {
            if (level == 1 || level == 2) {
                applied = 1;
                for (uint32_t i = 0; i < msg.getEntryCount(); ++i) {
                    uint32_t n = msg.getNumberAt(i);
                    // The bounds are ordered here, so a range written backwards, such as 210-200,
                    // covers the same numbers. The level test below skips messages that did not
                    // take the new level.
                    if (n < (f < t ? f : t) || n > (f < t ? t : f)) continue;
                    if (msg.getLevel(n) == level) msg.setState(n, 0, level);
                }
                // Level 5 is the one dump shows as LEVEL_ERR. A single number with it counts as
                // not applied and gets 2012.
                if (f == t && msg.getLevel(f) == 5) applied = 0;
            } else if (suppressAll) {
                // The messages have just become information, and nomessage without numbers hides
                // all information, so they must be suppressed too.
                applied = f == t ? msg.setState(f, 1, 0) : msg.setStateRange(f, t, 1, 0);
            } else {
                applied = 1;
            }
        }
        if (changed && applied) done = true;
        else msg.putMessage(2012, getName(), item.c_str());
        afterEquals = false;
    }
    if (!done) return -1;
    return markStored(0);
}

void CDChangeMessageCommand::dump() {
    cd_dumpHeading(*this);
    static const char* const tags[6] = {"[INFORMATION]", "[WARNING    ]", "[ERROR      ]",
                                        "[FATAL      ]", "[INTERNAL   ]", "[LEVEL_ERR  ]"};
    CMMessage& msg = CMMessage::instance();
    for (uint32_t i = 0; i < msg.getEntryCount(); ++i) {
        uint32_t n = msg.getNumberAt(i);
        uint32_t lv = msg.getLevel(n);
        // Levels above 5 share the last tag, which keeps the index inside the six entries.
        printf("\t<%04ld> : %s\n", static_cast<long>(n), tags[lv > 5 ? 5 : lv]);
    }
}

int CDLogoCommand::onStore(CDArgument& argument, CMList&) {
    if (m_stored == 1) {
        CMMessage::instance().putMessage(1007, getName());
        drop();
    }
    if (!argument.m_value.isEmpty()) {
        CMMessage::instance().putMessage(2011, getNegatedName(), argument.m_value.c_str());
        return -1;
    }
    return markStored(argument.m_negated);
}

int CDNoprelinkCommand::onStore(CDArgument& argument, CMList&) {
    if (m_stored == 1) {
        CMMessage::instance().putMessage(1007, "noprelink");
        drop();
    }
    if (!argument.m_value.isEmpty()) {
        CMMessage::instance().putMessage(2011, "noprelink", argument.m_value.c_str());
        return -1;
    }
    // m_suppress carries the choice, not m_stored: finalize also marks the option stored for its
    // default, with m_suppress 0.
    m_suppress = 1;
    return markStored(0);
}

int CDNoprelinkCommand::checkCommand(int form, int process) {
    if (m_stored == 1) {
        CDInputCommand* input = cd_inputCommand();
        // Process 8 without input files has nothing for the option to act on, so it is dropped
        // whatever the rule table says.
        if (process == 8 && input->m_fileCount == 0) {
            // The range test in the next branch protects the 16-entry table; for a process outside
            // it the option is left as it is.
            drop();
        } else if (process >= 0 && process < 16) {
            uint16_t reset = 0;
            decideProcess(process, form, kNoprelinkRules[process], reset);
            if (reset == 1) drop();
        }
    }
    m_checked = 1;
    return 0;
}

int CDNoprelinkCommand::finalize(int, int process) {
    if (m_stored == 1) return 0;
    CDInputCommand* input = cd_inputCommand();
    // These processes get the default, m_suppress 0. In the others the option stays unstored and
    // m_suppress keeps its value.
    if (process == 0 || process == 1 || process == 5 || process == 6 || process == 7 ||
        (process == 8 && input->m_fileCount > 0)) {
        m_suppress = 0;
        markStored(0);
    }
    return 0;
}
