// The options that store a choice for the converter, the librarian, the list file
// and the link-time optimizer: their values as stored, their messages, and what
// the process check leaves of them.
#include <gtest/gtest.h>

#include "CD/tests/cd_test_util.h"
#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_table.h"

// Values are stored one by one into the option commands first, and then whole command lines are
// run to see what the process check keeps. The first test shares one executor across its rows, so
// an earlier row decides whether a later one meets a duplicate. The second builds a new executor
// for each row, because there the combination of words is what counts. Both compare the printed
// messages together with the state left in the command objects.
class CDOptCmdsTest : public CDTest {};

namespace {
// One value for one option, with the expected return value. A result of 0 does not mean silence: a
// list option may refuse one element with an error and still store the others. The message text
// leaves out the line break that comes before the first message.
struct StoreCase {
    int m_id;
    const char* m_value;
    int m_result;
    const char* m_messages;  // "" none
};
}  // namespace

TEST_F(CDOptCmdsTest, ValuesAndTheirMessages) {
    const StoreCase cases[] = {
        {CD_CMD_RECORD, "s2", 0, ""},
        {CD_CMD_RECORD, "S4", -1,
         "** L1007 (W) Duplicate option : \"record\"\n"
         "** L2011 (E) Invalid parameter specified in option \"record\" : \"S4\"\n"},
        {CD_CMD_RECORD, "", -1, "** L2010 (E) Option \"record\" requires parameter\n"},
        {CD_CMD_S9, "1", -1, "** L2011 (E) Invalid parameter specified in option \"s9\" : \"1\"\n"},
        {CD_CMD_SPACE, "-1", -1, "** L2012 (E) Invalid number specified in option \"space\" : \"-1\"\n"},
        {CD_CMD_SPACE, "xyz", -1, "** L2011 (E) Invalid parameter specified in option \"space\" : \"xyz\"\n"},
        {CD_CMD_SPACE, "12345678901234567", -1,
         "** L2012 (E) Invalid number specified in option \"space\" : \"12345678901234567\"\n"},
        {CD_CMD_SAMESIZE, "7", -1, "** L2012 (E) Invalid number specified in option \"samesize\" : \"7\"\n"},
        {CD_CMD_SAMESIZE, "8000", -1, "** L2012 (E) Invalid number specified in option \"samesize\" : \"8000\"\n"},
        {CD_CMD_SAMESIZE, "7FFF", 0, ""},
        {CD_CMD_SBR, "usex", -1, "** L2013 (E) Invalid address value specified in option \"sbr\" : \"usex\"\n"},
        {CD_CMD_SBR, "123456789", -1,
         "** L2013 (E) Invalid address value specified in option \"sbr\" : \"123456789\"\n"},
        {CD_CMD_SBR, "1234", 0, "** L1171 (W) Least significant byte in SBR=\"1234\" ignored\n"},
        {CD_CMD_SYMBOL_FORBID, "_f,f(int,char*),_f,1x", 0,
         "** L1012 (W) Duplicate symbol/section specified in option \"symbol_forbid\" : \"_f\"\n"
         "** L2014 (E) Illegal symbol/section name specified in \"symbol_forbid\" : \"1x\"\n"},
        {CD_CMD_SAMECODE_FORBID, "g,g", 0, ""},
        {CD_CMD_SECTION_FORBID, "P", -1, "** L2011 (E) Invalid parameter specified in option \"section_forbid\" : \"P\"\n"},
        {CD_CMD_SECTION_FORBID, "(P,C),a.obj(D),lib(x)/m.obj(B)", 0, ""},
        {CD_CMD_REPLACE, "lib2(m1,m1),new,lib3(),lib4(m1", 0,
         "** L1011 (W) Duplicate module specified in option \"replace\" : \"m1\"\n"
         "** L2011 (E) Invalid parameter specified in option \"replace\" : \"lib3()\"\n"
         "** L2011 (E) Invalid parameter specified in option \"replace\" : \"lib4(m1\"\n"},
        {CD_CMD_PROFILE, "\"run1\"", 0, ""},
        {CD_CMD_SHOW, "sy,x,t,s", 0, "** L2011 (E) Invalid parameter specified in option \"show\" : \"s\"\n"},
        {CD_CMD_PS_CHECK, "0-ffff", -1, "** L2011 (E) Invalid parameter specified in option \"ps_check\" : \"0-ffff\"\n"},
        {CD_CMD_PS_CHECK, "0-ffff,8000-17fff", -1,
         "** L1103 (W) Invalid address value specified in option \"ps_check\" : \"00008000-0000ffff\"\n"},
        {CD_CMD_PS_CHECK, "0-ffff,,10000-1ffff", -1,
         "** L2011 (E) Invalid parameter specified in option \"ps_check\" : \"0-ffff,,10000-1ffff\"\n"},
        {CD_CMD_PS_CHECK, "0-ffff,10000-1ffff:20000-2ffff,30000-3ffff", 0, ""},
        {CD_CMD_PS_CHECK, "40000-4ffff,50000-5ffff", 0, ""},
    };
    // The order of the rows matters. S4 meets the s2 stored before it and brings the duplicate
    // warning, while the empty record value after it brings none, since the failed S4 no longer
    // counts as given.
    for (const StoreCase& c : cases) {
        // The table is indexed by the command's ID, so its entries have to stay in ID order for
        // the trace to name the right option.
        SCOPED_TRACE(std::string(g_cdCommandTable[c.m_id].m_name) + "=" + c.m_value);
        EXPECT_EQ(store(c.m_id, c.m_value), c.m_result);
        std::string want = *c.m_messages ? std::string("\n") + c.m_messages : "";
        // Reading the messages also empties them, so each row is compared with its own text only.
        EXPECT_EQ(messages(), want);
    }
    EXPECT_EQ(cd_recordCommand()->m_type, -1);  // the failing S4 replaced s2
    // The value is read as hexadecimal. 7FFF is accepted and 8000 refused, which puts the upper
    // limit at 7FFF.
    EXPECT_EQ(cd_samesizeCommand()->m_size, 0x7FFFu);
    // The low byte is cleared with a warning: 1234 is stored as 1200.
    EXPECT_EQ(cd_sbrCommand()->m_address.m_low, 0x1200u);
    EXPECT_EQ(cd_sbrCommand()->m_user, 0u);
    // The comma inside f(int,char*) does not split the name. Of the four elements, the second _f
    // and the illegal 1x are left out, which leaves two.
    EXPECT_EQ(cd_symbolForbidCommand()->m_values.getCount(), 2u);
    EXPECT_EQ(cd_samecodeForbidCommand()->m_values.getCount(), 2u);  // duplicates kept
    CDSectionForbidCommand* sections = cd_sectionForbidCommand();
    // The group (P,C) gives one item for each section, and the two names with a file give one
    // each, so four in all. The bare P refused earlier added nothing.
    ASSERT_EQ(sections->m_values.getCount(), 4u);
    // An empty file name marks a section given without a file. In lib(x)/m.obj(B) only the last
    // parentheses hold the section; the earlier pair stays in the file name, and the slash is
    // stored as a backslash.
    const char* pairs[4][2] = {{"", "P"}, {"", "C"}, {"a.obj", "D"}, {"lib(x)\\m.obj", "B"}};
    CMPosition p = sections->m_values.getHeadPosition();
    // The position moves on with each read, so the pairs have to be listed in the order in which
    // the option value names them.
    for (auto& pair : pairs) {
        const CDSectionForbidItem* item = static_cast<const CDSectionForbidItem*>(sections->m_values.getNext(p));
        EXPECT_STREQ(item->m_file.c_str(), pair[0]);
        EXPECT_STREQ(item->m_section.c_str(), pair[1]);
    }
    CDReplaceCommand* replace = cd_replaceCommand();
    // Only lib2 and new remain. The empty list of lib3 and the unclosed one of lib4 are each
    // reported, but they do not fail the store.
    ASSERT_EQ(replace->m_values.getCount(), 2u);
    p = replace->m_values.getHeadPosition();
    const CDReplaceFile* lib = static_cast<const CDReplaceFile*>(replace->m_values.getNext(p));
    // A name followed by modules gets the extension .lib, and the plain name new gets .obj. The
    // repeated m1 is kept once.
    EXPECT_STREQ(lib->m_file.c_str(), "lib2.lib");
    ASSERT_EQ(lib->m_modules.size(), 1u);
    EXPECT_STREQ(static_cast<const CDReplaceFile*>(replace->m_values.getNext(p))->m_file.c_str(), "new.obj");
    // The quotes are removed before the extension .pro is added.
    EXPECT_STREQ(cd_profileCommand()->m_file.c_str(), "run1.pro");
    // The ambiguous-looking s is refused alone; the items named before it in the same value stay
    // set.
    EXPECT_EQ(cd_showCommand()->m_items, CDShowCommand::SYMBOL | CDShowCommand::XREFERENCE | CDShowCommand::TOTAL_SIZE);
    EXPECT_EQ(cd_psCheckCommand()->m_groups.size(), 3u);  // a later occurrence adds its groups

    // The fill texts of space, and a user SBR.
    const char* fills[][2] = {{"f", "0F"},          {"123", "0123"},         {"12345", "00012345"},
                              {"123456", "00123456"}, {"123456789", "23456789"}, {"ff", "FF"},
                              {"R", "00"},          {"Random", "00"}};
    for (auto& f : fills) {
        SCOPED_TRACE(f[0]);
        EXPECT_EQ(store(CD_CMD_SPACE, f[0]), 0);
        // The digits are filled up with zeros to two, four or eight places: f becomes 0F, 123
        // becomes 0123 and 12345 becomes 00012345. Of nine digits the last eight remain, so
        // 123456789 gives 23456789.
        EXPECT_STREQ(cd_spaceCommand()->m_text.c_str(), f[1]);
        // Mode 2 is the random fill, whose text is 00. The capital R tells its two rows apart from
        // the hexadecimal ones.
        EXPECT_EQ(cd_spaceCommand()->m_mode, f[0][0] == 'R' ? 2 : 1);
        messages();
    }
    // An abbreviation of random is accepted, but a word that runs past its end is not.
    EXPECT_EQ(store(CD_CMD_SPACE, "randomx"), -1);
    // The address stored earlier had left the user flag at 0; the abbreviation Us now sets it. The
    // longer usex was refused above as an address.
    EXPECT_EQ(store(CD_CMD_SBR, "Us"), 0);
    EXPECT_EQ(cd_sbrCommand()->m_user, 1u);
}

