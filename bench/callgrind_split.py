#!/usr/bin/env python3
"""Where the instructions of a callgrind profile of the program go: the dynamic loader (loading,
relocating, lazy binding), the stand-in (every call of ours into it: macsim, the desktop it reads
with nlohmann-json, the platform's entry points it defines), our own code (main and what it calls,
the stand-in taken out), and the rest (the C runtime's start and exit, initialisers). Calls into
the C and C++ runtime libraries count for whoever made them.

    python3 bench/callgrind_split.py callgrind.out [--per N] [--elements N]
"""
import collections
import re
import sys

STAND_IN = re.compile(r'(macsim|nlohmann)|^(AX|_AX|CF|CG|kCF)')


def split(path):
    names = {'ob': {}, 'fn': {}}

    def name(kind, entry):
        match = re.match(r'\((\d+)\)(?: (.*))?', entry)
        if not match:
            return entry
        if match.group(2) is not None:
            names[kind][match.group(1)] = match.group(2)
        return names[kind].get(match.group(1), entry)

    total = 0
    main_inclusive = 0
    stand_in = 0
    lazy_binding = 0
    obj = function = callee = callee_obj = None
    in_call = False
    for line in open(path):
        line = line.rstrip('\n')
        if line.startswith('ob='):
            obj = name('ob', line[3:])
        elif line.startswith('fn='):
            function = name('fn', line[3:])
        elif line.startswith('cob='):
            callee_obj = name('ob', line[4:])
        elif line.startswith('cfn='):
            callee = name('fn', line[4:])
        elif line.startswith('calls='):
            in_call = True
        elif line and (line[0].isdigit() or line[0] in '+-*'):
            parts = line.split()
            if len(parts) < 2:
                continue
            events = int(parts[1])
            if not in_call:
                total += events
                if function == 'main':
                    main_inclusive += events
                continue
            in_call = False
            target_obj = callee_obj or obj
            callee_obj = None
            if function == 'main':
                main_inclusive += events
            ours = 'ld-linux' not in (obj or '') and not STAND_IN.search(function or '') and \
                '/lib/' not in (obj or '')
            if ours and STAND_IN.search(callee or ''):
                stand_in += events
            elif ours and 'ld-linux' in (target_obj or ''):
                lazy_binding += events
    loader = 0
    return total, main_inclusive, stand_in, lazy_binding


def loader_cost(path):
    # The dynamic loader's own start: everything under _dl_start.
    cost = 0
    current = None
    names = {}
    in_call = False
    callee = None
    for line in open(path):
        line = line.rstrip('\n')
        if line.startswith('fn='):
            match = re.match(r'\((\d+)\)(?: (.*))?', line[3:])
            if match and match.group(2):
                names[match.group(1)] = match.group(2)
            current = names.get(match.group(1)) if match else line[3:]
        elif line.startswith('cfn='):
            match = re.match(r'\((\d+)\)(?: (.*))?', line[4:])
            if match and match.group(2):
                names[match.group(1)] = match.group(2)
            callee = names.get(match.group(1)) if match else line[4:]
        elif line.startswith('calls='):
            in_call = True
        elif line and (line[0].isdigit() or line[0] in '+-*'):
            parts = line.split()
            if len(parts) < 2:
                continue
            if current == '_dl_start':
                cost += int(parts[1])
            in_call = False
    return cost


def main():
    per = int(sys.argv[sys.argv.index('--per') + 1]) if '--per' in sys.argv else 1
    path = sys.argv[1]
    total, main_inclusive, stand_in, lazy_binding = split(path)
    loader = loader_cost(path) + lazy_binding
    whole = not any(line.startswith('desc: Trigger: Client Request') for line in open(path))
    if whole:  # a whole process
        ours = main_inclusive - stand_in - lazy_binding
        rest = total - loader - stand_in - ours
    else:  # a dump of part of a run, every instruction of it under calls of ours
        ours = total - loader - stand_in
        rest = 0
    for label, events in (('dynamic loader (loading, relocation, lazy binding)', loader),
                          ('stand-in (called by our code)', stand_in), ('ours (main, without the stand-in)', ours),
                          ('the rest (C runtime start and exit, initialisers, destructors)', rest)):
        print(f"{events // per:12d} {100.0 * events / total:6.1f} %  {label}")
    print(f"{total // per:12d}  total" + (f" (per one of {per})" if per > 1 else ""))
    if '--elements' in sys.argv:
        elements = int(sys.argv[sys.argv.index('--elements') + 1])
        print(f"{ours // per // elements:12d}  ours per element; the stand-in's: {stand_in // per // elements}")


main()
