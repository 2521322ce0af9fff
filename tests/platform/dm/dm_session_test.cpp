/*
 * Exercises the simulated document-management server in the test fixture: its component factory
 * with failures that can be switched on, an application's log-on and library list, per-library
 * user, group and property reads, and binding a session onto a test context. Each test builds a
 * DmTestServer, takes its components, creates an application and then reaches libraries by a
 * 1-based Item index. Several tests then write through a second connection or server.Exec, to show
 * which answers are read again from the library's database and which objects are kept for the
 * session.
 */
#include <gtest/gtest.h>

#include "core/context.h"
#include "platform/dm/dm_server.h"
#include "support/dm_fixture.h"
#include "support/test_context.h"

namespace sw::dm {
namespace {

TEST(DmComponents, CreatesTheObjectsByTheirIdentifiersAndCanBeMadeToRefuse) {
  test::DmTestServer server;
  auto components = server.Components();
  EXPECT_TRUE(components->NewApplication());
  EXPECT_TRUE(components->CreateApplication());
  EXPECT_FALSE(components->CreateApplication("Other.Application"));
  EXPECT_TRUE(components->CreatePcdSql());
  EXPECT_FALSE(components->CreatePcdSql("Other.SQL"));
  EXPECT_TRUE(components->CreateSessionHelper());
  EXPECT_FALSE(components->CreateSessionHelper()->Describe().isEmpty());
  // The failure switches are plain fields on the components object; each one stops only its own
  // factory method, as the calls below show.
  components->failNewApplication = true;
  components->failCreatePcdSql = true;
  components->failCreateBrowser = true;
  EXPECT_FALSE(components->NewApplication());
  EXPECT_TRUE(components->CreateApplication()) << "each way fails on its own";
  EXPECT_FALSE(components->CreatePcdSql());
  EXPECT_FALSE(components->CreateBrowser());
}

TEST(DmApplication, LogsOnAndListsTheLibrariesInAFixedOrder) {
  test::DmTestServer server;
  auto app = server.Components()->CreateApplication();
  // The token stays empty until Login succeeds.
  EXPECT_TRUE(app->Token().isEmpty());
  ASSERT_TRUE(app->CurrentLibrary()) << "the starting library is known before the log-on";
  EXPECT_EQ(app->CurrentLibrary()->Name(), "LAWLIB");
  app->Login(0);
  EXPECT_FALSE(app->Token().isEmpty());
  auto libs = app->Libraries();
  // Items are numbered from 1, so both index 0 and Count() + 1 give null.
  ASSERT_EQ(libs->Count(), 2);
  EXPECT_EQ(libs->Item(1)->Name(), "LAWLIB");
  EXPECT_EQ(libs->Item(2)->Name(), "ORALIB");
  EXPECT_FALSE(libs->Item(0));
  EXPECT_FALSE(libs->Item(3));
  // The comparison is by pointer: the list and CurrentLibrary hand back the same library object.
  EXPECT_EQ(libs->Item(1), app->CurrentLibrary()) << "one object per library for the whole session";
  EXPECT_EQ(app->DefaultLibrary()->Name(), "LAWLIB");
  // A library's search flag is kept on its object.
  libs->Item(2)->SetSearchFlag(1);
  EXPECT_EQ(app->Libraries()->Item(2)->SearchFlag(), 1);
}

TEST(DmApplication, AFailedLogOnLeavesTheTokenEmpty) {
  test::DmTestServer server;
  // The hook is set on the server before the application exists, so the log-on below sees it.
  server.Components()->Server()->hooks.loginFails = true;
  auto app = server.Components()->CreateApplication();
  app->Login(0);
  EXPECT_TRUE(app->Token().isEmpty());
}

TEST(DmApplication, ChooseLibraryAsksTheChooserAndCancelGivesNone) {
  test::DmTestServer server;
  auto app = server.Components()->CreateApplication();
  // With no chooser set, ChooseLibrary returns null without asking anyone.
  EXPECT_FALSE(app->ChooseLibrary()) << "no chooser: nothing chosen";
  QStringList offered;
  int answer = 1;
  // The chooser gets the library names in list order and returns a 0-based index: 1 picks ORALIB,
  // while -1 (cancel) and 7 (out of range) each give null.
  app->SetLibraryChooser([&](const QStringList& names) {
    offered = names;
    return answer;
  });
  auto chosen = app->ChooseLibrary();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->Name(), "ORALIB");
  EXPECT_EQ(offered, QStringList({"LAWLIB", "ORALIB"}));
  answer = -1;
  EXPECT_FALSE(app->ChooseLibrary());
  answer = 7;
  EXPECT_FALSE(app->ChooseLibrary());
}

TEST(DmApplication, EveryApplicationMadeAfterwardsKeepsTheComponentsChooser) {
  test::DmTestServer server;
  auto components = server.Components();
  // A chooser set on the components is copied into each application made after it, by either
  // factory method.
  components->libraryChooser = [](const QStringList& names) { return int(names.indexOf("ORALIB")); };
  for (auto app : {components->CreateApplication(), components->NewApplication()}) {
    auto chosen = app->ChooseLibrary();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Name(), "ORALIB");
  }
}

