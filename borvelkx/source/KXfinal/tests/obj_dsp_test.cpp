// The DSP encoder against asmkx: single transfers, ALU operations and
// parallel groups, each a list of pseudo-code members and the statement that
// asmkx assembles to the same word, in both byte orders.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/insn_format.h"
#include "KXfinal/orv_objout.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/elf_writer.h"
#include "KXrefine/refine.h"
#include "asmkx.h"
#include "KXfinal/tests/emit_bytes.h"
#include "cmn/cominf.h"

namespace {

// One pseudo-code instruction in short form. The test copies the fields one to one into Reg1,
// Reg2, Reg3 and Imm of a stream record.
struct Member {
    uint16_t id;
    uint16_t reg1, reg2, reg3;
    int32_t imm;
};
// The statement covers the whole member list: a group of two or three members is spelled as one
// line, and its code is compared as a unit.
struct DspCase {
    std::vector<Member> members;  // more than one: a parallel group
    const char* statement;
};

// Marks an operand the instruction does not have.
constexpr uint16_t N = PS_NO_REG;
// Reg1 holds the result although the assembler writes it last: {A0, X0, Y0} is PADD X0,Y0,A0. In
// the memory transfers Reg1 is the data register for loads and stores alike and Reg2 the pointer;
// an index such as R8 is implied by the id and has no field. PCMP has no result, so its Reg1 is
// empty. An operation may also change its id inside a group: PADD is 300 alone and beside moves,
// but 303 beside PMULS.
const DspCase kCases[] = {
    {{{300, PSR_A0, PSR_X0, PSR_Y0, 0}}, "PADD X0,Y0,A0"},
    {{{301, PSR_M1, PSR_X1, PSR_Y1, 0}}, "DCT PADD X1,Y1,M1"},
    {{{286, PSR_X0, PSR_R4, N, 0}}, "MOVX.W @R4,X0"},
    {{{287, PSR_X1, PSR_R5, N, 0}}, "MOVX.W @R5+,X1"},
    {{{289, PSR_A1, PSR_R4, N, 0}}, "MOVX.W A1,@R4"},
    {{{290, PSR_A0, PSR_R5, N, 0}}, "MOVX.W A0,@R5+"},
    {{{292, PSR_Y1, PSR_R7, N, 0}}, "MOVY.W @R7,Y1"},
    {{{295, PSR_A0, PSR_R6, N, 0}}, "MOVY.W A0,@R6"},
    {{{296, PSR_A1, PSR_R6, N, 0}}, "MOVY.W A1,@R6+"},
    {{{295, PSR_A1, PSR_R7, N, 0}}, "MOVY.W A1,@R7"},
    {{{297, PSR_A1, PSR_R7, N, 0}}, "MOVY.W A1,@R7+R9"},
    {{{291, PSR_A1, PSR_R5, N, 0}}, "MOVX.W A1,@R5+R8"},
    {{{280, PSR_A1G, PSR_R5, N, 0}}, "MOVS.W A1G,@R5"},
    {{{285, PSR_Y1, PSR_R3, N, 0}}, "MOVS.L Y1,@R3+R8"},
    {{{275, PSR_A0G, PSR_R2, N, 0}}, "MOVS.L @R2+,A0G"},
    {{{278, PSR_A1G, PSR_R3, N, 0}}, "MOVS.W A1G,@-R3"},
    {{{272, PSR_X1, PSR_R4, N, 0}}, "MOVS.W @R4,X1"},
    {{{342, PSR_M0, PSR_X1, PSR_Y1, 0}}, "PMULS X1,Y1,M0"},
    {{{357, PSR_A0, N, N, -32}}, "PSHA #-32,A0"},
    {{{311, N, PSR_X1, PSR_M0, 0}}, "PCMP X1,M0"},
    {{{308, PSR_Y1, N, N, 0}}, "PCLR Y1"},
    {{{337, N, PSR_A1, N, 0}}, "PLDS A1,MACL"},
    {{{362, PSR_X0, N, N, 0}}, "PSTS MACH,X0"},
    {{{298, PSR_A0, PSR_X0, N, 0}}, "PABS X0,A0"},
    {{{322, PSR_Y1, PSR_X0, N, 0}}, "DCF PDEC X0,Y1"},
    {{{300, PSR_A0, PSR_X0, PSR_Y0, 0}, {287, PSR_X0, PSR_R4, N, 0}, {293, PSR_Y0, PSR_R6, N, 0}},
     "PADD X0,Y0,A0 MOVX.W @R4+,X0 MOVY.W @R6+,Y0"},
    {{{303, PSR_A1, PSR_X0, PSR_Y0, 0}, {342, PSR_M0, PSR_X1, PSR_Y1, 0}}, "PADD X0,Y0,A1 PMULS X1,Y1,M0"},
    {{{371, PSR_Y0, PSR_A0, PSR_M1, 0}, {342, PSR_A1, PSR_A1, PSR_A1, 0}}, "PSUB A0,M1,Y0 PMULS A1,A1,A1"},
    {{{286, PSR_X0, PSR_R4, N, 0}, {293, PSR_Y0, PSR_R6, N, 0}}, "MOVX.W @R4,X0 MOVY.W @R6+,Y0"},
    {{{250, N, PSR_R3, N, 0}}, "SETRC R3"},
    {{{251, N, N, N, 90}}, "SETRC #90"},
};

using emit_test::code;
using emit_test::collect;
using emit_test::hex;

// Appends a record to the stream under construction, with no registers and no base. Instructions
// leave kind at 0; the group markers pass PS_PSEUDO_OP and their kind. The caller fills in
// operands through the returned pointer.
PseudoCode* add(uint16_t code, uint8_t kind = 0)
{
    PseudoCode* p = PS_mgr_append_new();
    p->Code = code;
    p->PsKind = kind;
    p->Reg1 = p->Reg2 = p->Reg3 = PS_NO_REG;
    p->Addr.AddrBase = PS_NO_REG;
    return p;
}

} // namespace

