// The option table is the reader's: no source of the back end outside
// Option/ assigns an option cell.  The cells are the ones the catalogue files
// declare; a pass that needs another setting for a stretch holds a
// StretchSetting or keeps the setting in its own state.  The scan reads the
// sources as text, comments and literals left out; the table of snippets
// shows what it counts as a write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(KX_SOURCE_DIR) / "borvelkx" / "source";

std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/* The cells of the catalogue: opt_<group>_<name> of each KX_OPT and KX_UOPT
 * row (a shared row names a cell of a row of its own). */
std::set<std::string> option_cells(void)
{
    std::set<std::string> cells;
    const auto token = [](const std::string& text, size_t& at) {
        while (at < text.size() && (text[at] == ' ' || text[at] == ','))
            ++at;
        const size_t from = at;
        while (at < text.size() && (std::isalnum((unsigned char)text[at]) || text[at] == '_'))
            ++at;
        return text.substr(from, at - from);
    };
    for (const char* file : {"phase_options.def", "user_options.def"}) {
        const std::string text = read_file(kSource / "Option" / file);
        for (const char* head : {"KX_OPT(", "KX_UOPT("})
            for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at)) {
                at += std::strlen(head);
                const std::string group = token(text, at);
                const std::string name = token(text, at);
                cells.insert("opt_" + group + "_" + name);
            }
    }
    return cells;
}

/* The text with its comments and its string and character literals blanked,
 * lines kept. */
std::string code_of(const std::string& text)
{
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 2, "//") == 0) {
            for (; i < out.size() && out[i] != '\n'; ++i)
                out[i] = ' ';
        } else if (out.compare(i, 2, "/*") == 0) {
            size_t end = out.find("*/", i + 2);
            end = end == std::string::npos ? out.size() : end + 2;
            for (; i < end; ++i)
                if (out[i] != '\n')
                    out[i] = ' ';
            --i;
        } else if (out[i] == '"' || out[i] == '\'') {
            const char quote = out[i];
            for (++i; i < out.size() && out[i] != quote && out[i] != '\n'; ++i) {
                if (out[i] == '\\' && i + 1 < out.size())
                    out[i++] = ' ';
                out[i] = ' ';
            }
        }
    }
    return out;
}

/* The lines (from 1) of the code that assign one of the cells: an
 * assignment, a compound assignment, an increment or a decrement. */
std::vector<int> writes_of(const std::string& text, const std::set<std::string>& cells)
{
    const std::string code = code_of(text);
    const auto word = [&](size_t i) { return i < code.size() && (std::isalnum((unsigned char)code[i]) || code[i] == '_'); };
    const auto skip_blanks = [&](size_t i) {
        while (i < code.size() && std::isspace((unsigned char)code[i]))
            ++i;
        return i;
    };
    std::vector<int> lines;
    for (size_t at = code.find("opt_"); at != std::string::npos; at = code.find("opt_", at + 1)) {
        if (at > 0 && word(at - 1))
            continue;
        size_t end = at;
        while (word(end))
            ++end;
        if (!cells.count(code.substr(at, end - at)))
            continue;
        size_t before = at;
        while (before > 0 && std::isspace((unsigned char)code[before - 1]))
            --before;
        const bool pre = before >= 2 && (code.compare(before - 2, 2, "++") == 0 || code.compare(before - 2, 2, "--") == 0);
        size_t after = skip_blanks(end);
        if (after < code.size() && code[after] == '[') {
            after = code.find(']', after);
            after = skip_blanks(after == std::string::npos ? code.size() : after + 1);
        }
        const std::string op = code.substr(after, 3);
        const bool assigns = (op[0] == '=' && op.compare(0, 2, "==") != 0) ||
                             (op.size() >= 2 && op[1] == '=' && std::strchr("+-*/%&|^", op[0])) ||
                             op == "<<=" || op == ">>=" || op.compare(0, 2, "++") == 0 || op.compare(0, 2, "--") == 0;
        if (pre || assigns)
            lines.push_back(1 + (int)std::count(code.begin(), code.begin() + (std::ptrdiff_t)at, '\n'));
    }
    return lines;
}

TEST(OptionWriters, TheScanFindsTheWritesOfACell)
{
    const std::set<std::string> cells = {"opt_lopt_single_layer", "opt_back_min_page_size"};
    struct Case {
        const char* code;
        int writes;
    } cases[] = {
        {"opt_lopt_single_layer = 1;", 1},
        {"  opt_lopt_single_layer=0;", 1},
        {"opt_back_min_page_size += 2;", 1},
        {"opt_back_min_page_size <<= 1;", 1},
        {"++opt_lopt_single_layer;", 1},
        {"opt_lopt_single_layer--;", 1},
        {"int x = opt_lopt_single_layer;", 0},
        {"if (opt_lopt_single_layer == 1) f();", 0},
        {"if (opt_back_min_page_size <= 2 || opt_back_min_page_size >= 9 || opt_back_min_page_size != 3) f();", 0},
        {"bool opt_regs = false;", 0},
        {"opt_lopt_single_layer_x = 1;", 0},
        {"/* opt_lopt_single_layer = 1; */ g();", 0},
        {"// opt_lopt_single_layer = 1;", 0},
        {"puts(\"opt_lopt_single_layer = 1\");", 0},
        {"a = 1;\nopt_lopt_single_layer = b;\n", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ((int)writes_of(c.code, cells).size(), c.writes) << c.code;
    EXPECT_EQ(writes_of("a = 1;\n\nopt_lopt_single_layer = b;\n", cells), std::vector<int>{3});
}

TEST(OptionWriters, NoSourceOutsideTheOptionsAssignsACell)
{
    const std::set<std::string> cells = option_cells();
    ASSERT_GT(cells.size(), 2000u) << "the catalogue files were not read";
    ASSERT_TRUE(cells.count("opt_lopt_single_layer"));
    std::vector<std::string> found;
    size_t files = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(kSource)) {
        const fs::path rel = fs::relative(e.path(), kSource);
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        if (*rel.begin() == "Option")
            continue;
        bool in_tests = false;
        for (const fs::path& part : rel)
            in_tests = in_tests || part == "tests";
        if (in_tests)
            continue;
        ++files;
        for (int line : writes_of(read_file(e.path()), cells))
            found.push_back(rel.generic_string() + ":" + std::to_string(line));
    }
    EXPECT_GT(files, 1000u);
    std::string list;
    for (const std::string& f : found)
        list += "\n  " + f;
    EXPECT_TRUE(found.empty()) << "option cells assigned outside Option/:" << list;
}

} // namespace
