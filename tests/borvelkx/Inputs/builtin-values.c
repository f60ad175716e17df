/* Builtins of the T bit, the product halves and the extract: each right
 * result adds its bit to the exit status. */
int m1 = -1, one = 1, big = 0x7FFFFFFF;
unsigned int hi = 0x12345678u, lo = 0x9ABCDEF0u;
int main(void)
{
    int ok = 0;
    if (_builtin_dmuls_h(m1, one) == -1 && _builtin_dmulu_h(m1, one) == 0) ok += 1;
    if (_builtin_dmuls_l(m1, one) == 0xFFFFFFFFu) ok += 2;
    if (_builtin_xtrct(hi, lo) == 0x56789ABCu) ok += 4;
    if (_builtin_ovf_addv(big, one) == 1 && _builtin_ovf_addv(one, one) == 0) ok += 8;
    if (_builtin_ovf_addv(big, one)) ok += 16;
    _builtin_sett();
    if (_builtin_negc(one) == -2) ok += 32;
    return ok;
}
