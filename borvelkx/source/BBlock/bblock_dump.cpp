/*
 * Printed dumps of basic blocks and of the IL trees in their lists, used by the
 * phase dumps and by developers reading a function's control-flow graph.
 */
#include <cmath>
#include <cstring>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"

namespace {

// Prints blocks and IL trees as text and changes neither. A block's dump lists its fields, its
// predecessor and successor records, and then its label and statement lists through the recursive
// tree printer, which adds two columns of indentation per level. The other entries walk a set of
// blocks, either a function's block chain or the current scope's depth-first list, and two of them
// add the control-flow extension after each block. Kind values outside the name tables print as an
// empty name, so a damaged block can still be dumped.
const char* kind_name(int32_t k)
{
    static const char* const names[] = {"OTHER",     "START", "END",   "FUNC-PRO",  "FUNC-EPI", "ENTRY-PRO",
                                        "ENTRY-EPI", "LOOP_HEAD", "ENTRY", "LOOP_TAIL", "MILGEN"};
    return k >= 0 && k <= 10 ? names[k] : "";
}

// The table is indexed by the edge kind's value, so its order must follow the EDGE_ constants.
const char* edge_kind_name(int32_t k)
{
    static const char* const names[] = {"OTHER", "TAKEN", "NOT_TAKEN", "SWITCH", "UNCOND"};
    return k >= 0 && k <= 4 ? names[k] : "";
}

// Converts a pointer to the type that the %lx conversions below expect.
unsigned long addr(const void* p) { return (unsigned long)(uintptr_t)p; }

// Prints by the stored length, so the text needs no terminator.
void print_ident(FILE* f, const DictIdent* id)
{
    for (int32_t i = 0; i < id->length; ++i)
        std::fprintf(f, "%c", id->text[i]);
}

// Writes the type as its kind, then bits 5 to 11 of the type code as single digits, then the
// attribute fields that belong to the kind. Kinds other than integer and float get no attribute
// fields.
void dump_type(FILE* f, const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    const int32_t kind = Attr_KindOfType(t);
    std::fprintf(f, "  %1d ", kind);
    for (int bit = 5; bit <= 10; ++bit)
        std::fprintf(f, "%1d", (int)((t.TypeCode >> bit) & 1));
    std::fprintf(f, "%1d ", (int)((t.TypeCode >> 11) & 1));
    const uint32_t a = t.Attribute;
    if (kind == ATTR_KIND_INTEGER) {
        // The first two digits are bit 1 and then bit 0, in that order, followed by bits 2 and 3:
        // an attribute ending in binary 0001 prints as 0100.
        std::fprintf(f, "%1d%1d%1d%1d ", (int)((a >> 1) & 1), (int)(a & 1), (int)((a >> 2) & 1), (int)((a >> 3) & 1));
        // The middle field is read as a signed byte: 0xFE in bits 12 to 19 prints as -2, while the
        // fields on either side print as 0 to 255.
        std::fprintf(f, "%02d %02d %02d ", (int)((a >> 4) & 0xFF), (int)(int8_t)((a >> 12) & 0xFF),
                     (int)((a >> 20) & 0xFF));
    } else if (kind == ATTR_KIND_FLOAT) {
        std::fprintf(f, "%02d ", Attr_FloatClass(a));
    }
}

// Prints the value in angle brackets, or nothing when the node has no symbol or the constant has a
// size not handled below, such as an 8-byte integer.
void dump_const(FILE* f, const ILNode* n)
{
    const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
    if (!c)
        return;
    const int32_t kind = Attr_KindOfType(IL_GetNodeType(n));
    if (kind == ATTR_KIND_INTEGER) {
        // One and two byte values are masked and so print unsigned, while four byte values print
        // signed: -1 appears as 255, 65535 or -1 according to its size.
        if (c->ByteSize == 1)
            std::fprintf(f, "<%d>", (int)(Csym_Low(c) & 0xFF));
        else if (c->ByteSize == 2)
            std::fprintf(f, "<%d>", (int)(Csym_Low(c) & 0xFFFF));
        else if (c->ByteSize == 4)
            std::fprintf(f, "<%d>", (int)Csym_Low(c));
    } else if (kind == ATTR_KIND_FLOAT) {
        double v;
        if (c->ByteSize == 4) {
            float fv;
            // The bytes are copied instead of read through a cast pointer, which would break the
            // aliasing rules and could be misaligned. The float is then widened so that both sizes
            // share the printing below.
            std::memcpy(&fv, c->ConstValue, 4);
            v = fv;
        } else if (c->ByteSize == 8) {
            std::memcpy(&v, c->ConstValue, 8);
        } else {
            return;
        }
        // NaN and infinity get fixed names so that the dump does not depend on how the C library
        // spells them; the sign of an infinity is not shown.
        if (std::isnan(v))
            std::fprintf(f, "<NaN>");
        else if (std::isinf(v))
            std::fprintf(f, "<Inf>");
        else
            std::fprintf(f, "<%f>", v);
    }
}

} // namespace

