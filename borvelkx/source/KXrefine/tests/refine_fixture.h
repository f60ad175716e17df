/* The refiner's test fixture: a unit of four functions over a common
 * parameter record of its own, streams built record by record, and a size
 * model of the final output that checks the branches' reach. */
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_emit.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "KXrefine/refine.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

/* The records a test builds hold raw addresses: PS_PROC and PS_PROC_END point into functions,
   symbol calls into symbols. Both arrays live as long as the fixture object, so TearDown drops the
   stream before they go. */
struct RefineTest : ::testing::Test {
    COMINF cominf{};
    COMINF* saved_cominf = nullptr;
    FunctionRecord functions[4]{};
    DictSymbol symbols[4]{};
    /* Read back by position: slot n in SetUp and slot n in TearDown must name the same option. */
    int32_t saved_opts[8]{};

    /* Runs once for a TEST_F, not once for a case in its loop. A test that builds several streams
       therefore calls PS_mgr_reset and PS_set_emit_append itself between them. */
    void SetUp() override
    {
        saved_cominf = KX_Cominf;
        /* From here on code that reads KX_Cominf sees the member, so a test changes a setting of
           the unit by writing to cominf. */
        KX_Cominf = &cominf;
        /* the refine group with its defaults, as every unit of a run sees it */
        for (PhaseGroup* g = PhaseGroupTable; g->name; ++g)
            if (std::string(g->name) == "refine")
                CmdLine_ResetOptionArray(g->options);
        cominf.cpu_type = 1;
        cominf.object_code = 2;
        saved_opts[0] = opt_refine_print_processing_time;
        saved_opts[1] = opt_refine_tdump;
        saved_opts[2] = opt_refine_ndelay;
        saved_opts[3] = opt_refine_delete_empty_literal;
        saved_opts[4] = opt_refine_dellab;
        saved_opts[5] = opt_back_is_optimize;
        saved_opts[6] = opt_refine_call_chkusereg_func;
        for (int i = 0; i < 4; ++i)
            functions[i].Symbol = &symbols[i];
        PS_Emitter = PsEmitter{};
        PS_set_emit_append();
        PG_label_begin_unit();
        PGLabelBeginFunction(0);
    }
    void TearDown() override
    {
        opt_refine_print_processing_time = saved_opts[0];
        opt_refine_tdump = saved_opts[1];
        opt_refine_ndelay = saved_opts[2];
        opt_refine_delete_empty_literal = saved_opts[3];
        opt_refine_dellab = saved_opts[4];
        opt_back_is_optimize = saved_opts[5];
        opt_refine_call_chkusereg_func = saved_opts[6];
        RF_close_dump();
        for (PhaseGroup* g = PhaseGroupTable; g->name; ++g)
            if (std::string(g->name) == "refine")
                CmdLine_ResetOptionArray(g->options);
        PS_mgr_reset();
        /* The pointer has to go back before the fixture is destroyed, or it would go on pointing
           at the dead cominf member. */
        KX_Cominf = saved_cominf;
    }

