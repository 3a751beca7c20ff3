#!/usr/bin/env bash
# A plot defined through the menus in a real terminal (tmux), found again after a restart, and
# shown by gartling-db dump.
set -u
build=${1:?build directory}
prog="$(cd "$build" && pwd)/gartling"
db="$(cd "$build" && pwd)/gartling-db"
[ -x "$prog" ] || { echo "missing $prog"; exit 1; }
[ -x "$db" ] || { echo "missing $db"; exit 1; }
command -v tmux >/dev/null || { echo "tmux not installed"; exit 1; }
export LANG=C.UTF-8 LC_ALL=C.UTF-8
sock="gartling-masterdata-$$"
tmp=$(mktemp -d)
tm() { tmux -u -L "$sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$tmp"' EXIT
fail=0
capture() { tm capture-pane -p -t "$1"; }
check() { # description, expected text, pane
    if capture "$3" | grep -qF -- "$2"; then echo "ok   $1"; else
        echo "FAIL $1: expected '$2' in:"; capture "$3"; fail=1; fi
}
wait_for() { # text, pane: up to 10 s
    for _ in $(seq 100); do capture "$2" | grep -qF -- "$1" && return 0; sleep 0.1; done
    return 1
}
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
step "first=" Escape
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
step "second=" Escape
check "second run ends with status 1" "second=1" prog

# The database utility shows the same record.
out=$("$db" dump "$tmp/daten" plots 2>&1)
if echo "$out" | grep -qF "Feldrand" && echo "$out" | grep -qF "Am Bach"; then
    echo "ok   gartling-db dump shows the plot"
else
    echo "FAIL gartling-db dump: $out"; fail=1
fi
exit $fail
