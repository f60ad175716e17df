/*
 * The MIL dump of a function: a banner with its name, one line per parameter,
 * then the IL tree of each basic block (of the functions declared in it first,
 * then its own, then of its nested functions) under an "IL Tree" banner.  The
 * trees are printed by the node dump; this file only walks the function.
 */
#include "MDUMP/mdump.h"
#include "IL_Tree/il_walk.h"
#include "MDUMP/mdump_kinds.h"

#include <cstdio>
#include <cstring>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"

namespace {

/* Short type names of the parameter line by ATTR code; "？" is the full-width
 * question mark in Shift_JIS. */
const char* ShortTypeName(int32_t code)
{
    static const char* const names[] = {"void", "si11", "ui1", "si2", "ui2", "si4", "ui4", "ptr",
                                        "si8",  "f4",   "f8",  "\x81\x48", "c8", "c16", "c32", "string",
                                        "struct", "\x81\x48", "ui8", "fix2", "fix4", "acc4", "acc8", "otr"};
    if (code < 0 || code >= (int32_t)(sizeof names / sizeof names[0]))
        return "\x81\x48";
    return names[code];
}

void PrintParameter(int32_t number, const DictSymbol* p)
{
    std::printf(" No.%02d ", number);
    if (!p) {
        std::printf("\n");
        return;
    }
    if (p->Ident)
        for (int32_t i = 0; i < p->Ident->length; ++i)
            std::printf("[Name:%c]", p->Ident->text[i]);
    std::printf(" Location=%d,", p->Location);
    std::printf(" Boundary=%d,", p->Boundary);
    int32_t code;
    if (Sym_DeclaredType(p) == DT_POINTER)
        code = ATTR_POINTER;
    else if (Sym_Is(p, TI_IS_STRUCT) || Sym_Is(p, TI_IS_UNION))
        code = ATTR_STRUCTURE;
    else
        code = Attr_ToAttrCode(Sym_Type(p), p->Attribute);
    std::printf(" [%s]", ShortTypeName(code));
    if (!(p->SymbolFlags & SF_IS_PASSED_BY_VALUE))
        std::printf(" [PassedByRef]");
    std::printf("\n");
}

} // namespace

const char* MDUMP_SymbolName(const DictSymbol* entry)
{
    static char ring[4][512];
    static int next = 0;
    if (!entry || !entry->Ident)
        return "     ";
    char* out = ring[next];
    next = (next + 1) % 4;
    const int32_t n = entry->Ident->length < 511 ? entry->Ident->length : 511;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned char c = (unsigned char)entry->Ident->text[i];
        out[i] = c >= 0x20 && c <= 0x7E ? (char)c : '?';
    }
    out[n < 0 ? 0 : n] = '\0';
    return out;
}

void MDUMP_PrintHexWord(const uint32_t* word)
{
    unsigned char bytes[4];
    std::memcpy(bytes, word, 4);
    std::printf("0x");
    for (unsigned char b : bytes)
        std::printf("%02X", b);
}

void MDUMP_DumpFunction(FunctionRecord* f)
{
    mdump::ResetIdentities();
    std::printf("\n************ ");
    std::printf(" IL DUMP Func Name = %s", MDUMP_SymbolName(f->Symbol));
    std::printf(" ************\n");
    std::printf("ParamsPointer (NumOfParams : %d)\n", f->NumOfParams);
    for (int32_t i = 0; f->DefParams && i < f->NumOfParams; ++i)
        PrintParameter(i, f->DefParams[i]);
    MDUMP_DumpFunctionNest(f);
    std::fflush(stdout);
}

void MDUMP_DumpFunctionNest(FunctionRecord* f)
{
    for (; f; f = f->FirstNested)
        MDUMP_DumpFunctionBody(f);
}

void MDUMP_DumpFunctionBody(FunctionRecord* f)
{
    for (FunctionRecord* d = f->FuncDeclList; d; d = d->NextDecl)
        MDUMP_DumpFunctionBody(d);
    if (!f->FirstBBlock || !f->LastBBlock)
        return;
    for (BBlock* b : IL_SequenceBlocks(f)) {
        MDUMP_DumpBBlockTree(b);
        if (b == f->LastBBlock)
            break;
    }
    std::printf("\n");
}

void MDUMP_DumpBBlockTree(BBlock* block)
{
    if (!block->Stmt)
        return;
    std::printf("*********************************  IL Tree *************************************");
    std::printf("\n");
    MDUMP_DumpNode(block->Stmt, "");
    std::printf("================================================================================");
    std::printf("\n");
}
