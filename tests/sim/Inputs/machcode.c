/* Builtins that are single instructions of their own: the T bit read by
 * movt after sett and clrt, a nop, and one division step after div0u, whose
 * result is worked out by hand: (5<<16 << 1) - (2<<16) = 8<<16.  Each right
 * result adds its bit to the exit status. */
unsigned int n = 0x00050000u, d = 0x00020000u, step = 0x00080000u;
int main(void)
{
    int ok = 0;
    _builtin_sett();
    if (_builtin_movt() == 1) ok += 1;
    _builtin_clrt();
    _builtin_nop();
    if (_builtin_movt() == 0) ok += 2;
    _builtin_div0u();
    if (_builtin_div1(n, d) == step) ok += 4;
    return ok;
}
