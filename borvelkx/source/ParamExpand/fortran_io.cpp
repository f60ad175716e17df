/*
 * Fortran input/output runtime calls and their statement tables.
 *
 * A table is a compiler-made static array of words with an initializer: a
 * word is an integer, the address of something that has a static address (a
 * constant, a label, a static or external variable, another table), or a word
 * left unset and filled before the statement by an assignment of an address
 * that exists only at run time.  The runtime routine gets the table's address
 * as its only argument.
 */
#include "ParamExpand/fortran_io.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/unloadable.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/type_sizes.h"
#include "IL_Tree/il_rewrite.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ParamExpand/allocatable_object.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/fortran_io_words.h"
#include "ParamExpand/max_arg_area.h"
#include "ParamExpand/param_list_dump.h"
#include "ParamExpand/temp_vars.h"

namespace {

/* --- Routine table -------------------------------------------------------- */

struct Routine {
    const char* name;
    // One of the K_ values below. They start at 1, which leaves 0 free for FortranIO_RoutineKind
    // to report a name that is not in the table.
    int32_t kind;
};

/* Sorted by byte order, searched by halves. */
const Routine routines[] = {
    {"_tk_asyn", 1},        {"_tk_asyn_wait", 2}, {"_tk_back", 3}, {"_tk_clos", 4}, {"_tk_code", 5},
    {"_tk_combuf_plg", 6},  {"_tk_deff", 7},      {"_tk_elg", 8},  {"_tk_enfl", 9}, {"_tk_find", 10},
    {"_tk_finl", 11},       {"_tk_fio", 12},      {"_tk_infl", 17}, {"_tk_inq", 13}, {"_tk_inqf", 14},
    {"_tk_inqi", 15},       {"_tk_inql", 16},     {"_tk_ldi", 18}, {"_tk_ldo", 19}, {"_tk_open", 20},
    {"_tk_paus", 21},       {"_tk_rint", 22},     {"_tk_rwnd", 23}, {"_tk_splg", 24}, {"_tk_ufi", 25},
    {"_tk_ufo", 26},
};

// These numbers must agree with the second column of the routine table. They do not follow its
// order: _tk_infl has 17 but stands before _tk_inq with 13, so a new routine is placed by its name
// and not by its number.
enum {
    K_ASYN = 1, K_ASYN_WAIT = 2, K_BACK = 3, K_CLOS = 4, K_CODE = 5, K_COMBUF = 6, K_DEFF = 7, K_ELG = 8,
    K_ENFL = 9, K_FIND = 10, K_FINL = 11, K_FIO = 12, K_INQ = 13, K_INQF = 14, K_INQI = 15, K_INQL = 16,
    K_INFL = 17, K_LDI = 18, K_LDO = 19, K_OPEN = 20, K_PAUS = 21, K_RINT = 22, K_RWND = 23, K_SPLG = 24,
    K_UFI = 25, K_UFO = 26
};

/* PARAM payload: flags and argument type in word 3, the structure symbol in word 4. */
constexpr int kParamWord = 3;
constexpr int kParamStructWord = 4;
const char* const table_prefixes[] = {
    "#top_param",           "#namelist",           "#namelist_element",   "#internal_file",     "#list_item",
    "#namelist_struct_info", "#namelist_member_info", "#iolist_struct_info", "#iolist_member_info", "#combuf",
};
// One counter per prefix, indexed by the same table kind. The counters run on from table to table
// until FortranIO_ResetTableNumbers, which keeps the numbers of tables of one kind distinct.
int32_t table_numbers[std::size(table_prefixes)];

} // namespace

