/*
 * The argument-list dump of the parameter expansion: with option dump of group
 * param, the argument lists of calls are drawn as trees into "dump0.param" in
 * the current directory.  The file is opened in append mode for every
 * function's expansion, so one run collects the dumps of all its functions.
 * Its texts are written in Shift-JIS like every text of the back end.
 */
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "ParamExpand/param_list_dump.h"
#include "platform/mbcs.h"

// Draws a call's arguments as a tree into one open dump file, whose handle is the shared state.
// PE_OpenParamDump and PE_CloseParamDump bracket the use, and PE_DumpCallArgs does nothing while
// the handle is null. Each argument goes through Value, which prints constants as bytes and
// symbols through SymbolLine. SymbolLine in turn calls Value for the initial values of the symbol,
// so the tree follows addresses stored in initialized data.
#define DumpError(text) LogicalError("ParamExpand/ParamListDump", __LINE__, 1, (text), nullptr)

namespace {

FILE* dump_file = nullptr;

constexpr int kInitByteOffsetWord = 2; /* INIT: InitByteOffset */

/* The longest indentation prefix; deeper levels keep the prefix of this length. */
constexpr size_t kPrefixLimit = 511;

// Does not test the handle; PE_DumpCallArgs checks it before anything is written.
void Put(const std::string& text) { Plat_WriteShiftJis(dump_file, text); }

// Keeps the low 32 bits of the address so that the hexadecimal column has a fixed width; on a
// 64-bit host two objects may show the same number.
uint32_t Identity(const void* p) { return (uint32_t)(uintptr_t)p; }

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
    // Longer results are cut to 1023 bytes by vsnprintf.
    char buffer[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    return buffer;
}

// Extends the indentation for the children of a row: blanks below the last branch, a vertical bar
// below the others. At the limit the old prefix is returned whole, so a multi-byte bar is never
// split.
std::string Nested(const std::string& prefix, bool last)
{
    std::string p = prefix + (last ? "  " : "│");
    return p.size() > kPrefixLimit ? prefix : p;
}

// Gives null for anything but a plain ID, so an OPT_ID prints as an unknown name with address
// 00000000 and no rows below it.
const DictSymbol* SymbolOf(const ILNode* n)
{
    return n && IL_Kind(n) == IL_ID ? IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL) : nullptr;
}

std::string NameOf(const DictSymbol* s)
{
    // The identifier is copied by its stored length and need not end in a zero byte.
    if (s && s->Ident && s->Ident->length > 0)
        return std::string(s->Ident->text, (size_t)s->Ident->length);
    return "？";
}

void DataBytes(const ILNode* constant)
{
    const Csym* c = IL_WordPtr<Csym>(constant, IL_WORD_SYMBOL);
    std::string text = "[ ";
    // Each byte is widened as a signed char, so 0x7f prints as 7f but 0x80 as ffffff80. A missing
    // constant symbol leaves the brackets empty.
    for (int32_t k = 0; c && k < c->ByteSize; ++k)
        text += Printf("%02x", (unsigned)(int)(signed char)c->ConstValue[k]);
    Put(text + " ]\n");
}

void SymbolLine(const ILNode* id, const std::string& prefix);

/* The initial-value element of a symbol's list at one byte offset, taken in list order. */
struct InitCursor {
    std::vector<const ILNode*> elements;
    size_t next = 0;
    explicit InitCursor(const DictSymbol* s)
    {
        const ILNode* tree = Sym_Is(s, TI_HAS_INIT_VALUE) && !(s->StorageFlags & SYM_HAS_BASE_SYMBOL)
                                 ? static_cast<const ILNode*>(s->Init_IL_Tree)
                                 : nullptr;
        if (!tree)
            return;
        if (IL_Kind(tree) == IL_INIT_LIST) {
            for (ILNode* e = IL_ListFirst(tree); e; e = IL_NextElement(e))
                elements.push_back(e);
        } else {
            // A single initial value without a list is treated as a list of one.
            elements.push_back(tree);
        }
    }
    // Looks only at the next unused element and moves on when its offset matches, so offsets have
    // to be asked for in ascending order. With elements at 0 and 8 and a step of 4, the calls give
    // the first, null, then the second.
    const ILNode* at(int32_t offset)
    {
        if (next < elements.size() && IL_Kind(elements[next]) == IL_INIT &&
            IL_Word32(elements[next], kInitByteOffsetWord) == offset)
            return IL_Op(elements[next++], 1);
        return nullptr;
    }
};

