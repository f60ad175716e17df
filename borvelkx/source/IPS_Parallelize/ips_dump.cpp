/*
 * The interprocedural parallelization's dump files (see ips_dump.h).  The
 * dumps only read; pointers print in hexadecimal, flags as 0 or 1.
 */
#include "IPS_Parallelize/ips_dump.h"

#include <cstdint>
#include <string>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IPS_Parallelize/ips_private_common.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "Parallelize/par_log.h"
#include "Parallelize/par_records.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

// Writes the pass's internal tables as text, either to a stream the caller holds or by appending
// to a named dump file. The file entry points at the end go through with_file, which adds a
// heading and runs one of the stream dumpers; those walk linked records and call each other for
// the nested ones. Names, source lines and symbol details are read only while Par_IpsPass is one
// of the two values tested here, and placeholders are printed otherwise. Plain fields, addresses
// and flags of the records are printed in any pass.
bool in_pass(void) { return Par_IpsPass == PAR_IPS_RDFN || Par_IpsPass == PAR_IPS_PPT; }

// Gives an integer of the type %lx expects, so a null pointer prints as 0 and needs no test at the
// call sites.
unsigned long hex(const void* p) { return (unsigned long)(uintptr_t)p; }
// Reduces a masked bit to 0 or 1 whatever its position: with word 0x0A and b 0x08 the mask leaves
// 8 and the result is 1.
int bit(uint32_t word, uint32_t b) { return (word & b) ? 1 : 0; }

} // namespace

// Accepts a null symbol and a symbol without an identifier, so dumpers can pass an optional symbol
// straight on. No newline is added, because callers put the name in the middle of a line.
void IPS_PrintSymbolName(FILE* f, const DictSymbol* s)
{
    // The order of the tests matters: s and s->Ident are read only after the ones before them
    // succeed. The text is stored with a length, so exactly that many characters are copied into a
    // string before %s sees them.
    if (!in_pass() || !s || !s->Ident || s->Ident->length <= 0)
        Back_PrintSjis(f, "%s", "** no name **");
    else
        Back_PrintSjis(f, "%s", std::string(s->Ident->text, (size_t)s->Ident->length).c_str());
}

void IPS_PrintCurrentFuncName(FILE* f)
{
    // The name comes from IPD_Current_Proc, not from current_function. A dump whose body reads
    // current_function carries the right heading only while both stand for the same procedure.
    const CG_Node* n = IPD_Current_Proc;
    if (!in_pass() || !n || !n->name)
        Back_PrintSjis(f, "%s", "** no current func **");
    else
        Back_PrintSjis(f, "%s", std::string(n->name, (size_t)n->name_len).c_str());
}

void IPS_PrintObjectName(FILE* f, const void* object)
{
    // The cast is unchecked, so the pointer must really be an Object; the void parameter lets any
    // other pointer compile. The object's symbol may be null, which IPS_PrintSymbolName handles.
    const Object* o = static_cast<const Object*>(object);
    if (!in_pass() || !o)
        Back_PrintSjis(f, "%s", "** no object name **");
    else
        IPS_PrintSymbolName(f, o->Symbol);
}

// A null loop is allowed and prints a placeholder. Records that have no flow-graph loop rely on
// this, since their Loop_ is passed on untested.
void IPS_PrintLoopLine(FILE* f, const Loop* loop)
{
    if (!in_pass() || !loop)
        Back_PrintSjis(f, "%s", "** no cflow loop **");
    else
        Back_PrintSjis(f, "%d", (int)Hopt_LoopSourceLine(loop));
}

namespace {

// Frames one dump: open, heading, current procedure, end of the heading line, body, close. The
// heading serves as the format string and receives title as its single argument, so it must hold
// exactly one %s. The body borrows f and must not close it or keep it.
template <class F> void with_file(const char* file, const char* heading, const char* title, F body)
{
    // Append mode keeps earlier dumps, so successive calls during a run pile up in one file in
    // call order. The name is relative, so the file lands in the current directory.
    FILE* f = std::fopen(file, "a");
    // A file that cannot be opened just drops the dump: the body does not run and the caller is
    // not told, so a diagnostic aid cannot stop the compilation here.
    if (!f)
        return;
    Back_PrintSjis(f, heading, title);
    IPS_PrintCurrentFuncName(f);
    Back_PrintSjis(f, " ) ******************\n");
    body(f);
    std::fclose(f);
}

} // namespace