namespace fortran_io {

bool ParamIsPassedByRef(const ILNode* p) { return (IL_Word32(p, kParamWord) & 1) != 0; }
// Bits 3 to 5 of the word whose bit 0 is the by-reference flag. A word of 0x11 therefore means
// passed by reference with argument type 2.
int32_t ParamArgType(const ILNode* p) { return (IL_Word32(p, kParamWord) >> 3) & 7; }
DictSymbol* ParamStructSymbol(const ILNode* p) { return IL_WordPtr<DictSymbol>(p, kParamStructWord); }
// The kind sits in bits 10 to 13 of the node header, so a header of 0xC00 gives 3.
int32_t ParamListKind(const ILNode* l) { return (int32_t)((IL_Header(l) >> 10) & 0xF); }
bool Mode64() { return opt_param_mode64bit != 0; }

// Every reader of the version goes through this check, so code that has ruled out 1 may take the
// value to be 2.
int32_t Version()
{
    const int32_t v = (int32_t)opt_param_fortran_runtime_interface_version;
    if (v != 1 && v != 2)
        IoError("Invalid Runtime Version");
    return v;
}

/* Words 8 bytes apart with 4-byte elements would be read wrongly by the
 * runtime: version 1 has no 8-byte words, so the pair is refused outright. */
void CheckWordLayout()
{
    if (Version() == 1 && opt_param_mode64bit)
        IoError("Invalid Runtime Version");
}

// Eight-byte elements need both version 2 and 64-bit mode. As CheckWordLayout refuses version 1 in
// 64-bit mode before a table is built, the element size and IoWordSize agree for the tables made
// here.
int32_t ElementCode() { return Version() == 2 && Mode64() ? ATTR_UNSIGNED_INT_8 : ATTR_UNSIGNED_INT_4; }
int32_t IntConstCode() { return Mode64() ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

ILNode* Typed(ILNode* n, int32_t code)
{
    const TypePair t = PE_TypeOfCode(code);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

// Collected up front, so that callers can index the children and look ahead, and can move items
// out of them without disturbing a running traversal.
std::vector<ILNode*> Children(const ILNode* list)
{
    std::vector<ILNode*> v;
    IL_ForEachChild(list, [&](ILNode* e) { v.push_back(e); });
    return v;
}

const DictSymbol* SymbolOfId(const ILNode* id) { return IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL); }

const Csym* ConstOf(const ILNode* n)
{
    return n && IL_Kind(n) == IL_CONST ? IL_WordPtr<Csym>(n, IL_WORD_SYMBOL) : nullptr;
}

// The value is rebuilt from the record's two halves by its size. Anything below 8 bytes is
// sign-extended, whatever its attribute: a 4-byte constant with low 0xFFFFFFFF gives -1.
int64_t ConstValue(const Csym* c)
{
    const uint64_t low = Csym_Low(c), high = Csym_High(c);
    if (c->ByteSize >= 8)
        return (int64_t)(low | (high << 32));
    if (c->ByteSize == 4)
        return (int64_t)(int32_t)low;
    if (c->ByteSize == 2)
        return (int64_t)(int16_t)low;
    return (int64_t)(int8_t)low;
}

bool IsIntegerCode(int32_t code)
{
    return (code >= ATTR_SIGNED_INT_1 && code <= ATTR_SIGNED_INT_8) || code == ATTR_SIGNED_INT_16 ||
           code == ATTR_UNSIGNED_INT_8;
}

// The index counts table words while the initializer wants a byte offset: word 3 lies at offset 24
// with 8-byte words and at 12 with 4-byte words. The table must come from NewIoTable, which
// creates the list appended to here.
void AppendInit(DictSymbol* table, int32_t word_index, int32_t size, ILNode* value)
{
    ILNode* list = static_cast<ILNode*>(table->Init_IL_Tree);
    IL_ListAppend(list, PE_StaticElement(IL_INIT, word_index * IoWordSize(), size, value));
}

int32_t StaticAddressWord(DictSymbol* table, const ILNode* node, int32_t word_index)
{
    // A temporary has no address known before run time, so it must not get into an initializer.
    if (IL_Kind(node) == IL_TEMP || IL_Kind(node) == IL_OPT_TEMP)
        IoError("TEMP系ノードのアドレスを初期値として設定しようとした。");
    ILNode* address = Typed(IL_NewStaticNode(IL_ADDRESS), ATTR_POINTER);
    // The initializer gets its own static copy of the node. The original stays where it was, so
    // its owner can free it afterwards, as AppendIoItem does with an item under no tree.
    IL_SetOperand(address, 1, IL_CopyTreeToStatic(node));
    AppendInit(table, word_index, IoWordSize(), address);
    return word_index + 1;
}

/* The table's word at word_index, as a place to assign to. */
ILNode* TableWord(DictSymbol* table, int32_t word_index)
{
    ILNode* base = Typed(IL_NewNode(IL_ARRAY_BASE), ATTR_POINTER);
    IL_SetWordPtr(base, IL_WORD_SYMBOL, table);
    ILNode* word = Typed(IL_NewNode(IL_BYTE_INDEX), ElementCode());
    IL_SetOperand(word, 1, base);
    // The offset is in bytes: word 1 of a table with 8-byte words is at offset 8.
    IL_SetOperand(word, 2, PE_MakeIntConst(ATTR_SIGNED_INT_4, (int64_t)word_index * IoWordSize()));
    return word;
}

/* The value (an address) is moved out of its tree into an assignment of the
 * word before the current statement. */
int32_t RunTimeWord(DictSymbol* table, ILNode* value, int32_t word_index)
{
    // The value must leave its old tree before it gets a new parent. This also saves it from being
    // freed together with the old parameter list in MakeIoCallArgs.
    if (IL_Parent(value))
        IL_DetachNode(value);
    // An address has pointer type, so it is converted to fit an 8-byte integer element of the
    // table.
    if (ElementCode() == ATTR_UNSIGNED_INT_8) {
        ILNode* conv = Typed(IL_NewNode(IL_CONV), ATTR_UNSIGNED_INT_8);
        IL_SetOperand(conv, 1, value);
        value = conv;
    }
    ILNode* assignment = PE_MakeAssign(TableWord(table, word_index), value);
    // No initializer is added for this word; the assignment fills it each time the statement is
    // reached. The index still moves on, so the word is counted in the size set by FinishIoTable.
    PE_InsertBeforeCurrent(assignment);
    // Data flow is told about the assignment, because the use of the word lies inside the runtime
    // routine and not in the tree.
    Dflow_RegisterIoParamTable(nullptr, assignment);
    return word_index + 1;
}

int32_t RunTimeAddressWord(DictSymbol* table, ILNode* item, int32_t word_index)
{
    if (IL_Parent(item))
        IL_DetachNode(item);
    ILNode* address = Typed(IL_NewNode(IL_ADDRESS), ATTR_POINTER);
    IL_SetOperand(address, 1, item);
    return RunTimeWord(table, address, word_index);
}

// Only these storage classes can have their address in an initializer. Every other symbol, an
// automatic variable for example, is sent by AppendIoItem to an assignment before the statement.
bool HasStaticAddress(const DictSymbol* s)
{
    switch (Sym_Class(s)) {
    case CLASS_EXTERN_DEF:
    case CLASS_EXTERN_DECL:
    case CLASS_FORMAL_EXTERN:
    case CLASS_STATIC:
    case CLASS_COMMON_DEF: return true;
    default: return false;
    }
}

/* A node the table builders made for a word stands under no tree: it is
 * given a holder while it is moved into a compiler variable. */
int32_t StoredValueWord(DictSymbol* table, ILNode* item, int32_t word_index)
{
    ILNode* holder = nullptr;
    if (!IL_Parent(item)) {
        holder = IL_NewNode(IL_ARG);
        IL_SetOperand(holder, 1, item);
    }
    ILNode* parent = IL_Parent(item);
    // The operand position is noted before the value is moved, because the ID of the new variable
    // will be found in that same position and not through item.
    const int slot = IL_Op(parent, 1) == item ? 1 : 2;
    // The variable is static, so that its address can go into the table's initializer while its
    // value is set at run time.
    PE_AssignToTemp(item, CLASS_STATIC, PE_CHAIN_STATIC);
    ILNode* id = IL_Op(parent, slot);
    DictSymbol* s = PE_SymbolOfName(id);
    s->TypeInfo |= TI_ADDRESS_IS_TAKEN;
    const int32_t next = StaticAddressWord(table, id, word_index);
    if (holder)
        IL_FreeTree(holder);
    return next;
}

/* --- Header words --------------------------------------------------------- */

/* Writes the statement header from the first PARAM; gives back the header
 * value H (the high half of an 8-byte header). */
int32_t HeaderWord(DictSymbol* table, ILNode* param, int32_t* word_index)
{
    ILNode* item = IL_Op(param, 1);
    const Csym* c = ConstOf(item);
    // Version 1 has a one-word header, which may also be a variable. The value is unknown then,
    // and the 0 returned makes the caller see no announced items or specifiers.
    if (Version() == 1) {
        if (!c) {
            *word_index = AppendIoItem(table, item, *word_index);
            return 0;
        }
        const int64_t value = ConstValue(c);
        *word_index = AppendIntWord(table, value, *word_index);
        return (int32_t)value;
    }
    const int32_t code = item ? PE_NodeAttrCode(item) : ATTR_VOID;
    // A 4-byte header is placed in the upper half of an 8-byte constant, where an 8-byte header
    // already keeps H. The constant 0x00020000 is stored as 0x0002000000000000, and both forms
    // return the same H to the caller.
    if (c && (code == ATTR_SIGNED_INT_4 || code == ATTR_UNSIGNED_INT_4)) {
        const uint32_t value = Csym_Low(c);
        *word_index = AppendInt8Word(table, 0, value, *word_index);
        return (int32_t)value;
    }
    if (c && (code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8)) {
        *word_index = AppendInt8Word(table, Csym_Low(c), Csym_High(c), *word_index);
        return (int32_t)Csym_High(c);
    }
    IoError("ヘッダのAttributeがおかしい");
}

ILNode* RequireParamList(ILNode* list)
{
    if (!list || IL_Kind(list) != IL_PARAM_LIST)
        IoError("処理対象ノードがPARAM_LISTでない。");
    return list;
}

ILNode* RequireItem(ILNode* param)
{
    if (!IL_Op(param, 1))
        IoError("処理対象がPARAMでない。");
    return IL_Op(param, 1);
}

/* An integer item narrower than 8 bytes, as an 8-byte value. */
ILNode* Widened(ILNode* item)
{
    const int32_t code = PE_NodeAttrCode(item);
    // Non-integer items and integers that already have 8 bytes are returned as they are.
    if (!IsIntegerCode(code) || AttrCodeByteSize(code) >= 8)
        return item;
    // A constant is replaced by a new 8-byte constant instead of being converted at run time,
    // which lets its address go into the initializer. The old node is freed, so callers must go on
    // with the returned one.
    if (const Csym* c = ConstOf(item)) {
        ILNode* wide = PE_MakeIntConst(ATTR_SIGNED_INT_8, ConstValue(c));
        ILNode* parent = IL_Parent(item);
        if (parent) {
            const int slot = IL_Op(parent, 1) == item ? 1 : 2;
            IL_DetachNode(item);
            IL_FreeTree(item);
            IL_SetOperand(parent, slot, wide);
        }
        return wide;
    }
    ILNode* parent = IL_Parent(item);
    // The position is read before the item is detached, since the parent no longer shows it
    // afterwards.
    const int slot = parent && IL_Op(parent, 1) == item ? 1 : 2;
    if (parent)
        IL_DetachNode(item);
    ILNode* conv = Typed(IL_NewNode(IL_CONV), ATTR_SIGNED_INT_8);
    IL_SetOperand(conv, 1, item);
    if (parent)
        IL_SetOperand(parent, slot, conv);
    return conv;
}

} // namespace fortran_io

using namespace fortran_io;

namespace {

/* --- Statement tables ----------------------------------------------------- */

DictSymbol* BuildParamTable(ILNode* list, bool with_lengths)
{
    DictSymbol* table = NewIoTable(IO_TABLE_TOP_PARAM);
    int32_t w = 0;
    bool first = true;
    for (ILNode* p : Children(RequireParamList(list))) {
        if (IL_Kind(p) != IL_PARAM)
            IoError("1子の子どもにPARAM以外のものが出現");
        // The first parameter is the statement header, which has its own layout for each runtime
        // version, so it does not go through AppendIoItem.
        if (first) {
            first = false;
            HeaderWord(table, p, &w);
            continue;
        }
        ILNode* item = RequireItem(p);
        // The length is worked out before the item is appended, because AppendIoItem may move the
        // item out of its parameter. In the table the length follows directly after the string's
        // address.
        ILNode* length = with_lengths && PE_NodeAttrCode(p) == ATTR_STRING ? PE_StringLength(item) : nullptr;
        w = AppendIoItem(table, item, w);
        if (length)
            w = AppendIoItem(table, length, w);
    }
    FinishIoTable(table, w);
    return table;
}

DictSymbol* BuildPlainParamTable(ILNode* list)
{
    // Unlike BuildParamTable, this one treats the first parameter like the rest, so the table has
    // no header word.
    DictSymbol* table = NewIoTable(IO_TABLE_TOP_PARAM);
    int32_t w = 0;
    for (ILNode* p : Children(RequireParamList(list))) {
        if (IL_Kind(p) != IL_PARAM)
            IoError("1子(PARAM_LIST)の子どもにPARAMでないものが出現");
        w = AppendIoItem(table, RequireItem(p), w);
    }
    FinishIoTable(table, w);
    return table;
}

DictSymbol* BuildDataTransferTable(ILNode* list)
{
    std::vector<ILNode*> children = Children(RequireParamList(list));
    // The header must be a constant here, because its value decides how the parameters after it
    // are read.
    if (children.empty() || IL_Kind(children[0]) != IL_PARAM || !ConstOf(IL_Op(children[0], 1)))
        IoError("1子の子どもにPARAMでないものが出現");
    DictSymbol* table = NewIoTable(IO_TABLE_TOP_PARAM);
    int32_t w = 0;
    const int32_t header = HeaderWord(table, children[0], &w);
    // Bits 16 to 23 of the header count the item descriptors. With 0x00020000 and three more
    // children, the first two go through BuildListItemTable and the third is entered as an
    // ordinary parameter.
    const size_t items = (size_t)((header >> 16) & 0xFF);
    size_t k = 1;
    for (; k < children.size() && k <= items; ++k) {
        ILNode* descriptor = BuildListItemTable(children[k]);
        w = AppendIoItem(table, descriptor, w);
    }
    for (; k < children.size(); ++k) {
        ILNode* p = children[k];
        if (IL_Kind(p) != IL_PARAM)
            IoError("1子の子どもにPARAMでないものが出現");
        ILNode* item = RequireItem(p);
        // In 64-bit mode the runtime reads these integers through 8-byte words, so narrower ones
        // are widened before their address is taken.
        w = AppendIoItem(table, Mode64() ? Widened(item) : item, w);
    }
    FinishIoTable(table, w);
    return table;
}

/* DEFINE FILE: a count word, then per file its packed number and format,
 * record count, record length and associated variable. */
DictSymbol* BuildDefineFileTable(ILNode* list)
{
    std::vector<ILNode*> children = Children(RequireParamList(list));
    DictSymbol* table = NewIoTable(IO_TABLE_TOP_PARAM);
    // Each file takes four words, and the count is in words: two files give 8, in a table of 9
    // words.
    int32_t w = AppendIntWord(table, 4 * (int64_t)children.size(), 0);
    for (ILNode* file : children) {
        if (IL_Kind(file) != IL_PARAM_LIST)
            IoError("1子(PARAM_LIST)の子どもにPARAM_LISTでないものが出現");
        std::vector<ILNode*> f = Children(file);
        if (f.size() < 5)
            IoError("1子の子どもにPARAMでないものが出現");
        const Csym* values[4];
        for (int i = 0; i < 4; ++i) {
            if (IL_Kind(f[(size_t)i]) != IL_PARAM || !(values[i] = ConstOf(IL_Op(f[(size_t)i], 1))))
                IoError("1子の子どもにPARAMでないものが出現");
        }
        if (IL_Kind(f[4]) != IL_PARAM)
            IoError("1子の子どもにPARAMでないものが出現");
        // The format letter may come as a character constant or as an integer holding the
        // character code.
        const int32_t letter =
            Csym_AttrCode(values[3]) == ATTR_STRING ? (int32_t)values[3]->ConstValue[0] : (int32_t)Csym_Low(values[3]);
        int64_t format = 0;
        switch (letter) {
        case 'L': format = 1; break;
        case 'E': format = 2; break;
        case 'U': format = 3; break;
        default: IoError("DEFINE_FILEの書式仕様文字がL,E,Uのいずれでもない");
        }
        ILNode* variable = RequireItem(f[4]);
        const int32_t width = IL_NodeByteSize(variable);
        // The low bits tell the width of the associated variable: 1 for 2 bytes, 16 for 8 bytes
        // under version 2, and 0 otherwise.
        const int64_t s = width == 2 ? 1 : width == 8 && Version() == 2 ? 16 : 0;
        const int64_t number = ConstValue(values[0]);
        // File number, format and width share one word. Number 10 with format E and a 4-byte
        // variable gives 0x0A020002; with a 2-byte variable the last digit becomes 3.
        w = AppendIntWord(table, ((number << 8 | format) << 16) | s | 2, w);
        w = AppendIntWord(table, ConstValue(values[1]), w);
        w = AppendIntWord(table, ConstValue(values[2]), w);
        w = AppendIoItem(table, variable, w);
    }
    FinishIoTable(table, w);
    return table;
}

/* STOP and PAUSE: no table for the code 0 passed by value. */
DictSymbol* BuildStopMessageTable(ILNode* call)
{
    ILNode* list = IL_Op(call, 1);
    // A null result makes the caller pass a plain integer zero by value instead of a table
    // address.
    if (!list)
        return nullptr;
    if (IL_Kind(list) != IL_PARAM_LIST)
        IoError("elg,pausのLIB_CALL1子がPARAM_LISTでない。");
    ILNode* first = IL_ListFirst(list);
    if (!first)
        IoError("elgまたはpausのPARAM_LISTに子どもがない。");
    if (IL_Kind(first) == IL_PARAM && !ParamIsPassedByRef(first)) {
        const ILNode* item = IL_Op(first, 1);
        const Csym* c = ConstOf(item);
        // The type has to match as well as the value: a zero of another integer width still gets a
        // table.
        if (c && PE_NodeAttrCode(item) == IntConstCode() && ConstValue(c) == 0)
            return nullptr;
    }
    DictSymbol* table = NewIoTable(IO_TABLE_TOP_PARAM);
    const int32_t w = AppendIoItem(table, BuildListItemTable(first), 0);
    FinishIoTable(table, w);
    return table;
}

DictSymbol* BuildAsyncTable(ILNode* list)
{
    std::vector<ILNode*> children = Children(RequireParamList(list));
    for (ILNode* p : children)
        if (IL_Kind(p) != IL_PARAM)
            IoError("処理対象がPARAMでない。");
    DictSymbol* table = NewIoTable(IO_TABLE_TOP_PARAM);
    int32_t w = 0;
    // The first three parameters go straight into the main table. The fourth and fifth, if
    // present, share a table of their own, whose address becomes the fourth word.
    for (size_t k = 0; k < children.size() && k < 3; ++k)
        w = AppendIoItem(table, RequireItem(children[k]), w);
    if (children.size() > 3) {
        DictSymbol* pair = NewIoTable(IO_TABLE_LIST_ITEM);
        int32_t v = 0;
        for (size_t k = 3; k < children.size() && k < 5; ++k)
            v = AppendIoItem(pair, RequireItem(children[k]), v);
        // The inner table is finished before its address is entered, so its size is set by the
        // time the outer table refers to it.
        FinishIoTable(pair, v);
        w = AppendIoItem(table, PE_MakeIdOfSymbol(pair), w);
    }
    FinishIoTable(table, w);
    return table;
}

/* Internal-file I/O: the header, the format when the header asks for one, the
 * internal file's descriptor, then the IOSTAT, ERR and END specifiers that the
 * header's bits 22, 21 and 20 announce. */
DictSymbol* BuildInternalFileStatementTable(ILNode* list)
{
    std::vector<ILNode*> c = Children(RequireParamList(list));
    // Version 2 leaves the check for a constant header to HeaderWord. Version 1 would accept a
    // variable there, so it is refused here, because the header bits are needed below.
    if (c.empty() || IL_Kind(c[0]) != IL_PARAM || (Version() == 1 && !ConstOf(IL_Op(c[0], 1))))
        IoError("1子の子どもにPARAMでないものが出現");
    DictSymbol* table = NewIoTable(IO_TABLE_TOP_PARAM);
    int32_t w = 0;
    const uint32_t header = (uint32_t)HeaderWord(table, c[0], &w);
    size_t k = 1;
    // Takes the next child and moves k on, so the calls must follow the order of the parameters.
    // An announced parameter that is missing stops with the message given.
    auto next_param = [&](const char* missing) {
        if (k >= c.size() || IL_Kind(c[k]) != IL_PARAM || !IL_Op(c[k], 1))
            IoError(missing);
        return IL_Op(c[k++], 1);
    };
    // The top byte of the header selects the form of the statement. With 0x02600000 it is 2, so a
    // format is expected, and bits 22 and 21 then ask for IOSTAT and ERR but not END.
    if ((header >> 24) == 2 || (header >> 24) == 9)
        w = AppendIoItem(table, next_param("内部ファイル入出力文の書式パラメタがない。"), w);
    if (k >= c.size())
        IoError("内部ファイル入出力文のUNIT指定子がない。");
    ILNode* unit = c[k++];
    // The position is passed by address so that the descriptor's builder can move it past further
    // children it uses. The specifiers below are read from wherever it stops.
    w = AppendIoItem(table, BuildInternalFileTable(unit, c, &k), w);
    static const struct {
        uint32_t bit;
        const char* missing;
    } specifiers[] = {
        {1u << 22, "内部ファイル入出力文のIOSTAT指定子がない。"},
        {1u << 21, "内部ファイル入出力文のERR指定子がない。"},
        {1u << 20, "内部ファイル入出力文のEND指定子がない。"},
    };
    for (const auto& sp : specifiers)
        if (header & sp.bit)
            w = AppendIoItem(table, next_param(sp.missing), w);
    FinishIoTable(table, w);
    return table;
}

DictSymbol* BuildReadInternalTable(ILNode* list)
{
    std::vector<ILNode*> c = Children(RequireParamList(list));
    DictSymbol* table = NewIoTable(IO_TABLE_TOP_PARAM);
    int32_t w = 0;
    for (size_t k = 0; k < c.size(); ++k) {
        ILNode* p = c[k];
        // A nested list is accepted only as a namelist. It becomes a table of its own, and this
        // table holds that table's address.
        if (IL_Kind(p) == IL_PARAM_LIST) {
            if (ParamListKind(p) != LIST_NAME_LIST)
                IoError("子どもにNAME_LIST以外の属性をもつPARAM_LISTが出現");
            w = AppendIoItem(table, BuildNamelistTable(p), w);
            continue;
        }
        if (IL_Kind(p) != IL_PARAM)
            IoError("子どもにPARAMでもPARAM_LISTでもないものが出現");
        // Only version 2 has the 8-byte header form; under version 1 the first parameter is
        // entered like the others.
        if (k == 0 && Version() == 2) {
            HeaderWord(table, p, &w);
            continue;
        }
        ILNode* item = RequireItem(p);
        // The first two parameters never get a length word, even when they are strings. As in
        // BuildParamTable, the length is taken before the item can be moved.
        ILNode* length = k >= 2 && PE_NodeAttrCode(p) == ATTR_STRING ? PE_StringLength(item) : nullptr;
        w = AppendIoItem(table, item, w);
        if (length)
            w = AppendIoItem(table, length, w);
    }
    FinishIoTable(table, w);
    return table;
}

/* The whole object's size: the dictionary's, or its type's for a scalar without one. */
int64_t ObjectByteSize(const DictSymbol* s)
{
    // A size known only at run time cannot be written into a static table, so such objects are
    // refused.
    if (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH)
        IoNotAvailable("objects of run-time length in common sizes and buffers");
    return s->ByteOrBitSize > 0 ? s->ByteOrBitSize : Dict_SymbolByteSize(s);
}

std::string NameOf(const DictSymbol* s)
{
    return s->Ident && s->Ident->length > 0 ? std::string(s->Ident->text, (size_t)s->Ident->length) : std::string();
}

/* A value of the unloadable table: 8 bytes for PPC, else 4, in the target's
 * byte order as code generation takes it. */
void PutUnloadableValue(std::string& bytes, int64_t value)
{
    const int width = PE_IsTargetPPC() ? 8 : 4;
    const bool little = (KX_Cominf && KX_Option_Is_EndianLittle() == 1) || opt_lilgen_kx_endian_little;
    for (int k = 0; k < width; ++k) {
        // Picks the bytes from the low end for little endian and from the high end otherwise. The
        // value 0x0102 in 4 bytes becomes 02 01 00 00 or 00 00 01 02.
        const int shift = 8 * (little ? k : width - 1 - k);
        bytes.push_back((char)(((uint64_t)value >> shift) & 0xFF));
    }
}

ILNode* BuildCombufTable(ILNode* list)
{
    if (!list || IL_Kind(list) != IL_PARAM_LIST)
        IoError("処理対象がPARAM_LISTでない。");
    const std::vector<ILNode*> declarations = Children(list);
    DictSymbol* table = NewIoTable(IO_TABLE_COMBUF);
    int32_t w = AppendIntWord(table, (int64_t)declarations.size(), 0);
    w = AppendIntWord(table, 0, w);
    for (ILNode* declaration : declarations) {
        if (IL_Kind(declaration) != IL_PARAM_LIST)
            IoError("処理対象がPARAM_LISTでない。");
        const std::vector<ILNode*> d = Children(declaration);
        size_t k = 0;
        // Reads the constants of a declaration one after another and moves k on with each call, so
        // the order of the calls below is the order of the parameters.
        auto constant = [&](const char* error) {
            if (k >= d.size() || IL_Kind(d[k]) != IL_PARAM)
                IoError("処理対象がPARAMでない。");
            const Csym* c = ConstOf(IL_Op(d[k++], 1));
            if (!c)
                IoError(error);
            return c;
        };
        const Csym* number = constant("combuf識別番号に対応するノードがCONSTでない。");
        const Csym* fields = constant("通信フィールド数に対応するノードがCONSTでない。");
        // The parameter exists only under version 2. Version 1 must not read it, as that would
        // take the attribute in its place.
        const Csym* kick = Version() == 2 ? constant("KICK指示文の値に対応するノードがCONSTでない。") : nullptr;
        const Csym* attribute = constant("combuf属性に対応するノードがCONSTでない。");
        if (k >= d.size() || IL_Kind(d[k]) != IL_PARAM_LIST)
            IoError("combuf宣言名を統括するPARAM_LISTがない。");
        const std::vector<ILNode*> names = Children(d[k]);
        w = AppendIntWord(table, ConstValue(number), w);
        w = AppendIntWord(table, ConstValue(fields), w);
        if (kick)
            w = AppendIntWord(table, ConstValue(kick), w);
        // The attribute goes in the upper part and the number of names in the low 16 bits:
        // attribute 1 with three names gives 0x00010003.
        w = AppendIntWord(table, ConstValue(attribute) << 16 | (int64_t)names.size(), w);
        int64_t total = 0;
        for (ILNode* n : names) {
            if (IL_Kind(n) != IL_PARAM)
                IoError("処理対象がPARAMでない。");
            const ILNode* v = RequireItem(n);
            if (IL_Kind(v) != IL_ID && IL_Kind(v) != IL_OPT_ID)
                IoError("combuf宣言名を意味するノードがID,OPT_IDでない。");
            DictSymbol* s = PE_SymbolOfName(v);
            if ((Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION)) && (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH))
                IoError("combuf宣言名に指定された構造体の全体長が可変。");
            const std::string name = NameOf(s);
            w = AppendPackedName(table, name.data(), (int32_t)name.size(), 2, w);
            // Sizes are rounded up to a multiple of 8, so 12 becomes 16. The total for the
            // unloadable table adds up these rounded sizes.
            const int64_t size = (ObjectByteSize(s) + 7) & ~(int64_t)7;
            total += size;
            w = AppendIntWord(table, size, w);
            w = AppendIntWord(table, 1, w);
            // The table points to the object's base symbol and not to the object itself.
            w = AppendIoItem(table, PE_MakeIdOfSymbol(AllocatableObject_GetBaseSymbol(s)), w);
            w = AppendIntWord(table, 0, w);
        }
        // One record per declaration, holding its number and the total size of its objects.
        if (opt_param_putCombufInfoToUnloadable) {
            std::string bytes;
            PutUnloadableValue(bytes, ConstValue(number));
            PutUnloadableValue(bytes, total);
            orv_register_unloadable("$COMBUF$", (uint32_t)opt_param_combufInfoSortKey, "$COMDATA$", bytes.data(),
                                    (int32_t)bytes.size());
        }
    }
    FinishIoTable(table, w);
    return PE_MakeIdOfSymbol(table);
}

ILNode* ByRefArg(ILNode* value, uint32_t more = 0)
{
    ILNode* arg = IL_NewNode(IL_ARG);
    const TypePair t = IL_GetNodeType(value);
    IL_SetNodeType(arg, t.Attribute, t.TypeCode);
    IL_SetWord32(arg, PE_WORD_ARG_FLAGS, (int32_t)(ARG_IS_PASSED_BY_REF | ARG_IS_USED | ARG_IS_DEFD | more));
    IL_SetOperand(arg, 1, value);
    return arg;
}

/* The common-size call: its first parameter stays the first argument, and a
 * table of the common blocks named becomes the second. */
void ExpandCommonSizeCall(ILNode* call)
{
    // A call that already has an ARG_LIST was converted before, so a second visit leaves it alone.
    ILNode* list = IL_Op(call, 1);
    if (list && IL_Kind(list) == IL_ARG_LIST)
        return;
    if (!list || IL_Kind(list) != IL_PARAM_LIST)
        IoError("tk_splgに対するLIB_CALLの１子が不正。");
    const std::vector<ILNode*> c = Children(list);
    if (c.size() < 2 || IL_Kind(c.back()) != IL_PARAM_LIST)
        IoError("DSIZECOM用パラメタを統括するPARAM_LISTがない。");
    if (IL_Kind(c[0]) != IL_PARAM)
        IoError("処理対象がPARAMでない。");
    const std::vector<ILNode*> info = Children(c.back());
    const Csym* attribute = info.empty() || IL_Kind(info[0]) != IL_PARAM ? nullptr : ConstOf(IL_Op(info[0], 1));
    if (!attribute)
        IoError("属性情報がCONSTではない");
    if (info.size() < 2 || IL_Kind(info[1]) != IL_PARAM_LIST)
        IoError("commonブロック名称を統括するPARAM_LISTがない");
    const std::vector<ILNode*> blocks = Children(info[1]);
    DictSymbol* table = NewIoTable(IO_TABLE_TOP_PARAM);
    int32_t w = 0;
    // The number of leading zero words depends on the version: four for version 1 and three for
    // version 2.
    for (int k = 0; k < (Version() == 1 ? 4 : 3); ++k)
        w = AppendIntWord(table, 0, w);
    w = AppendIntWord(table, ConstValue(attribute) << 16 | (int64_t)blocks.size(), w);
    for (ILNode* b : blocks) {
        if (IL_Kind(b) != IL_PARAM)
            IoError("処理対象がPARAMでない。");
        DictSymbol* s = PE_SymbolOfName(RequireItem(b));
        const std::string name = NameOf(s);
        w = AppendPackedName(table, name.data(), (int32_t)name.size(), 2, w);
        w = AppendIntWord(table, ObjectByteSize(s), w);
        w = AppendIntWord(table, 1, w);
        // A block without a base pointer gets a static one, and the flag marks BaseSymbol as valid
        // so that a block met again reuses the same pointer.
        if (!(s->StorageFlags & SYM_HAS_BASE_SYMBOL)) {
            s->BaseSymbol = PE_NewPointerSymbol(CLASS_STATIC, PE_CHAIN_STATIC);
            s->StorageFlags |= SYM_HAS_BASE_SYMBOL;
        }
        w = AppendIoItem(table, PE_MakeIdOfSymbol(s->BaseSymbol), w);
        w = AppendIntWord(table, 0, w);
    }
    FinishIoTable(table, w);
    ILNode* first = RequireItem(c[0]);
    // The first parameter's value is saved from the old list before that list is freed, because it
    // becomes the first argument of the new one.
    IL_DetachNode(first);
    IL_DetachNode(list);
    IL_FreeTree(list);
    ILNode* args = IL_NewNode(IL_ARG_LIST);
    IL_ListAppend(args, ByRefArg(first, ARG_IS_ONLY_ELEMENT_REFS));
    IL_ListAppend(args, ByRefArg(PE_MakeIdOfSymbol(table)));
    IL_SetOperand(call, 1, args);
}

} // namespace

