// The stack information file (.sni): for the linked program, every used
// module, every function with its address, size and stack size and the calls
// it makes, the calls made to each function, and every variable.  The records
// come from the readers (SNI_OWN, SNI_CHILD, SNI_VAR); the edit phase here adds
// those of assembler modules and of undefined variables, settles the call
// attributes that depend on the final symbol set, and names everything in one
// table of names.  The file has the $iop container's shape with its own magic
// and little-endian numbers; it is built in memory and written whole, so that
// a failing link leaves none.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "IO/io_o_mng.h"
#include "OB/ob_link.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/in_pro.h"
#include "OT/setup/in_devtb.h"
#include "OT/iop/in_sni.h"
#include "OT/iop/in_sni_pq.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_sni";

void internal(const char* code, unsigned long line, const char* reason, const char* name) {
    oc_internal(code, kSource, line, reason, name ? name : "");
}

// Tested with &, so either bit alone is enough for a symbol to count as gone.
const uint8_t kGone = 0x09;  // delete, optimization delete

// A definition needs a real section: index 0 is the undefined one, and a common symbol has no
// place of its own yet. Types up to 2 are the ELF kinds without type, object and function, so
// section and file symbols drop out.
bool defined(const OBSymbol* s) {
    uint8_t t = s->type();
    return (t <= 2 || t == STT_ENTRY_POINT) && s->m_sectionIndex != 0 && s->m_sectionIndex != SHN_COMMON;
}
bool undefined(const OBSymbol* s) { return s->type() <= 2 && s->m_sectionIndex == 0 && s->m_linkStatus == 0; }
bool isStatic(const OBSymbol* s) { return s->binding() == 0 && s->type() <= 2; }

const char* symbolName(CMPosition p) {
    const char* n = OBSymbolList::nameOf(p);
    return n ? n : "";
}

// persymp is untyped, and the attribute bits say what it points to. SYM_FUNCTION is looked at
// first and wins over SYM_VARIABLE, so one record is never taken for both kinds. The result can
// still be null when the bit is set but no record was made.
PFUNC_OPT* functionOf(const SYM_OPT* r) {
    return r && (r->sym_opt_attr & SYM_FUNCTION) ? static_cast<PFUNC_OPT*>(r->persymp) : nullptr;
}
PVARI_OPT* variableOf(const SYM_OPT* r) {
    return r && (r->sym_opt_attr & SYM_VARIABLE) && !(r->sym_opt_attr & SYM_FUNCTION)
               ? static_cast<PVARI_OPT*>(r->persymp)
               : nullptr;
}

// The symbols of the link, global ones first, then the local ones.
template <class F>
void forEachSymbol(const OTPassContext& cx, bool global, F f) {
    // Each call walks the whole list and passes on one half of it, so callers that want both
    // halves call twice. A return inside f only ends the work on that symbol. The next position is
    // read after f has run, so f must not remove the symbol it is given.
    const OBLinkModel* model = cx.tables.m_model;
    for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        OBSymbol* s = OBSymbolList::at(p);
        if (s && (s->binding() != 0) == global) f(p, s);
    }
}

// Swapping with an empty map gives the buckets back as well, which clear() need not do.
void freeHash(INReaderState& st) { std::unordered_map<std::string, uint32_t>().swap(st.m_sniNameOffsets); }

// Gives the offset of the module's file name in the table of names, or 0, the empty name, when the
// object file is unknown or not marked used. Before the edit phase has named the modules it gives
// 0 for used ones too.
uint32_t moduleOffsetOf(const INReaderState& st, CMPosition objFile) {
    for (const SNIModuleEntry& m : st.m_sniModules)
        if (m.used && m.objFile == objFile) return m.name;
    return 0;
}

uint32_t enter(INReaderState& st, const char* name) {
    uint8_t made = 0;
    return in_SNI_Make_SYMNAME_HASH_Entry(st, name, &made);
}

// Little-endian output through the four converters.
struct Out {
    std::vector<uint8_t> bytes;
    void put2(uint16_t v) {
        uint8_t b[2];
        // The converter takes the address of a pointer, which an array cannot supply, so a
        // separate cursor is passed and b still marks the start of the bytes to append.
        uint8_t* c = b;
        in_SNIPRO_UStoB2(&c, v);
        bytes.insert(bytes.end(), b, b + 2);
    }
    void put4(uint32_t v) {
        uint8_t b[4];
        uint8_t* c = b;
        in_SNIPRO_SLtoB4(&c, static_cast<int32_t>(v));
        bytes.insert(bytes.end(), b, b + 4);
    }
    void put1(uint8_t v) { bytes.push_back(v); }
    void fill(size_t n) { bytes.insert(bytes.end(), n, 0); }
    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
};

