/*
 * The low-level pass table says for each row which routine does its work, in
 * which file, and whether the row is built or a stand-in.  These are checked
 * against the sources themselves: the file defines the routine, and a
 * stand-in's routine does nothing.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "KXLOPT/MAIN/lopt_main.h"

namespace {

std::string read_source(const std::string& relative)
{
    std::ifstream in(std::string(BV_SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

/* The text with its comments blanked out. */
std::string without_comments(const std::string& s)
{
    std::string out = s;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '/' && out[i + 1] == '*') {
            const size_t e = out.find("*/", i + 2);
            const size_t stop = e == std::string::npos ? out.size() : e + 2;
            for (size_t k = i; k < stop; ++k)
                if (out[k] != '\n')
                    out[k] = ' ';
        } else if (out[i] == '/' && out[i + 1] == '/') {
            for (size_t k = i; k < out.size() && out[k] != '\n'; ++k)
                out[k] = ' ';
        } else if (out[i] == '"') {
            for (++i; i < out.size() && out[i] != '"'; ++i)
                if (out[i] == '\\')
                    ++i;
        }
    }
    return out;
}

/* The body of the file's definition of the routine (a line that begins with
 * its return type and names it, then its braces), or false when the file has
 * none. */
bool definition_body(const std::string& source, const std::string& entry, std::string* body)
{
    const std::string text = without_comments(source);
    const std::regex head("(^|\n)[A-Za-z_][A-Za-z0-9_ :*&<>,]*[ *&]" + entry + "\\s*\\(");
    for (std::sregex_iterator m(text.begin(), text.end(), head), end; m != end; ++m) {
        size_t at = (size_t)(m->position() + m->length());
        int depth = 1;
        while (at < text.size() && depth > 0) {
            if (text[at] == '(')
                ++depth;
            else if (text[at] == ')')
                --depth;
            ++at;
        }
        while (at < text.size() && text[at] != '{' && text[at] != ';')
            ++at;
        if (at >= text.size() || text[at] == ';')
            continue; /* a declaration */
        const size_t open = at;
        depth = 0;
        for (; at < text.size(); ++at) {
            if (text[at] == '{')
                ++depth;
            else if (text[at] == '}' && --depth == 0)
                break;
        }
        *body = text.substr(open + 1, at - open - 1);
        return true;
    }
    return false;
}

/* A body that does nothing: empty, or a return of nothing or of zero. */
bool does_nothing(const std::string& body)
{
    std::string words;
    for (char c : body)
        if (!std::isspace((unsigned char)c))
            words += c;
    return words.empty() || words == "return;" || words == "return0;" || words == "returnfalse;";
}

TEST(LoptStepsTest, EachRowsFileDefinesItsEntryAndAStandInDoesNothing)
{
    const std::set<std::string> statuses = {"built", "stand-in", "other target", "cautious"};
    ASSERT_GT(Lopt_StepCount(), 100);
    int32_t previous = 1;
    for (int32_t i = 0; i < Lopt_StepCount(); ++i) {
        const Lopt_StepFacts row = Lopt_StepFactsOf(i);
        EXPECT_EQ(row.number, previous + 1) << "the rows follow their numbers";
        previous = row.number;
        EXPECT_EQ(statuses.count(row.status), 1u) << row.number;
        const std::string source = read_source(row.file);
        ASSERT_FALSE(source.empty()) << "step " << row.number << ": no file " << row.file;
        std::string body;
        ASSERT_TRUE(definition_body(source, row.entry, &body))
            << "step " << row.number << ": " << row.file << " does not define " << row.entry;
        // A row built in its cautious form keeps an empty body, as a stand-in does.
        if (std::string(row.status) == "stand-in" || std::string(row.status) == "cautious") {
            EXPECT_TRUE(does_nothing(body)) << "step " << row.number << " is " << row.status << ", but " << row.entry
                                            << " does something:" << body;
        }
    }
}

/* The reading of the sources the check above is built on. */
TEST(LoptStepsTest, DefinitionsAreFoundAndTheirBodiesJudged)
{
    const std::string source = "/* void Pass(void) {} in a comment */\n"
                               "void Pass(void);\n"
                               "void Other(void) { Pass(); }\n"
                               "int32_t Pass(void)\n{\n    return 0; /* none */\n}\n"
                               "void Busy(int32_t x) { if (x) { Work(); } }\n";
    struct Case {
        const char* entry;
        bool defined;
        bool nothing;
    } const cases[] = {
        {"Pass", true, true}, {"Other", true, false}, {"Busy", true, false}, {"Work", false, false}, {"Pas", false, false},
    };
    for (const Case& c : cases) {
        std::string body;
        EXPECT_EQ(definition_body(source, c.entry, &body), c.defined) << c.entry;
        if (c.defined) {
            EXPECT_EQ(does_nothing(body), c.nothing) << c.entry << ":" << body;
        }
    }
}

} // namespace
