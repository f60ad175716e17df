/*
 * The alias self-test.  Under dflow,alias_test a source states what the
 * analysis must find with calls of orvel_assert:
 *
 *     orvel_assert("alias", a, b);                  a and b are aliases
 *     orvel_assert("object", a, "IsGlobalObject");  a is global
 *     orvel_assert("object", a, "IsAliasWithAny");  a may alias anything
 *
 * The calls are taken out of the function before its references are made,
 * so they never reach code generation; after the alias analysis every
 * assertion is checked and one that does not hold is an internal error.
 * The reports go to the alias dump file under dflow,alias_dump.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"

namespace {

struct AliasAssertion {
    Object* first;
    Object* second;
};

struct ObjectAssertion {
    Object* object;
    bool global;
    bool any;
};

/* Newest first, as collected. */
std::vector<AliasAssertion> alias_assertions;
std::vector<ObjectAssertion> object_assertions;
/* The collection runs before the dump file is open: its lines wait here. */
std::vector<std::string> pending_reports;

void report(const std::string& line)
{
    if (opt_dflow_alias_dump >= 1)
        pending_reports.push_back(line + "\n");
}

void flush_reports(FILE* f)
{
    if (f)
        for (const std::string& s : pending_reports)
            std::fputs(s.c_str(), f);
    pending_reports.clear();
}

std::string callee_name(const ILNode* callee)
{
    if (!callee || IL_Kind(callee) != IL_ID)
        return "(invalid node)";
    const DictSymbol* s = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
    if (!s)
        return "(no symbol)";
    if (!s->Ident)
        return "(no ident)";
    return std::string(s->Ident->text, (size_t)s->Ident->length);
}

/* The text of ADDRESS(CONST string), or a marker of what it is instead. */
bool string_of(const ILNode* arg, std::string& text)
{
    const ILNode* a = arg && IL_Kind(arg) == IL_ARG ? IL_Op(arg, 1) : nullptr;
    if (!a || IL_Kind(a) != IL_ADDRESS || !IL_Op(a, 1) || IL_Kind(IL_Op(a, 1)) != IL_CONST)
        return false;
    const Csym* c = IL_WordPtr<Csym>(IL_Op(a, 1), IL_WORD_SYMBOL);
    if (!c) {
        text = "(no csymbol)";
        return true;
    }
    if (Csym_AttrCode(c) != ATTR_STRING) {
        text = "(no string)";
        return true;
    }
    const auto* bytes = reinterpret_cast<const char*>(c->ConstValue);
    size_t n = 0;
    while (n < (size_t)c->ByteSize && bytes[n])
        ++n;
    text.assign(bytes, n);
    return true;
}

void make_objects(ILNode* n)
{
    switch (IL_Kind(n)) {
    case IL_ID:
        if (!Is_Object_Symbol(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL)))
            return;
        [[fallthrough]];
    case IL_TEMP:
    case IL_INDIRECT:
    case IL_MEMBER:
    case IL_SUBSCRIPT_INDEX: Create_Object_Of_Node(n); return;
    default: return;
    }
}

/* The Object of an argument's value; its inner Objects are made first, as
 * the references of the function would make them. */
Object* object_of_argument(const ILNode* arg)
{
    ILNode* v = arg && IL_Kind(arg) == IL_ARG ? IL_Op(arg, 1) : nullptr;
    if (!v)
        return nullptr;
    IL_WalkTreePostOrder(v, make_objects);
    return Get_Object_Of_Node(v);
}

std::vector<const ILNode*> arguments_of(const ILNode* list)
{
    std::vector<const ILNode*> out;
    if (list)
        for (const ILNode* a = IL_ListFirst(list); a; a = IL_NextElement(a))
            out.push_back(a);
    return out;
}

