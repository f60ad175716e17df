// The symbol readers: the lookups that turn a block's symbol name into the
// linker's symbol, the SYM_OPT beside it and the records of the variables
// (symbol references, variables, variable definitions and the KX symbol
// arrangement).  A symbol met in several units keeps one record whose flags
// accumulate; a symbol that cannot be found forbids the unit's pieces instead
// of being guessed at.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"

namespace {

const uint8_t kStatusAny = 0x0F;  // Delete, Rename, Define, Optimize delete
const uint8_t kStatusGone = 0x09; // Delete, Optimize delete

// A name search that visits this many hash entries or more makes an index by module for that name,
// so that later searches need not walk the group again.
const uint32_t kLongGroup = 32;

// An index counts only for the very hash table it was made from and only while that table's stamp
// is unchanged. Null means there is no usable index, not that the name is absent, and the caller
// then walks the group.
const OCModuleGroups* moduleGroupsOf(const OCLinkTables& tables, const OBSymbolHash* table, int hash,
                                     const char* name) {
    if (!table || hash < 0 || hash > 3) return nullptr;
    auto it = tables.m_moduleGroups[hash].find(name);
    if (it == tables.m_moduleGroups[hash].end() || it->second.m_hash != table || it->second.m_stamp != table->stamp())
        return nullptr;
    return &it->second;
}

// Positions are kept in the order of the walk, so a search through the index meets its candidates
// in the same order as a walk would. Storing the result replaces an outdated index of the same
// name.
void makeModuleGroups(const OCLinkTables& tables, const OBSymbolHash* table, int hash, const char* name) {
    if (!table || hash < 0 || hash > 3) return;
    OCModuleGroups made;
    made.m_hash = table;
    made.m_stamp = table->stamp();
    for (OBSymbolHashSub e = table->findSymbol(name); e; e = e.next()) {
        CMPosition p = e.position();
        // a group with a hole is left to the walk, which reports it
        if (!p) return;
        const OBSymbol* s = OBSymbolList::at(p);
        if (s) made.m_byModule[s->m_module.get()].push_back(p);
    }
    tables.m_moduleGroups[hash][name] = std::move(made);
}

// A block of entries of one width; each entry is seen through f, which
// returns false to stop the block (its result is then -1).  An entry that
// runs past the block is the block's format error.
template <class F>
int forEachEntry(const OTPassContext& cx, const uint8_t* start, uint8_t kind, uint32_t width, const char* reader,
                 const char* formatText, const char* name, F f) {
    INBlockLocation b = in_blockLocation(cx.reader, kind);
    in_dumpBlock(reader, start, b);
    for (uint32_t at = 0; at < b.m_size; at += width) {
        oc_poll();
        // Entries are handled as they are met, so those before a short tail have already taken
        // effect. With width 22 and a size of 50, the entries at 0 and 22 are read, and at 44 only
        // 6 bytes remain, which gives -1.
        if (b.m_size - at < width) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        if (!f(start + b.m_offset + at)) return -1;
    }
    return 0;
}

struct VariableEntry {
    uint32_t name;
    uint32_t section;
    uint16_t flags;
    uint16_t type;
    uint8_t option;
    uint8_t defposKind;
    uint32_t defposFile;
    uint32_t defposName;
};

// Reads 22 bytes: two four-byte string indexes, 8 bytes skipped, two two-byte fields and two
// single bytes. A definition adds two more indexes, 30 bytes in all; without them the two fields
// stay 0. The caller must have checked that the full width is there.
VariableEntry readVariable(const uint8_t* at, bool definition) {
    VariableEntry e{};
    const uint8_t* c = at;
    e.name = in_IOP_Get4(&c);
    e.section = in_IOP_Get4(&c);
    c += 8;
    e.flags = in_IOP_Get2(&c);
    e.type = in_IOP_Get2(&c);
    e.option = c[0];
    e.defposKind = c[1] & 0x3;
    c += 2;
    if (definition) {
        e.defposFile = in_IOP_Get4(&c);
        e.defposName = in_IOP_Get4(&c);
    }
    return e;
}

// The body shared by the variable and variable-definition readers; false ends
// the block.
bool readVariableEntry(const OTPassContext& cx, OBObjectFile* unit, const char* name, const VariableEntry& e,
                       bool definition, const char* formatText) {
    INReaderState& st = cx.reader;
    // An entry with name index 0 is passed over and the block goes on.
    if (!e.name) return true;
    MDL_OPT* module = nullptr;
    const char* defposFile = nullptr;
    const char* defposName = nullptr;
    if (definition) {
        module = oc_getMdlOpt(unit);
        if (!module) {
            in_internal(cx.reader, "8035", __LINE__, "IOP: mdl_opt Table Pointer is NULL!", name);
            return false;
        }
        // The strings are fetched before any symbol record is touched. Index 0 means that no file
        // is given and leaves the pointer null, while an index that cannot be resolved ends the
        // block.
        if (e.defposFile && !(defposFile = in_stringAt(cx.reader, e.defposFile, formatText))) return false;
        if (e.defposKind == 2 && e.defposName && !(defposName = in_stringAt(cx.reader, e.defposName, formatText)))
            return false;
        // The first definition that gives a file names the unit's file; later ones do not replace
        // it.
        if (!module->mdl_file_name && defposFile) module->mdl_file_name = defposFile;
    }
    const char* section = in_stringAt(cx.reader, e.section, formatText);
    if (!section) return false;
    const char* variable = in_stringAt(cx.reader, e.name, formatText);
    if (!variable) return false;
    CMPosition piecePos = in_Search_OBJECTSecSub_Pos(cx, unit, section);
    const auto* piece = piecePos ? static_cast<const OBObjectSectionSub*>(piecePos->m_data) : nullptr;
    if (!piece) {
        in_internal(cx.reader, "8011", __LINE__, "IOP: symbol-variable addition information:", name);
        return false;
    }
    if (!OBSectionSubList::at(piece->m_piece)) {
        in_internal(cx.reader, "8010", __LINE__, (CMString("IOP: Section Not Found:") + section).c_str(), name);
        return false;
    }
    bool isStatic = e.flags & 0x1;
    // A static variable is looked up with kind 1, in hash 2 alone; others use kind 2, which tries
    // hash 1 first and then hash 2.
    CMPosition p = in_Target_Search_Symbol(cx, unit->m_module, variable, isStatic ? 1 : 2);
    if (!p) {
        st.m_forbidRequest = 1;
        return false;
    }
    OBSymbol* s = SYM_AT(p);
    SYM_OPT* r = s ? in_makeSymOpt(s) : nullptr;
    if (!r) return false;
    // The kind is checked before persymp is used. A symbol already known as a function would have
    // a PFUNC_OPT there, and the cast to PVARI_OPT further down would be wrong.
    if (!in_Check_Sym_Kind(cx, s, 1)) return false;
    // A variable met before keeps its PVARI_OPT, so what other entries have gathered in it is not
    // lost.
    if (!r->persymp && !(r->persymp = oc_make<PVARI_OPT>())) return false;
    in_Set_Sym_Attribute(e.flags, false, s);
    r->sym_opt_attr |= SYM_VARIABLE;
    if (isStatic) r->sym_opt_attr |= SYM_STATIC;
    in_Set_Sym_Size_Info(e.type, s);
    if (st.m_language == 1 || st.m_language == 2) r->sym_opt_inf |= SYMINF_OBJ_C;
    in_Set_Sym_Cmpl_Option(e.option, s);
    if (definition) {
        r->sym_opt_defpos_file = defposFile;
        if (e.defposKind == 2) r->sym_opt_defpos_name = defposName;
        r->sym_opt_defpos_kind = e.defposKind;
        // With m_duplicateSection set, a definition leaves only its attributes and its position;
        // the constant mark and the stack item below are not made.
        if (st.m_duplicateSection) return true;
    }
    SCT_SUB_OPT* sub = in_Find_SCT_SUB_OPT(piecePos);
    // A scalar in a const section is a constant; aggregates and data of
    // variable length are not, whatever section they are in.
    if (sub && (sub->sub_opt_sctinf & SCTINF_CONST) && !(e.type & 0x4FE0)) r->sym_opt_sizeinf |= SYM_TEISU;
    // The list in the reader state owns the item and frees it; the PVARI_OPT only points to it.
    // When a symbol is met again, each entry appends its own item and the pointer moves to the
    // latest.
    if (in_optionGiven(CD_CMD_STACK)) {
        SNI_VAR* v = in_Make_SNI_VAR(unit, name, piecePos, OBSectionSubList::at(piece->m_piece), p, s,
                                     isStatic ? SNI_VAR_STATIC : 0, sub);
        if (!v) return false;
        in_Append_SNI_VAR(st, v);
        static_cast<PVARI_OPT*>(r->persymp)->sni_var_p = v;
    }
    return true;
}
}  // namespace

