// The IL stream record writer: one node of a tree as one variable-length
// record of the .ila file (kind byte, the kind's payload, file, line and
// listing number, all little-endian), or, with trace bit 0x1, the node in
// readable form on standard output.  The payload fields of a node live in its
// 24 payload bytes; the accessors below are the one place that says where.
#pragma once
#include <cstdint>
#include <cstring>

#include "frt/ila.h"

struct SymEntry;

// Payload words (32-bit, host order) and bytes of a node.
inline int32_t nd_word(const FeIlaNode* n, int i) {
  int32_t v;
  std::memcpy(&v, n->payload + 4 * i, 4);
  return v;
}
inline void nd_setword(FeIlaNode* n, int i, int32_t v) { std::memcpy(n->payload + 4 * i, &v, 4); }

// Word 0: symbol table, switch table, internal label, increment size,
// number of arguments, inline-assembly indication number.
inline int32_t nd_number(const FeIlaNode* n) { return nd_word(n, 0); }
inline void nd_setnumber(FeIlaNode* n, int32_t v) { nd_setword(n, 0, v); }
// Word 1: the size of an inline-assembly body; byte 4: the implicit flag of a
// conversion, the argument flag of a call.
inline int32_t nd_asmsz(const FeIlaNode* n) { return nd_word(n, 1); }
inline uint8_t nd_flagbyte(const FeIlaNode* n) { return n->payload[4]; }
inline void nd_setflagbyte(FeIlaNode* n, uint8_t v) { n->payload[4] = v; }

// Member access (0x34, 0x35): bit offset and size in bytes 2 and 3, the
// member's byte offset (`ndstroff`) in word 1, its offset from the outermost
// structure of a chain of accesses in word 2, its member number in word 3,
// and the outermost structure's two identification words in words 4 and 5.
inline uint8_t nd_bitoff(const FeIlaNode* n) { return n->payload[2]; }
inline uint8_t nd_bitsz(const FeIlaNode* n) { return n->payload[3]; }
inline int32_t nd_stroff(const FeIlaNode* n) { return nd_word(n, 1); }
struct NdMember {
  uint8_t bitoff, bitsz;
  int32_t stroff, outer_offset, member_no;
  uint32_t ident[2];
};
void nd_setmember(FeIlaNode* n, const NdMember& m);
// The identification written to the stream: the first of the two words that is not zero.
uint32_t nd_outer_ident(const FeIlaNode* n);

// A symbol reference (0x70) may carry its symbol entry after the number.
inline SymEntry* nd_symentry(const FeIlaNode* n) {
  SymEntry* e;
  std::memcpy(&e, n->payload + 8, sizeof e);
  return e;
}
inline void nd_setsymentry(FeIlaNode* n, SymEntry* e) { std::memcpy(n->payload + 8, &e, sizeof e); }

// Constants (0x71): integers as a 64-bit value, float as its 32-bit pattern,
// double and long double as the 64-bit pattern of a double, __fixed in 4
// bytes, __accum in 8; an address constant has the pointer offset in word 2
// and the symbol table number in word 3.
inline int64_t nd_ival(const FeIlaNode* n) {
  int64_t v;
  std::memcpy(&v, n->payload, 8);
  return v;
}
inline void nd_setival(FeIlaNode* n, int64_t v) { std::memcpy(n->payload, &v, 8); }
inline uint32_t nd_fval32(const FeIlaNode* n) { return static_cast<uint32_t>(nd_word(n, 0)); }
inline uint64_t nd_fval64(const FeIlaNode* n) {
  uint64_t v;
  std::memcpy(&v, n->payload, 8);
  return v;
}
inline int32_t nd_ptroff(const FeIlaNode* n) { return nd_word(n, 2); }
inline int32_t nd_ptrsym(const FeIlaNode* n) { return nd_word(n, 3); }

// On while the body of an ifunc function is compiled: floating-point
// expressions are then refused (2843).
extern bool ila_fprestrict;

// What follows a node's header in the stream, by node kind; the writer and
// the reader of the stream share it.
enum IlaPayload { P_BAD, P_NONE, P_NUMBER, P_ASM, P_TYPE, P_CNV, P_CALL, P_MEMBER, P_MEMPTR, P_INCR, P_CONST };
IlaPayload ila_payload_of(int kind);

// Writes one node to the IL stream (or dumps it with trace bit 0x1).
void out_node(FeIlaNode* n);
// 2799 at the current token when the entry names one of the GBR built-ins.
void chk_gbrfn(SymEntry* e);
