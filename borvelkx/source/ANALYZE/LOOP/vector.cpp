/*
 * Integer vectors of the loop-nest transformations: a count and its elements
 * in one allocation from the control-flow scope section.
 */
#include <cstring>
#include <string>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "ANALYZE/LOOP/int_matrix.h"

namespace {
// Creates, copies, subtracts and prints integer vectors whose elements are addressed from 1 to
// Count. A new vector comes zeroed from the control-flow scope section and lives as long as that
// section, so nothing here frees one. Null vectors, non-positive counts and unequal sizes end in a
// logical error under this source name instead of a returned status.
const char* const kSource = "hopt/vector";
}

IntVector* Hopt_NewVector(int32_t n)
{
    if (n <= 0)
        LogicalError(kSource, __LINE__, 1, "ベクトルの要素数が正でない", nullptr);
    // One extra int32_t is reserved for the count in front of the elements: n = 3 takes 16 bytes.
    auto* v = static_cast<IntVector*>(AllocMemZero(CflowScopeMemSection, (int32_t)sizeof(int32_t) * (n + 1)));
    v->Count = n;
    return v;
}

void Hopt_CopyVector(IntVector* destination, const IntVector* source)
{
    if (!destination || !source)
        LogicalError(kSource, __LINE__, 1, "ベクトルがNULL", nullptr);
    if (destination->Count != source->Count)
        LogicalError(kSource, __LINE__, 1, "コピー元とコピー先のベクトルの大きさが異なる", nullptr);
    std::memcpy(destination->Element, source->Element, sizeof(int32_t) * (size_t)source->Count);
}

IntVector* Hopt_DupVector(const IntVector* v)
{
    if (!v)
        LogicalError(kSource, __LINE__, 1, "ベクトルがNULL", nullptr);
    IntVector* d = Hopt_NewVector(v->Count);
    Hopt_CopyVector(d, v);
    return d;
}

void Hopt_SubVector(IntVector* a, const IntVector* b)
{
    if (!a || !b)
        LogicalError(kSource, __LINE__, 1, "ベクトルがNULL", nullptr);
    if (a->Count != b->Count)
        LogicalError(kSource, __LINE__, 1, "引き算するベクトルの大きさが異なる", nullptr);
    // The result replaces a, and b is left unchanged.
    for (int32_t k = 1; k <= a->Count; ++k)
        Hopt_VectorAt(a, k) -= Hopt_VectorAt(b, k);
}

// Builds the whole text first and then copies what fits, so the result tells whether the text is
// complete. A null buffer or a size of 0 gives false with nothing written.
bool Hopt_FormatVector(char* buffer, size_t size, const IntVector* v)
{
    if (!v)
        LogicalError(kSource, __LINE__, 1, "ベクトルがNULL", nullptr);
    std::string text = "[";
    for (int32_t k = 1; k <= v->Count; ++k) {
        char number[32];
        std::snprintf(number, sizeof number, "%d", Hopt_VectorAt(v, k));
        if (k > 1)
            text += ", ";
        text += number;
    }
    text += "]";
    if (!buffer || size == 0)
        return false;
    // One byte is kept for the terminator: a text of 28 characters needs a size of 29, and with a
    // size of 28 it loses its last character and the call returns false.
    const size_t n = text.size() < size ? text.size() : size - 1;
    std::memcpy(buffer, text.c_str(), n);
    buffer[n] = '\0';
    return n == text.size();
}

void Hopt_PrintVector(FILE* stream, const IntVector* v)
{
    if (!v)
        LogicalError(kSource, __LINE__, 1, "ベクトルがNULL", nullptr);
    std::fputc('[', stream);
    for (int32_t k = 1; k <= v->Count; ++k)
        std::fprintf(stream, k > 1 ? ", %d" : "%d", Hopt_VectorAt(v, k));
    std::fputc(']', stream);
}