// Gives the one record beside the symbol and makes it on first use, so repeated calls return the
// same record. The result can be null when none could be made, and callers test for that.
SYM_OPT* in_makeSymOpt(const OBSymbol* s) {
    SYM_OPT*& field = oc_symOptOf(s);
    if (!field) field = oc_make<SYM_OPT>();
    return field;
}

// Function records are to be made here and not by a bare oc_make, so that stacksize starts as all
// ones.
PFUNC_OPT* in_makeFunctionRecord() {
    PFUNC_OPT* f = oc_make<PFUNC_OPT>();
    if (f) f->stacksize = 0xFFFFFFFFu;
    return f;
}

// Looks for the name in one hash, restricted to one module. Symbols without a SYM_OPT are never
// matched, so a record must have been made before a reader can find its symbol here. Null is also
// the result of bad parameters, which are reported.
CMPosition in_Search_Symbol(const OTPassContext& cx, CMPosition module, const char* name, int hash, int kind) {
    if (!module || !name) {
        in_internal(cx.reader, "8003", __LINE__, "parameter: Position to Module or Symbol Name NULL",
                    "in_Search_Symbol");
        return nullptr;
    }
    if (!*name) {
        in_internal(cx.reader, "8003", __LINE__, "parameter:Symbol Name:'\\0'", "in_Search_Symbol");
        return nullptr;
    }
    const OBLinkModel* model = cx.tables.m_model;
    CMPosition unit = cx.reader.m_current;
    auto matches = [&](CMPosition p) {
        const OBSymbol* s = OBSymbolList::at(p);
        if (!s || s->m_module.get() != module) return false;
        SYM_OPT* r = oc_findSymOpt(s);
        if (!r) return false;
        // The record must belong to the unit being read, unless kind 4 accepts any unit's. Failing
        // that, a symbol with one of the kStatusAny bits is accepted, and if its record has no
        // unit yet, the current one is entered, so a match can change the record.
        if (r->objfil_posp == unit || kind == 4) return true;
        if (s->m_status & kStatusAny) {
            if (!r->objfil_posp) r->objfil_posp = unit;
            return true;
        }
        return false;
    };
    const OBSymbolHash* table = model->m_symbols.getHash(hash);
    // The index holds every entry of the name, so a module missing from it settles the search
    // without a walk. It stores candidates and not results, because matches() depends on the
    // current unit and the kind.
    if (const OCModuleGroups* groups = moduleGroupsOf(cx.tables, table, hash, name)) {
        auto it = groups->m_byModule.find(module);
        if (it == groups->m_byModule.end()) return nullptr;
        for (CMPosition p : it->second) {
            oc_poll();
            if (matches(p)) return p;
        }
        return nullptr;
    }
    uint32_t steps = 0;
    CMPosition found = nullptr;
    for (OBSymbolHashSub e = model->m_symbols.findSymbol(hash, name); e; e = e.next()) {
        oc_poll();
        ++steps;
        CMPosition p = e.position();
        if (!p) {
            in_internal(cx.reader, "8878", __LINE__, "Position is NULL", "SYM_AT");
            return nullptr;
        }
        if (matches(p)) {
            found = p;
            break;
        }
    }
    // The index is made whether or not the symbol was found: 31 visited entries make none, 32 do.
    if (steps >= kLongGroup) makeModuleGroups(cx.tables, table, hash, name);
    return found;
}

