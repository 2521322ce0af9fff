#include "run/row_transaction.h"

#include <algorithm>

#include "core/library.h"
#include "core/library_checks.h"
#include "core/log.h"
#include "core/screen_guard.h"
#include "core/text.h"
#include "run/run_context.h"
#include "security/workspace.h"

namespace sw {

namespace {

// Whether one of the row's levels is the folder the rule routes to its e-mail library, its name
// made as the level loop makes it.
bool RoutesALevel(RunContext& cx) {
  const RuleRowsState& rows = cx.runState.rows;
  const int levels = std::min(rows.LevelCount, static_cast<int>(rows.LevelNames.size()) - 1);
  for (int k = 1; k <= levels; ++k)
    if (NamesRoutedFolder(cx, LevelFolderName(rows, k))) return true;
  return false;
}

// The libraries the row may write to, in the order their parts are opened. The e-mail library
// only for a row that routes a level there: a part opened for nothing costs two switches and a
// transaction in that library for every row.
QStringList RowLibraries(RunContext& cx) {
  const RuleWorkingValues& rule = cx.runState.rule;
  QStringList libraries{rule.LibraryName};
  const bool elsewhere = !rule.EmailOverrideName.isEmpty() && !rule.EmailOverrideLibrary.isEmpty() &&
                         rule.EmailOverrideLibrary.compare(rule.LibraryName, Qt::CaseInsensitive) != 0 && RoutesALevel(cx);
  if (elsewhere) libraries << rule.EmailOverrideLibrary;
  std::sort(libraries.begin(), libraries.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return libraries;
}

bool IsRuleLibrary(RunContext& cx, const QString& library) {
  return library.compare(cx.runState.rule.LibraryName, Qt::CaseInsensitive) == 0;
}

// Rows per group. Each commit is a durable write to the library's disk and the moment other
// computers get the write lock: sixty-four rows share that cost (the time limit below ends a
// group of slow rows first), while a kill or a refused commit costs at most sixty-four rows
// done again, a few seconds of work at worst.
constexpr int RowsPerGroup = 64;
// The longest a group stays open by the run's clock: another computer waiting for the library's
// write lock gets it between two groups, after a few groups at most, far within the database's
// busy timeout.
constexpr qint64 GroupMilliseconds = 50;

// What one row can take at most in any one library, by the level: a new folder's document number,
// its rows and root entry (seven ids in one draw, one more when it is made public apart), its
// filing in the parent, the filing's row in the item's own library and that row again from the
// parent's sort, the document a document rule files there.
constexpr qint64 IdsPerLevel = 12;
// By the workspace call for one user: the user's root, the workspace with its five properties, the
// folder's entry with its seven.
constexpr qint64 IdsPerWorkspaceCall = 15;
// The people counted when the count cannot be read.
constexpr qint64 PeopleUnread = 1024;

struct RowKeys {
  qint64 systemIds = 0;
  qint64 docNumbers = 0;
};

// The users one row adds its folders to the workspaces of: at the author's level the author, the
// linked people and the rule's group, at the typist's level the typist. None without those levels.
qint64 WorkspaceCalls(RunContext& cx, const RowGroup& group) {
  const RuleWorkingValues& rule = cx.runState.rule;
  if (rule.RULE_WORKSPACE_AUTHOR <= 0 && rule.RULE_WORKSPACE_TYPIST <= 0) return 0;
  return std::max<qint64>(group.people, 0) + 1;
}

// What a library holds ready for the row: what the row can take at most (all of it, in each
// library it writes to: simple and never short), and the workspace entries of `rowsAfter` rows
// after it in the group, which may reach the library without its check before they begin. A group
// begins RowsPerGroup rows at most.
RowKeys LibraryBound(RunContext& cx, const RowGroup& group, qint64 rowsAfter) {
  const qint64 levels = std::max(cx.runState.rows.LevelCount, 1);
  const qint64 workspaceIds = WorkspaceCalls(cx, group) * IdsPerWorkspaceCall;
  return {levels * IdsPerLevel + workspaceIds + std::max<qint64>(rowsAfter, 0) * workspaceIds, levels};
}

bool Reserve(RunContext& cx, const RowKeys& keys) {
  return cx.session.pSQL && cx.session.pSQL->ReserveKeys(keys.systemIds, keys.docNumbers);
}

// The rule library's people, read as a group is about to begin (by a rule with workspaces only).
void CountPeople(RunContext& cx, RowGroup& group) {
  group.people = 0;
  if (WorkspaceCalls(cx, group) == 0) return;
  const SqlAnswer count = QueryFirstValue(cx, QStringLiteral("SELECT COUNT(*) FROM [OWNER].PEOPLE"));
  group.people = count.succeeded ? WholeNumericValue(count.value) : PeopleUnread;
}

bool HasPart(const std::vector<SqlTransaction>& parts, const QString& library) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](const SqlTransaction& part) { return part.Library.compare(library, Qt::CaseInsensitive) == 0; });
}

