// Buffered files, the open-file registry and the file-name functions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "CM/tests/rb_test_util.h"
#include "IO/io_file.h"

namespace {
class IOFileTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        char tmpl[] = "/tmp/rbioXXXXXX";
        m_dir = mkdtemp(tmpl);
        char cwd[4096];
        m_oldCwd = getcwd(cwd, sizeof cwd);
        unsetenv("RAVB_DIR");
    }
    void TearDown() override {
        if (chdir(m_oldCwd.c_str()) != 0) ADD_FAILURE();
        std::string cmd = "rm -rf '" + m_dir + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE();
        unsetenv("RAVB_DIR");
        RBTest::TearDown();
    }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    bool exists(const std::string& name) const { return access(path(name).c_str(), F_OK) == 0; }
    std::string m_dir;
    std::string m_oldCwd;
};
}  // namespace

TEST_F(IOFileTest, NameWithoutBaseIsNeverOpened) {
    IOFile f;
    EXPECT_FALSE(f.ioOpen("dir\\.obj", "rb"));
    EXPECT_EQ(f.io_error, 1);
    EXPECT_STREQ(f.io_file_name.c_str(), ".obj");
}

TEST_F(IOFileTest, NameIsSplitIntoItsParts) {
    write("prog.abs", "x");
    IOFile f;
    ASSERT_TRUE(f.ioOpen(path("prog.abs").c_str(), "rb"));
    EXPECT_STREQ(f.io_file_name.c_str(), "prog.abs");
    EXPECT_STREQ(f.io_module_name.c_str(), "prog");
    EXPECT_STREQ(f.io_ext_name.c_str(), "abs");
    EXPECT_STREQ(f.io_path_name.c_str(), m_dir.c_str());
    EXPECT_EQ(f.ioGetSize(), 1);
}

TEST_F(IOFileTest, AbortDeletesOnlyFilesOpenForWriting) {
    write("in.obj", "data");
    IOFile writing, reading, closed;
    ASSERT_TRUE(writing.ioOpen(path("half.abs").c_str(), "wb"));
    ASSERT_TRUE(writing.ioWriteString("partial"));
    ASSERT_TRUE(reading.ioOpen(path("in.obj").c_str(), "rb"));
    ASSERT_TRUE(closed.ioOpen(path("done.abs").c_str(), "wt"));
    ASSERT_TRUE(closed.ioClose());
    EXPECT_EQ(IOFile::openFileCount(), 1u);
    IOFile::removeOpenFiles();
    EXPECT_EQ(writing.io_File, nullptr);  // closed once, by the registry
    EXPECT_FALSE(exists("half.abs"));
    EXPECT_TRUE(exists("in.obj"));
    EXPECT_TRUE(exists("done.abs"));
    EXPECT_EQ(IOFile::openFileCount(), 0u);
}

// A work folder registered before its files goes after them; a file the run
// removed itself and unregistered is not touched again.
TEST_F(IOFileTest, AbortRemovesRegisteredWorkFilesAndFolders) {
    ASSERT_EQ(mkdir(path("work").c_str(), 0700), 0);
    write("work/a", "1");
    write("work/b", "2");
    write("kept", "3");
    IOFile::registerTemporary(path("work").c_str());
    IOFile::registerTemporary(path("work/a").c_str());
    IOFile::registerTemporary(path("kept").c_str());
    IOFile::registerTemporary(path("work/b").c_str());
    IOFile::unregisterTemporary(path("kept").c_str());
    EXPECT_EQ(IOFile::temporaryCount(), 3u);
    IOFile::removeOpenFiles();
    EXPECT_FALSE(exists("work"));
    EXPECT_TRUE(exists("kept"));
    EXPECT_EQ(IOFile::temporaryCount(), 0u);
}

