// The developer items of -investigate that the linker's design names, each
// with the numbers it is asked with: every pair must be asked by the
// linker's code, that is, the item's name (or the routine a component asks
// it through) and the number both stand in one source file outside the
// tests.  A number a caller computes (a table's base plus a pass number) is
// listed by the base it starts from.  An item that does nothing on this
// target goes on the short list below it, with the reason.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {
struct Item {
    const char* name;
    const char* numbers;  // "1-4,10": ranges and single numbers
    const char* askers;   // further routines or constants the item is asked through
};

// clang-format off
const Item kItems[] = {
    {"MultiLink", "1", ""},
    {"LINK_SPEED", "1", ""},
    {"CM", "0,1,2", ""},
    {"FIXED_REGISTER", "1-3", ""},
    {"DW_ERROR_OUT", "0", ""},
    {"CD", "1-3", ""},
    {"BASE_MAP", "1", ""},
    {"CODE_DMP_DEBUG", "1-4", ""},
    {"CPU_STRIDE", "1-5", ""},
    {"CRC", "1,2", ""},
    {"DA", "2", ""},
    // The link's steps ask the debug table dump with the number of their point.
    {"DW", "1-5,10", "dw_dumpTables"},
    {"DWF_DMP", "1-7", ""},
    {"DWF_MRG", "2", ""},
    {"DWI", "1", ""},
    {"DW_ALL", "1", ""}, {"DW_AR", "1", ""}, {"DW_ARA", "1", ""}, {"DW_FR", "1", ""}, {"DW_FRA", "1", ""},
    {"DW_IF", "1", ""}, {"DW_LC", "1", ""}, {"DW_LI", "1", ""}, {"DW_LOC1", "1", ""}, {"DW_PB", "1", ""},
    {"DW_RANGES_EDIT", "1", ""}, {"DW_RL", "1", ""}, {"DW_RL1", "1", ""},
    {"DW_DEL", "1,2", ""},
    {"DW_DUP", "1,2", ""},
    {"DW_LIN", "1-3", ""},
    {"DW_LOC", "0,1", ""},
    {"LOG", "1", ""},
    {"MRG_COUNT", "1", ""},
    {"MRG_SBRNG", "1", ""},
    {"MRG_TIME", "1-4", ""},
    {"IO", "1-3", ""},
    {"IO_REL", "1", ""},
    {"OUT", "1,2", ""},
    {"REL_DEBUG", "4", ""},
    {"LB", "1", ""},
    {"MAP", "1-3", ""},
    {"OB", "1-4", ""},
    {"OBS", "1", ""},
    {"OB_DB", "1", ""}, {"OB_DR", "1", ""}, {"OB_DS", "1", ""}, {"OB_EH", "1", ""}, {"OB_M", "1", ""},
    {"OB_OB", "1", ""}, {"OB_RL", "1", ""}, {"OB_SB", "1", ""}, {"OB_SC", "1", ""}, {"OB_SH", "1", ""},
    {"OB_ST", "1", ""}, {"OB_SY", "1", ""},
    {"OB_VECTMAKE", "1,2", ""},
    {"START", "1", ""},
    {"OC_DUMP", "100,30000-30004,30007,30010,30013-30016,30030,30031", ""},
    {"OPT_BRANCH", "7,31,1000,9997-9999", ""},
    {"OPT_CACHE", "1,2,101-111,200-203,212,213,220-225,230,236,240,242,250,260,261,290-293,500-508", "ca_traced"},
    {"OPT_COMMON", "101,256,10000", ""},
    {"OPT_REGISTER", "1,3,4,8,11,21,31,41,71,72,81,101,102", ""},
    {"OPT_SAME_CODE", "3,4,5,7,17,9998,9999", ""},
    // The set-up and its readers, the pass driver (the table dumps after each
    // pass by their bases 410 to 950), the renaming's rewriters and the
    // optimizer's table listings.
    {"OPT_SETUP",
     "120,170,172,201,314,315,410,700,710,810,834,836,837,840,852,853,870,871,872,880,900,901,910,950,1002,"
     "2002,2003,2005,2006,2100-2102,2113,2121,2126,2201-2203,2205-2214,2216-2220,2224-2238,3000,3010,4000,"
     "5000,9989-9999",
     "in_dumpBlock"},
    {"OPT_SHORT_FORMAT", "0,1,2,10,20,30,40", ""},
    {"OPT_STRING", "9997-9999", ""},
    {"OPT_VARIABLE_ACCESS", "1,2", "kTrace"},
};
// clang-format on

