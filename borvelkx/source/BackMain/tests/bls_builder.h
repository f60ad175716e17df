/* A binary map of a previous link, built in memory for the tests of its
 * readers. */
#ifndef BORVELKX_BACKMAIN_TESTS_BLS_BUILDER_H
#define BORVELKX_BACKMAIN_TESTS_BLS_BUILDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/* Builds a binary map in memory, field by field, big-endian. */
struct BlsBuilder {
    std::vector<uint8_t> names{};
    struct Sym { std::string name; uint32_t address, section; };
    std::vector<Sym> globals, statics;
    struct Func { std::string name; std::vector<Sym> locals; };
    std::vector<Func> functions;
    std::vector<std::pair<std::string, uint32_t>> sections; /* name, start (kind 0) */
    std::string source;

    uint32_t name_of(const std::string& n)
    {
        const uint32_t off = (uint32_t)names.size();
        names.insert(names.end(), n.begin(), n.end());
        names.push_back(0);
        return off;
    }
    static void put(std::vector<uint8_t>& b, uint32_t w)
    {
        for (int i = 3; i >= 0; --i)
            b.push_back((uint8_t)(w >> (8 * i)));
    }
    static void patch(std::vector<uint8_t>& b, size_t at, uint32_t w)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = (uint8_t)(w >> (8 * (3 - i)));
    }
    void put_syms(std::vector<uint8_t>& b, const std::vector<Sym>& v)
    {
        put(b, (uint32_t)v.size());
        for (const Sym& s : v) {
            put(b, name_of(s.name));
            put(b, s.address);
            put(b, s.section);
        }
    }
    std::vector<uint8_t> build()
    {
        std::vector<uint8_t> b = {0x7F, 'M', 'A', 'P', 1, 4, 0, 0};
        b.resize(36, '0');
        put(b, 0); /* string table, patched */
        put(b, 0); /* section table, patched */
        put_syms(b, globals);
        put(b, 1);
        put(b, name_of(source));
        const size_t data_ref = b.size();
        put(b, 0);
        patch(b, data_ref, (uint32_t)b.size());
        put_syms(b, statics);
        put(b, (uint32_t)functions.size());
        std::vector<size_t> list_refs;
        for (const Func& f : functions) {
            put(b, name_of(f.name));
            list_refs.push_back(b.size());
            put(b, 0);
        }
        for (size_t i = 0; i < functions.size(); ++i) {
            patch(b, list_refs[i], (uint32_t)b.size());
            put_syms(b, functions[i].locals);
        }
        patch(b, 40, (uint32_t)b.size());
        put(b, (uint32_t)sections.size());
        for (auto& s : sections) {
            put(b, name_of(s.first));
            put(b, s.second);
            put(b, 0);
        }
        patch(b, 36, (uint32_t)b.size());
        put(b, (uint32_t)names.size());
        b.insert(b.end(), names.begin(), names.end());
        return b;
    }
};

#endif
