// The record checks over hand-made symbols, pieces, modules and object
// files; the literal-constant chain; the literal bytes of a deleted range;
// and the sort, against the standard library's on random tables.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OB/ob_vector.h"
#include "OT/setup/oc_check.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_records.h"

namespace {
// The tests feed hand-made symbols, pieces, modules and object files to the oc_ check functions
// and compare the answers with tables. Calls that may raise an internal error run inside
// runCaptured, which returns the printed text and whether the call ended early, so one test can go
// through many failing calls. The later tests cover literal sizes, the sort, vector reference
// counts and the freeing of map tables. They link records by pointer, so the objects pointed at
// have to outlive the calls, and global slots are cleared before a test returns.
class OTCheckTest : public RBTest {
protected:
};

OBSymbol symbol(uint8_t type, uint16_t index, uint8_t status) {
    OBSymbol s;
    // The binding goes in the high four bits and the type in the low four: a global function is 1
    // << 4 | 2, or 0x12. The binding is fixed, so differences between cases come from type,
    // section index and status.
    s.m_info = static_cast<uint8_t>(STB_GLOBAL << 4 | type);
    s.m_sectionIndex = index;
    s.m_status = status;
    return s;
}
}  // namespace

TEST_F(OTCheckTest, SymbolFlags) {
    struct Case {
        const char* name;
        OBSymbol s;
        // The flag selects the question asked. With 0x001 both status 0x01 and 0x08 answer yes,
        // while 0x080 accepts an edit bit such as 0x04 but not 0x10.
        uint16_t flg;
        uint8_t expected;
    } cases[] = {
        {"defined entry point", symbol(STT_ENTRY_POINT, 1, 0), 0x200, 1},
        {"common object", symbol(STT_OBJECT, SHN_COMMON, 0), 0x200, 0},
        {"defined function", symbol(STT_FUNC, 1, 0), 0x200, 1},
        {"undefined function", symbol(STT_FUNC, SHN_UNDEF, 0), 0x200, 0},
        {"section symbol", symbol(STT_SECTION, 1, 0), 0x200, 0},
        {"defined notype, status 0", symbol(STT_NOTYPE, 1, 0), 0x0F, 1},
        {"defined object, status 0", symbol(STT_OBJECT, 1, 0), 0x0F, 0},
        {"renamed object", symbol(STT_OBJECT, 1, 0x02), 0x0F, 1},
        {"deleted", symbol(STT_OBJECT, 1, 0x01), 0x001, 1},
        {"optimize-deleted", symbol(STT_OBJECT, 1, 0x08), 0x001, 1},
        {"optimize-deleted, 0x008", symbol(STT_OBJECT, 1, 0x08), 0x008, 1},
        {"renamed only, 0x001", symbol(STT_OBJECT, 1, 0x02), 0x001, 0},
        {"renamed", symbol(STT_OBJECT, 1, 0x02), 0x002, 1},
        {"defined", symbol(STT_OBJECT, 1, 0x04), 0x004, 1},
        {"any edit", symbol(STT_OBJECT, 1, 0x04), 0x080, 1},
        {"no edit", symbol(STT_OBJECT, 1, 0x10), 0x080, 0},
        {"unlinked reference", symbol(STT_FUNC, SHN_UNDEF, 0), 0x020, 1},
        {"reference, 0x100", symbol(STT_NOTYPE, SHN_UNDEF, 0), 0x100, 1},
        {"absolute", symbol(STT_OBJECT, SHN_ABS, 0), 0x040, 1},
        {"0x010 never", symbol(STT_OBJECT, 1, 0x0F), 0x010, 0},
        {"0x400 never", symbol(STT_FUNC, 1, 0x0F), 0x400, 0},
        {"file symbol, 0x200", symbol(STT_FILE, 1, 0), 0x200, 0},
        {"file symbol, bad flag", symbol(STT_FILE, 1, 0), 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture turns an unwanted internal error into a failure of this case. It matters for
        // the file symbol with flag 3, which must answer 0 quietly, although the same flag on a
        // function symbol is an internal error.
        auto [printed, ended] = runCaptured([&] { EXPECT_EQ(oc_CheckSymbol(&c.s, c.flg), c.expected); });
        EXPECT_FALSE(ended) << printed;
    }
}

TEST_F(OTCheckTest, BadFlagsAndNullRecordsAreInternalErrors) {
    OBSymbol s = symbol(STT_FUNC, 1, 0);
    OBSectionInfo info;
    OBSectionSub piece(info);
    OBModule module("m");
    OBObjectFile file(0);
    struct Case {
        const char* name;
        // std::function gives the lambdas one type, although they capture different locals.
        std::function<void()> call;
        // A part of the message is enough. The null cases pass flags that are valid for their
        // check, so the null is what gets reported.
        const char* text;
    } cases[] = {
        {"symbol flag 3", [&] { oc_CheckSymbol(&s, 3); }, "flg is invalid"},
        {"piece flag 1", [&] { oc_CheckSub(&piece, 1); }, "flg is invalid"},
        {"module flag 0x0F", [&] { oc_CheckMdl(&module, 0x0F); }, "flg is invalid"},
        {"object file flag 2", [&] { oc_CheckObf(&file, 2); }, "flg is invalid"},
        {"null symbol", [&] { oc_CheckSymbol(nullptr, 0x200); }, "pSym is NULL"},
        {"null piece", [&] { oc_CheckSub(nullptr, 0x0F); }, "pSub is NULL"},
        {"null module", [&] { oc_CheckMdl(nullptr, 1); }, "pMdl is NULL"},
        {"null object file", [&] { oc_CheckObf(nullptr, 1); }, "pObf is NULL"},
        {"null symbol position", [&] { oc_CheckSymbolAt(nullptr, 0x200); }, "SYM_AT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [printed, ended] = runCaptured(c.call);
        // The call must not come back with an answer: a bad flag or a null record ends it.
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find("L4000"), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.text), std::string::npos) << printed;
    }
}

