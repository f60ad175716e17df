/*
 * The IL dump of a function: its name, its parameters, the symbols of its
 * local lists, then every block with its trees (the block dump's form).
 */
#include "MDUMP/mdump.h"

#include <cstdio>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"

namespace {

void print_symbol(const char* list, const DictSymbol* s)
{
    std::printf("  %s #%d %s Type=%d Kind=%d Class=%d Location=%d Size=%d\n", list, s->dict_no,
                s->Ident ? s->Ident->text : "(no name)", Sym_Type(s), Sym_Kind(s), Sym_Class(s), s->Location,
                s->ByteOrBitSize);
}

} // namespace

void MDUMP_DumpFunction(FunctionRecord* f)
{
    std::printf("IL DUMP Func Name = %s\n", Function_Name(f));
    for (int32_t i = 0; f->DefParams && i < f->NumOfParams; ++i)
        if (f->DefParams[i])
            print_symbol("Param", f->DefParams[i]);
    int guard = 0;
    for (const DictSymbol* s = f->AutoSymbolList; s && ++guard < 100000; s = s->Next)
        print_symbol("Auto", s);
    for (const DictSymbol* s = f->StaticSymbolList; s && ++guard < 200000; s = s->Next)
        print_symbol("Static", s);
    BBlock_DumpChain(stdout, f);
    std::fflush(stdout);
}
