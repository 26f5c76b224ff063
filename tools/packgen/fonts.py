"""The two fonts the game asks for, taken from Debian's font packages under
the names the game uses, each with its licence beside it."""
import os
import shutil

FONTS = [
    # game file name, source, licence text
    # A narrow face: the menus' boxes hand their captions 72 pixels, and at that size a wide face
    # runs the longer ones ("Quit to Main Menu" on a 512-unit row) past their boxes.
    ("Borg.ttf", "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf",
     "/usr/share/doc/fonts-liberation/copyright", "Borg.LICENSE.txt"),
    ("TickingTimebombBB.ttf", "/usr/share/fonts/truetype/dseg/DSEG7Classic-Bold.ttf",
     "/usr/share/doc/fonts-dseg/copyright", "TickingTimebombBB.LICENSE.txt"),
]


def write_all(root):
    d = os.path.join(root, "fonts")
    os.makedirs(d, exist_ok=True)
    for name, src, lic, lic_name in FONTS:
        shutil.copyfile(src, os.path.join(d, name))
        with open(lic, "rb") as f:
            text = f.read()
        with open(os.path.join(d, lic_name), "wb") as f:
            f.write(("%s is %s from Debian, renamed for the game.\n\n" % (name, os.path.basename(src))).encode())
            f.write(text)