TEST_F(OTCheckTest, PieceModuleAndObjectFileMarks) {
    OBSectionInfo info;
    OBSectionSub piece(info);
    OBModule module("m");
    OBObjectFile file(0);
    for (int8_t status : {0, 1, 2, 4, 8, 0x10}) {
        SCOPED_TRACE(status);
        piece.m_status = status;
        module.m_editStatus = status;
        // The low four status bits count as marks: 8 & 0x0F is 8 and gives 1, while 0x10 & 0x0F is
        // 0 and gives 0.
        uint8_t marked = (status & 0x0F) ? 1 : 0;
        EXPECT_EQ(oc_CheckSub(&piece, 0x0F), marked);
        EXPECT_EQ(oc_CheckMdl(&module, 1), marked);
    }
    // The mark of an object file is its optimize kind, not a status bit; the file excluded from
    // optimization answers 1.
    file.m_optimizeKind = OB_NO_GOPTIMIZE;
    EXPECT_EQ(oc_CheckObf(&file, 1), 1);
    file.m_optimizeKind = OB_GOPTIMIZE;
    EXPECT_EQ(oc_CheckObf(&file, 1), 0);
}

// Two word literals and one long of a piece starting at 0x100 in its
// section sub: the bytes of a range count only when one of its literals may
// carry an address.
TEST_F(OTCheckTest, LiteralBytesOfARange) {
    // The piece starts at 0x100, so the literal at section offset 0x10 has the object offset 0x110
    // that the ranges below use.
    OBObjectSectionSub piecePlace(nullptr, 0x100, 0x40);
    CMListNode objFile{}, piece{};
    piece.m_data = &piecePlace;
    SCT_SUB_OPT record{};
    record.sub_opt_objfil_posp = &objFile;
    record.sub_opt_obobsub_posp = &piece;
    struct Row {
        uint32_t offset;
        // size4 tells a long of 4 bytes from a word of 2, and address marks a literal that may
        // carry an address.
        uint8_t size4, address, inf;
    } rows[] = {{0x10, 0, 0, 0}, {0x12, 0, 0, 0}, {0x14, 1, 1, 0}, {0x18, 1, 1, DEL_ON}};
    // Both vectors get their full size at once, because the entries point into them and a later
    // growth would move the elements.
    std::vector<OFFINF_KX> offinf(4);
    std::vector<LITRINF> literals(4);
    for (size_t i = 0; i < 4; ++i) {
        literals[i] = {};
        literals[i].litr_secoffset = rows[i].offset;
        literals[i].litr_size4 = rows[i].size4;
        literals[i].litr_addrflag = rows[i].address;
        // Clearing the entry also ends the chain here. The next round links it onwards, so the
        // clearing has to come before that link, and the last entry keeps its null.
        offinf[i] = {};
        offinf[i].secoffset = rows[i].offset;
        offinf[i].off_inst_kind = INST_LITR;
        offinf[i].off_inf = rows[i].inf;
        offinf[i].off_infptr = &literals[i];
        if (i) offinf[i - 1].next = &offinf[i];
    }
    record.sub_opt_offinftopp = &offinf[0];
    struct Case {
        // The end is exclusive. 0x110 to 0x118 takes 2 + 2 + 4 = 8 bytes; 0x110 to 0x114 stops
        // before the long that carries the address and so gives 0.
        uint32_t from, to, expected;
    } cases[] = {
        {0x110, 0x118, 8},   // both words and the long, the long an address
        {0x110, 0x114, 0},   // the two words alone: no address among them
        {0x114, 0x118, 4},
        {0x118, 0x120, 0},   // the deleted long does not count
        {0x000, 0x010, 0},   // object offsets are not section offsets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.from << "-" << c.to);
        EXPECT_EQ(oc_getLitrSizeInRange(&record, c.from, c.to), c.expected);
    }
}

