/* expect 0000002C 44: 1*2 + 3*4 + 5*6 through a pointer walk. */
struct pt { int x, y; };
struct pt pts[3] = {{1, 2}, {3, 4}, {5, 6}};
int area(const struct pt *p) { return p->x * p->y; }
int main(void)
{
    const struct pt *p = pts;
    int s = 0;
again:
    s += area(p);
    if (++p != pts + 3) goto again;
    return s;
}
