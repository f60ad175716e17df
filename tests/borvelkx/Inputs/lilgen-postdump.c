float fsum(float a, float b, float c, float d);
int main(void)
{
    int i, s = 0;
    for (i = 0; i < 10; i++)
        s += i;
    return s + (int)fsum(1.0f, 2.0f, 3.0f, 4.0f);
}
float fsum(float a, float b, float c, float d) { return a * b + c * d; }
