// The IL stream reader: the counterpart of the record writer.  Every field is
// read with its width and byte order; the values land in the payload words
// that the writer's accessors name, so a node read back looks like the node
// that was written.  The aggregate size after the type of a structure or
// array goes into the first payload word (the third word of a call, whose
// first word holds the argument count; the fifth of a symbol reference).
#include "frt/cil_ilread.h"

#include <cstring>
#include <vector>

#include "frt/cil_io.h"
#include "frt/frt.h"
#include "frt/ila.h"
#include "frt/ila_write.h"

namespace {

[[noreturn]] void bad_stream() {
  frt_msg(0, 0, 3302, nullptr);
  frt_exit(4);
  __builtin_unreachable();
}

// A field of 1 to 8 bytes, low byte first.  The fields are short and many:
// byte by byte from the stream's buffer costs less than a read call each.
uint64_t get(FILE* fp, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) {
    const int c = std::getc(fp);
    if (c == EOF) bad_stream();
    v |= static_cast<uint64_t>(static_cast<unsigned char>(c)) << (8 * i);
  }
  return v;
}
int32_t get32(FILE* fp) { return static_cast<int32_t>(static_cast<uint32_t>(get(fp, 4))); }

bool is_aggregate(uint16_t type) { return (type & 0xF0) == 0x90 || (type & 0xF0) == 0xA0; }

}  // namespace

int IlFile_Operands(int kind) {
  switch (kind) {
    case 0x20: case 0x24: case 0x25: case 0x28: case 0x29: case 0x2C: case 0x2D:
    case 0x34: case 0x35: case 0x38: case 0x39: case 0x3C: case 0x3D:
      return 1;
    case 0x30: return 2;
    case 0x78: return -1;
    case 0x7F: return 3;
    case 0x6C: return 2;
    default:
      if (kind >= 0x40 && kind <= 0x69 && ila_payload_of(kind) == P_TYPE) return 2;
      return 0;
  }
}

uint32_t cil_aggregateSize(const FeIlaNode* n) {
  const int word = n->ndname == 0x30 ? 2 : n->ndname == 0x70 ? 4 : 0;
  return static_cast<uint32_t>(nd_word(n, word));
}

FeIlaNode* IlFile_ReadNode(FILE* fp) {
  const int c = std::fgetc(fp);
  if (c == EOF) {
    if (std::ferror(fp)) bad_stream();
    return nullptr;
  }
  const IlaPayload p = ila_payload_of(c);
  if (p == P_BAD) bad_stream();
  FeIlaNode* n = Ila_NewNode(c);
  if (!n) cil_stop(3021);
  std::memset(static_cast<void*>(n), 0, sizeof *n);
  n->ndname = static_cast<uint8_t>(c);
  auto type_and_size = [&](int size_word) {
    n->ndtype = static_cast<uint16_t>(get(fp, 2));
    if (size_word >= 0 && is_aggregate(n->ndtype)) nd_setword(n, size_word, get32(fp));
  };
  switch (p) {
    case P_NONE: case P_BAD: break;
    case P_NUMBER: nd_setword(n, 0, get32(fp)); break;
    case P_ASM:
      nd_setword(n, 0, get32(fp));
      nd_setword(n, 1, get32(fp));
      break;
    case P_TYPE: type_and_size(0); break;
    case P_CNV:
      type_and_size(0);
      n->payload[4] = static_cast<uint8_t>(get(fp, 1));
      break;
    case P_CALL:
      n->ndtype = static_cast<uint16_t>(get(fp, 2));
      if ((n->ndtype & 0xF0) == 0x90) nd_setword(n, 2, get32(fp));
      nd_setword(n, 0, get32(fp));
      n->payload[4] = static_cast<uint8_t>(get(fp, 1));
      break;
    case P_MEMBER:
      type_and_size(0);
      nd_setword(n, 2, get32(fp));
      nd_setword(n, 3, get32(fp));
      nd_setword(n, 4, get32(fp));
      break;
    case P_MEMPTR:
      type_and_size(-1);
      nd_setword(n, 2, get32(fp));
      nd_setword(n, 3, get32(fp));
      nd_setword(n, 4, get32(fp));
      n->payload[2] = static_cast<uint8_t>(get(fp, 1));
      n->payload[3] = static_cast<uint8_t>(get(fp, 1));
      break;
    case P_INCR:
      type_and_size(-1);
      nd_setword(n, 0, get32(fp));
      break;
    case P_CONST: {
      type_and_size(-1);
      const int cls = n->ndtype & 0xF0, low = n->ndtype & 0xFE;
      if (cls == 0x20 && low == 0x22) nd_setword(n, 0, get32(fp));
      else if (cls == 0x20 || cls == 0x00 || cls == 0x40) nd_setival(n, static_cast<int64_t>(get(fp, 8)));
      else if (cls == 0x30) nd_setword(n, 0, get32(fp));
      else if (cls == 0x80) {
        nd_setword(n, 3, get32(fp));
        nd_setword(n, 2, get32(fp));
      } else {
        bad_stream();
      }
      break;
    }
  }
  n->ndfile = static_cast<int16_t>(get(fp, 2));
  n->ndline = static_cast<uint32_t>(get32(fp));
  n->ndlist = static_cast<uint32_t>(get32(fp));
  return n;
}

FeIlaNode* IlFile_ReadTree(FeIlaNode* node, FILE* fp) {
  if (!node) node = IlFile_ReadNode(fp);
  if (!node) return nullptr;
  // Prefix order without recursion: the nodes still waiting for operands,
  // each with the count it still needs (-1: up to the end record).
  struct Open {
    FeIlaNode* n;
    int left;
  };
  std::vector<Open> open;
  const int first = IlFile_Operands(node->ndname);
  if (first != 0) open.push_back({node, first});
  while (!open.empty()) {
    FeIlaNode* k = IlFile_ReadNode(fp);
    if (!k) {
      Ila_FreeTree(node);
      return nullptr;
    }
    Open& top = open.back();
    Ila_AppendChild(top.n, k);
    if (top.left > 0) --top.left;
    if (top.left == 0 || (top.left < 0 && k->ndname == 0x79)) open.pop_back();
    const int need = IlFile_Operands(k->ndname);
    if (need != 0) open.push_back({k, need});
  }
  return node;
}
