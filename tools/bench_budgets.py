#!/usr/bin/env python3
"""Runs every benchmark that has a budget and prints where each stands against it.

Usage: bench_budgets.py [BUILD] [options]   runs the budgeted benchmarks of BUILD/bench (BUILD:
                                            default ./build, else the repository's build folder)
       bench_budgets.py --check [BUILD]     checks the table only: every row's program has its
                                            source in bench/, is built and defines the row's
                                            benchmark; exit 1 otherwise (no timing)
       bench_budgets.py --self-test         checks this script on a fake benchmark program
       bench_budgets.py --help              shows this text

Options:
  --filter REGEX   only the rows whose name REGEX finds (Python syntax, anywhere in the name)
  --runs N         separate runs of each benchmark, each its own process (default 5)
  --load half      keep half of the machine's cores busy while the benchmarks run: one spinning
                   process pinned to each core of the upper half of the CPUs this script may use;
                   the benchmarks are pinned to the lower half (unless --pin says otherwise);
                   the spinners stop at the end, and by themselves if this script dies
  --pin CPUS       pin the benchmarks to CPUS, as taskset writes them ("0-6", "0,2,4-5")
  --json FILE      also write the results, the arrangement and the load averages to FILE
  --table FILE     the budget table (default bench/budgets.tsv of the repository)
  --timeout S      give up on one run after S seconds (default 600)

The table (bench/budgets.tsv) has one row per budgeted benchmark: name, budget, unit, per,
program, source; its head says what each field holds. Each run is
  BUILD/bench/<program> --benchmark_filter='^<name as the program lists it>$' --benchmark_format=json
with the program's own minimum time; the figure of a run is its per-iteration real time (the
manual time where the benchmark sets one), divided by the items an iteration holds where the
budget is per item. The table shows the median of the runs, the budget and the margin: how far
under the budget the median is, in % of the budget (negative when over). Rows under 15 % are
marked with "*". A benchmark that fails, errs or is not defined is reported and the rest run.

Exit status: 0 whatever the figures; 2 when the table cannot be read, 1 when a program is missing.
"""
import argparse
import contextlib
import io
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_TABLE = os.path.join(REPO, 'bench', 'budgets.tsv')
MARGIN_WANTED = 15.0
UNIT_NS = {'ns': 1.0, 'us': 1e3, 'ms': 1e6, 's': 1e9}
FIELDS = ['name', 'budget', 'unit', 'per', 'program', 'source']
# What Google Benchmark appends to a name for the run's settings rather than its arguments.
RUN_ATTRIBUTE = re.compile(r'/(?:iterations:\d+|repeats:\d+|min_time:[^/]+|min_warmup_time:[^/]+|'
                           r'threads:\d+|manual_time|real_time|process_time)$')
# The spinner of --load: busy until its parent (this script) is gone.
SPINNER = ('import os, sys\n'
           'parent = int(sys.argv[1])\n'
           'while os.getppid() == parent:\n'
           '    for _ in range(200000):\n'
           '        pass\n')


class TableError(Exception):
    pass


