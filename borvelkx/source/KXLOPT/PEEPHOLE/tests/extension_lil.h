/*
 * Allocated LIL of narrow values for the extension passes' tests: loads of
 * a typed memory place, stores, zero and sign extensions, compares into the
 * T bit, and an option setting that a test case restores when it ends.
 */
#pragma once

#include <vector>

#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5, R5 = 6, R6 = 7;

/* Sets an option for the life of the object. */
struct OptionSetting {
    int32_t* option;
    int32_t old;
    OptionSetting(int32_t* o, int32_t v) : option(o), old(*o) { *o = v; }
    ~OptionSetting() { *option = old; }
    OptionSetting(const OptionSetting&) = delete;
    OptionSetting& operator=(const OptionSetting&) = delete;
};

struct ExtensionLil : AllocatedLilFixture {
    void SetUp() override
    {
        /* the type node that sizes new constants lived in an earlier
         * test's memory */
        lilResetUtilityState();
        AllocatedLilFixture::SetUp();
    }
    static ILNode* assign(ILNode* d, ILNode* v) { return binary(IL_LIL_ASSIGN, d, v); }
    static ILNode* def(int32_t reg) { return ref(true, reg); }
    static ILNode* use(int32_t reg) { return ref(false, reg); }
    ILNode* place(int32_t attr)
    {
        ILNode* p = IL_NewNode(IL_LIL_ID);
        IL_SetWordPtr(p, IL_WORD_SYMBOL, symbol('M'));
        return typed(p, attr);
    }
    /* to := load of `size` bytes at base + disp from a place of type attr */
    ILNode* load(int32_t to, int32_t base, int32_t size, bool sign = true, int32_t attr = ATTR_UNSIGNED_INT_1,
                 int32_t disp = 0)
    {
        ILNode* m = typed(binary(IL_LOAD, use(base), imm(disp)), size == 1 ? ATTR_SIGNED_INT_1
                                                                : size == 2 ? ATTR_SIGNED_INT_2
                                                                            : ATTR_SIGNED_INT_4);
        IL_SetOp(m, 3, place(attr));
        IL_SetParent(IL_Op(m, 3), m);
        Lil_SetField(m, LF_LoadByteSize, size);
        Lil_SetField(m, LF_IsSignExtended, sign ? 1 : 0);
        return assign(def(to), m);
    }
    ILNode* store(int32_t base, int32_t size, int32_t value)
    {
        ILNode* m = typed(binary(IL_STORE, use(base), imm(0)));
        IL_SetOp(m, 3, place(ATTR_SIGNED_INT_4));
        IL_SetParent(IL_Op(m, 3), m);
        Lil_SetField(m, LF_StoreByteSize, size);
        return assign(m, use(value));
    }
    static ILNode* zext(int32_t to, int32_t from, int32_t pos = 24, int32_t len = 8,
                        int32_t attr = ATTR_SIGNED_INT_4)
    {
        ILNode* f = typed(unary(IL_BITFIELD_GET, use(from)), attr);
        Lil_SetField(f, LF_BitfieldGetBitPosition, pos);
        Lil_SetField(f, LF_BitfieldGetBitLength, len);
        return assign(def(to), f);
    }
    static ILNode* sext(int32_t to, int32_t from, int32_t bytes)
    {
        ILNode* f = typed(unary(IL_SIGN_EXTEND, use(from)));
        Lil_SetField(f, LF_SourceByteSize, bytes);
        return assign(def(to), f);
    }
    /* an extract of the low `bits` bits, with or without their sign */
    static ILNode* extract(int32_t to, int32_t from, int32_t bits, bool sign)
    {
        ILNode* f = typed(unary(IL_EXTRACT, use(from)));
        Lil_SetField(f, LF_FieldWidth, bits);
        Lil_SetField(f, LF_ExtractIsSignExtended, sign ? 1 : 0);
        return assign(def(to), f);
    }
    static ILNode* op(int32_t kind, int32_t to, ILNode* a, ILNode* b)
    {
        return assign(def(to), typed(binary(kind, a, b)));
    }
    static ILNode* copy(int32_t to, int32_t from) { return assign(def(to), typed(unary(IL_INT_COPY, use(from)))); }
    static ILNode* load_const(int32_t to, ILNode* k) { return assign(def(to), typed(unary(IL_LOAD_CONSTANT, k))); }
    /* T := a <cond> b */
    static ILNode* compare(int32_t cond, ILNode* a, ILNode* b)
    {
        ILNode* c = typed(binary(IL_INT_COMP, a, b));
        Lil_SetField(c, LF_IntCompType, cond);
        return assign(ref(true, KXREG_SR, 0), c);
    }
    /* The statements in block A, then the return of R0, with their data
     * flow. */
    void run(const std::vector<ILNode*>& stmts)
    {
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, use(R0));
        std::vector<ILNode*> all(stmts);
        all.push_back(ret);
        for (ILNode* s : all) {
            BBlock_InsertStmt(nullptr, s, block('A'), 0);
            Register_RefPoints_Of_Tree(s);
        }
        Init_Dflow_For_Scope_On_Low();
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
    }
    static int32_t source_kind(const ILNode* s) { return IL_Kind(IL_Op(s, 2)); }
    static bool logical(const ILNode* cmp) { return Lil_GetField(IL_Op(cmp, 2), LF_IntCompIsLogical) != 0; }
};
