/*
 * The per-function part of the statistics report: for every function and
 * pass in which its data flow ran, its Objects and the call references and
 * dummy references of its scopes; and in the post-pass the variables and
 * references of each function scope, added to the run totals.
 */
#include <cstdio>
#include <string>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_report.h"
#include "IP_DFLOW/ipd_summary.h"
#include "Option/kx_option.h"
#include "platform/mbcs.h"

namespace {

// Collects the per-function figures of the report and writes them as one block. The set-up call
// zeroes four scope records and counts the Objects; each scope event then adds its call references
// to one of the records through record(), and IPD_Report_Function counts the Objects again and
// prints everything. The records are shared state of the whole file, so the set-up call has to
// come first for each function. IPD_Report_Scope_Variables does not use them: it walks the Objects
// of a single-scope function, classes their references and adds the sums to IPD_Report_Totals.
[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_report", line, 1, text, nullptr); }

/* D, K, U, DU, KU */
struct Classes {
    // The index is the result of class_of, and print_classes labels the slots in the same order,
    // so the three have to change together.
    int32_t c[5];
};

// One record gathers all scopes that pass through the same kind of event. num_of_callsite can
// exceed ip + lib, because a define-and-use call reference without a call-site link is counted in
// neither. dummy_refs_total is dummy_arg_refs plus dummy_ext_refs, and each of those is the sum of
// its five classes.
struct IPD_ScopeStat {
    // Null until the first record() call for this record. Only the pointer is kept, so the text
    // has to stay valid until IPD_Report_Function has printed it.
    const char* name;
    int32_t num_of_scopes, scope_no;
    int32_t num_of_callsite, ip, lib;
    int32_t dummy_refs_total, dummy_arg_refs;
    Classes arg;
    int32_t dummy_ext_refs;
    Classes ext;
};

/* MIL set-up, MIL tear-down, LIL set-up, LIL tear-down */
IPD_ScopeStat stats[4];
// Taken at set-up and held until the block is written, where they are printed beside the counts at
// tear-down.
int32_t initial_objects, initial_ip_objects;

// Append mode keeps what earlier writers left. An empty directory setting gives ./ipd_report. The
// result is never null, since a failed open ends in fail, and the caller has to close it.
FILE* open_report()
{
    const std::string path = std::string(IPD_Dump_Directory[0] ? IPD_Dump_Directory : ".") + "/ipd_report";
    FILE* f = std::fopen(path.c_str(), "a+");
    if (!f) fail(__LINE__, "ファイルを作れません(IPD_Report)。");
    return f;
}

void rule(FILE* f, char c)
{
    std::string line(71, c);
    Plat_PrintShiftJis(f, "%s\n", line.c_str());
}

// Gives the slot in Classes. The killing flag moves a definition from D to K and a define-and-use
// from DU to KU, and changes nothing for a plain use, so a reference falls in exactly one class.
// Other kinds, such as REF_ADDRESS, give -1, which a caller must catch before indexing with it.
int class_of(const RefPoint* r)
{
    const bool killing = RP_Is(r, RF_IsKillingDef);
    switch (RP_Kind(r)) {
    case REF_DEFINE:
        return killing ? 1 : 0;
    case REF_USE:
        return 2;
    case REF_DEFINE_AND_USE:
        return killing ? 4 : 3;
    default:
        return -1;
    }
}

// Dummy Objects are left out of both counts; the second count is the part of the first that is
// linked to an IP_Object.
void count_objects(int32_t* objects, int32_t* ip_objects)
{
    *objects = *ip_objects = 0;
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY) continue;
        ++*objects;
        if (o->IP_Object) ++*ip_objects;
    }
}