def read_table(path):
    """The rows of the budget table as dicts; raises TableError naming every bad line."""
    try:
        with open(path, encoding='utf-8') as f:
            lines = f.read().split('\n')
    except OSError as e:
        raise TableError('cannot read the budget table %s: %s' % (path, e.strerror))
    rows, problems, seen = [], [], {}
    for number, line in enumerate(lines, 1):
        if not line.strip() or line.lstrip().startswith('#'):
            continue
        where = '%s:%d' % (os.path.basename(path), number)
        fields = line.split('\t')
        if len(fields) != len(FIELDS):
            problems.append('%s: %d fields separated by tabs, %d wanted (%s)'
                            % (where, len(fields), len(FIELDS), ', '.join(FIELDS)))
            continue
        row = dict(zip(FIELDS, (x.strip() for x in fields)))
        row['line'] = number
        if not row['name'].startswith('BM_') or any(c.isspace() for c in row['name']):
            problems.append('%s: %r is no benchmark name' % (where, row['name']))
            continue
        try:
            row['budget'] = float(row['budget'])
        except ValueError:
            row['budget'] = 0.0
        if not row['budget'] > 0:
            problems.append('%s: the budget of %s is not a positive number' % (where, row['name']))
            continue
        if row['unit'] not in UNIT_NS:
            problems.append('%s: unit %r of %s is none of %s' % (where, row['unit'], row['name'], ', '.join(UNIT_NS)))
            continue
        per = re.fullmatch(r'iteration|([1-9]\d*) +(\S.*)', row['per'])
        if not per:
            problems.append('%s: per %r of %s is neither "iteration" nor "<count> <item>"'
                            % (where, row['per'], row['name']))
            continue
        row['count'] = int(per.group(1)) if per.group(1) else 1
        row['item'] = per.group(2) if per.group(1) else None
        if not re.fullmatch(r'bench_\w+', row['program']):
            problems.append('%s: program %r of %s is not a bench_<name> program' % (where, row['program'], row['name']))
            continue
        if row['name'] in seen:
            problems.append('%s: %s has a row already (line %d)' % (where, row['name'], seen[row['name']]))
            continue
        seen[row['name']] = number
        rows.append(row)
    if problems:
        raise TableError('\n'.join(problems))
    if not rows:
        raise TableError('%s holds no budget' % path)
    return rows


def base_name(listed):
    """A listed benchmark name without the attributes of its run (/iterations:10/manual_time)."""
    while True:
        stripped = RUN_ATTRIBUTE.sub('', listed)
        if stripped == listed:
            return listed
        listed = stripped


def exact_filter(listed):
    """A --benchmark_filter that matches this one name (the library reads an extended regex)."""
    return '^' + re.sub(r'([.^$|()\[\]{}*+?\\])', r'\\\1', listed) + '$'


def parse_cpus(text):
    """CPU numbers from a taskset-style list: "0-3,8" -> [0, 1, 2, 3, 8]."""
    cpus = set()
    for part in text.split(','):
        m = re.fullmatch(r'\s*(\d+)\s*(?:-\s*(\d+)\s*)?', part)
        if not m or (m.group(2) and int(m.group(2)) < int(m.group(1))):
            raise ValueError('%r is not a CPU list such as 0-6 or 0,2,4-5' % text)
        cpus.update(range(int(m.group(1)), int(m.group(2) or m.group(1)) + 1))
    return sorted(cpus)


def cpu_text(cpus):
    """The short form of a CPU list: [0, 1, 2, 5] -> "0-2,5"."""
    parts, start = [], None
    for i, c in enumerate(cpus):
        if start is None:
            start = c
        if i + 1 == len(cpus) or cpus[i + 1] != c + 1:
            parts.append(str(start) if start == c else '%d-%d' % (start, c))
            start = None
    return ','.join(parts)


def core_groups(cpus, siblings_of=None):
    """The CPUs grouped by physical core (SMT siblings together), in CPU order."""
    def sysfs_siblings(cpu):
        path = '/sys/devices/system/cpu/cpu%d/topology/thread_siblings_list' % cpu
        try:
            with open(path) as f:
                return parse_cpus(f.read().strip())
        except (OSError, ValueError):
            return [cpu]
    siblings_of = siblings_of or sysfs_siblings
    groups, placed = [], set()
    for cpu in cpus:
        if cpu in placed:
            continue
        group = [c for c in siblings_of(cpu) if c in cpus] or [cpu]
        placed.update(group)
        groups.append(sorted(group))
    return groups


def split_half(cpus, siblings_of=None):
    """(benchmark CPUs, load CPUs): the cores split in two, the upper half (rounded down) to the
    load, so that no busy CPU shares a core with a benchmark."""
    groups = core_groups(cpus, siblings_of)
    busy = len(groups) // 2
    lower = [c for g in groups[:len(groups) - busy] for c in g]
    upper = [c for g in groups[len(groups) - busy:] for c in g]
    return lower, upper


def start_load(cpus):
    procs = []
    for cpu in cpus:
        procs.append(subprocess.Popen([sys.executable, '-c', SPINNER, str(os.getpid())],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      preexec_fn=lambda cpu=cpu: os.sched_setaffinity(0, {cpu})))
    return procs


