/*
 * The fixture of the emitter tests that write hand-built pseudo-code streams:
 * a unit record of its own, the code section selected, the emitter's byte
 * sink replaced by the collector of emit_bytes.h, and builders for machine
 * instructions, pseudo operations and branches.  A test that needs more of
 * the unit record sets it in configure(), before the emitter is reset.
 */
#ifndef BORVELKX_KXFINAL_TESTS_EMIT_FIXTURE_H
#define BORVELKX_KXFINAL_TESTS_EMIT_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>

#include "BackMain/back_cominf.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_main.h"
#include "KXfinal/orv_objout.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/tests/emit_bytes.h"
#include "KXrefine/refine.h"
#include "cmn/cominf.h"

namespace emit_test {

struct StreamFixture : ::testing::Test {
    COMINF cominf{};
    COMINF* saved_cominf = nullptr;
    SectionTableEntry* saved_section = nullptr;
    ObjCodeSink saved_sink = nullptr;

    virtual void configure() {}

    void SetUp() override
    {
        saved_cominf = KX_Cominf;
        KX_Cominf = &cominf;
        cominf.object_code = OUTPUT_MACHINE;
        configure();
        saved_section = Elf_CurrentSection;
        Sec_ResetUnit();
        Sec_SelectOutput("P", SECTION_KIND_P);
        Elf_CurrentSection = Sec_CurrentRecord(SECTION_TABLE_REAL, SECTION_KIND_P);
        saved_sink = obj_code_sink;
        obj_code_sink = collect;
        code.clear();
        PS_mgr_clear();
        RF_init_tables();
        Final = FinalUnitState{};
        obj_reset_emitter();
    }
    void TearDown() override
    {
        obj_code_sink = saved_sink;
        Elf_CurrentSection = saved_section;
        KX_Cominf = saved_cominf;
        PS_mgr_clear();
    }

    PseudoCode* insn(uint16_t id, uint16_t reg1 = PS_NO_REG, uint16_t reg2 = PS_NO_REG)
    {
        PseudoCode* p = PS_mgr_append_new();
        p->Code = id;
        p->Reg1 = reg1;
        p->Reg2 = reg2;
        p->Reg3 = p->Reg4 = p->Reg5 = PS_NO_REG;
        p->Addr.AddrBase = PS_NO_REG;
        return p;
    }
    PseudoCode* pseudo(int kind, uintptr_t arg0 = 0)
    {
        PseudoCode* p = insn(PS_PSEUDO_OP);
        p->PsKind = (uint8_t)kind;
        p->Args[0] = arg0;
        return p;
    }
    PseudoCode* branch(uint16_t id, uint32_t label, uint8_t flags)
    {
        PseudoCode* p = insn(id);
        p->Addr.AddrKind = ADDR_LABEL;
        p->Addr.AddrLabel = label;
        p->RefineFlags[3] = flags;
        return p;
    }
};

} // namespace emit_test

#endif