bool decode(const ILNode* list)
{
    const std::vector<const ILNode*> args = arguments_of(list);
    std::string kind;
    if (args.empty() || !string_of(args[0], kind))
        return false;
    if (kind == "alias") {
        Object* a = args.size() > 1 ? object_of_argument(args[1]) : nullptr;
        Object* b = args.size() > 2 ? object_of_argument(args[2]) : nullptr;
        if (!a || !b)
            return false;
        alias_assertions.insert(alias_assertions.begin(), AliasAssertion{a, b});
        report("test information: alias <" + std::to_string(a->ObjectNo) + ", " + std::to_string(b->ObjectNo) + ">");
        return true;
    }
    if (kind == "object") {
        Object* o = args.size() > 1 ? object_of_argument(args[1]) : nullptr;
        std::string property;
        if (!o || args.size() < 3 || !string_of(args[2], property))
            return false;
        const bool global = property == "IsGlobalObject";
        const bool any = property == "IsAliasWithAny";
        if (!global && !any)
            return false;
        object_assertions.insert(object_assertions.begin(), ObjectAssertion{o, global, any});
        report("test information: object " + std::to_string(o->ObjectNo) + ": " + property);
        return true;
    }
    return true; /* another kind is accepted and ignored */
}

bool holds_towards(const Object* a, const Object* b)
{
    return a == b || (a->LocationFlags & OLF_IsAliasWithAny) || Find_Alias_Entry(a, b);
}

} // namespace

/* Takes every test call out of the function and records what it asserts.
 * Runs before the function's references are made. */
int al3_CollectTestInformation(FunctionRecord* f)
{
    alias_assertions.clear();
    object_assertions.clear();
    pending_reports.clear();
    if (!f)
        return 1;
    for (BBlock* b : IL_SequenceBlocks(f)) {
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h;) {
            ILNode* next = IL_NextElement(h);
            ILNode* s = IL_Op(h, 1);
            if (s && IL_Kind(s) == IL_CALL) {
                const ILNode *callee = nullptr, *args = nullptr;
                Dflow_CallParts(s, &callee, &args);
                if (callee && IL_Kind(callee) == IL_ID && callee_name(callee) == "orvel_assert") {
                    report("test information call: " + callee_name(callee));
                    if (!decode(args))
                        report("error: can't get test information");
                    BBlock_DeleteStmt(s, 1);
                    if (!b->Stmt)
                        break;
                }
            }
            h = next;
        }
    }
    return 1;
}

/* Whether every recorded assertion holds for the aliases now made. */
int al3_CheckAssertions(void)
{
    FILE* f = Dflow_AliasDumpFile();
    flush_reports(f);
    if (f)
        std::fputs("check assertion start\n", f);
    int failures = 0;
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next) {
        for (const AliasAssertion& a : alias_assertions) {
            if (a.first != o)
                continue;
            const bool ok = holds_towards(a.first, a.second) || holds_towards(a.second, a.first);
            if (f)
                std::fprintf(f, "assertion alias <%d, %d>: %s\n", (int)a.first->ObjectNo, (int)a.second->ObjectNo,
                             ok ? "ok" : "ng");
            failures += ok ? 0 : 1;
        }
        for (const ObjectAssertion& a : object_assertions) {
            if (a.object != o)
                continue;
            if (a.global) {
                const bool ok = Obj_Is(o, OF_IsGlobalObject);
                if (f)
                    std::fprintf(f, "assertion object %d IsGlobalObject: %s\n", (int)o->ObjectNo, ok ? "ok" : "ng");
                failures += ok ? 0 : 1;
            }
            if (a.any) {
                const bool ok = (o->LocationFlags & OLF_IsAliasWithAny) != 0;
                if (f)
                    std::fprintf(f, "assertion object %d IsAliasWithAny: %s\n", (int)o->ObjectNo, ok ? "ok" : "ng");
                failures += ok ? 0 : 1;
            }
        }
    }
    if (f)
        std::fputs("check assertion end\n", f);
    alias_assertions.clear();
    object_assertions.clear();
    return failures == 0 ? 1 : 0;
}
