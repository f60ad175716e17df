/*
 * Symbols, constants and array descriptors of the dictionary.  Records are
 * allocated cleared from the dictionary section, numbered in order of creation
 * and appended to their lists; nothing is ever freed one by one.
 */
#include "Dict/dict_mgr.h"

#include <cstring>

#include "Option/kx_option.h"
#include "cmn/bytes.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"

// Makes symbols and constants and finds equal constants again, so that repeated requests can share
// one record. A constant request goes through the hash tables or along a chain of the current
// unit; on a miss Dict_NewCsym makes the record, its value is stored and it is pushed on the
// chain. The state is global: the counters and list ends, Dict_CurrentUnit, which must be set
// before a constant is looked up, and the hash tables, which a driver can create, save and
// replace. Two parallel tables of memory sections grow by one entry with each call of
// Dict_BuildFunctionTable.
MemSection* DictMemSection;
DictSymbol* Dict_FirstSymbol;
DictSymbol* Dict_LastSymbol;
int32_t Dict_SymbolCounter;
Csym* Dict_FirstCsym;
Csym* Dict_LastCsym;
int32_t Dict_CsymCounter;
UnitDict* Dict_CurrentUnit;
int32_t MaxFncdfNo;
MemSection** IL_TreeMemTbl;
MemSection** BBlockMemTbl;
MemSection* intCsymHashMemSection;

namespace {

// Control must not come back from here: int_value_size, int_value_matches and Dict_WidenIntConst
// end in this call and have no value to return after it.
[[noreturn]] void dict_error(int line, const char* text)
{
    LogicalError(__FILE__, line, 1, text, nullptr);
}

/* The eight constant tables: family A then family B, each in the order signed 4,
 * unsigned 4, signed 8, unsigned 8. */
HashTable* csym_tables[8];

// The slot is the position within one family of four; -1 means that constants of the code are kept
// on the chain only. ATTR_UNSIGNED_INT_8 gives 3, hence csym_tables[3] in family A and
// csym_tables[7] in family B.
int hashed_slot(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_4: return 0;
    case ATTR_UNSIGNED_INT_4: return 1;
    case ATTR_SIGNED_INT_8: return 2;
    case ATTR_UNSIGNED_INT_8: return 3;
    default: return -1;
    }
}

// Testing one table is enough because the eight are set together and cleared together; a partly
// filled set would break the lookups.
bool tables_present() { return csym_tables[0] != nullptr; }

// For the 4-byte codes the caller's high word is ignored and derived from low instead, so a key
// made from a request equals the key made later from the stored record, whose Csym_High is 0. With
// low 0xFFFFFFFF the second key word is 0xFFFFFFFF for signed 4 and 0 for unsigned 4.
void key_of(int32_t code, uint32_t low, uint32_t high, uint32_t key[2])
{
    key[0] = low;
    if (code == ATTR_SIGNED_INT_4)
        key[1] = (int32_t)low < 0 ? 0xFFFFFFFFu : 0;
    else if (code == ATTR_UNSIGNED_INT_4)
        key[1] = 0;
    else
        key[1] = high;
}

// Rebuilds the key from the constant's own bytes and picks the table by family, 0 for A and 1 for
// B. The constant's code must be one of the four hashed ones; line is handed on so that the error
// names the calling wrapper.
HashTable* table_and_key(const Csym* c, uint32_t key[2], int family, int line)
{
    const int32_t code = Csym_AttrCode(c);
    const int slot = hashed_slot(code);
    if (slot < 0)
        dict_error(line, "ハッシュで管理していないCsymbolが指定された");
    key_of(code, Csym_Low(c), Csym_High(c), key);
    return csym_tables[family * 4 + slot];
}

// Overwrites c->Next, so the constant must not be on a chain already: pushing it a second time
// would cut off the records behind it or close the chain into a loop.
void push_int_chain(Csym* c)
{
    c->Next = Dict_CurrentUnit->int_csym_chain;
    Dict_CurrentUnit->int_csym_chain = c;
}

void check_int_chain_kind(const Csym* c, int line)
{
    const int32_t k = Csym_Type(c);
    if (k != ATTR_KIND_INTEGER && k != ATTR_KIND_FIXED && k != ATTR_KIND_ACCUM)
        dict_error(line, "2進整数チェイン中に2進数以外の属性が現われた");
}

