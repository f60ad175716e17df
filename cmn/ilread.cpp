// Reader of the front end's IL file.  Each record is a node code, a body whose
// layout follows from the code (and, for some codes, the type class of its
// type word) and a 10-byte source position.  The nodes come in prefix order;
// the tree is rebuilt from each code's arity and from the roles of the
// structural codes (tree start, function, block open and close, argument
// list), keeping one path of open nodes with a child count per depth.
#include "cmn/ilread.h"

#include <cstring>

#include "cmn/bytes.h"
#include "cmn/message.h"

namespace {

// The layouts named with a number belong to the one code of that number; the others are shared by
// several codes.
enum Layout : uint8_t {
  L_INVALID, L_NONE, L_NUMBER, L_ASM, L_TYPE, L_C32, L_C48, L_C52, L_C53, L_INCR, L_CONST,
};

constexpr int kPosition = 10;
constexpr int kMaxDepth = 4096;
// Child counts stop growing here. The largest fixed arity is 4, so a count held at the limit still
// reads as full.
constexpr int kCountLimit = 127;

struct CodeInfo {
  Layout layout;
  int8_t arity;
};

// Layout and arity of each of the 128 codes.
struct CodeTable {
  // A code not listed below stays invalid in both fields. Each code with a layout also has an
  // arity, and a new code needs both, since Full stops the program on an invalid arity.
  CodeInfo info[128];
  constexpr CodeTable() : info{} {
    for (auto &i : info)
      i = {L_INVALID, ILI_ARITY_INVALID};
    auto set = [this](std::initializer_list<int> codes, Layout l) {
      for (int c : codes)
        info[c].layout = l;
    };
    auto arity = [this](std::initializer_list<int> codes, int a) {
      for (int c : codes)
        info[c].arity = static_cast<int8_t>(a);
    };
    set({0, 1, 9, 15, 18, 20, 22, 23, 25, 26, 111, 120, 121}, L_NONE);
    set({4, 8, 27, 28, 112, 16, 29, 30}, L_NUMBER);
    set({5}, L_ASM);
    set({24, 36, 37, 40, 41, 44, 45, 64, 65, 68, 70, 71, 72, 73, 76, 77, 78, 80, 81, 84, 86,
         87, 88, 89, 92, 93, 94, 95, 96, 97, 100, 101, 102, 103, 104, 105, 108, 127},
        L_TYPE);
    set({32}, L_C32);
    set({48}, L_C48);
    set({52}, L_C52);
    set({53}, L_C53);
    set({56, 57, 60, 61}, L_INCR);
    set({113}, L_CONST);
    // These nodes take children until their closing record (1, 9 or 121) sets their count to -1.
    arity({0, 8, 120}, ILI_ARITY_OPEN);
    arity({1, 5, 9, 15, 25, 26, 27, 111, 112, 113, 121}, 0);
    arity({4, 24, 28, 29, 30, 32, 36, 37, 40, 41, 44, 45, 52, 53, 56, 57, 60, 61}, 1);
    arity({16, 22, 23, 48, 64, 65, 68, 70, 71, 72, 73, 76, 77, 78, 80, 81, 84, 86, 87, 88, 89,
           92, 93, 94, 95, 96, 97, 100, 101, 102, 103, 104, 105, 108},
          2);
    arity({18, 127}, 3);
    arity({20}, 4);
  }
};
constexpr CodeTable code_table;

IlaNodeBuffer *node_buffer = nullptr;
// The deepest node of the open path. It is null before the first node and after Ili_Reset, and the
// next node linked then becomes the root.
IlaNode *current = nullptr;
int depth = 0;
int max_depth_used = 0;
// counts[d] is the number of children given to the path node at depth d, or -1 once that node is
// closed.
int32_t counts[kMaxDepth];
// Callers recognise the end of the file by this node's address, not by its contents.
IlaNode end_of_file_node;

// Aggregate types carry four more bytes after the type word in several layouts, so this test
// decides both the record length and how it is decoded.
bool IsAggregate(uint16_t type) {
  int cls = type & 0xf0;
  return cls == 0x90 || cls == 0xa0;
}

// Bytes of a constant's value by its type word; -1 when the type is not one
// the writer produces.
int ConstantSize(uint16_t type) {
  // Only the low byte decides the size: 0x0026 gives 12 bytes and 0x0024 gives 8.
  int low = type & 0xff;
  switch (low & 0xf0) {
  case 0x00:
  case 0x40: return 8;
  case 0x30: return 4;
  case 0x80: return 8;
  case 0x20:
    if (low == 0x22 || low == 0x23) return 4;
    if (low == 0x24 || low == 0x25) return 8;
    if (low == 0x26 || low == 0x27) return 12;
    return -1;
  default: return -1;
  }
}

[[noreturn]] void Stop(int number, int status) { Msg_Fatal(nullptr, number, nullptr, status); }

// A short read ends the program, so callers use the buffer unchecked. The end of the file is
// accepted only in front of a node code, not inside a record.
void ReadExact(FILE *f, uint8_t *buffer, int n) {
  if (n > 0 && std::fread(buffer, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n))
    Stop(3302, CMN_EXIT_FATAL);
}

int32_t I32(const uint8_t *p) { return static_cast<int32_t>(Bytes_Get32(p)); }

void SetPosition(IlaNode *n, const uint8_t *p) {
  n->file_number = Bytes_Get16(p);
  n->line_number = I32(p + 2);
  n->list_number = I32(p + 6);
}

int Arity(int code) {
  if (code < 0 || code > 127)
    return ILI_ARITY_INVALID;
  return code_table.info[code].arity;
}

// Follows the parent links and not the depth variable, so it stays right when a subtree has been
// detached behind the reader's back.
int Ancestors(const IlaNode *n) {
  int a = 0;
  for (const IlaNode *p = n->parent; p != nullptr; p = p->parent)
    ++a;
  return a;
}

// A closed node is full whatever its arity, and an open-arity node is full only when closed. A
// depth outside the count array is also answered as full, which keeps the array access in bounds.
bool Full(const IlaNode *n, int d) {
  int a = Arity(n->code);
  if (a == ILI_ARITY_INVALID)
    Stop(4821, CMN_EXIT_INTERNAL);
  if (d < 0 || d >= kMaxDepth)
    return true;
  int32_t c = counts[d];
  return c < 0 || (a != ILI_ARITY_OPEN && c >= a);
}

// Climbs one level; false when there is nothing above.
bool Climb() {
  if (depth <= 0 || current->parent == nullptr)
    return false;
  // The level being left must go back to zero, or the next node placed at this depth would start
  // with a stale count.
  counts[depth] = 0;
  --depth;
  current = current->parent;
  return true;
}

// A closed node's -1 is left alone, so adding a child does not reopen it.
void Grow(int d) {
  if (counts[d] >= 0 && counts[d] < kCountLimit)
    ++counts[d];
}

// Makes `node` the last child of the current node and the new current node.
IlaNode *Attach(IlaNode *node) {
  // The depth test comes before any link is changed, so a refused node leaves the tree and the
  // path as they were.
  if (depth + 1 >= kMaxDepth)
    return nullptr;
  node->parent = current;
  node->next_sibling = nullptr;
  if (current->first_child == nullptr)
    current->first_child = node;
  else
    Ila_LastChild(current)->next_sibling = node;
  // The parent's count is raised while depth still points at the parent; the new node's own level
  // is then started at zero.
  Grow(depth);
  ++depth;
  if (depth > max_depth_used)
    max_depth_used = depth;
  counts[depth] = 0;
  current = node;
  return node;
}

void NewRoot(IlaNode *node) {
  node->parent = nullptr;
  current = node;
  // Only the levels used since the last root are cleared, so this must come before max_depth_used
  // is reset.
  std::memset(counts, 0, sizeof(int32_t) * static_cast<size_t>(max_depth_used + 1));
  depth = 0;
  max_depth_used = 0;
}

bool InSet(int code, std::initializer_list<int> set) {
  for (int c : set)
    if (c == code)
      return true;
  return false;
}

// Climbs to the nearest node of one of `codes` that is not full and attaches;
// `above_root` requires the node to lie below the root.
IlaNode *AttachToNearest(IlaNode *node, std::initializer_list<int> codes, bool above_root) {
  // Climbing gives up the levels it leaves, even when no place is found, so after a null result
  // the path ends at the top.
  for (;;) {
    bool eligible = InSet(current->code, codes) && (!above_root || depth > 0);
    if (eligible && !Full(current, depth))
      return Attach(node);
    if (!Climb())
      return nullptr;
  }
}

}  // namespace

