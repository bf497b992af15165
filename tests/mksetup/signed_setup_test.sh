#!/usr/bin/env bash
# A signed setup, as a vendor makes it: a self-signed certificate from openssl, mksetup with
# SignTool = osslsigncode, then `osslsigncode verify` on the three programs delivered
# (uninstall.exe filled, install.exe, setup.exe whole), install.exe carried as signed, and the
# signed setup installs under Wine, the signed uninstall.exe with it. The vendor's brand
# (version information, icon) goes on before signing: 7z reads it back from the signed
# setup.exe, and Add/Remove Programs shows the uninstaller's icon.
#   signed_setup_test.sh MKSETUP RUNTIME_DIR SOURCE_DIR
# Exit 77 (skipped) when the win64 runtime has not been built.
set -euo pipefail
mksetup=$1 runtime=$2 source=$3
for program in setup_launcher.exe install.exe uninstall.exe; do
  [ -f "$runtime/$program" ] || { echo "no $runtime/$program: build the win64 target setup_runtime"; exit 77; }
done
for tool in osslsigncode openssl; do
  command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d "/tmp/vt_signed_setup_test.$$.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj "/CN=Vantoril Test" 2>/dev/null
openssl pkcs12 -export -out cert.p12 -inkey key.pem -in cert.pem -passout pass:test
mkdir signed
printf 'Signed hello.\r\n' > hello.txt
# An icon of one 16x16 32-bit bitmap image.
python3 - <<'PY'
import struct
pixels = bytes([0x20, 0x80, 0xC0, 0xFF]) * 256 + bytes(64)
image = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 32, 0, len(pixels), 0, 0, 0, 0) + pixels
open("signed.ico", "wb").write(struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, len(image), 22) + image)
PY
cat > signed.setup <<PROJECT
[Setup]
Name = Signed Hello
Version = 1.0
Folder = C:\\signed-hello
Publisher = Signed Tools
Icon = signed.ico
SignTool = osslsigncode sign -pkcs12 '$work/cert.p12' -pass test -n "Signed Hello" -in {file} -out {file}.signed >/dev/null && mv {file}.signed {file} && cp {file} '$work/signed/'
[Pages]
Welcome = no
Folder = no
Finish = no
[Background]
Window = none
[Files]
File = hello.txt
[Version]
Copyright = (c) Signed Tools
FileVersion = 1.0.2.3
PROJECT
"$mksetup" --quiet --runtime "$runtime" signed.setup -o setup.exe
status=0
for program in signed/uninstall.exe signed/install.exe setup.exe; do
  if osslsigncode verify -CAfile cert.pem -in "$program" >verify.log 2>&1; then
    echo "verified: $program"
  else
    echo "FAILED: osslsigncode verify $program"; cat verify.log; status=1
  fi
done
cmp -s signed/setup.exe setup.exe || { echo "FAILED: the setup changed after it was signed"; status=1; }
# The brand, as another reader of programs sees it in the signed files.
if command -v 7z >/dev/null; then
  for program in setup.exe signed/uninstall.exe; do
    rm -rf rsrc && 7z x -tpe -y -orsrc "$program" .rsrc/version.txt >/dev/null 2>&1 || true
    version=$(tr -d '\000' < rsrc/.rsrc/version.txt 2>/dev/null || true)
    for expected in 'VALUE "CompanyName",       "Signed Tools"' 'VALUE "ProductName",       "Signed Hello"' \
                    'VALUE "LegalCopyright",    "(c) Signed Tools"' 'FILEVERSION    1,0,2,3'; do
      grep -qF "$expected" <<<"$version" || { echo "FAILED: $program: no $expected in its version information"; echo "$version"; status=1; }
    done
    if grep -q Vantoril <<<"$version"; then echo "FAILED: $program still names Vantoril"; status=1; fi
  done
fi
# install.exe travels compressed: the payload's directory holds the SHA-256 of the file it
# extracts to, which the launcher checks as it writes it.
python3 - <<'PY' || status=1
import hashlib, struct
setup = open("setup.exe", "rb").read()
pe = struct.unpack_from("<I", setup, 0x3C)[0]
assert struct.unpack_from("<H", setup, pe + 24)[0] == 0x20B, "not a 64-bit program"
certificates = struct.unpack_from("<I", setup, pe + 24 + 112 + 4 * 8)[0]  # the security directory
end = certificates if certificates else len(setup)
trailer = setup.rindex(b"VtSetup\x1a", 0, end)
directory, size, count = struct.unpack_from("<QII", setup, trailer + 24)
at = directory
for _ in range(4):
    at += 2 + struct.unpack_from("<H", setup, at)[0]
carried = {}
for _ in range(count):
    extracted_hash = setup[at + 58:at + 90]
    length = struct.unpack_from("<H", setup, at + 90)[0]
    carried[setup[at + 92:at + 92 + length].decode()] = extracted_hash
    at += 92 + length
if carried.get("install.exe") != hashlib.sha256(open("signed/install.exe", "rb").read()).digest():
    raise SystemExit("FAILED: the signed install.exe is not what the setup carries")
print("the setup carries the signed install.exe")
PY

# The signed setup installs (only the progress page: no one needs to press anything).
"$source/scripts/with-wine" bash -c '
  "$VT_WINE" "$(echo "Z:'"$work"'/setup.exe" | sed "s#/#\\\\#g")"; code=$?
  echo "setup.exe ended with status $code"
  cmp "$WINEPREFIX/drive_c/signed-hello/hello.txt" "'"$work"'/hello.txt" && echo "installed: hello.txt"
  # The installed uninstaller is the signed file, byte for byte; the installed list'"'"'s digest
  # lives in the Add/Remove Programs entry.
  cp "$WINEPREFIX/drive_c/signed-hello/uninstall.exe" "'"$work"'/installed-uninstall.exe"
  cmp "$WINEPREFIX/drive_c/signed-hello/uninstall.exe" "'"$work"'/signed/uninstall.exe" &&
    echo "installed: the signed uninstall.exe"
  "$VT_WINE" reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Signed Hello" /v DisplayIcon
  "$VT_WINE" reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Signed Hello" /v InstalledListSha256
  sha256sum "$WINEPREFIX/drive_c/signed-hello/uninstall.lst" | sed "s/^/list: /"
' > install.log 2>&1 || true
cat install.log
grep -q "^installed: hello.txt" install.log || { echo "FAILED: the signed setup did not install"; status=1; }
grep -q "^installed: the signed uninstall.exe" install.log ||
  { echo "FAILED: the installed uninstall.exe is not the signed one"; status=1; }
if osslsigncode verify -CAfile cert.pem -in installed-uninstall.exe >verify.log 2>&1; then
  echo "verified: the installed uninstall.exe"
else
  echo "FAILED: osslsigncode verify of the installed uninstall.exe"; cat verify.log; status=1
fi
list_digest=$(sed -n 's/^list: \([0-9a-f]\{64\}\) .*/\1/p' install.log)
[ -n "$list_digest" ] && grep -qi "InstalledListSha256.*REG_SZ.*$list_digest" install.log ||
  { echo "FAILED: the Add/Remove Programs entry does not hold the installed list's digest"; status=1; }
grep -qi 'DisplayIcon.*REG_SZ.*C:\\signed-hello\\uninstall.exe' install.log ||
  { echo "FAILED: Add/Remove Programs does not show the uninstaller's icon"; status=1; }
exit $status
