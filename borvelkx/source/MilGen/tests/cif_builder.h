/*
 * A small writer of unit files for the tests: items are added per section and
 * numbered in the order added (their CifRef is returned); the tree section is
 * a sequence of encoded nodes in prefix order.  build() lays the file out as
 * the front end does: header, a 16-entry section table at 24, then each
 * section as one chunk (or, for the trees, split into chunks at given node
 * counts).
 */
#ifndef BORVELKX_MILGEN_TESTS_CIF_BUILDER_H
#define BORVELKX_MILGEN_TESTS_CIF_BUILDER_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class CifBuilder {
public:
    static void put32(std::vector<uint8_t>& b, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back((uint8_t)(v >> (8 * i)));
    }
    static void set32(std::vector<uint8_t>& b, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
    }
    static uint32_t ref(uint32_t kind, uint32_t ordinal) { return kind | (ordinal << 8); }

    uint16_t language = 1;

    void file_info(const std::string& source, uint32_t int_consts = 0, uint32_t temp_base = 0)
    {
        std::vector<uint8_t>& b = sec_[1];
        b.assign(134, 0);
        const char product[] = "Q-5071-348,Q-926";
        for (int i = 0; i < 16; ++i)
            b[(size_t)i] = (uint8_t)product[i];
        set32(b, 28, int_consts);
        set32(b, 64, temp_base);
        b[132] = (uint8_t)source.size();
        b[133] = (uint8_t)(source.size() >> 8);
        b.insert(b.end(), source.begin(), source.end());
        count_[1] = 1;
    }
    uint32_t name(const std::string& text)
    {
        put32(sec_[5], 0);
        put32(sec_[5], (uint32_t)text.size());
        sec_[5].insert(sec_[5].end(), text.begin(), text.end());
        return ref(5, count_[5]++);
    }
    /* A symbol: its name, Kind, Class and type kind; further words by offset. */
    uint32_t symbol(uint32_t name_ref, uint32_t kind, uint32_t cls, uint32_t type,
                    std::initializer_list<std::pair<int, uint32_t>> words = {})
    {
        return symbol(name_ref, kind, cls, type, std::vector<std::pair<int, uint32_t>>(words));
    }
    uint32_t symbol(uint32_t name_ref, uint32_t kind, uint32_t cls, uint32_t type,
                    const std::vector<std::pair<int, uint32_t>>& words)
    {
        std::vector<uint8_t> item(124, 0);
        set32(item, 0, 0x00400002);  /* a signed 4-byte integer */
        set32(item, 4, type | (kind << 5) | (cls << 15));
        set32(item, 60, name_ref);
        for (auto& w : words)
            set32(item, (size_t)w.first, w.second);
        sec_[4].insert(sec_[4].end(), item.begin(), item.end());
        return ref(4, count_[4]++);
    }
    /* A function item; words by offset (0 its number, 12 next, 16 nested, 24 symbol). */
    uint32_t function(std::initializer_list<std::pair<int, uint32_t>> words, std::vector<uint32_t> list = {})
    {
        std::vector<uint8_t> item(176, 0);
        for (auto& w : words)
            set32(item, (size_t)w.first, w.second);
        set32(item, 172, (uint32_t)list.size());
        for (uint32_t r : list)
            put32(item, r);
        sec_[2].insert(sec_[2].end(), item.begin(), item.end());
        return ref(2, count_[2]++);
    }
    /* A constant: attribute and type words, its value bytes, the chain word. */
    uint32_t constant(uint32_t attribute, uint32_t type_word, const std::vector<uint8_t>& value, uint32_t chain = 0,
                      uint32_t stated_bytes = UINT32_MAX)
    {
        std::vector<uint8_t> item(40, 0);
        set32(item, 0, attribute);
        set32(item, 4, type_word);
        set32(item, 8, stated_bytes == UINT32_MAX ? (uint32_t)value.size() : stated_bytes);
        set32(item, 12, chain);
        set32(item, 24, 0xFFFFFFFFu);
        item.insert(item.end(), value.begin(), value.end());
        sec_[6].insert(sec_[6].end(), item.begin(), item.end());
        return ref(6, count_[6]++);
    }
    /* One dimension of an array record: lower and upper bound, the byte
     * distance between neighbouring elements along it; flags 0 (all known). */
    struct Dim {
        int32_t lower, upper, multiplier;
        uint32_t flags = 0; /* 1: the multiplier word names a variable */
    };
    /* An array record (section 8): its dimension records in the dictionary's
     * order, the last declared (slowest-varying) dimension first, as the
     * subscript lists hold their subscripts; the virtual origin is the sum of
     * lower bound times multiplier and the element count the product of the
     * extents. */
    uint32_t dimension(const std::vector<Dim>& dims, uint32_t array_flags = 0)
    {
        std::vector<uint8_t>& b = sec_[8];
        int32_t origin = 0, total = 1;
        for (const Dim& d : dims) {
            origin += d.lower * d.multiplier;
            total *= d.upper >= d.lower ? d.upper - d.lower + 1 : 0;
        }
        put32(b, 0);
        put32(b, array_flags);
        put32(b, (uint32_t)origin);
        put32(b, (uint32_t)total);
        put32(b, (uint32_t)dims.size());
        for (const Dim& d : dims) {
            put32(b, d.flags);
            put32(b, (uint32_t)d.multiplier);
            put32(b, (uint32_t)d.upper);
            put32(b, (uint32_t)d.lower);
            put32(b, (uint32_t)(d.upper >= d.lower ? d.upper - d.lower + 1 : 0));
        }
        return ref(8, count_[8]++);
    }
    /* One encoded node: the code byte, then the payload words from offset 4
     * (the rest of the node's size is zero). */
    void node(uint8_t code, std::initializer_list<uint32_t> words = {}, uint32_t header_bits = 0)
    {
        node(code, std::vector<uint32_t>(words), header_bits);
    }
    void node(uint8_t code, const std::vector<uint32_t>& words, uint32_t header_bits)
    {
        static const uint8_t sizes[110] = {
            8, 4, 12, 4, 8, 8, 8, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 12, 4, 4, 4, 32, 12, 32, 12, 4, 12, 12, 16, 12,
            12, 12, 12, 12, 12, 16, 16, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
            12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 16, 12, 16, 16, 16, 16, 16, 16, 16, 16, 12, 28, 20, 20, 16,
            4, 4, 12, 4, 12, 8, 8, 4, 4, 12, 4, 4, 12, 12, 12, 4, 4, 4, 4, 4, 4, 16, 16, 8, 8, 4, 8, 12};
        const size_t size = code < 110 ? sizes[code] : 4;
        const size_t start = sec_[9].size();
        put32(sec_[9], code | (header_bits << 8));
        sec_[9].resize(start + size, 0);
        size_t at = start + 4;
        for (uint32_t w : words) {
            if (at + 4 <= start + size)
                set32(sec_[9], at, w);
            at += 4;
        }
        ++count_[9];
    }
    void end_list() { node(83); }
    void null_operand() { node(82); }
    uint32_t tree_nodes() const { return count_[9]; }

    /* Tree chunks end after these node counts (empty: one chunk). */
    std::vector<uint32_t> tree_splits;
    /* Table order of the kinds (default 1 to 16). */
    std::vector<uint32_t> table_order;

    std::vector<uint8_t> build() const
    {
        std::vector<uint8_t> f;
        f.push_back(0x6F);
        f.push_back(0);
        f.push_back((uint8_t)language);
        f.push_back((uint8_t)(language >> 8));
        put32(f, 2 | (3u << 16));
        put32(f, 0);
        put32(f, 16);
        put32(f, 24);
        put32(f, 3);
        f.resize(24 + 16 * 24, 0);
        std::vector<uint32_t> order = table_order;
        if (order.empty())
            for (uint32_t k = 1; k <= 16; ++k)
                order.push_back(k);
        for (size_t i = 0; i < order.size() && i < 16; ++i)
            f[24 + 24 * i] = (uint8_t)order[i];
        for (size_t i = 0; i < order.size() && i < 16; ++i) {
            const uint32_t k = order[i];
            if (count_[k] == 0)
                continue;
            const size_t entry = 24 + 24 * i;
            set32(f, entry + 8, (uint32_t)f.size());
            set32(f, entry + 12, count_[k]);
            set32(f, entry + 16, 0xFFFFFFFFu);
            if (k == 9 && !tree_splits.empty())
                write_tree_chunks(f);
            else
                write_chunk(f, k, sec_[k], count_[k], 0);
        }
        return f;
    }

