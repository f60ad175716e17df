// The optimizer's searches over a compiled unit.  One program of the
// simulator suite is compiled by kxc twice: to an object, which the linker
// loads, and to assembly, which asmkx lists.  The listing is the independent
// answer: at each of its offsets the searches must find what it shows there,
// the relocation of a literal, the instruction and its branch or literal
// target, and the function the offset lies in.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "IO/io_ldobj.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "platform/process.h"

namespace {

// A KX_BIN that is unset or empty falls back to the directory compiled in as KX_BIN_DIR, so an
// empty variable never yields a bare "/kxc".
std::string binDir() {
    const char* bin = std::getenv("KX_BIN");
    return bin && *bin ? bin : KX_BIN_DIR;
}

// The name is appended straight to the directory string, so the fallback gives /tmp/oc_serch. All
// tests of the fixture use this one directory, and each SetUp writes its outputs there again.
std::string workDir() {
    const char* t = std::getenv("TEST_TMPDIR");
    return std::string(t && *t ? t : "/tmp/") + "oc_serch";
}

// Runs one tool and returns its status, which the callers compare with 0. args[0] must be a path,
// since no search path is used. The log is truncated on each call, so it holds the output of the
// last run only: after two compilations, that of the second.
int run(const std::vector<std::string>& args, const std::string& log) {
    std::vector<const char*> argv;
    // The pointers refer into the strings of args, which must stay unchanged until the spawn has
    // been made.
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Plat_SpawnOptions options;
    options.search_path = false;
    // Both output streams go to one descriptor and so share one file position. Two separate opens
    // of the log would write over each other.
    options.child_fds[1] = options.child_fds[2] = out;
    int status = Plat_Spawn(argv[0], argv.data(), options);
    ::close(out);
    return status;
}

// One statement of the listing that holds code or a label.
struct Line {
    // Taken from the last .SECTION statement above the line. Offsets count within a section, so an
    // offset means nothing without this name.
    std::string section;
    uint32_t offset;
    std::string label;     // "_main" of "_main:"
    std::string mnemonic;  // empty on a label line
    std::string operands;
    // Set from the "; function:" remark behind the label. Labels of literals and branch targets
    // leave it false.
    bool function = false;  // the label starts a function
};

// Reads the listing line by line with the current section carried along. A line that does not fit
// the code pattern, such as a heading or a blank, gives no entry but leaves the section in force.
// The byte column may be empty, which is how label lines are let through.
std::vector<Line> readListing(const std::string& path) {
    std::ifstream in(path);
    std::vector<Line> lines;
    std::string section;
    // "   11 00000000 2FE6                11               MOV.L       R14,@-R15"
    const std::regex code(R"(^\s*\d+ ([0-9A-F]{8}) ([0-9A-F]*)\s+\d+ (.*)$)");
    const std::regex sect(R"(^\s*\d+\s+\d+\s+\.SECTION\s+(\w+),)");
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        // Tested before the code pattern, because a .SECTION statement shows no eight-digit offset
        // and the next test drops it.
        if (std::regex_search(l, m, sect)) section = m[1];
        if (!std::regex_match(l, m, code)) continue;
        Line line{section, static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)), "", "", ""};
        std::string text = m[3];
        // The remark is cut off so that its words are not taken for operands. The full text is
        // kept for the function test below, which looks inside the remark.
        std::string statement = text.substr(0, text.find(';'));
        std::istringstream words(statement);
        std::string first;
        words >> first;
        if (!first.empty() && first.back() == ':') {
            line.label = first.substr(0, first.size() - 1);
            line.function = text.find("; function:") != std::string::npos;
        } else {
            line.mnemonic = first;
            // Extraction stops at a blank, so this relies on operands written without blanks, as
            // in "R14,@-R15". A statement without operands leaves the string empty, and reading
            // its element 0 then gives a null character.
            words >> line.operands;
        }
        lines.push_back(line);
    }
    return lines;
}

