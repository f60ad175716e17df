/* A variable that waits in the frame while an innermost loop uses its
 * register: u lives through the first loop without being used there, so the
 * loop's constant takes u's register, u being saved at the end of the
 * preheader and restored at the loop's exits.  The preheader also defines a
 * value the loop keeps in the frame (m * e), and the second allocation pass
 * must not give that definition u's register before u is saved (with the
 * low-level redundancy and dead-code passes before allocation off, as
 * programs-no-retry.test runs it, the preheader keeps that definition). */
#include "out.h"

int count;

int crowded(int n, int m)
{
    int a = n, b = m, e = n * m, r = 7, t = 9, u = 21, i, s = 0;
    for (i = 0; i < n; i++) {
        s += i * a + b * m + m * e;
        a += 1;
        b ^= s;
        if (s > 100000)
            break;
    }
    for (i = 0; i < n; i++) {
        s += 3 + 5 + r + t;
        count++;
        u = u + 1;
    }
    return s + u;
}

int main(void)
{
    put_hex((unsigned int)crowded(7, 3));
    put_hex((unsigned int)crowded(40, -2));
    put_hex((unsigned int)count);
    return 0;
}
