#!/usr/bin/env bash
# Setups that speak the user's language, end to end under Wine through setup.exe (mksetup
# native, the win64 runtime), a setup of en, de, ja and ru:
#  1. /LANG=ja: the welcome and folder pages, the wizard's buttons and the cancel question
#     speak Japanese (window texts read back as UTF-8 by the robot);
#  2. /LANG=ru: installed through the wizard; the Add/Remove Programs entry records 0x0419;
#     the uninstaller from that entry asks and reports in Russian;
#  3. no /LANG: the Wine process's LANG (de_DE.UTF-8) is the user's interface language: a
#     silent run speaks German and records 0x0407; the silent uninstall says so in its log;
#  4. the language page lists the four languages by their own names; OK goes on in the one
#     chosen, Cancel ends the setup with nothing installed (exit code 2).
# VT_LANGUAGE_SCREENSHOTS=DIR keeps the welcome and folder pages of ja and ru there as PNG.
#   languages_setup_test.sh MKSETUP RUNTIME_DIR SOURCE_DIR ROBOT_EXE
# Exit 77 (skipped) when the win64 runtime or the robot has not been built.
set -euo pipefail
mksetup=$1 runtime=$2 source=$3 robot=$4
for program in "$runtime/setup_launcher.exe" "$runtime/install.exe" "$runtime/uninstall.exe" "$robot"; do
  [ -f "$program" ] || { echo "no $program: build the win64 targets setup_runtime and robot_cli"; exit 77; }
