// Two options of section layout: contiguous_section names the sections that must
// stay whole when cpu=STRIDE lets placement continue a group in the next memory
// space, and data_stuff asks for the alignment gaps inside data pieces to be
// packed.  Both are checked against the options they depend on and withdrawn when
// those are missing.
#include "CD/cd_linkopts.h"
#include "CD/cd_access.h"

#include <new>
#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "CD/cd_rules.h"
#include "CD/cd_table.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_data_stuff.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"

namespace {
const uint8_t kDataStuffRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};

// Without an executor this gives 0, which equals none of the machines tested below:
// contiguous_section and data_stuff are then not refused for the machine, but
// jump_entries_for_pic, which requires 173, is dropped.
uint16_t inputMachine() {
    CDCommandExecutor* executor = cd_getExecutor();
    return executor ? executor->m_inputMachine : 0;
}
}  // namespace

int CDContiguousSectionCommand::compareName(CDValueItem* item, const char* name) {
    const CDTextItem* t = static_cast<CDTextItem*>(item);
    // Compares the text exactly; a name with "*" equals only the same pattern here, since patterns
    // are applied later in checkSpecSection.
    return t && name && strcmp(t->m_text.c_str(), name) == 0 ? 0 : -1;
}

int CDContiguousSectionCommand::onStore(CDArgument& argument, CMList& added) {
    return storeSectionNameList(*this, *this, argument, added);
}

// The option survives only if the machine is not 120 and cpu was given with stride. Either failing
// withdraws it with one message and returns 0; only a missing cpu command object is an error.
int CDContiguousSectionCommand::finalize(int, int) {
    if (m_stored != 1) return 0;
    CMMessage& msg = CMMessage::instance();
    // Remembers that message 1000 was given, so that the missing cpu=stride is not reported on top
    // of it for the same option.
    bool ignored = false;
    if (inputMachine() == 120) {
        msg.putMessage(1000, getName());
        ignored = true;
    }
    const CDCpuCommand* cpu = cd_cpuCommand();
    if (!cpu) {
        msg.internalError("0182", "CD/cd_layout", __LINE__, "Cannot to access cpu command instanse",
                          "CDContiguousSectionCommand::finalize()");
        return -1;
    }
    if (cpu->m_stored == 1 && cpu->m_stride) {
        // Even with stride present, the refusal for machine 120 still has to be carried out.
        if (ignored) drop();
        return 0;
    }
    if (!ignored) msg.putMessage(1001, getName(), "cpu=stride");
    drop();
    return 0;
}

void CDContiguousSectionCommand::dump() {
    printf("-- contiguous_sections -- \n");
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next)
        printf("%s \n", static_cast<CDTextItem*>(p->m_data)->m_text.c_str());
    cd_dumpHeading(*this);
}

int CDDataStuffCommand::checkCommand(int form, int process) { return checkWithRules(form, process, kDataStuffRules); }

// Checks the machine first, for any output form, and then the options that conflict with packing.
// A conflict withdraws the option and does not stop the link.
int CDDataStuffCommand::finalize(int form, int) {
    if (m_stored != 1) return 0;
    CMMessage& msg = CMMessage::instance();
    uint16_t machine = inputMachine();
    if (machine == 117 || machine == 120 || machine == 88 || machine == 173) {
        msg.putMessage(1000, getName());
        drop();
        return 0;
    }
    // For these three output forms the option is kept without looking at optimize and memory.
    if (form == CD_FORM_RELOCATE || form == CD_FORM_SECTREL || form == CD_FORM_DOBJ) return 0;
    // Collects the result of both tests, so that a user who gave both conflicting options sees
    // both messages before the option is dropped.
    bool withdraw = false;
    CDCommand* optimize = getCommandByID(CD_CMD_OPTIMIZE);
    // Only m_negated is read, not m_stored, so optimize counts as active unless it is in its
    // negated state.
    if (optimize && optimize->m_negated == 0) {
        msg.putMessage(1002, getName(), optimize->getName());
        withdraw = true;
    }
    CDMemoryCommand* memory = cd_memoryCommand();
    // Level 1 is the setting shown to the user as "low" in the message text.
    if (memory && memory->m_level == 1) {
        CMString text = CMString::format("%s=low", memory->getName());
        msg.putMessage(1002, getName(), text.c_str());
        withdraw = true;
    }
    if (withdraw) drop();
    return 0;
}

// Packs the gaps only if finalize left the option stored, and returns true in either case.
bool CDDataStuffCommand::onStart(OBLinkModel& model) {
    if (m_stored == 1) ob_execDataStuff(model);
    return true;
}

// jump_entries_for_pic: the sections whose position-independent code of the WZ
// family gets a jump-table definition file; other families drop the option.
namespace {
const uint8_t kJumpEntriesRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
}

int CDJumpEntriesForPicCommand::onStore(CDArgument& argument, CMList& added) {
    return storeSectionNameList(*this, *this, argument, added);
}

int CDJumpEntriesForPicCommand::checkCommand(int form, int process) {
    return checkWithRules(form, process, kJumpEntriesRules);
}

int CDJumpEntriesForPicCommand::finalize(int, int) {
    // The reverse of the machine tests above: one machine is accepted and the others lose the
    // option, with a message naming the family it is meant for.
    if (m_stored == 1 && inputMachine() != 173) {
        CMMessage::instance().putMessage(1008, getName(), "WZ");
        drop();
    }
    return 0;
}

void CDJumpEntriesForPicCommand::dump() {
    cd_dumpHeading(*this);
    printf("-- jump_entries_for_pic -- \n");
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        printf("%s \n", static_cast<CDTextItem*>(p->m_data)->m_text.c_str());
    }
}

// Turns the stored names into the m_contiguous mark on the sections of the link. It needs the
// finished section list and changes nothing if the option was withdrawn.
void CDContiguousSectionCommand::checkSpecSection(OBSectionList& sections) {
    if (m_stored != 1) return;
    CMMessage& msg = CMMessage::instance();
    // The sections hold their names as references into this table, so without it patterns could
    // not be compared; the check comes before any section is marked.
    if (!sections.m_names) {
        msg.internalError("0181", "CD/cd_layout", __LINE__, "Cannot to access Internal Table ",
                          "CDContiguousSectionCommand::checkSpecSection()");
        return;
    }
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const char* name = static_cast<CDTextItem*>(p->m_data)->m_text.c_str();
        bool found = false;
        // Only "*" makes a name a pattern. "P*" is tried against each section and may mark
        // several, while a name without it is looked up directly and marks the one section found.
        if (strchr(name, '*')) {
            for (CMPosition s = sections.m_sections.getHeadPosition(); s; s = s->m_next) {
                OBSection* section = OBSectionList::at(s);
                if (!ob_matchSectionPattern(name, sections.m_names->getStringPtr(section->m_name))) continue;
                // Setting the mark again is harmless, so a section may match several of the given
                // names, and each of these then counts as found.
                section->m_contiguous = 1;
                found = true;
            }
        } else if (OBSection* section = OBSectionList::at(sections.findListNoAster(name))) {
            section->m_contiguous = 1;
            found = true;
        }
        // A name that fits no section gives a message but leaves the option and the other names in
        // force.
        if (!found) msg.putMessage(1100, name, getName());
    }
}
