// Lexer, source input and preprocessor: the state they share.
//
// One character-level machine serves two modes.  In source mode the scan
// pointer walks the line buffer of the source-input layer, refilling it at
// line ends and running directive lines as they come.  In buffer mode it walks
// any text that ends with a line feed (a directive line, a macro body, an
// expansion) and white space, line ends, `#` and `##` are tokens of their own.
#pragma once
#include <cstdint>
#include <string>

#include "frt/frt.h"
#include "frt/symtab.h"

// ---- character classes and tables (lex_tables.cpp) --------------------------
enum { CC_BAD = 0, CC_ALPHA = 1, CC_DIGIT = 2, CC_PUNCT = 3, CC_BLANK = 4, CC_MARK = 5 };
extern const uint8_t lx_class[128];

// The sixteen category bytes of an operator: artc..spare (12) then sidc, pcdc, keyc, mrec.
struct OpDesc {
  const char* text;
  int8_t b[12];
  int8_t mrec;
};
enum OpIndex {
  OP_SEMI, OP_COLON, OP_COMMA, OP_RBRACE, OP_LBRACE, OP_RPAREN, OP_LPAREN, OP_LBRACK, OP_RBRACK,
  OP_DOT, OP_ARROW, OP_ELLIPSIS, OP_TILDE, OP_NOT, OP_QUEST, OP_INC, OP_DEC, OP_STAR, OP_DIV,
  OP_MOD, OP_PLUS, OP_MINUS, OP_SHL, OP_SHR, OP_LT, OP_GT, OP_LE, OP_GE, OP_EQ, OP_NE, OP_AND,
  OP_XOR, OP_OR, OP_ANDAND, OP_OROR, OP_ASSIGN, OP_MULASG, OP_DIVASG, OP_MODASG, OP_ADDASG,
  OP_SUBASG, OP_SHLASG, OP_SHRASG, OP_ANDASG, OP_XORASG, OP_ORASG, OP_COUNT
};
extern const OpDesc lx_ops[OP_COUNT];

struct KwRow {
  const char* name;
  uint8_t flags;   // 1 C keyword, 2 preprocessor/pragma word, 3 both, 4/8/16 named constant
  uint8_t code;    // directive or pragma code
  int8_t cat[12];  // varc clsc typc ctrc, then assc othc delc dclc stac expc conc spare
  uint32_t val[3]; // named constants: value words
};
extern const KwRow lx_keywords[87];

// ---- lexer (lexer.cpp) ----------------------------------------------------------
extern char* lx_pos;          // input position in the line buffer (source mode)
extern bool lx_dollar;        // `$` is a letter (section names)
extern bool lx_bufmode, lx_nomac, lx_dirmode;
extern bool lx_line_directive;  // a #line directive is being read
extern bool lx_pp_only;         // preprocess-only run: literals are not joined
extern int lx_substate;
extern int lx_marks;          // outstanding no-expand markers
extern bool lx_strpend;       // a string literal run is pending
extern bool lx_strwide;       // the pending run is a wide string: two bytes a character
extern bool lx_litquiet;      // an unclosed literal was reported where it was read
extern unsigned char* lx_strbuf;
extern long lx_strcnt;
extern int16_t lx_strfile;
extern int32_t lx_strline, lx_strlist;
extern char lx_idbuf[8192 + 8];

void rd_tk();
char* lex_tk(Token* t);
char* lex_buf(char* text, Token* t, int nomac, int dirmode);
int scan_incname(char* text, char** start, char** end, char** after);
int rd_sizeopt(int32_t* out);
void lex_reset();

// ---- literals and comments (lex_const.cpp) ------------------------------------
extern char* lx_p;            // scan pointer
void lex_num(Token* t);
// At the opening quote; `wide` after an L: a wide character constant (of
// wchar_t, code WCHAR_CODE) or a wide string literal (elements of wchar_t in
// the target's byte order; the token's codc is WCHAR_CODE).
void lex_chr(Token* t, bool wide = false);
void lex_str(Token* t, bool wide = false);
int skp_cmt();
int is_mblead(unsigned char c);
int mb_len(unsigned char c);
int mb_width(const unsigned char* p);
void hex2(unsigned char c, char* out);
int lx_mbvalid(const char* p);
void lx_badbytes(char* p);
void lex_msg(int msgno, const char* ins);

