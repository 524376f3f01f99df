#!/usr/bin/python3
"""Writes layers.trace: the painting calls that `mutool trace` reports for each page of layers.pdf.

One line per call: the page number, then "fill R G B" or "stroke R G B" (the colour as RGB, gray spread to
three components, each with at most three significant digits), or "text" and the Unicode text of the call.
Calls inside layers that the document's default configuration hides do not appear.

    /usr/bin/python3 make_layers_trace.py
"""

import subprocess
import xml.etree.ElementTree as ET


def rgb(node):
    comps = [float(c) for c in node.get("color").split()]
    if node.get("colorspace") == "DeviceGray":
        comps = comps * 3
    return " ".join(f"{c:.3g}" for c in comps)


def page_calls(number):
    xml = subprocess.run(["mutool", "trace", "layers.pdf", str(number)], check=True, capture_output=True).stdout
    lines = []
    for node in ET.fromstring(xml).iter():
        if node.tag == "fill_path":
            lines.append(f"{number} fill {rgb(node)}")
        elif node.tag == "stroke_path":
            lines.append(f"{number} stroke {rgb(node)}")
        elif node.tag == "fill_text":
            text = "".join(g.get("unicode") for g in node.iter("g"))
            lines.append(f"{number} text {text}")
    return lines


with open("layers.trace", "w") as out:
    for number in (1, 2, 3):
        for line in page_calls(number):
            out.write(line + "\n")
