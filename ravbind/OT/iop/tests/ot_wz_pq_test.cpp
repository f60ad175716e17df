// The KX, WZ and PQ instruction blocks and the PQ stack information, over a link
// of kxc's stmts.c kept in this process: hand-built blocks are read into the
// unit's code piece, and a hand-built call graph is written as the .sni file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CM/cm_mainframe.h"
#include "CM/tests/rb_test_util.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_symbl.h"
#include "OT/branch/cf_main_wz.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_access.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/setup/in_offset_index.h"
#include "OT/iop/in_cainf_call2.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_wz.h"
#include "OT/iop/in_sni.h"
#include "OT/iop/in_sni_pq.h"
#include "OT/iop/tests/ot_damage.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_devtb_basetbl_wz.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/ot_udphase_wz.h"
#include "OT/update/ot_util.h"
#include "OT/varaccess/sf_main_wz.h"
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

// The strings of the hand-built images.
const std::string kStrings = std::string("\0P\0_find\0_classify\0NOSEC\0_nosuch\0", 33);
const uint32_t kP = 1, kFind = 3, kClassify = 9, kNoSection = 19, kNoSymbol = 25;

struct Block {
    std::vector<uint8_t> bytes;
    static void put4(std::vector<uint8_t>& v, uint32_t x) {
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (24 - 8 * i)));
    }
    // A record: section, offset, kind and its 12 data bytes.
    Block& add(uint32_t section, uint32_t offset, uint8_t kind, std::vector<uint8_t> data) {
        put4(bytes, section);
        put4(bytes, offset);
        bytes.push_back(kind);
        data.resize(12);
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
};
std::vector<uint8_t> be4(uint32_t x) {
    std::vector<uint8_t> v;
    Block::put4(v, x);
    return v;
}
std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class OTWzPqTest : public RBTest {
protected:
    std::string dir;
    CMMainFrame frame;
    OBObjectFile* unit = nullptr;
    CMPosition unitPos = nullptr;
    std::vector<uint8_t> image;
    uint32_t savedCpumod = ot_testTables().m_cpumod, savedLittle = ot_testTables().m_cpulittle;

    void SetUp() override {
        RBTest::SetUp();
        const char* t = std::getenv("TEST_TMPDIR");
        std::string base = std::string(t && *t ? t : "/tmp") + "/ot_wzpq_XXXXXX";
        std::vector<char> buffer(base.begin(), base.end());
        buffer.push_back(0);
        char* made = ::mkdtemp(buffer.data());
        ASSERT_NE(made, nullptr);
        dir = made;
        ::setenv("KXC_LIB", bin().c_str(), 1);
        ::setenv("KXC_TMP", dir.c_str(), 1);
    }
    void TearDown() override {
        if (frame.m_model) {
            frame.m_leaveTablesAtExit = false;
            frame.resetForNextLink(false);
        }
        in_Init_Opt_Globals(ot_testPassContext());
        ot_testTables().m_cpumod = savedCpumod;
        ot_testTables().m_cpulittle = savedLittle;
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        RBTest::TearDown();
    }
    // Links stmts.c with a stub of its output routines, the tables kept.
    void link(bool stack) {
        {
            std::ofstream stub(dir + "/stub.c");
            stub << "void put_str(const char *s) { (void)s; }\nvoid put_hex(unsigned int v) { (void)v; }\n";
        }
        for (const std::string& source : {dir + "/stub.c", std::string(KX_PROGRAMS_DIR) + "/stmts.c"}) {
            std::string stem = source.find("stub") != std::string::npos ? "stub" : "stmts";
            std::vector<std::string> args = {bin() + "/kxc", "-nologo", "-cpu=kxb", "-endian=big", "-optimize=1",
                                             "-goptimize", "-code=machinecode", "-include=" KX_PROGRAMS_DIR,
                                             "-strict_ansi", "-objectfile=" + dir + "/" + stem + ".obj", source};
            ASSERT_EQ(run(args, dir + "/kxc.log"), 0) << readFile(dir + "/kxc.log");
        }
        std::string obj = dir + "/stmts.obj", stub = dir + "/stub.obj", output = "-output=" + dir + "/p.abs",
                    list = "-list=" + dir + "/p.lis";
        std::vector<const char*> argv = {"ravbind", "-nologo", obj.c_str(), stub.c_str(), "-start=P,C,D,R,B/1000",
                                         output.c_str(), "-optimize", "-noprelink", list.c_str(), "-show=symbol"};
        if (stack) argv.push_back("-stack");
        argv.push_back(nullptr);
        frame.m_leaveTablesAtExit = true;
        ot_keepLinkRecords(frame);
        testing::internal::CaptureStdout();
        int started;
        try {
            started = frame.start(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
        } catch (const RBExit&) {
            started = -1;
        }
        std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(started, 0) << printed;
        unitPos = frame.m_model->m_objectFiles.m_files.getHeadPosition();
        unit = OBObjectFileList::at(unitPos);
    }
    // The symbol of a name, its definition when it is a reference.
    CMPosition symbol(const char* name, int hash = 1) {
        OBSymbolHashSub e = frame.m_model->m_symbols.findSymbol(hash, name);
        CMPosition p = e ? e.position() : nullptr;
        const OBSymbol* s = p ? SYM_AT(p) : nullptr;
        CMPosition d = s ? s->m_link.get() : nullptr;
        return d ? d : p;
    }
    // The unit's piece of P and its record.
    const OBObjectSectionSub* piece() {
        CMPosition p = in_Search_OBJECTSecSub_Pos(ot_testPassContext(), unit, "P");
        return p ? static_cast<const OBObjectSectionSub*>(p->m_data) : nullptr;
    }
    SCT_SUB_OPT* record() { return in_Get_SCT_SUB_OPT_p(in_Search_OBJECTSecSub_Pos(ot_testPassContext(), unit, "P")); }
    // The first relocated field of the piece: its offset in the piece.
    uint32_t relocatedOffset() {
        const OBObjectSectionSub* p = piece();
        in_Clear_Reloc_Search(ot_testPassContext().reader);
        for (uint32_t at = 0; at < p->m_size; ++at)
            if (in_Search_Reloc_Pos(ot_testPassContext(), p->m_piece, p->m_offset + at)) return at;
        return 0xFFFFFFFF;
    }
    // Reads the block as the unit's block of the kind; the reader's result,
    // what it printed and whether it ended the run.
    std::tuple<int, std::string, bool> read(uint8_t kind, const Block& b) {
        image.assign(kStrings.begin(), kStrings.end());
        uint32_t at = static_cast<uint32_t>(image.size());
        image.insert(image.end(), b.bytes.begin(), b.bytes.end());
        INReaderState& st = ot_testPassContext().reader;
        st.m_unit = unit;
        st.m_current = unitPos;
        st.m_strings = image.data();
        st.m_stringSize = static_cast<uint32_t>(kStrings.size());
        for (INBlockLocation& l : st.m_blocks) l = INBlockLocation();
        st.m_blocks[kind] = {at, static_cast<uint32_t>(b.bytes.size())};
        int result = 0;
        in_Clear_Reloc_Search(ot_testPassContext().reader);
        auto [printed, ended] = runCaptured([&] {
            const uint8_t* s = image.data();
            if (kind == 0xC1) result = in_Cmplinfv3_BlockDev(ot_testPassContext(), unit, "stmts", kind, s, s + image.size());
            else if (kind == 0xC3) result = in_Cmplinfv5_BlockWZDev(ot_testPassContext(), unit, "stmts", s, s + image.size());
            else result = in_Cmplinfv5_BlockPQDev(ot_testPassContext(), unit, "stmts", s, s + image.size());
        });
        return {result, printed, ended};
    }
    // The records chained after a record (null: the whole chain).
    static std::vector<OFFINF_WZ*> chainAfter(SCT_SUB_OPT* r, OFFINF_WZ* last) {
        std::vector<OFFINF_WZ*> v;
        for (OFFINF_WZ* o = last ? last->next : in_WZ_Offinf_Head(r); o; o = o->next) v.push_back(o);
        return v;
    }
};

TEST_F(OTWzPqTest, WZBlockRecords) {
    ASSERT_NO_FATAL_FAILURE(link(false));
    SCT_SUB_OPT* r = record();
    ASSERT_NE(r, nullptr);
    r->sub_opt_inf &= static_cast<uint8_t>(~SUBINF_FORBID);
    const uint32_t field = relocatedOffset();
    ASSERT_NE(field, 0xFFFFFFFFu);
    const uint32_t branch = field >= 2 ? field - 2 : field;
    const uint8_t distance = static_cast<uint8_t>(field - branch);
    auto* last = reinterpret_cast<OFFINF_WZ*>(r->sub_opt_offinfendp);
    if (!r->sub_opt_offinftopp) last = nullptr;
    Block b;
    b.add(kP, 0x40, 5, {2, 0xFF})                               // a MOV without relocation
        .add(kP, branch, 1, {2, 3, distance})                   // a branch whose target is relocated
        .add(kP, 0x10, 2, cat({15, 2, 1, 0}, be4(0x40)))       // through the MOV's register
        .add(kP, 0x12, 3, {0, 4})                               // marked, offsets not ascending
        .add(kP, 0x14, 4, {19, 1})                              // a plain branch
        .add(kP, 0, 6, be4(kFind))                              // a label
        .add(kP, 0, 6, be4(0))                                  // a label without a symbol
        .add(kP, 0x99, 7, cat(cat(be4(0x20), be4(6)), {4}))    // ranges at their data's offset
        .add(kP, 0x99, 8, cat(cat(be4(0x24), be4(8)), be4(0x100)))
        .add(kP, 0x99, 9, cat(cat(be4(0x28), {2, 7, 9, 0}), be4(kClassify)));
    auto [result, printed, ended] = read(0xC3, b);
    ASSERT_FALSE(ended) << printed;
    EXPECT_EQ(result, 0);
    std::vector<OFFINF_WZ*> made = chainAfter(r, last);
    ASSERT_EQ(made.size(), 10u);
    const struct {
        uint32_t offset;
        uint16_t kind;
        uint32_t length;
    } expected[] = {{0x40, OFFWZ_MOV, 2},     {branch, OFFWZ_BRANCH, 3}, {0x10, OFFWZ_BRANCH, 2},
                    {0x12, OFFWZ_MARKED, 4},  {0x14, OFFWZ_BRANCH, 1},   {0, OFFWZ_LABEL, 0},
                    {0, OFFWZ_LABEL, 0},      {0x20, OFFWZ_RANGE, 6},    {0x24, OFFWZ_RANGE, 8},
                    {0x28, OFFWZ_RANGE, 2}};
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(made[i]->secoffset, expected[i].offset);
        EXPECT_EQ(made[i]->off_kind, expected[i].kind);
        EXPECT_EQ(made[i]->off_gapsize, expected[i].length);
        EXPECT_EQ(made[i]->secsub_posp, r->sub_opt_obsecsub_posp);
    }
    auto* mov = static_cast<MOVINF_WZ*>(made[0]->off_infptr);
    ASSERT_NE(mov, nullptr);
    EXPECT_EQ(mov->mov_reltbl_posp, 0u);
    EXPECT_EQ(mov->mov_refcnt, 1u);
    auto* relocated = static_cast<JSRINF_WZ*>(made[1]->off_infptr);
    ASSERT_NE(relocated, nullptr);
    EXPECT_NE(relocated->jsr_reltbl_posp, 0u);
    EXPECT_EQ(relocated->jsr_size, 3);
    auto* through = static_cast<JSRINF_WZ*>(made[2]->off_infptr);
    EXPECT_EQ(through->jsr_movoffp, made[0]);
    EXPECT_EQ(through->jsr_size, 5);
    EXPECT_EQ(static_cast<JSRINF_WZ*>(made[4]->off_infptr)->jsr_size, 0);
    EXPECT_EQ(made[3]->off_infptr, nullptr);
    auto* label = static_cast<VALUEINF_WZ*>(made[5]->off_infptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->val_value, symbol("_find"));
    EXPECT_EQ(oc_findSymOpt(SYM_AT(symbol("_find")))->sym_lbl_offinfp, made[5]);
    EXPECT_EQ(made[6]->off_infptr, nullptr);
    const uint8_t rangeKinds[] = {1, 2, 3};
    const uint32_t values[] = {4, 0x100, 9};
    for (int i = 0; i < 3; ++i) {
        auto* g = static_cast<OR_A_GAP_INF*>(made[7 + i]->off_infptr);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->ubytOrAlKind, rangeKinds[i]);
        EXPECT_EQ(g->value, values[i]);
        EXPECT_EQ(g->record, made[7 + i]);
    }
    auto* kept = static_cast<OR_A_GAP_INF*>(made[9]->off_infptr);
    EXPECT_EQ(kept->nextInstSize, 7);
    EXPECT_EQ(kept->headSymbol, symbol("_classify"));
    EXPECT_TRUE(oc_findSymOpt(SYM_AT(symbol("_classify")))->sym_opt_forbid & SYM_SAM_FORBID);
    // Each kind record sits on its list, in block order.
    EXPECT_EQ(*in_WZ_MOV_List(r).head, mov);
    EXPECT_EQ(*in_WZ_JSR_List(r).head, relocated);
    EXPECT_EQ(relocated->next, through);
    EXPECT_EQ(*in_WZ_JSR_List(r).tail, made[4]->off_infptr);
    EXPECT_EQ(*in_WZ_LBL_List(r).head, label);
    EXPECT_EQ(*in_WZ_RNG_List(r).tail, kept);
}

