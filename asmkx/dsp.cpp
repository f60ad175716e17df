// asmkx: DSP parallel-operation statements.  A statement holds up to two
// arithmetic operations (the second one PMULS) and up to two data transfers
// (the X place and the Y place); the parts are matched against constant form
// tables, checked as a combination and encoded into one 16-bit or 32-bit word.
#include "dsp.h"

#include <cstring>

#include "cmn/bytes.h"
#include "directives.h"
#include "expr.h"
#include "instr.h"
#include "messages.h"
#include "sections.h"
#include "symbols.h"

namespace asmkx {

// assemble moves the shift immediate into this call and keeps the returned pointer in st.ops,
// which Dsp_pass2 dereferences. The pointer therefore has to stay valid from pass 1 to pass 2.
Operand* As_keepOperand(Operand&& o);
void As_relocate(const Value& v, int code, int width, int bitpos, int itemLen, int orderMode, const Value* delayTarget);

namespace {

// ---------------------------------------------------------------- tables

constexpr uint8_t V1 = 1, V2 = 2, V12 = 3;

// The DSP variant of the processor: 1 KXDSP and KXDDSP, 2 KXGLDSP, 0 none.
int variant() { return A->cpu == KXDSP || A->cpu == KXDDSP ? 1 : A->cpu == KXGLDSP ? 2 : 0; }
// The bit is tested against the `variants` masks of the tables. For a processor without DSP it is
// 0, so no row of a table can match and lookups fail without a separate test.
uint8_t variantBit() { return uint8_t(variant() == 1 ? V1 : variant() == 2 ? V2 : 0); }

struct DspMnemonic {
  const char* name;
  uint8_t cls;      // 1 arithmetic, 2 transfer
  // readPart uses this just to tell whether operands follow at all. The exact count comes from the
  // form tables, since PSHA is listed with 3 here but also has a form with 2.
  uint8_t nops;
  uint8_t size1, size2;
  uint8_t variants;
};
// Names are upper case and without suffix, because findMnemonic compares them exactly. A row whose
// variants are 0, as for PWAD and PWSB, is found on no processor.
const DspMnemonic kMnemonics[] = {
    {"MOVS", 2, 2, 0x43, 0x43, V12}, {"MOVX", 2, 2, 0x01, 0x23, V12}, {"MOVY", 2, 2, 0x01, 0x13, V12},
    {"NOPX", 2, 0, 0, 0, V12},       {"NOPY", 2, 0, 0, 0, V12},       {"PABS", 1, 2, 0, 0, V12},
    {"PADD", 1, 3, 0, 0, V12},       {"PADDC", 1, 3, 0, 0, V12},      {"PAND", 1, 3, 0, 0, V12},
    {"PCLR", 1, 1, 0, 0, V12},       {"PCMP", 1, 2, 0, 0, V12},       {"PCOPY", 1, 2, 0, 0, V12},
    {"PDEC", 1, 2, 0, 0, V12},       {"PDMSB", 1, 2, 0, 0, V12},      {"PINC", 1, 2, 0, 0, V12},
    {"PMULS", 1, 3, 0, 0, V12},      {"PNEG", 1, 2, 0, 0, V12},       {"POR", 1, 3, 0, 0, V12},
    {"PRND", 1, 2, 0, 0, V12},       {"PSHA", 1, 3, 0, 0, V12},       {"PSHL", 1, 3, 0, 0, V12},
    {"PSUB", 1, 3, 0, 0, V12},       {"PSUBC", 1, 3, 0, 0, V12},      {"PWAD", 1, 3, 0, 0, 0},
    {"PWSB", 1, 3, 0, 0, 0},         {"PXOR", 1, 3, 0, 0, V12},       {"PLDS", 1, 2, 0, 0, V12},
    {"PSTS", 1, 2, 0, 0, V12},       {"PSWAP", 1, 2, 0, 0, V2},
};
// assemble stores one of these in st.code to mark an immediate shift, and Dsp_pass2 chooses the
// range and the relocation code by it. They must be nonzero and differ, since 0 means no immediate
// in assemble.
constexpr int kRowPSHA = 20, kRowPSHL = 21;  // 1-based rows of the table above

// The name must already be folded to upper case. `row` is written only on success, so a caller's
// value survives a failed search.
const DspMnemonic* findMnemonic(std::string_view name, int* row = nullptr) {
  uint8_t vb = variantBit();
  for (size_t k = 0; k < sizeof kMnemonics / sizeof kMnemonics[0]; k++)
    if ((kMnemonics[k].variants & vb) && name == kMnemonics[k].name) {
      if (row) *row = int(k) + 1;
      return &kMnemonics[k];
    }
  return nullptr;
}

// DSP registers; NOREG is a register of the processor outside this table.
enum Reg : uint8_t {
  // R0 to R9 must keep the values 0 to 9, because dspReg turns the bit number of a register alias
  // straight into one of these values. NOREG must stay last, as it is also the count of the names
  // below.
  R0, R1, R2, R3, R4, R5, R6, R7, R8, R9, MACH, MACL, A0, A0G, A1, A1G, M0, M1, X0, X1, Y0, Y1, NOREG
};
// Same order as Reg: dspReg returns the index found here as the register, so the two lists have to
// change together.
const char* const kRegNames[] = {"R0", "R1", "R2",   "R3", "R4",  "R5", "R6",  "R7", "R8", "R9", "MACH",
                                 "MACL", "A0", "A0G", "A1", "A1G", "M0", "M1", "X0", "X1", "Y0", "Y1"};

// One register that an operand type accepts, with the bits that stand for it in the instruction
// field.
struct TypeCode {
  uint8_t reg, code;
};
// The set of registers one operand position accepts. The same register can have different codes in
// different types: X0 is 0 in type 1, 2 in type 2 and 8 in type 9.
struct OperandType {
  TypeCode regs[10];
  uint8_t n;
};
// The forms refer to these rows by index, so rows cannot be reordered or removed without
// renumbering the form tables. Types 0 and 1 share no register, which is what lets PABS X0,A0 and
// PABS Y0,A0 fall to different forms.
const OperandType kTypes[26] = {
    {{{Y0, 0}, {Y1, 1}, {M0, 2}, {M1, 3}}, 4},                                  // 0
    {{{X0, 0}, {X1, 1}, {A0, 2}, {A1, 3}}, 4},                                  // 1
    {{{Y0, 0}, {Y1, 1}, {X0, 2}, {A1, 3}}, 4},                                  // 2
    {{{X0, 0}, {X1, 1}, {Y0, 2}, {A1, 3}}, 4},                                  // 3
    {{{MACL, 0}}, 1},                                                           // 4
    {{{MACH, 0}}, 1},                                                           // 5
    {{{R9, 0}}, 1},                                                             // 6
    {{{R8, 0}}, 1},                                                             // 7
    {{{R8, 0}}, 1},                                                             // 8
    {{{A0, 7}, {A1, 5}, {X0, 8}, {X1, 9}, {Y0, 10}, {Y1, 11}, {M0, 12}, {M1, 14}}, 8},  // 9
    {{{Y0, 0}, {Y1, 1}}, 2},                                                    // 10
    {{{X0, 0}, {X1, 1}}, 2},                                                    // 11
    {{{A0, 7}, {A1, 5}, {X0, 8}, {Y0, 10}}, 4},                                 // 12 (alone)
    {{{A0, 7}, {A1, 5}, {X0, 8}, {X1, 9}, {Y0, 10}, {Y1, 11}, {M0, 12}, {A1G, 13}, {M1, 14}, {A0G, 15}}, 10},  // 13
    {{{A0, 7}, {A1, 5}, {X0, 8}, {X1, 9}, {Y0, 10}, {Y1, 11}, {M0, 12}, {A1G, 13}, {M1, 14}, {A0G, 15}}, 10},  // 14
    {{{M0, 0}, {M1, 1}, {A0, 2}, {A1, 3}}, 4},                                  // 15
    {{{A0, 0}, {A1, 1}}, 2},                                                    // 16
    {{{R6, 0}, {R7, 1}}, 2},                                                    // 17
    {{{R4, 0}, {R5, 1}}, 2},                                                    // 18
    {{{R4, 0}, {R5, 1}, {R2, 2}, {R3, 3}}, 4},                                  // 19
    {{{Y0, 0}, {Y1, 1}, {X0, 2}, {X1, 3}}, 4},                                  // 20
    {{{X0, 0}, {Y0, 1}, {X1, 2}, {Y1, 3}}, 4},                                  // 21
    {{{A0, 0}, {A1, 1}, {Y0, 2}, {Y1, 3}}, 4},                                  // 22
    {{{A0, 0}, {X0, 1}, {A1, 2}, {X1, 3}}, 4},                                  // 23
    {{{R6, 0}, {R7, 1}, {R2, 2}, {R3, 3}}, 4},                                  // 24
    {{{R4, 0}, {R0, 1}, {R5, 2}, {R1, 3}}, 4},                                  // 25
};
// the type-12 codes in a pair with PMULS
const TypeCode kType12Pair[] = {{X0, 0}, {Y0, 1}, {A0, 2}, {A1, 3}};

// The code of a register for a type, -1 when it does not fill it.
int codeFor(int type, uint8_t reg) {
  // A register outside the DSP table is a valid operand that fits no type. The matchers thus
  // report it as a wrong register (355 or 373) rather than as a malformed operand (354 or 372).
  if (reg >= NOREG) return -1;
  // R0 and R1 occur as address registers in type 25, which belongs to variant 2 forms.
  if ((reg == R0 || reg == R1) && variant() != 2) return -1;
  const OperandType& t = kTypes[type];
  for (uint8_t k = 0; k < t.n; k++)
    if (t.regs[k].reg == reg) return t.regs[k].code;
  return -1;
}
// Used for the destination of the first operation when PMULS follows, where the field has two bits
// instead of four. A0 is then 2, while alone it is 7. The registers are the same four as in type
// 12, so a destination matched by that type has a code here.
int pairCode12(uint8_t reg) {
  for (const TypeCode& c : kType12Pair)
    if (c.reg == reg) return c.code;
  return -1;
}

// Stands in ArithForm::types in place of a type index. It must be tested before codeFor is called,
// because it would index the type table with -1.
constexpr int8_t IMM = -1;  // an immediate operand
struct Field {
  uint8_t hi, lo;  // bit range; hi 0 and lo 0 with width 0 unused
};
// F76, F54 and F30 are the usual places of the first source, second source and destination. FNONE
// marks an operand fixed by the opcode itself, as MACH in PLDS; place leaves the code alone for
// it.
constexpr Field F76{7, 6}, F54{5, 4}, F30{3, 0}, FNONE{0, 0xFF};

// Condition rule of an arithmetic form.
enum : uint8_t { C_NO, C_YES, C_V2BIT4, C_V2BIT6 };

// One encoding of an arithmetic mnemonic. Operand k must fit types[k], and its code goes into
// field f[k]. PADD X0,Y0,A0 has the codes 0, 0 and 7, so the base 0xF800B100 becomes 0xF800B107.
struct ArithForm {
  uint8_t number;
  const char* mnem;
  int8_t types[3];
  uint8_t nops;
  uint8_t variants;
  // C_YES forms take DCT or DCF on both variants, C_NO forms on neither. The two C_V2 rules allow
  // them on variant 2 alone and set one more bit, 4 or 6, which the fields of those forms leave
  // free.
  uint8_t cond;
  uint32_t base;
  Field f[3];
};
// The first fitting row wins, so order matters. The type 12 rows 3, 7 and 32 stand before the
// wider type 9 rows of the same mnemonic because assemble recognises a pair with PMULS by these
// numbers. PADD X0,Y0,X1 falls through to row 4, which cannot be paired.
const ArithForm kArith[] = {
    {1, "PABS", {1, 9}, 2, V12, C_V2BIT4, 0xF8008800, {F76, F30}},
    {2, "PABS", {0, 9}, 2, V12, C_V2BIT6, 0xF800A800, {F54, F30}},
    {3, "PADD", {1, 0, 12}, 3, V12, C_YES, 0xF800B100, {F76, F54, F30}},
    {4, "PADD", {1, 0, 9}, 3, V12, C_YES, 0xF800B100, {F76, F54, F30}},
    {5, "PADDC", {1, 0, 9}, 3, V12, C_NO, 0xF800B000, {F76, F54, F30}},
    {6, "PAND", {1, 0, 9}, 3, V12, C_YES, 0xF8009500, {F76, F54, F30}},
    {7, "PCLR", {12}, 1, V2, C_YES, 0xF8008D00, {F30}},
    {8, "PCLR", {9}, 1, V12, C_YES, 0xF8008D00, {F30}},
    {9, "PCMP", {1, 0}, 2, V12, C_NO, 0xF8008400, {F76, F54}},
    {10, "PCOPY", {1, 9}, 2, V12, C_YES, 0xF800D900, {F76, F30}},
    {11, "PCOPY", {0, 9}, 2, V12, C_YES, 0xF800F900, {F54, F30}},
    {12, "PDEC", {1, 9}, 2, V12, C_YES, 0xF8008900, {F76, F30}},
    {13, "PDEC", {0, 9}, 2, V12, C_YES, 0xF800A900, {F54, F30}},
    {14, "PDMSB", {1, 9}, 2, V12, C_YES, 0xF8009D00, {F76, F30}},
    {15, "PDMSB", {0, 9}, 2, V12, C_YES, 0xF800BD00, {F54, F30}},
    {16, "PINC", {1, 9}, 2, V12, C_YES, 0xF8009900, {F76, F30}},
    {17, "PINC", {0, 9}, 2, V12, C_YES, 0xF800B900, {F54, F30}},
    {18, "PLDS", {9, 5}, 2, V12, C_YES, 0xF800ED00, {F30, FNONE}},
    {19, "PLDS", {9, 4}, 2, V12, C_YES, 0xF800FD00, {F30, FNONE}},
    {20, "PMULS", {3, 2, 15}, 3, V12, C_NO, 0xF8004000, {{11, 10}, {9, 8}, {3, 2}}},
    {21, "PNEG", {1, 9}, 2, V12, C_YES, 0xF800C900, {F76, F30}},
    {22, "PNEG", {0, 9}, 2, V12, C_YES, 0xF800E900, {F54, F30}},
    {23, "POR", {1, 0, 9}, 3, V12, C_YES, 0xF800B500, {F76, F54, F30}},
    {24, "PRND", {1, 9}, 2, V12, C_V2BIT4, 0xF8009800, {F76, F30}},
    {25, "PRND", {0, 9}, 2, V12, C_V2BIT6, 0xF800B800, {F54, F30}},
    {26, "PSHA", {1, 0, 9}, 3, V12, C_YES, 0xF8009100, {F76, F54, F30}},
    {27, "PSHA", {IMM, 9}, 2, V12, C_NO, 0xF8001000, {{10, 4}, F30}},
    {28, "PSHL", {1, 0, 9}, 3, V12, C_YES, 0xF8008100, {F76, F54, F30}},
    {29, "PSHL", {IMM, 9}, 2, V12, C_NO, 0xF8000000, {{10, 4}, F30}},
    {30, "PSTS", {5, 9}, 2, V12, C_YES, 0xF800CD00, {FNONE, F30}},
    {31, "PSTS", {4, 9}, 2, V12, C_YES, 0xF800DD00, {FNONE, F30}},
    {32, "PSUB", {1, 0, 12}, 3, V12, C_YES, 0xF800A100, {F76, F54, F30}},
    {33, "PSUB", {1, 0, 9}, 3, V12, C_YES, 0xF800A100, {F76, F54, F30}},
    {34, "PSUB", {0, 1, 9}, 3, V2, C_YES, 0xF8008500, {F54, F76, F30}},
    {35, "PSUBC", {1, 0, 9}, 3, V12, C_NO, 0xF800A000, {F76, F54, F30}},
    {36, "PWAD", {1, 0, 9}, 3, 0, C_NO, 0xF800B400, {F76, F54, F30}},
    {37, "PWSB", {1, 0, 9}, 3, 0, C_NO, 0xF800A400, {F76, F54, F30}},
    {38, "PXOR", {1, 0, 9}, 3, V12, C_YES, 0xF800A500, {F76, F54, F30}},
    {39, "PSWAP", {1, 9}, 2, V2, C_YES, 0xF8009D10, {F76, F30}},
    {40, "PSWAP", {0, 9}, 2, V2, C_YES, 0xF800BD40, {F54, F30}},
};

// Addressing patterns of a transfer operand.
enum Pattern : uint8_t { P_REG, P_IND, P_POSTINC, P_INDEXED, P_PREDEC, P_NONE };

// One encoding of a transfer. `ta`, `ti` and `td` are the types of the address, index and data
// registers, with -1 for none. The index register has no field: each type used for it holds a
// single register, so it is checked but not encoded.
struct TransferForm {
  uint8_t number;
  const char* mnem;
  bool store;       // d,@a rather than @a,d
  uint8_t pattern;  // P_IND .. P_PREDEC; P_NONE for NOPX/NOPY
  int8_t ta, ti, td;
  uint8_t variants;
  uint8_t sizes1, sizes2;  // bit 0 W, bit 1 L
  uint16_t base;
  Field fa, fd;
};
constexpr Field B98{9, 8}, B74{7, 4}, B76{7, 6}, B9{9, 9}, B7{7, 7}, B8{8, 8}, B6{6, 6};
constexpr uint8_t SW = 1, SWL = 3;
// `number` must equal the position plus 1, since combination and the NOPX default index the table
// by it. On variant 2 the narrow rows 9 to 14 and 21 to 26 must precede the wide ones: MOVX @R4,X0
// fits rows 9 and 15, and only as row 9 may it stand beside a MOVY.
const TransferForm kTransfer[] = {
    {1, "MOVS", false, P_IND, 19, -1, 13, V12, SWL, SWL, 0xF404, B98, B74},
    {2, "MOVS", false, P_POSTINC, 19, -1, 13, V12, SWL, SWL, 0xF408, B98, B74},
    {3, "MOVS", false, P_INDEXED, 19, 8, 13, V12, SWL, SWL, 0xF40C, B98, B74},
    {4, "MOVS", true, P_IND, 19, -1, 14, V12, SWL, SWL, 0xF405, B98, B74},
    {5, "MOVS", true, P_POSTINC, 19, -1, 14, V12, SWL, SWL, 0xF409, B98, B74},
    {6, "MOVS", true, P_INDEXED, 19, 8, 14, V12, SWL, SWL, 0xF40D, B98, B74},
    {7, "MOVS", false, P_PREDEC, 19, -1, 13, V12, SWL, SWL, 0xF400, B98, B74},
    {8, "MOVS", true, P_PREDEC, 19, -1, 14, V12, SWL, SWL, 0xF401, B98, B74},
    {9, "MOVX", false, P_IND, 18, -1, 11, V12, SW, SWL, 0xF004, B9, B7},
    {10, "MOVX", false, P_POSTINC, 18, -1, 11, V12, SW, SWL, 0xF008, B9, B7},
    {11, "MOVX", false, P_INDEXED, 18, 7, 11, V12, SW, SWL, 0xF00C, B9, B7},
    {12, "MOVX", true, P_IND, 18, -1, 16, V12, SW, SWL, 0xF024, B9, B7},
    {13, "MOVX", true, P_POSTINC, 18, -1, 16, V12, SW, SWL, 0xF028, B9, B7},
    {14, "MOVX", true, P_INDEXED, 18, 7, 16, V12, SW, SWL, 0xF02C, B9, B7},
    {15, "MOVX", false, P_IND, 25, -1, 21, V2, 0, SWL, 0xF004, B98, B76},
    {16, "MOVX", false, P_POSTINC, 25, -1, 21, V2, 0, SWL, 0xF008, B98, B76},
    {17, "MOVX", false, P_INDEXED, 25, 7, 21, V2, 0, SWL, 0xF00C, B98, B76},
    {18, "MOVX", true, P_IND, 25, -1, 23, V2, 0, SWL, 0xF024, B98, B76},
    {19, "MOVX", true, P_POSTINC, 25, -1, 23, V2, 0, SWL, 0xF028, B98, B76},
    {20, "MOVX", true, P_INDEXED, 25, 7, 23, V2, 0, SWL, 0xF02C, B98, B76},
    {21, "MOVY", false, P_IND, 17, -1, 10, V12, SW, SWL, 0xF001, B8, B6},
    {22, "MOVY", false, P_POSTINC, 17, -1, 10, V12, SW, SWL, 0xF002, B8, B6},
    {23, "MOVY", false, P_INDEXED, 17, 6, 10, V12, SW, SWL, 0xF003, B8, B6},
    {24, "MOVY", true, P_IND, 17, -1, 16, V12, SW, SWL, 0xF011, B8, B6},
    {25, "MOVY", true, P_POSTINC, 17, -1, 16, V12, SW, SWL, 0xF012, B8, B6},
    {26, "MOVY", true, P_INDEXED, 17, 6, 16, V12, SW, SWL, 0xF013, B8, B6},
    {27, "MOVY", false, P_IND, 24, -1, 20, V2, 0, SWL, 0xF001, B98, B76},
    {28, "MOVY", false, P_POSTINC, 24, -1, 20, V2, 0, SWL, 0xF002, B98, B76},
    {29, "MOVY", false, P_INDEXED, 24, 6, 20, V2, 0, SWL, 0xF003, B98, B76},
    {30, "MOVY", true, P_IND, 24, -1, 22, V2, 0, SWL, 0xF011, B98, B76},
    {31, "MOVY", true, P_POSTINC, 24, -1, 22, V2, 0, SWL, 0xF012, B98, B76},
    {32, "MOVY", true, P_INDEXED, 24, 6, 22, V2, 0, SWL, 0xF013, B98, B76},
    {33, "NOPX", false, P_NONE, -1, -1, -1, V12, 0, 0, 0xF000, FNONE, FNONE},
    {34, "NOPY", false, P_NONE, -1, -1, -1, V12, 0, 0, 0xF000, FNONE, FNONE},
};

// A row of the transfer combinations: X-place form, Y-place form (0 none),
// the sizes the row admits, whether an arithmetic operation may accompany it.
struct Combination {
  // Bit 0 admits .W and bit 1 .L. Rows made of NOPX and NOPY alone have 0, as there is nothing to
  // size.
  uint8_t sizes;
  bool arith;
};
// The row for a pair of forms, false when the pair is no row for the variant.
bool combination(int x, int y, Combination* out) {
  // `x` is the first transfer written and `y` the second, whatever their mnemonics. MOVY alone
  // therefore arrives as x, and MOVY followed by MOVX finds no row, which assemble reports as 371.
  int v = variant();
  auto formSizes = [&](int f) {
    const TransferForm& t = kTransfer[f - 1];
    return v == 2 ? t.sizes2 : t.sizes1;
  };
  auto in = [](int f, int a, int b) { return f >= a && f <= b; };
  if (in(x, 1, 8) && y == 0) return *out = {SWL, false}, true;
  if (in(x, 9, 14) && (y == 0 || y == 34)) return *out = {formSizes(x), true}, true;
  if (in(y, 21, 26) && x == 33) return *out = {formSizes(y), true}, true;
  if (in(x, 21, 26) && y == 0) return *out = {formSizes(x), true}, true;
  // MOVX together with MOVY is limited to words. Their .L bits in variant 2 would otherwise fall
  // on each other's store bits.
  if (in(x, 9, 14) && in(y, 21, 26)) return *out = {SW, true}, true;
  if ((x == 33 && (y == 34 || y == 0)) || (x == 34 && y == 0)) return *out = {0, true}, true;
  if (v == 2) {
    if (in(x, 15, 20) && (y == 0 || y == 34)) return *out = {SWL, true}, true;
    if (in(y, 27, 32) && x == 33) return *out = {SWL, true}, true;
    if (in(x, 27, 32) && y == 0) return *out = {SWL, true}, true;
  }
  return false;
}

// Puts the low bits of v into field f and keeps the other bits. Higher bits of v are cut off,
// which is how a negative shift count becomes two's complement: -1 in bits 10-4 gives 0x7F0.
uint32_t place(uint32_t code, Field f, uint32_t v) {
  if (f.lo == 0xFF) return code;
  int w = f.hi - f.lo + 1;
  uint32_t m = (w >= 32 ? ~0u : ((1u << w) - 1)) << f.lo;
  return (code & ~m) | ((v << f.lo) & m);
}

// ---------------------------------------------------------------- parsing

inline bool isBlank(char c) { return (unsigned char)c <= 32 || c == 127; }
// Folds ASCII letters only, so the result does not depend on the locale.
inline char up(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// A register name or a .REG alias: the DSP register, NOREG for another
// register of the processor; false when the name is no register.
bool dspReg(std::string_view w, uint8_t* out) {
  // Names longer than the buffer are refused before the copy; the limit holds for aliases as well.
  w = trim(w);
  if (w.empty() || w.size() > 32) return false;
  char buf[33];
  for (size_t k = 0; k < w.size(); k++) buf[k] = up(w[k]);
  std::string_view u(buf, w.size());
  RegInfo ri{RC_NONE, 0};
  if (Rg_lookup(u, &ri)) {
    // A name of class RC_WORD ends the search here with false; it is not tried as an alias.
    if (ri.cls == RC_WORD) return false;
    for (uint8_t k = 0; k < NOREG; k++)
      if (u == kRegNames[k]) return *out = k, true;
    return *out = NOREG, true;
  }
  if (!Sy_isName(w)) return false;
  Symbol* s = Sy_find(w, false);
  if (!s || !(s->flags & SYM_DEFINED) || !(s->flags & SYM_REG)) return false;
  // The alias is marked as used as soon as it is resolved, even if the operand later fits no form.
  s->referenced = true;
  // The lowest set bit among 0 to 15 decides. Bits 0 to 9 are R0 to R9; 10 to 15 exist but are no
  // DSP operands, hence NOREG.
  for (int i = 0; i < 16; i++)
    if (s->regMask & (1ull << i)) return *out = uint8_t(i <= 9 ? i : NOREG), true;
  return false;
}

// One operation as read from the source, before any form is chosen. The operands are views into
// the statement text, so that text must outlive the part.
struct Part {
  const DspMnemonic* m = nullptr;
  int row = 0;
  uint8_t size = 0;  // 0 none, 1 W, 2 L
  // Counts the operands written, which may exceed the five that are stored. The matchers have to
  // check it before they read ops.
  int n = 0;
  std::string_view ops[5];
};

// Reads one part: a mnemonic with its size suffix and its operands.  `p`
// moves past the part.  Returns false when the word there is no DSP
// mnemonic of the variant.
bool readPart(std::string_view s, size_t& p, Part* part) {
  size_t b = p;
  while (p < s.size() && !isBlank(s[p]) && s[p] != ';') p++;
  std::string_view word = s.substr(b, p - b);
  size_t dot = word.find('.');
  std::string_view name = word.substr(0, dot);
  // No mnemonic in the table is longer than 8 characters, and the check keeps the copy inside buf.
  if (name.size() > 8) return false;
  char buf[9];
  for (size_t k = 0; k < name.size(); k++) buf[k] = up(name[k]);
  part->m = findMnemonic(std::string_view(buf, name.size()), &part->row);
  if (!part->m) return false;
  if (dot != std::string_view::npos) {
    std::string_view sz = word.substr(dot + 1);
    uint8_t flags = variant() == 2 ? part->m->size2 : part->m->size1;
    uint8_t size = 0;
    if (sz.size() == 1 && up(sz[0]) == 'W') size = 1;
    if (sz.size() == 1 && up(sz[0]) == 'L') size = 2;
    // A wrong suffix is reported but does not stop the parse: the part goes on with size 0, as if
    // no suffix were given. A bare dot at the end of the word gives an empty suffix and lands here
    // too.
    if (size == 0 || !(flags & (size == 1 ? 1 : 2))) Er_err(702);
    else part->size = size;
  } else {
    uint8_t flags = variant() == 2 ? part->m->size2 : part->m->size1;
    if (flags & 0x80) Er_err(702);
  }
  part->n = 0;
  // NOPX and NOPY end here, so that a following word is read as the next part and not as their
  // operand.
  if (part->m->nops == 0) return true;
  // operands: separated by commas, blanks allowed around the commas and after #
  while (p < s.size() && isBlank(s[p])) p++;
  // Missing operands are no error at this point; n stays 0 and the matchers reject it.
  if (p >= s.size() || s[p] == ';') return true;
  for (;;) {
    size_t ob = p;
    if (p < s.size() && s[p] == '#') {
      p++;
      while (p < s.size() && isBlank(s[p])) p++;
    }
    int depth = 0;
    bool q = false;
    while (p < s.size()) {
      char c = s[p];
      if (c == '"') q = !q;
      if (!q && c == '(') depth++;
      if (!q && c == ')') depth--;
      // Blanks, commas and semicolons inside quotes or parentheses belong to the operand, so #(1 +
      // 2) stays whole. The test depth <= 0 lets a stray closing parenthesis end nothing but
      // itself.
      if (!q && depth <= 0 && (isBlank(c) || c == ',' || c == ';')) break;
      p++;
    }
    if (part->n < 5) part->ops[part->n] = s.substr(ob, p - ob);
    part->n++;
    // With no comma after the blanks, the operand list is over and p returns to the end of the
    // operand. The next word then starts a new part, as in PADD X0,Y0,A0 MOVX.W @R4,X1. After a
    // trailing comma the loop adds an empty operand, which the matchers refuse.
    size_t save = p;
    while (p < s.size() && isBlank(s[p])) p++;
    if (p < s.size() && s[p] == ',') {
      p++;
      while (p < s.size() && isBlank(s[p])) p++;
      continue;
    }
    p = save;
    return true;
  }
}

// ---------------------------------------------------------------- statement

struct ArithOp {
  const ArithForm* form = nullptr;
  uint8_t regs[3] = {0, 0, 0};
  bool hasImm = false;
  Expr imm;
};

// Matches an arithmetic part against the forms of its mnemonic; `only` limits
// the forms to one number (the second operation, PMULS).  Returns the error
// number, 0 on a match.
int matchArith(const Part& part, ArithOp* op, int only) {
  // The operands are classified first, then compared with the rows. The result is 354 when the
  // operand count or the place of the immediate suits no row, and 355 when a row has that shape
  // but a register does not fit.
  int n = part.n;
  if (n > 3) return 354;  // the forms decide the count: PSHA and PSHL take 2 or 3
  bool isImm[3] = {false, false, false};
  uint8_t regs[3] = {0, 0, 0};
  Expr imm;
  bool haveImm = false;
  for (int k = 0; k < n; k++) {
    std::string_view o = trim(part.ops[k]);
    if (!o.empty() && o[0] == '#') {
      std::string_view e = trim(o.substr(1));
      if (e.empty() || haveImm) return 354;
      Expr ex;
      if (!Ex_parse(e, &ex, 1)) return 354;
      imm = std::move(ex);
      haveImm = true;
      isImm[k] = true;
      continue;
    }
    if (!dspReg(o, &regs[k])) return 354;
  }
  uint8_t vb = variantBit();
  bool kinds = false;
  for (const ArithForm& f : kArith) {
    if (!(f.variants & vb) || std::strcmp(f.mnem, part.m->name) != 0) continue;
    if (only && f.number != only) continue;
    if (f.nops != n) continue;
    bool same = true;
    // The immediate must stand exactly where the form has IMM. PSHA #5,A0 has two operands and so
    // reaches row 27, while PSHA X0,Y0,A0 reaches row 26.
    for (int k = 0; k < n; k++)
      if ((f.types[k] == IMM) != isImm[k]) same = false;
    if (!same) continue;
    kinds = true;
    bool fits = true;
    for (int k = 0; k < n; k++)
      if (f.types[k] != IMM && codeFor(f.types[k], regs[k]) < 0) fits = false;
    if (!fits) continue;
    op->form = &f;
    std::memcpy(op->regs, regs, sizeof regs);
    op->hasImm = haveImm;
    if (haveImm) op->imm = std::move(imm);
    return 0;
  }
  return kinds ? 355 : 354;
}

// `a` is the address register and `d` the data register, both as Reg values; `size` is 0 when no
// suffix was written.
struct TransferOp {
  const TransferForm* form = nullptr;
  uint8_t a = 0, d = 0;
  uint8_t size = 0;
};

// An operand of a transfer: a register or an addressing pattern.
bool readTransferOperand(std::string_view o, uint8_t* pattern, uint8_t* r1, uint8_t* r2) {
  o = trim(o);
  if (o.empty()) return false;
  if (o[0] != '@') {
    *pattern = P_REG;
    return dspReg(o, r1);
  }
  // elements: @ 5, + 3, - 6, register 4
  uint8_t sym[5];
  uint8_t regs[2] = {0, 0};
  int n = 0, nr = 0;
  size_t p = 0;
  while (p < o.size()) {
    char c = o[p];
    // Stops a fifth element before it is stored, as no pattern is longer than four.
    if (n >= 4) return false;
    if (c == '@') sym[n++] = 5, p++;
    else if (c == '+') sym[n++] = 3, p++;
    else if (c == '-') sym[n++] = 6, p++;
    else {
      size_t b = p;
      while (p < o.size() && o[p] != '@' && o[p] != '+' && o[p] != '-') p++;
      if (nr >= 2 || !dspReg(o.substr(b, p - b), &regs[nr])) return false;
      nr++;
      sym[n++] = 4;
    }
  }
  *r1 = regs[0];
  *r2 = regs[1];
  if (n == 2 && sym[0] == 5 && sym[1] == 4) return *pattern = P_IND, true;
  if (n == 3 && sym[0] == 5 && sym[1] == 4 && sym[2] == 3) return *pattern = P_POSTINC, true;
  if (n == 4 && sym[0] == 5 && sym[1] == 4 && sym[2] == 3 && sym[3] == 4) return *pattern = P_INDEXED, true;
  if (n == 3 && sym[0] == 5 && sym[1] == 6 && sym[2] == 4) return *pattern = P_PREDEC, true;
  return false;
}

// Exactly one of the two operands must be an address. If it is the second, the transfer is a
// store. Error 372 means that no row has this direction and pattern, 373 that a row has but its
// registers do not fit: MOVX.W @R4+R9,X0 gives 373, as the X place indexes with R8.
int matchTransfer(const Part& part, TransferOp* op) {
  op->size = part.size;
  uint8_t vb = variantBit();
  if (part.m->nops == 0) {
    if (part.n != 0) return 372;
    for (const TransferForm& f : kTransfer)
      if ((f.variants & vb) && std::strcmp(f.mnem, part.m->name) == 0) return op->form = &f, 0;
    return 372;
  }
  if (part.n != 2) return 372;
  uint8_t p0 = 0, p1 = 0, a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  if (!readTransferOperand(part.ops[0], &p0, &a0, &b0) || !readTransferOperand(part.ops[1], &p1, &a1, &b1)) return 372;
  bool store;
  uint8_t pattern, areg, ireg, dreg;
  if (p0 != P_REG && p1 == P_REG) {
    store = false, pattern = p0, areg = a0, ireg = b0, dreg = a1;
  } else if (p0 == P_REG && p1 != P_REG) {
    store = true, pattern = p1, areg = a1, ireg = b1, dreg = a0;
  } else {
    return 372;
  }
  bool kinds = false;
  for (const TransferForm& f : kTransfer) {
    if (!(f.variants & vb) || std::strcmp(f.mnem, part.m->name) != 0) continue;
    if (f.store != store || f.pattern != pattern) continue;
    kinds = true;
    if (codeFor(f.ta, areg) < 0 || codeFor(f.td, dreg) < 0) continue;
    if (f.ti >= 0 && codeFor(f.ti, ireg) < 0) continue;
    op->form = &f;
    op->a = areg;
    op->d = dreg;
    return 0;
  }
  return kinds ? 373 : 372;
}

// For errors that end the statement. Errors 700 to 703 call Er_err directly instead, so the word
// is still encoded and the statement keeps its length.
int fail(int number) {
  Er_err(number);
  return 2;
}

// PSHA takes -32 to 32 and PSHL -16 to 16. Both ranges fit the signed seven-bit field, where -32
// is 0x60.
bool shiftInRange(int row, int64_t v) { return row == kRowPSHA ? v >= -32 && v <= 32 : v >= -16 && v <= 16; }

// Reads the condition and the parts, builds the arithmetic code, checks the transfers as a
// combination and then joins the two codes. `st` is written only after the last check that can
// fail, so a return of 2 leaves its length and code bytes as they were.
int assemble(Stmt& st, std::string_view s) {
  size_t p = 0;
  int cond = 0;  // 0 none, 1 DCF, 2 DCT
  {
    size_t b = p;
    while (p < s.size() && !isBlank(s[p]) && s[p] != ';') p++;
    std::string_view w = s.substr(b, p - b);
    if (w.size() == 3) {
      char u[3] = {up(w[0]), up(w[1]), up(w[2])};
      if (std::memcmp(u, "DCF", 3) == 0) cond = 1;
      if (std::memcmp(u, "DCT", 3) == 0) cond = 2;
    }
    // The first word was no condition, so it is read again as the first mnemonic.
    if (!cond) p = b;
  }
  Part parts[4];
  int nparts = 0;
  ArithOp ar[2];
  int nar = 0;
  TransferOp tr[2];
  int ntr = 0;
  for (;;) {
    while (p < s.size() && isBlank(s[p])) p++;
    if (p >= s.size() || s[p] == ';') break;
    // Two transfers fill the statement; whatever follows them other than a comment is an error.
    if (ntr == 2) return fail(350);
    Part part;
    if (!readPart(s, p, &part)) return fail(350);
    if (part.m->cls == 1) {
      // Arithmetic operations must come before the transfers, and there may be two at most. The
      // second must be PMULS, so writing PMULS first and PADD after it gives 351.
      if (ntr > 0 || nar == 2) return fail(353);
      if (nar == 1 && std::strcmp(part.m->name, "PMULS") != 0) return fail(351);
      // 20 is the number of the PMULS row in kArith, not a row of the mnemonic table.
      int e = matchArith(part, &ar[nar], nar == 1 ? 20 : 0);
      if (e) return fail(e);
      nar++;
    } else {
      int e = matchTransfer(part, &tr[ntr]);
      if (e) return fail(e);
      ntr++;
    }
    if (nparts < 4) parts[nparts++] = part;
  }
  if (nar == 0 && ntr == 0) return fail(350);
  // the arithmetic combination
  uint32_t acode = 0;
  int pshRow = 0;
  bool pshAbs = true;
  if (nar == 1) {
    const ArithForm& f = *ar[0].form;
    acode = f.base;
    for (int k = 0; k < f.nops; k++) {
      if (f.types[k] == IMM) continue;
      int t = f.types[k];
      acode = place(acode, f.f[k], uint32_t(codeFor(t, ar[0].regs[k])));
    }
    if (cond) {
      bool ok = f.cond == C_YES || ((f.cond == C_V2BIT4 || f.cond == C_V2BIT6) && variant() == 2);
      if (!ok) return fail(352);
      // Unconditional C_YES codes have 01 in bits 9-8; DCT replaces it with 10 and DCF with 11.
      // DCT PADD X0,Y0,A0 thus changes 0xF800B107 to 0xF800B207.
      acode = place(acode, Field{9, 8}, cond == 1 ? 3u : 2u);
      if (f.cond == C_V2BIT4) acode |= 0x10;
      if (f.cond == C_V2BIT6) acode |= 0x40;
    }
    if (ar[0].hasImm) {
      // Rows 27 and 29 are the ones with an immediate, so anything but 27 is PSHL here.
      pshRow = f.number == 27 ? kRowPSHA : kRowPSHL;
      Value v = Ex_value(ar[0].imm, 1, false);
      pshAbs = v.isAbs() && v.attr != Attr::Invalid;
      // A value that is not yet absolute, such as a forward reference may be, leaves the field at
      // zero; Dsp_pass2 evaluates the kept expression again.
      if (pshAbs) {
        if (!shiftInRange(pshRow, v.value)) Er_err(700);
        acode = place(acode, Field{10, 4}, uint32_t(v.value));
      }
    }
  } else if (nar == 2) {
    const ArithForm& f = *ar[0].form;
    const ArithForm& m = *ar[1].form;
    uint32_t base;
    // A pair has its own opcodes, so the base of the first form is dropped. PADD X0,Y0,A0 PMULS
    // X1,Y1,M0 starts from 0xF8007000; PMULS adds 0x400 and 0x100, and the pair code 2 of A0 gives
    // 0xF8007502.
    if (f.number == 3) base = 0xF8006000 | 0x1000;
    else if (f.number == 32) base = 0xF8006000;
    else if (f.number == 7 && variant() == 2) base = 0xF8004010;
    else return fail(351);
    if (cond) return fail(352);
    acode = base;
    for (int k = 0; k < 3; k++) acode = place(acode, m.f[k], uint32_t(codeFor(m.types[k], ar[1].regs[k])));
    if (f.number == 7) {
      acode = place(acode, Field{1, 0}, uint32_t(pairCode12(ar[0].regs[0])));
    } else {
      acode = place(acode, F76, uint32_t(codeFor(1, ar[0].regs[0])));
      acode = place(acode, F54, uint32_t(codeFor(0, ar[0].regs[1])));
      acode = place(acode, Field{1, 0}, uint32_t(pairCode12(ar[0].regs[2])));
    }
    // The destination is the last operand of both forms. The pair is still encoded after this
    // error.
    if (ar[0].regs[f.nops - 1] == ar[1].regs[2]) Er_err(701);
  } else if (cond) {
    return fail(352);
  }
  // an arithmetic operation without transfer takes NOPX
  if (nar && ntr == 0) {
    // Index 32 is row 33, NOPX. Its low ten bits are zero, so the transfer field of the 32-bit
    // word becomes zero as well.
    tr[0].form = &kTransfer[32];
    ntr = 1;
  }
  int x = tr[0].form->number, y = ntr == 2 ? tr[1].form->number : 0;
  Combination c;
  if (!combination(x, y, &c)) return fail(371);
  // Only a written suffix is tested; a transfer without one fits a row of either size.
  for (int k = 0; k < ntr; k++)
    if (tr[k].size && !(c.sizes & (tr[k].size == 1 ? 1 : 2))) return fail(371);
  if (!c.arith && nar) return fail(357);
  // registers written twice
  {
    // Collects the destinations of the arithmetic operations and then of the loads; two of each at
    // most fill the four places. Two equal arithmetic destinations are left to error 701 above,
    // since just the loads are compared with the list.
    uint8_t written[4];
    int nw = 0;
    bool twice = false;
    for (int k = 0; k < nar; k++) written[nw++] = ar[k].regs[ar[k].form->nops - 1];
    if (nar == 1 && ar[0].form->number == 9) nw = 0;  // PCMP writes no register
    for (int k = 0; k < ntr; k++) {
      const TransferForm& f = *tr[k].form;
      if (f.pattern == P_NONE || f.store) continue;
      for (int q = 0; q < nw; q++)
        if (written[q] == tr[k].d) twice = true;
      written[nw++] = tr[k].d;
    }
    if (twice) Er_err(703);
  }
  // the transfer code
  uint16_t tcode = 0;
  for (int k = 0; k < ntr; k++) {
    const TransferForm& f = *tr[k].form;
    // The codes of both places can be merged because X and Y rows that may stand together use
    // separate bits. MOVX.W @R4,X0 gives 0xF004 and MOVY.W @R6+,Y1 gives 0xF042, together 0xF046.
    uint32_t t = uint32_t(tcode) | f.base;
    if (f.pattern != P_NONE) {
      t = place(t, f.fa, uint32_t(codeFor(f.ta, tr[k].a)));
      t = place(t, f.fd, uint32_t(codeFor(f.td, tr[k].d)));
    }
    // MOVS without a suffix is coded as .L. MOVS.W @R4,A0 is 0xF474, and with .L or no suffix it
    // is 0xF476.
    if (std::strcmp(f.mnem, "MOVS") == 0 && tr[k].size != 1) t |= 0x2;
    if (variant() == 2 && tr[k].size == 2) {
      if (std::strcmp(f.mnem, "MOVX") == 0) t |= 0x10;
      if (std::strcmp(f.mnem, "MOVY") == 0) t |= 0x20;
    }
    tcode = uint16_t(t);
  }
  if (nar == 0) {
    st.length = 2;
    st.code4[0] = uint8_t(tcode >> 8);
    st.code4[1] = uint8_t(tcode);
  } else {
    // In the 32-bit word the low ten transfer bits move to bits 25-16, and the top six bits come
    // from the arithmetic base. The transfer code 0xF046 with PADD X0,Y0,A0 gives 0xF846B107.
    acode = (acode & ~(0x3FFu << 16)) | (uint32_t(tcode & 0x3FF) << 16);
    st.length = 4;
    for (int k = 0; k < 4; k++) st.code4[k] = uint8_t(acode >> (24 - 8 * k));
  }
  // The expression is kept even when pass 1 could place its value, because pass 2 evaluates it
  // afresh and writes the field again. No other DSP operand is handed over in st.ops.
  if (pshRow) {
    Operand o;
    o.hasExpr = true;
    o.expr = std::move(ar[0].imm);
    st.ops = As_keepOperand(std::move(o));
    st.nops = 1;
    st.code = uint8_t(pshRow);
    st.condCode = pshAbs ? 1 : 0;  // 1: pass 1 tested the range already
  }
  return 0;
}

}  // namespace

// Expects the name in upper case and without its size suffix, as it is compared as it stands. DCT
// and DCF count because they may open a statement in place of a mnemonic.
bool Dsp_isStatement(std::string_view name) {
  if (variant() == 0) return false;
  if (name == "DCT" || name == "DCF") return true;
  return findMnemonic(name) != nullptr;
}

// Clears the instruction fields first, since assemble sets ops and nops for an immediate shift
// alone and Dsp_pass2 takes a nonzero nops as a sign of one. Returns 0, or 2 when the statement
// could not be encoded.
int Dsp_assemble(Stmt& st, std::string_view text) {
  st.form = nullptr;
  st.mnem = nullptr;
  st.ops = nullptr;
  st.nops = 0;
  int rc = assemble(st, text);
  Section* sec = A->cur;
  // Cleared after a failed statement too, so the delayed state does not reach the statement that
  // follows.
  if (sec) sec->p1Delayed = false;
  return rc;
}

// Works on a copy of the bytes from pass 1 and changes just the shift field, so a statement
// without an immediate is emitted as it was assembled. Errors found here do not hold back the
// output, and the section keeps the length counted in pass 1.
void Dsp_pass2(Stmt& st) {
  uint8_t code[4];
  std::memcpy(code, st.code4, 4);
  bool reloc = false;
  Value rv;
  if (st.nops && st.ops && st.ops[0].hasExpr) {
    Value v = Ex_value(st.ops[0].expr, 1);
    if (v.attr != Attr::Invalid) {
      if (v.ftype != FType::Int) {
        Er_err(506);
      } else if (v.isAbs()) {
        // The range is tested here only if pass 1 could not do it; otherwise error 700 would
        // appear twice for one statement.
        if (!st.condCode && !shiftInRange(st.code, v.value)) Er_err(700);
        uint32_t w = Bytes_Get32BE(code);
        // place clears the field before it writes, so a value already put there in pass 1 does no
        // harm.
        w = place(w, Field{10, 4}, uint32_t(v.value));
        Bytes_Put32BE(code, w);
      } else {
        // The field keeps what pass 1 left in it, and the value goes to As_relocate after the
        // bytes are emitted. The field is 7 bits wide and its top bit is bit 10, which gives the
        // offset 31 - 10 = 21.
        reloc = true;
        rv = v;
      }
    }
  }
  int len = st.length;
  int mode = len == 4 ? 2 : 1;
  Sc_emit(code, size_t(len), mode, A->loc);
  // the field's bit offset from the most significant bit: bits 10-4 of the word
  if (reloc) As_relocate(rv, st.code == kRowPSHA ? 44 : 48, 7, 21, len, mode, nullptr);
  Section* sec = A->cur;
  // This statement ends the delayed state of pass 2, as Dsp_assemble does for pass 1, and the kept
  // target is dropped with it.
  sec->p2Delayed = false;
  sec->p2KeptTarget = nullptr;
}

}  // namespace asmkx
