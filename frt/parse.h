// The C parser of kxcfrt: declarations (parse_decl.cpp), statements
// (parse_stmt.cpp) and expressions (parse_expr.cpp) over one token stream
// with look-ahead (parse_tokens.cpp).  It checks the syntax of the whole
// dialect and the scope rules that decide how a name is read (typedef
// names, declared and undeclared identifiers, labels, the statements that
// need an enclosing loop or switch).  A syntax error is message 2500 with the
// spelling of the token; parsing resumes at the next statement or
// declaration, so one run reports every error of the unit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "frt/frt.h"
#include "frt/tyblk.h"

enum PKind { PK_EOF, PK_ID, PK_KW, PK_OP, PK_CONST, PK_STR };

struct PTok {
  PKind k = PK_EOF;
  std::string s;   // spelling (the source spelling of constants and literals)
  int16_t file = 0;
  int32_t line = 0;
  int8_t conc = 0; // constant kind: 1 floating, 2 integer, 3 character, 4 string, 5 fixed-point
  int64_t ival = 0;  // a string: its bytes, with those of the literals before it and the NUL
  int16_t code = 0; // constant: its type code
  int32_t list = 0; // listing number of the line
  uint32_t fval[3] = {0, 0, 0};  // floating constant: the target bits, high word first
  uint32_t fix32 = 0;            // __fixed constant
  int64_t fix64 = 0;             // __accum constant
  std::string bytes;             // string literal: its bytes (the joined literals, NUL included)
};

// What an expression is as an integer constant expression: none, an
// integer of known value, an integer whose value needs the types (sizeof,
// casts), or a constant of another type (floating, fixed-point).
enum CvKind { CV_NONE, CV_INT, CV_SIZE, CV_OTHER };
struct CVal {
  CvKind kind = CV_NONE;
  int64_t v = 0;
  TyBlk* ty = nullptr;   // the expression's type when it is known
  uint8_t lv = 0;        // 2 an lvalue, 1 as well a modifiable one
  struct FeIlaNode* nd = nullptr;  // the expression's IL tree (the tree entries only)
  // a bitwise operation of narrow unsigned fields done in their own type, its
  // value converted to int at the top of nd (an assignment takes the operation)
  bool field_bits = false;
  // a signed operation of the constant left its type's range: reported
  // where it happened, not again by the operations over it
  bool overflow = false;
};

// A syntax error already reported: unwinds to the nearest point that resumes.
struct ParseError {};

// ---- token stream (parse_tokens.cpp) ----
void ps_reset();                 // forgets the look-ahead and the nesting counts of an earlier run
const PTok& ps_tok(int ahead = 0);
void ps_next();
long ps_consumed();              // tokens consumed so far (recovery must make progress)
const PTok& ps_last();           // the position (only) of the token consumed last
size_t ps_buffered();            // tokens read from the lexer and not yet consumed
bool ps_is(const char* s);       // the current token is this operator or keyword
// The token's spelling is `s`.  The parsers test the current token against
// many spellings, and most tests fail on the first byte: no strlen first.
inline bool ps_spelled(const PTok& t, const char* s) {
  const char* p = t.s.data();
  const size_t n = t.s.size();
  for (size_t i = 0; i < n; ++i)
    if (s[i] == 0 || p[i] != s[i]) return false;
  return s[n] == 0;
}
bool ps_accept(const char* s);   // consumes it when it is
void ps_expect(const char* s);   // else a syntax error
[[noreturn]] void ps_syntax();   // 2500 with the current token's spelling
void ps_msg(const PTok& at, int msgno, const char* insertion);
// The messages of a pointer converted as by assignment (an assignment, an
// argument, a returned value, an initializer): `incompatible` for pointed-to
// types that do not agree, 1026 for dropped qualifiers, 2900, 1701, 1702 for
// the memory attributes.
void ps_pointer_conversion(const PTok& at, TyBlk* to, TyBlk* from, int incompatible, const char* insertion);
// Skips to the end of the broken construct: past the next `;` or up to a `}`
// outside brackets, or to the end of input.
void ps_recover();

