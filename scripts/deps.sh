# shellcheck shell=bash disable=SC2034  # the lists are read by the scripts that source this file
# Debian packages the project needs; sourced by scripts/run, scripts/test and
# scripts/package.
# Installs what is missing with apt-get when run as root, otherwise prints the line.

KB_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-svg-dev qcoro-qt6-dev
  libxcb1-dev libxcb-randr0-dev libxcb-shm0-dev libxcb-record0-dev libxcb-xtest0-dev
  libxcb-keysyms1-dev libxcb-xkb-dev libx11-dev
  zlib1g-dev libisal-dev libsecret-1-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libcpp-httplib-dev
  librsvg2-bin libwayland-dev wayland-protocols
  libtesseract-dev
  lld
)
# The format and shell checks that run before the build.
KB_CHECK_PACKAGES=(clang-format shellcheck)
KB_RUN_PACKAGES=(
  xclip xdg-utils gnome-keyring dbus dbus-x11 libsecret-tools fonts-dejavu-core
  qt6-image-formats-plugins
  fonts-liberation2
  qt6-wayland wl-clipboard
  tesseract-ocr-eng
)
KB_TEST_PACKAGES=(
  xvfb xauth openbox xdotool wmctrl x11-utils x11-xserver-utils imagemagick trayer openssl
  xserver-xorg-core xserver-xorg-video-dummy scrot procps psmisc
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 curl jq
  # The sanitizer and fuzz trees are built with clang.
  clang libclang-rt-14-dev
  desktop-file-utils appstream lintian
  sway swaybg grim wtype
  # The desktop portal on sway, as GNOME and KDE have it: Screenshot needs the GTK
  # back-end's Access interface, and the wlr back-end needs PipeWire.
  xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk pipewire mako-notifier
  # gdbus: the tests' calls to the portal, KWin and GNOME Shell.
  libglib2.0-bin
  # llvm-symbolizer: the sanitizers' reports of clang builds name functions and lines.
  llvm
)
# The two big desktops the last tests run on, installed from the sanitizer build on: KDE
# Plasma's compositor, virtual, with its own screenshot interface; GNOME Shell, headless,
# with its portal and notifications (~360 MB). Without them those tests skip.
KB_KDE_TEST_PACKAGES=(kwin-wayland qtwayland5 plasma-wayland-protocols)
KB_GNOME_TEST_PACKAGES=(gnome-shell xdg-desktop-portal-gnome gjs)
# What CPack needs to make the .deb (its Depends come from dpkg-shlibdeps).
KB_PACKAGING_PACKAGES=(dpkg-dev file)

kb_missing_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]}"
}

kb_install_packages() {
  local missing
  missing=$(kb_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "Kestrelbay needs these Debian packages; install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends $missing" >&2
    return 1
  fi
  echo "installing: $missing"
  export DEBIAN_FRONTEND=noninteractive
  # The package lists are read once per run (the scripts may call this several times).
  if [ -z "${kb_apt_updated:-}" ]; then
    apt-get update -q >/dev/null || return 1
    kb_apt_updated=1
  fi
  # shellcheck disable=SC2086
  apt-get install -y -q --no-install-recommends $missing >/dev/null || return 1
}
