// The compiler driver kxc / kxcpp: run state and the modules of its run (main
// run and clean-up, per-source phase pipeline, help text, timing report).
#pragma once
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "cmn/cominf.h"
#include "cnt/argvfile.h"

struct DrvState {
  ArgVector args;              // expanded argument vector (element 0: program name)
  std::string sysdir;          // KXC_LIB with a trailing separator
  std::string tmpdir;          // the private KXC<hhhh>/ directory
  std::string listfile;        // .stk list of .cmn files written by kxcprm
  std::deque<std::string> sources;  // .cmn files still to compile (head first)
  COMINF *cmn = nullptr;       // record of the head source
  uint32_t debug = 0;          // debug word (extra option c)
  int16_t level = 0;           // highest level of the current source
  int16_t highest = 0;         // highest level of the run
  int16_t phase = 0;           // 1 kxcprm, 2 kxcfrt, 7 kxctil, 8 kxcppfrt, 9 borvelkx
  FILE *log = nullptr;
  bool child_reported = false;
  bool first_source = true;
  std::string edgfile;
  bool guard_open = true;
  volatile std::sig_atomic_t interrupted = 0;  // an interrupt arrived while a child ran
  bool reading_record = false; // a .cmn record is being read
  // The object of the source under way, and the object an earlier run left
  // under that name, set aside while the compilation runs ("" when none).
  std::string object_name;
  std::string object_aside;
};
extern DrvState Drv;

// Mode word passed to kxcprm: "_kxcplusplus_" in kxcpp.
const char *drv_modeword();

[[noreturn]] void drv_fatal(int number);
// The same for a message about one file or environment variable: its name is
// written after the text, in double quotation marks.
[[noreturn]] void drv_fatal(int number, const std::string &name);
[[noreturn]] void drv_exit();
void drv_signals(int mode);
// A safe point: ends the run as interrupted (3306) when a request to end came
// since the last one.
void drv_endpoint();
// How the compilation of a source ended, for its object.
enum DrvObjectEnd { DRV_OBJECT_MADE, DRV_OBJECT_FAILED, DRV_OBJECT_INTERRUPTED };
// Sets the object of an earlier run aside before a source is compiled.
void drv_setobjectaside(const char *object_name);
// A compilation that failed leaves no object of its name; an interrupted one
// leaves the earlier object as it was; a finished one drops the earlier one.
void drv_settleobject(DrvObjectEnd end);
void drv_endsource();
void drv_prmresult(int word);
void drv_remove(const std::string &name);
void drv_puts(const std::string &text, FILE *stream);
void drv_openlog(char mode);
void drv_closelog();
void drv_readlist();
void drv_rmtemps();
// Reads a .cmn record; when the shared reader ends the program, the driver
// reports internal error 4001 and ends the run itself.
COMINF *drv_readrecord(const std::string &path);
// Runs a child; returns its exit status or -1 when it could not be started.
int drv_spawn(const std::string &path, const ArgVector &argv);
ArgVector drv_fixedargs(const std::string &path, const std::string &arg1, const std::string &arg2);
void drv_keepfile(const std::string &file, const std::string &source, const std::string &ext);

// Per-source pipeline (drv_pipeline.cpp).
void drv_compile();
int drv_runtil();

// Help text and timing report.
void drv_printhelp();
void drv_timing(int event);
int drv_dbxhook(const std::string &path, const ArgVector &argv);