class OCSerchTest : public RBTest {
protected:
    // Builds the listing first and then the loaded unit, and at last the optimizer's records that
    // the searches read. A failed assertion here keeps the test body from running, but TearDown
    // still runs, so it must cope with a setup that stopped half way.
    void SetUp() override {
        RBTest::SetUp();
        dir = workDir();
        std::string mk = "mkdir -p " + dir;
        ASSERT_EQ(std::system(mk.c_str()), 0);
        // Both variables are set before the first tool is started, so that a child which inherits
        // the environment sees them. TearDown leaves them set.
        setenv("KXC_LIB", binDir().c_str(), 1);
        setenv("KXC_TMP", dir.c_str(), 1);
        const std::string source = std::string(KX_SOURCE_DIR) + "/tests/sim/programs/stmts.c";
        const std::string kxc = binDir() + "/kxc";
        // The options shared by both compilations. Offsets of the object and of the listing can be
        // compared only if the same code is generated twice, so an option that changes the code
        // belongs here and not in one of the calls.
        const std::vector<std::string> common = {kxc, "-nologo", "-cpu=kxb", "-goptimize", "-optimize=1"};
        auto compile = [&](const char* code, const std::string& out) {
            std::vector<std::string> a = common;
            a.push_back(code);
            a.push_back("-objectfile=" + out);
            a.push_back(source);
            return run(a, dir + "/kxc.log");
        };
        ASSERT_EQ(compile("-code=machinecode", dir + "/stmts.obj"), 0);
        ASSERT_EQ(compile("-code=asmcode", dir + "/stmts.src"), 0);
        ASSERT_EQ(run({binDir() + "/asmkx", dir + "/stmts.src", "-nologo", "-cpu=kxb", "-object=" + dir + "/a.obj",
                       "-list=" + dir + "/stmts.lis"},
                      dir + "/asmkx.log"),
                  0);
        listing = readListing(dir + "/stmts.lis");
        // Labels of all sections go into one map, so the label names have to be distinct. Of two
        // equal names the later offset would stay.
        for (const Line& l : listing)
            if (!l.label.empty()) labels[l.label] = l.offset;

        loader = std::make_unique<IOLoadObject>(*frame.m_model, *frame.m_programRelocations,
                                                *frame.m_debugRelocations);
        ASSERT_TRUE(loader->loadObject((dir + "/stmts.obj").c_str(), IO_KIND_REL, 0, 0));
        ASSERT_EQ(in_getLinkTables(ot_testPassContext(), frame.m_model, frame.m_programRelocations), 1);
        // The processor mode decides what a relocation is searched by. With 0x120 it is the offset
        // of the field, with 0x02, as one test sets it, the top of the instruction. The zero below
        // selects the byte order with the high byte first.
        ot_testTables().m_cpumod = 0x120;
        ot_testTables().m_cpulittle = 0;
        // One object has been loaded, so the head of the list is the unit under test.
        file = frame.m_model->m_objectFiles.m_files.getHeadPosition();
        OBObjectFile* unit = OBObjectFileList::at(file);
        // Two positions are kept for the section P: piece is the section part itself, record the
        // entry of the unit's own list that points to it. The optimizer's records carry both, and
        // they are not interchangeable. The loop does not stop at a hit, so a second P would
        // replace the first.
        for (CMPosition r = unit->m_records.getHeadPosition(); r; r = r->m_next) {
            auto* p = static_cast<OBObjectSectionSub*>(r->m_data);
            const char* name = frame.m_model->m_sectionNames.getStringPtr(OBSectionSubList::at(p->m_piece)->m_name);
            if (name && std::string(name) == "P") {
                piece = p->m_piece;
                record = r;
            }
        }
        ASSERT_TRUE(piece);
        // The unit's function and variable records, as the reader makes them.
        const OBModule* module = OBModuleList::at(unit->m_module);
        CMPosition s = module->m_firstSymbol;
        // The module's symbols are a run inside a longer list, given by a first position and a
        // count. The count must end the walk, because the links may go on into the symbols of
        // another module.
        for (uint32_t k = 0; s && k < module->m_symbolCount; ++k, s = s->m_next) {
            const OBSymbol* symbol = OBSymbolList::at(s);
            // Type 2 is treated as a function and type 1 as a variable. Other symbols get no
            // record.
            if (symbol->type() != 1 && symbol->type() != 2) continue;
            SYM_OPT* o = oc_make<SYM_OPT>();
            o->objfil_posp = file;
            o->sym_opt_attr = symbol->type() == 2 ? SYM_FUNCTION : SYM_VARIABLE;
            // The cast gives both branches the common type void*. Without it the conditional has
            // two unrelated pointer types and does not compile.
            o->persymp = symbol->type() == 2 ? static_cast<void*>(oc_make<PFUNC_OPT>()) : oc_make<PVARI_OPT>();
            oc_symOptOf(symbol) = o;
        }
        sub = oc_make<SCT_SUB_OPT>();
        sub->sub_opt_objfil_posp = file;
        sub->sub_opt_obobsub_posp = record;
        sub->sub_opt_obsecsub_posp = piece;
        // Hooks the record to its section part, from where TearDown frees it through the chain.
        oc_setSubOptHead(OBSectionSubList::at(piece), sub);
    }
    // Undoes SetUp while the frame is still alive, since the frame is a member and is destroyed
    // only after this. The lookup caches are cleared because they could otherwise answer the next
    // test with positions from this one's lists.
    void TearDown() override {
        // piece is still null when SetUp stopped before it found P, and then there is no chain to
        // free.
        if (piece) oc_freeSubOptChain(OBSectionSubList::at(piece));
        oc_freeAllSymOpts();
        oc_clearLookupCaches(ot_testTables());
        loader.reset();
        ot_testTables().m_cpumod = 0;
        // the tables named the frame's model and relocations, which go with it
        ot_testTables().m_model = nullptr;
        ot_testTables().m_relocations = nullptr;
        RBTest::TearDown();
    }
    // Makes an offset record at the given place in P and keeps it in made. The record takes over
    // info, which must be null or a block of its own from oc_make: the destructor frees it, and a
    // block shared by two records would be freed twice.
    OFFINF_KX* offsetRecord(uint32_t offset, uint16_t kind, void* info) {
        OFFINF_KX* r = oc_make<OFFINF_KX>();
        r->objfil_posp = file;
        r->obsecsub_posp = record;
        r->secsub_posp = piece;
        r->secoffset = offset;
        r->off_inst_kind = kind;
        r->off_infptr = info;
        made.push_back(r);
        return r;
    }
    // Runs after TearDown, so the records outlive the optimizer's chains. That is why a test that
    // puts them into a chain must unhook them itself.
    ~OCSerchTest() override {
        for (OFFINF_KX* r : made) {
            std::free(r->off_infptr);
            std::free(r);
        }
    }
    // A search that found nothing reads as "(none)", so a string comparison fails with a readable
    // message where a null symbol would have been followed.
    const char* nameOf(const OBSymbol* s) const {
        return s ? frame.m_model->m_symbols.names()->getStringPtr(s->m_name) : "(none)";
    }

