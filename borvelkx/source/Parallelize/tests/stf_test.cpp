/*
 * Drives the STF writer on small hand-built loop trees and compares what it leaves on disk, first
 * as raw 32-bit words and then as one text line per result record. The fixtures point several
 * compiler globals and the working directory at test data and put them back afterwards. A typical
 * test builds loops, creates an empty output file, calls Par_StfBegin, writes parallel or vector
 * results, ends the unit and only then reads the file. Steps cannot be swapped freely: loop
 * identifiers exist only after Par_StfBegin, and the header count is filled in only by
 * Par_StfEndUnit.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/dict_mgr.h"
#include "MilGen/cif_unit.h"
#include "Parallelize/par_entry.h"
#include "Parallelize/par_message.h"
#include "platform/mbcs.h"
#include "Parallelize/stf.h"
#include "par_fixture.h"

namespace {

// The cut has to fall at the last separator of either kind. For "a/b\c/t.c", stopping at the
// backslash would leave "c/t.c.stf". An empty source still yields the bare suffix.
TEST(StfFileName, DirectoryPartIsCutAtEitherSeparator)
{
    struct Case {
        const char* source;
        const char* name;
    } cases[] = {
        {"t.c", "t.c.stf"},
        {"src/t.c", "t.c.stf"},
        {"/a/b/t.c", "t.c.stf"},
        {"a\\b\\t.c", "t.c.stf"},
        {"a/b\\c/t.c", "t.c.stf"},
        {"a\\b/t.c", "t.c.stf"},
        {"", ".stf"},
    };
    for (const Case& c : cases) {
        char name[64];
        Par_StfFileName(c.source, name, sizeof name);
        EXPECT_STREQ(name, c.name) << c.source;
    }
}

// 0x01020304 has four different bytes, so any wrong order shows; -2 is 0xfffffffe in two's
// complement and checks that a negative value keeps its upper bytes.
TEST(StfWord, LittleEndianWhateverTheValue)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    Par_StfPutWord(f, 0x01020304);
    Par_StfPutWord(f, -2);
    std::rewind(f);
    // Unsigned, so that the byte 0xfe compares as 254 and does not turn negative where plain char
    // is signed.
    unsigned char b[8] = {};
    ASSERT_EQ(std::fread(b, 1, 8, f), 8u);
    std::fclose(f);
    const unsigned char expected[8] = {4, 3, 2, 1, 0xfe, 0xff, 0xff, 0xff};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b[i], expected[i]) << "byte " << i;
}

// Gives a test a scope, a statement table and a private directory. The globals set in SetUp point
// at members of this object, so TearDown must restore them before the object goes away.
struct StfTest : ParFixture {
    Scope scope{};
    Scope* saved_scope = nullptr;
    const char* saved_source = nullptr;
    uint32_t* saved_positions = nullptr;
    CifFileInfo* saved_info = nullptr;
    CifFileInfo info{};
    /* statement n is at line 10 * n */
    uint32_t positions[2 * 8] = {};
    int32_t saved_put_stf = 0;
    // A writable array, because mkdtemp replaces the trailing X characters in place; the result is
    // then the path used by chdir and rmdir.
    char dir[64] = "/tmp/stf_testXXXXXX";
    std::string old_cwd;
    Loop* root = nullptr;

    void SetUp() override
    {
        ParFixture::SetUp();
        saved_scope = current_scope;
        current_scope = &scope;
        saved_source = UnitSourceName;
        UnitSourceName = "src/t.c";
        saved_positions = StatementPositionTable;
        saved_info = MilGen_FileInfo;
        // A statement takes two words, and the line sits above the low 8 bits of the first:
        // statement 3 gets 30 << 8 = 7680 in positions[6]. Entry 0 stays zero, which is how a test
        // gets a loop without a line.
        for (uint32_t n = 1; n < 8; ++n)
            positions[2 * n] = (10 * n) << 8;
        // Counts entry 0 too, so valid statement numbers run from 0 to 7. A test that needs a
        // higher one must enlarge positions, the loop above and this count together.
        info.NumOfStmts = 8;
        StatementPositionTable = positions;
        MilGen_FileInfo = &info;
        saved_put_stf = opt_par_put_stf;
        opt_par_put_stf = 1;
        ASSERT_NE(mkdtemp(dir), nullptr);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        // The output name carries no directory part, so "src/t.c" becomes "t.c.stf" in the working
        // directory. Moving there keeps test output away from the directory the tests were started
        // in.
        ASSERT_EQ(chdir(dir), 0);
        root = loop();
        // The root only holds the real loops together. As a dummy loop it gets no record and its
        // StfIdWord stays 0.
        root->LoopFlags |= LOOP_IS_DUMMY_LOOP;
        scope.RootLoop = root;
    }
    void TearDown() override
    {
        // Comes first, while the globals and the directory are still those of the test. It closes
        // a unit that a failed assertion left open, and after a test that ended its own unit it is
        // a repeated call, which must do nothing further.
        Par_StfEndUnit();
        std::remove("t.c.stf");
        // Leave the directory before removing it. The output file has to be gone by then as well,
        // since rmdir deletes only empty directories.
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        rmdir(dir);
        opt_par_put_stf = saved_put_stf;
        StatementPositionTable = saved_positions;
        MilGen_FileInfo = saved_info;
        UnitSourceName = saved_source;
        current_scope = saved_scope;
        ParFixture::TearDown();
    }
    Loop* at(Loop* parent, int32_t statement)
    {
        Loop* l = loop(parent);
        l->StatementNum = statement;
        return l;
    }
    // The writer adds to an existing file and does not create one, so a test that expects output
    // must call this before Par_StfBegin. Mode "wb" also empties a file left from before.
    static void create_empty(void) { std::fclose(std::fopen("t.c.stf", "wb")); }
    // Decodes the file in groups of four bytes, lowest byte first, independent of the host's byte
    // order. A trailing group of fewer than four bytes is dropped.
    static std::vector<int32_t> words(void)
    {
        std::ifstream in("t.c.stf", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int32_t> w;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            uint32_t v = 0;
            // Goes from the highest byte down, so bytes 4 3 2 1 give 0x01020304. Without the cast
            // a byte such as 0xfe could be sign-extended and overwrite the bytes already shifted
            // in.
            for (int k = 3; k >= 0; --k)
                v = v << 8 | (unsigned char)bytes[i + k];
            w.push_back((int32_t)v);
        }
        return w;
    }
};

