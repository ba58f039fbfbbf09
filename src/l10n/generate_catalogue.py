#!/usr/bin/env python3
"""Checks the message tables and generates the C++ catalogue classes from them.

Each table is a text file with one message a line:

    # a comment
    signIn = Sign in
    coinAlreadyExists(symbol) = {symbol} coin already exists!
    loginAttemptsRemaining(int count) = Incorrect email or password. {count} attempts remaining.

The English table is the master: it declares every message and, for messages with
values, the values in call order ("int" for whole numbers, text otherwise). The other
tables give only the name and the text. In a text, {name} inserts a value, {{ and }}
are literal braces, and \\n, \\s (a space, for leading or trailing blanks) and \\\\ are
escapes.

The build fails (exit status 1, every problem listed) when a message is missing in
Malay or Simplified Chinese, when a table names a message that English does not
declare, when a name repeats, when the values used in a text differ from the declared
ones, or when a Traditional Chinese line repeats the Simplified text it would inherit.

Usage: generate_catalogue.py --out DIR --en FILE --ms FILE --zh FILE --zh-hant FILE
       generate_catalogue.py --check-only --en FILE ...
"""

import argparse
import os
import re
import sys

NAME_RE = re.compile(r"^[a-z][A-Za-z0-9]*$")
LINE_RE = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*)\s*(?:\(([^)]*)\))?\s*=\s?(.*)$")
CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t
class compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield
decltype default delete do double dynamic_cast else enum explicit export extern false float for friend goto
if inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected
public register reinterpret_cast requires return short signed sizeof static static_assert static_cast struct
switch template this thread_local throw true try typedef typeid typename union unsigned using virtual void
volatile wchar_t while xor xor_eq signals slots emit foreach forever
""".split())

LANGUAGES = [
    # option, class, locale tag, required
    ("en", "AppLocalizationsEn", "en", True),
    ("ms", "AppLocalizationsMs", "ms", True),
    ("zh", "AppLocalizationsZh", "zh", True),
    ("zh_hant", "AppLocalizationsZhHant", "zh_Hant", False),
]


class Problems:
    def __init__(self):
        self.items = []

    def add(self, path, line, text):
        where = f"{path}:{line}" if line else path
        self.items.append(f"{where}: {text}")


def unescape(raw, path, lineno, problems):
    """Splits a text into literal pieces and value names: a list of (is_value, text)."""
    parts = []
    buf = []
    i = 0
    while i < len(raw):
        c = raw[i]
        if c == "\\":
            nxt = raw[i + 1] if i + 1 < len(raw) else ""
            if nxt == "n":
                buf.append("\n")
            elif nxt == "s":
                buf.append(" ")
            elif nxt == "t":
                buf.append("\t")
            elif nxt == "\\":
                buf.append("\\")
            else:
                problems.add(path, lineno, f"unknown escape '\\{nxt}'")
            i += 2
            continue
        if c == "{":
            if raw.startswith("{{", i):
                buf.append("{")
                i += 2
                continue
            end = raw.find("}", i)
            if end < 0:
                problems.add(path, lineno, "unclosed '{'")
                return parts
            name = raw[i + 1:end].strip()
            if not re.match(r"^[A-Za-z_][A-Za-z0-9_]*$", name):
                problems.add(path, lineno, f"bad value name '{{{name}}}'")
            if buf:
                parts.append((False, "".join(buf)))
                buf = []
            parts.append((True, name))
            i = end + 1
            continue
        if c == "}":
            if raw.startswith("}}", i):
                buf.append("}")
                i += 2
                continue
            problems.add(path, lineno, "stray '}' (write '}}' for a brace)")
            i += 1
            continue
        buf.append(c)
        i += 1
    if buf:
        parts.append((False, "".join(buf)))
    return parts


def parse_signature(sig, path, lineno, problems):
    params = []
    if sig is None:
        return params
    for item in [s.strip() for s in sig.split(",") if s.strip()]:
        words = item.split()
        if len(words) == 1:
            kind, name = "text", words[0]
        elif len(words) == 2 and words[0] in ("int", "text"):
            kind, name = words
        else:
            problems.add(path, lineno, f"bad value declaration '{item}'")
            continue
        if not re.match(r"^[a-z][A-Za-z0-9]*$", name) or name in CPP_KEYWORDS:
            problems.add(path, lineno, f"bad value name '{name}'")
        if any(p[1] == name for p in params):
            problems.add(path, lineno, f"value '{name}' declared twice")
        params.append((kind, name))
    return params


def read_table(path, master, problems):
    """Returns {name: (lineno, params or None, parts)} in file order."""
    messages = {}
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except OSError as e:
        problems.add(path, 0, f"cannot read: {e}")
        return messages
    for lineno, line in enumerate(lines, 1):
        line = line.rstrip("\r")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        m = LINE_RE.match(line)
        if not m:
            problems.add(path, lineno, "expected 'name = text'")
            continue
        name, sig, raw = m.group(1), m.group(2), m.group(3)
        if not NAME_RE.match(name) or name in CPP_KEYWORDS or name == "localeTag":
            problems.add(path, lineno, f"'{name}' is not a lowerCamelCase message name")
        if sig is not None and not master:
            problems.add(path, lineno, f"'{name}': values are declared in the English table only")
        if name in messages:
            problems.add(path, lineno, f"'{name}' repeats line {messages[name][0]}")
            continue
        if not raw.strip():
            problems.add(path, lineno, f"'{name}' has an empty text")
        parts = unescape(raw, path, lineno, problems)
        params = parse_signature(sig, path, lineno, problems) if master else None
        messages[name] = (lineno, params, parts)
    return messages


def check(tables, paths, problems):
    en = tables["en"]
    for lang in ("en", "ms", "zh", "zh_hant"):
        table = tables[lang]
        path = paths[lang]
        for name, (lineno, _, parts) in table.items():
            if name not in en:
                problems.add(path, lineno, f"'{name}' is not declared in the English table")
                continue
            declared = {p[1] for p in en[name][1]}
            used = {text for is_value, text in parts if is_value}
            for extra in sorted(used - declared):
                problems.add(path, lineno, f"'{name}' uses the undeclared value {{{extra}}}")
            for missing in sorted(declared - used):
                problems.add(path, lineno, f"'{name}' leaves out the value {{{missing}}}")
    for lang in ("ms", "zh"):
        for name, (lineno, _, _) in en.items():
            if name not in tables[lang]:
                problems.add(paths[lang], 0, f"'{name}' is missing (declared at {paths['en']}:{lineno})")
    zh = tables["zh"]
    for name, (lineno, _, parts) in tables["zh_hant"].items():
        if name in zh and zh[name][2] == parts:
            problems.add(paths["zh_hant"], lineno,
                         f"'{name}' repeats the Simplified text; drop the line to inherit it")


def cpp_string(text):
    out = []
    for ch in text:
        o = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif o < 0x20 or o == 0x7f:
            out.append(f"\\x{o:02x}\"\"")
        elif o < 0x80:
            out.append(ch)
        elif o <= 0xFFFF:
            out.append(f"\\u{o:04x}")
        else:
            out.append(f"\\U{o:08x}")
    return '"' + "".join(out) + '"'


def cpp_params(params):
    return ", ".join(("qint64 " if kind == "int" else "const QString &") + name for kind, name in params)


def cpp_body(parts, params):
    kinds = dict((name, kind) for kind, name in params)
    pieces = []
    for is_value, text in parts:
        if is_value:
            pieces.append(f"QString::number({text})" if kinds[text] == "int" else text)
        else:
            pieces.append(f"QStringLiteral({cpp_string(text)})")
    if not pieces:
        return "QString()"
    if len(pieces) == 1:
        return pieces[0] if pieces[0].startswith("QString") else f"QString({pieces[0]})"
    # Start with a QString so every + is a QString concatenation.
    if not pieces[0].startswith("QString"):
        pieces[0] = f"QString({pieces[0]})"
    return " + ".join(pieces)


HEADER_NOTE = "// Generated from src/l10n/messages_*.txt by generate_catalogue.py; do not edit.\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def generate(tables, out_dir):
    en = tables["en"]
    names = list(en.keys())
    h = [HEADER_NOTE, "#pragma once\n\n#include <QString>\n\n#include <utility>\n\nnamespace l10n {\n\n",
         "// The text catalogue: one operation per message, one class per language.\n",
         "// Objects hold no state beyond their locale tag and may be shared freely.\n",
         "class AppLocalizations {\npublic:\n",
         "    explicit AppLocalizations(QString localeTag) : m_localeTag(std::move(localeTag)) {}\n",
         "    virtual ~AppLocalizations() = default;\n",
         "    AppLocalizations(const AppLocalizations &) = delete;\n",
         "    AppLocalizations &operator=(const AppLocalizations &) = delete;\n\n",
         "    // \"en\", \"ms\", \"zh\" or \"zh_Hant\".\n",
         "    const QString &localeTag() const { return m_localeTag; }\n\n"]
    for name in names:
        _, params, parts = en[name]
        english = "".join(("<" + t + ">") if v else t for v, t in parts).replace("\n", " ")
        if len(english) > 100:
            english = english[:97] + "..."
        h.append(f"    // {english}\n")
        h.append(f"    virtual QString {name}({cpp_params(params)}) const = 0;\n")
    h.append("\nprivate:\n    QString m_localeTag;\n};\n\n")
    for option, cls, tag, _ in LANGUAGES:
        base = "AppLocalizationsZh" if option == "zh_hant" else "AppLocalizations"
        table = tables[option]
        h.append(f"class {cls} : public {base} {{\npublic:\n")
        h.append(f"    {cls}() : {base}(QStringLiteral(\"{tag}\")) {{}}\n")
        if option == "zh":
            h.append("protected:\n    explicit AppLocalizationsZh(QString tag) : AppLocalizations(std::move(tag)) {}\npublic:\n")
        for name in names:
            if name in table:
                h.append(f"    QString {name}({cpp_params(en[name][1])}) const override;\n")
        h.append("};\n\n")
    h.append("} // namespace l10n\n")
    write_if_changed(os.path.join(out_dir, "app_localizations.h"), "".join(h))

    units = {"en": ["en"], "ms": ["ms"], "zh": ["zh", "zh_hant"]}
    classes = {o: c for o, c, _, _ in LANGUAGES}
    for unit, langs in units.items():
        c = [HEADER_NOTE, '#include "l10n/app_localizations.h"\n\nnamespace l10n {\n']
        for option in langs:
            cls = classes[option]
            for name in names:
                if name not in tables[option]:
                    continue
                params = en[name][1]
                parts = tables[option][name][2]
                c.append(f"\nQString {cls}::{name}({cpp_params(params)}) const\n{{\n"
                         f"    return {cpp_body(parts, params)};\n}}\n")
        c.append("\n} // namespace l10n\n")
        write_if_changed(os.path.join(out_dir, f"app_localizations_{unit}.cpp"), "".join(c))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out")
    ap.add_argument("--check-only", action="store_true")
    ap.add_argument("--en", required=True)
    ap.add_argument("--ms", required=True)
    ap.add_argument("--zh", required=True)
    ap.add_argument("--zh-hant", dest="zh_hant", required=True)
    args = ap.parse_args(argv)
    if not args.check_only and not args.out:
        ap.error("--out is required unless --check-only is given")

    problems = Problems()
    paths = {"en": args.en, "ms": args.ms, "zh": args.zh, "zh_hant": args.zh_hant}
    tables = {lang: read_table(path, lang == "en", problems) for lang, path in paths.items()}
    check(tables, paths, problems)
    if problems.items:
        sys.stderr.write("text catalogue check failed:\n")
        for p in problems.items:
            sys.stderr.write(f"  {p}\n")
        return 1
    if not args.check_only:
        os.makedirs(args.out, exist_ok=True)
        generate(tables, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
