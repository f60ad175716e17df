// Command-line analysis and option lookup.
#include <gtest/gtest.h>

#include "CD/cd_table.h"
#include "CD/tests/cd_test_util.h"

// These tests feed words to the command-line analysis and compare the argument list it leaves in
// the executor. Option names go through the command tree, which accepts an abbreviation as well as
// the full name. The position of a word is its index in the argument list, so the checks address
// results by number. Messages and the banner flag are read after the analysis has run, since both
// depend on the whole line.
class CDCmdlineTest : public CDTest {
protected:
    CDArgument* argument(int index) { return static_cast<CDArgument*>(m_exec->m_arguments.getAtIndex(index)); }
    CDCommand* lookup(const char* word) { return m_exec->m_tree.searchName(word); }
};

TEST_F(CDCmdlineTest, EveryAbbreviationSelectsItsCommand) {
    // The table is the source of the expected answers, so an entry added to it is tested with its
    // abbreviation, its full name and both near misses.
    for (const CDCommandEntry& e : g_cdCommandTable) {
        CMString abbr(e.m_abbreviation);
        CDCommand* c = lookup(abbr.c_str());
        ASSERT_NE(c, nullptr) << e.m_name;
        EXPECT_EQ(c->m_id, e.m_id) << e.m_name;
        EXPECT_EQ(lookup(e.m_name)->m_id, e.m_id) << e.m_name;
        CMString shorter = abbr.left(abbr.getLength() - 1);
        // A one-letter abbreviation such as "t" leaves an empty string here, which is not looked
        // up.
        CDCommand* s = shorter.isEmpty() ? nullptr : lookup(shorter.c_str());
        if (s) {
            EXPECT_NE(s->m_id, e.m_id) << e.m_name;  // one character less is another command or none
        }
        CMString longer = CMString(e.m_name) + "x";
        EXPECT_EQ(lookup(longer.c_str()), nullptr) << e.m_name;
    }
}

TEST_F(CDCmdlineTest, AbbreviationAndNoFormEdgeCases) {
    struct Case { const char* word; int id; };
    const Case cases[] = {
        {"ca", 33}, {"c", -1}, {"me", 13}, {"mem", 48}, {"s9", 23}, {"s", -1}, {"t", 57}, {"sy", 26},
        {"syml", 36}, {"nodebug", 16}, {"nodeb", 16}, {"nodebu", 16}, {"node", -1}, {"nomsg_unused", 15},
        {"nomsg", -1}, {"nom", 13}, {"nomap", 47}, {"noprelink", 46}, {"nolo", 40}, {"formx", -1},
        {"rec", 22}, {"re", -1}, {"noop", 24}, {"noim", 38}, {"noinput", -1},
    };
    // The expected ID -1 means no command; 0 could not serve, because it is the ID of input. "me"
    // gives 13 while "mem" gives 48, so one more letter may lead to a different command.
    for (const Case& c : cases) {
        CDCommand* found = lookup(c.word);
        EXPECT_EQ(found ? static_cast<int>(found->m_id) : -1, c.id) << c.word;
    }
}