    CMMainFrame frame;
    // Built on references to the frame's model and relocations, so it is declared after the frame
    // and TearDown destroys it early.
    std::unique_ptr<IOLoadObject> loader;
    std::string dir;
    std::vector<Line> listing;
    std::map<std::string, uint32_t> labels;
    CMPosition file = nullptr, piece = nullptr, record = nullptr;
    // Freed with the chain of the section part, not by the fixture's destructor.
    SCT_SUB_OPT* sub = nullptr;
    std::vector<OFFINF_KX*> made;
};

// Walks the listing of P once, in ascending offsets. A symbol literal is checked against the
// relocation search. An instruction is decoded from the loaded bytes, its branch or literal target
// is computed and looked up among the labels, and three symbol searches are asked for its
// function.
TEST_F(OCSerchTest, FindsWhatTheCompilersAssemblyPutsAtEachOffset) {
    const OBObject* code = OBSectionSubList::at(piece)->m_object;
    ASSERT_TRUE(code);
    const std::map<std::string, uint32_t> kinds = {{"BT", JSR_BT},   {"BF", JSR_BF},   {"BT/S", JSR_BTS},
                                                   {"BF/S", JSR_BFS}, {"BSR", JSR_BSR}, {"BRA", JSR_BRA},
                                                   {"JSR", JSR_JSR}, {"JMP", JSR_JMP}, {"RTS", JSR_RTS}};
    int instructions = 0, literals = 0, branchTargets = 0, literalLoads = 0;
    // The last function label passed. As the listing ascends, the instructions that follow lie in
    // this function until the next such label.
    const Line* function = nullptr;
    for (const Line& l : listing) {
        if (l.section != "P") continue;
        SCOPED_TRACE(l.mnemonic + " " + l.operands + " at " + std::to_string(l.offset));
        // Must stand before the skip of labels, since the line that starts a function is itself a
        // label line.
        if (l.function) function = &l;
        if (!l.label.empty()) continue;
        if (l.mnemonic == ".DATA.L" && l.operands[0] == '_') {
            // A literal naming a symbol: its relocation stands at the offset.
            OCRelPos r = oc_search_reltbl(ot_testPassContext(), file, piece, l.offset);
            // Fatal, because the next line turns the position into an index, which OC_NOREL does
            // not have.
            ASSERT_NE(r, OC_NOREL);
            OBRelocation rel = frame.m_programRelocations->get(oc_relIndex(ot_testPassContext(), r));
            EXPECT_EQ(rel.offset(), l.offset);
            EXPECT_STREQ(OBSymbolList::nameOf(rel.term(0).m_symbol), l.operands.c_str());
            // Two bytes further is the middle of the same four-byte literal. The search answers
            // for the exact start of a field, not for any offset inside it.
            EXPECT_EQ(oc_search_reltbl(ot_testPassContext(), file, piece, l.offset + 2), OC_NOREL);
            ++literals;
            continue;
        }
        // Other directives are data or alignment and must not be decoded as instructions.
        if (l.mnemonic[0] == '.') continue;
        uint8_t bytes[14] = {};
        // Up to 14 bytes are offered, but near the end of the piece only what is left. With 6
        // bytes remaining, have is 6, as reading 14 would go beyond the code.
        uint32_t have = std::min<uint32_t>(14, code->getSize() - l.offset);
        ASSERT_TRUE(code->getAt(l.offset, bytes, have));
        EA_TBL_KX ea[2] = {};
        PSDTBL t = {};
        // The decoder writes operands through these pointers, so storage for both has to be
        // attached before the call.
        t.psd_eatbl[0] = &ea[0];
        t.psd_eatbl[1] = &ea[1];
        // The result is the length used. It must be 2 for each instruction here, however many
        // bytes were offered.
        ASSERT_EQ(oc_obtopse(ot_testPassContext(), have, bytes, file, piece, l.offset, &t), 2);
        // This reads what the last decoding left in the tables, so no other decoding may come
        // between it and the call above.
        EXPECT_EQ(std::string(oc_lastKxRecord(ot_testTables()).kx_name), l.mnemonic);
        EXPECT_EQ(t.psd_rel_posp, OC_NOREL);
        ++instructions;
        auto kind = kinds.find(l.mnemonic);
        if (kind != kinds.end()) {
            // JSR, JMP and RTS carry no displacement to compare with a label. They still go
            // through the analysis, which must accept their kind.
            bool pcRelative = kind->second & (JSR_BT | JSR_BF | JSR_BTS | JSR_BFS | JSR_BSR | JSR_BRA);
            JSRINF* j = oc_make<JSRINF>();
            OFFINF_KX* r = offsetRecord(l.offset, INST_JSR, j);
            oc_jsranal(ot_testPassContext(), r, kind->second);
            if (pcRelative) {
                EXPECT_EQ(j->jsr_kind, kind->second);
                ASSERT_TRUE(labels.count(l.operands));
                // A displacement counts two-byte units from the instruction's address plus 4 and
                // is signed. At offset 0x20 a displacement of -8 gives 0x20 + 4 - 16 = 0x14. The
                // unsigned sum wraps, so backward branches come out right.
                EXPECT_EQ(l.offset + 4 + 2 * j->jsr_disp, labels[l.operands]);
                ++branchTargets;
            }
        }
        // Only loads whose operand starts with a label, as in "L49,R13", take a literal from the
        // pool. Register and stack forms start with another character.
        if ((l.mnemonic == "MOV.L" || l.mnemonic == "MOV.W") && l.operands[0] == 'L') {
            // "L49+2,R13": the literal's label and addend.
            std::string target = l.operands.substr(0, l.operands.find(','));
            uint32_t addend = 0;
            if (size_t plus = target.find('+'); plus != std::string::npos) {
                addend = std::stoul(target.substr(plus + 1));
                target = target.substr(0, plus);
            }
            ASSERT_TRUE(labels.count(target));
            MOVINF* m = oc_make<MOVINF>();
            oc_movanal(ot_testPassContext().tables, offsetRecord(l.offset, INST_MOV, m));
            bool isLong = l.mnemonic == "MOV.L";
            EXPECT_EQ(m->mov_kind, isLong ? 1 : 0);
            // A long load counts four-byte units from the address rounded down to a multiple of 4,
            // a word load two-byte units from the address itself. At offset 0x12 with displacement
            // 3 the long form gives 0x10 + 4 + 12 = 0x20, the word form 0x12 + 4 + 6 = 0x1C.
            uint32_t at = isLong ? (l.offset & ~3u) + 4 + 4 * m->mov_disp : l.offset + 4 + 2 * m->mov_disp;
            EXPECT_EQ(at, labels[target] + addend);
            ++literalLoads;
        }
        // The function the instruction lies in.
        ASSERT_TRUE(function);
        // Three separate searches answer the same question, and each must give the listing's
        // function at each instruction, not just at the first one.
        EXPECT_STREQ(nameOf(oc_search_sym(file, piece, l.offset)), function->label.c_str());
        EXPECT_STREQ(nameOf(oc_serch_symtbl(piece, l.offset)), function->label.c_str());
        CMPosition target = oc_Search_Target_Symbol(ot_testPassContext(), OBSectionSubList::at(piece), l.offset);
        EXPECT_STREQ(OBSymbolList::nameOf(target), function->label.c_str());
    }
    // Every kind of place was met.
    EXPECT_GT(instructions, 100);
    // These lower bounds keep the test from passing on an empty or misread listing, where the loop
    // would check nothing.
    EXPECT_GT(literals, 0);
    EXPECT_GT(branchTargets, 10);
    EXPECT_GT(literalLoads, 0);
    // Asked twice, the search must give the same position, whether it comes from a cache or not.
    EXPECT_EQ(oc_search_toprel_pos(ot_testPassContext(), piece), oc_search_toprel_pos(ot_testPassContext(), piece));
    EXPECT_NE(oc_search_toprel_pos(ot_testPassContext(), piece), OC_NOREL);
}

