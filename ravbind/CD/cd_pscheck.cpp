// The ps_check option: groups of logical address ranges that are views of one
// physical memory ("0-ffff,10000-1ffff:20000-2ffff,30000-3ffff" makes two groups of
// two ranges).  Once the sections are placed, no two sections may lie at the same
// offset of the ranges of one group.
#include <cstdio>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_rules.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_str.h"

namespace {
const uint8_t kPsCheckRules[16] = {2, 3, 3, 3, 3, 2, 2, 2, 3, 3, 3, 3, 3, 3, 0, 0};

// The part of the section [s, e] inside the range [a, b], as offsets from a.
bool intersectArea(uint32_t s, uint32_t e, uint32_t a, uint32_t b, uint32_t& low, uint32_t& high) {
    // All ends are inclusive. Here the section starts before the range and ends inside it: section
    // f00-10ff against range 1000-1fff gives offsets 0-ff.
    if (s < a && a <= e && e < b) {
        low = 0, high = e - a;
    } else if (a < s && s <= b && b < e) {
        // The section starts inside the range and runs past its end: 1f00-20ff against 1000-1fff
        // gives f00-fff.
        low = s - a, high = b - a;
    } else if (a <= s && e <= b) {
        low = s - a, high = e - a;
    } else if (s > a || e < b) {
        // With the three cases above ruled out, this is reached when the section lies wholly
        // behind b or wholly before a.
        return false;
    } else {
        // The section covers the whole range, so every offset of the range is taken.
        low = 0, high = b - a;
    }
    return true;
}
}  // namespace

// Parses the whole value before keeping anything: groups are collected in made and reach m_groups
// when no part failed. Parsing goes on after an error, so one run can report several bad ranges.
int CDPsCheckCommand::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    const CMString& value = argument.m_value;
    if (value.isEmpty()) {
        msg.putMessage(2011, getName());
        return -1;
    }
    CDParamTokenizer groups;
    if (!groups.tokenize(value.c_str(), ":", nullptr, CDParamTokenizer::EVERY)) {
        msg.putMessage(2011, getName(), value.c_str());
        return -1;
    }
    std::vector<Group> made;
    bool failed = false;
    while (const char* groupText = groups.getNextToken()) {
        Group group;
        CDParamTokenizer ranges;
        if (!ranges.tokenize(groupText, ",", nullptr, CDParamTokenizer::EVERY)) {
            msg.putMessage(2011, getName(), value.c_str());
            failed = true;
            continue;
        }
        // An empty item between two commas is a range without addresses.
        if (std::string(groupText).find(",,") != std::string::npos) {
            msg.putMessage(2011, getName(), groupText);
            failed = true;
        }
        while (const char* rangeText = ranges.getNextToken()) {
            cm_pollInterrupt();
            CDParamTokenizer ends;
            if (!ends.tokenize(rangeText, "-", nullptr, CDParamTokenizer::FIRST) || ends.getCount() != 2) {
                msg.putMessage(2011, getName(), rangeText);
                failed = true;
                continue;
            }
            CMString startText(ends.getToken(0)), endText(ends.getToken(1));
            startText.trim();
            endText.trim();
            if (startText.isEmpty() || endText.isEmpty()) {
                msg.putMessage(2011, getName(), rangeText);
                failed = true;
                continue;
            }
            Range range;
            bool bad = false;
            // Converts the start, then the end, stopping at the first bad one. Signed values and
            // values above 32 bits are refused because the later comparisons use m_low alone and
            // would lose the upper part.
            for (auto [text, out] : {std::pair{&startText, &range.m_start}, std::pair{&endText, &range.m_end}}) {
                int r = toAddress(text->c_str(), *out);
                if (r == -1) msg.putMessage(2013, getName(), text->c_str());
                else if (r == -2 || out->m_sign || out->isAbove32Bits()) msg.putMessage(2101, getName(), text->c_str());
                else continue;
                bad = true;
                break;
            }
            if (bad) {
                failed = true;
                continue;
            }
            // Equal ends are accepted, so 100-100 is a range of one address.
            if (range.m_end < range.m_start) {
                msg.putMessage(2011, getName(), rangeText);
                failed = true;
                continue;
            }
            group.push_back(range);
        }
        // failed is not reset for each group. After one error the later groups still have their
        // ranges parsed, but their size and overlap are no longer checked.
        if (failed) continue;
        // A group describes at least two views of the same memory, so "0-ffff" alone is refused.
        if (group.size() < 2) {
            msg.putMessage(2011, getName(), value.c_str());
            failed = true;
            continue;
        }
        if (checkGroupOverlap(group) != 0) {
            failed = true;
            continue;
        }
        made.push_back(group);
    }
    if (failed || made.empty()) return -1;
    // The groups are appended, so those of an earlier accepted argument stay in force.
    for (Group& g : made) m_groups.push_back(g);
    return markStored(0);
}

