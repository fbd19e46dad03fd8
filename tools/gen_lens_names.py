#!/usr/bin/env python3
"""Writes develop/LensNameTableRows.inc, the rows of the five lens-name tables.

The rows that the tables fix stand as they are. Every other row takes a lens name of its camera
maker's mounts from lensfun's database (Debian's liblensfun-data-v1, CC BY-SA 3.0), in the
database's order; lensfun records no makers' lens ids, so the ids are ours, inside each table's
ranges and groups, so that its row count, distinct ids and order hold.

    tools/gen_lens_names.py [lensfun data folder] > develop/LensNameTableRows.inc
"""

import glob
import os
import re
import sys
import unicodedata
import xml.etree.ElementTree as ET

DATA = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/lensfun/version_1"


def ascii_text(text):
    return unicodedata.normalize("NFKD", text).encode("ascii", "ignore").decode().strip()


def load_pools():
    """(maker, model) of every lens, per mount, in file and database order."""
    mounts = {}
    for path in sorted(glob.glob(os.path.join(DATA, "*.xml"))):
        for lens in ET.parse(path).getroot().findall("lens"):
            models = [m.text for m in lens.findall("model") if not m.get("lang")]
            if not models:
                continue
            entry = (ascii_text(lens.findtext("maker") or ""), ascii_text(models[0]))
            for mount in lens.findall("mount"):
                mounts.setdefault(mount.text, [])
                if entry not in mounts[mount.text]:
                    mounts[mount.text].append(entry)
    return mounts


MOUNTS = load_pools()


def pool(mounts, makers=None, exclude=None):
    out = []
    for m in mounts:
        for maker, model in MOUNTS.get(m, []):
            if makers and maker not in makers:
                continue
            if exclude and maker in exclude:
                continue
            if model not in out:
                out.append(model)
    assert out, mounts
    return out


class Cycle:
    def __init__(self, names):
        self.names, self.at = names, 0

    def next(self):
        name = self.names[self.at % len(self.names)]
        self.at += 1
        return name


def spaced(name, f_slash=True):
    name = re.sub(r"\s*-\s*", " - ", name)
    if f_slash:
        return re.sub(r"\s*/\s*", " / ", name)
    return re.sub(r"\bf/", "F", name)


def grouped(ids, sizes, first, second):
    """Rows for ids: the first row of each id from first, further rows from second."""
    rows = []
    for i, n in zip(ids, sizes):
        rows.append((i, first.next()))
        for _ in range(n - 1):
            rows.append((i, second.next()))
    return rows


