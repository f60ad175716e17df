// The symbol file (.sym): one record per object or function, per block and
// per label, written when the symbol table lets go of the name, and one per
// string-literal object.  The file has no header; the unit writer reads back
// exactly as many records as were counted here.
#pragma once
#include <cstdint>
#include <vector>

#include "frt/symtab.h"

struct TyBlk;

// Records written so far in this run.
extern long sym_reccount;

// One record for an object or function entry (class 1 or 2) or a label entry;
// entries of class 3 and above write nothing.  A static function used but
// never defined reports 2143 instead.
void out_sym(SymHdr* item);
// One record for a block, with its inner blocks and local objects.
void out_sym(BlockRec* block);
// The record of a string-literal object: mode 9, a generated name.
void ent_strsym(int32_t symno, int32_t label_no, int type_code, long length, long init_size);
// The parameters of a function in the order the calling convention uses:
// those passed in registers first, then the others, each group in
// declaration order.
void arg_order(SymEntry* function, TyBlk* prototype, std::vector<SymEntry*>* out);
// 0x18 when the object is a structure that can live in floating registers, else 0.
int str_regok(SymEntry* e);
// The type code written for an entry: floating codes in the target's
// formats, const elements of arrays marked.
uint16_t sym_type_code(SymEntry* e);
// Forgets the count and the generated names of an earlier run.
void sym_file_reset();
