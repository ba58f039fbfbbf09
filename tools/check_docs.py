#!/usr/bin/env python3
"""Checks that README.md and the pages of docs/ name only files that exist and keep their lines short.

Usage: check_docs.py [REPO]      checks README.md and docs/**/*.md of REPO (default: the repository
                                 this script lies in); exit 1 listing every problem
       check_docs.py --self-test checks the rules on a table of cases in a temporary tree
       check_docs.py --help      shows this text

A text in backticks is taken for a repository path when it holds only path characters (letters,
digits, "_", "-", ".", "/", "*") and either holds a "/" or ends in one of EXTENSIONS. It must exist
relative to the repository root, to src/ or to tests/; a bare file name ("scanner_state.h", no "/")
may lie anywhere in the repository. A "*" matches as in a shell pattern and must match at least one
file. Not taken for paths: texts with a "<placeholder>", a "::" or a space, addresses ("https://"),
backend endpoints (starting with "/"), build output (starting with "build/") and name suffixes
("_types.h", ".cpp"). A line longer than
MAX_LINE characters is a problem too.
"""
import fnmatch
import glob
import os
import re
import sys
import tempfile

MAX_LINE = 200
EXTENSIONS = ('.h', '.cpp', '.py', '.sh', '.md', '.tsv', '.txt', '.cmake', '.json', '.qrc', '.svg', '.ini')
BASES = ('', 'src', 'tests')
SKIPPED_DIRS = {'.git'}
CODE_SPAN = re.compile(r'`([^`\n]+)`')
PATH_CHARS = re.compile(r'^[A-Za-z0-9_.\-/*]+$')
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def is_skipped_dir(name):
    return name in SKIPPED_DIRS or name.startswith('build')


def looks_like_path(text):
    """True when a backtick text is to be checked as a repository path."""
    if not PATH_CHARS.match(text) or text.startswith('/') or text.startswith('build/'):
        return False
    if set(text) <= set('./*-'):
        return False
    if '/' not in text and text[0] in '._':
        return False  # a suffix ("_types.h", ".cpp"), not a file
    return '/' in text or text.endswith(EXTENSIONS)


def file_names(repo):
    """Every file name of the repository (build folders and .git left out)."""
    names = set()
    for root, dirs, files in os.walk(repo):
        dirs[:] = [d for d in dirs if not is_skipped_dir(d)]
        names.update(files)
    return names


def path_exists(repo, text, names):
    if '/' not in text.rstrip('/'):
        bare = text.rstrip('/')
        if '*' in bare:
            return any(fnmatch.fnmatchcase(n, bare) for n in names)
        if bare in names:
            return True
    for base in BASES:
        candidate = os.path.join(repo, base, text)
        if '*' in text:
            if glob.glob(candidate):
                return True
        elif os.path.exists(candidate):
            return True
    return False


def doc_files(repo):
    found = []
    readme = os.path.join(repo, 'README.md')
    if os.path.isfile(readme):
        found.append(readme)
    docs = os.path.join(repo, 'docs')
    for root, dirs, files in os.walk(docs):
        dirs.sort()
        found.extend(os.path.join(root, f) for f in sorted(files) if f.endswith('.md'))
    return found


def check(repo):
    """The problems of the repository's docs, one text each, and the number of pages read."""
    names = file_names(repo)
    problems = []
    pages = doc_files(repo)
    for path in pages:
        shown = os.path.relpath(path, repo)
        with open(path, encoding='utf-8') as f:
            lines = f.read().split('\n')
        for number, line in enumerate(lines, 1):
            if len(line) > MAX_LINE:
                problems.append('%s:%d: line of %d characters (at most %d)' % (shown, number, len(line), MAX_LINE))
            for match in CODE_SPAN.finditer(line):
                text = match.group(1).strip()
                if looks_like_path(text) and not path_exists(repo, text, names):
                    problems.append('%s:%d: `%s` names no file of the repository' % (shown, number, text))
    return problems, len(pages)


def self_test():
    cases_ok = [
        # (files of the tree, doc text, expected number of problems)
        (['src/ui/style.h'], 'See `ui/style.h` and `src/ui/style.h`.', 0),
        (['src/ui/style.h'], 'Gone: `chart/price_chart_state.h`.', 1),
        (['src/signals/scanner/scanner_state.h'], 'Bare `scanner_state.h` and `scanner_state.*`.', 0),
        (['src/a/b.h'], 'Bare `missing_file.cpp`, pattern `nothing_*.h`.', 2),
        (['tests/support/screen_fixture.h'], 'Relative to tests: `support/screen_fixture.h`.', 0),
        (['tools/run.sh'], 'Folders `tools/`, glob `tests/*/*_rig.h` (none).', 1),
        ([], 'Not paths: `ui::Generation`, `/app-releases/latest`, `https://x.org/a`, `<family>_test.cpp`.', 0),
        ([], 'Not paths: `build/tests/x`, `ctest -N`, `...`, `QV_E2E_HOLD_SECONDS`, `_types.h`, `.cpp`.', 0),
        ([], 'x' * MAX_LINE, 0),
        ([], 'x' * (MAX_LINE + 1), 1),
        ([], '`a/b` and ' + 'y' * MAX_LINE, 2),
    ]
    failures = 0
    for number, (files, text, expected) in enumerate(cases_ok, 1):
        with tempfile.TemporaryDirectory() as repo:
            for name in files:
                os.makedirs(os.path.join(repo, os.path.dirname(name)), exist_ok=True)
                open(os.path.join(repo, name), 'w').close()
            os.makedirs(os.path.join(repo, 'docs', 'features'))
            with open(os.path.join(repo, 'docs', 'features', 'page.md'), 'w', encoding='utf-8') as f:
                f.write('# Page\n\n' + text + '\n')
            problems, pages = check(repo)
            if len(problems) != expected or pages != 1:
                failures += 1
                print('case %d: expected %d problems on 1 page, got %d on %d: %s'
                      % (number, expected, len(problems), pages, problems))
    # A build folder's files do not count as repository files.
    with tempfile.TemporaryDirectory() as repo:
        os.makedirs(os.path.join(repo, 'build', 'x'))
        open(os.path.join(repo, 'build', 'x', 'generated.h'), 'w').close()
        with open(os.path.join(repo, 'README.md'), 'w', encoding='utf-8') as f:
            f.write('`generated.h`\n')
        problems, pages = check(repo)
        if len(problems) != 1 or pages != 1:
            failures += 1
            print('build folder case: expected 1 problem, got %s' % problems)
    if failures:
        print('%d self-test case(s) failed' % failures)
        return 1
    print('self-test passed')
    return 0


def main(argv):
    if len(argv) > 1 and argv[1] in ('-h', '--help'):
        print(__doc__)
        return 0
    if len(argv) > 1 and argv[1] == '--self-test':
        return self_test()
    repo = os.path.abspath(argv[1]) if len(argv) > 1 else REPO
    problems, pages = check(repo)
    if pages == 0:
        print('no README.md and no docs/*.md under %s' % repo)
        return 1
    for problem in problems:
        print(problem)
    if problems:
        print('%d problem(s) in %d page(s)' % (len(problems), pages))
        return 1
    print('%d page(s) checked, no problem' % pages)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
