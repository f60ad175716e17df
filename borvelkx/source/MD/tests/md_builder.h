/* LIL statements built by hand for the machine-description tests: registers,
 * immediates, loads, stores and assignments on the IR fixture's sections, and
 * the option settings of group md, restored after each test. */
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_mgr.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "MD/md_regs.h"
#include "Option/kx_option.h"

/* Builds small LIL trees node by node, so that machine-description queries can be run without a
   front end. Leaves point into storage owned by the fixture: a leaf from optreg refers to a
   RefPoint in records, and one from lil_const to a Csym in constants. The trees are therefore
   valid only while the fixture lives. SetUp gives the options fixed values after the base fixture
   is ready, and model then selects a machine for the test. TearDown clears the options before the
   base fixture goes. */
struct MdFixture : IrFixture {
    std::string model_value;
    /* Nodes keep raw addresses of these elements. Appending to a deque leaves existing elements
       where they are; a vector would move them as it grew and leave the nodes dangling. */
    std::deque<RefPoint> records;
    std::deque<Csym> constants;
    /* Number 0 means no object in optreg, so 1 to 63 are usable. */
    Object objects[64] = {};

    void SetUp() override
    {
        IrFixture::SetUp();
        opt_md_ppc = 0;
        opt_md_kx = 0;
        opt_md_assume_extended_register = 1;
        opt_md_32bit_int_mpy_latency_is_same_with_64bit = 1;
        opt_md_machine_model = nullptr;
        MD_ResetMachineDescription();
    }
    void TearDown() override
    {
        /* The option points into model_value, so it is cleared while that string still exists. */
        opt_md_machine_model = nullptr;
        opt_md_ppc = 0;
        opt_md_kx = 0;
        MD_ResetMachineDescription();
        IrFixture::TearDown();
    }
    void model(const char* value)
    {
        MD_ResetMachineDescription();
        if (!value) {
            opt_md_machine_model = nullptr;
            return;
        }
        /* The option holds a raw pointer, so the text is copied into the fixture first; the
           caller's string need not outlive the call. */
        model_value = value;
        opt_md_machine_model = model_value.data();
    }

    static uint32_t int_attr(int size, bool is_signed = true)
    {
        return ((uint32_t)size << ATTRIB_BYTE_SIZE_SHIFT) | (is_signed ? (uint32_t)ATTRIB_IS_SIGNED : 0u);
    }
    static void type_int(ILNode* n, int size = 4, uint32_t flags = 0)
    {
        IL_SetNodeType(n, int_attr(size), ATTR_KIND_INTEGER | flags);
    }
    /* For floats the attribute word is 1 for double and 0 for single, not a shifted byte size as
       in int_attr. */
    static void type_float(ILNode* n, bool dbl = false) { IL_SetNodeType(n, dbl ? 1u : 0u, ATTR_KIND_FLOAT); }
    static void type_kind(ILNode* n, int kind) { IL_SetNodeType(n, int_attr(4), (uint32_t)kind); }