// Compares each pair of ranges once and reports every overlap before returning -1. An address in
// two ranges of a group would have two offsets, and its section would be recorded twice.
int CDPsCheckCommand::checkGroupOverlap(const Group& group) {
    int result = 0;
    for (size_t i = 0; i < group.size(); ++i)
        for (size_t j = i + 1; j < group.size(); ++j) {
            uint32_t as = group[i].m_start.m_low, ae = group[i].m_end.m_low;
            uint32_t bs = group[j].m_start.m_low, be = group[j].m_end.m_low;
            // The four cases cover every overlap of inclusive ranges. For 0-1fff and 1000-2fff the
            // first case applies and 1000-1fff is reported; 0-ffff and 10000-1ffff only touch and
            // fall through to continue.
            uint32_t from, to;
            if (bs >= as && bs <= ae && be > ae) from = bs, to = ae;
            else if (bs < as && be >= as && be <= ae) from = as, to = be;
            else if (bs <= as && be >= ae) from = as, to = ae;
            else if (bs >= as && be <= ae) from = bs, to = be;
            else continue;
            CMString text = CMString::format("%08x-%08x", static_cast<unsigned>(from), static_cast<unsigned>(to));
            CMMessage::instance().putMessage(1103, getName(), text.c_str());
            result = -1;
        }
    return result;
}

int CDPsCheckCommand::checkCommand(int form, int process) { return checkWithRules(form, process, kPsCheckRules); }

// Turns section addresses into offsets within the ranges of a group and compares the offsets. It
// needs final section addresses. Every conflict is reported before false is returned; without the
// option the result is true.
bool CDPsCheckCommand::checkPhysicalSpaces(OBLinkModel& model) {
    if (m_stored != 1) return true;
    CMMessage& msg = CMMessage::instance();
    struct Record {
        // Points into the section name table of the model and is not a copy. The records last for
        // one group only, and no name is added meanwhile.
        const char* m_name;
        uint32_t m_start, m_end, m_low, m_high;
    };
    bool ok = true;
    for (const Group& group : m_groups) {
        cm_pollInterrupt();
        std::vector<Record> records;
        for (CMPosition p = model.m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
            cm_pollInterrupt();
            const OBSection* s = OBSectionList::at(p);
            // An empty section occupies no address, and the size minus one below would put its end
            // before its start.
            if (!s || s->m_size == 0) continue;
            uint32_t start = s->m_address, end = s->m_address + s->m_size - 1;
            const char* name = model.m_sectionNames.getStringPtr(s->m_name);
            // A section gets one record for each range it touches. With ranges 0-ffff and
            // 10000-1ffff, a section at 10100-101ff is recorded as 100-1ff and so meets one at
            // 100-1ff. Two records of one section are compared with each other as well.
            for (const Range& r : group) {
                uint32_t low, high;
                if (intersectArea(start, end, r.m_start.m_low, r.m_end.m_low, low, high))
                    records.push_back(Record{name ? name : "", start, end, low, high});
            }
        }
        // The error stop is off while the pairs are compared, so that one group can yield several
        // 2323 messages; it is set again behind the loop.
        msg.setErrorStop(0);
        for (size_t i = 0; i < records.size(); ++i)
            for (size_t j = i + 1; j < records.size(); ++j) {
                const Record& a = records[i];
                const Record& b = records[j];
                // Offsets are inclusive, so sharing a single offset already counts as a conflict.
                if (a.m_high < b.m_low || b.m_high < a.m_low) continue;
                // Sections with different names may share offsets when the start option puts them
                // in the same overlay. Records with equal names do not get this exemption.
                if (strcmp(a.m_name, b.m_name) != 0 && ob_startList().isSameOverlay(a.m_name, b.m_name)) continue;
                CMString first = CMString::format("%s(%08x-%08x)", a.m_name, a.m_start, a.m_end);
                CMString second = CMString::format("%s(%08x-%08x)", b.m_name, b.m_start, b.m_end);
                msg.putMessage(2323, first.c_str(), second.c_str());
                ok = false;
            }
        msg.setErrorStopWithList(1);
    }
    return ok;
}