TEST_F(OTWzPqTest, WZAndPQBlockErrors) {
    ASSERT_NO_FATAL_FAILURE(link(false));
    SCT_SUB_OPT* r = record();
    ASSERT_NE(r, nullptr);
    r->sub_opt_inf &= static_cast<uint8_t>(~SUBINF_FORBID);
    const struct Case {
        const char* name;
        uint8_t block;
        Block b;
        const char* text;
        size_t builds;  // the offset records made before the error
    } cases[] = {
        {"short last record", 0xC3, [] {
             Block b;
             b.add(kP, 0, 4, {19, 1});
             b.bytes.resize(b.bytes.size() + 20, 0);
             return b;
         }(), "8009", 0},
        {"WZ kind 10", 0xC3, Block().add(kP, 0, 4, {19, 1}).add(kP, 0, 10, {}), "Illegal Instruction Kind", 0},
        {"no MOV record at the offset", 0xC3, Block().add(kP, 8, 3, {0, 2}).add(kP, 10, 2, cat({15, 2, 1, 0}, be4(8))),
         "OFFINF_WZ(for MOV Register) Not Found", 2},
        {"no relocation under the branch", 0xC3, Block().add(kP, 0xFFF0, 1, {2, 2, 2}),
         "OBRelocation(for Label Jump) Not Found", 1},
        {"no relocation under the MOV", 0xC3, Block().add(kP, 0xFFF0, 5, {2, 2}),
         "OBRelocation(for MOV Register) Not Found", 1},
        {"no piece of the section", 0xC3, Block().add(kNoSection, 0, 4, {19, 1}),
         "OBObjectSectionSub class Not Found:NOSEC", 0},
        {"no label symbol", 0xC3, Block().add(kP, 0, 6, be4(kNoSymbol)), "OBSymbol Not Found:_nosuch", 1},
        {"bad size class", 0xC3, Block().add(kP, 0, 4, {1, 3}), "Illegal Operand Size", 1},
        {"PQ MOV", 0xC4, Block().add(kP, 0, 3, {0, 2}).add(kP, 0, 5, {2, 0xFF}), "Illegal Instruction Kind", 1},
        {"PQ register branch with a MOV", 0xC4, Block().add(kP, 0, 2, {1, 2, 1}), "Illegal Instruction Kind", 0},
        {"PQ short record", 0xC4, [] {
             Block b;
             b.bytes.resize(20, 0);
             return b;
         }(), "8009", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* last = reinterpret_cast<OFFINF_WZ*>(r->sub_opt_offinfendp);
        if (!r->sub_opt_offinftopp) last = nullptr;
        auto [result, printed, ended] = read(c.block, c.b);
        EXPECT_TRUE(ended || result == -1);
        EXPECT_NE(withDamageReason(printed).find(c.text), std::string::npos) << printed;
        EXPECT_EQ(chainAfter(r, last).size(), c.builds);
    }
}

// The KX block reader asks each record's piece of the section its record
// names, the piece of the name asked last kept: a piece no pass may touch
// gets no record from any of its records, and a record of a section the
// unit lacks is an error after records of P as before them, never a record
// of P.
TEST_F(OTWzPqTest, KXBlockRecordsNameTheirOwnSection) {
    ASSERT_NO_FATAL_FAILURE(link(false));
    SCT_SUB_OPT* r = record();
    ASSERT_NE(r, nullptr);
    r->sub_opt_inf &= static_cast<uint8_t>(~SUBINF_FORBID);
    // A record: section, offset, four bytes the reader passes over, type 0 (a label).
    auto label = [](Block& b, uint32_t section, uint32_t offset) {
        Block::put4(b.bytes, section);
        Block::put4(b.bytes, offset);
        Block::put4(b.bytes, 0);
        b.bytes.push_back(0);
    };
    // Two labels where the piece's index and chain have no record: one
    // record while a pass may touch the piece, none for either while none may.
    // (After the link the index keys a record by the offset it was read at.)
    auto count = [&](uint32_t at) {
        size_t n = 0;
        for (const OFFINF_KX* o = r->sub_opt_offinftopp; o; o = o->next) n += o->secoffset == at;
        return n;
    };
    uint32_t free = 0;
    while (free <= piece()->m_size && (count(free) || in_Offset_Find(r, free))) free += 2;
    ASSERT_LE(free, piece()->m_size);
    for (bool forbidden : {true, false}) {
        SCOPED_TRACE(forbidden ? "forbidden" : "open");
        if (forbidden) r->sub_opt_inf |= SUBINF_FORBID;
        else r->sub_opt_inf &= static_cast<uint8_t>(~SUBINF_FORBID);
        Block b;
        label(b, kP, free);
        label(b, kP, free);
        auto [result, printed, ended] = read(0xC1, b);
        EXPECT_FALSE(ended) << printed;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(count(free), forbidden ? 0u : 1u);
    }
    // A name index past the string block ends the reading as well: the name
    // asked last answers only for its own index.
    const struct {
        uint32_t section;
        const char* text;
    } others[] = {{kNoSection, "OBObjectSectionSub Not Found:NOSEC"},
                  {0xFFFFFF00u, "IOP: Illegal Block Addition Information :Format!"}};
    for (const auto& other : others)
        for (bool pFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << (pFirst ? "after records of P" : "first") << ", " << other.text);
            Block b;
            if (pFirst) {
                label(b, kP, 0);
                label(b, kP, 0);
            }
            label(b, other.section, 0);
            label(b, kP, 0);
            auto [result, printed, ended] = read(0xC1, b);
            EXPECT_TRUE(ended || result == -1);
            EXPECT_NE(withDamageReason(printed).find(other.text), std::string::npos) << printed;
        }
}

