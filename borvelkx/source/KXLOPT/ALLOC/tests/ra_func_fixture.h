/* The IR fixture of the function-level register work and the fix-ups after
 * allocation: registers by name, allocated LIL built by hand, and statements
 * written back as text ("R1=INT_ADD(R1,R3)", "{update; access}" for a COMBINE). */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "BackMain/back_cominf.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/common_base.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/MAIN/lopt_main.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "MD/register_table.h"
#include "Storage/location.h"

namespace ra_func_fixture {

/* Register codes as LIL names them. */
inline int code_of(const char* name)
{
    // The name is looked up by trying the codes from 1 to 101 in turn. An unknown name marks the
    // test as failed but lets it run on with code 0.
    for (int c = 1; c <= 101; ++c)
        if (std::string(regTableNameOfCode(c)) == name)
            return c;
    ADD_FAILURE() << name;
    return 0;
}

// The text is built recursively from the operands, and an absent node prints as "_". An assignment
// of a sum thus becomes "R1=INT_ADD(R1,R3)", with immediates in decimal.
inline std::string text_of(const ILNode* n)
{
    if (!n)
        return "_";
    const int k = IL_Kind(n);
    switch (k) {
    case IL_REG: {
        const int code = Lil_GetField(n, LF_RegNo);
        std::string s = regTableNameOfCode(code);
        // Part 0 adds nothing to the name. In the two code ranges below another part is appended
        // after a dot, as in "DR12.1".
        const int part = Lil_GetField(n, LF_RegPart);
        /* the part matters for a double register and a DSP register; a single
         * FR register is named by its code alone */
        if (part && ((code >= 60 && code <= 67) || (code >= 84 && code <= 91)))
            s += "." + std::to_string(part);
        return s;
    }
    case IL_IMMEDIATE:
        return std::to_string(Lil_ImmediateValue(n));
    case IL_LIL_ASSIGN:
        return text_of(IL_Op(n, 1)) + "=" + text_of(IL_Op(n, 2));
    default:
        break;
    }
    std::string s = IL_KindName(k);
    std::vector<std::string> parts;
    const int shape = IL_Shape(n);
    if (shape == IL_SHAPE_LIST) {
        for (ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e))
            parts.push_back(text_of(e));
    } else if (shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY) {
        // The distance of the shape from IL_SHAPE_LEAF serves as the number of operands. An empty
        // operand 1 or 2 still prints as "_" to keep the positions readable, while an empty third
        // one is left out.
        for (int i = 1; i <= shape - IL_SHAPE_LEAF; ++i)
            if (IL_Op(n, i) || i < 3)
                parts.push_back(text_of(IL_Op(n, i)));
    } else {
        return s;
    }
    // A list without elements prints as the bare kind, so a return without a value is "LIL_RETURN"
    // and not "LIL_RETURN()".
    if (parts.empty())
        return s;
    if (k == IL_COMBINE)
        s = "";
    s += k == IL_COMBINE ? "{" : "(";
    for (size_t i = 0; i < parts.size(); ++i)
        s += (i ? (k == IL_COMBINE ? "; " : ",") : "") + parts[i];
    s += k == IL_COMBINE ? "}" : ")";
    return s;
}

// The allocator keeps its state in globals, so SetUp brings them to a known start for every test
// and TearDown restores the four options saved here. A test that changes another option has to
// restore it itself.
struct FuncWork : IrFixture {
    uint32_t saved_cpu = 0, saved_multi = 0, saved_gbr = 0, saved_return = 0;
    void SetUp() override
    {
        IrFixture::SetUp();
        saved_cpu = opt_back_kx_cpu;
        saved_multi = opt_lopt_generate_multi_save_restore;
        saved_gbr = opt_lopt_use_autogbr;
        saved_return = opt_lopt_use_all_gr_to_return;
        opt_back_kx_cpu = 1;
        opt_lopt_use_autogbr = 0;
        // This section has to exist before a test builds a save list or an immediate cell, since
        // both are allocated from it.
        CreateMemSection(&RA_MemFunction, "&RA_MemFunction");
        regTableBuild();
        lilResetUtilityState(); /* its scratch node lived in the last test's tree section */
        initializeScopeAlloc();
        initCommonBaseCandidates(); /* the last test's list lived in its sections */
        RA_FunctionSetUp = 1;
        RA_PrologEpilogList = nullptr;
        RA_UsesR0 = RA_UsesR1 = RA_UsesR2 = RA_UsesR3 = RA_UsesFPSCR = RA_SpUsedOtherwise = 0;
        RA_HasCalls = RA_HasSpecialCall = RA_HasBranchTable = RA_UsesFrameOffset = RA_GbrAccessSeen = 0;
        Lopt_FrameLoc = Lopt_FrameLocDelta = 0;
        /* the storage frame's counter where an earlier test left it: back at
         * the start of a frame of the KX layout */
        char ppc[] = "PPC";
        char* target = opt_storage_target;
        // The option points at a local array for the length of one call. It must be put back
        // before SetUp returns, or it would refer to a dead stack frame.
        opt_storage_target = ppc;
        Loc_InitFrame(0);
        opt_storage_target = target;
    }
    void TearDown() override
    {
        raEndFunctionAlloc();
        opt_back_kx_cpu = saved_cpu;
        opt_lopt_generate_multi_save_restore = saved_multi;
        opt_lopt_use_autogbr = saved_gbr;
        opt_lopt_use_all_gr_to_return = saved_return;
        IrFixture::TearDown();
    }

