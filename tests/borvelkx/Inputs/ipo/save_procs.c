/* keeps a running total between calls: read before it is written */
int counter(int i)
{
    static int calls;
    calls = calls + i;
    return calls;
}
/* a static written before every read: nothing kept between calls */
int scaled(int i)
{
    static int last;
    last = i * 2;
    return last + 1;
}