// ---- source input (src_input.cpp) ---------------------------------------------
extern char src_linebuf[32770 + 8];
extern bool src_eof;
extern long src_lines_read;
extern int16_t src_depth;
void open_main();
int open_src(const char* name, long len);
int nxt_line();
int rd_line();
int32_t pos_line(const char* p);
int32_t pos_list(const char* p);
int16_t src_fileno();
const char* src_filename();
FeFileInfo* get_finfo(const char* name, long len);
void src_set_line(FeFileInfo* fi, int32_t next_line_minus_one);
FeFileInfo* src_cur_finfo();
int32_t src_cur_line();
void src_reset();

// Assembly copy.  While a mode is on (block mode for a `_kx_asm` block, body
// mode for the body of an inline-asm function), the lines that nxt_line
// consumes itself while skipping a comment at a line start are written to the
// assembly-source file, so that the file receives every line of the block.
enum { SRC_ASM_OFF = 0, SRC_ASM_BLOCK = 1, SRC_ASM_BODY = 2 };
struct SrcAsmCopy {
  int mode = SRC_ASM_OFF;
  int16_t file = 0;           // position of the block's start
  int32_t line = 0, list = 0;
  long lenpos = 0;            // offset of the length word in the file
  long count = 0;             // bytes of text written
  int column = 0;             // body mode: column of the body on its first line
  bool header = false;        // the header and the length word are written
  const char* brace = nullptr;  // body mode: the closing brace found on the line
};
extern SrcAsmCopy src_asm;
// Starts a mode; in body mode body_from points at the body text on the current line.
void src_asm_begin(int mode, int16_t file, int32_t line, int32_t list, int column, const char* body_from);
// Writes the header and the length word unless they are written already.
void src_asm_header();
// Writes one line (with its line feed); the header goes first.
void src_asm_write(const char* text, long length);
// Patches the length word and ends the mode: the byte count, or -1 when nothing was written.
long src_asm_end();

// ---- preprocessor ------------------------------------------------------------
extern int pp_status;         // line status: 0 ordinary, 1 directive, -1 end
extern uint8_t pp_skipflag;
extern int16_t pp_dfile;
extern int32_t pp_dline, pp_dlist;
int pp_dirs();
int pp_eol();
int pp_skip();
[[noreturn]] void pp_abort(int level);
void pp_term(int fileno, int32_t line);
void pp_define();
void pp_undef();
void pp_init();
void pp_if();
void pp_ifdef();
void pp_ifndef();
void pp_elif();
void pp_else();
void pp_endif();
short pp_ifexpr();
void pp_include();
void pp_line();
void pp_error();
void pp_pragma();
// Set by the preprocess-only run: receives each #pragma line (the text after the word).
extern void (*pp_pragma_hook)(int16_t fileno, int32_t line, const char* text, long length);
// Set with it: receives each line of an assembly block as it stands.
extern void (*pp_text_hook)(int16_t fileno, int32_t line, const char* text, long length);
void pp_reset();
void pp_dmsg(int msgno, const char* ins);   // message at the directive position
int pp_cond_depth();
// The `#if` evaluator on a ready text (used by the fuzz target and tests).
int64_t ie_eval_text(const std::string& text, bool* error);

// ---- macro expansion (mac_expand.cpp) ------------------------------------------
extern bool mx_expanding;
extern bool mx_space;  // the last delivered token had white space before it
int mac_next(int dirflag, Token* name, Token* out);
void mac_reset();
void mac_free(MacroEntry* e);
const char* lx_last_start();
void lx_defer_directive(char* after_hash);
void pp_predefine(const std::string& def);

// In-process set-up of the lexer over a record already in fe_cominf (tests,
// fuzz targets, the preprocess-only run): resets every table and opens the source.
void frt_lexer_setup();
// The common tail of every start: the preprocessor and its predefined macros,
// the lexer, and the main source opened.
void frt_source_start();
