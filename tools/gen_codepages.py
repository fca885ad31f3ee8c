#!/usr/bin/env python3
"""Generates the program's code page tables (874, 932, 936, 1252) from the
Windows best-fit files published by the Unicode Consortium.

Usage: python3 tools/gen_codepages.py [--source DIR] [--out DIR] [--check]

--source  folder holding bestfit874.txt, bestfit932.txt, bestfit936.txt and
          bestfit1252.txt (default: ../shared/codepages beside the repository)
--out     folder for the generated C++ files (default: exchange/codepages)
--check   compare with the files in --out instead of writing them; exit 1 if
          any differs

The files are read as they are published: bytes, CR LF lines, comments after
';', and an optional DOS end-of-file byte after ENDCODEPAGE. Every declared
record count is checked, so a damaged or truncated file stops the generator
instead of producing a table with holes.
"""
import argparse
import os
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CODE_PAGES = (874, 932, 936, 1252)

# Double-byte rows have a unit for every trail byte, so that a pair is found
# with one lookup and no range checks.
ROW_LENGTH = 0x100


class BestFitError(Exception):
    pass


class BestFit:
    """The contents of one bestfitNNN.txt file."""

    def __init__(self, path):
        self.path = path
        self.code_page = None
        self.double_byte = False
        self.default_byte = None
        self.default_unit = None
        self.single = {}  # byte -> unit
        self.leads = []  # lead bytes in file order
        self.pairs = {}  # (lead, trail) -> unit
        self.wide = {}  # unit -> bytes (lead << 8 | trail for two bytes)
        self._records = self._read_records(path)
        self._pos = 0
        self._parse()

    @staticmethod
    def _read_records(path):
        text = open(path, "rb").read().decode("latin-1")
        records = []
        # Only LF ends a line: comments hold code page bytes, and splitlines()
        # would also break at 0x85 or 0x1C read as Latin-1.
        for line in text.split("\n"):
            body = line.split(";", 1)[0].split()
            if body:
                records.append(body)
                if body[0].upper() == "ENDCODEPAGE":
                    break
        return records

    def _fail(self, what):
        raise BestFitError(f"{self.path}: {what}")

    def _next(self):
        if self._pos >= len(self._records):
            self._fail("unexpected end of file")
        record = self._records[self._pos]
        self._pos += 1
        return record

    def _hex_pairs(self, count, what):
        out = []
        for _ in range(count):
            record = self._next()
            if len(record) < 2 or not all(f.lower().startswith("0x") for f in record[:2]):
                self._fail(f"{what}: expected a pair of hex numbers, got {record}")
            out.append((int(record[0], 16), int(record[1], 16)))
        return out

    def _parse(self):
        ended = False
        while self._pos < len(self._records):
            record = self._next()
            tag = record[0].upper()
            if tag == "CODEPAGE":
                self.code_page = int(record[1])
            elif tag == "CPINFO":
                self.double_byte = int(record[1]) == 2
                self.default_byte = int(record[2], 16)
                self.default_unit = int(record[3], 16)
            elif tag == "MBTABLE":
                for byte, unit in self._hex_pairs(int(record[1]), "MBTABLE"):
                    if byte in self.single or byte > 0xFF:
                        self._fail(f"MBTABLE: bad or repeated byte {byte:#x}")
                    self.single[byte] = unit
            elif tag == "DBCSRANGE":
                for _ in range(int(record[1])):
                    ((first, last),) = self._hex_pairs(1, "lead byte range")
                    for lead in range(first, last + 1):
                        table = self._next()
                        if table[0].upper() != "DBCSTABLE":
                            self._fail(f"expected DBCSTABLE for lead {lead:#x}, got {table}")
                        self.leads.append(lead)
                        for trail, unit in self._hex_pairs(int(table[1]), f"lead {lead:#x}"):
                            if trail > 0xFF:
                                self._fail(f"trail byte {trail:#x} under lead {lead:#x}")
                            self.pairs[(lead, trail)] = unit
            elif tag == "WCTABLE":
                for unit, value in self._hex_pairs(int(record[1]), "WCTABLE"):
                    if unit in self.wide or unit > 0xFFFF or value > 0xFFFF:
                        self._fail(f"WCTABLE: bad or repeated record {unit:#x} {value:#x}")
                    self.wide[unit] = value
            elif tag == "ENDCODEPAGE":
                ended = True
            else:
                self._fail(f"unexpected record {record}")
        if not ended:
            self._fail("no ENDCODEPAGE")
        if self.default_unit is None:
            self._fail("no CPINFO")
        for byte in range(256):
            if byte not in self.single and byte not in self.leads:
                self._fail(f"byte {byte:#x} is neither mapped nor a lead byte")
        for byte in range(0x80):
            if self.single.get(byte) != byte:
                self._fail(f"byte {byte:#x} does not map to itself")


