// Symbol registration: the declaration parser hands each declared object,
// function and parameter here; it becomes a symbol-table entry with its
// storage mode, internal number, section and definition number, which the
// symbol file records when the table lets go of it.
#pragma once
#include <cstdint>
#include <string>

#include "frt/symtab.h"

struct TyBlk;
struct ProtoArg;

// Storage class written in a declaration.
enum SymClass { SC_NONE, SC_EXTERN, SC_STATIC, SC_AUTO, SC_REGISTER };

// Position of a declaration.
struct SymPos {
  int16_t file = 0;
  int32_t line = 0;
  int32_t list = 0;
};

// While the body of an inline_asm function is read, unused locals are not reported.
extern bool symreg_inlasm_body;

// A file-scope object declaration (cat_sym at file scope).
SymEntry* cat_sym(const std::string& name, TyBlk* type, SymClass cls, SymPos at);
// A block-scope object (auto, register, static, or extern through cat_bext).
SymEntry* cat_lsym(const std::string& name, TyBlk* type, SymClass cls, SymPos at);
// `extern` (object or function) in a block: the global of the name, an alias
// of it, or a hidden global with its alias.
SymEntry* cat_bext(const std::string& name, TyBlk* type, bool function, SymPos at);
// A function called without a declaration: `extern int name()` in the block and at file scope.
SymEntry* cat_implicit(const std::string& name, TyBlk* type, SymPos at);
// An external object the compiler declares itself (a section's start, end
// or size symbol), visible at file scope.
SymEntry* cat_extern_object(const std::string& name, TyBlk* type, SymPos at);
// A function declaration (cat_prot; in a block through cat_bext) and a definition (cat_func).
SymEntry* cat_prot(const std::string& name, TyBlk* type, SymClass cls, SymPos at);
SymEntry* cat_func(const std::string& name, TyBlk* type, SymClass cls, SymPos at);
// One named parameter of the function being defined: a local entry at block
// level 1 of mode 7 (8 for register); the parameter-list entry points at it.
SymEntry* cat_parm(const std::string& name, TyBlk* type, bool is_register, ProtoArg* arg, SymPos at);
// An object receives an initializer: an external reference becomes a
// definition, and a definition gets its number.
void set_defn(SymEntry* e);
// The object is used in an expression (the innermost visible local of the name).
void sym_mark_used(const std::string& name);
// The body of a function definition ends: its record is written (its
// parameters are still in the table).
void sym_end_function(SymEntry* fn);
// The next internal label number (the COMINF label counter); 3016 and the
// end of the run when the numbers are used up.
int32_t sym_next_label();
// A typedef name: an entry of the current block (class 5) holding the type.
// *named receives a copy of the type that names the entry, the type every
// later use of the name gets.
SymEntry* cat_tpdef(TyBlk* type, const std::string& name, SymPos at, TyBlk** named);
// A struct (kind 0), union (1) or enum (2) tag: a tag entry of the current
// block (class 3) holding the type, which refers back to it.  Without a name
// the tag gets a generated one and is marked anonymous.
SymEntry* cat_tag(TyBlk* type, const std::string& name, int kind, SymPos at);
// A new internal data object of the type (the initial values of an
// automatic aggregate, copied to it at run time): a static object of the
// current block (at file scope a global) with a generated name; its symbol
// number, and its entry in *entry.
int32_t cat_dsym(TyBlk* type, SymEntry** entry);
// Eight decimal digits of n, least significant first (not terminated).
std::string mk_dnm(uint32_t n);
// The next string-literal object name "__D00001", "__D00002", ...
std::string mk_dname();
// Forgets the counters of an earlier run.
void symreg_reset();
