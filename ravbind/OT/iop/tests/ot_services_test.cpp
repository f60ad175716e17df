// The reader's services to the linker: the .utl file (the first utl block of
// each unit, in object-file order, written whole or not at all), the map-file
// name, the initialized-data table's checks and the reference counts carried
// from a reference to its definition.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_romramtbl.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_sni.h"
#include "OT/iop/tests/ot_damage.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/ot_util.h"

namespace {
// Builds small information images or symbols in memory, hands them to the reader's services, and
// compares what those return, print or write to disk. Part of the state is shared by the whole
// process: the test pass context with its tables and globals, and the command records. A test that
// changes it has to put it back, through the destructor of Link or by hand, or a later test starts
// from the wrong values. Calls expected to end the run go through runCaptured, which gives back
// the printed text and whether the run ended.
class OTServicesTest : public RBTest {
protected:
};

using Block = std::pair<uint8_t, std::string>;

// An information image of the blocks given, in table order.
std::vector<uint8_t> image(const std::vector<Block>& blocks) {
    // A 16-byte header comes first, then the blocks' bytes back to back, then a table with 10
    // bytes for each block. With the 12-byte string block and "AB", the blocks start at 16 and 28,
    // the table at 30, and the image is 50 bytes long.
    std::vector<uint8_t> b(16, 0);
    b[0] = 0x7F, b[1] = 'O', b[2] = 'P', b[3] = 'T', b[4] = 4, b[5] = 1, b[7] = 10;
    // Stores the most significant byte first whatever the host's byte order. It writes by index
    // and does not grow the vector, so the bytes must exist already.
    auto put4 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    std::vector<uint32_t> at;
    for (const Block& k : blocks) {
        at.push_back(static_cast<uint32_t>(b.size()));
        b.insert(b.end(), k.second.begin(), k.second.end());
    }
    // Taken before the resize, because the old end of the image is where the table starts.
    uint32_t table = static_cast<uint32_t>(b.size());
    b.resize(table + 10 * blocks.size(), 0);
    put4(8, table);
    put4(12, static_cast<uint32_t>(blocks.size()));
    for (size_t i = 0; i < blocks.size(); ++i) {
        // An entry holds 0xFF, the block's kind, its offset from the start of the image and its
        // size. Kinds may repeat and keep the caller's order, which the case with two utl blocks
        // depends on.
        b[table + 10 * i] = 0xFF;
        b[table + 10 * i + 1] = blocks[i].first;
        put4(table + 10 * i + 2, at[i]);
        put4(table + 10 * i + 6, static_cast<uint32_t>(blocks[i].second.size()));
    }
    return b;
}

std::string be4(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
// The explicit length keeps the embedded zero bytes; without it the string would end after "map0".
// Index 0 is "map0", index 5 is "second", and 12 is the first index past the end.
const std::string kStrings("map0\0second\0", 12);

// A link of units with the images given, the optimizer's view of it, and an
// output name in the temporary directory.
struct Link {
    CMMainFrame frame;
    std::string output;
    CDOutputItem* item = new CDOutputItem;
    // Each image gets an object file of its own, in the order given, before the tables are read
    // from the model. The output item joins the process-wide output command, which the destructor
    // empties whole, so two Links must not overlap.
    explicit Link(const std::vector<std::vector<uint8_t>>& images) {
        for (const auto& i : images) frame.m_model->m_objectFiles.addObjectFile(0)->m_information = i;
        in_getLinkTables(ot_testPassContext(), frame.m_model, frame.m_programRelocations);
        output = testing::TempDir() + std::to_string(getpid()) + "." + "ot_services_p.abs";
        item->setName(output.c_str());
        cd_outputCommand()->m_values.addTail(item);
    }
    // This body runs before the frame member is destroyed, so the tables are emptied while the
    // model they were read from still exists. The utl option and the machine are reset too, or one
    // case's values would reach the next.
    ~Link() {
        cd_outputCommand()->removeAllValues();
        getCommandByID(CD_CMD_UTL)->m_stored = 0;
        ot_testGlobals().m_machine = 0;
        ot_testTables() = OCLinkTables();
        std::remove(utl().c_str());
    }
    // Replaces the last four characters, so the output name must end in a dot and three letters,
    // as ".abs" does.
    std::string utl() const { return output.substr(0, output.size() - 4) + ".utl"; }
    bool utlExists() const { return std::ifstream(utl()).good(); }
    std::string utlBytes() const {
        std::ifstream in(utl(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(OTServicesTest, UtlFile) {
    // The first case expects "ABCDE": "AB" from the first unit, nothing from the unit with an
    // empty image, and "CDE" from the last, whose second block "FG" is passed over. Each other
    // case changes one condition that must keep the file from being made.
    struct Case {
        const char* name;
        uint16_t machine;
        bool option;
        std::vector<std::vector<uint8_t>> images;
        bool made;
        std::string bytes;
        int form = CD_FORM_ABSOLUTE;
    } cases[] = {
        {"two units, the second with two utl blocks",
         117,
         true,
         {image({{1, kStrings}, {0x12, "AB"}}), {}, image({{1, kStrings}, {0x12, "CDE"}, {0x12, "FG"}})},
         true,
         "ABCDE"},
        {"PY link without utl blocks", 120, true, {image({{1, kStrings}})}, false, ""},
        {"no utl option", 117, false, {image({{0x12, "AB"}})}, false, ""},
        {"a KX link", 42, true, {image({{0x12, "AB"}})}, false, ""},
        {"a relocatable output", 117, true, {image({{1, kStrings}, {0x12, "AB"}})}, false, "", CD_FORM_RELOCATE},
        {"a section-relative output", 117, true, {image({{1, kStrings}, {0x12, "AB"}})}, false, "", CD_FORM_SECTREL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link link(c.images);
        // A file left by an earlier run would make the cases that expect none fail.
        std::remove(link.utl().c_str());
        ot_testGlobals().m_machine = c.machine;
        getCommandByID(CD_CMD_UTL)->m_stored = c.option ? 1 : 0;
        const int form = cd_formCommand()->m_form;
        cd_formCommand()->m_form = c.form;
        // The result is 0 whether or not a file is made, so only the file itself tells the cases
        // apart.
        EXPECT_EQ(in_outputUtlFile(ot_testPassContext(), *link.frame.m_model), 0);
        // Restored before the ASSERT below, which leaves the test at once on failure and would
        // otherwise leave the changed form behind.
        cd_formCommand()->m_form = form;
        ASSERT_EQ(link.utlExists(), c.made);
        if (c.made) {
            EXPECT_EQ(link.utlBytes(), c.bytes);
        }
    }
}

TEST_F(OTServicesTest, MapFileName) {
    // The map block's first four bytes are an index into the string block; the 14 bytes after it
    // in the first case must not matter. Index 12 equals the string block's size and is already
    // refused. A missing or damaged part gives null, not an error.
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        const char* expected;
    } cases[] = {
        {"index 0 names the first string", image({{1, kStrings}, {0xD0, be4(0) + std::string(14, '2')}}), "map0"},
        {"the map block before the strings", image({{0xD0, be4(5)}, {1, kStrings}}), "second"},
        {"no map block", image({{1, kStrings}}), nullptr},
        {"no string block", image({{0xD0, be4(0)}}), nullptr},
        {"index past the strings", image({{1, kStrings}, {0xD0, be4(12)}}), nullptr},
        {"map block shorter than its index", image({{1, kStrings}, {0xD0, "ab"}}), nullptr},
        {"damaged image", std::vector<uint8_t>(20, 0), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBObjectFile unit(0);
        unit.m_information = c.image;
        const char* name = in_getMapFileName(&unit);
        if (c.expected) {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.expected);
        } else {
            EXPECT_EQ(name, nullptr);
        }
    }
    // Unlike a damaged image, a null unit ends the run.
    EXPECT_TRUE(runCaptured([] { in_getMapFileName(nullptr); }).second);
}

TEST_F(OTServicesTest, InitDataTable) {
    // A record is two four-byte name indices, 8 bytes in all. The second table has 11 bytes, so 3
    // are left over; the third names index 12, just past the strings. Well-formed names of
    // sections that the link lacks are no error and add no record.
    struct Case {
        const char* name;
        std::string table;
        bool malformed;
    } cases[] = {
        {"sections the link does not have", be4(0) + be4(5), false},
        {"part of a record", be4(0) + be4(5) + "abc", true},
        {"a name past the strings", be4(0) + be4(12), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link link({image({{1, kStrings}, {0x35, c.table}})});
        OBRomRamTable table;
        // Starts at a value the success check does not accept, so a call that never returned
        // cannot pass for a good one.
        int result = -1;
        auto [printed, ended] = runCaptured([&] { result = in_setInitDataSection(*link.frame.m_model, table); });
        EXPECT_EQ(ended, c.malformed);
        if (c.malformed) {
            EXPECT_NE(withDamageReason(printed).find("(8009)"), std::string::npos) << printed;
        } else {
            EXPECT_EQ(result, 1);
        }
        EXPECT_TRUE(table.records().empty());
    }
}

TEST_F(OTServicesTest, ReferenceCounts) {
    // The reference brings 4 references, 2 calls and counts of 4 and 5; the definition starts with
    // 6, 1, 1 and 2. References always add up, to 10. The other counts add up only when both kinds
    // agree: calls 1 + 2 = 3, abs8 1 + 4 = 5, sabs 2 + 5 = 7. Otherwise the definition's own
    // values stay.
    struct Case {
        const char* name;
        uint16_t refKind, defKind;
        uint32_t calls, abs8, sabs;
    } cases[] = {
        {"variable reference, function definition", SYM_VARIABLE, SYM_FUNCTION, 1, 0, 0},
        {"function to function", SYM_FUNCTION, SYM_FUNCTION, 3, 0, 0},
        {"variable to variable", SYM_VARIABLE, SYM_VARIABLE, 0, 5, 7},
        {"reference of no kind", 0, SYM_VARIABLE, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBSymbol reference, definition;
        // The kind decides which record persymp points to, and the casts in the checks below must
        // follow the same rule. Kind 0 gets a variable record.
        auto make = [](OBSymbol& s, uint16_t kind, uint32_t refs, uint32_t calls, uint32_t abs8, uint32_t sabs) {
            SYM_OPT* r = oc_make<SYM_OPT>();
            r->sym_opt_attr = kind;
            r->ref_cnt = refs;
            if (kind == SYM_FUNCTION) {
                auto* f = oc_make<PFUNC_OPT>();
                f->call_cnt = calls;
                r->persymp = f;
            } else {
                auto* v = oc_make<PVARI_OPT>();
                v->abs8_cnt = abs8;
                v->sabs_cnt = sabs;
                r->persymp = v;
            }
            oc_symOptOf(&s) = r;
            return r;
        };
        make(reference, c.refKind, 4, 2, 4, 5);
        SYM_OPT* d = make(definition, c.defKind, 6, 1, 1, 2);
        in_Set_Ref_Counts(&reference, &definition);
        EXPECT_EQ(d->ref_cnt, 10u);
        if (c.defKind == SYM_FUNCTION) {
            EXPECT_EQ(static_cast<PFUNC_OPT*>(d->persymp)->call_cnt, c.calls);
        } else {
            EXPECT_EQ(static_cast<PVARI_OPT*>(d->persymp)->abs8_cnt, c.abs8);
            EXPECT_EQ(static_cast<PVARI_OPT*>(d->persymp)->sabs_cnt, c.sabs);
        }
        // The symbols are locals of this iteration, so their records are released here, and the
        // pointers cleared so that neither symbol keeps a freed record.
        for (OBSymbol* s : {&reference, &definition}) {
            oc_freeSymOptRecord(oc_findSymOpt(s));
            oc_symOptOf(s) = nullptr;
        }
    }
    OBSymbol one;
    auto missing = runCaptured([&] { in_Set_Ref_Counts(nullptr, &one); });
    EXPECT_TRUE(missing.second);
    EXPECT_NE(withDamageReason(missing.first).find("Reference OBSymbol Not Found!"), std::string::npos);
    missing = runCaptured([&] { in_Set_Ref_Counts(&one, nullptr); });
    EXPECT_NE(withDamageReason(missing.first).find("Definition OBSymbol Not Found!"), std::string::npos);
}
}  // namespace

namespace {
// A call's attribute bits: bit 11 moves to bit 10, and the non-definition bit
// stays only for an undefined symbol of a plain type that nothing defines.
TEST_F(OTServicesTest, CallAttributeBits) {
    // In the first case 0x0800 becomes 0x0400 while 0x0080 stays, giving 0x0480. An incoming bit
    // 10 is not kept, so 0x0400 alone gives 0. With no symbol bit 13 is dropped as well: 0x2800
    // gives 0x0400.
    struct Case {
        const char* name;
        uint16_t attribute;
        uint16_t section;
        uint8_t type;
        uint16_t linkStatus;
        bool symbol;
        uint16_t want;
    } cases[] = {
        {"function attribute moves down", 0x0880, 1, 2, 0, true, 0x0480},
        {"bit 10 alone is cleared", 0x0400, 1, 2, 0, true, 0},
        {"undefined reference", 0x2000, 0, 0, 0, true, 0x2000},
        {"defined symbol", 0x2000, 1, 2, 0, true, 0},
        {"linked by status", 0x2000, 0, 0, 1, true, 0},
        {"section symbol", 0x2000, 0, 3, 0, true, 0},
        {"no symbol", 0x2800, 0, 0, 0, false, 0x0400},
        {"other bits stay", 0x9180, 0, 0, 0, true, 0x9180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBSymbol s;
        // The call receives a list position, not a symbol, so the node's data has to lead back to
        // the symbol.
        s.m_links.m_data = &s;
        s.m_sectionIndex = c.section;
        s.m_info = c.type;
        s.m_linkStatus = c.linkStatus;
        EXPECT_EQ(in_Sym_Call_Attr(c.attribute, c.symbol ? &s.m_links : nullptr), c.want);
    }
}
// Two links in one process: each reader names its stack information in a
// table of its own, holds the file its link made and writes no other; each
// link's tables merge their own reference chain.
TEST_F(OTServicesTest, EachLinkHasItsOwnStackInformation) {
    INReaderState first, second;
    uint8_t made = 0;
    // The result is the name's offset in that reader's table: "_main" and its zero byte take 6
    // bytes, so "_sub" follows at 6, yet is at 0 in the other reader. The flag is 1 for a new name
    // and 0 for one found again.
    EXPECT_EQ(in_SNI_Make_SYMNAME_HASH_Entry(first, "_main", &made), 0u);
    EXPECT_EQ(in_SNI_Make_SYMNAME_HASH_Entry(first, "_sub", &made), 6u);
    EXPECT_EQ(in_SNI_Make_SYMNAME_HASH_Entry(second, "_sub", &made), 0u);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(in_SNI_Make_SYMNAME_HASH_Entry(first, "_sub", &made), 6u);
    EXPECT_EQ(made, 0);
    in_Free_SNI_Names(first);
    in_Free_SNI_Names(second);

    const std::string path = testing::TempDir() + std::to_string(getpid()) + "." + "ot_services_each.sni";
    std::remove(path.c_str());
    first.m_sniFileName = path;
    first.m_sniFile = {0x7F, 'S', 'N', 'I'};
    first.m_sniFileHeld = true;
    // A reader that holds no file reports success and creates nothing, so the path must still be
    // absent before the first reader writes.
    EXPECT_TRUE(in_SNI_Write_File(second));
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_TRUE(in_SNI_Write_File(first));
    std::ifstream written(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), std::string("\x7FSNI"));
    std::remove(path.c_str());

    OBSymbol symbol;
    CMPosition p = &symbol.m_links;
    OCLinkTables one, two;
    SNI_REFCHAIN* a = in_SNI_Add_RefChain(one, p, 0x20);
    EXPECT_EQ(in_SNI_RefChain_Head(two), nullptr);
    SNI_REFCHAIN* b = in_SNI_Add_RefChain(two, p, 0x10);
    EXPECT_NE(a, b);
    // The same symbol in the same tables gives back the existing record, and the smaller 0x10 does
    // not lower its stack size of 0x20.
    EXPECT_EQ(in_SNI_Add_RefChain(one, p, 0x10), a);
    EXPECT_EQ(a->stacksize, 0x20u);
    EXPECT_EQ(b->stacksize, 0x10u);
    in_SNI_Free_RefChains(one);
    EXPECT_EQ(in_SNI_RefChain_Head(one), nullptr);
    EXPECT_EQ(in_SNI_RefChain_Head(two), b);
    in_SNI_Free_RefChains(two);
}

TEST(OTNopFill, HalfwordsOfTheNoOperationInTheLinksByteOrder) {
    // The byte-order flag is process-wide, so it is saved here and put back at the end. The length
    // is in bytes: 6 gives three halfwords of 0x0009, and 0 gives an empty fill.
    const uint32_t saved = ot_testTables().m_cpulittle;
    ot_testTables().m_cpulittle = 0;
    EXPECT_EQ(oc_make_nop_fill(ot_testPassContext().tables, 6),
              (std::vector<uint8_t>{0x00, 0x09, 0x00, 0x09, 0x00, 0x09}));
    ot_testTables().m_cpulittle = 1;
    EXPECT_EQ(oc_make_nop_fill(ot_testPassContext().tables, 4), (std::vector<uint8_t>{0x09, 0x00, 0x09, 0x00}));
    EXPECT_TRUE(oc_make_nop_fill(ot_testPassContext().tables, 0).empty());
    ot_testTables().m_cpulittle = saved;
}
}  // namespace
