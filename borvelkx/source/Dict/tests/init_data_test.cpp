// Tests of the initial-value store on small hand-made initial-value files:
// the values of every core type, nested levels, the record index and the
// damaged files.  The front end's own files are read in the lit test
// tests/borvelkx/initial-values.test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "BackMain/back_cominf.h"
#include "Dict/dict_mgr.h"
#include "Dict/init_data.h"
#include "KXfinal/final_pending.h"
#include "cmn/cominf.h"

namespace {

// Builds file contents byte by byte, low byte first whatever the host's order: u32(7) gives 07 00
// 00 00. Each call returns the object itself, so a whole record can be written as one chain.
struct Bytes {
    std::string b;
    Bytes& u8(uint8_t v) { b.push_back((char)v); return *this; }
    Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& u64(uint64_t v) { return u32((uint32_t)v).u32((uint32_t)(v >> 32)); }
};

// Gives each test a directory of its own and a fresh COMINF naming the initial-value and message
// files in it. The reader takes its paths from the global KX_Cominf, so the earlier globals are
// saved and put back.
struct InitDataTest : ::testing::Test {
    std::string dir;
    COMINF* cominf = nullptr;
    COMINF* saved = nullptr;
    COMINF* saved_current = nullptr;
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the template must be a writable
        // array and not a string literal.
        char tmpl[] = "/tmp/fo47init.XXXXXX";
        dir = ::mkdtemp(tmpl);
        saved_current = Cominf_GetCurrent();
        cominf = Cominf_New();
        cominf->initial_file_name = Cominf_StrDup((dir + "/a.int").c_str());
        cominf->message_file_name = Cominf_StrDup((dir + "/a.msg").c_str());
        saved = KX_Cominf;
        KX_Cominf = cominf;
        // With no dictionary symbols, the walk for compiler-made variables finds nothing, and the
        // records come only from the file and from values a test makes itself.
        Dict_FirstSymbol = nullptr;
    }
    void TearDown() override
    {
        // The store is global and stays open until closed. Left open, it would make the next
        // test's open do nothing.
        FnInitData_Close();
        KX_Cominf = saved;
        // the record is the message reporter's too: later tests must not see it
        Cominf_Free(cominf);
        Cominf_SetCurrent(saved_current);
        std::system(("rm -rf " + dir).c_str());
    }
    // Replaces the whole file. The stream is a temporary that closes at the end of the statement,
    // so the bytes are on disk before the next call reads them.
    void write(const Bytes& bytes) { std::ofstream(dir + "/a.int", std::ios::binary) << bytes.b; }
    // The number of the first message, from the first two bytes of the message file, low byte
    // first: E6 0C is 3302. A missing file or one shorter than two bytes gives 0.
    int first_message()
    {
        std::ifstream in(dir + "/a.msg", std::ios::binary);
        const int a = in.get(), b = in.get();
        return in ? a | b << 8 : 0;
    }
};

