#!/usr/bin/env bash
# A consignment's state changes only through the guarded change, which runs
# a row of the table of its life. This check keeps new writes of GoodsInfo
# and new spellings of its states from appearing anywhere else in src/.
set -euo pipefail
src="${1:?source folder}"
fail=0

# Statements that write GoodsInfo: the guarded change, and the procedure
# that appends a log line alone.
writes=$(grep -rniE "update[[:space:]]+goodsinfo|insert[[:space:]]+into[[:space:]]+goodsinfo|delete[[:space:]]+from[[:space:]]+goodsinfo" \
    --include='*.cpp' --include='*.h' "$src" |
    grep -v -e '/core/GuardedChange.cpp:' -e '/core/Procedures.cpp:' -e '/core/Schema.cpp:' \
        -e '/core/DemoData.cpp:' || true)
if [ -n "$writes" ]; then
    echo "GoodsInfo written outside the guarded change:"
    echo "$writes"
    fail=1
fi

# The states' conditions are spelled in the table alone.
spelled=$(grep -rnE "(ConfirmMan|SettleAccountsMan|GetMoneyMan|PrintCount)[,')[:space:]]*(is (not )?null|<>|= *''|,'' *\) *(=|<>))" \
    --include='*.cpp' --include='*.h' "$src" |
    grep -v -e '/core/Lifecycle.cpp:' -e '/core/Schema.cpp:' || true)
if [ -n "$spelled" ]; then
    echo "A state spelled outside the table of a consignment's life (use Lifecycle::sql):"
    echo "$spelled"
    fail=1
fi
exit $fail
