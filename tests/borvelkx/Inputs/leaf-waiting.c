/* A leaf loop with more values live than the allocator's caller-saved
 * registers: n stays in R5, where it arrives, and the loop's other values
 * take callee-saved registers that become free scratch registers. */
int fold(const unsigned char *s, int n)
{
    unsigned char sum = 0;
    int i;
    for (i = 0; i < n; i++)
        sum = (unsigned char)(sum * 3 + s[i]);
    return sum;
}
