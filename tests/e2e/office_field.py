#!/usr/bin/env python3
"""A LibreOffice Calc sheet as a field: each line typed goes into the next
cell of column A (Return moves down). Starts the office with a fresh profile
on the given interface, reads the column through the UNO bridge and keeps it
on disk, a cell a line, so that a script can see which keystrokes arrived.

Reads commands from standard input, answers each on standard output:
  clear   empties the column and puts the cursor on A1; answers "cleared"
It answers "ready" once the sheet takes input.

Usage: office_field.py gen|gtk3 <output file> <profile folder>
"""

import os
import select
import signal
import subprocess
import sys
import time

import uno
from com.sun.star.connection import NoConnectException

INTERFACE, OUTPUT, PROFILE = sys.argv[1:4]
ROWS = 2000

# Nothing the office does of itself may change what was typed or take the
# focus: no completion from the column, no corrections, no tip at start.
SETTINGS = {
    "/org.openoffice.Office.Calc/Input": {"AutoInput": False},
    "/org.openoffice.Office.Common/AutoCorrect": {
        name: False for name in (
            "UseReplacementTable", "TwoCapitalsAtStart", "CapitalAtStartSentence",
            "ChangeUnderlineWeight", "SetInetAttribute", "ChangeOrdinalNumber", "ChangeDash",
            "AddNonBreakingSpace", "TransliterateRTL", "ChangeAngleQuotes",
            "RemoveDoubleSpaces", "CorrectAccidentalCapsLock", "ReplaceSingleQuote",
            "ReplaceDoubleQuote")},
    "/org.openoffice.Office.Common/Misc": {"ShowTipOfTheDay": False, "FirstRun": False,
                                            "CrashReport": False},
    "/org.openoffice.Office.Linguistic/SpellChecking": {"IsSpellAuto": False},
}


def write_profile():
    folder = os.path.join(PROFILE, "user")
    os.makedirs(folder, exist_ok=True)
    items = "".join(
        f'<item oor:path="{path}"><prop oor:name="{name}" oor:op="fuse">'
        f'<value>{str(value).lower()}</value></prop></item>\n'
        for path, props in SETTINGS.items() for name, value in props.items())
    with open(os.path.join(folder, "registrymodifications.xcu"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                'xmlns:xs="http://www.w3.org/2001/XMLSchema" '
                'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                f"{items}</oor:items>\n")


def connect(pipe, office):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + 60
    while True:
        try:
            return resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
        except NoConnectException:
            if office.poll() is not None or time.monotonic() > deadline:
                raise
            time.sleep(0.2)


def open_sheet(context):
    desktop = context.ServiceManager.createInstanceWithContext(
        "com.sun.star.frame.Desktop", context)
    deadline = time.monotonic() + 60
    while True:
        document = desktop.getCurrentComponent()
        if document is not None and document.supportsService(
                "com.sun.star.sheet.SpreadsheetDocument"):
            break
        if time.monotonic() > deadline:
            raise RuntimeError("no spreadsheet came up")
        time.sleep(0.2)
    sheet = document.Sheets.getByIndex(0)
    column = sheet.getCellRangeByName(f"A1:A{ROWS}")
    # As text, a line is kept as typed: not read as a number, a date or a
    # formula (a line may begin with "-").
    locale = uno.createUnoStruct("com.sun.star.lang.Locale")
    column.NumberFormat = document.NumberFormats.getStandardFormat(
        uno.getConstantByName("com.sun.star.util.NumberFormat.TEXT"), locale)
    return desktop, document, sheet, column


def clear(document, sheet, column):
    # What was typed goes; the text format stays.
    flags = ("VALUE", "DATETIME", "STRING", "FORMULA")
    column.clearContents(sum(uno.getConstantByName(f"com.sun.star.sheet.CellFlags.{flag}")
                             for flag in flags))
    controller = document.CurrentController
    controller.select(sheet.getCellRangeByName("A1"))
    # Unmarked, or Return would keep to the marked cell instead of moving down.
    controller.select(document.createInstance("com.sun.star.sheet.SheetCellRanges"))


def show(text):
    temporary = OUTPUT + ".new"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, OUTPUT)
    return text


def main():
    # Ended by the script: the office is still asked to end, below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    write_profile()
    pipe = f"ulvex-e2e-office-{os.getpid()}"
    office = subprocess.Popen(
        ["soffice", f"-env:UserInstallation=file://{os.path.abspath(PROFILE)}", "--calc",
         "--norestore", "--nologo", "--nolockcheck",
         f"--accept=pipe,name={pipe};urp;StarOffice.ComponentContext"],
        env=dict(os.environ, SAL_USE_VCLPLUGIN=INTERFACE, GSETTINGS_BACKEND="memory"))
    desktop = document = None
    try:
        desktop, document, sheet, column = open_sheet(connect(pipe, office))
        clear(document, sheet, column)
        shown = show("")
        print("ready", flush=True)
        while office.poll() is None:
            if select.select([sys.stdin], [], [], 0.25)[0]:
                command = sys.stdin.readline().strip()
                if not command:
                    break
                if command == "clear":
                    clear(document, sheet, column)
                    shown = show("")
                    print("cleared", flush=True)
            cells = [row[0] for row in column.getDataArray()]
            text = "".join(cell + "\n" for cell in cells[:cells.index("")])
            if text != shown:
                shown = show(text)
    finally:
        # soffice is a launcher: the office itself ends only when asked.
        if desktop is not None and office.poll() is None:
            try:
                document.setModified(False)
                desktop.terminate()
            except Exception:
                pass
        try:
            office.wait(timeout=20)
        except subprocess.TimeoutExpired:
            office.kill()


if __name__ == "__main__":
    main()
