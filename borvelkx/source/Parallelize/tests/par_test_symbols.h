/* The variables the tests of the parallelizer and of the interprocedural
 * parallelization declare by hand. */
#pragma once
#include <cstdint>
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"

/* A named external object of the type code and byte size. */
inline DictSymbol* par_test_object(const char* name, int32_t code, int32_t size)
{
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    s->Ident = Dict_NewIdent(name);
    Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, code));
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_EXTERN_DEF);
    s->ByteOrBitSize = size;
    return s;
}
