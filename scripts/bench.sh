#!/usr/bin/env bash
# Times the Release program side by side with the floor programs of the benchmark harness
# (../shared/bench, or LUMIRA_BENCH_DIR): request -> first byte at the terminal and terminal ->
# result file (scan 50 ms, against floor_poll), exec -> tray icon (against floor_tray) and idle
# CPU, wake-ups and memory (scan 500 ms, against floor_tray), and prints the ratios. The full
# reports go to build/bench/*.json. Takes about a quarter of an hour; not part of the test suite
# (timings on a shared machine are noise there). Needs Xvfb and trayer.
set -euo pipefail
cd "$(dirname "$0")/.."

BENCH=$(realpath "${LUMIRA_BENCH_DIR:-../shared/bench}")
OUT=$PWD/build/bench
mkdir -p "$OUT"

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIRA_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j 3 --target lumira fake-prsk05-terminal
python3 "$BENCH/bench.py" build --out "$OUT/floors" >/dev/null

TERMINAL="$PWD/build/release/fake-prsk05-terminal --port 0 --log {{log}}"
# The harness's example configurations with this build and the project's fake terminal.
for scan in 50 500; do
    python3 - "$BENCH/example/lumira-scan$scan.json" "$OUT/lumira-scan$scan.json" \
        "$PWD/build/release/lumira" "$TERMINAL" <<'PY'
import json, os, sys
source, target, program, terminal = sys.argv[1:]
config = json.load(open(source))
for f in config.get('files', {}).values():
    if 'from' in f:
        f['from'] = os.path.join(os.path.dirname(source), f['from'])
config.update(copy=[program], terminal_cmd=terminal)
json.dump(config, open(target, 'w'), indent=1)
PY
done
FLOOR_TRAY=("{{dir}}/floor_tray" --copy "$OUT/floors/floor_tray" --platform xvfb)
HARNESS=(python3 "$BENCH/bench.py")

"${HARNESS[@]}" latency "@$OUT/lumira-scan50.json" \
    --vs "$OUT/floors/floor_poll {{dir}}/blocek.txt {{port}} 50 {{dir}}/outCorvane.json" \
    --request blocek.txt --request-template "$BENCH/example/request-pt.bin" \
    --result outCorvane.json --terminal-cmd "$TERMINAL" \
    --phase-ms 50 --repeats 3 --same-phases --json "$OUT/latency.json"
"${HARNESS[@]}" startup "@$OUT/lumira-scan500.json" --vs "${FLOOR_TRAY[@]}" --repeats 20 \
    --json "$OUT/startup.json"
"${HARNESS[@]}" idle "@$OUT/lumira-scan500.json" --vs "${FLOOR_TRAY[@]}" --json "$OUT/idle.json"

# The table: Lumira, the floor and the median of the pair ratios (latency: the pooled p50s and
# their difference, which the goal is stated in).
python3 - "$OUT" <<'PY'
import json, os, sys
out = sys.argv[1]
load = lambda name: json.load(open(os.path.join(out, name + '.json')))
lat, start, idle = load('latency'), load('startup'), load('idle')
def row(title, report, key, scale=1.0, unit=''):
    a, b = report['summary']['A'][key], report['summary']['B'][key]
    r = report['ratios']['median'][key]
    print('%-46s %10.3f %10.3f %8s  %s' % (title, a * scale, b * scale,
                                         '-' if r is None else '%.2f' % r, unit))
print('%-46s %10s %10s %8s' % ('', 'Lumira', 'floor', 'ratio'))
pa, pb = (lat['summary'][s]['pooled_first_byte']['p50'] for s in 'AB')
print('%-46s %10.3f %10.3f %8.2f  ms (A-B %.1f ms)' % ('request renamed -> first byte, p50 (pooled)',
                                                     pa, pb, pa / pb, pa - pb))
row("terminal's last byte -> result file, p50", lat, 'result_p50_ms', unit='ms')
row('exec -> tray icon', start, 'ready_s', 1000, 'ms')
row('CPU before the idle window (start-up)', idle, 'startup_sched_cpu_ms', unit='ms')
row('idle CPU, scan 500 (schedstat)', idle, 'sched_cpu_pct', unit='% of a core')
row('idle wake-ups (context switches, all threads)', idle, 'ctxsw_per_s', unit='/s')
row('idle RSS (VmRSS)', idle, 'rss_final_mb', unit='MB')
row('idle RSS peak (VmHWM)', idle, 'rss_peak_mb', unit='MB')
row('RssAnon', idle, 'rss_anon_mb', unit='MB')
print('failed requests: %s / %s' % (lat['summary']['A']['fails'], lat['summary']['B']['fails']))
for name, r in (('latency', lat), ('startup', start), ('idle', idle)):
    h = r['host']
    print('load %-8s %s -> %s (nproc %s)' % (name, '/'.join(h['loadavg_start']), '/'.join(h['loadavg']), h['nproc']))
PY
