/* nests whose dependences all point one way in the plane of the outer
 * loop and one inner loop: x[i][j] reads the element one row up and one
 * column right, w[i][j][k] the element one plane up and two columns of
 * the innermost loop left; and a nest whose directions disagree */
#include "out.h"

int x[40][40], y[40][40], v[40][40];
int w[12][12][12];

int main(void)
{
    int i, j, k, t = 0;
    for (i = 0; i < 40; i++)
        for (j = 0; j < 40; j++) {
            x[i][j] = v[i][j] = i - j;
            y[i][j] = i * 3 + j;
        }
    for (i = 0; i < 12; i++)
        for (j = 0; j < 12; j++)
            for (k = 0; k < 12; k++)
                w[i][j][k] = i + j * 2 - k;
    for (i = 1; i < 40; i++)
        for (j = 0; j < 39; j++)
            x[i][j] = x[i - 1][j + 1] + y[i][j];
    for (i = 1; i < 12; i++)
        for (j = 0; j < 12; j++)
            for (k = 2; k < 12; k++)
                w[i][j][k] = w[i - 1][j][k - 2] * 2 + j;
    for (i = 1; i < 40; i++)
        for (j = 1; j < 39; j++)
            v[i][j] = v[i - 1][j + 1] + v[i - 1][j - 1];
    for (i = 0; i < 40; i++)
        for (j = 0; j < 40; j++)
            t = t * 31 + x[i][j] + v[i][j] * 3;
    for (i = 0; i < 12; i++)
        for (j = 0; j < 12; j++)
            for (k = 0; k < 12; k++)
                t = t * 7 + w[i][j][k];
    put_hex((unsigned)t);
    return 0;
}
