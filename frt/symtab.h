// Symbol table of the front end: one hashed table of names, each name with a
// chain of entries ordered by kind (macro, keyword, local, global, label), so
// that one lookup can ask for several name spaces at once by a mask.  Scopes
// are a stack of block records.  Storage is recycled through free lists.
#pragma once
#include <cstdint>

#include "frt/frt.h"

struct NameRec;

// Header shared by every entry kind.
struct SymHdr {
  SymHdr* next;        // next entry of the name
  void* back;          // name record (first entry) or previous entry
  int8_t vtidcode;     // 1 macro, 2 keyword, 3 local, 4 global, 5 label
  int8_t vtidflg;      // 1 when first in the chain
  NameRec* name;       // owning name record
};

struct MacroParam {
  char* text;
  MacroParam* next;
  int32_t length;
  int32_t spare;
};

struct MacroEntry {
  SymHdr h;
  int8_t kind;         // 0 incomplete, 1 empty object-like, 2 object-like, 3 function-like, 4 built-in
  char* body;          // normalised text followed by a line feed; null when empty
  int32_t bodylen;
  int16_t nparams;
  MacroParam* params;
};

struct KeywordEntry {
  SymHdr h;
  const struct KwRow* row;  // the keyword row: its token template
  uint32_t val[3];          // named constants: value words set by the floating mode
};

struct SymEntry {
  SymHdr h;
  int32_t vtblokl;
  int8_t vtnamec;
  int8_t vrmode, vrflag, vrflag2, vrflag3, vrflag4;
  int32_t vrsymtno, vrintrno;
  void* vttype;
  NameRec* vtnamsp;
  int32_t vrsectno, vrdefno;
  int16_t vtfileno;
  int32_t vtlineno, vtlistno;
  uint8_t vtdoutf, vrfuncref;
  SymEntry* link;
};

struct LabelEntry {
  SymHdr h;
  int8_t ltdefflg, ltrefflg;
  int32_t ltsymtno, ltintrno;
  NameRec* ltnamsp;
  int16_t ltfileno;
  int32_t ltlineno, ltlistno;
  LabelEntry* link;
};

struct NameRec {
  NameRec* nmnext;
  NameRec** nmback;
  uint8_t nmfirst;
  int32_t nmhash;   // the bucket it is chained in
  int32_t nmlen;
  char* nmtext;
  SymHdr* nment;
};

struct BlockRec {
  int32_t symno;
  int32_t ninner;
  int32_t innerpos;
  SymEntry* firstlocal;
  SymEntry* funcentry;
  SymEntry* lastlocal;
};

extern int32_t sym_intrno;     // internal-number counter (counts down)
extern int32_t sym_blklvl;     // block level kept by the statement parser
extern bool sym_reading_id;    // the lexer is reading an identifier
extern SymHdr* sym_lastfound;

int sym_hash(const char* text, long length);
int str_hash(const char* text, long length);
char* cpy_name(const char* text, long length);
void* ent_sym(int hash, int kind, const char* text, long length, int cls);
SymHdr* lok_sym(int hash, int mask, const char* text, long length, int mode);
void end_blk();
void out_glbs();
// Gives back the parameters registered for a definition whose body was never opened.
void sym_drop_func_locals();
void rel_macro(MacroEntry* e);
void rel_name(NameRec* n);
int ent_str(long length, const char* text, int type_code, int32_t* out);
// The next symbol number (COMINF "symbol"); 3015 when it would meet the
// internal numbers.
int32_t next_symno();
void reg_keywords();
int sym_block_depth();
// The n-th entry of the inner-block list (BlockRec::innerpos counts from it).
int32_t sym_inner_block(int32_t pos);
// The section number in force (#pragma section).
int32_t sym_cur_section();
void sym_set_section(int32_t number);
// The first global entry (the rest follow through `link`).
SymEntry* sym_first_global();
void sym_reset();
