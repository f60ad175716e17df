/*
 * The head of a function in the assembly source: its entry label, a comment
 * with its source name, one with its frame size, and the .STACK line from
 * which the linker's stack analysis learns the function's stack use.  A
 * static function is labelled "__$" and its name, so that it never meets an
 * external function of the same name in the object.
 */
#include "KXfinal/orv_asm.h"

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/label_table.h"
#include "MD/md_cpu.h"
#include "cmn/cominf.h"
#include "cmn/demangle.h"

#include <cstdlib>
#include <cstring>

namespace {

void put(const std::string& text, int16_t field) { FinalIo_PutText(Final.current_stream, text.c_str(), field); }
void end_line() { FinalIo_NewLine(Final.current_stream); }

std::string static_label(const char* label) { return std::string("__$") + (label && *label ? label + 1 : ""); }

} // namespace

int32_t orv_frame_size(const FunctionRecord* function)
{
    /* the frame: the automatic area (the outgoing arguments of the fixed
     * stack model at its bottom) and the deepest dynamic push */
    return function ? function->AutoAreaSize + function->MaxSP : 0;
}

std::string orv_function_label(const DictSymbol* symbol)
{
    const LabelTableEntry* e = LabelTable_LookupSymbol(symbol);
    if (!e)
        LOGICAL_ERROR(1, "not a function's symbol (it has no label-table entry)");
    switch (Sym_Class(symbol)) {
    case CLASS_EXTERN_DEF: return e->label ? e->label : "";
    case CLASS_STATIC: return static_label(e->label);
    case CLASS_EXTERN_DECL: return e->ref_name ? e->ref_name : "";
    case CLASS_FORMAL_EXTERN: return e->aux ? e->aux : "";
    default: LOGICAL_ERROR(1, "not a function's symbol");
    }
}

bool orv_is_entry_function(const DictSymbol* symbol)
{
    if (!KX_Cominf || !symbol || symbol->Frt_No <= 0)
        return false;
    return symbol->Frt_No == KX_Cominf->func_pragma_symbol || symbol->Frt_No == KX_Cominf->func_pragma2_symbol;
}

void orv_function_header(const FunctionRecord* function)
{
    const bool listing = Final_ObjectListing();
    if (Final_OutputKind() == OUTPUT_MACHINE && !listing)
        return;
    if (!function || !function->Symbol)
        LOGICAL_ERROR(1, "a function start without its function record");
    const DictSymbol* symbol = function->Symbol;
    const LabelTableEntry* e = LabelTable_LookupSymbol(symbol);
    if (!e || !e->label)
        LOGICAL_ERROR(1, "a function without a label-table entry");
    const bool is_static = Sym_Class(symbol) == CLASS_STATIC;
    /* the program's entry function (#pragma entry) is the operand of .END */
    if (!is_static && Final.end_operand.empty() && orv_is_entry_function(symbol))
        Final.end_operand = e->label;
    const std::string label = is_static ? static_label(e->label) : std::string(e->label);
    put(label + ":", FIELD_LABEL);
    const char* plain = e->plain_name ? e->plain_name : LabelTable_Ident(symbol);
    std::string name = is_static ? std::string("__$") + (*plain ? plain + 1 : "") : std::string(plain);
    /* a C++ function is named as its source spells it */
    if (KX_Cominf && KX_Cominf->compiler == 1) {
        char* demangled = nullptr;
        if (Demangle_Name(plain, &demangled) == 0 && demangled)
            name = demangled;
        std::free(demangled);
    }
    put("; function: " + name, FIELD_COMMENT);
    end_line();
    int32_t frame = orv_frame_size(function);
    if ((MD_CpuRecordLineIs(MD_CPU_LINE_KXA) || MD_CpuRecordLineIs(MD_CPU_LINE_KXB)) && (function->Flags1 & (1u << 5)) &&
        !(function->Flags1 & (1u << 7)))
        frame += 8;
    put("; frame size=" + std::to_string(frame), FIELD_COMMENT);
    end_line();
    if (!listing && !(function->Flags1 & (1u << 18))) {
        put(".STACK", FIELD_INSTRUCTION);
        put(label + "=" + std::to_string(frame), FIELD_OPERAND);
        end_line();
    }
}