// ---- scopes (parse_decl.cpp) ----
void sc_push();
void sc_pop();
void sc_declare(const std::string& name, bool is_typedef);
bool sc_is_typedef(const std::string& name);
bool sc_known(const std::string& name);
void sc_declare_enum(const std::string& name, CVal value);
// An undeclared function called: its implicit declaration and entry.
struct SymEntry* sc_declare_implicit(const std::string& name, TyBlk* type, const PTok& at);
// An external object of file scope, entered on its first use.
struct SymEntry* sc_declare_extern_object(const std::string& name, TyBlk* type, const PTok& at);
// A built-in function imported before the unit: a file-scope function name.
void sc_declare_builtin(const std::string& name, TyBlk* type, struct SymEntry* entry);
CVal sc_enum_value(const std::string& name);
void sc_use(const std::string& name);         // an identifier used in an expression  // none for a name that is no enumeration constant
int sc_level();
TyBlk* sc_type(const std::string& name);      // the declared type of a visible name, or null
// Holds a type until the unit ends (the declarations and the expression
// types share one list); returns it.
TyBlk* ty_keep(TyBlk* t);

// ---- declarations (parse_decl.cpp) ----
void parse_file();
bool ps_decl_start();           // the current token begins declaration specifiers
bool ps_type_name_start();      // the current token begins a type name
void parse_block_decl();        // one declaration at block scope
// At the start of a definition's body: the float parameters of an old-style
// definition, passed as double, become objects of the body that take the
// converted values.
void ps_param_copies(const PTok& at);
TyBlk* parse_type_name();

// ---- initializers (parse_init.cpp) ----
// The initializer after `=` of an object of type *type; an array of unknown
// bound gets the bound the initializer gives it.  With the object's entry,
// static storage gets its initial-value records and an automatic scalar its
// assignment in the IL stream.
void parse_init(TyBlk** type, const PTok& at, struct SymEntry* ent = nullptr);
// `copy = (copy_type) param` in the IL stream: a parameter that arrives in
// another type than it is declared with, converted at the body's start.
void put_param_copy(struct SymEntry* copy, TyBlk* copy_type, struct SymEntry* param, TyBlk* param_type,
                    const PTok& at);
// A string literal of `length` bytes (NUL included) made a data object of
// its own (pooled): its symbol number; a new object's data goes to the
// temporary initializer file.
int32_t put_stre(long length, const char* bytes, bool wide = false);
// The records of a new string-literal object numbered `number` (its number,
// then the string between BEGIN and END) to the temporary initializer file.
void put_strobj(int32_t number, long length, const char* bytes);
// The data of a string literal that initializes a character array of
// `length` characters (0: as long as the string) to the initial-value file.
void put_istr(long length, long string_length, const char* bytes);

// ---- statements (parse_stmt.cpp) ----
// At `{` of a function definition: the function-definition record (the
// function's symbol, its type, the declarator's position), then the body.
void parse_function_body(struct SymEntry* fn, TyBlk* ftype, const PTok& at);
// Switch statements of the unit so far (the COMINF switch-table counter).
extern int32_t frt_switch_count;
void parse_compound();          // at `{`
// The assembly blocks read at file scope and not yet written whose listing
// number is below `below_list`, as inline-assembly records of the IL stream.
void put_asm_records(int32_t below_list);

// ---- expressions (parse_expr.cpp) ----
// What the calls of the function being defined call: [0] keeps 0x04 while
// it calls nothing but built-in functions (other than `_builtin_strcmp`)
// and inline_asm functions; [1] gets 0x20 for a call of the trap-service
// built-in and 0x80 for one of an inline_asm function.  The statement
// parser resets them for each definition and gives them to the function's
// type after its body.
extern uint8_t ps_callflags[2];
void ps_note_call(const struct FeIlaNode* callee);

CVal parse_expr();
CVal parse_assign();
CVal parse_cond_expr();         // a constant expression
// The same, with the expression's IL tree in `nd`, owned by the caller.  An
// expression in which an error (2000 and above) was reported has no tree.
CVal parse_expr_tree();
CVal parse_cond_expr_tree();
CVal parse_assign_tree();