int32_t int_value_size(int32_t code, int line)
{
    switch (code) {
    case ATTR_SIGNED_INT_1: case ATTR_UNSIGNED_INT_1: return 1;
    case ATTR_SIGNED_INT_2: case ATTR_UNSIGNED_INT_2: case ATTR_SIGNED_FIXED_2: return 2;
    case ATTR_SIGNED_INT_4: case ATTR_UNSIGNED_INT_4: case ATTR_SIGNED_FIXED_4: case ATTR_SIGNED_ACCUM_4: return 4;
    case ATTR_SIGNED_INT_8: case ATTR_UNSIGNED_INT_8: case ATTR_SIGNED_ACCUM_8: return 8;
    default: dict_error(line, "");
    }
}

// Writes the value low byte first, whatever the host's byte order, and cuts it to the record's
// size. For a 2-byte constant, low 0xFFFFFFFE is stored as FE FF and the high word is dropped.
void store_value(Csym* c, uint32_t low, uint32_t high)
{
    unsigned char bytes[8];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = (unsigned char)(low >> (8 * i));
        bytes[4 + i] = (unsigned char)(high >> (8 * i));
    }
    std::memcpy(c->ConstValue, bytes, c->ByteSize < 8 ? c->ByteSize : 8);
}

/* Does an integer constant of the chain hold the value under the code's width? */
bool int_value_matches(const Csym* c, int32_t code, uint32_t low, uint32_t high, int line)
{
    // Narrow codes compare only the bytes that were stored. Csym_Low fills with zeros, so a stored
    // 1-byte -2 reads back as 0xFE while the request carries 0xFFFFFFFE; without the mask the two
    // would never match.
    switch (code) {
    case ATTR_SIGNED_INT_1: case ATTR_UNSIGNED_INT_1:
        return (Csym_Low(c) & 0xFF) == (low & 0xFF);
    case ATTR_SIGNED_INT_2: case ATTR_UNSIGNED_INT_2: case ATTR_SIGNED_FIXED_2:
        return (Csym_Low(c) & 0xFFFF) == (low & 0xFFFF);
    case ATTR_POINTER:
        if (c->BaseSymbol)
            return false;
        if (PointerSize == 4)
            return Csym_Low(c) == low;
        return Csym_Low(c) == low && Csym_High(c) == high;
    case ATTR_SIGNED_FIXED_4: case ATTR_SIGNED_ACCUM_4:
        return high == 0 && Csym_Low(c) == low;
    case ATTR_SIGNED_ACCUM_8:
        return Csym_Low(c) == low && Csym_High(c) == high;
    default:
        dict_error(line, "");
    }
}

// A shallow copy: the name, array descriptor and member list are shared with the template until
// the caller replaces them. Links and per-symbol data are cleared so that the new symbol does not
// appear in the template's lists.
void copy_symbol_fields(DictSymbol* s, const DictSymbol* templ)
{
    // The structure assignment below overwrites the number already given to the new symbol, so it
    // is saved here and put back at the end.
    const int32_t no = s->dict_no;
    *s = *templ;
    s->Next = nullptr;
    s->Parent = nullptr;
    // Clearing this link is right only while s is the last symbol of the dictionary list, as it is
    // when Dict_NewSymbol calls.
    s->next_dict = nullptr;
    s->OptInfo = nullptr;
    /* the allocation information belongs to the symbol it was made for */
    s->DebugInfo = nullptr;
    s->dict_no = no;
}

} // namespace

void Sym_SetClassDeep(DictSymbol* symbol, int32_t storage_class)
{
    Sym_SetClass(symbol, storage_class);
    // The kind has to be tested before the members are walked, because DefinedSymbol and
    // MemberList share one union: for a defined name the field is not a member list.
    if (Sym_Kind(symbol) == KIND_DEFINED)
        symbol->DefinedSymbol = nullptr;
    else if ((symbol->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)) != 0)
        for (DictSymbol* m = symbol->MemberList; m; m = m->Next)
            Sym_SetClassDeep(m, storage_class);
}

bool Sym_IsPacked1(const DictSymbol* s)
{
    // Climbs through Parent only while the symbol is a structure or union member. A null parent
    // ends the climb with false, and the depth limit ends it even if the parent links form a loop.
    for (int depth = 0; s && depth < 64; ++depth) {
        if (Sym_PackValue(s) == 1)
            return true;
        if (!(Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER)))
            return false;
        s = s->Parent;
    }
    return false;
}

