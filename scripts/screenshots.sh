#!/usr/bin/env bash
# Renders the screenshots in docs/ (tray menu, password panel, the settings panels, the QR payment
# dialog, the customer display, the storno and turnover windows) from the real program on a
# virtual display (Xvfb) with a tray host (trayer).
# Everything started here is stopped by its process id at the end.
#
# Usage: scripts/screenshots.sh [build folder with lumira]   (default: a Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ $# -ge 1 ]; then
    build=$1
else
    scripts/install-deps.sh fonts-dejavu-core # a font for the texts in the shots
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIRA_BUILD_TESTS=OFF >/dev/null
    cmake --build build/release --target lumira
    build=build/release
fi

work=$(mktemp -d)
pids=()
# The tray icon: the program's small visible window (sets icon, iconX, iconY; waits up to 20 s).
find_tray_icon() {
    icon=""
    for _ in $(seq 200); do
        for w in $(xdotool search --onlyvisible --classname lumira 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$w")"
            if [ "$WIDTH" -le 48 ]; then
                icon=$w
                iconX=$X iconY=$Y
            fi
        done
        [ -n "$icon" ] && break
        sleep 0.1
    done
}

cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The program in a folder of its own: a PRSK05 terminal configured, the start-up sequence held
# back (the shots show the menu and the window, not the search for a terminal), no print manager
# and no QR payments.
mkdir -p "$work/program" "$work/runtime"
chmod 700 "$work/runtime"
cp "$build/lumira" "$work/program/"
scripts/make-installation-ini.sh "$work/program" >/dev/null
printf '[program]\r\nprnEnable=0\r\nstartTimeout=3600000\r\n[terminal]\r\ntype=2\r\n' \
    >"$work/program/config_pay.ini"
printf '[QR_CODE]\r\nQR_ENABLE=0\r\n' >"$work/program/miravo.ini"

exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 2>"$work/xvfb.log" &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"
export XDG_RUNTIME_DIR="$work/runtime"
export DBUS_SESSION_BUS_ADDRESS=disabled:

trayer --edge top --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
pids+=($!)
sleep 1
(cd "$work/program" && exec ./lumira) >"$work/lumira.log" 2>&1 &
pids+=($!)

find_tray_icon
[ -n "$icon" ] || { echo "no tray icon" >&2; exit 1; }

# Crops the screen to the program's visible windows larger than the icon (menus, the window).
shoot_windows() {
    local out=$1 x0=100000 y0=100000 x1=0 y1=0
    for w in $(xdotool search --onlyvisible --classname lumira); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        [ "$WIDTH" -le 48 ] && continue
        ((X < x0)) && x0=$X
        ((Y < y0)) && y0=$Y
        ((X + WIDTH > x1)) && x1=$((X + WIDTH))
        ((Y + HEIGHT > y1)) && y1=$((Y + HEIGHT))
    done
    # Include the tray strip above the menu.
    ((iconY < y0)) && y0=$iconY
    ((iconX + 24 > x1)) && x1=$((iconX + 24))
    import -window root -crop "$((x1 - x0 + 8))x$((y1 - y0 + 8))+$((x0 - 4))+$y0" "$out"
}

mkdir -p "$root/docs"
# The tray menu with the terminal submenu open.
xdotool mousemove "$((iconX + 8))" "$((iconY + 8))" click 3
sleep 1
xdotool key Down Down Down Right
sleep 1
shoot_windows "$root/docs/tray-menu.png"
xdotool key Escape Escape
sleep 0.5

# The settings window, locked by its password panel, with a password being typed.
xdotool mousemove "$((iconX + 8))" "$((iconY + 8))" click 3
sleep 1
xdotool key Up Return
window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name 'Konfigurácia programu' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "no settings window" >&2; exit 1; }
sleep 0.5
xdotool type --delay 50 heslo
sleep 0.5
import -window "$window" "$root/docs/password-panel.png"
echo "Wrote docs/tray-menu.png and docs/password-panel.png"

# The settings frame behind the password, one shot per category panel, each opened in turn from
# the running window (so the shots show the controls the program has). Unlocking puts the focus
# on the first panel's header; Space opens or closes a panel, Tab moves to the next header.
password=$(sed -n 's/^settings_password=\([a-z]*\).*/\1/p' "$work/program/installation.ini")
xdotool key ctrl+a
xdotool type --delay 50 "$password"
xdotool key Return
sleep 1
for panel in miravo banka display lz3900 terminal; do
    xdotool key space
    sleep 1
    import -window "$window" "$root/docs/settings-$panel.png"
    xdotool key space Tab
    sleep 0.3
done
xdotool key Escape
sleep 0.5
echo "Wrote docs/settings-{miravo,banka,display,lz3900,terminal}.png"

