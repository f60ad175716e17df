// The profile input over a file that kxsim -callprofile wrote (a run of
// tests/sim/Inputs/callprofile.src) and over files laid out here: the first
// check's header, block table, time stamp and comparison with the modules'
// compile dates; the second check's counts, call pairs and damaged blocks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_optcmds.h"
#include "CM/cm_mainframe.h"
#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_pro.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
// Made on 2026-12-30 at 22:41:31; blocks at 16 (stamp), 36 (modules, empty),
// 36 (functions, 120 bytes), 156 (variables, empty), 156 (names, 20 bytes),
// the table at 176.
const uint8_t kWritten[] = {
    0x7f, 0x50, 0x52, 0x4f, 0x02, 0x02, 0x0c, 0x00, 0xb0, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
    0x32, 0x30, 0x32, 0x36, 0x31, 0x32, 0x33, 0x30, 0x32, 0x32, 0x34, 0x31, 0x33, 0x31, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x10, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
    0x1a, 0x10, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1a, 0x10, 0x00, 0x00,
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x2c, 0x10, 0x00, 0x00,
    0x0d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x73, 0x74, 0x61,
    0x72, 0x74, 0x00, 0x74, 0x77, 0x69, 0x63, 0x65, 0x00, 0x6c, 0x65, 0x61, 0x66, 0x00, 0x00, 0x00,
    0xff, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0xff, 0x02, 0x00, 0x00,
    0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x50, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00,
    0x78, 0x00, 0x00, 0x00, 0xff, 0x42, 0x00, 0x00, 0x9c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xff, 0x01, 0x00, 0x00, 0x9c, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,
};