/* --- Tables ------------------------------------------------------------------- */

int32_t FortranIO_RoutineKind(const char* name)
{
    // The search keeps to the half-open range from lo to hi. Among the 26 names, _tk_open is found
    // by probing entries 13, 20, 17 and 19. An entry out of byte order could be missed.
    size_t lo = 0, hi = std::size(routines);
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = std::strcmp(name, routines[mid].name);
        if (c == 0)
            return routines[mid].kind;
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return 0;
}

void FortranIO_ResetTableNumbers(void)
{
    std::fill(std::begin(table_numbers), std::end(table_numbers), 0);
}

int32_t IoWordSize(void) { return Mode64() ? 8 : 4; }

DictSymbol* NewIoTable(int32_t table_kind)
{
    // The kind indexes both the prefixes and the counters, so it is checked before either is used.
    if (table_kind < 0 || table_kind >= (int32_t)std::size(table_prefixes))
        IoError("生成するIOテーブルの種別が異常。");
    DictSymbol* s = PE_NewCompilerSymbol(CLASS_STATIC, PE_CHAIN_STATIC_INIT);
    const int32_t code = ElementCode();
    Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(code));
    Sym_SetKind(s, KIND_OBJECT);
    // The address is marked as taken from the start, because the table is used only through its
    // address by the runtime routine.
    s->TypeInfo |= TI_IS_ARRAY | TI_HAS_INIT_VALUE | TI_ADDRESS_IS_TAKEN;
    s->Boundary = (uint8_t)AttrCodeByteSize(code);
    auto* a = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(ArrayDict)));
    a->NumOfDims = 1;
    // Only the lower bound and the stride are known now. The extent and the total size are left to
    // FinishIoTable, once the words have been counted.
    a->Dims[0].LowerBound = 1;
    a->Dims[0].Multiplier = IoWordSize();
    s->Array = a;
    s->Init_IL_Tree = IL_NewStaticNode(IL_INIT_LIST);
    // The counter moves on even when tables are left nameless, so the option affects the names
    // alone.
    const int32_t number = table_numbers[table_kind]++;
    if (!opt_param_parameterSymbolIsNameless)
        s->Ident = Dict_NewName(PE_NumberedName(table_prefixes[table_kind], number));
    return s;
}

