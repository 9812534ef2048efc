#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests and benchmarks.
#
#   pgserver.sh start DIR   make a cluster in DIR (if there is none) and start it
#   pgserver.sh env DIR     print the connection settings for tests and benchmarks
#                           (the same whether or not the server runs yet)
#   pgserver.sh stop DIR    stop the server and remove DIR
#   pgserver.sh crash DIR   stop the server at once, as a power cut would (no
#                           shutdown checkpoint; sessions cut off), keeping DIR
#                           so that start recovers it
#
# The server listens on a Unix socket in DIR only (no TCP at all), and local
# socket connections are trusted, so nothing outside this machine can reach
# it and nothing needs a password. Because the socket lies in DIR, every
# cluster can use the same port number: two clusters in two folders (build/
# and build-asan/ at once) never meet.
#
# Durability is the server's default (fsync on, synchronous_commit on, every
# commit flushed to disk): the save benchmarks compare it with SQLite at
# synchronous FULL, so neither side is let off its flush.
#
# Room for 300 connections: the store's tests run in parallel, each with
# several workstations of its own.
#
# Run as root (as CI does), the cluster is owned and run by the unprivileged
# system user quillon-pg, made here if missing; the server refuses to run as
# root in any case.
set -euo pipefail

port=5432
user=quillon-pg
superuser=postgres

die() {
  echo "pgserver.sh: $*" >&2
  exit 1
}

usage() {
  die "usage: pgserver.sh start|stop|crash|env DIR"
}

[ $# -eq 2 ] || usage
cmd=$1
dir=$2
[ -n "$dir" ] || usage
case $dir in
  /*) ;;
  *) dir=$PWD/$dir ;;
esac
dir=${dir%/}
data=$dir/data

bindir() {
  local found=""
  for b in /usr/lib/postgresql/*/bin; do
    [ -x "$b/initdb" ] && [ -x "$b/pg_ctl" ] && found=$b
  done
  # The glob sorts by name: versions of two digits sort in order, the newest last.
  [ -n "$found" ] ||
    die "PostgreSQL is not installed (/usr/lib/postgresql/<version>/bin/initdb): apt-get install postgresql"
  echo "$found"
}

# Runs a command as the cluster's owner.
as_owner() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u "$user" -- "$@"
  else
    "$@"
  fi
}

running() {
  [ -f "$data/PG_VERSION" ] && as_owner "$bin/pg_ctl" status -D "$data" >/dev/null 2>&1
}

start() {
  bin=$(bindir)
  # A socket path longer than the system's limit (107 bytes) cannot be bound.
  local sock="$dir/.s.PGSQL.$port"
  [ "${#sock}" -le 107 ] || die "the folder's path is too long for a Unix socket: $dir"
  if [ "$(id -u)" = 0 ] && ! getent passwd "$user" >/dev/null; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
      getent passwd "$user" >/dev/null || die "cannot create the user $user"
  fi
  mkdir -p "$dir"
  if [ "$(id -u)" = 0 ]; then
    chown "$user:" "$dir"
    as_owner test -w "$dir" -a -x "$dir" ||
      die "$user cannot reach $dir (a folder above it is closed to other users)"
  fi
  chmod 700 "$dir"
  if running; then
    echo "pgserver.sh: already running in $dir"
    return 0
  fi
  if [ ! -f "$data/PG_VERSION" ]; then
    rm -rf "$data"
    as_owner "$bin/initdb" -D "$data" -U "$superuser" -E UTF8 --locale=C.UTF-8 \
      --auth-local=trust --auth-host=reject >"$dir/initdb.log" 2>&1 ||
      die "initdb failed; see $dir/initdb.log"
    # Local socket connections only: no host line accepts anyone.
    echo "local all all trust" | as_owner tee "$data/pg_hba.conf" >/dev/null
  fi
  as_owner "$bin/pg_ctl" start -D "$data" -l "$dir/server.log" -w -t 60 -s \
    -o "-c listen_addresses='' -c port=$port -c unix_socket_directories='$dir' \
        -c unix_socket_permissions=0777 -c max_connections=300 -c fsync=on \
        -c synchronous_commit=on" ||
    die "the server did not start; see $dir/server.log"
  echo "pgserver.sh: running in $dir"
}

stop() {
  if [ -d "$data" ]; then
    bin=$(bindir)
    if running; then
      as_owner "$bin/pg_ctl" stop -D "$data" -m fast -w -t 60 -s ||
        die "the server in $dir did not stop; see $dir/server.log"
    fi
  fi
  rm -rf "$dir"
}

crash() {
  bin=$(bindir)
  running || die "no server runs in $dir"
  as_owner "$bin/pg_ctl" stop -D "$data" -m immediate -w -t 60 -s ||
    die "the server in $dir did not stop; see $dir/server.log"
}

# The path in a URI's query: everything but unreserved characters and / escaped.
encode() {
  local LC_ALL=C s=$1 out="" c i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case $c in
      [A-Za-z0-9/._~-]) out+=$c ;;
      *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  echo "$out"
}

case $cmd in
  start) start ;;
  stop) stop ;;
  crash) crash ;;
  env)
    echo "QUILLON_TEST_SERVER=postgresql:///postgres?host=$(encode "$dir")&port=$port&user=$superuser"
    ;;
  *) usage ;;
esac
