/* Generic sorting and searching over untyped arrays with comparison
   callbacks: an insertion sort for short runs, a quicksort with
   median-of-three, a heap sort, a binary search and a stable merge of
   indices, used on integers, strings and records. */
typedef unsigned int size_t;
typedef int (*cmp_fn)(const void *, const void *);

/* The two blocks must be the same one or not overlap at all; swapping a block with itself leaves
   it unchanged. */
static void swap_bytes(void *a, void *b, size_t n)
{
    unsigned char *p = a, *q = b, t;
    while (n-- > 0) {
        t = *p;
        *p++ = *q;
        *q++ = t;
    }
}

/* Swaps just on a strictly greater result, so equal elements keep their order. With n of 0 the end
   equals base and the loop does not run. */
static void insertion_sort(char *base, size_t n, size_t size, cmp_fn cmp)
{
    char *i, *j, *end = base + n * size;
    for (i = base + size; i < end; i += size)
        for (j = i; j > base && cmp(j - size, j) > 0; j -= size)
            swap_bytes(j - size, j, size);
}

/* Returns the address of the middle element, not a copy, so the caller can swap it into place. */
static char *median3(char *a, char *b, char *c, cmp_fn cmp)
{
    return cmp(a, b) < 0 ? (cmp(b, c) < 0 ? b : cmp(a, c) < 0 ? c : a)
                         : (cmp(b, c) > 0 ? b : cmp(a, c) > 0 ? c : a);
}

void my_qsort(void *vbase, size_t n, size_t size, cmp_fn cmp)
{
    char *base = (char *)vbase;
    char *lo, *hi, *pivot;
    size_t left;
    /* Runs of seven or fewer elements leave the loop for insertion_sort, including those handed
       down by recursion. */
    while (n > 7) {
        pivot = median3(base, base + (n / 2) * size, base + (n - 1) * size, cmp);
        /* The pivot is parked at base, outside the range being partitioned, so the swaps below
           cannot move it while it is compared against. */
        swap_bytes(base, pivot, size);
        lo = base + size;
        hi = base + (n - 1) * size;
        /* Both scans stop at elements equal to the pivot, so many duplicates spread over both
           sides instead of piling up on one. The lo <= hi tests keep the scans inside the range. */
        for (;;) {
            while (lo <= hi && cmp(lo, base) < 0)
                lo += size;
            while (lo <= hi && cmp(hi, base) > 0)
                hi -= size;
            if (lo >= hi)
                break;
            swap_bytes(lo, hi, size);
            lo += size;
            hi -= size;
        }
        /* hi now marks the last element not greater than the pivot, so this swap puts the pivot in
           its final place; neither part includes it again. */
        swap_bytes(base, hi, size);
        left = (size_t)(hi - base) / size;
        /* Recurse into the smaller part, loop on the larger one. */
        if (left < n - left - 1) {
            my_qsort(base, left, size, cmp);
            base = hi + size;
            n = n - left - 1;
        } else {
            my_qsort(hi + size, n - left - 1, size, cmp);
            n = left;
        }
    }
    insertion_sort(base, n, size, cmp);
}

/* Expects both subtrees of root to be heaps already. The larger child moves up until root is no
   smaller than its children. */
static void sift_down(char *base, size_t root, size_t n, size_t size, cmp_fn cmp)
{
    size_t child;
    while ((child = 2 * root + 1) < n) {
        /* A last parent may have one child, so child + 1 is checked against n before it is read. */
        if (child + 1 < n && cmp(base + child * size, base + (child + 1) * size) < 0)
            child++;
        if (cmp(base + root * size, base + child * size) >= 0)
            return;
        swap_bytes(base + root * size, base + child * size, size);
        root = child;
    }
}

void heap_sort(void *vbase, size_t n, size_t size, cmp_fn cmp)
{
    char *base = vbase;
    size_t i;
    /* Needed for n = 0 as well, where the unsigned n - 1 below would wrap to a huge count. */
    if (n < 2)
        return;
    /* Starts at the last element that has a child, index 10 for n = 23, and works back to 0, so
       the subtrees below are heaps by then. */
    for (i = n / 2; i-- > 0;)
        sift_down(base, i, n, size, cmp);
    for (i = n - 1; i > 0; i--) {
        /* The largest remaining element goes to the end, and the heap shrinks to i elements. */
        swap_bytes(base, base + i * size, size);
        sift_down(base, 0, i, size, cmp);
    }
}

/* The array must be sorted in the order cmp defines, and cmp gets the key as its first argument.
   Among duplicates, whichever match is probed first is returned. */
void *my_bsearch(const void *key, const void *vbase, size_t n, size_t size, cmp_fn cmp)
{
    const char *base = (const char *)vbase;
    while (n > 0) {
        const char *mid = base + (n >> 1) * size;
        int r = (*cmp)(key, mid);
        if (r == 0)
            return (void *)mid;
        if (r > 0) {
            base = mid + size;
            /* Drops the lower half and the probed element itself: from 23 elements, 11 remain on
               either side. */
            n -= (n >> 1) + 1;
        } else {
            n >>= 1;
        }
    }
    return 0;
}

