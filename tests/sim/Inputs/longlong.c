/* 64-bit products, quotients and remainders through the runtime routines;
 * their low words are compared with those of the values worked out on the
 * host (held in variables), and each right one adds its bit to the exit
 * status. */
long long a = 123456789012LL, b = -98765LL, q, m, p;
long long ep = -12193209766770180LL, eq = -1250005LL, em = 45187LL;
unsigned long long ua = 18446744073709551000ULL, ub = 1000ULL, uq, um;
unsigned long long euq = 18446744073709551ULL, eum = 0ULL;
int main(void)
{
    int status = 0;
    p = a * b;
    q = a / b;
    m = a % b;
    uq = ua / ub;
    um = ua % ub;
    if ((int)p == (int)ep) status += 1;
    if ((int)q == (int)eq) status += 2;
    if ((int)m == (int)em) status += 4;
    if ((int)uq == (int)euq) status += 8;
    if ((int)um == (int)eum) status += 16;
    return status;
}