void Value(const ILNode* v, const std::string& prefix)
{
    if (!v) {
        Put("expression\n");
        return;
    }
    switch (IL_Kind(v)) {
    case IL_ID:
    case IL_OPT_ID: SymbolLine(v, prefix); break;
    case IL_CONST: DataBytes(v); break;
    default: Put("expression\n"); break;
    }
}

void SymbolLine(const ILNode* id, const std::string& prefix)
{
    const DictSymbol* s = SymbolOf(id);
    Put(Printf("%s [ %08x ]\n", NameOf(s).c_str(), Identity(s)));
    // Without an initial value the name line is the whole output. The pointer size is tested
    // because it is the step of the loop below, which could not advance with zero.
    if (!s || !Sym_Is(s, TI_HAS_INIT_VALUE) || PointerSize <= 0)
        return;
    InitCursor cursor(s);
    // Offset of the closing row: 12 bytes with 4-byte pointers give rows 0, 4 and 8, and row 8
    // gets the corner.
    const int32_t last = s->ByteOrBitSize - PointerSize;
    for (int32_t o = 0; o < s->ByteOrBitSize; o += PointerSize) {
        const bool is_last = o == last;
        const char* branch = is_last ? "└" : "├";
        const std::string nested = Nested(prefix, is_last);
        const ILNode* v = cursor.at(o);
        if (!v) {
            Put(Printf("%s%s%02d [ No Initial ]\n", prefix.c_str(), branch, o));
            continue;
        }
        Put(Printf("%s%s%02d ", prefix.c_str(), branch, o));
        // The address is peeled off here so that Value sees the object it points to and can list
        // that object's own contents one level deeper.
        if (IL_Kind(v) == IL_ADDRESS) {
            Put("Adr. of ");
            Value(IL_Op(v, 1), nested);
        } else {
            Value(v, nested);
        }
    }
}

} // namespace

bool PE_ParamDumpIsOpen(void) { return dump_file != nullptr; }

// If the file cannot be opened the handle stays null, so callers test PE_ParamDumpIsOpen before
// closing; closing without an open file is a logical error.
void PE_OpenParamDump(void)
{
    if (dump_file)
        DumpError("パラメタダンプファイルを二重にオープンしようとした。");
    dump_file = std::fopen("dump0.param", "a"); /* none: nothing is dumped for this function */
}

void PE_CloseParamDump(void)
{
    if (!dump_file)
        DumpError("オープンされていないパラメタダンプファイルをクローズしようとした。");
    FILE* f = dump_file;
    // Cleared before fclose, so the dump counts as closed even when closing fails.
    dump_file = nullptr;
    if (std::fclose(f) != 0)
        DumpError("パラメタリスト用ダンプファイルのクローズに失敗した。");
}

void PE_DumpCallArgs(const ILNode* call)
{
    if (!dump_file || !call)
        return;
    // Operand 2 is the callee and operand 1 the argument list; a callee that is not a plain ID
    // shows the unknown-name mark.
    Put(Printf("┯━━━━━ %s [ 0x%08x ] ━━━━━━\n", NameOf(SymbolOf(IL_Op(call, 2))).c_str(), Identity(call)));
    const ILNode* list = IL_Op(call, 1);
    if (!list || IL_Kind(list) != IL_ARG_LIST) {
        Put("  There's no argument.\n");
        return;
    }
    const std::string prefix;
    for (const ILNode* arg = IL_ListFirst(list); arg; arg = IL_NextElement(arg)) {
        const bool last = IL_NextElement(arg) == nullptr;
        const char* branch = last ? "└" : "├";
        // Operand 1 is read only when the element's kind is unary; any other element is shown as a
        // NULL arg.
        const ILNode* child = IL_KindTable[IL_Kind(arg)].shape == IL_SHAPE_UNARY ? IL_Op(arg, 1) : nullptr;
        if (!child) {
            Put(Printf("%s%s NULL arg\n", prefix.c_str(), branch));
            continue;
        }
        const bool by_ref = IL_Kind(arg) == IL_ARG && Arg_IsPassedByRef(arg);
        Put(Printf(by_ref ? "%s%sAddress ARG " : "%s%sValue   ARG ", prefix.c_str(), branch));
        Value(child, Nested(prefix, last));
    }
    // Flushed after each call's tree, so finished trees have left the stdio buffer if the run
    // stops before the file is closed.
    std::fflush(dump_file);
}
