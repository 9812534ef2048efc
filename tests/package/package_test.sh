#!/bin/bash
# The Debian package as a user gets it: made by CPack from this build,
# unpacked into a temporary root, and its programs run from there with no
# environment but PATH (and, for the window program, a home and a display).
# Usage: package_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/out/quillon_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single quillon_*.deb in $work/out"
deb=${debs[0]}

# Dependencies come from the shared libraries, plus Qt's SQLite driver.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libqt6core6 libqt6widgets6 libarchive13 libqt6sql6-sqlite libqt6sql6-psql; do
    [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

root=$work/root
dpkg -x "$deb" "$root"
for f in usr/bin/quillon usr/bin/quillon-admin usr/bin/parcel \
    usr/share/applications/quillon.desktop usr/share/metainfo/org.quillon.Quillon.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/quillon.svg usr/share/icons/hicolor/48x48/apps/quillon.png \
    usr/share/man/man1/quillon-admin.1.gz usr/share/man/man1/parcel.1.gz \
    usr/share/doc/quillon/copyright usr/share/quillon/layouts/DATASETS.json; do
    [ -e "$root/$f" ] || fail "$f is not in the package"
done
desktop-file-validate "$root/usr/share/applications/quillon.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.quillon.Quillon.metainfo.xml" >/dev/null ||
    fail "metainfo does not validate"
for page in quillon quillon-admin parcel; do
    out=$(LC_ALL=C.UTF-8 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man page $page: $out"
done

# The administration command with no environment at all.
bare=(env -i PATH=/usr/bin:/bin)
# The window program answers --help and --version without a display.
[ "$("${bare[@]}" "$root/usr/bin/quillon" --version)" = "quillon $(dpkg-deb -f "$deb" Version)" ] ||
    fail "quillon --version"
"${bare[@]}" "$root/usr/bin/quillon" --help | grep -q '^Usage: quillon ' || fail "quillon --help"
admin=$root/usr/bin/quillon-admin
data=$work/ACME
if "${bare[@]}" "$admin" --help | grep -qE '^ +demo '; then
    "${bare[@]}" "$admin" demo "$data" || fail "demo"
    demo=1
else
    "${bare[@]}" "$admin" create "$data" || fail "create"
    demo=0
fi
[ "$("${bare[@]}" "$admin" check "$data")" = ok ] || fail "check does not say ok"

# The totals agree: each invoice's header against its lines, and (for the demo
# data set) there is work in progress, lines and headers to compare.
for what in wip lines invoices; do
    "${bare[@]}" "$admin" export "$data" "$what" --format csv >"$work/$what.csv" || fail "export $what"
done
python3 - "$work" "$demo" <<'PY' || fail "totals disagree"
import csv, sys
from decimal import Decimal
work, demo = sys.argv[1], sys.argv[2] == "1"
def rows(name):
    with open(f"{work}/{name}.csv", newline="", encoding="utf-8-sig") as f:
        return list(csv.DictReader(f))
def money(text):
    return Decimal(text.replace(",", "") or "0")
wip, lines, headers = rows("wip"), rows("lines"), rows("invoices")
if demo and not (wip and lines and headers):
    sys.exit(f"demo data set lacks rows: wip {len(wip)}, lines {len(lines)}, invoices {len(headers)}")
by_invoice = {}
for line in lines:
    by_invoice[line["Invoice No"]] = by_invoice.get(line["Invoice No"], 0) + money(line["Total Charge"])
numbers = {h["Invoice No"] for h in headers}
if set(by_invoice) - numbers:
    sys.exit(f"lines without a header: {sorted(set(by_invoice) - numbers)}")
for h in headers:
    if money(h["Total WIP"]) != by_invoice.get(h["Invoice No"], 0):
        sys.exit(f"invoice {h['Invoice No']}: header {h['Total WIP']}, lines {by_invoice.get(h['Invoice No'], 0)}")
PY

# The installed archiver packs and extracts; a back-up of the demo data set
# (a data set with its project) finds it beside quillon-admin.
"${bare[@]}" "$root/usr/bin/parcel" -a "$work/data.zip" "$data" || fail "parcel -a"
mkdir "$work/unpacked"
"${bare[@]}" "$root/usr/bin/parcel" -e -p "$work/data.zip" "$work/unpacked" || fail "parcel -e"
cmp "$data/Quillon.DBC" "$work/unpacked/Quillon.DBC" || fail "parcel changed the container"
if [ $demo = 1 ]; then
    mkdir "$work/backups"
    "${bare[@]}" "$admin" backup "$data" --to "$work/backups" || fail "backup"
    ls "$work"/backups/*.ZIP >/dev/null || fail "no back-up archive"
fi

# Installed, the program folder is the user's own: a damaged default-tables
# container there is what a new data set meets.
home=$work/home
mkdir -p "$home/.local/share/Quillon/Program/DEFAULTS"
echo damaged >"$home/.local/share/Quillon/Program/DEFAULTS/Quillon.DBC"
if env -i PATH=/usr/bin:/bin HOME="$home" "$admin" create "$work/other" >/dev/null 2>"$work/other.err" ||
    ! grep -q "$home/.local/share/Quillon/Program/DEFAULTS/Quillon.DBC" "$work/other.err"; then
    cat "$work/other.err" >&2
    fail "create did not read the defaults in the user's program folder"
fi
rm -r "$home/.local/share/Quillon/Program"

# The window program starts with its files under the user's folder, never
# beside its executable, and stays up until it is stopped.
env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen "$root/usr/bin/quillon" \
    >"$work/quillon.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
    [ -e "$home/.local/share/Quillon/Quillon.HDL" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/quillon.log" >&2; fail "quillon ended at start-up"; }
    sleep 0.2
done
[ -e "$home/.local/share/Quillon/Quillon.HDL" ] || fail "quillon made no instance file"
kill -0 "$pid" 2>/dev/null || { cat "$work/quillon.log" >&2; fail "quillon ended at start-up"; }
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
# A further workstation joins the firm: a new user, whose home has no program
# folder yet, starts the program on a shared data-set list that holds the
# firm's data set, takes its row and presses "Select Database". The pick
# writes the configuration file at once, into the program folder.
if [ $demo = 1 ]; then
    command -v xvfb-run >/dev/null && command -v xdotool >/dev/null ||
        fail "xvfb-run and xdotool are needed to drive the program"
    shared=$work/shared
    env -i PATH=/usr/bin:/bin HOME="$work/it" "$admin" demo "$shared/FIRM" --list "$shared/list" \
        >/dev/null || fail "demo --list"
    joiner=$work/joiner
    mkdir "$joiner"
    ini=$joiner/.local/share/Quillon/Program/Quillon.INI
    env -i PATH=/usr/bin:/bin HOME="$joiner" QT_QPA_PLATFORM=xcb QUILLON_BIN="$root/usr/bin/quillon" \
        LIST="$shared/list" INI="$ini" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        "$QUILLON_BIN" "-P$LIST" >"$HOME/quillon.log" 2>&1 &
        program=$!
        trap "kill $program 2>/dev/null" EXIT
        window=$(timeout 60 xdotool search --sync --onlyvisible --name "^Pick Database\$" | head -n 1)
        [ -n "$window" ] || { echo "no data-set list shown" >&2; exit 1; }
        xdotool windowfocus --sync "$window"
        sleep 0.5
        # The one row, made current from the keyboard, then Select Database.
        xdotool key --window "$window" Down
        sleep 0.5
        xdotool key --window "$window" alt+s
        for _ in $(seq 150); do
            [ -s "$INI" ] && break
            kill -0 $program 2>/dev/null || break
            sleep 0.2
        done
        [ -s "$INI" ] || { echo "no configuration file written" >&2; exit 1; }
        sleep 1
        kill -0 $program 2>/dev/null || { echo "the program ended" >&2; exit 1; }
        [ -d "$(dirname "$INI")/DEFAULTS" ] || { echo "no DEFAULTS folder" >&2; exit 1; }
        grep -q FIRM "$INI" || { echo "the pick is not in the configuration file" >&2; exit 1; }
    ' || { cat "$joiner/quillon.log" >&2; fail "a new workstation could not open the shared data set"; }
fi

extra=$(find "$root" -newer "$deb" ! -type d)
[ -z "$extra" ] || fail "the programs wrote into the installed tree: $extra"
echo "package ok: $(basename "$deb")"
