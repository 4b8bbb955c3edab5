# The fault drills of the session files, sourced by scripts/e2e (which sets CLI and WORK): a
# real-time session held up by SIGSTOP, and an hour's session on a disk that fills up. After
# each, every line of its files either passes its checksum or is a bare line end left by a
# refused write, and the exit status and the summary say what happened.
# shellcheck shell=bash

SIM_PATIENT=(--drug propofol --set 8 --weight 70 --height 175 --age 40 --mode plasma --target 4
  --yes --store-interval 1)

# How many lines of checksummed FILE end as a checksummed line does (TAB, checksum byte, CR LF)
# and yet fail their checksum. A fragment that a refused write left, ended by a bare line end,
# carries no checksum and is skipped by every reader.
damaged_lines() {
  od -An -v -tu1 "$1" | awk '
    { for (i = 1; i <= NF; i++) b[n++] = $i }
    END {
      start = 0
      bad = 0
      for (i = 0; i + 1 < n; i++) {
        if (b[i] != 13 || b[i + 1] != 10) {
          continue
        }
        if (i - start >= 2 && b[i - 2] == 9) {
          sum = 9 + 10
          for (j = start; j < i - 2; j++) {
            sum += b[j]
          }
          c = sum % 256
          if (c < 128) {
            c += 128
          }
          if (c != b[i - 1]) {
            bad++
          }
        }
        start = i + 2
        i++
      }
      print bad
    }'
}

# The session is stopped for 20 s of wall time 15 s into a real-time run.
drill_stall() {
  local dir=$WORK/drill-stall
  mkdir -p "$dir"
  "$CLI" simulate --real-time "${SIM_PATIENT[@]}" --duration 60 --settings "$dir/peloran.ini" \
    --out "$dir" --name case >"$dir/out" 2>"$dir/err" &
  local pid=$!
  sleep 15
  kill -STOP "$pid"
  sleep 20
  kill -CONT "$pid"
  wait "$pid"
  echo "exit $?" >"$dir/result"
}

check_stall() {
  local dir=$WORK/drill-stall
  if ! grep -q '^exit 0$' "$dir/result"; then
    echo "FAILED drill-stall: $(cat "$dir/result"); $(tail -3 "$dir/err")"
    return 1
  fi
  if ! grep -q '^Control steps late (the session was held up): ' "$dir/out" ||
    ! grep -q 'Infusion step late by ' "$dir/case.err"; then
    echo "FAILED drill-stall: neither the summary nor the error file tells of the stall"
    return 1
  fi
  if [ "$(damaged_lines "$dir/case.plr")" != 0 ]; then
    echo "FAILED drill-stall: data lines fail their checksum"
    return 1
  fi
  echo "passed drill-stall: $(grep -o 'Infusion step late by [0-9]* s' "$dir/case.err" | head -1)"
}

# An hour's session on a 64 kB tmpfs (needs root to mount; skipped otherwise).
drill_full_disk() {
  local dir=$WORK/drill-full-disk
  mkdir -p "$dir/disk"
  if [ "$(id -u)" != 0 ] || ! mount -t tmpfs -o size=64k tmpfs "$dir/disk" 2>/dev/null; then
    echo "skipped" >"$dir/result"
    return
  fi
  "$CLI" simulate "${SIM_PATIENT[@]}" --duration 3600 --settings "$dir/peloran.ini" \
    --out "$dir/disk" --name case >"$dir/out" 2>"$dir/err"
  echo "exit $?" >"$dir/result"
  cp "$dir/disk/case.plr" "$dir/case.plr"
  umount "$dir/disk"
}

check_full_disk() {
  local dir=$WORK/drill-full-disk
  if grep -q '^skipped$' "$dir/result"; then
    echo "passed drill-full-disk: skipped (no tmpfs could be mounted)"
    return 0
  fi
  if ! grep -q '^exit 1$' "$dir/result"; then
    echo "FAILED drill-full-disk: $(cat "$dir/result") (a run that lost lines must fail)"
    return 1
  fi
  local said
  # The prompt line's words; the error file's copy of them (with its time) comes on stderr at
  # the end when the error file shares the full disk.
  said=$(grep -c 'Session data file cannot be written.*goes on\.$' "$dir/err")
  if [ "$said" != 1 ] || ! grep -q '^Data lines lost (the disk refused them): ' "$dir/out"; then
    echo "FAILED drill-full-disk: the loss was said $said times on stderr, or not in the summary"
    return 1
  fi
  if [ "$(damaged_lines "$dir/case.plr")" != 0 ]; then
    echo "FAILED drill-full-disk: data lines fail their checksum"
    return 1
  fi
  echo "passed drill-full-disk: $(grep '^Data lines lost' "$dir/out")"
}

run_file_drills() {
  drill_stall &
  drill_full_disk &
  wait
}

check_file_drills() {
  local failed=0
  check_stall || failed=1
  check_full_disk || failed=1
  return $failed
}
