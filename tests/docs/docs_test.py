#!/usr/bin/env python3
"""The README and the pages under docs/ against the tree and the programs.

Every relative link (and image) points to a file that exists, and a link to
a heading (#anchor) to a heading that exists; every repository path written
as code (`scripts/x.sh`, `docs/y.md`) exists. Every command line in a code
block that runs one of the programs or scripts names a command and options
the program's --help (a script's argument parser) accepts.

    docs_test.py BUILD_DIR SOURCE_DIR
"""
import glob
import os
import re
import shlex
import subprocess
import sys

build, source = sys.argv[1], sys.argv[2]
failures = []

# "--name" or "-x", not part of a longer word, a path or "1-1.3.2".
OPTION = re.compile(r"(?<![\w\-/.<])(--[a-z][a-z0-9-]*|-[a-zA-Z?])(?![\w-])")
FENCE = re.compile(r"^\s*(```|~~~)")
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
CODE_SPAN = re.compile(r"`([^`]+)`")
REPO_PATH = re.compile(r"(?<![\w/.-])((?:scripts|docs)/[\w.-]+)")


def split_markdown(text):
    """(prose lines, code blocks as lists of lines), fences removed."""
    prose, blocks, block = [], [], None
    for line in text.splitlines():
        if FENCE.match(line):
            if block is None:
                block = []
            else:
                blocks.append(block)
                block = None
        elif block is None:
            prose.append(line)
        else:
            block.append(line)
    return prose, blocks


def slug(heading):
    """The anchor a Markdown renderer gives a heading (GitHub's rules)."""
    text = re.sub(r"`|\*|_(?=\W)|(?<=\W)_", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path, cache={}):
    if path not in cache:
        with open(path, encoding="utf-8") as f:
            prose, _ = split_markdown(f.read())
        found, seen = set(), {}
        for line in prose:
            heading = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
            if heading:
                base = slug(heading.group(1))
                n = seen.get(base, 0)
                seen[base] = n + 1
                found.add(base if n == 0 else f"{base}-{n}")
        cache[path] = found
    return cache[path]


def check_links(page):
    name = os.path.relpath(page, source)
    with open(page, encoding="utf-8") as f:
        prose, blocks = split_markdown(f.read())
    text = "\n".join(prose)
    for target in LINK.findall(CODE_SPAN.sub("", text)):
        if re.match(r"^[a-z][a-z0-9+.-]*:", target):  # https:, mailto:
            continue
        path, _, anchor = target.partition("#")
        resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if not os.path.exists(resolved):
            failures.append(f"{name}: link to {target}: no file {os.path.relpath(resolved, source)}")
        elif anchor and resolved.endswith(".md") and anchor not in anchors(resolved):
            failures.append(f"{name}: link to {target}: no heading #{anchor} there")
    # Paths in the repository written as code: `scripts/demo.sh`, `docs/figures.md`.
    code = CODE_SPAN.findall(text) + [line for block in blocks for line in block]
    for span in code:
        for path in REPO_PATH.findall(span):
            path = path.rstrip(".")
            if not os.path.exists(os.path.join(source, path)):
                failures.append(f"{name}: names {path}, which is not in the repository")


