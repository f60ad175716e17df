// The generic option class for the options whose own parsing and checks are later
// work: it keeps the value text (and, for list options, the comma-separated items)
// so that every option is accepted on the command line and in subcommand files,
// and the factory that creates the 64 command objects from the option table.
#include <new>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "CD/cd_binary.h"
#include "CD/cd_executor.h"
#include "CD/cd_export.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_rename.h"
#include "CD/cd_strip.h"
#include "CD/cd_start.h"
#include "CD/cd_table.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_message.h"

namespace {
// Shared by options 42 and 58 in cd_createCommand, so a changed entry affects both.
const uint8_t kStackUtlRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 3, 3, 3, 3, 0, 0, 0, 0};

// The shape of each generic option: how its value is taken and whether it has a no form.
struct GenericShape {
    uint32_t m_id;
    // One of the CDGenericCommand shape constants; onStore uses it to decide whether a value is
    // required, refused or split into items.
    int m_shape;
    int m_negatable;
};
// Searched by cd_createCommand only for ids that have no case of their own in its switch. An id
// found in neither place gets no object, so a new generic option needs a row here.
const GenericShape kGenericShapes[] = {
    {9, CDGenericCommand::LIST, 0},
    {16, CDGenericCommand::SWITCH, 1},
    {17, CDGenericCommand::SWITCH, 0},        {19, CDGenericCommand::SWITCH, 1},
};
}  // namespace

// Clears the items, the kept text and the flag before the base class resets its own state, so that
// a list option starts again from nothing instead of appending to old text.
int CDGenericCommand::initialize() {
    removeAllValues();
    m_value.empty();
    m_flag = 0;
    return CDCommand::initialize();
}

// Checks the value against the shape first, then stores it, and marks the option stored last, so a
// refused value returns -1 without reaching markStored. List shapes collect over repeated uses;
// the other shapes keep only the latest value.
int CDGenericCommand::onStore(CDArgument& argument, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    bool list = m_shape == LIST || m_shape == OPTIONAL_LIST;
    // A repeated option that is not a list is reported and the earlier use withdrawn, after which
    // the new value is handled as if it were the first. Lists skip this because a second use adds
    // to them.
    if (m_stored == 1 && !list) {
        msg.putMessage(1007, getName());
        drop();
    }
    const CMString& value = argument.m_value;
    // A switch takes no value. The message shows the name in the form the user wrote, so a negated
    // use is reported under its negated name.
    if (m_shape == SWITCH && !value.isEmpty()) {
        msg.putMessage(2011, argument.m_negated ? getNegatedName() : m_name, value.c_str());
        return -1;
    }
    // OPTIONAL_LIST is left out on purpose of this test: it may come without a value, and then no
    // items are added.
    if ((m_shape == VALUE || m_shape == LIST) && value.isEmpty()) {
        msg.putMessage(2010, getName());
        return -1;
    }
    if (list && !value.isEmpty()) {
        CDParamTokenizer splitter;
        // Commas inside parentheses or double quotes do not split, so "a(b,c),d" gives the two
        // items "a(b,c)" and "d".
        if (!splitter.tokenize(value.c_str(), ",", "()\"\"", CDParamTokenizer::EVERY)) {
            msg.putMessage(2011, getName(), value.c_str());
            return -1;
        }
        while (const char* token = splitter.getNextToken())
            if (!addValue(new (std::nothrow) CDTextItem(token), added)) return -1;
        // Rejoins the text of repeated uses with a comma: "a,b" followed by "c" leaves "a,b,c" in
        // m_value, in step with the three items a, b and c.
        if (!m_value.isEmpty()) m_value += ",";
        m_value += value;
    } else {
        m_value = value;
    }
    // The plain form sets 1 and the negated form 0; markStored is given the same choice in its
    // negated sense.
    m_flag = argument.m_negated ? 0 : 1;
    return markStored(argument.m_negated);
}

void CDGenericCommand::dump() {
    cd_dumpHeading(*this);
    if (!m_value.isEmpty()) printf("\t<%s>\n", m_value.c_str());
}

