// In-process fixture of the front-end tests: a record in memory, a source in
// a temporary folder, messages collected instead of written.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "frt/lexer.h"

struct FeMsg {
  int no;
  int line;
  std::string ins;
};

inline std::vector<FeMsg>& fe_msgs() {
  static std::vector<FeMsg> v;
  return v;
}

inline void fe_test_hook(const char*, int32_t line, int no, const char* ins) {
  fe_msgs().push_back(FeMsg{no, line, ins ? ins : ""});
}

// A fatal end of the front end, thrown back to the test through
// frt_exit_hook instead of ending the process.
struct FeExit : std::runtime_error {
  int level;
  explicit FeExit(int l) : std::runtime_error("exit"), level(l) {}
};
inline void fe_test_exit(int level) { throw FeExit(level); }

struct FeTok {
  Token t;
  std::string text;
};

class FeRun {
 public:
  explicit FeRun(const std::string& src, std::function<void(FeCominf&)> cfg = {},
                 std::vector<std::pair<std::string, std::string>> files = {}) {
    frt_release();  // what an earlier run in this process left behind
    char tmpl[] = "/tmp/frt_testXXXXXX";
    dir_ = mkdtemp(tmpl);
    write(dir_ + "/t.c", src);
    for (auto& f : files) write(dir_ + "/" + f.first, f.second);
    auto* c = new FeCominf();
    c->filename = dir_ + "/t.c";
    c->include_dir.push_back(dir_ + "/inc/");
    c->compile_start_time = " 5-Jan-2026 12:34:56";
    if (cfg) cfg(*c);
    fe_cominf = c;
    fe_msg_hook = fe_test_hook;
    fe_msgs().clear();
    lx_pp_only = false;
    frt_lexer_setup();
  }
  ~FeRun() {
    frt_release();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::vector<FeTok> tokens() {
    std::vector<FeTok> out;
    for (int guard = 0; guard < 10000000; ++guard) {
      get_tk();
      if (wd->wdeof) break;
      FeTok k{*wd, std::string(wd->wdtext ? wd->wdtext : "", wd->wdtext ? (size_t)wd->wdlen : 0)};
      if (k.t.conc == 4 && !k.text.empty()) k.text.pop_back();  // the terminator
      tok_release(wd);
      k.t.wdtext = nullptr;
      out.push_back(k);
    }
    return out;
  }
  // Spellings joined by one blank (strings show their processed bytes in quotes).
  std::string text() {
    std::string s;
    for (auto& k : tokens()) {
      if (!s.empty()) s += ' ';
      s += k.t.conc == 4 ? "\"" + k.text + "\"" : k.text;
    }
    return s;
  }
  std::vector<int> msg_numbers() const {
    std::vector<int> v;
    for (auto& m : fe_msgs()) v.push_back(m.no);
    return v;
  }
  const std::string& dir() const { return dir_; }

 private:
  static void write(const std::string& path, const std::string& text) {
    std::string d = path.substr(0, path.rfind('/'));
    std::error_code ec;
    std::filesystem::create_directories(d, ec);
    FILE* fp = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), fp);
    fclose(fp);
  }
  std::string dir_;
};
