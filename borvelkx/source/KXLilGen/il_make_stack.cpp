/*
 * The LIL form read back (-Plilgen,lil_make): the movement of the stack
 * pointer that the written statements make.  A pushed argument and its
 * release are written as statements of their own, so the middle-level
 * division of a large function into scopes could put a cut between them;
 * the stack-pointer pass of the low-level optimizer then finds the stack
 * moved where a scope is left.  The division asks this walk where the
 * stack is at rest, and what a statement weighs: the division of the
 * written function counted its own references and calls, which the file
 * writes as the names of its variables and as LIL_CALL heads; the builtin
 * calls that carry them, their head strings and the temporaries that pass
 * the built nodes on are no references and no calls of the written one.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/il_make.h"
#include "KXLilGen/lil_gen.h"
#include "Option/kx_option.h"

namespace {

const char kBuiltin[] = "_builtin_lil_make";
const char kKey[] = "IntAddStackSize=";

/* a call of the MIL form's builtin (read back with -Plilgen,mil_make) */
bool IsMilMakeCall(const ILNode* call)
{
    static const char kMilBuiltin[] = "_builtin_mil_make";
    const ILNode* callee = IL_Op(call, 2);
    if (!opt_lilgen_mil_make || !callee || (IL_Kind(callee) != IL_ID && IL_Kind(callee) != IL_OPT_ID))
        return false;
    const DictSymbol* s = lilGetSymbolOfIdNode(callee);
    return s && s->Ident && s->Ident->length == (int32_t)(sizeof kMilBuiltin - 1) &&
           std::memcmp(s->Ident->text, kMilBuiltin, sizeof kMilBuiltin - 1) == 0;
}

bool IsLilMakeCall(const ILNode* call)
{
    const ILNode* callee = IL_Op(call, 2);
    if (!callee || (IL_Kind(callee) != IL_ID && IL_Kind(callee) != IL_OPT_ID))
        return false;
    const DictSymbol* s = lilGetSymbolOfIdNode(callee);
    return s && s->Ident && s->Ident->length == (int32_t)(sizeof kBuiltin - 1) &&
           std::memcmp(s->Ident->text, kBuiltin, sizeof kBuiltin - 1) == 0;
}

/* The movement an INT_ADD head names ("INT_ADD,...,IntAddStackSize=-4"),
 * 0 for any other head. */
int32_t MoveOfHead(const ILNode* arg)
{
    if (arg && IL_Kind(arg) == IL_ARG)
        arg = IL_Op(arg, 1);
    if (!arg || IL_Kind(arg) != IL_ADDRESS || !IL_Op(arg, 1) || IL_Kind(IL_Op(arg, 1)) != IL_CONST)
        return 0;
    const Csym* cs = IL_WordPtr<Csym>(IL_Op(arg, 1), IL_WORD_SYMBOL);
    if (!cs || Csym_AttrCode(cs) != ATTR_STRING)
        return 0;
    /* the head without blanks, as the reader takes it */
    char text[512];
    size_t n = 0;
    const char* chars = (const char*)cs->ConstValue;
    for (int32_t i = 0; i < cs->ByteSize && chars[i] && n + 1 < sizeof text; ++i)
        if (chars[i] != ' ' && chars[i] != '\t')
            text[n++] = chars[i];
    text[n] = 0;
    if (std::strncmp(text, "INT_ADD,", 8) != 0)
        return 0;
    const char* at = std::strstr(text, kKey);
    return at ? (int32_t)std::strtol(at + sizeof kKey - 1, nullptr, 0) : 0;
}

/* What one statement of the written form does: the stack movement of its
 * INT_ADD heads, the variables that hold the nodes its calls build (the
 * front end takes a nested call out into a statement of its own, which
 * leaves the value in a temporary the parent call reads) and the variables
 * it reads. */
struct StatementUse {
    int32_t moved = 0;
    std::vector<const void*> writes;
    std::vector<const void*> reads;
};

/* The identity of a variable or temporary: its object, or its symbol
 * where it has none. */
const void* VariableOf(const ILNode* n)
{
    while (n && IL_Kind(n) == IL_CONV)
        n = IL_Op(n, 1);
    if (!n)
        return nullptr;
    switch (IL_Kind(n)) {
    case IL_OPT_ID:
    case IL_OPT_TEMP:
        if (const Object* o = Get_Object_Of_Node(n))
            return o;
        return IL_Kind(n) == IL_OPT_ID ? (const void*)lilGetSymbolOfIdNode(n) : nullptr;
    case IL_ID: return lilGetSymbolOfIdNode(n);
    default: return nullptr;
    }
}

const ILNode* LilMakeCallOf(const ILNode* n)
{
    while (n && IL_Kind(n) == IL_CONV)
        n = IL_Op(n, 1);
    return n && IL_Kind(n) == IL_CALL && IsLilMakeCall(n) ? n : nullptr;
}