// Constants shorter than four bytes are filled with zeros, not sign-extended: a 2-byte -1 gives
// 0x0000FFFF. Callers that need the sign must extend it themselves.
uint32_t Csym_Low(const Csym* c)
{
    unsigned char b[4] = {0, 0, 0, 0};
    std::memcpy(b, c->ConstValue, c->ByteSize < 4 ? c->ByteSize : 4);
    return Bytes_Get32(b);
}

uint32_t Csym_High(const Csym* c)
{
    if (c->ByteSize <= 4)
        return 0;
    unsigned char b[4] = {0, 0, 0, 0};
    std::memcpy(b, c->ConstValue + 4, c->ByteSize < 8 ? c->ByteSize - 4 : 4);
    return Bytes_Get32(b);
}

// Only forgets the pointers and restarts the numbering; no section is deleted here. With the
// tables cleared, tables_present is false until a new set is made or installed.
void Dict_ResetState(void)
{
    Dict_FirstSymbol = Dict_LastSymbol = nullptr;
    Dict_SymbolCounter = 0;
    Dict_FirstCsym = Dict_LastCsym = nullptr;
    Dict_CsymCounter = 0;
    Dict_CurrentUnit = nullptr;
    MaxFncdfNo = 0;
    IL_TreeMemTbl = nullptr;
    BBlockMemTbl = nullptr;
    for (HashTable*& t : csym_tables)
        t = nullptr;
}

DictIdent* Dict_NewIdent(const char* name)
{
    const size_t n = std::strlen(name);
    // sizeof(DictIdent) already counts one character of text, which leaves room for the
    // terminating null copied below; length does not count that null.
    DictIdent* id = static_cast<DictIdent*>(AllocSectionMemZero(DictMemSection, (int32_t)(sizeof(DictIdent) + n)));
    id->length = (int32_t)n;
    std::memcpy(id->text, name, n + 1);
    return id;
}

// The template must not be null; a zeroed one gives a blank symbol. Numbers start at 1 after a
// reset, because the counter is raised before use.
DictSymbol* Dict_NewSymbol(const DictSymbol* templ)
{
    DictSymbol* s = static_cast<DictSymbol*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(DictSymbol)));
    s->dict_no = ++Dict_SymbolCounter;
    if (Dict_LastSymbol)
        Dict_LastSymbol->next_dict = s;
    else
        Dict_FirstSymbol = s;
    Dict_LastSymbol = s;
    copy_symbol_fields(s, templ);
    return s;
}

// Steps back from the Attribute field to the symbol that holds it, so the address must be that of
// a DictSymbol's Attribute. The Attribute of a Csym would lead to unrelated memory; Dict_GetAttr
// serves for both records.
TypePair Dict_GetSymbolType(const uint32_t* attribute_field)
{
    const DictSymbol* s = reinterpret_cast<const DictSymbol*>(reinterpret_cast<const char*>(attribute_field) -
                                                              offsetof(DictSymbol, Attribute));
    TypePair t;
    t.Attribute = s->Attribute;
    uint32_t code = s->TypeInfo & TYPECODE_KIND_MASK;
    if (s->TypeInfo & TI_IS_VOLATILE_QUALIFIED) code |= TYPECODE_IS_VOLATILE;
    if (s->TypeInfo & TI_IS_CONST_QUALIFIED) code |= TYPECODE_IS_CONSTANT;
    if (s->TypeInfo & TI_IS_ARRAY) code |= TYPECODE_IS_ARRAY;
    const int32_t dt = Sym_DeclaredType(s);
    // An array pointer whose total length is adjustable is not reported as a pointer.
    if (dt == DT_POINTER || (dt == DT_ARRAY_POINTER && !(s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH)))
        code |= TYPECODE_IS_POINTER;
    if (s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)) code |= TYPECODE_IS_STRUCTURE;
    // Moves the four DSP qualifier bits from bits 20-23 of ExtraFlags to bits 13-16 of the type
    // code; Dict_SetSymbolType moves them back.
    code |= ((s->ExtraFlags >> EF_DSP_SHIFT) & 0xF) << 13;
    t.TypeCode = code;
    return t;
}

