#!/usr/bin/env python3
"""Writes the seeds of the PDF reader's fuzz corpus (a developer tool).

Usage: fuzz/make_pdf_corpus.py fuzz/pdf_corpus   (needs the qpdf tool)
"""
import os
import subprocess
import sys


def pdf(pages, extra_catalog=""):
    objs = [
        "<< /Type /Catalog /Pages 2 0 R %s >>" % extra_catalog,
        "<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 200 100] >>"
        % (" ".join("%d 0 R" % (4 + 2 * i) for i in range(len(pages))), len(pages)),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    for i, page in enumerate(pages):
        content = "BT /F1 12 Tf 10 10 Td (page %d) Tj ET\n" % (i + 1)
        objs.append("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> "
                    "/Contents %d 0 R %s >>" % (5 + 2 * i, page))
        objs.append("<< /Length %d >>\nstream\n%sendstream" % (len(content), content))
    out = "%PDF-1.7\n"
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += "%d 0 obj\n%s\nendobj\n" % (i + 1, o)
    xref = len(out)
    out += "xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    out += "".join("%010d 00000 n \n" % o for o in offsets)
    out += "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    return out.encode("latin-1")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        "plain.pdf": pdf([""]),
        "boxes.pdf": pdf(["/CropBox [10 10 150 90] /Rotate 90", "/MediaBox [0 0 0.5 100]",
                          "/CropBox [300 300 400 400] /Rotate -270"]),
        "optional_content.pdf": pdf([""], "/OCProperties << /OCGs [] >>"),
        "no_xref.pdf": pdf([""]).split(b"xref")[0],
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    plain = os.path.join(out, "plain.pdf")
    subprocess.run(["qpdf", "--object-streams=generate", plain, os.path.join(out, "object_streams.pdf")],
                   check=True)
    subprocess.run(["qpdf", "--encrypt", "secret", "owner", "256", "--", plain,
                    os.path.join(out, "encrypted.pdf")], check=True)


if __name__ == "__main__":
    main()