def stop_load(procs):
    for p in procs:
        if p.poll() is None:
            p.terminate()
    for p in procs:
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def bench_env():
    env = dict(os.environ)
    env.setdefault('QT_QPA_PLATFORM', 'offscreen')
    return env


def pinned(cpus):
    return (lambda: os.sched_setaffinity(0, set(cpus))) if cpus else None


def list_benchmarks(program, timeout=120):
    """The names a program lists, or raises RuntimeError."""
    try:
        out = subprocess.run([program, '--benchmark_list_tests'], capture_output=True, text=True,
                             timeout=timeout, env=bench_env(), stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        raise RuntimeError('listing its benchmarks took over %d s' % timeout)
    except OSError as e:
        raise RuntimeError('cannot start it: %s' % e.strerror)
    if out.returncode != 0:
        raise RuntimeError('listing its benchmarks exited with %d: %s' % (out.returncode, last_line(out.stderr)))
    return [line.strip() for line in out.stdout.splitlines() if line.strip()]


def last_line(text):
    lines = [x.strip() for x in (text or '').splitlines() if x.strip()]
    return lines[-1][:200] if lines else '(no output)'


def figure_of(report, listed):
    """The per-iteration real time in ns of the one benchmark a run's JSON report holds, or raises
    RuntimeError with the benchmark's error."""
    runs = [b for b in report.get('benchmarks', []) if b.get('run_type', 'iteration') == 'iteration'
            and b.get('name') == listed]
    if not runs:
        raise RuntimeError('the run reported no result')
    errors = [b.get('error_message', 'error') for b in runs if b.get('error_occurred')]
    if errors:
        raise RuntimeError('the benchmark failed: %s' % errors[0])
    times = []
    for b in runs:
        unit = b.get('time_unit', 'ns')
        if unit not in UNIT_NS or not isinstance(b.get('real_time'), (int, float)):
            raise RuntimeError('the report has no real time in a known unit')
        times.append(b['real_time'] * UNIT_NS[unit])
    return statistics.median(times)


def decode_report(stdout):
    """The JSON report on a program's standard output, whatever it printed before it."""
    m = re.search(r'^\{', stdout, re.M)
    if not m:
        raise RuntimeError('no JSON report on its output')
    try:
        return json.JSONDecoder().raw_decode(stdout[m.start():])[0]
    except ValueError as e:
        raise RuntimeError('its JSON report does not parse: %s' % e)


def run_once(program, listed, cpus, timeout, workdir):
    cmd = [program, '--benchmark_filter=' + exact_filter(listed), '--benchmark_format=json']
    try:
        out = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, env=bench_env(),
                             cwd=workdir, stdin=subprocess.DEVNULL, preexec_fn=pinned(cpus))
    except subprocess.TimeoutExpired:
        raise RuntimeError('the run took over %d s' % timeout)
    except OSError as e:
        raise RuntimeError('cannot start %s: %s' % (program, e.strerror))
    if out.returncode != 0:
        raise RuntimeError('the program exited with %d: %s' % (out.returncode, last_line(out.stderr)))
    return figure_of(decode_report(out.stdout), listed)


def fmt(value):
    if value >= 100:
        return '%.0f' % value
    if value >= 10:
        return '%.1f' % value
    if value >= 1:
        return '%.2f' % value
    return '%.3g' % value


def unit_label(row):
    return row['unit'] + ('/' + row['item'].split()[-1].rstrip('s') if row['item'] else '')


