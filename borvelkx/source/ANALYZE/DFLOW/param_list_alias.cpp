/*
 * The parameter lists of I/O statements.  The parameter expansion hands the
 * I/O statement's tables here as it builds them: a list table whose
 * initializer names other tables by address, and the nodes that pass an
 * array to a table.  The run-time library reaches every variable named in
 * those tables through the table's address, so just before LIL generation
 * each list table becomes a may alias of the variables and tables it names,
 * and the tables are forgotten.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/hash_mgr.h"
#include "IL_Tree/il_walk.h"

namespace {

MemSection* param_list_section;
HashTable* element_table; /* array symbol -> the node that passes it */

/* The list table: each list symbol with its INIT_LIST, in the order they
 * were registered, so that the aliases are added in an order that does not
 * hang on host addresses. */
struct ListEntry {
    DictSymbol* symbol;
    ILNode* list;
    ListEntry* next;
};
ListEntry* first_list;
ListEntry** last_list = &first_list;

void open_tables(void)
{
    if (param_list_section)
        return;
    CreateMemSection(&param_list_section, "&paramListMemSection");
    element_table = HashCreate(50, param_list_section);
}

/* The initializer of a symbol when it is a list with elements, or none. */
ILNode* init_list_of(const DictSymbol* s)
{
    if (!s || !Sym_Is(s, TI_HAS_INIT_VALUE))
        return nullptr;
    ILNode* l = static_cast<ILNode*>(s->Init_IL_Tree);
    return l && IL_Kind(l) == IL_INIT_LIST && IL_ListFirst(l) ? l : nullptr;
}

/* A list symbol is a compiler-made one of those. */
ILNode* list_of(const DictSymbol* s)
{
    return s && Sym_Is(s, TI_IS_COMPILER_GENERATED) ? init_list_of(s) : nullptr;
}

/* The symbol an element names by address (ADDRESS of an ID), or none. */
DictSymbol* addressed_symbol(const ILNode* e)
{
    if (!e || IL_Kind(e) != IL_ADDRESS)
        return nullptr;
    const ILNode* id = IL_Op(e, 1);
    return id && IL_Kind(id) == IL_ID ? IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL) : nullptr;
}

/* The Object a symbol has already; a symbol the function never named has
 * none, and no alias is made for it. */
Object* existing_object(const DictSymbol* s)
{
    return s && Is_Object_Symbol(s) ? static_cast<Object*>(s->OptInfo) : nullptr;
}

Object* object_of_node(const ILNode* n) { return n ? Get_Object_Of_Node(n) : nullptr; }

void alias_list_element(Object* o, DictSymbol* t)
{
    Object* b = nullptr;
    if (ILNode* y = (ILNode*)HashLookup(element_table, (HashWord)t)) {
        Object* a = object_of_node(IL_Op(y, 1));
        ILNode* passed = IL_Op(y, 2);
        b = passed ? object_of_node(IL_Op(passed, 1)) : nullptr;
        if (a) {
            if (b)
                Add_Alias_Of_Object(a, b, 1);
            Add_Alias_Of_Object(o, a, 1);
        }
    } else if (ILNode* l = init_list_of(t)) {
        for (ILNode* e : IL_Elements(l))
            if (DictSymbol* s = addressed_symbol(e)) {
                b = existing_object(s);
                break;
            }
    }
    if (b)
        Add_Alias_Of_Object(o, b, 1);
}

} // namespace

void Register_Param_List(DictSymbol* symbol, ILNode* node)
{
    open_tables();
    if (!symbol) {
        ILNode* inner = node ? IL_Op(node, 1) : nullptr;
        ILNode* base = inner ? IL_Op(inner, 1) : nullptr;
        if (!base || IL_Kind(base) != IL_ARRAY_BASE)
            DFLOW_ERROR("");
        HashInsert(element_table, (HashWord)IL_WordPtr<DictSymbol>(base, IL_WORD_SYMBOL), (HashWord)node);
        return;
    }
    ILNode* l = list_of(symbol);
    if (!l)
        return;
    for (ILNode* e : IL_Elements(l))
        if (list_of(addressed_symbol(e))) {
            ListEntry* entry = static_cast<ListEntry*>(AllocSectionMemZero(param_list_section, sizeof(ListEntry)));
            entry->symbol = symbol;
            entry->list = l;
            *last_list = entry;
            last_list = &entry->next;
            return;
        }
}

void Dflow_Alias_Param_Lists(void)
{
    if (!param_list_section)
        return;
    for (const ListEntry* entry = first_list; entry; entry = entry->next) {
        Object* o = existing_object(entry->symbol);
        if (!o)
            continue;
        for (ILNode* e : IL_Elements(entry->list))
            if (DictSymbol* t = addressed_symbol(e))
                alias_list_element(o, t);
    }
    DeleteMemSection(param_list_section);
    param_list_section = nullptr;
    element_table = nullptr;
    first_list = nullptr;
    last_list = &first_list;
}
