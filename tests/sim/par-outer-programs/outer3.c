/* a three-deep nest whose dependences agree only in the plane of the
 * outer and the innermost loop: z[i][j][k] reads z[i - 1][j][k - 2] and
 * z[i - 1][j - 1][k - 2], whose distances at the middle level differ */
#include "out.h"

int z[12][12][12];

int main(void)
{
    int i, j, k, t = 0;
    for (i = 0; i < 12; i++)
        for (j = 0; j < 12; j++)
            for (k = 0; k < 12; k++)
                z[i][j][k] = i * 5 - j + k * 3;
    for (i = 1; i < 12; i++)
        for (j = 1; j < 12; j++)
            for (k = 2; k < 12; k++)
                z[i][j][k] = z[i - 1][j][k - 2] + z[i - 1][j - 1][k - 2] * 3;
    for (i = 0; i < 12; i++)
        for (j = 0; j < 12; j++)
            for (k = 0; k < 12; k++)
                t = t * 7 + z[i][j][k];
    put_hex((unsigned)t);
    return 0;
}
