#!/usr/bin/env python3
"""Makes a folder tree of picture files for the library manager's benchmark.

Usage: make-picture-tree.py TREE [PICTURES] [FOLDERS]

The tree holds FOLDERS folders (100 top folders with subfolders below them) and PICTURES empty
files named like pictures, spread evenly over the folders, in the three extensions and in both
letter cases, plus one file per folder that is not a picture. The scan only lists names, so the
files need no content. An existing TREE is left as it is when it already holds the same counts.
"""
import os
import sys


def main():
    tree = sys.argv[1]
    pictures = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    folders = int(sys.argv[3]) if len(sys.argv) > 3 else 10_000
    stamp = os.path.join(tree, ".made")
    wanted = f"{pictures} {folders}\n"
    if os.path.exists(stamp) and open(stamp).read() == wanted:
        return
    top = 100 if folders >= 100 else folders
    extensions = [".jpg", ".bmp", ".gif", ".JPG", ".Gif"]
    made = 0
    for f in range(folders):
        # Folder 0..top-1 at the top; the others spread one level below them.
        if f < top:
            folder = os.path.join(tree, f"top {f:03d}")
        else:
            folder = os.path.join(tree, f"top {f % top:03d}", f"sub-{f:05d}")
        os.makedirs(folder, exist_ok=True)
        here = pictures // folders + (1 if f < pictures % folders else 0)
        for i in range(here):
            name = f"picture {made:06d}{extensions[made % len(extensions)]}"
            open(os.path.join(folder, name), "wb").close()
            made += 1
        open(os.path.join(folder, "notes.txt"), "wb").close()
    with open(stamp, "w") as out:
        out.write(wanted)


if __name__ == "__main__":
    main()
