// Test helper shared by the end-to-end suites: writes and reads .cmn records
// and message files as the phases leave them, and runs a program under a
// check of its exit status, an address-space limit or a signal.
//
//   kxtest_cmn make OUT item...          a record with the toolchain's version
//                                        and copyright texts and source "a.c";
//                                        like the option processor's, it serves
//                                        one compilation: borvelkx writes the
//                                        unit's code size into it, and a later
//                                        run of a larger unit on the same record
//                                        stops with "P section size error"
//   kxtest_cmn source OUT SOURCE item... a compilation of SOURCE as the option
//                                        processor leaves it: the intermediate
//                                        files share OUT's stem, optimize=1
//   kxtest_cmn edit FILE item...         applies items to an existing record
//   kxtest_cmn show FILE field...        prints fields of a record (the section
//                                        and TBR lists as number:name pairs; the
//                                        pseudo-field section_align as
//                                        number:P/C/D/B alignment bytes)
//   kxtest_cmn messages MESSAGE-FILE     lists the numbers of a message file
//   kxtest_cmn cif FILE LANGUAGE         a unit file header of that language
//   kxtest_cmn status CODE PROGRAM ARGS...  fails unless PROGRAM ends with CODE
//   kxtest_cmn memlimit MEGABYTES PROGRAM ARGS...
//       runs PROGRAM with that address-space limit; a sanitizer build, which
//       cannot start under such a limit, runs without it (the test then gives
//       the sanitizer's allocator its own limit through ASAN_OPTIONS)
//   kxtest_cmn signal NAME CODE PROGRAM ARGS...
//       starts PROGRAM, waits for its first line of output, sends it the signal
//       INT or SEGV and fails unless it then ends with CODE
//
// Items of make and source:
//   <field>=<value>        any integer or string field of the record by name
//                          (numbers in C notation; "-" leaves a string unset;
//                          include_dir= and macro= append to their lists)
//   cpp.<field>=<value>    a field of the C++ record (see kCppFields)
//   file=<n>,<name>        an entry of the file-number list
//   section=<kind>,<name>,<P>,<C>,<D>,<B>[,<C$1>,<D$1>,<B$1>,<C$2>,<D$2>,<B$2>]
//   align=<number>,<P>,<C>,<D>,<B>   the alignment bytes of the section entry
//                          with that number (which must exist)
//   tbr=<kind>,<name>,<data size>
//   change=<first>,<last>,<level>[,<outside level>]   (sets change_message)
//   nomessage=<first>,<last>
//   inline=<source>,<unit file>   (inline=<n> alone: the inline switch)
//   msg=<number>,<line>,<file number>[,<insertion>]  appended to the record's
//                          message file
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmn/cmnfile.h"
#include "cmn/cominf.h"
#include "cmn/message.h"
#include "cmn/product.h"