// Takes the same kind of address as Dict_GetSymbolType. Flags absent from t are cleared, not left
// as they were.
void Dict_SetSymbolType(uint32_t* attribute_field, TypePair t)
{
    DictSymbol* s = reinterpret_cast<DictSymbol*>(reinterpret_cast<char*>(attribute_field) -
                                                  offsetof(DictSymbol, Attribute));
    s->Attribute = t.Attribute;
    Sym_SetType(s, (int32_t)(t.TypeCode & TYPECODE_KIND_MASK));
    auto set = [&](uint32_t flag, bool on) { s->TypeInfo = on ? (s->TypeInfo | flag) : (s->TypeInfo & ~flag); };
    set(TI_IS_VOLATILE_QUALIFIED, t.TypeCode & TYPECODE_IS_VOLATILE);
    set(TI_IS_CONST_QUALIFIED, t.TypeCode & TYPECODE_IS_CONSTANT);
    set(TI_IS_ARRAY, t.TypeCode & TYPECODE_IS_ARRAY);
    // The declared type is replaced in either case: pointer and array bits together give
    // DT_ARRAY_POINTER, pointer alone gives DT_POINTER, and without the pointer bit an earlier
    // value such as DT_INDEX becomes DT_OTHER.
    if (t.TypeCode & TYPECODE_IS_POINTER)
        Sym_SetDeclaredType(s, (t.TypeCode & TYPECODE_IS_ARRAY) ? DT_ARRAY_POINTER : DT_POINTER);
    else
        Sym_SetDeclaredType(s, DT_OTHER);
    set(TI_IS_STRUCT, t.TypeCode & TYPECODE_IS_STRUCTURE);
    set(TI_IS_UNION, t.TypeCode & TYPECODE_IS_STRUCTURE);
    s->ExtraFlags = (s->ExtraFlags & ~(0xFu << EF_DSP_SHIFT)) | (((t.TypeCode >> 13) & 0xF) << EF_DSP_SHIFT);
}

// Relies on the type word lying directly after the attribute word, which holds in both DictSymbol
// and Csym. Qualifier and structure bits are left out of the result.
TypePair Dict_GetAttr(const uint32_t* attribute_field)
{
    TypePair t;
    t.Attribute = attribute_field[0];
    t.TypeCode = attribute_field[1] & TYPECODE_KIND_MASK;
    return t;
}

void Dict_SetAttr(uint32_t* attribute_field, uint32_t attribute, uint32_t type_code)
{
    attribute_field[0] = attribute;
    // Only the type bits change; the kind, class and flags in the rest of the word are kept.
    attribute_field[1] = (attribute_field[1] & ~(uint32_t)TYPECODE_KIND_MASK) | (type_code & TYPECODE_KIND_MASK);
}

// Makes a free-standing automatic symbol from old, which may itself be a member. An aggregate gets
// its own copies of its members, so changing them leaves the old ones alone.
DictSymbol* Dict_CopySymbol(const DictSymbol* old)
{
    DictSymbol* s = Dict_NewSymbol(old);
    s->Next = nullptr;
    s->Parent = nullptr;
    s->Location = 0;
    Sym_SetClass(s, CLASS_AUTO);
    s->TypeInfo &= ~(uint32_t)(TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER);
    if (s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)) {
        // Member locations are rebased when the copied aggregate was itself a member: for one at 8
        // holding a member at 12, the copy starts at 0 and its member lies at 4.
        const bool member = old->TypeInfo & (TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER);
        Dict_CopyMemberList(s, old, member ? old->Location : 0);
    }
    return s;
}

void Dict_CopyMemberList(DictSymbol* new_aggregate, const DictSymbol* old_aggregate, int32_t base_offset)
{
    // The list copied from the old aggregate is still shared at this point; it is dropped before
    // new members are linked in, and an aggregate without members ends with an empty list.
    new_aggregate->MemberList = nullptr;
    DictSymbol* prev = nullptr;
    for (const DictSymbol* m = old_aggregate->MemberList; m; m = m->Next) {
        DictSymbol* c = Dict_NewSymbol(m);
        if (prev)
            prev->Next = c;
        else
            new_aggregate->MemberList = c;
        prev = c;
        c->Parent = new_aggregate;
        c->Location = m->Location - base_offset;
        Sym_SetClass(c, CLASS_AUTO);
        // Nested members take the same base offset, not one relative to c, since their locations
        // are counted from the same origin as those of the level above.
        if (c->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION))
            Dict_CopyMemberList(c, m, base_offset);
    }
}

