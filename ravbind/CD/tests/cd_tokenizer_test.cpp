// The option value tokenizer and the name and number rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CD/cd_rules.h"
#include "CD/cd_tokenizer.h"
#include "CM/tests/rb_test_util.h"

class CDTokenizerTest : public RBTest {};

namespace {
struct Case {
    const char* text;
    const char* separators;
    const char* pairs;
    int mode;
    bool ok;
    std::vector<std::string> tokens;
};

std::vector<std::string> tokensOf(CDParamTokenizer& t) {
    std::vector<std::string> out;
    while (const char* s = t.getNextToken()) out.push_back(s);
    return out;
}
}  // namespace

TEST_F(CDTokenizerTest, Table) {
    const Case cases[] = {
        {"a,\"b,c\",d", ",", "\"\"", 0, true, {"a", "\"b,c\"", "d"}},
        {"a,b,", ",", nullptr, 0, false, {"a"}},
        {",a", ",", nullptr, 0, false, {}},
        {"a,,b", ",", nullptr, 0, false, {"a"}},
        {" a , b ", ",", nullptr, 0, true, {"a", "b"}},
        {"f = 0-ff", "=", nullptr, 4, true, {"f", " 0-ff"}},
        {"noequals", "=", nullptr, 4, true, {"noequals"}},
        {"a b", ", ", nullptr, 0, true, {"a", "b"}},
        {"a , b", ", ", nullptr, 0, true, {"a", "b"}},
        {"a,b c", ", \t", nullptr, 0, true, {"a", "b", "c"}},
        {"   ", ",", nullptr, 0, false, {}},
        {"", ",", nullptr, 0, true, {}},
        {"lib(m1,m2),x", ",", "()", 0, true, {"lib(m1,m2)", "x"}},
        {"rom=D=R", "=", nullptr, 4, true, {"rom", "D=R"}},
        {"form=", "=", nullptr, 4, false, {}},
        {"=x", "=", nullptr, 4, false, {}},
        {"name = value", " =\t", "\"\"", 4, true, {"name", " value"}},
        {"a-b:c", "-:", nullptr, 2, true, {"a-b", "c"}},
        {"a:b-c", "-:", nullptr, 2, true, {"a:b-c"}},
        {"aXYbXYc", "XY", nullptr, 3, true, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        CDParamTokenizer t;
        EXPECT_EQ(t.tokenize(c.text, c.separators, c.pairs, c.mode) == 1, c.ok) << "'" << c.text << "'";
        EXPECT_EQ(tokensOf(t), c.tokens) << "'" << c.text << "'";
    }
    CDParamTokenizer t;
    EXPECT_EQ(t.tokenize(nullptr, ",", nullptr, 0), 0);
}

TEST_F(CDTokenizerTest, QuoteOpen) {
    CDParamTokenizer t;
    t.setQuotePairs("()\"\"");
    EXPECT_EQ(t.isQuoteOpen("a(b"), 1);
    EXPECT_EQ(t.isQuoteOpen("a(b)"), 0);
    EXPECT_EQ(t.isQuoteOpen("\"x"), 1);
    EXPECT_EQ(t.isQuoteOpen("((a)b)"), 0);
}

TEST_F(CDTokenizerTest, NameRules) {
    for (const char* ok : {"_main", "$x", "%r", ".text"}) EXPECT_TRUE(isSymbolName(ok)) << ok;
    for (const char* bad : {"1abc", "a-b", "a*b", ""}) EXPECT_FALSE(isSymbolName(bad)) << bad;
    EXPECT_FALSE(isSymbolName(nullptr));
    EXPECT_TRUE(isSectionPattern("a*b"));
    EXPECT_TRUE(isSectionPattern("*x"));
    EXPECT_TRUE(isSymbolSignature("f(int, char*)"));
    EXPECT_TRUE(isSymbolSignature("A::f(int&)"));
    EXPECT_FALSE(isSymbolSignature("f(int"));
    EXPECT_FALSE(isSymbolSignature("a)b(c"));
    EXPECT_FALSE(isSymbolSignature("a b"));
}

TEST_F(CDTokenizerTest, NumberRules) {
    CMValue64 v;
    EXPECT_EQ(toAddress("00000000000000001", v), 0);
    EXPECT_EQ(v.m_low, 1u);
    EXPECT_EQ(toAddress("12345678901234567", v), -2);
    EXPECT_EQ(toAddress("0x10", v), -1);
    EXPECT_EQ(toAddress("-FF", v), 0);
    EXPECT_EQ(v.m_sign, 1);
    uint32_t u = 0;
    EXPECT_EQ(toDecimal("12a", u), -1);
    EXPECT_EQ(toDecimal("4294967296", u), -2);
    EXPECT_EQ(toDecimal("4294967295", u), 0);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(toDecimal("-5", u), -1);
    EXPECT_EQ(toBoundedHex("0", u, 0xFFFF, 1), -2);
    EXPECT_EQ(toBoundedHex("10000", u, 0xFFFF, 1), -2);
    EXPECT_EQ(toBoundedHex("FFFF", u, 0xFFFF, 1), 0);
    EXPECT_EQ(u, 0xFFFFu);
    EXPECT_EQ(toBoundedHex("0x10", u, 0xFFFF, 1), -1);
}
