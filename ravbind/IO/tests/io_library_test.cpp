// The library name hash, processor kinds, the order of library headers and the
// checks of the header reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CM/cm_endian.h"
#include "CM/tests/rb_test_util.h"
#include "IO/io_lbhead.h"
#include "LB/lb_libfile.h"

namespace {
// A library image of members {name block, image size}; numbers in the given order.
std::vector<uint8_t> makeLibrary(uint8_t order, const std::vector<std::pair<std::string, uint32_t>>& members) {
    // The string table opens with one NUL, so the first name block starts at offset 1 and offset 0
    // stays an empty name.
    std::string strings(1, '\0');
    for (const auto& m : members) strings += m.first;
    uint32_t n = static_cast<uint32_t>(members.size());
    std::vector<uint8_t> out(20 + 20 * n);
    memcpy(out.data(), "RAVL", 4);
    out[4] = 2;
    out[5] = 1;
    out[6] = order;
    // The header keeps the member count at 8, the string table's offset at 12 and its size at 16.
    // Byte 6 tells the reader in which order to take these numbers, so it is stored as a single
    // byte.
    cm_set4(out.data() + 8, n, order);
    cm_set4(out.data() + 12, 20 + 20 * n, order);
    cm_set4(out.data() + 16, static_cast<uint32_t>(strings.size()), order);
    // Name offsets count from the start of the string table, image offsets from the start of the
    // file. With blocks of 8 and 4 bytes the table is 13 bytes long, so the first image lies at 20
    // + 40 + 13 = 73.
    uint32_t name = 1, image = 20 + 20 * n + static_cast<uint32_t>(strings.size());
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* e = out.data() + 20 + 20 * i;
        cm_set4(e, name, order);
        cm_set4(e + 4, static_cast<uint32_t>(members[i].first.size()), order);
        cm_set4(e + 8, image, order);
        cm_set4(e + 12, members[i].second, order);
        cm_set4(e + 16, 1000 + i, order);
        name += static_cast<uint32_t>(members[i].first.size());
        image += members[i].second;
    }
    out.insert(out.end(), strings.begin(), strings.end());
    // After the loop the running image offset is the end of the last member, hence the file size.
    // The member images themselves are zeros.
    out.resize(image, 0);
    return out;
}

class IOLibraryTest : public RBTest {
protected:
    // Reads an image, returning the printed messages (empty when it was accepted).
    std::string readImage(IOLibraryHeader& header, const std::vector<uint8_t>& image) {
        // The capture has to be ended on both ways out. RBExit is therefore caught here, so that a
        // refusal that ends the run still reaches GetCapturedStdout.
        testing::internal::CaptureStdout();
        bool ok = false;
        try {
            ok = header.read(image.data(), image.size(), image.size(), "t.lib");
        } catch (const RBExit&) {
        }
        std::string out = testing::internal::GetCapturedStdout();
        return ok ? std::string() : out + flushed();
    }
};
}  // namespace

// The expected values fit doubling after adding each character: for "abc", 97 * 2 = 194, (194 +
// 98) * 2 = 584, (584 + 99) * 2 = 1366. The byte 0xFF counts as -1, which gives -2, or 0xFFFFFFFE.
TEST_F(IOLibraryTest, NameHash) {
    struct Case {
        const char* name;
        uint32_t value;
        uint32_t bucket;
    } cases[] = {
        {"abc", 1366, 194},
        {"\xff", 0xFFFFFFFEu, 131},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lb_libraryNameHashValue(c.name), c.value) << c.name;
        // The expected buckets are the values modulo 293: 1366 - 4 * 293 = 194.
        EXPECT_EQ(libraryNameHash(c.name), c.bucket) << c.name;
    }
}

