#!/usr/bin/env python3
"""Survey and report texts of every byte value, end to end through corvanta-cli.

A survey whose names, notes, SSIDs, access-point keys and marker labels hold
all 256 byte values (with line breaks, NUL, bytes that are no UTF-8 and
markup that tries to close elements, open comments or run scripts), and a
report whose title page, text items, captions, header and footer do too:

- the survey file round-trips exactly (convert, and convert again, gives the
  file back byte for byte);
- the HTML report parses (Python's html.parser) into exactly the tags,
  attributes and comments it has for plain texts, and shows the texts;
- the KML of the KMZ export is well-formed (xmllint, expat) and has exactly
  the elements and attributes it has for plain texts, in the document and in
  every balloon's HTML;
- the spectrum CSV reads (Python's csv) into the same lines and fields as for
  plain texts, the Time and Name exactly;
- info --json is valid JSON.

Usage: run_byte_value_tests.py CORVANTA_CLI
"""

import csv
import html.parser
import io
import json
import os
import subprocess
import sys
import tempfile
import xml.parsers.expat
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SURVEY_TEMPLATE = os.path.join(SOURCE, "tests", "cli", "expected", "converted_survey.cvs")
REPORT_TEMPLATE = os.path.join(SOURCE, "tests", "data", "report", "v12.cvr")

EVERY_BYTE = bytes(range(256))
MARKUP = (b"</b></td></tr></table><script>alert(1)</script><!-- PAGE BREAK --> --!> -->"
          b"\"'><img src=x onerror=alert(2)> &amp; &#60; <![CDATA[ ]]> $[name] @PAGE \\")
HOSTILE = EVERY_BYTE + MARKUP

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def line_text(text):
    """A text that a line holds as it stands: no line breaks."""
    return text.replace(b"\r", b"").replace(b"\n", b"")


def escape_notes(text):
    return text.replace(b"\\", b"\\\\").replace(b"\n", b"\\n").replace(b"\r", b"\\r")


def escape_ssid(text):
    return escape_notes(text).replace(b",", b"\\;")


def escape_report_text(text):
    """Report texts hold line breaks as \\n, any of CR LF, CR or LF."""
    text = text.replace(b"\\", b"\\\\")
    return text.replace(b"\r\n", b"\\n").replace(b"\r", b"\\n").replace(b"\n", b"\\n")


def survey_bytes(texts):
    """The canonical survey file of the CLI tests with its texts replaced."""
    with open(SURVEY_TEMPLATE, "rb") as f:
        lines = f.read().split(b"\n")
    out = []
    for line in lines:
        tag = line.split(b":", 1)[0]
        if tag in (b"Name", b"Company", b"Contact", b"Surveyor", b"Time", b"Address", b"Building", b"Floor",
                   b"Area", b"Image"):
            line = tag + b":" + texts["line"]
        elif tag == b"Notes":
            line = b"Notes:" + escape_notes(texts["notes"])
        elif tag == b"R1":
            line = b"R1:1000,2000," + texts["line"]
        elif tag == b"R2":
            line = b"R2:-3000,4000," + texts["line"][::-1]
        elif tag == b"A1":
            line = (b"A1:5000,6000," + texts["key"] + b"/Ch6," + escape_ssid(texts["ssid1"]) + b",0,3,1," +
                    texts["line"])
        elif tag == b"A2":
            line = b"A2:7000,8000,,,-1,-1,-1," + texts["line"][::-1]
        elif line.startswith(b"A:,,00:11:22:33:44:66/Ch11,"):
            line = b"A:,,00:11:22:33:44:66/Ch11," + escape_ssid(texts["ssid2"]) + b",1,0,1,"
        elif line.startswith(b"A:,,aa:bb:cc:dd:ee:ff/Ch?,"):
            line = b"A:,,aa:bb:cc:dd:ee:ff/Ch?," + escape_ssid(texts["ssid3"]) + b",2,1,0,"
        out.append(line)
    return b"\n".join(out)


HOSTILE_TEXTS = {
    "line": line_text(HOSTILE),
    "notes": HOSTILE,
    "key": line_text(HOSTILE).replace(b",", b""),
    # First letters that keep the order the plain SSIDs have.
    "ssid1": b"B" + HOSTILE,
    "ssid2": b"C" + MARKUP + EVERY_BYTE,
    "ssid3": b"D" + EVERY_BYTE[::-1],
}
PLAIN_TEXTS = {
    "line": b"Plain text",
    "notes": b"Plain notes",
    "key": b"00:11:22:33:44:55",
    "ssid1": b"Bplain",
    "ssid2": b"Cplain",
    "ssid3": b"Dplain",
}


