// The function-call block, second form (kind 0x55): function records of
// {u32 name, u32 unused, u32 stack size, u8 flags, u8 kind, u16 unused,
// u32 n} each followed by n call entries of {u16 call flags, u8 call kind,
// u8 unused, u32 call stack size, 8 unused bytes, u32 call offset, u32
// callee name}, big-endian, names in the string block.
#include "OT/iop/in_cainf_call2.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "CD/cd_table.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kFormat[] = "IOP: Illegal Function-Call Addition Information 2 :Format!";
const char kMissing[] = "IOP: Illegal Function-Call Addition Information 2 :Format!->Symbol Function Addition Not Exist!";
const char kGeneratedModule[] = "ravbind_generates";
const uint32_t kRecordSize = 20, kCallSize = 24;

PFUNC_OPT* functionOf(const SYM_OPT* r) { return r ? static_cast<PFUNC_OPT*>(r->persymp) : nullptr; }

const char* nameOf(const OBSymbol* s) {
    const char* n = s ? OBSymbolList::nameOf(&const_cast<OBSymbol*>(s)->m_links) : nullptr;
    return n ? n : "";
}

CMString text(const char* name, const char* what) {
    return CMString("IOP: Function-Call Addition Information 2 :") + name + what;
}

bool pqFamily(const OTPassContext& cx) { return cx.reader.m_cpuKind & 0x1000; }

struct Header {
    const uint8_t* start;
    uint32_t name, stackSize, calls;
    uint8_t flags, kind, variable;
};

Header readHeader(const uint8_t*& c) {
    Header h;
    h.start = c;
    h.name = in_IOP_Get4(&c);
    c += 4;
    h.stackSize = in_IOP_Get4(&c);
    h.flags = c[0];
    h.kind = c[1];
    c += 4;
    h.calls = in_IOP_Get4(&c);
    h.variable = h.flags & 0x08;
    return h;
}

// The owner entry of a function, made or brought up to date.
PQ_OWN* ownerOf(INReaderState& reader, SYM_OPT* o, CMPosition unit, CMPosition symbol, uint32_t stackSize,
                uint8_t flags, uint8_t kind, uint8_t variable) {
    auto* own = static_cast<PQ_OWN*>(o->pq_ownp);
    if (!own) {
        own = oc_PQ_Own_Add(reader, unit, symbol, stackSize, flags, kind, variable);
        o->pq_ownp = own;
        return own;
    }
    own->pq_own_fil_pos = unit;
    own->pq_own_sym_pos = symbol;
    own->pq_own_stack_size = stackSize;
    own->pq_own_flags = flags;
    if (own->pq_own_kind != 7) own->pq_own_kind = kind;
    own->pq_own_variable_prm = variable;
    return own;
}

// One call entry at the cursor (advanced past it); its callee, or null when
// it names none; -1 in result after the unit is forbidden or an error.
struct Call {
    uint16_t flags;
    uint8_t kind;
    uint32_t stackSize, offset;
    CMPosition callee;
    SYM_OPT* calleeOpt;
    int searchKind;
};

int readCall(const OTPassContext& cx, const OBObjectFile* unit, const char* name, const uint8_t*& c, bool redeclare,
             Call& call) {
    call = Call();
    call.flags = in_IOP_Get2(&c);
    call.kind = c[0];
    c += 2;
    call.stackSize = in_IOP_Get4(&c);
    c += 8;
    call.offset = in_IOP_Get4(&c);
    uint32_t calleeIndex = in_IOP_Get4(&c);
    if (calleeIndex == 0 || (call.flags & 0x8000)) return 0;
    const char* callee = in_stringAt(cx.reader, calleeIndex, kFormat);
    if (!callee) return -1;
    bool os = call.kind == 1;
    if (os) {
        if (!(call.callee = in_Make_OSCall_Symbol(cx, callee, call.kind))) {
            in_internal(cx.reader, "8109", __LINE__, text(callee, "):Can't make Symbol"), name);
            return -1;
        }
    } else {
        call.searchKind = (call.flags & 0x2000) ? 4 : (call.flags & 0x1000) ? 1 : 2;
        if (!(call.callee = in_findFunction(cx, unit, callee, call.searchKind))) return -1;
    }
    OBSymbol* cs = SYM_AT(call.callee);
    call.calleeOpt = oc_findSymOpt(cs);
    if (!call.calleeOpt && unit->m_optimizeKind == 0) {
        if (!(call.calleeOpt = in_makeSymOpt(cs))) return -1;
        bool isStatic = os || call.searchKind == 1;
        if (!redeclare) {
            call.calleeOpt->sym_opt_sizeinf |= SYM_FUNC;
            call.calleeOpt->sym_opt_attr |= SYM_FUNCTION;
        }
        if (isStatic) call.calleeOpt->sym_opt_attr |= SYM_STATIC;
        if (call.flags & 0x4000) call.calleeOpt->sym_opt_attr |= SYM_ADR_REF;
    }
    return 0;
}