// Takes the name and abbreviation from the option table and builds the class that belongs to the
// id. The caller gets a new object, or null after a message.
CDCommand* cd_createCommand(uint32_t id) {
    // This must come before the table lookups below, because id is used there as an index without
    // another check; 63 is the last id accepted.
    if (id > 63) {
        CMString reason = CMString::format("Invalid Command ID(%d)", static_cast<int>(id));
        CMMessage::instance().internalError("0000", "cd_cmdln", 91, reason.c_str(), "::createCommand()");
        return nullptr;
    }
    const char* name = g_cdCommandTable[id].m_name;
    const char* abbr = g_cdCommandTable[id].m_abbreviation;
    CDCommand* c = nullptr;
    // Each id has one case, so the order of the cases has no effect. The nothrow form of new makes
    // a failed allocation show up as a null c, which is tested once after the switch.
    switch (id) {
    case 0: c = new (std::nothrow) CDInputCommand(id, name, abbr); break;
    case 1: c = new (std::nothrow) CDLibraryCommand(id, name, abbr); break;
    case 2: c = new (std::nothrow) CDBinaryCommand(id, name, abbr); break;
    case 3: c = new (std::nothrow) CDRenameCommand(id, name, abbr); break;
    case 4: c = new (std::nothrow) CDDeleteCommand(id, name, abbr); break;
    case 5: c = new (std::nothrow) CDDefineCommand(id, name, abbr); break;
    case 7: c = new (std::nothrow) CDExtractCommand(id, name, abbr); break;
    case 9: c = new (std::nothrow) CDStartCommand(id, name, abbr); break;
    case 10: c = new (std::nothrow) CDRomCommand(id, name, abbr); break;
    case 11: c = new (std::nothrow) CDEntryCommand(id, name, abbr); break;
    case 12: c = new (std::nothrow) CDCpuCommand(id, name, abbr); break;
    case 13: c = new (std::nothrow) CDMessageCommand(id, name, abbr); break;
    case 14: c = new (std::nothrow) CDChangeMessageCommand(id, name, abbr); break;
    case 20: c = new (std::nothrow) CDOutputCommand(id, name, abbr); break;
    case 21: c = new (std::nothrow) CDFormCommand(id, name, abbr); break;
    case 24: c = new (std::nothrow) CDOptimizeCommand(id, name, abbr); break;
    case 25: c = new (std::nothrow) CDAbsoluteForbidCommand(id, name, abbr); break;
    case 28: c = new (std::nothrow) CDFunctionForbidCommand(id, name, abbr); break;
    case 33: c = new (std::nothrow) CDCachesizeCommand(id, name, abbr); break;
    case 34: c = new (std::nothrow) CDListCommand(id, name, abbr); break;
    case 39: c = new (std::nothrow) CDSubcommandCommand(id, name, abbr); break;
    case 40: c = new (std::nothrow) CDLogoCommand(id, name, abbr); break;
    case 41: c = new (std::nothrow) CDFsymbolCommand(id, name, abbr); break;
    // Both options are plain switches that differ only in id, name and abbreviation, hence the
    // common case.
    case 42: case 58: c = new (std::nothrow) CDSwitchCommand(id, name, abbr, kStackUtlRules); break;
    case 43: case 44: c = new (std::nothrow) CDEndCommand(id, name, abbr); break;
    case 45: c = new (std::nothrow) CDInvestigateCommand(id, name, abbr); break;
    case 46: c = new (std::nothrow) CDNoprelinkCommand(id, name, abbr); break;
    case 47: c = new (std::nothrow) CDMapCommand(id, name, abbr); break;
    case 48: c = new (std::nothrow) CDMemoryCommand(id, name, abbr); break;
    case 54: c = new (std::nothrow) CDByteCountCommand(id, name, abbr); break;
    case 55: c = new (std::nothrow) CDVectCommand(id, name, abbr); break;
    case 56: c = new (std::nothrow) CDVectnCommand(id, name, abbr); break;
    case 57: c = new (std::nothrow) CDTotalSizeCommand(id, name, abbr); break;
    case 62: c = new (std::nothrow) CDJumpEntriesForPicCommand(id, name, abbr); break;
    case 63: c = new (std::nothrow) CDAlignedSectionCommand(id, name, abbr); break;
    case 51: c = new (std::nothrow) CDDataStuffCommand(id, name, abbr); break;
    case 59: c = new (std::nothrow) CDCrcCommand(id, name, abbr); break;
    case 60: c = new (std::nothrow) CDContiguousSectionCommand(id, name, abbr); break;
    case 18: c = new (std::nothrow) CDStripCommand(id, name, abbr); break;
    case 36: c = new (std::nothrow) CDSymlistCommand(id, name, abbr); break;
    case 37: c = new (std::nothrow) CDExportCommand(id, name, abbr); break;
    case 38: c = new (std::nothrow) CDImportCommand(id, name, abbr); break;
    case 15: c = new (std::nothrow) CDMsgUnusedCommand(id, name, abbr); break;
    case 8:
        c = new (std::nothrow) CDSwitchCommand(id, name, abbr, g_cdHideRules);
        break;
    case 52: c = new (std::nothrow) CDSwitchCommand(id, name, abbr, g_cdRtsFileRules); break;
    case 61: c = new (std::nothrow) CDPaddingCommand(id, name, abbr); break;
    case 6: c = new (std::nothrow) CDReplaceCommand(id, name, abbr); break;
    case 22: c = new (std::nothrow) CDRecordCommand(id, name, abbr); break;
    case 23: c = new (std::nothrow) CDS9Command(id, name, abbr); break;
    // Options 26, 27 and 29 share one class and are told apart only by the last two constructor
    // arguments; keep these in step with the id.
    case 26: c = new (std::nothrow) CDSymbolListForbidCommand(id, name, abbr, 2, false); break;
    case 27: c = new (std::nothrow) CDSymbolListForbidCommand(id, name, abbr, 3, false); break;
    case 29: c = new (std::nothrow) CDSymbolListForbidCommand(id, name, abbr, 6, true); break;
    case 30: c = new (std::nothrow) CDSectionForbidCommand(id, name, abbr); break;
    case 31: c = new (std::nothrow) CDSameSizeCommand(id, name, abbr); break;
    case 32: c = new (std::nothrow) CDProfileCommand(id, name, abbr); break;
    case 35: c = new (std::nothrow) CDShowCommand(id, name, abbr); break;
    case 49: c = new (std::nothrow) CDSpaceCommand(id, name, abbr); break;
    case 50: c = new (std::nothrow) CDSbrCommand(id, name, abbr); break;
    case 53: c = new (std::nothrow) CDPsCheckCommand(id, name, abbr); break;
    default:
        // The shape and the no form come from the table row. If no row has this id, c stays null
        // and the test below reports it.
        for (const GenericShape& s : kGenericShapes)
            if (s.m_id == id) c = new (std::nothrow) CDGenericCommand(id, name, abbr, s.m_shape, s.m_negatable);
        break;
    }
    // Reached with null both when memory ran out and when an id up to 63 has neither a case nor a
    // row in kGenericShapes; the two give the same message.
    if (!c) CMMessage::instance().putMessage(3320);
    return c;
}
