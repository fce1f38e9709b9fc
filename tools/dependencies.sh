#!/usr/bin/env bash
# The dependency step of ./test.sh and ./run.sh: checks that every Debian package the build, the tests
# and the host simulator need is installed. Run as root, it installs the missing ones; otherwise it
# names them and fails (status 1).
set -euo pipefail

packages=(cmake ninja-build g++ clang python3 pkg-config googletest libgtest-dev libgmock-dev
          libbenchmark-dev libsqlite3-dev libssl-dev libkrb5-dev krb5-kdc krb5-admin-server krb5-user
          libclang-rt-14-dev llvm binutils util-linux locales libfribidi-dev libicu-dev
          python3-cryptography python3-gssapi libpython3.11-testsuite default-jdk-headless)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    if [[ $(id -u) -eq 0 ]]; then
        echo "dependencies: installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "dependencies: missing packages (run as root to install): ${missing[*]}" >&2
        exit 1
    fi
fi
