/*
 * A KX model's scheduling tables by the model's name: the rows the back end
 * installs for md,machine_model, handed to a caller that has no LIL.
 */
#include "MD/md_timing.h"

#include <cstring>

#include "MD/md_model_table.h"

int32_t MD_GetModelTiming(const char* name, MD_ModelTiming* out)
{
    if (!name)
        return 0;
    int32_t index = 0;
    for (const MD_ModelRow* row = MD_ModelTable; row->name; ++row)
        if (std::strcmp(row->name, name) == 0)
            index = row->index;
    if (index == 0)
        return 0;
    for (const MD_FamilyRow* f = MD_FamilyTable; f->first_model; ++f) {
        if (index < f->first_model || index > f->last_model)
            continue;
        static const int32_t none[1] = {0};
        out->model = index;
        out->classes = f->class_table;
        out->reservations = f->reservations;
        out->doubled = none;
        for (const MD_ResourceUsageRow* r = MD_ResourceUsageTable; r->first_model; ++r)
            if (index >= r->first_model && index <= r->last_model)
                out->doubled = r->doubled;
        return 1;
    }
    return 0;
}