// Needs a non-null descriptor; IPS_DumpSymbol tests for that before calling. Dimensions are stored
// from index 0 but labelled from 1, so Dims[0] appears as Multiplier(1).
void IPS_DumpDimensions(FILE* f, const ArrayDict* a)
{
    Back_PrintSjis(f, "dim num:     %i\n", (int)a->NumOfDims);
    Back_PrintSjis(f, "element num: %i\n", (int)a->TotalNumOfElems);
    Back_PrintSjis(f, "origin:      %i\n", (int)a->RelativeVirtualOrigin);
    Back_PrintSjis(f, "<< dimensional info  -- start -- >>\n");
    for (int i = 0; i < a->NumOfDims; ++i) {
        const ArrayDimension& d = a->Dims[i];
        // Bit 1 concerns the multiplier alone. With Flags equal to 1 the multiplier is reported
        // unknown while both bounds still print their numbers.
        if (d.Flags & 1u)
            Back_PrintSjis(f, "Multiplier(%i): ** unknown **\n", i + 1);
        else
            Back_PrintSjis(f, "Multiplier(%i): %i\n", i + 1, (int)d.Multiplier);
        // The mask covers two bits, and either one hides both bounds. With Flags equal to 2 or to
        // 4, lower and upper bound both print as unknown and the multiplier is still shown.
        if (d.Flags & 6u) {
            Back_PrintSjis(f, "LowerBound(%i): ** unknown **\n", i + 1);
            Back_PrintSjis(f, "UpperBound(%i): ** unknown **\n", i + 1);
        } else {
            Back_PrintSjis(f, "LowerBound(%i): %i\n", i + 1, (int)d.LowerBound);
            Back_PrintSjis(f, "Upperbound(%i): %i\n", i + 1, (int)d.UpperBound);
        }
    }
    Back_PrintSjis(f, "<< dimensional info  --  end  -- >>\n");
}

namespace {

// Brackets a symbol chain with matching start and end lines. The opening text is printed twice and
// must end where the procedure name is to follow. An empty list leaves just the two bracket lines.
void dump_symbol_list(FILE* f, const char* opening, const DictSymbol* list)
{
    Back_PrintSjis(f, "%s", opening);
    IPS_PrintCurrentFuncName(f);
    Back_PrintSjis(f, " ) ----- start -----------\n");
    int n = 0;
    for (const DictSymbol* s = list; s; s = s->Next) {
        // The counter is raised here, before the next line uses it, so the label [1] and the
        // number handed to IPS_DumpSymbol agree; that number becomes the prefix of the member
        // labels.
        Back_PrintSjis(f, "[%d]\n", ++n);
        IPS_DumpSymbol(f, n, s);
    }
    Back_PrintSjis(f, "%s", opening);
    IPS_PrintCurrentFuncName(f);
    Back_PrintSjis(f, " ) -----  end  -----------\n");
}

} // namespace

