/* Builtins that compute values: byte and word swaps, the byte-order
 * reversal, the one-bit shifts and rotates, the carry and the T bit.  Each
 * result is compared with its value worked out by hand (held in variables);
 * each right one adds its bit to the exit status. */
unsigned int x = 0x12345678u, top = 0x80000001u;
unsigned int swapb = 0x12347856u, swapw = 0x56781234u, cnvl = 0x78563412u;
unsigned int shll = 0x2468ACF0u;
int m8 = -8;
int main(void)
{
    int ok = 0;
    if (_builtin_swapb(x) == swapb) ok += 1;
    if (_builtin_swapw(x) == swapw) ok += 2;
    if (_builtin_end_cnvl(x) == cnvl) ok += 4;
    if (_builtin_shll(x) == shll && _builtin_shar(m8) == -4 && _builtin_rotl(top) == 3u) ok += 8;
    _builtin_sett();
    if (_builtin_addc(1, 2) == 4) {
        _builtin_clrt();
        if (_builtin_subc(5, 2) == 3) ok += 16;
    }
    return ok;
}
