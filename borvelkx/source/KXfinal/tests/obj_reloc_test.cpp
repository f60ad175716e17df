// The relocations of the object code: which types, names, addends and
// offsets the emitter records for calls through the pool, GBR-relative
// operands, TBR table calls and 20-bit immediates of section addresses, in
// both byte orders, with the code words checked against asmkx.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/insn_format.h"
#include "KXfinal/orv_objout.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/tbr_table.h"
#include "KXrefine/refine.h"
#include "asmkx.h"
#include "KXfinal/tests/emit_bytes.h"
#include "cmn/cominf.h"

namespace {

// Dictionary symbol for an external name, with its identifier held inside the same object.
// symbol.Ident points into storage, so a copied Named would still refer to the first object's
// bytes. Names have to stay short: storage has room for the identifier header and about 16
// characters, and the constructor copies without checking.
struct Named {
    DictSymbol symbol{};
    alignas(DictIdent) char storage[sizeof(DictIdent) + 16]{};
    Named(const char* name, int32_t kind)
    {
        DictIdent* id = reinterpret_cast<DictIdent*>(storage);
        id->length = (int32_t)std::strlen(name);
        std::memcpy(id->text, name, (size_t)id->length);
        symbol.Ident = id;
        Sym_SetKind(&symbol, kind);
        Sym_SetClass(&symbol, CLASS_EXTERN_DECL);
    }
};

using emit_test::code;
using emit_test::collect;
using emit_test::hex;

// "offset type symbol addend" per relocation, in recording order.
std::string relocations()
{
    std::string out;
    char buf[96];
    for (const ElfRelocSection& r : Elf_RecordedRelocations())
        for (const ElfRelocEntry& e : r.entries) {
            // The type is printed in hex and the addend signed. An entry without a symbol leaves
            // its name empty, which is why expected texts hold two spaces, as in "3 83  0".
            std::snprintf(buf, sizeof buf, "%u %02X %s %d; ", e.offset, e.type, e.symbol.c_str(), e.addend);
            out += buf;
        }
    return out;
}

// Points the emitter's globals at a zeroed COMINF and a collecting sink for one test. The previous
// values come back in TearDown, so tests don't see each other's stream, relocations or table
// entries.
struct RelocFixture : ::testing::Test {
    COMINF cominf{};
    COMINF* saved = nullptr;
    ObjCodeSink saved_sink = nullptr;
    void SetUp() override
    {
        saved = KX_Cominf;
        KX_Cominf = &cominf;
        cominf.object_code = OUTPUT_MACHINE;
        saved_sink = obj_code_sink;
        obj_code_sink = collect;
        PS_mgr_clear();
        RF_init_tables();
        Tbr_ResetUnit();
    }
    void TearDown() override
    {
        obj_code_sink = saved_sink;
        KX_Cominf = saved;
        PS_mgr_clear();
        Elf_ResetState();
        Tbr_ResetUnit();
    }
    PseudoCode* insn(uint16_t id, uint16_t reg1 = PS_NO_REG)
    {
        // Appends to the stream that run() later walks, so the order of calls in a test is the
        // order of the code. Register fields a test doesn't name are set to PS_NO_REG, as zero is
        // not the "no register" mark.
        PseudoCode* p = PS_mgr_append_new();
        p->Code = id;
        p->Reg1 = reg1;
        p->Reg2 = p->Reg3 = PS_NO_REG;
        p->Addr.AddrBase = PS_NO_REG;
        return p;
    }
    PseudoCode* symbol_operand(uint16_t id, const DictSymbol* s, int32_t disp, uint16_t reg1 = PS_NO_REG)
    {
        PseudoCode* p = insn(id, reg1);
        p->Addr.AddrKind = ADDR_SYMBOL;
        // The operand carries the symbol's address as an integer, so the symbol must live until
        // the last run() of the test.
        p->Addr.AddrLabel = reinterpret_cast<uintptr_t>(s);
        p->Addr.AddrDisp = disp;
        return p;
    }
    std::string run(bool little)
    {
        // Each call resets sections, relocations and emitter state but keeps the pseudo code, so
        // one stream can be emitted in both byte orders. The recorded relocations stay readable
        // until the next call.
        cominf.endian = little ? 1 : 0;
        Elf_ResetState();
        Sec_ResetUnit();
        Sec_SelectOutput("P", SECTION_KIND_P);
        code.clear();
        Final = FinalUnitState{};
        obj_reset_emitter();
        orv_walk_stream(orv_obj_instruction);
        return hex(code);
    }
};

std::string assembled(const std::string& body, bool little, const char* cpu = "kxb")
{
    // Wraps the body in a P section aligned to 4, so that pool literals land at the same offsets
    // as in the emitted code.
    asmkx::BufferResult r = asmkx::As_runBuffer(" .SECTION P,CODE,ALIGN=4\n" + body + " .END\n",
                                                {std::string("-cpu=") + cpu, little ? "-endian=little" : "-endian=big"});
    EXPECT_EQ(r.errors, 0u) << r.output;
    return hex(r.code);
}

} // namespace

