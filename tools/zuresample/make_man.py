#!/usr/bin/env python3
"""Makes the manual page zuresample.1 from the tool's part of docs/cli.md (between its
"man page ... begins" and "man page ends" comments), so that both say the same.

  make_man.py docs/cli.md > tools/zuresample/zuresample.1
  make_man.py docs/cli.md --check tools/zuresample/zuresample.1   (exit 1 when they differ)

The Markdown it reads is the little docs/cli.md uses: headings, paragraphs, bullet lists
(continued by indented lines), code blocks, one table of options, `code`, **bold** and
[links](...)."""
import re
import sys

HEADER = """.\\" Made by tools/zuresample/make_man.py from docs/cli.md; edit that file instead.
.TH ZURESAMPLE 1 "" "zuResample" "User Commands"
.SH NAME
zuresample \\- convert the sample rate and channels of audio files
"""


def escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return text


def inline(text):
    """Markdown inline forms to roff, escaping the rest."""
    out = []
    for part in re.split(r"(`[^`]*`)", text):
        if part.startswith("`") and part.endswith("`") and len(part) > 1:
            out.append("\\fB" + escape(part[1:-1]) + "\\fR")
            continue
        part = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", part)
        part = escape(part)
        part = re.sub(r"\*\*([^*]*)\*\*", r"\\fB\1\\fR", part)
        out.append(part)
    return "".join(out)


def line(text):
    """A roff text line: one that starts with a dot or an apostrophe would be a request."""
    return "\\&" + text if text.startswith((".", "'")) else text


def region(markdown):
    lines = markdown.splitlines()
    begin = next(i for i, l in enumerate(lines) if l.startswith("<!-- man page") and "begins" in l)
    end = next(i for i, l in enumerate(lines) if l.startswith("<!-- man page ends"))
    return lines[begin + 1:end]


def convert(markdown):
    out = [HEADER.rstrip("\n")]
    lines = region(markdown)
    i = 0
    in_usage = False
    described = False
    paragraph = []

    def flush():
        if paragraph:
            out.append(".PP")
            out.append(line(inline(" ".join(paragraph))))
            paragraph.clear()

    while i < len(lines):
        l = lines[i]
        if l.startswith("#"):
            flush()
            title = l.lstrip("#").strip()
            in_usage = title == "Usage"
            out.append(".SH " + ("SYNOPSIS" if in_usage else escape(title.upper())))
            i += 1
        elif l.startswith("```"):
            flush()
            i += 1
            block = []
            while not lines[i].startswith("```"):
                block.append(lines[i])
                i += 1
            i += 1
            out += [".PP", ".nf", ".RS 4"] + [line(escape(b)) for b in block] + [".RE", ".fi"]
        elif l.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(lines[i])
                i += 1
            for row in rows[2:]:  # past the heading and its rule
                cells = [c.strip() for c in row.strip().strip("|").split(" | ")]
                out += [".TP", line(inline(cells[0])), line(inline(cells[1]))]
        elif l.startswith("- "):
            flush()
            item = [l[2:]]
            i += 1
            while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
                item.append(lines[i].strip())
                i += 1
            out += [".IP \\(bu 2", line(inline(" ".join(item)))]
        elif not l.strip():
            flush()
            i += 1
        else:
            if in_usage and not described:
                out.append(".SH DESCRIPTION")
                described = True
            paragraph.append(l.strip())
            i += 1
    flush()
    return "\n".join(out) + "\n"


def main(argv):
    with open(argv[1], encoding="utf-8") as f:
        page = convert(f.read())
    if len(argv) == 4 and argv[2] == "--check":
        with open(argv[3], encoding="utf-8") as f:
            if f.read() != page:
                sys.stderr.write(argv[3] + " differs from what " + argv[1] + " gives: run "
                                 "tools/zuresample/make_man.py docs/cli.md > tools/zuresample/zuresample.1\n")
                return 1
        return 0
    sys.stdout.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
