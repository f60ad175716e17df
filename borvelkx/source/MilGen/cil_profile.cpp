/*
 * Profiling code put into every function before its CIL is lowered: the
 * call-graph counting of -G (mil_gen,prof), a call of _mcount with the
 * address of a counter of the function's own at each entry, and the
 * execution counting of mil_gen,count_map, which obtains the function's count
 * table from _tk_rcount once, counts every entry in it and sets up the two
 * variables that block counting reads.  Both are CIL statements of the
 * prologue list of the body and of each further entry point, lowered like the
 * user's code.
 */
#include "MilGen/cil_profile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BackMain/logical_error.h"
#include "Dict/dict_bound.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/type_sizes.h"
#include "MilGen/cif_unit.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

extern char** environ;

namespace {

[[noreturn]] void profile_error(int line, const char* text)
{
    LogicalError("MilGen/cil_profile", line, 1, text, nullptr);
}

/* --- CIL builders ------------------------------------------------------------ */

CILNode* id_of(DictSymbol* s)
{
    CILNode* id = MilGen_NewTyped(CIL_ID, Dict_GetSymbolType(&s->Attribute));
    CIL_SetWord(id, 4, reinterpret_cast<uintptr_t>(s));
    return id;
}

/* The ID of a function as a callee: a 4-byte signed attribute word and the
 * function-name mark. */
CILNode* function_id(DictSymbol* s)
{
    CILNode* id = id_of(s);
    CIL_SetNodeType(id, PE_TypeOfCode(ATTR_SIGNED_INT_4));
    CwSet(id, 0, Cw(id, 0) | (1u << 17));
    return id;
}

CILNode* int_const(int32_t value) { return MilGen_IntConstNode(value); }

CILNode* double_const(double value)
{
    CILNode* n = MilGen_NewTyped(CIL_CNST, PE_TypeOfCode(ATTR_FLOAT_8));
    CIL_SetWord(n, 4, reinterpret_cast<uintptr_t>(Dict_LookupFloatConst(ATTR_FLOAT_8, value)));
    return n;
}

CILNode* binary(int32_t code, TypePair t, CILNode* a, CILNode* b)
{
    CILNode* n = MilGen_NewTyped(code, t);
    MilGen_SetOperand(n, 1, a);
    MilGen_SetOperand(n, 2, b);
    return n;
}

CILNode* assign(CILNode* target, CILNode* value) { return binary(CIL_ASGN, CType(target), target, value); }

/* A statement of a statement list: its holder without a statement number. */
CILNode* holder(CILNode* stmt)
{
    CILNode* h = CIL_NewNode(CIL_STMTH);
    CIL_ListAppend(h, stmt);
    return h;
}

/* A call of a routine with one argument passed by value.  The call is a
 * FUNC: the code generator calls routines through CALL nodes only. */
CILNode* call(DictSymbol* routine, TypePair result, CILNode* value)
{
    CILNode* arg = MilGen_NewTyped(CIL_ARG, CType(value));
    CwSet(arg, 1, Cw(arg, 1) | (2u << 20));
    MilGen_SetOperand(arg, 1, value);
    CILNode* args = CIL_NewNode(CIL_ARGL);
    CIL_ListAppend(args, arg);
    CILNode* c = MilGen_NewTyped(CIL_FUNC, result);
    MilGen_SetOperand(c, 1, args);
    MilGen_SetOperand(c, 2, function_id(routine));
    return c;
}

CILNode* address_of(DictSymbol* s)
{
    CILNode* a = MilGen_NewTyped(CIL_AMPER, PE_TypeOfCode(ATTR_POINTER));
    MilGen_SetOperand(a, 1, id_of(s));
    return a;
}

/* The prologue statement list of a body or entry point, made when missing. */
CILNode* prologue_of(CILNode* body)
{
    CILNode* list = CIL_Op(body, 1);
    if (!list) {
        list = CIL_NewNode(CIL_OPLST);
        MilGen_SetOperand(body, 1, list);
    }
    if (CIL_Code(list) != CIL_OPLST)
        profile_error(__LINE__, "プロローグがOPLSTでない");
    return list;
}

void prepend(CILNode* list, CILNode* element)
{
    CILNode* first = CIL_ListFirst(list);
    if (!first) {
        CIL_ListAppend(list, element);
        return;
    }
    CIL_SetPrev(first, element);
    CIL_SetNext(element, first);
    CIL_SetPrev(element, nullptr);
    CIL_SetOp(list, 2, element);
    CIL_SetParent(element, list);
}

/* --- Dictionary ---------------------------------------------------------------- */

DictSymbol* new_object(int32_t storage_class, int32_t code, const char* name)
{
    const DictSymbol blank{};
    DictSymbol* s = Dict_NewSymbol(&blank);
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, storage_class);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    const TypePair t = PE_TypeOfCode(code);
    Dict_SetSymbolType(&s->Attribute, t);
    const int32_t size = code == ATTR_POINTER ? PointerSize : Attr_ByteSize(t);
    s->ByteOrBitSize = size;
    s->Boundary = (uint8_t)size;
    if (name)
        s->Ident = Dict_NewIdent(name);
    FunctionRecord* f = MilGen_W.curFunc;
    s->FuncNo = f->FuncNo;
    /* a variable of the function's own scope: a static is labelled with
     * its dictionary number */
    s->BlockNestLevel = 1;
    DictSymbol** chain = storage_class == CLASS_AUTO ? &f->AutoSymbolList : &f->StaticSymbolList;
    s->Next = *chain;
    *chain = s;
    return s;
}

