// Shared set-up of the front-end fuzz targets: an in-memory record, messages
// dropped, and fatal ends turned into a long jump back to the target.
#pragma once
#include <csetjmp>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "frt/lexer.h"

inline std::jmp_buf& fuzz_jump() {
  static std::jmp_buf j;
  return j;
}

inline void fuzz_drop_msg(const char*, int32_t, int, const char*) {}
inline void fuzz_exit(int) { std::longjmp(fuzz_jump(), 1); }

// A source file of the target's own, rewritten for every input.
inline const std::string& fuzz_source_path() {
  static std::string p = "/tmp/frt_fuzz_" + std::to_string((long)getpid()) + ".c";
  return p;
}

inline void fuzz_record(uint8_t options) {
  static FeCominf* c = nullptr;
  if (c) fe_fileinfo_free(c->file_name_no_list);
  delete c;
  c = new FeCominf();
  c->filename = fuzz_source_path();
  c->language = options % 3;
  c->comment_nest = (options >> 2) & 1;
  c->dsp_option = (options & 8) ? 2 | 16 | ((options & 16) ? 4 : 0) : 0;
  c->compiler = (options & 32) ? 1 : 0;  // C++ scoped names in directive lines
  c->include_dir.push_back("/nonexistent/");
  fe_cominf = c;
  fe_msg_hook = fuzz_drop_msg;
  frt_exit_hook = fuzz_exit;
  frt_state = 1;
  lx_pp_only = false;
}

// Writes the input's bytes after the first to the target's source file and
// sets up the record from the first byte; false when the file cannot be written.
inline bool fuzz_begin(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  FILE* fp = std::fopen(fuzz_source_path().c_str(), "wb");
  if (!fp) return false;
  std::fwrite(data + 1, 1, size - 1, fp);
  std::fclose(fp);
  fuzz_record(data[0]);
  return true;
}
