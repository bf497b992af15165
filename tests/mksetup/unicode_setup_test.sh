#!/usr/bin/env bash
# Names and texts in any script, end to end under Wine, through setup.exe:
#  1. a project with Cyrillic, Greek, Japanese and Chinese file and folder names, texts and
#     registry values, built by mksetup with the win64 runtime, installs silently: every name
#     on the Linux side is the exact UTF-8 bytes, the registry values (exported by regedit)
#     are exact, Add/Remove Programs shows the name exactly; a copy of the installed
#     uninstaller without UTF-8 as its code page removes nothing (exit code 5); the uninstaller removes every
#     file, folder and value, and its removal batch removes the uninstaller and the
#     non-ASCII install folder;
#  2. the same programs without the manifest's activeCodePage entry stand in for a Windows
#     without UTF-8 (Wine then gives code page 1252): a Latin-1 setup is converted and
#     installs and uninstalls exactly; a Japanese one stops before installing anything, with
#     exit code 1 and the characters named in the log.
#   unicode_setup_test.sh MKSETUP RUNTIME_DIR SOURCE_DIR
# Exit 77 (skipped) when the win64 runtime has not been built.
set -euo pipefail
mksetup=$1 runtime=$2 source=$3
for program in setup_launcher.exe install.exe uninstall.exe; do
  [ -f "$runtime/$program" ] || { echo "no $runtime/$program: build the win64 target setup_runtime"; exit 77; }
