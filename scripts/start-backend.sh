#!/usr/bin/env bash
# Starts the persistent local backend used by ./run.sh when it is not
# running: a PostgreSQL cluster under the user's data folder (schema applied
# on every start, seed loaded once into a new database) and zarid-backend on
# 127.0.0.1:54321. Exits non-zero when something could not be started; the
# caller only warns. ZARID_BACKEND_ARGS adds options (for example
# "--redirect-allow https://site.example/auth/").
set -uo pipefail

exe=${1:?usage: start-backend.sh PATH-TO-zarid-backend}
root=$(cd "$(dirname "$0")/.." && pwd)
port=${ZARID_BACKEND_PORT:-54321}
pg_port=${ZARID_BACKEND_PG_PORT:-54322}
data="${XDG_DATA_HOME:-$HOME/.local/share}/zarid/backend"

warn() { echo "backend: $*" >&2; }
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

if listening "$port"; then
  exit 0
fi

bindir=$(pg_config --bindir 2>/dev/null || true)
[ -x "$bindir/initdb" ] || bindir=/usr/lib/postgresql/15/bin
if [ ! -x "$bindir/initdb" ]; then
  warn "PostgreSQL is not installed"
  exit 1
fi

# PostgreSQL refuses to run as root: the cluster then belongs to the
# "postgres" user, which must be able to reach the data folder.
# Only the cluster's own folder is handed over; the secrets stay private.
as_pg=()
mkdir -p "$data" || exit 1
chmod 700 "$data"
if [ "$(id -u)" -eq 0 ]; then
  as_pg=(runuser -u postgres --)
  chmod 711 "$data"
  if ! runuser -u postgres -- test -x "$data"; then
    data=/var/lib/zarid/backend
    warn "the data folder is not reachable by the postgres user; using $data"
    mkdir -p "$data" && chmod 711 "$data" || exit 1
  fi
fi
pgdata="$data/pgdata"

[ -s "$data/db-password" ] || (umask 077; head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' > "$data/db-password")
[ -s "$data/jwt-secret" ] || (umask 077; head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' > "$data/jwt-secret")

new_database=0
if [ ! -f "$pgdata/PG_VERSION" ]; then
  mkdir -p "$pgdata" && chmod 700 "$pgdata"
  [ ${#as_pg[@]} -eq 0 ] || chown postgres: "$pgdata"
  init="$data/init"
  mkdir -p "$init" && chmod 700 "$init"
  [ ${#as_pg[@]} -eq 0 ] || chown postgres: "$init"
  (umask 077; cat "$data/db-password" > "$init/password")
  [ ${#as_pg[@]} -eq 0 ] || chown postgres: "$init/password"
  if ! "${as_pg[@]}" "$bindir/initdb" -D "$pgdata" -U postgres --auth-local=peer --auth-host=scram-sha-256 \
      --pwfile="$init/password" -E UTF8 --locale=C.UTF-8 >"$data/initdb.log" 2>&1; then
    rm -rf "$init"
    warn "initdb failed, see $data/initdb.log"
    exit 1
  fi
  rm -rf "$init"
  new_database=1
fi

if ! "${as_pg[@]}" "$bindir/pg_ctl" -D "$pgdata" status >/dev/null 2>&1; then
  if ! "${as_pg[@]}" "$bindir/pg_ctl" -D "$pgdata" -o "-h 127.0.0.1 -p $pg_port -k $pgdata" \
      -l "$pgdata/server.log" -w -t 30 start >/dev/null 2>&1; then
    warn "PostgreSQL did not start, see $pgdata/server.log"
    exit 1
  fi
fi

export ZARID_BACKEND_DB="host=127.0.0.1 port=$pg_port user=postgres dbname=postgres password=$(cat "$data/db-password")"
seed=()
[ "$new_database" -eq 0 ] || seed=(--seed "$root/server/seed/seed.sql")
if ! "$exe" --apply-schema "$root/server/sql" "${seed[@]}" >"$data/schema.log" 2>&1; then
  warn "the schema could not be applied, see $data/schema.log"
  exit 1
fi

mkdir -p "$data/storage" "$data/mail"
# The camera body pictures rendered beside the program (bin/resources/camera-bodies).
"$root/scripts/copy-camera-bodies.sh" "$(dirname "$exe")/resources/camera-bodies" "$data/storage" ||
  warn "the camera body pictures were not copied; the app shows a camera symbol instead"
ZARID_BACKEND_JWT_SECRET=$(cat "$data/jwt-secret") nohup "$exe" --port "$port" --storage "$data/storage" \
  --mail-dir "$data/mail" --stand-in-providers ${ZARID_BACKEND_ARGS:-} >"$data/backend.log" 2>&1 </dev/null &
echo $! >"$data/backend.pid"
for _ in $(seq 50); do
  listening "$port" && exit 0
  sleep 0.1
done
warn "zarid-backend did not start, see $data/backend.log"
exit 1
