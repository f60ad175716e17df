/*
 * Checks the reader of profile records, the trip-count table built from count points, and the
 * naming of dump files. The reader cases write a record as text into a temporary file, read it
 * back and compare the points and the error output. The table cases skip the reader and hand count
 * points straight to Profile_BuildTable, which leaves its result in the global tripCountTable for
 * the getters to query. Both groups rely on the memory sections that the fixture creates first,
 * while the dump name case runs without them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BackMain/hash_mgr.h"
#include "MEM/mem_mgr.h"
#include "Profile/profile.h"

namespace {

// The member section is handed to the reader; the global one is where Profile_BuildTable and the
// setters allocate, so it has to exist before a table is built.
struct ProfileFixture : ::testing::Test {
    MemSection* section = nullptr;
    void SetUp() override
    {
        CreateMemSection(&section, "&ProfileMemSection");
        CreateMemSection(&tripCountMemSection, "&tripCountMemSection");
        tripCountTable = nullptr;
    }
    void TearDown() override
    {
        DeleteMemSection(section);
        DeleteMemSection(tripCountMemSection);
        // The table was allocated in the section just deleted, so both globals are cleared;
        // otherwise the next user would find dangling pointers.
        tripCountMemSection = nullptr;
        tripCountTable = nullptr;
    }
    /* The record of f in prog.cif read from text: the count points read, or
     * -1 when the reader gives none; the error output in *messages. */
    int32_t read(const std::string& text, std::vector<CountPoint>* points, std::string* messages = nullptr,
        const char* unit = "prog.cif", const char* function = "f")
    {
        std::FILE* f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        int32_t count = 0;
        testing::internal::CaptureStderr();
        CountPoint* p = Profile_ReadRecord(f, unit, function, section, &count);
        const std::string err = testing::internal::GetCapturedStderr();
        // Stored before the null test below, because the cases without a result are the ones that
        // look for a message.
        if (messages) *messages = err;
        std::fclose(f);
        // Null becomes -1, which keeps it apart from a record that announces no points: that one
        // gives a non-null result and a count of 0.
        if (!p) return -1;
        points->assign(p, p + count);
        return count;
    }
};

// The announced number n is independent of the point text, so a case can promise more points than
// it writes. The lengths come from the names themselves: prog.cif and f give 8 and 1.
std::string record(const std::string& unit, const std::string& function, const std::string& points, int n)
{
    return ": Count Point Number : " + std::to_string(n) + "\n: Source File Name Length : "
        + std::to_string(unit.size()) + "\n: Function Name Length : " + std::to_string(function.size())
        + "\n: Source File Name : " + unit + "\n: Function Name : " + function + "\n" + points;
}

/* The Shift-JIS bytes of the reader's messages. */
const std::string NO_RECORD = "\x8a\xd6\x90\x94"; /* "関数" */
const std::string READ_FAILED = "\x91\xb6\x8d\xdd\x82\xb7\x82\xe9"; /* "存在する" */
const std::string FORMAT = "\x83\x76\x83\x8d\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x83\x74"; /* "プロファイルのフ" */

TEST_F(ProfileFixture, RecordsAreFoundAndNumbersReadAsWritten)
{
    struct Case {
        const char* what;
        std::string text;
        int32_t expected; /* count points, -1 none */
        double first_count; /* of the first point read */
        int32_t last_target; /* of the last point read */
        std::string message; /* a part of the error output, or "" for none */
    } cases[] = {
        { "plain record", record("prog.cif", "f", "1 1 2\n12.5 2 3\n", 2), 2, 1.0, 3, "" },
        { "leading zeros and a fraction", record("prog.cif", "f", "007 1 2 0.25 2 3", 2), 2, 7.0, 3, "" },
        { "comments between points", record("prog.cif", "f", "3 1 2 ; the loop\n; more\n4 2 5\n", 2), 2, 3.0, 5, "" },
        { "text before the record is skipped", "garbage : x ::\n" + record("prog.cif", "f", "2 1 2", 1), 1, 2.0, 2,
            "" },
        { "another function's record first", record("prog.cif", "g", "9 1 2", 1) + record("prog.cif", "f", "5 1 4", 1),
            1, 5.0, 4, "" },
        { "another unit's record first", record("other.cif", "f", "9 1 2", 1) + record("prog.cif", "f", "6 1 4", 1), 1,
            6.0, 4, "" },
        { "the first of two records counts", record("prog.cif", "f", "1 1 2", 1) + record("prog.cif", "f", "8 1 2", 1),
            1, 1.0, 2, "" },
        { "a longer unit name that starts alike", record("prog.cif.bak", "f", "1 1 2", 1), -1, 0, 0, NO_RECORD },
        { "a function name that is a prefix", record("prog.cif", "ff", "1 1 2", 1), -1, 0, 0, NO_RECORD },
        { "no record of the function", record("prog.cif", "g", "1 1 2", 1), -1, 0, 0, NO_RECORD },
        { "an empty file", "", -1, 0, 0, "" },
        { "a negative count is no zero", record("prog.cif", "f", "-5 1 2", 1), -1, 0, 0, READ_FAILED },
        { "a letter for a block number", record("prog.cif", "f", "5 x 2", 1), -1, 0, 0, READ_FAILED },
        { "fewer points than announced", record("prog.cif", "f", "5 1 2", 2), -1, 0, 0, READ_FAILED },
        { "a block number beyond 32 bits", record("prog.cif", "f", "5 1 99999999999", 1), -1, 0, 0, "\x83\x76" },
        { "a broken label", ": Count Point Number : 1\n: Source Name Length : 8\n", -1, 0, 0, FORMAT },
        { "no count after the label", ": Count Point Number : ", -1, 0, 0, FORMAT },
        { "a record with no points", record("prog.cif", "f", "", 0), 0, 0, 0, "" },
        { "far more points announced than written", record("prog.cif", "f", "5 1 2", 2147483647), -1, 0, 0,
            READ_FAILED },
    };
    for (const Case& c : cases) {
        std::vector<CountPoint> points;
        std::string messages;
        const int32_t n = read(c.text, &points, &messages);
        EXPECT_EQ(n, c.expected) << c.what;
        // front() and back() need a non-empty vector, so cases without points end at the count
        // check.
        if (n > 0 && n == c.expected) {
            EXPECT_DOUBLE_EQ(points.front().count, c.first_count) << c.what;
            EXPECT_EQ(points.back().target, c.last_target) << c.what;
        }
        // An empty fragment demands silence and needs its own branch, since find("") succeeds on
        // any output.
        if (c.message.empty())
            EXPECT_EQ(messages, "") << c.what;
        else
            EXPECT_NE(messages.find(c.message), std::string::npos) << c.what << ": " << messages;
    }
}

