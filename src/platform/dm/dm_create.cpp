/*
 * Builds an emulated DM server on disk: a private folder holding one SQLite file per library, the
 * server's configuration and a registry file. CreateDmServer checks the list, makes and closes the
 * folder, then for each library appends its configuration and has FillLibrary rebuild the file
 * from nothing. A rebuild makes the schema, then the base rows every library needs (FillBase),
 * then optional demo content (FillDemo), then the key counters, all inside one transaction. The
 * fill functions share a Filler, which stops running statements after the first failure, and an
 * IdSource, whose counters give rows their SYSTEM_ID and demo profiles their document number; the
 * order of the inserts matters because later rows look up ids written by earlier ones. The
 * configuration and registry file are written after every library, and then each file is
 * restricted to its owner.
 */
#include "platform/dm/dm_create.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dm/dm_objects.h"
#include "platform/dm/dm_schema.h"
#include "platform/dm/dm_server.h"
#include "platform/dm/dm_sqlite.h"
#include "platform/dm/sql_functions.h"

namespace sw::dm {

namespace {

// Ids handed out while a library is filled; the key counter is set past them at the end.
struct IdSource {
  // Last system id handed out; Next pre-increments, so the first row of a fresh library gets 1001
  // and the value left here is always the highest id used.
  qint64 systemKey = 1000;
  // Last document number handed out; it stays 0 when no demo profiles are made, and the first
  // profile gets 1.
  qint64 docNumber = 0;
  qint64 Next() { return ++systemKey; }
  qint64 NextDoc() { return ++docNumber; }
};

// Runs the fill's statements against one database and remembers the first failure: after it Exec
// does nothing, so a whole fill can be written as a straight run of calls and checked once at the
// end.
class Filler {
 public:
  Filler(SqliteDb& db, IdSource& ids) : db_(db), ids_(ids) {}
  // Cleared by the first failing statement and never set again.
  bool ok = true;
  // The first failing statement's message followed by its SQL text.
  QString error;

