#include <stdio.h>

/* Each procedure returns its narrow formal widened to int; every call
 * passes an int the formal cannot hold, so the formal holds the value
 * reduced to its type, whatever the caller's data flow knows. */
int widen_sc(signed char v) { return v; }
int widen_uc(unsigned char v) { return v; }
int widen_ss(short v) { return v; }
int widen_us(unsigned short v) { return v; }
/* the narrow value passed on from one formal to another */
int pass_sc(int k) { return widen_sc(k); }

int main(void)
{
    int big = 200;
    printf("%d %d %d %d\n", widen_sc(200), widen_uc(-1), widen_ss(70000), widen_us(-14));
    printf("%d %d\n", widen_sc(big), pass_sc(384));
    return 0;
}
