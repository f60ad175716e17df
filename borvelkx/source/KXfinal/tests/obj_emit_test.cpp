// The object code emitter over hand-built pseudo-code streams: the words it
// writes for returns, branches, calls and pools, where the delay-slot NOPs go,
// and the distances it refuses.  Label and function offsets come from the
// refiner's tables, as after a real refinement; the bytes go to a collector
// that stands for the code section.  Where a sequence has an assembly
// spelling, asmkx's words for it are the expected ones.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/elf_writer.h"
#include "KXPseudoGen/ps_emit.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/insn_format.h"
#include "KXfinal/orv_objout.h"
#include "KXfinal/orv_section.h"
#include "KXrefine/refine.h"
#include "asmkx.h"
#include "KXfinal/tests/emit_bytes.h"
#include "KXfinal/tests/emit_fixture.h"
#include "cmn/cominf.h"

namespace {

using emit_test::code;
using emit_test::collect;
using emit_test::hex;

struct EmitFixture : emit_test::StreamFixture {
    // Runs the driver's stream walk with the emitter as its writer.
    std::string run(bool little = false)
    {
        cominf.endian = little ? 1 : 0;
        code.clear();
        SectionTableEntry* p = Sec_CurrentRecord(SECTION_TABLE_REAL, SECTION_KIND_P);
        p->end = p->start;
        orv_walk_stream(orv_obj_instruction);
        return hex(code);
    }
};

// The code of a source as asmkx assembles it.
std::string assembled(const std::string& body, bool little = false)
{
    asmkx::BufferResult r = asmkx::As_runBuffer(" .SECTION P,CODE,ALIGN=4\n" + body + " .END\n",
                                                {"-cpu=kxb", little ? "-endian=little" : "-endian=big"});
    EXPECT_EQ(r.errors, 0u) << r.output;
    return hex(r.code);
}

} // namespace

TEST_F(EmitFixture, AnEmptyFunctionEndsWithTheReturnAndTheNopInItsSlot)
{
    pseudo(PS_PROC);
    insn(130); // RTS
    pseudo(PS_PROC_END);
    EXPECT_EQ(run(false), "000B0009");
    EXPECT_EQ(run(true), "0B000900");
    EXPECT_EQ(run(false), assembled(" RTS\n NOP\n"));
    EXPECT_EQ(run(true), assembled(" RTS\n NOP\n", true));
}

TEST_F(EmitFixture, AFilledDelaySlotGetsNoNop)
{
    PseudoCode* rts = insn(130);
    rts->RefineFlags[3] = 2;
    insn(83, PSR_R0, PSR_R4); // MOV R4,R0 in the slot
    insn(222);                // a NOP of the stream itself
    EXPECT_EQ(run(), "000B60430009");
}

TEST_F(EmitFixture, BranchesMeasureFromTheLocationPlusFour)
{
    // offsets: BT at 0, BRA at 2 (+NOP), BSR at 6 (+NOP), labels settled by the refiner
    RF_add_location(1, 0, 4 + 254, nullptr, 0, 0);
    RF_add_location(2, 0, 2 + 4 + 4094, nullptr, 0, 0);
    RF_add_location(3, 0, 6 + 4 - 4096, nullptr, 0, 0);
    branch(9, 1, 8);  // BT, plain conditional
    branch(7, 2, 0);  // BRA
    branch(8, 3, 16); // BSR, short call
    EXPECT_EQ(run(), "897FA7FF0009B8000009");
}

