#!/usr/bin/env bash
# Signs on to a host and verifies its host servers with build/tools/hlxverify.
#
#   ./run.sh [OPTION...]           the bundled host simulator (tests/hostsim, demo.json) on a loopback
#                                  address of its own, under a temporary HLX_ROOT
#   ./run.sh SYSTEM [OPTION...]    that host, with the user's own configuration (or HLX_ROOT when set)
#
# Options are hlxverify's (./run.sh --help). With --tls the demo host speaks TLS: certificates for its
# address, the build's security toolkit installed and a key database trusting the demo authority,
# all under the temporary HLX_ROOT (tools/demo_tls.py). First the dependency step of ./test.sh
# (tools/dependencies.sh), then a build of what is missing of the library and the program.
set -euo pipefail
cd "$(dirname "$0")"

tools/dependencies.sh
if [[ ! -f build/build.ninja ]]; then
    cmake -S . -B build -G Ninja >/dev/null
fi
tls=0
for arg in "$@"; do
    if [[ $arg == --tls ]]; then
        tls=1
    fi
done
targets=(hlxverify nl_tables)
if [[ $tls -eq 1 ]]; then
    targets+=(tsq7ssl tsq7km tsq7cmd hlxinstall)
fi
cmake --build build -j "$(nproc)" --target "${targets[@]}" >/dev/null
program=build/tools/hlxverify

# The message catalogues and conversion tables of the build, installed below build/install.
install_into() {
    for component in messages tables; do
        cmake --install build --prefix "$1" --component "$component" >/dev/null
    done
}

if [[ $# -gt 0 && $1 != -* ]]; then
    # A host of the user's, with the user's own configuration. Where the product is not installed
    # (no HLX_ROOT, no HLX_INSTALL_DIR, nothing in /opt/velmora), its texts and tables come from the build.
    if [[ -z ${HLX_ROOT:-} && -z ${HLX_INSTALL_DIR:-} && ! -d /opt/velmora/MRI2924 ]]; then
        install_into build/install
        export HLX_INSTALL_DIR=$PWD/build/install
    fi
    # The library's own signon dialog asks on the terminal, echo off.
    if [[ -t 0 ]]; then
        export HLX_UI_HOST=terminal
    fi
    exec "$program" "$@"
fi
for arg in "$@"; do
    if [[ $arg == --help || $arg == -h ]]; then
        exec "$program" --help
    fi
done

# The demo. The server mapper's port 449 is privileged: as root (or where unprivileged ports start
# at 449 or below) the simulator binds it on its own loopback address; otherwise the simulator and the program run together in a private user and
# network namespace, where the caller is root of its own loopback interface.
unprivileged=$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)
if [[ $(id -u) -eq 0 || $unprivileged -le 449 ]]; then
    namespace=()
elif unshare -rn true 2>/dev/null; then
    namespace=(unshare -rn)
else
    cat >&2 <<'EOF'
run.sh: the demo host's server mapper needs port 449, a privileged port, and this system allows
no private network namespace (unshare -rn) to have it in. Either run ./run.sh as root, or lower the
first unprivileged port: sudo sysctl -w net.ipv4.ip_unprivileged_port_start=449
EOF
    exit 4
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/hlxdemo-XXXXXX")
# Removed on every way out; SIGINT and SIGTERM end the script through its EXIT trap as well.
trap 'rm -rf "$root"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
install_into "$root/install"
export HLX_ROOT=$root
unset HLX_UI_HOST
address=127.0.0.$(($$ % 250 + 2))
python=/usr/bin/python3

config=tests/hostsim/demo.json
if [[ $tls -eq 1 ]]; then
    config=$root/demo-tls.json
    "$python" tools/demo_tls.py --root "$root" --address "$address" --build build \
        --config tests/hostsim/demo.json --out "$config" || exit 4
fi

status=0
"${namespace[@]}" "$python" tools/host_simulator_session.py --config "$config" \
    --address "$address" --password-of DEMO ${namespace:+--loopback-up} -- \
    "$program" "$address" --user DEMO --password-stdin "$@" || status=$?
exit "$status"
