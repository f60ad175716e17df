/* a call of a function that only reads one of the two globals stored before it */
int g, h;
int f(void);
int main(void)
{
    h = 1;
    g = 2;
    h += f();
    return h != 7;
}
