/* Functions whose last act is a call that becomes a jump: a chain of them,
 * one with an ordinary call before (it keeps PR), a tail-recursive loop, a
 * call through a pointer, and one that tail-calls the function right after
 * it, which then runs by falling through. */
int total;
int steps;

void add(int x)
{
    total += x;
    steps++;
}

void add_twice(int x)
{
    add(x);
    add(x + 1);
}

void countdown(int n)
{
    if (n == 0)
        return;
    add(n);
    countdown(n - 1);
}

void (*hook)(int) = add;

void through(int x)
{
    hook(x * 2);
}

void next_one(int x);

void before_next(int x)
{
    next_one(x + 3);
}

void next_one(int x)
{
    add(x);
}

int value(int x)
{
    return x * 3 + 1;
}

int via_value(int x)
{
    return value(x + 1);
}

int main(void)
{
    add_twice(2);        /* 2 + 3 */
    countdown(4);        /* 4 + 3 + 2 + 1 */
    through(5);          /* 10 */
    before_next(1);      /* 4 */
    total += via_value(2); /* 10 */
    return (total + steps) & 0x7f; /* 39 + 8 = 47 */
}
