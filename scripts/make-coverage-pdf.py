#!/usr/bin/env python3
"""Writes data/reports/CONTRACT.pdf, the coverage section of the shipped sample contract.

Standard library only: a plain PDF 1.4 with the standard Helvetica fonts (not embedded),
two Letter pages of text. Run it again after changing the terms below and commit the PDF.
    python3 scripts/make-coverage-pdf.py [OUTPUT]
"""
import os
import sys
import textwrap

TITLE = "VEHICLE SERVICE CONTRACT - COVERAGE SECTION"
SECTIONS = [
    ("1. WHAT THIS CONTRACT COVERS",
     "This contract pays for the repair or replacement of the covered parts listed for the coverage category shown "
     "on the declarations page (the warranty section) when a covered part fails because of a defect in materials or "
     "workmanship during the term of the contract. Repairs are paid less the deductible per repair visit. Covered "
     "parts are repaired or replaced with new, remanufactured or used parts of like kind and quality."),
    ("2. COVERED PARTS BY CATEGORY",
     "POWERTRAIN: engine block, cylinder heads and all internally lubricated parts; transmission case and its "
     "internally lubricated parts; torque converter; drive axle housings and internal parts; transfer case on "
     "four-wheel-drive vehicles. CLASSIC: every POWERTRAIN part, plus the water pump, fuel pump, steering gear box "
     "and rack, front suspension control arms and ball joints, brake master cylinder and calipers, starter and "
     "alternator. PREMIER: every part of the vehicle except the parts listed under section 4."),
    ("3. TERM, MILEAGE AND DEDUCTIBLE",
     "Coverage begins on the sale date at the odometer reading shown on the declarations page and ends when the term "
     "in months has passed or the vehicle has been driven the mileage limit, whichever comes first. Where a "
     "manufacturer's warranty is still in force, this contract covers only what that warranty does not. One "
     "deductible applies to each repair visit regardless of the number of parts repaired."),
    ("4. WHAT IS NOT COVERED",
     "Maintenance services and parts such as oil, filters, fluids, spark plugs, belts, hoses, brake pads and "
     "shoes, wiper blades, tires, batteries, bulbs and fuses; glass, body panels, paint, trim and upholstery; damage "
     "from accident, collision, fire, theft, flood, freezing, abuse, racing, towing beyond the manufacturer's "
     "limits, lack of required maintenance or continued operation after a failure; a failure that existed before the "
     "sale date; a vehicle whose odometer has been altered or disconnected; commercial, rental or emergency use."),
    ("5. HOW TO MAKE A CLAIM",
     "Take the vehicle to a licensed repair facility. Before any work begins, the facility must call the "
     "administrator with the contract number, the odometer reading and the diagnosis, and receive an authorization "
     "number. Repairs done without authorization are not paid. Keep the repair order and your maintenance receipts; "
     "the administrator may ask for them."),
    ("6. ROADSIDE ASSISTANCE AND RENTAL",
     "When ROADSIDE ASSISTANCE is listed among the optional coverages, towing to the nearest repair facility, "
     "jump-starts, lock-out service and delivery of fuel are reimbursed up to $100 per occurrence. During a covered "
     "repair that keeps the vehicle overnight, rental is reimbursed up to $35 a day for up to five days."),
    ("7. TRANSFER",
     "A contract of a vehicle sold privately may be transferred once to the next owner within 30 days of the sale, "
     "for a fee of $50, by sending the transfer form and a copy of the title to the administrator."),
    ("8. CANCELLATION AND REFUND",
     "You may cancel this contract at any time by writing to the selling dealer or the administrator. Within the "
     "first 60 days and with no claim paid the full price is refunded. After that the refund is the unused part of "
     "the price, by the greater of the time or the mileage used, less a cancellation fee of $50. While a lien "
     "exists the refund is paid to the lienholder. The contract is cancelled at no refund when the vehicle's "
     "odometer is altered or a fraudulent claim is made."),
    ("9. YOUR OBLIGATIONS",
     "Have the vehicle maintained as the manufacturer's schedule requires and keep the receipts. Stop driving when a "
     "warning light or an unusual noise shows a failure, and protect the vehicle from further damage."),
    ("10. ARBITRATION AND STATE NOTICES",
     "A dispute that cannot be settled with the administrator is decided by binding arbitration in the county where "
     "you live, unless the law of your state does not allow it. Residents of some states have rights in addition to "
     "those stated here; where a state's law differs from this contract, the state's law applies."),
]
FOOTER = "This coverage section is part of the vehicle service contract whose number is shown on the warranty section."

LEFT, TOP, WIDTH_CHARS, BODY, LEAD = 60, 740, 100, 9.5, 12.5


def esc(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def pages():
    """Lines per page as (font, size, y, text)."""
    out, page, y = [], [], TOP

    def start():
        nonlocal page, y
        page, y = [("F2", 13, TOP, TITLE)], TOP - 26

    start()
    for head, text in SECTIONS:
        lines = textwrap.wrap(text, WIDTH_CHARS)
        if y - LEAD * (len(lines) + 2) < 80:
            out.append(page)
            start()
        page.append(("F2", 10, y, head))
        y -= LEAD + 1
        for line in lines:
            page.append(("F1", BODY, y, line))
            y -= LEAD
        y -= 8
    out.append(page)
    total = len(out)
    for n, pg in enumerate(out, 1):
        pg.append(("F1", 7.5, 50, FOOTER))
        pg.append(("F1", 7.5, 38, "Coverage section, page %d of %d" % (n, total)))
    return out


def build():
    objs = []

    def add(body):
        objs.append(body)
        return len(objs)

    catalog = add(None)
    tree = add(None)
    f1 = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    f2 = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    kids = []
    for pg in pages():
        ops = []
        for font, size, y, text in pg:
            ops.append("BT /%s %g Tf %d %g Td (%s) Tj ET" % (font, size, LEFT, y, esc(text)))
        ops.append("0.5 w %d 733 m %d 733 l S" % (LEFT, 612 - LEFT))
        stream = "\n".join(ops).encode("cp1252")
        content = add(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
        kids.append(add(("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                         "/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> >>" % (tree, content, f1, f2)).encode()))
    objs[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % tree
    objs[tree - 1] = ("<< /Type /Pages /Kids [%s] /Count %d >>"
                      % (" ".join("%d 0 R" % k for k in kids), len(kids))).encode()

    data = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objs, 1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        data += b"%010d 00000 n \n" % off
    data += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, catalog, xref)
    return bytes(data)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "reports", "CONTRACT.pdf")
    with open(target, "wb") as f:
        f.write(build())
    print("wrote", os.path.normpath(target))
