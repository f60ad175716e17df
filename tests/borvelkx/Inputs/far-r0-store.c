/* Reads of uninitialized variables are fine here: the case is compiled, never run.
 * The array fills the near end of the frame, so the spill slots lie past the
 * displacement forms' reach. */
typedef struct { float f; } bits;
float inf_f;
char *keep_pad;

float quadrant(void)
{
    float y;
    bits by;
    long bx;
    int ys, xs;
    double ay;
    char pad[64];
    keep_pad = pad;
    by.f = y;
    xs = (bx & 0x80000000UL) != 0;
    ay = ys ? -y : (double)y;
    if (ay)
        if (inf_f || y)
            inf_f ? (xs ? 2.25 : 0.75) : 1.5;
    return ys ? -0.0f : 0.0f;
}
