/*
 * The import and export header of a unit: right after the file line the
 * assembly source declares the externals that the unit refers to (.IMPORT)
 * and the symbols that it defines for other units (.EXPORT), each once, in
 * declaration order, imports first.  In object output the same walk defines
 * the external symbols of the object; no line is written.
 */
#include "KXfinal/orv_data.h"

#include "BackMain/back_cominf.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/label_table_internal.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/orv_section.h"
#include "cmn/cominf.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool is_function(const DictSymbol* s) { return Sym_Kind(s) == KIND_FUNCTION || Sym_Kind(s) == KIND_ENTRY; }

bool is_section_operator(const std::string& name)
{
    return name.compare(0, 5, "_#top") == 0 || name.compare(0, 5, "_#end") == 0 || name.compare(0, 5, "_#siz") == 0;
}

/* A symbol the unit defines for other units. */
bool is_export(const DictSymbol* s)
{
    const int32_t c = Sym_Class(s);
    if (is_function(s))
        return c == CLASS_EXTERN_DEF;
    if (Sym_Kind(s) != KIND_OBJECT || (s->StorageFlags & SYM_IS_TOC_SYMBOL) || s->Location == -1 ||
        Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER))
        return false;
    return c == CLASS_EXTERN_DEF || c == CLASS_COMMON_DEF || c == CLASS_FORMAL_EXTERN;
}

/* A builtin that LIL generation expanded into instructions: no call names
 * it and its address is not taken, so no other unit has to define it. */
bool is_expanded_builtin(const DictSymbol* s)
{
    static const char prefix[] = "_builtin_";
    const DictIdent* ident = s->Ident;
    if (!is_function(s) || !ident || ident->length < (int32_t)(sizeof prefix - 1) ||
        std::memcmp(ident->text, prefix, sizeof prefix - 1) != 0)
        return false;
    return !LT_IsCalled(s) && !Sym_Is(s, TI_ADDRESS_IS_TAKEN);
}

/* An external the unit refers to. */
bool is_import(const DictSymbol* s)
{
    if (Sym_Class(s) != CLASS_EXTERN_DECL || (s->StorageFlags & SYM_IS_NOT_REFERENCED_EXTERNAL))
        return false;
    if (is_expanded_builtin(s))
        return false;
    return is_function(s) || Sym_Kind(s) == KIND_OBJECT;
}

void write_lines(const std::vector<std::string>& names, const char* directive)
{
    for (const std::string& name : names) {
        const std::string line = std::string(10, ' ') + directive + std::string(5, ' ') + name;
        FinalIo_PutText(STREAM_ASM, line.c_str(), FIELD_LABEL);
        FinalIo_NewLine(STREAM_ASM);
    }
}

} // namespace

void orv_asm_header(void)
{
    TocUsage_Collect();
    std::vector<std::string> imports, exports;
    std::vector<const DictSymbol*> seen;
    auto once = [&](const DictSymbol* s, std::vector<std::string>& list) {
        const std::string name = orv_var_name(s);
        for (const std::string& n : list)
            if (n == name)
                return false;
        list.push_back(name);
        return true;
    };
    for (const DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict) {
        if (is_import(s)) {
            const std::string name = orv_var_name(s);
            if (is_section_operator(name)) {
                Sec_NoteAddressOperator(name.c_str());
                continue;
            }
            if (once(s, imports) && Final_OutputKind() == OUTPUT_MACHINE)
                ObjRec_NewSymbol(name.c_str(), is_function(s) ? 1 : 8, 0, s->dict_no, 0, 0, 0);
        } else if (is_export(s)) {
            once(s, exports);
        }
    }
    if (Final_OutputKind() == OUTPUT_MACHINE)
        return;
    write_lines(imports, ".IMPORT");
    write_lines(exports, ".EXPORT");
}