// Items with no effect on this target, each with the reason: none so far.
struct Exempt {
    const char* name;
    unsigned number;
    const char* why;
};
const std::vector<Exempt> kWithoutEffect = {};

std::vector<unsigned> numbersOf(const std::string& text) {
    std::vector<unsigned> out;
    std::stringstream in(text);
    for (std::string piece; std::getline(in, piece, ',');) {
        const size_t dash = piece.find('-');
        const unsigned first = static_cast<unsigned>(std::stoul(piece.substr(0, dash)));
        const unsigned last = dash == std::string::npos ? first : static_cast<unsigned>(std::stoul(piece.substr(dash + 1)));
        for (unsigned n = first; n <= last; ++n) out.push_back(n);
    }
    return out;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// One source file of the linker: its text and the decimal numbers written in
// it (a run of digits that is no part of a name, a hexadecimal number or a
// fraction).
struct Source {
    std::string text;
    std::unordered_set<unsigned long> numbers;
};

Source readSource(const std::string& path) {
    Source s;
    std::ifstream in(path);
    s.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::string& t = s.text;
    auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; };
    for (size_t i = 0; i < t.size();) {
        if (!std::isdigit(static_cast<unsigned char>(t[i])) || (i > 0 && wordChar(t[i - 1]))) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j;
        if ((j == t.size() || !wordChar(t[j])) && j - i < 10) s.numbers.insert(std::stoul(t.substr(i, j - i)));
        i = j;
    }
    return s;
}

// The linker's own sources, without its tests.
const std::vector<Source>& sources() {
    static std::vector<Source> all = [] {
        std::vector<Source> t;
        for (const auto& e : std::filesystem::recursive_directory_iterator(KX_RAVBIND_DIR)) {
            const std::string path = e.path().string();
            if (!e.is_regular_file() || path.find("/tests/") != std::string::npos) continue;
            if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
            t.push_back(readSource(path));
        }
        return t;
    }();
    return all;
}

bool exempt(const std::string& name, unsigned number) {
    for (const Exempt& e : kWithoutEffect)
        if (name == e.name && number == e.number) return true;
    return false;
}
}  // namespace

TEST(CDInvestigateItems, EveryItemIsAskedWithEachOfItsNumbers) {
    ASSERT_GT(sources().size(), 100u) << "no sources under " << KX_RAVBIND_DIR;
    for (const Item& item : kItems) {
        const std::string quoted = std::string("\"") + item.name + "\"";
        std::vector<const Source*> askers;
        for (const Source& s : sources()) {
            bool asks = s.text.find(quoted) != std::string::npos;
            for (const std::string& a : words(item.askers))
                asks = asks || s.text.find(a + "(") != std::string::npos || s.text.find(a + ",") != std::string::npos;
            if (asks) askers.push_back(&s);
        }
        EXPECT_FALSE(askers.empty()) << item.name << ": no code asks for the item";
        for (unsigned n : numbersOf(item.numbers)) {
            if (exempt(item.name, n)) continue;
            bool asked = false;
            for (const Source* s : askers) asked = asked || s->numbers.count(n);
            EXPECT_TRUE(asked) << item.name << " " << n << ": no code that asks for the item names the number";
        }
    }
}

TEST(CDInvestigateItems, ExemptItemsSayWhyAndAreInTheCatalogue) {
    for (const Exempt& e : kWithoutEffect) {
        EXPECT_GT(std::string(e.why).size(), 20u) << e.name << " " << e.number;
        bool listed = false;
        for (const Item& item : kItems)
            if (std::string(item.name) == e.name)
                for (unsigned n : numbersOf(item.numbers)) listed = listed || n == e.number;
        EXPECT_TRUE(listed) << e.name << " " << e.number << " is exempt but not in the catalogue";
    }
}
