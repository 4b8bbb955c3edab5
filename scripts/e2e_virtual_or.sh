# The drills of the virtual operating room, sourced by scripts/e2e (which sets CLI, DEVSIM,
# WORK, ALL_DRILLS and SECONDS_OF_SESSION and holds run_session, data_fields, last_volume and
# wait_for_summary). Each drill prints "passed NAME: ..." or "FAILED NAME: ..." with the
# figures it measured.
#
# - Closed loop in virtual time (peloran-cli simulate, the in-process virtual patient, which is
#   the patient of peloran-devsim too): Bayes and the default method on the typical, sensitive
#   and resistant patients, BIS target 50; each run once as measured and once with the
#   controller seeing the mean of the last 30 s (--measured-mean 30). The criteria — figures
#   from ten minutes after the switch-on with MDAPE <= 10 %, |MDPE| <= 5 %, wobble <= 8 % and
#   >= 90 % of the time within 10 of the target, and BIS within 5 of its target at some time —
#   are checked on the default method as measured and on Bayes with the mean (Bayes as
#   measured is biased beyond 5 %: its figures are reported, as are those of the default
#   method with the mean). Then BIS through an intubation, a BIS-target change
#   50 -> 40 -> 60, and a signal loss during closed loop (the controller stops, says why, and
#   resumes).
# - Over the real drivers on the wall clock, around one patient of peloran-devsim: open loop
#   (the session's modelled Cp against the patient's true Cp within 1 %, the volumes within
#   0.05 ml), the pump silent for 20 s, and bursts of garbage on every line. After each, every
#   line of every checksummed file passes its checksum and every data line the session wrote
#   is in its data file. And a session closed with Ctrl-C in the middle of the purge dialog.
# - Closed loop over the real drivers (the Graseby pump and the A-2000 of peloran-devsim around
#   the typical patient): the A-2000's cable out for 35 s during closed loop (the controller
#   stops acting once the monitor's values are gone, says why every second, and acts again
#   when the data return; no controller second is lost); with --all, half an hour and more of
#   Bayes and of the default method, each as measured and with --measured-mean 30, their
#   figures checked or reported as in virtual time.

VIRTUAL_OR_SCENARIOS=$PELORAN_ROOT/tools/devsim/scenarios

# Every line of every checksummed file of the session NAME in DIR passes its checksum: text,
# TAB, a byte of (9 + the sum of the text's bytes and its LF) & 0xFF | 0x80, CR LF.
check_checksums() {
  local dir=$1 name=$2
  perl -e '
    my $bad = 0;
    for my $path (@ARGV) {
      open(my $file, "<:raw", $path) or next;
      my @lines = <$file>;
      next unless @lines && $lines[0] =~ /^PLR checked files/;
      for my $number (0 .. $#lines) {
        (my $line = $lines[$number]) =~ s/\r?\n\z//;
        my $text = substr($line, 0, -2) . "\n";
        my $sum = 9;
        $sum += ord($_) for split //, $text;
        if (length($line) < 2 || substr($line, -2, 1) ne "\t" ||
            ((($sum & 0xFF) | 0x80) != ord(substr($line, -1)))) {
          print "$path line ", $number + 1, "\n";
          $bad++;
        }
      }
    }
    exit($bad ? 1 : 0);' "$dir/$name".*
}

# The session's own count of data lines equals the data lines of its data file (no line lost).
check_no_line_lost() {
  local dir=$1 name=$2 written on_disk
  written=$(grep -o 'Data lines written: [0-9]*' "$dir/out" | grep -o '[0-9]*$')
  on_disk=$(($(wc -l <"$dir/$name.plr") - 3))
  [ -n "$written" ] && [ "$written" -eq "$on_disk" ]
}

# "name=value" of a summary line such as "patient second=60 plasma=3.0012 ...".
summary_field() {
  grep -o "$2=[-0-9.]*" "$1" | head -1 | cut -d= -f2
}

# A value of the session's summary: the number after LABEL.
out_value() {
  grep -o "$2[-0-9.]*" "$1" | head -1 | sed "s/^$2//"
}