// The relocations of P with their field offsets, in list order.
// (the compiled unit has few, so three more are put behind its code)
std::vector<std::pair<OCRelPos, uint32_t>> relocationsOf(const OBRelocationList& list, CMPosition file,
                                                         CMPosition piece) {
    for (uint32_t offset : {0x1000u, 0x1004u, 0x1008u}) {
        OBRelocationTerm t;
        t.m_type = 1;
        // A plain expectation, because a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_NE(oc_make_reltbl(ot_testPassContext(), OBObjectFileList::at(file)->m_module, piece, offset, &t, 1, 1),
                  OC_NOREL);
    }
    std::vector<std::pair<OCRelPos, uint32_t>> v;
    // The list holds the relocations of all pieces, so those of others are filtered out. What is
    // kept is the position and not the index, since an index shifts when an earlier entry is
    // removed.
    for (uint32_t i = 0; i < list.getCount(); ++i)
        if (list.get(i).piece() == piece) v.push_back({oc_relPosAt(ot_testPassContext(), i), list.get(i).offset()});
    return v;
}

TEST_F(OCSerchTest, OtherFamiliesFindARelocationByItsInstruction) {
    OBRelocationList& list = *frame.m_programRelocations;
    auto rels = relocationsOf(list, file, piece);
    ASSERT_GE(rels.size(), 3u);
    // Each instruction two bytes before its field, but one in the middle not
    // recorded: it ends no search.
    size_t unrecorded = rels.size() / 2;
    // With at least three entries the skipped one has a neighbour on each side: of three it is
    // number 1. A search that stopped at it would miss those behind.
    for (size_t k = 0; k < rels.size(); ++k)
        if (k != unrecorded)
            list.setInstructionTop(oc_relIndex(ot_testPassContext(), rels[k].first), rels[k].second - 2);
    ot_testTables().m_cpumod = 0x02;
    // Cached answers belong to the former mode's kind of key, so the caches have to be emptied
    // whenever the mode changes.
    oc_clearRelocationCaches(ot_testTables());
    for (size_t k = 0; k < rels.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(oc_search_reltbl(ot_testPassContext(), file, piece, rels[k].second - 2),
                  k == unrecorded ? OC_NOREL : rels[k].first);
        // In this mode the field's own offset finds nothing. For the added entries the two kinds
        // of offset never meet: fields at 0x1000 and 0x1004 have their instructions at 0x0FFE and
        // 0x1002.
        EXPECT_EQ(oc_search_reltbl(ot_testPassContext(), file, piece, rels[k].second), OC_NOREL);
    }
    // The KX family goes by the field.
    ot_testTables().m_cpumod = 0x120;
    oc_clearRelocationCaches(ot_testTables());
    // The entry without an instruction top is found again, because this family never looks at that
    // value.
    EXPECT_EQ(oc_search_reltbl(ot_testPassContext(), file, piece, rels[unrecorded].second), rels[unrecorded].first);
    EXPECT_EQ(oc_search_reltbl(ot_testPassContext(), file, piece, rels[0].second - 2), OC_NOREL);
}

