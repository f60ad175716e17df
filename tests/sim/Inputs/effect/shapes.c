/* Loops the effect-based unrolling may shuffle or coalesce: a row pair of
 * doubles, a private scalar between two statements, a trip shorter than
 * two shuffles, and loops whose copies may not be interleaved (a carried
 * element, a scalar read before it is set). */
#include "out.h"

double p[16][64], q[17][64];
float sa[64], sb[64], sc[64];
float run = 0.5f;

static void fill(int k)
{
    int i, j;
    for (i = 0; i < 17; i++)
        for (j = 0; j < 64; j++)
            q[i][j] = (double)((i * 7 + j * 3 + k) % 19) * 0.25;
    for (i = 0; i < 64; i++) {
        sa[i] = (float)((i + k) % 5);
        sb[i] = (float)((i * 3 + k) % 7) * 0.5f;
        sc[i] = (float)((i * 5 + k) % 3) + 0.25f;
    }
}

static unsigned check_p(void)
{
    unsigned h = 0;
    int i, j;
    for (i = 0; i < 16; i++)
        for (j = 0; j < 64; j++)
            h = h * 31u + (unsigned)(p[i][j] * 100.0);
    return h;
}

static unsigned check_sa(void)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < 64; i++)
        h = h * 31u + (unsigned)(int)(sa[i] * 64.0f);
    return h;
}

void pairs(void)
{
    int i, j;
    for (i = 0; i < 16; i++)
        for (j = 0; j < 64; j++)
            p[i][j] = q[i][j] + q[i + 1][j];
}

void free_copies(void)
{
    int i;
    float w;
    for (i = 0; i < 64; i++) {
        w = sb[i] * sc[i];
        sa[i] = w + sb[i];
    }
}

void carried(void)
{
    int i;
    for (i = 1; i < 64; i++)
        sa[i] = sa[i - 1] * 0.5f + sb[i];
}

void running(void)
{
    int i;
    for (i = 0; i < 64; i++) {
        sa[i] = run * sc[i];
        run = sb[i];
    }
}

void short_trip(void)
{
    int i;
    for (i = 0; i < 6; i++)
        sa[i] = sb[i] * sc[i];
}

int main(void)
{
    int k;
    for (k = 0; k < 3; k++) {
        fill(k);
        pairs();
        put_hex(check_p());
        free_copies();
        put_hex(check_sa());
        carried();
        put_hex(check_sa());
        running();
        put_hex(check_sa());
        short_trip();
        put_hex(check_sa());
    }
    return 0;
}