// Opens the group's transaction in every library a row of the rule may write to, and in those
// its rows reached before. False, with the database's reason, when the rule's library cannot take
// part.
bool BeginGroup(RunContext& cx, RowGroup& group, QString& failure) {
  const QString remembered = CurrentLibraryNameOrEmpty(cx);
  const QStringList needed = RowLibraries(cx);
  QStringList libraries = needed;
  for (const QString& library : group.reached)
    if (!libraries.contains(library, Qt::CaseInsensitive)) libraries << library;
  std::sort(libraries.begin(), libraries.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  // Opened in name order, held as the group ends them: the e-mail library's, the reached ones,
  // the rule library's.
  std::vector<SqlTransaction> elsewhere, own, reachedParts;
  bool opened = true;
  for (const QString& library : libraries) {
    const bool rules = IsRuleLibrary(cx, library);
    const bool reached = !needed.contains(library, Qt::CaseInsensitive);
    // A library that cannot be reached gets no part: its level then fails by itself, and a
    // reached one is joined again when a row needs it.
    if (!ConnectLibrary(cx, library)) {
      if (rules) opened = false;
      continue;
    }
    // Outside the transaction: the ranges are reserved in a commit of their own.
    const bool reserved = Reserve(cx, LibraryBound(cx, group, RowsPerGroup - 1));
    const SqlTransaction part = reserved ? BeginTransaction(cx) : SqlTransaction{};
    if (part.Opened) {
      (reached ? reachedParts : rules ? own : elsewhere).push_back(part);
      continue;
    }
    if (reached) continue;
    opened = false;
    if (cx.session.pSQL) failure = CleanErrorDescription(cx.session.pSQL->ErrDescription());
    break;
  }
  group.parts = elsewhere;
  group.parts.insert(group.parts.end(), reachedParts.begin(), reachedParts.end());
  group.parts.insert(group.parts.end(), own.begin(), own.end());
  if (!opened) {
    for (const SqlTransaction& part : group.parts) EndTransaction(cx, part, false);
    group.parts.clear();
  }
  if (!remembered.isEmpty()) ConnectLibrary(cx, remembered);
  group.started = cx.runState.control.Now();
  group.workspaceCacheRows = cx.security.WorkspaceCacheCount;
  return opened;
}

bool GroupHolds(const RowGroup& group, const QStringList& libraries) {
  return std::all_of(libraries.begin(), libraries.end(), [&](const QString& library) { return HasPart(group.parts, library); });
}

bool GroupDue(RunContext& cx, const RowGroup& group) {
  if (static_cast<int>(group.rows.size()) >= RowsPerGroup) return true;
  const qint64 elapsed = group.started.msecsTo(cx.runState.control.Now());
  // A clock set back counts as time up.
  return elapsed >= GroupMilliseconds || elapsed < 0;
}

// The database gave up the group's transaction in some library: nothing of it can commit.
bool GroupLost(RunContext& cx, const RowGroup& group) {
  for (const SqlTransaction& part : group.parts)
    if (TransactionPartFailed(cx, part)) return true;
  return false;
}

// Only a group with work committed in another library before has work there that now stands
// alone: routed folders filed under the rule library's lost numbers, or workspace entries
// linking them.
void LogRefusedCommit(RunContext& cx, RowGroup& group, const QString& library, bool afterOtherLibrary) {
  const QString text = (IsRuleLibrary(cx, library) ? QStringLiteral("Error: The work in library ")
                                                   : QStringLiteral("Error: The workspace entries in library ")) +
                       library + QStringLiteral(" could not be committed");
  group.splitCommit = afterOtherLibrary;
  LogMessage(cx, group.splitCommit ? text + QStringLiteral(" after the work in the other library was") : text);
}

// Where a library newly joined goes among the group's parts: before the rule library's, which
// ends last.
std::vector<SqlTransaction>::iterator JoinedPartPlace(RunContext& cx, std::vector<SqlTransaction>& parts) {
  return std::find_if(parts.begin(), parts.end(), [&](const SqlTransaction& part) { return IsRuleLibrary(cx, part.Library); });
}

}  // namespace

bool NamesRoutedFolder(RunContext& cx, const QString& name) {
  return TrimBlanks(cx.runState.rule.EmailOverrideName).toUpper() == TrimBlanks(name).toUpper();
}

QString RowNotKeptMessage(int item, const QString& levelValues) {
  return QStringLiteral("Error: The folders of item #") + FormatNumber(item) + QStringLiteral(" (") + levelValues +
         QStringLiteral(") were not kept - the item will be processed again");
}

