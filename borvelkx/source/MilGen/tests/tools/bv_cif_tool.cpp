// Test helper of the back end's end-to-end tests: writes small unit files and
// damages them.
//   bv_cif_tool unit FILE KIND     KIND: empty, longname, func, badcode, badref, badroot,
//                                  deep, loop, body, call5, sections (two parallel sections),
//                                  cadd, csub, cmul, cdiv, carg (double complex),
//                                  fio (a Fortran OPEN statement),
//                                  vsum, vwork, vauto (Fortran array statements and sum),
//                                  vintr, vintrk, vintrk3 (Fortran array intrinsics; DIM constant,
//                                  run-time, run-time and out of range),
//                                  vmove (Fortran shifts, SPREAD, PACK, RESHAPE, MERGE, ALL)
//   bv_cif_tool poke FILE OFFSET VALUE   (a little-endian 32-bit word)
//   bv_cif_tool cut FILE SIZE
#include "MilGen/tests/cif_builder.h"
#include "MilGen/tests/fortran_units.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static int write_file(const char* path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return 2;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0 ? 0 : 2;
}

static bool read_file(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    for (int c; (c = std::fgetc(f)) != EOF;)
        bytes.push_back((uint8_t)c);
    std::fclose(f);
    return true;
}

/* The unit of one function "main" (number 1) whose body is built by `body`. */
template <class Body> static CifBuilder function_unit(Body body)
{
    CifBuilder b;
    b.file_info("t.c");
    const uint32_t sym = b.symbol(b.name("main"), 0, 0, 1, {{64, CifBuilder::ref(2, 1)}});
    b.function({{0, 0}, {12, CifBuilder::ref(2, 1)}});
    const uint32_t fn = b.function({{0, 1}, {24, sym}});
    b.node(0, {fn});
    body(b, sym);
    b.end_list();
    return b;
}

/* The attribute word of double complex (float class 1), the kind in the
 * node header bits and the variables' byte size. */
constexpr uint32_t kComplexDouble = 1;
constexpr uint32_t kComplexKind = 7;
constexpr uint32_t kComplexBytes = 16;

static uint32_t complex_local(CifBuilder& u, const char* name)
{
    return u.symbol(u.name(name), 2, 4, kComplexKind, {{0, kComplexDouble}, {44, kComplexBytes}});
}

/* c = a OP b; with a, b and c local double complex variables. */
static CifBuilder complex_binary_unit(uint8_t op)
{
    return function_unit([op](CifBuilder& u, uint32_t) {
        const uint32_t a = complex_local(u, "a");
        const uint32_t v = complex_local(u, "b");
        const uint32_t c = complex_local(u, "c");
        u.file_info("t.c");
        u.node(1);
        u.null_operand();
        u.node(3);
        u.node(2, {1});
        u.node(35);
        u.node(69, {0, kComplexDouble, c}, kComplexKind);
        u.node(op, {0, kComplexDouble}, kComplexKind);
        u.node(69, {0, kComplexDouble, a}, kComplexKind);
        u.node(69, {0, kComplexDouble, v}, kComplexKind);
        u.end_list();
        u.end_list();
        u.null_operand();
    });
}

/* g(a); with a a local double complex variable and g an external function
 * returning int. */
static CifBuilder complex_argument_unit()
{
    return function_unit([](CifBuilder& u, uint32_t) {
        const uint32_t kInt = 0x00400002;
        const uint32_t a = complex_local(u, "a");
        const uint32_t g = u.symbol(u.name("g"), 0, 1, 1);
        u.file_info("t.c");
        u.node(1);
        u.null_operand();
        u.node(3);
        u.node(2, {1});
        u.node(23, {0, kInt, 0, 0, 0, 0, 0}, 1);
        u.node(25);
        u.node(26, {0, kComplexDouble}, kComplexKind);
        u.node(69, {0, kComplexDouble, a}, kComplexKind);
        u.end_list();
        u.node(69, {0, kInt, g}, 1);
        u.end_list();
        u.end_list();
        u.null_operand();
    });
}

/* OPEN statement: _tk_open with the header 1 and the unit number, a static
 * integer u, as its parameter list. */