# The on-screen customer display as a QR payment shows it, drawn on the same X server by a small
# tool built with the tests (the program itself has no switch to show it).
if [ $# -ge 1 ] && [ -x "$build/lumira_display_shot" ]; then
    shot=$build/lumira_display_shot
else
    cmake -S . -B build/shots -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/shots --target lumira_display_shot
    shot=build/shots/lumira_display_shot
fi
ASAN_OPTIONS=detect_leaks=0 "$shot" "$root/docs/customer-display.png"
echo "Wrote docs/customer-display.png"

# ---- The QR payment dialog ----
# The program again, now with QR payments on and a client certificate of our own making (the
# dialog opens only with a loaded certificate). The dialog shows a PayMe payment: its QR code is
# built from the merchant's bank symbols alone, so no QR service is needed.
xdotool key Escape
sleep 0.5
program_pid=${pids[${#pids[@]} - 1]}
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true

cert="$work/cert"
mkdir -p "$cert" "$work/program/CERT"
ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
openssl req -x509 "${ec[@]}" -keyout "$cert/ca.key" -out "$cert/ca.pem" \
    -subj "/CN=Lumira Screenshot CA" -days 2 2>/dev/null
openssl req "${ec[@]}" -keyout "$cert/client.key" -out "$cert/client.csr" \
    -subj "/CN=VAT SK2020123456 POKL 88812345678" 2>/dev/null
printf 'extendedKeyUsage=clientAuth\n' >"$cert/client.ext"
openssl x509 -req -in "$cert/client.csr" -CA "$cert/ca.pem" -CAkey "$cert/ca.key" \
    -CAcreateserial -out "$cert/client.pem" -days 2 -extfile "$cert/client.ext" 2>/dev/null
cert_password=$(sed -n 's/^cert_password=\([0-9]*\).*$/\1/p' "$work/program/installation.ini")
openssl pkcs12 -export -inkey "$cert/client.key" -in "$cert/client.pem" \
    -passout "pass:$cert_password" -out "$cert/client.p12"
printf '<?xml version="1.0" encoding="utf-8"?>\r\n<ClientAuthData>\r\n  <Data>%s</Data>\r\n</ClientAuthData>\r\n' \
    "$(base64 -w0 "$cert/client.p12")" >"$work/program/CERT/clientAuthData.xml"
printf '[QR_CODE]\r\nQR_ENABLE=1\r\nPRINTONPRN=0\r\nIS_PRODUCT=0\r\n[AUTHSRV]\r\nHOST=https://localhost:1/api/v1/\r\n[BANK]\r\nIBAN=SK8975000000000012345671\r\nVS=20250305\r\nMSG=Doklad 1\r\nFIRMA=Obchod\r\n' \
    >"$work/program/miravo.ini"

(cd "$work/program" && exec ./lumira) >"$work/lumira-qr.log" 2>&1 &
pids+=($!)
find_tray_icon
[ -n "$icon" ] || { echo "no tray icon after the restart" >&2; exit 1; }
sleep 1

# A double click on the tray icon opens the dialog.
xdotool mousemove "$((iconX + 8))" "$((iconY + 8))" click --repeat 2 --delay 80 1
dialog=""
for _ in $(seq 100); do
    dialog=$(xdotool search --onlyvisible --name '^ +Lumira$' 2>/dev/null | head -1)
    [ -n "$dialog" ] && break
    sleep 0.1
done
[ -n "$dialog" ] || { echo "no QR payment dialog" >&2; exit 1; }
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$dialog")"
# The amount, PayMe mode, then the payment button.
xdotool mousemove "$((X + 200))" "$((Y + 40))" click 1
sleep 0.3
xdotool type --delay 50 '12,50'
xdotool mousemove "$((X + 140))" "$((Y + 74))" click 1
sleep 0.3
xdotool mousemove "$((X + 221))" "$((Y + 398))" click 1
sleep 2
import -window "$dialog" "$root/docs/qr-dialog.png"
echo "Wrote docs/qr-dialog.png"

# The storno window and the turnover report window, with what the operator typed and what a
# fake terminal answered: the black-box tests that open them take the shots when
# LUMIRA_SCREENSHOTS names a folder (they start their own display, tray host and fake peers).
if [ -x "$build/lumira_blackbox_tests" ]; then
    tests=$build
else
    cmake -S . -B build/shots -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIRA_BUILD_TESTS=ON >/dev/null
    cmake --build build/shots --target lumira lumira_blackbox_tests
    tests=build/shots
fi
tests=$(cd "$tests" && pwd)
LUMIRA_PROGRAM="$tests/lumira" LUMIRA_SCREENSHOTS="$root/docs" \
    "$tests/lumira_blackbox_tests" --gtest_filter='TrayWindowsTest.*' >"$work/windows.log" 2>&1 ||
    { cat "$work/windows.log" >&2; exit 1; }
echo "Wrote docs/storno-window.png and docs/report-window.png"
