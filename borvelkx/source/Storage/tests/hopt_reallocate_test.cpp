// The reallocation of a storage record's lists against cache and bank
// conflicts, on hand-made BSS lists: which symbols move where, that no
// symbol ever lands on its neighbour, and the symbol dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "BackMain/function_record.h"
#include "Dict/attr_mgr.h"
#include "Option/kx_option.h"
#include "Storage/tests/storage_fixture.h"
#include "hopt/cache_conflict.h"
#include "hopt/hopt_report.h"
#include "platform/mbcs.h"

namespace {

/* One symbol of a case: dims empty for a scalar; rows > 0 makes a
 * two-dimensional array of rows x cols, else one dimension of cols. */
struct Sym {
    const char* name;
    // Both in bytes; the location is the symbol's place in its section before the reallocation.
    int32_t location, size;
    int32_t rows, cols; /* cols 0: no array */
    bool is_float = false;
};

// Gives each test its own unit record and a known set of reallocation options. The methods
// themselves stay off here, and each test turns on the one it examines.
struct ReallocTest : StorageFixture {
    FunctionRecord unit{};
    void SetUp() override
    {
        StorageFixture::SetUp();
        use_target("PA");
        // The global root is kept so that TearDown can put it back; otherwise it would point into
        // a destroyed fixture after the test.
        saved_root = unit_root;
        unit_root = &unit;
        opt_hopt_exec = 1;
        /* the option table's defaults */
        opt_hopt_reallocate_static_data = opt_hopt_reallocate_auto_data = 1;
        opt_hopt_minimum_padding = opt_hopt_padding_between_arrays_with_different_shape = 1;
        opt_hopt_max_padding = 262144;
        opt_hopt_variation = 1;
        opt_hopt_lucky_padding_size = 333;
        opt_hopt_memory_banks_for_reallocation = 16;
        opt_hopt_padding_size_for_bank = 56;
        opt_hopt_cache_size = 8;
        opt_hopt_line_size = 16;
        Loc_SetSectionLocation(0, &func, SK_BSS);
    }
    // The options are globals shared with other tests in the process, so the ones set in SetUp and
    // the method switches are all cleared here. The cache and line sizes go back to -1, not 0.
    void TearDown() override
    {
        unit_root = saved_root;
        opt_hopt_exec = opt_hopt_reallocate = opt_hopt_reallocate_float = opt_hopt_reallocate_for_bank = 0;
        opt_hopt_reallocate_static_data = opt_hopt_reallocate_auto_data = opt_hopt_reallocate_common_data = 0;
        opt_hopt_minimum_padding = opt_hopt_padding_between_arrays_with_different_shape = 0;
        opt_hopt_max_padding = opt_hopt_variation = opt_hopt_lucky_padding_size = 0;
        opt_hopt_memory_banks_for_reallocation = opt_hopt_padding_size_for_bank = 0;
        opt_hopt_cache_size = opt_hopt_line_size = -1;
        opt_hopt_symboldump = 0;
        StorageFixture::TearDown();
    }
    // Builds the array description of a symbol with four-byte elements. The last dimension has a
    // stride of 4 and the outer one a stride of a whole row: 3 rows of 256 give strides 1024 and 4
    // and upper bounds 2 and 255. Rows of 0 give one dimension, not an empty array.
    static ArrayDict* shape(int32_t rows, int32_t cols)
    {
        const int32_t dims = rows > 0 ? 2 : 1;
        // The dimensions follow the record in the same block, so the allocation must grow with
        // their number.
        auto* a = static_cast<ArrayDict*>(AllocSectionMemZero(
            DictMemSection, (int32_t)(sizeof(ArrayDict) + sizeof(ArrayDimension) * (size_t)dims)));
        a->NumOfDims = dims;
        ArrayDimension& last = a->Dims[dims - 1];
        last = {0, 4, cols - 1, 0, cols};
        if (rows > 0)
            a->Dims[0] = {0, 4 * (intptr_t)cols, rows - 1, 0, rows};
        return a;
    }
    // Chains the symbols in the order given, which need not be the order of their locations. An
    // empty vector gives a null list. Locations are written by hand instead of being allocated, so
    // the section counter knows nothing of them and the caller has to advance it.
    DictSymbol* list(const std::vector<Sym>& syms)
    {
        DictSymbol* head = nullptr;
        DictSymbol* tail = nullptr;
        for (const Sym& s : syms) {
            DictSymbol* v = var(s.name, CLASS_STATIC, s.size, 4, s.is_float ? ATTR_KIND_FLOAT : ATTR_KIND_INTEGER);
            if (s.is_float)
                v->Attribute = 0; /* single precision */
            v->Location = s.location;
            Sym_SetSectionKind(v, SK_BSS);
            if (s.cols > 0) {
                v->TypeInfo |= TI_IS_ARRAY;
                v->Array = shape(s.rows, s.cols);
            }
            (tail ? tail->Next : head) = v;
            tail = v;
        }
        return head;
    }
    // Reads the places in list order, so the result can be compared with the expected vector
    // position by position.
    static std::vector<int32_t> locations(const DictSymbol* s)
    {
        std::vector<int32_t> v;
        for (; s; s = s->Next)
            v.push_back(s->Location);
        return v;
    }
    FunctionRecord* saved_root = nullptr;
};

// Selects which option the loop below turns on: CACHE and SLOT the general reallocation, BANK the
// one for memory banks, FLOAT the one for float arrays.
enum Method { CACHE, BANK, FLOAT, SLOT };

// One list, the method applied to it and the location expected for each symbol, in list order. The
// cache size is in kilobytes.
struct Case {
    const char* name;
    Method method;
    int32_t cache_kb;
    std::vector<Sym> syms;
    std::vector<int32_t> expected;
};

TEST_F(ReallocTest, MovesBssSymbolsAndAdvancesTheEnd)
{
    // With an 8 KB cache, arrays at 0 and 8192 fall on the same cache place, and b moves to 8192 +
    // 28 = 8220; a scalar behind it shifts by the same 28, from 16384 to 16412. With 32 KB the
    // distance does no harm. The bank method adds its 56 bytes after an array of 128 bytes, giving
    // 184, but none after one of 120. The float method rounds 4 up to 8 and 100 up to 104.
    const Case cases[] = {
        /* same shape, one way apart: padded 28 bytes, the first placement
         * that clears line, element and tolerance of 8 */
        {"conflict", CACHE, 8, {{"a", 0, 8192, 0, 2048}, {"b", 8192, 8192, 0, 2048}}, {0, 8220}},
        {"fits_cache", CACHE, 32, {{"a", 0, 8192, 0, 2048}, {"b", 8192, 8192, 0, 2048}}, {0, 8192}},
        {"not_ascending", CACHE, 8, {{"a", 8192, 8192, 0, 2048}, {"b", 0, 8192, 0, 2048}}, {8192, 0}},
        {"other_shape", CACHE, 8, {{"a", 0, 8192, 0, 2048}, {"b", 8192, 8192, 0, 2047}}, {0, 8192}},
        {"scalar_follows", CACHE, 8,
         {{"a", 0, 8192, 0, 2048}, {"b", 8192, 8192, 0, 2048}, {"k", 16384, 4, 0, 0}}, {0, 8220, 16412}},
        {"bank_128", BANK, 8, {{"a", 0, 128, 0, 32}, {"k", 128, 4, 0, 0}}, {0, 184}},
        {"bank_120", BANK, 8, {{"a", 0, 120, 0, 30}, {"k", 120, 4, 0, 0}}, {0, 120}},
        {"float_to_8", FLOAT, 8, {{"k", 0, 4, 0, 0}, {"f", 4, 40, 0, 10, true}}, {0, 8}},
        {"gap_kept", FLOAT, 8, {{"k", 0, 4, 0, 0}, {"f", 100, 40, 0, 10, true}}, {0, 104}},
        {"int_array_stays", FLOAT, 8, {{"k", 0, 4, 0, 0}, {"g", 4, 40, 0, 10}}, {0, 4}},
    };
    for (const Case& c : cases) {
        // All three switches are assigned for every case, so no method stays on from the case
        // before.
        opt_hopt_reallocate = c.method == CACHE || c.method == SLOT;
        opt_hopt_reallocate_for_bank = c.method == BANK;
        opt_hopt_reallocate_float = c.method == FLOAT;
        opt_hopt_cache_size = c.cache_kb;
        func.StaticSymbolList = list(c.syms);
        // The counter may only move forwards. After the first case it stands at 16412 or more, and
        // setting it to the 16384 of the second would end the process without this reset.
        Loc_ResetBss();
        // The end of the furthest symbol, not of the last one: in "not_ascending" the first symbol
        // ends at 16384 and the last at 8192.
        int32_t placed = 0;
        for (const Sym& s : c.syms)
            placed = std::max(placed, s.location + s.size);
        Loc_SetSectionLocation(placed, &func, SK_BSS);
        Reallocation_for_Cache_Conflict_Reduction(&func);
        EXPECT_EQ(locations(func.StaticSymbolList), c.expected) << c.name;
        int32_t end = 0;
        for (const DictSymbol* s = func.StaticSymbolList; s; s = s->Next)
            end = std::max(end, s->Location + s->ByteOrBitSize);
        // The counter must have passed the moved symbols, or the next BSS allocation would land on
        // them. It may stand further on, so this is no equality.
        EXPECT_GE(Loc_GetCounter(SK_BSS), end) << c.name;
    }
}

/* The fixed layouts of named arrays: the run found in the list moves from
 * its named array on (twice for the second distance of the first layout),
 * the symbols after the run with it; the first bit of the mask whose run
 * is there decides; a run with a size or a name out of place, broken by
 * another symbol or not laid out yet, moves nothing (the float method that stands in for the
 * general ones finds no float array). */
TEST_F(ReallocTest, PatternLayoutsMoveTheirNamedRuns)
{
    struct PatternCase {
        const char* name;
        // A bit for each layout that may be tried: 1, 2 and 4 for the first, second and third.
        int32_t mask;
        std::vector<Sym> syms;
        std::vector<int32_t> expected;
    };
    // L2 and L1 move by 8384 bytes, L3 and the trailing k by twice that: 32000 + 16768 = 48768.
    // The arrays up to B keep their places.
    const std::vector<Sym> first = {{"RNDM", 0, 8000, 0, 2000},  {"A", 8000, 8000, 0, 2000},
                                    {"B", 16000, 8000, 0, 2000}, {"L2", 24000, 4000, 0, 1000},
                                    {"L1", 28000, 4000, 0, 1000}, {"L3", 32000, 4000, 0, 1000},
                                    {"k", 36000, 40, 0, 10}};
    // DS has 184 bytes, so DF starts at 48192. Only DX moves, by 284104 to 524296, which is 524288
    // bytes past DB at 8.
    std::vector<Sym> second = {{"w", 0, 8, 0, 2}, {"DB", 8, 48000, 0, 12000}, {"DS", 48008, 184, 0, 46}};
    // Each array starts where the one before it ends, since the run has to be contiguous to be
    // found.
    for (const char* n : {"DF", "DE", "DA", "DD", "DX"})
        second.push_back({n, second.back().location + second.back().size, 48000, 0, 12000});
    // The names of the first layout with larger sizes, so only the sizes tell the two apart. Here
    // L2 stays and the shift of 3048608 begins at L1.
    std::vector<Sym> big = first;
    for (size_t i = 0; i < 6; ++i) {
        big[i].size = i < 3 ? 3560000 : 1780000;
        // The column count must follow the size, four bytes an element: 890000 for the first three
        // arrays and 445000 for the others.
        big[i].cols = big[i].size / 4;
        big[i].location = i ? big[i - 1].location + big[i - 1].size : 0;
    }
    big[6].location = big[5].location + big[5].size;
    std::vector<Sym> resized = first;
    // Four bytes short of the layout's size, with the locations left alone.
    resized[2].size = 7996;
    std::vector<Sym> unplaced = first;
    // All symbols at 0 is how a list looks before it has been placed; the names and sizes still
    // match the first layout.
    for (Sym& u : unplaced)
        u.location = 0;
    std::vector<Sym> broken = first;
    // The scalar x separates B from L2, and the symbols behind it give way by its 4 bytes, so the
    // list itself stays free of overlaps.
    broken.insert(broken.begin() + 3, {"x", 24000, 4, 0, 0});
    for (size_t i = 4; i < broken.size(); ++i)
        broken[i].location += 4;
    const PatternCase cases[] = {
        {"first", 1, first, {0, 8000, 16000, 32384, 36384, 48768, 52768}},
        {"second", 2, second, {0, 8, 48008, 48192, 96192, 144192, 192192, 240192 + 284104}},
        {"third", 4, big, {0, 3560000, 7120000, 10680000, 12460000 + 3048608, 14240000 + 3048608, 16020000 + 3048608}},
        {"first bit absent, second decides", 3, second, {0, 8, 48008, 48192, 96192, 144192, 192192, 524296}},
        {"mask of the first, run of the third", 1, big, {0, 3560000, 7120000, 10680000, 12460000, 14240000, 16020000}},
        {"size out of place", 1, resized, {0, 8000, 16000, 24000, 28000, 32000, 36000}},
        {"run broken", 1, broken, {0, 8000, 16000, 24000, 24004, 28004, 32004, 36004}},
        {"run not placed yet", 1, unplaced, {0, 0, 0, 0, 0, 0, 0}},
    };
    opt_hopt_reallocate_float = 1;
    for (const PatternCase& c : cases) {
        opt_hopt_static_data_reallocate_pattern = c.mask;
        func.StaticSymbolList = list(c.syms);
        Loc_ResetBss();
        int32_t placed = 0;
        for (const Sym& sym : c.syms)
            placed = std::max(placed, sym.location + sym.size);
        Loc_SetSectionLocation(placed, &func, SK_BSS);
        Reallocation_for_Cache_Conflict_Reduction(&func);
        EXPECT_EQ(locations(func.StaticSymbolList), c.expected) << c.name;
        int32_t end = 0;
        for (const DictSymbol* s = func.StaticSymbolList; s; s = s->Next)
            end = std::max(end, s->Location + s->ByteOrBitSize);
        EXPECT_GE(Loc_GetCounter(SK_BSS), end) << c.name;
    }
    // TearDown does not clear this mask, so it has to be done here to keep the layouts out of
    // other tests.
    opt_hopt_static_data_reallocate_pattern = 0;
}

// Uses the two arrays that would be padded to 8220 in the "conflict" case, so staying at 8192 can
// only come from the optimizer being off.
TEST_F(ReallocTest, NothingMovesWithoutTheLoopOptimizer)
{
    opt_hopt_exec = 0;
    opt_hopt_reallocate = 1;
    func.StaticSymbolList = list({{"a", 0, 8192, 0, 2048}, {"b", 8192, 8192, 0, 2048}});
    Reallocation_for_Cache_Conflict_Reduction(&func);
    EXPECT_EQ(locations(func.StaticSymbolList), (std::vector<int32_t>{0, 8192}));
    EXPECT_FALSE(Hopt_IsReallocationActive());
}

/* The slot method measures a slot from the old location: after an earlier
 * array moved up, the slot may lie inside it.  Every layout of three
 * matching arrays (one row, three rows, six rows of 256) keeps each array
 * clear of the one before and never below its old place. */
TEST_F(ReallocTest, SlotMethodNeverOverlapsTheArrayBefore)
{
    opt_hopt_reallocate = 1;
    // Switching off the minimum padding makes the general reallocation use the slot method.
    opt_hopt_minimum_padding = 0;
    // A row count of 0 stands for a one-dimensional array of 256 elements, which has the same 1024
    // bytes as one row but another shape. Three arrays with five choices each give 125 layouts.
    const int32_t rows[] = {0, 1, 3, 6, 8};
    for (int32_t r1 : rows)
        for (int32_t r2 : rows)
            for (int32_t r3 : rows) {
                std::vector<Sym> syms;
                int32_t at = 0;
                const int32_t rs[] = {r1, r2, r3};
                const char* names[] = {"a", "b", "c"};
                for (int k = 0; k < 3; ++k) {
                    const int32_t size = 1024 * (rs[k] ? rs[k] : 1);
                    syms.push_back({names[k], at, size, rs[k], 256});
                    // The arrays are packed without gaps: rows 3, 0 and 6 give locations 0, 3072
                    // and 4096 and an end of 10240.
                    at += size;
                }
                func.StaticSymbolList = list(syms);
                Loc_ResetBss();
                Loc_SetSectionLocation(at, &func, SK_BSS);
                Reallocation_for_Cache_Conflict_Reduction(&func);
                // The row counts identify the failing layout among the many.
                const std::string name = std::to_string(r1) + "," + std::to_string(r2) + "," + std::to_string(r3);
                const DictSymbol* p = nullptr;
                int k = 0;
                for (const DictSymbol* s = func.StaticSymbolList; s; s = s->Next, ++k) {
                    EXPECT_GE(s->Location, syms[(size_t)k].location) << name;
                    // The first array has no predecessor, so only the check against its old place
                    // applies to it.
                    if (p) {
                        EXPECT_GE(s->Location, p->Location + p->ByteOrBitSize) << name << " " << k;
                    }
                    p = s;
                }
            }
}

TEST_F(ReallocTest, SymbolDumpShowsThePaddingBeforeAMovedArray)
{
    opt_hopt_reallocate = 1;
    opt_hopt_symboldump = 1;
    // mkdtemp writes the generated name over the X's, so this has to be a modifiable array and not
    // a pointer to a literal.
    char dir[] = "/tmp/hopt_reallocXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string old_dir = std::getenv("PWD") ? std::getenv("PWD") : "/";
    // The dump is written under a fixed name in the current directory; a fresh directory keeps it
    // from mixing with other files.
    ASSERT_EQ(chdir(dir), 0);
    func.StaticSymbolList = list({{"a", 0, 8192, 0, 2048}, {"b", 8192, 8192, 0, 2048}});
    // The heading of the dump takes the function's name from this symbol.
    func.Symbol = var("main", CLASS_EXTERN_DEF, 0, 0, ATTR_KIND_INTEGER, KIND_FUNCTION);
    Reallocation_for_Cache_Conflict_Reduction(&func);
    // The file has to be closed before it is read back, or buffered text could still be missing.
    Hopt_CloseDumpFiles();
    FILE* f = std::fopen("dump0.hopt", "r");
    ASSERT_TRUE(f);
    std::string text;
    // The character is held in an int so that EOF stays distinct from the byte 0xFF.
    for (int ch; (ch = std::fgetc(f)) != EOF;)
        text.push_back((char)ch);
    std::fclose(f);
    // rmdir removes only an empty directory, so the file goes first, and the process leaves the
    // directory before it is deleted.
    std::remove("dump0.hopt");
    ASSERT_EQ(chdir(old_dir.c_str()), 0);
    rmdir(dir);
    const std::string rule(75, '-');
    const std::string table = "  Section-Kind   Location     Size   Boudary    Name\n" + rule + "\n";
    const std::string before = "****** 変換前 [関数: main] ******\n[初期値なし静的シンボル]\n" + table +
                               "  BSS                  0      8192      4\ta\n"
                               "  BSS               8192      8192      4\tb\n\n"
                               "[自動変数シンボル]\n  なし\n\n";
    // The padding line carries the gap 8220 - 8192 = 28 and stands before the array that moved.
    const std::string after = "****** 変換後のシンボル辞書 ******\n[初期値なし静的シンボル]\n" + table +
                              "  BSS                  0      8192      4\ta\n"
                              "  padding                       28\n"
                              "  BSS               8220      8192      4\tb\n\n"
                              "[自動変数シンボル]\n  なし\n\n";
    // The dump is written in Shift-JIS, so it is converted before being compared with the
    // literals.
    EXPECT_EQ(Plat_FromShiftJis(text), before + after);
}

/* A common block's members are relaid only when no member is a union; the
 * dump says so for the one that holds one. */
TEST_F(ReallocTest, CommonBlockWithAUnionStaysAsItIs)
{
    opt_hopt_reallocate_for_bank = 1;
    // SetUp leaves common blocks out of the reallocation, so this test has to ask for them.
    opt_hopt_reallocate_common_data = 1;
    opt_hopt_symboldump = 1;
    char dir[] = "/tmp/hopt_reallocXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string old_dir = std::getenv("PWD") ? std::getenv("PWD") : "/";
    ASSERT_EQ(chdir(dir), 0);
    std::vector<int32_t> members[2];
    DictSymbol* blocks[2];
    for (int with_union = 0; with_union < 2; ++with_union) {
        DictSymbol* block = var(with_union ? "U" : "C", CLASS_FORMAL_EXTERN, 132, 4);
        block->TypeInfo |= TI_IS_STRUCT;
        DictSymbol* m = list({{"x", 0, 128, 0, 32}, {"y", 128, 4, 0, 0}});
        for (DictSymbol* e = m; e; e = e->Next) {
            // The helper marks its symbols as BSS, but these are members whose locations are
            // offsets in their block, so the section is taken away again.
            Sym_SetSectionKind(e, SK_NO_LOCATION);
            e->TypeInfo |= TI_IS_STRUCT_MEMBER;
            e->Parent = block;
        }
        if (with_union)
            m->Next->TypeInfo |= TI_IS_UNION;
        block->MemberList = m;
        blocks[with_union] = block;
    }
    // Both blocks go through one call, which shows that the union in U does not keep C from being
    // relaid.
    blocks[0]->Next = blocks[1];
    func.StaticSymbolList = blocks[0];
    Reallocation_for_Cache_Conflict_Reduction(&func);
    Hopt_CloseDumpFiles();
    for (int k = 0; k < 2; ++k)
        members[k] = locations(blocks[k]->MemberList);
    // In C the scalar behind the 128-byte array moves by 56 to 184, and the block must grow with
    // it to 184 + 4 = 188. U keeps its offsets and its 132 bytes.
    EXPECT_EQ(members[0], (std::vector<int32_t>{0, 184}));
    EXPECT_EQ(blocks[0]->ByteOrBitSize, 188);
    EXPECT_EQ(members[1], (std::vector<int32_t>{0, 128}));
    EXPECT_EQ(blocks[1]->ByteOrBitSize, 132);
    FILE* f = std::fopen("dump0.hopt", "r");
    ASSERT_TRUE(f);
    std::string text;
    for (int ch; (ch = std::fgetc(f)) != EOF;)
        text.push_back((char)ch);
    std::fclose(f);
    std::remove("dump0.hopt");
    ASSERT_EQ(chdir(old_dir.c_str()), 0);
    rmdir(dir);
    EXPECT_NE(Plat_FromShiftJis(text).find("[コモンシンボル: U]\n  unionが含まれる\n\n"), std::string::npos);
    EXPECT_NE(Plat_FromShiftJis(text).find("[コモンシンボル: C]\n  Section-Kind"), std::string::npos);
}

} // namespace
