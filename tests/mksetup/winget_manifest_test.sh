#!/usr/bin/env bash
# mksetup --winget as a vendor's CI runs it: a real build with the win64 runtime writes the
# version, default-locale and installer manifests; each validates against the published schema
# (1.28.0), and the installer's SHA-256 is the written setup file's. A project without
# [Winget] Url is refused, naming what is missing, with nothing written.
#   winget_manifest_test.sh MKSETUP RUNTIME_DIR SCHEMA_DIR
set -euo pipefail
mksetup=$(realpath "$1") runtime=$2 schemas=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$runtime/setup_launcher.exe" ] || { echo "no win64 runtime: skipped"; exit 77; }
[ -f "$schemas/manifest.installer.1.28.0.json" ] || { echo "no schemas in $schemas: skipped"; exit 77; }
python3 -c 'import jsonschema, yaml' 2>/dev/null || { echo "python3-jsonschema or python3-yaml missing: skipped"; exit 77; }
work=$(mktemp -d "/tmp/vt_winget_test.$$.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'MZ' > app.exe
cat > app.setup <<'PROJECT'
[Setup]
Name = Demo Notes
Version = {#VERSION}
Publisher = Vantoril Samples
Id = Vantoril.DemoNotes
Privileges = lowest
Compression = mszip
[Files]
File = app.exe
[Winget]
Url = https://downloads.example.com/demo-notes/setup-{#VERSION}.exe
License = Freeware, it's free
PROJECT

# Without the address: refused, nothing written.
sed '/^Url/d' app.setup > nourl.setup
status=0
"$mksetup" --quiet --runtime "$runtime" -D VERSION=2.5 --winget nourl-manifests nourl.setup -o nourl.exe 2> said.txt || status=$?
[ "$status" = 1 ] || fail "a project without [Winget] Url ended with $status"
grep -q 'needs \[Winget\] Url' said.txt || fail "no word of the missing Url: $(cat said.txt)"
[ ! -e nourl.exe ] && [ ! -e nourl-manifests ] || fail "a refused build wrote something"

"$mksetup" --quiet --runtime "$runtime" -D VERSION=2.5 --winget manifests app.setup -o setup.exe 2> said.txt ||
  fail "the build failed: $(cat said.txt)"
ls manifests > names.txt
printf '%s\n' VantorilSamples.DemoNotes.installer.yaml VantorilSamples.DemoNotes.locale.en-US.yaml \
  VantorilSamples.DemoNotes.yaml | diff - names.txt || fail "unexpected manifest files"

python3 - "$schemas" manifests setup.exe <<'CHECK' || fail "the manifests do not validate"
import hashlib, json, sys, yaml, jsonschema, pathlib
schemas, folder, setup = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
kinds = {"version": "version", "defaultLocale": "defaultLocale", "installer": "installer"}
seen = set()
for path in sorted(folder.iterdir()):
    manifest = yaml.safe_load(path.read_text(encoding="utf-8"))
    kind = manifest["ManifestType"]
    schema = json.loads((schemas / f"manifest.{kinds[kind]}.1.28.0.json").read_text(encoding="utf-8"))
    jsonschema.Draft7Validator(schema).validate(manifest)
    assert manifest["PackageIdentifier"] == "VantorilSamples.DemoNotes", manifest
    assert manifest["PackageVersion"] == "2.5", manifest
    seen.add(kind)
    if kind == "installer":
        digest = hashlib.sha256(open(setup, "rb").read()).hexdigest().upper()
        installer = manifest["Installers"][0]
        assert installer["InstallerSha256"] == digest, (installer["InstallerSha256"], digest)
        assert installer["InstallerUrl"] == "https://downloads.example.com/demo-notes/setup-2.5.exe"
        assert installer["Architecture"] == "x64"
        assert manifest["Scope"] == "user" and manifest["InstallerType"] == "exe"
        switches = manifest["InstallerSwitches"]
        assert switches["Silent"] == "/VERYSILENT" and switches["SilentWithProgress"] == "/SILENT", switches
        assert switches["Log"] == '/LOG="<LOGPATH>"' and switches["InstallLocation"] == '/DIR="<INSTALLPATH>"'
        codes = {c["InstallerReturnCode"]: c["ReturnResponse"] for c in manifest["ExpectedReturnCodes"]}
        assert codes[1618] == "installInProgress" and codes[3010] == "rebootRequiredToFinish", codes
        assert codes[2] == "cancelledByUser" and codes[1641] == "rebootInitiated", codes
        assert manifest["ProductCode"] == "Vantoril.DemoNotes"
        entry = manifest["AppsAndFeaturesEntries"][0]
        assert entry == {"DisplayName": "Demo Notes", "Publisher": "Vantoril Samples", "DisplayVersion": "2.5",
                         "ProductCode": "Vantoril.DemoNotes"}, entry
    if kind == "defaultLocale":
        assert manifest["License"] == "Freeware, it's free" and manifest["Publisher"] == "Vantoril Samples"
assert seen == set(kinds), seen
CHECK
echo "winget manifests: ok"