TEST_F(InitDataTest, EveryCoreTypeGivesItsValueAndWidth)
{
    // Integer types take eight bytes in the file whatever their width, and the reader cuts them
    // down: type 0 keeps EF of 0x1234567890ABCDEF. Type 52 keeps the upper half of its four bytes,
    // 0x40000000 giving 0x4000. Types 68 and 70 are shifted right with their sign, by 40 and 24
    // bits: 0x01000000 in the high word of type 68 becomes 0x00010000, and 0x80000000 becomes
    // 0xFF800000. A gap has width and size 0, with its byte count in the low word.
    const struct {
        uint16_t core;
        Bytes payload;
        uint8_t width;
        uint32_t low, high;
        int32_t size;
    } cases[] = {
        {0, Bytes().u64(0x1234567890ABCDEFull), 1, 0xEF, 0, 1},
        {3, Bytes().u64(0xFFFFFFFFFFFFFFFEull), 2, 0xFFFE, 0, 2},
        {5, Bytes().u64(0x1122334455667788ull), 4, 0x55667788, 0, 4},
        {8, Bytes().u64(0x8000000000000001ull), 8, 1, 0x80000000, 8},
        {34, Bytes().u32(0x3F800000), 4, 0x3F800000, 0, 4},
        {36, Bytes().u64(0x3FF0000000000000ull), 8, 0, 0x3FF00000, 8},
        {52, Bytes().u32(0x40000000), 2, 0x4000, 0, 2},
        {54, Bytes().u32(0x12345678), 4, 0x12345678, 0, 4},
        {68, Bytes().u32(0).u32(0x01000000), 4, 0x00010000, 0, 4},
        {68, Bytes().u32(0).u32(0x80000000), 4, 0xFF800000, 0, 4},
        {70, Bytes().u64(0xFFFFFF0000000000ull), 8, 0xFFFF0000, 0xFFFFFFFF, 8},
        {70, Bytes().u64(0x0000010000000000ull), 8, 0x00010000, 0, 8},
        {242, Bytes().u32(12), 4, 12, 0, 0},
    };
    Bytes file;
    int32_t n = 1;
    for (const auto& c : cases) {
        // A record is its 4-byte number, the opening mark 0xF4, items that each start with a
        // 2-byte core type, and the closing mark 0xF6. Numbers start at 1 because 0 refers to
        // nothing.
        file.u32((uint32_t)n++).u16(0xF4).u16(c.core);
        file.b.append(c.payload.b);
        file.u16(0xF6);
    }
    write(file);
    FnInitData_Open(TocUsage_Collect);
    n = 1;
    for (const auto& c : cases) {
        InitRecord* r = InitData_FindRecord(n++);
        ASSERT_NE(r, nullptr) << c.core;
        ASSERT_NE(r->first, nullptr);
        EXPECT_EQ(r->first->next, nullptr);
        EXPECT_EQ(r->first->core_type, c.core);
        EXPECT_EQ(r->first->width, c.width) << c.core;
        EXPECT_EQ(r->first->value[0], c.low) << c.core;
        EXPECT_EQ(r->first->value[1], c.high) << c.core;
        EXPECT_EQ(InitData_CoreTypeSize(c.core), c.size) << c.core;
    }
}

TEST_F(InitDataTest, NestedLevelsStayInOneRecordAndAddressesFindTheirStrings)
{
    write(Bytes()
              .u32(7).u16(0xF4).u16(4).u64(1).u16(128).u8(0).u32(9).u32(2).u16(0xF4).u16(0).u64(3)
              .u16(0xF6).u16(0xF6)
              .u32(9).u16(0xF4).u16(240).u16(2).u8('a').u8('b').u16(0xF6)
              .u32(9 + 1024).u16(0xF4).u16(128).u8(1).u16(0x04).u16(0x05).u32(0).u32(0).u16(0xF6));
    FnInitData_Open(TocUsage_Collect);
    std::vector<int32_t> order;
    // The list must keep the order of the file, not that of the numbers' buckets.
    for (InitRecord* r = FnInitData_FirstRecord(); r; r = r->next)
        order.push_back(r->symt_no);
    EXPECT_EQ(order, (std::vector<int32_t>{7, 9, 1033}));
    InitRecord* x = InitData_FindRecord(7);
    std::vector<uint16_t> types;
    for (InitItem* i = x->first; i; i = i->next)
        types.push_back(i->core_type);
    // The item of the inner level follows the outer ones in the same list; the level marks leave
    // no item behind.
    EXPECT_EQ(types, (std::vector<uint16_t>{4, 128, 0}));
    InitItem* address = x->first->next;
    EXPECT_EQ(address->symt_no, 9);
    EXPECT_EQ(address->offset, 2);
    // Record 9 comes after record 7 in the file, so the reference can be filled in only once all
    // records have been read.
    EXPECT_EQ(address->referenced, InitData_FindRecord(9));
    EXPECT_EQ(InitData_FindRecord(9)->back_link, x) << "the string points back to its user";
    // The item's length is 2, but this string constructor reads up to a zero byte. The stored
    // bytes must therefore be followed by one.
    EXPECT_EQ(std::string((const char*)InitData_FindRecord(9)->first->bytes), "ab");
    // 9 and 1033 share a bucket and are told apart
    InitRecord* far = InitData_FindRecord(1033);
    ASSERT_NE(far, nullptr);
    // Bit 0 of the flags says that two type words stand before the number and offset. The address
    // in record 7 has flags 0, and its number follows at once.
    EXPECT_EQ(far->first->data_type, 4);
    EXPECT_EQ(far->first->cast_type, 5);
    EXPECT_EQ(far->first->referenced, nullptr) << "number 0 refers to nothing";
    EXPECT_EQ(InitData_FindRecord(8), nullptr);
}

