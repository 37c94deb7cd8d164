#!/usr/bin/env python3
"""Writes the emoji short code table (name -> emoji) as C++ initialisers, sorted by name."""
import json
import sys


def c_string(text):
    return '"' + ''.join('\\x%02x' % b for b in text.encode('utf-8')) + '"'


def main(source, target):
    with open(source, encoding='utf-8') as f:
        table = json.load(f)
    names = sorted(n for n in table if isinstance(table[n], str) and n and all(
        c.islower() or c.isdigit() or c in '_+-' for c in n) and n.isascii())
    lines = ['{%s, %s},' % (c_string(n), c_string(table[n])) for n in names]
    with open(target, 'w', encoding='utf-8') as f:
        f.write('// Generated from %s; do not edit.\n' % source)
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
