#!/usr/bin/env python3
"""Lists the functions in src/ longer than a limit (80 lines unless given), longest first.

A heuristic on brace depth, not a parser: a function is a block that opens at
namespace or class level (or, for a lambda or a local class, anywhere) on a line
holding a ')' before its '{', and its length counts from the line of its name to
its closing brace. Comments, strings and character literals are skipped.
Tables of data (braces opened after '=' or a type with no parameter list) are not
functions and are not listed.

    python3 scripts/long-functions.py [--limit N] [PATH ...]
Exit status 0 always; the list is for reading.
"""
import argparse
import pathlib
import re
import sys


def strip_code(text):
    """The text with comments, strings and character literals blanked, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():   # digit separator 1'000
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(path):
    """(name, first line, length in lines) of every function body in the file."""
    code = strip_code(path.read_text(encoding="utf-8", errors="replace"))
    found = []
    stack = []          # per open brace: (is a function, start line, name)
    line = 1
    header = ""         # code since the last ';', '{' or '}' at this level
    header_line = 1
    for c in code:
        if c == "\n":
            line += 1
        if c == "{":
            head = header.strip()
            is_function = bool(re.search(r"\)\s*(const|override|final|noexcept|mutable|->[^{]*|\s)*$", head)) \
                and not re.search(r"\b(if|for|while|switch|catch)\s*\(", head) \
                and not re.search(r"=\s*[^=]*$", head.split(")")[0] if ")" in head else head) \
                or bool(re.search(r"\)\s*:\s*[\w:]+[({].*[)}]\s*$", head, re.S))
            name_match = re.search(r"(operator\s*\S+?|[~\w:]+)\s*\(", head)
            lambda_match = re.search(r"\]\s*\(", head)
            if lambda_match and (not name_match or lambda_match.start() < name_match.start()
                                 or head.lstrip().startswith(("auto ", "const auto "))):
                name = "lambda"
            else:
                name = name_match.group(1) if name_match else "?"
            start = header_line if is_function else line
            stack.append((is_function, start, name))
            header, header_line = "", line
        elif c == "}":
            if stack:
                is_function, start, name = stack.pop()
                if is_function:
                    found.append((name, start, line - start + 1))
            header, header_line = "", line
        elif c == ";" and header.count("(") <= header.count(")"):
            header, header_line = "", line   # not the ';' inside a for (...)
        else:
            if not header.strip() and not c.isspace():
                header_line = line
            header += c
    return found


def main():
    parser = argparse.ArgumentParser(description="Functions longer than a limit.")
    parser.add_argument("--limit", type=int, default=80)
    parser.add_argument("paths", nargs="*", default=["src"])
    args = parser.parse_args()
    root = pathlib.Path(__file__).resolve().parent.parent
    rows = []
    for p in args.paths:
        base = pathlib.Path(p)
        if not base.is_absolute():
            base = root / base
        files = [base] if base.is_file() else sorted(base.rglob("*.cpp")) + sorted(base.rglob("*.h"))
        for f in files:
            for name, start, length in functions(f):
                if length > args.limit:
                    rows.append((length, f.relative_to(root), start, name))
    for length, f, start, name in sorted(rows, key=lambda r: (-r[0], str(r[1]), r[2])):
        print(f"{length:5d}  {f}:{start}  {name}")
    print(f"{len(rows)} function(s) over {args.limit} lines", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