/* kind, length, identifier word, line, end line, depth, label */
std::vector<int32_t> loop_record(int32_t id, int32_t line, int32_t depth)
{
    // The length counts the bytes after the kind and length words, here five words or 20 bytes.
    // The identifier lies in the upper half of its word, so id 2 is stored as 131072; the lower
    // half is left for a copy number.
    return {STF_KIND_LOOP, 20, id << 16, line, 0, depth, 0};
}

std::vector<int32_t> concat(std::initializer_list<std::vector<int32_t>> parts)
{
    std::vector<int32_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Covers numbering across two scopes of one unit. A parent is numbered before its children and
// these before the parent's next sibling: outer 1, inner 2, second 3, and the loop of the other
// scope 4. Depth counts the loop itself, so outer has 2 because of inner.
TEST_F(StfTest, LoopsOfEachScopeFollowTheHeaderParentsFirst)
{
    Loop* outer = at(root, 1);
    Loop* inner = at(outer, 2);
    at(root, 0); /* no line: no record */
    Loop* second = at(root, 3);
    create_empty();
    Par_StfBegin();
    EXPECT_EQ(inner->StfIdWord, 2u << 16);
    EXPECT_EQ(root->StfIdWord, 0u);
    /* the next scope of the unit goes on counting */
    Loop* other = at(nullptr, 4);
    Loop* other_root = loop();
    other_root->LoopFlags |= LOOP_IS_DUMMY_LOOP;
    other_root->FirstChildLoop = other;
    scope.RootLoop = other_root;
    Par_StfBegin();
    // Read while the unit is still open, so the records must already have reached the file and not
    // sit in a stream buffer. The header count is still 0 here and becomes 4 at the end of the
    // unit.
    const std::vector<int32_t> open = words();
    Par_StfEndUnit();
    EXPECT_EQ(outer->StfIdWord, 1u << 16);
    EXPECT_EQ(second->StfIdWord, 3u << 16);
    const auto records = concat({loop_record(1, 10, 2), loop_record(2, 20, 1), loop_record(3, 30, 1),
                                 loop_record(4, 40, 1)});
    EXPECT_EQ(open, concat({{STF_KIND_HEADER, 4, 0}, records})) << "before the unit ends";
    EXPECT_EQ(words(), concat({{STF_KIND_HEADER, 4, 4}, records})) << "after the unit ends";
}

// The second unit must neither overwrite the first run nor go on from its numbers. One run is 3
// header words plus two records of 7 words, 68 bytes, so the count must be patched into the header
// of the current run, not at the start of the file.
TEST_F(StfTest, EachUnitAppendsItsOwnRunCountedFromOne)
{
    at(root, 1);
    at(root, 2);
    create_empty();
    for (int unit = 0; unit < 2; ++unit) {
        Par_StfBegin();
        Par_StfEndUnit();
    }
    const auto run = concat({{STF_KIND_HEADER, 4, 2}, loop_record(1, 10, 1), loop_record(2, 20, 1)});
    EXPECT_EQ(words(), concat({run, run}));
}

TEST_F(StfTest, NothingIsWrittenOffOrForAParallelFunction)
{
    at(root, 1);
    create_empty();
    // Each case leaves one condition alone to block output: the option off for an ordinary
    // function, then the option on for a parallel function. The result and end calls run as well,
    // so they must cope with a unit that never opened a file.
    struct Case {
        const char* name;
        int32_t put_stf;
        int32_t is_parallel;
    } cases[] = {{"option off", 0, 0}, {"parallel function", 1, 1}};
    for (const Case& c : cases) {
        opt_par_put_stf = c.put_stf;
        func.IsParallelFunction = c.is_parallel;
        Par_StfBegin();
        Par_StfParallelResults();
        Par_StfVectorResults();
        Par_StfEndUnit();
        EXPECT_TRUE(words().empty()) << c.name;
    }
    func.IsParallelFunction = 0;
}

// create_empty is left out on purpose. The second Par_StfBegin belongs to the same unit, so it
// must remember the failure and stay quiet.
TEST_F(StfTest, MissingFileIsReportedOnceAndNotCreated)
{
    at(root, 1);
    testing::internal::CaptureStderr();
    Par_StfBegin();
    Par_StfBegin();
    Par_StfEndUnit();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("STF"), std::string::npos);
    // Equal first and last positions mean a single occurrence. The check above is needed too,
    // since both searches would return npos if nothing had been printed.
    EXPECT_EQ(err.find("STF"), err.rfind("STF")) << "reported once per unit";
    EXPECT_EQ(std::fopen("t.c.stf", "rb"), nullptr);
}