// Must be called once after the last word; until then the table has no size. The count includes
// words filled at run time: 5 words of 8 bytes give 40 bytes, even if only 3 have an initializer.
void FinishIoTable(DictSymbol* table, int32_t word_count)
{
    table->ByteOrBitSize = IoWordSize() * word_count;
    ArrayDict* a = table->Array;
    a->TotalNumOfElems = word_count;
    a->Dims[0].UpperBound = word_count;
    a->Dims[0].ExtentSize = word_count;
}

int32_t AppendIntWord(DictSymbol* table, int64_t value, int32_t word_index)
{
    const int32_t code = ElementCode();
    const uint64_t bits = (uint64_t)value;
    // With 4-byte words the upper half is cleared, so -1 is looked up as 0xFFFFFFFF with a zero
    // upper half and not as a 64-bit pattern.
    const uint32_t high = IoWordSize() == 8 ? (uint32_t)(bits >> 32) : 0;
    Csym* c = Dict_LookupIntConst(code, (uint32_t)bits, high);
    AppendInit(table, word_index, IoWordSize(), PE_StaticConst(code, c));
    return word_index + 1;
}

int32_t AppendInt8Word(DictSymbol* table, uint32_t low, uint32_t high, int32_t word_index)
{
    Csym* c = Dict_LookupIntConst(ATTR_UNSIGNED_INT_8, low, high);
    AppendInit(table, word_index, 8, PE_StaticConst(ATTR_UNSIGNED_INT_8, c));
    // The constant fills one word in 64-bit mode and two words of 4 bytes otherwise, so the
    // returned index can move on by 2.
    return word_index + 8 / IoWordSize();
}