// A profile laid out here: names, functions and variables, no time stamp.
struct Call {
    uint16_t attribute;  // bit 12: a static callee
    uint32_t count;
    const char* callee;
    // The name tried when the first is not found in the link: "gone" with second name "f2" is
    // counted as f2.
    const char* second;
    // Picks one of several statics with the same name. It is given without a directory: "b.c"
    // finds the symbol of dir\b.c.
    const char* module;
};
struct Function {
    const char* name;
    const char* second;
    const char* module;
    uint8_t attribute;  // bit 4: static
    // Their number is written into the function's record, since the calls follow it directly and
    // nothing else marks where they end.
    std::vector<Call> calls;
};
struct Variable {
    const char* name;
    const char* module;
    uint32_t count;
    uint8_t attribute;
};
struct Laid {
    std::vector<uint8_t> bytes;
    size_t table = 0;  // the entries: names, functions, variables
};
// The blocks are built apart and joined at the end. The name block comes first in the file but is
// complete only after the other two, because writing a function or variable adds its names.
Laid layOut(const std::vector<Function>& functions, const std::vector<Variable>& variables) {
    // The block starts with a zero byte, so offset 0 reads as an empty name; name() returns 0 for
    // a null or empty string.
    std::vector<uint8_t> names(1, 0);
    auto name = [&](const char* n) -> uint32_t {
        if (!n || !*n) return 0;
        // The offset is taken before the insertion, so it is where this name starts. The first
        // name gets 1; if that is "f", with its end byte, the next gets 3. A repeated name is
        // stored again.
        uint32_t at = static_cast<uint32_t>(names.size());
        names.insert(names.end(), n, n + std::strlen(n) + 1);
        return at;
    };
    auto put = [](std::vector<uint8_t>& b, uint32_t v, int width) {
        // Low byte first, whatever the host's byte order: 12 in two bytes becomes 0C 00.
        for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    std::vector<uint8_t> fb, vb;
    for (const Function& f : functions) {
        // A function's fixed part takes 32 bytes: six words, the attribute with three bytes of
        // padding, and the call count.
        put(fb, name(f.name), 4);
        put(fb, name(f.second), 4);
        put(fb, name(f.module), 4);
        put(fb, 0, 4);
        put(fb, 0xFFFFFFFFu, 4);
        put(fb, 0, 4);
        put(fb, f.attribute, 1);
        put(fb, 0, 3);
        put(fb, static_cast<uint32_t>(f.calls.size()), 4);
        for (const Call& c : f.calls) {
            // A call takes 28 bytes. In the written file one function with one call is therefore
            // 32 + 28 = 60 bytes, and its two functions make up the 120 of the block.
            put(fb, c.attribute, 2);
            put(fb, 0, 2);
            put(fb, 0, 4);
            put(fb, c.count, 4);
            put(fb, 0, 4);
            put(fb, name(c.callee), 4);
            put(fb, name(c.second), 4);
            put(fb, name(c.module), 4);
        }
    }
    for (const Variable& v : variables) {
        // A variable takes 24 bytes: five words, then the attribute and its padding.
        put(vb, name(v.name), 4);
        put(vb, name(v.module), 4);
        put(vb, 0, 4);
        put(vb, v.count, 4);
        put(vb, 0, 4);
        put(vb, v.attribute, 1);
        put(vb, 0, 3);
    }
    while (names.size() % 4) names.push_back(0);
    Laid laid;
    std::vector<uint8_t>& out = laid.bytes;
    // The header is 16 bytes: magic and two version-like bytes in six, the entry size in two, then
    // the table's offset and its number of entries. The blocks follow at 16.
    out = {0x7F, 'P', 'R', 'O', 2, 2};
    put(out, 12, 2);
    // The sum is right because the names have already been padded; padding them later would make
    // the header point in front of the table.
    uint32_t blocks = 16, table = blocks + static_cast<uint32_t>(names.size() + fb.size() + vb.size());
    put(out, table, 4);
    put(out, 3, 4);
    out.insert(out.end(), names.begin(), names.end());
    out.insert(out.end(), fb.begin(), fb.end());
    out.insert(out.end(), vb.begin(), vb.end());
    // This equals the table offset in the header. Tests use it to find and damage an entry.
    laid.table = out.size();
    uint32_t at = blocks;
    // The order must be that of the three insertions above, because each offset is the sum of the
    // sizes before it. An empty block still gets an entry, with size 0.
    for (auto [kind, size] : {std::pair<uint8_t, size_t>{1, names.size()}, {80, fb.size()}, {66, vb.size()}}) {
        put(out, 0xFF, 1);
        put(out, kind, 1);
        put(out, 0, 2);
        put(out, at, 4);
        put(out, static_cast<uint32_t>(size), 4);
        at += static_cast<uint32_t>(size);
    }
    return laid;
}

class OTProfileTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = ot_testTables();
        ot_testTables().m_model = &model;
        // The process id in the name keeps test processes that run side by side from writing the
        // same file.
        path = testing::TempDir() + std::to_string(getpid()) + "." + "ot_profile_test.pro";
    }
    void TearDown() override {
        // The profile and its pairs are released first, while the symbols and files they refer to
        // still exist.
        in_PRO_Release();
        in_PRO_Free_CallPairs();
        // The records are freed here, while the symbols that lead to them are still in the list,
        // and each slot is cleared so that nothing later follows it. Symbols that got no record
        // pass a null pointer.
        for (CMPosition p = model.m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
            SYM_OPT*& record = oc_symOptOf(OBSymbolList::at(p));
            oc_freeSymOptRecord(record);
            record = nullptr;
        }
        for (OBObjectFile* f : files) {
            // The module record belongs to dates, so the file gives up its pointer before it is
            // deleted.
            f->m_moduleOpt = nullptr;
            delete f;
        }
        model.m_objectFiles.m_files.removeAll();
        ot_testTables() = saved;
        CDProfileCommand* option = cd_profileCommand();
        // The option holds a pointer into a string of this test, so it is reset before the fixture
        // goes away.
        option->initialize();
        std::remove(path.c_str());
        RBTest::TearDown();
    }
    void write(const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        CDProfileCommand* option = cd_profileCommand();
        option->m_stored = 1;
        // The option keeps this bare pointer, so path must not change while the option is in use.
        option->m_file = path.c_str();
    }
    // A module compiled at the given 14-digit date.
    void addModule(const char* name, const char* date) {
        modules.push_back(std::make_unique<OBModule>(name));
        // The records are held by pointer, so their addresses stay the same when the vector grows;
        // the object files refer to them.
        dates.push_back(std::make_unique<MDL_OPT>());
        // The date is copied as 14 characters without a terminator, so readers must go by the
        // length.
        std::memcpy(dates.back()->mdl_date, date, 14);
        dates.back()->mdl_name = const_cast<char*>(name);
        OBObjectFile* f = new OBObjectFile(0);
        f->m_module = moduleList.addTail(modules.back().get());
        f->m_moduleOpt = dates.back().get();
        files.push_back(f);
        filePositions.push_back(model.m_objectFiles.m_files.addTail(f));
    }
    // A defined symbol (binding and type in info) of a module's object file.
    CMPosition addSymbol(const char* name, uint8_t info, size_t module = SIZE_MAX) {
        CMPosition p = model.m_symbols.insertBeforeSymbol(nullptr, name, info, nullptr, nullptr, false);
        // The names must stay in step with the symbol list, as pairs() finds a name by counting
        // nodes. This relies on the null position above adding the symbol at the end.
        symbolNames.push_back(name);
        OBSymbol* s = OBSymbolList::at(p);
        s->m_sectionIndex = 1;
        // A symbol without a module gets no record here. With one, the record leads to the object
        // file, through which statics of the same name are told apart by module.
        if (module != SIZE_MAX) {
            SYM_OPT* record = oc_make<SYM_OPT>();
            record->objfil_posp = filePositions[module];
            oc_symOptOf(s) = record;
        }
        return p;
    }
    SYM_OPT* record(CMPosition p) {
        // The slot is taken by reference, so a record made on demand stays attached to the symbol
        // and is freed in TearDown.
        SYM_OPT*& r = oc_symOptOf(OBSymbolList::at(p));
        if (!r) r = oc_make<SYM_OPT>();
        return r;
    }
    static uint32_t calls(CMPosition p) {
        // The look-up does not create a record, so asking for a count leaves the symbol as it was.
        // Zero is returned alike for a missing record, a symbol that is not a function and a
        // function without calls.
        const SYM_OPT* r = oc_findSymOpt(OBSymbolList::at(p));
        return r && (r->sym_opt_attr & SYM_FUNCTION) && r->persymp ? static_cast<PFUNC_OPT*>(r->persymp)->pro_call_cnt
                                                                  : 0;
    }
    // Both checks: their messages and whether the profile was applied.
    std::pair<std::string, bool> apply() {
        // Both checks share one capture, so an error that ends the first also skips the second.
        auto [out, ended] = runCaptured([] {
            in_PRO_All_Inpt_Control(ot_testPassContext(), 1);
            in_PRO_All_Inpt_Control(ot_testPassContext(), 2);
        });
        // Applied or refused, no profile may be left open after the second check.
        EXPECT_FALSE(in_PRO_File());
        return {out, ot_testGlobals().m_profileApplied == 1};
    }
    // The call pairs as "caller>callee:count" (the caller's list order of the
    // symbols names the static ones apart).
    std::vector<std::string> pairs() const {
        std::vector<std::string> out;
        auto label = [&](CMPosition p) {
            int n = 0;
            // The number of nodes before p is the index of its name in symbolNames.
            for (CMPosition q = model.m_symbols.getList().getHeadPosition(); q && q != p; q = q->m_next) ++n;
            return symbolNames[n];
        };
        for (const CALLCNTINF* c = in_PRO_CallPairs(); c; c = c->callcnt_nextp)
            out.push_back(label(c->callcnt_own_posp) + ">" + label(c->callcnt_child_posp) + ":" +
                          std::to_string(c->callcnt_call_cnt));
        return out;
    }
    // The first check's messages and whether it kept the profile.
    std::pair<std::string, bool> check() {
        auto [out, ended] = runCaptured([] { in_PRO_All_Inpt_Control(ot_testPassContext(), 1); });
        // The files given to this helper may be refused, but must not end the link; cases that do
        // end it call the check directly.
        EXPECT_FALSE(ended);
        return {out, ot_testGlobals().m_profileLoaded == 1};
    }
    std::vector<uint8_t> written() const { return std::vector<uint8_t>(kWritten, kWritten + sizeof kWritten); }

    CMMainFrame frame;  // the commands
    OCLinkTables saved;
    OBLinkModel model;
    std::string path;
    std::vector<std::unique_ptr<OBModule>> modules;
    std::vector<std::unique_ptr<MDL_OPT>> dates;
    std::vector<OBObjectFile*> files;
    std::vector<CMPosition> filePositions;
    std::vector<std::string> symbolNames;  // in list order, a module's statics with their module
    CMList moduleList;
};