// A KX label read from the block takes the symbol that its section sub
// names at the piece's own offset plus the label's: with the unit's piece
// made to stand two words into its section sub, and _find made to stand
// there at a place with no record in front of it, a label read at that
// place takes _find.  (After the link a symbol's value is its address,
// which the reader's index does not key by: _find's value is made its
// offset in the sub while the block is read.)
TEST_F(OTWzPqTest, AKXLabelTakesTheSymbolAtItsPiecesOffsetInTheSectionSub) {
    ASSERT_NO_FATAL_FAILURE(link(false));
    SCT_SUB_OPT* r = record();
    ASSERT_NE(r, nullptr);
    r->sub_opt_inf &= static_cast<uint8_t>(~SUBINF_FORBID);
    const CMPosition find = symbol("_find");
    ASSERT_NE(find, nullptr);
    auto recordAt = [&](uint32_t offset) -> OFFINF_KX* {
        for (OFFINF_KX* o = r->sub_opt_offinftopp; o; o = o->next)
            if (o->secoffset == offset) return o;
        return nullptr;
    };
    uint32_t at = 2;
    while (at < piece()->m_size && (recordAt(at) || in_Offset_Find(r, at))) at += 2;
    ASSERT_LT(at, piece()->m_size);
    constexpr uint32_t kShift = 4;
    auto* objectPiece = const_cast<OBObjectSectionSub*>(piece());
    OBSymbol* s = SYM_AT(find);
    const uint32_t valueWas = s->m_value, offsetWas = objectPiece->m_offset;
    objectPiece->m_offset = kShift;
    s->m_value = kShift + at;
    ASSERT_EQ(in_Get_Sym_SecOffset(s), kShift + at);
    INReaderState& st = ot_testPassContext().reader;
    in_Make_Module_SymHash(st, unit->m_module);
    Block b;
    Block::put4(b.bytes, kP);
    Block::put4(b.bytes, at);
    Block::put4(b.bytes, 0);
    b.bytes.push_back(0);  // type 0: a label
    auto [result, printed, ended] = read(0xC1, b);
    in_Free_Module_SymHash(st);
    objectPiece->m_offset = offsetWas;
    s->m_value = valueWas;
    ASSERT_FALSE(ended) << withDamageReason(printed);
    EXPECT_EQ(result, 0);
    const OFFINF_KX* label = recordAt(at);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->off_inst_kind & INST_LABEL);
    EXPECT_EQ(static_cast<CMPosition>(label->symtbl_posp), find);
}

