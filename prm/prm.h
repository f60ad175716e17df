// kxcprm, the option processor: shared declarations of its modules (run,
// messages, tokenizer and parser, option handlers, resolution, predefined
// macros, work-file names, C++ recompile files).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cmn/text.h"
#include "cmn/cominf.h"

// Two members of COMINF carry a trailing underscore (C++ keywords).
#define CMN_INLINE inline_
#define CMN_CASE case_

// ---- run state (run.cpp) ----
struct PrmState {
  bool cxx_mode = false;          // element 2 was _kxcplusplus_
  std::string list_file;          // element 1
  std::string list_stem;          // list-file stem (word 400)
  FILE *list_stream = nullptr;
  COMINF *global = nullptr;       // options before the first operand
  COMINF *source = nullptr;       // the current source's record
  COMINF *bound = nullptr;        // the record option targets are bound to
  std::string system_dir;         // KXC_LIB with a trailing separator
  int saved_level = 0;
  bool help_requested = false;
  bool banner_printed = false;
  // The user's arguments in command-line order; an argument that named a
  // subcommand file holds the file's text instead and is marked.
  struct Arg {
    std::string text;
    bool replaced = false;
  };
  std::vector<Arg> args;
  // {argument index, start offset} of every argument, for the check of -ws;
  // emptied once -ws has been checked.
  std::vector<std::pair<int, size_t>> arg_positions;
  std::vector<std::string> subcommand_files;  // file-name parts
  std::vector<std::string> recorded;          // recorded option and operand texts
  std::vector<std::string> echo_files;        // .esf files to write
  std::vector<std::string> file_inline_path;  // -file_inline_path directories
  int option_count = 0;
  std::string operand_suffix;     // suffix appended by prm_operand (or "")
  int operand_language = 0;       // language the operand's suffix gave (1 C++)
};
extern PrmState Prm;

[[noreturn]] void prm_exit(int request);
void prm_writecmn();

// ---- messages (msg.cpp) ----
// Prints a message of the built-in table and applies its level: returns for
// levels 2 and below, ends the run for 3 to 5.
void prm_msg(int number);
void prm_msg(int number, const std::string &word);
// 1304 with its second word ("is interpreted as").
void prm_msg(int number, const std::string &word, const char *second);
void prm_msg_setpending(bool pending);

// ---- tokenizer and parser (parse.cpp) ----
enum TokenKind { TK_END = 0, TK_WORD = 1, TK_SEP = 2 };
struct Token {
  TokenKind kind = TK_END;
  std::string text;   // as written
  std::string lower;  // lower-case copy used for matching
  size_t start = 0;
  int skipped = 0;
};
void prm_settext(const std::string &text);
const std::string &prm_text();
size_t prm_position();
Token &prm_token();
Token prm_next(int mode);
bool prm_tokens_remain();
void prm_options();
void prm_operand();
// The last value text matched by a checker and the number it parsed.
extern std::string Opt_Value;
extern int32_t Opt_Number;
// Names of the option words given so far in the run (newest first).
extern std::vector<std::string> Opt_GivenNames;
// Text of the sub-option word being processed (for rows whose value follows).
extern std::string Opt_SubText;
// Start offset of the option being processed.
extern size_t Opt_OptionStart;
std::string prm_currentword();
void prm_setposition(size_t position);
// Inserts a subcommand file's text at the current position; false when the
// file cannot be read.
bool prm_insertsubcommand(const std::string &name);
bool prm_inside_inserted(size_t position);