    /* --- stream building ---------------------------------------------------- */
    static PseudoCode* insn(uint32_t code, uint16_t r1 = PS_NO_REG, uint16_t r2 = PS_NO_REG, int32_t imm = 0)
    {
        PseudoCode* p = PS_mgr_append_new();
        p->Code = (uint16_t)code;
        p->Reg1 = r1;
        p->Reg2 = r2;
        /* Registers not in use must read PS_NO_REG rather than zero: RF_tail_fall_through, for
           one, keeps a tail jump whose Reg2 holds anything else. */
        p->Reg3 = p->Reg4 = p->Reg5 = PS_NO_REG;
        p->Addr.AddrBase = p->Addr.AddrIndex = p->Addr.AddrTemp = PS_NO_REG;
        p->Imm = imm;
        return p;
    }
    static PseudoCode* to_label(uint32_t code, uint32_t label)
    {
        PseudoCode* p = insn(code);
        p->Addr.AddrKind = ADDR_LABEL;
        p->Addr.AddrLabel = label;
        return p;
    }
    static PseudoCode* call_symbol(uint32_t code, const DictSymbol* s)
    {
        PseudoCode* p = insn(code);
        p->Addr.AddrKind = ADDR_SYMBOL;
        /* The same field holds a label number in to_label and a symbol's address here. AddrKind
           tells a reader which, and RF_tail_fall_through checks it before it casts back. */
        p->Addr.AddrLabel = reinterpret_cast<uintptr_t>(s);
        return p;
    }
    static PseudoCode* pseudo(int kind, uintptr_t a1 = 0)
    {
        PseudoCode* p = PS_mgr_append_new();
        p->Code = PS_PSEUDO_OP;
        p->PsKind = (uint8_t)kind;
        p->Args[0] = a1;
        return p;
    }
    static PseudoCode* label(uint32_t n) { return pseudo(PS_LABEL, n); }
    PseudoCode* proc(int f = 0) { return pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&functions[f])); }
    PseudoCode* proc_end(int f = 0)
    {
        /* The caller gets the PS_PROC_END and not the block end behind it, because the tail-call
           phase marks a fall-through there, as the value 4 in Args[1]. */
        PseudoCode* p = pseudo(PS_PROC_END, reinterpret_cast<uintptr_t>(&functions[f]));
        pseudo(PS_BASIC_BLOCK_END);
        return p;
    }
    static void adds(int count)
    {
        for (int i = 0; i < count; ++i)
            insn(KXADD, PSR_R1, PSR_R2);
    }

    /* --- an independent view of the refined stream ----------------------------- */
    struct Placed {
        PseudoCode* p;
        uint32_t at;
        uint32_t size;
    };
    /* Needs the offset as well as the record, since padding depends on where the record stands. */
    static uint32_t final_size(const PseudoCode* p, uint32_t at)
    {
        if (p->Code == KXPRAGMAASM || p->Code == KXPRAGMAINLASM) {
            /* A block without a known size counts as 4096 bytes. Its end is rounded up to 4: 2
               bytes at offset 0 take 4, at offset 2 they take 2. */
            const uint32_t s = p->Imm > 0 ? (uint32_t)p->Imm : 4096u;
            return s + (4 - (at + s) % 4) % 4;
        }
        /* At offset 10 with a 16-byte boundary this gives 6; the outer remainder turns a full 16
           into 0 when the offset already fits. */
        if (PS_IsPseudoOp(p, PS_ALIGN))
            return (uint32_t)((p->Args[0] - at % p->Args[0]) % p->Args[0]);
        if (p->Code == PS_PSEUDO_OP)
            return PS_IsPseudoOp(p, PS_LITDATA) ? (uint32_t)p->Args[1] : 0;
        /* The instruction in a filled slot is a record of its own and counts its 2 bytes there, so
           the branch gives up the 2 bytes of its NOP. */
        const bool filled = p->RefineFlags[3] & RFF_SLOT_FILLED;
        const uint8_t f = p->RefineFlags[3];
        switch (p->Code) {
        case KXJUMP: return ((f & (RFF_LONG | RFF_PIC_LONG)) ? 6 : 4) - (filled ? 2 : 0);
        case KXJUMPT: case KXJUMPF: return (f & RFF_SHORT_COND) ? 2 : (f & RFF_LONG) ? 8 : 6;
        case KXJUMPSR: return 4 - (filled ? 2 : 0);
        case KXRTS: return filled ? 2 : 4;
        case KXMOVI20: return 4;
        default: return 2;
        }
    }
    static std::vector<Placed> layout()
    {
        std::vector<Placed> out;
        uint32_t at = 0;
        for (PseudoCode* p = PS_mgr_get_top(); p; p = p->Next) {
            const uint32_t s = final_size(p, at);
            out.push_back(Placed{p, at, s});
            at += s;
        }
        return out;
    }
    static uint32_t offset_of_label(const std::vector<Placed>& l, uint32_t n)
    {
        for (const Placed& x : l)
            if (PS_IsPseudoOp(x.p, PS_LABEL) && x.p->Args[0] == n)
                return x.at;
        /* A missing label fails the test without ending it; the 0 returned lets the walk go on. */
        ADD_FAILURE() << "label " << n << " is not in the stream";
        return 0;
    }
    /* Every label's recorded offset is its place in the walk, and every branch
     * reaches its target within the range of the form it was given. */
    static void check_branches(const std::vector<Placed>& l)
    {
        for (const Placed& x : l) {
            if (PS_IsPseudoOp(x.p, PS_LABEL)) {
                EXPECT_EQ((uint32_t)x.p->Addr.AddrDisp, x.at) << "label " << x.p->Args[0];
            }
            if (x.p->Code != KXJUMP && x.p->Code != KXJUMPT && x.p->Code != KXJUMPF)
                continue;
            /* Signed 64-bit arithmetic keeps a backward distance negative: a branch at 4092 to a
               label at 0 gives -4096, the last value BRA reaches. */
            const int64_t d = (int64_t)offset_of_label(l, (uint32_t)x.p->Addr.AddrLabel) - (int64_t)x.at - 4;
            const uint8_t f = x.p->RefineFlags[3];
            if (x.p->Code == KXJUMP && !(f & (RFF_LONG | RFF_PIC_LONG))) {
                EXPECT_GE(d, -4096);
                EXPECT_LE(d, 4094);
            }
            if (x.p->Code != KXJUMP && (f & RFF_SHORT_COND)) {
                EXPECT_GE(d, -256);
                EXPECT_LE(d, 254);
            }
        }
    }
    static std::string names()
    {
        std::string s;
        for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next) {
            if (!s.empty())
                s += ' ';
            s += PS_IsPseudoOp(p, PS_LABEL) ? "L" + std::to_string(p->Args[0]) : PS_CodeName(p->Code, p->PsKind);
        }
        return s;
    }
};