TEST_F(OTCheckTest, SortAgreesWithTheStandardSort) {
    // Comparing instead of subtracting keeps the result right for any two ints, as x - y could
    // overflow.
    auto less = [](const void* a, const void* b) {
        int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
        return x < y ? -1 : x > y ? 1 : 0;
    };
    // The fixed seed gives the same tables on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Count 0 checks the empty table, where data() may be null.
    for (size_t count : {0u, 1u, 2u, 3u, 7u, 64u, 257u}) {
        // A spread of 3 fills the larger tables with duplicates; 1000 leaves far fewer.
        for (int spread : {3, 1000}) {
            SCOPED_TRACE(testing::Message() << count << " of " << spread);
            std::vector<int> v(count);
            for (int& x : v) x = static_cast<int>(random() % spread);
            std::vector<int> expected = v;
            std::sort(expected.begin(), expected.end());
            oc_qsort(v.data(), v.size(), sizeof(int), less);
            EXPECT_EQ(v, expected);
        }
    }
    std::vector<int> sorted = {1, 2, 3, 4, 5, 6}, reversed = {6, 5, 4, 3, 2, 1};
    oc_qsort(reversed.data(), reversed.size(), sizeof(int), less);
    EXPECT_EQ(reversed, sorted);
}

// The vector table's entries from 18 on count one reference of the symbol
// they name, on PQ links only.
TEST_F(OTCheckTest, VectorEntriesCountAReferenceOnPQ) {
    OBSymbol a, b;
    // Table entries hold the address of m_links, so the node's data has to lead back to the symbol
    // for its record to be found.
    a.m_links.m_data = &a;
    b.m_links.m_data = &b;
    SYM_OPT oa{}, ob{};
    oc_symOptOf(&a) = &oa;
    oc_symOptOf(&b) = &ob;
    // One entry for each vector slot. Symbol a is named at 17, 18 and 40 but counts 2, as 17 lies
    // below the first counted entry. Symbol b counts 1, from 255, because an ADDRESS entry does
    // not count.
    std::vector<OBVectorEntry> table(OBVectorMng::SLOTS);
    auto set = [&](size_t i, uint32_t kind, OBSymbol* s) {
        table[i].m_kind = kind;
        table[i].m_symbol = &s->m_links;
    };
    set(17, OBVectorEntry::GLOBAL, &a);  // below 18: the reset and exception entries
    set(18, OBVectorEntry::GLOBAL, &a);
    set(40, OBVectorEntry::LOCAL, &a);
    set(255, OBVectorEntry::GLOBAL, &b);
    set(100, OBVectorEntry::ADDRESS, &b);
    struct Case {
        uint16_t machine;
        // Machine 117 counts with flags 0 and not with flags 1, so the machine number alone does
        // not decide.
        uint32_t flags;
        uint32_t a, b;
    } cases[] = {{117, 0, 2, 1}, {117, 1, 0, 0}, {120, 0, 0, 0}, {173, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        // The function adds to the counters, so they go back to zero before each case.
        oa.ref_cnt = ob.ref_cnt = 0;
        OBVectorMng::addVectorRefCounts(table, c.machine, c.flags);
        EXPECT_EQ(oa.ref_cnt, c.a);
        EXPECT_EQ(ob.ref_cnt, c.b);
    }
    // The records are locals, so the symbols let go of them before either is destroyed.
    oc_symOptOf(&a) = nullptr;
    oc_symOptOf(&b) = nullptr;
}

// The map tables go with their entries, and the spare records (linked
// through their fifth word) with them; no table frees only the spares.
TEST_F(OTCheckTest, MapTablesAndSpareRecordsAreFreed) {
    // The tables come from oc_maketbl because oc_freeMapTables will free them. The next pointer of
    // this one and the entry heads are not set here, so the test relies on zeroed memory.
    auto* second = static_cast<OC_MAPTBL*>(oc_maketbl(sizeof(OC_MAPTBL), 1));
    auto* first = static_cast<OC_MAPTBL*>(oc_maketbl(sizeof(OC_MAPTBL), 1));
    first->next = second;
    for (OC_MAPTBL* t : {first, second})
        for (int i = 0; i < 3; ++i) {
            auto* e = static_cast<OC_MAPENT*>(oc_maketbl(sizeof(OC_MAPENT), 1));
            // New entries go in at the head, which leaves three linked entries in each table.
            e->next = t->entries;
            t->entries = e;
        }
    OCSpareMapRecords& spare = oc_spareMapRecords();
    for (int i = 0; i < 2; ++i) {
        auto** r = static_cast<void**>(oc_maketbl(6 * sizeof(void*), 1));
        // The fifth word links to the previous head, so the record made first ends up last and
        // becomes the tail.
        r[4] = spare.head;
        spare.head = r;
        if (!spare.tail) spare.tail = r;
    }
    oc_freeMapTables(first);
    EXPECT_EQ(spare.head, nullptr);
    // The tail has to be cleared with the head, or it would point at a freed record.
    EXPECT_EQ(spare.tail, nullptr);
    // A null table list is accepted, and the already empty spare list stays empty.
    oc_freeMapTables(nullptr);
    EXPECT_EQ(spare.head, nullptr);
}