TEST_F(OTWzPqTest, PQBlockRecordsAndForbiddenPieces) {
    ASSERT_NO_FATAL_FAILURE(link(false));
    SCT_SUB_OPT* r = record();
    ASSERT_NE(r, nullptr);
    r->sub_opt_inf &= static_cast<uint8_t>(~SUBINF_FORBID);
    const uint32_t field = relocatedOffset();
    ASSERT_NE(field, 0xFFFFFFFFu);
    auto* last = reinterpret_cast<OFFINF_WZ*>(r->sub_opt_offinfendp);
    if (!r->sub_opt_offinftopp) last = nullptr;
    Block b;
    b.add(kP, field, 1, {0x01, 2, 0, 0x30})   // relocated target
        .add(kP, 0x30, 1, {0x13, 2, 0, 1})    // codes 0x13 and 0x16 need no relocation
        .add(kP, 0x32, 1, {0x16, 2})
        .add(kP, 0x34, 2, {0x05, 2, 0, 2})
        .add(kP, 0x36, 4, {0x07, 4})
        .add(kP, 0, 6, be4(kClassify))
        .add(kP, 0x99, 7, cat(be4(0x50), be4(12)))
        .add(kP, 0x60, 8, be4(0x20));
    auto [result, printed, ended] = read(0xC4, b);
    ASSERT_FALSE(ended) << printed;
    EXPECT_EQ(result, 0);
    std::vector<OFFINF_WZ*> made = chainAfter(r, last);
    ASSERT_EQ(made.size(), 8u);
    const uint16_t kinds[] = {OFFWZ_BRANCH, OFFWZ_BRANCH, OFFWZ_BRANCH, OFFWZ_BRANCH,
                              OFFWZ_MARKED, OFFWZ_LABEL,  OFFWZ_RANGE,  OFFPQ_AREA};
    const uint32_t offsets[] = {field, 0x30, 0x32, 0x34, 0x36, 0, 0x50, 0x60};
    const uint32_t lengths[] = {2, 2, 2, 2, 4, 0, 12, 0x20};
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(made[i]->off_kind, kinds[i]);
        EXPECT_EQ(made[i]->secoffset, offsets[i]);
        EXPECT_EQ(made[i]->off_gapsize, lengths[i]);
    }
    auto jump = [&](int i) { return static_cast<JSRINF_QC*>(made[i]->off_infptr); };
    EXPECT_NE(jump(0)->jsr_reltbl_posp, 0u);
    EXPECT_EQ(jump(0)->jsr_attribute, 0x30);
    EXPECT_EQ(jump(1)->jsr_reltbl_posp, 0u);
    EXPECT_EQ(jump(2)->jsr_reltbl_posp, 0u);
    EXPECT_EQ(jump(3)->jsr_code, 0x05);
    EXPECT_EQ(jump(0)->jsr_offinfp, made[0]);
    EXPECT_EQ(*in_PQ_JSR_List(r).head, jump(0));
    EXPECT_EQ(*in_PQ_JSR_List(r).tail, jump(3));
    EXPECT_EQ(made[4]->off_infptr, nullptr);
    EXPECT_EQ(oc_findSymOpt(SYM_AT(symbol("_classify")))->sym_lbl_offinfp, made[5]);
    auto* range = static_cast<OR_A_GAP_INF*>(made[6]->off_infptr);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->ubytOrAlKind, 1);
    EXPECT_EQ(range->value, 2u);
    EXPECT_EQ(made[7]->off_infptr, nullptr);
    // A piece no pass may change gets no records from either block.
    r->sub_opt_inf |= SUBINF_FORBID;
    for (uint8_t kind : {uint8_t{0xC3}, uint8_t{0xC4}}) {
        SCOPED_TRACE(kind);
        OFFINF_WZ* before = reinterpret_cast<OFFINF_WZ*>(r->sub_opt_offinfendp);
        auto [forbidResult, forbidPrinted, forbidEnded] = read(kind, Block().add(kP, 0x40, 3, {0, 2}).add(kP, 0, 6, be4(kFind)));
        EXPECT_FALSE(forbidEnded) << forbidPrinted;
        EXPECT_EQ(forbidResult, 0);
        EXPECT_EQ(reinterpret_cast<OFFINF_WZ*>(r->sub_opt_offinfendp), before);
    }
}

// The size classes of the WZ jump record.
TEST_F(OTWzPqTest, JumpRecordSizeClasses) {
    const struct {
        uint8_t kind, code, size;
        int expected;  // -1: refused
    } cases[] = {
        {4, 1, 2, 2},  {4, 14, 2, 2}, {4, 1, 1, -1}, {4, 2, 1, 1},  {4, 9, 3, 3},  {4, 9, 4, -1},
        {4, 15, 1, 1}, {4, 15, 4, 4}, {1, 15, 2, 2}, {2, 15, 2, 5}, {4, 15, 2, -1}, {2, 16, 2, 5},
        {1, 16, 2, -1}, {4, 16, 3, 3}, {4, 16, 1, -1}, {2, 17, 2, 5}, {1, 18, 2, -1}, {4, 19, 1, 0},
        {2, 19, 1, -1}, {4, 20, 3, 2}, {4, 20, 2, -1}, {4, 0, 2, -1}, {4, 21, 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.code) + "/" + std::to_string(c.size));
        JSRINF_WZ* j = nullptr;
        auto [printed, ended] =
            runCaptured([&] { j = in_Make_Jsrtbl_WZ(ot_testPassContext(), c.kind, c.code, c.size, 0, nullptr); });
        if (c.expected < 0) {
            EXPECT_EQ(j, nullptr);
            EXPECT_NE(withDamageReason(printed).find("8001"), std::string::npos) << printed;
        } else {
            ASSERT_NE(j, nullptr) << printed;
            EXPECT_EQ(j->jsr_size, c.expected);
            EXPECT_EQ(j->jsr_code, c.code);
            std::free(j);
        }
    }
}

