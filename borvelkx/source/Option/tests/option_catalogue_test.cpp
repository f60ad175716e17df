// The catalogue against the code: every row of phase_options.def is read by a
// phase (its cell is named in a back-end source outside Option/ and the tests),
// or listed in options_without_effect.def with the reason.  A listed row that a
// phase reads is a stale entry.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

/* The rows are literals in constant arrays: a table of some three thousand
 * std::string rows is a constructor and a cleanup per string, which takes the
 * compiler longer than the rest of the test programs' sources together. */
struct CatalogueRow {
    const char* group;
    const char* name;
    const char* cell; /* the name of the cell without the opt_<group>_ prefix */
};

constexpr CatalogueRow kCatalogue[] = {
#define KX_GROUP_BEGIN(g)
#define KX_GROUP_END(g)
#define KX_OPT(g, n, kind, def, help) {#g, #n, #n},
#define KX_OPT_SHARED(g, n, cell, kind, def, help) {#g, #n, #cell},
#include "Option/phase_options.def"
#undef KX_OPT
#undef KX_OPT_SHARED
#undef KX_GROUP_BEGIN
#undef KX_GROUP_END
};

struct ListedRow {
    const char* group;
    const char* name;
    const char* why;
};

constexpr ListedRow kWithoutEffect[] = {
#define KX_NO_EFFECT(g, n, why) {#g, #n, why},
#include "Option/options_without_effect.def"
#undef KX_NO_EFFECT
};

bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

/* The identifiers of one source that begin with opt_, outside comments and
 * literals: a cell named only in a comment or a message is not read. */
void CollectCellNames(const std::string& text, std::set<std::string>& names) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            while (i < n && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (c == '"' || (c == '\'' && (i == 0 || !IsIdentChar(text[i - 1])))) {
            /* a quote after a digit is a digit separator, not a literal */
            ++i;
            while (i < n && text[i] != c && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
            ++i;
        } else if (IsIdentChar(c)) {
            const size_t start = i;
            while (i < n && IsIdentChar(text[i])) ++i;
            if (text.compare(start, 4, "opt_") == 0) names.insert(text.substr(start, i - start));
        } else {
            ++i;
        }
    }
}

const std::set<std::string>& CellsReadByPhases() {
    static const std::set<std::string> names = [] {
        std::set<std::string> found;
        namespace fs = std::filesystem;
        const fs::path root(BV_SOURCE_DIR);
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            const fs::path relative = entry.path().lexically_relative(root);
            if (*relative.begin() == "Option") continue;
            bool test_source = false;
            for (const auto& part : relative)
                if (part == "tests") test_source = true;
            if (test_source) continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h" && ext != ".def" && ext != ".inc") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            CollectCellNames(text.str(), found);
        }
        return found;
    }();
    return names;
}

std::string Key(const std::string& group, const std::string& name) { return group + "," + name; }

TEST(OptionCatalogueTest, CellNamesAreFoundOutsideCommentsAndLiterals) {
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"if (opt_lopt_x) f();", {"opt_lopt_x"}},
        {"int a = opt_md_y + 1'000 * opt_md_z;", {"opt_md_y", "opt_md_z"}},
        {"// opt_lopt_x\n/* opt_lopt_y */ g();", {}},
        {"puts(\"opt_lopt_x \\\" opt_lopt_y\"); c = '\\''; opt_a_b;", {"opt_a_b"}},
        {"xopt_lopt_x = my_opt_lopt_y;", {}},
        {"/* unfinished", {}},
    };
    for (const auto& c : cases) {
        std::set<std::string> names;
        CollectCellNames(c.text, names);
        EXPECT_EQ(names, std::set<std::string>(c.names.begin(), c.names.end())) << c.text;
    }
}

TEST(OptionCatalogueTest, SourcesAreFound) {
    /* a wrong source folder would make every row unread */
    EXPECT_GT(CellsReadByPhases().size(), 1000u);
    EXPECT_TRUE(CellsReadByPhases().count("opt_back_no_retry")) << BV_SOURCE_DIR;
}

TEST(OptionCatalogueTest, EveryRowIsReadOrListed) {
    std::set<std::string> rows;
    for (const CatalogueRow& row : kCatalogue) rows.insert(Key(row.group, row.name));

    std::set<std::string> listed;
    const char* const file = "options_without_effect.def";
    for (const ListedRow& row : kWithoutEffect) {
        const std::string key = Key(row.group, row.name);
        EXPECT_TRUE(rows.count(key)) << file << ": " << key << " is no row of the catalogue";
        EXPECT_TRUE(listed.insert(key).second) << file << ": " << key << " is listed twice";
        EXPECT_FALSE(row.why[0] == '\0') << file << ": " << key << " says no why";
    }

    const std::set<std::string>& read = CellsReadByPhases();
    for (const CatalogueRow& row : kCatalogue) {
        const std::string key = Key(row.group, row.name);
        const bool is_read = read.count(std::string("opt_") + row.group + "_" + row.cell) != 0;
        if (is_read) {
            EXPECT_FALSE(listed.count(key)) << key << " is read by a phase but still listed: remove its entry";
        } else {
            EXPECT_TRUE(listed.count(key)) << key
                                           << " is read by no phase and listed nowhere: read it where it acts, "
                                              "or list it in options_without_effect.def with the reason";
        }
    }
}

} // namespace