TEST_F(IOFileTest, ZeroCountWriteFailsAndIsReported) {
    IOFileWithErrorHandler f;
    ASSERT_TRUE(f.ioOpen(path("o.bin").c_str(), "wb"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(f.IOFile::ioWrite("x", 0));
    EXPECT_THROW(f.ioWrite("x", 0), RBExit);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("** L3302 (F) Cannot write file : \"" + path("o.bin") + "\""), std::string::npos) << out;
    f.ioClose();
}

TEST_F(IOFileTest, ReadStringDropsLineEnds) {
    write("t.txt", "abc\r\n\nlast\r");
    IOFile f;
    ASSERT_TRUE(f.ioOpen(path("t.txt").c_str(), "rb"));
    char buf[64];
    ASSERT_NE(f.ioReadString(buf, 63), nullptr);
    EXPECT_STREQ(buf, "abc");
    ASSERT_NE(f.ioReadString(buf, 63), nullptr);
    EXPECT_STREQ(buf, "");
    ASSERT_NE(f.ioReadString(buf, 63), nullptr);
    EXPECT_STREQ(buf, "last\r");
    EXPECT_EQ(f.ioReadString(buf, 63), nullptr);
    EXPECT_EQ(f.io_error, 0);
}

TEST_F(IOFileTest, ReadLineOfAnyLength) {
    std::string longLine(100000, 'x');
    write("l.txt", longLine + "\nshort\n");
    IOFile f;
    ASSERT_TRUE(f.ioOpen(path("l.txt").c_str(), "rb"));
    CMString line;
    ASSERT_TRUE(f.ioReadLine(line));
    EXPECT_EQ(line.getLength(), 100000);
    ASSERT_TRUE(f.ioReadLine(line));
    EXPECT_STREQ(line.c_str(), "short");
    EXPECT_FALSE(f.ioReadLine(line));
}

TEST_F(IOFileTest, FileNameFunctions) {
    EXPECT_STREQ(IOFile::ioMakeFileName("out\\prog", ".abk").c_str(), "out\\prog.abk");
    // A dot of a directory part is no extension, whichever separator comes before.
    EXPECT_STREQ(IOFile::ioMakeFileName("src1.2\\prog", ".abk").c_str(), "src1.2\\prog.abk");
    EXPECT_STREQ(IOFile::ioMakeFileName("dir.v1/prog", ".id").c_str(), "dir.v1/prog.id");
    EXPECT_STREQ(IOFile::ioMakeFileName("dir.v1/prog.abs", ".id").c_str(), "dir.v1/prog.id");
    EXPECT_STREQ(IOFile::ioMakeFileName("a.b\\c.d/e", "").c_str(), "a.b\\c.d/e");
    CMString a("a.b\\c");
    splitPathName(a, "fsy");
    EXPECT_STREQ(a.c_str(), "a.b\\c.fsy");
    CMString b("c.abs");
    splitPathName(b, "fsy");
    EXPECT_STREQ(b.c_str(), "c.fsy");
    CMString q("\"x\"");
    addDefaultExtension(q, "obj");
    EXPECT_STREQ(q.c_str(), "x.obj");
    CMString lib("x.lib");
    addDefaultExtension(lib, "obj");
    EXPECT_STREQ(lib.c_str(), "x.lib");
    CMString sub("dir.x/opts");
    addDefaultExtension(sub, "sub");
    EXPECT_STREQ(sub.c_str(), "dir.x/opts.sub");
    CMString dir, base, ext;
    splitFileName(CMString("d/e\\f.g.h"), dir, base, ext);
    EXPECT_STREQ(dir.c_str(), "d/e\\");
    EXPECT_STREQ(base.c_str(), "f.g");
    EXPECT_STREQ(ext.c_str(), ".h");
}

TEST_F(IOFileTest, NamesSplitIntoTheirParts) {
    struct Case {
        const char* name;
        const char* dir;
        const char* base;
        const char* ext;
        const char* path;  // the directory without its last separator
    };
    const Case cases[] = {
        {"m.obj", "", "m", ".obj", ""},         {"d/e\\f.g.h", "d/e\\", "f.g", ".h", "d/e"},
        {"d.x/f", "d.x/", "f", "", "d.x"},       {"dir/", "dir/", "", "", "dir"},
        {"/abs/.hidden", "/abs/", "", ".hidden", "/abs"}, {"f.", "", "f", ".", ""},
    };
    for (const Case& c : cases) {
        CMString dir, base, ext;
        splitFileName(CMString(c.name), dir, base, ext);
        EXPECT_STREQ(dir.c_str(), c.dir) << c.name;
        EXPECT_STREQ(base.c_str(), c.base) << c.name;
        EXPECT_STREQ(ext.c_str(), c.ext) << c.name;
        IOFile file;
        CMString host;
        file.ioTakeName(c.name, host);
        EXPECT_STREQ(file.io_path_name.c_str(), c.path) << c.name;
        EXPECT_STREQ(file.io_file_name.c_str(), (std::string(c.base) + c.ext).c_str()) << c.name;
        EXPECT_STREQ(file.io_module_name.c_str(), c.base) << c.name;
        EXPECT_STREQ(file.io_ext_name.c_str(), *c.ext ? c.ext + 1 : "") << c.name;
    }
    // The name may be one of its own parts.
    CMString whole("a/b.c"), base, ext;
    splitFileName(whole, whole, base, ext);
    EXPECT_STREQ(whole.c_str(), "a/");
    EXPECT_STREQ(base.c_str(), "b");
    EXPECT_STREQ(ext.c_str(), ".c");
}

TEST_F(IOFileTest, SearchThroughRavbDir) {
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    ASSERT_EQ(system("mkdir d1 d2"), 0);
    write("d2/m.obj", "obj");
    setenv("RAVB_DIR", "d1;d2/", 1);
    IOFileWithErrorHandler f;
    EXPECT_TRUE(f.ioOpenWithSearch("m.obj", "rb"));
    EXPECT_STREQ(f.io_full_name.c_str(), "d2/m.obj");
    f.ioClose();
    EXPECT_STREQ(IOFile::ioGetFullPath("m.obj").c_str(), "d2/m.obj");
    testing::internal::CaptureStdout();
    EXPECT_THROW(f.ioOpenWithSearch("none.obj", "rb"), RBExit);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("** L3300 (F) Cannot open file : \"none.obj\""),
              std::string::npos);
}

