"""Whether the tables a run leaves are consistent: each file holds exactly the records its
header counts, and a real dBASE reader (python3-dbfread) reads them all.

As a module: table_problem(path), folder_problems(folder). As a script: prints one line
per problem found among the .dbf files of the folder given, nothing when all are sound.
"""
import os
import sys

import dbfread


def table_problem(path):
    """Why the table at `path` is no consistent table, or None."""
    with open(path, "rb") as f:
        head = f.read(12)
    count = int.from_bytes(head[4:8], "little")
    header = int.from_bytes(head[8:10], "little")
    record = int.from_bytes(head[10:12], "little")
    size = os.path.getsize(path)
    if size != header + count * record:
        return f"{size} bytes, header says {header} + {count} x {record}"
    try:
        table = dbfread.DBF(path, load=True)
    except Exception as e:  # noqa: BLE001 - any reader failure is a finding
        return repr(e)
    if len(table.records) + len(table.deleted) != count:
        return f"reader found {len(table.records)} + {len(table.deleted)} of {count}"
    return None


def folder_problems(folder):
    """One "<table>: <problem>" line for each inconsistent .dbf file in `folder`."""
    problems = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".dbf"):
            problem = table_problem(os.path.join(folder, name))
            if problem is not None:
                problems.append(f"{name}: {problem}")
    return problems


if __name__ == "__main__":
    for line in folder_problems(sys.argv[1]):
        print(line)