private:
    std::vector<uint8_t> sec_[17];
    uint32_t count_[17] = {};

    static size_t write_chunk(std::vector<uint8_t>& f, uint32_t kind, const std::vector<uint8_t>& bytes,
                              uint32_t items, uint32_t next)
    {
        const size_t at = f.size();
        put32(f, kind);
        put32(f, (uint32_t)bytes.size());
        put32(f, next);
        put32(f, items);
        put32(f, 0xFFFFFFFFu);
        put32(f, 0);
        f.insert(f.end(), bytes.begin(), bytes.end());
        return at;
    }
    void write_tree_chunks(std::vector<uint8_t>& f) const
    {
        /* node boundaries: walk the encoded nodes by their code's size */
        std::vector<size_t> starts;
        for (size_t p = 0; p < sec_[9].size();) {
            starts.push_back(p);
            const uint8_t code = sec_[9][p];
            CifBuilder probe;
            probe.node(code);
            p += probe.sec_[9].size();
        }
        starts.push_back(sec_[9].size());
        std::vector<uint32_t> cuts = tree_splits;
        cuts.push_back(count_[9]);
        uint32_t from = 0;
        size_t previous_record = 0;
        for (uint32_t cut : cuts) {
            std::vector<uint8_t> bytes(sec_[9].begin() + (long)starts[from], sec_[9].begin() + (long)starts[cut]);
            const size_t at = write_chunk(f, 9, bytes, cut - from, 0);
            if (previous_record)
                set32(f, previous_record + 8, (uint32_t)at);
            previous_record = at;
            from = cut;
        }
    }
};

#endif
