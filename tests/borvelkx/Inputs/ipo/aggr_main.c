/* Calls and the structures, arrays and doubles of their callers: callees
 * that leave them alone, only read them, write one member, overwrite them
 * whole, write one element; loops whose reads a call may or may not
 * change. */
#include <stdio.h>
struct rec { int a, b; double d; };
struct rec gs;
double gd, gd2;
int garr[4];
void touch_other(void);
int read_rec(void);
void set_b(int v);
void fill_rec(void);
void set_d(double v);
void scale_d(void);
void set_elem(int i, int v);
static struct rec st;
static int sarr[4];
static double sd;
static void bump_sarr2(int v) { sarr[2] = v; }
static int peek_sd(void) { return (int)(sd * 10.0); }
static void reset_st(void) { struct rec z; z.a = 70; z.b = 71; z.d = 7.5; st = z; }
int main(void)
{
    int i, acc = 0, total = 0;
    gs.a = 1;
    gs.b = 2;
    gs.d = 0.5;
    touch_other();
    printf("other %d %d %d\n", gs.a, gs.b, (int)(gs.d * 10.0));
    gs.a = 3;
    printf("read %d\n", read_rec());
    gs.a = 5;
    set_b(9);
    printf("set_b %d %d\n", gs.a, gs.b);
    gs.a = 11;
    gs.d = 1.25;
    fill_rec();
    printf("fill %d %d %d\n", gs.a, gs.b, (int)(gs.d * 100.0));
    gd = 1.5;
    set_d(2.75);
    printf("set_d %d\n", (int)(gd * 100.0));
    gd = 4.0;
    scale_d();
    printf("scale %d %d\n", (int)gd, (int)gd2);
    garr[1] = 6;
    set_elem(2, 8);
    printf("elem %d %d\n", garr[1], garr[2]);
    sarr[0] = 3;
    bump_sarr2(12);
    printf("sarr %d %d\n", sarr[0], sarr[2]);
    sd = 2.5;
    printf("sd %d\n", peek_sd());
    st.a = 7;
    st.d = 0.25;
    touch_other();
    printf("st %d %d\n", st.a, (int)(st.d * 100.0));
    reset_st();
    printf("reset %d %d %d\n", st.a, st.b, (int)(st.d * 10.0));
    for (i = 0; i < 4; i++) {
        acc += gs.a;
        touch_other();
    }
    for (i = 0; i < 4; i++) {
        total += gs.b;
        set_b(i);
    }
    printf("loops %d %d\n", acc, total);
    return 0;
}