// Walks three nested levels: blocks, the offset entries of each block, and the members recorded at
// each offset. It does not depend on the pass, except that member names turn into placeholders
// outside it. An empty table prints the two frame lines alone.
void IPS_DumpPrivComTable(FILE* f)
{
    Back_PrintSjis(f, "-------------------- Private Common Table DUMP -- start ------------------\n");
    for (const IPS_PrivComBlock* b = IPS_PrivComBlockList; b; b = b->next) {
        Back_PrintSjis(f, "private common block (  %s  ) -----\n", b->name);
        Back_PrintSjis(f, "  address:        %lx\n", hex(b));
        Back_PrintSjis(f, "  next:           %lx\n", hex(b->next));
        Back_PrintSjis(f, "  symbol:         %lx\n", hex(b->symbol));
        Back_PrintSjis(f, "  offset head:    %lx\n", hex(b->offsets));
        Back_PrintSjis(f, "  priv length:    %d\n", (int)b->priv_length);
        // Blocks and offset entries share the IPS_PC_ flag bits, while the members below have flag
        // constants of their own. The two sets must not be swapped when a line is added.
        Back_PrintSjis(f, "  is private:     %i\n", bit(b->flags, IPS_PC_IsPrivate));
        Back_PrintSjis(f, "  local private:  %i\n", bit(b->flags, IPS_PC_LocalPrivate));
        Back_PrintSjis(f, "  global private: %i\n", bit(b->flags, IPS_PC_GlobalPrivate));
        for (const IPS_PrivComOffset* e = b->offsets; e; e = e->next) {
            Back_PrintSjis(f, "* offset table -----\n");
            Back_PrintSjis(f, "    address:        %lx\n", hex(e));
            Back_PrintSjis(f, "    next:           %lx\n", hex(e->next));
            Back_PrintSjis(f, "    priv com:       %lx\n", hex(e->priv_com));
            Back_PrintSjis(f, "    orig offset:    %i\n", (int)e->orig_offset);
            Back_PrintSjis(f, "    orig length:    %i\n", (int)e->orig_length);
            Back_PrintSjis(f, "    priv offset:    %i\n", (int)e->priv_offset);
            Back_PrintSjis(f, "    priv length:    %i\n", (int)e->priv_length);
            Back_PrintSjis(f, "    symbol:         %lx\n", hex(e->symbol));
            Back_PrintSjis(f, "    is private:     %i\n", bit(e->flags, IPS_PC_IsPrivate));
            Back_PrintSjis(f, "    local private:  %i\n", bit(e->flags, IPS_PC_LocalPrivate));
            Back_PrintSjis(f, "    global private: %i\n", bit(e->flags, IPS_PC_GlobalPrivate));
            // The entry's priv_com is the head of its member chain. The walk follows
            // sameoffset_next; samefunc_next is only printed, because following it would leave the
            // chain of this offset and break the nesting of the output.
            for (const IPS_PrivComMember* m = e->priv_com; m; m = m->sameoffset_next) {
                Back_PrintSjis(f, "** private common (  ");
                IPS_PrintSymbolName(f, m->symbol);
                Back_PrintSjis(f, "  ) -----\n");
                Back_PrintSjis(f, "      address:           %lx\n", hex(m));
                Back_PrintSjis(f, "      sameoffset next:   %lx\n", hex(m->sameoffset_next));
                Back_PrintSjis(f, "      samefunc next:     %lx\n", hex(m->samefunc_next));
                Back_PrintSjis(f, "      offset table:      %lx\n", hex(m->offset_table));
                Back_PrintSjis(f, "      pp priv_com_blk:   %lx\n", hex(m->pp_priv_com_blk));
                Back_PrintSjis(f, "      offset in CB:      %i\n", (int)m->offset_in_CB);
                Back_PrintSjis(f, "      ips_ParVar:        %lx\n", hex(m->ips_ParVar));
                Back_PrintSjis(f, "      symbol:            %lx\n", hex(m->symbol));
                Back_PrintSjis(f, "      length:            %d\n", (int)m->length);
                Back_PrintSjis(f, "      boundary:          %d\n", (int)m->boundary);
                const uint32_t w = m->flags;
                Back_PrintSjis(f, "      is private:        %i\n", bit(w, IPS_PrivComMember::IsPrivate));
                Back_PrintSjis(f, "      has equiv:         %i\n", bit(w, IPS_PrivComMember::HasEquiv));
                Back_PrintSjis(f, "      loop has call:     %i\n", bit(w, IPS_PrivComMember::LoopHasCall));
                Back_PrintSjis(f, "      called by parloop: %i\n", bit(w, IPS_PrivComMember::CalledByParLoop));
                Back_PrintSjis(f, "      local private:     %i\n", bit(w, IPS_PrivComMember::LocalPrivate));
                Back_PrintSjis(f, "      global private:    %i\n", bit(w, IPS_PrivComMember::GlobalPrivate));
            }
        }
    }
    Back_PrintSjis(f, "-------------------- Private Common Table DUMP --  end  ------------------\n");
}