TEST(DmLibrary, KnowsTheUserTheGroupAndThePrimaryLibrary) {
  test::DmTestServer server;
  auto libs = server.Components()->CreateApplication()->Libraries();
  auto law = libs->Item(1);
  auto ora = libs->Item(2);
  EXPECT_EQ(law->UserName(), "ADMIN");
  EXPECT_EQ(law->PrimaryGroup(), "DOCS_SUPERVISORS");
  EXPECT_TRUE(law->IsPrimary());
  EXPECT_FALSE(ora->IsPrimary());
  EXPECT_FALSE(law->Description().isEmpty());
  EXPECT_EQ(ora->PrimaryGroup(), "DOCS_SUPERVISORS");
  // The write touches only ORALIB's PEOPLE row, so only that library's answer changes; LAWLIB
  // keeps its own group.
  server.Exec("ORALIB", "UPDATE PEOPLE SET PRIMARY_GROUP = (SELECT SYSTEM_ID FROM GROUPS WHERE GROUP_ID = 'DOCS_USERS') "
                        "WHERE USER_ID = 'ADMIN'");
  EXPECT_EQ(ora->PrimaryGroup(), "DOCS_USERS");
  EXPECT_EQ(law->PrimaryGroup(), "DOCS_SUPERVISORS");
  // A read refused while a failed transaction waits for its end is asked again once it ended,
  // by the library and by its connection's memory of columns.
  auto own = server.Components()->Server()->Connection("ORALIB", nullptr);
  ASSERT_TRUE(own);
  // The duplicate SYSTEM_ID makes the insert fail inside the open transaction.
  ASSERT_TRUE(own->Query("BEGIN").ok);
  ASSERT_FALSE(own->Query("INSERT OR ROLLBACK INTO GROUPS (SYSTEM_ID) SELECT SYSTEM_ID FROM GROUPS").ok);
  // While that transaction waits to be ended, the read gives an empty group and the column check
  // gives false; neither answer may be kept once COMMIT ends the transaction.
  EXPECT_EQ(ora->PrimaryGroup(), "");
  EXPECT_FALSE(own->HasColumn("GROUPS", "GROUP_ID"));
  own->Query("COMMIT");
  EXPECT_EQ(ora->PrimaryGroup(), "DOCS_USERS");
  EXPECT_TRUE(own->HasColumn("GROUPS", "GROUP_ID"));
}