// The longest chain counts, not the number of inner loops: a reaches 3 through b and d, while its
// other child would give only 2. A loop without children has depth 1.
TEST_F(StfTest, NestDepthCountsTheDeepestInnerChain)
{
    Loop* a = at(root, 1);
    Loop* b = at(a, 2);
    at(a, 3);
    Loop* d = at(b, 4);
    EXPECT_EQ(Par_StfNestDepth(d), 1);
    EXPECT_EQ(Par_StfNestDepth(b), 2);
    EXPECT_EQ(Par_StfNestDepth(a), 3);
}

/* The result records of the file (after the header and loop records), one
 * line each; a link names the record it points at by its place in the list
 * ("#n"), a directive of length 0 prints as "-" and one of -1 as "x". */
std::vector<std::string> result_records(void)
{
    std::ifstream in("t.c.stf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto word = [&](size_t at) {
        uint32_t v = 0;
        for (int k = 3; k >= 0; --k)
            v = v << 8 | (unsigned char)bytes.at(at + (size_t)k);
        return (int32_t)v;
    };
    std::vector<size_t> starts;
    // Steps from record to record by 8 bytes of kind and length plus the payload, so a loop record
    // advances 28 bytes. Header and loop records are stepped over but not kept, which makes "#0"
    // the first result record.
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8 + (size_t)word(at + 4))
        if (word(at) != STF_KIND_HEADER && word(at) != STF_KIND_LOOP)
            starts.push_back(at);
    // Links are byte offsets from the start of the file. Offset 0 is where the header lies, so it
    // can stand for no link. An offset that hits no kept record prints as "bad@" and fails the
    // comparison visibly.
    auto link = [&](int32_t offset) {
        if (offset == 0)
            return std::string("0");
        for (size_t i = 0; i < starts.size(); ++i)
            if (starts[i] == (size_t)offset)
                return "#" + std::to_string(i);
        return "bad@" + std::to_string(offset);
    };
    std::vector<std::string> out;
    for (size_t start : starts) {
        const int32_t kind = word(start);
        size_t at = start + 8;
        // Reads a word and moves the shared position on, so calls must happen in file order. That
        // is why the line is built in separate statements: the operands of one + expression may be
        // evaluated in either order.
        auto next = [&]() {
            const int32_t v = word(at);
            at += 4;
            return v;
        };
        // The stored length includes the closing zero byte, so "a" has length 2 and one character
        // is kept. A directive of length 0 or less has no bytes behind it, and the position stays
        // after the length word.
        auto text = [&](bool directive) {
            const int32_t length = next();
            if (directive && length <= 0)
                return std::string(length == 0 ? "-" : "x");
            const std::string t = bytes.substr(at, (size_t)length - 1);
            EXPECT_EQ(bytes.at(at + (size_t)length - 1), '\0');
            at += (size_t)length;
            return "'" + t + "'";
        };
        std::string line = std::to_string(kind) + " " + std::to_string(next() >> 16);
        line += "/" + std::to_string(next());
        line += "/" + std::to_string(next());
        // Messages carry two numbers and one text. The other kinds are questions, with two links,
        // the question and two directives.
        if (kind == STF_KIND_PAR_MESSAGE || kind == STF_KIND_PV_MESSAGE) {
            line += " done=" + std::to_string(next());
            line += " class=" + std::to_string(next());
            line += " " + text(false);
        } else {
            line += " A=" + link(next());
            line += " B=" + link(next());
            line += " " + text(false);
            line += " " + text(true);
            line += " " + text(true);
        }
        // The fields read must use up exactly the stated payload. A wrong length would otherwise
        // send the outer walk into the middle of the next record.
        EXPECT_EQ(at, start + 8 + (size_t)word(start + 4)) << "payload length of " << line;
        out.push_back(line);
    }
    return out;
}