// Prints one line for the node and then its operands or list elements, each two columns deeper. A
// null operand prints as NULL in its own place, so the positions of the operands after it can
// still be read off.
void BBlock_DumpIL(FILE* f, const ILNode* n, int32_t indentation)
{
    for (int32_t i = 0; i < indentation; ++i)
        std::fputc(' ', f);
    if (!n) {
        std::fprintf(f, "NULL\n");
        return;
    }
    const int32_t kind = IL_Kind(n);
    std::fprintf(f, "%s  :  ", IL_KindName(kind));
    switch (kind) {
    case IL_ID:
    case IL_ARRAY_BASE: {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
        if (s && s->Ident) {
            std::fprintf(f, "<");
            // A structure or union member is shown with its parent, as <parent.member>, if the
            // parent has a name.
            if (kind == IL_ID && (s->TypeInfo & (TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER)) && s->Parent &&
                s->Parent->Ident) {
                print_ident(f, s->Parent->Ident);
                std::fprintf(f, ".");
            }
            print_ident(f, s->Ident);
            std::fprintf(f, ">");
        }
        break;
    }
    case IL_TEMP:
        // Temporaries are padded to three digits: number 7 prints as <007>.
        std::fprintf(f, "<%03d>", IL_Word32(n, IL_WORD_TEMP));
        break;
    case IL_CONST:
        dump_const(f, n);
        break;
    case IL_BYTE_INDEX:
    case IL_ELEMENT:
    case IL_INDIRECT:
        std::fprintf(f, "byte %d ", IL_Word32(n, IL_WORD_BYTE));
        break;
    case IL_SCALE_INDEX:
        std::fprintf(f, "byte %d ", IL_Word32(n, IL_WORD_BYTE));
        // Just the low byte of the shift word is shown.
        std::fprintf(f, "shift %d ", IL_Word32(n, IL_WORD_SHIFT) & 0xFF);
        break;
    case IL_STMT_HEAD:
    case IL_LABEL_DEF:
    case IL_CASE_LABEL:
        std::fprintf(f, "#%d ", IL_Word32(n, 2));
        break;
    default:
        break;
    }
    if (IL_KindTable[kind].typed)
        dump_type(f, n);
    std::fprintf(f, "\n");
    const int32_t shape = IL_Shape(n);
    switch (shape) {
    case IL_SHAPE_LEAF:
        break;
    case IL_SHAPE_UNARY:
    case IL_SHAPE_BINARY:
    case IL_SHAPE_TERNARY:
        // The loop relies on a shape's value being one more than its operand count, so a new shape
        // code must keep to that or get a case of its own.
        for (int i = 1; i <= shape - 1; ++i)
            BBlock_DumpIL(f, IL_Op(n, i), indentation + 2);
        break;
    // List elements are chained to each other and do not sit in operand slots, so they are walked
    // through their links.
    case IL_SHAPE_LIST:
        for (const ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e))
            BBlock_DumpIL(f, e, indentation + 2);
        break;
    default:
        LogicalError(__FILE__, __LINE__, 1, "", nullptr);
    }
}