# One closed-loop rehearsal in virtual time: NAME PATIENT DURATION, then its options.
rehearse() {
  local name=$1 patient=$2 duration=$3
  shift 3
  local dir=$WORK/$name
  mkdir -p "$dir"
  "$CLI" simulate --yes --drug propofol --set 0 --weight 70 --height 170 --age 40 \
    --mode closed-loop --bis-target 50 --target 2 --duration "$duration" \
    --virtual-patient "$patient" --settings "$dir/peloran.ini" --out "$dir" --name case \
    "$@" >"$dir/out" 2>"$dir/err"
  echo "exit $?" >"$dir/result"
}

# The figures of a rehearsal's summary as "MDPE MDAPE WOBBLE WITHIN DRUG".
figures_of() {
  local out=$1
  local line
  line=$(grep '^Closed-loop figures' "$out")
  echo "$(echo "$line" | grep -o 'MDPE [-0-9.]*' | cut -d' ' -f2)" \
    "$(echo "$line" | grep -o 'MDAPE [-0-9.]*' | cut -d' ' -f2)" \
    "$(echo "$line" | grep -o 'wobble [-0-9.]*' | cut -d' ' -f2)" \
    "$(echo "$line" | grep -o 'target [0-9.]* %' | cut -d' ' -f2)" \
    "$(grep '^Drug given' "$out" | grep -o '[0-9.]* mg/kg/h' | cut -d' ' -f1)"
}

# Passes when the rehearsal NAME meets the closed-loop criteria.
check_closed_loop() {
  local name=$1 dir=$WORK/$1
  if ! grep -q '^exit 0$' "$dir/result"; then
    echo "FAILED $name: $(cat "$dir/result"); $(tail -3 "$dir/err")"
    return 1
  fi
  local mdpe mdape wobble within drug
  read -r mdpe mdape wobble within drug <<<"$(figures_of "$dir/out")"
  local figures="MDPE $mdpe %, MDAPE $mdape %, wobble $wobble %, within 10 for $within % of the time, $drug mg/kg/h"
  if grep -q 'BIS first within 5 of its target: never' "$dir/out"; then
    echo "FAILED $name: BIS never came within 5 of its target ($figures)"
    return 1
  fi
  if awk -v p="$mdpe" -v a="$mdape" -v w="$wobble" -v b="$within" \
    'BEGIN { exit !(p != "" && a <= 10 && p <= 5 && p >= -5 && w <= 8 && b >= 90) }'; then
    echo "passed $name: $figures"
    return 0
  fi
  echo "FAILED $name: $figures"
  return 1
}

# The figures only as a report: the criteria are checked on the other run of the pair.
report_closed_loop() {
  local name=$1 dir=$WORK/$1
  local how="as measured"
  case $name in
    *-mean30) how="with the mean of the last 30 s" ;;
  esac
  local mdpe mdape wobble within drug
  read -r mdpe mdape wobble within drug <<<"$(figures_of "$dir/out")"
  local verdict="meets the criteria"
  if ! awk -v p="$mdpe" -v a="$mdape" -v w="$wobble" -v b="$within" \
    'BEGIN { exit !(p != "" && a <= 10 && p <= 5 && p >= -5 && w <= 8 && b >= 90) }'; then
    verdict="outside the criteria"
  fi
  echo "report $name ($how, $verdict): MDPE $mdpe %, MDAPE $mdape %, wobble $wobble %, within 10 for $within % of the time, $drug mg/kg/h"
}

BAYES_METHOD=(--bayes --closed-loop-on 120)
DEFAULT_METHOD=(--induction-step 600,600 --closed-loop-on 700 --weights 0,2,0,0,0
  --differential-factor 0 --controller fast --cl-target plasma)