TEST_F(OTProfileTest, AcceptsTheWrittenFileAndKeepsItsBlocks) {
    // One module is a second older than the stamp and the other has the same second. Neither
    // counts as newer, so no warning is expected.
    addModule("old.obj", "20261230224130");
    addModule("same.obj", "20261230224131");
    write(written());
    auto [out, kept] = check();
    EXPECT_EQ(out, "");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(in_PRO_File());
    const INProfileBlocks& b = in_PRO_Blocks();
    // The date is built with its length, because the 14 characters need no terminator.
    EXPECT_EQ(std::string(b.date, 14), "20261230224131");
    EXPECT_TRUE(b.stamp.present && b.modules.present && b.functions.present && b.variables.present && b.names.present);
    EXPECT_EQ(b.functions.offset, 36u);
    EXPECT_EQ(b.functions.size, 120u);
    EXPECT_EQ(b.names.offset, 156u);
    EXPECT_EQ(b.names.size, 20u);
    // none of the named functions is in the link: nothing is counted, yet the
    // profile is applied
    in_PRO_All_Inpt_Control(ot_testPassContext(), 2);
    EXPECT_EQ(ot_testGlobals().m_profileApplied, 1);
    EXPECT_FALSE(in_PRO_File());
    EXPECT_EQ(in_PRO_CallPairs(), nullptr);
}