TEST_F(OTWzPqTest, PQStackInformationFromTheCallGraph) {
    ASSERT_NO_FATAL_FAILURE(link(true));
    CMPosition find = symbol("_find"), classify = symbol("_classify"), order = symbol("_order"),
               putHex = symbol("_put_hex"), putStr = symbol("_put_str");
    ASSERT_TRUE(find && classify && order && putHex && putStr);
    // The graph: _find calls _classify, the deleted _put_hex, and the deleted
    // OS service _put_str; _classify calls _find; _order calls nothing.
    oc_PQ_Free_Lists(ot_testPassContext().reader);
    auto own = [&](CMPosition p, uint32_t stack, uint8_t kind) {
        SYM_OPT* o = oc_findSymOpt(SYM_AT(p));
        EXPECT_NE(o, nullptr);
        PQ_OWN* w = oc_PQ_Own_Add(ot_testPassContext().reader, o->objfil_posp, p, stack, 0x40, kind, 0);
        o->pq_ownp = w;
        return w;
    };
    PQ_OWN* f = own(find, 24, 0);
    PQ_OWN* c = own(classify, 8, 0);
    PQ_OWN* o = own(order, 4, 0);
    PQ_OWN* h = own(putHex, 0, 0);
    PQ_OWN* s = own(putStr, 0, 1);
    auto call = [&](PQ_OWN* from, PQ_OWN* to, uint32_t offset, uint32_t stack) {
        PQ_CALL* k =
            oc_PQ_Call_Add(ot_testPassContext().reader, from, to->pq_own_fil_pos, to->pq_own_sym_pos, offset, stack, 0);
        to->pq_own_callers.addTail(k);
    };
    call(f, c, 4, 16);
    call(f, h, 8, 12);
    call(f, s, 12, 20);
    call(c, f, 2, 4);
    // A call from the deleted _put_hex: no call record, so no pair names it.
    call(h, o, 6, 8);
    SYM_AT(putHex)->m_status |= 0x01;
    SYM_AT(putStr)->m_status |= 0x01;
    oc_findSymOpt(SYM_AT(putStr))->ref_cnt = 1;
    ot_testGlobals().m_cpuMode |= 0x1000;
    ASSERT_TRUE(in_SNI_Is_PQ(ot_testPassContext()));
    auto [printed, ended] = runCaptured([] {
        in_SNI_All_Edit_Control(ot_testPassContext());
        in_SNI_All_Outp_Control(ot_testPassContext());
    });
    ASSERT_FALSE(ended) << printed;
    ASSERT_TRUE(in_SNI_Write_File(ot_testPassContext().reader));
    SYM_AT(putHex)->m_status &= static_cast<uint8_t>(~0x01);
    SYM_AT(putStr)->m_status &= static_cast<uint8_t>(~0x01);
    std::string sni = readFile(dir + "/p.sni");
    ASSERT_GT(sni.size(), 16u);
    auto get4 = [&](size_t at) {
        return uint32_t(uint8_t(sni[at])) | uint32_t(uint8_t(sni[at + 1])) << 8 | uint32_t(uint8_t(sni[at + 2])) << 16 |
               uint32_t(uint8_t(sni[at + 3])) << 24;
    };
    auto get2 = [&](size_t at) { return uint16_t(uint8_t(sni[at]) | uint8_t(sni[at + 1]) << 8); };
    uint32_t table = get4(8);
    std::map<uint8_t, std::pair<uint32_t, uint32_t>> blocks;
    for (int i = 0; i < 6; ++i) blocks[uint8_t(sni[table + 12 * i + 1])] = {get4(table + 12 * i + 4), get4(table + 12 * i + 8)};
    auto [names, namesSize] = blocks[1];
    auto nameAt = [&](uint32_t offset) { return offset < namesSize ? std::string(sni.c_str() + names + offset) : "?"; };
    // Function records: the deleted _put_hex is not written; the service
    // still referenced is.
    struct Call {
        std::string callee;
        uint32_t sequence;
        uint16_t attribute;
        uint32_t address;
    };
    std::vector<std::pair<std::string, std::vector<Call>>> functions;
    std::map<std::string, uint32_t> stacks;
    auto [fAt, fSize] = blocks[80];
    for (uint32_t at = fAt; at < fAt + fSize;) {
        std::string name = nameAt(get4(at));
        stacks[name] = get4(at + 16);
        uint32_t count = get4(at + 28);
        std::vector<Call> calls;
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t r = at + 32 + 28 * k;
            calls.push_back({nameAt(get4(r + 16)), get4(r + 4), get2(r), get4(r + 12)});
        }
        functions.emplace_back(name, calls);
        at += 32 + 28 * count;
    }
    ASSERT_EQ(functions.size(), 4u);
    EXPECT_EQ(functions[0].first, "_find");
    EXPECT_EQ(functions[1].first, "_classify");
    EXPECT_EQ(functions[2].first, "_order");
    EXPECT_EQ(functions[3].first, "_put_str");
    EXPECT_EQ(stacks["_find"], 24u);
    ASSERT_EQ(functions[0].second.size(), 2u);
    EXPECT_EQ(functions[0].second[0].callee, "_classify");
    EXPECT_EQ(functions[0].second[0].sequence, 1u);
    EXPECT_EQ(functions[0].second[0].address, SYM_AT(classify)->m_value);
    EXPECT_EQ(functions[0].second[1].callee, "_put_str");
    EXPECT_EQ(functions[0].second[1].sequence, 2u);
    EXPECT_EQ(functions[0].second[1].attribute & 0xFC00, 0x8000);
    ASSERT_EQ(functions[1].second.size(), 1u);
    EXPECT_EQ(functions[1].second[0].sequence, 3u);
    EXPECT_TRUE(functions[2].second.empty());
    // The call list: one entry per written function, the calls made to it by
    // their numbers with the stack in use at the call.
    std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>> callers;
    std::vector<std::string> listed;
    auto [lAt, lSize] = blocks[85];
    for (uint32_t at = lAt; at < lAt + lSize;) {
        std::string name = nameAt(get4(at));
        listed.push_back(name);
        uint32_t count = get4(at + 12);
        for (uint32_t k = 0; k < count; ++k) callers[name].push_back({get4(at + 16 + 8 * k), get4(at + 20 + 8 * k)});
        at += 16 + 8 * count;
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"_find", "_classify", "_order", "_put_str"}));
    EXPECT_EQ(callers["_classify"], (std::vector<std::pair<uint32_t, uint32_t>>{{1, 16}}));
    EXPECT_EQ(callers["_put_str"], (std::vector<std::pair<uint32_t, uint32_t>>{{2, 20}}));
    EXPECT_EQ(callers["_find"], (std::vector<std::pair<uint32_t, uint32_t>>{{3, 4}}));
    EXPECT_TRUE(callers["_order"].empty());
    oc_PQ_Free_Lists(ot_testPassContext().reader);
}

