/*
 * C-like text of a function's MIL.  Each block prints as one header line
 * (number, kind, predecessors, successors with their edge kinds), then its
 * labels and its statements, one per line, as C expressions; nodes without a
 * C spelling print as their kind name over their operands.
 */
#include "ANALYZE/LOOP/loop_dump.h"

#include <cstring>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"

namespace {

const char* block_kind(int32_t k)
{
    static const char* const names[] = {"OTHER", "START", "END", "FUNC-PRO", "FUNC-EPI", "ENTRY-PRO", "ENTRY-EPI",
                                        "LOOP_HEAD", "ENTRY", "LOOP_TAIL", "PRE_HEADER"};
    return k >= 0 && k <= 10 ? names[k] : "?";
}

const char* edge_kind(int32_t k)
{
    static const char* const names[] = {"OTHER", "TAKEN", "NOT_TAKEN", "SWITCH", "UNCOND"};
    return k >= 0 && k <= 4 ? names[k] : "?";
}

const char* type_name(const ILNode* n)
{
    static const char* const names[] = {"void",   "char",    "uchar",   "short",  "ushort", "int",
                                        "uint",   "ptr",     "llong",   "float",  "double", "ldouble",
                                        "cplx8",  "cplx16",  "cplx32",  "string", "struct", "int16",
                                        "ullong", "fixed2",  "fixed4",  "accum4", "accum8", "other"};
    const int32_t code = Attr_CodeOfType(IL_GetNodeType(n));
    return code >= 0 && code < ATTR_CODE_COUNT ? names[code] : "?";
}

std::string symbol_name(const DictSymbol* s)
{
    if (!s)
        return "?";
    std::string name = s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : "#" + std::to_string(s->dict_no);
    if ((s->TypeInfo & TI_IS_COMPILER_GENERATED) && s->Parent)
        return symbol_name(s->Parent) + "." + name;
    return name;
}

std::string const_text(const ILNode* n)
{
    const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
    if (!c)
        return "?";
    const int32_t kind = Csym_Type(c);
    if (kind == ATTR_KIND_INTEGER && c->ByteSize <= 8) {
        const int32_t code = Csym_AttrCode(c);
        const bool is_signed = code == ATTR_SIGNED_INT_1 || code == ATTR_SIGNED_INT_2 || code == ATTR_SIGNED_INT_4 ||
                               code == ATTR_SIGNED_INT_8;
        uint64_t v = Csym_Low(c) | ((uint64_t)Csym_High(c) << 32);
        if (c->ByteSize < 8 && is_signed) {
            const int bits = 8 * c->ByteSize;
            if (v & (1ull << (bits - 1)))
                v |= ~0ull << bits;
        }
        return is_signed ? std::to_string((int64_t)v) : std::to_string(v);
    }
    if (kind == ATTR_KIND_FLOAT && (c->ByteSize == 4 || c->ByteSize == 8)) {
        double d;
        if (c->ByteSize == 4) {
            float f;
            std::memcpy(&f, c->ConstValue, 4);
            d = f;
        } else {
            std::memcpy(&d, c->ConstValue, 8);
        }
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", d);
        return buffer;
    }
    return "const#" + std::to_string(c->csym_no);
}

const char* binary_operator(int32_t kind)
{
    switch (kind) {
    case IL_ADD: return "+";
    case IL_SUB: return "-";
    case IL_MUL: return "*";
    case IL_DIV: return "/";
    case IL_MOD: return "%";
    case IL_LSHIFT: return "<<";
    case IL_RSHIFT: return ">>";
    case IL_BIT_AND: return "&";
    case IL_BIT_OR: return "|";
    case IL_BIT_XOR: return "^";
    default: return nullptr;
    }
}

const char* relation(int32_t code)
{
    static const char* const names[] = {">", "<", "!=", "==", ">=", "<="};
    return code >= 0 && code <= 5 ? names[code] : "?rel";
}

std::string operands(const ILNode* n)
{
    std::string s;
    IL_ForEachChild(n, [&](const ILNode* c) {
        if (!s.empty())
            s += ", ";
        s += c ? Hopt_TreeText(c) : "-";
    });
    return s;
}

std::string op(const ILNode* n, int i) { return IL_Op(n, i) ? Hopt_TreeText(IL_Op(n, i)) : "-"; }

std::string tree_text(const ILNode* n);

} // namespace

std::string Hopt_TreeText(const ILNode* n)
{
    std::string s = tree_text(n);
    /* an access holds its memory reference at operand 3; in brackets behind
     * the access it says how a later phase reaches the memory */
    if (opt_hopt_access_method_dump && n && IL_Shape(n) == IL_SHAPE_TERNARY) {
        const ILNode* ref = IL_Op(n, 3);
        const std::string method = Dflow_IsRefNode(ref) ? Dflow_Access_Method_Text(RP(ref)) : "";
        if (!method.empty())
            s += "[" + method + "]";
    }
    return s;
}

