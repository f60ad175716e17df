/* More values live at once than there are registers: some live in the
 * frame, and the sum is still the host's. */
int mix(int n)
{
    int a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8, i = 9, j = 10;
    int k = 11, l = 12, m = 13, o = 14, p = 15, q = 16, r = 17, s = 18;
    int t;
    for (t = 0; t < n; t++) {
        a += b; b += c; c += d; d += e; e += f; f += g; g += h; h += i; i += j;
        j += k; k += l; l += m; m += o; o += p; p += q; q += r; r += s; s += a;
    }
    return a ^ b ^ c ^ d ^ e ^ f ^ g ^ h ^ i ^ j ^ k ^ l ^ m ^ o ^ p ^ q ^ r ^ s;
}
int main(void)
{
    int v = mix(7);
    return (v ^ (v >> 8) ^ (v >> 16)) & 0xff;
}