// Turns the search kind into hashes: kind 1 searches hash 2 only, kinds 2, 4 and 6 search hash 1
// and then hash 2. Any other kind is reported, and the search still runs with the kind itself as
// the hash number.
CMPosition in_Target_Search_Symbol(const OTPassContext& cx, CMPosition module, const char* name, int kind) {
    CMPosition p = nullptr;
    if (kind == 1) {
        p = in_Search_Symbol(cx, module, name, 2, kind);
    } else if (kind == 2 || kind == 4 || kind == 6) {
        p = in_Search_Symbol(cx, module, name, 1, kind);
        if (!p) p = in_Search_Symbol(cx, module, name, 2, kind);
    } else {
        in_internal(cx.reader, "8001", __LINE__, "[parameter:Illegal Search Symbol Kind]",
                    in_unitName(cx.reader.m_unit));
        p = in_Search_Symbol(cx, module, name, kind, kind);
    }
    if (!p) return nullptr;
    const OBSymbol* s = OBSymbolList::at(p);
    // A deleted symbol is still returned, but the request to forbid is set. The status tested is
    // that of the symbol found, not of the one it links to.
    if (s->m_status & kStatusGone) cx.reader.m_forbidRequest = 1;
    // Kinds 1, 2 and 6 follow the link, so the caller may receive a symbol of another unit. Kind 4
    // returns the found symbol itself, so a reference's own record is the one that gets updated.
    if ((kind == 1 || kind == 2 || kind == 6) && s->m_link.get()) return s->m_link.get();
    return p;
}