void UseOfTree(const ILNode* n, StatementUse& use)
{
    if (!n)
        return;
    if (IL_Kind(n) == IL_ASSIGN && LilMakeCallOf(IL_Op(n, 2)))
        if (const void* v = VariableOf(IL_Op(n, 1))) {
            UseOfTree(IL_Op(n, 2), use);
            use.writes.push_back(v);
            return;
        }
    if (IL_Kind(n) == IL_ARG && Arg_IsPassedByRef(n)) {
        if (const void* v = VariableOf(IL_Op(n, 1)))
            use.writes.push_back(v);
        return;
    }
    if (IL_Kind(n) == IL_ID || IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP) {
        if (const void* v = VariableOf(n))
            use.reads.push_back(v);
        return;
    }
    if (IL_Kind(n) == IL_CALL && IsLilMakeCall(n)) {
        /* the head is the first argument not passed by reference */
        const ILNode* list = IL_Op(n, 1);
        if (IL_IsList(list)) {
            const ILNode* last = IL_ListLast(list);
            for (const ILNode* a = IL_ListFirst(list); a; a = a == last ? nullptr : IL_NextElement(a))
                if (!(IL_Kind(a) == IL_ARG && Arg_IsPassedByRef(a))) {
                    use.moved += MoveOfHead(a);
                    break;
                }
        }
    }
    IL_ForEachChildToLast(n, [&](const ILNode* c) { UseOfTree(c, use); });
}

} // namespace

/* The head string of a builtin call: the text of its first argument not
 * passed by reference, without blanks. */
static std::string HeadOf(const ILNode* call)
{
    const ILNode* list = IL_Op(call, 1);
    if (!IL_IsList(list))
        return std::string();
    for (const ILNode* a : IL_Elements(list)) {
        if (IL_Kind(a) == IL_ARG && Arg_IsPassedByRef(a))
            continue;
        const ILNode* e = IL_Kind(a) == IL_ARG ? IL_Op(a, 1) : a;
        if (!e || IL_Kind(e) != IL_ADDRESS || !IL_Op(e, 1) || IL_Kind(IL_Op(e, 1)) != IL_CONST)
            return std::string();
        const Csym* cs = IL_WordPtr<Csym>(IL_Op(e, 1), IL_WORD_SYMBOL);
        if (!cs || Csym_AttrCode(cs) != ATTR_STRING)
            return std::string();
        std::string text;
        const char* chars = (const char*)cs->ConstValue;
        for (int32_t i = 0; i < cs->ByteSize && chars[i]; ++i)
            if (chars[i] != ' ' && chars[i] != '\t')
                text += chars[i];
        return text;
    }
    return std::string();
}

bool ILMake_IsWrittenFunction(const FunctionRecord* f)
{
    for (const BBlock* b : IL_SequenceBlocks(f)) {
        if (!b->Stmt || !IL_IsList(b->Stmt))
            continue;
        for (const ILNode* h : IL_Stmts(b))
            if (IL_AnyNode(IL_Op(h, 1), [](const ILNode* n) {
                    return IL_Kind(n) == IL_CALL && (IsLilMakeCall(n) || IsMilMakeCall(n));
                }))
                return true;
    }
    return false;
}

ILMakeWrittenWeight ILMake_WrittenWeightOf(const ILNode* tree)
{
    ILMakeWrittenWeight weight;
    IL_VisitPreOrder(tree, [&](const ILNode* n) {
        switch (IL_Kind(n)) {
        case IL_ID:
        case IL_OPT_ID: {
            const DictSymbol* s = lilGetSymbolOfIdNode(n);
            if (s && Is_Object_Symbol(s) && !Sym_Is(s, TI_IS_COMPILER_GENERATED))
                ++weight.refs;
            break;
        }
        case IL_CALL:
        case IL_LIB_CALL: {
            /* a call of the written function is a head of the call's kind */
            const bool lil = IsLilMakeCall(n), mil = IsMilMakeCall(n);
            const std::string head = lil || mil ? HeadOf(n) : std::string();
            const char* call = lil ? "LIL_CALL" : "CALL";
            if ((!lil && !mil) || head == call || head.compare(0, std::strlen(call) + 1, std::string(call) + ",") == 0)
                ++weight.calls;
            break;
        }
        default: break;
        }
    });
    return weight;
}

std::vector<bool> ILMake_WrittenCutPoints(const ILNode* first)
{
    std::vector<StatementUse> uses;
    for (const ILNode* h = first; h; h = IL_NextElement(h)) {
        uses.emplace_back();
        UseOfTree(IL_Op(h, 1), uses.back());
    }
    const size_t n = uses.size();
    /* covered[i] > 0: a value made before statement i is read at or after it */
    std::vector<int32_t> covered(n + 1, 0);
    std::vector<std::pair<const void*, size_t>> last_write;
    for (size_t i = 0; i < n; ++i) {
        for (const void* s : uses[i].reads)
            for (auto& w : last_write)
                if (w.first == s && w.second < i) {
                    ++covered[w.second + 1];
                    --covered[i + 1];
                    /* read: a later read of the variable reads a later write */
                    w.first = nullptr;
                }
        for (const void* s : uses[i].writes) {
            bool found = false;
            for (auto& w : last_write)
                if (w.first == s) {
                    w.second = i;
                    found = true;
                }
            if (!found)
                last_write.emplace_back(s, i);
        }
    }
    std::vector<bool> ok(n, false);
    int64_t moved = 0;
    int32_t open = 0;
    for (size_t i = 0; i < n; ++i) {
        open += covered[i];
        ok[i] = i > 0 && moved == 0 && open == 0;
        moved += uses[i].moved;
    }
    return ok;
}