TEST_F(OTProfileTest, NewerModulesAreToldEachAndDropTheProfile) {
    // One second is enough to be newer. The middle module is older and must not be named, while
    // the last shows that the check goes on after its first warning.
    addModule("a.obj", "20261230224132");
    addModule("b.obj", "20200101000000");
    addModule("c.obj", "20270101000000");
    write(written());
    auto [out, kept] = check();
    EXPECT_EQ(out, "\n** L1420 (W) \"a.obj\" is newer than \"" + path + "\"\n** L1420 (W) \"c.obj\" is newer than \"" +
                       path + "\"\n");
    EXPECT_FALSE(kept);
    EXPECT_FALSE(in_PRO_File());
}

TEST_F(OTProfileTest, DamagedFilesAreIllegal) {
    // each case damages one field of the written file
    struct Case {
        const char* name;
        // Byte offset into the file. The table starts at 176 with 12-byte entries: mark at +0,
        // kind at +1, block offset at +4 and size at +8. So 176 + 13 is the kind of the second
        // entry.
        size_t at;
        uint8_t value;
    } cases[] = {
        {"magic", 3, 'I'},                // a stack information file's magic
        {"entry size", 6, 11},            // below 12
        {"entry mark", 176, 0xFE},        // the first entry's 0xFF
        {"call-list kind", 176 + 13, 85}, // the modules entry made kind 85
        {"other kind", 176 + 13, 3},
        {"short time stamp", 176 + 8, 19},
    };
    for (const Case& c : cases) {
        // A new copy for each case, so that exactly one byte is wrong. For the time stamp this
        // turns its size from 20 into 19.
        std::vector<uint8_t> bytes = written();
        bytes[c.at] = c.value;
        write(bytes);
        auto [out, kept] = check();
        EXPECT_EQ(out, "\n** L2203 (E) Illegal profile information file : \"" + path + "\"\n") << c.name;
        EXPECT_FALSE(kept) << c.name;
        EXPECT_FALSE(in_PRO_File()) << c.name;
    }
}

