#!/usr/bin/env python3
"""The list of libraries in docs/architecture.md, drawn from CMake's graph.

    libgraph.py BUILD/libraries.txt docs/architecture.md          # check
    libgraph.py BUILD/libraries.txt docs/architecture.md --write  # redraw

CMake writes libraries.txt when it configures (one line per library: name,
folder, the libraries of ours it links). The document's list stands between
the lines "<!-- libraries: begin -->" and "<!-- libraries: end -->". The check
fails, saying how to redraw it, when the two differ.

The check also holds the folders to their rules: each library has a folder of
its own, and no code includes a header from a folder above its own (a parent
folder holds only the folders of the libraries below it).
"""
import os
import re
import sys

BEGIN = '<!-- libraries: begin -->'
END = '<!-- libraries: end -->'


def read_graph(path):
    graph = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            if not line.strip():
                continue
            head, _, links = line.partition(':')
            name, folder = head.split()
            graph[name] = (folder, links.split())
    return graph


def levels(graph):
    # A library's level is one above the highest of those it links.
    done = {}

    def level(name, seen=()):
        if name in done:
            return done[name]
        if name in seen:
            raise SystemExit(f'libgraph: {name} links itself round a cycle')
        links = [l for l in graph.get(name, ('', []))[1] if l in graph]
        done[name] = 1 + max((level(l, seen + (name,)) for l in links), default=-1)
        return done[name]

    for name in graph:
        level(name)
    return done


def draw(graph):
    level = levels(graph)
    lines = ['| Level | Library | Folder | Links |', '|---|---|---|---|']
    for name in sorted(graph, key=lambda n: (level[n], n)):
        folder, links = graph[name]
        shown = ', '.join(f'`{l}`' for l in sorted(links)) or 'Qt and system libraries only'
        lines.append(f'| {level[name]} | `{name}` | `{folder}/` | {shown} |')
    return '\n'.join(lines) + '\n'


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_faults(graph, root):
    faults = []
    owners = {}
    for name, (folder, _) in graph.items():
        owners.setdefault(folder, []).append(name)
    for folder, names in sorted(owners.items()):
        if len(names) > 1:
            faults.append(f'{folder}/ holds {len(names)} libraries: {", ".join(sorted(names))}')
    for folder in sorted(owners):
        base = os.path.join(root, folder)
        for entry in sorted(os.listdir(base)) if os.path.isdir(base) else []:
            if not entry.endswith(('.cpp', '.h')):
                continue
            with open(os.path.join(base, entry), encoding='utf-8', errors='replace') as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                above = os.path.dirname(target)
                if above and folder != above and folder.startswith(above + '/') \
                        and os.path.isfile(os.path.join(root, target)):
                    faults.append(f'{folder}/{entry} includes {target}, from a folder above its own')
    return faults


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != '--write'):
        raise SystemExit(__doc__)
    graph_file, doc_file = sys.argv[1], sys.argv[2]
    drawn = draw(read_graph(graph_file))
    with open(doc_file, encoding='utf-8') as f:
        doc = f.read()
    if BEGIN not in doc or END not in doc:
        raise SystemExit(f'libgraph: {doc_file} has no {BEGIN} ... {END} block')
    before, rest = doc.split(BEGIN, 1)
    current, after = rest.split(END, 1)
    root = os.path.dirname(os.path.dirname(os.path.abspath(doc_file)))
    faults = folder_faults(read_graph(graph_file), root)
    if faults:
        print('libgraph: the folders break their rules:\n  ' + '\n  '.join(faults),
              file=sys.stderr)
        return 1
    if current.strip('\n') + '\n' == drawn:
        return 0
    if len(sys.argv) == 4:
        with open(doc_file, 'w', encoding='utf-8') as f:
            f.write(before + BEGIN + '\n' + drawn + END + after)
        return 0
    print(f'libgraph: the list of libraries in {doc_file} differs from the build\'s graph;\n'
          f'redraw it with: python3 scripts/libgraph.py {graph_file} {doc_file} --write\n\n'
          f'The build\'s graph:\n{drawn}', file=sys.stderr)
    return 1


if __name__ == '__main__':
    sys.exit(main())
