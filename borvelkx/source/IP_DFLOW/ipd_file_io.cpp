/*
 * Record primitives of the summary streams.
 */
#include "IP_DFLOW/ipd_file_io.h"

#include <cstring>
#include <string>

#include "BackMain/logical_error.h"
#include "IP_DFLOW/ipd_alias.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"

namespace {

// Turns interprocedural variables, aliases and values into a flat byte stream and back; each write
// routine has a read routine that takes the same fields in the same order. Pointers cross as
// numbers: writing an object block numbers its variables through IPD_Order_Objects, and whatever
// is written after it names a variable by that LocalNo. Reading the block gives an IPD_BlockMap,
// which the other readers need to turn numbers back into pointers, so the block comes first in
// both directions. Texts and array shapes being read are built in this section. A count, number or
// marker that fails its check ends in a logical error.
MemSection* ipd_File_IO_Mem;

// Being noreturn, it lets callers use a checked value on the next line without an else branch.
[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_file_io", line, 1, text, nullptr); }

void put_u8(IPAnalyzeInfo* item, uint32_t v) { FW_Put_IPA_Info_Buffer_As_Integer(item, 1, v & 0xFF); }
void put_i32(IPAnalyzeInfo* item, int32_t v) { FW_Put_IPA_Info_Buffer_As_Integer(item, 4, static_cast<uint32_t>(v)); }
void put_raw(IPAnalyzeInfo* item, const void* p, int32_t n) { FW_Put_IPAnalyzeInfo_Buffer(item, n, p); }
// The length goes first and no terminator follows: "ab" becomes the i32 2 and two bytes. An empty
// text is the length 0 alone, which leaves -1 free for callers that have no text to give.
void put_str(IPAnalyzeInfo* item, const char* text)
{
    auto n = static_cast<int32_t>(std::strlen(text));
    put_i32(item, n);
    if (n > 0) put_raw(item, text, n);
}
// A null variable and one outside the current block both come out as -1, since ordering a block
// first resets every LocalNo to -1. The number holds only until another block is ordered or read,
// as both overwrite LocalNo.
void put_ref(IPAnalyzeInfo* item, const IP_Object* o) { put_i32(item, o ? o->LocalNo : -1); }

uint32_t get_u8(IPAnalyzeInfo* item) { return FW_Get_IPAnalyzeInfo_Buffer_As_Integer(item, 1); }
int32_t get_i32(IPAnalyzeInfo* item) { return static_cast<int32_t>(FW_Get_IPAnalyzeInfo_Buffer_As_Integer(item, 4)); }
void get_raw(IPAnalyzeInfo* item, void* p, int32_t n) { FW_Get_IPAnalyzeInfo_Buffer(item, n, p); }

/* a text of the given length, read into the name section */
char* get_text(IPAnalyzeInfo* item, int32_t n)
{
    IPD_Init_File_IO();
    // The section is zeroed and one byte longer than the text, so the result ends in a zero
    // although the stream carries none.
    auto* text = static_cast<char*>(AllocSectionMemZero(ipd_File_IO_Mem, n + 1));
    get_raw(item, text, n);
    return text;
}

IP_Object* entry_of(const IPD_BlockMap* map, int32_t n, const char* error)
{
    // Numbers start at 1: with a count of 3, both 0 and 4 are refused. A slot still null is
    // refused too, which catches a record that refers to a later one while the block is being
    // read.
    if (n < 1 || n > map->count || !map->entry[n]) fail(__LINE__, error);
    return map->entry[n];
}

// Any number below 1 means no variable, matching the -1 of put_ref; a number above the count is
// still an error.
IP_Object* ref_of(const IPD_BlockMap* map, int32_t n) { return n >= 1 ? entry_of(map, n, "変数が見つからない") : nullptr; }

CGCallSite* find_callsite(int32_t serial)
{
    // Walks the callsites on the callee edges of every call-graph node and returns the first with
    // this serial number, or null. The graph must therefore be in place before a value list that
    // names callsites is read.
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all)
        for (FW_Cell* e = n->callee_edges; e; e = e->next)
            for (FW_Cell* s = static_cast<CGEdge*>(e->value)->callsites; s; s = s->next)
                if (static_cast<CGCallSite*>(s->value)->serial_no == serial) return static_cast<CGCallSite*>(s->value);
    return nullptr;
}

void store_le32(unsigned char* p, uint32_t v)
{
    // Shifting makes the byte order independent of the host: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t load_le32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Records are kept in the queues as their addresses. A null record is in no queue.
bool in_queue(const IPD_Queue* q, const IP_Object* o) { return o && IPD_Queue_Contains(q, reinterpret_cast<uintptr_t>(o)); }

} // namespace

void IPD_Put_U8(IPAnalyzeInfo* item, uint32_t value) { put_u8(item, value); }
void IPD_Put_I32(IPAnalyzeInfo* item, int32_t value) { put_i32(item, value); }
uint32_t IPD_Get_U8(IPAnalyzeInfo* item) { return get_u8(item); }
int32_t IPD_Get_I32(IPAnalyzeInfo* item) { return get_i32(item); }
void IPD_Put_Ref(IPAnalyzeInfo* item, const IP_Object* object) { put_ref(item, object); }
IP_Object* IPD_Get_Ref(IPAnalyzeInfo* item, const IPD_BlockMap* map) { return ref_of(map, get_i32(item)); }

void IPD_Write_Const(IPAnalyzeInfo* item, const IPD_Const* constant)
{
    // Zeroed first, so that value bytes the constant does not fill are written as zeros and equal
    // constants give equal bytes.
    unsigned char bytes[80] = {};
    const Csym& c = constant->head;
    store_le32(bytes, c.Attribute);
    store_le32(bytes + 4, c.TypeWord);
    store_le32(bytes + 8, static_cast<uint32_t>(c.ByteSize));
    // The value area is measured from ConstValue to the end of IPD_Const, not of Csym. At most 68
    // bytes of it fit, being 80 less the three words of 12 bytes in front.
    size_t value_bytes = sizeof *constant - offsetof(Csym, ConstValue);
    std::memcpy(bytes + 12, c.ConstValue, value_bytes < 68 ? value_bytes : 68);
    put_raw(item, bytes, 80);
}

void IPD_Read_Const(IPAnalyzeInfo* item, IPD_Const* constant)
{
    unsigned char bytes[80];
    get_raw(item, bytes, 80);
    // Fields outside the 80 bytes are left zero, whatever the constant held before.
    std::memset(constant, 0, sizeof *constant);
    Csym& c = constant->head;
    c.Attribute = load_le32(bytes);
    c.TypeWord = load_le32(bytes + 4);
    c.ByteSize = static_cast<int32_t>(load_le32(bytes + 8));
    size_t value_bytes = sizeof *constant - offsetof(Csym, ConstValue);
    std::memcpy(c.ConstValue, bytes + 12, value_bytes < 68 ? value_bytes : 68);
}

void IPD_Init_File_IO(void)
{
    // Made on first use, so readers can call this before every allocation without an order of
    // set-up.
    if (!ipd_File_IO_Mem) CreateMemSection(&ipd_File_IO_Mem, "&ipd_File_IO_Mem");
}

void IPD_Flush_File_IO(void)
{
    // The section itself stays for later reads, but texts and shapes allocated in it before this
    // call must no longer be used.
    if (ipd_File_IO_Mem) FlushMemSection(ipd_File_IO_Mem);
}

// Numbers the list's variables from 1 so that a parent or base comes before each variable that
// refers to it, which lets the reader resolve references in one pass. With the list *p, p the
// first is put back because its base is waiting, p gets 1 and *p gets 2. The caller frees the
// queue returned.
IPD_Queue* IPD_Order_Objects(const IPD_List* list)
{
    IPD_Queue* pending = IPD_Queue_Create();
    for (const IPD_ListCell* c = list ? list->first : nullptr; c; c = c->next) IPD_Queue_Append(pending, c->key);
    // Clears the numbers of all records, not just those listed; otherwise one numbered for an
    // earlier summary would be written here as a reference to an unrelated variable.
    for (IP_Object* o = IPD_First_IP_Object(); o; o = o->Next) o->LocalNo = -1;
    IPD_Queue* result = IPD_Queue_Create();
    int32_t next = 1;
    int32_t stalled = 0;
    while (pending->count > 0) {
        auto* x = reinterpret_cast<IP_Object*>(IPD_Queue_Take(pending));
        bool defer = false;
        // A parent must be numbered already or still be waiting. One in neither queue is missing
        // from the list, and its child could never be placed.
        if (x->Key.Parent && !in_queue(result, x->Key.Parent)) {
            if (!in_queue(pending, x->Key.Parent)) fail(__LINE__, "親変数が含まれていない");
            defer = true;
        } else {
            int nc = x->Key.NameClass;
            if (nc < IPD_NAME_UNKNOWN || nc > IPD_NAME_SUBSCRIPT) fail(__LINE__, "変数名がおかしい");
            // For these classes Name holds the address of another variable, the base, which has to
            // come first just as a parent does.
            if (nc == IPD_NAME_INDIRECT || nc == IPD_NAME_ARRAY_CAST || nc == IPD_NAME_SUBSCRIPT) {
                auto* base = reinterpret_cast<IP_Object*>(x->Key.Name);
                if (!base) fail(__LINE__, "ベース変数が不明");
                if (!in_queue(result, base)) {
                    /* a base that is in neither queue would never come */
                    if (!in_queue(pending, base)) fail(__LINE__, "ベース変数が不明");
                    defer = true;
                }
            }
        }
        if (defer) {
            IPD_Queue_Append(pending, reinterpret_cast<uintptr_t>(x));
            // Counts deferrals since the last variable was placed. More of them than there are
            // waiting variables means a full round without progress: two records that are each
            // other's base pass at 1 and 2 and fail at 3.
            if (++stalled > pending->count) fail(__LINE__, "変数名がおかしい");
            continue;
        }
        stalled = 0;
        x->LocalNo = next++;
        IPD_Queue_Append(result, reinterpret_cast<uintptr_t>(x));
    }
    IPD_Queue_Free(pending);
    return result;
}

// The fields and their order must match IPD_Read_Object_Record exactly, as nothing in the stream
// names or measures them. Parent and base go out as numbers, so the record's block must have been
// ordered first.
void IPD_Write_Object_Record(IPAnalyzeInfo* item, const IP_Object* record)
{
    const IPD_ObjectKey& k = record->Key;
    if (k.File && k.Scope == IPD_SCOPE_PROGRAM) fail(__LINE__, "外部変数に所属ファイルが設定されている。");
    put_i32(item, k.Location);
    put_i32(item, k.Scope);
    put_i32(item, k.NameClass);
    put_ref(item, k.Parent);
    switch (k.NameClass) {
    case IPD_NAME_ID:
    case IPD_NAME_MEMBER:
        put_str(item, reinterpret_cast<const char*>(k.Name));
        break;
    case IPD_NAME_COMPGEN:
    case IPD_NAME_TEMP:
        // The name of these classes is a number, not a pointer, and crosses as 32 bits.
        put_i32(item, static_cast<int32_t>(static_cast<uint32_t>(k.Name)));
        break;
    case IPD_NAME_INDIRECT:
        put_ref(item, reinterpret_cast<const IP_Object*>(k.Name));
        // A missing member name becomes the length 0, which the reader turns back into null.
        put_str(item, k.MemberName ? k.MemberName : "");
        break;
    case IPD_NAME_ARRAY_CAST:
    case IPD_NAME_SUBSCRIPT:
        put_ref(item, reinterpret_cast<const IP_Object*>(k.Name));
        break;
    default:
        break;
    }
    // No file is written as -1 and a file without a name as 0; the reader takes both as no file.
    // The procedure below is handled the same way.
    if (k.File)
        put_str(item, k.File->cif_name ? k.File->cif_name : "");
    else
        put_i32(item, -1);
    if (k.Proc)
        put_str(item, k.Proc->name ? k.Proc->name : "");
    else
        put_i32(item, -1);
    unsigned char words[8];
    store_le32(words, k.Type);
    store_le32(words + 4, k.Attr);
    put_raw(item, words, 8);
    put_i32(item, k.Size);
    put_i32(item, k.Offset);
    put_i32(item, k.BitSize);
    put_i32(item, k.BitOffset);
    put_i32(item, k.HasArrayShape ? 1 : 0);
    if (k.HasArrayShape) {
        const IPD_ArrayShape* s = k.ArrayShape;
        // A flagged but missing shape is written with 0 dimensions, so the reader still finds the
        // count it expects.
        put_i32(item, s ? s->NumOfDims : 0);
        for (int i = 0; s && i < s->NumOfDims; ++i) {
            const IPD_ArrayShapeDim& d = s->Dims[i];
            // Each of the three flag bits takes an i32 of its own, so that a dimension is seven
            // i32s, or 28 bytes.
            put_i32(item, (d.Flags & 1) ? 1 : 0);
            put_i32(item, (d.Flags & 2) ? 1 : 0);
            put_i32(item, (d.Flags & 4) ? 1 : 0);
            put_i32(item, static_cast<int32_t>(d.Multiplier));
            put_i32(item, static_cast<int32_t>(d.UpperBound));
            put_i32(item, static_cast<int32_t>(d.LowerBound));
            put_i32(item, static_cast<int32_t>(d.Extent));
        }
    }
}

void IPD_Read_Object_Record(IPAnalyzeInfo* item, const IPD_BlockMap* map, IPD_ObjectKey* key)
{
    if (!map) fail(__LINE__, "ipo_map is NULL");
    // What the record does not carry, such as a parent or member name, thereby stays null; the
    // block reader passes in an uninitialised key.
    std::memset(key, 0, sizeof *key);
    key->Location = get_i32(item);
    key->Scope = get_i32(item);
    key->NameClass = get_i32(item);
    int32_t parent = get_i32(item);
    // The parent must already be in the map, which the writer's ordering ensures.
    if (parent >= 1) key->Parent = entry_of(map, parent, "親変数が不明");
    switch (key->NameClass) {
    case IPD_NAME_ID:
    case IPD_NAME_MEMBER: {
        int32_t n = get_i32(item);
        if (n <= 0) fail(__LINE__, "変数名がおかしい");
        key->Name = reinterpret_cast<uintptr_t>(IPD_Intern_String(get_text(item, n), n));
        break;
    }
    case IPD_NAME_COMPGEN:
    case IPD_NAME_TEMP:
        key->Name = static_cast<uintptr_t>(static_cast<uint32_t>(get_i32(item)));
        break;
    case IPD_NAME_INDIRECT: {
        // Unlike the parent, the base is compulsory here: -1 is an error, not an absent variable.
        key->Name = reinterpret_cast<uintptr_t>(entry_of(map, get_i32(item), "ポインタが不明"));
        int32_t n = get_i32(item);
        if (n > 0) key->MemberName = IPD_Intern_String(get_text(item, n), n);
        break;
    }
    case IPD_NAME_ARRAY_CAST:
    case IPD_NAME_SUBSCRIPT:
        key->Name = reinterpret_cast<uintptr_t>(entry_of(map, get_i32(item), "変数名がおかしい"));
        break;
    default:
        fail(__LINE__, "変数名がおかしい");
    }
    int32_t n = get_i32(item);
    if (n >= 1) {
        const char* text = get_text(item, n);
        // The file is not searched for, only compared with the current unit, so a record that
        // names a file can be read only while that unit is current. The procedure is checked
        // likewise against IPD_Current_Proc.
        if (!IPD_Current_Unit || !IPD_Current_Unit->cif_name || std::strcmp(text, IPD_Current_Unit->cif_name) != 0)
            fail(__LINE__, "所属ファイルが不明");
        key->File = IPD_Current_Unit;
    }
    n = get_i32(item);
    if (n >= 1) {
        const char* text = get_text(item, n);
        if (!IPD_Current_Proc || !IPD_Current_Proc->name || std::strcmp(text, IPD_Current_Proc->name) != 0)
            fail(__LINE__, "所属手続きが不明");
        key->Proc = IPD_Current_Proc;
    }
    unsigned char words[8];
    get_raw(item, words, 8);
    key->Type = load_le32(words);
    key->Attr = load_le32(words + 4);
    key->Size = get_i32(item);
    key->Offset = get_i32(item);
    key->BitSize = get_i32(item);
    key->BitOffset = get_i32(item);
    key->HasArrayShape = get_i32(item) ? 1 : 0;
    if (key->HasArrayShape) {
        int32_t dims = get_i32(item);
        // Bounds the count before it sizes the allocation below.
        if (dims < 0 || dims > 255) fail(__LINE__, "変数名がおかしい");
        IPD_Init_File_IO();
        auto* s = static_cast<IPD_ArrayShape*>(AllocSectionMemZero(
            ipd_File_IO_Mem, static_cast<int32_t>(sizeof(IPD_ArrayShape) + sizeof(IPD_ArrayShapeDim) * (dims + 1))));
        s->NumOfDims = dims;
        for (int i = 0; i < dims; ++i) {
            IPD_ArrayShapeDim& d = s->Dims[i];
            d.Flags = (get_i32(item) ? 1u : 0u) | (get_i32(item) ? 2u : 0u);
            d.Flags |= get_i32(item) ? 4u : 0u;
            d.Multiplier = get_i32(item);
            d.UpperBound = get_i32(item);
            d.LowerBound = get_i32(item);
            d.Extent = get_i32(item);
        }
        key->ArrayShape = IPD_Intern_Array_Shape(s);
    }
}

void IPD_Write_Object_List(IPAnalyzeInfo* item, const IPD_List* list)
{
    put_i32(item, list ? list->count : 0);
    for (const IPD_ListCell* c = list ? list->first : nullptr; c; c = c->next)
        put_ref(item, reinterpret_cast<const IP_Object*>(c->key));
}

// Adds to the list without emptying it, so reading into a filled list merges the two. A null
// reference is refused, unlike in alias and value records.
void IPD_Read_Object_List(IPAnalyzeInfo* item, IPD_List* list, const IPD_BlockMap* map)
{
    int32_t n = get_i32(item);
    if (n < 0) fail(__LINE__, "テーブル数が負");
    for (int32_t i = 0; i < n; ++i)
        IPD_List_Insert_Sorted(list, reinterpret_cast<uintptr_t>(entry_of(map, get_i32(item), "変数が見つからない")));
}

void IPD_Write_Alias_Record(IPAnalyzeInfo* item, const StaticAliasRec* r)
{
    put_ref(item, r->Object);
    put_ref(item, r->Target);
    put_i32(item, r->Offset);
    put_i32(item, r->Stride);
    // Only these three flag bits cross, each as 0 or 1; any other bit in Flags is not written.
    put_i32(item, (r->Flags & IPD_ALIAS_DEFINITE) ? 1 : 0);
    put_i32(item, (r->Flags & IPD_ALIAS_ANY_OFFSET) ? 1 : 0);
    put_i32(item, (r->Flags & IPD_ALIAS_ANY_STRIDE) ? 1 : 0);
}

StaticAliasRec* IPD_Read_Alias_Record(IPAnalyzeInfo* item, const IPD_BlockMap* map, MemSection* section)
{
    StaticAliasRec* r = IPD_New_Alias_Records(section, 1);
    r->Object = ref_of(map, get_i32(item));
    r->Target = ref_of(map, get_i32(item));
    r->Offset = get_i32(item);
    r->Stride = get_i32(item);
    if (get_i32(item)) r->Flags |= IPD_ALIAS_DEFINITE;
    if (get_i32(item)) r->Flags |= IPD_ALIAS_ANY_OFFSET;
    if (get_i32(item)) r->Flags |= IPD_ALIAS_ANY_STRIDE;
    return r;
}

void IPD_Write_Value_List(IPAnalyzeInfo* item, const IPD_Value* first)
{
    // The count goes ahead of the values because the reader allocates all of them at once.
    int32_t n = 0;
    for (const IPD_Value* v = first; v; v = v->Next) ++n;
    put_i32(item, n);
    for (const IPD_Value* v = first; v; v = v->Next) {
        put_ref(item, v->Object);
        put_i32(item, v->RelOp);
        put_i32(item, v->Exp.ExpKind);
        put_i32(item, v->Exp.BinOpCode);
        IPD_Write_Const(item, &v->Exp.Const);
        put_ref(item, v->Exp.RhsObject);
        if (v->Exp.Proc && v->Exp.Proc->name)
            put_str(item, v->Exp.Proc->name);
        else
            put_i32(item, 0);
        // The callsite crosses as its serial number, with -1 for none, and is looked up again in
        // the call graph on reading.
        put_i32(item, v->CallSite ? v->CallSite->serial_no : -1);
    }
}

IPD_Value* IPD_Read_Value_List(IPAnalyzeInfo* item, const IPD_BlockMap* map, MemSection* section)
{
    int32_t n = get_i32(item);
    if (n == 0) return nullptr;
    if (n < 0) fail(__LINE__, "テーブル数が負");
    IPD_Value* first = IPD_New_Values(section, n);
    // Follows the links between the new values, relying on IPD_New_Values to return n of them
    // already chained.
    for (IPD_Value* v = first; v; v = v->Next) {
        v->Object = ref_of(map, get_i32(item));
        v->RelOp = get_i32(item);
        v->Exp.ExpKind = get_i32(item);
        v->Exp.BinOpCode = get_i32(item);
        IPD_Read_Const(item, &v->Exp.Const);
        int32_t rhs = get_i32(item);
        v->Exp.RhsObject = rhs >= 1 ? ref_of(map, rhs) : nullptr;
        int32_t len = get_i32(item);
        if (len >= 1) {
            // The procedure is found again by name and must exist in the call graph.
            v->Exp.Proc = FW_Find_CGNode(get_text(item, len));
            if (!v->Exp.Proc) fail(__LINE__, "CGノードが見つからない");
        }
        int32_t serial = get_i32(item);
        if (serial >= 0) {
            v->CallSite = find_callsite(serial);
            if (!v->CallSite) fail(__LINE__, "コールサイトが見つからない");
        }
    }
    return first;
}

// The block is a marker, the count, each number with its record, and an end marker. An empty list
// gives six bytes: 30, 00 00 00 00, FF. Lists, aliases and values of the same summary must follow
// before another block is ordered.
void IPD_Write_Object_Block(IPAnalyzeInfo* item, const IPD_List* list)
{
    IPD_Queue* order = IPD_Order_Objects(list);
    put_u8(item, IPD_MAGIC_IP_OBJECT);
    put_i32(item, order->count);
    int32_t position = 0;
    for (IPD_QueueCell* c = order->head; c; c = c->next) {
        auto* o = reinterpret_cast<IP_Object*>(c->value);
        // Guards against a number changed since the ordering, which would make later references
        // point at the wrong record.
        if (o->LocalNo != ++position) fail(__LINE__, "LocalObjectNoの不一致");
        put_i32(item, o->LocalNo);
        IPD_Write_Object_Record(item, o);
    }
    put_u8(item, IPD_MAGIC_END_MARKER);
    IPD_Queue_Free(order);
}

IPD_BlockMap IPD_Read_Object_Block(IPAnalyzeInfo* item, IPD_List* into, int create, MemSection* section,
                                   const char* magic_name)
{
    if (get_u8(item) != IPD_MAGIC_IP_OBJECT) fail(__LINE__, (std::string("bad magic number(") + magic_name + ")").c_str());
    IPD_BlockMap map{};
    map.count = get_i32(item);
    if (map.count < 0) fail(__LINE__, "テーブル数が負");
    // One slot more than the count, so that numbers index it directly; slot 0 stays null.
    map.entry = static_cast<IP_Object**>(
        AllocSectionMemArrayZero(section, map.count + 1, static_cast<int32_t>(sizeof(IP_Object*))));
    for (int32_t i = 0; i < map.count; ++i) {
        int32_t no = get_i32(item);
        IPD_ObjectKey key;
        // The map is passed while still being filled: a record can refer only to those read before
        // it.
        IPD_Read_Object_Record(item, &map, &key);
        IP_Object* r = IPD_Lookup_IP_Object(&key, create);
        if (!r) fail(__LINE__, create ? "手続き間変数情報テーブルを作れなかった" : "手続き間変数情報テーブルを作れない");
        if (no < 1 || no > map.count) fail(__LINE__, "LocalObjectNoの不一致");
        // Records found again take their number in this block, replacing the one from any block
        // handled earlier.
        r->LocalNo = no;
        map.entry[no] = r;
        if (into) IPD_List_Insert_Sorted(into, reinterpret_cast<uintptr_t>(r));
    }
    if (get_u8(item) != IPD_MAGIC_END_MARKER) fail(__LINE__, "bad magic number(END_MARKER)");
    return map;
}

void IPD_Write_Alias_Block(IPAnalyzeInfo* item, const StaticAliasRec* chain)
{
    put_u8(item, IPD_MAGIC_ALIAS);
    int32_t n = 0;
    for (const StaticAliasRec* r = chain; r; r = r->Next) ++n;
    put_i32(item, n);
    for (const StaticAliasRec* r = chain; r; r = r->Next) IPD_Write_Alias_Record(item, r);
    put_u8(item, IPD_MAGIC_END_MARKER);
}

StaticAliasRec* IPD_Read_Alias_Block(IPAnalyzeInfo* item, const IPD_BlockMap* map, MemSection* section,
                                     const char* magic_error)
{
    if (get_u8(item) != IPD_MAGIC_ALIAS) fail(__LINE__, magic_error);
    int32_t n = get_i32(item);
    if (n < 0) fail(__LINE__, "テーブル数が負");
    StaticAliasRec* head = nullptr;
    // Appending through the tail keeps the chain in the order it was written.
    StaticAliasRec** tail = &head;
    for (int32_t i = 0; i < n; ++i) {
        *tail = IPD_Read_Alias_Record(item, map, section);
        tail = &(*tail)->Next;
    }
    if (get_u8(item) != IPD_MAGIC_END_MARKER) fail(__LINE__, "bad magic number(IPD_MAGIC_END_MARKER)");
    return head;
}
