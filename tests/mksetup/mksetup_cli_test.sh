#!/usr/bin/env bash
# The build tool's command line as a vendor's CI uses it: --version, --define, every error of a
# broken project in one run (FILE:LINE each, exit 1, nothing written), and warnings for targets
# no entry installs on a build that succeeds (with the win64 runtime, when it has been built).
#   mksetup_cli_test.sh MKSETUP RUNTIME_DIR
set -euo pipefail
mksetup=$(realpath "$1") runtime=$2
work=$(mktemp -d "/tmp/vt_mksetup_cli_test.$$.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$("$mksetup" --version)
[[ $version =~ ^mksetup\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version said: $version"

printf 'MZ' > app.exe
cat > broken.setup <<'PROJECT'
[Setup]
Name = App
Version = {#VERSION}
Launch = <InstallFolder>\app.exe
Compresion = lzx
[Files]
File = app.exe
File = missing.dll
PROJECT
status=0
"$mksetup" --quiet broken.setup -o out.exe 2> said.txt || status=$?
[ "$status" = 1 ] || fail "a broken project ended with $status"
[ ! -e out.exe ] || fail "a broken project wrote its output"
grep -qx 'mksetup: broken.setup:3: Version: {#VERSION} is not defined (give --define VERSION=VALUE)' said.txt ||
  fail "no undefined-name error: $(cat said.txt)"
grep -qx 'mksetup: broken.setup:5: Compresion: unknown key in \[Setup\] (did you mean Compression?)' said.txt ||
  fail "no unknown-key error: $(cat said.txt)"
grep -q '^mksetup: broken.setup:8: File: source file not found: ' said.txt || fail "no missing-file error: $(cat said.txt)"
[ "$(wc -l < said.txt)" = 3 ] || fail "expected three errors: $(cat said.txt)"

status=0
"$mksetup" --define 'BAD NAME=1' broken.setup 2> said.txt || status=$?
[ "$status" = 1 ] && grep -q 'expected NAME=VALUE' said.txt || fail "a bad --define was taken: $(cat said.txt)"

[ -f "$runtime/setup_launcher.exe" ] || { echo "no win64 runtime: the build with warnings is left out"; exit 0; }
sed -i '/missing.dll/d; /Compresion/d; /^Launch/ s/app.exe$/ap.exe/' broken.setup
"$mksetup" --quiet --runtime "$runtime" -D VERSION=3.1.4 broken.setup -o out.exe 2> said.txt ||
  fail "the mended project failed: $(cat said.txt)"
[ -f out.exe ] || fail "no output"
grep -qx 'mksetup: broken.setup:4: Launch: warning: no \[Files\] entry installs <InstallFolder>\\ap.exe' said.txt ||
  fail "no warning for the launch target: $(cat said.txt)"
echo "mksetup command line: ok"