// The base blocks of a piece from its offset records: long enough gaps
// become blocks, the data ranges of the covering function are cut out or
// mark a block, a function kept out of the same-code pass gives none.
TEST_F(OTWzPqTest, BaseBlocksBetweenOffsetRecords) {
    ASSERT_NO_FATAL_FAILURE(link(false));
    SCT_SUB_OPT* r = record();
    ASSERT_NE(r, nullptr);
    const uint32_t base = piece()->m_offset;
    OBSymbol* find = SYM_AT(symbol("_find"));
    OBSymbol* classify = SYM_AT(symbol("_classify"));
    SYM_OPT* fo = oc_findSymOpt(find);
    SYM_OPT* co = oc_findSymOpt(classify);
    ASSERT_TRUE(fo && co && fo->persymp);
    auto* function = static_cast<PFUNC_OPT*>(fo->persymp);
    // _find covers [0x10, 0x30) with data at [0x18, 0x1C) and [0x26, 0x2A);
    // _classify covers [0x30, 0x40) and may not be shared.
    find->m_value = base + 0x10, find->m_size = 0x20;
    classify->m_value = base + 0x30, classify->m_size = 0x10;
    fo->sym_opt_cmpl_option = 0, fo->sym_opt_forbid &= static_cast<uint16_t>(~SYM_SAM_FORBID);
    co->sym_opt_forbid |= SYM_SAM_FORBID;
    FORBID_RANGE second{nullptr, 0x16, 4, 0x02}, code{&second, 0x2, 2, 0x01}, first{&code, 0x8, 4, 0x02};
    void* ranges = function->forbid_rangetopp;
    function->forbid_rangetopp = &first;
    void* chain = r->sub_opt_offinftopp;
    BASEBLK* blocks = r->sub_opt_baseblktopp;
    auto run = [&](std::vector<std::pair<uint32_t, uint32_t>> records, uint32_t samesize) {
        std::deque<OFFINF_WZ> made;
        for (auto [offset, size] : records) {
            OFFINF_WZ o{};
            o.secoffset = offset, o.off_gapsize = size, o.off_kind = OFFWZ_MARKED;
            made.push_back(o);
            if (made.size() > 1) made[made.size() - 2].next = &made.back();
        }
        r->sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(&made.front());
        r->sub_opt_baseblktopp = nullptr;
        in_Clear_Covering_Data_Symbol(ot_testTables());
        in_Make_Basictbl_Other_Record(ot_testTables(), r, samesize);
        std::vector<std::tuple<uint32_t, uint32_t, int>> got;
        for (BASEBLK* b = r->sub_opt_baseblktopp; b;) {
            got.emplace_back(b->base_sta_off, b->base_end_off, b->base_noopt);
            EXPECT_EQ(b->base_sct_sub_posp, r->sub_opt_obsecsub_posp);
            BASEBLK* next = b->base_nexttblp;
            oc_freeRecord(b);
            b = next;
        }
        r->sub_opt_baseblktopp = nullptr;
        return got;
    };
    using Blocks = std::vector<std::tuple<uint32_t, uint32_t, int>>;
    EXPECT_EQ(run({{0, 2}, {6, 2}, {0x0E, 2}, {0x0B, 1}, {0x24, 2}, {0x2A, 2}, {0x30, 2}, {0x3A, 2}}, 4),
              (Blocks{{2, 6, 0}, {8, 0x0E, 0}, {0x10, 0x18, 0}, {0x1C, 0x24, 0}, {0x26, 0x2A, 1}, {0x2C, 0x30, 0}}));
    // A gap one byte shorter than samesize makes no block; samesize 0 makes
    // one of every gap.
    EXPECT_EQ(run({{0, 2}, {5, 2}}, 4), Blocks{});
    EXPECT_EQ(run({{0, 2}, {3, 1}, {4, 1}}, 0), (Blocks{{2, 3, 0}}));
    // A data range at the block's end shortens it, one at its start moves it.
    second.fbr_start = 0x12, second.fbr_size = 4;
    EXPECT_EQ(run({{0x0E, 2}, {0x26, 2}}, 4), (Blocks{{0, 0x0E, 0}, {0x10, 0x18, 0}, {0x1C, 0x22, 0}}));
    first.fbr_start = 0, first.fbr_size = 4;
    EXPECT_EQ(run({{0x0E, 2}, {0x1C, 2}}, 4), (Blocks{{0, 0x0E, 0}, {0x14, 0x1C, 0}}));
    function->forbid_rangetopp = ranges;
    r->sub_opt_offinftopp = static_cast<OFFINF_KX*>(chain);
    r->sub_opt_baseblktopp = blocks;
}

// The labels the branch optimizer puts into an assembler piece: named by the
// prefix and the next free number, over the whole piece, and marked for
// deletion after the run.
TEST_F(OTWzPqTest, BranchLabels) {
    ASSERT_NO_FATAL_FAILURE(link(false));
    OFFINF_WZ r{};
    r.objfil_posp = unitPos;
    r.secsub_posp = piece()->m_piece;
    OTCFOptWZ opt(ot_testPassContext());
    CMPosition first = opt.makeSymbolInAsmObj(&r);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(OBSymbolList::nameOf(first), "___$$_CFOpt_$$___1");
    EXPECT_EQ(SYM_AT(first)->m_value, 0u);
    EXPECT_EQ(SYM_AT(first)->m_size, OBSectionSubList::at(r.secsub_posp)->m_size);
    EXPECT_EQ(SYM_AT(first)->m_piece.get(), r.secsub_posp);
    const SYM_OPT* o = oc_findSymOpt(SYM_AT(first));
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->sym_opt_attr & SYM_FUNCTION);
    EXPECT_EQ(o->sym_opt_showinf, CRT_SYM);
    // A symbol of the next name that the optimizer did not make.
    CMPosition taken = oc_make_sym(ot_testTables(), unitPos, r.secsub_posp, "___$$_CFOpt_$$___2", 0x12, 1);
    ASSERT_NE(taken, nullptr);
    CMPosition third = opt.makeSymbolInAsmObj(&r);
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(OBSymbolList::nameOf(third), "___$$_CFOpt_$$___3");
    EXPECT_EQ(opt.m_labelCount, 3u);
    opt.markGeneratedLabels();
    EXPECT_EQ(opt.m_labelCount, 0u);
    EXPECT_TRUE(SYM_AT(first)->m_status & 0x01);
    EXPECT_TRUE(SYM_AT(third)->m_status & 0x01);
    EXPECT_FALSE(SYM_AT(taken)->m_status & 0x01);
    auto [printed, ended] = runCaptured([&] { opt.makeSymbolInAsmObj(nullptr); });
    EXPECT_NE(withDamageReason(printed).find("Parameter is null"), std::string::npos) << printed;
}
// The byte-order areas of a WZ unit's code piece become data ranges of its
// offset chain; an area of a section the unit has no piece of is an internal
// error, and a record cut short by the block's end too.
TEST_F(OTWzPqTest, ByteOrderAreasOfCodeAreDataRanges) {
    ASSERT_NO_FATAL_FAILURE(link(false));
    SCT_SUB_OPT* r = record();
    ASSERT_NE(r, nullptr);
    const uint32_t savedKind = ot_testPassContext().reader.m_cpuKind;
    ot_testPassContext().reader.m_cpuKind = 0x8000;
    OFFINF_KX* const head = r->sub_opt_offinftopp;
    OFFINF_KX* const tail = r->sub_opt_offinfendp;
    auto area = [](uint32_t section, uint32_t offset, uint32_t size) {
        std::vector<uint8_t> v = cat(cat(be4(section), be4(offset)), be4(size));
        v.push_back(1);
        return v;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        const char* text;  // null: no error
        uint32_t ranges;   // data ranges in the chain afterwards
    } cases[] = {
        {"two areas of P", cat(area(kP, 0x20, 4), area(kP, 0x40, 8)), nullptr, 2},
        {"an area of a section the unit has none of", area(kNoSection, 0, 4), "OBObjectSectionSub class Not Found:NOSEC",
         0},
        {"a record cut short", std::vector<uint8_t>(12, 0), "Illegal $iop section size information", 0},
    };
    auto freeRanges = [&] {
        for (OFFINF_WZ* o = in_WZ_Offinf_Head(r); o;) {
            OFFINF_WZ* next = o->next;
            std::free(o);
            o = next;
        }
        r->sub_opt_offinftopp = r->sub_opt_offinfendp = nullptr;
    };
    // the unit's own records wait aside
    r->sub_opt_offinftopp = r->sub_opt_offinfendp = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freeRanges();
        image.assign(kStrings.begin(), kStrings.end());
        const uint32_t at = static_cast<uint32_t>(image.size());
        image.insert(image.end(), c.block.begin(), c.block.end());
        INReaderState& st = ot_testPassContext().reader;
        st.m_unit = unit;
        st.m_current = unitPos;
        st.m_strings = image.data();
        st.m_stringSize = static_cast<uint32_t>(kStrings.size());
        for (INBlockLocation& l : st.m_blocks) l = INBlockLocation();
        st.m_blocks[0x32] = {at, static_cast<uint32_t>(c.block.size())};
        int result = 0;
        auto [printed, ended] = runCaptured(
            [&] { result = in_Cmplinfv3_SectionArrangeDev(ot_testPassContext(), unit, "stmts", image.data()); });
        if (c.text) {
            EXPECT_TRUE(ended || result == -1);
            EXPECT_NE(withDamageReason(printed).find(c.text), std::string::npos) << printed;
        } else {
            EXPECT_FALSE(ended) << printed;
            EXPECT_EQ(result, 0);
        }
        uint32_t ranges = 0;
        for (const OFFINF_WZ* o = in_WZ_Offinf_Head(r); o; o = o->next) {
            EXPECT_EQ(o->off_kind, OFFPQ_AREA);
            ++ranges;
        }
        EXPECT_EQ(ranges, c.ranges);
    }
    freeRanges();
    r->sub_opt_offinftopp = head;
    r->sub_opt_offinfendp = tail;
    ot_testPassContext().reader.m_cpuKind = savedKind;
}