TEST_F(OTProfileTest, SilentStopsAndAStampThatIsNotChecked) {
    // a table of no entries is no profile, without a word
    std::vector<uint8_t> bytes = written();
    // Byte 12 is the low byte of the entry count, which goes from 5 to 0; the table itself stays
    // in place.
    bytes[12] = 0;
    write(bytes);
    auto [out, kept] = check();
    EXPECT_EQ(out, "");
    EXPECT_FALSE(kept);
    // without a time-stamp entry the dates are not compared
    addModule("new.obj", "20991231235959");
    bytes = written();
    // The module just added is far newer than the stamp, so the empty output shows that no
    // comparison took place.
    bytes[176 + 1] = 2;  // the stamp's entry becomes a second modules entry
    write(bytes);
    std::tie(out, kept) = check();
    EXPECT_EQ(out, "");
    EXPECT_TRUE(kept);
    // an empty name is no profile
    cd_profileCommand()->m_file = "";
    std::tie(out, kept) = check();
    EXPECT_EQ(out, "");
    EXPECT_FALSE(kept);
}

TEST_F(OTProfileTest, ShortFilesAndMissingFilesEndTheLink) {
    std::vector<uint8_t> bytes = written();
    // The table starts at 176, so 4 of the first entry's 12 bytes are left.
    bytes.resize(180);  // the table cut inside its first entry
    write(bytes);
    auto [out, ended] = runCaptured([] { in_PRO_All_Inpt_Control(ot_testPassContext(), 1); });
    EXPECT_NE(out.find("L3303"), std::string::npos) << out;
    EXPECT_TRUE(ended);
    EXPECT_FALSE(in_PRO_File());
    cd_profileCommand()->m_file = (path + ".none").c_str();
    std::tie(out, ended) = runCaptured([] { in_PRO_All_Inpt_Control(ot_testPassContext(), 1); });
    EXPECT_NE(out.find("L3300"), std::string::npos) << out;
    EXPECT_TRUE(ended);
}
TEST_F(OTProfileTest, TheWrittenFilesCountsReachItsCallees) {
    CMPosition start = addSymbol("start", 0x12), twice = addSymbol("twice", 0x12), leaf = addSymbol("leaf", 0x12);
    write(written());
    auto [out, applied] = apply();
    EXPECT_EQ(out, "");
    ASSERT_TRUE(applied);
    // Counts go to the callee. The profile shows start calling but not being called, so it stays
    // at 0.
    EXPECT_EQ(calls(start), 0u);
    EXPECT_EQ(calls(twice), 5u);
    EXPECT_EQ(calls(leaf), 5u);
    // equal counts: the pair read later comes first
    EXPECT_EQ(pairs(), (std::vector<std::string>{"twice>leaf:5", "start>twice:5"}));
    // a function made one by the profile has no stack size yet
    EXPECT_EQ(static_cast<PFUNC_OPT*>(oc_findSymOpt(OBSymbolList::at(leaf))->persymp)->stacksize, 0xFFFFFFFFu);
    // a name offset outside the names names nothing: the first call is not counted
    in_PRO_Free_CallPairs();
    std::vector<uint8_t> bytes = written();
    // The call list of start begins at 36 + 32 = 68, and the callee's name offset lies 16 bytes
    // into the call, at 84.
    for (size_t i = 84; i < 88; ++i) bytes[i] = 0xFF;  // the callee of start's call
    write(bytes);
    std::tie(out, applied) = apply();
    EXPECT_EQ(out, "");
    EXPECT_TRUE(applied);
    EXPECT_EQ(calls(twice), 5u);
    // Freeing the pairs leaves the counts in the symbols' records, so the second profile adds to
    // the first: leaf has 5 + 5, while twice keeps 5 because its call names nothing now.
    EXPECT_EQ(calls(leaf), 10u);
    EXPECT_EQ(pairs(), (std::vector<std::string>{"twice>leaf:5"}));
}