// A symbol that is linked to another has the address of that other one, and one step of the link
// is followed. Without a symbol the address is 0.
uint32_t addressOf(CMPosition p) {
    const OBSymbol* s = SYM_AT(p);
    if (!s) return 0;
    if (CMPosition d = s->m_link.get()) s = OBSymbolList::at(d);
    return s ? s->m_value : 0;
}
}  // namespace

// Returns where the name starts in the block and sets *made to 1 only when it was added now. With
// just the empty name in the block, "_main" gets offset 1 and takes six bytes with its terminator,
// so a following "_f1" gets 7, and "_main" asked for again gives 1. The error return of 0 reads as
// the empty name.
uint32_t in_SNI_Make_SYMNAME_HASH_Entry(INReaderState& st, const char* name, uint8_t* made) {
    if (!name || !made) {
        internal("8003", __LINE__, "Parameter Pointer is NULL!", "in_SNI_Make_SYMNAME_HASH_Entry");
        return 0;
    }
    *made = 0;
    // Each name once, found by the name itself: a hash of the names' byte
    // sums would put the names of a program's many functions (_f1 to _f9999)
    // in a few dozen chains.
    const uint32_t offset = static_cast<uint32_t>(st.m_sniNames.size());
    // One lookup both finds and reserves the entry. The leading zero byte of the block is not in
    // the map, so the first "" entered gets a byte and an offset of its own.
    auto [at, fresh] = st.m_sniNameOffsets.try_emplace(name, offset);
    if (!fresh) return at->second;
    const size_t length = std::strlen(name) + 1;
    st.m_sniNames.insert(st.m_sniNames.end(), name, name + length);
    // Kept beside the vector's own size as a second count. The output phase compares the two
    // before it writes the block, so code that appends names must move both.
    st.m_sniNamesEnd = std::max(st.m_sniNamesEnd, offset + static_cast<uint32_t>(length));
    *made = 1;
    return offset;
}

// Works in two stages for each defined symbol: first it settles whether an unclassified symbol is
// a function or a variable, then, if the stack option is given, it makes the SNI record that the
// readers did not make. Symbols linked to another one are left out.
void in_SNI_Asm_Edit_Control(const OTPassContext& cx) {
    bool stack = in_optionGiven(CD_CMD_STACK);
    for (bool global : {true, false}) {
        forEachSymbol(cx, global, [&](CMPosition p, OBSymbol* s) {
            if (!defined(s) || undefined(s) || s->m_link.get()) return;
            SYM_OPT* r = oc_findSymOpt(s);
            if (!r || !r->objfil_posp) return;
            const OBObjectFile* unit = OBObjectFileList::at(r->objfil_posp);
            if (!unit || unit->m_information.empty()) return;
            // A unit whose information the pass could not read has no module
            // record: there is nothing to tell of it, and the link goes on.
            const MDL_OPT* m = oc_getMdlOpt(unit);
            // Modules with OBJ_C set are passed over, so their symbols are neither classified nor
            // given records here.
            if (!m || (m->mdl_inf & OBJ_C)) return;
            SCT_SUB_OPT* sub = oc_getSymOpt_bySubPos(cx.tables, r->objfil_posp, s->m_piece.get(), s->m_value, 0,
                                                     "in_SNI_Asm_Edit_Control");
            if (!(r->sym_opt_attr & (SYM_VARIABLE | SYM_FUNCTION))) {
                // The top four bits of the section information hold its kind. A symbol in a
                // program piece becomes a function; in any other piece, or with no piece found, it
                // becomes a variable.
                if (sub && (sub->sub_opt_sctinf & 0xF000) == SCTINF_PROGRAM) {
                    if (!r->persymp && !(r->persymp = oc_make<PFUNC_OPT>())) return;
                    // All ones stands for a stack size that is not known; in_SNI_Add_RefChain
                    // treats the value the same way.
                    static_cast<PFUNC_OPT*>(r->persymp)->stacksize = 0xFFFFFFFFu;
                    // The bit is set only after the record exists, so a failed allocation leaves
                    // the symbol unclassified and not marked as a function without data.
                    r->sym_opt_attr |= SYM_FUNCTION;
                } else {
                    if (!r->persymp && !(r->persymp = oc_make<PVARI_OPT>())) return;
                    r->sym_opt_attr |= SYM_VARIABLE;
                }
            }
            // The classification above is wanted even without the stack option; only the records
            // below depend on it.
            if (!stack) return;
            if (PFUNC_OPT* f = functionOf(r)) {
                // A record that is already there is kept, so a function is not listed twice, and a
                // second run adds nothing for it.
                if (f->sni_own_p) return;
                SNI_OWN* own = in_Make_SNI_OWN(p, s, isStatic(s) ? 0x10 : 0);
                if (!own) return;
                own->sni_own_fil_pos_p = r->objfil_posp;
                in_Append_SNI_OWN(cx.reader, own);
                // The record is reached in two ways: the reader's list serves the walks, and this
                // pointer serves the lookup from a callee's symbol when calls are written.
                f->sni_own_p = own;
            } else if (PVARI_OPT* v = variableOf(r)) {
                if (v->sni_var_p) return;
                SNI_VAR* var = oc_make<SNI_VAR>();
                if (!var) return;
                var->sni_var_attribute = isStatic(s) ? SNI_VAR_STATIC : 0;
                var->sni_var_sym_pos_p = p;
                var->sni_var_fil_pos_p = r->objfil_posp;
                var->sni_var_sub_pos_p = sub ? sub->sub_opt_obobsub_posp : nullptr;
                in_Append_SNI_VAR(cx.reader, var);
                v->sni_var_p = var;
            }
        });
    }
}

