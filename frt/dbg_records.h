// The front end's debug records: the routines the parsers call at fixed
// points (unit and block boundaries, each declared object, function,
// typedef, tag, enumeration constant and label) to describe the unit for
// the debugger.  Each does nothing unless the record asks for debugging
// information and no error has been counted.
#pragma once
#include <cstdint>
#include <string>

struct SymEntry;
struct LabelEntry;
struct TyBlk;
struct ProtoArg;
struct MemBlk;

// Kinds of a described type.
enum : int {
  DBG_OBJECT = 1,
  DBG_FUNCTION = 7,
  DBG_TYPEDEF = 8,
  DBG_MEMBER = 0x0e,
  DBG_ENUMERATOR = 0x10,
  DBG_TAG = 0x12,
  DBG_PARAM = 0x1d,
};

// Whether the debug records produce anything now.
bool dbg_active();

// A declared object or function (after its initializer, when it has one).
// A function is described by dbg_function_definition at its body instead,
// unless it is an external declaration.
void outDSY(SymEntry* e);
// A function definition whose parameters are registered: its subprogram
// entry with the parameters; the body's entries become its children.
void dbg_function_definition(SymEntry* fn);
// A label when it is defined.
void outDLBL(LabelEntry* l);
void outDTY(TyBlk* type, int kind, int32_t number);
void outDBT(TyBlk* type, int kind);
void outDRV(TyBlk* type);
void outDARG(ProtoArg* list, bool variadic);
void outDMEM(MemBlk* members);

// Declarations the symbol table does not hold: a tag named at a struct,
// union or enum specifier; each enumeration constant of an enumeration and
// the end of its list; a typedef name.
void dbg_tag_name(TyBlk* type, const std::string& name, int file, int line);
void dbg_enumerator(TyBlk* type, const std::string& name, int64_t value, int file, int line);
void dbg_enum_end(TyBlk* type);
// `entry` is the typedef name's entry: declarations through the name later
// refer to this description.
void dbg_typedef_decl(const std::string& name, TyBlk* type, int file, int line, const SymEntry* entry);

// The unit's declarations are read and their types still held: structures
// referred to before their definition get their members now, those never
// completed become declarations.
void dbg_types_end();

// Forgets the records of an earlier unit (with dw_reset).
void dbg_records_reset();
