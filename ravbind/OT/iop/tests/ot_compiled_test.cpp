// The records that the $iop readers build from a unit kxc compiles, checked
// against the compiler's own assembly of the same unit: every PC-relative
// load of an address has its MOV record naming its literal, every call through a
// register its call record naming the load of its target, every literal word
// of the pool its literal record, every function its .STACK size, and every
// function's register saves and restores their save and recover records.  The
// link runs in this process (with a list that keeps the optimizer's records)
// over the suite's stmts.c and locals.c and a stub of the output routines.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "CD/cd_executor.h"
#include "CM/tests/rb_test_util.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OT/iop/in_devtb_refinfo.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_access.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_call2.h"
#include "OT/iop/in_cainf_literal.h"
#include "OT/iop/in_cainf_regsave.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_offset_index.h"
#include "OT/iop/in_sni.h"
#include "OT/iop/oc_sni.h"
#include "OT/iop/tests/ot_damage.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_devtb_baseblk.h"
#include "OT/setup/in_devtb_basetbl_vn.h"
#include "OT/setup/in_devtb_branch.h"
#include "OT/setup/oc_check.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "platform/process.h"

namespace {
std::string bin() {
    const char* b = std::getenv("KX_BIN");
    return b && *b ? b : KX_BIN_DIR;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program of this build; its status (output to log).
int run(const std::vector<std::string>& args, const std::string& log) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Plat_SpawnOptions options;
    options.search_path = false;
    options.child_fds[1] = options.child_fds[2] = out;
    int status = Plat_Spawn(argv[0], argv.data(), options);
    ::close(out);
    return status;
}

// What the assembly of a unit says of its code section P.
struct Assembly {
    struct Load {
        uint32_t offset, literal;
        std::string reg;
    };
    struct Call {
        uint32_t offset;
        std::string reg;
        int64_t load;  // offset of the last literal load of the register, -1 none
    };
    std::vector<Load> loads;
    std::vector<Call> calls;
    std::vector<uint32_t> literals;  // .DATA.L words of P
    std::map<uint32_t, bool> addresses;  // of those, the ones that hold a symbol's address
    std::map<std::string, uint32_t> stacks;
    // Per function: the pushes and pops of the stack register (general
    // registers and PR) and the number of calls.
    struct Function {
        uint32_t start = 0;
        std::map<uint32_t, std::string> saves, restores;
        size_t calls = 0;
    };
    std::map<std::string, Function> functions;
};

// Offsets follow the listing: 2 bytes an instruction (every instruction of
// these units is a 16-bit one), the data and reservations by their width.
Assembly readAssembly(const std::string& text) {
    Assembly a;
    std::map<std::string, uint32_t> labels;
    struct Pending {
        uint32_t offset;
        std::string label;
        uint32_t add;
        std::string reg;
    };
    std::vector<Pending> pending;
    std::map<std::string, int64_t> lastLoad;
    std::istringstream in(text);
    std::string line;
    bool code = false;
    uint32_t at = 0;
    std::regex label(R"(^([A-Za-z_$][\w$]*):)"), directive(R"(^\s+(\.[A-Z.]+)\s*(.*))"),
        instruction(R"(^\s+([A-Z][A-Z0-9/.]*)\s*([^;]*))"), stack(R"(^\s+\.STACK\s+(\S+)=(\d+))"),
        load(R"(^L(\d+)(?:\+(\d+))?,(R\d+)\s*$)"), call(R"(^@(R\d+)\s*$)"),
        function(R"(^([A-Za-z_$][\w$]*):\s*; function:)"), save(R"(^(R\d+|PR),@-R15\s*$)"),
        restore(R"(^@R15\+,(R\d+|PR)\s*$)");
    Assembly::Function* current = nullptr;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, stack)) a.stacks[m[1]] = static_cast<uint32_t>(std::stoul(m[2]));
        if (code && std::regex_search(line, m, function)) {
            current = &a.functions[m[1]];
            current->start = at;
        }
        if (std::regex_search(line, m, label)) {
            if (code) labels[m[1]] = at;
            continue;
        }
        if (std::regex_search(line, m, directive)) {
            std::string d = m[1], rest = m[2];
            if (d == ".SECTION") code = rest.rfind("P,", 0) == 0;
            if (!code) continue;
            uint32_t items = static_cast<uint32_t>(1 + std::count(rest.begin(), rest.end(), ','));
            if (d == ".RES.B") at += static_cast<uint32_t>(std::stoul(rest));
            if (d == ".RES.W") at += 2 * static_cast<uint32_t>(std::stoul(rest));
            if (d == ".RES.L") at += 4 * static_cast<uint32_t>(std::stoul(rest));
            if (d == ".DATA.B") at += items;
            if (d == ".DATA.W") at += 2 * items;
            if (d == ".ALIGN") {
                uint32_t align = static_cast<uint32_t>(std::stoul(rest));
                at = (at + align - 1) / align * align;
            }
            if (d == ".DATA.L") {
                a.literals.push_back(at);
                a.addresses[at] = rest.rfind("H'", 0) != 0;
                at += 4 * items;
            }
            continue;
        }
        if (!code || !std::regex_search(line, m, instruction)) continue;
        std::string op = m[1], operands = m[2];
        std::smatch o;
        if (current && (op == "MOV.L" || op == "STS.L") && std::regex_search(operands, o, save))
            current->saves[at] = o[1];
        if (current && (op == "MOV.L" || op == "LDS.L") && std::regex_search(operands, o, restore))
            current->restores[at] = o[1];
        if (current && (op == "JSR" || op == "BSR")) ++current->calls;
        if (op == "MOV.L" && std::regex_search(operands, o, load)) {
            pending.push_back({at, "L" + o[1].str(), o[2].matched ? static_cast<uint32_t>(std::stoul(o[2])) : 0, o[3]});
            lastLoad[o[3]] = at;
        } else if (op == "JSR" && std::regex_search(operands, o, call)) {
            auto l = lastLoad.find(o[1]);
            a.calls.push_back({at, o[1], l == lastLoad.end() ? -1 : l->second});
        }
        at += 2;
    }
    for (const Pending& p : pending) a.loads.push_back({p.offset, labels.at(p.label) + p.add, p.reg});
    return a;
}

class OTCompiledTest : public RBTest {
protected:
    std::string dir;
    void SetUp() override {
        RBTest::SetUp();
        char pattern[] = "/tmp/ot_compiled_XXXXXX";
        const char* t = std::getenv("TEST_TMPDIR");
        std::string base = std::string(t && *t ? t : "/tmp/") + "ot_compiled_XXXXXX";
        std::vector<char> buffer(base.begin(), base.end());
        buffer.push_back(0);
        char* made = ::mkdtemp(buffer.data());
        dir = made ? made : ::mkdtemp(pattern);
        ::setenv("KXC_LIB", bin().c_str(), 1);
        ::setenv("KXC_TMP", dir.c_str(), 1);
    }
    uint32_t m_cpumod = ot_testTables().m_cpumod, m_cpulittle = ot_testTables().m_cpulittle;
    void TearDown() override {
        // The link's optimizer state stays behind it; the tests after this
        // one start from none.
        in_Init_Opt_Globals(ot_testPassContext());
        ot_testTables().m_cpumod = m_cpumod;
        ot_testTables().m_cpulittle = m_cpulittle;
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        RBTest::TearDown();
    }
    // Compiles a program of the suite to its assembly and its object.
    bool compile(const std::string& source, const std::string& stem, const std::vector<std::string>& extra = {}) {
        for (const char* code : {"-code=asmcode", "-code=machinecode"}) {
            std::vector<std::string> args = {bin() + "/kxc", "-nologo", "-cpu=kxb", "-endian=big", "-optimize=1",
                                             "-goptimize", code, "-include=" KX_PROGRAMS_DIR};
            args.insert(args.end(), extra.begin(), extra.end());
            args.push_back("-objectfile=" + dir + "/" + stem + (code[6] == 'a' ? ".src" : ".obj"));
            args.push_back(source);
            if (run(args, dir + "/kxc.log") != 0) {
                ADD_FAILURE() << "kxc " << source << ": " << readFile(dir + "/kxc.log");
                return false;
            }
        }
        return true;
    }
};

// Starts a link in this process (argv ends with a null) with its tables kept
// in frame; what it printed goes to printed, after the queued messages when
// flush is set.  Returns 0 when the link ran, -1 when it ended early.
int startKeptLink(CMMainFrame& frame, const std::vector<const char*>& argv, std::string& printed, bool flush = false) {
    testing::internal::CaptureStdout();
    frame.m_leaveTablesAtExit = true;
    ot_keepLinkRecords(frame);
    int started;
    try {
        started = frame.start(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
    } catch (const RBExit&) {
        started = -1;
    }
    if (flush) CMMessage::instance().flushMessage();
    printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ot_testTables().m_model, frame.m_model) << "the link's records reach the test";
    return started;
}

TEST_F(OTCompiledTest, RecordsOfCompiledUnitsFollowTheirAssembly) {
    {
        std::ofstream stub(dir + "/stub.c");
        stub << "void put_str(const char *s) { (void)s; }\nvoid put_hex(unsigned int v) { (void)v; }\n";
    }
    ASSERT_TRUE(compile(dir + "/stub.c", "stub"));
    for (const char* program : {"stmts", "locals"}) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(compile(std::string(KX_PROGRAMS_DIR) + "/" + program + ".c", program, {"-strict_ansi"}));
        Assembly a = readAssembly(readFile(dir + "/" + program + ".src"));
        ASSERT_FALSE(a.loads.empty());
        ASSERT_FALSE(a.stacks.empty());
        std::string obj = dir + "/" + program + ".obj", stub = dir + "/stub.obj";
        std::string output = "-output=" + dir + "/p.abs", list = "-list=" + dir + "/p.lis";
        std::vector<const char*> argv = {"ravbind", "-nologo", obj.c_str(), stub.c_str(), "-start=P,C,D,R,B/1000",
                                         output.c_str(), "-optimize", list.c_str(), "-show=symbol", "-noprelink",
                                         // Stops before the passes, which would
                                         // free the register records unused.
                                         "-investigate=OPT_SETUP=3000", nullptr};
        testing::internal::CaptureStdout();
        int started;
        {
            CMMainFrame frame;
            // The records stay with the tables of the last link until they are looked at.
            frame.m_leaveTablesAtExit = true;
            ot_keepLinkRecords(frame);
            try {
                started = frame.start(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
            } catch (const RBExit&) {
                started = -1;
            }
            std::string printed = testing::internal::GetCapturedStdout();
            ASSERT_EQ(started, 0) << printed;
            ASSERT_EQ(ot_testTables().m_model, frame.m_model) << "the link's records reach the test";
            OBLinkModel& model = *frame.m_model;
            // The section symbol of each record (taken from one walk of
            // each name's chain) is the one the search finds; both units
            // give pieces of the same names.
            uint32_t named = 0;
            for (CMPosition p = model.m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next)
                for (SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(p)); r; r = r->sub_opt_nexttblp) {
                    EXPECT_EQ(r->sub_opt_secsym_posp, in_Search_OBSecSub_to_OBSymbol(ot_testPassContext(), p, 16));
                    named += r->sub_opt_secsym_posp ? 1 : 0;
                }
            EXPECT_GE(named, 2u);
            // The object file of a piece's offset, from one walk of the files,
            // is the search's: at each object piece's edges and at every
            // relocation.
            const OCPieceOwners owners(model);
            uint32_t owned = 0;
            auto sameOwner = [&](const OBSectionSub* piece, uint32_t offset) {
                CMPosition want = oc_getObfPos_bySubOffset(ot_testTables(), piece, offset, 0, "test");
                EXPECT_EQ(owners.find(piece, offset), want) << "offset " << offset;
                owned += want ? 1 : 0;
            };
            for (CMPosition f = model.m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next)
                for (CMPosition r = OBObjectFileList::at(f)->m_records.getHeadPosition(); r; r = r->m_next) {
                    const auto* part = static_cast<const OBObjectSectionSub*>(r->m_data);
                    const OBSectionSub* piece = OBSectionSubList::at(part->m_piece);
                    for (uint32_t offset : {part->m_offset, part->m_offset + part->m_size - 1,
                                            part->m_offset + part->m_size})
                        sameOwner(piece, offset);
                }
            const OBRelocationList& relocations = *ot_testTables().m_relocations;
            for (uint32_t i = 0; i < relocations.getCount(); ++i)
                sameOwner(OBSectionSubList::at(relocations.get(i).piece()), relocations.get(i).offset());
            EXPECT_GT(owned, relocations.getCount());
            OBObjectFile* unit = OBObjectFileList::at(model.m_objectFiles.m_files.getHeadPosition());
            ASSERT_NE(unit, nullptr);
            CMPosition piecePos = in_Search_OBJECTSecSub_Pos(ot_testPassContext(), unit, "P");
            SCT_SUB_OPT* sub = piecePos ? in_Find_SCT_SUB_OPT(piecePos) : nullptr;
            ASSERT_NE(sub, nullptr);
            std::map<uint32_t, const MOVINF*> movs;
            for (auto* m = static_cast<const MOVINF*>(sub->sub_opt_movtopp); m; m = m->mov_nexttblp)
                movs[m->mov_secoffset] = m;
            std::map<uint32_t, const LITRINF*> literals;
            for (auto* l = static_cast<const LITRINF*>(sub->sub_opt_litrtopp); l; l = l->litr_nexttblp)
                literals[l->litr_secoffset] = l;
            std::map<uint32_t, const JSRINF*> calls;
            for (auto* j = static_cast<const JSRINF*>(sub->sub_opt_jsrtopp); j; j = j->jsr_nexttblp)
                calls[j->jsr_secoffset] = j;
            // The compiler reports the loads of addresses; a load of a plain
            // constant has only its literal's reference count.
            for (const Assembly::Load& l : a.loads) {
                if (!a.addresses[l.literal]) continue;
                auto m = movs.find(l.offset);
                ASSERT_NE(m, movs.end()) << "no MOV record at " << l.offset;
                EXPECT_EQ(m->second->mov_kind, 1) << l.offset;
                ASSERT_NE(m->second->mov_litroffp, nullptr) << l.offset;
                EXPECT_EQ(m->second->mov_litroffp->secoffset, l.literal) << "the load at " << l.offset;
                auto lit = literals.find(l.literal);
                ASSERT_NE(lit, literals.end()) << "no literal record at " << l.literal;
                EXPECT_EQ(lit->second->litr_size4, 1) << l.literal;
            }
            for (uint32_t offset : a.literals)
                EXPECT_NE(literals.find(offset), literals.end()) << "no literal record at " << offset;
            // A literal's cells name the loads of it and a load's the calls
            // and jumps through it, each once, however many came before.
            std::map<const void*, std::multiset<uint32_t>> usersOf, cellsOf;
            uint32_t shared = 0;
            for (const auto& [offset, m] : movs) {
                if (m->mov_litroffp) usersOf[m->mov_litroffp->off_infptr].insert(offset);
                for (const OFFINF_CELL* c = m->mov_jmpoffp; c && cellsOf[m].size() <= calls.size(); c = c->next)
                    cellsOf[m].insert(c->offinfp->secoffset);
            }
            for (const auto& [offset, j] : calls)
                if (j->jsr_movoffp) usersOf[j->jsr_movoffp->off_infptr].insert(offset);
            for (const auto& [offset, l] : literals) {
                for (const OFFINF_CELL* c = l->litr_movoffp; c && cellsOf[l].size() <= movs.size(); c = c->next)
                    cellsOf[l].insert(c->offinfp->secoffset);
                shared += cellsOf[l].size() > 1;
            }
            for (auto& [record, users] : usersOf) EXPECT_EQ(cellsOf[record], users);
            for (auto& [record, cells] : cellsOf) EXPECT_EQ(usersOf[record], cells);
            EXPECT_GT(shared, 0u) << "a literal of two or more loads";
            for (const Assembly::Call& c : a.calls) {
                auto j = calls.find(c.offset);
                ASSERT_NE(j, calls.end()) << "no call record at " << c.offset;
                // Every call of the units loads a function's address: the
                // base tables mark it a function call.
                EXPECT_EQ(j->second->jsr_kind, JSR_JSR | JSR_FUNCTION_CALL) << c.offset;
                EXPECT_EQ(j->second->jsr_kindc, JSR_JSR) << c.offset;
                ASSERT_NE(j->second->jsr_movoffp, nullptr) << "the call at " << c.offset;
                EXPECT_EQ(static_cast<int64_t>(j->second->jsr_movoffp->secoffset), c.load) << "the call at " << c.offset;
            }
            for (const auto& [name, size] : a.stacks) {
                OBSymbolHashSub e = model.m_symbols.findSymbol(1, name.c_str());
                ASSERT_TRUE(e) << name;
                const SYM_OPT* r = oc_findSymOpt(OBSymbolList::at(e.position()));
                ASSERT_TRUE(r && r->persymp && (r->sym_opt_attr & SYM_FUNCTION)) << name;
                EXPECT_EQ(static_cast<const PFUNC_OPT*>(r->persymp)->stacksize, size) << name;
            }
            // Each function's general-register saves are its save list and
            // each exit's restores its recover list; the return register's
            // own instructions are out of the lists but marked as well.
            for (const auto& [name, fn] : a.functions) {
                SCOPED_TRACE(name);
                OBSymbolHashSub e = model.m_symbols.findSymbol(1, name.c_str());
                ASSERT_TRUE(e);
                const SYM_OPT* r = oc_findSymOpt(OBSymbolList::at(e.position()));
                ASSERT_TRUE(r && r->persymp);
                const auto* f = static_cast<const PFUNC_OPT*>(r->persymp);
                const REGSAVE_INF* record = in_Search_RegSave_Inf(ot_testPassContext().reader, e.position());
                ASSERT_NE(record, nullptr);
                size_t callRecords = 0;
                for (const CALL_REGINF* c = record->calltopp; c; c = c->next) ++callRecords;
                EXPECT_EQ(callRecords, fn.calls);
                EXPECT_EQ(record->leaf, fn.calls ? 0u : 1u);
                std::vector<uint32_t> saves, restores, wantSaves, wantRestores;
                for (int i = 0; f->sv_offp && i < f->sv_no; ++i) saves.push_back(static_cast<uint32_t*>(f->sv_offp)[i]);
                for (uint32_t i = 0; f->rc_offp && i < f->rc_no; ++i)
                    restores.push_back(static_cast<uint32_t*>(f->rc_offp)[i]);
                for (const auto& [at, reg] : fn.saves)
                    if (reg != "PR") wantSaves.push_back(at);
                for (const auto& [at, reg] : fn.restores)
                    if (reg != "PR") wantRestores.push_back(at);
                EXPECT_EQ(saves, wantSaves);
                EXPECT_EQ(restores, wantRestores);
                for (const auto* list : {&fn.saves, &fn.restores})
                    for (const auto& [at, reg] : *list) {
                        const OFFINF_KX* o = in_Search_Offtbl_KX(unit, piecePos, at);
                        // A free instruction's record goes once the base
                        // tables are made (its bytes stay in a block); the
                        // first instruction of a block is a label from then on.
                        if (!o) continue;
                        EXPECT_TRUE(o->off_inst_kind & INST_LABEL)
                            << reg << " at " << at << " kind " << o->off_inst_kind;
                    }
            }
            // The run's options and tables go before the next link of this program.
            frame.m_leaveTablesAtExit = false;
            frame.resetForNextLink(false);
        }
    }
}

