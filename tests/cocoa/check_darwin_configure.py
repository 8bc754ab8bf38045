#!/usr/bin/env python3
"""Configures the project as a Mac's universal release build would be, here on
Linux, and checks the compile commands that CMake writes, without compiling
anything: every file carries the deployment target and both architectures,
the bundle's Info.plist states the same minimum macOS,
every Objective-C++ file of platform/cocoa is built and carries ARC, no
C++ file does, and nothing is instrumented. A deployment target below the floor must stop the configure.
So must an SDK older than macOS 14's, however the compiler comes to use it: a
CMAKE_OSX_SYSROOT path or name, SDKROOT, or (CMake 4's default, with
CMAKE_OSX_SYSROOT empty) xcrun's own choice; stand-in SDK folders state their
version in SDKSettings.json, and a stand-in xcrun answers for the Mac's.

Usage: check_darwin_configure.py SOURCE_ROOT WORK_DIR
"""

import os
import pathlib
import plistlib
import shutil
import subprocess
import sys

# What a Mac's configure finds by itself; here nothing is searched or run.
# The SDK is "/", which states no version, unless a case names another.
DARWIN = [
    "-G", "Ninja",
    "-DCMAKE_SYSTEM_NAME=Darwin",
    "-DCMAKE_C_COMPILER=" + (shutil.which("clang") or "clang"),
    "-DCMAKE_CXX_COMPILER=" + (shutil.which("clang++") or "clang++"),
    "-DCMAKE_OBJCXX_COMPILER=" + (shutil.which("clang++") or "clang++"),
    "-DCMAKE_C_COMPILER_WORKS=1",
    "-DCMAKE_CXX_COMPILER_WORKS=1",
    "-DCMAKE_OBJCXX_COMPILER_WORKS=1",
    "-DCMAKE_INSTALL_NAME_TOOL=/bin/true",
    "-DUK_FOUNDATION=/System/Library/Frameworks/Foundation.framework",
    "-DUK_APPKIT=/System/Library/Frameworks/AppKit.framework",
]

# The universal release, as the packaging configures it.
RELEASE = [
    "-DCMAKE_OSX_ARCHITECTURES=arm64;x86_64",
    "-DUK_TESTS=OFF",
    "-DCMAKE_BUILD_TYPE=Release",
]


def configure(root, build, extra, sysroot="/", env=None):
    shutil.rmtree(build, ignore_errors=True)
    environment = dict(os.environ)
    environment.pop("SDKROOT", None)
    environment.update(env or {})
    return subprocess.run(
        ["cmake", "-S", str(root), "-B", str(build), *DARWIN, "-DCMAKE_OSX_SYSROOT=" + sysroot,
         *extra],
        capture_output=True, text=True, check=False, env=environment)


# xcrun as a Mac answers it: --show-sdk-path gives the default SDK's folder (or
# the one --sdk/-sdk names), --show-sdk-version that SDK's version. Each call is
# logged.
XCRUN = """#!/usr/bin/env bash
echo "xcrun $*" >>"$XCRUN_LOG"
sdk=$XCRUN_DEFAULT_SDK
while (($#)); do
  case $1 in
    --sdk | -sdk) [[ $2 == */* ]] && sdk=$2; shift 2 ;;
    --show-sdk-path) echo "$sdk"; exit 0 ;;
    --show-sdk-version) [[ -n $XCRUN_VERSION ]] && echo "$XCRUN_VERSION" && exit 0; exit 1 ;;
    *) exit 1 ;;
  esac
done
exit 1
"""


def stand_in_sdk(work, name, version):
    """A folder standing for an SDK; its SDKSettings.json states `version`
    unless that is None."""
    sdk = work / name
    sdk.mkdir(parents=True, exist_ok=True)
    if version is not None:
        (sdk / "SDKSettings.json").write_text('{"Version": "%s", "CanonicalName": "macosx%s"}'
                                              % (version, version))
    return sdk