// Another unit's file, read for the constants an inlining brings over: every
// record with its items in file order, an address with the number it names
// and its offset; the unit's own store is left as it was.
TEST_F(InitDataTest, AnotherUnitsFileGivesItsRecordsApart)
{
    // Record 11 closes its inner level and then goes on with a gap, which shows that a closing
    // mark ends the record only at the outermost level.
    write(Bytes()
              .u32(7).u16(0xF4).u16(4).u64(1).u16(128).u8(0).u32(9).u32(2).u16(0xF6)
              .u32(9).u16(0xF4).u16(240).u16(3).u8('a').u8('b').u8(0).u16(0xF6)
              .u32(11).u16(0xF4).u16(5).u64(0x11223344).u16(0xF4).u16(3).u64(0x5566).u16(0xF6).u16(242).u32(6)
              .u16(0xF6));
    std::unordered_map<int32_t, std::vector<InitPlainItem>> records;
    ASSERT_TRUE(InitData_ReadPlainRecords((dir + "/a.int").c_str(), records));
    ASSERT_EQ(records.count(7), 1u);
    ASSERT_EQ(records[7].size(), 2u);
    EXPECT_EQ(records[7][0].value, 1u);
    EXPECT_EQ(records[7][1].core_type, 128);
    EXPECT_EQ(records[7][1].symt_no, 9) << "an address names another record";
    EXPECT_EQ(records[7][1].offset, 2);
    EXPECT_EQ(records[7][1].flags, 0);
    ASSERT_EQ(records.count(9), 1u);
    ASSERT_EQ(records[9].size(), 1u);
    EXPECT_EQ(records[9][0].core_type, 240);
    // The length is given because the string ends in a zero byte of its own, which the plain
    // constructor would drop.
    EXPECT_EQ(records[9][0].bytes, std::string("ab\0", 3));
    const std::vector<InitPlainItem>& r = records[11];
    ASSERT_EQ(r.size(), 3u) << "a nested level stays in its record";
    EXPECT_EQ(r[0].width, 4);
    EXPECT_EQ(r[0].value, 0x11223344u);
    EXPECT_EQ(r[1].width, 2);
    EXPECT_EQ(r[1].value, 0x5566u);
    EXPECT_EQ(r[2].core_type, 242);
    EXPECT_EQ(r[2].value, 6u) << "a gap keeps its byte count";
    EXPECT_FALSE(FnInitData_IsOpen()) << "the unit's own store is not opened";
    // A file that can't be opened is an ordinary false here, while opening the unit's own store
    // without its file ends the process.
    EXPECT_FALSE(InitData_ReadPlainRecords((dir + "/none.int").c_str(), records));
}