// What the readers built for the first unit of a link: the offset records
// and literal, MOV and call records of its code piece and each function's
// stack size, save and recover lists and call records, one line each, with
// the function names as given (renamed ones under their old names).
std::string recordsOf(const std::vector<std::string>& args, const std::map<std::string, std::string>& names) {
    std::vector<const char*> argv = {"ravbind"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    std::ostringstream out;
    CMMainFrame frame;
    frame.m_leaveTablesAtExit = true;
    ot_keepLinkRecords(frame);
    int started;
    try {
        started = frame.start(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
    } catch (const RBExit&) {
        started = -1;
    }
    std::string printed = testing::internal::GetCapturedStdout();
    if (started != 0) {
        ADD_FAILURE() << printed;
        frame.m_leaveTablesAtExit = false;
        frame.resetForNextLink(false);
        return "";
    }
    OBLinkModel& model = *frame.m_model;
    OBObjectFile* unit = OBObjectFileList::at(model.m_objectFiles.m_files.getHeadPosition());
    CMPosition piecePos = unit ? in_Search_OBJECTSecSub_Pos(ot_testPassContext(), unit, "P") : nullptr;
    SCT_SUB_OPT* sub = piecePos ? in_Find_SCT_SUB_OPT(piecePos) : nullptr;
    if (!sub) {
        ADD_FAILURE() << "no records of P" << printed;
    } else {
        out << "forbidden " << ((sub->sub_opt_inf & SUBINF_FORBID) != 0) << "\n";
        for (const OFFINF_KX* r = sub->sub_opt_offinftopp; r; r = r->next)
            out << "offset " << r->secoffset << " kind " << r->off_inst_kind << " skip " << int(r->off_skip) << "\n";
        for (auto* m = static_cast<const MOVINF*>(sub->sub_opt_movtopp); m; m = m->mov_nexttblp)
            out << "mov " << m->mov_secoffset << " " << (m->mov_litroffp ? m->mov_litroffp->secoffset : 0) << "\n";
        for (auto* j = static_cast<const JSRINF*>(sub->sub_opt_jsrtopp); j; j = j->jsr_nexttblp)
            out << "jsr " << j->jsr_secoffset << " " << (j->jsr_movoffp ? j->jsr_movoffp->secoffset : 0) << "\n";
    }
    for (const auto& [name, given] : names) {
        OBSymbolHashSub e = model.m_symbols.findSymbol(1, given.c_str());
        const SYM_OPT* r = e ? oc_findSymOpt(OBSymbolList::at(e.position())) : nullptr;
        const auto* f = r ? static_cast<const PFUNC_OPT*>(r->persymp) : nullptr;
        const REGSAVE_INF* saves = e ? in_Search_RegSave_Inf(ot_testPassContext().reader, e.position()) : nullptr;
        out << name << " attr " << (r ? r->sym_opt_attr : 0) << " stack " << (f ? f->stacksize : 0);
        for (int i = 0; f && f->sv_offp && i < f->sv_no; ++i) out << " s" << static_cast<uint32_t*>(f->sv_offp)[i];
        for (uint32_t i = 0; f && f->rc_offp && i < f->rc_no; ++i) out << " r" << static_cast<uint32_t*>(f->rc_offp)[i];
        size_t calls = 0;
        for (const CALL_REGINF* c = saves ? saves->calltopp : nullptr; c; c = c->next) ++calls;
        out << " calls " << calls << (saves ? "" : " no register record") << "\n";
    }
    frame.m_leaveTablesAtExit = false;
    frame.resetForNextLink(false);
    return out.str();
}

// A function renamed by -rename keeps all its records under its new name,
// and so does the code around it; a relocatable output carries the renamed
// information on, and a second link reads the same records from it.
TEST_F(OTCompiledTest, RenamedAndRelinkedUnitsKeepTheirRecords) {
    {
        std::ofstream stub(dir + "/stub.c");
        stub << "void put_str(const char *s) { (void)s; }\nvoid put_hex(unsigned int v) { (void)v; }\n";
    }
    ASSERT_TRUE(compile(dir + "/stub.c", "stub"));
    ASSERT_TRUE(compile(std::string(KX_PROGRAMS_DIR) + "/stmts.c", "stmts", {"-strict_ansi"}));
    std::string obj = dir + "/stmts.obj", stub = dir + "/stub.obj", rel = dir + "/stmts.rel";
    // Linked as the test above links.
    std::vector<std::string> common = {"-nologo", "-start=P,C,D,R,B/1000", "-output=" + dir + "/p.abs", "-optimize",
                                       "-noprelink", "-investigate=OPT_SETUP=3000", "-list=" + dir + "/p.lis", "-show=symbol"};
    auto link = [&](std::vector<std::string> inputs, std::vector<std::string> extra,
                    const std::map<std::string, std::string>& names) {
        inputs.insert(inputs.end(), common.begin(), common.end());
        inputs.insert(inputs.end(), extra.begin(), extra.end());
        return recordsOf(inputs, names);
    };
    const std::map<std::string, std::string> plainNames = {{"_classify", "_classify"}, {"_find", "_find"},
                                                           {"_main", "_main"}};
    const std::map<std::string, std::string> renamedNames = {{"_classify", "_sorter"}, {"_find", "_find"},
                                                             {"_main", "_main"}};
    std::string plain = link({obj, stub}, {}, plainNames);
    ASSERT_NE(plain, "");
    EXPECT_NE(plain.find("forbidden 0"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("no register record"), std::string::npos) << plain;
    EXPECT_EQ(link({obj, stub}, {"-rename=(_classify=_sorter)"}, renamedNames), plain);
    {
        std::vector<const char*> argv = {"ravbind", "-nologo", obj.c_str(), "-form=relocate", "-noprelink", nullptr,
                                         nullptr};
        std::string output = "-output=" + rel;
        argv[5] = output.c_str();
        std::string rename = "-rename=(_classify=_sorter)";
        argv.insert(argv.end() - 1, rename.c_str());
        testing::internal::CaptureStdout();
        CMMainFrame frame;
        int started;
        try {
            started = frame.start(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
        } catch (const RBExit&) {
            started = -1;
        }
        std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(started, 0) << printed;
        frame.resetForNextLink(false);
    }
    EXPECT_EQ(link({rel, stub}, {}, renamedNames), plain);
    // The local symbols that -hide renames in a relocatable output are named
    // so in its information too.
    {
        std::string output = "-output=" + rel;
        std::vector<const char*> argv = {"ravbind", "-nologo", obj.c_str(), "-form=relocate", "-noprelink",
                                         output.c_str(), "-hide", nullptr};
        testing::internal::CaptureStdout();
        CMMainFrame frame;
        int started;
        try {
            started = frame.start(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
        } catch (const RBExit&) {
            started = -1;
        }
        std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(started, 0) << printed;
        frame.resetForNextLink(false);
    }
    EXPECT_NE(readFile(rel).find("$CNCL_"), std::string::npos);
    EXPECT_EQ(link({rel, stub}, {}, plainNames), plain);
    // A library member that the librarian renames, hides or strips links as
    // the plain object does, its information naming the symbols as they are
    // called now.
    auto librarian = [&](std::vector<std::string> args) {
        std::vector<const char*> argv = {"ravbind", "-nologo", "-form=library", "-noprelink"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        CMMainFrame frame;
        int started;
        try {
            started = frame.start(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
        } catch (const RBExit&) {
            started = -1;
        }
        std::string printed = testing::internal::GetCapturedStdout();
        frame.resetForNextLink(false);
        return started == 0 ? std::string() : printed + " (failed)";
    };
    std::string lib = dir + "/a.lib", edited = dir + "/e.lib";
    ASSERT_EQ(librarian({"-output=" + lib, obj}), "");
    const struct {
        const char* edit;
        const std::map<std::string, std::string>* names;
        const char* left;  // a name the member no longer has anywhere
    } edits[] = {{"-rename=(_classify=_sorter)", &renamedNames, "_classify"},
                 {"-hide", &plainNames, nullptr},
                 {"-nodebug", &plainNames, nullptr}};
    for (const auto& c : edits) {
        SCOPED_TRACE(c.edit);
        ASSERT_EQ(librarian({"-library=" + lib, c.edit, "-output=" + edited}), "");
        if (c.left) {
            EXPECT_EQ(readFile(edited).find(c.left), std::string::npos);
        }
        EXPECT_EQ(link({edited + "(stmts)", stub}, {}, *c.names), plain);
        std::remove(edited.c_str());
    }
}

// A reference linked to its definition elsewhere is no non-definition callee;
// a module taken out of the link leaves no symbol and no record behind, and
// the other modules keep theirs.
TEST_F(OTCompiledTest, LinkedCalleesAndRemovedModules) {
    {
        std::ofstream stub(dir + "/stub.c");
        stub << "void put_str(const char *s) { (void)s; }\nvoid put_hex(unsigned int v) { (void)v; }\n";
    }
    ASSERT_TRUE(compile(dir + "/stub.c", "stub"));
    ASSERT_TRUE(compile(std::string(KX_PROGRAMS_DIR) + "/stmts.c", "stmts", {"-strict_ansi"}));
    std::string obj = dir + "/stmts.obj", stub = dir + "/stub.obj", output = "-output=" + dir + "/p.abs",
                list = "-list=" + dir + "/p.lis";
    std::vector<const char*> argv = {"ravbind", "-nologo", obj.c_str(), stub.c_str(), "-start=P,C,D,R,B/1000",
                                     output.c_str(), "-optimize", list.c_str(), "-show=symbol", "-noprelink",
                                     "-investigate=OPT_SETUP=3000", nullptr};
    CMMainFrame frame;
    std::string printed;
    int started = startKeptLink(frame, argv, printed);
    ASSERT_EQ(started, 0) << printed;
    OBLinkModel& model = *frame.m_model;
    CMPosition first = model.m_objectFiles.m_files.getHeadPosition();
    CMPosition stmtsModule = OBObjectFileList::at(first)->m_module;
    CMPosition stubModule = OBObjectFileList::at(first->m_next)->m_module;
    ASSERT_NE(stmtsModule, stubModule);
    const char* name = nullptr;
    CMPosition reference = nullptr;
    for (CMPosition p = model.m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        const OBSymbol* s = OBSymbolList::at(p);
        name = OBSymbolList::nameOf(p);
        if (s->m_module.get() == stmtsModule && s->m_sectionIndex == 0 && name && std::string(name) == "_put_hex")
            reference = p;
    }
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(in_Sym_Call_Attr(0x2800, reference), 0x0400);

    uint32_t modules = model.m_modules.getCount();
    in_Remove_Module(ot_testPassContext(), stubModule);
    EXPECT_EQ(model.m_modules.getCount(), modules - 1);
    for (CMPosition p = model.m_symbols.getList().getHeadPosition(); p; p = p->m_next)
        EXPECT_NE(OBSymbolList::at(p)->m_module.get(), stubModule) << OBSymbolList::nameOf(p);
    EXPECT_FALSE(model.m_symbols.findSymbol(1, "_put_str"));
    OBSymbolHashSub e = model.m_symbols.findSymbol(1, "_main");
    ASSERT_TRUE(e);
    const SYM_OPT* r = oc_findSymOpt(OBSymbolList::at(e.position()));
    ASSERT_TRUE(r && r->persymp);
    frame.m_leaveTablesAtExit = false;
    frame.resetForNextLink(false);
}

// The stack-information records that the passes add: a call is filed under
// the function that holds its offset, in ascending call offset and after the
// calls of its own offset, with a resolved reference's definition as callee;
// without the stack option nothing is made.
TEST_F(OTCompiledTest, StackRecordsOfThePasses) {
    {
        std::ofstream stub(dir + "/stub.c");
        stub << "void put_str(const char *s) { (void)s; }\nvoid put_hex(unsigned int v) { (void)v; }\n";
    }
    ASSERT_TRUE(compile(dir + "/stub.c", "stub"));
    ASSERT_TRUE(compile(std::string(KX_PROGRAMS_DIR) + "/stmts.c", "stmts", {"-strict_ansi"}));
    std::string obj = dir + "/stmts.obj", stub = dir + "/stub.obj", output = "-output=" + dir + "/p.abs",
                list = "-list=" + dir + "/p.lis";
    // The third round reads the block as a PQ link's unit: owner and call
    // entries instead of the stack information records.
    for (int round = 0; round < 3; ++round) {
        const bool stack = round > 0, pq = round == 2;
        SCOPED_TRACE(pq ? "PQ with -stack" : stack ? "with -stack" : "without -stack");
        std::vector<const char*> argv = {"ravbind", "-nologo", obj.c_str(), stub.c_str(), "-start=P,C,D,R,B/1000",
                                         output.c_str(), "-optimize", list.c_str(), "-show=symbol", "-noprelink",
                                         "-investigate=OPT_SETUP=3000", stack ? "-stack" : "-nologo", nullptr};
        CMMainFrame frame;
        std::string printed;
        int started = startKeptLink(frame, argv, printed);
        ASSERT_EQ(started, 0) << printed;
        OBLinkModel& model = *frame.m_model;
        CMPosition file = model.m_objectFiles.m_files.getHeadPosition();
        CMPosition stmtsModule = OBObjectFileList::at(file)->m_module;
        CMPosition reference = nullptr, definition = nullptr;
        for (CMPosition p = model.m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
            const char* name = OBSymbolList::nameOf(p);
            if (!name || std::string(name) != "_put_hex") continue;
            if (OBSymbolList::at(p)->m_module.get() == stmtsModule) reference = p;
            else definition = p;
        }
        ASSERT_TRUE(reference && definition);
        OBSymbolHashSub e = model.m_symbols.findSymbol(1, "_main");
        ASSERT_TRUE(e);
        const OBSymbol* main = OBSymbolList::at(e.position());
        CMPosition piece = main->m_piece.get();
        if (!stack) {
            EXPECT_EQ(oc_SNI_Own_Add(ot_testPassContext().reader, file, piece, e.position(), 0x10), nullptr);
            EXPECT_EQ(oc_SNI_Child_Add(file, piece, reference, main->m_value + 4), nullptr);
        } else {
            // The function's calls as the set-up leaves them are in output
            // terms; the passes file theirs among calls at 0x10 and 0x20.
            auto* f = static_cast<PFUNC_OPT*>(oc_findSymOpt(main)->persymp);
            SNI_CHILD second{}, first{};
            second.sni_child_call_offset = 0x20;
            first.sni_child_call_offset = 0x10;
            first.sni_child_next_p = &second;
            SNI_OWN own{};
            own.sni_own_child_p = &first;
            void* kept = f->sni_own_p;
            f->sni_own_p = &own;
            std::vector<SNI_CHILD*> made;
            for (uint32_t at : {0x18u, 0x20u, 0x04u}) {
                SNI_CHILD* child = oc_SNI_Child_Add(file, piece, reference, main->m_value + at);
                ASSERT_NE(child, nullptr);
                EXPECT_EQ(child->sni_child_sym_pos_p, definition);
                EXPECT_EQ(child->sni_child_attribute, 0x0800);
                EXPECT_EQ(child->sni_child_call_offset, at);
                made.push_back(child);
            }
            std::vector<SNI_CHILD*> order;
            for (SNI_CHILD* c = own.sni_own_child_p; c; c = c->sni_child_next_p) order.push_back(c);
            EXPECT_EQ(order, (std::vector<SNI_CHILD*>{made[2], &first, made[0], &second, made[1]}));
            for (SNI_CHILD* c : made) std::free(c);
            f->sni_own_p = kept;
            SNI_OWN* added = oc_SNI_Own_Add(ot_testPassContext().reader, file, piece, e.position(), 0x10);
            ASSERT_NE(added, nullptr);
            EXPECT_EQ(in_SNI_OWN_Tail(ot_testPassContext().reader), added);
            EXPECT_EQ(added->sni_own_attribute, 0x10);
            // Another link's reader files the functions of its passes on a
            // list of its own, and its release leaves this link's list.
            INReaderState other;
            SNI_OWN* elsewhere = oc_SNI_Own_Add(other, file, piece, e.position(), 0);
            ASSERT_NE(elsewhere, nullptr);
            EXPECT_EQ(in_SNI_OWN_Head(other), elsewhere);
            EXPECT_EQ(in_SNI_OWN_Tail(other), elsewhere);
            EXPECT_EQ(in_SNI_OWN_Tail(ot_testPassContext().reader), added);
            in_Free_SNI_OWN_List(other);
            EXPECT_EQ(in_SNI_OWN_Head(other), nullptr);
            EXPECT_EQ(in_SNI_OWN_Tail(ot_testPassContext().reader), added);
        }
        frame.m_leaveTablesAtExit = false;
        frame.resetForNextLink(false);
    }
}

// A function whose stack size reaches its definition through a reference is
// written after the readers' functions with the larger known size, its own
// name and its module's, no calls, and the byte 0x80 that says no
// information of its own.
TEST_F(OTCompiledTest, ReferenceChainFunctionsInTheStackFile) {
    {
        std::ofstream stub(dir + "/stub.c");
        stub << "void put_str(const char *s) { (void)s; }\nvoid put_hex(unsigned int v) { (void)v; }\n";
    }
    ASSERT_TRUE(compile(dir + "/stub.c", "stub"));
    ASSERT_TRUE(compile(std::string(KX_PROGRAMS_DIR) + "/stmts.c", "stmts", {"-strict_ansi"}));
    std::string obj = dir + "/stmts.obj", stub = dir + "/stub.obj", output = "-output=" + dir + "/p.abs",
                list = "-list=" + dir + "/p.lis";
    std::vector<const char*> argv = {"ravbind", "-nologo", obj.c_str(), stub.c_str(), "-start=P,C,D,R,B/1000",
                                     output.c_str(), "-optimize", list.c_str(), "-show=symbol", "-noprelink",
                                     "-investigate=OPT_SETUP=3000", "-stack", nullptr};
    CMMainFrame frame;
    std::string printed;
    int started = startKeptLink(frame, argv, printed);
    ASSERT_EQ(started, 0) << printed;
    OBLinkModel& model = *frame.m_model;
    OBSymbolHashSub e = model.m_symbols.findSymbol(1, "_put_str");
    ASSERT_TRUE(e);
    in_SNI_Add_RefChain(ot_testTables(), e.position(), 0x20);
    in_SNI_Add_RefChain(ot_testTables(), e.position(), 0x30);
    in_SNI_Add_RefChain(ot_testTables(), e.position(), 0xFFFFFFFFu);
    in_SNI_All_Edit_Control(ot_testPassContext());
    in_SNI_All_Outp_Control(ot_testPassContext());
    EXPECT_EQ(in_SNI_RefChain_Head(ot_testTables()), nullptr);
    ASSERT_TRUE(in_SNI_Write_File(ot_testPassContext().reader));
    std::string sni = readFile(dir + "/p.sni");
    auto get4 = [&](size_t at) {
        return uint32_t(uint8_t(sni[at])) | uint32_t(uint8_t(sni[at + 1])) << 8 | uint32_t(uint8_t(sni[at + 2])) << 16 |
               uint32_t(uint8_t(sni[at + 3])) << 24;
    };
    ASSERT_GT(sni.size(), 16u);
    uint32_t table = get4(8);
    std::map<uint8_t, std::pair<uint32_t, uint32_t>> blocks;
    for (int i = 0; i < 6; ++i) blocks[uint8_t(sni[table + 12 * i + 1])] = {get4(table + 12 * i + 4), get4(table + 12 * i + 8)};
    auto [names, namesSize] = blocks[1];
    auto nameAt = [&](uint32_t offset) { return offset < namesSize ? std::string(sni.c_str() + names + offset) : ""; };
    auto [functions, functionsSize] = blocks[80];
    std::vector<std::string> order;
    uint32_t stack = 0, flags = 0, calls = 1, module = 0;
    for (uint32_t at = functions; at < functions + functionsSize;) {
        std::string name = nameAt(get4(at));
        order.push_back(name);
        uint32_t count = get4(at + 28);
        if (name == "_put_str") {
            stack = get4(at + 16);
            flags = uint8_t(sni[at + 25]);
            calls = count;
            module = get4(at + 8);
        }
        at += 32 + 28 * count;
    }
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), "_put_str");
    EXPECT_EQ(stack, 0x30u);
    EXPECT_EQ(flags, 0x80u);
    EXPECT_EQ(calls, 0u);
    const OBModule* m = OBModuleList::at(OBSymbolList::at(e.position())->m_module.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(nameAt(module), std::string(m->m_name.c_str()));
    frame.m_leaveTablesAtExit = false;
    frame.resetForNextLink(false);
}

// The stack file's name block holds exactly the names whose offsets were handed
// out: a table that holds more than they reach ends the run in 8040, and no
// file is held.
TEST_F(OTCompiledTest, StackFileNamesMatchTheOffsetsHandedOut) {
    {
        std::ofstream stub(dir + "/stub.c");
        stub << "void put_str(const char *s) { (void)s; }\nvoid put_hex(unsigned int v) { (void)v; }\n";
    }
    ASSERT_TRUE(compile(dir + "/stub.c", "stub"));
    ASSERT_TRUE(compile(std::string(KX_PROGRAMS_DIR) + "/stmts.c", "stmts", {"-strict_ansi"}));
    std::string obj = dir + "/stmts.obj", stub = dir + "/stub.obj", output = "-output=" + dir + "/p.abs";
    std::vector<const char*> argv = {"ravbind",      "-nologo",   obj.c_str(),  stub.c_str(), "-start=P,C,D,R,B/1000",
                                     output.c_str(), "-optimize", "-noprelink", "-stack",     nullptr};
    CMMainFrame frame;
    std::string printed;
    ASSERT_EQ(startKeptLink(frame, argv, printed), 0) << printed;
    INReaderState& st = ot_testPassContext().reader;
    in_SNI_All_Edit_Control(ot_testPassContext());
    ASSERT_EQ(st.m_sniNames.size(), st.m_sniNamesEnd);
    // A name that no offset points at: a single byte, so that the block's
    // padding to four would hide it from a check of the written size.
    st.m_sniNames.push_back(0);
    auto [out, ended] = runCaptured([] { in_SNI_All_Outp_Control(ot_testPassContext()); });
    EXPECT_TRUE(ended);
    EXPECT_NE(out.find("(8040)"), std::string::npos) << out;
    EXPECT_NE(out.find("in_SNI_All_Outp_Control"), std::string::npos) << out;
    EXPECT_FALSE(st.m_sniFileHeld);
    EXPECT_TRUE(st.m_sniNames.empty());
    frame.m_leaveTablesAtExit = false;
    frame.resetForNextLink(false);
}
}  // namespace

namespace {
// The marks the set-up leaves on a link of stmts.c and a stub: the forbid and
// information bits of the named functions' records and the information bits
// of each unit's records of P (stmts first).
struct Marks {
    std::map<std::string, std::pair<uint16_t, uint8_t>> symbols;
    std::vector<int> pieces;
    std::string printed;
    bool linked = false;
};

Marks marksOf(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"ravbind"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    Marks marks;
    testing::internal::CaptureStdout();
    CMMainFrame frame;
    frame.m_leaveTablesAtExit = true;
    ot_keepLinkRecords(frame);
    int started;
    try {
        started = frame.start(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
    } catch (const RBExit&) {
        started = -1;
    }
    CMMessage::instance().flushMessage();
    marks.printed = testing::internal::GetCapturedStdout();
    marks.linked = started == 0;
    OBLinkModel& model = *frame.m_model;
    if (marks.linked) {
        for (const char* name : {"_find", "_classify", "_order", "_main", "_put_str", "_put_hex", "_sorted"}) {
            OBSymbolHashSub e = model.m_symbols.findSymbol(1, name);
            for (; e; e = e.next()) {
                const OBSymbol* s = OBSymbolList::at(e.position());
                const SYM_OPT* r = oc_findSymOpt(s);
                if (r && s->m_sectionIndex != 0) marks.symbols[name] = {r->sym_opt_forbid, r->sym_opt_inf};
            }
        }
        for (CMPosition f = model.m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next) {
            CMPosition piecePos = in_Search_OBJECTSecSub_Pos(ot_testPassContext(), OBObjectFileList::at(f), "P");
            SCT_SUB_OPT* sub = piecePos ? in_Find_SCT_SUB_OPT(piecePos) : nullptr;
            marks.pieces.push_back(sub ? sub->sub_opt_inf & (SUBINF_FORBID | SUBINF_ENTRY_INSIDE) : -1);
        }
    }
    frame.m_leaveTablesAtExit = false;
    frame.resetForNextLink(false);
    return marks;
}
}  // namespace

// The forbid options put their own bit on the definition they name, the
// linker's own renames forbid everything, and the entry point forbids what
// lies before it in a unit with full information: the functions before the
// entry get every bit, the entry symbol only the deletion bit and the
// start-up mark, a piece wholly before the entry is forbidden and the piece
// that holds the entry inside it is marked so.  A name that no global symbol
// has is message 2133 and ends the link.
TEST_F(OTCompiledTest, ForbidAndEntryMarks) {
    {
        std::ofstream stub(dir + "/stub.c");
        stub << "void put_str(const char *s) { (void)s; }\nvoid put_hex(unsigned int v) { (void)v; }\n";
    }
    ASSERT_TRUE(compile(dir + "/stub.c", "stub"));
    ASSERT_TRUE(compile(std::string(KX_PROGRAMS_DIR) + "/stmts.c", "stmts", {"-strict_ansi"}));
    const std::vector<std::string> base = {"-nologo", dir + "/stmts.obj", dir + "/stub.obj", "-start=P,C,D,R,B/1000",
                                           "-output=" + dir + "/p.abs", "-noprelink", "-investigate=OPT_SETUP=3000",
                                           // A listing of the symbols keeps the records past the link.
                                           "-list=" + dir + "/p.lis", "-show=symbol"};
    using Bits = std::map<std::string, std::pair<uint16_t, uint8_t>>;
    const uint16_t all = SYM_ALL_FORBID;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        Bits symbols;  // the names checked, with their forbid and information bits
        std::vector<int> pieces;
    } cases[] = {
        {"no forbid option, no entry", {"-optimize"}, {{"_order", {0, 0}}, {"_main", {0, 0}}}, {0, 0}},
        {"symbol_forbid", {"-optimize", "-symbol_forbid=_order"}, {{"_order", {SYM_DEL_FORBID, 0}}, {"_main", {0, 0}}}, {0, 0}},
        {"samecode_forbid", {"-optimize", "-samecode_forbid=_order"}, {{"_order", {SYM_SAM_FORBID, 0}}}, {0, 0}},
        {"two options on one name", {"-optimize", "-symbol_forbid=_order", "-samecode_forbid=_main,_order"},
         {{"_order", {SYM_DEL_FORBID | SYM_SAM_FORBID, 0}}, {"_main", {SYM_SAM_FORBID, 0}}}, {0, 0}},
        {"renamed by the linker", {"-optimize", "-rename=(_order=_sorted)"}, {{"_sorted", {all, 0}}}, {0, 0}},
        {"entry inside stmts",
         {"-optimize", "-entry=_classify"},
         {{"_find", {all, 0}}, {"_classify", {SYM_DEL_FORBID, SYM_STATUP}}, {"_order", {0, 0}}, {"_put_str", {0, 0}}},
         {SUBINF_ENTRY_INSIDE, 0}},
        {"entry inside the stub",
         {"-optimize", "-entry=_put_hex"},
         {{"_main", {0, 0}}, {"_put_str", {all, 0}}, {"_put_hex", {SYM_DEL_FORBID, SYM_STATUP}}},
         // stmts's pool names the entry: its section P is forbidden as well.
         {SUBINF_FORBID, SUBINF_FORBID | SUBINF_ENTRY_INSIDE}},
        {"section_forbid of every unit", {"-optimize", "-section_forbid=(P)"}, {{"_order", {0, 0}}},
         {SUBINF_FORBID, SUBINF_FORBID}},
        {"section_forbid of one unit", {"-optimize", "-section_forbid=" + dir + "/stub.obj(P)"}, {{"_order", {0, 0}}},
         {0, SUBINF_FORBID}},
        {"section_forbid of a constant section", {"-optimize", "-section_forbid=(C)"}, {{"_order", {0, 0}}}, {0, 0}},
        {"entry at the start of the first piece",
         {"-optimize", "-entry=_find"},
         {{"_find", {SYM_DEL_FORBID, SYM_STATUP}}, {"_classify", {0, 0}}},
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = base;
        args.insert(args.end(), c.options.begin(), c.options.end());
        Marks m = marksOf(args);
        ASSERT_TRUE(m.linked) << m.printed;
        for (const auto& [name, bits] : c.symbols) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(m.symbols.count(name)) << m.printed;
            EXPECT_EQ(m.symbols[name].first, bits.first);
            EXPECT_EQ(m.symbols[name].second & SYM_STATUP, bits.second);
        }
        EXPECT_EQ(m.pieces, c.pieces);
    }
    // The section_forbid names that no module or section has: 2130 and 2132,
    // errors, so the link stops without output.
    struct Missing {
        std::string option, line;
    } missing[] = {
        {"-section_forbid=nosuch.obj(P)",
         "L2130 (E) Cannot find file specified in option \"section_forbid\" : \"nosuch.obj\""},
        {"-section_forbid=(NOSUCH)", "L2132 (E) Cannot find \"NOSUCH\" specified in option \"section_forbid\""},
    };
    for (const Missing& c : missing) {
        SCOPED_TRACE(c.option);
        std::vector<std::string> args = base;
        args.insert(args.end(), {"-optimize", c.option});
        std::remove((dir + "/p.abs").c_str());
        Marks m = marksOf(args);
        EXPECT_FALSE(m.linked);
        EXPECT_NE(withDamageReason(m.printed).find(c.line), std::string::npos) << m.printed;
        EXPECT_FALSE(std::ifstream(dir + "/p.abs").good());
    }
    for (const char* option : {"-symbol_forbid=nosuch", "-samecode_forbid=nosuch"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> args = base;
        args.insert(args.end(), {"-optimize", option});
        std::remove((dir + "/p.abs").c_str());
        Marks m = marksOf(args);
        EXPECT_FALSE(m.linked);
        std::string name = std::string(option).substr(1, std::string(option).find('=') - 1);
        EXPECT_NE(withDamageReason(m.printed).find("L2133 (E) Cannot find defined symbol \"nosuch\" in option \"" + name + "\""),
                  std::string::npos)
            << m.printed;
        EXPECT_FALSE(std::ifstream(dir + "/p.abs").good());
    }
}

namespace {
// Runs a link in this process with its tables kept, calls inspect on them,
// then resets the frame; false when the link failed (its output in printed).
template <class Inspect>
bool withLink(const std::vector<std::string>& args, std::string& printed, Inspect inspect) {
    std::vector<const char*> argv = {"ravbind"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    CMMainFrame frame;
    int started = startKeptLink(frame, argv, printed, true);
    if (started == 0) inspect(*frame.m_model);
    frame.m_leaveTablesAtExit = false;
    frame.resetForNextLink(false);
    return started == 0;
}

struct RelocationRow {
    CMPosition piece;
    uint32_t offset;
    uint8_t type;
    int32_t addend;
    bool operator==(const RelocationRow& o) const {
        return piece == o.piece && offset == o.offset && type == o.type && addend == o.addend;
    }
};
std::vector<RelocationRow> relocationRows(const OBRelocationList& list) {
    std::vector<RelocationRow> rows;
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        OBRelocation r = list.get(i);
        OBRelocationTerm t = r.term(0);
        rows.push_back({r.piece(), r.offset(), t.m_type, t.m_addend});
    }
    return rows;
}
}  // namespace

// The string pass's developer mode: every pool word that may carry an address
// but has no relocation gets one that holds its value, and afterwards exactly
// those go again.  The literals of stmts.c are checked against the bytes of
// its code: a made relocation sits on its word, holds the word's value and has
// the width of the word.
TEST_F(OTCompiledTest, DummyRelocationsAroundTheStringPass) {
    ASSERT_TRUE(compile(std::string(KX_PROGRAMS_DIR) + "/stmts.c", "stmts", {"-strict_ansi"}));
    std::ofstream(dir + "/stub.c") << "void put_str(const char *s) { (void)s; }\nvoid put_hex(unsigned int v) { (void)v; }\n";
    ASSERT_TRUE(compile(dir + "/stub.c", "stub"));
    const std::vector<std::string> args = {"-nologo", dir + "/stmts.obj", dir + "/stub.obj", "-start=P,C,D,R,B/1000",
                                           "-output=" + dir + "/p.abs", "-noprelink", "-optimize",
                                           "-investigate=OPT_SETUP=3000", "-list=" + dir + "/p.lis", "-show=symbol"};
    std::string printed;
    bool linked = withLink(args, printed, [&](OBLinkModel& model) {
        OBRelocationList& list = *ot_testTables().m_relocations;
        const std::vector<RelocationRow> before = relocationRows(list);
        // The literals that may carry an address, with and without a relocation.
        struct Word {
            OFFINF_KX* record;
            LITRINF* literal;
            OBSectionSub* sectionSub;
            uint32_t at;
            bool hadRelocation;
        };
        std::vector<Word> words;
        for (CMPosition f = model.m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next)
            for (CMPosition r = OBObjectFileList::at(f)->m_records.getHeadPosition(); r; r = r->m_next) {
                const auto* piece = static_cast<const OBObjectSectionSub*>(r->m_data);
                SCT_SUB_OPT* sub = in_Find_SCT_SUB_OPT(r);
                if (!sub || !(sub->sub_opt_sctinf & SCTINF_PROGRAM) || (sub->sub_opt_inf & SUBINF_FORBID)) continue;
                for (OFFINF_KX* o = sub->sub_opt_offinftopp; o; o = o->next) {
                    auto* l = static_cast<LITRINF*>(o->off_infptr);
                    if (!(o->off_inst_kind & INST_LITR) || !l || (o->off_inf & DEL_ON) || l->litr_addrflag != 1)
                        continue;
                    words.push_back({o, l, OBSectionSubList::at(piece->m_piece), piece->m_offset + o->secoffset,
                                     l->litr_reltbl_posp != OC_NOREL});
                }
            }
        ot_testGlobals().m_mapFlag = 1;
        in_OBJFile_OBSec_OBSecSub_Process(ot_testPassContext(), 1);
        EXPECT_EQ(relocationRows(list), before) << "map keeps the pool words as they are";
        ot_testGlobals().m_mapFlag = 0;
        // kxc gives every address word its relocation; two of them (a long
        // and, when there is one, a word) lose theirs here, so that the mode
        // has words to carry.
        std::vector<Word*> bare;
        for (bool size4 : {true, false})
            for (Word& w : words)
                if (w.hadRelocation && (w.literal->litr_size4 != 0) == size4) {
                    bare.push_back(&w);
                    break;
                }
        ASSERT_FALSE(bare.empty());
        for (Word* w : bare) {
            uint32_t i = oc_relIndex(ot_testPassContext(), w->literal->litr_reltbl_posp);
            std::free(list.getOptimizeInfo(i));
            list.setOptimizeInfo(i, nullptr);
            oc_remove_reltbl(ot_testPassContext(), w->literal->litr_reltbl_posp);
            w->literal->litr_reltbl_posp = OC_NOREL;
            w->hadRelocation = false;
        }
        const std::vector<RelocationRow> bareList = relocationRows(list);
        uint32_t made = 0;
        for (const Word& w : words) made += w.hadRelocation ? 0 : 1;
        in_OBJFile_OBSec_OBSecSub_Process(ot_testPassContext(), 1);
        EXPECT_EQ(list.getCount(), bareList.size() + made);
        for (const Word& w : words) {
            SCOPED_TRACE(w.at);
            if (w.hadRelocation) {
                EXPECT_EQ(w.record->off_relflg, OFF_REL_MAKE);
                continue;
            }
            ASSERT_NE(w.literal->litr_reltbl_posp, OC_NOREL);
            OBRelocation r = list.get(oc_relIndex(ot_testPassContext(), w.literal->litr_reltbl_posp));
            uint32_t value = 0;
            ASSERT_TRUE(w.sectionSub->m_object->get(w.at, w.literal->litr_size4 ? 4 : 2, value));
            EXPECT_EQ(r.offset(), w.at);
            EXPECT_EQ(r.term(0).m_symbol, nullptr);
            EXPECT_EQ(r.term(0).m_type, w.literal->litr_size4 ? 1 : 33);
            EXPECT_EQ(static_cast<uint32_t>(r.term(0).m_addend) & (w.literal->litr_size4 ? ~0u : 0xFFFFu), value);
            EXPECT_EQ(w.record->off_relflg & OFF_REL_NON, 0);
            const REL_OPT* opt = oc_getRelOpt(list, w.literal->litr_reltbl_posp);
            ASSERT_NE(opt, nullptr);
            EXPECT_EQ((opt->rel_opt_accinf >> 8) & 0xFFFF, (w.literal->litr_size4 ? 4u : 2u) << 8 | 1u);
            EXPECT_EQ(opt->rel_srchtbl_posp, w.literal->litr_reltbl_posp);
        }
        in_OBJFile_OBSec_OBSecSub_Process(ot_testPassContext(), 2);
        EXPECT_EQ(relocationRows(list), bareList);
        for (const Word& w : words) {
            EXPECT_EQ(w.record->off_relflg & ~OFFKX_DBL_LOW, OFF_REL_NON);
            if (!w.hadRelocation) {
                EXPECT_EQ(w.literal->litr_reltbl_posp, OC_NOREL);
            }
        }
    });
    ASSERT_TRUE(linked) << printed;
}

namespace {
OBSymbol* definedSymbol(OBLinkModel& model, const char* name) {
    for (int hash : {1, 2})
        for (OBSymbolHashSub e = model.m_symbols.findSymbol(hash, name); e; e = e.next()) {
            OBSymbol* s = OBSymbolList::at(e.position());
            if (s && s->m_sectionIndex != 0) return s;
        }
    return nullptr;
}
CMPosition symbolPosition(OBLinkModel& model, const char* name) {
    for (int hash : {1, 2, 3})
        for (OBSymbolHashSub e = model.m_symbols.findSymbol(hash, name); e; e = e.next())
            if (OBSymbolList::at(e.position())->m_sectionIndex != 0) return e.position();
    return nullptr;
}
}  // namespace

// The relocation scan over a C unit's data: a function's address plus an
// offset inside it is a literal constant of that function, its plain address
// is none, and every relocation of the unit leaves with its own REL_OPT.
// Relocations made by hand in the unit's D piece show the rest: a place term
// with an addend and no label is message 1410 once and forbids the piece; two
// label terms mark the relocation; a section symbol with an addend is a shared
// constant of the piece the symbol names, an R_KX_DIR20SH addend held 0x80
// low until the passes are over.
TEST_F(OTCompiledTest, RelocationScanOfAUnitsData) {
    std::ofstream(dir + "/consts.c") << "volatile int sink;\n"
                                        "void target(void) { sink = 1; sink = 2; sink = 3; sink = 4; }\n"
                                        "void other(void) { }\n"
                                        "char *inside = (char *)target + 6;\n"
                                        "char *outside = (char *)target + 400;\n"
                                        "void (*both[2])(void) = { target, other };\n"
                                        "int main(void) { return inside != 0; }\n";
    ASSERT_TRUE(compile(dir + "/consts.c", "consts"));
    const std::vector<std::string> args = {"-nologo", dir + "/consts.obj", "-start=P,C,D,R,B/1000",
                                           "-output=" + dir + "/p.abs", "-noprelink", "-optimize",
                                           "-investigate=OPT_SETUP=3000", "-list=" + dir + "/p.lis", "-show=symbol"};
    std::string printed;
    bool linked = withLink(args, printed, [&](OBLinkModel& model) {
        OBRelocationList& list = *ot_testTables().m_relocations;
        const OBSymbol* target = definedSymbol(model, "_target");
        const OBSymbol* other = definedSymbol(model, "_other");
        ASSERT_TRUE(target && other);
        ASSERT_GT(target->m_size, 6u);
        const SYM_OPT* t = oc_findSymOpt(target);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->lconstptr, nullptr);
        EXPECT_EQ(t->lconstptr->lc_next, nullptr) << "the address plus 400 lies past the function";
        EXPECT_EQ(t->lconstptr->lc_addend, 6);
        EXPECT_EQ(t->lconstptr->lc_flg, LC_MADE);
        EXPECT_EQ(oc_search_lconst(ot_testPassContext(), t->lconstptr->lc_relpos), t->lconstptr);
        EXPECT_EQ(list.get(oc_relIndex(ot_testPassContext(), t->lconstptr->lc_relpos)).term(0).m_addend, 6);
        const SYM_OPT* o = oc_findSymOpt(other);
        EXPECT_TRUE(!o || !o->lconstptr);
        for (uint32_t i = 0; i < list.getCount(); ++i) {
            SCOPED_TRACE(i);
            const auto* opt = static_cast<const REL_OPT*>(list.getOptimizeInfo(i));
            ASSERT_NE(opt, nullptr);
            EXPECT_EQ(opt->rel_srchtbl_posp, oc_relPosAt(ot_testPassContext(), i));
            EXPECT_EQ(opt->rel_opt_accinf & DBL_LABEL, 0u);
        }

        // The unit's D piece, its records and the place past its words.
        CMPosition file = model.m_objectFiles.m_files.getHeadPosition();
        CMPosition dPiece = in_Search_OBJECTSecSub_Pos(ot_testPassContext(), OBObjectFileList::at(file), "D");
        ASSERT_NE(dPiece, nullptr);
        SCT_SUB_OPT* d = in_Find_SCT_SUB_OPT(dPiece);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->sub_opt_inf & SUBINF_FORBID, 0);
        CMPosition sectionSub = d->sub_opt_obsecsub_posp;
        auto make = [&](std::vector<OBRelocationTerm> terms) {
            return oc_make_reltbl(ot_testPassContext(), OBSectionSubList::moduleOf(sectionSub), sectionSub, 0x20,
                                  terms.data(), static_cast<uint32_t>(terms.size()), 1);
        };
        auto term = [](CMPosition symbol, uint8_t type, int32_t addend) {
            OBRelocationTerm t;
            t.m_symbol = symbol;
            t.m_type = type;
            t.m_addend = addend;
            return t;
        };
        CMPosition targetPos = symbolPosition(model, "_target"), otherPos = symbolPosition(model, "_other");
        CMPosition pSection = in_Search_OBSecSub_to_OBSymbol(
            ot_testPassContext(),
            in_Find_SCT_SUB_OPT(in_Search_OBJECTSecSub_Pos(ot_testPassContext(), OBObjectFileList::at(file), "P"))
                ->sub_opt_obsecsub_posp,
            16);
        ASSERT_TRUE(targetPos && otherPos && pSection);

        OCRelPos two = make({term(targetPos, 128, 0), term(otherPos, 1, 0)});
        in_Relocation_L_S_Sub(ot_testPassContext(), two, file, dPiece, sectionSub, 0);
        EXPECT_EQ(oc_getRelOpt(list, two)->rel_opt_accinf & DBL_LABEL, DBL_LABEL);

        SCT_SUB_OPT* p =
            in_Find_SCT_SUB_OPT(in_Search_OBJECTSecSub_Pos(ot_testPassContext(), OBObjectFileList::at(file), "P"));
        OCRelPos shared = make({term(pSection, 58, 0x90)});
        in_Relocation_L_S_Sub(ot_testPassContext(), shared, file, dPiece, sectionSub, 1);
        auto* sc = static_cast<SCONST*>(oc_getRelOpt(list, shared)->rel_opt_sconstptr);
        ASSERT_NE(sc, nullptr);
        EXPECT_EQ(static_cast<void*>(sc), p->sub_opt_sconstptr) << "on the piece the section symbol names";
        EXPECT_EQ(sc->sc_flg, SC_MADE | SC_BIASED);
        EXPECT_EQ(sc->sc_addend, 0x10);
        in_Restore_Shared_Const_Addends(ot_testPassContext());
        EXPECT_EQ(list.get(oc_relIndex(ot_testPassContext(), shared)).term(0).m_addend, 0x90);
        in_Restore_Shared_Const_Addends(ot_testPassContext());
        EXPECT_EQ(list.get(oc_relIndex(ot_testPassContext(), shared)).term(0).m_addend, 0x90) << "given back once";
        OCRelPos unbiased = make({term(pSection, 58, 0x80)});
        in_Relocation_L_S_Sub(ot_testPassContext(), unbiased, file, dPiece, sectionSub, 1);
        EXPECT_EQ(oc_getRelOpt(list, unbiased)->rel_opt_sconstptr, nullptr) << "0x80 is no addend of R_KX_DIR20SH";

        OCRelPos bare = make({term(nullptr, 1, 4)});
        CMMessage::instance().flushMessage();
        testing::internal::CaptureStdout();
        in_Relocation_L_S_Sub(ot_testPassContext(), bare, file, dPiece, sectionSub, 0);
        d->sub_opt_inf &= static_cast<uint8_t>(~SUBINF_FORBID);
        in_Relocation_L_S_Sub(ot_testPassContext(), bare, file, dPiece, sectionSub, 0);
        CMMessage::instance().flushMessage();
        std::string reported = testing::internal::GetCapturedStdout();
        const std::string line =
            "L1410 (W) Cannot optimize \"" + dir + "/consts.obj\"-\"D\" due to multi label relocation operation";
        ASSERT_NE(reported.find(line), std::string::npos) << reported;
        EXPECT_EQ(reported.find(line, reported.find(line) + 1), std::string::npos) << "once per piece";
        EXPECT_EQ(d->sub_opt_inf & SUBINF_FORBID, SUBINF_FORBID);
        EXPECT_EQ(d->sub_opt_inf2 & 0x40, 0x40);

        // Phase 1 of a piece that a multi-label relocation forbids drops what
        // the piece recorded.
        d->sub_opt_inf &= static_cast<uint8_t>(~SUBINF_FORBID);
        in_Relocation_L_S_Sub(ot_testPassContext(), bare, file, dPiece, sectionSub, 1);
        EXPECT_EQ(oc_findSymOpt(target)->lconstptr, nullptr);
        EXPECT_EQ(d->sub_opt_inf & SUBINF_FORBID, SUBINF_FORBID);
    });
    ASSERT_TRUE(linked) << printed;
}

namespace {
// The offsets in P of the labels that a branch or a jump table of a unit's
// assembly names (every instruction of these units is a 16-bit one).
std::map<std::string, uint32_t> branchTargets(const std::string& text, uint32_t& size) {
    std::map<std::string, uint32_t> labels;
    std::vector<std::string> named;
    std::istringstream in(text);
    std::string line;
    bool code = false;
    uint32_t at = 0;
    std::regex label(R"(^([A-Za-z_$][\w$]*):)"), directive(R"(^\s+(\.[A-Z.]+)\s*(.*))"),
        instruction(R"(^\s+([A-Z][A-Z0-9/.]*)\s*([^;]*))"), table(R"(^(L\d+)-L\d+)");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, label)) {
            if (code) labels[m[1]] = at;
            continue;
        }
        if (std::regex_search(line, m, directive)) {
            std::string d = m[1], rest = m[2];
            if (d == ".SECTION") code = rest.rfind("P,", 0) == 0;
            if (!code) continue;
            uint32_t items = static_cast<uint32_t>(1 + std::count(rest.begin(), rest.end(), ','));
            std::smatch t;
            if (d == ".DATA.W" && std::regex_search(rest, t, table)) named.push_back(t[1]);
            if (d == ".DATA.B") at += items;
            if (d == ".DATA.W") at += 2 * items;
            if (d == ".DATA.L") at += 4 * items;
            if (d == ".RES.B") at += static_cast<uint32_t>(std::stoul(rest));
            if (d == ".RES.W") at += 2 * static_cast<uint32_t>(std::stoul(rest));
            if (d == ".RES.L") at += 4 * static_cast<uint32_t>(std::stoul(rest));
            if (d == ".ALIGN") {
                uint32_t align = static_cast<uint32_t>(std::stoul(rest));
                at = (at + align - 1) / align * align;
            }
            continue;
        }
        if (!code || !std::regex_search(line, m, instruction)) continue;
        std::string op = m[1], operand = m[2];
        operand.erase(operand.find_last_not_of(" \t") + 1);
        if (op == "BRA" || op == "BSR" || op == "BT" || op == "BF" || op == "BT/S" || op == "BF/S")
            named.push_back(operand);
        at += 2;
    }
    size = at;
    std::map<std::string, uint32_t> targets;
    for (const std::string& n : named)
        if (labels.count(n)) targets[n] = labels[n];
    return targets;
}
}  // namespace

// The base blocks of kxc's code pieces, against the compiler's assembly of
// the same units: the blocks are sorted, lie inside the piece, hold no byte
// of a tracked instruction, and every label that a branch or a jump table
// names is a block boundary, so no block runs across a place that control
// reaches from elsewhere.
TEST_F(OTCompiledTest, BaseBlocksFollowTheBranchesOfTheAssembly) {
    for (const char* program : {"stmts", "switch"}) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(compile(std::string(KX_PROGRAMS_DIR) + "/" + program + ".c", program, {"-strict_ansi"}));
        std::ofstream(dir + "/stub.c") << "void put_str(const char *s) { (void)s; }\n"
                                          "void put_hex(unsigned int v) { (void)v; }\n"
                                          "void put_int(int v) { (void)v; }\n";
        ASSERT_TRUE(compile(dir + "/stub.c", "stub"));
        uint32_t listed = 0;
        const std::map<std::string, uint32_t> targets = branchTargets(readFile(dir + "/" + program + ".src"), listed);
        ASSERT_FALSE(targets.empty());
        const std::vector<std::string> args = {"-nologo", dir + "/" + program + ".obj", dir + "/stub.obj",
                                               "-start=P,C,D,R,B/1000", "-output=" + dir + "/p.abs", "-noprelink",
                                               "-optimize", "-investigate=OPT_SETUP=3000", "-list=" + dir + "/p.lis",
                                               "-show=symbol"};
        std::string printed;
        bool linked = withLink(args, printed, [&](OBLinkModel& model) {
            CMPosition file = model.m_objectFiles.m_files.getHeadPosition();
            CMPosition p = in_Search_OBJECTSecSub_Pos(ot_testPassContext(), OBObjectFileList::at(file), "P");
            ASSERT_NE(p, nullptr);
            const auto* piece = static_cast<const OBObjectSectionSub*>(p->m_data);
            EXPECT_EQ(piece->m_size, listed) << "the listing's offsets are the piece's";
            const SCT_SUB_OPT* record = in_Find_SCT_SUB_OPT(p);
            ASSERT_NE(record, nullptr);
            ASSERT_NE(record->sub_opt_baseblktopp, nullptr);
            uint32_t last = 0;
            size_t count = 0;
            for (const BASEBLK* b = record->sub_opt_baseblktopp; b; b = b->base_nexttblp, ++count) {
                EXPECT_LE(last, b->base_sta_off);
                EXPECT_LT(b->base_sta_off, b->base_end_off);
                EXPECT_LE(b->base_end_off, piece->m_size);
                EXPECT_EQ(b->base_sct_sub_posp, record->sub_opt_obsecsub_posp);
                last = b->base_end_off;
                for (const OFFINF_KX* o = record->sub_opt_offinftopp; o; o = o->next) {
                    if (o->off_inf & DEL_ON) continue;
                    uint32_t end = o->secoffset + ((o->off_inst_kind & INST_ALIGN) ? 2u * o->off_skip : o->off_skip);
                    EXPECT_FALSE(o->secoffset < b->base_end_off && b->base_sta_off < end)
                        << "the instruction at " << o->secoffset << " lies in a block";
                }
                for (const auto& [name, offset] : targets)
                    EXPECT_FALSE(b->base_sta_off < offset && offset < b->base_end_off)
                        << name << " at " << offset << " inside [" << b->base_sta_off << "," << b->base_end_off << ")";
            }
            EXPECT_GT(count, targets.size() / 2);
            // The chain keeps no record of a free instruction, and its end is its last record.
            const OFFINF_KX* end = nullptr;
            for (const OFFINF_KX* o = record->sub_opt_offinftopp; o; o = o->next) {
                EXPECT_NE(o->off_inst_kind, INST_FREE);
                end = o;
            }
            EXPECT_EQ(record->sub_opt_offinfendp, end);
        });
        ASSERT_TRUE(linked) << printed;
    }
}