// The call becomes MOV.L, JSR and NOP, the return RTS and NOP: five instructions, 10 bytes. One
// zero halfword aligns the pool, so the literal lies at offset 12. The relocation covers a whole
// longword, so its offset is the same in both byte orders.
TEST_F(RelocFixture, ACallThroughThePoolLoadsTheAddressAndRelocatesTheLiteral)
{
    Named g("g", KIND_FUNCTION);
    RfLitTable* t32 = RF_new_lit_table();
    RF_add_literal(t32, RFLIT_SYMBOL, 0, 0, &g.symbol);
    symbol_operand(8, &g.symbol, 0); // BSR g through R3
    insn(130);
    PseudoCode* pool = insn(PS_PSEUDO_OP);
    pool->PsKind = PS_LITDATA;
    pool->Args[2] = 1; // starts at an odd halfword
    pool->Args[4] = 10;
    pool->Args[6] = reinterpret_cast<uintptr_t>(t32);
    const char* source = " .IMPORT _g\n MOV.L L1,R3\n JSR @R3\n NOP\n RTS\n NOP\n .DATA.W 0\nL1: .DATA.L _g\n";
    for (bool little : {false, true}) {
        EXPECT_EQ(run(little), assembled(source, little));
        EXPECT_EQ(relocations(), "12 01 _g 0; ");
    }
}

TEST_F(RelocFixture, GbrRelativeOperandsCarryTheVariablesOffset)
{
    Named v("v", KIND_OBJECT);
    v.symbol.ExtraFlags |= 1u << 10; /* #pragma gbr_base */
    symbol_operand(187, &v.symbol, 8, PSR_R0); // MOV.L @(v+8,GBR),R0
    symbol_operand(226, &v.symbol, 4, PSR_R3); // MOV #v-$G0+4,R3
    // The displacement 8 is not in the code word but in the addend; both operand fields are left
    // zero.
    EXPECT_EQ(run(false), "C600E300");
    // The second operand is a postfix expression: _v, $G0, subtract, 4, add, then the entry that
    // fills the field. All six entries share one offset. The 8-bit field is the low byte of the
    // halfword at 2, so it lies at 3 big-endian and at 2 little-endian.
    EXPECT_EQ(relocations(), "1 09 _v 8; 3 80 _v 0; 3 8D $G0 0; 3 83  0; 3 80  4; 3 82  0; 3 62  0; ");
    EXPECT_EQ(run(true), "00C600E3");
    EXPECT_EQ(relocations(), "0 09 _v 8; 2 80 _v 0; 2 8D $G0 0; 2 83  0; 2 80  4; 2 82  0; 2 62  0; ");
    EXPECT_EQ(run(false), assembled(" MOV.L @(0,GBR),R0\n MOV #0,R3\n", false));
    // a variable that is not GBR-based has no such operand
    v.symbol.ExtraFlags = 0;
    EXPECT_EXIT(run(false), ::testing::ExitedWithCode(11), "");
}

TEST_F(RelocFixture, ATableCallIsAnExpressionOnTheEntryLabel)
{
    cominf.tbr = 1;
    cominf.cpu_type = 1; // JSR/N: the KX-M instruction set
    cominf.advance_mode = 2;
    Named f("f", KIND_FUNCTION);
    symbol_operand(446, &f.symbol, 0); // JSR/N @@(f's entry,TBR)
    EXPECT_EQ(run(false), "8300");
    // Same postfix scheme as for GBR operands: entry label, table base, subtract, store. Type 63
    // closes it here where 62 closed the MOV immediate.
    EXPECT_EQ(relocations(), "1 80 $_f 0; 1 8D $TBR 0; 1 83  0; 1 63  0; ");
    EXPECT_EQ(run(true), "0083");
    EXPECT_EQ(relocations(), "0 80 $_f 0; 0 8D $TBR 0; 0 83  0; 0 63  0; ");
    // Emitting the call is what makes $TBR known as a table section; the test itself never
    // registers it.
    EXPECT_TRUE(Tbr_IsTableSection("$TBR"));
}

TEST_F(RelocFixture, ASymbolWithoutAnAddressClassGetsNo20BitLoad)
{
    // the absolute-address classes of symbols are not known yet: a MOVI20 of
    // an address is refused rather than relocated as if it fitted 20 bits
    cominf.cpu_type = 1;
    cominf.advance_mode = 2;
    Named top("#topP", KIND_OBJECT);
    PseudoCode* p = symbol_operand(434, &top.symbol, 0, PSR_R4);
    p->Imm = 8;
    // The exit happens in the child process of the death test, so the state of this process is
    // left as it was. The pattern is matched against the error output.
    EXPECT_EXIT(run(false), ::testing::ExitedWithCode(11), "KXMOVI20: the operand lies outside the range");
}