  void Exec(const QString& sql, const QVariantList& params = {}) {
    if (!ok) return;
    const SqliteResult r = db_.Query(sql, params);
    if (!r.ok) {
      ok = false;
      error = r.error + QStringLiteral(" in: ") + sql;
    }
  }
  // Unlike Exec it neither checks nor sets ok, so the look-ups in the fill depend on the rows
  // written before them.
  qint64 Id(const QString& sql, const QVariantList& params) {  // first column of a look-up
    return db_.Scalar(sql, params).toLongLong();
  }
  // Left public so that the fill functions can run queries of their own and draw ids from the
  // shared counters.
  SqliteDb& db_;
  IdSource& ids_;
};

// One field of a profile form as stored in DM_FORM_COLUMNS: the form's field name, the PROFILE
// column it shows, the table and column its values are checked against (null pointers when it has
// none), its type code and whether it is protected (stored as 'Y' or 'N').
struct FormColumn {
  const char* name;
  const char* profileColumn;
  const char* lookupTable;
  const char* lookupColumn;
  int typeCode;
  bool isProtected;
};

// The fields of the profile forms. Type codes: 1 text, 4 numeric; 128 marks a protected field
// that may still be written (author, typist, application are set when a profile is made).
// DOCNUM, SECURITY and CREATION_DATE belong to the DM and are protected.
const FormColumn kFormColumns[] = {
    {"DOCNUM", "DOCNUMBER", nullptr, nullptr, 4, true},
    {"DOCNAME", "DOCNAME", nullptr, nullptr, 1, false},
    {"ABSTRACT", "ABSTRACT", nullptr, nullptr, 1, false},
    {"AUTHOR_ID", "AUTHOR", "PEOPLE", "USER_ID", 128, true},
    {"TYPIST_ID", "TYPIST", "PEOPLE", "USER_ID", 128, true},
    {"APP_ID", "APPLICATION", "APPS", "APPLICATION", 128, true},
    {"TYPE_ID", "DOCUMENTTYPE", "DOCUMENTTYPES", "TYPE_ID", 1, false},
    {"CLIENT_ID", "CLIENT_ID", "CLIENT", "CLIENT_ID", 1, false},
    {"MATTER_ID", "MATTER", "MATTER", "MATTER_ID", 1, false},
    {"RETENTION", "RETENTION", nullptr, nullptr, 4, false},
    {"PD_EMAIL_ADDRESS", "PD_ADDRESSEE", nullptr, nullptr, 1, false},
    {"SECURITY", "DEFAULT_RIGHTS", nullptr, nullptr, 4, true},
    {"CREATION_DATE", "CREATION_DATE", nullptr, nullptr, 1, true},
};

// One foreign key registered in DOCSCOLUMN: table.column refers to foreignTable.foreignColumn, for
// example PROFILE.MATTER to MATTER.SYSTEM_ID.
struct ColumnLink {
  const char* table;
  const char* column;
  const char* foreignTable;
  const char* foreignColumn;
};

// The foreign keys that DOCSCOLUMN registers; the system walks column paths such as
// MATTER.CLIENT_ID.CLIENT_ID along them, starting at PROFILE.
const ColumnLink kLinks[] = {
    {"PROFILE", "AUTHOR", "PEOPLE", "SYSTEM_ID"},       {"PROFILE", "TYPIST", "PEOPLE", "SYSTEM_ID"},
    {"PROFILE", "APPLICATION", "APPS", "SYSTEM_ID"},    {"PROFILE", "DOCUMENTTYPE", "DOCUMENTTYPES", "SYSTEM_ID"},
    {"PROFILE", "CLIENT_ID", "CLIENT", "SYSTEM_ID"},    {"PROFILE", "MATTER", "MATTER", "SYSTEM_ID"},
    {"PROFILE", "FORM", "FORMS", "SYSTEM_ID"},          {"PROFILE", "LAST_EDITED_BY", "PEOPLE", "SYSTEM_ID"},
    {"MATTER", "CLIENT_ID", "CLIENT", "SYSTEM_ID"},     {"MATTER", "PRACTICE_ID", "PRACTICE", "SYSTEM_ID"},
    {"CLIENT", "INDUSTRY_ID", "INDUSTRY", "SYSTEM_ID"}, {"PEOPLE", "PRIMARY_GROUP", "GROUPS", "SYSTEM_ID"},
};

// Table and column pairs registered in DOCSCOLUMN with no foreign table; the linked PROFILE
// columns such as AUTHOR are registered through kLinks instead.
const char* kPlainColumns[][2] = {
    {"PROFILE", "SYSTEM_ID"},     {"PROFILE", "DOCNUMBER"},      {"PROFILE", "DOCNAME"},
    {"PROFILE", "ABSTRACT"},      {"PROFILE", "STATUS"},         {"PROFILE", "DEFAULT_RIGHTS"},
    {"PROFILE", "SECURITY_LINK"}, {"PROFILE", "SEC_REASON_LINK"}, {"PROFILE", "CREATION_DATE"},
    {"PROFILE", "LAST_EDIT_DATE"}, {"PROFILE", "PD_ADDRESSEE"},  {"PROFILE", "RETENTION"},
    {"FOLDER", "SYSTEM_ID"},      {"FOLDER", "DOCNUMBER"},       {"FOLDER", "PATH"},
    {"CLIENT", "SYSTEM_ID"},      {"CLIENT", "CLIENT_ID"},       {"CLIENT", "CLIENT_NAME"},
    {"CLIENT", "DISABLED"},       {"MATTER", "SYSTEM_ID"},       {"MATTER", "MATTER_ID"},
    {"MATTER", "MATTER_NAME"},    {"MATTER", "DISABLED"},        {"DOCUMENTTYPES", "SYSTEM_ID"},
    {"DOCUMENTTYPES", "TYPE_ID"}, {"DOCUMENTTYPES", "DESCRIPTION"}, {"DOCUMENTTYPES", "DISABLED"},
    {"APPS", "SYSTEM_ID"},        {"APPS", "APPLICATION"},       {"PEOPLE", "SYSTEM_ID"},
    {"PEOPLE", "USER_ID"},        {"PEOPLE", "FULL_NAME"},       {"PEOPLE", "EMAIL_ADDRESS"},
    {"GROUPS", "SYSTEM_ID"},      {"GROUPS", "GROUP_ID"},        {"GROUPS", "GROUP_NAME"},
    {"INDUSTRY", "SYSTEM_ID"},    {"INDUSTRY", "DESCRIPTION"},   {"PRACTICE", "SYSTEM_ID"},
    {"PRACTICE", "DESCRIPTION"},
};

// Adds one DOCSCOLUMN row under a fresh system id, with the library's owner as CREATOR, the column
// name as its prompt and the same fixed flags for every column; foreignTable and foreignColumn are
// empty for a column without a link.
void RegisterColumn(Filler& f, const QString& owner, const QString& table, const QString& column,
                    const QString& foreignTable, const QString& foreignColumn) {
  f.Exec(QStringLiteral("INSERT INTO DOCSCOLUMN (SYSTEM_ID, TBNAME, COLNAME, FTBNAME, FCOLNAME, CREATOR, PROTECTED, "
                        "VISIBLEINLIST, USER_MODIFIABLE, USER_ADDED, REQUIRED, ALLUPPER, ALLOWNULLS, OBJECTTYPE, "
                        "CMSKEY, KEYGROUP, PROMPT, CMSTYPE, COL_LENGTH, MULTI_VALUE) "
                        "VALUES (?, ?, ?, ?, ?, ?, 'N', 'Y', 'Y', 'N', 'N', 'N', 'Y', 'EDIT', 'N', '', ?, 1, 0, 'N')"),
         {f.ids_.Next(), table, column, foreignTable, foreignColumn, owner, column});
}

// Writes the rows every library needs, in an order the later look-ups depend on: the APPS rows
// before the FOLDER application is looked up, the supervisors' group before the administrator that
// names it, the first library's REMOTE_LIBRARIES row before the administrator's PRIMARY_LIB is
// read. `all` must not be empty, since its first entry is the administrator's primary library.
void FillBase(Filler& f, const DmLibrarySetup& lib, const std::vector<DmLibrarySetup>& all, const QString& user) {
  // The library's own entry is SYSTEM_ID 0; the other libraries follow with ids of their own.
  for (const auto& other : all) {
    // Names are compared exactly, so a library is its own entry only when the setup lists it under
    // the same spelling.
    const bool own = other.name == lib.name;
    // Every library lists all of them, itself included; the database name is the library name and
    // the owner doubles as the login name, with an empty password.
    f.Exec(QStringLiteral("INSERT INTO REMOTE_LIBRARIES (SYSTEM_ID, LIBRARY_NAME, DATABASE_NAME, DATABASE_ENGINE, "
                          "SERVER_LOCATION, OWNER, SQL_PASSWORD, LIB_LOGIN_UNAME) VALUES (?, ?, ?, ?, ?, ?, '', ?)"),
           {own ? 0 : f.ids_.Next(), other.name, other.name, other.engine, QStringLiteral("DMSQL01"), other.owner,
            other.owner});
  }
  // One row per application, its description the same as its name; FOLDER is the one looked up
  // again below for the folder form.
  for (const char* app : {"FOLDER", "MS WORD", "ACROBAT", "MS EXCEL", "MS OUTLOOK"})
    f.Exec(QStringLiteral("INSERT INTO APPS (SYSTEM_ID, APPLICATION, DESCRIPTION) VALUES (?, ?, ?)"),
           {f.ids_.Next(), QString::fromLatin1(app), QString::fromLatin1(app)});
  // The FOLDER document type every library has; demo data adds the other types.
  f.Exec(QStringLiteral("INSERT INTO DOCUMENTTYPES (SYSTEM_ID, TYPE_ID, DESCRIPTION) VALUES (?, 'FOLDER', 'Folder')"),
         {f.ids_.Next()});
  // Kept for the administrator's primary group and group membership below.
  const qint64 supervisors = f.ids_.Next();
  f.Exec(QStringLiteral("INSERT INTO GROUPS (SYSTEM_ID, GROUP_ID, GROUP_NAME, UNIV_ACCESS) "
                        "VALUES (?, 'DOCS_SUPERVISORS', 'DM Supervisors', 255)"),
         {supervisors});
  f.Exec(QStringLiteral("INSERT INTO GROUPS (SYSTEM_ID, GROUP_ID, GROUP_NAME, UNIV_ACCESS) "
                        "VALUES (?, 'DOCS_USERS', 'DM Users', 0)"),
         {f.ids_.Next()});
  // The logged-on user: the administrator, whose primary library is the first one.
  const qint64 primaryLib = all.front().name == lib.name
                                ? 0
                                : f.Id(QStringLiteral("SELECT SYSTEM_ID FROM REMOTE_LIBRARIES WHERE LIBRARY_NAME = ?"),
                                       {all.front().name});
  // The administrator is stored with the upper-cased user id and a mail address made from the
  // lower-cased one. primaryLib above is 0 in the first library, its own entry; in any other
  // library it is the id the loop gave the first library's REMOTE_LIBRARIES row in that same file.
  const qint64 admin = f.ids_.Next();
  f.Exec(QStringLiteral("INSERT INTO PEOPLE (SYSTEM_ID, USER_ID, FULL_NAME, PRIMARY_GROUP, PRIMARY_LIB, EMAIL_ADDRESS) "
                        "VALUES (?, ?, 'DM Administrator', ?, ?, ?)"),
         {admin, user.toUpper(), supervisors, primaryLib, user.toLower() + QStringLiteral("@example.com")});
  // The administrator belongs to the supervisors' group as well as naming it as primary group.
  f.Exec(QStringLiteral("INSERT INTO PEOPLEGROUPS (PEOPLE_SYSTEM_ID, GROUPS_SYSTEM_ID) VALUES (?, ?)"), {admin, supervisors});

  // Relies on the FOLDER row written above; only the folder form names an application.
  const qint64 folderApp = f.Id(QStringLiteral("SELECT SYSTEM_ID FROM APPS WHERE APPLICATION = 'FOLDER'"), {});
  const qint64 folderForm = f.ids_.Next();
  const qint64 docForm = f.ids_.Next();
  f.Exec(QStringLiteral("INSERT INTO FORMS (SYSTEM_ID, FORM_NAME, FORM_TITLE, FORM_TYPE, APPLICATION) "
                        "VALUES (?, 'FOLDER_PROF', 'Folder Profile', 'P', ?)"),
         {folderForm, folderApp});
  f.Exec(QStringLiteral("INSERT INTO FORMS (SYSTEM_ID, FORM_NAME, FORM_TITLE, FORM_TYPE) "
                        "VALUES (?, 'DEF_PROF', 'Document Profile', 'P')"),
         {docForm});
  // Both forms get the same fields; the ordinal starts again at 1 for each form, so each holds
  // ordinals 1 to 13 in kFormColumns order.
  for (qint64 form : {folderForm, docForm}) {
    int ordinal = 0;
    for (const auto& c : kFormColumns) {
      // A missing lookup table or column is bound as a null QVariant rather than as text.
      f.Exec(QStringLiteral("INSERT INTO DM_FORM_COLUMNS (FORM, ORDINAL, NAME, PROFILE_COLUMN, LOOKUP_TABLE, "
                            "LOOKUP_COLUMN, TYPE_CODE, PROTECTED) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {form, ++ordinal, QString::fromLatin1(c.name), QString::fromLatin1(c.profileColumn),
              c.lookupTable ? QVariant(QString::fromLatin1(c.lookupTable)) : QVariant(),
              c.lookupColumn ? QVariant(QString::fromLatin1(c.lookupColumn)) : QVariant(), c.typeCode,
              c.isProtected ? QStringLiteral("Y") : QStringLiteral("N")});
    }
  }
  // The linked columns are registered first and the plain ones after, each taking the next system
  // id in that order.
  for (const auto& l : kLinks)
    RegisterColumn(f, lib.owner, QString::fromLatin1(l.table), QString::fromLatin1(l.column),
                   QString::fromLatin1(l.foreignTable), QString::fromLatin1(l.foreignColumn));
  for (const auto& c : kPlainColumns)
    RegisterColumn(f, lib.owner, QString::fromLatin1(c[0]), QString::fromLatin1(c[1]), QString(), QString());
  // Each table gets a DOCSTABLE row; only CLIENT, MATTER, DOCUMENTTYPES and APPS are marked as
  // validation tables.
  for (const char* t : {"PROFILE", "FOLDER", "CLIENT", "MATTER", "DOCUMENTTYPES", "APPS", "PEOPLE", "GROUPS",
                        "INDUSTRY", "PRACTICE", "FORMS", "SECURITY", "REMOTE_LIBRARIES"}) {
    const QString name = QString::fromLatin1(t);
    const bool validation = name == QLatin1String("CLIENT") || name == QLatin1String("MATTER") ||
                            name == QLatin1String("DOCUMENTTYPES") || name == QLatin1String("APPS");
    f.Exec(QStringLiteral("INSERT INTO DOCSTABLE (SYSTEM_ID, TABLE_NAME, DESCRIPTION, VALIDATION_TABLE) VALUES (?, ?, ?, ?)"),
           {f.ids_.Next(), name, name, validation ? QStringLiteral("Y") : QStringLiteral("N")});
  }
  // Security reasons as a DM installs them; the system adds its own code 98 when missing.
  f.Exec(QStringLiteral("INSERT INTO SEC_REASON (SYSTEM_ID, CODE, DESCRIPTION) VALUES (?, 1, 'Default security')"),
         {f.ids_.Next()});
  // Library properties stored as name and text value in DM_PROPERTIES; the library name, its
  // engine code and the user id come from the setup, the rest are the same in every library.
  const struct {
    const char* name;
    QString value;
  } properties[] = {
      {"User.ManageRootFolders", QStringLiteral("-1")},
      {"User.CreateFolder", QStringLiteral("-1")},
      {"User.SaveToRemoteLibrary", QStringLiteral("-1")},
      {"DOCSParms.UniqueDocNames", QStringLiteral("0")},
      {"DOCSParms.LibraryName", lib.name},
      {"DOCSParms.DatabaseVendor", QString::number(lib.engine)},
      {"User.UserID", user.toUpper()},
      {"User.FullName", QStringLiteral("DM Administrator")},
  };
  for (const auto& p : properties)
    f.Exec(QStringLiteral("INSERT INTO DM_PROPERTIES (NAME, VALUE) VALUES (?, ?)"), {QString::fromLatin1(p.name), p.value});
}

// Pools the demo data cycles through by index; a pool shorter than the count asked for is reused
// with a number appended.
const char* kClientNames[] = {"Acme Corporation", "Globex", "Initech", "Umbrella Holdings", "Stark Industries",
                              "Wayne Enterprises", "Wonka Confections", "Tyrell Systems", "Cyberdyne", "Soylent Foods",
                              "Hooli", "Vandelay Imports", "Duff Brewing", "Monarch Shipping", "Oceanic Airlines",
                              "Gringotts Trust", "Prestige Worldwide", "Dunder Paper", "Pied Piper", "Massive Dynamic"};
const char* kMatterWords[] = {"Acquisition", "Lease Review", "Employment Dispute", "Patent Filing", "Merger",
                              "Tax Advice", "Contract Renewal", "Litigation", "Licensing", "Compliance Audit"};
const char* kDocTypes[][2] = {{"CORR", "Correspondence"}, {"MEMO", "Memorandum"}, {"AGMT", "Agreement"},
                              {"PLEAD", "Pleading"},      {"NOTE", "File Note"},  {"RESEARCH", "Research"}};
// Each entry: user id, full name and the GROUP_ID of the primary group, which must exist by the
// time the user is written.
const char* kUsers[][3] = {{"JSMITH", "Jane Smith", "LITIGATION"}, {"MJONES", "Mark Jones", "CORPORATE"},
                           {"APATEL", "Anita Patel", "CORPORATE"},  {"TNGUYEN", "Tom Nguyen", "LITIGATION"},
                           {"LGARCIA", "Luis Garcia", "DOCS_USERS"}};

// Adds demo content on top of FillBase, whose rows it looks up (the DOCS_USERS group, the
// administrator, the document form, the applications). Each layer refers to the one before it, so
// no clients leaves no matters and no matters leaves no documents.
void FillDemo(Filler& f, const DmDemoSize& size) {
  const qint64 docsUsers = f.Id(QStringLiteral("SELECT SYSTEM_ID FROM GROUPS WHERE GROUP_ID = 'DOCS_USERS'"), {});
  for (const char* g : {"LITIGATION", "CORPORATE"})
    f.Exec(QStringLiteral("INSERT INTO GROUPS (SYSTEM_ID, GROUP_ID, GROUP_NAME, UNIV_ACCESS) VALUES (?, ?, ?, 0)"),
           {f.ids_.Next(), QString::fromLatin1(g), QString::fromLatin1(g)});
  // Only the administrator exists in PEOPLE at this point, so authors and typists cycle through
  // the administrator followed by the demo users.
  std::vector<qint64> people{f.Id(QStringLiteral("SELECT SYSTEM_ID FROM PEOPLE"), {})};
  for (const auto& u : kUsers) {
    const qint64 id = f.ids_.Next();
    // Found among the groups of FillBase and the two just added.
    const qint64 group = f.Id(QStringLiteral("SELECT SYSTEM_ID FROM GROUPS WHERE GROUP_ID = ?"), {QString::fromLatin1(u[2])});
    f.Exec(QStringLiteral("INSERT INTO PEOPLE (SYSTEM_ID, USER_ID, FULL_NAME, PRIMARY_GROUP, PRIMARY_LIB, EMAIL_ADDRESS) "
                          "VALUES (?, ?, ?, ?, 0, ?)"),
           {id, QString::fromLatin1(u[0]), QString::fromLatin1(u[1]), group,
            QString::fromLatin1(u[0]).toLower() + QStringLiteral("@example.com")});
    f.Exec(QStringLiteral("INSERT INTO PEOPLEGROUPS (PEOPLE_SYSTEM_ID, GROUPS_SYSTEM_ID) VALUES (?, ?)"), {id, group});
    // Every demo user also belongs to DOCS_USERS; the check keeps a user whose primary group
    // already is DOCS_USERS from getting that membership twice.
    if (group != docsUsers)
      f.Exec(QStringLiteral("INSERT INTO PEOPLEGROUPS (PEOPLE_SYSTEM_ID, GROUPS_SYSTEM_ID) VALUES (?, ?)"), {id, docsUsers});
    people.push_back(id);
  }
  // The ids are kept in kDocTypes order so that profiles can pick a type by index and name
  // themselves after the same entry.
  std::vector<qint64> types;
  for (const auto& t : kDocTypes) {
    types.push_back(f.ids_.Next());
    f.Exec(QStringLiteral("INSERT INTO DOCUMENTTYPES (SYSTEM_ID, TYPE_ID, DESCRIPTION) VALUES (?, ?, ?)"),
           {types.back(), QString::fromLatin1(t[0]), QString::fromLatin1(t[1])});
  }
  std::vector<qint64> industries, practices;
  // The INDUSTRY_ID is the first four letters upper-cased: Manufacturing gives MANU, Finance gives
  // FINA.
  for (const char* name : {"Manufacturing", "Finance", "Technology", "Retail", "Transport"}) {
    industries.push_back(f.ids_.Next());
    f.Exec(QStringLiteral("INSERT INTO INDUSTRY (SYSTEM_ID, INDUSTRY_ID, DESCRIPTION) VALUES (?, ?, ?)"),
           {industries.back(), QString::fromLatin1(name).left(4).toUpper(), QString::fromLatin1(name)});
  }
  // Same scheme as the industries: Real Estate gives REAL, Intellectual Property gives INTE.
  for (const char* name : {"Litigation", "Corporate", "Real Estate", "Employment", "Intellectual Property"}) {
    practices.push_back(f.ids_.Next());
    f.Exec(QStringLiteral("INSERT INTO PRACTICE (SYSTEM_ID, PRACTICE_ID, DESCRIPTION) VALUES (?, ?, ?)"),
           {practices.back(), QString::fromLatin1(name).left(4).toUpper(), QString::fromLatin1(name)});
  }
  std::vector<qint64> clients;
  const int clientNames = int(sizeof kClientNames / sizeof kClientNames[0]);
  // Client c gets the id C plus c+1 in four digits (c=0 gives C0001) and the industries in turn.
  // Past the name pool a name is reused with a suffix: with 20 names, c=20 takes the first name
  // plus " 2" and c=45 the sixth plus " 3".
  for (int c = 0; c < size.clients; ++c) {
    clients.push_back(f.ids_.Next());
    QString name = QString::fromLatin1(kClientNames[c % clientNames]);
    if (c >= clientNames) name += QStringLiteral(" ") + QString::number(c / clientNames + 1);
    f.Exec(QStringLiteral("INSERT INTO CLIENT (SYSTEM_ID, CLIENT_ID, CLIENT_NAME, INDUSTRY_ID) VALUES (?, ?, ?, ?)"),
           {clients.back(), QStringLiteral("C%1").arg(c + 1, 4, 10, QLatin1Char('0')), name,
            industries[size_t(c) % industries.size()]});
  }
  struct Matter {
    qint64 id;
    qint64 client;
  };
  std::vector<Matter> matters;
  const int words = int(sizeof kMatterWords / sizeof kMatterWords[0]);
  // Matters are spread over the clients in turn; the clients check keeps the modulo below from
  // dividing by zero.
  for (int m = 0; m < size.matters && !clients.empty(); ++m) {
    const qint64 client = clients[size_t(m) % clients.size()];
    matters.push_back({f.ids_.Next(), client});
    // For example m=13 gives MATTER_ID M00014 and, with ten words, the fourth word plus " 2" as
    // its name.
    f.Exec(QStringLiteral("INSERT INTO MATTER (SYSTEM_ID, CLIENT_ID, MATTER_ID, MATTER_NAME, PRACTICE_ID) "
                          "VALUES (?, ?, ?, ?, ?)"),
           {matters.back().id, client, QStringLiteral("M%1").arg(m + 1, 5, 10, QLatin1Char('0')),
            QString::fromLatin1(kMatterWords[m % words]) + QStringLiteral(" ") + QString::number(m / words + 1),
            practices[size_t(m) % practices.size()]});
  }
  const qint64 docForm = f.Id(QStringLiteral("SELECT SYSTEM_ID FROM FORMS WHERE FORM_NAME = 'DEF_PROF'"), {});
  // Applications other than FOLDER, in id order, for the documents to cycle through.
  const SqliteResult apps = f.db_.Query(QStringLiteral("SELECT SYSTEM_ID FROM APPS WHERE APPLICATION <> 'FOLDER' ORDER BY SYSTEM_ID"));
  const QString today = DmToday();
  // Documents cycle through matters, authors, types and applications by d; the typist changes only
  // every third document (d/3), so d=0, 1 and 2 share one.
  for (int d = 0; d < size.documents && !matters.empty(); ++d) {
    const Matter& m = matters[size_t(d) % matters.size()];
    const qint64 author = people[size_t(d) % people.size()];
    const qint64 typist = people[size_t(d / 3) % people.size()];
    const qint64 type = types[size_t(d) % types.size()];
    // With no such application the profile gets application 0.
    const qint64 app = apps.rows.isEmpty() ? 0 : apps.rows[d % apps.rows.size()][0].toLongLong();
    // Document numbers come from their own counter, 1 upward; the profile row and its version row
    // each take a system id as well.
    const qint64 docNumber = f.ids_.NextDoc();
    // The name is the type's description and its round: with six types, d=7 gives the second
    // type's description plus " 2".
    const QString name = QString::fromLatin1(kDocTypes[size_t(d) % types.size()][1]) + QStringLiteral(" ") +
                         QString::number(d / int(types.size()) + 1);
    // Each profile is dated today for both creation and last edit, with its typist as last editor
    // and the client of its matter.
    f.Exec(QStringLiteral("INSERT INTO PROFILE (SYSTEM_ID, DOCNUMBER, DOCNAME, ABSTRACT, AUTHOR, TYPIST, APPLICATION, "
                          "DOCUMENTTYPE, FORM, CLIENT_ID, MATTER, STATUS, DEFAULT_RIGHTS, STORAGETYPE, PATH, RETENTION, "
                          "FULLTEXT, CREATION_DATE, LAST_EDIT_DATE, LAST_EDITED_BY) "
                          "VALUES (?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?, 0, 0, 'A', '', 0, 'Y', ?, ?, ?)"),
           {f.ids_.Next(), docNumber, name, author, typist, app, type, docForm, m.client, m.id, today, today, typist});
    // One version row per profile, version 1, by the profile's own author and typist.
    f.Exec(QStringLiteral("INSERT INTO VERSIONS (VERSION_ID, DOCNUMBER, VERSION, SUBVERSION, VERSION_LABEL, AUTHOR, "
                          "TYPIST, STATUS, CREATION_DATE) VALUES (?, ?, 1, '!', '1', ?, ?, 0, ?)"),
           {f.ids_.Next(), docNumber, author, typist, today});
  }
  // The workspace form exists only in libraries with demo data.
  f.Exec(QStringLiteral("INSERT INTO FORMS (SYSTEM_ID, FORM_NAME, FORM_TITLE, FORM_TYPE) "
                        "VALUES (?, 'WORKSPACE_PROF', 'Workspace Profile', 'P')"),
         {f.ids_.Next()});

  // The library's settings and one rule: each matter's documents go into a folder for the
  // matter, filed in a public folder for its client.
  const QString settings = QStringLiteral("INSERT INTO TARN_SETTINGS (MASTER_KEY, SECTION_KEY, SUB_KEY, CHAR_VAL, INT_VAL) "
                                          "VALUES ('QUILLMARK', 'SETTINGS', ?, ?, ?)");
  // Settings rows hold either text (CHAR_VAL) or a number (INT_VAL); the other is bound as a null
  // QVariant.
  f.Exec(settings, {QStringLiteral("MAXITEMSTOSORT"), QVariant(), 0});
  f.Exec(settings, {QStringLiteral("TOPLEVELWARNING"), QVariant(), 0});
  // The rule's name goes into SUB_KEY of each of its rows, with the field's key as SECTION_KEY.
  const QString rule = QStringLiteral("CLIENT MATTERS");
  const struct {
    const char* key;
    QVariant text;
    QVariant number;
  } fields[] = {
      {"RULE_TEMPLATE", QStringLiteral("%MATTER.CLIENT_ID.CLIENT_ID% %\\% %MATTER.MATTER_ID%"), QVariant()},
      {"RULE_VALUES", QStringLiteral("%APPLICATION.APPLICATION% <> 'FOLDER'"), QVariant()},
      {"RULE_SECURITY", QStringLiteral("%AUTHOR.PRIMARY_GROUP% = 127; %TYPIST.PRIMARY_GROUP% = 127; "
                                       "GROUP:DOCS_SUPERVISORS = 255; GROUP:DOCS_USERS = 63"),
       QVariant()},
      {"RULE_FORM", QStringLiteral("***DEFAULT FORM***"), QVariant()},
      {"RULE_AUTO_CREATE_FOLDERS", QVariant(), 1},
      {"RULE_CREATE_PUBLIC_FOLDERS", QVariant(), 1},
      {"RULE_PROFILE_INHERIT_SECURITY", QVariant(), 0},
      {"RULE_APPEND_TRUSTEES", QVariant(), 1},
      {"RULE_AUTHOR_SOURCE", QStringLiteral("Default"), QVariant()},
      {"RULE_PURPOSE", QStringLiteral("***All Modules***"), QVariant()},
  };
  for (const auto& field : fields)
    f.Exec(QStringLiteral("INSERT INTO TARN_SETTINGS (MASTER_KEY, SECTION_KEY, SUB_KEY, CHAR_VAL, INT_VAL) "
                          "VALUES ('QUILLMARK', ?, ?, ?, ?)"),
           {QString::fromLatin1(field.key), rule, field.text, field.number});
}

// Rebuilds one library file from nothing. The old file and its -wal and -shm companions are
// removed first, so nothing of an earlier database is reopened with the new one. The text
// collation for the library's engine is registered on the connection before the schema is made.
// All rows go in one transaction: on the first failure it is rolled back and the error is that
// statement's; otherwise the commit's own result decides.
bool FillLibrary(const QString& file, const DmLibrarySetup& lib, const std::vector<DmLibrarySetup>& all,
                 const QString& user, const DmDemoSize& size, QString* error) {
  QFile::remove(file);
  QFile::remove(file + QStringLiteral("-wal"));
  QFile::remove(file + QStringLiteral("-shm"));
  SqliteDbPtr db = SqliteDb::Open(file, true, error);
  if (!db || !sql::RegisterTextCollation(db->Handle(), lib.engine, error) || !CreateLibrarySchema(*db, error)) return false;
  if (!db->ExecScript(QStringLiteral("BEGIN"), error)) return false;
  IdSource ids;
  Filler f(*db, ids);
  FillBase(f, lib, all, user);
  if (lib.demoData) FillDemo(f, size);
  // The key counters are written last so that they hold the highest system id and document number
  // the fill handed out; a library without demo data records document number 0.
  f.Exec(QStringLiteral("INSERT INTO DM_NEXTKEY (KEY_NAME, LAST_KEY) VALUES (?, ?)"), {SystemKeyName, ids.systemKey});
  f.Exec(QStringLiteral("INSERT INTO DM_NEXTKEY (KEY_NAME, LAST_KEY) VALUES (?, ?)"), {DocNumberKeyName, ids.docNumber});
  if (!f.ok) {
    db->ExecScript(QStringLiteral("ROLLBACK"), nullptr);
    if (error) *error = f.error;
    return false;
  }
  return db->ExecScript(QStringLiteral("COMMIT"), error);
}

// Makes the server's folder, with any folder above it that is missing; false, saying why, when it
// cannot be made.
// Every file of the server readable and writable by its owner alone, as the folder is.
void MakeFilesPrivate(const QString& dir) {
  // Only plain files, hidden ones included, that this process's effective user owns; symbolic
  // links are passed over.
  for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
    if (f.ownerId() == ::geteuid()) ::chmod(QFile::encodeName(f.filePath()).constData(), 0600);
  }
}

bool MakeServerFolder(const QString& dir, QString* error) {
  // An existing path that is not a folder fails at once.
  if (QFileInfo(dir).exists() && !QFileInfo(dir).isDir()) {
    if (error) *error = dir + QStringLiteral(" is a file, not a folder");
    return false;
  }
  std::error_code failed;
  // An existing folder is no failure: create_directories then leaves the error code clear.
  std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(dir).toStdString()), failed);
  if (!failed) return true;
  if (error)
    *error = QStringLiteral("cannot create the folder ") + dir + QStringLiteral(" (") +
             QString::fromLocal8Bit(failed.message().c_str()) + QStringLiteral(")");
  return false;
}

