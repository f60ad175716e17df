extern void note(int);
void loop_scale(int *a, int *b, int c)
{
    int i;
    for (i = 0; i < 100; i++)
        a[i] = b[i] * c;
}
void loop_divide(float *a, float *b)
{
    int i;
    for (i = 0; i < 100; i++)
        a[i] = b[i] / 3.0f;
}
/* a call in the loop */
void loop_call(int *a)
{
    int i;
    for (i = 0; i < 50; i++)
        note(a[i]);
}
/* no trip count known before the loop */
void loop_open(int *a, int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = i;
}