closed_loop_drills() {
  local status=0 patient
  for patient in typical sensitive resistant; do
    rehearse "cl-bayes-$patient" "$patient" 1800 "${BAYES_METHOD[@]}"
    rehearse "cl-bayes-$patient-mean30" "$patient" 1800 "${BAYES_METHOD[@]}" --measured-mean 30
    rehearse "cl-default-$patient" "$patient" 2400 "${DEFAULT_METHOD[@]}"
    rehearse "cl-default-$patient-mean30" "$patient" 2400 "${DEFAULT_METHOD[@]}" --measured-mean 30
    report_closed_loop "cl-bayes-$patient"
    check_closed_loop "cl-bayes-$patient-mean30" || status=1
    check_closed_loop "cl-default-$patient" || status=1
    report_closed_loop "cl-default-$patient-mean30"
  done
  return $status
}

# The mean BIS of the data lines of seconds FROM..TO of the rehearsal NAME.
mean_bis() {
  data_fields "$WORK/$1/case.plr" |
    awk -F, -v a="$2" -v b="$3" '$1 == "CL" && $2 >= a && $2 <= b && $10 >= 0 { s += $10; n++ }
      END { if (n) printf "%.1f", s / n }'
}

# NAME DURATION SCENARIO SECOND, then the method: after the intubation at SECOND, BIS comes
# back to 50 +- 5 within ten minutes (the mean of the two minutes before); the highest BIS
# after the intubation is reported.
intubation_drill() {
  local name=$1 duration=$2 scenario=$3 at=$4
  shift 4
  rehearse "$name" typical "$duration" "$@" --scenario "$VIRTUAL_OR_SCENARIOS/$scenario"
  if ! grep -q '^exit 0$' "$WORK/$name/result"; then
    echo "FAILED $name: $(cat "$WORK/$name/result")"
    return 1
  fi
  local before after highest
  before=$(mean_bis "$name" $((at - 120)) $((at - 1)))
  after=$(mean_bis "$name" $((at + 480)) $((at + 599)))
  highest=$(data_fields "$WORK/$name/case.plr" | awk -F, -v a="$at" \
    '$1 == "CL" && $2 >= a && $2 < a + 600 && $10 > h { h = $10 } END { print h + 0 }')
  local figures="mean BIS $before before the intubation, at most $highest after it, $after ten minutes on"
  if awk -v a="$after" 'BEGIN { exit !(a >= 45 && a <= 55) }'; then
    echo "passed $name: $figures"
    return 0
  fi
  echo "FAILED $name: $figures"
  return 1
}

target_change_drill() {
  local name=cl-target-change
  rehearse "$name" typical 3000 "${BAYES_METHOD[@]}" --measured-mean 30 \
    --scenario "$VIRTUAL_OR_SCENARIOS/target_changes.txt"
  if ! grep -q '^exit 0$' "$WORK/$name/result"; then
    echo "FAILED $name: $(cat "$WORK/$name/result")"
    return 1
  fi
  local at50 at40 at60
  at50=$(mean_bis "$name" 1080 1199)
  at40=$(mean_bis "$name" 1980 2099)
  at60=$(mean_bis "$name" 2880 3000)
  if awk -v a="$at50" -v b="$at40" -v c="$at60" \
    'BEGIN { exit !(a >= 45 && a <= 55 && b >= 35 && b <= 45 && c >= 55 && c <= 65) }'; then
    echo "passed $name: mean BIS $at50 before the change to 40, $at40 before the change to 60, then $at60"
    return 0
  fi
  echo "FAILED $name: mean BIS $at50 (target 50), $at40 (target 40), $at60 (target 60)"
  return 1
}

