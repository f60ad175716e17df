// The room of the output tables: a divided file's symbol table is sized by the
// count twin of its selections before it is filled, and the relocation tables
// take their entries from one pool sized before any is made.  A copy or an entry
// past that room ends the run with the table's own internal error, and the table
// keeps only what fitted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CM/cm_endian.h"
#include "CM/tests/rb_test_util.h"
#include "IO/io_o_divided.h"
#include "IO/io_o_tables.h"
#include "OB/ob_link.h"
#include "OB/ob_symbl.h"

namespace {
class IOOutputTablesTest : public RBTest {};

// The null symbol, a file symbol, a section symbol at 0, a local at 0x10 and
// two globals at 0x20 and 0x30, all absolute but the null one.
void fillOutputTable(OBLinkModel& model, IOSymbolTable& output) {
    // The names start at 0, 1, 5, 11, 16 and 21, the offsets listed below. sizeof counts the
    // closing NUL too, so "wait" is terminated inside the table.
    const char strings[] = "\0a.c\0.text\0loop\0main\0wait";
    const uint32_t names[] = {0, 1, 5, 11, 16, 21};
    // The high half of an ELF symbol's info byte is its binding and the low half its type: 0x04 is
    // a local file symbol, 0x03 a local section symbol, 0x12 a global function.
    const uint8_t infos[] = {0, 0x04, 0x03, 0x00, 0x10, 0x12};
    const uint32_t values[] = {0, 0, 0, 0x10, 0x20, 0x30};
    std::vector<uint8_t> table(16 * 6, 0);
    for (int i = 0; i < 6; ++i) {
        cm_set4(&table[16 * i], names[i], CM_BIG_ENDIAN);
        cm_set4(&table[16 * i + 4], values[i], CM_BIG_ENDIAN);
        table[16 * i + 12] = infos[i];
        // 0xFFF1 marks an absolute symbol, which needs no section; that is why createSymbolList
        // can be given no section table below. Index 0 leaves the null symbol undefined.
        cm_set2(&table[16 * i + 14], i ? 0xFFF1 : 0, CM_BIG_ENDIAN);
    }
    CMPosition first = nullptr;
    ASSERT_TRUE(model.m_symbols.createSymbolList(table.data(), 6, CM_BIG_ENDIAN,
                                                 reinterpret_cast<const uint8_t*>(strings), sizeof strings, nullptr,
                                                 0, nullptr, nullptr, 0, 0, 0, first));
    for (CMPosition p = first; p; p = p->m_next) ASSERT_TRUE(output.addSymbol(p));
}

// Each case runs one selection on a counter and one on the table allocated from it. The same
// selection twice must fit exactly; a larger second one must stop at the counted room.
TEST_F(IOOutputTablesTest, SeparateSymbolTableTakesWhatItsCountTwinCounted) {
    CMMainFrame frame;
    IOSymbolTable output;
    fillOutputTable(*frame.m_model, output);
    using Selection = std::function<bool(IOSeparateSymbolTable&)>;
    // Selects nothing, so the table sized by it has room for no entry.
    const Selection none = [](IOSeparateSymbolTable&) { return true; };
    const Selection undefinedAndFile = [&](IOSeparateSymbolTable& t) { return t.selectUndefinedAndFile(output); };
    const Selection whole = [&](IOSeparateSymbolTable& t) { return t.selectWhole(output); };
    const Selection debug = [&](IOSeparateSymbolTable& t) { return t.selectDebug(output); };
    auto range = [&](uint32_t from, uint32_t to) {
        // The bounds are captured by copy because the returned selection outlives this call;
        // references to from and to would dangle. Both bounds belong to the range: 0x10 to 0x20
        // takes "loop" and "main", which with the null and file symbols makes 4.
        return Selection([&output, from, to](IOSeparateSymbolTable& t) {
            return t.selectRange(output, from, to, false) && t.selectUndefinedAndFile(output);
        });
    };
    struct Case {
        const char* name;
        Selection sizedBy, filledBy;
        bool fits;
        uint32_t kept;  // the entries the table holds afterwards
    } cases[] = {
        {"null and file symbols", undefinedAndFile, undefinedAndFile, true, 2},
        {"whole program", whole, whole, true, 6},
        {"debug symbols of a file without them", debug, debug, true, 0},
        {"address range", range(0x10, 0x20), range(0x10, 0x20), true, 4},
        {"whole program in the room of the null and file symbols", undefinedAndFile, whole, false, 2},
        {"null and file symbols in no room", none, undefinedAndFile, false, 0},
        {"wide range in the room of a narrow one", range(0x10, 0x10), range(0, 0x30), false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IOSeparateSymbolTable counted = IOSeparateSymbolTable::counter(), table;
        ASSERT_TRUE(c.sizedBy(counted));
        // The room is fixed here from the counter, before the first copy. The range 0x10 to 0x10
        // counts "loop", null and file, so the wide range keeps 3 entries and is then refused.
        table.allocEntries(counted);
        // Stays false when the run ends inside the selection, as the assignment is then not
        // reached.
        bool filled = false;
        auto out = runCaptured([&] { filled = c.filledBy(table); });
        EXPECT_EQ(table.countSymbols(), c.kept);
        if (c.fits) {
            EXPECT_TRUE(filled);
            EXPECT_FALSE(out.second);
            EXPECT_EQ(out.first.find("L4000"), std::string::npos) << out.first;
            continue;
        }
        // The refusal may end the run or come back as false; the test accepts either, but the
        // message is required.
        EXPECT_TRUE(out.second || !filled);
        EXPECT_NE(out.first.find("** L4000 (-) Internal error : (5542)"), std::string::npos) << out.first;
        EXPECT_NE(out.first.find("Output symbol table overflow"), std::string::npos) << out.first;
        EXPECT_NE(out.first.find("copySymbolTable()"), std::string::npos) << out.first;
    }
}

TEST_F(IOOutputTablesTest, RelocationPoolRefusesAnEntryPastItsCount) {
    struct Case {
        const char* name;
        uint32_t capacity, asked;
    } cases[] = {
        {"empty pool", 0, 1},
        {"pool of one, one entry", 1, 1},
        {"pool of three, four entries", 3, 4},
        {"pool of three, three entries", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IORelocationTable relocations;
        // Two tables share the one pool, so a capacity of three is for both together.
        relocations.m_managers.resize(2);
        ASSERT_TRUE(relocations.allocPool(c.capacity));
        uint32_t made = 0;
        auto out = runCaptured([&] {
            for (uint32_t i = 0; i < c.asked; ++i) {
                IORelocationTable::Entry* e = relocations.allocRelocationTable();
                // A null entry stops the loop, and made then holds the number of entries that were
                // registered.
                if (!e) return;
                // Entries of the two tables interleave in the pool.
                e->m_offset = i;
                relocations.registerRelocation(i % 2, *e);
                ++made;
            }
        });
        uint32_t expected = c.asked < c.capacity ? c.asked : c.capacity;
        EXPECT_EQ(made, expected);
        std::vector<uint32_t> offsets[2];
        for (uint32_t t = 0; t < 2; ++t)
            relocations.forEachEntry(t, [&](const IORelocationTable::Entry& e) { offsets[t].push_back(e.m_offset); });
        for (uint32_t t = 0; t < 2; ++t) {
            std::vector<uint32_t> own;
            // Entry i went to table i % 2. With room for three of four, table 0 holds offsets 0
            // and 2 and table 1 holds 1, in the order they were registered.
            for (uint32_t i = t; i < made; i += 2) own.push_back(i);
            EXPECT_EQ(offsets[t], own);
            // An entry with addend takes 12 bytes in ELF32, so those two tables are 24 and 12
            // bytes long.
            EXPECT_EQ(relocations.getRelocationTableSize(t), 12 * own.size());
        }
        bool refused = c.asked > c.capacity;
        // Compared with refused, so the message must also be missing when the pool is filled
        // exactly, as with three of three.
        EXPECT_EQ(out.first.find("** L4000 (-) Internal error : (5551)") != std::string::npos, refused) << out.first;
        if (refused) {
            EXPECT_NE(out.first.find("Output relocation table overflow"), std::string::npos) << out.first;
            EXPECT_NE(out.first.find("allocRelocationTable()"), std::string::npos) << out.first;
        }
    }
}
}  // namespace
