/* The callee of the hot pair, a unit of its own. */
unsigned int step(unsigned int x)
{
    return (x >> 3) + (x * 5u + 1u);
}