// The caller fills in the value and puts the record on a unit chain or in a table; here it joins
// only the list of all constants. The value bytes start as zero.
Csym* Dict_NewCsym(int32_t code, int32_t byte_size)
{
    const int32_t fixed = (int32_t)offsetof(Csym, ConstValue);
    // At least eight value bytes are reserved, however small the constant; a 20-byte one gets
    // exactly 20.
    const int32_t value_room = byte_size > 8 ? byte_size : 8;
    Csym* c = static_cast<Csym*>(AllocSectionMemZero(DictMemSection, fixed + value_room));
    c->csym_no = ++Dict_CsymCounter;
    if (Dict_LastCsym)
        Dict_LastCsym->next_csym = c;
    else
        Dict_FirstCsym = c;
    Dict_LastCsym = c;
    c->ByteSize = byte_size;
    uint32_t attribute = 0;
    const int32_t kind = Attr_FromAttrCode(&attribute, code);
    c->Attribute = attribute;
    c->TypeWord = (c->TypeWord & ~0x1FFu) | ((uint32_t)kind & 0x1F); /* Kind CONST_VALUE */
    return c;
}

// The returned record is shared by later requests for the same code and value, so changing its
// value would change every use and leave its hash key wrong.
Csym* Dict_LookupIntConst(int32_t code, uint32_t low, uint32_t high)
{
    const int slot = hashed_slot(code);
    uint32_t key[2];
    if (slot >= 0 && tables_present()) {
        key_of(code, low, high, key);
        if (Csym* c = reinterpret_cast<Csym*>(PairHashLookup(csym_tables[slot], key[0], key[1])))
            return c;
        if (Csym* c = reinterpret_cast<Csym*>(PairHashLookup(csym_tables[4 + slot], key[0], key[1]))) {
            // A constant found only in family B is put on the current unit's chain and moved to
            // family A, so the next request finds it in the first table. It must not be on the
            // chain at this point.
            push_int_chain(c);
            Dict_MoveCsymHash(c);
            return c;
        }
    } else if (slot < 0) {
        for (Csym* c = Dict_CurrentUnit->int_csym_chain; c; c = c->Next) {
            check_int_chain_kind(c, __LINE__);
            if (Csym_AttrCode(c) == code && int_value_matches(c, code, low, high, __LINE__))
                return c;
        }
    }
    Csym* c = Dict_NewCsym(code, int_value_size(code, __LINE__));
    store_value(c, low, high);
    push_int_chain(c);
    if (slot >= 0 && tables_present()) {
        key_of(code, low, high, key);
        PairHashInsert(csym_tables[slot], key[0], key[1], reinterpret_cast<HashWord>(c));
    }
    return c;
}

// The code must lie in the run from ATTR_FLOAT_4 to ATTR_COMPLEX_32, because its distance from the
// first indexes the size table.
Csym* Dict_LookupFloatConst(int32_t code, double value)
{
    if (code < ATTR_FLOAT_4 || code > ATTR_COMPLEX_32)
        dict_error(__LINE__, "");
    /* The value in the code's format: single precision for codes 9 and 12, the
     * double's bytes otherwise; imaginary parts and the tail of a 16-byte float are zero. */
    unsigned char want[32] = {0};
    int32_t size = 0, part = 0;
    const bool single = code == ATTR_FLOAT_4 || code == ATTR_COMPLEX_8;
    if (single) {
        const float f = (float)value;
        std::memcpy(want, &f, 4);
        part = 4;
    } else {
        std::memcpy(want, &value, 8);
        part = 8;
    }
    static const int32_t sizes[] = {4, 8, 16, 8, 16, 32};
    size = sizes[code - ATTR_FLOAT_4];
    /* a complex constant is compared whole, both parts: a 32-byte one holds
     * its imaginary part at byte 16, beyond twice the double */
    const int32_t compare = (code == ATTR_FLOAT_8 || code == ATTR_FLOAT_16) ? 8 : (code == ATTR_FLOAT_4 ? 4 : size);
    for (Csym* c = Dict_CurrentUnit->float_csym_chain; c; c = c->Next) {
        const int32_t k = Csym_Type(c);
        if (k != ATTR_KIND_FLOAT && k != ATTR_KIND_COMPLEX)
            dict_error(__LINE__, "浮動小数点数チェイン中に浮動小数点数以外の属性が現われた");
        // Bytes are compared, not numbers, so 0.0 and -0.0 stay separate constants and a NaN can
        // match one with the same bits.
        if (Csym_AttrCode(c) == code && c->ByteSize >= compare && std::memcmp(c->ConstValue, want, compare) == 0)
            return c;
    }
    Csym* c = Dict_NewCsym(code, size);
    // Only the real part is written; for an 8-byte complex 1.5 that is four bytes, and the other
    // four keep the zeros of the cleared record.
    std::memcpy(c->ConstValue, want, part);
    c->Next = Dict_CurrentUnit->float_csym_chain;
    Dict_CurrentUnit->float_csym_chain = c;
    return c;
}