int32_t AppendIoItem(DictSymbol* table, ILNode* item, int32_t word_index)
{
    if (!item)
        IoError("処理対象がPARAMでない。");
    // Noted before the item is processed, because the item may have a new parent or be gone
    // afterwards.
    const bool loose = !IL_Parent(item);
    int32_t next = 0;
    switch (IL_Kind(item)) {
    case IL_CONST:
        // The table holds the constant's address, so the constant needs storage. Putting it on its
        // chain is what gets it a literal.
        PE_RegisterConstSymbol(IL_WordPtr<Csym>(item, IL_WORD_SYMBOL));
        next = StaticAddressWord(table, item, word_index);
        break;
    case IL_ID:
    case IL_OPT_ID: {
        DictSymbol* s = PE_FindSymbolOfName(item);
        // Without a static address the item itself is moved into the assignment, so this returns
        // before the cleanup of loose items below.
        if (!s || !HasStaticAddress(s))
            return RunTimeAddressWord(table, item, word_index);
        s->TypeInfo |= TI_ADDRESS_IS_TAKEN;
        next = StaticAddressWord(table, item, word_index);
        // Only data objects are reported to data flow, since the runtime may read or write them
        // through the table; functions and the like are left out.
        if (Sym_Kind(s) == KIND_OBJECT)
            Dflow_RegisterIoParamTable(table, nullptr);
        break;
    }
    case IL_LABEL_REF: {
        const ILNode* id = IL_Op(item, 1);
        if (!id || IL_Kind(id) != IL_ID)
            IoError("入出力制御情報並びのERR,END,EOR指定子の分岐先に対応するLABEL_REFの1子がIDでない。");
        if (Sym_Kind(SymbolOfId(id)) != KIND_LABEL)
            IoError("入出力制御情報並びのERR,END,EOR指定子の分岐先に対応するLABEL_REFの1子IDのシンボル種別がDSY_LABELでない。");
        // The label reference is itself the value to store, so no ADDRESS node is put around it.
        return RunTimeWord(table, item, word_index);
    }
    case IL_BYTE_INDEX:
    case IL_ELEMENT:
    case IL_INDIRECT:
    case IL_MEMBER:
    case IL_OPT_TEMP:
    case IL_SCALE_INDEX:
    case IL_SUBSCRIPT_INDEX:
    case IL_SUBSTR:
    case IL_TEMP:
    case IL_TYPE_CAST: return RunTimeAddressWord(table, item, word_index);
    default: return StoredValueWord(table, item, word_index);
    }
    // A loose node was only copied into the initializer and belongs to no tree that would free it
    // later. The cases that return earlier have moved the node elsewhere or freed it themselves.
    if (loose)
        IL_FreeTree(item);
    return next;
}

