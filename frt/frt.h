// Shared declarations of the C front end kxcfrt: the run frame, messages,
// the token record, and the entry points each module offers the others.
// The front end keeps its state in static storage; one compilation per process.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "frt/fe_cmn.h"

// ---- run frame (frt_run.cpp) -----------------------------------------------
extern int frt_state;        // 0 start-up, 1 parsing, 2 ending, 4 exiting
extern uint32_t frt_trace;   // copy of COMINF "extra option"
extern char** frt_argv;
int kxcfrt_main(int argc, char** argv);
short frt_init(int argc, char** argv);
void frt_term(int argc, char** argv);
[[noreturn]] void frt_exit(int level);
// Functions one TBR section holds (set at start-up from the target).
uint8_t frt_tbr_limit();
// When set, frt_exit calls it first (in-process fuzzing leaves the run by a long jump).
extern void (*frt_exit_hook)(int level);
// Gives back what a run keeps until the process ends (in-process runs: tests,
// fuzz targets, benchmarks): source streams, symbol table, node pool, the
// buffers of the intermediate files, record.
void frt_release();
struct Token;
// A consumer of tokens releases the heap copy of a token's spelling once done with it.
void tok_release(Token* t);

// ---- messages (frt_msg.cpp) ------------------------------------------------
extern uint8_t frt_errseen;  // bit 1: a message of 2000 or above passed
void frt_msg(int fileno, int32_t line, int msgno, const char* insertion);
void frt_msgs(int fileno, int32_t line, int msgno, const char* text, long length);
[[noreturn]] void sym_fatal(int msgno);
void frt_hexdump(const void* data, long length);

// ---- buffered writer (bufwrt.cpp) ------------------------------------------
struct BufRec {
  int16_t bufcnt = 0;
  unsigned char* bufptr = nullptr;
  FILE* buffp = nullptr;
  const char* name = "";
};
extern BufRec *ila_buf, *sym_buf, *int_buf, *swi_buf, *tmp_buf, *lst_buf, *db1_buf, *asl_buf,
    *dwf_buf, *cif_buf, *blk_buf, *finl_buf;
extern long int_startpos;
void bufwrt(BufRec* rec, const void* data, long length);
void buflsh(BufRec* rec);
// Empties every buffer record and detaches it from its file (a run that ended
// by a long jump leaves bytes that no file will take).
void bufreset();

// ---- token record (token.cpp) -----------------------------------------------
struct SymHdr;
struct Token {
  char* wdtext;
  int32_t wdlen;
  int32_t wdhash;
  SymHdr* wdsym;
  int8_t varc, clsc, typc, ctrc, artc, cmpc, sftc, logc, assc, othc, delc, dclc, stac, expc, conc;
  int8_t spare;   // the byte after conc (copied with the descriptors)
  int16_t codc;
  int64_t wdival;
  uint32_t wdfix32;
  int64_t wdfix64;
  uint32_t wdval[3];
  int16_t wdfile;
  int32_t wdline;
  int8_t tokf;
  uint8_t wdeof;
  int8_t sidc, pcdc, keyc, mrec;
  int32_t wdlist;
  int32_t wdmlen;
  char* wdraw;        // source spelling (for the preprocess-only output)
  int32_t wdrawlen;
  uint8_t wdfrommac;  // delivered by a macro expansion
};
extern Token *wd, *wd_prev;
// The type code of wchar_t (unsigned short, as <stddef.h> declares it): the
// type of a wide character constant and the element of a wide string.
constexpr int16_t WCHAR_CODE = 0x03;
void tok_init();
void get_tk();
void bak_tk();
void tok_dump(const Token* t, const char* prefix);

// ---- type rules (tyrule.cpp) -------------------------------------------------
int ar_rank(int code);
int bal_code(int a, int b);
int cv_rank(int code);
int cv_need(int a, int b);
int ty_align(int code);
int ty_basic_size(int code);
int pad_len(long offset, int code);