// A callee of call kind 7 goes on the OS-parameter function list under the
// symbol whose function record describes it: the definition's for a reference.
bool addOSParam(INReaderState& reader, const Call& call) {
    if (call.kind != 7 || !call.callee) return true;
    CMPosition symbol = call.callee;
    if (CMPosition definition = SYM_AT(symbol)->m_link.get()) symbol = definition;
    auto* r = static_cast<OS_PARAM_FUNC*>(std::calloc(1, sizeof(OS_PARAM_FUNC)));
    if (!r) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    r->symbol = symbol;
    if (reader.m_osParamTail) reader.m_osParamTail->next = r;
    else reader.m_osParamHead = r;
    reader.m_osParamTail = r;
    return true;
}

// The PQ call entry of a call, on its owner's calls and its callee's callers.
bool pqCall(const OTPassContext& cx, PQ_OWN* owner, const Call& call) {
    CMPosition calleeUnit = call.kind == 1 ? nullptr : cx.reader.m_current;
    CMPosition callee = call.callee;
    SYM_OPT* co = call.calleeOpt;
    if (const OBSymbol* cs = callee ? SYM_AT(callee) : nullptr) {
        if (CMPosition definition = cs->m_link.get()) {
            callee = definition;
            co = oc_findSymOpt(SYM_AT(definition));
            calleeUnit = co ? co->objfil_posp : calleeUnit;
        }
    }
    PQ_CALL* entry = oc_PQ_Call_Add(cx.reader, owner, calleeUnit, callee, call.offset, call.stackSize,
                                    in_Sym_Call_Attr(call.flags, callee));
    if (!entry) return false;
    const OBSymbol* target = callee ? SYM_AT(callee) : nullptr;
    if (!co || !target || target->m_sectionIndex == 0) return true;
    // A callee described before keeps its owner entry as its record gave it.
    PQ_OWN* calleeOwner = static_cast<PQ_OWN*>(co->pq_ownp);
    if (!calleeOwner && !(calleeOwner = ownerOf(cx.reader, co, calleeUnit, callee, 0, 0, 0, 0))) return false;
    if (call.kind == 7) calleeOwner->pq_own_kind = 7;
    if (!calleeOwner->pq_own_callers.addTail(entry)) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    if (call.kind == 1) ++co->oscall_cnt;
    return true;
}
}  // namespace

CMPosition FcallFuncList::append(INReaderState& reader, FCALL_CALL* made, FCALL_CALL* received, CMPosition module,
                                 CMPosition symbol, uint32_t stackSize, uint8_t flags, uint8_t attribute2,
                                 uint8_t kind, uint8_t bit3, uint32_t word1, uint32_t word2, uint32_t word3) {
    FCALL_FUNC* node = new (std::nothrow) FCALL_FUNC();
    if (!node) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    node->pq_own_fil_pos = module;
    node->pq_own_sym_pos = symbol;
    node->pq_own_stack_size = stackSize;
    node->pq_own_work[0] = word1, node->pq_own_work[1] = word2, node->pq_own_work[2] = word3;
    if ((made && !node->pq_own_calls.addTail(made)) || (received && !node->pq_own_callers.addTail(received))) {
        node->pq_own_calls.removeAll();
        node->pq_own_callers.removeAll();
        delete node;
        return nullptr;
    }
    node->pq_own_flags = flags;
    node->pq_own_reserved = attribute2;
    node->pq_own_kind = kind;
    node->pq_own_variable_prm = bit3;
    CMPosition at = reader.m_pqLists->owners.addTail(node);
    if (!at) {
        node->pq_own_calls.removeAll();
        node->pq_own_callers.removeAll();
        delete node;
    }
    return at;
}