int32_t AppendAttributeWord(DictSymbol* table, int32_t code, int32_t type, int32_t length, int32_t dims,
                            int32_t family, int32_t word_index)
{
    if (type < 0)
        IoError("取得した型コードが負。");
    if (length < 0)
        IoError("取得した(変数/配列要素)の長さが負。");
    if (dims < 0)
        IoError("取得した次元数が負。");
    // Each family of tables clears the fields that have no meaning for the given code, so these
    // words do not depend on what the caller happened to pass for them.
    switch (family) {
    case 0:
        if ((code >> 4) < 4)
            dims = 0;
        if ((code >> 4) == 3 || (code >> 4) == 6)
            length = 0;
        break;
    case 1:
        if ((code >> 4) == 3)
            type = length = 0;
        if ((code & 0xF) == 0)
            dims = 0;
        break;
    case 2:
        dims = 0;
        if (code == 0x10 || code == 0x14)
            length = 0;
        break;
    default: IoError("4バイトの属性コードを設定する項目テーブルの種別が異常。");
    }
    // Four fields of 8 bits each, with the code at the top. Code 0x40, type 2, length 8 and 1
    // dimension in family 0 give 0x40020801.
    const uint32_t word = ((((uint32_t)code << 8 | (uint32_t)type) << 8 | (uint32_t)length) << 8) | (uint32_t)dims;
    if (Version() == 1)
        return AppendIntWord(table, word, word_index);
    // Version 2 uses 8 bytes for the attribute: in 64-bit mode the word goes in the upper half of
    // one constant, otherwise it is followed by a separate zero word.
    if (Mode64())
        return AppendInt8Word(table, 0, word, word_index);
    word_index = AppendIntWord(table, word, word_index);
    return AppendIntWord(table, 0, word_index);
}

