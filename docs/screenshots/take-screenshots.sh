#!/bin/bash
openbox & sleep 1; ./quavik & P=$!
sleep 4
import -window root /tmp/shot/login.png
xdotool type --delay 50 admin
xdotool key Return
sleep 0.5
xdotool type --delay 50 quavik-demo
xdotool key Return
sleep 4
import -window root /tmp/shot/welcome.png
xdotool key Return
sleep 3
import -window root /tmp/shot/main.png
xdotool key Escape
sleep 1
xdotool search --name "系统简介" 2>/dev/null | head -1
import -window root /tmp/shot/main2.png
kill $P