// Finds or makes the constant for symbol plus offset. The new record goes on the chain but not
// into the hash tables, whose key holds only the number: otherwise a plain request for 16 could
// get the constant for symbol plus 16.
Csym* Dict_LookupIntConstAlt(DictSymbol* symbol, int32_t offset)
{
    for (Csym* c = Dict_CurrentUnit->int_csym_chain; c; c = c->Next) {
        check_int_chain_kind(c, __LINE__);
        if (Csym_AttrCode(c) == ATTR_UNSIGNED_INT_4 && c->BaseSymbol == symbol && Csym_Low(c) == (uint32_t)offset)
            return c;
    }
    Csym* c = Dict_NewCsym(ATTR_UNSIGNED_INT_4, 4);
    c->BaseSymbol = symbol;
    store_value(c, (uint32_t)offset, 0);
    push_int_chain(c);
    return c;
}

// Keeps the numeric value: 0xFFFFFFFE gets the high word 0xFFFFFFFF when signed, for -2, and 0
// when unsigned. The argument stays unchanged, and codes other than the two 4-byte ones are an
// error.
Csym* Dict_WidenIntConst(const Csym* c)
{
    const int32_t code = Csym_AttrCode(c);
    const uint32_t low = Csym_Low(c);
    if (code == ATTR_SIGNED_INT_4)
        return Dict_LookupIntConst(ATTR_SIGNED_INT_8, low, (int32_t)low < 0 ? 0xFFFFFFFFu : 0);
    if (code == ATTR_UNSIGNED_INT_4)
        return Dict_LookupIntConst(ATTR_UNSIGNED_INT_8, low, 0);
    dict_error(__LINE__, "属性がおかしい");
}

// dest must already have room for src->NumOfDims entries. Bounds and counts may be numbers or
// symbol pointers, so the flag bits that tell which are copied along with them; other flag bits of
// dest are kept.
void Dict_CopyType(ArrayDict* dest, const ArrayDict* src)
{
    dest->ArrayDescriptorSymbol = src->ArrayDescriptorSymbol;
    dest->Flags = (dest->Flags & ~3u) | (src->Flags & 3u);
    dest->RelativeVirtualOrigin = src->RelativeVirtualOrigin;
    dest->TotalNumOfElems = src->TotalNumOfElems;
    dest->NumOfDims = src->NumOfDims;
    for (int32_t i = 0; i < src->NumOfDims; ++i) {
        ArrayDimension& d = dest->Dims[i];
        const ArrayDimension& s = src->Dims[i];
        d.Flags = (d.Flags & ~7u) | (s.Flags & 7u);
        d.Multiplier = s.Multiplier;
        d.UpperBound = s.UpperBound;
        d.LowerBound = s.LowerBound;
        d.ExtentSize = s.ExtentSize;
    }
}

// Adds an entry to both tables and returns its index. With MaxFncdfNo at 2, entries 0 and 1 are
// copied, the new sections go to entry 2, and 2 is returned. The arrays are replaced, so a pointer
// kept to an old one misses the new entry.
int32_t Dict_BuildFunctionTable(void)
{
    /* The tables come from the run's section; the interprocedural framework keeps
     * its own per-unit copies and installs them when it maps a unit. */
    MemSection* from = BackMainMemSection;
    const int32_t n = MaxFncdfNo + 1;
    auto* trees = static_cast<MemSection**>(AllocSectionMemZero(from, (int32_t)(n * sizeof(MemSection*))));
    auto* blocks = static_cast<MemSection**>(AllocSectionMemZero(from, (int32_t)(n * sizeof(MemSection*))));
    for (int32_t i = 0; i < MaxFncdfNo; ++i) {
        trees[i] = IL_TreeMemTbl[i];
        blocks[i] = BBlockMemTbl[i];
    }
    // The larger tables must be installed before the sections are created, because
    // CreateMemSection is given the address of the new slot in them.
    IL_TreeMemTbl = trees;
    BBlockMemTbl = blocks;
    ++MaxFncdfNo;
    CreateMemSection(&IL_TreeMemTbl[MaxFncdfNo - 1], "&IL_TreeMemTbl[MaxFncdfNo-1]");
    CreateMemSection(&BBlockMemTbl[MaxFncdfNo - 1], "&BBlockMemTbl[MaxFncdfNo-1]");
    last_function = 0;
    return MaxFncdfNo - 1;
}

