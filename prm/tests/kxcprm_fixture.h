// Test fixture of kxcprm: runs the real option processor on a command line
// through an argument-vector file, as the driver does, in a scratch folder
// that serves as KXC_TMP.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <fstream>
#include <string>
#include <vector>

#include "cmn/cmnfile.h"
#include "cmn/cominf.h"
#include "cmn/product.h"
#include "cnt/argvfile.h"
#include "platform/process.h"

namespace prmtest {

struct Field {
  const char *name;
  int64_t value;
};

struct Case {
  std::vector<std::string> args;  // user arguments; "a.c" is the source
  int status;                     // exit status of kxcprm
  std::vector<Field> fields;      // fields of the first .cmn record
};

inline std::string underscores(std::string s) {
  for (char &c : s)
    if (c == ' ') c = '_';
  return s;
}

class Kxcprm : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kxcprm_testXXXXXX";
    dir_ = mkdtemp(tmpl);
    std::ofstream(dir_ + "/a.c") << "int x;\n";
    std::ofstream(dir_ + "/b.c") << "int y;\n";
    setenv("KXC_TMP", (dir_ + "/").c_str(), 1);
    const char *bin = std::getenv("KX_BIN");
    bin_ = bin && *bin ? bin : KX_BIN_DIR;
    setenv("KXC_LIB", (bin_ + "/").c_str(), 1);
    unsetenv("KXCPU");
  }
  void TearDown() override {
    std::string cmd = "rm -rf " + dir_;
    (void)std::system(cmd.c_str());
  }
  // Runs kxcprm; returns its status and the .cmn names it listed.
  int Run(const std::vector<std::string> &args, std::vector<std::string> &cmns, bool cxx = false) {
    ArgVector v{bin_ + "/kxcprm", dir_ + "/list.stk", cxx ? "_kxcplusplus_" : "",
                underscores(CMN_VERSION_TEXT), underscores(CMN_COPYRIGHT_TEXT), " "};
    for (const std::string &a : args) v.push_back(a == "a.c" || a == "b.c" ? dir_ + "/" + a : Here(a));
    std::string prm = dir_ + "/args.prm";
    EXPECT_EQ(Argv_WriteFile(prm, v), 0);
    std::string out = dir_ + "/out.txt";
    std::string cmd = "cd " + dir_ + " && " + bin_ + "/kxcprm " + prm + " > " + out + " 2>/dev/null";
    int rc = std::system(cmd.c_str());
    std::ifstream list(dir_ + "/list.stk");
    std::string line;
    while (std::getline(list, line)) cmns.push_back(line);
    std::ifstream o(out);
    output_.assign(std::istreambuf_iterator<char>(o), std::istreambuf_iterator<char>());
    return WEXITSTATUS(rc);
  }
  // "@/" stands for the scratch folder.
  std::string Here(std::string text) const {
    for (size_t at; (at = text.find("@/")) != std::string::npos;) text.replace(at, 2, dir_ + "/");
    return text;
  }
  void Write(const std::string &name, const std::string &text) { std::ofstream(dir_ + "/" + name) << Here(text); }
  std::string Slurp(const std::string &path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string dir_, bin_, output_;
};

inline COMINF *ReadCmn(const std::string &path) { return Cominf_Read(CMN_PHASE_DRIVER, path.c_str()); }

// The texts of a string list, in order.
inline std::vector<std::string> Strings(const CominfString *n) {
  std::vector<std::string> out;
  for (; n; n = n->next) out.push_back(n->string);
  return out;
}

}  // namespace prmtest