// The reference counts after the set-up, against counts taken independently
// from the unit: one per relocation of its data (readelf of the object; the
// code's relocations are all literal-pool words, which the loads stand for),
// one per load of a pool word that holds the symbol's address and one per
// PC-relative branch to it (both from the unit's assembly).
TEST_F(OTCompiledTest, ReferenceCountsEqualTheUnitsReferences) {
    std::ofstream(dir + "/refs.c") << "volatile int sink;\n"
                                      "void target(void) { sink = 1; sink = 2; sink = 3; sink = 4; }\n"
                                      "void other(void) { }\n"
                                      "char *inside = (char *)target + 6;\n"
                                      "char *outside = (char *)target + 400;\n"
                                      "void (*both[2])(void) = { target, other };\n"
                                      "static int helper(int x) { return x * 3 + sink; }\n"
                                      "int main(void) { other(); return helper(inside != 0) + helper(2); }\n";
    ASSERT_TRUE(compile(dir + "/refs.c", "refs"));
    ASSERT_EQ(run({"/usr/bin/readelf", "-rW", dir + "/refs.obj"}, dir + "/relocs.txt"), 0);
    std::map<std::string, uint32_t> expected;
    {
        std::istringstream in(readFile(dir + "/relocs.txt"));
        std::string line;
        bool code = false;
        std::regex section(R"(Relocation section '\.rela?(\S+)')"), entry(R"(^[0-9a-f]{8}\s+\S+\s+\S+\s+\S+\s+(\S+))");
        std::smatch m;
        while (std::getline(in, line)) {
            if (std::regex_search(line, m, section)) code = m[1] == "P";
            else if (!code && std::regex_search(line, m, entry)) ++expected[m[1]];
        }
        std::istringstream src(readFile(dir + "/refs.src"));
        std::regex branch(R"(^\s+(BSR|BRA|BT|BF|BT/S|BF/S)\s+(_\S+))"),
            load(R"(^\s+MOV\.L\s+L\d+(\+\d+)?,R\d+\s*;\s*(_[\w$]+))");
        while (std::getline(src, line))
            if (std::regex_search(line, m, branch) || std::regex_search(line, m, load)) ++expected[m[2]];
    }
    ASSERT_EQ(expected["_target"], 3u);
    ASSERT_EQ(expected["_sink"], 2u);
    const std::vector<std::string> args = {"-nologo", dir + "/refs.obj", "-start=P,C,D,R,B/1000",
                                           "-output=" + dir + "/p.abs", "-noprelink", "-optimize",
                                           "-investigate=OPT_SETUP=3000", "-list=" + dir + "/p.lis", "-show=symbol"};
    std::string printed;
    bool linked = withLink(args, printed, [&](OBLinkModel& model) {
        for (const char* name : {"_target", "_other", "__$helper", "_inside", "_sink", "_main", "_both"}) {
            SCOPED_TRACE(name);
            const OBSymbol* s = definedSymbol(model, name);
            ASSERT_NE(s, nullptr);
            const SYM_OPT* o = oc_findSymOpt(s);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->ref_cnt, expected[name]);
            EXPECT_EQ(o->sym_opt_attr & SYM_FATH_ASM, 0) << "a compiled unit's references";
        }
    });
    ASSERT_TRUE(linked) << printed;
}

