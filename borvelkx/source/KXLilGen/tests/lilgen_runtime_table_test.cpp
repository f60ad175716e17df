/* The runtime-routine table walked against the published rows of the
 * interface with the runtime library: ids, names and result types, written
 * out as the rows read ("a to b" ranges of the shift routines included). */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "KXLilGen/lil_gen.h"

namespace {

struct Row {
    int first, last;
    const char* names;
    const char* results; /* one per name, or a single value for all */
};

const Row kRows[] = {
    {1, 6, "_bfsbs, _bfsbu, _bfsws, _bfswu, _bfsls, _bfslu", "0"},
    {7, 12, "_bfxbs, _bfxbu, _bfxws, _bfxwu, _bfxls, _bfxlu", "1, 2, 3, 4, 5, 6"},
    {13, 18, "_divbs, _divbu, _divws, _divwu, _divls, _divlu", "1, 2, 3, 4, 5, 6"},
    {19, 24, "_modbs, _modbu, _modws, _modwu, _modls, _modlu", "1, 2, 3, 4, 5, 6"},
    {25, 28, "_quick_mvn, _quick_evn_mvn, _quick_odd_mvn, _slow_mvn", "0"},
    {29, 30, "_quick_strcpy, _slow_strcpy", "7"},
    {31, 32, "_quick_strcmp1, _slow_strcmp1", "5"},
    {33, 35, "_sftl, _sftra, _sftrl", "5, 5, 6"},
    {36, 36, "_muli", "5"},
    {37, 40, "_stoi, _stou, _itos, _utos", "5, 6, 9, 9"},
    {41, 48, "_dtof_a, _ftod_a, _dtoi_a, _dtou_a, _itod_a, _utod_a, _dtos_a, _stod_a", "9, 0, 5, 6, 0, 0, 9, 0"},
    {49, 56, "_adds, _addd_a, _subs, _subd_a, _muls, _muld_a, _divs, _divd_a", "9, 0, 9, 0, 9, 0, 9, 0"},
    {57, 60, "_fabsf, _fabs, _negs, _negd_a", "9, 0, 9, 0"},
    {61, 72, "_eqs, _eqd_a, _nes, _ned_a, _gts, _gtd_a, _lts, _ltd_a, _ges, _ged_a, _les, _led_a", "5"},
    {73, 76, "_divlsp, _modlsp, _divlspnm, _modlspnm", "5"},
    {77, 108, "_sta_sftl0 to _sta_sftl31", "5"},
    {109, 140, "_sta_sftrl0 to _sta_sftrl31", "6"},
    {141, 172, "_sta_sftra0 to _sta_sftra31", "5"},
    {173, 177, "_abs64, _add64, _sub64, _mul64, _div64s", "8"},
    {178, 180, "_div64u, _mod64s, _mod64u", "18, 8, 18"},
    {181, 185, "_neg64, _not64, _and64, _or64, _xor64", "8"},
    {186, 188, "_shlld64, _shlrd64, _shard64", "18, 18, 8"},
    {189, 192, "_bfs64s, _bfs64u, _bfx64s, _bfx64u", "0, 0, 8, 18"},
    {193, 202, "_cmplt64, _cmplt64u, _cmpgt64, _cmpgt64u, _cmple64, _cmple64u, _cmpge64, _cmpge64u, _cmpeq64, _cmpne64",
     "5"},
    {203, 212, "_convi64, _convu64, _convs64, _convs64u, _convf64, _convf64u, _convw64, _convw64u, _convd64, _convd64u",
     "0"},
    {213, 222, "_conv64i, _conv64u, _conv64s, _conv64us, _conv64f, _conv64uf, _conv64w, _conv64uw, _conv64d, _conv64ud",
     "5, 6, 9, 9, 9, 9, 0, 0, 10, 10"},
    {223, 226, "_bfs64sp1, _bfs64up1, _bfx64sp1, _bfx64up1", "0, 0, 8, 18"},
    {227, 237, "_padd24, _padd40, _pdiv16, _pdiv32, _pdiv24, _pdiv40, _pmul32, _pmul24, _pmul40, _psub24, _psub40",
     "21, 22, 19, 20, 21, 22, 20, 21, 22, 21, 22"},
    {238, 245, "_pconv16s, _pconv16w, _pconv32s, _pconv32w, _pconv24s, _pconv24w, _pconv40s, _pconv40w",
     "9, 10, 9, 10, 9, 10, 9, 10"},
    {246, 253, "_pconvs16, _pconvs32, _pconvs24, _pconvs40, _pconvw16, _pconvw32, _pconvw24, _pconvw40",
     "19, 20, 21, 22, 19, 20, 21, 22"},
    {254, 259, "_pcmplt40, _pcmple40, _pcmpgt40, _pcmpge40, _pcmpeq40, _pcmpne40", "5"},
    {260, 262, "_pdiv16_sat, _pdiv32_sat, _pmul32_sat", "19, 20, 20"},
    {263, 265, "_pack1_st16, _pack1_st32, _pack1_st64", "0"},
    {266, 268, "_pack1_ld16, _pack1_ld32, _pack1_ld64", "3, 5, 8"},
};

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const size_t b = item.find_first_not_of(' ');
        out.push_back(item.substr(b, item.find_last_not_of(' ') - b + 1));
    }
    return out;
}

std::vector<std::string> expand_names(const Row& r)
{
    const std::string text = r.names;
    const size_t to = text.find(" to ");
    if (to == std::string::npos)
        return split(text);
    const std::string first = text.substr(0, to);
    const std::string stem = first.substr(0, first.find_last_not_of("0123456789") + 1);
    std::vector<std::string> out;
    for (int n = 0; n <= r.last - r.first; n++)
        out.push_back(stem + std::to_string(n));
    EXPECT_EQ(out.back(), text.substr(to + 4));
    return out;
}

} // namespace

TEST(LilGenRuntimeTable, EveryRowAsPublished)
{
    int next_id = 1;
    for (const Row& r : kRows) {
        ASSERT_EQ(r.first, next_id) << "rows must cover every id once";
        const std::vector<std::string> names = expand_names(r);
        std::vector<std::string> results = split(r.results);
        ASSERT_EQ((int)names.size(), r.last - r.first + 1) << r.names;
        if (results.size() == 1)
            results.assign(names.size(), results[0]);
        ASSERT_EQ(results.size(), names.size()) << r.names;
        for (int i = 0; i < (int)names.size(); i++) {
            const int id = r.first + i;
            ASSERT_NE(RuntimeRoutineTable[id].name, nullptr) << id;
            EXPECT_EQ(RuntimeRoutineTable[id].name, names[i]) << "id " << id;
            EXPECT_EQ(RuntimeRoutineTable[id].result_type, std::stoi(results[i])) << names[i];
            EXPECT_EQ(lilGetRuntimeResultType(id), std::stoi(results[i])) << names[i];
            EXPECT_EQ(lilFindRuntimeRoutine(names[i].c_str()), id) << names[i];
        }
        next_id = r.last + 1;
    }
    EXPECT_EQ(next_id, RUNTIME_ROUTINE_COUNT + 1);
    EXPECT_EQ(RuntimeRoutineTable[0].name, nullptr);
}