def measure(rows, build, runs, cpus, timeout, progress):
    """One result per row: the runs' figures in the row's unit per item, their median and margin."""
    results, listed_by_program, missing_programs = [], {}, set()
    with tempfile.TemporaryDirectory(prefix='bench_budgets_') as workdir:
        for row in rows:
            result = {k: row[k] for k in ('name', 'program', 'budget', 'unit', 'per', 'source')}
            result.update(figures=[], errors=[], median=None, margin=None)
            results.append(result)
            program = os.path.join(build, 'bench', row['program'])
            if row['program'] not in listed_by_program:
                if not os.path.isfile(program):
                    listed_by_program[row['program']] = RuntimeError('program missing: %s' % program)
                    missing_programs.add(row['program'])
                else:
                    try:
                        listed_by_program[row['program']] = list_benchmarks(program)
                    except RuntimeError as e:
                        listed_by_program[row['program']] = RuntimeError('%s: %s' % (row['program'], e))
            listed = listed_by_program[row['program']]
            if isinstance(listed, RuntimeError):
                result['errors'].append(str(listed))
                continue
            full = [n for n in listed if base_name(n) == row['name']]
            if not full:
                result['errors'].append('%s defines no %s' % (row['program'], row['name']))
                continue
            for i in range(runs):
                progress('%s run %d/%d' % (row['name'], i + 1, runs))
                try:
                    ns = run_once(program, full[0], cpus, timeout, workdir)
                    result['figures'].append(ns / row['count'] / UNIT_NS[row['unit']])
                except RuntimeError as e:
                    result['errors'].append('run %d: %s' % (i + 1, e))
            if result['figures']:
                result['median'] = statistics.median(result['figures'])
                result['margin'] = (row['budget'] - result['median']) / row['budget'] * 100.0
    return results, missing_programs


def table_text(results, rows, runs):
    by_name = {r['name']: r for r in rows}
    lines = [('name', 'median', 'budget', 'margin', 'runs', '')]
    for r in results:
        unit = unit_label(by_name[r['name']])
        ok = len(r['figures'])
        if r['median'] is None:
            note = r['errors'][-1] if r['errors'] else 'no figure'
            lines.append((r['name'], '-', '%g %s' % (r['budget'], unit), '-', '%d/%d' % (ok, runs), note))
            continue
        mark = '*' if r['margin'] < MARGIN_WANTED else ''
        if r['errors']:
            mark = (mark + ' ' + r['errors'][-1]).strip()
        lines.append((r['name'], '%s %s' % (fmt(r['median']), unit), '%g %s' % (r['budget'], unit),
                      '%.1f %%' % r['margin'], '%d/%d' % (ok, runs), mark))
    widths = [max(len(line[i]) for line in lines) for i in range(5)]
    out = []
    for line in lines:
        cells = [line[0].ljust(widths[0])] + [line[i].rjust(widths[i]) for i in range(1, 5)]
        out.append(('  '.join(cells) + '  ' + line[5]).rstrip())
    measured = [r for r in results if r['median'] is not None]
    short = [r for r in measured if r['margin'] < MARGIN_WANTED]
    over = [r for r in measured if r['margin'] < 0]
    out.append('')
    out.append('%d budgeted benchmarks: %d at least %g %% under budget, %d under %g %% (*; %d of them over '
               'budget), %d without a figure' % (len(results), len(measured) - len(short), MARGIN_WANTED,
                                                 len(short), MARGIN_WANTED, len(over), len(results) - len(measured)))
    return '\n'.join(out)


def check(rows, build, sources=os.path.join(REPO, 'bench')):
    """Every row's program has its source in bench/, is built, and defines the row's benchmark."""
    problems, listed_by_program = [], {}
    for row in rows:
        source = os.path.join(sources, row['program'][len('bench_'):] + '.cpp')
        program = os.path.join(build, 'bench', row['program'])
        where = 'line %d: %s' % (row['line'], row['name'])
        if row['program'] not in listed_by_program:
            if not os.path.isfile(source):
                listed_by_program[row['program']] = 'no bench/%s: the program is not one of bench/' % os.path.basename(source)
            elif not os.path.isfile(program):
                listed_by_program[row['program']] = '%s is not built (build the benchmarks first)' % program
            else:
                try:
                    listed_by_program[row['program']] = {base_name(n) for n in list_benchmarks(program)}
                except RuntimeError as e:
                    listed_by_program[row['program']] = '%s: %s' % (row['program'], e)
        listed = listed_by_program[row['program']]
        if isinstance(listed, str):
            problems.append('%s: %s' % (where, listed))
        elif row['name'] not in listed:
            near = sorted(n for n in listed if n.split('/')[0] == row['name'].split('/')[0])
            problems.append('%s: %s defines no such benchmark%s' % (
                where, row['program'], (' (it has %s)' % ', '.join(near)) if near else ''))
    return problems