CMPosition in_findFunction(const OTPassContext& cx, const OBObjectFile* unit, const char* name, int kind) {
    CMPosition p = in_Target_Search_Symbol(cx, unit->m_module, name, kind);
    if (!p) cx.reader.m_forbidRequest = 1;
    return p;
}

// Returns 1 when the symbol's recorded kind agrees with the use, where 2 is a function and 1 a
// variable, and 0 to stop the reader. A symbol with no attributes yet agrees with either use.
int in_Check_Sym_Kind(const OTPassContext& cx, OBSymbol* symbol, int use) {
    INReaderState& st = cx.reader;
    // Once a restart is requested every check fails, which stops the blocks that are still being
    // read and keeps the message below from being put again.
    if (st.m_restart) return 0;
    const SYM_OPT* r = oc_findSymOpt(symbol);
    if (!r || !r->sym_opt_attr) return 1;
    bool function = r->sym_opt_attr & SYM_FUNCTION;
    // Attributes without SYM_FUNCTION count as a variable. Use 2 on a function compares true with
    // true and passes; use 1 on a function compares false with true and falls through to the
    // restart.
    if ((use == 2) == function) return 1;
    const OBModule* module = OBModuleList::at(symbol->m_module.get());
    if (!module) {
        in_internal(cx.reader, "8880", __LINE__, "Position is NULL", "MDL_AT");
        return 0;
    }
    st.m_restart = 1;
    const char* name = OBSymbolList::nameOf(&symbol->m_links);
    CMMessage::instance().putMessage(1325, name ? name : "", module->m_name.c_str());
    return 0;
}

void in_Set_Rgpar_Mismatch(OBSymbol* symbol) {
    SYM_OPT* r = oc_findSymOpt(symbol);
    if (r) r->sym_opt_forbid |= SYM_RGPARMIX;
    const char* name = OBSymbolList::nameOf(&symbol->m_links);
    CMMessage::instance().putMessage(2402, name ? name : "");
}

void in_Set_Sym_Attribute(uint16_t flags, bool function, OBSymbol* symbol) {
    SYM_OPT* r = oc_findSymOpt(symbol);
    if (!r) return;
    if (flags & 0x0002) r->sym_opt_attr |= SYM_ADR_REF;
    // The two-bit field sets a mark for the values 1 and 2 only; 0 and 3 leave the record as it
    // is.
    switch ((flags >> 3) & 0x3) {
    case 2: r->sym_opt_attr2 |= SYM_NEARKEY_16; break;
    case 1: r->sym_opt_attr2 |= SYM_NEARKEY_8; break;
    default: break;
    }
    if (flags & 0x0100) {
        r->sym_opt_attr2 |= SYM_EVENACCESS;
        r->sym_opt_forbid |= SYM_VAR_FORBID;
    }
    if (function) {
        // The seen bit is read before it is set below, so the first sight of a function can never
        // be a mismatch. If one unit gives 0x0200 and a later one does not, the later one is
        // reported and SYM_OWN_RGPAR3 stays set.
        bool seen = r->sym_opt_rgpar_seen & SYM_RGPAR_SEEN;
        bool three = r->sym_opt_attr & SYM_OWN_RGPAR3;
        if (flags & 0x0200) {
            if (seen && !three) in_Set_Rgpar_Mismatch(symbol);
            r->sym_opt_attr |= SYM_OWN_RGPAR3;
        } else if (seen && three) {
            in_Set_Rgpar_Mismatch(symbol);
        }
        r->sym_opt_rgpar_seen |= SYM_RGPAR_SEEN;
    }
    if (flags & 0x0400) r->sym_opt_attr2 |= SYM_PRG_ABS16;
    // The flag bits run opposite to the record's bits: bit 11 gives 0x10 and bit 15 gives 0x01, so
    // flags 0x1800 add 0x18. Values from several entries are combined.
    static const uint8_t kAlign[] = {0x10, 0x08, 0x04, 0x02, 0x01};
    for (int bit = 11; bit <= 15; ++bit)
        if (flags & (1u << bit)) r->aligndata |= kAlign[bit - 11];
}

