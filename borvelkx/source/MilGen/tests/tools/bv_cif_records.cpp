// Test helper of the end-to-end tests: reads a unit file with the back end's
// unit reader and compares what the reader made of it with the file's bytes.
//   bv_cif_records FILE
// For every section kind the item count of the file's section table is set
// beside the number of records the reader registered.  Every tree of the
// function-bodies section (function bodies and initial values) is decoded
// from the file on its own, node by node with every payload word, and set
// beside the tree the reader built, found through the record the tree's root
// names; reference words the reader turned into record addresses are turned
// back into references for the comparison.  Prints one summary line and ends
// with 0 when everything agrees, else prints the first difference and ends
// with 1 (2 for an unreadable file or a unit the reader refuses).
//   bv_cif_records --trees FILE
// then also prints, for every function of the unit in the reader's order, its
// name and the shape of its body: node names, operands in parentheses, "_"
// for an absent operand.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "BackMain/function_record.h"
#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "MilGen/map_mgr.h"
#include "MilGen/tests/reader_session.h"
#include "cmn/cif_format.h"


namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t)b[at] | ((uint32_t)b[at + 1] << 8) | ((uint32_t)b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}

[[noreturn]] void refused(const char*, int line, const char* text)
{
    std::printf("reader refused the unit (line %d): %s\n", line, text ? text : "");
    std::exit(2);
}

std::string hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", v);
    return buf;
}

// The items of one section, gathered over its chunk chain.
struct RawSection {
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
};

bool gather(const std::vector<uint8_t>& f, uint32_t kind, uint32_t offset, uint32_t count, RawSection& s)
{
    s.count = count;
    for (size_t steps = 0; offset && steps <= f.size() / CIFB_CHUNK; ++steps) {
        if (offset > f.size() || f.size() - offset < CIFB_CHUNK || f[offset] != kind)
            return false;
        const uint32_t bytes = le32(f, offset + 4);
        if (bytes > f.size() - offset - CIFB_CHUNK)
            return false;
        s.bytes.insert(s.bytes.end(), f.begin() + (long)offset + CIFB_CHUNK,
                       f.begin() + (long)offset + CIFB_CHUNK + bytes);
        offset = le32(f, offset + 8);
    }
    return offset == 0;
}

// One tree decoded from the file's bytes, written as text: each node its
// payload words in hexadecimal, "_" for an absent child, "." closing a list.
struct RawTree {
    uint8_t code = 0;
    uint32_t ref = 0; // the record the root names
    std::string text;
};

bool decode(const std::vector<uint8_t>& b, size_t& at, std::string& out, uint32_t* words0, int depth)
{
    if (at >= b.size() || depth > 100000)
        return false;
    const uint8_t code = b[at];
    if (code >= CIF_NODE_CODES || Cif_NodeSize[code] == 0 || at + Cif_NodeSize[code] > b.size())
        return false;
    const uint32_t size = Cif_NodeSize[code];
    if (code == CILC_NULL_MARKER) {
        out += "_ ";
        at += size;
        return true;
    }
    if (code == CILC_END_VAR) {
        out += "!END ";
        at += size;
        return true;
    }
    out += "(";
    for (uint32_t i = 0; i < size / 4; ++i) {
        const uint32_t w = le32(b, at + 4 * i);
        if (words0 && i < 8)
            words0[i] = w;
        out += (i ? " " : "") + hex(w);
    }
    out += ") ";
    at += size;
    const uint8_t shape = Cif_NodeShape[code];
    if (shape == CIL_LIST) {
        for (;;) {
            if (at >= b.size())
                return false;
            if (b[at] == CILC_END_VAR) {
                at += Cif_NodeSize[CILC_END_VAR];
                out += ". ";
                return true;
            }
            if (!decode(b, at, out, nullptr, depth + 1))
                return false;
        }
    }
    for (int i = 1; i < shape; ++i)
        if (!decode(b, at, out, nullptr, depth + 1))
            return false;
    return true;
}