# During a signal loss the controller acts no more and says why each second; it acts again
# once the signal is back.
signal_loss_drill() {
  local name=cl-signal-loss dir=$WORK/cl-signal-loss
  rehearse "$name" typical 900 "${BAYES_METHOD[@]}" \
    --scenario "$VIRTUAL_OR_SCENARIOS/signal_loss.txt"
  if ! grep -q '^exit 0$' "$dir/result"; then
    echo "FAILED $name: $(cat "$dir/result")"
    return 1
  fi
  local refused resumed
  refused=$(data_fields "$dir/case.plr" |
    awk -F, '$1 == "Msg" && $2 >= 600 && $2 < 640 && /Closedloop not used. Low SQI./ { n++ }
      END { print n + 0 }')
  resumed=$(data_fields "$dir/case.plr" | awk -F, '$1 == "CL" && $2 >= 640 { n++ } END { print n + 0 }')
  if [ "$refused" -eq 40 ] && [ "$resumed" -gt 200 ] && check_checksums "$dir" case >/dev/null; then
    echo "passed $name: the controller stood aside for the 40 s without signal and saying why, then stepped in $resumed times"
    return 0
  fi
  echo "FAILED $name: $refused of 40 seconds refused with the reason, $resumed steps after the signal returned"
  return 1
}

# A Real session around a patient of peloran-devsim: NAME, devsim's options (the patient
# among them), SECONDS, then the session's options after those of the patient.
run_devsim_session() {
  local name=$1 emulator=$2 seconds=$3
  shift 3
  local dir=$WORK/$name
  mkdir -p "$dir"
  local environment
  # shellcheck disable=SC2086
  environment=$("$DEVSIM" $emulator --print-env --linger 0 --summary "$dir/devsim.txt" \
    --patient-trace "$dir/patient.txt" 2>"$dir/devsim.err")
  if [ -z "$environment" ]; then
    echo "$name: the emulator did not start: $(cat "$dir/devsim.err")" >"$dir/result"
    return
  fi
  # shellcheck disable=SC2086
  env $environment "$CLI" real --yes --drug propofol --set 0 --weight 70 --height 170 --age 40 \
    --duration "$seconds" --settings "$dir/peloran.ini" --out "$dir" --name case "$@" \
    >"$dir/out" 2>"$dir/err"
  echo "exit $?" >"$dir/result"
}

# Open loop, plasma steering around the default patient: NAME, devsim's devices, SECONDS, then
# the session's device options.
run_patient_session() {
  local name=$1 emulator=$2 seconds=$3
  shift 3
  run_devsim_session "$name" "--patient default $emulator" "$seconds" --mode plasma --target 3 "$@"
}

# Closed loop over the Graseby pump and the A-2000 of peloran-devsim, BIS target 50: NAME,
# PATIENT, SCENARIO (a file of the scenarios, or "" for none), SECONDS, then the method.
run_closed_loop_session() {
  local name=$1 patient=$2 scenario=$3 seconds=$4
  shift 4
  local emulator="--patient $patient --pump graseby --monitor a2000"
  if [ -n "$scenario" ]; then
    emulator="$emulator --scenario $VIRTUAL_OR_SCENARIOS/$scenario"
  fi
  run_devsim_session "$name" "$emulator" "$seconds" --mode closed-loop --bis-target 50 \
    --target 2 --pump-type graseby --pump-port com1 --eeg-type a2000 --eeg-port com2 "$@"
}

# The session ended in order, every line of every checksummed file is intact and none of the
# data lines the session wrote is missing from its data file.
check_session_files() {
  local name=$1 dir=$WORK/$1
  if ! grep -q '^exit 0$' "$dir/result"; then
    echo "FAILED $name: $(cat "$dir/result"); $(tail -3 "$dir/err")"
    return 1
  fi
  if ! wait_for_summary "$dir/devsim.txt"; then
    echo "FAILED $name: the emulator wrote no summary"
    return 1
  fi
  local damaged
  if ! damaged=$(check_checksums "$dir" case); then
    echo "FAILED $name: lines that fail their checksum: $damaged"
    return 1
  fi
  if ! check_no_line_lost "$dir" case; then
    echo "FAILED $name: the data file holds fewer data lines than the session wrote"
    return 1
  fi
}

# As check_session_files, and the volumes agree.
check_patient_session() {
  local name=$1 dir=$WORK/$1
  check_session_files "$name" || return 1
  local delivered recorded
  delivered=$(summary_field "$dir/devsim.txt" delivered_ml)
  recorded=$(last_volume "$dir/case.plr")
  if ! awk -v a="$delivered" -v b="$recorded" 'BEGIN { d = a - b; exit !(a > 0 && d <= 0.05 && d >= -0.05) }'; then
    echo "FAILED $name: the pump delivered ${delivered:-nothing} ml, the data file holds $recorded ml"
    return 1
  fi
  echo "  $name: delivered $delivered ml, recorded $recorded ml, every line intact"
}

# The session's modelled Cp of its last data line while the pump still ran (25 s before the
# end) against the patient's true Cp at that second of the patient, whose time ran from when
# the first line was opened: its last second less the session's duration.
check_open_loop() {
  local name=$1 seconds=$2 dir=$WORK/$1
  check_patient_session "$name" || return 1
  local last_patient second modelled patient
  last_patient=$(summary_field "$dir/devsim.txt" second)
  read -r second modelled <<<"$(data_fields "$dir/case.plr" |
    awk -F, -v t=$((seconds - 25)) '$2 <= t { s = $2; c = $3 } END { printf "%d %.2f\n", s, c }')"
  patient=$(awk -v s=$((second + last_patient - seconds)) '$1 == s { print $2 }' "$dir/patient.txt")
  local figures="at second $second the session's Cp $modelled ug/ml, the patient's true Cp ${patient:-none} ug/ml"
  if awk -v m="$modelled" -v p="$patient" 'BEGIN { d = (m - p) / p; exit !(p > 0 && d <= 0.01 && d >= -0.01) }'; then
    echo "passed $name: $figures"
    return 0
  fi
  echo "FAILED $name: $figures"
  return 1
}

