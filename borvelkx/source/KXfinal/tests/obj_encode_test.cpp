// The object code emitter against the assembler: every instruction form that
// the general operand encoder produces is spelled as an assembly statement
// from its operand kinds, assembled by asmkx in memory, and the two words are
// compared in big- and little-endian objects.  The roles of the pseudo-code
// fields (which one holds the first and which the second operand's register)
// are written here from the format descriptions, independently of the
// encoder's own layout table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "KXfinal/tests/emit_bytes.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/final_main.h"
#include "KXfinal/insn_format.h"
#include "KXfinal/insn_table.h"
#include "KXfinal/orv_objout.h"
#include "asmkx.h"
#include "cmn/cominf.h"

namespace {

// Receives the bytes of one emission; capture appends, and emit clears it first.
std::vector<uint8_t> captured;
void capture(const uint8_t* b, int32_t n) { captured.insert(captured.end(), b, b + n); }

// Names the record field an operand's register goes into. R_BASE stands for Addr.AddrBase, the
// other three for Reg1 to Reg3, and R_NONE for an operand without a register of its own.
enum Role { R_NONE, R_REG1, R_REG2, R_REG3, R_BASE };

// Which pseudo-code field holds the register of the first and of the second
// operand, by operand format.
struct FormatRoles {
    // Operand formats that share one assignment of fields.
    std::vector<int> formats;
    Role first, second;
};
// First and second follow the order of the assembly statement, not that of the record. Loads and
// stores therefore mirror each other: 0x0C has Reg1 first and the base second, 0x17 the base first
// and Reg1 second. A new format has to be entered here, or the test lists its ids as unspelled.
const std::vector<FormatRoles> kRoles = {
    {{0x00}, R_NONE, R_NONE},
    {{0x02, 0x1E, 0x29}, R_REG1, R_NONE},
    {{0x03, 0x1F, 0x20, 0x25, 0x27, 0x28, 0x2A, 0x2B, 0x2F, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x39, 0x3B,
      0x3D, 0x99, 0x9B, 0x9D},
     R_REG2, R_REG1},
    {{0x04, 0x9F}, R_NONE, R_REG1},
    {{0x05, 0x46}, R_REG2, R_NONE},
    {{0x06, 0x07, 0x08, 0x9A}, R_REG2, R_REG1},
    {{0x09, 0x21, 0x2C, 0x9C}, R_REG1, R_REG2},
    {{0x0A, 0x22, 0x26, 0x2D, 0x30, 0x38, 0x3A, 0x3C, 0x3E, 0x4E, 0x4F, 0x50, 0x51, 0x53, 0x97}, R_REG1, R_REG2},
    {{0x0B, 0x23, 0x2E}, R_REG1, R_BASE},
    {{0x0C, 0x0D, 0x94, 0xA3, 0xA4}, R_REG1, R_BASE},
    {{0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x4B, 0x4C, 0x4D, 0x52, 0x98, 0xA7}, R_REG2, R_REG1},
    {{0x17, 0x18, 0x19}, R_BASE, R_REG1},
    {{0x1A, 0x1B, 0x95, 0xA1, 0xA2}, R_BASE, R_REG1},
    {{0x24}, R_REG3, R_REG1},
    {{0x3F, 0x40, 0x41, 0x4A}, R_REG2, R_REG3},
    {{0x44}, R_BASE, R_REG1},
    {{0x47, 0xA0}, R_NONE, R_REG2},
    {{0x48}, R_NONE, R_NONE},
    {{0x49}, R_NONE, R_BASE},
    {{0x92}, R_REG1, R_REG2},
    {{0x93}, R_REG2, R_REG1},
    {{0x9E}, R_NONE, R_BASE},
};

// Returns null for a format that has no row, which make_case turns into a failure.
const FormatRoles* roles_of(int format)
{
    for (const FormatRoles& r : kRoles)
        for (int f : r.formats)
            if (f == format)
                return &r;
    return nullptr;
}

// Ids that the general encoder does not write (control transfers, literal
// loads, GBR symbol operands, pseudo rows, DSP) or whose statement no
// assembler spells (the refiner's own SHLL and MOV forms, TRACE).
bool general_form(const InstrFormatEntry& e)
{
    // These ids are left out as a block; the two switches below drop further rows by format and by
    // single id.
    if (e.id >= 228 && e.id <= 375)
        return false;
    switch (e.format) {
    case 0x1C: case 0x1D: case 0x42: case 0x45: case 0x96: case 0xA5: return false;
    default: break;
    }
    switch (e.id) {
    case 10: case 11: case 113: case 191: case 192: case 193: case 195: case 204: case 219: case 220: case 226:
    case 185: case 186: case 187: case 188: case 189: case 190:
        return false;
    default:
        // A row whose opcode is 0 is left out as well.
        return e.opcode != 0;
    }
}

// Names of the fixed operands that a kind or a row implies.
const std::map<int, std::pair<const char*, const char*>> kFixedNames = {
    {161, {nullptr, "GBR"}}, {162, {nullptr, "VBR"}}, {163, {"GBR", nullptr}}, {164, {"VBR", nullptr}},
    {181, {nullptr, "GBR"}}, {182, {nullptr, "VBR"}}, {183, {"GBR", nullptr}}, {184, {"VBR", nullptr}},
    {196, {nullptr, "SSR"}}, {197, {nullptr, "SPC"}}, {198, {nullptr, "DBR"}}, {199, {"SSR", nullptr}},
    {200, {"SPC", nullptr}}, {201, {"SGR", nullptr}}, {202, {"DBR", nullptr}}, {175, {"XMTRX", nullptr}},
};

// Names the kinds that stand for one particular register, and gives null for the others, whose
// text depends on the record.
const char* kind_name(int kind)
{
    switch (kind) {
    case 0x0E: return "FPUL";
    case 0x0F: return "FPSCR";
    case 0x10: return "MACL";
    case 0x11: return "MACH";
    case 0x3B: return "TBR";
    case 0x61: return "SR";
    case 0x66: return "PR";
    default: return nullptr;
    }
}

// The same instruction twice: as the record the encoder reads and as the text the assembler reads.
// make_case fills both from one set of values, so a difference in the words points at the
// encoding.
struct Case {
    PseudoCode record{};
    std::string statement;
};

// The register code and the printed name of operand n (0, 1) of kind.
uint16_t reg_code(int kind, int n, int id)
{
    // The first and second operands get different register numbers, so an encoder that swaps the
    // two fields produces a different word. General registers use 3 and 10, single floating-point
    // ones 3 and 5.
    const int gen = n == 0 ? 3 : 5;
    if (id == 174 || id == 175) return (uint16_t)(PSR_FV0 + (n == 0 ? 1 : 2));
    if (kind == 0x06) return (uint16_t)(PSR_FR0 + gen);
    if (kind == 0x07) return (uint16_t)(PSR_DR0 + (n == 0 ? 1 : 3));
    if (id == 449 && n == 1) return 3;
    return (uint16_t)(n == 0 ? 3 : 10);
}

std::string reg_text(uint16_t code, int id, int n)
{
    // The second operand of 449 is a banked register; its code is a plain 3, so the bank must be
    // added to the name by hand.
    if (id == 449 && n == 1) return "R3_BANK";
    return PS_RegisterName(code);
}

// Builds record and statement together, operand by operand. Returns false when the format has no
// roles or an operand kind has no spelling here; the case is then incomplete and must not be used.
bool make_case(const InstrFormatEntry& e, Case* c)
{
    const FormatRoles* r = roles_of(e.format);
    if (!r)
        return false;
    PseudoCode& p = c->record;
    p.Code = e.id;
    p.Reg1 = p.Reg2 = p.Reg3 = PS_NO_REG;
    p.Addr.AddrBase = PS_NO_REG;
    // The size is used as a shift count for displacements; a negative one means no scaling.
    const int scale = e.size < 0 ? 0 : e.size;
    std::string ops[3];
    int nops = 0;
    // CLASS_DELAYED in the second place is a mark on the instruction and not an operand, so it is
    // turned into 0, which ends the loop.
    const uint8_t kinds[2] = {e.class1, e.class2 == CLASS_DELAYED ? (uint8_t)0 : e.class2};
    const Role roles[2] = {r->first, r->second};
    for (int n = 0; n < 2; ++n) {
        const int kind = kinds[n];
        if (kind == 0)
            break;
        // shift[0] belongs to the first operand and shift[2] to the second. A negative value means
        // that the instruction word has no field for the register.
        const int8_t shift = e.shift[n == 0 ? 0 : 2];
        const bool has_field = shift >= 0 && roles[n] != R_NONE;
        // A GBR-relative operand passes GBR itself as the register, for the base field where there
        // is one.
        const uint16_t code = kind == 0x0C ? (uint16_t)PSR_GBR : reg_code(kind, n, e.id);
        if (has_field) {
            switch (roles[n]) {
            case R_REG1: p.Reg1 = code; break;
            case R_REG2: p.Reg2 = code; break;
            case R_REG3: p.Reg3 = code; break;
            case R_BASE: p.Addr.AddrBase = code; break;
            default: break;
            }
        }
        const std::string reg = reg_text(code, e.id, n);
        // A register operand without a field is R0 by implication, so it is printed but not stored
        // in the record.
        const std::string rn = has_field ? reg : "R0";
        std::string text;
        auto fixed = kFixedNames.find(e.id);
        // The row's own names come before those of the kind. They may cover one side only: 161
        // fixes the second operand as GBR and leaves the first to the code below.
        if (fixed != kFixedNames.end() && (n == 0 ? fixed->second.first : fixed->second.second)) {
            text = n == 0 ? fixed->second.first : fixed->second.second;
        } else if (kind_name(kind)) {
            text = kind_name(kind);
        } else {
            switch (kind) {
            case 0x02: case 0x06: case 0x07: text = rn; break;
            // Negative, so that the sign bits of the field are tested too.
            case 0x03: p.Imm = -5; text = "#-5"; break;
            case 0x04: p.Imm = 90; text = "#90"; break;
            case 0x39: p.Imm = 5; text = "#5"; break;
            case 0x05: text = "@" + rn; break;
            // Without a field the pointer is R15, the stack pointer; the post-increment kind below
            // does the same.
            case 0x08: text = "@-" + (has_field ? reg : std::string("R15")); break;
            case 0x0B: text = "@" + (has_field ? reg : std::string("R15")) + "+"; break;
            case 0x09: text = has_field ? "@(R0," + reg + ")" : "@(R0,GBR)"; break;
            case 0x0A: {
                // The record holds the displacement in bytes, a multiple of the access size. With
                // a scale of 2 it is 24, and the encoder has to bring it back to 6 for the field.
                const int32_t d = 6 << scale;
                p.Addr.AddrDisp = d;
                text = "@(" + std::to_string(d) + "," + rn + ")";
                break;
            }
            case 0x0C: {
                const int32_t d = 0x21 << scale;
                p.Addr.AddrDisp = d;
                text = "@(" + std::to_string(d) + ",GBR)";
                break;
            }
            case 0x3A: {
                // 0x123 is more than eight bits can hold, so this exercises the long displacement;
                // with a scale of 2 it is 1164 bytes.
                const int32_t d = 0x123 << scale;
                p.Addr.AddrDisp = d;
                text = "@(" + std::to_string(d) + "," + rn + ")";
                break;
            }
            default: return false;
            }
        }
        ops[nops++] = text;
    }
    // The table describes two operands, but the statement needs three. The pair moves up one place
    // and the implied FR0 goes in front.
    if (e.id == 44) { // FMAC FR0,FRm,FRn
        ops[2] = ops[1];
        ops[1] = ops[0];
        ops[0] = "FR0";
        nops = 3;
    }
    c->statement = e.mnemonic;
    for (int n = 0; n < nops; ++n)
        c->statement += (n == 0 ? " " : ",") + ops[n];
    return true;
}

struct Emitted {
    std::vector<uint8_t> big, little;
};

// Encodes one case under a compiler record of its own, zeroed except for the byte order. The
// global record and sink are put back before returning, so calls do not affect each other.
std::vector<uint8_t> emit(const Case& c, bool little)
{
    COMINF* saved = KX_Cominf;
    COMINF record{};
    record.endian = little ? 1 : 0;
    KX_Cominf = &record;
    Final.record = c.record;
    ObjEmit.format_index = orv_find_format(c.record.Code);
    captured.clear();
    const ObjCodeSink saved_sink = obj_code_sink;
    obj_code_sink = capture;
    obj_emit_operands();
    obj_code_sink = saved_sink;
    KX_Cominf = saved;
    return captured;
}

// Tried in this order, and the first model that accepts a statement supplies the expected word.
const char* const kModels[] = {"kxa", "kxb", "kxd", "kxe", "kxbf", "kxddsp", "kxmfpu", "kxg", "kxgl", "kxm"};

// The statement's code from the first model that assembles it.
bool assemble(const std::string& statement, bool little, std::vector<uint8_t>* code, std::string* model)
{
    const std::string source = " .SECTION P,CODE,ALIGN=4\n " + statement + "\n .END\n";
    for (const char* m : kModels)
        for (const char* option : {"", "-PRIVATE"}) {
            // Each model is tried plain first and then with -PRIVATE, before the next model gets
            // its turn.
            std::vector<std::string> o{std::string("-cpu=") + m, little ? "-endian=little" : "-endian=big"};
            if (*option)
                o.push_back(option);
            asmkx::BufferResult r = asmkx::As_runBuffer(source, o);
            // A warning disqualifies a model just as an error does, so the expected word comes
            // from a model that takes the statement without reservation.
            if (r.errors == 0 && r.warnings == 0 && !r.code.empty()) {
                *code = r.code;
                *model = m;
                // The model's name is kept only for the failure message.
                return true;
            }
        }
    return false;
}

using emit_test::hex;

} // namespace