def default_build():
    return 'build' if os.path.isdir('build') else os.path.join(REPO, 'build')


def arguments(argv):
    p = argparse.ArgumentParser(add_help=False)
    p.add_argument('build', nargs='?')
    p.add_argument('--check', action='store_true')
    p.add_argument('--self-test', action='store_true')
    p.add_argument('--help', '-h', action='store_true')
    p.add_argument('--filter')
    p.add_argument('--runs', type=int, default=5)
    p.add_argument('--load', choices=['half'])
    p.add_argument('--pin')
    p.add_argument('--json')
    p.add_argument('--table', default=DEFAULT_TABLE)
    p.add_argument('--timeout', type=int, default=600)
    return p.parse_args(argv)


def main(argv, progress=None):
    progress = progress or (lambda text: print(text, file=sys.stderr, flush=True))
    try:
        args = arguments(argv)
        if args.runs < 1 or args.timeout < 1:
            raise ValueError('--runs and --timeout take a positive number')
        pin = parse_cpus(args.pin) if args.pin else None
        wanted = re.compile(args.filter) if args.filter else None
    except SystemExit:
        return 2  # argparse said why
    except (ValueError, re.error) as e:
        print('bench_budgets.py: %s (--help shows the usage)' % e, file=sys.stderr)
        return 2
    if args.help:
        print(__doc__)
        return 0
    if args.self_test:
        failures = self_test()
        for f in failures:
            print(f)
        print('self-test: %d failures' % len(failures))
        return 1 if failures else 0
    build = os.path.abspath(args.build or default_build())
    try:
        rows = read_table(args.table)
    except TableError as e:
        print(e)
        return 2
    if args.check:
        problems = check(rows, build)
        for p in problems:
            print(p)
        print('%d budgets checked against the benchmarks of %s, %d problems' % (len(rows), build, len(problems)))
        return 1 if problems else 0

    if wanted:
        rows = [r for r in rows if wanted.search(r['name'])]
        if not rows:
            print('no budgeted benchmark matches %s' % args.filter)
            return 0
    allowed = sorted(os.sched_getaffinity(0))
    load_cpus, bench_cpus = [], pin
    if args.load == 'half':
        lower, upper = split_half(allowed)
        load_cpus = upper
        if bench_cpus is None:
            bench_cpus = lower
        if set(bench_cpus) & set(load_cpus):
            progress('warning: the benchmarks share CPUs %s with the load' % cpu_text(sorted(set(bench_cpus) & set(load_cpus))))
    arrangement = {
        'cpus': len(allowed),
        'load': ('%d busy processes, one on each of CPUs %s' % (len(load_cpus), cpu_text(load_cpus))) if load_cpus else 'none',
        'benchmarks_on': cpu_text(bench_cpus) if bench_cpus else 'any CPU',
        'runs': args.runs,
        'build': os.path.abspath(build),
        'loadavg_start': list(os.getloadavg()),
    }
    load = []

    def stop(signum, frame):
        raise KeyboardInterrupt
    previous = signal.signal(signal.SIGTERM, stop)
    started = time.time()
    try:
        load = start_load(load_cpus)
        if load:
            time.sleep(1.0)  # the spinners at full speed before the first run
            arrangement['loadavg_load_started'] = list(os.getloadavg())
        results, missing = measure(rows, build, args.runs, bench_cpus, args.timeout, progress)
    finally:
        stop_load(load)
        signal.signal(signal.SIGTERM, previous)
    arrangement['loadavg_end'] = list(os.getloadavg())
    arrangement['seconds'] = round(time.time() - started, 1)

    la = lambda key: ' '.join('%.2f' % x for x in arrangement[key])
    print('%d runs of each budgeted benchmark, each its own process; %d CPUs; load: %s; benchmarks on %s'
          % (args.runs, arrangement['cpus'], arrangement['load'], arrangement['benchmarks_on']))
    print('load average (1, 5, 15 min): %s at the start, %s at the end; %.0f s'
          % (la('loadavg_start'), la('loadavg_end'), arrangement['seconds']))
    print('margin: how far under its budget the median is, in %% of the budget; * under %g %%' % MARGIN_WANTED)
    print()
    print(table_text(results, rows, args.runs))
    for program in sorted(missing):
        print('missing program: %s' % os.path.join(build, 'bench', program))
    if args.json:
        with open(args.json, 'w', encoding='utf-8') as f:
            json.dump({'arrangement': arrangement, 'results': results}, f, indent=1, ensure_ascii=False)
            f.write('\n')
    return 1 if missing else 0