// A library's file is its name plus .sqlite in the server folder; server and database names are
// fixed per library. The engine kind IsOracleEngine picks decides the description suffix and the
// version texts reported; only the other kind sets a compatibility level.
DmLibraryConfig ConfigFor(const DmLibrarySetup& lib) {
  DmLibraryConfig c;
  c.name = lib.name;
  c.file = lib.name + QStringLiteral(".sqlite");
  c.engine = lib.engine;
  c.owner = lib.owner;
  c.serverName = QStringLiteral("DMSQL01");
  c.databaseName = lib.name;
  const bool oracle = IsOracleEngine(lib.engine);
  c.description = lib.name + (oracle ? QStringLiteral(" (Oracle)") : QStringLiteral(" (SQL Server)"));
  if (oracle) {
    c.versionText = QStringLiteral("Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production");
    c.productVersion = QStringLiteral("19.0.0.0.0");
  } else {
    c.versionText = QStringLiteral("Microsoft SQL Server 2012 - 11.0.2100.60 (X64) \n\tFeb 10 2012 19:39:15 \n\t"
                                   "Copyright (c) Microsoft Corporation\n\tStandard Edition (64-bit)");
    c.productVersion = QStringLiteral("11.0.2100.60");
    c.compatibilityLevel = 110;
  }
  return c;
}

}  // namespace