/* The run-wide routine symbols; a new dictionary makes them anew. */
struct Routines {
    DictSymbol* rcount = nullptr;
    DictSymbol* mcount = nullptr;
};
DictionaryBound<Routines> routines;

Routines& routine_symbols() { return routines.of(Dict_CurrentUnit); }

/* The _mcount counter of the function being lowered. */
DictSymbol* mcount_counter;

/* --- Display names --------------------------------------------------------------- */

enum { NAME_ROOM = 47, PIPE_BYTES = 4096 };

struct Demangler {
    std::string command;
    bool made = false;
    bool unusable = false;
} demangler;

void demangler_message(const char* text)
{
    if (opt_back_print_error)
        std::fputs(text, stderr);
}

/* The first line of the demangler's output for a name, or "" when it fails
 * (then it is not asked again in this run).  The demangler is started from
 * an argument vector, its input and output are pipes; its output is read
 * while it runs, so that a long answer never stops it on a full pipe. */
std::string demangle(const char* name)
{
    if (!demangler.made) {
        demangler.made = true;
        const char* path = std::getenv("CXXFILT_PATH");
        const char* program = std::getenv("CXXFILT_NAME");
        if (!path || !program || !*program)
            demangler.unusable = true;
        else
            demangler.command = std::string(path) + "/" + program;
    }
    if (demangler.unusable)
        return std::string();
    int in[2], out[2];
    if (pipe(in) != 0) {
        demangler_message("c++filt pipe create error\n");
        demangler.unusable = true;
        return std::string();
    }
    if (pipe(out) != 0) {
        demangler_message("c++filt pipe2 create error\n");
        close(in[0]);
        close(in[1]);
        demangler.unusable = true;
        return std::string();
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::string program = demangler.command;
    char* argv[] = {program.data(), nullptr};
    pid_t child = -1;
    const int started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (started != 0) {
        close(in[1]);
        close(out[0]);
        profile_error(__LINE__, "c++filt fork error");
    }
    /* a demangler that stops reading must not end the back end */
    void (*saved)(int) = std::signal(SIGPIPE, SIG_IGN);
    const size_t length = std::strlen(name);
    for (size_t done = 0; done < length;) {
        const ssize_t n = write(in[1], name + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    close(in[1]);
    std::signal(SIGPIPE, saved);
    std::string text;
    char buffer[PIPE_BYTES];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (text.size() < PIPE_BYTES)
            text.append(buffer, (size_t)n);
    }
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        demangler_message("c++filt execl exit error\n");
        demangler.unusable = true;
        return std::string();
    }
    if (text.size() > PIPE_BYTES)
        text.resize(PIPE_BYTES);
    const size_t newline = text.find('\n');
    if (text.empty() || newline == std::string::npos) {
        demangler_message("c++filt read error\n");
        demangler.unusable = true;
        return std::string();
    }
    return text.substr(0, newline);
}

std::string display_name(const DictSymbol* function)
{
    const char* name = MilGen_SymbolName(function);
    std::string shown;
    if (MilGen_LanguageCode == 4)
        shown = demangle(name);
    if (shown.empty())
        shown = name;
    if (shown.size() > NAME_ROOM)
        shown.resize(NAME_ROOM);
    return shown;
}

/* --- Execution counting ------------------------------------------------------------ */

struct CountVariables {
    DictSymbol* record = nullptr;
    DictSymbol* table = nullptr;
    DictSymbol* record_address = nullptr;
    DictSymbol* pointer = nullptr;
    DictSymbol* one = nullptr;
} counting;

void make_count_variables()
{
    FunctionRecord* f = MilGen_W.curFunc;
    const std::string name = display_name(f->Symbol);
    const int32_t length = (int32_t)name.size();

    /* the record that describes the table to the runtime: the name's length
     * at 8, the name from 24 */
    /* "#BBcountTableSkeleton" in the dumps; a static is labelled by its
     * name, and an assembler label takes no "#": it goes unnamed */
    DictSymbol* record = new_object(CLASS_STATIC, ATTR_SIGNED_INT_4, nullptr);
    Sym_SetType(record, ATTR_KIND_STRING);
    record->TypeInfo |= TI_IS_STRUCT | TI_IS_VOLATILE_QUALIFIED | TI_HAS_INIT_VALUE;
    record->Boundary = 8;
    record->ByteOrBitSize = 24 + length > 33 ? 24 + length : 33;
    record->Attribute = (uint32_t)record->ByteOrBitSize;
    Csym* text = Dict_NewCsym(ATTR_STRING, length);
    std::memcpy(text->ConstValue, name.data(), (size_t)length);
    ILNode* list = IL_NewStaticNode(IL_INIT_LIST);
    IL_ListAppend(list, PE_StaticElement(IL_INIT, 8, 4,
                                       PE_StaticConst(ATTR_SIGNED_INT_4,
                                                    Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)length, 0))));
    IL_ListAppend(list, PE_StaticElement(IL_ARRAY_INIT, 24, length, PE_StaticConst(ATTR_STRING, text)));
    record->Init_IL_Tree = list;

    DictSymbol* table = new_object(CLASS_STATIC, ATTR_SIGNED_INT_4, nullptr);
    table->TypeInfo |= TI_IS_VOLATILE_QUALIFIED;

    DictSymbol* address = new_object(CLASS_STATIC, ATTR_POINTER, nullptr);
    Sym_SetDeclaredType(address, DT_POINTER);
    address->TypeInfo |= TI_IS_VOLATILE_QUALIFIED | TI_HAS_INIT_VALUE;
    ILNode* id = IL_NewStaticNode(IL_ID);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, record);
    ILNode* at = IL_NewStaticNode(IL_ADDRESS);
    const TypePair pt = PE_TypeOfCode(ATTR_POINTER);
    IL_SetNodeType(at, pt.Attribute, pt.TypeCode);
    IL_SetOp(at, 1, id);
    IL_SetParent(id, at);
    address->Init_IL_Tree = PE_StaticElement(IL_INIT, 0, 4, at);
    record->TypeInfo |= TI_ADDRESS_IS_TAKEN;

    /* a static with an initial value is on the function's list of those */
    for (DictSymbol* s : {record, address}) {
        DictSymbol** link = &f->StaticSymbolList;
        while (*link && *link != s)
            link = &(*link)->Next;
        if (*link)
            *link = s->Next;
        s->Next = f->StaticInitSymbolList;
        f->StaticInitSymbolList = s;
    }

    DictSymbol* pointer = new_object(CLASS_AUTO, ATTR_SIGNED_INT_4, "#BBcountTablePointer");
    pointer->TypeInfo |= TI_IS_VOLATILE_QUALIFIED;
    DictSymbol* one = new_object(CLASS_AUTO, ATTR_FLOAT_8, "#Constant1");
    one->TypeInfo |= TI_IS_VOLATILE_QUALIFIED;
    counting = CountVariables{record, table, address, pointer, one};
}