// ---- value checkers (handlers.cpp) ----
bool Chk_Decimal(const char *text, int mode, int32_t min, int32_t max, int32_t extra);
bool Chk_Hex(const char *text, int, int32_t, int32_t, int32_t);
bool Chk_Any(const char *text, int, int32_t, int32_t, int32_t);
bool Chk_FileName(const char *text, int, int32_t, int32_t, int32_t);
bool Chk_Identifier(const char *text, int, int32_t, int32_t, int32_t);
bool Chk_SectionName(const char *text, int, int32_t, int32_t, int32_t);
bool Chk_TbrName(const char *text, int, int32_t, int32_t, int32_t);
bool Chk_Tab(const char *text, int, int32_t, int32_t, int32_t);
bool Chk_DivisionMode(const char *text, int, int32_t, int32_t, int32_t);
bool Chk_AbsArea(const char *text, int, int32_t, int32_t, int32_t);
bool Chk_MessageList(const char *text, int, int32_t, int32_t, int32_t);
bool Chk_SubcommandFile(const char *text, int, int32_t, int32_t, int32_t);
bool Chk_Ws(const char *text, int, int32_t, int32_t, int32_t);

// ---- option handlers and hooks (handlers.cpp) ----
void Opt_ListFileName();
void Opt_ObjectFileName();
void Opt_DefineName();
void Opt_DefineValue();
void Opt_IncludeDir();
void Opt_PreInclude();
void Opt_PreprocessorFile();
void Opt_NoMessageList();
void Opt_LogFile();
void Opt_LibmkFile();
void Opt_DependFile();
void Opt_DependFileName();
void Opt_PrefixMap();
void Opt_DivisionMode();
void Opt_SectionName();
void Opt_AbsArea();
void Opt_TbrName();
void Opt_StuffConst();
void Opt_StuffData();
void Opt_StuffBss();
void Opt_PatchListFile();
void Opt_AvoidBugName();
void Opt_AvoidBugNumber();
void Opt_MapFile();
void Opt_FileInline();
void Opt_FileInlinePath();
void Opt_We();
void Opt_Wb();
void Opt_Wm();
void Opt_Wx();
void Opt_ZemgenText();
void Opt_Misra();
void Opt_Misra1998();
void Opt_Misra2004();
void Opt_MisraGroup();
void Opt_ReportMisraFile();
void Opt_IgnoreFilesMisra();
void Opt_ExtraWord();
void Opt_ExtraTemp();
void Opt_Help();
void Opt_NoAlign16();
void Opt_ChangeMessage();
void Opt_Dspc();
void Opt_FixedMax();
void Opt_FixedNoround();
void Opt_FixedConst();
void Opt_NoLine();
void Hook_Show();
void Hook_Section();
void Hook_SectionP();
void Hook_SectionC();
void Hook_SectionD();
void Hook_SectionB();
void Hook_Define();
void Hook_Include();
void Hook_Extra();
void Hook_ExtraC();
void Hook_ExtraF();
void Hook_ExtraM();
void Hook_ExtraB();
void Hook_ExtraG();
void Hook_ExtraP();
void Hook_ExtraA();
void Hook_Abs16();
void Hook_Abs20();
void Hook_Abs28();
void Hook_Abs32();
void Hook_Lang();
void Hook_Map();
void Hook_Stuff();
void Hook_Ws();
void Hook_AvoidBug();
void Hook_ZemgenMem0();
void Hook_ZemgenMem1();
void Hook_ZemgenTarget();

// ---- record helpers (records.cpp) ----
// List nodes are owned by the record and freed by the shared library with
// free(), so they are allocated with calloc() and copied by value.
#include <cstdlib>
template <class Node>
Node *prm_node(const Node &value) {
  Node *n = static_cast<Node *>(std::calloc(1, sizeof(Node)));
  if (!n) std::abort();
  *n = value;
  return n;
}
int prm_includecount(const COMINF *r);
void prm_setincludecount(const COMINF *r, int n);
void prm_copyincludecount(const COMINF *from, const COMINF *to);
void prm_countwarning();
COMINF *prm_newrecord();
COMINF *prm_copyrecord(const COMINF *from);
void prm_freerecord(COMINF *record);
void prm_setstring(char *&slot, const std::string &value);

// ---- later steps per source ----
void prm_resolve();
void prm_macros();
void prm_tempnames();
void prm_fileinline();
void prm_addrecompile();
void prm_writerecompile();
void prm_clearrecompileflags();
void prm_writeechofiles();
