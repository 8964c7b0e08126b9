# Installs the Debian packages named in the arguments that are missing; nothing when all are there.
# Sourced by run.sh and test.sh.
stillcut_install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building and running the program needs.
STILLCUT_BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev qt6-translations-l10n
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libavfilter-dev libass-dev
  libjpeg62-turbo-dev libdeflate-dev libwebp-dev libavif-dev libjxl-dev libexiv2-dev
  adwaita-icon-theme hicolor-icon-theme fonts-dejavu-core fonts-liberation2 fonts-urw-base35 locales
)

# What the tests need besides: sanitizers and libFuzzer (clang), the test frameworks, an X server
# and the tools that drive the program in it, libjpeg-turbo's own command-line tools and the
# desktop entry validator, the ffmpeg program, which makes the phone videos a display matrix
# turns and the upright pictures players show of them, Python, whose csv module reads the
# export's manifest back, readers of WebP, AVIF, JPEG XL and EXIF that are not ours (dwebp,
# avifdec, djxl and exiftool), FFMS2, the frame-exact source library the benchmarks measure the
# video layer beside, and GNU parallel, which a test runs a batch of videos through as the README
# shows.
STILLCUT_TEST_PACKAGES=(
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool xclip imagemagick x11-utils openbox wmctrl
  libjpeg-turbo-progs desktop-file-utils ffmpeg python3 libffms2-dev parallel
  webp libavif-bin libjxl-tools libimage-exiftool-perl
)

# Makes sure the locale named like "fr_FR.UTF-8" is installed: the tests run the program and its
# number and date texts under it, as French users have it. Enabled in /etc/locale.gen, so that a
# later locale-gen keeps it, and generated.
stillcut_ensure_locale() {
  local name="$1"
  local wanted
  wanted="$(echo "${name%%.*}.utf8" | tr '[:upper:]' '[:lower:]')"
  if locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | grep -qxF "$wanted"; then
    return 0
  fi
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  echo "Generating the locale $name"
  local pattern="${name//./\\.} UTF-8"
  if [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null; then
    if grep -qE "^# *${pattern}" /etc/locale.gen; then
      $sudo sed -i -E "s/^# *(${pattern})/\1/" /etc/locale.gen
    elif ! grep -qE "^${pattern}" /etc/locale.gen; then
      echo "${name} UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    fi
    $sudo locale-gen >/dev/null
  else
    $sudo localedef -i "${name%%.*}" -f UTF-8 "$name"
  fi
}
