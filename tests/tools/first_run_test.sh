#!/usr/bin/env bash
# The first run as a newcomer meets it, on a copy of the entry script and the
# README with stand-ins for the package manager and the build tools: "./x run"
# builds only the game and the data builder, a package manager busy elsewhere
# is waited for, and the README's second profile lies outside the checkout.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir -p "$work/repo" "$work/bin"
cp "$source_dir/x" "$work/repo/x"
log=$work/calls.log

# Every package is reported missing, so that the install runs.
cat >"$work/bin/dpkg" <<'EOF'
#!/bin/sh
exit 1
EOF
cat >"$work/bin/sudo" <<'EOF'
#!/bin/sh
exec "$@"
EOF
# The first two runs find apt's lock held by another run.
cat >"$work/bin/apt-get" <<EOF
#!/bin/sh
n=\$(cat "$work/apt-runs" 2>/dev/null || echo 0)
echo \$((n + 1)) >"$work/apt-runs"
if [ "\$n" -lt "\${APT_BUSY_RUNS:-2}" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt)" >&2
  exit 100
fi
echo "apt-get \$*" >>"$log"
EOF
cat >"$work/bin/sleep" <<'EOF'
#!/bin/sh
exit 0
EOF
# cmake: configuring makes the build folder; building records its targets.
cat >"$work/bin/cmake" <<EOF
#!/bin/sh
if [ "\$1" = "-S" ]; then
  mkdir -p "\$4"
  : >"\$4/build.ninja"
  exit 0
fi
echo "cmake \$*" >>"$log"
mkdir -p build/release
printf '#!/bin/sh\necho "data \$*" >>"$log"\n' >build/release/build_demo_data
printf '#!/bin/sh\necho "game started in \$(basename "\$(pwd)")" >>"$log"\n' >build/release/vusle
chmod +x build/release/build_demo_data build/release/vusle
EOF
chmod +x "$work/bin/"*

cd "$work/repo"
out=$(PATH="$work/bin:$PATH" JOBS=2 ./x run 2>&1) || fail "./x run failed: $out"

grep -q "cmake --build build/release -j 2 --target vusle build_demo_data$" "$log" ||
  fail "./x run built more than the game and the data builder: $(cat "$log")"
grep -q "^data $work/repo/data_src $work/repo/run$" "$log" || fail "the demo data was not built: $(cat "$log")"
grep -q "^game started in run$" "$log" || fail "the game was not started in run/: $(cat "$log")"
grep -q "apt-get install" "$log" || fail "the missing packages were not installed: $(cat "$log")"
echo "$out" | grep -q "waiting for it" || fail "no word about the busy package manager: $out"
[ "$(grep -c "waiting for it" <<<"$out")" -eq 1 ] || fail "the wait was announced more than once: $out"

# A lock that is never released: a bounded wait that names the cause.
rm -f "$work/apt-runs" "$log"
rc=0
out=$(PATH="$work/bin:$PATH" APT_BUSY_RUNS=1000 APT_LOCK_WAIT=20 ./x build 2>&1) || rc=$?
[ "$rc" -ne 0 ] || fail "./x build went on without the packages"
[ "$(cat "$work/apt-runs")" -eq 5 ] || fail "expected 5 tries in 20 s, saw $(cat "$work/apt-runs")"
echo "$out" | grep -q "still busy after 20s" || fail "the give-up names no cause: $out"
[ ! -f "$log" ] || ! grep -q "^cmake --build" "$log" || fail "built without the packages"

# "./x build" builds everything (the tests and benchmarks too).
rm -f "$work/apt-runs" "$log"
PATH="$work/bin:$PATH" APT_BUSY_RUNS=0 JOBS=2 ./x build >/dev/null 2>&1 || fail "./x build failed"
grep -q "cmake --build build/release -j 2$" "$log" || fail "./x build did not build everything: $(cat "$log")"

# The README's second profile, made as it shows, lies beside the checkout
# and runs on the checkout's data.
cp "$source_dir/README.md" "$work/repo/README.md"
mkdir -p run/data
awk '/second profile on the built data/ { inside = 1; next }
     inside && /^    / { print substr($0, 5); next }
     inside && NF { exit }' README.md >"$work/profile.sh"
[ -s "$work/profile.sh" ] || fail "no profile commands found in the README"
rm -f "$log"
(cd "$work/repo" && bash -e "$work/profile.sh") || fail "the README's profile commands failed: $(cat "$work/profile.sh")"
[ -d "$work/profile2" ] || fail "the second profile is not beside the checkout: $(cat "$work/profile.sh")"
[ "$(readlink -f "$work/profile2/data")" = "$work/repo/run/data" ] || fail "the second profile does not use the built data"
grep -q "^game started in profile2$" "$log" || fail "the game was not started in the second profile: $(cat "$log")"
[ -z "$(find "$work/repo" -name 'profile*' -print -quit)" ] || fail "a profile was made inside the checkout"
echo "first run: ok"
