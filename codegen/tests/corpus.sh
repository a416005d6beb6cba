#!/usr/bin/env bash
# Whole C programs through the chain up to the object file: every C source
# of one group of the test corpus is compiled with kvparse, then kvemit for
# each version asked for, then kvasm. A source the parser rejects (the
# parser's error cases) is skipped; every other one must give an assembly
# file that assembles, with no compiler error, crash or sanitizer report.
#
#   corpus.sh BUILD SOURCE_ROOT GROUP VERSIONS [LEVEL]
#
# GROUP is one of
#   parse     the C files of the parser's cases (parse/tests/cases/*.case),
#             each `file` section a unit with the case's other files beside it
#   c89, e2e-c, e2e-host   tests/data/<GROUP>/*.c
#   programs  optimize/tests/programs/*.c
# VERSIONS is 45, 4xx or 70, or several of them separated by commas
# (45,4xx,70): the parser takes no version, so each unit is parsed once and
# its icode emitted and assembled for every version, each version's results
# and failures reported on their own lines. With LEVEL (0 to 3) the icode
# goes through kvrefine -O<LEVEL> first, as the compiler shell runs it, and
# kvemit gets -o.
#
# codegen/tests/corpus-known.txt lists the units the code generator still
# reports on purpose: "UNIT | VERSIONS | MESSAGE | REASON", VERSIONS a list
# such as 45,4xx,70 or *, MESSAGE a fragment of the compiler error. Such a
# unit must fail with that message; once it compiles, the row must go.
set -u

build=$1
root=$2
group=$3
versions=${4//,/ }
level=${5:-}

bin=$build/bin
known_file=$root/codegen/tests/corpus-known.txt
work=$build/corpuswork/$group-${4//,/-}${level:+-o$level}
for ver in $versions; do
    case $ver in
    45|4xx|70) ;;
    *) echo "corpus.sh: unknown version '$ver'"; exit 2 ;;
    esac
done