void Ili_SetNodeBuffer(IlaNodeBuffer *buffer) { node_buffer = buffer; }

void Ili_Reset() {
  current = nullptr;
  std::memset(counts, 0, sizeof counts);
  depth = 0;
  max_depth_used = 0;
}

IlaNode *Ili_EndOfFile() { return &end_of_file_node; }

int Ili_Arity(int code) { return Arity(code); }

// The length leaves out the code byte, and 0 marks an invalid code or constant type. Code 48 with
// an aggregate type gives 2 + 4 + 5 + 10 = 21.
int Ili_RecordBodyLength(int code, uint16_t type) {
  if (code < 0 || code > 127)
    return 0;
  int agg = IsAggregate(type) ? 4 : 0;
  switch (code_table.info[code].layout) {
  case L_NONE: return kPosition;
  case L_NUMBER: return 4 + kPosition;
  case L_ASM: return 8 + kPosition;
  case L_TYPE: return 2 + agg + kPosition;
  case L_C32: return 3 + kPosition;
  case L_C48: return 2 + agg + 5 + kPosition;
  case L_C52: return 2 + agg + 12 + kPosition;
  case L_C53: return 16 + kPosition;
  case L_INCR: return 6 + kPosition;
  case L_CONST: {
    int v = ConstantSize(type);
    return v < 0 ? 0 : 2 + v + kPosition;
  }
  default: return 0;
  }
}