    static ILNode* reg(const char* name, int part = 0)
    {
        ILNode* n = IL_NewNode(IL_REG);
        Lil_SetField(n, LF_RegNo, code_of(name));
        Lil_SetField(n, LF_RegPart, part);
        return n;
    }
    // The value of revise marks a frame-size immediate: the tests give 1 to the prolog's update
    // and 2 to the epilog's. With 0 the number is an ordinary one that the frame correction must
    // not meet.
    static ILNode* imm(int64_t v, int revise = 0)
    {
        ILNode* n = IL_NewNode(IL_IMMEDIATE);
        Lil_SetImmediateValue(n, v);
        Lil_SetField(n, LF_NeedRevise, revise);
        return n;
    }
    // Parent links are set together with the operands, so a pass can climb from an operand as well
    // as descend to it. Kinds that carry a type get a signed 4-byte integer, or a floating kind
    // with no size or sign bits.
    static ILNode* op(int kind, ILNode* a, ILNode* b = nullptr, uint32_t type_kind = ATTR_KIND_INTEGER)
    {
        ILNode* n = IL_NewNode(kind);
        IL_SetOp(n, 1, a);
        IL_SetParent(a, n);
        if (b) {
            IL_SetOp(n, 2, b);
            IL_SetParent(b, n);
        }
        if (IL_KindTable[kind].typed)
            IL_SetNodeType(n, type_kind == ATTR_KIND_FLOAT ? 0u : (4u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED,
                           type_kind);
        return n;
    }
    static ILNode* set(ILNode* d, ILNode* s) { return binary(IL_LIL_ASSIGN, d, s); }
    // R15 is the stack pointer: a negative value takes stack space, a positive one gives it back.
    static ILNode* sp_update(int64_t v, int revise) { return set(reg("R15"), op(IL_INT_ADD, reg("R15"), imm(v, revise))); }
    static void append(BBlock* b, ILNode* s) { BBlock_InsertStmt(nullptr, s, b, 0); }

    // Each entry of the block's list is a holder whose operand 1 is the statement proper. A block
    // without statements gives an empty vector.
    static std::vector<std::string> code(const BBlock* b)
    {
        std::vector<std::string> out;
        if (b->Stmt)
            for (ILNode* h : IL_Stmts(b)) out.push_back(text_of(IL_Op(h, 1)));
        return out;
    }
    // A save entry holds a register number and an identifier, not a LIL code, so the name is found
    // through the register table. A nonzero mode follows after a colon, as in "R8:2"; mode 0
    // prints the name alone.
    std::vector<std::string> saves() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < RA_SaveCount; ++i) {
            const RA_SaveEntry& e = RA_SaveList[i];
            std::string s = regTableNameOfCode(RegTable[regTableIndex(e.reg_no, e.identifier)].code);
            if (e.mode)
                s += ":" + std::to_string(e.mode);
            out.push_back(s);
        }
        return out;
    }
    void use(std::initializer_list<const char*> names)
    {
        for (const char* n : names) {
            int id = 0;
            const int no = regTableRegNoOfCode(code_of(n), &id);
            raMarkRegUsed(no, id, true);
        }
    }
    // This restarts the list, the frame record, the call flags and the used marks, with -1
    // standing for no multi-register range. It leaves func.RegAttrFlags alone, so a test that runs
    // several functions has to set the attributes itself.
    void fresh_save_list()
    {
        RA_SaveList = (RA_SaveEntry*)AllocSectionMemArrayZero(RA_MemFunction, RA_SAVE_LIST_MAX, sizeof(RA_SaveEntry));
        RA_SaveCount = 0;
        RA_FuncFrame = {};
        RA_FuncFrame.multiLowEnd = RA_FuncFrame.multiHighStart = -1;
        RA_HasCalls = RA_HasSpecialCall = 0;
        RA_InterruptStackSwitch = 0;
        for (int i = 0; i <= RA_REG_TABLE_ROWS; ++i)
            RegTable[i].used = 0;
    }

    /* A function whose body uses R8 and R9: prolog, body, epilog. */
    void leaf_function(int frame)
    {
        // The frame update is added even for a frame of 0, because the record made at the end
        // looks for one in the prolog block and is an internal error without it.
        append(pro, IL_NewNode(IL_ENTRY_INFO));
        append(pro, sp_update(-frame, 1));
        append(pro, set(reg("R8"), op(IL_INT_ADD, reg("R4"), reg("R5"))));
        append(pro, set(reg("R9"), op(IL_INT_ADD, reg("R8"), reg("R4"))));
        append(epi, set(reg("R0"), op(IL_INT_COPY, reg("R9"))));
        append(epi, sp_update(frame, 2));
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, reg("R0"));
        append(epi, ret);
        RA_PrologEpilogList = raMakeEpilogRecord(nullptr, RA_PE_PROLOG, pro);
    }
};

} // namespace ra_func_fixture