/* *(double *)(table + 16) */
CILNode* entry_count()
{
    CILNode* sum = binary(CIL_ADD, PE_TypeOfCode(ATTR_SIGNED_INT_4), id_of(counting.table), int_const(16));
    CILNode* conv = MilGen_NewTyped(CIL_CONV, PE_TypeOfCode(ATTR_POINTER));
    MilGen_SetOperand(conv, 1, sum);
    CILNode* p = MilGen_NewTyped(CIL_PPNT, PE_TypeOfCode(ATTR_FLOAT_8));
    MilGen_SetOperand(p, 1, conv);
    return p;
}

/* block-count pointer = table + 72 */
CILNode* set_pointer()
{
    return assign(id_of(counting.pointer),
                  binary(CIL_ADD, PE_TypeOfCode(ATTR_SIGNED_INT_4), id_of(counting.table), int_const(72)));
}

} // namespace

void MilGen_ResetProfileState(void)
{
    demangler = Demangler{};
    counting = CountVariables{};
    routines.forget();
    mcount_counter = nullptr;
}

void MilGen_InsertBBCounters(CILNode* body)
{
    if (!body || CIL_Code(body) == CIL_BLOCK)
        make_count_variables();
    if (!body)
        return;
    if (!counting.table)
        profile_error(__LINE__, "実行回数カウンタの変数がない");
    Routines& r = routine_symbols();
    if (!r.rcount)
        r.rcount = MilGen_NewExternFunction("_tk_rcount", MilGen_W.curFunc);
    CILNode* list = prologue_of(body);
    CIL_ListAppend(list, holder(set_pointer()));
    CIL_ListAppend(list, holder(assign(id_of(counting.one), double_const(1.0))));
    CILNode* test = binary(CIL_COMP, PE_TypeOfCode(ATTR_SIGNED_INT_4), id_of(counting.table), int_const(0));
    CwSet(test, 1, Cw(test, 1) | (3u << 20));
    CILNode* then_list = CIL_NewNode(CIL_OPLST);
    CIL_ListAppend(then_list, holder(assign(id_of(counting.table),
                                             call(r.rcount, PE_TypeOfCode(ATTR_SIGNED_INT_4),
                                                  id_of(counting.record_address)))));
    CIL_ListAppend(then_list, holder(set_pointer()));
    CILNode* if_stmt = CIL_NewNode(CIL_IF);
    MilGen_SetOperand(if_stmt, 1, test);
    MilGen_SetOperand(if_stmt, 2, then_list);
    CIL_ListAppend(list, holder(if_stmt));
    CIL_ListAppend(list, holder(assign(entry_count(), binary(CIL_ADD, PE_TypeOfCode(ATTR_FLOAT_8), entry_count(),
                                                            double_const(1.0)))));
}