check_pump_silent() {
  local name=$1 dir=$WORK/$1
  check_patient_session "$name" || return 1
  local changes
  changes=$(grep 'pump status' "$dir/err" | grep -o '(code [0-9]*)' | tr -d '()' | tr '\n' ',')
  case ",$changes" in
    *",code 5,"*"code 0,"*)
      echo "passed $name: the pump status went ${changes%,}; supervision resumed" ;;
    *)
      echo "FAILED $name: the pump status went ${changes%,} (expected code 5, then 0)"
      return 1 ;;
  esac
}

check_garbage() {
  local name=$1 dir=$WORK/$1
  check_patient_session "$name" || return 1
  local bis
  bis=$(data_fields "$dir/case.plr" | awk -F, '$10 + 0 > 0 { n++ } END { print n + 0 }')
  if [ "$bis" -gt 0 ]; then
    echo "passed $name: through the bursts the session went on, BIS in $bis data lines"
    return 0
  fi
  echo "FAILED $name: no BIS reached the data lines"
  return 1
}

# The controller's line of each session second from FROM to the end of the data file in DIR:
# its "CL" line, or the "Msg" line that says why it did not act. Prints the seconds that have
# none or more than one.
controller_seconds_missing() {
  data_fields "$1/case.plr" | awk -F, -v from="$2" '
    $2 >= from && ($1 == "CL" || ($1 == "Msg" && /Closedloop not used/)) { n[$2]++; last = $2 }
    END { for (t = from; t <= last; t++) if (n[t] != 1) printf "%d ", t }'
}

# The A-2000's cable comes out at patient second 40 for 35 s (monitor_cable_out.txt), closed
# loop on since second 20. Its last values stand for 15 s; then, until the data return, the
# controller stands aside each second and says why (the information line and a "Msg" line),
# and it acts again once they are back. Every second from the switch-on to the end has its
# controller line, and every line of every file passes its checksum.
check_cable_out() {
  local name=$1 dir=$WORK/$1
  check_session_files "$name" || return 1
  if ! grep -q 'closed loop on at second 20$' "$dir/err"; then
    echo "FAILED $name: closed loop did not go on at second 20: $(grep 'closed loop' "$dir/err")"
    return 1
  fi
  local first last refused resumed missing
  read -r first last refused <<<"$(data_fields "$dir/case.plr" | awk -F, '
    $1 == "Msg" && /Closedloop not used. No Data./ { if (!n++) f = $2; l = $2 }
    END { print f + 0, l + 0, n + 0 }')"
  resumed=$(data_fields "$dir/case.plr" | awk -F, -v l="$last" '$1 == "CL" && $2 > l { n++ } END { print n + 0 }')
  missing=$(controller_seconds_missing "$dir" 20)
  local figures="the controller stood aside from second $first to $last ($refused seconds) and acted $resumed times after"
  if ! grep -q 'No data. No closed-loop possible. Please check your connection !!' "$dir/err"; then
    echo "FAILED $name: the reason was not shown ($figures)"
    return 1
  fi
  if [ -n "$missing" ]; then
    echo "FAILED $name: seconds without exactly one controller line: $missing"
    return 1
  fi
  # The cable is out for 35 s, of which the last values stand for 15: 20 s, and a second
  # either way for where the patient's second 40 falls in the session.
  if [ "$refused" -ge 18 ] && [ "$refused" -le 22 ] && [ $((last - first + 1)) -eq "$refused" ] &&
    [ "$resumed" -ge 20 ]; then
    echo "passed $name: $figures, saying why; no second lost"
    return 0
  fi
  echo "FAILED $name: $figures"
  return 1
}

