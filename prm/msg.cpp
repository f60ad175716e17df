// kxcprm's own messages: a small built-in table instead of the message
// catalogue, since the option processor runs before any catalogue-reading
// program.  A line names the source (when known), "(0) : C", the number and
// the text; fatal levels end the run through prm_exit.
#include <cstdio>
#include <cstring>

#include "cmn/fileio.h"
#include "cmn/message.h"
#include "prm/prm.h"

namespace {

struct PrmMessage {
  int number;
  int level;
  const char *text;
  bool append_word;
};

const PrmMessage kMessages[] = {
    {1300, 2, " (W) Command parameter specified twice\n", false},
    {1301, 2, " (W) \"%s\" option ignored\n", false},
    {1302, 2, " (W) \"%s\" option ignored\n", false},
    {1304, 2, " (W) \"%s\" is interpreted as \"%s\"\n", false},
    {1308, 2, " (W) Duplicate number specified in option \"change_message\" : \"%s\"\n", false},
    {1309, 2, " (W) Section name \"%s\" specified\n", false},
    {1310, 2, " (W) \"%s\" option ignored\n", false},
    {1311, 2, " (W) \"%s\" option ignored\n", false},
    {1312, 2, " (W) \"%s\" option ignored\n", false},
    {1313, 2, " (W) \"%s\" option ignored\n", false},
    {1315, 2, " (W) File_inline \"%s\" ignored by same file as source file\n", false},
    {1340, 2, " (W) \"%s\" option ignored\n", false},
    {2021, 3, " (E) Invalid number specified in option \"change_message\" : \"%s\"\n", false},
    {2022, 3, " (E) Error level message cannot be changed : \"change_message\"\n", false},
    {2710, 3, " (E) Section name too long\n", false},
    {3019, 4, " (F) Cannot open source file ", true},
    {3021, 4, " (F) Memory overflow\n", false},
    {3025, 4, " (F) Source file not found\n", false},
    {3300, 4, nullptr, false},  // 3300 to 3304: the shared internal-file texts
    {3301, 4, nullptr, false},
    {3302, 4, nullptr, false},
    {3303, 4, nullptr, false},
    {3304, 4, nullptr, false},
    {3305, 4, " (F) Invalid command parameter ", true},
    {3306, 6, " (F) Interrupt in compilation\n", false},
    {3307, 4, " (F) Compiler version mismatch\n", false},
    {3308, 4, " (F) Cannot create file ", true},
    {3321, 4, " (F) Illegal environment variable\n", false},
    {3323, 4, " (F) SOURCE_DATE_EPOCH is not a decimal number of seconds\n", false},
    {3999, 4, " (F) Not supported option ", true},
    {4000, 5, " Internal error\n", false},
};

bool g_pending_newline = true;

const PrmMessage *find(int number) {
  for (const PrmMessage &m : kMessages)
    if (m.number == number) return &m;
  return nullptr;
}

// Output stream: the -extra=temp file of the current source, else stdout.
FILE *open_output(int &number) {
  const COMINF *r = Prm.source ? Prm.source : nullptr;
  if (r && r->extra_option_t && *r->extra_option_t) {
    FILE *f = File_Open(r->extra_option_t, "a");
    if (f) return f;
    number = 3300;
  }
  return stdout;
}

std::string current_word(const std::string *given) {
  if (given) return *given;
  return prm_currentword();
}

}  // namespace

void prm_msg_setpending(bool pending) { g_pending_newline = pending; }

static void emit(int number, const std::string *word, const char *second = "kxd") {
  FILE *out = open_output(number);
  const PrmMessage *m = find(number);
  const COMINF *r = Prm.source ? Prm.source : Prm.global;
  if (!m && number / 1000 != 4) {
    if (number == -1) std::fputs("Object not created\n", out);
    if (out != stdout) std::fclose(out);
    return;
  }
  if (g_pending_newline) {
    std::fputc('\n', out);
    g_pending_newline = false;
  }
  if (r && r->filename) std::fputs(r->filename, out);
  std::fputs("(0) : ", out);
  int level;
  if (!m) {
    std::fprintf(out, "%d Internal error\n", number);
    level = 5;
  } else {
    std::fprintf(out, "C%d", number);
    std::string w = current_word(word);
    // The messages of one file or environment variable name it after the
    // text, in double quotation marks, when the caller knows it.
    const bool names_object = word && !word->empty() && ((number >= 3300 && number <= 3304) || number == 3321);
    if (names_object) {
      std::string text = m->text ? m->text : std::string(" ") + Msg_InternalFileText(number);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      std::fprintf(out, "%s \"%s\"\n", text.c_str(), word->c_str());
    } else if (!m->text) {
      std::fprintf(out, " %s", Msg_InternalFileText(number));
    } else if (std::strstr(m->text, "%s")) {
      if (number == 1304) std::fprintf(out, m->text, w.c_str(), second);
      else std::fprintf(out, m->text, w.c_str());
    } else {
      std::fputs(m->text, out);
    }
    if (m->append_word) {
      if (!w.empty()) std::fprintf(out, "\"%s\"\n", w.c_str());
      else std::fputc('\n', out);
    }
    level = m->level;
  }
  std::fflush(out);
  if (out != stdout) std::fclose(out);
  if (level == 2) {
    prm_countwarning();
    if (Prm.bound) Prm.bound->warning++;
    return;
  }
  if (level >= 3 && level <= 5) {
    Prm.saved_level = level;
    prm_exit(0);
  }
}

void prm_msg(int number) { emit(number, nullptr); }
void prm_msg(int number, const std::string &word) { emit(number, &word); }
void prm_msg(int number, const std::string &word, const char *second) { emit(number, &word, second); }