// The number n does not label the symbol itself, which the caller has already done; it is the
// prefix for the labels of its members. Structures and unions recurse through their member list.
void IPS_DumpSymbol(FILE* f, int n, const DictSymbol* s)
{
    // The pass is tested before any field is read, so outside it even a valid symbol yields this
    // one line, and no members or dimensions are visited.
    if (!in_pass() || !s) {
        Back_PrintSjis(f, "** no symbol information **\n");
        return;
    }
    Back_PrintSjis(f, "name:      ");
    IPS_PrintSymbolName(f, s);
    Back_PrintSjis(f, "\n");
    Back_PrintSjis(f, "address:   %lx\n", hex(s));
    const bool aggregate = Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION);
    Back_PrintSjis(f, "is_struct: %i\n", Sym_Is(s, TI_IS_STRUCT) ? 1 : 0);
    Back_PrintSjis(f, "is_union:  %i\n", Sym_Is(s, TI_IS_UNION) ? 1 : 0);
    Back_PrintSjis(f, "is_array:  %i\n", Sym_Is(s, TI_IS_ARRAY) ? 1 : 0);
    Back_PrintSjis(f, "location:  %i\n", (int)s->Location);
    // When the total length is adjustable, the stored size is not a usable constant, so it is
    // reported as unknown instead of printing the field.
    if (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH)
        Back_PrintSjis(f, "size:      ** unknown **\n");
    else
        Back_PrintSjis(f, "size:      %i\n", (int)s->ByteOrBitSize);
    // MemberList is read for structures and unions only; for other symbols the field is left
    // alone.
    if (aggregate) {
        Back_PrintSjis(f, "============== Member Symbol ==== start ==========\n");
        int m = 0;
        for (const DictSymbol* c = s->MemberList; c; c = c->Next) {
            Back_PrintSjis(f, "[%d-%d]\n", n, ++m);
            // Passing m makes the member's number the prefix one level down, so labels show two
            // levels and not the full path. If symbol 3 has a structure as its second member, that
            // member is [3-2] and its own first member is [2-1].
            IPS_DumpSymbol(f, m, c);
        }
        Back_PrintSjis(f, "============== Member Symbol ====  end  ==========\n");
    }
    // Independent of the aggregate branch, so a symbol flagged both as array and as structure
    // prints its members first and its dimensions after them. The null test protects
    // IPS_DumpDimensions, which reads the descriptor at once.
    if (Sym_Is(s, TI_IS_ARRAY) && s->Array)
        IPS_DumpDimensions(f, s->Array);
}

void IPS_DumpStaticSymbols(FILE* f)
{
    // Both lists hang on current_function, so without one there is nothing to walk. The pass test
    // here also spares a long run of placeholder entries.
    if (!in_pass() || !current_function) {
        Back_PrintSjis(f, "** no static symbol info **\n");
        return;
    }
    // The lists come from current_function, but the name in the bracket lines comes from
    // IPD_Current_Proc.
    dump_symbol_list(f, "-------------------- static symbol info for ( ", current_function->StaticSymbolList);
    dump_symbol_list(f, "-------------------- static init symbol info for ( ", current_function->StaticInitSymbolList);
}

