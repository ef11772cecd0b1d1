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
    parallel openssh-server rsync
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

# The tests need sshd's program only (they start their own). Installing
# openssh-server would also start the machine's SSH service, at once with
# an init and even without one (its init script runs sshd itself), so for
# the time of apt a policy-rc.d that denies starting services stands in,
# unless the machine has one of its own (as container images often do).
policy=/usr/sbin/policy-rc.d
if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\n# install-deps: no service started while it installs packages\nexit 101\n' |
        "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
    trap '"${sudo[@]}" rm -f "$policy"' EXIT
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