TEST_F(OTProfileTest, CountsAndPairsFollowTheLookups) {
    addModule("a.c", "20200101000000");
    addModule("dir\\b.c", "20200101000000");
    CMPosition main = addSymbol("main", 0x12), f = addSymbol("f", 0x12), g = addSymbol("g", 0x12),
               h = addSymbol("h", 0x12), f2 = addSymbol("f2", 0x12);
    // Two local functions share the name s, one in each module, so the module name has to decide
    // between them.
    CMPosition sa = addSymbol("s", 0x02, 0), sb = addSymbol("s", 0x02, 1);
    // The five globals before them make these entries 5 and 6. The new names are labels for
    // pairs() alone; the symbols are still both called s.
    symbolNames[5] = "s@a";
    symbolNames[6] = "s@b";
    record(sa)->sym_opt_attr = record(sb)->sym_opt_attr = SYM_FUNCTION;
    CMPosition data = addSymbol("data", 0x11), v = addSymbol("v", 0x11), w = addSymbol("w", 0x11);
    record(data)->sym_opt_attr = SYM_VARIABLE;
    record(v)->sym_opt_attr = SYM_VARIABLE;
    // The size mark makes v's accesses count as byte accesses as well. For w, which has none, the
    // byte count stays 0.
    record(v)->sym_opt_sizeinf = SYM_CHAR;
    CMPosition undefined = addSymbol("u", 0x12);
    // The name can still be found, but an undefined symbol must get neither a count nor a pair.
    OBSymbolList::at(undefined)->m_sectionIndex = SHN_UNDEF;
    write(layOut(
              {
                  {"main", nullptr, nullptr, 0,
                   {
                       {0, 10, "f", nullptr, nullptr},
                       {0, 3, "g", nullptr, nullptr},
                       {0x1000, 7, "s", nullptr, "b.c"},   // a static of one module
                       {0x1000, 100, "s", nullptr, nullptr},  // static without a module: not found
                       {0, 1, "s", nullptr, "a.c"},        // not global: retried as a static of a.c
                       {0, 4, "data", nullptr, nullptr},   // not a function: no count, a pair
                       {0, 9, "nobody", nullptr, nullptr},
                       {0, 8, "u", nullptr, nullptr},      // undefined
                   }},
                  {"f", nullptr, nullptr, 0, {{0, 3, "g", nullptr, nullptr}, {0, 10, "h", nullptr, nullptr}}},
                  {"gone", "f2", nullptr, 0, {{0, 2, "gone", "h", nullptr}}},  // both by their second names
                  {"ghost", nullptr, nullptr, 0, {{0, 1, "h", nullptr, nullptr}}},  // counted, no pair
              },
              {{"v", nullptr, 6, 0}, {"w", nullptr, 2, 0}, {"f", nullptr, 5, 0}, {"none", nullptr, 1, 0}})
              .bytes);
    auto [out, applied] = apply();
    EXPECT_EQ(out, "");
    ASSERT_TRUE(applied);
    // A count is the sum over the callers: g has 3 from main and 3 from f, and h has 10 from f, 2
    // from f2 and 1 from ghost, which is not in the link. The static s of a.c gets 1 through the
    // retry.
    const struct {
        CMPosition symbol;
        uint32_t count;
    } expected[] = {{main, 0}, {f, 10}, {g, 6}, {h, 13}, {f2, 0}, {sa, 1}, {sb, 7}, {undefined, 0}};
    for (const auto& e : expected) EXPECT_EQ(calls(e.symbol), e.count) << OBSymbolList::at(e.symbol)->m_name;
    // The call to data gives a pair but must not attach function data to a variable.
    EXPECT_EQ(record(data)->persymp, nullptr);
    // The pairs come in falling order of count. Among equal counts the one read later is in front,
    // so f>h precedes main>f at 10, and f>g precedes main>g at 3.
    EXPECT_EQ(pairs(), (std::vector<std::string>{"f>h:10", "main>f:10", "main>s@b:7", "main>data:4", "f>g:3",
                                                 "main>g:3", "f2>h:2", "main>s@a:1"}));
    const struct {
        CMPosition symbol;
        uint32_t all, bytes;
    } accesses[] = {{v, 6, 6}, {w, 2, 0}};
    for (const auto& a : accesses) {
        const SYM_OPT* r = oc_findSymOpt(OBSymbolList::at(a.symbol));
        ASSERT_TRUE(r && (r->sym_opt_attr & SYM_VARIABLE) && r->persymp);
        EXPECT_EQ(static_cast<PVARI_OPT*>(r->persymp)->spro_cnt, a.all);
        EXPECT_EQ(static_cast<PVARI_OPT*>(r->persymp)->pro8_cnt, a.bytes);
    }
    // The profile also lists f as a variable. As f is already a function, that entry must not
    // change its kind.
    EXPECT_FALSE(oc_findSymOpt(OBSymbolList::at(f))->sym_opt_attr & SYM_VARIABLE);
}

