# Shared helpers of the scripts; sourced, not run.
VT_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VT_SHARED=${VT_SHARED:-$(cd "$VT_ROOT/../shared" 2>/dev/null && pwd || echo "$VT_ROOT/../shared")}

vt_log() { printf '== %s\n' "$*" >&2; }

# Installs the Debian packages named, when any of them is missing.
vt_need_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  vt_log "installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root, or install them)" >&2
    return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Everything the build and the tests need (fonts-wqy-zenhei: the Chinese, Japanese and Korean
# letters of the setups that speak those languages, which Wine takes from the system's fonts).
vt_need_build_packages() {
  vt_need_packages build-essential cmake ninja-build python3 \
    g++-mingw-w64-x86-64 g++-mingw-w64-i686 mingw-w64-tools \
    googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libz-mingw-w64-dev \
    wine64 libwine xvfb xauth p7zip-full cabextract imagemagick x11-apps \
    osslsigncode openssl fonts-wqy-zenhei python3-jsonschema python3-yaml
}

vt_need_fuzz_packages() {
  vt_need_packages clang libclang-rt-14-dev
}

# Configures a build folder from a preset when it has no build files yet, then builds the
# targets named (all when none): build/PRESET, or the folder --dir names (relative to the
# tree's root); -DNAME=VALUE settings apply to a new configuration.
vt_configure_build() { # [--dir DIR] [-DNAME=VALUE...] preset [target...]
  local dir="" settings=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --dir) dir=$2; shift 2 ;;
      -D*) settings+=("$1"); shift ;;
      *) break ;;
    esac
  done
  local preset=$1
  shift
  case "${dir:=build/$preset}" in /*) ;; *) dir="$VT_ROOT/$dir" ;; esac
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  if [ ! -f "$dir/build.ninja" ]; then
    cmake --preset "$preset" -S "$VT_ROOT" -B "$dir" -DVT_SHARED_DIR="$VT_SHARED" "${settings[@]}" >/dev/null || return 1
  fi
  cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
}

# The benchmark corpus (about 197 MB, ../shared/bench-corpus.sh), built when missing; prints
# its folder.
vt_bench_corpus() {
  local corpus=/tmp/bench-corpus
  if [ ! -e "$corpus/random.bin" ]; then
    vt_log "building the benchmark corpus in $corpus"
    sh "$VT_SHARED/bench-corpus.sh" "$corpus" >&2 || return 1
  fi
  echo "$corpus"
}

# Extracts a cabinet with one of the extractors the benchmarks compare: cabtool (the one
# named by $cabtool, or by a 4th argument), 7z or cabextract.
vt_extract_with() { # tool cab dir [cabtool]
  case "$1" in
    cabtool) "${4:-$cabtool}" extract "$2" -d "$3" >/dev/null ;;
    7z) 7z x -y -o"$3" "$2" >/dev/null ;;
    cabextract) cabextract -q -d "$3" "$2" >/dev/null ;;
    *) echo "vt_extract_with: unknown extractor $1" >&2; return 2 ;;
  esac
}

# The median of the numbers given.
vt_median() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# Extracts a cabinet N times with one extractor (vt_extract_with) into an emptied folder and
# prints "wall_s cpu_s peak_kB": the medians of the wall and processor times, the highest peak
# memory. Fails when the output of a run differs from the folder given as expected.
vt_extract_medians() { # tool cab out runs expected [cabtool]
  local tool=$1 cab=$2 out=$3 runs=$4 expected=$5 exe=${6:-${cabtool:-}}
  local walls=() cpus=() peak=0 r t
  for ((r = 0; r < runs; r++)); do
    rm -rf "$out"
    mkdir -p "$out"
    t=$( { /usr/bin/time -f "%e %U %S %M" bash -c "$(declare -f vt_extract_with); vt_extract_with $tool '$cab' '$out' '$exe'"; } 2>&1 | tail -1)
    set -- $t
    walls+=("$1")
    cpus+=("$(awk -v u="$2" -v s="$3" 'BEGIN{printf "%.2f", u + s}')")
    [ "$4" -gt "$peak" ] && peak=$4
    if ! diff -rq "$expected" "$out" >/dev/null; then
      echo "$tool: extracted files differ from $expected" >&2
      return 1
    fi
  done
  echo "$(vt_median "${walls[@]}") $(vt_median "${cpus[@]}") $peak"
}
