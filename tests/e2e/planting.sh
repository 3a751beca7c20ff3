#!/usr/bin/env bash
# Planting and transplanting in a real terminal (tmux): a crop planted, part of it moved to
# another plot, both measures deleted again through the measure lists; gartling-db dump shows
# the database as it was before.
set -u
build=${1:?build directory}
prog="$(cd "$build" && pwd)/gartling"
db="$(cd "$build" && pwd)/gartling-db"
[ -x "$prog" ] || { echo "missing $prog"; exit 1; }
[ -x "$db" ] || { echo "missing $db"; exit 1; }
name=planting
source "$(dirname "$0")/lib/tmux.sh"
step() { # keys..., then wait for a text
    local text=$1; shift
    tm send-keys -t prog "$@"
    wait_for "$text" prog || { echo "FAIL waiting for '$text' after $*"; capture prog; exit 1; }
}

# Two plots and a crop without plot that carries what the planting will give it, so that only
# its placement changes on the way.
"$db" create "$tmp/daten" >/dev/null || { echo "FAIL create"; exit 1; }
cat >"$tmp/plots.json" <<'JSON'
[{"name": "Acker", "area": 200, "usable_percent": 80},
 {"name": "Wiese", "area": 1000, "usable_percent": 80}]
JSON
cat >"$tmp/crops.json" <<'JSON'
[{"name": "Apfel", "plot": -1, "plants": 1000, "area": 156.25,
  "begin_day": 12, "begin_month": 4, "begin_year": 1997}]
JSON
"$db" load "$tmp/daten" plots "$tmp/plots.json" >/dev/null || { echo "FAIL load plots"; exit 1; }
"$db" load "$tmp/daten" crops "$tmp/crops.json" >/dev/null || { echo "FAIL load crops"; exit 1; }
before=$("$db" dump "$tmp/daten")

tm new-session -d -x 80 -y 25 -s prog "env PS1='prompt\$ ' bash --norc --noprofile"
tm set -sg escape-time 10
tm send-keys -t prog "cd '$tmp' && '$prog'; echo \"status=\$?\"" Enter
wait_for "Ini-Datei nicht vorhanden" prog || { echo "FAIL no ini message"; capture prog; exit 1; }
step "GARTLING - Version 1.0" Enter

# Neu -> Aufschulen/-pflanzen: "Acker", "Apfel", 1000 plants at 0.25 x 0.5.
step "Zwischen Reihen:" M-n a
check "planting title" " Aufschulen/-pflanzen " prog
tm send-keys -t prog . Tab . M-d 12041997 M-n 1000 M-z 0.25 M-i 0.5
step "GARTLING - Version 1.0" Enter

# Neu -> Verschulen/Rücken: 400 of them to "Wiese".
step "Zwischen Reihen:" M-n r
tm send-keys -t prog Down Tab .
wait_for "Anzahl:[  1000]" prog || { echo "FAIL the crop's plants"; capture prog; exit 1; }
tm send-keys -t prog M-d 03101998 M-n 400 M-z 0.25 M-i 0.5
step "Verschulen - Sind Sie sicher?" Enter
step "GARTLING - Version 1.0" Enter
# Definieren -> Kulturen: the moved part is a crop of its own on "Wiese".
step "Apfel, Wiese" M-e Down Down Down Enter
check "the rest stays on its plot" "Apfel, Acker" prog
step "GARTLING - Version 1.0" Escape

# Bearbeiten -> Verschulen/Rücken, then Aufschulen/-pflanzen: each measure deleted with DEL.
step "03:10:1998, Apfel, Wiese <- Acker" M-b r
step "Wirklich löschen?" DC
step "Ende der Liste" Enter
step "GARTLING - Version 1.0" Escape
step "12:04:1997, Apfel, Acker" M-b a
step "Wirklich löschen?" DC
step "Ende der Liste" Enter
step "GARTLING - Version 1.0" Escape
step "status=1" Escape
check "the program ends with status 1" "status=1" prog

after=$("$db" dump "$tmp/daten")
if [ "$before" = "$after" ]; then
    echo "ok   the database is as it was"
else
    echo "FAIL the database changed:"; diff <(echo "$before") <(echo "$after"); fail=1
fi
exit $fail
