/* Builtins of the T bit, the product halves, the extract and the status
 * register: each right result adds its bit to the exit status. */
int m1 = -1, one = 1, big = 0x7FFFFFFF;
unsigned int hi = 0x12345678u, lo = 0x9ABCDEF0u;
/* the status register read in functions of its own, as the code around it
 * would otherwise decide where it lands */
static void set_mask(int m) { _builtin_set_imask(m); }
static int get_mask(void) { return _builtin_get_imask(); }
static int get_sr(void) { return _builtin_get_cr(); }
int main(void)
{
    int ok = 0, old;
    if (_builtin_dmuls_h(m1, one) == -1 && _builtin_dmulu_h(m1, one) == 0) ok += 1;
    if (_builtin_dmuls_l(m1, one) == 0xFFFFFFFFu) ok += 2;
    if (_builtin_xtrct(hi, lo) == 0x56789ABCu) ok += 4;
    if (_builtin_ovf_addv(big, one) == 1 && _builtin_ovf_addv(one, one) == 0) ok += 8;
    if (_builtin_ovf_addv(big, one)) ok += 16;
    _builtin_sett();
    if (_builtin_negc(one) == -2) ok += 32;
    /* the interrupt mask is written into the status register read before it,
     * and read back from it as a field and as a part of the whole */
    old = get_mask();
    set_mask(5);
    if (get_mask() == 5 && ((get_sr() >> 4) & 15) == 5) ok += 64;
    set_mask(old);
    return ok;
}