// The calls and jumps the check of each function counts, where they lie at a
// function's edges: kxc makes the tail call of `first` a BRA at its first
// offset, the end of `target` before it, and `second` calls from its middle.
// A PC-relative call counts once for its callee and marks no function that
// only ends where it stands.  The check walks an ascending chain from each
// function's first record to its end, and any other chain whole: run again
// over the set-up's chain reversed, it answers as over the chain in order.
TEST_F(OTCompiledTest, CallsAtAFunctionsEdgesCountForTheirOwnFunctionInEitherOrderOfTheChain) {
    std::ofstream(dir + "/edges.c") << "volatile int sink;\n"
                                       "void target(void) { sink = 1; sink = 2; }\n"
                                       "void first(void) { target(); }\n"
                                       "void second(int x) { if (x) target(); sink = x; }\n"
                                       "int main(void) { first(); second(3); return 0; }\n";
    ASSERT_TRUE(compile(dir + "/edges.c", "edges"));
    std::map<std::string, uint32_t> branches;
    {
        std::istringstream src(readFile(dir + "/edges.src"));
        std::regex branch(R"(^\s+(BSR|BRA|BT|BF|BT/S|BF/S)\s+(_\S+))"), label(R"(^(_\w+):)");
        std::string line, function;
        std::smatch m;
        bool atStart = false, tailAtStart = false;
        while (std::getline(src, line)) {
            if (std::regex_search(line, m, label)) {
                function = m[1];
                atStart = true;
                continue;
            }
            if (line.find_first_not_of(" \t") == std::string::npos || line.find(".STACK") != std::string::npos ||
                line.find_first_not_of(" \t") == line.find(';'))
                continue;
            if (std::regex_search(line, m, branch)) {
                ++branches[m[2]];
                if (atStart && function == "_first" && m[1] == "BRA" && m[2] == "_target") tailAtStart = true;
            }
            atStart = false;
        }
        ASSERT_TRUE(tailAtStart) << "kxc's tail call of first stands at its first offset";
    }
    ASSERT_EQ(branches["_target"], 2u);
    const std::vector<std::string> args = {"-nologo", dir + "/edges.obj", "-start=P,C,D,R,B/1000",
                                           "-output=" + dir + "/p.abs", "-noprelink", "-optimize",
                                           "-investigate=OPT_SETUP=3000", "-list=" + dir + "/p.lis", "-show=symbol"};
    const char* names[] = {"_target", "_first", "_second", "_main"};
    std::string printed;
    bool linked = withLink(args, printed, [&](OBLinkModel& model) {
        CMPosition file = model.m_objectFiles.m_files.getHeadPosition();
        CMPosition p = in_Search_OBJECTSecSub_Pos(ot_testPassContext(), OBObjectFileList::at(file), "P");
        ASSERT_NE(p, nullptr);
        SCT_SUB_OPT* record = in_Find_SCT_SUB_OPT(p);
        ASSERT_NE(record, nullptr);
        std::vector<SYM_OPT*> symbols;
        for (const char* name : names) {
            const OBSymbol* s = definedSymbol(model, name);
            ASSERT_NE(s, nullptr) << name;
            symbols.push_back(oc_findSymOpt(s));
            ASSERT_NE(symbols.back(), nullptr) << name;
        }
        // What the check writes: each call's kinds and callee, each
        // function's count and tail mark; cleared before each run.
        using Answer = std::vector<std::tuple<uint32_t, uint32_t, uint32_t, CMPosition>>;
        auto answer = [&] {
            Answer a;
            for (const OFFINF_KX* r = record->sub_opt_offinftopp; r; r = r->next)
                if ((r->off_inst_kind & INST_JSR) && r->off_infptr) {
                    const auto* j = static_cast<const JSRINF*>(r->off_infptr);
                    a.emplace_back(j->jsr_secoffset, j->jsr_kind, j->jsr_kindc, j->jsr_symtbl_posp);
                }
            std::sort(a.begin(), a.end());
            for (const SYM_OPT* o : symbols) a.emplace_back(o->ref_cnt, o->sym_opt_attr & SYM_TAIL_REC, 0, nullptr);
            return a;
        };
        auto clear = [&] {
            for (OFFINF_KX* r = record->sub_opt_offinftopp; r; r = r->next)
                if ((r->off_inst_kind & INST_JSR) && r->off_infptr) {
                    auto* j = static_cast<JSRINF*>(r->off_infptr);
                    j->jsr_kind &= ~JSR_FUNCTION_CALL;
                    j->jsr_kindc = 0;
                    j->jsr_symtbl_posp = nullptr;
                }
            for (SYM_OPT* o : symbols) {
                o->ref_cnt = 0;
                o->sym_opt_attr &= ~SYM_TAIL_REC;
            }
        };
        auto reverse = [&] {
            OFFINF_KX* reversed = nullptr;
            OFFINF_KX* last = record->sub_opt_offinftopp;
            for (OFFINF_KX* r = record->sub_opt_offinftopp; r;) {
                OFFINF_KX* next = r->next;
                r->next = reversed;
                reversed = r;
                r = next;
            }
            record->sub_opt_offinftopp = reversed;
            record->sub_opt_offinfendp = last;
        };
        // The check reads the functions' values as the set-up had them, from
        // the start of their section sub (target stands first in it), not
        // the addresses the link gave.
        const uint32_t base = definedSymbol(model, "_target")->m_value;
        const OBModule* module = OBModuleList::at(OBObjectFileList::at(file)->m_module);
        ASSERT_NE(module, nullptr);
        auto shift = [&](int32_t by) {
            CMPosition s = module->m_firstSymbol;
            for (uint32_t n = 0; s && n < module->m_symbolCount; ++n, s = s->m_next)
                if (OBSymbolList::at(s)->m_piece.get() == record->sub_opt_obsecsub_posp)
                    OBSymbolList::at(s)->m_value += static_cast<uint32_t>(by);
        };
        shift(-static_cast<int32_t>(base));
        clear();
        in_set_otherchk_KX(ot_testPassContext(), record);
        const Answer inOrder = answer();
        for (size_t k = 0; k < symbols.size(); ++k) {
            EXPECT_EQ(symbols[k]->ref_cnt, branches[names[k]]) << names[k];
            EXPECT_EQ(symbols[k]->sym_opt_attr & SYM_TAIL_REC, 0) << names[k];
        }
        clear();
        reverse();
        in_set_otherchk_KX(ot_testPassContext(), record);
        reverse();
        shift(static_cast<int32_t>(base));
        EXPECT_EQ(answer(), inOrder) << "the walk of the reversed chain";
    });
    ASSERT_TRUE(linked) << printed;
}