// Records appended to a file (those given to a unit written back) read back
// as they were read: every core type, with the shifts of the fixed-point
// types undone, an address with and without its type words, a string and a
// gap; the file's own records stay before them.
TEST_F(InitDataTest, AppendedRecordsReadBackAsTheyWereRead)
{
    Bytes file;
    // The second address has type words and negative numbers, 0xFFFFFFF0 being -16 and 0xFFFFFFFC
    // being -4, so its sign must survive both ways. The string has a zero in the middle, which
    // shows that its length is written and not found by searching for the end.
    const std::vector<std::pair<uint16_t, Bytes>> items = {
        {0, Bytes().u64(0xEF)}, {3, Bytes().u64(0xFFFE)}, {5, Bytes().u64(0x55667788)},
        {8, Bytes().u64(0x8000000000000001ull)}, {34, Bytes().u32(0x3F800000)},
        {36, Bytes().u64(0x3FF0000000000000ull)}, {52, Bytes().u32(0x40000000)}, {54, Bytes().u32(0x12345678)},
        {68, Bytes().u32(0).u32(0x80000000)}, {68, Bytes().u32(0).u32(0x01000000)},
        {70, Bytes().u64(0xFFFFFF0000000000ull)}, {242, Bytes().u32(12)},
        {128, Bytes().u8(0).u32(9).u32(2)}, {128, Bytes().u8(1).u16(4).u16(5).u32(0xFFFFFFF0u).u32(0xFFFFFFFCu)},
        {240, Bytes().u16(3).u8('a').u8(0).u8('b')}};
    int32_t n = 1;
    for (const auto& [core, payload] : items) {
        file.u32((uint32_t)n++).u16(0xF4).u16(core);
        file.b.append(payload.b);
        file.u16(0xF6);
    }
    write(file);
    const std::string path = dir + "/a.int";
    std::unordered_map<int32_t, std::vector<InitPlainItem>> read;
    ASSERT_TRUE(InitData_ReadPlainRecords(path.c_str(), read));
    std::vector<std::pair<int32_t, std::vector<InitPlainItem>>> given;
    for (int32_t i = 1; i < n; ++i)
        given.emplace_back(i + 100, read[i]);
    ASSERT_TRUE(InitData_AppendPlainRecords(path.c_str(), given));
    std::unordered_map<int32_t, std::vector<InitPlainItem>> again;
    ASSERT_TRUE(InitData_ReadPlainRecords(path.c_str(), again));
    // Fifteen records of the file and fifteen appended ones give 30.
    EXPECT_EQ(again.size(), 2 * read.size());
    for (int32_t i = 1; i < n; ++i) {
        const InitPlainItem& a = read[i][0];
        ASSERT_EQ(again[i + 100].size(), 1u) << i;
        const InitPlainItem& b = again[i + 100][0];
        EXPECT_EQ(b.core_type, a.core_type) << i;
        EXPECT_EQ(b.width, a.width) << i;
        // The items are compared, not the file bytes, because reading drops bits: a value already
        // cut to its width must come through a second trip unchanged.
        EXPECT_EQ(b.value, a.value) << "core type " << a.core_type;
        EXPECT_EQ(b.bytes, a.bytes) << i;
        EXPECT_EQ(b.flags, a.flags) << i;
        EXPECT_EQ(b.data_type, a.data_type) << i;
        EXPECT_EQ(b.cast_type, a.cast_type) << i;
        EXPECT_EQ(b.symt_no, a.symt_no) << i;
        EXPECT_EQ(b.offset, a.offset) << i;
        EXPECT_EQ(again[i][0].value, a.value) << "the file's own record " << i;
    }
    EXPECT_FALSE(InitData_AppendPlainRecords((dir + "/none.int").c_str(), given)) << "no file to append to";
}

TEST_F(InitDataTest, AnEmptyFileHasNoRecordsAndASecondOpenReadsNothing)
{
    write(Bytes());
    FnInitData_Open(TocUsage_Collect);
    EXPECT_EQ(FnInitData_FirstRecord(), nullptr);
    // This record has no items but still counts as a record. The second open must not see it, as
    // the store is already open from the empty file; only the close further down lets the new
    // contents in.
    write(Bytes().u32(1).u16(0xF4).u16(0xF6));
    FnInitData_Open(TocUsage_Collect);
    EXPECT_EQ(FnInitData_FirstRecord(), nullptr);
    FnInitData_Close();
    FnInitData_Open(TocUsage_Collect);
    EXPECT_NE(FnInitData_FirstRecord(), nullptr);
}

