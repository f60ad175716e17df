// Type records: the structure, union, array, function and pointer types the
// parser registered while it wrote the symbol file, turned into member
// symbols, array shapes, result attributes and pointer information when the
// unit tables are built.
#pragma once
#include <cstdint>

struct CilSymbol;
struct ProtoArg;
struct ShapeRecord;
struct SymEntry;
struct TyBlk;
struct TypeRecord;

// Parse time: called for every symbol-file entry whose type is a structure,
// union, array, function or pointer.
void cil_registerType(SymEntry* e);
void cil_appendTypeRecord(TypeRecord* r);
TypeRecord* cil_typeRecords();
TypeRecord* cil_structRecord(TyBlk* b, int32_t number, bool tag_only);
TypeRecord* cil_arrayRecord(TyBlk* b, int32_t number);
TypeRecord* cil_functionRecord(TyBlk* b, int32_t number);
TypeRecord* cil_prototypeRecords(ProtoArg* p);
// The compiler-made symbols of a function record's prototype parameters, in
// order (chained through `next`); none for a record without them.
CilSymbol* cil_prototypeSymbols(const TypeRecord* r);
TypeRecord* cil_pointerRecord(TyBlk* b, int32_t number, bool with_number);
void cil_memberRecords(TypeRecord* rec, TyBlk* b);

// Table preparation: maps the floating types, then applies every record.
void cil_applyTypeRecords();
void cil_applyTypeRecord(TypeRecord* r);
CilSymbol* cil_memberSymbols(TypeRecord* rec, bool top, CilSymbol* owner);
CilSymbol* cil_memberSymbol(TypeRecord* m, bool top, CilSymbol* owner);
CilSymbol* cil_arrayMemberSymbol(TypeRecord* m, bool top, CilSymbol* owner);
void cil_setOwner(CilSymbol* s, uint32_t depth);
ShapeRecord* cil_makeShape(const TypeRecord* r);
void cil_pointerInfo(const TypeRecord* r, CilSymbol* s);
// The member hash: members of an object by base symbol and absolute bit offset.
void cil_indexMembers(CilSymbol* first, uint32_t base, CilSymbol* base_sym);
void cil_hashMember(CilSymbol* base, CilSymbol* m, uint32_t abs_bits);
// The member of `base` with that member number, bit position and absolute bit
// offset; with `chain_ok`, matches are tested against the access chain.
CilSymbol* cil_findMember(const CilSymbol* base, uint32_t bitpos, int32_t symno, uint32_t abs_bits,
                          bool (*chain_ok)(const CilSymbol*, const void*) = nullptr, const void* ctx = nullptr);
void cil_clearMemberHash();

void cil_releaseTypeRecords(TypeRecord* r);
void cil_releaseAllTypeRecords();

// The array a pointer designates, as a symbol with its own shape: mode 1 with
// an open leading dimension, mode 2 with the pointer's dimensions only; one
// per mode and address use, made once.
CilSymbol* cil_arrayView(CilSymbol* ptr, int mode, bool taken);
// Attributes again from a record's type (a user-numbered symbol only).
void cil_retype(const TypeRecord* r);
bool cil_outermostIsParameter(const CilSymbol* s);
// A new front-end symbol number above the record's count; 3015 when it would
// meet the internal numbers.
int32_t cil_newSymbolNumber();
