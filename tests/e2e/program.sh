#!/usr/bin/env bash
# The program in a real terminal (tmux): a first start in an empty directory, "Ja" to the new
# database, the main screen read back, Alt+D and "Beenden", the terminal given back.
# Waits name the output they expect in full: the command line itself holds "status=$?" and the like.
set -u
build=${1:?build directory}
prog="$(cd "$build" && pwd)/gartling"
[ -x "$prog" ] || { echo "missing $prog"; exit 1; }
name=program
source "$(dirname "$0")/lib/tmux.sh"

tm new-session -d -x 80 -y 25 -s prog "env PS1='prompt\$ ' bash --norc --noprofile"
tm set -sg escape-time 10
tm send-keys -t prog "cd '$tmp' && '$prog'; echo \"status=\$?\"" Enter

wait_for "Ini-Datei nicht vorhanden" prog || { echo "FAIL no ini message"; capture prog; exit 1; }
check "ini message" "Ini-Datei nicht vorhanden, verwende Standardwerte!" prog
check "status line while starting" "Moment bitte..." prog
tm send-keys -t prog Enter

wait_for "Neu anlegen?" prog || { echo "FAIL no question"; capture prog; exit 1; }
check "creation question" "Datei ist nicht vorhanden. Neu anlegen?" prog
check "Ja button" "Ja" prog
tm send-keys -t prog Enter

wait_for "GARTLING - Version 1.0" prog || { echo "FAIL no main screen"; capture prog; exit 1; }
sleep 0.3
bar=$(capture prog | sed -n 1p)
if echo "$bar" | grep -qE '^ +Datei  Neu  Bearbeiten  Definieren  Auswerten  Extra  Fenster +Hilfe'; then
    echo "ok   menu bar"
else
    echo "FAIL menu bar: '$bar'"; fail=1
fi
check_re "clock at the right end of the bar" '^ .* [0-9][0-9]:[0-9][0-9]$' prog
check_re "title box" '[│║] +GARTLING - Version 1\.0 +[│║]' prog
status_line=$(capture prog | sed -n 25p)
if [ "$status_line" = " F1 Hilfe, ESC Ende" ]; then echo "ok   status line"; else
    echo "FAIL status line: '$status_line'"; fail=1; fi
[ -f "$tmp/gartling.ini" ] && echo "ok   gartling.ini written" || { echo "FAIL no gartling.ini"; fail=1; }
[ -f "$tmp/daten/gartling.dat" ] && echo "ok   database created" || { echo "FAIL no daten/gartling.dat"; fail=1; }
[ -d "$tmp/Backup" ] && echo "ok   Backup directory" || { echo "FAIL no Backup"; fail=1; }

tm send-keys -t prog M-d
wait_for "Druckereinrichtung" prog
check "Datei menu open" "Beenden         ALT-F4" prog
check "menu hint" "CURSOR Wahl, RETURN Auswahl des Menüpunktes" prog
tm send-keys -t prog b
wait_for "status=1" prog
check "Beenden ends with status 1" "status=1" prog

# The terminal is back: the normal screen, echo and line editing.
tm send-keys -t prog "echo done-\$((6*7)); stty -a | grep -o ' icanon\| echo ' | sort -u | tr -d ' \n'; echo" Enter
wait_for "done-42" prog
check "shell prompt back" "prompt\$ cd '$tmp'" prog
check "commands run" "done-42" prog
check "cooked mode restored" "echoicanon" prog

# A second start opens the database without a word and ends on ESC.
tm send-keys -t prog "clear; '$prog'; echo \"second=\$?\"" Enter
wait_for "GARTLING - Version 1.0" prog || { echo "FAIL second start"; capture prog; exit 1; }
if capture prog | grep -qF "Ini-Datei"; then echo "FAIL second start shows the ini message"; fail=1; fi
# Everything below the menu bar as the terminal shows it: the desktop, the title box with its
# shadow (the desktop's character in darker colours) and the status line, each cell once right.
rep() { local s=""; for ((i = 0; i < $2; i++)); do s+="$1"; done; printf '%s' "$s"; }
bg=$(rep '▓' 19)
expected=""
for ((r = 2; r <= 25; r++)); do
    case $r in
    11) line="$bg╔$(rep '═' 40)╗$bg" ;;
    13) line="$bg║    GARTLING - Version 1.0              ║$bg" ;;
    12 | 1[4-7]) line="$bg║$(rep ' ' 40)║$bg" ;;
    18) line="$bg╚$(rep '═' 40)╝$bg" ;;
    25) line=" F1 Hilfe, ESC Ende" ;;
    *) line=$(rep '▓' 80) ;;
    esac
    expected+="$line"$'\n'
done
sleep 0.3
shown=$(capture prog | sed -n '2,25p')$'\n'
if [ "$shown" = "$expected" ]; then echo "ok   main screen of the second start"; else
    echo "FAIL main screen of the second start:"; diff <(printf '%s' "$expected") <(printf '%s' "$shown"); fail=1; fi
tm send-keys -t prog Escape
wait_for "second=1" prog
check "ESC ends with status 1" "second=1" prog

# A fatal end gives the terminal back as well: a gartling.ini that cannot be read shows its
# message, and the program ends with status 1 before the database is touched.
mkdir -p "$tmp/fatal/gartling.ini"
tm send-keys -t prog "clear; cd '$tmp/fatal' && '$prog'; echo \"fatal=\$?\"" Enter
wait_for "Kann Ini-Datei nicht bearbeiten" prog || { echo "FAIL no ini error"; capture prog; exit 1; }
check "ini error in a message box" "Kann Ini-Datei nicht bearbeiten - Abbruch!" prog
tm send-keys -t prog Enter
wait_for "fatal=1" prog
check "fatal end with status 1" "fatal=1" prog
if capture prog | grep -qF "Moment bitte"; then echo "FAIL screen left behind"; fail=1; else
    echo "ok   normal screen back after the fatal end"; fi
[ -e "$tmp/fatal/daten" ] && { echo "FAIL database directory made"; fail=1; } || echo "ok   no database made"
tm send-keys -t prog "stty -a | grep -o ' icanon\| echo ' | sort -u | tr -d ' \n'; echo ' after-fatal'" Enter
wait_for "echoicanon after-fatal" prog
check "cooked mode after the fatal end" "echoicanon after-fatal" prog

exit $fail