TEST_F(InitDataTest, DamagedFilesEndWithTheirMessages)
{
    // Status 9 goes with a damaged file and message 3302, status 11 with a core type the reader
    // doesn't handle. A message of 0 means that the message file isn't looked at for that case.
    const struct { const char* what; Bytes file; int status; int message; } cases[] = {
        {"symbol number cut short", Bytes().u16(1), 9, 3302},
        {"levels left open", Bytes().u32(1).u16(0xF4).u16(4).u64(1), 9, 3302},
        {"payload cut short", Bytes().u32(1).u16(0xF4).u16(36).u32(1), 9, 3302},
        {"core type cut short", Bytes().u32(1).u16(0xF4).u8(4), 9, 3302},
        {"item before any level", Bytes().u32(1).u16(4).u64(1).u16(0xF6), 9, 3302},
        {"close at level 0", Bytes().u32(1).u16(0xF6), 9, 3302},
        {"12-byte float", Bytes().u32(1).u16(0xF4).u16(38).u32(0).u16(0xF6), 11, 0},
        {"unknown core type", Bytes().u32(1).u16(0xF4).u16(99).u32(0).u16(0xF6), 11, 0},
    };
    for (const auto& c : cases) {
        // Messages of the previous case are removed first, or first_message would return the old
        // number.
        std::remove((dir + "/a.msg").c_str());
        write(c.file);
        // The open runs in a child process, so the store of this process stays closed and the next
        // case can open it again. The message number comes back through the file, which outlives
        // the child.
        EXPECT_EXIT(FnInitData_Open(TocUsage_Collect), ::testing::ExitedWithCode(c.status), "") << c.what;
        if (c.message) {
            EXPECT_EQ(first_message(), c.message) << c.what;
        }
    }
    std::remove((dir + "/a.int").c_str());
    std::remove((dir + "/a.msg").c_str());
    // A missing initial-value file has a message number of its own, 3300, though the exit status
    // is the same as for a damaged one.
    EXPECT_EXIT(FnInitData_Open(TocUsage_Collect), ::testing::ExitedWithCode(9), "");
    EXPECT_EQ(first_message(), 3300);
}

} // namespace

namespace {

// A record the back end makes for a constant it brings in from another unit
// keeps its address items: the number named (one of no record, given to a
// declaration the back end copied) and the offset.
TEST_F(InitDataTest, MadeRecordKeepsItsAddresses)
{
    // The file is empty, so whatever record is found below comes from the made values.
    write(Bytes());
    const int32_t target = InitData_NewMadeNumber();
    // The bound is -16777216. Made records are numbered below 0 as well, so numbers without a
    // record are kept in a range far from theirs.
    EXPECT_LT(target, -(1 << 24)) << "far below the numbers of made records";
    EXPECT_NE(InitData_NewMadeNumber(), target) << "each number once";
    Csym constant{};
    // The braces zero every field, so the address item has flags 0, no type words and width 0
    // without setting them.
    MadeInitItem items[2]{};
    items[0].core_type = 4;
    items[0].width = 4;
    items[0].value = 7;
    items[1].core_type = INIT_CORE_ADDRESS;
    items[1].symt_no = target;
    items[1].offset = 20;
    // The values are handed over before the open, since that is when they are read into the store
    // along with the file's records.
    InitData_AddMadeConstant(&constant, items, 2);
    FnInitData_Open(TocUsage_Collect);
    // The constant carries the number of its record in Word13, which is how the record is found
    // again.
    InitRecord* r = InitData_FindRecord((int32_t)constant.Word13);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->first, nullptr);
    ASSERT_NE(r->first->next, nullptr);
    const InitItem* a = r->first->next;
    EXPECT_EQ(a->core_type, INIT_CORE_ADDRESS);
    EXPECT_EQ(a->symt_no, target);
    EXPECT_EQ(a->offset, 20);
    EXPECT_EQ(a->width, 0) << "an address is no plain value";
    EXPECT_EQ(a->referenced, nullptr) << "the number has no record";
    // Made values outlast a close of the store. They are dropped here because the constant they
    // belong to is a local of this test.
    InitData_ClearMadeValues();
}

} // namespace