def report_bytes(survey_path, text):
    """The v12 report of the CLI tests, every item checked and every text replaced."""
    line = line_text(text)
    with open(REPORT_TEMPLATE, "rb") as f:
        lines = f.read().split(b"\n")
    out = []
    for entry in lines:
        key, sep, value = entry.partition(b": ")
        if not sep:
            out.append(entry)
            continue
        if key == b"SurveyFile":
            value = survey_path.encode()
        elif key == b"Checked":
            value = b"1"
        elif key == b"HTML":
            value = b"0"   # a text written as HTML is the author's own markup
        elif key in (b"Item", b"Title", b"Author", b"Caption", b"SubTitle", b"Header", b"Footer"):
            value = line
        elif key == b"Text":
            value = escape_report_text(text)
        elif key in (b"Company", b"Contact", b"Address", b"Building", b"Floor"):
            value = b"1" + line
        elif key == b"Notes":
            value = b"1" + escape_report_text(text)
        out.append(key + sep + value)
    return b"\n".join(out)


def run(cli, *args):
    result = subprocess.run([cli, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    check(result.returncode == 0,
          "corvanta-cli %s: exit code %d: %s" % (" ".join(args[:1]), result.returncode,
                                                  result.stderr.decode("utf-8", "replace")[-400:]))
    return result


class HtmlShape(html.parser.HTMLParser):
    """Tags, attribute names and comments in order, and the text shown."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.shape = []
        self.comments = []
        self.text = []

    def handle_starttag(self, tag, attrs):
        if tag != "br":   # line breaks of a text are the writer's own
            self.shape.append("<%s %s>" % (tag, " ".join(sorted(name for name, _ in attrs))))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        self.shape.append("</%s>" % tag)

    def handle_comment(self, data):
        # The converter's comments: their first word is their kind.
        words = data.split()
        self.shape.append("<!-- %s -->" % (words[0] if words else ""))
        self.comments.append(data)

    def handle_decl(self, decl):
        self.shape.append("<!%s>" % decl)

    def unknown_decl(self, data):
        self.shape.append("<![%s]>" % data)

    def handle_pi(self, data):
        self.shape.append("<?%s>" % data)

    def handle_data(self, data):
        self.text.append(data)


def html_shape(document):
    parser = HtmlShape()
    parser.feed(document)
    parser.close()
    return parser


def check_html_report(cli, work, survey, plain_survey):
    shapes = {}
    for name, text, path in (("plain", b"Plain text", plain_survey), ("hostile", HOSTILE, survey)):
        report = os.path.join(work, name + ".cvr")
        with open(report, "wb") as f:
            f.write(report_bytes(path, text))
        output = os.path.join(work, name + ".html")
        run(cli, "report", report, "-o", output, "--survey", path)
        with open(output, "rb") as f:
            # Latin-1 keeps every byte as one character.
            shapes[name] = html_shape(f.read().decode("latin-1"))
    plain, hostile = shapes["plain"], shapes["hostile"]
    check(len(plain.shape) > 100, "html: the plain report has only %d tags" % len(plain.shape))
    if plain.shape != hostile.shape:
        for i, (a, b) in enumerate(zip(plain.shape, hostile.shape)):
            if a != b:
                check(False, "html: tag %d is %r, for plain texts %r" % (i, b, a))
                break
        else:
            check(False, "html: %d tags, for plain texts %d" % (len(hostile.shape), len(plain.shape)))
    for comment in hostile.comments:
        check("--" not in comment, "html: a comment holds \"--\": %r" % comment[:120])
    shown = "".join(hostile.text).replace("\r", "").replace("\n", "")
    markup = MARKUP.decode("latin-1")
    check(markup in shown, "html: the markup text is not shown as written")
    check(line_text(EVERY_BYTE[32:]).decode("latin-1") in shown, "html: the printable bytes are not shown")


class XmlShape:
    """Elements with their attribute names, comments and instructions, by expat."""

    def __init__(self, text):
        self.shape = []
        self.descriptions = []
        self._in_description = False
        self._description = []
        parser = xml.parsers.expat.ParserCreate()
        parser.StartElementHandler = self.start
        parser.EndElementHandler = self.end
        parser.CharacterDataHandler = self.data
        parser.CommentHandler = lambda data: self.shape.append("comment")
        parser.ProcessingInstructionHandler = lambda target, data: self.shape.append("pi " + target)
        parser.Parse(text, True)

    def start(self, name, attributes):
        self.shape.append("<%s %s>" % (name, " ".join(sorted(attributes))))
        self._in_description = name == "description"
        self._description = []

    def end(self, name):
        if name == "description":
            self.descriptions.append("".join(self._description))
            self._in_description = False
        self.shape.append("</%s>" % name)

    def data(self, data):
        if self._in_description:
            self._description.append(data)


def kml_of(kmz):
    with zipfile.ZipFile(kmz) as archive:
        names = [name for name in archive.namelist() if name.endswith(".kml")]
        check(len(names) == 1, "kmz: %d KML documents" % len(names))
        return names[0], archive.read(names[0])


def check_kmz(cli, work, survey, plain_survey):
    documents = {}
    for name, path in (("plain", plain_survey), ("hostile", survey)):
        kmz = os.path.join(work, name + ".kmz")
        # Every kind of folder and balloon: one per access point, per SSID
        # and all combined, with noise tents.
        run(cli, "kmz", path, "-o", kmz, "--set", "GEGraphEachAP=1", "--set", "GEGraphAllCombined=1",
            "--set", "GEIncludeNoiseGraphs=1")
        entry, kml = kml_of(kmz)
        kml_path = os.path.join(work, name + ".kml")
        with open(kml_path, "wb") as f:
            f.write(kml)
        lint = subprocess.run(["xmllint", "--noout", "--nonet", kml_path], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120)
        check(lint.returncode == 0 and not lint.stderr,
              "kmz %s: xmllint: %s" % (name, lint.stderr.decode("utf-8", "replace")[:400]))
        try:
            documents[name] = XmlShape(kml)
        except xml.parsers.expat.ExpatError as error:
            check(False, "kmz %s: not well-formed: %s" % (name, error))
            return
    plain, hostile = documents["plain"], documents["hostile"]
    check(len(plain.shape) > 50, "kmz: the plain document has only %d elements" % len(plain.shape))
    check(plain.shape == hostile.shape, "kmz: the elements or attributes differ from those for plain texts")
    check(len(plain.descriptions) == len(hostile.descriptions), "kmz: the number of balloons differs")
    script = "</b></td></tr></table><script>alert(1)</script>"
    check(any(script in "".join(html_shape(text).text) for text in hostile.descriptions),
          "kmz: no balloon shows the SSID's markup as text")
    for index, (a, b) in enumerate(zip(plain.descriptions, hostile.descriptions)):
        if html_shape(a).shape != html_shape(b).shape:
            check(False, "kmz: balloon %d has other tags than for plain texts: %r" % (index, b[:300]))
            break


def csv_rows(path):
    with open(path, "rb") as f:
        return list(csv.reader(io.StringIO(f.read().decode("latin-1"), newline="")))


def check_csv(cli, work, survey, plain_survey):
    plain_path = os.path.join(work, "plain.csv")
    hostile_path = os.path.join(work, "hostile.csv")
    run(cli, "export-spectrum", plain_survey, "--format", "csv", "-o", plain_path)
    run(cli, "export-spectrum", survey, "--format", "csv", "-o", hostile_path)
    plain, hostile = csv_rows(plain_path), csv_rows(hostile_path)
    text = HOSTILE_TEXTS["line"].decode("latin-1")
    check(len(plain) == len(hostile) and len(plain) > 4, "csv: %d lines, for plain texts %d" % (len(hostile), len(plain)))
    check([len(row) for row in plain] == [len(row) for row in hostile], "csv: the fields per line differ")
    if len(hostile) > 4:
        check(hostile[0] == ["TimeStamp", "12/13/2026 " + text + ":00"], "csv: TimeStamp line %r" % hostile[0][:3])
        check(hostile[1] == ["Description", "Corvanta:" + text], "csv: Description line %r" % hostile[1][:3])
        check(hostile[2:] == plain[2:], "csv: the sweeps differ from those for plain texts")


def main():
    cli = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        survey = os.path.join(work, "hostile.cvs")
        plain_survey = os.path.join(work, "plain.cvs")
        original = survey_bytes(HOSTILE_TEXTS)
        with open(survey, "wb") as f:
            f.write(original)
        with open(plain_survey, "wb") as f:
            f.write(survey_bytes(PLAIN_TEXTS))

        # The survey file keeps every text: markers come back in reverse
        # order from one save, so two saves give the file back.
        once = os.path.join(work, "once.cvs")
        twice = os.path.join(work, "twice.cvs")
        run(cli, "convert", survey, once)
        run(cli, "convert", once, twice)
        with open(twice, "rb") as f:
            check(f.read() == original, "convert: the survey does not come back byte for byte")

        info = run(cli, "info", survey, "--json")
        try:
            json.loads(info.stdout.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as error:
            check(False, "info --json: %s" % error)

        check_html_report(cli, work, survey, plain_survey)
        check_kmz(cli, work, survey, plain_survey)
        check_csv(cli, work, survey, plain_survey)

    for failure in failures:
        print("FAIL: " + failure)
    print("byte values: %s" % ("passed" if not failures else "%d failures" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