TEST_F(OTProfileTest, DamagedBlocksOfTheSecondCheck) {
    addSymbol("f", 0x12);
    // One function that calls itself and one variable entry: the function block is 32 + 28 = 60
    // bytes and the variable block 24.
    Laid laid = layOut({{"f", nullptr, nullptr, 0, {{0, 3, "f", nullptr, nullptr}}}}, {{"f", nullptr, 1, 0}});
    // each case changes the size of one block in the table
    const struct {
        const char* name;
        // The entry's index in the table, in the order layOut writes them: 0 names, 1 functions, 2
        // variables.
        size_t entry;
        // A size of 32 + 20 leaves 20 bytes for a call of 28, and 20 is too short for a variable
        // of 24. The blocks themselves are not changed.
        uint32_t size;
        const char* told;  // empty: nothing told
    } cases[] = {
        {"names not 4-byte aligned", 0, 6, "8048"},
        {"no names", 0, 0, ""},
        {"a call past the function block", 1, 32 + 20, "8049"},
        {"a variable past its block", 2, 20, "8049"},
        {"a function block past the file", 1, 10000, "L3303"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = laid.bytes;
        // Twelve bytes for each entry, with the size field 8 bytes in.
        size_t at = laid.table + 12 * c.entry + 8;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(c.size >> (8 * i));
        write(bytes);
        auto [out, applied] = apply();
        if (*c.told)
            EXPECT_NE(out.find(c.told), std::string::npos) << c.name << ": " << out;
        else
            EXPECT_EQ(out, "") << c.name;
        EXPECT_FALSE(applied) << c.name;
        // A refused profile must not leave pairs behind, even when the damage lies in the
        // variables, after a sound function block.
        EXPECT_EQ(in_PRO_CallPairs(), nullptr) << c.name;
    }
    // the whole file: applied
    write(laid.bytes);
    // The undamaged bytes are applied after all the refusals, so these leave nothing that blocks a
    // later profile, and the failures above come from the changed sizes.
    EXPECT_TRUE(apply().second);
}
TEST(OTProfileDates, TheFirstIsLessOnlyWhenItsBytesAre) {
    const struct {
        const char* first;
        const char* second;
        // The result is -1 when the first date is less and 0 otherwise; a later first date gives
        // the same 0 as an equal one.
        int result;
    } cases[] = {
        {"20270101000000", "20270101000001", -1},  // a second later
        {"20270101000000", "20270101000000", 0},   // the same second is not newer
        {"20270101000001", "20270101000000", 0},
        {"20261231235959", "20270101000000", -1},  // across the year
        {"2027010 000000", "20270101000000", -1},  // a blank sorts below a digit
    };
    // With the year first and fixed-width digits, comparing bytes from the left gives the order in
    // time, so the dates need no parsing and a blank is no error.
    for (const auto& c : cases) EXPECT_EQ(in_Date_Compare(c.first, c.second), c.result) << c.first << " " << c.second;
}
}  // namespace