static CifBuilder open_statement_unit()
{
    return function_unit([](CifBuilder& u, uint32_t) {
        const uint32_t kInt = 0x00400002;
        const uint32_t unit = u.symbol(u.name("u"), 2, 3, 1, {{44, 4}});
        const uint32_t open = u.symbol(u.name("_tk_open"), 0, 1, 1);
        const uint32_t one = u.constant(kInt, 1, {1, 0, 0, 0});
        u.file_info("t.f", one);
        u.node(1);
        u.null_operand();
        u.node(3);
        u.node(2, {1});
        u.node(24, {0, kInt}, 1);
        u.node(90);
        u.node(103, {0, kInt}, 1);
        u.node(70, {0, kInt, one}, 1);
        u.node(103, {0, kInt}, 1);
        u.node(69, {0, kInt, unit}, 1);
        u.end_list();
        u.node(69, {0, kInt, open}, 1);
        u.end_list();
        u.end_list();
        u.null_operand();
    });
}

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const std::string command = argv[1];
    if (command == "unit") {
        const std::string kind = argv[3];
        CifBuilder b;
        if (kind == "empty") {
            b.file_info("t.c");
        } else if (kind == "longname") {
            b.file_info(std::string(20000, 'n') + ".c"); /* larger than a small page */
        } else if (kind == "func") {
            b = function_unit([](CifBuilder&, uint32_t) {});
        } else if (kind == "badcode") {
            b = function_unit([](CifBuilder& u, uint32_t) { u.node(120); });
        } else if (kind == "badref") {
            b = function_unit([](CifBuilder& u, uint32_t) {
                u.node(2, {1});
                u.node(69, {0, 0, CifBuilder::ref(4, 9)});
                u.end_list();
            });
        } else if (kind == "body") {
            /* a = b + 1; if (a > 0) a = 2; return a; */
            b = function_unit([](CifBuilder& u, uint32_t) {
                const uint32_t kInt = 0x00400002;
                const uint32_t a = u.symbol(u.name("a"), 2, 4, 1, {{44, 4}});
                const uint32_t v = u.symbol(u.name("b"), 2, 4, 1, {{44, 4}});
                /* the integer constants, chained from the file information */
                const uint32_t one = u.constant(kInt, 1, {1, 0, 0, 0}, CifBuilder::ref(6, 1));
                const uint32_t zero = u.constant(kInt, 1, {0, 0, 0, 0}, CifBuilder::ref(6, 2));
                const uint32_t two = u.constant(kInt, 1, {2, 0, 0, 0});
                u.file_info("t.c", one);
                u.node(1);
                u.null_operand();
                u.node(3);
                u.node(2, {1});
                u.node(35);
                u.node(69, {0, kInt, a}, 1);
                u.node(57, {0, kInt}, 1);
                u.node(69, {0, kInt, v}, 1);
                u.node(70, {0, kInt, one}, 1);
                u.end_list();
                u.node(2, {2});
                u.node(16);
                u.node(27, {0, kInt}, 1);
                u.node(69, {0, kInt, a}, 1);
                u.node(70, {0, kInt, zero}, 1);
                u.node(2, {3});
                u.node(35);
                u.node(69, {0, kInt, a}, 1);
                u.node(70, {0, kInt, two}, 1);
                u.end_list();
                u.null_operand();
                u.end_list();
                u.node(2, {4});
                u.node(19);
                u.node(69, {0, kInt, a}, 1);
                u.end_list();
                u.end_list();
                u.null_operand();
            });
        } else if (kind == "sections") {
            /* int a, b;  two parallel sections { a = 3; } { b = 4; };
             * return a * 10 + b;  the automatics are chained from the
             * function's record (a, then b), each in a frame slot of its
             * own */
            const uint32_t kInt = 0x00400002;
            b.file_info("t.c");
            const uint32_t sym = b.symbol(b.name("main"), 0, 0, 1, {{64, CifBuilder::ref(2, 1)}});
            const uint32_t v = b.symbol(b.name("b"), 2, 4, 1, {{0, kInt}, {12, 4}, {20, 1}, {44, 4}});
            const uint32_t a = b.symbol(b.name("a"), 2, 4, 1, {{0, kInt}, {12, 4}, {20, 1}, {44, 4}, {52, v}});
            b.function({{0, 0}, {12, CifBuilder::ref(2, 1)}});
            const uint32_t fn = b.function({{0, 1}, {24, sym}, {48, a}});
            b.node(0, {fn});
            const uint32_t three = b.constant(kInt, 1, {3, 0, 0, 0}, CifBuilder::ref(6, 1));
            const uint32_t four = b.constant(kInt, 1, {4, 0, 0, 0}, CifBuilder::ref(6, 2));
            const uint32_t ten = b.constant(kInt, 1, {10, 0, 0, 0});
            b.file_info("t.c", three);
            b.node(1);
            b.null_operand();
            b.node(3);
            b.node(2, {1});
            b.node(107);
            const uint32_t targets[2] = {a, v};
            const uint32_t values[2] = {three, four};
            for (uint32_t k = 0; k < 2; ++k) {
                b.node(108, {k});
                b.node(2, {2 + k});
                b.node(35);
                b.node(69, {0, kInt, targets[k]}, 1);
                b.node(70, {0, kInt, values[k]}, 1);
                b.end_list();
            }
            b.end_list();
            b.end_list();
            b.node(2, {4});
            b.node(19);
            b.node(57, {0, kInt}, 1);
            b.node(59, {0, kInt}, 1);
            b.node(69, {0, kInt, a}, 1);
            b.node(70, {0, kInt, ten}, 1);
            b.node(69, {0, kInt, v}, 1);
            b.end_list();
            b.end_list();
            b.null_operand();
            b.end_list();
        } else if (kind == "call5") {
            /* g(1, 2, 3, 4, 5); with g an external function returning int */
            b = function_unit([](CifBuilder& u, uint32_t) {
                const uint32_t kInt = 0x00400002;
                const uint32_t g = u.symbol(u.name("g"), 0, 1, 1);
                std::vector<uint32_t> values;
                for (uint8_t v = 1; v <= 5; ++v)
                    values.push_back(u.constant(kInt, 1, {v, 0, 0, 0}));
                u.file_info("t.c", values[0]);
                u.node(1);
                u.null_operand();
                u.node(3);
                u.node(2, {1});
                u.node(23, {0, kInt, 0, 0, 0, 0, 0}, 1);
                u.node(25);
                for (uint32_t v : values) {
                    u.node(26, {0, kInt}, 1);
                    u.node(70, {0, kInt, v}, 1);
                }
                u.end_list();
                u.node(69, {0, kInt, g}, 1);
                u.end_list();
                u.end_list();
                u.null_operand();
            });
        } else if (kind == "cadd" || kind == "csub" || kind == "cmul" || kind == "cdiv") {
            const uint8_t op = kind == "cadd" ? 57 : kind == "csub" ? 58 : kind == "cmul" ? 59 : 60;
            b = complex_binary_unit(op);
        } else if (kind == "carg") {
            b = complex_argument_unit();
        } else if (kind == "fio") {
            b = open_statement_unit();
        } else if (kind == "vsum") {
            b = Fortran_ArraySumUnit();
        } else if (kind == "vwork") {
            b = Fortran_WorkArrayUnit();
        } else if (kind == "vauto") {
            b = Fortran_AutoWorkArrayUnit();
        } else if (kind == "vintr" || kind == "vintrk") {
            b = Fortran_IntrinsicsUnit(kind == "vintrk");
        } else if (kind == "vintrk3") {
            b = Fortran_IntrinsicsUnit(true, 3);
        } else if (kind == "vmove") {
            b = Fortran_RearrangeUnit();
        } else if (kind == "badroot") {
            b.file_info("t.c");
            b.node(69);
        } else if (kind == "deep") {
            b = function_unit([](CifBuilder& u, uint32_t sym) {
                u.node(2, {1});
                for (int i = 0; i < 100005; ++i)
                    u.node(61);
                u.node(69, {0, 0, sym});
                u.end_list();
            });
        } else if (kind == "loop") {
            /* the body's second chunk names itself as the next one */
            b = function_unit([](CifBuilder&, uint32_t) {});
            b.tree_splits = {1};
            std::vector<uint8_t> bytes = b.build();
            const size_t second = bytes.size() - 24 - 4;
            CifBuilder::set32(bytes, second + 8, (uint32_t)second);
            CifBuilder::set32(bytes, second + 12, 0);
            /* the section still expects its last node */
            return write_file(argv[2], bytes);
        } else {
            return 2;
        }
        return write_file(argv[2], b.build());
    }
    std::vector<uint8_t> bytes;
    if (!read_file(argv[2], bytes))
        return 2;
    if (command == "poke" && argc >= 5) {
        const size_t at = std::strtoul(argv[3], nullptr, 0);
        if (at + 4 > bytes.size())
            return 2;
        CifBuilder::set32(bytes, at, (uint32_t)std::strtoul(argv[4], nullptr, 0));
        return write_file(argv[2], bytes);
    }
    if (command == "cut") {
        bytes.resize(std::min(bytes.size(), (size_t)std::strtoul(argv[3], nullptr, 0)));
        return write_file(argv[2], bytes);
    }
    return 2;
}
