/*
 * The process-wide state of the unit and function drivers, read by every phase.
 */
#include "BackMain/function_record.h"

#include "Dict/dict_mgr.h"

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

const char* Function_Name(const FunctionRecord* f)
{
    return f && f->Symbol && f->Symbol->Ident ? f->Symbol->Ident->text : "";
}
