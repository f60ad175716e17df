// asmkx: the work file between the passes.
//
// Pass 1 files one record per statement; pass 2 replays them in order.  A
// statement record in memory is large (pointers to its form, operands and
// lists), while what it holds is mostly small numbers and a few words of
// code, so the work file keeps each record packed into a byte stream: only
// the fields that differ from their defaults, numbers as variable-length
// integers, operands and expression tokens in line.  Pass 2 unpacks each
// record into one reused statement, so replaying takes no allocation per
// statement either.
//
// A statement that the span pass of the extended mode must change later
// (its size, or an .EQU value) is kept whole instead, in a list whose
// records never move; the stream then holds a mark for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "arena.h"

namespace asmkx {

struct Stmt;
struct Operand;
struct Expr;

class WorkFile {
 public:
  explicit WorkFile(Arena* arena);
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  // Files `st` (left empty).  With `keep` the record is kept whole and
  // returned, its place fixed for the rest of the run; otherwise it is
  // packed and null is returned.
  Stmt* push(Stmt& st, bool keep);
  size_t size() const { return m_count; }

  // Replays the records in filing order: `next` gives each in turn (valid
  // until the following call), null after the last.
  class Reader {
   public:
    explicit Reader(WorkFile& w);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    Stmt* next();

   private:
    WorkFile& m_w;
    size_t m_chunk = 0;
    const uint8_t* m_p = nullptr;
    size_t m_kept = 0;
    uint16_t m_file = 0;
    uint32_t m_line = 0;
    Stmt* m_st;
    Operand* m_ops;
    std::vector<Expr>* m_exprs;
    std::vector<uint8_t>* m_bytes;
  };

 private:
  friend class Reader;
  struct Chunk {
    uint8_t* data;
    size_t used, cap;
  };
  uint8_t* room(size_t n);
  uint32_t dictIndex(uint64_t v);

  Arena* m_arena;
  std::vector<Chunk> m_chunks;
  std::deque<Stmt, ArenaAlloc<Stmt>>* m_kept;  // the records kept whole
  // form and mnemonic references of the instruction records, numbered
  std::vector<uint64_t> m_dictValues;
  std::vector<uint32_t> m_dictSlots;  // place + 1 in m_dictValues, 0 free
  size_t m_count = 0;
  uint16_t m_file = 0;  // file and line of the last record packed
  uint32_t m_line = 0;
};

}  // namespace asmkx