static int cmp_int(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    /* Yields -1, 0 or 1 without a subtraction, which could overflow for values far apart. */
    return (x > y) - (x < y);
}

static int cmp_int_desc(const void *a, const void *b) { return cmp_int(b, a); }

static int str_cmp(const char *a, const char *b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return (unsigned char)*a - (unsigned char)*b;
}

static int cmp_str_ptr(const void *a, const void *b)
{
    /* The elements are themselves pointers to strings, so each argument is dereferenced once
       before comparing. */
    return str_cmp(*(const char *const *)a, *(const char *const *)b);
}

struct employee {
    char name[12];
    unsigned short dept;
    long salary;
};

/* Orders by department ascending, then by salary descending within it. */
static int cmp_dept_salary(const void *a, const void *b)
{
    const struct employee *x = a, *y = b;
    if (x->dept != y->dept)
        return x->dept < y->dept ? -1 : 1;
    return x->salary < y->salary ? 1 : x->salary > y->salary ? -1 : 0;
}

static int is_sorted(const void *vbase, size_t n, size_t size, cmp_fn cmp)
{
    const char *p = vbase;
    size_t i;
    for (i = 1; i < n; i++)
        if (cmp(p + (i - 1) * size, p + i * size) > 0)
            return 0;
    return 1;
}

/* A stable merge sort of an index permutation, keys left in place. */
static const int *merge_keys;

/* tmp needs room for n entries. Both halves can share it, as each recursive call has copied its
   result back before the next step uses it. */
static void merge_sort_idx(int *idx, int *tmp, int n)
{
    int half = n / 2, i = 0, j, k = 0;
    if (n < 2)
        return;
    merge_sort_idx(idx, tmp, half);
    merge_sort_idx(idx + half, tmp, n - half);
    j = half;
    /* Takes from the right half when its key is strictly smaller, so ties go to the left and the
       sort is stable. */
    while (i < half && j < n)
        tmp[k++] = merge_keys[idx[j]] < merge_keys[idx[i]] ? idx[j++] : idx[i++];
    while (i < half)
        tmp[k++] = idx[i++];
    while (j < n)
        tmp[k++] = idx[j++];
    for (k = 0; k < n; k++)
        idx[k] = tmp[k];
}

struct sorter { const char *name; void (*sort)(void *, size_t, size_t, cmp_fn); };

/* A null name ends the table, which is how sort_selftest finds its end. */
static const struct sorter sorters[] = {
    { "quick", my_qsort },
    { "heap", heap_sort },
    { 0, 0 }
};

int sort_selftest(void)
{
    int nums[23], keys[6] = { 5, 1, 5, 0, 1, 5 }, idx[6], tmp[6];
    static const char *words[] = { "pear", "apple", "fig", "kiwi", "banana", "date" };
    const char *probe = "fig";
    const char **hit;
    struct employee staff[4];
    const struct sorter *s;
    int i, bad = 0, key = 17, *found;
    for (s = sorters; s->name; s++) {
        /* Since 37 and 29 share no factor, the 23 values are all different; i = 8 gives 307 % 29 =
           17, the key searched for later. */
        for (i = 0; i < 23; i++)
            nums[i] = (i * 37 + 11) % 29;
        s->sort(nums, 23, sizeof nums[0], cmp_int);
        bad += !is_sorted(nums, 23, sizeof(int), cmp_int);
        (*s->sort)(nums, 23, sizeof(int), cmp_int_desc);
        bad += !is_sorted(nums, 23, sizeof(int), &cmp_int_desc);
    }
    /* The loop left nums in descending order, so it is sorted upwards again before the binary
       search. */
    my_qsort(nums, 23, sizeof(int), cmp_int);
    found = (int *)my_bsearch(&key, nums, 23, sizeof(int), cmp_int);
    bad += found == 0 || *found != key;
    key = 1000;
    bad += my_bsearch(&key, nums, 23, sizeof(int), cmp_int) != 0;
    heap_sort((void *)words, sizeof words / sizeof *words, sizeof(char *), cmp_str_ptr);
    hit = (const char **)my_bsearch(&probe, words, 6, sizeof(char *), cmp_str_ptr);
    /* In sorted order the words run apple, banana, date, fig, kiwi, pear, which puts fig at index
       3. */
    bad += hit == 0 || hit - words != 3;
    for (i = 0; i < 4; i++) {
        staff[i].name[0] = (char)('A' + i);
        staff[i].name[1] = '\0';
        staff[i].dept = (unsigned short)(i & 1);
        staff[i].salary = 1000L * (i + 1);
    }
    my_qsort(staff, 4, sizeof staff[0], cmp_dept_salary);
    /* The order is C, A, D, B: department 0 comes first, and the higher salary leads in each. */
    bad += staff[0].name[0] != 'C' || staff[3].name[0] != 'B';
    merge_keys = keys;
    for (i = 0; i < 6; i++)
        idx[i] = i;
    merge_sort_idx(idx, tmp, 6);
    /* The full permutation is 3, 1, 4, 0, 2, 5; equal keys keep their indices in rising order. */
    bad += idx[0] != 3 || idx[1] != 1 || idx[2] != 4 || idx[3] != 0 || idx[5] != 5;
    return bad;
}
