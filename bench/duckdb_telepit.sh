# Sourced by run.sh: installs DuckDB's node package into $BENCH_DIR/duckdb-node
# once, and sets duckdb_node to that folder. (The older "duckdb" package
# fetches its binary from a host of its own and otherwise compiles DuckDB from
# source; @duckdb/node-api comes prebuilt from the npm registry.)
# Needs BENCH_DIR and DUCKDB_PACKAGE set.
duckdb_node="$BENCH_DIR/duckdb-node"
command -v node >/dev/null || { echo "DuckDB runs through Node.js: install node, or set DUCKDB=off" >&2; exit 1; }
if [ ! -f "$duckdb_node/node_modules/@duckdb/node-api/package.json" ]; then
  echo "== installing DuckDB's node package ($DUCKDB_PACKAGE) into $duckdb_node"
  mkdir -p "$duckdb_node"
  if ! npm install --prefix "$duckdb_node" --no-audit --no-fund --no-save "$DUCKDB_PACKAGE" \
       > "$duckdb_node/npm-install.log" 2>&1; then
    tail -20 "$duckdb_node/npm-install.log" >&2
    echo "npm install failed (log: $duckdb_node/npm-install.log); DUCKDB=off runs without DuckDB" >&2
    exit 1
  fi
fi