// Turns call offsets counted from the start of the function into addresses: with the function at
// 0x1000, a call at 0x24 becomes 0x1024. It adds in place, so it must run exactly once, and only
// when the symbol values are final.
void in_SNI_Absolute_Call_Offsets(const OTPassContext& cx) {
    uint16_t machine = cx.globals.m_machine;
    // For these machine numbers the offsets stay as the readers left them.
    if (machine == 88 || machine == 117 || machine == 120) return;
    for (SNI_OWN* own = in_SNI_OWN_Head(cx.reader); own; own = own->sni_own_nextp) {
        oc_poll();
        const OBSymbol* s = own->sni_own_sym_pos_p ? OBSymbolList::at(own->sni_own_sym_pos_p) : nullptr;
        uint32_t start = s ? s->m_value : 0;
        for (SNI_CHILD* c = own->sni_own_child_p; c; c = c->sni_child_next_p) c->sni_child_call_offset += start;
    }
}

// Prepares everything the output phase needs, and the order matters: records for undefined
// variables come before names are entered, the module table before anything is marked used, and
// the marks before modules are named.
void in_SNI_All_Edit_Control(const OTPassContext& cx) {
    INReaderState& st = cx.reader;
    freeHash(st);
    // One zero byte is the empty name, which makes offset 0 usable as "no name" in every record.
    // The end count below has to start at 1 to match.
    st.m_sniNames.assign(1, 0);
    st.m_sniNamesEnd = 1;  // the empty name at 0
    st.m_sniNamesMade = true;
    const OBLinkModel* model = cx.tables.m_model;
    // Undefined variables that have optimizer information.
    forEachSymbol(cx, true, [&](CMPosition p, OBSymbol* s) {
        if (!undefined(s)) return;
        if (s->m_link.get()) {
            internal("8001", __LINE__, "Undefine variable symbol(SNI_VAR) Sym_Pos exist", symbolName(p));
            return;
        }
        SYM_OPT* r = oc_findSymOpt(s);
        // Undefined functions are not given a variable record.
        if (!r || (r->sym_opt_attr & SYM_FUNCTION)) return;
        if (!r->persymp) {
            if (!(r->persymp = oc_make<PVARI_OPT>())) return;
            r->sym_opt_attr |= SYM_VARIABLE;
        }
        PVARI_OPT* v = static_cast<PVARI_OPT*>(r->persymp);
        // An undefined variable must come here without a record, since this is the step that makes
        // it.
        if (v->sni_var_p) {
            internal("8037", __LINE__, "Undefine variable symbol(SNI_VAR) exist", symbolName(p));
            return;
        }
        SNI_VAR* var = oc_make<SNI_VAR>();
        if (!var) return;
        var->sni_var_attribute = SNI_VAR_UNDEFINED;
        var->sni_var_sym_pos_p = p;
        v->sni_var_p = var;
        in_Append_SNI_VAR(cx.reader, var);
    });
    // The call attributes that depend on the final symbols.
    for (bool global : {true, false}) {
        forEachSymbol(cx, global, [&](CMPosition p, OBSymbol* s) {
            // This tests all four low status bits, which is wider than kGone.
            if (!defined(s) || (s->m_status & 0x0F)) return;
            SYM_OPT* r = oc_findSymOpt(s);
            if (!r || !(r->sym_opt_attr & SYM_FUNCTION)) return;
            PFUNC_OPT* f = static_cast<PFUNC_OPT*>(r->persymp);
            if (!f) {
                internal("8027", __LINE__, "PFUNC_OPT Ptr NULL?", symbolName(p));
                return;
            }
            const SNI_OWN* own = static_cast<const SNI_OWN*>(f->sni_own_p);
            for (SNI_CHILD* c = own ? own->sni_own_child_p : nullptr; c; c = c->sni_child_next_p) {
                if (!c->sni_child_sym_pos_p) continue;
                const SYM_OPT* callee = oc_findSymOpt(OBSymbolList::at(c->sni_child_sym_pos_p));
                if (!callee) {
                    // 0x0C00 is the bits 0x0800 and 0x0400 together. A callee without optimizer
                    // information gets both, as does one without an object file; a CRT_SYM callee
                    // gets at least 0x0800.
                    c->sni_child_attribute |= 0x0C00;
                    continue;
                }
                if (callee->sym_opt_showinf & CRT_SYM) c->sni_child_attribute |= 0x0800;
                if (!callee->objfil_posp) c->sni_child_attribute |= 0x0C00;
            }
        });
    }
    // The module table, in the order of the object files.
    st.m_sniModules.clear();
    // Every object file gets an entry, at first unused and unnamed. Entries are only marked, not
    // removed, so the modules written keep the order of the link.
    for (CMPosition p = model->m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next)
        st.m_sniModules.push_back({0, p, OBObjectFileList::at(p)->m_module, 0});
    auto markUsed = [&](CMPosition objFile, CMPosition module) {
        for (SNIModuleEntry& m : st.m_sniModules)
            if (m.objFile == objFile && m.module == module) m.used = 1;
    };
    // The names.
    if (in_SNI_Is_PQ(cx)) in_SNI_Str_Edit_PQ(cx);
    // For PQ the head is replaced by null and this loop does nothing, as in_SNI_Str_Edit_PQ has
    // run instead. Variables, reference chains and modules below are handled in both cases.
    for (SNI_OWN* own = in_SNI_Is_PQ(cx) ? nullptr : in_SNI_OWN_Head(cx.reader); own; own = own->sni_own_nextp) {
        oc_poll();
        CMPosition p = own->sni_own_sym_pos_p;
        const OBSymbol* s = SYM_AT(p);
        if (!s) continue;
        const SYM_OPT* r = oc_findSymOpt(s);
        // A deleted function is still named when its rtos information is 1 and it is referenced.
        // The output phase keeps functions by the same test, so both must change together. Its
        // module is not marked here and its calls are not named.
        if (s->m_status & kGone) {
            if (own->sni_own_rtos_info == 1 && r && r->ref_cnt) own->sni_own_outp_nmidx = enter(st, symbolName(p));
            continue;
        }
        own->sni_own_outp_nmidx = enter(st, symbolName(p));
        markUsed(own->sni_own_fil_pos_p, s->m_module.get());
        own->sni_own_dcod_nmidx = 0;
        for (SNI_CHILD* c = own->sni_own_child_p; c; c = c->sni_child_next_p) {
            // A call without a symbol gets offset 0, the empty name.
            c->sni_child_outp_nmidx = c->sni_child_sym_pos_p ? enter(st, symbolName(c->sni_child_sym_pos_p)) : 0;
            c->sni_child_dcod_nmidx = 0;
        }
    }
    for (SNI_VAR* v = in_SNI_VAR_Head(cx.reader); v; v = v->sni_var_nextp) {
        oc_poll();
        const OBSymbol* s = SYM_AT(v->sni_var_sym_pos_p);
        if (!s || (s->m_status & kGone)) continue;
        v->sni_var_outp_nmidx = enter(st, symbolName(v->sni_var_sym_pos_p));
        // A variable without a piece or an object file does not by itself bring its module into
        // the file.
        if (s->m_piece.get() && v->sni_var_fil_pos_p) markUsed(v->sni_var_fil_pos_p, s->m_module.get());
    }
    for (SNI_REFCHAIN* e = cx.tables.m_refChainHead; e; e = e->next) {
        oc_poll();
        const OBSymbol* s = SYM_AT(e->symbol);
        if (!s) continue;
        e->name = enter(st, symbolName(e->symbol));
        const OBModule* module = OBModuleList::at(s->m_module.get());
        e->module = enter(st, module ? module->m_name.c_str() : "");
    }
    // Must follow every loop that marks modules, because only used entries get a name.
    for (SNIModuleEntry& m : st.m_sniModules) {
        if (!m.used) continue;
        const char* path = OBSymbolList::nameOfOffset(OBObjectFileList::at(m.objFile)->m_name);
        std::string base = path ? path : "";
        // Both kinds of separator are accepted, so "lib/src/a.obj" and "src\a.obj" both give
        // "a.obj". A path without a separator is kept whole.
        size_t cut = base.find_last_of("/\\");
        if (cut != std::string::npos) base = base.substr(cut + 1);
        m.name = enter(st, base.c_str());
    }
    // The time of the edit, as the C library's local time gives it.
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // Four digits for the year and two each for month, day, hour, minute and second make 14, plus
    // the terminator. Only the 14 digits are copied to the stamp.
    char text[15];
    strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    std::memcpy(st.m_sniStamp, text, 14);
}

