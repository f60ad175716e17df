/* Fills automatic aggregates from constant lists, then copies values out to globals. */
struct pair { unsigned short f0; unsigned short f1; };
struct pair g;
int out[3];
void init(int k)
{
    struct pair l = {4, 65534};
    int a[3] = {7, 8, 9};
    if (k)
        l.f1 = 3;
    g = l;
    /* k must be 0 to 2; init(1) leaves g as {4, 3} and out[0] as 8. */
    out[0] = a[k];
}
