// The register pass's call graph.  The walk starts at every function in turn
// and keeps the current call path in a fixed table of 512 entries: a path
// that comes back to a function on it is a recursion, whose functions the
// pass leaves alone; a path that fills the table ends the walk, and the pass
// does not run (message 1401).  The functions outside a recursion get a call
// level (a leaf 1, every other one more than its highest callee), so that the
// pass sees callees before their callers.
#include "OT/register/in_devtb_regsave.h"

#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_records_function.h"
#include "OT/iop/in_cainf_regsave.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_devtb";
constexpr uint32_t kBuckets = 1021;
constexpr uint32_t kDepth = 512;
}  // namespace

// The run's state: the hash, the ordinals it is keyed by, the call path.
struct INRegisterWalk {
    INRegisterWalk() = default;
    INRegisterWalk(const INRegisterWalk&) = delete;
    INRegisterWalk& operator=(const INRegisterWalk&) = delete;
    ~INRegisterWalk() { std::free(stack); }

    REGSAVE_INF* bucket[kBuckets] = {};
    std::unordered_map<CMPosition, uint32_t> ordinals;
    CMPosition* stack = nullptr;
    uint32_t depth = 0;
    CMPosition root = nullptr;
    REGSAVE_INF* list = nullptr;
};

namespace {
SYM_OPT* optOf(CMPosition symbol) { return symbol ? oc_findSymOpt(SYM_AT(symbol)) : nullptr; }

void fathAsm(CMPosition symbol) {
    if (SYM_OPT* o = optOf(symbol)) o->sym_opt_attr |= SYM_FATH_ASM;
}
}  // namespace

uint16_t in_isDeleteSymbol(const OBSymbol* s) { return s && (s->m_status & 0x01) ? 1 : 0; }
uint16_t in_isDeletedSymbol(const OBSymbol* s) { return s && ((s->m_status & 0x08) || in_isDeleteSymbol(s)) ? 1 : 0; }

REGOUT_INF* in_RegOut_Head(const OCLinkTables& tables) { return tables.m_registerOut; }

void in_Free_RegOut_List(const OCLinkTables& tables) {
    REGOUT_INF*& out = tables.m_registerOut;
    while (out) {
        REGOUT_INF* next = out->next;
        for (REGCALLER_INF* c = out->callers; c;) {
            REGCALLER_INF* n = c->next;
            std::free(c);
            c = n;
        }
        std::free(out);
        out = next;
    }
}

uint32_t in_INREG_HASHING(const INRegisterWalk& walk, CMPosition symbol) {
    if (!symbol) {
        oc_internal("8001", kSource, __LINE__, "[Symbol Position is NULL]", "in_INREG_HASHING");
        return 0;
    }
    auto it = walk.ordinals.find(symbol);
    return it == walk.ordinals.end() ? 0 : it->second % kBuckets;
}

void in_INREG_Make_Hash(const OTPassContext& cx, INRegisterWalk& w, REGSAVE_INF* list) {
    for (REGSAVE_INF*& b : w.bucket) b = nullptr;
    w.ordinals.clear();
    uint32_t n = 0;
    for (CMPosition p = cx.tables.m_model->m_symbols.getList().getHeadPosition(); p; p = p->m_next, ++n) {
        oc_poll();
        w.ordinals.emplace(p, n);
    }
    for (REGSAVE_INF* r = list; r; r = r->next) {
        oc_poll();
        REGSAVE_INF*& head = w.bucket[in_INREG_HASHING(w, r->symbol)];
        r->bucket_next = head;
        head = r;
    }
}

REGSAVE_INF* in_INREG_Search(const INRegisterWalk& walk, CMPosition symbol) {
    if (!symbol) return nullptr;
    for (REGSAVE_INF* r = walk.bucket[in_INREG_HASHING(walk, symbol)]; r; r = r->bucket_next) {
        oc_poll();
        if (r->symbol == symbol) return r;
    }
    return nullptr;
}

REGOUT_INF* in_Search_RegOut(const OCLinkTables& tables, CMPosition symbol) {
    for (REGOUT_INF* o = tables.m_registerOut; o; o = o->next) {
        oc_poll();
        if (o->symbol == symbol) return o;
    }
    return nullptr;
}