TEST(ObjEncode, EveryGeneralFormMatchesTheAssembler)
{
    int checked = 0;
    std::vector<std::string> unspelled;
    for (int32_t i = 0; i < FORMAT_RECORD_COUNT; ++i) {
        const InstrFormatEntry& e = orv_format_entry(i);
        if (!general_form(e))
            continue;
        Case c;
        if (!make_case(e, &c)) {
            // Gathered instead of failing at once, so that one run lists all the ids that lack a
            // spelling.
            unspelled.push_back(std::to_string(e.id));
            continue;
        }
        for (bool little : {false, true}) {
            std::vector<uint8_t> expected;
            std::string model;
            ASSERT_TRUE(assemble(c.statement, little, &expected, &model))
                << "id " << e.id << ": asmkx refuses \"" << c.statement << "\"";
            const std::vector<uint8_t> got = emit(c, little);
            // Checked before the resize, which would otherwise fill a shorter assembler result
            // with zeros and hide the missing bytes.
            ASSERT_GE(expected.size(), got.size()) << "id " << e.id << " " << c.statement;
            // The assembler's code may be longer than the operand words; only the leading part is
            // compared.
            expected.resize(got.size());
            EXPECT_EQ(hex(got), hex(expected)) << "id " << e.id << " \"" << c.statement << "\" on " << model
                                               << (little ? " little" : " big");
        }
        // Counts rows, not byte orders: a form compared in both orders adds one.
        ++checked;
    }
    EXPECT_TRUE(unspelled.empty()) << ::testing::PrintToString(unspelled);
    // Keeps the test from passing on an almost empty selection, should general_form come to reject
    // too many rows.
    EXPECT_GT(checked, 200);
}
