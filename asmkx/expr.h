// asmkx: parsed expressions, their values and the floating-point conversion.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "smallvec.h"

namespace asmkx {

struct Section;
struct Symbol;

// Relocation-expression operator types, as the object file numbers them.
enum RelOp : uint8_t {
  OP_PUSH = 0x80, OP_NEG = 0x81, OP_ADD = 0x82, OP_SUB = 0x83, OP_MUL = 0x84, OP_DIV = 0x85,
  OP_SHL = 0x86, OP_SHR = 0x87, OP_SIZEOF = 0x88, OP_HWORD = 0x89, OP_LWORD = 0x8A,
  OP_HIGH = 0x8B, OP_LOW = 0x8C, OP_STARTOF = 0x8D
};

// One entry of a relocation expression kept for the linker: a push of a
// symbol (or none) plus a value, or an operator.
struct Term {
  uint8_t type;
  Symbol* sym;
  int64_t value;
};

enum class Attr : uint8_t { Abs, Rel, Ext, Complex, Invalid };
enum class FType : uint8_t { Int, Single, Double };

struct Value {
  Attr attr = Attr::Abs;
  FType ftype = FType::Int;
  int64_t value = 0;           // Abs: the value; Rel: offset in section; Ext: addend
  Section* section = nullptr;  // Rel
  Symbol* sym = nullptr;       // Rel: the label referred to (or null); Ext: the external
  int64_t addend = 0;          // Rel: constant added to sym
  bool numericDecimal = false; // written as a plain decimal constant (range checks)
  bool negatedLiteral = false; // prefix minus applied directly to a constant
  std::vector<Term> terms;     // Complex: postfix list
  bool isAbs() const { return attr == Attr::Abs; }
};

// A parsed expression: postfix tokens, evaluated again in pass 2.
struct ETok {
  enum Kind : uint8_t { Num, Float, Sym, Loc, Op, Func } kind;
  uint8_t op = 0;       // Op: operator; Func: function code
  uint8_t flags = 0;    // Num: 1 decimal, 2 sized
  int64_t value = 0;
  Symbol* sym = nullptr;
};
struct Expr {
  // one token (the usual case) is kept in place; the flags share the
  // vector's last word
  [[no_unique_address]] SmallVec<ETok, 1> toks;
  bool bad = false;
  bool hasLoc = false;
};


// expr.cpp
bool Ex_parse(std::string_view text, Expr* out, int mode);
Value Ex_value(const Expr& e, int mode, bool report = true);
std::string_view trim(std::string_view s);
// Reads a string in double quotes in which "" stands for one quote: s[i] is the
// opening quote; text gets the characters and i ends after the closing quote.
// False when the string is not closed (i then at the end of s).
bool readQuoted(std::string_view s, size_t& i, std::string& text);

// floatconv.cpp
bool Fl_convert(std::string_view digits, bool dbl, int64_t* bits, int roundMode, bool flushDenormal);

}  // namespace asmkx