// One machine number can stand for several kinds, told apart by the flags: machine 48 is kind 4
// with flags 15 and kind 5 with flags 16. An unknown machine, here 99, gives kind 0.
TEST_F(IOLibraryTest, ProcessorKinds) {
    struct Case {
        uint32_t machine, flags, kind;
        const char* name;
    } cases[] = {
        {42, 0, 1, "Kestrix"}, {46, 0, 2, "VN/3"},        {47, 0, 3, "VN/3H"},      {48, 15, 4, "VNS"},
        {48, 16, 5, "VNQ"},    {88, 0, 6, "PT"},          {117, 0, 7, "PQ(20bit)"}, {117, 1, 8, "PV(16bit)"},
        {117, 2, 9, "PV(20bit)"}, {120, 0, 10, "PQ(24bit)"}, {120, 1, 11, "PY/A"}, {120, 2, 12, "PY/B"},
        {173, 3, 13, "WZ"},    {99, 0, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lb_getCpuKind(c.machine, c.flags), c.kind) << c.machine << "/" << c.flags;
        EXPECT_STREQ(getCpuKindName(c.kind), c.name);
        // Kind 0 belongs to no machine, so there is nothing to map back.
        if (c.kind) {
            EXPECT_EQ(lb_getCpuKindMachine(c.kind), c.machine);
        }
    }
    // One past the highest kind in the table. The name must be an empty string and not null,
    // because callers look at its first character without a null check.
    EXPECT_STREQ(getCpuKindName(14), "");
}

TEST_F(IOLibraryTest, HeaderOrder) {
    IOLibraryHeader a, b, c, d;
    a.m_origin = 2;
    a.m_fileName = "a";
    b.m_origin = 2;
    b.m_fileName = "b";
    c.m_origin = 1;
    c.m_fileName = "c";
    c.m_word = 0x01000000;  // system library
    d.m_origin = 1;
    d.m_fileName = "d";
    d.m_word = 0x02000000;  // user library
    std::vector<IOLibraryHeader*> headers = {&a, &b, &c};
    // a is exchanged directly with c, which turns a b c into c b a. A stable sort would give c a b
    // and fail here.
    sortLibraryHeaders(headers);
    // Class 1 first; the two class-2 headers end up exchanged by the exchange sort.
    EXPECT_EQ(headers[0], &c);
    EXPECT_EQ(headers[1], &b);
    EXPECT_EQ(headers[2], &a);
    // Within origin 1 the top byte of m_word decides, and the user library (2) goes before the
    // system library (1).
    headers = {&a, &c, &d};
    sortLibraryHeaders(headers);
    EXPECT_EQ(headers[0], &d);
    EXPECT_EQ(headers[1], &c);
    EXPECT_EQ(headers[2], &a);
}

TEST_F(IOLibraryTest, ReadsBothByteOrders) {
    for (uint8_t order : {CM_BIG_ENDIAN, CM_LITTLE_ENDIAN}) {
        // The strings are built with explicit lengths because a plain literal would end at its
        // first NUL and lose the symbols behind the module name.
        std::vector<uint8_t> image = makeLibrary(order, {{std::string("one\0f\0g\0", 8), 60}, {std::string("two\0", 4), 52}});
        IOLibraryHeader header;
        EXPECT_EQ(readImage(header, image), "");
        ASSERT_EQ(header.m_modules.size(), 2u);
        EXPECT_EQ(header.m_stringOffset, 60u);
        EXPECT_EQ(header.m_modules[0].m_nameOffset, 1u);
        EXPECT_EQ(header.m_modules[0].m_imageOffset, 60u + 13u);
        EXPECT_EQ(header.m_modules[1].m_time, 1001u);
        EXPECT_STREQ(header.m_modules[1].m_moduleName.c_str(), "two");
        // The word is bytes 4 to 7 of the file taken high byte first in both orders: 2, 1, order,
        // 0.
        EXPECT_EQ(header.m_word, 0x02010000u + order * 0x100u);
        // Modules are found by the first string of their name block. "f" is a later string of the
        // first block, a symbol, and finds no module.
        ASSERT_NE(header.getModuleInfo("two"), nullptr);
        EXPECT_EQ(header.getModuleInfo("f"), nullptr);
    }
}

