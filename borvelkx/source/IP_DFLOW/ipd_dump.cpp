/*
 * The diagnostic files of the interprocedural data flow and the names of
 * variables, classes and passes that its dumps print.
 */
#include "IP_DFLOW/ipd_dump.h"

#include <sys/stat.h>

#include <cstring>
#include <initializer_list>
#include <ctime>
#include <string>

#include "BackMain/logical_error.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_options.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_FRAME/fw_common.h"
#include "IP_DFLOW/ipd_utility.h"
#include "Option/kx_option.h"

// Opens and closes the data flow's diagnostic files and builds the texts printed in them.
// IPD_Open_Dump_Files settles the directory first, because the paths of the other files are built
// from it, and then creates the files the options ask for. Names of variables are composed
// recursively by name_of and cut to a fixed length. The functions that compose a text return a
// static buffer, so a result holds only until the next call of the same function.
char IPD_Dump_Directory[260] = ".";
FILE* IPD_CallGraph_File;
FILE* IPD_IPObject_File;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_dump", line, 1, text, nullptr); }

/* the run title of the first and last trace lines: nothing sets it */
const char* const run_title = "(null)";

const char* proc_name(const void* node) { return IPD_Name_Of_CGNode(static_cast<const CG_Node*>(node)); }

std::string path_of(const char* name) { return std::string(IPD_Dump_Directory) + "/" + name; }

FILE* create(const char* name, const char* error)
{
    FILE* f = std::fopen(path_of(name).c_str(), "w");
    if (!f) fail(__LINE__, error);
    return f;
}

// The text from ctime ends with a newline of its own, which is why the trace lines that print it
// have none at their end.
const char* now_text()
{
    std::time_t t = std::time(nullptr);
    return std::ctime(&t);
}

// With the "..." that may follow, a name has at most 131 characters, which with the closing null
// just fills the 132-byte buffer of IPD_Dump_Object_Name. Raise both together.
constexpr size_t NAME_MAX_TEXT = 128;

/* appends while the text stays within the name limit */
void append_cut(std::string& out, const std::string& piece)
{
    // Only the part that still fits is added: with 120 characters present, a piece of 12
    // contributes its first 8.
    if (out.size() >= NAME_MAX_TEXT) return;
    out += piece.substr(0, NAME_MAX_TEXT - out.size());
}

std::string name_of(const IP_Object* o);

std::string with_base(const std::string& base, const std::string& composed, size_t limit)
{
    // A base at or over the limit is cut and marked with "..."; a shorter one gives the composed
    // text, cut without a mark. With limit 130, a base of 127 plus "[]" makes 129 and is cut to
    // 128.
    if (base.size() >= limit) return base.substr(0, NAME_MAX_TEXT) + "...";
    return composed.substr(0, NAME_MAX_TEXT);
}

int dims_of(const IP_Object* o) { return o->Key.ArrayShape ? o->Key.ArrayShape->NumOfDims : 0; }

