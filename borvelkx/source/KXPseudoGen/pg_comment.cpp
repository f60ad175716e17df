/*
 * What travels beside the pseudo-instructions to the final output: the access
 * comments that name the variable a memory access reaches (s.a, p->b, x[]),
 * the additional information of a record, and the list of symbols that the
 * unit's functions call directly.
 */
#include <cstdio>
#include <cstring>

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#define PG_COMMENT_SOURCE "KXPseudoGen/pseudo_comment"

// Counts characters without the terminator, so a buffer that receives a name needs PG_NAME_LIMIT +
// 1 bytes.
enum { PG_NAME_LIMIT = 200 };
// SYM_MEMBER covers two bits, and the tests below use a plain &, so either bit alone makes a
// symbol count as a member.
enum : uint32_t { SYM_MEMBER = 0x3000000u, SYM_ARRAY = 0x4000000u, SYM_COMPILER_GENERATED = 0x10000000u };

// Creates the information record on first request and hangs it on the pseudo-code record, so later
// calls return the same one. It comes zeroed, which is what lets PS_get_add_info_table see a null
// table and create that in turn.
AddInfoRecord* PS_get_add_info(PseudoCode* record)
{
    if (!record)
        LogicalError(PG_COMMENT_SOURCE, __LINE__, 1, "invalid pseudo-code passed", nullptr);
    if (!record->AddInfo)
        record->AddInfo = static_cast<AddInfoRecord*>(AllocSectionMemZero(PCD_MemSection, sizeof(AddInfoRecord)));
    return record->AddInfo;
}

AddInfoTable* PS_get_add_info_table(AddInfoRecord* info)
{
    if (!info)
        LogicalError(PG_COMMENT_SOURCE, __LINE__, 1, "invalid additional-information table passed", nullptr);
    if (!info->table)
        info->table = static_cast<AddInfoTable*>(AllocSectionMemZero(PCD_MemSection, sizeof(AddInfoTable)));
    return info->table;
}

// Writes at most 200 characters and a terminator, so out must hold 201 bytes. A null symbol or one
// without an identifier gives an empty string, not an error.
void PGSymbolName(char* out, const DictSymbol* symbol)
{
    out[0] = '\0';
    if (!symbol || !symbol->Ident)
        return;
    int32_t n = symbol->Ident->length;
    if (n > PG_NAME_LIMIT)
        n = PG_NAME_LIMIT;
    // A negative length would turn into a huge size_t in the memcpy.
    if (n < 0)
        n = 0;
    std::memcpy(out, symbol->Ident->text, (size_t)n);
    out[n] = '\0';
}

static void Append(char* out, const char* text)
{
    // The early return also keeps the subtraction below from wrapping, as both sides are unsigned.
    // strncat adds its terminator beyond the count, so a full buffer uses exactly PG_NAME_LIMIT +
    // 1 bytes.
    const size_t have = std::strlen(out);
    if (have >= PG_NAME_LIMIT)
        return;
    std::strncat(out, text, PG_NAME_LIMIT - have);
}

// Appends to out, so the caller must pass an initialized string, normally an empty one. The result
// is the length of the whole string, and 0 means that the expression has no printable name. An
// index node names its first operand before adding the brackets: two nested index nodes over x
// give "x", "x[]", then "x[][]".
int32_t PGExprName(const ILNode* expression, char* out)
{
    if (!expression)
        return 0;
    char name[PG_NAME_LIMIT + 1];
    switch (IL_Kind(expression)) {
    case IL_ID: case IL_OPT_ID: case IL_LIL_ID: case IL_LIL_OPT_ID: case IL_ARRAY_BASE:
        PGSymbolName(name, IL_WordPtr<DictSymbol>(expression, IL_WORD_SYMBOL));
        Append(out, name);
        return (int32_t)std::strlen(out);
    case IL_SCALE_INDEX: case IL_SUBSCRIPT_INDEX:
        if (!PGExprName(IL_Op(expression, 1), out))
            return 0;
        Append(out, "[]");
        return (int32_t)std::strlen(out);
    default:
        return 0;
    }
}

