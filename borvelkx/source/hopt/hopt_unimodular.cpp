/*
 * The unimodular transformation: the checks of its matrices and the answer
 * for a nest that is left as it is.
 */
#include "hopt/hopt_unimodular.h"

#include "BackMain/logical_error.h"
#include "hopt/hopt_nest.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/int_matrix.h"

namespace {
const char* const kSource = "hopt/unimodular";
const char* const kTimer = "Unimodular_Transformation";

void check_order(const IntMatrix* m, int32_t depth, int line)
{
    if (m->Rows != m->Columns)
        LogicalError(kSource, line, 1, "変換行列が正方行列でない", nullptr);
    if (m->Rows != depth)
        LogicalError(kSource, line, 1, "変換行列の次数がループネストの深さと異なる", nullptr);
}
} // namespace

int Unimodular_Transformation(Loop* nest, Loop** result, const IntMatrix* u, const IntMatrix* inverse)
{
    if (!nest)
        LogicalError(kSource, __LINE__, 1, "ループネストがNULL", nullptr);
    if (!u || !inverse)
        LogicalError(kSource, __LINE__, 1, "変換行列がNULL", nullptr);
    if (result)
        *result = nest;
    Hopt_Timer_Start(kTimer);
    const int32_t depth = Hopt_GetNestDepth(nest);
    check_order(u, depth, __LINE__);
    check_order(inverse, depth, __LINE__);
    /* integer matrices whose product is the identity both have the
     * determinant 1 or -1 */
    IntMatrix* identity = Hopt_IdentityMatrix(depth);
    IntMatrix* product = Hopt_MulMatrix(u, inverse);
    const bool inverse_matches = Hopt_EqualMatrix(product, identity) != 0;
    Hopt_FreeMatrix(identity);
    Hopt_FreeMatrix(product);
    if (!inverse_matches)
        LogicalError(kSource, __LINE__, 1, "ユニモジュラ行列とその逆行列の積が単位行列でない", nullptr);
    /* the nest is not rewritten: the loops, their bounds and the nest's
     * dependence information stay as they are */
    Hopt_ReportTransformation("ユニモジュラ変換", false, nest, nullptr);
    Hopt_Timer_Stop(kTimer);
    return 0;
}