// Key.Name is read according to the name class: as a string for identifiers and members, as a
// number for generated symbols and temporaries, and as another object for indirections, array
// casts and subscripts. The recursion follows Parent or that object, so these links must not form
// a cycle.
std::string name_of(const IP_Object* o)
{
    if (!o) return "NULL";
    const IPD_ObjectKey& k = o->Key;
    switch (k.NameClass) {
    case IPD_NAME_UNKNOWN:
        return "(unknown name)";
    case IPD_NAME_ID: {
        const char* id = reinterpret_cast<const char*>(k.Name);
        if (!id) fail(__LINE__, "IDノードの名前がおかしい");
        std::string out;
        if (k.Parent) {
            append_cut(out, name_of(k.Parent));
            if (out.size() < NAME_MAX_TEXT) out += '.';
        }
        append_cut(out, id);
        if (o->Flags & IPO_IsArray) {
            // An array without a shape still shows one pair of brackets; with three dimensions the
            // name becomes "a[][][]".
            int n = o->Key.ArrayShape ? dims_of(o) : 1;
            for (int i = 0; i < n; ++i) append_cut(out, "[]");
        }
        return out;
    }
    case IPD_NAME_COMPGEN: {
        // The number is the low 32 bits of the name taken as signed; -1 is rejected as no valid
        // symbol.
        auto number = static_cast<int32_t>(static_cast<uint32_t>(k.Name));
        if (number == -1) fail(__LINE__, "コンパイラ生成シンボルの名前がおかしい");
        std::string out;
        if (k.Parent) {
            append_cut(out, name_of(k.Parent));
            if (out.size() < NAME_MAX_TEXT) out += '.';
        }
        append_cut(out, "CompGen #" + std::to_string(number) + "(" + IPD_Proc_Name(k.Proc) + ")");
        return out;
    }
    case IPD_NAME_TEMP:
        return "temp #" + std::to_string(static_cast<int32_t>(static_cast<uint32_t>(k.Name)));
    case IPD_NAME_INDIRECT: {
        std::string base = name_of(reinterpret_cast<const IP_Object*>(k.Name));
        // Prints "p->next" if a member name is known, otherwise "*(p)".
        std::string composed = k.MemberName ? base + "->" + k.MemberName : "*(" + base + ")";
        return with_base(base, composed, 130);
    }
    case IPD_NAME_MEMBER: {
        std::string parent = name_of(k.Parent);
        return with_base(parent, parent + "." + reinterpret_cast<const char*>(k.Name), 130);
    }
    case IPD_NAME_ARRAY_CAST: {
        std::string base = name_of(reinterpret_cast<const IP_Object*>(k.Name));
        if (!k.ArrayShape) return with_base(base, base + "[]", 126);
        std::string out = base.substr(0, NAME_MAX_TEXT);
        for (int i = 0; i < dims_of(o); ++i) {
            // A base of 124 characters with three dimensions gets one "[]", reaching 126, then
            // "..." in place of the rest, 129 in all.
            if (out.size() < 126) {
                out += "[]";
            } else {
                out += "...";
                break;
            }
        }
        return out;
    }
    case IPD_NAME_SUBSCRIPT: {
        std::string base = name_of(reinterpret_cast<const IP_Object*>(k.Name));
        return with_base(base, base + "[]", 130);
    }
    default:
        fail(__LINE__, "変数名クラスがおかしい");
    }
}

} // namespace

// name_of prints the owner of a generated symbol through this pointer, so setting it to another
// function changes those names.
const char* (*IPD_Proc_Name)(const void* node) = proc_name;

const char* IPD_Name_Of_CGNode(const CG_Node* node) { return node && node->name ? node->name : "(NULL)"; }

const char* IPD_Name_Of_Edge(const CGEdge* edge)
{
    // Two calls within one printf would show the same edge twice; copy the first result. Longer
    // texts are cut to 131 characters.
    static char buffer[132];
    if (!edge) return "(NULL)";
    std::snprintf(buffer, sizeof buffer, "[%s]->[%s]", IPD_Name_Of_CGNode(edge->caller), IPD_Name_Of_CGNode(edge->callee));
    return buffer;
}

const char* IPD_Name_Of_CallSite(const CGCallSite* site)
{
    static char buffer[132];
    if (!site) return "(NULL)";
    // Copied into a string because the edge's text lies in the buffer of IPD_Name_Of_Edge, which
    // this call overwrites. A result looks like "[a]->[b](No.3)".
    std::string edge = IPD_Name_Of_Edge(site->edge);
    std::snprintf(buffer, sizeof buffer, "%s(No.%d)", edge.c_str(), site->site_no);
    return buffer;
}

const char* IPD_File_Base_Name(const CIF_INFO* unit)
{
    if (!unit || !unit->cif_name) return "(NULL)";
    // The result points into cif_name itself, or to a literal if there is no name, and must not be
    // freed.
    const char* slash = std::strrchr(unit->cif_name, '/');
    return slash ? slash + 1 : unit->cif_name;
}