# A benchmark program in miniature for the self-test: it lists its names and answers a filtered
# run with a JSON report whose figure comes from FAKE_FIGURES (one per run, in turn).
FAKE_PROGRAM = r'''#!/usr/bin/env python3
import json, os, re, sys
names = ["BM_Plain", "BM_Arg/300", "BM_Manual/iterations:10/manual_time", "BM_PerItem/1000",
         "BM_Fails", "BM_Crashes", "BM_Unit.Dot"]
if "--benchmark_list_tests" in sys.argv:
    print("\n".join(names)); sys.exit(0)
pattern = [a.split("=", 1)[1] for a in sys.argv if a.startswith("--benchmark_filter=")][0]
matched = [n for n in names if re.search(pattern, n)]
if len(matched) != 1 or "--benchmark_format=json" not in sys.argv:
    sys.exit(3)
name = matched[0]
counter = os.path.join(os.environ["FAKE_DIR"], name.replace("/", "_") + ".count")
run = int(open(counter).read()) if os.path.exists(counter) else 0
open(counter, "w").write(str(run + 1))
figures = json.loads(os.environ["FAKE_FIGURES"])[name]
if name == "BM_Crashes" and run == 1:
    sys.stderr.write("Segmentation fault\n"); sys.exit(139)
print("a line the program printed first")
entry = {"name": name, "run_name": name, "run_type": "iteration", "iterations": 10,
         "real_time": figures[run % len(figures)], "cpu_time": 1.0, "time_unit": "ms"}
if name == "BM_PerItem/1000":
    entry["time_unit"] = "us"
if name == "BM_Fails":
    entry.update(error_occurred=True, error_message="the page did not load")
print(json.dumps({"context": {}, "benchmarks": [entry]}, indent=2))
'''


