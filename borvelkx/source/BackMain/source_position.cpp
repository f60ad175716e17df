/*
 * The source positions of statements and file numbers (see
 * source_position.h): the statement's through the unit reader's look-up, the
 * file number's from the common parameter record's file list.
 */
#include "BackMain/source_position.h"

#include "BackMain/back_cominf.h"
#include "cmn/cominf.h"

namespace {
SourcePosition_Lookup installed_lookup;
} // namespace

void SourcePosition_InstallLookup(SourcePosition_Lookup lookup) { installed_lookup = lookup; }

bool SourcePosition_OfStatement(uint32_t statement, uint16_t* file, uint32_t* line)
{
    if (installed_lookup)
        return installed_lookup(statement, file, line);
    *file = 0;
    *line = 0;
    return false;
}

int32_t SourcePosition_LineOf(int32_t statement)
{
    uint16_t file = 0;
    uint32_t line = 0;
    return statement > 0 && SourcePosition_OfStatement((uint32_t)statement, &file, &line) ? (int32_t)line : 0;
}

const char* SourcePosition_FileName(uint16_t file)
{
    for (const CominfFileNo* f = KX_Cominf ? KX_Cominf->file_name_no_list : nullptr; f; f = f->next)
        if ((uint16_t)f->number == file)
            return f->name;
    return nullptr;
}