int32_t AppendPackedName(DictSymbol* table, const char* name, int32_t name_length, int32_t prefix,
                         int32_t word_index)
{
    if (prefix != 1 && prefix != 2)
        IoError("引数numOfLengthが異常。");
    if (name_length > 1023 - prefix)
        IoError("NAMELISTの要素変数名が長過ぎる。");
    if (Mode64() && Version() != 2)
        IoError("Invalid Runtime Version");
    const int32_t group = Mode64() ? 8 : 4;
    int32_t words = (name_length + prefix + group - 1) / group;
    // With 4-byte words, version 2 rounds the name up to an even number of words, which keeps the
    // entry a multiple of 8 bytes.
    if (Version() == 2 && group == 4 && (words & 1))
        ++words;
    const int32_t size = words * group;
    std::vector<unsigned char> bytes((size_t)size, 0x20);
    if (prefix == 1) {
        bytes[0] = (unsigned char)name_length;
    } else {
        // For the name AB with prefix 2, version 2 and 4-byte words, the size is 8 and the bytes
        // are 08 02 41 42 followed by four blanks.
        bytes[0] = (unsigned char)size;
        bytes[1] = (unsigned char)name_length;
    }
    std::memcpy(bytes.data() + prefix, name, (size_t)name_length);
    for (int32_t k = 0; k < words; ++k) {
        uint64_t value = 0;
        // Runs from the last byte of the group to the first, so the first byte ends up in the
        // lowest bits: 08 02 41 42 becomes the word 0x42410208.
        for (int32_t b = group - 1; b >= 0; --b)
            value = value << 8 | bytes[(size_t)(k * group + b)];
        word_index = AppendIntWord(table, (int64_t)value, word_index);
    }
    return word_index;
}