IlaNode *Ili_ReadNode(FILE *stream) {
  int code = std::fgetc(stream);
  // fgetc returns EOF for a read error as well as for the end of the file; ferror tells them
  // apart.
  if (code == EOF) {
    if (std::ferror(stream))
      Stop(3302, CMN_EXIT_FATAL);
    return Ili_EndOfFile();
  }
  IlaNode *node = node_buffer ? node_buffer->NewNode(code) : nullptr;
  if (node == nullptr)
    return nullptr;
  // A byte can be as high as 255, so the range test must come before the table of 128 entries is
  // indexed.
  Layout layout = code <= 127 ? code_table.info[code].layout : L_INVALID;
  if (layout == L_INVALID)
    Stop(4820, CMN_EXIT_INTERNAL);
  node->code = static_cast<uint8_t>(code);
  // The longest body is code 52 with an aggregate type, 2 + 4 + 12 + 10 = 28 bytes, so a longer
  // layout may need a larger buffer.
  uint8_t b[32];
  uint16_t type = 0;
  int offset = 0;  // where the rest of the body starts in b
  // In these layouts the body starts with the type word, which has to be read first because the
  // rest of the length can depend on it.
  if (layout == L_TYPE || layout == L_C32 || layout == L_C48 || layout == L_C52 ||
      layout == L_C53 || layout == L_INCR || layout == L_CONST) {
    ReadExact(stream, b, 2);
    type = Bytes_Get16(b);
    node->type = type;
    offset = 2;
  }
  int length = Ili_RecordBodyLength(code, type);
  if (length == 0)
    Stop(4820, CMN_EXIT_INTERNAL);  // a constant of a type the writer never produces
  ReadExact(stream, b + offset, length - offset);
  const uint8_t *p = b + offset;
  int agg = IsAggregate(type) ? 4 : 0;
  switch (layout) {
  case L_NONE: break;
  case L_NUMBER: node->number = I32(p); p += 4; break;
  case L_ASM:
    node->word[0] = Bytes_Get32(p);
    node->word[1] = Bytes_Get32(p + 4);
    p += 8;
    break;
  case L_TYPE:
  case L_INCR:
    // Code 56 and its group always carry this word, while the plain typed codes have it only for
    // an aggregate type.
    if (layout == L_INCR || agg) {
      node->word[0] = Bytes_Get32(p);
      p += 4;
    }
    break;
  case L_C32: node->word[1] = *p++; break;
  case L_C48:
    if (agg) { node->word[0] = Bytes_Get32(p); p += 4; }
    node->arg_count = I32(p);
    node->word[2] = p[4];
    p += 5;
    break;
  case L_C52:
    if (agg) { node->word[0] = Bytes_Get32(p); p += 4; }
    node->word[1] = Bytes_Get32(p);
    node->word[2] = Bytes_Get32(p + 4);
    node->word[3] = Bytes_Get32(p + 8);
    p += 12;
    break;
  case L_C53:
    node->word[1] = Bytes_Get32(p);
    node->word[2] = Bytes_Get32(p + 4);
    node->word[3] = Bytes_Get32(p + 8);
    node->bit_offset = p[12];
    node->bit_size = p[13];
    p += 14;
    break;
  case L_CONST: {
    int v = ConstantSize(type);
    if ((type & 0xf0) == 0x80) {
      node->word[1] = Bytes_Get32(p);      // symbol table number
      node->word[0] = Bytes_Get32(p + 4);  // pointer offset
    } else {
      // The words are cleared first because the bytes are merged with OR and short values leave
      // some words unused. The lowest byte comes first: 78 56 34 12 gives 0x12345678 on any host.
      for (int i = 0; i < 3; ++i)
        node->word[i] = 0;
      for (int i = 0; i < v; ++i)
        node->word[i / 4] |= static_cast<uint32_t>(p[i]) << (8 * (i % 4));
    }
    p += v;
    break;
  }
  default: break;
  }
  // Each case above must leave p just past its own fields, because the last ten bytes are the
  // position.
  SetPosition(node, p);
  return Ili_Link(node);
}