TEST_F(OCSerchTest, ARemovedRelocationIsFoundNoMore) {
    OBRelocationList& list = *frame.m_programRelocations;
    auto rels = relocationsOf(list, file, piece);
    // Four are needed, as entries 0 and 2 are removed and 1 and 3 must survive.
    ASSERT_GE(rels.size(), 4u);
    uint32_t count = list.getCount();
    // The search caches the piece's first relocation; that one goes.
    EXPECT_EQ(oc_search_reltbl(ot_testPassContext(), file, piece, rels[1].second), rels[1].first);
    EXPECT_EQ(oc_search_toprel_pos(ot_testPassContext(), piece), rels[0].first);
    // Removing the very entry that the cache names as first forces the search to drop or move its
    // start.
    oc_remove_reltbl(ot_testPassContext(), rels[0].first);
    EXPECT_EQ(list.getCount(), count - 1);
    EXPECT_EQ(oc_search_reltbl(ot_testPassContext(), file, piece, rels[0].second), OC_NOREL);
    EXPECT_EQ(oc_search_toprel_pos(ot_testPassContext(), piece), rels[1].first);
    // and the others keep their places
    for (size_t k = 1; k < rels.size(); ++k)
        EXPECT_EQ(oc_search_reltbl(ot_testPassContext(), file, piece, rels[k].second), rels[k].first);
    // A removal from the middle. The saved position still names the right entry although the list
    // has become shorter.
    oc_remove_reltbl(ot_testPassContext(), rels[2].first);
    EXPECT_EQ(oc_search_reltbl(ot_testPassContext(), file, piece, rels[2].second), OC_NOREL);
    EXPECT_EQ(oc_search_reltbl(ot_testPassContext(), file, piece, rels[1].second), rels[1].first);
    if (rels.size() > 3) {
        EXPECT_EQ(oc_search_reltbl(ot_testPassContext(), file, piece, rels[3].second), rels[3].first);
    }
}

