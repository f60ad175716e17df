/*
 * The printed forms of the array data-flow records: linear forms, subscript
 * vectors, loop bounds, loops in brief, references, distances, dependence
 * vectors and their sets.  Everything goes to the analysis's dump stream; the
 * *_To_File forms aim it at another stream for one call.
 */
#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_dump.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/aflow_print";
[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

FILE* out() { return AFLOW_Dump_Stream ? AFLOW_Dump_Stream : stdout; }

struct StreamSwitch {
    FILE* saved;
    explicit StreamSwitch(FILE* s) : saved(AFLOW_Dump_Stream) { AFLOW_Dump_Stream = s; }
    ~StreamSwitch() { AFLOW_Dump_Stream = saved; }
};

void print_term(bool& first, int32_t coefficient, const std::string& name)
{
    if (coefficient < 0)
        std::fputs("-", out());
    else if (!first)
        std::fputs("+", out());
    const uint32_t magnitude = coefficient < 0 ? 0u - (uint32_t)coefficient : (uint32_t)coefficient;
    if (magnitude != 1)
        std::fprintf(out(), "%u*", magnitude);
    std::fputs(name.c_str(), out());
    first = false;
}

std::string control_var_name(const Loop* loop)
{
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop);
    if (!li || !li->Control_Variable)
        return "%" + std::to_string(loop ? loop->LoopNumber : 0);
    std::string name = Dflow_Name_Of_Object(li->Control_Variable);
    return LI_Is(li, LI_Will_Be_Normalized) ? "%" + name : name;
}
} // namespace

void Print_ENF(const ENF* e)
{
    if (e == ENF_Unknown) {
        std::fputs("不定", out());
        return;
    }
    if (!e) {
        std::fputs("NULL", out());
        return;
    }
    if (e->Linear_Part == ENF_Linear_Part_Unknown || e->Nonlinear_Part == ENF_Nonlinear_Part_Unknown)
        fail(__LINE__, "既知のENFに不明な部分がある");
    bool first = true;
    if (e->Constant != 0) {
        std::fprintf(out(), "%d", e->Constant);
        first = false;
    }
    if (const ENF_Linear_Part* p = e->Linear_Part)
        for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
            if (p->Entry[k].Coefficient != 0)
                print_term(first, p->Entry[k].Coefficient, control_var_name(p->Entry[k].Loop));
    if (const ENF_Nonlinear_Part* p = e->Nonlinear_Part)
        for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
            for (int32_t j = 0; p->Entry[k] && j < p->Entry[k]->Count; ++j) {
                const ENF_Term& t = p->Entry[k]->Entry[j];
                if (t.Coefficient != 0)
                    print_term(first, t.Coefficient, Hopt_TreeText(t.Term ? t.Term->Tree : nullptr));
            }
    if (first)
        std::fputs("0", out());
}

void Print_SNF_Vector(const SNF_Vector* v)
{
    if (v == SNF_Vector_Unknown) {
        std::fputs("(不定)", out());
        return;
    }
    if (!v) {
        std::fputs("(NULL)", out());
        return;
    }
    std::fputs("(", out());
    for (int32_t d = 0; d < v->Dimension; ++d) {
        if (d > 0)
            std::fputs(", ", out());
        Print_ENF(v->Element[d]);
    }
    std::fputs(")", out());
}

void Print_ENF_To_File(FILE* stream, const ENF* e)
{
    StreamSwitch s(stream);
    Print_ENF(e);
}

void Print_SNF_Vector_To_File(FILE* stream, const SNF_Vector* v)
{
    StreamSwitch s(stream);
    Print_SNF_Vector(v);
}

void Print_DEP_Vector_To_File(FILE* stream, const DEP_Vector* v)
{
    StreamSwitch s(stream);
    Print_DEP_Vector(v);
    std::fputs("\n", out());
}

void Print_DEP_Vector_Set_To_File(FILE* stream, const DEP_Vector_Set* set)
{
    StreamSwitch s(stream);
    Print_DEP_Vector_Set(set);
}

void Print_Loop_Bound_Exp(FILE* stream, const Loop_Bound_Exp* b)
{
    if (!b) {
        std::fputs("NULL", stream);
        return;
    }
    if (b == Loop_Bound_Exp_Unknown) {
        std::fputs("不定", stream);
        return;
    }
    if (b->Bound_OP_Kind != MAX_ENF && b->Bound_OP_Kind != MIN_ENF && b->Bound_OP_Kind != SINGLE_ENF)
        fail(__LINE__, "ループ境界式の種類が不正");
    const bool many = b->Bound_OP_Kind != SINGLE_ENF;
    if (many)
        std::fputs(b->Bound_OP_Kind == MAX_ENF ? "max(" : "min(", stream);
    for (int32_t k = 0; k < (many ? b->Count : 1); ++k) {
        if (k > 0)
            std::fputs(", ", stream);
        const Loop_Bound_Entry& e = b->Entry[k];
        if (e.Divisor == 1)
            Print_ENF_To_File(stream, e.Enf);
        else {
            std::fputs("(", stream);
            Print_ENF_To_File(stream, e.Enf);
            std::fprintf(stream, e.Divisor > 0 ? ")/%d" : ")/(%d)", e.Divisor);
        }
    }
    if (many)
        std::fputs(")", stream);
}

