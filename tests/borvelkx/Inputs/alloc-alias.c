/* Reads the adjusted p as unsigned and as signed: 100 becomes 200 and -56, giving 144. */
int both(signed char p)
{
    unsigned char *q;
    p += 100;
    q = (unsigned char *)&p;
    return *q + p;
}