void in_Mark_Callees_FathAsm(const REGSAVE_INF* record) {
    for (const CALL_REGINF* c = record ? record->calltopp : nullptr; c; c = c->next) {
        oc_poll();
        fathAsm(c->callee);
    }
}

void in_Mark_Recursion(CMPosition symbol) {
    SYM_OPT* o = optOf(symbol);
    if (!o || !(o->sym_opt_attr & SYM_FUNCTION)) return;
    const auto* f = static_cast<const PFUNC_OPT*>(o->persymp);
    if (f && f->recurinftopp) o->sym_opt_attr |= SYM_TAIL_REC;
}

void in_Mark_Cycle_Range(const INRegisterWalk& walk, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) {
        if (REGSAVE_INF* r = in_INREG_Search(walk, walk.stack[i])) {
            r->in_cycle = 1;
            r->visited = 1;
        }
    }
}

uint16_t in_Check_Call_Cycle(const OTPassContext& cx, INRegisterWalk& w, int inclusive) {
    if (w.depth >= kDepth) {
        cx.globals.m_callNestFlag = 0;
        return 1;
    }
    uint32_t n = inclusive ? w.depth + 1 : w.depth;
    uint16_t result = 0;
    for (uint32_t i = 0; i < n; ++i) {
        oc_poll();
        if (REGSAVE_INF* r = in_INREG_Search(w, w.stack[i])) r->visited = 1;
        for (uint32_t j = i + 1; j < n; ++j)
            if (w.stack[j] == w.stack[i]) {
                in_Mark_Cycle_Range(w, i + 1, j);
                result = 1;
                i = j;
                break;
            }
    }
    for (uint32_t k = 0; k < n; ++k)
        if (w.stack[k] == w.root) {
            in_Mark_Cycle_Range(w, 0, k);
            result = 1;
            break;
        }
    return result;
}

uint16_t in_reg_loopchk2(const OTPassContext& cx, INRegisterWalk& w, CMPosition x, CMPosition p) {
    if (x == p) {
        in_Mark_Recursion(p);
        return 0;
    }
    REGSAVE_INF* r = in_INREG_Search(w, x);
    if (!r) return 0;
    if (const SYM_OPT* po = optOf(p); po && (po->sym_opt_attr & (SYM_ADR_REF | SYM_TAIL_REC))) fathAsm(x);
    if (!r->calltopp) return r->in_cycle == 1 ? 1 : 0;
    for (CALL_REGINF* c = r->calltopp; c; c = c->next) {
        oc_poll();
        CMPosition y = c->callee;
        if (y == p) {
            r->in_cycle = 1;
            in_Mark_Callees_FathAsm(r);
            return 1;
        }
        if (y == x) in_Mark_Recursion(x);
        uint16_t cycle = in_Check_Call_Cycle(cx, w, 0);
        if (cx.globals.m_callNestFlag == 0) return 1;
        if (cycle == 1) {
            REGSAVE_INF* top = in_INREG_Search(w, w.stack[w.depth - 1]);
            in_Mark_Callees_FathAsm(top);
            return top ? top->in_cycle : 0;
        }
        w.stack[w.depth] = y;
        REGSAVE_INF* ry = in_INREG_Search(w, y);
        if (!ry) continue;
        if (ry->visited) {
            in_Check_Call_Cycle(cx, w, 1);
            if (ry->in_cycle == 1) return 1;
            continue;
        }
        ++w.depth;
        in_reg_loopchk2(cx, w, y, x);
        --w.depth;
        if (cx.globals.m_callNestFlag == 0) return 1;
        if (r->in_cycle == 1) {
            in_Mark_Callees_FathAsm(r);
            return 1;
        }
    }
    return 0;
}