// Addresses of the reader's records back to the references that name them.
std::map<const void*, uint32_t> reverse;

void build_reverse()
{
    for (uint32_t kind : {CIFK_FILE_INFO, CIFK_FUNCTION, CIFK_ENTRY, CIFK_SYMBOL, CIFK_NAME, CIFK_CONST, CIFK_SHAPE}) {
        const uint32_t n = MilGen_MapCount(kind);
        for (uint32_t ordinal = 0; ordinal < n; ++ordinal) {
            const uint32_t ref = Cif_Ref(kind, ordinal);
            if (const void* rec = MilGen_MapRef(ref))
                reverse.emplace(rec, ref);
        }
    }
}

// The words of a node that the reader maps to record addresses (word numbers
// counted from 1, as the reader's accessors count them).
std::vector<int> mapped_words(int32_t code)
{
    switch (code) {
    case CILC_FNCDF:
    case CILC_ENTRY:
    case CILC_ENTRYP:
    case CILC_PRAGMA: return {2};
    case CILC_ID:
    case CILC_CNST:
    case CILC_PARM: return {4};
    case CILC_INFO:
    case CILC_DIR_ID: return {2, 3};
    default: return {};
    }
}

void encode(const CILNode* n, std::string& out)
{
    const int32_t code = CIL_Code(n);
    const std::vector<int> mapped = mapped_words(code);
    out += "(";
    for (int i = 1; i <= (int)Cif_NodeSize[code] / 4; ++i) {
        uintptr_t w = CIL_Word(n, i);
        for (int m : mapped)
            if (m == i && w) {
                const auto it = reverse.find(reinterpret_cast<const void*>(w));
                w = it == reverse.end() ? 0xDEADu : it->second;
            }
        out += (i > 1 ? " " : "") + hex((uint32_t)w);
    }
    out += ") ";
    const int arity = CIL_Arity(n);
    if (arity == CIL_LIST) {
        for (const CILNode* e = CIL_ListFirst(n); e; e = CIL_Next(e))
            encode(e, out);
        out += ". ";
        return;
    }
    for (int i = 1; i < arity; ++i) {
        if (const CILNode* c = CIL_Op(n, i))
            encode(c, out);
        else
            out += "_ ";
    }
}

const CILNode* reader_tree(const RawTree& t)
{
    void* rec = MilGen_MapRef(t.ref);
    if (!rec)
        return nullptr;
    if (t.code == CILC_FNCDF)
        return static_cast<FunctionRecord*>(rec)->FuncTree;
    if (Cif_RefKind(t.ref) == CIFK_SYMBOL)
        return static_cast<const CILNode*>(static_cast<DictSymbol*>(rec)->Init_CIL_Tree);
    if (Cif_RefKind(t.ref) == CIFK_CONST)
        return static_cast<const CILNode*>(static_cast<Csym*>(rec)->Init_IL_Tree);
    return nullptr;
}

std::string shape(const CILNode* n)
{
    std::string out = Cif_NodeName[CIL_Code(n)];
    const int arity = CIL_Arity(n);
    if (arity == CIL_LEAF)
        return out;
    out += "(";
    if (arity == CIL_LIST) {
        for (const CILNode* e = CIL_ListFirst(n); e; e = CIL_Next(e))
            out += shape(e) + (CIL_Next(e) ? " " : "");
    } else {
        for (int i = 1; i < arity; ++i) {
            const CILNode* c = CIL_Op(n, i);
            out += (i > 1 ? " " : "") + (c ? shape(c) : std::string("_"));
        }
    }
    return out + ")";
}