TEST_F(CDCmdlineTest, OptionWordsAndFileNames) {
    // The analysis returns 0 although four of the twelve words are refused. A refused word keeps
    // its place with status 0, which is why -NOLO is still found at index 11.
    ASSERT_EQ(analyze({"-FORM=ABS", "--form=abs", "-rom=D=R", "-form=", "a.obj", "lib/x.lib(m1,m2)",
                       "dir/my file.obj", "-input=a.obj", "-end", "-bogus", "x.lib(", "-NOLO"}),
              0);
    EXPECT_EQ(argument(0)->m_commandID, 21);
    EXPECT_STREQ(argument(0)->m_value.c_str(), "ABS");
    EXPECT_EQ(argument(1)->m_commandID, 21);
    // The word is split at its first equals sign only, so -rom=D=R keeps D=R as its value.
    EXPECT_STREQ(argument(2)->m_value.c_str(), "D=R");
    EXPECT_EQ(argument(3)->m_commandID, 21);
    EXPECT_TRUE(argument(3)->m_value.isEmpty());
    EXPECT_STREQ(argument(4)->m_value.c_str(), "a.obj");
    EXPECT_EQ(argument(4)->m_commandID, 0);
    EXPECT_STREQ(argument(5)->m_value.c_str(), "lib/x.lib(m1,m2)");
    // A file name with a blank is put in quotes, because the input option splits an unquoted value
    // at blanks.
    EXPECT_STREQ(argument(6)->m_value.c_str(), "\"dir/my file.obj\"");
    EXPECT_EQ(argument(7)->m_status, 0);
    EXPECT_EQ(argument(8)->m_status, 0);
    EXPECT_EQ(argument(9)->m_status, 0);
    EXPECT_EQ(argument(10)->m_status, 0);
    EXPECT_EQ(argument(11)->m_negated, 1);
    EXPECT_EQ(g_cdBanner, 0);
    EXPECT_EQ(messages(),
              "\n** L2002 (E) Input option cannot be specified on command line\n"
              "** L2001 (E) Option \"end\" cannot be specified on command line\n"
              "** L2000 (E) Invalid option : \"bogus\"\n"
              "** L2011 (E) Invalid parameter specified in option \"input\" : \"x.lib(\"\n");
}

TEST_F(CDCmdlineTest, NoWordPrintsBannerAndUsage) {
    g_cdBanner = 1;
    EXPECT_EQ(analyze({}), -1);
    // Searching backwards from position 0 can match only at the start, so the banner must be the
    // first text printed.
    EXPECT_EQ(m_output.rfind("\nDedoveridu Vuridav Ededov V.10.02.01.000\n", 0), 0u);
    EXPECT_NE(m_output.find("Usage:   ravbind[ {<file name>| <option spec.>}...]\n"), std::string::npos);
    EXPECT_NE(m_output.find("-RTs_file                           Create return address information file\n\n"),
              std::string::npos);
}

TEST_F(CDCmdlineTest, LogoSettlesTheBanner) {
    g_cdBanner = 1;
    // The last of the two words decides, and the banner waits for it: nologo first and logo last
    // still prints.
    analyze({"-nologo", "a.obj", "-logo"});
    EXPECT_EQ(g_cdBanner, 1);
    EXPECT_NE(m_output.find("Dedoveridu Vuridav Ededov V."), std::string::npos);
    analyze({"-logo", "-nolo"});
    EXPECT_EQ(g_cdBanner, 0);
    EXPECT_EQ(m_output, "");
}

TEST_F(CDCmdlineTest, SubcommandFileRecords) {
    write("opts.sub",
          "input \"a b.obj\" ; my objects\n"
          "output=\"x y.abs\"\n"
          "subcommand=other\n"
          "investigate=CD=1\n"
          "nologo\n"
          "bogus\n"
          "end\n");
    g_cdBanner = 1;
    // The name opts finds opts.sub. The option word itself is argument 0, so the records of the
    // file start at index 1.
    ASSERT_EQ(analyze({"-subcommand=opts"}), 0);
    EXPECT_EQ(g_cdBanner, 0);
    EXPECT_STREQ(argument(1)->m_value.c_str(), "\"a b.obj\"");
    EXPECT_EQ(argument(1)->m_fromSubcommand, 1);
    // The record's text ends before the semicolon but keeps the blank in front of it.
    EXPECT_STREQ(argument(1)->m_text.c_str(), "input \"a b.obj\" ");
    // The quotes are gone from the output value, whereas the input value above still has them.
    EXPECT_STREQ(argument(2)->m_value.c_str(), "x y.abs");
    EXPECT_EQ(argument(3)->m_status, 0);  // subcommand inside a subcommand file
    EXPECT_STREQ(argument(4)->m_value.c_str(), "CD=1");
    EXPECT_EQ(messages(),
              "\n** L2003 (E) Subcommand option cannot be specified in subcommand file\n"
              "** L2000 (E) Invalid option : \"bogus\"\n"
              "** L1005 (W) Subcommand file terminated with end option instead of exit option\n");
}