done
work=$(mktemp -d "/tmp/vt_unicode_setup_test.$$.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# Wine reads command-line arguments in the Unix locale's character set.
export LC_ALL=C.UTF-8

# The project: names in five scripts, a licence in three, registry values in four.
mkdir -p "src/Данные/Ελληνικά" "src/中文目录"
printf 'café\r\n' > "src/café.txt"
printf 'привет\r\n' > "src/Привет.txt"
printf '日本\r\n' > "src/日本.txt"
printf 'γειά\r\n' > "src/Данные/Ελληνικά/γειά σου.txt"
printf '中文\r\n' > "src/中文目录/文件.txt"
printf 'Лицензия — ライセンス — 许可证\r\n' > licence.txt
cat > unicode.setup <<'PROJECT'
[Setup]
Name = Café Viewer
Version = 1.0
Publisher = Ωμέγα Софт
Folder = C:\Программы\Café 日本
[Pages]
License = licence.txt
[Background]
Window = none
[Files]
File = src\* | | recursive
[Registry]
Value = HKCU\Software\Café Viewer\Ключ | Имя | 日本語 Ελληνικά 中文 Русский
Value = HKCU\Software\Café Viewer | 名前 | Привет
PROJECT
"$mksetup" --quiet --runtime "$runtime" unicode.setup -o setup.exe

# The same programs with the manifest's activeCodePage entry blanked out (the same length, so
# the resource stays whole).
mkdir nomanifest
cp "$runtime"/*.exe nomanifest/
python3 - nomanifest/install.exe nomanifest/uninstall.exe <<'PY'
import sys
entry = b'<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>'
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    assert data.count(entry) == 1, path
    open(path, "wb").write(data.replace(entry, b" " * len(entry)))
PY
printf 'crème\r\n' > "crème brûlée.txt"
cat > latin1.setup <<'PROJECT'
[Setup]
Name = Crème Viewer
Version = 1.0
Folder = C:\Crème Viewer
[Background]
Window = none
[Files]
File = crème brûlée.txt
[Registry]
Value = HKCU\Software\Crème Viewer | Façade | Ça va, Noël
PROJECT
"$mksetup" --quiet --runtime nomanifest latin1.setup -o latin1.exe
cat > japanese.setup <<'PROJECT'
[Setup]
Name = 日本 Viewer
Version = 1.0
Folder = C:\nihon
[Background]
Window = none
[Files]
File = src\日本.txt
PROJECT
"$mksetup" --quiet --runtime nomanifest japanese.setup -o japanese.exe

cat > run.sh <<'RUN'
set -u
work=$1
cd "$work"
drive="$WINEPREFIX/drive_c"
status=0
fail() { echo "FAILED: $*"; status=1; }
winpath() { echo "Z:$1" | sed 's#/#\\#g'; }
# A path under the prefix's drive C: as Windows names it.
cpath() { echo "C:${1#$drive}" | sed 's#/#\\#g'; }
# The registry below a key, exported by regedit (UTF-16) and read as UTF-8 text.
export_key() {
  rm -f "$work/export.reg"
  "$VT_WINE" regedit /E "$(winpath "$work/export.reg")" "$1" >/dev/null 2>&1
  [ -f "$work/export.reg" ] && iconv -f UTF-16 -t UTF-8 "$work/export.reg" | tr -d '\r' || true
}
# Waits (up to a minute) until a path is gone.
wait_gone() {
  for _ in $(seq 600); do [ -e "$1" ] || return 0; sleep 0.1; done
  return 1
}

# 1. The Unicode setup.
"$VT_WINE" "$(winpath "$work/setup.exe")" /S; code=$?
[ $code -eq 0 ] || fail "setup.exe /S ended with $code"
folder="$drive/Программы/Café 日本"
for name in "café.txt" "Привет.txt" "日本.txt" "Данные/Ελληνικά/γειά σου.txt" "中文目录/文件.txt"; do
  if cmp -s "$folder/$name" "src/$name"; then echo "installed: $name"; else fail "not installed exactly: $name"; fi
done
[ -f "$folder/uninstall.exe" ] || fail "no uninstaller in $folder"
user=$(export_key 'HKEY_CURRENT_USER\Software')
grep -qxF '[HKEY_CURRENT_USER\Software\Café Viewer\Ключ]' <<<"$user" || fail "no key Ключ"
grep -qxF '"Имя"="日本語 Ελληνικά 中文 Русский"' <<<"$user" || fail "the value Имя is not exact"
grep -qxF '"名前"="Привет"' <<<"$user" || fail "the value 名前 is not exact"
machine=$(export_key 'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall')
grep -qxF '"DisplayName"="Café Viewer"' <<<"$machine" || fail "Add/Remove Programs does not show Café Viewer"
grep -qxF '"Publisher"="Ωμέγα Софт"' <<<"$machine" || fail "the publisher is not exact"
[ $status -eq 0 ] && echo "registry values exact"

# The installed uninstaller without the manifest's UTF-8 entry (Wine: code page 1252) can't
# name these files: it removes nothing and ends with 3.
python3 - "$folder/uninstall.exe" "$folder/uninstall-cp.exe" <<'PY'
import sys
entry = b'<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>'
data = open(sys.argv[1], "rb").read()
assert data.count(entry) == 1
open(sys.argv[2], "wb").write(data.replace(entry, b" " * len(entry)))
PY
"$VT_WINE" "$(cpath "$folder/uninstall-cp.exe")" /S "/LOG=$(winpath "$work/uninstall-cp.log")"; code=$?
[ $code -eq 5 ] || fail "the code-page uninstaller ended with $code, not 5"
cmp -s "$folder/日本.txt" "src/日本.txt" || fail "the code-page uninstaller removed 日本.txt"
# The first few characters it lacks are named (which ones depends on the block's order).
grep -qaE '\(U\+04[0-9A-F]{2}\)' "$work/uninstall-cp.log" 2>/dev/null &&
  echo "the code-page uninstaller refused: Cyrillic letters named" ||
  fail "the code-page uninstaller's log names no Cyrillic letter: $(tail -3 "$work/uninstall-cp.log" 2>&1)"
rm -f "$folder/uninstall-cp.exe"  # a refusing uninstaller leaves itself

"$VT_WINE" "$(cpath "$folder/uninstall.exe")" /S; code=$?
[ $code -eq 0 ] || fail "uninstall.exe /S ended with $code"
wait_gone "$folder" || fail "the install folder is still there: $(find "$folder" | head -5)"
[ -e "$drive/Программы" ] && [ -n "$(ls -A "$drive/Программы")" ] && fail "something stays in Программы"
user=$(export_key 'HKEY_CURRENT_USER\Software')
grep -qF 'Café Viewer' <<<"$user" && fail "the application's key stays"
machine=$(export_key 'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall')
grep -qF 'Café Viewer' <<<"$machine" && fail "the Add/Remove Programs entry stays"
[ $status -eq 0 ] && echo "uninstalled: files, folders, values and the uninstaller itself"

# 2. Without UTF-8 as the code page: a Latin-1 package converts...
"$VT_WINE" "$(winpath "$work/latin1.exe")" /S; code=$?
[ $code -eq 0 ] || fail "latin1.exe /S ended with $code"
cmp -s "$drive/Crème Viewer/crème brûlée.txt" "crème brûlée.txt" && echo "installed under code page 1252: crème brûlée.txt" ||
  fail "the Latin-1 file is not installed exactly: $(ls "$drive" | head -20)"
user=$(export_key 'HKEY_CURRENT_USER\Software')
grep -qxF '"Façade"="Ça va, Noël"' <<<"$user" || fail "the Latin-1 value is not exact"
"$VT_WINE" "$(cpath "$drive/Crème Viewer/uninstall.exe")" /S; code=$?
[ $code -eq 0 ] || fail "the Latin-1 uninstall.exe /S ended with $code"
wait_gone "$drive/Crème Viewer" || fail "the Latin-1 install folder is still there"
user=$(export_key 'HKEY_CURRENT_USER\Software')
grep -qF 'Crème Viewer' <<<"$user" && fail "the Latin-1 key stays"

# ... and a Japanese one stops before anything is installed, naming the characters.
"$VT_WINE" "$(winpath "$work/japanese.exe")" /S /LOG="$(winpath "$work/japanese.log")"; code=$?
[ $code -eq 1 ] || fail "japanese.exe /S ended with $code, not 1"
[ -e "$drive/nihon" ] && fail "the Japanese setup made its folder"
grep -qF '日 (U+65E5)' "$work/japanese.log" 2>/dev/null && echo "refused under code page 1252: 日 (U+65E5) named" ||
  fail "the log does not name 日: $(cat "$work/japanese.log" 2>/dev/null | tail -5)"
exit $status
RUN
"$source/scripts/with-wine" bash run.sh "$work"