/* every call reference of the scope, with the dummy references it holds */
void IPD_Count_Call_References(IPD_ScopeStat& s)
{
    // The call references are found on the side-effect Object. Without one the loop does not run
    // and the scope adds nothing.
    const Object* effects = Dflow_SideEffectObject();
    for (const RefBlock* rb = effects ? effects->RefBlocks : nullptr; rb; rb = rb->NextRefBlockOfObject) {
        if (rb->RefBlockFlags & RBF_RefPointIsOmitted) fail(__LINE__, "参照テーブルが省略されている");
        for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const RefPoint* rp = RP(r);
            ++s.num_of_callsite;
            // A use-only reference goes to lib, and a define-and-use goes to ip if it has a
            // call-site link. A call reference of another kind stops the run.
            if (RP_Kind(rp) == REF_USE)
                ++s.lib;
            else if (RP_Kind(rp) == REF_DEFINE_AND_USE && rp->CG_CallSite)
                ++s.ip;
            else if (RP_Kind(rp) != REF_DEFINE_AND_USE)
                fail(__LINE__, "ダミー参照の参照種別が変");
            /* a call reference without a call-site link is the data flow's
             * own cautious model of a call: its dummies are counted all the same */
            for (const ILNode* d = rp->AliasChain; d; d = RP(d) ? RP(d)->AliasChain : nullptr) {
                const RefPoint* dp = RP(d);
                // The link to the next dummy is held in the reference point, so a dummy without
                // one ends the walk.
                if (!dp) break;
                const int c = class_of(dp);
                if (c < 0) fail(__LINE__, "参照種別が変");
                ++s.dummy_refs_total;
                if (RP_Is(dp, RF_IsDummyForArg)) {
                    ++s.dummy_arg_refs;
                    ++s.arg.c[c];
                } else {
                    ++s.dummy_ext_refs;
                    ++s.ext.c[c];
                }
            }
            // The block's end is marked by LastRefPoint and not only by a null NextRef; the test
            // comes last so that this point is still counted.
            if (r == rb->LastRefPoint) break;
        }
    }
}

// The first call for a record fixes its name and number of scopes; later calls must pass the same
// text, compared by content and not by address. Counts accumulate over the scopes: two scopes with
// 3 and 4 call references leave 7 in num_of_callsite.
void record(int which, const char* name)
{
    IPD_ScopeStat& s = stats[which];
    if (!s.name) {
        s.name = name;
        s.num_of_scopes = CflowNumOfScopesOfFunction(current_function);
    }
    if (std::string(s.name) != name) fail(__LINE__, "スコープ情報識別子の不一致");
    IPD_Count_Call_References(s);
    if (s.scope_no > s.num_of_scopes) fail(__LINE__, "スコープ番号かスコープ数がおかしい");
    // Overwritten by each call, so the report shows the last scope recorded, or 0 if no scope was
    // current.
    s.scope_no = current_scope ? current_scope->ScopeNumber : 0;
}

// Prints the total followed by its split, for example 7(D 2/ K 1/ U 3/ DU 1/ KU 0).
void print_classes(FILE* f, const char* label, int32_t total, const Classes& k)
{
    Plat_PrintShiftJis(f, "  %-22s%5d(", label, total);
    Plat_PrintShiftJis(f, "D %d/ ", k.c[0]);
    Plat_PrintShiftJis(f, "K %d/ ", k.c[1]);
    Plat_PrintShiftJis(f, "U %d/ ", k.c[2]);
    Plat_PrintShiftJis(f, "DU %d/ ", k.c[3]);
    Plat_PrintShiftJis(f, "KU %d)\n", k.c[4]);
}

// A record that no scope reached is still printed, with (none) for its name and zeros for its
// counts.
void IPD_Print_Scope_Statistics(FILE* f, const IPD_ScopeStat& s)
{
    Plat_PrintShiftJis(f, "[%s]\n", s.name ? s.name : "(none)");
    Plat_PrintShiftJis(f, "  num_of_scopes:        %5d/%d\n", s.scope_no, s.num_of_scopes);
    Plat_PrintShiftJis(f, "  num_of_callsite:      %5d(", s.num_of_callsite);
    Plat_PrintShiftJis(f, "IP %d/ ", s.ip);
    Plat_PrintShiftJis(f, "LIB %d)\n", s.lib);
    Plat_PrintShiftJis(f, "  dummy_refs_total:     %5d\n", s.dummy_refs_total);
    print_classes(f, "dummy_arg_refs:", s.dummy_arg_refs, s.arg);
    print_classes(f, "dummy_ext_refs:", s.dummy_ext_refs, s.ext);
}