// Reports the parallelizer's own loop records for the current scope, as opposed to the IPS_
// records printed by IPS_DumpProcParVarInfo.
void IPS_DumpScopeParVarInfo(FILE* f)
{
    Back_PrintSjis(f, "----------------- ParVarInfo in ( ");
    IPS_PrintCurrentFuncName(f);
    Back_PrintSjis(f, " )  --- start ---\n");
    const Loop* root = Cflow_ScopeRootLoop();
    int n = 0;
    // Visits the direct children of the scope's root loop, that is the outermost loops; loops
    // nested inside them are not listed. Without a root the loop body never runs and only the
    // frame is printed.
    for (const Loop* l = root ? Loop_First_Child(root) : nullptr; l; l = Loop_Next_Sibling(l)) {
        // The record is dereferenced below without a test, so each outermost loop must have its
        // IntraParLoopInfo before this dump is called.
        const IntraParLoopInfo* info = Par_LoopInfo(l);
        Back_PrintSjis(f, "Loop Number [ %i ] ", ++n);
        Back_PrintSjis(f, " line number:        ");
        IPS_PrintLoopLine(f, l);
        Back_PrintSjis(f, "\n");
        Back_PrintSjis(f, " address:            %lx\n", hex(info));
        Back_PrintSjis(f, " is_parallel:        %i\n", bit(info->flags, IntraParLoopInfo::is_parallel));
        Back_PrintSjis(f, " is_caller_parallel: %i\n", bit(info->flags, IntraParLoopInfo::parallelize_in_caller));
        Back_PrintSjis(f, " ips_loop:           %lx\n", hex(info->ips_loop));
        for (const ParVarInfo* v = info->variables; v; v = v->next) {
            Back_PrintSjis(f, "------------ ( ");
            IPS_PrintObjectName(f, v->object);
            Back_PrintSjis(f, " ) ------------\n");
            Back_PrintSjis(f, "  priv_sym:          %lx\n", hex(v->priv_sym));
            Back_PrintSjis(f, "  result_sym:        %lx\n", hex(v->result_sym));
            Back_PrintSjis(f, "  result_mask_sym:   %lx\n", hex(v->result_mask_sym));
            Back_PrintSjis(f, "  no_parallel:       %i\n", bit(v->flags, ParVarInfo::no_parallel));
            Back_PrintSjis(f, "  is_common:         %i\n", bit(v->flags, ParVarInfo::is_common));
            Back_PrintSjis(f, "  is_private:        %i\n", bit(v->flags, ParVarInfo::is_private));
            // Equivalence, private-common link and length are printed for common variables only,
            // so their absence from an entry means is_common is 0, not that they are zero.
            if (v->flags & ParVarInfo::is_common) {
                Back_PrintSjis(f, "  has_equivalence:   %i\n", bit(v->flags, ParVarInfo::has_equivalence));
                Back_PrintSjis(f, "  priv_com:          %lx\n", hex(v->priv_com));
                Back_PrintSjis(f, "  length:            %i\n", (int)v->length);
            }
        }
    }
    Back_PrintSjis(f, "----------------- ParVarInfo in ( ");
    IPS_PrintCurrentFuncName(f);
    Back_PrintSjis(f, " )  ---  end  ---\n");
}

