/* A dictionary of hand-made symbols for the storage-allocation tests, with the
 * target mode chosen per test. */
#pragma once
#include <string>

#include "BBlock/tests/ir_fixture.h"
#include "Storage/array_base_commonning.h"
#include "Storage/location.h"

/* Gives each test a known target, empty section counters and a fresh frame, and supplies helpers
   that build symbols and link them into lists. The target option borrows the buffer of the target
   string, so the two have to change together, which use_target does. Symbols come zeroed from the
   dictionary's memory section and are not freed one by one. TearDown puts the shared options back,
   since they are globals that the next test would otherwise inherit. */
struct StorageFixture : IrFixture {
    std::string target = "PPC";
    void SetUp() override
    {
        IrFixture::SetUp();
        /* Set before Loc_InitFrame, so that the frame is started with a target already chosen. */
        opt_storage_target = target.data();
        func.AutoAreaSize = 0;
        Loc_InitFrame(0);
        /* Relies on the section kinds being numbered without a break from SK_DATA to
           SK_TLOCAL_BSS. SK_STACK is skipped because it has no case in reset_counter and would
           fall into the literal reset. */
        for (int k = SK_DATA; k <= SK_TLOCAL_BSS; ++k)
            if (k != SK_STACK)
                reset_counter(k);
        Base_Init();
    }
    void TearDown() override
    {
        Base_Term();
        /* the frame's counter back at the start of a frame, for the tests after
         * this one (the allocator's frame slots follow it) */
        target = "PPC";
        opt_storage_target = target.data();
        opt_storage_mode64bit = 0;
        Loc_InitFrame(0);
        /* The string dies with the fixture, so the option must not keep pointing into it. */
        opt_storage_target = nullptr;
        opt_storage_mode64bit = opt_storage_compati_aix_stack_layout = 0;
        opt_storage_array_boundary = opt_storage_min_array_size_to_pad = 0;
        opt_storage_sort_symbol = 1;
        opt_storage_kx_autolocation = 0;
        opt_back_kx_cpu = 0;
        IrFixture::TearDown();
    }
    void use_target(const char* t)
    {
        target = t;
        /* Assigning to a string may move its buffer, so the pointer is taken again after each
           change. */
        opt_storage_target = target.data();
    }
    static void reset_counter(int k)
    {
        switch (k) {
        case SK_DATA: Loc_ResetData(); break;
        case SK_SHORT_DATA: Loc_ResetShortData(); break;
        case SK_SHORT_BSS: Loc_ResetShortBss(); break;
        case SK_BSS: Loc_ResetBss(); break;
        case SK_TLOCAL_BSS: Loc_ResetTaskLocalBss(); break;
        default: Loc_ResetLiterals(); break;
        }
    }
    /* A variable of a class, attribute kind, byte size and boundary. */
    static DictSymbol* var(const char* name, int32_t cls, int32_t size, uint8_t boundary,
                           int32_t attr_kind = ATTR_KIND_INTEGER, int32_t kind = KIND_OBJECT)
    {
        auto* s = static_cast<DictSymbol*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(DictSymbol)));
        s->Ident = Dict_NewIdent(name);
        Sym_SetClass(s, cls);
        Sym_SetKind(s, kind);
        Sym_SetType(s, attr_kind);
        /* The attribute has one byte for the size, so -1 is stored there as 0xFF and 256 would
           become 0. ByteOrBitSize keeps the full value. */
        s->Attribute = (uint32_t)(size & 0xFF) << ATTRIB_BYTE_SIZE_SHIFT;
        s->ByteOrBitSize = size;
        s->Boundary = boundary;
        /* Matches the number that StaticTest gives to func. */
        s->FuncNo = 1;
        return s;
    }
    static DictSymbol* param(const char* name, int32_t size, int32_t attr_kind = ATTR_KIND_INTEGER,
                             bool by_value = true)
    {
        /* The boundary is the size capped at 4: a 2-byte parameter gets 2, an 8-byte one gets 4. */
        DictSymbol* p = var(name, CLASS_AUTO, size, (uint8_t)(size > 4 ? 4 : size), attr_kind, KIND_PARAMETER);
        if (by_value)
            p->SymbolFlags |= SF_IS_PASSED_BY_VALUE;
        return p;
    }
    /* Links the symbols in the order given and returns the first, or null for an empty list. Next
       of the last symbol is left as it is, so that symbol must not still be linked to another one. */
    static DictSymbol* chain(std::initializer_list<DictSymbol*> symbols)
    {
        DictSymbol* head = nullptr;
        DictSymbol* tail = nullptr;
        for (DictSymbol* s : symbols) {
            (tail ? tail->Next : head) = s;
            tail = s;
        }
        return head;
    }
    static std::vector<std::string> names(const DictSymbol* first)
    {
        std::vector<std::string> v;
        for (const DictSymbol* s = first; s; s = s->Next)
            v.emplace_back(s->Ident->text, (size_t)s->Ident->length);
        return v;
    }
    void set_params(std::initializer_list<DictSymbol*> params)
    {
        func.NumOfParams = (int32_t)params.size();
        /* One zeroed slot more than needed, so the array ends with a null pointer and is not empty
           even without parameters. */
        func.DefParams = static_cast<DictSymbol**>(
            AllocSectionMemZero(DictMemSection, (int32_t)(sizeof(DictSymbol*) * (params.size() + 1))));
        int i = 0;
        for (DictSymbol* p : params)
            func.DefParams[i++] = p;
    }
};
