# Shared by the end-to-end scripts: a private tmux server and checks on what its panes show.
# The caller sets `name` (used in the socket) before sourcing; it gets $tmp, removed at exit.
command -v tmux >/dev/null || { echo "tmux not installed"; exit 1; }
export LANG=C.UTF-8 LC_ALL=C.UTF-8
sock="gartling-$name-$$"
tmp=$(mktemp -d)
tm() { tmux -u -L "$sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$tmp"' EXIT
fail=0
capture() { tm capture-pane -p -t "$1"; }
check() { # description, expected text, pane
    if capture "$3" | grep -qF -- "$2"; then echo "ok   $1"; else
        echo "FAIL $1: expected '$2' in:"; capture "$3"; fail=1; fi
}
check_re() { # description, extended regular expression, pane
    if capture "$3" | grep -qE -- "$2"; then echo "ok   $1"; else
        echo "FAIL $1: expected /$2/ in:"; capture "$3"; fail=1; fi
}
wait_for() { # text, pane: up to 10 s
    for _ in $(seq 100); do capture "$2" | grep -qF -- "$1" && return 0; sleep 0.1; done
    return 1
}