void in_Set_Sym_Size_Info(uint16_t type, OBSymbol* symbol) {
    SYM_OPT* r = oc_findSymOpt(symbol);
    if (!r) return;
    // The low 12 bits are merged as they stand, and bit 12 is translated to its own mark. Bits 13
    // to 15 are not kept in the record.
    r->sym_opt_sizeinf |= type & 0x0FFF;
    if (type & 0x1000) r->sym_opt_sizeinf |= SYM_KAHENCHOU;
}

void in_Set_Sym_Cmpl_Option(uint8_t option, OBSymbol* symbol) {
    SYM_OPT* r = oc_findSymOpt(symbol);
    if (r) r->sym_opt_cmpl_option |= option;
}

// The file position comes from the symbol's record and not from the unit being read; the two can
// differ when the search followed a link. The item is not yet in the list, and the caller has to
// append it.
SNI_VAR* in_Make_SNI_VAR(OBObjectFile*, const char*, CMPosition piecePos, OBSectionSub*, CMPosition symbolPos,
                         OBSymbol* symbol, uint8_t attribute, SCT_SUB_OPT*) {
    SNI_VAR* v = oc_make<SNI_VAR>();
    if (!v) return nullptr;
    const SYM_OPT* r = oc_findSymOpt(symbol);
    v->sni_var_fil_pos_p = r ? r->objfil_posp : nullptr;
    v->sni_var_sub_pos_p = piecePos;
    v->sni_var_sym_pos_p = symbolPos;
    v->sni_var_attribute = attribute;
    return v;
}

// Head and tail are both null when the list is empty. The item's own next pointer is not written
// here, so it must come in as null.
void in_Append_SNI_VAR(INReaderState& reader, SNI_VAR* v) {
    if (reader.m_varTail) reader.m_varTail->sni_var_nextp = v;
    else reader.m_varHead = v;
    reader.m_varTail = v;
}

SNI_VAR* in_SNI_VAR_Head(const INReaderState& reader) { return reader.m_varHead; }
SNI_VAR* in_SNI_VAR_Tail(const INReaderState& reader) { return reader.m_varTail; }

// Keeps the list up to and including tail and frees the rest; a null tail empties it. With items
// A, B and C and tail A, B and C are freed and A is both head and tail. The tail must be an item
// of this list.
void in_Cut_SNI_VAR_List(INReaderState& reader, SNI_VAR* tail) {
    SNI_VAR* rest = tail ? tail->sni_var_nextp : reader.m_varHead;
    if (tail) tail->sni_var_nextp = nullptr;
    else reader.m_varHead = nullptr;
    reader.m_varTail = tail;
    // The variables' PVARI_OPTs that pointed here are cleared with their module.
    while (rest) {
        // The next pointer is read before its item is freed.
        SNI_VAR* next = rest->sni_var_nextp;
        std::free(rest);
        rest = next;
    }
}

void in_Free_SNI_VAR_List(INReaderState& reader) { in_Cut_SNI_VAR_List(reader, nullptr); }

int in_Cmplinfv3_SymRefDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t*) {
    const char* formatText = "IOP: Illegal Symbol Reference Addition Information :Format!";
    return forEachEntry(
        cx, start, IOP_SYMBOL_REFERENCE, 8, "in_Cmplinfv3_SymRefDev", formatText, name, [&](const uint8_t* at) {
            const uint8_t* c = at;
            uint32_t nameIndex = in_IOP_Get4(&c);
            uint16_t flags = in_IOP_Get2(&c);
            uint16_t type = in_IOP_Get2(&c);
            const char* symbol = in_stringAt(cx.reader, nameIndex, formatText);
            if (!symbol) return false;
            // Kind 4 accepts a record of any unit in the module and does not follow links, so the
            // reference keeps its own record.
            CMPosition p = in_Target_Search_Symbol(cx, unit->m_module, symbol, 4);
            if (!p) {
                cx.reader.m_forbidRequest = 1;
                return false;
            }
            OBSymbol* s = SYM_AT(p);
            SYM_OPT* r = s ? in_makeSymOpt(s) : nullptr;
            if (!r) return false;
            bool function = flags & 0x1;
            // This check must come before in_Set_Sym_Attribute. With flags 0x0003 on a new
            // function, that call sets SYM_ADR_REF without SYM_FUNCTION, and a check made
            // afterwards would take the symbol for a variable and ask for a restart.
            if (!in_Check_Sym_Kind(cx, s, function ? 2 : 1)) return false;
            uint8_t t = s->type();
            // A record that already has a unit keeps it; only one without a unit, for a symbol of
            // type 0 to 2 with section index 0, takes the current unit.
            if (t <= 2 && s->m_sectionIndex == 0 && !r->objfil_posp) r->objfil_posp = cx.reader.m_current;
            in_Set_Sym_Attribute(flags, function, s);
            // The kind and its detail record are entered together, once. A later reference finds
            // persymp set and only adds flags and size information.
            if (!r->persymp) {
                r->sym_opt_attr |= function ? SYM_FUNCTION : SYM_VARIABLE;
                r->persymp =
                    function ? static_cast<void*>(in_makeFunctionRecord()) : static_cast<void*>(oc_make<PVARI_OPT>());
                if (!r->persymp) return false;
            }
            in_Set_Sym_Size_Info(type, s);
            return true;
        });
}

