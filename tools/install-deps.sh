#!/usr/bin/env bash
# Installs, through apt, the Debian packages that building and testing
# Vellumark needs, when any of them is missing. Runs apt as root (or with sudo).
set -euo pipefail

packages=(
    cmake g++ ninja-build pkg-config python3 openssl
    qt6-base-dev libcurl4-openssl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-tidy-14 clang-format-14
    fonts-liberation2 iputils-ping xvfb xauth
    dpkg-dev desktop-file-utils groff-base
    nlohmann-json3-dev libicu-dev
    lintian zsh fish
    python3-html5lib
    libisal-dev zlib1g-dev libdeflate-dev wget
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "install-deps: installing ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