void show_difference(const char* what, const std::string& a, const std::string& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const size_t from = at > 80 ? at - 80 : 0;
    std::printf("%s differs at character %zu\n  file:   ...%s\n  reader: ...%s\n", what, at,
                a.substr(from, 200).c_str(), b.substr(from, 200).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const bool trees = argc == 3 && std::string(argv[1]) == "--trees";
    if (argc != 2 && !trees) {
        std::fprintf(stderr, "usage: bv_cif_records [--trees] FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    std::vector<uint8_t> f;
    if (FILE* in = std::fopen(path, "rb")) {
        for (int c; (c = std::fgetc(in)) != EOF;)
            f.push_back((uint8_t)c);
        std::fclose(in);
    } else {
        std::printf("cannot read %s\n", path);
        return 2;
    }
    if (f.size() < CIFB_TABLE_OFFSET + CIFB_TABLE_ENTRIES * CIFB_ENTRY) {
        std::printf("not a unit file\n");
        return 2;
    }
    RawSection raw[CIFK_LIMIT + 1];
    for (uint32_t i = 0; i < CIFB_TABLE_ENTRIES; ++i) {
        const size_t e = CIFB_TABLE_OFFSET + CIFB_ENTRY * i;
        const uint32_t kind = f[e], count = le32(f, e + 12);
        if (kind == 0 || kind > CIFK_LIMIT || count == 0)
            continue;
        if (!gather(f, kind, le32(f, e + 8), count, raw[kind])) {
            std::printf("section %u: broken chunk chain\n", kind);
            return 2;
        }
    }

    ReaderSession_Open(true);
    MilGen_ReaderError = refused;
    CIF_ReadBuffer(f.data(), f.size());
    build_reverse();

    int bad = 0;
    for (uint32_t kind : {CIFK_FUNCTION, CIFK_ENTRY, CIFK_SYMBOL, CIFK_NAME, CIFK_CONST, CIFK_SHAPE})
        if (MilGen_MapCount(kind) != raw[kind].count) {
            std::printf("section %u: %u items in the file, %u records read\n", kind, raw[kind].count,
                        MilGen_MapCount(kind));
            ++bad;
        }

    // The trees, in the order of the file.
    const std::vector<uint8_t>& body = raw[CIFK_TREE].bytes;
    uint32_t roots = 0, functions = 0;
    for (size_t at = 0; at < body.size() && !bad;) {
        RawTree t;
        t.code = body[at];
        uint32_t w[8] = {};
        if (!decode(body, at, t.text, w, 0)) {
            std::printf("tree %u: cannot be decoded from the file\n", roots + 1);
            return 1;
        }
        ++roots;
        t.ref = t.code == CILC_FNCDF ? w[1] : t.code == CILC_INITL ? w[1] : w[3];
        functions += t.code == CILC_FNCDF;
        const CILNode* tree = reader_tree(t);
        if (!tree) {
            std::printf("tree %u (code %u, record %s): the reader kept no tree\n", roots, t.code, hex(t.ref).c_str());
            ++bad;
            break;
        }
        std::string mine;
        encode(tree, mine);
        if (mine != t.text) {
            show_difference(("tree " + std::to_string(roots)).c_str(), t.text, mine);
            ++bad;
        }
    }
    if (bad)
        return 1;
    std::printf("records agree: %u functions, %u symbols, %u names, %u constants, %u shapes; %u trees (%u "
                "function bodies)\n",
                raw[CIFK_FUNCTION].count, raw[CIFK_SYMBOL].count, raw[CIFK_NAME].count, raw[CIFK_CONST].count,
                raw[CIFK_SHAPE].count, roots, functions);
    if (trees)
        for (const FunctionRecord* fn = unit_root; fn; fn = fn->NextDecl) {
            const DictSymbol* s = fn->Symbol;
            if (!s || !s->Ident)
                continue; /* the unit's own record */
            const std::string name(s->Ident->text, (size_t)s->Ident->length);
            std::printf("%s: %s\n", name.c_str(), fn->FuncTree ? shape(fn->FuncTree).c_str() : "(no body)");
        }
    return 0;
}