// A 12-bit branch relocation: where the unit's information tracks the branch
// already its record stays the only one; where it does not, the record made
// for it is live, so that the branch bounds the base blocks around it and no
// block holds its bytes (a deleted record would leave them inside one).
TEST_F(OTCompiledTest, BranchRelocationsGetLiveRecords) {
    std::ofstream(dir + "/bsr.c") << "volatile int sink;\n"
                                     "static int helper(int x) { return x * 3 + sink; }\n"
                                     "int main(void) { return helper(1) + helper(2); }\n";
    ASSERT_TRUE(compile(dir + "/bsr.c", "bsr"));
    const std::vector<std::string> args = {"-nologo", dir + "/bsr.obj", "-start=P,C,D,R,B/1000",
                                           "-output=" + dir + "/p.abs", "-noprelink", "-optimize",
                                           "-investigate=OPT_SETUP=3000", "-list=" + dir + "/p.lis", "-show=symbol"};
    std::string printed;
    bool linked = withLink(args, printed, [&](OBLinkModel& model) {
        CMPosition file = model.m_objectFiles.m_files.getHeadPosition();
        OBObjectFile* unit = OBObjectFileList::at(file);
        CMPosition p = in_Search_OBJECTSecSub_Pos(ot_testPassContext(), unit, "P");
        SCT_SUB_OPT* record = in_Find_SCT_SUB_OPT(p);
        ASSERT_NE(record, nullptr);
        const auto* piece = static_cast<const OBObjectSectionSub*>(p->m_data);
        OFFINF_KX* bsr = nullptr;
        OFFINF_KX* before = nullptr;
        for (OFFINF_KX* o = record->sub_opt_offinftopp, *last = nullptr; o && !bsr; last = o, o = o->next) {
            const auto* j = (o->off_inst_kind & INST_JSR) ? static_cast<const JSRINF*>(o->off_infptr) : nullptr;
            if (j && (j->jsr_kind & JSR_BSR)) {
                bsr = o;
                before = last;
            }
        }
        ASSERT_NE(bsr, nullptr) << "kxc calls the static helper with BSR";
        const uint32_t at = bsr->secoffset;
        auto recordsAt = [&] {
            int n = 0;
            for (const OFFINF_KX* o = record->sub_opt_offinftopp; o; o = o->next) n += o->secoffset == at;
            return n;
        };
        OBRelocationTerm term;
        term.m_symbol = nullptr;
        term.m_type = 4;  // R_KX_IND12W
        ASSERT_NE(oc_make_reltbl(ot_testPassContext(), OBSectionSubList::moduleOf(record->sub_opt_obsecsub_posp),
                                 record->sub_opt_obsecsub_posp, piece->m_offset + at, &term, 1, 0),
                  OC_NOREL);
        // The set-up gave the piece's index back once the branches' records
        // were made, as no pass behind it reads one; the step is asked again
        // as the set-up asked it, of a piece whose index holds its chain.
        EXPECT_EQ(record->sub_opt_offhashp, nullptr) << "the set-up gave the index back";
        ASSERT_TRUE(in_Offset_Index_Make(record));
        in_Offset_Index_Rebuild(record);
        in_Make_OFFINF_KX_Map_Bsr_Bra(ot_testPassContext());
        EXPECT_EQ(recordsAt(), 1) << "a tracked branch keeps its one record";

        // The same branch without a record of the unit's own.
        (before ? before->next : record->sub_opt_offinftopp) = bsr->next;
        if (record->sub_opt_offinfendp == bsr) record->sub_opt_offinfendp = before;
        in_Offset_Find(record, at)->value = nullptr;
        oc_freeRecord(bsr);
        in_Make_OFFINF_KX_Map_Bsr_Bra(ot_testPassContext());
        ASSERT_EQ(recordsAt(), 1);
        const OFFINF_KX* made = in_Search_Offtbl_KX(unit, p, at);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->off_inf & DEL_ON, 0);
        EXPECT_EQ(made->off_inst_kind, INST_JSR);
        ASSERT_NE(made->off_infptr, nullptr);
        EXPECT_EQ(static_cast<const JSRINF*>(made->off_infptr)->jsr_kind & 0x3F, JSR_BSR);
        in_Free_Baseblks_All(ot_testPassContext());
        in_Make_Basictbl_KX(ot_testPassContext(), file, unit);
        ASSERT_NE(record->sub_opt_baseblktopp, nullptr);
        for (const BASEBLK* b = record->sub_opt_baseblktopp; b; b = b->base_nexttblp)
            EXPECT_FALSE(b->base_sta_off < at + 2 && at < b->base_end_off)
                << "[" << b->base_sta_off << "," << b->base_end_off << ") holds the branch at " << at;
    });
    ASSERT_TRUE(linked) << printed;
}

