/*
 * The string pool: 256 buckets of entries (length, next entry, the text and
 * a zero byte), all in one section that lives from the data flow's start to
 * its end.
 */
#include "IP_DFLOW/ipd_string.h"

#include <cstdio>
#include <cstring>

#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_utility.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

// Hands out one stable address per distinct text, so that equal names can be compared as pointers.
// IPD_Intern_String searches the bucket chosen by the hash and adds the text at its head when it
// is absent. The pool must be set up first, and the addresses it returned end with
// IPD_Term_String_Pool.
struct Entry {
    int32_t length;
    Entry* next;
    char text[1];
};

MemSection* mem_For_String;
Entry** buckets;

} // namespace

void IPD_Init_String_Pool(void)
{
    CreateMemSection(&mem_For_String, "&mem_For_String");
    buckets = static_cast<Entry**>(AllocSectionMemArrayZero(mem_For_String, 256, static_cast<int32_t>(sizeof(Entry*))));
}

// The byte sum ignores order: "AB" and "BA" both give 65 + 66 = 131 and share a bucket, so a
// lookup still has to compare the text.
int32_t IPD_String_Hash(const char* text, int32_t length)
{
    if (length <= 0) return 0;
    uint32_t sum = 0;
    for (int32_t i = 0; i < length; ++i) sum += static_cast<unsigned char>(text[i]);
    return static_cast<int32_t>(sum % 256);
}

const char* IPD_Intern_String(const char* text, int32_t length)
{
    if (length <= 0) LogicalError("IP_DFLOW/ipd_string", __LINE__, 1, "空の文字列", nullptr);
    if (!buckets) LogicalError("IP_DFLOW/ipd_string", __LINE__, 1, "文字列プールがない", nullptr);
    Entry** head = &buckets[IPD_String_Hash(text, length)];
    for (Entry* e = *head; e; e = e->next)
        if (e->length == length && std::memcmp(e->text, text, static_cast<size_t>(length)) == 0) return e->text;
    // Room for the fields before the text, the text itself and one byte for the closing zero.
    auto* e = static_cast<Entry*>(
        AllocSectionMem(mem_For_String, static_cast<int32_t>(offsetof(Entry, text)) + length + 1));
    e->length = length;
    std::memcpy(e->text, text, static_cast<size_t>(length));
    e->text[length] = 0;
    e->next = *head;
    *head = e;
    return e->text;
}

void IPD_Term_String_Pool(void)
{
    // A call without a pool, or a second call, does nothing.
    if (!mem_For_String) return;
    if (opt_ip_dflow_memory > 0)
        std::fprintf(IPD_Report_Stream(), "  mem_For_String: %d bytes\n", GetMemSectionSize(mem_For_String));
    DeleteMemSection(mem_For_String);
    mem_For_String = nullptr;
    buckets = nullptr;
}

// Two types that both give ATTR_OTHER are not the same.
int IPD_Same_Attr_Code(const TypePair& a, const TypePair& b)
{
    int32_t code = Attr_CodeOfType(a);
    return code == Attr_CodeOfType(b) && code != ATTR_OTHER;
}

int IPD_Is_Call_Node(const ILNode* node)
{
    int kind = IL_Kind(node);
    return kind == IL_CALL || kind == IL_LIB_CALL || kind == IL_MACHINE_CALL;
}