// Adds variables and a fixed language to the fixture. symbols and objects are handed out in order
// and not reused within a test, so a test can create at most eight variables, counting those made
// in loops over cases.
struct StfResultTest : StfTest {
    DictSymbol symbols[8]{};
    Object objects[8]{};
    int used = 0;
    const char* saved_lang = nullptr;
    std::string lang;

    void SetUp() override
    {
        StfTest::SetUp();
        // The value is copied because the pointer from getenv may become invalid once the
        // environment changes. saved_lang stays null when LANG was not set, and TearDown then
        // removes it again.
        if (const char* l = std::getenv("LANG")) {
            lang = l;
            saved_lang = lang.c_str();
        }
        unsetenv("LANG");
    }
    void TearDown() override
    {
        if (saved_lang)
            setenv("LANG", saved_lang, 1);
        else
            unsetenv("LANG");
        StfTest::TearDown();
    }
    /* A user variable of the loop (an array when asked) of the class. */
    ParVarInfo* variable(Loop* l, const char* name, int32_t var_type, bool array = false)
    {
        DictSymbol* s = &symbols[used];
        Object* o = &objects[used++];
        s->Ident = Dict_NewIdent(name);
        o->Symbol = s;
        o->Kind = array ? OBJ_ARRAY : OBJ_SCALAR;
        ParVarInfo* v = Par_NewVarInfo(o, l);
        v->var_type = var_type;
        return v;
    }
    // Opens the unit and leaves it open, so a test can still change what Par_StfBegin assigned
    // before finish() writes the results.
    std::vector<std::string> run(void)
    {
        create_empty();
        Par_StfBegin();
        return {};
    }
    // Ends the unit before reading, so the file is complete when it is decoded. The two kinds of
    // results are written by different calls, and a test picks one.
    std::vector<std::string> finish(bool vector_pass = false)
    {
        if (vector_pass)
            Par_StfVectorResults();
        else
            Par_StfParallelResults();
        Par_StfEndUnit();
        return result_records();
    }
};