CMPosition FcallCallList::append(INReaderState& reader, FCALL_FUNC* caller, CMPosition module, CMPosition symbol,
                                 uint32_t offset, uint32_t stackSize, uint16_t attribute, uint32_t word1,
                                 uint32_t word2, uint32_t word3, uint32_t word4) {
    FCALL_CALL* call = new (std::nothrow) FCALL_CALL();
    if (!call) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    call->pq_call_fil_pos = module;
    call->pq_call_sym_pos = symbol;
    call->pq_call_stack_size = stackSize;
    call->pq_call_work[0] = word1, call->pq_call_work[1] = word2, call->pq_call_work[2] = word3;
    call->pq_call_owner = caller;
    call->pq_call_offset = offset;
    call->pq_call_attribute = attribute;
    call->pq_call_work2 = word4;
    CMPosition at = reader.m_pqLists->calls.addTail(call);
    if (!at) delete call;
    return at;
}

PQ_OWN* oc_PQ_Own_Add(INReaderState& reader, CMPosition unit, CMPosition symbol, uint32_t stackSize, uint8_t flags,
                      uint8_t kind, uint8_t variable) {
    CMPosition at = FcallFuncList::append(reader, nullptr, nullptr, unit, symbol, stackSize, flags, 0, kind, variable, 0, 0, 0);
    if (!at) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    return static_cast<PQ_OWN*>(at->m_data);
}

PQ_CALL* oc_PQ_Call_Add(INReaderState& reader, PQ_OWN* owner, CMPosition unit, CMPosition symbol, uint32_t offset,
                        uint32_t stackSize, uint16_t attribute) {
    CMPosition at = FcallCallList::append(reader, owner, unit, symbol, offset, stackSize, attribute, 0, 0, 0, 0);
    if (!at) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    auto* call = static_cast<PQ_CALL*>(at->m_data);
    if (owner && !owner->pq_own_calls.addTail(call)) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    return call;
}

const CMPoolList& oc_PQ_Owners(const INReaderState& reader) { return reader.m_pqLists->owners; }
const CMPoolList& oc_PQ_Calls(const INReaderState& reader) { return reader.m_pqLists->calls; }

void in_Free_Call_Information_Lists(INReaderState& reader) {
    CMPoolList& owners = reader.m_pqLists->owners;
    CMPoolList& calls = reader.m_pqLists->calls;
    for (CMPosition p = owners.getHeadPosition(); p; p = p->m_next) {
        auto* own = static_cast<PQ_OWN*>(p->m_data);
        own->pq_own_calls.removeAll();
        own->pq_own_callers.removeAll();
        delete own;
    }
    owners.removeAll();
    for (CMPosition p = calls.getHeadPosition(); p; p = p->m_next) delete static_cast<PQ_CALL*>(p->m_data);
    calls.removeAll();
}

void oc_PQ_Free_Lists(INReaderState& reader) {
    in_Free_Call_Information_Lists(reader);
    in_Free_Kind7_List(reader);
    in_Free_OSParam_List(reader);
    reader.m_osModule = nullptr;
}

SNI_KIND7* in_Kind7_Children(const INReaderState& reader) { return reader.m_kind7Head; }

void in_Free_Kind7_List(INReaderState& reader) {
    // The children themselves belong to their SNI_OWN.
    while (SNI_KIND7* k = reader.m_kind7Head) {
        reader.m_kind7Head = k->next;
        std::free(k);
    }
    reader.m_kind7Tail = nullptr;
}


void in_Free_OSParam_List(INReaderState& reader) {
    while (OS_PARAM_FUNC* r = reader.m_osParamHead) {
        reader.m_osParamHead = r->next;
        std::free(r);
    }
    reader.m_osParamTail = nullptr;
}