// Places the node by its code and makes it the current one. Apart from the fatal stops, null means
// that the open path has no place for it.
IlaNode *Ili_Link(IlaNode *node) {
  if (node == nullptr)
    return nullptr;
  node->first_child = nullptr;
  node->next_sibling = nullptr;
  if (current == nullptr) {
    Ili_Reset();
    NewRoot(node);
    return node;
  }
  // The front end may have detached finished subtrees: the path is only as
  // deep as the current node's ancestry.
  int a = Ancestors(current);
  // Levels beyond the real ancestry belong to a detached part, and their counts are cleared before
  // the path is used again.
  if (a < depth) {
    for (int d = a + 1; d <= depth && d < kMaxDepth; ++d)
      counts[d] = 0;
    depth = a;
  }
  int code = node->code;
  switch (code) {
  case 0: {
    while (depth > 0 && current->code != 0 && Climb()) {
    }
    // The climb may stop at a tree start that is not the topmost node, so the root to unlink is
    // found by the parent links.
    IlaNode *root = current;
    while (root->parent != nullptr)
      root = root->parent;
    if (node_buffer != nullptr)
      node_buffer->Unlink(root);
    NewRoot(node);
    return node;
  }
  case 1: {
    while (current->code != 0)
      if (!Climb())
        return nullptr;
    // Attach moves depth to the new node, so the tree start's level is saved first and then closed
    // through it.
    int d = depth;
    if (Attach(node) == nullptr)
      return nullptr;
    counts[d] = -1;
    return node;
  }
  case 4:
  case 5: {
    while (depth > 0 && current->code != 4 && current->code != 5 && Climb()) {
    }
    if (depth > 0 && (current->code == 4 || current->code == 5)) {
      // The next function or inline assembly block follows as a sibling.
      IlaNode *prev = current;
      // Since prev already has its place under the parent, the node is spliced in right after it
      // and the parent's count is raised by hand; depth stays the same.
      node->parent = prev->parent;
      node->next_sibling = prev->next_sibling;
      prev->next_sibling = node;
      Grow(depth - 1);
      counts[depth] = 0;
      current = node;
      return node;
    }
    if (current->code == 0)
      return Attach(node);
    // Under a root that is no tree start the node hangs by its parent only.
    if (depth + 1 >= kMaxDepth)
      return nullptr;
    // The parent's child list is not touched, so Ila_LastChild does not find this node from above.
    node->parent = current;
    Grow(depth);
    ++depth;
    if (depth > max_depth_used)
      max_depth_used = depth;
    counts[depth] = 0;
    current = node;
    return node;
  }
  case 8: {
    IlaNode *r = AttachToNearest(node, {4, 8, 16, 18, 20, 22, 23, 28, 29, 30}, true);
    if (r == nullptr)
      Stop(4823, CMN_EXIT_INTERNAL);
    return r;
  }
  case 16: case 18: case 20: case 22: case 23: case 24: case 28: case 29: case 30:
    return AttachToNearest(node, {4, 8, 16, 18, 20, 22, 23, 28, 29, 30}, true);
  // Unlike the group above, these nodes cannot hang directly below a node of code 4.
  case 15: case 25: case 26: case 27:
    return AttachToNearest(node, {8, 16, 18, 20, 22, 23, 28, 29, 30}, true);
  case 9: {
    if (AttachToNearest(node, {8}, false) == nullptr)
      return nullptr;
    // After the attach, depth is that of the closing node, so the block lies one level above. A
    // block directly under a function closes the function too, and the next operand cannot land
    // there.
    int block_depth = depth - 1;
    counts[block_depth] = -1;
    IlaNode *block = node->parent;
    if (block->parent != nullptr && block->parent->code == 4 && block_depth > 0)
      counts[block_depth - 1] = -1;
    return node;
  }
  case 120:
    return AttachToNearest(node, {48}, false);
  case 121: {
    if (AttachToNearest(node, {120}, false) == nullptr)
      return nullptr;
    counts[depth - 1] = -1;
    return node;
  }
  // For a code 64 node (arity 2) followed by two constants, the first goes below it. The second
  // finds the first full at arity 0, climbs and becomes the second child; the next node then
  // climbs past 64.
  default:
    // Operands and every other node go below the nearest open node that is
    // not the root.
    for (;;) {
      if (depth == 0)
        return nullptr;
      if (!Full(current, depth))
        return Attach(node);
      if (!Climb())
        return nullptr;
    }
  }
}

