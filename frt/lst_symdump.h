// Debugging dumps of the front end's symbol and type tables (standard output).
#pragma once
#include <cstdint>

struct EnumNode;
struct LabelEntry;
struct MemBlk;
struct ProtoArg;
struct SymEntry;
struct TyBlk;

void shw_sym(const SymEntry* e, const char* title);
void shw_enm(const SymEntry* e, const char* title);
void shw_lbl(const LabelEntry* e, const char* title);
void shw_typ(TyBlk* t, int level);
void shw_typ_nomem(TyBlk* t, int level);
void shw_mem(const MemBlk* m, int level);
void shw_prt(const ProtoArg* p, int level);
void shw_enmem(const EnumNode* n, int level);
// The first 31 characters of a name, terminated, in one static buffer.
const char* shw_name(const char* text, long length);
// The value of an enumeration constant's entry.
int32_t emmenbrc(const SymEntry* e);
