/* expect 0000002D 45: x = x op y of floats written as x op= y: g = 1.5,
   * 4 = 6, 2 + = 8, / 16 = 0.5, - 0.25 = 0.25; h = 3, h = h * h = 9,
   h = h + g = 9.25; (int)(g * 100) + (int)(h * 2) = 25 + 18 = 43, and
   the double d = 0.5, d = d + d = 1, d = d * 2 = 2: 43 + 2 = 45. */
float g, h;
double d;
long seen;

void note(float v) { seen = (long)v; }

int main(void)
{
    g = 1.5f;
    g = g * 4.0f; note(g);
    g = 2.0f + g; note(g);
    g = g / 16.0f; note(g);
    g = g - 0.25f; note(g);
    h = 3.0f;
    h = h * h; note(h);
    h = h + g; note(h);
    d = 0.5;
    d = d + d; note((float)d);
    d = d * 2.0; note((float)d);
    return (int)(g * 100.0f) + (int)(h * 2.0f) + (int)d;
}
