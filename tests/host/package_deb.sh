#!/usr/bin/env bash
# Builds the .deb from a finished build and checks it as a user gets it: its files (nothing outside
# /usr, ONNX Runtime in the program's own folder), its dependencies, the desktop entry, the MIME
# type and the icons, then unpacks it into a scratch root and starts `tarmelo --version` from there
# with no display.
#   package_deb.sh <build folder> <scratch folder>
# Ends with 77 (skipped) where the Debian tools are missing.
set -euo pipefail
build=$1
scratch=$2

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate update-mime-database file objdump; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (scripts/bootstrap installs it)"; exit 77; }
done
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
start=$SECONDS
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack"; }
echo "cpack took $((SECONDS - start)) s"
debs=("$scratch"/out/tarmelo_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one tarmelo_<version>_<arch>.deb, got ${debs[*]}"
deb=${debs[0]}
echo "$(basename "$deb"): $(($(stat -c %s "$deb") / 1024 / 1024)) MiB"

# The file list: the named files are there, nothing lies outside /usr or in the system's
# library folders.
files=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
for expected in /usr/bin/tarmelo /usr/lib/tarmelo/libonnxruntime.so.1 /usr/lib/tarmelo/libonnxruntime.so.1.29.0 \
    /usr/share/applications/com.orva.tarmelo.desktop /usr/share/mime/packages/com.orva.tarmelo.xml \
    /usr/share/icons/hicolor/scalable/apps/com.orva.tarmelo.svg /usr/share/doc/tarmelo/onnxruntime/LICENSE; do
    grep -qx "$expected" <<<"$files" || fail "$expected is not in the package"
done
outside=$(grep -v -e '^/$' -e '^/usr/' <<<"$files" || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
system_libs=$(grep -E '^/usr/lib/([^/]+\.so|x86_64-linux-gnu/)' <<<"$files" || true)
[ -z "$system_libs" ] || fail "files in the system's library folders: $system_libs"

# Dependencies: found by dpkg-shlibdeps (Qt, OpenCV, QuaZip) plus what is loaded at run time.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libopencv-imgproc libquazip1-qt6 qt6-image-formats-plugins fonts-noto-cjk; do
    grep -q "$package" <<<"$depends" || fail "Depends lacks $package: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = tarmelo ] || fail "package name"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"

entry="$root/usr/share/applications/com.orva.tarmelo.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate"
grep -qx 'Exec=tarmelo %F' "$entry" || fail "the entry does not start tarmelo with files"
grep -qx 'Icon=com.orva.tarmelo' "$entry" || fail "the entry's icon"
grep -q '^MimeType=.*application/x-tarmelo;' "$entry" || fail "the entry does not open .tarmelo files"
grep -q '^Name\[zh_CN\]=' "$entry" || fail "no Chinese name"

# The MIME database built from the package alone knows *.tarmelo.
update-mime-database "$root/usr/share/mime" >/dev/null 2>&1
grep -q 'application/x-tarmelo:\*\.tarmelo' "$root/usr/share/mime/globs" || fail "*.tarmelo is not in the MIME globs"

for size in 16 22 24 32 48 64 128 256 512; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/com.orva.tarmelo.png"
    # Read whole before matching: with pipefail, grep -q leaving early can fail the pipe.
    kind=$(file -b "$icon")
    grep -q "PNG image data, $size x $size" <<<"$kind" || fail "$icon is not a ${size}px PNG"
done

# Started the way a user would, from PATH, with no display and no help from the build tree.
version=$(env -i PATH="$root/usr/bin:/usr/bin:/bin" HOME="$scratch" tarmelo --version)
[ "$version" = "Tarmelo 1.0.0" ] || fail "tarmelo --version said: $version"
# ONNX Runtime is loaded on the first AI use, by its SONAME through the program's RUNPATH: that
# folder must be the package's own and hold the library, and everything the library needs resolves.
runpath=$(objdump -p "$root/usr/bin/tarmelo" | awk '$1 == "RUNPATH" { print $2 }')
[ "$runpath" = '$ORIGIN/../lib/tarmelo' ] || fail "the program's RUNPATH is '$runpath'"
[ -f "$root/usr/bin/../lib/tarmelo/libonnxruntime.so.1" ] || fail "no libonnxruntime.so.1 in the program's RUNPATH"
missing=$(ldd "$root/usr/lib/tarmelo/libonnxruntime.so.1" | grep 'not found' || true)
[ -z "$missing" ] || fail "ONNX Runtime needs what is not there: $missing"

rm -rf "$scratch"
echo "package ok"