void MakeIoCallArgs(ILNode* call, ILNode* table)
{
    if (!call || IL_Kind(call) != IL_LIB_CALL)
        IoError("処理対象がLIB_CALLでない。");
    ILNode* arg = IL_NewNode(IL_ARG);
    if (table) {
        // A BYTE_INDEX is allowed besides an ID because the DEFINE FILE call passes an address
        // inside its table.
        if (IL_Kind(table) != IL_ID && IL_Kind(table) != IL_BYTE_INDEX)
            IoError("処理対象がIDまたはBYTE_INDEXでない。");
        const TypePair t = IL_GetNodeType(table);
        IL_SetNodeType(arg, t.Attribute, t.TypeCode);
        IL_SetWord32(arg, PE_WORD_ARG_FLAGS, (int32_t)(ARG_IS_PASSED_BY_REF | ARG_IS_USED | ARG_IS_DEFD));
        IL_SetOperand(arg, 1, table);
    } else {
        // Without a table the routine still gets one argument, a zero passed by value in the
        // integer width of the mode.
        ILNode* zero = PE_MakeIntConst(IntConstCode(), 0);
        Typed(arg, IntConstCode());
        IL_SetWord32(arg, PE_WORD_ARG_FLAGS, (int32_t)ARG_IS_USED);
        IL_SetOperand(arg, 1, zero);
    }
    // The old parameters can go now: what the table needs was either copied into its initializer
    // or moved into assignments. The table must therefore be complete before this function is
    // called.
    if (ILNode* old = IL_Op(call, 1)) {
        IL_DetachNode(old);
        IL_FreeTree(old);
    }
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    IL_ListAppend(list, arg);
    IL_SetOperand(call, 1, list);
}

/* --- The walk's entry ---------------------------------------------------------- */

ILNode* FortranIO_ExpandLibCall(ILNode* call)
{
    if (!call || IL_Kind(call) != IL_LIB_CALL)
        IoError("入力ノードがLIB_CALLでない。");
    const ILNode* routine = IL_Op(call, 2);
    // A callee that is not a plain ID, or whose name is not in the routine table, is no
    // input/output call and is handed back unchanged.
    if (!routine || IL_Kind(routine) != IL_ID)
        return call;
    const DictSymbol* s = SymbolOfId(routine);
    if (!s)
        IoError("idノードのシンボル辞書へのポインタがNULLになっている。");
    if (!s->Ident || s->Ident->length <= 0)
        IoError("Ident辞書の名前の長さが0以下になっている。");
    // The name is copied by its recorded length to give the search a terminated string.
    const std::string name(s->Ident->text, (size_t)s->Ident->length);
    const int32_t kind = FortranIO_RoutineKind(name.c_str());
    if (kind == 0)
        return call;
    // Checked before any table is created, so a refused combination leaves no half-built table
    // behind.
    CheckWordLayout();
    ILNode* list = IL_Op(call, 1);
    DictSymbol* table = nullptr;
    ILNode* argument = nullptr;
    switch (kind) {
    case K_BACK:
    case K_ENFL:
    case K_RWND:
    case K_CODE: table = BuildParamTable(list, false); break;
    case K_CLOS:
    case K_INQ:
    case K_OPEN: table = BuildParamTable(list, true); break;
    case K_FIND:
    case K_INQI: table = BuildPlainParamTable(list); break;
    case K_FIO:
    case K_INQL:
    case K_LDI:
    case K_LDO:
    case K_UFI:
    case K_UFO: table = BuildDataTransferTable(list); break;
    case K_DEFF: {
        DictSymbol* t = BuildDefineFileTable(list);
        // The routine gets the address of word 1, just past the count word, which then lies
        // directly before the address it receives.
        argument = TableWord(t, 1);
        break;
    }
    case K_ELG:
    case K_PAUS: table = BuildStopMessageTable(call); break;
    case K_FINL:
    // These take no table, so both pointers stay null and MakeIoCallArgs supplies the zero
    // argument.
    case K_INQF: break;
    case K_ASYN: table = BuildAsyncTable(list); break;
    case K_ASYN_WAIT: table = BuildPlainParamTable(list); break;
    case K_INFL: table = BuildInternalFileStatementTable(list); break;
    case K_RINT: table = BuildReadInternalTable(list); break;
    case K_COMBUF: argument = BuildCombufTable(list); break;
    case K_SPLG:
        // This call keeps its first parameter and gets two arguments, so it builds its own list
        // and returns before MakeIoCallArgs would replace that list.
        ExpandCommonSizeCall(call);
        if (opt_param_dump && PE_ParamDumpIsOpen())
            PE_DumpCallArgs(call);
        return call;
    default: IoError("Fortranライブラリ名称の二分探索結果(kind)が異常。");
    }
    if (table)
        argument = PE_MakeIdOfSymbol(table);
    MakeIoCallArgs(call, argument);
    if (opt_param_dump && PE_ParamDumpIsOpen())
        PE_DumpCallArgs(call);
    return call;
}
