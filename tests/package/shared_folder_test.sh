#!/bin/bash
# A firm's shared folder: two users of one group, each with the umask 022 of
# a fresh account, on a setgid, group-writable folder. One makes the data set
# and the list, backs up, packs and restores; the other then saves into it;
# every file and folder either made stays the group's to write.
# Usage: shared_folder_test.sh ADMIN PARCEL (the built quillon-admin and parcel)
# Needs root, to make the two users and the group; skipped (77) otherwise.
set -euo pipefail

admin=$(realpath "$1")
parcel=$(realpath "$2")
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || skip "making users and a group needs root"
for tool in useradd groupadd userdel groupdel runuser; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
done

# Names of this run only: several runs may share the machine.
group=qlfirm$$
one=qlone$$
two=qltwo$$
work=$(mktemp -d)
cleanup() {
    userdel "$one" 2>/dev/null || true
    userdel "$two" 2>/dev/null || true
    groupdel "$group" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
groupadd "$group"
for user in "$one" "$two"; do
    # Each with a group of its own, as Debian makes them, and in the firm's.
    useradd --user-group --no-create-home --home-dir "$work/home-$user" \
        --shell /usr/sbin/nologin -G "$group" "$user"
    mkdir -p "$work/home-$user/program"
    ln -s "$parcel" "$work/home-$user/program/parcel"
    chown -R "$user:$user" "$work/home-$user"
done

shared=$work/shared
mkdir "$shared" "$work/backups"
chgrp "$group" "$shared" "$work/backups"
chmod 2770 "$shared" "$work/backups"

# as USER COMMAND...: quillon-admin run by USER with umask 022.
as() {
    local user=$1
    shift
    runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$work/home-$user" \
        QUILLON_HOME="$work/home-$user/program" \
        bash -c 'umask 022; exec "$@"' as "$admin" "$@"
}

firm=$shared/FIRM
# With no XDG_RUNTIME_DIR, as under cron: Qt's warnings are no part of the output.
as "$one" demo "$firm" --list "$shared/list" >/dev/null 2>"$work/demo.err" ||
    fail "demo by the first user: $(cat "$work/demo.err")"
[ ! -s "$work/demo.err" ] || fail "demo printed: $(cat "$work/demo.err")"
as "$one" report "$firm" ALLWIP --out "$shared/ALLWIP.pdf" 2>"$work/report.err" ||
    fail "report: $(cat "$work/report.err")"
[ ! -s "$work/report.err" ] || fail "report printed: $(cat "$work/report.err")"
# A second demo in the list, by the other user.
as "$two" demo "$shared/FIRM2" --list "$shared/list" >/dev/null ||
    fail "a second demo in the list by the second user"
# Which the list then suggests to its users who have used none of its sets.
[ "$(cat "$shared/list/QlonFiles.SUG")" = "Harrow & Finch (demo 2)" ] ||
    fail "the list's suggestion is not the second demo: $(cat "$shared/list/QlonFiles.SUG")"
as "$one" backup "$firm" --to "$work/backups" >/dev/null || fail "backup"
as "$one" pack "$firm" || fail "pack"
as "$two" export "$firm" invoices --format csv >"$work/invoices.csv" ||
    fail "an export by the second user after the pack"
# The demo's last invoice: its credit notes come after, and are not paid.
invoice=$(python3 -c '
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8-sig") as f:
    rows = [r for r in csv.DictReader(f) if r["Comments"].startswith("Professional services")]
    print(rows[-1]["Invoice No"])' "$work/invoices.csv")
as "$two" payment "$firm" --invoice "$invoice" --amount 0.01 --date "$(date +%F)" --overpay yes \
    >/dev/null || fail "a payment by the second user after the pack"
as "$one" restore "$firm" --from "$work/backups" >/dev/null || fail "restore"
as "$two" payment "$firm" --invoice "$invoice" --amount 0.01 --date "$(date +%F)" --overpay yes \
    >/dev/null || fail "a payment by the second user after the restore"
# The second user's data set, written by the first.
as "$two" create "$shared/OTHER/SET" >/dev/null || fail "create by the second user"
printf 'Code,Name,Stopped\nACME,Acme Ltd,\n' >"$work/clients.csv"
printf 'Code,Name,Stopped\nBETA,Beta plc,\n' >"$work/more.csv"
chmod 644 "$work/clients.csv" "$work/more.csv"
as "$one" import "$shared/OTHER/SET" clients --from "$work/clients.csv" >/dev/null ||
    fail "an import by the first user into the second's data set"
as "$one" pack "$shared/OTHER/SET" || fail "pack of the second user's data set"
as "$two" import "$shared/OTHER/SET" clients --from "$work/more.csv" >/dev/null ||
    fail "an import by the second user after the first packed its data set"

# Every name either made: the firm's group, and writable by it.
bad=$(find "$shared" "$work/backups" -mindepth 1 \( ! -group "$group" -o ! -perm -g+rw \
    -o \( -type d ! -perm -g+xs \) \) -printf '%M %u:%g %p\n')
[ -z "$bad" ] || fail "not the group's to write:
$bad"
made=$(find "$shared" -mindepth 1 -user "$two" | wc -l)
[ "$made" -gt 0 ] || fail "the second user made nothing in the shared folder"
echo "shared folder ok"