void Dict_InitCsymHash(void)
{
    CreateMemSection(&intCsymHashMemSection, "&intCsymHashMemSection");
    for (HashTable*& t : csym_tables)
        t = PairHashCreate(1000, intCsymHashMemSection);
}

void Dict_GetCsymTables(HashTable* tables[DICT_CSYM_TABLES])
{
    for (int i = 0; i < DICT_CSYM_TABLES; ++i)
        tables[i] = csym_tables[i];
}

// Replaces all eight pointers without destroying the old tables; a driver that needs those again
// has to save them with Dict_GetCsymTables first.
void Dict_SetCsymTables(HashTable* const tables[DICT_CSYM_TABLES])
{
    for (int i = 0; i < DICT_CSYM_TABLES; ++i)
        csym_tables[i] = tables ? tables[i] : nullptr;
}

void Dict_NewCsymTables(MemSection* section)
{
    for (HashTable*& t : csym_tables)
        t = PairHashCreate(1000, section);
}

void Dict_TermCsymHash(void)
{
    for (int i = 0; i < 4; ++i)
        HashDestroy(csym_tables[i]);
    for (HashTable*& t : csym_tables)
        t = nullptr;
    DeleteMemSection(intCsymHashMemSection);
    intCsymHashMemSection = nullptr;
}

HashTable* Dict_CsymHashKey(const Csym* c, uint32_t key[2])
{
    return table_and_key(c, key, 0, __LINE__);
}

HashTable* Dict_CsymHashKeyAlt(const Csym* c, uint32_t key[2])
{
    return table_and_key(c, key, 1, __LINE__);
}

// Moves the constant from family A to family B; a later lookup of its value brings it back. If
// family A holds nothing or a different record under that key, nothing changes, so an equal
// constant is not pushed out.
void Dict_RehashCsym(Csym* c)
{
    uint32_t key[2];
    HashTable* a = Dict_CsymHashKey(c, key);
    if (reinterpret_cast<Csym*>(PairHashLookup(a, key[0], key[1])) != c)
        return;
    PairHashRemove(a, key[0], key[1]);
    HashTable* b = Dict_CsymHashKeyAlt(c, key);
    PairHashInsert(b, key[0], key[1], reinterpret_cast<HashWord>(c));
}

// The reverse of Dict_RehashCsym, but without its identity test: the caller must know that family
// B holds c under this key.
void Dict_MoveCsymHash(Csym* c)
{
    uint32_t key[2];
    HashTable* a = Dict_CsymHashKey(c, key);
    HashTable* b = Dict_CsymHashKeyAlt(c, key);
    PairHashInsert(a, key[0], key[1], reinterpret_cast<HashWord>(c));
    PairHashRemove(b, key[0], key[1]);
}

// Asks for this very record in family A; an equal constant under the same key, or c itself in
// family B, gives 0.
int Dict_IsCsymHashed(const Csym* c)
{
    uint32_t key[2];
    HashTable* a = Dict_CsymHashKey(c, key);
    return reinterpret_cast<const Csym*>(PairHashLookup(a, key[0], key[1])) == c ? 1 : 0;
}

// Looks for the value, not the record, so the result may be another constant of the same code and
// value. Family A goes first, nothing is moved between the families, and the result is null when
// neither has it.
Csym* Dict_FindCsym(const Csym* c)
{
    uint32_t key[2];
    HashTable* a = Dict_CsymHashKey(c, key);
    if (Csym* found = reinterpret_cast<Csym*>(PairHashLookup(a, key[0], key[1])))
        return found;
    HashTable* b = Dict_CsymHashKeyAlt(c, key);
    return reinterpret_cast<Csym*>(PairHashLookup(b, key[0], key[1]));
}