namespace {

std::vector<std::string> split(const std::string &s) {
  std::vector<std::string> parts;
  size_t pos = 0;
  for (;;) {
    size_t comma = s.find(',', pos);
    parts.push_back(s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) return parts;
    pos = comma + 1;
  }
}

long num(const std::string &s) { return std::strtol(s.c_str(), nullptr, 0); }

[[noreturn]] void bad_item(const std::string &item) {
  std::fprintf(stderr, "kxtest_cmn: bad item %s\n", item.c_str());
  std::exit(2);
}

struct CppField {
  const char *name;
  char *CominfCpp::*text;
  uint8_t CominfCpp::*byte;
};
const CppField kCppFields[] = {
    {"preprocess_only", nullptr, &CominfCpp::preprocess_only},
    {"debug_work_file", &CominfCpp::debug_work_file, nullptr},
    {"ic_file", &CominfCpp::ic_file, nullptr},
    {"els_file", &CominfCpp::els_file, nullptr},
    {"eds_file", &CominfCpp::eds_file, nullptr},
    {"ti_file", &CominfCpp::ti_file, nullptr},
    {"ii_file", &CominfCpp::ii_file, nullptr},
    {"pi_file", &CominfCpp::pi_file, nullptr},
    {"td_file", &CominfCpp::td_file, nullptr},
};

void set_field(COMINF *r, const std::string &key, const std::string &value, const std::string &item) {
  if (key.rfind("cpp.", 0) == 0) {
    for (const CppField &f : kCppFields)
      if (key.substr(4) == f.name) {
        if (f.text) r->cpp->*f.text = Cominf_StrDup(value.c_str());
        else r->cpp->*f.byte = static_cast<uint8_t>(num(value));
        return;
      }
    bad_item(item);
  }
  if (key == "include_dir") {
    Cominf_AppendString(&r->include_dir, value.c_str());
    return;
  }
  if (key == "macro") {
    Cominf_AppendString(&r->macro, value.c_str());
    return;
  }
  if (!Cominf_SetField(r, key.c_str(), value.c_str())) bad_item(item);
}

template <typename Node> Node *append(Node **list) {
  Node *n = static_cast<Node *>(std::calloc(1, sizeof(Node)));
  while (*list) list = &(*list)->next;
  return *list = n;
}

// Applies the items to the record; message items are written to the record's
// message file once all fields are set.
int apply_items(COMINF *r, int count, char **items) {
  std::vector<MessageRecord> messages;
  for (int i = 0; i < count; ++i) {
    std::string item = items[i];
    size_t eq = item.find('=');
    if (eq == std::string::npos) bad_item(item);
    std::string key = item.substr(0, eq), value = item.substr(eq + 1);
    std::vector<std::string> p = split(value);
    if (key == "file" && p.size() == 2) {
      Cominf_AppendFileNo(&r->file_name_no_list, static_cast<int16_t>(num(p[0])), p[1].c_str());
    } else if (key == "section" && (p.size() == 6 || p.size() == 12)) {
      CominfSection *s = append(&r->section_name_list);
      s->number = static_cast<int32_t>(num(p[0]));
      if (!p[1].empty()) s->name = Cominf_StrDup(p[1].c_str());
      s->name_length = static_cast<int16_t>(p[1].size());
      for (int k = 0; k < 4; ++k) s->size[k] = static_cast<int32_t>(num(p[2 + k]));
      if (p.size() == 12)
        for (int k = 1; k < 4; ++k) {
          s->second[k] = static_cast<int32_t>(num(p[5 + k]));
          s->third[k] = static_cast<int32_t>(num(p[8 + k]));
        }
      ++r->section_name_num;
    } else if (key == "align" && p.size() == 5) {
      CominfSection *s = r->section_name_list;
      while (s && s->number != static_cast<int32_t>(num(p[0]))) s = s->next;
      if (!s) bad_item(item);
      for (int k = 0; k < 4; ++k) s->align[k] = static_cast<uint8_t>(num(p[1 + k]));
    } else if (key == "tbr" && p.size() == 3) {
      CominfTbr *t = append(&r->tbr_list);
      t->kind = static_cast<int32_t>(num(p[0]));
      if (!p[1].empty()) t->text = Cominf_StrDup(p[1].c_str());
      t->length = static_cast<int16_t>(p[1].size());
      t->zero[0] = static_cast<uint32_t>(num(p[2]));
    } else if (key == "change" && (p.size() == 3 || p.size() == 4)) {
      r->change_message = 1;
      Cominf_AppendChangeMessage(&r->change_message_list, static_cast<int32_t>(num(p[0])),
                                 static_cast<int32_t>(num(p[1])), static_cast<uint16_t>(num(p[2])),
                                 static_cast<uint16_t>(p.size() == 4 ? num(p[3]) : 0));
    } else if (key == "nomessage" && p.size() == 2) {
      Cominf_AppendRange(&r->nomessage, static_cast<int32_t>(num(p[0])), static_cast<int32_t>(num(p[1])));
    } else if (key == "inline" && p.size() == 2) {
      CominfFileInline *e = append(&r->file_inline);
      e->name = Cominf_StrDup(p[0].c_str());
      e->second = Cominf_StrDup(p[1].c_str());
    } else if (key == "inline" && p.size() == 1) {
      set_field(r, key, value, item);
    } else if (key == "msg" && p.size() >= 3) {
      MessageRecord m{};
      m.number = static_cast<uint16_t>(num(p[0]));
      m.line = static_cast<int32_t>(num(p[1]));
      m.file_number = static_cast<uint16_t>(num(p[2]));
      if (p.size() > 3) {
        // The insertion may hold commas; it runs to the end of the item.
        std::string text = value.substr(value.find(',', value.find(',', value.find(',') + 1) + 1) + 1);
        m.text.assign(text.c_str(), text.size() + 1);
      }
      messages.push_back(m);
    } else if (key == "file" || key == "section" || key == "align" || key == "tbr" || key == "change" || key == "nomessage" ||
               key == "inline" || key == "msg") {
      bad_item(item);
    } else {
      set_field(r, key, value, item);
    }
  }
  if (!messages.empty()) {
    FILE *f = r->message_file_name ? std::fopen(r->message_file_name, "ab") : nullptr;
    if (!f) bad_item("msg (no message_file_name)");
    for (const MessageRecord &m : messages)
      if (Msg_WriteRecord(f, m) != 0) return 1;
    if (std::fclose(f) != 0) return 1;
  }
  return 0;
}

COMINF *new_record() {
  COMINF *r = Cominf_New();
  r->version = Cominf_StrDup(CMN_VERSION_TEXT);
  r->copyright = Cominf_StrDup(CMN_COPYRIGHT_TEXT);
  r->logo = 1;
  std::snprintf(r->compile_start_time, sizeof r->compile_start_time, "%s", " 5-Jan-2026 12:34:56");
  return r;
}

// The record of one compilation of `source`: every intermediate file is
// named after the stem of `out`.
COMINF *source_record(const std::string &out, const char *source) {
  std::string stem = out.size() > 4 && out.compare(out.size() - 4, 4, ".cmn") == 0 ? out.substr(0, out.size() - 4) : out;
  COMINF *r = new_record();
  r->filename = Cominf_StrDup(source);
  r->optimize = 1;
  r->object_code = 1;
  r->language = 2;  // no double-byte character code
  r->stack_size = -1;
  struct {
    char *COMINF::*field;
    const char *suffix;
  } const names[] = {
      {&COMINF::message_file_name, ".msg"}, {&COMINF::il_file_name_frt, ".ila"},
      {&COMINF::symbol_file_name, ".sym"},  {&COMINF::switch_file_name, ".swi"},
      {&COMINF::initial_file_name, ".int"}, {&COMINF::debug_file_name_1, ".db1"},
      {&COMINF::asm_source_file, ".asl"},   {&COMINF::unit_file_name, ".cif"},
      {&COMINF::blk_file_name, ".blk"},     {&COMINF::list_file_name, ".lis"},
      {&COMINF::object_list_file, ".obl"},  {&COMINF::dwarf_info_file, ".dwf"},
  };
  for (const auto &n : names) r->*n.field = Cominf_StrDup((stem + n.suffix).c_str());
  return r;
}

/* True when the program found in PATH carries the address sanitizer. */
bool is_sanitizer_build(const char *program) {
  std::string path;
  if (std::strchr(program, '/')) {
    path = program;
  } else {
    const char *env = std::getenv("PATH");
    std::string dirs = env ? env : "";
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string candidate = dirs.substr(start, end - start) + "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) {
        path = candidate;
        break;
      }
      start = end + 1;
    }
  }
  FILE *f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string content;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
  std::fclose(f);
  return content.find("__asan_init") != std::string::npos;
}

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

