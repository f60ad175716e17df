/* Combines structures, pointers, floating values and constants under many operators, to exercise
   the type checks on operands, assignments and conditions. */
struct s { int a; } sv, sw;
struct t { int b; } tv;
int i, *ip, arr[4];
char *cp;
double d;
const int ci = 1;
void fn(void);
int f(void)
{
    i = sv * 2 + d % 3 + (cp << 1) + (i | d);
    i = (sv + 1) + (cp - d);
    i = sv && i;
    i = (sv == sw) + (ip == 5) + (sv < i);
    1 = i; ci = 2; arr = ip; fn = 0;
    sv = tv; i = sv; ip = cp; ip = 0; ip = (void *)cp; cp = "text";
    sv += 1; d %= 2; ip += ip; d *= sv;
    i++; ++ci; 5--;
    i = sv ? 1 : 2;
    return i;
}