// The search by object code answers as a look at every relocation of the
// piece does, whatever the order of the questions (on a little, the same
// again, back a little, anywhere) and while relocations go.
TEST_F(OCSerchTest, TheSearchAnswersAsAPlainLookWhateverTheOrderOfTheQuestions) {
    OBRelocationList& list = *frame.m_programRelocations;
    // Sixty relocations six bytes apart, from 0x2000 to 0x2162, leave offsets between them that
    // must find nothing.
    for (uint32_t k = 0; k < 60; ++k) {
        OBRelocationTerm t;
        t.m_type = 1;
        CMPosition module = OBObjectFileList::at(file)->m_module;
        ASSERT_NE(oc_make_reltbl(ot_testPassContext(), module, piece, 0x2000 + 6 * k, &t, 1, 1), OC_NOREL);
    }
    // The reference answer: a walk of the whole list without any cache, so it sees each removal at
    // once.
    auto plain = [&](uint32_t offset) {
        for (uint32_t i = 0; i < list.getCount(); ++i)
            if (list.get(i).piece() == piece && list.get(i).offset() == offset)
                return oc_relPosAt(ot_testPassContext(), i);
        return OC_NOREL;
    };
    // A fixed seed makes each run ask the same questions, so a failing step can be repeated. The
    // low eight bits are dropped, since in such a generator they repeat after a short period.
    uint32_t seed = 7;
    auto random = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    uint32_t offset = 0x2000;
    for (int step = 0; step < 3000; ++step) {
        switch (random() % 6) {
        // Covers 0x1F00 to 0x21FF and so places before, among and behind the added relocations.
        case 0: offset = 0x1F00 + random() % 0x300; break;                 // anywhere
        // The bound keeps the offset from going below 0x1F00: a step back is at most 39 and is
        // taken only above 0x1F28.
        case 1: offset = offset > 0x1F00 + 40 ? offset - random() % 40 : 0x1F00; break;  // back a little
        case 2: break;                                                     // the same again
        // Three of the six cases land here, so about half the steps move on by 0 to 12 bytes,
        // passing up to two relocations at a time.
        default: offset += random() % 13; break;                           // on a little
        }
        // Happens six times, at steps 499, 999 and so on to 2999. The threshold is drawn anew for
        // each candidate, which varies the one that goes. The loop is left at once, as the removal
        // changes the indexes it counts by.
        if (step % 500 == 499) {
            // a relocation of the piece goes
            for (uint32_t i = 0; i < list.getCount(); ++i)
                if (list.get(i).piece() == piece && list.get(i).offset() >= 0x2000 + 6 * (random() % 60)) {
                    oc_remove_reltbl(ot_testPassContext(), oc_relPosAt(ot_testPassContext(), i));
                    break;
                }
        }
        ASSERT_EQ(oc_search_reltbl(ot_testPassContext(), file, piece, offset), plain(offset))
            << "step " << step << " offset " << std::hex << offset;
    }
}

TEST_F(OCSerchTest, FunctionsBeforeAndAfterAnOffset) {
    std::vector<const Line*> functions;
    // The pointers refer into listing, which does not change after SetUp. They come out in
    // ascending offsets, so neighbours here are neighbours in the code.
    for (const Line& l : listing)
        if (l.section == "P" && l.function) functions.push_back(&l);
    ASSERT_GE(functions.size(), 3u);
    EXPECT_EQ(oc_search_before_sym(piece, 0), nullptr);
    // Before means strictly before: the function that starts at the offset itself does not count.
    EXPECT_EQ(oc_search_before_sym(piece, functions[0]->offset), nullptr);
    for (size_t k = 1; k < functions.size(); ++k) {
        SCOPED_TRACE(functions[k]->label);
        EXPECT_STREQ(nameOf(oc_search_before_sym(piece, functions[k]->offset)), functions[k - 1]->label.c_str());
        OBSymbol* first = oc_search_sym(file, piece, functions[0]->offset);
        ASSERT_TRUE(first);
        // Two bytes past a start lies inside that function, so the next one is the function at k.
        // The search always begins at the first symbol and must pass over the functions in
        // between.
        EXPECT_STREQ(nameOf(oc_search_next_sym(file, first, functions[k - 1]->offset + 2)),
                     functions[k]->label.c_str());
    }
}

TEST_F(OCSerchTest, OffsetRecordsGoBehindThoseOfTheirOffset) {
    OFFINF_KX* a = offsetRecord(4, INST_LABEL, nullptr);
    OFFINF_KX* b = offsetRecord(8, INST_LABEL, nullptr);
    OFFINF_KX* c = offsetRecord(8, INST_LABEL, nullptr);
    OFFINF_KX* d = offsetRecord(8, INST_LABEL, nullptr);
    OFFINF_KX* e = offsetRecord(2, INST_LABEL, nullptr);
    // Inserted with the offsets 4, 8, 8, 8 and 2. Equal offsets must keep the order of insertion,
    // while the last one has to go to the front.
    for (OFFINF_KX* r : {a, b, c, d, e}) oc_offchain(ot_testTables(), file, piece, r->secoffset, r);
    std::vector<OFFINF_KX*> chain;
    for (OFFINF_KX* r = sub->sub_opt_offinftopp; r; r = r->next) chain.push_back(r);
    EXPECT_EQ(chain, (std::vector<OFFINF_KX*>{e, a, b, c, d}));
    // The end pointer must not follow the record inserted last, which went to the head.
    EXPECT_EQ(sub->sub_opt_offinfendp, d);
    // The records belong to the test; the chain is only their order.
    sub->sub_opt_offinftopp = sub->sub_opt_offinfendp = nullptr;
}

