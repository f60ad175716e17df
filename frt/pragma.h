// #pragma handling of the C front end.
//
// Most pragmas name functions or variables before they are declared: the
// handlers only record the names, each pragma in its own list, and the
// declaration code looks every declared name up in those lists to give the
// entry its attributes; the symbol file then carries them to the back end.
// The other pragmas change a setting that holds for the declarations that
// follow (section, packing, bit order) or a value of the compilation record
// (stack size).
#pragma once
#include <cstdint>
#include <list>
#include <string>

#include "frt/builtin.h"

struct SymEntry;

// ---- records of the name lists ------------------------------------------------
struct PrgName {
  std::string name;
  int64_t value = 0;  // per list: mode, flags, width, register, address, size
};

// #pragma interrupt: how the handler is entered and left.
enum : uint32_t {
  INT_TN = 0x001, INT_SP = 0x002, INT_SPVAR = 0x004, INT_SPADDR = 0x008, INT_SPOFF = 0x010,
  INT_RESBANK = 0x020, INT_BANK = 0x040, INT_SRRTS = 0x080, INT_RTS = 0x100,
};
struct PrgInterrupt {
  std::string name;
  uint32_t flags = 0;
  int32_t stack_value = 0;  // constant stack, or the offset added to the variable
  int32_t stack_var = 0;    // symbol number of the variable of sp=
  int32_t trap = 0;
};

struct PrgEntry {
  std::string name;
  int16_t file = 0;
  int32_t line = 0;
  uint8_t form = 0;   // 1 name only, 2 with a stack clause
  uint8_t armed = 0;  // 1 until the definition takes the pragma
  int32_t stack = 0;
};

// A TBR section: functions reached through the TBR table.
struct TbrSection {
  int32_t number = 0;
  std::string name;   // empty for the default TBR section
  int32_t slots = 0;  // functions placed in it so far
};
struct PrgTbr {
  TbrSection* section = nullptr;
  std::string name;
  int16_t kind = 0;   // 0 no clause, 1 sn=, 2 ov=
  int16_t offset = 0;
};

// An assembly block (#pragma _kx_asm ... #pragma _kx_endasm) whose text is
// in the assembly-source file: the directive's position, where the block's
// record starts in that file (file number, line and list number, length
// word, text) and the size of its size clause (0 without one).  Inside a
// function the statement parser writes each as a `_builtin_asm` call before
// the statement that follows; at file scope the declaration parser writes
// it as an inline-assembly record of the IL stream.
struct AsmBlockRec {
  int16_t file = 0;
  int32_t line = 0, list = 0;
  int32_t offset = 0;
  int32_t size = 0;
};
// The blocks read and not yet written to the IL stream, in source order.
extern std::list<AsmBlockRec> prg_asm_blocks;

// ---- the handler -------------------------------------------------------------------
// Handles one #pragma line (lx_pos is after the word `pragma`) and ends the line.
void prg_dispatch();
// A preprocess-only run at a #pragma line (lx_pos after the word `pragma`):
// when it opens an assembly block, the pragma line, the block's lines as
// they stand and its end line go to the two receivers, and the result is
// true; any other line is left alone.
bool prg_pass_asm_block(void (*pragma_line)(int16_t fileno, int32_t line, const char* text, long length),
                        void (*text_line)(int16_t fileno, int32_t line, const char* text, long length));
// Forgets every list and setting of an earlier run.
void prg_reset();

// ---- lookups for the declarations and the symbol file -------------------------------
PrgInterrupt* find_interrupt(const char* name, long length);
PrgName* find_gbr(const char* name, long length);
PrgName* find_regsave(const char* name, long length);
PrgName* find_abs(const char* name, long length);
PrgName* find_globreg(const char* name, long length);
PrgName* find_align8(const char* name, long length);
PrgName* find_align32(const char* name, long length);
PrgEntry* find_entry(const char* name, long length);
PrgName* find_off10(const char* name, long length);
PrgName* find_ifunc(const char* name, long length);
PrgName* find_isr(const char* name, long length);
PrgTbr* find_tbr(const char* name, long length);
PrgName* find_align4(const char* name, long length);
PrgName* find_inline(const char* name, long length);
PrgName* find_inlasm(const char* name, long length);
PrgName* addr_byname(const char* name, long length);
PrgName* addr_byaddr(uint32_t address);
// The record after `r` in the address list (ascending addresses), or null.
PrgName* addr_next(const PrgName* r);

// A function takes a slot of its TBR section (the default one without a
// record); false when the section is full.  `value` is the section number,
// or the offset of an `ov` clause, which is the slot itself.
bool prg_tbr_slot(PrgTbr* r, uint32_t* value);

// A mangled C++ name reduced to its plain function name ("f__Fi" becomes
// "f"): the demangled text cut at the parenthesis that opens its parameter
// list.  A name that does not demangle, or one without a parameter list,
// is left as it stands.
void cxx_name(std::string* name);

// Register number of a `global_register` name on this target, or 0xFF; on
// success the register is marked bound in the record's mask.
int greg_no(const char* name, long length);
// 1 when the declared variable may live in the register.
int greg_fits(SymEntry* e, int reg);

// ---- attributes given at declaration ------------------------------------------------
// A new file-scope object, a new hidden global, or a static local: the data
// pragmas that name it.  `defaults` lets the trace word stand in for a
// missing gbr_base pragma.
void prg_object_attributes(SymEntry* e, bool block_static, bool defaults);
// An object declared at file scope without `extern`: names of function-only
// pragmas are refused for it.
void prg_refuse_object(SymEntry* e);
// A function definition: the function pragmas that name it.
void prg_function_attributes(SymEntry* e);
// A typedef name at file scope: every pragma that names it is refused.
void prg_refuse_typedef(const std::string& name, int16_t file, int32_t line);

// ---- fields of a symbol record -------------------------------------------------------
struct PrgSymFields {
  uint8_t fnflags = 0, storage = 0, access = 0;
  uint32_t pragma = 0;
  uint8_t greg = 0xFF;
  bool has_address = false;
  uint32_t address = 0;
  bool has_tbr = false;
  uint16_t tbr_kind = 0;
  uint32_t tbr_value = 0;
  const PrgInterrupt* interrupt = nullptr;
};
// What the pragma lists add to the record of an entry (function or object);
// `fnflags` comes in with the function's own flags (0x04 is read).
void prg_sym_fields(SymEntry* e, bool function, PrgSymFields* f);
