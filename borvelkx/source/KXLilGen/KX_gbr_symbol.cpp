/*
 * The anonymous GBR-relative symbol: an offset from GBR of a fixed address
 * (one that no variable names) is a constant of this nameless symbol, marked
 * as an offset from GBR and as the nameless one, so that the code generator
 * writes it as the address less what GBR holds and no pass takes it for a
 * variable's address.  One symbol serves the whole unit; it is made on first
 * use, a TOC symbol of the dictionary, so that no data is placed for it.
 */
#include <cstdint>

#include "BackMain/function_record.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/lil_gen.h"
#include "Option/kx_option.h"

namespace {

/* The unit's symbol once made.  A new dictionary (the next unit) holds it
 * no more: it is taken only while the dictionary still lists it, with its
 * marks, so a stale pointer is never followed. */
DictSymbol* anonymous_symbol = nullptr;

bool is_anonymous(const DictSymbol* s)
{
    return !s->Ident && Sym_Kind(s) == KIND_OBJECT && Sym_Class(s) == CLASS_STATIC &&
           (s->StorageFlags & SYM_IS_TOC_SYMBOL) && (s->TypeInfo & TI_IS_COMPILER_GENERATED);
}

DictSymbol* unit_anonymous_symbol(void)
{
    if (anonymous_symbol)
        for (DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict)
            if (s == anonymous_symbol && is_anonymous(s))
                return s;
    const DictSymbol blank{};
    DictSymbol* s = Dict_NewSymbol(&blank);
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_STATIC);
    ILNode* scratch = lilGetScratchTypeNode();
    lilSetNodeAttr(scratch, ATTR_POINTER);
    Dict_SetSymbolType(&s->Attribute, IL_GetNodeType(scratch));
    Sym_SetDeclaredType(s, DT_POINTER);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    s->StorageFlags |= SYM_IS_TOC_SYMBOL;
    s->Location = 0;
    s->ByteOrBitSize = PointerSize;
    s->Boundary = (uint8_t)PointerSize;
    s->FuncNo = current_function ? current_function->FuncNo : 0;
    anonymous_symbol = s;
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("新規GBR相対オフセット用無名シンボル生成", "KXC", "9.04", "06.63", "01", "lilgen", 1);
    return s;
}

} // namespace

ILNode* lilMakeGbrAnonSymbol(uint32_t low, uint32_t high)
{
    DictSymbol* s = unit_anonymous_symbol();
    /* the offset rides on the constant entry of the symbol; no literal of
     * the unit's pool is made for it, the GBR-offset load makes its own */
    ILNode* n = IL_NewNode(IL_LIL_CONST);
    lilSetNodeAttr(n, ATTR_POINTER);
    (void)high;
    IL_SetWordPtr(n, LIL_WORD_CONST_CSYM, Dict_LookupIntConstAlt(s, (int32_t)low));
    IL_SetWord(n, LIL_WORD_CONST_MARKS, IL_Word(n, LIL_WORD_CONST_MARKS) | CONST_FROM_GBR | CONST_GBR_NONAME);
    return n;
}
