// Directories, the open check of the archive extractor, children with
// redirected standard streams, and the framework layer's strings and files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "platform/dir.h"
#include "platform/mfcstr.h"
#include "platform/redirect.h"

namespace {

// Gives each test a new directory of its own under /tmp, so fixed names such as "sub" or "in"
// cannot clash between tests or runs.
class HostDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kxplat_dirXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  // This runs even when the assertion in SetUp failed; root is then empty and rm gets no operand.
  void TearDown() override { std::system(("rm -rf " + root).c_str()); }
  std::string slurp(const std::string &path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string root;
};

TEST_F(HostDir, PrivateDirectoryIsOwnerOnly) {
  std::string dir = root + "/KXC0001";
  ASSERT_EQ(Plat_MakePrivateDirectory(dir.c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(Plat_MakePrivateDirectory(dir.c_str()), 1);                      // taken: try another name
  EXPECT_EQ(Plat_MakePrivateDirectory((root + "/none/KXC0002").c_str()), -1);  // no such parent
}

TEST_F(HostDir, MakeRemoveAndOpenCheck) {
  std::string sub = root + "/sub";
  EXPECT_EQ(Plat_MakeDirectory((root + "\\sub").c_str()), 0);  // either separator
  // The failure also shows that the backslash name above made this very directory and not an entry
  // with a backslash in its name.
  EXPECT_EQ(Plat_MakeDirectory(sub.c_str()), -1);               // present already
  EXPECT_EQ(Plat_OpenCheck(sub.c_str()), PLAT_OPEN_DENIED);
  std::ofstream(sub + "/f") << "x";
  EXPECT_EQ(Plat_OpenCheck((sub + "/f").c_str()), PLAT_OPEN_READABLE);
  EXPECT_EQ(Plat_OpenCheck((sub + "/none").c_str()), PLAT_OPEN_ABSENT);
  EXPECT_GE(Plat_ModifiedTime((sub + "/f").c_str()), 0);
  EXPECT_EQ(Plat_ModifiedTime((sub + "/none").c_str()), -1);
  EXPECT_EQ(Plat_RemoveDirectory(sub.c_str()), -1);  // not empty
  // The directory has to be emptied first, since the removal just above was refused because of
  // this file.
  std::remove((sub + "/f").c_str());
  EXPECT_EQ(Plat_RemoveDirectory((root + "\\sub").c_str()), 0);
}

TEST_F(HostDir, RedirectedChild) {
  std::string in = root + "/in", out = root + "/out", err = root + "/err";
  int status = 0;
  // The `in` file is created empty, so read meets the end of file at once and "empty" follows
  // "one" in the output; exit 7 gives a status that cannot be mistaken for plain success.
  EXPECT_EQ(Plat_RunRedirected({"sh", "-c", "echo one; echo two >&2; read x || echo empty; exit 7"}, in.c_str(),
                               out.c_str(), err.c_str(), status),
            PLAT_REDIRECT_OK);
  EXPECT_EQ(status, 7);
  EXPECT_EQ(slurp(out), "one\nempty\n");
  EXPECT_EQ(slurp(err), "two\n");
  // The slash in the name rules out a PATH search, and all three stream files can be created, so
  // only the start can fail.
  EXPECT_EQ(Plat_RunRedirected({root + "/nosuch"}, in.c_str(), out.c_str(), err.c_str(), status),
            PLAT_REDIRECT_START);
  // Here `in` opens and `out` fails for want of a parent directory, so the call returns before
  // "true" is started.
  EXPECT_EQ(Plat_RunRedirected({"true"}, in.c_str(), (root + "/no/dir").c_str(), err.c_str(), status),
            PLAT_REDIRECT_FILES);
}

TEST_F(HostDir, FrameworkStringsAndTextFile) {
  CString s = "Ab;COMMAND x %s";
  EXPECT_EQ(CString(s).MakeLower().str(), "ab;command x %s");
  EXPECT_EQ(s.Left(2).str(), "Ab");
  EXPECT_EQ(s.Left(99).str(), s.str());
  EXPECT_EQ(s.Mid(3, 7).str(), "COMMAND");
  EXPECT_EQ(s.Mid(99).str(), "");
  EXPECT_EQ(s.Find("%s"), 13);
  CString r = "a%sb%s";
  // The replacement contains the searched text; a count of 2 shows that inserted text is not
  // searched again.
  EXPECT_EQ(r.Replace("%s", "%s%s"), 2);
  EXPECT_EQ(r.str(), "a%s%sb%s%s");
  CString f;
  f.Format("\"%sravbind\" %d", "/bin/", 3);
  EXPECT_EQ(f.str(), "\"/bin/ravbind\" 3");

  // Binary mode keeps the bytes as written: a CRLF ending, a plain LF, an empty line and a last
  // line without an ending, each of which must come back as one bare string.
  std::ofstream(root + "/t.sub", std::ios::binary) << "one\r\ntwo\n\nlast";
  CStdioFile file;
  ASSERT_TRUE(file.Open((root + "/t.sub").c_str(), CStdioFile::modeRead | CStdioFile::typeText));
  std::vector<std::string> lines;
  CString line;
  while (file.ReadString(line))
    lines.push_back(line.str());
  EXPECT_FALSE(file.HadError());
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last"}));
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.Open(root.c_str(), CStdioFile::modeRead));
}

}  // namespace