TEST_F(EmitFixture, BranchesToLabelsMatchTheAssembler)
{
    RF_add_location(1, 0, 10, nullptr, 0, 0);
    RF_add_location(2, 0, 14, nullptr, 0, 0);
    RF_add_location(3, 0, 20, nullptr, 0, 0);
    branch(9, 1, 8);  // 0: BT L1
    branch(7, 2, 0);  // 2: BRA L2, 4: NOP
    branch(8, 1, 16); // 6: BSR L1, 8: NOP
    pseudo(PS_LABEL, 1);
    insn(130); // 10: RTS, 12: NOP
    pseudo(PS_LABEL, 2);
    PseudoCode* mova = insn(112, PSR_R0); // 14: MOVA L3,R0
    mova->Addr.AddrKind = ADDR_LABEL;
    mova->Addr.AddrLabel = 3;
    insn(222);
    insn(222);
    pseudo(PS_LABEL, 3);
    insn(222);
    const char* source = " BT L1\n BRA L2\n NOP\n BSR L1\n NOP\nL1: RTS\n NOP\nL2: MOVA L3,R0\n NOP\n NOP\nL3: NOP\n";
    EXPECT_EQ(run(false), assembled(source));
    EXPECT_EQ(run(true), assembled(source, true));
}

TEST_F(EmitFixture, AShortCallToAFunctionOfTheUnit)
{
    DictSymbol callee{};
    RF_add_proc(&callee, 100, 0);
    PseudoCode* bsr = insn(8);
    bsr->Addr.AddrKind = ADDR_SYMBOL;
    bsr->Addr.AddrLabel = reinterpret_cast<uintptr_t>(&callee);
    bsr->RefineFlags[3] = 16;
    EXPECT_EQ(run(), "B0300009"); // (100 - 4) / 2 = 0x30
}

TEST_F(EmitFixture, ATwoWayBranchWithAFilledSlotWritesTheSkipTheSlotThenTheBranch)
{
    // BF L1 (else fall into L2): BT/S L2; slot; BRA L1; NOP; L2:
    RF_add_location(1, 0, 0x40, nullptr, 0, 0);
    RF_add_location(2, 0, 8, nullptr, 0, 0);
    PseudoCode* bf = branch(6, 1, 2);
    bf->Imm = 2;
    insn(83, PSR_R0, PSR_R4);
    insn(12); // CLRT, after the far part
    EXPECT_EQ(run(), "8D026043A01C0009"  "0008");
}

TEST_F(EmitFixture, AlignmentPadsWithNops)
{
    for (int i = 0; i < 13; ++i)
        insn(222);
    pseudo(PS_ALIGN, 32);
    pseudo(PS_ALIGN, 32);
    const std::string out = run();
    EXPECT_EQ(out.size(), 32u * 2);
    EXPECT_EQ(out.substr(26 * 2), "000900090009");
}

TEST_F(EmitFixture, PoolLoadsMatchTheAssembler)
{
    // MOV #128,R3 and MOV #0x12345678,R4 through one pool after RTS
    RfLitTable* t16 = RF_new_lit_table();
    RfLitTable* t32 = RF_new_lit_table();
    RF_add_literal(t16, RFLIT_INT, 128, 0, nullptr);
    RF_add_literal(t32, RFLIT_INT, 0x12345678, 0, nullptr);
    PseudoCode* a = insn(102, PSR_R3);
    a->Imm = 128;
    PseudoCode* b = insn(102, PSR_R4);
    b->Imm = 0x12345678;
    insn(130);
    PseudoCode* pool = pseudo(PS_LITDATA, 9);
    pool->Args[4] = 8;
    pool->Args[5] = reinterpret_cast<uintptr_t>(t16);
    pool->Args[6] = reinterpret_cast<uintptr_t>(t32);
    const char* source = " MOV.W L1,R3\n MOV.L L2,R4\n RTS\n NOP\nL1: .DATA.W H'0080\n .DATA.W 0\nL2: .DATA.L H'12345678\n";
    EXPECT_EQ(run(false), assembled(source));
    EXPECT_EQ(run(true), assembled(source, true));
}

