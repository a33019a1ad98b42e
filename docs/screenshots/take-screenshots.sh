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

# The departments and the manual. The demo has no departments: a few of the
# branch are added first (the database of the folder, data/quavik.db).
sqlite3 data/quavik.db "insert into DepartInfo (DepName, Manager, Tel, OrderID, Remark, Addr) values \
  ('配送部','赵调度','020-88886601',1,'负责派送配车与送货','广州'),('客服部','张录入','020-88886602',2,'单据录入与客户通知','广州'), \
  ('财务部','王收银','020-88886603',3,'柜台收银、确收与结账','广州'),('仓储部','李经理','020-88886604',4,NULL,'广州'); \
  insert into EmployInfo (EName, Department, Job) values ('周小红','客服部','客服'),('吴明','财务部','会计'),('郑强',NULL,'仓管员');"
./quavik & P=$!
sleep 4
xdotool type --delay 50 admin; xdotool key Return; sleep 0.5
xdotool type --delay 50 "${QUAVIK_DEMO_PASSWORD:-quavik-demo}"; xdotool key Return
sleep 4
xdotool key Return; sleep 1
xdotool mousemove 824 327 click 1; sleep 0.5          # the introduction closed
xdotool mousemove 441 30 click 1; sleep 0.5           # 系统管理
xdotool mousemove 465 119 click 1; sleep 2            # 部门管理
xdotool mousemove 704 635 click 1; sleep 1            # 删除 配送部: refused
import -window root departments-delete-refused.png
xdotool key Return; sleep 0.5
xdotool mousemove 390 205 click 1; sleep 0.5          # 仓储部
xdotool mousemove 935 174 click 1; sleep 0.5          # 郑强
xdotool mousemove 920 629 click 1; sleep 1            # 调入本部门
import -window root departments.png
xdotool mousemove 640 30 click 1; sleep 0.5           # 系统帮助
xdotool mousemove 670 53 click 1; sleep 2
import -window root help-contents.png
xdotool mousemove 405 131 click 1; sleep 0.3
xdotool type --delay 50 "确收"; xdotool key Return; sleep 1
import -window root help.png
kill $P
