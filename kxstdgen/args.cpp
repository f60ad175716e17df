// The command line: expansion of subcommand files, keyword matching and the
// generator's own options.  Every other option is a compiler option that is
// handed on to each member compilation.
#include <cctype>
#include <cstring>

#include "kxstdgen.h"
#include "platform/fs.h"

struct KeywordEntry {
  int16_t minimum;      // fewest characters that select the keyword
  int16_t significant;  // most characters compared; 0 ends the table
  const char *name;
  bool value;           // takes a value after "="
  int (*handler)(const std::string &argument, const char *value);
};

namespace {

std::string lower(std::string text) {
  for (char &c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

int invalid(const std::string &argument) {
  lg_msg(3305, 0, argument.c_str());
  return -1;
}

int lg_opt_head(const std::string &argument, const char *value) {
  Lg.head_given = true;
  for (bool &g : Lg.groups)
    g = false;
  std::string list = lower(value);
  if (list.empty())
    return invalid(argument);
  size_t start = 0;
  while (start < list.size()) {
    size_t comma = list.find(',', start);
    std::string word = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (word.empty() || word.size() > 11)
      return invalid(argument);
    bool known = false;
    if (word == "all") {
      for (bool &g : Lg.groups)
        g = true;
      known = true;
    } else if (word == "runtime" || word == "stdarg") {
      known = true;
    } else {
      for (int i = 0; i < LG_GROUPS; ++i)
        if (word == lg_group_names[i]) {
          Lg.groups[i] = true;
          known = true;
        }
    }
    if (!known)
      return invalid(argument);
    if (comma == std::string::npos)
      break;
    start = comma + 1;  // a comma at the very end is allowed
  }
  return 0;
}

int lg_opt_output(const std::string &argument, const char *value) {
  if (*value == '\0')
    return invalid(argument);
  // The name keeps the letter case of the command line: take it from the
  // same place of the second list.
  Lg.output_name = value;
  return 0;
}

int lg_opt_reent(const std::string &, const char *) {
  Lg.reent = true;
  return 0;
}

int lg_opt_nofloat(const std::string &, const char *) {
  Lg.nofloat = true;
  return 0;
}

const KeywordEntry option_table[] = {
    {1, 4, "head", true, lg_opt_head},
    {4, 6, "output", true, lg_opt_output},
    {3, 5, "reent", false, lg_opt_reent},
    {4, 7, "nofloat", false, lg_opt_nofloat},
    {0, 0, nullptr, false, nullptr},
};

const KeywordEntry subcommand_table[] = {
    {2, 4, "subcommand", true, nullptr},
    {2, 2, "ws", true, nullptr},
    {0, 0, nullptr, false, nullptr},
};

// Applies the option table to the expanded list from its second entry: false
// when a handler failed.  Values are taken from the list that keeps the
// letter case.
bool lg_option() {
  for (size_t i = 1; i < Lg.case_args.size(); ++i) {
    const std::string &arg = Lg.case_args[i];
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/'))
      break;
    int row;
    const char *after = lg_keyword(arg.c_str() + 1, option_table, row);
    if (after == nullptr)
      continue;  // a compiler option
    const KeywordEntry &e = option_table[row];
    const char *value = "";
    if (e.value)
      value = *after != '\0' ? after + 1 : after;
    if (e.handler(arg, value) != 0)
      return false;
  }
  return true;
}

}  // namespace

const char *const lg_group_names[LG_GROUPS] = {"ctype", "math", "mathf", "stdio", "stdlib",
                                               "string", "ios", "new", "complex", "cppstring"};

const char *lg_keyword(const char *text, const KeywordEntry *table, int &row) {
  size_t run = 0;
  while (std::isalnum(static_cast<unsigned char>(text[run])) && static_cast<unsigned char>(text[run]) < 0x80)
    ++run;
  if (run > 30)
    return nullptr;
  std::string word = lower(std::string(text, run));
  for (int i = 0; table[i].significant != 0; ++i) {
    size_t s = static_cast<size_t>(table[i].significant);
    size_t c = run;
    if (s >= 4 && run > s)
      c = s;
    if (c >= static_cast<size_t>(table[i].minimum) && c <= s &&
        std::strncmp(table[i].name, word.c_str(), c) == 0 && std::strlen(table[i].name) >= c) {
      row = i;
      return text + run;
    }
  }
  return nullptr;
}

std::vector<std::string> *lg_subcommand(const char *file_name) {
  Plat_FileContents contents;
  bool loaded = !Plat_IsDirectory(file_name) && contents.load(file_name);
  if (!loaded && !contents.opened()) {
    lg_msg(3324, 0, file_name);
    return nullptr;
  }
  if (!loaded) {
    lg_msg(3326, 0, nullptr);
    return nullptr;
  }
  std::string text(contents.data(), contents.size());
  text += '\n';
  auto *words = new std::vector<std::string>;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && blank(text[i]))
      ++i;
    if (i >= text.size())
      break;
    std::string word;
    bool quoted = false;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
        break;
      if (c == '"') {
        quoted = !quoted;
        continue;
      }
      if (!quoted && blank(c))
        break;
      word += c;
    }
    ++i;  // the character that ended the word is dropped
    words->push_back(word);
  }
  return words;
}

std::vector<std::string> *lg_expandargs(int argc, char **argv) {
  auto *list = new std::vector<std::string>;
  for (int i = 0; i < argc; ++i) {
    const char *arg = argv[i];
    int row;
    // The program name is never a subcommand option, even when its path
    // begins with "/sub" or "/ws".
    const char *after = i > 0 && (arg[0] == '-' || arg[0] == '/') ? lg_keyword(arg + 1, subcommand_table, row) : nullptr;
    if (after == nullptr) {
      list->push_back(arg);
      continue;
    }
    if (after[0] != '=' || after[1] == '\0') {
      lg_msg(3305, 0, arg);
      delete list;
      return nullptr;
    }
    std::vector<std::string> *words = lg_subcommand(after + 1);
    if (words == nullptr) {
      delete list;
      return nullptr;
    }
    list->insert(list->end(), words->begin(), words->end());
    delete words;
  }
  return list;
}

int lg_arguments(int argc, char **argv) {
  for (bool &g : Lg.groups)
    g = true;
  if (argc <= 1) {
    for (int i = 0; i < argc; ++i) {
      Lg.lower_args.push_back(argv[i]);
      Lg.case_args.push_back(argv[i]);
    }
    Lg.output_name = "stdlib.lib";
    return 0;
  }
  if (std::strncmp(argv[1], "-skip", 5) == 0)
    lg_exit(0);
  std::vector<std::string> *list = lg_expandargs(argc, argv);
  if (list == nullptr)
    return -1;
  for (size_t i = 1; i < list->size(); ++i)
    if ((*list)[i].empty() || (*list)[i][0] != '-') {
      lg_msg(3305, 0, (*list)[i].c_str());
      delete list;
      return -1;
    }
  // Both lists come from the one expansion, so their entries always stand at
  // the same places even if a subcommand file changes while the run reads it.
  Lg.lower_args = *list;
  Lg.case_args = *list;
  delete list;
  if (!lg_option())
    return -1;
  if (Lg.output_name.empty())
    Lg.output_name = "stdlib.lib";
  return 0;
}