TEST_F(OCSerchTest, GeneratedSymbols) {
    const uint32_t before = OBModuleList::at(OBObjectFileList::at(file)->m_module)->m_symbolCount;
    CMPosition local = oc_make_sym(ot_testTables(), file, piece, "_gen_local", 0x02, 2);
    ASSERT_TRUE(local);
    const OBSymbol* l = OBSymbolList::at(local);
    EXPECT_EQ(l->m_piece.get(), piece);
    // A non-zero section index marks the symbol as defined in a section. The reference made below
    // has 0.
    EXPECT_NE(l->m_sectionIndex, 0);
    EXPECT_EQ(oc_findSymOpt(l), nullptr);
    // A reference to a definition of the unit loses its type, keeps its binding.
    CMPosition ref = oc_make_sym(ot_testTables(), file, piece, "_main", 0x12, 0);
    ASSERT_TRUE(ref);
    const OBSymbol* r = OBSymbolList::at(ref);
    // The low half of 0x12 is the type and is cleared, the high half is the binding and stays,
    // which leaves 0x10.
    EXPECT_EQ(r->m_info, 0x10);
    EXPECT_EQ(r->m_sectionIndex, 0);
    // The reference is already resolved: it has its link status set and points to the definition,
    // without a run of the linker.
    EXPECT_EQ(r->m_linkStatus, 1);
    EXPECT_STREQ(OBSymbolList::nameOf(r->m_link.get()), "_main");
    ASSERT_TRUE(oc_findSymOpt(r));
    EXPECT_EQ(oc_findSymOpt(r)->objfil_posp, file);
    EXPECT_EQ(OBModuleList::at(OBObjectFileList::at(file)->m_module)->m_symbolCount, before + 2);
    // Both stand at the end of the module's run of symbols.
    EXPECT_EQ(local->m_next, ref);
}

TEST_F(OCSerchTest, LiteralLoadAndBranchWords) {
    // The words are written into the piece's code, both byte orders.
    OBObject* code = OBSectionSubList::at(piece)->m_object;
    struct Case {
        uint8_t hi, lo;
        int kind;  // mov_kind, or -1 for the internal error
    } movs[] = {{0xD3, 0x05, 1}, {0x93, 0x05, 0}, {0xC7, 0x10, 1}};
    // The same cases run in both byte orders. Only the placing of the two bytes changes, so the
    // expected kinds and displacements are the same.
    for (uint8_t little : {0, 1}) {
        ot_testTables().m_cpulittle = little;
        for (const Case& c : movs) {
            uint8_t word[2] = {little ? c.lo : c.hi, little ? c.hi : c.lo};
            // The analysis reads the word from the piece at the record's offset, so the code
            // itself is overwritten at offset 0, where the records below point.
            ASSERT_TRUE(code->setAt(0, word, 2));
            MOVINF* m = oc_make<MOVINF>();
            oc_movanal(ot_testPassContext().tables, offsetRecord(0, INST_MOV, m));
            EXPECT_EQ(m->mov_kind, c.kind) << int(c.hi);
            // The displacement is the plain low byte, not yet multiplied by 2 or 4. The scaling is
            // left to whoever computes the target.
            EXPECT_EQ(m->mov_disp, c.lo) << int(c.hi);
            // The reader's check and analysis in one read say the same.
            MOVINF* both = oc_make<MOVINF>();
            EXPECT_TRUE(oc_movanalIfLoad(ot_testPassContext().tables, offsetRecord(0, INST_MOV, both))) << int(c.hi);
            EXPECT_EQ(both->mov_kind, c.kind) << int(c.hi);
            EXPECT_EQ(both->mov_disp, c.lo) << int(c.hi);
            // And so does the analysis of the word's bytes handed over.
            MOVINF* given = oc_make<MOVINF>();
            EXPECT_TRUE(oc_movanalIfLoadWord(ot_testPassContext().tables, offsetRecord(0, INST_MOV, given), word));
            EXPECT_EQ(given->mov_kind, c.kind) << int(c.hi);
            EXPECT_EQ(given->mov_disp, c.lo) << int(c.hi);
        }
        // A word that loads nothing from the pool: no analysis, no message.
        for (uint8_t hi : {0xE3, 0xC6, 0xC8, 0x83, 0xA0, 0xE9}) {
            uint8_t word[2] = {little ? uint8_t(0x05) : hi, little ? hi : uint8_t(0x05)};
            ASSERT_TRUE(code->setAt(0, word, 2));
            MOVINF* m = oc_make<MOVINF>();
            // Values no analysis would leave here. If they are still there afterwards, the refusal
            // has written nothing to the record.
            m->mov_kind = 7;
            m->mov_disp = 9;
            EXPECT_FALSE(oc_movanalIfLoad(ot_testPassContext().tables, offsetRecord(0, INST_MOV, m))) << int(hi);
            EXPECT_EQ(m->mov_kind, 7) << int(hi);
            EXPECT_EQ(m->mov_disp, 9) << int(hi);
            MOVINF* given = oc_make<MOVINF>();
            given->mov_kind = 7;
            EXPECT_FALSE(oc_movanalIfLoadWord(ot_testPassContext().tables, offsetRecord(0, INST_MOV, given), word))
                << int(hi);
            EXPECT_EQ(given->mov_kind, 7) << int(hi);
        }
        struct Branch {
            uint8_t hi, lo;
            uint32_t kind;
            int16_t disp;
        } branches[] = {{0xAF, 0xFE, JSR_BRA, -2}, {0x89, 0x80, JSR_BT, -128}, {0xB7, 0xFF, JSR_BSR, 2047}};
        // The displacements differ in width and need sign extension. 0xAFFE has the twelve bits
        // 0xFFE, which is -2. 0x8980 has the eight bits 0x80, which is -128. 0xB7FF has 0x7FF, the
        // largest positive value, 2047.
        for (const Branch& b : branches) {
            uint8_t word[2] = {little ? b.lo : b.hi, little ? b.hi : b.lo};
            ASSERT_TRUE(code->setAt(0, word, 2));
            JSRINF* j = oc_make<JSRINF>();
            oc_jsranal(ot_testPassContext(), offsetRecord(0, INST_JSR, j), b.kind);
            EXPECT_EQ(j->jsr_disp, b.disp) << int(b.hi);
        }
    }
    ot_testTables().m_cpulittle = 0;
    // Writes the word at offset 0, runs an analysis that must end in an internal error, and
    // returns what was printed. The error arrives as an RBExit exception, so the test can go on
    // after it.
    auto fails = [&](const uint8_t word[2], auto analyse) {
        code->setAt(0, word, 2);
        testing::internal::CaptureStdout();
        bool ended = false;
        try {
            analyse();
        } catch (const RBExit&) {
            ended = true;
        }
        // The message may still be buffered, so it is flushed while standard output is captured.
        // Later it would be missing from the returned text.
        CMMessage::instance().flushMessage();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ended);
        return out;
    };
    const uint8_t notMov[2] = {0xE3, 0x05}, bra[2] = {0xA0, 0x01};
    EXPECT_NE(
        fails(notMov, [&] { oc_movanal(ot_testPassContext().tables, offsetRecord(0, INST_MOV, oc_make<MOVINF>())); })
            .find("(1700)"),
        std::string::npos);
    // A branch that is not the reported kind, and a PC-relative one reported
    // as a label.
    EXPECT_NE(
        fails(bra, [&] { oc_jsranal(ot_testPassContext(), offsetRecord(0, INST_JSR, oc_make<JSRINF>()), JSR_BSR); })
            .find("uJsrKind is not uhOpKind"),
        std::string::npos);
    // JSR_LABEL is no branch kind, so the analysis of a real branch word must refuse it by its own
    // message and not by the comparison of kinds.
    EXPECT_NE(fails(bra, [&] { oc_jsranal(ot_testPassContext(), offsetRecord(0, INST_LABEL, nullptr), JSR_LABEL); })
                  .find("uhOpKind is invalid"),
              std::string::npos);
}