REGSAVE_INF* in_reg_loopchk1(const OTPassContext& cx, INRegisterWalk& w, REGSAVE_INF* list) {
    const bool kx = (cx.globals.m_cpuMode & 0x60) != 0;
    w.depth = 0;
    for (REGSAVE_INF* f = list; f; f = f->next) {
        oc_poll();
        SYM_OPT* o = optOf(f->symbol);
        if (o && o->objfil_posp) {
            const MDL_OPT* m = oc_getMdlOpt(OBF_AT(o->objfil_posp));
            if (m && !(m->mdl_inf & MDL_IOPINC)) in_Mark_Callees_FathAsm(f);
            if (m && (m->mdl_register_flag & 0x80)) o->sym_opt_forbid |= SYM_REG_FORBID;
            if (o->sym_opt_attr & SYM_INTRUPT) in_Mark_Callees_FathAsm(f);
            if (o->sym_opt_attr & SYM_INFINITY_LOOP) in_Mark_Callees_FathAsm(f);
            if (kx && (o->sym_opt_attr2 & SYM_NO_REGALOC)) in_Mark_Callees_FathAsm(f);
            if ((o->sym_opt_register & 0x03) || (o->sym_opt_attr & (SYM_PRG_SAVE | SYM_PRG_NONSAVE)))
                o->sym_opt_forbid |= SYM_REG_FORBID;
            if (o->sym_opt_forbid & SYM_REG_FORBID) in_Mark_Callees_FathAsm(f);
            if (o->sym_opt_attr & SYM_OWN_RGPAR3)
                for (const CALL_REGINF* c = f->calltopp; c; c = c->next)
                    if (SYM_OPT* co = optOf(c->callee)) co->sym_opt_attr2 |= 0x0020;
        }
        w.root = f->symbol;
        for (const CALL_REGINF* c = f->calltopp; c; c = c->next) {
            oc_poll();
            const SYM_OPT* co = optOf(c->callee);
            if (o && co && (co->sym_opt_attr & SYM_OWN_RGPAR3)) o->sym_opt_attr |= SYM_SON_RGPAR3;
            w.stack[w.depth++] = c->callee;
            uint16_t r = in_reg_loopchk2(cx, w, c->callee, f->symbol);
            --w.depth;
            if (cx.globals.m_callNestFlag == 0) return list;
            if (r == 1) {
                f->in_cycle = 1;
                in_Mark_Callees_FathAsm(f);
            }
        }
    }
    return list;
}

REGSAVE_INF* in_Set_Call_Levels(const INRegisterWalk& walk, REGSAVE_INF* list) {
    // Every pass settles at least one more function unless the walk left a
    // recursion unmarked; the bound keeps such a graph from looping.
    uint32_t records = 0;
    for (REGSAVE_INF* r = list; r; r = r->next) ++records;
    uint32_t passes = 0;
    for (bool changed = true; changed && passes <= records + 1; ++passes) {
        changed = false;
        for (REGSAVE_INF* s = list; s; s = s->next) {
            oc_poll();
            if (s->in_cycle) continue;
            for (const CALL_REGINF* c = s->calltopp; c; c = c->next) {
                REGSAVE_INF* cr = in_INREG_Search(walk, c->callee);
                if (cr && cr->in_cycle == 0 && cr->level == 0 && c->callee != s->symbol) {
                    changed = true;
                    break;
                }
                if (cr && cr->in_cycle == 0) {
                    if (s->level > cr->level) continue;
                    if (c->callee == s->symbol) {
                        if (s->level == 0) {
                            s->level = 1;
                            changed = true;
                        }
                    } else {
                        s->level = cr->level + 1;
                        changed = true;
                    }
                } else if (cr) {
                    if (s->level == 0) s->level = 1;
                } else if (s->level == 0) {
                    s->level = 1;
                    changed = true;
                }
            }
            // A function that calls nothing with a record is a leaf.
            if (!s->calltopp && s->level == 0) {
                s->level = 1;
                changed = true;
            }
        }
    }
    return list;
}

