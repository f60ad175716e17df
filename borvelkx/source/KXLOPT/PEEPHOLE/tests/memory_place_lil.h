/*
 * Allocated LIL whose loads and stores name their places by memory Objects,
 * one per letter (the register leaves are the registers' Objects), for the
 * load/store deletion on reference points.
 */
#pragma once

#include <map>

#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"

struct MemoryPlaceLilFixture : AllocatedLilFixture {
    std::map<char, Object*> places;
    /* the type of an access of `size` bytes: an int, unsigned when not sign */
    virtual int32_t access_attr(int32_t /*size*/, bool sign) const
    {
        return sign ? ATTR_SIGNED_INT_4 : ATTR_UNSIGNED_INT_4;
    }
    /* the memory reference leaf of place p */
    ILNode* place(char p, bool define)
    {
        if (!places[p])
            places[p] = Create_Temp_Object(IL_GetNodeType(ref(false, 2))); /* R1's register code */
        ILNode* n = Make_Ref_Node_Of_Object(places[p], define ? REF_DEFINE : REF_USE);
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        return n;
    }
    /* LOAD or STORE (base, displacement or index register, place) */
    ILNode* access(int32_t kind, int32_t base, ILNode* second, char p, int32_t size, bool sign)
    {
        ILNode* m = IL_NewNode(kind);
        ILNode* ops[3] = {ref(false, base), second, place(p, kind == IL_STORE)};
        for (int i = 0; i < 3; ++i) {
            IL_SetOp(m, i + 1, ops[i]);
            IL_SetParent(ops[i], m);
        }
        lilSetNodeAttr(m, access_attr(size, sign));
        if (kind == IL_LOAD) {
            Lil_SetField(m, LF_LoadByteSize, size);
            Lil_SetField(m, LF_IsSignExtended, sign ? 1 : 0);
        } else {
            Lil_SetField(m, LF_StoreByteSize, size);
        }
        return m;
    }
    /* dst := LOAD(base, #disp) of place p */
    ILNode* load(int32_t dst, int32_t base, int32_t disp, char p = 'a', int32_t size = 4, bool sign = true)
    {
        return binary(IL_LIL_ASSIGN, ref(true, dst), access(IL_LOAD, base, imm(disp), p, size, sign));
    }
    /* dst := LOAD(base, index) of place p */
    ILNode* load_indexed(int32_t dst, int32_t base, int32_t index, char p = 'a')
    {
        return binary(IL_LIL_ASSIGN, ref(true, dst), access(IL_LOAD, base, ref(false, index), p, 4, true));
    }
    ILNode* store(int32_t base, int32_t disp, int32_t value, char p = 'a', int32_t size = 4)
    {
        return binary(IL_LIL_ASSIGN, access(IL_STORE, base, imm(disp), p, size, true), ref(false, value));
    }
    static ILNode* load_const(int32_t dst, int32_t v)
    {
        ILNode* c = unary(IL_LOAD_CONSTANT, imm(v));
        lilSetNodeAttr(c, ATTR_SIGNED_INT_4);
        return binary(IL_LIL_ASSIGN, ref(true, dst), c);
    }
};
