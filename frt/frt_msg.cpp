// Front-end messages: the layer above the shared reporter that turns a file
// number into a name, applies the change-message overrides and the
// information option, and records that an error has been seen.  Also the hex
// dump used by the debugging traces.
#include <cstring>

#include "frt/frt.h"
#include "frt/lexer.h"

uint8_t frt_errseen = 0;

namespace {
char g_insbuf[32768];
}

void frt_msg(int fileno, int32_t line, int msgno, const char* insertion) {
  FeCominf* c = fe_cominf;
  if (!c) return;
  c->message_level_work = 0;
  if (c->change_message && !c->change_message_list.empty() && msgno < 2000) {
    for (const FeChangeMsg& e : c->change_message_list) {
      if (e.first <= msgno && msgno <= e.last) c->message_level_work = e.level;
      else if (e.all_level) c->message_level_work = (uint8_t)e.all_level;
    }
  }
  uint8_t ov = c->message_level_work;
  if (!(ov == 2 || ov == 3 || c->information)) {
    if (msgno < 1000) return;
    if (ov == 1) return;
  }
  if (msgno >= 2000) frt_errseen |= 2;
  for (FeFileInfo* e = c->file_name_no_list; e; e = e->next) {
    if (e->fileno == fileno) {
      fe_msg_output(e->name.c_str(), line, msgno, insertion);
      return;
    }
  }
  if (src_depth == 0) {
    // No source is open yet (a command-line macro is being defined): report
    // against the compilation's source name, as sym_fatal does.
    fe_msg_output(c->filename.c_str(), 0, msgno, insertion);
    return;
  }
  fe_msg_output("*******", line, 4403, nullptr);
  frt_exit(5);
}

void frt_msgs(int fileno, int32_t line, int msgno, const char* text, long length) {
  if (!text || length < 0) length = 0;
  if (length > (long)sizeof g_insbuf - 1) length = sizeof g_insbuf - 1;
  if (length) memcpy(g_insbuf, text, length);
  g_insbuf[length] = 0;
  frt_msg(fileno, line, msgno, g_insbuf);
}

void sym_fatal(int msgno) {
  FeCominf* c = fe_cominf;
  if (!c) {
    fe_msg_output("", 0, msgno, nullptr);
  } else if (src_depth > 0) {
    fe_msg_output(src_filename(), src_cur_line(), msgno, nullptr);
  } else {
    fe_msg_output(c->filename.c_str(), 0, msgno, nullptr);
  }
  frt_exit(4);
}

void frt_hexdump(const void* data, long length) {
  printf("bufwrt length %ld\n\n", length);
  uintptr_t a = (uintptr_t)data;
  if (a <= 256) {
    for (int i = 0; i < 4; ++i) printf("****************************************************\n");
    printf("error***      ADDRESS     VIOLATION !!!!!!!!!!   ***\n");
    for (int i = 0; i < 4; ++i) printf("****************************************************\n");
    return;
  }
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (long i = 0; i < length; i += 16) {
    printf("*%8lx* ", (unsigned long)(a + i));
    for (long j = i; j < i + 16 && j < length; ++j) {
      printf("%02X", p[j]);
      if ((j - i) % 8 == 7) printf(" ");
    }
    printf("\n");
  }
}