namespace {

// The row's savepoints in the libraries it needs. `lacking` is set when one of them lacks the ids
// the row can take: the row's parts are then gone back to and none is open.
void OpenRowParts(RunContext& cx, RowGroup& group, const QStringList& needed, RowTransaction& row, bool& lacking) {
  const QString remembered = CurrentLibraryNameOrEmpty(cx);
  row.opened = true;
  lacking = false;
  for (const SqlTransaction& part : group.parts) {
    if (!needed.contains(part.Library, Qt::CaseInsensitive)) continue;
    const bool connected = ConnectLibrary(cx, part.Library);
    if (connected && !Reserve(cx, LibraryBound(cx, group, RowsPerGroup - group.begun - 1))) {
      lacking = true;
      row.opened = false;
      if (cx.session.pSQL) row.failure = CleanErrorDescription(cx.session.pSQL->ErrDescription());
      break;
    }
    const SqlTransaction own = connected ? BeginSavepoint(cx) : SqlTransaction{};
    if (!own.Opened) {
      row.opened = false;
      if (cx.session.pSQL) row.failure = CleanErrorDescription(cx.session.pSQL->ErrDescription());
      break;
    }
    row.parts.push_back(own);
  }
  if (!row.opened) {
    for (const SqlTransaction& part : row.parts) EndTransaction(cx, part, false);
    row.parts.clear();
  }
  if (!remembered.isEmpty()) ConnectLibrary(cx, remembered);
}

}  // namespace

RowTransaction BeginRowTransaction(RunContext& cx, RowGroup& group) {
  RowTransaction row;
  row.workspaceCacheRows = cx.security.WorkspaceCacheCount;
  const QStringList needed = RowLibraries(cx);
  // The group's transactions are opened together, in name order; one the row needs and the group
  // lacks comes with the next group, as does a row past the most a group's reserved ids allow for.
  if (!group.parts.empty() && (!GroupHolds(group, needed) || group.begun >= RowsPerGroup)) EndRowGroup(cx, group, true);
  // A library short of the ids the row can take gets them before the next group begins; a group
  // begun for the row reserved them, so one still short cannot have them.
  for (;;) {
    if (group.splitCommit) return row;
    const bool fresh = group.parts.empty();
    if (fresh) CountPeople(cx, group);
    if (fresh && !BeginGroup(cx, group, row.failure)) return row;
    bool lacking = false;
    OpenRowParts(cx, group, needed, row, lacking);
    if (!lacking || fresh) break;
    EndRowGroup(cx, group, true);
  }
  if (row.opened) ++group.begun;
  return row;
}

bool JoinRowLibrary(RunContext& cx, RowGroup& group, RowTransaction& row, const QString& library) {
  if (library.isEmpty() || HasPart(row.parts, library)) return true;
  if (!row.opened) return false;
  const ScreenGuard back(cx, ScreenParts{.skipNoLibrary = true, .onlyWhenLeft = true});
  if (!ConnectLibrary(cx, library)) return false;
  if (!HasPart(group.parts, library)) {
    // What the row and the group's later rows can take there is reserved before its part begins.
    if (!Reserve(cx, LibraryBound(cx, group, RowsPerGroup - group.begun))) return false;
    const SqlTransaction part = BeginTransaction(cx);
    if (!part.Opened) return false;
    group.parts.insert(JoinedPartPlace(cx, group.parts), part);
    if (!group.reached.contains(library, Qt::CaseInsensitive)) group.reached << library;
  }
  const SqlTransaction own = BeginSavepoint(cx);
  if (!own.Opened) return false;
  row.parts.push_back(own);
  return true;
}

RowOutcome EndRowTransaction(RunContext& cx, RowGroup& group, const RowTransaction& row, bool commit) {
  bool stands = commit && row.opened && !OpenTransactionFailed(cx);
  for (const SqlTransaction& part : row.parts)
    if (!EndTransaction(cx, part, stands)) stands = false;
  if (GroupLost(cx, group)) {
    EndRowGroup(cx, group, false);
    return RowOutcome::GroupLost;
  }
  if (stands) return RowOutcome::Stands;
  CutWorkspaceCache(cx.security, row.workspaceCacheRows);
  return RowOutcome::Undone;
}

void KeepRowInGroup(RunContext& cx, RowGroup& group, const GroupRow& row) {
  group.rows.push_back(row);
  if (GroupDue(cx, group)) EndRowGroup(cx, group, true);
}

bool EndRowGroup(RunContext& cx, RowGroup& group, bool commit) {
  if (group.parts.empty()) return true;
  // Written before the commit, not after it: a kill in between would lose lines of rows that
  // stand, while lines of rows that a kill undoes are logged again by the run that redoes them.
  FlushLog(cx);
  bool stands = commit;
  bool othersCommitted = false;
  for (const SqlTransaction& part : group.parts) {
    const bool committed = EndTransaction(cx, part, stands);
    if (stands && !committed) {
      stands = false;
      LogRefusedCommit(cx, group, part.Library, othersCommitted);
    }
    othersCommitted = othersCommitted || (stands && committed);
  }
  group.parts.clear();
  group.begun = 0;
  if (!stands) {
    RuleWorkingValues& rule = cx.runState.rule;
    CutWorkspaceCache(cx.security, group.workspaceCacheRows);
    for (const GroupRow& row : group.rows) {
      rule.AddedCount -= row.added;
      ++rule.ErrorCount;
      LogMessage(cx, RowNotKeptMessage(row.item, row.levelValues));
    }
    if (!group.rows.empty())
      cx.ui->SetErrorAndAddedLabels(FormatNumber(rule.ErrorCount), FormatNumber(rule.AddedCount));
  }
  group.rows.clear();
  return stands;
}

}  // namespace sw
