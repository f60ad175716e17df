/*
 * A static of a cloned function must stay one object for the origin and all
 * its clones, although each of them is a function of its own: it becomes an
 * external object with a name no other object of the program has, defined
 * by the origin and declared by the clones.
 */
#include <cctype>
#include <string>

#include "BackMain/logical_error.h"
#include "IP_FRAME/fw_common.h"
#include "MilGen/cif_unit.h"

namespace {

/* A node's name as part of a symbol: the unit qualifier of a static
 * procedure ("u.cif#f") and a nested procedure's parent keep the name apart
 * from the same name elsewhere, but their '.' and '#' are no characters of
 * a symbol, so they are written '_'. */
void append_as_symbol(std::string& buffer, const char* name)
{
    for (const char* c = name; *c; ++c)
        buffer += std::isalnum((unsigned char)*c) || *c == '_' || *c == '$' ? *c : '_';
}

} // namespace

const char* FW_Make_Externalized_Name(const char* name, const CG_Node* node)
{
    static std::string buffer;
    buffer = "_EXTERNALIZED_";
    if (node->parent)
        append_as_symbol(buffer, node->parent->name);
    buffer += "$";
    append_as_symbol(buffer, node->name);
    buffer += "$";
    buffer += name;
    return buffer.c_str();
}

void FW_Externalize_Symbol(DictSymbol* symbol, const CG_Node* node)
{
    if (!symbol->Ident)
        LogicalError("IP_FRAME/fw_Externalize", __LINE__, 1, "identがNULLの場合は未サポート", nullptr);
    symbol->Ident = Dict_NewIdent(FW_Make_Externalized_Name(symbol->Ident->text, node));
}

void FW_Externalize_Statics(CG_Node* node, CG_Node* origin)
{
    auto* f = static_cast<FunctionRecord*>(node->func);
    if (!f || (node->flags & CGN_ENTRY))
        return;
    /* an aggregate's members name the same storage: their class goes along */
    for (DictSymbol* s = f->StaticSymbolList; s; s = s->Next)
        if (Sym_Class(s) == CLASS_STATIC) {
            FW_Externalize_Symbol(s, origin);
            Sym_SetClassDeep(s, CLASS_FORMAL_EXTERN);
        }
    for (DictSymbol* s = f->StaticInitSymbolList; s; s = s->Next)
        if (Sym_Class(s) == CLASS_STATIC) {
            FW_Externalize_Symbol(s, origin);
            if (node == origin) {
                Sym_SetClass(s, CLASS_EXTERN_DEF);
            } else {
                Sym_SetClass(s, CLASS_EXTERN_DECL);
                s->TypeInfo &= ~TI_HAS_INIT_VALUE;
            }
        }
    /* The statics of a function the unit file keeps among the unit's own
     * symbols, owned by the function's number: a clone's copy refers to
     * the origin's, so only the origin renames and defines them. */
    if (node == origin && unit_root && unit_root != f) {
        for (DictSymbol* s = unit_root->StaticSymbolList; s; s = s->Next)
            if (Sym_Class(s) == CLASS_STATIC && s->FuncNo == f->FuncNo) {
                FW_Externalize_Symbol(s, origin);
                Sym_SetClassDeep(s, CLASS_FORMAL_EXTERN);
            }
        for (DictSymbol* s = unit_root->StaticInitSymbolList; s; s = s->Next)
            if (Sym_Class(s) == CLASS_STATIC && s->FuncNo == f->FuncNo) {
                FW_Externalize_Symbol(s, origin);
                Sym_SetClass(s, CLASS_EXTERN_DEF);
            }
    }
    /* the clones' declarations go in front of the function's externals */
    for (DictSymbol** p = &f->StaticInitSymbolList; *p;) {
        DictSymbol* s = *p;
        if (Sym_Class(s) == CLASS_EXTERN_DECL) {
            *p = s->Next;
            s->Next = f->ExternSymbolList;
            f->ExternSymbolList = s;
        } else {
            p = &s->Next;
        }
    }
}