// The short-format walk over the kept link, with a decoder that knows one
// instruction: MOV.L #value,R1 through a 32-bit immediate (6 bytes) at the
// start of _find; every other place is unknown, so each function's scan
// stops at its first instruction.
class TestWalkSF : public OTSFOptWZ {
public:
    TestWalkSF() : OTSFOptWZ(ot_testPassContext()) {}
    uint32_t at = 0;
    int32_t value = 0;
    uint32_t relocation = 0;
    std::vector<uint32_t> decoded;
    uint16_t sf_decode(CMPosition, uint32_t offset) override {
        decoded.push_back(offset);
        if (offset != at) return 0xFFFF;
        m_psd.wz_op = 59, m_psd.wz_size = 5, m_psd.wz_eacnt = 2;
        m_ea[0] = PSDTBL_WZ_EA{};
        m_ea[0].wz_type = 12, m_ea[0].wz_uval = static_cast<uint32_t>(value), m_ea[0].wz_rel = relocation;
        m_ea[1] = PSDTBL_WZ_EA{};
        m_ea[1].wz_type = 16, m_ea[1].wz_reg = 1;
        return 6;
    }
    // The short form: its immediate's kind in the second byte.
    uint32_t sf_recordChange(uint8_t* out) override {
        out[0] = 0x66;
        out[1] = m_ea[0].wz_type;
        return 2;
    }
};

// Each case twice: the change applied at once (outside an update run) and
// filed in the tree of a WZ update run, whose phases apply it.
TEST_F(OTWzPqTest, ShortFormatWalkAppliesEachChange) {
    const struct Case {
        const char* name;
        int32_t value;
        uint32_t relocation;
        bool changed;
    } cases[] = {
        {"an immediate of 5 takes the signed 8-bit field", 5, 0, true},
        {"an immediate a relocation gives keeps its field", 5, 1, false},
        {"an immediate of 0x12345678 needs its 32 bits", 0x12345678, 0, false},
    };
    for (const bool run : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(run ? "in an update run" : "applied at once");
        ASSERT_NO_FATAL_FAILURE(link(false));
        ot_testTables().m_cpumod = 0;  // a family that takes the record-by-record update
        SCT_SUB_OPT* r = record();
        ASSERT_NE(r, nullptr);
        r->sub_opt_inf &= static_cast<uint8_t>(~SUBINF_FORBID);
        ASSERT_TRUE(r->sub_opt_inf & SUBINF_COMPILER);
        OBSymbol* find = SYM_AT(symbol("_find"));
        OBSymbol* classify = SYM_AT(symbol("_classify"));
        ASSERT_TRUE(find && classify);
        // The symbols of the piece back at their offsets in it, as the
        // optimizer sees them during a link.
        const uint32_t origin = OBSectionSubList::at(piece()->m_piece)->m_address;
        for (CMPosition p = frame.m_model->m_symbols.getList().getHeadPosition(); p; p = p->m_next)
            if (OBSymbol* s = OBSymbolList::at(p); s && s->m_piece.get() == piece()->m_piece) s->m_value -= origin;
        const uint32_t start = find->m_value, size = find->m_size, later = classify->m_value;
        OBSectionSub* sub = OBSectionSubList::at(piece()->m_piece);
        const uint32_t pieceSize = sub->m_size;
        std::vector<uint8_t> before(sub->m_object->getSize());
        ASSERT_TRUE(sub->m_object->getAt(0, before.data(), static_cast<uint32_t>(before.size())));
        // The unit's offset records are KX ones: the WZ walk gets none.
        OFFINF_KX* const records = r->sub_opt_offinftopp;
        OFFINF_KX* const recordsEnd = r->sub_opt_offinfendp;
        r->sub_opt_offinftopp = r->sub_opt_offinfendp = nullptr;
        SYM_OPT* findOpt = oc_findSymOpt(find);
        auto* const findRecords = findOpt ? findOpt->sym_lbl_offinfp : nullptr;
        if (findOpt) findOpt->sym_lbl_offinfp = nullptr;
        uint32_t changed = 0;
        bool decodedStart = false;
        auto walk = [&] {
            auto* opt = new TestWalkSF;
            opt->at = start, opt->value = c.value, opt->relocation = c.relocation;
            auto keep = [&] {
                changed = opt->m_changed;
                decodedStart = std::find(opt->decoded.begin(), opt->decoded.end(), start) != opt->decoded.end();
            };
            if (!run) {
                opt->sf_run();
                keep();
                delete opt;
                return;
            }
            OTUtility::release(ot_testPassContext());
            OTUtility::getInstanceWZ(ot_testPassContext());
            OTWZUpdate update(false);
            OTOptRunner runner;
            update.prepare(runner, new OTUdTreeWZ(ot_testPassContext(), update.treeUtility()), opt);
            runner.run();
            keep();
            OTUtility::release(ot_testPassContext());
        };
        auto [printed, ended] = runCaptured(walk);
        r->sub_opt_offinftopp = records, r->sub_opt_offinfendp = recordsEnd;
        if (findOpt) findOpt->sym_lbl_offinfp = findRecords;
        ASSERT_FALSE(ended) << printed;
        EXPECT_TRUE(decodedStart);
        EXPECT_EQ(changed, c.changed ? 1u : 0u);
        std::vector<uint8_t> after(sub->m_object->getSize());
        ASSERT_TRUE(sub->m_object->getAt(0, after.data(), static_cast<uint32_t>(after.size())));
        if (!c.changed) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(sub->m_size, pieceSize);
            EXPECT_EQ(classify->m_value, later);
        } else {
            // The 6 bytes became 2, and what lay behind them moved down.
            ASSERT_EQ(after.size() + 4, before.size());
            EXPECT_EQ(after[start], 0x66);
            EXPECT_EQ(after[start + 1], 7);
            EXPECT_TRUE(std::equal(after.begin() + start + 2, after.end(), before.begin() + start + 6));
            EXPECT_EQ(sub->m_size, pieceSize - 4);
            EXPECT_EQ(find->m_size, size - 4);
            EXPECT_EQ(classify->m_value, later > start ? later - 4 : later);
        }
        if (frame.m_model) {
            frame.m_leaveTablesAtExit = false;
            frame.resetForNextLink(false);
        }
        in_Init_Opt_Globals(ot_testPassContext());
    }
}