void in_Make_Caller_Lists(const OCLinkTables& tables, REGSAVE_INF* list) {
    // The calls of every callee, in the order a walk of the records and of
    // each record's calls meets them, and the first output record of every
    // function: looked up, not walked for, once per output record and call,
    // so that the lists take time with the calls, not with their square.
    std::unordered_map<CMPosition, std::vector<std::pair<const REGSAVE_INF*, const CALL_REGINF*>>> callsOf;
    for (const REGSAVE_INF* s = list; s; s = s->next) {
        oc_poll();
        if (s->in_cycle == 1) continue;
        for (const CALL_REGINF* c = s->calltopp; c; c = c->next) callsOf[c->callee].emplace_back(s, c);
    }
    std::unordered_map<CMPosition, REGOUT_INF*> outOf;
    for (REGOUT_INF* o = tables.m_registerOut; o; o = o->next) outOf.emplace(o->symbol, o);
    for (REGOUT_INF* t = tables.m_registerOut; t; t = t->next) {
        SYM_OPT* to = optOf(t->symbol);
        bool called = false;
        auto calls = callsOf.find(t->symbol);
        REGCALLER_INF** link = &t->callers;
        while (*link) link = &(*link)->next;
        for (size_t k = 0; calls != callsOf.end() && k < calls->second.size(); ++k) {
            oc_poll();
            const REGSAVE_INF* s = calls->second[k].first;
            const CALL_REGINF* c = calls->second[k].second;
            called = true;
            auto* e = oc_make<REGCALLER_INF>();
            if (!e) return;
            e->caller = s->symbol;
            auto out = outOf.find(s->symbol);
            e->caller_out = out == outOf.end() ? nullptr : out->second;
            *link = e;
            link = &e->next;
            if (!e->caller_out) continue;
            if (!in_isDeletedSymbol(SYM_AT(t->symbol))) {
                e->call_words[0] = c->reg1;
                e->call_words[1] = c->reg2;
            }
            SYM_OPT* so = optOf(s->symbol);
            if (!so) {
                if (to) to->sym_opt_attr |= SYM_FATH_ASM;
                continue;
            }
            if ((so->sym_opt_attr & SYM_TAIL_REC) && to) to->sym_opt_attr |= SYM_FATH_ASM;
            if (so->sym_opt_register & 0x03) {
                if (to) to->sym_opt_attr |= SYM_FATH_ASM;
                so->sym_opt_forbid |= SYM_REG_FORBID;
            }
        }
        // Reached only from code the pass does not see.
        if (!called && to) to->sym_opt_attr |= SYM_FATH_ASM;
    }
}

void in_Check_Fsymbol_Calls(const OCLinkTables& tables) {
    for (REGOUT_INF* t = tables.m_registerOut; t; t = t->next) {
        SYM_OPT* to = optOf(t->symbol);
        if (!to) continue;
        for (const REGCALLER_INF* c = t->callers; c; c = c->next) {
            const SYM_OPT* co = optOf(c->caller);
            if ((co && co->fsymbol == 0 && to->fsymbol == 1) || ((!co || co->fsymbol != 0) && to->fsymbol == 0))
                to->sym_opt_attr |= SYM_FATH_ASM;
        }
    }
}

REGOUT_INF* in_RegSave_Control(const OTPassContext& cx, REGSAVE_INF* list) {
    const OCLinkTables& tables = cx.tables;
    in_Free_RegOut_List(tables);
    INRegisterWalk walk;
    in_INREG_Make_Hash(cx, walk, list);
    walk.stack = static_cast<CMPosition*>(oc_maketbl(sizeof(CMPosition) * (kDepth + 1), 1));
    if (!walk.stack) return nullptr;
    cx.globals.m_callNestFlag = 1;
    in_reg_loopchk1(cx, walk, list);
    if (cx.globals.m_callNestFlag == 0) {
        in_Free_RegSave_List(cx.reader);
        return nullptr;
    }
    in_Set_Call_Levels(walk, list);
    REGOUT_INF** tail = &tables.m_registerOut;
    for (uint32_t level = 1;; ++level) {
        bool made = false;
        for (REGSAVE_INF* r = list; r; r = r->next) {
            oc_poll();
            if (r->in_cycle != 0 || r->level != level) continue;
            auto* o = oc_make<REGOUT_INF>();
            if (!o) return nullptr;
            o->symbol = r->symbol;
            o->regs[0] = r->save_regs[0];
            o->regs[1] = r->save_regs[1];
            o->regs[2] = r->recover_regs[0];
            o->regs[3] = r->recover_regs[1];
            *tail = o;
            tail = &o->next;
            made = true;
        }
        if (!made && level >= 2) break;
    }
    in_Make_Caller_Lists(tables, list);
    in_Check_Fsymbol_Calls(tables);
    in_Free_RegSave_List(cx.reader);
    return tables.m_registerOut;
}
