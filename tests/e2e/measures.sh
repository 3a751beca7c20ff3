#!/usr/bin/env bash
# A fertilising measure recorded through the menus in a real terminal (tmux) for every crop of a
# plot, over master data loaded with gartling-db, and shown by gartling-db dump.
set -u
build=${1:?build directory}
prog="$(cd "$build" && pwd)/gartling"
db="$(cd "$build" && pwd)/gartling-db"
[ -x "$prog" ] || { echo "missing $prog"; exit 1; }
[ -x "$db" ] || { echo "missing $db"; exit 1; }
name=measures
source "$(dirname "$0")/lib/tmux.sh"
step() { # keys..., then wait for a text
    local text=$1; shift
    tm send-keys -t prog "$@"
    wait_for "$text" prog || { echo "FAIL waiting for '$text' after $*"; capture prog; exit 1; }
}

# Crops can stand on a plot only through planting measures; the dump loader puts them there.
"$db" create "$tmp/daten" >/dev/null || { echo "FAIL create"; exit 1; }
cat >"$tmp/plots.json" <<'JSON'
[{"number": 4, "area": 500, "usable_percent": 85, "name": "Acker", "soil_type": "", "location": "Nord"}]
JSON
cat >"$tmp/crops.json" <<'JSON'
[{"number": 5, "plot": 4, "begin_day": 1, "begin_month": 3, "begin_year": 2021, "end_day": 0, "end_month": 0, "end_year": 0, "group": 0, "area": 0, "plants": 100, "origin_plot": 0, "further_value": 0, "container": 0, "name": "Apfel", "method": "", "remark": ""},
 {"number": 6, "plot": 4, "begin_day": 1, "begin_month": 3, "begin_year": 2021, "end_day": 0, "end_month": 0, "end_year": 0, "group": 0, "area": 0, "plants": 100, "origin_plot": 0, "further_value": 0, "container": 0, "name": "Birne", "method": "", "remark": ""}]
JSON
cat >"$tmp/fertilisers.json" <<'JSON'
[{"number": 3, "hours_permanent": 0.5, "hours_seasonal": 0, "rate": 2, "cost": 19.9, "nitrogen": 12, "phosphorus": 8, "potassium": 16, "magnesium": 2, "calcium": 0, "unit": 3, "placement": 13, "spreading": 10, "name": "Blaukorn", "remark": ""}]
JSON
for kind in plots crops fertilisers; do
    "$db" load "$tmp/daten" "$kind" "$tmp/$kind.json" >/dev/null 2>&1 || { echo "FAIL load $kind"; exit 1; }
done

tm new-session -d -x 80 -y 25 -s prog "env PS1='prompt\$ ' bash --norc --noprofile"
tm set -sg escape-time 10
tm send-keys -t prog "cd '$tmp' && '$prog'; echo \"run=\$?\"" Enter
wait_for "Ini-Datei nicht vorhanden" prog || { echo "FAIL no ini message"; capture prog; exit 1; }
step "GARTLING - Version 1.0" Enter

# Neu -> Düngung ...: the plot, every crop, the fertiliser, then both dialogs confirmed.
step "Keine Gartlinge ausgewählt" M-n Enter
check "editor title" " Düngung " prog
step "Alle Kulturen auswählen" "."
tm send-keys -t prog Tab "."
step "Std. feste AK:[   0.50]" M-n "."
step "Aufwandmenge:[   2.0]" Enter
step "GARTLING - Version 1.0" Enter
step "run=1" Escape
check "run ends with status 1" "run=1" prog

out=$("$db" dump "$tmp/daten" measures 2>&1)
if [ "$(echo "$out" | grep -o '"fertiliser_name": "Blaukorn"' | wc -l)" -eq 2 ] &&
    echo "$out" | grep -qF '"crop": 5' && echo "$out" | grep -qF '"crop": 6'; then
    echo "ok   gartling-db dump shows one measure per crop"
else
    echo "FAIL gartling-db dump: $out"; fail=1
fi
exit $fail