def run_help(program, *args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([program, *args, "--help"], capture_output=True, text=True, env=env,
                          timeout=60)
    if done.returncode != 0:
        failures.append(f"{os.path.basename(program)} {' '.join(args)} --help exited {done.returncode}")
    return set(OPTION.findall(done.stdout))


def script_options(path):
    """The options a script's argument loop takes: its case arms (`--gui)`, `-h|--help)`)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = set()
    for arm in re.findall(r"^\s*((?:-[\w-]+\|?)+)\)", text, re.M):
        found |= set(arm.split("|"))
    return found


PROGRAMS = {
    "qmd318": os.path.join(build, "cli", "qmd318"),
    "qmd318-sim": os.path.join(build, "sim", "qmd318-sim"),
    "qmd318-updater": next((p for p in (os.path.join(build, "app", "qt", "qmd318-updater"),
                                         os.path.join(build, "app", "qmd318-updater"))
                            if os.path.exists(p)), None),
}
# qmd318's commands, and the words that name a command of their own.
QMD318_COMMANDS = {"update", "convert", "ports", "trace", "history", "package"}
QMD318_SUBCOMMANDS = {"trace": {"show"}, "history": {"verify"}, "package": {"manifest", "verify"}}
helps = {}


def accepted(program, command):
    key = (program, command)
    if key not in helps:
        helps[key] = run_help(PROGRAMS[program], *command)
    return helps[key]


def words_of(line):
    """The shell words of one command line, without prompt, comment or redirections."""
    line = re.sub(r"^\s*\$\s+", "", line)
    try:
        lexer = shlex.shlex(line, posix=True, punctuation_chars="|&;<>")
        lexer.whitespace_split = True
        lexer.commenters = "#"
        return list(lexer)
    except ValueError:
        return []


def simple_commands(words):
    command = []
    for word in words:
        if word in ("|", "||", "&", "&&", ";"):
            if command:
                yield command
            command = []
        else:
            command.append(word)
    if command:
        yield command


def check_command(page, words):
    # Environment first (QMD318_SYSFS=...), sudo before the program.
    while words and (re.match(r"^[A-Z_][A-Z0-9_]*=", words[0]) or words[0] == "sudo"):
        words = words[1:]
    if not words:
        return
    # A synopsis's brackets ([--dir DIR]) stand around real options.
    program, args = words[0], [w.strip("[]") for w in words[1:]]
    shown = f"{page}: {' '.join(words)}"
    name = os.path.basename(program)
    if re.match(r"^(\./)?scripts/[\w.-]+\.sh$", program):
        script = os.path.join(source, program)
        if not os.path.exists(script):
            failures.append(f"{shown}: no script {program}")
            return
        allowed = script_options(script)
        for option in (a.split("=")[0] for a in args if a.startswith("-")):
            if option not in allowed:
                failures.append(f"{shown}: {program} takes no {option}")
        return
    if name not in PROGRAMS:
        return
    if PROGRAMS[name] is None:
        print(f"note: {name} is not built; not checked: {shown}")
        return
    command = ()
    if name == "qmd318":
        positional = [a for a in args if not a.startswith("-")]
        if positional and positional[0] in QMD318_COMMANDS:
            command = (positional[0],)
            sub = QMD318_SUBCOMMANDS.get(positional[0], set())
            if len(positional) > 1 and positional[1] in sub and positional[0] == "trace":
                command += (positional[1],)
        elif positional:
            failures.append(f"{shown}: qmd318 has no command {positional[0]}")
            return
    allowed = accepted(name, command)
    for arg in args:
        if not arg.startswith("-") or arg == "-":
            continue
        option = arg.split("=")[0]
        if option not in allowed:
            failures.append(f"{shown}: {' '.join((name,) + command)} --help has no {option}")


pages = [os.path.join(source, "README.md")] + sorted(glob.glob(os.path.join(source, "docs", "*.md")))
for page in pages:
    check_links(page)
    with open(page, encoding="utf-8") as f:
        _, blocks = split_markdown(f.read())
    lines = []
    for block in blocks:
        # A backslash at the end carries the command onto the next line.
        joined = ""
        for line in block:
            if line.rstrip().endswith("\\"):
                joined += line.rstrip()[:-1] + " "
                continue
            lines.append(joined + line)
            joined = ""
    for line in lines:
        for command in simple_commands(words_of(line)):
            check_command(os.path.relpath(page, source), command)

checked = sorted(f"{p} {' '.join(c)}".strip() for p, c in helps)
print(f"{len(pages)} pages; options checked against: {', '.join(checked)}")
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
