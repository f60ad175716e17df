/* Characters of a string counted by class in one loop. */
static const char text[] = "Hello, World! 12345 kx registers.";
int main(void)
{
    int i;
    /* digit sums the digits' values, so 12345 adds 15; the other three count characters. */
    int upper = 0, lower = 0, digit = 0, other = 0;
    unsigned int hash = 5381;
    for (i = 0; text[i]; i++) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            upper++;
        else if (c >= 'a' && c <= 'z')
            lower++;
        else if (c >= '0' && c <= '9')
            digit += c - '0';
        else
            other++;
        /* Unsigned arithmetic wraps by definition, and the cast keeps a signed char from extending
           its sign. */
        hash = hash * 33u + (unsigned char)c;
    }
    return (int)((hash ^ (unsigned)(upper * 64 + lower * 8 + digit + other)) & 0xffu);
}
