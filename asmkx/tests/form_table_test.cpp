// Checks every instruction form against an independent table of expected
// words (form_words.txt): each statement assembles to its word in big- and
// little-endian objects on every model that has it and is refused on every
// model that has none of its forms.  Where a later form gives the same
// statement as an earlier one on a model, the earlier one must win and the
// later one is reported as shadowed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asmkx.h"
#include "instr.h"

using namespace asmkx;

namespace {

const char* const kModelNames[] = {"kxa", "kxb", "kxd", "kxdsp", "kxe", "kxbf", "kxddsp", "kxmfpu", "kxgldsp",
                                   "kxg", "kxgl", "kxm"};

struct Target {
  std::string model;   // -cpu= value
  std::string option;  // "", "PRIVATE" or "EMULATION"
  bool operator<(const Target& o) const { return model < o.model || (model == o.model && option < o.option); }
  std::string label() const { return option.empty() ? model : model + "+" + option; }
};

struct Line {
  int form = 0;
  std::vector<uint8_t> word;
  std::string statement;
  std::vector<Target> targets;
  std::string note;
};

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::vector<Line> readTable() {
  std::ifstream in(KX_FORM_WORDS);
  EXPECT_TRUE(in) << "cannot read " << KX_FORM_WORDS;
  std::vector<Line> out;
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::vector<std::string> f;
    size_t p = 0;
    for (;;) {
      size_t e = text.find(" | ", p);
      f.push_back(trimmed(text.substr(p, e == std::string::npos ? std::string::npos : e - p)));
      if (e == std::string::npos) break;
      p = e + 3;
    }
    if (f.size() < 4) {
      ADD_FAILURE() << "bad table line: " << text;
      continue;
    }
    Line l;
    l.form = std::stoi(f[0]);
    for (size_t i = 0; i + 1 < f[1].size(); i += 2) l.word.push_back(uint8_t(std::stoul(f[1].substr(i, 2), nullptr, 16)));
    l.statement = f[2];
    std::istringstream ms(f[3]);
    std::string m;
    while (ms >> m) {
      if (m == "-") continue;
      size_t plus = m.find('+');
      Target t{m.substr(0, plus), ""};
      if (plus != std::string::npos)
        for (char c : m.substr(plus + 1)) t.option += char(std::toupper((unsigned char)c));
      l.targets.push_back(t);
    }
    if (f.size() > 4) l.note = f[4];
    out.push_back(l);
  }
  return out;
}

std::string hex(const uint8_t* b, size_t n) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < n; i++) {
    std::snprintf(buf, sizeof buf, "%02X", b[i]);
    s += buf;
  }
  return s;
}

std::string sourceFor(const std::string& statement) {
  return " .SECTION P,CODE,ALIGN=4\n " + statement + "\n .ORG 16\nT: .DATA.L 0\n .END\n";
}

BufferResult assemble(const std::string& statement, const Target& t, bool little) {
  std::vector<std::string> o{"-cpu=" + t.model, little ? "-endian=little" : "-endian=big"};
  if (!t.option.empty()) o.push_back("-" + t.option);
  return As_runBuffer(sourceFor(statement), o);
}

}  // namespace

TEST(FormTable, EveryStatementAssemblesToItsWord) {
  std::vector<Line> table = readTable();
  ASSERT_FALSE(table.empty());
  // statements in table order, each with its lines
  std::vector<std::string> order;
  std::map<std::string, std::vector<const Line*>> byStatement;
  for (const Line& l : table) {
    if (!l.note.empty() && l.note != "extended") continue;  // literal pools are tested apart
    if (!byStatement.count(l.statement)) order.push_back(l.statement);
    byStatement[l.statement].push_back(&l);
  }
  // a model that has a form of the same mnemonic and operands under another
  // size suffix accepts the statement too: such models are not asked to refuse
  auto withoutSize = [](const std::string& st) {
    size_t blank = st.find(' ');
    std::string op = st.substr(0, blank), rest = blank == std::string::npos ? "" : st.substr(blank);
    size_t dot = op.find('.');
    return (dot == std::string::npos ? op : op.substr(0, dot)) + rest;
  };
  std::map<std::string, std::set<std::string>> modelsOf;
  for (const Line& l : table)
    if (l.note.empty() || l.note == "extended")
      for (const Target& t : l.targets)
        if (t.option.empty()) modelsOf[withoutSize(l.statement)].insert(t.model);
  // shadowed forms: "form N (statement) is shadowed by form M on" -> the models
  std::map<std::string, std::string> shadowed;
  std::vector<std::string> shadowOrder;
  int checked = 0, refused = 0;
  for (const std::string& st : order) {
    const auto& lines = byStatement[st];
    // the first line of each target decides its word; later ones are shadowed there
    std::map<Target, const Line*> want;
    for (const Line* l : lines)
      for (const Target& t : l->targets) {
        auto it = want.find(t);
        if (it == want.end()) {
          want[t] = l;
        } else {
          char buf[256];
          std::snprintf(buf, sizeof buf, "form %d (%s) is shadowed by form %d on", l->form, st.c_str(),
                        it->second->form);
          if (!shadowed.count(buf)) shadowOrder.push_back(buf);
          shadowed[buf] += " " + t.label();
        }
      }
    for (const auto& [t, l] : want) {
      for (bool little : {false, true}) {
        std::vector<uint8_t> w = l->word;
        if (little)
          for (size_t i = 0; i + 1 < w.size(); i += 2) std::swap(w[i], w[i + 1]);
        BufferResult r = assemble(st, t, little);
        bool ok = r.errors == 0 && r.code.size() >= w.size() && std::memcmp(r.code.data(), w.data(), w.size()) == 0;
        EXPECT_TRUE(ok) << t.label() << (little ? " little" : " big") << ": " << st << " (form " << l->form << ") -> "
                        << hex(r.code.data(), std::min(r.code.size(), w.size())) << " want " << hex(w.data(), w.size())
                        << "\n" << r.output;
        checked++;
      }
    }
    // models that have none of the statement's forms without an option refuse it
    for (const char* model : kModelNames) {
      if (want.count(Target{model, ""}) || modelsOf[withoutSize(st)].count(model)) continue;
      BufferResult r = assemble(st, Target{model, ""}, false);
      EXPECT_GT(r.errors, 0u) << model << ": " << st << " should be refused\n" << r.output;
      refused++;
    }
  }
  std::printf("%d encodings checked, %d refusals, %zu shadowed:\n", checked, refused, shadowed.size());
  for (auto& s : shadowOrder) std::printf("  %s%s\n", s.c_str(), shadowed[s].c_str());
}

TEST(FormTable, TableHoldsEveryFormOfTheAssembler) {
  std::vector<Line> table = readTable();
  std::set<int> forms, forms32;
  for (const Line& l : table) {
    forms.insert(l.form);
    if (l.word.size() == 4) forms32.insert(l.form);
  }
  const auto& own = Tb_forms();
  size_t own32 = 0;
  for (auto& f : own) own32 += f.len == 4;
  EXPECT_EQ(forms.size(), own.size());
  EXPECT_EQ(forms32.size(), own32);
  // the forms are numbered 1..n without a gap
  ASSERT_FALSE(forms.empty());
  EXPECT_EQ(*forms.begin(), 1);
  EXPECT_EQ(size_t(*forms.rbegin()), forms.size());
}