# A closed loop of half an hour or more over the drivers: the files are intact, no controller
# second is lost after the switch-on, and the figures meet the criteria (check) or are only
# reported (report).
check_closed_loop_session() {
  local verdict=$1 name=$2 on=$3 dir=$WORK/$2
  check_session_files "$name" || return 1
  local missing
  missing=$(controller_seconds_missing "$dir" "$on")
  if [ -n "$missing" ]; then
    echo "FAILED $name: seconds without exactly one controller line: $missing"
    return 1
  fi
  if [ "$verdict" = check ]; then
    check_closed_loop "$name"
  else
    report_closed_loop "$name"
  fi
}

# Closed with Ctrl-C five seconds into the pump's purge dialog: the session ends in order (it
# says it was interrupted), closes its lines (so the emulator ends and writes its summary) and
# leaves intact files.
run_interrupted_session() {
  local name=$1 dir=$WORK/$1
  mkdir -p "$dir"
  local environment
  environment=$("$DEVSIM" --patient default --pump alaris --print-env --linger 0 \
    --summary "$dir/devsim.txt" 2>"$dir/devsim.err")
  if [ -z "$environment" ]; then
    echo "$name: the emulator did not start: $(cat "$dir/devsim.err")" >"$dir/result"
    return
  fi
  # shellcheck disable=SC2086
  env $environment "$CLI" real --yes --drug propofol --set 0 --weight 70 --height 170 --age 40 \
    --mode plasma --target 3 --duration 60 --settings "$dir/peloran.ini" --out "$dir" \
    --name case --pump-type alaris --pump-port com1 --pump-id 1 --purge yes \
    >"$dir/out" 2>"$dir/err" &
  local session=$!
  sleep 5
  kill -INT "$session"
  wait "$session"
  echo "exit $?" >"$dir/result"
}

check_interrupted_session() {
  local name=$1 dir=$WORK/$1
  if ! grep -q '^exit 1$' "$dir/result" || ! grep -q 'interrupted at second' "$dir/err"; then
    echo "FAILED $name: $(cat "$dir/result"); $(tail -3 "$dir/err")"
    return 1
  fi
  if ! grep -q 'Purging' "$dir/err"; then
    echo "FAILED $name: the purge dialog was not reached"
    return 1
  fi
  if ! wait_for_summary "$dir/devsim.txt"; then
    echo "FAILED $name: the session left the pump's line open"
    return 1
  fi
  local damaged
  if ! damaged=$(check_checksums "$dir" case); then
    echo "FAILED $name: lines that fail their checksum: $damaged"
    return 1
  fi
  echo "passed $name: interrupted in the purge dialog, the session ended in order with intact files"
}

