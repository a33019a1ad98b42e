#!/bin/bash
# Takes the screenshots of this folder: run from a folder holding the quavik
# program, its ini files and a demo database (quavik-admin init + demo), as
#   xvfb-run -a -s "-screen 0 1280x800x24" bash take-screenshots.sh
# Needs openbox, xdotool and imagemagick.
set -u
openbox & sleep 1
./quavik & P=$!
sleep 4
import -window root login.png
xdotool type --delay 50 admin
xdotool key Return
sleep 0.5
xdotool type --delay 50 "${QUAVIK_DEMO_PASSWORD:-quavik-demo}"
xdotool key Return
sleep 4
import -window root welcome.png
xdotool key Return
sleep 3
import -window root main-window.png
kill $P