/* A member's path: owners in front, "." between, "[]" after an array owner. */
static void MemberPath(char* out, const DictSymbol* symbol)
{
    char path[4 * PG_NAME_LIMIT + 8] = "";
    bool omitted = false;
    PGSymbolName(path, symbol);
    // Builds the path from the member outwards: "a" becomes "s.a" when its owner is s, or "s[].a"
    // when s is an array. The walk goes on only while the owner is itself a member, so the
    // outermost variable is the last name put in front.
    for (const DictSymbol* owner = symbol->Parent; owner; owner = (owner->TypeInfo & SYM_MEMBER) ? owner->Parent : nullptr) {
        char name[PG_NAME_LIMIT + 1];
        PGSymbolName(name, owner);
        // A second buffer is needed because snprintf must not write over the path it is reading.
        char joined[sizeof path];
        const int length =
            std::snprintf(joined, sizeof joined, "%s%s.%s", name, (owner->TypeInfo & SYM_ARRAY) ? "[]" : "", path);
        // An accepted path has at most 198 characters, which leaves room for the "[]" that
        // PGMakeAccessComment may still add. When another owner would exceed that, the inner part
        // built so far is kept and marked with "(omit)" in front.
        if (length < 0 || (size_t)length >= PG_NAME_LIMIT - 1) {
            omitted = true;
            break;
        }
        std::strcpy(path, joined);
    }
    out[0] = '\0';
    if (omitted)
        Append(out, "(omit)");
    Append(out, path);
}

// Leaves the text in PS_Emitter.pending_comment. Each early return leaves whatever was pending
// there untouched.
void PGMakeAccessComment(ILNode* node)
{
    const COMINF* c = KX_Cominf;
    if (!opt_pseudo_cmt || !node || IL_Kind(node) != IL_LIL_OPT_ID)
        return;
    const bool assembler = c && c->object_code != 0 && c->object_code != 1;
    if (!assembler && !(c && (c->list_file_info & 4)))
        return;
    const Object* o = Lil_OptObject(node);
    if (!o)
        return;
    char text[PG_NAME_LIMIT + 1] = "";
    // A name expression on the object takes precedence over its symbol. If that expression cannot
    // be named there is no fallback to the symbol, and no comment is made.
    if (o->ObjectName) {
        if (!PGExprName(o->ObjectName, text))
            return;
    } else {
        const DictSymbol* v = o->Symbol;
        if (!v)
            return;
        if (v->TypeInfo & SYM_MEMBER) {
            MemberPath(text, v);
        } else {
            // Tested only for symbols that are not members; a member gets its path whatever this
            // bit says.
            if (v->TypeInfo & SYM_COMPILER_GENERATED)
                return;
            PGSymbolName(text, v);
        }
        if ((v->TypeInfo & SYM_ARRAY) || o->Kind == 2)
            Append(text, "[]");
    }
    std::strncpy(PS_Emitter.pending_comment, text, PG_NAME_LIMIT);
    PS_Emitter.pending_comment[PG_NAME_LIMIT] = '\0';
}

/* --- The called-symbol list ------------------------------------------------ */

static MemSection* ppcCheckCall = nullptr;
// The elements live in the ppcCheckCall section and are released with it, never one by one.
static PGCallListElement* call_head = nullptr;
static PGCallListElement* call_tail = nullptr;
static int32_t call_count = 0;
static int32_t call_started = 0;

// The section must not be open already, so PGInitUnit calls PG_call_list_end just before this.
void PG_call_list_start(void)
{
    if (ppcCheckCall)
        LogicalError(PG_COMMENT_SOURCE, __LINE__, 1, "the called-symbol section would be allocated twice", nullptr);
    CreateMemSection(&ppcCheckCall, "&ppcCheckCall");
    call_head = call_tail = nullptr;
    call_count = 0;
    call_started = 1;
}

// Needs PG_call_list_start first, since the element comes from its section. Symbols keep the order
// of the calls to this function, and one added twice is listed and counted twice.
void PG_call_list_add(const DictSymbol* symbol)
{
    PGCallListElement* e =
        static_cast<PGCallListElement*>(AllocSectionMem(ppcCheckCall, (int32_t)sizeof(PGCallListElement)));
    e->symbol = symbol;
    e->next = nullptr;
    if (call_tail) call_tail->next = e; else call_head = e;
    call_tail = e;
    ++call_count;
}

int32_t PG_call_list_started(void) { return call_started; }
PGCallListElement* PG_call_list_head(void) { return call_head; }
int32_t PG_call_list_count(void) { return call_count; }

// May be called when no list is open; it then just resets the state. Pointers obtained from
// PG_call_list_head are invalid afterwards.
void PG_call_list_end(void)
{
    if (ppcCheckCall)
        DeleteMemSection(ppcCheckCall);
    ppcCheckCall = nullptr;
    call_head = call_tail = nullptr;
    call_count = 0;
    call_started = 0;
}
