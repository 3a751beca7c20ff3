#!/usr/bin/env bash
# The help in a real terminal (tmux): the program started in an empty directory finds the help
# file built beside it; F1 and "Hilfe über Hilfe" show it, "Inhalt", scrolling and a link chosen
# with the keyboard work, ESC goes back and closes the viewer, the program ends as usual.
set -u
build=${1:?build directory}
prog="$(cd "$build" && pwd)/gartling"
[ -x "$prog" ] || { echo "missing $prog"; exit 1; }
name=help
source "$(dirname "$0")/lib/tmux.sh"

tm new-session -d -x 80 -y 25 -s help "env PS1='prompt\$ ' bash --norc --noprofile"
tm set -sg escape-time 10
tm send-keys -t help "cd '$tmp' && '$prog'; echo \"status=\$?\"" Enter
wait_for "Ini-Datei nicht vorhanden" help || { echo "FAIL no ini message"; capture help; exit 1; }
tm send-keys -t help Enter
wait_for "Neu anlegen?" help || { echo "FAIL no question"; capture help; exit 1; }
tm send-keys -t help Enter
wait_for "GARTLING - Version 1.0" help || { echo "FAIL no main screen"; capture help; exit 1; }

tm send-keys -t help F1
wait_for "Inhaltsverzeichnis" help || { echo "FAIL no Hilfe menu"; capture help; exit 1; }
tm send-keys -t help Enter
wait_for "Hilfe - Hilfe über Hilfe" help || { echo "FAIL no help viewer"; capture help; exit 1; }
check "help on help shown" "So benutzen Sie die Hilfe" help
check "viewer buttons" "[ Zurück ]    [ Gehe zu ]    [ Inhalt ]    [ Beenden ]" help

# "Inhalt" by its hot key and ENTER; a page down; the first link on the page chosen with RIGHT
# and followed with "Gehe zu".
tm send-keys -t help M-i Enter
wait_for "Hilfe - Inhaltsverzeichnis" help || { echo "FAIL no contents"; capture help; exit 1; }
tm send-keys -t help PageDown
wait_for "Einzelheiten der Behandlung" help || { echo "FAIL contents not scrolled"; capture help; fail=1; }
tm send-keys -t help Right M-g Enter
wait_for "Hilfe - Bemerkung und Infotext" help || { echo "FAIL link not followed"; capture help; exit 1; }
check "the linked topic" "Bemerkung / Infotext bearbeiten" help
tm send-keys -t help Escape
wait_for "Hilfe - Inhaltsverzeichnis" help || { echo "FAIL not back"; capture help; exit 1; }
check "back where the contents were left" "Einzelheiten der Behandlung" help
tm send-keys -t help Escape
wait_for "F1 Hilfe, ESC Ende" help || { echo "FAIL viewer not closed"; capture help; exit 1; }
if capture help | grep -qF "Hilfe - "; then echo "FAIL viewer still shown"; capture help; fail=1; else
    echo "ok   ESC on the contents closes the viewer"; fi

tm send-keys -t help Escape
wait_for "status=1" help
check "program ends with status 1" "status=1" help
exit $fail
