/* Updates 37 independent floats, an odd count that pairs leave one over. */
float f[40];
void scale(int k)
{
    int i;
    for (i = 0; i < 37; i++)
        f[i] = f[i] * 0.5f + (float)k;
}
