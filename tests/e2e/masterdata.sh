#!/usr/bin/env bash
# A plot defined through the menus in a real terminal (tmux), found again after a restart, and
# shown by gartling-db dump.
set -u
build=${1:?build directory}
prog="$(cd "$build" && pwd)/gartling"
db="$(cd "$build" && pwd)/gartling-db"
[ -x "$prog" ] || { echo "missing $prog"; exit 1; }
[ -x "$db" ] || { echo "missing $db"; exit 1; }
name=masterdata
source "$(dirname "$0")/lib/tmux.sh"
step() { # keys..., then wait for a text
    local text=$1; shift
    tm send-keys -t prog "$@"
    wait_for "$text" prog || { echo "FAIL waiting for '$text' after $*"; capture prog; exit 1; }
}

tm new-session -d -x 80 -y 25 -s prog "env PS1='prompt\$ ' bash --norc --noprofile"
tm set -sg escape-time 10
tm send-keys -t prog "cd '$tmp' && '$prog'; echo \"first=\$?\"" Enter
wait_for "Ini-Datei nicht vorhanden" prog || { echo "FAIL no ini message"; capture prog; exit 1; }
step "Neu anlegen?" Enter
step "GARTLING - Version 1.0" Enter

# Definieren -> Gartlinge ..., Einfügen with the INS key.
step "Beginn der Liste" M-e Enter
check "list title" " Gartlinge " prog
step "Nutzbar (%):[085]" IC
check "new plot area" "Fläche (qm):[000000.00]" prog
tm send-keys -t prog "Feldrand" Tab "250.5" Tab Tab "Sand" Tab "Am Bach"
step "Feldrand, Am Bach" Enter
check "form closed" "Einfügen" prog
step "GARTLING - Version 1.0" Escape
step "first=1" Escape
check "first run ends with status 1" "first=1" prog

# A second start finds the plot in the list.
tm send-keys -t prog "clear; '$prog'; echo \"second=\$?\"" Enter
wait_for "GARTLING - Version 1.0" prog || { echo "FAIL second start"; capture prog; exit 1; }
step "Feldrand, Am Bach" M-e Enter
check "plot listed after restart" "Feldrand, Am Bach" prog
step "Fläche (qm):[000250.50]" M-b Enter
check "stored location" "Standort:[Am Bach" prog
step "Beginn der Liste" Escape
step "GARTLING - Version 1.0" Escape
step "second=1" Escape
check "second run ends with status 1" "second=1" prog

# The database utility shows the same record.
out=$("$db" dump "$tmp/daten" plots 2>&1)
if echo "$out" | grep -qF "Feldrand" && echo "$out" | grep -qF "Am Bach"; then
    echo "ok   gartling-db dump shows the plot"
else
    echo "FAIL gartling-db dump: $out"; fail=1
fi
exit $fail