TEST_F(EmitFixture, AWrongPoolPlaceIsRefused)
{
    RfLitTable* t32 = RF_new_lit_table();
    RF_add_literal(t32, RFLIT_INT, 0x12345678, 0, nullptr);
    PseudoCode* b = insn(102, PSR_R4);
    b->Imm = 0x12345678;
    PseudoCode* pool = pseudo(PS_LITDATA, 9);
    pool->Args[4] = 8; // the code before it is 2 bytes long
    pool->Args[6] = reinterpret_cast<uintptr_t>(t32);
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(11), "");
}

TEST_F(EmitFixture, DistancesBeyondTheFieldAreInternalErrors)
{
    RF_add_location(1, 0, 4 + 256, nullptr, 0, 0);
    branch(9, 1, 8);
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(11), "");
}

// The emitter inside the real final phase: the code of a function goes
// through the byte sink into the object's code section, the object is
// written whole (its $iop section begins with the information's header), and
// a run that fails leaves no object behind.
TEST(ObjEmitPhase, AFunctionReachesTheObjectAndAFailedRunLeavesNone)
{
    char tmpl[] = "/tmp/obj48emit.XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    COMINF* saved_current = Cominf_GetCurrent();
    COMINF* cominf = Cominf_New();
    cominf->object_code = OUTPUT_MACHINE;
    cominf->stack_size = -1;
    cominf->filename = Cominf_StrDup((dir + "/a.c").c_str());
    cominf->object_file_name = Cominf_StrDup((dir + "/a.obj").c_str());
    cominf->message_file_name = Cominf_StrDup((dir + "/a.msg").c_str());
    std::snprintf(cominf->compile_start_time, sizeof cominf->compile_start_time, "19-Nov-2015 10:30:00");
    COMINF* saved = KX_Cominf;
    KX_Cominf = cominf;
    Dict_FirstSymbol = nullptr;
    unit_root = nullptr; /* no file scope of a unit read by an earlier test */
    PS_mgr_clear();
    RF_init_tables();
    RF_Tables.total = 4; // the refiner's count of the unit's code: RTS and its NOP
    auto add = [](uint16_t code, uint8_t kind) {
        PseudoCode* p = PS_mgr_append_new();
        p->Code = code;
        p->PsKind = kind;
        p->Reg1 = p->Reg2 = p->Reg3 = PS_NO_REG;
        return p;
    };
    add(PS_PSEUDO_OP, PS_PROC);
    add(130, 0);
    add(PS_PSEUDO_OP, PS_PROC_END);
    EXPECT_EXIT(
        {
            orv_final_phase();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    struct stat st;
    ASSERT_EQ(::stat((dir + "/a.obj").c_str(), &st), 0);
    EXPECT_NE(::stat((dir + "/a.obj.tmp").c_str(), &st), 0);
    {
        std::FILE* f = std::fopen((dir + "/a.obj").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> image((size_t)st.st_size);
        ASSERT_EQ(std::fread(image.data(), 1, image.size(), f), image.size());
        std::fclose(f);
        // RTS and its NOP in the big-endian code section, and the header of
        // the information behind the 12-byte prefix of the $iop section
        const std::vector<uint8_t> code = {0x00, 0x0B, 0x00, 0x09};
        EXPECT_NE(std::search(image.begin(), image.end(), code.begin(), code.end()), image.end());
        const std::vector<uint8_t> magic = {0x7F, 'O', 'P', 'T', 4, 1, 0, 10};
        EXPECT_NE(std::search(image.begin(), image.end(), magic.begin(), magic.end()), image.end());
    }
    std::remove((dir + "/a.obj").c_str());
    // more code than the refiner counted is refused before the object is finished
    RF_Tables.total = 2;
    EXPECT_EXIT(orv_final_phase(), ::testing::ExitedWithCode(11), "P section size error");
    EXPECT_NE(::stat((dir + "/a.obj").c_str(), &st), 0);
    KX_Cominf = saved;
    Cominf_Free(cominf);
    Cominf_SetCurrent(saved_current);
    PS_mgr_clear();
    std::system(("rm -rf " + dir).c_str());
}
