// Finding an existing folder of a rule's chain by name, under a parent or at the top level, so
// that the chain reuses folders instead of duplicating them.
#include "folders/check_for_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/library.h"
#include "core/library_checks.h"
#include "core/log.h"
#include "core/screen_guard.h"
#include "core/session.h"
#include "core/sql.h"
#include "core/text.h"
#include "folders/folder_context.h"
#include "folders/folders.h"
#include "folders/sort_folders.h"

namespace sw {

using namespace folder_sql;

namespace {

// Every folder this look-up adopts at the top level gets a PATH that starts with this word. The
// subfolder search selects it as a constant fifth column, so every subfolder row counts as
// stamped.
const QString StampWord = QStringLiteral("QUILLMARK");

QString Quote(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Frees the SQL object's answer when there is one, so the next statement starts with no results
// left open; it does nothing when pSQL is null.
void Release(Context& cx) {
  if (cx.session.pSQL) cx.session.pSQL->ReleaseResults();
}

// For statements whose answer is never read: the results are let go at once so they do not hold
// the SQL object for the next step.
void Run(Context& cx, const QString& sql) {
  RunSQL(cx, sql);
  Release(cx);
}

// A trapped failure is logged the system's way and the look-up goes on with its next step.
void LogTrapped(Context& cx, const std::exception& failure) {
  Hyphens(cx);
  LogMessage(cx, QStringLiteral("CheckForFolder:"));
  if (const auto* dmFailure = dynamic_cast<const DmCallFailure*>(&failure)) {
    ReportError(cx, dmFailure->Number(), dmFailure->Source(), dmFailure->Description());
    return;
  }
  ReportError(cx, ErrAutomation, QStringLiteral("CheckForFolder"), QString::fromLocal8Bit(failure.what()));
}

// Runs one step and logs any std::exception it throws, so a failed rename or stamp does not stop
// the steps after it; anything not derived from std::exception still passes through.
template <class Step>
void Guarded(Context& cx, Step step) {
  try {
    step();
  } catch (const std::exception& failure) {
    LogTrapped(cx, failure);
  }
}

// One call's request, with the name already normalised.
struct LookUp {
  QString name;
  ParseSetting parse;
  // Zero selects the top-level search; any other value is the folder under which the name is
  // looked for.
  qint64 parent = 0;
  QString ruleName;
  bool publicFolders = false;
  QString folderLibrary;
  QString itemLibrary;
  bool TopLevel() const { return parent == 0; }
};

// The row the search chose.
struct FoundFolder {
  qint64 number = 0;
  QString name;
  QString itemLibrary;
  // For the subfolder search these come from REMOTE_LIBRARIES; for the top-level search both are
  // the current library's name.
  QString parentLibrary;
  QString stamp;  // upper-cased
};

// A non-zero parse count is reported instead of the parse text. Text "0" is not shown because
// ReadParseSetting("0") gives Count 0 and Text "0", which selects no text pattern.
QString FirstLine(Context& cx, const LookUp& q) {
  QString line = q.TopLevel() ? QStringLiteral("Checking for existence of a folder named ") + Quote(q.name)
                              : QStringLiteral("Checking for existence of a folder item named ") + Quote(q.name) +
                                    QStringLiteral(" in parent folder #") + FormatNumber(q.parent);
  line += QStringLiteral(" in library ") + CurrentLibraryNameOrEmpty(cx);
  if (q.parse.Count != 0) return line + QStringLiteral(" parsing ") + FormatNumber(q.parse.Count) + QStringLiteral(" character(s)");
  if (!q.parse.Text.isEmpty() && q.parse.Text != QLatin1String("0"))
    line += QStringLiteral(" using parse character(s) ") + Quote(q.parse.Text);
  return line;
}

// Folder rows filed under the parent, with the parent and item libraries matched by name and
// DOCNAME compared upper-cased. StripQuotes doubles any apostrophe in a library name so the
// literal stays closed.
QString SubfolderSearch(const LookUp& q, const QString& like) {
  return QStringLiteral("SELECT FI.DOCNUMBER, PR.DOCNAME, RL.LIBRARY_NAME, PL.LIBRARY_NAME, 'QUILLMARK' FROM [OWNER].FOLDER_ITEM FI "
                        "LEFT OUTER JOIN [OWNER].PROFILE PR ON PR.DOCNUMBER = FI.DOCNUMBER LEFT OUTER JOIN "
                        "[OWNER].REMOTE_LIBRARIES RL ON RL.SYSTEM_ID = FI.LIBRARY LEFT OUTER JOIN [OWNER].REMOTE_LIBRARIES PL "
                        "ON PL.SYSTEM_ID = FI.PARENT_LIBRARY WHERE FI.NODE_TYPE = 'F' AND FI.PARENT = ") +
         FormatNumber(q.parent) + QStringLiteral(" AND PL.LIBRARY_NAME = '") + StripQuotes(q.folderLibrary) +
         QStringLiteral("' AND RL.LIBRARY_NAME = '") + StripQuotes(q.itemLibrary) +
         QStringLiteral("' AND UPPER(PR.DOCNAME) ") + like;
}

// The fifth column is the folder's PATH, so only paths that carry the stamp pass ChooseRow's first
// pass. Rows come newest first, so among equal candidates the highest DOCNUMBER is taken.
QString TopLevelSearch(Context& cx, const LookUp& q, const QString& like) {
  const QString library = StripQuotes(CurrentLibraryNameOrEmpty(cx));
  QString sql = QStringLiteral("SELECT F.DOCNUMBER, P.DOCNAME, '") + library + QStringLiteral("', '") + library +
                QStringLiteral("', F.PATH FROM [OWNER].FOLDER F LEFT OUTER JOIN [OWNER].PROFILE P ON P.DOCNUMBER = "
                               "F.DOCNUMBER LEFT OUTER JOIN [OWNER].APPS A ON A.SYSTEM_ID = P.APPLICATION WHERE "
                               "UPPER(P.DOCNAME) ") +
                like + QStringLiteral(" AND A.APPLICATION = 'FOLDER' ");
  // Public searches keep only folders listed in ROOT_OBJECT. Otherwise a folder is excluded when
  // it is filed as a folder item whose own and parent library are both the folder library.
  if (q.publicFolders) {
    LogMessage(cx, QStringLiteral("The search will be for a Public Folder"));
    Hyphens(cx);
    sql += QStringLiteral("AND F.DOCNUMBER IN (SELECT DOCNUMBER FROM [OWNER].ROOT_OBJECT) ");
  } else {
    const QString folderLibrary = StripQuotes(q.folderLibrary);
    sql += QStringLiteral("AND F.DOCNUMBER NOT IN (SELECT FI.DOCNUMBER FROM [OWNER].FOLDER_ITEM FI LEFT OUTER JOIN "
                          "[OWNER].REMOTE_LIBRARIES RL ON RL.SYSTEM_ID = FI.LIBRARY LEFT OUTER JOIN [OWNER].REMOTE_LIBRARIES PL "
                          "ON PL.SYSTEM_ID = FI.PARENT_LIBRARY WHERE FI.NODE_TYPE = 'F' AND RL.LIBRARY_NAME = '") +
           folderLibrary + QStringLiteral("' AND PL.LIBRARY_NAME = '") + folderLibrary + QStringLiteral("') ");
  }
  return sql + QStringLiteral("ORDER BY F.DOCNUMBER DESC");
}

// What the SQL object says about an empty top-level answer, for whoever reads the log.
void LogEmptyAnswer(Context& cx, const dm::PcdSql& sql) {
  Hyphens(cx);
  LogMessage(cx, QStringLiteral("pSQL codes:"));
  LogMessage(cx, QStringLiteral("GetSQLErrorCode: ") + FormatNumber(sql.SqlErrorCode()));
  LogMessage(cx, QStringLiteral("ErrNumber:       ") + FormatNumber(sql.ErrNumber()));
  LogMessage(cx, QStringLiteral("ErrDescription:  ") + TrimBlanks(sql.ErrDescription()));
  LogMessage(cx, QStringLiteral("GetRowsAffected: ") + FormatNumber(std::llabs(sql.RowsAffected())));
  LogMessage(cx, QStringLiteral("GetRowCount:     ") + FormatNumber(std::llabs(sql.RowCount())));
  Hyphens(cx);
}

// Two passes over the answer: the first stamped folder, else the first folder at all. Rows
// without a number are never taken.
bool ChooseRow(dm::PcdSql& sql, FoundFolder* found) {
  // In a do-while, continue jumps to the NextRow condition, so a skipped row still advances.
  // Example: rows 57 with PATH "" and 41 with PATH "QUILLMARK R" give 41 on the first pass; with
  // no stamped row, the second pass gives 57.
  for (const bool stampedOnly : {true, false}) {
    sql.SetRow(1);
    do {
      const qint64 number = WholeNumericValue(sql.ColumnValue(1));
      if (number == 0) continue;
      const QString stamp = sql.ColumnValue(5).toUpper();
      if (stampedOnly && !stamp.startsWith(StampWord)) continue;
      *found = {number, sql.ColumnValue(2), sql.ColumnValue(3), sql.ColumnValue(4), stamp};
      return true;
    } while (sql.NextRow() != 0);
  }
  return false;
}

// Runs the search. -1 when the statement failed, 0 when nothing was chosen, else 1 with `found`.
int Search(Context& cx, const LookUp& q, const FolderPattern& pattern, FoundFolder* found) {
  // A hand-off that failed, or any error code other than 0 and 9, returns -1. This lets the caller
  // tell a failed search from a folder that is not there.
  const QString like = FolderNameLike(pattern, cx.session.DatabaseEngine);
  const QString statement = q.TopLevel() ? TopLevelSearch(cx, q, like) : SubfolderSearch(q, like);
  const bool handed = RunSQL(cx, statement);
  dm::PcdSql& sql = Results(cx);
  const qint64 code = sql.SqlErrorCode();
  if (!handed || (code != 0 && code != 9)) {
    LogMessage(cx, QStringLiteral("Error: Unable to process SQL statement to locate the folder '") + q.name +
                       QStringLiteral("'"));
    sql.ReleaseResults();
    return -1;
  }
  // Only an empty top-level answer dumps the SQL object's codes; an empty subfolder answer is
  // reported by FindFolder alone.
  if (sql.RowCount() == 0) {
    if (q.TopLevel()) LogEmptyAnswer(cx, sql);
    sql.ReleaseResults();
    return 0;
  }
  const bool chosen = ChooseRow(sql, found);
  sql.ReleaseResults();
  return chosen ? 1 : 0;
}

// Only a top-level folder that lacks the stamp is marked, with the stamp and the rule's name.
// Later searches then prefer it in ChooseRow's first pass; subfolder rows always carry the
// constant stamp and are never updated.
void StampAdoptedFolder(Context& cx, const LookUp& q, const FoundFolder& found) {
  if (!q.TopLevel() || IsStampedPath(found.stamp)) return;
  Run(cx, QStringLiteral("UPDATE [OWNER].FOLDER SET PATH = '") + FolderPathStamp(q.ruleName) +
              QStringLiteral("' WHERE DOCNUMBER = ") + FormatNumber(found.number));
}

void LogRename(Context& cx, const QString& what, const LookUp& q, const FoundFolder& found) {
  LogMessage(cx, QStringLiteral("Changing the ") + what + QStringLiteral(" to ") + Quote(q.name) + QStringLiteral(" for folder #") +
                     FormatNumber(found.number) + QStringLiteral(" in library ") + CurrentLibraryNameOrEmpty(cx));
  Hyphens(cx);
}

// The filing row is picked by parent and by both libraries, each resolved from its name by
// subquery. The same statement therefore finds the row in whichever library it runs.
QString DisplayNameUpdate(const LookUp& q, const FoundFolder& found) {
  return QStringLiteral("UPDATE [OWNER].FOLDER_ITEM SET DISPLAYNAME = '") + StripQuotes(q.name) +
         QStringLiteral("' WHERE DOCNUMBER = ") + FormatNumber(found.number) + QStringLiteral(" AND PARENT = ") +
         FormatNumber(q.parent) +
         QStringLiteral(" AND PARENT_LIBRARY = (SELECT SYSTEM_ID FROM [OWNER].REMOTE_LIBRARIES WHERE LIBRARY_NAME = '") +
         StripQuotes(found.parentLibrary) +
         QStringLiteral("') AND LIBRARY = (SELECT SYSTEM_ID FROM [OWNER].REMOTE_LIBRARIES WHERE LIBRARY_NAME = '") +
         StripQuotes(found.itemLibrary) + QStringLiteral("')");
}

// A folder recognised by a character count whose name has otherwise changed takes the new
// name, in its profile and in the filing rows that show it in each library. A failed switch
// skips only its own step.
void RenameLooseMatch(Context& cx, const LookUp& q, const FoundFolder& found) {
  // Only a match by character count can differ from the wanted name. Both names are upper-cased
  // first, so a change of letter case alone renames nothing; with Count 5, "Smith, J." found for
  // "Smith, John" is renamed.
  if (q.parse.Count == 0 || found.name.toUpper() == q.name.toUpper()) return;
  Guarded(cx, [&] {
    if (!ConnectLibrary(cx, found.itemLibrary)) return;
    LogRename(cx, QStringLiteral("profile name"), q, found);
    Run(cx, QStringLiteral("UPDATE [OWNER].PROFILE SET DOCNAME = '") + StripQuotes(q.name) + QStringLiteral("' WHERE DOCNUMBER = ") +
                FormatNumber(found.number));
  });
  // A top-level folder has no filing row to rename.
  if (q.TopLevel()) return;
  Guarded(cx, [&] {
    if (!ConnectLibrary(cx, found.itemLibrary)) return;
    LogRename(cx, QStringLiteral("folder_item displayname"), q, found);
    Run(cx, DisplayNameUpdate(q, found));
  });
  // This comparison is case-sensitive. When both names are equal, the row was already updated in
  // the item library.
  if (found.parentLibrary == found.itemLibrary) return;
  Guarded(cx, [&] {
    if (!ConnectLibrary(cx, found.parentLibrary)) return;
    LogRename(cx, QStringLiteral("folder_item displayname"), q, found);
    Run(cx, DisplayNameUpdate(q, found));
  });
}

// Returns -1 when the search failed, 0 when no row was chosen, else the folder's number. Stamping
// and renaming come after the choice, and their failures are trapped, so the number is still
// returned.
qint64 FindFolder(Context& cx, const LookUp& q) {
  LogMessage(cx, FirstLine(cx, q));
  Hyphens(cx);
  const FolderPattern pattern = FolderSearchPattern(q.name, q.parse);
  LogMessage(cx, QStringLiteral("The folder name search will be on ") + Quote(pattern.Shown()));
  Hyphens(cx);

  FoundFolder found;
  int outcome = -1;
  try {
    outcome = Search(cx, q, pattern, &found);
  } catch (const std::exception& failure) {
    // A search that could not run must not read as "not found": the caller would make a twin.
    LogTrapped(cx, failure);
    LogMessage(cx, QStringLiteral("Error: Unable to process SQL statement to locate the folder '") + q.name +
                       QStringLiteral("'"));
    Release(cx);
  }
  if (outcome < 0) return -1;
  if (outcome == 0) {
    LogMessage(cx, q.TopLevel() ? QStringLiteral("Top-level folder ") + Quote(q.name) + QStringLiteral(" not found in library ") +
                                      CurrentLibraryNameOrEmpty(cx)
                                : QStringLiteral("Match on folder item ") + Quote(q.name) +
                                      QStringLiteral(" not found in parent folder #") + FormatNumber(q.parent) +
                                      QStringLiteral(" in library ") + CurrentLibraryNameOrEmpty(cx));
    return 0;
  }
  Guarded(cx, [&] { StampAdoptedFolder(cx, q, found); });
  LogMessage(cx, QStringLiteral("Folder #") + FormatNumber(found.number) + QStringLiteral(" found and will be used"));
  Hyphens(cx);
  RenameLooseMatch(cx, q, found);
  return found.number;
}

}  // namespace

// The rule name has its apostrophes doubled, ready for the PATH literal: rule "Client's" gives
// "QUILLMARK Client''s".
QString FolderPathStamp(const QString& ruleName) { return StampWord + QLatin1Char(' ') + StripQuotes(ruleName); }

// Compares the upper-cased prefix of the stamp's length; a path shorter than the stamp never
// matches.
bool IsStampedPath(const QString& path) { return path.left(StampWord.size()).toUpper() == StampWord; }

// Breaks become blanks, then each run of blanks shrinks to one. The search resumes at the same
// index, so "a   b" becomes "a  b" and then "a b"; the ends are not trimmed.
QString NormaliseFolderName(const QString& name) {
  QString normal = BlanksForBreaks(name);
  const QString twoBlanks = QStringLiteral("  ");
  for (qsizetype at = normal.indexOf(twoBlanks); at >= 0; at = normal.indexOf(twoBlanks, at)) normal.remove(at, 1);
  return normal;
}

// A fractional count is rounded to the nearest whole character count, halves away from zero.
ParseSetting ReadParseSetting(const QString& parseCharacters) {
  ParseSetting parse;
  const double count = std::clamp(NumericValue(parseCharacters), -1e6, 1e6);
  parse.Count = static_cast<int>(std::lround(count));
  QString text = TrimBlanks(parseCharacters).toUpper();
  const qsizetype backslash = text.indexOf(QLatin1Char('\\'));
  if (backslash >= 0) text = TrimBlanks(text.left(backslash));
  parse.Text = text;
  return parse;
}

// Cuts to what DOCNAME holds, then trims the blanks the cut may leave at the end; an empty name
// stays empty.
QString StoredFolderName(const QString& name) {
  qsizetype length = std::min<qsizetype>(name.size(), DocNameLength);
  // A character beyond 16 bits is kept whole or not at all: its half alone would be stored as "?".
  if (length < name.size() && name.at(length - 1).isHighSurrogate() && name.at(length).isLowSurrogate()) --length;
  return TrimBlanks(name.left(length));
}

QString FolderPattern::Shown() const {
  return (anyBefore ? QStringLiteral("%") : QString()) + text + (anyAfter ? QStringLiteral("%") : QString());
}

// A negative count keeps the last characters with a leading wildcard, and a positive count keeps
// the first with a trailing one. Parse text keeps the name up to the first character of its first
// match: "ACME - Pay" with Text "-" gives "ACME -%". If no pattern was built, the whole name is
// matched exactly.
FolderPattern FolderSearchPattern(const QString& name, const ParseSetting& parse) {
  FolderPattern pattern;
  if (parse.Count < 0) {
    pattern = {TrimBlanks(name.right(-qsizetype(parse.Count))), true, false};
  } else if (parse.Count > 0) {
    pattern = {TrimBlanks(name.left(parse.Count)), false, true};
  } else if (!parse.Text.isEmpty()) {
    const qsizetype at = name.toUpper().indexOf(parse.Text);
    if (at >= 0) pattern = {name.left(at + 1), false, true};
  }
  if (pattern.Shown().isEmpty()) pattern = {name, false, false};
  return pattern;
}

// The name's part is matched as text, cut to what DOCNAME can hold, so that a name longer than
// that finds the folder it was stored in; only the wildcards of the parse setting match more.
QString FolderNameLike(const FolderPattern& pattern, qint64 engine) {
  const QString text = StripQuotes(EscapeLikeText(StoredFolderName(pattern.text), engine)).toUpper();
  const QString literal = (pattern.anyBefore ? QStringLiteral("%") : QString()) + text +
                          (pattern.anyAfter ? QStringLiteral("%") : QString());
  return QStringLiteral("LIKE '") + literal + QStringLiteral("'") + LikeEscapeClause(literal, engine);
}

// The rule's public flag holds only when its stored value reads numerically as 1.
qint64 CheckForFolder(FolderContext& cx, const QString& Folder_Name, const QString& ParseCharacters, qint64 Parent_Folder,
                      int ThisRule, const QString& Folder_Library, const QString& Item_Library) {
  const RuleRecords& rules = cx.rules.RuleTable;
  return CheckForFolderOfRule(cx, Folder_Name, ParseCharacters, Parent_Folder, rules(field::RuleName, ThisRule),
                              NumericValue(rules(field::RULE_CREATE_PUBLIC_FOLDERS, ThisRule)) == 1, Folder_Library,
                              Item_Library);
}

qint64 CheckForFolderOfRule(FolderContext& cx, const QString& Folder_Name, const QString& ParseCharacters,
                            qint64 Parent_Folder, const QString& RuleName, bool PublicFolders, const QString& Folder_Library,
                            const QString& Item_Library) {
  // An empty name returns 0 at once, with no search and no log line.
  if (Folder_Name.isEmpty()) return 0;
  const ScreenGuard guard(cx);
  LookUp q;
  q.name = NormaliseFolderName(Folder_Name);
  q.parse = ReadParseSetting(ParseCharacters);
  q.parent = Parent_Folder;
  q.ruleName = RuleName;
  q.publicFolders = PublicFolders;
  q.folderLibrary = Folder_Library;
  q.itemLibrary = Item_Library;
  // Stays -1 when FindFolder throws, so a trapped failure never reads as "not found".
  qint64 result = -1;
  try {
    result = FindFolder(cx, q);
  } catch (const std::exception& failure) {
    LogTrapped(cx, failure);
  }
  Hyphens(cx);
  return result;
}

}  // namespace sw