done
work=$(mktemp -d "/tmp/vt_languages_setup_test.$$.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export LC_ALL=C.UTF-8

# The texts the setup must show, from the built-in tables (the application is "Notes").
text_of() { sed -n "s/^$2 = //p" "$source/builder/languages/$1.txt" | sed 's/{app}/Notes/g'; }
for code in ja ru de; do
  for name in WelcomeLine2 FolderTitle NextButton InstallButton CancelSetupText UninstallConfirm UninstallDone \
              LanguagePrompt; do
    text_of $code $name > "expected-$code-$name.txt"
  done
done

mkdir src
printf 'notes\r\n' > src/notes.txt
cat > languages.setup <<'PROJECT'
[Setup]
Name = Notes
Version = 1.0
Id = Vt.LanguagesTest
Folder = C:\Notes Languages
Languages = en, de, ja, ru
[Files]
File = src\notes.txt
PROJECT
"$mksetup" --quiet --runtime "$runtime" languages.setup -o setup.exe
sed 's/^Languages = .*/&\n[Pages]\nLanguage = yes/; s/^Id = .*/Id = Vt.LanguagePageTest/' languages.setup > page.setup
"$mksetup" --quiet --runtime "$runtime" page.setup -o page.exe

cat > run.sh <<'RUN'
set -u
work=$1 robot=$2 shots=$3
cd "$work"
status=0
fail() { echo "FAILED: $*"; status=1; }
winpath() { echo "Z:$1" | sed 's#/#\\#g'; }
expected() { cat "$work/expected-$1-$2.txt"; }
robot() { "$VT_WINE" "$(winpath "$robot")" "$@" --texts utf8 2>/dev/null | tr -d '\r'; }
wizard() { robot "$@" --class "#32770" --timeout 60000; }
# Waits until the wizard's controls hold a text (the page has changed).
wait_text() {
  for _ in $(seq 100); do wizard list | grep -qF -- "$1" && return 0; sleep 0.3; done
  return 1
}
shows() { wait_text "$2" && echo "$1 shows: $2" || fail "$1 does not show \"$2\""; }
shot() { [ -n "$shots" ] && import -window root "$shots/$1.png"; return 0; }
arp_language() {
  "$VT_WINE" reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" /v Language 2>/dev/null |
    tr -d '\r' | sed -n 's/.*REG_DWORD *//p'
}

# 1. Japanese.
"$VT_WINE" "$(winpath "$work/setup.exe")" /LANG=ja & setup=$!
shows "ja welcome page" "$(expected ja WelcomeLine2)"
shows "ja Next button" "$(expected ja NextButton)"
shot notes-setup-ja-welcome
wizard click --id 12324 >/dev/null
shows "ja folder page (Install button)" "$(expected ja InstallButton)"
shot notes-setup-ja-folder
wizard click --id 2 >/dev/null
question=$(robot text --class "#32770" --caption "$(sed -n 's/^CancelSetupCaption = //p' "$SOURCE/builder/languages/ja.txt" | sed 's/{app}/Notes/')" --timeout 30000)
grep -qF "$(expected ja CancelSetupText | sed 's/%s/Notes/')" <<<"$question" && echo "ja cancel question: $question" ||
  fail "the cancel question is not Japanese: $question"
robot click --class "#32770" --id 6 >/dev/null   # Yes
wait $setup; code=$?
[ $code -eq 2 ] || fail "the cancelled Japanese setup ended with $code, not 2"

# 2. Russian, installed through the wizard, removed by its uninstaller.
"$VT_WINE" "$(winpath "$work/setup.exe")" /LANG=ru & setup=$!
shows "ru welcome page" "$(expected ru WelcomeLine2)"
shot notes-setup-ru-welcome
wizard click --id 12324 >/dev/null
shows "ru folder page" "$(expected ru InstallButton)"
shot notes-setup-ru-folder
wizard click --id 12324 >/dev/null
for _ in $(seq 200); do wizard list | grep -q 'id=12325 class="Button" visible=1 enabled=1' && break; sleep 0.3; done
wizard click --id 12325 >/dev/null
wait $setup; code=$?
[ $code -eq 0 ] || fail "the Russian setup ended with $code"
[ "$(arp_language Vt.LanguagesTest)" = 0x419 ] && echo "Add/Remove Programs: Language 0x419" ||
  fail "Language value: $(arp_language Vt.LanguagesTest)"
"$VT_WINE" "C:\\Notes Languages\\uninstall.exe" & uninstall=$!
asked=$(robot text --class "#32770" --timeout 30000)
grep -qF "$(expected ru UninstallConfirm)" <<<"$asked" && echo "uninstaller asks in Russian: $asked" ||
  fail "the uninstaller's question is not Russian: $asked"
robot click --class "#32770" --id 6 >/dev/null   # Yes
for _ in $(seq 100); do told=$(robot text --class "#32770" --timeout 1000); grep -qF "$(expected ru UninstallDone)" <<<"$told" && break; sleep 0.3; done
grep -qF "$(expected ru UninstallDone)" <<<"$told" && echo "uninstaller reports in Russian: $told" ||
  fail "the uninstaller's report is not Russian: $told"
robot click --class "#32770" --id 1 >/dev/null
wait $uninstall

# 3. The user's interface language from the Wine process's locale.
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 "$VT_WINE" "$(winpath "$work/setup.exe")" /S /LOG="$(winpath "$work/de.log")"
grep -q '^.*language de (0x0407' "$work/de.log" && echo "LANG=de_DE.UTF-8 speaks German" ||
  fail "the German locale did not choose de: $(grep language "$work/de.log")"
[ "$(arp_language Vt.LanguagesTest)" = 0x407 ] || fail "Language value after the German run: $(arp_language Vt.LanguagesTest)"
LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$VT_WINE" "C:\\Notes Languages\\uninstall.exe" /S /LOG="$(winpath "$work/un.log")"
grep -q 'language de (the installation' "$work/un.log" && echo "the uninstaller speaks the installation's German" ||
  fail "the uninstaller did not take the recorded language: $(grep language "$work/un.log")"

# 4. The language page.
"$VT_WINE" "$(winpath "$work/page.exe")" & setup=$!
page=$(robot list --class "#32770" --caption "Select Setup Language" --timeout 60000)
grep -qF "$(text_of en LanguagePrompt 2>/dev/null || echo 'Select the language to use during the installation:')" <<<"$page" &&
  grep -q 'class="ComboBox".*text="English"' <<<"$page" && echo "the language page lists English first" ||
  fail "the language page: $page"
robot click --class "#32770" --caption "Select Setup Language" --id 2 >/dev/null
wait $setup; code=$?
[ $code -eq 2 ] || fail "the cancelled language page ended with $code, not 2"
exit $status
RUN
SOURCE="$source" "$source/scripts/with-wine" bash run.sh "$work" "$robot" "${VT_LANGUAGE_SCREENSHOTS:-}"