TEST_F(IOLibraryTest, RefusesDamagedDirectories) {
    struct Case {
        const char* what;
        uint32_t offset;
        uint32_t value;
        const char* code;
    } cases[] = {
        {"count past the file", 8, 1000, "L2201 (E) Illegal library file"},
        {"string table past the file", 16, 100000, "L2201 (E) Illegal library file"},
        {"string table offset past the file", 12, 0xFFFFFFF0u, "L2201 (E) Illegal library file"},
        {"name block past the string table", 20, 100, "L2201 (E) Illegal library file"},
        {"name block size past the string table", 24, 0xFFFFFFFFu, "L2201 (E) Illegal library file"},
        {"empty name block", 24, 0, "L2201 (E) Illegal library file"},
    };
    // The undamaged file has its string table at 40, 5 bytes long, and its image from 45 to 105. A
    // name block at 100 is inside the file but outside the table. A block size of 0xFFFFFFFF added
    // to offset 1 wraps to 0 in 32 bits, so a sum of that width would let it through.
    for (const Case& c : cases) {
        std::vector<uint8_t> image = makeLibrary(CM_BIG_ENDIAN, {{std::string("one\0", 4), 60}});
        cm_set4(image.data() + c.offset, c.value, CM_BIG_ENDIAN);
        IOLibraryHeader header;
        std::string out = readImage(header, image);
        EXPECT_NE(out.find(c.code), std::string::npos) << c.what << ": " << out;
    }
    // A name block without its terminating NUL.
    std::vector<uint8_t> image = makeLibrary(CM_BIG_ENDIAN, {{std::string("one", 3), 60}});
    // The byte after "one" is a zero of the member image, so the name looks terminated in memory.
    // The reader has to judge by the block's size.
    IOLibraryHeader header;
    EXPECT_NE(readImage(header, image).find("L2201 (E) Illegal library file"), std::string::npos);
}

TEST_F(IOLibraryTest, SymbolIndexFindsFirstAndReportsDuplicates) {
    std::vector<uint8_t> user = makeLibrary(CM_BIG_ENDIAN, {{std::string("m1\0f\0", 5), 52}});
    std::vector<uint8_t> sys = makeLibrary(CM_BIG_ENDIAN, {{std::string("m2\0f\0g\0", 7), 52}, {std::string("m3\0f\0", 5), 52}});
    IOLibraryHeader u, s;
    ASSERT_EQ(readImage(u, user), "");
    ASSERT_EQ(readImage(s, sys), "");
    u.m_fileName = "user.lib";
    s.m_fileName = "sys.lib";
    IOLibrarySymbolIndex index;
    // The order of this list is the search order: u comes first, so its m1 wins "f" over both
    // members of s.
    ASSERT_TRUE(index.makeLibrarySymbolIndex({&u, &s}));
    IOLibraryHeader* h = nullptr;
    IOLibraryModule* m = nullptr;
    ASSERT_TRUE(index.findLibrarySymbol("f", h, m));
    EXPECT_EQ(h, &u);
    EXPECT_STREQ(m->m_moduleName.c_str(), "m1");
    ASSERT_TRUE(index.findLibrarySymbol("g", h, m));
    EXPECT_STREQ(m->m_moduleName.c_str(), "m2");
    EXPECT_FALSE(index.findLibrarySymbol("m1", h, m));  // a module name is no symbol
    std::string out = flushed();
    // Three members define f: three warnings, the first member once.
    EXPECT_NE(out.find("L1320 (W) Duplicate symbol \"f\" in \"user.lib(m1)\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"sys.lib(m2)\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"sys.lib(m3)\""), std::string::npos) << out;
    size_t count = 0;
    // Searching again from at + 1 moves past the message just found; from at it would find the
    // same one for ever.
    for (size_t at = out.find("L1320"); at != std::string::npos; at = out.find("L1320", at + 1)) ++count;
    EXPECT_EQ(count, 3u);
}