def self_test():
    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append('%s: %r, wanted %r' % (what, got, wanted))

    # Names, filters and CPU lists.
    for listed, wanted in [('BM_A', 'BM_A'), ('BM_A/300', 'BM_A/300'),
                           ('BM_A/iterations:10/manual_time', 'BM_A'), ('BM_A/5000/real_time', 'BM_A/5000'),
                           ('BM_A/candles:300/all:0', 'BM_A/candles:300/all:0'),
                           ('BM_A/x/repeats:3/threads:2/process_time', 'BM_A/x')]:
        expect('base_name(%s)' % listed, base_name(listed), wanted)
    expect('exact_filter', exact_filter('BM_A/s:b.c(1)'), r'^BM_A/s:b\.c\(1\)$')
    expect('exact_filter matches its name only',
           [n for n in ['BM_A/1', 'BM_A/10', 'BM_AB/1'] if re.search(exact_filter('BM_A/1'), n)], ['BM_A/1'])
    expect('parse_cpus', parse_cpus('0-2,5,7-8'), [0, 1, 2, 5, 7, 8])
    expect('cpu_text', cpu_text([0, 1, 2, 5, 7, 8]), '0-2,5,7-8')
    for bad in ['', '3-1', 'a', '1,,2']:
        try:
            parse_cpus(bad)
            failures.append('parse_cpus(%r) accepted' % bad)
        except ValueError:
            pass
    alone = lambda cpu: [cpu]
    expect('split_half of 15 CPUs', split_half(list(range(15)), alone), (list(range(8)), list(range(8, 15))))
    expect('split_half of 2 CPUs', split_half([0, 1], alone), ([0], [1]))
    smt = lambda cpu: [cpu % 4, cpu % 4 + 4]  # 4 cores, siblings 0/4, 1/5, 2/6, 3/7
    expect('split_half keeps SMT siblings together', split_half(list(range(8)), smt), ([0, 4, 1, 5], [2, 6, 3, 7]))

    # The table's refusals, each naming its line.
    head = 'BM_Ok\t1\tms\titeration\tbench_x_bench\t#1\n'
    cases = [
        ('BM_A 1 ms iteration bench_x_bench #1\n', 'fields separated by tabs'),
        ('BM_A\t0\tms\titeration\tbench_x_bench\t#1\n', 'not a positive number'),
        ('BM_A\tfast\tms\titeration\tbench_x_bench\t#1\n', 'not a positive number'),
        ('BM_A\t1\tsec\titeration\tbench_x_bench\t#1\n', 'unit'),
        ('BM_A\t1\tus\tmessages\tbench_x_bench\t#1\n', 'per'),
        ('BM_A\t1\tus\t0 messages\tbench_x_bench\t#1\n', 'per'),
        ('BM_A\t1\tms\titeration\tx_bench\t#1\n', 'bench_<name>'),
        ('A\t1\tms\titeration\tbench_x_bench\t#1\n', 'no benchmark name'),
        ('BM_Ok\t2\tms\titeration\tbench_x_bench\t#2\n', 'has a row already (line 1)'),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'budgets.tsv')
        for text, wanted in cases:
            with open(path, 'w') as f:
                f.write(head + text)
            try:
                read_table(path)
                failures.append('the table accepted %r' % text)
            except TableError as e:
                if wanted not in str(e) or 'budgets.tsv:2' not in str(e):
                    failures.append('the table refused %r as %r' % (text, str(e)))
        with open(path, 'w') as f:
            f.write('# comment\n\n#?BM_Later\t1\tms\titeration\tbench_x_bench\t#9\n')
        try:
            read_table(path)
            failures.append('a table of comments only was accepted')
        except TableError:
            pass
        with open(path, 'w') as f:
            f.write('# c\n' + head + 'BM_B/1000\t1\tus\t1000 messages\tbench_x_bench\t#2: a message\n')
        rows = read_table(path)
        expect('rows read', [(r['name'], r['budget'], r['count'], r['item'], r['line']) for r in rows],
               [('BM_Ok', 1.0, 1, None, 2), ('BM_B/1000', 1.0, 1000, 'messages', 3)])
        expect('unit label per item', unit_label(rows[1]), 'us/message')

        # A whole run on a fake program: medians, per-item figures, failures and a missing program.
        build = os.path.join(tmp, 'build')
        os.makedirs(os.path.join(build, 'bench'))
        fake = os.path.join(build, 'bench', 'bench_fake_bench')
        with open(fake, 'w') as f:
            f.write(FAKE_PROGRAM)
        os.chmod(fake, 0o755)
        rows_text = '\n'.join([
            'BM_Plain\t10\tms\titeration\tbench_fake_bench\t#1',
            'BM_Arg/300\t4\tms\titeration\tbench_fake_bench\t#2',
            'BM_Manual\t40\tms\titeration\tbench_fake_bench\t#3',
            'BM_PerItem/1000\t1\tus\t1000 messages\tbench_fake_bench\t#4',
            'BM_Fails\t1\tms\titeration\tbench_fake_bench\t#5',
            'BM_Crashes\t1\tms\titeration\tbench_fake_bench\t#6',
            'BM_Unit.Dot\t1\tms\titeration\tbench_fake_bench\t#7',
            'BM_Gone\t1\tms\titeration\tbench_fake_bench\t#8',
            'BM_Elsewhere\t1\tms\titeration\tbench_missing_bench\t#9']) + '\n'
        with open(path, 'w') as f:
            f.write(rows_text)
        figures = {'BM_Plain': [9, 1, 5, 8, 4], 'BM_Arg/300': [3.9, 3.0, 4.2], 'BM_Manual/iterations:10/manual_time': [20],
                   'BM_PerItem/1000': [1660], 'BM_Fails': [1], 'BM_Crashes': [0.5], 'BM_Unit.Dot': [0.5]}
        os.environ['FAKE_DIR'] = tmp
        os.environ['FAKE_FIGURES'] = json.dumps(figures)
        out_json = os.path.join(tmp, 'out.json')
        with contextlib.redirect_stdout(io.StringIO()) as out:
            code = main([build, '--table', path, '--json', out_json, '--pin', cpu_text(sorted(os.sched_getaffinity(0))[:1])],
                        progress=lambda text: None)
        expect('exit code with a missing program', code, 1)
        with open(out_json) as f:
            results = {r['name']: r for r in json.load(f)['results']}
        expect('median of five runs', results['BM_Plain']['median'], 5)
        expect('margin', results['BM_Plain']['margin'], 50.0)
        expect('runs of a three-figure benchmark', results['BM_Arg/300']['figures'], [3.9, 3.0, 4.2, 3.9, 3.0])
        expect('manual-time name run by its listed name', results['BM_Manual']['median'], 20)
        expect('per-item figure', round(results['BM_PerItem/1000']['median'], 6), 1.66)
        expect('per-item margin', round(results['BM_PerItem/1000']['margin'], 6), -66.0)
        expect('failed benchmark', (results['BM_Fails']['median'], results['BM_Fails']['errors'][0]),
               (None, 'run 1: the benchmark failed: the page did not load'))
        expect('a crashed run is left out', (len(results['BM_Crashes']['figures']), results['BM_Crashes']['errors']),
               (4, ['run 2: the program exited with 139: Segmentation fault']))
        expect('a dot in a name is no wildcard', results['BM_Unit.Dot']['median'], 0.5)
        expect('undefined benchmark', results['BM_Gone']['errors'], ['bench_fake_bench defines no BM_Gone'])
        expect('missing program', results['BM_Elsewhere']['errors'][0].startswith('program missing'), True)
        text = out.getvalue()
        for wanted in ['BM_PerItem/1000', '1.66 us/message', '-66.0 %', 'the page did not load',
                       'missing program:', '9 budgeted benchmarks: 4 at least 15 % under budget, 2 under 15 % (*; 1 of them over budget), 3 without']:
            if wanted not in text:
                failures.append('the printed table lacks %r:\n%s' % (wanted, text))
        plain = [line for line in text.splitlines() if line.startswith('BM_Plain ')]
        if not plain or plain[0].endswith('*'):
            failures.append('BM_Plain 50 %% under its budget is marked: %r' % plain)
        arg = [line for line in text.splitlines() if line.startswith('BM_Arg/300 ')]
        if not arg or not arg[0].endswith('*'):
            failures.append('BM_Arg/300 2.5 %% under its budget is not marked: %r' % arg)

        # The check: a row whose benchmark the program does not define, one whose program has no
        # source in bench/ and one whose program is not built fail it; a listed name with its run's
        # attributes passes.
        sources = os.path.join(tmp, 'bench')
        os.makedirs(sources)
        for name in ('fake_bench.cpp', 'unbuilt_bench.cpp'):
            open(os.path.join(sources, name), 'w').close()
        with open(path, 'w') as f:
            f.write('BM_Manual\t40\tms\titeration\tbench_fake_bench\t#3\n'
                    'BM_Arg/30\t4\tms\titeration\tbench_fake_bench\t#2\n'
                    'BM_Other\t4\tms\titeration\tbench_other_bench\t#2\n'
                    'BM_Unbuilt\t4\tms\titeration\tbench_unbuilt_bench\t#2\n')
        problems = check(read_table(path), build, sources)
        expect('check', problems, [
            'line 2: BM_Arg/30: bench_fake_bench defines no such benchmark (it has BM_Arg/300)',
            'line 3: BM_Other: no bench/other_bench.cpp: the program is not one of bench/',
            'line 4: BM_Unbuilt: %s is not built (build the benchmarks first)' % os.path.join(build, 'bench', 'bench_unbuilt_bench')])
        with contextlib.redirect_stdout(io.StringIO()):
            expect('a table that cannot be read', main([build, '--table', os.path.join(tmp, 'none.tsv')]), 2)
            with contextlib.redirect_stderr(io.StringIO()):
                expect('a bad option', main(['--runs', '0']), 2)
                expect('a bad CPU list', main(['--pin', '3-1']), 2)
        del os.environ['FAKE_DIR'], os.environ['FAKE_FIGURES']
    return failures


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