// A question's follow-ups come directly after it, with the A branch before B: #2 leads to #3, #3
// to #4, and #4 to both #5 and #6. The last two have the same text but are separate records, since
// each branch gets its own copy.
TEST_F(StfResultTest, SerialArrayOfUnknownDependencesAsksTheWholeTreeInPreOrder)
{
    Loop* l = at(root, 1);
    variable(l, "a", SERIAL, true);
    run();
    const std::vector<std::string> expected = {
        "16 1/0/0 done=0 class=0 'serially executed on single processor.'",
        "16 1/0/0 done=0 class=0 'not parallelized because it contains unknown data dependencies(name = a).'",
        "32 1/0/0 A=#3 B=0 'dose Array a have data dependencies spanning the loop iteration ?' - "
        "'POPTION INDEP(a)'",
        "34 1/0/0 A=#4 B=0 'are the same elements of Array a redefined at each iteration ?' "
        "'POPTION TLOCAL(a[(dimension_declarator)])' -",
        "34 1/0/0 A=#5 B=#6 'may the value of Array a used in this loop be defined before execution of this loop ?' "
        "'POPTION INIT(a[(dimension_declarator)])' -",
        "34 1/0/0 A=0 B=0 'may the value of Array a defined in this loop be used after execution of this loop ?' "
        "'POPTION LASFV(a[(dimension_declarator)])' x",
        "34 1/0/0 A=0 B=0 'may the value of Array a defined in this loop be used after execution of this loop ?' "
        "'POPTION LASFV(a[(dimension_declarator)])' x",
    };
    EXPECT_EQ(finish(), expected);
}