IlaNode *Ili_ReadSubtree(IlaNode *node, FILE *stream) {
  if (node == nullptr) {
    IlaNode *r = Ili_ReadNode(stream);
    if (r == nullptr || r == Ili_EndOfFile())
      return r;
    node = r;
  }
  IlaNode *p = node;
  // The counts are looked up by depth, so the node passed in must lie on the open path for its
  // count to be its own.
  int d = Ancestors(node);
  for (;;) {
    if (p == nullptr || d > depth)
      return node;
    // A full node is complete only if its last child is, so the check moves down that edge. It
    // ends at a leaf or below the open path; until then one more record is read and the same node
    // is tested again.
    if (Full(p, d)) {
      p = Ila_LastChild(p);
      ++d;
      continue;
    }
    IlaNode *r = Ili_ReadNode(stream);
    if (r == nullptr || r == Ili_EndOfFile())
      return r;
  }
}

int Ili_FindSwitchTable(const COMINF *record, int32_t number, int32_t *offset) {
  if (record == nullptr)
    return 0;
  // The first entry with the number wins, and *offset is left untouched when there is none.
  for (const CominfSwitchTable *s = record->switch_table_list; s != nullptr; s = s->next) {
    if (s->number == number) {
      if (offset != nullptr)
        *offset = s->offset;
      return 1;
    }
  }
  return 0;
}

IlaNode *Ila_LastChild(IlaNode *node) {
  if (node == nullptr || node->first_child == nullptr)
    return nullptr;
  IlaNode *c = node->first_child;
  while (c->next_sibling != nullptr)
    c = c->next_sibling;
  return c;
}

void Ila_Detach(IlaNode *node) {
  if (node == nullptr || node->parent == nullptr)
    return;
  // Walking the links themselves lets the first child and a later sibling be cut out the same way.
  // The node keeps its own children, and if the list does not hold it, only its own links are
  // cleared.
  IlaNode **link = &node->parent->first_child;
  while (*link != nullptr && *link != node)
    link = &(*link)->next_sibling;
  if (*link == node)
    *link = node->next_sibling;
  node->parent = nullptr;
  node->next_sibling = nullptr;
}
