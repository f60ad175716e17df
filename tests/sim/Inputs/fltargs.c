/* Single-precision arguments and results in the floating-point registers of
 * the single-precision unit: each register is a half of its pair, and a
 * value stays in the half it came in.  Every operation is exact, so any
 * rounding mode gives the same results; each right one adds its bit to the
 * exit status. */
float poly(float x, float a, float b, float c) { return (a * x + b) * x + c; }
float neg(float x) { return -x; }
int main(void)
{
    int s = 0;
    if (poly(2.0f, 0.5f, -2.0f, 8.0f) == 6.0f) s += 1;
    if (neg(1.5f) == -1.5f) s += 2;
    if (poly(3.0f, 1.0f, 2.0f, 3.0f) == 18.0f) s += 4;
    return s;
}