TEST_F(StfResultTest, SerialLoopsByTheirReasons)
{
    // Each case runs as a unit of its own with a fresh file, so its loop is always number 1 and
    // links start from "#0" again.
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t stmt_kinds;
        std::vector<std::string> records;
    } cases[] = {
        {"only calls: both questions, the second one reached from the first's open answer",
         IntraParLoopInfo::no_parallel | IntraParLoopInfo::has_no_parallel_stmt,
         PAR_STMT_CALL,
         {"16 1/0/0 done=0 class=0 'serially executed on single processor.'",
          "16 1/0/0 done=0 class=2 'not parallelized because it contains an unparallelizable statement.'",
          "16 1/0/0 done=0 class=4 'not parallelized because the array in which elements are redefined at each "
          "iteration is of unknown size(name = x).'",
          "32 1/0/0 A=0 B=#4 'do subroutines or functions in the loop contain data dependencies spanning the loop "
          "iteration ?' - 'POPTION PARALLEL'",
          "34 1/0/0 A=0 B=0 'do you know the size of Variable x used in this loop ?' "
          "'POPTION TLOCAL(x(dimension_declarator))' -"}},
        {"a call and a return: no question, the variables not looked at",
         IntraParLoopInfo::no_parallel | IntraParLoopInfo::has_no_parallel_stmt,
         PAR_STMT_CALL | PAR_STMT_RETURN,
         {"16 1/0/0 done=0 class=0 'serially executed on single processor.'",
          "16 1/0/0 done=0 class=2 'not parallelized because it contains an unparallelizable statement.'"}},
        {"not worth it",
         IntraParLoopInfo::no_parallel | IntraParLoopInfo::no_effective,
         0,
         {"16 1/0/0 done=0 class=0 'serially executed on single processor.'",
          "16 1/0/0 done=0 class=0 'not parallelized due to ineffective parallelization.'",
          "16 1/0/0 done=0 class=4 'not parallelized because the array in which elements are redefined at each "
          "iteration is of unknown size(name = x).'",
          "32 1/0/0 A=#4 B=0 'performance may be lower; nevertheless parallelize ?' 'POPTION PARALLEL' -",
          "34 1/0/0 A=0 B=0 'do you know the size of Variable x used in this loop ?' "
          "'POPTION TLOCAL(x(dimension_declarator))' -"}},
        {"no statement in the way: the loop control variable", IntraParLoopInfo::no_parallel, 0,
         {"16 1/0/0 done=0 class=0 'serially executed on single processor.'",
          "16 1/0/0 done=0 class=0 'not parallelized because it contains unknown dependencies of the loop control "
          "variable.'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loop* l = at(root, 1);
        Par_LoopInfo(l)->flags = c.flags;
        Par_LoopInfo(l)->stmt_kinds = c.stmt_kinds;
        // x is present in all four cases, but two expect no record that names it: the one with a
        // return, and the one with no flag besides no_parallel. There the loop's own reason ends
        // the matter before the variables.
        ParVarInfo* x = variable(l, "x", SERIAL);
        x->would_be_type = PRIVATE;
        x->would_be_flags = PAR_WOULD_BE_RECORDED;
        run();
        EXPECT_EQ(finish(), c.records);
        // Unhooks the loop so that the next case sees only its own; otherwise the old one would be
        // numbered and reported again.
        root->FirstChildLoop = nullptr;
        std::remove("t.c.stf");
    }
}
TEST_F(StfResultTest, SettledEntryKeepsItsMessagesButNotItsQuestions)
{
    Loop* l = at(root, 1);
    ParVarInfo* b = variable(l, "b", SERIAL);
    // Both flags together give the definite message of class 3. c has neither and gets the
    // "unknown" message of class 0, the kind that would normally bring questions.
    b->flags = ParVarInfo::has_carried_dep | ParVarInfo::has_certain_dep;
    variable(l, "c", SERIAL); /* asked about, but b settled the loop */
    run();
    /* newest first: c, then b */
    const std::vector<std::string> expected = {
        "16 1/0/0 done=0 class=0 'serially executed on single processor.'",
        "16 1/0/0 done=0 class=0 'not parallelized because it contains unknown data dependencies(name = c).'",
        "16 1/0/0 done=0 class=3 'not parallelized because it contains data dependencies spanning the loop "
        "iteration(name = b).'",
    };
    EXPECT_EQ(finish(), expected);
}

// The parallel loop is reported with done=1 and ends the descent, so inner has a number from
// Par_StfBegin but no result. Questions follow the messages of all loops, which is why the one for
// loop 1 comes last.
TEST_F(StfResultTest, ParallelLoopOutsideARegionAndCopiesOfOneLoop)
{
    Loop* p = at(root, 1);
    Par_LoopInfo(p)->flags = IntraParLoopInfo::is_parallel;
    Loop* inner = at(p, 2); /* not descended into */
    Loop* copies[3] = {at(root, 3), at(root, 0), at(root, 0)};
    run();
    // The two loops with statement 0 got no number of their own. Giving them the word of the third
    // loop makes them copies of it, and this must wait until run() has assigned that word.
    copies[1]->StfIdWord = copies[2]->StfIdWord = copies[0]->StfIdWord;
    const std::vector<std::string> expected = {
        "16 1/0/0 done=1 class=0 'not parallelized due to ineffective parallelization.'",
        "16 3/0/0 done=0 class=0 'serially executed on single processor.'",
        "16 3/1/0 done=0 class=0 'serially executed on single processor.'",
        "16 3/2/0 done=0 class=0 'serially executed on single processor.'",
        "32 1/0/0 A=0 B=0 'performance may be lower; nevertheless parallelize ?' 'POPTION PARALLEL' -",
    };
    EXPECT_EQ(finish(), expected);
    EXPECT_EQ(inner->StfIdWord, 2u << 16);
    // Writing the results numbers the copies in the lower half of the word, in tree order: 3 << 16
    // gives 196608, 196609 and 196610. The first copy keeps 0.
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(copies[k]->StfIdWord, 3u << 16 | k) << "copy " << k;
}

TEST_F(StfResultTest, JapaneseOnlyUnderTheExactLocale)
{
    struct Case {
        const char* lang;
        bool japanese;
    } cases[] = {{"ja_JP.SJIS", true}, {"ja_JP.UTF-8", false}, {"C", false}};
    for (const Case& c : cases) {
        setenv("LANG", c.lang, 1);
        at(root, 1);
        run();
        const std::vector<std::string> got = finish();
        ASSERT_EQ(got.size(), 1u) << c.lang;
        // Takes the expected wording from the same message table as the writer, so the test checks
        // the choice of language and the Shift-JIS conversion, not the text itself.
        const std::string text = std::string("'") +
                                 (c.japanese ? Plat_ToShiftJis(Par_MessageText(3, true)) : Par_MessageText(3, false)) +
                                 "'";
        EXPECT_EQ(got[0], "16 1/0/0 done=0 class=0 " + text) << c.lang;
        root->FirstChildLoop = nullptr;
        std::remove("t.c.stf");
    }
}

TEST_F(StfResultTest, PseudoVectorizationResultsOfInnermostLoops)
{
    struct Case {
        // A reason can override the result: reason 2 is reported as vectorized although the result
        // says otherwise. Reasons 4 and 8 share a message and are the only ones here that add a
        // question; reason 19 and LOOP_PV_NONE write nothing.
        int32_t result, reason;
        std::vector<std::string> records;
    } cases[] = {
        {LOOP_PV_NONE, 0, {}},
        {LOOP_PV_VECTORIZED, 0, {"17 2/0/0 done=1 class=0 'pseudo-vectorized.'"}},
        {LOOP_PV_NOT_VECTORIZED, 2, {"17 2/0/0 done=1 class=0 'pseudo-vectorized.'"}},
        {LOOP_PV_NOT_VECTORIZED, 4,
         {"17 2/0/0 done=0 class=0 'not pseudo-vectorized due to ineffective vectorization.'",
          "33 2/0/0 A=0 B=0 'performance may be lower; nevertheless pseudo-vectorize ?' 'VOPTION VEC' -"}},
        {LOOP_PV_NOT_VECTORIZED, 8,
         {"17 2/0/0 done=0 class=0 'not pseudo-vectorized due to ineffective vectorization.'",
          "33 2/0/0 A=0 B=0 'performance may be lower; nevertheless pseudo-vectorize ?' 'VOPTION VEC' -"}},
        {LOOP_PV_NOT_VECTORIZED, 9,
         {"17 2/0/0 done=0 class=0 'not pseudo-vectorized because structure of control flow is complicated.'"}},
        {LOOP_PV_NOT_VECTORIZED, 12,
         {"17 2/0/0 done=0 class=0 'not pseudo-vectorized because no array data for pseudo-vectorize exists.'"}},
        {LOOP_PV_NOT_VECTORIZED, 14,
         {"17 2/0/0 done=0 class=0 'not pseudo-vectorized due to an unvectorizable statement.'"}},
        {LOOP_PV_NOT_VECTORIZED, 18,
         {"17 2/0/0 done=0 class=0 'not pseudo-vectorized because compiler could not schedule instructions for "
          "pseudo-vectorize.'"}},
        {LOOP_PV_NOT_VECTORIZED, 19, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Loop* outer = at(root, 1);
        Loop* inner = at(outer, 2);
        // Both loops get the same outcome, so the outer one is left out only because it contains
        // another loop. The expected records therefore name loop 2 alone.
        outer->PvResult = inner->PvResult = c.result;
        outer->PvReason = inner->PvReason = c.reason;
        run();
        EXPECT_EQ(finish(true), c.records);
        root->FirstChildLoop = nullptr;
        std::remove("t.c.stf");
    }
}

TEST(StfMessageClass, ByMessageNumber)
{
    // Indexed directly by message number, with slot 0 as filler because numbers start at 1. The
    // nonzero entries are 19 with class 1, 21 with 2, 22 with 3, and 24 and 25 with 4.
    const int32_t classes[31] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 1, 0, 2, 3, 0, 4, 4, 0, 0, 0, 0, 0};
    for (int32_t n = 1; n <= 30; ++n)
        EXPECT_EQ(Par_StfMessageClass(n), classes[n]) << "message " << n;
}

} // namespace
