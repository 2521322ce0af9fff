// Giving an item just filed into a folder the folder's trustees.
#include <cmath>
#include <vector>

#include "core/library.h"
#include "core/library_checks.h"
#include "core/log.h"
#include "core/screen_guard.h"
#include "core/session.h"
#include "core/sql.h"
#include "core/text.h"
#include "security/security.h"
#include "security/security_context.h"
#include "security/security_template.h"

namespace sw {

namespace {

// One trustee row of the parent folder, texts trimmed.
struct FolderTrustee {
  QString UserId;
  QString GroupId;
  QString Rights;
};

// Holds the profile's SYSTEM_ID, normalized to a whole number because it is pasted into later SQL,
// and the trimmed user ids of the author and typist; both ids are equal when the author did not
// resolve.
struct InheritingItem {
  QString ProfileSystemId;
  QString AuthorUserId;
  QString TypistUserId;
};

// The folder's trustee rows that carry rights; None when it has no trustee rows at all (not
// even rows without rights).
ReadResult ReadFolderTrustees(SecurityContext& cx, qint64 Parent, std::vector<FolderTrustee>& list) {
  // Returns Rejected when the query fails, before any result is read. Trustees are appended to the
  // caller's list rather than replacing it.
  if (!RunQuery(cx, ItemTrusteesQuery(Parent))) return ReadResult::Rejected;
  dm::PcdSql& pcd = SqlObject(cx);
  const qint64 count = pcd.RowCount();
  // An empty result is None, not Found with an empty list, so the caller can tell a folder with no
  // trustee rows from one whose rows all have blank rights.
  if (count == 0) {
    pcd.ReleaseResults();
    return ReadResult::None;
  }
  for (;;) {
    const QString rights = TrimBlanks(pcd.ColumnValue(3));
    if (!rights.isEmpty()) list.push_back({TrimBlanks(pcd.ColumnValue(1)), TrimBlanks(pcd.ColumnValue(2)), rights});
    // The loop stops when NextRow reports no further row, or when the list already holds as many
    // entries as the query reported rows. For example, 3 rows with one blank rights leave 2
    // entries, and the loop ends on NextRow.
    if (static_cast<qint64>(list.size()) >= count || pcd.NextRow() == 0) break;
  }
  pcd.ReleaseResults();
  return ReadResult::Found;
}

// The item's profile with its author and typist; the typist stands in for an author who does
// not resolve.
ReadResult ReadInheritingItem(SecurityContext& cx, const QString& n, InheritingItem& item) {
  const QString byAuthor = QStringLiteral(
      "SELECT P.SYSTEM_ID, A.USER_ID, T.USER_ID, P.DEFAULT_RIGHTS FROM [OWNER].PROFILE P, [OWNER].PEOPLE A, "
      "[OWNER].PEOPLE T WHERE P.AUTHOR = A.SYSTEM_ID AND P.TYPIST = T.SYSTEM_ID AND P.DOCNUMBER = ");
  const QString byTypist = QStringLiteral(
      "SELECT P.SYSTEM_ID, T.USER_ID, T.USER_ID, P.DEFAULT_RIGHTS FROM [OWNER].PROFILE P, [OWNER].PEOPLE T WHERE "
      "P.TYPIST = T.SYSTEM_ID AND P.DOCNUMBER = ");
  // The author join runs first. If it yields no row, the typist-only query fills both user columns
  // from the typist.
  if (!RunQuery(cx, byAuthor + n)) return ReadResult::Rejected;
  if (SqlObject(cx).RowCount() == 0) {
    SqlObject(cx).ReleaseResults();
    if (!RunQuery(cx, byTypist + n)) return ReadResult::Rejected;
  }
  dm::PcdSql& pcd = SqlObject(cx);
  if (pcd.RowCount() == 0) {
    pcd.ReleaseResults();
    return ReadResult::None;
  }
  // Column 4, DEFAULT_RIGHTS, is fetched but never read here.
  item = {FormatNumber(WholeNumericValue(pcd.ColumnValue(1))), TrimBlanks(pcd.ColumnValue(2)),
          TrimBlanks(pcd.ColumnValue(3))};
  pcd.ReleaseResults();
  return ReadResult::Found;
}

// The folder's trustees are read where the folder lives and the item's written where the item
// lives: a number means another item, or none, in any other library.
bool SwitchFor(SecurityContext& cx, const QString& library, const QString& n) {
  // An empty library name keeps the current library. A failed connect is logged with the document
  // number, and the caller stops.
  if (library.isEmpty() || ConnectLibrary(cx, library)) return true;
  LogThenHyphens(cx, QStringLiteral("Error: Unable to connect to library ") + library +
                  QStringLiteral(" - cannot set security inheritance for document ") + n);
  return false;
}

// Deleting first makes the insert a replacement. If the same trustee appears twice, the later
// row's rights are the ones that remain.
void ReplaceTrustee(SecurityContext& cx, TrusteeKind kind, const QString& sid, const QString& id, const QString& rights) {
  RunWrite(cx, TrusteeDeleteSql(kind, sid, id));
  RunWrite(cx, TrusteeInsertSql(kind, sid, id, rights));
}

// Security enabled, the item's own trustees gone, author and typist with their own rights, then
// the folder's trustees with the folder's rights.
void WriteInheritedSecurity(SecurityContext& cx, const InheritingItem& item, const std::vector<FolderTrustee>& list) {
  const QString& sid = item.ProfileSystemId;
  const QString own = QString::number(OwnTrusteeRights);
  LogThenHyphens(cx, QStringLiteral("Enabling document security"));
  // Security is enabled before the trustee rows are rebuilt. SecurityLinkClause adds to the SET
  // list according to the library's SecurityLinkExists flag.
  RunWrite(cx, QStringLiteral("UPDATE [OWNER].PROFILE SET DEFAULT_RIGHTS = 1") + SecurityLinkClause(cx.library.SecurityLinkExists) +
                   QStringLiteral(" WHERE SYSTEM_ID = ") + sid);
  LogThenHyphens(cx, QStringLiteral("Removing existing trustees"));
  // Every existing trustee row of the item is removed, so afterwards only the author, the typist
  // and the folder's trustees remain.
  RunWrite(cx, QStringLiteral("DELETE FROM [OWNER].SECURITY WHERE THING = ") + sid);
  if (!item.AuthorUserId.isEmpty()) {
    LogThenHyphens(cx, QStringLiteral("Adding security for author ") + item.AuthorUserId);
    ReplaceTrustee(cx, TrusteeKind::Person, sid, item.AuthorUserId, own);
  }
  // The typist is skipped when equal to the author, which always happens after the typist-only
  // profile read.
  if (!item.TypistUserId.isEmpty() && item.TypistUserId != item.AuthorUserId) {
    LogThenHyphens(cx, QStringLiteral("Adding security for typist ") + item.TypistUserId);
    ReplaceTrustee(cx, TrusteeKind::Person, sid, item.TypistUserId, own);
  }
  // The logged count is the whole list, including rows later passed over because they name the
  // author or typist and have no group.
  const QString count = FormatNumber(static_cast<qint64>(list.size()));
  LogThenHyphens(cx, QStringLiteral("Adding ") + count + QStringLiteral(" folder trustee(s) to profiled document"));
  for (const FolderTrustee& row : list) {
    // The item's author and typist keep their own rights whatever the folder gives them.
    if (!row.UserId.isEmpty() && row.UserId != item.AuthorUserId && row.UserId != item.TypistUserId)
      ReplaceTrustee(cx, TrusteeKind::Person, sid, row.UserId, row.Rights);
    else if (!row.GroupId.isEmpty())
      ReplaceTrustee(cx, TrusteeKind::Group, sid, row.GroupId, row.Rights);
  }
  LogThenHyphens(cx, QStringLiteral("Finished adding ") + count + QStringLiteral(" folder trustees to profiled document"));
}

bool Inherit(SecurityContext& cx, qint64 DocNumber, qint64 Parent, const QString& Folder_Library,
             const QString& Item_Library) {
  if (!cx.session.CurrentLibrary) {
    LogThenHyphens(cx, QStringLiteral("Error: Library object not set - cannot continue"));
    return false;
  }
  // Zero in either number means "not given". The call fails before any library is switched.
  if (DocNumber == 0 || Parent == 0) {
    LogMessage(cx, QStringLiteral("Error: No document number or parent folder id specified - cannot set security inheritance"));
    return false;
  }
  const QString n = FormatNumber(DocNumber);
  const QString p = FormatNumber(Parent);
  SetStatus(cx, QStringLiteral("InheritSecurity: Setting security for document #") + n +
                    QStringLiteral(" to match security from folder #") + p);
  LogMessage(cx, HyphenLine);

  // Trustees are read in Folder_Library. The item's profile read and all writes happen after the
  // second switch, in Item_Library.
  if (!SwitchFor(cx, Folder_Library, n)) return false;
  std::vector<FolderTrustee> list;
  const ReadResult trustees = ReadFolderTrustees(cx, Parent, list);
  if (trustees == ReadResult::Rejected) {
    LogThenHyphens(cx, QStringLiteral("Error: Unable to read the trustees of folder #") + p +
                    QStringLiteral(" - not setting security for document ") + n);
    return false;
  }
  // No trustee rows at all is treated as a failure and returns false.
  if (trustees == ReadResult::None) {
    LogMessage(cx, QStringLiteral("No trustees found for parent folder - not setting security for document ") + n);
    return false;
  }
  // Rows exist but none carry rights: the item is left unchanged and the call still returns true.
  if (list.empty()) {
    LogMessage(cx, QStringLiteral("No trustees found for parent folder #") + p +
                       QStringLiteral(" - not changing security for document ") + n);
    return true;
  }
  LogThenHyphens(cx, QStringLiteral("Inheriting security for item #") + n + QStringLiteral(" from folder #") + p);

  if (!SwitchFor(cx, Item_Library, n)) return false;
  InheritingItem item;
  const ReadResult profile = ReadInheritingItem(cx, n, item);
  if (profile == ReadResult::Rejected) {
    LogThenHyphens(cx, QStringLiteral("Error: Unable to read the profile of document ") + n + QStringLiteral(" - cannot set security"));
    return false;
  }
  if (profile == ReadResult::None) {
    LogMessage(cx, QStringLiteral("Error: Unable to locate profile for document ") + n + QStringLiteral(" - cannot set security"));
    return false;
  }
  // The writes run in whichever library the second SwitchFor left current.
  WriteInheritedSecurity(cx, item, list);
  return true;
}

}  // namespace

bool InheritSecurity(SecurityContext& cx, qint64 DocNumber, qint64 Parent, const QString& Folder_Library,
                     const QString& Item_Library) {
  // A failed CheckFusion returns false before the screen guard is taken, so nothing is restored
  // for that path.
  if (!CheckFusion(cx, QStringLiteral("InheritSecurity"))) return false;
  // The answer stands whatever the way back does.
  const ScreenGuard back(cx, ScreenParts{.skipNoLibrary = true, .onlyWhenLeft = true});
  bool result = false;
  // result changes only when Inherit returns normally. Any DmCallFailure or std::exception is
  // reported through ReportError and yields false.
  try {
    result = Inherit(cx, DocNumber, Parent, Folder_Library, Item_Library);
  } catch (const DmCallFailure& e) {
    ReportError(cx, e.Number(), e.Source(), e.Description());
  } catch (const std::exception& e) {
    ReportError(cx, ErrAutomation, QStringLiteral("InheritSecurity"), QString::fromLocal8Bit(e.what()));
  }
  return result;
}

}  // namespace sw
