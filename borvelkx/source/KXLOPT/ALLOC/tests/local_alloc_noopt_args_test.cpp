/* The placement of a call's arguments without optimization, on small blocks
 * of the IR fixture.  Each case is a block of statements over temporaries
 * and a call whose arguments LIL generation bound to their registers at the
 * call alone; after the placement and the block-local allocation (with the
 * scratch registers of an unoptimized function) the block runs on the small
 * machine, and the call must find each argument's value in its register.
 * Where it matters the case also says whether the value is computed in its
 * register (no copy in front of the call) or copied there. */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "KXLOPT/ALLOC/KX_local_alloc.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/local_alloc_noopt_parts.h"
#include "KXLOPT/ALLOC/tests/call_nodes.h"
#include "KXLOPT/ALLOC/tests/local_alloc_fixture.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

namespace {

enum OpKind {
    DEF,  /* t[a] = b */
    SUM,  /* t[a] = t[b] + t[c]; a == b goes on with a's value */
    REG,  /* register code a = b */
    BOUND, /* t[a], bound to register code c, = b */
    CALL, /* a call of no arguments */
    CODE, /* inline code */
};
struct Op {
    OpKind kind;
    int a = 0, b = 0, c = 0;
};
struct Arg {
    int temp, code;
};
enum Placed { EITHER, IN_PLACE, COPIED };
struct Case {
    const char* name;
    std::vector<Op> program;
    std::vector<Arg> args;
    std::vector<Placed> placed; /* per argument, or none */
    bool runs;                  /* the block computes its values (no call before the call) */
};

const int R4 = KXREG_R4, R5 = KXREG_R4 + 1, R6 = KXREG_R4 + 2, R7 = KXREG_R4 + 3;

struct NooptArgs : LocalAllocFixture {
    void SetUp() override
    {
        LocalAllocFixture::SetUp();
        /* the scratch registers an unoptimized function allocates from */
        opt_lopt_number_of_reserved_GR = noopt::NOOPT_SCRATCH_GR;
    }
    /* numbers far above those of the temporaries the passes make */
    static ILNode* temp(int n, int32_t bound = 0)
    {
        ILNode* t = IL_NewNode(IL_LIL_TEMP);
        IL_SetNodeType(t, (4u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
        IL_SetWord32(t, IL_WORD_LIL_TEMP, 5000 + n);
        if (bound)
            lilSetNodeRegister(t, bound);
        return t;
    }
    static ILNode* typed(ILNode* n)
    {
        IL_SetNodeType(n, (4u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
        return n;
    }
    static ILNode* node(int kind, ILNode* x, ILNode* y = nullptr)
    {
        ILNode* n = typed(IL_NewNode(kind));
        IL_SetOp(n, 1, x);
        IL_SetParent(x, n);
        if (y) {
            IL_SetOp(n, 2, y);
            IL_SetParent(y, n);
        }
        return n;
    }
    static ILNode* constant(int v) { return node(IL_LOAD_CONSTANT, lilMakeImmediate((uint32_t)v, 0)); }
    static ILNode* assign(ILNode* target, ILNode* source) { return node(IL_LIL_ASSIGN, target, source); }
    static ILNode* call(const std::vector<Arg>& args)
    {
        std::vector<ILNode*> values;
        for (const Arg& a : args)
            values.push_back(temp(a.temp, a.code));
        return machineCallOf(values);
    }
    ILNode* build(BBlock* b, const Case& c, std::map<int, int64_t>* values)
    {
        auto add = [b](ILNode* s) { BBlock_InsertStmt(nullptr, s, b, 0); };
        for (const Op& op : c.program) {
            switch (op.kind) {
            case DEF:
                add(assign(temp(op.a), constant(op.b)));
                (*values)[op.a] = op.b;
                break;
            case SUM:
                add(assign(temp(op.a), node(IL_INT_ADD, temp(op.b), temp(op.c))));
                (*values)[op.a] = (*values)[op.b] + (*values)[op.c];
                break;
            case REG: {
                ILNode* r = IL_NewNode(IL_REG);
                lilSetNodeRegister(r, op.a);
                add(assign(r, constant(op.b)));
                break;
            }
            case BOUND:
                add(assign(temp(op.a, op.c), constant(op.b)));
                (*values)[op.a] = op.b;
                break;
            case CALL:
                add(call({}));
                break;
            case CODE:
                add(IL_NewNode(IL_MACHINE_CODE));
                break;
            }
        }
        ILNode* s = call(c.args);
        add(s);
        return s;
    }
    /* The statements in front of the call that copy into one of its
     * argument registers. */
    static std::vector<int> copied_codes(ILNode* s)
    {
        std::vector<int> codes;
        for (ILNode* h = IL_PrevElement(IL_GetStmtHead(s)); h; h = IL_PrevElement(h)) {
            ILNode* p = IL_Op(h, 1);
            if (IL_Kind(p) != IL_LIL_ASSIGN || IL_Kind(IL_Op(p, 1)) != IL_REG || IL_Kind(IL_Op(p, 2)) != IL_INT_COPY)
                break;
            codes.push_back(lilGetNodeRegister(IL_Op(p, 1)));
        }
        return codes;
    }
};

TEST_F(NooptArgs, EachArgumentReachesItsRegister)
{
    const std::vector<Case> cases = {
        {"a value for the call alone is computed in its register", {{DEF, 1, 11}}, {{1, R4}}, {IN_PLACE}, true},
        {"so is one that goes on from its first definition",
         {{DEF, 1, 11}, {DEF, 2, 5}, {SUM, 1, 1, 2}},
         {{1, R4}},
         {IN_PLACE},
         true},
        {"and one read on the way", {{DEF, 1, 11}, {SUM, 2, 1, 1}}, {{1, R4}, {2, R5}}, {IN_PLACE, IN_PLACE}, true},
        {"a register named on the way is copied into", {{DEF, 1, 11}, {REG, R4, 99}}, {{1, R4}}, {COPIED}, true},
        {"another register named on the way is not", {{DEF, 1, 11}, {REG, R5, 99}}, {{1, R4}}, {IN_PLACE}, true},
        {"a call on the way", {{DEF, 1, 11}, {CALL}}, {{1, R4}}, {COPIED}, false},
        {"inline code on the way", {{DEF, 1, 11}, {CODE}}, {{1, R4}}, {COPIED}, false},
        {"one value in two arguments", {{DEF, 1, 11}}, {{1, R4}, {1, R5}}, {COPIED, COPIED}, true},
        {"a value defined in another register", {{BOUND, 1, 11, KXREG_R1}}, {{1, R4}}, {COPIED}, true},
        {"a value from before the block", {}, {{1, R4}}, {COPIED}, false},
        {"a runtime routine's register is copied into", {{DEF, 1, 11}}, {{1, KXREG_R1}}, {COPIED}, true},
        /* the reproducers' form: the fourth value on its way through the
         * registers of the first two, which wait for the call */
        {"four values, the last through the first's register",
         {{DEF, 1, 11}, {DEF, 2, 12}, {DEF, 3, 13}, {REG, R4, 1}, {DEF, 4, 14}, {SUM, 4, 4, 3}},
         {{1, R4}, {2, R5}, {3, R6}, {4, R7}},
         {COPIED, IN_PLACE, EITHER, IN_PLACE},
         true},
        /* every reserved register but R4 holds a value over the dead word:
         * it writes a register too, and not the one the argument waits in */
        {"a dead value beside an argument waiting in its register",
         {{DEF, 1, 11}, {DEF, 5, 5}, {DEF, 6, 6}, {DEF, 7, 7}, {DEF, 8, 8}, {DEF, 9, 99}, {SUM, 10, 5, 6},
          {SUM, 11, 7, 8}, {SUM, 12, 10, 11}},
         {{1, R4}, {12, R5}},
         {IN_PLACE, IN_PLACE},
         true},
    };
    std::vector<BBlock*> blocks;
    std::vector<ILNode*> calls;
    std::vector<std::map<int, int64_t>> values(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        blocks.push_back(BBlock_New()); /* linked at the chain's end */
        calls.push_back(build(blocks.back(), cases[i], &values[i]));
    }
    regTableBuild();
    for (BBlock* b : blocks)
        noopt::place_call_arguments(b);
    std::vector<std::vector<int>> copies;
    for (ILNode* s : calls)
        copies.push_back(copied_codes(s));
    localAllocate();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        for (size_t k = 0; k < c.placed.size(); ++k) {
            const bool copied =
                std::find(copies[i].begin(), copies[i].end(), c.args[k].code) != copies[i].end();
            if (c.placed[k] != EITHER) {
                EXPECT_EQ(copied, c.placed[k] == COPIED) << "argument " << k + 1;
            }
        }
        if (!c.runs)
            continue;
        LocalMachine m;
        for (int code = 1; code <= 101; ++code)
            m.reg[code] = 0x1000 + code;
        m.run(blocks[i]);
        ASSERT_FALSE(m.calls.empty());
        std::vector<int64_t> expected;
        for (const Arg& a : c.args)
            expected.push_back(values[i][a.temp]);
        EXPECT_EQ(m.calls.back(), expected);
    }
}

} // namespace
