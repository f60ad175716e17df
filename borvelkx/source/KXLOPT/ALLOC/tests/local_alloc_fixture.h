/* What the tests of the block-local allocator share: the fixture's unit
 * with the allocator's function section and register counts, and a small
 * machine that runs an allocated block as the processor would, over
 * register codes and frame slots addressed from the stack pointer, for the
 * forms the allocator leaves in the blocks of the tests.  A call records
 * the values its argument registers hold and then leaves garbage in the
 * scratch registers R0-R7, as a called function may. */
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

/* Three general, two floating and one DSP register reserved, as a function
 * after global allocation has them. */
struct LocalAllocFixture : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&RA_MemFunction, "&RA_MemFunction");
        opt_lopt_number_of_reserved_GR = 3;
        opt_lopt_number_of_reserved_FR = 2;
        opt_lopt_number_of_reserved_DSP = 1;
    }
    void TearDown() override
    {
        DeleteMemSection(RA_MemFunction);
        RA_MemFunction = nullptr;
        regTableForget();
        opt_lopt_allocate_r3_aggressively = 0;
        opt_lopt_number_of_reserved_GR = 3;
        IrFixture::TearDown();
    }
};

struct LocalMachine {
    std::map<int, int64_t> reg;
    std::map<int64_t, int64_t> frame;
    /* what each call found in its argument registers, in the list's order */
    std::vector<std::vector<int64_t>> calls;
    /* A single half may be named by its own code or by its double register's
     * code and the part; the machine knows it by the first. */
    static int code_of(const ILNode* leaf)
    {
        const int code = lilGetNodeRegister(leaf);
        if (code >= 60 && code <= 67)
            return 2 * (code - 1) - 50 + lilGetNodeRegisterPart(leaf);
        return code;
    }
    /* the slot's address: the stack pointer as it is now and the offset */
    int64_t slot(const ILNode* access) { return reg[KXREG_R15] + value(IL_Op(access, 2)); }
    int64_t value(const ILNode* n)
    {
        switch (IL_Kind(n)) {
        case IL_REG:
            return reg[code_of(n)];
        case IL_IMMEDIATE:
            return Lil_ImmediateValue(n);
        case IL_LOAD_CONSTANT:
        case IL_INT_COPY:
            return value(IL_Op(n, 1));
        case IL_INT_ADD:
        case IL_FLOAT_ADD:
            return value(IL_Op(n, 1)) + value(IL_Op(n, 2));
        case IL_LOAD:
            EXPECT_EQ(lilGetNodeRegister(IL_Op(n, 1)), KXREG_R15) << "a frame slot is reached from the stack pointer";
            EXPECT_TRUE(frame.count(slot(n))) << "a slot is stored before it is loaded";
            return frame[slot(n)];
        case IL_MACHINE_CALL:
            return call(n);
        default:
            ADD_FAILURE() << "a node of kind " << IL_Kind(n) << " in the allocated block";
            return 0;
        }
    }
    int64_t call(const ILNode* c)
    {
        std::vector<int64_t> args;
        for (ILNode* a : IL_Elements(IL_Op(c, 1))) {
            EXPECT_EQ(IL_Kind(IL_Op(a, 1)), IL_REG) << "an argument waits in its register";
            args.push_back(value(IL_Op(a, 1)));
        }
        calls.push_back(args);
        for (int code = KXREG_R0; code < KXREG_R0 + 8; ++code)
            reg[code] = 0xDEAD0000 + code;
        return 0;
    }
    std::vector<int64_t> run(BBlock* b)
    {
        std::vector<int64_t> returned;
        for (ILNode* h : IL_Stmts(b)) {
            ILNode* s = IL_Op(h, 1);
            if (IL_Kind(s) == IL_LIL_RETURN) {
                for (ILNode* e = IL_ListFirst(s); e; e = IL_NextElement(e))
                    returned.push_back(value(e));
                continue;
            }
            if (IL_Kind(s) == IL_MACHINE_CALL) {
                call(s);
                continue;
            }
            ILNode* target = IL_Op(s, 1);
            const int64_t v = value(IL_Op(s, 2));
            if (IL_Kind(target) == IL_STORE) {
                EXPECT_EQ(lilGetNodeRegister(IL_Op(target, 1)), KXREG_R15);
                frame[slot(target)] = v;
            } else {
                EXPECT_EQ(IL_Kind(target), IL_REG) << "every temporary became a register";
                reg[code_of(target)] = v;
            }
        }
        return returned;
    }
};
