// CMString: comparisons, substrings, wildcard match, trimming and format.
#include <gtest/gtest.h>

#include "CM/cm_string.h"
#include "CM/tests/rb_test_util.h"

class CMStringTest : public RBTest {};

TEST_F(CMStringTest, CompareHandlesEmptyAndNull) {
    CMString empty;
    EXPECT_EQ(empty.compare(""), -1);
    EXPECT_EQ(empty.compare(nullptr), 0);
    CMString abc("abc");
    EXPECT_EQ(abc.compare(nullptr), 1);
    EXPECT_EQ(abc.compare("abc"), 0);
    EXPECT_EQ(abc.compare("abd"), -1);
    EXPECT_EQ(abc.compareN("abx", 2), 0);
    EXPECT_EQ(abc.compareNoCase("ABC"), 0);
    EXPECT_NE(abc.compareNoCase("ABCD"), 0);
}

TEST_F(CMStringTest, WildcardTable) {
    struct Case { const char* text; const char* pattern; bool match; };
    const Case cases[] = {
        {"libc.a", "lib*.a", true}, {"lib.a", "lib*.a", true}, {"libc.b", "lib*.a", false},
        {"anything", "*", true},     {"aXbYc", "a*b*c", true}, {"abc", "a*b*c", true},
        {"abcd", "a*b*c", false},    {"P", "P", true},         {"PX", "P", false},
        {"aab", "*ab", true},        {"abab", "*ab", true},    {"ba", "*ab", false},
    };
    for (const Case& c : cases) {
        CMString s(c.text);
        EXPECT_EQ(s.matchWildcard(c.pattern) == 0, c.match) << c.text << " ~ " << c.pattern;
    }
    CMString none;
    EXPECT_EQ(none.matchWildcard("*"), -1);
}

TEST_F(CMStringTest, SubstringsAndSplit) {
    CMString s("name=value");
    CMString before = s.splitAt('=');
    EXPECT_STREQ(before.c_str(), "name");
    EXPECT_STREQ(s.c_str(), "value");
    CMString t("noequals");
    CMString whole = t.splitAt('=');
    EXPECT_STREQ(whole.c_str(), "noequals");
    EXPECT_TRUE(t.isEmpty());
    CMString x("hello");
    EXPECT_STREQ(x.mid(-3).c_str(), "hello");
    EXPECT_STREQ(x.mid(1, 3).c_str(), "ell");
    EXPECT_STREQ(x.mid(9).c_str(), "");
    EXPECT_STREQ(CMString("abc").right(10).c_str(), "abc");
    EXPECT_STREQ(x.left(0).c_str(), "");
    EXPECT_EQ(x.reverseFind('l'), 3);
    EXPECT_EQ(x.find("ll"), 2);
    EXPECT_EQ(x.find(""), 0);
    EXPECT_EQ(x.charAt(5), 0);
    EXPECT_EQ(x.charAt(-1), 0);
    EXPECT_EQ(x.countChar('l'), 2);
}

TEST_F(CMStringTest, TrimWithCharacter) {
    CMString s("  007");
    s.trimLeft('0');
    EXPECT_STREQ(s.c_str(), "7");
    CMString t("x=== \t");
    t.trimRight('=');
    EXPECT_STREQ(t.c_str(), "x");
    CMString blanks("   ");
    blanks.trim();
    EXPECT_TRUE(blanks.isEmpty());
}

TEST_F(CMStringTest, ConcatenationAndSelfAppend) {
    CMString a("ab");
    a += a;
    EXPECT_STREQ(a.c_str(), "abab");
    CMString b = 'x' + CMString("y") + "z" + 'w';
    EXPECT_STREQ(b.c_str(), "xyzw");
    a = a.c_str() + 1;  // assignment from its own buffer
    EXPECT_STREQ(a.c_str(), "bab");
}

TEST_F(CMStringTest, FormatChecksTheFormat) {
    EXPECT_STREQ(CMString::format("%d-%s", 7, "x").c_str(), "7-x");
    EXPECT_STREQ(CMString::format("%E", 1.0).c_str(), "");
    EXPECT_STREQ(CMString::format("%08x|%5s|%-3c|", 255u, "ab", 'q').c_str(), "000000ff|   ab|q  |");
    EXPECT_STREQ(CMString::format("%*d", 6, 42).c_str(), "    42");
    EXPECT_STREQ(CMString::format("100%%").c_str(), "100%");
}
