/* Arguments a callee reads or writes through: pointers, arrays, structures
 * by address and by value, a structure result, and pointers a callee keeps. */
#include <stdio.h>
/* Has to match the layout in args_f.c, because structures cross the call by value and by address. */
struct big { int a, b, c, d; };
struct big make_big(int k);
int sum_big(struct big s);
void bump_big(struct big s);
int read_ptr(const int *p);
void write_ptr(int *p, int v);
int sum_arr(int *a, int n);
void fill_arr(int *a, int n, int v);
void set_field(struct big *s, int v);
int get_field(struct big *s);
void keep(int *p);
void poke(int v);
int first_of(int a, int b);
int g, garr[3] = {5, 6, 7};
static struct big st = {1, 2, 3, 4};
int main(void)
{
    int x = 3, y = 4, z = 8, arr[4] = {1, 2, 3, 4};
    struct big s, t;
    s = make_big(5);
    printf("make %d %d %d %d\n", s.a, s.b, s.c, s.d);
    t = s;
    /* bump_big adds 100 to its copy only: t.a stays 5 and the sum is 5 + 6 + 7 + 8 = 26. */
    bump_big(t);
    printf("bump %d %d\n", t.a, sum_big(t));
    x = 7;
    /* The callee only reads x, so this is 7 * 2 + 7 = 21. */
    printf("read %d\n", read_ptr(&x) + x);
    write_ptr(&y, 11);
    printf("write %d\n", y);
    printf("arr %d\n", sum_arr(arr, 4));
    /* Only the first two elements change, giving 9 9 3. */
    fill_arr(arr, 2, 9);
    printf("fill %d %d %d\n", arr[0], arr[1], arr[2]);
    set_field(&s, 42);
    printf("field %d %d\n", s.b, get_field(&s));
    g = 1;
    printf("g %d\n", read_ptr(&g));
    write_ptr(&g, 2);
    printf("g %d\n", g);
    garr[1] = 60;
    printf("garr %d\n", sum_arr(garr, 3));
    /* The pointer starts at element 1, so garr[0] keeps its 5 and the other two become 70. */
    fill_arr(garr + 1, 2, 70);
    printf("garr %d %d %d\n", garr[0], garr[1], garr[2]);
    set_field(&st, 20);
    printf("st %d %d\n", st.b, get_field(&st));
    /* From here on kept points at z, and later calls can change z without being passed its
       address. */
    keep(&z);
    z = 9;
    /* Writes through the kept address after the assignment of 9, so z prints as 10. */
    poke(10);
    printf("z %d\n", z);
    printf("first %d\n", first_of(4, 5));
    return 0;
}