// What the process check leaves: the show items by form and process, the record
// type by form, space without a divided output, and the optimizer's options
// without their optimize item.
TEST_F(CDOptCmdsTest, ProcessChecks) {
    // The rows name this one input file, so it is written once before the loop.
    writeElf("rel.obj", 1);
    struct Case {
        std::vector<std::string> m_words;
        const char* m_messages;  // found in the printed text
        // The show items are compared in every row, also where show is not given or is dropped;
        // there the expected value is 0.
        uint16_t m_showItems;
    } cases[] = {
        {{"rel.obj", "-list", "-show=all"}, "", CDShowCommand::SYMBOL | CDShowCommand::REFERENCE |
                                                    CDShowCommand::XREFERENCE | CDShowCommand::TOTAL_SIZE},
        {{"rel.obj", "-list", "-show=section"},
         "** L1002 (W) Option \"show=section\" cannot be combined with option \"form=absolute\"\n"
         "** L2011 (E) Invalid parameter specified in option \"show\" : \"section\"\n",
         0},
        {{"rel.obj", "-list", "-show", "-form=library"}, "", CDShowCommand::SYMBOL | CDShowCommand::SECTION},
        {{"rel.obj", "-list", "-show=sy,vector"},
         "** L1000 (W) Option \"show=vector\" ignored\n", CDShowCommand::SYMBOL},
        {{"rel.obj", "-show"}, "** L1001 (W) Option \"show\" is ineffective without option \"list\"\n", 0},
        {{"rel.obj", "-form=stype", "-record=H32", "-s9"},
         "** L2011 (E) Invalid parameter specified in option \"record\" : \"H32\"\n", 0},
        {{"rel.obj", "-form=hexadecimal", "-s9"},
         "** L1002 (W) Option \"s9\" cannot be combined with option \"form=hexadecimal\"\n", 0},
        {{"rel.obj", "-form=binary", "-record=S2"},
         "** L1002 (W) Option \"record\" cannot be combined with option \"form=binary\"\n", 0},
        {{"rel.obj", "-form=stype", "-space=ff", "-output=a.mot"},
         "** L2006 (E) Option \"space\" is ineffective without option \"output=<file>=<start>-<end> | <section>\"\n",
         0},
        {{"rel.obj", "-nooptimize", "-samesize=10"},
         "** L1002 (W) Option \"samesize\" cannot be combined with option \"nooptimize\"\n", 0},
        {{"rel.obj", "-optimize=branch", "-samecode_forbid=f"},
         "** L1001 (W) Option \"samecode_forbid\" is ineffective without option \"optimize=same_code\"\n", 0},
        {{"rel.obj", "-optimize=branch", "-symbol_forbid=f"},
         "** L1001 (W) Option \"symbol_forbid\" is ineffective without option \"optimize=symbol_delete\"\n", 0},
        {{"rel.obj", "-nooptimize", "-section_forbid=(P)"},
         "** L1002 (W) Option \"section_forbid\" cannot be combined with option \"nooptimize\"\n", 0},
        {{"rel.obj", "-nooptimize", "-profile=p"},
         "** L1002 (W) Option \"profile\" cannot be combined with option \"nooptimize\"\n", 0},
        {{"rel.obj", "-form=relocate", "-sbr=ff00"},
         "** L1002 (W) Option \"sbr\" cannot be combined with option \"form=relocate\"\n", 0},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& w : c.m_words) line += w + " ";
        SCOPED_TRACE(line);
        // A new executor keeps options of the previous row from being seen as duplicates. The old
        // one is deleted first, and the typed accessors used below then read the commands of the
        // new one.
        delete m_exec;
        m_exec = new CDCommandExecutor;
        CMMessage::instance().reset();
        CMMessage::instance().setErrorStop(0);
        // The words themselves pass the analysis in every row. Conflicts between options come up
        // only in the checks that follow it.
        ASSERT_EQ(analyze(c.m_words), 0);
        // The returned process is not compared, because the rows lead to different ones and only
        // their messages and show items matter here.
        next();
        // A link with conversion checks its options once the inputs are known.
        if (m_exec->m_form >= CD_FORM_HEXADECIMAL && m_exec->m_form <= CD_FORM_BINARY)
            m_exec->checkCommandsForConvert(m_exec->m_form, m_exec->m_process);
        std::string printed = m_output + messages();
        // A row with a text needs to find it somewhere in the output, so further messages do no
        // harm. A row with an empty text demands that no message at all was printed.
        if (*c.m_messages) EXPECT_NE(printed.find(c.m_messages), std::string::npos) << "[" << printed << "]";
        else EXPECT_EQ(printed.find("** L"), std::string::npos) << printed;
        EXPECT_EQ(cd_showCommand()->m_items, c.m_showItems);
    }
    // The same-code item on a KX link to an absolute file gives the common-code
    // size 30; a link with conversion to binary gives none.
    for (const char* form : {"absolute", "binary"}) {
        // Without a new executor, the size set for the absolute file would still be there when
        // binary is tested.
        delete m_exec;
        m_exec = new CDCommandExecutor;
        CMMessage::instance().reset();
        CMMessage::instance().setErrorStop(0);
        // No samesize word is given, so a size found afterwards was set by the checks and not by
        // the user.
        ASSERT_EQ(analyze({"rel.obj", "-optimize=same_code", std::string("-form=") + form}), 0);
        next();
        messages();
        EXPECT_EQ(cd_samesizeCommand()->m_size, std::string(form) == "absolute" ? 0x1Eu : 0u) << form;
    }
}
