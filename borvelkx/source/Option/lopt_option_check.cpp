/*
 * The low-level optimizer's check of its options, part of the reading of the
 * options: a value outside what the optimizer takes is repaired to a value
 * it takes, with one warning for the lot, before its passes read them.
 */
#include <cstring>
#include <initializer_list>

#include "BackMain/phase_timer.h"
#include "Option/kx_option.h"

namespace {

char none_text[] = "none";
char dflow_and_aflow_text[] = "dflow_and_aflow";

bool one_of(const char* value, std::initializer_list<const char*> valid)
{
    for (const char* v : valid)
        if (std::strcmp(value, v) == 0)
            return true;
    return false;
}

/* A string option outside its values becomes the replacement; unset is valid. */
bool repair_string(char*& cell, std::initializer_list<const char*> valid, char* replacement)
{
    if (!cell || one_of(cell, valid))
        return false;
    cell = replacement;
    return true;
}

bool repair_int(int32_t& cell, bool valid, int32_t replacement)
{
    if (valid)
        return false;
    cell = replacement;
    return true;
}

} // namespace

void LOPT_CheckOptions(void)
{
    bool repaired = false;
    repaired |= repair_string(opt_lopt_instruction_schedule,
                              {"postpass_only_local", "postpass_only_global", "prepass_only", "bothpass_local",
                               "bothpass_global", "ignore"},
                              none_text);
    repaired |= repair_string(opt_lopt_software_pipelining, {"modulo", "xmodulo", "noexpand", "ignore"}, none_text);
    repaired |= repair_string(opt_lopt_method_of_checking_node_move, {"dflow", "aflow", "dflow_and_aflow"},
                              dflow_and_aflow_text);
    repaired |= repair_string(opt_lopt_method_of_checking_node_delete, {"dflow", "aflow", "dflow_and_aflow"},
                              dflow_and_aflow_text);
    repaired |= repair_int(opt_lopt_max_copy_size, opt_lopt_max_copy_size >= 0, 0);
    repaired |= repair_int(opt_lopt_number_of_reserved_GR, opt_lopt_number_of_reserved_GR <= 3, 3);
    repaired |= repair_int(opt_lopt_number_of_reserved_FR, opt_lopt_number_of_reserved_FR <= 3, 3);
    if (opt_lopt_number_of_reserved_DSP < 0 || opt_lopt_number_of_reserved_DSP > 8) {
        opt_lopt_number_of_reserved_DSP = opt_lopt_number_of_reserved_DSP < 0 ? 0 : 8;
        repaired = true;
    }
    repaired |= repair_int(opt_lopt_postpass_max_bblock_size,
                           opt_lopt_postpass_max_bblock_size == 0 || opt_lopt_postpass_max_bblock_size >= 16, 0);
    repaired |= repair_int(opt_lopt_callee_reg_count_for_fr,
                           opt_lopt_callee_reg_count_for_fr >= 18 && opt_lopt_callee_reg_count_for_fr <= 114, 18);
    /* the pipeliner's DAG has no whole-reference check on this target: the
     * option would stop every loop's DAG build */
    repaired |= repair_int(opt_lopt_modulo_check_all_refpoints, opt_lopt_modulo_check_all_refpoints == 0, 0);
    if (repaired)
        Print_Warning("Option(s) may be invalid.");
}