// The call graph's two appends: the fields in their places, the lists of a
// node holding just the call records given, and the global lists in order.
TEST(OTCallGraphRecords, AppendsKeepTheirFieldsAndOrder) {
    oc_PQ_Free_Lists(ot_testPassContext().reader);
    CMListNode module{}, symbol{}, callee{};
    CMPosition first = FcallFuncList::append(ot_testPassContext().reader, nullptr, nullptr, &module, &symbol, 24, 0x41,
                                             0, 2, 1, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    auto* caller = static_cast<FCALL_FUNC*>(first->m_data);
    EXPECT_EQ(oc_PQ_Owners(ot_testPassContext().reader).getHeadPosition(), first);
    EXPECT_EQ(oc_PQ_Owners(ot_testPassContext().reader).getTailPosition(), first);
    EXPECT_TRUE(caller->pq_own_calls.isEmpty() && caller->pq_own_callers.isEmpty());
    EXPECT_EQ(caller->pq_own_fil_pos, &module);
    EXPECT_EQ(caller->pq_own_sym_pos, &symbol);
    EXPECT_EQ(caller->pq_own_stack_size, 24u);
    EXPECT_EQ(caller->pq_own_flags, 0x41);
    EXPECT_EQ(caller->pq_own_kind, 2);
    EXPECT_EQ(caller->pq_own_variable_prm, 1);

    CMPosition made =
        FcallCallList::append(ot_testPassContext().reader, caller, &module, &callee, 0x12, 8, 0x0300, 1, 2, 3, 4);
    ASSERT_NE(made, nullptr);
    auto* call = static_cast<FCALL_CALL*>(made->m_data);
    EXPECT_EQ(call->pq_call_owner, caller);
    EXPECT_EQ(call->pq_call_fil_pos, &module);
    EXPECT_EQ(call->pq_call_sym_pos, &callee);
    EXPECT_EQ(call->pq_call_offset, 0x12u);
    EXPECT_EQ(call->pq_call_stack_size, 8u);
    EXPECT_EQ(call->pq_call_attribute, 0x0300);
    EXPECT_EQ(call->pq_call_work[0] + call->pq_call_work[1] + call->pq_call_work[2], 6u);
    EXPECT_EQ(call->pq_call_work2, 4u);
    // The call list only: the caller's lists are the reader's to fill.
    EXPECT_TRUE(caller->pq_own_calls.isEmpty());

    // A node made for the called function, with the call received.
    CMPosition second =
        FcallFuncList::append(ot_testPassContext().reader, nullptr, call, &module, &callee, 0, 0, 0, 7, 0, 0, 0, 0);
    ASSERT_NE(second, nullptr);
    auto* node = static_cast<FCALL_FUNC*>(second->m_data);
    EXPECT_EQ(node->pq_own_stack_size, 0u);
    EXPECT_EQ(node->pq_own_flags, 0);
    EXPECT_TRUE(node->pq_own_calls.isEmpty());
    ASSERT_EQ(node->pq_own_callers.getCount(), 1u);
    EXPECT_EQ(node->pq_own_callers.getHeadPosition()->m_data, call);
    EXPECT_EQ(oc_PQ_Owners(ot_testPassContext().reader).getHeadPosition(), first);
    EXPECT_EQ(oc_PQ_Owners(ot_testPassContext().reader).getTailPosition(), second);
    EXPECT_EQ(oc_PQ_Calls(ot_testPassContext().reader).getCount(), 1u);
    oc_PQ_Free_Lists(ot_testPassContext().reader);
    EXPECT_EQ(oc_PQ_Owners(ot_testPassContext().reader).getCount(), 0u);
}

// Each link's reader holds a call graph of its own, and the module of its
// generated services: one link's records and their release leave the other
// link's as they are.
TEST(OTCallGraphRecords, EachLinkHasACallGraphOfItsOwn) {
    INReaderState first, second;
    CMListNode module{}, symbol{}, callee{};
    PQ_OWN* a = oc_PQ_Own_Add(first, &module, &symbol, 8, 0, 0, 0);
    PQ_OWN* b = oc_PQ_Own_Add(second, &module, &callee, 16, 0, 0, 0);
    ASSERT_TRUE(a && b);
    PQ_CALL* call = oc_PQ_Call_Add(second, b, &module, &symbol, 4, 8, 0);
    ASSERT_NE(call, nullptr);
    first.m_osModule = second.m_osModule = &module;
    auto entries = [](const CMPoolList& list) {
        std::vector<void*> v;
        for (CMPosition p = list.getHeadPosition(); p; p = p->m_next) v.push_back(p->m_data);
        return v;
    };
    EXPECT_EQ(entries(oc_PQ_Owners(first)), std::vector<void*>{a});
    EXPECT_EQ(entries(oc_PQ_Owners(second)), std::vector<void*>{b});
    EXPECT_TRUE(entries(oc_PQ_Calls(first)).empty());
    EXPECT_EQ(entries(oc_PQ_Calls(second)), std::vector<void*>{call});
    oc_PQ_Free_Lists(second);
    EXPECT_TRUE(entries(oc_PQ_Owners(second)).empty());
    EXPECT_TRUE(entries(oc_PQ_Calls(second)).empty());
    EXPECT_EQ(second.m_osModule, nullptr);
    EXPECT_EQ(entries(oc_PQ_Owners(first)), std::vector<void*>{a});
    EXPECT_EQ(first.m_osModule, &module);
    oc_PQ_Free_Lists(first);
    EXPECT_TRUE(entries(oc_PQ_Owners(first)).empty());
}

// The optimizer's first and last step empties the two function-call
// information lists alone: the services' module and the other lists of the
// reader stay until the reader's record goes.
TEST(OTCallGraphRecords, TheCallInformationListsGoAlone) {
    INReaderState reader;
    CMListNode module{}, symbol{}, callee{};
    PQ_OWN* caller = oc_PQ_Own_Add(reader, &module, &symbol, 8, 0, 0, 0);
    PQ_OWN* called = oc_PQ_Own_Add(reader, &module, &callee, 16, 0, 0, 0);
    ASSERT_TRUE(caller && called);
    ASSERT_NE(oc_PQ_Call_Add(reader, caller, &module, &callee, 4, 16, 0), nullptr);
    reader.m_osModule = &module;
    in_Free_Call_Information_Lists(reader);
    EXPECT_EQ(oc_PQ_Owners(reader).getHeadPosition(), nullptr);
    EXPECT_EQ(oc_PQ_Calls(reader).getHeadPosition(), nullptr);
    EXPECT_EQ(reader.m_osModule, &module);
    // Once more on empty lists, as the tear-down follows the start of a link
    // that read nothing.
    in_Free_Call_Information_Lists(reader);
    EXPECT_EQ(oc_PQ_Owners(reader).getHeadPosition(), nullptr);
    oc_PQ_Free_Lists(reader);
    EXPECT_EQ(reader.m_osModule, nullptr);
}
}  // namespace
