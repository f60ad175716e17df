/* Tests bit 7 of f: the masked value is 0 or 128, so the result is 1 or 0. */
unsigned char f;
int g(void)
{
    if ((f & 0x80) > 0)
        return 1;
    return 0;
}
