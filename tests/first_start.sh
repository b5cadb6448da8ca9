#!/usr/bin/env bash
# The README's set-up as a new operator follows it, its commands run as
# they stand: in a fresh clone of the sources (with the work not yet
# committed) and a home folder of its own, the first command builds the
# program alone and runs a session in ~/contest, the README's cmake
# --install puts that build into ~/.local, the next starts it again in
# ~/contest; date.txt is written there each time, nowhere under build/, and
# stays when build/ is removed.
set -eu
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. tests/tools/another_packer.sh
copy_sources "$work"
mkdir "$work/home"

# The indented blocks of a section of the README, as it has them,
# separated by NUL.
blocks() {
    python3 - README.md "$1" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
section = text.split(f"\n## {sys.argv[2]}\n", 1)[1].split("\n## ", 1)[0]
for block in re.findall(r"(?:^    .*\n)+", section, re.M):
    sys.stdout.write(re.sub(r"^    ", "", block, flags=re.M) + "\0")
PY
}
# The set-up: exactly two commands, the first builds and starts the
# program, the second builds and runs every test.
mapfile -d '' -t commands < <(blocks "Set-up on a fresh machine")
[ "${#commands[@]}" -eq 2 ] || { echo "the README's set-up has ${#commands[@]} commands, not two"; exit 1; }
[ "${commands[1]}" = $'bash tests/all.sh\n' ] ||
    { echo "the README's second set-up command is not the test run: ${commands[1]}"; exit 1; }
# The install after that build, as the README has it.
mapfile -d '' -t installs < <(blocks "Install")
install=
for command in "${installs[@]}"; do
    case $command in "cmake --install "*) install=$command ;; esac
done
[ -n "$install" ] || { echo "the README's Install has no cmake --install"; exit 1; }
mapfile -d '' -t later < <(blocks "Running it again")
[ "${#later[@]}" -eq 1 ] || { echo "the README says in ${#later[@]} commands how to start it again, not one"; exit 1; }

# run COMMAND INPUT EXPECTED: COMMAND with INPUT typed, from the clone's
# folder, ends with status 0 leaving EXPECTED in ~/contest/date.txt and no
# date.txt under build/.
run() {
    (cd "$work/contest-copy" && printf '%b' "$2" | HOME="$work/home" bash -c "$1" >"$work/out" 2>&1) ||
        { tail -20 "$work/out"; echo "the README's command failed: $1"; return 1; }
    printf '%b' "$3" | cmp - "$work/home/contest/date.txt" ||
        { echo "~/contest/date.txt is not what the session wrote, after: $1"; return 1; }
    found=$(find "$work/contest-copy" -path "$work/contest-copy/build*" -name date.txt)
    [ -z "$found" ] || { echo "date.txt under build/: $found"; return 1; }
}
session='1\n7 Tom 8 Ann 9 Bob\n2\n0 1 2 3 4 5 6 7 8 9\n10 10 10 10 10 10 10 10 10 10\n5 5 5 5 5 5 5 5 5 5\n3\n4\n7\n5\n11 Zed\n6\n7\n'
run "${commands[0]}" "$session" '7 Tom\n9 Bob\n8 Ann\n11 Zed\n'
# The program alone was built: none of the tests.
[ ! -e "$work/contest-copy/build/tests/unit_tests" ] || { echo "the first command built the unit tests"; exit 1; }
(cd "$work/contest-copy" && HOME="$work/home" bash -c "$install" >"$work/out" 2>&1) ||
    { tail -20 "$work/out"; echo "the README's install failed after its set-up: $install"; exit 1; }
for file in bin/contest share/man/man1/contest.1.gz share/doc/contest/README.md.gz; do
    test -s "$work/home/.local/$file" || { echo "the README's install put no $file in ~/.local"; exit 1; }
done
rm -rf "$work/contest-copy/build"
test -s "$work/home/contest/date.txt" || { echo "date.txt went with build/"; exit 1; }
again='1\n1 Amy 2 Ben 3 Cat\n2\n1 1 1 1 1 1 1 1 1 1\n2 2 2 2 2 2 2 2 2 2\n3 3 3 3 3 3 3 3 3 3\n3\n4\n1\n5\n4 Dan\n6\n7\n'
run "${later[0]}" "$again" '1 Amy\n2 Ben\n3 Cat\n4 Dan\n'
echo "the README's set-up: built the program alone, ran it in ~/contest, installed it into ~/.local, ran it again"
