#!/usr/bin/env bash
# Builds the Debian package from a configured build folder into a temporary folder, checks its
# control fields and file list, validates the desktop entry and the AppStream metadata, unpacks
# it into a scratch root and starts the unpacked program offscreen until it closes its window.
# Usage: package_test.sh BUILD_DIR CPACK VERSION
set -euo pipefail

buildDir=$1
cpack=$2
version=$3
appId=io.github.djfetch.djfetch
runtimePackages=(gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
                 qt6-qpa-plugins fonts-arphic-uming)
# dpkg-shlibdeps found the linked libraries, the window's among them.
linkedPackages=(libc6 libstdc++6 libcurl4 libpcre2-8-0 libtag1v5 libqt6widgets6 libqt6multimedia6)
iconSizes=(16 24 32 48 64 72 96 128 256)

failures=0
Fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

arch=$(dpkg --print-architecture)
"$cpack" --config "$buildDir/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
deb="$scratch/out/djfetch_${version}_${arch}.deb"
[[ -f $deb ]] || { ls "$scratch/out" >&2; echo "FAIL: no $deb" >&2; exit 1; }

# Control fields.
[[ $(dpkg-deb -f "$deb" Package) == djfetch ]] || Fail "Package is $(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || Fail "Version is $(dpkg-deb -f "$deb" Version)"
[[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] ||
    Fail "Architecture is $(dpkg-deb -f "$deb" Architecture)"
[[ $(dpkg-deb -f "$deb" Section) == sound ]] || Fail "Section is $(dpkg-deb -f "$deb" Section)"
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || Fail "no Maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
# One name per element, versions dropped: "libc6 (>= 2.34), fonts-arphic-uming" -> libc6 fonts-arphic-uming
dependNames=" $(tr ',' '\n' <<<"$depends" | sed -E 's/^ *//; s/[ (].*//' | tr '\n' ' ') "
for package in "${runtimePackages[@]}" "${linkedPackages[@]}"; do
    [[ $dependNames == *" $package "* ]] || Fail "Depends lacks $package: $depends"
done

# File list: exactly the program, its icons, desktop entry, metadata and licence; all root's.
expected=("./usr/bin/djfetch"
          "./usr/share/applications/$appId.desktop"
          "./usr/share/metainfo/$appId.metainfo.xml"
          "./usr/share/doc/djfetch/copyright")
for size in "${iconSizes[@]}"; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/djfetch.png")
done
dpkg-deb -c "$deb" >"$scratch/contents"
diff <(printf '%s\n' "${expected[@]}" | sort) \
     <(awk '$1 !~ /^d/ { print $6 }' "$scratch/contents" | sort) ||
    Fail "file list differs from the expected one (- expected, + in the package)"
awk '$2 != "root/root" { exit 1 }' "$scratch/contents" || Fail "a file not owned by root/root"

dpkg -x "$deb" "$scratch/root"
share="$scratch/root/usr/share"
program="$scratch/root/usr/bin/djfetch"

# The program is stripped; every icon is a PNG of its folder's size.
[[ $(file -b "$program") == *ELF*", stripped"* ]] || Fail "program: $(file -b "$program")"
for size in "${iconSizes[@]}"; do
    icon="$share/icons/hicolor/${size}x${size}/apps/djfetch.png"
    [[ $(file -b "$icon") == "PNG image data, $size x $size,"* ]] ||
        Fail "icon $size: $(file -b "$icon")"
done

# The desktop entry: no error, warning or hint; its Chinese names; one main category; the id
# everywhere.
desktop="$share/applications/$appId.desktop"
if ! output=$(desktop-file-validate "$desktop" 2>&1) || [[ -n $output ]]; then
    Fail "desktop-file-validate: $output"
fi
grep -qx 'GenericName\[zh_CN\]=DJ舞曲试听下载' "$desktop" || Fail "desktop entry lost its Chinese name"
grep -qx 'Comment\[zh_CN\]=.*' "$desktop" || Fail "desktop entry lost its Chinese comment"
grep -qx 'Exec=djfetch' "$desktop" || Fail "desktop entry does not start djfetch"
grep -qx 'Icon=djfetch' "$desktop" || Fail "desktop entry names another icon"

# The AppStream metadata: valid without the network, released at the package's version, and
# launching the desktop entry.
metainfo="$share/metainfo/$appId.metainfo.xml"
output=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
    Fail "appstreamcli validate: $output"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" ||
    Fail "metainfo has no release $version"
grep -q "<launchable type=\"desktop-id\">$appId.desktop</launchable>" "$metainfo" ||
    Fail "metainfo does not launch $appId.desktop"
grep -q '<summary xml:lang="zh_CN">' "$metainfo" || Fail "metainfo has no Chinese summary"
grep -q '<p xml:lang="zh_CN">' "$metainfo" || Fail "metainfo has no Chinese description"

# The unpacked program shows its window, closes it after a second and exits with 0. It runs
# from a read-only folder with a fresh home, as an installed program would.
mkdir "$scratch/home"
chmod -R a-w "$scratch/root"
status=0
(cd "$scratch/home" &&
    env HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/home" QT_QPA_PLATFORM=offscreen \
        DJFETCH_QUIT_AFTER_MS=1000 timeout 120 "$program") >"$scratch/run.log" 2>&1 || status=$?
chmod -R u+w "$scratch/root"
[[ $status -eq 0 ]] || { cat "$scratch/run.log" >&2; Fail "the program exited with $status"; }

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package $(basename "$deb") passed"