DictSymbol* MilGen_NewExternFunction(const char* name, FunctionRecord* owner)
{
    const DictSymbol blank{};
    DictSymbol* s = Dict_NewSymbol(&blank);
    Sym_SetKind(s, KIND_FUNCTION);
    /* declared, not defined here: the object imports it under its C name */
    Sym_SetClass(s, CLASS_EXTERN_DECL);
    Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(ATTR_POINTER));
    Sym_SetDeclaredType(s, DT_POINTER);
    s->ByteOrBitSize = PointerSize;
    s->Boundary = (uint8_t)PointerSize;
    s->Ident = Dict_NewIdent(name);
    if (owner) {
        s->FuncNo = owner->FuncNo;
        s->Next = owner->ExternSymbolList;
        owner->ExternSymbolList = s;
    }
    return s;
}

void MilGen_InsertMcount(CILNode* body)
{
    if (!body)
        return;
    Routines& r = routine_symbols();
    if (!r.mcount)
        r.mcount = MilGen_NewExternFunction("_mcount", MilGen_W.curFunc);
    if (CIL_Code(body) == CIL_BLOCK)
        mcount_counter = new_object(CLASS_STATIC, ATTR_SIGNED_INT_4, nullptr);
    if (!mcount_counter)
        profile_error(__LINE__, "_mcountのカウンタがない");
    CILNode* c = call(r.mcount, TypePair{0, 0}, address_of(mcount_counter));
    prepend(prologue_of(body), holder(c));
}
