#!/usr/bin/env bash
# ui-demo in a real terminal (tmux): keys, a mouse click, the box characters, the size check and
# the terminal given back after ESC.
set -u
build=${1:?build directory}
demo="$build/ui-demo"
[ -x "$demo" ] || { echo "missing $demo"; exit 1; }
name=uidemo
source "$(dirname "$0")/lib/tmux.sh"

tm new-session -d -x 80 -y 25 -s demo "env PS1='prompt\$ ' bash --norc --noprofile"
tm set -sg escape-time 10
tm send-keys -t demo "stty -a > /dev/null; '$demo'; echo \"status=\$?\"" Enter
wait_for "Taste: 0x0000" demo || { echo "FAIL ui-demo did not start"; capture demo; exit 1; }
check "frame top" "┌─────" demo
check "frame bottom" "└─────" demo
check "umlauts" "│ Düngung Größe Maßnahme" demo

key() { # tmux key, expected code
    tm send-keys -t demo "$1"
    wait_for "Taste: $2" demo
    check "key $1" "Taste: $2" demo
}
key F1 0x103B
key M-x 0x102D
key BTab 0x100F
key C-Left 0x1073
key ä 0x0084
key F12 0x1086
key S-F5 0x1058
key M-F4 0x106B
key C-Home 0x1077
key Delete 0x1053
key M-0 0x1081

# A click as the terminal reports it (SGR): press then release at row 6, column 11 (1-based).
tm send-keys -t demo -l $'\e[<0;11;6M'
wait_for "Maus: Zeile 5 Spalte 10 Tasten 100" demo
check "mouse press" "Maus: Zeile 5 Spalte 10 Tasten 100" demo
tm send-keys -t demo -l $'\e[<0;11;6m'
wait_for "Tasten 000 Art 0" demo
check "mouse release" "Maus: Zeile 5 Spalte 10 Tasten 000 Art 0" demo
# A right click in the old X10 form.
tm send-keys -t demo -l $'\e[M"D%'
wait_for "Zeile 4 Spalte 35 Tasten 010" demo
check "X10 mouse" "Maus: Zeile 4 Spalte 35 Tasten 010" demo

# A resized terminal is repainted whole; the desktop stays in the top-left corner. Scribbling
# over the screen from outside first shows that the repaint does not trust its copy.
pane_tty=$(tm display-message -p -t demo '#{pane_tty}')
printf '\033[3;5HXXXXXXXXXXXXXXXXXXXXXXXX' > "$pane_tty"
sleep 0.2
check "scribbled" "XXXXXXXXXXXX" demo
tm resize-window -t demo -x 100 -y 30
tm send-keys -t demo F4
wait_for "Taste: 0x103E" demo
check "repainted after resize" "│ Düngung Größe Maßnahme" demo
if capture demo | sed -n 2p | grep -q '▒ *$' && [ "$(capture demo | sed -n 2p | sed 's/ *$//' | wc -m)" -le 81 ]; then
    echo "ok   nothing drawn right of column 80"; else echo "FAIL right of column 80:"; capture demo | sed -n 2p; fail=1; fi
tm resize-window -t demo -x 80 -y 25
sleep 0.3
check "repainted after shrinking back" "└─────" demo

tm send-keys -t demo Escape
wait_for "status=0" demo
check "ESC ends with status 0" "status=0" demo
# The terminal is back: echo and line editing work, the shell sees a cooked terminal.
tm send-keys -t demo "echo done-\$((6*7)); stty -a | grep -o ' icanon\| echo ' | sort -u | tr -d ' \n'; echo" Enter
wait_for "done-42" demo
check "shell echoes again" "prompt\$ echo done-" demo
check "commands run" "done-42" demo
check "cooked mode restored" "echoicanon" demo

# Too small: a German message and status 1 before anything is drawn.
tm new-session -d -x 70 -y 20 -s small "env PS1='prompt\$ ' bash --norc --noprofile"
tm send-keys -t small "'$demo'; echo \"status=\$?\"" Enter
wait_for "status=1" small
check "size message" "Das Terminal ist zu klein (70 × 20 Zeichen)" small
check "size status" "status=1" small

# F2 opens the dialog with one control of every kind; keys reach its fields; ESC ends.
tm new-session -d -x 80 -y 25 -s ctl "env PS1='prompt\$ ' bash --norc --noprofile"
tm set -sg escape-time 10
tm send-keys -t ctl "'$demo'; echo \"status=\$?\"" Enter
wait_for "Taste: 0x0000" ctl || { echo "FAIL ui-demo did not start for F2"; fail=1; }
tm send-keys -t ctl F2
wait_for "Steuerelemente" ctl
check "F2 dialog title" "Steuerelemente" ctl
check "F2 dialog check box" "[ ] Düngung erfassen" ctl
check "F2 dialog list box" "│ Acer campestre" ctl
check "F2 dialog buttons" "[ OK ]" ctl
tm send-keys -t ctl Escape
wait_for "status=0" ctl
check "dialog ESC ends the demo" "status=0" ctl

# SIGTERM and SIGHUP while the desktop is up give the terminal back too.
for sig in TERM HUP; do
    tm new-session -d -x 80 -y 25 -s "sig$sig" "env PS1='prompt\$ ' bash --norc --noprofile"
    tm send-keys -t "sig$sig" "sh -c 'echo \$\$ > $tmp/pid; exec $demo'; stty -a | grep -o ' icanon\| echo ' | sort -u | tr -d ' \n'; echo" Enter
    wait_for "Taste: 0x0000" "sig$sig" || { echo "FAIL demo for SIG$sig did not start"; fail=1; continue; }
    kill -"$sig" "$(cat "$tmp/pid")"
    wait_for "echoicanon" "sig$sig"
    check "terminal restored after SIG$sig" "echoicanon" "sig$sig"
    check "normal screen back after SIG$sig" "prompt\$ sh -c" "sig$sig"
done

exit $fail
