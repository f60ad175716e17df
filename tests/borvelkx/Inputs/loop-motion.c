/* A constant used on every trip of the inner loop of a nest that writes no
 * memory it could be, and more live values than registers around a loop
 * that uses one of the values left in memory. */
unsigned int words[16];

void nest(int n)
{
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j < 8; j++)
            words[j] += 0x9e3779b9u;
}

int sink(int);

int crowded(int n, int m)
{
    int a = n, b = m, c = n + m, d = n - m, e = n * m, g = n ^ m, h = n | m, k = n & m, p = 3, q = 5, r = n + 7,
        t = m + 9, i, s = 0;
    for (i = 0; i < n; i++) {
        s += i * a + b * c + d * e + g * h + k * p + q * r + t;
        a += 1;
    }
    sink(s);
    for (i = 0; i < n; i++)
        s += p + q + r + t;
    return sink(a + b + c + d + e + g + h + k + p + q + s + i + r + t);
}

/* a call on every trip and every register a call keeps taken by values that
 * only pass through the loop: x borrows one of them */
int passing(int n, int m)
{
    int a = n, b = m, c = n + m, d = n - m, e = n * m, g = n ^ m, h = n | m, k = n & m, p = n + 3, q = m + 5,
        r = n + 7, t = m + 9, u = n * 3, w = m * 5, x = n * 7 + 1, i, s = 0;
    for (i = 0; i < n; i++)
        s += i * a + b * c + d * e + g * h + k * p + q * r + t * u + w;
    s += sink(s);
    for (i = 0; i < n; i++)
        s += sink(x * i);
    return a + b + c + d + e + g + h + k + p + q + s + i + r + t + u + w + x;
}
