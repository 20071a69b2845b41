# A throw-away PostgreSQL cluster on 127.0.0.1 for the tests. Sourced by test.sh.
# Tests find it through VORN_TEST_PG (a connection string); without it they skip. The role
# vorn_pw logs in with a password only (VORN_TEST_PG_PASSWORD without it, the password in
# VORN_TEST_PG_PASSWORD_SECRET).

VORN_PG_PORT=${VORN_PG_PORT:-55432}
VORN_PG_DIR="$VORN_BUILD/pgtest"

vorn_pg_bin() {
  ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1
}

vorn_pg_run() {
  # PostgreSQL refuses to run as root; run its tools as the postgres user then.
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

vorn_start_postgres() {
  local bin
  bin=$(vorn_pg_bin)
  if [ -z "$bin" ]; then
    echo "PostgreSQL is not installed; the PostgreSQL tests will be skipped" >&2
    return 0
  fi
  vorn_stop_postgres
  rm -rf "$VORN_PG_DIR"
  mkdir -p "$VORN_PG_DIR"
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$VORN_PG_DIR"; fi
  vorn_pg_run "$bin/initdb" -D "$VORN_PG_DIR/data" -U vorn --auth=trust -E UTF8 --locale=C.UTF-8 >"$VORN_BUILD/pgtest-initdb.log" 2>&1
  # One role must log in with its password, so the tests can see a wrong one refused.
  local hba="$VORN_PG_DIR/data/pg_hba.conf"
  { echo "host all vorn_pw 127.0.0.1/32 scram-sha-256"; cat "$hba"; } >"$VORN_PG_DIR/pg_hba.new"
  cat "$VORN_PG_DIR/pg_hba.new" >"$hba"
  rm -f "$VORN_PG_DIR/pg_hba.new"
  vorn_pg_run "$bin/pg_ctl" -D "$VORN_PG_DIR/data" -l "$VORN_PG_DIR/server.log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $VORN_PG_PORT -k $VORN_PG_DIR" start >/dev/null
  vorn_pg_run "$bin/createdb" -h 127.0.0.1 -p "$VORN_PG_PORT" -U vorn vorn_test
  export VORN_TEST_PG="Provider=PostgreSQL;Server=127.0.0.1;Port=$VORN_PG_PORT;Database=vorn_test;User ID=vorn"
  local secret="pw-$RANDOM-$RANDOM"
  vorn_pg_run "$bin/psql" -q -h 127.0.0.1 -p "$VORN_PG_PORT" -U vorn -d vorn_test \
    -c "create role vorn_pw login password '$secret'" >/dev/null
  vorn_pg_run "$bin/createdb" -h 127.0.0.1 -p "$VORN_PG_PORT" -U vorn -O vorn_pw vorn_pw_test
  export VORN_TEST_PG_PASSWORD="Provider=PostgreSQL;Server=127.0.0.1;Port=$VORN_PG_PORT;Database=vorn_pw_test;User ID=vorn_pw"
  export VORN_TEST_PG_PASSWORD_SECRET="$secret"
}

vorn_stop_postgres() {
  local bin
  bin=$(vorn_pg_bin)
  if [ -n "$bin" ] && [ -f "$VORN_PG_DIR/data/postmaster.pid" ]; then
    vorn_pg_run "$bin/pg_ctl" -D "$VORN_PG_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
}
