// The optimizer-information section $iop: what the link-time optimizer needs
// to know of a hand-written module (its processor, the source it came from,
// its data symbols and the stack sizes declared with .STACK).  A preamble in
// the object byte order lists the sections; then follows the shared $iop
// layout, always big-endian: a 16-byte header, the blocks of kinds 0, 69,
// 208, 83 and 1 (the string table, last), and the table of block headers.
#include <cstring>
#include <unordered_map>

#include "byteout.h"
#include "iop.h"
#include "run.h"

namespace asmkx {

namespace {

// Strings of the section: one NUL first; symbol and section names are
// shared (the first copy of a name serves every later one), the path names
// are always appended.
class IopStrings {
 public:
  IopStrings() { m_buf.push_back(0); }
  uint32_t append(const std::string& s) {
    uint32_t at = uint32_t(m_buf.size());
    m_buf.insert(m_buf.end(), s.begin(), s.end());
    m_buf.push_back(0);
    return at;
  }
  uint32_t shared(const std::string& s) {
    auto found = m_index.find(s);
    if (found != m_index.end()) return found->second;
    uint32_t at = append(s);
    m_index.emplace(s, at);
    return at;
  }
  const std::vector<uint8_t>& bytes() const { return m_buf; }

 private:
  std::vector<uint8_t> m_buf;
  std::unordered_map<std::string, uint32_t> m_index;  // where each shared name is
};

// Blocks in the order first written; data of the kind of the latest block
// extends it.
struct Block {
  uint8_t kind;
  uint32_t offset, size;
};

struct CpuCode {
  uint8_t code, attribute;
};
const CpuCode kCpuCodes[15] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {2, 4}, {3, 8}, {4, 8}, {2, 8},
                               {2, 4}, {5, 8}, {22, 8}, {19, 4}, {20, 8}, {18, 0}, {21, 0}};

bool skippedName(const std::string& n) {
  if (n.rfind("__$", 0) == 0) return true;
  return n.size() > 3 && n.find('$', 3) != std::string::npos;
}

// A symbol that the data-symbol block lists.
bool dataSymbol(const Symbol* s) {
  const Section* sec = s->section;
  if (!sec || sec->kind != SK_DATA) return false;
  uint32_t f = s->flags;
  bool label = (f & SYM_DEFINED) &&
               !(f & (SYM_REG | SYM_ASSIGN | SYM_SECTION | SYM_EQU | SYM_GENERATED | SYM_FREG | SYM_REGALIAS));
  bool value = (f & SYM_EQU) && !(f & (SYM_GENERATED | SYM_LOCAL | SYM_FREG));
  if (!label && !value) return false;
  if (!(f & SYM_EXPORT) && skippedName(s->name)) return false;
  return true;
}

}  // namespace

bool Ob_iopWanted() { return (A->fileSeen && !A->fileName.empty()) || !A->stacks.empty(); }

std::vector<uint8_t> Ob_iop(bool little, uint32_t objectPathOffset, const std::string& objectPath,
                            const std::vector<IopSection>& sections) {
  ByteOut w;
  w.little = little;
  w.u32(0);  // total size, patched
  w.u32(objectPathOffset);
  w.u16(0);
  w.u16(uint32_t(sections.size()));
  for (const IopSection& s : sections) {
    w.u32(s.nameOffset);
    w.u32(0);
    w.u32(s.size);
  }
  // the $iop layout proper is big-endian whatever the object's order
  const size_t H = w.size();
  w.little = false;
  const uint8_t header[6] = {0x7F, 'O', 'P', 'T', 4, 3};
  w.bytes(header, sizeof header);
  w.u16(10);
  w.u32(0);  // offset of the block-header table, patched
  w.u32(0);  // number of block headers, patched

  std::vector<Block> blocks;
  auto record = [&](uint8_t kind, size_t start) {
    uint32_t size = uint32_t(w.size() - start);
    if (!blocks.empty() && blocks.back().kind == kind)
      blocks.back().size += size;
    else
      blocks.push_back({kind, uint32_t(start - H), size});
  };

  IopStrings str;
  // kind 0: the module
  size_t at = w.size();
  std::string date = A->opt.dateTime;
  date.resize(14, '0');
  w.bytes(date.data(), 14);
  w.u8(0);
  const CpuCode cc = A->cpu >= 0 && A->cpu < 15 ? kCpuCodes[A->cpu] : CpuCode{0, 0};
  w.u8(cc.code);
  w.u8(cc.attribute);
  w.u8(0);
  w.u8(0);
  w.u8(0);
  w.u32(str.append(objectPath));
  w.u32(0);
  bool named = A->fileSeen && !A->fileName.empty();
  uint32_t fileOffset = named ? str.append(A->fileName) : 0;
  w.u32(fileOffset);
  record(0, at);

  // kind 69: the data symbols, in symbol-table order
  if (named)
    for (int b = 0; b < 64; b++)
      for (Symbol* s = A->buckets[b]; s; s = s->hashNext) {
        if (!dataSymbol(s)) continue;
        at = w.size();
        w.u32(str.shared(s->name));
        w.u32(str.shared(s->section->name));
        uint64_t offset = uint64_t(s->value) - (s->section->absolute ? s->section->start : 0);
        w.u32(uint32_t(offset));
        w.u32(0);
        const uint8_t fixed[5] = {0, 0, 16, 0, 0};
        w.bytes(fixed, sizeof fixed);
        w.u8((s->flags & SYM_EXPORT) ? 0 : 1);
        w.u32(fileOffset);
        w.u32(0);
        record(69, at);
      }

  // kind 208: the source map
  if (named && !A->fileMap.empty()) {
    at = w.size();
    w.u32(str.append(A->fileMap));
    std::string d = A->fileDate;
    d.resize(14, '0');
    w.bytes(d.data(), 14);
    record(208, at);
  }

  // kind 83: the stack sizes
  for (auto& e : A->stacks) {
    at = w.size();
    w.u32(str.shared(e.first));
    w.u32(e.second);
    Symbol* s = Sy_find(e.first, false);
    uint32_t attribute = 0x80000000u;
    if (s && (s->flags & SYM_DEFINED)) attribute = (s->flags & SYM_EXPORT) ? 0 : 0x40000000u;
    w.u32(attribute);
    record(83, at);
  }

  // kind 1: the strings, last
  at = w.size();
  w.bytes(str.bytes().data(), str.bytes().size());
  record(1, at);

  const size_t T = w.size();
  for (const Block& b : blocks) {
    w.u8(0xFF);
    w.u8(b.kind);
    w.u32(b.offset);
    w.u32(b.size);
  }
  w.patch32(H + 8, uint32_t(T - H));
  w.patch32(H + 12, uint32_t(blocks.size()));
  w.little = little;
  w.patch32(0, uint32_t(w.size()));
  return std::move(w.b);
}

}  // namespace asmkx
