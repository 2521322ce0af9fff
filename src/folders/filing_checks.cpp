/*
 * Decides whether a document can be filed into a parent folder, which may sit in another library,
 * and returns GoOn, AlreadyFiled or Refused. CheckFiling runs the checks in a fixed order: first
 * the SQL and rights checks in the parent's library, then those in the item's library, which leave
 * the item's profile open, then the item's effective rights, then opening the parent folder and
 * checking its effective rights. The steps share state through the context: the session's current
 * library, set by ConnectLibrary, and the ProfileObject and FolderObject slots, which later steps
 * read. The SQL helpers throw DmCallFailure when a statement fails, so only a refusal logged by a
 * check comes back as Refused.
 */
#include "folders/filing_checks.h"

#include <QChar>
#include <cmath>
#include <functional>

#include "core/library.h"
#include "core/log.h"
#include "core/session.h"
#include "core/sql.h"
#include "core/text.h"
#include "folders/folder_context.h"
#include "folders/folders.h"
#include "folders/sort_folders.h"

namespace sw {

using namespace folder_sql;

namespace {

// A double quote, used to wrap the parent folder's description in the log line of ListedInParent.
const QString Q = QStringLiteral("\"");
// A user whose primary group equals this name passes MayManageFolders without either library right
// being read.
const QString Supervisors = QStringLiteral("DOCS_SUPERVISORS");

[[noreturn]] void RaiseNotSet(const QString& source) {
  throw DmCallFailure(ErrObjectNotSet, source, QStringLiteral("Object variable or With block variable not set"));
}

// Callers get a reference, never null: with no current library this throws instead of returning.
dm::DmLibrary& Library(Context& cx) {
  if (!cx.session.CurrentLibrary) RaiseNotSet(QStringLiteral("DOCSObjects.Library"));
  return *cx.session.CurrentLibrary;
}

QString Number(qint64 n) { return FormatNumber(n); }

// A missing properties collection or a missing property throws; it never reads as false. Only the
// property's value can deny the right.
bool HasRight(Context& cx, const QString& name) {
  const dm::DmLibraryPropertiesPtr properties = Library(cx).Properties();
  if (!properties) RaiseNotSet(QStringLiteral("DOCSObjects.Library"));
  const dm::DmLibraryPropertyPtr property = properties->Item(name);
  if (!property)
    throw DmCallFailure(ErrObjectNotSet, QStringLiteral("DOCSObjects.Library"),
                        QStringLiteral("The library property ") + name + QStringLiteral(" cannot be read"));
  return filing::RightGranted(property->Value());
}

// A DM call inside the effective-rights checks: whatever fails there is passed over.
template <class T>
T PassedOver(const std::function<T()>& call, T fallback) {
  // Only exceptions derived from std::exception become the fallback; anything else still
  // propagates.
  try {
    return call();
  } catch (const std::exception&) {
    return fallback;
  }
}

// ---- The checks in the parent's library ----

bool MayManageFolders(Context& cx) {
  // The group test comes first, so a supervisor needs neither right. Anyone else needs both, and
  // HasRight can throw before the second is read.
  dm::DmLibrary& library = Library(cx);
  if (library.PrimaryGroup() == Supervisors) return true;
  const bool manageRoot = HasRight(cx, QStringLiteral("User.ManageRootFolders"));
  const bool createFolder = HasRight(cx, QStringLiteral("User.CreateFolder"));
  if (manageRoot && createFolder) return true;
  LogThenHyphens(cx, QStringLiteral("Error: ") + library.UserName() + QStringLiteral(" does not have rights to manage folders in library ") +
                  library.Name());
  return false;
}

// Two separate tests give two messages. The PROFILE query finds no row when the number is missing
// or its application is not FOLDER. The FOLDER query catches a profile marked as a folder that has
// no FOLDER row.
bool ParentIsFolder(Context& cx, qint64 Parent) {
  const QString library = CurrentName(cx);
  StatusThenHyphens(cx, QStringLiteral("Making sure parent folder #") + Number(Parent) + QStringLiteral(" exists as a folder in library ") +
                     library);
  const qint64 profiles = filing::CountOf(
      cx, {QStringLiteral("SELECT COUNT(*) FROM [OWNER].PROFILE WHERE DOCNUMBER = ? AND APPLICATION = (SELECT SYSTEM_ID FROM "
                          "[OWNER].APPS WHERE APPLICATION = 'FOLDER')"),
           {Number(Parent)}});
  if (profiles == 0) {
    LogThenHyphens(cx, QStringLiteral("Error: Parent folder #") + Number(Parent) + QStringLiteral(" does not exist, or is not a folder, in library ") +
                    library);
    return false;
  }
  const qint64 folders =
      filing::CountOf(cx, {QStringLiteral("SELECT COUNT(*) FROM [OWNER].FOLDER WHERE DOCNUMBER = ?"), {Number(Parent)}});
  if (folders == 0) {
    LogThenHyphens(cx, QStringLiteral("Error: Parent folder #") + Number(Parent) + QStringLiteral(" is not a folder in library ") + library);
    return false;
  }
  return true;
}

// Passes on a SECURITY row with ACCESSRIGHTS from 63 to 255 on the parent's profile, for the user
// or for any group the user is in. Otherwise it falls back to the primary group's universal
// access.
bool MayUseParent(Context& cx, qint64 Parent) {
  dm::DmLibrary& library = Library(cx);
  const QString user = library.UserName();
  if (filing::CountOf(cx, filing::ParentRightsQuery(Parent, user)) > 0) return true;
  // CountOf returns the first column of the result, so here it is the UNIV_ACCESS value, not a
  // count: 255 allows, 127 does not.
  const qint64 universal =
      filing::CountOf(cx, QStringLiteral("SELECT UNIV_ACCESS FROM [OWNER].GROUPS WHERE GROUP_ID = '") +
                              StripQuotes(library.PrimaryGroup()) + QStringLiteral("'"));
  if (universal > 127) return true;
  LogThenHyphens(cx, QStringLiteral("Error: ") + user + QStringLiteral(" does not have adequate rights to Parent folder #") + Number(Parent) +
                  QStringLiteral(" in library ") + library.Name());
  return false;
}

// Returns true when FOLDER_ITEM in the current library already links the item to the parent. The
// check itself logs nothing when it finds no link.
bool FiledInParentLibrary(Context& cx, qint64 DocNumber, qint64 Parent, const QString& Folder_Library,
                          const QString& Document_Library) {
  const QString library = CurrentName(cx);
  StatusThenHyphens(cx, QStringLiteral("Checking Folder_Item table in library ") + library + QStringLiteral(" to determine whether item #") +
                     Number(DocNumber) + QStringLiteral(" in library ") + Document_Library + QStringLiteral(" exists in folder #") +
                     Number(Parent) + QStringLiteral(" in library ") + library);
  if (filing::CountOf(cx, filing::FiledAlreadyQuery(DocNumber, Parent, Document_Library, Folder_Library)) == 0) return false;
  LogThenHyphens(cx, QStringLiteral("Folder_Item #") + Number(DocNumber) + QStringLiteral(" in library ") + Document_Library +
                  QStringLiteral(" exists in folder #") + Number(Parent) + QStringLiteral(" in library ") + library);
  return true;
}

// ---- The checks in the item's library ----

struct ItemStatus {
  // RowCount of the STATUS query; 0 means the document has no PROFILE row.
  qint64 rows = 0;
  qint64 status = 0;
};

// The status is read even when no row came back, so StatusAllowsFiling must test rows before it
// uses status.
ItemStatus ReadItemStatus(Context& cx, qint64 DocNumber) {
  filing::RunChecked(cx, {QStringLiteral("SELECT STATUS FROM [OWNER].PROFILE WHERE DOCNUMBER = ?"), {Number(DocNumber)}});
  dm::PcdSql& sql = Results(cx);
  ItemStatus item{sql.RowCount(), WholeNumericValue(sql.ColumnValue(1))};
  sql.ReleaseResults();
  return item;
}

bool StatusAllowsFiling(Context& cx, qint64 DocNumber, const ItemStatus& item) {
  const QString library = CurrentName(cx);
  if (item.rows == 0) {
    LogThenHyphens(cx, QStringLiteral("Error: Document #") + Number(DocNumber) +
                    QStringLiteral(" does not appear to exist in the Profile table in library ") + library +
                    QStringLiteral(" - cannot continue AddFolderItem"));
    return false;
  }
  // Only statuses 0 and 3 allow filing; for example, status 1 is logged and refused.
  if (item.status == 0 || item.status == 3) return true;
  LogThenHyphens(cx, QStringLiteral("Document #") + Number(DocNumber) + QStringLiteral(" Status is ") + Number(item.status) +
                  QStringLiteral(" in library ") + library + QStringLiteral(" - cannot continue AddFolderItem"));
  return false;
}

// Runs the same FOLDER_ITEM query as FiledInParentLibrary but in the item's library.
// CheckInItemLibrary calls it only when the two library names differ.
bool FiledInItemLibrary(Context& cx, qint64 DocNumber, qint64 Parent, const QString& Folder_Library,
                        const QString& Document_Library) {
  const QString library = CurrentName(cx);
  StatusThenHyphens(cx, QStringLiteral("Checking Folder_Item table in library ") + library + QStringLiteral(" to determine whether item #") +
                     Number(DocNumber) + QStringLiteral(" in library ") + library + QStringLiteral(" exists in folder #") +
                     Number(Parent) + QStringLiteral(" in library ") + Folder_Library);
  if (filing::CountOf(cx, filing::FiledAlreadyQuery(DocNumber, Parent, Document_Library, Folder_Library)) == 0) return false;
  LogThenHyphens(cx, QStringLiteral("Folder_Item #") + Number(DocNumber) + QStringLiteral(" in library ") + library +
                  QStringLiteral(" exists in folder #") + Number(Parent) + QStringLiteral(" in library ") + Folder_Library);
  return true;
}

// Only the User.SaveToRemoteLibrary property is checked, read from the current library, which is
// the item's library here.
bool MayFileRemotely(Context& cx, const QString& Folder_Library) {
  if (HasRight(cx, QStringLiteral("User.SaveToRemoteLibrary"))) return true;
  dm::DmLibrary& library = Library(cx);
  LogThenHyphens(cx, QStringLiteral("Error: ") + library.UserName() + QStringLiteral(" does not have rights to save folders to the (remote) Library ") +
                  Folder_Library + QStringLiteral(" from library ") + library.Name());
  return false;
}

// Leaves whatever OpenProfile returned in ProfileObject, even when it refuses. The previous object
// in the slot is closed first so it does not linger.
bool OpenItemProfile(FolderContext& cx, qint64 DocNumber, const QString& Document_Library) {
  CDoc(cx, Document_Library);
  filing::CloseProfileSlot(cx);
  dm::DmLibrary& library = Library(cx);
  LogThenHyphens(cx, QStringLiteral("Opening profile object #") + Number(DocNumber) + QStringLiteral(" for AddFolderItem in library ") +
                  library.Name());
  cx.items.ProfileObject = library.OpenProfile(DocNumber);
  const dm::DmProfilePtr& profile = cx.items.ProfileObject;
  if (!profile) {
    LogThenHyphens(cx, QStringLiteral("Error: Unable to open child Profile object #") + Number(DocNumber) +
                    QStringLiteral(" for AddFolderItem in library ") + library.Name());
    return false;
  }
  // A non-null profile with document number 0 is treated as not opened.
  if (profile->DocNumber() == 0) {
    LogThenHyphens(cx, QStringLiteral("Error: Unable to assign child Profile object #") + Number(DocNumber) +
                    QStringLiteral(" for AddFolderItem in library ") + library.Name());
    return false;
  }
  LogThenHyphens(cx, QStringLiteral("Profile object #") + Number(profile->DocNumber()) + QStringLiteral(" opened in library ") +
                  profile->Library());
  return true;
}

// Whether the item's own list of parent folders already holds the parent.
bool ListedInParent(Context& cx, qint64 DocNumber, qint64 Parent, const QString& Folder_Library) {
  // Needs ProfileObject to be open; CheckInItemLibrary calls this only after OpenItemProfile
  // succeeded.
  const double started = SecondsOfDay(cx);
  const dm::DmParentFoldersPtr parents = cx.items.ProfileObject->ParentFolders();
  const qint64 count = parents ? parents->Count() : 0;
  if (count > 0) {
    StatusThenHyphens(cx, QStringLiteral("Checking ") + Number(count) + QStringLiteral(" parent folder(s) to determine whether item #") +
                       Number(DocNumber) + QStringLiteral(" already exists in folder #") + Number(Parent));
    // Items are indexed from 1 to Count. A match needs the same number and the same library name,
    // ignoring case.
    for (qint64 i = 1; i <= count; ++i) {
      const dm::DmParentFolder entry = parents->Item(i);
      if (entry.DocNumber != Parent || entry.Library.compare(Folder_Library, Qt::CaseInsensitive) != 0) continue;
      LogThenHyphens(cx, QStringLiteral("Folder item #") + Number(DocNumber) + QStringLiteral(" already exists in folder #") +
                      Number(entry.DocNumber) + QStringLiteral(" in folder library ") + entry.Library + QStringLiteral(" ") + Q +
                      entry.Description + Q);
      return true;
    }
  }
  const double elapsed = SecondsOfDay(cx) - started;
  // The timing note is skipped when the start reads 0 and when the check took 1 second or less;
  // 2.6 seconds logs as 3. A match returns earlier and logs no timing.
  if (started != 0 && elapsed > 1)
    LogThenHyphens(cx, QStringLiteral("Note: The initial parent folder processing time for document #") + Number(DocNumber) +
                    QStringLiteral(" was ") + Number(std::llround(elapsed)) + QStringLiteral(" second(s)."));
  return false;
}

// "$DEFAULT_RIGHTS" 0 marks an unsecured item. A column that cannot be read says nothing, and
// the effective rights decide.
bool Unsecured(dm::DmProfile& profile) {
  // True only when the column exists and reads as 0. A missing column or an exception gives false,
  // and the item then counts as secured.
  return PassedOver<bool>(
      [&] {
        const dm::DmColumnsPtr columns = profile.Columns();
        const dm::DmColumnPtr column = columns ? columns->Item(QStringLiteral("$DEFAULT_RIGHTS")) : nullptr;
        return column && NumericValue(column->Value().toString()) == 0;
      },
      false);
}

// The user's effective rights on an opened profile (the item's or the parent's). Refuses only
// when the DM says the user cannot act; a right that cannot be determined allows the filing.
bool EffectiveRightsAllow(Context& cx, const dm::DmProfilePtr& profile, qint64 number, bool isFolder) {
  // Refuses only when CanAct is known to be false. A null profile, unreadable trustees or a failed
  // CanAct call all allow the filing, each with its own log line.
  const QString noun = isFolder ? QStringLiteral("folder") : QStringLiteral("document");
  const QString Noun = isFolder ? QStringLiteral("Folder") : QStringLiteral("Document");
  const QString target = noun + QStringLiteral(" #") + Number(number);
  if (!profile) {
    LogThenHyphens(cx, QStringLiteral("Warning: The profile object #") + Number(number) + QStringLiteral(" is not open to determine your rights"));
    return true;
  }
  // If the user name cannot be read, it is empty both in the logs and in the EffectiveRights
  // lookup.
  const QString user = PassedOver<QString>([&] { return Library(cx).UserName(); }, QString());
  StatusThenHyphens(cx, QStringLiteral("Checking rights for ") + user + QStringLiteral(" to ") + target);
  if (Unsecured(*profile)) {
    LogThenHyphens(cx, Noun + QStringLiteral(" #") + Number(number) + QStringLiteral(" is not secured"));
    return true;
  }
  const dm::DmEffectiveRightsPtr rights = PassedOver<dm::DmEffectiveRightsPtr>(
      [&] {
        const dm::DmTrusteesPtr trustees = profile->Trustees();
        return trustees ? trustees->EffectiveRights(user) : nullptr;
      },
      nullptr);
  // Three states: -1 for not determined, 1 for may act, 0 for may not act.
  const int canAct = rights ? PassedOver<int>([&] { return rights->CanAct() ? 1 : 0; }, -1) : -1;
  if (canAct < 0) {
    LogThenHyphens(cx, QStringLiteral("Error: Unable to determine rights for ") + user + QStringLiteral(" to ") + target);
    return true;
  }
  if (canAct == 1) {
    LogThenHyphens(cx, QStringLiteral("User ") + user + QStringLiteral(" appears to have sufficient rights to ") + target);
    return true;
  }
  LogThenHyphens(cx, QStringLiteral("Error: User ") + user + QStringLiteral(" has insufficient rights to ") + target);
  return false;
}

// Closes the item's profile and drops any earlier folder before switching to the folder library.
// After this the item's profile is no longer open.
bool OpenParentFolder(FolderContext& cx, qint64 Parent, const QString& Folder_Library) {
  filing::CloseProfileSlot(cx);
  cx.items.FolderObject.reset();
  if (!ConnectLibrary(cx, Folder_Library)) {
    LogThenHyphens(cx, QStringLiteral("Error: Unable to connect to library ") + Folder_Library);
    return false;
  }
  CDoc(cx, Folder_Library);
  dm::DmLibrary& library = Library(cx);
  StatusThenHyphens(cx, QStringLiteral("Opening Parent folder object #") + Number(Parent) + QStringLiteral(" in library ") + library.Name());
  cx.items.FolderObject = library.OpenFolder(Parent);
  const dm::DmFolderPtr& folder = cx.items.FolderObject;
  if (!folder) {
    LogThenHyphens(cx, QStringLiteral("Error: Unable to open parent folder object #") + Number(Parent) +
                    QStringLiteral(" for AddFolderItem in library ") + library.Name());
    return false;
  }
  if (folder->DocNumber() == 0) {
    LogThenHyphens(cx, QStringLiteral("Error: Unable to assign parent folder object #") + Number(Parent) +
                    QStringLiteral(" for AddFolderItem in library ") + library.Name());
    return false;
  }
  LogThenHyphens(cx, QStringLiteral("Parent folder object #") + Number(folder->DocNumber()) + QStringLiteral(" opened for AddFolderItem in library ") +
                  folder->Library());
  // The folder also goes into the profile slot, so the next EffectiveRightsAllow in CheckFiling
  // checks the parent rather than the item.
  cx.items.ProfileObject = folder;
  return true;
}

// The checks made while the parent's library is current.
FilingVerdict CheckInParentLibrary(FolderContext& cx, qint64 DocNumber, qint64 Parent, const QString& Folder_Library,
                                   const QString& Document_Library) {
  if (!ConnectLibrary(cx, Folder_Library)) {
    LogThenHyphens(cx, QStringLiteral("Error: Unable to connect to library ") + Folder_Library);
    return FilingVerdict::Refused;
  }
  // The checks short-circuit in this order, so a user without folder rights is refused before the
  // parent's existence is queried.
  if (!MayManageFolders(cx) || !ParentIsFolder(cx, Parent) || !MayUseParent(cx, Parent)) return FilingVerdict::Refused;
  // The FOLDER_ITEM link is looked for only after every refusal check has passed.
  if (FiledInParentLibrary(cx, DocNumber, Parent, Folder_Library, Document_Library)) return FilingVerdict::AlreadyFiled;
  return FilingVerdict::GoOn;
}

// The checks made while the item's library is current; ends with the item's profile open.
FilingVerdict CheckInItemLibrary(FolderContext& cx, qint64 DocNumber, qint64 Parent, const QString& Folder_Library,
                                 const QString& Document_Library) {
  if (!ConnectLibrary(cx, Document_Library)) {
    LogThenHyphens(cx, QStringLiteral("Error: Unable to connect to library ") + Document_Library);
    return FilingVerdict::Refused;
  }
  const ItemStatus item = ReadItemStatus(cx, DocNumber);
  if (!StatusAllowsFiling(cx, DocNumber, item)) return FilingVerdict::Refused;
  // SameLibrary compares names exactly, so remote filing rights are needed even for names that
  // differ only in case.
  if (!filing::SameLibrary(Folder_Library, Document_Library)) {
    if (FiledInItemLibrary(cx, DocNumber, Parent, Folder_Library, Document_Library)) return FilingVerdict::AlreadyFiled;
    if (!MayFileRemotely(cx, Folder_Library)) return FilingVerdict::Refused;
  }
  if (item.status == 3) {
    // Status 3 allows filing once it is back to 0; the reset stays whatever the later checks say.
    filing::RunChecked(cx, QStringLiteral("UPDATE [OWNER].PROFILE SET STATUS = 0 WHERE DOCNUMBER = ") + Number(DocNumber));
    Results(cx).ReleaseResults();
  }
  // Status 3 was already reset above, so a refusal here leaves the item at status 0.
  if (!OpenItemProfile(cx, DocNumber, Document_Library)) return FilingVerdict::Refused;
  if (ListedInParent(cx, DocNumber, Parent, Folder_Library)) return FilingVerdict::AlreadyFiled;
  return FilingVerdict::GoOn;
}

}  // namespace

namespace filing {

// A case-sensitive comparison: "lib" and "LIB" count as different libraries, while ListedInParent
// and CDoc ignore case.
bool SameLibrary(const QString& Folder_Library, const QString& Document_Library) { return Folder_Library == Document_Library; }

// A Bool value is used as it is. Other values are trimmed: "true" in any case or a number of -1
// grants the right, while "1", "0" and "" do not.
bool RightGranted(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  const QString text = TrimBlanks(value.toString());
  if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) return true;
  return !text.isEmpty() && NumericValue(text) == -1;
}

// The parameters are bound in order: item number, parent number, the item's library (LIBRARY),
// then the folder's library (PARENT_LIBRARY). Both library names are turned into system ids
// through REMOTE_LIBRARIES.
dm::FilledSql FiledAlreadyQuery(qint64 DocNumber, qint64 Parent, const QString& Document_Library, const QString& Folder_Library) {
  return {QStringLiteral("SELECT COUNT(*) FROM [OWNER].FOLDER_ITEM WHERE DOCNUMBER = ? AND PARENT = ? AND LIBRARY = (SELECT "
                         "SYSTEM_ID FROM [OWNER].REMOTE_LIBRARIES WHERE LIBRARY_NAME = ?) AND PARENT_LIBRARY = (SELECT "
                         "SYSTEM_ID FROM [OWNER].REMOTE_LIBRARIES WHERE LIBRARY_NAME = ?)"),
          {FormatNumber(DocNumber), FormatNumber(Parent), SqlText(Document_Library), SqlText(Folder_Library)}};
}

// The person subquery appears twice, so the user name is bound twice, after the parent number.
dm::FilledSql ParentRightsQuery(qint64 Parent, const QString& user) {
  const QString person = QStringLiteral("(SELECT SYSTEM_ID FROM [OWNER].PEOPLE WHERE USER_ID = ?)");
  return {QStringLiteral("SELECT COUNT(*) FROM [OWNER].SECURITY WHERE ACCESSRIGHTS BETWEEN 63 AND 255 AND THING = "
                         "(SELECT SYSTEM_ID FROM [OWNER].PROFILE WHERE DOCNUMBER = ?) AND (PERSONORGROUP = ") +
              person +
              QStringLiteral(" OR PERSONORGROUP IN (SELECT GROUPS_SYSTEM_ID FROM [OWNER].PEOPLEGROUPS WHERE PEOPLE_SYSTEM_ID = ") +
              person + QStringLiteral("))"),
          {FormatNumber(Parent), SqlText(user), SqlText(user)}};
}

// A statement that cannot be run throws ErrAutomation. A run that fails keeps its description,
// releases the results, then throws with the SQL error code. On success the results stay held, and
// the caller must release them.
void RunChecked(Context& cx, const dm::FilledSql& sql) {
  if (!RunSQL(cx, sql))
    throw DmCallFailure(ErrAutomation, QStringLiteral("PCDClient.PCDSQL"),
                        QStringLiteral("The statement could not be run: ") + sql.Text());
  dm::PcdSql& results = Results(cx);
  const qint64 code = results.SqlErrorCode();
  // 9 is the SQL object's way of saying that a statement without results ran.
  if (IsSqlSuccess(code)) return;
  const QString description = results.ErrDescription();
  results.ReleaseResults();
  throw DmCallFailure(code, QStringLiteral("PCDClient.PCDSQL"), description);
}

// Returns column 1 of the result as a whole number and always releases the results; any failure
// from RunChecked propagates.
qint64 CountOf(Context& cx, const dm::FilledSql& sql) {
  RunChecked(cx, sql);
  dm::PcdSql& results = Results(cx);
  const qint64 value = WholeNumericValue(results.ColumnValue(1));
  results.ReleaseResults();
  return value;
}

// A failing Close is ignored, but the slot is always emptied, so later steps see no stale object.
void CloseProfileSlot(Context& cx) {
  if (!cx.items.ProfileObject) return;
  try {
    cx.items.ProfileObject->Close();
  } catch (const std::exception&) {
    // Passed over: the slot is emptied all the same.
  }
  cx.items.ProfileObject.reset();
}

}  // namespace filing

