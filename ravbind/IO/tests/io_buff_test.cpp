// Byte buffers, write targets and file-backed buffers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "CM/cm_endian.h"
#include "CM/tests/rb_test_util.h"
#include "IO/io_ctl_buff_file.h"

class IOBuffTest : public RBTest {
protected:
    // Runs f, expecting an internal error with the code; returns the printed text.
    template <class F>
    std::string expectStop(F f) {
        testing::internal::CaptureStdout();
        bool stopped = false;
        try {
            f();
        } catch (const RBExit&) {
            stopped = true;
        }
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(stopped);
        return out;
    }
};

TEST_F(IOBuffTest, AccessorsCheckBounds) {
    IOBuffer b;
    std::string out = expectStop([&] { b.get4(0); });
    EXPECT_NE(out.find("(5069)"), std::string::npos) << out;
    EXPECT_EQ(b.getSize(), 0u);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    b.setData(bytes, 4);
    EXPECT_EQ(b.get2(2), 0x0304);  // default order big-endian
    out = expectStop([&] { b.get2(3); });
    EXPECT_NE(out.find("(5067)"), std::string::npos) << out;
    cm_setDefaultEndian(CM_LITTLE_ENDIAN);
    EXPECT_EQ(b.get4(0), 0x04030201u);
    EXPECT_TRUE(b.set4(0, 0xAABBCCDD));
    cm_setDefaultEndian(CM_BIG_ENDIAN);
    EXPECT_EQ(b.get1(0), 0xDD);
}

TEST_F(IOBuffTest, SetDataAndAddData) {
    IOBuffer b;
    uint8_t hundred[100];
    for (int i = 0; i < 100; ++i) hundred[i] = static_cast<uint8_t>(i);
    b.setData(hundred, 100);
    uint8_t ten[10] = {};
    b.setData(ten, 10);
    EXPECT_EQ(b.getSize(), 100u);
    EXPECT_EQ(b.get1(10), 10);
    uint8_t big[200] = {};
    b.setData(big, 200);
    EXPECT_EQ(b.getSize(), 200u);
    EXPECT_EQ(b.m_used, 0u);
    IOBuffer c;
    c.addData("abc", 3);
    c.addData("defgh", 5);
    EXPECT_EQ(c.getSize(), 8u);
    EXPECT_EQ(c.m_used, 8u);
    IOWriteTarget target(&c, nullptr);
    EXPECT_TRUE(target.write("ij", 2));
    EXPECT_EQ(c.m_used, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c.getData()), 10), "abcdefghij");
}

namespace {
std::string tempName() {
    char tmpl[] = "/tmp/rbcbXXXXXX";
    int fd = mkstemp(tmpl);
    close(fd);
    return tmpl;
}
void openFileMode(IOControlBufferFile& f, const std::string& name) {
    f.m_fileMode = 1;
    f.m_fileName = name.c_str();
    ASSERT_TRUE(f.ioOpen(name.c_str(), "w+b"));
}
}  // namespace

TEST_F(IOBuffTest, FileModeBoundsAndData) {
    std::string name = tempName();
    IOControlBufferFile f;
    openFileMode(f, name);
    std::string out = expectStop([&] { f.set1(0, 1); });
    EXPECT_NE(out.find("(5068)"), std::string::npos) << out;
    EXPECT_TRUE(f.addData("\x12\x34\x56\x78", 4));
    EXPECT_EQ(f.m_fileSize, 4u);
    EXPECT_EQ(f.get4(0), 0x12345678u);
    EXPECT_TRUE(f.set1(1, 0xFF));
    EXPECT_EQ(f.get2(0), 0x12FF);
    EXPECT_TRUE(f.writeData(10, 2, "ab"));
    EXPECT_EQ(f.m_fileSize, 12u);
    EXPECT_TRUE(f.checkFile());
    remove(name.c_str());
}

TEST_F(IOBuffTest, CopyBetweenFilesInChunks) {
    std::string a = tempName(), b = tempName();
    IOControlBufferFile src, dst;
    openFileMode(src, a);
    openFileMode(dst, b);
    std::string data(1300, 0);
    for (int i = 0; i < 1300; ++i) data[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(src.addData(data.data(), 1300));
    ASSERT_TRUE(dst.readData(0, 0, 1300, src));
    EXPECT_EQ(dst.m_lastChunkCount, 3u);  // 512, 512, 276
    EXPECT_EQ(dst.m_fileSize, 1300u);
    for (int i : {0, 511, 512, 1299}) EXPECT_EQ(dst.get1(static_cast<uint32_t>(i)), static_cast<uint8_t>(data[i]));
    IOControlBufferFile memory;
    memory.m_memory.setData(data.data(), 1300);
    IOControlBufferFile dst2;
    openFileMode(dst2, b);
    ASSERT_TRUE(dst2.readData(5, 0, 1300, memory));
    EXPECT_EQ(dst2.m_lastChunkCount, 1u);
    EXPECT_EQ(dst2.get1(5 + 700), static_cast<uint8_t>(data[700]));
    IOControlBufferFile inMemory;
    EXPECT_FALSE(inMemory.checkFile());
    remove(a.c_str());
    remove(b.c_str());
}
