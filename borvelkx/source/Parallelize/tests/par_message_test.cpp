/*
 * Goes through the parallelizer's numbered texts and checks their form, not their wording. The
 * catalogues are reached through function pointers in small tables, so the same checks run over
 * messages, questions and directives from number 1 to each count, and sets of the texts seen
 * reveal duplicates. Numbers outside those tables must end the program with exit code 11. The
 * words for variable classes and statement kinds behave differently: an unknown number gives a
 * default word.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "Parallelize/par_message.h"
#include "Parallelize/par_records.h"

namespace {

// The length is compared first, because the unsigned subtraction would wrap for a text shorter
// than its ending. The comparison is by bytes, so the multi-byte Japanese marks work too.
bool ends_with(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

/* Each catalogue's texts read as what they are: a message is a sentence of
 * its own in either language, a question asks, a directive is one of its
 * family's, and no two numbers share a text. */
TEST(ParMessageTest, EachCatalogueTextHasItsForm)
{
    struct Catalogue {
        const char* name;
        int32_t count;
        // The second argument picks the language: false for English, true for Japanese.
        const char* (*text)(int32_t, bool);
        const char* english_end;
        const char* japanese_end;
    } const catalogues[] = {
        {"messages", PAR_MESSAGE_COUNT, Par_MessageText, ".", "。"},
        {"pseudo-vector messages", PAR_PV_MESSAGE_COUNT, Par_PvMessageText, ".", "。"},
        {"questions", PAR_QUESTION_COUNT, Par_QuestionText, "?", "？"},
        {"pseudo-vector questions", PAR_PV_QUESTION_COUNT, Par_PvQuestionText, "?", "？"},
    };
    for (const Catalogue& c : catalogues) {
        std::set<std::string> english, japanese;
        for (int32_t n = 1; n <= c.count; ++n) {
            const std::string e = c.text(n, false), j = c.text(n, true);
            // This also catches an empty text, whose first character reads as the null character.
            // The cast is needed because islower is undefined for negative values.
            EXPECT_TRUE(std::islower((unsigned char)e[0])) << c.name << " " << n << ": " << e;
            EXPECT_TRUE(ends_with(e, c.english_end)) << c.name << " " << n << ": " << e;
            EXPECT_TRUE(ends_with(j, c.japanese_end)) << c.name << " " << n << ": " << j;
            EXPECT_NE(e, j) << c.name << " " << n;
            english.insert(e);
            japanese.insert(j);
        }
        // A text used for two numbers enters the set once and leaves it smaller than the count.
        EXPECT_EQ((int32_t)english.size(), c.count) << c.name;
        EXPECT_EQ((int32_t)japanese.size(), c.count) << c.name;
    }
    struct Directives {
        int32_t count;
        const char* (*text)(int32_t);
        const char* word;
    } const directives[] = {{PAR_DIRECTIVE_COUNT, Par_DirectiveText, "POPTION "},
                            {PAR_PV_DIRECTIVE_COUNT, Par_PvDirectiveText, "VOPTION "}};
    for (const Directives& d : directives) {
        std::set<std::string> seen;
        for (int32_t n = 1; n <= d.count; ++n) {
            const std::string t = d.text(n);
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            EXPECT_EQ(t.rfind(d.word, 0), 0u) << n << ": " << t;
            EXPECT_EQ(std::count(t.begin(), t.end(), '('), std::count(t.begin(), t.end(), ')')) << t;
            EXPECT_EQ(std::count(t.begin(), t.end(), '['), std::count(t.begin(), t.end(), ']')) << t;
            seen.insert(t);
        }
        EXPECT_EQ((int32_t)seen.size(), d.count) << d.word;
    }
    /* every name-bearing message has exactly one place for its argument, 15 and 24 the reduction word */
    for (int32_t n = 1; n <= PAR_MESSAGE_COUNT; ++n) {
        const std::string e = Par_MessageText(n, false);
        const bool named = e.find("(name = %s)") != std::string::npos;
        const bool word = n == 15 || n == 24;
        // The numbers with a name are 12 to 14, 20, 22, 23 and 25 to 30. Adding or moving a
        // message means changing this condition as well.
        EXPECT_EQ(named, (n >= 12 && n <= 14) || n == 20 || (n >= 22 && n <= 30 && n != 24)) << n;
        EXPECT_EQ(e.find("%s") != std::string::npos, named || word) << n;
        // The Japanese text must take an argument for the same numbers as the English one, so a
        // caller can pass it without regard to the language.
        EXPECT_EQ(std::string(Par_MessageText(n, true)).find("%s") != std::string::npos, named || word) << n;
    }
}

TEST(ParMessageTest, NumbersOutsideTheTablesAreInternalErrors)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Numbering starts at 1, so 0 is as invalid as a number past the end.
    EXPECT_EXIT(Par_MessageText(0, false), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Par_MessageText(31, true), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Par_QuestionText(8, false), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Par_DirectiveText(26), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Par_PvMessageText(10, false), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Par_PvDirectiveText(0), ::testing::ExitedWithCode(11), "");
}

TEST(ParMessageTest, WordsOfVariableClassesAndStatementKinds)
{
    /* each class has a directive word; a number outside the classes is serial */
    for (int32_t t = 0; t <= 12; ++t) {
        const std::string w = Par_VarTypeName(t);
        // Needed beside the next check, which holds for an empty word as well.
        EXPECT_FALSE(w.empty()) << t;
        EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](char c) { return std::isupper((unsigned char)c) || c == '_'; }))
            << t << ": " << w;
    }
    EXPECT_STREQ(Par_VarTypeName(0), "SERIAL");
    // 13 and -1 lie just outside the classes 0 to 12, one at each end.
    EXPECT_STREQ(Par_VarTypeName(13), "SERIAL");
    EXPECT_STREQ(Par_VarTypeName(-1), "SERIAL");
    // Kinds without a word of their own, here 0 and 3, give OTHER.
    struct Kind {
        uint32_t kind;
        const char* name;
    } kinds[] = {{PAR_STMT_CALL, "CALL"},     {PAR_STMT_LIB_CALL, "LIB_CALL"}, {PAR_STMT_ASSIGNED_GOTO, "ASSIGNED_GOTO"},
                 {PAR_STMT_RETURN, "RETURN"}, {0, "OTHER"},                   {3, "OTHER"}};
    for (const Kind& k : kinds)
        EXPECT_STREQ(Par_StmtKindName(k.kind), k.name) << k.kind;
}

} // namespace