CMPosition in_Make_OSCall_Symbol(const OTPassContext& cx, const char* name, uint8_t callKind) {
    if (callKind != 1 || !name || !*name) return nullptr;
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return nullptr;
    CMPosition& osModule = cx.reader.m_osModule;
    if (!osModule) {
        if (CMPosition existing = model->m_modules.findName(kGeneratedModule)) {
            // The linker's own module of the name serves; an input's is a conflict.
            for (CMPosition p = model->m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next)
                if (OBObjectFileList::at(p)->m_module == existing) {
                    CMMessage::instance().putMessage(3203);
                    return nullptr;
                }
            osModule = existing;
        } else if (!(osModule = model->m_modules.addLinkModule(kGeneratedModule, false))) {
            return nullptr;
        }
    }
    OBModule* module = OBModuleList::at(osModule);
    if (!module) return nullptr;
    // The module's symbols follow one another from its first.
    CMPosition last = nullptr;
    uint32_t left = module->m_symbolCount;
    for (CMPosition p = module->m_firstSymbol; p && left; p = p->m_next, --left) {
        oc_poll();
        const OBSymbol* s = OBSymbolList::at(p);
        if (!s || s->m_module.get() != osModule) break;
        const char* n = OBSymbolList::nameOf(&const_cast<OBSymbol*>(s)->m_links);
        if (n && std::strcmp(n, name) == 0) return p;
        last = p;
    }
    CMPosition made = model->m_symbols.insertBeforeSymbol(last, name, 0x02, osModule, nullptr, last != nullptr);
    if (!made) return nullptr;
    if (!module->m_firstSymbol) module->m_firstSymbol = made;
    ++module->m_symbolCount;
    OBSymbol* s = SYM_AT(made);
    s->m_sectionIndex = 0xFFF1;
    s->m_status |= 4;
    SNI_OWN* own = in_Make_SNI_OWN(made, s, 0x10);
    SYM_OPT* o = in_makeSymOpt(s);
    PFUNC_OPT* f = in_makeFunctionRecord();
    if (!own || !o || !f) {
        std::free(own);
        oc_freePerSymRecord(f);
        return nullptr;
    }
    own->sni_own_rtos_info = 1;
    in_Append_SNI_OWN(cx.reader, own);
    // The block gives a service no stack size: it counts as using none.
    f->stacksize = 0;
    f->stack_flags = 0x0001;
    f->sni_own_p = own;
    o->persymp = f;
    o->sym_opt_forbid = SYM_ALL_FORBID;
    o->sym_opt_sizeinf |= SYM_FUNC;
    o->sym_opt_attr |= SYM_FUNCTION | SYM_STATIC;
    o->oscall_cnt = 0;
    return made;
}

int in_FunctionCall2_Redeclare(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t* record) {
    (void)start;
    INReaderState& st = cx.reader;
    const uint8_t* c = record;
    Header h = readHeader(c);
    uint8_t flags = static_cast<uint8_t>(h.flags & ~0x0Cu);
    const char* function = in_stringAt(cx.reader, h.name, kFormat);
    if (!function) return -1;
    int kind = (flags & 0x10) ? 1 : 2;
    CMPosition p = in_findFunction(cx, unit, function, kind);
    if (!p) return -1;
    OBSymbol* s = SYM_AT(p);
    SYM_OPT* o = oc_findSymOpt(s);
    if (!o) {
        if (unit->m_optimizeKind == 1) {
            in_internal(cx.reader, "8019", __LINE__, kMissing, name);
            return -1;
        }
        if (!(o = in_makeSymOpt(s))) return -1;
        if (kind == 1) o->sym_opt_attr |= SYM_STATIC;
    }
    o->objfil_posp = st.m_current;
    PQ_OWN* own = ownerOf(st, o, st.m_current, p, h.stackSize, flags, h.kind, h.variable);
    if (!own) return -1;
    for (uint32_t i = 0; i < h.calls; ++i) {
        oc_poll();
        Call call;
        if (readCall(cx, unit, name, c, true, call) != 0) return -1;
        if (!pqCall(cx, own, call)) return -1;
    }
    return 0;
}