// Prints one block with raw addresses, so that records can be matched with each other across the
// dump. Neighbours in the chain are given by number, with 0 for none.
void BBlock_Dump(FILE* f, BBlock* b)
{
    std::fprintf(f, "-------------------------------------\n");
    std::fprintf(f, "  Kind\t\t: %s\n", kind_name(b->Kind));
    std::fprintf(f, "  Number\t: %d\n", b->Number);
    std::fprintf(f, "  HeadPredList\t: 0x%08lx\n", addr(b->HeadPredList));
    std::fprintf(f, "  TailPredList\t: 0x%08lx\n", addr(b->TailPredList));
    std::fprintf(f, "  HeadSuccList\t: 0x%08lx\n", addr(b->HeadSuccList));
    std::fprintf(f, "  TailSuccList\t: 0x%08lx\n", addr(b->TailSuccList));
    std::fprintf(f, "  Sequence\t: %d\n", b->Sequence ? b->Sequence->Number : 0);
    std::fprintf(f, "  BackSequence\t: %d\n", b->BackSequence ? b->BackSequence->Number : 0);
    std::fprintf(f, "  TripCount\t: %f\n", (double)b->TripCount);
    // For entry prologues and epilogues the Func field holds an entry record instead of a function
    // record, hence the different caption.
    if (b->Kind == BB_ENTRY_PRO || b->Kind == BB_ENTRY_EPI)
        std::fprintf(f, "  Entry\t\t: 0x%08lx\n", addr(b->Func));
    else
        std::fprintf(f, "  Func\t\t: 0x%08lx\n", addr(b->Func));
    std::fprintf(f, "  DoLoop\t: 0x%08lx\n", addr(b->DoLoop));
    for (BBlockEdge* e = b->HeadPredList; e; e = e->Next) {
        std::fprintf(f, "  <Predecessor>  0x%08lx\n", addr(e));
        std::fprintf(f, "    BBlock\t: 0x%08lx  #%d\n", addr(e->BBlock_), e->BBlock_ ? e->BBlock_->Number : 0);
    }
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
        std::fprintf(f, "  <Succcessor>   0x%08lx\n", addr(e));
        std::fprintf(f, "    BBlock\t: 0x%08lx  #%d\n", addr(e->BBlock_), e->BBlock_ ? e->BBlock_->Number : 0);
        // Kind and probability are printed for successors alone, since the predecessor record of
        // the same edge does not carry them.
        std::fprintf(f, "    Kind\t: %s\n", edge_kind_name(e->Kind));
        std::fprintf(f, "    BranchProb\t: %f\n", (double)e->BranchProb);
    }
    if (b->Label) {
        std::fprintf(f, "  <Label>  0x%08lx\n", addr(b->Label));
        BBlock_DumpIL(f, b->Label, 4);
    }
    if (b->Stmt) {
        std::fprintf(f, "  <Stmt>   0x%08lx\n", addr(b->Stmt));
        BBlock_DumpIL(f, b->Stmt, 4);
    }
    // Flushed after each block, so that the text written so far survives if the compiler stops
    // soon afterwards.
    std::fflush(f);
}

// Dumps the blocks without their control-flow extension, so it can also be used for a function
// other than the current one.
void BBlock_DumpChain(FILE* f, FunctionRecord* fn)
{
    for (BBlock* b : IL_SequenceBlocks(fn)) BBlock_Dump(f, b);
}

void BBlock_DumpAll(FILE* f)
{
    if (!current_function)
        return;
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        BBlock_Dump(f, b);
        CflowDumpExtBBlock(f, b);
    }
}

void BBlock_DumpScope(FILE* f)
{
    if (!current_scope)
        return;
    // Blocks come in the scope's depth-first order, not chain order. The link to the next block
    // lies in the extension, so the walk ends at a block that has none.
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        BBlock_Dump(f, b);
        CflowDumpExtBBlock(f, b);
    }
}
