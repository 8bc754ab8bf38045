"""Every hdiutil call of the Mac scripts (scripts/package-macos and the trash
tests' tests/trash/scratch_volume.sh) goes through scripts/hdiutil-retry,
which tries a failed call again, 3 seconds apart, up to 5 times, and after the
last failure names the call and hdiutil's message.

Runs here with a stand-in hdiutil on PATH that answers "Resource busy" a set
number of times per verb before it succeeds, a stand-in sleep that records
its pause and returns at once, and for package-macos stand-ins for the other
Mac tools (uname says Darwin; codesign succeeds; ditto copies).

Usage: hdiutil_retry.py SOURCE_ROOT
"""

import os
import pathlib
import stat
import subprocess
import sys
import tempfile

HDIUTIL = r"""#!/usr/bin/env bash
# Fails the first $FAIL_<verb> calls of each verb with "Resource busy".
verb=$1
echo "hdiutil $*" >>"$STAND_IN_LOG"
count_file=$STAND_IN_STATE/$verb
count=$(($(cat "$count_file" 2>/dev/null || echo 0) + 1))
echo "$count" >"$count_file"
fails_name=FAIL_$verb
if ((count <= ${!fails_name:-0})); then
  echo "hdiutil: $verb failed - Resource busy" >&2
  exit 1
fi
[[ $verb != create ]] || echo "created: ${*: -1}"
"""

SLEEP = """#!/usr/bin/env bash
echo "sleep $*" >>"$STAND_IN_LOG"
"""

# Only what package-macos calls besides hdiutil.
OTHER_TOOLS = {
    "uname": "#!/usr/bin/env bash\necho Darwin\n",
    "codesign": "#!/usr/bin/env bash\nexit 0\n",
    "ditto": '#!/usr/bin/env bash\ncp -R "$1" "$2"\n',
}


def write_tool(folder, name, text):
    path = folder / name
    path.write_text(text)
    path.chmod(path.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


class StandIns:
    """A folder of stand-in tools and the log of what they were asked."""

    def __init__(self, work):
        self.work = work
        self.tools = work / "tools"
        self.state = work / "state"
        self.log = work / "log"
        for folder in (self.tools, self.state):
            folder.mkdir()
        write_tool(self.tools, "hdiutil", HDIUTIL)
        write_tool(self.tools, "sleep", SLEEP)
        for name, text in OTHER_TOOLS.items():
            write_tool(self.tools, name, text)

    def run(self, command, fails, cwd=None):
        for count in self.state.iterdir():
            count.unlink()
        self.log.write_text("")
        env = dict(os.environ, PATH=f"{self.tools}:{os.environ['PATH']}",
                   STAND_IN_LOG=str(self.log), STAND_IN_STATE=str(self.state))
        env.update({f"FAIL_{verb}": str(count) for verb, count in fails.items()})
        result = subprocess.run(command, env=env, cwd=cwd or self.work, capture_output=True,
                                text=True, stdin=subprocess.DEVNULL, timeout=120)
        return result, self.log.read_text().splitlines()


def calls(log):
    """The hdiutil verbs and pauses, in order: ["create", "sleep 3", ...]."""
    return [line.split()[1] if line.startswith("hdiutil ") else line for line in log]


def tries(verb, failures):
    """What a verb that fails `failures` times before it succeeds asks for."""
    return [verb, "sleep 3"] * failures + [verb]


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    retry = str(root / "scripts" / "hdiutil-retry")
    scratch = str(root / "tests" / "trash" / "scratch_volume.sh")
    package = str(root / "scripts" / "package-macos")
    problems = []

    def check(name, result, log, status_ok, expected_calls, message=None):
        got = calls(log)
        if (result.returncode == 0) != status_ok:
            problems.append(f"{name}: status {result.returncode}\n{result.stderr}")
        if got != expected_calls:
            problems.append(f"{name}: calls {got}, expected {expected_calls}")
        if message:
            last = result.stderr.strip().splitlines()
            if not any(all(part in line for part in message) for line in last):
                problems.append(f"{name}: no line naming {message} in:\n{result.stderr}")

    with tempfile.TemporaryDirectory() as temporary:
        stand_ins = StandIns(pathlib.Path(temporary))

        # The retry itself: busy a few times and then through, or busy to the end.
        for verb in ("create", "attach", "detach"):
            for failures in (0, 1, 4):
                result, log = stand_ins.run([retry, verb, "-quiet", "/tmp/x"], {verb: failures})
                check(f"{verb} busy {failures} times", result, log, True, tries(verb, failures))
            result, log = stand_ins.run([retry, verb, "-quiet", "/tmp/x"], {verb: 5})
            check(f"{verb} busy every time", result, log, False, tries(verb, 4),
                  [f"hdiutil {verb} failed 5 times", "Resource busy"])
        result, _ = stand_ins.run([retry, "create", "x"], {"create": 1})
        if "created: x" not in result.stdout:
            problems.append(f"hdiutil's own output does not pass through: {result.stdout!r}")

        # The scratch volume: its create and attach, then its detach of a volume
        # that mount lists.
        image = str(stand_ins.work / "scratch.dmg")
        volume = str(stand_ins.work / "volume")
        result, log = stand_ins.run(["bash", scratch, "attach", image, volume],
                                    {"create": 2, "attach": 3})
        check("scratch volume attach, busy", result, log, True,
              tries("create", 2) + tries("attach", 3))
        result, log = stand_ins.run(["bash", scratch, "attach", image, volume], {"attach": 9})
        check("scratch volume attach, busy to the end", result, log, False,
              tries("create", 0) + tries("attach", 4), ["hdiutil attach failed", "Resource busy"])
        write_tool(stand_ins.tools, "mount",
                   f'#!/usr/bin/env bash\necho "/dev/disk9s1 on {volume} (apfs, local, nobrowse)"\n')
        result, log = stand_ins.run(["bash", scratch, "detach", image, volume], {"detach": 2})
        check("scratch volume detach, busy", result, log, True, tries("detach", 2))
        (stand_ins.tools / "mount").unlink()

        # The packaging: an ad hoc image of a stand-in app. The last detach is
        # the clean-up's single last try.
        app = stand_ins.work / "UninstallKellix.app"
        (app / "Contents").mkdir(parents=True)
        dmg = str(stand_ins.work / "out.dmg")
        command = [package, "--app", str(app), "--out", dmg]
        result, log = stand_ins.run(command, {"create": 3, "attach": 1, "detach": 2})
        check("package-macos, busy", result, log, True,
              tries("create", 3) + tries("attach", 1) + tries("detach", 2) + ["detach"])
        result, log = stand_ins.run(command, {"create": 9})
        check("package-macos, create busy to the end", result, log, False,
              tries("create", 4) + ["detach"], ["hdiutil create failed 5 times", "Resource busy"])

    for problem in problems:
        print("FAIL:", problem)
    print(f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