TEST(DmLibrary, RightsAreReadFromTheLibraryAtEveryLook) {
  test::DmTestServer server;
  auto law = server.Components()->CreateApplication()->Libraries()->Item(1);
  auto props = law->Properties();
  // At least the three rights below and UniqueDocNames must be present.
  ASSERT_GE(props->Count(), 4);
  for (const char* name : {"User.ManageRootFolders", "User.CreateFolder", "User.SaveToRemoteLibrary"}) {
    ASSERT_TRUE(props->Item(QString(name))) << name;
    EXPECT_EQ(props->Item(QString(name))->Value().toLongLong(), -1) << name;
  }
  EXPECT_EQ(props->Item("DOCSParms.UniqueDocNames")->Value().toLongLong(), 0);
  EXPECT_FALSE(props->Item("No.Such.Property"));
  // Item also takes a qint64, read as a 1-based position rather than a name.
  EXPECT_EQ(props->Item(qint64(1))->Name(), "User.ManageRootFolders");
  // Asked again after a write to another table, the library answers from what it read; another
  // connection's write to the properties shows at the next look.
  auto own = server.Components()->Server()->Connection("LAWLIB", nullptr);
  ASSERT_TRUE(own);
  EXPECT_EQ(server.Components()->Server()->Connection("lawLib", nullptr), own);  // one a library, whatever the spelling
  ASSERT_EQ(own->Query("UPDATE PEOPLE SET FULL_NAME = 'Someone Else' WHERE USER_ID = 'ADMIN'").changes, 1);
  // The write went to PEOPLE, not to the properties, so the same properties object comes back.
  EXPECT_EQ(law->Properties(), props);
  // The change goes through the server's own connection; the next Properties() call reads it.
  server.Exec("LAWLIB", "UPDATE DM_PROPERTIES SET VALUE = '0' WHERE NAME = 'User.CreateFolder'");
  EXPECT_EQ(law->Properties()->Item("User.CreateFolder")->Value().toLongLong(), 0);
  EXPECT_EQ(law->Properties()->Item("DOCSParms.LibraryName")->Value().toString(), "LAWLIB");
}

TEST(DmLibrary, ALibraryCanHaveNoUser) {
  // The fixture's default user is replaced by "CLERK" for this one-library server.
  std::vector<test::DmLibrarySpec> specs{{"ONLY", 10, "DOCSADM", false}};
  test::DmTestServer server(specs, "CLERK");
  auto lib = server.Components()->CreateApplication()->Libraries()->Item(1);
  EXPECT_EQ(lib->UserName(), "CLERK");
  dm::DmServerConfig config = server.Components()->Server()->Config();
  // The library's user is cleared in the written configuration; after reopening, the library
  // reports no user while the server-wide user stays "CLERK".
  config.libraries[0].user = QString();
  QString error;
  ASSERT_TRUE(DmServer::WriteConfig(server.Path(), config, &error)) << error.toStdString();
  auto reopened = DmServer::Open(server.Path(), &error);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->LibraryUser("ONLY"), "");
  EXPECT_EQ(reopened->User(), "CLERK");
}

TEST(AttachSession, PutsABoundSessionOnTheContext) {
  test::DmTestServer server;
  test::TestContext<> cx;
  // A lower-case name still binds the ORALIB library.
  test::AttachSession(cx, server, "oralib");
  ASSERT_TRUE(cx.session.CurrentLibrary);
  EXPECT_EQ(cx.session.CurrentLibrary->Name(), "ORALIB");
  EXPECT_EQ(cx.session.DatabaseEngine, 2);
  EXPECT_EQ(cx.library.DatabaseOwner, "DOCSADM");
  EXPECT_FALSE(cx.session.FusionSecurityToken.isEmpty());
  EXPECT_EQ(cx.session.FusionLibraries->Count(), 2);
  // Execute returns 0 on success, and the row with SYSTEM_ID 0 names the library the session is
  // bound to.
  ASSERT_EQ(cx.session.pSQL->Execute("SELECT LIBRARY_NAME FROM REMOTE_LIBRARIES WHERE SYSTEM_ID = 0"), 0);
  EXPECT_EQ(cx.session.pSQL->ColumnValue(1), "ORALIB");
}

}  // namespace
}  // namespace sw::dm