    /* An optimizer leaf bound to a LIL register, with its RefPoint laid out as the
     * data flow lays it out (a LIL_OPT_TEMP keeps its part in bits 13-16 of the
     * register word, beside its IsGlobalTmp mark); variables with the same object
     * number are the same data-flow Object (0: no object). */
    ILNode* optreg(int reg, int object = 0, int part = 0, int kind = IL_OPT_REG, int ref_kind = REF_USE)
    {
        ILNode* n = IL_NewNode(kind);
        type_int(n);
        RefPoint r{};
        r.RefFlagWord = (uint32_t)ref_kind;
        r.Object = object ? &objects[object] : nullptr;
        /* With register 5 and part 1, a LIL_OPT_TEMP gets 5 + 1024 + 8192 = 9221 and another kind
           gets 5 + 1024 = 1029. Bit 10 is the mark in the first layout and the lowest part bit in
           the second. */
        r.SymbolWord = kind == IL_LIL_OPT_TEMP ? (uint32_t)reg | (1u << 10) | ((uint32_t)part << 13)
                                               : (uint32_t)reg | ((uint32_t)part << 10);
        records.push_back(r);
        /* The address must be that of the stored element, since r ends with this call. */
        IL_SetWordPtr(n, IL_WORD_REFPOINT, &records.back());
        return n;
    }
    static ILNode* reg(int no, int part = 0)
    {
        ILNode* n = IL_NewNode(IL_REG);
        Lil_SetField(n, LF_RegNo, no);
        Lil_SetField(n, LF_RegPart, part);
        return n;
    }
    static ILNode* imm(int64_t value)
    {
        ILNode* n = IL_NewNode(IL_IMMEDIATE);
        Lil_SetImmediateValue(n, value);
        return n;
    }
    Csym* int_const(int64_t value, int size = 4)
    {
        constants.emplace_back();
        Csym* c = &constants.back();
        std::memset(c, 0, sizeof *c);
        c->TypeWord = ATTR_KIND_INTEGER;
        c->Attribute = int_attr(size);
        c->ByteSize = size;
        /* Eight bytes are stored whatever size says; size goes only into the attribute and
           ByteSize. */
        std::memcpy(c->ConstValue, &value, 8);
        return c;
    }
    Csym* float_const(float value)
    {
        constants.emplace_back();
        Csym* c = &constants.back();
        std::memset(c, 0, sizeof *c);
        c->TypeWord = ATTR_KIND_FLOAT;
        c->Attribute = 0;
        c->ByteSize = 4;
        std::memcpy(c->ConstValue, &value, 4);
        return c;
    }
    static ILNode* lil_const(Csym* c)
    {
        ILNode* n = IL_NewNode(IL_LIL_CONST);
        type_int(n);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, c);
        return n;
    }
    static ILNode* ternary(int kind, ILNode* a, ILNode* b, ILNode* c)
    {
        ILNode* n = IL_NewNode(kind);
        ILNode* ops[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            /* Operand positions start at 1. A null operand still fills its position but has no
               parent to set. */
            IL_SetOp(n, i + 1, ops[i]);
            if (ops[i])
                IL_SetParent(ops[i], n);
        }
        return n;
    }
    static ILNode* list(int kind, std::initializer_list<ILNode*> elements)
    {
        ILNode* n = IL_NewNode(kind);
        for (ILNode* e : elements)
            IL_ListAppend(n, e);
        return n;
    }
    /* LOAD or STORE of the given type kind: base, displacement. */
    static ILNode* memory(int kind, int type_kind, ILNode* base, ILNode* disp, bool disp12 = false)
    {
        ILNode* n = ternary(kind, base, disp, nullptr);
        /* The parameter hides the member function type_kind here, which is why the integer or
           other choice sits in type_kind_. */
        type_kind == ATTR_KIND_FLOAT ? type_float(n) : type_kind_(n, type_kind);
        Lil_SetField(n, kind == IL_LOAD ? LF_LoadIsDisp12 : LF_StoreIsDisp12, disp12 ? 1 : 0);
        return n;
    }
    static void type_kind_(ILNode* n, int kind) { kind == ATTR_KIND_INTEGER ? type_int(n) : type_kind(n, kind); }
    static ILNode* assign(ILNode* dest, ILNode* src) { return binary(IL_LIL_ASSIGN, dest, src); }
    /* A typed operation node of the given kind on its operands. */
    static ILNode* op(int kind, std::initializer_list<ILNode*> operands, bool is_float = false, bool dbl = false)
    {
        ILNode* n = IL_NewNode(kind);
        if (IL_ShapeOfKind(kind) == IL_SHAPE_LIST) {
            for (ILNode* e : operands)
                IL_ListAppend(n, e);
        } else {
            /* Relies on the shape codes following the leaf code in order of operand count, so that
               unary gives 1 and binary gives 2. */
            const int arity = IL_ShapeOfKind(kind) - IL_SHAPE_LEAF;
            EXPECT_LE((int)operands.size(), arity) << IL_KindName(kind);
            int i = 1;
            for (ILNode* e : operands) {
                /* EXPECT_LE records a failure but does not stop, so this keeps surplus operands
                   from being written past the node's last position. */
                if (i > arity)
                    break;
                IL_SetOp(n, i++, e);
                if (e)
                    IL_SetParent(e, n);
            }
        }
        if (IL_KindTable[kind].typed)
            is_float ? type_float(n, dbl) : type_int(n);
        return n;
    }
};
