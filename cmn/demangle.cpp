// C++ name demangler (see demangle.h for the scheme).
//
// A recursive-descent reader over the mangled text writes into a bounded
// output buffer.  Many constructs are read twice: once with output
// suppressed to find where they end (a function type's return type follows
// its parameters, an entity's class follows its name), and once to print.
// After the first error nothing more is printed but reading goes on, so the
// caller always gets the text up to the fault.  Nesting depth and total
// work are bounded, so hostile input cannot exhaust the stack or the clock.
#include "cmn/demangle.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmn/message.h"

namespace {

// Bounds for hostile input: nesting of types and entities, and the number
// of grammar steps one name may take (repeat codes re-read remembered types).
constexpr int kMaxDepth = 256;
constexpr long kMaxSteps = 1000000;

// Ends of types already read.  A type's end depends only on where it starts
// (and on the template argument limit), so silent look-ahead passes can skip
// a type read before; without this, nested function types would be re-read
// twice per level.  `text` tells apart the texts read (the name, and the
// copies made for local names, whose addresses may be reused).
struct TypeEnd {
  // Start, limit and text together are the key. The limit belongs to it because Demangle_Index
  // reads two digits and "_" differently near the end of an argument list, which can move a type's
  // end.
  const char* start;
  const char* arg_limit;
  unsigned text;
  const char* end;
};
// Each address maps to one slot and a later type overwrites an earlier one there. A lost entry
// costs a second read, not a wrong result, because the whole key is compared.
constexpr int kTypeEnds = 1024;

// Demangle_Main clears the whole state with memset, so zero has to be a valid start for any field
// added here. A zeroed table slot has a null start and matches no real position.
struct DemangleState : DemangleOutput {
  int depth;
  long steps;
  // Set by Demangle_QualifiedName just before it reads the last component and cleared by whoever
  // reads that component, so it cannot reach a later name.
  int strip_arguments;  // the next name prints without its template arguments
  unsigned text;        // the text being read
  unsigned texts;       // texts handed out so far
  TypeEnd type_ends[kTypeEnds];
};
typedef DemangleState D;

// ARGS_PS lists print their arguments as they stand and open no new template level. ARGS_PT and
// ARGS_TM lists count a level, and ARGS_PT also turns off the "[with ...]" clause.
enum ArgsKind { ARGS_TM, ARGS_PT, ARGS_PS };
// What stands around a type. CTX_POINTER makes a function or array open a parenthesis for the
// pointer, and any value but CTX_NONE asks for a blank after the base type.
enum TypeContext { CTX_NONE, CTX_BLANK, CTX_POINTER };
enum { QUAL_CONST = 1, QUAL_VOLATILE = 2 };

struct OperatorCode {
  const char* code;
  // For sizeof( and its like the text holds the opening parenthesis, which Demangle_Expression
  // closes after the type. The text of "cs" is not printed by the expression reader.
  const char* text;
  bool type_operator;  // followed by a type in expressions
};

// Three-letter codes first, so that none is taken for a two-letter one.
const OperatorCode kOperators[] = {
    {"apl", "+=", false},   {"ami", "-=", false},       {"amu", "*=", false},  {"adv", "/=", false},
    {"amd", "%=", false},   {"aer", "^=", false},       {"aad", "&=", false},  {"aor", "|=", false},
    {"ars", ">>=", false},  {"als", "<<=", false},      {"nwa", "new[]", false}, {"dla", "delete[]", false},
    {"nw", "new", false},   {"dl", "delete", false},    {"pl", "+", false},    {"mi", "-", false},
    {"ml", "*", false},     {"dv", "/", false},         {"md", "%", false},    {"er", "^", false},
    {"ad", "&", false},     {"or", "|", false},         {"co", "~", false},    {"nt", "!", false},
    {"as", "=", false},     {"lt", "<", false},         {"gt", ">", false},    {"ls", "<<", false},
    {"rs", ">>", false},    {"eq", "==", false},        {"ne", "!=", false},   {"le", "<=", false},
    {"ge", ">=", false},    {"aa", "&&", false},        {"oo", "||", false},   {"pp", "++", false},
    {"mm", "--", false},    {"cm", ",", false},         {"rm", "->*", false},  {"rf", "->", false},
    {"cl", "()", false},    {"vc", "[]", false},        {"qs", "?", false},    {"cs", "cast", true},
    {"sz", "sizeof(", true}, {"af", "__ALIGNOF__(", true}, {"uu", "__uuidof(", true},
};

struct BuiltinName {
  char letter;
  const char* text;
};
const BuiltinName kBuiltins[] = {
    {'v', "void"}, {'b', "bool"},  {'c', "char"},      {'w', "wchar_t"}, {'s', "short"},  {'i', "int"},
    {'l', "long"}, {'L', "long long"}, {'f', "float"}, {'d', "double"},  {'r', "long double"},
};

// ---- output and small readers ----

void Demangle_PutChar(D* d, char c) {
  // Suppressed characters do not count towards the length, so silent passes leave required_size
  // alone.
  if (d->suppress) return;
  // One byte stays reserved for the terminator. With size 4 and five characters to print, three
  // are stored, the fourth sets overflow and puts '\0' at index 3, and length still counts on to 5
  // so that the needed size can be reported.
  if (!d->overflow && d->length >= d->size - 1) {
    d->overflow = 1;
    if (d->size > 0) d->buffer[d->size - 1] = '\0';
  }
  if (!d->overflow) d->buffer[d->length] = c;
  ++d->length;
}

void Demangle_PutString(D* d, const char* s) {
  while (*s) Demangle_PutChar(d, *s++);
}

void Demangle_SetError(D* d) {
  if (!d->error) d->error = 1;
  // This level is not taken back, so callers' balanced ++ and -- can no longer bring suppress down
  // to zero and output stays off for good.
  ++d->suppress;
}

// strncmp stops at the terminator, so a text shorter than the prefix just fails to match.
bool Demangle_StartsWith(const char* p, const char* prefix) { return std::strncmp(p, prefix, std::strlen(prefix)) == 0; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char* endOfText(const char* p) { return p + std::strlen(p); }

const char* Demangle_ExpectUnderscore(const char* p, D* d) {
  // On failure p stays where it is; loops that may meet this compare positions to notice the lack
  // of progress.
  if (*p == '_') return p + 1;
  Demangle_SetError(d);
  return p;
}

// Values are capped far above any length a name can hold, so that a long
// digit string cannot overflow.
constexpr long kNumberCap = 100000000;

const char* Demangle_Number(const char* p, D* d, long* value) {
  *value = 0;
  if (!isDigit(*p)) {
    Demangle_SetError(d);
    return p;
  }
  while (isDigit(*p)) {
    // The test comes before the multiplication, so the largest result is 99999999 * 10 + 9 =
    // 999999999, which fits a 32-bit long. Further digits are still consumed, keeping the reader
    // in step with the text.
    if (*value < kNumberCap) *value = *value * 10 + (*p - '0');
    ++p;
  }
  return p;
}

// A length prefix: never more than the text that is left after it (or than
// `bound` when one is given: the expanded length inside a compressed name).
const char* Demangle_Length(const char* p, D* d, long* value, long bound = -1) {
  *value = 0;
  if (!isDigit(*p)) {
    Demangle_SetError(d);
    return p;
  }
  // The count starts with the digits included and drops by one for each digit read. For "3abc" it
  // goes from 4 to 3 and 3 is accepted; for "4abc" 4 exceeds 3, so an error is set and the value
  // becomes 3.
  long remaining = bound >= 0 ? bound : long(std::strlen(p));
  while (isDigit(*p)) {
    *value = *value * 10 + (*p - '0');
    ++p;
    --remaining;
    // Tested after each digit: the value cannot shrink and the rest cannot grow, so an excess is
    // final, and stopping here also keeps the value from overflowing.
    if (*value > remaining) {
      Demangle_SetError(d);
      *value = remaining;
      return p;
    }
  }
  return p;
}

const char* Demangle_Digit(const char* p, D* d, long* value) {
  if (!isDigit(*p)) {
    *value = 0;
    Demangle_SetError(d);
    return p;
  }
  *value = *p - '0';
  return p + 1;
}

const char* Demangle_Index(const char* p, D* d, long* value) {
  // There are three forms: "_123_" for any number, "12_" for two digits, and a bare digit. "1234"
  // therefore gives 1 and leaves "234".
  if (*p == '_') {
    p = Demangle_Number(p + 1, d, value);
    return Demangle_ExpectUnderscore(p, d);
  }
  // The "_" has to lie inside the current argument list. If a list ends in "L15" and "__F"
  // follows, that "_" is already outside, so this is length 1 and literal "5", not length 15.
  if (isDigit(p[0]) && isDigit(p[1]) && p[2] == '_' && (!d->arg_limit || p + 2 < d->arg_limit)) {
    *value = (p[0] - '0') * 10 + (p[1] - '0');
    return p + 3;
  }
  return Demangle_Digit(p, d, value);
}

const OperatorCode* Demangle_OperatorName(const char* p) {
  for (const OperatorCode& op : kOperators)
    if (Demangle_StartsWith(p, op.code)) return &op;
  return nullptr;
}

// Length of the operator code at p that ends at `end` (or the text) or is
// followed by "__"; 0 when there is none.  Type operators are not names.
size_t Demangle_IsOperatorName(const char* p, const char* end) {
  const OperatorCode* op = Demangle_OperatorName(p);
  if (!op || op->type_operator) return 0;
  size_t n = std::strlen(op->code);
  if (end && p + n > end) return 0;
  const char* after = p + n;
  // Demanding a clean end keeps an ordinary name that merely begins with an operator's letters,
  // such as "__place", from being taken for operator+.
  if ((end ? after == end : *after == '\0') || Demangle_StartsWith(after, "__")) return n;
  return 0;
}

void Demangle_TemplateParamName(D* d, long level, long index, bool non_type) {
  char text[64];
  // Levels 1 to 3 have letters of their own: level 2, index 3 gives "U3" for a type and "O3" for a
  // value. Level 4, index 2 gives "T_4_2" or "N_4_2".
  if (level >= 1 && level <= 3)
    std::snprintf(text, sizeof text, "%c%lu", (non_type ? "NOP" : "TUV")[level - 1], (unsigned long)index);
  else
    std::snprintf(text, sizeof text, "%c_%lu_%lu", non_type ? 'N' : 'T', (unsigned long)level, (unsigned long)index);
  Demangle_PutString(d, text);
}

bool Demangle_IsQualifier(char c) { return c == 'C' || c == 'V'; }

// Character i after p, as long as it lies before `end` (when set) and the text's end.
char Demangle_CharAt(const char* p, long i, const char* end) {
  // Walks there one character at a time, because p + i may lie beyond the terminator.
  for (long k = 0; k < i; ++k)
    if (p[k] == '\0') return '\0';
  if (end && p + i >= end) return '\0';
  return p[i];
}

void Demangle_NoteTemplateEnd(TemplateInfo* ti, const char* p, const char* start) {
  if (ti && ti->collecting) ti->end_position = int32_t(p - start);
}

void Demangle_ClearTemplateInfo(TemplateInfo* ti) { std::memset(ti, 0, sizeof *ti); }

// Depth and work guards: on exhaustion the reader jumps to the end of the
// text, which ends every loop.
bool enter(D* d) {
  // Depth is given back by leave(), while steps only grow over the whole name. On failure the
  // depth is undone here, so a caller that gets false must return without calling leave().
  if (++d->depth > kMaxDepth || ++d->steps > kMaxSteps) {
    --d->depth;
    Demangle_SetError(d);
    return false;
  }
  return true;
}
void leave(D* d) { --d->depth; }

// ---- grammar ----

const char* Demangle_QualifiedEntity(const char* p, D* d);
const char* Demangle_FunctionName(const char* p, D* d, long limit, bool function, const char* class_name,
                                  TemplateInfo* ti);
const char* Demangle_LocalName(const char* p, D* d, TemplateInfo* ti);
const char* Demangle_QualifiedName(const char* p, D* d, TemplateInfo* ti, bool last_only);
const char* Demangle_Component(const char* p, D* d, TemplateInfo* ti);
const char* Demangle_TemplateParamRef(const char* p, D* d, bool non_type);
const char* Demangle_TemplateArgs(const char* p, D* d, TemplateInfo* ti, ArgsKind kind);
const char* Demangle_Constant(const char* p, D* d);
const char* Demangle_Expression(const char* p, D* d);
const char* Demangle_Type(const char* p, D* d);
const char* Demangle_TypePrefix(const char* p, D* d, TypeContext ctx);
const char* Demangle_TypeSuffix(const char* p, D* d, TypeContext ctx);
const char* Demangle_BuiltinType(const char* p, D* d);
const char* Demangle_ParamList(const char* p, D* d);
const char* Demangle_LocalBlock(const char* p, D* d);

// Finds where a construct ends without printing it. Because suppress is a counter and not a flag,
// silent reads nest freely.
const char* suppressed(D* d, const char* (*read)(const char*, D*), const char* p) {
  ++d->suppress;
  const char* e = read(p, d);
  --d->suppress;
  return e;
}

const char* Demangle_Qualifiers(const char* p, int* quals) {
  *quals = 0;
  // A qualifier letter that is the last character of the text is not consumed; the type reader
  // then meets it and reports the error.
  while (Demangle_IsQualifier(*p) && p[1] != '\0') {
    *quals |= *p == 'C' ? QUAL_CONST : QUAL_VOLATILE;
    ++p;
  }
  return p;
}

void putQualifiers(D* d, int quals) {
  if (quals & QUAL_CONST) Demangle_PutString(d, "const");
  if ((quals & QUAL_CONST) && (quals & QUAL_VOLATILE)) Demangle_PutChar(d, ' ');
  if (quals & QUAL_VOLATILE) Demangle_PutString(d, "volatile");
}

const char* Demangle_BuiltinType(const char* p, D* d) {
  if ((*p == 'S' || *p == 'U') && std::isalpha((unsigned char)p[1])) {
    Demangle_PutString(d, *p == 'S' ? "signed " : "unsigned ");
    ++p;
  }
  // The digit is the size in bytes and picks the entry at digit - 1. The test admits only 1, 2, 4
  // and 8, so the empty entries are not reached.
  if (*p == 'm' && (p[1] == '1' || p[1] == '2' || p[1] == '4' || p[1] == '8')) {
    static const char* const sized[] = {"__int8", "__int16", "", "__int32", "", "", "", "__int64"};
    Demangle_PutString(d, sized[p[1] - '1']);
    return p + 2;
  }
  for (const BuiltinName& b : kBuiltins) {
    if (*p == b.letter) {
      Demangle_PutString(d, b.text);
      return p + 1;
    }
  }
  Demangle_SetError(d);
  // Steps over the unknown letter so that calling loops advance, but not over the terminator.
  return *p ? p + 1 : p;
}

// Array dimension up to and including its "_": digits ("0" is an empty
// dimension) or "_" and a constant.
const char* arrayDimension(const char* p, D* d) {
  // "A10_i" yields 10 and "A0_i" yields nothing between the brackets. After "_" comes a constant
  // expression, with an optional "X" before it.
  if (*p == '_') {
    ++p;
    if (*p == 'X') ++p;
    p = Demangle_Constant(p, d);
  } else if (isDigit(*p)) {
    const char* s = p;
    while (isDigit(*p)) ++p;
    if (!(p - s == 1 && *s == '0'))
      for (const char* c = s; c < p; ++c) Demangle_PutChar(d, *c);
  } else {
    Demangle_SetError(d);
  }
  return Demangle_ExpectUnderscore(p, d);
}

// Silence comes from suppressed(), through which this is called; the function itself would print.
const char* arrayDimensionQuiet(const char* p, D* d) { return arrayDimension(p, d); }

const char* typePrefix(const char* p, D* d, TypeContext ctx);

const char* Demangle_TypePrefix(const char* p, D* d, TypeContext ctx) {
  TypeEnd& known = d->type_ends[(reinterpret_cast<uintptr_t>(p) >> 1) % kTypeEnds];
  bool hit = known.start == p && known.arg_limit == d->arg_limit && known.text == d->text;
  // The remembered end serves only silent reads. When printing, the text has to be walked again
  // even though its end is known.
  if (hit && d->suppress) return known.end;
  const char* start = p;
  const char* limit = d->arg_limit;
  const char* end = typePrefix(p, d, ctx);
  TypeEnd& slot = d->type_ends[(reinterpret_cast<uintptr_t>(start) >> 1) % kTypeEnds];
  // Filled in after the read, since types nested in this one may have used the same slot in the
  // meantime.
  slot = TypeEnd{start, limit, d->text, end};
  return end;
}

// Prints the part of a type that stands left of the declared name; Demangle_TypeSuffix prints the
// rest. For "PFi_v" this writes "void (*" and the suffix ")(int)". Nested types go through
// Demangle_TypePrefix, not straight back here, so that their ends are remembered too.
const char* typePrefix(const char* p, D* d, TypeContext ctx) {
  if (!enter(d)) return endOfText(p);
  int quals;
  p = Demangle_Qualifiers(p, &quals);
  const char* end;
  switch (*p) {
    case 'P':
    case 'R': {
      // The pointed-to type is printed before the star. Qualifiers read ahead of the "P" belong to
      // the pointer and follow the star: "CPc" gives "char *const" and "PCc" gives "const char *".
      end = Demangle_TypePrefix(p + 1, d, CTX_POINTER);
      Demangle_PutChar(d, *p == 'P' ? '*' : '&');
      if (quals) {
        putQualifiers(d, quals);
        if (ctx != CTX_NONE) Demangle_PutChar(d, ' ');
      }
      break;
    }
    case 'M': {
      // The class comes first in the text but last in the output, so it is skipped silently, the
      // member type is printed, and then the class is read again. "M1Ai" gives "int A::*".
      const char* member_type = suppressed(d, [](const char* q, D* dd) { return Demangle_QualifiedName(q, dd, nullptr, false); }, p + 1);
      end = Demangle_TypePrefix(member_type, d, CTX_POINTER);
      Demangle_QualifiedName(p + 1, d, nullptr, false);
      Demangle_PutString(d, "::*");
      if (quals) {
        putQualifiers(d, quals);
        if (ctx != CTX_NONE) Demangle_PutChar(d, ' ');
      }
      break;
    }
    case 'F': {
      const char* f = p + 1;
      if (*f == 'K') ++f;
      // The parameters are only skipped here, to reach the return type after "_", which has to be
      // printed first. Without a "_" there is no return type and nothing is printed for it.
      // Qualifiers of the function are left to the suffix.
      end = suppressed(d, Demangle_ParamList, f);
      if (*end == '_') end = Demangle_TypePrefix(end + 1, d, CTX_BLANK);
      if (ctx == CTX_POINTER) Demangle_PutChar(d, '(');
      break;
    }
    case 'A': {
      const char* element = suppressed(d, arrayDimensionQuiet, p + 1);
      end = Demangle_TypePrefix(element, d, CTX_BLANK);
      // The parenthesis binds the star to the name: "PA10_i" becomes "int (*)[10]". The suffix
      // closes it under the same condition, so the two tests must stay alike.
      if (ctx == CTX_POINTER) Demangle_PutChar(d, '(');
      break;
    }
    default: {
      if (quals) {
        putQualifiers(d, quals);
        Demangle_PutChar(d, ' ');
      }
      if (isDigit(*p) || *p == 'Q' || *p == 'Z')
        end = Demangle_QualifiedName(p, d, nullptr, false);
      else
        end = Demangle_BuiltinType(p, d);
      // Separates the base type from a following star, parenthesis or bracket; with CTX_NONE
      // nothing is expected and no trailing blank is left.
      if (ctx != CTX_NONE) Demangle_PutChar(d, ' ');
      break;
    }
  }
  leave(d);
  return end;
}

const char* prefixQuiet(const char* p, D* d) { return Demangle_TypePrefix(p, d, CTX_NONE); }

// Walks the same text as the prefix and prints what stands right of the name. It has to recurse in
// the same order with the same contexts, or parentheses opened by the prefix would not be closed.
const char* Demangle_TypeSuffix(const char* p, D* d, TypeContext ctx) {
  // Silent, the suffix only has to find the type's end, which is known.
  if (d->suppress) return Demangle_TypePrefix(p, d, ctx);
  if (!enter(d)) return endOfText(p);
  int quals;
  p = Demangle_Qualifiers(p, &quals);
  const char* end;
  switch (*p) {
    case 'P':
    case 'R':
      end = Demangle_TypeSuffix(p + 1, d, CTX_POINTER);
      break;
    case 'M': {
      const char* member_type = suppressed(d, [](const char* q, D* dd) { return Demangle_QualifiedName(q, dd, nullptr, false); }, p + 1);
      end = Demangle_TypeSuffix(member_type, d, CTX_POINTER);
      break;
    }
    case 'F': {
      const char* f = p + 1;
      if (*f == 'K') ++f;
      if (ctx == CTX_POINTER) Demangle_PutChar(d, ')');
      end = Demangle_ParamList(f, d);
      // These qualify the member function itself: "CFv" after a class prints "() const".
      if (quals & QUAL_CONST) Demangle_PutString(d, " const");
      if (quals & QUAL_VOLATILE) Demangle_PutString(d, " volatile");
      if (*end == '_') end = Demangle_TypeSuffix(end + 1, d, CTX_BLANK);
      break;
    }
    case 'A': {
      if (ctx == CTX_POINTER) Demangle_PutChar(d, ')');
      Demangle_PutChar(d, '[');
      const char* element = arrayDimension(p + 1, d);
      Demangle_PutChar(d, ']');
      // Dimensions are printed before going inward, so "A2_A3_i" gives "[2][3]" in source order.
      end = Demangle_TypeSuffix(element, d, CTX_BLANK);
      break;
    }
    default:
      // A named or builtin type has nothing to its right, and the prefix has already printed it;
      // only its end is wanted.
      end = suppressed(d, prefixQuiet, p);
      break;
  }
  leave(d);
  return end;
}

const char* Demangle_Type(const char* p, D* d) {
  if (d->suppress) return Demangle_TypePrefix(p, d, CTX_NONE);
  Demangle_TypePrefix(p, d, CTX_NONE);
  // The suffix starts again from the same p, and its result is the end of the type.
  return Demangle_TypeSuffix(p, d, CTX_NONE);
}

const char* Demangle_ParamList(const char* p, D* d) {
  Demangle_PutChar(d, '(');
  // A lone "v" is an empty list and prints "()".
  if (*p == 'v' && (p[1] == '\0' || p[1] == '_')) {
    Demangle_PutChar(d, ')');
    return p + 1;
  }
  // Parameters 1 to 9 are remembered for the repeat codes T and N.
  const char* remembered[10] = {};
  // Counts repeated parameters as well, so positions match the printed list: in "iT1c" the char is
  // parameter 3.
  int count = 0;
  auto repeat = [&](long which, long times) {
    // A repeat code may only name a position that was spelled out. In "iT1T2" position 2 was
    // itself filled by a repeat and has no remembered start, so T2 is an error.
    if (which < 1 || which > count || which > 9 || !remembered[which] || times < 1) {
      Demangle_SetError(d);
      return;
    }
    for (long k = 0; k < times; ++k) {
      // The caller's loop has already put the comma before the first copy. "iN21c" therefore
      // prints "(int, int, int, char)".
      if (k > 0) Demangle_PutString(d, ", ");
      Demangle_Type(remembered[which], d);
      ++count;
    }
  };
  while (*p && *p != 'e' && *p != '_') {
    if (!enter(d)) return endOfText(p);
    const char* before = p;
    if (count > 0) Demangle_PutString(d, ", ");
    if (*p == 'T') {
      long which;
      p = Demangle_Digit(p + 1, d, &which);
      repeat(which, 1);
    } else if (*p == 'N') {
      long times, which;
      p = Demangle_Digit(p + 1, d, &times);
      p = Demangle_Digit(p, d, &which);
      repeat(which, times);
    } else {
      const char* start = p;
      p = Demangle_Type(p, d);
      ++count;
      if (count <= 9) remembered[count] = start;
    }
    leave(d);
    // A reader that fails may return the position it was given; without this test the loop would
    // not end.
    if (p == before) {
      Demangle_SetError(d);
      break;
    }
  }
  // "ie" prints "(int, ...)" and a lone "e" prints "(...)".
  if (*p == 'e') {
    if (count > 0) Demangle_PutString(d, ", ");
    Demangle_PutString(d, "...");
    ++p;
  }
  Demangle_PutChar(d, ')');
  return p;
}

const char* Demangle_TemplateParamRef(const char* p, D* d, bool non_type) {
  long index, level = 1;
  p = Demangle_Number(p + 1, d, &index);  // after the "Z"
  // The level is 1 unless a single "_" and a number follow: "Z2_3Z" is index 2 at level 3, printed
  // "V2". A double "_" starts an argument list instead and must not be taken for a level.
  if (*p == '_' && p[1] != '_') p = Demangle_Number(p + 1, d, &level);
  Demangle_TemplateParamName(d, level, index, non_type);
  if (Demangle_StartsWith(p, "__tm__")) p = Demangle_TemplateArgs(p + 6, d, nullptr, ARGS_TM);
  if (*p == 'Z') return p + 1;
  Demangle_SetError(d);
  return p;
}

const char* templateArgument(const char* p, D* d) {
  if (*p == 'X') return Demangle_Constant(p + 1, d);
  return Demangle_Type(p, d);
}

const char* Demangle_TemplateArgs(const char* p, D* d, TemplateInfo* ti, ArgsKind kind) {
  if (!enter(d)) return endOfText(p);
  bool ps = kind == ARGS_PS;
  if (!ps && ti) ++ti->levels;
  // Levels accumulate in ti across the class and then the function, so a member template's
  // parameters inside a class template are numbered as level 2.
  long level = ti ? ti->levels : 1;
  Demangle_PutChar(d, '<');
  long m;
  p = Demangle_Length(p, d, &m);
  // The length counts from this "_". In "3_ii" the list is "_ii", three characters, and the loop
  // stops once p is 3 past start.
  const char* start = p;  // the "_" after the length
  p = Demangle_ExpectUnderscore(p, d);
  const char* saved_limit = d->arg_limit;
  // Lists nest through their arguments, so the outer limit is saved and put back on the way out.
  d->arg_limit = start + m;
  for (long i = 1;; ++i) {
    if (*p == '\0' || *p == '_') {
      Demangle_SetError(d);
      break;
    }
    const char* before = p;
    // Decides between a parameter name such as "T1" and the actual argument. Without a
    // TemplateInfo, for ARGS_PS, and while inline_arguments or class_arguments is set, the actual
    // arguments are printed.
    bool named = !ps && ti && !ti->inline_arguments && !ti->class_arguments;
    bool non_type = *p == 'X';
    if (named && !ti->with_clause) {
      Demangle_TemplateParamName(d, level, i, non_type);
      ++d->suppress;
      p = templateArgument(p, d);
      --d->suppress;
    } else if (named) {
      // The clause is read with output suppressed; its entries are the
      // only text that comes out of that pass.
      bool lifted = d->suppress > 0;
      // Lifts just one level, the one Demangle_QualifiedEntity added for its clause pass. If an
      // outer read is silent or an error has occurred, more levels remain and the entry stays
      // hidden.
      if (lifted) --d->suppress;
      Demangle_PutString(d, ti->first_in_clause ? " [with " : ", ");
      // Also tells Demangle_QualifiedEntity that a clause was opened and needs its "]".
      ti->first_in_clause = 0;
      Demangle_TemplateParamName(d, level, i, non_type);
      Demangle_PutChar(d, '=');
      p = templateArgument(p, d);
      if (lifted) ++d->suppress;
    } else {
      p = templateArgument(p, d);
    }
    if (p == before) {
      Demangle_SetError(d);
      break;
    }
    if (p - start >= m) break;
    Demangle_PutString(d, ", ");
  }
  Demangle_PutChar(d, '>');
  d->arg_limit = saved_limit;
  leave(d);
  return p;
}

// A literal's characters: d is the decimal point, n minus, p plus.
const char* literalText(const char* p, D* d, long length, bool print) {
  for (long i = 0; i < length; ++i, ++p) {
    if (*p == '\0' || *p == '_') {
      Demangle_SetError(d);
      return p;
    }
    // The six characters "1d5ep3" print as "1.5e+3", and "n12" prints as "-12".
    if (print) Demangle_PutChar(d, *p == 'd' ? '.' : *p == 'n' ? '-' : *p == 'p' ? '+' : *p);
  }
  return p;
}

const char* Demangle_Constant(const char* p, D* d) {
  if (!enter(d)) return endOfText(p);
  const char* type = nullptr;
  if (*p == 'C') {
    type = p + 1;
    // The type is skipped and its start kept, since it is printed only by some of the forms below.
    // "CiL15" inside a list has type int, length 1 and text "5", and prints "(int)5".
    p = suppressed(d, Demangle_Type, p + 1);
  }
  const char* end = p;
  if (isDigit(*p)) {
    Demangle_PutChar(d, '&');
    end = Demangle_LocalName(p, d, nullptr);
  } else if (p[0] == 'L' && p[1] == 'M') {
    // Pointer to member: digits "_" "L" index value "_" [name].
    long first, index;
    const char* q = p + 2;
    const char* digits = q;
    q = Demangle_Number(q, d, &first);
    bool first_zero = q - digits == 1 && *digits == '0';
    q = Demangle_ExpectUnderscore(q, d);
    if (*q == 'L') ++q;
    else Demangle_SetError(d);
    // A single digit is read here because the value follows without a separator. In "L10_" the
    // index is 1 and the value 0; Demangle_Index could take that as 10.
    q = *q == '_' ? Demangle_Index(q, d, &index) : Demangle_Digit(q, d, &index);
    const char* value = q;
    bool member_function = false;
    while (isDigit(*q) || *q == 'n') {
      if (*q == 'n') member_function = true;
      ++q;
    }
    bool value_zero = q - value == 1 && *value == '0';
    q = Demangle_ExpectUnderscore(q, d);
    const char* cls = type && *type == 'M' ? type + 1 : nullptr;
    // An "n" in the value selects a member function given by name. Otherwise 0, index 1 and value
    // 0 together are the null member pointer, so "CM1AFv_iLM0_L10_" prints "(int (A::*)())0", and
    // the remaining combinations print the index as a virtual function number.
    if (member_function) {
      Demangle_PutChar(d, '&');
      if (cls) Demangle_QualifiedName(cls, d, nullptr, false);
      Demangle_PutString(d, "::");
      q = Demangle_LocalName(q, d, nullptr);
    } else if (value_zero && index == 1 && first_zero) {
      Demangle_PutChar(d, '(');
      if (type) Demangle_Type(type, d);
      Demangle_PutString(d, ")0");
    } else {
      Demangle_PutChar(d, '&');
      if (cls) Demangle_QualifiedName(cls, d, nullptr, false);
      Demangle_PutString(d, "::virtual-function-");
      char text[32];
      std::snprintf(text, sizeof text, "%ld", index);
      Demangle_PutString(d, text);
    }
    end = q;
  } else if (*p == 'L') {
    long length;
    const char* q = Demangle_Index(p + 1, d, &length);
    if (!type) {
      Demangle_SetError(d);
      end = literalText(q, d, length, false);
    } else if (type[0] == 'b' && type + 1 == p) {
      bool any = false;
      end = literalText(q, d, length, false);
      for (const char* c = q; c < end; ++c) any = any || *c != '0';
      Demangle_PutString(d, any ? "true" : "false");
    } else {
      Demangle_PutChar(d, '(');
      Demangle_Type(type, d);
      Demangle_PutChar(d, ')');
      end = literalText(q, d, length, true);
    }
  } else if (*p == 'Z') {
    end = Demangle_TemplateParamRef(p, d, true);
  } else if (*p == 'O') {
    end = Demangle_Expression(p, d);
  } else {
    Demangle_SetError(d);
  }
  leave(d);
  return end;
}

const char* expressionOperand(const char* p, D* d) {
  if (*p == 'X') ++p;
  return Demangle_Constant(p, d);
}

// Reads "O", an operator code, an operand count, the operands and a closing "O". "Opl2Z1ZCiL11O"
// prints "(N1+(int)1)". Called only from Demangle_Constant, whose depth guard covers it as well.
const char* Demangle_Expression(const char* p, D* d) {
  const OperatorCode* op = Demangle_OperatorName(p + 1);
  if (!op) {
    Demangle_SetError(d);
    return p + 1;
  }
  p += 1 + std::strlen(op->code);
  Demangle_PutChar(d, '(');
  if (op->type_operator) {
    // A cast puts its type in parentheses before the operand: "Ocsi1Z1ZO" prints "((int)N1)". The
    // other type operators take the type as operand, so "Oszi0O" with count 0 prints
    // "(sizeof(int))".
    if (std::strcmp(op->code, "cs") == 0) {
      Demangle_PutChar(d, '(');
      p = Demangle_Type(p, d);
      Demangle_PutChar(d, ')');
    } else {
      Demangle_PutString(d, op->text);
      p = Demangle_Type(p, d);
      Demangle_PutChar(d, ')');
    }
  }
  long count;
  p = Demangle_Digit(p, d, &count);
  const char* text = op->type_operator ? "" : op->text;
  if (count == 1) {
    Demangle_PutString(d, text);
    p = expressionOperand(p, d);
  } else if (count == 2) {
    p = expressionOperand(p, d);
    Demangle_PutString(d, text);
    p = expressionOperand(p, d);
  } else if (count == 3) {
    p = expressionOperand(p, d);
    Demangle_PutString(d, text);
    p = expressionOperand(p, d);
    // The only place for the ":" of the conditional operator, as the table holds just its "?".
    Demangle_PutChar(d, ':');
    p = expressionOperand(p, d);
  } else if (count != 0) {
    Demangle_SetError(d);
  }
  Demangle_PutChar(d, ')');
  if (*p == 'O') return p + 1;
  Demangle_SetError(d);
  return p;
}

// Reads one identifier or special name with its template arguments. A limit of 0 means up to the
// end of the text. With `function` set, the name may be followed by "__" and a signature, which is
// left for the caller; otherwise it has to fill its limit exactly.
const char* Demangle_FunctionName(const char* p, D* d, long limit, bool function, const char* class_name,
                                  TemplateInfo* ti) {
  // Taken over and cleared at once, so that names inside this one's template arguments keep their
  // own arguments.
  bool strip = d->strip_arguments;
  d->strip_arguments = 0;
  const char* end = limit ? p + limit : nullptr;
  auto atEnd = [&](const char* q) { return end ? q >= end : *q == '\0'; };
  auto left = [&](const char* q) -> long { return end ? long(end - q) : long(std::strlen(q)); };
  auto startsWith = [&](const char* q, const char* s) {
    return long(std::strlen(s)) <= left(q) && Demangle_StartsWith(q, s);
  };
  const char* q = p;
  bool special = false;
  if ((limit == 0 || limit > 3) && startsWith(p, "__") && left(p) > 2) {
    const char* s = p + 2;
    size_t op_length;
    if (startsWith(s, "ct") || startsWith(s, "dt")) {
      if (s[0] == 'd') Demangle_PutChar(d, '~');
      // Constructors and destructors carry no name of their own. The last component of the class
      // is printed without its arguments, so "__ct__1AFv" becomes "A::A()".
      if (class_name) Demangle_QualifiedName(class_name, d, nullptr, true);
      q = s + 2;
      special = true;
    } else if (startsWith(s, "op")) {
      Demangle_PutString(d, "operator ");
      q = Demangle_Type(s + 2, d);
      special = true;
    } else if ((op_length = Demangle_IsOperatorName(s, end)) != 0) {
      Demangle_PutString(d, "operator ");
      Demangle_PutString(d, Demangle_OperatorName(s)->text);
      q = s + op_length;
      special = true;
    } else if (*s == 'N' && end) {
      Demangle_PutString(d, "<unnamed>");
      q = end;
      special = true;
    }
  }
  if (!special) {
    while (!atEnd(q)) {
      // In a run of underscores the last two are the separator: "f___F" is the name "f_" followed
      // by "__F". An underscore pair at the very start belongs to the name.
      if (q != p && q[0] == '_' && Demangle_CharAt(q, 1, end) == '_' && Demangle_CharAt(q, 2, end) != '_') {
        if (function) break;
        const char* t = q + 2;
        // A name of known length may contain "__" itself, so "4a__b" prints whole; only a template
        // marker cuts it short.
        if (startsWith(t, "tm") || startsWith(t, "ps") || startsWith(t, "pt") || startsWith(t, "S")) break;
      }
      Demangle_PutChar(d, *q);
      ++q;
    }
  }
  bool ps_printed = false;
  if (left(q) > 6 && startsWith(q, "__ps__")) {
    if (strip) ++d->suppress;
    q = Demangle_TemplateArgs(q + 6, d, ti, ARGS_PS);
    if (strip) --d->suppress;
    Demangle_NoteTemplateEnd(ti, q, p);
    ps_printed = true;
  }
  if (left(q) > 6 && startsWith(q, "__S")) q += 3;
  if (left(q) > 6 && (startsWith(q, "__pt__") || startsWith(q, "__tm__"))) {
    bool pt = q[2] == 'p';
    if (pt && ti) ti->inline_arguments = 1;
    // After a "__ps__" list was printed, a second list would repeat arguments beside it, so it is
    // read silently. The clause pass still needs it, because its entries come from that list.
    bool hide = strip || (ps_printed && !(ti && ti->with_clause));
    if (hide) ++d->suppress;
    q = Demangle_TemplateArgs(q + 6, d, ti, pt ? ARGS_PT : ARGS_TM);
    if (hide) --d->suppress;
    Demangle_NoteTemplateEnd(ti, q, p);
    if (startsWith(q, "__S")) q += 3;
  }
  bool ends = end ? q == end : *q == '\0';
  if (!ends && !(function && Demangle_StartsWith(q, "__"))) Demangle_SetError(d);
  return q;
}

const char* Demangle_LocalBlock(const char* p, D* d) {
  long block;
  p = Demangle_Number(p, d, &block);
  if (Demangle_StartsWith(p, "__")) p += 2;
  else Demangle_SetError(d);
  p = Demangle_QualifiedEntity(p, d);
  // Block 0 is not shown: "x__L1__f__Fv" gives "f()[block 1]::x", and with 0 in place of 1 it
  // gives "f()::x".
  if (block != 0) {
    char text[40];
    std::snprintf(text, sizeof text, "[block %ld]", block);
    Demangle_PutString(d, text);
  }
  Demangle_PutString(d, "::");
  return p;
}

const char* Demangle_LocalName(const char* p, D* d, TemplateInfo* ti) {
  long n;
  p = Demangle_Length(p, d, &n);
  if (n == 0) {  // an empty identifier is not a name
    Demangle_SetError(d);
    return p;
  }
  const char* end = p + n;
  if (n > 7) {
    // The bound leaves at least five characters after "__L" for the block number, separator and
    // enclosing entity.
    for (long j = 1; j <= n - 8; ++j) {
      if (Demangle_StartsWith(p + j, "__L")) {
        // The enclosing entity is bounded by this name: read it from a copy.
        std::string enclosing(p + j + 3, end);
        unsigned outer = d->text;
        d->text = ++d->texts;
        // The enclosing entity is printed before the name that precedes it in the text, and it
        // must use up the whole copy.
        const char* e = Demangle_LocalBlock(enclosing.c_str(), d);
        d->text = outer;
        if (*e != '\0') Demangle_SetError(d);
        Demangle_FunctionName(p, d, j, false, nullptr, ti);
        return end;
      }
    }
  }
  Demangle_FunctionName(p, d, n, false, nullptr, ti);
  // The declared length decides where the name ends, even if reading it failed midway, so the
  // following component is still found.
  return end;
}

const char* Demangle_Component(const char* p, D* d, TemplateInfo* ti) {
  if (*p == 'Z') {
    // No function name follows to consume the request, so it is dropped here and cannot strike a
    // later, unrelated name.
    d->strip_arguments = 0;
    return Demangle_TemplateParamRef(p, d, false);
  }
  if (isDigit(*p)) return Demangle_LocalName(p, d, ti);
  d->strip_arguments = 0;
  Demangle_SetError(d);
  return p;
}

// Reads a single component or "Q", a count, "_" and that many components: "Q2_1A1B" prints "A::B".
// With last_only the outer ones are read silently and only "B" appears.
const char* Demangle_QualifiedName(const char* p, D* d, TemplateInfo* ti, bool last_only) {
  if (!enter(d)) return endOfText(p);
  if (*p == 'Q') {
    long count;
    p = Demangle_Number(p + 1, d, &count);
    p = Demangle_ExpectUnderscore(p, d);
    for (long i = 1; i <= count; ++i) {
      if (*p == '\0') {
        Demangle_SetError(d);
        break;
      }
      bool hide = last_only && i < count;
      if (hide) ++d->suppress;
      if (last_only && i == count) d->strip_arguments = 1;
      const char* before = p;
      p = Demangle_Component(p, d, ti);
      if (hide) --d->suppress;
      // Ends the loop when a component cannot be read; the count comes from the text and may be
      // far larger than what follows.
      if (p == before) break;
      if (i < count && !last_only) Demangle_PutString(d, "::");
    }
  } else {
    if (last_only) d->strip_arguments = 1;
    p = Demangle_Component(p, d, ti);
  }
  leave(d);
  return p;
}

const char* classQualifier(const char* p, D* d, TemplateInfo* ti) { return Demangle_QualifiedName(p, d, ti, false); }

// Text order is name, class, signature, while print order is class, name, parameters, clause. The
// name is therefore read up to three times, each with a fresh TemplateInfo so that levels count
// from 1. "f__tm__2_i__FZ1Z_v" prints "f<T1>(T1) [with T1=int]"; the return type is not shown.
const char* Demangle_QualifiedEntity(const char* p, D* d) {
  if (!enter(d)) return endOfText(p);
  // First pass, silent: where the name ends and whether it has template arguments.
  TemplateInfo ti;
  Demangle_ClearTemplateInfo(&ti);
  ti.collecting = 1;
  ++d->suppress;
  const char* e = Demangle_FunctionName(p, d, 0, true, nullptr, &ti);
  --d->suppress;
  bool name_has_arguments = ti.levels > 0;
  // An empty name, or a constructor or destructor without its class, is no entity.
  if (e == p || (*e == '\0' && (Demangle_StartsWith(p, "__ct") || Demangle_StartsWith(p, "__dt")))) {
    Demangle_SetError(d);
    leave(d);
    return e;
  }
  if (*e == '\0') {
    // Without a signature there are no parameter names to explain, so a null TemplateInfo is
    // passed and "f__tm__2_i" prints "f<int>".
    Demangle_FunctionName(p, d, 0, true, nullptr, nullptr);
    leave(d);
    return e;
  }
  if (!Demangle_StartsWith(e, "__")) {
    Demangle_SetError(d);
    leave(d);
    return e;
  }
  const char* r = e + 2;
  const char* cls = nullptr;
  const char* type = nullptr;
  const char* end = r;
  if (*r == 'L') {
    end = Demangle_LocalBlock(r + 1, d);
    Demangle_FunctionName(p, d, 0, true, nullptr, nullptr);
    leave(d);
    return end;
  }
  if (*r == 'F') {
    // No class: a free function whose type starts right here. Otherwise a class comes first, as in
    // "f__1AFi", which prints "A::f(int)".
    type = r;
  } else {
    cls = r;
    ++d->suppress;
    const char* c = classQualifier(r, d, &ti);
    --d->suppress;
    end = c;
    // A "__" after the class belongs to the caller and is left unread; anything else is the
    // member's type.
    if (*c != '\0' && !Demangle_StartsWith(c, "__")) {
      if (*c == 'S') ++c;  // static member function
      type = c;
    }
  }
  if (type) end = suppressed(d, prefixQuiet, type);

  TemplateInfo tp;
  Demangle_ClearTemplateInfo(&tp);
  if (cls) {
    // If the member name has arguments of its own, the class shows its actual ones and stays out
    // of the clause. Its lists still raise the level, so the member's parameter is U1 when the
    // class has one list. The flag is cleared before the name is read, so those arguments are
    // named.
    tp.class_arguments = name_has_arguments;
    classQualifier(cls, d, &tp);
    tp.class_arguments = 0;
    Demangle_PutString(d, "::");
  }
  // This pass has to follow the class with the same tp, which carries the level reached so far.
  Demangle_FunctionName(p, d, 0, true, cls, &tp);
  if (type) Demangle_TypeSuffix(type, d, CTX_NONE);

  if (ti.levels > 0 && !ti.inline_arguments) {
    TemplateInfo tc;
    Demangle_ClearTemplateInfo(&tc);
    tc.with_clause = 1;
    tc.first_in_clause = 1;
    ++d->suppress;
    if (cls) {
      // Must match the flag used when printing, so that the clause lists exactly the parameters
      // that were shown by name.
      tc.class_arguments = name_has_arguments;
      classQualifier(cls, d, &tc);
      tc.class_arguments = 0;
    }
    Demangle_FunctionName(p, d, 0, true, cls, &tc);
    --d->suppress;
    if (!tc.first_in_clause) Demangle_PutChar(d, ']');
  }
  leave(d);
  return end;
}

const char* Demangle_VtblClass(const char* p, D* d) {
  const char* s = p;
  while (isDigit(*s)) ++s;
  // A length may stand before a qualified name, as in "7Q2_1A1B". It is skipped without being
  // checked; the digits and "_" after "Q" tell this apart from an identifier that begins with Q.
  if (s > p && *s == 'Q' && isDigit(s[1])) {
    const char* t = s + 1;
    while (isDigit(*t)) ++t;
    if (*t == '_') return Demangle_QualifiedName(s, d, nullptr, false);
  }
  return Demangle_QualifiedName(p, d, nullptr, false);
}

const char* Demangle_StaticVarName(const char* p, D* d) {
  const char* stop = std::strstr(p, "__");
  if (!stop) {
    Demangle_SetError(d);
    return endOfText(p);
  }
  for (; p < stop; ++p) Demangle_PutChar(d, *p);
  return endOfText(p);  // the rest is not shown
}

const char* Demangle_StaticFuncName(const char* p, D* d) {
  // The end is ignored and the whole text reported as read, so trailing characters are no error
  // here.
  Demangle_QualifiedEntity(p, d);
  return endOfText(p);
}

const char* Demangle_NumberedName(const char* p, D* d) {
  while (isDigit(*p)) ++p;
  // A letter after the digits starts the name. Otherwise "_", a number and "_" come first:
  // "__12_3_foo" prints "foo".
  if (std::isalnum((unsigned char)*p)) {
    Demangle_PutString(d, p);
    return endOfText(p);
  }
  if (*p == '_') {
    long ignored;
    p = Demangle_Number(p + 1, d, &ignored);
    p = Demangle_ExpectUnderscore(p, d);
    Demangle_PutString(d, p);
    return endOfText(p);
  }
  return p;
}

// "__CPR" n "__" text (p after "__CPR").  The expansion goes to the last
// n + 1 bytes of the output buffer, which the demangled text then may not use.
const char* Demangle_Decompress(const char* p, D* d) {
  long n;
  p = Demangle_Number(p, d, &n);
  if (d->error) return nullptr;
  if (!Demangle_StartsWith(p, "__")) {
    Demangle_SetError(d);
    return nullptr;
  }
  p += 2;
  // At least one byte must be left in front of the expansion for the output's terminator. With
  // size 100 and n 20, the expansion takes bytes 79 to 99 and the output keeps size 79.
  if (n + 1 >= d->size) {
    d->overflow = 1;
    return nullptr;
  }
  // Uses the full size, so it has to come before the size is reduced.
  char* out = d->buffer + (d->size - (n + 1));
  d->size -= int32_t(n + 1);
  d->remaining = int32_t(n);
  long written = 0;
  auto emit = [&](char c) {
    // Stops at n characters, which leaves out[n] free for the terminator.
    if (written >= n) {
      Demangle_SetError(d);
      return false;
    }
    out[written++] = c;
    return true;
  };
  bool ok = true;
  while (*p && ok) {
    if (*p != 'J') {
      ok = emit(*p++);
      continue;
    }
    // "JJ" stands for a literal J; a single J opens a back reference "J" position "J".
    if (p[1] == 'J') {
      ok = emit('J');
      p += 2;
      continue;
    }
    long pos;
    p = Demangle_Length(p + 1, d, &pos, d->remaining);
    if (*p == 'J') ++p;
    else Demangle_SetError(d);
    long known = written;  // only text expanded before this reference may be copied
    // The position must point at a digit, the start of an earlier length-prefixed name. After
    // "f__3Foo", "J3J" refers to index 3 and appends "3Foo".
    if (d->error || pos >= known || !isDigit(out[pos])) {
      Demangle_SetError(d);
      break;
    }
    long q = pos, length = 0;
    while (ok && q < known && isDigit(out[q])) {
      length = length * 10 + (out[q] - '0');
      // Checked while the digits are copied, before length can grow out of range; no name can be
      // longer than the full expansion.
      if (length > n) {
        Demangle_SetError(d);
        ok = false;
        break;
      }
      ok = emit(out[q++]);
    }
    for (long k = 0; ok && k < length; ++k) {
      if (q >= known) {
        Demangle_SetError(d);
        ok = false;
        break;
      }
      ok = emit(out[q++]);
    }
  }
  if (written != n) Demangle_SetError(d);
  out[written] = '\0';
  // Lets Demangle_Main add these n + 1 bytes to required_size.
  d->expanded_length = int32_t(n);
  return out;
}

// Picks the reader by prefix. The general entity reader comes last, since it would take these
// prefixes for the start of an ordinary name.
const char* dispatch(const char* p, D* d) {
  struct Prefix {
    const char* text;
    const char* title;
    enum { ENTITY, TYPE } what;
  };
  static const Prefix flags[] = {
      {"__CBI__", "can-be-instantiated flag for ", Prefix::ENTITY},
      {"__DNI__", "do-not-instantiate flag for ", Prefix::ENTITY},
      {"__TIR__", "template-instantiation-request flag for ", Prefix::ENTITY},
      {"__LSG__", "initialization guard variable for ", Prefix::ENTITY},
      {"__TID_", "type identifier for ", Prefix::TYPE},
      {"__T_", "typeinfo for ", Prefix::TYPE},
  };
  if (Demangle_StartsWith(p, "__vtbl__")) {
    Demangle_PutString(d, "virtual function table for ");
    p = Demangle_VtblClass(p + 8, d);
    if (Demangle_StartsWith(p, "__A")) {
      Demangle_PutString(d, " (ambiguous)");
      p += 3;
    }
    // Up to two further classes may follow: "__vtbl__1A__1B" prints "virtual function table for A
    // in B".
    for (int k = 0; k < 2 && Demangle_StartsWith(p, "__"); ++k) {
      Demangle_PutString(d, " in ");
      p = Demangle_VtblClass(p + 2, d);
    }
    return p;
  }
  for (const Prefix& f : flags) {
    if (Demangle_StartsWith(p, f.text)) {
      Demangle_PutString(d, f.title);
      const char* rest = p + std::strlen(f.text);
      return f.what == Prefix::ENTITY ? Demangle_QualifiedEntity(rest, d) : Demangle_Type(rest, d);
    }
  }
  if (Demangle_StartsWith(p, "__VFE__")) {
    Demangle_PutString(d, "surrogate in class ");
    p = Demangle_Type(p + 7, d);
    if (!Demangle_StartsWith(p, "__")) {
      Demangle_SetError(d);
      return p;
    }
    Demangle_PutString(d, " for ");
    return Demangle_QualifiedEntity(p + 2, d);
  }
  // Only the underscores are skipped, because Demangle_QualifiedName expects to see the "Q".
  if (Demangle_StartsWith(p, "__Q")) return Demangle_QualifiedName(p + 2, d, nullptr, false);
  if (Demangle_StartsWith(p, "__STV__")) return Demangle_StaticVarName(p + 7, d);
  if (Demangle_StartsWith(p, "__STF__")) return Demangle_StaticFuncName(p + 7, d);
  if (p[0] == '_' && p[1] == '_' && isDigit(p[2])) return Demangle_NumberedName(p + 2, d);
  return Demangle_QualifiedEntity(p, d);
}

}  // namespace

void Demangle_Main(const char* mangled, char* buffer, int32_t size, int32_t* error, int32_t* overflow,
                   int32_t* required_size) {
  DemangleState state;
  std::memset(&state, 0, sizeof state);
  D* d = &state;
  d->remaining = int32_t(std::strlen(mangled));
  d->buffer = buffer;
  d->size = size;
  if (size > 0) buffer[0] = '\0';
  const char* text = mangled;
  bool run = size > 0;
  if (run && Demangle_StartsWith(mangled, "__CPR")) {
    text = Demangle_Decompress(mangled + 5, d);
    run = text != nullptr;
  }
  if (d->overflow || size <= 0) {
    d->overflow = 1;
    d->error = 1;
  } else if (run) {
    const char* p = dispatch(text, d);
    // Without overflow length is at most size - 1, so the terminator fits. On overflow
    // Demangle_PutChar has already written one.
    if (!d->overflow) d->buffer[d->length] = '\0';
    // A name counts as demangled only if it was read to its end; leftover text is an error, though
    // what was printed stays in the buffer.
    if (!d->error && *p != '\0') Demangle_SetError(d);
  }
  *error = d->error;
  *overflow = d->overflow;
  *required_size = d->length + 1 + (d->expanded_length ? d->expanded_length + 1 : 0);
}

int Demangle_Name(const char* mangled, char** out) {
  *out = nullptr;
  // Here and at the next test *out stays null, unlike a failure during reading, which returns -1
  // together with the partial text.
  if (!mangled) return -1;
  unsigned char first = (unsigned char)mangled[0];
  if (!(std::isalpha(first) || isDigit(char(first)) || first == '_' || first == '$')) return -1;
  // Shared by all calls, so two calls must not run at the same time. The caller gets a copy from
  // malloc, owns it, and has to free it after an error return as well.
  static char buffer[DEMANGLE_BUFFER_SIZE];
  int32_t error, overflow, required;
  Demangle_Main(mangled, buffer, DEMANGLE_BUFFER_SIZE, &error, &overflow, &required);
  size_t length = std::strlen(buffer);
  char* text = static_cast<char*>(std::malloc(length + 1));
  if (!text) Msg_Fatal(nullptr, 3021, nullptr, CMN_EXIT_FATAL);
  std::memcpy(text, buffer, length + 1);
  *out = text;
  return error ? -1 : 0;
}
