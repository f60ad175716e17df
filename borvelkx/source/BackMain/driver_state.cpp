/*
 * The process-wide state of the unit and function drivers, read by every phase,
 * and the queries of it that the start-up and the services ask.
 */
#include "BackMain/driver_state.h"

#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "Option/kx_option.h"

// None of these has an initializer, so all start as null or 0. Until a driver sets
// current_function, the queries below answer -1, null or 0.
FunctionRecord* current_function;
const char* current_function_name;
MemSection* IL_TreeMemSection;
MemSection* BBlockMemSection;
MemSection* BackMainMemSection;
int32_t current_scope_no;
Scope* current_scope;
int32_t first_scope, last_scope;
int32_t walk_pass;
int32_t unit_is_optimized;
int32_t ipa_pass;
int32_t first_function_pending;
int32_t more_functions_follow;
int32_t last_function;
int32_t function_analysis_active;
int32_t function_analysis_ended;
FunctionRecord* unit_root;

// Walks record, symbol and identifier, and a null at any step gives "", so callers may print the
// result untested. The text is the identifier's own, not a copy.
const char* Function_Name(const FunctionRecord* f)
{
    return f && f->Symbol && f->Symbol->Ident ? f->Symbol->Ident->text : "";
}

int32_t BackMain_CurrentFunctionNumber(void) { return current_function ? current_function->FuncNo : -1; }
// Tests the record pointer, so a name left over from an earlier function is not reported once
// current_function is null.
const char* BackMain_CurrentFunctionName(void) { return current_function ? current_function_name : nullptr; }
int16_t BackMain_CurrentFunctionFileNumber(void)
{
    // An index above 32767 comes back negative: 40000 gives -25536. 0 also stands for no current
    // function.
    return current_function ? (int16_t)current_function->SourceFileIndex : 0;
}
void BackMain_SetUnitIsOptimized(int32_t value) { unit_is_optimized = value; }
// Without the interprocedural option ipa_pass is ignored, even while it is still 0, which is no
// pass code.
int32_t BackMain_IpaPass(void) { return opt_back_ipo_available ? ipa_pass : IPA_PASS_CODE_GENERATION; }
