#!/usr/bin/env python3
"""Writes src/platform/code_page_tables.inc: the upper half (0x80-0xFF) of each
DOS code page selfdoc knows, as iconv maps it, with an ASCII stand-in for each
byte. Run by hand when a code page is added; the tests check the tables
against iconv on every run.

    tools/code_page_tables.py > src/platform/code_page_tables.inc
"""
import subprocess
import unicodedata

PAGES = [437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869]

# Greek, Cyrillic and Hebrew letters' ASCII stand-ins: the letter they are
# usually written with in Latin letters, first letter only.
GREEK = dict(zip("αβγδεζηθικλμνξοπρσςτυφχψω", "abgdezhtiklmnxoprsstyfxpo"))
CYRILLIC = dict(zip("абвгдеёжзийклмнопрстуфхцчшщъыьэюяђѓєѕіїјљњћќўџґ",
                    "abvgdeezziiklmnoprstufhccss'y'euadgeziijlnckudg"))
HEBREW = dict(zip("אבגדהוזחטיךכלםמןנסעףפץצקרשת", "'bgdhvzxtykklmmnns'ppccqrst"))


def glyph(page, byte):
    """The character iconv maps byte to, or None where it maps none."""
    run = subprocess.run(["iconv", "-f", f"IBM{page}" if page != 737 else "CP737", "-t", "UTF-32BE"],
                         input=bytes([byte]), capture_output=True)
    if run.returncode != 0 or len(run.stdout) != 4:
        return None
    return int.from_bytes(run.stdout, "big")


# The stand-ins code page 437 has always had, which a glyph it shares keeps.
PC_STAND_INS = ("CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>###|++++++|+++++"
                "++++-++++++++=+++++++++++++#_||-aBGpSsutFTOd8fen=+><||/=o..vn2# ")
PC_GLYPHS = {}


def ascii_for(c):
    if c in PC_GLYPHS:
        return PC_GLYPHS[c]
    ch = chr(c)
    low = unicodedata.normalize("NFD", ch.lower())[0]
    for table in (GREEK, CYRILLIC, HEBREW):
        if low in table:
            a = table[low]
            return a.upper() if ch != ch.lower() and a.isalpha() else a
    base = unicodedata.normalize("NFD", ch)[0]
    if base.isascii() and base.isalpha():
        return base
    special = {"ß": "B", "æ": "a", "Æ": "A", "ø": "o", "Ø": "O", "ð": "d", "Ð": "D", "þ": "p", "Þ": "P",
               "ı": "i", "ł": "l", "Ł": "L", "đ": "d", "Đ": "D", "ħ": "h", "ŀ": "l", "ĸ": "k", "ŉ": "n",
               "ƒ": "f", "µ": "u", "¢": "c", "£": "L", "¥": "Y", "₧": "P", "¤": "*", "€": "E", "§": "S",
               "¶": "P", "©": "c", "®": "r", "°": "o", "±": "+", "²": "2", "³": "3", "¹": "1", "¼": "4",
               "½": "2", "¾": "4", "·": ".", "¬": "-", "¦": "|", "«": "<", "»": ">", "¡": "!", "¿": "?",
               "ª": "a", "º": "o", "×": "x", "÷": "/", "´": "'", "`": "`", "¨": '"', "¸": ",", "˛": ",",
               "˘": "^", "˙": ".", "˝": '"', "ˇ": "^", "¯": "-", "\u00a0": " ", "\u00ad": "-", "‘": "'",
               "’": "'", "“": '"', "”": '"', "„": '"', "―": "-", "‗": "_", "■": "#", "∙": ".", "√": "v",
               "ⁿ": "n", "≈": "=", "≡": "=", "≥": ">", "≤": "<", "⌠": "|", "⌡": "|", "∞": "8", "∩": "n",
               "⌐": "-", "№": "N", "Ά": "A", "ΐ": "i", "ΰ": "y", "΅": "'", "΄": "'", "Ί": "I", "Ό": "O",
               "Ύ": "Y", "Ώ": "O", "Έ": "E", "Ή": "H"}
    if ch in special:
        return special[ch]
    name = unicodedata.name(ch, "")
    if name.startswith("BOX DRAWINGS"):
        if "HORIZONTAL" in name and "VERTICAL" not in name and "UP" not in name and "DOWN" not in name:
            return "="if "DOUBLE" in name else "-"
        if "VERTICAL" in name and "HORIZONTAL" not in name and "LEFT" not in name and "RIGHT" not in name:
            return "|"
        return "+"
    if "SHADE" in name or "BLOCK" in name:
        return "#"
    return "?"


def kind_of(c):
    """What the character is as a letter of a word: signs that are letters
    to Unicode (ª, º, µ, the florin's ƒ) are none here."""
    if c is None or chr(c) in "ªºµƒ":
        return "."
    return {"Lu": "u", "Ll": "l", "Lo": "o"}.get(unicodedata.category(chr(c)), ".")


def script_of(c):
    if kind_of(c) == ".":
        return "."
    name = unicodedata.name(chr(c))
    for word, letter in (("LATIN", "L"), ("GREEK", "G"), ("CYRILLIC", "C"), ("HEBREW", "H")):
        if name.startswith(word):
            return letter
    return "."


def c_char(a):
    return {"\\": "\\\\", '"': '\\"'}.get(a, a)


print("// Written by tools/code_page_tables.py from iconv's tables; do not edit.")
print("// Per code page: its number, then for 0x80-0xFF each byte's glyph (0 where")
print("// iconv maps none), the ASCII stand-ins of those bytes, and what each is")
print("// as a letter: u, l (a capital, a small letter), o (a letter without case),")
print("// '.' (none), then its script: L(atin), G(reek), C(yrillic), H(ebrew).")
PC_GLYPHS = {glyph(437, b): PC_STAND_INS[b - 0x80] for b in range(0x80, 0x100)}
for page in PAGES:
    glyphs = [glyph(page, b) for b in range(0x80, 0x100)]
    print(f"{{{page},")
    print(" {")
    for row in range(8):
        cells = ", ".join(f"0x{g:04X}" if g is not None else "0" for g in glyphs[row * 16:row * 16 + 16])
        print(f"    {cells},")
    print(" },")
    stand = "".join(c_char(ascii_for(g)) if g is not None else " " for g in glyphs)
    kinds = "".join(kind_of(g) for g in glyphs)
    scripts = "".join(script_of(g) for g in glyphs)
    print(f' "{stand}",')
    print(f' "{kinds}",')
    print(f' "{scripts}"}},')
