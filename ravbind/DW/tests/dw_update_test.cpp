// The debug updates on a real unit: kxc compiles the simulator suite's
// stmts.c with debugging information, the link runs in this process, and
// where the optimizer's passes end the test edits the code as they do (bytes
// deleted, inserted or replaced inside a function, the symbols after the edit
// moved) and reports each edit through DWMain::optDelete, optInsert or
// optChange, or as a code-change record through the object update's debug
// step (oc_update_debug).  llvm-dwarfdump and readelf then decode the output, which must
// agree with its symbol table: every function's entry and FDE span exactly
// its symbol, every line row and location range lies inside a function, the
// address ranges cover the functions, and neither reader warns.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "DW/dw_main.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "platform/process.h"

namespace {
std::string bin() {
    const char* b = std::getenv("KX_BIN");
    return b && *b ? b : KX_BIN_DIR;
}

std::string llvmBin() {
    const char* b = std::getenv("KX_LLVM_BIN");
    return b && *b ? b : "/usr/lib/llvm-14/bin";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program; its status, its output in out and its errors in err.
int run(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Plat_SpawnOptions options;
    options.search_path = false;
    options.child_fds[1] = o;
    options.child_fds[2] = e;
    int status = Plat_Spawn(argv[0], argv.data(), options);
    ::close(o);
    ::close(e);
    return status;
}

struct Function {
    uint32_t value = 0, size = 0;
};

// An edit at an offset from a function's start: kind 0 deletes size bytes,
// 1 inserts them, 2 replaces size bytes by newSize.
struct Edit {
    const char* function;
    uint32_t at;
    int kind;
    uint32_t size, newSize;
};

uint32_t hex(const std::string& s) { return static_cast<uint32_t>(std::stoul(s, nullptr, 16)); }
}  // namespace

class DWUpdateTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        dir = (std::filesystem::temp_directory_path() / ("dw_update_test." + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir + "/tmp");
        setenv("KXC_LIB", bin().c_str(), 1);
        setenv("KXC_TMP", (dir + "/tmp").c_str(), 1);
    }
    uint32_t m_cpumod = ot_testTables().m_cpumod, m_cpulittle = ot_testTables().m_cpulittle;
    void TearDown() override {
        // The optimizer's state of the links stays behind them; the tests
        // after this one start from none.
        in_Init_Opt_Globals(ot_testPassContext());
        ot_testTables().m_cpumod = m_cpumod;
        ot_testTables().m_cpulittle = m_cpulittle;
        std::filesystem::remove_all(dir);
        RBTest::TearDown();
    }
    bool compile(const std::string& source, const std::string& object, const std::vector<std::string>& extra) {
        std::string log = dir + "/kxc.log";
        std::vector<std::string> args = {bin() + "/kxc", "-nologo", "-cpu=kxb", "-optimize=1", "-debug",
                                         "-objectfile=" + object};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(source);
        if (run(args, log, log) == 0) return true;
        ADD_FAILURE() << "kxc " << source << ": " << readFile(log);
        return false;
    }
    // Links stmts with the stub, applying the edits where the passes end.
    bool link(const std::vector<Edit>& edits, const std::string& output, const char* option) {
        std::string obj = dir + "/stmts.obj", stub = dir + "/stub.obj", out = "-output=" + output;
        std::string list = "-list=" + dir + "/p.lis";
        std::vector<const char*> argv = {"ravbind", "-nologo", obj.c_str(), stub.c_str(), "-start=P,C,D,B/1000",
                                         out.c_str(), "-noprelink"};
        if (option) argv.push_back(option);
        // A listing of the symbols keeps the optimizer's records for the
        // edits told through the object update.
        if (m_throughUpdate) {
            argv.push_back(list.c_str());
            argv.push_back("-show=symbol");
        }
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        int started = -1;
        {
            CMMainFrame frame;
            frame.m_afterOptimize = [&](OBLinkModel& model) { apply(model, edits); };
            try {
                started = frame.start(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
            } catch (const RBExit&) {
                started = -1;
            }
            frame.resetForNextLink(false);
        }
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(started, 0) << printed;
        return started == 0;
    }
    // The edits as the optimizer makes them: the symbols of the piece behind
    // an edit move, the edited function changes its size, and the debug
    // tables are told.
    void apply(OBLinkModel& model, const std::vector<Edit>& edits) {
        DWMain& dw = dw_main();
        bool parsed = false;
        for (const Edit& e : edits) {
            CMPosition symbol = nullptr;
            for (CMPosition p = model.m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
                const char* name = OBSymbolList::nameOf(p);
                if (name && std::string(name) == e.function) symbol = p;
            }
            ASSERT_NE(symbol, nullptr) << e.function;
            // A link that does not optimize parses the module on demand, as
            // an edit of a relocated field does.
            if (m_parseModule && !parsed) {
                ASSERT_EQ(dw.expandDwarfTable_Duplicate(symbol), 1);
            }
            parsed = true;
            OBSymbol* s = OBSymbolList::at(symbol);
            CMPosition piece = s->m_piece;
            const OBSectionSub* sub = OBSectionSubList::at(piece);
            uint32_t start = s->m_value - sub->m_address, offset = start + e.at;
            int32_t grow = e.kind == 0 ? -static_cast<int32_t>(e.size)
                           : e.kind == 1 ? static_cast<int32_t>(e.size)
                                         : static_cast<int32_t>(e.newSize) - static_cast<int32_t>(e.size);
            if (m_throughUpdate) {
                // The edit as a code-change record of the function, told by
                // the object update's debug step.
                const SYM_OPT* o = oc_findSymOpt(s);
                ASSERT_NE(o, nullptr) << e.function;
                CODCH c{};
                c.chg_ob_off = offset;
                c.obf_pos = o->objfil_posp;
                c.sym_pos = symbol;
                c.chg_flg = e.kind == 0 ? COD_DEL : e.kind == 1 ? COD_ADD : COD_CHG;
                c.chg_old_sz = e.kind == 1 ? 0 : e.size;
                c.chg_new_sz = e.kind == 0 ? 0 : e.kind == 1 ? e.size : e.newSize;
                oc_updateContext(ot_testTables()).containingFunction = symbol;
                oc_update_debug(ot_testPassContext(), o->objfil_posp, piece, offset, &c, 0);
                EXPECT_EQ(oc_updateContext(ot_testTables()).containingFunction, nullptr)
                    << "the update consumes the containing function";
            } else if (e.kind == 0) {
                dw.optDelete(piece, symbol, start, offset, e.size, 0);
            } else if (e.kind == 1) {
                dw.optInsert(piece, symbol, start, offset, e.size);
            } else {
                dw.optChange(piece, symbol, start, offset, e.size, e.newSize);
            }
            uint32_t at = s->m_value + e.at;
            s->m_size = static_cast<uint32_t>(static_cast<int32_t>(s->m_size) + grow);
            for (CMPosition p = model.m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
                OBSymbol* other = OBSymbolList::at(p);
                if (other != s && other->m_piece.get() == piece && other->type() != STT_SECTION && other->m_value >= at)
                    other->m_value = static_cast<uint32_t>(static_cast<int32_t>(other->m_value) + grow);
            }
        }
    }
    std::string decode(const std::vector<std::string>& args, const char* name) {
        std::string out = dir + "/" + name + ".out", err = dir + "/" + name + ".err";
        EXPECT_EQ(run(args, out, err), 0) << name;
        for (std::string line, text = readFile(err); !text.empty();) {
            size_t n = text.find('\n');
            line = text.substr(0, n);
            text = n == std::string::npos ? "" : text.substr(n + 1);
            if (!line.empty() && line.find("No available targets") == std::string::npos)
                ADD_FAILURE() << name << " warns: " << line;
        }
        return readFile(out);
    }
    // The line rows {address, end of sequence} and location ranges of the
    // last output checked, as addresses.
    std::vector<std::pair<uint32_t, bool>> m_rows;
    std::vector<std::pair<uint32_t, uint32_t>> m_ranges;
    std::map<std::string, Function> m_functions;
    bool m_parseModule = false, m_relocatedLists = false, m_throughUpdate = false;
    // Checks the decoded tables of an output against its symbol table.
    void check(const std::string& output, const std::map<std::string, Function>& expected) {
        m_rows.clear();
        m_ranges.clear();
        std::map<std::string, Function> functions;
        std::smatch m;
        std::istringstream symbols(decode({"/usr/bin/readelf", "-sW", output}, "symbols"));
        std::regex symbol(R"(^\s*\d+:\s+([0-9a-f]+)\s+(\d+)\s+FUNC\s+\S+\s+\S+\s+\S+\s+(\S+))");
        for (std::string line; std::getline(symbols, line);)
            if (std::regex_search(line, m, symbol)) functions[m[3]] = {hex(m[1]), static_cast<uint32_t>(std::stoul(m[2]))};
        for (const auto& [name, f] : expected) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(functions.count(name));
            if (f.size) {
                EXPECT_EQ(functions[name].size, f.size);
            }
        }
        auto inside = [&](uint32_t a, bool end) {
            for (const auto& [name, f] : functions)
                if (f.value <= a && (end ? a <= f.value + f.size : a < f.value + f.size)) return true;
            return false;
        };
        // The entries: each subprogram spans its function.
        std::string info = decode({llvmBin() + "/llvm-dwarfdump", "--debug-info", output}, "info");
        std::regex name(R"re(DW_AT_name\s+\("([^"]+)"\))re"), low(R"(DW_AT_low_pc\s+\(0x([0-9a-f]+)\))"),
            high(R"(DW_AT_high_pc\s+\(0x([0-9a-f]+)\))");
        std::istringstream entries(info);
        std::string tag, current;
        uint32_t lo = 0, cuLow = 0;
        size_t subprograms = 0;
        for (std::string line; std::getline(entries, line);) {
            if (line.find("DW_TAG_") != std::string::npos) {
                tag = line.substr(line.find("DW_TAG_"));
                current.clear();
            }
            if (std::regex_search(line, m, name)) current = m[1];
            if (std::regex_search(line, m, low)) {
                lo = hex(m[1]);
                if (tag.rfind("DW_TAG_compile_unit", 0) == 0 && !cuLow) cuLow = lo;
            }
            if (std::regex_search(line, m, high) && tag.rfind("DW_TAG_subprogram", 0) == 0) {
                auto f = functions.find("_" + current);
                if (f == functions.end() || !expected.count(f->first)) continue;
                SCOPED_TRACE(current);
                ++subprograms;
                EXPECT_EQ(lo, f->second.value);
                EXPECT_EQ(hex(m[1]), f->second.value + f->second.size);
            }
        }
        EXPECT_EQ(subprograms, expected.size());
        // The frames: each FDE spans its function.
        std::istringstream frames(decode({llvmBin() + "/llvm-dwarfdump", "--debug-frame", output}, "frames"));
        std::regex fde(R"(FDE cie=\S+ pc=([0-9a-f]+)\.\.\.([0-9a-f]+))");
        size_t fdes = 0;
        for (std::string line; std::getline(frames, line);) {
            if (!std::regex_search(line, m, fde)) continue;
            uint32_t b = hex(m[1]), e = hex(m[2]);
            for (const auto& [name, f] : functions)
                if (f.value == b && expected.count(name)) {
                    SCOPED_TRACE(name);
                    ++fdes;
                    EXPECT_EQ(e, f.value + f.size);
                }
        }
        EXPECT_EQ(fdes, expected.size());
        // The line rows: instruction starts inside a function; a sequence
        // ends at a function's end.
        std::istringstream lines(decode({llvmBin() + "/llvm-dwarfdump", "--debug-line", output}, "lines"));
        std::regex row(R"(^0x([0-9a-f]+)\s+\d+\s+\d+\s+\d+)");
        size_t rows = 0;
        for (std::string line; std::getline(lines, line);) {
            if (!std::regex_search(line, m, row)) continue;
            uint32_t a = hex(m[1]);
            bool end = line.find("end_sequence") != std::string::npos;
            SCOPED_TRACE(line);
            EXPECT_TRUE(inside(a, end));
            if (!end) {
                EXPECT_EQ(a % 2, 0u);
            }
            m_rows.push_back({a, end});
            ++rows;
        }
        EXPECT_GT(rows, 0u);
        // The location ranges (from the unit's base) lie inside functions.
        std::istringstream locations(decode({llvmBin() + "/llvm-dwarfdump", "--debug-loc", output}, "loc"));
        std::regex range(R"(\(0x([0-9a-f]+), 0x([0-9a-f]+)\))");
        for (std::string line; std::getline(locations, line);) {
            if (!std::regex_search(line, m, range)) continue;
            // Relocated lists hold addresses, the others offsets from the base.
            uint32_t base = m_relocatedLists ? 0 : cuLow;
            uint32_t b = base + hex(m[1]), e = base + hex(m[2]);
            SCOPED_TRACE(line);
            EXPECT_LT(b, e);
            EXPECT_TRUE(inside(b, false) && inside(e, true));
            m_ranges.push_back({b, e});
        }
        m_functions = functions;
        // readelf reads every table without a warning.
        decode({"/usr/bin/readelf", "--debug-dump=info,abbrev,rawline,decodedline,frames,aranges,pubnames,loc", output},
               "readelf");
    }
    std::string dir;
};

TEST_F(DWUpdateTest, EditedCodeKeepsItsDebugTablesInStep) {
    {
        std::ofstream stub(dir + "/stub.c");
        stub << "void put_hex(unsigned int v) { (void)v; }\n";
    }
    // The compiler's own objects with the optimizer's information (location
    // lists relocated) in an optimizing link, and the assembler's objects
    // (lists from the unit's base) in a link that parses them on demand.
    struct Build {
        const char* name;
        std::vector<std::string> kxc;
        const char* link;
        bool parse, relocated, throughUpdate;
    } builds[] = {
        {"optimizing link", {"-goptimize", "-code=machinecode"}, "-optimize", false, true, false},
        {"optimizing link, edits told by the object update", {"-goptimize", "-code=machinecode"}, "-optimize", false,
         true, true},
        {"plain link", {}, nullptr, true, false, false},
    };
    // What each case does to the functions' sizes; the sizes themselves are
    // the compiler's, taken from the unedited link.
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        std::map<std::string, int> growth;
    } cases[] = {
        {"nothing", {}, {{"_find", 0}, {"_classify", 0}, {"_order", 0}, {"_main", 0}}},
        {"delete inside", {{"_classify", 6, 0, 4, 0}}, {{"_find", 0}, {"_classify", -4}, {"_order", 0}, {"_main", 0}}},
        {"insert inside", {{"_find", 4, 1, 6, 0}}, {{"_find", 6}, {"_classify", 0}, {"_order", 0}, {"_main", 0}}},
        {"change grows and shrinks", {{"_order", 8, 2, 2, 6}, {"_main", 20, 2, 6, 2}},
         {{"_find", 0}, {"_classify", 0}, {"_order", 4}, {"_main", -4}}},
        {"edits in every function",
         {{"_find", 10, 0, 2, 0}, {"_classify", 2, 1, 4, 0}, {"_order", 12, 2, 4, 2}, {"_main", 40, 1, 8, 0}},
         {{"_find", -2}, {"_classify", 4}, {"_order", -2}, {"_main", 8}}},
    };
    for (const Build& build : builds) {
    SCOPED_TRACE(build.name);
    ASSERT_TRUE(compile(dir + "/stub.c", dir + "/stub.obj", build.kxc));
    ASSERT_TRUE(compile(std::string(KX_PROGRAMS_DIR) + "/stmts.c", dir + "/stmts.obj", build.kxc));
    m_parseModule = build.parse;
    m_relocatedLists = build.relocated;
    m_throughUpdate = build.throughUpdate;
    std::vector<std::pair<uint32_t, bool>> rows;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    std::map<std::string, Function> functions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output = dir + "/edited.abs";
        ASSERT_TRUE(link(c.edits, output, build.link));
        // The unedited link's sizes come from its symbols; an edited link's
        // are those moved by the case's growth.
        std::map<std::string, Function> sizes;
        for (const auto& [name, grow] : c.growth)
            sizes[name] = {0, c.edits.empty() ? 0u : static_cast<uint32_t>(static_cast<int>(functions[name].size) + grow)};
        check(output, sizes);
        if (c.edits.empty()) {
            rows = m_rows;
            ranges = m_ranges;
            functions = m_functions;
            continue;
        }
        // The rows and ranges of the unedited link, moved by the edits in
        // turn: a row inside deleted code goes, one at the edit stays; a range
        // end inside deleted code comes to its start, and a range that loses
        // all its code goes.
        std::vector<std::pair<uint32_t, bool>> expectRows = rows;
        std::vector<std::pair<uint32_t, uint32_t>> expectRanges = ranges;
        std::map<std::string, Function> at = functions;
        // Only the code of stmts moves: the stub's follows it in a piece of
        // its own, which the test leaves where it is.
        uint32_t stub = functions["_put_hex"].value;
        std::vector<bool> rowMoves, rangeMoves;
        bool stmtsRows = true;
        for (auto [a, end] : rows) {
            rowMoves.push_back(stmtsRows);
            if (end) stmtsRows = false;
        }
        for (auto [b, f] : ranges) rangeMoves.push_back(b < stub);
        for (const Edit& e : c.edits) {
            uint32_t start = at[e.function].value, x = start + e.at;
            uint32_t cut = e.kind == 0 ? e.size : e.kind == 2 && e.newSize < e.size ? e.size - e.newSize : 0;
            uint32_t put = e.kind == 1 ? e.size : e.kind == 2 && e.newSize > e.size ? e.newSize - e.size : 0;
            if (e.kind == 2) x += cut ? e.newSize : e.size;
            auto move = [&](uint32_t v) {
                if (put) return v > x ? v + put : v;
                if (v <= x) return v;
                return v >= x + cut ? v - cut : x;
            };
            std::vector<std::pair<uint32_t, bool>> moved;
            std::vector<bool> movesNow;
            for (size_t k = 0; k < expectRows.size(); ++k) {
                auto [a, end] = expectRows[k];
                if (!rowMoves[k]) {
                    moved.push_back({a, end});
                    movesNow.push_back(false);
                    continue;
                }
                if (cut && !end && a > x && a < x + cut) continue;
                moved.push_back({end && put && a == x ? a + put : move(a), end});
                movesNow.push_back(true);
            }
            expectRows = moved;
            rowMoves = movesNow;
            std::vector<std::pair<uint32_t, uint32_t>> kept;
            std::vector<bool> keptMoves;
            for (size_t k = 0; k < expectRanges.size(); ++k) {
                auto [b, f] = expectRanges[k];
                if (!rangeMoves[k]) {
                    kept.push_back({b, f});
                    keptMoves.push_back(false);
                } else if (move(b) < move(f)) {
                    kept.push_back({move(b), move(f)});
                    keptMoves.push_back(true);
                }
            }
            expectRanges = kept;
            rangeMoves = keptMoves;
            int32_t grow = static_cast<int32_t>(put) - static_cast<int32_t>(cut);
            for (auto& [name, f] : at)
                if (name != e.function && f.value >= start + e.at) f.value = static_cast<uint32_t>(static_cast<int32_t>(f.value) + grow);
        }
        EXPECT_EQ(m_rows.size(), expectRows.size());
        for (size_t k = 0; k < m_rows.size() && k < expectRows.size(); ++k)
            if (m_rows[k] != expectRows[k]) {
                ADD_FAILURE() << "row " << k << " at " << std::hex << m_rows[k].first << " for " << expectRows[k].first
                              << " (unedited " << (k < rows.size() ? rows[k].first : 0) << ")";
                break;
            }
        EXPECT_EQ(m_ranges, expectRanges);
    }
    }
}