TEST(ObjDsp, MembersAndGroupsMatchTheAssembler)
{
    COMINF cominf{};
    COMINF* saved = KX_Cominf;
    KX_Cominf = &cominf;
    cominf.object_code = OUTPUT_MACHINE;
    // Without this option obj_emit_code ends the process on a DSP instruction, as the next test
    // shows.
    cominf.dsp_option = 1;
    const ObjCodeSink saved_sink = obj_code_sink;
    obj_code_sink = collect;
    Sec_ResetUnit();
    Sec_SelectOutput("P", SECTION_KIND_P);
    RF_init_tables();
    for (const DspCase& c : kCases) {
        for (bool little : {false, true}) {
            cominf.endian = little ? 1 : 0;
            // The stream is rebuilt for each byte order, so the second run does not start from
            // records the first walk has already passed over.
            PS_mgr_clear();
            const bool group = c.members.size() > 1;
            // Start and end markers enclose the members only when there are at least two; a single
            // transfer or ALU operation goes into the stream bare.
            if (group)
                add(PS_PSEUDO_OP, PS_START_OF_PARA);
            for (const Member& m : c.members) {
                PseudoCode* p = add(m.id);
                p->Reg1 = m.reg1;
                p->Reg2 = m.reg2;
                p->Reg3 = m.reg3;
                p->Imm = m.imm;
            }
            if (group)
                add(PS_PSEUDO_OP, PS_END_OF_PARA);
            code.clear();
            // Both the unit state and the emitter's own state are reset, so that nothing pending
            // from the previous case reaches this one's bytes.
            Final = FinalUnitState{};
            obj_reset_emitter();
            orv_walk_stream(orv_obj_instruction);
            asmkx::BufferResult r =
                asmkx::As_runBuffer(std::string(" .SECTION P,CODE,ALIGN=4\n ") + c.statement + "\n .END\n",
                                    {"-cpu=kxdsp", little ? "-endian=little" : "-endian=big"});
            ASSERT_EQ(r.errors, 0u) << c.statement << r.output;
            // Both sides are compared at full length, so a surplus word or a missing one fails as
            // well as a wrong bit.
            EXPECT_EQ(hex(code), hex(r.code)) << c.statement << (little ? " little" : " big");
        }
    }
    obj_code_sink = saved_sink;
    KX_Cominf = saved;
    PS_mgr_clear();
}

TEST(ObjDsp, ARegisterThatItsFieldRefusesIsAnInternalError)
{
    COMINF cominf{};
    COMINF* saved = KX_Cominf;
    KX_Cominf = &cominf;
    cominf.dsp_option = 1;
    // No stream is walked here; the record and its format row are set by hand, as obj_emit_dsp
    // expects to find them.
    Final = FinalUnitState{};
    Final.record.Code = 286;   // MOVX.W @Ax,Dx: Ax is R4 or R5 only
    Final.record.Reg1 = PSR_X0;
    // R6 is a good pointer for MOVY.W, as the cases above use it, but not for MOVX.W, so the
    // refusal depends on the instruction's field and not on the register alone.
    Final.record.Reg2 = PSR_R6;
    ObjEmit.format_index = orv_find_format(286);
    // The call runs in a child process, so its exit with code 11 does not end the test program.
    EXPECT_EXIT(obj_emit_dsp(), ::testing::ExitedWithCode(11), "");
    // and no DSP instruction without the DSP option
    cominf.dsp_option = 0;
    EXPECT_EXIT(obj_emit_code(), ::testing::ExitedWithCode(11), "");
    KX_Cominf = saved;
}