FILE* IPD_Open_Proc_Dump_File(const CG_Node* node, const char* kind, int append)
{
    std::string path = std::string(IPD_Dump_Directory) + "/" + kind + ".";
    const auto* info = node ? static_cast<const DflowInfo*>(node->DflowInfo) : nullptr;
    if (info && info->File) {
        std::string base = IPD_File_Base_Name(info->File);
        // The last three characters of the base name are dropped but the dot stays: for
        // "main.cpp", procedure f and kind "IPD_LS" the file is "IPD_LS.main.f". A base of three
        // characters or fewer contributes nothing.
        path += base.size() > 3 ? base.substr(0, base.size() - 3) : std::string();
        path += IPD_Name_Of_CGNode(node);
    } else {
        path += node && node->name ? node->name : "some_dummy";
    }
    // Only the value 1 appends; any other empties an existing file. The caller closes the returned
    // file.
    FILE* f = std::fopen(path.c_str(), append == 1 ? "a" : "w");
    if (!f) {
        std::fprintf(stderr, "can not open [%s]\n", path.c_str());
        fail(__LINE__, "ダンプファイルを作れなかった");
    }
    return f;
}

void IPD_Open_Dump_Files(void)
{
    const char* path = opt_ip_dflow_dump_path;
    if (path && *path) {
        struct stat st;
        // The length test guards the strcpy below: at most 259 characters fit beside the closing
        // null.
        if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode) || std::strlen(path) >= sizeof IPD_Dump_Directory) {
            std::fprintf(stderr, "error: can not open [%s]\n", path);
            fail(__LINE__, "ダンプファイルのパスが不正");
        }
        std::strcpy(IPD_Dump_Directory, path);
    } else {
        std::strcpy(IPD_Dump_Directory, ".");
    }
    if (opt_ip_dflow_trace) {
        IPD_Trace_File = create("ipd_trace_file", "トレースファイルの作成に失敗");
        std::fprintf(IPD_Trace_File, "\n%s IP_DFLOW Start at %s", run_title, now_text());
        IPD_Print_Options("<< IP_DFLOW_Options at IPD_Initiate()>>", IPD_Trace_File);
    }
    if (opt_ip_dflow_call_graph) IPD_CallGraph_File = create("IPD.CALL_GRAPH", "CGダンプファイルの作成に失敗");
    if (opt_ip_dflow_ip_object) IPD_IPObject_File = create("IPD.IP_OBJECT", "変数ダンプファイルの作成に失敗");
    // The report is only created, or emptied if it exists, and closed at once.
    if (opt_ip_dflow_report > 0) std::fclose(create("ipd_report", "ダンプファイルの作成に失敗"));
}

void IPD_Close_Dump_Files(void)
{
    if (IPD_Trace_File) {
        std::fprintf(IPD_Trace_File, "\n%s IP_DFLOW End at %s", run_title, now_text());
        std::fclose(IPD_Trace_File);
        IPD_Trace_File = nullptr;
    }
    // Each pointer is cleared after closing, so a second call finds nothing left to close.
    for (FILE** f : {&IPD_CallGraph_File, &IPD_IPObject_File}) {
        if (!*f) continue;
        std::fputs("\n[EOF]\n", *f);
        std::fclose(*f);
        *f = nullptr;
    }
}

const char* IPD_Dump_Object_Name(const IP_Object* object)
{
    static char buffer[132];
    std::string text = name_of(object);
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    return buffer;
}

const char* IPD_Name_Of_Location(int code)
{
    static const char* const names[] = {"UNKNOWN", "STATIC", "STACK", "HEAP", "REF_PARAM", "REGISTER"};
    if (code < 0 || code > 5) fail(__LINE__, "変数のクラスが変");
    return names[code];
}

const char* IPD_Name_Of_Scope(int code)
{
    static const char* const names[] = {"UNKNOWN", "PROGRAM", "FILE", "MODULE", "PROC", "BLOCK"};
    if (code < 0 || code > 5) fail(__LINE__, "変数のスコープが変");
    return names[code];
}

const char* IPD_Name_Of_Pass(int code)
{
    // The codes are single bits, so they cannot index a table as above. A combination such as 12,
    // which is 4 and 8, is fatal.
    switch (code) {
    case 4: return "IPD_PPA";
    case 8: return "IPD_IPP";
    case 128: return "PPT";
    case 256: return "IPA_PPA_SCALAR";
    case 512: return "IPA_IPP_SCALAR";
    case 1024: return "IPA_PPA_REGION";
    case 2048: return "IPA_IPP_REGION";
    case 4096: return "IPS_RDFN_PARA";
    case 8192: return "IPS_IPP_PPD";
    default: fail(__LINE__, "カレントパスがおかしい");
    }
}