def hex_rows(values, digits, per_line):
    lines = []
    for i in range(0, len(values), per_line):
        chunk = values[i : i + per_line]
        lines.append("    " + " ".join(f"0x{v:0{digits}x}," for v in chunk))
    return "\n".join(lines)


def generate(table):
    cp = table.code_page
    singles = [table.single.get(b, table.default_unit) for b in range(256)]
    wide = sorted(table.wide.items())
    out = [
        f"// Code page {cp}, generated by tools/gen_codepages.py from bestfit{cp}.txt",
        "// (Microsoft Windows code page tables, WindowsBestFit, published by the",
        "// Unicode Consortium; see LICENSE-Unicode.txt beside this file). Do not edit.",
        "",
        '#include "exchange/codepages/CodePageTable.h"',
        "",
        "namespace {",
        "",
        "const char16_t kSingleBytes[256] = {",
        hex_rows(singles, 4, 12),
        "};",
        "",
    ]
    lead_rows = "nullptr"
    pairs = "nullptr"
    if table.double_byte:
        # Row 0 is all default characters: the row of every byte that is not a
        # lead byte.
        rows = [0] * 256
        units = [table.default_unit] * ROW_LENGTH
        for number, lead in enumerate(sorted(table.leads), start=1):
            rows[lead] = number
            for trail in range(ROW_LENGTH):
                units.append(table.pairs.get((lead, trail), table.default_unit))
        out += [
            "// The row of each byte in kPairs.",
            "const std::uint8_t kLeadRows[256] = {",
            hex_rows(rows, 2, 16),
            "};",
            "",
            "// Row 0 for bytes that lead no pair, then one row per lead byte.",
            f"const char16_t kPairs[{len(units)}] = {{",
            hex_rows(units, 4, 12),
            "};",
            "",
        ]
        lead_rows = "kLeadRows"
        pairs = "kPairs"
    out += [
        f"const char16_t kWideUnits[{len(wide)}] = {{",
        hex_rows([u for u, _ in wide], 4, 12),
        "};",
        "",
        f"const std::uint16_t kWideBytes[{len(wide)}] = {{",
        hex_rows([b for _, b in wide], 4, 12),
        "};",
        "",
        "}  // namespace",
        "",
        f"extern const CodePageTable kCodePage{cp} = {{",
        f"    {cp}, 0x{table.default_unit:04x}, 0x{table.default_byte:02x}, kSingleBytes, {lead_rows},"
        f" {pairs}, kWideUnits, kWideBytes, {len(wide)},",
        "};",
        "",
    ]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=os.path.join(REPO, "..", "shared", "codepages"))
    parser.add_argument("--out", default=os.path.join(REPO, "exchange", "codepages"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    stale = []
    for cp in CODE_PAGES:
        try:
            table = BestFit(os.path.join(args.source, f"bestfit{cp}.txt"))
        except (OSError, BestFitError, ValueError, IndexError) as error:
            print(f"gen_codepages: {error}", file=sys.stderr)
            return 1
        if table.code_page != cp:
            print(f"gen_codepages: bestfit{cp}.txt declares code page {table.code_page}",
                  file=sys.stderr)
            return 1
        text = generate(table)
        path = os.path.join(args.out, f"CodePage{cp}.cpp")
        if args.check:
            try:
                current = open(path, encoding="ascii").read()
            except OSError:
                current = None
            if current != text:
                stale.append(path)
        else:
            with open(path, "w", encoding="ascii", newline="\n") as f:
                f.write(text)
            print(f"wrote {path}: {len(table.single)} single bytes, {len(table.leads)} lead bytes, "
                  f"{len(table.pairs)} pairs, {len(table.wide)} wide records")
    if stale:
        print("gen_codepages: out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
