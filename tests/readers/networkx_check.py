"""Reads every pajek.net that korvinta makes with networkx's Pajek reader.

Usage: networkx_check.py <korvinta binary> <source dir>

Each series runs in a temporary folder; its pajek.net must hold the merged vertices
with their labels (plus a vertex "x" where arcs have unmatched ends) and one arc per
arc line, between the labels the arcs were written for.
"""

import os
import shutil
import subprocess
import sys
import tempfile

import networkx as nx


def slice_file(vertices, arcs, line_end="\n"):
    lines = ["*Vertices %d" % len(vertices)]
    lines += ['%d "%s" 0.%04d 0.%04d 0.5000' % (i + 1, label, 1000 + i, 2000 + i) for i, label in enumerate(vertices)]
    lines += ["*Arcs"] + ["%s %s %s" % arc for arc in arcs]
    return line_end.join(lines) + line_end


def run(binary, folder, answer):
    result = subprocess.run([binary], cwd=folder, input=answer.encode(), capture_output=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError("exit code %d: %s" % (result.returncode, result.stderr.decode(errors="replace")))
    if os.path.exists(os.path.join(folder, "pajek.txt")):
        raise AssertionError("pajek.txt left behind")
    return os.path.join(folder, "pajek.net")


def check(name, net, labels, arcs):
    """labels: the merged labels; arcs: (begin label, end label) per arc line, "x" unmatched."""
    graph = nx.read_pajek(net)
    expected_nodes = set(labels) | ({"x"} if any("x" in arc for arc in arcs) else set())
    if set(graph.nodes) != expected_nodes:
        raise AssertionError("%s: vertices %s, expected %s" % (name, sorted(graph.nodes), sorted(expected_nodes)))
    found = sorted((u, v) for u, v, _ in graph.edges(keys=True))
    if found != sorted(arcs):
        raise AssertionError("%s: arcs %s, expected %s" % (name, found, sorted(arcs)))
    with open(net, "rb") as f:
        arc_lines = f.read().split(b"*Arcs", 1)[1].count(b"\n")
    if graph.number_of_edges() != arc_lines:
        raise AssertionError("%s: %d arcs read, %d arc lines" % (name, graph.number_of_edges(), arc_lines))
    print("%s: %d vertices, %d arcs" % (name, graph.number_of_nodes(), graph.number_of_edges()))


def series(binary, name, slices, labels, arcs):
    with tempfile.TemporaryDirectory(prefix="korvinta-nx-") as folder:
        for n, content in enumerate(slices, start=1):
            with open(os.path.join(folder, "kesp%d.net" % n), "wb") as f:
                f.write(content.encode())
        check(name, run(binary, folder, "%d\n" % len(slices)), labels, arcs)


def main():
    binary, source = sys.argv[1], sys.argv[2]

    series(binary, "two slices",
           [slice_file(["a", "b"], [(1, 2, 1)]), slice_file(["b", "c"], [(1, 2, 1)])],
           ["a", "b", "c"], [("a", "b"), ("b", "c")])

    series(binary, "labels with blanks, unmatched ends, CRLF",
           [slice_file(["Anna Berg", "Jonas Lind"], [(1, 2, 1), (2, 7, 1)]),
            slice_file(["Jonas Lind", "Marta Ek", "Anna Berg"], [(3, 1, 2), (9, 2, 1), (2, 3, 0.5)], "\r\n")],
           ["Anna Berg", "Jonas Lind", "Marta Ek"],
           [("Anna Berg", "Jonas Lind"), ("Jonas Lind", "x"), ("Anna Berg", "Jonas Lind"),
            ("x", "Marta Ek"), ("Marta Ek", "Anna Berg")])

    twelve = ["v%02d" % i for i in range(12, 0, -1)]
    series(binary, "twelve vertices stored against their order",
           [slice_file(twelve, [(1, 12, 1), (12, 1, 1)])], sorted(twelve), [("v12", "v01"), ("v01", "v12")])

    series(binary, "no vertex", [slice_file([], [])], [], [])

    with tempfile.TemporaryDirectory(prefix="korvinta-nx-") as folder:
        examples = os.path.join(source, "examples")
        names = sorted(n for n in os.listdir(examples) if n.startswith("kesp") and n.endswith(".net"))
        for n in names:
            shutil.copy(os.path.join(examples, n), folder)
        net = run(binary, folder, "%d\n" % len(names))
        graph = nx.read_pajek(net)
        with open(os.path.join(examples, "pajek.net"), "rb") as f:
            recorded = f.read()
        with open(net, "rb") as f:
            if f.read() != recorded:
                raise AssertionError("examples: pajek.net differs from the recorded one")
        total_arcs = 0
        for n in names:
            with open(os.path.join(examples, n), "rb") as f:
                total_arcs += len(f.read().split(b"*Arcs", 1)[1].split()) // 3
        if graph.number_of_edges() != total_arcs or "x" in graph.nodes:
            raise AssertionError("examples: %d arcs (expected %d), vertices %s"
                                 % (graph.number_of_edges(), total_arcs, sorted(graph.nodes)))
        print("examples: %d vertices, %d arcs" % (graph.number_of_nodes(), graph.number_of_edges()))


if __name__ == "__main__":
    main()