// Prints one variable record, reading its owning loop as well; v itself must not be null.
// IPS_DumpParVarGroups calls it for each member of a group.
void IPS_DumpParVarInfo(FILE* f, const IPS_ParVarInfo* v)
{
    // Checked before anything is printed, because the last step reads through ParLoop to reach the
    // loop.
    if (!v->ParLoop)
        LogicalError("IPS_Parallelize/ips_dump", __LINE__, 1, "IPS_ParLoopInfoがNULL", nullptr);
    Back_PrintSjis(f, "--- *IPS_ParVarInfo ( ");
    // A record may lack its Par_Object; null is then passed on and the heading shows the no-name
    // placeholder.
    IPS_PrintObjectName(f, v->Par_Object ? v->Par_Object->object : nullptr);
    Back_PrintSjis(f, " ) ---\n");
    const uint32_t w = v->flags;
    // The rows hold pointers and flags alike as unsigned long, so one loop can print them all. The
    // pointer member picks the format: a row marked true prints in hexadecimal, and one marked
    // false prints its 0 or 1 in decimal.
    const struct {
        const char* label;
        bool pointer;
        unsigned long value;
    } lines[] = {
        {"table address", true, hex(v)},
        {"IPS_ParLoop", true, hex(v->ParLoop)},
        {"IPS_NextParVarOfSameType", true, hex(v->IPS_NextParVarOfSameType)},
        {"IP_Object", true, hex(v->IPObject)},
        {"Par_Object", true, hex(v->Par_Object)},
        {"IPS_Exposed_Array_Region", true, hex(v->IPS_Exposed_Array_Region)},
        {"IPS_Defined_Array_Region", true, hex(v->IPS_Defined_Array_Region)},
        {"EuseRegionIsUnknownArrayRange", false, (unsigned long)bit(w, IPS_ParVarInfo::EuseRegionIsUnknownArrayRange)},
        {"ModRegionIsUnknownArrayRange", false, (unsigned long)bit(w, IPS_ParVarInfo::ModRegionIsUnknownArrayRange)},
        {"IPS_Has_ParVarInfo", false, (unsigned long)bit(w, IPS_ParVarInfo::IPS_Has_ParVarInfo)},
        {"IPS_Has_Loop_Carried_Flow_Dep", false, (unsigned long)bit(w, IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep)},
        {"IPS_Has_Exposed_Use", false, (unsigned long)bit(w, IPS_ParVarInfo::IPS_Has_Exposed_Use)},
        {"IPS_NeedInitValue", false, (unsigned long)bit(w, IPS_ParVarInfo::IPS_NeedInitValue)},
        {"IPS_NeedFinalValue", false, (unsigned long)bit(w, IPS_ParVarInfo::IPS_NeedFinalValue)},
        {"IPS_NeedConditionalFinalValue", false, (unsigned long)bit(w, IPS_ParVarInfo::IPS_NeedConditionalFinalValue)},
        {"IsCommon", false, (unsigned long)bit(w, IPS_ParVarInfo::IsCommon)},
        {"IsPrivate", false, (unsigned long)bit(w, IPS_ParVarInfo::IsPrivate)},
        {"HasEquivalence", false, (unsigned long)bit(w, IPS_ParVarInfo::HasEquivalence)},
        {"DifferentGPCLength", false, (unsigned long)bit(w, IPS_ParVarInfo::DifferentGPCLength)},
        {"GPCsOverlap", false, (unsigned long)bit(w, IPS_ParVarInfo::GPCsOverlap)},
        {"HasMixedCallerAttr", false, (unsigned long)bit(w, IPS_ParVarInfo::HasMixedCallerAttr)},
        {"PrivCom", true, hex(v->PrivCom)},
    };
    // Labels are padded to 31 columns to line the values up, and a longer label would push its
    // value out of line. Both formats take an unsigned long, which matches the stored type.
    for (const auto& l : lines)
        Back_PrintSjis(f, l.pointer ? "  %-31s: %lx\n" : "  %-31s: %lu\n", l.label, l.value);
    // The two signed numbers stay out of the table, whose values are unsigned: a -1 prints as -1
    // here but would come out as a huge number through %lu.
    Back_PrintSjis(f, "  %-31s: %d\n", "Length", (int)v->Length);
    Back_PrintSjis(f, "  %-31s: %d\n", "ResultMaskSymbolNo", (int)v->ResultMaskSymbolNo);
    // The parallelizer's own description of the variable needs both the variable and a real loop,
    // so it is left out for a record whose loop has no Loop_, and outside the two passes.
    if (v->Par_Object && v->ParLoop->Loop_ && in_pass())
        Par_LogVariableTo(f, v->Par_Object, v->ParLoop->Loop_);
}

