#!/usr/bin/env bash
# The program end to end, as the README's first command runs it: a new demo server, an
# unattended "/G /X" run, then the processed rows and folders it must have left behind, and a
# second run that must find nothing new.
set -euo pipefail
program="$1"
dm_tool="$2"
source "$(dirname "$0")/demo_server.sh"

count() {
  # The first line is the header, the second the one value.
  "$dm_tool" sql "$STACKWRIGHT_DM_SERVER" LAWLIB "$1" | sed -n 2p
}

"$program" /G /X >"$work/first.out" 2>&1 || { cat "$work/first.out"; echo "first run failed"; exit 1; }
# Its connections closed at the end: a write-ahead log left behind is read through again by
# the next program before its first statement.
for wal in "$STACKWRIGHT_DM_SERVER"/*-wal; do
  [ ! -e "$wal" ] || { echo "the run left $wal behind"; exit 1; }
done
tracked=$(count "SELECT COUNT(*) FROM DOCSADM.TARN_STACKWRIGHT")
folders=$("$dm_tool" tree "$STACKWRIGHT_DM_SERVER" LAWLIB | grep -c '\[F\]' || true)
echo "tracked rows: $tracked, folders: $folders"
[ "$folders" -gt 0 ] || { echo "the run made no folders"; exit 1; }
[ "$tracked" -gt 0 ] || { echo "the run recorded no processed rows"; exit 1; }

"$program" /G /X >"$work/second.out" 2>&1 || { cat "$work/second.out"; echo "second run failed"; exit 1; }
again=$(count "SELECT COUNT(*) FROM DOCSADM.TARN_STACKWRIGHT")
[ "$again" -eq "$tracked" ] || { echo "the second run recorded rows again: $again"; exit 1; }
grep -q "Finished processing." "$work"/*.LOG || { echo "no end of run in the log"; exit 1; }

# The rule gains a middle level routed to ORALIB; two new matters of clients the first run
# foldered get their e-mail folder under client folders earlier rows made, which check finds
# right. Two of those folders swapped by hand between their clients are found in both libraries.
sql() { "$dm_tool" sql "$STACKWRIGHT_DM_SERVER" "$@" >/dev/null; }
sql LAWLIB "UPDATE TARN_SETTINGS SET CHAR_VAL = '%MATTER.CLIENT_ID.CLIENT_ID% %\\% %MAIL% %\\% %MATTER.MATTER_ID%'
  WHERE SECTION_KEY = 'RULE_TEMPLATE'"
sql LAWLIB "INSERT INTO TARN_SETTINGS (MASTER_KEY, SECTION_KEY, SUB_KEY, CHAR_VAL, INT_VAL) VALUES ('QUILLMARK',
  'RULE_EMAIL_NAME', 'CLIENT MATTERS', 'MAIL', 0), ('QUILLMARK', 'RULE_EMAIL_LIBRARY', 'CLIENT MATTERS', 'ORALIB', 0)"
sql LAWLIB "INSERT INTO MATTER (SYSTEM_ID, CLIENT_ID, MATTER_ID, MATTER_NAME, PRACTICE_ID) SELECT SYSTEM_ID + 100000,
  CLIENT_ID, 'M0010' || SUBSTR(MATTER_ID, 6), 'New', PRACTICE_ID FROM MATTER WHERE MATTER_ID IN ('M00001', 'M00002')"
"$program" /G /X >"$work/routed.out" 2>&1 && "$dm_tool" check "$STACKWRIGHT_DM_SERVER" >"$work/check.out" ||
  { cat "$work/routed.out" "$work/check.out"; echo "the routed run failed or check faults its folders"; exit 1; }
clients=$(count "SELECT GROUP_CONCAT(DOCNUMBER) FROM PROFILE WHERE DOCNAME IN ('C0001', 'C0002')")
for library in LAWLIB ORALIB; do
  sql $library "UPDATE FOLDER_ITEM SET PARENT = ${clients/,/ + } - PARENT WHERE PARENT IN ($clients)
    AND (LIBRARY <> 0 OR PARENT_LIBRARY <> 0)"
done
[ "$("$dm_tool" check "$STACKWRIGHT_DM_SERVER" | grep -c "another row: 2")" -eq 2 ] || { echo "check misses the swapped folders"; exit 1; }