// The second form of the function-call block, which kxc does not write, read
// from a hand-made block over the unit's functions: stack sizes and flags, the
// call graph of the stack information, and the shared symbol of an
// operating-system service that the linker makes.
TEST_F(OTCompiledTest, SecondFormOfTheFunctionCallBlock) {
    {
        std::ofstream stub(dir + "/stub.c");
        stub << "void put_str(const char *s) { (void)s; }\nvoid put_hex(unsigned int v) { (void)v; }\n";
    }
    ASSERT_TRUE(compile(dir + "/stub.c", "stub"));
    ASSERT_TRUE(compile(std::string(KX_PROGRAMS_DIR) + "/stmts.c", "stmts", {"-strict_ansi"}));
    std::string obj = dir + "/stmts.obj", stub = dir + "/stub.obj";
    std::string output = "-output=" + dir + "/p.abs", list = "-list=" + dir + "/p.lis";
    // The image: the string block "\0_find\0_classify\0os_wait\0" and the block.
    const std::string strings = std::string("\0_find\0_classify\0os_wait\0", 26);
    const uint32_t find = 1, classify = 7, wait = 17;
    std::vector<uint8_t> image(strings.begin(), strings.end());
    auto put4 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) image.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
    };
    auto function = [&](uint32_t name, uint32_t stack, uint8_t flags, uint32_t calls) {
        put4(name), put4(0), put4(stack);
        image.insert(image.end(), {flags, 0, 0, 0});
        put4(calls);
    };
    auto call = [&](uint16_t flags, uint8_t kind, uint32_t stack, uint32_t offset, uint32_t callee) {
        image.insert(image.end(), {static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags), kind, 0});
        put4(stack), put4(0), put4(0), put4(offset), put4(callee);
    };
    // The third round reads the block as a PQ link's unit: owner and call
    // entries instead of the stack information records.
    for (int round = 0; round < 3; ++round) {
        const bool stack = round > 0, pq = round == 2;
        SCOPED_TRACE(pq ? "PQ with -stack" : stack ? "with -stack" : "without -stack");
        std::vector<const char*> argv = {"ravbind", "-nologo", obj.c_str(), stub.c_str(), "-start=P,C,D,R,B/1000",
                                         output.c_str(), "-optimize", "-noprelink", "-investigate=OPT_SETUP=3000",
                                         list.c_str(), "-show=symbol"};
        if (stack) argv.push_back("-stack");
        argv.push_back(nullptr);
        CMMainFrame frame;
        std::string printed;
        int started = startKeptLink(frame, argv, printed);
        ASSERT_EQ(started, 0) << printed;
        OBLinkModel& model = *frame.m_model;
        CMPosition unitPos = model.m_objectFiles.m_files.getHeadPosition();
        OBObjectFile* unit = OBObjectFileList::at(unitPos);
        auto symbol = [&](const char* name, int hash = 1) {
            OBSymbolHashSub e = model.m_symbols.findSymbol(hash, name);
            return e ? e.position() : nullptr;
        };
        CMPosition findPos = symbol("_find"), classifyPos = symbol("_classify");
        ASSERT_TRUE(findPos && classifyPos);
        ASSERT_NE(oc_findSymOpt(SYM_AT(findPos)), nullptr) << printed;
        uint32_t findStart = in_Get_Sym_SecOffset(SYM_AT(findPos));
        uint32_t classifyStart = in_Get_Sym_SecOffset(SYM_AT(classifyPos));
        image.resize(strings.size());
        const uint32_t blockAt = static_cast<uint32_t>(image.size());
        // The PQ round describes _classify first: a function called after its
        // own record keeps the stack size it gave.
        auto classifyRecord = [&] {
            function(classify, 8, 0x01, 1);
            call(0, 1, 4, classifyStart + 2, wait);
        };
        if (pq) classifyRecord();
        function(find, 24, 0x40, 4);
        call(0, 0, 16, findStart + 4, classify);
        call(0, 1, 8, findStart + 8, wait);
        call(0x8000, 0, 0, findStart + 12, 0);
        call(0, 7, 0, findStart + 16, classify);
        if (!pq) classifyRecord();
        INReaderState& st = ot_testPassContext().reader;
        if (pq) st.m_cpuKind |= 0x1000;
        SNI_OWN* before = in_SNI_OWN_Tail(ot_testPassContext().reader);
        st.m_unit = unit;
        st.m_current = unitPos;
        st.m_language = 1;
        st.m_strings = image.data();
        st.m_stringSize = static_cast<uint32_t>(strings.size());
        st.m_blocks[IOP_FUNCTION_CALL2] = {blockAt, static_cast<uint32_t>(image.size()) - blockAt};
        uint16_t level = unit->m_optimizeKind;
        unit->m_optimizeKind = 0;
        EXPECT_EQ(in_Cmplinfv5_FunctionCall2Dev(ot_testPassContext(), unit, "stmts", image.data(),
                                                image.data() + image.size()),
                  0);
        unit->m_optimizeKind = level;
        const SYM_OPT* f = oc_findSymOpt(SYM_AT(findPos));
        const SYM_OPT* c = oc_findSymOpt(SYM_AT(classifyPos));
        ASSERT_TRUE(f && c && f->persymp && c->persymp);
        EXPECT_EQ(static_cast<const PFUNC_OPT*>(f->persymp)->stacksize, 24u);
        EXPECT_EQ(static_cast<const PFUNC_OPT*>(c->persymp)->stacksize, 8u);
        EXPECT_TRUE(f->sym_opt_attr & SYM_ADR_REF);
        EXPECT_TRUE(c->sym_opt_attr2 & SYM_STACK_CHG);
        // One generated symbol serves both calls of the service.
        CMPosition waitPos = symbol("os_wait", 2);
        ASSERT_NE(waitPos, nullptr);
        const OBModule* generated = OBModuleList::at(SYM_AT(waitPos)->m_module.get());
        ASSERT_NE(generated, nullptr);
        EXPECT_STREQ(generated->m_name.c_str(), "ravbind_generates");
        const SYM_OPT* w = oc_findSymOpt(SYM_AT(waitPos));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->sym_opt_forbid, SYM_ALL_FORBID);
        if (!pq) {
            EXPECT_EQ(w->oscall_cnt, stack ? 2u : 0u);
        }
        SNI_OWN* first = before ? before->sni_own_nextp : in_SNI_OWN_Head(ot_testPassContext().reader);
        if (pq) {
            // _classify, the service (its first caller), _find; no function has
            // stack information records, and the calls keep the block's offsets.
            std::vector<PQ_OWN*> owners;
            for (CMPosition q = oc_PQ_Owners(ot_testPassContext().reader).getHeadPosition(); q; q = q->m_next)
                owners.push_back(static_cast<PQ_OWN*>(q->m_data));
            ASSERT_EQ(owners.size(), 3u);
            PQ_OWN *ownC = owners[0], *ownW = owners[1], *ownF = owners[2];
            EXPECT_EQ(std::make_tuple(ownC->pq_own_sym_pos, ownC->pq_own_fil_pos, ownC->pq_own_stack_size,
                                      ownC->pq_own_flags, ownC->pq_own_kind),
                      std::make_tuple(classifyPos, unitPos, 8u, uint8_t{0x01}, uint8_t{7}));
            EXPECT_EQ(std::make_tuple(ownW->pq_own_sym_pos, ownW->pq_own_fil_pos), std::make_tuple(waitPos, CMPosition{}));
            EXPECT_EQ(std::make_tuple(ownF->pq_own_sym_pos, ownF->pq_own_stack_size, ownF->pq_own_flags),
                      std::make_tuple(findPos, 24u, uint8_t{0x40}));
            auto entries = [](const auto& list) {
                std::vector<std::tuple<PQ_OWN*, CMPosition, uint32_t, uint32_t>> v;
                for (CMPosition q = list.getHeadPosition(); q; q = q->m_next) {
                    const auto* e = static_cast<const PQ_CALL*>(q->m_data);
                    v.push_back({e->pq_call_owner, e->pq_call_sym_pos, e->pq_call_offset, e->pq_call_stack_size});
                }
                return v;
            };
            using Entries = std::vector<std::tuple<PQ_OWN*, CMPosition, uint32_t, uint32_t>>;
            EXPECT_EQ(entries(ownC->pq_own_calls), (Entries{{ownC, waitPos, classifyStart + 2, 4}}));
            EXPECT_EQ(entries(ownF->pq_own_calls), (Entries{{ownF, classifyPos, findStart + 4, 16},
                                                            {ownF, waitPos, findStart + 8, 8},
                                                            {ownF, nullptr, findStart + 12, 0},
                                                            {ownF, classifyPos, findStart + 16, 0}}));
            EXPECT_EQ(entries(ownC->pq_own_callers), (Entries{{ownF, classifyPos, findStart + 4, 16}, {ownF, classifyPos, findStart + 16, 0}}));
            EXPECT_EQ(entries(ownW->pq_own_callers), (Entries{{ownC, waitPos, classifyStart + 2, 4}, {ownF, waitPos, findStart + 8, 8}}));
            EXPECT_TRUE(ownF->pq_own_callers.isEmpty());
            EXPECT_EQ(entries(oc_PQ_Calls(ot_testPassContext().reader)).size(), 5u);
            EXPECT_EQ(w->oscall_cnt, 2u);
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->sni_own_sym_pos_p, waitPos);
            EXPECT_EQ(first->sni_own_nextp, nullptr);
        } else if (!stack) {
            // Only the service's own record; no function's.
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->sni_own_sym_pos_p, waitPos);
            EXPECT_EQ(first->sni_own_nextp, nullptr);
        } else {
            // _find's record, the service's (made at its first call), _classify's.
            std::vector<CMPosition> owners;
            for (SNI_OWN* o = first; o; o = o->sni_own_nextp) owners.push_back(o->sni_own_sym_pos_p);
            EXPECT_EQ(owners, (std::vector<CMPosition>{findPos, waitPos, classifyPos}));
            ASSERT_EQ(owners.size(), 3u);
            SNI_CHILD* k = first->sni_own_child_p;
            std::vector<std::tuple<CMPosition, uint32_t, uint32_t>> children;
            for (; k; k = k->sni_child_next_p)
                children.push_back({k->sni_child_sym_pos_p, k->sni_child_call_offset, k->sni_child_call_stack_size});
            EXPECT_EQ(children, (std::vector<std::tuple<CMPosition, uint32_t, uint32_t>>{
                                    {classifyPos, 4, 16}, {waitPos, 8, 8}, {nullptr, 12, 0}, {classifyPos, 16, 0}}));
            EXPECT_EQ(first->sni_own_attribute, 0x40);
        }
        // The callee of the kind-7 call is listed as an OS parameter function
        // (only with -stack); the reference merge marks its record and empties
        // the list.
        const OS_PARAM_FUNC* os = in_OSParam_Functions(ot_testPassContext().reader);
        if (stack) {
            ASSERT_NE(os, nullptr);
            EXPECT_EQ(os->symbol, classifyPos);
            EXPECT_EQ(os->next, nullptr);
            in_RefInfo_to_DefInfo(ot_testPassContext());
            EXPECT_EQ(in_OSParam_Functions(ot_testPassContext().reader), nullptr);
        }
        if (stack && !pq) {
            const auto* own = static_cast<const SNI_OWN*>(static_cast<const PFUNC_OPT*>(c->persymp)->sni_own_p);
            ASSERT_NE(own, nullptr);
            EXPECT_EQ(own->sni_own_rtos_info, 7);
            EXPECT_EQ(static_cast<const SNI_OWN*>(static_cast<const PFUNC_OPT*>(f->persymp)->sni_own_p)->sni_own_rtos_info, 0);
        } else if (!stack) {
            EXPECT_EQ(os, nullptr);
        }
        // A record cut short is a format error.
        image.resize(image.size() - 1);
        st.m_blocks[IOP_FUNCTION_CALL2].m_size -= 1;
        testing::internal::CaptureStdout();
        int result;
        try {
            result = in_Cmplinfv5_FunctionCall2Dev(ot_testPassContext(), unit, "stmts", image.data(),
                                                   image.data() + image.size());
        } catch (const RBExit&) {
            result = -2;
        }
        printed = testing::internal::GetCapturedStdout();
        printed += flushed();
        EXPECT_NE(result, 0);
        EXPECT_NE(withDamageReason(printed).find("(8009)"), std::string::npos) << printed;
        oc_PQ_Free_Lists(st);
        st = INReaderState();
        frame.m_leaveTablesAtExit = false;
        frame.resetForNextLink(false);
    }
}

