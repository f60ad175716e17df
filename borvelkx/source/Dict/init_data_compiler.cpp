/*
 * Initial values of the variables that the back end makes itself (a static
 * holding a function's address, the profiling records): the front end's
 * initial-value file knows nothing of them, so their initializer trees
 * become init records here, under symbol-table numbers above every number of
 * the front end's, beside the records read from the file.  An initializer is
 * a list of INIT and ARRAY_INIT elements by offset (word 2), each holding an
 * integer or floating constant, a string constant, the address of a symbol
 * or the ID of a function; the bytes between and after them are zeros.
 */
#include "Dict/init_data.h"

#include <algorithm>
#include <vector>

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"

namespace {

struct Element {
    int32_t offset;
    const ILNode* value;
};

void collect(const ILNode* tree, std::vector<Element>& out)
{
    const int32_t kind = IL_Kind(tree);
    if (kind == IL_INIT_LIST) {
        for (const ILNode* e = IL_ListFirst(tree); e; e = IL_NextElement(e))
            collect(e, out);
        return;
    }
    if (kind != IL_INIT && kind != IL_ARRAY_INIT)
        LOGICAL_ERROR(1, "an initializer of the back end's own holds an unknown element");
    const ILNode* value = IL_Op(tree, 1);
    if (!value)
        LOGICAL_ERROR(1, "an initializer of the back end's own has an empty element");
    out.push_back(Element{IL_Word32(tree, 2), value});
}

class Builder {
public:
    explicit Builder(int32_t next_number) : next_(next_number) {}

    void add(DictSymbol* s)
    {
        std::vector<Element> elements;
        collect(static_cast<const ILNode*>(s->Init_IL_Tree), elements);
        std::stable_sort(elements.begin(), elements.end(),
                         [](const Element& a, const Element& b) { return a.offset < b.offset; });
        const int32_t number = next_++;
        SymtDict_AddSymbol(number, s->dict_no);
        InitRecord* r = InitData_NewRecord(number);
        link_ = &r->first;
        int32_t at = 0;
        for (const Element& e : elements) {
            if (e.offset < at)
                LOGICAL_ERROR(1, "the elements of an initializer of the back end's own overlap");
            gap(e.offset - at);
            at = e.offset + item(e.value);
        }
        gap(s->ByteOrBitSize - at);
        *link_ = nullptr;
    }

private:
    int32_t next_;
    InitItem** link_ = nullptr;

    void append(InitItem* item)
    {
        *link_ = item;
        link_ = &item->next;
    }

    void gap(int32_t bytes)
    {
        if (bytes <= 0)
            return;
        InitItem* g = InitData_NewItem(INIT_CORE_GAP);
        g->value[0] = (uint32_t)bytes;
        append(g);
    }

    /* The symbol-table number of an addressed symbol, made when it has none. */
    int32_t number_of(DictSymbol* s)
    {
        if (const SymtDictEntry* e = SymtDict_FindByDict(s->dict_no, SYMT_KIND_SYMBOL))
            return e->symt_no;
        const int32_t number = next_++;
        SymtDict_AddSymbol(number, s->dict_no);
        return number;
    }

    int32_t address(DictSymbol* s)
    {
        InitItem* a = InitData_NewItem(INIT_CORE_ADDRESS);
        a->symt_no = number_of(s);
        a->offset = 0;
        append(a);
        return 4;
    }

    /* One element; its size in bytes. */
    int32_t item(const ILNode* value)
    {
        const int32_t kind = IL_Kind(value);
        if (kind == IL_ADDRESS && IL_Op(value, 1) && IL_Kind(IL_Op(value, 1)) == IL_ID)
            return address(IL_WordPtr<DictSymbol>(IL_Op(value, 1), IL_WORD_SYMBOL));
        if (kind == IL_ID) {
            DictSymbol* s = IL_WordPtr<DictSymbol>(value, IL_WORD_SYMBOL);
            if (s && Sym_Kind(s) == KIND_FUNCTION)
                return address(s);
        }
        if (kind != IL_CONST)
            LOGICAL_ERROR(1, "an initializer of the back end's own holds an unknown value");
        const Csym* c = IL_WordPtr<Csym>(value, IL_WORD_SYMBOL);
        if (!c)
            LOGICAL_ERROR(1, "an initializer of the back end's own holds a constant without value");
        if (Csym_Type(c) == ATTR_KIND_STRING) {
            InitItem* t = InitData_NewItem(INIT_CORE_STRING);
            t->length = (uint16_t)c->ByteSize;
            t->bytes = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(c->ConstValue));
            append(t);
            return c->ByteSize;
        }
        uint16_t type;
        switch (Csym_AttrCode(c)) {
        case ATTR_SIGNED_INT_1: type = 0; break;
        case ATTR_UNSIGNED_INT_1: type = 1; break;
        case ATTR_SIGNED_INT_2: type = 2; break;
        case ATTR_UNSIGNED_INT_2: type = 3; break;
        case ATTR_SIGNED_INT_4: type = 4; break;
        case ATTR_UNSIGNED_INT_4:
        case ATTR_POINTER: type = 5; break;
        case ATTR_SIGNED_INT_8: type = 8; break;
        case ATTR_UNSIGNED_INT_8: type = 9; break;
        case ATTR_FLOAT_4: type = 34; break;
        case ATTR_FLOAT_8: type = 36; break;
        default: LOGICAL_ERROR(1, "an initializer of the back end's own holds a constant of an unknown type");
        }
        InitItem* v = InitData_NewItem(type);
        v->width = (uint8_t)InitData_CoreTypeSize(type);
        v->value[0] = Csym_Low(c);
        v->value[1] = v->width == 8 ? Csym_High(c) : 0;
        append(v);
        return v->width;
    }
};

bool needs_record(const DictSymbol* s)
{
    return Sym_Kind(s) == KIND_OBJECT && Sym_Is(s, TI_IS_COMPILER_GENERATED) && Sym_Is(s, TI_HAS_INIT_VALUE) &&
           s->Init_IL_Tree && !SymtDict_FindByDict(s->dict_no, SYMT_KIND_SYMBOL);
}

} // namespace

void InitData_AddCompilerValues(void)
{
    bool any = false;
    for (DictSymbol* s = Dict_FirstSymbol; s && !any; s = s->next_dict)
        any = needs_record(s);
    if (!any)
        return;
    Builder b(SymtDict_HighestNumber() + 1);
    for (DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict)
        if (needs_record(s))
            b.add(s);
}