TEST_F(ProfileFixture, FractionsAccumulateDigitByDigit)
{
    std::vector<CountPoint> points;
    ASSERT_EQ(read(record("prog.cif", "f", "12.5 1 2 3.125 2 3", 2), &points), 2);
    EXPECT_DOUBLE_EQ(points[0].count, 12.5);
    // Tenths and hundredths have no exact binary form, so a sum built digit by digit may be off in
    // its last bits; hence a tolerance here.
    EXPECT_NEAR(points[1].count, 3.125, 1e-12);
}

/* A loop: 1 -> 2 once, 2 -> 3 ten times, 3 -> 2 nine times, 3 -> 4 once,
 * and an edge 2 -> 5 never taken. */
TEST_F(ProfileFixture, TableGivesTripCountsAndProbabilities)
{
    const CountPoint points[] = { { 1, 1, 2 }, { 10, 2, 3 }, { 0, 2, 5 }, { 9, 3, 2 }, { 1, 3, 4 } };
    Profile_BuildTable(points, 5);
    HashTable* t = tripCountTable;
    ASSERT_NE(t, nullptr);
    // Block 2 gets 1 + 9 = 10 from the edges into it. Block 1 has no incoming edge and gets its 1
    // from the first point, as the entry. Block 5 stores 0, which the getter returns as 0.001f.
    // Blocks 4 and 5 are targets without successors, and block 6 has no entry at all.
    struct Block {
        int32_t number;
        double trips;
        int32_t successors;
    } blocks[] = { { 1, 1.0, 1 }, { 2, 10.0, 2 }, { 3, 10.0, 2 }, { 4, 1.0, -1 }, { 5, 0.001f, -1 }, { 6, -1.0, -1 } };
    for (const Block& b : blocks) {
        EXPECT_DOUBLE_EQ(Profile_GetTripCount(b.number, t), b.trips) << b.number;
        EXPECT_EQ(Profile_GetSuccCount(b.number, t), b.successors) << b.number;
    }
    // 3 -> 2 is 9 / 10 stored in single precision, so the expected value is 0.9f widened to
    // double, not 0.9. 2 -> 5 is 0 / 10 and reads as 0.001f. 3 -> 7 fails on the target and 8 -> 2
    // on the source; both give -1.
    struct Edge {
        int32_t source, target;
        double probability;
    } edges[] = { { 1, 2, 1.0 }, { 2, 3, 1.0 }, { 2, 5, 0.001f }, { 3, 2, 0.9f }, { 3, 4, 0.1f }, { 3, 7, -1.0 },
        { 8, 2, -1.0 } };
    for (const Edge& e : edges)
        EXPECT_DOUBLE_EQ(Profile_GetBranchProb(e.source, e.target, t), e.probability) << e.source << "->" << e.target;
}

TEST_F(ProfileFixture, MissingTableOrSuccessorsIsReportedAndAbsent)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(Profile_GetTripCount(1, nullptr), -1.0);
    EXPECT_EQ(Profile_GetBranchProb(1, 2, nullptr), -1.0);
    const CountPoint points[] = { { 4, 1, 2 } };
    Profile_BuildTable(points, 1);
    /* block 2 has a record (it is a target) but no successor table */
    EXPECT_EQ(Profile_GetBranchProb(2, 3, tripCountTable), -1.0);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string differs = "\x83\x76\x83\x8d\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa"; /* "プロファイルが" */
    size_t found = 0;
    for (size_t at = err.find(differs); at != std::string::npos; at = err.find(differs, at + 1)) ++found;
    // One report for each of the two null tables and one for the block without successors.
    EXPECT_EQ(found, 3u) << err;
}

// The expected names fit a cut made after joining stem, underscore and unit: "_ab" has three
// characters, so the fourth one cut is the last letter of the stem.
TEST(ProfileDumpName, UnitNameLosesItsLastFourCharacters)
{
    struct Case {
        const char* unit;
        const char* file;
    } cases[]
        = { { "prog.cif", "ProfileStaticDump_prog" }, { "abc", "ProfileStaticDump" }, { "ab", "ProfileStaticDum" } };
    for (const Case& c : cases) EXPECT_STREQ(Profile_DumpFileName("ProfileStaticDump", c.unit), c.file) << c.unit;
}

} // namespace