// Goes through the groups of one loop, and within a group follows IPS_NextParVarOfSameType. A null
// list prints nothing.
void IPS_DumpParVarGroups(FILE* f, const IPS_ParVarGroup* list)
{
    // Indexed directly by var_type, so the order here must match the numeric order of the variable
    // types, with REDUCTION_MAX_MIN_LOC last. A type value inserted in the middle needs its name
    // at the same position, or every later group is mislabelled.
    static const char* const names[] = {"SERIAL",        "SHARED",        "PRIVATE",           "INDUCTION",
                                        "REDUCTION_SUM", "REDUCTION_PRODUCT", "REDUCTION_ALL", "REDUCTION_ANY",
                                        "REDUCTION_MAX", "REDUCTION_MIN", "REDUCTION_ABS_MAX", "REDUCTION_ABS_MIN",
                                        "REDUCTION_MAX_MIN_LOC"};
    for (const IPS_ParVarGroup* g = list; g; g = g->next) {
        // The range test guards the array access. A value outside it prints a banner, but the
        // group's variables are still dumped below, so a damaged type does not hide them.
        if (g->var_type >= 0 && g->var_type <= REDUCTION_MAX_MIN_LOC)
            Back_PrintSjis(f, "<< var_type = %s >>\n", names[g->var_type]);
        else
            Back_PrintSjis(f, "!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n!!! var_type is ERROR !!! >>\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
        for (const IPS_ParVarInfo* v = g->first; v; v = v->IPS_NextParVarOfSameType)
            IPS_DumpParVarInfo(f, v);
    }
}

// Prints the loop record's fields and then its variable groups, between a start and an end line.
// It also serves for a procedure's dummy loop, and r must not be null.
void IPS_DumpParLoop(FILE* f, const IPS_ParLoop* r)
{
    Back_PrintSjis(f, "--- *IPS_ParVarInfo in Loop ( ");
    IPS_PrintLoopLine(f, r->Loop_);
    Back_PrintSjis(f, " )*  --- start ---\n");
    const uint32_t w = r->flags;
    // Here the common type is long, because line and serial numbers can be signed. Pointers pass
    // through a cast to long and are printed with %lx, which shows the same bits again.
    const struct {
        const char* label;
        char form; /* x pointer, d number, i flag */
        long value;
    } lines[] = {
        {"table address", 'x', (long)hex(r)},
        {"IPS_ParLoopNumber", 'd', r->IPS_ParLoopNumber},
        {"Loop", 'x', (long)hex(r->Loop_)},
        {"IntraParLoopInfo", 'x', (long)hex(r->IntraParLoopInfo_)},
        {"CFS_LoopTable", 'x', (long)hex(r->CFS_LoopTable)},
        {"IPS_IsDummyLoop", 'i', bit(w, IPS_IsDummyLoop)},
        {"IPS_IsInMain", 'i', bit(w, IPS_IsInMain)},
        {"IPS_Has_Call_In_Loop", 'i', bit(w, IPS_Has_Call_In_Loop)},
        {"IPS_IsParallelizable", 'i', bit(w, IPS_IsParallelizable)},
        {"IPS_ParallelizeLoop", 'i', bit(w, IPS_ParallelizeLoop)},
        {"IPS_ParallelizeOuterLoop", 'i', bit(w, IPS_ParallelizeOuterLoop)},
        {"HasMultipleParLoopInfo", 'i', bit(w, HasMultipleParLoopInfo)},
        {"HasEquivalence", 'i', bit(w, HasEquivalence)},
        {"DifferentGPCLength", 'i', bit(w, DifferentGPCLength)},
        {"GPCsOverlap", 'i', bit(w, GPCsOverlap)},
        {"HasMixedCallerAttr", 'i', bit(w, HasMixedCallerAttr)},
        {"IPS_ParallelizedLoopInfo", 'x', (long)hex(r->IPS_ParallelizedLoopInfo)},
        {"IPS_LineNumber", 'd', r->IPS_LineNumber},
        {"SourceLineNumber", 'd', r->SourceLineNumber},
        {"IPS_CFS_Serial_No_In_DFN", 'd', r->IPS_CFS_Serial_No_In_DFN},
        {"IPS_ParObjectList", 'x', (long)hex(r->IPS_ParObjectList)},
        {"IPS_CG_node", 'x', (long)hex(r->IPS_CG_node)},
        {"IPS_DummyLoopChain", 'x', (long)hex(r->IPS_DummyLoopChain)},
        {"IPS_NextDummyLoop", 'x', (long)hex(r->IPS_NextDummyLoop)},
        {"IPS_NextLoopInFunc", 'x', (long)hex(r->IPS_NextLoopInFunc)},
    };
    // Only the form x is tested; d and i print the same way, so the difference between them just
    // documents the row.
    for (const auto& l : lines)
        Back_PrintSjis(f, l.form == 'x' ? " %-25s: %lx\n" : " %-25s: %ld\n", l.label, l.value);
    IPS_DumpParVarGroups(f, r->IPS_ParObjectList);
    Back_PrintSjis(f, "--- *IPS_ParVarInfo in Loop ( ");
    IPS_PrintLoopLine(f, r->Loop_);
    Back_PrintSjis(f, " )*  ---  end  ---\n");
}

// Dumps the procedure's dummy loop and then its real loops. The name is taken from the node
// argument, so unlike the other headings it does not depend on the pass or on IPD_Current_Proc.
void IPS_DumpProcParVarInfo(FILE* f, const CG_Node* node)
{
    // A null node or a node without a name gives an empty string, which keeps both frame lines
    // printable.
    const std::string name = node && node->name ? std::string(node->name, (size_t)node->name_len) : std::string();
    Back_PrintSjis(f, "----------------- *IPS_ParVarInfo in ( %s )*  --- start ---\n", name.c_str());
    const ParProc* proc = node ? static_cast<const ParProc*>(node->ParProcTable) : nullptr;
    // A procedure without a ParProc, or whose ParProc has no procedure loop yet, gets the frame
    // lines alone.
    if (proc && proc->IPS_ProcLoop) {
        const IPS_ParLoop* pl = proc->IPS_ProcLoop;
        IPS_DumpParLoop(f, pl);
        // With this flag on the procedure loop, the loops inside are expected to share its
        // IPS_ParObjectList, so dumping each of them would repeat the same variables.
        const bool outer = pl->flags & IPS_ParallelizeOuterLoop;
        // The chain starts at the procedure loop's IPS_DummyLoopChain and continues through
        // IPS_NextLoopInFunc of each loop.
        for (const IPS_ParLoop* r = pl->IPS_DummyLoopChain; r; r = r->IPS_NextLoopInFunc) {
            if (!outer) {
                // Without an outer parallel loop each loop has its own variables to show, so all
                // are dumped in full.
                IPS_DumpParLoop(f, r);
            } else if (r->IPS_ParObjectList != pl->IPS_ParObjectList) {
                Back_PrintSjis(f, "!!! ERROR !!!, loop's IPS_ParObjectList differs dummy's\n");
                Back_PrintSjis(f, "!!! dummy loop info:\n");
                IPS_DumpParLoop(f, pl);
                Back_PrintSjis(f, "!!! loop info:\n");
                IPS_DumpParLoop(f, r);
            }
        }
    }
    Back_PrintSjis(f, "----------------- *IPS_ParVarInfo in ( %s )*  ---  end  ---\n", name.c_str());
}

void IPS_DumpPrivComFile(const char* title)
{
    with_file("IPS_PRIVCOM", "***** %s ************* ( ", title, [](FILE* f) { IPS_DumpPrivComTable(f); });
}

void IPS_DumpStaticSymbolsFile(const char* title)
{
    // Here the title completes the phrase "StaticSymbol in", so it should name a place or stage
    // and not be a full heading.
    with_file("IPS_PARA", "***** StaticSymbol in %s ************* ( ", title, [](FILE* f) { IPS_DumpStaticSymbols(f); });
}

void IPS_DumpParVarInfoFile(const char* title)
{
    with_file("IPS_PARVAR", "***** %s ************* ( ", title, [](FILE* f) { IPS_DumpScopeParVarInfo(f); });
}

void IPS_DumpIPSParVarInfoFile(const char* title)
{
    // The node is looked up from current_function inside the body, so the lookup happens only once
    // the file is open. The heading above it still names IPD_Current_Proc, while the frame inside
    // names this node.
    with_file("IPS_IPSPARVAR", "***** %s ************* ( ", title,
              [](FILE* f) { IPS_DumpProcParVarInfo(f, IPS_CurrentCGNode(current_function)); });
}