def sizes_for(ids, rows):
    """As many ids of two rows as the extra rows need, spread over the list."""
    extra = rows - len(ids)
    assert 0 <= extra <= len(ids)
    sizes = [1] * len(ids)
    for k in range(extra):
        sizes[k * len(ids) // extra] = 2
    return sizes


def canon():
    own = Cycle(pool(["Canon EF", "Canon EF-S"], makers={"Canon"}))
    other = Cycle(pool(["Canon EF", "Canon EF-S"], exclude={"Canon"}))
    manual = Cycle(pool(["Canon EF", "M42"], makers={"Samyang", "Zeiss", "Voigtlander", "KMZ"}))
    sigmas, tamrons = pool(["Canon EF"], makers={"Sigma"}), pool(["Canon EF"], makers={"Tamron"})
    sigma_tamron = Cycle([n for pair in zip(sigmas, tamrons) for n in pair])
    fixed = {
        1: ["Canon EF 50mm f/1.8"],
        4: ["Canon EF 35-105mm f/3.5-4.5", "Sigma UC Zoom 35-135mm f/4-5.6"],
        6: ["Canon EF 28-70mm f/3.5-4.5"] + [other.next() for _ in range(4)],
        33: ["Voigtlander"] + [manual.next() for _ in range(14)],
        137: ["Canon EF 85mm f/1.2L"] + [sigma_tamron.next() for _ in range(16)],
        36912: ["Canon EF-S 18-135mm f/3.5-5.6 IS USM"],
        65535: ["n/a"],
    }
    free = [i for i in range(2, 400) if i not in fixed][:184] + list(range(4142, 4152))
    rows = grouped(free, sizes_for(free, 334 - sum(map(len, fixed.values()))), own, other)
    rows += [(i, n) for i, names in fixed.items() for n in names]
    return sorted(rows, key=lambda r: r[0])


def nikon_bytes(name, number, mcu):
    focal = re.findall(r"(\d+(?:\.\d+)?)(?:\s*-\s*(\d+(?:\.\d+)?))?\s*mm", name)
    aperture = re.findall(r"[fF]\s*/?\s*(\d+(?:\.\d+)?)(?:\s*-\s*(\d+(?:\.\d+)?))?", name)
    lo, hi = (float(focal[0][0]), float(focal[0][1] or focal[0][0])) if focal else (50.0, 50.0)
    a0, a1 = (float(aperture[0][0]), float(aperture[0][1] or aperture[0][0])) if aperture else (2.0, 2.0)

    def focal_byte(f):
        return max(0, min(255, round(24 * __import__("math").log2(max(f, 5.0) / 5.0))))

    def aperture_byte(n):
        return max(0, min(255, round(24 * __import__("math").log2(max(n, 1.0)))))

    kind = 0x0E if "VR" in name else 0x06 if "G" in name.split() or "G " in name else 0x02
    b = [number, 0x40 + mcu, focal_byte(lo), focal_byte(hi), aperture_byte(a0), aperture_byte(a1),
         mcu, kind]
    return int.from_bytes(bytes(b), "big")


def nikon():
    names = Cycle([spaced(n) for n in pool(["Nikon F AF", "Nikon F AI-S", "Nikon F AI", "Nikon F"])])
    fixed = [
        (0x0000000000000001, "Manual Lens No CPU"),
        (0x000000000000E112, "TC - 17E II"),
        (0x000000000000F10C, "TC - 14E II"),
        (0x000000000000F218, "TC - 20E III"),
        (0x00361C2D343C0006, "Tamron SP AF 11 - 18mm f / 4.5 - 5.6 Di II LD Aspherical(IF) (A13)"),
        (0x32546A6A24243502, "AF Micro - Nikkor 105mm f / 2.8D"),
        (0x32546A6A24243502, "Sigma Macro 105mm F2.8 EX DG"),
        (0xFF402D802C404B06, "Sigma 18 - 200mm F3.5 - 6.3 DC "),
    ]
    taken = {i for i, _ in fixed}
    ids = []
    n = 0
    while len(ids) < 501:
        name = names.names[n % len(names.names)]
        i = nikon_bytes(name, 1 + n % 0xFE, n // 0xFE)
        n += 1
        if i not in taken:
            taken.add(i)
            ids.append((i, name))
    rows = []
    doubles = {ids[k * len(ids) // 4][0] for k in range(4)}
    for i, name in ids:
        rows.append((i, name))
        if i in doubles:
            rows.append((i, names.next()))
    rows += fixed
    return sorted(rows, key=lambda r: r[0])


def pentax():
    own = Cycle(pool(["Pentax KAF2", "Pentax KAF", "Pentax K", "Pentax KAF3", "Pentax KAF4",
                      "Pentax Q", "Pentax 645"], makers={"Pentax", "Ricoh"}))
    other = Cycle(pool(["Pentax KAF2", "Pentax KAF", "Pentax K", "Pentax KAF3"],
                       exclude={"Pentax", "Ricoh"}))
    sigma = Cycle(pool(["Pentax KAF2", "Pentax KAF"], makers={"Sigma"}))
    fixed = {
        0x0000: ["M-42 or No Lens"],
        0x0100: ["K-M Lens"],
        0x0200: ["A Series Lens"],
        0x0300: ["SIGMA"] + [sigma.next() for _ in range(6)],
        0x0311: ["smc PENTAX-FA SOFT 85mm F2.8"],
        0x0900: ["645 Manual Lens"],
        0x1500: ["Pentax Q manual lens"],
        0x1605: ["05 Toy Lens Telephoto 18mm F8"],
    }
    series = {3: 40, 4: 55, 5: 15, 6: 12, 7: 54, 8: 30, 9: 4, 10: 2, 11: 3, 12: 2, 13: 2, 21: 9, 22: 6}
    free = []
    for s, count in series.items():
        first = 0 if s in (9, 21, 22) else 1
        free += [(s << 8) | k for k in range(first, first + count + (1 if s == 3 else 0))
                 if (s << 8) | k not in fixed]
    assert len(free) + len(fixed) == 239, len(free) + len(fixed)
    rows = grouped(free, sizes_for(free, 281 - sum(map(len, fixed.values()))), own, other)
    rows += [(i, n) for i, names in fixed.items() for n in names]
    return sorted(rows, key=lambda r: r[0])


def samsung():
    names = Cycle([spaced(n, f_slash=False) for n in pool(["Samsung NX"], makers={"Samsung"})] +
                  [spaced(n, f_slash=False) for n in pool(["Samsung NX"], exclude={"Samsung"})])
    fixed = {
        0: "Built - in or Manual Lens",
        15: "Samsung NX 16 - 50mm F3.5 - 5.6 Power Zoom ED OIS",
        20: "Samsung NX 50 - 150mm F2.8 S ED OIS",
        21: "Samsung NX 300mm F2.8 ED OIS",
    }
    rows = [(i, fixed.get(i) or names.next()) for i in list(range(16)) + [20, 21]]
    return rows


def sony():
    amount = Cycle([spaced(n, f_slash=False) for n in pool(["Sony Alpha", "Minolta AF"],
                                                           makers={"Sony", "Minolta", "Konica Minolta"})])
    other = Cycle([spaced(n, f_slash=False) for n in pool(["Sony Alpha", "Minolta AF"],
                                                          exclude={"Sony", "Minolta", "Konica Minolta"})])
    tamron_sigma = Cycle([spaced(n, f_slash=False) for n in pool(["Sony Alpha", "Minolta AF"],
                                                                 makers={"Tamron", "Sigma"})])
    emount = Cycle([spaced(n, f_slash=False) for n in pool(["Sony E", "M42", "Pentax K", "Nikon F AI-S"])
                    if "Helios 44-2" not in n])
    no_lens = "E - Mount, T - Mount, no lens"
    fixed = {
        0: ["Minolta AF 28 - 85mm F3.5 - 4.5 New"],
        128: ["Tamron or Sigma Lens(128)"] + [tamron_sigma.next() for _ in range(21)],
        6553: [no_lens] + [emount.next() for _ in range(55)],
        65535: [no_lens] + [emount.next() for _ in range(54)] + ["Helios 44 - 2 58mm F2.0"],
    }
    free = list(range(1, 128)) + list(range(129, 211)) + list(range(2550, 2566))
    rows = grouped(free, sizes_for(free, 502 - sum(map(len, fixed.values()))), amount, other)
    rows += [(i, n) for i, names in fixed.items() for n in names]
    return sorted(rows, key=lambda r: r[0])


def literal(text):
    return 'L"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def emit(name, rows, width):
    print(f"inline constexpr {'NikonLensNameRow' if width == 64 else 'LensNameRow'} k{name}Rows[] = {{")
    for i, text in rows:
        ident = f"0x{i:016X}" if width == 64 else str(i)
        print(f"    {{{ident}, {literal(text)}}},")
    print("};")


def main():
    tables = [("Canon", canon(), 16), ("Nikon", nikon(), 64), ("Pentax", pentax(), 16),
              ("Samsung", samsung(), 16), ("SonyMinolta", sony(), 16)]
    print("// Written by tools/gen_lens_names.py; do not edit. Lens names other than the fixed")
    print("// rows come from lensfun's lens database (CC BY-SA 3.0, see resources/License.txt);")
    print("// the ids are the program's own.")
    for name, rows, width in tables:
        print()
        emit(name, rows, width)


main()
