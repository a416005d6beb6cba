#!/usr/bin/env python3
"""Makes csmith's implicit pointer conversions explicit so that a program
becomes C89: csmith mixes pointers to the signed and unsigned type of one
width, and pointers that differ in the qualifiers of a pointed-to pointer
(int32_t ** beside const int32_t **), in comparisons, assignments, arguments
and returns. Each such operand gets a cast to the type the other side has,
which is the conversion gcc makes when it only warns; the program means the
same and reads the same objects (a signed type and its unsigned type may
alias). Whatever is left (any other error) is for the C89 filter to drop.

    c89cast.py PROGRAM.c INCLUDE-DIR

rewrites PROGRAM.c in place; clang finds the places and the types.
"""
import re
import subprocess
import sys

PATTERNS = [
    # (message with the type to convert to, whether the operand follows an operator)
    (re.compile(r"comparison of distinct pointer types \('([^']*)'(?: \(aka '[^']*'\))? and '"), True),
    (re.compile(r"assigning to '([^']*)'(?: \(aka '[^']*'\))? from '"), True),
    (re.compile(r"passing '[^']*'(?: \(aka '[^']*'\))? to parameter of type '([^']*)'"), False),
    (re.compile(r"returning '[^']*'(?: \(aka '[^']*'\))? from a function with result type '([^']*)'"), False),
    (re.compile(r"initializing '([^']*)'(?: \(aka '[^']*'\))? with an expression of type '"), False),
]
LOC = re.compile(r"^(.*?):(\d+):(\d+): error: (.*)$")


def operand_end(line, start):
    """The end of the operand that starts at START: csmith puts every
    operation in parentheses, so it ends at the first unbalanced closing
    bracket or at a comma, semicolon or brace at its own level."""
    depth = 0
    i = start
    while i < len(line):
        c = line[i]
        if c in "([":
            depth += 1
        elif c in ")]":
            if depth == 0:
                return i
            depth -= 1
        elif c in ",;}" and depth == 0:
            return i
        elif c == '"' or c == "'":
            j = i + 1
            while j < len(line) and line[j] != c:
                j += 2 if line[j] == "\\" else 1
            i = j
        i += 1
    return None


def one_pass(path, include):
    out = subprocess.run(
        ["clang", "-std=c89", "-pedantic-errors", "-fsyntax-only", "-ferror-limit=0",
         "-fno-color-diagnostics", "-I" + include, path],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    edits = {}
    for msg in out.splitlines():
        m = LOC.match(msg)
        if not m or m.group(1) != path:
            continue
        for pat, after_op in PATTERNS:
            t = pat.search(m.group(4))
            # Only a change of signedness: a cast that dropped a qualifier
            # could let the program write a const object.
            if t and (pat is PATTERNS[0][0] or "different sign" in m.group(4)):
                edits.setdefault(int(m.group(2)), set()).add((int(m.group(3)) - 1, t.group(1), after_op))
                break
    if not edits:
        return False
    with open(path) as f:
        lines = f.read().split("\n")
    changed = False
    for ln, places in edits.items():
        text = lines[ln - 1]
        # Right to left, so the columns to the left stay where they are.
        for col, typ, after_op in sorted(places, reverse=True):
            start = col
            if after_op:
                if text.startswith(("==", "!="), col):
                    start = col + 2
                elif text.startswith("=", col):
                    start = col + 1
                else:
                    continue
            while start < len(text) and text[start] == " ":
                start += 1
            end = operand_end(text, start)
            if end is None or end == start:
                continue
            text = text[:start] + "(" + typ + ")(" + text[start:end] + ")" + text[end:]
            changed = True
        lines[ln - 1] = text
    if changed:
        with open(path, "w") as f:
            f.write("\n".join(lines))
    return changed


def main():
    path, include = sys.argv[1], sys.argv[2]
    for _ in range(6):
        if not one_pass(path, include):
            break


if __name__ == "__main__":
    main()
