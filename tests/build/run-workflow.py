#!/usr/bin/env python3
"""Runs the workflow written in a document's ```yaml block, step by step, the
way the CI runs it: each step's `run` with bash -e -o pipefail in the job's
folder, with the step's env, `${{ secrets.X }}`, `${{ vars.X }}` and
`${{ github.X }}` replaced by the values given.

  run-workflow.py <document.md> <job folder> <values.json> <output folder> [--skip STEP]...

values.json: {"secrets": {...}, "vars": {...}, "github": {...}}. A step
named with --skip is not run (its `run` is written out all the same). Each
step's output goes to <output folder>/<n>.out; a step with `uses` has its
`with` written to <n>.with.json. Prints one line per step; exits 1 when a
step fails or the document holds no workflow."""

import json
import os
import re
import subprocess
import sys

import yaml


def main():
    args = sys.argv[1:]
    skip = []
    while "--skip" in args:
        at = args.index("--skip")
        skip.append(args[at + 1])
        del args[at:at + 2]
    if len(args) != 4:
        sys.exit(__doc__)
    document, job, values_file, out = args
    text = open(document, encoding="utf-8").read()
    blocks = re.findall(r"^```yaml\n(.*?)^```", text, re.S | re.M)
    if len(blocks) != 1:
        sys.exit("%s holds %d yaml blocks, not one workflow" % (document, len(blocks)))
    workflow = yaml.safe_load(blocks[0])
    values = json.load(open(values_file, encoding="utf-8"))

    def expand(value):
        def one(match):
            kind, name = match.group(1), match.group(2)
            if name not in values.get(kind, {}):
                sys.exit("the workflow uses ${{ %s.%s }}, which the test gives no value" % (kind, name))
            return values[kind][name]
        return re.sub(r"\$\{\{\s*(secrets|vars|github)\.([A-Za-z0-9_]+)\s*\}\}", one, str(value))

    jobs = list(workflow["jobs"].values())
    if len(jobs) != 1:
        sys.exit("the workflow has %d jobs, not one" % len(jobs))
    os.makedirs(out, exist_ok=True)
    for number, step in enumerate(jobs[0]["steps"], 1):
        name = step.get("name", step.get("uses", "step %d" % number))
        if "uses" in step:
            with open(os.path.join(out, "%d.with.json" % number), "w") as f:
                json.dump({"uses": step["uses"], "with": step.get("with", {})}, f)
            print("step %d: %s (the test's own)" % (number, name))
            continue
        with open(os.path.join(out, "%d.run" % number), "w") as f:
            f.write(step["run"])
        if name in skip:
            print("step %d: %s (not run)" % (number, name))
            continue
        env = dict(os.environ)
        for key, value in (step.get("env") or {}).items():
            env[key] = expand(value)
        with open(os.path.join(out, "%d.out" % number), "wb") as output:
            done = subprocess.run(["bash", "--noprofile", "--norc", "-e", "-o", "pipefail", "-c", step["run"]],
                                  cwd=job, env=env, stdin=subprocess.DEVNULL, stdout=output,
                                  stderr=subprocess.STDOUT)
        print("step %d: %s: exit status %d" % (number, name, done.returncode))
        if done.returncode != 0:
            sys.exit(1)


if __name__ == "__main__":
    main()
