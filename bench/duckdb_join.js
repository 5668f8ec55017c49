#!/usr/bin/env node
// DuckDB peer of the benchmark: one natural join of CSV files, in one process.
//
//   node duckdb_join.js [--threads N] OUT TABLE=CSV [TABLE=CSV ...]
//   node duckdb_join.js [--threads N] --startup
//
// The DuckDB node package (@duckdb/node-api) is found through NODE_PATH;
// run.sh installs it into a scratch folder and bench.py sets NODE_PATH.
//
// Join mode: opens an in-memory database with N threads (default 2), loads
// every CSV file (header line of attribute names) into a table of that name
// with all columns VARCHAR, so that equality is byte equality as in kapcsolo
// ("01" and "1" differ), then writes
//   SELECT <columns> FROM T1 NATURAL JOIN T2 ...
// to OUT as plain rows: values joined by ",", one row per line, no header, no
// quoting; the same form as the sqlite3 peer's output. The columns are listed
// in the order of their first appearance in the tables, in the order given,
// which is kapcsolo's order (SQL's own NATURAL JOIN puts the shared columns
// first). The load is part of the time, as reading is part of kapcsolo's.
//
// Start-up mode: loads the module, opens the database, sets the threads and
// runs a trivial query, printing DuckDB's version; nothing else. bench.py
// times it on its own and reports it beside the join's time.
'use strict';

const fs = require('fs');

function usage() {
  process.stderr.write(
      'usage: duckdb_join.js [--threads N] OUT TABLE=CSV [TABLE=CSV ...]\n' +
      '       duckdb_join.js [--threads N] --startup\n');
  process.exit(2);
}

function quoteId(name) { return '"' + name.replace(/"/g, '""') + '"'; }

function quoteStr(text) { return '\'' + text.replace(/'/g, '\'\'') + '\''; }

// The attribute names of a CSV file: its first line, split at ",". The
// generated files never quote a name.
function headerNames(path) {
  const fd = fs.openSync(path, 'r');
  try {
    const buf = Buffer.alloc(65536);
    const n = fs.readSync(fd, buf, 0, buf.length, 0);
    const text = buf.subarray(0, n).toString('utf8');
    const end = text.indexOf('\n');
    if (end < 0) throw new Error('no header line in ' + path);
    return text.slice(0, end).replace(/\r$/, '').split(',');
  } finally {
    fs.closeSync(fd);
  }
}

function parseArgs(argv) {
  const args = {threads: 2, startup: false, out: null, tables: []};
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--threads') {
      args.threads = parseInt(argv[++i], 10);
      if (!(args.threads > 0)) usage();
    } else if (a === '--startup') {
      args.startup = true;
    } else if (args.out === null && !args.startup) {
      args.out = a;
    } else {
      const eq = a.indexOf('=');
      if (eq <= 0) usage();
      args.tables.push({name: a.slice(0, eq), csv: a.slice(eq + 1)});
    }
  }
  if (args.startup ? args.out !== null || args.tables.length > 0 :
                     args.out === null || args.tables.length === 0) {
    usage();
  }
  return args;
}

function joinSql(tables, out) {
  const cols = [];
  const seen = new Set();
  for (const t of tables) {
    for (const c of headerNames(t.csv)) {
      if (!seen.has(c)) {
        seen.add(c);
        cols.push(quoteId(c));
      }
    }
  }
  const from = tables.map((t) => quoteId(t.name)).join(' NATURAL JOIN ');
  return 'COPY (SELECT ' + cols.join(', ') + ' FROM ' + from + ') TO ' + quoteStr(out) +
      ' (FORMAT csv, HEADER false, QUOTE \'\', DELIMITER \',\')';
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  let duckdb;
  try {
    duckdb = require('@duckdb/node-api');
  } catch (e) {
    process.stderr.write(
        'cannot load @duckdb/node-api (set NODE_PATH to its node_modules): ' + e.message + '\n');
    process.exit(2);
  }
  const db = await duckdb.DuckDBInstance.create(':memory:');
  const con = await db.connect();
  await con.run('SET threads=' + args.threads);
  if (args.startup) {
    const r = await con.runAndReadAll('SELECT version()');
    process.stdout.write(r.getRows()[0][0] + '\n');
  } else {
    for (const t of args.tables) {
      await con.run(
          'CREATE TABLE ' + quoteId(t.name) + ' AS SELECT * FROM read_csv(' + quoteStr(t.csv) +
          ', header=true, all_varchar=true, delim=\',\')');
    }
    await con.run(joinSql(args.tables, args.out));
  }
  con.closeSync();
  db.closeSync();
}

main().catch((e) => {
  process.stderr.write('duckdb_join: ' + (e && e.message ? e.message : String(e)) + '\n');
  process.exit(1);
});
