// Messages of the CIL generation and the size-class allocator.
#include "frt/cil_msg.h"

#include <cstdlib>
#include <cstring>

#include "frt/cil_io.h"
#include "frt/frt.h"
#include "frt/ila.h"

// Ranks messages into exit levels and recycles small memory cells by exact size. cil_msg raises
// cil_msgstate.highest as it issues each message, and cil_fatal ends the run with that value, so
// cil_msgReset has to run before a unit or an older level stays in force. Freed cells are chained
// through their own first bytes on the list of their size class, and cil_cellAlloc takes from
// there before it asks the C heap.
CilMsgState cil_msgstate;

namespace {
char g_file_name[1024];

struct SizeClass {
  int16_t size;
  void* free_list;
  SizeClass* next;
};
SizeClass* g_classes = nullptr;
}  // namespace

void cil_msgReset(uint32_t option_word) {
  cil_msgstate = CilMsgState{};
  cil_msgstate.option_word = option_word;
}

const char* cil_fileName(int file_no) {
  if (fe_cominf)
    for (FeFileInfo* e = fe_cominf->file_name_no_list; e; e = e->next)
      if (e->fileno == file_no) {
        size_t n = e->name.size();
        if (n > sizeof g_file_name - 1) n = sizeof g_file_name - 1;
        memcpy(g_file_name, e->name.data(), n);
        g_file_name[n] = 0;
        break;
      }
  return g_file_name;
}

void cil_msg(int msgno, const FeIlaNode* node, const char* insertion) {
  int level = msgno / 1000 + 1;
  if (level > cil_msgstate.highest) cil_msgstate.highest = level;
  if (node)
    fe_msg_output(cil_fileName(node->ndfile), (int32_t)node->ndline, msgno, insertion);
  else
    fe_msg_output(fe_cominf ? fe_cominf->filename.c_str() : "", 0, msgno, insertion);
}

void cil_msgNoNode(int msgno) { cil_msg(msgno, nullptr, nullptr); }

void cil_fatal(int msgno) {
  cil_msgNoNode(msgno);
  frt_exit(cil_msgstate.highest);
}

void* cil_cellAlloc(size_t size) {
  if (size == 0 || size > 0x7FFF) return nullptr;
  // The classes stand in ascending size, so the search stops just where a missing class must be
  // linked in.
  SizeClass** at = &g_classes;
  while (*at && (size_t)(*at)->size < size) at = &(*at)->next;
  SizeClass* c = *at;
  if (!c || (size_t)c->size != size) {
    c = static_cast<SizeClass*>(calloc(1, sizeof(SizeClass)));
    if (!c) return nullptr;
    c->size = (int16_t)size;
    c->next = *at;
    *at = c;
  }
  if (c->free_list) {
    void* b = c->free_list;
    memcpy(&c->free_list, b, sizeof(void*));
    memset(b, 0, size);
    return b;
  }
  // A freed cell holds the list link in its own bytes, so even a 1-byte cell needs room for a
  // pointer.
  size_t room = size < sizeof(void*) ? sizeof(void*) : size;
  void* b = calloc(1, room);
  if (!b) {
    // The free lists of all classes are given back to the heap before the one retry.
    cil_cellReleaseAll();
    b = calloc(1, room);
  }
  return b;
}

void cil_cellFree(void* block, size_t size) {
  if (!block) return;
  for (SizeClass* c = g_classes; c; c = c->next)
    if ((size_t)c->size == size) {
      memcpy(block, &c->free_list, sizeof(void*));
      c->free_list = block;
      return;
    }
}

void cil_cellReleaseAll() {
  for (SizeClass* c = g_classes; c; c = c->next)
    while (void* b = c->free_list) {
      memcpy(&c->free_list, b, sizeof(void*));
      free(b);
    }
}
