#!/bin/sh
# Two compiler shells in one folder at once, compiling two different files
# of the same base name into two object folders: their temporaries
# (x.if, x.opt, x.asm, x.tmp) have the same names. Each run either succeeds
# with the object a build made alone gives, or stops with a message naming
# the temporary another run holds and leaves no object; no run ever reports
# success with the other one's code, and no temporary is left behind.
#
#   two_runs.sh BIN_DIR TESTBIN_DIR WORK_DIR [ROUNDS]
set -u
bin=$1
testbin=$2
work=$3
rounds=${4:-12}

PATH=$bin:$testbin:/usr/bin:/bin
export PATH
unset TMP C_OPTION Q4700_TMP Q4700_C_OPTION C_DIR A_DIR Q4700_C_DIR Q4700_A_DIR
LC_ALL=C
TZ=UTC
export LC_ALL TZ

rm -rf "$work"
mkdir -p "$work/a" "$work/b" "$work/A" "$work/B" || exit 2
cd "$work" || exit 2

cat > a/x.c <<'EOF'
int fa(int i) { return i * 3 + 1; }
int ga(int *p, int n) { int s = 0; while (n--) s += *p++; return s; }
EOF
cat > b/x.c <<'EOF'
long fb(long v) { return v << 4; }
int gb(int x, int y) { return x > y ? x - y : y - x; }
int hb(void) { return 42; }
EOF

fail() {
    echo "FAIL: $*"
    exit 1
}

# Objects are equal when all but the header's time stamp (bytes 4 to 7)
# is equal.
same_object() {
    cmp -s -n 4 "$1" "$2" && cmp -s -i 8 "$1" "$2"
}

compile() {  # side (a or b), object folder, output file
    kvshell -qq -v4xx -o2 -fr"$2" "$1/x.c" > "$3" 2>&1
}

compile a A alone-a.log || { cat alone-a.log; fail "a/x.c alone"; }
compile b B alone-b.log || { cat alone-b.log; fail "b/x.c alone"; }
mv A/x.obj alone-a.obj && mv B/x.obj alone-b.obj || fail "no objects alone"
same_object alone-a.obj alone-b.obj && fail "the two files give the same object"

both=0
stopped=0
round=0
while [ "$round" -lt "$rounds" ]; do
    round=$((round + 1))
    rm -f A/x.obj B/x.obj
    compile a A run-a.log &
    pa=$!
    compile b B run-b.log &
    pb=$!
    wait "$pa"
    sa=$?
    wait "$pb"
    sb=$?
    for side in a b; do
        if [ "$side" = a ]; then status=$sa; object=A/x.obj; else status=$sb; object=B/x.obj; fi
        if [ "$status" -eq 0 ]; then
            [ -f "$object" ] || fail "round $round: $side succeeded without an object"
            same_object "$object" "alone-$side.obj" ||
                fail "round $round: $side succeeded with an object that is not its own"
            [ -s "run-$side.log" ] && { cat "run-$side.log"; fail "round $round: $side printed"; }
        else
            [ -f "$object" ] && fail "round $round: $side failed but left an object"
            grep -q '^>> temporary file x\.\(if\|opt\|asm\|tmp\) already exists and is not this run.s: it is left as it is$' \
                "run-$side.log" || { cat "run-$side.log"; fail "round $round: $side failed otherwise"; }
            stopped=$((stopped + 1))
        fi
    done
    [ "$sa" -eq 0 ] && [ "$sb" -eq 0 ] && both=$((both + 1))
    for t in x.if x.opt x.asm x.tmp; do
        [ -e "$t" ] && fail "round $round: $t left behind"
    done
done
echo "$rounds rounds: both runs succeeded in $both, $stopped runs stopped cleanly"
exit 0