int in_Cmplinfv3_SymVarDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t*) {
    const char* formatText = "IOP: Illegal Symbol Variable Addition Information :Format!";
    return forEachEntry(cx, start, IOP_VARIABLE, 22, "in_Cmplinfv3_SymVarDev", formatText, name,
                        [&](const uint8_t* at) {
                            return readVariableEntry(cx, unit, name, readVariable(at, false), false, formatText);
                        });
}

// The entry is the variable entry of 22 bytes followed by the file and name indexes, 30 bytes in
// all.
int in_Cmplinfv3_SymVarDefDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                              const uint8_t*) {
    const char* formatText = "IOP: Illegal Symbol-variable def-pos Addition Information : Format!";
    return forEachEntry(
        cx, start, IOP_VARIABLE_DEFINITION, 30, "in_Cmplinfv3_SymVarDefDev", formatText, name,
        [&](const uint8_t* at) { return readVariableEntry(cx, unit, name, readVariable(at, true), true, formatText); });
}

int in_Cmplinfv3_kx_abs16_32Dev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                const uint8_t*) {
    const char* formatText = "IOP: Illegal Symbol Arrangement Addition Information :Format!";
    return forEachEntry(
        cx, start, IOP_SYMBOL_ARRANGEMENT, 8, "in_Cmplinfv3_kx_abs16_32Dev", formatText, name, [&](const uint8_t* at) {
            const uint8_t* c = at;
            uint32_t nameIndex = in_IOP_Get4(&c);
            uint8_t flags = *c;
            const char* symbol = in_stringAt(cx.reader, nameIndex, formatText);
            if (!symbol) return false;
            // Without 0x80 the search is that of a reference; with it, 0x20 selects a static
            // symbol. Flags 0xA4 give kind 1, a variable because 0x40 is clear, and SYM_ARRANGE_20
            // from the low four bits.
            int kind = !(flags & 0x80) ? 4 : (flags & 0x20) ? 1 : 2;
            CMPosition p = in_Target_Search_Symbol(cx, unit->m_module, symbol, kind);
            if (!p) {
                cx.reader.m_forbidRequest = 1;
                return false;
            }
            OBSymbol* s = SYM_AT(p);
            // The record is only looked up here, not made. The search matches only symbols that
            // have one, but a link it follows can lead to a symbol without one, which ends the
            // block with an internal error.
            SYM_OPT* r = s ? oc_findSymOpt(s) : nullptr;
            if (!r) {
                in_internal(cx.reader, "8043", __LINE__,
                            (CMString("IOP Symbol Arrangement sym_opt table Not Found:") + symbol).c_str(), name);
                return false;
            }
            if (!in_Check_Sym_Kind(cx, s, (flags & 0x40) ? 2 : 1)) return false;
            // The low four bits are compared as a value and not tested bit by bit, so 6 counts as
            // SYM_ARRANGE_OTHER and not as 2 and 4 together. Marks from several entries add up in
            // the record.
            switch (flags & 0x0F) {
                case 2:
                    r->sym_opt_arrange |= SYM_ARRANGE_28;
                    break;
                case 4:
                    r->sym_opt_arrange |= SYM_ARRANGE_20;
                    break;
                case 8:
                    r->sym_opt_arrange |= SYM_ARRANGE_16;
                    break;
                default:
                    r->sym_opt_arrange |= SYM_ARRANGE_OTHER;
                    break;
            }
            return true;
        });
}