unset C_DIR A_DIR TMP C_OPTION
for v in $(env | sed -n 's/^\(Q4700_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$v"; done
export TZ=UTC LC_ALL=C
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

rm -rf "$work"
mkdir -p "$work" || exit 1

# Writes the files of one case file into DIR: DIR/all/ holds the last
# version of every `file` section; DIR/units lists the C sections, one per
# line as "INDEX NAME", and DIR/src/INDEX is the text of that section. Bodies
# follow the case runner: a header line ends a body, "=== end" keeps
# trailing blank lines, "\===" stands for "===", noeol drops the last newline.
extract_case() {
    local case_file=$1 dir=$2
    mkdir -p "$dir/all" "$dir/src" || return 1
    awk -v dir="$dir" '
    function flush(   body, n, path, cmd) {
        if (cur == "") return
        body = content
        if (!closed) while (body ~ /\n\n$/) body = substr(body, 1, length(body) - 1)
        if (body == "\n" && !closed) body = ""
        if (noeol && body != "") body = substr(body, 1, length(body) - 1)
        path = dir "/all/" cur
        if (cur ~ /\//) {
            cmd = "mkdir -p \"" dir "/all/" cur "\""
            sub(/\/[^\/]*"$/, "\"", cmd)
            system(cmd)
        }
        printf "%s", body > path
        close(path)
        if (cur ~ /\.c$/) {
            ++units
            printf "%s", body > (dir "/src/" units)
            close(dir "/src/" units)
            print units, cur >> (dir "/units")
            close(dir "/units")
        }
        cur = ""
    }
    BEGIN { cur = ""; units = 0 }
    {
        line = $0
        if (line == "=== end") { closed = 1; flush(); next }
        if (substr(line, 1, 5) == "=== #") { flush(); next }
        if (substr(line, 1, 4) == "=== ") {
            flush()
            n = split(substr(line, 5), w, /[ \t]+/)
            if (w[1] == "file" && n >= 2) {
                name = w[2]; gsub(/["\047]/, "", name)
                # Names that leave the folder are not written.
                if (name ~ /^\// || name ~ /(^|\/)\.\.(\/|$)/) next
                cur = name; content = ""; closed = 0; noeol = 0
                for (i = 3; i <= n; ++i) if (w[i] == "noeol") noeol = 1
            }
            next
        }
        if (substr(line, 1, 4) == "\\===") line = substr(line, 2)
        if (cur != "") content = content line "\n"
    }
    END { flush() }' "$case_file"
    touch "$dir/units"
}

# The MESSAGE of the known row of UNIT for version VER.
known_message() {
    local unit=$1 ver=$2
    [ -f "$known_file" ] || return 1
    awk -F'|' -v unit="$unit" -v ver="$ver" '
    function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
    /^[ \t]*#/ || NF < 3 { next }
    trim($1) == unit {
        vs = trim($2)
        if (vs == "*" || ("," vs ",") ~ ("," ver ",")) { print trim($3); found = 1; exit }
    }
    END { exit found ? 0 : 1 }' "$known_file"
}

# Counts per version; the parser's rejections are the same for all.
declare -A failures=() compiled=() known=()
for ver in $versions; do failures[$ver]=0 compiled[$ver]=0 known[$ver]=0; done
skipped=0

fail_unit() {  # UNIT VERSION MESSAGE
    echo "FAILED: $1 on version $2: $3"
    failures[$2]=$((failures[$2] + 1))
}

# A failure before any version's step counts for every version.
fail_all() {  # UNIT MESSAGE
    local ver
    for ver in $versions; do fail_unit "$1" "$ver" "$2"; done
}

has_sanitizer_report() {
    grep -q -e 'Sanitizer' -e 'runtime error:' "$1"
}

# Compiles SOURCE (a path inside its unit folder, which is the current
# folder) as UNIT: parsed once, then optimized once when LEVEL is given,
# then emitted and assembled for each version. Include files: the folder
# of the source, then INCLUDE...
compile_unit() {
    local unit=$1 src=$2
    shift 2
    local inc=() d
    for d in "$@"; do inc+=("-i$d"); done
    local base=${src%.c}
    if ! timeout 120 "$bin/kvparse" -q "${inc[@]}" "$src" "$base.if" > parse.log 2>&1; then
        if has_sanitizer_report parse.log; then
            fail_all "$unit" "a sanitizer report from kvparse"
            cat parse.log
        fi
        echo "REJECTED: $unit: $(grep -m1 -v '^[[:space:]]*$' parse.log)"
        skipped=$((skipped + 1))
        return
    fi
    local icode=$base.if emit_opts=() status
    if [ -n "$level" ]; then
        timeout 120 "$bin/kvrefine" -q -O"$level" "$base.if" "$base.opt.if" > refine.log 2>&1
        status=$?
        if has_sanitizer_report refine.log || [ $status -ne 0 ]; then
            fail_all "$unit" "kvrefine -O$level exit $status"
            cat refine.log
            return
        fi
        icode=$base.opt.if
        emit_opts=(-o)
    fi
    # kvemit removes the icode it has read: each version reads a fresh copy
    # under the same name.
    cp "$icode" "$icode.keep" || { fail_all "$unit" "cannot copy $icode"; return; }
    local ver
    for ver in $versions; do
        cp "$icode.keep" "$icode" || { fail_unit "$unit" "$ver" "cannot copy $icode"; continue; }
        emit_version "$unit" "$base" "$icode" "$ver" "${emit_opts[@]}"
    done
}

# Emits ICODE for VER into BASE-VER.asm and assembles it into BASE-VER.obj.
emit_version() {
    local unit=$1 base=$2 icode=$3 ver=$4
    shift 4
    local out=$base-$ver expect status
    local elog=emit-$ver.log alog=asm-$ver.log
    expect=$(known_message "$unit" "$ver") || expect=
    timeout 120 "$bin/kvemit" -q "$@" -v"$ver" "$icode" "$out.asm" > "$elog" 2>&1
    status=$?
    if has_sanitizer_report "$elog"; then
        fail_unit "$unit" "$ver" "a sanitizer report from kvemit"
        cat "$elog"
        return
    fi
    if [ -n "$expect" ]; then
        if [ $status -ne 0 ] && grep -qF -- "$expect" "$elog"; then
            echo "KNOWN: $unit on version $ver: $expect"
            known[$ver]=$((known[$ver] + 1))
        elif [ $status -eq 0 ]; then
            fail_unit "$unit" "$ver" "listed in corpus-known.txt but compiles now: remove its row"
        else
            fail_unit "$unit" "$ver" "kvemit exit $status without the known message '$expect'"
            cat "$elog"
        fi
        return
    fi
    if [ $status -ne 0 ] || grep -q 'COMPILER ERROR' "$elog"; then
        fail_unit "$unit" "$ver" "kvemit exit $status"
        cat "$elog"
        return
    fi
    timeout 120 "$bin/kvasm" -q -v"$ver" "$out.asm" "$out.obj" > "$alog" 2>&1
    status=$?
    if has_sanitizer_report "$alog" || [ $status -ne 0 ] || [ ! -s "$out.obj" ]; then
        fail_unit "$unit" "$ver" "kvasm exit $status on the generated assembly"
        cat "$alog"
        return
    fi
    compiled[$ver]=$((compiled[$ver] + 1))
}

case $group in
parse)
    for case_file in "$root"/parse/tests/cases/*.case; do
        cname=$(basename "$case_file" .case)
        cdir=$work/$cname
        extract_case "$case_file" "$cdir" || { fail_all "parse/$cname" "cannot extract"; continue; }
        declare -A seen=()
        while read -r index name; do
            seen[$name]=$(( ${seen[$name]:-0} + 1 ))
            unit="parse/$cname/$name"
            [ "${seen[$name]}" -gt 1 ] && unit="$unit@${seen[$name]}"
            udir=$cdir/unit$index
            mkdir -p "$udir" && cp -R "$cdir/all/." "$udir/" && cp "$cdir/src/$index" "$udir/$name" || {
                fail_all "$unit" "cannot set up $udir"
                continue
            }
            cd "$udir" && compile_unit "$unit" "$name" "$build/lib/include"
        done < "$cdir/units"
        unset seen
    done
    ;;
c89|e2e-c|e2e-host|programs)
    if [ "$group" = programs ]; then
        srcdir=$root/optimize/tests/programs
    else
        srcdir=$root/tests/data/$group
    fi
    for src in "$srcdir"/*.c; do
        name=$(basename "$src")
        unit="$group/$name"
        udir=$work/${name%.c}
        mkdir -p "$udir" && cp "$src" "$udir/$name" || { fail_all "$unit" "cannot set up $udir"; continue; }
        cd "$udir" && compile_unit "$unit" "$name" "$build/lib/include" "$root/tests/data/e2e-c/support"
    done
    ;;
*)
    echo "corpus.sh: unknown group '$group'"
    exit 2
    ;;
esac

status=0
for ver in $versions; do
    echo "$group on version $ver${level:+ at -O$level}: ${compiled[$ver]} assembled, ${known[$ver]} known, $skipped rejected by the parser, ${failures[$ver]} failed"
    [ "${failures[$ver]}" -eq 0 ] || status=1
done
exit $status
