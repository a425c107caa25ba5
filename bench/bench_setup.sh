# Sourced by the engine benchmarks: installs the Debian packages a benchmark needs when one is
# missing, then the project's own, and builds our download driver (-O2, as the program is) into
# build-bench. Sets `get` to the driver. Arguments: the packages, then -- and the targets.
missing=()
packages=()
while (($#)) && [[ "$1" != "--" ]]; do
  packages+=("$1")
  shift
done
shift || true
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
scripts/setup

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDJFETCH_BUILD_UI=OFF \
  -DDJFETCH_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target "$@" | tail -n 1
get=$PWD/build-bench/bin/djfetch-get
