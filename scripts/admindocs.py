#!/usr/bin/env python3
"""The lists of quillon-admin's commands, reports and export lists in the
README and the manual page, drawn from the program's own usage text.

    admindocs.py QUILLON-ADMIN README.md packaging/man/quillon-admin.1          # check
    admindocs.py QUILLON-ADMIN README.md packaging/man/quillon-admin.1 --write  # redraw

`quillon-admin --help` is built from the command table (and the report
layouts' table); its "Commands:" section gives each command as a line
"  NAME ARGS", synopsis lines going on indented by 9, the description
indented by 16 (a report's options by 18). Drawn from it:

- README.md, between "<!-- commands: begin -->" and "<!-- commands: end -->":
  every command with its description, as the help gives it;
- the manual page, between '.\\" NAME: begin' and '.\\" NAME: end' lines:
  "commands" (the synopsis), "reports" (the report names) and "lists"
  (what export writes).

The check fails, saying how to redraw, when a block differs.
"""
import re
import subprocess
import sys


def commands(usage):
    """[(synopsis, [description lines], [synopsis lines])] in the help's order."""
    lines = usage.split('\n')
    start = lines.index('Commands:') + 1
    out = []
    for line in lines[start:]:
        if not line.strip():
            break
        indent = len(line) - len(line.lstrip(' '))
        text = line.strip()
        if indent == 2:
            head, rest = re.match(r'(.*?)(?: {2,}(.*))?$', text).groups()
            out.append([head, [rest] if rest else [], [head]])
        elif not out:
            raise SystemExit(f'admindocs: a line before the first command: {line!r}')
        elif indent == 9 and not out[-1][1]:
            out[-1][0] += ' ' + text
            out[-1][2].append(text)
        elif indent >= 16:
            out[-1][1].append(' ' * (indent - 16) + text)
        else:
            raise SystemExit(f'admindocs: a line of no known indent: {line!r}')
    return out


def reports(cmds):
    for synopsis, description, _ in cmds:
        if synopsis.startswith('report '):
            return [l.split()[0] for l in description if l.startswith('  ')]
    raise SystemExit('admindocs: no report command in the usage')


def export_lists(cmds):
    for synopsis, description, _ in cmds:
        if synopsis.startswith('export '):
            m = re.search(r'WHAT is one of ([a-z, ]+) \(', ' '.join(description))
            if m:
                return m.group(1).split(', ')
    raise SystemExit('admindocs: no export lists in the usage')


def readme_block(cmds):
    lines = ['```']
    for _, description, synopsis in cmds:
        lines.append('quillon-admin ' + synopsis[0])
        lines += [' ' * 21 + l for l in synopsis[1:]]
        lines += ['    ' + l for l in description]
    lines.append('```')
    return lines


def roff_text(text):
    return text.replace('\\', '\\e').replace('-', '\\-').replace('\0', '\\ ')


def roff_synopsis(synopsis):
    # Options and literal words in bold, the values to give in italics, the
    # brackets, bars and dots in roman.
    # A bracket's contents are kept on one line (unbreakable spaces).
    kept, depth = '', 0
    for c in synopsis:
        depth += (c == '[') - (c == ']')
        kept += '\0' if c == ' ' and depth else c
    parts = []
    for m in re.finditer(r'(--?[a-z][a-z0-9-]*)|([A-Z][A-Z0-9_]*(?:-[A-Z0-9]+)*)'
                         r'|([a-z0-9][a-z0-9.-]*)|([^A-Za-z0-9-]+|-)', kept):
        font = 'B' if m.group(1) or m.group(3) else 'I' if m.group(2) else 'R'
        if parts and (parts[-1][0] == font or not m.group(0).strip()):
            parts[-1][1] += m.group(0)
        else:
            parts.append([font, m.group(0)])
    drawn = ''.join(f'\\f{font}{roff_text(text)}' for font, text in parts)
    return drawn if parts[-1][0] == 'R' else drawn + '\\fR'


def man_blocks(cmds):
    synopsis = []
    for s, _, _ in cmds:
        synopsis += ['.SY quillon\\-admin', roff_synopsis(s), '.YS']
    names = reports(cmds)
    listed = ['.RB ( ' + names[0] + ' ,'] + ['.BR ' + n + ' ,' for n in names[1:-1]] + \
             ['.BR ' + names[-1] + ' )']
    what = export_lists(cmds)
    lists = ['.BR ' + w + ' ,' for w in what[:-1]] + ['.B ' + what[-1]]
    return {'commands': synopsis, 'reports': listed, 'lists': lists}


def replace(text, begin, end, block, where):
    lines = text.split('\n')
    try:
        b = lines.index(begin)
        e = lines.index(end, b)
    except ValueError:
        raise SystemExit(f'admindocs: {where} lacks the lines "{begin}" and "{end}"')
    return '\n'.join(lines[:b + 1] + block + lines[e:])


def main(argv):
    if len(argv) not in (4, 5) or (len(argv) == 5 and argv[4] != '--write'):
        raise SystemExit(__doc__)
    program, readme, manpage = argv[1:4]
    usage = subprocess.run([program, '--help'], check=True, capture_output=True,
                           text=True).stdout
    cmds = commands(usage)
    drawn = {}
    with open(readme, encoding='utf-8') as f:
        old = f.read()
    drawn[readme] = (old, replace(old, '<!-- commands: begin -->', '<!-- commands: end -->',
                                  readme_block(cmds), readme))
    with open(manpage, encoding='utf-8') as f:
        old = f.read()
    new = old
    for name, block in man_blocks(cmds).items():
        new = replace(new, f'.\\" {name}: begin', f'.\\" {name}: end', block, manpage)
    drawn[manpage] = (old, new)
    stale = [path for path, (old, new) in drawn.items() if old != new]
    if len(argv) == 5:
        for path in stale:
            with open(path, 'w', encoding='utf-8') as f:
                f.write(drawn[path][1])
        return 0
    for path in stale:
        print(f'admindocs: {path}: the lists differ from quillon-admin --help; redraw them with\n'
              f'  python3 scripts/admindocs.py {" ".join(argv[1:4])} --write', file=sys.stderr)
    return 1 if stale else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
