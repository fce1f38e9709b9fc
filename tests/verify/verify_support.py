"""What the tests of the verify program share: a root with the shipped catalogues and tables, a
loopback address of the test's own, the namespace or root that port 449 needs, and the simulator
session of the run command (tools/host_simulator_session.py)."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools"))

import host_simulator_session as session  # noqa: E402

SKIP = 77
DEMO = os.path.join(SOURCE, "tests", "hostsim", "demo.json")
IN_NAMESPACE = "HLX_VERIFY_TEST_IN_NAMESPACE"


def unprivileged_port_start():
    try:
        with open("/proc/sys/net/ipv4/ip_unprivileged_port_start") as f:
            return int(f.read())
    except (OSError, ValueError):
        return 1024


def enter_port_449_or_skip():
    """As root, or where unprivileged ports start at 449 or below: nothing to do. Otherwise the test re-runs itself in a private user and network
    namespace with lo up; where there is none, it skips with the reason (exit 77)."""
    if os.environ.get(IN_NAMESPACE):
        session.loopback_up()
        return
    if os.geteuid() == 0 or unprivileged_port_start() <= session.MAPPER_PORT:
        return
    if subprocess.run(["unshare", "-rn", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        print("skipped: no port 449 here (not root, and no private network namespace): " + session.port_hint())
        sys.exit(SKIP)
    env = dict(os.environ, **{IN_NAMESPACE: "1"})
    sys.exit(subprocess.run(["unshare", "-rn", sys.executable] + sys.argv, env=env).returncode)


def arguments():
    """--program (hlxverify), --tables (the build's nltables) and --build (the build tree, whose
    toolkit the TLS cases install), then port 449 or a skip."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--tables", required=True)
    parser.add_argument("--build")
    args = parser.parse_args()
    enter_port_449_or_skip()
    return args


def own_address(salt):
    """127.a.b.c from the pid, so that tests running side by side as root never share port 449."""
    n = (os.getpid() * 4 + salt) % (254 * 254 * 254)
    return "127.%d.%d.%d" % (n // (254 * 254) % 254 + 1, n // 254 % 254 + 1, n % 254 + 1)


def make_root(tables):
    """A temporary HLX_ROOT whose install holds the shipped message catalogues and the generated
    single-byte conversion tables, as the run command's install gives it."""
    root = tempfile.mkdtemp(prefix="hlxverify-")
    install = os.path.join(root, "install")
    mri = os.path.join(SOURCE, "data", "mri")
    for language in os.listdir(mri):
        if os.path.isdir(os.path.join(mri, language)):
            os.makedirs(os.path.join(install, language))
            for name in os.listdir(os.path.join(mri, language)):
                if name.endswith(".cat"):
                    shutil.copy(os.path.join(mri, language, name), os.path.join(install, language, name))
    shutil.copytree(os.path.join(tables, "Shared"), os.path.join(install, "Shared"),
                    ignore=lambda d, names: [n for n in names if not n.endswith(".tbl")])
    return root


def demo_config(directory, change=None):
    """demo.json written into the directory, changed by `change(config)` first; its path."""
    with open(DEMO, encoding="utf-8") as f:
        config = json.load(f)
    if change is not None:
        change(config)
    path = os.path.join(directory, "host.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(config, f)
    return path


def program_environment(root):
    env = {k: v for k, v in os.environ.items() if not k.startswith("HLX_")}
    env["HLX_ROOT"] = root
    return env
