#!/usr/bin/env python3
"""The manual pages and the shell completion against the programs' own --help.

Every option a program's --help names must be in its manual page and offered
by its completion, and the page may name no option the program lacks; every
page has EXAMPLES. A new option added to a program without its page or its
completion fails here.

    manual_pages_test.py BUILD_DIR SOURCE_DIR
"""
import os
import re
import subprocess
import sys

build, source = sys.argv[1], sys.argv[2]
man_dir = os.path.join(build, "packaging", "generated")
completion_dir = os.path.join(source, "packaging", "linux", "completions")
failures = []

# "--name" or "-x", not part of a longer word, a path or "1-1.3.2".
OPTION = re.compile(r"(?<![\w\-/.<])(--[a-z][a-z0-9-]*|-[a-zA-Z?])(?![\w-])")


def options_in(text):
    return set(OPTION.findall(text))


def options_defined(help_text):
    """The options of a --help's option list: the first column of lines that start with one."""
    found = set()
    for line in help_text.splitlines():
        if re.match(r"^\s{2,}-", line):
            found |= options_in(re.split(r"\s{2,}", line.strip())[0])
    return found


def man_sections(roff, names):
    """The text of the named sections (.SH NAME) of a page."""
    parts = re.split(r"^\.SH +", roff, flags=re.M)
    return "\n".join(part for part in parts if part.split("\n", 1)[0].strip('" ') in names)


def run(program, *args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([program, *args], capture_output=True, text=True, env=env, timeout=60)
    if done.returncode != 0:
        failures.append(f"{os.path.basename(program)} {' '.join(args)} exited {done.returncode}")
    return done.stdout


def man_text(page):
    """The whole page and its SYNOPSIS and OPTIONS, as plain text."""
    with open(os.path.join(man_dir, page), encoding="utf-8") as f:
        roff = f.read()
    if not re.search(r"^\.SH EXAMPLES$", roff, re.M):
        failures.append(f"{page} has no EXAMPLES section")

    def plain(text):
        return re.sub(r"\\f[BIRP]", "", text.replace("\\-", "-"))
    return plain(roff), plain(man_sections(roff, ("SYNOPSIS", "OPTIONS")))


def completions(script, function, words):
    """What bash completion offers for the command line `words` (last word being completed)."""
    line = " ".join(words)
    shell = f"""
        . /usr/share/bash-completion/bash_completion
        . {script}
        COMP_WORDS=({line})
        COMP_CWORD={len(words) - 1}
        COMP_LINE="{line}"
        COMP_POINT=${{#COMP_LINE}}
        {function}
        printf '%s\\n' "${{COMPREPLY[@]}}"
    """
    done = subprocess.run(["bash", "-c", shell], capture_output=True, text=True, timeout=60)
    return set(done.stdout.split())


def check(name, helps, page, completion=None):
    """helps: {subcommand words: --help text}."""
    whole, options_part = man_text(page)
    documented = options_in(whole)
    defined_by_all = set()
    for words, text in helps.items():
        for option in sorted(options_in(text) - documented):
            failures.append(f"{page} lacks {option} ({name} {' '.join(words)} --help names it)")
        wanted = options_defined(text)
        defined_by_all |= wanted
        if completion and wanted:
            script, function = completion
            offered = completions(script, function, [name, *words, "-"])
            for option in sorted(wanted - offered):
                failures.append(f"completion of '{name} {' '.join(words)} -' lacks {option}")
    for option in sorted(options_in(options_part) - defined_by_all):
        failures.append(f"{page} names {option}, which no --help of {name} has")


qmd318 = os.path.join(build, "cli", "qmd318")
qmd318_sim = os.path.join(build, "sim", "qmd318-sim")
updater = os.path.join(build, "app", "qt", "qmd318-updater")
if not os.path.exists(updater):
    updater = os.path.join(build, "app", "qmd318-updater")

check("qmd318",
      {(): run(qmd318, "--help"),
       ("update",): run(qmd318, "update", "--help"),
       ("convert",): run(qmd318, "convert", "--help"),
       ("ports",): run(qmd318, "ports", "--help"),
       ("package",): run(qmd318, "package", "--help"),
       ("trace", "show"): run(qmd318, "trace", "show", "--help"),
       ("history",): run(qmd318, "history", "--help")},
      "qmd318.1", (os.path.join(completion_dir, "qmd318"), "_qmd318"))
check("qmd318-sim", {(): run(qmd318_sim, "--help")}, "qmd318-sim.1",
      (os.path.join(completion_dir, "qmd318-sim"), "_qmd318_sim"))
check("qmd318-updater", {(): run(updater, "--help")}, "qmd318-updater.1")

# A completion that offers the subcommands and their values, not only options.
top = completions(os.path.join(completion_dir, "qmd318"), "_qmd318", ["qmd318", ""])
for command in ("update", "convert", "ports", "trace"):
    if command not in top:
        failures.append(f"completion of 'qmd318 ' lacks {command}")
kinds = completions(os.path.join(completion_dir, "qmd318"), "_qmd318",
                    ["qmd318", "convert", "--kind", ""])
if kinds != {"MOT", "BIN"}:
    failures.append(f"completion of '--kind' offers {sorted(kinds)}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
