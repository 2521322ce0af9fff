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
"$dm_tool" sql "$STACKWRIGHT_DM_SERVER" LAWLIB "UPDATE TARN_SETTINGS SET CHAR_VAL =
  '%MATTER.CLIENT_ID.CLIENT_ID% %\\% %MAIL% %\\% %MATTER.MATTER_ID%' WHERE SECTION_KEY = 'RULE_TEMPLATE'" >/dev/null
for setting in "RULE_EMAIL_NAME', 'CLIENT MATTERS', 'MAIL" "RULE_EMAIL_LIBRARY', 'CLIENT MATTERS', 'ORALIB"; do
  "$dm_tool" sql "$STACKWRIGHT_DM_SERVER" LAWLIB "INSERT INTO TARN_SETTINGS (MASTER_KEY, SECTION_KEY, SUB_KEY, CHAR_VAL,
    INT_VAL) VALUES ('QUILLMARK', '$setting', 0)" >/dev/null
done
for m in 1 2; do
  "$dm_tool" sql "$STACKWRIGHT_DM_SERVER" LAWLIB "INSERT INTO MATTER (SYSTEM_ID, CLIENT_ID, MATTER_ID, MATTER_NAME,
    PRACTICE_ID) SELECT (SELECT MAX(SYSTEM_ID) FROM MATTER) + 1000, CLIENT_ID, 'M0010$m', 'New', PRACTICE_ID FROM MATTER
    WHERE MATTER_ID = 'M0000$m'" >/dev/null
done
"$program" /G /X >"$work/routed.out" 2>&1 || { cat "$work/routed.out"; echo "the routed run failed"; exit 1; }
"$dm_tool" check "$STACKWRIGHT_DM_SERVER" >"$work/check.out" || { cat "$work/check.out"; echo "check faults the routed folders"; exit 1; }
mail() { count "SELECT F.PARENT FROM FOLDER_ITEM F JOIN PROFILE P ON P.DOCNUMBER = F.PARENT WHERE P.DOCNAME = '$1' AND F.LIBRARY <> 0"; }
first=$(mail C0001) second=$(mail C0002)
for library in LAWLIB ORALIB; do
  "$dm_tool" sql "$STACKWRIGHT_DM_SERVER" $library "UPDATE FOLDER_ITEM SET PARENT = CASE PARENT WHEN $first THEN $second ELSE
    $first END WHERE PARENT IN ($first, $second) AND (LIBRARY <> 0 OR PARENT_LIBRARY <> 0)" >/dev/null
done
swapped=$("$dm_tool" check "$STACKWRIGHT_DM_SERVER" | grep -c "another row: 2" || true)
[ "$swapped" -eq 2 ] || { "$dm_tool" check "$STACKWRIGHT_DM_SERVER"; echo "check misses the swapped folders"; exit 1; }
