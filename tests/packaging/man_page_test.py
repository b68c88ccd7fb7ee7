#!/usr/bin/env python3
"""Checks that the man page names every command and option orvane's help
names, in the section of that command, and no option the help does not know.

Usage: man_page_test.py ORVANE MAN_PAGE_SOURCE
"""
import re
import subprocess
import sys

orvane, source = sys.argv[1], sys.argv[2]


def help_text(*words):
    result = subprocess.run([orvane, *words, "--help"], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"orvane {' '.join(words)} --help failed ({result.returncode}): {result.stderr}")
    return result.stdout


def options(text):
    # Options as the help lists them: at the start of an entry, in a usage
    # line, or in a line "Options: ..." (the general help's).
    listed = re.findall(r"^\s+(-[a-z]|--[a-z][-a-z0-9]*)(?:, (--[a-z][-a-z0-9]*))?", text, re.M)
    found = {name for pair in listed for name in pair if name}
    for usage in re.findall(r"^(?:Usage:|Options:|\s+orvane) .*$", text, re.M):
        found.update(re.findall(r"(?<![\w-])(-[a-z]|--[a-z][-a-z0-9]*)", usage))
    return found


# The page's text with roff's escapes for a minus and a backslash undone,
# split into its sections (.SH) and subsections (.SS).
roff = open(source, encoding="utf-8").read().replace("\\-", "-").replace("\\e", "\\")
sections = {}
current = ""
for line in roff.splitlines():
    heading = re.match(r'^\.S[HS] "?([^"]*)"?$', line)
    if heading:
        current = heading.group(1).strip()
        sections.setdefault(current, "")
    else:
        sections[current] = sections.get(current, "") + line + "\n"


def option_entries(section):
    # The options a section describes: the first words of its .TP entries.
    entries = re.findall(r"^\.TP\n(.*)$", sections.get(section, ""), re.M)
    return {name for entry in entries for name in re.findall(r"(?<![\w-])(--?[a-z][-a-z0-9]*)", entry)}


failures = []
main_help = help_text()
commands = re.findall(r"^  ([a-z]+)(?: [a-z]+)? ", main_help.split("Commands:")[1].split("\n\n")[0], re.M)
documented_commands = re.findall(r"^\.BR? \"?([a-z]+)", sections.get("COMMANDS", ""), re.M)
for command in sorted(set(commands)):
    if command not in documented_commands:
        failures.append(f"COMMANDS does not describe '{command}'")
for command in sorted(set(documented_commands) - set(commands)):
    failures.append(f"COMMANDS describes '{command}', which 'orvane --help' does not name")

general = options(main_help) - {"--demo"}
if option_entries("General") != general:
    failures.append(f"General options {sorted(option_entries('General'))}, help {sorted(general)}")

for words, section in [(["render"], "render"), (["info"], "info"), (["check"], "check"),
                       (["preset", "save"], "preset save")]:
    helped = options(help_text(*words)) - {"-h", "--help"}
    described = option_entries(section)
    for name in sorted(helped - described):
        failures.append(f"'{section}' lacks {name}, which 'orvane {' '.join(words)} --help' names")
    for name in sorted(described - helped):
        failures.append(f"'{section}' describes {name}, which 'orvane {' '.join(words)} --help' does not name")

# Every exit status the help gives has its entry.
statuses = set(re.findall(r"(\d) [a-z]", main_help.split("Exit status:")[1]))
documented_statuses = set(re.findall(r"^\.TP\n\.B (\d)$", sections.get("EXIT STATUS", ""), re.M))
if statuses != documented_statuses:
    failures.append(f"EXIT STATUS lists {sorted(documented_statuses)}, help {sorted(statuses)}")

for section in ["NAME", "SYNOPSIS", "DESCRIPTION", "EXAMPLES", "FILES"]:
    if not sections.get(section, "").strip():
        failures.append(f"no {section} section")

if failures:
    sys.exit("\n".join(failures))
print(f"the man page covers {len(commands)} commands and every option of their help")
