// asmkx: span-dependent instruction sizing of the extended mode.
//
// On KXM and KXMFPU a MOV with a register-relative displacement has a 16-bit
// form (4-bit scaled displacement) and a 32-bit form (12-bit displacement).
// Pass 1 assembles every such MOV long, records a span record for it and
// cuts each section into fragments at .ORG, .ALIGN and re-entry after .ORG.
// Between the passes the span pass chooses every record's final size, keeps
// the address map from pass-1 to final locations, and moves every label to
// its final address, so that pass 2, the object, the listing and the
// debugging information see final locations only.  Literal pools take part
// with their alignment word, which the final placement may add or drop.
#pragma once

#include <cstdint>
#include <vector>

namespace asmkx {

struct Section;
struct Stmt;
struct Symbol;
struct Expr;

// Span kinds: 0 to 5 the MOV forms (B, W, L store; B, W, L load); the two
// kinds of a literal pool's alignment word.
enum : uint16_t { SPAN_ALIGN_PRESENT = 65533, SPAN_ALIGN_ABSENT = 65534 };

// Starts a fragment of the current section: kind 0 section start, 1 .ORG,
// 2 .ALIGN (`align` the boundary), 3 re-entry into a section that used .ORG.
// The previous fragment's end is the location Sp_leave saw last.
void Sp_fragment(Section* s, uint8_t kind, uint64_t start, uint64_t align);
// Notes the current location as the end (so far) of the current fragment.
void Sp_leave(Section* s, uint64_t loc);
// The current fragment of the current section (its number + 1), 0 outside
// the extended mode.
uint32_t Sp_currentFragment();
// Records a span-dependent MOV of `kind` at the current location whose
// displacement is `disp`; the record is tied to the next statement filed.
void Sp_mov(uint16_t kind, const Expr* disp);
// Records the alignment word of a literal pool at `at` (present or absent).
void Sp_poolWord(uint64_t at, bool present);
// Keeps the definition of an .EQU symbol made of other symbols, so that the
// span pass sees and finally gives it the value at the final addresses.
void Sp_equ(Symbol* s, const Expr& e);
// Ties the records waiting for their statement to `st`, just filed.
void Sp_bind(Stmt* st);
bool Sp_pending();
// True in the extended mode when the value of `e` (absolute in pass 1) may
// still change with the sizes the span pass chooses: it names a label of an
// absolute or DUMMY section behind span-dependent code, or labels of one
// section with span-dependent code between them (also through .EQU symbols
// and the location counter).
bool Sp_dependsOnSizes(const Expr& e);
// The span pass itself (after pass 1): chooses the sizes, moves the labels
// and the .EQU symbols to their final values and sets every section's final
// end as its highest location.
void Sp_run();
// Pass-1 location of a label in fragment `frag` -> its location at the
// current sizes (used while the span pass evaluates operands).
uint64_t Sp_translate(uint32_t frag, uint64_t loc);
// Applies the 16-bit variant of a span-dependent MOV to its 32-bit code:
// returns the 2-byte code in `code`.
void As_variantedit(uint16_t kind, uint8_t code[4]);
// The span kind of a statement's record, or 0xFFFF when it has none.
uint16_t Sp_kindOf(const Stmt* st);

}  // namespace asmkx