// Each step runs only when the one before gave GoOn. On GoOn the folder library stays current, and
// the parent folder is held in both the FolderObject and ProfileObject slots.
FilingVerdict CheckFiling(FolderContext& cx, qint64 DocNumber, qint64 Parent, const QString& Folder_Library,
                          const QString& Document_Library) {
  FilingVerdict verdict = CheckInParentLibrary(cx, DocNumber, Parent, Folder_Library, Document_Library);
  if (verdict != FilingVerdict::GoOn) return verdict;
  verdict = CheckInItemLibrary(cx, DocNumber, Parent, Folder_Library, Document_Library);
  if (verdict != FilingVerdict::GoOn) return verdict;
  // ProfileObject here is the item's profile, left open by CheckInItemLibrary.
  if (!EffectiveRightsAllow(cx, cx.items.ProfileObject, DocNumber, false)) return FilingVerdict::Refused;
  if (!OpenParentFolder(cx, Parent, Folder_Library)) return FilingVerdict::Refused;
  if (!EffectiveRightsAllow(cx, cx.items.ProfileObject, Parent, true)) return FilingVerdict::Refused;
  return FilingVerdict::GoOn;
}

// Only writes a note when the current library's name differs from the given name, ignoring case.
// It never changes the current library, and any exception is swallowed.
void CDoc(FolderContext& cx, const QString& CDoc_Library) {
  try {
    // With error display off, or when CheckFusion fails, no note is written.
    if (!cx.ui->DisplayErrors()) return;
    if (!CheckFusion(cx, QStringLiteral("CDoc"))) return;
    if (!cx.session.CurrentLibrary) {
      LogThenHyphens(cx, QStringLiteral("Error: Lib object not set - cannot continue"));
      return;
    }
    const QString object = CDoc_Library.toUpper();
    const QString current = cx.session.CurrentLibrary->Name().toUpper();
    if (object == current) return;
    LogThenHyphens(cx, QStringLiteral("NOTE: Object library is: ") + object + QStringLiteral(" and current library is: ") + current);
  } catch (const std::exception&) {
    // The note is only a note: nothing that fails here matters to the filing.
  }
}

}  // namespace sw
