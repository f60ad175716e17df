// Deferred object code: the bytes are read from the input file on first access,
// dropped after the output was written unless something changed them, and read
// again when needed; a file that cannot be read gives 3303 and empty code.  A file
// kept open is read through its descriptor until the files are closed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_head.h"
#include "OB/ob_modul.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"

namespace {
class OBDeferredTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        m_path = testing::TempDir() + std::to_string(getpid()) + "." + "ob_deferred_input.bin";
        FILE* f = fopen(m_path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("0123456789ABCDEFGHIJ", f);
        fclose(f);
    }
    void TearDown() override {
        OBObjectEx::closeSharedFile();
        remove(m_path.c_str());
        RBTest::TearDown();
    }
    std::string m_path;
};

TEST_F(OBDeferredTest, ReadsOnFirstAccessAndAgainAfterRelease) {
    OBObjectEx code(m_path.c_str(), 4, 8, OBObject::ORDER_BIG);
    EXPECT_TRUE(code.isPending());
    EXPECT_EQ(code.getSize(), 8u);  // answered without reading
    EXPECT_TRUE(code.isPending());
    uint32_t v = 0;
    ASSERT_TRUE(code.get(0, 4, v));
    EXPECT_EQ(v, 0x34353637u);
    EXPECT_FALSE(code.isPending());
    code.releaseAfterWrite();
    EXPECT_TRUE(code.isPending());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(code.data()), 8), "456789AB");
    EXPECT_FALSE(code.isPending());
    EXPECT_EQ(flushed(), "");
}

TEST_F(OBDeferredTest, ChangedBytesStayInMemory) {
    OBObjectEx code(m_path.c_str(), 0, 4, OBObject::ORDER_LITTLE);
    ASSERT_TRUE(code.set(0, 2, 0x7A79));
    code.releaseAfterWrite();
    EXPECT_FALSE(code.isPending());
    uint8_t out[4] = {};
    ASSERT_TRUE(code.getAt(0, out, 4));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "yz23");
}

TEST_F(OBDeferredTest, TwoInputsAlternate) {
    std::string other = testing::TempDir() + std::to_string(getpid()) + "." + "ob_deferred_other.bin";
    FILE* f = fopen(other.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("abcdefghijklmnop", f);
    fclose(f);
    OBObjectEx a(m_path.c_str(), 10, 6, OBObject::ORDER_BIG);
    OBObjectEx b(other.c_str(), 2, 6, OBObject::ORDER_BIG);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data()), 6), "ABCDEF");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 6), "cdefgh");
    a.releaseAfterWrite();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data()), 6), "ABCDEF");
    OBObjectEx::closeSharedFile();
    remove(other.c_str());
}

TEST_F(OBDeferredTest, KeptFileIsReadThroughItsDescriptor) {
    int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    uint32_t kept = OBObjectEx::addFile(m_path.c_str(), fd);
    EXPECT_NE(OBObjectEx::addFile(m_path.c_str(), -1), kept);  // a kept file is never shared by name
    OBObjectEx first(kept, 2, 4, OBObject::ORDER_BIG), second(kept, 14, 6, OBObject::ORDER_BIG);
    ASSERT_EQ(remove(m_path.c_str()), 0);  // only the descriptor reaches the bytes now
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second.data()), 6), "EFGHIJ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data()), 4), "2345");
    first.releaseAfterWrite();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data()), 4), "2345");
    first.releaseAfterWrite();
    OBObjectEx::closeSharedFile();  // the descriptor goes; the name is all that is left
    uint8_t out[4];
    testing::internal::CaptureStdout();
    bool got = true;
    try {
        got = first.getAt(0, out, 4);
        CMMessage::instance().flushMessage();
    } catch (const RBExit&) {
        got = false;
    }
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(got);
    EXPECT_NE(printed.find("L3303"), std::string::npos) << printed;
    CMMessage::instance().reset();
    CMMessage::instance().setErrorStop(0);
}