namespace {

std::string tree_text(const ILNode* n)
{
    if (!n)
        return "-";
    const int32_t kind = IL_Kind(n);
    if (const char* b = binary_operator(kind))
        return "(" + op(n, 1) + " " + b + " " + op(n, 2) + ")";
    switch (kind) {
    case IL_ID:
        return symbol_name(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL));
    case IL_ARRAY_BASE:
        return "base(" + symbol_name(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL)) + ")";
    case IL_TEMP:
        return "t" + std::to_string(IL_Word32(n, IL_WORD_TEMP));
    case IL_OPT_ID:
        /* an optimizer variable names its symbol through its reference point */
        if (const RefPoint* r = RP(n))
            return symbol_name(reinterpret_cast<const DictSymbol*>(r->SymbolWord));
        return "OPT_ID";
    case IL_OPT_TEMP:
        if (const RefPoint* r = RP(n))
            return "t" + std::to_string((int32_t)r->SymbolWord);
        return "OPT_TEMP";
    case IL_CONST:
        return const_text(n);
    case IL_COMP:
        return "(" + op(n, 1) + " " + relation(IL_Word32(n, 3) & 0xF) + " " + op(n, 2) + ")";
    case IL_ASSIGN:
    case IL_BIT_ASSIGN:
    case IL_STR_ASSIGN:
        return op(n, 1) + " = " + op(n, 2);
    case IL_CALL:
        return op(n, 2) + "(" + (IL_Op(n, 1) ? operands(IL_Op(n, 1)) : "") + ")";
    case IL_LIB_CALL:
        return "lib " + op(n, 2) + "(" + (IL_Op(n, 1) ? operands(IL_Op(n, 1)) : "") + ")";
    case IL_ARG:
        return op(n, 1);
    case IL_IF:
        return "if " + op(n, 1);
    case IL_RETURN:
        return IL_Op(n, 1) ? "return " + op(n, 1) : "return";
    case IL_SWITCH: {
        std::string s = "switch " + op(n, 1) + " {";
        if (const ILNode* cases = IL_Op(n, 2)) {
            for (const ILNode* c = IL_ListFirst(cases); c; c = IL_NextElement(c))
                s += " " + op(c, 1) + ":L" + std::to_string(IL_Word32(c, IL_WORD_LABEL_NO));
            s += " default:L" + std::to_string(IL_Word32(cases, 3));
        }
        return s + " }";
    }
    case IL_CONV:
        return "(" + std::string(type_name(n)) + ")" + op(n, 1);
    case IL_INDIRECT:
        return "*" + op(n, 1);
    case IL_ADDRESS:
        return "&" + op(n, 1);
    case IL_MINUS:
        return "-" + op(n, 1);
    case IL_BIT_NOT:
        return "~" + op(n, 1);
    case IL_MAX:
        return "max(" + operands(n) + ")";
    case IL_MIN:
        return "min(" + operands(n) + ")";
    case IL_SQUARE_ROOT:
        return "sqrt(" + operands(n) + ")";
    case IL_LABEL_REF:
        return "&&L" + std::to_string(IL_Word32(n, 3));
    case IL_LABEL_DEF:
        return "L" + std::to_string(IL_Word32(n, IL_WORD_LABEL_NO)) + ":";
    case IL_ASSIGNED_GOTO:
        return "goto *" + op(n, 1);
    default:
        return std::string(IL_KindName(kind)) + "(" + operands(n) + ")";
    }
}

} // namespace

void Hopt_DumpName(FILE* stream, const FunctionRecord* f)
{
    if (stream)
        std::fputs(f ? Function_Name(f) : "?", stream);
}

void Hopt_DumpName(FILE* stream, const DictSymbol* symbol)
{
    if (stream)
        std::fputs(symbol_name(symbol).c_str(), stream);
}

void Hopt_DumpStmt(FILE* stream, const ILNode* stmt)
{
    if (!stream)
        return;
    /* a statement head prints as the statement under it */
    if (stmt && (IL_Kind(stmt) == IL_STMT_HEAD || IL_Kind(stmt) == IL_LIL_STMT_HEAD))
        stmt = IL_Op(stmt, 1);
    std::fprintf(stream, "    %s;\n", Hopt_TreeText(stmt).c_str());
}

void Hopt_DumpExp(FILE* stream, const ILNode* expression)
{
    if (stream)
        std::fputs(Hopt_TreeText(expression).c_str(), stream);
}

void Hopt_DumpBBlock(FILE* stream, const BBlock* b)
{
    if (!stream || !b)
        return;
    std::fprintf(stream, "BB%d %s", b->Number, block_kind(b->Kind));
    std::fprintf(stream, " pred:");
    for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
        std::fprintf(stream, " %d", e->BBlock_ ? e->BBlock_->Number : 0);
    std::fprintf(stream, " succ:");
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        std::fprintf(stream, " %d(%s)", e->BBlock_ ? e->BBlock_->Number : 0, edge_kind(e->Kind));
    std::fprintf(stream, "\n");
    if (b->Label)
        for (const ILNode* l = IL_ListFirst(b->Label); l; l = IL_NextElement(l))
            std::fprintf(stream, "  %s\n", Hopt_TreeText(l).c_str());
    if (b->Stmt)
        for (const ILNode* h : IL_Stmts(b)) Hopt_DumpStmt(stream, h);
}

void Hopt_DumpFunction(FILE* stream, FunctionRecord* f)
{
    std::fprintf(stream, "function %s\n{\n", Function_Name(f));
    for (BBlock* b : IL_SequenceBlocks(f)) Hopt_DumpBBlock(stream, b);
    std::fprintf(stream, "}\n");
}

void Hopt_DumpCurrentScope(FILE* stream)
{
    if (!stream || !current_scope)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr)
        Hopt_DumpBBlock(stream, b);
}

namespace {

void dump_chain(FILE* stream, FunctionRecord* f)
{
    for (; f; f = f->NextDecl) {
        if (f->FirstBBlock)
            Hopt_DumpFunction(stream, f);
        dump_chain(stream, f->FirstNested);
    }
}

} // namespace

void Hopt_DumpUnitFunctions(FILE* stream)
{
    if (!stream) {
        std::fputs("cannot write on dump file.\n", stderr);
        return;
    }
    dump_chain(stream, unit_root ? unit_root->NextDecl : nullptr);
    std::fflush(stream);
}

void Hopt_PrintInitTree(FILE* stream, const ILNode* tree)
{
    if (stream)
        std::fputs(Hopt_TreeText(tree).c_str(), stream);
}