void Print_Control_Var_Name(const Loop* loop)
{
    if (!loop)
        fail(__LINE__, "loop == NULL");
    std::fputs(control_var_name(loop).c_str(), out());
}

void Print_Loop_Brief(const Loop* loop)
{
    if (!loop)
        fail(__LINE__, "loop == NULL");
    std::fputs("(DO ", out());
    Print_Control_Var_Name(loop);
    std::fputs(" = ", out());
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop);
    if (!li)
        std::fputs("不定,不定,不定", out());
    else {
        Print_Loop_Bound_Exp(out(), li->Lower_Bound);
        std::fputs(",", out());
        Print_Loop_Bound_Exp(out(), li->Upper_Bound);
        const ENF* s = li->Increment;
        if (!(ENF_Is_Constant(s) && s->Constant == 1)) {
            std::fputs(",", out());
            Print_ENF(s);
        }
    }
    std::fprintf(out(), " LoopNo=%d)", loop->LoopNumber);
}

/* --- references, distances, dependence vectors ---------------------------------------- */
void Print_Ref_Brief(const ILNode* reference)
{
    static const char* const kinds[] = { "UNK", "DEF", "USE", "DAU", "ADR" };
    const RefPoint* r = RP(reference);
    const int32_t kind = (int32_t)(r->RefFlagWord & RF_KindMask);
    if (kind < 0 || kind > 4)
        fail(__LINE__, "参照表の種類がおかしい");
    std::fprintf(out(), "%s %2d:%s", kinds[kind], r->LineNo, Dflow_Name_Of_Object(r->Object));
    Print_SNF_Vector(static_cast<const SNF_Vector*>(r->SNF_Vector));
}

void Print_Distance(int32_t d)
{
    if (d < DEP_Distance_Minus_Infinity || d > DEP_Distance_Plus_Infinity)
        fail(__LINE__, "依存距離が不正");
    if (Is_DEP_Distance_Plus_Infinity(d))
        std::fputs("+∞", out());
    else if (Is_DEP_Distance_Minus_Infinity(d))
        std::fputs("-∞", out());
    else
        std::fprintf(out(), "%d", d);
}

void Print_DEP_Vector(const DEP_Vector* v)
{
    if (!v) {
        std::fputs("NULL", out());
        return;
    }
    std::fputs("(", out());
    for (int32_t l = 0; l < v->Dimension; ++l) {
        if (l > 0)
            std::fputs("\t,", out());
        const int32_t lo = v->Element[l].Min_Distance, hi = v->Element[l].Max_Distance;
        if (lo == 0 && hi == 0)
            std::fputs("0", out());
        else if (lo == 1 && Is_DEP_Distance_Plus_Infinity(hi))
            std::fputs("+", out());
        else if (Is_DEP_Distance_Minus_Infinity(lo) && hi == -1)
            std::fputs("-", out());
        else if (Is_DEP_Distance_Minus_Infinity(lo) && Is_DEP_Distance_Plus_Infinity(hi))
            std::fputs("*", out());
        else {
            Print_Distance(lo);
            if (hi != lo) {
                std::fputs(":", out());
                Print_Distance(hi);
            }
        }
    }
    std::fputs(")", out());
}

void Print_DEP_Vector_Set(const DEP_Vector_Set* s)
{
    if (!s) {
        std::fputs("(NULL)\n", out());
        return;
    }
    std::fputs("*** 依存ベクトル集合 ***\n", out());
    std::fprintf(out(), "依存ベクトルの数 = %d", s->Count);
    if (s->Flags & 1)
        std::fputs("(要素数が多いので、一部を次元毎の和で近似)", out());
    std::fputs("\n", out());
    for (const DEP_Vector* v = s->First; v; v = v->Next) {
        Print_DEP_Vector(v);
        std::fputs("\n", out());
    }
}

/* --- the loop dumps ------------------------------------------------------------------- */
void Dump_Loop_Info_Of_Aflow_Of_Loop(const Loop* loop)
{
    if (!Aflow_DumpLoopInfo() || !Aflow_Dump_On() || !loop)
        return;
    Print_Loop_Brief(loop);
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop);
    if (li)
        std::fprintf(AFLOW_Dump_Stream, " flags=0x%03x INV_Level=(%d,%d)", li->Flags, li->Lower_Bound_INV_Level,
                     li->Final_Value_INV_Level);
    std::fputs("\n", AFLOW_Dump_Stream);
}

void DUMP_SNF_Vectors_Of_All_RefPoint_In_A_Loop(const Loop* loop)
{
    if (!Aflow_DumpSnfVector() || !Aflow_Dump_On() || !loop)
        return;
    std::fputs("--- SNF vectors of ", AFLOW_Dump_Stream);
    Print_Loop_Brief(loop);
    std::fputs(" ---\n", AFLOW_Dump_Stream);
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next)
        for (const RefBlock* rb = static_cast<const RefBlock*>(b->block->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB)
            for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
                if (RP(r)->SNF_Vector) {
                    std::fputs("  ", AFLOW_Dump_Stream);
                    Print_Ref_Brief(r);
                    std::fputs("\n", AFLOW_Dump_Stream);
                }
}
