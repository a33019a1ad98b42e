#!/usr/bin/python3
"""Writes an agent's manifest as agents send them, to try the import with.

    /usr/bin/python3 bench/gen_manifest.py OUT.xlsx|OUT.csv [rows=5000] [--existing WAYBILL/BILLID]

The headings are the agent's own words (运单号, 目的地, 收货人, ...), one column
the import does not know (客户单号). The destinations are the demo's. A few
rows are wrong the way sheets go wrong: a count missing, a weight typed with
a comma, a consignee left out, no destination, a row copied twice, and, with
--existing, a consignment already entered. A .csv is written in GBK with
tabs, as an old spreadsheet program saves it; a .xlsx needs python3-openpyxl.
"""
import csv
import random
import sys

DESTINATIONS = ["市区送货", "机场自提", "开发区", "郊县中转", "柜台自提"]
GOODS = ["配件", "手机", "食品", "药品", "海鲜", "快件"]
NAMES = ["张伟", "王芳", "李娜", "刘洋", "陈静", "杨帆", "黄磊", "赵敏"]
STREETS = ["天河路", "中山大道", "环市东路", "体育西路", "黄埔大道"]
HEADINGS = ["运单号", "分单号", "航班号", "目的地", "品名", "件数", "重量(kg)", "到付运费",
            "收货人", "收货人电话", "备注", "客户单号"]


def rows(count, existing):
    rng = random.Random(33)
    out = []
    for i in range(count):
        name = rng.choice(NAMES)
        phone = "139%08d" % rng.randrange(10 ** 8)
        consignee = "%s/%s/%s%d号" % (name, phone, rng.choice(STREETS), rng.randrange(1, 300))
        if i % 50 == 7:
            # A consignee with a comma and a second line, as agents type them.
            consignee = "%s, %s\n%s" % (name, rng.choice(STREETS), phone)
        out.append(["784-%08d" % (31000000 + i // 3), "H%05d" % i, "CZ%d" % rng.randrange(3000, 3999),
                    rng.choice(DESTINATIONS), rng.choice(GOODS), str(rng.randrange(1, 20)),
                    "%d.%d" % (rng.randrange(1, 300), rng.randrange(10)),
                    str(rng.choice([0, 0, 50, 120, 200])), consignee, phone,
                    "" if i % 7 else "轻放", "K%06d" % i])
    if count > 3000:
        out[119][5] = ""                       # no count
        out[776][6] = "12,5"                   # a weight with a comma
        out[2047][8] = ""                      # no consignee
        out[3000][3] = ""                      # no destination
        out[3999] = list(out[3998])            # the same row twice
        out[3999][11] = "K-copy"
        if existing:
            out[4500][0], out[4500][1] = existing
    return out


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2].isdigit() else 5000
    existing = None
    if "--existing" in sys.argv:
        existing = sys.argv[sys.argv.index("--existing") + 1].split("/", 1)
    data = rows(count, existing)
    if path.endswith(".csv"):
        with open(path, "w", encoding="gbk", newline="") as f:
            w = csv.writer(f, delimiter="\t")
            w.writerow(HEADINGS)
            w.writerows(data)
    else:
        import openpyxl
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.title = "到货清单"
        ws.append(HEADINGS)
        for r in data:
            ws.append([float(v) if j == 6 and v.replace(".", "", 1).isdigit() else
                       (int(v) if j in (5, 7) and v.isdigit() else v) for j, v in enumerate(r)])
        wb.save(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