int in_Cmplinfv5_FunctionCall2Dev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                  const uint8_t*) {
    INReaderState& st = cx.reader;
    INBlockLocation b = in_blockLocation(cx.reader, IOP_FUNCTION_CALL2);
    if (b.m_size) in_dumpBlock("in_Cmplinfv5_FunctionCall2Dev", start, b);
    const bool stack = in_optionGiven(CD_CMD_STACK);
    const bool pq = pqFamily(cx);
    const bool level1 = unit->m_optimizeKind == 1;
    const uint8_t* c = start + b.m_offset;
    const uint8_t* end = c + b.m_size;
    while (c < end) {
        oc_poll();
        if (!in_IOP_Fits(c, end, kRecordSize)) break;
        Header h = readHeader(c);
        if (!in_IOP_Fits(c, end, uint64_t{kCallSize} * h.calls)) break;
        if (h.flags & 0x04) {
            if (pq && stack && in_FunctionCall2_Redeclare(cx, unit, name, start, h.start) != 0) return -1;
            c += uint64_t{kCallSize} * h.calls;
            continue;
        }
        uint8_t flags = static_cast<uint8_t>(h.flags & ~0x08u);
        const char* function = in_stringAt(cx.reader, h.name, kFormat);
        if (!function) return -1;
        if (h.kind == 1) {
            in_internal(cx.reader, "8110", __LINE__, text(function, "):OSCall function"), name);
            return -1;
        }
        int kind = (flags & 0x10) ? 1 : 2;
        CMPosition p = in_findFunction(cx, unit, function, kind);
        if (!p) return -1;
        OBSymbol* s = SYM_AT(p);
        SYM_OPT* o = oc_findSymOpt(s);
        if (!o) {
            if (level1) {
                in_internal(cx.reader, "8019", __LINE__, kMissing, name);
                return -1;
            }
            if (!(o = in_makeSymOpt(s))) return -1;
            o->sym_opt_sizeinf |= SYM_FUNC;
            o->sym_opt_attr |= SYM_FUNCTION | (kind == 1 ? SYM_STATIC : 0);
            o->objfil_posp = st.m_current;
        }
        if (flags & 0x40) o->sym_opt_attr |= SYM_ADR_REF;
        if (flags & 0x20) o->sym_opt_attr |= SYM_INTRUPT;
        if (flags & 0x01) o->sym_opt_attr2 |= SYM_STACK_CHG;
        if (st.m_language == 1 || st.m_language == 2) o->sym_opt_inf |= SYMINF_OBJ_C;
        if (!o->persymp) {
            if (level1) {
                in_internal(cx.reader, "8019", __LINE__, kMissing, name);
                return -1;
            }
            if (!(o->persymp = in_makeFunctionRecord())) return -1;
            o->sym_opt_attr |= SYM_FUNCTION;
        }
        PFUNC_OPT* f = functionOf(o);
        if ((f->stack_flags & 0x0002) && !(f->stack_flags & 0x0004) && f->stacksize != h.stackSize && stack) {
            CMMessage::instance().putMessage(103, nameOf(s));
            f->stack_flags |= 0x0004;
        }
        f->stack_flags |= 0x0001;
        f->stacksize = h.stackSize;
        PQ_OWN* pqOwn = nullptr;
        SNI_OWN* own = nullptr;
        SNI_CHILD* last = nullptr;
        if (stack && pq) {
            if (!(pqOwn = ownerOf(st, o, st.m_current, p, h.stackSize, flags, h.kind, h.variable))) return -1;
        } else if (stack) {
            if (!(own = in_Make_SNI_OWN(p, s, flags))) {
                in_internal(cx.reader, "8111", __LINE__, text(function, "):Can't make SNI_OWN"), name);
                return -1;
            }
            own->sni_own_rtos_info = h.kind;
            own->sni_own_variable_prm_info = h.variable;
            in_Append_SNI_OWN(cx.reader, own);
            f->sni_own_p = own;
        }
        for (uint32_t i = 0; i < h.calls; ++i) {
            oc_poll();
            Call call;
            if (readCall(cx, unit, name, c, false, call) != 0) return -1;
            if (stack && !addOSParam(cx.reader, call)) return -1;
            if (pqOwn && !pqCall(cx, pqOwn, call)) return -1;
            if (!own) continue;
            SNI_CHILD* child = in_Make_SNI_CHILD(cx, o->objfil_posp, s, call.callee, call.flags, call.offset);
            if (!child) {
                in_internal(cx.reader, "8112", __LINE__,
                            text(call.callee ? nameOf(SYM_AT(call.callee)) : "", "):Can't make SNI_CHILD"), name);
                return -1;
            }
            child->sni_child_call_stack_size = call.stackSize;
            if (call.kind == 1 && call.calleeOpt) ++call.calleeOpt->oscall_cnt;
            if (last) last->sni_child_next_p = child;
            else own->sni_own_child_p = child;
            last = child;
            if (call.kind == 7) {
                auto* k = static_cast<SNI_KIND7*>(std::calloc(1, sizeof(SNI_KIND7)));
                if (!k) {
                    CMMessage::instance().putMessage(3320);
                    return -1;
                }
                k->child = child;
                if (st.m_kind7Tail) st.m_kind7Tail->next = k;
                else st.m_kind7Head = k;
                st.m_kind7Tail = k;
            }
        }
        if (own) {
            if (SNI_CHILD* pending = in_Take_Pending_Children(cx.reader, o)) {
                if (last) last->sni_child_next_p = pending;
                else own->sni_own_child_p = pending;
            }
        }
    }
    if (c != end) {
        in_internal(cx.reader, "8009", __LINE__, kFormat, name);
        return -1;
    }
    return 0;
}