// Depends on the order of the ATTR_ codes: a code placed between the two ends is taken as real.
bool is_real_code(int32_t code) { return code >= ATTR_FLOAT_4 && code <= ATTR_COMPLEX_32; }
bool is_int_code(int32_t code)
{
    // The 8-byte integers are tested singly because they are not part of the range that ends at
    // ATTR_UNSIGNED_INT_4.
    return (code >= ATTR_SIGNED_INT_1 && code <= ATTR_UNSIGNED_INT_4) || code == ATTR_SIGNED_INT_8 ||
           code == ATTR_UNSIGNED_INT_8;
}

} // namespace

// Has to run before the first record() of a function. A name left from the function before would
// keep record() from taking the new number of scopes, and the old counts would be added to.
void IPD_Report_Init_For_Function(void)
{
    for (IPD_ScopeStat& s : stats) s = IPD_ScopeStat{};
    count_objects(&initial_objects, &initial_ip_objects);
}

// The index ties each of these four entry points to its place in stats, in the order set-up then
// tear-down, middle scope then low scope.
void IPD_Report_Init_Middle_Scope(const char* name) { record(0, name); }
void IPD_Report_Term_Middle_Scope(const char* name) { record(1, name); }
void IPD_Report_Init_Low_Scope(const char* name) { record(2, name); }
void IPD_Report_Term_Low_Scope(const char* name) { record(3, name); }

// Counts the Objects a second time, so the block shows the net change: 40 at first and 46 at the
// end means that 6 more exist. The scope records are only read here, not cleared.
void IPD_Report_Function(void)
{
    FILE* f = open_report();
    Plat_PrintShiftJis(f, "%s", "\n");
    rule(f, '=');
    Plat_PrintShiftJis(f, "%s", "\n");
    Plat_PrintShiftJis(f, "Function: %s, Pass %s\n\n", IPD_Current_Function_Name(), IPD_Name_Of_Pass(IPD_Current_Pass));
    int32_t objects, ip_objects;
    count_objects(&objects, &ip_objects);
    Plat_PrintShiftJis(f, "Initial NumberOfObjects: %d\n", initial_objects);
    Plat_PrintShiftJis(f, "IP_Objects:              %d\n", initial_ip_objects);
    Plat_PrintShiftJis(f, "Final NumberOfObjects:   %d\n", objects);
    Plat_PrintShiftJis(f, "IP_Objects:              %d\n", ip_objects);
    // Outside the PPT pass the two low-scope records are left out, even if they were filled.
    const int shown = IPD_Current_Pass == IPD_PASS_PPT ? 4 : 2;
    for (int i = 0; i < shown; ++i) {
        rule(f, '-');
        IPD_Print_Scope_Statistics(f, stats[i]);
    }
    std::fclose(f);
}

