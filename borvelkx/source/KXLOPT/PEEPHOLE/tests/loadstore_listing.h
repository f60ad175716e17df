/*
 * The statements of a block of allocated LIL as text, for the tests of the
 * load and store deletion: "r1=load 4@(8,r4)", "store 4@(8,r4)=r1",
 * "r2=copy r1", "r1=sext1 r1", "r1=zext24,8 r1", any other value "r4=op".
 */
#pragma once

#include <string>
#include <vector>

#include "IL_Tree/il_walk.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"

/* "r1" for a register leaf (register codes count from R0 = 1) */
inline std::string loadStoreRegName(const ILNode* n) { return "r" + std::to_string(Lil_OptRegNo(n) - 1); }

/* The block's assignments; `where` spells the access of a LOAD or STORE. */
inline std::vector<std::string> loadStoreListing(const BBlock* b, std::string (*where)(const ILNode*))
{
    const auto reg = loadStoreRegName;
    std::vector<std::string> v;
    for (ILNode* h : IL_Stmts(b)) {
        const ILNode* st = IL_Op(h, 1);
        if (IL_Kind(st) != IL_LIL_ASSIGN)
            continue;
        const ILNode* d = IL_Op(st, 1);
        const ILNode* src = IL_Op(st, 2);
        if (IL_Kind(d) == IL_STORE) {
            v.push_back("store " + where(d) + "=" + reg(src));
            continue;
        }
        std::string t = reg(d) + "=";
        switch (IL_Kind(src)) {
        case IL_LOAD:
            t += std::string(Lil_GetField(src, LF_IsSignExtended) ? "load " : "loadu ") + where(src);
            break;
        case IL_INT_COPY:
            t += "copy " + reg(IL_Op(src, 1));
            break;
        case IL_SIGN_EXTEND:
            t += "sext" + std::to_string(Lil_GetField(src, LF_SourceByteSize)) + " " + reg(IL_Op(src, 1));
            break;
        case IL_BITFIELD_GET:
            t += "zext" + std::to_string(Lil_GetField(src, LF_BitfieldGetBitPosition)) + "," +
                 std::to_string(Lil_GetField(src, LF_BitfieldGetBitLength)) + " " + reg(IL_Op(src, 1));
            break;
        default:
            t += "op";
        }
        v.push_back(t);
    }
    return v;
}