// Two libraries with the same owner; the first becomes the start and default library and, in each
// file, the administrator's primary library. The numbers are the engine codes passed on to the
// collation, the properties and the configuration.
std::vector<DmLibrarySetup> DemoLibraries(bool demoData) {
  return {{QStringLiteral("LAWLIB"), 10, QStringLiteral("DOCSADM"), demoData},
          {QStringLiteral("ORALIB"), 2, QStringLiteral("DOCSADM"), demoData}};
}

// Nothing is touched on disk for an empty list. The folder is made and closed first; then each
// library's configuration is appended and its file filled in list order, stopping at the first
// library that cannot be made, with the file's path wrapped around FillLibrary's message. Files
// made before such a failure stay in the folder; a later run replaces them, since FillLibrary
// removes each file first. MakeFilesPrivate runs last so that it covers every file written.
bool CreateDmServer(const QString& dir, const std::vector<DmLibrarySetup>& libraries, const QString& user,
                    const DmDemoSize& size, QString* error) {
  if (libraries.empty()) {
    if (error) *error = QStringLiteral("no library to create");
    return false;
  }
  if (!MakeServerFolder(dir, error)) return false;
  // The libraries and server.ini hold the remote libraries' SQL logins: the folder is closed to
  // others before anything is made in it, whatever the umask.
  ::chmod(QFile::encodeName(dir).constData(), 0700);
  DmServerConfig config;
  // The user id is stored upper-cased, as the administrator's USER_ID is in every library.
  config.user = user.toUpper();
  config.startLibrary = libraries.front().name;
  config.defaultLibrary = libraries.front().name;
  for (const auto& lib : libraries) {
    config.libraries.push_back(ConfigFor(lib));
    const QString file = QDir(dir).filePath(config.libraries.back().file);
    if (FillLibrary(file, lib, libraries, user, size, error)) continue;
    if (error) *error = QStringLiteral("the library file ") + file + QStringLiteral(" cannot be made (") + *error + QStringLiteral(")");
    return false;
  }
  if (!DmServer::WriteConfig(dir, config, error)) return false;
  if (!WriteRegistryFile(QDir(dir).filePath(RegistryFileName()), error)) return false;
  MakeFilesPrivate(dir);
  return true;
}

QString RegistryFileName() { return QStringLiteral("registry.ini"); }

// Replaces the file's contents with a fixed registry excerpt: a comment line, one key-path group
// and two values.
bool WriteRegistryFile(const QString& file, QString* error) {
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    if (error) *error = QStringLiteral("cannot write ") + file;
    return false;
  }
  // The stream is declared after the file, so it is destroyed first and flushes what it holds
  // before the file closes.
  QTextStream s(&out);
  s << "; The machine's registry as the DM client installed it: one group per key path.\n";
  s << "[HKEY_LOCAL_MACHINE\\Software\\Hummingbird\\PowerDOCS]\n";
  s << "CurrentVersion=5.3.1\n";
  s << "PatchLevel=6\n";
  return true;
}

}  // namespace sw::dm
