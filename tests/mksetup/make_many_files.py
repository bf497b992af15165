#!/usr/bin/env python3
"""The source tree of the many-files setup test, made natively at build time (making 20,000
files one by one under Wine takes a minute): FOLDER/part T/sub S/file I.txt holding I, 20,000
files of a few bytes in 1,500 folders (100 parts, each with 14 sub-folders), then a stamp."""
import os
import shutil
import sys

TOP_FOLDERS, SUB_FOLDERS, FILES = 100, 14, 20000

def main():
    root, stamp = sys.argv[1], sys.argv[2]
    shutil.rmtree(root, ignore_errors=True)
    folders = []
    for t in range(TOP_FOLDERS):
        folders.append(f"part {t}")
        folders.extend(f"part {t}/sub {s}" for s in range(SUB_FOLDERS))
    for name in folders:
        os.makedirs(os.path.join(root, name))
    for i in range(FILES):
        with open(os.path.join(root, folders[i % len(folders)], f"file {i}.txt"), "w") as f:
            f.write(str(i))
    open(stamp, "w").close()

if __name__ == "__main__":
    main()