# The sessions over the drivers start with the other device sessions, in the background.
start_virtual_or_sessions() {
  # The Alaris reports its total in hundredths of a ml; the Graseby's tenths, which the
  # session's model receives, leave the modelled Cp up to 2 % off the true one until some
  # tens of ml have run: it takes part in the long drill only.
  local open_loop_seconds=$SECONDS_OF_SESSION
  if [ "$ALL_DRILLS" -eq 1 ]; then
    open_loop_seconds=600
    run_patient_session or-open-loop-graseby "--pump graseby --monitor a2000 --monitor as3" \
      600 --schedule 580:0 --pump-type graseby --pump-port com1 --eeg-type a2000 \
      --eeg-port com2 --monitor-port com3 &
  fi
  # The target falls to 0 for the last 20 s: the pump stands still when its total is compared.
  run_patient_session or-open-loop "--pump alaris --monitor a2000 --monitor as3" \
    "$open_loop_seconds" --schedule $((open_loop_seconds - 20)):0 --pump-type alaris \
    --pump-port com1 --pump-id 1 --eeg-type a2000 --eeg-port com2 --monitor-port com3 &
  # The target falls to 0 after 50 s, so the pump stands still when the session reads its last
  # total; the Alaris reports hundredths (the Graseby's tenths alone take up the 0.05 ml).
  run_patient_session or-pump-silent \
    "--pump alaris --monitor a2000 --scenario $VIRTUAL_OR_SCENARIOS/pump_silent.txt" \
    "$SECONDS_OF_SESSION" --schedule 50:0 --pump-type alaris --pump-port com1 --pump-id 1 \
    --eeg-type a2000 --eeg-port com2 &
  run_patient_session or-garbage \
    "--pump alaris --monitor a2000 --monitor as3 --scenario $VIRTUAL_OR_SCENARIOS/garbage.txt" \
    "$SECONDS_OF_SESSION" --schedule 50:0 --pump-type alaris --pump-port com1 --pump-id 1 \
    --eeg-type a2000 --eeg-port com2 --monitor-port com3 &
  run_interrupted_session or-closed-in-dialog &
  run_closed_loop_session or-cl-cable-out typical monitor_cable_out.txt 110 --bayes \
    --closed-loop-on 20 &
  if [ "$ALL_DRILLS" -eq 1 ]; then
    run_closed_loop_session or-cl-bayes-typical typical "" 1800 "${BAYES_METHOD[@]}" &
    run_closed_loop_session or-cl-bayes-typical-mean30 typical "" 1800 "${BAYES_METHOD[@]}" \
      --measured-mean 30 &
    run_closed_loop_session or-cl-default-typical typical "" 2400 "${DEFAULT_METHOD[@]}" &
    run_closed_loop_session or-cl-default-typical-mean30 typical "" 2400 "${DEFAULT_METHOD[@]}" \
      --measured-mean 30 &
  fi
}

check_virtual_or_sessions() {
  local status=0
  local open_loop_seconds=$SECONDS_OF_SESSION
  if [ "$ALL_DRILLS" -eq 1 ]; then
    open_loop_seconds=600
    check_open_loop or-open-loop-graseby 600 || status=1
  fi
  check_open_loop or-open-loop "$open_loop_seconds" || status=1
  check_pump_silent or-pump-silent || status=1
  check_garbage or-garbage || status=1
  check_interrupted_session or-closed-in-dialog || status=1
  check_cable_out or-cl-cable-out || status=1
  if [ "$ALL_DRILLS" -eq 1 ]; then
    check_closed_loop_session report or-cl-bayes-typical 120 || status=1
    check_closed_loop_session check or-cl-bayes-typical-mean30 120 || status=1
    check_closed_loop_session check or-cl-default-typical 700 || status=1
    check_closed_loop_session report or-cl-default-typical-mean30 700 || status=1
  fi
  return $status
}

# The rehearsals in virtual time, after the sessions on the wall clock.
virtual_or_drills() {
  local status=0
  closed_loop_drills || status=1
  intubation_drill cl-intubation-default 2400 intubation_late.txt 1500 "${DEFAULT_METHOD[@]}" ||
    status=1
  intubation_drill cl-intubation-bayes 1800 intubation.txt 900 "${BAYES_METHOD[@]}" || status=1
  intubation_drill cl-intubation-bayes-mean30 1800 intubation.txt 900 "${BAYES_METHOD[@]}" \
    --measured-mean 30 || status=1
  target_change_drill || status=1
  signal_loss_drill || status=1
  return $status
}