def compile_flags(build_ninja):
    """Maps each compiled source path to the FLAGS of its build statement."""
    flags = {}
    source = None
    for line in build_ninja.read_text().splitlines():
        if line.startswith("build "):
            head, _, inputs = line.partition(": ")
            rule, _, rest = inputs.partition(" ")
            source = rest.split(" ")[0] if "_COMPILER__" in rule else None
        elif source and line.strip().startswith("FLAGS = "):
            flags[source] = line.strip()[len("FLAGS = "):].split()
    return flags


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    work = pathlib.Path(sys.argv[2])
    problems = []

    result = configure(root, work / "release", RELEASE)
    if result.returncode != 0:
        print(result.stdout, result.stderr, sep="\n")
        print("FAIL: the universal release does not configure")
        return 1
    flags = compile_flags(work / "release" / "build.ninja")
    if not flags:
        problems.append("no compile commands found in build.ninja")

    for source, words in sorted(flags.items()):
        name = pathlib.Path(source).name
        if "-mmacosx-version-min=11.0" not in words:
            problems.append(f"{name}: no -mmacosx-version-min=11.0")
        arches = [words[i + 1] for i, w in enumerate(words[:-1]) if w == "-arch"]
        if sorted(arches) != ["arm64", "x86_64"]:
            problems.append(f"{name}: architectures {arches}, not arm64 and x86_64")
        if any(w.startswith("-fsanitize") for w in words):
            problems.append(f"{name}: instrumented ({[w for w in words if w.startswith('-fsanitize')]})")
        arc = "-fobjc-arc" in words
        if source.endswith(".mm") and not arc:
            problems.append(f"{name}: Objective-C++ without -fobjc-arc")
        if not source.endswith(".mm") and arc:
            problems.append(f"{name}: -fobjc-arc on a file that is not Objective-C++")

    compiled = {pathlib.Path(s).resolve() for s in flags}
    for mm in sorted((root / "platform" / "cocoa").glob("*.mm")):
        if mm.resolve() not in compiled:
            problems.append(f"{mm.name}: not in platform/cocoa/sources.cmake, so never built")

    def minimum_system(build):
        plist = build / "UninstallKellix.app" / "Contents" / "Info.plist"
        return plistlib.loads(plist.read_bytes()).get("LSMinimumSystemVersion")

    if minimum_system(work / "release") != "11.0":
        problems.append(f"Info.plist states {minimum_system(work / 'release')}, not 11.0")

    # A later target chosen at configure time reaches both places.
    later = configure(root, work / "later", RELEASE + ["-DCMAKE_OSX_DEPLOYMENT_TARGET=12.0"])
    if later.returncode != 0:
        problems.append("a deployment target of 12.0 does not configure")
    else:
        later_flags = compile_flags(work / "later" / "build.ninja")
        if not later_flags or any("-mmacosx-version-min=12.0" not in w for w in later_flags.values()):
            problems.append("a deployment target of 12.0 does not reach every compile command")
        if minimum_system(work / "later") != "12.0":
            problems.append("a deployment target of 12.0 does not reach Info.plist")

    low = configure(root, work / "too_old", RELEASE + ["-DCMAKE_OSX_DEPLOYMENT_TARGET=10.15"])
    if low.returncode == 0 or "needs 11.0 or later" not in low.stderr:
        problems.append("a deployment target of 10.15 was accepted")

    # The SDK must be the macOS 14 one or later: an older one is refused at
    # configure time, with the reason, and a newer one is taken. Each case is
    # one way a Mac's configure learns which SDK the compiler will use.
    tools = work / "tools"
    tools.mkdir(parents=True, exist_ok=True)
    xcrun = tools / "xcrun"
    xcrun.write_text(XCRUN)
    xcrun.chmod(0o755)
    xcrun_log = work / "xcrun.log"
    with_xcrun = {"PATH": f"{tools}:{os.environ['PATH']}", "XCRUN_LOG": str(xcrun_log)}

    def sdk_case(name, version, sysroot, env, asks_xcrun=False):
        """Configures with the SDK of `version` reached as `sysroot` and `env`
        say; gives the problems."""
        xcrun_log.write_text("")
        # One architecture: CMake 3.25 cannot split an empty sysroot per
        # architecture, and the SDK check does not depend on them.
        run = configure(root, work / "sdk" / name, ["-DCMAKE_OSX_ARCHITECTURES=arm64", "-DUK_TESTS=OFF"],
                        sysroot=sysroot, env=env)
        found = []
        stderr = " ".join(run.stderr.split())
        refused = run.returncode != 0 and "the program needs the macOS 14 SDK" in stderr
        if version is not None and version < (14, 0) and not refused:
            found.append(f"{name}: an SDK of {version} was accepted")
        if (version is None or version >= (14, 0)) and run.returncode != 0:
            found.append(f"{name}: refused: {run.stderr.strip()[-300:]}")
        if asks_xcrun and not xcrun_log.read_text():
            found.append(f"{name}: xcrun was never asked")
        return found

    for version in ((13, 3), (14, 0), (15, 2)):
        text = "%d.%d" % version
        sdk = str(stand_in_sdk(work, f"MacOSX{text}.sdk", text))
        default_sdk = {**with_xcrun, "XCRUN_DEFAULT_SDK": sdk}
        problems += sdk_case(f"CMAKE_OSX_SYSROOT is the {text} SDK's path", version, sdk, {})
        problems += sdk_case(f"CMAKE_OSX_SYSROOT empty, SDKROOT the {text} SDK", version, "",
                             {"SDKROOT": sdk})
        # CMake 4.0 and later: CMAKE_OSX_SYSROOT empty, and the compiler takes
        # xcrun's default SDK.
        problems += sdk_case(f"CMAKE_OSX_SYSROOT empty, xcrun's default the {text} SDK", version,
                             "", default_sdk, asks_xcrun=True)
        problems += sdk_case(f'CMAKE_OSX_SYSROOT "macosx", the {text} SDK', version, "macosx",
                             default_sdk, asks_xcrun=True)
    # An SDK without SDKSettings.json: xcrun's version for it decides, and
    # without one the compiler is left to judge.
    bare = str(stand_in_sdk(work, "MacOSX.sdk", None))
    problems += sdk_case("no SDKSettings.json, xcrun says 13.3", (13, 3), bare,
                         {**with_xcrun, "XCRUN_VERSION": "13.3"}, asks_xcrun=True)
    problems += sdk_case("no SDKSettings.json, xcrun says 15.2", (15, 2), bare,
                         {**with_xcrun, "XCRUN_VERSION": "15.2"}, asks_xcrun=True)
    problems += sdk_case("no SDKSettings.json and no xcrun", None, bare, {})

    for problem in problems:
        print("FAIL:", problem)
    print(f"checked {len(flags)} compile commands")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