TEST_F(OBDeferredTest, UnreadableInputIsReported) {
    OBObjectEx gone((m_path + ".missing").c_str(), 0, 16, OBObject::ORDER_BIG);
    OBObjectEx short_(m_path.c_str(), 16, 16, OBObject::ORDER_BIG);  // past the end of the file
    // A file replaced after it was loaded (an output renamed over it, say) is not
    // read as if it were the input.
    std::string replaced = testing::TempDir() + std::to_string(getpid()) + "." + "ob_deferred_replaced.bin", other = replaced + ".new";
    for (const std::string& path : {replaced, other}) {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs(path == replaced ? "0123456789ABCDEFGHIJ" : "something else entirely", f);
        fclose(f);
    }
    OBObjectEx stale(replaced.c_str(), 0, 16, OBObject::ORDER_BIG);
    ASSERT_EQ(rename(other.c_str(), replaced.c_str()), 0);
    for (OBObjectEx* code : {&gone, &short_, &stale}) {
        uint8_t out[16];
        bool got = true;
        testing::internal::CaptureStdout();
        try {
            got = code->getAt(0, out, 16);
            CMMessage::instance().flushMessage();
        } catch (const RBExit&) {
            got = false;
        }
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(got);
        EXPECT_EQ(code->getSize(), 0u);
        EXPECT_NE(printed.find("L3303"), std::string::npos) << printed;
        CMMessage::instance().reset();
        CMMessage::instance().setErrorStop(0);
    }
    remove(replaced.c_str());
}
// memory=low: relocation tables stay in the input file.  Two tables of three and
// two one-term relocations (KX DIR32, no symbol) are registered in order; reading
// them back goes to the file, an edited relocation keeps its table in memory, and
// taking back the second table (a rejected library member) leaves the first.
TEST_F(OBDeferredTest, RelocationTablesAreReadBackFromTheFile) {
    auto entry = [](uint32_t offset) {
        std::string e(12, '\0');
        for (int b = 0; b < 4; ++b) e[b] = static_cast<char>(offset >> (24 - 8 * b));
        e[7] = 0x01;  // r_info: symbol 0, type DIR32
        return e;
    };
    std::string first = entry(0x10) + entry(0x14) + entry(0x18), second = entry(0x20) + entry(0x24);
    std::string path = testing::TempDir() + std::to_string(getpid()) + "." + "ob_deferred_relocations.bin";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("head", f);
    fwrite(first.data(), 1, first.size(), f);
    fwrite(second.data(), 1, second.size(), f);
    fclose(f);
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    uint32_t file = OBObjectEx::addFile(path.c_str(), fd);
    OBModule module("m");
    OBPagedRelocationStore list(0);
    ASSERT_TRUE(list.isKeptOnFile());
    const uint8_t* bytes[2] = {reinterpret_cast<const uint8_t*>(first.data()),
                               reinterpret_cast<const uint8_t*>(second.data())};
    list.setNextTableSource(file, 4);
    ASSERT_EQ(list.makeRelocationTable(module, nullptr, nullptr, bytes[0], 12, 3, OBObject::ORDER_BIG, 2, EM_KX, 0), 0u);
    list.setNextTableSource(file, 4 + 36);
    ASSERT_EQ(list.makeRelocationTable(module, nullptr, nullptr, bytes[1], 12, 2, OBObject::ORDER_BIG, 2, EM_KX, 0), 0u);
    ASSERT_EQ(list.getCount(), 5u);
    // The file changes under the list: what is read is the file's.
    std::string moved = entry(0x44);
    ASSERT_EQ(pwrite(fd, moved.data(), moved.size(), 4 + 36 + 12), static_cast<ssize_t>(moved.size()));
    const uint32_t expected[5] = {0x10, 0x14, 0x18, 0x20, 0x44};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list.get(i).offset(), expected[i]) << i;
        EXPECT_EQ(list.get(i).termCount(), 1u);
        EXPECT_EQ(list.get(i).term(0).m_type, 0x01);
    }
    list.setOffset(1, 0x99);
    EXPECT_EQ(list.get(4).offset(), 0x44u);
    EXPECT_EQ(list.get(1).offset(), 0x99u);
    list.removeAfter(3);
    EXPECT_EQ(list.getCount(), 3u);
    EXPECT_EQ(list.get(2).offset(), 0x18u);
    EXPECT_EQ(flushed(), "");
    OBObjectEx::closeSharedFile();
    remove(path.c_str());
}
}  // namespace
