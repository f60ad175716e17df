/*
 * Compiler-made label symbols (PowerPC target): each LABEL_DEF gets an ID of a
 * label symbol named "_CompGenL<number>" unless it has a named one already, and
 * each LABEL_REF an ID of the symbol of its label.
 */
#include "ParamExpand/label_symbols.h"

#include <string>
#include <unordered_map>

#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "ParamExpand/expand_tools.h"

namespace {

/* label number -> label symbol, for the function being expanded */
std::unordered_map<int32_t, DictSymbol*>* label_table = nullptr;

std::unordered_map<int32_t, DictSymbol*>& table()
{
    if (!label_table)
        LogicalError("ParamExpand/ParamExpandMain", __LINE__, 1, "ラベルシンボル表が作成されていない。", nullptr);
    return *label_table;
}

DictSymbol* symbol_of_id(const ILNode* id)
{
    return id && IL_Kind(id) == IL_ID ? IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL) : nullptr;
}

void attach_operand(ILNode* node, ILNode* operand)
{
    IL_SetOp(node, 1, operand);
    IL_SetParent(operand, node);
}

} // namespace

void PE_OpenLabelTable(void)
{
    delete label_table;
    label_table = new std::unordered_map<int32_t, DictSymbol*>();
}

void PE_CloseLabelTable(void)
{
    delete label_table;
    label_table = nullptr;
}

DictSymbol* PE_NewLabelSymbol(int32_t label_number)
{
    DictSymbol* s = PE_NewCompilerSymbol(CLASS_EXTERN_DEF, PE_CHAIN_LABEL);
    Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(ATTR_SIGNED_INT_4));
    Sym_SetKind(s, KIND_LABEL);
    s->SymbolFlags |= SF_IS_ACCESSED_BY_INTERNAL_FUNC;
    s->LabelNo = label_number;
    return s;
}

void PE_RegisterLabel(ILNode* label_def)
{
    const int32_t number = IL_Word32(label_def, IL_WORD_LABEL_NO);
    DictSymbol* s = symbol_of_id(IL_Op(label_def, 1));
    if (!s) {
        s = PE_NewLabelSymbol(number);
        attach_operand(label_def, PE_MakeIdOfSymbol(s));
    }
    table()[number] = s;
    if (!s->Ident)
        s->Ident = Dict_NewName(("_CompGenL" + std::to_string(number)).c_str());
}

void PE_RegisterBlockLabels(ILNode* label_list)
{
    if (!label_list)
        return;
    for (ILNode* l = IL_ListFirst(label_list); l; l = IL_NextElement(l))
        if (IL_Kind(l) == IL_LABEL_DEF)
            PE_RegisterLabel(l);
}

void PE_ResolveLabelRef(ILNode* node)
{
    if (IL_Kind(node) != IL_LABEL_REF || IL_Op(node, 1))
        return;
    /* every referenced label is defined in some block of the function */
    const auto it = table().find(IL_Word32(node, IL_WORD_LABEL_NO + 1));
    if (it != table().end())
        attach_operand(node, PE_MakeIdOfSymbol(it->second));
}