// Builds the image block by block, appends the table that locates the blocks, and patches that
// table's offset into the header. The result is held for in_SNI_Write_File only at the very end,
// so each early return leaves no file to write. A successful run frees the names, so it needs a
// new edit phase before it can run again.
void in_SNI_All_Outp_Control(const OTPassContext& cx) {
    INReaderState& st = cx.reader;
    const OBLinkModel* model = cx.tables.m_model;
    const char* first = cd_outputCommand()->getFirstFileName();
    if (!model || !first || !st.m_sniNamesMade) return;
    Out out;
    out.bytes = {0x7F, 'S', 'N', 'I', 2, model->m_elfHeader.m_dataEncoding};
    // The size of one entry in the block table: two single bytes, a two-byte field and two
    // four-byte fields.
    out.put2(12);
    // Holds the place at byte 8 for the offset of the block table, which is not known until all
    // blocks are written.
    out.put4(0);
    // The number of entries in the block table.
    out.put4(6);
    out.bytes.insert(out.bytes.end(), st.m_sniStamp, st.m_sniStamp + 14);
    out.fill(6);
    // Slot i of both arrays belongs to kKinds[i]; slot 0 is the stamp block within the header.
    uint32_t at[6], size[6];
    // Modules.
    at[1] = out.size();
    for (const SNIModuleEntry& m : st.m_sniModules) {
        if (!m.used) continue;
        const OBObjectFile* unit = OBObjectFileList::at(m.objFile);
        const MDL_OPT* r = oc_getMdlOpt(unit);
        if (r) out.bytes.insert(out.bytes.end(), r->mdl_date, r->mdl_date + 14);
        else out.fill(14);
        out.fill(2);
        out.put4(m.name);
        out.put1(unit->m_cpuKind);
        out.put1(r ? r->mdl_cmpl_option : 0);
        out.fill(2);
    }
    size[1] = out.size() - at[1];
    // Functions with their calls, and the callee index.
    struct Call {
        uint32_t position, stack;
    };
    struct Callee {
        uint32_t name, module, address;
        std::vector<Call> calls;
    };
    // In the order the functions and calls first name them, each found by
    // its name and module, not by a walk of those found before.
    std::vector<Callee> callees;
    std::unordered_map<uint64_t, size_t> calleeAt;
    auto calleeOf = [&](uint32_t name, uint32_t module) -> Callee& {
        // The name offset fills the upper 32 bits and the module offset the lower: name 7 in
        // module 20 gives 0x0000000700000014. The mapped value is an index, which stays good when
        // the vector grows.
        auto [at, fresh] = calleeAt.try_emplace(uint64_t{name} << 32 | module, callees.size());
        if (fresh) callees.push_back({name, module, 0, {}});
        // The reference holds only until the next call, which may move the vector, so callers use
        // it at once.
        return callees[at->second];
    };
    at[2] = out.size();
    const bool pq = in_SNI_Is_PQ(cx);
    if (pq && !in_SNI_Write_Function_PQ(cx, out.bytes)) return;
    for (SNI_OWN* own = pq ? nullptr : in_SNI_OWN_Head(cx.reader); own; own = own->sni_own_nextp) {
        oc_poll();
        CMPosition p = own->sni_own_sym_pos_p;
        const OBSymbol* s = SYM_AT(p);
        if (!s) continue;
        const SYM_OPT* r = oc_findSymOpt(s);
        if ((s->m_status & kGone) && !(own->sni_own_rtos_info == 1 && r && r->ref_cnt)) continue;
        const char* wrong = !r                                ? "Target Function is not found sym_opt inf.(SNI_OWN)"
                            : !(r->sym_opt_attr & SYM_FUNCTION) ? "Target Function is sym_opt information(different).(SNI_OWN)"
                            : !r->persymp                      ? "Target Function is not found PFUNC_OPT inf.(SNI_OWN)"
                                                               : nullptr;
        if (wrong) {
            // A listed function that lacks its records stops the whole output, and no image is
            // held.
            internal("8038", __LINE__, wrong, symbolName(p));
            return;
        }
        const PFUNC_OPT* f = static_cast<const PFUNC_OPT*>(r->persymp);
        uint32_t module = moduleOffsetOf(st, own->sni_own_fil_pos_p);
        uint32_t address = addressOf(p);
        uint8_t attribute = own->sni_own_attribute;
        // Rtos information replaces the upper four bits and keeps the lower ones: 0x13 becomes
        // 0x83.
        if (own->sni_own_rtos_info == 1) attribute = static_cast<uint8_t>((attribute & 0x0F) | 0x80);
        // Bit 0x80 of the second attribute is set for language 3 and for functions without an
        // object file, and cleared for rtos functions without one. In the remaining case it stays
        // as it was.
        if (r->objfil_posp) {
            const OBObjectFile* unit = OBObjectFileList::at(r->objfil_posp);
            if (unit && unit->m_language == 3) own->sni_own_attribute2 |= 0x80;
        } else if (own->sni_own_rtos_info == 1) {
            own->sni_own_attribute2 &= 0x7F;
        } else {
            own->sni_own_attribute2 |= 0x80;
        }
        // The count stands before the calls in the file, so the chain is walked once just to
        // count. A function takes 32 bytes and each call 28, so one with three calls takes 116.
        uint32_t count = 0;
        for (const SNI_CHILD* c = own->sni_own_child_p; c; c = c->sni_child_next_p) ++count;
        out.put4(own->sni_own_outp_nmidx);
        out.put4(own->sni_own_dcod_nmidx);
        out.put4(module);
        out.put4(address);
        out.put4(f->stacksize);
        out.put4(s->m_size);
        out.put1(attribute);
        out.put1(own->sni_own_attribute2);
        // Puts the two flags in bits 12 and 11: with both at 1 the value is 3 * 2048, or 0x1800.
        out.put2(static_cast<uint16_t>((own->sni_own_rtos_info * 2 + own->sni_own_variable_prm_info) * 2048));
        out.put4(count);
        // Gives the function an entry in the callee index even when nothing calls it, and fills in
        // the address. Entries made only by calls keep address 0.
        calleeOf(own->sni_own_outp_nmidx, module).address = address;
        for (const SNI_CHILD* c = own->sni_own_child_p; c; c = c->sni_child_next_p) {
            uint16_t a = c->sni_child_attribute;
            uint16_t variable = 0;
            const SYM_OPT* co = c->sni_child_sym_pos_p ? oc_findSymOpt(OBSymbolList::at(c->sni_child_sym_pos_p)) : nullptr;
            const PFUNC_OPT* cf = functionOf(co);
            if (const SNI_OWN* callee = cf ? static_cast<const SNI_OWN*>(cf->sni_own_p) : nullptr) {
                const OBObjectFile* unit = co->objfil_posp ? OBObjectFileList::at(co->objfil_posp) : nullptr;
                // Decided here and not in the edit phase's bits: only a call with neither bit set
                // so far can get both.
                if ((a & 0x0C00) == 0 &&
                    ((!co->objfil_posp && callee->sni_own_rtos_info != 1) || (unit && unit->m_language == 3)))
                    a |= 0x0C00;
                // Comes after the test above because it overrides it: the upper six bits are
                // dropped and 0x8000 set, so 0x0C05 becomes 0x8005.
                if (callee->sni_own_rtos_info == 1) a = static_cast<uint16_t>((a & 0x03FF) | 0x8000);
                if (callee->sni_own_variable_prm_info == 1) variable = 0x8000;
            }
            uint32_t calleeModule = moduleOffsetOf(st, c->sni_child_fil_pos_p);
            const OBSymbol* cs = c->sni_child_sym_pos_p ? OBSymbolList::at(c->sni_child_sym_pos_p) : nullptr;
            out.put2(a);
            out.put2(variable);
            out.put4(c->sni_child_call_offset);
            out.put4(0);
            out.put4(cs ? cs->m_value : 0);
            out.put4(c->sni_child_outp_nmidx);
            out.put4(c->sni_child_dcod_nmidx);
            out.put4(calleeModule);
            // The same name and module pair as for the function's own record is needed here, so
            // that its address and its callers meet in one entry.
            calleeOf(c->sni_child_outp_nmidx, calleeModule)
                .calls.push_back({c->sni_child_call_offset, c->sni_child_call_stack_size});
        }
    }
    // Reference chain entries take the same 32-byte shape as functions, with a call count of 0, so
    // a reader can step through the block without telling them apart.
    for (const SNI_REFCHAIN* e = pq ? nullptr : cx.tables.m_refChainHead; e; e = e->next) {
        oc_poll();
        const OBSymbol* s = SYM_AT(e->symbol);
        if (!s) continue;
        uint32_t address = addressOf(e->symbol);
        out.put4(e->name);
        out.put4(0);
        out.put4(e->module);
        out.put4(address);
        out.put4(e->stacksize);
        out.put4(s->m_size);
        out.put1(0);
        out.put1(0x80);
        out.put2(0);
        out.put4(0);
        const SYM_OPT* r = oc_findSymOpt(s);
        // The index is keyed by the object file's module offset, as it is for calls, and not by
        // e->module, which names the symbol's module.
        calleeOf(e->name, moduleOffsetOf(st, r ? r->objfil_posp : nullptr)).address = address;
    }
    size[2] = out.size() - at[2];
    at[3] = out.size();
    if (pq) in_SNI_Write_CallList_PQ(cx, out.bytes);
    // For PQ both loops that fill the index were skipped, so it is empty and adds nothing to the
    // list written above.
    for (const Callee& c : callees) {
        out.put4(c.name);
        out.put4(c.module);
        out.put4(c.address);
        out.put4(static_cast<uint32_t>(c.calls.size()));
        for (const Call& k : c.calls) {
            out.put4(k.position);
            out.put4(k.stack);
        }
    }
    size[3] = out.size() - at[3];
    at[4] = out.size();
    for (const SNI_VAR* v = in_SNI_VAR_Head(cx.reader); v; v = v->sni_var_nextp) {
        oc_poll();
        const OBSymbol* s = SYM_AT(v->sni_var_sym_pos_p);
        // The same test as where variables are named, so each variable written has had its name
        // entered.
        if (!s || (s->m_status & kGone)) continue;
        const SYM_OPT* r = oc_findSymOpt(s);
        const char* wrong = !r                                  ? "Target Variable is not found sym_opt inf.(SNI_VAR)"
                            : !(r->sym_opt_attr & SYM_VARIABLE) ? "Target Variable is sym_opt information(different).(SNI_VAR)"
                            : !r->persymp                        ? "Target Variable is not found PVARI_OPT inf.(SNI_VAR)"
                                                                 : nullptr;
        if (wrong) {
            internal("8037", __LINE__, wrong, symbolName(v->sni_var_sym_pos_p));
            return;
        }
        out.put4(v->sni_var_outp_nmidx);
        out.put4(moduleOffsetOf(st, v->sni_var_fil_pos_p));
        out.put4(addressOf(v->sni_var_sym_pos_p));
        out.put4(0);
        out.put4(s->m_size);
        // Only the upper four bits go into the file.
        out.put1(static_cast<uint8_t>(v->sni_var_attribute & 0xF0));
        out.fill(3);
    }
    size[4] = out.size() - at[4];
    at[5] = out.size();
    // The name table is written whole and padded with empty names to a multiple
    // of four, in the file only: the block must hold exactly the names the
    // offsets handed out point into.
    if (st.m_sniNames.size() != st.m_sniNamesEnd) {
        // The names and chains are released on this failure too, and no image is held.
        in_Free_SNI_Names(st);
        in_SNI_Free_RefChains(cx.tables);
        internal("8040", __LINE__,
                 "The SNI-output string size and the string size in case of management are different.",
                 "in_SNI_All_Outp_Control");
        return;
    }
    out.bytes.insert(out.bytes.end(), st.m_sniNames.begin(), st.m_sniNames.end());
    while ((out.size() - at[5]) % 4) out.put1(0);
    // The recorded size includes the padding: ten bytes of names are stored as 12.
    size[5] = out.size() - at[5];
    at[0] = 16;
    size[0] = 20;
    static const uint8_t kKinds[6] = {0, 2, 80, 85, 66, 1};
    uint32_t table = out.size();
    for (int i = 0; i < 6; ++i) {
        out.put1(0xFF);
        out.put1(kKinds[i]);
        out.put2(0);
        out.put4(at[i]);
        out.put4(size[i]);
    }
    // The pointer is taken after the last append, since growth could move the bytes. It points at
    // the four bytes held free at offset 8.
    uint8_t* patch = out.bytes.data() + 8;
    in_SNIPRO_SLtoB4(&patch, static_cast<int32_t>(table));
    in_Free_SNI_Names(st);
    in_SNI_Free_RefChains(cx.tables);
    st.m_sniFileName = IOFile::ioMakeFileName(first, ".sni").c_str();
    st.m_sniFile = std::move(out.bytes);
    // Set last, once name and bytes are both in place.
    st.m_sniFileHeld = true;
}

