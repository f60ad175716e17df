/*
 * Loop splitting (see hopt_splitting.h).
 */
#include "hopt/hopt_splitting.h"

int Loop_Splitting(Loop* nest, Loop** result)
{
    if (result)
        *result = nest;
    return 0;
}