// Sums one function into a local record and adds that to the run totals in a single step at the
// end. The listing needs report level 2 or more; the totals grow at any level.
void IPD_Report_Scope_Variables(void)
{
    FILE* f = open_report();
    const bool detail = opt_ip_dflow_report >= 2;
    if (detail) {
        Plat_PrintShiftJis(f, "%s", "\n");
        rule(f, '-');
        const CG_Node* node = IPD_Current_Proc;
        Plat_PrintShiftJis(f, "\n<<< 手続き間変数データフロー解析情報: %s >>>\n",
                     node ? IPD_Name_Of_CGNode(node) : IPD_Current_Function_Name());
    }
    // A function with several scopes adds nothing to the run totals, not even to Analysed.
    if (!CflowHasSingleScope()) {
        if (detail) Plat_PrintShiftJis(f, "%s", "スコープが複数あります\n");
        std::fclose(f);
        return;
    }
    IPD_ReportTotals n{};
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!IPD_Is_IP_Object_Candidate(o)) continue;
        ++n.Analysed;
        const DictSymbol* s = o->Symbol;
        // Parameters are tested before externals, so each candidate lands in exactly one of
        // Formals, Externals and Locals, and the three add up to Analysed.
        if (Obj_Is(o, OF_IsParameter)) {
            ++n.Formals;
        } else if (o->LocationFlags & OLF_IsExternal) {
            ++n.Externals;
            const int32_t code = Attr_CodeOfType(o->Type);
            // The symbol's aggregate flags go before the type code. An external that fits none of
            // the four groups is counted in Externals alone, so the groups can add up to less than
            // Externals.
            if (s && (Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION)))
                ++n.StructExternals;
            else if (s && Sym_Is(s, TI_IS_ARRAY))
                ++n.ArrayExternals;
            else if (is_int_code(code))
                ++n.IntExternals;
            else if (is_real_code(code))
                ++n.RealExternals;
        } else {
            ++n.Locals;
        }
        // These flags are per Object, while TrueRefs, AliasRefs and the class counts grow per
        // reference. An Object with three true uses and one true definition adds 4 to TrueRefs but
        // only 1 each to RefInProc, DefInProc and UseInProc.
        bool ref = false, def = false, use = false, cref = false, cdef = false, ckill = false, cuse = false;
        for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            /* an omitted RefBlock counts as the DEFINE_AND_USE dummy it stands
             * for on each call reference of the block */
            if (rb->RefBlockFlags & RBF_RefPointIsOmitted) {
                const RefBlock* calls = RB_StandInRefs(rb);
                if (!calls) fail(__LINE__, "参照テーブルが省略されている");
                for (const ILNode* u = calls->FirstRefPoint; u; u = RP(u)->NextRef) {
                    ++n.DU;
                    cdef = cuse = true;
                }
                continue;
            }
            for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                const RefPoint* rp = RP(r);
                const int32_t type = RP_Type(rp);
                const int32_t kind = RP_Kind(rp);
                // Partial references go into TrueRefs. An address reference is counted there or in
                // AliasRefs too but sets no flag, so an Object whose address is merely taken stays
                // out of RefInProc.
                if (type == TRUE_REF || type == PARTIAL_REF || type == ALIAS_REF) {
                    ++(type == ALIAS_REF ? n.AliasRefs : n.TrueRefs);
                    if (kind == REF_DEFINE) def = ref = true;
                    else if (kind == REF_USE) use = ref = true;
                    else if (kind == REF_DEFINE_AND_USE) def = use = ref = true;
                    else if (kind != REF_ADDRESS) fail(__LINE__, "参照の種類が変");
                } else if (type == DUMMY_REF) {
                    // Address dummies belong to no class. The end test is repeated because
                    // continue skips the one at the foot of the loop.
                    if (kind == REF_ADDRESS) {
                        if (r == rb->LastRefPoint) break;
                        continue;
                    }
                    const int c = class_of(rp);
                    if (c < 0) fail(__LINE__, "参照テーブルが変");
                    // Has to follow the numbering of class_of.
                    int32_t* counts[] = {&n.D, &n.K, &n.U, &n.DU, &n.KU};
                    ++*counts[c];
                    if (RP_IsDef(rp)) cdef = true;
                    if (RP_Is(rp, RF_IsKillingDef)) ckill = true;
                    if (RP_IsUse(rp)) cuse = true;
                } else {
                    fail(__LINE__, "参照テーブルが変");
                }
                if (r == rb->LastRefPoint) break;
            }
        }
        // Worked out after all blocks, since the definition and the use may come from different
        // ones.
        cref = cdef || cuse;
        n.RefInProc += ref;
        n.DefInProc += def;
        n.UseInProc += use;
        n.RefInCallee += cref;
        n.DefInCallee += cdef;
        n.KillInCallee += ckill;
        n.UseInCallee += cuse;
        n.LiveAtExit += Is_Object_Live_At_Scope_Exit(o) ? 1 : 0;
    }
    IPD_ReportTotals& t = IPD_Report_Totals;
    // The two lists are paired by position. A new count must go in at the same place in both, or
    // later values are added to the wrong totals without any error.
    int32_t* to[] = {&t.Analysed, &t.Formals, &t.Locals, &t.Externals, &t.IntExternals, &t.RealExternals,
                     &t.ArrayExternals, &t.StructExternals, &t.RefInProc, &t.DefInProc, &t.UseInProc,
                     &t.RefInCallee, &t.DefInCallee, &t.KillInCallee, &t.UseInCallee, &t.LiveAtExit,
                     &t.TrueRefs, &t.AliasRefs, &t.D, &t.K, &t.U, &t.DU, &t.KU};
    const int32_t from[] = {n.Analysed, n.Formals, n.Locals, n.Externals, n.IntExternals, n.RealExternals,
                            n.ArrayExternals, n.StructExternals, n.RefInProc, n.DefInProc, n.UseInProc,
                            n.RefInCallee, n.DefInCallee, n.KillInCallee, n.UseInCallee, n.LiveAtExit,
                            n.TrueRefs, n.AliasRefs, n.D, n.K, n.U, n.DU, n.KU};
    for (size_t i = 0; i < sizeof from / sizeof from[0]; ++i) *to[i] += from[i];
    if (detail) {
        Plat_PrintShiftJis(f, "%s", "\n変数情報(PPT):\n");
        Plat_PrintShiftJis(f, "  解析対象変数:           %3d\n", n.Analysed);
        Plat_PrintShiftJis(f, "  仮引数の数:             %3d\n", n.Formals);
        Plat_PrintShiftJis(f, "  局所変数の数:           %3d\n", n.Locals);
        Plat_PrintShiftJis(f, "  外部変数の数:           %3d\n", n.Externals);
        Plat_PrintShiftJis(f, "  整数型外部変数の数:     %3d\n", n.IntExternals);
        Plat_PrintShiftJis(f, "  実数型外部変数の数:     %3d\n", n.RealExternals);
        Plat_PrintShiftJis(f, "  配列型外部変数の数:     %3d\n", n.ArrayExternals);
        Plat_PrintShiftJis(f, "  外部構造体・共用体の数: %3d\n", n.StructExternals);
        Plat_PrintShiftJis(f, "  手続き中で参照有り: %3d\n", n.RefInProc);
        Plat_PrintShiftJis(f, "  手続き中で定義有り: %3d\n", n.DefInProc);
        Plat_PrintShiftJis(f, "  手続き中で使用有り: %3d\n", n.UseInProc);
        Plat_PrintShiftJis(f, "  呼び出し先で参照有り: %3d\n", n.RefInCallee);
        Plat_PrintShiftJis(f, "  呼び出し先で定義有り: %3d\n", n.DefInCallee);
        Plat_PrintShiftJis(f, "  呼び出し先でキル有り: %3d\n", n.KillInCallee);
        Plat_PrintShiftJis(f, "  呼び出し先で使用有り: %3d\n", n.UseInCallee);
        Plat_PrintShiftJis(f, "  手続き出口でライブ:   %3d\n", n.LiveAtExit);
        Plat_PrintShiftJis(f, "%s", "\n参照点情報(PPT):\n");
        Plat_PrintShiftJis(f, "  実名参照数:   %4d\n", n.TrueRefs);
        Plat_PrintShiftJis(f, "  別名参照数:   %4d\n", n.AliasRefs);
        // Address dummies are missing from this sum, as they were given no class.
        Plat_PrintShiftJis(f, "  ダミー参照数: %4d\n", n.D + n.K + n.U + n.DU + n.KU);
        Plat_PrintShiftJis(f, "    定義のみ:   %4d\n", n.D);
        Plat_PrintShiftJis(f, "    キルのみ:   %4d\n", n.K);
        Plat_PrintShiftJis(f, "    使用のみ:   %4d\n", n.U);
        Plat_PrintShiftJis(f, "    定義と使用: %4d\n", n.DU);
        Plat_PrintShiftJis(f, "    キルと使用: %4d\n", n.KU);
    }
    std::fclose(f);
}