uint32_t in_SNI_Enter_Name(INReaderState& reader, const char* name) { return enter(reader, name); }

// Only has an effect once the module table exists, and has to come before the edit phase names the
// modules; a module marked later would keep name offset 0.
void in_SNI_Ctr_Output_Check(INReaderState& reader, CMPosition objFile, CMPosition module) {
    for (SNIModuleEntry& m : reader.m_sniModules)
        if (m.objFile == objFile && m.module == module) m.used = 1;
}

uint32_t in_SNI_Module_Name(const INReaderState& reader, CMPosition objFile) { return moduleOffsetOf(reader, objFile); }

// Having nothing to write counts as success. The held mark is cleared before writing, so the image
// is tried once and a failed write is not repeated by another call.
bool in_SNI_Write_File(INReaderState& reader) {
    if (!reader.m_sniFileHeld) return true;
    reader.m_sniFileHeld = false;
    std::vector<uint8_t> bytes = std::move(reader.m_sniFile);
    return io_writeComplete(reader.m_sniFileName.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void in_Free_SNI_Names(INReaderState& reader) {
    freeHash(reader);
    reader.m_sniNames.clear();
    reader.m_sniNamesEnd = 0;
    // The entries hold offsets into the names block, so they go with it.
    reader.m_sniModules.clear();
    reader.m_sniNamesMade = false;
}

// Keeps one entry per symbol with the largest known stack size. Since the unknown value is also
// the largest number, it is tested apart: sizes given as unknown, 64, 32 and 128 leave the entry
// at unknown, 64, 64 and 128. Returns null only when memory for a new entry fails.
SNI_REFCHAIN* in_SNI_Add_RefChain(const OCLinkTables& tables, CMPosition symbol, uint32_t stacksize) {
    // References to the link's own head and tail, so assignments below change the list itself
    // although tables is const.
    SNI_REFCHAIN*& head = tables.m_refChainHead;
    SNI_REFCHAIN*& tail = tables.m_refChainTail;
    for (SNI_REFCHAIN* e = head; e; e = e->next) {
        if (e->symbol != symbol) continue;
        if (stacksize != 0xFFFFFFFFu && (e->stacksize == 0xFFFFFFFFu || stacksize > e->stacksize))
            e->stacksize = stacksize;
        return e;
    }
    SNI_REFCHAIN* e = oc_make<SNI_REFCHAIN>();
    if (!e) return nullptr;
    e->symbol = symbol;
    e->stacksize = stacksize;
    // Appending at the tail keeps the order of first mention. The next field is not set here, so
    // the walks rely on oc_make handing out cleared memory.
    if (tail) tail->next = e;
    else head = e;
    tail = e;
    return e;
}

const SNI_REFCHAIN* in_SNI_RefChain_Head(const OCLinkTables& tables) { return tables.m_refChainHead; }

void in_SNI_Free_RefChains(const OCLinkTables& tables) {
    SNI_REFCHAIN*& head = tables.m_refChainHead;
    while (head) {
        // Read before the entry is released, as it lives inside it. The loop leaves head null.
        SNI_REFCHAIN* next = head->next;
        std::free(head);
        head = next;
    }
    // Otherwise the next entry added would be linked onto one already freed.
    tables.m_refChainTail = nullptr;
}
