# Sourced by install.sh and wine.sh: a second build of the same sources,
# elsewhere and by someone else, to compare with the first byte for byte.

# Clones the sources into $1/contest-copy, with the work not yet committed,
# staged or not.
copy_sources() {
    git clone -q --no-hardlinks . "$1/contest-copy"
    { git diff -z --name-only HEAD && git ls-files -z -o --exclude-standard; } | while IFS= read -r -d '' f; do
        if [ -e "$f" ]; then cp --parents "$f" "$1/contest-copy"; else rm -f "$1/contest-copy/$f"; fi
    done
}

# Sets packer to the command that runs as another user (nobody, where this
# runs as root) and gives it $1, the copy's folder; else says so, which
# CONTEST_REQUIRE_ALL=1 makes a failure.
another_packer() {
    packer=()
    if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
        chmod 755 "$1"
        mkdir "$1/home"
        chown -R 65534:65534 "$1"
        packer=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$1/home")
    else
        echo "SKIPPED packing as another user: it takes root and setpriv"
        [ "${CONTEST_REQUIRE_ALL:-0}" != 1 ] || return 1
    fi
}