TEST_F(IOFileTest, Backup) {
    IOFile f;
    EXPECT_EQ(f.ioBackup(path("none.abs").c_str(), path("none.abk").c_str()), 0);
    EXPECT_FALSE(exists("none.abk"));
    write("p.abs", "new");
    EXPECT_EQ(f.ioBackup(path("p.abs").c_str(), path("p.abk").c_str()), 1);
    EXPECT_FALSE(exists("p.abs"));
    EXPECT_TRUE(exists("p.abk"));
}

TEST_F(IOFileTest, ReadFilesIgnoreCase) {
    IOFile f;
    f.io_full_path = "c:\\a\\x.obj";
    EXPECT_TRUE(f.ioAddReadFile());
    f.io_full_path = "C:\\A\\X.OBJ";
    EXPECT_FALSE(f.ioAddReadFile());
}

TEST_F(IOFileTest, WildcardExpansionIsSortedAndQuoted) {
    write("b.obj", "");
    write("a.obj", "");
    write("c.lib", "");
    ASSERT_EQ(system(("mkdir '" + path("d.obj") + "'").c_str()), 0);
    CMString out;
    EXPECT_EQ(expandWildcard((m_dir + "/*.obj").c_str(), out, ','), 0);
    EXPECT_EQ(std::string(out.c_str()), "\"" + path("a.obj") + "\",\"" + path("b.obj") + "\"");
    EXPECT_EQ(expandWildcard((m_dir + "/*.none").c_str(), out, ','), -1);
}

TEST_F(IOFileTest, TemporaryNamesUseRavbTmp) {
    setenv("RAVB_TMP", m_dir.c_str(), 1);
    CMString dir = io_getTempDirectory();
    EXPECT_STREQ(dir.c_str(), m_dir.c_str());
    CMString name = IOFile::ioMakeTempName(dir.c_str(), "rb");
    EXPECT_EQ(std::string(name.c_str()).rfind(m_dir + "/rb", 0), 0u);
    EXPECT_EQ(access(name.c_str(), F_OK), 0);
    unsetenv("RAVB_TMP");
}

// Full names take out "." and ".." steps and repeated separators of either kind;
// relative names start from the working directory, and inside a working-directory
// scope from the directory as it was when the scope first needed it.
TEST_F(IOFileTest, FullPathNames) {
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    const struct {
        const char* name;
        std::string full;
    } cases[] = {
        {"/a/b/c.obj", "/a/b/c.obj"},
        {"/a//b/./c.obj", "/a/b/c.obj"},
        {"\\a\\b\\..\\c.obj", "/a/c.obj"},
        {"/a/b/../../../c.obj", "/c.obj"},
        {"/..", "/"},
        {"/a/.../c", "/a/.../c"},
        {"/a/b/", "/a/b"},
        {"m.obj", here + "/m.obj"},
        {"./d\\..//m.obj", here + "/m.obj"},
        {"", here},
    };
    for (const auto& c : cases) {
        CMString full;
        EXPECT_TRUE(getFullPathName(CMString(c.name), full)) << c.name;
        EXPECT_EQ(std::string(full.c_str()), c.full) << c.name;
    }
    ASSERT_EQ(system("mkdir sub"), 0);
    CMString full;
    {
        IOWorkingDirectoryScope scope;
        ASSERT_TRUE(getFullPathName(CMString("m.obj"), full));
        EXPECT_EQ(std::string(full.c_str()), here + "/m.obj");
        ASSERT_EQ(chdir("sub"), 0);  // not allowed inside a scope: the first reading stays
        ASSERT_TRUE(getFullPathName(CMString("m.obj"), full));
        EXPECT_EQ(std::string(full.c_str()), here + "/m.obj");
    }
    ASSERT_TRUE(getFullPathName(CMString("m.obj"), full));
    EXPECT_EQ(std::string(full.c_str()), here + "/sub/m.obj");
    {
        IOWorkingDirectoryScope scope;  // a new scope reads the directory again
        ASSERT_EQ(chdir(".."), 0);
        ASSERT_TRUE(getFullPathName(CMString("m.obj"), full));
        EXPECT_EQ(std::string(full.c_str()), here + "/m.obj");
    }
}

TEST_F(IOFileTest, ReadSizeOfFilesAndOfOtherStreams) {
    write("five.obj", "12345");
    IOFile f;
    ASSERT_TRUE(f.ioOpen(path("five.obj").c_str(), "rb"));
    EXPECT_EQ(f.ioGetReadSize(), 5);
    char bytes[8] = {};
    EXPECT_EQ(f.ioRead(bytes, 5), 5u);  // the size is read without moving from the start
    EXPECT_STREQ(bytes, "12345");
    f.ioClose();
    ASSERT_EQ(system(("mkfifo '" + path("pipe.obj") + "'").c_str()), 0);
    ASSERT_TRUE(f.ioOpen(path("pipe.obj").c_str(), "r+b"));  // r+ opens a pipe without a writer
    EXPECT_EQ(f.ioGetReadSize(), -1);  // a pipe has no size: as ioGetSize finds it
    f.ioClose();
}