int run_status(int expected, char **program) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    execvp(program[0], program);
    _exit(126);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  int code = exit_code(status);
  if (code != expected) {
    std::fprintf(stderr, "kxtest_cmn: %s ended with %d, expected %d\n", program[0], code, expected);
    return 1;
  }
  return 0;
}

int run_memlimit(long megabytes, char **program) {
  if (!is_sanitizer_build(program[0])) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(megabytes) << 20;
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  }
  execvp(program[0], program);
  return 126;
}

int run_signal(int sig, int expected, char **program) {
  int fds[2];
  if (pipe(fds) != 0) return 2;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    /* the test's own shell may have left the signal ignored */
    std::signal(sig, SIG_DFL);
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execvp(program[0], program);
    _exit(126);
  }
  close(fds[1]);
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') {
  }
  kill(pid, sig);
  /* drain the output until the program ends; give up after 20 seconds */
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  int status = 0;
  for (int waited = 0;; ++waited) {
    char buffer[4096];
    while (read(fds[0], buffer, sizeof buffer) > 0) {
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (waited == 20000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(1000);
  }
  int code = exit_code(status);
  if (code != expected) {
    std::fprintf(stderr, "kxtest_cmn: %s ended with %d, expected %d\n", program[0], code, expected);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kxtest_cmn make|source|edit|show|messages|cif|status|memlimit|signal ...\n");
    return 2;
  }
  std::string command = argv[1];
  if (command == "make") {
    COMINF *r = new_record();
    r->filename = Cominf_StrDup("a.c");
    if (apply_items(r, argc - 3, argv + 3) != 0) return 1;
    return Cominf_Write(CMN_PHASE_DRIVER, argv[2]);
  }
  if (command == "source" && argc >= 4) {
    COMINF *r = source_record(argv[2], argv[3]);
    if (apply_items(r, argc - 4, argv + 4) != 0) return 1;
    return Cominf_Write(CMN_PHASE_DRIVER, argv[2]);
  }
  if (command == "edit" && argc >= 3) {
    COMINF *r = Cominf_Read(CMN_PHASE_DRIVER, argv[2]);
    if (apply_items(r, argc - 3, argv + 3) != 0) return 1;
    return Cominf_Write(CMN_PHASE_DRIVER, argv[2]);
  }
  if (command == "show") {
    COMINF *r = Cominf_Read(CMN_PHASE_DRIVER, argv[2]);
    for (int i = 3; i < argc; ++i) {
      if (std::string(argv[i]) == "section_align") {
        std::printf("section_align=");
        for (const CominfSection *s = r->section_name_list; s; s = s->next)
          std::printf("%s%d:%u/%u/%u/%u", s == r->section_name_list ? "" : " ", s->number, s->align[0], s->align[1],
                      s->align[2], s->align[3]);
        std::printf("\n");
        continue;
      }
      const CominfField *f = Cominf_FindField(argv[i]);
      if (!f) return 2;
      if (f->kind == CF_LIST && f->member == offsetof(COMINF, section_name_list)) {
        // number:name of each section, in list order
        std::printf("%s=", argv[i]);
        for (const CominfSection *s = r->section_name_list; s; s = s->next)
          std::printf("%s%d:%s", s == r->section_name_list ? "" : " ", s->number, s->name ? s->name : "");
        std::printf("\n");
      } else if (std::string(argv[i]) == "tbr_list") {
        // number:name of each TBR section, in list order
        std::printf("%s=", argv[i]);
        for (const CominfTbr *t = r->tbr_list; t; t = t->next)
          std::printf("%s%d:%s", t == r->tbr_list ? "" : " ", t->kind, t->text ? t->text : "");
        std::printf("\n");
      } else if (std::string(argv[i]) == "switch_table_list") {
        // number:offset of each switch table, head first
        std::printf("%s=", argv[i]);
        for (const CominfSwitchTable *s = r->switch_table_list; s; s = s->next)
          std::printf("%s%d:%d", s == r->switch_table_list ? "" : ",", s->number, s->offset);
        std::printf("\n");
      } else if (std::string(argv[i]) == "inline_offset_list" || std::string(argv[i]) == "inline_asm_offset_list") {
        // offset:value:flags:symbol of each record, in list order
        const CominfInlineOffset *head =
            std::string(argv[i]) == "inline_offset_list" ? r->inline_offset_list : r->inline_asm_offset_list;
        std::printf("%s=", argv[i]);
        for (const CominfInlineOffset *s = head; s; s = s->next)
          std::printf("%s%d:%d:%u:%d", s == head ? "" : ",", s->offset, s->second, s->flags, s->symbol);
        std::printf("\n");
      } else if (f->kind == CF_STRING) {
        const char *s = *static_cast<char *const *>(Cominf_FieldAddress(r, *f));
        std::printf("%s=%s\n", argv[i], s ? s : "(none)");
      } else {
        std::printf("%s=%lld\n", argv[i], static_cast<long long>(Cominf_FieldValue(r, *f)));
      }
    }
    return 0;
  }
  if (command == "messages") {
    FILE *f = std::fopen(argv[2], "rb");
    if (!f) return 0;
    MessageRecord m;
    while (Msg_ReadRecord(f, &m) == 1) std::printf("message %u\n", m.number);
    std::fclose(f);
    return 0;
  }
  if (command == "cif" && argc >= 4) {
    FILE *f = std::fopen(argv[2], "wb");
    if (!f) return 2;
    unsigned language = static_cast<unsigned>(std::atoi(argv[3]));
    unsigned char header[24] = {0, 0, static_cast<unsigned char>(language), static_cast<unsigned char>(language >> 8)};
    std::fwrite(header, 1, sizeof header, f);
    return std::fclose(f) == 0 ? 0 : 2;
  }
  if (command == "status" && argc >= 4) return run_status(std::atoi(argv[2]), argv + 3);
  if (command == "memlimit" && argc >= 4) return run_memlimit(std::atol(argv[2]), argv + 3);
  if (command == "signal" && argc >= 5)
    return run_signal(std::string(argv[2]) == "INT" ? SIGINT : SIGSEGV, std::atoi(argv[3]), argv + 4);
  std::fprintf(stderr, "kxtest_cmn: unknown command %s\n", command.c_str());
  return 2;
}