TEST_F(OCSerchTest, DeletionsOfWholeSymbols) {
    // A function of a program piece goes exactly; elsewhere the deletion of
    // a symbol without neighbours starts at an even offset.
    std::vector<const Line*> functions;
    for (const Line& l : listing)
        if (l.section == "P" && l.function) functions.push_back(&l);
    ASSERT_GE(functions.size(), 2u);
    OBSymbol* order = oc_search_sym(file, piece, functions[1]->offset);
    ASSERT_TRUE(order);
    sub->sub_opt_sctinf = SCTINF_PROGRAM;
    CODCH c{};
    // A value other than 0, so that the zero expected below must have been written by the call.
    c.chg_new_sz = 7;
    EXPECT_EQ(oc_AdjustGap(ot_testTables(), order, &c), 0u);
    EXPECT_EQ(c.chg_flg, COD_DEL);
    EXPECT_EQ(c.chg_ob_off, order->m_value);
    EXPECT_EQ(c.chg_old_sz, order->m_size);
    EXPECT_EQ(c.chg_new_sz, 0u);
    EXPECT_EQ(c.obf_pos, file);
    // Without the program flag the same symbol takes the other path, where the start is made even.
    sub->sub_opt_sctinf = 0;
    uint32_t value = order->m_value;
    order->m_value = value + 1;  // as if it sat at an odd offset
    // The symbol's value was changed behind the searches' back, so answers cached from the old
    // value have to go.
    oc_clearLookupCaches(ot_testTables());
    EXPECT_EQ(oc_AdjustGap(ot_testTables(), order, &c), 0u);
    // With a value of 0x20 the symbol now claims 0x21. The start is rounded down to 0x20 and the
    // size grows by one, so that the end of the deleted range stays where the symbol ends.
    EXPECT_EQ(c.chg_ob_off, value);
    EXPECT_EQ(c.chg_old_sz, order->m_size + 1);
    // Puts the symbol back as it was loaded before the fixture is taken down.
    order->m_value = value;
}

}  // namespace