// The VN family's branch and data-in-code records over a compiled unit's
// code piece: hand-made blocks name places of the piece, one of them the
// place before a relocated field, which a branch's target takes.
TEST_F(OTCompiledTest, VnBranchAndDataInCodeRecords) {
    {
        std::ofstream source(dir + "/vn.c");
        source << "extern void g(void);\nvoid (*fp)(void);\nvoid f(void) { fp = g; g(); }\n";
        std::ofstream stub(dir + "/g.c");
        stub << "void g(void) {}\n";
    }
    ASSERT_TRUE(compile(dir + "/vn.c", "vn"));
    ASSERT_TRUE(compile(dir + "/g.c", "g"));
    std::string obj = dir + "/vn.obj", stub = dir + "/g.obj";
    std::string output = "-output=" + dir + "/v.abs", list = "-list=" + dir + "/v.lis";
    std::vector<const char*> argv = {"ravbind", "-nologo", obj.c_str(), stub.c_str(), "-start=P,C,D,R,B/1000",
                                     output.c_str(), "-optimize", "-noprelink", "-investigate=OPT_SETUP=3000",
                                     list.c_str(), "-show=symbol", nullptr};
    CMMainFrame frame;
    std::string printed;
    int started = startKeptLink(frame, argv, printed);
    ASSERT_EQ(started, 0) << printed;
    OBLinkModel& model = *frame.m_model;
    CMPosition unitPos = model.m_objectFiles.m_files.getHeadPosition();
    OBObjectFile* unit = OBObjectFileList::at(unitPos);
    CMPosition piecePos = in_Search_OBJECTSecSub_Pos(ot_testPassContext(), unit, "P");
    ASSERT_NE(piecePos, nullptr);
    const auto* piece = static_cast<const OBObjectSectionSub*>(piecePos->m_data);
    SCT_SUB_OPT* sub = in_Find_SCT_SUB_OPT(piecePos);
    ASSERT_NE(sub, nullptr);
    // A relocated field of the piece (the pool word of _g), by place.
    OBRelocationList& relocations = *ot_testTables().m_relocations;
    uint32_t place = 0, field = 0;
    for (uint32_t i = 0; i < relocations.getCount() && !place; ++i) {
        OBRelocation r = relocations.get(i);
        if (r.piece() != sub->sub_opt_obsecsub_posp || r.offset() < piece->m_offset + 4 ||
            r.offset() >= piece->m_offset + piece->m_size || !r.term(0).m_symbol ||
            std::string(OBSymbolList::nameOf(&SYM_AT(r.term(0).m_symbol)->m_links)) != "_g")
            continue;
        place = i + 1;
        field = r.offset() - piece->m_offset;
    }
    ASSERT_NE(place, 0u);
    const CMPosition target = in_Get_Reloc_Symbol(ot_testPassContext(), place);
    ASSERT_NE(target, nullptr);
    // The unit's KX records step aside while the VN readers use the chain.
    OFFINF_KX* savedHead = sub->sub_opt_offinftopp;
    OFFINF_KX* savedEnd = sub->sub_opt_offinfendp;
    void* savedGaps = sub->sub_opt_or_al_topp;
    uint8_t savedInf = sub->sub_opt_inf;
    auto clear = [&] {
        for (auto* r = reinterpret_cast<OFFINF_VN*>(sub->sub_opt_offinftopp); r;) {
            OFFINF_VN* next = r->nexttblp;
            std::free(r);
            r = next;
        }
        for (auto* g = static_cast<OR_AL_INF*>(sub->sub_opt_or_al_topp); g;) {
            OR_AL_INF* next = g->or_al_nextp;
            std::free(g);
            g = next;
        }
        sub->sub_opt_offinftopp = sub->sub_opt_offinfendp = nullptr;
        sub->sub_opt_or_al_topp = nullptr;
        sub->sub_opt_inf = savedInf & ~SUBINF_FORBID;
    };
    sub->sub_opt_offinftopp = sub->sub_opt_offinfendp = nullptr;
    sub->sub_opt_or_al_topp = nullptr;
    clear();
    const std::string strings("\0P\0", 3);
    auto put4 = [](std::vector<uint8_t>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
    };
    struct Branch {
        uint32_t offset, displacement;
        uint8_t attribute, check;
    };
    struct Data {
        uint32_t offset, size;
        uint8_t flags;
    };
    INReaderState& st = ot_testPassContext().reader;
    std::vector<uint8_t> image;
    // Reads the blocks as a VN unit's: the result of each reader, -2 when the
    // link ended; the messages go to printed.
    auto read = [&](const std::vector<Branch>& branches, const std::vector<Data>& data) {
        image.assign(strings.begin(), strings.end());
        uint32_t at = static_cast<uint32_t>(image.size());
        for (const Branch& b : branches) {
            put4(image, 1), put4(image, b.offset), put4(image, b.displacement);
            image.insert(image.end(), {b.attribute, b.check});
        }
        uint32_t dataAt = static_cast<uint32_t>(image.size());
        for (const Data& d : data) {
            put4(image, 1), put4(image, d.offset), put4(image, d.size);
            image.push_back(d.flags);
        }
        st = INReaderState();
        st.m_unit = unit;
        st.m_current = unitPos;
        st.m_cpuKind = 0x1;
        ot_testTables().m_cpumod = st.m_cpuKind;  // as the reader sets it: the instruction checks decode VN code
        st.m_strings = image.data();
        st.m_stringSize = static_cast<uint32_t>(strings.size());
        st.m_blocks[IOP_BRANCH_SRC_DEST] = {at, dataAt - at};
        st.m_blocks[IOP_DATA_IN_CODE] = {dataAt, static_cast<uint32_t>(image.size()) - dataAt};
        std::pair<int, int> result;
        testing::internal::CaptureStdout();
        try {
            result.first = in_Cmplinfv3_BranchSrcDestDev(ot_testPassContext(), unit, "vn", image.data(),
                                                         image.data() + image.size());
            result.second =
                in_Cmplinfv3_DataInCodeDev(ot_testPassContext(), unit, "vn", image.data(), image.data() + image.size());
        } catch (const RBExit&) {
            result = {-2, -2};
        }
        printed = testing::internal::GetCapturedStdout();
        printed += flushed();
        return result;
    };
    // A BSR onto the relocated field, a JSR through a register, a conditional
    // branch with a 16-bit displacement and no relocated target, data in the
    // code and a gap.
    const uint32_t bsr = field - 1;
    ASSERT_GE(bsr, 12u);
    EXPECT_EQ(read({{bsr, 0x12, 0x10, 0}, {0, 0, 0x20, 0x60}, {2, 0x34, 0x80 | 0x40 | 0x07, 0}},
                   {{8, 4, 0x80}, {bsr + 0x10, 2, 0}}),
              std::make_pair(0, 0))
        << printed;
    std::vector<OFFINF_VN*> records;
    for (auto* r = reinterpret_cast<OFFINF_VN*>(sub->sub_opt_offinftopp); r; r = r->nexttblp) records.push_back(r);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(reinterpret_cast<OFFINF_VN*>(sub->sub_opt_offinfendp), records.back());
    struct Want {
        uint32_t secoffset;
        uint8_t off_inf;
        uint32_t kind, place, disp, size;
        CMPosition symbol;
    } wants[] = {
        {0, OFFVN_INDREG, VNBRA_JSR, 0, 0, 0, nullptr},
        {2, OFFVN_ABS, 0x07, 0, 0x34, 0, nullptr},
        {8, OFFVN_DATAINCODE, 0, 0, 0, 4, nullptr},
        {bsr, 0, VNBRA_BSR | VNBRA_D8 | VNBRA_REL, place, 0x12, 0, target},
    };
    for (size_t k = 0; k < records.size(); ++k) {
        SCOPED_TRACE("record " + std::to_string(k));
        const OFFINF_VN* r = records[k];
        const Want& w = wants[k];
        EXPECT_EQ(std::make_tuple(r->secoffset, r->off_inf, r->off_bra_kind, r->off_bra_kindc, r->reltblp_posp,
                                  r->off_disp, r->off_dispc, r->off_data_size, r->symtbl_posp),
                  std::make_tuple(w.secoffset, w.off_inf, w.kind, w.kind, w.place, w.disp, w.disp, w.size, w.symbol));
        EXPECT_EQ(std::make_tuple(CMPosition(r->objfil_posp), CMPosition(r->obsecsub_posp),
                                  CMPosition(r->secsub_posp)),
                  std::make_tuple(unitPos, piecePos, sub->sub_opt_obsecsub_posp));
    }
    EXPECT_EQ(in_Search_Offtbl_VN(ot_testPassContext(), unit, "vn", piecePos, 2), records[1]);
    EXPECT_EQ(in_Search_Offtbl_VN(ot_testPassContext(), unit, "vn", piecePos, 4), nullptr);
    const auto* gap = static_cast<const OR_AL_INF*>(sub->sub_opt_or_al_topp);
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(std::make_tuple(gap->or_al_gap_secoffset, gap->or_al_secoffset, gap->or_al_gap_size, gap->or_al_info,
                              gap->or_al_nextp),
              std::make_tuple(bsr + 0x10, bsr + 0x10, 2u, 0u, static_cast<OR_AL_INF*>(nullptr)));

    // The base tables of the records, over _f as the set-up sees it (values
    // relative to their section subs).  Every record is a marked block of its
    // own, the BSR to _g calls a function, and the blocks tile _f; an
    // assembled unit gets the call mark and no blocks.
    CMPosition fPos = model.m_symbols.findSymbol(1, "_f").position();
    OBSymbol* fSym = SYM_AT(fPos);
    SYM_OPT* fOpt = oc_findSymOpt(fSym);
    ASSERT_TRUE(fOpt);
    BASEBLK* savedBlocks = sub->sub_opt_baseblktopp;
    sub->sub_opt_baseblktopp = nullptr;
    if (!relocations.getOptimizeInfo(place - 1)) in_Make_Rel_Opt(ot_testPassContext(), place, 0);
    MDL_OPT* module = oc_getMdlOpt(unit);
    ASSERT_TRUE(module && (module->mdl_inf & OBJ_C) && (module->mdl_inf & MDL_IOPINC));
    const uint32_t cpuMode = ot_testGlobals().m_cpuMode;
    ot_testGlobals().m_cpuMode = 0x1;
    in_Change_Sym_Offset_Address(ot_testPassContext(), 2, 0);
    in_Change_Sym_Offset_Address(ot_testPassContext(), 1, 0);
    in_Change_Sub_Offset_Address(ot_testPassContext(), 0);
    const uint32_t fs = fSym->m_value - piece->m_offset, fe = fs + fSym->m_size;
    ASSERT_TRUE(fs == 0 && bsr + 2 <= fe) << fs << " " << fe << " " << bsr;
    for (bool compiled : {true, false}) {
        SCOPED_TRACE(compiled ? "compiled" : "assembled");
        if (!compiled) module->mdl_inf &= ~OBJ_C;
        records[3]->off_bra_kind = records[3]->off_bra_kindc = VNBRA_BSR | VNBRA_D8 | VNBRA_REL;
        testing::internal::CaptureStdout();
        in_Make_Basictbl_VN(ot_testPassContext(), unitPos, unit);
        printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, "");
        EXPECT_TRUE(records[3]->off_bra_kind & VNBRA_FUNCALL);
        EXPECT_TRUE(records[3]->off_bra_kindc & VNBRA_FUNCALL);
        std::vector<std::tuple<uint32_t, uint32_t, int>> blocks;
        for (BASEBLK* b = sub->sub_opt_baseblktopp; b; b = b->base_nexttblp)
            blocks.push_back({b->base_sta_off, b->base_end_off, b->base_noopt});
        for (BASEBLK* b = sub->sub_opt_baseblktopp; b;) {
            BASEBLK* next = b->base_nexttblp;
            oc_freeRecord(b);
            b = next;
        }
        sub->sub_opt_baseblktopp = nullptr;
        module->mdl_inf |= OBJ_C;
        if (!compiled) {
            EXPECT_TRUE(blocks.empty());
            continue;
        }
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(std::get<0>(blocks.front()), fs);
        EXPECT_EQ(std::get<1>(blocks.back()), fe);
        for (size_t k = 1; k < blocks.size(); ++k) EXPECT_EQ(std::get<1>(blocks[k - 1]), std::get<0>(blocks[k]));
        // The JSR through a register (2 bytes), the 16-bit conditional branch
        // (4), the BSR (2) and the data (4).
        for (auto [at, size] : {std::pair{0u, 2u}, {2u, 4u}, {8u, 4u}, {bsr, 2u}})
            EXPECT_NE(std::find(blocks.begin(), blocks.end(), std::make_tuple(at, at + size, 1)), blocks.end())
                << at << " " << ::testing::PrintToString(blocks);
    }
    in_Change_Sub_Offset_Address(ot_testPassContext(), 1);
    in_Change_Sym_Offset_Address(ot_testPassContext(), 2, 1);
    in_Change_Sym_Offset_Address(ot_testPassContext(), 1, 1);
    ot_testGlobals().m_cpuMode = cpuMode;
    sub->sub_opt_baseblktopp = savedBlocks;
    clear();

    // Bad blocks end the link with their internal error; a forbidden piece
    // stops both readers.
    struct Bad {
        const char* name;
        std::vector<Branch> branches;
        std::vector<Data> data;
        const char* message;
    } bad[] = {
        {"a second branch at one offset", {{2, 0, 0x80, 0}, {2, 0, 0x80, 0}}, {}, "(8032)"},
        {"data over a branch", {{2, 0, 0x80, 0}}, {{2, 2, 0x80}}, "(8077)"},
        {"a conditional branch without its relocation", {{2, 0, 0x40, 0}}, {}, "(8079)"},
        {"an instruction check", {{2, 0, 0x10, 0x04}}, {}, "(8060)"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(read(b.branches, b.data).first, -2);
        EXPECT_NE(withDamageReason(printed).find(b.message), std::string::npos) << printed;
        clear();
    }
    sub->sub_opt_inf |= SUBINF_FORBID;
    EXPECT_EQ(read({{2, 0, 0x80, 0}}, {{4, 2, 0x80}}), std::make_pair(-1, -1));
    EXPECT_EQ(sub->sub_opt_offinftopp, nullptr);
    clear();

    sub->sub_opt_offinftopp = savedHead;
    sub->sub_opt_offinfendp = savedEnd;
    sub->sub_opt_or_al_topp = savedGaps;
    sub->sub_opt_inf = savedInf;
    st = INReaderState();
    frame.m_leaveTablesAtExit = false;
    frame.resetForNextLink(false);
}
